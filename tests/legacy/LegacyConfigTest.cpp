// The v3 and v4 game configurations: byte fixtures of both layouts, the writer's round trip, the stage
// lists with the command-line scene, the mods' Game.xml pass, the native-function registrations and
// the limits of every table the files fill.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "LegacyGameConfigWriter.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/ModGameXMLTest.hpp"

#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Scene.hpp"

#include <string>
#include <vector>

using namespace Zelk;
namespace fs = std::filesystem;

namespace
{

// One whole GameConfig.bin in memory, either typed by hand or returned by the writer.
typedef std::vector<uint8_t> Bytes;

// Reads the newest message from outputString, which a later message replaces, so call it straight
// after the step under test. Trailing line breaks are cut off, and expectations can name the bare
// text.
std::string LastLog()
{
    std::string line = outputString;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Fixture for loading a configuration of either generation from the test's own folder. The loaders
// write to global tables, so SetUp saves those named in its Save call and then empties what a load
// fills. It runs once per test, not per Load: a test that loads twice relies on the loader to
// reset its counts.
class LegacyConfig : public ZelkTest::ModGameXMLTest
{
protected:
    void SetUp() override
    {
        // The folder has to exist before Load or AddMod write into it.
        UserFolderTest::SetUp();
        // The copies must be taken before the lines below overwrite the same globals. The list
        // pointers in sceneInfo are part of this: once saved, they can be set to null without
        // losing the earlier lists.
        saved.Save(sceneInfo, sceneListLength, categoryListLength, gameVerInfo, engine, Legacy::fullPalette);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        sceneListLength = categoryListLength = 0;
        // A folder name left here would make the loader append a command-line scene and shift
        // every expected list length by one.
        memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
        memset(currentSceneID, 0, sizeof(currentSceneID));
        modList.clear();
        memset(Legacy::globalVariables, 0, sizeof(Legacy::globalVariables));
        Legacy::globalVariablesCount = 0;
        Legacy::modObjCount          = 0;
        Legacy::globalSFXCount       = 0;
        // Bank 255 in a mod's palette resolves through this pointer, so it must point into
        // fullPalette before any XML pass runs.
        Legacy::activePalette        = Legacy::fullPalette[0];
        engine.devMenu               = false;
    }
    // Writes the bytes over any earlier GameConfig.bin and runs the loader of that generation;
    // every number but 3 goes to v4. The file is left in place, so a test of a missing file must
    // remove it and call the loader itself.
    bool32 Load(int32 generation, const Bytes &file)
    {
        Write("Data/Game/GameConfig.bin", file);
        return generation == 3 ? Legacy::v3::LoadGameConfig("Data/Game/GameConfig.bin") : Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");
    }

    // The description shared by most tests: two objects, four globals, two sounds, two players and
    // four scenes. Changing a count here moves the expected indices in the tests that load it,
    // such as the first mod variable landing at global 4.
    static LegacyGameConfigDescription Sample(int32 generation)
    {
        LegacyGameConfigDescription config;
        config.generation  = generation;
        config.title       = "Sample Game";
        config.description = "A test";
        // Gives each of the 96 entries its own value, so that a shifted or swapped colour shows.
        for (int32 c = 0; c < 96; ++c) config.startColours[c] = (uint32_t)(c * 0x020304);
        config.objects      = { { "Ring", "Global/Ring.txt" }, { "Spring", "Global/Spring.txt" } };
        // The last two names differ only in case, which lets one file serve both generations. The
        // values 5 and 6 differ from the 1 the loader stores, so the test can tell which of the
        // two was written.
        config.globals      = { { "lives", 3 }, { "game.coinCount", -2 }, { "Options.DevMenuFlag", 5 }, { "options.devmenuflag", 6 } };
        // The blank in the first path matters: v3 takes its sound name from the path and drops
        // folder, blank and extension, giving "JumpSound", while v4 keeps the declared "Jump".
        config.soundEffects = { { "Jump", "Global/Jump Sound.wav" }, { "Ring", "Global/Ring.wav" } };
        config.players      = { "Hero", "Pal" };
        // List 2 stays empty on purpose, so that the offsets of an empty list between two filled
        // ones are covered.
        config.stageLists[0] = { { "Title", "1", "Title Screen" } };
        config.stageLists[1] = { { "Zone1", "1", "Zone One" }, { "Zone1", "2", "Zone One 2" } };
        config.stageLists[3] = { { "BonusA", "1", "Bonus" } };
        return config;
    }
};

} // namespace

// Pins both layouts to bytes typed by hand. The later tests build their files with the writer,
// where a mistake shared by writer and loader would cancel out.
TEST_F(LegacyConfig, ByteOrderFixturesOfBothLayouts)
{
    // Title "T", (v3) data folder "Data", empty description, (v4) 96 colours, no objects, one global
    // "A" = 258, no sound effects, no players, four empty stage lists.
    Bytes v3 = { 1, 'T', 4, 'D', 'a', 't', 'a', 0, 0, 1, 1, 'A', 0x00, 0x00, 0x01, 0x02, 0, 0, 0, 0, 0, 0 };
    // The global 258 is 0x0102. The v3 bytes above store it high byte first (00 00 01 02), the v4
    // bytes below low byte first (02 01 00 00), so a loader using the wrong order reads another
    // number.
    Bytes v4 = { 1, 'T', 0 };
    // Three bytes per colour, red first. Only entry 1 has a different blue, which proves both the
    // component order and the position.
    for (int32 c = 0; c < 96; ++c) v4.insert(v4.end(), { 0xF8, 0xFC, (uint8_t)(c == 1 ? 0x08 : 0xF8) });
    v4.insert(v4.end(), { 0, 1, 1, 'A', 0x02, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0 });

    struct Case {
        int32 generation;
        const Bytes &bytes;
    };
    for (const Case &c : { Case{ 3, v3 }, Case{ 4, v4 } }) {
        SCOPED_TRACE(c.generation);
        LegacyGameConfigDescription description;
        description.generation = c.generation;
        description.title      = "T";
        description.globals    = { { "A", 258 } };
        // Set for both generations although only v4 stores colours; the comparison below also
        // shows that the v3 writer leaves them out.
        for (int32 i = 0; i < 96; ++i) description.startColours[i] = i == 1 ? 0xF8FC08 : 0xF8FCF8;
        EXPECT_EQ(MakeLegacyGameConfig(description), c.bytes) << "the writer follows the same layout";

        ASSERT_EQ(Load(c.generation, c.bytes), 1u);
        EXPECT_STREQ(gameVerInfo.title, "T");
        ASSERT_EQ(Legacy::globalVariablesCount, 1);
        EXPECT_STREQ(Legacy::globalVariables[0].name, "A");
        EXPECT_EQ(Legacy::globalVariables[0].value, 258);
    }
    // The v4 case ran last, so these are its colours in 5-6-5 bits. F8 FC F8 becomes 31, 63, 31,
    // which is 0xFFFF; with blue 08 the last part is 8 >> 3 = 1, giving 0xFFE1.
    EXPECT_EQ(Legacy::fullPalette[0][0], 0xFFFF);
    EXPECT_EQ(Legacy::fullPalette[0][1], 0xFFE1);
}

// Loads the sample through both generations and checks each table it fills. Both passes run in one
// test without a new SetUp, so equal counts in the second pass also show that a load starts its
// tables afresh.
TEST_F(LegacyConfig, WriterRoundTripsThroughBothLoaders)
{
    for (int32 generation : { 3, 4 }) {
        SCOPED_TRACE(generation);
        // With the flag on, the loader must replace the 5 in the file by 1.
        engine.devMenu = true;
        ASSERT_EQ(Load(generation, MakeLegacyGameConfig(Sample(generation))), 1u);

        EXPECT_STREQ(gameVerInfo.title, "Sample Game");
        EXPECT_STREQ(gameVerInfo.subtitle, "A test");
        ASSERT_EQ(Legacy::globalVariablesCount, 4);
        // A negative value shows that the sign survives the trip through four bytes.
        EXPECT_EQ(Legacy::globalVariables[1].value, -2);
        // The developer-menu global is set after the XML pass; its name differs by generation only in case.
        EXPECT_EQ(Legacy::globalVariables[2].value, 1);
        // The second spelling keeps its value from the file: the lookup ignores case and stops at
        // the first match.
        EXPECT_EQ(Legacy::globalVariables[3].value, 6);
        EXPECT_EQ(Legacy::globalSFXCount, 2);
        if (generation == 3) {
            EXPECT_STREQ(Legacy::v3::state.globalSfxNames[0], "JumpSound");
        }
        else {
            EXPECT_STREQ(Legacy::v4::state.sfxNames[0], "Jump");
            EXPECT_STREQ(Legacy::v4::state.sfxNames[1], "Ring");
            // 95 * 0x020304 is 0xBF1E7C, since the lower bytes carry into the higher ones. Red
            // 0xBF gives 23, green 0x1E gives 7 and blue 0x7C gives 15, packed as 0xB8EF.
            uint32 colour = 95 * 0x020304;
            EXPECT_EQ(Legacy::fullPalette[0][95], (uint16)((((colour >> 16) & 0xFF) >> 3) << 11 | (((colour >> 8) & 0xFF) >> 2) << 5 | ((colour & 0xFF) >> 3)));
        }
        ASSERT_EQ(modSettings.playerCount, 2);
        EXPECT_STREQ(modSettings.playerNames[1], "Pal");

        ASSERT_EQ(sceneInfo.categoryCount, 4);
        struct List {
            const char *name;
            uint16 start, end;
            uint8 count;
        };
        // An empty list ends one before its start.
        const List lists[4] = { { "Presentation", 0, 0, 1 }, { "Regular", 1, 2, 2 }, { "Special", 3, 2, 0 }, { "Bonus", 3, 3, 1 } };
        // Offsets count through one shared scene array. Regular holds scenes 1 and 2, Special is
        // empty with start 3 and end 2, and Bonus starts at 3 as well.
        for (int32 l = 0; l < 4; ++l) {
            const SceneListInfo &list = sceneInfo.listCategory[l];
            EXPECT_STREQ(list.name, lists[l].name);
            EXPECT_EQ(list.sceneOffsetStart, lists[l].start);
            EXPECT_EQ(list.sceneOffsetEnd, lists[l].end);
            EXPECT_EQ(list.sceneCount, lists[l].count);
            uint32 hash[4];
            // The hash covers the characters of the name without the terminating zero.
            GenerateHashMD5(hash, list.name, (int32)strlen(list.name));
            EXPECT_EQ(memcmp(hash, list.hash, sizeof(hash)), 0);
        }
        // Index 2 is the second scene of the Regular list, behind Title at 0 and the first Zone1
        // entry at 1.
        const SceneListEntry &scene = sceneInfo.listData[2];
        EXPECT_STREQ(scene.folder, "Zone1");
        EXPECT_STREQ(scene.id, "2");
        EXPECT_STREQ(scene.name, "Zone One 2");
        EXPECT_EQ(scene.filter, 0xFF);
        EXPECT_EQ(sceneInfo.listPos, 0);
        EXPECT_FALSE(Legacy::usingBytecode);
    }
}

// Covers the two ends of little input: a valid file with nothing in it, then no file at all.
TEST_F(LegacyConfig, AllListsEmptyAndAMissingFile)
{
    LegacyGameConfigDescription empty;
    empty.generation = 3;
    ASSERT_EQ(Load(3, MakeLegacyGameConfig(empty)), 1u);
    EXPECT_EQ(sceneListLength, 1) << "the list holds at least one entry";
    // The end of an empty list is start minus one; with start 0 the unsigned 16-bit field wraps to
    // 0xFFFF.
    EXPECT_EQ(sceneInfo.listCategory[0].sceneOffsetEnd, 0xFFFF);

    for (int32 generation : { 3, 4 }) {
        SCOPED_TRACE(generation);
        Legacy::globalVariablesCount = 0;
        // A bait for the v4 registration: the name matches a native function, but the entry lies
        // beyond the count of 0. A lookup that ignored the count would replace the 99 by a
        // function number.
        Legacy::globalVariables[0]   = { "ExitGame", 99 };
        // In the second pass the file is already gone, which fs::remove reports by its return
        // value and not as an error.
        fs::remove(dir + "/Data/Game/GameConfig.bin");
        // Cleared so that the 36 expected below can only come from this load, and so that v3 is
        // seen to register none.
        Legacy::v4::state.nativeFunctionCount = 0;
        // Calls the loaders directly, since Load would write the file again.
        bool32 loaded = generation == 3 ? Legacy::v3::LoadGameConfig("Data/Game/GameConfig.bin") : Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");
        EXPECT_EQ(loaded, 0u);
        EXPECT_STREQ(gameVerInfo.title, "Vantor-Engine");
        EXPECT_EQ(Legacy::globalVariablesCount, 0);
        EXPECT_EQ(modSettings.playerCount, 0);
        // The native functions are registered all the same; with nothing declared no global is set.
        EXPECT_EQ(Legacy::v4::state.nativeFunctionCount, generation == 4 ? 36 : 0);
        EXPECT_EQ(Legacy::globalVariables[0].value, 99);
    }
}

// Registering a native function stores its number in the global of the same name. The declared
// value -1 is no function number, so a global that still holds it was not touched.
TEST_F(LegacyConfig, NativeGlobalsHoldTheirFunctionNumbers)
{
    LegacyGameConfigDescription config;
    config.generation = 4;
    config.globals    = { { "SetAchievement", -1 }, { "ExitGame", -1 }, { "RefreshEngine", -1 }, { "exitgame", -1 }, { "Other", -1 } };
    ASSERT_EQ(Load(4, MakeLegacyGameConfig(config)), 1u);
    EXPECT_EQ(Legacy::v4::state.nativeFunctionCount, 36);
    EXPECT_EQ(Legacy::globalVariables[0].value, 0);
    EXPECT_EQ(Legacy::globalVariables[1].value, 4);
    // The numbers start at 0, so 35 belongs to the last of the 36 functions.
    EXPECT_EQ(Legacy::globalVariables[2].value, 35);
    EXPECT_EQ(Legacy::globalVariables[3].value, -1) << "only the first global of a name";
    EXPECT_EQ(Legacy::globalVariables[4].value, -1);
    // Slot 4 of the table is the number the ExitGame global received above: the global's value is
    // the index of the function.
    EXPECT_EQ(Legacy::v4::state.nativeFunction[4], &Legacy::v4::ExitGame);
    EXPECT_EQ(Legacy::v4::state.nativeFunction[7], &Legacy::v4::AddGameAchievement);
    // The first slot behind the registered functions must stay empty.
    EXPECT_EQ(Legacy::v4::state.nativeFunction[36], nullptr);
}

// The command-line scene is appended when the file is read, and the mods' stages are inserted into
// their lists afterwards. Its index therefore moves, and listPos has to move with it.
TEST_F(LegacyConfig, CommandLineSceneFollowsTheStagesTheModsInsert)
{
    strcpy(currentSceneFolder, "CmdZone");
    strcpy(currentSceneID, "7");
    // Differs from the 0xFF that scenes from the file get, so the check below shows that the entry
    // took the filter from sceneInfo.
    sceneInfo.filter = 3;
    AddMod("first", "<game><regularStages><stage name='Extra' folder='XZone' id='1'/></regularStages>"
                    "<bonusStages><stage name='Late'/></bonusStages></game>");

    ASSERT_EQ(Load(4, MakeLegacyGameConfig(Sample(4))), 1u);
    // Four scenes from the file, the command-line entry after them, two inserted before it.
    ASSERT_EQ(sceneListLength, 7);
    // The entry was appended at index 4, and each of the two inserted stages pushed it back by
    // one.
    EXPECT_EQ(sceneInfo.listPos, 6);
    const SceneListEntry &entry = sceneInfo.listData[6];
    EXPECT_STREQ(entry.name, "_ZELK_SCENE");
    EXPECT_STREQ(entry.folder, "CmdZone");
    EXPECT_STREQ(entry.id, "7");
    EXPECT_EQ(entry.filter, 3);
    // The names are used up by the load; this is what keeps the second load below from appending
    // the entry again.
    EXPECT_EQ(currentSceneFolder[0], 0);
    EXPECT_EQ(currentSceneID[0], 0);

    // The inserted stages sit after their list's last scene; the lists behind move on by one each.
    EXPECT_STREQ(sceneInfo.listData[3].name, "Extra");
    EXPECT_STREQ(sceneInfo.listData[3].id, "1");
    // Regular held scenes 1 to 2 and now ends at 3. The empty Special list behind it keeps its
    // shape one place further on, from start 3, end 2 to start 4, end 3.
    EXPECT_EQ(sceneInfo.listCategory[1].sceneOffsetEnd, 3);
    EXPECT_EQ(sceneInfo.listCategory[2].sceneOffsetStart, 4);
    EXPECT_EQ(sceneInfo.listCategory[2].sceneOffsetEnd, 3);
    EXPECT_EQ(sceneInfo.listCategory[3].sceneOffsetStart, 4);
    EXPECT_EQ(sceneInfo.listCategory[3].sceneCount, 2);
    EXPECT_STREQ(sceneInfo.listData[5].name, "Late");
    // The field keeps 15 characters and the terminating zero.
    EXPECT_STREQ(sceneInfo.listData[5].folder, "unknownStageFol") << "defaults cut to the field";
    EXPECT_STREQ(sceneInfo.listData[5].id, "unknown");

    // The command line names a scene for the first load only.
    ASSERT_EQ(Load(4, MakeLegacyGameConfig(Sample(4))), 1u);
    // Four scenes from the file and two from the mod, with no command-line entry.
    EXPECT_EQ(sceneListLength, 6);
    EXPECT_EQ(sceneInfo.listPos, 0);
}

// Five mods cover a full Game.xml, an empty one, a second filled one, one that ends inside a tag
// and one with the wrong root. The bad ones must not disturb what the others add. Elements without
// attributes check the default names.
TEST_F(LegacyConfig, ModsAddTheirOwnGameXmlInLoadOrder)
{
    AddMod("alpha", "<game><title name='Modded Title'/>"
                    "<objects><object name='Spinner' script='Mod/Spinner.txt' forceLoad='true'/><object/></objects>"
                    "<variables><variable name='modVar' value='12'/></variables>"
                    "<players><player name='Guest'/><player/></players>"
                    "<sounds><soundfx path='Mod/Whoosh Big.wav' name='Whoosh'/></sounds></game>");
    AddMod("plain", "");
    AddMod("beta", "<game><objects><object name='Bumper' script='Mod/Bumper.txt'/></objects></game>");
    AddMod("broken", "<game><objects>");
    AddMod("wrongroot", "<config/>");

    for (int32 generation : { 3, 4 }) {
        SCOPED_TRACE(generation);
        ASSERT_EQ(Load(generation, MakeLegacyGameConfig(Sample(generation))), 1u);
        EXPECT_STREQ(gameVerInfo.title, "Modded Title");

        // Objects of every mod accumulate, in load order; a mod without its own file adds nothing.
        ASSERT_EQ(Legacy::modObjCount, 3);
        EXPECT_STREQ(Legacy::modTypeNames[0], "Spinner");
        EXPECT_STREQ(Legacy::modScriptPaths[0], "Mod/Spinner.txt");
        EXPECT_EQ(Legacy::modScriptFlags[0], 1);
        EXPECT_STREQ(Legacy::modTypeNames[1], "unknownObject");
        EXPECT_STREQ(Legacy::modScriptPaths[1], "unknownObject.txt");
        EXPECT_EQ(Legacy::modScriptFlags[1], 0);
        EXPECT_STREQ(Legacy::modTypeNames[2], "Bumper");

        ASSERT_EQ(Legacy::globalVariablesCount, 5);
        EXPECT_STREQ(Legacy::globalVariables[4].name, "modVar");
        EXPECT_EQ(Legacy::globalVariables[4].value, 12);
        ASSERT_EQ(modSettings.playerCount, 4);
        EXPECT_STREQ(modSettings.playerNames[2], "Guest");
        EXPECT_STREQ(modSettings.playerNames[3], "unknownPlayer");

        EXPECT_EQ(Legacy::globalSFXCount, 3);
        // The same rule as for the file's own sounds: v3 names a sound after its path, v4 after
        // its name attribute.
        if (generation == 3)
            EXPECT_STREQ(Legacy::v3::state.globalSfxNames[2], "WhooshBig");
        else
            EXPECT_STREQ(Legacy::v4::state.sfxNames[2], "Whoosh");
        // The pass selects each mod in turn and must leave none selected.
        EXPECT_EQ(modSettings.activeMod, -1);
    }
    // The mod "wrongroot" comes last in load order, so its message is the one still held.
    EXPECT_EQ(LastLog(), "[MOD] Failed to parse Game.xml file for mod wrongroot: its root element is <config>, not <game>");
}

// Runs the XML pass alone, without a configuration file, on cleared banks. Each colour targets
// another rule about bank, index or text form.
TEST_F(LegacyConfig, PalettePassWritesTheActiveBankOrANumberedOne)
{
    AddMod("colours", "<game><palette>"
                      "<color bank='255' index='100' r='255' g='0' b='0'/>"
                      "<color bank='0' index='2' r='0' g='255' b='0'/>"
                      "<color bank='9' index='3' r='255' g='255' b='255'/>"
                      "<color bank='1' index='260' r='511' g='0' b='8'/>"
                      "<colors bank='255' start='254'>#ff8040 (1, 2,3)x(4 ,5,6) 00FF00 (123) (12345)</colors>"
                      "</palette></game>");
    memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
    // Bank 2 is made the active one so that a write through bank 255 cannot be mistaken for a
    // write to bank 0.
    Legacy::activePalette = Legacy::fullPalette[2];
    Legacy::v3::LoadGameXMLV3(true);

    auto rgb = [](uint32 r, uint32 g, uint32 b) { return (uint16)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); };
    EXPECT_EQ(Legacy::fullPalette[2][100], rgb(255, 0, 0)) << "bank 255 is the palette in use";
    EXPECT_EQ(Legacy::fullPalette[0][100], 0);
    EXPECT_EQ(Legacy::fullPalette[0][2], rgb(0, 255, 0));
    // 260 & 0xFF is 4 and 511 & 0xFF is 255.
    EXPECT_EQ(Legacy::fullPalette[1][4], rgb(255, 0, 8)) << "index and components keep their low 8 bits";
    for (int32 b = 0; b < 8; ++b) EXPECT_EQ(Legacy::fullPalette[b][3], 0) << "bank 9 addresses no palette";

    // Colours in order from 254, wrapping to 0; "(4 ,5,6)" is not a colour; run-together digits split.
    const uint16 expected[] = { rgb(0xFF, 0x80, 0x40), rgb(1, 2, 3), rgb(0, 0xFF, 0), rgb(1, 2, 3), rgb(123, 4, 5) };
    const int32 at[]        = { 254, 255, 0, 1, 2 };
    for (int32 i = 0; i < 5; ++i) EXPECT_EQ(Legacy::fullPalette[2][at[i]], expected[i]) << "colour " << i;
    // Five colours were accepted, so the entry after the fifth stays clear.
    EXPECT_EQ(Legacy::fullPalette[2][3], 0);
}

// Overfills each table and checks that the surplus is dropped, names are cut to their fields and
// the neighbouring slot is unharmed.
TEST_F(LegacyConfig, TablesTheFilesFillAreBounded)
{
    LegacyGameConfigDescription config = Sample(3);
    config.players.clear();
    for (int32 p = 0; p < 20; ++p) config.players.push_back("Player" + std::to_string(p) + std::string(40, 'x'));
    config.globals.clear();
    // Fills globals 0 to 254, which leaves one free slot of 256 for the five variables of the mod;
    // only x0 gets in.
    for (int32 g = 0; g < 255; ++g) config.globals.push_back({ "g" + std::to_string(g), g });
    config.title = std::string(200, 'T');

    std::string objects, variables;
    for (int32 o = 0; o < 300; ++o) objects += "<object name='O" + std::to_string(o) + "' script='" + std::string(100, 's') + "'/>";
    for (int32 v = 0; v < 5; ++v) variables += "<variable name='x" + std::to_string(v) + "'/>";
    AddMod("many", "<game><objects>" + objects + "</objects><variables>" + variables + "</variables></game>");
    // A sentinel in the slot right behind the last one the loader may fill.
    strcpy(Legacy::modTypeNames[255], "Untouched");

    ASSERT_EQ(Load(3, MakeLegacyGameConfig(config)), 1u);
    EXPECT_EQ(strlen(gameVerInfo.title), 63u);
    EXPECT_EQ(modSettings.playerCount, 16);
    EXPECT_EQ(strlen(modSettings.playerNames[15]), 31u);
    EXPECT_EQ(Legacy::modObjCount, 255);
    EXPECT_STREQ(Legacy::modTypeNames[254], "O254");
    EXPECT_EQ(strlen(Legacy::modScriptPaths[254]), 63u);
    EXPECT_STREQ(Legacy::modTypeNames[255], "Untouched");
    EXPECT_EQ(Legacy::globalVariablesCount, 256);
    EXPECT_STREQ(Legacy::globalVariables[255].name, "x0");
    // 300 objects less the 255 accepted leaves 45.
    EXPECT_EQ(LastLog(), "[MOD] Game.xml of mod many: 45 mod objects refused: the table holds 255");

    // A file cut anywhere loads what it holds.
    Bytes whole = MakeLegacyGameConfig(Sample(4));
    // The mod would add its own variables to the counts checked below.
    modList.clear();
    // Steps of 7 bytes end the file in many different places, inside strings and numbers as well
    // as between sections.
    for (size_t cut = 1; cut < whole.size(); cut += 7) {
        SCOPED_TRACE(cut);
        ASSERT_EQ(Load(4, Bytes(whole.begin(), whole.begin() + (std::ptrdiff_t)cut)), 1u);
        // Only upper bounds, because the place of the cut decides how many entries survive; the
        // whole sample holds four scenes and four globals.
        EXPECT_LE(sceneListLength, 4);
        EXPECT_LE(Legacy::globalVariablesCount, 4);
    }
}

// The legacy pass reads a Game.xml by the rules of the engine's one reader: the root must be `game`,
// banks and integers are read as the current generation reads them, and the `color` entries of a
// palette come before its `colors` texts.
TEST_F(LegacyConfig, GameXmlFollowsTheEnginesReader)
{
    // The colour text stands before the colour entry for the same index 5, in the reverse of the
    // order in which they are applied.
    AddMod("numbers", "<game><variables><variable name='hexPlus' value='+0x10'/><variable name='hexMinus' value='-0x10'/>"
                      "<variable name='wide' value='99999999999999999999'/></variables>"
                      "<palette><colors bank='0' start='5'>#FF0000</colors><color bank='0' index='5' g='255'/>"
                      "<color bank='-1' index='7' b='255'/><color bank='256' index='8' r='255'/></palette></game>");
    // A proper `game` element after a foreign root is ignored, so the title must stay that of the
    // file.
    AddMod("secondroot", "<config/><game><title name='Not Taken'/></game>");
    ASSERT_EQ(Load(3, MakeLegacyGameConfig(Sample(3))), 1u);
    EXPECT_STREQ(gameVerInfo.title, "Sample Game");
    ASSERT_EQ(Legacy::globalVariablesCount, 7);
    // Four globals come from the file, so the mod's three variables start at index 4.
    EXPECT_EQ(Legacy::globalVariables[4].value, 16);
    EXPECT_EQ(Legacy::globalVariables[5].value, -16);
    // 99999999999999999999 is 0x56BC75E2D630FFFFF; its low 32 bits are 0x630FFFFF, or 1661992959.
    EXPECT_EQ(Legacy::globalVariables[6].value, 1661992959) << "the low 32 bits of the digits";

    // The load above has already applied this palette once. Clearing the banks and repeating the
    // pass makes the checks depend on this pass alone, with bank 2 as the active one.
    memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
    Legacy::activePalette = Legacy::fullPalette[2];
    Legacy::v3::LoadGameXMLV3(true);
    EXPECT_EQ(LastLog(), "[MOD] Failed to parse Game.xml file for mod secondroot: its root element is <config>, not <game>");
    // The entry alone would have left green, 0x07E0; red from the text shows that it came second.
    EXPECT_EQ(Legacy::fullPalette[0][5], 0xF800) << "the colour text is applied after the colour entry";
    EXPECT_EQ(Legacy::fullPalette[2][7], 0x001F) << "bank -1 is bank 255, the palette in use";
    EXPECT_EQ(Legacy::fullPalette[0][8], 0xF800) << "bank 256 is bank 0";
}
