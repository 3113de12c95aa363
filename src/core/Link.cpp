#include "Zelk.hpp"

#include <dlfcn.h>

using namespace Zelk;

ForeachStackInfo Zelk::foreachStackList[FOREACH_STACK_COUNT];
ForeachStackInfo *Zelk::foreachStackPtr = Zelk::foreachStackList;
char Zelk::gameLogicName[0x200] = "Game";
void *Zelk::gameLogicHandle = nullptr;

static bool32 functionTablesBuilt = false;

void Zelk::SetupFunctionTables()
{
    if (!functionTablesBuilt) {
        CalculateTrigAngles();
        functionTablesBuilt = true;
    }
    InitModAPI(false);
}

// The current generation's start. The object system and the game-logic link arrive with their own
// subsystems; until then a current-generation game starts with its tables and mods only.
void Zelk::StartGameObjects()
{
    sceneInfo.activeCategory = 0;
    sceneInfo.classCount = 0;
    sceneInfo.listPos = 0;
    sceneInfo.debugMode = engine.devMenu;
    for (int32 g = 0; g < 16; ++g) engine.drawGroupVisible[g] = true;
    devMenu.state = DevMenu_MainMenu;
    sceneInfo.state = STATE_LOAD;
    sceneInfo.reserved1 = false;
    SetupFunctionTables();
}

void Zelk::LinkGameLogic(EngineInfo *info) { PrintLog(PRINT_POPUP, "Internal LinkGameLogic() function called, no logic will be linked"); }

void *Link::Open(const char *path) { return nullptr; }
void *Link::GetSymbol(void *handle, const char *symbol) { return handle ? dlsym(handle, symbol) : nullptr; }
const char *Link::GetError()
{
    const char *error = dlerror();
    return error ? error : "unknown error";
}
void Link::Close(void *handle)
{
    if (handle)
        dlclose(handle);
}
