// The keyed sprite rows and the flat fills against the same pictures drawn one pixel at a time, with
// each loop the processor has: the portable ones everywhere, the wide ones where the processor runs
// them.
#include <cstring>
#include <gtest/gtest.h>
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingKernels.hpp"
#include "graphics/Palette.hpp"
#include "support/ScreenProbe.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Zelk;

namespace
{

// A 200 x 40 screen with a pitch of 208 and a 160 x 24 sheet: wide enough for rows of more than
// 64 pixels, so that every loop meets whole groups and a shorter last one.
#define KERNEL_W     (200)
#define KERNEL_H     (40)
#define KERNEL_PITCH (208)
#define KERNEL_SHEET (6)
#define SHEET_W      (160)
#define SHEET_H      (24)

class BlitKernels : public ::testing::Test, public ZelkTest::ScreenProbe<KERNEL_PITCH, KERNEL_H>
{
protected:
    void SetUp() override
    {
        GenerateBlendLookupTable();
        savedScreen = std::make_unique<ScreenInfo>(screens[0]);
        savedCurrent = currentScreen;
        savedMask = maskColor;
        savedTint = tintLookupTable;
        savedWide = wideIndexLookup;
        savedFillWidth = fillStoreWidth;
        memcpy(savedSurfaces, gfxSurface, sizeof(savedSurfaces));
        memcpy(savedPalette, fullPalette, sizeof(savedPalette));
        memcpy(savedLines, gfxLineBuffer, sizeof(savedLines));

        ScreenInfo *screen = &screens[0];
        screen->size = { KERNEL_W, KERNEL_H };
        screen->pitch = KERNEL_PITCH;
        screen->position = { 0, 0 };
        currentScreen = screen;

        // Sheet rows 8-11 hold 64 transparent pixels from column 64 (a whole group with nothing to
        // draw); elsewhere 16-wide bands are transparent, opaque or speckled, and the indices
        // reach every value from 1 to 255 (the lookups split them at 64 and 128).
        sheet.resize(SHEET_W * SHEET_H);
        for (int32 y = 0; y < SHEET_H; ++y) {
            for (int32 x = 0; x < SHEET_W; ++x) {
                const int32 band = (x / 16 + y / 4) % 4;
                bool clear = band == 1 || (band == 3 && (x * 3 + y) % 5 == 0);
                if (y >= 8 && y < 12)
                    clear = x >= 64 && x < 128;
                sheet[y * SHEET_W + x] = clear ? 0 : (uint8)(1 + (x * 37 + y * 101) % 255);
            }
        }
        gfxSurface[KERNEL_SHEET] = {};
        gfxSurface[KERNEL_SHEET].pixels = sheet.data();
        gfxSurface[KERNEL_SHEET].width = SHEET_W;
        gfxSurface[KERNEL_SHEET].height = SHEET_H;
        gfxSurface[KERNEL_SHEET].scope = 2;

        // Banks whose colours differ in both bytes, rows that change bank every few lines (and
        // name banks past 7, which wrap).
        for (int32 bank = 0; bank < PALETTE_BANK_COUNT; ++bank)
            for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i)
                fullPalette[bank][i] = (uint16)((i * 0x0107) ^ (bank * 0x3C5B) ^ 0x8421);
        for (int32 y = 0; y < SCREEN_YSIZE; ++y)
            gfxLineBuffer[y] = (uint8)((y / 3) % 8 + (y % 7 == 0 ? 8 : 0));

        tint.resize(0x10000);
        for (uint32 i = 0; i < 0x10000; ++i)
            tint[i] = (uint16)((i * 0x9E37u) ^ (i >> 3));
        tintLookupTable = tint.data();
        maskColor = 0x5AA5;
    }

    void TearDown() override
    {
        screens[0] = *savedScreen;
        currentScreen = savedCurrent;
        maskColor = savedMask;
        tintLookupTable = savedTint;
        wideIndexLookup = savedWide;
        fillStoreWidth = savedFillWidth;
        memcpy(gfxSurface, savedSurfaces, sizeof(savedSurfaces));
        memcpy(fullPalette, savedPalette, sizeof(savedPalette));
        memcpy(gfxLineBuffer, savedLines, sizeof(savedLines));
    }

    // Many colours, every fifth pixel the mask colour, so that additions and subtractions
    // saturate somewhere and the masked inks meet both cases.
    static uint16 Destination(int32 x, int32 y) { return (x + y) % 5 == 0 ? (uint16)0x5AA5 : (uint16)(x * 0x0843 + y * 0x2F11); }
    static void Paint()
    {
        for (int32 y = 0; y <= KERNEL_H; ++y)
            for (int32 x = 0; x < KERNEL_PITCH; ++x)
                Px(x, y) = Destination(x, y);
    }

    uint8 SheetAt(int64 x, int64 y) const { return x >= 0 && x < SHEET_W && y >= 0 && y < SHEET_H ? sheet[y * SHEET_W + x] : 0; }

    void CheckKernelCases(bool32 sprites, bool32 fills);
    void CheckFillRuns();
    void CheckEveryFillWidth();

    std::unique_ptr<ScreenInfo> savedScreen;
    ScreenInfo *savedCurrent = nullptr;
    uint32 savedMask = 0;
    uint16 *savedTint = nullptr;
    bool32 savedWide = false;
    int32 savedFillWidth = 16;
    GFXSurface savedSurfaces[SURFACE_COUNT];
    uint16 savedPalette[PALETTE_BANK_COUNT][PALETTE_BANK_SIZE];
    uint8 savedLines[SCREEN_YSIZE];
    std::vector<uint8> sheet;
    std::vector<uint16> tint;
};

enum KernelCaseKind { KERNEL_SPRITE, KERNEL_RECTANGLE, KERNEL_SCREEN };

// Clip (x1, y1) to (x2, y2); a sprite (sheet rectangle sprX, sprY, w x h) or a rectangle at (x, y).
struct KernelCase {
    const char *what;
    int32 kind;
    int32 x1, y1, x2, y2;
    int32 x, y, w, h;
    int32 sprX, sprY;
};

const KernelCase kernelCases[] = {
    // Sprites whole, with widths around the groups of 8 and 64.
    { "sprite 1 wide", KERNEL_SPRITE, 5, 3, 190, 37, 20, 6, 1, 5, 7, 2 },
    { "sprite 7 wide", KERNEL_SPRITE, 5, 3, 190, 37, 20, 6, 7, 9, 3, 4 },
    { "sprite 9 wide", KERNEL_SPRITE, 5, 3, 190, 37, 21, 6, 9, 9, 5, 1 },
    { "sprite 63 wide", KERNEL_SPRITE, 5, 3, 190, 37, 30, 4, 63, 20, 1, 0 },
    { "sprite 64 wide", KERNEL_SPRITE, 5, 3, 190, 37, 30, 4, 64, 24, 64, 0 },
    { "sprite 65 wide", KERNEL_SPRITE, 5, 3, 190, 37, 31, 5, 65, 13, 60, 2 },
    { "sprite 129 wide", KERNEL_SPRITE, 5, 3, 190, 37, 40, 3, 129, 21, 0, 3 },
    { "sprite 150 wide", KERNEL_SPRITE, 5, 3, 190, 37, 12, 3, 150, 24, 9, 0 },
    // Across each edge of the clip, and across all four.
    { "sprite across the left", KERNEL_SPRITE, 5, 3, 190, 37, -40, 6, 111, 17, 3, 2 },
    { "sprite across the right", KERNEL_SPRITE, 5, 3, 190, 37, 120, 6, 97, 17, 40, 1 },
    { "sprite across the top", KERNEL_SPRITE, 5, 3, 190, 37, 30, -9, 77, 20, 11, 0 },
    { "sprite across the bottom", KERNEL_SPRITE, 5, 3, 190, 37, 30, 25, 77, 20, 11, 4 },
    { "sprite across every edge", KERNEL_SPRITE, 9, 4, 150, 30, 0, 0, 160, 24, 0, 0 },
    // Rectangles: odd widths, each edge, the whole clip, and rows as wide as the pitch (one run).
    { "rectangle 1 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 20, 6, 1, 5, 0, 0 },
    { "rectangle 3 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 21, 6, 3, 5, 0, 0 },
    { "rectangle 7 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 21, 6, 7, 5, 0, 0 },
    { "rectangle 13 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 21, 6, 13, 5, 0, 0 },
    { "rectangle 17 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 21, 6, 17, 5, 0, 0 },
    { "rectangle 31 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 22, 6, 31, 5, 0, 0 },
    { "rectangle 33 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 22, 6, 33, 9, 0, 0 },
    { "rectangle 64 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 24, 6, 64, 5, 0, 0 },
    { "rectangle 65 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 25, 6, 65, 5, 0, 0 },
    { "rectangle 77 wide", KERNEL_RECTANGLE, 5, 3, 190, 37, 23, 6, 77, 5, 0, 0 },
    { "rectangle 13 wide of 30 rows", KERNEL_RECTANGLE, 5, 3, 190, 37, 27, 5, 13, 30, 0, 0 },
    { "rectangle across the left", KERNEL_RECTANGLE, 5, 3, 190, 37, -7, 6, 40, 9, 0, 0 },
    { "rectangle across the right", KERNEL_RECTANGLE, 5, 3, 190, 37, 171, 6, 40, 9, 0, 0 },
    { "rectangle across the top", KERNEL_RECTANGLE, 5, 3, 190, 37, 50, -4, 25, 9, 0, 0 },
    { "rectangle across the bottom", KERNEL_RECTANGLE, 5, 3, 190, 37, 50, 33, 25, 9, 0, 0 },
    { "rectangle over the clip", KERNEL_RECTANGLE, 5, 3, 190, 37, -10, -10, 300, 100, 0, 0 },
    { "rectangle of whole pitch rows", KERNEL_RECTANGLE, 0, 2, KERNEL_PITCH, 39, -5, -5, 300, 100, 0, 0 },
    // The screen fill: every row of the pitch, the clip ignored.
    { "screen fill", KERNEL_SCREEN, 5, 3, 190, 37, 0, 0, 0, 0, 0, 0 },
};

// Every case of the table through every ink (alpha 255 drawn as given, 128 halfway, 300 turning
// alpha into the plain ink) and every direction of a sprite, with the loops the test has chosen:
// the cases of the kinds asked for.
void BlitKernels::CheckKernelCases(bool32 sprites, bool32 fills)
{
    struct InkAlpha {
        int32 ink, alpha;
    };
    const InkAlpha inks[] = { { INK_NONE, 255 },     { INK_BLEND, 255 },    { INK_ALPHA, 128 },  { INK_ALPHA, 300 },
                              { INK_ADD, 128 },      { INK_SUBTRACT, 200 }, { INK_TINT, 255 },   { INK_MASKED, 255 },
                              { INK_UNMASKED, 255 } };
    const uint32 colour = 0x39C6E0;
    const bool32 wide = wideIndexLookup;
    int32 failures = 0;
    auto check = [&](const std::vector<uint16> &want, const std::string &what) {
        const std::vector<uint16> got = Snapshot();
        int32 wrong = 0;
        for (size_t i = 0; i < got.size(); ++i)
            wrong += got[i] != want[i];
        if (wrong && ++failures <= 8)
            ADD_FAILURE() << wrong << " pixels differ: " << what;
    };

    for (const KernelCase &c : kernelCases) {
        if (c.kind == KERNEL_SPRITE ? !sprites : !fills)
            continue;
        for (const InkAlpha &ia : inks) {
            InkState state;
            ASSERT_TRUE(PrepareInk(&state, ia.ink, ia.alpha));
            auto through = [&](uint16 *pixel, uint16 source) {
                DispatchInk(state.ink, [&](auto k) { InkPixel<decltype(k)::value>(pixel, source, state); });
            };
            std::string what = std::string(c.what) + ", ink " + std::to_string(ia.ink) + " alpha " + std::to_string(ia.alpha);
            if (c.kind == KERNEL_SPRITE)
                what += wide ? ", 64 indices at a time" : ", 8 indices at a time";
            else
                what += ", " + std::to_string(fillStoreWidth) + "-byte vectors";

            if (c.kind == KERNEL_SPRITE) {
                for (int32 dir = 0; dir < 4; ++dir) {
                    Paint();
                    Clip(c.x1, c.y1, c.x2, c.y2);
                    DrawSpriteFlipped(c.x, c.y, c.w, c.h, c.sprX, c.sprY, dir, ia.ink, ia.alpha, KERNEL_SHEET);
                    std::vector<uint16> want(KERNEL_PITCH * (KERNEL_H + 1));
                    for (int32 y = 0; y <= KERNEL_H; ++y) {
                        for (int32 x = 0; x < KERNEL_PITCH; ++x) {
                            uint16 &pixel = want[y * KERNEL_PITCH + x];
                            pixel = Destination(x, y);
                            const int32 i = x - c.x, j = y - c.y;
                            if (x < c.x1 || x >= c.x2 || y < c.y1 || y >= c.y2 || i < 0 || i >= c.w || j < 0 || j >= c.h)
                                continue;
                            const uint8 index = SheetAt(c.sprX + ((dir & 1) ? c.w - 1 - i : i), c.sprY + ((dir & 2) ? c.h - 1 - j : j));
                            if (index)
                                through(&pixel, fullPalette[gfxLineBuffer[y] & 7][index]);
                        }
                    }
                    check(want, what + ", direction " + std::to_string(dir));
                }
                continue;
            }

            Paint();
            Clip(c.x1, c.y1, c.x2, c.y2);
            std::vector<uint16> want(KERNEL_PITCH * (KERNEL_H + 1));
            for (int32 y = 0; y <= KERNEL_H; ++y)
                for (int32 x = 0; x < KERNEL_PITCH; ++x)
                    want[y * KERNEL_PITCH + x] = Destination(x, y);
            if (c.kind == KERNEL_RECTANGLE) {
                DrawRectangle(c.x, c.y, c.w, c.h, colour, ia.alpha, ia.ink, true);
                for (int32 y = c.y1; y < c.y2; ++y)
                    for (int32 x = c.x1; x < c.x2; ++x)
                        if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h)
                            through(&want[y * KERNEL_PITCH + x], PackRGB565(colour));
            }
            else {
                // The screen fill takes one alpha per channel, not an ink: opaque, one channel just
                // short of it, and mixed alphas, each channel as the blend tables give it.
                if (ia.ink != INK_NONE)
                    continue;
                const int32 fillAlphas[][3] = { { 255, 255, 255 }, { 255, 255, 254 }, { 96, 128, 160 }, { 1, 0, 255 } };
                for (const int32 (&alpha)[3] : fillAlphas) {
                    Paint();
                    FillScreen(colour, alpha[0], alpha[1], alpha[2]);
                    auto channel = [&](int32 a, int32 source, int32 dest) {
                        return blendLookupTable[a * 32 + source] + blendLookupTable[(255 - a) * 32 + dest];
                    };
                    for (int32 i = 0; i < KERNEL_PITCH * KERNEL_H; ++i) {
                        const uint16 d = Destination(i % KERNEL_PITCH, i / KERNEL_PITCH);
                        const int32 r = channel(alpha[0], (colour >> 19) & 0x1F, d >> 11);
                        const int32 g = channel(alpha[1], (colour >> 11) & 0x1F, (d >> 6) & 0x1F);
                        const int32 b = channel(alpha[2], (colour >> 3) & 0x1F, d & 0x1F);
                        want[i] = (uint16)((r << 11) | (g << 6) | b);
                    }
                    check(want, what + ", alphas " + std::to_string(alpha[0]) + " " + std::to_string(alpha[1]) + " " +
                                    std::to_string(alpha[2]));
                }
                continue;
            }
            check(want, what);
        }
    }
    EXPECT_EQ(failures, 0);
}

// Every flat ink over runs of every length up to 104 pixels (below one vector of each width, whole
// vectors and every tail after them), each as the rows of a rectangle whose odd pitch starts them
// at each of the 32 pixel places within 64 bytes, with rows enough for the wide loops to take
// them; then single runs around the shortest the wide loops take and one as long as a whole screen
// from an odd place. Each pixel of a run gets what InkPixel gives it, and no other pixel changes.
void BlitKernels::CheckFillRuns()
{
    struct InkAlpha {
        int32 ink, alpha;
    };
    const InkAlpha inks[] = { { INK_NONE, 255 }, { INK_BLEND, 255 }, { INK_ALPHA, 1 },   { INK_ALPHA, 160 },  { INK_ADD, 255 },
                              { INK_ADD, 40 },   { INK_SUBTRACT, 90 }, { INK_TINT, 255 }, { INK_MASKED, 255 }, { INK_UNMASKED, 255 } };
    const int32 pitch = 161, longest = 104;
    const int32 wholeScreen = SCREEN_XMAX * SCREEN_YSIZE, bufferSize = wholeScreen + 128;
    alignas(64) static uint16 buffer[bufferSize], before[bufferSize], inked[bufferSize];
    auto destination = [](int32 i) { return i % 7 == 3 ? (uint16)0x5AA5 : (uint16)(i * 0x9E37u + (i >> 5)); };
    for (int32 i = 0; i < bufferSize; ++i)
        before[i] = destination(i);
    int32 failures = 0;

    for (const InkAlpha &ia : inks) {
        InkState state;
        ASSERT_TRUE(PrepareInk(&state, ia.ink, ia.alpha));
        SetInkColor(&state, 0x39C6);
        std::copy(before, before + bufferSize, inked);
        DispatchInk(state.ink, [&](auto k) {
            for (uint16 &p : inked)
                InkPixel<decltype(k)::value>(&p, state.flat.color, state);
        });
        // rows runs of count pixels from pixel `first`, pitch apart (a single run when rows is 1).
        auto checkRuns = [&](int32 first, int32 count, int32 rows, int32 rowPitch) {
            const int32 end = std::min(first + (rows - 1) * rowPitch + count + 64, bufferSize);
            std::copy(before, before + end, buffer);
            DispatchInk(state.ink, [&](auto k) { InkRows<decltype(k)::value>(buffer + first, rowPitch, count, rows, state); });
            int32 wrong = 0;
            for (int32 i = 0; i < end; ++i) {
                const int32 at = i - first, column = rowPitch ? at % rowPitch : at;
                const bool inside = at >= 0 && at < (rows - 1) * rowPitch + count && column < count;
                wrong += buffer[i] != (inside ? inked[i] : before[i]);
            }
            if (wrong && ++failures <= 8)
                ADD_FAILURE() << wrong << " pixels wrong: ink " << ia.ink << " alpha " << ia.alpha << ", " << rows << " runs of " << count
                              << " from pixel " << first << ", " << fillStoreWidth << "-byte vectors";
        };
        for (int32 count = 0; count <= longest; ++count)
            checkRuns(32, count, std::max(33, count ? wideFillMinimum / count + 1 : 1), pitch);
        for (int32 count : { wideFillMinimum - 1, wideFillMinimum, wideFillMinimum + 33 })
            for (int32 first : { 32, 33, 63 })
                checkRuns(first, count, 1, 0);
        checkRuns(33, wholeScreen, 1, 0);
    }
    EXPECT_EQ(failures, 0);
}

// The fill tests at each vector width the processor has beyond the portable one.
void BlitKernels::CheckEveryFillWidth()
{
    for (int32 width : { 32, 64 }) {
        if (width > ProcessorFillWidth())
            continue;
        SCOPED_TRACE(testing::Message() << width << "-byte vectors");
        fillStoreWidth = width;
        CheckKernelCases(false, true);
        CheckFillRuns();
    }
}

} // namespace

// The portable loops, which every processor runs: the eight-index sprite rows and the fills of
// sixteen bytes per store.
TEST_F(BlitKernels, PortableKernelsDrawWhatThePixelRulesDraw)
{
    wideIndexLookup = false;
    fillStoreWidth  = 16;
    CheckKernelCases(true, true);
    CheckFillRuns();
}

// The 64-index sprite rows, on processors with AVX-512's byte permutes.
TEST_F(BlitKernels, WideIndexLookupDrawsWhatThePixelRulesDraw)
{
    if (!ProcessorLooksUpWide())
        GTEST_SKIP() << "this processor lacks AVX-512 F, BW, VL and VBMI: the 64-index sprite rows cannot run here";
    wideIndexLookup = true;
    CheckKernelCases(true, false);
}

// The fills of 32 bytes per vector where the processor has AVX2, and of 64 where it has AVX-512
// with 16-bit lanes.
TEST_F(BlitKernels, WideFillsDrawWhatThePixelRulesDraw)
{
    if (ProcessorFillWidth() < 32)
        GTEST_SKIP() << "this processor lacks AVX2: the fills of 32 and 64 bytes per vector cannot run here";
    if (ProcessorFillWidth() < 64)
        std::printf("this processor lacks AVX-512 F and BW: the fills of 64 bytes per vector are not run\n");
    CheckEveryFillWidth();
}
