#include <cstring>
#include <gtest/gtest.h>
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/ScreenProbe.hpp"

#include <array>
#include <set>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

#define TEST_W     (160)
#define TEST_H     (64)
#define TEST_PITCH (160)
#define SHEET      (5)
#define SHEET_W    (64)
#define SHEET_H    (16)

// A 160 x 64 screen, a 64 x 16 sheet of glyph-like blocks in slot 5, and a sprite set whose frames
// are the characters of a bitmap font.
class TextDraw : public ::testing::Test, public ZelkTest::ScreenProbe<TEST_PITCH, TEST_H>
{
protected:
    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        GenerateBlendLookupTable();
        saved.Save(screens[0], currentScreen, validDraw, sceneInfo.entity, gfxSurface, fullPalette, gfxLineBuffer);

        ScreenInfo *screen = &screens[0];
        screen->size = { TEST_W, TEST_H };
        screen->pitch = TEST_PITCH;
        screen->position = { 0, 0 };
        Clip(0, 0, TEST_W, TEST_H);
        Fill(0);
        currentScreen = screen;
        validDraw = false;

        sheet.resize(SHEET_W * SHEET_H);
        for (int32 i = 0; i < SHEET_W * SHEET_H; ++i)
            sheet[i] = (uint8)(i % 5 ? 1 + i % 100 : 0);
        gfxSurface[SHEET] = {};
        gfxSurface[SHEET].pixels = sheet.data();
        gfxSurface[SHEET].width = SHEET_W;
        gfxSurface[SHEET].height = SHEET_H;
        gfxSurface[SHEET].widthShift = 6;
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i)
            fullPalette[0][i] = (uint16)(i * 0x0301 + 7);
        memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));

        ClearSpriteAnimations(false);
        const int32 set = CreateSpriteAnimation("TextDrawTest", 8, 1, 2);
        ASSERT_GE(set, 0);
        frames = spriteAnimationList[set].frames;
        // Four characters of widths 5, 6, 7 and 8, each with its own rectangle and baseline.
        for (int32 c = 0; c < 4; ++c) {
            SpriteFrame *f = &frames[c];
            *f = {};
            f->sprX = (int16)(c * 16);
            f->sprY = (int16)c;
            f->width = (int16)(5 + c);
            f->height = (int16)(6 + c);
            f->pivotX = 99; // not used by text layout
            f->pivotY = (int16)(-c);
            f->sheetID = SHEET;
        }
        font = {};
        font.frames = frames;
        font.frameCount = 4;

        entity = {};
        entity.position = { 50 << 16, 30 << 16 };
        entity.alpha = 0xFF;
        sceneInfo.entity = &entity;
    }

    void TearDown() override
    {
        ClearSpriteAnimations(false);
        saved.Restore();
    }


    // The dev-font glyph of c drawn at (x, y) in colour, as the font's bytes say.
    static bool GlyphAt(uint8 c, int32 x, int32 y, uint16 colour)
    {
        for (int32 r = 0; r < 8; ++r)
            for (int32 col = 0; col < 8; ++col)
                if ((Px(x + col, y + r) == colour) != (devTextStencil[c * 64 + r * 8 + col] != 0))
                    return false;
        return true;
    }
    static int32 GlyphPixels(uint8 c)
    {
        int32 n = 0;
        for (int32 i = 0; i < 64; ++i)
            n += devTextStencil[c * 64 + i] != 0;
        return n;
    }

    // The screen after drawing these characters (frame, left edge, top) one by one with the
    // flipped blitter.
    std::vector<uint16> Expected(const std::vector<std::array<int32, 3>> &glyphs, int32 ink = INK_NONE, int32 alpha = 255,
                                 uint16 background = 0)
    {
        Fill(background);
        for (const auto &g : glyphs) {
            const SpriteFrame &f = frames[g[0]];
            DrawSpriteFlipped(g[1], g[2] + f.pivotY, f.width, f.height, f.sprX, f.sprY, 0, ink, alpha, f.sheetID);
        }
        std::vector<uint16> out = Snapshot();
        Fill(background);
        return out;
    }

    ZelkTest::SavedGlobals saved;

    std::vector<uint8> sheet;
    SpriteFrame *frames = nullptr;
    Animator font;
    Entity entity;
};

} // namespace

// ---- the developer font ----

TEST_F(TextDraw, FontFollowsThePcLayout)
{
    // One byte per pixel, 0 or 1; the blanks are 0 and 32; every other code has a glyph of its own.
    std::set<std::string> shapes;
    for (int32 c = 0; c < 128; ++c) {
        for (int32 i = 0; i < 64; ++i)
            ASSERT_LE(devTextStencil[c * 64 + i], 1) << c;
        if (c == 0 || c == ' ') {
            EXPECT_EQ(GlyphPixels((uint8)c), 0) << c;
            continue;
        }
        EXPECT_GT(GlyphPixels((uint8)c), 0) << c;
        EXPECT_TRUE(shapes.insert(std::string((const char *)&devTextStencil[c * 64], 64)).second) << "glyph " << c << " repeats another";
    }
    // Letters sit in rows 0-6; descenders reach row 7; '_' is row 7 alone.
    auto rowSet = [](uint8 c, int32 r) {
        int32 n = 0;
        for (int32 col = 0; col < 8; ++col)
            n += devTextStencil[c * 64 + r * 8 + col];
        return n;
    };
    for (uint8 c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefhiklmnorstuvwxz0123456789"))
        EXPECT_EQ(rowSet(c, 7), 0) << c;
    for (uint8 c : std::string("gjpqy"))
        EXPECT_GT(rowSet(c, 7), 0) << c;
    for (int32 r = 0; r < 7; ++r)
        EXPECT_EQ(rowSet('_', r), 0);
    EXPECT_EQ(rowSet('_', 7), 8);

    // The same bytes are sheet 1: glyph 'A' is the block at rows 520-527.
    GFXSurface saved = gfxSurface[1];
    InitSystemSurfaces();
    const GFXSurface &text = gfxSurface[1];
    EXPECT_EQ(text.width, 8);
    EXPECT_EQ(text.height, 1024);
    EXPECT_EQ(memcmp(&text.pixels[520 * 8], &devTextStencil['A' * 64], 64), 0);
    // Drawn as a sprite, 'A' looks as the dev string draws it.
    for (int32 i = 0; i < 256; ++i)
        fullPalette[0][i] = i ? 0xFFFF : 0;
    DrawSpriteFlipped(10, 10, 8, 8, 0, 520, 0, INK_NONE, 255, 1);
    EXPECT_TRUE(GlyphAt('A', 10, 10, 0xFFFF));
    gfxSurface[1] = saved;
}

TEST_F(TextDraw, DevStringAlignsLinesOnTheColumn)
{
    struct Case {
        int32 align, a, b; // left columns of 'A' and 'B'
    };
    const Case cases[] = { { 1, 84, 92 }, { 2, 92, 100 }, { 0, 100, 108 }, { 7, 100, 108 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        Fill(0);
        DrawDevString("AB", 100, 20, c.align, 0xFF0000);
        EXPECT_TRUE(GlyphAt('A', c.a, 20, 0xF800));
        EXPECT_TRUE(GlyphAt('B', c.b, 20, 0xF800));
        EXPECT_EQ(CountNot(0), GlyphPixels('A') + GlyphPixels('B'));
    }
    // Clear font bytes leave the screen as it was, the clip rectangle is not used, and validDraw is
    // never touched.
    Fill(0x1234);
    Clip(0, 0, 1, 1);
    DrawDevString("A", 40, 40, 0, 0x0000FF);
    EXPECT_TRUE(GlyphAt('A', 40, 40, 0x001F));
    EXPECT_EQ(CountNot(0x1234), GlyphPixels('A'));
    EXPECT_FALSE(validDraw);
}

TEST_F(TextDraw, DevStringDropsWholeLinesAndCharactersOffTheScreen)
{
    // A line fits down to row size.y - 8; one row lower it is not drawn.
    DrawDevString("A", 10, TEST_H - 8, 0, 0xFFFFFF);
    EXPECT_EQ(CountNot(0), GlyphPixels('A'));
    Fill(0);
    DrawDevString("A", 10, TEST_H - 7, 0, 0xFFFFFF);
    EXPECT_EQ(CountNot(0), 0);

    // Each line feed moves down 8 rows, empty lines included; a line above the screen is skipped
    // and the ones after it still drawn.
    DrawDevString("A\n\nB", 10, 4, 0, 0xFFFFFF);
    EXPECT_TRUE(GlyphAt('A', 10, 4, 0xFFFF));
    EXPECT_TRUE(GlyphAt('B', 10, 20, 0xFFFF));
    Fill(0);
    DrawDevString("A\nB", 10, -8, 0, 0xFFFFFF);
    EXPECT_TRUE(GlyphAt('B', 10, 0, 0xFFFF));
    EXPECT_EQ(CountNot(0), GlyphPixels('B'));

    // A line that would start left of column 0 is dropped whole, the others are kept.
    Fill(0);
    DrawDevString("ABCD\nE", 20, 10, 1, 0xFFFFFF);
    EXPECT_TRUE(GlyphAt('E', 12, 18, 0xFFFF));
    EXPECT_EQ(CountNot(0), GlyphPixels('E'));

    // Characters from column size.x - 7 on are dropped; tab, space and bytes without a glyph take
    // their 8 columns and draw nothing.
    Fill(0);
    DrawDevString("AB", TEST_W - 15, 10, 0, 0xFFFFFF);
    EXPECT_TRUE(GlyphAt('A', TEST_W - 15, 10, 0xFFFF));
    EXPECT_EQ(CountNot(0), GlyphPixels('A'));
    Fill(0);
    DrawDevString("\t \x80\xFF" "A", 0, 0, 0, 0xFFFFFF);
    EXPECT_TRUE(GlyphAt('A', 32, 0, 0xFFFF));
    EXPECT_EQ(CountNot(0), GlyphPixels('A'));

    // The symbol codes draw their glyphs.
    Fill(0);
    DrawDevString("\x03\x18", 0, 0, 0, 0xFFFFFF);
    EXPECT_TRUE(GlyphAt(3, 0, 0, 0xFFFF));
    EXPECT_TRUE(GlyphAt(24, 8, 0, 0xFFFF));

    // Far positions, a screen size past the buffer, no text, no screen: nothing breaks.
    DrawDevString("far", INT32_MAX, INT32_MAX, 2, 0xFFFFFF);
    DrawDevString("far", INT32_MIN, INT32_MIN, 1, 0xFFFFFF);
    DrawDevString(nullptr, 0, 0, 0, 0xFFFFFF);
    screens[0].size = { 100000, 100000 };
    DrawDevString("edge", SCREEN_XMAX - 40, SCREEN_YSIZE - 8, 0, 0xFFFFFF);
    currentScreen = nullptr;
    DrawDevString("A", 0, 0, 0, 0xFFFFFF);
    currentScreen = &screens[0];
}

// ---- strings of sprite frames ----

TEST_F(TextDraw, StringLaysOutFramesByWidthAndSpacing)
{
    uint16 chars[] = { 0, 1, 2, 3 };
    String text = { chars, 4, 4 };
    Vector2 at = { 20 << 16, 30 << 16 };

    // Left aligned from x; the frame's pivotY places each glyph, pivotX is not used.
    DrawString(&font, &at, &text, 0, 0, 0, 2, nullptr, nullptr, true);
    EXPECT_TRUE(validDraw);
    std::vector<uint16> got = Snapshot();
    EXPECT_EQ(got, Expected({ { 0, 20, 30 }, { 1, 27, 30 }, { 2, 35, 30 }, { 3, 44, 30 } }));

    // Right aligned: the last character ends at x.
    Fill(0);
    DrawString(&font, &at, &text, 0, 0, 2, 1, nullptr, nullptr, true);
    got = Snapshot();
    EXPECT_EQ(got, Expected({ { 3, 12, 30 }, { 2, 4, 30 }, { 1, -3, 30 }, { 0, -9, 30 } }));

    // Any other alignment lays nothing out.
    Fill(0);
    DrawString(&font, &at, &text, 0, 0, 1, 1, nullptr, nullptr, true);
    DrawString(&font, &at, &text, 0, 0, 3, 1, nullptr, nullptr, true);
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(TextDraw, StringRangesSkipsAndOffsets)
{
    uint16 chars[] = { 1, 0xFFFF, 2, 9, 3 };
    String text = { chars, 5, 5 };
    Vector2 at = { 20 << 16, 30 << 16 };

    // Start below 0 and end 0: the whole string. Characters without a frame (0xFFFF, or not below
    // the frame count) are skipped without moving on.
    DrawString(&font, &at, &text, -5, 0, 0, 0, nullptr, nullptr, true);
    std::vector<uint16> got = Snapshot();
    EXPECT_EQ(got, Expected({ { 1, 20, 30 }, { 2, 26, 30 }, { 3, 33, 30 } }));

    // A start past the end draws the last character alone.
    Fill(0);
    DrawString(&font, &at, &text, 9, 0, 0, 0, nullptr, nullptr, true);
    got = Snapshot();
    EXPECT_EQ(got, Expected({ { 3, 20, 30 } }));

    // End is exclusive: characters 0 and 1 (one skipped).
    Fill(0);
    DrawString(&font, &at, &text, 0, 2, 0, 0, nullptr, nullptr, true);
    got = Snapshot();
    EXPECT_EQ(got, Expected({ { 1, 20, 30 } }));

    // Offsets: the k-th drawn character takes entry k from the left, whatever the start is; from the
    // right it takes entry last - 1 - k.
    Vector2 offsets[5] = { { 1 << 16, 2 << 16 }, { 3 << 16, -1 << 16 }, { -2 << 16, 4 << 16 }, { 5 << 16, 0 }, { 0, 6 << 16 } };
    Fill(0);
    DrawString(&font, &at, &text, 2, 0, 0, 0, nullptr, offsets, true);
    got = Snapshot();
    EXPECT_EQ(got, Expected({ { 2, 21, 32 }, { 3, 20 + 7 + 3, 29 } }));
    Fill(0);
    DrawString(&font, &at, &text, 2, 0, 2, 0, nullptr, offsets, true);
    got = Snapshot();
    EXPECT_EQ(got, Expected({ { 3, 20 - 8 + 0, 36 }, { 2, 20 - 8 - 7 + 5, 30 } }));

    // The entity's ink and alpha, and its position when none is given (in world mode here).
    entity.inkEffect = INK_ALPHA;
    entity.alpha = 100;
    screens[0].position = { 10, 5 };
    Fill(0x4208);
    DrawString(&font, nullptr, &text, 0, 1, 0, 0, nullptr, nullptr, false);
    got = Snapshot();
    EXPECT_EQ(got, Expected({ { 1, 40, 25 } }, INK_ALPHA, 100, 0x4208));
}

TEST_F(TextDraw, StringGuards)
{
    uint16 chars[] = { 0, 1 };
    String text = { chars, 2, 2 };
    String empty = { chars, 0, 2 };
    String none = { nullptr, 2, 2 };
    Vector2 at = { 20 << 16, 30 << 16 };
    Animator model = font;
    model.frames = ANIMATOR_MESH_FRAMES;
    Animator blank = font;
    blank.frames = nullptr;
    Animator tooMany = font;
    tooMany.frameCount = 1000; // more than the set holds: characters past its table are skipped
    uint16 far[] = { 500 };
    String farText = { far, 1, 1 };

    DrawString(nullptr, &at, &text, 0, 0, 0, 0, nullptr, nullptr, true);
    DrawString(&font, &at, nullptr, 0, 0, 0, 0, nullptr, nullptr, true);
    DrawString(&font, &at, &empty, 0, 0, 0, 0, nullptr, nullptr, true);
    DrawString(&font, &at, &none, 0, 0, 0, 0, nullptr, nullptr, true);
    DrawString(&model, &at, &text, 0, 0, 0, 0, nullptr, nullptr, true);
    DrawString(&blank, &at, &text, 0, 0, 0, 0, nullptr, nullptr, true);
    DrawString(&tooMany, &at, &farText, 0, 0, 0, 0, nullptr, nullptr, true);
    sceneInfo.entity = nullptr;
    DrawString(&font, nullptr, &text, 0, 0, 0, 0, nullptr, nullptr, true);
    EXPECT_EQ(CountNot(0), 0);
    EXPECT_FALSE(validDraw);

    // Without an entity, a given position draws with the plain ink.
    DrawString(&font, &at, &text, 0, 0, 0, 0, nullptr, nullptr, true);
    std::vector<uint16> got = Snapshot();
    EXPECT_EQ(got, Expected({ { 0, 20, 30 }, { 1, 25, 30 } }));
    // Spacing that would carry x past the int32 range keeps drawing off screen.
    Fill(0);
    DrawString(&font, &at, &text, 0, 0, 0, INT32_MAX, nullptr, nullptr, true);
    DrawString(&font, &at, &text, 0, 0, 2, INT32_MAX, nullptr, nullptr, true);
    EXPECT_GT(CountNot(0), 0);
}
