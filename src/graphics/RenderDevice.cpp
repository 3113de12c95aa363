// The render device's backend-independent half: its state, the dimming, the quad table, the shader
// list and whether a window update rebuilds the window, at most once a frame for a frame's work.
#include "graphics/RenderDevice.hpp"
#include "core/SceneState.hpp"
#include "core/SettingsState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"

#include <cstring>

// The backend-independent half of the render device: its state (both halves' statics live here, so
// every build of the engine has them whichever window half it links), the dimming, the display-mode
// filter, the quad table, the screen-shader list and the choice between rebuilding the window and
// leaving it as it is, with the frame's one rebuild that a frame's work may ask for.

using namespace Zelk;

TouchInfo Zelk::touchInfo;
GraphicsHooks Zelk::graphicsHooks = {};

// ---- render device state ----
bool32 RenderDeviceBase::isRunning = false;
float RenderDeviceBase::viewSize[2] = { 0, 0 };
int32 RenderDeviceBase::displayWidth[DISPLAY_COUNT];
int32 RenderDeviceBase::displayHeight[DISPLAY_COUNT];
int32 RenderDeviceBase::displayCount = 0;
int32 RenderDeviceBase::lastShaderID = -1;
float RenderDeviceBase::textureSize[2] = { 512.0f, 256.0f };
float RenderDeviceBase::pixelSize[2] = { 424.0f, SCREEN_YSIZE };
uint8 RenderDeviceBase::startVertex_2P[2] = { 18, 24 };
uint8 RenderDeviceBase::startVertex_3P[3] = { 30, 36, 12 };
WindowBuild RenderDeviceBase::windowBuild = {};
int32 RenderDeviceBase::windowScreenSize[2] = { 0, 0 };
bool32 RenderDeviceBase::windowBuilt = false;
bool32 RenderDeviceBase::frameRebuiltWindow = false;
bool32 RenderDeviceBase::windowUpdateHeld = false;

GLFWwindow *RenderDevice::window = nullptr;
DisplayMode *RenderDevice::displayInfo = nullptr;
uint8 *RenderDevice::videoBuffer = nullptr;
int32 RenderDevice::monitorIndex = 0;
double RenderDevice::targetFreq = 1.0 / 60.0;
double RenderDevice::lastFrame = 0.0;
uint32 RenderDevice::imageTexture = 0;
uint32 RenderDevice::screenTextures[SCREEN_COUNT] = {};
uint32 RenderDevice::VBO = 0;

// ---- the scanline table ----
alignas(16) static uint8 scanlineTable[SCANLINE_COUNT * SCANLINE_INFO_SIZE];
ScanlineInfo *Zelk::scanlines = reinterpret_cast<ScanlineInfo *>(scanlineTable);
static_assert(sizeof(ScanlineInfo) == SCANLINE_INFO_SIZE);

// ---- screen shaders ----
ShaderEntry Zelk::shaderList[SHADER_COUNT];
int32 Zelk::shaderCount = 0;
int32 Zelk::userShaderCount = 0;

int32 Zelk::FindShader(const char *name)
{
    if (!name)
        return -1;
    int32 count = shaderCount < SHADER_COUNT ? shaderCount : SHADER_COUNT;
    for (int32 s = 0; s < count; ++s) {
        if (!strcmp(shaderList[s].name, name))
            return s;
    }
    return -1;
}

// ---- the quad table ----
// Each quad is two triangles: (right, bottom), (right, top), (left, top), (right, bottom),
// (left, bottom), (left, top); v = 0 is the frame buffer's first row, shown at the top.
#define ZELK_QUAD(l, r, b, t)                                                                        \
    { r, b, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f }, { r, t, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f },                  \
        { l, t, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f }, { r, b, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f },              \
        { l, b, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f }, { l, t, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f }

const RenderVertex Zelk::zelkGLVertexBuffer[RENDER_VERTEX_COUNT] = {
    ZELK_QUAD(-1.0f, 1.0f, -1.0f, 1.0f), // 0: one screen filling the picture
    ZELK_QUAD(-0.5f, 0.5f, 0.0f, 1.0f),  // 6: upper half, centred, half width
    ZELK_QUAD(-0.5f, 0.5f, -1.0f, 0.0f), // 12: lower half, centred, half width
    ZELK_QUAD(-1.0f, 1.0f, 0.0f, 1.0f),  // 18: upper half, full width
    ZELK_QUAD(-1.0f, 1.0f, -1.0f, 0.0f), // 24: lower half, full width
    ZELK_QUAD(-1.0f, 0.0f, 0.0f, 1.0f),  // 30: upper-left quarter
    ZELK_QUAD(0.0f, 1.0f, 0.0f, 1.0f),   // 36: upper-right quarter
    ZELK_QUAD(-1.0f, 0.0f, -1.0f, 0.0f), // 42: lower-left quarter
    ZELK_QUAD(0.0f, 1.0f, -1.0f, 0.0f),  // 48: lower-right quarter
    ZELK_QUAD(-1.0f, 1.0f, -1.0f, 1.0f), // 54: the image texture filling the picture
};

#undef ZELK_QUAD

// ---- dimming ----

void RenderDeviceBase::ProcessDimming()
{
    // Inactivity dimming: brighten back quickly after input, fade slowly once idle for dimLimit frames.
    if (videoSettings.dimTimer < videoSettings.dimLimit) {
        if (videoSettings.dimPercent < 1.0f) {
            videoSettings.dimPercent += 0.05f;
            if (videoSettings.dimPercent > 1.0f)
                videoSettings.dimPercent = 1.0f;
        }
    }
    else if (videoSettings.dimPercent > 0.25f) {
        videoSettings.dimPercent *= 0.9f;
    }
}

// ---- display modes ----

int32 Zelk::FilterDisplayModes(DisplayMode *modes, int32 count, int32 fsWidth, int32 fsHeight, bool32 *fsMatched)
{
    bool32 matched = false;
    int32 kept = 0;
    for (int32 m = 0; m < count; ++m) {
        DisplayMode mode = modes[m];
        int32 rate = mode.refreshRate;
        if (!(rate == 59 || rate == 60 || rate >= 120) || mode.height < 480)
            continue;
        // A 60 Hz mode right after a kept 59 Hz one is dropped, whatever the two sizes: a 59/60 Hz
        // pair keeps only the 59 Hz entry, which then stands for both.
        if (rate == 60 && kept > 0 && modes[kept - 1].refreshRate == 59)
            continue;
        modes[kept++] = mode;
        if (mode.width == fsWidth && mode.height == fsHeight)
            matched = true;
    }
    if (fsMatched)
        *fsMatched = matched;
    return kept;
}

// ---- the window's rebuild ----

namespace
{

// The settings a window build reads, as they stand now.
WindowBuild CurrentWindowBuild()
{
    WindowBuild build = {};
    build.windowed    = videoSettings.windowed;
    build.border      = videoSettings.border;
    build.exclusiveFS = videoSettings.exclusiveFS;
    build.fsWidth     = videoSettings.fsWidth;
    build.fsHeight    = videoSettings.fsHeight;
    build.winWidth    = videoSettings.winWidth;
    build.winHeight   = videoSettings.winHeight;
    build.pixWidth    = videoSettings.pixWidth;
    build.pixHeight   = videoSettings.pixHeight;
    build.maxPixWidth = customSettings.maxPixWidth;
    return build;
}

} // namespace

void RenderDeviceBase::NoteWindowBuild()
{
    windowBuild         = CurrentWindowBuild();
    windowScreenSize[0] = screens[0].size.x;
    windowScreenSize[1] = screens[0].size.y;
    windowBuilt         = true;
}

bool32 RenderDeviceBase::WindowWouldChange() { return !windowBuilt || !(CurrentWindowBuild() == windowBuild); }

bool32 RenderDeviceBase::UpdateWindow()
{
    // A rebuild destroys the window and its context and compiles every shader again: far more than
    // any frame's work. It is made only for a window that would differ from the one presenting.
    if (WindowWouldChange()) {
        RenderDevice::RefreshWindow();
        return true;
    }
    // The screens are sized to the window anew, as a rebuild sizes them (game logic may have resized
    // one); their pixels stay.
    for (int32 s = 0; s < SCREEN_COUNT; ++s)
        SetScreenSize((uint8)s, (uint16)windowScreenSize[0], (uint16)windowScreenSize[1]);
    return false;
}

void RenderDeviceBase::RequestWindowUpdate()
{
    if (frameRebuiltWindow && WindowWouldChange()) {
        windowUpdateHeld = true;
        return;
    }
    if (UpdateWindow())
        frameRebuiltWindow = true;
}

void RenderDeviceBase::BeginWindowFrame()
{
    frameRebuiltWindow = false;
    if (windowUpdateHeld) {
        windowUpdateHeld   = false;
        frameRebuiltWindow = UpdateWindow();
    }
}
