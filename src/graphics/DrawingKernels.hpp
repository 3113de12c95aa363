#pragma once
// The pixel loops both drawing generations run: rows of 8-bit sheet indices through an ink, sheet
// rectangles clipped to their sheet, turned rows, and the walk of one scan edge.
// Included by the drawing files of graphics/ and legacy/; the ink kernels live in Drawing.hpp.

#include "Zelk.hpp"

#include <bit>
#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace Zelk
{

// Where a blitter takes a screen row's colours from: banks of 256 colours and the bank of each
// screen row (masked into the banks).
struct PaletteRows {
    const uint16 (*banks)[0x100];
    const uint8 *lineBanks;
    uint32 bankMask;

    const uint16 *Row(int32 screenY) const { return banks[lineBanks[screenY] & bankMask]; }
};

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

// h rows of InkIndexRow, the source moving srcRowStep bytes per row, each row with the colours of
// its screen row (screenY onward): one loop per ink and x direction.
template <int32 Ink, bool FlipX>
inline void BlitRows(uint16 *dst, int32 pitch, const uint8 *src, int64 srcRowStep, int32 w, int32 h, int32 screenY, const PaletteRows &palettes,
                     const InkState &ink)
{
    const InkLanes lanes = MakeInkLanes(ink);
    for (int32 r = 0; r < h; ++r)
        InkIndexRow<Ink, FlipX>(dst + (int64)r * pitch, src + (int64)r * srcRowStep, w, palettes.Row(screenY + r), ink, lanes);
}

// A sheet as the blitters read it: rows of width bytes.
struct SheetPixels {
    const uint8 *pixels;
    int64 width;
    int64 rows;
};

// The sheet rectangle (sprX, sprY, width, height) drawn with its top-left at screen pixel (x, y),
// direction bit 0 mirroring it in x and bit 1 in y, over the screen area [left, right) x [top,
// bottom) that the caller has already clipped it to. Screen pixel (x + i, y + j) shows frame
// column i (mirrored: width - 1 - i) and row j; the sheet keeps them to columns and rows it has, so
// a frame reaching past its sheet shows only the part inside it.
inline void BlitSheetRect(uint16 *frame, int32 pitch, int64 left, int64 top, int64 right, int64 bottom, const SheetPixels &sheet, int64 x,
                          int64 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, const PaletteRows &palettes,
                          const InkState &ink)
{
    auto maxI64 = [](int64 a, int64 b) { return a > b ? a : b; };
    auto minI64 = [](int64 a, int64 b) { return a < b ? a : b; };
    const bool32 flipX = direction & 1, flipY = direction & 2;
    int64 i0 = left - x, i1 = right - x, j0 = top - y, j1 = bottom - y;
    if (flipX) {
        i0 = maxI64(i0, (int64)sprX + width - sheet.width);
        i1 = minI64(i1, (int64)sprX + width);
    }
    else {
        i0 = maxI64(i0, -(int64)sprX);
        i1 = minI64(i1, sheet.width - sprX);
    }
    if (flipY) {
        j0 = maxI64(j0, (int64)sprY + height - sheet.rows);
        j1 = minI64(j1, (int64)sprY + height);
    }
    else {
        j0 = maxI64(j0, -(int64)sprY);
        j1 = minI64(j1, sheet.rows - sprY);
    }
    if (i1 <= i0 || j1 <= j0)
        return;

    const int64 srcColumn = flipX ? (int64)sprX + width - 1 - i0 : (int64)sprX + i0;
    const int64 srcRow    = flipY ? (int64)sprY + height - 1 - j0 : (int64)sprY + j0;
    const uint8 *src      = sheet.pixels + srcRow * sheet.width + srcColumn;
    const int64 rowStep   = flipY ? -sheet.width : sheet.width;
    const int32 screenY   = (int32)(y + j0);
    uint16 *dst           = frame + (int64)screenY * pitch + (x + i0);
    const int32 w = (int32)(i1 - i0), h = (int32)(j1 - j0);

    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        if (flipX)
            BlitRows<Ink, true>(dst, pitch, src, rowStep, w, h, screenY, palettes, ink);
        else
            BlitRows<Ink, false>(dst, pitch, src, rowStep, w, h, screenY, palettes, ink);
    });
}

// The steps i in [0, n) for which lo <= a + i * d < hi, as [*first, *last).
inline void LinearRun(int64 a, int64 d, int64 lo, int64 hi, int64 n, int64 *first, int64 *last)
{
    auto floorDiv = [](int64 p, int64 q) { return p >= 0 ? p / q : -((-p + q - 1) / q); }; // q > 0
    auto ceilDiv  = [&](int64 p, int64 q) { return -floorDiv(-p, q); };
    int64 f = 0, l = 0;
    if (d == 0) {
        if (a >= lo && a < hi)
            l = n;
    }
    else if (d > 0) {
        f = ceilDiv(lo - a, d);
        l = ceilDiv(hi - a, d);
    }
    else {
        f = floorDiv(a - hi, -d) + 1;
        l = floorDiv(a - lo, -d) + 1;
    }
    *first = f > 0 ? f : 0;
    *last  = l < n ? l : n;
}

// The source walk of a turned (and scaled) sprite, in sheet pixels with FracBits fractional bits:
// row r of the w x h screen box starts at (u, v) + r * (rowU, rowV) and each pixel moves by (du,
// dv). A pixel is drawn where u lies in [uLo, uHi) and v in [vLo, vHi); along a row both are
// linear, so the pixels that pass form one run, found directly. The sheet pixel is read at
// ((v >> FracBits) << shift) + (u >> FracBits).
template <int32 Ink, int32 FracBits>
inline void TurnedRows(uint16 *dstRow, int32 pitch, int32 w, int32 h, int32 top, int64 u, int64 v, int64 du, int64 dv, int64 rowU, int64 rowV,
                       int64 uLo, int64 uHi, int64 vLo, int64 vHi, const uint8 *pixels, int32 shift, const PaletteRows &palettes,
                       const InkState &ink)
{
    int64 rowStartU = u, rowStartV = v;
    for (int32 r = 0; r < h; ++r, rowStartU += rowU, rowStartV += rowV) {
        int64 fu, lu, fv, lv;
        LinearRun(rowStartU, du, uLo, uHi, w, &fu, &lu);
        LinearRun(rowStartV, dv, vLo, vHi, w, &fv, &lv);
        const int64 first = fu > fv ? fu : fv, last = lu < lv ? lu : lv;
        if (last <= first)
            continue;
        uint16 *out = dstRow + (int64)r * pitch;
        const uint16 *palette = palettes.Row(top + r);
        int64 pu = rowStartU + first * du, pv = rowStartV + first * dv;
        for (int64 i = first; i < last; ++i, pu += du, pv += dv) {
            const uint8 index = pixels[((pv >> FracBits) << shift) + (pu >> FracBits)];
            if (index)
                InkPixel<Ink>(&out[i], palette[index], ink);
        }
    }
}

// One scan edge from row fromY to row toY, both included, with N values carried along it in 16.16
// (value 0 is x): every value starts at from[k] on the upper of the two rows and moves by
// (to[k] - from[k]) / (toY - fromY) per row downwards, so an edge is traced as drawn when `from`
// is its upper end. No row above 0 nor at clipY2 or below is walked; an edge ending above clipY1
// walks nothing, nor does a horizontal one. row(y, values) is called for each row walked.
template <int32 N, typename Row>
inline void WalkScanEdge(int32 fromY, int32 toY, const int64 (&from)[N], const int64 (&to)[N], int32 clipY1, int32 clipY2, Row &&row)
{
    if (fromY == toY)
        return;
    const int32 topY = fromY < toY ? fromY : toY, bottomY = fromY < toY ? toY : fromY;
    if (topY >= clipY2 || (int64)bottomY + 1 < clipY1)
        return;
    const int32 last = (int32)((int64)bottomY + 1 < clipY2 ? (int64)bottomY + 1 : clipY2);
    const int64 rows = (int64)toY - fromY;

    int64 values[N], steps[N];
    for (int32 k = 0; k < N; ++k) {
        steps[k]  = (to[k] - from[k]) / rows;
        values[k] = from[k];
    }
    int32 first = topY;
    if (first < 0) {
        // The values on row 0 lie between the ends, so only the product needs the wider type.
        for (int32 k = 0; k < N; ++k)
            values[k] -= (int64)((__int128)first * steps[k]);
        first = 0;
    }
    for (int32 y = first; y < last; ++y) {
        row(y, (const int64 *)values);
        for (int32 k = 0; k < N; ++k)
            values[k] += steps[k];
    }
}

} // namespace Zelk
