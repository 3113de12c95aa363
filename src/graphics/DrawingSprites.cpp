// Sprite drawing: the flipping, the turning and scaling and the deforming blitters, and animator frames.
#include "core/Math.hpp"
#include "core/SceneState.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingKernels.hpp"
#include "graphics/DrawingLocal.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"

#include <cstring>

using namespace Zelk;

// ---- sprites ----

namespace
{

// The current generation's palette banks and the bank of each screen row.
const PaletteRows screenPalettes = { fullPalette, gfxLineBuffer, PALETTE_BANK_COUNT - 1 };

// Whether a sheet's rows lie widthShift apart: it is a power of two wide.
inline bool32 RowsByShift(const SheetView &sheet) { return ((int64)1 << sheet.rowShift) == sheet.width; }

// The whole part of a 16.16 coordinate (a 32-bit value, taken as signed) round a period of `size`
// pixels, 0 to size - 1: the column or row of a repeating sheet of any size. It is found by
// multiplying with the period's inverse instead of dividing, exact for every 32-bit dividend; the
// whole part is first raised by a multiple of the period to be positive.
struct Period {
    uint32 size;
    uint64 inverse; // 2^64 / size, rounded up
    uint32 raise;   // 32768 and this make a multiple of size

    explicit Period(uint32 period) : size(period), inverse(UINT64_MAX / period + 1), raise((period - 32768u % period) % period) {}
    uint32 Of(uint32 position) const
    {
        const uint32 whole = (uint32)((int32)position >> 16) + 32768u + raise;
        return (uint32)(((unsigned __int128)(inverse * whole) * size) >> 64);
    }
};

// Where a deformed line reads a repeating sheet. By masks and widthShift on a sheet a power of two
// wide and high; round its width and height on any other, the same pixels where both apply.
struct MaskedRepeat {
    uint32 maskX, maskY;
    int32 shift;
    uint32 At(uint32 u, uint32 v) const
    {
        return (((uint32)((int32)v >> 16) & maskY) << shift) + ((uint32)((int32)u >> 16) & maskX);
    }
};
struct PeriodRepeat {
    Period columns, rows;
    uint32 At(uint32 u, uint32 v) const { return rows.Of(v) * columns.size + columns.Of(u); }
};

template <int32 Ink, typename Repeat>
void DeformedLines(const DrawBounds &b, const uint8 *pixels, const Repeat &repeat, const InkState &ink)
{
    const int32 pitch = b.pitch;
    for (int32 row = b.y1; row < b.y2; ++row) {
        const ScanlineInfo *line = &scanlines[row];
        // Positions wrap as 32-bit values do.
        uint32 u = (uint32)line->position.x, v = (uint32)line->position.y;
        const uint32 du = (uint32)line->deform.x, dv = (uint32)line->deform.y;
        uint16 *out = b.frameBuffer + row * pitch;
        const uint16 *palette = PaletteRow(row);
        for (int32 i = 0; i < pitch; ++i, u += du, v += dv) {
            const uint8 index = pixels[repeat.At(u, v)];
            if (index)
                InkPixel<Ink>(&out[i], palette[index], ink);
        }
    }
}

} // namespace

void Zelk::DrawSpriteFlipped(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, int32 inkEffect,
                             int32 alpha, int32 sheetID)
{
    InkState ink;
    if (!currentScreen || direction < 0 || direction > 3 || !PrepareInk(&ink, inkEffect, alpha))
        return;
    SheetView sheet;
    if (!GetSheet(sheetID, &sheet))
        return;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    const int64 left = MaxI64(x, b.x1), right = MinI64((int64)x + width, b.x2);
    const int64 top = MaxI64(y, b.y1), bottom = MinI64((int64)y + height, b.y2);
    if (right <= left || bottom <= top)
        return;

    validDraw = true;

    const SheetPixels pixels = { sheet.pixels, sheet.width, sheet.rows };
    BlitSheetRect(b.frameBuffer, b.pitch, left, top, right, bottom, pixels, x, y, width, height, sprX, sprY, direction, screenPalettes, ink);
}

void Zelk::DrawSpriteRotozoom(int32 x, int32 y, int32 pivotX, int32 pivotY, int32 width, int32 height, int32 sprX, int32 sprY,
                              int32 scaleX, int32 scaleY, int32 direction, int16 rotation, int32 inkEffect, int32 alpha,
                              int32 sheetID)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;
    SheetView sheet;
    // Rows are found by widthShift on a sheet a power of two wide and by its width on any other; a
    // widthShift past the width names no row, and a scale of 0 has no inverse: those draw nothing.
    if (!GetSheet(sheetID, &sheet) || !sheet.shiftValid || !scaleX || !scaleY)
        return;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    const bool32 mirror = direction == 1;

    int32 angle = rotation & 0x1FF;
    if (angle)
        angle = 0x200 - angle;
    const int64 sine = sin512LookupTable[angle], cosine = cos512LookupTable[angle];
    const int64 cX = ((int64)scaleX * cosine) >> 9, sX = ((int64)scaleX * sine) >> 9;
    const int64 cY = ((int64)scaleY * cosine) >> 9, sY = ((int64)scaleY * sine) >> 9;

    // The rectangle widened by 2 pixels on every side, turned about (x, y): its box on screen.
    const int64 xs[2] = { mirror ? 2 - (int64)pivotX : (int64)pivotX - 2, mirror ? -2 - (int64)pivotX - width : (int64)pivotX + width + 2 };
    const int64 ys[2] = { (int64)pivotY - 2, (int64)pivotY + height + 2 };
    int64 minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int64 cx : xs) {
        for (int64 cy : ys) {
            const int64 px = x + (int64)(((int128)cx * cX + (int128)cy * sY) >> 9);
            const int64 py = y + (int64)(((int128)cy * cY - (int128)cx * sX) >> 9);
            minX = MinI64(minX, px);
            maxX = MaxI64(maxX, px);
            minY = MinI64(minY, py);
            maxY = MaxI64(maxY, py);
        }
    }
    const int64 screenHeight = ClampI64(currentScreen->size.y, 0, SCREEN_YSIZE);
    const int64 left   = MaxI64(b.x1, MinI64(b.pitch, minX));
    const int64 top    = MaxI64(b.y1, MinI64(screenHeight, minY));
    const int64 right  = MinI64(b.x2, MaxI64(0, maxX));
    const int64 bottom = MinI64(b.y2, MaxI64(0, maxY));
    if (right <= left || bottom <= top)
        return;

    validDraw = true;

    // Inverse steps in 16.16 source pixels per screen pixel.
    const int64 fX = (int64)(512.0 / scaleX * 512.0), fY = (int64)(512.0 / scaleY * 512.0);
    const int64 uC = (cosine * fX) >> 2, uS = (sine * fX) >> 2;
    const int64 vC = (cosine * fY) >> 2, vS = (sine * fY) >> 2;
    const int64 dx = left - x, dy = top - y;
    int64 u = mirror ? (((int64)sprX - pivotX) << 16) - uC * dx + uS * dy - (fX >> 1) : (((int64)sprX - pivotX) << 16) + uC * dx - uS * dy;
    int64 v = (((int64)sprY - pivotY) << 16) + vS * dx + vC * dy;
    const int64 du = mirror ? -uC : uC, dv = vS;
    const int64 rowU = mirror ? uS : -uS, rowV = vC;

    // A pixel is drawn where (u, v) lies in the frame's rectangle, and in the sheet. Along a row u
    // and v are linear, so the pixels that pass form one run, found directly.
    const int64 uLo = MaxI64(sprX, 0) << 16, uHi = MinI64((int64)sprX + width, sheet.width) << 16;
    const int64 vLo = MaxI64(sprY, 0) << 16, vHi = MinI64((int64)sprY + height, sheet.rows) << 16;
    if (uHi <= uLo || vHi <= vLo)
        return;

    const int32 w = (int32)(right - left), h = (int32)(bottom - top), pitch = b.pitch, shift = sheet.rowShift;
    const uint8 *pixels = sheet.pixels;
    uint16 *dstRow = b.frameBuffer + top * pitch + left;

    if (!sine) {
        // Scaled (or half turned), not otherwise turned: u moves along a row alone and v down the rows
        // alone, so every row reads one sheet row over the same run of columns. The run is found once,
        // a sheet row's indices are gathered once along the row's steps, and the screen rows that show
        // it (they follow each other) are drawn from them as the flipping blitter draws a sheet rectangle.
        int64 first, last;
        LinearRun(u, du, uLo, uHi, w, &first, &last);
        if (last <= first)
            return;
        const int32 n = (int32)(last - first);
        uint8 indices[SCREEN_XMAX + 8];
        DispatchInk(ink.ink, [&](auto k) {
            constexpr int32 Ink = decltype(k)::value;
            int64 pv = v;
            for (int32 r = 0; r < h;) {
                if (pv < vLo || pv >= vHi) {
                    ++r;
                    pv += rowV;
                    continue;
                }
                const int64 sheetRow = pv >> 16;
                const int32 r0 = r;
                for (; r < h && pv >= vLo && pv < vHi && (pv >> 16) == sheetRow; ++r)
                    pv += rowV;
                // Eight indices are put together and stored at once.
                const uint8 *row = pixels + sheetRow * sheet.width;
                int64 pu = u + first * du;
                int32 i = 0;
                for (; i + 8 <= n; i += 8) {
                    uint64 group = 0;
#pragma GCC unroll 8
                    for (int32 g = 0; g < 8; ++g, pu += du)
                        group |= (uint64)row[pu >> 16] << (8 * g);
                    memcpy(indices + i, &group, sizeof(group));
                }
                for (; i < n; ++i, pu += du)
                    indices[i] = row[pu >> 16];
                BlitRows<Ink, false>(dstRow + (int64)r0 * pitch + first, pitch, indices, 0, n, r - r0, (int32)top + r0, screenPalettes, ink);
            }
        });
        return;
    }

    const bool32 rowsByShift = RowsByShift(sheet);
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        if (rowsByShift)
            TurnedRows<Ink, 16, true>(dstRow, pitch, w, h, (int32)top, u, v, du, dv, rowU, rowV, uLo, uHi, vLo, vHi, pixels, shift,
                                      screenPalettes, ink);
        else
            TurnedRows<Ink, 16, false>(dstRow, pitch, w, h, (int32)top, u, v, du, dv, rowU, rowV, uLo, uHi, vLo, vHi, pixels,
                                       (int32)sheet.width, screenPalettes, ink);
    });
}

void Zelk::DrawDeformedSprite(uint16 sheetID, int32 inkEffect, int32 alpha)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;
    SheetView sheet;
    if (!GetSheet(sheetID, &sheet) || !sheet.shiftValid || !scanlines)
        return;

    validDraw = true;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    if (b.y1 >= b.y2 || b.pitch <= 0)
        return;

    // The sheet repeats every width columns and height rows, so every read stays inside its declared
    // rows and columns: masks where both are powers of two, the periods otherwise.
    const uint32 width = (uint32)sheet.width, height = (uint32)sheet.height;
    const bool32 masked = RowsByShift(sheet) && !(height & (height - 1));
    const MaskedRepeat byMasks = { width - 1, height - 1, sheet.rowShift };
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        if (masked)
            DeformedLines<Ink>(b, sheet.pixels, byMasks, ink);
        else
            DeformedLines<Ink>(b, sheet.pixels, PeriodRepeat{ Period(width), Period(height) }, ink);
    });
}

void Zelk::DrawSprite(Animator *animator, Vector2 *position, bool32 screenRelative)
{
    if (!animator || !currentScreen)
        return;
    DrawSettings entity;
    GetDrawSettings(&entity);
    if (!position && !entity.hasEntity)
        return;
    const Vector2 pos = position ? *position : entity.position;

    int32 fx = entity.drawFX;
    int32 angle = entity.rotation;
    int64 frameIndex = animator->frameID;

    if ((fx & fxRotate) && animator->rotationStyle <= ROTSTYLE_STATICFRAMES) {
        switch (animator->rotationStyle) {
            case ROTSTYLE_NONE:
                angle = 0;
                fx &= ~fxRotate;
                break;
            case ROTSTYLE_FULL:
                angle &= 0x1FF;
                break;
            case ROTSTYLE_45DEG:
                angle = (angle + 0x20) & 0x1C0;
                break;
            case ROTSTYLE_90DEG:
                angle = (angle + 0x40) & 0x180;
                break;
            case ROTSTYLE_180DEG:
                angle = ((angle + 0x80) & 0x100) ? 0x100 : 0;
                break;
            case ROTSTYLE_STATICFRAMES: {
                // Eight pre-turned positions: every other one is the extra frame that follows the
                // animation's frames. The rotation is taken within one turn first.
                const int32 turn = angle & 0x1FF;
                const int32 sector = turn < 0x100 ? (turn + 20) >> 6 : 8 - ((532 - turn) >> 6);
                const bool32 unturned = entity.direction == 0;
                switch (sector) {
                    default:
                        angle = 0;
                        if (fx & fxScale)
                            fx &= ~fxRotate;
                        break;
                    case 1:
                        frameIndex += animator->frameCount;
                        angle = unturned ? 0x80 : 0;
                        break;
                    case 2: angle = 0x80; break;
                    case 3:
                        frameIndex += animator->frameCount;
                        angle = unturned ? 0x100 : 0x80;
                        break;
                    case 4: angle = 0x100; break;
                    case 5:
                        frameIndex += animator->frameCount;
                        angle = unturned ? 0x180 : 0x100;
                        break;
                    case 6: angle = 0x180; break;
                    case 7:
                        frameIndex += animator->frameCount;
                        angle = unturned ? 0 : 0x180;
                        break;
                }
                break;
            }
        }
        if (animator->rotationStyle >= ROTSTYLE_FULL && animator->rotationStyle <= ROTSTYLE_180DEG && !angle)
            fx &= ~fxRotate;
    }

    const SpriteFrame *frame = frameIndex <= INT32_MAX ? GetAnimatorFrame(animator, (int32)frameIndex) : nullptr;
    if (!frame)
        return;

    int64 x, y;
    ToScreenPixels(pos, screenRelative, &x, &y);
    const int32 ink = entity.inkEffect, alpha = entity.alpha, sheet = frame->sheetID;
    const int32 w = frame->width, h = frame->height;

    switch (fx) {
        case 0:
            DrawSpriteFlipped(ToInt32(x + frame->pivotX), ToInt32(y + frame->pivotY), w, h, frame->sprX, frame->sprY, 0, ink, alpha, sheet);
            break;
        case fxFlip:
            switch (entity.direction) {
                case 0:
                    DrawSpriteFlipped(ToInt32(x + frame->pivotX), ToInt32(y + frame->pivotY), w, h, frame->sprX, frame->sprY, 0, ink, alpha,
                                      sheet);
                    break;
                case 1:
                    DrawSpriteFlipped(ToInt32(x - w - frame->pivotX), ToInt32(y + frame->pivotY), w, h, frame->sprX, frame->sprY, 1, ink,
                                      alpha, sheet);
                    break;
                case 2:
                    DrawSpriteFlipped(ToInt32(x + frame->pivotX), ToInt32(y - h - frame->pivotY), w, h, frame->sprX, frame->sprY, 2, ink,
                                      alpha, sheet);
                    break;
                case 3:
                    DrawSpriteFlipped(ToInt32(x - w - frame->pivotX), ToInt32(y - h - frame->pivotY), w, h, frame->sprX, frame->sprY, 3,
                                      ink, alpha, sheet);
                    break;
                default: break;
            }
            break;
        case fxRotate:
        case fxRotate | fxFlip:
        case fxScale:
        case fxScale | fxFlip:
        case fxScale | fxRotate:
        case fxScale | fxRotate | fxFlip: {
            const int32 direction = (fx & fxFlip) ? (entity.direction & 1) : 0;
            const int32 scaleX = (fx & fxScale) ? entity.scale.x : 0x200;
            const int32 scaleY = (fx & fxScale) ? entity.scale.y : 0x200;
            const int32 turn = (fx & fxRotate) ? angle : 0;
            DrawSpriteRotozoom(ToInt32(x), ToInt32(y), frame->pivotX, frame->pivotY, w, h, frame->sprX, frame->sprY, scaleX, scaleY,
                               direction, (int16)turn, ink, alpha, sheet);
            break;
        }
        default: break;
    }
}
