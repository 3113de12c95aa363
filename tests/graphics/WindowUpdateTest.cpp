// A window update (UpdateGameWindow: game logic's table entry, the v4 ApplyWindowChanges and the
// developer menu's video page) on the test device, which records each rebuild: only a setting the
// window is built from rebuilds it, and an update that changes nothing sizes the screens anew.
#include "core/SettingsState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "legacy/Legacy.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TestRenderDevice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace Zelk;

namespace
{

class WindowUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.Save(videoSettings, customSettings.maxPixWidth, screens, RenderDeviceBase::windowBuild, RenderDeviceBase::windowScreenSize);
        savedLegacyWidth = Legacy::SCREEN_XSIZE;
        savedLegacyPitch = Legacy::GFX_LINESIZE;
        ZelkTest::ResetTestDevice();
        videoSettings.windowed     = 1;
        videoSettings.border       = 1;
        videoSettings.exclusiveFS  = 0;
        videoSettings.vsync        = 0;
        videoSettings.fsWidth      = 0;
        videoSettings.fsHeight     = 0;
        videoSettings.refreshRate  = 60;
        videoSettings.winWidth     = 848;
        videoSettings.winHeight    = 480;
        videoSettings.pixWidth     = 424;
        videoSettings.pixHeight    = 240;
        videoSettings.screenShader = 0;
        videoSettings.screenCount  = 1;
        customSettings.maxPixWidth = 0;
        for (int32 s = 0; s < SCREEN_COUNT; ++s) SetScreenSize((uint8)s, 424, 240);
    }
    void TearDown() override
    {
        saved.Restore();
        ZelkTest::ResetTestDevice();
        Legacy::SetScreenConstants(savedLegacyWidth, savedLegacyPitch);
    }

    static int32 Rebuilds() { return (int32)std::count(ZelkTest::testDevice.calls.begin(), ZelkTest::testDevice.calls.end(), "RefreshWindow"); }

    ZelkTest::SavedGlobals saved;
    int32 savedLegacyWidth = 0, savedLegacyPitch = 0;
};

} // namespace

TEST_F(WindowUpdate, OnlyASettingTheWindowIsBuiltFromRebuildsIt)
{
    struct Case {
        const char *what;
        void (*change)();
        int32 rebuilds;
    };
    const Case cases[] = {
        { "nothing", [] {}, 0 },
        { "full screen", [] { videoSettings.windowed = 0; }, 1 },
        { "border", [] { videoSettings.border = 0; }, 1 },
        { "exclusive full screen", [] { videoSettings.exclusiveFS = 1; }, 1 },
        { "full-screen width", [] { videoSettings.fsWidth = 1920; }, 1 },
        { "full-screen height", [] { videoSettings.fsHeight = 1080; }, 1 },
        { "window width", [] { videoSettings.winWidth = 1272; }, 1 },
        { "window height", [] { videoSettings.winHeight = 720; }, 1 },
        { "screen width", [] { videoSettings.pixWidth = 400; }, 1 },
        { "screen height", [] { videoSettings.pixHeight = 224; }, 1 },
        { "screen width cap", [] { customSettings.maxPixWidth = 400; }, 1 },
        // A rebuilt window keeps the swap interval and frame rate of start-up, and the next frame
        // applies a shader or a screen count: none of them is a reason to rebuild.
        { "vsync", [] { videoSettings.vsync = 1; }, 0 },
        { "refresh rate", [] { videoSettings.refreshRate = 120; }, 0 },
        { "screen shader", [] { videoSettings.screenShader = 2; }, 0 },
        { "screen count", [] { videoSettings.screenCount = 2; }, 0 },
        { "triple buffering", [] { videoSettings.tripleBuffering = 1; }, 0 },
        { "dimming", [] { videoSettings.dimPercent = 0.5f; }, 0 },
    };
    const VideoSettings start = videoSettings;
    const int32 startCap      = customSettings.maxPixWidth;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        videoSettings              = start;
        customSettings.maxPixWidth = startCap;
        UpdateGameWindow(); // the window presents, built from the start settings
        ZelkTest::testDevice.calls.clear();

        c.change();
        UpdateGameWindow();
        EXPECT_EQ(Rebuilds(), c.rebuilds);
        // Built from the new settings, the window is not built again for them.
        UpdateGameWindow();
        UpdateGameWindow();
        EXPECT_EQ(Rebuilds(), c.rebuilds);
    }
}

TEST_F(WindowUpdate, WithoutAPresentingWindowEveryUpdateBuildsOne)
{
    // None built yet, and after a release: the update builds one whatever the settings.
    UpdateGameWindow();
    EXPECT_EQ(Rebuilds(), 1);
    RenderDevice::Release(true);
    UpdateGameWindow();
    UpdateGameWindow();
    EXPECT_EQ(Rebuilds(), 2);
}

TEST_F(WindowUpdate, AnUpdateThatChangesNothingSizesTheScreensToTheWindow)
{
    UpdateGameWindow();
    ZelkTest::testDevice.calls.clear();

    SetScreenSize(0, 320, 224);
    SetScreenSize(3, 256, 240);
    SetClipBounds(1, 10, 10, 100, 100);
    screens[1].waterDrawPos = 50;
    screens[0].frameBuffer[5] = 0x1234;
    UpdateGameWindow();
    EXPECT_EQ(Rebuilds(), 0);
    for (int32 s = 0; s < SCREEN_COUNT; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(screens[s].size.x, 424);
        EXPECT_EQ(screens[s].size.y, 240);
        EXPECT_EQ(screens[s].pitch, 432);
        EXPECT_EQ(screens[s].clipBoundX1, 0);
        EXPECT_EQ(screens[s].clipBoundY1, 0);
        EXPECT_EQ(screens[s].clipBoundX2, 424);
        EXPECT_EQ(screens[s].clipBoundY2, 240);
        EXPECT_EQ(screens[s].waterDrawPos, 240);
    }
    EXPECT_EQ(Legacy::SCREEN_XSIZE, 424);
    EXPECT_EQ(screens[0].frameBuffer[5], 0x1234) << "the pixels stay";
}
