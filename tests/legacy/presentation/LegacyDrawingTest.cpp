#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "support/LegacyDrawFixture.hpp"

using namespace Zelk;
using namespace ZelkTest;

namespace
{

constexpr uint16 Rgb(int32 r, int32 g6, int32 b) { return (uint16)((r << 11) | (g6 << 5) | b); }

} // namespace

TEST_F(LegacyDraw, ColourTables)
{
    EXPECT_EQ(Legacy::blendLookupTable[128][31], 15);
    EXPECT_EQ(Legacy::blendLookupTable[127][31], 15);
    EXPECT_EQ(Legacy::blendLookupTable[255][31], 30);
    EXPECT_EQ(Legacy::subtractLookupTable[255][0], 30);
    EXPECT_EQ(Legacy::subtractLookupTable[255][31], 0);
    EXPECT_EQ(Legacy::tintLookupTable[0], Rgb(6, 12, 6));
    // A channel average of 25 or more tints to white; 24 to grey 30; green counts by its top 5 bits.
    EXPECT_EQ(Legacy::tintLookupTable[Rgb(25, 50, 25)], Rgb(31, 62, 31));
    EXPECT_EQ(Legacy::tintLookupTable[0xFFFF], Rgb(31, 62, 31));
    EXPECT_EQ(Legacy::tintLookupTable[Rgb(24, 49, 24)], Rgb(30, 60, 30));
    EXPECT_EQ(Legacy::tintLookupTable[Rgb(0, 1, 0)], Rgb(6, 12, 6));
}

TEST_F(LegacyDraw, ClearScreenUsesTheActiveBank)
{
    Legacy::activePalette = Legacy::fullPalette[3];
    Legacy::ClearScreen(7);
    EXPECT_EQ(Changed(), kPitch * kLines);
    EXPECT_EQ(Px(0, 0), Colour(3, 7));
    EXPECT_EQ(Px(kPitch - 1, kLines - 1), Colour(3, 7));
}

// Every axis-aligned blit against the same picture worked out pixel by pixel: frame pixel (x + i,
// y + j) inside the frame shows frame column i (mirrored: width - 1 - i) and row j, where the sheet
// has them.
TEST_F(LegacyDraw, SpritesClipAtEveryEdgeAndAtTheirSheet)
{
    NumberedSheet();
    struct Case {
        const char *what;
        int32 x, y, w, h, sprX, sprY, direction;
        int32 pixels; // how many frame pixels change
    };
    const Case cases[] = {
        { "inside", 10, 20, 8, 8, 0, 0, 0, 64 },
        { "left edge", -3, 5, 8, 8, 0, 0, 0, 40 },
        { "right edge (pitch, not width)", kPitch - 2, 5, 8, 8, 0, 0, 0, 16 },
        { "top edge", 5, -2, 8, 8, 0, 0, 0, 48 },
        { "bottom edge", 5, kLines - 3, 8, 8, 0, 0, 0, 24 },
        { "wholly left", -8, 5, 8, 8, 0, 0, 0, 0 },
        { "wholly right", kPitch, 5, 8, 8, 0, 0, 0, 0 },
        { "wholly above", 5, -8, 8, 8, 0, 0, 0, 0 },
        { "wholly below", 5, kLines, 8, 8, 0, 0, 0, 0 },
        { "rectangle past the sheet", 10, 10, 6, 6, 4, 4, 0, 16 },
        { "rectangle before the sheet", 10, 10, 4, 4, -2, -2, 0, 4 },
        { "rectangle far past the pool", 10, 10, 4, 4, 0, 0x7FFFFFF0, 0, 0 },
        { "mirrored, left edge", -3, 5, 8, 8, 0, 0, 1, 40 },
        { "upside down, top edge", 5, -2, 8, 8, 0, 0, 2, 48 },
        { "both, past the sheet", 10, 10, 6, 6, 4, 4, 3, 16 },
        { "direction 4", 10, 10, 8, 8, 0, 0, 4, 0 },
        { "negative size", 10, 10, -8, 8, 0, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kBackground);
        Legacy::activePalette = Legacy::fullPalette[5];
        if (c.direction == 0)
            Legacy::DrawSprite(c.x, c.y, c.w, c.h, c.sprX, c.sprY, 0);
        else
            Legacy::DrawSpriteFlipped(c.x, c.y, c.w, c.h, c.sprX, c.sprY, c.direction, 0);
        EXPECT_EQ(Changed(), c.pixels);
        // Nothing drawn: the active bank stays; otherwise it is the last line's (bank 0).
        EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[c.pixels || c.sprY > 8 ? 0 : 5]);

        for (int32 y = 0; y < kLines; ++y) {
            for (int32 x = 0; x < kPitch; ++x) {
                uint16 expected = kBackground;
                const int32 i = x - c.x, j = y - c.y;
                if (c.direction >= 0 && c.direction <= 3 && i >= 0 && i < c.w && j >= 0 && j < c.h) {
                    const int64 col = (c.direction & 1) ? (int64)c.sprX + c.w - 1 - i : (int64)c.sprX + i;
                    const int64 row = (c.direction & 2) ? (int64)c.sprY + c.h - 1 - j : (int64)c.sprY + j;
                    if (col >= 0 && col < 8 && row >= 0 && row < 8)
                        expected = Colour(0, Numbered((int32)col, (int32)row));
                }
                ASSERT_EQ(Px(x, y), expected) << x << ", " << y;
            }
        }
    }
    // The cases the table's picture spells out: the left-clipped sprite starts at column 3, the
    // mirrored one at column width - 4.
    Fill(kBackground);
    Legacy::DrawSprite(-3, 5, 8, 8, 0, 0, 0);
    EXPECT_EQ(Px(0, 5), Colour(0, Numbered(3, 0)));
    Fill(kBackground);
    Legacy::DrawSpriteFlipped(-3, 5, 8, 8, 0, 0, 1, 0);
    EXPECT_EQ(Px(0, 5), Colour(0, Numbered(4, 0)));
}

TEST_F(LegacyDraw, ASheetOutsideThePoolDrawsNothing)
{
    NumberedSheet();
    Legacy::gfxSurface[1] = Legacy::gfxSurface[0];
    Legacy::gfxSurface[1].dataPosition = LEGACY_GFXDATA_SIZE - 32; // 64 pixels do not fit
    Legacy::gfxSurface[2] = Legacy::gfxSurface[0];
    Legacy::gfxSurface[2].dataPosition = -1;
    for (int32 sheet : { 1, 2, 24, -1 }) {
        Legacy::DrawSprite(10, 10, 8, 8, 0, 0, sheet);
        Legacy::DrawSpriteScaled(0, 10, 10, 0, 0, 512, 512, 8, 8, 0, 0, sheet);
        Legacy::DrawSpriteRotated(0, 10, 10, 0, 0, 0, 0, 8, 8, 0, sheet);
    }
    EXPECT_EQ(Changed(), 0);
}

TEST_F(LegacyDraw, EachLineTakesItsOwnBank)
{
    NumberedSheet();
    const uint8 banks[8] = { 1, 2, 3, 4, 0, 0, 7, 6 };
    for (int32 j = 0; j < 8; ++j) Legacy::gfxLineBuffer[20 + j] = banks[j];

    Legacy::gfxLineBuffer[29] = 2;
    // The turned blitter walks a box 2 lines larger on every side: its last line is 29.
    const std::pair<std::function<void()>, int32> draws[] = {
        { [] { Legacy::DrawSprite(10, 20, 8, 8, 0, 0, 0); }, 6 },
        { [] { Legacy::DrawSpriteScaled(0, 10, 20, 0, 0, 512, 512, 8, 8, 0, 0, 0); }, 6 },
        { [] { Legacy::DrawSpriteRotated(0, 10, 20, 0, 0, 0, 0, 8, 8, 0, 0); }, 2 },
        { [] { Legacy::DrawAlphaBlendedSprite(10, 20, 8, 8, 0, 0, 255, 0); }, 6 },
    };
    for (const auto &draw : draws) {
        Fill(kBackground);
        Legacy::activePalette = Legacy::fullPalette[5];
        draw.first();
        for (int32 j = 0; j < 8; ++j)
            for (int32 i = 0; i < 8; ++i) ASSERT_EQ(Px(10 + i, 20 + j), Colour(banks[j], Numbered(i, j)));
        EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[draw.second]);
    }
}

TEST_F(LegacyDraw, BlendInks)
{
    // One source colour S = (20, 40, 10) over one frame colour D = (10, 20, 30).
    const uint16 S = Rgb(20, 40, 10), D = Rgb(10, 20, 30);
    Sheet(0, 4, 4, 0, [](int32, int32) { return (uint8)1; });
    Legacy::fullPalette[0][1] = S;
    struct Case {
        const char *what;
        std::function<void()> draw;
        uint16 frame, expected;
    };
    const Case cases[] = {
        { "50 %", [] { Legacy::DrawBlendedSprite(0, 0, 4, 4, 0, 0, 0); }, D, Rgb(15, 30, 20) },
        { "alpha 128", [] { Legacy::DrawAlphaBlendedSprite(0, 0, 4, 4, 0, 0, 128, 0); }, D, (uint16)((14 << 11) | (14 << 6) | 19) },
        { "alpha 255 is opaque", [] { Legacy::DrawAlphaBlendedSprite(0, 0, 4, 4, 0, 0, 255, 0); }, D, S },
        { "alpha 0", [] { Legacy::DrawAlphaBlendedSprite(0, 0, 4, 4, 0, 0, 0, 0); }, D, D },
        { "additive 128", [] { Legacy::DrawAdditiveBlendedSprite(0, 0, 4, 4, 0, 0, 128, 0); }, D, Rgb(20, 40, 31) },
        { "additive 300 as 255", [] { Legacy::DrawAdditiveBlendedSprite(0, 0, 4, 4, 0, 0, 300, 0); }, D, Rgb(29, 58, 31) },
        { "additive onto white", [] { Legacy::DrawAdditiveBlendedSprite(0, 0, 4, 4, 0, 0, 255, 0); }, 0xFFFF, 0xFFFF },
        { "additive 0", [] { Legacy::DrawAdditiveBlendedSprite(0, 0, 4, 4, 0, 0, 0, 0); }, D, D },
        { "subtractive 300 as 255", [] { Legacy::DrawSubtractiveBlendedSprite(0, 0, 4, 4, 0, 0, 300, 0); }, D, Rgb(0, 0, 10) },
        { "subtractive -1", [] { Legacy::DrawSubtractiveBlendedSprite(0, 0, 4, 4, 0, 0, -1, 0); }, D, D },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fill(c.frame);
        c.draw();
        EXPECT_EQ(Px(0, 0), c.expected);
        EXPECT_EQ(Px(3, 3), c.expected);
        EXPECT_EQ(Px(4, 0), c.frame);
    }
}

TEST_F(LegacyDraw, Rectangles)
{
    Fill(0xF800);
    Legacy::DrawRectangle(2, 2, 4, 4, 0, 0, 255, 128);
    EXPECT_EQ(Px(2, 2), Rgb(15, 0, 15));
    EXPECT_EQ(Px(6, 2), 0xF800);

    // Opaque from 255 on, clipped at each edge; 0 alpha or no width draws nothing.
    Fill(kBackground);
    Legacy::DrawRectangle(-5, -5, 10, 10, 0x80, 0x40, 0xFF, 255);
    Legacy::DrawRectangle(kPitch - 3, kLines - 2, 10, 10, 0x80, 0x40, 0xFF, 300);
    Legacy::DrawRectangle(20, 20, 4, 4, 0xFF, 0xFF, 0xFF, 0);
    Legacy::DrawRectangle(20, 20, 0, 4, 0xFF, 0xFF, 0xFF, 255);
    EXPECT_EQ(Changed(), 25 + 6);
    EXPECT_EQ(Px(0, 0), Rgb(16, 16, 31));
    EXPECT_EQ(Px(kPitch - 1, kLines - 1), Rgb(16, 16, 31));

    Fill(0);
    Legacy::DrawTintRectangle(kPitch - 2, 0, 4, 1);
    EXPECT_EQ(Px(kPitch - 2, 0), Legacy::tintLookupTable[0]);
    EXPECT_EQ(Px(kPitch - 1, 0), Legacy::tintLookupTable[0]);
    EXPECT_EQ(Px(kPitch - 3, 0), 0);
}

TEST_F(LegacyDraw, ScaledSprites)
{
    NumberedSheet();
    // 512 is 1.0: the plain blit at the pivot's offset, mirrored or not.
    EXPECT_EQ(Diff(Drawn([] { Legacy::DrawSpriteScaled(0, 20, 30, 3, 2, 512, 512, 8, 8, 0, 0, 0); }),
                   Drawn([] { Legacy::DrawSprite(17, 28, 8, 8, 0, 0, 0); })),
              0);
    EXPECT_EQ(Diff(Drawn([] { Legacy::DrawSpriteScaled(1, 20, 30, 3, 2, 512, 512, 8, 8, 0, 0, 0); }),
                   Drawn([] { Legacy::DrawSpriteFlipped(17, 28, 8, 8, 0, 0, 1, 0); })),
              0);

    // Twice the size: 2 x 2 pixels a sheet pixel; clipped on the left the sheet walk keeps its
    // phase (columns 1, 2, 2, 3, 3 from frame column 0 at x = -3).
    Fill(kBackground);
    Legacy::DrawSpriteScaled(0, 10, 10, 0, 0, 1024, 1024, 8, 8, 0, 0, 0);
    EXPECT_EQ(Changed(), 256);
    EXPECT_EQ(Px(10, 10), Colour(0, Numbered(0, 0)));
    EXPECT_EQ(Px(11, 11), Colour(0, Numbered(0, 0)));
    EXPECT_EQ(Px(25, 25), Colour(0, Numbered(7, 7)));
    Fill(kBackground);
    Legacy::DrawSpriteScaled(0, -3, -3, 0, 0, 1024, 1024, 8, 8, 0, 0, 0);
    const int32 columns[5] = { 1, 2, 2, 3, 3 };
    for (int32 i = 0; i < 5; ++i) EXPECT_EQ(Px(i, i), Colour(0, Numbered(columns[i], columns[i])));
    EXPECT_EQ(Changed(), 13 * 13);
    Fill(kBackground);
    Legacy::DrawSpriteScaled(1, -3, 10, 0, 0, 1024, 512, 8, 8, 0, 0, 0);
    EXPECT_EQ(Px(0, 10), Colour(0, Numbered(7 - 1, 0)));
    EXPECT_EQ(Px(12, 10), Colour(0, Numbered(0, 0)));

    // Half size: every second column and row.
    Fill(kBackground);
    Legacy::DrawSpriteScaled(0, 10, 10, 0, 0, 256, 256, 8, 8, 0, 0, 0);
    EXPECT_EQ(Changed(), 16);
    EXPECT_EQ(Px(11, 13), Colour(0, Numbered(2, 6)));

    // Nothing at scale 0 or below; a rectangle past the sheet shows the part inside it.
    Fill(kBackground);
    Legacy::DrawSpriteScaled(0, 10, 10, 0, 0, 0, 512, 8, 8, 0, 0, 0);
    Legacy::DrawSpriteScaled(0, 10, 10, 0, 0, 512, -512, 8, 8, 0, 0, 0);
    EXPECT_EQ(Changed(), 0);
    Legacy::DrawSpriteScaled(0, 10, 10, 0, 0, 512, 512, 4, 4, 6, 6, 0);
    EXPECT_EQ(Changed(), 4);
    EXPECT_EQ(Px(11, 11), Colour(0, Numbered(7, 7)));
}

TEST_F(LegacyDraw, TintMaskTintsUnderTheSpritesPixelsOnly)
{
    // A checkered sheet: odd pixels transparent.
    Sheet(0, 4, 4, 0, [](int32 x, int32 y) { return (uint8)((x + y) & 1 ? 0 : 9); });
    Fill(0);
    Legacy::activePalette = Legacy::fullPalette[4];
    Legacy::gfxLineBuffer[10] = 2;
    Legacy::DrawScaledTintMask(0, 10, 10, 0, 0, 512, 512, 4, 4, 0, 0, 0);
    EXPECT_EQ(Px(10, 10), Legacy::tintLookupTable[0]);
    EXPECT_EQ(Px(11, 10), 0);
    EXPECT_EQ(Px(11, 11), Legacy::tintLookupTable[0]);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[4]);
}

TEST_F(LegacyDraw, TurnedSprites)
{
    NumberedSheet();
    // Frame pixel (x + dx, y + dy) around the pivot (x, y) = (30, 100) with the rectangle's pivot at
    // (4, 4) shows sheet (column, row) by the rotation.
    struct Case {
        int32 rotation, direction;
        std::function<void(int32 dx, int32 dy, int32 *col, int32 *row)> source;
    };
    const Case cases[] = {
        { 0, 0, [](int32 dx, int32 dy, int32 *c, int32 *r) { *c = 4 + dx, *r = 4 + dy; } },
        { 128, 0, [](int32 dx, int32 dy, int32 *c, int32 *r) { *c = 4 + dy, *r = 4 - dx - 1; } },
        { 256, 0, [](int32 dx, int32 dy, int32 *c, int32 *r) { *c = 4 - dx, *r = 4 - dy - 1; } },
        { 384, 0, [](int32 dx, int32 dy, int32 *c, int32 *r) { *c = 4 - dy, *r = 4 + dx; } },
        { 0, 1, [](int32 dx, int32 dy, int32 *c, int32 *r) { *c = 4 - dx - 1, *r = 4 + dy; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation * 10 + c.direction);
        Fill(kBackground);
        Legacy::DrawSpriteRotated(c.direction, 30, 100, 4, 4, 0, 0, 8, 8, c.rotation, 0);
        int32 expectedCount = 0;
        for (int32 dy = -12; dy <= 12; ++dy) {
            for (int32 dx = -12; dx <= 12; ++dx) {
                int32 col, row;
                c.source(dx, dy, &col, &row);
                const bool inside = col >= 0 && col < 8 && row >= 0 && row < 8;
                expectedCount += inside;
                ASSERT_EQ(Px(30 + dx, 100 + dy), inside ? Colour(0, Numbered(col, row)) : kBackground) << dx << ", " << dy;
            }
        }
        EXPECT_EQ(Changed(), expectedCount);
    }

    const auto rotated = [](int32 rotation) { return Drawn([=] { Legacy::DrawSpriteRotated(0, 30, 100, 4, 4, 0, 0, 8, 8, rotation, 0); }); };
    EXPECT_EQ(Diff(rotated(512), rotated(0)), 0);
    EXPECT_EQ(Diff(rotated(-128), rotated(384)), 0);
    EXPECT_EQ(Diff(rotated(0), Drawn([] { Legacy::DrawSprite(26, 96, 8, 8, 0, 0, 0); })), 0);
    EXPECT_EQ(Diff(Drawn([] { Legacy::DrawSpriteRotated(1, 30, 100, 3, 2, 0, 0, 8, 8, 0, 0); }),
                   Drawn([] { Legacy::DrawSpriteFlipped(25, 98, 8, 8, 0, 0, 1, 0); })),
              0);
    for (int32 rotation : { 0, 40, 300 })
        EXPECT_EQ(Diff(Drawn([=] { Legacy::DrawSpriteRotozoom(0, 30, 100, 4, 4, 0, 0, 8, 8, rotation, 512, 0); }), rotated(rotation)), 0);

    // Scale: 0 draws nothing; 1024 doubles; the box is clipped at the frame's edges.
    Fill(kBackground);
    Legacy::DrawSpriteRotozoom(0, 30, 100, 4, 4, 0, 0, 8, 8, 0, 0, 0);
    EXPECT_EQ(Changed(), 0);
    Legacy::DrawSpriteRotozoom(0, 30, 100, 4, 4, 0, 0, 8, 8, 0, 1024, 0);
    EXPECT_EQ(Changed(), 256);
    Fill(kBackground);
    Legacy::DrawSpriteRotated(0, 1, 1, 4, 4, 0, 0, 8, 8, 64, 0);
    Legacy::DrawSpriteRotated(0, kPitch - 1, kLines - 1, 4, 4, 0, 0, 8, 8, 64, 0);
    Legacy::DrawSpriteRotozoom(0, 30, 100, 4, 4, 0, 0, 8, 8, 100, 0x7FFFFFFF, 0);
    Legacy::DrawSpriteRotozoom(0, 30, 100, 4, 4, 0, 0x7FFFFF00, 8, 8, 100, 600, 0);
    Changed();
}

// ---- faces ----

namespace
{

void Quad(Legacy::Vertex *q, std::initializer_list<std::pair<int32, int32>> corners)
{
    int32 k = 0;
    for (auto c : corners) q[k++] = { c.first, c.second, 0, 0, 0 };
}

} // namespace

TEST_F(LegacyDraw, FaceCoverage)
{
    const uint32 solid = 0x7FFFFFFF; // alpha 254
    struct Case {
        const char *what;
        std::initializer_list<std::pair<int32, int32>> corners;
        int32 firstLine, lastLine, firstX, lastX; // filled; lastLine < firstLine: nothing
    };
    const Case cases[] = {
        { "square", { { 10, 10 }, { 20, 10 }, { 20, 20 }, { 10, 20 } }, 10, 19, 10, 20 },
        { "bow-tie order", { { 10, 10 }, { 20, 20 }, { 20, 10 }, { 10, 20 } }, 10, 19, 10, 20 },
        { "one y", { { 10, 10 }, { 20, 10 }, { 30, 10 }, { 40, 10 } }, 0, -1, 0, 0 },
        { "one x", { { 10, 10 }, { 10, 20 }, { 10, 30 }, { 10, 40 } }, 0, -1, 0, 0 },
        { "top at -10", { { 5, -10 }, { 30, -10 }, { 30, 20 }, { 5, 20 } }, 0, 19, 5, 30 },
        { "bottom past the frame", { { 5, 230 }, { 30, 230 }, { 30, 300 }, { 5, 300 } }, 230, 239, 5, 30 },
        { "left and right past the frame", { { -20, 50 }, { 100, 50 }, { 100, 60 }, { -20, 60 } }, 50, 59, 0, kPitch - 1 },
        { "span ending at 0", { { -10, 10 }, { 0, 10 }, { 0, 20 }, { -10, 20 } }, 0, -1, 0, 0 },
        { "span starting at the pitch", { { kPitch, 10 }, { kPitch + 9, 10 }, { kPitch + 9, 20 }, { kPitch, 20 } }, 0, -1, 0, 0 },
        { "all below", { { 5, 241 }, { 30, 241 }, { 30, 300 }, { 5, 300 } }, 0, -1, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kBackground);
        Legacy::Vertex q[4];
        Quad(q, c.corners);
        Legacy::DrawFace(q, solid);
        int32 expected = 0;
        for (int32 y = 0; y < kLines; ++y) {
            for (int32 x = 0; x < kPitch; ++x) {
                const bool inside = y >= c.firstLine && y <= c.lastLine && x >= c.firstX && x <= c.lastX;
                expected += inside;
                ASSERT_EQ(Px(x, y) != kBackground, inside) << x << ", " << y;
            }
        }
        EXPECT_EQ(Changed(), expected);
    }

    // Any order of a convex quad's corners fills the same pixels.
    Legacy::Vertex diamond[4];
    Quad(diamond, { { 30, 40 }, { 50, 60 }, { 30, 80 }, { 10, 60 } });
    const std::vector<uint16> reference = Drawn([&] { Legacy::DrawFace(diamond, solid); });
    int32 order[4] = { 0, 1, 2, 3 };
    do {
        Legacy::Vertex q[4] = { diamond[order[0]], diamond[order[1]], diamond[order[2]], diamond[order[3]] };
        ASSERT_EQ(Diff(Drawn([&] { Legacy::DrawFace(q, solid); }), reference), 0) << order[0] << order[1] << order[2] << order[3];
    } while (std::next_permutation(order, order + 4));
}

TEST_F(LegacyDraw, FaceColours)
{
    Legacy::Vertex q[4];
    Quad(q, { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } });
    // Top byte 127: alpha 254, each channel v of the colour drawn as (254 v) >> 8 over nothing of
    // the frame; top byte 128: alpha 0.
    Fill(0);
    Legacy::DrawFace(q, 0x7FFF0000);
    EXPECT_EQ(Px(0, 0), Rgb(30, 0, 0));
    Fill(kBackground);
    Legacy::DrawFace(q, 0x80FF0000);
    EXPECT_EQ(Changed(), 0);
    Fill(Rgb(0, 0, 31));
    Legacy::DrawFace(q, 0x40FF0000); // alpha 128
    EXPECT_EQ(Px(1, 1), Rgb(15, 0, 15));

    // Faded: the face colour by alpha over the fog colour, written opaque.
    Fill(kBackground);
    Legacy::DrawFadedFace(q, 0x00FFFFFF, 0x000000, 255);
    EXPECT_EQ(Px(0, 0), (uint16)((30 << 11) | (30 << 6) | 30));
    Fill(kBackground);
    Legacy::DrawFadedFace(q, 0x00FFFFFF, 0x000000, 300);
    EXPECT_EQ(Px(0, 0), (uint16)((30 << 11) | (30 << 6) | 30));
    Fill(kBackground);
    Legacy::DrawFadedFace(q, 0x00FF0000, 0x0000FF, 128);
    EXPECT_EQ(Px(0, 0), (uint16)((15 << 11) | 15));
    Fill(kBackground);
    Legacy::DrawFadedFace(q, 0x00FFFFFF, 0, 0);
    EXPECT_EQ(Changed(), 0);
}

TEST_F(LegacyDraw, TexturedFaces)
{
    // A 16 x 4 sheet whose pixel is 1 + its column.
    Sheet(0, 16, 4, 0, [](int32 x, int32) { return (uint8)(1 + x); });
    Legacy::Vertex q[4] = { { -5, 10, 0, 0, 0 }, { 10, 10, 0, 15, 0 }, { 10, 14, 0, 15, 3 }, { -5, 14, 0, 0, 3 } };
    Fill(kBackground);
    Legacy::gfxLineBuffer[13] = 3;
    Legacy::DrawTexturedFace(q, 0);
    // The span starts at -5 with u stepping one column a pixel: frame column 0 samples column 5.
    EXPECT_EQ(Px(0, 10), Colour(0, 1 + 5));
    EXPECT_EQ(Px(10, 10), Colour(0, 1 + 15));
    EXPECT_EQ(Px(10, 13), Colour(3, 1 + 15));
    EXPECT_EQ(Changed(), 11 * 4);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[3]);

    // Blended: the right end of each span is left out and every pixel is half frame, half sheet.
    Fill(0);
    Legacy::DrawTexturedFaceBlended(q, 0);
    EXPECT_EQ(Px(0, 10), (uint16)((Colour(0, 6) >> 1) & 0x7BEF));
    EXPECT_EQ(Px(10, 10), 0);
    EXPECT_EQ(CountNot(0), 10 * 4);

    // Coordinates past the sheet read nothing; a sheet slot without a sheet draws nothing.
    Legacy::Vertex far[4] = { { 0, 0, 0, 100, 100 }, { 8, 0, 0, 5000, 100 }, { 8, 8, 0, 5000, 9000 }, { 0, 8, 0, 100, 9000 } };
    Fill(kBackground);
    Legacy::DrawTexturedFace(far, 0);
    Legacy::DrawTexturedFace(q, 7);
    EXPECT_EQ(Changed(), 0);
}

TEST_F(LegacyDraw, ScanEdges)
{
    for (int32 y = 0; y < kLines; ++y) {
        Legacy::faceLineStart[y] = 100000;
        Legacy::faceLineEnd[y]   = -100000;
    }
    // From above the frame: the walk starts where the edge crosses line 0.
    Legacy::Vertex a = { 0, -5, 0, 0, 0 }, b = { 10, 5, 0, 0, 0 };
    Legacy::ProcessScanEdge(&a, &b);
    for (int32 y = 0; y <= 5; ++y) EXPECT_EQ(Legacy::faceLineStart[y], 5 + y);
    EXPECT_EQ(Legacy::faceLineStart[6], 100000);

    // Far-reaching x stays exact: no 32-bit overflow of x << 16.
    Legacy::Vertex c = { 0, 100, 0, 0, 0 }, d = { 100000, 110, 0, 0, 0 };
    Legacy::ProcessScanEdge(&c, &d);
    EXPECT_EQ(Legacy::faceLineEnd[105], 50000);

    // u and v are taken where a span end moves.
    Legacy::Vertex e = { 20, 200, 0, 0, 0 }, f = { 20, 210, 0, 10, 20 };
    Legacy::ProcessScanEdgeUV(&e, &f);
    EXPECT_EQ(Legacy::faceLineStartU[205], 5 << 16);
    EXPECT_EQ(Legacy::faceLineEndV[205], 10 << 16);
    // A horizontal edge adds nothing; an edge wholly below the frame neither.
    Legacy::Vertex g = { 0, 50, 0, 0, 0 }, h = { 30, 50, 0, 0, 0 }, i = { 0, 240, 0, 0, 0 }, j = { 5, 260, 0, 0, 0 };
    Legacy::ProcessScanEdge(&g, &h);
    Legacy::ProcessScanEdge(&i, &j);
    EXPECT_EQ(Legacy::faceLineStart[50], 100000);
}
