#include "Zelk.hpp"

#include <cmath>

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

GFXSurface Zelk::gfxSurface[SURFACE_COUNT];
uint8 Zelk::tilesetPixels[TILESET_SIZE * 4];
uint8 Zelk::devTextStencil[8 * 8 * 0x80];

uint16 Zelk::rgb32To16_R[0x100];
uint16 Zelk::rgb32To16_G[0x100];
uint16 Zelk::rgb32To16_B[0x100];
uint16 Zelk::blendLookupTable[0x100 * 0x20];
uint16 Zelk::subtractLookupTable[0x100 * 0x20];

bool32 Zelk::validDraw = false;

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
        case 21: SaveSettingsINI((bool32)value); break;
        default: break;
    }
}

void Zelk::UpdateGameWindow() { RenderDevice::RefreshWindow(); }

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

    Legacy::SetScreenConstants(w, screen->pitch);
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
    // The monitors' current mode sizes as the device last read them (unused places are 0): the
    // first of the tallest wins.
    int32 w = 0, h = 0;
    for (int32 m = 0; m < DISPLAY_COUNT; ++m) {
        if (RenderDeviceBase::displayHeight[m] > h) {
            w = RenderDeviceBase::displayWidth[m];
            h = RenderDeviceBase::displayHeight[m];
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void Zelk::GetDrawBounds(const ScreenInfo *screen, DrawBounds *bounds)
{
    int32 pitch = screen->pitch < 0 ? 0 : (screen->pitch > SCREEN_XMAX ? SCREEN_XMAX : screen->pitch);
    auto clamp = [](int32 v, int32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };

    bounds->frameBuffer = (uint16 *)screen->frameBuffer;
    bounds->pitch = pitch;
    bounds->x1 = clamp(screen->clipBoundX1, pitch);
    bounds->y1 = clamp(screen->clipBoundY1, SCREEN_YSIZE);
    bounds->x2 = clamp(screen->clipBoundX2, pitch);
    bounds->y2 = clamp(screen->clipBoundY2, SCREEN_YSIZE);
}

// ---- surfaces ----

void Zelk::InitSystemSurfaces()
{
    GFXSurface *tiles = &gfxSurface[0];
    GenerateHashMD5(tiles->hash, "TileBuffer", 10);
    tiles->width = 16;
    tiles->height = 16384;
    tiles->widthShift = 4;
    tiles->scope = 1;
    tiles->pixels = tilesetPixels;

    GFXSurface *text = &gfxSurface[1];
    GenerateHashMD5(text->hash, "EngineText", 10);
    text->width = 8;
    text->height = 1024;
    text->widthShift = 3;
    text->scope = 1;
    text->pixels = devTextStencil;
}

// ---- tables ----

void Zelk::GenerateBlendLookupTable()
{
    for (int32 a = 0; a < 0x100; ++a) {
        for (int32 v = 0; v < 0x20; ++v) {
            blendLookupTable[a * 0x20 + v] = (uint16)((a * v) >> 8);
            subtractLookupTable[a * 0x20 + v] = (uint16)((a * (0x1F - v)) >> 8);
        }
    }

    for (int32 i = 0; i < 0x100; ++i) {
        rgb32To16_R[i] = (uint16)((i << 8) & 0xF800);
        rgb32To16_G[i] = (uint16)((i << 3) & 0x7E0);
        rgb32To16_B[i] = (uint16)(i >> 3);
    }
}

// ---- inks ----

bool32 Zelk::PrepareInk(InkState *state, int32 ink, int32 alpha)
{
    switch (ink) {
        case INK_ALPHA:
            if (alpha > 0xFF)
                ink = INK_NONE;
            else if (alpha < 1)
                return false;
            break;

        case INK_ADD:
        case INK_SUBTRACT:
            if (alpha > 0xFF)
                alpha = 0xFF;
            else if (alpha < 1)
                return false;
            break;

        case INK_TINT:
            if (!tintLookupTable)
                return false;
            break;

        default: break;
    }

    // Inks that ignore alpha still get valid rows.
    if (alpha < 0)
        alpha = 0;
    else if (alpha > 0xFF)
        alpha = 0xFF;

    state->ink = ink;
    state->keep = 0xFF - alpha;
    state->alphaRow = &blendLookupTable[alpha * 0x20];
    state->invAlphaRow = &blendLookupTable[(0xFF - alpha) * 0x20];
    state->subRow = &subtractLookupTable[alpha * 0x20];
    state->tintTable = tintLookupTable;
    state->mask = maskColor;
    SetInkColor(state, 0);
    return true;
}

void Zelk::SetInkColor(InkState *state, uint16 color)
{
    const uint16 *a = state->alphaRow;
    const uint16 *s = state->subRow;
    int32 r = color >> 11, g = (color >> 6) & 0x1F, b = color & 0x1F;

    state->color = color;
    if (state->ink == INK_SUBTRACT) {
        state->srcR = s[r] << 11;
        state->srcG = s[g] << 6;
        state->srcB = s[b];
    }
    else {
        state->srcR = a[r] << 11;
        state->srcG = a[g] << 6;
        state->srcB = a[b];
    }
    state->alphaSrc = (uint16)((a[r] << 11) | (a[g] << 6) | a[b]);
}

void Zelk::FillScreen(uint32 colour, int32 alphaR, int32 alphaG, int32 alphaB)
{
    auto clampAlpha = [](int32 a) { return a < 0 ? 0 : (a > 0xFF ? 0xFF : a); };
    alphaR = clampAlpha(alphaR);
    alphaG = clampAlpha(alphaG);
    alphaB = clampAlpha(alphaB);
    if (alphaR + alphaG + alphaB == 0 || !currentScreen)
        return;

    validDraw = true;

    // All three channels of the colour go through the blue table: each is its byte >> 3.
    const int32 fr = blendLookupTable[alphaR * 0x20 + rgb32To16_B[(colour >> 16) & 0xFF]];
    const int32 fg = blendLookupTable[alphaG * 0x20 + rgb32To16_B[(colour >> 8) & 0xFF]];
    const int32 fb = blendLookupTable[alphaB * 0x20 + rgb32To16_B[colour & 0xFF]];

    // Every row of the screen, pitch padding included; a size or pitch that game logic set beyond
    // the frame buffer covers the buffer and no more.
    int64 count = (int64)currentScreen->size.y * currentScreen->pitch;
    if (count <= 0)
        return;
    if (count > SCREEN_XMAX * SCREEN_YSIZE)
        count = SCREEN_XMAX * SCREEN_YSIZE;

    // blend[a][v] is exactly (a * v) >> 8, so the destination's share is computed rather than
    // looked up: the same values, in a loop the compiler can run several pixels at a time.
    // Every product (at most 255 x 31) fits 16 bits, which lets the loop use 16-bit lanes.
    const uint16 keepR = (uint16)(0xFF - alphaR), keepG = (uint16)(0xFF - alphaG), keepB = (uint16)(0xFF - alphaB);
    const uint16 src = (uint16)((fr << 11) | (fg << 6) | fb);
    uint16 *pixels = currentScreen->frameBuffer;
    for (int32 i = 0; i < (int32)count; ++i) {
        const uint16 d = pixels[i];
        const uint16 r = (uint16)((uint16)(keepR * (uint16)(d >> 11)) >> 8);
        const uint16 g = (uint16)((uint16)(keepG * (uint16)((d >> 6) & 0x1F)) >> 8);
        const uint16 b = (uint16)((uint16)(keepB * (uint16)(d & 0x1F)) >> 8);
        pixels[i] = (uint16)(src + (uint16)((r << 11) | (g << 6) | b));
    }
}
