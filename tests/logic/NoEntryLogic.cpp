// Game logic of the right revision that lacks the link entry: it opens, but nothing can be linked.
#include "Zelk/GameAPI.h"

using namespace ZelkGame;

extern "C" {
int32 ZelkRevision = EngineRevision;
int32 linkCount = 0;
}

// Under another name, so that only the name the engine looks for is missing.
ZELK_GAME_EXPORT void LinkGameLogic(EngineInfo *info)
{
    (void)info;
    ++linkCount;
}
