/*
 * Checks the parts both legacy generations lean on: the screen constants, the table of global
 * variables, the save memory and the names of sound effects. Each works on global state, so the
 * fixtures keep copies of what they change and put them back in TearDown, while the screen and
 * name tests tidy up at their own end. The save and name tests also get a fresh user folder, where
 * the save file is written. Messages are read back from outputString, which holds the last one
 * logged.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "core/Log.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Zelk;
namespace fs = std::filesystem;

TEST(LegacyScreen, ConstantsFollowWidthAndPitch)
{
    struct Case {
        int32 width, pitch;
        int32 expected[11];
    };
    // Worked from width 424 and pitch 432: centre 212, scroll edges 8 to either side (204 and
    // 220), object borders 128 and 32 beyond the width, then the pitch, pitch - 1 and twice the
    // pitch, and a frame buffer of 432 * 240 = 103680. The odd width 401 shows the centre rounding
    // down to 200.
    const Case cases[] = {
        { 424, 432, { 424, 212, 204, 220, 552, 456, 432, 431, 864, 103680, 103679 } },
        { 320, 320, { 320, 160, 152, 168, 448, 352, 320, 319, 640, 76800, 76799 } },
        { 401, 416, { 401, 200, 192, 208, 529, 433, 416, 415, 832, 99840, 99839 } },
    };
    for (const Case &c : cases) {
        Legacy::SetScreenConstants(c.width, c.pitch);
        const int32 got[11] = { Legacy::SCREEN_XSIZE,     Legacy::SCREEN_CENTERX,        Legacy::SCREEN_SCROLL_LEFT, Legacy::SCREEN_SCROLL_RIGHT,
                                Legacy::OBJECT_BORDER_X2, Legacy::OBJECT_BORDER_X4,      Legacy::GFX_LINESIZE,       Legacy::GFX_LINESIZE_MINUSONE,
                                Legacy::GFX_LINESIZE_DOUBLE, Legacy::GFX_FRAMEBUFFERSIZE, Legacy::GFX_FBUFFERMINUSONE };
        for (int32 i = 0; i < 11; ++i) EXPECT_EQ(got[i], c.expected[i]) << c.width << "x" << c.pitch << " constant " << i;
    }
    // The constants are globals, so the test does not leave the last case's odd width behind.
    Legacy::SetScreenConstants(424, 432);
}

namespace
{

struct LegacyGlobalsFixture : ::testing::Test {
    ZelkTest::SavedGlobals saved{ Legacy::globalVariablesCount };

    void SetUp() override
    {
        // The count is kept by the initialiser above; the table has to be saved here, before it is
        // cleared.
        saved.Save(Legacy::globalVariables);
        memset(Legacy::globalVariables, 0, sizeof(Legacy::globalVariables));
        Legacy::globalVariablesCount = 0;
    }
    void TearDown() override { saved.Restore(); }

    // Writes straight into the table, so ids follow the order of the calls, starting at 0. Callers
    // keep within LEGACY_GLOBALVAR_COUNT; a name too long for its field is cut and still
    // terminated.
    void Declare(const char *name, int32 value)
    {
        Legacy::GlobalVariableInfo &v = Legacy::globalVariables[Legacy::globalVariablesCount++];
        snprintf(v.name, sizeof(v.name), "%s", name);
        v.value = value;
    }
};

} // namespace

TEST_F(LegacyGlobalsFixture, NamesMatchIgnoringCaseAndTheFirstDeclaredWins)
{
    Declare("a", 1);
    Declare("A", 2);
    Declare("Player.Lives", 3);
    Declare("Stage Timer", 4);
    Declare("@Mark", 5);

    struct Case {
        const char *query;
        int32 value, id;
    };
    // Characters whose codes lie 32 apart count as equal. That pairs 'A' (65) with 'a' (97), but
    // also the terminator (0) with a space (32), which is why "Stage" finds "Stage Timer" while
    // "Player.Live" finds nothing. A failed search gives value 0 and id 0xFF.
    const Case cases[] = {
        { "A", 1, 0 },
        { "a", 1, 0 },
        { "PLAYER.LIVES", 3, 2 },
        { "player.lives", 3, 2 },
        { "Stage", 4, 3 },      // the stored name goes on with a space after the query's end
        { "`mark", 5, 4 },      // '@' and '`' are 32 apart as well
        { "Player.Live", 0, 0xFF },
        { "Player.Livess", 0, 0xFF },
        { "", 0, 0xFF },
        { nullptr, 0, 0xFF },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query ? c.query : "(null)");
        EXPECT_EQ(Legacy::GetGlobalVariableByName(c.query), c.value);
        EXPECT_EQ(Legacy::GetGlobalVariableID(c.query), c.id);
    }

    Legacy::SetGlobalVariableByName("player.LIVES", 9);
    EXPECT_EQ(Legacy::globalVariables[2].value, 9);
    Legacy::SetGlobalVariableByName("a", 7);
    EXPECT_EQ(Legacy::globalVariables[0].value, 7);
    // The duplicate keeps its value, so a write, like a read, stops at the first match.
    EXPECT_EQ(Legacy::globalVariables[1].value, 2);

    Legacy::SetGlobalVariableByName("Unknown", 42);
    Legacy::SetGlobalVariableByName(nullptr, 42);
    EXPECT_EQ(Legacy::globalVariablesCount, 5) << "a write never declares a variable";
    // Goes through the whole table and not just the five declared entries, so a stray write into
    // an unused slot would show as well.
    for (int32 v = 0; v < LEGACY_GLOBALVAR_COUNT; ++v) EXPECT_NE(Legacy::globalVariables[v].value, 42);
}

TEST_F(LegacyGlobalsFixture, LookupsStayInsideTheTable)
{
    // Fills the table to its last slot. The offset of 1000 keeps every value, that of entry 0 too,
    // apart from the 0 that stands for not found.
    for (int32 v = 0; v < LEGACY_GLOBALVAR_COUNT; ++v) Declare(("Var" + std::to_string(v)).c_str(), v + 1000);
    EXPECT_EQ(Legacy::GetGlobalVariableID("Missing"), 0xFF);
    EXPECT_EQ(Legacy::GetGlobalVariableByName("Missing"), 0);
    // The id of the last entry, 255, equals the not-found mark 0xFF, so the id alone cannot tell
    // the two apart; only the value looked up by name can.
    EXPECT_EQ(Legacy::GetGlobalVariableID("var255"), 0xFF);
    EXPECT_EQ(Legacy::GetGlobalVariableByName("var255"), 1255) << "the last of 256 is found by name";

    // A name filling all 32 bytes without its terminator is compared within those 32 bytes only.
    memset(Legacy::globalVariables[0].name, 'Z', sizeof(Legacy::globalVariables[0].name));
    // The query agrees with all 32 stored bytes apart from case but goes on after them, so it is
    // no match.
    EXPECT_EQ(Legacy::GetGlobalVariableID(std::string(40, 'z').c_str()), 0xFF);

    // A count beyond the table, or below zero, searches no further than the table.
    Legacy::globalVariablesCount = 100000;
    EXPECT_EQ(Legacy::GetGlobalVariableByName("Missing"), 0);
    Legacy::globalVariablesCount = -5;
    // Var1 is still in the table with 1001; the negative count makes the search visit no entry at
    // all.
    EXPECT_EQ(Legacy::GetGlobalVariableByName("Var1"), 0);
}

// ---------------------------------------------------------------------------------------------
// Save RAM and sound-effect names, with a fresh user folder (the log goes there too)

namespace
{

struct LegacyUserDirFixture : ::testing::Test {
    ZelkTest::SavedGlobals saved{ Legacy::saveRAM, customUserFileDir };
    ZelkTest::UserFolder folder{ "sgame" };
    // Members are initialised in the order they are declared, so folder has to stand before dir.
    std::string dir = folder.path;

    // With no folder of its own set, the save file goes straight into the user folder; a test that
    // wants another place sets it afterwards.
    void SetUp() override { customUserFileDir[0] = 0; }
    void TearDown() override { saved.Restore(); }

    // The last log line without its line end.
    static std::string LastLog()
    {
        std::string line = outputString;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

    // Gives every word its own value, so a word that is shifted or left out shows up in the
    // comparison.
    void Fill(int32 base)
    {
        for (int32 i = 0; i < 0x2000; ++i) Legacy::saveRAM[i] = base + i;
    }
};

} // namespace

TEST_F(LegacyUserDirFixture, WriteThenReadKeepsTheData)
{
    Fill(100);
    EXPECT_EQ(Legacy::WriteSaveRAM(), 1);
    // 0x2000 words of 4 bytes each.
    EXPECT_EQ(fs::file_size(dir + "SGame.bin"), 0x8000u);

    // Replaces the data with other values, so only the read can bring the first ones back.
    Fill(-50);
    EXPECT_EQ(Legacy::ReadSaveRAM(), 1);
    for (int32 i = 0; i < 0x2000; ++i) ASSERT_EQ(Legacy::saveRAM[i], 100 + i) << "word " << i;
}

TEST_F(LegacyUserDirFixture, ReadFillsOnlyWhatTheFileHolds)
{
    Fill(7);
    // Missing file: 0, nothing changes.
    EXPECT_EQ(Legacy::ReadSaveRAM(), 0);
    EXPECT_EQ(Legacy::saveRAM[0], 7);

    // 100 bytes: the first 25 words change, the rest stay.
    std::string shortFile(100, '\0');
    // Four bytes of 0xFF make the word -1, which Fill(7) does not produce, so changed and kept
    // words can be told apart.
    for (int32 i = 0; i < 100; ++i) shortFile[i] = (char)0xFF;
    std::ofstream(dir + "SGame.bin", std::ios::binary) << shortFile;
    EXPECT_EQ(Legacy::ReadSaveRAM(), 1);
    // 100 bytes are 25 words, so 24 is the last one read and 25 the first one kept. A short file
    // still counts as a success.
    EXPECT_EQ(Legacy::saveRAM[24], -1);
    EXPECT_EQ(Legacy::saveRAM[25], 7 + 25);
    EXPECT_EQ(Legacy::saveRAM[0x1FFF], 7 + 0x1FFF);

    // A file longer than the save memory fills it and no more.
    std::ofstream(dir + "SGame.bin", std::ios::binary | std::ios::trunc) << std::string(40000, '\x01');
    // 40000 bytes against the 32768 the memory holds. The repeated byte gives the same word in
    // either byte order.
    EXPECT_EQ(Legacy::ReadSaveRAM(), 1);
    EXPECT_EQ(Legacy::saveRAM[0x1FFF], 0x01010101);
}

TEST_F(LegacyUserDirFixture, AModSaveFolderTakesTheSaveData)
{
    fs::create_directories(dir + "mods/Mine");
    // The closing slash is needed because the file name is joined directly to this text.
    snprintf(customUserFileDir, sizeof(customUserFileDir), "%smods/Mine/", dir.c_str());
    Fill(1);
    EXPECT_EQ(Legacy::WriteSaveRAM(), 1);
    EXPECT_TRUE(fs::exists(dir + "mods/Mine/SGame.bin"));
    EXPECT_FALSE(fs::exists(dir + "SGame.bin"));

    // A save folder that does not exist: the write fails and says so.
    snprintf(customUserFileDir, sizeof(customUserFileDir), "%smods/Gone/", dir.c_str());
    // Writing does not create the folder, which is why the first half of the test makes it
    // beforehand.
    EXPECT_EQ(Legacy::WriteSaveRAM(), 0);
}

// ---------------------------------------------------------------------------------------------
// Sound-effect names

TEST_F(LegacyUserDirFixture, SfxNamesV3TakesTheFileNameBetweenFolderAndExtension)
{
    // The folder ends at the first slash or backslash, so later ones stay in the name; the name
    // then runs to the first dot, and spaces are dropped. A path without a folder gives an empty
    // name. A null name marks the case that is cut short.
    struct Case {
        const char *path;
        const char *name;
    };
    const std::string longName(200, 'L');
    // Has to outlive the table of cases, which keeps only a pointer to its characters.
    const std::string longPath = "Folder/" + longName;
    const Case cases[] = {
        { "Global/Jump Sound.wav", "JumpSound" },
        { "NoFolder.wav", "" },
        { "Stage\\Sub/File.wav", "Sub/File" },
        { "A/b.c.d", "b" },
        { "A/NoExtension", "NoExtension" },
        { "/Lead.wav", "Lead" },
        { longPath.c_str(), nullptr }, // cut to the table entry
        { nullptr, "" },
    };

    strcpy(Legacy::v3::state.globalSfxNames[3], "Neighbour");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        Legacy::v3::SetSfxName(c.path, 2, true);
        if (c.name) {
            EXPECT_STREQ(Legacy::v3::state.globalSfxNames[2], c.name);
        }
        else {
            // 63 characters and the terminator fill an entry; the neighbour checked next would
            // show a write beyond it.
            EXPECT_EQ(std::string(Legacy::v3::state.globalSfxNames[2]), longName.substr(0, 63));
        }
        EXPECT_STREQ(Legacy::v3::state.globalSfxNames[3], "Neighbour");
    }

    // The last argument picks the table: true for the game-wide names, false for those of the
    // stage. The log shows the finished name, already without its spaces.
    Legacy::v3::SetSfxName("Stage/Boom Box.wav", 5, false);
    EXPECT_STREQ(Legacy::v3::state.stageSfxNames[5], "BoomBox");
    EXPECT_EQ(LastLog(), "Set Stage SFX (5) name to: BoomBox");
    Legacy::v3::SetSfxName("Global/Lamp.wav", 0, true);
    EXPECT_EQ(LastLog(), "Set Global SFX (0) name to: Lamp");

    // Slots outside the table name nothing and log nothing.
    strcpy(outputString, "untouched");
    // 256 is the first slot past the end and -1 the last before the start; the planted text must
    // survive both calls.
    Legacy::v3::SetSfxName("Global/Far.wav", 256, true);
    Legacy::v3::SetSfxName("Global/Far.wav", -1, false);
    EXPECT_EQ(LastLog(), "untouched");

    // The fixture does not save the name tables, so the test clears them itself.
    memset(Legacy::v3::state.globalSfxNames, 0, sizeof(Legacy::v3::state.globalSfxNames));
    memset(Legacy::v3::state.stageSfxNames, 0, sizeof(Legacy::v3::state.stageSfxNames));
}

TEST_F(LegacyUserDirFixture, SfxNamesV4CopiesTheNameWithoutSpaces)
{
    Legacy::v4::SetSfxName("Jump Sound", 10);
    EXPECT_STREQ(Legacy::v4::state.sfxNames[10], "JumpSound");
    // Unlike v3, the log shows the name as it was passed, spaces included, while the table holds
    // it without them.
    EXPECT_EQ(LastLog(), "Set SFX (10) name to: Jump Sound");

    strcpy(Legacy::v4::state.sfxNames[12], "Neighbour");
    const std::string longName(100, 'n');
    Legacy::v4::SetSfxName(longName.c_str(), 11);
    EXPECT_EQ(std::string(Legacy::v4::state.sfxNames[11]), longName.substr(0, 63));
    EXPECT_STREQ(Legacy::v4::state.sfxNames[12], "Neighbour");

    // Slot 11 still holds the cut name, so this shows that a null name empties the entry instead
    // of leaving it alone.
    Legacy::v4::SetSfxName(nullptr, 11);
    EXPECT_STREQ(Legacy::v4::state.sfxNames[11], "");

    strcpy(outputString, "untouched");
    Legacy::v4::SetSfxName("Far", 256);
    Legacy::v4::SetSfxName("Far", -3);
    EXPECT_EQ(LastLog(), "untouched");

    memset(Legacy::v4::state.sfxNames, 0, sizeof(Legacy::v4::state.sfxNames));
}
