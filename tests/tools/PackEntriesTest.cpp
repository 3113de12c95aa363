// zelk-pack's entries: how the folders given to it are named, what its globs match, and the packs it refuses.
#include "DataPackWriter.hpp"
#include "FileWriter.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

struct PackEntriesTest : ::testing::Test {
    ZelkTest::TempFolder folder{ "pack-entries" };

    void Put(const std::string &name)
    {
        std::filesystem::create_directories(std::filesystem::path(folder.Path(name)).parent_path());
        ASSERT_TRUE(WriteBytesToFile(folder.Path(name), std::vector<uint8_t>(name.begin(), name.end())));
    }

    // The entries' names (with a '*' after an enciphered one), or the refusal's reason.
    std::string Collect(const std::vector<std::string> &folders, const std::vector<std::string> &excludes = {},
                        const std::vector<std::string> &encrypts = {})
    {
        std::vector<std::string> paths;
        for (const std::string &f : folders) paths.push_back(folder.Path(f));
        std::vector<DataPackSource> entries;
        std::string error;
        if (!CollectPackEntries(paths, excludes, encrypts, &entries, &error))
            return "refused: " + error;
        std::string names;
        for (const DataPackSource &entry : entries) {
            names += (names.empty() ? "" : " ") + entry.path + (entry.encrypted ? "*" : "");
            EXPECT_TRUE(std::string(entry.data.begin(), entry.data.end()).ends_with(entry.path)) << entry.path << " holds another file's bytes";
        }
        return names;
    }
};

} // namespace

TEST_F(PackEntriesTest, EachFolderIsNamedByItsPathInTheFolderGiven)
{
    Put("game/Data/Game/GameConfig.bin");
    Put("game/Bytecode/GlobalCode.bin");
    Put("game/libGame.so");
    Put("game/Settings.ini");
    Put("extra/Bytecode/Stage1.bin");
    Put("extra/Notes/Read.txt");

    struct Case {
        std::vector<std::string> folders;
        const char *names;
    };
    const Case cases[] = {
        // A game folder: its Data/ and Bytecode/, nothing that lies beside them.
        { { "game" }, "Data/Game/GameConfig.bin Bytecode/GlobalCode.bin" },
        { { "game/" }, "Data/Game/GameConfig.bin Bytecode/GlobalCode.bin" },
        // A folder named Data: the data folder itself.
        { { "game/Data" }, "Data/Game/GameConfig.bin" },
        { { "game/Data/" }, "Data/Game/GameConfig.bin" },
        // Any other folder: every file below it, named from inside it.
        { { "game/Data", "extra" }, "Data/Game/GameConfig.bin Bytecode/Stage1.bin Notes/Read.txt" },
        { { "extra/", "game/Data" }, "Bytecode/Stage1.bin Notes/Read.txt Data/Game/GameConfig.bin" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folders.back());
        EXPECT_EQ(Collect(c.folders), c.names);
    }
}

// The engine finds a pack's entries whatever their letter case, and so the globs match them.
TEST_F(PackEntriesTest, GlobsIgnoreLetterCaseAndCrossFolders)
{
    Put("game/Data/Scripts/Player.txt");
    Put("game/Data/Scripts/Sub/Enemy.TXT");
    Put("game/Data/Scripts/Player.bin");
    Put("game/Data/Game/GameConfig.bin");

    struct Case {
        std::vector<std::string> excludes, encrypts;
        const char *names;
    };
    const Case cases[] = {
        { { "data/scripts/*.TXT" }, {}, "Data/Game/GameConfig.bin Data/Scripts/Player.bin" },
        { { "DATA/*.txt" }, {}, "Data/Game/GameConfig.bin Data/Scripts/Player.bin" },
        { {}, { "data/game/*" }, "Data/Game/GameConfig.bin* Data/Scripts/Player.bin Data/Scripts/Player.txt Data/Scripts/Sub/Enemy.TXT" },
        { { "*.txt" }, { "*PLAYER*" }, "Data/Game/GameConfig.bin Data/Scripts/Player.bin*" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.excludes.empty() ? c.encrypts[0] : c.excludes[0]);
        EXPECT_EQ(Collect({ "game" }, c.excludes, c.encrypts), c.names);
    }
}

// A pack with no entry below Data/ is one the engine cannot run: refused, naming the folder.
TEST_F(PackEntriesTest, APackWithoutDataIsRefusedNamingTheFolder)
{
    Put("extra/Bytecode/GlobalCode.bin");
    Put("game/Data/Game/GameConfig.bin");
    Put("lower/data/Game/GameConfig.bin");

    const std::string alone = Collect({ "extra" });
    EXPECT_EQ(alone.find("refused: "), 0u) << alone;
    EXPECT_NE(alone.find(folder.Path("extra") + " holds no Data/ folder"), std::string::npos) << alone;
    const std::string excluded = Collect({ "game", "extra" }, { "data/*" });
    EXPECT_EQ(excluded.find("refused: "), 0u) << excluded;
    EXPECT_NE(excluded.find(folder.Path("extra")), std::string::npos) << excluded;

    // Beside a Data/ entry a plain folder packs; the engine finds "data/..." as well as "Data/...".
    EXPECT_EQ(Collect({ "extra", "game" }), "Bytecode/GlobalCode.bin Data/Game/GameConfig.bin");
    EXPECT_EQ(Collect({ "lower" }), "data/Game/GameConfig.bin");
}
