// Legacy drawing: the colour tables, clearing the frame, rectangles and the axis-aligned sprite blitters.

#include "legacy/presentation/LegacyDrawing.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingKernels.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawingLocal.hpp"

using namespace Zelk;

// Builds the colour tables and draws clears, rectangles and unrotated sprites into the RGB565
// frame. The public drawers only choose an ink and limit alpha; FillRectangle and BlitSprite then
// clip to the frame, pay for the work through TakeDrawWork, prepare an InkState and write the
// pixels. GenerateBlendLookupTable has to run before the tables are read.
uint16 Legacy::blendLookupTable[0x100][0x20];
uint16 Legacy::subtractLookupTable[0x100][0x20];
uint16 Legacy::tintLookupTable[0x10000];

void Legacy::GenerateBlendLookupTable()
{
    for (int32 a = 0; a < 0x100; ++a) {
        for (int32 v = 0; v < 0x20; ++v) {
            // The shift divides by 256, not 255, so a = 255 and v = 31 give 30, not 31; a = 128
            // gives 15.
            blendLookupTable[a][v]    = (uint16)((a * v) >> 8);
            subtractLookupTable[a][v] = (uint16)((a * (0x1F - v)) >> 8);
        }
    }

    for (int32 c = 0; c < 0x10000; ++c) {
        // Green has six bits, and the shift by 6 drops its lowest so that all three channels count
        // 0-31. Black gives 6; white gives 37, cut to 31.
        int32 grey = ((c >> 11) + ((c >> 6) & 0x1F) + (c & 0x1F)) / 3 + 6;
        if (grey > 0x1F)
            grey = 0x1F;
        // Doubling grey puts it back on green's six-bit scale: black's 6 becomes 0x3186.
        tintLookupTable[c] = (uint16)((grey << 11) | ((grey * 2) << 5) | grey);
    }
}

void Legacy::ClearScreen(uint8 index)
{
    FrameView frame;
    if (!GetFrame(&frame) || !activePalette)
        return;
    const uint16 colour = activePalette[index];
    const int32 count = frame.pitch * frameLines;
    for (int32 i = 0; i < count; ++i)
        frame.pixels[i] = colour;
}

namespace Zelk::Legacy
{
namespace
{

// A flat colour over a frame rectangle through a prepared ink.
void FillRectangle(int32 x, int32 y, int32 width, int32 height, uint16 colour, int32 ink, int32 alpha)
{
    FrameView frame;
    int64 left, top, right, bottom;
    // The edges are set only when every test passes, so they are read below only if covers is
    // true.
    const bool covers = GetFrame(&frame) && ClipToFrame(frame, x, y, width, height, &left, &top, &right, &bottom);
    const int64 perPixel = ink == INK_NONE ? LEGACY_PIXEL_WORK_COPY : (ink == INK_TINT ? LEGACY_PIXEL_WORK_BLEND : LEGACY_PIXEL_WORK_FILL);
    // The work is taken before covers is tested, so a rectangle wholly off the frame still costs
    // the 512 of a call. A plain 10 x 10 fill costs 512 + 100 * 4 = 912.
    if (!TakeDrawWork(covers ? (right - left) * (bottom - top) : 0, perPixel) || !covers)
        return;

    InkState state;
    SetLegacyInk(&state, ink, alpha);
    SetInkColor(&state, colour);
    const int32 count = (int32)(right - left);
    uint16 *row = frame.pixels + top * frame.pitch + left;
    // DispatchInk passes the ink as a compile-time constant, so InkSpan is picked once per
    // rectangle and not for each line.
    DispatchInk(ink, [&](auto k) {
        for (int64 line = top; line < bottom; ++line, row += frame.pitch)
            InkSpan<decltype(k)::value>(row, count, state);
    });
}

// The sheet rectangle with its top-left at (x, y) through an ink; the lines it covers pick their
// banks.
void BlitSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, int32 sheetID, int32 ink, int32 alpha)
{
    FrameView frame;
    SheetView sheet;
    int64 left, top, right, bottom;
    // A sheet that GetSheet refuses counts as nothing covered: the call's base work is still
    // taken, but no pixel is drawn.
    const bool covers = GetFrame(&frame) && GetSheet(sheetID, &sheet) && ClipToFrame(frame, x, y, width, height, &left, &top, &right, &bottom);
    const int64 perPixel = ink == INK_NONE ? LEGACY_PIXEL_WORK_COPY : (ink == INK_BLEND ? LEGACY_PIXEL_WORK_BLEND : LEGACY_PIXEL_WORK_INK);
    if (!TakeDrawWork(covers ? (right - left) * (bottom - top) : 0, perPixel) || !covers)
        return;

    InkState state;
    SetLegacyInk(&state, ink, alpha);
    // bottom is exclusive, so the last line drawn is bottom - 1. The bank left active here is also
    // the one a later ClearScreen reads.
    SelectLinePalette((int32)bottom - 1);
    const SheetPixels pixels = { sheet.pixels, sheet.width, sheet.height };
    // The unclipped rectangle goes in beside the clipped edges because a cut sprite starts partway
    // into its sheet rectangle: unflipped at x = -5, its first visible column is the sixth.
    BlitSheetRect(frame.pixels, frame.pitch, left, top, right, bottom, pixels, x, y, width, height, sprX, sprY, direction, linePalettes, state);
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::DrawRectangle(int32 x, int32 y, int32 width, int32 height, int32 r, int32 g, int32 b, int32 alpha)
{
    // Returns before any work is taken, unlike a rectangle that is merely off the frame.
    if (alpha <= 0 || width <= 0)
        return;
    const uint16 colour = PackRGB565((uint8)r, (uint8)g, (uint8)b, RGB565_DIRECT);
    // An opaque fill skips blending and is charged 4 per pixel instead of 80.
    if (alpha > 0xFE)
        FillRectangle(x, y, width, height, colour, INK_NONE, 0xFF);
    else
        FillRectangle(x, y, width, height, colour, INK_ALPHA, alpha);
}

void Legacy::DrawTintRectangle(int32 x, int32 y, int32 width, int32 height) { FillRectangle(x, y, width, height, 0, INK_TINT, 0xFF); }

void Legacy::DrawSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 sheetID)
{
    BlitSprite(x, y, width, height, sprX, sprY, 0, sheetID, INK_NONE, 0xFF);
}

void Legacy::DrawSpriteFlipped(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, int32 sheetID)
{
    // The range test comes first, so a bad direction costs no draw work.
    if (direction >= 0 && direction <= 3)
        BlitSprite(x, y, width, height, sprX, sprY, direction, sheetID, INK_NONE, 0xFF);
}

void Legacy::DrawBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 sheetID)
{
    BlitSprite(x, y, width, height, sprX, sprY, 0, sheetID, INK_BLEND, 0xFF);
}

void Legacy::DrawAlphaBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID)
{
    if (alpha > 0xFE)
        BlitSprite(x, y, width, height, sprX, sprY, 0, sheetID, INK_NONE, 0xFF);
    else if (alpha > 0)
        BlitSprite(x, y, width, height, sprX, sprY, 0, sheetID, INK_ALPHA, alpha);
}

void Legacy::DrawAdditiveBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID)
{
    // 255 keeps the additive ink instead of becoming a plain copy, as the sprite still adds to the
    // frame. An alpha of 300 is cut to 255, the blend tables' last row.
    if (alpha > 0)
        BlitSprite(x, y, width, height, sprX, sprY, 0, sheetID, INK_ADD, alpha > 0xFF ? 0xFF : alpha);
}

void Legacy::DrawSubtractiveBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID)
{
    if (alpha > 0)
        BlitSprite(x, y, width, height, sprX, sprY, 0, sheetID, INK_SUBTRACT, alpha > 0xFF ? 0xFF : alpha);
}
