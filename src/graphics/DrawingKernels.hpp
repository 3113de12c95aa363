#pragma once
// The pixel loops both drawing generations run: rows of 8-bit sheet indices through an ink, sheet
// rectangles clipped to their sheet, turned rows, and the walk of one scan edge.
// Included by the drawing files of graphics/ and legacy/; the ink kernels live in Drawing.hpp.

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"

#include <bit>
#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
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

#if defined(ZELK_SPRITE_LANES) && defined(__GNUC__)
#define ZELK_WIDE_LOOKUP 1
// The processors whose 512-bit registers permute bytes look sheet indices up 64 at a time.
#define ZELK_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

inline bool32 ProcessorLooksUpWide()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi");
}
#else
inline bool32 ProcessorLooksUpWide() { return false; }
#endif

// Whether the blitters take the 64-index loop below: set once from the processor. Cleared, they
// take the eight-index loop every x86-64 processor runs (the drawing tests check both ways).
inline bool32 wideIndexLookup = ProcessorLooksUpWide();

#ifdef ZELK_WIDE_LOOKUP
// The compiler's own 512-bit helpers start some results from an undefined register, which it then
// reports as possibly uninitialised where they are inlined here.
#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// A palette bank as byte permutes read it: the low and the high bytes of its 256 colours, 64
// colours to a register.
struct PalettePlanes {
    __m512i low[4];
    __m512i high[4];
};

// Where each pixel of 64 goes before the lookup: interleaving bytes works within 128-bit lanes,
// so lane L holds pixels 8L .. 8L + 7 in its low half and 32 + 8L .. 39 + 8L in its high half, and
// the two interleaved registers come out as pixels 0-31 and 32-63 in order. Reversed: byte p of
// the reversed order is byte 63 - p as read. Even and odd: the low and the high bytes of 64
// colours held in two registers.
struct WideOrder {
    alignas(64) uint8 lanes[64];
    alignas(64) uint8 reversed[64];
    alignas(64) uint8 even[64];
    alignas(64) uint8 odd[64];
};
constexpr WideOrder MakeWideOrder()
{
    WideOrder order = {};
    for (int32 lane = 0; lane < 4; ++lane) {
        for (int32 j = 0; j < 8; ++j) {
            order.lanes[lane * 16 + j]     = (uint8)(8 * lane + j);
            order.lanes[lane * 16 + 8 + j] = (uint8)(32 + 8 * lane + j);
        }
    }
    for (int32 p = 0; p < 64; ++p) {
        order.reversed[p] = (uint8)(63 - p);
        order.even[p]     = (uint8)(2 * p);
        order.odd[p]      = (uint8)(2 * p + 1);
    }
    return order;
}
inline constexpr WideOrder wideOrder = MakeWideOrder();

ZELK_WIDE inline void MakePalettePlanes(PalettePlanes *planes, const uint16 *palette)
{
    const __m512i even = _mm512_load_si512(wideOrder.even), odd = _mm512_load_si512(wideOrder.odd);
    for (int32 k = 0; k < 4; ++k) {
        const __m512i a = _mm512_loadu_si512(palette + 64 * k), b = _mm512_loadu_si512(palette + 64 * k + 32);
        planes->low[k]  = _mm512_permutex2var_epi8(a, even, b);
        planes->high[k] = _mm512_permutex2var_epi8(a, odd, b);
    }
}

// Eight of the 32 colours in c through the ink over their destination pixels, where the bits of
// drawn say (bit k: pixel k); the others are neither read nor written.
template <int32 Ink, int32 Quarter>
ZELK_WIDE __attribute__((always_inline)) inline void InkWideQuarter(uint16 *out, __m512i c, uint32 drawn, const InkLanes &lanes)
{
    const __mmask8 m = (__mmask8)(drawn >> (8 * Quarter));
    if (!m)
        return;
    uint16 *at = out + 8 * Quarter;
    // Eight pixels to draw are read and written whole.
    if (m == 0xFF) {
        const __m128i d = _mm_loadu_si128((const __m128i *)at);
        _mm_storeu_si128((__m128i *)at, InkLaneColours<Ink>(_mm512_extracti32x4_epi32(c, Quarter), d, lanes));
        return;
    }
    const __m128i d = _mm_maskz_loadu_epi16(m, at);
    _mm_mask_storeu_epi16(at, m, InkLaneColours<Ink>(_mm512_extracti32x4_epi32(c, Quarter), d, lanes));
}

template <int32 Ink> ZELK_WIDE __attribute__((always_inline)) inline void InkWideHalf(uint16 *out, __m512i c, uint32 drawn, const InkLanes &lanes)
{
    if constexpr (Ink == INK_NONE) {
        _mm512_mask_storeu_epi16(out, drawn, c);
    }
    else {
        InkWideQuarter<Ink, 0>(out, c, drawn, lanes);
        InkWideQuarter<Ink, 1>(out, c, drawn, lanes);
        InkWideQuarter<Ink, 2>(out, c, drawn, lanes);
        InkWideQuarter<Ink, 3>(out, c, drawn, lanes);
    }
}

// InkIndexRow 64 indices at a time: one masked read of the row's next 64 indices (backwards for
// FlipX, turned round by one permute), the colours of all 64 from the planes by byte permutes, and
// masked writes of the pixels whose index is not 0, so a transparent pixel is never touched and a
// row's last, shorter group needs no loop of its own.
template <int32 Ink, bool FlipX>
ZELK_WIDE inline void InkIndexRowWide(uint16 *out, const uint8 *in, int32 w, const PalettePlanes &planes, const InkLanes &lanes)
{
    const __m512i order    = _mm512_load_si512(wideOrder.lanes);
    const __m512i reversed = _mm512_load_si512(wideOrder.reversed);
    for (int32 i = 0; i < w; i += 64) {
        const int32 n = w - i < 64 ? w - i : 64;
        const __mmask64 present = n == 64 ? ~(__mmask64)0 : (((__mmask64)1 << n) - 1);
        __m512i indices;
        if constexpr (FlipX) {
            // The n indices end at in - i; read forwards from their first, then turned round so
            // that byte k is pixel k (bytes n and on come from the zeroed part of the read).
            const __m512i read = _mm512_maskz_loadu_epi8(present, in - i - (n - 1));
            indices = _mm512_permutexvar_epi8(_mm512_sub_epi8(reversed, _mm512_set1_epi8((char)(64 - n))), read);
        }
        else {
            indices = _mm512_maskz_loadu_epi8(present, in + i);
        }
        const __mmask64 drawn = _mm512_test_epi8_mask(indices, indices);
        if (!drawn)
            continue;
        const __m512i ordered = _mm512_permutexvar_epi8(order, indices);
        // Bits 0-6 pick one of 128 bytes from a pair of planes, bit 7 the pair.
        const __mmask64 upper = _mm512_movepi8_mask(ordered);
        const __m512i low  = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(planes.low[0], ordered, planes.low[1]),
                                                    _mm512_permutex2var_epi8(planes.low[2], ordered, planes.low[3]));
        const __m512i high = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(planes.high[0], ordered, planes.high[1]),
                                                    _mm512_permutex2var_epi8(planes.high[2], ordered, planes.high[3]));
        InkWideHalf<Ink>(out + i, _mm512_unpacklo_epi8(low, high), (uint32)drawn, lanes);
        if (n > 32)
            InkWideHalf<Ink>(out + i + 32, _mm512_unpackhi_epi8(low, high), (uint32)(drawn >> 32), lanes);
    }
}

// The inks that take the 64-index loop: those with few steps per pixel. Alpha, add, subtract and
// tint keep the eight-index loop: their per-pixel work runs on the 128-bit vector units, and
// beside 512-bit work the processor gives one of those units up, which costs them more than the
// wider lookup saves.
template <int32 Ink> constexpr bool32 inkLooksUpWide = Ink == INK_NONE || Ink == INK_BLEND || Ink == INK_MASKED || Ink == INK_UNMASKED;
// Rows narrower than this (tiles, glyphs) are two groups of the eight-index loop and a few pixels,
// which cost less than the 64-index loop's fixed work per call and row.
constexpr int32 wideRowMinimum = 20;

// BlitRows through InkIndexRowWide; the planes are made again only when a row's palette bank
// differs from the row before.
template <int32 Ink, bool FlipX>
ZELK_WIDE void BlitRowsWide(uint16 *dst, int32 pitch, const uint8 *src, int64 srcRowStep, int32 w, int32 h, int32 screenY,
                            const PaletteRows &palettes, const InkLanes &lanes)
{
    PalettePlanes planes;
    const uint16 *planesOf = nullptr;
    for (int32 r = 0; r < h; ++r) {
        const uint16 *palette = palettes.Row(screenY + r);
        if (palette != planesOf) {
            MakePalettePlanes(&planes, palette);
            planesOf = palette;
        }
        InkIndexRowWide<Ink, FlipX>(dst + (int64)r * pitch, src + (int64)r * srcRowStep, w, planes, lanes);
    }
}
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
#endif

// h rows of InkIndexRow, the source moving srcRowStep bytes per row, each row with the colours of
// its screen row (screenY onward): one loop per ink and x direction.
template <int32 Ink, bool FlipX>
inline void BlitRows(uint16 *dst, int32 pitch, const uint8 *src, int64 srcRowStep, int32 w, int32 h, int32 screenY, const PaletteRows &palettes,
                     const InkState &ink)
{
    const InkLanes lanes = MakeInkLanes(ink);
#ifdef ZELK_WIDE_LOOKUP
    if constexpr (inkLooksUpWide<Ink>) {
        if (wideIndexLookup && w >= wideRowMinimum) {
            BlitRowsWide<Ink, FlipX>(dst, pitch, src, srcRowStep, w, h, screenY, palettes, lanes);
            return;
        }
    }
#endif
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
// ((v >> FracBits) << rowStep) + (u >> FracBits) with ShiftRows (a sheet a power of two wide,
// rowStep its widthShift), else at (v >> FracBits) * rowStep + (u >> FracBits) (rowStep its width).
template <int32 Ink, int32 FracBits, bool ShiftRows = true>
inline void TurnedRows(uint16 *dstRow, int32 pitch, int32 w, int32 h, int32 top, int64 u, int64 v, int64 du, int64 dv, int64 rowU, int64 rowV,
                       int64 uLo, int64 uHi, int64 vLo, int64 vHi, const uint8 *pixels, int32 rowStep, const PaletteRows &palettes,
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
            const int64 row   = pv >> FracBits;
            const uint8 index = pixels[(ShiftRows ? row << rowStep : row * rowStep) + (pu >> FracBits)];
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
