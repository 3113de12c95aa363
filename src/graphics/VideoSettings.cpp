// Video settings by number, screen sizes, clip rectangles and screen layouts, and the display modes and monitors.
#include "core/EngineState.hpp"
#include "core/SettingsState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Zelk;

ScreenInfo Zelk::screens[SCREEN_COUNT];
ScreenInfo *Zelk::currentScreen = Zelk::screens;

VideoSettings Zelk::videoSettings = {
    .windowed = 1,
    .border = 1,
    .exclusiveFS = 0,
    .vsync = 0,
    .tripleBuffering = 0,
    .shaderSupport = 1,
    .fsWidth = 0,
    .fsHeight = 0,
    .refreshRate = 60,
    .winWidth = 424,
    .winHeight = 240,
    .pixWidth = 424,
    .pixHeight = SCREEN_YSIZE,
    .windowState = 0,
    .screenShader = 0,
    .screenCount = 1,
    .dimTimer = 0,
    .dimLimit = 0,
    .dimMax = 1.0f,
    .dimPercent = 1.0f,
    .viewportScaleX = 0,
    .viewportScaleY = 0,
    .viewportX = 0,
    .viewportY = 0,
};
VideoSettings Zelk::videoSettingsBackup;
bool32 Zelk::changedVideoSettings = false;


namespace
{

// Mode index of the device's usable full-screen modes (0 .. displayCount - 1).
void DisplayModeAt(int32 index, int32 *width, int32 *height, int32 *refreshRate)
{
    const DisplayMode *mode = &RenderDevice::displayInfo[index];
    *width = mode->width;
    *height = mode->height;
    *refreshRate = mode->refreshRate;
}

} // namespace

// ---- video settings ----

namespace
{

// A volume as game logic sees it: 1024 steps per 1.0. The float may come from the settings file,
// so the conversion is kept inside the int32 range.
int32 VolumeToSetting(float volume)
{
    double v = std::trunc((double)volume * 1024.0);
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32)v;
}

// Byte settings: "differs" compares the stored byte with the whole value, then the low 8 bits are kept.
void SetByteSetting(uint8 *field, int32 value, bool32 marksChanged)
{
    if (marksChanged && (int32)*field != value)
        changedVideoSettings = true;
    *field = (uint8)value;
}

void SetIntSetting(int32 *field, int32 value, bool32 marksChanged)
{
    if (marksChanged && *field != value)
        changedVideoSettings = true;
    *field = value;
}

void SetVolumeSetting(float *volume, int32 value)
{
    float v = (float)value * (1.0f / 1024.0f);
    if (v != *volume) {
        *volume = v;
        changedVideoSettings = true;
    }
}

} // namespace

int32 Zelk::GetVideoSetting(int32 id)
{
    switch (id) {
        case 0: return videoSettings.windowed;
        case 1: return videoSettings.border;
        case 2: return videoSettings.exclusiveFS;
        case 3: return videoSettings.vsync;
        case 4: return videoSettings.tripleBuffering;
        case 5: return videoSettings.winWidth;
        case 6: return videoSettings.winHeight;
        case 7: return videoSettings.fsWidth;
        case 8: return videoSettings.fsHeight;
        case 9: return videoSettings.refreshRate;
        case 10: return videoSettings.shaderSupport;
        case 11: return videoSettings.screenShader;
        case 12: return videoSettings.screenCount;
        case 13: return (int32)videoSettings.dimTimer;
        case 14: return engine.streamsEnabled;
        case 15: return VolumeToSetting(engine.streamVolume);
        case 16: return VolumeToSetting(engine.sfxVolume);
        case 17: return SKU::curSKU.language;
        case 20: return changedVideoSettings;
        default: return 0; // 18, 19, 21 and unknown ids
    }
}

void Zelk::SetVideoSetting(int32 id, int32 value)
{
    switch (id) {
        case 0: SetByteSetting(&videoSettings.windowed, value, true); break;
        case 1: SetByteSetting(&videoSettings.border, value, true); break;
        case 2: SetByteSetting(&videoSettings.exclusiveFS, value, true); break;
        case 3: SetByteSetting(&videoSettings.vsync, value, true); break;
        case 4: SetByteSetting(&videoSettings.tripleBuffering, value, true); break;
        case 5: SetIntSetting(&videoSettings.winWidth, value, true); break;
        case 6: SetIntSetting(&videoSettings.winHeight, value, true); break;
        case 7: videoSettings.fsWidth = value; break;
        case 8: videoSettings.fsHeight = value; break;
        case 9:
            // The frame cap waits 1 / refreshRate between frames: a rate below 1 would stop the frames.
            if (value >= 1)
                videoSettings.refreshRate = value;
            break;
        case 10: SetByteSetting(&videoSettings.shaderSupport, value, false); break;
        case 11: SetIntSetting(&videoSettings.screenShader, value, true); break;
        case 12:
            // The presentation reads one screen and one texture per counted screen: at most 4.
            videoSettings.screenCount = value < 0 ? 0 : (value > SCREEN_COUNT ? SCREEN_COUNT : value);
            break;
        case 13: videoSettings.dimLimit = (uint32)value; break;
        case 14:
            if (engine.streamsEnabled != (bool32)value)
                changedVideoSettings = true;
            engine.streamsEnabled = (bool32)value;
            break;
        case 15: SetVolumeSetting(&engine.streamVolume, value); break;
        case 16: SetVolumeSetting(&engine.sfxVolume, value); break;
        case 17: SKU::curSKU.language = value; break;
        case 18: videoSettingsBackup = videoSettings; break;
        case 19: {
            // windowState describes the window that exists now, not the one of the backup: restoring
            // it after a failed rebuild would present through a window that is gone.
            int32 windowState = videoSettings.windowState;
            videoSettings = videoSettingsBackup;
            videoSettings.windowState = windowState;
            changedVideoSettings = true;
            break;
        }
        case 20: changedVideoSettings = (bool32)value; break;
        case 21:
            if (graphicsHooks.saveSettings)
                graphicsHooks.saveSettings((bool32)value);
            break;
        default: break;
    }
}

void Zelk::UpdateGameWindow() { RenderDeviceBase::UpdateWindow(); }

// ---- screens ----

void Zelk::SetScreenSize(uint8 screenID, uint16 width, uint16 height)
{
    if (screenID >= SCREEN_COUNT)
        return;

    // The frame buffer holds 1280 x 240 pixels: larger sizes are capped to it.
    int32 w = width > SCREEN_XMAX ? SCREEN_XMAX : width;
    int32 h = (height > SCREEN_YSIZE ? SCREEN_YSIZE : height) & ~0xF;

    ScreenInfo *screen = &screens[screenID];
    screen->size.x = w;
    screen->size.y = h;
    screen->center.x = w / 2;
    screen->center.y = h / 2;
    screen->pitch = (w + 15) & ~0xF;
    screen->clipBoundX1 = 0;
    screen->clipBoundY1 = 0;
    screen->clipBoundX2 = w;
    screen->clipBoundY2 = h;
    screen->waterDrawPos = h;

    if (graphicsHooks.setLegacyScreenConstants)
        graphicsHooks.setLegacyScreenConstants(w, screen->pitch);
}

void Zelk::SetClipBounds(uint8 screenID, int32 x1, int32 y1, int32 x2, int32 y2)
{
    if (screenID >= SCREEN_COUNT)
        return;

    ScreenInfo *screen = &screens[screenID];
    // The screen's own size bounds the rectangle; it is itself kept within the frame buffer, should
    // game logic have written a size the buffer cannot hold.
    int32 w = screen->size.x < 0 ? 0 : (screen->size.x > SCREEN_XMAX ? SCREEN_XMAX : screen->size.x);
    int32 h = screen->size.y < 0 ? 0 : (screen->size.y > SCREEN_YSIZE ? SCREEN_YSIZE : screen->size.y);

    auto clamp = [](int32 v, int32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    screen->clipBoundX1 = clamp(x1, w);
    screen->clipBoundY1 = clamp(y1, h);
    screen->clipBoundX2 = clamp(x2, w);
    screen->clipBoundY2 = clamp(y2, h);
}

void Zelk::SetScreenVertices(uint8 start2P_1, uint8 start2P_2, uint8 start3P_1, uint8 start3P_2, uint8 start3P_3)
{
    // A screen quad is six vertices read from its start; a start past the last quad (54) would read
    // beyond the vertex table, so such a value leaves that screen's start as it was.
    auto store = [](uint8 *field, uint8 value) {
        if (value <= RENDER_VERTEX_COUNT - 6)
            *field = value;
    };
    store(&RenderDeviceBase::startVertex_2P[0], start2P_1);
    store(&RenderDeviceBase::startVertex_2P[1], start2P_2);
    store(&RenderDeviceBase::startVertex_3P[0], start3P_1);
    store(&RenderDeviceBase::startVertex_3P[1], start3P_2);
    store(&RenderDeviceBase::startVertex_3P[2], start3P_3);
}

void Zelk::GetDisplayInfo(int32 *displayID, int32 *width, int32 *height, int32 *refreshRate, char *text)
{
    if (!displayID)
        return;

    // The mode list and its count change together; without a list there are no modes.
    int32 count = RenderDevice::displayInfo ? RenderDeviceBase::displayCount : 0;
    if (count < 0)
        count = 0;
    int32 id = *displayID;

    if (id == -2) {
        id = 0;
        if (videoSettings.fsWidth && videoSettings.fsHeight) {
            id = count + 1;
            for (int32 m = 0; m < count; ++m) {
                int32 w = 0, h = 0, r = 0;
                DisplayModeAt(m, &w, &h, &r);
                if (w == videoSettings.fsWidth && h == videoSettings.fsHeight && r == videoSettings.refreshRate) {
                    id = m + 1;
                    break;
                }
            }
        }
        *displayID = id;
    }
    else if (id < 0) {
        id = count;
        *displayID = id;
    }
    else if (id > count) {
        id = 0;
        *displayID = 0;
    }

    // The configured size listed only at another refresh rate names no mode (one past the list):
    // it gets the default answer, as identifier 0 does.
    int32 w = 0, h = 0, r = 0;
    bool32 isMode = id >= 1 && id <= count;
    if (isMode)
        DisplayModeAt(id - 1, &w, &h, &r);

    if (width)
        *width = w;
    if (height)
        *height = h;
    if (refreshRate)
        *refreshRate = r;
    if (text) {
        if (isMode)
            snprintf(text, 0x28, "%ix%i @%iHz", w, h, r);
        else
            strcpy(text, "DEFAULT");
    }
}

void Zelk::GetWindowSize(int32 *width, int32 *height)
{
    // The monitors are asked now, so a mode changed since the window opened is what game logic sees.
    RenderDevice::GetWindowSize(width, height);
}
