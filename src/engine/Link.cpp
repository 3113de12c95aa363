// The link to game-logic libraries: the function tables, the engine information record and linking the game
// and mod logic.
#include "engine/Link.hpp"
#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "User/UserDB.hpp"
#include "User/UserLeaderboards.hpp"
#include "User/UserPresence.hpp"
#include "User/UserStats.hpp"
#include "User/UserStorage.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Math.hpp"
#include "core/StringFiles.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Scene3D.hpp"
#include "graphics/Sprite.hpp"
#include "graphics/Video.hpp"
#include "input/Input.hpp"
#include "scene/Collision.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

// The public view of the tables is compiled here too, so that a slot list out of order fails the
// engine's own build.
#include "../../include/Zelk/GameAPI.h"

#include "core/FileAccess.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

using namespace Zelk;

// The named values game logic passes to the 3D, sprite, tile, collision, sound and input entries of
// the engine table, held to the engine's own numbers: a value that drifts apart fails this build.
namespace
{

template <typename Public, typename Engine> constexpr bool SameValue(Public value, Engine engine) { return (int64_t)value == (int64_t)engine; }

static_assert(ZelkGame::ModelSlotCount == MODEL_COUNT && ZelkGame::Scene3DSlotCount == SCENE3D_COUNT
              && ZelkGame::Scene3DVertexLimit == SCENE3D_VERT_COUNT);
static_assert(SameValue(ZelkGame::S3DWorldWireframe, S3D_WORLD_WIREFRAME) && SameValue(ZelkGame::S3DWorldSolidColour, S3D_WORLD_SOLID_COLOUR)
              && SameValue(ZelkGame::S3DWorldLitWireframe, S3D_WORLD_LIT_WIREFRAME)
              && SameValue(ZelkGame::S3DWorldLitSolidColour, S3D_WORLD_LIT_SOLID_COLOUR)
              && SameValue(ZelkGame::S3DWorldLitBlended, S3D_WORLD_LIT_BLENDED)
              && SameValue(ZelkGame::S3DScreenWireframe, S3D_SCREEN_WIREFRAME)
              && SameValue(ZelkGame::S3DScreenSolidColour, S3D_SCREEN_SOLID_COLOUR)
              && SameValue(ZelkGame::S3DScreenLitWireframe, S3D_SCREEN_LIT_WIREFRAME)
              && SameValue(ZelkGame::S3DScreenLitSolidColour, S3D_SCREEN_LIT_SOLID_COLOUR)
              && SameValue(ZelkGame::S3DScreenLitBlended, S3D_SCREEN_LIT_BLENDED));

static_assert(ZelkGame::SpriteAnimationSlotCount == SPRFILE_COUNT && ZelkGame::CreatedFrameLimit == SPRITEFRAME_COUNT
              && ZelkGame::CreatedAnimationLimit == SPRITEANIM_COUNT && ZelkGame::FrameHitboxCount == FRAMEHITBOX_COUNT);

static_assert(ZelkGame::TileLayerCount == LAYER_COUNT);
static_assert(SameValue(ZelkGame::LayerHScroll, LAYER_HSCROLL) && SameValue(ZelkGame::LayerVScroll, LAYER_VSCROLL)
              && SameValue(ZelkGame::LayerRotozoom, LAYER_ROTOZOOM) && SameValue(ZelkGame::LayerBasic, LAYER_BASIC));
static_assert(SameValue(ZelkGame::TileSolidTopA, SOLID_TOP_A) && SameValue(ZelkGame::TileSolidLrbA, SOLID_LRB_A)
              && SameValue(ZelkGame::TileSolidTopB, SOLID_TOP_B) && SameValue(ZelkGame::TileSolidLrbB, SOLID_LRB_B)
              && SameValue(ZelkGame::TileSolidMask, SOLID_MASK) && SameValue(ZelkGame::TileEmpty, TILE_EMPTY));
static_assert(ZelkGame::TileIndexMask == TILE_STORED_COUNT - 1 && ZelkGame::TileFlipX == TILE_STORED_COUNT
              && ZelkGame::TileFlipY == 2 * TILE_STORED_COUNT && (ZelkGame::TileFlipX | ZelkGame::TileFlipY | ZelkGame::TileIndexMask) == TILE_INDEX_COUNT - 1);

static_assert(ZelkGame::CollisionPlaneB == CPATH_COUNT - 1);
static_assert(SameValue(ZelkGame::CollisionModeFloor, CMODE_FLOOR) && SameValue(ZelkGame::CollisionModeLWall, CMODE_LWALL)
              && SameValue(ZelkGame::CollisionModeRoof, CMODE_ROOF) && SameValue(ZelkGame::CollisionModeRWall, CMODE_RWALL));
static_assert(SameValue(ZelkGame::TileCollisionNone, TILECOLLISION_NONE) && SameValue(ZelkGame::TileCollisionDown, TILECOLLISION_DOWN)
              && SameValue(ZelkGame::TileCollisionUp, TILECOLLISION_UP));
static_assert(SameValue(ZelkGame::SideNone, C_NONE) && SameValue(ZelkGame::SideTop, C_TOP) && SameValue(ZelkGame::SideLeft, C_LEFT)
              && SameValue(ZelkGame::SideRight, C_RIGHT) && SameValue(ZelkGame::SideBottom, C_BOTTOM));

static_assert(ZelkGame::SfxSlotCount == SFX_COUNT && ZelkGame::StreamSfxSlot == SFX_STREAM_SLOT && ZelkGame::ChannelCount == CHANNEL_COUNT
              && ZelkGame::ChannelAuto >= (uint32)CHANNEL_COUNT);

static_assert(ZelkGame::InputSlotCount == PLAYER_COUNT && ZelkGame::InputSlot4 == PLAYER_COUNT);
static_assert(ZelkGame::InputDeviceUnassigned == INPUT_UNASSIGNED && ZelkGame::InputDeviceNone == INPUT_NONE
              && ZelkGame::InputDeviceAutoAssign == INPUT_AUTOASSIGN);

static_assert(ZelkGame::ViewableVariableLimit == VIEWVAR_COUNT);

// Each named type is as wide as the field game logic stores it in.
static_assert(sizeof(ZelkGame::CollisionModes) == sizeof(ZelkGame::Entity::collisionMode)
              && sizeof(ZelkGame::CollisionPlanes) == sizeof(ZelkGame::Entity::collisionPlane)
              && sizeof(ZelkGame::TileCollisionKinds) == sizeof(ZelkGame::Entity::tileCollisions)
              && sizeof(ZelkGame::TileLayerTypes) == sizeof(ZelkGame::TileLayer::type) && sizeof(ZelkGame::TileCellBits) == sizeof(uint16));

} // namespace

void *Zelk::gameLogicHandle = nullptr;

void *Zelk::ZelkFunctionTable[FUNCTIONTABLE_COUNT];
void *Zelk::APIFunctionTable[APITABLE_COUNT];

// One record for the whole run: game logic and mods may keep its address, so a new link refills it
// in place rather than handing over a new one.
static EngineInfo engineInfo;

namespace Zelk
{

// The limits and numbers game logic passes by name hold the engine's own values.
static_assert(ZelkGame::EntityCount == ENTITY_COUNT && ZelkGame::EntitySlotSize == ENTITY_SIZE);
static_assert(ZelkGame::ReservedEntityCount == RESERVE_ENTITY_COUNT && ZelkGame::SceneEntityCount == SCENEENTITY_COUNT);
static_assert(ZelkGame::TempEntityStart == TEMPENTITY_START && ZelkGame::ObjectClassCount == OBJECT_COUNT);
static_assert(ZelkGame::TypeGroupCount == TYPEGROUP_COUNT && ZelkGame::CameraCount == CAMERA_COUNT);
static_assert(ZelkGame::ScreenCount == SCREEN_COUNT && ZelkGame::ScreenQuadBottomRight + 6 == RENDER_IMAGE_VERTEX);
static_assert(ZelkGame::PaletteBankCount == PALETTE_BANK_COUNT && ZelkGame::PaletteBankSize == PALETTE_BANK_SIZE);
static_assert(ZelkGame::SurfaceCount == SURFACE_COUNT && ZelkGame::TileCount == TILE_STORED_COUNT);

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
// The names game logic passes to the user services hold the values the services use.
namespace
{
template <typename Public, typename Engine> constexpr bool SameValue(Public value, Engine engine) { return (int64)value == (int64)engine; }
} // namespace
static_assert(SameValue(ZelkGame::StatusNone, STATUS_NONE) && SameValue(ZelkGame::StatusContinue, STATUS_CONTINUE)
              && SameValue(ZelkGame::StatusOK, STATUS_OK) && SameValue(ZelkGame::StatusForbidden, STATUS_FORBIDDEN)
              && SameValue(ZelkGame::StatusNotFound, STATUS_NOTFOUND) && SameValue(ZelkGame::StatusError, STATUS_ERROR));
static_assert(SameValue(ZelkGame::DBVarUInt8, DBVAR_UINT8) && SameValue(ZelkGame::DBVarBool, DBVAR_BOOL)
              && SameValue(ZelkGame::DBVarUInt16, DBVAR_UINT16) && SameValue(ZelkGame::DBVarUInt32, DBVAR_UINT32)
              && SameValue(ZelkGame::DBVarInt8, DBVAR_INT8) && SameValue(ZelkGame::DBVarInt16, DBVAR_INT16)
              && SameValue(ZelkGame::DBVarInt32, DBVAR_INT32) && SameValue(ZelkGame::DBVarFloat, DBVAR_FLOAT)
              && SameValue(ZelkGame::DBVarColor, DBVAR_COLOR) && SameValue(ZelkGame::DBVarString, DBVAR_STRING));
static_assert(ZelkGame::UserDBNone == USERDB_NONE && ZelkGame::UserDBSlotCount == USERDB_COUNT
              && ZelkGame::UserDBColumnCount == USERDB_COLUMN_COUNT && ZelkGame::UserDBRowCount == USERDB_ROW_COUNT
              && ZelkGame::UserDBTextLength == USERDB_TEXT_LENGTH);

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

// The text of the exception being handled: what() of a standard exception.
static std::string CaughtExceptionText()
{
    try {
        throw;
    }
    catch (const std::exception &error) {
        return error.what();
    }
    catch (...) {
        return "not a standard exception";
    }
}

// Calls a game-logic link function. One that throws is refused, and what it registered before the
// throw is taken back, so no class of logic that did not link stays live; the engine goes on
// without it. `caller` names the function in the log line; `thrown`, when given, receives what the
// exception said.
static bool32 CallGameLink(LinkPtr link, const char *caller, std::string *thrown = nullptr)
{
    ModRegistrationMark mark;
    MarkModRegistrations(&mark);
    void *globals = globalVarsPtr;
    void (*globalsCB)(void *) = globalVarsInitCB;
    try {
        link(&engineInfo);
        return true;
    }
    catch (...) {
        std::string text = CaughtExceptionText();
        DropModRegistrations(mark, nullptr);
        globalVarsPtr = globals;
        globalVarsInitCB = globalsCB;
        PrintLog(PRINT_NORMAL, "ERROR: %s threw an exception: %s", caller, text.c_str());
        if (thrown)
            *thrown = text;
        return false;
    }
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
            const char *failed = Link::GetFailedFile();
            if (failed[0]) {
                // A library that is there but would not load is named with the reason, as one that
                // loads but does not link is.
                PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
                ReportToUser("the game logic %s is not linked: it cannot be loaded (%s); the game runs without its object classes",
                             Printable(failed).text, Printable(Link::GetFailedReason()).text);
                return;
            }
            // None is there: every name the search tried, so a user can tell where the library was
            // expected.
            char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE];
            int32 count = Link::GetCandidates(path, candidates);
            std::string tried;
            for (int32 c = 0; c < count; ++c) tried += (c ? ", " : "") + std::string(candidates[c]);
            PrintLog(PRINT_NORMAL, "ERROR: Game logic library not opened; tried %s", count ? tried.c_str() : path);
            PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
            return;
        }
    }

    // A library that opened but is not linked leaves the game without its classes, on scenes that show
    // nothing: besides the log's lines, the user is told which library it is and why.
    const char *library = Link::GetPath(gameLogicHandle);
    const int32 *revision = (const int32 *)Link::GetSymbol(gameLogicHandle, "ZelkRevision");
    if (revision && *revision != ZELK_REVISION) {
        PrintLog(PRINT_NORMAL, "ERROR: Game Logic Zelk Revision doesn't match Engine Zelk Revision!");
        PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
        ReportToUser("the game logic %s is not linked: its ZelkRevision is %d and this engine's is %d (build it against this engine's "
                     "Zelk/GameAPI.h); the game runs without its object classes",
                     Printable(library).text, *revision, ZELK_REVISION);
        return;
    }

    LinkPtr linkGameLogicDLL = (LinkPtr)Link::GetSymbol(gameLogicHandle, "LinkGameLogicDLL");
    if (!linkGameLogicDLL) {
        PrintLog(PRINT_ERROR, "ERROR: Failed to find 'LinkGameLogicDLL' -> %s", Link::GetError());
        PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
        ReportToUser("the game logic %s is not linked: it exports no LinkGameLogicDLL (declare it with ZELK_GAME_EXPORT); the game runs "
                     "without its object classes",
                     Printable(library).text);
        return;
    }
    std::string caller = std::string("LinkGameLogicDLL of ") + library;
    std::string thrown;
    if (!CallGameLink(linkGameLogicDLL, caller.c_str(), &thrown)) {
        PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
        ReportToUser("the game logic %s is not linked: its LinkGameLogicDLL threw an exception (%s); the game runs without its object "
                     "classes",
                     Printable(library).text, Printable(thrown.c_str()).text);
    }
}

// Calls every link function of every active mod, in load order. A mod with a failing function (one
// that returns false or throws) is marked inactive (its later functions still run) and everything
// its link functions registered is taken back, so no class, hook or callback of an inactive mod stays
// live. The list is then sorted again, because the mod walks and the file redirection rely on every
// active mod coming before the first inactive one.
static void LinkModLogic()
{
    bool32 anyFailed = false;
    for (size_t m = 0; m < modList.size() && modList[m].active; ++m) {
        currentMod = &modList[m];
        // Copies: a link function runs mod code, which must not be able to pull these from under us.
        std::string id = modList[m].id;
        std::vector<std::function<bool(EngineInfo *, const char *)>> links = modList[m].linkModLogic;
        ModRegistrationMark mark;
        MarkModRegistrations(&mark);
        bool32 failed = false;
        for (auto &link : links) {
            currentMod = m < modList.size() ? &modList[m] : nullptr;
            bool linked = true;
            try {
                linked = !link || link(&engineInfo, id.c_str());
            }
            catch (...) {
                PrintLog(PRINT_NORMAL, "[MOD] ERROR: LinkModLogic of mod %s threw an exception: %s", id.c_str(),
                         CaughtExceptionText().c_str());
                linked = false;
            }
            if (linked)
                continue;
            failed = true;
            if (m < modList.size())
                modList[m].active = false;
            PrintLog(PRINT_ERROR, "[MOD] Failed to link logic for mod %s!", id.c_str());
        }
        if (failed && m < modList.size()) {
            DropModRegistrations(mark, &modList[m]);
            anyFailed = true;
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
        else if (linkGameLogic && !CallGameLink(linkGameLogic, "The program's LinkGameLogic"))
            PrintLog(PRINT_NORMAL, "ERROR: Failed to link game logic!");
    }

    LinkModLogic();
    currentMod = nullptr;
}

void Zelk::LinkGameLogic(EngineInfo *info) { PrintLog(PRINT_POPUP, "Internal LinkGameLogic() function called, no logic will be linked"); }
