// The legacy frame dispatch of both generations with recording steps, the script-error screen and its
// buttons, and the v3 engine callback table.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyEngine.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Zelk;
namespace fs = std::filesystem;

namespace
{

// The order in which the recording steps ran. The step tables hold plain function pointers, which
// can carry no context, so the list has to live outside the fixture.
std::vector<std::string> calls;

void RecordInput() { calls.push_back("input"); }
void RecordStage() { calls.push_back("stage"); }
// Records the path as well, so a test sees which file the dispatch asks for, and reports success
// without loading anything.
bool32 RecordConfig(const char *path)
{
    calls.push_back(std::string("config ") + path);
    return true;
}
void RecordFirstStage() { calls.push_back("first"); }
void RecordMenu() { calls.push_back("menu"); }
void RecordVideo() { calls.push_back("video"); }

// The initialisers go by position: input, stage, configuration, first stage.
const Legacy::LegacyFrameSteps recordingSteps = { RecordInput, RecordStage, RecordConfig, RecordFirstStage };

std::string LastLog()
{
    std::string line = outputString;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// A middle grey, 15, 31, 15 in 5-6-5 bits. It must differ both from its own darkened value and
// from the colour of the message text, since the screen test counts pixels by these differences.
const uint16 marker = 0x7BEF;

// Fixture that runs one engine frame with the real steps replaced by recorders, so that only the
// dispatch itself is tested. It also prepares the first screen by hand, with known size, clip
// bounds and contents, for the test that draws.
class LegacyFrame : public ::testing::Test
{
protected:
    ZelkTest::SavedGlobals saved{ engine, sceneInfo, videoSettings, devMenu, engineFrameSteps, Legacy::gameMode, Legacy::stageMode,
                                  currentScreen };
    ZelkTest::UserFolder folder{ "legacyframe" }; // the log goes here, not into the working folder

    void SetUp() override
    {
        // These two are added to the globals already named in the constructor of `saved`; both
        // must be copied before the lines below change them.
        saved.Save(screens[0], controller);
        memset(controller, 0, sizeof(controller));
        // Both generations get the same recorders, which makes their call lists directly
        // comparable.
        Legacy::v3::state.legacyFrameSteps = Legacy::v4::state.legacyFrameSteps = recordingSteps;
        // The video step and the developer menu are not part of the legacy step table and are
        // replaced separately.
        engineFrameSteps.processVideo = RecordVideo;
        devMenu.state                 = RecordMenu;
        calls.clear();
        modList.clear();

        GenerateBlendLookupTable();
        ScreenInfo &screen = screens[0];
        screen.size        = { 424, 240 };
        screen.center      = { 212, 120 };
        // Wider than the 424 visible pixels, so a row starts at y * 432. Code that used the width
        // instead would land in the wrong row.
        screen.pitch       = 432;
        screen.clipBoundX1 = screen.clipBoundY1 = 0;
        screen.clipBoundX2 = 424;
        screen.clipBoundY2 = 240;
        for (uint16 &pixel : screen.frameBuffer) pixel = marker;
        // Null, so that the check for mode 0 can show that the dispatch selects a screen before
        // the menu runs.
        currentScreen = nullptr;
    }
    void TearDown() override
    {
        // The step tables are not among the saved globals and are put back by hand. Without this,
        // later tests would run the recorders.
        Legacy::v3::state.legacyFrameSteps = Legacy::v3::defaultLegacyFrameSteps;
        Legacy::v4::state.legacyFrameSteps = Legacy::v4::defaultLegacyFrameSteps;
        modList.clear();
        saved.Restore();
    }
};

} // namespace

// Runs one frame in each game mode through both generations and compares steps, next mode and
// scene position. Mode 4, the script-error screen, is missing here because it has its own test
// below.
TEST_F(LegacyFrame, OneModeTableForBothGenerations)
{
    struct Case {
        int32 mode;
        std::vector<std::string> calls[2]; // v3, v4
        int32 modeAfter[2];
    };
    // The recorder's text for the one file both generations load when they reload the
    // configuration.
    const std::string config = "config Data/Game/GameConfig.bin";
    const Case cases[] = {
        { 0, { { "input", "menu" }, { "input", "menu" } }, { 0, 0 } },
        { 1, { { "stage" }, { "stage" } }, { 1, 1 } },
        { 2, { { config, "first" }, { config, "first" } }, { 2, 2 } },
        { 3, { {}, {} }, { 3, 3 } },
        { 5, { {}, {} }, { 1, 1 } },
        { 6, { {}, {} }, { 1, 1 } },
        { 7, { {}, {} }, { 7, 1 } }, // v4 restarts from the first scene, v3 does nothing
        { 8, { {}, {} }, { 8, 1 } },
        { 9, { { "input", "video" }, {} }, { 9, 9 } },
        { 10, { {}, {} }, { 10, 10 } },
        { -1, { {}, {} }, { -1, -1 } },
    };
    for (const Case &c : cases) {
        for (int32 g = 0; g < 2; ++g) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " v" + std::to_string(3 + g));
            calls.clear();
            Legacy::gameMode          = c.mode;
            // These start values are all non-zero, and the folder is not empty, so that a reset by
            // the dispatch can be told from a field left alone.
            Legacy::stageMode         = 3;
            sceneInfo.listPos         = 5;
            sceneInfo.activeCategory  = 2;
            strcpy(Legacy::currentStageFolder, "Zone");
            (g ? Legacy::v4::ProcessEngine : Legacy::v3::ProcessEngine)();
            EXPECT_EQ(calls, c.calls[g]);
            EXPECT_EQ(Legacy::gameMode, c.modeAfter[g]);

            // Modes 5 and 6 also end in mode 1 but keep the scene position, so the next mode alone
            // does not identify a restart.
            bool restarted = c.modeAfter[g] == 1 && (c.mode == 7 || c.mode == 8);
            EXPECT_EQ(Legacy::stageMode, restarted ? 0 : 3);
            EXPECT_EQ(sceneInfo.listPos, restarted ? 0 : 5);
            EXPECT_EQ(sceneInfo.activeCategory, restarted ? 0 : 2);
            EXPECT_STREQ(Legacy::currentStageFolder, c.mode == 2 ? "" : "Zone") << "a reload starts the stage from its files";
            if (c.mode == 0) {
                EXPECT_EQ(currentScreen, &screens[0]);
            }
        }
    }
}

// Runs one frame of the error screen per button. Each case checks where the button leads, what it
// resets and that the screen was drawn in that same frame.
TEST_F(LegacyFrame, ScriptErrorScreenAndItsButtons)
{
    engine.version = 4;
    strcpy(Legacy::scriptErrorMessage, "SCRIPT ERROR: Operand not found\nOPERAND: x\nLINE: 3");

    // A mod whose files are rescanned by C: a file added since its last scan shows up in its map.
    ZelkTest::TempFolder modFolder("scripterror");
    std::string modPath = modFolder.Folder();
    fs::create_directories(modPath + "/Data/Scripts");
    std::ofstream(modPath + "/Data/Scripts/New.txt") << "x";
    ModInfo mod;
    mod.id = mod.folder = "scan";
    mod.path            = modPath;
    mod.active          = true;

    struct Case {
        const char *button;
        // A pointer to the member for the button, so one loop can press a different button per
        // case; null presses none.
        ButtonState ControllerState::*field;
        int32 modeAfter, stageModeAfter, listPosAfter;
        bool folderCleared, rescanned;
    };
    // A and Start open the menu and leave the stage as it was. B restarts from the first scene,
    // while C reloads the current one: it keeps list position 5 and rescans the mods.
    const Case cases[] = {
        { "none", nullptr, 4, 3, 5, false, false },
        { "A", &ControllerState::buttonA, 0, 3, 5, false, false },
        { "Start", &ControllerState::start, 0, 3, 5, false, false },
        { "B", &ControllerState::buttonB, 1, 0, 0, true, false },
        { "C", &ControllerState::buttonC, 1, 0, 5, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // A fresh copy with an empty file map for every case. Otherwise the file found by one
        // rescan would still be listed in the next case.
        modList = { mod };
        Legacy::gameMode  = 4;
        Legacy::stageMode = 3;
        sceneInfo.listPos = 5;
        strcpy(Legacy::currentStageFolder, "Zone");
        // The previous case left a darkened picture with text on it.
        for (uint16 &pixel : screens[0].frameBuffer) pixel = marker;
        memset(controller, 0, sizeof(controller));
        if (c.field)
            (controller[0].*c.field).press = true;
        calls.clear();

        Legacy::v4::ProcessEngine();

        // Only input runs: the menu opened by A or Start gets its first turn in a later frame, not
        // in this one.
        EXPECT_EQ(calls, std::vector<std::string>{ "input" });
        EXPECT_EQ(Legacy::gameMode, c.modeAfter);
        EXPECT_EQ(Legacy::stageMode, c.stageModeAfter);
        EXPECT_EQ(sceneInfo.listPos, c.listPosAfter);
        EXPECT_STREQ(Legacy::currentStageFolder, c.folderCleared ? "" : "Zone");
        // The file on disk is Data/Scripts/New.txt; the map holds its path in lower case.
        EXPECT_EQ(modList[0].fileMap.count("data/scripts/new.txt"), c.rescanned ? 1u : 0u);
        if (c.modeAfter == 0) {
            EXPECT_EQ(devMenu.sceneState, 4) << "closing the menu returns to the error screen";
        }

        // The last picture darkened, and the message drawn over it in its light colour.
        int32 darkened = 0, text = 0;
        for (int32 y = 0; y < 240; ++y) {
            for (int32 x = 0; x < 424; ++x) {
                uint16 pixel = screens[0].frameBuffer[y * 432 + x];
                darkened += pixel != marker;
                // The light colour 0xF0F0F0 in 5-6-5 bits: 30, 60, 30, or 0xF79E.
                text += pixel == (uint16)(((0xF0 >> 3) << 11) | ((0xF0 >> 2) << 5) | (0xF0 >> 3));
            }
        }
        // Every visible pixel must have changed; the 8 spare pixels at the end of each row are not
        // looked at.
        EXPECT_EQ(darkened, 424 * 240);
        // A loose lower bound, enough to prove that text was drawn without fixing the shape of the
        // font.
        EXPECT_GT(text, 50);
        // A and Start really opened the menu, so it is closed before the next case begins.
        if (c.modeAfter == 0)
            CloseDevMenu();
    }
}

// Checks each of the three buttons alone, with the controllers cleared in between so that no
// earlier press can count.
TEST_F(LegacyFrame, VideosSkipOnAButtonBOrStart)
{
    EXPECT_FALSE(Legacy::v3::VideoSkipCB());
    for (ButtonState ControllerState::*button : { &ControllerState::buttonA, &ControllerState::buttonB, &ControllerState::start }) {
        memset(controller, 0, sizeof(controller));
        (controller[0].*button).press = true;
        EXPECT_TRUE(Legacy::v3::VideoSkipCB());
    }
    // Three inputs that must not skip: another button, an accepted button that is held but not
    // newly pressed, and a press on the second controller.
    memset(controller, 0, sizeof(controller));
    controller[0].buttonC.press = true;
    controller[0].buttonA.down  = true;
    controller[1].buttonA.press = true;
    EXPECT_FALSE(Legacy::v3::VideoSkipCB());
}

// The first error switches to the error screen and remembers the mode to return to; a second one
// must not disturb either.
TEST_F(LegacyFrame, AScriptErrorShowsItsScreenOnceAndAlwaysVisibly)
{
    Legacy::gameMode          = 9; // a video had left no screen to present
    // With no screen to present, the error would be invisible, so the switch has to raise the
    // count to 1.
    videoSettings.screenCount = 0;
    ApplyLogScreenEffect(PRINT_SCRIPTERR, "SCRIPT ERROR: first");
    EXPECT_EQ(Legacy::gameMode, 4);
    EXPECT_EQ(engine.storedState, 9);
    EXPECT_EQ(videoSettings.screenCount, 1);
    EXPECT_STREQ(Legacy::scriptErrorMessage, "SCRIPT ERROR: first");

    // An error while the screen shows only logs: the message and the way back stay.
    ApplyLogScreenEffect(PRINT_SCRIPTERR, "SCRIPT ERROR: second");
    // Storing the mode again would save 4, the error screen itself, and the way back to 9 would be
    // lost.
    EXPECT_EQ(engine.storedState, 9);
    EXPECT_STREQ(Legacy::scriptErrorMessage, "SCRIPT ERROR: first");
}

// ---------------------------------------------------------------------------------------------
// The v3 engine callback

TEST_F(LegacyFrame, EngineCallbackTable)
{
    // These globals are specific to this test and are saved on top of those the fixture covers.
    ZelkTest::SavedGlobals scriptState(Legacy::globalVariables, Legacy::globalVariablesCount, Legacy::v3::state.activePlayerCount,
                                       Legacy::v3::state.objectLoop);

    // The order matters: declare() sets the values by index, for example 3 for the coins.
    const char *names[] = { "game.callbackParam0", "game.callbackParam1", "game.callbackParam2", "game.coinCount",
                            "game.callbackResult", "game.continueFlag", "Config.NumOfLives" };
    // Puts all seven globals back to their start values before each case. The result and the lives
    // are not set explicitly and start at 0 from the memset.
    auto declare = [&]() {
        memset(Legacy::globalVariables, 0, sizeof(Legacy::globalVariables));
        Legacy::globalVariablesCount = 7;
        for (int32 v = 0; v < 7; ++v) snprintf(Legacy::globalVariables[v].name, 0x20, "%s", names[v]);
        Legacy::globalVariables[0].value = 5;
        Legacy::globalVariables[1].value = 6;
        Legacy::globalVariables[2].value = 7;
        Legacy::globalVariables[3].value = 10;
        Legacy::globalVariables[5].value = 1;
    };

    // One callback number with its expected log line and the values it should leave behind.
    // Columns that match the start values (10 coins, result 0, flag 1, 0 lives, 1 player, state 7)
    // state that the callback left them alone.
    struct Case {
        int32 id;
        const char *log; // null: the callback logs nothing
        int32 coins, result, continueFlag, lives, players;
        int32 objectLoop, stateAfter;
    };
    // Callback parameters come from the first three globals, 5, 6 and 7. AddCoin thus takes the
    // coins from 10 to 15, and FuturePast raises the state of the object in objectLoop from 7 to
    // 8.
    const Case cases[] = {
        { 131, "NOTIFY: AddCoin() -> 5", 15, 0, 1, 0, 1, 40, 7 },
        { 134, "NOTIFY: FuturePast() -> 5", 10, 0, 1, 0, 1, 40, 8 },
        { 134, "NOTIFY: FuturePast() -> 5", 10, 0, 1, 0, 1, 5000, 7 }, // a slot outside the table names no object
        { 134, "NOTIFY: FuturePast() -> 5", 10, 0, 1, 0, 1, -1, 7 },
        { 147, "NOTIFY: CharacterSelect() -> 5", 10, 1, 0, 0, 1, 40, 7 },
        { 138, "NOTIFY: DebugPrint() -> 5, 6, 7", 10, 0, 1, 0, 1, 40, 7 },
        { 163, "NOTIFY: StatsBreakObject() -> 5, 6", 10, 0, 1, 0, 1, 40, 7 },
        { 101, "Callback: startGame()", 10, 0, 1, 3, 1, 40, 7 },
        { 4097, nullptr, 10, 0, 1, 0, 1, 40, 7 },
        { 4098, nullptr, 10, 0, 1, 0, 2, 40, 7 },
        { 2000, "Callback: Unknown (2000)", 10, 0, 1, 0, 1, 40, 7 },
        { -1, "Callback: Unknown (-1)", 10, 0, 1, 0, 1, 40, 7 },
        { 5, "Callback: Unknown (5)", 10, 0, 1, 0, 1, 40, 7 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        declare();
        Legacy::v3::state.activePlayerCount           = 1;
        Legacy::v3::state.objectLoop                  = c.objectLoop;
        // Entity 40 is watched in every case, also when objectLoop names a slot outside the table;
        // then its state must stay 7.
        Legacy::v3::state.objectEntityList[40].state  = 7;
        // A sentinel for the callbacks that log nothing: if it is still there afterwards, no
        // message was written.
        strcpy(outputString, "untouched");

        Legacy::v3::VantorEngineCallback(c.id);
        EXPECT_EQ(LastLog(), c.log ? c.log : "untouched");
        EXPECT_EQ(Legacy::GetGlobalVariableByName("game.coinCount"), c.coins);
        EXPECT_EQ(Legacy::GetGlobalVariableByName("game.callbackResult"), c.result);
        EXPECT_EQ(Legacy::GetGlobalVariableByName("game.continueFlag"), c.continueFlag);
        EXPECT_EQ(Legacy::GetGlobalVariableByName("Config.NumOfLives"), c.lives);
        EXPECT_EQ(Legacy::v3::state.activePlayerCount, c.players);
        EXPECT_EQ(Legacy::v3::state.objectEntityList[40].state, c.stateAfter);
        EXPECT_EQ(Legacy::globalVariablesCount, 7) << "an undeclared global is never added";
    }

    // The stage and scene effects.
    Legacy::gameMode = 3;
    Legacy::stageMode = 2;
    sceneInfo.listPos = 4;
    // Callback 6 restarts the current stage: the stage mode returns to 0 while the list position
    // stays at 4.
    Legacy::v3::VantorEngineCallback(6);
    EXPECT_EQ(Legacy::stageMode, 0);
    EXPECT_EQ(sceneInfo.listPos, 4);
    Legacy::stageMode = 2;
    // Callback 7 goes back to the first scene and leaves the game mode as it was, unlike 144
    // below, which also switches it to 1.
    Legacy::v3::VantorEngineCallback(7);
    EXPECT_EQ(sceneInfo.listPos, 0);
    EXPECT_EQ(Legacy::gameMode, 3);
    sceneInfo.listPos = 4;
    Legacy::v3::VantorEngineCallback(144);
    EXPECT_EQ(sceneInfo.listPos, 0);
    EXPECT_EQ(Legacy::gameMode, 1);
    EXPECT_EQ(Legacy::stageMode, 0);

    scriptState.Restore();
    // The entity list is not among the saved globals, so the one entry used here is cleared by
    // hand.
    Legacy::v3::state.objectEntityList[40].state = 0;
}
