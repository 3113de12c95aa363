// Game logic whose link entry registers a class and then throws: the engine has to take the class back
// and go on without the logic.
#include "Zelk/GameAPI.h"

#include <stdexcept>

using namespace ZelkGame;

extern "C" {
int32 ZelkRevision = EngineRevision;
int32 linkCount = 0;
}

static Object *Thrower = nullptr;

static void Thrower_Update() {}

ZELK_GAME_EXPORT void LinkGameLogicDLL(EngineInfo *info)
{
    ++linkCount;
    GetEngineFunction<FunctionSlot_RegisterObject>(info)(&Thrower, "ThrowingProbe", sizeof(Entity), sizeof(Object), Thrower_Update,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr);
    throw std::runtime_error("the logic gave up");
}
