/*
 * Drives the loading of the game configuration from end to end: a test writes bytes or XML into a
 * temporary user folder, runs the loader and checks the engine globals it filled. One fixture
 * empties those globals before a test and puts them back afterwards; a second, derived from it,
 * adds a base game, registered classes and mod records with their own Game.xml texts. Data goes
 * from a description struct through a writer into a file, and from there through the loader into
 * sceneInfo, globalPalette, globalObjectIDs and sfxList. Files, classes, mods and the callback
 * have to be in place before the load call. Where fixed values would not be enough, the result is
 * compared with a second load, a regular expression or a model of the scene list.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "GameConfigWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/GameXML.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Zelk;

namespace
{

// A fresh user folder with an empty stage pool and scene list per test; every global the loader writes
// goes back afterwards.
struct GameConfigTest : ::testing::Test {
    ZelkTest::SavedGlobals saved{ sceneInfo, gameVerInfo, engine, useDataPack, objectClassCount, globalObjectCount,
                                  globalVarsPtr, globalVarsInitCB, sceneListLength, categoryListLength, objectClassList,
                                  globalObjectIDs, globalPalette, activeGlobalRows };
    ZelkTest::UserFolder folder{ "gameconfig" };
    // The tests append relative paths such as "Data/Game/GameConfig.bin" without a separator of
    // their own, so this path has to end with one.
    std::string dir = folder.path;

    // Runs once per suite, not once per test. The derived fixture inherits the pair, so its suite
    // gets its own initialisation and release; between tests the pools are merely emptied.
    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        // Both buffers join the saved set before the memset calls below. Saved any later, their
        // cleared contents would be what TearDown puts back.
        saved.Save(currentSceneFolder, currentSceneID);

        // The stage pool holds the scene and category lists, so it is emptied together with
        // sceneInfo, which points into it. Clearing one without the other would leave pointers to
        // storage that has been given up.
        ClearStorage(DATASET_STG);
        ClearStorage(DATASET_SFX);
        memset(sfxList, 0, sizeof(sfxList));
        memset(&sceneInfo, 0, sizeof(sceneInfo));
        memset(&gameVerInfo, 0, sizeof(gameVerInfo));
        memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
        memset(currentSceneID, 0, sizeof(currentSceneID));
        for (ObjectClass &objectClass : objectClassList)
            objectClass = ObjectClass{};
        objectClassCount  = 0;
        // Two classes are in the list before a load, so the ones a file names are appended from
        // index 2. The expected counts in the tests build on this: 2 plus the number of matches.
        globalObjectIDs[0] = 0;
        globalObjectIDs[1] = 1;
        globalObjectCount = 2;
        globalVarsPtr     = nullptr;
        globalVarsInitCB  = nullptr;
        // With the pack switched off the loader takes the loose files written by the test, and a
        // title from GameConfig.bin comes back with the suffix " (Data Folder)".
        useDataPack       = false;
        engine.consoleEnabled = false;
        outputString[0]   = 0;
    }

    void TearDown() override
    {
        // sfxList is not among the saved globals, so it is wiped by hand along with the pool its
        // sounds were loaded into. Restore comes last, so nothing done here can overwrite the
        // values it puts back.
        memset(sfxList, 0, sizeof(sfxList));
        ClearStorage(DATASET_STG);
        ClearStorage(DATASET_SFX);
        saved.Restore();
    }

    // ASSERT_TRUE leaves just this helper when the write fails. The calling test is marked as
    // failed but carries on with whatever file is there.
    void WriteConfig(const std::vector<uint8_t> &bytes) { ASSERT_TRUE(WriteBytesToFile(dir + "Data/Game/GameConfig.bin", bytes)); }

    // Stores the MD5 hash of the name, which is what the loader has to match the names in a file
    // against. The count is raised only when the slot lies beyond it, so slots can be filled in
    // any order: slot 2 in an empty table makes the count 3, with slots 0 and 1 left in their
    // default state.
    static void RegisterClass(int32 slot, const char *name)
    {
        GenerateHashMD5(objectClassList[slot].hash, name, (int32)strlen(name));
        if (objectClassCount <= slot)
            objectClassCount = slot + 1;
    }
};

// Packs 0xRRGGBB into 5, 6 and 5 bits by dropping the low bits of each part. 0xFF8040 gives red
// 31, green 32 and blue 8, which makes 0xFC08. The expectations that use it do not depend on the
// engine's own PackRGB565.
uint16 RGB565(uint32 colour) { return (uint16)((((colour >> 16) & 0xFF) >> 3) << 11 | (((colour >> 8) & 0xFF) >> 2) << 5 | ((colour & 0xFF) >> 3)); }

// The hash covers the characters without the terminator. A name that was cut on loading therefore
// has to be passed in its cut form to match.
bool HashIs(const uint32 *hash, const char *text)
{
    uint32 expected[4];
    GenerateHashMD5(expected, text, (int32)strlen(text));
    return HashMD5Equal(hash, expected);
}

// A small but complete game: two classes, three palette banks, one sound effect, three categories (one
// empty) and a block of global values.
GameConfigDescription SampleGame()
{
    // The start scene counts within the start category. Category 2 begins at scene 1 of the flat
    // list, so start scene 1 means position 2.
    GameConfigDescription config;
    config.title         = "Zelk Test Game";
    config.subtitle      = "A game made of bytes";
    config.version       = "1.0.4";
    config.startCategory = 2;
    config.startScene    = 1;
    // The middle name matches no class that the tests register, so it must add nothing and must
    // not disturb the order of the other two.
    config.globalObjects = { "Player", "NoSuchClass", "Ring" };
    // One bit stands for a row of 16 colours. 0x8001 selects rows 0 and 15 of bank 0, entries 0 to
    // 15 and 240 to 255; 0x0080 selects row 7 of bank 3, entries 112 to 127.
    config.rowMasks[0]   = 0x8001;
    config.rowMasks[3]   = 0x0080;
    // Colours are set for the rows outside the masks too, and the value depends on both bank and
    // index, so a row that lands in the wrong place shows up. Bank 3, entry 112 becomes red 109,
    // green 80 and blue 143.
    for (int32 b = 0; b < 8; ++b) {
        for (int32 i = 0; i < 256; ++i)
            config.colours[b][i] = (uint32)((b * 31 + i * 7) & 0xFF) << 16 | (uint32)((i * 3) & 0xFF) << 8 | (uint32)((255 - i) & 0xFF);
    }
    config.soundEffects = { { "Jump.wav", 3 } };
    // The empty category sits between two filled ones, so its offsets must not shift the scenes of
    // the next. Filter 0 on the first zone is deliberate input: it has to come back as 0xFF.
    config.categories   = {
        { "Menu", { { "Title", "Title", "1", 1 } } },
        { "Empty", {} },
        { "Zones", { { "Green Zone 1", "GHZ", "1", 0 }, { "Green Zone 2", "GHZ", "2", 5 } } },
    };
    // In the file this takes 21 bytes: one byte for the number of blocks, four for the 9, four for
    // the count 3 and three times four for the values. The test of cut files relies on that sum.
    config.globalValues = { { 9, { 1, -2, 3 } } };
    return config;
}

// These recorders are not part of the saved globals, so a test that checks the number of calls
// first sets it to 0 itself.
void *seenGlobals  = nullptr;
int32 seenCallbacks = 0;
uint16 seenListPos  = 0xFFFF;
// Stands in for the game's initialiser of global variables. The tests install it in
// globalVarsInitCB to see how often a load calls it and with which pointer.
void RecordGlobals(void *globals)
{
    seenGlobals = globals;
    seenCallbacks++;
    seenListPos = sceneInfo.listPos;
}

} // namespace

TEST_F(GameConfigTest, WrittenFileLoadsIntoEveryField)
{
    GameConfigDescription config = SampleGame();
    WriteConfig(MakeGameConfig(config));
    // The sound has to exist on disk before the load, because the checks below expect its samples
    // to be in a buffer already.
    ASSERT_TRUE(WriteBytesToFile(dir + "Data/SoundFX/Jump.wav", MakeWav16({ 0, 100, -100, 0 })));

    RegisterClass(2, "Ring");
    RegisterClass(3, "Player");
    RegisterClass(4, "Ring"); // two classes of one name are both taken, in registration order
    for (auto &bank : globalPalette)
        for (uint16 &colour : bank) colour = 0xBEEF; // rows the file leaves out must come back zero

    // The callback has to receive this very pointer, which is checked by address once the load is
    // done. Being static, the array outlives the test function.
    static int32 globals[4];
    globalVarsPtr    = globals;
    globalVarsInitCB = RecordGlobals;
    seenCallbacks    = 0;

    LoadGameConfig();

    EXPECT_STREQ(gameVerInfo.title, "Zelk Test Game (Data Folder)");
    EXPECT_STREQ(gameVerInfo.subtitle, "A game made of bytes");
    EXPECT_STREQ(gameVerInfo.version, "1.0.4");

    // The two classes set up in advance, one match for Player and two for Ring make 5; NoSuchClass
    // adds none. The file's order decides before the slot order: Player in slot 3 comes ahead of
    // the Rings in slots 2 and 4.
    ASSERT_EQ(globalObjectCount, 5);
    EXPECT_EQ(globalObjectIDs[0], 0);
    EXPECT_EQ(globalObjectIDs[1], 1);
    EXPECT_EQ(globalObjectIDs[2], 3);
    EXPECT_EQ(globalObjectIDs[3], 2);
    EXPECT_EQ(globalObjectIDs[4], 4);

    for (int32 b = 0; b < 8; ++b) {
        EXPECT_EQ(activeGlobalRows[b], config.rowMasks[b]) << "bank " << b;
        for (int32 i = 0; i < 256; ++i) {
            // Entry 245 is in row 15, whose bit is set in 0x8001, so it has a colour. Entry 20 is
            // in row 1, whose bit is clear, so the 0xBEEF written before the load has to have
            // become 0.
            bool written = (config.rowMasks[b] >> (i / 16)) & 1;
            uint16 expected = written ? RGB565(config.colours[b][i]) : 0;
            // An assertion, so the first wrong entry ends the test instead of listing up to 2048
            // of them.
            ASSERT_EQ(globalPalette[b][i], expected) << "bank " << b << " entry " << i;
        }
    }

    // The sound is looked up by the path as the configuration spells it, without the Data/SoundFX
    // folder. A negative slot means it was not found and must not be used as an index.
    int32 slot = GetSfx("Jump.wav");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(sfxList[slot].scope, SFX_SCOPE_GLOBAL);
    EXPECT_EQ(sfxList[slot].maxConcurrentPlays, 3);
    EXPECT_NE(sfxList[slot].buffer, nullptr);

    ASSERT_EQ(sceneInfo.categoryCount, 3);
    ASSERT_EQ(sceneListLength, 3);
    ASSERT_NE(sceneInfo.listData, nullptr);
    ASSERT_NE(sceneInfo.listCategory, nullptr);
    // The end is start plus count minus 1, so it names the last scene itself. For the empty
    // category that gives 1 + 0 - 1 = 0, one before its start; Zones runs from 1 to 2.
    struct {
        const char *name;
        uint16 start, end;
        uint8 count;
    } categories[] = { { "Menu", 0, 0, 1 }, { "Empty", 1, 0, 0 }, { "Zones", 1, 2, 2 } };
    for (int32 c = 0; c < 3; ++c) {
        const SceneListInfo &category = sceneInfo.listCategory[c];
        EXPECT_STREQ(category.name, categories[c].name);
        EXPECT_TRUE(HashIs(category.hash, categories[c].name)) << categories[c].name;
        EXPECT_EQ(category.sceneOffsetStart, categories[c].start) << categories[c].name;
        EXPECT_EQ(category.sceneOffsetEnd, categories[c].end) << categories[c].name;
        EXPECT_EQ(category.sceneCount, categories[c].count) << categories[c].name;
    }
    // The first zone was written with filter 0 and is expected with 0xFF, as a zero filter is
    // widened to all bits on loading. The filters 1 and 5 stay as they are.
    struct {
        const char *name, *folder, *id;
        uint8 filter;
    } scenes[] = { { "Title", "Title", "1", 1 }, { "Green Zone 1", "GHZ", "1", 0xFF }, { "Green Zone 2", "GHZ", "2", 5 } };
    for (int32 s = 0; s < 3; ++s) {
        const SceneListEntry &scene = sceneInfo.listData[s];
        EXPECT_STREQ(scene.name, scenes[s].name);
        EXPECT_TRUE(HashIs(scene.hash, scenes[s].name)) << scenes[s].name;
        EXPECT_STREQ(scene.folder, scenes[s].folder);
        EXPECT_STREQ(scene.id, scenes[s].id);
        EXPECT_EQ(scene.filter, scenes[s].filter) << scenes[s].name;
    }

    EXPECT_EQ(sceneInfo.activeCategory, 2);
    EXPECT_EQ(sceneInfo.listPos, 2); // scene 1 of a category starting at 1
    EXPECT_EQ(seenCallbacks, 1);
    EXPECT_EQ(seenGlobals, (void *)globals);
}

// Built byte by byte from the file layout, independent of the writer.
TEST_F(GameConfigTest, HandWrittenFileLoads)
{
    // A string is a length byte followed by its characters, with no terminator. Two-byte numbers
    // have their low byte first, so start scene 1 is written as 1, 0.
    std::vector<uint8_t> bytes = {
        'C', 'F', 'G', 0,           // signature
        2, 'A', 'b',                // title
        0,                          // subtitle
        1, '7',                     // version
        0,                          // start category
        1, 0,                       // start scene 1
        1, 4, 'N', 'o', 'n', 'e',   // one global class, not registered
        0x02, 0x00,                 // bank 0: row 1 only
    };
    // Sixteen colours of three bytes follow, because the mask 0x0002 names one row. A file holds
    // colours just for the rows its masks name.
    for (int32 c = 0; c < 16; ++c) {
        bytes.push_back((uint8_t)(c * 16)); // red
        bytes.push_back(0xFF);              // green
        bytes.push_back((uint8_t)c);        // blue
    }
    // Seven more banks with empty masks: two bytes each and no colours after them.
    for (int32 b = 1; b < 8; ++b) {
        bytes.push_back(0);
        bytes.push_back(0);
    }
    // The total of two scenes covers the whole file, while the count behind "Cat" belongs to that
    // category; a reader needs both. The last row holds four-byte numbers with the low byte first:
    // 7, the count 2, then the values 1 and 2.
    const uint8_t tail[] = {
        0,                                            // no sound effects
        2, 0,                                         // two scenes
        1,                                            // one category
        3, 'C', 'a', 't', 2,                          // "Cat", two scenes
        2, 'S', '1', 2, 'F', '1', 1, '1', 0,          // filter 0
        2, 'S', '2', 2, 'F', '2', 1, '2', 0x10,       // filter 0x10
        1,                                            // one block of global values
        7, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
    };
    bytes.insert(bytes.end(), tail, tail + sizeof(tail));
    WriteConfig(bytes);

    LoadGameConfig();

    EXPECT_STREQ(gameVerInfo.title, "Ab (Data Folder)");
    EXPECT_STREQ(gameVerInfo.subtitle, "");
    EXPECT_STREQ(gameVerInfo.version, "7");
    // The class "None" is not registered, so the two entries set up beforehand are all there is.
    EXPECT_EQ(globalObjectCount, 2);
    EXPECT_EQ(activeGlobalRows[0], 0x0002);
    for (int32 c = 0; c < 16; ++c) {
        EXPECT_EQ(globalPalette[0][c], 0);
        // Row 1 begins at entry 16. For c = 9 red is 144 >> 3 = 18, green is 0x3F and blue is 9 >>
        // 3 = 1, together 0x97E1; entry 9 of row 0 stays 0 because that row is not in the file.
        EXPECT_EQ(globalPalette[0][16 + c], (uint16)(((c * 16) >> 3) << 11 | 0x3F << 5 | (c >> 3)));
    }
    ASSERT_EQ(sceneInfo.categoryCount, 1);
    EXPECT_STREQ(sceneInfo.listCategory[0].name, "Cat");
    // Two scenes from offset 0 end at 0 + 2 - 1 = 1.
    EXPECT_EQ(sceneInfo.listCategory[0].sceneOffsetEnd, 1);
    EXPECT_STREQ(sceneInfo.listData[0].folder, "F1");
    EXPECT_EQ(sceneInfo.listData[0].filter, 0xFF);
    EXPECT_STREQ(sceneInfo.listData[1].name, "S2");
    EXPECT_STREQ(sceneInfo.listData[1].id, "2");
    EXPECT_EQ(sceneInfo.listData[1].filter, 0x10);
    EXPECT_EQ(sceneInfo.listPos, 1);
}

TEST_F(GameConfigTest, LongStringsAreCutToTheirFields)
{
    // The length byte allows 255 characters at most. The subtitle uses all of them and still fits
    // its field; the other strings changed here are longer than theirs and have to be cut, leaving
    // room for a terminator.
    GameConfigDescription config = SampleGame();
    config.title                   = std::string(100, 'T');
    config.subtitle                = std::string(255, 's');
    config.version                 = std::string(40, 'v');
    config.categories[0].name      = std::string(200, 'c');
    config.categories[0].scenes[0] = { std::string(255, 'n'), std::string(60, 'f'), std::string(30, 'i'), 1 };
    // Jump.wav is not written in this test, so the configuration must not ask for it.
    config.soundEffects.clear();
    WriteConfig(MakeGameConfig(config));

    LoadGameConfig();

    EXPECT_EQ(std::string(gameVerInfo.title), std::string(63, 'T')); // no room left for the suffix
    EXPECT_EQ(std::string(gameVerInfo.subtitle), std::string(255, 's'));
    EXPECT_EQ(std::string(gameVerInfo.version), std::string(15, 'v'));
    const SceneListInfo &category = sceneInfo.listCategory[0];
    EXPECT_EQ(std::string(category.name), std::string(31, 'c'));
    EXPECT_TRUE(HashIs(category.hash, category.name)); // the stored name is what a lookup by name finds
    const SceneListEntry &scene = sceneInfo.listData[0];
    EXPECT_EQ(std::string(scene.name), std::string(31, 'n'));
    EXPECT_TRUE(HashIs(scene.hash, scene.name));
    EXPECT_EQ(std::string(scene.folder), std::string(15, 'f'));
    EXPECT_EQ(std::string(scene.id), std::string(7, 'i'));
    EXPECT_EQ(scene.filter, 1); // the field after the id is intact
    // One scene in the first category puts the start of the second at 1. The characters that were
    // cut off still have to be read past, or the data after each long string would be taken from
    // the wrong place.
    EXPECT_EQ(sceneInfo.listCategory[1].sceneOffsetStart, 1);
}

TEST_F(GameConfigTest, ListSizesAndStartPosition)
{
    struct Case {
        const char *what;
        int32 totalScenes;       // -1: the number listed
        std::vector<GameConfigCategory> categories;
        uint8 startCategory;
        uint16 startScene;
        // The list is as long as the larger of the stated and the listed count, and at least 1.
        // Stated 5 with 1 listed gives 5, stated 1 with 3 listed gives 3, and 0 with 0 gives 1.
        int32 listLength;
        int32 categoryLength;
        // A start category the file does not hold falls back to 0, as with 4 in a game of one
        // category.
        uint8 activeCategory;
        // The category's offset plus the start scene, bounded by the whole list and not by the
        // category. Scene 1 of a category with one scene gives 1, which belongs to the next
        // category; scene 9 leaves the list, so the category's own start remains.
        uint16 listPos;
    } cases[] = {
        { "no scenes and no categories", 0, {}, 0, 0, 1, 1, 0, 0 },
        { "more scenes stated than listed", 5, { { "A", { { "a", "F", "1", 1 } } } }, 0, 0, 5, 1, 0, 0 },
        { "more scenes listed than stated", 1, { { "A", { { "a", "F", "1", 1 }, { "b", "F", "2", 1 } } }, { "B", { { "c", "G", "1", 1 } } } }, 1, 0, 3, 2, 1, 2 },
        { "start category beyond the list", -1, { { "A", { { "a", "F", "1", 1 } } } }, 4, 0, 1, 1, 0, 0 },
        { "start scene beyond the list", -1, { { "A", { { "a", "F", "1", 1 } } }, { "B", { { "b", "F", "2", 1 } } } }, 1, 9, 2, 2, 1, 1 },
        { "start scene in the next category", -1, { { "A", { { "a", "F", "1", 1 } } }, { "B", { { "b", "F", "2", 1 } } } }, 0, 1, 2, 2, 0, 1 },
    };
    // Nothing is cleared between the cases, so a load also has to replace the lists that the case
    // before it left behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GameConfigDescription config;
        config.title           = "Sizes";
        config.totalSceneCount = c.totalScenes;
        config.categories      = c.categories;
        config.startCategory   = c.startCategory;
        config.startScene      = c.startScene;
        WriteConfig(MakeGameConfig(config));

        LoadGameConfig();

        EXPECT_EQ(sceneListLength, c.listLength);
        EXPECT_EQ(categoryListLength, c.categoryLength);
        EXPECT_EQ(sceneInfo.categoryCount, c.categories.size());
        EXPECT_EQ(sceneInfo.activeCategory, c.activeCategory);
        EXPECT_EQ(sceneInfo.listPos, c.listPos);
        // Runs on across the categories, because the scenes of all categories lie one after
        // another in a single list.
        int32 s = 0;
        for (const GameConfigCategory &category : c.categories) {
            for (const GameConfigScene &scene : category.scenes)
                EXPECT_STREQ(sceneInfo.listData[s++].name, scene.name.c_str());
        }
        // Places that were stated but not listed have to be cleared, and must not show names from
        // an earlier load.
        for (; s < sceneListLength; ++s)
            EXPECT_EQ(sceneInfo.listData[s].name[0], 0) << "entry " << s << " is left empty";
        if (c.categories.empty()) {
            EXPECT_EQ(sceneInfo.listCategory[0].name[0], 0);
        }
    }
}

TEST_F(GameConfigTest, CommandLineScene)
{
    // A scene entry is made just when both folder and id are given; with one of them alone the
    // file's start position stays in force. The folder of 15 characters fits its field whole,
    // while the id of 15 is cut to 7.
    struct Case {
        const char *what;
        const char *folder;
        const char *id;
        bool entry;
        const char *entryFolder;
        const char *entryID;
    } cases[] = {
        { "folder and id", "CPZ", "2", true, "CPZ", "2" },
        { "longest folder and a long id", "ABCDEFGHIJKLMNO", "123456789012345", true, "ABCDEFGHIJKLMNO", "1234567" },
        { "folder only", "GHZ", "", false, nullptr, nullptr },
        { "id only", "", "3", false, nullptr, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The pool is emptied by hand here, so the two pointers into it are set to null with it.
        // Otherwise the load would start from lists that no longer exist.
        ClearStorage(DATASET_STG);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        GameConfigDescription config = SampleGame();
        config.soundEffects.clear();
        config.totalSceneCount = 4; // one more than listed: the entry goes after the stated count
        WriteConfig(MakeGameConfig(config));
        strcpy(currentSceneFolder, c.folder);
        strcpy(currentSceneID, c.id);
        // The file does not supply a filter for the command-line scene. It has to take the one in
        // force at the time of the load, hence the 6 expected below.
        sceneInfo.filter = 6;

        LoadGameConfig();

        // Every command-line value is used up by the first load, whether or not it named a scene.
        EXPECT_STREQ(currentSceneFolder, "");
        EXPECT_STREQ(currentSceneID, "");
        if (c.entry) {
            // Three scenes are listed and four stated, so index 3 is an empty place and the entry
            // goes to index 4.
            ASSERT_EQ(sceneListLength, 5);
            const SceneListEntry &entry = sceneInfo.listData[4];
            EXPECT_STREQ(entry.name, "_ZELK_SCENE");
            EXPECT_TRUE(HashIs(entry.hash, "_ZELK_SCENE"));
            EXPECT_STREQ(entry.folder, c.entryFolder);
            EXPECT_STREQ(entry.id, c.entryID);
            EXPECT_EQ(entry.filter, 6);
            // The entry belongs to no category, so category 0 becomes active while the position
            // points straight at the entry. The file's own start, category 2 and position 2, is
            // overridden.
            EXPECT_EQ(sceneInfo.activeCategory, 0);
            EXPECT_EQ(sceneInfo.listPos, 4);
        }
        else {
            // No entry was added, so the length is the stated 4 and the start is the file's:
            // category 2 begins at 1, plus scene 1 gives 2.
            EXPECT_EQ(sceneListLength, 4);
            EXPECT_EQ(sceneInfo.activeCategory, 2);
            EXPECT_EQ(sceneInfo.listPos, 2);
        }

        // A reload (after a mod change) builds the list without the entry and keeps the loaded folder.
        strcpy(currentSceneFolder, "GHZ");
        // The id is empty at this point, so the folder alone asks for no entry. Unlike in the
        // first load the folder has to survive, since by now it names the scene that is loaded.
        LoadGameConfig();
        EXPECT_EQ(sceneListLength, 4);
        // Index 3 is the place that was stated but not listed. It is empty again, and the list
        // ends behind it.
        EXPECT_STREQ(sceneInfo.listData[3].name, "");
        EXPECT_STREQ(currentSceneFolder, "GHZ");
        EXPECT_EQ(sceneInfo.listPos, 2);
    }
}

TEST_F(GameConfigTest, GlobalClassListStopsWhenFull)
{
    // All eight slots carry the same hash, so a single name in the file matches eight classes at
    // once.
    for (int32 c = 0; c < 8; ++c)
        RegisterClass(c, "Twin");
    GameConfigDescription config;
    config.globalObjects.assign(200, "Twin"); // 1600 matches for 1022 places
    WriteConfig(MakeGameConfig(config));
    // A marker in the last place: if the loader stopped one short, the count might still look
    // right but -7 would remain here.
    globalObjectIDs[0x3FF] = -7;

    LoadGameConfig();

    EXPECT_EQ(globalObjectCount, OBJECT_COUNT);
    // Matches are entered in slot order from index 2, so index i holds (i - 2) % 8. Index 9 gives
    // 7, and the last index, 1023, gives 1021 % 8 = 5.
    EXPECT_EQ(globalObjectIDs[2], 0);
    EXPECT_EQ(globalObjectIDs[9], 7);
    EXPECT_EQ(globalObjectIDs[0x3FF], (0x3FF - 2) % 8);
}

TEST_F(GameConfigTest, UnusableFilesChangeNothing)
{
    std::vector<uint8_t> good = MakeGameConfig(SampleGame());

    struct Case {
        std::string what;
        std::vector<uint8_t> bytes; // empty: no file at all
    };
    std::vector<Case> cases;
    cases.push_back({ "no file", {} });
    {
        std::vector<uint8_t> bytes = good;
        // The fourth byte is the last of the signature and is 0 in a good file. The rest stays
        // intact, so this byte alone decides that the file is refused.
        bytes[3]                   = 1;
        cases.push_back({ "wrong signature", bytes });
    }
    cases.push_back({ "shorter than a signature", { 'C', 'F', 'G' } });

    // What a previous load left behind must survive each of them.
    GameConfigDescription previous;
    previous.title      = "Before";
    previous.categories = { { "Old", { { "Kept", "OLD", "1", 2 } } } };
    // Mask 1 selects row 0 of bank 1, which holds entry 3, so the colour on the next line really
    // reaches the palette and can be seen to survive.
    previous.rowMasks[1] = 1;
    previous.colours[1][3] = 0x123456;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfig(MakeGameConfig(previous));
        LoadGameConfig();
        // Set after the load of the previous game, which would have used them up. The refused load
        // that follows must leave both untouched.
        strcpy(currentSceneFolder, "CMD");
        strcpy(currentSceneID, "9");
        seenCallbacks    = 0;
        globalVarsInitCB = RecordGlobals;
        // The pointers themselves are kept and not just the contents, so rebuilding an equal list
        // would be noticed as well.
        SceneListEntry *list   = sceneInfo.listData;
        SceneListInfo *listCat = sceneInfo.listCategory;
        uint16 palette1        = globalPalette[1][3];
        outputString[0]        = 0;

        // Removed first, so that the case with no bytes really runs without a file.
        std::filesystem::remove(dir + "Data/Game/GameConfig.bin");
        if (!c.bytes.empty())
            WriteConfig(c.bytes);
        LoadGameConfig();

        EXPECT_STREQ(gameVerInfo.title, "Before (Data Folder)");
        EXPECT_EQ(sceneInfo.listData, list);
        EXPECT_EQ(sceneInfo.listCategory, listCat);
        EXPECT_EQ(sceneListLength, 1);
        EXPECT_EQ(sceneInfo.categoryCount, 1);
        EXPECT_STREQ(sceneInfo.listData[0].name, "Kept");
        EXPECT_EQ(globalPalette[1][3], palette1);
        EXPECT_EQ(activeGlobalRows[1], 1);
        EXPECT_STREQ(currentSceneFolder, "CMD");
        EXPECT_STREQ(currentSceneID, "9");
        // A refused file must not reach the step that initialises the global variables.
        EXPECT_EQ(seenCallbacks, 0);
        globalVarsInitCB = nullptr;
        // Cleared for the next case: with both values set, loading the previous game again would
        // add a scene entry, and its list would no longer have length 1.
        memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
        memset(currentSceneID, 0, sizeof(currentSceneID));
    }
}

namespace
{

// Everything a load writes, taken after it for comparison.
struct LoadedConfig {
    // The values are copied, not referenced, because the next load rebuilds the lists in the same
    // pool and a pointer taken now would then show the newer load.
    GameVerInfo names;
    uint8 activeCategory, categoryCount;
    uint16 listPos;
    int32 globalCount, callbacks;
    std::vector<int32> globalIDs;
    std::vector<uint16> palette, rows;
    std::vector<SceneListEntry> scenes;
    std::vector<SceneListInfo> categories;

    // Has to be called right after the load it describes. The lists are taken at their full
    // length, with places that no category covers, so leftovers in those places count as a
    // difference too.
    static LoadedConfig Take()
    {
        LoadedConfig taken;
        taken.names          = gameVerInfo;
        taken.activeCategory = sceneInfo.activeCategory;
        taken.categoryCount  = sceneInfo.categoryCount;
        taken.listPos        = sceneInfo.listPos;
        taken.globalCount    = globalObjectCount;
        taken.callbacks      = seenCallbacks;
        taken.globalIDs.assign(globalObjectIDs, globalObjectIDs + globalObjectCount);
        // Copies the eight banks as one run of 2048 entries, which works because they lie one
        // after another in the array.
        taken.palette.assign(&globalPalette[0][0], &globalPalette[0][0] + 8 * 0x100);
        taken.rows.assign(activeGlobalRows, activeGlobalRows + 8);
        taken.scenes.assign(sceneInfo.listData, sceneInfo.listData + sceneListLength);
        taken.categories.assign(sceneInfo.listCategory, sceneInfo.listCategory + categoryListLength);
        return taken;
    }
};

// Compares raw memory, so bytes behind a string's terminator have to agree as well. The test for
// empty vectors keeps memcmp from being handed the null pointer that data() may return for them.
template <typename T> bool SameBytes(const std::vector<T> &a, const std::vector<T> &b)
{
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Just answers whether two loads agree, without reporting a failure, so that a caller can try a
// second comparison first. The number of global classes is covered by the size of globalIDs.
bool SameLoad(const LoadedConfig &a, const LoadedConfig &b)
{
    return !strcmp(a.names.title, b.names.title) && !strcmp(a.names.subtitle, b.names.subtitle) && !strcmp(a.names.version, b.names.version)
           && a.activeCategory == b.activeCategory && a.categoryCount == b.categoryCount && a.listPos == b.listPos
           && a.globalIDs == b.globalIDs && a.palette == b.palette && a.rows == b.rows && SameBytes(a.scenes, b.scenes)
           && SameBytes(a.categories, b.categories) && a.callbacks == b.callbacks;
}

// Makes the same comparison as SameLoad but with one expectation per field, so a failure names the
// field that differs.
void ExpectSameLoad(const LoadedConfig &got, const LoadedConfig &want)
{
    EXPECT_STREQ(got.names.title, want.names.title);
    EXPECT_STREQ(got.names.subtitle, want.names.subtitle);
    EXPECT_STREQ(got.names.version, want.names.version);
    EXPECT_EQ(got.activeCategory, want.activeCategory);
    EXPECT_EQ(got.categoryCount, want.categoryCount);
    EXPECT_EQ(got.listPos, want.listPos);
    EXPECT_EQ(got.globalIDs, want.globalIDs);
    EXPECT_EQ(got.palette, want.palette);
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.scenes.size(), want.scenes.size());
    EXPECT_TRUE(SameBytes(got.scenes, want.scenes));
    EXPECT_EQ(got.categories.size(), want.categories.size());
    EXPECT_TRUE(SameBytes(got.categories, want.categories));
    EXPECT_EQ(got.callbacks, want.callbacks);
}

} // namespace

// A file that ends early loads what it holds: wherever it is cut, the load is the load of the same
// bytes followed by zeros, except that a two-byte value the cut splits reads as 0 as a whole (the
// reader's rule for a value that crosses the end).
TEST_F(GameConfigTest, FileEndingEarlyLoadsWhatItHolds)
{
    // Player and Ring are registered so that a cut before, inside or after the class names changes
    // the list of global classes.
    RegisterClass(2, "Player");
    RegisterClass(3, "Ring");
    globalVarsInitCB = RecordGlobals;
    GameConfigDescription sample = SampleGame();
    sample.soundEffects.clear(); // a sound effect cut from its file would only log its failure
    std::vector<uint8_t> good = MakeGameConfig(sample);

    // Each load says whether it found the file cut short.
    bool saidCut = false;
    // Runs one load from a clean start: an empty pool, null list pointers, no counted callbacks
    // and no log file. Anything left over would make two loads differ for reasons other than their
    // bytes, or let an old log line be found again. It sets saidCut as a side effect, so that flag
    // describes the latest load.
    auto load = [&](const std::vector<uint8_t> &bytes) {
        ClearStorage(DATASET_STG);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        seenCallbacks          = 0;
        WriteConfig(bytes);
        std::filesystem::remove(dir + "log.txt");
        LoadGameConfig();
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        saidCut = log.find("Data/Game/GameConfig.bin is cut short at ") != std::string::npos;
        return LoadedConfig::Take();
    };

    // Starts at 4 because a file without its whole signature is refused outright. The last length
    // tried is one byte less than the full file.
    for (size_t length = 4; length < good.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        std::vector<uint8_t> cut(good.begin(), good.begin() + (std::ptrdiff_t)length);
        // The same bytes with zeros behind them, 64 more than the full file needs, so that parsing
        // on through the zeros has room.
        std::vector<uint8_t> padded = cut;
        padded.resize(good.size() + 64, 0);
        LoadedConfig fromCut = load(cut);
        EXPECT_TRUE(saidCut);
        // A difference is accepted just when the cut splits a two-byte value. If the mask 0x8001
        // keeps only its low byte, the cut file reads 0 but the padded one reads 0x0001. Setting
        // that last kept byte to 0 has to make the two loads equal.
        if (!SameLoad(fromCut, load(padded))) {
            padded[length - 1] = 0;
            ExpectSameLoad(fromCut, load(padded));
        }
        // The callback runs once even for the shortest cut; an early end is no reason to skip it.
        EXPECT_EQ(fromCut.callbacks, 1);
        // One wrong length usually brings the ones after it along, so the loop stops at the first.
        if (HasFailure())
            break;
    }

    // Cut right after the categories (no global-value count): the whole game is there.
    std::vector<uint8_t> withoutValues = good;
    // Takes off the values block: one byte for the number of blocks, four for the leading number,
    // four for the count and three values of four bytes, 21 in all.
    withoutValues.resize(good.size() - (1 + 4 + 4 + 3 * 4));
    GameConfigDescription noValues = sample;
    noValues.globalValues.clear();
    // Checks that sum against the writer: a game without values still has its count byte, so it is
    // one byte longer than the shortened file.
    ASSERT_EQ(MakeGameConfig(noValues).size(), withoutValues.size() + 1);
    // The flag is read straight after the load it belongs to, as the next call of load overwrites
    // it.
    LoadedConfig full = load(good);
    EXPECT_FALSE(saidCut) << "the whole file";
    ExpectSameLoad(load(withoutValues), full);
    EXPECT_TRUE(saidCut) << "without its global-value count";
    EXPECT_EQ(full.scenes.size(), 3u);
    EXPECT_STREQ(full.scenes[2].name, "Green Zone 2");

    // Counts that claim more than the file holds.
    struct Lie {
        // The count field is written independently of the values that follow. 0xFFFFFFFF reads as
        // -1 in 32 bits, so no value is looked for and the file is not cut short; a count of 4
        // with three values written runs past the end. None of them may change what was loaded
        // before the values.
        const char *what;
        int64_t valueCount;
        bool cut;
    } lies[] = { { "value count far beyond the file", 0x7FFFFFFF, true }, { "negative value count", 0xFFFFFFFF, false }, { "one value more than written", 4, true } };
    for (const Lie &lie : lies) {
        SCOPED_TRACE(lie.what);
        GameConfigDescription config                = sample;
        config.globalValues[0].valueCountField = lie.valueCount;
        ExpectSameLoad(load(MakeGameConfig(config)), full);
        EXPECT_EQ(saidCut, lie.cut);
    }
    {
        SCOPED_TRACE("category scene count beyond the file");
        std::vector<uint8_t> bytes = withoutValues;
        // The name with its length byte in front, so the search finds the category itself and not
        // the same letters elsewhere.
        std::vector<uint8_t> zones = { 5, 'Z', 'o', 'n', 'e', 's' };
        auto at                    = std::search(bytes.begin(), bytes.end(), zones.begin(), zones.end());
        ASSERT_NE(at, bytes.end());
        // Index 0 is the length byte and 1 to 5 are the letters, so index 6 is the category's
        // scene count. It goes from 2 to 255.
        at[6]                = 0xFF;
        LoadedConfig claimed = load(bytes);
        ASSERT_EQ(claimed.categoryCount, 3);
        EXPECT_EQ(claimed.categories[2].sceneCount, 0xFF);
        // One scene in Menu plus the 255 claimed for Zones. The list has to grow to what the
        // category claims, although the file states 3 in total.
        ASSERT_EQ(claimed.scenes.size(), 1u + 0xFF);
        EXPECT_STREQ(claimed.scenes[1].name, "Green Zone 1");
        EXPECT_STREQ(claimed.scenes[2].name, "Green Zone 2");
        EXPECT_STREQ(claimed.scenes[3].name, "");
        // The last place was read from beyond the end, so its filter came in as 0 and was widened
        // to 0xFF like a filter written as 0.
        EXPECT_EQ(claimed.scenes[0xFF].filter, 0xFF);
    }
}

TEST_F(GameConfigTest, ResizedListsKeepTheirEntriesThroughCompaction)
{
    // Entry 0 stays unnamed and entry 1 gets a name, so a later check can tell a kept entry from a
    // cleared one.
    ASSERT_TRUE(ResizeSceneList(2));
    ASSERT_TRUE(ResizeSceneCategories(1));
    strcpy(sceneInfo.listData[1].name, "Second");
    strcpy(sceneInfo.listCategory[0].name, "Only");

    // Garbage below the lists, then a compaction that moves them down.
    static void *dropped = nullptr;
    // The pool is given the address of this pointer, which is therefore static and stays valid
    // after the test.
    AllocateStorage(&dropped, 0x1000, DATASET_STG, true);
    ASSERT_TRUE(ResizeSceneList(3));
    // With its pointer set to null nobody holds the block any more, so the compaction can take its
    // space and move what lies above it.
    dropped = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_STG);

    // Growing has to keep the entries there were, wherever the compaction put them, and to clear
    // the new ones.
    ASSERT_TRUE(ResizeSceneList(4));
    ASSERT_TRUE(ResizeSceneCategories(2));
    DefragmentAndGarbageCollectStorage(DATASET_STG);
    EXPECT_EQ(sceneListLength, 4);
    EXPECT_STREQ(sceneInfo.listData[1].name, "Second");
    EXPECT_EQ(sceneInfo.listData[3].name[0], 0);
    EXPECT_STREQ(sceneInfo.listCategory[0].name, "Only");
    EXPECT_EQ(sceneInfo.listCategory[1].name[0], 0);

    SceneListEntry *list = sceneInfo.listData;
    // A size past the limit or below zero is refused with false. Pointer and length then have to
    // be the ones from before the call.
    EXPECT_FALSE(ResizeSceneList(SCENELIST_ENTRY_LIMIT + 1));
    EXPECT_FALSE(ResizeSceneCategories(-1));
    EXPECT_EQ(sceneInfo.listData, list);
    EXPECT_EQ(sceneListLength, 4);

    // Shrinking keeps the front of the list: the unnamed entry 0 stays, and "Second" goes with the
    // rest.
    ASSERT_TRUE(ResizeSceneList(1));
    EXPECT_EQ(sceneListLength, 1);
    EXPECT_EQ(sceneInfo.listData[0].name[0], 0);
}

// ---------------------------------------------------------------------------------------------
// The mods' Game.xml

namespace
{

// The game above with GameConfig.bin of three categories and registered classes, and mods whose
// records the tests fill in (a mod's files are mapped the way a mod folder scan maps them).
struct GameXMLTest : GameConfigTest {
    // A second saved set for what the mod tests change on top of the base fixture's globals.
    // TearDown restores this one before the base fixture restores its own.
    ZelkTest::SavedGlobals modState{ modList, modSettings, fullPalette, activeStageRows };

    void SetUp() override
    {
        // The base fixture goes first: it saves the globals and empties the class table, and the
        // registrations and the engine version below would be lost if it ran after them.
        GameConfigTest::SetUp();
        GenerateBlendLookupTable();
        // Selects the current generation of the engine; the tests for older games set 3 or 4
        // themselves.
        engine.version = 5;
        modList.clear();
        modSettings = ModSettings{};
        memset(fullPalette, 0, sizeof(fullPalette));
        memset(activeStageRows, 0, sizeof(activeStageRows));

        // The slots matter to the expectations: Player is 2, Ring is 3 and Boss is 4.
        RegisterClass(2, "Player");
        RegisterClass(3, "Ring");
        RegisterClass(4, "Boss");

        // Four scenes at fixed places: Title at 0, Z1 and Z2 at 1 and 2, E1 at 3. The lists
        // expected after the mods were applied are worked out from these. It has no global
        // classes, so the ones found in the tests come from the mods.
        GameConfigDescription config;
        config.title      = "Base Game";
        config.categories = {
            { "Menu", { { "Title", "Title", "1", 1 } } },
            { "Zones", { { "Z1", "ZoneA", "1", 1 }, { "Z2", "ZoneA", "2", 1 } } },
            { "Extra", { { "E1", "Extra", "1", 1 } } },
        };
        WriteConfig(MakeGameConfig(config));
        // The game's own Game.xml: never read, with mods or without.
        ASSERT_TRUE(WriteText("Data/Game/Game.xml",
                              "<game><title name=\"Never\"/><category name=\"Menu\"><stage name=\"Ghost\"/></category>"
                              "<palette><color bank=\"0\" index=\"1\" r=\"9\"/></palette></game>"));
    }

    void TearDown() override
    {
        modState.Restore();
        GameConfigTest::TearDown();
    }

    // Copies the text byte by byte without adding a terminator, so the size of the file is the
    // length of the string.
    bool WriteText(const std::string &path, const std::string &text)
    {
        return WriteBytesToFile(dir + path, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // A mod record as a scan of its folder leaves it: each file mapped by its lower-cased game path.
    ModInfo &AddMod(const std::string &id, bool active, const std::vector<std::pair<std::string, std::string>> &files)
    {
        // The record is filled in first and then copied into modList, so mods take effect in the
        // order of the AddMod calls.
        ModInfo mod;
        mod.id     = id;
        mod.folder = id;
        mod.path   = dir + "mods/" + id;
        mod.active = active;
        for (const auto &[path, text] : files) {
            EXPECT_TRUE(WriteBytesToFile(mod.path + "/" + path, std::vector<uint8_t>(text.begin(), text.end())));
            std::string lower = path;
            // The cast to unsigned char is required because tolower is undefined for negative
            // values, which a plain char can have. "Data/Game/Game.xml" becomes the key
            // "data/game/game.xml", while the mapped path keeps its spelling.
            for (char &c : lower) c = (char)tolower((unsigned char)c);
            mod.fileMap[lower] = mod.path + "/" + path;
        }
        modList.push_back(mod);
        return modList.back();
    }

    // A sound as a string, because AddMod takes file contents that way. The number of samples
    // serves as a fingerprint: the tests recognise by its length which of several files was
    // loaded.
    static std::string WavText(int32 samples)
    {
        std::vector<int16_t> wave((size_t)samples, 100);
        std::vector<uint8_t> bytes = MakeWav16(wave);
        return std::string(bytes.begin(), bytes.end());
    }

    // Walks the whole list and not the categories, so places that no category covers, such as the
    // command-line scene, appear as well.
    static std::vector<std::string> SceneNames()
    {
        std::vector<std::string> names;
        for (int32 s = 0; s < sceneListLength; ++s) names.push_back(sceneInfo.listData[s].name);
        return names;
    }

    // The part of a category the tests compare, without its hash. The offsets are widened to
    // int32, and the defaulted comparison lets a whole list be checked in one expectation.
    struct CategoryShape {
        std::string name;
        int32 start, end, count;
        bool operator==(const CategoryShape &) const = default;
    };
    // Goes by the number of categories in use, which can be smaller than the allocated list: that
    // list has one place even for a game without categories.
    static std::vector<CategoryShape> Categories()
    {
        std::vector<CategoryShape> shapes;
        for (int32 c = 0; c < sceneInfo.categoryCount; ++c) {
            const SceneListInfo &info = sceneInfo.listCategory[c];
            shapes.push_back({ info.name, info.sceneOffsetStart, info.sceneOffsetEnd, info.sceneCount });
        }
        return shapes;
    }

    // Returns an empty string if there is no log, so a search in it simply finds nothing. Tests
    // that look for the lines of one load remove the file before it.
    std::string ReadLog() const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
};

// GoogleTest finds this function through the namespace of the type, so it has to stay in the same
// one. Without it a failed comparison would print raw bytes.
void PrintTo(const GameXMLTest::CategoryShape &c, std::ostream *os) { *os << c.name << " " << c.start << "-" << c.end << " (" << c.count << ")"; }

std::string Repeat(const std::string &text, int32 count)
{
    std::string out;
    for (int32 i = 0; i < count; ++i) out += text;
    return out;
}


// Holds the edge cases a single mod can bring: an unknown class, a play limit above 8 bits, an
// element kind nobody handles and a colour index past the bank, where 300 wraps to 300 - 256 = 44.
// The colours text mixes the three notations: with "#", in brackets, and bare digits.
const char modA[] = R"(<?xml version="1.0"?>
<!-- every kind of element -->
<game>
  <title name="Mod Title A"/>
  <objects><object name="Ring"/><object name="NoSuchClass"/></objects>
  <sounds><soundfx path="ModA/Zap.wav" maxConcurrentPlays="300"/></sounds>
  <category name="Zones"><stage name="Z3" folder="ZoneC" id="3"/></category>
  <category name="Bonus"><stage name="B1" folder="Bonus" id="1"/></category>
  <palette>
    <color bank="2" index="300" r="255" g="0" b="0"/>
    <colors bank="1" start="16">#aabbcc(1,2,3)DDEEFF</colors>
  </palette>
  <weather kind="rain"/>
</game>)";

// Meets modA on purpose: it adds to the same Bonus category and sets the same colour, entry 44 of
// bank 2. It also repeats elements of which one counts, leaves out attributes so that defaults
// apply, and names a bank that does not exist.
const char modB[] = R"(<game>
  <title name="Mod Title B"/>
  <title name="Second Title Ignored"/>
  <objects><object name="Boss"/></objects>
  <objects><object name="Player"/></objects>
  <sounds><soundfx path="ModB/Pow.wav" maxConcurrentPlays="2"/><soundfx/></sounds>
  <category name="Menu"><stage name="Options" folder="Menu" id="2"/></category>
  <category name="Bonus"><stage name="B2" folder="Bonus" id="2"/><stage/></category>
  <palette><color bank="2" index="44" g="255"/><colors bank="9">#FFFFFF</colors></palette>
</game>)";

} // namespace

TEST_F(GameXMLTest, TwoModsApplyEveryElementKindInLoadOrder)
{
    AddMod("ModA", true, { { "Data/Game/Game.xml", modA }, { "Data/SoundFX/ModA/Zap.wav", WavText(8) } });
    AddMod("ModB", true, { { "Data/Game/Game.xml", modB }, { "Data/SoundFX/ModB/Pow.wav", WavText(4) } });
    // One mod without a Game.xml and one that is switched off: the first has nothing to apply, and
    // the title of the second must not appear although it comes last.
    AddMod("NoXML", true, { { "Data/SoundFX/Other.wav", WavText(4) } });
    AddMod("Off", false, { { "Data/Game/Game.xml", "<game><title name=\"Inactive\"/></game>" } });

    LoadGameConfig();
    // No mod may stay selected after the load, or later file lookups would be tied to it.
    EXPECT_EQ(modSettings.activeMod, -1);

    // The later mod's title wins; only the first title of a file counts.
    EXPECT_STREQ(gameVerInfo.title, "Mod Title B");

    // Classes: only the first objects element of each file, unknown names add nothing.
    ASSERT_EQ(globalObjectCount, 4);
    // Ring is in slot 3 and Boss in slot 4. Player is named just in the second objects element of
    // its file, so slot 2 is absent.
    EXPECT_EQ(globalObjectIDs[2], 3);
    EXPECT_EQ(globalObjectIDs[3], 4);

    // Global sound effects, the play limit cut to 8 bits; a soundfx without a path names the default file.
    int32 zap = GetSfx("ModA/Zap.wav"), pow = GetSfx("ModB/Pow.wav");
    ASSERT_GE(zap, 0);
    ASSERT_GE(pow, 0);
    EXPECT_EQ(sfxList[zap].maxConcurrentPlays, 300 & 0xFF);
    EXPECT_EQ(sfxList[zap].scope, SFX_SCOPE_GLOBAL);
    EXPECT_EQ(sfxList[pow].maxConcurrentPlays, 2);
    // The default file does not exist, so the attempt to load it shows up in the log under its
    // path.
    EXPECT_NE(ReadLog().find("Data/SoundFX/unknownSFX.wav"), std::string::npos);

    // Scenes go after their category's last one; new categories come last; the ones behind move down.
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "Options", "Z1", "Z2", "Z3", "E1", "B1", "B2", "unknownStage" }));
    // The base has Menu at 0, Zones at 1 to 2 and Extra at 3. Z3 goes in at 3 and moves Extra to
    // 4, and Bonus starts at 5. Options then goes in at 1 and pushes the others on by one: Zones
    // to 2 to 4, Extra to 5, Bonus to 6. Two more stages stretch Bonus to 8.
    EXPECT_EQ(Categories(), (std::vector<CategoryShape>{
                                { "Menu", 0, 1, 2 }, { "Zones", 2, 4, 3 }, { "Extra", 5, 5, 1 }, { "Bonus", 6, 8, 3 } }));
    const SceneListEntry &z3 = sceneInfo.listData[4];
    EXPECT_TRUE(HashIs(z3.hash, "Z3"));
    EXPECT_STREQ(z3.folder, "ZoneC");
    EXPECT_STREQ(z3.id, "3");
    // The mod gives no filter for the stage, so all bits are set.
    EXPECT_EQ(z3.filter, 0xFF);
    EXPECT_EQ(sceneInfo.listData[2].filter, 1); // the file's own scenes keep theirs
    const SceneListEntry &unnamed = sceneInfo.listData[8];
    EXPECT_STREQ(unnamed.folder, "unknownStageFol"); // cut to 15 characters
    EXPECT_STREQ(unnamed.id, "unknown");              // cut to 7
    EXPECT_TRUE(HashIs(sceneInfo.listCategory[3].hash, "Bonus"));

    // The configuration pass leaves the palette alone; the palette pass sets it, the later mod winning.
    for (int32 b = 0; b < PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i) ASSERT_EQ(fullPalette[b][i], 0) << b << " " << i;
    // A value that none of the four colours packs to, so counting the entries that differ from it
    // counts the ones that were written.
    const uint16 untouched = 0x5555;
    for (int32 b = 0; b < PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i) fullPalette[b][i] = untouched;
    LoadGameXML(true);
    EXPECT_EQ(modSettings.activeMod, -1);
    // Both mods set this entry, the first through index 300. The later one replaces the colour as
    // a whole: red is gone and not mixed with the green.
    EXPECT_EQ(fullPalette[2][44], PackRGB565(0x00FF00));
    EXPECT_EQ(fullPalette[1][16], PackRGB565(0xAABBCC));
    EXPECT_EQ(fullPalette[1][17], PackRGB565(0x010203));
    EXPECT_EQ(fullPalette[1][18], PackRGB565(0xDDEEFF));
    EXPECT_EQ(fullPalette[0][1], untouched); // the game's own file is not read
    int32 written = 0;
    for (int32 b = 0; b < PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i) written += fullPalette[b][i] != untouched;
    EXPECT_EQ(written, 4); // bank 9 is no bank
    // The palette pass must touch neither title nor lists. If it applied the stages again, the
    // list would be longer than 9.
    EXPECT_STREQ(gameVerInfo.title, "Mod Title B");
    EXPECT_EQ(sceneListLength, 9);

    // Reloading the configuration builds the same lists again, nothing twice.
    LoadGameConfig();
    // A load starts over from GameConfig.bin before it applies the mods, so what they added last
    // time is not counted on top.
    EXPECT_EQ(sceneListLength, 9);
    EXPECT_EQ(globalObjectCount, 4);
}

TEST_F(GameXMLTest, ModsWithoutTheirOwnFileAddNothing)
{
    // No mods: not even the game's own file applies.
    LoadGameConfig();
    // The game's own Game.xml carries the title "Never" and a stage "Ghost". Neither may appear
    // here or in the list of scenes.
    EXPECT_STREQ(gameVerInfo.title, "Base Game (Data Folder)");
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "Z1", "Z2", "E1" }));
    LoadGameXML(true);
    // The colour in that file has red 9, which would pack to something other than 0, so a 0 proves
    // it was not applied.
    EXPECT_EQ(fullPalette[0][1], 0);

    // Active mods without a Game.xml of their own: the same.
    AddMod("First", true, {});
    // This mod has a file in the same folder but under another name, which must not be taken for
    // its Game.xml.
    AddMod("Second", true, { { "Data/Game/Other.xml", "<game><title name=\"X\"/></game>" } });
    LoadGameConfig();
    EXPECT_STREQ(gameVerInfo.title, "Base Game (Data Folder)");
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "Z1", "Z2", "E1" }));
    LoadGameXML(true);
    EXPECT_EQ(fullPalette[0][1], 0);
    EXPECT_EQ(modSettings.activeMod, -1);
}

// A base list that holds a category name twice: a mod's stages for that name go to the last category
// of the name, and only the categories behind that one move down.
TEST_F(GameXMLTest, StagesForACategoryNamedTwiceGoToTheLastOfThem)
{
    GameConfigDescription config;
    config.title      = "Base Game";
    config.categories = {
        { "Menu", { { "Title", "Title", "1", 1 } } },
        { "Zones", { { "Z1", "ZoneA", "1", 1 } } },
        { "Zones", { { "Z2", "ZoneB", "1", 1 } } },
        { "Extra", { { "E1", "Extra", "1", 1 } } },
    };
    WriteConfig(MakeGameConfig(config));
    AddMod("ModA", true, { { "Data/Game/Game.xml", "<game><category name=\"Zones\"><stage name=\"Z3\" folder=\"ZoneC\"/></category></game>" } });

    LoadGameConfig();
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "Z1", "Z2", "Z3", "E1" }));
    // Z3 goes in at 3, behind Z2, so the second Zones covers 2 to 3 and Extra moves from 3 to 4.
    // The first Zones keeps its single scene at 1.
    EXPECT_EQ(Categories(),
              (std::vector<CategoryShape>{ { "Menu", 0, 0, 1 }, { "Zones", 1, 1, 1 }, { "Zones", 2, 3, 2 }, { "Extra", 4, 4, 1 } }));
}

TEST_F(GameXMLTest, PalettePassRunsOnEverySceneLoad)
{
    AddMod("Colours", true, { { "Data/Game/Game.xml", "<game><palette><color bank=\"2\" index=\"44\" b=\"255\"/></palette></game>" } });
    LoadGameConfig();
    // The global rows are copied in first, then the mod's colour goes on top.
    activeGlobalRows[2]   = 1 << (44 / 16);
    // Both entries lie in row 2, entries 32 to 47, the one row marked above. The mod replaces 44,
    // while 45 shows that the global row was copied at all.
    globalPalette[2][44]  = 0x1234;
    globalPalette[2][45]  = 0x5678;
    // Selects the first scene of the first category, because the scene load works from the active
    // category and the list position.
    sceneInfo.activeCategory = 0;
    sceneInfo.listPos        = 0;
    LoadSceneAssets(); // the scene's folder holds no scene file
    EXPECT_EQ(fullPalette[2][44], PackRGB565(0x0000FF));
    EXPECT_EQ(fullPalette[2][45], 0x5678);
}

// The scenes a mod adds grow the scene list in the stage pool; the folder load that compacts the pool
// still loads the scene that was selected (the list moves under it).
TEST_F(GameXMLTest, SceneFolderLoadAfterInsertsFindsTheSelectedScene)
{
    AddMod("Stages", true,
           { { "Data/Game/Game.xml", "<game><category name=\"Menu\"><stage name=\"M2\" folder=\"MenuB\"/></category>"
                                     "<category name=\"Zones\"><stage name=\"Z3\" folder=\"ZoneC\"/></category>"
                                     "<category name=\"Late\"><stage name=\"L1\" folder=\"LateA\"/></category></game>" } });
    LoadGameConfig();
    ASSERT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "M2", "Z1", "Z2", "Z3", "E1", "L1" }));
    // The category and the position are set independently by the test, so they have to agree with
    // the list after the inserts. The last case repeats the one before it: as its folder is
    // already loaded, the log has to say "Reloading".
    struct Case {
        uint8 category;
        int32 listPos;
        const char *folder;
        const char *line;
    } cases[] = {
        { 2, 5, "Extra", "Loading Scene \"Extra - E1\" with filter 1" },
        { 3, 6, "LateA", "Loading Scene \"Late - L1\" with filter 255" },
        { 1, 4, "ZoneC", "Loading Scene \"Zones - Z3\" with filter 255" },
        { 1, 4, "ZoneC", "Reloading Scene \"Zones - Z3\" with filter 255" },
    };
    for (const Case &c : cases) {
        // Selected by number before the load. The folder load then has to read the name from
        // wherever the list lies after the pool was compacted.
        sceneInfo.activeCategory = c.category;
        sceneInfo.listPos        = c.listPos;
        std::filesystem::remove(dir + "log.txt");
        LoadSceneFolder();
        EXPECT_STREQ(currentSceneFolder, c.folder) << c.line;
        // The search respects case, so "Loading Scene" is not found inside "Reloading Scene" and
        // the two kinds of load stay apart.
        EXPECT_NE(ReadLog().find(c.line), std::string::npos) << c.line;
        // The names are compared after every load, as the list has to come through the move
        // unharmed and not just its selected entry.
        EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "M2", "Z1", "Z2", "Z3", "E1", "L1" })) << c.line;
    }
}

TEST_F(GameXMLTest, CommandLineSceneMovesWithInsertsBeforeIt)
{
    // Both values are set, so the load appends an entry behind the four base scenes, at index 4,
    // before the mods are applied.
    snprintf(currentSceneFolder, sizeof(currentSceneFolder), "Test");
    snprintf(currentSceneID, sizeof(currentSceneID), "9");
    AddMod("Stages", true,
           { { "Data/Game/Game.xml", "<game><category name=\"Zones\"><stage name=\"Z3\"/></category>"
                                     "<category name=\"New\"><stage name=\"N1\"/></category>"
                                     "<category name=\"Menu\"><stage name=\"M2\"/></category></game>" } });
    LoadGameConfig();
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "M2", "Z1", "Z2", "Z3", "E1", "_ZELK_SCENE", "N1" }));
    // The position follows the entry: Z3 moves it from 4 to 5 and M2 from 5 to 6. The stage N1
    // goes behind it, because a new category starts at the end of the list, so it does not count.
    EXPECT_EQ(sceneInfo.listPos, 6);
    EXPECT_EQ(Categories().back(), (CategoryShape{ "New", 7, 7, 1 }));
}

TEST_F(GameXMLTest, BadFilesAreSkippedWithALine)
{
    struct Case {
        const char *what;
        // A std::string because the binary case contains a zero byte. It is built with its length,
        // 6 for the opening tag, 3 odd bytes and 8 for the title tag, 17 in all; without the
        // length it would end at the zero.
        std::string text;
        const char *reason; // after "[MOD] Failed to parse Game.xml file for mod Bad: "; null: not reported
        // A refused file leaves the base title even if a title came before the error, as in the
        // unclosed case: a file counts as a whole or not at all. Null marks the long title, which
        // is compared with 63 letters instead.
        const char *title;
    } cases[] = {
        { "not XML", "this is not xml at all", "line 1: text is not well formed", "Base Game (Data Folder)" },
        { "empty", "", "the file holds no element", "Base Game (Data Folder)" },
        { "wrong root", "<gamedata><title name=\"X\"/></gamedata>", "its root element is <gamedata>, not <game>", "Base Game (Data Folder)" },
        { "unclosed", "<game><title name=\"Half\"/>", "line 1: an element is not closed", "Base Game (Data Folder)" },
        { "mismatched", "<game>\n<title name=\"T\">\n</game>", "line 2: an end tag does not match the element it closes (XMLElement name=title)",
          "Base Game (Data Folder)" },
        { "unquoted", "<game>\n\n<title name=T/></game>", "line 3: an attribute is not well formed", "Base Game (Data Folder)" },
        { "binary", std::string("<game>\0\xFF\xFE<title/>", 17), "line 1: ", "Base Game (Data Folder)" },
        { "stray brackets", std::string(20000, '<'), "line 1: ", "Base Game (Data Folder)" },
        { "nested deeply", "<game>" + Repeat("<a>", 20000) + Repeat("</a>", 20000) + "<title name=\"Deep\"/></game>",
          "the elements are nested too deep", "Base Game (Data Folder)" },
        { "unknown elements", "<game><banner/><title name=\"Known\"><extra/></title><levels><stage name=\"S\"/></levels></game>", nullptr,
          "Known" },
        { "long title", "<game><title name=\"" + std::string(200, 'T') + "\"/></game>", nullptr, nullptr },
        { "entities", "<game><title name=\"A &amp; B &#65;\"/></game>", nullptr, "A & B A" },
        { "title without a name", "<game><title/></game>", nullptr, "Base Game (Data Folder)" },
    };
    for (const Case &c : cases) {
        modList.clear();
        AddMod("Bad", true, { { "Data/Game/Game.xml", c.text } });
        // A second mod with one new category and one stage. If the first mod's file stopped the
        // loop over the mods, its scene would not be there.
        AddMod("Good", true, { { "Data/Game/Game.xml", "<game><category name=\"Good\"><stage name=\"G\"/></category></game>" } });
        std::filesystem::remove(dir + "log.txt");
        LoadGameConfig();
        std::string log  = ReadLog();
        size_t line      = log.find("[MOD] Failed to parse Game.xml file for mod Bad: ");
        EXPECT_EQ(line != std::string::npos, c.reason != nullptr) << c.what << "\n" << log;
        // Searched from the message onwards, so the same words in an earlier log line do not
        // count. The reason need not follow directly, which lets a case state just part of it.
        if (c.reason && line != std::string::npos) {
            EXPECT_NE(log.find(c.reason, line), std::string::npos) << c.what << "\n" << log;
        }
        if (c.title)
            EXPECT_STREQ(gameVerInfo.title, c.title) << c.what;
        else
            EXPECT_EQ(std::string(gameVerInfo.title), std::string(63, 'T')) << c.what;
        // The next mod still applies.
        EXPECT_EQ(SceneNames().back(), "G") << c.what;
        // Four base scenes and the one of the second mod: the first mod's file may not leave
        // anything in the list, not even a stage inside an element that nobody handles.
        EXPECT_EQ(sceneListLength, 5) << c.what;
    }
}

// The attributes `a0="0" a1="1" ...` from `first` on, `count` of them.
std::string Attributes(int32 count, int32 first = 0)
{
    std::string out;
    // A blank comes before each attribute, so the result can be put straight behind a tag name or
    // a quoted value. The running number keeps the names distinct, as XML does not allow one twice
    // in an element.
    for (int32 a = first; a < first + count; ++a) out += " a" + std::to_string(a) + "=\"" + std::to_string(a) + "\"";
    return out;
}

// What the parser would spend most on is counted before it runs: an element's attributes, checked
// each against every earlier one, and the search for character references' ';'. Up to the bounds a
// file loads as before; past them it is refused with the line, and the next mod still applies.
TEST_F(GameXMLTest, ElementsBeyondTheParsersBoundsAreRefused)
{
    const std::string limit = std::to_string(GAMEXML_ATTRIBUTE_LIMIT);
    // The name attribute counts as well, so the limit is met exactly with one generated attribute
    // less. The bound holds for a single element: fifty rows with the full number each are
    // accepted.
    struct Case {
        const char *what;
        std::string text;
        std::string reason; // after "[MOD] Failed to parse Game.xml file for mod Bad: "; empty: not refused
        // The title shows that the file was really applied and not just left unreported. Null
        // means it is not compared.
        const char *title;
    } cases[] = {
        { "attributes at the bound", "<game>\n<title name=\"Many\"" + Attributes(GAMEXML_ATTRIBUTE_LIMIT - 1) + "/></game>", "", "Many" },
        { "one attribute more", "<game>\n\n<title name=\"Many\"" + Attributes(GAMEXML_ATTRIBUTE_LIMIT) + "/></game>",
          "line 3: an element carries more than " + limit + " attributes (XMLElement name=title)", "Base Game (Data Folder)" },
        { "an element over several lines", "<game><title\nname=\"Many\"\n" + Attributes(GAMEXML_ATTRIBUTE_LIMIT) + "></title></game>",
          "line 1: an element carries more than " + limit + " attributes", "Base Game (Data Folder)" },
        // The parser reads an end tag's attributes too.
        { "an end tag's attributes", "<game><title name=\"End\"></title" + Attributes(GAMEXML_ATTRIBUTE_LIMIT + 1) + "></game>",
          "line 1: an element carries more than " + limit + " attributes (XMLElement name=title)", "Base Game (Data Folder)" },
        { "many elements at the bound", "<game><title name=\"Rows\"/>" + Repeat("<row" + Attributes(GAMEXML_ATTRIBUTE_LIMIT) + "/>", 50) + "</game>",
          "", "Rows" },
        // Comments, CDATA, declarations and quoted values are passed over as the parser passes them.
        { "tags in a comment", "<!-- <x" + Attributes(200) + "> --><game><title name=\"Commented\"/></game>", "", "Commented" },
        { "tags in CDATA", "<game><![CDATA[<x" + Attributes(200) + ">]]><title name=\"Data\"/></game>", "", "Data" },
        { "a tag in a value", "<game><title name='<x" + Attributes(100) + ">'/></game>", "", nullptr },
        { "a declaration", "<?xml version=\"1.0\" a=\"?>\"?><game><title name=\"Declared\"/></game>", "", "Declared" },
        // Character references the parser resolves, and a few it leaves as they are.
        { "references", "<game><title name=\"&#65;&#x42;&#67 &# &amp;\"/></game>", "", "AB&#67 &# &" },
        { "references across a long text", "<game><title name=\"T\"/><palette><colors>" + Repeat("&#", 2000) + std::string(4000, ' ')
                                               + "#102030</colors></palette></game>", "", "T" },
    };
    for (const Case &c : cases) {
        modList.clear();
        AddMod("Bad", true, { { "Data/Game/Game.xml", c.text } });
        AddMod("Good", true, { { "Data/Game/Game.xml", "<game><category name=\"Good\"><stage name=\"G\"/></category></game>" } });
        std::filesystem::remove(dir + "log.txt");
        LoadGameConfig();
        std::string log = ReadLog();
        size_t line     = log.find("[MOD] Failed to parse Game.xml file for mod Bad: ");
        EXPECT_EQ(line != std::string::npos, !c.reason.empty()) << c.what << "\n" << log;
        // The message in front of the reason is 49 characters long, so the reason has to stand
        // directly behind it and match to its last character.
        if (!c.reason.empty() && line != std::string::npos)
            EXPECT_EQ(log.substr(line + 49, c.reason.size()), c.reason) << c.what;
        if (c.title)
            EXPECT_STREQ(gameVerInfo.title, c.title) << c.what;
        EXPECT_EQ(SceneNames().back(), "G") << c.what;
    }
}

// The worst files of the size the reader accepts: one element of as many attributes as fit, and
// character references left open all through a value or a text. Each is refused, and the next mod
// still applies.
TEST_F(GameXMLTest, TheWorstFilesOfTheAcceptedSizeAreRefused)
{
    // Repeats the unit between head and tail for as long as another one fits, so the result stays
    // within the size limit and falls short of it by less than one unit. Reserving the full size
    // first avoids copying the text as it grows.
    auto fill = [](std::string head, const std::string &unit, const std::string &tail) {
        head.reserve(GAMEXML_SIZE_LIMIT);
        while (head.size() + unit.size() + tail.size() <= GAMEXML_SIZE_LIMIT) head += unit;
        return head + tail;
    };
    std::string attributes = "<game><objects><object";
    // The 80 bytes of reserve cover the last attribute and the closing part, which takes 39, so
    // the finished text still keeps to the limit.
    for (int32 a = 0; attributes.size() + 80 < GAMEXML_SIZE_LIMIT; ++a) attributes += " a" + std::to_string(a) + "=\"" + std::to_string(a) + "\"";
    attributes += " name=\"n\" script=\"s\"/></objects></game>";

    struct Case {
        const char *what;
        std::string text;
        const char *reason;
    } cases[] = {
        { "attributes", std::move(attributes), "line 1: an element carries more than" },
        { "references in a value", fill("<game><title name=\"", "&#x", "\"/></game>"), "line 1: character references (\"&#\")" },
        { "references in a text", fill("<game><palette><colors>\n", "&#", "</colors></palette></game>"), "line 2: character references (\"&#\")" },
    };
    for (const Case &c : cases) {
        // A larger text would be turned away for its size, and the case would no longer reach the
        // check it is meant for.
        ASSERT_LE(c.text.size(), (size_t)GAMEXML_SIZE_LIMIT) << c.what;
        modList.clear();
        AddMod("Worst", true, { { "Data/Game/Game.xml", c.text } });
        AddMod("Good", true, { { "Data/Game/Game.xml", "<game><category name=\"Good\"><stage name=\"G\"/></category></game>" } });
        std::filesystem::remove(dir + "log.txt");
        LoadGameConfig();
        std::string log = ReadLog();
        EXPECT_NE(log.find(std::string("[MOD] Failed to parse Game.xml file for mod Worst: ") + c.reason), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(SceneNames().back(), "G") << c.what;
    }
}

// Character references that each close at once cost the parser their own few characters, however many
// share a value: 20,000 "&#65;" in one attribute (100,000 characters) are read, and the title takes
// the first 63 of their letters.
TEST_F(GameXMLTest, ManyShortReferencesInOneValueAreRead)
{
    AddMod("Letters", true, { { "Data/Game/Game.xml", "<game><title name=\"" + Repeat("&#65;", 20000) + "\"/></game>" } });
    std::filesystem::remove(dir + "log.txt");
    LoadGameConfig();
    EXPECT_EQ(ReadLog().find("Failed to parse Game.xml"), std::string::npos) << ReadLog();
    EXPECT_EQ(std::string(gameVerInfo.title), std::string(63, 'A'));
}

TEST_F(GameXMLTest, ColourElementsAndOddNumbers)
{
    // The attributes are read as 32-bit numbers and shifted into place without being masked first,
    // so a part that is too large spills into the next one. The bank is cut to 8 bits before it is
    // checked: 258 becomes 2 and counts, -248 becomes 8 and does not.
    AddMod("Numbers", true,
           { { "Data/Game/Game.xml",
               "<game><palette>"
               "<color bank=\"0\" index=\"1\" r=\"1\" g=\"256\" b=\"0\"/>"           // g past 255 spills into red
               "<color bank=\"0\" index=\"2\" r=\"0x1F\" g=\"-1\"/>"                 // -1 sets every bit above green's
               "<color bank=\"0\" index=\"3\" r=\"99999999999999999999\" b=\"7\"/>" // too many digits: no stop
               "<color bank=\"8\" index=\"4\" r=\"255\"/><color bank=\"-248\" index=\"5\" r=\"255\"/>" // -248 is bank 8
               "<color bank=\"258\" index=\"6\" r=\"255\"/>"                           // 258 is bank 2
               "<color bank=\"x\" index=\"y\" r=\"z\"/>"                               // no digits: 0
               "<colors bank=\"3\" start=\"254\">#010101 #020202 #030303</colors>"  // the index wraps in the bank
               "<colors bank=\"3\" start=\"10\"></colors><colors/>"
               "</palette></game>" } });
    // Fills the palette with 0xAAAA, a value that none of the expected colours packs to, so the
    // copy taken on the next line shows exactly which entries were written.
    memset(fullPalette, 0xAA, sizeof(fullPalette));
    std::vector<uint16> before(&fullPalette[0][0], &fullPalette[0][0] + PALETTE_BANK_COUNT * PALETTE_BANK_SIZE);
    LoadGameXML(true);

    // Green 256 shifted by 8 is 0x010000, the same bit that red 1 sets. The parts are joined with
    // OR, so the result is 0x010000 and not the sum 0x020000.
    EXPECT_EQ(fullPalette[0][1], PackRGB565(0x010000 | 0x010000 | 0x000000));
    // -1 shifted by 8 is 0xFFFFFF00: green is full, and the red 0x1F is drowned by the bits above
    // it. Blue is not given and counts as 0.
    EXPECT_EQ(fullPalette[0][2], PackRGB565(((uint32)0x1F << 16) | ((uint32)-1 << 8)));
    EXPECT_EQ(fullPalette[0][0], 0); // "x", "y", "z": bank 0, index 0, black
    // Shifted by 16, the low half 0xFFFF is what remains of the red number in 32 bits, so red ends
    // up as 0xFF with blue 7.
    EXPECT_EQ(fullPalette[0][3], PackRGB565(0x630FFFFFu << 16 | 7)); // the low 32 bits of the red digits
    EXPECT_EQ(fullPalette[2][6], PackRGB565(0xFF0000));
    // Three colours from 254 on: the third would be number 256 and wraps to 0 within bank 3,
    // instead of running into bank 4.
    EXPECT_EQ(fullPalette[3][254], PackRGB565(0x010101));
    EXPECT_EQ(fullPalette[3][255], PackRGB565(0x020202));
    EXPECT_EQ(fullPalette[3][0], PackRGB565(0x030303));

    // Nothing else changed: no bank past 7 was written anywhere.
    int32 changed = 0;
    for (int32 i = 0; i < PALETTE_BANK_COUNT * PALETTE_BANK_SIZE; ++i) changed += (&fullPalette[0][0])[i] != before[(size_t)i];
    // Four entries in bank 0, one in bank 2 and three in bank 3. The two colours elements without
    // text add none.
    EXPECT_EQ(changed, 8);
}

// The colour text against the pattern it is specified by, through std::regex.
TEST_F(GameXMLTest, ColourTextMatchesThePattern)
{
    // Six hex digits with or without "#", or three decimal numbers in brackets. Comma and space
    // between the numbers are optional, so "(1234)" matches as 12, 3 and 4: the first number takes
    // what it can and leaves one digit for each of the others. "(12)" has too few digits and does
    // not match.
    const std::regex pattern("(?:#?([0-9A-F]{6}))|(?:\\((\\d+),?\\s*(\\d+),?\\s*(\\d+)\\))", std::regex::ECMAScript | std::regex::icase);
    // Collects the colours in the order of their matches. The search continues behind each match,
    // so "abcdefabcdef" yields two colours and "#1234567" one, with the 7 left over.
    auto Oracle = [&](const std::string &text) {
        std::vector<uint32> colours;
        auto value = [](const std::string &digits) {
            // Unsigned arithmetic wraps, so a number with too many digits keeps its low 32 bits,
            // which is also how the colour attributes behave.
            uint32 v = 0;
            for (char c : digits) v = v * 10 + (uint32)(c - '0');
            return v;
        };
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
            const std::smatch &m = *it;
            if (m[1].matched)
                colours.push_back((uint32)std::stoul(m[1].str(), nullptr, 16));
            else
                colours.push_back((value(m[2].str()) << 16) | (value(m[3].str()) << 8) | value(m[4].str()));
        }
        return colours;
    };

    std::vector<std::string> texts = {
        "#aabbcc(1,2,3)DDEEFF", "(1 ,2,3)", "(1 2 3)", "(1,2, 3)", "(1, 2,\t3)", "(12,3)", "(123)", "(1234)", "(12,34)", "(1,23)",
        "(1,2)", "(12)", "#12345", "#1234567", "##abcdef", "( 1,2,3)", "(1,2,3 )", "(1,,2,3)", "(1, 2,3)x(4,5,6)", "(999,0,0)",
        "(1,2,3,4)", "((1,2,3))", "#(1,2,3)", "12345G", "abcdefabcdef", "(1\n2\n3)", "(1,2 ,3)", "", "nothing here",
    };
    // The fixed seed makes the generator deliver the same numbers on each run, so a text that
    // fails can be reproduced.
    std::mt19937 random(2024);
    const char alphabet[] = "#(),0123456789aFx \t";
    for (int32 n = 0; n < 300; ++n) {
        std::string text;
        int32 length = (int32)(random() % 24);
        // The size is taken without the terminator, so no zero byte gets into the text. The
        // alphabet holds neither "<" nor "&", so the text can go into the XML without escaping.
        for (int32 i = 0; i < length; ++i) text.push_back(alphabet[random() % (sizeof(alphabet) - 1)]);
        texts.push_back(text);
    }

    for (const std::string &text : texts) {
        std::vector<uint32> expected = Oracle(text);
        modList.clear();
        // No start attribute is given, so the colours are expected from index 0 of bank 4.
        AddMod("Text", true, { { "Data/Game/Game.xml", "<game><palette><colors bank=\"4\">" + text + "</colors></palette></game>" } });
        memset(fullPalette, 0, sizeof(fullPalette));
        // A marker after the expected colours shows that no more were stored.
        fullPalette[4][expected.size() & 0xFF] = 0xBEEF;
        LoadGameXML(true);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fullPalette[4][i], PackRGB565(expected[i])) << "\"" << text << "\" " << i;
        // The marker is looked for right behind the expected colours; the condition keeps the
        // index inside the bank.
        if (expected.size() < 256) {
            EXPECT_EQ(fullPalette[4][expected.size()], 0xBEEF) << "\"" << text << "\"";
        }
    }
}

namespace
{

// The scene list a Game.xml leaves, worked out one stage at a time: each stage goes in after its
// category's last scene and every category behind that one moves down by one.
struct SceneListModel {
    // The expected lists, filled with the engine's own structs so that they can be compared with
    // the loaded ones byte by byte.
    std::vector<SceneListEntry> scenes;
    std::vector<SceneListInfo> categories;

    // Takes the lists of a load without mods as the starting point. The smaller of the two counts
    // is used because the category list has a place even when no category is in use.
    static SceneListModel Taken()
    {
        SceneListModel model;
        model.scenes.assign(sceneInfo.listData, sceneInfo.listData + sceneListLength);
        int32 count = std::min<int32>(sceneInfo.categoryCount, categoryListLength);
        model.categories.assign(sceneInfo.listCategory, sceneInfo.listCategory + count);
        return model;
    }

    // Clears the whole field before it copies, and keeps the last byte for the terminator. The
    // zeros matter because entries are compared as memory. The long category name used below is
    // cut to its first 31 characters.
    static void Cut(char *field, size_t size, const std::string &text)
    {
        memset(field, 0, size);
        memcpy(field, text.data(), std::min(text.size(), size - 1));
    }

    void AddCategory(const std::string &name, const std::vector<std::array<std::string, 3>> &stages)
    {
        char cut[sizeof(SceneListInfo::name)];
        Cut(cut, sizeof(cut), name);
        // Searches from the back, so a name that occurs twice leads to the last category of that
        // name. The cut name is compared, because that is the form the list holds. The index is
        // signed so that -1 can mean not found.
        int32 c = (int32)categories.size() - 1;
        while (c >= 0 && strcmp(categories[(size_t)c].name, cut) != 0) --c;
        if (c < 0) {
            // Without room for the category, or for a single scene in it, the element is dropped
            // together with its stages.
            if (categories.size() >= 0xFF || scenes.size() >= SCENELIST_ENTRY_LIMIT)
                return;
            SceneListInfo info = {};
            memcpy(info.name, cut, sizeof(cut));
            GenerateHashMD5(info.hash, info.name, (int32)strlen(info.name));
            // A new category starts at the end of the list, behind scenes that belong to no
            // category. Start and end are equal for the time being; the first stage makes that
            // right, as start + 1 - 1 is the start again.
            info.sceneOffsetStart = info.sceneOffsetEnd = (uint16)scenes.size();
            categories.push_back(info);
            c = (int32)categories.size() - 1;
        }
        for (const auto &[stageName, folder, id] : stages) {
            SceneListInfo &info = categories[(size_t)c];
            // The place right behind the category's last scene: with a start of 1 and two scenes
            // it is 3.
            size_t at = (size_t)info.sceneOffsetStart + info.sceneCount;
            // 255 is the most a category can count in 8 bits. A stage that does not fit is skipped
            // and the rest are still tried one by one.
            if (info.sceneCount >= 0xFF || at > scenes.size() || scenes.size() >= SCENELIST_ENTRY_LIMIT)
                continue;
            // Zeroed first, since the comparison covers the bytes that nothing is written to as
            // well.
            SceneListEntry scene = {};
            Cut(scene.name, sizeof(scene.name), stageName);
            GenerateHashMD5(scene.hash, scene.name, (int32)strlen(scene.name));
            Cut(scene.folder, sizeof(scene.folder), folder);
            Cut(scene.id, sizeof(scene.id), id);
            scene.filter = 0xFF;
            scenes.insert(scenes.begin() + (ptrdiff_t)at, scene);
            ++info.sceneCount;
            info.sceneOffsetEnd = (uint16)(info.sceneOffsetStart + info.sceneCount - 1);
            // The order of the categories decides who moves, not their offsets: an empty category
            // behind this one moves too.
            for (size_t later = (size_t)c + 1; later < categories.size(); ++later) {
                ++categories[later].sceneOffsetStart;
                ++categories[later].sceneOffsetEnd;
            }
        }
    }

    // The sizes are checked first, because the loops index the engine's lists by the model's
    // lengths. Comparing whole entries covers names, hashes, offsets and filters at once.
    void ExpectLoaded(const std::string &what) const
    {
        ASSERT_EQ(sceneListLength, (int32)scenes.size()) << what;
        ASSERT_EQ(sceneInfo.categoryCount, categories.size()) << what;
        for (size_t s = 0; s < scenes.size(); ++s)
            ASSERT_EQ(memcmp(&sceneInfo.listData[s], &scenes[s], sizeof(SceneListEntry)), 0) << what << ": scene " << s;
        for (size_t c = 0; c < categories.size(); ++c)
            ASSERT_EQ(memcmp(&sceneInfo.listCategory[c], &categories[c], sizeof(SceneListInfo)), 0) << what << ": category " << c;
    }
};

} // namespace

// Random games and Game.xml files of two mods: every scene list is the one that adding the stages one
// at a time gives, with empty categories, spare entries, a command-line scene, repeated and new
// categories and categories filling up to 255 scenes.
TEST_F(GameXMLTest, StagesLandWhereAddingThemOneByOnePutsThem)
{
    std::mt19937 random(1215);
    // The base games use the first one to four of these names, while the mods draw from all seven.
    // Elements therefore hit existing categories as well as new ones, and the last name has to be
    // cut before it can be found again.
    const char *const names[] = { "Menu", "Zones", "Extra", "Empty", "New A", "New B", "A category name longer than 31 characters" };
    for (int32 round = 0; round < 40; ++round) {
        const std::string what = "round " + std::to_string(round);
        GameConfigDescription config;
        config.title = "Base Game";
        int32 listed = 0;
        for (int32 c = 0, count = 1 + (int32)(random() % 4); c < count; ++c) {
            GameConfigCategory category{ names[c], {} };
            for (int32 s = 0, scenes = (int32)(random() % 4); s < scenes; ++s, ++listed)
                category.scenes.push_back({ "F" + std::to_string(s), "Folder", "1", 1 });
            config.categories.push_back(category);
        }
        // In about a third of the rounds the file states one to three scenes more than it lists,
        // so new categories start behind empty places.
        if (random() % 3 == 0)
            config.totalSceneCount = listed + 1 + (int32)(random() % 3);
        WriteConfig(MakeGameConfig(config));

        bool commandLine = random() % 4 == 0;
        // The first load runs without mods and gives the model its base. Mods left over from the
        // round before would already have their stages in it.
        modList.clear();
        memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
        memset(currentSceneID, 0, sizeof(currentSceneID));
        if (commandLine) {
            snprintf(currentSceneFolder, sizeof(currentSceneFolder), "Test");
            snprintf(currentSceneID, sizeof(currentSceneID), "9");
        }
        LoadGameConfig();
        SceneListModel model = SceneListModel::Taken();

        modList.clear();
        for (int32 m = 0; m < 2; ++m) {
            std::string xml = "<game>";
            for (int32 e = 0, elements = 1 + (int32)(random() % 6); e < elements; ++e) {
                std::string name = names[random() % (sizeof(names) / sizeof(names[0]))];
                std::vector<std::array<std::string, 3>> stages;
                // About one element in eight brings 200 to 299 stages, enough to fill a category
                // up to its 255 and have the rest refused. The others bring none to four.
                int32 count = random() % 8 == 0 ? 200 + (int32)(random() % 100) : (int32)(random() % 5);
                xml += "<category name=\"" + name + "\">";
                for (int32 s = 0; s < count; ++s) {
                    // Mod, element and number make up the name, as in M0E2S15, so a misplaced
                    // scene can be traced to where it came from.
                    stages.push_back({ "M" + std::to_string(m) + "E" + std::to_string(e) + "S" + std::to_string(s), "Folder" + std::to_string(s % 3),
                                       std::to_string(s) });
                    xml += "<stage name=\"" + stages.back()[0] + "\" folder=\"" + stages.back()[1] + "\" id=\"" + stages.back()[2] + "\"/>";
                }
                xml += "</category>";
                // Fed with the same stages in the same order as the XML, since the position of a
                // scene depends on what was added before it.
                model.AddCategory(name, stages);
            }
            AddMod("Mod" + std::to_string(m), true, { { "Data/Game/Game.xml", xml + "</game>" } });
        }
        // The first load has used these values up. They have to be set again, or the second list
        // would lack the entry that the model took over.
        if (commandLine) {
            snprintf(currentSceneFolder, sizeof(currentSceneFolder), "Test");
            snprintf(currentSceneID, sizeof(currentSceneID), "9");
        }
        LoadGameConfig();
        model.ExpectLoaded(what);
        if (commandLine) {
            ASSERT_LT(sceneInfo.listPos, sceneListLength);
            // Checked by name, as the entry's index depends on how many stages went in before it.
            EXPECT_STREQ(sceneInfo.listData[sceneInfo.listPos].name, "_ZELK_SCENE") << what;
        }
    }
}

// A file of many stages grows the scene list once, not once per stage: the stage pool holds the list
// and little more afterwards.
TEST_F(GameXMLTest, ManyStagesGrowTheSceneListOnce)
{
    std::string xml = "<game>";
    for (int32 c = 0; c < 3; ++c) {
        xml += "<category name=\"Many" + std::to_string(c) + "\">";
        for (int32 s = 0; s < 200; ++s) xml += "<stage name=\"S" + std::to_string(s) + "\"/>";
        xml += "</category>";
    }
    AddMod("Many", true, { { "Data/Game/Game.xml", xml + "</game>" } });
    // Emptied so that the storage measured afterwards belongs to this one load, and the pointers
    // into it are reset with it.
    ClearStorage(DATASET_STG);
    sceneInfo.listData     = nullptr;
    sceneInfo.listCategory = nullptr;
    LoadGameConfig();

    // Four base scenes and three times 200 new ones. The new categories are added behind the base
    // list, so the stages fill 4 to 603 in the order of the file.
    ASSERT_EQ(sceneListLength, 4 + 600);
    EXPECT_STREQ(sceneInfo.listData[4].name, "S0");
    EXPECT_STREQ(sceneInfo.listData[603].name, "S199");
    // The file's own list, the grown list and its copy while it moves, the categories: a few times the
    // list's size. Growing by one entry per stage leaves hundreds of old copies behind.
    uint64 used = (uint64)dataStorage[DATASET_STG].usedStorage * sizeof(uint32);
    // The pool counts its use in 32-bit words, so it was converted to bytes above. The bound is
    // four times the final list of 604 entries.
    EXPECT_LT(used, 4 * (uint64)sceneListLength * sizeof(SceneListEntry)) << used;
}

// The files a mod's Game.xml names are found as every other load finds them: in the active mods in
// load order, then in the game. Only the Game.xml itself is the mod's own.
TEST_F(GameXMLTest, SoundEffectsOfTheGameAndOtherModsLoad)
{
    // The three lengths of 4, 8 and 16 samples tell the sources apart. The coin exists twice, with
    // 4 samples in the game and 8 in the mod.
    ASSERT_TRUE(WriteText("Data/SoundFX/Demo/Jump.wav", WavText(4)));
    ASSERT_TRUE(WriteText("Data/SoundFX/Demo/Coin.wav", WavText(4)));
    AddMod("SampleMod", true,
           { { "Data/Game/Game.xml", "<game><sounds><soundfx path=\"Demo/Jump.wav\"/><soundfx path=\"Demo/Coin.wav\"/>"
                                     "<soundfx path=\"Demo/Voice.wav\"/></sounds></game>" },
             { "Data/SoundFX/Demo/Coin.wav", WavText(8) } });
    // This mod comes after the one whose Game.xml names the sound, so the search cannot stop at
    // the naming mod or at the ones before it.
    AddMod("Voices", true, { { "Data/SoundFX/Demo/Voice.wav", WavText(16) } });

    LoadGameConfig();
    std::string log = ReadLog();
    EXPECT_EQ(log.find("Failed to find file Data/SoundFX"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to open sfx"), std::string::npos) << log;
    EXPECT_EQ(modSettings.activeMod, -1);

    // The game's jump, the mod's own coin over the game's, the later mod's voice.
    int32 jump = GetSfx("Demo/Jump.wav"), coin = GetSfx("Demo/Coin.wav"), voice = GetSfx("Demo/Voice.wav");
    ASSERT_GE(jump, 0);
    ASSERT_GE(coin, 0);
    ASSERT_GE(voice, 0);
    // Lengths are compared with each other and not with fixed numbers, so the check does not
    // depend on how the loader converts samples. A factor of 2 means 8 samples, the mod's coin.
    EXPECT_EQ(sfxList[coin].length, 2 * sfxList[jump].length);
    EXPECT_EQ(sfxList[voice].length, 4 * sfxList[jump].length);
    EXPECT_NE(log.find("Loaded file " + dir + "Data/SoundFX/Demo/Jump.wav"), std::string::npos) << log;
}

// The same in both older generations: a mod's Game.xml names a sound effect of the game.
TEST_F(GameXMLTest, LegacySoundEffectsOfTheGameLoad)
{
    ASSERT_TRUE(WriteText("Data/SoundFX/Demo/Jump.wav", WavText(4)));
    AddMod("SampleMod", true,
           { { "Data/Game/Game.xml", "<game><sounds><soundfx name=\"Jump\" path=\"Demo/Jump.wav\"/></sounds></game>" } });
    // Both loaders run on the same mod and the same sound. The log and sfxList are reset for each,
    // so the second run cannot pass on what the first one left.
    for (int32 generation : { 3, 4 }) {
        LegacyGameConfigDescription config;
        config.generation = generation;
        config.title      = "Older Game";
        config.stageLists[1] = { { "Zone", "1", "Zone 1" } };
        WriteConfig(MakeLegacyGameConfig(config));
        std::filesystem::remove(dir + "log.txt");
        memset(sfxList, 0, sizeof(sfxList));
        engine.version = (uint8)generation;

        ASSERT_TRUE(generation == 3 ? Legacy::v3::LoadGameConfig("Data/Game/GameConfig.bin")
                                    : Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin"));
        std::string log = ReadLog();
        EXPECT_EQ(log.find("Failed to find file Data/SoundFX"), std::string::npos) << generation << "\n" << log;
        EXPECT_EQ(log.find("Unable to open sfx"), std::string::npos) << generation << "\n" << log;
        // The count is not reset between the two runs and still has to be 1, so a load must start
        // counting afresh.
        EXPECT_EQ(Legacy::globalSFXCount, 1) << generation;
        EXPECT_NE(sfxList[0].buffer, nullptr) << generation;
        EXPECT_EQ(modSettings.activeMod, -1);
    }
    // The legacy state is not in either saved set, so it is put back by hand for the tests that
    // follow.
    Legacy::globalSFXCount = 0;
    memset(Legacy::v3::state.globalSfxNames, 0, sizeof(Legacy::v3::state.globalSfxNames));
    memset(Legacy::v4::state.sfxNames, 0, sizeof(Legacy::v4::state.sfxNames));
}

// A legacy stage list that fills up refuses the rest of the element's stages with one line, not one
// line per stage.
TEST_F(GameXMLTest, LegacyFullStageListIsReportedOnce)
{
    std::string xml = "<game><regularStages>";
    // 300 stages against room for 254: a category counts up to 255 scenes, and the file itself
    // already lists one.
    for (int32 s = 0; s < 300; ++s) xml += "<stage name=\"R" + std::to_string(s) + "\"/>";
    AddMod("Many", true, { { "Data/Game/Game.xml", xml + "</regularStages></game>" } });
    LegacyGameConfigDescription config;
    config.generation    = 4;
    config.stageLists[1] = { { "Zone", "1", "Zone 1" } };
    WriteConfig(MakeLegacyGameConfig(config));
    engine.version = 4;

    ASSERT_TRUE(Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin"));
    // The file's scene is at index 0, so R0 to R253 fill 1 to 254. The stages R254 to R299 are
    // left over, which makes the 46 in the message.
    EXPECT_EQ(sceneInfo.listCategory[1].sceneCount, 255);
    EXPECT_STREQ(sceneInfo.listData[254].name, "R253");
    std::string log = ReadLog();
    size_t first = log.find("[MOD] Game.xml of mod Many: 46 stages refused: no room in their category or the scene list\n");
    EXPECT_NE(first, std::string::npos) << log;
    // Starts at the end of the line just found, so a second report further down would be noticed.
    EXPECT_EQ(log.find("refused", log.find('\n', first)), std::string::npos) << log;
    Legacy::globalSFXCount = 0;
}
