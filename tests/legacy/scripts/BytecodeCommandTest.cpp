// The script bytecode command: its file holds what the engine compiles from the same text, for every
// compiler fixture, platform blocks included; its exit status, messages and files when a script is
// missing or does not compile, and when its arguments are wrong.
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include "ScriptFixtures.hpp"
#include "support/CompilerFixture.hpp"
#include "LegacyGameConfigWriter.hpp"

#include <filesystem>
#include <set>

#include <sys/wait.h>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

const std::string &Tool()
{
    static const std::string tool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-script-bytecode";
    return tool;
}

// The command runs on the game folder "game" inside the test folder; the test folder itself is the
// user folder of the engine in the test, whose own log lies there.
class BytecodeCommandTest : public CompilerTest
{
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        if (!std::filesystem::exists(Tool()))
            GTEST_SKIP() << "zelk-script-bytecode is not built";
        // The game configuration the engine here loads sizes the scene lists afresh and sets the title
        // and the start colours.
        saved.Save(sceneInfo, sceneListLength, categoryListLength, gameVerInfo, Legacy::fullPalette, currentSceneFolder, currentSceneID);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        sceneListLength = categoryListLength = 0;
        currentSceneFolder[0] = currentSceneID[0] = 0;
    }

    // Runs the command in the test folder: its exit status; *messages gets what it printed.
    int32 RunTool(const std::string &arguments, std::string *messages = nullptr)
    {
        int status = system(("cd '" + dir + "' && '" + Tool() + "' " + arguments + " >out.txt 2>err.txt").c_str());
        if (messages)
            *messages = ReadText(dir + "/out.txt") + ReadText(dir + "/err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void GameScript(const std::string &name, const std::string &text) { Write("game/Data/Scripts/" + name, std::vector<uint8_t>(text.begin(), text.end())); }

    // Every file below the test folder but the command's own output streams and the test's log.
    std::set<std::string> Files() const
    {
        std::set<std::string> files;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
            std::string name = std::filesystem::relative(entry.path(), dir).string();
            if (name != "out.txt" && name != "err.txt" && name != "log.txt")
                files.insert(name);
        }
        return files;
    }
};

} // namespace

TEST_F(BytecodeCommandTest, EveryFixtureLoadsBackAsTheStoreTheEngineCompilesFromText)
{
    for (const FixtureGroup &group : FixtureGroups()) {
        const int32 version = group.version;
        SCOPED_TRACE(std::string("v") + std::to_string(version) + " " + group.files[0]);

        // One game, in the test folder for the engine here and in "game" for the command: the
        // configuration names the types, globals, sounds, players and stages the fixtures look up.
        LegacyGameConfigDescription config;
        config.generation   = version;
        config.title        = "Fixtures";
        config.objects      = { { "First", "First.txt" }, { "Second", "Second.txt" }, { "Ring Box", "Box.txt" } };
        config.globals      = { { "Score", 5 }, { "Lives", 3 } };
        config.soundEffects = { { "Splash", "Splash.wav" }, { "Jump", "Jump.wav" } };
        config.players      = { "Hero", "Hero Two" };
        config.stageLists[1] = { { "Zone1", "1", "First Zone", 0 }, { "Zone2", "1", "Second Zone", 0 } };
        config.stageLists[2] = { { "Special", "1", "First", 0 } };
        std::vector<uint8_t> configFile = MakeLegacyGameConfig(config);
        Write("Data/Game/GameConfig.bin", configFile);
        Write("game/Data/Game/GameConfig.bin", configFile);
        std::string arguments = std::string(version == 3 ? "v3" : "v4") + " game out.bin --config";
        for (const char *file : group.files) {
            std::string text = ReadText(FixturePath(version, file));
            Script(file, text);
            GameScript(file, text);
            arguments += std::string(" ") + file;
        }
        std::string messages;
        ASSERT_EQ(RunTool(arguments, &messages), 0) << messages;

        // The engine: the platform words of its start-up, the configuration, the game-wide types named
        // as the stage loader names them, and the text compiled.
        Legacy::gameMode = 1;
        engine.gameType  = 0;
        Legacy::SetPlatformWords(version);
        if (version == 3) {
            Legacy::v3::ClearScriptData();
            Legacy::v3::LoadGameConfig("Data/Game/GameConfig.bin");
        }
        else {
            Legacy::v4::ClearScriptData();
            Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");
        }
        for (int32 t = 0; t < (int32)config.objects.size(); ++t) {
            if (version == 3)
                Legacy::v3::SetObjectTypeName(config.objects[t].first.c_str(), t + 1);
            else
                Legacy::v4::SetObjectTypeName(config.objects[t].first.c_str(), t + 1);
        }
        int32 type = 1;
        for (const char *file : group.files) {
            Compile(version, file, type++);
            ASSERT_EQ(Legacy::gameMode, 1) << file << ": " << Legacy::scriptErrorMessage;
        }
        StoreImage compiled = ImageOf(version);

        // The command's file, loaded into a cleared store.
        Write(version == 3 ? "Data/Scripts/Bytecode/GlobalCode.bin" : "Bytecode/GlobalCode.bin", ReadBack("out.bin"));
        if (version == 3) {
            Legacy::v3::ClearScriptData();
            Legacy::v3::LoadBytecode(1, true);
        }
        else {
            Legacy::v4::ClearScriptData();
            Legacy::v4::LoadBytecode(1, true);
        }
        EXPECT_TRUE(ImageOf(version) == compiled);
    }
}

TEST_F(BytecodeCommandTest, FailuresExitNonZeroWithAMessageAndLeaveNoFileBehind)
{
    GameScript("Good.txt", "eventObjectUpdate\ntemp0 = 1\nendevent\n");
    GameScript("Bad.txt", "eventObjectUpdate\ntemp0 = 1\nFoo(1)\nendevent\n");
    GameScript("Bad3.txt", "subObjectMain\nBar(TempValue0)\nendsub\n");
    LegacyGameConfigDescription v4Config;
    v4Config.generation = 4;
    v4Config.objects    = { { "Counter", "Good.txt" } };
    Write("other/Data/Game/GameConfig.bin", MakeLegacyGameConfig(v4Config));
    const char v5Signature[] = "CFG";
    Write("current/Data/Game/GameConfig.bin", std::vector<uint8_t>(v5Signature, v5Signature + sizeof(v5Signature)));
    struct Case {
        std::string arguments;
        int32 status;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        { "v4 game out.bin Good.txt Missing.txt", 1, { "zelk-script-bytecode: game/Data/Scripts/Missing.txt: no such script" } },
        { "v4 game out.bin Good.txt Bad.txt", 1, { "zelk-script-bytecode: game/Data/Scripts/Bad.txt:3: error: Operand not found (OPERAND: Foo)" } },
        { "v3 game out.bin Bad3.txt", 1, { "zelk-script-bytecode: game/Data/Scripts/Bad3.txt:2: error: Opcode not found (OPCODE: Bar)" } },
        { "v4 game out.bin --config", 1, { "cannot read game/Data/Game/GameConfig.bin" } },
        // A configuration read in another generation's layout would name scripts it does not hold.
        { "v3 other out.bin --config", 1, { "other/Data/Game/GameConfig.bin is a v4 game's configuration, not a v3 one: give v4" } },
        { "v4 current out.bin --config", 1, { "current/Data/Game/GameConfig.bin is a v5 game's configuration, not a v4 one" } },
        { "v4 game game/Data/Scripts/Good.txt/out.bin Good.txt", 1, { "cannot write game/Data/Scripts/Good.txt/out.bin" } },
        // Wrong arguments: the usage, which explains every option.
        { "", 2, { "usage: zelk-script-bytecode v3|v4 GAME_DIR OUT_FILE [--after N] [--config] [SCRIPT...]", "  --after N   the first N scripts",
                   "  --config    reads GAME_DIR/Data/Game/GameConfig.bin first" } },
        { "v5 game out.bin Good.txt", 2, { "the generation is v3 or v4" } },
        { "v4 game out.bin --after x Good.txt", 2, { "--after takes the number of game-wide scripts" } },
        { "v4 game out.bin --after 1 Good.txt", 2, { "N must lie below the number of scripts" } },
        { "v4 game out.bin --fast Good.txt", 2, { "unknown option --fast" } },
        { "v4 game out.bin", 2, { "give at least one SCRIPT, or --config" } },
    };
    const std::set<std::string> before = Files();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string messages;
        EXPECT_EQ(RunTool(c.arguments, &messages), c.status);
        for (const std::string &message : c.messages) EXPECT_NE(messages.find(message), std::string::npos) << messages;
        // No output, no temporary beside it, and no log in the game folder.
        EXPECT_EQ(Files(), before);
    }

    // The help is the usage, on standard output.
    std::string help;
    EXPECT_EQ(RunTool("--help", &help), 0);
    EXPECT_EQ(help.rfind("usage: zelk-script-bytecode", 0), 0u) << help;
    EXPECT_NE(help.find("--after N"), std::string::npos);
}

TEST_F(BytecodeCommandTest, AFileIsReplacedOnlyWhenItsScriptsCompile)
{
    GameScript("Good.txt", "eventObjectUpdate\ntemp0 = 1\nendevent\n");
    GameScript("Warn.txt", "eventObjectDraw\ntemp1 = SfxName[Nope]\nendevent\n");
    GameScript("Bad.txt", "eventObjectUpdate\nFoo(1)\nendevent\n");
    Write("out.bin", { 'o', 'l', 'd' });

    std::string messages;
    EXPECT_EQ(RunTool("v4 game out.bin Good.txt Bad.txt", &messages), 1);
    EXPECT_EQ(ReadBack("out.bin"), (std::vector<uint8_t>{ 'o', 'l', 'd' }));

    // A warning is a message, not a failure.
    EXPECT_EQ(RunTool("v4 game out.bin Good.txt Warn.txt", &messages), 0);
    EXPECT_EQ(messages, "zelk-script-bytecode: game/Data/Scripts/Warn.txt:2: warning: Unknown sfxName \"Nope\"\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/game/log.txt"));

    Script("Good.txt", "eventObjectUpdate\ntemp0 = 1\nendevent\n");
    Script("Warn.txt", "eventObjectDraw\ntemp1 = SfxName[Nope]\nendevent\n");
    Compile(4, "Good.txt", 1);
    Compile(4, "Warn.txt", 2);
    StoreBytecodeRange whole;
    whole.typeCount = 2;
    EXPECT_EQ(ReadBack("out.bin"), MakeStoreBytecode(4, whole));
    // Made under another name, the file still gets the permissions of any new file (out.txt's).
    EXPECT_EQ(std::filesystem::status(dir + "/out.bin").permissions(), std::filesystem::status(dir + "/out.txt").permissions());
}

TEST_F(CompilerTest, TheBytecodeCommandWritesWhatTheCompilerProduced)
{
    const std::string tool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-script-bytecode";
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "zelk-script-bytecode is not built";
    Script("G.txt", ReadText(FixturePath(4, "Control.txt")));
    Script("S.txt", ReadText(FixturePath(4, "Operands.txt")));
    Script("Bad.txt", "eventObjectUpdate\nFoo(1)\nendevent\n");
    ASSERT_TRUE(Run("'" + tool + "' v4 . whole.bin G.txt S.txt"));
    ASSERT_TRUE(Run("'" + tool + "' v4 . stage.bin --after 1 G.txt S.txt"));
    EXPECT_FALSE(Run("'" + tool + "' v4 . bad.bin G.txt Bad.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/bad.bin"));

    Compile(4, "G.txt", 1);
    StoreBytecodeRange stage;
    stage.codeStart = Legacy::v4::state.scriptStore.scriptCodePos;
    stage.jumpStart = Legacy::v4::state.scriptStore.jumpTablePos;
    stage.firstType = 2;
    stage.typeCount = 1;
    Compile(4, "S.txt", 2);
    StoreBytecodeRange whole;
    whole.typeCount = 2;
    EXPECT_EQ(ReadBack("whole.bin"), MakeStoreBytecode(4, whole));
    EXPECT_EQ(ReadBack("stage.bin"), MakeStoreBytecode(4, stage));
}

TEST_F(CompilerTest, TheBytecodeCommandTakesItsNamesAndScriptsFromTheGameConfiguration)
{
    // A game-wide script that uses a global variable, a sound-effect name and a type name compiles only
    // with the names the game configuration declares; with --config and no SCRIPT the command compiles
    // the configuration's own game-wide scripts, in its order.
    const std::string tool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-script-bytecode";
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "zelk-script-bytecode is not built";
    LegacyGameConfigDescription config;
    config.generation   = 4;
    config.title        = "Names";
    config.objects      = { { "Counter", "Counter.txt" }, { "Ring Box", "Box.txt" } };
    config.globals      = { { "Score", 5 } };
    config.soundEffects = { { "Splash", "Splash.wav" }, { "Jump", "Jump.wav" } };
    Write("Data/Game/GameConfig.bin", MakeLegacyGameConfig(config));
    Script("Counter.txt", "eventObjectUpdate\nScore += SfxName[Jump]\ntemp0 = TypeName[Ring Box]\nendevent\n");
    Script("Box.txt", "eventObjectDraw\ntemp1 = Score\nendevent\n");
    EXPECT_FALSE(Run("'" + tool + "' v4 . plain.bin Counter.txt Box.txt"));
    ASSERT_TRUE(Run("'" + tool + "' v4 . named.bin --config"));

    Legacy::v4::ClearScriptData();
    Legacy::v4::SetObjectTypeName("Counter", 1);
    Legacy::v4::SetObjectTypeName("Ring Box", 2);
    strcpy(Legacy::v4::state.sfxNames[0], "Splash");
    strcpy(Legacy::v4::state.sfxNames[1], "Jump");
    strcpy(Legacy::globalVariables[0].name, "Score");
    Legacy::globalVariablesCount = 1;
    Compile(4, "Counter.txt", 1);
    Compile(4, "Box.txt", 2);
    ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    StoreBytecodeRange whole;
    whole.typeCount = 2;
    EXPECT_EQ(ReadBack("named.bin"), MakeStoreBytecode(4, whole));
}
