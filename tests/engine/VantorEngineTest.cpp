/*
 * Drives the engine through its command line, start-up, main loop and legacy start against a test
 * device that records calls and lets a test script the clock and the number of passes. The
 * start-up tests run RunVantorEngine whole, from arguments to exit status, and end because the
 * device closes its window or refuses to open it. The EngineLoop tests skip start-up: their
 * fixture marks the engine as initialised and running, then a test calls a single pass, mod reload
 * or debug command. The engine keeps its state in process-wide globals, so every test holds an
 * EngineGlobals and sets the values it depends on before the call.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "DataPackWriter.hpp"
#include "FileWriter.hpp"
#include "GameConfigWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "core/CoreHooks.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/Debug.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Scene3D.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "scene/Scene.hpp"
#include "support/TempFolder.hpp"
#include "support/TestRenderDevice.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Zelk;
using ZelkTest::testDevice;

namespace
{

// Saves and restores the engine-wide records a loop test changes, so tests can run in one process.
struct EngineGlobals {
    // Only the records listed here are put back. A test that touches others, such as the data pack
    // tables, screens[0], coreHooks or viewableVarCount, has to save them itself.
    ZelkTest::SavedGlobals saved{ engine, sceneInfo, videoSettings, customSettings, devMenu, channels, controller, triggerL,
                                  triggerR, Legacy::gameMode, Legacy::stageMode, currentSceneFolder, currentSceneID,
                                  SKU::userFileDir, forceHardReset, gameVerInfo, SKU::curSKU };

    ~EngineGlobals()
    {
        saved.Restore();
        // isRunning is not among the saved records, so it is forced to false rather than restored.
        // A fixture test leaves it true, and a later test would otherwise begin with a loop that
        // counts as running.
        RenderDeviceBase::isRunning = false;
    }
};

// A fresh folder that serves as the user directory (log.txt, Settings.ini, Data/).
struct TempUserDir : ZelkTest::UserFolder {
    TempUserDir() : UserFolder("engine") {}
};

// A user folder with an empty Data/ folder: something to run, for the start-ups that must reach the
// window.
struct TempGameDir : TempUserDir {
    // The folder name is appended without a separator, so path has to end in one already. The same
    // holds for each dir.path + name in the tests.
    TempGameDir() { std::filesystem::create_directories(path + "Data"); }
};

// A file that cannot be opened yields an empty string, not an error. A check that expects some
// text in a missing log.txt therefore fails normally, while a check that expects text to be absent
// would pass.
std::string ReadText(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Runs the engine on the test device with `args` after the program name; what it wrote to standard
// error goes into *errors.
int32 RunCapturingErrors(std::vector<std::string> args, std::string *errors)
{
    // args is a copy, so the caller's list stays as it was. The program name goes in before the
    // pointers are taken, because inserting later could move the strings and leave argv pointing
    // at old memory.
    args.insert(args.begin(), "zelk");
    std::vector<char *> argv;
    // Each pointer refers to the buffer of a string in args, which stays alive and unchanged in
    // size until the engine returns.
    for (std::string &arg : args) argv.push_back(arg.data());
    ::testing::internal::CaptureStderr();
    int32 result = RunVantorEngine((int32)argv.size(), argv.data());
    *errors      = ::testing::internal::GetCapturedStderr();
    return result;
}

// Puts the engine in the state it has after a successful start, without running one. Members are
// built before SetUp and destroyed after TearDown in reverse order, so the globals are captured
// before the temporary folder exists and restored after it is gone.
class EngineLoop : public ::testing::Test
{
protected:
    EngineGlobals saved;
    TempUserDir dir;
    void SetUp() override
    {
        ZelkTest::ResetTestDevice();
        // Creates the user core whose focusState the focus tests write through SKU::userCore. It
        // must exist before a test body runs, and TearDown releases it.
        SKU::InitUserCore();
        // Zero is the idle state, so a test only has to set the channels it cares about and the
        // others count as silent.
        memset(channels, 0, sizeof(channels));
        engine.initialized = true;
        engine.suspended = false;
        videoSettings.windowState = 1;
        RenderDeviceBase::isRunning = true;
        testDevice.clockStepPerPoll = 1.0; // every pass passes the frame cap
    }
    void TearDown() override { SKU::ReleaseUserCore(); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Command line

struct ArgumentCase {
    // The strings are literals and reach ParseArguments through a const_cast, so the parser may
    // read them but must not write to them.
    std::vector<const char *> args;
    const char *folder;
    const char *id;
    uint8 filter;
    bool console;
};

// Keys are searched for anywhere in an argument, so xyzfilter=12 sets the filter, and the program
// name is searched too. When a key comes twice the later argument wins: stage=A then stage=B gives
// B.
TEST(EngineCommandLine, ArgumentTable)
{
    // Expected values follow the size of the target. A folder keeps 15 characters, so a name of 17
    // letters ends at O. The filter keeps the low 8 bits: 300 - 256 = 44, and -1 becomes 0xFF.
    // Number parsing skips leading blanks, accepts a sign and stops at the first other character,
    // so "+7x" is 7 and "abc" is 0.
    const ArgumentCase cases[] = {
        { { "zelk" }, "", "", 0, false },
        { { "zelk", "stage=ABCDEFGHIJKLMNOPQ" }, "ABCDEFGHIJKLMNO", "", 0, false },
        { { "zelk", "stage=GHZ;scene=2" }, "GHZ", "2", 0, false },
        { { "zelk", "scene=1;stage=MMZ;filter=5" }, "MMZ", "1", 5, false },
        { { "zelk", "xyzfilter=12" }, "", "", 12, false },
        { { "zelk", "filter=abc" }, "", "", 0, false },
        { { "zelk", "filter=300" }, "", "", 44, false },
        { { "zelk", "filter=  -1" }, "", "", 0xFF, false },
        { { "zelk", "filter=+7x" }, "", "", 7, false },
        // Seventeen digits: only sixteen are read, in 64 bits (1234567890123456 & 0xFF == 0xC0).
        { { "zelk", "filter=12345678901234567" }, "", "", 0xC0, false },
        { { "zelk", "stage=A", "stage=B" }, "B", "", 0, false },
        { { "stage=FROMPROGRAMNAME" }, "FROMPROGRAMNAME", "", 0, false },
        { { "zelk", "console=true" }, "", "", 0, true },
        { { "zelk", "console=false" }, "", "", 0, false },
        { { "zelk", "--opts=console=true;stage=X" }, "X", "", 0, true },
    };

    for (const ArgumentCase &c : cases) {
        EngineGlobals saved;
        TempUserDir dir;
        engine.devMenu = false;
        engine.consoleEnabled = false;
        // These leftovers must disappear even when no argument names them: the row with only the
        // program name expects two empty strings and filter 0. That proves the parser clears its
        // targets first instead of keeping old values.
        strcpy(currentSceneFolder, "OLD");
        strcpy(currentSceneID, "OLD");
        sceneInfo.filter = 99;

        ParseArguments((int32)c.args.size(), const_cast<char **>(c.args.data()));

        std::string where = c.args.back();
        EXPECT_STREQ(currentSceneFolder, c.folder) << where;
        EXPECT_STREQ(currentSceneID, c.id) << where;
        EXPECT_EQ(sceneInfo.filter, c.filter) << where;
        // One argument controls both flags. They start false, so the table shows that console=true
        // sets both and that console=false leaves both off.
        EXPECT_EQ(engine.devMenu != 0, c.console) << where;
        EXPECT_EQ(engine.consoleEnabled != 0, c.console) << where;
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down on the test device

TEST(EngineStartup, RunsFramesUntilTheWindowClosesAndReturnsZero)
{
    EngineGlobals saved;
    TempGameDir dir;
    ZelkTest::ResetTestDevice();
    testDevice.passesBeforeClose = 10;
    testDevice.clockStepPerPoll = 1.0;

    char program[] = "zelk";
    char *argv[] = { program };
    EXPECT_EQ(RunVantorEngine(1, argv), 0);

    // Eleven event calls stand against ten loop frames: the loop handles events before it draws,
    // and the call that closes the window is not followed by a frame.
    EXPECT_EQ(testDevice.eventCalls, 11);
    // One frame per pass, and the closing frame of the mod loading box of each of the two mod passes.
    EXPECT_EQ(testDevice.flips, 10 + 2);
    EXPECT_EQ(engine.version, 5);
    EXPECT_TRUE(engine.initialized);
    ASSERT_FALSE(testDevice.calls.empty());
    EXPECT_EQ(testDevice.calls.front(), "Init");
    EXPECT_EQ(testDevice.calls.back(), "Release");
    // Init and Release are pinned to the two ends of the call list, but the title may be set at
    // any point between them, so it is searched for.
    EXPECT_NE(std::find(testDevice.calls.begin(), testDevice.calls.end(), "Title:Zelkv5U"), testDevice.calls.end());
    EXPECT_TRUE(std::filesystem::exists(dir.path + "log.txt"));
}

TEST(EngineStartup, InstallsTheLogScreenEffects)
{
    EngineGlobals saved;
    TempGameDir dir;
    ZelkTest::ResetTestDevice();
    // A window that fails to open ends the run before the loop, which is enough here because the
    // hook has to be installed by then.
    testDevice.initResult = false;
    LogScreenEffect installed = coreHooks.logScreenEffect;
    // Cleared first, so that a hook left by an earlier run in this process cannot satisfy the
    // check. The old pointer is put back at the end.
    coreHooks.logScreenEffect = nullptr;

    char program[] = "zelk";
    char *argv[] = { program };
    RunVantorEngine(1, argv);

    EXPECT_EQ(coreHooks.logScreenEffect, &ApplyLogScreenEffect);
    coreHooks.logScreenEffect = installed;
}

TEST(EngineStartup, WindowFailureSkipsTheLoopButStillShutsDown)
{
    EngineGlobals saved;
    TempGameDir dir;
    ZelkTest::ResetTestDevice();
    testDevice.initResult = false;
    engine.initialized = false;

    char program[] = "zelk";
    char *argv[] = { program };
    EXPECT_EQ(RunVantorEngine(1, argv), 1) << "a window that cannot be opened ends the program with a failure status";

    EXPECT_EQ(testDevice.eventCalls, 0);
    EXPECT_FALSE(engine.initialized);
    // The whole list is compared, so any other recorded call, such as setting a title, would fail
    // the test too. Release is expected even though Init failed.
    EXPECT_EQ(testDevice.calls, (std::vector<std::string>{ "Init", "Release" }));
}

TEST(EngineStartup, FrameCapLetsOnePassThroughPerRefreshInterval)
{
    EngineGlobals saved;
    TempGameDir dir;
    ZelkTest::ResetTestDevice();
    videoSettings.refreshRate = 60;
    testDevice.clockStepPerPoll = 1.0 / 240.0; // four polls per frame interval
    testDevice.passesBeforeClose = 400;

    char program[] = "zelk";
    char *argv[] = { program };
    RunVantorEngine(1, argv);

    // 400 polls over 400/240 seconds: about 100 frames at 60 per second, never one per poll; and the
    // closing frames of the two mod passes' loading boxes.
    EXPECT_GE(testDevice.flips, 98 + 2);
    // The bounds leave a little room around 100 because 1/240 and 1/60 have no exact binary form,
    // and rounding can push a frame to the next poll.
    EXPECT_LE(testDevice.flips, 101 + 2);
}

TEST(EngineStartup, AFolderWithNothingToRunEndsWithoutAWindow)
{
    // Game data, a data pack or a game-logic library (run from a folder without data, as game logic
    // that draws everything itself) is something to run; a folder with none ends with status 1 and
    // the reason on standard error, before any window is opened.
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(BuildDataPack(&pack, '5', { { "Data/Game/GameConfig.bin", MakeGameConfig({}) } }, &error)) << error;
    struct Case {
        const char *what;
        const char *file; // written into the folder; null: nothing
        std::vector<uint8_t> bytes;
        bool runs;
    } cases[] = {
        { "an empty folder", nullptr, {}, false },
        { "a folder of other files", "notes.txt", { 'h', 'i' }, false },
        { "a data pack that is refused", "Data.zelk", { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k' }, false },
        { "a Data folder", "Data/Readme.txt", { 'h', 'i' }, true },
        { "a data pack", "Data.zelk", pack, true },
        { "a game-logic library", "libGame.so", { 'x' }, true },
    };
    for (const Case &c : cases) {
        EngineGlobals saved;
        // An accepted pack registers itself in these tables. Without the reset below, a pack from
        // an earlier case or test could make an empty folder look as if it had something to run.
        ZelkTest::SavedGlobals packs{ dataPacks, dataFileList, dataPackCount, dataFileListCount, useDataPack };
        TempUserDir dir;
        dataPackCount = dataFileListCount = 0;
        useDataPack                       = false;
        ZelkTest::ResetTestDevice();
        testDevice.passesBeforeClose = 2;
        testDevice.clockStepPerPoll  = 1.0;
        if (c.file) {
            ASSERT_TRUE(WriteBytesToFile(dir.path + c.file, c.bytes));
        }

        std::string errors;
        EXPECT_EQ(RunCapturingErrors({}, &errors), c.runs ? 0 : 1) << c.what;
        // The empty check comes first because front() on an empty vector is undefined. Comparing
        // with c.runs tests both directions: Init is the first call when there is something to
        // run, and is not when there is nothing.
        EXPECT_EQ(!testDevice.calls.empty() && testDevice.calls.front() == "Init", c.runs) << c.what;
        EXPECT_EQ(errors.find("zelk: no game in ") != std::string::npos, !c.runs) << c.what << ": " << errors;
        if (!c.runs) {
            std::string log = ReadText(dir.path + "log.txt");
            EXPECT_NE(log.find("nor the game logic libGame.so"), std::string::npos) << c.what << "\n" << log;
            // Both sides are booleans, so the refusal sentence must appear for the refused pack
            // and be absent for the other failing folders. c.file is tested before strcmp because
            // the empty folder has a null file. The valid pack has the same name but does not get
            // here, since it runs.
            EXPECT_EQ(log.find("its data pack Data.zelk was refused (log.txt says why)") != std::string::npos, c.file && !strcmp(c.file, "Data.zelk"))
                << c.what << "\n" << log;
        }
    }
}

TEST(EngineStartup, AGameWithoutItsConfigurationShowsWhyInTheWindow)
{
    // The configuration loader finds nothing: the fatal screen, whose Start closes the program, holds
    // the reason, for each generation in its own way. Without game data nothing is missing.
    std::vector<uint8_t> legacyPack, badPack;
    std::string error;
    ASSERT_TRUE(BuildDataPack(&legacyPack, '4', { { "Data/Stages/Some/Act1.bin", { 1 } } }, &error)) << error;
    // A pack named v5 whose configuration is of the older layout is refused by the v5 loader.
    LegacyGameConfigDescription older;
    // The pack is marked '5' while its configuration has the generation 4 layout, so the pack
    // itself is accepted and the refusal comes from the configuration loader.
    older.generation = 4;
    ASSERT_TRUE(BuildDataPack(&badPack, '5', { { "Data/Game/GameConfig.bin", MakeLegacyGameConfig(older) } }, &error)) << error;
    struct Case {
        const char *what;
        const char *file;
        std::vector<uint8_t> bytes;
        // The legacy text contains a line break where the v5 text has a space, so each string has
        // to match its own generation's message exactly.
        const char *problem; // in the log and on the screen; null: none
    } cases[] = {
        { "a Data folder without it", "Data/Readme.txt", { 'h', 'i' }, "Data/Game/GameConfig.bin is missing or cannot be read" },
        { "a v5 pack with an older one", "Data.zelk", badPack, "Data/Game/GameConfig.bin is refused: not a v5 configuration" },
        { "a v4 pack without it", "Data.zelk", legacyPack, "Data/Game/GameConfig.bin\nis missing or cannot be read" },
        { "game logic without data", "libGame.so", { 'x' }, nullptr },
    };
    for (const Case &c : cases) {
        EngineGlobals saved;
        ZelkTest::SavedGlobals packs{ dataPacks, dataFileList, dataPackCount, dataFileListCount, useDataPack };
        TempUserDir dir;
        dataPackCount = dataFileListCount = 0;
        useDataPack                       = false;
        ZelkTest::ResetTestDevice();
        testDevice.passesBeforeClose = 3;
        testDevice.clockStepPerPoll  = 1.0;
        ASSERT_TRUE(WriteBytesToFile(dir.path + c.file, c.bytes));
        // The test device leaves the screen's size to the test.
        ZelkTest::SavedGlobals screen{ screens[0] };
        // The pitch is wider than the visible width, 432 against 424, so rows must be addressed by
        // pitch: row 120 starts at 120 * 432 = 51840, the pixel read below.
        screens[0].size   = { 424, 240 };
        screens[0].center = { 212, 120 };
        screens[0].pitch  = 432;
        screens[0].clipBoundX1 = screens[0].clipBoundY1 = 0;
        screens[0].clipBoundX2 = 424;
        screens[0].clipBoundY2 = 240;
        // The buffer is blanked and dimLimit zeroed so that a red pixel or a non-zero limit
        // afterwards can only come from this run.
        memset(screens[0].frameBuffer, 0, sizeof(screens[0].frameBuffer));
        videoSettings.dimLimit = 0;

        std::string errors;
        // The status is 0 even when the game cannot start: a window was opened, it showed the
        // reason, and it was closed in the ordinary way.
        EXPECT_EQ(RunCapturingErrors({}, &errors), 0) << c.what;
        std::string log = ReadText(dir.path + "log.txt");
        EXPECT_EQ(log.find("The game cannot start") != std::string::npos, c.problem != nullptr) << c.what << "\n" << log;
        if (c.problem) {
            EXPECT_NE(log.find(c.problem), std::string::npos) << c.what << "\n" << log;
        }
        // The version is what the run itself settled on, so the v4 pack takes this branch and the
        // other cases take the one below. Legacy reports through its script error mode, v5 through
        // the scene state.
        if (IsLegacyVersion(engine.version)) {
            EXPECT_EQ(Legacy::gameMode, Legacy::LEGACY_MODE_SCRIPTERROR) << c.what;
            EXPECT_NE(std::string(Legacy::scriptErrorMessage).find("The game cannot start"), std::string::npos) << c.what;
        }
        else {
            // Compared as booleans so that game logic without data is also checked: it has no
            // problem to report and must not end in the fatal state.
            EXPECT_EQ(sceneInfo.state == STATE_FATAL, c.problem != nullptr) << c.what;
            // The fatal screen's red band crosses the middle of the screen, and is not dimmed at once.
            EXPECT_EQ(screens[0].frameBuffer[120 * screens[0].pitch] == PackRGB565(0xF00000), c.problem != nullptr) << c.what;
            EXPECT_EQ(videoSettings.dimLimit != 0, c.problem != nullptr) << c.what;
        }
    }
}

// Arguments are split at semicolons, and a part is accepted if it contains a known key, so
// xscene=1 passes and only bogus is named in "console=true;filter=3;bogus". The console switch is
// known only as console=true, which is why console=false is reported. A stage and a scene are
// judged together, even when they come from separate arguments.
TEST(EngineStartup, ArgumentsAndScenesTheGameCannotUseAreNamed)
{
    // The game: one scene, "Start" of folder Real, whose scene file is there.
    GameConfigDescription config;
    config.categories = { { "Main", { { "Start", "Real", "1" } } } };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> named; // each line on standard error after "zelk: "
    } cases[] = {
        { { "--version" }, { "unknown argument \"--version\" is ignored (zelk --help lists the arguments)" } },
        { { "bogus", "console=false" }, { "unknown argument \"bogus\"", "unknown argument \"console=false\"" } },
        { { "console=true;filter=3;bogus" }, { "unknown argument \"bogus\"" } },
        { { "stage=Nope" }, { "stage=Nope is ignored without scene=ID: the game starts at its own first scene" } },
        { { "scene=9" }, { "scene=9 is ignored without stage=FOLDER" } },
        { { "stage=Nope;scene=1" }, { "stage=Nope;scene=1: the game has no Data/Stages/Nope/Scene1.bin, so that scene starts empty" } },
        { { "stage=Real", "scene=2" }, { "stage=Real;scene=2: the game has no Data/Stages/Real/Scene2.bin" } },
        // What the program knows, and a scene the game has, are not named.
        { { "stage=Real;scene=1", "filter=2", "console=true" }, {} },
        { { "--opts=console=true;stage=Real", "xscene=1" }, {} },
    };
    for (const Case &c : cases) {
        EngineGlobals saved;
        TempGameDir dir;
        ZelkTest::ResetTestDevice();
        testDevice.passesBeforeClose = 1;
        testDevice.clockStepPerPoll  = 1.0;
        ASSERT_TRUE(WriteBytesToFile(dir.path + "Data/Game/GameConfig.bin", MakeGameConfig(config)));
        ASSERT_TRUE(WriteBytesToFile(dir.path + "Data/Stages/Real/Scene1.bin", { 0 }));
        std::string where = c.args.front();

        std::string errors;
        EXPECT_EQ(RunCapturingErrors(c.args, &errors), 0) << where;
        int32 lines = 0;
        // Counts messages by their prefix, moving one character past each hit so the search
        // advances. The hint "(zelk --help" is not counted because no colon follows the name. An
        // equal count rules out messages the table does not list.
        for (size_t at = errors.find("zelk: "); at != std::string::npos; at = errors.find("zelk: ", at + 1)) ++lines;
        EXPECT_EQ(lines, (int32)c.named.size()) << where << ": " << errors;
        for (const std::string &line : c.named) {
            EXPECT_NE(errors.find("zelk: " + line), std::string::npos) << where << ": " << errors;
            EXPECT_NE(ReadText(dir.path + "log.txt").find(line), std::string::npos) << where;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Focus

TEST_F(EngineLoop, FocusLossPausesPlayingChannelsAndRegainResumesOnlyThose)
{
    const uint8 before[] = { CHANNEL_IDLE, CHANNEL_SFX, CHANNEL_STREAM, CHANNEL_LOADING_STREAM, CHANNEL_SFX | CHANNEL_PAUSED };
    const uint8 whileLost[] = { CHANNEL_PAUSED, CHANNEL_SFX | CHANNEL_PAUSED, CHANNEL_STREAM | CHANNEL_PAUSED,
                                CHANNEL_LOADING_STREAM, CHANNEL_SFX | CHANNEL_PAUSED };
    // The mark records which channels regain may resume. Channel 1 goes from SFX to SFX | PAUSED
    // with mark 1 and comes back as SFX. Channel 4 was already paused, gets mark 0 and stays
    // paused. Channel 3 is still loading: it is marked, but its state is left alone.
    const uint8 marked[] = { 1, 1, 1, 1, 0 };
    const uint8 after[] = { CHANNEL_IDLE, CHANNEL_SFX, CHANNEL_STREAM, CHANNEL_LOADING_STREAM, CHANNEL_SFX | CHANNEL_PAUSED };

    for (int32 c = 0; c < 5; ++c) channels[c].state = before[c];

    SKU::userCore->focusState = 1;
    // Taken as a baseline so that the check measures this one pass. While focus is lost, a pass
    // flips once and copies nothing.
    int32 flips = testDevice.flips;
    RunMainLoopPass();
    EXPECT_EQ(engine.focusState, 1);
    EXPECT_EQ(testDevice.flips, flips + 1); // only presents
    EXPECT_EQ(testDevice.copies, 0);
    for (int32 c = 0; c < 5; ++c) {
        EXPECT_EQ(channels[c].state, whileLost[c]) << "channel " << c;
        EXPECT_EQ(engine.focusPausedChannels[c], marked[c]) << "channel " << c;
    }

    // A second lost pass changes nothing more.
    RunMainLoopPass();
    // Pausing must happen only on the change of focus. If each lost pass marked channels afresh,
    // those paused by the first pass would look paused beforehand, lose their marks and stay
    // silent after regain.
    for (int32 c = 0; c < 5; ++c) EXPECT_EQ(channels[c].state, whileLost[c]) << "channel " << c;

    SKU::userCore->focusState = 0;
    RunMainLoopPass();
    EXPECT_EQ(engine.focusState, 0);
    for (int32 c = 0; c < 5; ++c) {
        EXPECT_EQ(channels[c].state, after[c]) << "channel " << c;
        EXPECT_EQ(engine.focusPausedChannels[c], 0) << "channel " << c;
    }
}

TEST_F(EngineLoop, FocusPauseDisabledBySetting)
{
    customSettings.disableFocusPause = true;
    channels[0].state = CHANNEL_SFX;
    SKU::userCore->focusState = 1;
    RunMainLoopPass();
    // The setting keeps the engine from registering the loss at all, though the user core reports
    // it, so the pass does more than leave the channels playing.
    EXPECT_EQ(engine.focusState, 0);
    EXPECT_EQ(channels[0].state, CHANNEL_SFX);
}

// ---------------------------------------------------------------------------------------------
// Mod reload

TEST_F(EngineLoop, ModReloadWaitsUntilTheDeveloperMenuCloses)
{
    engine.version = 5;
    devMenu.modsChanged = true;
    sceneInfo.state = STATE_DEVMENU;
    forceHardReset = false;
    channels[0].state = CHANNEL_SFX;
    channels[1].state = CHANNEL_LOADING_STREAM;

    RunMainLoopPass();
    // The request stays pending instead of being dropped, so the first pass after the menu has
    // closed can carry it out.
    EXPECT_TRUE(devMenu.modsChanged);
    EXPECT_FALSE(forceHardReset);

    sceneInfo.state = STATE_RUNNING;
    sceneInfo.listPos = 7;
    RunMainLoopPass();
    EXPECT_FALSE(devMenu.modsChanged);
    EXPECT_TRUE(forceHardReset);
    // The reload leaves the engine in the load state, and the same pass goes on into the frame: a
    // game without a scene list then has nothing to load and idles.
    EXPECT_EQ(sceneInfo.state, STATE_NONE);
    EXPECT_EQ(engine.version, 5);
    // The reload stops the sound effect but leaves the loading channel as it is, the same
    // exception the focus pause makes.
    EXPECT_EQ(channels[0].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[1].state, CHANNEL_LOADING_STREAM);
}

// From the load state, list position 9 and category 3 survive; from a running scene both return to
// 0. classCount stays 12 either way, so the reload must not wipe sceneInfo as a whole.
TEST_F(EngineLoop, ModReloadRestoresTheScenePositionOnlyFromTheLoadState)
{
    struct Case {
        uint8 state;
        bool restored;
    } cases[] = { { STATE_LOAD, true }, { STATE_RUNNING, false } };

    for (const Case &c : cases) {
        engine.version = 5;
        sceneInfo.state = c.state;
        sceneInfo.listPos = 9;
        sceneInfo.activeCategory = 3;
        sceneInfo.classCount = 12;
        // Meshes and 3D scenes live in the stage pool the reload empties: even global ones go.
        modelList[4].scope   = SCENE3D_SCOPE_GLOBAL;
        scene3DList[1].scope = SCENE3D_SCOPE_GLOBAL;
        ReloadModsInPlace();
        EXPECT_EQ(modelList[4].scope, SCENE3D_SCOPE_NONE);
        EXPECT_EQ(scene3DList[1].scope, SCENE3D_SCOPE_NONE);
        EXPECT_EQ(sceneInfo.classCount, 12);
        EXPECT_EQ(sceneInfo.listPos, c.restored ? 9 : 0) << (int)c.state;
        EXPECT_EQ(sceneInfo.activeCategory, c.restored ? 3 : 0) << (int)c.state;
    }
}

// ---------------------------------------------------------------------------------------------
// Debug pad

struct PadCase {
    const char *what;
    uint8 version;
    // Holds a sceneInfo.state for version 5 and a Legacy::stageMode for versions 3 and 4;
    // stateAfter is read back from the same place.
    int32 stateBefore;
    bool bumperL, triggerL, triggerR, bumperRPress;
    int32 speedBefore;
    int32 stateAfter;
    int32 speedAfter;
    bool frameStep;
};

TEST_F(EngineLoop, DebugPadTable)
{
    // Stepping is an offset on the normal state: 4 in version 5 (1 becomes 5, 6 returns to 2) and
    // 8 in the legacy engines (2 becomes 10, 12 returns to 4). States without a stepping twin must
    // pass through unchanged, whether LB is held or not. Fast-forward sets speed 8 and falls back
    // to 1 once LB is released, even with RT still held.
    const PadCase cases[] = {
        { "LB+LT steps a running game", 5, 1, true, true, false, false, 1, 5, 1, false },
        { "LB+LT+RB press requests one step", 5, 5, true, true, false, true, 1, 5, 1, true },
        { "LB released leaves stepping", 5, 5, false, false, false, false, 8, 1, 1, false },
        { "LB alone clears step", 5, 6, true, false, false, false, 1, 2, 1, false },
        { "LB+RT fast-forwards", 5, 1, true, false, true, false, 1, 1, 8, false },
        { "fast-forward ends with LB", 5, 1, false, false, true, false, 8, 1, 1, false },
        { "error screen is not a step state", 5, STATE_ERROR, true, true, false, false, 1, STATE_ERROR, 1, false },
        { "fatal screen kept when LB released", 5, STATE_FATAL, false, false, false, false, 1, STATE_FATAL, 1, false },
        { "video kept", 5, STATE_VIDEO, true, true, false, false, 1, STATE_VIDEO, 1, false },
        { "menu kept", 5, STATE_DEVMENU, true, true, false, false, 1, STATE_DEVMENU, 1, false },
        { "finished kept", 5, STATE_FINISHED, false, false, false, false, 1, STATE_FINISHED, 1, false },
        { "load state kept", 5, STATE_STEP, false, false, false, false, 1, STATE_STEP, 1, false },
        { "legacy stage steps", 4, 2, true, true, false, false, 1, 10, 1, false },
        { "legacy step cleared", 3, 12, false, false, false, false, 1, 4, 1, false },
        { "legacy mode 13 kept", 4, 13, true, true, false, false, 1, 13, 1, false },
        { "legacy load mode kept", 4, 0, true, true, false, false, 1, 0, 1, false },
    };

    customSettings.enableControllerDebugging = true;
    for (const PadCase &c : cases) {
        engine.version = c.version;
        engine.gameSpeed = c.speedBefore;
        // Cleared for each row, because only an RB press while stepping may set it and a request
        // from the row before would hide a missing one.
        engine.frameStep = false;
        if (c.version == 5)
            sceneInfo.state = (uint8)c.stateBefore;
        else
            Legacy::stageMode = c.stateBefore;
        Legacy::gameMode = 1;
        triggerL[1].bumper.down = c.bumperL;
        triggerL[1].trigger.down = c.triggerL;
        triggerL[1].triggerDelta = 0;
        triggerR[1].trigger.down = false;
        // The left trigger is held through its down flag with a zero delta, the right one through
        // its delta with down false, so the table covers both ways a trigger can count as held.
        triggerR[1].triggerDelta = c.triggerR ? 0.5f : 0.0f;
        triggerR[1].bumper.press = c.bumperRPress;
        controller[1].select.press = false;

        ProcessDebugCommands();

        int32 state = c.version == 5 ? sceneInfo.state : Legacy::stageMode;
        EXPECT_EQ(state, c.stateAfter) << c.what;
        EXPECT_EQ(engine.gameSpeed, c.speedAfter) << c.what;
        EXPECT_EQ(engine.frameStep != 0, c.frameStep) << c.what;
    }
}

// Holds the same buttons that step a running game in the first row of the table, so the setting
// alone makes the difference.
TEST_F(EngineLoop, DebugPadNeedsTheControllerDebuggingSetting)
{
    customSettings.enableControllerDebugging = false;
    engine.version = 5;
    sceneInfo.state = STATE_RUNNING;
    triggerL[1].bumper.down = true;
    triggerL[1].trigger.down = true;
    ProcessDebugCommands();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
}

// ---------------------------------------------------------------------------------------------
// Legacy engine start

TEST(EngineInit, LegacyLanguageNumbering)
{
    // Version 3 passes 0 to 5 through unchanged. Version 4 also maps 6, 7 and 8 to 8, 10 and 9,
    // which is not in ascending order. Values outside the range, including negative ones, fall
    // back to 0.
    struct Case {
        uint8 version;
        int32 language;
        int32 legacy;
    } cases[] = {
        { 3, 0, 0 }, { 3, 5, 5 }, { 3, 6, 0 }, { 3, -2, 0 },
        { 4, 5, 5 }, { 4, 6, 8 }, { 4, 7, 10 }, { 4, 8, 9 }, { 4, 9, 0 }, { 4, -1, 0 },
    };
    for (const Case &c : cases) {
        EngineGlobals saved;
        TempUserDir dir;
        engine.version = c.version;
        SKU::curSKU.language = c.language;
        InitEngine();
        EXPECT_EQ(Legacy::language, c.legacy) << "v" << (int)c.version << " language " << c.language;
    }
}

TEST(EngineInit, LegacyStartNamesThePlatformAndMarksTheDataFolder)
{
    EngineGlobals saved;
    TempUserDir dir;
    // Makes the engine read the loose configuration file written below rather than look in a pack.
    useDataPack = false;
    // The configuration names the game with 59 characters.
    LegacyGameConfigDescription config;
    config.generation = 4;
    config.title      = std::string(sizeof(gameVerInfo.title) - 5, 'T');
    ASSERT_TRUE(WriteBytesToFile(dir.path + "Data/Game/GameConfig.bin", MakeLegacyGameConfig(config)));

    engine.version = 4;
    engine.gameType = 0;
    InitEngine();
    EXPECT_STREQ(engine.gamePlatform, "STANDARD");
    EXPECT_STREQ(engine.gameTypeName, "USE_STANDALONE");
    EXPECT_STREQ(gameVerInfo.version, "Legacy v4 Mode");
    // The suffix is cut to fit the 64-byte title.
    EXPECT_EQ(strlen(gameVerInfo.title), sizeof(gameVerInfo.title) - 1);
    // The name takes 59 of the 63 usable characters, which leaves room for the first 4 of the
    // suffix that appears in full in the last check.
    EXPECT_EQ(std::string(gameVerInfo.title).substr(59), " (Us");
    EXPECT_TRUE(engine.initialized);

    // Without a configuration file the game is named after the engine.
    std::filesystem::remove(dir.path + "Data/Game/GameConfig.bin");
    engine.version = 3;
    engine.gameType = 1;
    // A second start in the same process has to replace the names left by the first, including the
    // long title, now that its file is gone.
    InitEngine();
    EXPECT_STREQ(engine.gameRenderType, "SW_Rendering");
    EXPECT_STREQ(engine.gameTypeName, "Use_Ebbrin");
    EXPECT_STREQ(gameVerInfo.title, "Vantor-Engine (Using Data Folder)");
}

TEST(EngineInit, EveryEngineStartEmptiesTheDebugVariables)
{
    // A mod change can switch generations: the variables of the engine that ran before point into
    // memory the new one no longer keeps.
    EngineGlobals saved;
    TempUserDir dir;
    int32 oldCount = viewableVarCount;
    // Static, because the variable table keeps this address and a local would be gone once the
    // test returns.
    static int32 stale = 0;
    // Guarantees at least one entry before the start, so a count of 0 afterwards shows that
    // InitEngine emptied the table.
    AddViewableVariable("Stale", &stale, 7, 0, 1);
    engine.version = 3;
    InitEngine();
    EXPECT_EQ(viewableVarCount, 0);
    viewableVarCount = oldCount;
}
