/*
 * Takes script tests from source text to something they can compare. CompileEvent wraps source in
 * an event, CompileText writes it to a file, Compile hands the file to the chosen parser, and
 * Instructions turns the compiled entry into plain lines; Code and Jumps give the raw tables
 * instead. In the helpers that take a version, 3 selects the v3 compiler and its store, and any
 * other number the v4 ones. Results, error text and recorded log lines are in globals or statics,
 * so SetUp has to clear them before each test.
 */
#pragma once
// The script compilers' test fixture: a fresh user folder with Data/Scripts/, both stores cleared, the
// game mode running, the log's lines recorded, and the names the special operands look up filled in.

#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/UserFolderTest.hpp"

#include "User/UserAchievements.hpp"
#include "core/CoreHooks.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Scene.hpp"

#include "support/ScriptFixtureNames.hpp"

#include "ScriptBytecodeWriter.hpp"
#include "ScriptDisassembler.hpp"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ZelkTest
{

// One recorded log line: its print mode and its text without the line break at the end.
struct LoggedLine {
    int32 mode;
    std::string text;
};

class CompilerTest : public UserFolderTest
{
protected:
    // Static because Record is installed as a plain hook function and has no fixture object to
    // reach. The list therefore lives on between tests until SetUp clears it.
    static std::vector<LoggedLine> &Lines()
    {
        static std::vector<LoggedLine> lines;
        return lines;
    }
    // Records every line and gives the script-error line its screen, as the running engine does.
    static void Record(int32 mode, const char *line)
    {
        // Cuts trailing line breaks so that tests can compare the bare text. ApplyLogScreenEffect
        // below still gets the line as it was logged.
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        Lines().push_back({ mode, text });
        if (mode == PRINT_SCRIPTERR)
            ApplyLogScreenEffect(mode, line);
    }

    void SetUp() override
    {
        // Has to run first: the lines below build on the base's folder and its saved globals.
        UserFolderTest::SetUp();
        std::filesystem::create_directories(dir + "/Data/Scripts/Bytecode");
        std::filesystem::create_directories(dir + "/Bytecode");
        // Saved before Record and the tests' own names take the place of these values.
        saved.Save(coreHooks.logScreenEffect, engine, videoSettings.screenCount, sceneInfo.listData, sceneInfo.listCategory,
                   sceneInfo.categoryCount, sceneListLength);
        coreHooks.logScreenEffect = Record;
        Lines().clear();
        // Starts with the version 4 words. Compile doesn't switch them, so a test that depends on
        // the version 3 words has to call PlatformWords(3) itself.
        PlatformWords(4);
        Legacy::gameMode              = 1;
        Legacy::scriptErrorMessage[0] = 0;
        Legacy::globalVariablesCount  = 0;
        // Both stores are cleared, so a test may use either version, or both, from an empty start.
        Legacy::v3::ClearScriptData();
        Legacy::v4::ClearScriptData();
    }
    void TearDown() override
    {
        // These globals aren't on SetUp's saved list, so they are set back to empty by hand. Names
        // left behind could otherwise be found by a later test's script.
        Legacy::gameMode = 0;
        Legacy::globalVariablesCount = 0;
        achievementList.clear();
        memset(modSettings.playerNames, 0, sizeof(modSettings.playerNames));
        Legacy::globalSFXCount = 0;
        Legacy::stageSFXCount  = 0;
        memset(Legacy::v4::state.sfxNames, 0, sizeof(Legacy::v4::state.sfxNames));
        memset(Legacy::v3::state.globalSfxNames, 0, sizeof(Legacy::v3::state.globalSfxNames));
        memset(Legacy::v3::state.stageSfxNames, 0, sizeof(Legacy::v3::state.stageSfxNames));
        UserFolderTest::TearDown();
    }

    // The platform words the engine's start-up sets for a game of the generation, standalone.
    static void PlatformWords(int32 version)
    {
        engine.gameType = 0;
        Legacy::SetPlatformWords(version);
    }

    void Script(const std::string &name, const std::string &text)
    {
        Write("Data/Scripts/" + name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void Compile(int32 version, const std::string &name, int32 type)
    {
        // ParseScriptFile gets a writable, zero-terminated copy of the name, because std::string's
        // characters shouldn't be handed out for changing.
        std::vector<char> path(name.begin(), name.end());
        path.push_back(0);
        if (version == 3)
            Legacy::v3::ParseScriptFile(path.data(), type);
        else
            Legacy::v4::ParseScriptFile(path.data(), type);
    }
    // Compiles `text` as the only file, type 1.
    void CompileText(int32 version, const std::string &text, const std::string &name = "Test.txt")
    {
        Script(name, text);
        Compile(version, name, 1);
    }

    // Compiles `source` as the first event of type 1 (its leading alias lines go before the event) and
    // gives the event's instructions.
    std::string CompileEvent(int32 version, std::string source)
    {
        std::string declarations;
        // Moves leading alias lines out of the source one at a time, since they belong before the
        // event header. Each of them has to end in a newline, as the loop advances by the newline
        // it finds.
        while (source.rfind(version == 3 ? "#alias" : "publicalias", 0) == 0) {
            size_t line = source.find('\n');
            declarations += source.substr(0, line + 1);
            source = source.substr(line + 1);
        }
        // The header must fit the entry that FirstEvent reads: eventMain for version 3,
        // eventUpdate for version 4.
        const char *event = version == 3 ? "subObjectMain\n" : "eventObjectUpdate\n";
        const char *end   = version == 3 ? "\nendsub\n" : "\nendevent\n";
        CompileText(version, declarations + event + source + end);
        return Instructions(version, FirstEvent(version));
    }

    // The instructions of one entry without their positions, one a line.
    static std::string Instructions(int32 version, const Legacy::ScriptEntryPoint &entry, bool function = false)
    {
        // Drops everything up to the first ": " and the spaces after it, so that tests don't
        // depend on code positions: "8:   A" becomes "A". It counts on every disassembled line
        // having that separator and ending in a newline.
        std::string text = DisassembleEntry(version, entry.scriptCodePtr, entry.jumpTablePtr, function);
        std::string out;
        size_t at = 0;
        while (at < text.size()) {
            size_t end   = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            size_t colon = line.find(": ");
            line         = line.substr(colon + 2);
            line.erase(0, line.find_first_not_of(' '));
            out += line + "\n";
            at = end + 1;
        }
        return out;
    }
    // The entry is returned by value, so it stays as it was if the store is compiled into again.
    static Legacy::ScriptEntryPoint FirstEvent(int32 version, int32 type = 1)
    {
        return version == 3 ? Legacy::v3::state.scriptStore.objectScriptList[type].eventMain : Legacy::v4::state.scriptStore.objectScriptList[type].eventUpdate;
    }

    // The code words from index `from` up to the write position, which `from` must not exceed. A
    // test can pass an earlier length to see just what was added since.
    static std::vector<int32> Code(int32 version, int32 from = 0)
    {
        const int32 *code = version == 3 ? Legacy::v3::state.scriptStore.scriptCode : Legacy::v4::state.scriptStore.scriptCode;
        int32 pos         = version == 3 ? Legacy::v3::state.scriptStore.scriptCodePos : Legacy::v4::state.scriptStore.scriptCodePos;
        return std::vector<int32>(code + from, code + pos);
    }
    static std::vector<int32> Jumps(int32 version)
    {
        const int32 *jumps = version == 3 ? Legacy::v3::state.scriptStore.jumpTable : Legacy::v4::state.scriptStore.jumpTable;
        int32 pos          = version == 3 ? Legacy::v3::state.scriptStore.jumpTablePos : Legacy::v4::state.scriptStore.jumpTablePos;
        return std::vector<int32>(jumps, jumps + pos);
    }

    // The script-error screen's text, without the log line's end.
    static std::string ErrorText()
    {
        std::string text = Legacy::scriptErrorMessage;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // The whole text has to match, given without a line break because Record has cut it.
    bool HasLine(int32 mode, const std::string &text) const
    {
        for (const LoggedLine &line : Lines()) {
            if (line.mode == mode && line.text == text)
                return true;
        }
        return false;
    }
    // Counts the recorded lines of script-error mode; each comparison adds 0 or 1.
    int32 Errors() const
    {
        int32 count = 0;
        for (const LoggedLine &line : Lines()) count += line.mode == PRINT_SCRIPTERR;
        return count;
    }

    // The names the special operands find: types, sound effects, globals, achievements, players, stages.
    void NameEverything() { NameScriptFixtureWords(scenes, categories); }

    // Scene list storage for NameEverything. As members, these arrays last exactly as long as the
    // test's fixture.
    SceneListEntry scenes[4]    = {};
    SceneListInfo categories[4] = {};
};

} // namespace ZelkTest
