#pragma once
// The link to game-logic libraries: the engine information record handed to game logic, the two
// function tables it reaches the engine through, the shared walk stack, and opening a shared library
// by a flexible name.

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

// ---- the walk stack of the entity and mod enumerations ----

struct ForeachStackInfo {
    int32 cursor;
};

extern ForeachStackInfo foreachStackList[FOREACH_STACK_COUNT];
extern ForeachStackInfo *foreachStackPtr;

// The foreach stack's depth (0 = no walk open), or -1 when the stack pointer is not in the stack.
inline int32 ForeachDepth()
{
    uintptr_t start   = (uintptr_t)foreachStackList;
    uintptr_t address = (uintptr_t)foreachStackPtr;
    if (address < start || address >= start + sizeof(foreachStackList) || (address - start) % sizeof(ForeachStackInfo))
        return -1;
    return (int32)((address - start) / sizeof(ForeachStackInfo));
}

// Opens a walk (the caller's output holds nothing yet) or continues the innermost one. False when the walk cannot be
// opened (the stack is full) or there is no walk to continue.
inline bool32 StepForeach(bool32 start)
{
    int32 depth = ForeachDepth();
    if (start) {
        if (depth < 0 || depth + 1 >= FOREACH_STACK_COUNT)
            return false;
        ++foreachStackPtr;
        foreachStackPtr->cursor = 0;
    }
    else {
        if (depth <= 0)
            return false;
        ++foreachStackPtr->cursor;
    }
    return true;
}

inline void EndForeach()
{
    if (ForeachDepth() > 0)
        --foreachStackPtr;
}

extern char gameLogicName[0x200];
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

namespace Link
{
#define LINK_CANDIDATE_COUNT (4)
#define LINK_PATH_SIZE       (0x400)

// The file names Open tries for a path, in order: with a folder part "dir/libname.so",
// "libname.so", "dir/name.so", "name.so"; without one "libname.so", "name.so" (a trailing ".so"
// of the path is dropped first). With folderFirst (mod libraries) both names in the folder come
// before any bare name: "dir/libname.so", "dir/name.so", "libname.so", "name.so", so a library
// shipped in the folder is never passed over for a system library or another mod's. Returns how
// many were written, 0 for a null path or one whose candidates would not fit LINK_PATH_SIZE.
int32 GetCandidates(const char *path, char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE], bool32 folderFirst = false);
// Opens the first candidate that loads with every symbol bound; the handle, or null (a library with a
// symbol no library defines is refused, and GetError names both).
void *Open(const char *path, bool32 folderFirst = false);
// The symbol's address; null when it is missing or the handle is null (no global-scope lookup).
void *GetSymbol(void *handle, const char *symbol);
// The loader's last error text, never null.
const char *GetError();
// The file an open handle was loaded from, for log lines; never null.
const char *GetPath(void *handle);
void Close(void *handle);
} // namespace Link

} // namespace Zelk
