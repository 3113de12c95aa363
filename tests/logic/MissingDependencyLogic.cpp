// Game logic built against a library of its own (LogicDependency.cpp) that is not where the loader
// looks when the game runs: the loader refuses it, naming the library it lacks.
#include "Zelk/GameAPI.h"

using namespace ZelkGame;

extern "C" {
int32 ZelkRevision = EngineRevision;
int32 linkCount = 0;

// In libzelk_logic_dependency.so.
int32 ZelkLogicDependencyValue();
}

ZELK_GAME_EXPORT void LinkGameLogicDLL(EngineInfo *info)
{
    (void)info;
    linkCount += ZelkLogicDependencyValue();
}
