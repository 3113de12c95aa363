#include <cstring>
#include <gtest/gtest.h>
#include "User/UserCore.hpp"
#include "core/EngineState.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "legacy/Legacy.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TestRenderDevice.hpp"

#include <memory>
#include <vector>

using namespace Zelk;

namespace
{

// Keeps every global the video API and the screen functions touch and puts it back afterwards.
class Drawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GenerateBlendLookupTable();
        saved.Save(videoSettings, videoSettingsBackup, changedVideoSettings, engine, SKU::curSKU, screens, currentScreen, validDraw,
                   gfxSurface, RenderDeviceBase::startVertex_2P, RenderDeviceBase::startVertex_3P, RenderDevice::displayInfo,
                   RenderDeviceBase::displayCount, RenderDeviceBase::displayWidth, RenderDeviceBase::displayHeight);
        savedLegacyWidth = Legacy::SCREEN_XSIZE;
        savedLegacyPitch = Legacy::GFX_LINESIZE;
    }
    void TearDown() override
    {
        saved.Restore();
        Legacy::SetScreenConstants(savedLegacyWidth, savedLegacyPitch);
    }

    ZelkTest::SavedGlobals saved;
    int32 savedLegacyWidth = 0, savedLegacyPitch = 0;
};

struct SettingCase {
    int32 id;
    int32 before; // written into the field first (through the same id, flag then cleared)
    int32 value;
    int32 readBack;
    bool32 changed;
};

} // namespace

TEST_F(Drawing, VideoSettingsByNumber)
{
    const SettingCase cases[] = {
        { 0, 0, 1, 1, true },
        { 0, 0, 256, 0, true },     // compared as a whole int, stored as its low byte
        { 1, 1, 1, 1, false },
        { 3, 1, 0x101, 1, true },
        { 4, 0, 1, 1, true },
        { 5, 424, 424, 424, false }, // equal window width: nothing changed
        { 5, 424, 848, 848, true },
        { 6, 240, 480, 480, true },
        { 7, 0, 1920, 1920, false },
        { 8, 0, 1080, 1080, false },
        { 9, 60, 120, 120, false },
        { 10, 1, 0x100, 0, false },
        { 11, 0, 2, 2, true },
        { 12, 1, 2, 2, false },
        { 12, 1, 9, 4, false },      // more screens than exist
        { 12, 1, -3, 0, false },
        { 14, 1, 0, 0, true },
        { 15, 1024, 512, 512, true },
        { 15, 512, 512, 512, false },
        { 16, 1024, 256, 256, true },
        { 17, 0, 3, 3, false },
    };

    for (const SettingCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
        SetVideoSetting(c.id, c.before);
        changedVideoSettings = false;
        SetVideoSetting(c.id, c.value);
        EXPECT_EQ(GetVideoSetting(c.id), c.readBack);
        EXPECT_EQ(changedVideoSettings, c.changed);
    }

    SetVideoSetting(15, 512);
    EXPECT_FLOAT_EQ(engine.streamVolume, 0.5f);

    // 13 reads the idle-frame counter but writes the dimming limit.
    videoSettings.dimTimer = 7;
    SetVideoSetting(13, 100);
    EXPECT_EQ(videoSettings.dimLimit, 100u);
    EXPECT_EQ(GetVideoSetting(13), 7);

    // 20 is the changed flag itself.
    SetVideoSetting(20, 1);
    EXPECT_EQ(GetVideoSetting(20), 1);
    SetVideoSetting(20, 0);
    EXPECT_EQ(changedVideoSettings, 0);

    // Ids outside 0-21 read 0 and write nothing.
    VideoSettings before = videoSettings;
    for (int32 id : { -1, 22, 1000, INT32_MIN }) {
        SetVideoSetting(id, 12345);
        EXPECT_EQ(GetVideoSetting(id), 0);
    }
    EXPECT_EQ(memcmp(&before, &videoSettings, sizeof(before)), 0);
    EXPECT_EQ(changedVideoSettings, 0);
    EXPECT_EQ(GetVideoSetting(18), 0);
    EXPECT_EQ(GetVideoSetting(19), 0);
    EXPECT_EQ(GetVideoSetting(21), 0);
}

// 21 asks for the settings file through the graphics hook (with its argument); without the hook
// nothing is written and nothing else changes.
TEST_F(Drawing, VideoSetting21SavesTheSettingsThroughTheHook)
{
    static std::vector<bool32> saves;
    saves.clear();
    ZelkTest::SavedGlobals hooks{ graphicsHooks };
    graphicsHooks.saveSettings = [](bool32 writeToFile) { saves.push_back(writeToFile); };
    SetVideoSetting(21, 1);
    SetVideoSetting(21, 0);
    EXPECT_EQ(saves, (std::vector<bool32>{ 1, 0 }));

    graphicsHooks.saveSettings = nullptr;
    VideoSettings before = videoSettings;
    SetVideoSetting(21, 1);
    EXPECT_EQ(saves.size(), 2u);
    EXPECT_EQ(memcmp(&before, &videoSettings, sizeof(before)), 0);
}

TEST_F(Drawing, VideoSettingsGuardTheFrameRateAndVolumeConversion)
{
    // A rate below 1 would stop the frame cap for good: it is not taken.
    SetVideoSetting(9, 0);
    SetVideoSetting(9, -60);
    EXPECT_EQ(GetVideoSetting(9), 60);

    // Volumes that the settings file can make huge still read back inside the int32 range.
    engine.streamVolume = 1e30f;
    EXPECT_EQ(GetVideoSetting(15), INT32_MAX);
    engine.sfxVolume = -1e30f;
    EXPECT_EQ(GetVideoSetting(16), INT32_MIN);
    engine.sfxVolume = 0.9999f;
    EXPECT_EQ(GetVideoSetting(16), 1023);
}

TEST_F(Drawing, BackupAndRestoreCoverTheWholeRecord)
{
    videoSettings.viewportX = 12.5f;
    videoSettings.dimMax = 0.5f;
    videoSettings.windowState = 1;
    SetVideoSetting(18, 0);
    VideoSettings backup = videoSettings;

    videoSettings.windowed = 0;
    videoSettings.winWidth = 1;
    videoSettings.viewportX = 0;
    videoSettings.dimMax = 1;
    changedVideoSettings = false;
    SetVideoSetting(19, 0);
    EXPECT_EQ(memcmp(&backup, &videoSettings, sizeof(backup)), 0);
    EXPECT_TRUE(changedVideoSettings);

    // A window that went away since the backup stays marked as gone.
    videoSettings.windowState = 0;
    SetVideoSetting(19, 0);
    EXPECT_EQ(videoSettings.windowState, 0);
    EXPECT_EQ(videoSettings.viewportX, 12.5f);
}

TEST_F(Drawing, SetScreenSize)
{
    struct {
        uint8 id;
        uint16 w, h;
        int32 sizeX, sizeY, pitch;
    } cases[] = {
        { 0, 400, 250, 400, 240, 400 },
        { 1, 321, 240, 321, 240, 336 },
        { 2, 424, 100, 424, 96, 432 },
        { 3, 5000, 0xFFFF, 1280, 240, 1280 }, // capped to the frame buffer
        { 0, 1279, 15, 1279, 0, 1280 },
        { 1, 0, 0, 0, 0, 0 },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        SetScreenSize(c.id, c.w, c.h);
        const ScreenInfo &s = screens[c.id];
        EXPECT_EQ(s.size.x, c.sizeX);
        EXPECT_EQ(s.size.y, c.sizeY);
        EXPECT_EQ(s.center.x, c.sizeX / 2);
        EXPECT_EQ(s.center.y, c.sizeY / 2);
        EXPECT_EQ(s.pitch, c.pitch);
        EXPECT_EQ(s.clipBoundX1, 0);
        EXPECT_EQ(s.clipBoundY1, 0);
        EXPECT_EQ(s.clipBoundX2, c.sizeX);
        EXPECT_EQ(s.clipBoundY2, c.sizeY);
        EXPECT_EQ(s.waterDrawPos, c.sizeY);
        // The legacy screen constants follow the width of the screen sized last.
        EXPECT_EQ(Legacy::SCREEN_XSIZE, c.sizeX);
        EXPECT_EQ(Legacy::GFX_LINESIZE, c.pitch);
    }

    // The frame buffer is left as it is; screens past the fourth do not exist.
    screens[0].frameBuffer[5] = 0x1234;
    SetScreenSize(0, 424, 240);
    EXPECT_EQ(screens[0].frameBuffer[5], 0x1234);
    auto before = std::make_unique<ScreenInfo[]>(SCREEN_COUNT);
    memcpy(before.get(), screens, sizeof(screens));
    SetScreenSize(4, 100, 100);
    SetScreenSize(255, 100, 100);
    EXPECT_EQ(memcmp(before.get(), screens, sizeof(screens)), 0);
}

TEST_F(Drawing, SetClipBoundsClampsIntoTheScreen)
{
    SetScreenSize(0, 424, 240);
    SetClipBounds(0, -5, 10, 9999, 300);
    EXPECT_EQ(screens[0].clipBoundX1, 0);
    EXPECT_EQ(screens[0].clipBoundY1, 10);
    EXPECT_EQ(screens[0].clipBoundX2, 424);
    EXPECT_EQ(screens[0].clipBoundY2, 240);

    // A reversed rectangle is kept (it clips everything).
    SetClipBounds(0, 300, 200, 100, 50);
    EXPECT_EQ(screens[0].clipBoundX1, 300);
    EXPECT_EQ(screens[0].clipBoundX2, 100);
    EXPECT_EQ(screens[0].clipBoundY1, 200);
    EXPECT_EQ(screens[0].clipBoundY2, 50);

    // A size game logic wrote past the buffer still bounds the rectangle by the buffer.
    screens[1].size.x = 100000;
    screens[1].size.y = -4;
    SetClipBounds(1, 0, 0, INT32_MAX, INT32_MAX);
    EXPECT_EQ(screens[1].clipBoundX2, SCREEN_XMAX);
    EXPECT_EQ(screens[1].clipBoundY2, 0);

    int32 x2 = screens[0].clipBoundX2;
    SetClipBounds(4, 0, 0, 1, 1);
    EXPECT_EQ(screens[0].clipBoundX2, x2);
}

TEST_F(Drawing, DrawBoundsNeverLeaveTheFrameBuffer)
{
    ScreenInfo &s = screens[2];
    SetScreenSize(2, 424, 240);
    DrawBounds b;
    GetDrawBounds(&s, &b);
    EXPECT_EQ(b.frameBuffer, s.frameBuffer);
    EXPECT_EQ(b.pitch, 432);
    EXPECT_EQ(b.x1, 0);
    EXPECT_EQ(b.y1, 0);
    EXPECT_EQ(b.x2, 424);
    EXPECT_EQ(b.y2, 240);

    // Garbage written into the record by hand.
    s.pitch = 5000;
    s.clipBoundX1 = -100;
    s.clipBoundY1 = INT32_MIN;
    s.clipBoundX2 = 99999;
    s.clipBoundY2 = 1000;
    GetDrawBounds(&s, &b);
    EXPECT_EQ(b.pitch, SCREEN_XMAX);
    EXPECT_EQ(b.x1, 0);
    EXPECT_EQ(b.y1, 0);
    EXPECT_EQ(b.x2, SCREEN_XMAX);
    EXPECT_EQ(b.y2, SCREEN_YSIZE);
    s.pitch = -16;
    GetDrawBounds(&s, &b);
    EXPECT_EQ(b.pitch, 0);
    EXPECT_EQ(b.x2, 0);
}

TEST_F(Drawing, FillScreen)
{
    SetScreenSize(0, 424, 240); // pitch 432: eight padding columns per row
    currentScreen = &screens[0];
    ScreenInfo &s = screens[0];
    for (uint16 &p : s.frameBuffer)
        p = 0xFFFF;

    // All alphas at or below 0: nothing, not even validDraw.
    validDraw = false;
    FillScreen(0x000000, 0, 0, 0);
    FillScreen(0xFFFFFF, -5, -1, 0);
    EXPECT_FALSE(validDraw);
    EXPECT_EQ(s.frameBuffer[0], 0xFFFF);

    // Red at full alpha over white: red 30, and green and blue one step darker at alpha 0.
    FillScreen(0xFF0000, 255, 0, 0);
    EXPECT_TRUE(validDraw);
    EXPECT_EQ(s.frameBuffer[0], 0xF79E);
    EXPECT_EQ(s.frameBuffer[431], 0xF79E);               // a padding column
    EXPECT_EQ(s.frameBuffer[432 * 240 - 1], 0xF79E);     // the last pixel of the screen
    EXPECT_EQ(s.frameBuffer[432 * 240], 0xFFFF);         // beyond size.y rows of pitch: untouched

    // Alpha above 255 counts as 255; each channel uses its own alpha.
    s.frameBuffer[0] = 0x0000;
    FillScreen(0xFFFFFF, 300, 128, 0);
    // r = blend[255][31] = 30; g = blend[128][31] = 15; b = blend[0][31] + blend[255][0] = 0.
    EXPECT_EQ(s.frameBuffer[0], (30 << 11) | (15 << 6) | 0);

    // A size and pitch set past the buffer by hand cover the buffer and no more.
    currentScreen = &screens[1];
    screens[1].size.y = 100000;
    screens[1].pitch = 100000;
    screens[2].frameBuffer[0] = 0x1234;
    FillScreen(0x000000, 255, 255, 255);
    EXPECT_EQ(screens[1].frameBuffer[SCREEN_XMAX * SCREEN_YSIZE - 1], 0x0000);
    EXPECT_EQ(screens[2].frameBuffer[0], 0x1234);
    screens[1].size.y = -3;
    validDraw = false;
    FillScreen(0x000000, 255, 255, 255);
    EXPECT_TRUE(validDraw);
}

TEST_F(Drawing, BlendTables)
{
    EXPECT_EQ(blendLookupTable[255 * 32 + 31], 30);
    EXPECT_EQ(blendLookupTable[128 * 32 + 31], 15);
    EXPECT_EQ(blendLookupTable[0 * 32 + 31], 0);
    EXPECT_EQ(subtractLookupTable[255 * 32 + 0], 30);
    EXPECT_EQ(subtractLookupTable[255 * 32 + 31], 0);
    EXPECT_EQ(rgb32To16_R[0xFF], 0xF800);
    EXPECT_EQ(rgb32To16_R[0x07], 0);
    EXPECT_EQ(rgb32To16_G[0xFF], 0x7E0);
    EXPECT_EQ(rgb32To16_G[0x04], 0x20);
    EXPECT_EQ(rgb32To16_B[0xFF], 0x1F);
    EXPECT_EQ(PackRGB565(0xAAFF00FF), 0xF81F); // the top byte is ignored
}

// Both packings give the same bits for every channel value while the tables hold what start-up
// builds; only the direct one ignores a table that game logic rewrote. Unpacking keeps each
// channel's top bits.
TEST_F(Drawing, RGB565PackingsAgreeAndUnpackKeepsTheTopBits)
{
    for (uint32 v = 0; v < 0x100; ++v) {
        for (uint32 colour : { v << 16, v << 8, v, v * 0x010101u }) {
            const uint16 packed = PackRGB565(colour);
            EXPECT_EQ(PackRGB565(colour, RGB565_DIRECT), packed) << std::hex << colour;
            EXPECT_EQ(PackRGB565((uint8)(colour >> 16), (uint8)(colour >> 8), (uint8)colour, RGB565_DIRECT), packed) << std::hex << colour;
            EXPECT_EQ(UnpackRGB565(packed), colour & 0xF8FCF8u) << std::hex << colour;
        }
    }
    const uint16 savedRed = rgb32To16_R[0xFF];
    rgb32To16_R[0xFF]     = 0;
    EXPECT_EQ(PackRGB565(0xFF0000), 0);
    EXPECT_EQ(PackRGB565(0xFF0000, RGB565_DIRECT), 0xF800);
    rgb32To16_R[0xFF] = savedRed;
}

TEST_F(Drawing, SystemSurfaces)
{
    memset(&gfxSurface[2], 0x5A, sizeof(GFXSurface));
    InitSystemSurfaces();

    uint32 hash[4];
    GenerateHashMD5(hash, "TileBuffer", 10);
    EXPECT_TRUE(HashMD5Equal(gfxSurface[0].hash, hash));
    EXPECT_EQ(gfxSurface[0].pixels, tilesetPixels);
    EXPECT_EQ(gfxSurface[0].width, 16);
    EXPECT_EQ(gfxSurface[0].height, 16384);
    EXPECT_EQ(gfxSurface[0].widthShift, 4);
    EXPECT_EQ(gfxSurface[0].scope, 1);

    GenerateHashMD5(hash, "EngineText", 10);
    EXPECT_TRUE(HashMD5Equal(gfxSurface[1].hash, hash));
    EXPECT_EQ(gfxSurface[1].pixels, devTextStencil);
    EXPECT_EQ(gfxSurface[1].width, 8);
    EXPECT_EQ(gfxSurface[1].height, 1024);
    EXPECT_EQ(gfxSurface[1].widthShift, 3);
    EXPECT_EQ(gfxSurface[1].scope, 1);
    // Glyph 'A' is the 8x8 block at rows 520-527 of the text sheet.
    EXPECT_EQ(gfxSurface[1].pixels + ('A' * 8 << gfxSurface[1].widthShift), devTextStencil + 64 * 'A');

    EXPECT_EQ(gfxSurface[2].width, 0x5A5A5A5A); // other slots are left alone
}

TEST_F(Drawing, ScreenVertices)
{
    SetScreenVertices(0, 6, 12, 18, 24);
    EXPECT_EQ(RenderDeviceBase::startVertex_2P[0], 0);
    EXPECT_EQ(RenderDeviceBase::startVertex_2P[1], 6);
    EXPECT_EQ(RenderDeviceBase::startVertex_3P[0], 12);
    EXPECT_EQ(RenderDeviceBase::startVertex_3P[1], 18);
    EXPECT_EQ(RenderDeviceBase::startVertex_3P[2], 24);

    // Starts that are not a quad's first vertex are taken as given; a start past the last quad
    // would read beyond the vertex table and leaves that screen's start unchanged.
    SetScreenVertices(7, 54, 55, 255, 3);
    EXPECT_EQ(RenderDeviceBase::startVertex_2P[0], 7);
    EXPECT_EQ(RenderDeviceBase::startVertex_2P[1], 54);
    EXPECT_EQ(RenderDeviceBase::startVertex_3P[0], 12);
    EXPECT_EQ(RenderDeviceBase::startVertex_3P[1], 18);
    EXPECT_EQ(RenderDeviceBase::startVertex_3P[2], 3);
}

TEST_F(Drawing, DisplayInfo)
{
    DisplayMode modes[3] = {
        { 1280, 720, 8, 8, 8, 60 },
        { 1920, 1080, 8, 8, 8, 59 },
        { 1920, 1080, 8, 8, 8, 144 },
    };
    RenderDevice::displayInfo = modes;
    RenderDeviceBase::displayCount = 3;

    struct {
        int32 idIn;
        int32 fsW, fsH, rate;
        int32 idOut, w, h, r;
        const char *text;
    } cases[] = {
        { 0, 0, 0, 60, 0, 0, 0, 0, "DEFAULT" },
        { 1, 0, 0, 60, 1, 1280, 720, 60, "1280x720 @60Hz" },
        { 3, 0, 0, 60, 3, 1920, 1080, 144, "1920x1080 @144Hz" },
        { 8, 0, 0, 60, 0, 0, 0, 0, "DEFAULT" },     // past the list: the default
        { -1, 0, 0, 60, 3, 1920, 1080, 144, "1920x1080 @144Hz" }, // the last mode
        { INT32_MIN, 0, 0, 60, 3, 1920, 1080, 144, "1920x1080 @144Hz" },
        { -2, 0, 0, 60, 0, 0, 0, 0, "DEFAULT" },    // no configured full-screen size
        { -2, 1920, 0, 60, 0, 0, 0, 0, "DEFAULT" },
        { -2, 1920, 1080, 59, 2, 1920, 1080, 59, "1920x1080 @59Hz" },
        { -2, 1920, 1080, 75, 4, 0, 0, 0, "DEFAULT" }, // the size listed at another rate: one past the list
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.idIn << " fs " << c.fsW << "x" << c.fsH << "@" << c.rate);
        videoSettings.fsWidth = c.fsW;
        videoSettings.fsHeight = c.fsH;
        videoSettings.refreshRate = c.rate;
        int32 id = c.idIn, w = -1, h = -1, r = -1;
        char text[40];
        memset(text, 'x', sizeof(text));
        GetDisplayInfo(&id, &w, &h, &r, text);
        EXPECT_EQ(id, c.idOut);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(r, c.r);
        EXPECT_STREQ(text, c.text);
    }

    // The widest text three int32 values can make fits the 40 bytes.
    DisplayMode wide = { INT32_MIN, INT32_MIN, 0, 0, 0, INT32_MIN };
    RenderDevice::displayInfo = &wide;
    RenderDeviceBase::displayCount = 1;
    char text[40];
    int32 id = 1;
    GetDisplayInfo(&id, nullptr, nullptr, nullptr, text);
    EXPECT_STREQ(text, "-2147483648x-2147483648 @-2147483648Hz");

    // No id pointer: nothing; null outputs are skipped; no mode list: only the default.
    GetDisplayInfo(nullptr, nullptr, nullptr, nullptr, nullptr);
    RenderDevice::displayInfo = nullptr;
    RenderDeviceBase::displayCount = 5;
    id = -1;
    GetDisplayInfo(&id, nullptr, nullptr, nullptr, text);
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(text, "DEFAULT");
}

// The monitors' modes as they are now: the sizes the device read at start-up are not the answer, so a
// mode change after start-up shows.
TEST_F(Drawing, WindowSizeIsTheTallestMonitor)
{
    for (int32 m = 0; m < DISPLAY_COUNT; ++m) {
        RenderDeviceBase::displayWidth[m] = 3840;
        RenderDeviceBase::displayHeight[m] = 2160;
    }
    ZelkTest::testDevice.monitorModes.clear();
    int32 w = -1, h = -1;
    GetWindowSize(&w, &h);
    EXPECT_EQ(w, 0); // no monitors
    EXPECT_EQ(h, 0);

    ZelkTest::testDevice.monitorModes = { { 1920, 1080 }, { 1280, 1440 }, { 2560, 1440 }, { 800, 600 } };
    GetWindowSize(&w, &h);
    EXPECT_EQ(w, 1280); // the first of the two tallest
    EXPECT_EQ(h, 1440);
    GetWindowSize(nullptr, &h);
    GetWindowSize(&w, nullptr);
    ZelkTest::testDevice.monitorModes.clear();
}
