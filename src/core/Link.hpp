#pragma once
// The link to game-logic libraries: the engine information record handed to game logic, the
// shared walk stack, and opening a shared library by a flexible name.

namespace Zelk
{

struct EngineInfo;

struct ForeachStackInfo {
    int32 cursor;
};

extern ForeachStackInfo foreachStackList[FOREACH_STACK_COUNT];
extern ForeachStackInfo *foreachStackPtr;

extern char gameLogicName[0x200];
extern void *gameLogicHandle;

void StartGameObjects();
// Builds the engine and API function tables on the first call of the run; every call reloads the mods.
void SetupFunctionTables();
void LinkGameLogic(EngineInfo *info);

namespace Link
{
void *Open(const char *path);
void *GetSymbol(void *handle, const char *symbol);
const char *GetError();
void Close(void *handle);
} // namespace Link

} // namespace Zelk
