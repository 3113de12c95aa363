// The engine's state that the lower rooms read: the engine-wide record, the stop signal, the version
// record, the game-logic name, the global palette rows, the scene list counts and the foreach stack.

#include "core/EngineState.hpp"
#include "core/Types.hpp"

using namespace Zelk;

EngineCore Zelk::engine;
volatile sig_atomic_t Zelk::stopSignal = 0;
GameVerInfo Zelk::gameVerInfo;
char Zelk::gameLogicName[0x200] = "Game";

uint16 Zelk::globalPalette[8][0x100];
uint16 Zelk::activeGlobalRows[8];
int32 Zelk::sceneListLength    = 0;
int32 Zelk::categoryListLength = 0;

ForeachStackInfo Zelk::foreachStackList[FOREACH_STACK_COUNT];
ForeachStackInfo *Zelk::foreachStackPtr = Zelk::foreachStackList;
