#pragma once
// The software screens that every drawing routine and the render device use, the video settings by
// number (their record is in core/DisplayState.hpp), the sprite-sheet surfaces, the colour and blend
// tables, and the ink core: the eight ink effects defined once per pixel, which every primitive,
// blitter, tile and 3D drawer runs through.

#include "core/DisplayState.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Zelk
{

#define SCREEN_XMAX   (1280)
#define SCREEN_YSIZE  (240)

// Shared with game logic: field order and widths are fixed.
struct ScreenInfo {
    uint16 frameBuffer[SCREEN_XMAX * SCREEN_YSIZE];
    Vector2 position;
    Vector2 size;
    Vector2 center;
    int32 pitch;
    int32 clipBoundX1;
    int32 clipBoundY1;
    int32 clipBoundX2;
    int32 clipBoundY2;
    int32 waterDrawPos;
};
static_assert(offsetof(ScreenInfo, position) == SCREEN_XMAX * SCREEN_YSIZE * 2);
static_assert(offsetof(ScreenInfo, size) == offsetof(ScreenInfo, position) + 8);
static_assert(offsetof(ScreenInfo, center) == offsetof(ScreenInfo, position) + 16);
static_assert(offsetof(ScreenInfo, pitch) == offsetof(ScreenInfo, position) + 24);
static_assert(offsetof(ScreenInfo, clipBoundX1) == offsetof(ScreenInfo, position) + 28);
static_assert(offsetof(ScreenInfo, clipBoundY2) == offsetof(ScreenInfo, position) + 40);
static_assert(offsetof(ScreenInfo, waterDrawPos) == offsetof(ScreenInfo, position) + 44);
static_assert(sizeof(ScreenInfo) == SCREEN_XMAX * SCREEN_YSIZE * 2 + 48);

// The video settings record (VideoSettings, videoSettings) is in core/DisplayState.hpp.

extern ScreenInfo screens[SCREEN_COUNT];
extern ScreenInfo *currentScreen;
extern VideoSettings videoSettingsBackup;
extern bool32 changedVideoSettings;

// Video settings by number (0-21); any other id reads 0 and writes nothing.
int32 GetVideoSetting(int32 id);
void SetVideoSetting(int32 id, int32 value);
// Rebuilds the window and its GL objects with the current settings when the window they make differs
// from the presenting one (RenderDeviceBase::UpdateWindow); either way the screens are sized to it.
void UpdateGameWindow();

// Sizes are capped to the frame buffer (1280 x 240); the height is a multiple of 16.
void SetScreenSize(uint8 screenID, uint16 width, uint16 height);
// Each bound is clamped into the screen; x1 > x2 (or y1 > y2) is kept and clips everything.
void SetClipBounds(uint8 screenID, int32 x1, int32 y1, int32 x2, int32 y2);
// First quad-table vertex of each screen in the two- and three-screen layouts.
void SetScreenVertices(uint8 start2P_1, uint8 start2P_2, uint8 start3P_1, uint8 start3P_2, uint8 start3P_3);
// Describes full-screen mode *displayID (1-based; 0 is the desktop default, -2 the configured mode,
// other negatives the last mode). text receives at most 40 bytes.
void GetDisplayInfo(int32 *displayID, int32 *width, int32 *height, int32 *refreshRate, char *text);
// The current mode size of the first of the tallest monitors, read from the monitors at each call
// (0 x 0 without monitors); null pointers are skipped.
void GetWindowSize(int32 *width, int32 *height);

// The drawable area of a screen as far as its frame buffer can hold it: the pitch capped to the
// row capacity and the clip rectangle clamped into pitch x 240. Every drawer clips against this,
// so a screen record that game logic wrote by hand can never send a write outside the buffer.
struct DrawBounds {
    uint16 *frameBuffer;
    int32 pitch;
    int32 x1, y1; // inclusive
    int32 x2, y2; // exclusive; x1 >= x2 or y1 >= y2 is an empty area
};
void GetDrawBounds(const ScreenInfo *screen, DrawBounds *bounds);

// ---- surfaces ----
#define SURFACE_COUNT (0x40)

// One 8-bit sprite sheet. Shared with mod logic: fields in this order, natural alignment.
struct GFXSurface {
    uint32 hash[4];
    uint8 *pixels;
    int32 height;
    int32 width;
    int32 widthShift;
    uint8 scope;
};
static_assert(offsetof(GFXSurface, pixels) == 16);
static_assert(offsetof(GFXSurface, height) == 24);
static_assert(offsetof(GFXSurface, width) == 28);
static_assert(offsetof(GFXSurface, widthShift) == 32);
static_assert(offsetof(GFXSurface, scope) == 36);
static_assert(sizeof(GFXSurface) == 40);

extern GFXSurface gfxSurface[SURFACE_COUNT];

// The pixel blocks behind the two surfaces the engine registers itself: the scene's tileset (four
// copies of 1024 16x16 tiles: as loaded, mirrored in x, in y, in both) and the developer font
// (128 glyphs of 8x8 bytes).
#define TILESET_SIZE (0x40000)
extern uint8 tilesetPixels[TILESET_SIZE * 4];
extern uint8 devTextStencil[8 * 8 * 0x80];

// Registers "TileBuffer" in slot 0 and "EngineText" in slot 1; the other slots are left alone.
void InitSystemSurfaces();

// ---- colour and blend tables ----
extern uint16 rgb32To16_R[0x100];
extern uint16 rgb32To16_G[0x100];
extern uint16 rgb32To16_B[0x100];
// Indexed [alpha * 32 + channel5]: (alpha * v) >> 8 and (alpha * (31 - v)) >> 8.
extern uint16 blendLookupTable[0x100 * 0x20];
extern uint16 subtractLookupTable[0x100 * 0x20];

void GenerateBlendLookupTable();

// How PackRGB565 finds a colour's bits: through the three conversion tables, which start-up builds
// and game logic may read and rewrite (every colour of the current generation goes through them), or
// straight from the top bits of each channel, as the legacy generations and the palette blends pack.
// Both give the same bits while the tables hold what GenerateBlendLookupTable builds.
enum RGB565Packing {
    RGB565_TABLES,
    RGB565_DIRECT,
};

// Three 8-bit channels as RGB565: the top 5, 6 and 5 bits of red, green and blue in bits 11-15, 5-10
// and 0-4.
inline uint16 PackRGB565(uint8 r, uint8 g, uint8 b, RGB565Packing packing = RGB565_TABLES)
{
    if (packing == RGB565_TABLES)
        return (uint16)(rgb32To16_R[r] | rgb32To16_G[g] | rgb32To16_B[b]);
    return (uint16)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// 0xRRGGBB as RGB565; the top byte is ignored.
inline uint16 PackRGB565(uint32 colour, RGB565Packing packing = RGB565_TABLES)
{
    return PackRGB565((uint8)(colour >> 16), (uint8)(colour >> 8), (uint8)colour, packing);
}
// RGB565 as 0xRRGGBB: each channel's bits at the top of its byte, the bits below them 0.
inline uint32 UnpackRGB565(uint16 c) { return ((uint32)(c >> 11) << 19) | ((uint32)((c >> 5) & 0x3F) << 10) | ((uint32)(c & 0x1F) << 3); }

// Set by the drawing operations that reach the screen; the draw-group processor clears and reads it
// around each entity's draw callback.
extern bool32 validDraw;

// Mixes colour over every pixel of the current screen's buffer (pitch padding included, clip
// ignored) with one alpha per channel.
void FillScreen(uint32 colour, int32 alphaR, int32 alphaG, int32 alphaB);

// ---- sprite effects: the bits of Entity::drawFX ----
enum DrawFXFlags {
    FX_NONE   = 0,
    FX_FLIP   = 1,
    FX_ROTATE = 2,
    FX_SCALE  = 4,
};

// ---- ink effects ----
enum InkEffects {
    INK_NONE     = 0,
    INK_BLEND    = 1,
    INK_ALPHA    = 2,
    INK_ADD      = 3,
    INK_SUBTRACT = 4,
    INK_TINT     = 5,
    INK_MASKED   = 6,
    INK_UNMASKED = 7,
};

// What a flat colour does to a pixel through each ink, in the values the span loops broadcast into
// their lanes: SetInkColor fixes them for a drawing call's colour, alpha and mask; the screen fill
// makes its own, with one alpha per channel.
struct FlatInk {
    uint16 color;                  // S
    uint16 base;                   // INK_ALPHA: blend[A][S_c] of the three channels, packed in place;
                                   // INK_BLEND: half of S, (S >> 1) & 0x7BEF
    uint16 keepR, keepG, keepB;    // INK_ALPHA: 255 - alpha of each channel
    uint16 shareR, shareG, shareB; // INK_ADD: blend[A][S_c], INK_SUBTRACT: sub[A][S_c], each shifted into place
    uint16 mask;                   // the mask colour, where maskAny
    bool32 maskAny;                // the mask colour is an RGB565 value (a larger one matches no pixel)
};

// What a drawing call resolves once, before its pixel loop. A drawer calls PrepareInk first (its
// alpha and tint rules), SetInkColor for a flat colour, then runs one loop per ink through
// DispatchInk, calling InkPixel (a source colour per pixel: sheets, blended faces) or
// InkFlatPixel / InkSpan / InkRows (the call's one colour) inside it.
struct InkState {
    int32 ink;                 // the ink to draw with; outside 0-7 a drawer writes no pixel
    int32 keep;                // 255 - alpha
    const uint16 *alphaRow;    // blend[alpha]
    const uint16 *invAlphaRow; // blend[255 - alpha]
    const uint16 *subRow;      // sub[alpha]
    const uint16 *tintTable;   // tint replacement of the destination pixel
    uint32 mask;               // the mask colour of the masked and unmasked inks
    FlatInk flat;              // the flat source colour and what only it, alpha and mask decide (SetInkColor)
};

// The ink pre-check. False: the call draws nothing (ink 2-4 with alpha below 1, ink 5 without a
// tint table). Ink 2 above alpha 255 becomes ink 0; inks 3 and 4 clamp alpha to 255. An ink value
// outside 0-7 passes (a drawer that marks validDraw after clipping still does) but DispatchInk
// then runs nothing, so no pixel is written.
bool32 PrepareInk(InkState *state, int32 ink, int32 alpha);
// Fixes the call's flat source colour (RGB565) and state->flat from it, the alpha and the mask.
void SetInkColor(InkState *state, uint16 color);

// One destination pixel with a source colour that may change from pixel to pixel.
template <int32 Ink> inline void InkPixel(uint16 *pixel, uint16 color, const InkState &state)
{
    const uint32 d = *pixel;
    if constexpr (Ink == INK_NONE) {
        *pixel = color;
    }
    else if constexpr (Ink == INK_BLEND) {
        *pixel = (uint16)(((d >> 1) & 0x7BEF) + ((color >> 1) & 0x7BEF));
    }
    else if constexpr (Ink == INK_ALPHA) {
        const uint16 *a = state.alphaRow;
        const uint16 *n = state.invAlphaRow;
        uint32 r = a[color >> 11] + n[d >> 11];
        uint32 g = a[(color >> 6) & 0x1F] + n[(d >> 6) & 0x1F];
        uint32 b = a[color & 0x1F] + n[d & 0x1F];
        *pixel = (uint16)((r << 11) | (g << 6) | b);
    }
    else if constexpr (Ink == INK_ADD) {
        const uint16 *a = state.alphaRow;
        uint32 r = (d & 0xF800) + ((uint32)a[color >> 11] << 11);
        uint32 g = (d & 0x7E0) + ((uint32)a[(color >> 6) & 0x1F] << 6);
        uint32 b = (d & 0x1F) + a[color & 0x1F];
        *pixel = (uint16)((r < 0xF800 ? r : 0xF800) | (g < 0x7E0 ? g : 0x7E0) | (b < 0x1F ? b : 0x1F));
    }
    else if constexpr (Ink == INK_SUBTRACT) {
        const uint16 *s = state.subRow;
        int32 r = (int32)(d & 0xF800) - ((int32)s[color >> 11] << 11);
        int32 g = (int32)(d & 0x7E0) - ((int32)s[(color >> 6) & 0x1F] << 6);
        int32 b = (int32)(d & 0x1F) - (int32)s[color & 0x1F];
        *pixel = (uint16)((r > 0 ? r : 0) | (g > 0 ? g : 0) | (b > 0 ? b : 0));
    }
    else if constexpr (Ink == INK_TINT) {
        *pixel = state.tintTable[d];
    }
    else if constexpr (Ink == INK_MASKED) {
        if (d == state.mask)
            *pixel = color;
    }
    else if constexpr (Ink == INK_UNMASKED) {
        if (d != state.mask)
            *pixel = color;
    }
}

// The vector of Bytes bytes, Bytes / 2 pixels, and the signed lanes of a pixel vector (of a single
// pixel: int16).
template <int32 Bytes> struct PixelLanes {
    typedef uint16 Type __attribute__((vector_size(Bytes)));
};
template <typename V> struct SignedLanes {
    typedef int16 Type __attribute__((vector_size(sizeof(V))));
};
template <> struct SignedLanes<uint16> {
    typedef int16 Type;
};

// The flat-colour inks over the pixels d, lane by lane, in place: V is a vector of RGB565 pixels
// (the compiler's vector extension, 16-bit lanes) or a single uint16 pixel. Every ink but the tint
// is a few lane operations on the destination alone, which the span loops below run many pixels at
// a time with InkPixel's results: blend[k][v] is exactly (k * v) >> 8, and every product (at most
// 255 x 31) and sum stays within the 16 bits of a lane. The constants are broadcast here, inside
// the loop this is inlined into, which lifts them out of it; color, the ink's colour in every
// lane, comes from the loop itself: a broadcast that a function compiled for the default width
// stores as it stands is assembled lane by lane.
template <int32 Ink, typename V> __attribute__((always_inline)) inline void FlatInkLanes(V &d, const V &color, const FlatInk &f)
{
    if constexpr (Ink == INK_NONE) {
        d = color;
    }
    else if constexpr (Ink == INK_BLEND) {
        d = (V)(((d >> 1) & 0x7BEF) + f.base);
    }
    else if constexpr (Ink == INK_ALPHA) {
        // The two shares of a channel sum to at most 30, so the packed source share cannot carry
        // into the neighbouring channel.
        const V keepR = V{} + f.keepR, keepG = V{} + f.keepG, keepB = V{} + f.keepB;
        const V r = ((d >> 11) * keepR) >> 8;
        const V g = (((d >> 6) & 0x1F) * keepG) >> 8;
        const V b = ((d & 0x1F) * keepB) >> 8;
        d = (V)(f.base + ((r << 11) | (g << 6) | b));
    }
    else if constexpr (Ink == INK_ADD) {
        // Green and blue saturate in place, red at the bottom of its lane, in signed lanes: no sum
        // passes 0x7FFF, and a signed minimum is one instruction at every width (an unsigned one
        // is not before SSE4.1).
        typedef typename SignedLanes<V>::Type S;
        const S shareR = S{} + (int16)(f.shareR >> 11), shareG = S{} + (int16)f.shareG, shareB = S{} + (int16)f.shareB;
        const S topR = S{} + 0x1F, topG = S{} + 0x7E0;
        const S r = (S)(d >> 11) + shareR, g = (S)(d & 0x7E0) + shareG, b = (S)(d & 0x1F) + shareB;
        d = (V)(((V)(r > topR ? topR : r) << 11) | (V)(g > topG ? topG : g) | (V)(b > topR ? topR : b));
    }
    else if constexpr (Ink == INK_SUBTRACT) {
        // max(c, s) - s: each channel in place, stopping at 0.
        const V shareR = V{} + f.shareR, shareG = V{} + f.shareG, shareB = V{} + f.shareB;
        const V r = d & 0xF800, g = d & 0x7E0, b = d & 0x1F;
        d = (V)(((r > shareR ? r : shareR) - shareR) | ((g > shareG ? g : shareG) - shareG) | ((b > shareB ? b : shareB) - shareB));
    }
    else if constexpr (Ink == INK_MASKED || Ink == INK_UNMASKED) {
        // Only where f.maskAny (InkRows sees to it): an unchanged pixel gets its own value back.
        const V mask = V{} + f.mask;
        if constexpr (Ink == INK_MASKED)
            d = d == mask ? color : d;
        else
            d = d == mask ? d : color;
    }
    else {
        static_assert(Ink != INK_TINT, "the tint looks each pixel up: InkPixel");
    }
}

// One destination pixel with the call's flat colour (after SetInkColor); same results as InkPixel
// with state.flat.color.
template <int32 Ink> inline void InkFlatPixel(uint16 *pixel, const InkState &state)
{
    if constexpr (Ink == INK_TINT || Ink == INK_MASKED || Ink == INK_UNMASKED)
        InkPixel<Ink>(pixel, state.flat.color, state);
    else
        FlatInkLanes<Ink>(*pixel, state.flat.color, state.flat);
}

// The width of the vectors the flat fills run, in bytes: 64 where the processor has AVX-512 with
// its 16-bit lanes (F and BW), 32 where it has AVX2, else the 16 of every x86-64 processor.
inline int32 ProcessorFillWidth()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return 64;
    if (__builtin_cpu_supports("avx2"))
        return 32;
#endif
    return 16;
}

// The vector width the flat fills take: set once from the processor. Set lower, they take that
// width's loop (16: the one every x86-64 processor runs), which the drawing tests and benchmarks use
// to run each width the processor has.
inline int32 fillStoreWidth = ProcessorFillWidth();

// Fills of fewer pixels than this stay in the sixteen-byte loop: inlined into the caller's row
// loop, it fills runs of sprite and tile widths for less than a call into a wider one costs.
constexpr int32 wideFillMinimum = 256;

// count pixels through a flat ink (FlatInkLanes), Bytes / 2 at a time. A run of one vector or more
// works a first vector at its first pixel and a last one ending at its last pixel, both read before
// anything is written, and between them the vectors on the buffer's Bytes boundaries, so that no
// store but the first and the last straddles a cache line. The stores go in the order of the
// pixels, each one after the next vector is read: where the first and the last cover pixels of the
// others again, they were worked from the same values, so they give the same results. A shorter
// run takes half the width, down to single pixels.
template <int32 Ink, int32 Bytes> __attribute__((always_inline)) inline void FlatSpanLanes(uint16 *pixels, int32 count, const FlatInk &ink)
{
    constexpr int32 lanes = Bytes / 2;
    if (count < lanes) {
        if constexpr (Bytes > 8) {
            FlatSpanLanes<Ink, Bytes / 2>(pixels, count, ink);
        }
        else {
            for (int32 i = 0; i < count; ++i)
                FlatInkLanes<Ink>(pixels[i], ink.color, ink);
        }
        return;
    }
    typedef typename PixelLanes<Bytes>::Type V;
    const V color = V{} + ink.color;
    V pending, last;
    memcpy(&pending, pixels, Bytes);
    memcpy(&last, pixels + count - lanes, Bytes);
    FlatInkLanes<Ink>(pending, color, ink);
    FlatInkLanes<Ink>(last, color, ink);
    // The first and the last vector cover a run of up to two vectors on their own. Two vectors per
    // pass keep the loop's own steps from holding back the sixteen-byte stores.
    int32 at = 0;
#pragma GCC unroll 2
    for (int32 i = count > 2 * lanes ? (int32)((Bytes - ((uintptr_t)pixels & (Bytes - 1))) >> 1) : count; i < count - lanes; i += lanes) {
        V d;
        memcpy(&d, pixels + i, Bytes);
        FlatInkLanes<Ink>(d, color, ink);
        memcpy(pixels + at, &pending, Bytes);
        pending = d;
        at = i;
    }
    memcpy(pixels + at, &pending, Bytes);
    memcpy(pixels + count - lanes, &last, Bytes);
}

// rows runs of count pixels, pitch apart, through a flat ink at one width. The ink is copied first:
// no pixel store can alias the copy, so its broadcasts stay in registers for the whole call.
template <int32 Ink, int32 Bytes>
__attribute__((always_inline)) inline void FlatRowsLanes(uint16 *row, int32 pitch, int32 count, int32 rows, const FlatInk &ink)
{
    const FlatInk f = ink;
    for (int32 r = 0; r < rows; ++r, row += pitch)
        FlatSpanLanes<Ink, Bytes>(row, count, f);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZELK_WIDE_FILLS 1
template <int32 Ink> __attribute__((target("avx2"))) void FlatRows32(uint16 *row, int32 pitch, int32 count, int32 rows, const FlatInk &ink)
{
    FlatRowsLanes<Ink, 32>(row, pitch, count, rows, ink);
}
template <int32 Ink>
__attribute__((target("avx512f,avx512bw"))) void FlatRows64(uint16 *row, int32 pitch, int32 count, int32 rows, const FlatInk &ink)
{
    FlatRowsLanes<Ink, 64>(row, pitch, count, rows, ink);
}
#endif

// rows runs of count pixels, pitch apart, through a flat ink (any but the tint) at the width
// fillStoreWidth says: the whole call in one loop of that width, or, below wideFillMinimum pixels,
// in the sixteen-byte loop inlined here.
template <int32 Ink> inline void FlatRows(uint16 *row, int32 pitch, int32 count, int32 rows, const FlatInk &ink)
{
#ifdef ZELK_WIDE_FILLS
    if (fillStoreWidth > 16 && (int64)count * rows >= wideFillMinimum) {
        if (fillStoreWidth == 64)
            FlatRows64<Ink>(row, pitch, count, rows, ink);
        else
            FlatRows32<Ink>(row, pitch, count, rows, ink);
        return;
    }
#endif
    FlatRowsLanes<Ink, 16>(row, pitch, count, rows, ink);
}

// rows runs of count pixels, pitch apart, with the call's flat colour: a rectangle's rows.
template <int32 Ink> inline void InkRows(uint16 *row, int32 pitch, int32 count, int32 rows, const InkState &state)
{
    if constexpr (Ink == INK_TINT) {
        for (int32 r = 0; r < rows; ++r, row += pitch)
            for (int32 i = 0; i < count; ++i)
                InkPixel<Ink>(&row[i], state.flat.color, state);
    }
    else {
        if constexpr (Ink == INK_MASKED || Ink == INK_UNMASKED) {
            if (!state.flat.maskAny) {
                // No pixel can equal the mask: masked writes nothing, unmasked writes everything.
                if constexpr (Ink == INK_UNMASKED)
                    FlatRows<INK_NONE>(row, pitch, count, rows, state.flat);
                return;
            }
        }
        FlatRows<Ink>(row, pitch, count, rows, state.flat);
    }
}

// count consecutive pixels with the call's flat colour.
template <int32 Ink> inline void InkSpan(uint16 *pixels, int32 count, const InkState &state) { InkRows<Ink>(pixels, 0, count, 1, state); }

// Runs body once with the ink as a compile-time constant (std::integral_constant<int32, Ink>), so
// a drawer writes its loop once and gets one loop per ink with no per-pixel choice of effect. An
// ink outside 0-7 runs nothing.
template <typename Body> inline void DispatchInk(int32 ink, Body &&body)
{
    switch (ink) {
        case INK_NONE: body(std::integral_constant<int32, INK_NONE>{}); break;
        case INK_BLEND: body(std::integral_constant<int32, INK_BLEND>{}); break;
        case INK_ALPHA: body(std::integral_constant<int32, INK_ALPHA>{}); break;
        case INK_ADD: body(std::integral_constant<int32, INK_ADD>{}); break;
        case INK_SUBTRACT: body(std::integral_constant<int32, INK_SUBTRACT>{}); break;
        case INK_TINT: body(std::integral_constant<int32, INK_TINT>{}); break;
        case INK_MASKED: body(std::integral_constant<int32, INK_MASKED>{}); break;
        case INK_UNMASKED: body(std::integral_constant<int32, INK_UNMASKED>{}); break;
        default: break;
    }
}

// A flat-coloured span through the prepared ink, chosen once for the span.
inline void DrawInkSpan(uint16 *pixels, int32 count, const InkState &state)
{
    DispatchInk(state.ink, [&](auto ink) { InkSpan<decltype(ink)::value>(pixels, count, state); });
}

// ---- primitives ----
// Each takes a 0xRRGGBB colour, an alpha and an ink. screenRelative false: the positions are 16.16
// world coordinates (the current screen's position is subtracted from their whole part); true:
// screen pixels. A rectangle's size follows its position's units; radii are always pixels.

// A one-pixel line, both ends included. Never marks validDraw.
void DrawLine(int32 x1, int32 y1, int32 x2, int32 y2, uint32 colour, int32 alpha, int32 inkEffect, bool32 screenRelative);
// x .. x + width - 1 by y .. y + height - 1; marks validDraw when the clipped area is not empty.
void DrawRectangle(int32 x, int32 y, int32 width, int32 height, uint32 colour, int32 alpha, int32 inkEffect, bool32 screenRelative);
// A filled disc through the scan-edge rows; the column x + w of a row of half-width w is not drawn.
// Never marks validDraw.
void DrawCircle(int32 x, int32 y, int32 radius, uint32 colour, int32 alpha, int32 inkEffect, bool32 screenRelative);
// The pixels at a distance d with innerRadius^2 <= d^2 < outerRadius^2; marks validDraw once the
// ring's column range meets the clip rectangle.
void DrawCircleOutline(int32 x, int32 y, int32 innerRadius, int32 outerRadius, uint32 colour, int32 alpha, int32 inkEffect,
                       bool32 screenRelative);

// ---- faces ----
// One row of the span table that faces and discs are filled through. Shared with mod logic: eight
// int32 in this order. An empty row is start 0x7FFF, end -1; the colours are channel x 65536.
struct ScanEdge {
    int32 start;
    int32 end;
    int32 startR;
    int32 endR;
    int32 startG;
    int32 endG;
    int32 startB;
    int32 endB;
};
static_assert(sizeof(ScanEdge) == 32);

// Twice the tallest screen: a face reaches one row past the clip rows.
#define SCANEDGE_COUNT (SCREEN_YSIZE * 2)
extern ScanEdge scanEdgeBuffer[SCANEDGE_COUNT];

// Widens the spans of the rows an edge (16.16 screen coordinates) crosses, bottom row included;
// horizontal edges add nothing. ProcessScanEdgeClr also records the colour along the edge.
void ProcessScanEdge(int32 x1, int32 y1, int32 x2, int32 y2);
void ProcessScanEdgeClr(uint32 colour1, uint32 colour2, int32 x1, int32 y1, int32 x2, int32 y2);
// A polygon in 16.16 screen coordinates: rows from its top to its bottom vertex, columns from its
// left edge to one before its right edge. Neither marks validDraw.
void DrawFace(Vector2 *vertices, int32 vertCount, int32 r, int32 g, int32 b, int32 alpha, int32 inkEffect);
void DrawBlendedFace(Vector2 *vertices, uint32 *colours, int32 vertCount, int32 alpha, int32 inkEffect);

// ---- sprites ----
struct Animator;

// The Animator's current frame at a 16.16 position (null: the running entity's), turned, mirrored
// and scaled by the running entity's draw settings.
void DrawSprite(Animator *animator, Vector2 *position, bool32 screenRelative);
// The sheet rectangle (sprX, sprY, width, height) with its top-left at screen pixel (x, y);
// direction 0 as is, 1 mirrored in x, 2 in y, 3 both. Sheet index 0 is transparent.
void DrawSpriteFlipped(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, int32 inkEffect,
                       int32 alpha, int32 sheetID);
// The rectangle turned by rotation (512 per turn) and scaled (0x200 = 1.0) about screen pixel
// (x, y), its top-left at (pivotX, pivotY) from that point before turning; direction 1 mirrors x.
void DrawSpriteRotozoom(int32 x, int32 y, int32 pivotX, int32 pivotY, int32 width, int32 height, int32 sprX, int32 sprY,
                        int32 scaleX, int32 scaleY, int32 direction, int16 rotation, int32 inkEffect, int32 alpha, int32 sheetID);
// Every clip row, pitch pixels wide, from the sheet along that row's scanline position and step;
// the sheet repeats.
void DrawDeformedSprite(uint16 sheetID, int32 inkEffect, int32 alpha);

// ---- text ----
// Characters startChar .. endChar - 1 of a string of frame indices, one frame each, with the
// running entity's ink and alpha. align 0 lays them out from the position, 2 ends them there.
void DrawString(Animator *animator, Vector2 *position, String *string, int32 startChar, int32 endChar, int32 align,
                int32 spacing, void *unused, Vector2 *charOffsets, bool32 screenRelative);
// Zero-terminated text in the 8x8 developer font, one flat colour, no ink and no clip rectangle:
// lines end at a line feed, each 8 rows below the last. align 1 ends a line at x, 2 centres it.
void DrawDevString(const char *text, int32 x, int32 y, int32 align, uint32 colour);

// ---- tiles ----
// A grid of countX x countY tile values (0xFFFF empty) with the running entity's draw settings,
// anchored at offset / 2 (default: the grid's centre).
void DrawTile(uint16 *tiles, int32 countX, int32 countY, Vector2 *position, Vector2 *offset, bool32 screenRelative);
// Copies 16x16 blocks of a sheet into consecutive tiles from tileIndex and rebuilds their mirrored
// copies. Tiles past 1023 are not written; sheet pixels outside the sheet read as 0.
void DrawAniTile(uint16 sheetID, uint16 tileIndex, uint16 srcX, uint16 srcY, uint16 width, uint16 height);
// DrawAniTile of the Animator's current frame.
void DrawDynamicAniTile(Animator *animator, uint16 tileIndex);
// Copies count tiles forwards in all four copies; numbers above 1023 become 1023, a count above
// 1024 becomes 1023, and the range ends at tile 1023.
void CopyTile(uint16 dstTile, uint16 srcTile, uint16 count);

} // namespace Zelk
