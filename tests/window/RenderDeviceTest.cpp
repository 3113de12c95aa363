#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "scene/ModEvents.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"
#include "window/XTestKeys.hpp"

// The real render device in a real window (an X server such as Xvfb with Mesa's software
// rasteriser is enough; no window manager is needed). Pictures are read back from the window with
// glReadPixels and checked at points well inside each region, so filtering never decides a result.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#if ZELK_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

using namespace Zelk;
namespace fs = std::filesystem;

namespace
{

// The storage pools for the whole run, and one X connection held open throughout: an X server
// started without -noreset resets itself whenever its last client leaves and refuses connections
// meanwhile, which would fail the next test's window at random.
struct WindowEnvironment : ::testing::Environment {
    void SetUp() override
    {
        // The audio device opened by the start-up must never need a sound card here.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_TRUE(InitStorage());
        glfwSetErrorCallback([](int code, const char *text) { fprintf(stderr, "[GLFW] %d: %s\n", code, text); });

        if (!getenv("DISPLAY"))
            return;
        x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        auto openDisplay = x11 ? (void *(*)(const char *))dlsym(x11, "XOpenDisplay") : nullptr;
        for (int32 attempt = 0; openDisplay && !display && attempt < 50; ++attempt) {
            display = openDisplay(nullptr);
            if (!display)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void TearDown() override
    {
        auto closeDisplay = x11 ? (int (*)(void *))dlsym(x11, "XCloseDisplay") : nullptr;
        if (display && closeDisplay)
            closeDisplay(display);
        ReleaseStorage();
    }

    void *x11 = nullptr;
    void *display = nullptr;
};
const ::testing::Environment *const windowEnvironment = ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

const uint16 RED565 = 0xF800, GREEN565 = 0x07E0, BLUE565 = 0x001F, WHITE565 = 0xFFFF, YELLOW565 = 0xFFE0;

void PaintScreen(ScreenInfo *screen, uint16 colour)
{
    for (int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i)
        screen->frameBuffer[i] = colour;
}

// Top-left red, top-right green, bottom-left blue, bottom-right white: shows both the placement and
// the orientation of a screen.
void PaintQuadrants(ScreenInfo *screen)
{
    int32 w = screen->size.x, h = screen->size.y;
    for (int32 y = 0; y < h; ++y) {
        for (int32 x = 0; x < w; ++x) {
            uint16 c = y < h / 2 ? (x < w / 2 ? RED565 : GREEN565) : (x < w / 2 ? BLUE565 : WHITE565);
            screen->frameBuffer[y * screen->pitch + x] = c;
        }
    }
}

// The window's picture as last presented, with (0, 0) at the top-left. It is read from the back
// buffer: the software rasteriser presents by copying the back buffer into the window and keeps it,
// while its front buffer reads do not see the window's contents.
struct Picture {
    int32 width = 0, height = 0;
    std::vector<uint8> rgba;

    uint32 At(int32 x, int32 y) const
    {
        const uint8 *p = &rgba[((size_t)(height - 1 - y) * width + x) * 4];
        return ((uint32)p[0] << 16) | ((uint32)p[1] << 8) | p[2];
    }
};

Picture ReadWindow()
{
    Picture picture;
    glfwGetFramebufferSize(RenderDevice::window, &picture.width, &picture.height);
    picture.rgba.resize((size_t)picture.width * picture.height * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    return picture;
}

::testing::AssertionResult ColourNear(uint32 got, uint32 want, int32 tolerance = 10)
{
    for (int32 shift = 0; shift <= 16; shift += 8) {
        int32 a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (std::abs(a - b) > tolerance) {
            char text[64];
            snprintf(text, sizeof(text), "got %06X, want %06X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

void Present()
{
    RenderDevice::CopyFrameBuffer();
    RenderDevice::FlipScreen();
}

std::string ReadText(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> ShaderNames()
{
    std::vector<std::string> names;
    for (int32 s = 0; s < shaderCount; ++s)
        names.push_back(shaderList[s].name);
    return names;
}

// A fresh game folder holding the engine's own shader files, the user folder pointed at it, and the
// video settings of a plain window; everything is put back afterwards.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no X display: start one (Xvfb :77 &) and set DISPLAY";

        dir = folder.Folder();
        shaderDir = dir / "Data" / "Shaders" / "OGL";
        fs::create_directories(shaderDir);
        fs::copy(fs::path(ZELK_SOURCE_DIR) / "demo" / "Data" / "Shaders" / "OGL", shaderDir);

        saved.Save(videoSettings, changedVideoSettings, customSettings.maxPixWidth, modCallbackList[MODCB_SHADERS], touchInfo,
                   SKU::userCore, RenderDeviceBase::startVertex_2P);

        videoSettings.windowed = 1;
        videoSettings.border = 0;
        videoSettings.exclusiveFS = 0;
        videoSettings.vsync = 0;
        videoSettings.fsWidth = 0;
        videoSettings.fsHeight = 0;
        videoSettings.refreshRate = 60;
        videoSettings.pixWidth = 424;
        videoSettings.pixHeight = 240;
        videoSettings.screenShader = 0;
        videoSettings.screenCount = 1;
        videoSettings.dimTimer = 0;
        videoSettings.dimLimit = 1000000;
        customSettings.maxPixWidth = 0;
        modCallbackList[MODCB_SHADERS].clear();
    }

    void TearDown() override
    {
        if (dir.empty())
            return;
        Close();
        saved.Restore();
        RenderDeviceBase::isRunning = false;
    }

    bool32 Open(int32 width, int32 height)
    {
        Close();
        videoSettings.winWidth = width;
        videoSettings.winHeight = height;
        opened = RenderDevice::Init();
        return opened;
    }

    void Close()
    {
        if (opened) {
            ReleaseInputDevices();
            AudioDevice::Release();
        }
        RenderDevice::Release(false);
        opened = false;
    }

    std::string Log() { return ReadText(dir / "log.txt"); }

    ZelkTest::UserFolder folder{ "window" };
    ZelkTest::SavedGlobals saved;
    fs::path dir, shaderDir;
    bool32 opened = false;
};

} // namespace

// ---- opening the window ----

TEST_F(WindowTest, OpensWindowAndSizesScreensFromItsAspect)
{
    struct Case {
        int32 winW, winH, pixWidth, pixHeight, maxPixWidth;
        int32 width, height, pitch;
        float textureW;
    };
    const Case cases[] = {
        { 1280, 720, 424, 240, 0, 428, 240, 432, 512 },    // wider than 16:9 screens grow to fill
        { 1280, 720, 424, 240, 424, 424, 240, 432, 512 },  // ...unless capped
        { 1280, 240, 424, 240, 0, 1024, 240, 1024, 1024 }, // never wider than a screen texture
        { 640, 480, 5000, 1000, 0, 1024, 240, 1024, 1024 }, // sizes from a broken settings file stay in bounds
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.winW << "x" << c.winH << " pix " << c.pixWidth << "x" << c.pixHeight);
        videoSettings.pixWidth = c.pixWidth;
        videoSettings.pixHeight = c.pixHeight;
        customSettings.maxPixWidth = c.maxPixWidth;
        ASSERT_TRUE(Open(c.winW, c.winH)) << Log();

        ASSERT_NE(RenderDevice::window, nullptr);
        int32 w = 0, h = 0;
        glfwGetWindowSize(RenderDevice::window, &w, &h);
        EXPECT_EQ(w, c.winW);
        EXPECT_EQ(h, c.winH);
        EXPECT_EQ(videoSettings.windowState, 1);
        EXPECT_EQ(engine.gfxReady, 1);
        for (int32 s = 0; s < SCREEN_COUNT; ++s) {
            EXPECT_EQ(screens[s].size.x, c.width);
            EXPECT_EQ(screens[s].size.y, c.height);
            EXPECT_EQ(screens[s].pitch, c.pitch);
            EXPECT_EQ(screens[s].center.x, c.width / 2);
            EXPECT_EQ(screens[s].clipBoundX2, c.width);
            EXPECT_EQ(screens[s].waterDrawPos, c.height);
        }
        EXPECT_EQ(Legacy::SCREEN_XSIZE, c.width);
        EXPECT_EQ(RenderDeviceBase::textureSize[0], c.textureW);
        EXPECT_EQ(RenderDeviceBase::pixelSize[0], (float)c.width);
    }

    // The engine's own shader files give the whole list in its fixed order.
    EXPECT_EQ(ShaderNames(), (std::vector<std::string>{ "None", "Clean", "CRT-Pallum", "CRT-Pallum64", "YUV-420",
                                                        "YUV-422", "YUV-444", "RGB-Image" }));
    EXPECT_EQ(userShaderCount, 4);
    EXPECT_EQ(videoSettings.shaderSupport, 1);
    EXPECT_EQ(shaderList[0].linear, 0);
    EXPECT_EQ(shaderList[1].linear, 1);
    EXPECT_EQ(FindShader("RGB-Image"), 7);
    EXPECT_EQ(Log().find("compiling failed"), std::string::npos) << Log();
}

// Game logic asking for the window size gets the monitors' modes as they are now, not the sizes the
// device read when the window opened.
TEST_F(WindowTest, WindowSizeReadsTheMonitorsNow)
{
    ASSERT_TRUE(Open(424, 240)) << Log();
    GLFWmonitor *primary = glfwGetPrimaryMonitor();
    ASSERT_NE(primary, nullptr);
    const GLFWvidmode *mode = glfwGetVideoMode(primary);
    ASSERT_NE(mode, nullptr);

    ZelkTest::SavedGlobals displays(RenderDeviceBase::displayWidth, RenderDeviceBase::displayHeight);
    for (int32 m = 0; m < DISPLAY_COUNT; ++m) {
        RenderDeviceBase::displayWidth[m] = mode->width + 100;
        RenderDeviceBase::displayHeight[m] = mode->height + 100;
    }
    int32 w = 0, h = 0;
    GetWindowSize(&w, &h);
    displays.Restore();
    EXPECT_EQ(w, mode->width);
    EXPECT_EQ(h, mode->height);
}

TEST_F(WindowTest, WithoutDisplayInitFailsCleanly)
{
    std::string display = getenv("DISPLAY");
    unsetenv("DISPLAY");
    bool32 result = Open(424, 240);
    setenv("DISPLAY", display.c_str(), 1);

    EXPECT_FALSE(result);
    EXPECT_EQ(RenderDevice::window, nullptr);
    EXPECT_NE(Log().find("ERROR: no window can be opened"), std::string::npos) << Log();
    RenderDevice::Release(false); // the shut-down after a failed start-up touches no GL
    RenderDevice::FlipScreen();
    RenderDevice::ProcessEvents();
}

// ---- presentation ----

TEST_F(WindowTest, FrameShowsWithLetterAndPillarBoxing)
{
    struct Case {
        int32 winW, winH, maxPixWidth;
        int32 viewX, viewY, viewW, viewH; // the picture area, top-left origin
    };
    const Case cases[] = {
        { 848, 480, 0, 0, 0, 848, 480 },     // same aspect: the whole window
        { 800, 240, 424, 188, 0, 424, 240 }, // wider: bars left and right
        { 424, 400, 0, 0, 80, 424, 240 },    // taller: bars above and below
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.winW << "x" << c.winH);
        customSettings.maxPixWidth = c.maxPixWidth;
        ASSERT_TRUE(Open(c.winW, c.winH)) << Log();
        ASSERT_EQ(screens[0].size.x, 424);
        EXPECT_EQ(videoSettings.viewportX, (float)c.viewX);
        EXPECT_EQ(videoSettings.viewportY, (float)c.viewY);
        EXPECT_FLOAT_EQ(videoSettings.viewportScaleX, 1.0f / c.viewW);
        EXPECT_FLOAT_EQ(videoSettings.viewportScaleY, 1.0f / c.viewH);

        PaintQuadrants(&screens[0]);
        Present();
        Picture picture = ReadWindow();
        ASSERT_EQ(picture.width, c.winW);

        int32 left = c.viewX + c.viewW / 4, right = c.viewX + c.viewW * 3 / 4;
        int32 top = c.viewY + c.viewH / 4, bottom = c.viewY + c.viewH * 3 / 4;
        EXPECT_TRUE(ColourNear(picture.At(left, top), 0xFF0000));
        EXPECT_TRUE(ColourNear(picture.At(right, top), 0x00FF00));
        EXPECT_TRUE(ColourNear(picture.At(left, bottom), 0x0000FF));
        EXPECT_TRUE(ColourNear(picture.At(right, bottom), 0xFFFFFF));
        // Just inside the picture's corners, and the bars just outside them.
        EXPECT_TRUE(ColourNear(picture.At(c.viewX + 2, c.viewY + 2), 0xFF0000));
        EXPECT_TRUE(ColourNear(picture.At(c.viewX + c.viewW - 3, c.viewY + c.viewH - 3), 0xFFFFFF));
        if (c.viewX > 0) {
            EXPECT_TRUE(ColourNear(picture.At(c.viewX - 3, top), 0x000000));
            EXPECT_TRUE(ColourNear(picture.At(c.viewX + c.viewW + 2, bottom), 0x000000));
            EXPECT_TRUE(ColourNear(picture.At(5, 5), 0x000000));
        }
        if (c.viewY > 0) {
            EXPECT_TRUE(ColourNear(picture.At(left, c.viewY - 3), 0x000000));
            EXPECT_TRUE(ColourNear(picture.At(right, c.viewY + c.viewH + 2), 0x000000));
            EXPECT_TRUE(ColourNear(picture.At(5, c.winH - 5), 0x000000));
        }
    }

    // The brightness factor reaches the picture: dimmed to half, white shows as mid grey.
    videoSettings.dimPercent = 0.5f;
    Present();
    EXPECT_TRUE(ColourNear(ReadWindow().At(318, 280), 0x808080, 4));
}

TEST_F(WindowTest, ScreenCountsUseTheirQuads)
{
    ASSERT_TRUE(Open(848, 480)) << Log();
    const uint16 colours[4] = { RED565, GREEN565, BLUE565, YELLOW565 };
    for (int32 s = 0; s < SCREEN_COUNT; ++s)
        PaintScreen(&screens[s], colours[s]);
    std::vector<uint32> image(VIDEOBUFFER_WIDTH * VIDEOBUFFER_HEIGHT, 0xFF00FFFF); // cyan, as 0xAARRGGBB
    RenderDevice::SetupImageTexture(VIDEOBUFFER_WIDTH, VIDEOBUFFER_HEIGHT, (uint8 *)image.data());

    const uint32 R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, Y = 0xFFFF00, K = 0x000000, C = 0x00FFFF;
    struct Probe {
        int32 x, y;
        uint32 colour;
    };
    struct Case {
        int32 screenCount;
        uint8 start2P[2];
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        { 1, { 18, 24 }, { { 100, 100, R }, { 750, 400, R } } },
        { 2, { 18, 24 }, { { 100, 100, R }, { 750, 100, R }, { 100, 400, G }, { 750, 400, G } } },
        { 2, { 6, 12 }, { { 424, 100, R }, { 424, 400, G }, { 100, 100, K }, { 750, 400, K } } },
        { 3, { 18, 24 }, { { 212, 120, R }, { 636, 120, G }, { 424, 360, B }, { 100, 360, K }, { 750, 360, K } } },
        { 4, { 18, 24 }, { { 212, 120, R }, { 636, 120, G }, { 212, 360, B }, { 636, 360, Y } } },
        { 0, { 18, 24 }, { { 100, 100, C }, { 750, 400, C } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "screenCount " << c.screenCount << " start " << (int)c.start2P[0]);
        videoSettings.screenCount = c.screenCount;
        memcpy(RenderDeviceBase::startVertex_2P, c.start2P, 2);
        Present();
        Picture picture = ReadWindow();
        for (const Probe &p : c.probes)
            EXPECT_TRUE(ColourNear(picture.At(p.x, p.y), p.colour)) << "at " << p.x << "," << p.y;
    }

    // Counts the device has no quads for show the image rather than reading past the screens.
    videoSettings.screenCount = 9;
    Present();
    EXPECT_TRUE(ColourNear(ReadWindow().At(424, 240), C));
}

TEST_F(WindowTest, VideoFramesShowInColourThroughTheirShaders)
{
    ASSERT_TRUE(Open(848, 480)) << Log();
    videoSettings.screenCount = 0;

    // Left half red, right half blue, in studio-range Y'CbCr.
    const int32 w = 424, h = 240;
    struct Format {
        const char *shader;
        int32 chromaW, chromaH;
        void (*upload)(int32, int32, uint8 *, uint8 *, uint8 *, int32, int32, int32);
    };
    const Format formats[] = {
        { "YUV-420", w / 2, h / 2, RenderDevice::SetupVideoTexture_YUV420 },
        { "YUV-422", w / 2, h, RenderDevice::SetupVideoTexture_YUV422 },
        { "YUV-444", w, h, RenderDevice::SetupVideoTexture_YUV444 },
    };
    for (const Format &f : formats) {
        SCOPED_TRACE(f.shader);
        std::vector<uint8> y((size_t)w * h), cb((size_t)f.chromaW * f.chromaH), cr(cb.size());
        for (int32 row = 0; row < h; ++row)
            for (int32 x = 0; x < w; ++x)
                y[row * w + x] = x < w / 2 ? 81 : 41;
        for (int32 row = 0; row < f.chromaH; ++row) {
            for (int32 x = 0; x < f.chromaW; ++x) {
                bool leftHalf = x < f.chromaW / 2;
                cb[row * f.chromaW + x] = leftHalf ? 90 : 240;
                cr[row * f.chromaW + x] = leftHalf ? 240 : 110;
            }
        }
        videoSettings.screenShader = FindShader(f.shader);
        ASSERT_GE(videoSettings.screenShader, 0);
        f.upload(w, h, y.data(), cb.data(), cr.data(), w, f.chromaW, f.chromaW);
        Present();
        Picture picture = ReadWindow();
        EXPECT_TRUE(ColourNear(picture.At(212, 100), 0xFF0000, 12));
        EXPECT_TRUE(ColourNear(picture.At(212, 400), 0xFF0000, 12));
        EXPECT_TRUE(ColourNear(picture.At(636, 100), 0x0000FF, 12));
        EXPECT_TRUE(ColourNear(picture.At(636, 400), 0x0000FF, 12));
    }

    // A frame larger than the video buffer is cropped to it.
    std::vector<uint8> big((size_t)2048 * 1024, 128);
    RenderDevice::SetupVideoTexture_YUV444(2048, 1024, big.data(), big.data(), big.data(), 2048, 2048, 2048);
}

// ---- screen shaders ----

TEST_F(WindowTest, ModShadersJoinBeforeTheVideoShaders)
{
    fs::copy_file(shaderDir / "None.fs", shaderDir / "Mod-Sharp.fs");
    fs::copy_file(shaderDir / "Clean.fs", shaderDir / "Mod-Soft.fs");
    AddModCallback(MODCB_SHADERS, [](void *) {
        RenderDevice::LoadShader("Mod-Sharp", false);
        RenderDevice::LoadShader("Mod-Soft", true);
        RenderDevice::LoadShader("Clean", false); // already listed: nothing changes
    });
    ASSERT_TRUE(Open(424, 240)) << Log();

    EXPECT_EQ(ShaderNames(), (std::vector<std::string>{ "None", "Clean", "CRT-Pallum", "CRT-Pallum64", "Mod-Sharp",
                                                        "Mod-Soft", "YUV-420", "YUV-422", "YUV-444", "RGB-Image" }));
    EXPECT_EQ(userShaderCount, 6);
    EXPECT_EQ(shaderList[1].linear, 1);
    EXPECT_EQ(shaderList[5].linear, 1);
    EXPECT_EQ(FindShader("YUV-420"), 6);
    EXPECT_EQ(FindShader("RGB-Image"), 9);

    // The second build at start-up (after the mods are in) rebuilds the same list.
    RenderDevice::InitShaders();
    EXPECT_EQ(shaderCount, 10);
    EXPECT_EQ(userShaderCount, 6);
}

TEST_F(WindowTest, MissingOrBrokenShaderFilesCloseUpTheList)
{
    fs::remove(shaderDir / "CRT-Pallum64.fs");
    std::ofstream(shaderDir / "YUV-422.fs") << "void main() { this is not a shader }\n";
    videoSettings.screenShader = 12;
    ASSERT_TRUE(Open(848, 480)) << Log();

    EXPECT_EQ(ShaderNames(), (std::vector<std::string>{ "None", "Clean", "CRT-Pallum", "YUV-420", "YUV-444", "RGB-Image" }));
    EXPECT_EQ(userShaderCount, 3);
    EXPECT_EQ(FindShader("YUV-422"), -1);
    EXPECT_EQ(FindShader("YUV-444"), 4);
    EXPECT_EQ(videoSettings.screenShader, 0); // the stored selection named no entry
    EXPECT_NE(Log().find("Fragment shader compiling failed:\n"), std::string::npos);

    // Every shader that did build presents the picture.
    PaintQuadrants(&screens[0]);
    for (int32 s = 0; s < userShaderCount; ++s) {
        SCOPED_TRACE(shaderList[s].name);
        videoSettings.screenShader = s;
        Present();
        Picture picture = ReadWindow();
        EXPECT_TRUE(ColourNear(picture.At(212, 120), 0xFF0000, 40));
        EXPECT_TRUE(ColourNear(picture.At(636, 360), 0xFFFFFF, 40));
    }
    // A selection outside the built list presents with the first entry: just past it (the list's
    // count, an entry that was never built though the table has room for it), at the table's last
    // place, past the table, below it.
    ASSERT_LT(shaderCount, SHADER_COUNT - 1);
    for (int32 selection : { shaderCount, SHADER_COUNT - 1, 40, -1 }) {
        SCOPED_TRACE(selection);
        videoSettings.screenShader = selection;
        Present();
        EXPECT_TRUE(ColourNear(ReadWindow().At(636, 120), 0x00FF00));
    }
}

TEST_F(WindowTest, FallbackShaderPresentsWithoutShaderFiles)
{
    fs::remove_all(dir / "Data");
    ASSERT_TRUE(Open(848, 480)) << Log();

    EXPECT_EQ(videoSettings.shaderSupport, 0);
    EXPECT_EQ(shaderCount, 1);
    EXPECT_EQ(userShaderCount, 0);
    EXPECT_EQ(shaderList[0].linear, 0);
    EXPECT_EQ(FindShader("RGB-Image"), -1);
    EXPECT_EQ(Log().find("BACKUP"), std::string::npos) << Log();

    PaintQuadrants(&screens[0]);
    Present();
    Picture picture = ReadWindow();
    EXPECT_TRUE(ColourNear(picture.At(212, 120), 0xFF0000));
    EXPECT_TRUE(ColourNear(picture.At(636, 120), 0x00FF00));
    EXPECT_TRUE(ColourNear(picture.At(212, 360), 0x0000FF));
    EXPECT_TRUE(ColourNear(picture.At(636, 360), 0xFFFFFF));
}

// ---- window lifetime, callbacks and the frame cap ----

TEST_F(WindowTest, RefreshRebuildsWindowAndPicture)
{
    ASSERT_TRUE(Open(424, 240)) << Log();
    uint8 *videoBuffer = RenderDevice::videoBuffer;

    videoSettings.winWidth = 848;
    videoSettings.winHeight = 480;
    RenderDevice::RefreshWindow();

    ASSERT_NE(RenderDevice::window, nullptr);
    EXPECT_EQ(videoSettings.windowState, 1);
    int32 w = 0, h = 0;
    glfwGetWindowSize(RenderDevice::window, &w, &h);
    EXPECT_EQ(w, 848);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(shaderCount, 8);
    EXPECT_EQ(RenderDevice::videoBuffer, videoBuffer); // a playing video keeps its buffer

    PaintQuadrants(&screens[0]);
    Present();
    Picture picture = ReadWindow();
    EXPECT_TRUE(ColourNear(picture.At(212, 120), 0xFF0000));
    EXPECT_TRUE(ColourNear(picture.At(636, 360), 0xFFFFFF));

    // A window that cannot be made leaves presentation off without breaking the loop.
    videoSettings.winWidth = 0;
    RenderDevice::RefreshWindow();
    EXPECT_EQ(RenderDevice::window, nullptr);
    EXPECT_EQ(videoSettings.windowState, 0);
    RenderDeviceBase::isRunning = true;
    RenderDevice::ProcessEvents();
    Present();
    EXPECT_TRUE(RenderDeviceBase::isRunning);
}

// A window update rebuilds the window only when it would come out different: each window made logs
// its size once. After a window that could not be made, the next update makes one.
TEST_F(WindowTest, UpdateRebuildsOnlyAWindowThatWouldChange)
{
    ASSERT_TRUE(Open(424, 240)) << Log();
    const auto count = [this](const std::string &line) {
        const std::string log = Log();
        int32 n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    ASSERT_EQ(count("w: 424 h: 240 windowed: 1\n"), 1);

    UpdateGameWindow();
    SetVideoSetting(3, 1); // vsync: taken at start-up only
    UpdateGameWindow();
    EXPECT_EQ(count("w: "), 1);
    EXPECT_EQ(videoSettings.windowState, 1);

    videoSettings.winWidth = 848;
    UpdateGameWindow();
    UpdateGameWindow();
    EXPECT_EQ(count("w: 848 h: 240 windowed: 1\n"), 1);
    EXPECT_EQ(count("w: "), 2);
    int32 w = 0, h = 0;
    glfwGetWindowSize(RenderDevice::window, &w, &h);
    EXPECT_EQ(w, 848);

    // Back to the settings of the last window that was made: none presents now, so one is made.
    videoSettings.winWidth = 0;
    UpdateGameWindow();
    EXPECT_EQ(count("ERROR: [GLFW] window creation failed"), 1);
    EXPECT_EQ(videoSettings.windowState, 0);
    videoSettings.winWidth = 848;
    UpdateGameWindow();
    EXPECT_EQ(count("w: 848 h: 240 windowed: 1\n"), 2);
    EXPECT_EQ(videoSettings.windowState, 1);
}

TEST_F(WindowTest, CallbacksAndFrameCap)
{
    ASSERT_TRUE(Open(424, 240)) << Log();
    GLFWwindow *window = RenderDevice::window;

    // The window's callbacks are the device's own.
    EXPECT_EQ(glfwSetMouseButtonCallback(window, nullptr), (GLFWmousebuttonfun)RenderDevice::ProcessMouseEvent);
    EXPECT_EQ(glfwSetWindowFocusCallback(window, nullptr), (GLFWwindowfocusfun)RenderDevice::ProcessFocusEvent);
    EXPECT_EQ(glfwSetWindowMaximizeCallback(window, nullptr), (GLFWwindowmaximizefun)RenderDevice::ProcessMaximizeEvent);
    EXPECT_EQ(glfwSetKeyCallback(window, nullptr), (GLFWkeyfun)RenderDevice::ProcessKeyEvent);
    EXPECT_EQ(glfwSetJoystickCallback(nullptr), (GLFWjoystickfun)RenderDevice::ProcessJoystickEvent);

    // Mouse: the left button is touch point 0; other buttons and actions leave it alone.
    touchInfo = TouchInfo();
    RenderDevice::ProcessMouseEvent(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    EXPECT_EQ(touchInfo.down[0], 1u);
    EXPECT_EQ(touchInfo.count, 1);
    RenderDevice::ProcessMouseEvent(window, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    RenderDevice::ProcessMouseEvent(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_REPEAT, 0);
    EXPECT_EQ(touchInfo.down[0], 1u);
    EXPECT_EQ(touchInfo.count, 1);
    RenderDevice::ProcessMouseEvent(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ(touchInfo.down[0], 0u);
    EXPECT_EQ(touchInfo.count, 0);

    // Focus goes to the user core's flag (and needs no user core to be safe).
    SKU::userCore = nullptr;
    RenderDevice::ProcessFocusEvent(window, 0);
    SKU::UserCore core;
    SKU::userCore = &core;
    RenderDevice::ProcessFocusEvent(window, 0);
    EXPECT_EQ(core.focusState, 1);
    RenderDevice::ProcessFocusEvent(window, 1);
    EXPECT_EQ(core.focusState, 0);

    // Frame cap: nothing is due right after a frame; one frame period later a frame is due. A
    // refresh rate with no frame period paces at 60 frames per second. "Right after" holds while less
    // than a period has passed by the end of the check: a busy machine may hold this thread up longer.
    const auto nothingDueRightAfter = [] {
        const bool due = RenderDevice::CheckFPSCap();
        if (glfwGetTime() - RenderDevice::lastFrame < RenderDevice::targetFreq) {
            EXPECT_FALSE(due) << "a frame was due before its period passed";
        }
    };
    for (int32 rate : { 60, 0 }) {
        SCOPED_TRACE(rate);
        videoSettings.refreshRate = rate;
        RenderDevice::InitFPSCap();
        nothingDueRightAfter();
        EXPECT_DOUBLE_EQ(RenderDevice::targetFreq, 1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(RenderDevice::CheckFPSCap());
        RenderDevice::UpdateFPSCap();
        nothingDueRightAfter();
    }

    // Between frames the loop sleeps in the event wait instead of spinning: ten frames at the main
    // loop's cadence take ten periods or more, and the thread gives up the processor of its own accord
    // (a sleep) in them; a loop that only polls never does. It is counted, not timed, and at least
    // every other frame, as a thread held off the processor past its wait polls that frame instead.
    {
        videoSettings.refreshRate = 60;
        RenderDevice::InitFPSCap();
        auto sleeps = [] {
            rusage usage;
            getrusage(RUSAGE_THREAD, &usage);
            return (int64)usage.ru_nvcsw;
        };
        const double start = glfwGetTime();
        const int64 sleptBefore = sleeps();
        for (int32 frames = 0; frames < 10;) {
            RenderDevice::ProcessEvents();
            if (RenderDevice::CheckFPSCap()) {
                RenderDevice::UpdateFPSCap();
                ++frames;
            }
        }
        const int64 slept = sleeps() - sleptBefore;
        EXPECT_GE(glfwGetTime() - start, 10.0 / 60.0);
        EXPECT_GE(slept, 5);
    }

    // Closing the window stops the main loop.
    RenderDeviceBase::isRunning = true;
    RenderDevice::ProcessEvents();
    EXPECT_TRUE(RenderDeviceBase::isRunning);
    glfwSetWindowShouldClose(window, GLFW_TRUE);
    RenderDevice::ProcessEvents();
    EXPECT_FALSE(RenderDeviceBase::isRunning);
}

TEST_F(WindowTest, WindowKeysCycleShadersAndSwapFullScreen)
{
    ASSERT_TRUE(Open(424, 240));
    GLFWwindow *window = RenderDevice::window;
    auto press = [&](int32 key, int32 mods) {
        RenderDevice::ProcessKeyEvent(window, key, 0, GLFW_PRESS, mods);
        RenderDevice::ProcessKeyEvent(window, key, 0, GLFW_RELEASE, mods);
    };

    // F3 walks the selectable shaders only, also from a video shader's position.
    std::vector<int32> seen;
    for (int32 i = 0; i < 5; ++i) {
        press(GLFW_KEY_F3, 0);
        seen.push_back(videoSettings.screenShader);
    }
    EXPECT_EQ(seen, (std::vector<int32>{ 1, 2, 3, 0, 1 }));
    videoSettings.screenShader = FindShader("YUV-444");
    press(GLFW_KEY_F3, 0);
    EXPECT_EQ(videoSettings.screenShader, (6 + 1) % 4);
    videoSettings.screenShader = -3;
    press(GLFW_KEY_F3, 0);
    EXPECT_EQ(videoSettings.screenShader, 2);
    RenderDevice::ProcessKeyEvent(window, GLFW_KEY_F3, 0, GLFW_REPEAT, 0);
    EXPECT_EQ(videoSettings.screenShader, 2);

    // Alt+Enter swaps window and full screen without marking the swap for saving, and keeps a change
    // that was already waiting to be saved.
    for (bool32 pending : { false, true }) {
        changedVideoSettings = pending;
        press(GLFW_KEY_ENTER, GLFW_MOD_ALT);
        EXPECT_EQ(videoSettings.windowed, pending ? 1 : 0);
        EXPECT_EQ(changedVideoSettings, pending);
        ASSERT_NE(RenderDevice::window, nullptr);
        EXPECT_EQ(videoSettings.windowState, 1);
        EXPECT_EQ(glfwGetWindowMonitor(RenderDevice::window) != nullptr, !pending);
        window = RenderDevice::window;
    }
    changedVideoSettings = false;
}

// A real Alt+Enter typed on the X server: the key callback runs inside the window system's event
// polling, so the window it rebuilds must not be destroyed there; the rebuild follows the polling.
TEST_F(WindowTest, AltEnterTypedOnTheKeyboardRebuildsTheWindowAfterPolling)
{
#if !ZELK_HAVE_XTEST
    GTEST_SKIP() << "built without the X test extension (libxtst-dev)";
#else
    Display *x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    int32 eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(x);
        GTEST_SKIP() << "the X server has no test extension";
    }

    ASSERT_TRUE(Open(424, 240)) << Log();
    RenderDeviceBase::isRunning = true;
    ASSERT_TRUE(ZelkTest::WaitUntilShown(RenderDevice::window));
    glfwFocusWindow(RenderDevice::window);
    for (int32 i = 0; i < 20; ++i) {
        RenderDevice::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    for (int32 windowed : { 0, 1 }) {
        SCOPED_TRACE(windowed ? "back to a window" : "to full screen");
        GLFWwindow *before = RenderDevice::window;
        ASSERT_TRUE(ZelkTest::WaitUntilShown(before));
        // The pointer over the window gives it the keyboard, with or without the focus request.
        int32 wx = 0, wy = 0, ww = 0, wh = 0;
        glfwGetWindowPos(before, &wx, &wy);
        glfwGetWindowSize(before, &ww, &wh);
        XTestFakeMotionEvent(x, -1, wx + ww / 2, wy + wh / 2, 0);
        glfwFocusWindow(before);
        XSync(x, False);

        KeyCode alt = XKeysymToKeycode(x, XK_Alt_L), enter = XKeysymToKeycode(x, XK_Return);
        XTestFakeKeyEvent(x, alt, True, 0);
        XTestFakeKeyEvent(x, enter, True, 0);
        XTestFakeKeyEvent(x, enter, False, 0);
        XTestFakeKeyEvent(x, alt, False, 0);
        XSync(x, False);

        // Until the keys have come through; the limit (half a minute of passes) only stops a run they
        // never reach.
        for (int32 i = 0; i < 6000 && videoSettings.windowed != windowed; ++i) {
            RenderDevice::ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(videoSettings.windowed, windowed);
        ASSERT_NE(RenderDevice::window, nullptr);
        EXPECT_EQ(videoSettings.windowState, 1);
        EXPECT_EQ(glfwGetWindowMonitor(RenderDevice::window) != nullptr, !windowed);
        EXPECT_FALSE(changedVideoSettings);

        // The new window polls and presents as any other.
        for (int32 i = 0; i < 10; ++i) {
            RenderDevice::ProcessEvents();
            Present();
        }
        EXPECT_TRUE(RenderDeviceBase::isRunning);
    }
    XCloseDisplay(x);
#endif
}

// Window sizes from a hostile settings file: no larger than the largest display mode, with a line
// in the log; a size the X protocol cannot even carry would otherwise end the program.
TEST_F(WindowTest, HugeWindowSizesArePulledBackToTheDisplay)
{
    int32 modeW = 0, modeH = 0;
    glfwInit();
    int32 monitorCount = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&monitorCount);
    for (int32 m = 0; m < monitorCount; ++m) {
        int32 count = 0;
        const GLFWvidmode *modes = glfwGetVideoModes(monitors[m], &count);
        for (int32 i = 0; i < count; ++i) {
            modeW = std::max(modeW, modes[i].width);
            modeH = std::max(modeH, modes[i].height);
        }
    }
    ASSERT_GT(modeW, 0);

    struct Case {
        int32 w, h;
    };
    for (const Case &c : { Case{ 65536, 240 }, Case{ 32767, 32767 }, Case{ 424, 65536 } }) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        fs::remove(dir / "log.txt");
        ASSERT_TRUE(Open(c.w, c.h)) << Log();
        int32 w = 0, h = 0;
        glfwGetWindowSize(RenderDevice::window, &w, &h);
        EXPECT_EQ(w, std::min(c.w, modeW));
        EXPECT_EQ(h, std::min(c.h, modeH));
        EXPECT_EQ(videoSettings.winWidth, w);
        EXPECT_EQ(videoSettings.winHeight, h);
        EXPECT_EQ(videoSettings.windowState, 1);
        char line[160];
        snprintf(line, sizeof(line), "Window size %dx%d is larger than the display can show; using %dx%d\n", c.w, c.h,
                 std::min(c.w, modeW), std::min(c.h, modeH));
        EXPECT_NE(Log().find(line), std::string::npos) << Log();
        Present();
    }

    // A size that fits is left as it is, without a line.
    fs::remove(dir / "log.txt");
    ASSERT_TRUE(Open(424, 240));
    EXPECT_EQ(videoSettings.winWidth, 424);
    EXPECT_EQ(Log().find("larger than the display"), std::string::npos);
}

// Real key presses from the X server come through the window system's event polling: F3 moves to the
// next shader once, Alt+Enter rebuilds the window in full screen and back, keeping a change that was
// waiting to be saved, and the rebuilt window presents.
TEST_F(WindowTest, RealKeyPressesCycleShadersAndSwapFullScreen)
{
    ASSERT_TRUE(Open(424, 240)) << Log();
    SKU::UserCore core;
    SKU::userCore = &core;
    RenderDeviceBase::isRunning = true;
    // Main-loop passes (window events, the frame cap, presentation; no game frame) until `done` holds,
    // at most `limit` passes 10 ms apart. The limits of the waits for typed keys (3000 passes, half a
    // minute or more) only stop a run the keys never reach.
    auto pollUntil = [](const std::function<bool()> &done, int32 limit) {
        for (int32 i = 0; i < limit && !done(); ++i) {
            RunMainLoopPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };

    videoSettings.screenShader = 0;
    ASSERT_TRUE(ZelkTest::PressRealKeys(RenderDevice::window, { "F3" })) << "the X server has no test extension";
    EXPECT_TRUE(pollUntil([] { return videoSettings.screenShader != 0; }, 3000));
    pollUntil([] { return false; }, 10);
    EXPECT_EQ(videoSettings.screenShader, 1);

    changedVideoSettings = true;
    for (int32 windowed : { 0, 1 }) {
        SCOPED_TRACE(windowed ? "back to a window" : "to full screen");
        ASSERT_TRUE(ZelkTest::PressRealKeys(RenderDevice::window, { "Alt_L", "Return" }));
        EXPECT_TRUE(pollUntil([&] { return videoSettings.windowed == windowed && videoSettings.windowState == 1; }, 3000));
        pollUntil([] { return false; }, 10);
        ASSERT_NE(RenderDevice::window, nullptr);
        EXPECT_EQ(videoSettings.windowed, windowed);
        EXPECT_EQ(glfwGetWindowMonitor(RenderDevice::window) != nullptr, windowed == 0);
        EXPECT_TRUE(changedVideoSettings);
        EXPECT_EQ(videoSettings.screenShader, 1);

        PaintQuadrants(&screens[0]);
        Present();
        Picture picture = ReadWindow();
        EXPECT_TRUE(ColourNear(picture.At(picture.width / 4, picture.height / 4), 0xFF0000, 40));
        EXPECT_TRUE(ColourNear(picture.At(picture.width * 3 / 4, picture.height * 3 / 4), 0xFFFFFF, 40));
    }
    changedVideoSettings = false;
}

// A key held across a window rebuild stays held and is not pressed again: the new window never saw it
// pressed, so it reads held by the keyboard's own word, and the keyboard's repeat of it into the new
// window is the hold going on, for a game's key and a developer key (F3, the next shader) alike. Once
// released it reads released. Every frame of the hold is watched through the input pass: without
// repeat until a marker key typed after the rebuild has come through, with a quick repeat until the
// new window has had the held key's repeat (the keyboard repeats the key pressed last, so one key a
// case).
TEST_F(WindowTest, AKeyHeldAcrossARebuildStaysHeldAndIsNotPressedAgain)
{
    ASSERT_TRUE(Open(424, 240)) << Log();
    ZelkTest::SavedGlobals input(controller, SKU::keyState);
    controller[1].buttonA.keyMap = 'A';
    controller[1].buttonB.keyMap = 'B';
    int32 presses = 0, framesUp = 0;
    // One frame's input after the window's events (`poll`); `holding`: the game's key is held, and a
    // frame that reads it released counts.
    const auto frame = [&](bool holding, bool poll = true) {
        if (poll)
            RenderDevice::ProcessEvents();
        ProcessInput();
        presses += controller[0].buttonA.press;
        framesUp += holding && !controller[0].buttonA.down;
    };
    // Frames until `done`, each after the next event the window system sends (or a few milliseconds
    // without one); the limit of 3000 frames only stops a run the keys never reach.
    const auto framesUntil = [&](bool holding, const std::function<bool()> &done) {
        for (int32 i = 0; i < 3000 && !done(); ++i) {
            frame(holding);
            glfwWaitEventsTimeout(0.005);
        }
        return done();
    };
    unsigned delay = 0, interval = 0;
    ASSERT_TRUE(ZelkTest::SetRealRepeatRate(20, 10, &delay, &interval)) << "the X server has no test extension";
    // The pointer off the windows (they are centred): between a rebuild and the focus request, when no
    // window has the keyboard, the keys go to none. Else the new window would have a repeat under the
    // pointer first and then lose and take the focus, where the window system releases and presses the
    // key again as for any window that loses the focus.
    ASSERT_TRUE(ZelkTest::MoveRealPointer(0, 0));
    struct Released {
        unsigned delay, interval;
        ~Released()
        {
            for (const char *key : { "a", "b", "F3" }) {
                if (RenderDevice::window)
                    ZelkTest::SendRealKey(RenderDevice::window, key, false);
                ZelkTest::SetRealKeyRepeat(key, true);
            }
            unsigned ignored;
            ZelkTest::SetRealRepeatRate(delay, interval, &ignored, &ignored);
        }
    } released{ delay, interval };

    struct Case {
        const char *what;
        const char *key;
        int32 glfwKey;
        bool game; // bound to button A; else the developer key F3
        bool repeats;
    };
    const Case cases[] = {
        { "a game key that does not repeat", "a", GLFW_KEY_A, true, false },
        { "a game key that repeats", "a", GLFW_KEY_A, true, true },
        { "a developer key that repeats", "F3", GLFW_KEY_F3, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        presses = framesUp = 0;
        videoSettings.screenShader = 0;
        ASSERT_TRUE(ZelkTest::SetRealKeyRepeat(c.key, c.repeats));
        ASSERT_TRUE(ZelkTest::SendRealKey(RenderDevice::window, c.key, true));
        ASSERT_TRUE(framesUntil(false, [&] { return c.game ? controller[0].buttonA.down != 0 : videoSettings.screenShader == 1; }));

        videoSettings.winWidth = videoSettings.winWidth == 424 ? 848 : 424;
        UpdateGameWindow();
        ASSERT_NE(RenderDevice::window, nullptr);
        int32 width = 0, height = 0;
        glfwGetWindowSize(RenderDevice::window, &width, &height);
        ASSERT_EQ(width, videoSettings.winWidth) << "no new window";
        frame(c.game, false); // before the keyboard's next repeat can come
        if (c.repeats) {
            // The new window has seen the held key pressed: its repeat came into it.
            ASSERT_TRUE(ZelkTest::FocusRealWindow(RenderDevice::window));
            EXPECT_TRUE(framesUntil(c.game, [&] { return glfwGetKey(RenderDevice::window, c.glfwKey) == GLFW_PRESS; }));
        }
        else {
            ASSERT_TRUE(ZelkTest::SendRealKey(RenderDevice::window, "b", true));
            ASSERT_TRUE(ZelkTest::SendRealKey(RenderDevice::window, "b", false));
            bool markerSeen = false;
            EXPECT_TRUE(framesUntil(c.game, [&] { return markerSeen = markerSeen || controller[0].buttonB.press; }));
        }
        frame(c.game);
        EXPECT_EQ(presses, c.game ? 1 : 0);
        EXPECT_EQ(framesUp, 0) << "the held key read released";
        EXPECT_EQ(videoSettings.screenShader, c.game ? 0 : 1) << "F3 was pressed again";

        ASSERT_TRUE(ZelkTest::SendRealKey(RenderDevice::window, c.key, false));
        EXPECT_TRUE(framesUntil(false, [&] {
            return glfwGetKey(RenderDevice::window, c.glfwKey) == GLFW_RELEASE && controller[0].buttonA.down == 0;
        }))
            << "the released key stayed down";
        EXPECT_EQ(presses, c.game ? 1 : 0);
    }
}

// ---- backend-independent parts ----

TEST(RenderDeviceBaseTest, DimmingFadesWhenIdleAndRecoversOnInput)
{
    VideoSettings saved = videoSettings;
    videoSettings.dimLimit = 10;
    videoSettings.dimTimer = 10;
    videoSettings.dimPercent = 1.0f;

    std::vector<float> seen;
    for (int32 f = 0; f < 30; ++f) {
        RenderDeviceBase::ProcessDimming();
        seen.push_back(videoSettings.dimPercent);
    }
    EXPECT_FLOAT_EQ(seen[0], 0.9f);
    EXPECT_FLOAT_EQ(seen[1], 0.81f);
    EXPECT_FLOAT_EQ(seen[2], 0.729f);
    // It settles at the first value at or below 0.25.
    EXPECT_NEAR(seen.back(), 0.2288f, 0.0005f);
    EXPECT_FLOAT_EQ(seen[13], seen.back());
    EXPECT_GT(seen[12], 0.25f);

    // Input resets the idle counter: up by 0.05 a frame, never past 1.0.
    videoSettings.dimTimer = 0;
    RenderDeviceBase::ProcessDimming();
    EXPECT_NEAR(videoSettings.dimPercent, 0.2788f, 0.0005f);
    for (int32 f = 0; f < 20; ++f)
        RenderDeviceBase::ProcessDimming();
    EXPECT_EQ(videoSettings.dimPercent, 1.0f);

    // The counter and the limit compare unsigned: a limit above 2^31 is a long wait, not a dim.
    videoSettings.dimLimit = 0x80000000u;
    videoSettings.dimTimer = 5;
    RenderDeviceBase::ProcessDimming();
    EXPECT_EQ(videoSettings.dimPercent, 1.0f);
    videoSettings = saved;
}

TEST(RenderDeviceBaseTest, QuadTable)
{
    // Each quad: (right, bottom), (right, top), (left, top), (right, bottom), (left, bottom), (left, top).
    struct Quad {
        float l, r, b, t;
    };
    const Quad quads[10] = { { -1, 1, -1, 1 },  { -0.5f, 0.5f, 0, 1 }, { -0.5f, 0.5f, -1, 0 }, { -1, 1, 0, 1 },
                             { -1, 1, -1, 0 },  { -1, 0, 0, 1 },       { 0, 1, 0, 1 },          { -1, 0, -1, 0 },
                             { 0, 1, -1, 0 },   { -1, 1, -1, 1 } };
    const float u[6] = { 1, 1, 0, 1, 0, 0 }, v[6] = { 1, 0, 0, 1, 1, 0 };
    for (int32 q = 0; q < 10; ++q) {
        for (int32 i = 0; i < 6; ++i) {
            const RenderVertex &vertex = zelkGLVertexBuffer[q * 6 + i];
            SCOPED_TRACE(q * 6 + i);
            EXPECT_EQ(vertex.x, u[i] ? quads[q].r : quads[q].l);
            EXPECT_EQ(vertex.y, v[i] ? quads[q].b : quads[q].t);
            EXPECT_EQ(vertex.z, 1.0f);
            EXPECT_EQ(vertex.color, 0xFFFFFFFFu);
            EXPECT_EQ(vertex.u, u[i]);
            EXPECT_EQ(vertex.v, v[i]);
        }
    }
}
