/*
 * Lays the Game.xml files of mods over a small game configuration and checks the engine globals
 * that result. The fixture saves those globals, builds a temporary game folder and resets the
 * engine state; its helpers then write mod files to disk and add the matching mod records. A test
 * adds its mods first and then runs a pass: LoadGameConfig for titles, classes, sounds and scenes,
 * or LoadGameXML(true) for colours. Results are read straight from the globals and from the log in
 * the temporary folder. The last test compares the reading of colour text with a std::regex
 * reference.
 */
#include <gtest/gtest.h>

#include "Zelk.hpp"
#include "dev/ModAPI.hpp"
#include "GameConfigWriter.hpp"
#include "WavWriter.hpp"

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// A game folder with a GameConfig.bin of three categories, registered classes, and mods whose records
// the tests fill in (a mod's files are mapped the way a mod folder scan maps them). Every global the
// passes write goes back afterwards.
struct GameXMLTest : ::testing::Test {
    // Ends in a slash once SetUp has run, so relative paths are simply appended.
    std::string dir;
    // Arrays cannot be initialised from other arrays, so these three are filled in SetUp, before
    // it overwrites their sources.
    char userDirCopy[sizeof(SKU::userFileDir)];
    char folderCopy[sizeof(currentSceneFolder)];
    char idCopy[sizeof(currentSceneID)];
    // These initialisers run when the fixture object is built, which happens anew for each test
    // and before SetUp. They therefore hold the state from before the test's changes.
    SceneInfo sceneCopy     = sceneInfo;
    GameVerInfo verCopy     = gameVerInfo;
    EngineCore engineCopy   = engine;
    bool32 dataPackCopy     = useDataPack;
    int32 classCountCopy    = objectClassCount;
    int32 globalCountCopy   = globalObjectCount;
    int32 listLengthCopy    = sceneListLength;
    int32 categoryLengthCopy = categoryListLength;
    std::vector<ModInfo> modsCopy = modList;
    ModSettings modSettingsCopy   = modSettings;
    std::vector<ObjectClass> classesCopy{ objectClassList, objectClassList + OBJECT_COUNT };
    std::vector<int32> globalIDsCopy{ globalObjectIDs, globalObjectIDs + OBJECT_COUNT };
    std::vector<uint16> paletteCopy{ &fullPalette[0][0], &fullPalette[0][0] + PALETTE_BANK_COUNT * PALETTE_BANK_SIZE };
    std::vector<uint16> globalRowsCopy{ activeGlobalRows, activeGlobalRows + 8 };
    std::vector<uint16> stageRowsCopy{ activeStageRows, activeStageRows + 8 };
    // TearDown copies sizeof(globalPalette) bytes back out of this vector, so its length has to
    // match the table: 8 banks of 256 are 2048 colours, or 4096 bytes. The row and palette copies
    // above depend on their lengths in the same way.
    std::vector<uint16> globalPaletteCopy{ &globalPalette[0][0], &globalPalette[0][0] + 8 * 0x100 };

    // The storage lives for the whole suite, so the tests share it and each one empties the sets
    // it uses in SetUp and TearDown.
    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        memcpy(userDirCopy, SKU::userFileDir, sizeof(userDirCopy));
        memcpy(folderCopy, currentSceneFolder, sizeof(folderCopy));
        memcpy(idCopy, currentSceneID, sizeof(idCopy));
        // mkdtemp writes the unique name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zelk-gamexml-XXXXXX";
        dir            = std::string(mkdtemp(pattern)) + "/";
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", dir.c_str());

        GenerateBlendLookupTable();
        ClearStorage(DATASET_STG);
        ClearStorage(DATASET_SFX);
        memset(sfxList, 0, sizeof(sfxList));
        memset(&sceneInfo, 0, sizeof(sceneInfo));
        memset(&gameVerInfo, 0, sizeof(gameVerInfo));
        memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
        memset(currentSceneID, 0, sizeof(currentSceneID));
        for (ObjectClass &objectClass : objectClassList) objectClass = ObjectClass{};
        objectClassCount  = 0;
        // Two places count as taken, so the tests expect the first class from a mod at index 2.
        globalObjectCount = 2;
        // Files come from the folder and not from a pack, which is why the expected titles end in
        // "(Data Folder)".
        useDataPack       = false;
        engine.version    = 5;
        engine.consoleEnabled = false;
        modList.clear();
        modSettings = ModSettings{};
        memset(fullPalette, 0, sizeof(fullPalette));
        memset(activeGlobalRows, 0, sizeof(activeGlobalRows));
        memset(activeStageRows, 0, sizeof(activeStageRows));

        // These calls come after the class list was cleared and the count set to 0; they raise the
        // count to 5.
        RegisterClass(2, "Player");
        RegisterClass(3, "Ring");
        RegisterClass(4, "Boss");

        // Before any mod the list is Title 0, Z1 1, Z2 2, E1 3. The last number of each scene is
        // its filter, 1 here, which tells these scenes from the ones mods add with 0xFF.
        GameConfigDescription config;
        config.title      = "Base Game";
        config.categories = {
            { "Menu", { { "Title", "Title", "1", 1 } } },
            { "Zones", { { "Z1", "ZoneA", "1", 1 }, { "Z2", "ZoneA", "2", 1 } } },
            { "Extra", { { "E1", "Extra", "1", 1 } } },
        };
        ASSERT_TRUE(WriteBytesToFile(dir + "Data/Game/GameConfig.bin", MakeGameConfig(config)));
        // The game's own Game.xml: never read, with mods or without.
        ASSERT_TRUE(WriteText("Data/Game/Game.xml",
                              "<game><title name=\"Never\"/><category name=\"Menu\"><stage name=\"Ghost\"/></category>"
                              "<palette><color bank=\"0\" index=\"1\" r=\"9\"/></palette></game>"));
    }

    void TearDown() override
    {
        memset(sfxList, 0, sizeof(sfxList));
        ClearStorage(DATASET_STG);
        ClearStorage(DATASET_SFX);
        sceneInfo          = sceneCopy;
        gameVerInfo        = verCopy;
        engine             = engineCopy;
        useDataPack        = dataPackCopy;
        objectClassCount   = classCountCopy;
        globalObjectCount  = globalCountCopy;
        sceneListLength    = listLengthCopy;
        categoryListLength = categoryLengthCopy;
        modList            = modsCopy;
        modSettings        = modSettingsCopy;
        // Copied element by element, because a plain array cannot be assigned as a whole.
        for (int32 c = 0; c < OBJECT_COUNT; ++c) objectClassList[c] = classesCopy[c];
        memcpy(globalObjectIDs, globalIDsCopy.data(), sizeof(globalObjectIDs));
        memcpy(fullPalette, paletteCopy.data(), sizeof(fullPalette));
        memcpy(activeGlobalRows, globalRowsCopy.data(), sizeof(activeGlobalRows));
        memcpy(activeStageRows, stageRowsCopy.data(), sizeof(activeStageRows));
        memcpy(globalPalette, globalPaletteCopy.data(), sizeof(globalPalette));
        memcpy(currentSceneFolder, folderCopy, sizeof(folderCopy));
        memcpy(currentSceneID, idCopy, sizeof(idCopy));
        memcpy(SKU::userFileDir, userDirCopy, sizeof(userDirCopy));
        // Comes last, when userFileDir no longer points into the folder being deleted.
        std::filesystem::remove_all(dir);
    }

    bool WriteText(const std::string &path, const std::string &text)
    {
        return WriteBytesToFile(dir + path, std::vector<uint8_t>(text.begin(), text.end()));
    }

    static void RegisterClass(int32 slot, const char *name)
    {
        // A class is known here by the hash of its name alone; the rest of its entry stays at the
        // defaults. The count is one past the highest slot used, so slot 4 gives 5.
        GenerateHashMD5(objectClassList[slot].hash, name, (int32)strlen(name));
        if (objectClassCount <= slot)
            objectClassCount = slot + 1;
    }

    // A mod record as a scan of its folder leaves it: each file mapped by its lower-cased game path.
    ModInfo &AddMod(const std::string &id, bool active, const std::vector<std::pair<std::string, std::string>> &files)
    {
        ModInfo mod;
        mod.id     = id;
        mod.folder = id;
        mod.path   = dir + "mods/" + id;
        mod.active = active;
        for (const auto &[path, text] : files) {
            // A fatal ASSERT works only in functions that return void, so a failed write is
            // recorded here and the test goes on.
            EXPECT_TRUE(WriteBytesToFile(mod.path + "/" + path, std::vector<uint8_t>(text.begin(), text.end())));
            std::string lower = path;
            // tolower is undefined for negative values, which a plain char can hold, hence the
            // cast.
            for (char &c : lower) c = (char)tolower((unsigned char)c);
            // Only the key is lower-cased, "data/game/game.xml" for instance. The value keeps the
            // spelling the file was written with, which matters on a file system that tells cases
            // apart.
            mod.fileMap[lower] = mod.path + "/" + path;
        }
        modList.push_back(mod);
        // The reference points into modList, so the next AddMod may invalidate it when the vector
        // grows.
        return modList.back();
    }

    static std::string WavText(int32 samples)
    {
        // A constant wave is enough, as the tests look at the table entry and not at the sound.
        // The bytes travel in a std::string, which can hold zeros, so they fit the file list of
        // AddMod.
        std::vector<int16_t> wave((size_t)samples, 100);
        std::vector<uint8_t> bytes = MakeWav16(wave);
        return std::string(bytes.begin(), bytes.end());
    }

    static std::vector<std::string> SceneNames()
    {
        std::vector<std::string> names;
        for (int32 s = 0; s < sceneListLength; ++s) names.push_back(sceneInfo.listData[s].name);
        return names;
    }

    // Both ends are inclusive: "Zones" with 2 to 4 holds scenes 2, 3 and 4, so its count is 3. The
    // defaulted comparison lets whole vectors be compared at once.
    struct CategoryShape {
        std::string name;
        int32 start, end, count;
        bool operator==(const CategoryShape &) const = default;
    };
    static std::vector<CategoryShape> Categories()
    {
        std::vector<CategoryShape> shapes;
        for (int32 c = 0; c < sceneInfo.categoryCount; ++c) {
            const SceneListInfo &info = sceneInfo.listCategory[c];
            shapes.push_back({ info.name, info.sceneOffsetStart, info.sceneOffsetEnd, info.sceneCount });
        }
        return shapes;
    }

    std::string ReadLog() const
    {
        // If no log was written, the stream fails to open and the result is an empty string, so a
        // search in it finds nothing.
        std::ifstream file(dir + "log.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
};

// GoogleTest finds this through the namespace of its argument, so it has to stay in the same one
// as the fixture. A failure then shows "Zones 2-4 (3)" instead of raw bytes.
void PrintTo(const GameXMLTest::CategoryShape &c, std::ostream *os) { *os << c.name << " " << c.start << "-" << c.end << " (" << c.count << ")"; }

std::string Repeat(const std::string &text, int32 count)
{
    std::string out;
    for (int32 i = 0; i < count; ++i) out += text;
    return out;
}

bool HashIs(const uint32 *hash, const char *text)
{
    // The lists keep a name's hash as four 32-bit words, so the text is hashed the same way and
    // the words are compared.
    uint32 expected[4];
    GenerateHashMD5(expected, text, (int32)strlen(text));
    return HashMD5Equal(hash, expected);
}

// The values are picked for their edges. Index 300 wraps to 300 - 256 = 44, the very entry the
// second mod sets, and 300 plays do not fit 8 bits. One class name and the weather element are
// unknown to the engine.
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

// Holds a second title and a second objects element, which must not count, a soundfx and a stage
// without attributes, which take default names, and a bank that does not exist. Its colour gives
// only g, so red and blue count as 0.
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
    // The order of these calls is the load order. The last two mods must have no effect: one has
    // no Game.xml, the other has one but is inactive.
    AddMod("ModA", true, { { "Data/Game/Game.xml", modA }, { "Data/SoundFX/ModA/Zap.wav", WavText(8) } });
    AddMod("ModB", true, { { "Data/Game/Game.xml", modB }, { "Data/SoundFX/ModB/Pow.wav", WavText(4) } });
    AddMod("NoXML", true, { { "Data/SoundFX/Other.wav", WavText(4) } });
    AddMod("Off", false, { { "Data/Game/Game.xml", "<game><title name=\"Inactive\"/></game>" } });

    LoadGameConfig();
    EXPECT_EQ(modSettings.activeMod, -1);

    // The later mod's title wins; only the first title of a file counts.
    EXPECT_STREQ(gameVerInfo.title, "Mod Title B");

    // Classes: only the first objects element of each file, unknown names add nothing.
    ASSERT_EQ(globalObjectCount, 4);
    // Ring sits in slot 3 and Boss in slot 4. Player, from the second objects element, would have
    // made the count 5.
    EXPECT_EQ(globalObjectIDs[2], 3);
    EXPECT_EQ(globalObjectIDs[3], 4);

    // Global sound effects, the play limit cut to 8 bits; a soundfx without a path names the default file.
    int32 zap = GetSfx("ModA/Zap.wav"), pow = GetSfx("ModB/Pow.wav");
    // The results are used as indexes below, so a negative one has to end the test here.
    ASSERT_GE(zap, 0);
    ASSERT_GE(pow, 0);
    EXPECT_EQ(sfxList[zap].maxConcurrentPlays, 300 & 0xFF);
    EXPECT_EQ(sfxList[zap].scope, SFX_SCOPE_GLOBAL);
    EXPECT_EQ(sfxList[pow].maxConcurrentPlays, 2);
    EXPECT_NE(ReadLog().find("Data/SoundFX/unknownSFX.wav"), std::string::npos);

    // Scenes go after their category's last one; new categories come last; the ones behind move down.
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "Options", "Z1", "Z2", "Z3", "E1", "B1", "B2", "unknownStage" }));
    // ModA puts Z3 at 3, which moves E1 to 4, and B1 at 5. ModB then puts Options at 1, which
    // moves all later scenes by one: Zones becomes 2 to 4, Extra 5, Bonus 6. B2 and the unnamed
    // stage follow at 7 and 8.
    EXPECT_EQ(Categories(), (std::vector<CategoryShape>{
                                { "Menu", 0, 1, 2 }, { "Zones", 2, 4, 3 }, { "Extra", 5, 5, 1 }, { "Bonus", 6, 8, 3 } }));
    const SceneListEntry &z3 = sceneInfo.listData[4];
    EXPECT_TRUE(HashIs(z3.hash, "Z3"));
    EXPECT_STREQ(z3.folder, "ZoneC");
    EXPECT_STREQ(z3.id, "3");
    EXPECT_EQ(z3.filter, 0xFF);
    EXPECT_EQ(sceneInfo.listData[2].filter, 1); // the file's own scenes keep theirs
    const SceneListEntry &unnamed = sceneInfo.listData[8];
    EXPECT_STREQ(unnamed.folder, "unknownStageFol"); // cut to 15 characters
    EXPECT_STREQ(unnamed.id, "unknown");              // cut to 7
    EXPECT_TRUE(HashIs(sceneInfo.listCategory[3].hash, "Bonus"));

    // The configuration pass leaves the palette alone; the palette pass sets it, the later mod winning.
    for (int32 b = 0; b < PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i) ASSERT_EQ(fullPalette[b][i], 0) << b << " " << i;
    // A value that none of the expected colours packs to, so every write shows, black included.
    const uint16 untouched = 0x5555;
    for (int32 b = 0; b < PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i) fullPalette[b][i] = untouched;
    LoadGameXML(true);
    EXPECT_EQ(modSettings.activeMod, -1);
    // The first mod had made this entry red. Pure green, not yellow, shows that the later colour
    // replaces the earlier one instead of being mixed into it.
    EXPECT_EQ(fullPalette[2][44], PackRGB565(0x00FF00));
    EXPECT_EQ(fullPalette[1][16], PackRGB565(0xAABBCC));
    EXPECT_EQ(fullPalette[1][17], PackRGB565(0x010203));
    EXPECT_EQ(fullPalette[1][18], PackRGB565(0xDDEEFF));
    EXPECT_EQ(fullPalette[0][1], untouched); // the game's own file is not read
    int32 written = 0;
    for (int32 b = 0; b < PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i) written += fullPalette[b][i] != untouched;
    // The four are entry 44 of bank 2, set twice but counted once, and entries 16 to 18 of bank 1.
    EXPECT_EQ(written, 4); // bank 9 is no bank
    EXPECT_STREQ(gameVerInfo.title, "Mod Title B");
    // Four scenes from the configuration and five from the mods; the palette pass must not insert
    // them again.
    EXPECT_EQ(sceneListLength, 9);

    // Reloading the configuration builds the same lists again, nothing twice.
    LoadGameConfig();
    EXPECT_EQ(sceneListLength, 9);
    EXPECT_EQ(globalObjectCount, 4);
}

TEST_F(GameXMLTest, ModsWithoutTheirOwnFileAddNothing)
{
    // No mods: not even the game's own file applies.
    LoadGameConfig();
    EXPECT_STREQ(gameVerInfo.title, "Base Game (Data Folder)");
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "Z1", "Z2", "E1" }));
    LoadGameXML(true);
    // The game's own file asks for red 9 here, which packs to 9 / 8 = 1 in five bits and so would
    // not be 0.
    EXPECT_EQ(fullPalette[0][1], 0);

    // Active mods without a Game.xml of their own: the same.
    AddMod("First", true, {});
    // The first mod maps no files at all. The second has valid XML under another name, which must
    // not be picked up.
    AddMod("Second", true, { { "Data/Game/Other.xml", "<game><title name=\"X\"/></game>" } });
    LoadGameConfig();
    EXPECT_STREQ(gameVerInfo.title, "Base Game (Data Folder)");
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "Z1", "Z2", "E1" }));
    LoadGameXML(true);
    EXPECT_EQ(fullPalette[0][1], 0);
    EXPECT_EQ(modSettings.activeMod, -1);
}

TEST_F(GameXMLTest, PalettePassRunsOnEverySceneLoad)
{
    AddMod("Colours", true, { { "Data/Game/Game.xml", "<game><palette><color bank=\"2\" index=\"44\" b=\"255\"/></palette></game>" } });
    LoadGameConfig();
    // The global rows are copied in first, then the mod's colour goes on top.
    activeGlobalRows[2]   = 1 << (44 / 16);
    // Each bit in the row mask covers 16 colours: 44 / 16 = 2, and row 2 holds 32 to 47, so both
    // entries are copied. Entry 44 is then overwritten by the mod, while 45 shows that the copy
    // took place.
    globalPalette[2][44]  = 0x1234;
    globalPalette[2][45]  = 0x5678;
    sceneInfo.activeCategory = 0;
    sceneInfo.listPos        = 0;
    LoadSceneAssets(); // the scene's folder holds no scene file
    // Had the copy run after the mod's colour, 0x1234 would be here.
    EXPECT_EQ(fullPalette[2][44], PackRGB565(0x0000FF));
    EXPECT_EQ(fullPalette[2][45], 0x5678);
}

TEST_F(GameXMLTest, CommandLineSceneMovesWithInsertsBeforeIt)
{
    // With a folder and an id set beforehand, LoadGameConfig adds a scene of its own and selects
    // it.
    snprintf(currentSceneFolder, sizeof(currentSceneFolder), "Test");
    snprintf(currentSceneID, sizeof(currentSceneID), "9");
    AddMod("Stages", true,
           { { "Data/Game/Game.xml", "<game><category name=\"Zones\"><stage name=\"Z3\"/></category>"
                                     "<category name=\"New\"><stage name=\"N1\"/></category>"
                                     "<category name=\"Menu\"><stage name=\"M2\"/></category></game>" } });
    LoadGameConfig();
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{ "Title", "M2", "Z1", "Z2", "Z3", "E1", "_ZELK_SCENE", "N1" }));
    // The added scene starts at 4, after E1. Z3 goes in before it and moves it to 5, N1 goes
    // behind it and changes nothing, and M2 goes in before it and makes it 6. listPos has to
    // follow, or another scene would be selected.
    EXPECT_EQ(sceneInfo.listPos, 6);
    EXPECT_EQ(Categories().back(), (CategoryShape{ "New", 7, 7, 1 }));
}

TEST_F(GameXMLTest, BadFilesAreSkippedWithALine)
{
    struct Case {
        const char *what;
        // A std::string with a given length, because the binary case contains a zero byte; without
        // the 17 its text would end after "<game>".
        std::string text;
        bool reported; // "[MOD] Failed to parse Game.xml file for mod Bad"
        // Null marks the long title, where the expected text is built below: 200 letters are cut
        // to 63.
        const char *title;
    } cases[] = {
        { "not XML", "this is not xml at all", true, "Base Game (Data Folder)" },
        { "empty", "", true, "Base Game (Data Folder)" },
        { "wrong root", "<gamedata><title name=\"X\"/></gamedata>", true, "Base Game (Data Folder)" },
        { "unclosed", "<game><title name=\"Half\"/>", true, "Base Game (Data Folder)" },
        { "binary", std::string("<game>\0\xFF\xFE<title/>", 17), true, "Base Game (Data Folder)" },
        { "stray brackets", std::string(20000, '<'), true, "Base Game (Data Folder)" },
        { "nested deeply", "<game>" + Repeat("<a>", 20000) + Repeat("</a>", 20000) + "<title name=\"Deep\"/></game>", true,
          "Base Game (Data Folder)" },
        { "unknown elements", "<game><banner/><title name=\"Known\"><extra/></title><levels><stage name=\"S\"/></levels></game>", false,
          "Known" },
        { "long title", "<game><title name=\"" + std::string(200, 'T') + "\"/></game>", false, nullptr },
        { "entities", "<game><title name=\"A &amp; B &#65;\"/></game>", false, "A & B A" },
        { "title without a name", "<game><title/></game>", false, "Base Game (Data Folder)" },
    };
    for (const Case &c : cases) {
        modList.clear();
        AddMod("Bad", true, { { "Data/Game/Game.xml", c.text } });
        AddMod("Good", true, { { "Data/Game/Game.xml", "<game><category name=\"Good\"><stage name=\"G\"/></category></game>" } });
        // Starts the log afresh, so that a line from an earlier case cannot count for this one.
        std::filesystem::remove(dir + "log.txt");
        LoadGameConfig();
        // Compares the presence of the line with the flag, so a report for a readable file fails
        // as well.
        EXPECT_EQ(ReadLog().find("[MOD] Failed to parse Game.xml file for mod Bad\n") != std::string::npos, c.reported) << c.what;
        if (c.title)
            EXPECT_STREQ(gameVerInfo.title, c.title) << c.what;
        else
            EXPECT_EQ(std::string(gameVerInfo.title), std::string(63, 'T')) << c.what;
        // The next mod still applies.
        EXPECT_EQ(SceneNames().back(), "G") << c.what;
        // Four scenes from the configuration plus G. The stage inside the unknown levels element
        // must not be added, nor may scenes pile up from case to case.
        EXPECT_EQ(sceneListLength, 5) << c.what;
    }
}

TEST_F(GameXMLTest, ColourElementsAndOddNumbers)
{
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
    memset(fullPalette, 0xAA, sizeof(fullPalette));
    // Taken after the fill and before the pass, so the count below finds exactly what the pass
    // wrote.
    std::vector<uint16> before(&fullPalette[0][0], &fullPalette[0][0] + PALETTE_BANK_COUNT * PALETTE_BANK_SIZE);
    LoadGameXML(true);

    // 256 << 8 is 0x10000, the same bit that red 1 sets.
    EXPECT_EQ(fullPalette[0][1], PackRGB565(0x010000 | 0x010000 | 0x000000));
    // "0x1F" is read as hexadecimal 31. -1 << 8 is 0xFFFFFF00, so red and green end up full and
    // blue stays 0.
    EXPECT_EQ(fullPalette[0][2], PackRGB565(((uint32)0x1F << 16) | ((uint32)-1 << 8)));
    EXPECT_EQ(fullPalette[0][0], 0); // "x", "y", "z": bank 0, index 0, black
    EXPECT_EQ(fullPalette[0][3], PackRGB565(0x630FFFFFu << 16 | 7)); // the low 32 bits of the red digits
    // The bank is cut to 8 bits: 258 - 256 = 2. In the same way -248 + 256 = 8, which lies past
    // the last bank and is dropped.
    EXPECT_EQ(fullPalette[2][6], PackRGB565(0xFF0000));
    EXPECT_EQ(fullPalette[3][254], PackRGB565(0x010101));
    EXPECT_EQ(fullPalette[3][255], PackRGB565(0x020202));
    // Third colour from start 254: index 256 wraps to 0 of bank 3 and does not run on into bank 4.
    EXPECT_EQ(fullPalette[3][0], PackRGB565(0x030303));

    // Nothing else changed: no bank past 7 was written anywhere.
    int32 changed = 0;
    for (int32 i = 0; i < PALETTE_BANK_COUNT * PALETTE_BANK_SIZE; ++i) changed += (&fullPalette[0][0])[i] != before[(size_t)i];
    // Entries 0 to 3 of bank 0, entry 6 of bank 2, and entries 254, 255 and 0 of bank 3.
    EXPECT_EQ(changed, 8);
}

// The colour text against the pattern it is specified by, through std::regex.
TEST_F(GameXMLTest, ColourTextMatchesThePattern)
{
    // Group 1 holds a hex colour, groups 2 to 4 a decimal one. Commas and spaces are optional, so
    // digits can be split by backtracking: "(123)" reads as 1, 2, 3, "(1234)" as 12, 3, 4, and
    // "(12,3)" as 1, 2, 3.
    const std::regex pattern("(?:#?([0-9A-F]{6}))|(?:\\((\\d+),?\\s*(\\d+),?\\s*(\\d+)\\))", std::regex::ECMAScript | std::regex::icase);
    auto Oracle = [&](const std::string &text) {
        std::vector<uint32> colours;
        // Unsigned arithmetic wraps at 32 bits on long digit runs, where std::stoul could throw or
        // keep more bits.
        auto value = [](const std::string &digits) {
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

    // Mostly near misses. "#1234567" yields 123456 with the 7 left over, "abcdefabcdef" two
    // colours, "12345G" none.
    std::vector<std::string> texts = {
        "#aabbcc(1,2,3)DDEEFF", "(1 ,2,3)", "(1 2 3)", "(1,2, 3)", "(1, 2,\t3)", "(12,3)", "(123)", "(1234)", "(12,34)", "(1,23)",
        "(1,2)", "(12)", "#12345", "#1234567", "##abcdef", "( 1,2,3)", "(1,2,3 )", "(1,,2,3)", "(1, 2,3)x(4,5,6)", "(999,0,0)",
        "(1,2,3,4)", "((1,2,3))", "#(1,2,3)", "12345G", "abcdefabcdef", "(1\n2\n3)", "(1,2 ,3)", "", "nothing here",
    };
    // The seed is constant and mt19937's sequence is set by the standard, so each run tests the
    // same texts.
    std::mt19937 random(2024);
    // Without < and & the random text can go into the XML unescaped. The - 1 below leaves out the
    // terminating zero.
    const char alphabet[] = "#(),0123456789aFx \t";
    for (int32 n = 0; n < 300; ++n) {
        std::string text;
        int32 length = (int32)(random() % 24);
        for (int32 i = 0; i < length; ++i) text.push_back(alphabet[random() % (sizeof(alphabet) - 1)]);
        texts.push_back(text);
    }

    for (const std::string &text : texts) {
        std::vector<uint32> expected = Oracle(text);
        modList.clear();
        AddMod("Text", true, { { "Data/Game/Game.xml", "<game><palette><colors bank=\"4\">" + text + "</colors></palette></game>" } });
        memset(fullPalette, 0, sizeof(fullPalette));
        // A marker after the expected colours shows that no more were stored.
        fullPalette[4][expected.size() & 0xFF] = 0xBEEF;
        LoadGameXML(true);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fullPalette[4][i], PackRGB565(expected[i])) << "\"" << text << "\" " << i;
        // From 256 colours on, the marker's index would wrap onto an entry that holds an expected
        // colour.
        if (expected.size() < 256) {
            EXPECT_EQ(fullPalette[4][expected.size()], 0xBEEF) << "\"" << text << "\"";
        }
    }
}
