/*
 * Checks the link between the engine and a game-logic library. The public header's records and
 * tables are compared with the engine's own, then the file names tried for a library, and then
 * whole links made with small test libraries copied into a temporary folder. The fixture saves the
 * engine's globals, points the link at that folder and puts everything back afterwards, so a test
 * may change those globals freely. A typical test installs a library, runs InitGameLink or
 * StartGameObjects, then reads the library's exported variables, the class list and log.txt to see
 * what happened. The function tables are shared by the whole process, and the last test pins their
 * slot order.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "engine/Link.hpp"
#include "core/Log.hpp"
#include "core/Math.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Sprite.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyLayers.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "scene/Collision.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "../../include/Zelk/GameAPI.h"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <algorithm>
#include <climits>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Zelk;

namespace
{

// The folder the test game-logic libraries are built into (tests/logic).
#ifdef ZELK_LOGIC_DIR
const char *const logicDir = ZELK_LOGIC_DIR;
#else
// Without a library folder the tests that need one still compile, and they fail with a message
// from Install or from their own check instead of being left out of the build.
const char *const logicDir = nullptr;
#endif

// ---------------------------------------------------------------------------------------------
// The public header against the engine

struct LayoutCase {
    // Printed when the row fails. The macros below make it from the game-side name, such as
    // "Entity" for a size and "Entity.position" for an offset.
    const char *what;
    // A size or an offset in most rows. The last rows, written by hand, hold counts and constants
    // instead, so a row is just two numbers that have to agree.
    size_t engine;
    size_t game;
};

// The two names are given apart because the engine may keep a record in a namespace of its own:
// SAME_SIZE(SKU::SKUInfo, SKUInfo) compares sizeof(SKU::SKUInfo) with sizeof(ZelkGame::SKUInfo).
#define SAME_SIZE(Engine, Game)        { #Game, sizeof(Engine), sizeof(ZelkGame::Game) }
// One field name serves both sides, so a field renamed on one side stops the build. The adjacent
// string pieces join into the label: Vector2 and x give "Vector2.x".
#define SAME_FIELD(Engine, Game, field) { #Game "." #field, offsetof(Engine, field), offsetof(ZelkGame::Game, field) }

// A library is built against the public header but reads the engine's memory, so both must place
// every field alike. The size rows catch a record that grew at its end, and the offset rows catch
// fields that swapped places within the same size. Field types are not compared: a signed and an
// unsigned field of one width pass.
TEST(GameAPI, SharedRecordsHaveTheEnginesLayout)
{
    // A field added to a shared record needs a row here, or only the size row stands guard over
    // it. In the closing rows the 48 bytes of unknownInfo and the 75 mod table slots are written
    // as plain numbers, so changing either in the engine means changing it here too.
    const LayoutCase cases[] = {
        SAME_SIZE(Vector2, Vector2), SAME_FIELD(Vector2, Vector2, x), SAME_FIELD(Vector2, Vector2, y),
        SAME_SIZE(Hitbox, Hitbox), SAME_FIELD(Hitbox, Hitbox, left), SAME_FIELD(Hitbox, Hitbox, top),
        SAME_FIELD(Hitbox, Hitbox, right), SAME_FIELD(Hitbox, Hitbox, bottom),
        SAME_SIZE(String, String), SAME_FIELD(String, String, chars), SAME_FIELD(String, String, length),
        SAME_FIELD(String, String, size),

        SAME_SIZE(GameVerInfo, GameVerInfo), SAME_FIELD(GameVerInfo, GameVerInfo, title),
        SAME_FIELD(GameVerInfo, GameVerInfo, subtitle), SAME_FIELD(GameVerInfo, GameVerInfo, version),
        SAME_SIZE(SKU::SKUInfo, SKUInfo), SAME_FIELD(SKU::SKUInfo, SKUInfo, platform),
        SAME_FIELD(SKU::SKUInfo, SKUInfo, language), SAME_FIELD(SKU::SKUInfo, SKUInfo, region),

        SAME_SIZE(SceneListEntry, SceneListEntry), SAME_FIELD(SceneListEntry, SceneListEntry, hash),
        SAME_FIELD(SceneListEntry, SceneListEntry, name), SAME_FIELD(SceneListEntry, SceneListEntry, folder),
        SAME_FIELD(SceneListEntry, SceneListEntry, id), SAME_FIELD(SceneListEntry, SceneListEntry, filter),
        SAME_SIZE(SceneListInfo, SceneListInfo), SAME_FIELD(SceneListInfo, SceneListInfo, hash),
        SAME_FIELD(SceneListInfo, SceneListInfo, name), SAME_FIELD(SceneListInfo, SceneListInfo, sceneOffsetStart),
        SAME_FIELD(SceneListInfo, SceneListInfo, sceneOffsetEnd), SAME_FIELD(SceneListInfo, SceneListInfo, sceneCount),

        SAME_SIZE(SceneInfo, SceneInfo), SAME_FIELD(SceneInfo, SceneInfo, entity), SAME_FIELD(SceneInfo, SceneInfo, listData),
        SAME_FIELD(SceneInfo, SceneInfo, listCategory), SAME_FIELD(SceneInfo, SceneInfo, timeCounter),
        SAME_FIELD(SceneInfo, SceneInfo, currentDrawGroup), SAME_FIELD(SceneInfo, SceneInfo, currentScreenID),
        SAME_FIELD(SceneInfo, SceneInfo, listPos), SAME_FIELD(SceneInfo, SceneInfo, entitySlot),
        SAME_FIELD(SceneInfo, SceneInfo, createSlot), SAME_FIELD(SceneInfo, SceneInfo, classCount),
        SAME_FIELD(SceneInfo, SceneInfo, reserved1), SAME_FIELD(SceneInfo, SceneInfo, reserved2),
        SAME_FIELD(SceneInfo, SceneInfo, debugMode), SAME_FIELD(SceneInfo, SceneInfo, useGlobalObjects),
        SAME_FIELD(SceneInfo, SceneInfo, timeEnabled), SAME_FIELD(SceneInfo, SceneInfo, activeCategory),
        SAME_FIELD(SceneInfo, SceneInfo, categoryCount), SAME_FIELD(SceneInfo, SceneInfo, state),
        SAME_FIELD(SceneInfo, SceneInfo, filter), SAME_FIELD(SceneInfo, SceneInfo, milliseconds),
        SAME_FIELD(SceneInfo, SceneInfo, seconds), SAME_FIELD(SceneInfo, SceneInfo, minutes),

        SAME_SIZE(Object, Object), SAME_FIELD(Object, Object, classID), SAME_FIELD(Object, Object, active),
        SAME_SIZE(Entity, Entity), SAME_FIELD(Entity, Entity, reserved), SAME_FIELD(Entity, Entity, position),
        SAME_FIELD(Entity, Entity, scale), SAME_FIELD(Entity, Entity, velocity), SAME_FIELD(Entity, Entity, updateRange),
        SAME_FIELD(Entity, Entity, angle), SAME_FIELD(Entity, Entity, alpha), SAME_FIELD(Entity, Entity, rotation),
        SAME_FIELD(Entity, Entity, groundVel), SAME_FIELD(Entity, Entity, zdepth), SAME_FIELD(Entity, Entity, group),
        SAME_FIELD(Entity, Entity, classID), SAME_FIELD(Entity, Entity, inRange), SAME_FIELD(Entity, Entity, isPermanent),
        SAME_FIELD(Entity, Entity, tileCollisions), SAME_FIELD(Entity, Entity, interaction),
        SAME_FIELD(Entity, Entity, onGround), SAME_FIELD(Entity, Entity, active), SAME_FIELD(Entity, Entity, filter),
        SAME_FIELD(Entity, Entity, direction), SAME_FIELD(Entity, Entity, drawGroup),
        SAME_FIELD(Entity, Entity, collisionLayers), SAME_FIELD(Entity, Entity, collisionPlane),
        SAME_FIELD(Entity, Entity, collisionMode), SAME_FIELD(Entity, Entity, drawFX), SAME_FIELD(Entity, Entity, inkEffect),
        SAME_FIELD(Entity, Entity, visible), SAME_FIELD(Entity, Entity, onScreen),
        SAME_SIZE(EntityBase, EntityBase), SAME_FIELD(EntityBase, EntityBase, data),

        SAME_SIZE(ButtonState, ButtonState), SAME_FIELD(ButtonState, ButtonState, down),
        SAME_FIELD(ButtonState, ButtonState, press), SAME_FIELD(ButtonState, ButtonState, keyMap),
        SAME_SIZE(ControllerState, ControllerState), SAME_FIELD(ControllerState, ControllerState, up),
        SAME_FIELD(ControllerState, ControllerState, right), SAME_FIELD(ControllerState, ControllerState, buttonA),
        SAME_FIELD(ControllerState, ControllerState, buttonZ), SAME_FIELD(ControllerState, ControllerState, start),
        SAME_FIELD(ControllerState, ControllerState, select),
        SAME_SIZE(StickState, StickState), SAME_FIELD(StickState, StickState, stickButton),
        SAME_FIELD(StickState, StickState, unused), SAME_FIELD(StickState, StickState, hDelta),
        SAME_FIELD(StickState, StickState, vDelta),
        SAME_SIZE(TriggerState, TriggerState), SAME_FIELD(TriggerState, TriggerState, bumper),
        SAME_FIELD(TriggerState, TriggerState, trigger), SAME_FIELD(TriggerState, TriggerState, bumperDelta),
        SAME_FIELD(TriggerState, TriggerState, triggerDelta),
        SAME_SIZE(TouchInfo, TouchInfo), SAME_FIELD(TouchInfo, TouchInfo, x), SAME_FIELD(TouchInfo, TouchInfo, y),
        SAME_FIELD(TouchInfo, TouchInfo, down), SAME_FIELD(TouchInfo, TouchInfo, count),

        SAME_SIZE(ScreenInfo, ScreenInfo), SAME_FIELD(ScreenInfo, ScreenInfo, frameBuffer),
        SAME_FIELD(ScreenInfo, ScreenInfo, position), SAME_FIELD(ScreenInfo, ScreenInfo, size),
        SAME_FIELD(ScreenInfo, ScreenInfo, center), SAME_FIELD(ScreenInfo, ScreenInfo, pitch),
        SAME_FIELD(ScreenInfo, ScreenInfo, clipBoundX1), SAME_FIELD(ScreenInfo, ScreenInfo, clipBoundY1),
        SAME_FIELD(ScreenInfo, ScreenInfo, clipBoundX2), SAME_FIELD(ScreenInfo, ScreenInfo, clipBoundY2),
        SAME_FIELD(ScreenInfo, ScreenInfo, waterDrawPos),

        SAME_SIZE(SpriteFrame, SpriteFrame), SAME_FIELD(SpriteFrame, SpriteFrame, sprX), SAME_FIELD(SpriteFrame, SpriteFrame, sprY),
        SAME_FIELD(SpriteFrame, SpriteFrame, width), SAME_FIELD(SpriteFrame, SpriteFrame, height),
        SAME_FIELD(SpriteFrame, SpriteFrame, pivotX), SAME_FIELD(SpriteFrame, SpriteFrame, pivotY),
        SAME_FIELD(SpriteFrame, SpriteFrame, duration), SAME_FIELD(SpriteFrame, SpriteFrame, unicodeChar),
        SAME_FIELD(SpriteFrame, SpriteFrame, sheetID), SAME_FIELD(SpriteFrame, SpriteFrame, hitboxCount),
        SAME_FIELD(SpriteFrame, SpriteFrame, hitboxes),
        SAME_SIZE(Animator, Animator), SAME_FIELD(Animator, Animator, frames), SAME_FIELD(Animator, Animator, frameID),
        SAME_FIELD(Animator, Animator, animationID), SAME_FIELD(Animator, Animator, prevAnimationID),
        SAME_FIELD(Animator, Animator, speed), SAME_FIELD(Animator, Animator, timer),
        SAME_FIELD(Animator, Animator, frameDuration), SAME_FIELD(Animator, Animator, frameCount),
        SAME_FIELD(Animator, Animator, loopIndex), SAME_FIELD(Animator, Animator, rotationStyle),

        SAME_SIZE(ScanlineInfo, ScanlineInfo), SAME_FIELD(ScanlineInfo, ScanlineInfo, position),
        SAME_FIELD(ScanlineInfo, ScanlineInfo, deform),
        SAME_SIZE(ScrollInfo, ScrollInfo), SAME_FIELD(ScrollInfo, ScrollInfo, tilePos),
        SAME_FIELD(ScrollInfo, ScrollInfo, parallaxFactor), SAME_FIELD(ScrollInfo, ScrollInfo, scrollSpeed),
        SAME_FIELD(ScrollInfo, ScrollInfo, scrollPos), SAME_FIELD(ScrollInfo, ScrollInfo, deform),
        SAME_FIELD(ScrollInfo, ScrollInfo, unusedFlag),
        SAME_SIZE(TileLayer, TileLayer), SAME_FIELD(TileLayer, TileLayer, type), SAME_FIELD(TileLayer, TileLayer, drawGroup),
        SAME_FIELD(TileLayer, TileLayer, widthShift), SAME_FIELD(TileLayer, TileLayer, heightShift),
        SAME_FIELD(TileLayer, TileLayer, xsize), SAME_FIELD(TileLayer, TileLayer, ysize),
        SAME_FIELD(TileLayer, TileLayer, position), SAME_FIELD(TileLayer, TileLayer, parallaxFactor),
        SAME_FIELD(TileLayer, TileLayer, scrollSpeed), SAME_FIELD(TileLayer, TileLayer, scrollPos),
        SAME_FIELD(TileLayer, TileLayer, deformationOffset), SAME_FIELD(TileLayer, TileLayer, deformationOffsetW),
        SAME_FIELD(TileLayer, TileLayer, deformationData), SAME_FIELD(TileLayer, TileLayer, deformationDataW),
        SAME_FIELD(TileLayer, TileLayer, scanlineCallback), SAME_FIELD(TileLayer, TileLayer, scrollInfoCount),
        SAME_FIELD(TileLayer, TileLayer, scrollInfo), SAME_FIELD(TileLayer, TileLayer, nameHash),
        SAME_FIELD(TileLayer, TileLayer, layout), SAME_FIELD(TileLayer, TileLayer, lineScroll),
        SAME_SIZE(CollisionMask, CollisionMask), SAME_FIELD(CollisionMask, CollisionMask, floorMasks),
        SAME_FIELD(CollisionMask, CollisionMask, lWallMasks), SAME_FIELD(CollisionMask, CollisionMask, rWallMasks),
        SAME_FIELD(CollisionMask, CollisionMask, roofMasks),
        SAME_SIZE(TileInfo, TileInfo), SAME_FIELD(TileInfo, TileInfo, floorAngle), SAME_FIELD(TileInfo, TileInfo, lWallAngle),
        SAME_FIELD(TileInfo, TileInfo, rWallAngle), SAME_FIELD(TileInfo, TileInfo, roofAngle),
        SAME_FIELD(TileInfo, TileInfo, flag),

        SAME_SIZE(EngineInfo, EngineInfo), SAME_FIELD(EngineInfo, EngineInfo, functionTable),
        SAME_FIELD(EngineInfo, EngineInfo, APITable), SAME_FIELD(EngineInfo, EngineInfo, gameInfo),
        SAME_FIELD(EngineInfo, EngineInfo, currentSKU), SAME_FIELD(EngineInfo, EngineInfo, sceneInfo),
        SAME_FIELD(EngineInfo, EngineInfo, controllerInfo), SAME_FIELD(EngineInfo, EngineInfo, stickInfoL),
        SAME_FIELD(EngineInfo, EngineInfo, stickInfoR), SAME_FIELD(EngineInfo, EngineInfo, triggerInfoL),
        SAME_FIELD(EngineInfo, EngineInfo, triggerInfoR), SAME_FIELD(EngineInfo, EngineInfo, touchInfo),
        SAME_FIELD(EngineInfo, EngineInfo, unknownInfo), SAME_FIELD(EngineInfo, EngineInfo, screenInfo),
        SAME_FIELD(EngineInfo, EngineInfo, reserved), SAME_FIELD(EngineInfo, EngineInfo, modTable),

        { "entity slot", ENTITY_SIZE, ZelkGame::EntitySlotSize },
        { "screen buffer", SCREEN_XMAX * SCREEN_YSIZE, (size_t)(ZelkGame::ScreenBufferWidth * ZelkGame::ScreenBufferHeight) },
        { "frame hitboxes", FRAMEHITBOX_COUNT, sizeof(ZelkGame::SpriteFrame::hitboxes) / sizeof(ZelkGame::Hitbox) },
        { "engine table", sizeof(ZelkFunctionTable), sizeof(ZelkGame::EngineFunctions) },
        { "API table", sizeof(APIFunctionTable), sizeof(ZelkGame::APIFunctions) },
        { "revision", ZELK_REVISION, (size_t)ZelkGame::EngineRevision },
        { "unknown info", sizeof(SKU::unknownInfo), 48 },
        { "mod table", MODTABLE_COUNT, 75 },
    };
    // EXPECT rather than ASSERT, so one run lists every record that differs and not just the
    // first.
    for (const LayoutCase &c : cases) EXPECT_EQ(c.engine, c.game) << c.what;
}

#undef SAME_SIZE
#undef SAME_FIELD

// ---------------------------------------------------------------------------------------------
// File names a library is looked for under

TEST(LinkOpen, CandidatesComeInOrder)
{
    // Each row gives a path as a caller would write it and the full list of files to try. A
    // trailing ".so" is taken off before the names are built, so "./Game" and "./Game.so" give the
    // same list.
    struct Case {
        const char *path;
        // False pairs each name in the folder with its bare form, the lib-prefixed name first.
        // True tries both names in the folder first and the bare names after them.
        bool32 folderFirst;
        // The length matters as well as the order. A path without a folder yields two names
        // instead of four, because the folder form and the bare form would be the same text.
        std::vector<std::string> expected;
    } cases[] = {
        { "./Game", false, { "./libGame.so", "libGame.so", "./Game.so", "Game.so" } },
        { "./Game.so", false, { "./libGame.so", "libGame.so", "./Game.so", "Game.so" } },
        { "Game", false, { "libGame.so", "Game.so" } },
        { "/opt/mods/a.b/Logic.so", false, { "/opt/mods/a.b/libLogic.so", "libLogic.so", "/opt/mods/a.b/Logic.so", "Logic.so" } },
        { "mods/x/", false, { "mods/x/lib.so", "lib.so", "mods/x/.so", ".so" } },
        // Mod libraries: both names inside the mod's folder before any bare name.
        { "./mods/A/Logic", true, { "./mods/A/libLogic.so", "./mods/A/Logic.so", "libLogic.so", "Logic.so" } },
        { "Logic.so", true, { "libLogic.so", "Logic.so" } },
    };
    for (const Case &c : cases) {
        char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE];
        int32 count = Link::GetCandidates(c.path, candidates, c.folderFirst);
        // The assertion must stop the test here: the loop below indexes both lists by count, and
        // rows past what GetCandidates filled are uninitialised.
        ASSERT_EQ(count, (int32)c.expected.size()) << c.path;
        for (int32 i = 0; i < count; ++i) EXPECT_EQ(candidates[i], c.expected[i]) << c.path << " candidate " << i;
    }

    // A name whose candidates cannot be held whole is refused rather than cut into another name.
    char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE];
    // Chosen to miss by a single character. The path is 2 + LINK_PATH_SIZE - 8 characters; "lib"
    // and ".so" add 6, which makes LINK_PATH_SIZE and leaves no room for the terminating null. The
    // path alone would still fit, so this shows that the finished name is what gets measured.
    std::string longName = "./" + std::string(LINK_PATH_SIZE - 8, 'g');
    EXPECT_EQ(Link::GetCandidates(longName.c_str(), candidates), 0);
    // Here the path does not fit even before anything is added to it. A null path, on the next
    // line, likewise gives no candidates.
    EXPECT_EQ(Link::GetCandidates(std::string(LINK_PATH_SIZE * 2, 'g').c_str(), candidates), 0);
    EXPECT_EQ(Link::GetCandidates(nullptr, candidates), 0);
    // With no candidate to try, Open still has to leave a text in GetError, since callers print it
    // after a null result.
    EXPECT_EQ(Link::Open(longName.c_str()), nullptr);
    EXPECT_STRNE(Link::GetError(), "");
}

// Guards the null check in front of the system's symbol lookup. On Linux a null handle means the
// default search scope, so a failed open could otherwise seem to export whatever the test program
// itself defines.
TEST(LinkOpen, NoLibraryMeansNoSymbolLookup)
{
    // With a null handle the loader would search the whole program: "main" exists there.
    EXPECT_EQ(Link::GetSymbol(nullptr, "main"), nullptr);
    EXPECT_EQ(Link::GetSymbol(nullptr, "LinkGameLogicDLL"), nullptr);
    // The error text is never a null pointer after a failed lookup, so it can be streamed or put
    // in a std::string as the other tests do.
    EXPECT_NE(Link::GetError(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The game-logic link

// A fresh folder as the working and user folder, the engine's link state saved and put back, and the
// test libraries copied in under the names the link looks for.
class LinkTest : public ::testing::Test
{
protected:
    // The storage is set up once for the whole suite. Between tests, TearDown empties only the
    // string and stage sets.
    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    // Must stay above dir, which is initialised from its path: members are built in the order they
    // are declared. The tests append file names straight to dir, so the path has to end in a
    // slash.
    ZelkTest::UserFolder folder{ "link" };
    std::string dir = folder.path;
    char savedCwd[PATH_MAX] = {};
    // Holds the copies of the engine's globals taken in SetUp. A test that changes a global not
    // listed there has to put it back itself, or the change leaks into later tests.
    ZelkTest::SavedGlobals saved;

    void SetUp() override
    {
        ASSERT_NE(getcwd(savedCwd, sizeof(savedCwd)), nullptr);
        // Comes before the assignments below, so that the copies are of the state before this
        // fixture touched it.
        saved.Save(objectClassList, objectEntityList, screens[0], objectClassCount, globalObjectIDs, globalObjectCount,
                   stageObjectIDs, sceneInfo, engine, modSettings, modList, devMenu, gameVerInfo, gameLogicName, outputString,
                   gameLogicHandle, linkGameLogic, currentScreen, fullPalette[0], foreachStackPtr, editableVarCount, randSeed,
                   engineDebugMode, useDataPack, globalVarsPtr, globalVarsInitCB);

        // Candidates include relative and bare names, so the working folder has to be the test's
        // own; otherwise a lookup could meet a file from wherever the test program was started.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // The bare name, without "lib" or ".so"; the link adds both, which is why tests install
        // their library as libGame.so.
        strcpy(gameLogicName, "Game");
        // A handle left set would be taken for a library that is already open. The reload test
        // relies on exactly that, and the others need the link to open a file.
        gameLogicHandle = nullptr;
        engineDebugMode = true;
        engine.consoleEnabled = false;
        // Selects the path that opens a library. Tests of logic built into the program turn it off
        // and set linkGameLogic instead.
        engine.useExternalCode = true;
        useDataPack = false;
        modSettings.disableGameLogic = false;
        modList.clear();
        SetupFunctionTables(); // as the engine's start does before any link
        sceneInfo = SceneInfo{};
        sceneInfo.state = STATE_LOAD; // error-mode lines only log while loading
    }

    void TearDown() override
    {
        // The libraries' strings and classes point into their own memory: drop the engine's references
        // before the libraries go.
        ClearStorage(DATASET_STR);
        ClearStorage(DATASET_STG);
        // Copied out first because Restore puts the saved value back into gameLogicHandle. The
        // close itself waits until after Restore, so the class list no longer refers to code in
        // the library when it is unloaded.
        void *handle = gameLogicHandle;
        saved.Restore();
        Link::Close(handle);
        // Not among the saved globals, so it is cleared by hand: a test that stopped midway could
        // leave it pointing into a mod list that Restore has replaced.
        currentMod = nullptr;

        EXPECT_EQ(chdir(savedCwd), 0);
    }

    // Copies the test library built as target into the test folder under fileName.
    void Install(const char *target, const std::string &fileName) const
    {
        // A fatal assertion in a helper leaves only the helper. The calling test goes on, which is
        // why tests also check the handle before they read symbols from it.
        ASSERT_NE(logicDir, nullptr) << "the test game-logic libraries are not built (tests/logic)";
        std::filesystem::copy_file(std::string(logicDir) + "/lib" + target + ".so", dir + fileName,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Gives the address of an exported variable, or null when there is none. T has to match the
    // library's definition, as nothing checks the cast. For an array T is the element type, and
    // for an exported pointer it is the pointer type, so that one is dereferenced to get the
    // address it holds.
    template <typename T> T *Symbol(const char *name) const { return (T *)Link::GetSymbol(gameLogicHandle, name); }

    // Reads the whole log anew at each call, so it shows what was written up to that moment. When
    // there is no log file yet the result is an empty string.
    std::string ReadLog() const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    // Lets a loop over several cases search the log of the current case alone. Removing a file
    // that is not there is no error.
    void ClearLog() const { std::filesystem::remove(dir + "log.txt"); }

    // The class list keeps an MD5 hash of the name and not the name, so the expected name is
    // hashed the same way. The index is checked against objectClassCount first, as entries past it
    // may be leftovers.
    static bool IsClass(int32 index, const char *name)
    {
        uint32 hash[4];
        GenerateHashMD5(hash, name, (int32)strlen(name));
        return index < objectClassCount && HashMD5Equal(objectClassList[index].hash, hash);
    }
};

TEST_F(LinkTest, OpenTakesTheLibPrefixedFileFirst)
{
    SKU::userFileDir[0] = 0;
    // Two different libraries are installed under the two names, so the symbols found show which
    // file was opened: the first exports a ZelkRevision of 2, the second DriverExercise.
    Install("zelk_logic_revision2", "libGame.so");
    Install("zelk_logic_driver", "Game.so");

    void *handle = Link::Open("./Game");
    ASSERT_NE(handle, nullptr) << Link::GetError();
    ASSERT_NE(Link::GetSymbol(handle, "ZelkRevision"), nullptr);
    EXPECT_EQ(*(int32 *)Link::GetSymbol(handle, "ZelkRevision"), 2);
    Link::Close(handle);

    // With the prefixed file gone, the search has to go on to its third candidate, ./Game.so. The
    // path is given with its suffix this time, which must make no difference.
    std::filesystem::remove(dir + "libGame.so");
    handle = Link::Open("./Game.so");
    ASSERT_NE(handle, nullptr) << Link::GetError();
    EXPECT_NE(Link::GetSymbol(handle, "DriverExercise"), nullptr);
    EXPECT_EQ(Link::GetSymbol(handle, "NoSuchSymbol"), nullptr);
    EXPECT_NE(std::string(Link::GetError()).find("NoSuchSymbol"), std::string::npos) << Link::GetError();
    Link::Close(handle);

    // A file that exists but is no library: its own error is reported, not a later "not found".
    std::filesystem::remove(dir + "Game.so");
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before Open looks at it.
    std::ofstream(dir + "libGame.so") << "not a library";
    EXPECT_EQ(Link::Open("./Game"), nullptr);
    EXPECT_NE(std::string(Link::GetError()).find("./libGame.so"), std::string::npos) << Link::GetError();
}

// Follows one link from end to end. The driver library calls engine functions through the table
// slots and keeps the results in exported variables; the test compares them with direct calls. A
// slot that moved would give a wrong result here even if both tables kept their size.
TEST_F(LinkTest, LinkedLibraryCallsTheTablesByIndex)
{
    Install("zelk_logic_driver", "libGame.so");
    InitGameLink();
    ASSERT_NE(gameLogicHandle, nullptr) << ReadLog();
    ASSERT_EQ(*Symbol<int32>("driverLinkCount"), 1);

    // The record it got points at the engine's own state.
    const EngineInfo *info = Symbol<EngineInfo>("driverInfo");
    // Compared by address, since the library has to work on the engine's live state: an equal copy
    // would pass a comparison of values and then go stale.
    EXPECT_EQ(info->functionTable, ZelkFunctionTable);
    EXPECT_EQ(info->APITable, APIFunctionTable);
    EXPECT_EQ(info->gameInfo, &gameVerInfo);
    EXPECT_EQ(info->currentSKU, &SKU::curSKU);
    EXPECT_EQ(info->sceneInfo, &sceneInfo);
    EXPECT_EQ(info->controllerInfo, controller);
    EXPECT_EQ(info->stickInfoL, stickL);
    EXPECT_EQ(info->stickInfoR, stickR);
    EXPECT_EQ(info->triggerInfoL, triggerL);
    EXPECT_EQ(info->triggerInfoR, triggerR);
    EXPECT_EQ(info->touchInfo, &touchInfo);
    EXPECT_EQ(info->unknownInfo, SKU::unknownInfo);
    EXPECT_EQ(info->screenInfo, screens);
    EXPECT_EQ(info->reserved, nullptr);
    EXPECT_EQ(info->modTable, modFunctionTable);
    EXPECT_EQ(*Symbol<int32>("driverNullSlot"), 1);

    // The built-in classes first, then the one it registered through slot 1.
    ASSERT_EQ(objectClassCount, 3);
    EXPECT_TRUE(IsClass(0, ":DefaultObject:"));
    EXPECT_TRUE(IsClass(1, ":DevOutput:"));
    EXPECT_TRUE(IsClass(2, "DriverProbe"));
    // The two built-in classes alone are global. The probe is registered but belongs to no scene
    // yet, so the test has to add it to stageObjectIDs itself further down.
    EXPECT_EQ(globalObjectCount, 2);
    EXPECT_EQ(globalObjectIDs[0], 0);
    EXPECT_EQ(globalObjectIDs[1], 1);

    const int32 *trig = Symbol<int32>("driverTrig");
    // In the order in which the library stores its results. These values come from the engine's
    // own functions, so they show that the right slot was called but not that the mathematics is
    // right; the fixed numbers below add that.
    const int32 expectedTrig[] = { Sin1024(256), Cos1024(512), Tan512(64), Sin512(384), Cos256(0),
                                   ASin1024(512), ACos256(128), ArcTanLookup(100, 100), Cos1024(0) };
    for (int32 i = 0; i < 9; ++i) EXPECT_EQ(trig[i], expectedTrig[i]) << "trig result " << i;
    // A quarter of a 1024-step turn has the sine 1, scaled to 1024. In the same way half a turn
    // gives the cosine -1024, and the equal sides of ArcTanLookup(100, 100) give an eighth of a
    // 256-step turn, 32.
    EXPECT_EQ(trig[0], 1024);
    EXPECT_EQ(trig[1], -1024);
    EXPECT_EQ(trig[4], 256);
    EXPECT_EQ(trig[7], 32);

    const int32 *random = Symbol<int32>("driverRandom");
    // Seeding again replays the library's two draws. They must be taken in the same order with no
    // other Rand call between them, because each draw moves the shared seed on.
    SetRandSeed(1234);
    EXPECT_EQ(random[0], Rand(0, 1000));
    EXPECT_EQ(random[1], Rand(0, 1000));
    // The seeded form works on the caller's own variable. Both the number drawn and the seed left
    // behind have to match, and the seed must have moved from 99.
    int32 seed = 99;
    EXPECT_EQ(random[2], RandSeeded(0, 1000, &seed));
    EXPECT_EQ(random[3], seed);
    EXPECT_NE(random[3], 99);

    EXPECT_STREQ(Symbol<char>("driverText"), "Hello, table");
    EXPECT_EQ(*Symbol<int32>("driverStringsEqual"), 1);
    EXPECT_EQ(*Symbol<int32>("driverLanguage"), SKU::GetUserLanguage());
    std::string log = ReadLog();
    EXPECT_NE(log.find("DriverProbe linked\n"), std::string::npos) << log;
    EXPECT_NE(log.find("DriverProbe link 1 of the run\n"), std::string::npos) << log;

    // A scene whose class list names the probe as class 2: entities, walks, palette and drawing.
    sceneInfo.classCount = 3;
    stageObjectIDs[0] = 0;
    stageObjectIDs[1] = 1;
    stageObjectIDs[2] = 2;
    // New entities are taken from this slot on, in the temporary range at the end of the entity
    // list.
    sceneInfo.createSlot = TEMPENTITY_START;
    currentScreen = &screens[0];
    SetScreenSize(0, 64, 32);
    // The pixel check below expects 0 outside the drawn rectangle, so whatever an earlier test
    // drew has to go.
    memset(screens[0].frameBuffer, 0, sizeof(screens[0].frameBuffer));

    auto exercise = (void (*)(uint16))Link::GetSymbol(gameLogicHandle, "DriverExercise");
    // Asserted because the next line calls through the pointer.
    ASSERT_NE(exercise, nullptr);
    exercise(2);

    const uint16 *slots = Symbol<uint16>("driverSlots");
    const int32 *createdWith = Symbol<int32>("driverCreatedWith");
    // The three entities were created with the values 10, 11 and 12, so each create callback got
    // its own data.
    for (int32 i = 0; i < 3; ++i) EXPECT_EQ(createdWith[i], 10 + i);
    // Positions are 16.16 fixed point: 3 << 16 is 196608, three whole pixels.
    EXPECT_EQ(objectEntityList[slots[2]].header.position.x, 3 << 16);
    EXPECT_NE(slots[0], slots[1]);
    EXPECT_NE(slots[1], slots[2]);
    // The first entity has fallen back to class 0 while the third is still a probe. That is why
    // the count drops from 3 to 2 below.
    EXPECT_EQ(objectEntityList[slots[0]].header.classID, 0);
    EXPECT_EQ(objectEntityList[slots[2]].header.classID, 2);
    EXPECT_EQ(*Symbol<int32>("driverSlotRoundTrip"), 1);
    EXPECT_EQ(*Symbol<int32>("driverWalkCount"), 3);
    EXPECT_EQ(foreachStackPtr, foreachStackList); // the walk left early was closed by its break
    EXPECT_EQ(*Symbol<int32>("driverCountBefore"), 3);
    EXPECT_EQ(*Symbol<int32>("driverCountAfter"), 2);
    EXPECT_NE(ReadLog().find("DriverProbe entities: 2\n"), std::string::npos);

    EXPECT_EQ(*Symbol<uint32>("driverPaletteEntry"), GetPaletteEntry(0, 7));
    // The mask keeps red and blue, so a zero here together with a nonzero entry on the next line
    // means a pure green.
    EXPECT_EQ(GetPaletteEntry(0, 7) & 0xFF00FF, 0u);
    EXPECT_NE(GetPaletteEntry(0, 7), 0u);
    // Rows are pitch pixels apart, which need not equal the width of 64 set above.
    const int32 pitch = screens[0].pitch;
    for (int32 y = 0; y < 4; ++y) {
        for (int32 x = 0; x < 7; ++x) {
            // The rectangle covers x 2 to 4 and y 1 to 2, six pixels. The loops go past it on all
            // four sides, so a rectangle one pixel too large fails as well. 0xF800 is full red in
            // RGB565.
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(screens[0].frameBuffer[y * pitch + x], inside ? 0xF800 : 0) << x << "," << y;
        }
    }
}

// Starting the game objects twice stands for a mod reload. The library's variables must survive
// it, while the class list is built anew.
TEST_F(LinkTest, ReloadLinksTheSameLibraryAgainWithUnchangedTables)
{
    Install("zelk_logic_driver", "libGame.so");
    StartGameObjects();
    void *handle = gameLogicHandle;
    ASSERT_NE(handle, nullptr) << ReadLog();
    // The address the library was given, not the contents of the record. A library may keep this
    // pointer, so the second link has to pass the same one.
    EngineInfo *first = *Symbol<EngineInfo *>("driverInfoAddress");
    // Copied by value, as the tables are compared with themselves after the second start.
    std::vector<void *> engineTable(ZelkFunctionTable, ZelkFunctionTable + FUNCTIONTABLE_COUNT);
    std::vector<void *> apiTable(APIFunctionTable, APIFunctionTable + APITABLE_COUNT);
    objectClassList[5].update = [] {}; // a leftover the reload must clear

    // The reload: the library stays open and is linked a second time into a fresh class table.
    std::filesystem::remove(dir + "libGame.so");
    StartGameObjects();
    EXPECT_EQ(gameLogicHandle, handle);
    // The counter lives in the library. It reads 2 because the same loaded copy was linked again;
    // a freshly loaded one would start over at 1.
    EXPECT_EQ(*Symbol<int32>("driverLinkCount"), 2);
    EXPECT_EQ(*Symbol<EngineInfo *>("driverInfoAddress"), first);
    EXPECT_EQ(objectClassCount, 3);
    EXPECT_TRUE(IsClass(2, "DriverProbe"));
    EXPECT_FALSE(objectClassList[5].update);
    EXPECT_EQ(std::vector<void *>(ZelkFunctionTable, ZelkFunctionTable + FUNCTIONTABLE_COUNT), engineTable);
    EXPECT_EQ(std::vector<void *>(APIFunctionTable, APIFunctionTable + APITABLE_COUNT), apiTable);
    EXPECT_EQ(sceneInfo.state, STATE_LOAD);
    for (int32 g = 0; g < 16; ++g) EXPECT_TRUE(engine.drawGroupVisible[g]);
}

TEST_F(LinkTest, LibrariesThatCannotBeLinked)
{
    // A library that is there but is not linked, whether it opens or not, is named on standard error
    // (and in the log) with the reason; a missing one has the log's lines alone.
    const std::string classesGone = "; the game runs without its object classes\n";
    // One row for each way a link can end. The library names in the expected texts contain the
    // row's position, so a row inserted in the middle shifts the numbers in all rows after it.
    struct Case {
        const char *target; // null: no file at all
        // Whether a handle is left afterwards. A library may open and still not be linked, and its
        // handle then stays set.
        bool opened;
        // How often the link entry ran. 0 beside an open library means the link was given up
        // before the call; the one that throws counts 1, since it had already started.
        int32 linkCount;
        // Pieces that must occur somewhere in the log, in no checked order. An empty list stands
        // for a link that worked, and then the log may not contain "ERROR" at all.
        std::vector<std::string> lines;
        std::string told; // the line on standard error, or empty for none
    } cases[] = {
        { "zelk_logic_norevision", true, 1, {}, "" },
        { "zelk_logic_revision2", true, 0,
          { "ERROR: Game Logic Zelk Revision doesn't match Engine Zelk Revision!\n", "ERROR: Failed to link game logic!\n" },
          "the game logic " + dir + "libGame1.so is not linked: its ZelkRevision is 2 and this engine's is 3 (build it against this "
          "engine's Zelk/GameAPI.h)" + classesGone },
        { "zelk_logic_noentry", true, 0,
          { "ERROR: Failed to find 'LinkGameLogicDLL' -> ", "LinkGameLogicDLL", "ERROR: Failed to link game logic!\n" },
          "the game logic " + dir + "libGame2.so is not linked: it exports no LinkGameLogicDLL (declare it with ZELK_GAME_EXPORT)" +
              classesGone },
        { nullptr, false, 0, { "ERROR: Failed to open game logic file -> ", "ERROR: Failed to link game logic!\n" }, "" },
        // Every symbol is bound when the library opens: one that calls a function nothing defines is
        // refused there, naming the file and the function, instead of ending the process at its call.
        { "zelk_logic_unresolved", false, 0,
          { "ERROR: Failed to open game logic file -> " + dir + "libGame4.so: undefined symbol: ZelkLogicMissingFunction\n",
            "ERROR: Failed to link game logic!\n" },
          "the game logic " + dir + "libGame4.so is not linked: it cannot be loaded (undefined symbol: ZelkLogicMissingFunction)" +
              classesGone },
        // A link entry that throws is refused, and the class it registered first is taken back.
        { "zelk_logic_throwing", true, 1,
          { "ERROR: LinkGameLogicDLL of " + dir + "libGame5.so threw an exception: the logic gave up\n",
            "ERROR: Failed to link game logic!\n" },
          "the game logic " + dir + "libGame5.so is not linked: its LinkGameLogicDLL threw an exception (the logic gave up)" +
              classesGone },
        // A library it needs is nowhere the loader looks: that library is named.
        { "zelk_logic_missingdependency", false, 0,
          { "ERROR: Failed to open game logic file -> libzelk_logic_dependency.so: cannot open shared object file",
            "ERROR: Failed to link game logic!\n" },
          "the game logic " + dir +
              "libGame6.so is not linked: it cannot be loaded (libzelk_logic_dependency.so: cannot open shared object file: No such "
              "file or directory)" +
              classesGone },
    };
    // Gives the names Game0 to Game6 in table order, so zelk_logic_revision2 becomes libGame1.so,
    // as its expected line says.
    int32 n = 0;
    for (const Case &c : cases) {
        std::string what = c.target ? c.target : "no library";
        // Each under its own name, so that no case meets an earlier case's library.
        snprintf(gameLogicName, sizeof(gameLogicName), "Game%d", n++);
        if (c.target)
            Install(c.target, std::string("lib") + gameLogicName + ".so");
        ClearLog();

        ::testing::internal::CaptureStderr();
        InitGameLink();
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(gameLogicHandle != nullptr, c.opened) << what;
        // Symbol returns null without a library, so the counter can be read only when one is open.
        if (gameLogicHandle) {
            EXPECT_EQ(*Symbol<int32>("linkCount"), c.linkCount) << what;
        }
        std::string log = ReadLog();
        for (const std::string &line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << what << ": " << line << "\n" << log;
        if (c.lines.empty()) {
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << what << "\n" << log;
        }
        // Standard error is compared whole, so any further output fails too. There the line
        // carries the prefix "zelk: "; in the log it starts a line of its own without it.
        EXPECT_EQ(errors, c.told.empty() ? "" : "zelk: " + c.told) << what;
        if (!c.told.empty()) {
            EXPECT_NE(log.find("\n" + c.told), std::string::npos) << what << "\n" << log;
        }
        EXPECT_EQ(objectClassCount, 2) << what; // the built-in classes all the same

        // Closed and set to null before the next round, which would otherwise link this library
        // again instead of opening its own. It also keeps TearDown from closing the last one
        // twice.
        Link::Close(gameLogicHandle);
        gameLogicHandle = nullptr;
    }
}

// A library shorter than its own program headers say would crash the loader (SIGBUS inside
// dlopen): it is refused before the loader sees it, with a line naming it, and the engine goes on
// without game logic; so is a file that is no library of this machine. Each is named with the reason
// on standard error and in the log. A library that is missing names every file the search tried.
TEST_F(LinkTest, DamagedOrMissingLibrariesAreReportedAndTheEngineGoesOn)
{
    ASSERT_NE(logicDir, nullptr);
    std::string source = std::string(logicDir) + "/libzelk_logic_norevision.so";
    std::ifstream in(source, std::ios::binary);
    // The damaged files are made from a real library at run time, so the offsets of the cuts are
    // taken from its headers and hold for whatever the toolchain built.
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The copy of the header below reads this many bytes from the image.
    ASSERT_GE(image.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    memcpy(&header, image.data(), sizeof(header));
    // Becomes the highest file offset at which a loadable segment starts. Segments with no bytes
    // in the file are passed over, because a shorter file takes nothing from them.
    uint64 lastLoad = 0;
    for (int32 p = 0; p < header.e_phnum; ++p) {
        Elf64_Phdr segment;
        // Copied out instead of read through a cast pointer, as the bytes of a string need not be
        // aligned for the structure.
        memcpy(&segment, image.data() + header.e_phoff + (size_t)p * sizeof(segment), sizeof(segment));
        if (segment.p_type == PT_LOAD && segment.p_filesz)
            lastLoad = std::max<uint64>(lastLoad, segment.p_offset);
    }
    // At 0 the cut would fall 16 bytes into the ELF header and test a different case.
    ASSERT_GT(lastLoad, 0u);

    // The same library for another machine: its class and machine fields changed.
    std::string foreign = image;
    // Picks whichever of the two machines the library was not built for, so the case holds on
    // x86-64 and on AArch64 alike.
    const uint16 otherMachine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    memcpy(&foreign[offsetof(Elf64_Ehdr, e_machine)], &otherMachine, sizeof(otherMachine));
    std::string foreignClass = image;
    // One byte of the identification marks a file as 32-bit or 64-bit. The rest stays as it was,
    // so the refusal can come from this byte alone.
    foreignClass[EI_CLASS] = ELFCLASS32;

    // The first three rows cut the file ever earlier: 16 bytes into the last load segment, 8 bytes
    // into the first program header, and at byte 20 of the 64-byte ELF header. Each has to be
    // refused for its own reason.
    struct Case {
        const char *what;
        std::string bytes; // the file in the library's place
        // Opening a FIFO to read waits until someone opens it to write, so the kind of file has to
        // be found out before an ordinary open, or the engine would hang at its start.
        bool fifo;         // a FIFO in its place instead
        // Also decides which set of messages is expected below: a refusal that names the file, or
        // the list of names that were tried.
        const char *reason; // null: no library at all
    } cases[] = {
        { "cut inside its last load segment", image.substr(0, (size_t)lastLoad + 16), false,
          "cut short: a segment lies past the end of the file" },
        { "cut inside its program headers", image.substr(0, (size_t)header.e_phoff + 8), false,
          "cut short: its program headers lie past the end of the file" },
        { "cut inside its header", image.substr(0, 20), false, "cut short: its header is incomplete" },
        { "a FIFO in its place", "", true, "not a regular file" },
        { "a text file in its place", "not a library\n", false, "not an ELF library" },
        { "built for another machine", foreign, false, "built for another architecture" },
        { "built for the 32-bit machine", foreignClass, false, "built for another architecture" },
        { "missing", "", false, nullptr },
    };
    int32 n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        snprintf(gameLogicName, sizeof(gameLogicName), "Cut%d", n++);
        std::string name = gameLogicName;
        // Exactly one thing is put in place for each row: a FIFO, a file with the row's bytes, or
        // nothing at all.
        if (c.fifo)
            ASSERT_EQ(mkfifo((dir + "lib" + name + ".so").c_str(), 0600), 0);
        else if (c.reason)
            std::ofstream(dir + "lib" + name + ".so", std::ios::binary) << c.bytes;
        ClearLog();

        ::testing::internal::CaptureStderr();
        InitGameLink();
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(gameLogicHandle, nullptr);
        EXPECT_EQ(objectClassCount, 2); // the built-in classes, as without game logic
        std::string log = ReadLog();
        // The four candidates in search order. For the last row they are libCut7.so in the game
        // folder, libCut7.so, Cut7.so in the game folder and Cut7.so.
        std::string tried = "ERROR: Game logic library not opened; tried " + dir + "lib" + name + ".so, lib" + name + ".so, " + dir +
                            name + ".so, " + name + ".so\n";
        if (c.reason) {
            std::string refused = "ERROR: Library " + dir + "lib" + name + ".so refused: " + c.reason + "\n";
            EXPECT_NE(log.find(refused), std::string::npos) << log;
            // The file is there: it is named with the reason, not searched for.
            std::string told = "the game logic " + dir + "lib" + name + ".so is not linked: it cannot be loaded (" + c.reason +
                               "); the game runs without its object classes\n";
            EXPECT_EQ(errors, "zelk: " + told);
            EXPECT_NE(log.find("\n" + told), std::string::npos) << log;
            EXPECT_EQ(log.find("not opened; tried"), std::string::npos) << log;
        }
        else {
            // Nothing to open anywhere: the first line names the file expected in the game folder,
            // and the search's names follow.
            std::string missing = "ERROR: Failed to open game logic file -> " + dir + "lib" + name + ".so: ";
            EXPECT_NE(log.find(missing), std::string::npos) << log;
            EXPECT_NE(log.find(tried), std::string::npos) << log;
            // A game without a library is a normal way to run, so its absence goes to the log and
            // nothing is printed.
            EXPECT_EQ(errors, "");
        }
        EXPECT_NE(log.find("ERROR: Failed to link game logic!\n"), std::string::npos) << log;
    }

    // The whole library still opens.
    std::ofstream(dir + "libWhole.so", std::ios::binary) << image;
    // The counterpart to the refusals: the same bytes, uncut, do open, so it was the damage that
    // got the others refused. The prefix goes on the last part of the path, which makes the file
    // libWhole.so.
    void *handle = Link::Open((dir + "Whole").c_str());
    EXPECT_NE(handle, nullptr) << Link::GetError();
    Link::Close(handle);
}

TEST_F(LinkTest, DisabledGameLogicStillLinksTheMods)
{
    // Installed so that the null handle below can come only from the setting and not from a
    // library that was not found.
    Install("zelk_logic_driver", "libGame.so");
    modSettings.disableGameLogic = true;

    std::vector<std::string> calls;
    EngineInfo *received = nullptr;
    ModInfo mod;
    mod.id = "ModA";
    mod.active = true;
    // The callback refers to locals of this test. That holds because it runs inside InitGameLink
    // below and TearDown puts the old mod list back.
    mod.linkModLogic.push_back([&](EngineInfo *info, const char *id) {
        received = info;
        calls.push_back(id);
        return true;
    });
    // The list takes a copy, so the outcome is read from modList[0] and not from mod.
    modList.push_back(mod);

    InitGameLink();
    EXPECT_EQ(gameLogicHandle, nullptr);
    EXPECT_EQ(objectClassCount, 2);
    EXPECT_EQ(calls, std::vector<std::string>{ "ModA" });
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->functionTable, ZelkFunctionTable);
    EXPECT_EQ(received->modTable, modFunctionTable);
    EXPECT_TRUE(modList[0].active);
    // Set while a mod's link functions run and cleared afterwards, so that later engine calls are
    // not taken for that mod's.
    EXPECT_EQ(currentMod, nullptr);
}

TEST_F(LinkTest, FailingModLinkDeactivatesTheModAndKeepsActiveModsFirst)
{
    engine.useExternalCode = false;
    // Neither a library nor a built-in function is left, so only the mods are linked, and
    // InitGameLink has to cope with the null.
    linkGameLogic = nullptr;

    std::vector<std::string> calls, current;
    // Makes a link function with a fixed result. It records its label with the ID it was given,
    // and also the mod that was current during the call.
    auto link = [&](const char *name, bool result) {
        return [&calls, &current, name, result](EngineInfo *, const char *id) {
            current.push_back(currentMod ? currentMod->id : "");
            calls.push_back(std::string(id) + ":" + name);
            return result;
        };
    };
    ModInfo a, b, c;
    a.id = "A";
    a.active = true;
    // The failure is in the middle on purpose: the third function must still run, and its success
    // must not hide the second one's failure.
    a.linkModLogic = { link("1", true), link("2", false), link("3", true) };
    b.id = "B";
    b.active = true;
    b.linkModLogic = { link("1", true) };
    c.id = "C";
    c.active = false;
    c.linkModLogic = { link("1", true) };
    modList = { a, b, c };

    InitGameLink();
    // A's functions run in order before B's, and C is not called because it was inactive from the
    // start.
    EXPECT_EQ(calls, (std::vector<std::string>{ "A:1", "A:2", "A:3", "B:1" }));
    EXPECT_EQ(current, (std::vector<std::string>{ "A", "A", "A", "B" }));
    ASSERT_EQ(modList.size(), 3u);
    // A was first in the list but is inactive now, so B moves ahead of it. A still comes before C:
    // the inactive mods keep their order among themselves.
    EXPECT_EQ(modList[0].id, "B");
    EXPECT_TRUE(modList[0].active);
    EXPECT_EQ(modList[1].id, "A");
    EXPECT_FALSE(modList[1].active);
    EXPECT_EQ(modList[2].id, "C");
    EXPECT_EQ(currentMod, nullptr);
    EXPECT_NE(ReadLog().find("[MOD] Failed to link logic for mod A!\n"), std::string::npos) << ReadLog();
}

TEST_F(LinkTest, BuiltInLinkFunctionWhenTheLogicIsPartOfTheProgram)
{
    engine.useExternalCode = false;
    Install("zelk_logic_driver", "libGame.so"); // never opened on this path

    // Static so that the lambda below can use it without a capture. It is set to null separately
    // because a static keeps its value when the test is repeated in one process.
    static EngineInfo *received;
    received = nullptr;
    linkGameLogic = [](EngineInfo *info) { received = info; };
    InitGameLink();
    EXPECT_EQ(gameLogicHandle, nullptr);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->sceneInfo, &sceneInfo);

    // The engine's own default function, which links nothing and says so in the log. The built-in
    // classes are there all the same.
    linkGameLogic = LinkGameLogic;
    InitGameLink();
    EXPECT_NE(ReadLog().find("Internal LinkGameLogic() function called, no logic will be linked\n"), std::string::npos);
    EXPECT_EQ(objectClassCount, 2);

    // A link function that throws, whatever it throws, is refused and the engine goes on.
    linkGameLogic = [](EngineInfo *) { throw 7; };
    InitGameLink();
    EXPECT_NE(ReadLog().find("ERROR: The program's LinkGameLogic threw an exception: not a standard exception\n"), std::string::npos)
        << ReadLog();
    EXPECT_EQ(objectClassCount, 2);
}

// ---------------------------------------------------------------------------------------------
// The tables

TEST_F(LinkTest, TablesAreBuiltOnceInSlotOrder)
{
    // SetUp has already called this, so the checks below look at tables that have been through a
    // repeated call.
    SetupFunctionTables();

    // Compares two truths for each slot, so it fails both when another slot is empty and when slot
    // 193 gets filled. The API table has its gaps at 6 and 7.
    for (int32 s = 0; s < FUNCTIONTABLE_COUNT; ++s) EXPECT_EQ(ZelkFunctionTable[s] == nullptr, s == 193) << "engine slot " << s;
    for (int32 s = 0; s < APITABLE_COUNT; ++s) EXPECT_EQ(APIFunctionTable[s] == nullptr, s == 6 || s == 7) << "API slot " << s;

    // Landmarks across both tables: a shifted line in the slot list moves one of them.
    struct Case {
        // Slot numbers are part of the contract with libraries that are already built, since they
        // call by index. A new function may not push the later ones along.
        int32 slot;
        void *function;
    } engineCases[] = {
        { 0, (void *)&RegisterGlobalVariables }, { 1, (void *)&RegisterObject }, { 9, (void *)&GetEntityCount },
        { 10, (void *)&GetDrawListRefSlot }, { 14, (void *)&CreateEntity }, { 20, (void *)&SetDrawGroupProperties },
        { 21, (void *)&SetScene }, { 22, (void *)&SetEngineState }, { 26, (void *)&LoadScene }, { 27, (void *)&FindObject },
        { 30, (void *)&GetVideoSetting }, { 33, (void *)&Sin1024 }, { 47, (void *)&ACos256 }, { 51, (void *)&ArcTanLookup },
        { 62, (void *)&InitString }, { 70, (void *)&CompareStrings }, { 76, (void *)&LoadSpriteSheet },
        { 86, (void *)&BlendColors }, { 93, (void *)&DrawSprite }, { 100, (void *)&FillScreen },
        { 111, (void *)&LoadSpriteAnimation }, { 121, (void *)&ProcessAnimation }, { 123, (void *)&GetTileLayer },
        { 129, (void *)&GetScanlines }, { 130, (void *)&CheckObjectCollisionTouch }, { 150, (void *)&SetTileFlags },
        { 153, (void *)&GetSfx }, { 165, (void *)&LoadImage }, { 178, (void *)&ResetInputSlotAssignments },
        { 181, (void *)&PrintLog }, { 188, (void *)&PrintHitbox }, { 192, (void *)&AddViewableVariable },
        { 194, (void *)&SetGameFinished }, { 195, (void *)&StopAllSfx },
    };
    for (const Case &c : engineCases) EXPECT_EQ(ZelkFunctionTable[c.slot], c.function) << "engine slot " << c.slot;
    Case apiCases[] = {
        { 0, (void *)&SKU::GetUserLanguage }, { 2, (void *)&SKU::ExitGame }, { 5, (void *)&SKU::IsOverlayEnabled },
    };
    for (const Case &c : apiCases) EXPECT_EQ(APIFunctionTable[c.slot], c.function) << "API slot " << c.slot;

    // A second call (a mod reload) leaves the tables, and the trigonometry and its seed, alone.
    std::vector<void *> engineTable(ZelkFunctionTable, ZelkFunctionTable + FUNCTIONTABLE_COUNT);
    std::vector<void *> apiTable(APIFunctionTable, APIFunctionTable + APITABLE_COUNT);
    // A value that seeding would replace. If the second call set the trigonometry up again, the
    // seed would no longer be 777.
    randSeed = 777;
    SetupFunctionTables();
    EXPECT_EQ(std::vector<void *>(ZelkFunctionTable, ZelkFunctionTable + FUNCTIONTABLE_COUNT), engineTable);
    EXPECT_EQ(std::vector<void *>(APIFunctionTable, APIFunctionTable + APITABLE_COUNT), apiTable);
    EXPECT_EQ(randSeed, 777);
}

} // namespace
