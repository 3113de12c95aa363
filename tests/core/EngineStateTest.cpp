/*
 * Drives ProcessEngine one call at a time and checks what a frame ran, which state it left and
 * what it drew. The fixture swaps the engine's frame steps for lambdas that append letters to a
 * string, so the order and number of steps in a frame can be compared as text. Engine state is
 * global, so the fixture saves it before a test, sets known values and puts it back afterwards. An
 * idle frame at both ends keeps an open screen from leaking into the next test. Table-driven tests
 * reset the counters and globals they depend on before each case.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "scene/Collision.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// Every step of a frame leaves a letter in the trace: i input, F scene folder, A scene assets,
// I object start-up, t scene timer, o objects, s auto-scroll, p paused objects, f frozen objects,
// L achievement assets, a achievements, d draw lists, v video, m developer menu.
std::string trace;
// Counts running, paused and frozen object updates together, since all three steps go through
// ObjectStep.
int32 objectUpdates = 0;
int32 switchAtUpdate = 0; // the object update (1-based) that changes the state; 0 never
// Read only when the count reaches switchAtUpdate, so SetUp can leave it alone as long as it sets
// switchAtUpdate to 0.
uint8 switchTo = 0;

// The counter is raised before the comparison, so the first update is number 1 and a
// switchAtUpdate of 0 cannot match. With 3, the third call writes its letter and then changes the
// state, which is how a test makes an object switch states in the middle of a frame.
void ObjectStep(char letter)
{
    trace += letter;
    if (++objectUpdates == switchAtUpdate)
        sceneInfo.state = switchTo;
}

// The initialisers are positional: their order has to follow the members of EngineFrameSteps, or a
// letter would stand for the wrong step. The input step leaves the controller alone, so tests set
// the buttons by hand.
const EngineFrameSteps tracingSteps = {
    [] { trace += 'i'; },
    [] { trace += 'F'; },
    [] { trace += 'A'; },
    [] {
        trace += 'I';
        // Without this a load would stay in its load state, as no real objects start up here. The
        // stepping load's result of 5 in FrameTable shows that the engine adds the step flag after
        // this step.
        sceneInfo.state = STATE_RUNNING; // as the objects' start-up leaves it
    },
    [] { trace += 't'; },
    [] { ObjectStep('o'); },
    [] { ObjectStep('p'); },
    [] { ObjectStep('f'); },
    [] { trace += 's'; },
    [] { trace += 'L'; },
    [] { trace += 'a'; },
    [] { trace += 'd'; },
    [] { trace += 'v'; },
};

// Raised by the callback that SetUp registers for MODCB_VIDEOFRAME; the still image tests use it
// to count the frames in which the image is fully shown.
int32 imageCallbacks = 0;
void *imageCallbackData = nullptr;
// Ends a showing at its first check. Its address matters too: the image callback is expected to
// receive it as data.
bool32 SkipAtOnce() { return true; }

// Fills the frame buffer before drawing, so a pixel that still holds it was not touched. It has to
// differ from the band and text colours.
const uint16 marker = 0x1234;

class EngineStates : public ::testing::Test
{
protected:
    // TearDown puts these back explicitly. A test that changes a further global has to add it here
    // or save it before the first write.
    ZelkTest::SavedGlobals saved{ engine, sceneInfo, videoSettings, devMenu, engineFrameSteps, currentScreen, viewableVarList,
                                  viewableVarCount, modCallbackList[MODCB_VIDEOFRAME], RenderDeviceBase::isRunning };
    ZelkTest::UserFolder folder{ "states" };
    std::string dir = folder.path;
    SceneListEntry sceneList[1] = {};

    void SetUp() override
    {
        // Has to come before the memset and the screen set-up below; saved later, the test's own
        // values would be what Restore brings back.
        saved.Save(controller, screens[0], outputString);

        engineFrameSteps = tracingSteps;
        trace.clear();
        objectUpdates = 0;
        switchAtUpdate = 0;
        imageCallbacks = 0;
        imageCallbackData = nullptr;
        // Emptied first, so that imageCallbacks counts calls to the test's own callback and none
        // registered elsewhere.
        modCallbackList[MODCB_VIDEOFRAME].clear();
        AddModCallback_STD(MODCB_VIDEOFRAME, [](void *data) {
            ++imageCallbacks;
            imageCallbackData = data;
        });

        memset(controller, 0, sizeof(controller));
        engine.gameSpeed = 1;
        engine.frameStep = false;
        devMenu.modsChanged = false;
        devMenu.state = nullptr;
        viewableVarCount = 0;
        sceneInfo.listData = sceneList;
        RenderDeviceBase::isRunning = true;

        GenerateBlendLookupTable();
        ScreenInfo &screen = screens[0];
        screen.size = { 424, 240 };
        screen.center = { 212, 120 };
        // Wider than the 424 visible pixels, which leaves 8 padding pixels at the end of a row for
        // the tests to check for stray drawing.
        screen.pitch = 432;
        screen.clipBoundX1 = screen.clipBoundY1 = 0;
        screen.clipBoundX2 = 424;
        screen.clipBoundY2 = 240;
        for (uint16 &pixel : screen.frameBuffer) pixel = marker;
        // Starts as null so a test can tell that a frame selected the screen itself.
        currentScreen = nullptr;

        // One idle frame closes whatever screen an earlier test left open.
        sceneInfo.state = STATE_NONE;
        ProcessEngine();
    }

    void TearDown() override
    {
        // Runs before Restore, while the tracing steps are still installed, so closing an open
        // image or error screen cannot overwrite the restored globals.
        sceneInfo.state = STATE_NONE;
        ProcessEngine();

        saved.Restore();
    }

    // What LoadImage leaves behind when it puts up a still image over a running game.
    void StartImage(double fadePerSecond, double seconds, bool32 (*skip)())
    {
        // The shader and state to return to. The shader 7 and screen count 0 set below differ from
        // the 2 and 1 expected afterwards, so a missed hand-back shows.
        engine.storedShaderID = 2;
        engine.storedState = STATE_RUNNING;
        engine.displayTime = seconds;
        engine.skipCallback = skip;
        // The fade is given per second but applied per frame at 60 frames a second: 15 becomes
        // 0.25, which takes four frames from black to full brightness.
        engine.imageFadeSpeed = fadePerSecond / 60.0;
        sceneInfo.state = STATE_IMAGE;
        videoSettings.dimMax = 0.0f;
        videoSettings.screenShader = 7;
        videoSettings.screenCount = 0;
    }

    // Rows are pitch apart, not width apart: Pixel(424, 100) reads index 100 * 432 + 424 = 43624,
    // the first padding pixel of row 100. Coordinates are not checked, so x must stay below 432.
    static uint16 Pixel(int32 x, int32 y) { return screens[0].frameBuffer[y * screens[0].pitch + x]; }
};

// ---------------------------------------------------------------------------------------------
// Frames of the load, playing, stepping and idle states

TEST_F(EngineStates, FrameTable)
{
    // One frame per case: the globals before it, then the expected letters and state. The numeric
    // states include the step variants, which lie 4 above the plain ones: load 0 and 4, running 1
    // and 5, paused 2 and 6, frozen 3 and 7.
    struct Case {
        const char *what;
        int32 state;
        int32 speed;
        bool frameStep;
        bool sceneList;
        int32 switchAt;
        uint8 switchTo;
        const char *trace;
        int32 stateAfter;
    } cases[] = {
        { "speed 8 updates eight times and draws once", 1, 8, false, true, 0, 0, "itostostostostostostostosad", 1 },
        { "a switch in the third update ends the repeats", 1, 8, false, true, 3, STATE_PAUSED, "itostostosad", 2 },
        { "paused at speed 3", 2, 3, false, true, 0, 0, "ipppad", 2 },
        { "frozen at speed 2", 3, 2, false, true, 0, 0, "iffad", 3 },
        { "speed 0 still updates once", 1, 0, false, true, 0, 0, "itosad", 1 },
        { "stepping without a request only reads input", 5, 8, false, true, 0, 0, "i", 5 },
        { "a step request runs one update at any speed", 5, 8, true, true, 0, 0, "itosad", 5 },
        { "paused step", 6, 1, true, true, 0, 0, "ipad", 6 },
        { "frozen step", 7, 1, true, true, 0, 0, "ifad", 7 },
        { "load: scene, start-up, one undrawn update", 0, 8, false, true, 0, 0, "FAIioL", 1 },
        { "stepping load continues stepping", 4, 1, false, true, 0, 0, "FAIioL", 5 },
        { "stepping load keeps an error raised by its update", 4, 1, false, true, 1, STATE_ERROR, "FAIioL", 11 },
        { "load without a scene list", 0, 1, false, false, 0, 0, "", 13 },
        { "stepping load without a scene list", 4, 1, false, false, 0, 0, "", 13 },
        { "developer menu", 8, 1, false, true, 0, 0, "im", 8 },
        { "video", 9, 1, false, true, 0, 0, "iv", 9 },
        { "nothing to run", 13, 1, false, true, 0, 0, "", 13 },
        { "finished", 14, 1, false, true, 0, 0, "", 14 },
        { "beyond the known states", 200, 1, false, true, 0, 0, "", 200 },
    };

    // SetUp leaves this null, so it has to be set before the developer menu case runs.
    devMenu.state = [] { trace += 'm'; };
    for (const Case &c : cases) {
        trace.clear();
        objectUpdates = 0;
        switchAtUpdate = c.switchAt;
        switchTo = c.switchTo;
        // A load registers the debug variables, so the count is reset to keep several loads in one
        // test from piling up entries.
        viewableVarCount = 0;
        currentScreen = nullptr;
        engine.gameSpeed = c.speed;
        engine.frameStep = c.frameStep;
        sceneInfo.listData = c.sceneList ? sceneList : nullptr;
        sceneInfo.state = (uint8)c.state;

        ProcessEngine();

        EXPECT_EQ(trace, c.trace) << c.what;
        EXPECT_EQ(sceneInfo.state, c.stateAfter) << c.what;
        // Holds for every case: a step request is used up by the frame that serves it, so one
        // request cannot run two updates.
        EXPECT_FALSE(engine.frameStep) << c.what;
        if (c.state == STATE_DEVMENU) {
            EXPECT_EQ(currentScreen, &screens[0]) << c.what;
        }
    }
}

// The limit is 300 times the refresh rate, clamped to the range of uint32: 60 gives 18000,
// 0x7FFFFFFF would overflow and gives 0xFFFFFFFF, and -5 gives 0.
TEST_F(EngineStates, LoadRegistersTheDebugVariablesAndSetsTheDimLimit)
{
    struct Case {
        uint8 state;
        int32 refreshRate;
        uint32 dimLimit;
    } cases[] = {
        { STATE_LOAD, 60, 18000 },
        { STATE_LOAD, 0x7FFFFFFF, 0xFFFFFFFF },
        { STATE_LOAD, -5, 0 },
        { STATE_LOAD | STATE_STEP, 60, 77 }, // the stepping load leaves it alone
    };

    for (const Case &c : cases) {
        // Starting from zero in each case means the list checked below comes from the last one,
        // the stepping load, which therefore registers the variables as well.
        viewableVarCount = 0;
        videoSettings.refreshRate = c.refreshRate;
        // A value none of the calculated limits equals, so a load that leaves the limit alone can
        // be told from one that sets it.
        videoSettings.dimLimit = 77;
        sceneInfo.state = c.state;
        ProcessEngine();
        EXPECT_EQ(videoSettings.dimLimit, c.dimLimit) << c.refreshRate;
    }

    struct Expected {
        const char *name;
        void *value;
        int32 type, size, max;
    };
    std::vector<Expected> expected = {
        { "Show Hitboxes", &showHitboxes, 0, 4, 1 },
        { "Show Palettes", &engine.showPalettes, 0, 4, 1 },
        { "Show Obj Range", &engine.showObjRange, 1, 1, 2 },
        { "Show Obj Info", &engine.showObjInfo, 1, 1, 2 },
    };
    // A null name marks a draw group, whose name is built from its index below: entry 4 is "Draw
    // Group 0" and entry 19 is "Draw Group 15".
    for (int32 g = 0; g < 16; ++g) expected.push_back({ nullptr, &engine.drawGroupVisible[g], 0, 4, 1 });

    // Stops the test on a wrong count, so the loop does not compare entries that this load did not
    // register.
    ASSERT_EQ(viewableVarCount, (int32)expected.size());
    for (size_t v = 0; v < expected.size(); ++v) {
        std::string name = expected[v].name ? expected[v].name : "Draw Group " + std::to_string(v - 4);
        EXPECT_EQ(std::string(viewableVarList[v].name), name) << v;
        EXPECT_EQ(viewableVarList[v].value, expected[v].value) << name;
        EXPECT_EQ(viewableVarList[v].type, expected[v].type) << name;
        EXPECT_EQ(viewableVarList[v].size, expected[v].size) << name;
        EXPECT_EQ(viewableVarList[v].min, 0) << name;
        EXPECT_EQ(viewableVarList[v].max, expected[v].max) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Still images

TEST_F(EngineStates, StillImageFadesShowsAndReturns)
{
    struct Case {
        const char *what;
        double fadePerSecond;
        double seconds;
        bool32 (*skip)();
        // In the first case frame 4 reaches 1, frames 5 and 6 show the image (two frames of 1/60 s
        // pass 0.03 s), and frames 7 to 9 dim it. Frame 10 reaches 0 and returns to the game,
        // which sets the brightness back to 1, hence the final 1.
        std::vector<float> dimMax; // after each frame
        // One call for each frame of the showing; fading frames make none. The case without a fade
        // stops at 2 calls although the image stays for 120 frames.
        int32 callbacks;
        bool leaves; // the last frame returns to the game
    } cases[] = {
        // 0.25 per frame: four frames in, two frames of 0.03 s, four frames out.
        { "fade in, show, fade out", 15, 0.03, nullptr, { 0.25f, 0.5f, 0.75f, 1, 1, 1, 0.75f, 0.5f, 0.25f, 1 }, 2, true },
        { "a skip ends the showing at once", 60, 5, SkipAtOnce, { 1, 1, 1 }, 1, true },
        // Without a fade the brightness never falls to 0, so the image stays once its time is up.
        { "no fade shows at full brightness and stays", 0, 0.03, nullptr, std::vector<float>(120, 1.0f), 2, false },
    };

    for (const Case &c : cases) {
        imageCallbacks = 0;
        StartImage(c.fadePerSecond, c.seconds, c.skip);
        for (size_t f = 0; f < c.dimMax.size(); ++f) {
            ProcessEngine();
            bool left = c.leaves && f + 1 == c.dimMax.size();
            EXPECT_FLOAT_EQ(videoSettings.dimMax, c.dimMax[f]) << c.what << ", frame " << f;
            EXPECT_EQ(sceneInfo.state, left ? STATE_RUNNING : STATE_IMAGE) << c.what << ", frame " << f;
        }
        // An image that stays must not have handed anything back yet, so the values from
        // StartImage are still expected there.
        EXPECT_EQ(videoSettings.screenShader, c.leaves ? 2 : 7) << c.what;
        EXPECT_EQ(videoSettings.screenCount, c.leaves ? 1 : 0) << c.what;
        EXPECT_EQ(imageCallbacks, c.callbacks) << c.what;
        if (c.skip) {
            EXPECT_EQ(imageCallbackData, reinterpret_cast<void *>(c.skip)) << c.what;
        }
        // Also shows that no object update, timer or draw step runs behind the image.
        EXPECT_EQ(trace, std::string(c.dimMax.size(), 'i')) << c.what; // input in each image frame
        trace.clear();
    }
}

// The error overwrites storedState with STATE_IMAGE, yet the image must still end in
// STATE_RUNNING, so its own return state has to survive the detour. The fade must also resume from
// 0.5, where the two frames before the error left it.
TEST_F(EngineStates, ImageKeepsItsWayBackThroughAnErrorAndGivesTheScreensBackWhenAbandoned)
{
    StartImage(15, 0.03, nullptr);
    ProcessEngine();
    ProcessEngine();
    PrintLog(PRINT_ERROR, "Broken during the image");
    ASSERT_EQ(sceneInfo.state, STATE_ERROR);
    EXPECT_EQ(engine.storedState, STATE_IMAGE); // the error's way back is the image

    // The error screen has to show once without a press before it accepts one.
    ProcessEngine();
    controller[0].start = { 1, 1, 0 };
    ProcessEngine();
    ASSERT_EQ(sceneInfo.state, STATE_IMAGE);
    // Nothing else releases the button here, since the tracing input step does not touch the
    // controller.
    controller[0].start = {};

    int32 frames = 0;
    // The cap turns an image that never ends into a failed count instead of a hang.
    while (sceneInfo.state == STATE_IMAGE && frames < 100) {
        ProcessEngine();
        ++frames;
    }
    EXPECT_EQ(frames, 8); // 0.75 and 1 in, two frames shown, four out
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(videoSettings.screenShader, 2);

    // An image left for a scene load (a mod reload, the menu's scene list) gives the screens back.
    StartImage(15, 0.03, nullptr);
    ProcessEngine();
    // Without a scene list the load goes straight to STATE_NONE and runs no steps, so the checks
    // below see the image's hand-back alone.
    sceneInfo.listData = nullptr;
    sceneInfo.state = STATE_LOAD;
    ProcessEngine();
    EXPECT_EQ(sceneInfo.state, STATE_NONE);
    EXPECT_EQ(videoSettings.screenCount, 1);
    EXPECT_EQ(videoSettings.screenShader, 2);
    EXPECT_FLOAT_EQ(videoSettings.dimMax, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Error and fatal screens

TEST_F(EngineStates, ErrorAndFatalBands)
{
    struct Case {
        const char *what;
        int32 mode;      // how the screen opens: PRINT_ERROR or PRINT_FATAL through the log, -1 by state
        uint8 state;
        uint32 colour;
        int32 height;    // the band's rows tell which text is shown: 24 for one line, 40 for three
    } cases[] = {
        { "error raised by the log keeps its own line", PRINT_ERROR, STATE_ERROR, 0x000080, 24 },
        { "fatal error raised by the log", PRINT_FATAL, STATE_FATAL, 0xF00000, 24 },
        { "a screen entered directly shows the last line", -1, STATE_ERROR, 0x000080, 40 },
    };

    for (const Case &c : cases) {
        // Clears the previous case's band, which could otherwise pass for this one's or spoil the
        // checks of the rows around it.
        for (uint16 &pixel : screens[0].frameBuffer) pixel = marker;
        sceneInfo.state = STATE_RUNNING;
        if (c.mode >= 0) {
            PrintLog(c.mode, "Broken");
            CaptureErrorMessage(outputString); // the log's handover of the line that opened the screen
            ASSERT_EQ(sceneInfo.state, c.state) << c.what;
            EXPECT_EQ(engine.storedState, STATE_RUNNING) << c.what;
            // If this text replaced the captured line, the band would grow from 24 to 40 rows and
            // the checks below would fail.
            PrintLog(PRINT_NORMAL, "one\ntwo\nthree"); // later lines do not replace it
        }
        else {
            PrintLog(PRINT_NORMAL, "one\ntwo\nthree");
            sceneInfo.state = c.state;
        }

        currentScreen = nullptr;
        ProcessEngine();
        EXPECT_EQ(currentScreen, &screens[0]) << c.what;

        const uint16 band = PackRGB565(c.colour);
        const uint16 text = PackRGB565(0xF0F0F0);
        // The band is centred on row 120: 24 rows cover 108 to 131, and 40 rows cover 100 to 139.
        // The height is 8 rows for each text line plus 8 above and 8 below.
        const int32 top = 120 - c.height / 2;
        EXPECT_EQ(Pixel(0, top - 1), marker) << c.what;
        EXPECT_EQ(Pixel(423, top - 1), marker) << c.what;
        for (int32 y = top; y < top + c.height; ++y) {
            EXPECT_EQ(Pixel(0, y), band) << c.what << ", row " << y;
            EXPECT_EQ(Pixel(423, y), band) << c.what << ", row " << y;
        }
        EXPECT_EQ(Pixel(0, top + c.height), marker) << c.what;
        EXPECT_EQ(Pixel(424, top), marker) << c.what; // the pitch padding stays untouched

        int32 textPixels = 0;
        for (int32 y = top + 8; y < top + 16; ++y) {
            EXPECT_EQ(Pixel(4, y), band) << c.what; // the text starts 8 pixels in
            // Scans six cells of 8 pixels, the length of "Broken", in the first text row. One
            // pixel in the text colour is enough, so the test does not depend on the shapes of the
            // glyphs.
            for (int32 x = 8; x < 8 + 8 * 6; ++x) textPixels += Pixel(x, y) == text;
        }
        EXPECT_GT(textPixels, 0) << c.what;

        // Closes the screen so the next case opens a new one instead of continuing this one with
        // its message.
        sceneInfo.state = STATE_NONE;
        ProcessEngine();
    }
}

TEST_F(EngineStates, StartLeavesTheScreensOnlyWithAPressAfterTheyShowed)
{
    struct Frame {
        // press marks the frame the button goes down, down that it is held. The fatal case presses
        // straight after held frames, which shows that the screen reacts to press and needs no
        // release in between.
        bool press, down;
        int32 stateAfter;
        bool runningAfter;
    };
    struct Case {
        const char *what;
        uint8 state;
        std::vector<Frame> frames;
    } cases[] = {
        { "error",
          STATE_ERROR,
          {
              { true, true, STATE_ERROR, true },    // pressed as the screen opens: not taken
              { false, true, STATE_ERROR, true },   // held
              { false, false, STATE_ERROR, true },  // released
              { true, true, STATE_RUNNING, true },  // a new press returns to the stored state
          } },
        { "fatal",
          STATE_FATAL,
          {
              { false, true, STATE_FATAL, true }, // still held from the game
              { false, true, STATE_FATAL, true },
              { true, true, STATE_FATAL, false }, // a press ends the run
          } },
    };

    for (const Case &c : cases) {
        // The fatal case ends by clearing this flag, so it is set again for whichever case comes
        // next.
        RenderDeviceBase::isRunning = true;
        sceneInfo.state = STATE_RUNNING;
        PrintLog(c.state == STATE_ERROR ? PRINT_ERROR : PRINT_FATAL, "Stop");
        ASSERT_EQ(sceneInfo.state, c.state) << c.what;

        for (size_t f = 0; f < c.frames.size(); ++f) {
            const Frame &frame = c.frames[f];
            // Refilled before every frame, so the pixel check below proves that this frame drew
            // the message and not an earlier one.
            for (uint16 &pixel : screens[0].frameBuffer) pixel = marker;
            controller[0].start.press = frame.press;
            controller[0].start.down = frame.down;
            ProcessEngine();
            EXPECT_EQ(sceneInfo.state, frame.stateAfter) << c.what << ", frame " << f;
            EXPECT_EQ(RenderDeviceBase::isRunning != 0, frame.runningAfter) << c.what << ", frame " << f;
            // The message shows in every frame of the screen, the one that leaves it included.
            EXPECT_NE(Pixel(0, 120), marker) << c.what << ", frame " << f;
        }

        sceneInfo.state = STATE_NONE;
        ProcessEngine();
    }
}

} // namespace
