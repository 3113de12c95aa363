// The mod function table as a mod library sees it through the public header, the firing order of the
// mod callbacks in real frames, a failed link, and the table's own services: mod queries, public
// functions, mod globals, achievements and the bounded accessors; and what every unloading leaves a
// mod's unload entry to read.
#include "GameConfigWriter.hpp"
#include "GifWriter.hpp"
#include "ModTestFixture.hpp"
#include "StageConfigWriter.hpp"
#include "User/UserAchievements.hpp"
#include "audio/Audio.hpp"
#include "core/CoreHooks.hpp"
#include "core/Storage.hpp"
#include "core/EngineState.hpp"
#include "engine/Link.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Scene3D.hpp"
#include "graphics/Sprite.hpp"
#include "scene/Collision.hpp"
#include "scene/DefaultObject.hpp"
#include "scene/DevOutput.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"

#include <cstdio>
#include <dlfcn.h>
#include <functional>

namespace ZelkTest
{

struct ModTableTest : ModObjectsFixture {
    SavedGlobals linkState{ linkGameLogic, engineFrameSteps, globalVarsPtr, achievementList, gamePublicFuncs };

    void SetUp() override
    {
        ModObjectsFixture::SetUp();
        engine.useExternalCode = false;
        linkGameLogic = nullptr;
        modSettings.disableGameLogic = false;
        gamePublicFuncs.clear();
    }
    void TearDown() override
    {
        UnloadMods();
        linkState.Restore();
        foreachStackPtr = foreachStackList;
        ModObjectsFixture::TearDown();
    }

    // Mods of the table library, in modconfig.ini order, all enabled; loaded and linked.
    void LinkTableMods(const std::vector<std::string> &ids)
    {
        std::string config = "[Mods]\n";
        for (const std::string &id : ids) {
            Mod(id, "ModID=" + id + "\nLogicFile=Table\n");
            CopyLibrary("zelk_mod_table", "mods/" + id + "/libTable.so");
            config += id + "=y\n";
        }
        Write("mods/modconfig.ini", config);
        InitModAPI(false);
        InitGameLink();
    }
    template <typename T> static T Symbol(const ModInfo &mod, const char *name)
    {
        return mod.modLogicHandles.empty() ? nullptr : (T)dlsym(mod.modLogicHandles[0], name);
    }
};

TEST_F(ModTableTest, EverySlotHoldsItsFunctionReadByIndexAndByName)
{
    // Written out by hand, apart from the slot list, so that two slots swapped in it show here.
    void *const expected[MODTABLE_COUNT] = {
        (void *)&ModRegisterGlobalVariables, (void *)&ModRegisterObject, (void *)&ModRegisterObject_STD,
        (void *)&ModRegisterObjectHook, (void *)&ModFindObject, (void *)&GetGlobals, (void *)&Super, (void *)&LoadModInfo,
        (void *)&GetModPath, (void *)&GetModCount, (void *)&GetModIDByIndex, (void *)&ForeachModID, (void *)&AddModCallback,
        (void *)&AddModCallback_STD, (void *)&AddPublicFunction, (void *)&GetPublicFunction, (void *)&GetSettingsBool,
        (void *)&GetSettingsInteger, (void *)&GetSettingsFloat, (void *)&GetSettingsString, (void *)&SetSettingsBool,
        (void *)&SetSettingsInteger, (void *)&SetSettingsFloat, (void *)&SetSettingsString, (void *)&SaveSettings,
        (void *)&GetConfigBool, (void *)&GetConfigInteger, (void *)&GetConfigFloat, (void *)&GetConfigString,
        (void *)&ForeachConfig, (void *)&ForeachConfigCategory, (void *)&RegisterAchievement, (void *)&GetAchievementInfo,
        (void *)&GetAchievementIndexByID, (void *)&GetAchievementCount, (void *)&RenderDevice::LoadShader,
        (void *)&StateMachineRun, (void *)&RegisterStateHook, (void *)&HandleRunState_HighPriority,
        (void *)&HandleRunState_LowPriority, (void *)&ForeachSetting, (void *)&ForeachSettingCategory, (void *)&ExcludeFile,
        (void *)&ExcludeAllFiles, (void *)&ReloadFile, (void *)&ReloadAllFiles, (void *)&GetSpriteAnimation,
        (void *)&GetSpriteSurface, (void *)&GetPaletteBank, (void *)&GetActivePaletteBuffer, (void *)&GetRGB32To16Buffer,
        (void *)&GetBlendLookupTable, (void *)&GetSubtractLookupTable, (void *)&GetTintLookupTable, (void *)&GetMaskColor,
        (void *)&GetScanEdgeBuffer, (void *)&GetCamera, (void *)&GetShader, (void *)&GetModel, (void *)&GetScene3D,
        (void *)&DrawDynamicAniTile, (void *)&GetSfxEntry, (void *)&GetChannel, (void *)&GetGroupEntities,
        (void *)&SetPathGripSensors, (void *)&FloorCollision, (void *)&LWallCollision, (void *)&RoofCollision,
        (void *)&RWallCollision, (void *)&FindFloorPosition, (void *)&FindLWallPosition, (void *)&FindRoofPosition,
        (void *)&FindRWallPosition, (void *)&CopyCollisionMask, (void *)&GetCollisionInfo,
    };
    LinkTableMods({ "T" });
    ASSERT_EQ(modList.size(), 1u);
    ASSERT_TRUE(modList[0].active) << Log();
    void **bySlot = Symbol<void **>(modList[0], "modTableBySlot");
    void **byName = Symbol<void **>(modList[0], "modTableByName");
    ASSERT_TRUE(bySlot && byName);
    for (int32 s = 0; s < MODTABLE_COUNT; ++s) {
        EXPECT_EQ(bySlot[s], expected[s]) << "slot " << s;
        EXPECT_EQ(byName[s], expected[s]) << "slot " << s;
        EXPECT_EQ(modFunctionTable[s], expected[s]) << "slot " << s;
    }

    // What the library registered: one callback per id, none for -1 and 11; its state hook runs.
    for (int32 c = 0; c < MODCB_MAX; ++c) EXPECT_EQ(modCallbackList[c].size(), 1u) << c;
    auto events = Symbol<const char *(*)()>(modList[0], "ModEvents");
    auto state = Symbol<void (*)()>(modList[0], "ModState");
    ASSERT_TRUE(events && state);
    StateMachineRun(state);
    EXPECT_STREQ(events(), "hook;state;");
}

TEST_F(ModTableTest, CallbacksFireInFrameOrderAcrossASceneLoadAndEachGameSpeedUpdate)
{
    LinkTableMods({ "T" });
    ASSERT_TRUE(modList[0].active) << Log();
    auto events = Symbol<const char *(*)()>(modList[0], "ModEvents");
    auto clear = Symbol<void (*)()>(modList[0], "ClearModEvents");
    ASSERT_TRUE(events && clear);

    sceneInfo = SceneInfo{};
    AddScene();
    sceneInfo.state = STATE_LOAD;
    StageConfigDescription config;
    config.loadGlobalObjects = 1;
    WriteBytes("Data/Stages/Zone/StageConfig.bin", MakeStageConfig(config));

    EngineFrameSteps steps = defaultEngineFrameSteps;
    steps.processInput = [] {};
    steps.loadSceneAssets = [] {};
    steps.loadAchievementAssets = [] {};
    steps.processAchievements = [] {};
    steps.processVideo = [] {};
    engineFrameSteps = steps;
    engine.gameSpeed = 2;
    for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) engine.drawGroupVisible[g] = g == 3;

    // The load frame: the folder, each class's static record, the stage, then one normal update.
    DefaultObject = nullptr;
    DevOutput = nullptr;
    clear();
    ProcessEngine();
    char expectedLoad[160];
    snprintf(expectedLoad, sizeof(expectedLoad), "7:0;1:%ld;1:%ld;2:0;5:1;3:1;4:1;", (long)(intptr_t)&objectClassList[0],
             (long)(intptr_t)&objectClassList[1]);
    EXPECT_EQ(std::string(events()), expectedLoad);
    ASSERT_EQ(sceneInfo.state, STATE_RUNNING);

    clear();
    ProcessEngine();
    std::string frame = events();
    const std::string updates = "5:1;3:1;4:1;5:1;3:1;4:1;";
    EXPECT_EQ(frame.substr(0, updates.size()), updates);
    // Only the visible group's callback follows, once per drawn screen.
    std::string rest = frame.substr(std::min(frame.size(), updates.size()));
    for (size_t at = 0; at < rest.size(); at += 4) EXPECT_EQ(rest.substr(at, 4), "6:3;") << rest;
}

TEST_F(ModTableTest, AFailedLinkLeavesNothingOfTheModLive)
{
    // "Failing" links first and registers everything the library registers, then fails; "Throwing"
    // does the same and throws; "Good", linked after them, keeps its own.
    LinkTableMods({ "Failing", "Throwing", "Good" });
    ASSERT_EQ(Order(), (std::vector<std::string>{ "Good:Y", "Failing:N", "Throwing:N" }));
    for (int32 c = 0; c < MODCB_MAX; ++c) EXPECT_EQ(modCallbackList[c].size(), 1u) << c;
    EXPECT_EQ(stateHookList.size(), 1u);
    EXPECT_EQ(allocatedInherits.size(), 1u);
    ASSERT_NE(objectClassList[0].inherited, nullptr);
    EXPECT_EQ(objectClassList[0].inherited->inherited, nullptr);
    EXPECT_EQ(objectClassCount, 2);
    EXPECT_TRUE(modList[1].functionList.empty());
    EXPECT_TRUE(modList[2].functionList.empty());
    EXPECT_EQ(modList[0].functionList.size(), 1u);
    // The callbacks of Good's class follow its record to its new place in the list.
    ASSERT_TRUE(modList[0].self);
    EXPECT_EQ(*modList[0].self, &modList[0]);
    EXPECT_TRUE(Logged("[MOD] Failed to link logic for mod Failing!")) << Log();
    EXPECT_TRUE(Logged("[MOD] ERROR: LinkModLogic of mod Throwing threw an exception: the mod gave up")) << Log();
    EXPECT_TRUE(Logged("[MOD] Failed to link logic for mod Throwing!")) << Log();
}

// A reload (the mods page, or a changed selection) links every mod again: each achievement of a mod
// is there once after it, and the achievement of a mod switched off goes with the mod.
TEST_F(ModTableTest, AReloadLeavesEachModAchievementOnce)
{
    SKU::InitAchievements();
    const int32 builtIn = GetAchievementCount();
    ASSERT_GT(builtIn, 0);
    auto identifiers = [] {
        std::vector<std::string> list;
        for (const AchievementInfo &info : achievementList) list.push_back(info.identifier);
        return list;
    };
    const std::string firstBuiltIn = achievementList[0].identifier;

    LinkTableMods({ "Good", "Other" });
    ASSERT_EQ(GetAchievementCount(), builtIn + 2);
    for (int32 reload = 0; reload < 2; ++reload) {
        InitModAPI(false);
        InitGameLink();
        std::vector<std::string> list = identifiers();
        ASSERT_EQ(list.size(), (size_t)builtIn + 2) << reload;
        EXPECT_EQ(list[0], firstBuiltIn);
        EXPECT_EQ(std::vector<std::string>(list.end() - 2, list.end()), (std::vector<std::string>{ "Good_LINKED", "Other_LINKED" }));
    }

    Write("mods/modconfig.ini", "[Mods]\nGood=y\nOther=n\n");
    InitModAPI(false);
    InitGameLink();
    std::vector<std::string> list = identifiers();
    ASSERT_EQ(list.size(), (size_t)builtIn + 1);
    EXPECT_EQ(list.back(), "Good_LINKED");
}

// Watches the pools being emptied: each time, whether the library named here is still open. Listed
// first among the asset kinds, it answers before any slot is freed (freeing one once the library has
// closed reads the library's variables, and the process would end there).
static std::string watchedLibrary;
static std::vector<std::string> emptiedPools;
static bool32 NoteEmptiedPool(int32, StorageDataSets set)
{
    void *loaded = dlopen(watchedLibrary.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    emptiedPools.push_back(std::to_string(set) + (loaded ? ":open" : ":closed"));
    if (loaded)
        dlclose(loaded);
    else
        ADD_FAILURE() << "pool " << set << " emptied after the library that owns blocks in it closed";
    return false;
}
static void FreeNothing(int32) {}
static void DropNothing() {}

// A mod library whose own variables own blocks of the stage and string pools: the reload and the
// shut-down empty the pools, freeing the asset slots in them, while the library is open, since
// letting go of a block reads every owner of its pool; only then is the library closed.
TEST_F(ModTableTest, AModLibraryThatOwnsBlocksClosesOnlyAfterThePoolsAreEmptied)
{
    SavedGlobals state{ gfxSurface, coreHooks };
    Mod("Owner", "ModID=Owner\nLogicFile=Logic\n");
    CopyLibrary("zelk_mod_blockowner", "mods/Owner/libLogic.so");
    Write("mods/modconfig.ini", "[Mods]\nOwner=y\n");
    watchedLibrary = dir + "mods/Owner/libLogic.so";
    // As a start links the game: the function tables (the library's string comes through the engine's),
    // the mods loaded, then linked.
    auto linkMods = [] {
        SetupFunctionTables();
        InitGameLink();
    };
    linkMods();
    ASSERT_EQ(Order(), (std::vector<std::string>{ "Owner:Y" }));
    ASSERT_TRUE(modList[0].active) << Log();
    ASSERT_TRUE(OwnsStorageBlock(Symbol<void **>(modList[0], "globals")));
    String *name = Symbol<String *>(modList[0], "name");
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(OwnsStorageBlock((void **)&name->chars));

    // A sheet in the stage pool: freeing its slot walks the pool's owners, the library's among them.
    WriteBytes("Data/Sprites/Sheet.gif", MakeGif(8, 8, { 0, 0xFFFFFF }, std::vector<uint8_t>(64, 1)));
    PooledAssetKind watch = { 1, NoteEmptiedPool, FreeNothing, DropNothing };
    std::vector<const PooledAssetKind *> kinds = { &watch };
    kinds.insert(kinds.end(), pooledAssetKinds, pooledAssetKinds + pooledAssetKindCount);
    coreHooks.pooledAssetKinds     = kinds.data();
    coreHooks.pooledAssetKindCount = (int32)kinds.size();

    struct Case {
        const char *caller;
        std::function<void()> run;
        std::vector<std::string> order;
    } cases[] = {
        { "the reload", linkMods, { "Owner:Y" } },
        { "the shut-down", [] { UnloadMods(); }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caller);
        int32 sheet = LoadSpriteSheet("Sheet.gif", SURFACE_SCOPE_GLOBAL);
        ASSERT_GE(sheet, 0);
        ASSERT_TRUE(StoragePoolHolds(DATASET_STG, gfxSurface[sheet].pixels));
        emptiedPools.clear();

        c.run();

        EXPECT_EQ(emptiedPools, (std::vector<std::string>{ "0:open", "2:open", "3:open", "4:open" }));
        EXPECT_EQ(gfxSurface[sheet].scope, SURFACE_SCOPE_NONE);
        EXPECT_EQ(gfxSurface[sheet].pixels, nullptr);
        EXPECT_EQ(Order(), c.order);
    }
    void *loaded = dlopen(watchedLibrary.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(loaded, nullptr);
    if (loaded)
        dlclose(loaded);
}

// A mod's unload entry runs while what it owns is whole, at the main loop's reload and at the
// shut-down alike: its globals, its class's static record (both blocks of the stage pool) and its
// sheet loaded with global scope, which the entry reads and traces. Only after it are the pools
// emptied and the library closed.
TEST_F(ModTableTest, AModsUnloadEntryFindsItsBlocksWholeAtEveryUnloading)
{
    SavedGlobals state{ gfxSurface, screens[0], currentScreen, videoSettings, forceHardReset, Legacy::stageMode, currentSceneFolder,
                        currentSceneID, globalVarsInitCB };
    currentScreen = &screens[0];
    SetScreenSize(0, 424, 240);
    engine.version = ENGINE_V5;
    GameConfigDescription config;
    config.categories = { { "Menu", { { "Title", "Title", "1", 1 } } } };
    WriteBytes("Data/Game/GameConfig.bin", MakeGameConfig(config));
    Mod("Reader", "ModID=Reader\nLogicFile=Logic\n");
    CopyLibrary("zelk_mod_unloadreader", "mods/Reader/libLogic.so");
    WriteBytes("mods/Reader/Data/Sprites/Reader.gif", MakeGif(8, 8, { 0, 0xFFFFFF }, std::vector<uint8_t>(64, 1)));
    Write("mods/modconfig.ini", "[Mods]\nReader=y\n");
    SetupFunctionTables();
    InitGameLink();
    ASSERT_EQ(Order(), (std::vector<std::string>{ "Reader:Y" })) << Log();
    ASSERT_TRUE(modList[0].active) << Log();

    struct Case {
        const char *caller;
        std::function<void()> unload;
        std::vector<std::string> order; // the mods afterwards: the reload links them again
    } cases[] = {
        { "the main loop's reload", [] { ReloadModsInPlace(); }, { "Reader:Y" } },
        { "the shut-down", [] { UnloadMods(); }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caller);
        fs::remove(dir + "trace.txt");
        c.unload();
        EXPECT_EQ(Trace(), "unload globals=whole static=whole sheet=whole\n");
        EXPECT_EQ(Order(), c.order);
    }
}

// A library that calls a function nothing defines is refused when it is opened, at every start: the
// mod stays enabled in modconfig.ini, is listed inactive, and the other mods link as before.
TEST_F(ModTableTest, ALibraryWithAnUnresolvedFunctionIsRefusedAtEveryStart)
{
    Mod("Unbound", "ModID=Unbound\nLogicFile=Logic\n");
    CopyLibrary("zelk_mod_unresolved", "mods/Unbound/libLogic.so");
    Mod("Good", "ModID=Good\nLogicFile=Table\n");
    CopyLibrary("zelk_mod_table", "mods/Good/libTable.so");
    Write("mods/modconfig.ini", "[Mods]\nUnbound=y\nGood=y\n");
    for (int32 start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        fs::remove(dir + "log.txt");
        InitModAPI(false);
        InitGameLink();
        EXPECT_EQ(Order(), (std::vector<std::string>{ "Good:Y", "Unbound:N" }));
        EXPECT_TRUE(modList[1].modLogicHandles.empty());
        EXPECT_TRUE(Logged("[MOD] ERROR: Failed to open mod logic file -> " + dir +
                           "mods/Unbound/libLogic.so: undefined symbol: ZelkModMissingFunction"))
            << Log();
        EXPECT_TRUE(Logged("[MOD] Failed to load mod Unbound.")) << Log();
        EXPECT_EQ(Read("mods/modconfig.ini"), "[Mods]\nUnbound=y\nGood=y\n");
    }
}

TEST_F(ModTableTest, ModQueriesAndPublicFunctions)
{
    modList = { MakeMod("a", true), MakeMod("b", true), MakeMod("c", false), MakeMod("d", true) };
    modList[1].path = "mods/b";
    modList[1].name = "Bee";
    modList[1].desc = "second";
    modList[1].version = "2.0";
    EXPECT_EQ(GetModCount(true), 2u);
    EXPECT_EQ(GetModCount(false), 4u);
    EXPECT_STREQ(GetModIDByIndex(3), "d");
    EXPECT_EQ(GetModIDByIndex(4), nullptr);

    std::vector<std::string> ids;
    String id{};
    while (ForeachModID(&id)) ids.push_back(Text(id));
    EXPECT_EQ(ids, (std::vector<std::string>{ "a", "b", "c", "d" }));
    EXPECT_EQ(Text(id), "d");
    EXPECT_FALSE(ForeachModID(nullptr));
    EXPECT_EQ(foreachStackPtr, foreachStackList);

    String name{}, desc{}, version{}, path{};
    bool32 active = 7;
    snprintf(gameVerInfo.title, sizeof(gameVerInfo.title), "Game");
    EXPECT_TRUE(LoadModInfo(nullptr, &name, nullptr, nullptr, &active));
    EXPECT_EQ(Text(name), "Game");
    EXPECT_EQ(active, 1u);
    EXPECT_TRUE(LoadModInfo("c", nullptr, nullptr, nullptr, &active));
    EXPECT_EQ(active, 0u);
    EXPECT_FALSE(LoadModInfo("nobody", &name, nullptr, nullptr, &active));
    EXPECT_EQ(Text(name), "Game");
    currentMod = &modList[1];
    EXPECT_TRUE(LoadModInfo("", &name, &desc, &version, nullptr));
    EXPECT_EQ(Text(name) + "|" + Text(desc) + "|" + Text(version), "Bee|second|2.0");
    GetModPath("b", &path);
    EXPECT_EQ(Text(path), "mods/b");
    String untouched{};
    GetModPath("", &untouched);
    GetModPath("a", &untouched); // an empty path
    GetModPath("c", &untouched); // inactive
    EXPECT_EQ(untouched.chars, nullptr);

    // Public functions: game logic's while no mod is current, an active current mod's own, none for
    // an inactive one; lookups take the first match of the first active mod with the id.
    int first = 0, second = 0, game = 0;
    currentMod = nullptr;
    AddPublicFunction("F", &game);
    currentMod = &modList[1];
    AddPublicFunction("F", &first);
    AddPublicFunction("F", &second);
    currentMod = &modList[2];
    AddPublicFunction("F", &second);
    EXPECT_TRUE(modList[2].functionList.empty());
    modList.push_back(MakeMod("b", true));
    modList[4].functionList.push_back({ "G", &second });
    currentMod = &modList[1];
    EXPECT_EQ(GetPublicFunction(nullptr, "F"), &game);
    EXPECT_EQ(GetPublicFunction("b", "F"), &first);
    EXPECT_EQ(GetPublicFunction("", "F"), &first);
    EXPECT_EQ(GetPublicFunction("b", "G"), nullptr);
    EXPECT_EQ(GetPublicFunction("c", "F"), nullptr);
    EXPECT_EQ(GetPublicFunction("b", "f"), nullptr);
    EXPECT_EQ(GetPublicFunction("b", nullptr), nullptr);
    currentMod = nullptr;
}

TEST_F(ModTableTest, GlobalsFileCountsAndPositionsNeverReachOutsideTheBlock)
{
    auto put = [](std::vector<uint8_t> &out, int32 value) {
        for (int32 i = 0; i < 4; ++i) out.push_back((uint8_t)((uint32)value >> (8 * i)));
    };
    // Three entries into a 12-byte block: three values from position 2 (only the first lands), two
    // from position -1 (only the second lands), and a count far past the file's end.
    std::vector<uint8_t> file = { 3 };
    for (int32 v : { 2, 3, 7, 8, 9 }) put(file, v);
    for (int32 v : { -1, 2, 5, 6 }) put(file, v);
    for (int32 v : { 1, 0x7FFFFFFF, 4 }) put(file, v);
    WriteBytes("Data/Mod/Globals.bin", file);

    int32 gameGlobals = 0;
    globalVarsPtr = &gameGlobals;
    void *block = nullptr;
    ModRegisterGlobalVariables("Data/Mod/Globals.bin", &block, 12);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<int32>((int32 *)block, (int32 *)block + 3), (std::vector<int32>{ 6, 4, 7 }));

    // Without the game's globals, or without a file, the block stays cleared.
    globalVarsPtr = nullptr;
    void *plain = nullptr;
    ModRegisterGlobalVariables("Data/Mod/Globals.bin", &plain, 12);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::vector<int32>((int32 *)plain, (int32 *)plain + 3), (std::vector<int32>{ 0, 0, 0 }));
    globalVarsPtr = &gameGlobals;
    ModRegisterGlobalVariables("Data/Mod/None.bin", &plain, 8);
    EXPECT_EQ(((int32 *)plain)[0], 0);
    ModRegisterGlobalVariables("Data/Mod/Globals.bin", nullptr, 12);
}

TEST_F(ModTableTest, AchievementLookups)
{
    achievementList.clear();
    EXPECT_EQ(GetAchievementIndexByID("A"), 0xFFFFFFFFu);
    RegisterAchievement("A", "First", "one");
    RegisterAchievement("B", "Second", "two");
    achievementList[1].achieved = 1;
    EXPECT_EQ(GetAchievementIndexByID("B"), 1u);
    EXPECT_EQ(GetAchievementIndexByID("b"), 0xFFFFFFFFu);
    EXPECT_EQ(GetAchievementIndexByID(nullptr), 0xFFFFFFFFu);

    String name{}, description{}, identifier{};
    bool32 achieved = 0;
    GetAchievementInfo(1, &name, &description, nullptr, &achieved);
    EXPECT_EQ(Text(name) + "|" + Text(description), "Second|two");
    EXPECT_EQ(identifier.chars, nullptr);
    EXPECT_EQ(achieved, 1u);
    GetAchievementInfo(2, &name, nullptr, &identifier, nullptr);
    EXPECT_EQ(Text(name), "Second");
    EXPECT_EQ(identifier.chars, nullptr);
}

TEST_F(ModTableTest, AccessorsGiveNullExactlyAtTheirBounds)
{
    struct Case {
        const char *name;
        uint32 bound;
        std::function<void *(uint32)> get;
        std::function<void *(uint32)> entry;
    };
    const Case cases[] = {
        { "sprite animation", 1024, [](uint32 i) { return (void *)GetSpriteAnimation((uint16)i); }, [](uint32 i) { return (void *)&spriteAnimationList[i]; } },
        { "surface", 64, [](uint32 i) { return (void *)GetSpriteSurface((uint16)i); }, [](uint32 i) { return (void *)&gfxSurface[i]; } },
        { "palette bank", 8, [](uint32 i) { return (void *)GetPaletteBank((uint8)i); }, [](uint32 i) { return (void *)fullPalette[i]; } },
        { "camera", 4, [](uint32 i) { return (void *)GetCamera((uint8)i); }, [](uint32 i) { return (void *)&cameras[i]; } },
        { "shader", 32, [](uint32 i) { return (void *)GetShader((uint8)i); }, [](uint32 i) { return (void *)&shaderList[i]; } },
        { "model", 256, [](uint32 i) { return (void *)GetModel((uint16)i); }, [](uint32 i) { return (void *)&modelList[i]; } },
        { "3D scene", 32, [](uint32 i) { return (void *)GetScene3D((uint16)i); }, [](uint32 i) { return (void *)&scene3DList[i]; } },
        { "sound effect", 256, [](uint32 i) { return (void *)GetSfxEntry((uint16)i); }, [](uint32 i) { return (void *)&sfxList[i]; } },
        { "channel", 16, [](uint32 i) { return (void *)GetChannel((uint8)i); }, [](uint32 i) { return (void *)&channels[i]; } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.get(0), c.entry(0)) << c.name;
        EXPECT_EQ(c.get(c.bound - 1), c.entry(c.bound - 1)) << c.name;
        EXPECT_EQ(c.get(c.bound), nullptr) << c.name;
    }
    EXPECT_EQ(GetSpriteAnimation(0xFFFF), nullptr);

    uint16 *red = nullptr, *blue = nullptr;
    GetRGB32To16Buffer(&red, nullptr, &blue);
    EXPECT_EQ(red, rgb32To16_R);
    EXPECT_EQ(blue, rgb32To16_B);
    EXPECT_EQ(GetActivePaletteBuffer(), gfxLineBuffer);
    EXPECT_EQ(GetBlendLookupTable(), blendLookupTable);
    EXPECT_EQ(GetSubtractLookupTable(), subtractLookupTable);
    EXPECT_EQ(GetTintLookupTable(), tintLookupTable);
    EXPECT_EQ(GetScanEdgeBuffer(), scanEdgeBuffer);
    EXPECT_EQ(GetMaskColor(), maskColor);
}

} // namespace ZelkTest
