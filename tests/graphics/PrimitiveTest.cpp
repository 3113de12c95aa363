#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/ScreenProbe.hpp"

#include <functional>
#include <random>
#include <vector>

using namespace Zelk;

namespace
{

// A 90 x 64 screen with a pitch of 96, so the six padding columns show any write past the width.
#define TEST_W     (90)
#define TEST_H     (64)
#define TEST_PITCH (96)
#define TEST_SHEET (2)

// Keeps the screen and the drawing globals the primitives touch, and gives them known values.
class Primitives : public ::testing::Test, public ZelkTest::ScreenProbe<TEST_PITCH, TEST_H>
{
protected:
    static void SetUpTestSuite()
    {
        const int32 seed = randSeed;
        CalculateTrigAngles();
        randSeed = seed;
    }

    void SetUp() override
    {
        GenerateBlendLookupTable();
        saved.Save(screens[0], currentScreen, validDraw, maskColor, tintLookupTable, gfxSurface, fullPalette, gfxLineBuffer,
                   scanEdgeBuffer);
        saved.SaveArray(scanlines, SCANLINE_COUNT);

        ScreenInfo *screen = &screens[0];
        screen->size = { TEST_W, TEST_H };
        screen->center = { TEST_W / 2, TEST_H / 2 };
        screen->pitch = TEST_PITCH;
        screen->position = { 0, 0 };
        Clip(0, 0, TEST_W, TEST_H);
        Fill(0);
        currentScreen = screen;
        validDraw = false;
        memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
        maskColor = 0;
        tint.resize(0x10000);
        for (uint32 i = 0; i < 0x10000; ++i)
            tint[i] = (uint16)~i;
        tintLookupTable = tint.data();
    }

    void TearDown() override { saved.Restore(); }

    // The whole rows the screen's pitch covers, padding included, plus one row more.
    // Pixels that differ from value inside the pitch-wide rows (padding columns included).

    // A 0xRRGGBB colour that packs back to exactly this RGB565 value.
    static uint32 Colour(uint16 c) { return ((uint32)(c >> 11) << 19) | ((uint32)((c >> 5) & 0x3F) << 10) | ((uint32)(c & 0x1F) << 3); }
    static Vector2 V(int32 x, int32 y) { return { x << 16, y << 16 }; }

    ZelkTest::SavedGlobals saved;
    std::vector<uint16> tint;
};

// ---- the ink table, through every drawer ----

struct InkCase {
    int32 ink;
    int32 alpha;
    uint16 dst;
    uint16 src;
    uint16 expected;
    bool drawn; // the ink pre-check lets the call through
};

// The tint inverts every bit; the mask colour is 0.
const InkCase inkCases[] = {
    { INK_NONE, 0, 0x1234, 0xF81F, 0xF81F, true },
    { INK_BLEND, 7, 0xFFFF, 0x0000, 0x7BEF, true },
    { INK_ALPHA, 255, 0x0000, 0xFFFF, 0xF79E, true },   // 30 per channel, green's low bit clear
    { INK_ALPHA, 256, 0x0000, 0xFFFF, 0xFFFF, true },   // drawn as INK_NONE
    { INK_ALPHA, 128, 0x8410, 0xF800, (22 << 11) | (7 << 6) | 7, true },
    { INK_ALPHA, 0, 0x1234, 0xFFFF, 0x1234, false },
    { INK_ADD, 255, 0x0000, 0xFFFF, 0xF79E, true },     // red 30, green 60 of 63, blue 30
    { INK_ADD, 300, 0x0000, 0xFFFF, 0xF79E, true },     // as 255
    { INK_ADD, 255, 0xFFFF, 0xFFFF, 0xFFFF, true },     // saturates
    { INK_ADD, 0, 0x0000, 0xFFFF, 0x0000, false },
    { INK_SUBTRACT, 255, 0xFFFF, 0x0000, 0x0861, true }, // red 1, green 3 of 63, blue 1
    { INK_SUBTRACT, 255, 0x1234, 0xFFFF, 0x1234, true }, // white removes nothing
    { INK_SUBTRACT, -1, 0xFFFF, 0x0000, 0xFFFF, false },
    { INK_TINT, 255, 0x1234, 0xF81F, 0xEDCB, true },
    { INK_MASKED, 255, 0x0000, 0x1234, 0x1234, true },
    { INK_MASKED, 255, 0x0001, 0x1234, 0x0001, true },
    { INK_UNMASKED, 255, 0x0000, 0x1234, 0x0000, true },
    { INK_UNMASKED, 255, 0x0001, 0x1234, 0x1234, true },
    { 8, 255, 0x1234, 0xF81F, 0x1234, true },           // no such ink: passes, writes nothing
    { -1, 255, 0x1234, 0xF81F, 0x1234, true },
};

struct PixelDrawer {
    const char *name;
    bool marksValid; // sets validDraw once the clip is passed
    std::function<void(int32 ink, int32 alpha, uint16 src)> draw; // writes pixel (5, 5)
};

} // namespace

TEST_F(Primitives, OneInkTableThroughEveryDrawer)
{
    // Sheet index 1 on every row has the case's source colour. The sheet is one row of 16: a 1-pixel
    // frame at its start, and a 9-pixel one that the blitter takes as a group of eight and one more.
    static uint8 row[16] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    gfxSurface[TEST_SHEET] = {};
    gfxSurface[TEST_SHEET].pixels = row;
    gfxSurface[TEST_SHEET].width = 16;
    gfxSurface[TEST_SHEET].height = 1;
    gfxSurface[TEST_SHEET].widthShift = 4;

    for (int32 y = 0; y < SCREEN_YSIZE; ++y)
        scanlines[y] = { { 0, 0 }, { 0x10000, 0 } };

    const PixelDrawer drawers[] = {
        { "DrawRectangle", true, [](int32 ink, int32 a, uint16 s) { DrawRectangle(5, 5, 1, 1, Colour(s), a, ink, true); } },
        { "DrawLine", false, [](int32 ink, int32 a, uint16 s) { DrawLine(5, 5, 5, 5, Colour(s), a, ink, true); } },
        { "DrawCircle", false, [](int32 ink, int32 a, uint16 s) { DrawCircle(6, 5, 1, Colour(s), a, ink, true); } },
        { "DrawCircleOutline", true, [](int32 ink, int32 a, uint16 s) { DrawCircleOutline(5, 5, 0, 1, Colour(s), a, ink, true); } },
        { "DrawFace", false,
          [](int32 ink, int32 a, uint16 s) {
              Vector2 v[4] = { V(5, 5), V(6, 5), V(6, 6), V(5, 6) };
              uint32 c = Colour(s);
              DrawFace(v, 4, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, a, ink);
          } },
        { "DrawBlendedFace", false,
          [](int32 ink, int32 a, uint16 s) {
              Vector2 v[4] = { V(5, 5), V(6, 5), V(6, 6), V(5, 6) };
              uint32 c[4] = { Colour(s), Colour(s), Colour(s), Colour(s) };
              DrawBlendedFace(v, c, 4, a, ink);
          } },
        { "DrawSpriteFlipped", true, [](int32 ink, int32 a, uint16) { DrawSpriteFlipped(5, 5, 1, 1, 0, 0, 0, ink, a, TEST_SHEET); } },
        { "DrawSpriteFlipped x 9", true, [](int32 ink, int32 a, uint16) { DrawSpriteFlipped(5, 5, 9, 1, 0, 0, 0, ink, a, TEST_SHEET); } },
        { "DrawSpriteFlipped x 9 mirrored", true,
          [](int32 ink, int32 a, uint16) { DrawSpriteFlipped(5, 5, 9, 1, 0, 0, 1, ink, a, TEST_SHEET); } },
        { "DrawSpriteRotozoom", true,
          [](int32 ink, int32 a, uint16) { DrawSpriteRotozoom(5, 5, 0, 0, 1, 1, 0, 0, 0x200, 0x200, 0, 0, ink, a, TEST_SHEET); } },
        { "DrawDeformedSprite", true,
          [](int32 ink, int32 a, uint16) {
              Clip(5, 5, 6, 6);
              DrawDeformedSprite(TEST_SHEET, ink, a);
              Clip(0, 0, TEST_W, TEST_H);
          } },
    };

    for (const PixelDrawer &drawer : drawers) {
        for (const InkCase &c : inkCases) {
            SCOPED_TRACE(testing::Message() << drawer.name << ": ink " << c.ink << " alpha " << c.alpha << " dst 0x" << std::hex << c.dst
                                            << " src 0x" << c.src);
            for (int32 bank = 0; bank < PALETTE_BANK_COUNT; ++bank)
                fullPalette[bank][1] = c.src;
            Fill(c.dst);
            validDraw = false;
            drawer.draw(c.ink, c.alpha, c.src);
            EXPECT_EQ(Px(5, 5), c.expected);
            EXPECT_EQ(Px(4, 4), c.dst); // a neighbour no drawer covers
            EXPECT_EQ((bool)validDraw, drawer.marksValid && c.drawn);
        }
    }

    // Without a tint table the tint ink draws nothing and marks nothing.
    tintLookupTable = nullptr;
    for (const PixelDrawer &drawer : drawers) {
        SCOPED_TRACE(drawer.name);
        Fill(0x1234);
        validDraw = false;
        drawer.draw(INK_TINT, 255, 0xFFFF);
        EXPECT_EQ(CountNot(0x1234), 0);
        EXPECT_FALSE(validDraw);
    }
}

// ---- rectangles ----

TEST_F(Primitives, RectangleClipsToTheHalfOpenClipRectangle)
{
    struct Case {
        int32 x, y, w, h;
        int32 x0, y0, x1, y1; // expected pixels x0 .. x1 - 1, y0 .. y1 - 1 (empty: nothing, validDraw untouched)
    };
    // Clip (10, 8) to (80, 56), exclusive at 80 and 56.
    const Case cases[] = {
        { 20, 20, 5, 4, 20, 20, 25, 24 },              // inside
        { 5, 20, 10, 4, 10, 20, 15, 24 },              // across the left edge
        { 75, 20, 10, 4, 75, 20, 80, 24 },             // across the right edge
        { 20, 4, 5, 10, 20, 8, 25, 14 },               // across the top
        { 20, 50, 5, 10, 20, 50, 25, 56 },             // across the bottom
        { 79, 55, 5, 5, 79, 55, 80, 56 },              // the last clip pixel
        { 80, 20, 5, 5, 0, 0, 0, 0 },                  // starts on the exclusive edge
        { 20, 56, 5, 5, 0, 0, 0, 0 },
        { 0, 20, 10, 5, 0, 0, 0, 0 },                  // ends on the first clip column
        { 20, 0, 5, 8, 0, 0, 0, 0 },
        { 10, 10, 0, 5, 0, 0, 0, 0 },                  // no width
        { 10, 10, -5, 5, 0, 0, 0, 0 },
        { -100, -100, 1000, 1000, 10, 8, 80, 56 },     // covers the clip
        { INT32_MIN, 20, INT32_MAX, 4, 0, 0, 0, 0 },   // ends far left
        { 30, 30, INT32_MAX, INT32_MAX, 30, 30, 80, 56 },
        { INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rect " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        Fill(0);
        Clip(10, 8, 80, 56);
        validDraw = false;
        DrawRectangle(c.x, c.y, c.w, c.h, 0xFFFFFF, 255, INK_NONE, true);
        const bool32 any = c.x1 > c.x0;
        EXPECT_EQ((bool)validDraw, (bool)any);
        int32 wrong = 0;
        for (int32 y = 0; y <= TEST_H; ++y)
            for (int32 x = 0; x < TEST_PITCH; ++x)
                wrong += (Px(x, y) == 0xFFFF) != (any && x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Primitives, RectangleWorldUnitsAndValidDraw)
{
    // World mode: position and size are 16.16, the screen position is subtracted.
    screens[0].position = { 100, 50 };
    DrawRectangle(120 << 16, 60 << 16, 0x10000, 3 << 16, 0xFFFFFF, 255, INK_NONE, false);
    EXPECT_TRUE(validDraw);
    EXPECT_EQ(Px(20, 10), 0xFFFF);
    EXPECT_EQ(Px(20, 12), 0xFFFF);
    EXPECT_EQ(CountNot(0), 3);

    // A rectangle that clips to nothing leaves validDraw as it was, in either state.
    Fill(0);
    validDraw = true;
    DrawRectangle(10, 10, 0, 5, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_TRUE(validDraw);
    validDraw = false;
    DrawRectangle(10, 10, 0, 5, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_FALSE(validDraw);

    // An unknown ink that passes the clip marks the entity drawn without writing a pixel.
    DrawRectangle(10, 10, 4, 4, 0xFFFFFF, 255, 9, true);
    EXPECT_TRUE(validDraw);
    EXPECT_EQ(CountNot(0), 0);

    // No current screen: nothing at all.
    currentScreen = nullptr;
    validDraw = false;
    DrawRectangle(10, 10, 4, 4, 0xFFFFFF, 255, INK_NONE, true);
    DrawLine(0, 0, 5, 5, 0xFFFFFF, 255, INK_NONE, true);
    DrawCircle(10, 10, 3, 0xFFFFFF, 255, INK_NONE, true);
    DrawCircleOutline(10, 10, 0, 3, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_FALSE(validDraw);
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(Primitives, ClipRectangleBeyondTheFrameBufferIsHeldToIt)
{
    // Game logic wrote a pitch and clip larger than the frame buffer holds: drawing stays inside it.
    screens[0].pitch = 5000;
    Clip(-50, -50, 5000, 5000);
    DrawRectangle(-10, -10, 100000, 100000, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_TRUE(validDraw);
    EXPECT_EQ(screens[0].frameBuffer[SCREEN_XMAX * SCREEN_YSIZE - 1], 0xFFFF);
    EXPECT_EQ(screens[0].position.x, 0); // the record after the buffer is untouched
    EXPECT_EQ(screens[0].size.x, TEST_W);
    DrawCircleOutline(600, 120, 0, 100000, 0x00FF00, 255, INK_NONE, true);
    DrawCircle(600, 120, 100000, 0x00FF00, 255, INK_NONE, true);
    EXPECT_EQ(screens[0].size.x, TEST_W);
}

// ---- lines ----

TEST_F(Primitives, LineClipTable)
{
    struct Case {
        int32 x1, y1, x2, y2;
        int32 sx, sy, ex, ey; // first and last drawn pixels (sx < 0: nothing drawn)
        int32 count;
    };
    // Clip (0, 0) to (90, 64).
    const Case cases[] = {
        { 5, 5, 5, 5, 5, 5, 5, 5, 1 },                // a single point
        { -50, 10, 50, 10, 0, 10, 50, 10, 51 },       // starts at the left edge
        { 10, 20, 110, 20, 10, 20, 89, 20, 80 },      // ends on the last column
        { 30, -100, 30, 200, 30, 0, 30, 63, 64 },     // crosses top and bottom
        { -40, 10, -5, 60, -1, 0, 0, 0, 0 },          // both ends left of the clip
        { 100, -5, 120, 80, -1, 0, 0, 0, 0 },         // both right
        { 10, -30, 60, -2, -1, 0, 0, 0, 0 },          // both above
        { 60, 10, 20, 30, 20, 30, 60, 10, 41 },       // drawn left to right from the other end
        { 0, 0, 89, 63, 0, 0, 89, 63, 90 },           // corner to corner
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        Fill(0);
        validDraw = false;
        DrawLine(c.x1, c.y1, c.x2, c.y2, 0xFFFFFF, 255, INK_NONE, true);
        EXPECT_FALSE(validDraw);
        EXPECT_EQ(CountNot(0), c.count);
        if (c.sx >= 0) {
            EXPECT_EQ(Px(c.sx, c.sy), 0xFFFF);
            EXPECT_EQ(Px(c.ex, c.ey), 0xFFFF);
        }
    }

    // World mode subtracts the screen position from the whole part.
    Fill(0);
    screens[0].position = { 1000, 2000 };
    DrawLine(1010 << 16, 2005 << 16, 1012 << 16, 2005 << 16, 0xFFFFFF, 255, INK_NONE, false);
    EXPECT_EQ(CountNot(0), 3);
    EXPECT_EQ(Px(10, 5), 0xFFFF);
    EXPECT_EQ(Px(12, 5), 0xFFFF);
}

TEST_F(Primitives, RandomLinesStayInTheClipAndWriteEachPixelOnce)
{
    // Adding blue 2 at alpha 255 adds 1 per write: a pixel written twice would show 2. The same line
    // drawn with INK_NONE must cover exactly the same pixels.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32> px(-80, 170), py(-60, 124);
    const int32 X1 = 10, Y1 = 8, X2 = 80, Y2 = 56;
    int32 failures = 0;
    for (int32 n = 0; n < 600 && failures < 5; ++n) {
        // Every fifth line is kept inside the clip, so both of its ends must be drawn.
        const bool32 inside = n % 5 == 0;
        int32 x1 = px(random), y1 = py(random), x2 = px(random), y2 = py(random);
        if (inside) {
            x1 = X1 + (x1 & 0x3F);
            x2 = X1 + (x2 & 0x3F);
            y1 = Y1 + (y1 & 0x1F);
            y2 = Y1 + (y2 & 0x1F);
        }
        Clip(X1, Y1, X2, Y2);
        Fill(0);
        DrawLine(x1, y1, x2, y2, 0x000010, 255, INK_ADD, true);
        std::vector<uint16> added = Snapshot();
        Fill(0);
        DrawLine(x1, y1, x2, y2, 0xFFFFFF, 255, INK_NONE, true);
        std::vector<uint16> plain = Snapshot();

        int32 count = 0, outside = 0, twice = 0, differ = 0;
        int32 minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
        for (int32 y = 0; y <= TEST_H; ++y) {
            for (int32 x = 0; x < TEST_PITCH; ++x) {
                const uint16 a = added[y * TEST_PITCH + x], p = plain[y * TEST_PITCH + x];
                differ += (a != 0) != (p != 0);
                if (!a)
                    continue;
                ++count;
                twice += a != 1;
                outside += x < X1 || x >= X2 || y < Y1 || y >= Y2;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        bool ok = !outside && !twice && !differ;
        if (inside) {
            const int32 dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
            ok = ok && added[y1 * TEST_PITCH + x1] == 1 && added[y2 * TEST_PITCH + x2] == 1;
            ok = ok && count >= std::max(dx, dy) + 1 && count <= dx + dy + 1;
            ok = ok && minX == std::min(x1, x2) && maxX == std::max(x1, x2) && minY == std::min(y1, y2) && maxY == std::max(y1, y2);
        }
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "line " << x1 << "," << y1 << " - " << x2 << "," << y2 << ": " << count << " pixels, " << outside
                          << " outside, " << twice << " twice, " << differ << " differ between inks";
        }
    }
}

TEST_F(Primitives, LinesWithFarEndsDoNotOverflow)
{
    // Ends near the int32 limits, in screen and world mode: no undefined arithmetic, nothing outside.
    const int32 far[] = { INT32_MIN, INT32_MIN + 1, -0x40000000, 0x3FFFFFFF, INT32_MAX };
    Clip(10, 8, 80, 56);
    for (int32 a : far) {
        for (int32 b : far) {
            DrawLine(a, b, b, a, 0xFFFFFF, 255, INK_NONE, true);
            DrawLine(a, 20, b, 30, 0xFFFFFF, 255, INK_NONE, true);
            DrawLine(40, a, 41, b, 0xFFFFFF, 255, INK_NONE, false);
        }
    }
    for (int32 y = 0; y <= TEST_H; ++y) {
        for (int32 x = 0; x < TEST_PITCH; ++x) {
            if (x < 10 || x >= 80 || y < 8 || y >= 56) {
                ASSERT_EQ(Px(x, y), 0) << x << "," << y;
            }
        }
    }
    // A line from far left to far right through row 20 crosses the whole clip on that row.
    Fill(0);
    DrawLine(INT32_MIN, 20, INT32_MAX, 20, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_EQ(CountNot(0), 70);
}

// ---- circles ----

namespace
{

// The midpoint disc as a plain walk over every point, in 64 bits: half-width of each row offset.
std::vector<int64> ReferenceDisc(int64 r)
{
    std::vector<int64> half(r + 2, -1);
    int64 d = 3 - 2 * r, xo = 0, yo = r;
    while (xo <= yo) {
        half[yo] = std::max(half[yo], xo);
        half[xo] = std::max(half[xo], yo);
        if (d < 0) {
            d += 4 * xo + 6;
        }
        else {
            d += 4 * (xo - yo) + 10;
            --yo;
        }
        ++xo;
    }
    return half;
}

} // namespace

TEST_F(Primitives, CircleRadiusOneIsTwoPixels)
{
    DrawCircle(20, 20, 1, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_EQ(CountNot(0), 2);
    EXPECT_EQ(Px(19, 20), 0xFFFF);
    EXPECT_EQ(Px(20, 20), 0xFFFF);
    EXPECT_FALSE(validDraw);

    DrawCircle(20, 20, 0, 0xFFFFFF, 255, INK_NONE, true);
    DrawCircle(20, 20, -5, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_EQ(CountNot(0), 2);
}

TEST_F(Primitives, CircleMatchesTheMidpointWalkAtEverySize)
{
    struct Case {
        int64 r, cx, cy;
    };
    // Small discs walked point by point, and discs far too large to walk, whose rows are worked out
    // directly: their visible edges must land on the same columns as the walk's.
    const Case cases[] = {
        { 1, 20, 20 }, { 2, 20, 20 }, { 3, 40, 30 }, { 7, 5, 5 }, { 10, 85, 60 }, { 31, 45, 32 }, { 40, -20, 32 }, { 64, 45, 100 },
        { 200, 45, -150 }, { 4096, 45 - 4096 + 30, 32 }, { 4097, 45, 4097 + 20 }, { 5000, 45 + 5000 - 40, 10 },
        { 70001, 45 - 70001 + 20, 32 }, { 70001, 45, -70001 + 30 }, { 1000003, 45, 1000003 + 10 }, { 1000003, 60 - 1000003, 40 },
    };
    Clip(3, 2, 87, 62);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.r << " at " << c.cx << "," << c.cy);
        Fill(0);
        DrawCircle((int32)c.cx, (int32)c.cy, (int32)c.r, 0xFFFFFF, 255, INK_NONE, true);
        const std::vector<int64> half = ReferenceDisc(c.r);
        int32 wrong = 0;
        for (int32 y = 0; y <= TEST_H; ++y) {
            const int64 k = std::abs(y - c.cy);
            const int64 w = k < (int64)half.size() ? half[k] : -1;
            for (int32 x = 0; x < TEST_PITCH; ++x) {
                const bool want = y >= 2 && y < 62 && x >= 3 && x < 87 && w > 0 && x >= c.cx - w && x < c.cx + w;
                wrong += (Px(x, y) == 0xFFFF) != want;
            }
            // The row's span is left in the scan-edge table, clamped to the clip columns.
            if (y >= 2 && y < 62 && y >= c.cy - c.r && y <= c.cy + c.r) {
                EXPECT_GE(scanEdgeBuffer[y].start, 3);
                EXPECT_LE(scanEdgeBuffer[y].end, 87);
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(validDraw);
    }

    // The largest radius there is: the right edge of a disc centred far to the left.
    Fill(0);
    Clip(0, 0, TEST_W, TEST_H);
    DrawCircle(45 - INT32_MAX, 32, INT32_MAX, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_EQ(Px(44, 32), 0xFFFF);
    EXPECT_EQ(Px(45, 32), 0);
    EXPECT_EQ(Px(0, 0), 0xFFFF);
}

TEST_F(Primitives, CircleOutlineMatchesTheRingTest)
{
    struct Case {
        int32 cx, cy, inner, outer;
    };
    const Case cases[] = {
        { 20, 20, 0, 1 }, { 20, 20, 3, 3 }, { 20, 20, 0, 5 }, { 40, 30, 5, 9 }, { 40, 30, -3, 6 }, { 0, 0, 10, 20 },
        { 89, 63, 2, 30 }, { 45, -10, 8, 15 }, { 45, 200, 100, 180 }, { -1000, 32, 1030, 1040 }, { 45, 32, 40, 41 },
        { 45, 32, INT32_MIN, 20 }, { 45, 32, 0, INT32_MAX },
    };
    Clip(3, 2, 87, 62);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ring " << c.inner << "/" << c.outer << " at " << c.cx << "," << c.cy);
        Fill(0);
        DrawCircleOutline(c.cx, c.cy, c.inner, c.outer, 0xFFFFFF, 255, INK_NONE, true);
        int32 wrong = 0;
        const int64 i2 = (int64)c.inner * c.inner, o2 = (int64)c.outer * c.outer;
        for (int32 y = 0; y <= TEST_H; ++y) {
            for (int32 x = 0; x < TEST_PITCH; ++x) {
                const int64 dx = x - c.cx, dy = y - c.cy;
                const int64 d2 = dx * dx + dy * dy;
                const bool want = c.outer > std::max(c.inner, 0) && y >= 2 && y < 62 && x >= 3 && x < 87 && x >= (int64)c.cx - c.outer
                                  && x < (int64)c.cx + c.outer && i2 <= d2 && d2 < o2;
                wrong += (Px(x, y) == 0xFFFF) != want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // 0 / 1 is the centre alone; 3 / 3 is nothing and marks nothing.
    Fill(0);
    validDraw = false;
    DrawCircleOutline(20, 20, 0, 1, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_EQ(CountNot(0), 1);
    EXPECT_EQ(Px(20, 20), 0xFFFF);
    EXPECT_TRUE(validDraw);
    validDraw = false;
    DrawCircleOutline(20, 20, 3, 3, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_FALSE(validDraw);

    // A ring wholly above the clip rows but within its columns draws nothing, yet marks the entity.
    Fill(0);
    DrawCircleOutline(40, -30, 0, 10, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_EQ(CountNot(0), 0);
    EXPECT_TRUE(validDraw);
    // One wholly left of the clip columns marks nothing.
    validDraw = false;
    DrawCircleOutline(-30, 30, 0, 10, 0xFFFFFF, 255, INK_NONE, true);
    EXPECT_FALSE(validDraw);
}

// ---- faces ----

TEST_F(Primitives, FaceRowsIncludeTheBottomAndColumnsExcludeTheRight)
{
    Vector2 triangle[3] = { V(10, 10), V(20, 10), V(10, 20) };
    DrawFace(triangle, 3, 255, 255, 255, 255, INK_NONE);
    int32 wrong = 0;
    for (int32 y = 0; y <= TEST_H; ++y)
        for (int32 x = 0; x < TEST_PITCH; ++x)
            wrong += (Px(x, y) == 0xFFFF) != (y >= 10 && y <= 19 && x >= 10 && x < 20 - (y - 10));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(scanEdgeBuffer[20].start, scanEdgeBuffer[20].end); // row 20: an empty span
    EXPECT_FALSE(validDraw);

    Fill(0);
    Vector2 square[4] = { V(0, 0), V(8, 0), V(8, 8), V(0, 8) };
    DrawFace(square, 4, 255, 255, 255, 255, INK_NONE);
    EXPECT_EQ(CountNot(0), 9 * 8);
    EXPECT_EQ(Px(7, 8), 0xFFFF);
    EXPECT_EQ(Px(8, 0), 0);

    // Above the clip, flat on one row, or with too few vertices: nothing.
    Fill(0);
    Clip(0, 30, TEST_W, TEST_H);
    DrawFace(square, 4, 255, 255, 255, 255, INK_NONE);
    Clip(0, 0, TEST_W, TEST_H);
    Vector2 flat[3] = { V(10, 10), V(20, 10), V(30, 10) };
    DrawFace(flat, 3, 255, 255, 255, 255, INK_NONE);
    DrawFace(square, 2, 255, 255, 255, 255, INK_NONE);
    DrawFace(square, 1, 255, 255, 255, 255, INK_NONE);
    DrawFace(square, 0, 255, 255, 255, 255, INK_NONE);
    DrawFace(nullptr, 4, 255, 255, 255, 255, INK_NONE);
    EXPECT_EQ(CountNot(0), 0);

    // Channels outside 0-255 are held to the range.
    DrawFace(square, 4, 300, -5, 1000, 255, INK_NONE);
    EXPECT_EQ(Px(3, 3), 0xF81F);
}

TEST_F(Primitives, ClippedFacesAreTheUnclippedFacesCut)
{
    // A clipped face draws exactly the pixels of the whole face that lie in the clip rectangle, with
    // the same colours: a blended face clipped on the left starts with the colour it has there.
    Vector2 shape[5] = { V(-15, 20), V(40, -12), V(110, 25), V(70, 80), V(5, 70) };
    uint32 colours[5] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF };
    const int32 clips[][4] = { { 0, 0, TEST_W, TEST_H }, { 12, 9, 70, 50 }, { 0, 30, 45, TEST_H }, { 50, 0, TEST_W, 20 } };
    for (int32 blended = 0; blended < 2; ++blended) {
        for (const auto &clip : clips) {
            SCOPED_TRACE(testing::Message() << (blended ? "blended" : "flat") << " clip " << clip[0] << "," << clip[1] << "-" << clip[2] << ","
                                            << clip[3]);
            // The whole face: a wide screen of the same buffer.
            Fill(0);
            screens[0].size = { 200, 120 };
            screens[0].pitch = TEST_PITCH;
            Clip(0, 0, TEST_PITCH, 120);
            if (blended)
                DrawBlendedFace(shape, colours, 5, 255, INK_NONE);
            else
                DrawFace(shape, 5, 10, 200, 90, 255, INK_NONE);
            std::vector<uint16> whole = Snapshot();

            Fill(0);
            screens[0].size = { TEST_W, TEST_H };
            Clip(clip[0], clip[1], clip[2], clip[3]);
            if (blended)
                DrawBlendedFace(shape, colours, 5, 255, INK_NONE);
            else
                DrawFace(shape, 5, 10, 200, 90, 255, INK_NONE);
            int32 wrong = 0, drawn = 0;
            for (int32 y = 0; y <= TEST_H; ++y) {
                for (int32 x = 0; x < TEST_PITCH; ++x) {
                    const bool in = x >= clip[0] && x < clip[2] && y >= clip[1] && y < clip[3];
                    wrong += Px(x, y) != (in ? whole[y * TEST_PITCH + x] : 0);
                    drawn += Px(x, y) != 0;
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(drawn, 100);
            // Every row the face touched is left clamped to the clip columns.
            for (int32 y = clip[1]; y < clip[3]; ++y) {
                EXPECT_GE(scanEdgeBuffer[y].start, clip[0]);
                EXPECT_LE(scanEdgeBuffer[y].end, clip[2]);
            }
        }
    }
}

TEST_F(Primitives, BlendedFaceOfOneColourIsTheFlatFace)
{
    Vector2 triangle[3] = { V(5, 3), V(80, 20), V(30, 60) };
    uint32 colours[3] = { 0x84C2FF, 0x84C2FF, 0x84C2FF };
    for (int32 ink : { INK_NONE, INK_BLEND, INK_ALPHA, INK_ADD }) {
        SCOPED_TRACE(ink);
        Fill(0x4208);
        DrawFace(triangle, 3, 0x84, 0xC2, 0xFF, 100, ink);
        std::vector<uint16> flat = Snapshot();
        Fill(0x4208);
        DrawBlendedFace(triangle, colours, 3, 100, ink);
        EXPECT_EQ(Snapshot(), flat);
    }
    // Colours run along the edges: a face red at the top and blue at the bottom.
    Fill(0);
    Vector2 quad[4] = { V(0, 0), V(40, 0), V(40, 40), V(0, 40) };
    uint32 ramp[4] = { 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF };
    DrawBlendedFace(quad, ramp, 4, 255, INK_NONE);
    EXPECT_EQ(Px(10, 0), 0xF800);
    EXPECT_EQ(Px(10, 40), 0x001F);
    EXPECT_EQ(Px(10, 20) >> 11, 15);
}

TEST_F(Primitives, ScanEdgesClipAtRowZeroAndSurviveFarVertices)
{
    // An edge starting above the screen is stepped to row 0, not to the first clip row: rows between
    // row 0 and the clip are written yet never drawn.
    Clip(0, 10, TEST_W, TEST_H);
    for (int32 row = 0; row < 20; ++row)
        scanEdgeBuffer[row] = { 0x7FFF, -1, 0, 0, 0, 0, 0, 0 };
    ProcessScanEdge(0 << 16, -10 << 16, 20 << 16, 10 << 16);
    EXPECT_EQ(scanEdgeBuffer[0].start, 10);
    EXPECT_EQ(scanEdgeBuffer[0].end, 10);
    EXPECT_EQ(scanEdgeBuffer[10].start, 20);
    EXPECT_EQ(scanEdgeBuffer[11].start, 0x7FFF);
    ProcessScanEdgeClr(0xFF0000, 0x000000, 0, -10 << 16, 0, 10 << 16);
    EXPECT_EQ(scanEdgeBuffer[0].start, 0);
    EXPECT_EQ(scanEdgeBuffer[0].startR, 0xFF0000 - 10 * (0xFF0000 / 20)); // stepped down 10 of the edge's 20 rows
    Clip(0, 0, TEST_W, TEST_H);

    // Vertices at the ends of the 16.16 range: no overflow, nothing outside the buffer rows drawn.
    Vector2 huge[4] = { { INT32_MIN, INT32_MIN }, { INT32_MAX, INT32_MIN }, { INT32_MAX, INT32_MAX }, { INT32_MIN, INT32_MAX } };
    uint32 colours[4] = { 0xFFFFFF, 0, 0xFFFFFF, 0 };
    DrawFace(huge, 4, 255, 255, 255, 255, INK_NONE);
    EXPECT_EQ(Px(0, 0), 0xFFFF);
    EXPECT_EQ(Px(TEST_W - 1, TEST_H - 1), 0xFFFF);
    EXPECT_EQ(Px(TEST_W, 0), 0); // the padding columns are not drawn
    DrawBlendedFace(huge, colours, 4, 255, INK_ALPHA);
    EXPECT_EQ(Px(TEST_W, 0), 0);
    EXPECT_FALSE(validDraw);
}

