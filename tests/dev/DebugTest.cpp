/*
 * Checks the developer menu by setting the engine's shared globals, opening the menu, feeding it
 * buttons or touches, and reading the globals back. Opening records the state it covers, the
 * screen setup and the channels it paused, and closing gives these back, so much of the checking
 * compares values before and after such a pair. The engine version decides where the state lives:
 * sceneInfo.state for generation 5, Legacy::gameMode for 3 and 4. Page tests advance the menu
 * frame by frame with presses and held buttons, and since the globals carry over between steps,
 * the order of steps inside a test matters.
 */
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/DebugLocal.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "scene/Scene.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include "dev/DevMenuFixture.hpp"
#include "support/SavedGlobals.hpp"

#include <string>

using namespace Zelk;
using namespace ZelkTest;


TEST_F(DevMenuFixture, OpenAndCloseRestoreTheStateAndResumeOnlyWhatTheMenuPaused)
{
    // The state opened over, with the screen count expected while the menu shows and after it
    // closes.
    struct Case {
        uint8 state;
        int32 screenCountOpen;
        int32 screenCountClosed;
    };
    // Over a video the menu needs a screen to draw on; leaving gives the video its zero screens back.
    const Case cases[] = { { STATE_RUNNING, 2, 2 }, { STATE_VIDEO, 1, 0 }, { STATE_PAUSED | STATE_STEP, 2, 2 } };

    // The stepped pause is among the cases because the whole value must come back, step bit
    // included, and not just the base state.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << (int)c.state);
        engine.version = 5;
        sceneInfo.state = c.state;
        videoSettings.screenCount = c.state == STATE_VIDEO ? 0 : 2;
        // Leftovers from an earlier visit: nonzero values and a null page, so the zeros and the
        // main page found after opening prove that opening resets them.
        devMenu.selection = 4;
        devMenu.scrollPos = 3;
        devMenu.timer = 5;
        devMenu.state = nullptr;
        // Four channels for four outcomes: a playing effect and a playing stream get paused, an
        // already paused effect stays as it is, and a stream still loading is not touched.
        channels[0].state = CHANNEL_SFX;
        channels[1].state = CHANNEL_SFX | CHANNEL_PAUSED; // paused by the game itself
        channels[2].state = CHANNEL_LOADING_STREAM;
        channels[3].state = CHANNEL_STREAM;

        OpenDevMenu();

        EXPECT_EQ(sceneInfo.state, STATE_DEVMENU);
        EXPECT_EQ(devMenu.sceneState, (int8)c.state);
        EXPECT_EQ(videoSettings.screenCount, c.screenCountOpen);
        EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
        EXPECT_EQ(devMenu.selection, 0);
        EXPECT_EQ(devMenu.scrollPos, 0);
        EXPECT_EQ(devMenu.timer, 0);
        EXPECT_EQ(devMenu.startingVersion, 5);
        EXPECT_EQ(channels[0].state, CHANNEL_SFX | CHANNEL_PAUSED);
        EXPECT_EQ(channels[1].state, CHANNEL_SFX | CHANNEL_PAUSED);
        EXPECT_EQ(channels[2].state, CHANNEL_LOADING_STREAM);
        EXPECT_EQ(channels[3].state, CHANNEL_STREAM | CHANNEL_PAUSED);

        CloseDevMenu();

        // Closing clears the pause flag on channels 0 and 3 but not on 1, so the menu has to
        // remember which ones it paused itself; the flag alone cannot tell them apart.
        EXPECT_EQ(sceneInfo.state, c.state);
        EXPECT_EQ(videoSettings.screenCount, c.screenCountClosed);
        EXPECT_EQ(channels[0].state, CHANNEL_SFX);
        EXPECT_EQ(channels[1].state, CHANNEL_SFX | CHANNEL_PAUSED) << "the game's own pause stays";
        EXPECT_EQ(channels[2].state, CHANNEL_LOADING_STREAM);
        EXPECT_EQ(channels[3].state, CHANNEL_STREAM);
    }
}

// In generations 3 and 4 a game mode of 0 means the menu is showing, and sceneInfo.state stays at
// running throughout.
TEST_F(DevMenuFixture, LegacyGenerationsKeepTheGameModeAndOpeningTwiceStillLeaves)
{
    for (uint8 version : { 3, 4 }) {
        SCOPED_TRACE(testing::Message() << "version " << (int)version);
        engine.version = version;
        // A nonzero mode distinct from the menu's own 0, so the saved value and the restored one
        // can be recognised.
        Legacy::gameMode = 9;
        sceneInfo.state = STATE_RUNNING;
        channels[0].state = CHANNEL_SFX;

        OpenDevMenu();
        EXPECT_EQ(Legacy::gameMode, 0);
        EXPECT_EQ(sceneInfo.state, STATE_RUNNING);

        // A second open while showing keeps the way back and the record of what it paused.
        OpenDevMenu();
        // Had the second open saved again, this would be 0, and closing would put the game back
        // into mode 0, which is the menu itself.
        EXPECT_EQ(devMenu.sceneState, 9);

        CloseDevMenu();
        EXPECT_EQ(Legacy::gameMode, 9);
        EXPECT_EQ(channels[0].state, CHANNEL_SFX);
    }

    // The same double open for generation 5, where saving twice would record STATE_DEVMENU as the
    // state to go back to.
    engine.version = 5;
    sceneInfo.state = STATE_FROZEN;
    OpenDevMenu();
    OpenDevMenu();
    CloseDevMenu();
    EXPECT_EQ(sceneInfo.state, STATE_FROZEN);
}

// With version 0 there is no known place to show the menu, so opening leaves both the state and
// the game mode alone; pausing and resuming the channels still happens.
TEST_F(DevMenuFixture, AnUnknownGenerationOnlyPausesTheChannels)
{
    engine.version = 0;
    sceneInfo.state = STATE_RUNNING;
    Legacy::gameMode = 1;
    channels[5].state = CHANNEL_STREAM;

    OpenDevMenu();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(Legacy::gameMode, 1);
    EXPECT_EQ(devMenu.startingVersion, 0);
    EXPECT_EQ(channels[5].state, CHANNEL_STREAM | CHANNEL_PAUSED);

    CloseDevMenu();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(channels[5].state, CHANNEL_STREAM);
}

TEST_F(DevMenuFixture, ViewableVariablesTakeTheTypeCodesAndStopAtSixtyFour)
{
    // A type code as passed to AddViewableVariable, with the type and the byte width the entry
    // must store for it.
    struct Case {
        int32 code;
        int32 type;
        int32 size;
    };
    // Codes 2 to 4 share type 1 and codes 5 to 7 share type 2, each run going through widths 1, 2
    // and 4; code 1 is alone as type 0 with four bytes.
    const Case cases[] = { { 1, 0, 4 }, { 2, 1, 1 }, { 3, 1, 2 }, { 4, 1, 4 }, { 5, 2, 1 }, { 6, 2, 2 }, { 7, 2, 4 } };

    ClearViewableVariables();
    int32 value = 0;
    for (const Case &c : cases) {
        AddViewableVariable("Var", &value, c.code, -3, 9);
        const ViewableVariable &entry = viewableVarList[viewableVarCount - 1];
        EXPECT_EQ(entry.type, c.type) << "code " << c.code;
        EXPECT_EQ(entry.size, c.size) << "code " << c.code;
        EXPECT_EQ(entry.value, &value);
        EXPECT_EQ(entry.min, -3);
        EXPECT_EQ(entry.max, 9);
    }

    // An unknown code names no width, and takes none from the variable that held the slot before (a
    // byte would otherwise be read and written as four): the page shows the entry as dashes.
    ClearViewableVariables();
    // These four entries land in slots 0 to 3, which held widths 4, 1, 2 and 4 in the loop above,
    // so a width that was not reset would show up here.
    for (int32 code : { 0, 8, 99, -1 }) {
        AddViewableVariable("Again", &value, code, 0, 1);
        EXPECT_EQ(viewableVarList[viewableVarCount - 1].size, 0) << "code " << code;
    }
    char text[12];
    int32 align = -1;
    DevMenu_VariableText(viewableVarList[0], text, &align);
    EXPECT_STREQ(text, "--------");
    ClearViewableVariables();

    // The label stays a terminated text; a null one is empty.
    AddViewableVariable("ABCDEFGHIJKLMNOPQRSTUVWXYZ", &value, 3, 0, 1);
    // Fifteen of the 26 letters are kept, A to O, followed by the terminator.
    EXPECT_STREQ(viewableVarList[0].name, "ABCDEFGHIJKLMNO");
    AddViewableVariable(nullptr, &value, 3, 0, 1);
    EXPECT_STREQ(viewableVarList[1].name, "");

    ClearViewableVariables();
    // Each entry's max is its own index, so the last slot holds VIEWVAR_COUNT - 1. The extra
    // entry's max of 1000 would be seen there if a full list overwrote its last slot instead of
    // dropping the newcomer.
    for (int32 i = 0; i < VIEWVAR_COUNT; ++i) AddViewableVariable("Fill", &value, 7, 0, i);
    AddViewableVariable("Extra", &value, 2, 0, 1000);
    EXPECT_EQ(viewableVarCount, VIEWVAR_COUNT);
    EXPECT_EQ(viewableVarList[VIEWVAR_COUNT - 1].max, VIEWVAR_COUNT - 1);

    ClearViewableVariables();
    AddViewableVariable("Fresh", &value, 2, 0, 1);
    EXPECT_EQ(viewableVarCount, 1);
    EXPECT_STREQ(viewableVarList[0].name, "Fresh");
}

// Closing has to return four things here: the state or game mode, the zero screen count, the fade
// level and the shader. The menu replaces each of them while it shows.
TEST_F(DevMenuFixture, OverAVideoOrStillImageTheMenuGetsAScreenAndClosingGivesItBack)
{
    struct Case {
        const char *name;
        uint8 version;
        int32 state; // engine state or legacy game mode
    };
    const Case cases[] = { { "video", 5, STATE_VIDEO }, { "still image", 5, STATE_IMAGE }, { "legacy video", 3, 9 } };
    // Makes shaders 0 to 3 the selectable ones, so the 6 set below lies outside them while the
    // stored 2 is one of them.
    userShaderCount = 4;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine.version = c.version;
        if (c.version == 5)
            sceneInfo.state = (uint8)c.state;
        else
            Legacy::gameMode = c.state;
        // The video or image shows through its own shader, with no screen, half faded in.
        engine.storedShaderID = 2;
        videoSettings.screenShader = 6;
        videoSettings.screenCount = 0;
        videoSettings.dimMax = 0.5f;

        OpenDevMenu();
        EXPECT_TRUE(DevMenuShowing());
        EXPECT_EQ(videoSettings.screenCount, 1);
        EXPECT_EQ(videoSettings.dimMax, 1.0f);
        EXPECT_EQ(videoSettings.screenShader, 2) << "the game's own shader";

        CloseDevMenu();
        EXPECT_FALSE(DevMenuShowing());
        EXPECT_EQ(c.version == 5 ? sceneInfo.state : Legacy::gameMode, c.state);
        EXPECT_EQ(videoSettings.screenCount, 0);
        EXPECT_EQ(videoSettings.dimMax, 0.5f);
        EXPECT_EQ(videoSettings.screenShader, 6);
    }

    // A running game keeps its screens and shader, and a later close gives back nothing stale.
    engine.version = 5;
    // The last case of the loop left a saved set of no screens, shader 6 and half fade. If opening
    // over a running game did not drop it, this close would bring those values back.
    sceneInfo.state = STATE_RUNNING;
    videoSettings.screenCount = 2;
    videoSettings.screenShader = 1;
    OpenDevMenu();
    // A shader picked while the menu is open must outlive the close: 3 stays, and the 1 from
    // before opening does not return.
    videoSettings.screenShader = 3; // chosen on the video page
    CloseDevMenu();
    EXPECT_EQ(videoSettings.screenCount, 2);
    EXPECT_EQ(videoSettings.screenShader, 3);
}

// The corner check remembers whether the touch has been seen before, so each lift below is
// followed by another check; without it the next touch would count as the old one still held.
TEST_F(DevMenuFixture, TheHotCornerOpensOncePerTouchAndTheMenuCanAlwaysBeLeft)
{
    channels[0].state = CHANNEL_STREAM;

    // Outside the corner, or with developer features off, nothing opens.
    Touch(true, 0.5f, 0.05f);
    DevMenu_CheckHotCorner();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    Touch(false, 0, 0);
    DevMenu_CheckHotCorner();
    engine.devMenu = false;
    Touch(true, 0.02f, 0.02f);
    DevMenu_CheckHotCorner();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    Touch(false, 0, 0);
    DevMenu_CheckHotCorner();
    engine.devMenu = true;

    // The point at pixel (32, 32) of the 424 x 240 screen still counts as being in the corner.
    Touch(true, 32.0f / 424, 32.0f / 240);
    DevMenu_CheckHotCorner();
    EXPECT_EQ(sceneInfo.state, STATE_DEVMENU);

    // Escape closes it while the click is still held: the held click does not open it again.
    CloseDevMenu();
    for (int32 f = 0; f < 3; ++f) DevMenu_CheckHotCorner();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(channels[0].state, CHANNEL_STREAM);

    // Lifted and touched again, it opens; a tap on the top right is Back, which leaves it.
    Touch(false, 0, 0);
    DevMenu_CheckHotCorner();
    Touch(true, 0.01f, 0.01f);
    DevMenu_CheckHotCorner();
    ASSERT_EQ(sceneInfo.state, STATE_DEVMENU);
    // The touch that opened the menu is ignored until a frame has seen it lifted, so the Back tap
    // needs this empty frame first.
    Touch(false, 0, 0);
    Frame();
    Touch(true, 0.9f, 0.1f);
    // Zones give their press when the counter is at 0, so resetting it makes the tap act on the
    // very next frame.
    touchTimer = 0;
    Frame();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(channels[0].state, CHANNEL_STREAM);
    Touch(false, 0, 0);
    DevMenu_CheckHotCorner();
}

// Opening happens by touch, so the same finger is still down on the first menu frames. If it
// counted as input, the corner would move the selection up and the drag to the bottom right would
// press start, which on the first item resumes the game.
TEST_F(DevMenuFixture, TheTouchThatOpenedTheMenuIsNoInputUntilLifted)
{
    // One main-loop pass with the menu showing: its page, then the hot corner.
    auto pass = [] {
        Frame();
        DevMenu_CheckHotCorner();
    };

    // Held in the corner (the "up" zone), then dragged onto start: the main page does nothing.
    Touch(true, 0.02f, 0.02f);
    DevMenu_CheckHotCorner();
    ASSERT_EQ(sceneInfo.state, STATE_DEVMENU);
    for (int32 f = 0; f < 24; ++f) pass();
    Touch(true, 0.9f, 0.9f);
    for (int32 f = 0; f < 16; ++f) pass();
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
    EXPECT_EQ(devMenu.selection, 0);
    EXPECT_EQ(sceneInfo.state, STATE_DEVMENU);

    // Lifted, a new touch in the same place is up again.
    Touch(false, 0, 0);
    pass();
    Touch(true, 0.02f, 0.02f);
    touchTimer = 0;
    pass();
    // One up from item 0 wraps to item 5, the last of the main page.
    EXPECT_EQ(devMenu.selection, 5);
    EXPECT_EQ(sceneInfo.state, STATE_DEVMENU);

    Touch(false, 0, 0);
    pass();
    CloseDevMenu();
}

TEST_F(DevMenuFixture, TouchZonesBecomePressesOnTheirFrames)
{
    // A touch position, page mode and counter value, with the button whose press must result; a
    // null held or expected button means none.
    struct Case {
        const char *name;
        int8 mode;
        float x, y;
        uint8 timer;
        Button held; // held on the controller before the touch is read
        Button expected;
    };
    // 424 x 240: the centre is (212, 120); the right-hand quarter starts at x 318.
    const Case cases[] = {
        { "top left is up", 0, 0.1f, 0.1f, 0, nullptr, UP },
        { "bottom left is down", 0, 0.1f, 0.9f, 0, nullptr, DOWN },
        { "top right is back", 0, 0.9f, 0.1f, 0, nullptr, B },
        { "bottom right is start", 0, 0.9f, 0.9f, 0, nullptr, START },
        { "mode 1 bottom right is left", 1, 0.6f, 0.9f, 0, nullptr, LEFT },
        { "mode 1 far right is right", 1, 0.9f, 0.9f, 0, nullptr, RIGHT },
        { "the centre column is nothing", 0, 0.5f, 0.1f, 0, nullptr, nullptr },
        { "between repeats nothing", 0, 0.1f, 0.1f, 3, nullptr, nullptr },
        { "mode 1 between repeats nothing", 1, 0.9f, 0.9f, 3, nullptr, nullptr },
        { "a slider acts every frame", 2, 0.9f, 0.9f, 3, nullptr, RIGHT },
        { "other zones of a slider page wait", 2, 0.1f, 0.1f, 3, nullptr, nullptr },
        { "a held direction wins over touch", 0, 0.9f, 0.9f, 0, DOWN, nullptr },
        { "held start in mode 0", 0, 0.1f, 0.1f, 0, START, nullptr },
        { "held left in mode 1", 1, 0.1f, 0.1f, 0, LEFT, nullptr },
        { "positions far outside convert safely", 0, 1e30f, -1e30f, 0, nullptr, B },
    };
    const Button all[] = { UP, DOWN, LEFT, RIGHT, A, B, C, START };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Presses are left set by the previous case, so the controller is cleared before the held
        // button is put in.
        memset(&controller[0], 0, sizeof(controller[0]));
        // Button is a pointer to a member of the controller, so the table can name a button and
        // this picks that field. Setting down without press imitates a button held from an earlier
        // frame.
        if (c.held)
            (controller[0].*c.held).down = true;
        touchInfo.count = 1;
        touchInfo.down[0] = true;
        touchInfo.x[0] = c.x;
        touchInfo.y[0] = c.y;
        touchTimer = c.timer;

        DevMenu_HandleTouchControls(c.mode);

        // The counter moves on by one in each case, including those where a held button or the
        // wrong frame suppresses the press.
        EXPECT_EQ(touchTimer, (uint8)(c.timer + 1));
        for (Button b : all) {
            if (b == c.held)
                continue;
            // Checks both directions: the expected button is pressed, and the other buttons, apart
            // from the held one, are not.
            EXPECT_EQ((controller[0].*b).press != 0, b == c.expected);
        }
    }

    // With nothing down the counter still runs.
    touchInfo.count = 0;
    memset(&controller[0], 0, sizeof(controller[0]));
    touchTimer = 7;
    DevMenu_HandleTouchControls(0);
    EXPECT_EQ(touchTimer, 8);
    EXPECT_FALSE(controller[0].up.press);
}

// Moving follows a counter that runs modulo 8 while a direction is held: a fresh press moves at
// once and sets it to 1, and a held direction moves again each time it returns to 0.
TEST_F(DevMenuFixture, SelectionRepeatsWrapsAndScrollsTheWindow)
{
    // Twelve variables and the "Back" row: thirteen rows, eight in the window.
    int32 values[12] = {};
    ClearViewableVariables();
    for (int32 &value : values) AddViewableVariable("Var", &value, 7, -100, 100);
    DevMenu_SetPage(DevMenu_DebugOptionsMenu, 0);
    devMenu.scrollPos = 0;
    devMenu.timer = 0;

    // Expected values are those after the step's last frame. Each step starts from where the one
    // before it ended, so steps cannot be reordered or removed alone.
    struct Step {
        const char *name;
        std::initializer_list<Button> presses, held;
        int32 frames;
        int32 selection, timer, scrollPos;
    };
    // Four ups from row 3 go 2, 1, 0, then 12, and the eight-row window must start at 12 - 7 = 5
    // to show it; eight downs from 0 reach row 8 with the window at 1. Holding both from counter 1
    // adds 2 a frame, so the fourth frame passes 0 once, on up's turn, and the selection goes from
    // 8 to 7.
    const Step steps[] = {
        { "a press moves at once", { DOWN }, {}, 1, 1, 1, 0 },
        { "held, the counter runs", {}, { DOWN }, 6, 1, 7, 0 },
        { "and moves when it is back at 0", {}, { DOWN }, 1, 2, 0, 0 },
        { "then every 8 frames", {}, { DOWN }, 8, 3, 0, 0 },
        { "up and down pressed together stay", { UP, DOWN }, {}, 1, 3, 1, 0 },
        { "up past the first wraps to Back", { UP }, {}, 4, 12, 1, 5 },
        { "down past Back wraps to the first", { DOWN }, {}, 1, 0, 1, 0 },
        { "past the eighth row the window follows", { DOWN }, {}, 8, 8, 1, 1 },
        { "both held advance the counter twice", {}, { UP, DOWN }, 4, 7, 1, 1 },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        for (int32 f = 0; f < s.frames; ++f) Frame(s.presses, s.held);
        EXPECT_EQ(devMenu.selection, s.selection);
        EXPECT_EQ(devMenu.timer, s.timer);
        EXPECT_EQ(devMenu.scrollPos, s.scrollPos);
    }
    for (int32 value : values) EXPECT_EQ(value, 0) << "moving edits nothing";
}

TEST_F(DevMenuFixture, TheConfirmFlipSwapsTheFaceButtonsAndStartAlwaysConfirms)
{
    OpenOverRunningGame();
    // Item 3 opens the options page, so confirm and back have visibly different results: one
    // changes the page, the other closes the menu.
    devMenu.selection = 3;
    flipCore.flip = true;
    Frame({ A });
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING) << "A is back when flipped";

    OpenOverRunningGame();
    devMenu.selection = 3;
    Frame({ B });
    EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
    Frame({ A });
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
    // Going back returns to the item the page was entered from, which is also why START below
    // opens the options again without choosing them first.
    EXPECT_EQ(devMenu.selection, 3);

    flipCore.flip = false;
    Frame({ START });
    EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
    Frame({ B });
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
}

TEST_F(DevMenuFixture, MainPageItems)
{
    channels[0].state = CHANNEL_STREAM;

    // Resume, and back, close the menu and resume the channels.
    for (Button button : { A, B }) {
        OpenOverRunningGame();
        Frame({ button });
        EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
        EXPECT_EQ(channels[0].state, CHANNEL_STREAM);
    }

    // Restart reloads the scene with the channels still paused.
    OpenOverRunningGame();
    devMenu.selection = 1;
    Frame({ A });
    EXPECT_EQ(sceneInfo.state, STATE_LOAD);
    EXPECT_EQ(channels[0].state, CHANNEL_STREAM | CHANNEL_PAUSED);
    // Restart left this channel paused. If it stayed so, the next open would take the pause for
    // the game's own and the resume checked below would not happen.
    channels[0].state = CHANNEL_STREAM;

    // Restart after mods changed the generation only resumes, into the new generation's stage loop.
    OpenOverRunningGame();
    // Changed after opening, so it no longer matches the version the menu recorded when it
    // started.
    engine.version = 4;
    Legacy::stageMode = 0;
    devMenu.selection = 1;
    Frame({ A });
    EXPECT_EQ(Legacy::stageMode, 1);
    EXPECT_EQ(devMenu.selection, 0);
    // The state saved under generation 5 is handed back through the new generation's variable, so
    // the running value ends up in the game mode.
    EXPECT_EQ(Legacy::gameMode, STATE_RUNNING);
    EXPECT_EQ(channels[0].state, CHANNEL_STREAM);

    // Stage Select: the category page, or for the legacy generations the player page.
    OpenOverRunningGame();
    devMenu.selection = 2;
    Frame({ A });
    EXPECT_EQ(devMenu.state, DevMenu_CategorySelectMenu);
    EXPECT_EQ(devMenu.timer, 1);
    engine.version = 3;
    // The category page is still open at this point. A nonzero mode makes the menu count as closed
    // for generation 3, so the call below is a real opening and not a repeated one.
    Legacy::gameMode = 1;
    OpenDevMenu();
    devMenu.selection = 2;
    // A stale scroll position, which entering the player page must set back to 0.
    devMenu.scrollPos = 5;
    Frame({ A });
    EXPECT_EQ(devMenu.state, DevMenu_PlayerSelectMenu);
    EXPECT_EQ(devMenu.scrollPos, 0);
    CloseDevMenu();

    // Options, and Exit.
    OpenOverRunningGame();
    devMenu.selection = 3;
    Frame({ A });
    EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
    OpenOverRunningGame();
    devMenu.selection = 5;
    RenderDeviceBase::isRunning = true;
    Frame({ START });
    EXPECT_FALSE(RenderDeviceBase::isRunning);
}

TEST_F(DevMenuFixture, StorageBarsShowHowFullEachPoolIs)
{
    // Both fields of each pool are saved before the limit is overwritten, since the pools are
    // engine globals.
    SavedGlobals pools;
    for (int32 p = 0; p < DATASET_MAX; ++p) {
        pools.Save(dataStorage[p].usedStorage, dataStorage[p].storageLimit);
        dataStorage[p].storageLimit = 0x100000;
    }
    // Usage is counted in four-byte units and the limit in bytes, so a quarter of the limit's
    // number already fills the pool and an eighth fills half of it.
    dataStorage[DATASET_STG].usedStorage = 0x100000 / 4; // full
    dataStorage[DATASET_MUS].usedStorage = 0;            // empty
    dataStorage[DATASET_SFX].usedStorage = 0x100000 / 8; // half
    // A zero limit must give an empty bar and not a division by zero.
    dataStorage[DATASET_STR].storageLimit = 0;           // no pool at all
    // Sixteen times the limit once converted to bytes; the bar must stop at its full 126 pixels.
    dataStorage[DATASET_TMP].usedStorage = 0x400000;     // counts beyond the limit

    OpenOverRunningGame();
    Frame();

    const uint16 bar = PackRGB565(0xF0F0F0), box = PackRGB565(0x000080);
    // Indexed by pool number: full, empty, half of 126, no pool, and over the limit cut to full.
    const int32 widths[DATASET_MAX] = { 126, 0, 63, 0, 126 };
    for (int32 p = 0; p < DATASET_MAX; ++p) {
        SCOPED_TRACE(p);
        // Bars are ten rows apart below the centre line at 120, so pool 0 is sampled at row 177
        // and pool 4 at row 217.
        int32 y = 120 + 56 + 10 * p + 1;
        // Scans columns 173 to 298, the bar's whole width. For the half-full pool, offsets 0 to 62
        // must have the bar colour and 63 onward the box colour, which pins the edge to the pixel.
        for (int32 x = 0; x < 126; ++x) ASSERT_EQ(Pixel(212 - 39 + x, y), x < widths[p] ? bar : box) << x;
    }
}
