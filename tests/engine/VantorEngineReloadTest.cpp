// The main loop's mod reload and what was loaded with global scope before it: every kind of asset is
// loaded again from its file afterwards, and draws (or plays) what the file now holds.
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
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "engine/VantorEngine.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/Scene3D.hpp"
#include "graphics/Sprite.hpp"
#include "legacy/Legacy.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/ScreenProbe.hpp"
#include "support/TempFolder.hpp"
#include "support/TestRenderDevice.hpp"

#include <fstream>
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

    // How many times the log says the file was opened.
    int32 TimesLoaded(const std::string &path) const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::string line;
        int32 count = 0;
        while (std::getline(file, line)) {
            if (line.rfind("Loaded file ", 0) == 0 && line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
                ++count;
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
