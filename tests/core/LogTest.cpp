#include <gtest/gtest.h>

#include "Zelk.hpp"
#include "legacy/Legacy.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Zelk;

namespace
{

// Each test logs into a fresh folder and leaves every global the log touches as it found it.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memcpy(oldOutput, outputString, sizeof(oldOutput));
        memcpy(oldScriptError, Legacy::scriptErrorMessage, sizeof(oldScriptError));
        engine.consoleEnabled = 0;
    }

    void TearDown() override
    {
        memcpy(outputString, oldOutput, sizeof(oldOutput));
        memcpy(Legacy::scriptErrorMessage, oldScriptError, sizeof(oldScriptError));
        engine           = oldEngine;
        sceneInfo        = oldScene;
        Legacy::gameMode = oldGameMode;
        useEndLine       = oldEndLine;
        engineDebugMode  = oldDebugMode;
    }

    std::string ReadLog() const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    void ClearLog() const { std::filesystem::remove(dir + "log.txt"); }

    ZelkTest::UserFolder folder{ "log" };
    std::string dir = folder.path;
    char oldOutput[sizeof(outputString)];
    char oldScriptError[sizeof(Legacy::scriptErrorMessage)];
    EngineCore oldEngine = engine;
    SceneInfo oldScene   = sceneInfo;
    int32 oldGameMode    = Legacy::gameMode;
    bool32 oldEndLine    = useEndLine;
    bool32 oldDebugMode  = engineDebugMode;
};

// A String over a local array of UTF-16 units, independent of the string functions.
struct LocalString {
    std::vector<uint16> units;
    String string{};

    explicit LocalString(const std::vector<uint16> &text) : units(text)
    {
        string.chars  = units.empty() ? nullptr : units.data();
        string.length = (uint16)units.size();
        string.size   = (uint16)units.size();
    }
};

TEST_F(LogTest, OverlongLinesAreCutToFitWithTheirEndOfLine)
{
    struct Case {
        size_t textLength;
        bool32 endLine;
        size_t keptLength;
    };
    const Case cases[] = {
        { 2000, 1, 1022 }, { 2000, 0, 1023 }, { 1022, 1, 1022 }, { 1023, 1, 1022 },
        { 1023, 0, 1023 }, { 1024, 0, 1023 }, { 0, 1, 0 },       { 0, 0, 0 },
    };
    for (const Case &c : cases) {
        ClearLog();
        useEndLine = c.endLine;
        std::string text(c.textLength, 'a');
        PrintLog(PRINT_NORMAL, "%s", text.c_str());

        std::string expected(c.keptLength, 'a');
        if (c.endLine)
            expected += "\n";
        EXPECT_EQ(std::string(outputString), expected) << c.textLength << " chars, end-of-line " << c.endLine;
        EXPECT_EQ(ReadLog(), expected) << c.textLength << " chars, end-of-line " << c.endLine;
    }
}

TEST_F(LogTest, LinesAreAppendedAcrossCallsAndRuns)
{
    {
        std::ofstream earlier(dir + "log.txt", std::ios::binary);
        earlier << "from an earlier run\n";
    }
    PrintLog(PRINT_NORMAL, "first %d", 1);
    PrintText(PRINT_NORMAL, "second");
    EXPECT_EQ(ReadLog(), "from an earlier run\nfirst 1\nsecond\n");
}

TEST_F(LogTest, ErrorModesActOnlyInStatesWithLowBitsSet)
{
    // Only states 0, 4, 8 and 12 fail the low-two-bits test; 11 passes but is already the error
    // screen, so an error raised there only logs.
    for (int32 mode : { (int32)PRINT_ERROR, (int32)PRINT_FATAL }) {
        for (uint8 state = 0; state <= 14; ++state) {
            const bool passes = (state & 3) != 0;
            const bool acts   = passes && state != STATE_ERROR;
            sceneInfo.state    = state;
            engine.storedState = 77;
            PrintLog(mode, "failure");

            const uint8 screen = mode == PRINT_ERROR ? STATE_ERROR : STATE_FATAL;
            EXPECT_EQ(sceneInfo.state, acts ? screen : state) << "mode " << mode << " state " << (int)state;
            EXPECT_EQ(engine.storedState, acts ? state : 77) << "mode " << mode << " state " << (int)state;
        }
    }

    // Normal, popup and unknown modes never switch the state.
    for (int32 mode : { 0, 1, 5, -1, 1000 }) {
        sceneInfo.state    = STATE_RUNNING;
        engine.storedState = 77;
        Legacy::gameMode   = 1;
        PrintLog(mode, "message");
        EXPECT_EQ(sceneInfo.state, STATE_RUNNING) << "mode " << mode;
        EXPECT_EQ(engine.storedState, 77) << "mode " << mode;
        EXPECT_EQ(Legacy::gameMode, 1) << "mode " << mode;
    }
}

namespace
{
std::vector<std::pair<int32, std::string>> effectsSeen;
void RecordEffect(int32 mode, const char *line) { effectsSeen.emplace_back(mode, line); }
} // namespace

// The log reaches no screen or entity itself: its lines go to whatever effect is installed, and with
// none installed they are only logged.
TEST_F(LogTest, ScreenEffectsGoThroughTheInstalledHook)
{
    LogScreenEffect installed = logScreenEffect;
    for (LogScreenEffect effect : { (LogScreenEffect) nullptr, RecordEffect }) {
        logScreenEffect = effect;
        effectsSeen.clear();
        ClearLog();
        sceneInfo.state  = STATE_RUNNING;
        Legacy::gameMode = 1;
        for (int32 mode : { (int32)PRINT_POPUP, (int32)PRINT_ERROR, (int32)PRINT_FATAL, (int32)PRINT_SCRIPTERR })
            PrintLog(mode, "line %d", mode);
        EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
        EXPECT_EQ(Legacy::gameMode, 1);
        EXPECT_EQ(ReadLog(), "line 1\nline 2\nline 3\nline 4\n");
        if (effect) {
            EXPECT_EQ(effectsSeen, (std::vector<std::pair<int32, std::string>>{ { 1, "line 1\n" }, { 2, "line 2\n" }, { 3, "line 3\n" }, { 4, "line 4\n" } }));
        }
    }
    logScreenEffect = installed;
}

TEST_F(LogTest, NestedErrorKeepsTheWayBack)
{
    sceneInfo.state = STATE_PAUSED;
    PrintLog(PRINT_ERROR, "first");
    ASSERT_EQ(sceneInfo.state, STATE_ERROR);
    ASSERT_EQ(engine.storedState, STATE_PAUSED);

    PrintLog(PRINT_ERROR, "second");
    PrintLog(PRINT_FATAL, "third");
    EXPECT_EQ(sceneInfo.state, STATE_ERROR);
    EXPECT_EQ(engine.storedState, STATE_PAUSED);
    EXPECT_EQ(ReadLog(), "first\nsecond\nthird\n") << "nested errors are still logged";

    sceneInfo.state    = STATE_FATAL;
    engine.storedState = STATE_FROZEN;
    PrintLog(PRINT_ERROR, "after fatal");
    EXPECT_EQ(sceneInfo.state, STATE_FATAL);
    EXPECT_EQ(engine.storedState, STATE_FROZEN);
}

TEST_F(LogTest, ScriptErrorOpensTheLegacyScreenInEveryGeneration)
{
    engine.version     = 5;
    sceneInfo.state    = STATE_DEVMENU;
    Legacy::gameMode   = 1;
    engine.storedState = 0;
    PrintLog(PRINT_SCRIPTERR, "Script error in %s", "Player");
    EXPECT_EQ(Legacy::gameMode, 4);
    EXPECT_EQ(engine.storedState, 1);
    EXPECT_STREQ(Legacy::scriptErrorMessage, "Script error in Player\n");
    EXPECT_EQ(sceneInfo.state, STATE_DEVMENU);

    // A second script error while the screen shows only logs: message and way back stay.
    PrintLog(PRINT_SCRIPTERR, "later error");
    EXPECT_EQ(Legacy::gameMode, 4);
    EXPECT_EQ(engine.storedState, 1);
    EXPECT_STREQ(Legacy::scriptErrorMessage, "Script error in Player\n");
    EXPECT_STREQ(outputString, "later error\n");
}

TEST_F(LogTest, PrintHelpersFormatExactly)
{
    struct Case {
        void (*print)();
        const char *expected;
    };
    const Case cases[] = {
        { [] { PrintVector2(PRINT_NORMAL, "pos", Vector2{ -0x10000, 0x8000 }); }, "pos: <-00010000,  00008000>\n" },
        { [] { PrintVector2(PRINT_NORMAL, "min", Vector2{ INT32_MIN, 0 }); }, "min: <-80000000,  00000000>\n" },
        { [] { PrintHitbox(PRINT_NORMAL, "box", Hitbox{ -8, -16, 8, 16 }); }, "box: <l: -8, r: 8, t: -16, b: 16>\n" },
        { [] { PrintInt32(PRINT_NORMAL, "count", -42); }, "count: -42\n" },
        { [] { PrintUInt32(PRINT_NORMAL, "mask", 0xFFFFFFFFu); }, "mask: 4294967295\n" },
        { [] { PrintFloat(PRINT_NORMAL, "speed", 1.5f); }, "speed: 1.500000\n" },
        { [] { PrintText(PRINT_NORMAL, "100% plain"); }, "100% plain\n" },
        { [] { PrintInt32(PRINT_NORMAL, nullptr, 3); }, ": 3\n" },
    };
    for (const Case &c : cases) {
        ClearLog();
        c.print();
        EXPECT_EQ(ReadLog(), c.expected);
        EXPECT_STREQ(outputString, c.expected);
    }
}

TEST_F(LogTest, PrintStringLogsOneLine)
{
    struct Case {
        std::vector<uint16> units;
        const char *expected;
    };
    // Only the low 8 bits of a unit are logged; a unit whose low byte is 0 logs nothing.
    const Case cases[] = {
        { {}, "\n" },
        { { 'H', 'i' }, "Hi\n" },
        { { 0x141, 'b', 0x100, 'c' }, "Abc\n" },
    };
    for (const Case &c : cases) {
        ClearLog();
        LocalString text(c.units);
        PrintString(PRINT_NORMAL, &text.string);
        EXPECT_EQ(ReadLog(), c.expected);
        EXPECT_EQ(useEndLine, 1u);
    }

    ClearLog();
    PrintString(PRINT_NORMAL, nullptr);
    EXPECT_EQ(ReadLog(), "\n");

    // Logged character by character a long String was never cut; the file keeps all of it.
    ClearLog();
    LocalString longText(std::vector<uint16>(3000, 'z'));
    PrintString(PRINT_NORMAL, &longText.string);
    EXPECT_EQ(ReadLog(), std::string(3000, 'z') + "\n");
    EXPECT_EQ(std::string(outputString), std::string(1022, 'z') + "\n");
}

TEST_F(LogTest, PrintStringSwitchesToTheErrorScreenOnce)
{
    sceneInfo.state    = STATE_RUNNING;
    engine.storedState = 0;
    LocalString text({ 'o', 'o', 'p', 's' });
    PrintString(PRINT_ERROR, &text.string);
    EXPECT_EQ(sceneInfo.state, STATE_ERROR);
    EXPECT_EQ(engine.storedState, STATE_RUNNING);
    EXPECT_STREQ(outputString, "oops\n");
    EXPECT_EQ(ReadLog(), "oops\n");
}

TEST_F(LogTest, NothingIsLoggedWhileDebugModeIsOff)
{
    engineDebugMode = 0;
    snprintf(outputString, sizeof(outputString), "kept");
    sceneInfo.state = STATE_RUNNING;
    PrintLog(PRINT_ERROR, "hidden");
    LocalString text({ 'x' });
    PrintString(PRINT_NORMAL, &text.string);
    EXPECT_STREQ(outputString, "kept");
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_FALSE(std::filesystem::exists(dir + "log.txt"));
}

TEST_F(LogTest, ConsoleEchoesTheLine)
{
    engine.consoleEnabled = 1;
    testing::internal::CaptureStdout();
    PrintLog(PRINT_NORMAL, "echo %d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "echo 7\n");

    engine.consoleEnabled = 0;
    testing::internal::CaptureStdout();
    PrintLog(PRINT_NORMAL, "quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LogTest, UnwritableLogLosesTheLineOnly)
{
    // A folder in the place of the file cannot be opened for appending, whatever the permissions.
    std::filesystem::create_directory(dir + "log.txt");
    sceneInfo.state = STATE_RUNNING;
    PrintLog(PRINT_ERROR, "lost %s", "line");
    EXPECT_STREQ(outputString, "lost line\n");
    EXPECT_EQ(sceneInfo.state, STATE_ERROR) << "the mode's effect still happens";

    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", "/nonexistent-zelk-folder/");
    PrintLog(PRINT_NORMAL, "also lost");
    EXPECT_STREQ(outputString, "also lost\n");
}

TEST_F(LogTest, UserFolderTooLongForThePathWritesNoOtherFile)
{
    // "%slog.txt" would be cut inside 256 bytes and name a file that is not the log.
    std::string folder = dir + std::string(sizeof(SKU::userFileDir) - 1 - dir.size() - 3, 'p');
    ASSERT_EQ(folder.size(), sizeof(SKU::userFileDir) - 4);
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", folder.c_str());
    PrintLog(PRINT_NORMAL, "nowhere");
    EXPECT_STREQ(outputString, "nowhere\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(LogTest, TwoThreadsNeverInterleaveLines)
{
    constexpr int32 lineCount = 1000;
    auto logLines = [](char tag) {
        for (int32 i = 0; i < lineCount; ++i)
            PrintLog(PRINT_NORMAL, "%c%04d %s", tag, (int)i, std::string(100, tag).c_str());
    };
    std::thread first(logLines, 'a');
    std::thread second(logLines, 'b');
    first.join();
    second.join();

    std::istringstream log(ReadLog());
    std::string line;
    int32 next[2] = { 0, 0 };
    while (std::getline(log, line)) {
        ASSERT_FALSE(line.empty());
        const int32 thread = line[0] == 'a' ? 0 : 1;
        char expected[0x100];
        snprintf(expected, sizeof(expected), "%c%04d %s", line[0], (int)next[thread], std::string(100, line[0]).c_str());
        ASSERT_EQ(line, expected);
        next[thread]++;
    }
    EXPECT_EQ(next[0], lineCount);
    EXPECT_EQ(next[1], lineCount);
}

TEST_F(LogTest, WriteTextWritesAtMost255Characters)
{
    struct Case {
        size_t length;
        size_t written;
    };
    const Case cases[] = { { 0, 0 }, { 10, 10 }, { 255, 255 }, { 256, 255 }, { 1000, 255 } };
    for (const Case &c : cases) {
        std::string path = dir + "text.ini";
        FILE *file       = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        WriteText(file, "%s", std::string(c.length, 'k').c_str());
        fclose(file);
        EXPECT_EQ(std::filesystem::file_size(path), c.written) << c.length;
    }

    std::string path = dir + "text.ini";
    FILE *file       = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    WriteText(file, "%s=%d\n", "key", 5);
    WriteText(nullptr, "ignored");
    fclose(file);
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "key=5\n");
}

} // namespace
