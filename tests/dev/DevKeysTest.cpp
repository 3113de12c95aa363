#include <cstring>
#include <gtest/gtest.h>

#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/DevKeys.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "scene/Collision.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TestRenderDevice.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <functional>
#include <vector>

using namespace Zelk;

namespace
{

// Four categories: two scenes (0-1), none, one scene (2), none.
const SceneListInfo testCategories[4] = {
    { {}, "First", 0, 1, 2 },
    { {}, "Empty", 0, 0, 0 },
    { {}, "Single", 2, 2, 1 },
    { {}, "Last empty", 0, 0, 0 },
};

// Everything a key may change, and whether the key reached the input devices.
struct Observed {
    uint8 state;
    int32 stageMode, gameMode;
    int32 gameSpeed;
    bool32 frameStep;
    uint8 showObjInfo, showObjRange;
    bool32 showHitboxes, showPalettes;
    int32 screenCount, screenShader, windowed;
    bool32 changed;
    uint16 listPos;
    uint8 activeCategory;
    size_t refreshes;
    size_t modFiles; // file-map entries of the first mod
    bool reached;

    bool operator==(const Observed &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Observed &o)
{
    return out << "state " << (int)o.state << " stage " << o.stageMode << " mode " << o.gameMode << " speed " << o.gameSpeed
               << " step " << o.frameStep << " info " << (int)o.showObjInfo << " range " << (int)o.showObjRange << " hitboxes "
               << o.showHitboxes << " palettes " << o.showPalettes << " screens " << o.screenCount << " shader " << o.screenShader
               << " windowed " << o.windowed << " changed " << o.changed << " pos " << o.listPos << " category "
               << (int)o.activeCategory << " refreshes " << o.refreshes << " mod files " << o.modFiles << " reached " << o.reached;
}

struct DevKeys : ::testing::Test {
    // Saved at every SetUp, so a case that tears down and sets up again inside one test still leaves
    // the engine's globals as it found them (the scene list points into this fixture).
    ZelkTest::SavedGlobals saved;

    SceneListEntry scenes[3] = {};
    SceneListInfo categories[4];

    void SetUp() override
    {
        saved.Save(engine, videoSettings, sceneInfo, devMenu, changedVideoSettings, userShaderCount, sceneListLength,
                   categoryListLength, Legacy::stageMode, Legacy::gameMode, showHitboxes, modList, controller, SKU::keyState,
                   channels, devMenuPausedChannels);
        memcpy(categories, testCategories, sizeof(categories));
        sceneInfo.listData = scenes;
        sceneInfo.listCategory = categories;
        sceneInfo.categoryCount = 4;
        sceneListLength = 3;
        categoryListLength = 4;
        sceneInfo.listPos = 1;
        sceneInfo.activeCategory = 0;
        sceneInfo.state = STATE_RUNNING;
        engine.version = 5;
        engine.gameSpeed = 1;
        engine.frameStep = false;
        engine.showObjInfo = engine.showObjRange = 0;
        engine.showPalettes = false;
        showHitboxes = false;
        Legacy::gameMode = 1;
        Legacy::stageMode = 1;
        videoSettings.screenCount = 2;
        videoSettings.screenShader = 2;
        videoSettings.windowed = 1;
        userShaderCount = 4;
        changedVideoSettings = true;
        devMenu.sceneState = 0;
        ModInfo mod;
        mod.id = "Active";
        mod.path = "/nonexistent/zelk-mod";
        mod.active = true;
        mod.fileMap = { { "data/a.bin", "/elsewhere/a.bin" } };
        modList = { mod };
        ZelkTest::testDevice.calls.clear();
    }

    void TearDown() override
    {
        saved.Restore();
        ZelkTest::testDevice.calls.clear();
    }

    Observed Observe(bool reached)
    {
        return { sceneInfo.state,        Legacy::stageMode,       Legacy::gameMode,          engine.gameSpeed,
                 engine.frameStep,       engine.showObjInfo,      engine.showObjRange,       showHitboxes,
                 engine.showPalettes,    videoSettings.screenCount, videoSettings.screenShader, videoSettings.windowed,
                 changedVideoSettings,   sceneInfo.listPos,       sceneInfo.activeCategory,  ZelkTest::testDevice.calls.size(),
                 modList.empty() ? 0 : modList[0].fileMap.size(), reached };
    }

    // One press through the key-event function. A button of the first keyboard map waits for a key,
    // so a press that reaches the input devices shows as the binding it makes.
    Observed Press(int32 key, int32 mods, int32 action = GLFW_PRESS)
    {
        controller[1].buttonA.keyMap = -1;
        ProcessKeyEvent(key, 0, action, mods);
        bool reached = controller[1].buttonA.keyMap != -1;
        controller[1].buttonA.keyMap = 0;
        return Observe(reached);
    }
};

} // namespace

// Every key of the table with developer features off and on: what it changes, and whether it reaches
// the input devices. Keys off the table are ordinary keys either way.
TEST_F(DevKeys, EveryKeyWithAndWithoutDeveloperFeatures)
{
    using Change = std::function<void(Observed &)>;
    const Change none = [](Observed &) {};
    const Change reload = [](Observed &o) { o.state = STATE_LOAD; };
    struct Case {
        const char *name;
        int32 key, mods;
        Change off, on; // applied to the starting picture
        bool reachesOff, reachesOn;
    };
    const Case cases[] = {
        { "Escape", GLFW_KEY_ESCAPE, 0, none, [](Observed &o) { o.state = STATE_DEVMENU; }, true, false },
        { "Enter", GLFW_KEY_ENTER, 0, none, none, true, true },
        { "Alt+Enter", GLFW_KEY_ENTER, GLFW_MOD_ALT, [](Observed &o) { o.windowed = 0, o.refreshes = 1; },
          [](Observed &o) { o.windowed = 0, o.refreshes = 1; }, false, false },
        { "Backspace", GLFW_KEY_BACKSPACE, 0, none, [](Observed &o) { o.gameSpeed = 8; }, false, false },
        { "Insert", GLFW_KEY_INSERT, 0, none, [](Observed &o) { o.frameStep = true; }, false, false },
        { "F11", GLFW_KEY_F11, 0, none, [](Observed &o) { o.frameStep = true; }, false, false },
        { "Pause", GLFW_KEY_PAUSE, 0, none, [](Observed &o) { o.state = STATE_RUNNING | STATE_STEP; }, false, false },
        { "F12", GLFW_KEY_F12, 0, none, [](Observed &o) { o.state = STATE_RUNNING | STATE_STEP; }, false, false },
        { "F1", GLFW_KEY_F1, 0, none, [](Observed &o) { o.listPos = 0, o.state = STATE_LOAD; }, false, false },
        { "F2", GLFW_KEY_F2, 0, none, [](Observed &o) { o.listPos = 2, o.activeCategory = 2, o.state = STATE_LOAD; }, false, false },
        { "F3", GLFW_KEY_F3, 0, [](Observed &o) { o.screenShader = 3; }, [](Observed &o) { o.screenShader = 3; }, false, false },
        { "F4", GLFW_KEY_F4, 0, none, [](Observed &o) { o.showObjInfo = 1; }, false, false },
        { "F5", GLFW_KEY_F5, 0, none, reload, false, false },
        { "Control+F5", GLFW_KEY_F5, GLFW_MOD_CONTROL, none, [](Observed &o) { o.state = STATE_LOAD, o.modFiles = 0; }, false, false },
        { "F6", GLFW_KEY_F6, 0, none, [](Observed &o) { o.screenCount = 1; }, false, false },
        { "F7", GLFW_KEY_F7, 0, none, [](Observed &o) { o.screenCount = 3; }, false, false },
        { "F8", GLFW_KEY_F8, 0, none, [](Observed &o) { o.showObjRange = 1; }, false, false },
        { "F9", GLFW_KEY_F9, 0, none, [](Observed &o) { o.showHitboxes = true; }, false, false },
        { "F10", GLFW_KEY_F10, 0, none, [](Observed &o) { o.showPalettes = true; }, false, false },
        { "A with Alt", GLFW_KEY_A, GLFW_MOD_ALT, none, none, true, true },
        { "Up", GLFW_KEY_UP, 0, none, none, true, true },
        { "Tab", GLFW_KEY_TAB, 0, none, none, true, true },
        { "Delete", GLFW_KEY_DELETE, 0, none, none, true, true },
        { "F13", GLFW_KEY_F13, 0, none, none, true, true },
    };
    for (bool32 dev : { false, true }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (dev ? " with" : " without") << " developer features");
            TearDown();
            SetUp();
            engine.devMenu = dev;
            Observed want = Observe(dev ? c.reachesOn : c.reachesOff);
            (dev ? c.on : c.off)(want);
            EXPECT_EQ(Press(c.key, c.mods), want);
        }
    }
}

// Held keys repeat: only the first press acts. Releases go to the input devices, except Backspace,
// whose release ends fast-forward whether developer features are on or not.
TEST_F(DevKeys, RepeatsAreIgnoredAndReleasesReachTheDevices)
{
    engine.devMenu = true;
    Observed start = Observe(false);
    for (int32 key : { GLFW_KEY_F3, GLFW_KEY_F4, GLFW_KEY_PAUSE, GLFW_KEY_A, GLFW_KEY_ESCAPE })
        EXPECT_EQ(Press(key, 0, GLFW_REPEAT), start) << key;

    for (bool32 dev : { false, true }) {
        engine.devMenu = dev;
        controller[1].buttonB.keyMap = 'A';
        SKU::keyState[0] = SKU::KEYSTATE_B;
        ProcessKeyEvent(GLFW_KEY_A, 0, GLFW_RELEASE, 0);
        EXPECT_EQ(SKU::keyState[0], 0u);

        controller[1].buttonB.keyMap = 0x1B; // Escape's code
        SKU::keyState[0] = SKU::KEYSTATE_B;
        ProcessKeyEvent(GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
        EXPECT_EQ(SKU::keyState[0], 0u);

        engine.gameSpeed = engine.fastForwardSpeed;
        ProcessKeyEvent(GLFW_KEY_BACKSPACE, 0, GLFW_RELEASE, 0);
        EXPECT_EQ(engine.gameSpeed, 1);
    }
}

// F1 and F2 walk the scenes of the categories that hold any, wrapping round the list; a single-scene
// category is reached from both sides; without any scene the selection stays and nothing reloads.
TEST_F(DevKeys, SceneSelectionSkipsEmptyCategories)
{
    engine.devMenu = true;
    struct Case {
        int32 key;
        uint16 listPos;
        uint8 category;
        uint16 wantPos;
        uint8 wantCategory;
    };
    const Case cases[] = {
        { GLFW_KEY_F1, 0, 0, 2, 2 }, // first scene of the first category: the last of the last with scenes
        { GLFW_KEY_F1, 1, 0, 0, 0 },
        { GLFW_KEY_F1, 2, 2, 1, 0 }, // over the empty category, to the end of the one before
        { GLFW_KEY_F2, 0, 0, 1, 0 },
        { GLFW_KEY_F2, 1, 0, 2, 2 }, // last of a category: first of the next with scenes
        { GLFW_KEY_F2, 2, 2, 0, 0 }, // over the empty last category, round to the first
        { GLFW_KEY_F2, 0, 1, 2, 2 }, // from an empty category selected by hand: the next with scenes
        { GLFW_KEY_F1, 0, 200, 2, 2 }, // a category number past the list
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " from " << c.listPos << " in " << (int)c.category);
        sceneInfo.listPos = c.listPos;
        sceneInfo.activeCategory = c.category;
        sceneInfo.state = STATE_RUNNING;
        Press(c.key, 0);
        EXPECT_EQ(sceneInfo.listPos, c.wantPos);
        EXPECT_EQ(sceneInfo.activeCategory, c.wantCategory);
        EXPECT_EQ(sceneInfo.state, STATE_LOAD);
    }

    // A reload keeps the stepping mode.
    sceneInfo.state = STATE_PAUSED | STATE_STEP;
    Press(GLFW_KEY_F2, 0);
    EXPECT_EQ(sceneInfo.state, STATE_LOAD | STATE_STEP);

    // No category with scenes (and none at all): nothing moves, nothing reloads.
    for (uint8 count : { 4, 0 }) {
        for (SceneListInfo &category : categories)
            category.sceneCount = 0;
        sceneInfo.categoryCount = count;
        sceneInfo.listPos = 1;
        sceneInfo.activeCategory = 0;
        sceneInfo.state = STATE_RUNNING;
        for (int32 key : { GLFW_KEY_F1, GLFW_KEY_F2 }) {
            Press(key, 0);
            EXPECT_EQ(sceneInfo.listPos, 1);
            EXPECT_EQ(sceneInfo.activeCategory, 0);
            EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
        }
    }

    // A category whose range leaves the scene list is never selected.
    memcpy(categories, testCategories, sizeof(categories));
    sceneInfo.categoryCount = 4;
    categories[2].sceneOffsetStart = categories[2].sceneOffsetEnd = 40;
    sceneInfo.listPos = 1;
    Press(GLFW_KEY_F2, 0);
    EXPECT_EQ(sceneInfo.listPos, 0);
    EXPECT_EQ(sceneInfo.activeCategory, 0);
}

// Pause toggles stepping only in the running, paused and frozen states and their stepped forms (and
// the legacy stage modes that step); every other state is left alone.
TEST_F(DevKeys, PauseStepsOnlyInTheSteppingStates)
{
    engine.devMenu = true;
    for (int32 state = 0; state <= 15; ++state) {
        sceneInfo.state = (uint8)state;
        Press(GLFW_KEY_PAUSE, 0);
        bool steps = (state >= 1 && state <= 3) || (state >= 5 && state <= 7);
        EXPECT_EQ(sceneInfo.state, steps ? state ^ 4 : state) << state;
    }
    sceneInfo.state = STATE_RUNNING;
    Press(GLFW_KEY_PAUSE, 0);
    Press(GLFW_KEY_PAUSE, 0);
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);

    engine.version = 3;
    for (int32 mode = 0; mode <= 13; ++mode) {
        Legacy::stageMode = mode;
        sceneInfo.state = STATE_RUNNING;
        Press(GLFW_KEY_F12, 0);
        EXPECT_EQ(Legacy::stageMode, Legacy::StageModeCanStep(mode) ? mode ^ 8 : mode) << mode;
        EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    }

    // Legacy reloads restart the stage; before a generation is known nothing reloads.
    Legacy::stageMode = 2;
    Press(GLFW_KEY_F5, 0);
    EXPECT_EQ(Legacy::stageMode, 0);
    engine.version = 0;
    Press(GLFW_KEY_F5, 0);
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
}

// F3 cycles the selectable shaders, from a video shader's place too; F6 and F7 stop at 1 and 4.
TEST_F(DevKeys, ShaderCycleAndScreenCountBounds)
{
    std::vector<int32> seen;
    videoSettings.screenShader = 0;
    for (int32 i = 0; i < 5; ++i) {
        Press(GLFW_KEY_F3, 0);
        seen.push_back(videoSettings.screenShader);
    }
    EXPECT_EQ(seen, (std::vector<int32>{ 1, 2, 3, 0, 1 }));
    videoSettings.screenShader = 6;
    Press(GLFW_KEY_F3, 0);
    EXPECT_EQ(videoSettings.screenShader, 3);
    videoSettings.screenShader = -3;
    Press(GLFW_KEY_F3, 0);
    EXPECT_EQ(videoSettings.screenShader, 2);
    userShaderCount = 0;
    Press(GLFW_KEY_F3, 0);
    EXPECT_EQ(videoSettings.screenShader, 2);

    engine.devMenu = true;
    videoSettings.screenCount = 4;
    Press(GLFW_KEY_F7, 0);
    EXPECT_EQ(videoSettings.screenCount, 4);
    videoSettings.screenCount = 1;
    Press(GLFW_KEY_F6, 0);
    EXPECT_EQ(videoSettings.screenCount, 1);

    // The overlays toggle back.
    for (int32 key : { GLFW_KEY_F4, GLFW_KEY_F8, GLFW_KEY_F9, GLFW_KEY_F10 }) {
        Press(key, 0);
        Press(key, 0);
    }
    EXPECT_EQ(Observe(false), (Observed{ STATE_RUNNING, 1, 1, 1, false, 0, 0, false, false, 1, 2, 1, true, 1, 0, 0, 1, false }));
}

// Escape closes the open developer menu; a reload key pressed in the menu closes it first, so the
// scene it was opened over reloads in its own stepping mode.
TEST_F(DevKeys, EscapeAndReloadsFromTheDeveloperMenu)
{
    engine.devMenu = true;
    sceneInfo.state = STATE_PAUSED | STATE_STEP;
    Press(GLFW_KEY_ESCAPE, 0);
    EXPECT_EQ(sceneInfo.state, STATE_DEVMENU);
    Press(GLFW_KEY_ESCAPE, 0);
    EXPECT_EQ(sceneInfo.state, STATE_PAUSED | STATE_STEP);

    Press(GLFW_KEY_ESCAPE, 0);
    Press(GLFW_KEY_F5, 0);
    EXPECT_EQ(sceneInfo.state, STATE_LOAD | STATE_STEP);

    // The error screens and the finished state step nothing: their reload is the plain one, also
    // from the fatal and finished states, whose numbers carry the step bit.
    for (uint8 state : { STATE_ERROR, STATE_FATAL, STATE_NONE, STATE_FINISHED }) {
        sceneInfo.state = state;
        Press(GLFW_KEY_F5, 0);
        EXPECT_EQ(sceneInfo.state, STATE_LOAD) << (int)state;
    }

    // Legacy: the menu is game mode 0, and Escape there closes it.
    engine.version = 3;
    sceneInfo.state = STATE_RUNNING;
    Legacy::gameMode = 1;
    Press(GLFW_KEY_ESCAPE, 0);
    EXPECT_EQ(Legacy::gameMode, 0);
    Press(GLFW_KEY_ESCAPE, 0);
    EXPECT_EQ(Legacy::gameMode, 1);
}

// Which presses the developer keys take before the input devices, with developer features off and on.
TEST_F(DevKeys, PressesTakenBeforeTheInputDevices)
{
    struct Case {
        int32 key, mods;
        bool takenOff, takenOn;
    };
    const Case cases[] = {
        { GLFW_KEY_ESCAPE, 0, false, true },     { GLFW_KEY_ENTER, 0, false, false },
        { GLFW_KEY_ENTER, GLFW_MOD_ALT, true, true },
        { GLFW_KEY_F3, 0, true, true },          { GLFW_KEY_BACKSPACE, 0, true, true },
        { GLFW_KEY_INSERT, 0, true, true },      { GLFW_KEY_PAUSE, 0, true, true },
        { GLFW_KEY_F1, 0, true, true },          { GLFW_KEY_F2, 0, true, true },
        { GLFW_KEY_F4, 0, true, true },          { GLFW_KEY_F5, GLFW_MOD_CONTROL, true, true },
        { GLFW_KEY_F8, 0, true, true },          { GLFW_KEY_F12, 0, true, true },
        { GLFW_KEY_F13, 0, false, false },       { GLFW_KEY_A, GLFW_MOD_ALT, false, false },
        { GLFW_KEY_UP, 0, false, false },        { GLFW_KEY_TAB, 0, false, false },
        { GLFW_KEY_KP_ENTER, GLFW_MOD_ALT, false, false },
    };
    for (bool32 dev : { false, true }) {
        engine.devMenu = dev;
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "key " << c.key << " mods " << c.mods << " dev " << dev);
            EXPECT_EQ((bool)ProcessDevKeyPress(c.key, c.mods), dev ? c.takenOn : c.takenOff);
        }
    }
}

// Releasing Backspace ends fast-forward, with or without developer features; other releases go on.
TEST_F(DevKeys, ReleasingBackspaceEndsFastForward)
{
    for (bool32 dev : { false, true }) {
        engine.devMenu = dev;
        engine.gameSpeed = engine.fastForwardSpeed;
        EXPECT_FALSE(ProcessDevKeyRelease(GLFW_KEY_ESCAPE));
        EXPECT_FALSE(ProcessDevKeyRelease(GLFW_KEY_A));
        EXPECT_EQ(engine.gameSpeed, engine.fastForwardSpeed);
        EXPECT_TRUE(ProcessDevKeyRelease(GLFW_KEY_BACKSPACE));
        EXPECT_EQ(engine.gameSpeed, 1);
    }
}

// Alt+Enter rebuilds the window the other way round and leaves the saving flag as it was.
TEST_F(DevKeys, AltEnterSwapsWindowAndFullScreen)
{
    for (bool32 pending : { false, true }) {
        ZelkTest::testDevice.calls.clear();
        videoSettings.windowed = 1;
        changedVideoSettings = pending;
        EXPECT_TRUE(ProcessDevKeyPress(GLFW_KEY_ENTER, GLFW_MOD_ALT | GLFW_MOD_SHIFT));
        EXPECT_EQ(videoSettings.windowed, 0);
        EXPECT_EQ(changedVideoSettings, pending);
        EXPECT_EQ(ZelkTest::testDevice.calls, (std::vector<std::string>{ "RefreshWindow" }));
    }
}
