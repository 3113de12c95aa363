#pragma once
// The display's settings and the touch points on it: the video settings record (window, full screen,
// screen layout and shader, the dimming and the viewport) and the touch and mouse state. The render
// device, the settings file and game logic read and write the settings, the input pass maps the
// cursor through the viewport and counts the dimming's idle frames, and the window's mouse events and
// the input pass fill the touch points. graphics/ defines them; graphics/Drawing.hpp and
// graphics/RenderDevice.hpp include this header.

#include "core/Types.hpp"

namespace Zelk
{

// ---- the video settings ----

// Read and written by the settings file, the developer menu and game logic (by number).
struct VideoSettings {
    uint8 windowed;
    uint8 border;
    uint8 exclusiveFS;
    uint8 vsync;
    uint8 tripleBuffering;
    uint8 shaderSupport;
    int32 fsWidth;
    int32 fsHeight;
    int32 refreshRate;
    int32 winWidth;
    int32 winHeight;
    int32 pixWidth;
    int32 pixHeight;
    int32 windowState;
    int32 screenShader;
    int32 screenCount;
    uint32 dimTimer;
    uint32 dimLimit;
    float dimMax;
    float dimPercent;
    float viewportScaleX;
    float viewportScaleY;
    float viewportX;
    float viewportY;
};
static_assert(offsetof(VideoSettings, shaderSupport) == 5);
static_assert(offsetof(VideoSettings, fsWidth) == 8);
static_assert(offsetof(VideoSettings, windowState) == 36);
static_assert(offsetof(VideoSettings, screenCount) == 44);
static_assert(offsetof(VideoSettings, dimMax) == 56);
static_assert(offsetof(VideoSettings, viewportY) == 76);
static_assert(sizeof(VideoSettings) == 80);

extern VideoSettings videoSettings;

// ---- touch points ----

// Shared with game logic: field order and widths are fixed. Point 0 is the mouse.
struct TouchInfo {
    float x[0x10];
    float y[0x10];
    bool32 down[0x10];
    uint8 count;
};

extern TouchInfo touchInfo;

} // namespace Zelk
