// Game logic whose link entry calls a function that no library defines: the loader can open it only
// when it leaves function symbols to be bound at their first call.
#include "Zelk/GameAPI.h"

using namespace ZelkGame;

extern "C" {
int32 ZelkRevision = EngineRevision;
int32 linkCount = 0;

// Declared, defined nowhere.
void ZelkLogicMissingFunction();
}

ZELK_GAME_EXPORT void LinkGameLogicDLL(EngineInfo *info)
{
    (void)info;
    ++linkCount;
    ZelkLogicMissingFunction();
}
