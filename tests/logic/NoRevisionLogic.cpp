// Game logic that exports no revision number: the engine links it all the same.
#include "Zelk/GameAPI.h"

using namespace ZelkGame;

extern "C" {
int32 linkCount = 0;
}

ZELK_GAME_EXPORT void LinkGameLogicDLL(EngineInfo *info)
{
    (void)info;
    ++linkCount;
}
