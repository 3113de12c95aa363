#pragma once
// The link to game-logic libraries: the engine information record handed to game logic and the two
// function tables it reaches the engine through (the libraries are opened by core/LinkLibrary.hpp).

#include "core/LinkLibrary.hpp"
#include "core/Types.hpp"

namespace Zelk
{

struct GameVerInfo;
struct SceneInfo;
struct ControllerState;
struct StickState;
struct TriggerState;
struct TouchInfo;
struct ScreenInfo;
namespace SKU
{
struct SKUInfo;
}

// ---- the function tables ----
// Slot order is a binary interface with game logic (the slot list is include/Zelk/FunctionTable.inc,
// which also generates the public header's view of both tables).
#define FUNCTIONTABLE_COUNT (196)
#define APITABLE_COUNT      (60)

// All null until the first SetupFunctionTables of the run, then filled once and never changed.
extern void *ZelkFunctionTable[FUNCTIONTABLE_COUNT];
extern void *APIFunctionTable[APITABLE_COUNT];

// ---- the engine information record ----
// Shared with game logic and mods: 15 pointer-sized slots in this order.
struct EngineInfo {
    void **functionTable;
    void **APITable;
    GameVerInfo *gameInfo;
    SKU::SKUInfo *currentSKU;
    SceneInfo *sceneInfo;
    ControllerState *controllerInfo;
    StickState *stickInfoL;
    StickState *stickInfoR;
    TriggerState *triggerInfoL;
    TriggerState *triggerInfoR;
    TouchInfo *touchInfo;
    uint8 *unknownInfo;
    ScreenInfo *screenInfo;
    void *reserved;
    void **modTable;
};
static_assert(sizeof(EngineInfo) == 15 * sizeof(void *));

// The value a game-logic library's exported ZelkRevision must have, when it exports one.
#define ZELK_REVISION (3)

// The walk stack of the enumerations and the game-logic name are in core/EngineState.hpp.
extern void *gameLogicHandle;

// The current generation's engine start: resets the object classes and the scene fields, builds the
// tables, links the game logic and loads the game configuration.
void StartGameObjects();
// Builds the engine and API function tables on the first call of the run; every call reloads the mods.
void SetupFunctionTables();
// Registers the two built-in classes, then links the game logic (unless the mods disable it) and the
// logic of every active mod. The record handed over is one static EngineInfo, filled afresh per link.
// A link function that throws is refused like one that fails, with a log line.
void InitGameLink();
// The built-in link function: links nothing.
void LinkGameLogic(EngineInfo *info);

} // namespace Zelk
