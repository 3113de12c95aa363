// The mods' Game.xml reader with files far larger than the tables they fill: entries past a table's
// room refused with one line per kind, the stop signal seen while a file is read, and the palette
// passes after the first one applying what the file gave while its bytes stay the same.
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
                   globalObjectIDs, globalObjectCount, globalVarsInitCB, fullPalette, Legacy::fullPalette);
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
