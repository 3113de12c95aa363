// The main loop's mod reload and what was loaded with global scope before it: every kind of asset is
// loaded again from its file afterwards, and draws (or plays) what the file now holds. Every other
// caller that empties a pool frees the asset slots in it alike, and a new scene folder drops the
// stage slots of every kind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "AnimationWriter.hpp"
#include "FileWriter.hpp"
#include "GifWriter.hpp"
#include "MeshWriter.hpp"
#include "WavWriter.hpp"
#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "engine/VantorEngine.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/Scene3D.hpp"
#include "graphics/Sprite.hpp"
#include "legacy/Legacy.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/ScreenProbe.hpp"
#include "support/TempFolder.hpp"
#include "support/TestRenderDevice.hpp"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

#define TEST_W     (64)
#define TEST_H     (48)
#define TEST_PITCH (64)
#define SHEET_SIZE (16)

class ModReloadAssets : public ::testing::Test, public ZelkTest::ScreenProbe<TEST_PITCH, TEST_H>
{
protected:
    ZelkTest::UserFolder folder{ "reload" };
    std::string dir = folder.path;
    ZelkTest::SavedGlobals saved{ engine,         sceneInfo,     videoSettings, customSettings,   devMenu,       channels,
                                  Legacy::gameMode, Legacy::stageMode, currentSceneFolder, currentSceneID, forceHardReset, gameVerInfo,
                                  useDataPack,    screens[0],    currentScreen, fullPalette,      gfxLineBuffer, gfxSurface,
                                  AudioDeviceBase::initializedAudioChannels };

    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        ZelkTest::ResetTestDevice();
        SKU::InitUserCore();
        useDataPack = false;
        for (int32 s = 0; s < DATASET_MAX; ++s) ClearStorage((StorageDataSets)s);
        ClearSpriteAnimations(false);
        ClearModelsAndScenes(false);
        memset(gfxSurface, 0, sizeof(gfxSurface));
        InitSystemSurfaces();
        memset(sfxList, 0, sizeof(sfxList));
        AudioDeviceBase::InitAudioChannels();
        engine.version     = ENGINE_V5;
        engine.initialized = true;
        engine.sfxVolume   = 1.0f;
        sceneInfo.entity   = nullptr;
        PrepareScreen();
    }

    void TearDown() override
    {
        ClearSpriteAnimations(false);
        ClearModelsAndScenes(false);
        ClearGlobalSfx();
        ClearStageSfx();
        memset(sfxList, 0, sizeof(sfxList));
        SKU::ReleaseUserCore();
    }

    // Screen 0 cleared to 0, and palette bank 0 giving colour index i the value 0x100 + i on every line.
    void PrepareScreen()
    {
        GenerateBlendLookupTable();
        ScreenInfo *screen = &screens[0];
        screen->size       = { TEST_W, TEST_H };
        screen->center     = { TEST_W / 2, TEST_H / 2 };
        screen->pitch      = TEST_PITCH;
        screen->position   = { 0, 0 };
        Clip(0, 0, TEST_W, TEST_H);
        Fill(0);
        currentScreen = screen;
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i) fullPalette[0][i] = (uint16)(0x100 + i);
        memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
    }

    // What the developer menu's mods page leads to once the menu has closed; the reload's loading box
    // is drawn into screen 0, so the screen is prepared afresh after it.
    void ReloadMods()
    {
        sceneInfo.state = STATE_RUNNING;
        ReloadModsInPlace();
        ASSERT_EQ(engine.version, ENGINE_V5);
        PrepareScreen();
    }

    void Write(const std::string &path, const std::vector<uint8_t> &bytes) { ASSERT_TRUE(WriteBytesToFile(dir + path, bytes)); }

    // A sheet of SHEET_SIZE x SHEET_SIZE pixels, all of colour index `index`.
    void WriteSheet(const std::string &name, uint8 index)
    {
        std::vector<uint32_t> colours(256, 0x808080);
        Write("Data/Sprites/" + name, MakeGif(SHEET_SIZE, SHEET_SIZE, colours, std::vector<uint8_t>(SHEET_SIZE * SHEET_SIZE, index)));
    }

    // A set of one animation of one frame: `width` x 8 pixels of the sheet, drawn from the position on.
    void WriteFont(const std::string &name, const std::string &sheet, int16_t width)
    {
        SpriteFrameSource frame;
        frame.width  = width;
        frame.height = 8;
        SpriteAnimationSource anim;
        anim.name   = "Glyphs";
        anim.frames = { frame };
        SpriteAnimationFileSource source;
        source.sheets     = { sheet };
        source.animations = { anim };
        std::string error;
        ASSERT_TRUE(WriteSpriteAnimationFile(dir + "Data/Sprites/" + name, source, &error)) << error;
    }

    // A square face from (x, y) to (x + 10, y + 10) in model units, which a world mode draws at those
    // pixels.
    void WriteSquare(const std::string &name, float x, float y)
    {
        MeshFileSource mesh;
        mesh.faceVertCount = 4;
        mesh.indices       = { 0, 1, 2, 3 };
        mesh.frames        = { { { x, y, 0 }, { x + 10, y, 0 }, { x + 10, y + 10, 0 }, { x, y + 10, 0 } } };
        std::string error;
        ASSERT_TRUE(WriteMeshFile(dir + "Data/Meshes/" + name, mesh, &error)) << error;
    }

    // How many times the log says the file was opened, a line repeated at once counted by its note.
    int32 TimesLoaded(const std::string &path) const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::string line;
        int32 count   = 0;
        bool matching = false;
        while (std::getline(file, line)) {
            unsigned long long repeats = 0;
            if (matching && sscanf(line.c_str(), "Previous line repeated %llu more time", &repeats) == 1) {
                count += (int32)repeats;
                continue;
            }
            matching = line.rfind("Loaded file ", 0) == 0 && line.size() >= path.size()
                       && line.compare(line.size() - path.size(), path.size(), path) == 0;
            count += matching;
        }
        return count;
    }
};

} // namespace

TEST_F(ModReloadAssets, GlobalSpriteAnimationsAreReadAgain)
{
    WriteSheet("HUD/Font.gif", 5);
    WriteFont("HUD/Font.bin", "HUD/Font.gif", 8);
    ASSERT_GE(LoadSpriteAnimation("HUD/Font.bin", SPRITEANIM_SCOPE_GLOBAL), 0);

    // The set changes on disk while the game runs; the reload must not hand back the old slot.
    WriteFont("HUD/Font.bin", "HUD/Font.gif", 12);
    ReloadMods();
    int32 slot = LoadSpriteAnimation("HUD/Font.bin", SPRITEANIM_SCOPE_GLOBAL);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(TimesLoaded("Data/Sprites/HUD/Font.bin"), 2);
    EXPECT_EQ(TimesLoaded("Data/Sprites/HUD/Font.gif"), 2);
    SpriteFrame *frame = GetFrame((uint16)slot, 0, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 12);
    EXPECT_EQ(frame->height, 8);

    Animator animator{};
    SetSpriteAnimation((uint16)slot, 0, &animator, true, 0);
    Vector2 position = { 4 << 16, 6 << 16 };
    DrawSprite(&animator, &position, true);
    EXPECT_EQ(CountNot(0), 12 * 8);
    EXPECT_EQ(Px(4, 6), 0x105);
    EXPECT_EQ(Px(15, 13), 0x105);
    EXPECT_EQ(Px(16, 6), 0);
}

TEST_F(ModReloadAssets, GlobalSpriteSheetsAreReadAgainAndTheEngineSheetsStay)
{
    int32 sheet = LoadSpriteSheet("HUD/Icons.gif", SURFACE_SCOPE_GLOBAL);
    EXPECT_EQ(sheet, -1); // no such file yet
    WriteSheet("HUD/Icons.gif", 7);
    sheet = LoadSpriteSheet("HUD/Icons.gif", SURFACE_SCOPE_GLOBAL);
    ASSERT_GE(sheet, 2);

    WriteSheet("HUD/Icons.gif", 9);
    ReloadMods();
    sheet = LoadSpriteSheet("HUD/Icons.gif", SURFACE_SCOPE_GLOBAL);
    ASSERT_GE(sheet, 2);
    EXPECT_EQ(TimesLoaded("Data/Sprites/HUD/Icons.gif"), 2);
    EXPECT_TRUE(OwnsStorageBlock((void **)&gfxSurface[sheet].pixels));

    DrawSpriteFlipped(3, 2, SHEET_SIZE, SHEET_SIZE, 0, 0, 0, INK_NONE, 0xFF, sheet); // not mirrored
    EXPECT_EQ(CountNot(0), SHEET_SIZE * SHEET_SIZE);
    EXPECT_EQ(Px(3, 2), 0x109);
    EXPECT_EQ(Px(18, 17), 0x109);

    // The engine's own sheets live outside the pools and stay as they are.
    EXPECT_EQ(gfxSurface[0].pixels, tilesetPixels);
    EXPECT_EQ(gfxSurface[1].pixels, devTextStencil);
    EXPECT_EQ(gfxSurface[1].scope, SURFACE_SCOPE_GLOBAL);
}

TEST_F(ModReloadAssets, GlobalMeshesAndScenesAreMadeAgain)
{
    WriteSquare("Hud.mdl", 5, 5);
    ASSERT_GE(LoadMesh("Hud.mdl", SCENE3D_SCOPE_GLOBAL), 0);
    int32 scene = Create3DScene("HudScene", 64, SCENE3D_SCOPE_GLOBAL);
    ASSERT_GE(scene, 0);

    WriteSquare("Hud.mdl", 30, 20);
    ReloadMods();
    int32 model = LoadMesh("Hud.mdl", SCENE3D_SCOPE_GLOBAL);
    ASSERT_GE(model, 0);
    EXPECT_EQ(TimesLoaded("Data/Meshes/Hud.mdl"), 2);
    scene = Create3DScene("HudScene", 64, SCENE3D_SCOPE_GLOBAL);
    ASSERT_GE(scene, 0);
    EXPECT_TRUE(OwnsStorageBlock((void **)&scene3DList[scene].vertices));
    EXPECT_TRUE(OwnsStorageBlock((void **)&scene3DList[scene].faceBuffer));

    Matrix identity;
    SetIdentityMatrix(&identity);
    Prepare3DScene((uint16)scene);
    scene3DList[scene].drawMode = S3D_WORLD_SOLID_COLOUR;
    AddModelToScene((uint16)model, (uint16)scene, S3D_WORLD_SOLID_COLOUR, &identity, nullptr, 0xFFFFFF);
    Draw3DScene((uint16)scene);
    EXPECT_EQ(Px(35, 25), PackRGB565(0xFFFFFFu));
    EXPECT_EQ(Px(10, 10), 0);
}

TEST_F(ModReloadAssets, GlobalSoundEffectsAreReadAgainAndPlay)
{
    Write("Data/SoundFX/Hud/Beep.wav", MakeWav16(std::vector<int16_t>(100, 1000)));
    LoadSfx("Hud/Beep.wav", 1, SFX_SCOPE_GLOBAL);
    ASSERT_GE(GetSfx("Hud/Beep.wav"), 0);

    Write("Data/SoundFX/Hud/Beep.wav", MakeWav16(std::vector<int16_t>(300, 16000)));
    ReloadMods();
    LoadSfx("Hud/Beep.wav", 1, SFX_SCOPE_GLOBAL);
    int32 sfx = GetSfx("Hud/Beep.wav");
    ASSERT_GE(sfx, 0);
    EXPECT_EQ(TimesLoaded("Data/SoundFX/Hud/Beep.wav"), 2);
    EXPECT_EQ(sfxList[sfx].length, 300u);
    EXPECT_TRUE(OwnsStorageBlock((void **)&sfxList[sfx].buffer));

    int32 channel = PlaySfx((uint16)sfx, 0, 0xFF);
    ASSERT_GE(channel, 0);
    std::vector<float> mixed(2 * 64, 0.0f);
    AudioDeviceBase::ProcessAudioMixing(mixed.data(), (int32)mixed.size());
    EXPECT_GT(mixed[0], 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Emptying a pool, by every caller that does it, and a new scene folder

namespace
{

// One kind of asset in one pool, as a test loads it from its file (written with a variant number the
// loaded slot shows again) and looks at its slot.
struct PooledAsset {
    const char *kind;
    StorageDataSets pool;
    const char *folder; // where its files are read from; null for a scene, which is made, not read
    const char *extension;
    std::function<void(const std::string &file, int32 variant)> write;
    std::function<int32(const std::string &file, uint8 scope)> load;
    std::function<void **(int32 slot)> block; // the owner of one of the slot's blocks
    std::function<uint8(int32 slot)> scope;
    std::function<int32(int32 slot)> variant;
};

struct PoolEmptying : ModReloadAssets {
    SceneListEntry scene[2]     = {};
    SceneListInfo categories[1] = {};
    ZelkTest::SavedGlobals sceneList{ sceneListLength, categoryListLength, objectEntityList, tileLayers, drawGroups };
    // A 3D scene has no file: what "writing" it sets is the variant its next making takes.
    int32 variantOfScene = 0;

    // A sheet that cannot have its pixels from the stage pool, too full for them, takes them from the
    // temporary pool.
    int32 LoadSheetInTemporaryPool(const std::string &file, uint8 scope)
    {
        DefragmentAndGarbageCollectStorage(DATASET_STG);
        uint8 *filler    = nullptr;
        uint32 freeBytes = dataStorage[DATASET_STG].storageLimit - dataStorage[DATASET_STG].usedStorage * 4;
        AllocateStorage(&filler, freeBytes - 64, DATASET_STG, false);
        EXPECT_NE(filler, nullptr);
        int32 slot = LoadSpriteSheet(file.c_str(), scope);
        RemoveStorageEntry(&filler);
        return slot;
    }

    std::vector<PooledAsset> Assets()
    {
        auto writeSheet = [this](const std::string &file, int32 variant) { WriteSheet(file, (uint8)variant); };
        auto sheetBlock = [](int32 slot) { return (void **)&gfxSurface[slot].pixels; };
        auto sheetScope = [](int32 slot) { return gfxSurface[slot].scope; };
        auto sheetVariant = [](int32 slot) { return (int32)gfxSurface[slot].pixels[0]; };
        return {
            { "sprite animation set", DATASET_STG, "Data/Sprites/", ".bin",
              [this](const std::string &file, int32 variant) {
                  WriteSheet(file + ".gif", 5);
                  WriteFont(file, file + ".gif", (int16_t)(4 * variant));
              },
              [](const std::string &file, uint8 scope) { return LoadSpriteAnimation(file.c_str(), scope); },
              [](int32 slot) { return (void **)&spriteAnimationList[slot].frames; },
              [](int32 slot) { return spriteAnimationList[slot].scope; },
              [](int32 slot) { return spriteAnimationList[slot].frames[0].width / 4; } },
            { "sprite sheet", DATASET_STG, "Data/Sprites/", ".gif", writeSheet,
              [](const std::string &file, uint8 scope) { return LoadSpriteSheet(file.c_str(), scope); }, sheetBlock, sheetScope,
              sheetVariant },
            { "sprite sheet", DATASET_TMP, "Data/Sprites/", ".gif", writeSheet,
              [this](const std::string &file, uint8 scope) { return LoadSheetInTemporaryPool(file, scope); }, sheetBlock, sheetScope,
              sheetVariant },
            { "mesh", DATASET_STG, "Data/Meshes/", ".mdl",
              [this](const std::string &file, int32 variant) { WriteSquare(file, (float)variant, 0); },
              [](const std::string &file, uint8 scope) { return LoadMesh(file.c_str(), scope); },
              [](int32 slot) { return (void **)&modelList[slot].vertices; }, [](int32 slot) { return modelList[slot].scope; },
              [](int32 slot) { return modelList[slot].vertices[0].x / 256; } },
            // Made again with the vertex limit of its variant: a slot kept would keep its old limit.
            { "3D scene", DATASET_STG, nullptr, "", [this](const std::string &, int32 variant) { variantOfScene = variant; },
              [this](const std::string &file, uint8 scope) { return Create3DScene(file.c_str(), (uint16)(10 * variantOfScene), scope); },
              [](int32 slot) { return (void **)&scene3DList[slot].vertices; }, [](int32 slot) { return scene3DList[slot].scope; },
              [](int32 slot) { return (int32)scene3DList[slot].vertLimit / 10; } },
            { "sound effect", DATASET_SFX, "Data/SoundFX/", ".wav",
              [this](const std::string &file, int32 variant) {
                  Write("Data/SoundFX/" + file, MakeWav16(std::vector<int16_t>(100 * variant, 8000)));
              },
              [](const std::string &file, uint8 scope) {
                  LoadSfx(file.c_str(), 1, scope);
                  return GetSfx(file.c_str());
              },
              [](int32 slot) { return (void **)&sfxList[slot].buffer; }, [](int32 slot) { return sfxList[slot].scope; },
              [](int32 slot) { return (int32)(sfxList[slot].length / 100); } },
        };
    }

    // How many times the asset's file was read so far. A line of its own first, so that the log writes
    // out the count of a line repeated just before.
    int32 Reads(const PooledAsset &asset, const std::string &file) const
    {
        PrintLog(PRINT_NORMAL, "Counting reads of %s", file.c_str());
        return asset.folder ? TimesLoaded(asset.folder + file) : 0;
    }
};

} // namespace

// Every caller that empties a pool frees the asset slots whose data lies in it, whatever their scope:
// the slot is gone, a channel playing it has ended, and the next load reads the file again.
TEST_F(PoolEmptying, EveryCallerFreesTheAssetSlotsOfThePoolItEmpties)
{
    struct Caller {
        const char *name;
        std::vector<StorageDataSets> pools;
        std::function<void(StorageDataSets)> empty;
    } callers[] = {
        { "ClearStorage", { DATASET_STG, DATASET_TMP, DATASET_SFX }, [](StorageDataSets set) { ClearStorage(set); } },
        { "a scene load", { DATASET_TMP }, [](StorageDataSets) { LoadSceneAssets(); } },
        { "the main loop's mod reload", { DATASET_STG, DATASET_TMP, DATASET_SFX }, [this](StorageDataSets) { ReloadMods(); } },
        { "the mods loaded again", { DATASET_STG, DATASET_TMP, DATASET_SFX }, [](StorageDataSets) { LoadMods(false, false); } },
        { "a changed mod selection applied", { DATASET_SFX }, [](StorageDataSets) { ApplyModChanges(); } },
        { "the shut-down", { DATASET_STG, DATASET_TMP, DATASET_SFX },
          [](StorageDataSets) {
              UnloadMods();
              ReleaseStorage();
              // The next run's start.
              ASSERT_TRUE(InitStorage());
              AudioDeviceBase::InitAudioChannels();
          } },
    };
    for (const Caller &caller : callers) {
        for (const PooledAsset &asset : Assets()) {
            if (std::find(caller.pools.begin(), caller.pools.end(), asset.pool) == caller.pools.end())
                continue;
            SCOPED_TRACE(std::string(caller.name) + ", " + asset.kind + " in pool " + std::to_string(asset.pool));
            std::string file = std::string("Pool/Global") + asset.extension;
            asset.write(file, 1);
            int32 slot = asset.load(file, 1);
            ASSERT_GE(slot, 0);
            ASSERT_TRUE(StoragePoolHolds(asset.pool, *asset.block(slot)));
            int32 reads   = Reads(asset, file);
            int32 channel = asset.pool == DATASET_SFX ? PlaySfx((uint16)slot, 1, 0xFF) : -1;

            caller.empty(asset.pool);

            EXPECT_EQ(asset.scope(slot), 0);
            EXPECT_EQ(*asset.block(slot), nullptr);
            if (channel >= 0) {
                EXPECT_EQ(channels[channel].state, CHANNEL_IDLE);
                EXPECT_EQ(channels[channel].soundID, -1);
            }
            asset.write(file, 2);
            int32 again = asset.load(file, 1);
            ASSERT_GE(again, 0);
            EXPECT_EQ(asset.variant(again), 2);
            EXPECT_TRUE(OwnsStorageBlock(asset.block(again)));
            if (asset.folder) {
                EXPECT_EQ(Reads(asset, file), reads + 1);
            }
            ClearStorage(asset.pool);
        }
    }
}

// A new scene folder drops every kind's stage slots, and every channel playing a sound effect; what
// was loaded with global scope stays and keeps its blocks.
TEST_F(PoolEmptying, ANewSceneFolderDropsTheStageSlotsOfEveryKind)
{
    GenerateHashMD5(categories[0].hash, "Zone", 4);
    categories[0].sceneCount = 2;
    categories[0].sceneOffsetEnd = 1;
    const char *folders[] = { "Zone1", "Zone2" };
    for (int32 s = 0; s < 2; ++s) {
        GenerateHashMD5(scene[s].hash, folders[s], 5);
        snprintf(scene[s].folder, sizeof(scene[s].folder), "%s", folders[s]);
        snprintf(scene[s].id, sizeof(scene[s].id), "1");
    }
    sceneInfo.listData = scene;
    sceneInfo.listCategory = categories;
    sceneInfo.categoryCount = 1;
    sceneInfo.classCount = 0;
    sceneListLength = 2;
    categoryListLength = 1;
    currentSceneFolder[0] = 0;
    sceneInfo.listPos = 0;
    LoadSceneFolder();

    for (const PooledAsset &asset : Assets()) {
        SCOPED_TRACE(std::string(asset.kind) + " in pool " + std::to_string(asset.pool));
        std::string stageFile  = std::string("Pool/Stage") + asset.extension;
        std::string globalFile = std::string("Pool/Global") + asset.extension;
        asset.write(stageFile, 1);
        int32 stage = asset.load(stageFile, 2);
        asset.write(globalFile, 3);
        int32 global = asset.load(globalFile, 1);
        ASSERT_GE(stage, 0);
        ASSERT_GE(global, 0);
        int32 channel = asset.pool == DATASET_SFX ? PlaySfx((uint16)global, 1, 0xFF) : -1;

        sceneInfo.listPos = (uint16)(1 - sceneInfo.listPos);
        LoadSceneFolder();

        EXPECT_EQ(asset.scope(stage), 0);
        EXPECT_EQ(*asset.block(stage), nullptr);
        EXPECT_EQ(asset.scope(global), 1);
        EXPECT_TRUE(OwnsStorageBlock(asset.block(global)));
        EXPECT_EQ(asset.variant(global), 3);
        if (channel >= 0) {
            EXPECT_EQ(channels[channel].state, CHANNEL_IDLE);
        }
        ClearStorage(asset.pool);
    }
}
