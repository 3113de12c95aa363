#include <gtest/gtest.h>

#include "Zelk.hpp"
#include "dev/Debug.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/stages/LegacyStageShared.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "support/SavedGlobals.hpp"

#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// What a recorded frame called, in order; draws and lists carry the screen they went to.
std::vector<std::string> calls;
bool pressStart = false, pressC = false;

std::string OnScreen(const char *what) { return std::string(what) + (sceneInfo.currentScreenID ? "@" + std::to_string(sceneInfo.currentScreenID) : ""); }

void Input()
{
    controller[0].start.press   = pressStart;
    controller[0].buttonC.press = pressC;
    controller[1].buttonC.press = pressC;
}
void Load() { calls.push_back("load"); }
void Objects() { calls.push_back("objects"); }
void Paused() { calls.push_back("paused"); }
void Frozen() { calls.push_back("frozen"); }
void TwoPlayer() { calls.push_back("2p"); }
void Cameras() { calls.push_back(OnScreen("cameras")); }
void Parallax() { calls.push_back("parallax"); }
void Draw() { calls.push_back(OnScreen("draw")); }
void List(int32 list) { calls.push_back(OnScreen(("list" + std::to_string(list)).c_str())); }
void Overlays() { calls.push_back("overlays"); }
void Rect(int32, int32, int32, int32, int32, int32, int32, int32) { calls.push_back("rect"); }

const Legacy::StageLoopSteps recording = { Input, Load, Objects, Paused, Frozen, TwoPlayer, Cameras, Parallax, Draw, List, Overlays, Rect };

std::string Joined(const std::vector<std::string> &list)
{
    std::string text;
    for (const std::string &s : list) text += (text.empty() ? "" : " ") + s;
    return text;
}
std::string Repeat(const std::string &text, int32 times)
{
    std::string out;
    for (int32 i = 0; i < times; ++i) out += (out.empty() ? "" : " ") + text;
    return out;
}
std::string Then(const std::string &a, const std::string &b) { return a.empty() ? b : (b.empty() ? a : a + " " + b); }

const std::string pausedLists = "list0 list1 list2 list3 list4 list5 list7 list6";

struct StageLoop : ::testing::Test {
    ZelkTest::SavedGlobals saved;

    void SetUp() override
    {
        saved.Save(channels, engine, videoSettings.screenCount);
        Legacy::stageLoopSteps[0] = recording;
        Legacy::stageLoopSteps[1] = recording;
        calls.clear();
        pressStart = pressC = false;
        engine.gameSpeed = 1;
        engine.frameStep = false;
        Legacy::pauseEnabled = 1;
        Legacy::timeEnabled  = 1;
        Legacy::fadeMode     = 0;
        Legacy::frameCounter = 0;
        videoSettings.screenCount = 1;
        SetChannels();
    }
    void TearDown() override
    {
        Legacy::stageLoopSteps[0] = Legacy::defaultStageLoopSteps[0];
        Legacy::stageLoopSteps[1] = Legacy::defaultStageLoopSteps[1];
        saved.Restore();
        Legacy::stageMode         = 0;
        Legacy::SelectStageScreen(0);
        memset(controller, 0, sizeof(controller));
    }

    // A playing effect, a paused stream and a stream still loading.
    void SetChannels()
    {
        memset(channels, 0, sizeof(channels));
        channels[0].state = CHANNEL_SFX;
        channels[1].state = CHANNEL_STREAM | CHANNEL_PAUSED;
        channels[2].state = CHANNEL_LOADING_STREAM;
    }

    void Frame(int32 generation)
    {
        if (generation == 3)
            Legacy::v3::ProcessStage();
        else
            Legacy::v4::ProcessStage();
    }
};

} // namespace

TEST_F(StageLoop, TransitionTable)
{
    enum Channels { SAME, PAUSED, RESUMED };
    struct Case {
        int32 generation, state;
        int32 next;       // with Start pressed and pause enabled
        Channels channels;
    };
    const Case cases[] = {
        { 3, 1, 2, PAUSED },   { 3, 2, 1, RESUMED },  { 3, 9, 1, RESUMED },  { 3, 10, 2, RESUMED }, { 3, 3, 3, SAME },
        { 3, 4, 4, SAME },     { 3, 11, 11, SAME },   { 3, 13, 13, SAME },   { 4, 1, 9, PAUSED },   { 4, 2, 10, PAUSED },
        { 4, 3, 11, PAUSED },  { 4, 4, 12, PAUSED },  { 4, 9, 1, RESUMED },  { 4, 10, 2, RESUMED }, { 4, 11, 3, RESUMED },
        { 4, 12, 4, RESUMED }, { 4, 5, 5, SAME },     { 4, 8, 8, SAME },     { 4, 13, 13, SAME },
    };
    for (const Case &c : cases) {
        for (int32 start = 0; start < 2; ++start) {
            for (int32 enabled = 0; enabled < 2; ++enabled) {
                SetChannels();
                Legacy::stageMode    = c.state;
                Legacy::pauseEnabled = enabled;
                pressStart           = start;
                Frame(c.generation);

                bool moves = start && enabled;
                std::string where = "v" + std::to_string(c.generation) + " state " + std::to_string(c.state) + " start " + std::to_string(start)
                                    + " enabled " + std::to_string(enabled);
                EXPECT_EQ(Legacy::stageMode, moves ? c.next : c.state) << where;
                Channels effect = moves ? c.channels : SAME;
                uint8 sfx = effect == PAUSED ? (CHANNEL_SFX | CHANNEL_PAUSED) : CHANNEL_SFX;
                uint8 stream = effect == RESUMED ? CHANNEL_STREAM : (CHANNEL_STREAM | CHANNEL_PAUSED);
                EXPECT_EQ(channels[0].state, sfx) << where;
                EXPECT_EQ(channels[1].state, stream) << where;
                EXPECT_EQ(channels[2].state, CHANNEL_LOADING_STREAM) << where;
            }
        }
    }
}

TEST_F(StageLoop, CallOrderByStateAndGameSpeed)
{
    struct Case {
        int32 generation, state;
        bool advance; // C pressed this frame
        std::string (*expected)(int32 updates);
    };
    const Case cases[] = {
        { 3, 1, false, [](int32 g) { return Then(Repeat("objects cameras parallax", g), "draw"); } },
        { 3, 2, false, [](int32) { return "paused " + pausedLists + " overlays"; } },
        { 3, 2, true, [](int32) { return std::string("objects cameras draw overlays"); } },
        { 3, 9, true, [](int32) { return std::string("objects cameras draw parallax"); } },
        { 3, 9, false, [](int32) { return std::string(); } },
        { 3, 10, true, [](int32) { return "paused " + pausedLists + " overlays"; } },
        { 3, 10, false, [](int32) { return std::string(); } },
        { 4, 1, false, [](int32 g) { return Then(Repeat("objects cameras parallax", g), "draw"); } },
        { 4, 2, false, [](int32 g) { return Then(Repeat("paused", g), pausedLists + " list0@1 list1@1 list2@1 list3@1 list4@1 list5@1 list7@1 list6@1 overlays"); } },
        { 4, 3, false, [](int32 g) { return Then(Repeat("frozen cameras", g), "draw"); } },
        { 4, 4, false, [](int32 g) { return Then(Repeat("2p parallax", g), "cameras draw cameras@1 draw@1"); } },
        { 4, 9, true, [](int32) { return std::string("objects cameras draw parallax"); } },
        { 4, 10, true, [](int32) { return "paused " + pausedLists + " overlays"; } },
        { 4, 11, true, [](int32) { return std::string("frozen cameras draw"); } },
        { 4, 12, true, [](int32) { return std::string("2p cameras draw parallax"); } },
        { 4, 12, false, [](int32) { return std::string(); } },
        { 4, 0, false, [](int32) { return std::string("load"); } },
        { 3, 0, false, [](int32) { return std::string("load"); } },
    };
    videoSettings.screenCount = 2;
    for (const Case &c : cases) {
        for (int32 speed : { 0, 1, 3 }) {
            calls.clear();
            engine.gameSpeed     = speed;
            Legacy::stageMode    = c.state;
            Legacy::frameCounter = 0;
            pressC               = c.advance;
            Frame(c.generation);
            int32 updates = speed < 1 ? 1 : speed;
            EXPECT_EQ(Joined(calls), c.expected(updates)) << "v" << c.generation << " state " << c.state << " speed " << speed;
            EXPECT_EQ(sceneInfo.currentScreenID, 0);
        }
    }
    // The clock runs once per running update.
    Legacy::timeEnabled  = 1;
    engine.gameSpeed     = 3;
    Legacy::stageMode    = 1;
    Legacy::frameCounter = 0;
    Frame(3);
    EXPECT_EQ(Legacy::frameCounter, 3);
    Legacy::stageMode = 1;
    Frame(4);
    EXPECT_EQ(Legacy::frameCounter, 6);
}

TEST_F(StageLoop, StartIsTestedBeforeTheRunningWorkAndAfterTheSteppedWork)
{
    // v3 running: the frame's updates still run on the frame Start pauses it.
    Legacy::stageMode = 1;
    pressStart        = true;
    Frame(3);
    EXPECT_EQ(Legacy::stageMode, 2);
    EXPECT_EQ(Joined(calls), "objects cameras parallax draw");

    // A step frame with an advance runs its update, then Start leaves the step state.
    calls.clear();
    Legacy::stageMode = 9;
    pressC            = true;
    Frame(3);
    EXPECT_EQ(Legacy::stageMode, 1);
    EXPECT_EQ(Joined(calls), "objects cameras draw parallax");
}

TEST_F(StageLoop, SteppingConsumesTheCPressOrTheStepRequest)
{
    // C steps: the press is taken from both controllers before the objects run.
    Legacy::stageLoopSteps[1].processObjects = [] { calls.push_back(controller[0].buttonC.press || controller[1].buttonC.press ? "pressed" : "clear"); };
    Legacy::stageMode = 9;
    pressC            = true;
    Frame(4);
    EXPECT_EQ(calls[0], "clear");

    // A step request steps without a press, and is used up.
    calls.clear();
    pressC           = false;
    engine.frameStep = true;
    Frame(4);
    EXPECT_EQ(calls[0], "clear");
    EXPECT_FALSE(engine.frameStep);
    calls.clear();
    Frame(4);
    EXPECT_TRUE(calls.empty());

    // The prologue runs on every non-load frame: the fade counts down and the layer cache is reset.
    Legacy::fadeMode  = 2;
    Legacy::lastXSize = 99;
    Frame(4);
    EXPECT_EQ(Legacy::fadeMode, 1);
    EXPECT_EQ(Legacy::lastXSize, -1);
}

TEST_F(StageLoop, V3PausedAdvanceDrawsTheFadeAgain)
{
    for (int32 fade : { 0, 5, -3 }) {
        calls.clear();
        Legacy::stageMode = 2;
        Legacy::fadeMode  = fade;
        pressC            = true;
        Frame(3);
        std::string expected = fade ? "objects cameras draw rect overlays" : "objects cameras draw overlays";
        EXPECT_EQ(Joined(calls), expected) << fade;
    }
}

TEST_F(StageLoop, V3RunningEndsALimitedFade)
{
    Legacy::paletteMode      = 1;
    Legacy::activePalette    = Legacy::fullPalette[3];
    Legacy::gfxLineBuffer[7] = 3;
    Legacy::stageMode        = 1;
    Frame(3);
    EXPECT_EQ(Legacy::paletteMode, 0);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[0]);
    EXPECT_EQ(Legacy::gfxLineBuffer[7], 0);
}

TEST_F(StageLoop, LoadStateResets)
{
    Legacy::v3::playerList[1].xpos     = 77;
    Legacy::v3::playerList[1].entity   = nullptr;
    Legacy::cameras[1].target          = 5;
    Legacy::xScrollOffset              = 40;
    Legacy::pauseEnabled               = 1;
    Legacy::stageSeconds               = 12;
    videoSettings.refreshRate          = 60;
    Legacy::stageMode                  = 0;
    Frame(3);
    EXPECT_EQ(Legacy::stageMode, 1);
    EXPECT_EQ(Legacy::v3::playerList[1].xpos, 0);
    EXPECT_EQ(Legacy::v3::playerList[1].visible, 1);
    EXPECT_EQ(Legacy::v3::playerList[1].gravity, 1);
    EXPECT_EQ(Legacy::v3::playerList[1].entity, &Legacy::v3::objectEntityList[1]); // bound again
    EXPECT_EQ(Legacy::cameras[1].target, -1);
    EXPECT_EQ(Legacy::cameras[1].enabled, 1);
    EXPECT_EQ(Legacy::currentCamera, &Legacy::cameras[0]);
    EXPECT_EQ(Legacy::xScrollOffset, 0);
    EXPECT_EQ(Legacy::v3::xScrollB, Legacy::SCREEN_XSIZE);
    EXPECT_EQ(Legacy::v3::yScrollB, 240);
    EXPECT_EQ(Legacy::pauseEnabled, 0);
    EXPECT_EQ(Legacy::timeEnabled, 0);
    EXPECT_EQ(Legacy::stageSeconds, 0);
    EXPECT_EQ(videoSettings.dimLimit, 60u * 300);

    Legacy::gameMenu[1].visibleRowOffset = 4;
    Legacy::v4::cameraLockedY            = 3;
    Legacy::stageMode                    = 0;
    Frame(4);
    EXPECT_EQ(Legacy::stageMode, 1);
    EXPECT_EQ(Legacy::gameMenu[1].visibleRowOffset, 0);
    EXPECT_EQ(Legacy::v4::cameraLockedY, 0);
}

TEST(StageClock, TimerTable)
{
    struct Case {
        bool32 enabled;
        int32 frames, hundredths, seconds, minutes;
        int32 expected[4];
    };
    const Case cases[] = {
        { 1, 0, 0, 0, 0, { 1, 1, 0, 0 } },
        { 1, 29, 48, 0, 0, { 30, 50, 0, 0 } },
        { 1, 59, 98, 10, 2, { 0, 0, 11, 2 } },
        { 1, 59, 98, 59, 7, { 0, 0, 0, 8 } },
        { 1, 59, 98, 59, 59, { 0, 0, 0, 0 } },
        { 0, 7, 50, 3, 1, { 30, 50, 3, 1 } }, // stopped: the frame count follows a script's hundredths
        { 0, 0, 99, 0, 0, { 59, 99, 0, 0 } },
    };
    bool32 saved = Legacy::timeEnabled;
    for (const Case &c : cases) {
        Legacy::timeEnabled       = c.enabled;
        Legacy::frameCounter      = c.frames;
        Legacy::stageMilliseconds = c.hundredths;
        Legacy::stageSeconds      = c.seconds;
        Legacy::stageMinutes      = c.minutes;
        Legacy::ProcessSceneTimer();
        const int32 got[4] = { Legacy::frameCounter, Legacy::stageMilliseconds, Legacy::stageSeconds, Legacy::stageMinutes };
        for (int32 i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expected[i]) << c.frames << " " << c.seconds << ":" << c.minutes << " field " << i;
    }
    Legacy::timeEnabled = saved;
}

namespace
{

// A device that presses one button of the combined slot in every input pass.
struct PressingDevice : InputDevice {
    ButtonState ControllerState::*button = nullptr;
    void UpdateInput() override
    {
        if (button)
            (controller[0].*button).press = 1;
    }
    void ProcessInput(int32) override {}
};

} // namespace

TEST(StageInput, AnyFaceStartOrSelectPressIsAnyPress)
{
    ZelkTest::SavedGlobals inputState(inputDeviceList, Legacy::globalVariables[0], Legacy::globalVariablesCount);
    snprintf(Legacy::globalVariables[0].name, 32, "Input.PressButton");
    Legacy::globalVariables[0].value = 7;
    Legacy::globalVariablesCount     = 1;

    PressingDevice device;
    memset(inputDeviceList, 0, sizeof(inputDeviceList));
    inputDeviceList[0] = &device;

    struct Case {
        ButtonState ControllerState::*button;
        bool32 expected;
    };
    const Case cases[] = {
        { nullptr, 0 }, { &ControllerState::buttonA, 1 }, { &ControllerState::buttonZ, 1 }, { &ControllerState::start, 1 },
        { &ControllerState::select, 1 }, { &ControllerState::up, 0 }, { &ControllerState::right, 0 },
    };
    for (const Case &c : cases) {
        device.button = c.button;
        Legacy::ProcessInput();
        EXPECT_EQ(Legacy::anyPress, c.expected);
        EXPECT_EQ(Legacy::globalVariables[0].value, c.expected);
    }

    inputState.Restore();
    memset(controller, 0, sizeof(controller));
}
