// Legacy drawing: the scaled, tint-mask, turned and turned-and-scaled sprite blitters.

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingKernels.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyDrawingLocal.hpp"

using namespace Zelk;

namespace Zelk::Legacy
{
namespace
{

// One sheet pixel is 2048 steps of the scaled blitters' accumulators.
constexpr int32 scaleFracBits = 11;
constexpr int64 scaleUnit     = 1 << scaleFracBits;

// The scaled copy: Ink INK_NONE writes the sheet colours, INK_TINT tints the frame under the
// sheet's non-zero pixels. Screen pixel i of the visible part reads sheet column c0 + (o >> 11)
// (mirrored: c0 - (o >> 11)) with o = fracX + i * stepX, and likewise for rows, which is where the
// accumulator walk of one column (row) per carry lands; the columns and rows the sheet has form one
// run each, found before the copy.
template <int32 Ink>
void ScaledBlit(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width, int32 height,
                int32 sprX, int32 sprY, int32 sheetID)
{
    FrameView frame;
    SheetView sheet;
    if (scaleX <= 0 || scaleY <= 0 || width <= 0 || height <= 0 || !GetFrame(&frame) || !GetSheet(sheetID, &sheet)) {
        TakeDrawWork(0, 0);
        return;
    }

    const int64 sX = (int64)scaleX * 4, sY = (int64)scaleY * 4;
    const int64 stepX = (int64)(2048.0f / (float)sX * 2048.0f);
    const int64 stepY = (int64)(2048.0f / (float)sY * 2048.0f);
    // Sizes and offsets far past any frame are held at 2^40 pixels, where they stay off it.
    auto scaled = [](int64 v, int64 scale) {
        const __int128 p = ((__int128)v * scale) >> scaleFracBits, limit = (__int128)1 << 40;
        return (int64)(p < -limit ? -limit : (p > limit ? limit : p));
    };
    const int64 left = (int64)x - scaled(pivotX, sX), top = (int64)y - scaled(pivotY, sY);
    const int64 drawW = scaled(width, sX), drawH = scaled(height, sY);

    int64 x0, y0, x1, y1;
    const bool covers = ClipToFrame(frame, left, top, drawW, drawH, &x0, &y0, &x1, &y1);
    if (!TakeDrawWork(covers ? (x1 - x0) * (y1 - y0) : 0, LEGACY_PIXEL_WORK_TRANSFORM) || !covers)
        return;
    if constexpr (Ink != INK_TINT)
        SelectLinePalette((int32)y1 - 1);

    // A left (top) clip moves the start by the whole sheet pixels it skips and keeps the rest.
    const int64 skipX = ((x0 - left) * stepX) >> scaleFracBits, fracX = ((x0 - left) * stepX) & (scaleUnit - 1);
    const int64 skipY = ((y0 - top) * stepY) >> scaleFracBits, fracY = ((y0 - top) * stepY) & (scaleUnit - 1);
    const bool mirror = direction == 1;
    const int64 c0 = mirror ? (int64)sprX + width - 1 - skipX : (int64)sprX + skipX;
    const int64 r0 = (int64)sprY + skipY;

    int64 i0, i1, j0, j1;
    if (mirror)
        LinearRun(fracX, stepX, (c0 - sheet.width + 1) * scaleUnit, (c0 + 1) * scaleUnit, x1 - x0, &i0, &i1);
    else
        LinearRun(fracX, stepX, -c0 * scaleUnit, (sheet.width - c0) * scaleUnit, x1 - x0, &i0, &i1);
    LinearRun(fracY, stepY, -r0 * scaleUnit, (sheet.height - r0) * scaleUnit, y1 - y0, &j0, &j1);
    if (i1 <= i0 || j1 <= j0)
        return;

    InkState state;
    SetLegacyInk(&state, Ink, 0xFF);
    const int64 startO   = fracX + i0 * stepX;
    const int64 startCol = mirror ? c0 - (startO >> scaleFracBits) : c0 + (startO >> scaleFracBits);
    const int64 startAcc = startO & (scaleUnit - 1);
    const int32 count = (int32)(i1 - i0);
    auto copy = [&](auto mirrored) {
        constexpr bool Mirror = decltype(mirrored)::value;
        for (int64 j = j0; j < j1; ++j) {
            const int64 line = y0 + j;
            const uint8 *src = sheet.pixels + (r0 + ((fracY + j * stepY) >> scaleFracBits)) * sheet.width;
            const uint16 *palette = LinePalette((int32)line);
            uint16 *out = frame.pixels + line * frame.pitch + x0 + i0;
            int64 col = startCol, acc = startAcc;
            for (int32 i = 0; i < count; ++i) {
                const uint8 index = src[col];
                if (index)
                    InkPixel<Ink>(&out[i], palette[index], state);
                acc += stepX;
                col += Mirror ? -(acc >> scaleFracBits) : (acc >> scaleFracBits);
                acc &= scaleUnit - 1;
            }
        }
    };
    if (mirror)
        copy(std::true_type{});
    else
        copy(std::false_type{});
}

// The turned copy, scale 512 = 1.0, with 9 fractional bits. The box is the rectangle grown by 2
// pixels on every side, turned about the pivot; each box pixel maps back to the sheet and is drawn
// where it lands inside the frame rectangle and the sheet.
void TurnedBlit(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width, int32 height,
                int32 rotation, int32 scale, int32 sheetID)
{
    FrameView frame;
    SheetView sheet;
    if (!scale || !GetFrame(&frame) || !GetShiftedSheet(sheetID, &sheet)) {
        TakeDrawWork(0, 0);
        return;
    }

    const int32 turn  = rotation & 0x1FF;
    const int32 angle = turn ? 0x200 - turn : 0;
    const int64 s = sin512LookupTable[angle], c = cos512LookupTable[angle];
    const bool mirror = direction == 1;

    const int64 cs = ((int64)scale * c) >> 9, ss = ((int64)scale * s) >> 9;
    const int64 xs[2] = { mirror ? (int64)pivotX + 2 : -2 - (int64)pivotX, mirror ? (int64)pivotX - width - 2 : (int64)width - pivotX + 2 };
    const int64 ys[2] = { -2 - (int64)pivotY, (int64)height - pivotY + 2 };
    auto place = [](int64 origin, __int128 offset) {
        const __int128 v = origin + (offset >> 9), limit = (__int128)1 << 62;
        return (int64)(v < -limit ? -limit : (v > limit ? limit : v));
    };
    int64 minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int64 px : xs) {
        for (int64 py : ys) {
            const int64 X = place(x, (__int128)cs * px + (__int128)ss * py);
            const int64 Y = place(y, (__int128)cs * py - (__int128)ss * px);
            minX = X < minX ? X : minX;
            maxX = X > maxX ? X : maxX;
            minY = Y < minY ? Y : minY;
            maxY = Y > maxY ? Y : maxY;
        }
    }
    auto clamp = [](int64 v, int64 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    const int64 left = clamp(minX, frame.pitch), right = clamp(maxX, frame.pitch);
    const int64 top = clamp(minY, frameLines), bottom = clamp(maxY, frameLines);
    const bool covers = right > left && bottom > top;
    if (!TakeDrawWork(covers ? (right - left) * (bottom - top) : 0, LEGACY_PIXEL_WORK_TRANSFORM) || !covers)
        return;
    SelectLinePalette((int32)bottom - 1);

    // The inverse of the scale, in the single precision the accumulators were built with.
    const int64 k  = (int64)(512.0f / (float)scale * 512.0f);
    const int64 cA = (c * k) >> 9, sA = (s * k) >> 9;
    const int64 dx = left - x, dy = top - y;
    const int64 v  = ((int64)pivotY + sprY) * 512 + cA * dy + sA * dx + (sA < 0 || cA < 0 ? sA + cA : 0);
    const int64 u  = mirror ? ((int64)pivotX + sprX) * 512 - cA * dx + sA * dy - (k >> 1) : ((int64)pivotX + sprX) * 512 + cA * dx - sA * dy;

    auto minI64 = [](int64 a, int64 b) { return a < b ? a : b; };
    const int64 uLo = (sprX > 0 ? (int64)sprX : 0) * 512, uHi = minI64((int64)sprX + width, sheet.width) * 512;
    const int64 vLo = (sprY > 0 ? (int64)sprY : 0) * 512, vHi = minI64((int64)sprY + height, sheet.height) * 512;
    if (uHi <= uLo || vHi <= vLo)
        return;

    InkState state;
    SetLegacyInk(&state, INK_NONE, 0xFF);
    TurnedRows<INK_NONE, 9>(frame.pixels + top * frame.pitch + left, frame.pitch, (int32)(right - left), (int32)(bottom - top), (int32)top, u, v,
                            mirror ? -cA : cA, sA, mirror ? sA : -sA, cA, uLo, uHi, vLo, vHi, sheet.pixels, sheet.widthShift, linePalettes,
                            state);
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::DrawSpriteScaled(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width,
                              int32 height, int32 sprX, int32 sprY, int32 sheetID)
{
    ScaledBlit<INK_NONE>(direction, x, y, pivotX, pivotY, scaleX, scaleY, width, height, sprX, sprY, sheetID);
}

void Legacy::DrawScaledTintMask(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width,
                                int32 height, int32 sprX, int32 sprY, int32 sheetID)
{
    ScaledBlit<INK_TINT>(direction, x, y, pivotX, pivotY, scaleX, scaleY, width, height, sprX, sprY, sheetID);
}

void Legacy::DrawSpriteRotated(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width,
                               int32 height, int32 rotation, int32 sheetID)
{
    TurnedBlit(direction, x, y, pivotX, pivotY, sprX, sprY, width, height, rotation, 0x200, sheetID);
}

void Legacy::DrawSpriteRotozoom(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width,
                                int32 height, int32 rotation, int32 scale, int32 sheetID)
{
    TurnedBlit(direction, x, y, pivotX, pivotY, sprX, sprY, width, height, rotation, scale, sheetID);
}
