// Sprite drawing: the flipping, the turning and scaling and the deforming blitters, and animator frames.
#include "Zelk.hpp"
#include "graphics/DrawingShared.hpp"

#include <bit>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

using namespace Zelk;

// ---- sprites ----

namespace
{

// Eight sheet indices (byte k is pixel k) through the ink, index 0 leaving its pixel as it is. For
// the plain and the half-blend inks the eight colours go through the ink in one vector and are
// written with one store (the transparent pixels get their own value back); the other inks take
// the pixels one by one.
template <int32 Ink> inline void InkIndexGroup(uint16 *pixels, uint64 indices, const uint16 *palette, const InkState &ink)
{
#if defined(__SSE2__) && defined(__x86_64__)
    if constexpr (Ink == INK_NONE || Ink == INK_BLEND) {
        __m128i colour = _mm_cvtsi32_si128(palette[(uint8)indices]);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 8)], 1);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 16)], 2);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 24)], 3);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 32)], 4);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 40)], 5);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 48)], 6);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 56)], 7);
        const __m128i clear8 = _mm_cmpeq_epi8(_mm_cvtsi64_si128((long long)indices), _mm_setzero_si128());
        const bool32 anyClear = (_mm_movemask_epi8(clear8) & 0xFF) != 0;
        if constexpr (Ink == INK_BLEND) {
            const __m128i half = _mm_set1_epi16(0x7BEF);
            const __m128i d = _mm_loadu_si128((const __m128i *)pixels);
            const __m128i mixed = _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(d, 1), half), _mm_and_si128(_mm_srli_epi16(colour, 1), half));
            const __m128i clear = _mm_unpacklo_epi8(clear8, clear8);
            colour = anyClear ? _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, mixed)) : mixed;
        }
        else if (anyClear) {
            const __m128i d = _mm_loadu_si128((const __m128i *)pixels);
            const __m128i clear = _mm_unpacklo_epi8(clear8, clear8);
            colour = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, colour));
        }
        _mm_storeu_si128((__m128i *)pixels, colour);
        return;
    }
#endif
#pragma GCC unroll 8
    for (int32 k = 0; k < 8; ++k) {
        const uint8 index = (uint8)(indices >> (8 * k));
        if (index)
            InkPixel<Ink>(&pixels[k], palette[index], ink);
    }
}

// One row loop per ink and x direction: a non-zero sheet index goes through the ink with the
// colour of the screen row's palette bank. Eight indices are read at once, before any of their
// pixels is written, so the writes never hold back the reads, and eight transparent pixels cost one
// test.
template <int32 Ink, bool FlipX>
void BlitRows(uint16 *dst, int32 pitch, const uint8 *src, int64 srcRowStep, int32 w, int32 h, int32 screenY, const InkState &ink)
{
    static_assert(std::endian::native == std::endian::little, "byte k of a group is read as bits 8k .. 8k + 7");
    for (int32 r = 0; r < h; ++r) {
        uint16 *out = dst + (int64)r * pitch;
        const uint8 *in = src + (int64)r * srcRowStep;
        const uint16 *palette = PaletteRow(screenY + r);
        int32 i = 0;
        for (; i + 8 <= w; i += 8) {
            uint64 group;
            if constexpr (FlipX) {
                memcpy(&group, in - i - 7, sizeof(group));
                group = __builtin_bswap64(group);
            }
            else {
                memcpy(&group, in + i, sizeof(group));
            }
            if (group)
                InkIndexGroup<Ink>(out + i, group, palette, ink);
        }
        for (; i < w; ++i) {
            const uint8 index = FlipX ? in[-i] : in[i];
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

    // Screen pixel (x + i, y + j) shows frame column i (mirrored: width - 1 - i) and row j. The
    // screen clip keeps i and j on screen; the sheet keeps them to columns and rows it has, so a
    // frame reaching past its sheet shows only the part inside it.
    const bool32 flipX = direction & 1, flipY = direction & 2;
    int64 i0 = left - x, i1 = right - x, j0 = top - y, j1 = bottom - y;
    if (flipX) {
        i0 = MaxI64(i0, (int64)sprX + width - sheet.width);
        i1 = MinI64(i1, (int64)sprX + width);
    }
    else {
        i0 = MaxI64(i0, -(int64)sprX);
        i1 = MinI64(i1, sheet.width - sprX);
    }
    if (flipY) {
        j0 = MaxI64(j0, (int64)sprY + height - sheet.rows);
        j1 = MinI64(j1, (int64)sprY + height);
    }
    else {
        j0 = MaxI64(j0, -(int64)sprY);
        j1 = MinI64(j1, sheet.rows - sprY);
    }
    if (i1 <= i0 || j1 <= j0)
        return;

    const int64 srcColumn = flipX ? (int64)sprX + width - 1 - i0 : (int64)sprX + i0;
    const int64 srcRow    = flipY ? (int64)sprY + height - 1 - j0 : (int64)sprY + j0;
    const uint8 *src      = sheet.pixels + srcRow * sheet.width + srcColumn;
    const int64 rowStep   = flipY ? -sheet.width : sheet.width;
    const int32 screenY   = (int32)(y + j0);
    uint16 *dst           = b.frameBuffer + (int64)screenY * b.pitch + (x + i0);
    const int32 w = (int32)(i1 - i0), h = (int32)(j1 - j0), pitch = b.pitch;

    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        if (flipX)
            BlitRows<Ink, true>(dst, pitch, src, rowStep, w, h, screenY, ink);
        else
            BlitRows<Ink, false>(dst, pitch, src, rowStep, w, h, screenY, ink);
    });
}

namespace
{

// The steps i in [0, n) for which lo <= a + i * d < hi, as [*first, *last).
void LinearRun(int64 a, int64 d, int64 lo, int64 hi, int64 n, int64 *first, int64 *last)
{
    int64 f = 0, l = 0;
    if (d == 0) {
        if (a >= lo && a < hi)
            l = n;
    }
    else if (d > 0) {
        f = CeilDiv(lo - a, d);
        l = CeilDiv(hi - a, d);
    }
    else {
        f = FloorDiv(a - hi, -d) + 1;
        l = FloorDiv(a - lo, -d) + 1;
    }
    *first = MaxI64(f, 0);
    *last  = MinI64(l, n);
}

} // namespace

void Zelk::DrawSpriteRotozoom(int32 x, int32 y, int32 pivotX, int32 pivotY, int32 width, int32 height, int32 sprX, int32 sprY,
                              int32 scaleX, int32 scaleY, int32 direction, int16 rotation, int32 inkEffect, int32 alpha,
                              int32 sheetID)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;
    SheetView sheet;
    // Rows are found by widthShift here; a scale of 0 has no inverse and draws nothing.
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
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        int64 rowStartU = u, rowStartV = v;
        for (int32 r = 0; r < h; ++r, rowStartU += rowU, rowStartV += rowV) {
            int64 fu, lu, fv, lv;
            LinearRun(rowStartU, du, uLo, uHi, w, &fu, &lu);
            LinearRun(rowStartV, dv, vLo, vHi, w, &fv, &lv);
            const int64 first = MaxI64(fu, fv), last = MinI64(lu, lv);
            if (last <= first)
                continue;
            uint16 *out = dstRow + (int64)r * pitch;
            const uint16 *palette = PaletteRow((int32)top + r);
            int64 pu = rowStartU + first * du, pv = rowStartV + first * dv;
            for (int64 i = first; i < last; ++i, pu += du, pv += dv) {
                const uint8 index = pixels[((pv >> 16) << shift) + (pu >> 16)];
                if (index)
                    InkPixel<Ink>(&out[i], palette[index], ink);
            }
        }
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

    // The sheet repeats: the masks keep every read inside its declared rows and columns.
    const uint32 maskX = (uint32)sheet.width - 1, maskY = (uint32)sheet.height - 1;
    const int32 shift = sheet.rowShift, pitch = b.pitch;
    const uint8 *pixels = sheet.pixels;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 row = b.y1; row < b.y2; ++row) {
            const ScanlineInfo *line = &scanlines[row];
            // Positions wrap as 32-bit values do.
            uint32 u = (uint32)line->position.x, v = (uint32)line->position.y;
            const uint32 du = (uint32)line->deform.x, dv = (uint32)line->deform.y;
            uint16 *out = b.frameBuffer + row * pitch;
            const uint16 *palette = PaletteRow(row);
            for (int32 i = 0; i < pitch; ++i, u += du, v += dv) {
                const uint32 sy = (uint32)((int32)v >> 16) & maskY;
                const uint32 sx = (uint32)((int32)u >> 16) & maskX;
                const uint8 index = pixels[(sy << shift) + sx];
                if (index)
                    InkPixel<Ink>(&out[i], palette[index], ink);
            }
        }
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

    if ((fx & fxRotate) && animator->rotationStyle <= 5) {
        switch (animator->rotationStyle) {
            case 0:
                angle = 0;
                fx &= ~fxRotate;
                break;
            case 1:
                angle &= 0x1FF;
                break;
            case 2:
                angle = (angle + 0x20) & 0x1C0;
                break;
            case 3:
                angle = (angle + 0x40) & 0x180;
                break;
            case 4:
                angle = ((angle + 0x80) & 0x100) ? 0x100 : 0;
                break;
            case 5: {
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
        if (animator->rotationStyle >= 1 && animator->rotationStyle <= 4 && !angle)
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
