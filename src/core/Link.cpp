#include "Zelk.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "User/UserAchievements.hpp"
#include "User/UserLeaderboards.hpp"
#include "User/UserPresence.hpp"
#include "User/UserStats.hpp"

// The public view of the tables is compiled here too, so that a slot list out of order fails the
// engine's own build.
#include "../../include/Zelk/GameAPI.h"

#include <dlfcn.h>
#include <unistd.h>

using namespace Zelk;

ForeachStackInfo Zelk::foreachStackList[FOREACH_STACK_COUNT];
ForeachStackInfo *Zelk::foreachStackPtr = Zelk::foreachStackList;
char Zelk::gameLogicName[0x200] = "Game";
void *Zelk::gameLogicHandle = nullptr;

void *Zelk::ZelkFunctionTable[FUNCTIONTABLE_COUNT];
void *Zelk::APIFunctionTable[APITABLE_COUNT];

// One record for the whole run: game logic and mods may keep its address, so a new link refills it
// in place rather than handing over a new one.
static EngineInfo engineInfo;

// Records named only in the signatures of stand-in slots (declared here, never defined).
namespace Zelk
{
struct Matrix;
struct CollisionSensor;
} // namespace Zelk

// ---------------------------------------------------------------------------------------------
// Stand-ins
//
// Table slots that the engine serves with a stand-in hold these: same signature, one "not
// available" line in the log the first time game logic reaches each, and the function's failure
// answer (nothing, 0, -1, null, false; 0xFFFF for a user-database slot).

namespace Zelk
{
namespace Standin
{

static void ReportStandIn(bool32 *told, const char *name)
{
    if (*told)
        return;
    *told = true;
    PrintLog(PRINT_NORMAL, "NOTIFY: %s is not available yet", name);
}

#define STANDIN(name)                                                                                                  \
    static bool32 told = false;                                                                                        \
    ReportStandIn(&told, #name)

// ---- matrices ----
static void SetIdentityMatrix(Matrix *matrix) { STANDIN(SetIdentityMatrix); }
static void MatrixMultiply(Matrix *dest, Matrix *matrixA, Matrix *matrixB) { STANDIN(MatrixMultiply); }
static void MatrixTranslateXYZ(Matrix *matrix, int32 x, int32 y, int32 z, bool32 setIdentity) { STANDIN(MatrixTranslateXYZ); }
static void MatrixScaleXYZ(Matrix *matrix, int32 scaleX, int32 scaleY, int32 scaleZ) { STANDIN(MatrixScaleXYZ); }
static void MatrixRotateX(Matrix *matrix, int16 angle) { STANDIN(MatrixRotateX); }
static void MatrixRotateY(Matrix *matrix, int16 angle) { STANDIN(MatrixRotateY); }
static void MatrixRotateZ(Matrix *matrix, int16 angle) { STANDIN(MatrixRotateZ); }
static void MatrixRotateXYZ(Matrix *matrix, int16 rotationX, int16 rotationY, int16 rotationZ) { STANDIN(MatrixRotateXYZ); }
static void MatrixInverse(Matrix *dest, Matrix *matrix) { STANDIN(MatrixInverse); }
static void MatrixCopy(Matrix *dest, Matrix *src) { STANDIN(MatrixCopy); }

// ---- meshes and 3D scenes ----
static int32 LoadMesh(const char *fileName, uint8 scope) { STANDIN(LoadMesh); return -1; }
static int32 Create3DScene(const char *name, uint16 vertexLimit, uint8 scope) { STANDIN(Create3DScene); return -1; }
static void Prepare3DScene(uint16 sceneID) { STANDIN(Prepare3DScene); }
static void SetDiffuseColor(uint16 sceneID, uint8 red, uint8 green, uint8 blue) { STANDIN(SetDiffuseColor); }
static void SetDiffuseIntensity(uint16 sceneID, uint8 red, uint8 green, uint8 blue) { STANDIN(SetDiffuseIntensity); }
static void SetSpecularIntensity(uint16 sceneID, uint8 red, uint8 green, uint8 blue) { STANDIN(SetSpecularIntensity); }
static void AddModelToScene(uint16 modelID, uint16 sceneID, uint8 drawMode, Matrix *matWorld, Matrix *matNormals, uint32 colour)
{
    STANDIN(AddModelToScene);
}
static void SetMeshAnimation(uint16 modelID, Animator *animator, int16 speed, uint8 loopIndex, bool32 forceApply, int16 frameID)
{
    STANDIN(SetMeshAnimation);
}
static void AddMeshFrameToScene(uint16 modelID, uint16 sceneID, Animator *animator, uint8 drawMode, Matrix *matWorld,
                                Matrix *matNormals, uint32 colour)
{
    STANDIN(AddMeshFrameToScene);
}
static void Draw3DScene(uint16 sceneID) { STANDIN(Draw3DScene); }


// ---- video ----
static bool32 LoadVideo(const char *fileName, double startDelay, bool32 (*skipCallback)()) { STANDIN(LoadVideo); return false; }

// ---- user files ----
static bool32 LoadUserFile(const char *fileName, void *buffer, uint32 size) { STANDIN(LoadUserFile); return false; }
static bool32 SaveUserFile(const char *fileName, void *data, uint32 size) { STANDIN(SaveUserFile); return false; }

// ---- user storage ----
static void ClearPrerollErrors() { STANDIN(ClearPrerollErrors); }
static int32 TryAuth() { STANDIN(TryAuth); return 0; }
static int32 GetUserAuthStatus() { STANDIN(GetUserAuthStatus); return 0; }
static bool32 GetUsername(String *name) { STANDIN(GetUsername); return false; }
static int32 TryInitStorage() { STANDIN(TryInitStorage); return 0; }
static int32 GetUserStorageStatus() { STANDIN(GetUserStorageStatus); return 0; }
static int32 GetSaveStatus() { STANDIN(GetSaveStatus); return 0; }
static void ClearSaveStatus() { STANDIN(ClearSaveStatus); }
static void SetSaveStatusContinue() { STANDIN(SetSaveStatusContinue); }
static void SetSaveStatusOK() { STANDIN(SetSaveStatusOK); }
static void SetSaveStatusForbidden() { STANDIN(SetSaveStatusForbidden); }
static void SetSaveStatusError() { STANDIN(SetSaveStatusError); }
static void SetUserStorageNoSave(bool32 noSave) { STANDIN(SetUserStorageNoSave); }
static bool32 GetUserStorageNoSave() { STANDIN(GetUserStorageNoSave); return false; }
static bool32 TryLoadUserFile(const char *fileName, void *buffer, uint32 size, void (*callback)(int32 status))
{
    STANDIN(TryLoadUserFile);
    return false;
}
static bool32 TrySaveUserFile(const char *fileName, void *buffer, uint32 size, void (*callback)(int32 status), bool32 compressed)
{
    STANDIN(TrySaveUserFile);
    return false;
}
static bool32 TryDeleteUserFile(const char *fileName, void (*callback)(int32 status)) { STANDIN(TryDeleteUserFile); return false; }

// ---- user databases ----
// Without databases every slot is "none" (0xFFFF); an operation that reports through a callback
// reports the error status, so game logic waiting on it goes on.
static uint16 InitUserDB(const char *name, ...) { STANDIN(InitUserDB); return 0xFFFF; }
static uint16 LoadUserDB(const char *name, void (*callback)(int32 status))
{
    STANDIN(LoadUserDB);
    if (callback)
        callback(SKU::STATUS_ERROR);
    return 0xFFFF;
}
static bool32 SaveUserDB(uint16 slot, void (*callback)(int32 status))
{
    STANDIN(SaveUserDB);
    if (callback)
        callback(SKU::STATUS_ERROR);
    return false;
}
static void ClearUserDB(uint16 slot) { STANDIN(ClearUserDB); }
static void ClearAllUserDBs() { STANDIN(ClearAllUserDBs); }
static int32 SetupUserDBRowSorting(uint16 slot) { STANDIN(SetupUserDBRowSorting); return 0; }
static bool32 GetUserDBRowsChanged(uint16 slot) { STANDIN(GetUserDBRowsChanged); return false; }
static int32 AddUserDBRowSortFilter(uint16 slot, int32 type, const char *column, const void *value)
{
    STANDIN(AddUserDBRowSortFilter);
    return 0;
}
static int32 SortUserDBRows(uint16 slot, int32 type, const char *column, bool32 descending) { STANDIN(SortUserDBRows); return 0; }
static int32 GetSortedUserDBRowCount(uint16 slot) { STANDIN(GetSortedUserDBRowCount); return 0; }
static int32 GetSortedUserDBRowID(uint16 slot, uint16 index) { STANDIN(GetSortedUserDBRowID); return -1; }
static int32 AddUserDBRow(uint16 slot) { STANDIN(AddUserDBRow); return -1; }
static bool32 SetUserDBValue(uint16 slot, uint32 row, int32 type, const char *column, const void *value)
{
    STANDIN(SetUserDBValue);
    return false;
}
static bool32 GetUserDBValue(uint16 slot, uint32 row, int32 type, const char *column, void *out)
{
    STANDIN(GetUserDBValue);
    return false;
}
static uint32 GetDBRowUUID(uint16 slot, uint16 row) { STANDIN(GetDBRowUUID); return 0; }
static int32 GetUserDBRowByID(uint16 slot, uint32 uuid) { STANDIN(GetUserDBRowByID); return -1; }
static size_t GetUserDBRowCreationTime(uint16 slot, uint16 row, char *buffer, size_t size, const char *format)
{
    STANDIN(GetUserDBRowCreationTime);
    return 0;
}
static bool32 RemoveDBRow(uint16 slot, uint16 row) { STANDIN(RemoveDBRow); return false; }
static bool32 RemoveAllDBRows(uint16 slot) { STANDIN(RemoveAllDBRows); return false; }

#undef STANDIN

} // namespace Standin

// ---------------------------------------------------------------------------------------------
// The table fill
//
// Each slot is checked against the signature of the slot list: a function whose signature drifts
// from it no longer compiles into the table.

static void FillEngineFunctionTable()
{
#define ZELK_FUNCTION(slot, name, result, parameters, function)                                                        \
    static_assert((slot) >= 0 && (slot) < FUNCTIONTABLE_COUNT);                                                        \
    ZelkFunctionTable[slot] = reinterpret_cast<void *>(static_cast<result(*) parameters>(&function));
#define ZELK_FUNCTION_NONE(slot) ZelkFunctionTable[slot] = nullptr;
#include "../../include/Zelk/FunctionTable.inc"
}

namespace SKU
{
// Filled from inside the user-services namespace, where the slot list's record names are its own.
static void FillAPIFunctionTable()
{
#define ZELK_API(slot, name, result, parameters, function)                                                             \
    static_assert((slot) >= 0 && (slot) < APITABLE_COUNT);                                                             \
    APIFunctionTable[slot] = reinterpret_cast<void *>(static_cast<result(*) parameters>(&function));
#define ZELK_API_NONE(slot) APIFunctionTable[slot] = nullptr;
#include "../../include/Zelk/FunctionTable.inc"
}
} // namespace SKU

} // namespace Zelk

void Zelk::SetupFunctionTables()
{
    // Built once per run: later calls (every mod reload) leave both tables as they are, so the
    // addresses game logic keeps stay valid.
    if (!ZelkFunctionTable[0]) {
        CalculateTrigAngles();
        GenerateBlendLookupTable();
        InitSystemSurfaces();

        memset(ZelkFunctionTable, 0, sizeof(ZelkFunctionTable));
        memset(APIFunctionTable, 0, sizeof(APIFunctionTable));
        FillEngineFunctionTable();
        SKU::FillAPIFunctionTable();
    }

    InitModAPI(false);
}

// ---------------------------------------------------------------------------------------------
// Starting the game objects and linking

void Zelk::StartGameObjects()
{
    for (int32 c = 0; c < OBJECT_COUNT; ++c) objectClassList[c] = ObjectClass();

    sceneInfo.activeCategory = 0;
    sceneInfo.classCount = 0;
    sceneInfo.listPos = 0;
    sceneInfo.debugMode = engine.devMenu;
    for (int32 g = 0; g < 16; ++g) engine.drawGroupVisible[g] = true;
    devMenu.state = DevMenu_MainMenu;
    sceneInfo.state = STATE_LOAD;
    sceneInfo.reserved1 = false;

    SetupFunctionTables();
    InitGameLink();
    LoadGameConfig();
}

// Opens the game-logic library (once per run), checks its revision and calls its entry.
static void LinkGameLogicLibrary()
{
    char path[LINK_PATH_SIZE];
    snprintf(path, sizeof(path), "%.*s%.*s", (int)strnlen(SKU::userFileDir, sizeof(SKU::userFileDir)), SKU::userFileDir,
             (int)strnlen(gameLogicName, sizeof(gameLogicName)), gameLogicName);

    if (!gameLogicHandle) {
        gameLogicHandle = Link::Open(path);
        if (!gameLogicHandle) {
            PrintLog(PRINT_ERROR, "ERROR: Failed to open game logic file -> %s", Link::GetError());
            PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
            return;
        }
    }

    const int32 *revision = (const int32 *)Link::GetSymbol(gameLogicHandle, "ZelkRevision");
    if (revision && *revision != ZELK_REVISION) {
        PrintLog(PRINT_NORMAL, "ERROR: Game Logic Zelk Revision doesn't match Engine Zelk Revision!");
        PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
        return;
    }

    LinkPtr linkGameLogicDLL = (LinkPtr)Link::GetSymbol(gameLogicHandle, "LinkGameLogicDLL");
    if (!linkGameLogicDLL) {
        PrintLog(PRINT_ERROR, "ERROR: Failed to find 'LinkGameLogicDLL' -> %s", Link::GetError());
        PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
        return;
    }
    linkGameLogicDLL(&engineInfo);
}

// Calls every link function of every active mod, in load order. A mod with a failing function is
// marked inactive (its later functions still run); the list is then sorted again, because the mod
// walks and the file redirection rely on every active mod coming before the first inactive one.
static void LinkModLogic()
{
    bool32 anyFailed = false;
    for (size_t m = 0; m < modList.size() && modList[m].active; ++m) {
        currentMod = &modList[m];
        // Copies: a link function runs mod code, which must not be able to pull these from under us.
        std::string id = modList[m].id;
        std::vector<std::function<bool(EngineInfo *, const char *)>> links = modList[m].linkModLogic;
        for (auto &link : links) {
            if (!link || link(&engineInfo, id.c_str()))
                continue;
            if (m < modList.size())
                modList[m].active = false;
            anyFailed = true;
            PrintLog(PRINT_ERROR, "[MOD] Failed to link logic for mod %s!", id.c_str());
        }
    }
    currentMod = nullptr;

    if (anyFailed)
        SortMods();
}

void Zelk::InitGameLink()
{
    objectClassCount = 0;
    memset(globalObjectIDs, 0, sizeof(globalObjectIDs));
    memset(objectEntityList, 0, sizeof(objectEntityList));
    foreachStackPtr = foreachStackList;
    editableVarCount = 0;
    currentMod = nullptr;

    // Classes 0 and 1 of every scene.
    RegisterBuiltInClasses();
    globalObjectCount = 2;
    globalObjectIDs[0] = 0;
    globalObjectIDs[1] = 1;

    engineInfo.functionTable = ZelkFunctionTable;
    engineInfo.APITable = APIFunctionTable;
    engineInfo.gameInfo = &gameVerInfo;
    engineInfo.currentSKU = &SKU::curSKU;
    engineInfo.sceneInfo = &sceneInfo;
    engineInfo.controllerInfo = controller;
    engineInfo.stickInfoL = stickL;
    engineInfo.stickInfoR = stickR;
    engineInfo.triggerInfoL = triggerL;
    engineInfo.triggerInfoR = triggerR;
    engineInfo.touchInfo = &touchInfo;
    engineInfo.unknownInfo = SKU::unknownInfo;
    engineInfo.screenInfo = screens;
    engineInfo.reserved = nullptr;
    engineInfo.modTable = modFunctionTable;

    if (!modSettings.disableGameLogic) {
        if (engine.useExternalCode)
            LinkGameLogicLibrary();
        else if (linkGameLogic)
            linkGameLogic(&engineInfo);
    }

    LinkModLogic();
    currentMod = nullptr;
}

void Zelk::LinkGameLogic(EngineInfo *info) { PrintLog(PRINT_POPUP, "Internal LinkGameLogic() function called, no logic will be linked"); }

// ---------------------------------------------------------------------------------------------
// Shared libraries

// The loader's text for the last failure of Open or GetSymbol.
static char linkError[LINK_PATH_SIZE + 0x100];

static void SetLinkError(const char *text)
{
    snprintf(linkError, sizeof(linkError), "%s", text ? text : "unknown error");
}

int32 Link::GetCandidates(const char *path, char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE])
{
    if (!path)
        return 0;

    size_t length = strnlen(path, LINK_PATH_SIZE);
    if (length >= LINK_PATH_SIZE)
        return 0;
    if (length >= 3 && !strcmp(path + length - 3, ".so"))
        length -= 3;

    size_t folderLength = 0;
    for (size_t i = 0; i < length; ++i) {
        if (path[i] == '/')
            folderLength = i + 1;
    }
    const char *file = path + folderLength;
    size_t fileLength = length - folderLength;

    int32 count = 0;
    // A candidate that would be cut short names some other file: the whole path is refused instead.
    auto add = [&](size_t prefixLength, const char *lib) {
        int32 written = snprintf(candidates[count], LINK_PATH_SIZE, "%.*s%s%.*s.so", (int)prefixLength, path, lib,
                                 (int)fileLength, file);
        if (written < 0 || written >= LINK_PATH_SIZE)
            return false;
        ++count;
        return true;
    };

    if (folderLength && !add(folderLength, "lib"))
        return 0;
    if (!add(0, "lib"))
        return 0;
    if (folderLength && !add(folderLength, ""))
        return 0;
    if (!add(0, ""))
        return 0;
    return count;
}

void *Link::Open(const char *path)
{
    char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE];
    int32 count = GetCandidates(path, candidates);
    if (!count) {
        SetLinkError(path ? "the library path is too long" : "no library path");
        return nullptr;
    }

    // The error worth reporting is that of a file that exists but would not load (a missing
    // dependency, a wrong architecture), not the "not found" of the candidates after it.
    bool32 keptExisting = false;
    for (int32 c = 0; c < count; ++c) {
        void *handle = dlopen(candidates[c], RTLD_LAZY);
        if (handle)
            return handle;
        const char *error = dlerror();
        if (!keptExisting) {
            SetLinkError(error);
            keptExisting = strchr(candidates[c], '/') && access(candidates[c], F_OK) == 0;
        }
    }
    return nullptr;
}

void *Link::GetSymbol(void *handle, const char *symbol)
{
    // dlsym with a null handle would search the program's global scope.
    if (!handle || !symbol) {
        SetLinkError("no library is open");
        return nullptr;
    }
    dlerror();
    void *address = dlsym(handle, symbol);
    if (!address)
        SetLinkError(dlerror());
    return address;
}

const char *Link::GetError() { return linkError[0] ? linkError : "unknown error"; }

void Link::Close(void *handle)
{
    if (handle)
        dlclose(handle);
}
