// The mods' Game.xml reader with files far larger than the tables they fill: entries past a table's
// room refused with one line per kind, one entry past it as well as thousands, the stop signal seen
// while a file is read, the palette passes after the first one applying what the file gave while its
// bytes stay the same, down to its last byte, and the parser's document bounded by the nodes and
// attributes a file holds, while a file of every table filled is read whole.
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

#include "GameConfigWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "support/ModGameXMLTest.hpp"

#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/TextHash.hpp"
#include "core/Types.hpp"
#include "dev/GameXML.hpp"
#include "dev/ModAPI.hpp"
#include "engine/VantorEngine.hpp"
#include "graphics/Palette.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Zelk;
namespace fs = std::filesystem;

namespace
{

class GameXMLLimits : public ZelkTest::ModGameXMLTest
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        saved.Save(sceneInfo, sceneListLength, categoryListLength, gameVerInfo, engine, sfxList, objectClassList, objectClassCount,
                   globalObjectIDs, globalObjectCount, globalVarsInitCB, fullPalette, Legacy::fullPalette, Legacy::globalVariables);
        ClearStorage(DATASET_STG);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        sceneListLength = categoryListLength = 0;
        memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
        memset(currentSceneID, 0, sizeof(currentSceneID));
        memset(sfxList, 0, sizeof(sfxList));
        globalVarsInitCB = nullptr;
        modList.clear();
        Legacy::globalVariablesCount = 0;
        Legacy::modObjCount          = 0;
        Legacy::globalSFXCount       = 0;
        Legacy::activePalette        = Legacy::fullPalette[0];
        stopSignal                   = 0;
    }
    void TearDown() override
    {
        stopSignal = 0;
        ClearStorage(DATASET_STG);
        ModGameXMLTest::TearDown();
    }

    std::vector<std::string> LogLines() const
    {
        std::ifstream file(dir + "/log.txt", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
    static int32 Count(const std::vector<std::string> &lines, const std::string &part)
    {
        int32 count = 0;
        for (const std::string &line : lines) count += line.find(part) != std::string::npos;
        return count;
    }
};

// `count` entries of `format`, whose "%d" (once or twice) is the entry's number.
std::string Repeat(const char *format, int32 count)
{
    std::string out;
    char entry[128];
    for (int32 i = 0; i < count; ++i) {
        snprintf(entry, sizeof(entry), format, i, i);
        out += entry;
    }
    return out;
}

} // namespace

// A file of thousands of entries past every table's room: the entries that fit are taken as ever,
// the rest are refused with one line per kind that says how many, and the sound effects past the
// table's room are never looked for (a missing one is looked for, and reported, only while the
// table has room for it).
TEST_F(GameXMLLimits, ExcessEntriesAreRefusedWithOneLinePerKind)
{
    struct Case {
        int32 generation;
        std::string xml;
        std::vector<std::string> refused; // after "[MOD] Game.xml of mod Many: ", in the order logged
        int32 soundsTried;                // "Unable to open sfx" lines
        int32 lines;                      // the whole log of the configuration load
    } cases[] = {
        { 5,
          "<game><objects>" + Repeat("<object name=\"Ring\"/>", 2000) + "</objects><sounds>" + Repeat("<soundfx path=\"Missing/S%d.wav\"/>", 2000)
              + "</sounds><category name=\"Menu\">" + Repeat("<stage name=\"M%d\"/>", 300) + "</category>"
              + Repeat("<category name=\"C%d\"><stage name=\"S\"/></category>", 300) + "</game>",
          { "978 global objects refused: the table holds 1024", "1745 sound effects refused: the table holds 255",
            "46 categories refused: no room in the category list", "92 stages refused: no room in their category or the scene list" },
          255, 2 + 2 * 255 + 4 },
        { 4,
          "<game><variables>" + Repeat("<variable name=\"v%d\" value=\"1\"/>", 1000) + "</variables><objects>"
              + Repeat("<object name=\"O%d\" script=\"O.txt\"/>", 1000) + "</objects><sounds>"
              + Repeat("<soundfx name=\"S%d\" path=\"Missing/S%d.wav\"/>", 1000) + "</sounds><players>" + Repeat("<player name=\"P%d\"/>", 100)
              + "</players><regularStages>" + Repeat("<stage name=\"R%d\"/>", 300) + "</regularStages><bonusStages>"
              + Repeat("<stage name=\"B%d\"/>", 300) + "</bonusStages></game>",
          { "744 global variables refused: the table holds 256", "745 mod objects refused: the table holds 255",
            "744 global sound effects refused: the table holds 256", "84 player names refused: the table holds 16",
            "92 stages refused: no room in their category or the scene list" },
          // Each sound effect names its slot; slot 255 holds the music and loads no file.
          255, 2 + 256 + 2 * 255 + 5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.generation);
        modList.clear();
        fs::remove(dir + "/log.txt");
        AddMod("Many", c.xml);
        engine.version = (uint8)c.generation;
        if (c.generation == 5) {
            GenerateHashMD5(objectClassList[2].hash, "Ring", 4);
            objectClassCount = 3;
            GameConfigDescription config;
            config.categories = { { "Menu", { { "Title", "Title", "1", 1 } } } };
            Write("Data/Game/GameConfig.bin", MakeGameConfig(config));
            LoadGameConfig();
            EXPECT_EQ(globalObjectCount, OBJECT_COUNT);
            EXPECT_EQ(sceneInfo.categoryCount, 255);
            EXPECT_EQ(sceneInfo.listCategory[0].sceneCount, 255);
        }
        else {
            LegacyGameConfigDescription config;
            config.generation    = c.generation;
            config.stageLists[1] = { { "Zone", "1", "Zone 1" } };
            config.stageLists[3] = { { "Bonus", "1", "Bonus 1" } };
            Write("Data/Game/GameConfig.bin", MakeLegacyGameConfig(config));
            ASSERT_TRUE(Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin"));
            EXPECT_EQ(Legacy::globalVariablesCount, 256);
            EXPECT_EQ(Legacy::modObjCount, 255);
            EXPECT_EQ(Legacy::globalSFXCount, 256);
            EXPECT_EQ(modSettings.playerCount, 16);
            EXPECT_EQ(sceneInfo.listCategory[1].sceneCount, 255);
            EXPECT_EQ(sceneInfo.listCategory[3].sceneCount, 255);
        }

        std::vector<std::string> lines = LogLines();
        std::vector<std::string> refused;
        for (const std::string &line : lines) {
            if (line.find(" refused: ") != std::string::npos)
                refused.push_back(line);
        }
        std::vector<std::string> expected;
        for (const std::string &line : c.refused) expected.push_back("[MOD] Game.xml of mod Many: " + line);
        EXPECT_EQ(refused, expected);
        EXPECT_EQ(Count(lines, "Unable to open sfx"), c.soundsTried);
        EXPECT_EQ((int32)lines.size(), c.lines);
    }
}

// A table filled to its last place takes every entry without a line; one entry past it is refused
// with the line, as hundreds are: v4's 16 player names.
TEST_F(GameXMLLimits, OneEntryPastATableIsRefusedWithItsLine)
{
    const std::string line = "[MOD] Game.xml of mod Players: 1 player names refused: the table holds 16";
    for (int32 names : { 16, 17 }) {
        SCOPED_TRACE(names);
        modList.clear();
        modSettings.playerCount = 0;
        memset(modSettings.playerNames, 0, sizeof(modSettings.playerNames));
        fs::remove(dir + "/log.txt");
        AddMod("Players", "<game><players>" + Repeat("<player name=\"P%d\"/>", names) + "</players></game>");
        engine.version = 4;
        Legacy::v4::LoadGameXMLV4(false);
        ASSERT_EQ(modSettings.playerCount, 16);
        EXPECT_STREQ(modSettings.playerNames[15], "P15");
        EXPECT_EQ(Count(LogLines(), line), names > 16 ? 1 : 0);
        EXPECT_EQ(Count(LogLines(), " refused: "), names > 16 ? 1 : 0);
    }
}

// The stop signal ends a pass within GAMEXML_STOP_INTERVAL elements of being raised, however long the
// file: the elements taken after it are counted, and the mods after it are not read.
TEST_F(GameXMLLimits, StopSignalEndsThePassWithinAnInterval)
{
    static int32 taken, raiseAt;
    struct Case {
        const char *what;
        int32 raiseAt; // the entry whose turn raises the signal; 0: raised before the pass
        int32 mostTaken;
    } cases[] = {
        { "raised at the first entry", 1, 1 + 1024 },
        { "raised deep in the file", 15000, 15000 + 1024 },
        { "raised before the pass", 0, 0 },
    };
    AddMod("Long", "<game><variables>" + Repeat("<variable name=\"v%d\"/>", 20000) + "</variables></game>");
    AddMod("After", "<game><title name=\"Read\"/><variables><variable name=\"late\"/></variables></game>");

    GameXMLGeneration generation = {};
    generation.addVariable       = [](const char *name, int32) {
        if (++taken == raiseAt)
            stopSignal = SIGTERM;
        EXPECT_STRNE(name, "late");
    };
    generation.variables = { [](int32) { return 0x7FFFFFFF; }, "variables", 0x7FFFFFFF };
    generation.setColour = [](uint8, uint8, uint32, uint32, uint32) {};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        strcpy(gameVerInfo.title, "Untouched");
        taken      = 0;
        raiseAt    = c.raiseAt;
        stopSignal = c.raiseAt ? 0 : SIGTERM;
        fs::remove(dir + "/log.txt");
        LoadModsGameXML(generation, false);
        EXPECT_GE(taken, c.raiseAt);
        EXPECT_LE(taken, c.mostTaken);
        EXPECT_STREQ(gameVerInfo.title, "Untouched");
        if (!c.raiseAt) {
            EXPECT_EQ(Count(LogLines(), "Game.xml"), 0) << "no file is read";
        }
    }
    // Without the signal every entry of both files is taken.
    stopSignal = 0;
    raiseAt    = -1;
    taken      = 0;
    generation.addVariable = [](const char *, int32) { ++taken; };
    LoadModsGameXML(generation, false);
    EXPECT_EQ(taken, 20001);
    EXPECT_STREQ(gameVerInfo.title, "Read");
}

// The palette passes after the one that parsed a file apply what it gave, as long as its bytes stay
// the same: the same colours, in the same order where two banks are one palette (the legacy bank
// 255 is the one in use), and the same line for a file that is skipped. A file that changed is read
// anew.
TEST_F(GameXMLLimits, LaterPalettePassesApplyWhatTheFileGave)
{
    const std::string aliased = "<game><palette><color bank=\"2\" index=\"5\" r=\"255\"/><color bank=\"255\" index=\"5\" g=\"255\"/>"
                                "<color bank=\"255\" index=\"6\" g=\"255\"/><color bank=\"2\" index=\"6\" r=\"255\"/></palette></game>";
    AddMod("Colours", aliased);
    AddMod("Broken", "<config><palette><color bank=\"2\" index=\"7\" r=\"255\"/></palette></config>");
    engine.version        = 4;
    Legacy::activePalette = Legacy::fullPalette[2];
    for (int32 pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
        fs::remove(dir + "/log.txt");
        Legacy::v4::LoadGameXMLV4(true);
        EXPECT_EQ(Legacy::fullPalette[2][5], 0x07E0);
        EXPECT_EQ(Legacy::fullPalette[2][6], 0xF800);
        EXPECT_EQ(Legacy::fullPalette[2][7], 0);
        std::vector<std::string> lines = LogLines();
        EXPECT_EQ(Count(lines, "[MOD] Failed to parse Game.xml file for mod Broken: its root element is <config>, not <game>"), 1);
        EXPECT_EQ(lines.size(), 3u) << "the two files read and the line";
    }

    // A changed file, and one whose colours take many times the palette's places: the last colour of
    // each place is the one that shows. 280,000 colours from 0 up, each the number of its turn.
    std::string many = "<game><palette><colors bank=\"1\">";
    char colour[8];
    for (int32 i = 0; i < 280000; ++i) {
        snprintf(colour, sizeof(colour), "%06X", i);
        many += colour;
    }
    modList.clear();
    AddMod("Colours", many + "</colors></palette></game>");
    engine.version = 5;
    for (int32 pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        memset(fullPalette, 0, sizeof(fullPalette));
        LoadGameXML(true);
        EXPECT_EQ(fullPalette[1][0], PackRGB565(0x044500));
        EXPECT_EQ(fullPalette[1][191], PackRGB565(0x0445BF));
        EXPECT_EQ(fullPalette[1][192], PackRGB565(0x0444C0));
        EXPECT_EQ(fullPalette[1][255], PackRGB565(0x0444FF));
    }
}

// A palette pass reads a file anew when any of its bytes changed, its last ones too: a file whose end
// tag is broken, then mended to the same size, is skipped with its line and then gives its colours.
// The file's size leaves the end tag in the bytes past its last whole 8-byte word.
TEST_F(GameXMLLimits, AFileMendedToTheSameSizeIsReadAnew)
{
    std::string head = "<game><palette><color bank=\"2\" index=\"5\" r=\"255\"/></palette>";
    while ((head.size() + 7) % 8 != 7) head += ' ';
    const std::string failed = "[MOD] Failed to parse Game.xml file for mod Mended: ";
    struct Pass {
        const char *file;
        uint16 colour;
        int32 failures;
    } passes[] = { { "</gaem>", 0, 1 }, { "</game>", 0xF800, 0 }, { "</gaem>", 0, 1 } };
    engine.version        = 4;
    Legacy::activePalette = Legacy::fullPalette[2];
    for (const Pass &pass : passes) {
        SCOPED_TRACE(pass.file);
        modList.clear();
        AddMod("Mended", head + pass.file);
        memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
        fs::remove(dir + "/log.txt");
        Legacy::v4::LoadGameXMLV4(true);
        EXPECT_EQ(Legacy::fullPalette[2][5], pass.colour);
        EXPECT_EQ(Count(LogLines(), failed), pass.failures);
    }
}

namespace
{

// `count` attributes, named a0, a1, ...
std::string Attributes(int32 count)
{
    std::string out;
    for (int32 a = 0; a < count; ++a) out += " a" + std::to_string(a) + "=\"\"";
    return out;
}

// A generation that takes the title alone.
GameXMLGeneration TitleOnly()
{
    GameXMLGeneration generation = {};
    generation.setColour = [](uint8, uint8, uint32, uint32, uint32) {};
    return generation;
}

} // namespace

// The parser's document is bounded by what the walk before it counts: a file at both bounds is read,
// one node or one attribute more is refused with the line where it passes the bound, and white space
// between elements, which the parser drops, counts for nothing. Every kind of node counts: elements,
// texts, comments, CDATA sections and declarations.
TEST_F(GameXMLLimits, TheDocumentIsBoundedByItsNodesAndAttributes)
{
    std::string nodes = "<game>\n";
    for (int32 n = 0; n < GAMEXML_NODE_LIMIT - 2; ++n) nodes += "<a/>\n";
    // Elements of 8 attributes, one a line, the last one short of the title's.
    const int32 rows = GAMEXML_ATTRIBUTE_TOTAL_LIMIT / 8;
    std::string attributes = "<game>\n";
    const std::string row = "<a" + Attributes(8) + "/>\n";
    for (int32 e = 0; e < rows - 1; ++e) attributes += row;
    attributes += "<a" + Attributes(7) + "/>\n";
    const std::string nodeLine = "line " + std::to_string(GAMEXML_NODE_LIMIT) + ": more than " + std::to_string(GAMEXML_NODE_LIMIT)
                                 + " elements, texts and comments";
    const std::string attributeLine = "line " + std::to_string(rows + 2) + ": more than " + std::to_string(GAMEXML_ATTRIBUTE_TOTAL_LIMIT)
                                      + " attributes in all";
    struct Case {
        const char *what;
        std::string xml;
        std::string reason; // empty: read
    } cases[] = {
        { "nodes at the bound", nodes + "<title name=\"Read\"/>\n \t\n</game>", "" },
        { "one element more", nodes + "<title name=\"Read\"/><a/></game>", nodeLine },
        { "one text more", nodes + "<title name=\"Read\"/> more </game>", nodeLine },
        { "one comment more", nodes + "<title name=\"Read\"/><!-- a note --></game>", nodeLine },
        { "one CDATA section more", nodes + "<title name=\"Read\"/><![CDATA[x]]></game>", nodeLine },
        { "one declaration more", nodes + "<title name=\"Read\"/><?note?></game>", nodeLine },
        { "attributes at the bound", attributes + "<title name=\"Read\"/>\n</game>", "" },
        { "one attribute more", attributes + "<title name=\"Read\" note=\"\"/>\n</game>", attributeLine },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        modList.clear();
        fs::remove(dir + "/log.txt");
        strcpy(gameVerInfo.title, "Untouched");
        AddMod("Bound", c.xml);
        LoadModsGameXML(TitleOnly(), false);
        const std::string failed = "[MOD] Failed to parse Game.xml file for mod Bound: ";
        EXPECT_EQ(Count(LogLines(), failed), c.reason.empty() ? 0 : 1);
        if (!c.reason.empty()) {
            EXPECT_EQ(Count(LogLines(), failed + c.reason + ", far more than"), 1);
        }
        EXPECT_STREQ(gameVerInfo.title, c.reason.empty() ? "Read" : "Untouched");
    }
}

// A file of every table of every generation filled to its last place, pretty-printed, with names and
// paths of ordinary lengths, is read whole: nothing refused, every entry handed over.
TEST_F(GameXMLLimits, AFileOfEveryTableFilledIsReadWhole)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Every table of every generation, full -->\n<game>\n"
                      "  <title name=\"Every Table\"/>\n";
    xml += "  <variables>\n" + Repeat("    <variable name=\"Global.Variable%04d\" value=\"%d\"/>\n", 256) + "  </variables>\n";
    xml += "  <objects>\n" + Repeat("    <object name=\"Object Type %04d\" script=\"Mod/ObjectType%04d.txt\" forceLoad=\"true\"/>\n", 1024)
           + "  </objects>\n";
    xml += "  <sounds>\n" + Repeat("    <soundfx name=\"Sound Effect %03d\" path=\"Mod/SoundEffect%03d.wav\" maxConcurrentPlays=\"2\"/>\n", 256)
           + "  </sounds>\n";
    xml += "  <players>\n" + Repeat("    <player name=\"Player %02d\"/>\n", 16) + "  </players>\n";
    for (const char *list : { "presentationStages", "regularStages", "specialStages", "bonusStages" }) {
        xml += std::string("  <") + list + ">\n" + Repeat("    <stage name=\"Listed Stage %03d\" folder=\"Listed%03d\" id=\"1\"/>\n", 255)
               + "  </" + list + ">\n";
    }
    for (int32 c = 0; c < 255; ++c) {
        xml += "  <category name=\"Category " + std::to_string(c) + "\">\n"
               + Repeat("    <stage name=\"Stage Name %03d\" folder=\"Folder%03d\" id=\"1\"/>\n", 255) + "  </category>\n";
    }
    xml += "  <palette>\n";
    for (int32 bank : { 0, 1, 2, 3, 4, 5, 6, 7, 255 }) {
        for (int32 index = 0; index < 256; ++index) {
            xml += "    <color bank=\"" + std::to_string(bank) + "\" index=\"" + std::to_string(index) + "\" r=\"255\" g=\"128\" b=\""
                   + std::to_string(index) + "\"/>\n";
        }
    }
    xml += "  </palette>\n</game>\n";
    AddMod("Full", xml);

    static int32 variables, objects, sounds, players, colours;
    variables = objects = sounds = players = colours = 0;
    const GameXMLStageList categories[] = { { "category", GAMEXML_NAMED_LIST } };
    GameXMLGeneration generation = {};
    const GameXMLTable any       = { [](int32 capacity) { return capacity; }, "entries", 0x7FFFFFFF };
    generation.addVariable       = [](const char *, int32) { ++variables; };
    generation.variables         = any;
    generation.addObject         = [](const GameXMLObject &) { ++objects; };
    generation.objects           = any;
    generation.addSoundEffect    = [](const GameXMLSound &) { ++sounds; };
    generation.sounds            = any;
    generation.addPlayer         = [](const char *) { ++players; };
    generation.players           = any;
    generation.stages            = { categories, 1 };
    generation.setColour         = [](uint8, uint8, uint32, uint32, uint32) { ++colours; };
    LoadModsGameXML(generation, false);
    LoadModsGameXML(generation, true);

    std::vector<std::string> lines = LogLines();
    EXPECT_EQ(Count(lines, "Failed to parse"), 0);
    EXPECT_EQ(Count(lines, " refused: "), 0);
    EXPECT_STREQ(gameVerInfo.title, "Every Table");
    EXPECT_EQ(variables, 256);
    EXPECT_EQ(objects, 1024);
    EXPECT_EQ(sounds, 256);
    EXPECT_EQ(players, 16);
    EXPECT_EQ(colours, 9 * 256);
    EXPECT_EQ(sceneInfo.categoryCount, 255);
    EXPECT_EQ(sceneListLength, 255 * 255);
}
