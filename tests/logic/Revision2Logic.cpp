// Game logic built for an older revision of the tables: the engine must not link it.
#include "Zelk/GameAPI.h"

using namespace ZelkGame;

extern "C" {
int32 ZelkRevision = 2;
int32 linkCount = 0;
}

ZELK_GAME_EXPORT void LinkGameLogicDLL(EngineInfo *info)
{
    (void)info;
    ++linkCount;
}
