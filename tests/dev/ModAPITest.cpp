#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/CoreHooks.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "dev/ModTestFixture.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include "GameConfigWriter.hpp"
#include "WavWriter.hpp"
#include "support/SavedGlobals.hpp"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// The mod tree of the list tests: modconfig.ini lists B before A, D (a folder without mod.ini), E
// (made for generation 4) and two names that are not folders of the mods folder; C is not listed. B
// carries a game configuration, one more file and a logic library.
struct ModTreeTest : ModFixture {
    void WriteTree()
    {
        Write("mods/modconfig.ini", "[Mods]\nB=y\nA=yes\n../Outside=y\n/abs=y\nD=y\nE=True\n");
        Mod("A", "ModID=ModA\nName=First\n");
        Mod("B", "ModID=ModB\nLogicFile=Logic\n");
        Write("mods/B/data/game/gameconfig.bin", "cfg");
        Write("mods/B/Data/Sprites/Player.gif", "gif");
        CopyLibrary("zelk_mod_valid", "mods/B/libLogic.so");
        Mod("C", "ModID=ModC\n");
        Write("mods/D/readme.txt", "no mod.ini here");
        Mod("E", "ModID=ModE\nTargetVersion=4\n");
        Mod("Outside", "ModID=Escaped\n"); // reachable only by its plain name, which is not listed
        Write("mods/stray.bin", "a file, not a folder");
    }
};

} // namespace

TEST_F(ModTreeTest, BothPassesKeepTheListedOrderAndActiveFlags)
{
    WriteTree();

    // Version-only pass: the generation is unknown, so E keeps its flag; an active mod maps only its
    // game configuration and no library is opened.
    engine.version = 0;
    LoadMods(false, true);
    EXPECT_EQ(Order(), (std::vector<std::string>{ "B:Y", "A:Y", "E:Y", "C:N", "Outside:N" }));
    ASSERT_NE(FindMod("B"), nullptr);
    EXPECT_EQ(FindMod("B")->fileMap.size(), 1u);
    EXPECT_EQ(FindMod("B")->fileMap.count("data/game/gameconfig.bin"), 1u);
    EXPECT_TRUE(FindMod("B")->modLogicHandles.empty());
    EXPECT_EQ(Trace(), "");
    EXPECT_TRUE(Logged("[MOD] Mod D doesn't exist!"));
    EXPECT_TRUE(Logged("[MOD] Refused mod folder \"../Outside\" of modconfig.ini: not a folder of the mods folder"));
    EXPECT_TRUE(Logged("[MOD] Refused mod folder \"/abs\" of modconfig.ini: not a folder of the mods folder"));
    // Every mod tried has its outcome line, the unlisted ones too.
    auto count = [&](const std::string &text) {
        std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    auto everyTryHasAnOutcome = [&] {
        EXPECT_EQ(count("[MOD] Trying to load mod "), count("[MOD] Loaded mod ") + count("[MOD] Failed to load mod ") + count("doesn't exist!\n"))
            << Log();
    };
    everyTryHasAnOutcome();
    EXPECT_TRUE(Logged("[MOD] Loaded mod ModC! Active: N"));

    // Full pass under generation 5: E fails its target check and drops behind the active mods.
    engine.version = 5;
    LoadMods(false, false);
    EXPECT_EQ(Order(), (std::vector<std::string>{ "B:Y", "A:Y", "E:N", "C:N", "Outside:N" }));
    EXPECT_EQ(FindMod("B")->fileMap.size(), 4u) << "mod.ini and the library are files of the folder too";
    EXPECT_EQ(FindMod("B")->fileMap.at("data/sprites/player.gif"), dir + "mods/B/Data/Sprites/Player.gif");
    EXPECT_EQ(FindMod("B")->modLogicHandles.size(), 1u);
    EXPECT_TRUE(FindMod("C")->fileMap.empty());
    EXPECT_TRUE(Logged("[MOD] Loaded mod ModB! Active: Y"));
    // E, active in the version-only pass, names both generations and stays in the list switched off,
    // with nothing of it loaded.
    EXPECT_TRUE(Logged("[MOD] Target version 4 of mod ModE does not match current engine version 5: the mod is not loaded"));
    EXPECT_TRUE(Logged("[MOD] Failed to load mod ModE."));
    ASSERT_NE(FindMod("E"), nullptr);
    EXPECT_TRUE(FindMod("E")->fileMap.empty());
    EXPECT_TRUE(FindMod("E")->modLogicHandles.empty());
    everyTryHasAnOutcome();

    // SaveMods writes the list as it stands, the inactive and unlisted mods included; D is gone.
    SaveMods();
    EXPECT_EQ(Read("mods/modconfig.ini"), "[Mods]\nB=y\nA=y\nE=n\nC=n\nOutside=n\n");

    // Reading it back gives the same list.
    LoadMods(false, false);
    EXPECT_EQ(Order(), (std::vector<std::string>{ "B:Y", "A:Y", "E:N", "C:N", "Outside:N" }));

    // A folder made while the game runs joins at the end, inactive, without unloading the others.
    Mod("New", "ModID=Fresh\n");
    void *handle = modList[0].modLogicHandles[0];
    LoadMods(true, false);
    EXPECT_EQ(Order(), (std::vector<std::string>{ "B:Y", "A:Y", "E:N", "C:N", "Outside:N", "New:N" }));
    EXPECT_EQ(modList[0].modLogicHandles[0], handle);

    UnloadMods();
    EXPECT_EQ(Trace(), "unload:valid\nunload:valid\n") << "one unload per full load, none for the added folder";
}

// Before the generation is known no listed mod made for one generation is called active; under
// the generation found, a mod made for another is refused and never was.
TEST_F(ModFixture, AModMadeForAnotherGenerationIsNeverLoggedActive)
{
    Write("mods/modconfig.ini", "[Mods]\nOld=y\nNew=y\nAny=y\nOff=n\n");
    Mod("Old", "ModID=Old\nTargetVersion=4\n");
    Mod("New", "ModID=New\n");
    Mod("Any", "ModID=Any\nTargetVersion=-1\n");
    Mod("Off", "ModID=Off\nTargetVersion=4\n");

    engine.version = 0;
    LoadMods(false, true);
    EXPECT_TRUE(Logged("[MOD] Loaded mod Old! Active if the game is generation 4")) << Log();
    EXPECT_TRUE(Logged("[MOD] Loaded mod New! Active if the game is generation 5")) << Log();
    EXPECT_TRUE(Logged("[MOD] Loaded mod Any! Active: Y")) << Log();
    EXPECT_TRUE(Logged("[MOD] Loaded mod Off! Active: N")) << Log();

    engine.version = 5;
    LoadMods(false, false);
    EXPECT_TRUE(Logged("[MOD] Target version 4 of mod Old does not match current engine version 5: the mod is not loaded")) << Log();
    EXPECT_TRUE(Logged("[MOD] Failed to load mod Old.")) << Log();
    EXPECT_TRUE(Logged("[MOD] Loaded mod New! Active: Y")) << Log();
    EXPECT_EQ(Log().find("[MOD] Loaded mod Old! Active: Y"), std::string::npos) << Log();
    EXPECT_EQ(Order(), (std::vector<std::string>{ "New:Y", "Any:Y", "Old:N", "Off:N" }));
}

TEST_F(ModTreeTest, ModConfigValuesAndSectionName)
{
    struct Case {
        const char *config;
        std::vector<std::string> order;
    } cases[] = {
        // First letter 1, T, t, Y or y is active; anything else (maybe, empty, 0) is not.
        { "[Mods]\nA=1\nB=maybe\nC=t\n", { "A:Y", "C:Y", "B:N" } },
        { "[Mods]\nC=\nB=0\nA=Yes\n", { "A:Y", "C:N", "B:N" } },
        // The section must be "Mods" exactly: otherwise every folder comes from the listing, inactive.
        { "[mods]\nB=y\n", { "A:N", "B:N", "C:N" } },
    };
    Mod("A", "");
    Mod("B", "");
    Mod("C", "");
    engine.version = 5;
    for (const Case &c : cases) {
        Write("mods/modconfig.ini", c.config);
        LoadMods(false, false);
        EXPECT_EQ(Order(), c.order) << c.config;
    }
}

TEST_F(ModTreeTest, AnUnreadableModConfigIsKeptBeforeItIsRewritten)
{
    const std::string garbage = "[Mods\nthis line has no equals sign\n";
    Write("mods/modconfig.ini", garbage);
    Mod("A", "");
    engine.version = 5;

    LoadMods(false, false);
    EXPECT_EQ(Order(), (std::vector<std::string>{ "A:N" }));
    SaveMods();
    EXPECT_EQ(Read("mods/modconfig.ini.bak"), garbage);
    EXPECT_EQ(Read("mods/modconfig.ini"), "[Mods]\nA=n\n");

    // A later unreadable file does not overwrite the first backup: it takes the next free name.
    Write("mods/modconfig.ini", "[Mods]\n=empty key\n");
    SaveMods();
    EXPECT_EQ(Read("mods/modconfig.ini.bak"), garbage);
    EXPECT_EQ(Read("mods/modconfig.ini.bak.1"), "[Mods]\n=empty key\n");
    EXPECT_EQ(Read("mods/modconfig.ini"), "[Mods]\nA=n\n");
}

TEST_F(ModTreeTest, OddFilesInTheModsFolderNeverBlockOrBreakTheList)
{
    Mod("A", "ModID=");         // an empty id counts as absent: the folder name
    Mod("Twin1", "ModID=Twin\n"); // two folders may carry one id
    Mod("Twin2", "ModID=Twin\n");
    fs::create_directories(dir + "mods/Pipe");
    ASSERT_EQ(mkfifo((dir + "mods/Pipe/mod.ini").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir + "mods/modconfig.ini").c_str(), 0644), 0);
    fs::create_directory_symlink(dir + "mods", dir + "mods/Loop"); // a mod folder linking to the mods folder
    engine.version = 5;

    LoadMods(false, false);

    EXPECT_EQ(Order(), (std::vector<std::string>{ "A:N", "Twin1:N", "Twin2:N" }));
    EXPECT_EQ(FindMod("A")->id, "A");
    EXPECT_EQ(FindMod("Twin2")->id, "Twin");
}

// Saves write into the mods folder (modconfig.ini) and into an active mod's folder (its settings, and
// the user files of a mod that redirects them there): the start's mod scan removes what a save cut
// off by a kill left in each, and a user's file named alike stays.
TEST_F(ModFixture, TheModScanRemovesWhatCutOffSavesLeft)
{
    Mod("A", "ModID=ModA\nRedirectSaveRAM=yes\n");
    Write("mods/modconfig.ini", "[Mods]\nA=y\n");
    const char *leftovers[] = { "mods/modconfig.ini.zelk-tmp-Cut001", "mods/A/modSettings.ini.zelk-tmp-Cut002", "mods/A/SGame.bin.zelk-tmp-Cut003" };
    for (const char *name : leftovers) Write(name, "cut off");
    Write("mods/A/modSettings.ini.old", "mine");
    engine.version = 0;

    LoadMods(false, true);
    ASSERT_EQ(Order(), (std::vector<std::string>{ "A:Y" }));
    EXPECT_EQ(customUserFileDir, dir + "mods/A/");
    for (const char *name : leftovers) EXPECT_FALSE(fs::exists(dir + name)) << name;
    EXPECT_EQ(Read("mods/A/modSettings.ini.old"), "mine");
}

// ---------------------------------------------------------------------------------------------
// SortMods and LoadModSettings

namespace
{

// Mod loading on a drawn first screen whose clock moves on with the work: each log line costs 10 ms
// and each present 1/60 s. Every present records the time, how many mods were listed, whether the
// loading box showed a mod's title line and whether the progress area was cleared to the box colour.
struct ModProgressTest : ModScreenFixture {
    LogScreenEffect savedEffect = coreHooks.logScreenEffect;
    struct Shown {
        double time;
        size_t listed;
        bool titled;
        bool cleared;
    };
    static inline std::vector<Shown> shown;

    void SetUp() override
    {
        ModScreenFixture::SetUp();
        shown.clear();
        coreHooks.logScreenEffect = [](int32, const char *) { testDevice.clock += 0.01; };
        testDevice.onFlip = [] {
            bool titled = false;
            for (int32 y = 120 - 16; y < 120 - 8; ++y)
                for (int32 x = 212 - 128; x < 212 + 128; ++x) titled |= screens[0].frameBuffer[y * screens[0].pitch + x] == 0xFFFF;
            bool cleared = screens[0].frameBuffer[(120 + 18) * screens[0].pitch + 212 - 110] == 0x0010;
            shown.push_back({ testDevice.clock, modList.size(), titled, cleared });
            testDevice.clock += 1.0 / 60.0;
        };
    }
    void TearDown() override
    {
        coreHooks.logScreenEffect = savedEffect;
        ModScreenFixture::TearDown();
    }
};

} // namespace

// Thousands of mods each drawing its loading box would present thousands of frames: the box is shown
// at most four times a second of the clock, starting with the first mod and ending with the closing box.
TEST_F(ModProgressTest, TheLoadingBoxIsPresentedAFewTimesASecond)
{
    std::string config = "[Mods]\n";
    for (int32 m = 0; m < 60; ++m) {
        std::string folder = "M" + std::to_string(100 + m);
        Mod(folder, "ModID=" + folder + "\n");
        if (m < 30) {
            Write("mods/" + folder + "/Data/File.bin", "x");
            config += folder + "=y\n";
        }
    }
    Write("mods/modconfig.ini", config);
    engine.version = 5;

    for (bool versionOnly : { true, false }) {
        SCOPED_TRACE(versionOnly ? "version-only pass" : "full pass");
        shown.clear();
        double start = testDevice.clock;
        LoadMods(false, versionOnly);
        ASSERT_EQ(modList.size(), 60u);
        EXPECT_TRUE(Logged("[MOD] Loaded mod M129! Active: Y"));
        EXPECT_EQ(Order().front(), "M100:Y");
        EXPECT_EQ(Order().back(), "M159:N");

        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.front().listed, 0u) << "the first mod's box";
        EXPECT_TRUE(shown.front().titled);
        EXPECT_EQ(shown.back().listed, 60u) << "the closing box";
        EXPECT_FALSE(shown.back().titled);
        double elapsed = testDevice.clock - start;
        EXPECT_LE(shown.size(), 2 + (size_t)(elapsed * 4)) << elapsed << " s";
        for (size_t f = 1; f + 1 < shown.size(); ++f) EXPECT_GE(shown[f].time - shown[f - 1].time, 0.25 - 1e-9) << f;
    }
}

// A rescan of every active mod's folder shows its first frame and its last one when the clock has not
// moved on in between.
TEST_F(ModProgressTest, ARescanOfManyModsShowsItsFirstAndLastFrame)
{
    for (int32 m = 0; m < 20; ++m) {
        std::string folder = "M" + std::to_string(m);
        Write("mods/" + folder + "/a.bin", "a");
        Write("mods/" + folder + "/b/c.bin", "c");
        ModInfo mod = MakeMod(folder.c_str(), true);
        mod.path = dir + "mods/" + folder;
        modList.push_back(mod);
    }
    RefreshModFolders(false, true);
    for (const ModInfo &mod : modList) EXPECT_EQ(mod.fileMap.size(), 2u) << mod.folder;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown.front().cleared) << "the first scan's caption";
    EXPECT_TRUE(shown.back().cleared) << "the last scan's closing frame";
}

TEST_F(ModFixture, SortModsDisablesOtherGenerationsAndKeepsActiveFirstInStableOrder)
{
    struct Case {
        uint8 version;
        std::vector<ModInfo> mods;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        // Generation 5: a mod made for 4 goes, a forced version counts before the target version,
        // -1 fits every generation; the inactive ones keep their relative order behind the active.
        { 5,
          { MakeMod("A", true, 5), MakeMod("B", true, 4), MakeMod("C", false, 5), MakeMod("D", true, -1), MakeMod("E", true, 4, 5),
            MakeMod("F", true, 5, 3) },
          { "A:Y", "D:Y", "E:Y", "B:N", "C:N", "F:N" } },
        // Generation not yet known (version pass): nothing is disabled, only the order changes.
        { 0,
          { MakeMod("A", false, 5), MakeMod("B", true, 4), MakeMod("C", true, 3, 5), MakeMod("D", false, -1) },
          { "B:Y", "C:Y", "A:N", "D:N" } },
        { 3, { MakeMod("A", false, 3), MakeMod("B", false, 3) }, { "A:N", "B:N" } },
    };

    for (const Case &c : cases) {
        engine.version = c.version;
        modList = c.mods;
        SortMods();
        EXPECT_EQ(Order(), c.order) << "engine version " << (int)c.version;
    }
    EXPECT_TRUE(Logged("[MOD] Mod F disabled due to target version mismatch"));
}

TEST_F(ModFixture, LoadModSettingsLetsTheFirstActiveModWinAndOrsTheFlags)
{
    customSettings.txtScripts = false;
    modSettings.activeMod = 2;
    modSettings.forceVersion = 9;
    snprintf(customUserFileDir, sizeof(customUserFileDir), "stale/");

    ModInfo a = MakeMod("First", true);
    ModInfo b = MakeMod("Second", true, -1, 4);
    b.redirectSaveRAM = true;
    ModInfo c = MakeMod("Third", true, -1, 3);
    c.redirectSaveRAM = true;
    c.disableGameLogic = true;
    ModInfo d = MakeMod("Off", false, -1, 5);
    d.txtScripts = true;
    d.redirectSaveRAM = true;
    modList = { a, b, c, d };

    LoadModSettings();

    EXPECT_EQ(modSettings.forceVersion, 4);
    EXPECT_STREQ(customUserFileDir, (dir + "mods/Second/").c_str());
    EXPECT_TRUE(modSettings.redirectSaveRAM);
    EXPECT_TRUE(modSettings.disableGameLogic);
    EXPECT_FALSE(modSettings.txtScripts) << "an inactive mod takes no part";
    EXPECT_EQ(modSettings.activeMod, 2) << "left as it was";

    // Text scripts start from the settings file; an empty user folder gives a relative save folder.
    customSettings.txtScripts = true;
    SKU::userFileDir[0] = 0;
    LoadModSettings();
    EXPECT_TRUE(modSettings.txtScripts);
    EXPECT_STREQ(customUserFileDir, "mods/Second/");

    // Without active mods everything but the text-scripts switch is cleared.
    modList.clear();
    customSettings.txtScripts = false;
    LoadModSettings();
    EXPECT_EQ(modSettings.forceVersion, 0);
    EXPECT_FALSE(modSettings.redirectSaveRAM);
    EXPECT_FALSE(modSettings.disableGameLogic);
    EXPECT_FALSE(modSettings.txtScripts);
    EXPECT_STREQ(customUserFileDir, "");

    // A save folder too long for its buffer is not cut into the name of another folder.
    ModInfo longName = MakeMod("", true);
    longName.folder = std::string(250, 'x');
    longName.redirectSaveRAM = true;
    modList = { longName };
    LoadModSettings();
    EXPECT_STREQ(customUserFileDir, "");
    EXPECT_TRUE(modSettings.redirectSaveRAM);
}

// ---------------------------------------------------------------------------------------------
// SaveMods

TEST_F(ModFixture, SaveModsWritesTheFoldersInLoadOrderAndSkipsNamesThatWouldBreakTheFile)
{
    fs::create_directory(dir + "mods");
    engine.version = 5;
    modList = { MakeMod("Alpha", true),        MakeMod("Beta", false),   MakeMod("Old Gen", true, 4), MakeMod("Gam=ma", true),
                MakeMod("De[lta", true),       MakeMod("Line\nBreak", false), MakeMod(";Comment", true), MakeMod(" pad", true),
                MakeMod("../up", true),        MakeMod("Omega", true) };
    ModInfo marker;
    currentMod = &marker;

    SaveMods();

    EXPECT_EQ(Read("mods/modconfig.ini"), "[Mods]\nAlpha=y\nOmega=y\nBeta=n\nOld Gen=n\n");
    EXPECT_EQ(currentMod, &marker);

    // No mods folder: nothing is created. A folder in place of the file: nothing is written.
    fs::remove_all(dir + "mods");
    SaveMods();
    EXPECT_FALSE(Exists("mods"));
    fs::create_directories(dir + "mods/modconfig.ini");
    SaveMods();
    EXPECT_TRUE(fs::is_directory(dir + "mods/modconfig.ini"));
}

// ---------------------------------------------------------------------------------------------
// Applying a changed selection

namespace
{

struct ApplyModChangesTest : ModFixture {
    SavedGlobals configState{ objectClassCount, globalObjectCount, globalObjectIDs, globalPalette, objectClassList[7],
                              sceneListLength, categoryListLength };

    void SetUp() override
    {
        ModFixture::SetUp();
        ASSERT_TRUE(InitStorage());
        memset(sfxList, 0, sizeof(sfxList));
        memset(&sceneInfo, 0, sizeof(sceneInfo));
        sceneListLength = categoryListLength = 0;
        // A class the mod's configuration names as a global object.
        GenerateHashMD5(objectClassList[7].hash, "ModGlobal", 9);
        objectClassCount = 8;
    }
    void TearDown() override
    {
        memset(sfxList, 0, sizeof(sfxList));
        configState.Restore();
        InitStorage();
        ModFixture::TearDown();
    }

    static std::vector<uint8_t> CurrentConfig(const char *title, const char *scene, uint32 colour, bool withGlobal)
    {
        GameConfigDescription config;
        config.title = title;
        config.categories = { { "Main", { { scene, "Folder", "1" } } } };
        config.rowMasks[0] = 1;
        config.colours[0][1] = colour;
        if (withGlobal)
            config.globalObjects = { "ModGlobal" };
        config.soundEffects = { { "Beep.wav", 1 } };
        return MakeGameConfig(config);
    }
};

} // namespace

TEST_F(ApplyModChangesTest, EachGenerationLoadsItsConfigurationFromTheActiveMods)
{
    // The game itself is a current-generation game; each mod brings a configuration of one generation.
    WriteBytes("Data/Game/GameConfig.bin", CurrentConfig("Game", "Plain", 0x000000, false));
    WriteBytes("Data/SoundFX/Beep.wav", MakeWav16(std::vector<int16_t>(64, 100)));
    WriteBytes("mods/Five/data/game/gameconfig.bin", CurrentConfig("Modded", "ModScene", 0xF80000, true));
    WriteBytes("mods/Four/data/game/gameconfig.bin", { 4, 'G', 'a', 'm', 'e', 1, 'x' });
    WriteBytes("mods/Three/data/game/gameconfig.bin", { 4, 'G', 'a', 'm', 'e', 4, 'D', 'a', 't', 'a' });

    struct Case {
        const char *mod;
        uint8 version;
        uint8 state;
        int32 gameMode;
        const char *versionText;
    } cases[] = {
        { "Four", 4, STATE_NONE, 0, "Legacy v4 Mode" },
        { "Three", 3, STATE_NONE, 0, "Legacy v3 Mode" },
        { "Five", 5, STATE_DEVMENU, 1, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mod);
        ModInfo mod = MakeMod(c.mod, true);
        mod.path = dir + "mods/" + c.mod;
        modList = { mod };
        engine.version = 5;
        devMenu.startingVersion = 5;
        sceneInfo.activeCategory = 2;
        sceneInfo.listPos = 9;
        Legacy::gameMode = 7;
        ResetTestDevice();

        ApplyModChanges();

        EXPECT_EQ(engine.version, c.version);
        EXPECT_EQ(sceneInfo.state, c.state);
        EXPECT_EQ(Legacy::gameMode, c.gameMode);
        if (c.versionText) {
            EXPECT_STREQ(gameVerInfo.version, c.versionText);
        }
        EXPECT_EQ(modList[0].fileMap.size(), 1u);
        ASSERT_FALSE(testDevice.calls.empty());
        EXPECT_EQ(testDevice.calls.back(), std::string("Title:") + gameVerInfo.title);
        if (c.version == 5) {
            // The scene list, the global objects and the palette follow the mod; the list position the
            // menu had comes back because the generation is the one it was opened in.
            ASSERT_NE(sceneInfo.listData, nullptr);
            EXPECT_STREQ(sceneInfo.listData[0].name, "ModScene");
            EXPECT_STREQ(gameVerInfo.title, "Modded (Data Folder)");
            EXPECT_EQ(globalObjectCount, 3);
            EXPECT_EQ(globalObjectIDs[2], 7);
            EXPECT_EQ(globalPalette[0][1], 0xF800);
            EXPECT_EQ(sceneInfo.activeCategory, 2);
            EXPECT_EQ(sceneInfo.listPos, 9);
        }
        else {
            // Another generation than the menu was opened in: the position is the one the legacy
            // configuration sets, the first stage.
            EXPECT_EQ(sceneInfo.listPos, 0);
        }
    }
}

TEST_F(ApplyModChangesTest, SoundEffectsStopAndLeaveTheirSlotsBeforeTheirPoolIsEmptied)
{
    // A global sound effect with its samples in the pool, playing on one channel and paused on another;
    // a stream keeps playing and a loading stream is left alone.
    AllocateStorage((void **)&sfxList[3].buffer, 256, DATASET_SFX, true);
    ASSERT_NE(sfxList[3].buffer, nullptr);
    sfxList[3].scope = SFX_SCOPE_GLOBAL;
    sfxList[3].length = 64;
    channels[0].state = CHANNEL_SFX;
    channels[0].soundID = 3;
    channels[1].state = CHANNEL_SFX | CHANNEL_PAUSED;
    channels[1].soundID = 3;
    channels[2].state = CHANNEL_STREAM | CHANNEL_PAUSED;
    channels[3].state = CHANNEL_LOADING_STREAM;

    // Nothing to detect and no menu opened: the running generation stays.
    engine.version = 4;
    devMenu.startingVersion = 0;
    ApplyModChanges();

    EXPECT_EQ(engine.version, 4);
    EXPECT_EQ(channels[0].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[1].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[2].state, CHANNEL_STREAM | CHANNEL_PAUSED);
    EXPECT_EQ(channels[3].state, CHANNEL_LOADING_STREAM);
    EXPECT_EQ(sfxList[3].buffer, nullptr);
    EXPECT_EQ(sfxList[3].scope, 0);
    EXPECT_EQ(dataStorage[DATASET_SFX].entryCount, 0u);
}

// ---------------------------------------------------------------------------------------------
// Unloading and reloading

static int32 unloadCalls = 0;
static void CountUnload() { ++unloadCalls; }
static void NoCallback(void *) {}

TEST_F(ModFixture, UnloadModsReleasesModsHooksAndTheLegacyModTables)
{
    unloadCalls = 0;
    ModInfo mod = MakeMod("A", true);
    mod.unloadMod = CountUnload;
    mod.modLogicHandles = { nullptr };
    modList = { mod, MakeMod("B", false) };
    currentMod = &modList[0];
    AddModCallback(MODEVENT_DRAW_GROUP, NoCallback);
    objectHookList.push_back({});
    stateHookList.push_back({ [] {}, nullptr, true });
    allocatedInherits.push_back(std::make_unique<ObjectClass>());
    Legacy::modObjCount = 7;
    strcpy(Legacy::modTypeNames[3], "Lamp");
    Legacy::modScriptFlags[5] = 1;
    modSettings.playerCount = 2;
    strcpy(modSettings.playerNames[1], "Second");
    modSettings.forceVersion = 4;
    modSettings.activeMod = 1;
    modSettings.txtScripts = true;
    strcpy(customUserFileDir, "mods/A/");

    ASSERT_TRUE(InitStorage());
    void *blocks[DATASET_MAX] = {};
    for (int32 set = 0; set < DATASET_MAX; ++set) AllocateStorage(&blocks[set], 256, (StorageDataSets)set, true);
    void *music = nullptr;
    AllocateStorage(&music, 128, DATASET_MUS, true);
    ASSERT_NE(music, nullptr);
    memset(music, 0x5A, 128);
    blocks[DATASET_MUS] = nullptr; // dropped by its owner: the music pool collects it

    UnloadMods();

    // No handle survives in the emptied pools, so no old owner can alias a block allocated later.
    for (int32 set : { DATASET_STG, DATASET_SFX, DATASET_STR, DATASET_TMP }) {
        EXPECT_EQ(dataStorage[set].usedStorage, 0u) << "pool " << set;
        EXPECT_EQ(dataStorage[set].entryCount, 0u) << "pool " << set;
    }
    EXPECT_EQ(dataStorage[DATASET_MUS].entryCount, 1u) << "the live music block stays";
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(((uint8 *)music)[127], 0x5A);
    InitStorage();

    EXPECT_EQ(unloadCalls, 1);
    EXPECT_TRUE(modList.empty());
    EXPECT_EQ(currentMod, nullptr);
    EXPECT_TRUE(modCallbackList[MODEVENT_DRAW_GROUP].empty());
    EXPECT_TRUE(objectHookList.empty());
    EXPECT_TRUE(stateHookList.empty());
    EXPECT_TRUE(allocatedInherits.empty());
    EXPECT_EQ(Legacy::modObjCount, 0);
    EXPECT_EQ(Legacy::modTypeNames[3][0], 0);
    EXPECT_EQ(Legacy::modScriptFlags[5], 0);
    EXPECT_EQ(modSettings.playerCount, 0);
    EXPECT_EQ(modSettings.playerNames[1][0], 0);
    EXPECT_EQ(modSettings.forceVersion, 0);
    EXPECT_EQ(modSettings.activeMod, -1);
    EXPECT_TRUE(modSettings.txtScripts) << "the flags wait for the next LoadModSettings";
    EXPECT_STREQ(customUserFileDir, "");
}

// The mods page's reload and the shut-down both unload through UnloadMods: an unload entry that throws
// is logged, whatever it throws (a standard exception, or a number that is none), and the other mods
// are unloaded and the reload goes on.
TEST_F(ModFixture, AnUnloadEntryThatThrowsIsLoggedAndTheUnloadGoesOn)
{
    Mod("Clingy", "ModID=Clingy\nLogicFile=Logic\n");
    CopyLibrary("zelk_mod_throwunload", "mods/Clingy/libLogic.so");
    Mod("Stubborn", "ModID=Stubborn\nLogicFile=Logic\n");
    CopyLibrary("zelk_mod_throwvalue", "mods/Stubborn/libLogic.so");
    Mod("Plain", "ModID=Plain\nLogicFile=Logic\n");
    CopyLibrary("zelk_mod_valid", "mods/Plain/libLogic.so");
    Write("mods/modconfig.ini", "[Mods]\nClingy=y\nStubborn=y\nPlain=y\n");
    engine.version = ENGINE_V5;

    LoadMods(false, false);
    ASSERT_EQ(Order(), (std::vector<std::string>{ "Clingy:Y", "Stubborn:Y", "Plain:Y" }));
    fs::remove(dir + "trace.txt");

    // The reload: every mod unloaded, then every one loaded again.
    LoadMods(false, false);
    EXPECT_EQ(Trace(), "unload:throwunload\nunload:throwvalue\nunload:valid\n");
    EXPECT_TRUE(Logged("[MOD] ERROR: UnloadMod of mod Clingy threw an exception: the mod could not let go")) << Log();
    EXPECT_TRUE(Logged("[MOD] ERROR: UnloadMod of mod Stubborn threw an exception: not a standard exception")) << Log();
    EXPECT_EQ(Order(), (std::vector<std::string>{ "Clingy:Y", "Stubborn:Y", "Plain:Y" }));

    // The shut-down: every library is closed, the lists are empty.
    std::vector<std::string> libraries = { dir + "mods/Clingy/libLogic.so", dir + "mods/Stubborn/libLogic.so", dir + "mods/Plain/libLogic.so" };
    fs::remove(dir + "trace.txt");
    UnloadMods();
    EXPECT_EQ(Trace(), "unload:throwunload\nunload:throwvalue\nunload:valid\n");
    EXPECT_TRUE(modList.empty());
    for (const std::string &library : libraries) {
        void *loaded = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_EQ(loaded, nullptr) << library;
        if (loaded)
            dlclose(loaded);
    }
}

TEST_F(ModFixture, InitModAPIStopsEveryChannelButALoadingStreamAndFillsItsSlots)
{
    SuperLevelCount(2) = 5;
    inheritLevel = 3;
    AudioDeviceBase::initializedAudioChannels = true;
    const uint8 before[] = { CHANNEL_SFX, CHANNEL_STREAM, CHANNEL_LOADING_STREAM, CHANNEL_SFX | CHANNEL_PAUSED };
    const uint8 after[] = { CHANNEL_IDLE, CHANNEL_IDLE, CHANNEL_LOADING_STREAM, CHANNEL_IDLE };
    for (int32 c = 0; c < 4; ++c) channels[c].state = before[c];
    modList = { MakeMod("A", true) };

    InitModAPI(false);

    for (int32 c = 0; c < 4; ++c) EXPECT_EQ(channels[c].state, after[c]) << "channel " << c;
    EXPECT_TRUE(superLevels.empty());
    EXPECT_EQ(inheritLevel, 0u);
    EXPECT_TRUE(modList.empty());
    EXPECT_EQ(modFunctionTable[24], (void *)&SaveSettings);
    EXPECT_EQ(modFunctionTable[42], (void *)&ExcludeFile);
    EXPECT_EQ(modFunctionTable[45], (void *)&ReloadAllFiles);
    // Without a mods folder the loading box still ends with its closing frame.
    EXPECT_EQ(testDevice.flips, 1);
}

// ---------------------------------------------------------------------------------------------
// Callbacks

static std::vector<std::string> callbackTrace;
static void TraceFirst(void *data) { callbackTrace.push_back("first:" + std::to_string((intptr_t)data)); }
static void TraceSecond(void *data) { callbackTrace.push_back("second:" + std::to_string((intptr_t)data)); }
static void TraceLate(void *) { callbackTrace.push_back("late"); }
static void RegisterLate(void *)
{
    callbackTrace.push_back("register");
    // Enough entries that the list has to move while this callback runs.
    for (int32 i = 0; i < 64; ++i) AddModCallback(MODEVENT_UPDATE, TraceLate);
}

TEST_F(ModFixture, RunModCallbacksCallsInRegistrationOrderAndIgnoresBadIds)
{
    callbackTrace.clear();
    AddModCallback(MODEVENT_DRAW_GROUP, TraceFirst);
    AddModCallback(MODEVENT_DRAW_GROUP, nullptr);
    ModRegisterCallback(MODEVENT_DRAW_GROUP, TraceSecond);
    AddModCallback_STD(MODEVENT_DRAW_GROUP, ModCallbackSTD());
    for (int32 id : { -1, 11, 0x7FFFFFFF }) {
        AddModCallback(id, TraceFirst);
        RunModCallbacks(id, (void *)1);
    }

    RunModCallbacks(MODEVENT_DRAW_GROUP, (void *)6);
    RunModCallbacks(MODEVENT_UPDATE, (void *)1);

    EXPECT_EQ(callbackTrace, (std::vector<std::string>{ "first:6", "second:6" }));
    size_t total = 0;
    for (auto &list : modCallbackList) total += list.size();
    EXPECT_EQ(total, 2u) << "null and out-of-range registrations add nothing";
}

TEST_F(ModFixture, ACallbackAddedDuringARunWaitsForTheNextRun)
{
    callbackTrace.clear();
    AddModCallback(MODEVENT_UPDATE, RegisterLate);
    int32 calls = 0;
    AddModCallback_STD(MODEVENT_UPDATE, [&calls](void *data) { calls += (int32)(intptr_t)data; });

    RunModCallbacks(MODEVENT_UPDATE, (void *)2);
    EXPECT_EQ(callbackTrace, (std::vector<std::string>{ "register" }));
    EXPECT_EQ(calls, 2);

    callbackTrace.clear();
    RunModCallbacks(MODEVENT_UPDATE, (void *)1);
    ASSERT_EQ(callbackTrace.size(), 1u + 64u);
    EXPECT_EQ(callbackTrace[0], "register");
    EXPECT_EQ(callbackTrace[1], "late");
}

TEST(ModTrim, StripsSurroundingWhiteSpace)
{
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(trim("\v\f x"), "x");
    EXPECT_EQ(trim(" \t\n"), "");
    EXPECT_EQ(trim(""), "");
}
