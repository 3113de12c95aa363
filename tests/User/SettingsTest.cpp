/*
 * Checks how Settings.ini is loaded and saved: a test puts a file, or none, into a temporary user
 * folder, calls LoadSettingsINI, and compares the engine's globals, the rewritten file and the
 * log. SaveSettingsINI writes when its argument is true or when changedVideoSettings is set, and
 * it looks at the old file to decide on some keys. Loading overwrites global state, so the fixture
 * captures that state first and restores it after each test. The later tests use broken files, a
 * full disk, links and missing permissions to check that the user's own file survives.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "User/iniparser.hpp"
#include "core/EngineState.hpp"
#include "core/FileAccess.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Zelk;

namespace
{

// Swallows the parser's error reports while tests feed it broken files. Tests that look for those
// reports in the log pass a null callback instead, which brings back the parser's own reporting.
int QuietMessage(const char *format, ...) { return 0; }

// Settings.ini tests run in a fresh user folder and put every record the loader writes back.
class SettingsFile : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the globals are captured before the folder is set
    // up and before SetUp changes them.
    ZelkTest::SavedGlobals savedGlobals{ engine, videoSettings, customSettings, SKU::curSKU, changedVideoSettings, controller,
                                         gameLogicName };
    ZelkTest::UserFolder folder{ "settings" };
    std::string dir = folder.path;

    void SetUp() override
    {
        iniparser_set_error_callback(QuietMessage);
        // A flag left set would make SaveSettingsINI(false) write, which the tests of unforced
        // saves must decide for themselves.
        changedVideoSettings = false;
        // The language held here is what a load falls back on when the file gives none, so zero
        // makes "language=0" the expected text in later tests.
        SKU::curSKU          = { 0, 0, 0 };
    }
    void TearDown() override
    {
        // The mappings are not among the captured globals, so without this call the pads of one
        // test would still be there in the next.
        ReleaseGamePadMappings();
        // The callback is one setting for the whole process, so it must not stay silenced for
        // tests outside this fixture.
        iniparser_set_error_callback(nullptr);
        savedGlobals.Restore();
    }

    // The name is joined on without a separator, so the folder path has to end in one.
    std::string Path(const char *name = "Settings.ini") { return dir + name; }
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the text is on disk before a load that follows.
    void WriteSettings(const std::string &text) { std::ofstream(Path(), std::ios::binary) << text; }
    // A missing file reads as an empty string rather than failing, so a test that cares about the
    // difference checks for existence separately.
    std::string ReadFile(const char *name = "Settings.ini")
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The order here is shared with the button list in KeyMap and with the columns of defaultMaps; a
// change to one must be made in all three.
const char *const keyNames[12] = { "up", "down", "left", "right", "buttonA", "buttonB",
                                   "buttonC", "buttonX", "buttonY", "buttonZ", "start", "select" };

// Keyboard maps 1 to 4 live in controller[1] to controller[4], so callers pass the number from the
// section name, not a zero-based row.
int32 KeyMap(int32 map, int32 button)
{
    const ButtonState *buttons[12] = { &controller[map].up,      &controller[map].down,    &controller[map].left,
                                       &controller[map].right,   &controller[map].buttonA, &controller[map].buttonB,
                                       &controller[map].buttonC, &controller[map].buttonX, &controller[map].buttonY,
                                       &controller[map].buttonZ, &controller[map].start,   &controller[map].select };
    return buttons[button]->keyMap;
}

// One row for each keyboard map, in keyNames order. Maps 3 and 4 have no keys by default, and in
// map 2 buttonC and buttonZ are zero as well.
const int32 defaultMaps[4][12] = {
    { 0x26, 0x28, 0x25, 0x27, 0x41, 0x53, 0x44, 0x51, 0x57, 0x45, 0x0D, 0x09 },
    { 0x68, 0x65, 0x64, 0x66, 0x4A, 0x4B, 0, 0x55, 0x49, 0, 0xDB, 0xDD },
    {},
    {},
};

// Builds the text a save must produce, to be compared byte by byte. The codes are lower-case hex
// without padding: 0x4A becomes "0x4a", 0x0D becomes "0xd" and an unset key "0x0".
std::string KeyboardSections(const int32 maps[4][12])
{
    std::string text;
    char line[64];
    for (int m = 0; m < 4; ++m) {
        text += "\n[Keyboard Map " + std::to_string(m + 1) + "]\n";
        for (int b = 0; b < 12; ++b) {
            snprintf(line, sizeof(line), "%s=0x%x\n", keyNames[b], (unsigned)maps[m][b]);
            text += line;
        }
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// First run and the two default columns

TEST_F(SettingsFile, FirstRunWritesTheDefaultsAndTheNextStartReadsMissingKeyDefaults)
{
    // These values are set beforehand to show which ones a load without a file keeps: language 4
    // and speed 5 stay, while region 2 is replaced by -1.
    SKU::curSKU.language    = 4;
    engine.fastForwardSpeed = 5;
    customSettings.region   = 2;
    LoadSettingsINI();

    // No file: border off, exclusive full screen and vsync on, gameType 0, streamVolume 1.0.
    EXPECT_EQ(videoSettings.windowed, 1);
    EXPECT_EQ(videoSettings.border, 0);
    EXPECT_EQ(videoSettings.exclusiveFS, 1);
    EXPECT_EQ(videoSettings.vsync, 1);
    EXPECT_EQ(engine.gameType, 0);
    EXPECT_FLOAT_EQ(engine.streamVolume, 1.0f);
    EXPECT_EQ(engine.fastForwardSpeed, 5);
    EXPECT_EQ(SKU::curSKU.language, 4);
    EXPECT_EQ(customSettings.region, -1);
    EXPECT_EQ(customSettings.maxPixWidth, 424);
    EXPECT_TRUE(engine.devMenu); // no data pack
    EXPECT_STREQ(gameLogicName, "Game");
    EXPECT_EQ(videoSettings.screenCount, 1);
    EXPECT_EQ(videoSettings.pixHeight, 240);
    for (int m = 0; m < 4; ++m)
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(KeyMap(m + 1, b), defaultMaps[m][b]) << m << " " << b;

    // Compared as a whole, so key order, comment lines and blank lines count too. Under [Game]
    // only the language is written; gameType and fastForwardSpeed are left out, which matters for
    // the second load below.
    std::string expected = "; Vantor Engine Config File\n"
                           "\n"
                           "[Game]\n"
                           "language=4\n"
                           "\n"
                           "[Video]\n"
                           "; NB: Fullscreen Resolution can be explicitly set with values fsWidth and fsHeight\n"
                           "; If not listed, fullscreen will just use the desktop resolution\n"
                           "windowed=y\n"
                           "border=n\n"
                           "exclusiveFS=y\n"
                           "vsync=y\n"
                           "tripleBuffering=n\n"
                           "winWidth=424\n"
                           "winHeight=240\n"
                           "refreshRate=60\n"
                           "shaderSupport=y\n"
                           "screenShader=0\n"
                           "; Maximum width the screen will be allowed to be. A value of 0 will disable the maximum width\n"
                           "maxPixWidth=424\n"
                           "\n"
                           "[Audio]\n"
                           "streamsEnabled=y\n"
                           "streamVolume=1.000000\n"
                           "sfxVolume=1.000000\n"
                           + KeyboardSections(defaultMaps);
    EXPECT_EQ(ReadFile(), expected);
    EXPECT_FALSE(std::filesystem::exists(Path("Settings.ini.bak")));

    // The next start reads what was written; the keys left out take the missing-key column.
    LoadSettingsINI();
    EXPECT_EQ(videoSettings.border, 0);
    EXPECT_EQ(videoSettings.vsync, 1);
    // This stays at 1.0 only because the key was written. A file without a usable streamVolume
    // gives 0.8, as the test with garbage values shows.
    EXPECT_FLOAT_EQ(engine.streamVolume, 1.0f);
    // Neither this key nor fastForwardSpeed is in the new file, so the second start changes them:
    // gameType from 0 to 1 and the speed from 5 to 8.
    EXPECT_EQ(engine.gameType, 1);
    EXPECT_EQ(customSettings.region, -1);
    EXPECT_EQ(engine.fastForwardSpeed, 8);
    EXPECT_EQ(videoSettings.pixWidth, 424);
    EXPECT_EQ(SKU::curSKU.language, 4);
    EXPECT_TRUE(engine.devMenu);
    EXPECT_EQ(gamePadCount, 0);
}

// ---------------------------------------------------------------------------------------------
// Every key through a save and a reload

TEST_F(SettingsFile, EveryKeySurvivesASaveAndAReload)
{
    // Values such as language 7, refresh rate 144 and volume 0.25 differ from the defaults, so a
    // key lost in the save shows up when the checks run again.
    const char *text = "[Game]\n"
                       "dataFile=Other.zelk\n"
                       "devMenu=n\n"
                       "gameLogic=Logic/MyGame\n"
                       "faceButtonFlip=y\n"
                       "enableControllerDebugging=y\n"
                       "disableFocusPause=y\n"
                       "fastForwardSpeed=3\n"
                       "username=\"Player; One #1 \"\n"
                       "region=2\n"
                       "txtScripts=y\n"
                       "gameType=0\n"
                       "language=7\n"
                       "[Video]\n"
                       "windowed=n\n"
                       "border=n\n"
                       "exclusiveFS=y\n"
                       "vsync=y\n"
                       "tripleBuffering=y\n"
                       "pixWidth=400\n"
                       "winWidth=800\n"
                       "winHeight=480\n"
                       "fsWidth=1920\n"
                       "fsHeight=1080\n"
                       "refreshRate=144\n"
                       "shaderSupport=n\n"
                       "screenShader=3\n"
                       "maxPixWidth=0\n"
                       "[Audio]\n"
                       "streamsEnabled=n\n"
                       "streamVolume=0.25\n"
                       "sfxVolume=0.5\n"
                       "[Keyboard Map 1]\nup=0x57\nselect=0x20\n"
                       "[Keyboard Map 3]\nbuttonZ=0x5A\n"
                       "[Keyboard Map 4]\nstart=0xffffffff\n"
                       "[GamePad Map 1]\nname=Pad One\ntype=0x3\nvendorID=0x45e\nproductID=0x28e\n"
                       "mappingTypes=1,2,3,\noffsets=4,5,6,\nmaskVals=A,?,START,\n"
                       "[GamePad Map 2]\nname=Second\nmaskVals=R2,\n";
    WriteSettings(text);

    // Run once after the first load and once after the reload, so both must give the same state.
    // The ASSERT inside leaves only the lambda, not the test.
    auto check = [&]() {
        EXPECT_TRUE(engine.devMenu); // no data pack: always on
        EXPECT_STREQ(gameLogicName, "Logic/MyGame");
        // The single key faceButtonFlip sets four flags: both button pairs, each in the custom
        // settings and in the engine.
        EXPECT_TRUE(customSettings.confirmButtonFlip);
        EXPECT_TRUE(customSettings.xyButtonFlip);
        EXPECT_TRUE(engine.confirmButtonFlip);
        EXPECT_TRUE(engine.xyButtonFlip);
        EXPECT_TRUE(customSettings.enableControllerDebugging);
        EXPECT_TRUE(customSettings.disableFocusPause);
        EXPECT_EQ(engine.fastForwardSpeed, 3);
        EXPECT_STREQ(customSettings.username, "Player; One #1 ");
        EXPECT_EQ(customSettings.region, 2);
        // A region of zero or more is copied into the SKU, replacing the 9 set before the load.
        EXPECT_EQ(SKU::curSKU.region, 2);
        EXPECT_TRUE(customSettings.txtScripts);
        EXPECT_EQ(engine.gameType, 0);
        EXPECT_EQ(SKU::curSKU.language, 7);
        EXPECT_EQ(videoSettings.windowed, 0);
        EXPECT_EQ(videoSettings.border, 0);
        EXPECT_EQ(videoSettings.exclusiveFS, 1);
        EXPECT_EQ(videoSettings.vsync, 1);
        EXPECT_EQ(videoSettings.tripleBuffering, 1);
        EXPECT_EQ(videoSettings.pixWidth, 400);
        EXPECT_EQ(videoSettings.winWidth, 800);
        EXPECT_EQ(videoSettings.winHeight, 480);
        EXPECT_EQ(videoSettings.fsWidth, 1920);
        EXPECT_EQ(videoSettings.fsHeight, 1080);
        EXPECT_EQ(videoSettings.refreshRate, 144);
        EXPECT_EQ(videoSettings.shaderSupport, 0);
        EXPECT_EQ(videoSettings.screenShader, 3);
        EXPECT_EQ(customSettings.maxPixWidth, 0);
        EXPECT_FALSE(engine.streamsEnabled);
        EXPECT_FLOAT_EQ(engine.streamVolume, 0.25f);
        EXPECT_FLOAT_EQ(engine.sfxVolume, 0.5f);
        EXPECT_EQ(KeyMap(1, 0), 0x57);
        // The file names only "up" and "select" for map 1, so "down" keeps its default. Map 2 has
        // no section at all and keeps its whole default row.
        EXPECT_EQ(KeyMap(1, 1), 0x28);
        EXPECT_EQ(KeyMap(1, 11), 0x20);
        EXPECT_EQ(KeyMap(2, 0), 0x68);
        EXPECT_EQ(KeyMap(3, 9), 0x5A);
        // 0xffffffff does not fit a signed 32-bit value and is held as -1. The save has to write
        // it in a form that reads back as the same bits.
        EXPECT_EQ(KeyMap(4, 10), -1);

        ASSERT_EQ(gamePadCount, 2);
        const GamePadMapping &pad = gamePadMappings[0];
        EXPECT_STREQ(pad.name, "Pad One");
        EXPECT_EQ(pad.type, 3);
        EXPECT_EQ(pad.vendorID, 0x45E);
        EXPECT_EQ(pad.productID, 0x28E);
        // The lists are matched to buttons by position: three values fill buttons 0 to 2, and
        // button 3 onwards stays zero.
        EXPECT_EQ(pad.buttons[2].mappingType, 3);
        EXPECT_EQ(pad.buttons[1].offset, 5);
        // Mask names become bit values: A is 0x1000 and START is 0x10, while "?" stands for no
        // mask and gives 0.
        EXPECT_EQ(pad.buttons[0].maskVal, 0x1000);
        EXPECT_EQ(pad.buttons[1].maskVal, 0);
        EXPECT_EQ(pad.buttons[2].maskVal, 0x10);
        EXPECT_EQ(pad.buttons[3].mappingType, 0);
        EXPECT_STREQ(gamePadMappings[1].name, "Second");
        EXPECT_EQ(gamePadMappings[1].buttons[0].maskVal, 1 << 17);
    };

    SKU::curSKU.region = 9;
    LoadSettingsINI();
    check();

    SaveSettingsINI(true);
    std::string saved = ReadFile();
    EXPECT_NE(saved.find("dataFile=Other.zelk\n"), std::string::npos);
    // A save writes an entry for every button, not just the three the file gave: missing types are
    // padded with 0 and missing masks with "?".
    EXPECT_NE(saved.find("mappingTypes=1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n"), std::string::npos);
    EXPECT_NE(saved.find("maskVals=A,?,START,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,\n"), std::string::npos);
    EXPECT_NE(saved.find("productID=0x28e\n"), std::string::npos);

    // Scramble what the file sets, then read the saved file back.
    engine.fastForwardSpeed = 8;
    // With these records cleared, the display, key and name settings in the second check have to
    // come from the saved file. The SKU region goes back to 9 for the same reason.
    videoSettings           = {};
    customSettings          = {};
    memset(gameLogicName, 0, sizeof(gameLogicName));
    memset(controller, 0, sizeof(controller));
    SKU::curSKU = { 0, 0, 9 };
    LoadSettingsINI();
    check();

    // A second save of the same state writes the same file.
    SaveSettingsINI(true);
    // Saving must be stable. If quoting or number formatting changed the text on each pass, the
    // file would drift a little with every save.
    EXPECT_EQ(ReadFile(), saved);
}

TEST_F(SettingsFile, ConditionalKeysFollowTheOldFile)
{
    // The old file has none of gameLogic, username and pixWidth, so the save must not add them. It
    // does have fsWidth, but a width of 0 counts as not set and is dropped along with fsHeight.
    WriteSettings("[Game]\ndevMenu=n\n[Video]\nfsWidth=0\n");
    LoadSettingsINI();
    SaveSettingsINI(true);
    std::string saved = ReadFile();
    EXPECT_EQ(saved.find("gameLogic="), std::string::npos);
    EXPECT_EQ(saved.find("username="), std::string::npos);
    EXPECT_EQ(saved.find("pixWidth="), std::string::npos);
    EXPECT_EQ(saved.find("fsWidth="), std::string::npos);
    EXPECT_EQ(saved.find("fsHeight="), std::string::npos);
    // A save over an existing file adds dataFile with its default, although the old file lacked it
    // and a first-run file does not contain it.
    EXPECT_NE(saved.find("dataFile=Data.zelk\n"), std::string::npos);
    EXPECT_NE(saved.find("enableControllerDebugging=n\n"), std::string::npos); // devMenu is on without a pack

    // Now the old file has the three keys, so they are written back, even the username with
    // nothing after the equals sign.
    WriteSettings("[Game]\ngameLogic=G2\nusername=\n[Video]\npixWidth=320\n");
    LoadSettingsINI();
    // Without a data pack the load has switched the developer menu on, so it is turned off by hand
    // to show that enableControllerDebugging is then left out.
    engine.devMenu = false;
    SaveSettingsINI(true);
    saved = ReadFile();
    EXPECT_NE(saved.find("gameLogic=G2\n"), std::string::npos);
    EXPECT_NE(saved.find("username=\n"), std::string::npos);
    EXPECT_NE(saved.find("pixWidth=320\n"), std::string::npos);
    EXPECT_EQ(saved.find("enableControllerDebugging="), std::string::npos);
    EXPECT_NE(saved.find("devMenu=n\n"), std::string::npos);
}

TEST_F(SettingsFile, SaveWritesOnlyWhenAskedOrWhenVideoSettingsChanged)
{
    SaveSettingsINI(false);
    EXPECT_FALSE(std::filesystem::exists(Path()));

    changedVideoSettings = true;
    SaveSettingsINI(false);
    EXPECT_TRUE(std::filesystem::exists(Path()));
    // The save does not clear the flag, so as long as nobody else does, each further unforced save
    // writes the file again.
    EXPECT_TRUE(changedVideoSettings);
}

TEST_F(SettingsFile, GamePadMapsStayForEverySaveUntilReleased)
{
    // There are 30 values but only 24 buttons, so the last button, index 23, gets 24 and the
    // values from 25 on are ignored.
    std::string values30;
    for (int i = 1; i <= 30; ++i)
        values30 += std::to_string(i) + ",";
    // A comma, a minus sign, a blank and a point each end a number here, so "1,-2 7.8" reads as 1,
    // 2, 7, 8.
    WriteSettings("[GamePad Map 1]\nname=P\nmappingTypes=" + values30 + "\noffsets=1,-2 7.8\n");
    LoadSettingsINI();
    ASSERT_EQ(gamePadCount, 1);
    EXPECT_EQ(gamePadMappings[0].buttons[23].mappingType, 24);
    EXPECT_EQ(gamePadMappings[0].buttons[0].offset, 1);
    EXPECT_EQ(gamePadMappings[0].buttons[1].offset, 2); // the minus sign separates
    EXPECT_EQ(gamePadMappings[0].buttons[2].offset, 7);
    EXPECT_EQ(gamePadMappings[0].buttons[3].offset, 8);

    SaveSettingsINI(true);
    std::string first = ReadFile();
    // This time the save is unforced. It must write the same pad sections, which works only if the
    // first save left the mappings in memory.
    changedVideoSettings = true;
    SaveSettingsINI(false);
    EXPECT_EQ(ReadFile(), first);
    EXPECT_NE(first.find("[GamePad Map 1]\nname=P\ntype=0x0\n"), std::string::npos);

    // Releasing the user core is what frees the mappings; afterwards the count is 0 and the
    // pointer null, so a save can no longer write them.
    SKU::InitUserCore();
    SKU::ReleaseUserCore();
    EXPECT_EQ(gamePadCount, 0);
    EXPECT_EQ(gamePadMappings, nullptr);
}

TEST_F(SettingsFile, GamePadMapsAreCountedWithoutGaps)
{
    WriteSettings("[GamePad Map 1]\nname=A\n[GamePad Map 2]\ntype=1\n[GamePad Map 3]\nname=C\n");
    LoadSettingsINI();
    EXPECT_EQ(gamePadCount, 1); // map 2 has no name: counting stops there
}

// ---------------------------------------------------------------------------------------------
// Values from the file

TEST_F(SettingsFile, KeyCodesAndRegions)
{
    struct RegionCase {
        const char *line;
        int8 stored;
        int32 skuRegion;
    };
    // The region is stored in eight signed bits, so 200 becomes 200 - 256 = -56. A negative result
    // leaves the SKU region alone, which is why 5 survives in the first and last case.
    const RegionCase regions[] = { { "region=-1", -1, 5 }, { "region=3", 3, 3 }, { "region=200", -56, 5 } };
    for (const RegionCase &c : regions) {
        SCOPED_TRACE(c.line);
        WriteSettings(std::string("[Game]\n") + c.line + "\n");
        // Set again for each case, since the one with region 3 overwrites it.
        SKU::curSKU.region = 5;
        LoadSettingsINI();
        EXPECT_EQ(customSettings.region, c.stored);
        EXPECT_EQ(SKU::curSKU.region, c.skuRegion);
    }

    // The prefix selects the base: 0x26 is hex, 38 is decimal, and the leading zero makes 046
    // octal, 4 * 8 + 6 = 38.
    for (const char *code : { "0x26", "38", "046" }) {
        WriteSettings(std::string("[Keyboard Map 2]\nup=") + code + "\n");
        LoadSettingsINI();
        EXPECT_EQ(KeyMap(2, 0), 38) << code;
    }
}

TEST_F(SettingsFile, GarbageValuesKeepTheirDefaults)
{
    WriteSettings("[Game]\nfastForwardSpeed=fast\nregion=?\ngameType=x\nlanguage=en\nfaceButtonFlip=maybe\n"
                  "[Video]\nwindowed=sometimes\npixWidth=abc\nwinWidth=\nwinHeight=tall\nrefreshRate=zz\n"
                  "maxPixWidth=99999999999\n"
                  "[Audio]\nstreamVolume=loud\nsfxVolume=nan\n"
                  "[Keyboard Map 1]\nup=xyz\nleft=\n");
    LoadSettingsINI();
    EXPECT_EQ(engine.fastForwardSpeed, 8);
    EXPECT_EQ(customSettings.region, -1);
    EXPECT_EQ(engine.gameType, 1);
    EXPECT_EQ(SKU::curSKU.language, 0);
    EXPECT_FALSE(customSettings.confirmButtonFlip);
    EXPECT_EQ(videoSettings.windowed, 1);
    EXPECT_EQ(videoSettings.pixWidth, 424);
    EXPECT_EQ(videoSettings.winWidth, 424);
    EXPECT_EQ(videoSettings.winHeight, 240);
    EXPECT_EQ(videoSettings.refreshRate, 60);
    // 99999999999 is a well-formed number but exceeds the 32-bit limit of 2147483647, so the
    // default is used instead of a cut-off or clamped value.
    EXPECT_EQ(customSettings.maxPixWidth, 424);
    // The fallback is the missing-key default of 0.8, not the 1.0 used when there is no file at
    // all.
    EXPECT_FLOAT_EQ(engine.streamVolume, 0.8f);
    // "nan" is text that C number parsing accepts as a float, so it has to be refused separately;
    // a NaN would also slip through plain range comparisons.
    EXPECT_FLOAT_EQ(engine.sfxVolume, 1.0f);
    EXPECT_EQ(KeyMap(1, 0), 0x26);
    EXPECT_EQ(KeyMap(1, 2), 0x25);
}

TEST_F(SettingsFile, ValuesThatWouldStallOrOverrunTheEngineArePulledIntoRange)
{
    // These values parse correctly but are out of range. Some are moved to the nearest limit:
    // speed 100000 to 64, pixWidth 5000 to 1280, volume 7 to 1. A refresh rate or window size of
    // zero or less has no useful limit and takes its default.
    WriteSettings("[Game]\nfastForwardSpeed=100000\n"
                  "[Video]\nrefreshRate=0\nwinWidth=-5\nwinHeight=0\npixWidth=5000\nmaxPixWidth=-1\n"
                  "[Audio]\nstreamVolume=7\nsfxVolume=-1\n");
    LoadSettingsINI();
    EXPECT_EQ(engine.fastForwardSpeed, 64);
    EXPECT_EQ(videoSettings.refreshRate, 60);
    EXPECT_EQ(videoSettings.winWidth, 424);
    EXPECT_EQ(videoSettings.winHeight, 240);
    EXPECT_EQ(videoSettings.pixWidth, 1280);
    // Unlike a garbage value, -1 does not bring back 424. It is raised to 0, the value that turns
    // the maximum off.
    EXPECT_EQ(customSettings.maxPixWidth, 0);
    EXPECT_FLOAT_EQ(engine.streamVolume, 1.0f);
    EXPECT_FLOAT_EQ(engine.sfxVolume, 0.0f);
}

TEST_F(SettingsFile, SectionsAndKeysAreCaseSensitive)
{
    WriteSettings("[game]\ngameType=0\n[Video]\nWinWidth=1000\nwinwidth=1000\nwinWidth=640\n");
    LoadSettingsINI();
    EXPECT_EQ(engine.gameType, 1); // "[game]" is not "[Game]"
    EXPECT_EQ(videoSettings.winWidth, 640);
}

TEST_F(SettingsFile, TextValuesWithCommentMarksOrOuterBlanksSurviveASave)
{
    // Unquoted, "#" and ";" start a comment and outer blanks are trimmed, so these values are
    // whole only inside quotes.
    WriteSettings("[Game]\ngameLogic='Logic#2'\nusername=\" padded \"\n[GamePad Map 1]\nname=\"Pad; A\"\n");
    LoadSettingsINI();
    EXPECT_STREQ(gameLogicName, "Logic#2");
    SaveSettingsINI(true);
    std::string saved = ReadFile();
    // The save has to add quotes where the value needs them. Single quotes in the old file come
    // back as double ones, and the load below proves that the result still reads the same.
    EXPECT_NE(saved.find("gameLogic=\"Logic#2\"\n"), std::string::npos);
    EXPECT_NE(saved.find("username=\" padded \"\n"), std::string::npos);

    LoadSettingsINI();
    EXPECT_STREQ(gameLogicName, "Logic#2");
    EXPECT_STREQ(customSettings.username, " padded ");
    ASSERT_EQ(gamePadCount, 1);
    EXPECT_STREQ(gamePadMappings[0].name, "Pad; A");
}

TEST_F(SettingsFile, LongValuesAreWrittenWhole)
{
    std::string logic(400, 'g');
    WriteSettings("[Game]\ngameLogic=" + logic + "\n");
    LoadSettingsINI();
    SaveSettingsINI(true);
    // The line end is part of the text searched for, so a value cut short in the save does not
    // match.
    EXPECT_NE(ReadFile().find("gameLogic=" + logic + "\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// A user's file that cannot be read is kept

TEST_F(SettingsFile, UnreadableFileIsKeptAsBackupBeforeTheDefaultsReplaceIt)
{
    // The first file has a valid username before the broken line. Nothing from it is used: the
    // whole file is rejected, and the new one starts with defaults and no username.
    const std::string cases[] = {
        "[Game]\nusername=Me\nwindowed\n",                 // a syntax error
        "[Game]\nusername=" + std::string(1100, 'x') + "\n", // a line too long
    };
    for (const std::string &original : cases) {
        WriteSettings(original);
        LoadSettingsINI();
        EXPECT_EQ(ReadFile("Settings.ini.bak"), original);
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix.
        EXPECT_EQ(ReadFile().rfind("; Vantor Engine Config File\n\n[Game]\nlanguage=0\n", 0), 0u);
        EXPECT_EQ(videoSettings.vsync, 1); // the no-file defaults
        // Were the backup left in place, the copy for the next case would go to the next free name
        // and the check above would read the old one.
        std::filesystem::remove(Path("Settings.ini.bak"));
    }
}

TEST_F(SettingsFile, UnreadableFileIsLeftAloneWhenItCannotBeKept)
{
    const std::string original = "[Game]\nbroken\n";
    WriteSettings(original);
    // Order matters in the loader: the copy comes first, and when it fails the defaults must not
    // be written, because the file on disk is then the only one.
    injectedWriteError = ENOSPC; // the copy cannot be written
    LoadSettingsINI();
    EXPECT_EQ(ReadFile(), original);
    // A pending video change must not lead to the file being replaced either. The write error is
    // still in force here.
    changedVideoSettings = true;
    SaveSettingsINI(false);
    // The error is a global that the fixture does not restore, so it has to be cleared before the
    // test ends or later writes fail too.
    injectedWriteError = 0;
    EXPECT_EQ(ReadFile(), original);
    EXPECT_FALSE(std::filesystem::exists(Path("Settings.ini.bak")));
}

TEST_F(SettingsFile, AnEarlierBackupIsKeptAndTheNextTakesTheNextFreeName)
{
    std::ofstream(Path("Settings.ini.bak"), std::ios::binary) << "the user's own backup";
    // The name Settings.ini.bak is taken from the start, so the first unreadable file is copied to
    // ".bak.1" and the second to ".bak.2". Between the two loads the file is replaced by the test,
    // not by the user.
    const std::string first = "[Game]\nfirst\n", second = "[Game]\nsecond\n";
    WriteSettings(first);
    LoadSettingsINI();
    WriteSettings(second);
    LoadSettingsINI();
    EXPECT_EQ(ReadFile("Settings.ini.bak"), "the user's own backup");
    EXPECT_EQ(ReadFile("Settings.ini.bak.1"), first);
    EXPECT_EQ(ReadFile("Settings.ini.bak.2"), second);
    EXPECT_EQ(ReadFile().rfind("; Vantor Engine Config File\n", 0), 0u);
}

// A full disk while the file is rewritten: the old file stays whole (it used to be left empty, which
// then read as a valid file and was never written again). A small filesystem of its own where this
// process may mount one, an injected write error otherwise.
TEST_F(SettingsFile, AFullDiskKeepsTheOldFile)
{
    std::string mount = dir + "small";
    std::filesystem::create_directory(mount);
    // Mounting needs superuser rights and can be refused even then, for instance in a container,
    // so the outcome of the command decides which way the test goes.
    bool mounted = geteuid() == 0 && system(("mount -t tmpfs -o size=64k tmpfs '" + mount + "' 2>/dev/null").c_str()) == 0;
    if (mounted) {
        // The trailing slash is needed because file names are appended directly to this folder.
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", mount.c_str());
        // Leave room for the log and not much else.
        std::ofstream filler(mount + "/filler", std::ios::binary);
        // 56 blocks of 1 KiB out of 64 KiB leave 8 KiB, enough for the small Settings.ini that is
        // written next.
        std::string block(1024, 'x');
        for (int i = 0; i < 56; ++i)
            filler << block;
    }
    std::string folder = SKU::userFileDir;
    std::string original = "[Game]\nlanguage=3\n[Video]\nwinWidth=640\n";
    std::ofstream(folder + "Settings.ini", std::ios::binary) << original;
    if (mounted) {
        std::ofstream more(folder + "more", std::ios::binary);
        // Sixteen blocks of 4 KiB are more than the space left, so a write fails, the stream turns
        // false and the loop ends with the filesystem full.
        std::string block(4096, 'x');
        for (int i = 0; i < 16 && more; ++i)
            more << block;
    }
    else {
        injectedWriteError = ENOSPC;
    }

    LoadSettingsINI();
    // The width differs from the 640 in the file, so a save that did get through would change the
    // text compared below.
    videoSettings.winWidth = 800;
    changedVideoSettings   = true;
    SaveSettingsINI(false);
    injectedWriteError = 0;

    std::string kept;
    {
        // The inner block closes the stream before the unmount further down, since a file still
        // open there makes umount fail as busy.
        std::ifstream in(folder + "Settings.ini", std::ios::binary);
        kept.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(kept, original);
    // The prefix ends in a dot, so Settings.ini itself is not counted, while a backup or a
    // temporary file beside it would be.
    int32 entries = 0;
    for (auto &entry : std::filesystem::directory_iterator(folder))
        entries += entry.path().filename().string().rfind("Settings.ini.", 0) == 0; // no temporary left behind
    EXPECT_EQ(entries, 0);
    if (mounted) {
        EXPECT_EQ(system(("umount '" + mount + "'").c_str()), 0);
    }
}

// Settings.ini, its backup and the log linked to files outside the user folder: nothing outside is
// written, appended to or created.
TEST_F(SettingsFile, WritesDoNotFollowSymlinksOutOfTheUserFolder)
{
    ZelkTest::TempFolder outsideFolder("outside");
    std::string outside = outsideFolder.Folder();
    const std::string settings = "[Video]\nwinWidth=640\n", broken = "[Game]\nbroken\n";
    std::ofstream(outside + "/settings.ini", std::ios::binary) << settings;
    std::ofstream(outside + "/log.txt", std::ios::binary) << "their log\n";
    ASSERT_EQ(symlink((outside + "/settings.ini").c_str(), Path().c_str()), 0);
    ASSERT_EQ(symlink((outside + "/log.txt").c_str(), Path("log.txt").c_str()), 0);
    // The link's target does not exist, so an existence check that follows links reports the name
    // as free, and opening it for writing would create the file outside the folder.
    ASSERT_EQ(symlink((outside + "/backup").c_str(), Path("Settings.ini.bak").c_str()), 0); // leads nowhere yet

    LoadSettingsINI();
    EXPECT_EQ(videoSettings.winWidth, 640); // reading through the link is fine
    changedVideoSettings = true;
    SaveSettingsINI(false);

    // An unreadable file behind the link: its copy goes beside it, under a name that is no link.
    std::ofstream(outside + "/settings.ini", std::ios::binary) << broken;
    LoadSettingsINI();

    // ReadFile looks only inside the user folder, so the files outside need a reader that takes a
    // full path.
    auto read = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Still the broken text the test put there, so the defaults were not written through the link.
    EXPECT_EQ(read(outside + "/settings.ini"), broken);
    EXPECT_EQ(read(outside + "/log.txt"), "their log\n");
    EXPECT_FALSE(std::filesystem::exists(outside + "/backup"));
    // A link counts as a taken name even when it leads nowhere, so the copy moves on to ".bak.1".
    // Its content also shows that the second load still read through the Settings.ini link.
    EXPECT_EQ(ReadFile("Settings.ini.bak.1"), broken);
}

// Why the file was not read reaches the log: the parser's own reasons, a NUL byte named as such, and
// a file that cannot be opened at all.
TEST_F(SettingsFile, TheLogSaysWhyTheFileWasNotRead)
{
    iniparser_set_error_callback(nullptr); // the parser's reasons go where a user would see them
    std::string path = Path();
    struct Case {
        const char *what;
        std::function<void()> make;
        std::string line;
    };
    const Case cases[] = {
        { "a syntax error", [&] { WriteSettings("[Game]\nwindowed\n"); }, "iniparser: syntax error in " + path + " (2):\n-> windowed\n" },
        { "a NUL byte", [&] {
              // The length is passed explicitly because the text contains a NUL; built from a
              // plain pointer, the string would end after "user".
              const char text[] = "[Game]\nuser\0name=x\n";
              WriteSettings(std::string(text, sizeof(text) - 1));
          }, "iniparser: NUL byte in " + path + " (2)\n" },
        { "a symlink loop",
          [&] {
              std::filesystem::remove(path);
              // The link points at itself, so resolving the path never ends and opening it fails
              // with ELOOP.
              ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0);
          },
          "Settings file " + path + " cannot be read (" + strerror(ELOOP) + "); the defaults are used\n" },
        { "a FIFO",
          [&] {
              std::filesystem::remove(path);
              // Opening a FIFO for reading normally waits until someone writes to it, so a loader
              // that does not look at the file type first would hang here.
              ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
          },
          "Settings file " + path + " cannot be read (not a regular file); the defaults are used\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty log, so the line found must come from its own load.
        std::filesystem::remove(Path("log.txt"));
        c.make();
        LoadSettingsINI();
        std::string log = ReadFile("log.txt");
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // Removing a link or a FIFO takes away the entry itself, not a target. The backups go too,
        // so each case starts with all three names free.
        std::error_code error;
        for (const char *name : { "Settings.ini", "Settings.ini.bak", "Settings.ini.bak.1" })
            std::filesystem::remove(Path(name), error);
    }
    EXPECT_EQ(ReadFile("log.txt").find("line too long"), std::string::npos);
}

// A first run has no file: one line says so, and the parser is never asked to open it (neither for
// the load nor for the save that writes the new file).
TEST_F(SettingsFile, AFirstRunSaysOnceThatThereIsNoFile)
{
    iniparser_set_error_callback(nullptr);
    LoadSettingsINI();
    ASSERT_TRUE(std::filesystem::exists(Path()));
    std::string log  = ReadFile("log.txt");
    std::string line = "Settings file " + Path() + " does not exist; the defaults are used\n";
    size_t at        = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // The second search starts one character after the first hit, so finding nothing means the
    // line was logged exactly once.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("iniparser"), std::string::npos) << log;
}

// A file the user may not read: the log says so, and the file is neither copied nor replaced. Run in
// a child process as an ordinary user, since the superuser may read anything.
TEST_F(SettingsFile, AFileThatMayNotBeReadSaysSoAndIsLeftAlone)
{
    const std::string original = "[Game]\nlanguage=2\n";
    WriteSettings(original);
    // As superuser the file belongs to root, and mode 0600 shuts out the ordinary user the child
    // becomes. Otherwise the child is still the owner, so only mode 0 keeps it from reading.
    ASSERT_EQ(chmod(Path().c_str(), geteuid() == 0 ? 0600 : 0), 0);
    // The child needs to write its log here. The open folder also means that file permissions
    // alone would not stop it from replacing Settings.ini.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // Giving up superuser rights cannot be undone, so it happens in a child that inherits the
    // fixture's state while the test process keeps its rights.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t nobody = 65534;
        // The group has to change first, because after setuid the process may no longer be allowed
        // to change it. Exit status 2 marks a failed switch and fails the test below.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(2);
        LoadSettingsINI();
        // Ends the child without running destructors or exit handlers, so it neither cleans up the
        // fixture nor reports test results a second time.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // When the test runs as an ordinary user the mode is still 0, and ReadFile could not read the
    // file for the comparison below.
    chmod(Path().c_str(), 0600);

    std::string log = ReadFile("log.txt");
    EXPECT_NE(log.find("Settings file " + Path() + " cannot be read (" + strerror(EACCES) + "); the defaults are used\n"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(), original);
    EXPECT_FALSE(std::filesystem::exists(Path("Settings.ini.bak")));
}

// ---------------------------------------------------------------------------------------------
// The developer menu and the data pack

TEST_F(SettingsFile, DeveloperMenuFollowsTheFileOnlyWhenADataPackOpens)
{
    // The smallest pack: signature, two version bytes, no entries.
    std::ofstream(Path("Data.zelk"), std::ios::binary) << std::string("ZELK\x01" "5\0\0", 8);

    struct MenuCase {
        const char *settings; // null: no settings file
        bool devMenu;
    };
    const MenuCase cases[] = {
        { "[Game]\ndevMenu=y\n", true },
        { "[Game]\ndevMenu=n\n", false },
        { "[Game]\n", false },                                // a pack and no key: off
        { "[Game]\ndataFile=Missing.zelk\ndevMenu=n\n", true }, // no pack: always on
        { nullptr, false },                                   // first run with a pack
    };
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "(no file)");
        // A load can leave a Settings.ini behind, and the case without a settings file needs the
        // name to be free.
        std::filesystem::remove(Path());
        if (c.settings)
            WriteSettings(c.settings);

        // A load that opens the pack adds to these global tables, so they are copied before each
        // case and put back after it; otherwise packs would pile up from case to case.
        DataPack packs[DATAPACK_COUNT];
        memcpy(packs, dataPacks, sizeof(packs));
        uint8 packCount   = dataPackCount;
        uint16 entryCount = dataFileListCount;
        bool32 usePack    = useDataPack;

        // Starts at the opposite of the expected value, so the check passes only if the load
        // really sets the flag.
        engine.devMenu = !c.devMenu;
        LoadSettingsINI();
        EXPECT_EQ(engine.devMenu, (bool32)c.devMenu);

        // Frees the buffers of packs opened by this case only, from the old count upwards. This
        // must come before the old records are copied back, which would lose the pointers.
        for (int32 p = packCount; p < dataPackCount; ++p)
            free(dataPacks[p].fileBuffer);
        memcpy(dataPacks, packs, sizeof(packs));
        dataPackCount     = packCount;
        dataFileListCount = entryCount;
        useDataPack       = usePack;
    }
}
