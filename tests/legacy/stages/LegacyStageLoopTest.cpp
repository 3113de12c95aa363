/*
 * Runs the v3 and v4 stage loops one frame at a time with their step functions swapped for
 * recorders, so a frame leaves behind a list of step names that can be compared with the expected
 * order. A StageLoop test sets stageMode and the simulated presses, calls Frame, then checks the
 * calls, the mode, the sound channels or other globals. The load tests instead spoil a list of
 * fields with sentinels, run a frame in mode 0 and check what the load reset, both after the frame
 * and at the moment the stage files are read. Tests outside the fixture call the scene timer and
 * the input pass directly. Nearly everything here works on shared globals, so setup and restoring
 * decide whether one case can disturb the next.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageLocal.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"

#include <functional>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// What a recorded frame called, in order; draws and lists carry the screen they went to.
std::vector<std::string> calls;
// Simulated presses. They stay set until a test changes them, so a value left true presses the
// button again on the next frame.
bool pressStart = false, pressC = false;

// Screen 0 adds nothing to the name, other screens add their number: "draw" on screen 0, "draw@1"
// on screen 1.
std::string OnScreen(const char *what) { return std::string(what) + (sceneInfo.currentScreenID ? "@" + std::to_string(sceneInfo.currentScreenID) : ""); }

// Writes the presses afresh on each call, false as well as true, so a press the loop has consumed
// comes back on the next frame while pressC stays true. C goes to two controllers because stepping
// has to clear it on both.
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
// The list number becomes part of the name before the screen is added, so list 7 on screen 1 is
// recorded as "list7@1".
void List(int32 list) { calls.push_back(OnScreen(("list" + std::to_string(list)).c_str())); }
void Overlays() { calls.push_back("overlays"); }
// The arguments are dropped: the tests check that a rectangle was drawn and when, not where or in
// what colour.
void Rect(int32, int32, int32, int32, int32, int32, int32, int32) { calls.push_back("rect"); }

// The entries are matched by position. Many of them have the same signature, so two in the wrong
// order would still compile and only show up as wrong names in the recorded calls.
const Legacy::StageLoopSteps recording = { Input, Load, Objects, Paused, Frozen, TwoPlayer, Cameras, Parallax, Draw, List, Overlays, Rect };

std::string Joined(const std::vector<std::string> &list)
{
    std::string text;
    for (const std::string &s : list) text += (text.empty() ? "" : " ") + s;
    return text;
}
// Zero times gives an empty string, which Then joins without a stray space.
std::string Repeat(const std::string &text, int32 times)
{
    std::string out;
    for (int32 i = 0; i < times; ++i) out += (out.empty() ? "" : " ") + text;
    return out;
}
// A separator is added only when both sides have text, since the expected strings are compared
// exactly.
std::string Then(const std::string &a, const std::string &b) { return a.empty() ? b : (b.empty() ? a : a + " " + b); }

// List 7 comes before list 6 here; the order is part of what is tested.
const std::string pausedLists = "list0 list1 list2 list3 list4 list5 list7 list6";

// Fixture that puts the recorders into both generations and gives each test the same starting
// state.
struct StageLoop : ::testing::Test {
    ZelkTest::SavedGlobals saved;

    void SetUp() override
    {
        // These are the globals that saved.Restore() puts back in TearDown; the others touched
        // below are set again by SetUp or reset by hand.
        saved.Save(channels, engine, videoSettings.screenCount);
        Legacy::v3::state.stageLoopSteps = recording;
        Legacy::v4::state.stageLoopSteps = recording;
        calls.clear();
        pressStart = pressC = false;
        engine.gameSpeed = 1;
        engine.frameStep = false;
        Legacy::pauseEnabled = 1;
        Legacy::timeEnabled  = 1;
        // A leftover fade would add a "rect" to the v3 paused frames that advance, so the expected
        // call lists rely on 0 here.
        Legacy::fadeMode     = 0;
        Legacy::frameCounter = 0;
        videoSettings.screenCount = 1;
        SetChannels();
    }
    void TearDown() override
    {
        // The real steps go back in, otherwise later tests in the same program would run the
        // recorders.
        Legacy::v3::state.stageLoopSteps = Legacy::v3::defaultStageLoopSteps;
        Legacy::v4::state.stageLoopSteps = Legacy::v4::defaultStageLoopSteps;
        saved.Restore();
        Legacy::stageMode         = 0;
        // The load test selects screen 1 as a sentinel, and a failed assertion could leave it
        // selected.
        Legacy::SelectStageScreen(0);
        memset(controller, 0, sizeof(controller));
    }

    // A playing effect, a paused stream and a stream still loading.
    void SetChannels()
    {
        memset(channels, 0, sizeof(channels));
        channels[0].state = CHANNEL_SFX;
        // Already paused, so pausing leaves it unchanged and only resuming shows, by removing the
        // flag.
        channels[1].state = CHANNEL_STREAM | CHANNEL_PAUSED;
        // Neither pausing nor resuming may change a stream that is still loading; TransitionTable
        // checks this in each case.
        channels[2].state = CHANNEL_LOADING_STREAM;
    }

    // Runs one frame of the chosen generation; any number other than 3 means v4.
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
    // What the move does to the channels. SAME is also the expectation whenever no move takes
    // place.
    enum Channels { SAME, PAUSED, RESUMED };
    struct Case {
        int32 generation, state;
        int32 next;       // with Start pressed and pause enabled
        Channels channels;
    };
    // In v4 pausing adds 8 to a running state and resuming takes it off again: 1 goes to 9 and
    // back, 4 to 12 and back. v3 toggles between 1 and 2, and its step states 9 and 10 lead to 1
    // and 2. The 10 to 2 move still resumes the channels, although 2 is the paused state. Rows
    // whose next equals their state must ignore Start.
    const Case cases[] = {
        { 3, 1, 2, PAUSED },   { 3, 2, 1, RESUMED },  { 3, 9, 1, RESUMED },  { 3, 10, 2, RESUMED }, { 3, 3, 3, SAME },
        { 3, 4, 4, SAME },     { 3, 11, 11, SAME },   { 3, 13, 13, SAME },   { 4, 1, 9, PAUSED },   { 4, 2, 10, PAUSED },
        { 4, 3, 11, PAUSED },  { 4, 4, 12, PAUSED },  { 4, 9, 1, RESUMED },  { 4, 10, 2, RESUMED }, { 4, 11, 3, RESUMED },
        { 4, 12, 4, RESUMED }, { 4, 5, 5, SAME },     { 4, 8, 8, SAME },     { 4, 13, 13, SAME },
    };
    for (const Case &c : cases) {
        for (int32 start = 0; start < 2; ++start) {
            for (int32 enabled = 0; enabled < 2; ++enabled) {
                // Set up again for each combination, because the previous frame may have paused or
                // resumed the channels.
                SetChannels();
                Legacy::stageMode    = c.state;
                Legacy::pauseEnabled = enabled;
                // C is not pressed in this test, so the rows for states 9 to 12 also show that
                // Start works on a step frame that does not advance.
                pressStart           = start;
                Frame(c.generation);

                // Start alone is not enough: with pauseEnabled at 0 both the mode and the channels
                // must stay as they were.
                bool moves = start && enabled;
                std::string where = "v" + std::to_string(c.generation) + " state " + std::to_string(c.state) + " start " + std::to_string(start)
                                    + " enabled " + std::to_string(enabled);
                EXPECT_EQ(Legacy::stageMode, moves ? c.next : c.state) << where;
                Channels effect = moves ? c.channels : SAME;
                uint8 sfx = effect == PAUSED ? (CHANNEL_SFX | CHANNEL_PAUSED) : CHANNEL_SFX;
                // Pausing and staying put look the same on this channel, since it starts out
                // paused.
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
        // Builds the expected calls from the number of updates; rows that ignore the argument must
        // give the same calls at each game speed.
        std::string (*expected)(int32 updates);
    };
    // Running states repeat their update but draw once: v3 state 1 at speed 3 gives "objects
    // cameras parallax" three times and then one "draw". A step frame does its work once whatever
    // the speed, and without an advance it records nothing. In v4 state 4 the cameras move out of
    // the repeated part and run with the draw, once for each screen.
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
    // With two screens the "@1" entries become possible, so rows without them show that only
    // screen 0 is drawn. That holds for the v4 step states too: state 2 draws its lists on both
    // screens, state 10 only on the first.
    videoSettings.screenCount = 2;
    for (const Case &c : cases) {
        for (int32 speed : { 0, 1, 3 }) {
            calls.clear();
            engine.gameSpeed     = speed;
            Legacy::stageMode    = c.state;
            Legacy::frameCounter = 0;
            pressC               = c.advance;
            Frame(c.generation);
            // A speed below 1 still gives one update, so 0 and 1 expect the same calls.
            int32 updates = speed < 1 ? 1 : speed;
            EXPECT_EQ(Joined(calls), c.expected(updates)) << "v" << c.generation << " state " << c.state << " speed " << speed;
            // States that draw the second screen must select the first one again before the frame
            // ends.
            EXPECT_EQ(sceneInfo.currentScreenID, 0);
        }
    }
    // The clock runs once per running update.
    Legacy::timeEnabled  = 1;
    // Three updates in one v3 frame bring the counter from 0 to 3, and the v4 frame adds three
    // more to reach 6. The counter is not reset in between.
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
    // Stays true for the second half as well, where the same press is tested after the step's
    // work.
    pressStart        = true;
    Frame(3);
    EXPECT_EQ(Legacy::stageMode, 2);
    // The mode is already 2, yet the calls are those of state 1: the frame finishes the work of
    // the state it began in.
    EXPECT_EQ(Joined(calls), "objects cameras parallax draw");

    // A step frame with an advance runs its update, then Start leaves the step state.
    calls.clear();
    // The move to state 1 must not start a running update in the same frame, so the expected calls
    // hold one object pass only.
    Legacy::stageMode = 9;
    pressC            = true;
    Frame(3);
    EXPECT_EQ(Legacy::stageMode, 1);
    EXPECT_EQ(Joined(calls), "objects cameras draw parallax");
}

TEST_F(StageLoop, ObjectsSeeTheStateTheStartTestLeft)
{
    // The object pass of a frame Start was pressed on sees the state and the channels as the Start
    // test left them where it comes first (the running states), and as they were where it comes
    // after the frame's work (v3 paused, the step states).
    static std::string seen;
    // Only the first object pass after seen is cleared is noted. The variable is static so that
    // this lambda can reach it without capturing anything.
    const auto look = [] {
        if (seen.empty())
            seen = std::to_string(Legacy::stageMode) + ((channels[0].state & CHANNEL_PAUSED) ? " paused" : " playing");
    };
    // The four object steps share one probe, so it does not matter which of them a state calls.
    for (Legacy::StageLoopSteps *steps : { &Legacy::v3::state.stageLoopSteps, &Legacy::v4::state.stageLoopSteps })
        steps->processObjects = steps->processPausedObjects = steps->processFrozenObjects = steps->process2PObjects = look;
    struct Case {
        int32 generation, state;
        const char *seen;
    };
    // Compare v4 state 2 with v3 state 2: the first has already moved to 10 and paused the effect
    // when its objects run, the second still sees 2 and a playing effect.
    const Case cases[] = {
        { 3, 1, "2 paused" },  { 3, 2, "2 playing" },  { 3, 9, "9 playing" },   { 3, 10, "10 playing" }, { 4, 1, "9 paused" },
        { 4, 2, "10 paused" }, { 4, 3, "11 paused" },  { 4, 4, "12 paused" },   { 4, 9, "9 playing" },   { 4, 10, "10 playing" },
        { 4, 11, "11 playing" }, { 4, 12, "12 playing" },
    };
    for (const Case &c : cases) {
        SetChannels();
        seen.clear();
        Legacy::stageMode = c.state;
        // C has to be pressed as well, or the step states would run no objects and seen would stay
        // empty.
        pressStart = pressC = true;
        Frame(c.generation);
        EXPECT_EQ(seen, c.seen) << "v" << c.generation << " state " << c.state;
    }
}

TEST_F(StageLoop, SteppingConsumesTheCPressOrTheStepRequest)
{
    // C steps: the press is taken from both controllers before the objects run.
    Legacy::v4::state.stageLoopSteps.processObjects = [] { calls.push_back(controller[0].buttonC.press || controller[1].buttonC.press ? "pressed" : "clear"); };
    Legacy::stageMode = 9;
    pressC            = true;
    Frame(4);
    EXPECT_EQ(calls[0], "clear");

    // A step request steps without a press, and is used up.
    calls.clear();
    pressC           = false;
    // Takes the place of the press. The third frame below has neither and must record nothing,
    // which shows that one request gives one step.
    engine.frameStep = true;
    Frame(4);
    EXPECT_EQ(calls[0], "clear");
    EXPECT_FALSE(engine.frameStep);
    calls.clear();
    Frame(4);
    EXPECT_TRUE(calls.empty());

    // The prologue runs on every non-load frame: the fade counts down and the layer cache is reset.
    Legacy::fadeMode  = 2;
    // The mode is still 9 with nothing to step, so these two changes come from work done outside
    // the step.
    Legacy::lastXSize = 99;
    Frame(4);
    EXPECT_EQ(Legacy::fadeMode, 1);
    EXPECT_EQ(Legacy::lastXSize, -1);
}

TEST_F(StageLoop, V3PausedAdvanceDrawsTheFadeAgain)
{
    // A negative fade counts as a fade too; only 0 leaves the rectangle out.
    for (int32 fade : { 0, 5, -3 }) {
        calls.clear();
        Legacy::stageMode = 2;
        Legacy::fadeMode  = fade;
        pressC            = true;
        Frame(3);
        // The rectangle comes after the draw and before the overlays, so the overlays are not
        // covered by it.
        std::string expected = fade ? "objects cameras draw rect overlays" : "objects cameras draw overlays";
        EXPECT_EQ(Joined(calls), expected) << fade;
    }
}

TEST_F(StageLoop, V3RunningEndsALimitedFade)
{
    // Palette 3 is made active and assigned to one line; a single running frame has to bring the
    // mode, the active palette and that line back to 0.
    Legacy::paletteMode      = 1;
    Legacy::activePalette    = Legacy::fullPalette[3];
    Legacy::gfxLineBuffer[7] = 3;
    Legacy::stageMode        = 1;
    Frame(3);
    EXPECT_EQ(Legacy::paletteMode, 0);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[0]);
    EXPECT_EQ(Legacy::gfxLineBuffer[7], 0);
}

namespace
{

// One field of the load state's list: how to spoil it with a sentinel and read it back, and what
// each generation's load leaves in it (kept: the sentinel stays).
constexpr int64 kept = INT64_MIN;
// The test reads a field back through value() right after spoiling it. A kept field is compared
// with that reading, so the sentinels need not be listed a second time.
struct LoadField {
    std::string name;
    std::function<void()> spoil;
    std::function<int64()> value;
    int64 v3, v4;
};

// Entries of a table that are not 0.
template <typename T> int64 NonZero(const T *table, size_t count)
{
    // Counting rather than stopping at the first hit lets a failed check show how many entries
    // were left over.
    int64 n = 0;
    for (size_t i = 0; i < count; ++i) n += table[i] != 0;
    return n;
}

// A v3 player as the load state leaves it: cleared, the four flags set, bound to its entity and the
// first animation file.
bool PlayerIsFresh(int32 p)
{
    // Cleared with memset because memcmp also compares padding bytes, which must be 0 on both
    // sides.
    Legacy::v3::Player fresh;
    memset(&fresh, 0, sizeof(fresh));
    fresh.visible = fresh.tileCollisions = fresh.objectInteraction = fresh.gravity = 1;
    // Player p is expected to be bound to the entity with the same number.
    fresh.entityNo      = p;
    fresh.entity        = &Legacy::v3::state.objectEntityList[p];
    fresh.animationFile = &Legacy::animationFileList[0];
    return memcmp(&fresh, &Legacy::v3::state.playerList[p], sizeof(fresh)) == 0;
}

std::vector<LoadField> LoadFields()
{
    std::vector<LoadField> f;
    // Adds a plain number field, spoiled with 77. The inner lambdas copy the field pointer, so
    // they stay valid after this function returns, and the name is copied into a string, so a
    // temporary c_str() is fine as an argument.
    const auto i32 = [&](const char *name, auto *field, int64 v3, int64 v4) {
        f.push_back({ name, [field] { *field = 77; }, [field] { return (int64)*field; }, v3, v4 });
    };
    i32("fadeMode", &Legacy::fadeMode, 0, 0);
    f.push_back({ "gfxLineBuffer", [] { memset(Legacy::gfxLineBuffer, 3, sizeof(Legacy::gfxLineBuffer)); },
                  [] { return NonZero(Legacy::gfxLineBuffer, LEGACY_SCREEN_YSIZE); }, 0, 0 });
    // The distance from the first palette is divided by 0x100 to give a palette number: the
    // sentinel reads as 4, and 0 means the first palette.
    f.push_back({ "activePalette", [] { Legacy::activePalette = Legacy::fullPalette[4]; },
                  [] { return (int64)(Legacy::activePalette - Legacy::fullPalette[0]) / 0x100; }, 0, 0 });
    for (int32 c = 0; c < LEGACY_CAMERA_COUNT; ++c) {
        Legacy::CameraInfo *camera = &Legacy::cameras[c];
        const std::string n = "camera " + std::to_string(c) + " ";
        i32((n + "xpos").c_str(), &camera->xpos, 0, 0);
        i32((n + "ypos").c_str(), &camera->ypos, 0, 0);
        i32((n + "target").c_str(), &camera->target, -1, -1);
        i32((n + "adjustY").c_str(), &camera->adjustY, 0, 0);
        // Two fields in one number: the sentinel reads as 9 * 100 + 9 = 909, and the wanted 100
        // means enabled is 1 and style is 0.
        f.push_back({ n + "enabled, style", [camera] { camera->enabled = camera->style = 9; },
                      [camera] { return (int64)camera->enabled * 100 + camera->style; }, 100, 100 });
    }
    f.push_back({ "currentCamera", [] { Legacy::currentCamera = &Legacy::cameras[1]; },
                  [] { return (int64)(Legacy::currentCamera - Legacy::cameras); }, 0, 0 });
    // The 60 goes with the refresh rate that the load test sets before it runs, giving 18000.
    f.push_back({ "dimLimit", [] { videoSettings.dimLimit = 7; }, [] { return (int64)videoSettings.dimLimit; }, 60 * 300, 60 * 300 });
    i32("xScrollOffset", &Legacy::xScrollOffset, 0, 0);
    i32("yScrollOffset", &Legacy::yScrollOffset, 0, 0);
    // The scroll fields of the v3 state must survive a v4 load; the v4 fields further down are the
    // reverse case.
    i32("v3 yScrollA", &Legacy::v3::state.yScrollA, 0, kept);
    i32("v3 yScrollB", &Legacy::v3::state.yScrollB, 240, kept);
    i32("v3 xScrollA", &Legacy::v3::state.xScrollA, 0, kept);
    i32("v3 xScrollB", &Legacy::v3::state.xScrollB, Legacy::SCREEN_XSIZE, kept);
    i32("v3 yScrollMove", &Legacy::v3::state.yScrollMove, 0, kept);
    i32("cameraShakeX", &Legacy::cameraShakeX, 0, 0);
    i32("cameraShakeY", &Legacy::cameraShakeY, 0, 0);
    i32("vertexCount", &Legacy::vertexCount, 0, 0);
    i32("faceCount", &Legacy::faceCount, 0, 0);
    i32("pauseEnabled", &Legacy::pauseEnabled, 0, 0);
    // The value is 1 for a fresh player and 0 for a spoiled one, so "kept" after a v4 load means
    // it still reads 0.
    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p)
        f.push_back({ "v3 player " + std::to_string(p), [p] { memset(&Legacy::v3::state.playerList[p], 0x5A, sizeof(Legacy::v3::Player)); },
                      [p] { return (int64)PlayerIsFresh(p); }, 1, kept });
    i32("timeEnabled", &Legacy::timeEnabled, 0, 0);
    i32("frameCounter", &Legacy::frameCounter, 0, 0);
    i32("stageMilliseconds", &Legacy::stageMilliseconds, 0, 0);
    i32("stageSeconds", &Legacy::stageSeconds, 0, 0);
    i32("stageMinutes", &Legacy::stageMinutes, 0, 0);
    // Nothing is spoiled here because the mode has to be 0 for the load to run; the test sets it
    // after the spoiling.
    f.push_back({ "stageMode", [] {}, [] { return (int64)Legacy::stageMode; }, 1, 1 });
    // Joins the screen number and the position of currentScreen, so both must agree: the sentinel
    // reads 11, a v3 load gives 0 and a v4 load leaves 11.
    f.push_back({ "screen", [] { Legacy::SelectStageScreen(1); },
                  [] { return (int64)sceneInfo.currentScreenID * 10 + (currentScreen - screens); }, 0, kept });
    for (int32 m = 0; m < LEGACY_TEXTMENU_COUNT; ++m)
        f.push_back({ "v4 menu " + std::to_string(m) + " visibleRowOffset", [m] { Legacy::gameMenu[m].visibleRowOffset = 4; },
                      [m] { return (int64)Legacy::gameMenu[m].visibleRowOffset; }, kept, 0 });
    i32("v4 cameraShift", &Legacy::v4::state.cameraShift, kept, 0);
    i32("v4 cameraLockedY", &Legacy::v4::state.cameraLockedY, kept, 0);

    // The background settings.
    f.push_back({ "layer scrolls and deformation offsets",
                  [] {
                      // The three members are later OR-ed together, so one that was not reset is
                      // enough to count its layer.
                      for (Legacy::TileLayer &layer : Legacy::stageLayouts) layer.scrollPos = layer.deformationOffset = layer.deformationOffsetW = 5;
                      for (Legacy::LayerScrollTrack &track : Legacy::layerScrollTracks) track = { 5, -5 };
                  },
                  [] {
                      int64 n = 0;
                      for (const Legacy::TileLayer &layer : Legacy::stageLayouts) n += (layer.scrollPos | layer.deformationOffset | layer.deformationOffsetW) != 0;
                      for (const Legacy::LayerScrollTrack &track : Legacy::layerScrollTracks) n += (track.stored | track.unwrapped) != 0;
                      return n;
                  },
                  0, 0 });
    f.push_back({ "parallax positions",
                  [] {
                      for (int32 e = 0; e < LEGACY_PARALLAX_COUNT; ++e) Legacy::hParallax.scrollPos[e] = Legacy::vParallax.scrollPos[e] = 5;
                  },
                  [] { return NonZero(Legacy::hParallax.scrollPos, LEGACY_PARALLAX_COUNT) + NonZero(Legacy::vParallax.scrollPos, LEGACY_PARALLAX_COUNT); },
                  0, 0 });
    int32 *const tables[4] = { Legacy::bgDeformationData0, Legacy::bgDeformationData1, Legacy::bgDeformationData2, Legacy::bgDeformationData3 };
    // The table pointer is copied into each lambda, since the tables array is gone once this
    // function returns. Filling with k + 1 leaves no entry at 0, not even the first.
    for (int32 t = 0; t < 4; ++t)
        f.push_back({ "deformation table " + std::to_string(t), [table = tables[t]] { for (int32 k = 0; k < LEGACY_DEFORM_SIZE; ++k) table[k] = k + 1; },
                      [table = tables[t]] { return NonZero(table, LEGACY_DEFORM_SIZE); }, 0, 0 });
    return f;
}

// What every field held when the stage files were read.
std::vector<int64> atStageFiles;
// RecordAtStageFiles takes no arguments and finds the list here. It must be set before a load
// frame runs with that step, and the list must live until the frame is done.
const std::vector<LoadField> *loadFields = nullptr;
// Takes the place of the file loading step and reads the fields in list order, so atStageFiles[i]
// belongs to fields[i].
void RecordAtStageFiles()
{
    calls.push_back("load");
    atStageFiles.clear();
    for (const LoadField &field : *loadFields) atStageFiles.push_back(field.value());
}

} // namespace

TEST_F(StageLoop, LoadStateResetsEveryFieldBeforeTheStageFiles)
{
    const std::vector<LoadField> fields = LoadFields();
    loadFields = &fields;
    Legacy::v3::state.stageLoopSteps.loadStageFiles = Legacy::v4::state.stageLoopSteps.loadStageFiles = RecordAtStageFiles;
    const int32 savedRefreshRate = videoSettings.refreshRate;
    videoSettings.refreshRate    = 60;
    videoSettings.screenCount    = 2;
    for (int32 generation : { 3, 4 }) {
        std::vector<int64> spoiled;
        for (const LoadField &field : fields) {
            field.spoil();
            // Read after each spoil and not assumed, because the reading is often a count or a
            // combined number and not the value written.
            spoiled.push_back(field.value());
        }
        calls.clear();
        // Must come after the spoiling and before the frame, as mode 0 is what selects the load.
        Legacy::stageMode = 0;
        Frame(generation);
        // Stops the test if the load step did not run, since atStageFiles would then have no
        // entries to index below.
        ASSERT_EQ(Joined(calls), "load");
        for (size_t i = 0; i < fields.size(); ++i) {
            const int64 expected = generation == 3 ? fields[i].v3 : fields[i].v4;
            const int64 want = expected == kept ? spoiled[i] : expected;
            EXPECT_EQ(fields[i].value(), want) << "v" << generation << " " << fields[i].name;
            // A reset that came only after the stage files would pass the check above but fail
            // here, and it would overwrite whatever those files had set.
            EXPECT_EQ(atStageFiles[i], want) << "v" << generation << " " << fields[i].name << " when the stage files are read";
        }
    }
    // A v3 load puts back what the v4 one kept.
    Legacy::stageMode = 0;
    Frame(3);
    // Cleared only after the last load, which still goes through RecordAtStageFiles and reads the
    // list.
    loadFields                = nullptr;
    videoSettings.refreshRate = savedRefreshRate;
}

TEST_F(StageLoop, LoadStateRescansChangedMods)
{
    // The mods sort active first, and the active ones are scanned afresh up to the first inactive one.
    const std::vector<ModInfo> savedMods = modList;
    const bool savedChanged = devMenu.modsChanged;
    for (int32 generation : { 3, 4 }) {
        // The inactive mod is put first on purpose, so the active one can only end up at index 0
        // through the sort.
        modList.assign(2, ModInfo{});
        modList[0].id = "off";
        modList[0].fileMap["data/a.bin"] = "x";
        modList[1].id     = "on";
        modList[1].active = true;
        modList[1].fileMap["data/b.bin"] = "y";
        devMenu.modsChanged = true;
        Legacy::stageMode   = 0;
        Frame(generation);
        ASSERT_EQ(modList[0].id, "on") << generation;
        // The made-up entry is dropped by the fresh scan, while the inactive mod behind it keeps
        // its own because the scan stops there.
        EXPECT_TRUE(modList[0].fileMap.empty()) << generation;
        EXPECT_EQ(modList[1].fileMap.size(), 1u) << generation;

        // Unchanged mods are left as they are.
        modList[0].fileMap["data/b.bin"] = "y";
        devMenu.modsChanged = false;
        Legacy::stageMode   = 0;
        Frame(generation);
        EXPECT_EQ(modList[0].fileMap.size(), 1u) << generation;
    }
    modList             = savedMods;
    devMenu.modsChanged = savedChanged;
}

TEST(StageClock, TimerTable)
{
    struct Case {
        bool32 enabled;
        int32 frames, hundredths, seconds, minutes;
        int32 expected[4];
    };
    // The rows fit 60 frames a second. While running, the hundredths come from the new frame
    // count: 29 becomes 30, and 30 * 100 / 60 = 50 replaces the old 48. Frame 59 wraps to 0 and
    // carries into the seconds, then the minutes, and 59:59 returns to 0:00. While stopped it goes
    // the other way: 99 * 60 / 100 = 59.4, cut to 59.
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
    // Chooses the member to press; null presses nothing, which gives the case without input.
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
    // The global variable slot and the count are saved along with the devices, because the test
    // puts its own variable in their place.
    ZelkTest::SavedGlobals inputState(inputDeviceList, Legacy::globalVariables[0], Legacy::globalVariablesCount);
    snprintf(Legacy::globalVariables[0].name, 32, "Input.PressButton");
    // Neither 0 nor 1, so the first row, which expects 0, also shows that the variable is written
    // when nothing is pressed.
    Legacy::globalVariables[0].value = 7;
    Legacy::globalVariablesCount     = 1;

    PressingDevice device;
    memset(inputDeviceList, 0, sizeof(inputDeviceList));
    inputDeviceList[0] = &device;

    struct Case {
        ButtonState ControllerState::*button;
        bool32 expected;
    };
    // Face buttons, Start and Select count as a press, directions do not. The direction rows come
    // after pressed ones, so they also fail if an earlier press lingers.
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

    // Done before the function ends, while device still exists, so the list does not keep a
    // pointer to a destroyed local.
    inputState.Restore();
    memset(controller, 0, sizeof(controller));
}
