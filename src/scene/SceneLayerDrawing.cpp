// The four tile layer renderers: horizontal, vertical, rotozoom and basic, into the current screen.
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Scene.hpp"
#include "scene/SceneLocal.hpp"

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// Tile layer drawing

namespace
{

// What every renderer works from, resolved once per layer.
struct LayerView {
    uint16 *frameBuffer;
    int32 pitch;
    int32 x1, y1, x2, y2; // the clip rectangle, inside the frame buffer
    int32 height;         // the screen's rows, inside the frame buffer
    int32 W, H;           // the layer in pixels
};

bool32 PrepareLayerView(const TileLayer *layer, LayerView *view)
{
    if (!layer || !currentScreen || !layer->xsize || !layer->ysize || !LayoutUsable(layer))
        return false;
    DrawBounds bounds;
    GetDrawBounds(currentScreen, &bounds);
    view->frameBuffer = bounds.frameBuffer;
    view->pitch       = bounds.pitch;
    view->x1          = bounds.x1;
    view->y1          = bounds.y1;
    view->x2          = bounds.x2;
    view->y2          = bounds.y2;
    int32 height      = currentScreen->size.y;
    view->height      = height < 0 ? 0 : (height > SCREEN_YSIZE ? SCREEN_YSIZE : height);
    view->W           = layer->xsize * 16;
    view->H           = layer->ysize * 16;
    return true;
}

inline const uint16 *LinePalette(int32 line) { return fullPalette[gfxLineBuffer[line] & (PALETTE_BANK_COUNT - 1)]; }

inline const uint8 *TilePixels(uint16 cell) { return &tilesetPixels[(uint32)(cell & 0xFFF) * TILE_PIXELS]; }

// A run of one tile row onto consecutive screen pixels; palette index 0 leaves the pixel alone.
inline void DrawTileRun(uint16 *dst, const uint8 *src, int32 count, const uint16 *palette)
{
    for (int32 i = 0; i < count; ++i) {
        if (src[i])
            dst[i] = palette[src[i]];
    }
}

// Walks a screen line (or column) of `length` pixels across a row (or column) of the layer's cells,
// from pixel `start` of cell `cell`, wrapping after `cellCount` cells. `drawRun(cell, first, run, done)`
// draws `run` pixels of that cell from its pixel `first`, `done` pixels into the line.
template <typename DrawRun> inline void WalkTileRuns(int32 length, int32 cell, int32 start, int32 cellCount, DrawRun drawRun)
{
    for (int32 done = 0; done < length;) {
        const int32 run = 16 - start < length - done ? 16 - start : length - done;
        drawRun(cell, start, run, done);
        done += run;
        start = 0;
        if (++cell >= cellCount)
            cell = 0;
    }
}

} // namespace

void Zelk::DrawLayerHScroll(TileLayer *layer)
{
    LayerView view;
    if (!PrepareLayerView(layer, &view) || view.y1 >= view.y2 || !view.pitch)
        return;

    const uint16 *layout = layer->layout;
    const int32 xsize    = layer->xsize;
    for (int32 y = view.y1; y < view.y2; ++y) {
        const uint16 *palette  = LinePalette(y);
        const ScanlineInfo *sl = &scanlines[y];
        // Wrapped into the layer whatever the table holds: the same as one correction for every
        // position that ProcessParallax gives.
        const int32 x  = WrapMod(sl->position.x >> 16, view.W);
        const int32 ly = WrapMod(sl->position.y >> 16, view.H);
        const uint16 *cells = layout + ((uint32)(ly >> 4) << layer->widthShift);
        const int32 tileRow = (ly & 15) * 16;

        uint16 *line = view.frameBuffer + y * view.pitch;
        WalkTileRuns(view.pitch, x >> 4, x & 15, xsize, [&](int32 column, int32 first, int32 run, int32 done) {
            const uint16 cell = cells[column];
            if (cell != 0xFFFF)
                DrawTileRun(line + done, TilePixels(cell) + tileRow + first, run, palette);
        });
    }
}

void Zelk::DrawLayerVScroll(TileLayer *layer)
{
    LayerView view;
    if (!PrepareLayerView(layer, &view) || view.x1 >= view.x2)
        return;

    const uint16 *layout  = layer->layout;
    const uint16 *palette = LinePalette(0);
    const int32 ysize     = layer->ysize;
    const int32 stride    = 1 << layer->widthShift;
    for (int32 x = view.x1; x < view.x2; ++x) {
        const ScanlineInfo *sl = &scanlines[x];
        const int32 ly         = WrapMod(sl->position.y >> 16, view.H);
        const int32 lx         = WrapMod(sl->position.x >> 16, view.W);
        const int32 column     = lx >> 4;
        const int32 pixel      = lx & 15;

        uint16 *top = view.frameBuffer + x;
        WalkTileRuns(view.height, ly >> 4, ly & 15, ysize, [&](int32 row, int32 first, int32 run, int32 done) {
            const uint16 cell = layout[row * stride + column];
            if (cell == 0xFFFF)
                return;
            const uint8 *src = TilePixels(cell) + first * 16 + pixel;
            uint16 *dst      = top + done * view.pitch;
            for (int32 i = 0; i < run; ++i) {
                if (src[i * 16])
                    dst[i * view.pitch] = palette[src[i * 16]];
            }
        });
    }
}

void Zelk::DrawLayerRotozoom(TileLayer *layer)
{
    LayerView view;
    if (!PrepareLayerView(layer, &view) || view.x1 >= view.x2 || view.y1 >= view.y2)
        return;

    const uint16 *layout     = layer->layout;
    const uint32 widthShift  = layer->widthShift;
    const uint32 columnMask  = (1u << layer->widthShift) - 1;
    const uint32 rowMask     = (1u << layer->heightShift) - 1;
    for (int32 y = view.y1; y < view.y2; ++y) {
        const uint16 *palette  = LinePalette(y);
        const ScanlineInfo *sl = &scanlines[y];
        uint32 lx              = (uint32)sl->position.x;
        uint32 ly              = (uint32)sl->position.y;
        const uint32 dx        = (uint32)sl->deform.x;
        const uint32 dy        = (uint32)sl->deform.y;
        uint16 *dst            = view.frameBuffer + y * view.pitch;
        for (int32 x = view.x1; x < view.x2; ++x) {
            // Every cell is drawn, the empty one too: it shows tile image 4095.
            uint16 cell = layout[((((int32)ly >> 20) & rowMask) << widthShift) + (((int32)lx >> 20) & columnMask)];
            uint8 index = TilePixels(cell)[((((int32)ly >> 16) & 15) << 4) + (((int32)lx >> 16) & 15)];
            if (index)
                dst[x] = palette[index];
            lx += dx;
            ly += dy;
        }
    }
}

void Zelk::DrawLayerBasic(TileLayer *layer)
{
    LayerView view;
    if (!PrepareLayerView(layer, &view) || view.x1 >= view.x2 || view.y1 >= view.y2)
        return;

    const uint16 *layout  = layer->layout;
    const uint16 *palette = fullPalette[0];
    const int32 xsize     = layer->xsize;
    const int32 ysize     = layer->ysize;
    const int32 stride    = 1 << layer->widthShift;

    // One group of screen lines per tile row, each group walked across the row's cells.
    const int32 ly = WrapMod(scanlines[view.y1].position.y >> 16, view.H);
    WalkTileRuns(view.y2 - view.y1, ly >> 4, ly & 15, ysize, [&](int32 row, int32 start, int32 lines, int32 doneY) {
        const int32 y       = view.y1 + doneY;
        const int32 lx      = WrapMod((int64)view.x1 + (scanlines[y].position.x >> 16), view.W);
        const uint16 *cells = layout + row * stride;
        WalkTileRuns(view.x2 - view.x1, lx >> 4, lx & 15, xsize, [&](int32 column, int32 pixel, int32 run, int32 doneX) {
            const uint16 cell = cells[column];
            if (cell == 0xFFFF)
                return;
            const uint8 *src = TilePixels(cell) + start * 16 + pixel;
            uint16 *dst      = view.frameBuffer + y * view.pitch + view.x1 + doneX;
            for (int32 r = 0; r < lines; ++r, src += 16, dst += view.pitch) DrawTileRun(dst, src, run, palette);
        });
    });
}
