#include <gtest/gtest.h>

#include "Zelk.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "support/TestRenderDevice.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Zelk;
namespace fs = std::filesystem;

namespace
{

// A fresh user folder (and working folder) plus the mod-layer globals the tests change, put back
// afterwards because every test shares the process.
struct ModFixture : ::testing::Test {
    std::string dir;
    std::string oldCwd;
    char oldUserDir[0x100];
    char oldCustomDir[0x100];
    EngineCore oldEngine = engine;
    SceneInfo oldScene = sceneInfo;
    CustomSettings oldCustom = customSettings;
    DevMenu oldDevMenu = devMenu;
    ModSettings oldModSettings = modSettings;
    GameVerInfo oldVerInfo = gameVerInfo;
    int32 oldGameMode = Legacy::gameMode;
    bool32 oldChannelsReady = AudioDeviceBase::initializedAudioChannels;
    ChannelInfo oldChannels[CHANNEL_COUNT];

    void SetUp() override
    {
        char pattern[] = "/tmp/zelk-mods-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        oldCwd = fs::current_path().string();
        fs::current_path(dir);
        memcpy(oldUserDir, SKU::userFileDir, sizeof(oldUserDir));
        memcpy(oldCustomDir, customUserFileDir, sizeof(oldCustomDir));
        memcpy(oldChannels, channels, sizeof(channels));
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", dir.c_str());
        modList.clear();
        currentMod = nullptr;
        for (auto &list : modCallbackList) list.clear();
        modConfigUnparsed = false;
    }

    void TearDown() override
    {
        modList.clear();
        currentMod = nullptr;
        for (auto &list : modCallbackList) list.clear();
        objectHookList.clear();
        modConfigUnparsed = false;
        engine = oldEngine;
        sceneInfo = oldScene;
        customSettings = oldCustom;
        devMenu = oldDevMenu;
        modSettings = oldModSettings;
        gameVerInfo = oldVerInfo;
        Legacy::gameMode = oldGameMode;
        AudioDeviceBase::initializedAudioChannels = oldChannelsReady;
        memcpy(channels, oldChannels, sizeof(channels));
        memcpy(SKU::userFileDir, oldUserDir, sizeof(oldUserDir));
        memcpy(customUserFileDir, oldCustomDir, sizeof(oldCustomDir));
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
};

struct ModDesc {
    const char *folder;
    bool active;
    int32 targetVersion;
    int32 forceVersion;
};

ModInfo MakeMod(const ModDesc &desc)
{
    ModInfo mod;
    mod.folder = desc.folder;
    mod.id = desc.folder;
    mod.active = desc.active;
    mod.targetVersion = desc.targetVersion;
    mod.forceVersion = desc.forceVersion;
    return mod;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string &path, const std::string &content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SortMods

TEST_F(ModFixture, SortModsDisablesOtherGenerationsAndKeepsActiveFirstInStableOrder)
{
    struct Case {
        uint8 version;
        std::vector<ModDesc> mods;
        std::vector<std::string> order;
        std::vector<bool> active;
    };
    const Case cases[] = {
        // Generation 5: a mod made for 4 goes, a forced version counts before the target version,
        // -1 fits every generation; the inactive ones keep their relative order behind the active.
        { 5,
          { { "A", true, 5, 0 }, { "B", true, 4, 0 }, { "C", false, 5, 0 }, { "D", true, -1, 0 }, { "E", true, 4, 5 }, { "F", true, 5, 3 } },
          { "A", "D", "E", "B", "C", "F" },
          { true, true, true, false, false, false } },
        // Generation not yet known (version pass): nothing is disabled, only the order changes.
        { 0,
          { { "A", false, 5, 0 }, { "B", true, 4, 0 }, { "C", true, 3, 5 }, { "D", false, -1, 0 } },
          { "B", "C", "A", "D" },
          { true, true, false, false } },
        { 3, { { "A", false, 3, 0 }, { "B", false, 3, 0 } }, { "A", "B" }, { false, false } },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "engine version " << (int)c.version);
        engine.version = c.version;
        modList.clear();
        for (const ModDesc &desc : c.mods) modList.push_back(MakeMod(desc));

        SortMods();

        ASSERT_EQ(modList.size(), c.order.size());
        for (size_t m = 0; m < c.order.size(); ++m) {
            EXPECT_EQ(modList[m].folder, c.order[m]) << "position " << m;
            EXPECT_EQ(modList[m].active, c.active[m]) << "position " << m;
        }
        if (c.version == 5) {
            EXPECT_EQ(std::string(outputString).rfind("[MOD] Mod F disabled due to target version mismatch", 0), 0u) << outputString;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// LoadModSettings

TEST_F(ModFixture, LoadModSettingsLetsTheFirstActiveModWinAndOrsTheFlags)
{
    customSettings.txtScripts = false;
    modSettings.activeMod = 2;
    modSettings.forceVersion = 9;
    snprintf(customUserFileDir, sizeof(customUserFileDir), "stale/");

    ModInfo a = MakeMod({ "First", true, -1, 0 });
    ModInfo b = MakeMod({ "Second", true, -1, 4 });
    b.redirectSaveRAM = true;
    ModInfo c = MakeMod({ "Third", true, -1, 3 });
    c.redirectSaveRAM = true;
    c.disableGameLogic = true;
    ModInfo d = MakeMod({ "Off", false, -1, 5 });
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
}

TEST_F(ModFixture, LoadModSettingsDoesNotRedirectToACutOffSaveFolder)
{
    ModInfo mod = MakeMod({ "", true, -1, 0 });
    mod.folder = std::string(250, 'x');
    mod.redirectSaveRAM = true;
    modList = { mod };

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
    modList = { MakeMod({ "Alpha", true, -1, 0 }), MakeMod({ "Beta", false, -1, 0 }), MakeMod({ "Old Gen", true, 4, 0 }),
                MakeMod({ "Gam=ma", true, -1, 0 }), MakeMod({ "De[lta", true, -1, 0 }), MakeMod({ "Line\nBreak", false, -1, 0 }),
                MakeMod({ "Omega", true, -1, 0 }) };
    ModInfo marker;
    currentMod = &marker;

    SaveMods();

    EXPECT_EQ(ReadFile(dir + "mods/modconfig.ini"), "[Mods]\nAlpha=y\nOmega=y\nBeta=n\nOld Gen=n\n");
    EXPECT_EQ(currentMod, &marker);
}

TEST_F(ModFixture, SaveModsWritesNothingWithoutAWritableModsFolder)
{
    modList = { MakeMod({ "Alpha", true, -1, 0 }) };

    // No mods folder: nothing is created.
    SaveMods();
    EXPECT_FALSE(fs::exists(dir + "mods"));

    // The file cannot be opened (a folder stands in its place): nothing is written, nothing breaks.
    fs::create_directories(dir + "mods/modconfig.ini");
    SaveMods();
    EXPECT_TRUE(fs::is_directory(dir + "mods/modconfig.ini"));
}

TEST_F(ModFixture, SaveModsKeepsAnUnreadableModConfigAsBackup)
{
    WriteFile(dir + "mods/modconfig.ini", "[Mods\x01garbage");
    modList = { MakeMod({ "Alpha", true, -1, 0 }) };
    modConfigUnparsed = true;

    SaveMods();

    EXPECT_EQ(ReadFile(dir + "mods/modconfig.ini.bak"), "[Mods\x01garbage");
    EXPECT_EQ(ReadFile(dir + "mods/modconfig.ini"), "[Mods]\nAlpha=y\n");
    EXPECT_FALSE(modConfigUnparsed);
}

// ---------------------------------------------------------------------------------------------
// Mod folders

TEST_F(ModFixture, ScanModFolderMapsLowerCaseKeysAndSurvivesALinkLoop)
{
    ModInfo mod = MakeMod({ "Scan", true, -1, 0 });
    mod.path = dir + "mods/Scan";
    WriteFile(mod.path + "/Data/Music/Title.OGG", "x");
    WriteFile(mod.path + "/Data/Game/GameConfig.bin", "x");
    fs::create_directory_symlink(mod.path, mod.path + "/Data/Loop");

    // The single-file form looks for the lower-cased path on disk.
    EXPECT_FALSE(ScanModFolder(&mod, "Data/Game/GameConfig.bin", true, false));
    EXPECT_TRUE(mod.fileMap.empty());

    EXPECT_TRUE(ScanModFolder(&mod, nullptr, true, false));
    ASSERT_EQ(mod.fileMap.size(), 2u);
    EXPECT_EQ(mod.fileMap["data/music/title.ogg"], mod.path + "/Data/Music/Title.OGG");
    EXPECT_EQ(mod.fileMap["data/game/gameconfig.bin"], mod.path + "/Data/Game/GameConfig.bin");

    WriteFile(mod.path + "/data/extra.bin", "x");
    EXPECT_TRUE(ScanModFolder(&mod, "Data\\Extra.bin", true, false));
    EXPECT_EQ(mod.fileMap["data/extra.bin"], mod.path + "/data/extra.bin");

    // A missing folder leaves an empty map.
    mod.path = dir + "mods/Missing";
    EXPECT_TRUE(ScanModFolder(&mod, nullptr, true, false));
    EXPECT_TRUE(mod.fileMap.empty());
}

TEST_F(ModFixture, RefreshModFoldersScansTheActiveModsAfterSorting)
{
    engine.version = 5;
    ModInfo off = MakeMod({ "Off", false, -1, 0 });
    off.path = dir + "mods/Off";
    ModInfo on = MakeMod({ "On", true, -1, 0 });
    on.path = dir + "mods/On";
    WriteFile(off.path + "/data/game/gameconfig.bin", "x");
    WriteFile(on.path + "/data/game/gameconfig.bin", "x");
    WriteFile(on.path + "/data/other.bin", "x");
    modList = { off, on };

    RefreshModFolders(true, true);
    ASSERT_EQ(modList[0].folder, "On");
    EXPECT_EQ(modList[0].fileMap.size(), 1u);
    EXPECT_TRUE(modList[1].fileMap.empty());

    RefreshModFolders(false, true);
    EXPECT_EQ(modList[0].fileMap.size(), 2u);
    EXPECT_TRUE(modList[1].fileMap.empty());
}

// ---------------------------------------------------------------------------------------------
// Unloading and reloading

static int32 unloadCalls = 0;
static void CountUnload() { ++unloadCalls; }
static void NoCallback(void *) {}

TEST_F(ModFixture, UnloadModsReleasesModsHooksAndTheLegacyModTables)
{
    unloadCalls = 0;
    ModInfo mod = MakeMod({ "A", true, -1, 0 });
    mod.unloadMod = CountUnload;
    mod.modLogicHandles = { nullptr };
    modList = { mod, MakeMod({ "B", false, -1, 0 }) };
    currentMod = &modList[0];
    AddModCallback(MODEVENT_DRAW_GROUP, NoCallback);
    objectHookList.push_back({});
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

TEST_F(ModFixture, InitModAPIStopsEveryChannelButALoadingStream)
{
    superLevels[2] = 5;
    inheritLevel = 3;
    AudioDeviceBase::initializedAudioChannels = true;
    const uint8 before[] = { CHANNEL_SFX, CHANNEL_STREAM, CHANNEL_LOADING_STREAM, CHANNEL_SFX | CHANNEL_PAUSED };
    const uint8 after[] = { CHANNEL_IDLE, CHANNEL_IDLE, CHANNEL_LOADING_STREAM, CHANNEL_IDLE };
    for (int32 c = 0; c < 4; ++c) channels[c].state = before[c];
    modList = { MakeMod({ "A", true, -1, 0 }) };

    InitModAPI(false);

    for (int32 c = 0; c < 4; ++c) EXPECT_EQ(channels[c].state, after[c]) << "channel " << c;
    EXPECT_TRUE(superLevels.empty());
    EXPECT_EQ(inheritLevel, 0);
    EXPECT_TRUE(modList.empty());
}

TEST_F(ModFixture, ApplyModChangesStopsSoundEffectsAndKeepsTheRunningGeneration)
{
    // Nothing to detect in the empty folder and no menu was opened: the running generation stays.
    engine.version = 4;
    devMenu.startingVersion = 0;
    sceneInfo.activeCategory = 2;
    sceneInfo.listPos = 7;
    channels[0].state = CHANNEL_SFX | CHANNEL_PAUSED;
    channels[1].state = CHANNEL_STREAM | CHANNEL_PAUSED;
    channels[2].state = CHANNEL_LOADING_STREAM;

    ApplyModChanges();

    EXPECT_EQ(engine.version, 4);
    EXPECT_STREQ(gameVerInfo.version, "Legacy v4 Mode");
    EXPECT_EQ(sceneInfo.state, STATE_NONE);
    EXPECT_EQ(Legacy::gameMode, 0);
    EXPECT_EQ(channels[0].state, CHANNEL_IDLE) << "its sample lived in the emptied pool";
    EXPECT_EQ(channels[1].state, CHANNEL_STREAM | CHANNEL_PAUSED);
    EXPECT_EQ(channels[2].state, CHANNEL_LOADING_STREAM);

    // With the menu's generation detected again, the scene-list position comes back.
    engine.version = 5;
    devMenu.startingVersion = 5;
    modSettings.forceVersion = 0;
    ModInfo forced = MakeMod({ "Force5", true, -1, 5 });
    modList = { forced };
    sceneInfo.activeCategory = 3;
    sceneInfo.listPos = 9;

    ApplyModChanges();

    EXPECT_EQ(engine.version, 5);
    EXPECT_EQ(sceneInfo.state, STATE_DEVMENU);
    EXPECT_EQ(Legacy::gameMode, 1);
    EXPECT_EQ(sceneInfo.activeCategory, 3);
    EXPECT_EQ(sceneInfo.listPos, 9);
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
