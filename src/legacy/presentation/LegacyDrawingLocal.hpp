#pragma once
// What the legacy drawing files share: the frame they write, sheets as the blitters read them, the
// palette bank of each line, and inks over the legacy colour tables.
// Included by the legacy drawing, layer, 3D and text files only; everything here has internal linkage.

#include "core/Log.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingKernels.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"

namespace Zelk::Legacy
{
namespace
{

constexpr int32 frameLines = LEGACY_SCREEN_YSIZE;

// The legacy frame: the current screen's buffer in rows of GFX_LINESIZE pixels (held within the
// buffer's row capacity), 240 rows.
struct FrameView {
    uint16 *pixels;
    int32 pitch;
};

inline bool GetFrame(FrameView *frame)
{
    if (!currentScreen)
        return false;
    int32 pitch = GFX_LINESIZE < SCREEN_XMAX ? GFX_LINESIZE : SCREEN_XMAX;
    if (pitch <= 0)
        return false;
    frame->pixels = currentScreen->frameBuffer;
    frame->pitch  = pitch;
    return true;
}

// The eight legacy banks and the bank of each frame line.
const PaletteRows linePalettes = { fullPalette, gfxLineBuffer, LEGACY_PALETTE_BANK_COUNT - 1 };

inline uint16 *LinePalette(int32 line) { return fullPalette[gfxLineBuffer[line] & (LEGACY_PALETTE_BANK_COUNT - 1)]; }
inline void SelectLinePalette(int32 line) { activePalette = LinePalette(line); }

// A sheet whose rectangle lies inside the pixel pool. widthShift addressing (the turning blitters
// and textured faces) stays inside the sheet only while 1 << widthShift does not pass the width.
struct SheetView {
    const uint8 *pixels;
    int64 width;
    int64 height;
    int32 widthShift;
    bool shiftValid;
};

inline bool GetSheet(int32 sheetID, SheetView *view)
{
    if (sheetID < 0 || sheetID >= LEGACY_SURFACE_COUNT)
        return false;
    const GFXSurface &surface = gfxSurface[sheetID];
    if (surface.width <= 0 || surface.height <= 0 || surface.dataPosition < 0
        || (int64)surface.dataPosition + (int64)surface.width * surface.height > LEGACY_GFXDATA_SIZE)
        return false;
    view->pixels     = &graphicData[surface.dataPosition];
    view->width      = surface.width;
    view->height     = surface.height;
    view->widthShift = surface.widthShift;
    view->shiftValid = surface.widthShift >= 0 && surface.widthShift < 31 && ((int64)1 << surface.widthShift) <= surface.width;
    return true;
}

// A sheet for the drawers that find its rows by widthShift (the turning blitters and textured faces).
// A sheet that is not a power of two wide is read there as if it were 1 << widthShift wide, so it
// shows as slanted stripes; the first such draw after the sheet is loaded says so in the log.
inline bool GetShiftedSheet(int32 sheetID, SheetView *view)
{
    if (!GetSheet(sheetID, view) || !view->shiftValid)
        return false;
    if (((int64)1 << view->widthShift) != view->width && !stripedSheetLogged[sheetID]) {
        stripedSheetLogged[sheetID] = true;
        const GFXSurface &surface = gfxSurface[sheetID];
        PrintLog(PRINT_NORMAL, "WARNING: sheet %.*s is %d pixels wide, not a power of two: turned and textured drawing reads its rows %d pixels apart",
                 (int)sizeof(surface.fileName), surface.fileName, surface.width, 1 << view->widthShift);
    }
    return true;
}

// An ink over the legacy colour tables (alpha already within 0-255).
inline void SetLegacyInk(InkState *state, int32 ink, int32 alpha)
{
    state->ink         = ink;
    state->keep        = 0xFF - alpha;
    state->alphaRow    = blendLookupTable[alpha];
    state->invAlphaRow = blendLookupTable[0xFF - alpha];
    state->subRow      = subtractLookupTable[alpha];
    state->tintTable   = tintLookupTable;
    state->mask        = 0;
    SetInkColor(state, 0);
}

// The frame rows [top, bottom) and columns [left, right) an axis-aligned w x h rectangle at (x, y)
// covers; false when it covers none.
inline bool ClipToFrame(const FrameView &frame, int64 x, int64 y, int64 w, int64 h, int64 *left, int64 *top, int64 *right, int64 *bottom)
{
    *left   = x > 0 ? x : 0;
    *top    = y > 0 ? y : 0;
    *right  = x + w < frame.pitch ? x + w : frame.pitch;
    *bottom = y + h < frameLines ? y + h : frameLines;
    return *right > *left && *bottom > *top;
}

} // namespace
} // namespace Zelk::Legacy
