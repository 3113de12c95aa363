#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include "GifWriter.hpp"
#include "PngWriter.hpp"
#include "WavWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Sprite.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"
#include "support/TestRenderDevice.hpp"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// A fresh user folder with Data/Sprites and Data/Images; the surface table, the scene state, the
// engine record, the video settings and the shader list are put back afterwards.
class SpriteSheet : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitStorage()); }

    void SetUp() override
    {
        std::filesystem::create_directories(dir + "/Data/Sprites");
        std::filesystem::create_directories(dir + "/Data/Images");
        saved.Save(useDataPack, gfxSurface);
        useDataPack   = false;

        memset(gfxSurface, 0, sizeof(gfxSurface));
        InitSystemSurfaces();
        saved.Save(sceneInfo, engine, videoSettings, shaderList, shaderCount, userShaderCount, engineDebugMode);
        engineDebugMode      = true;
        ZelkTest::testDevice.calls.clear();
    }
    void TearDown() override
    {
        for (int32 i = 2; i < SURFACE_COUNT; ++i)
            RemoveStorageEntry(&gfxSurface[i].pixels);
        saved.Restore();
        ZelkTest::testDevice.calls.clear();
    }

    // A sheet of random indices, written to Data/Sprites; returns its pixels.
    std::vector<uint8_t> WriteSheet(const std::string &name, int32 width, int32 height, uint32 seed = 1)
    {
        std::mt19937 rng(seed);
        std::vector<uint8_t> pixels((size_t)width * height);
        for (uint8_t &p : pixels)
            p = (uint8_t)(rng() % 32);
        std::vector<uint32_t> palette(32);
        for (int32 c = 0; c < 32; ++c)
            palette[c] = (uint32_t)c * 0x070503;
        EXPECT_TRUE(WriteBytesToFile(dir + "/Data/Sprites/" + name, MakeGif(width, height, palette, pixels)));
        return pixels;
    }
    void WriteImage(const std::string &name, int32 width, int32 height)
    {
        std::vector<uint8_t> samples((size_t)width * height * 4);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (uint8_t)(i * 13 + i / 4096);
        EXPECT_TRUE(WriteBytesToFile(dir + "/Data/Images/" + name, MakePng(width, height, samples)));
    }
    std::string Log()
    {
        std::ifstream in(dir + "/log.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool InPool(const void *p, StorageDataSets set)
    {
        const uint8 *start = (const uint8 *)dataStorage[set].memory;
        return p >= start && p < start + dataStorage[set].storageLimit;
    }
    static int32 FreeSlots()
    {
        int32 count = 0;
        for (const GFXSurface &s : gfxSurface)
            count += s.scope == SURFACE_SCOPE_NONE;
        return count;
    }
    static bool32 Skip() { return false; }
    static bool TextureUploaded()
    {
        for (const std::string &call : ZelkTest::testDevice.calls)
            if (call.rfind("SetupImageTexture", 0) == 0)
                return true;
        return false;
    }
    // Whether the test device notes texture uploads in its call list; where it does not, the upload
    // itself cannot be seen and only the state changes are checked.
    static bool DeviceRecordsUploads()
    {
        uint32 pixel = 0;
        RenderDevice::SetupImageTexture(1, 1, (uint8 *)&pixel);
        bool recorded = TextureUploaded();
        ZelkTest::testDevice.calls.clear();
        return recorded;
    }

    ZelkTest::UserFolder folder{ "sheet" };
    std::string dir = folder.Folder();
    ZelkTest::SavedGlobals saved;
};

} // namespace

// A sheet goes into the first free slot with its name hash, scope, size and shift; its pixels are
// decoded straight into stage-pool memory.
TEST_F(SpriteSheet, LoadsIntoFreeSlot)
{
    std::vector<uint8_t> pixels = WriteSheet("Player.gif", 512, 256);
    int32 id                    = LoadSpriteSheet("Player.gif", SURFACE_SCOPE_STAGE);
    ASSERT_EQ(id, 2);
    const GFXSurface &s = gfxSurface[id];
    uint32 hash[4];
    GenerateHashMD5(hash, "Player.gif", 10);
    EXPECT_TRUE(HashMD5Equal(s.hash, hash));
    EXPECT_EQ(s.scope, SURFACE_SCOPE_STAGE);
    EXPECT_EQ(s.width, 512);
    EXPECT_EQ(s.height, 256);
    EXPECT_EQ(s.widthShift, 9);
    ASSERT_NE(s.pixels, nullptr);
    EXPECT_TRUE(InPool(s.pixels, DATASET_STG));
    EXPECT_EQ(memcmp(s.pixels, pixels.data(), pixels.size()), 0);

    // The next sheet takes the next slot, in global scope.
    WriteSheet("Hud.gif", 64, 8, 2);
    EXPECT_EQ(LoadSpriteSheet("Hud.gif", SURFACE_SCOPE_GLOBAL), 3);
    EXPECT_EQ(gfxSurface[3].scope, SURFACE_SCOPE_GLOBAL);
}

// A name already present is found by its hash without reading the file again, whatever the scope
// asked for; names differing only in case are different sheets; the engine's own sheets are found
// by their names too.
TEST_F(SpriteSheet, FoundAgainByName)
{
    WriteSheet("Enemy.gif", 32, 32);
    WriteSheet("enemy.gif", 32, 32, 5);
    int32 id = LoadSpriteSheet("Enemy.gif", SURFACE_SCOPE_STAGE);
    ASSERT_GE(id, 2);
    std::filesystem::remove(dir + "/Data/Sprites/Enemy.gif");
    EXPECT_EQ(LoadSpriteSheet("Enemy.gif", SURFACE_SCOPE_STAGE), id);
    EXPECT_EQ(LoadSpriteSheet("Enemy.gif", SURFACE_SCOPE_GLOBAL), id);
    EXPECT_EQ(gfxSurface[id].scope, SURFACE_SCOPE_STAGE);

    int32 other = LoadSpriteSheet("enemy.gif", SURFACE_SCOPE_STAGE);
    EXPECT_GE(other, 2);
    EXPECT_NE(other, id);

    EXPECT_EQ(LoadSpriteSheet("TileBuffer", SURFACE_SCOPE_GLOBAL), 0);
    EXPECT_EQ(LoadSpriteSheet("EngineText", SURFACE_SCOPE_STAGE), 1);

    // A freed slot's leftover hash names nothing: the sheet is read again into a free slot.
    WriteSheet("Enemy.gif", 32, 32);
    RemoveStorageEntry(&gfxSurface[id].pixels);
    gfxSurface[id].scope = SURFACE_SCOPE_NONE;
    EXPECT_EQ(LoadSpriteSheet("Enemy.gif", SURFACE_SCOPE_STAGE), id);
    EXPECT_NE(gfxSurface[id].pixels, nullptr);
}

// widthShift counts the halvings of the width down to 1.
TEST_F(SpriteSheet, WidthShift)
{
    const int32 cases[][2] = { { 1, 0 }, { 2, 1 }, { 3, 1 }, { 100, 6 }, { 255, 7 }, { 256, 8 }, { 512, 9 }, { 1024, 10 } };
    for (const auto &c : cases) {
        std::string name = "w" + std::to_string(c[0]) + ".gif";
        WriteSheet(name, c[0], 2);
        int32 id = LoadSpriteSheet(name.c_str(), SURFACE_SCOPE_STAGE);
        ASSERT_GE(id, 0) << c[0];
        EXPECT_EQ(gfxSurface[id].width, c[0]);
        EXPECT_EQ(gfxSurface[id].widthShift, c[1]) << c[0];
    }
}

// Refusals leave the table as it was: a bad scope, a missing or unreadable file, no pixel memory in
// either pool, a full table.
TEST_F(SpriteSheet, Refusals)
{
    WriteSheet("Fine.gif", 16, 16);
    const int32 freeBefore = FreeSlots();
    for (uint8 scope : { 0, 3, 255 })
        EXPECT_EQ(LoadSpriteSheet("Fine.gif", scope), -1) << (int)scope;
    EXPECT_EQ(LoadSpriteSheet("Missing.gif", SURFACE_SCOPE_STAGE), -1);
    EXPECT_EQ(LoadSpriteSheet(nullptr, SURFACE_SCOPE_STAGE), -1);

    // A header and colours but no image.
    std::vector<uint8_t> file = MakeGif(16, 16, { 0, 0xFFFFFF }, std::vector<uint8_t>(256, 1));
    file.resize(13 + 6);
    ASSERT_TRUE(WriteBytesToFile(dir + "/Data/Sprites/Cut.gif", file));
    EXPECT_EQ(LoadSpriteSheet("Cut.gif", SURFACE_SCOPE_STAGE), -1);

    // 32767 x 32767 pixels fit neither pool.
    file    = MakeGif(16, 16, { 0, 0xFFFFFF }, std::vector<uint8_t>(256, 1));
    file[6] = file[8] = 0xFF;
    file[7] = file[9] = 0x7F;
    ASSERT_TRUE(WriteBytesToFile(dir + "/Data/Sprites/Huge.gif", file));
    EXPECT_EQ(LoadSpriteSheet("Huge.gif", SURFACE_SCOPE_STAGE), -1);

    EXPECT_EQ(FreeSlots(), freeBefore);
    for (int32 i = 2; i < SURFACE_COUNT; ++i)
        EXPECT_EQ(gfxSurface[i].pixels, nullptr);

    for (int32 i = 2; i < SURFACE_COUNT; ++i)
        gfxSurface[i].scope = SURFACE_SCOPE_GLOBAL;
    EXPECT_EQ(LoadSpriteSheet("Fine.gif", SURFACE_SCOPE_STAGE), -1);
    for (int32 i = 2; i < SURFACE_COUNT; ++i)
        gfxSurface[i].scope = SURFACE_SCOPE_NONE;
}

// A 1024 x 512 still goes to the image texture and the engine enters the still-image state with
// its way back stored; fades are per frame (fadeSpeed / 60).
TEST_F(SpriteSheet, LoadImageShowsStill)
{
    WriteImage("Title.png", 1024, 512);
    shaderCount     = 6;
    userShaderCount = 2;
    for (int32 s = 0; s < 6; ++s)
        snprintf(shaderList[s].name, sizeof(shaderList[s].name), "Shader%d", s);
    snprintf(shaderList[4].name, sizeof(shaderList[4].name), "RGB-Image");
    videoSettings.screenShader = 1;
    videoSettings.screenCount  = 2;
    videoSettings.dimMax       = 1.0f;
    sceneInfo.state            = STATE_RUNNING;

    const bool recorded = DeviceRecordsUploads();
    ASSERT_TRUE(LoadImage("Title.png", 2.0, 60.0, Skip));
    EXPECT_TRUE(TextureUploaded() || !recorded);
    EXPECT_EQ(sceneInfo.state, STATE_IMAGE);
    EXPECT_EQ(engine.storedState, STATE_RUNNING);
    EXPECT_EQ(engine.storedShaderID, 1);
    EXPECT_EQ(engine.displayTime, 2.0);
    EXPECT_EQ(engine.imageFadeSpeed, 1.0);
    EXPECT_EQ(engine.skipCallback, &Skip);
    EXPECT_EQ(videoSettings.dimMax, 0.0f);
    EXPECT_EQ(videoSettings.screenShader, 4);
    EXPECT_EQ(videoSettings.screenCount, 0);

    // While a still or a video shows, another still is refused and nothing changes.
    EngineCore engineBefore   = engine;
    VideoSettings videoBefore = videoSettings;
    for (uint8 state : { STATE_IMAGE, STATE_VIDEO }) {
        sceneInfo.state = state;
        ZelkTest::testDevice.calls.clear();
        EXPECT_FALSE(LoadImage("Title.png", 5.0, 1.0, nullptr));
        EXPECT_EQ(sceneInfo.state, state);
        EXPECT_EQ(engine.storedState, engineBefore.storedState);
        EXPECT_EQ(engine.storedShaderID, engineBefore.storedShaderID);
        EXPECT_EQ(engine.displayTime, engineBefore.displayTime);
        EXPECT_EQ(videoSettings.screenShader, videoBefore.screenShader);
        EXPECT_FALSE(TextureUploaded());
    }
}

// A readable picture of another size is still shown, after the log line, without touching the
// texture; a missing file changes nothing.
TEST_F(SpriteSheet, LoadImageOtherSizeAndMissing)
{
    WriteImage("Small.png", 320, 240);
    sceneInfo.state            = STATE_PAUSED;
    videoSettings.screenShader = 0;
    videoSettings.screenCount  = 1;

    EXPECT_FALSE(LoadImage("Missing.png", 1.0, 1.0, nullptr));
    EXPECT_EQ(sceneInfo.state, STATE_PAUSED);
    EXPECT_EQ(videoSettings.screenCount, 1);

    ASSERT_TRUE(LoadImage("Small.png", 3.0, 30.0, nullptr));
    EXPECT_FALSE(TextureUploaded());
    EXPECT_NE(Log().find("ERROR: Images must be 1024x512!"), std::string::npos);
    EXPECT_EQ(sceneInfo.state, STATE_IMAGE);
    EXPECT_EQ(engine.storedState, STATE_PAUSED);
    EXPECT_EQ(engine.imageFadeSpeed, 0.5);
    EXPECT_EQ(engine.skipCallback, nullptr);
    EXPECT_EQ(videoSettings.screenCount, 0);
}
