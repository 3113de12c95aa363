#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "User/UserCore.hpp"
#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "core/CoreHooks.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyConfig.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Scene.hpp"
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
        CloseLog();
        logFileLimit = LOG_FILE_LIMIT;
        memcpy(outputString, oldOutput, sizeof(oldOutput));
        memcpy(Legacy::scriptErrorMessage, oldScriptError, sizeof(oldScriptError));
        engine           = oldEngine;
        sceneInfo        = oldScene;
        Legacy::gameMode = oldGameMode;
        useEndLine       = oldEndLine;
        engineDebugMode  = oldDebugMode;
    }

    std::string ReadLog(const char *name = "log.txt") const
    {
        std::ifstream file(dir + name, std::ios::binary);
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
    LogScreenEffect installed = coreHooks.logScreenEffect;
    for (LogScreenEffect effect : { (LogScreenEffect) nullptr, RecordEffect }) {
        coreHooks.logScreenEffect = effect;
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
    coreHooks.logScreenEffect = installed;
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

// The v4 print logs its value with the end-of-line off. A line another thread logs meanwhile keeps
// its end, and a String that thread logs (which turns the end-of-line back on) leaves the print's
// pieces without one.
TEST_F(LogTest, EndOfLineFlagBelongsToEachThread)
{
    useEndLine = 0;
    std::thread loader([] {
        PrintLog(PRINT_NORMAL, "Loaded file %s", "Data/Music/Theme.ogg");
        LocalString text({ 'o', 'k' });
        PrintString(PRINT_NORMAL, &text.string);
    });
    loader.join();
    PrintLog(PRINT_NORMAL, "%d", 42);
    PrintLog(PRINT_NORMAL, "%s", " apples");
    PrintLog(PRINT_NORMAL, "\n");
    useEndLine = 1;
    EXPECT_EQ(ReadLog(), "Loaded file Data/Music/Theme.ogg\nok\n42 apples\n");
}

TEST_F(LogTest, RepeatedLinesAreWrittenOnceWithTheirCount)
{
    struct Message {
        const char *text;
        bool32 endLine;
    };
    struct Case {
        std::vector<Message> messages;
        const char *expected; // after the log is closed
    };
    const Case cases[] = {
        { { { "A", 1 }, { "A", 1 }, { "A", 1 }, { "B", 1 } }, "A\nPrevious line repeated 2 more times\nB\n" },
        { { { "A", 1 }, { "A", 1 } }, "A\nPrevious line repeated 1 more time\n" },
        { { { "A", 1 }, { "B", 1 }, { "A", 1 }, { "B", 1 } }, "A\nB\nA\nB\n" },
        { { { "A", 1 }, { "B", 1 }, { "B", 1 }, { "A", 1 }, { "A", 1 }, { "A", 1 } },
          "A\nB\nPrevious line repeated 1 more time\nA\nPrevious line repeated 2 more times\n" },
        { { { "", 1 }, { "", 1 }, { "", 1 } }, "\nPrevious line repeated 2 more times\n" },
        // The v4 print's pieces are written as they come: nothing is held back inside a line.
        { { { "42", 0 }, { "\n", 0 }, { "42", 0 }, { "\n", 0 }, { "42", 0 } }, "42\n42\n42" },
        // A piece and the line that ends it are no whole line; the next one is written again.
        { { { "x", 0 }, { "A", 1 }, { "A", 1 }, { "A", 1 } }, "xA\nA\nPrevious line repeated 1 more time\n" },
        // The same bytes make the same line, however they were logged.
        { { { "A", 1 }, { "A\n", 0 } }, "A\nPrevious line repeated 1 more time\n" },
    };
    for (const Case &c : cases) {
        ClearLog();
        CloseLog();
        for (const Message &m : c.messages) {
            useEndLine = m.endLine;
            PrintLog(PRINT_NORMAL, "%s", m.text);
        }
        useEndLine = 1;
        CloseLog();
        EXPECT_EQ(ReadLog(), c.expected) << c.messages.size() << " messages, first \"" << c.messages[0].text << "\"";
    }
}

// Only the file is spared the repeats: the line is stored, echoed and acted on every time.
TEST_F(LogTest, RepeatedLinesStillReachTheConsoleAndTheScreen)
{
    LogScreenEffect installed = coreHooks.logScreenEffect;
    coreHooks.logScreenEffect = RecordEffect;
    effectsSeen.clear();
    engine.consoleEnabled = 1;
    testing::internal::CaptureStdout();
    for (int32 i = 0; i < 3; ++i) {
        outputString[0] = 0;
        PrintLog(PRINT_POPUP, "popup");
        EXPECT_STREQ(outputString, "popup\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "popup\npopup\npopup\n");
    EXPECT_EQ(effectsSeen.size(), 3u);
    coreHooks.logScreenEffect = installed;
    CloseLog();
    EXPECT_EQ(ReadLog(), "popup\nPrevious line repeated 2 more times\n");
}

// The count belongs to the file that holds the repeated line: a new user folder takes it to the old
// file, and a log removed meanwhile gets the line again instead of a count about nothing in it.
TEST_F(LogTest, RepeatCountStaysWithTheFileOfItsLine)
{
    PrintLog(PRINT_NORMAL, "same");
    PrintLog(PRINT_NORMAL, "same");
    const std::string first = dir;
    dir += "second/";
    std::filesystem::create_directory(dir);
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", dir.c_str());
    PrintLog(PRINT_NORMAL, "same");
    EXPECT_EQ(ReadLog(), "same\n");
    dir = first;
    EXPECT_EQ(ReadLog(), "same\nPrevious line repeated 1 more time\n");
    dir += "second/";

    PrintLog(PRINT_NORMAL, "same");
    ClearLog();
    PrintLog(PRINT_NORMAL, "same");
    PrintLog(PRINT_NORMAL, "other");
    EXPECT_EQ(ReadLog(), "same\nother\n");

    // A line added by someone else ends the run too: the count would stand after their line.
    PrintLog(PRINT_NORMAL, "mine");
    {
        std::ofstream theirs(dir + "log.txt", std::ios::binary | std::ios::app);
        theirs << "theirs\n";
    }
    PrintLog(PRINT_NORMAL, "mine");
    CloseLog();
    EXPECT_EQ(ReadLog(), "same\nother\nmine\ntheirs\nmine\n");
}

TEST_F(LogTest, FullLogBecomesTheOldLogAndStartsAnew)
{
    // At the engine's own limit: a file one line short of it.
    {
        std::ofstream full(dir + "log.txt", std::ios::binary);
        full << "first line of a long run\n";
    }
    std::filesystem::resize_file(dir + "log.txt", LOG_FILE_LIMIT - 8);
    PrintLog(PRINT_NORMAL, "fits");
    EXPECT_EQ(std::filesystem::file_size(dir + "log.txt"), (uintmax_t)LOG_FILE_LIMIT - 3);
    EXPECT_FALSE(std::filesystem::exists(dir + "log.old.txt"));
    PrintLog(PRINT_NORMAL, "too far");
    EXPECT_EQ(ReadLog(), "too far\n");
    EXPECT_EQ(std::filesystem::file_size(dir + "log.old.txt"), (uintmax_t)LOG_FILE_LIMIT - 3);
    EXPECT_EQ(ReadLog("log.old.txt").substr(0, 25), "first line of a long run\n");

    // A small limit: the old log is replaced at each turn, the count of a repeated line goes to the
    // end of the file that holds the line, and a line larger than the limit still goes into an
    // empty file.
    ClearLog();
    logFileLimit = 20;
    PrintLog(PRINT_NORMAL, "0123456789");    // 11 bytes
    PrintLog(PRINT_NORMAL, "0123456789");    // counted
    PrintLog(PRINT_NORMAL, "abcdefghij");    // 11 + 11 > 20: a new log
    PrintLog(PRINT_NORMAL, "%s", std::string(30, 'z').c_str());
    EXPECT_EQ(ReadLog("log.old.txt"), "abcdefghij\n");
    EXPECT_EQ(ReadLog(), std::string(30, 'z') + "\n");
    PrintLog(PRINT_NORMAL, "k");
    EXPECT_EQ(ReadLog("log.old.txt"), std::string(30, 'z') + "\n");
    EXPECT_EQ(ReadLog(), "k\n");

    ClearLog();
    std::filesystem::remove(dir + "log.old.txt");
    PrintLog(PRINT_NORMAL, "0123456789");
    PrintLog(PRINT_NORMAL, "0123456789");
    PrintLog(PRINT_NORMAL, "abcdefghij");
    EXPECT_EQ(ReadLog("log.old.txt"), "0123456789\nPrevious line repeated 1 more time\n");
    EXPECT_EQ(ReadLog(), "abcdefghij\n");

    // Nothing can take the old log's name: log.txt is emptied and begun anew in place.
    ClearLog();
    std::filesystem::remove(dir + "log.old.txt");
    std::filesystem::create_directories(dir + "log.old.txt/inside");
    PrintLog(PRINT_NORMAL, "0123456789");
    PrintLog(PRINT_NORMAL, "abcdefghij");
    EXPECT_EQ(ReadLog(), "abcdefghij\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "log.old.txt/inside"));
}

TEST_F(LogTest, PrintableTextFromUntrustedBytes)
{
    struct Case {
        std::string bytes;
        std::string printable;
    };
    const std::string cut = std::string(PRINTABLE_TEXT_LIMIT, 'n');
    std::string escapedFF;
    for (int32 i = 0; i < PRINTABLE_TEXT_LIMIT / 4; ++i) escapedFF += "\\xFF";
    const Case cases[] = {
        { "", "" },
        { "Green Hills Zone 1", "Green Hills Zone 1" },
        { "Data\\Scripts\\Ring.txt\t%d", "Data\\Scripts\\Ring.txt\t%d" },
        { "a\x01" "b\x1b[2J\x7f", "a\\x01b\\x1B[2J\\x7F" },
        { "line\r\nnext", "line\\x0D\\x0Anext" },
        { std::string("nul\0byte", 8), "nul\\x00byte" },
        // Well-formed UTF-8 stays; stray, overlong, surrogate, cut and out-of-range sequences and
        // the C1 controls do not.
        { "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xae" },
        { "\x80\xbf", "\\x80\\xBF" },
        { "\xc0\xaf\xe0\x80\xaf", "\\xC0\\xAF\\xE0\\x80\\xAF" },
        { "\xed\xa0\x80", "\\xED\\xA0\\x80" },
        { "\xf4\x90\x80\x80\xf5\x80", "\\xF4\\x90\\x80\\x80\\xF5\\x80" },
        { "end\xe6\x97", "end\\xE6\\x97" },
        { "\xc2\x9b" "2J \xc2\xa0", "\\xC2\\x9B2J \xc2\xa0" },
        // Long text is cut with its length; an escape or a character is never split by the cut.
        { cut, cut },
        { cut + "x", cut + "... (201 bytes)" },
        { std::string(PRINTABLE_TEXT_LIMIT - 2, 'n') + "\x01" + "tail", std::string(PRINTABLE_TEXT_LIMIT - 2, 'n') + "... (203 bytes)" },
        { std::string(PRINTABLE_TEXT_LIMIT - 1, 'n') + "\xc3\xa9", std::string(PRINTABLE_TEXT_LIMIT - 1, 'n') + "... (201 bytes)" },
        { std::string(5000, '\xff'), escapedFF + "... (5000 bytes)" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(std::string(Printable(c.bytes.data(), c.bytes.size()).text), c.printable) << c.printable;
        if (c.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(std::string(Printable(c.bytes.c_str()).text), c.printable) << c.printable;
        }
    }
    EXPECT_STREQ(Printable(nullptr).text, "");
}

// A log line of text read from a damaged file holds only printable text, one line per message.
TEST_F(LogTest, TextFromDamagedFilesIsLoggedPrintable)
{
    const std::string garbage = std::string("[Mod]\nName = ok\n\x01\x02\xff\xfe \x1b]0:title\x07\n") + std::string(300, '\xee') + "\n";
    {
        std::ofstream ini(dir + "mod.ini", std::ios::binary);
        ini << garbage;
    }
    testing::internal::CaptureStderr();
    IniDictionary *ini = iniparser_load((dir + "mod.ini").c_str());
    testing::internal::GetCapturedStderr();
    iniparser_freedict(ini);

    const int32 playerCount = modSettings.playerCount;
    modSettings.playerCount = LEGACY_PLAYERNAME_COUNT;
    Legacy::AppendPlayerName("Runner\x01\x9b");
    modSettings.playerCount = playerCount;
    Legacy::v4::SetSfxName("Jump\x1b[31m", 0);

    const std::string log = ReadLog();
    EXPECT_NE(log.find("-> \\x01\\x02\\xFF\\xFE \\x1B]0:title\\x07\n"), std::string::npos) << log;
    std::string escapedEE;
    for (int32 i = 0; i < PRINTABLE_TEXT_LIMIT / 4; ++i) escapedEE += "\\xEE";
    EXPECT_NE(log.find("-> " + escapedEE + "... (300 bytes)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("More than 16 player names: \"Runner\\x01\\x9B\" dropped\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Set SFX (0) name to: Jump\\x1B[31m\n"), std::string::npos) << log;
    for (char c : log)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << (int)(uint8)c << " in\n" << log;
}

} // namespace
