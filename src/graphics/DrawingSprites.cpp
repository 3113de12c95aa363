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

#if defined(__SSE2__) && defined(__x86_64__)
#define ZELK_SPRITE_LANES 1
#endif

#ifdef ZELK_SPRITE_LANES
// What an ink needs in its 16-bit lanes, worked out once per drawing call from the prepared ink.
struct InkLanes {
    __m128i alpha;  // alpha << 8 in every lane: the high half of v * (alpha << 8) is blend[alpha][v]
    __m128i keep;   // (255 - alpha) << 8: likewise blend[255 - alpha][v]
    __m128i mask;   // the mask colour in every lane
    bool32 maskAny; // the mask colour is an RGB565 value (a larger one matches no pixel)
    const uint16 *tint;
};

inline InkLanes MakeInkLanes(const InkState &ink)
{
    InkLanes lanes;
    lanes.alpha   = _mm_set1_epi16((int16)((0xFF - ink.keep) << 8));
    lanes.keep    = _mm_set1_epi16((int16)(ink.keep << 8));
    lanes.mask    = _mm_set1_epi16((int16)(uint16)ink.mask);
    lanes.maskAny = ink.mask <= 0xFFFF;
    lanes.tint    = ink.tintTable;
    return lanes;
}

// blend[k][v] = (k * v) >> 8 for a channel value v < 32 in each lane, with k << 8 given.
inline __m128i BlendLanes(__m128i v, __m128i k8) { return _mm_mulhi_epu16(v, k8); }

// The three channels of eight RGB565 colours as 5-bit values (green without its lowest bit), the
// way the ink tables take them.
inline __m128i RedLanes(__m128i c) { return _mm_srli_epi16(c, 11); }
inline __m128i GreenLanes(__m128i c) { return _mm_and_si128(_mm_srli_epi16(c, 6), _mm_set1_epi16(0x1F)); }
inline __m128i BlueLanes(__m128i c) { return _mm_and_si128(c, _mm_set1_epi16(0x1F)); }

inline __m128i SelectLanes(__m128i which, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(which, a), _mm_andnot_si128(which, b)); }

// Eight source colours c through the ink over the eight destination pixels d: lane for lane the
// value InkPixel gives.
template <int32 Ink> __attribute__((always_inline)) inline __m128i InkLaneColours(__m128i c, __m128i d, const InkLanes &lanes)
{
    if constexpr (Ink == INK_NONE) {
        return c;
    }
    else if constexpr (Ink == INK_BLEND) {
        const __m128i half = _mm_set1_epi16(0x7BEF);
        return _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(d, 1), half), _mm_and_si128(_mm_srli_epi16(c, 1), half));
    }
    else if constexpr (Ink == INK_ALPHA) {
        // Each channel's two shares sum to at most 30, so the packed channels never carry.
        const __m128i r = _mm_add_epi16(BlendLanes(RedLanes(c), lanes.alpha), BlendLanes(RedLanes(d), lanes.keep));
        const __m128i g = _mm_add_epi16(BlendLanes(GreenLanes(c), lanes.alpha), BlendLanes(GreenLanes(d), lanes.keep));
        const __m128i b = _mm_add_epi16(BlendLanes(BlueLanes(c), lanes.alpha), BlendLanes(BlueLanes(d), lanes.keep));
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 6)), b);
    }
    else if constexpr (Ink == INK_ADD) {
        // Each channel is moved to the top of its lane, where the unsigned saturating add stops at
        // the channel's largest value.
        const __m128i r = _mm_adds_epu16(_mm_and_si128(d, _mm_set1_epi16((int16)0xF800)), _mm_slli_epi16(BlendLanes(RedLanes(c), lanes.alpha), 11));
        const __m128i g = _mm_adds_epu16(_mm_slli_epi16(_mm_and_si128(d, _mm_set1_epi16(0x7E0)), 5),
                                         _mm_slli_epi16(BlendLanes(GreenLanes(c), lanes.alpha), 11));
        const __m128i b = _mm_adds_epu16(_mm_slli_epi16(d, 11), _mm_slli_epi16(BlendLanes(BlueLanes(c), lanes.alpha), 11));
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(r, _mm_set1_epi16((int16)0xF800)),
                                         _mm_and_si128(_mm_srli_epi16(g, 5), _mm_set1_epi16(0x7E0))),
                            _mm_srli_epi16(b, 11));
    }
    else if constexpr (Ink == INK_SUBTRACT) {
        // sub[alpha][v] = blend[alpha][31 - v]; the unsigned saturating subtraction stops at 0 with
        // each channel in place.
        const __m128i top = _mm_set1_epi16(0x1F);
        const __m128i r = _mm_subs_epu16(_mm_and_si128(d, _mm_set1_epi16((int16)0xF800)),
                                         _mm_slli_epi16(BlendLanes(_mm_sub_epi16(top, RedLanes(c)), lanes.alpha), 11));
        const __m128i g = _mm_subs_epu16(_mm_and_si128(d, _mm_set1_epi16(0x7E0)),
                                         _mm_slli_epi16(BlendLanes(_mm_sub_epi16(top, GreenLanes(c)), lanes.alpha), 6));
        const __m128i b = _mm_subs_epu16(_mm_and_si128(d, top), BlendLanes(_mm_sub_epi16(top, BlueLanes(c)), lanes.alpha));
        return _mm_or_si128(_mm_or_si128(r, g), b);
    }
    else if constexpr (Ink == INK_TINT) {
        // The table replaces each destination pixel, looked up lane by lane.
        const uint16 *t = lanes.tint;
        __m128i out = _mm_cvtsi32_si128(t[(uint16)_mm_extract_epi16(d, 0)]);
        out = _mm_insert_epi16(out, t[(uint16)_mm_extract_epi16(d, 1)], 1);
        out = _mm_insert_epi16(out, t[(uint16)_mm_extract_epi16(d, 2)], 2);
        out = _mm_insert_epi16(out, t[(uint16)_mm_extract_epi16(d, 3)], 3);
        out = _mm_insert_epi16(out, t[(uint16)_mm_extract_epi16(d, 4)], 4);
        out = _mm_insert_epi16(out, t[(uint16)_mm_extract_epi16(d, 5)], 5);
        out = _mm_insert_epi16(out, t[(uint16)_mm_extract_epi16(d, 6)], 6);
        out = _mm_insert_epi16(out, t[(uint16)_mm_extract_epi16(d, 7)], 7);
        return out;
    }
    else if constexpr (Ink == INK_MASKED) {
        if (!lanes.maskAny)
            return d;
        return SelectLanes(_mm_cmpeq_epi16(d, lanes.mask), c, d);
    }
    else {
        static_assert(Ink == INK_UNMASKED);
        if (!lanes.maskAny)
            return c;
        return SelectLanes(_mm_cmpeq_epi16(d, lanes.mask), d, c);
    }
}
#else
struct InkLanes {};
inline InkLanes MakeInkLanes(const InkState &) { return {}; }
#endif

// Eight sheet indices through the ink, index 0 leaving its pixel as it is: indices holds them as
// read (byte k is pixel k, or pixel 7 - k when the row runs backwards), at reads the same bytes from
// the sheet. The eight colours and their destination pixels go through the ink in one vector and
// are written with one store (the transparent pixels get their own value back).
template <int32 Ink, bool FlipX>
__attribute__((always_inline)) inline void InkIndexGroup(uint16 *pixels, uint64 indices, const uint8 *at, const uint16 *palette,
                                                         const InkState &ink, const InkLanes &lanes)
{
    if constexpr (FlipX)
        indices = __builtin_bswap64(indices);
#ifdef ZELK_SPRITE_LANES
    // Each index is read from the sheet again for its colour: one load in place of a shift and a
    // move out of the group.
    auto index = [at](int32 k) -> uint32 { return FlipX ? at[-k] : at[k]; };
    __m128i colour = _mm_cvtsi32_si128(palette[index(0)]);
    colour = _mm_insert_epi16(colour, palette[index(1)], 1);
    colour = _mm_insert_epi16(colour, palette[index(2)], 2);
    colour = _mm_insert_epi16(colour, palette[index(3)], 3);
    colour = _mm_insert_epi16(colour, palette[index(4)], 4);
    colour = _mm_insert_epi16(colour, palette[index(5)], 5);
    colour = _mm_insert_epi16(colour, palette[index(6)], 6);
    colour = _mm_insert_epi16(colour, palette[index(7)], 7);
    const __m128i clear8 = _mm_cmpeq_epi8(_mm_cvtsi64_si128((long long)indices), _mm_setzero_si128());
    const bool32 anyClear = (_mm_movemask_epi8(clear8) & 0xFF) != 0;
    if constexpr (Ink == INK_NONE) {
        if (!anyClear) {
            _mm_storeu_si128((__m128i *)pixels, colour);
            return;
        }
    }
    const __m128i d = _mm_loadu_si128((const __m128i *)pixels);
    __m128i out = InkLaneColours<Ink>(colour, d, lanes);
    if (anyClear)
        out = SelectLanes(_mm_unpacklo_epi8(clear8, clear8), d, out);
    _mm_storeu_si128((__m128i *)pixels, out);
#else
#pragma GCC unroll 8
    for (int32 k = 0; k < 8; ++k) {
        const uint8 index = (uint8)(indices >> (8 * k));
        if (index)
            InkPixel<Ink>(&pixels[k], palette[index], ink);
    }
#endif
}

// One row of sheet indices through the ink, with the colours of the screen row's palette bank,
// running forwards from in (FlipX: backwards). Eight indices are read at once, before any of their
// pixels is written, so the writes never hold back the reads, and eight transparent pixels cost one
// test.
template <int32 Ink, bool FlipX>
__attribute__((always_inline)) inline void InkIndexRow(uint16 *out, const uint8 *in, int32 w, const uint16 *palette, const InkState &ink,
                                                       const InkLanes &lanes)
{
    static_assert(std::endian::native == std::endian::little, "byte k of a group is read as bits 8k .. 8k + 7");
    int32 i = 0;
    for (; i + 8 <= w; i += 8) {
        uint64 group;
        memcpy(&group, FlipX ? in - i - 7 : in + i, sizeof(group));
        if (group)
            InkIndexGroup<Ink, FlipX>(out + i, group, FlipX ? in - i : in + i, palette, ink, lanes);
    }
    for (; i < w; ++i) {
        const uint8 index = FlipX ? in[-i] : in[i];
        if (index)
            InkPixel<Ink>(&out[i], palette[index], ink);
    }
}

// The flipping blitter's rows, one loop per ink and x direction.
template <int32 Ink, bool FlipX>
void BlitRows(uint16 *dst, int32 pitch, const uint8 *src, int64 srcRowStep, int32 w, int32 h, int32 screenY, const InkState &ink)
{
    const InkLanes lanes = MakeInkLanes(ink);
    for (int32 r = 0; r < h; ++r)
        InkIndexRow<Ink, FlipX>(dst + (int64)r * pitch, src + (int64)r * srcRowStep, w, PaletteRow(screenY + r), ink, lanes);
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

    if (!sine) {
        // Scaled (or half turned), not otherwise turned: u moves along a row alone and v down the rows
        // alone, so every row reads one sheet row over the same run of columns. The run is found once,
        // a sheet row's indices are gathered once along the row's steps and serve every screen row
        // that shows it, and each row is drawn from them as the flipping blitter draws a sheet row.
        int64 first, last;
        LinearRun(u, du, uLo, uHi, w, &first, &last);
        if (last <= first)
            return;
        const int32 n = (int32)(last - first);
        uint8 indices[SCREEN_XMAX + 8];
        int64 gatheredRow = INT64_MIN;
        DispatchInk(ink.ink, [&](auto k) {
            constexpr int32 Ink = decltype(k)::value;
            const InkLanes lanes = MakeInkLanes(ink);
            int64 pv = v;
            for (int32 r = 0; r < h; ++r, pv += rowV) {
                if (pv < vLo || pv >= vHi)
                    continue;
                const int64 sheetRow = pv >> 16;
                if (sheetRow != gatheredRow) {
                    // Eight indices are put together and stored at once.
                    const uint8 *row = pixels + (sheetRow << shift);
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
                    gatheredRow = sheetRow;
                }
                InkIndexRow<Ink, false>(dstRow + (int64)r * pitch + first, indices, n, PaletteRow((int32)top + r), ink, lanes);
            }
        });
        return;
    }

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
