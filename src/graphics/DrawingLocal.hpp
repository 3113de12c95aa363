#pragma once
// What the drawing files share: draw-effect bits, the tileset's layout, 64-bit clamps, sheets, draw settings.
// Included by the drawing files of this folder only; everything here has internal linkage, as a
// file's own helpers do.

#include "core/SceneState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include <cmath>

namespace
{

using namespace Zelk;

typedef __int128 int128;

// Bits of Entity::drawFX.
constexpr int32 fxFlip   = FX_FLIP;
constexpr int32 fxRotate = FX_ROTATE;
constexpr int32 fxScale  = FX_SCALE;

// The tileset: 1024 tiles of 16 x 16 in each of its four copies.
constexpr int32 tileCount    = 0x400;
constexpr int32 tileSize     = 0x10;
constexpr int32 tileDataSize = tileSize * tileSize;
// The span of a scan-edge row no edge has crossed.
constexpr int32 scanEdgeEmptyStart = 0x7FFF;
constexpr int32 scanEdgeEmptyEnd   = -1;

inline int64 ClampI64(int64 v, int64 lo, int64 hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int64 MinI64(int64 a, int64 b) { return a < b ? a : b; }
inline int64 MaxI64(int64 a, int64 b) { return a > b ? a : b; }

// Positions worked out in 64 bits and handed on to a drawer that takes int32: anything beyond the
// int32 range lies far off every screen, and stays there.
inline int32 ToInt32(int64 v) { return (int32)ClampI64(v, INT32_MIN, INT32_MAX); }

// The whole part of a 16.16 world coordinate as a pixel of the current screen.
inline int64 WorldToScreenX(int32 v) { return (int64)(v >> 16) - currentScreen->position.x; }
inline int64 WorldToScreenY(int32 v) { return (int64)(v >> 16) - currentScreen->position.y; }

// The largest r with r * r <= n.
inline uint64 ISqrt(uint64 n)
{
    uint64 r = (uint64)std::sqrt((long double)n);
    while (r > 0 && (unsigned __int128)r * r > n)
        --r;
    while ((unsigned __int128)(r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// The colours a sheet index takes on one screen row.
inline const uint16 *PaletteRow(int32 screenY) { return fullPalette[gfxLineBuffer[screenY] & (PALETTE_BANK_COUNT - 1)]; }

// A sheet as the blitters read it. rows is how many rows of width bytes may be read: the declared
// height, except for the blocks the engine owns, whose whole size is known (the tileset's mirrored
// copies follow its first 16384 rows). rowShift is the row addressing of the turning and deforming
// blitters, valid only when 1 << widthShift does not exceed the width.
struct SheetView {
    const uint8 *pixels;
    int64 width;
    int64 rows;
    int32 height; // as declared: the period of a repeating sheet
    int32 rowShift;
    bool32 shiftValid;
};

inline bool32 GetSheet(int32 sheetID, SheetView *view)
{
    if (sheetID < 0 || sheetID >= SURFACE_COUNT)
        return false;
    const GFXSurface *surface = &gfxSurface[sheetID];
    if (!surface->pixels || surface->width <= 0 || surface->height <= 0)
        return false;

    view->pixels = surface->pixels;
    view->width  = surface->width;
    view->height = surface->height;
    if (surface->pixels == tilesetPixels)
        view->rows = (int64)sizeof(tilesetPixels) / surface->width;
    else if (surface->pixels == devTextStencil)
        view->rows = (int64)sizeof(devTextStencil) / surface->width;
    else
        view->rows = surface->height;
    if (view->rows <= 0)
        return false;
    view->rowShift   = surface->widthShift;
    view->shiftValid = surface->widthShift >= 0 && surface->widthShift < 31 && ((int64)1 << surface->widthShift) <= surface->width;
    return true;
}

// The draw settings of the entity whose callback is running, or plain ones when none is.
struct DrawSettings {
    bool32 hasEntity;
    Vector2 position;
    Vector2 scale;
    int32 alpha;
    int32 rotation;
    int32 direction;
    int32 drawFX;
    int32 inkEffect;
};

// A 16.16 position in whole pixels of the current screen: world positions have the screen's own
// position taken off, screen-relative ones are already there.
inline void ToScreenPixels(Vector2 pos, bool32 screenRelative, int64 *x, int64 *y)
{
    *x = pos.x >> 16;
    *y = pos.y >> 16;
    if (!screenRelative) {
        *x -= currentScreen->position.x;
        *y -= currentScreen->position.y;
    }
}

inline void GetDrawSettings(DrawSettings *settings)
{
    const Entity *entity = sceneInfo.entity;
    if (entity) {
        settings->hasEntity = true;
        settings->position  = entity->position;
        settings->scale     = entity->scale;
        settings->alpha     = entity->alpha;
        settings->rotation  = entity->rotation;
        settings->direction = entity->direction;
        settings->drawFX    = entity->drawFX;
        settings->inkEffect = entity->inkEffect;
    }
    else {
        settings->hasEntity = false;
        settings->position  = { 0, 0 };
        settings->scale     = { 0x200, 0x200 };
        settings->alpha     = 0xFF;
        settings->rotation  = 0;
        settings->direction = 0;
        settings->drawFX    = 0;
        settings->inkEffect = INK_NONE;
    }
}

} // namespace
