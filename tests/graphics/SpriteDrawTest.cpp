#include <gtest/gtest.h>
#include "core/Math.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/ScreenProbe.hpp"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace Zelk;

namespace
{

#define TEST_W     (90)
#define TEST_H     (64)
#define TEST_PITCH (96)
#define SHEET      (5)
#define SHEET_W    (32)
#define SHEET_H    (32)
#define FX_ROTATE  (2) // the rotate bit of Entity::drawFX

// A 90 x 64 screen (pitch 96), a 32 x 32 sheet in slot 5 with transparent holes, palette banks that
// differ per bank and rows that use three of them, and a sprite set whose frames tests fill in.
class SpriteDraw : public ::testing::Test, public ZelkTest::ScreenProbe<TEST_PITCH, TEST_H>
{
protected:
    static void SetUpTestSuite()
    {
        InitStorage();
        const int32 seed = randSeed;
        CalculateTrigAngles();
        randSeed = seed;
    }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        GenerateBlendLookupTable();
        saved.Save(screens[0], currentScreen, validDraw, sceneInfo.entity, maskColor, tintLookupTable, gfxSurface, fullPalette,
                   gfxLineBuffer, scanlines);
        saved.SaveArray(scanlines, SCANLINE_COUNT);

        ScreenInfo *screen = &screens[0];
        screen->size = { TEST_W, TEST_H };
        screen->pitch = TEST_PITCH;
        screen->position = { 0, 0 };
        Clip(0, 0, TEST_W, TEST_H);
        Fill(0);
        currentScreen = screen;
        validDraw = false;
        sceneInfo.entity = nullptr;

        sheet.resize(SHEET_W * SHEET_H);
        for (int32 y = 0; y < SHEET_H; ++y)
            for (int32 x = 0; x < SHEET_W; ++x)
                sheet[y * SHEET_W + x] = (x + 2 * y) % 7 == 0 ? 0 : (uint8)(1 + (x * 7 + y * 13) % 250);
        SetSheet(SHEET, sheet.data(), SHEET_W, SHEET_H, 5);
        for (int32 bank = 0; bank < PALETTE_BANK_COUNT; ++bank)
            for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i)
                fullPalette[bank][i] = (uint16)(i * 0x0101 + bank * 0x2345 + 1);
        for (int32 y = 0; y < SCREEN_YSIZE; ++y)
            gfxLineBuffer[y] = (uint8)(y % 3);

        ClearSpriteAnimations(false);
        setID = CreateSpriteAnimation("SpriteDrawTest", 16, 1, 2);
        ASSERT_GE(setID, 0);
        frames = spriteAnimationList[setID].frames;
        entity = {};
        entity.scale = { 0x200, 0x200 };
        entity.alpha = 0xFF;
    }

    void TearDown() override
    {
        ClearSpriteAnimations(false);
        saved.Restore();
    }

    static void SetSheet(int32 slot, uint8 *pixels, int32 w, int32 h, int32 shift)
    {
        gfxSurface[slot] = {};
        gfxSurface[slot].pixels = pixels;
        gfxSurface[slot].width = w;
        gfxSurface[slot].height = h;
        gfxSurface[slot].widthShift = shift;
        gfxSurface[slot].scope = 2;
    }

    uint8 SheetAt(int64 x, int64 y) const
    {
        return x >= 0 && x < SHEET_W && y >= 0 && y < SHEET_H ? sheet[y * SHEET_W + x] : 0;
    }

    // The screen a reference draws: for every clip pixel, the sheet pixel a mapping names (or none).
    // Index 0 leaves the pixel; others take the colour of the screen row's bank.
    std::vector<uint16> Reference(const std::function<bool(int32 X, int32 Y, int64 *sx, int64 *sy)> &map, int32 x1, int32 y1, int32 x2,
                                  int32 y2) const
    {
        std::vector<uint16> out(TEST_PITCH * (TEST_H + 1), 0);
        for (int32 Y = y1; Y < y2; ++Y) {
            for (int32 X = x1; X < x2; ++X) {
                int64 sx, sy;
                if (!map(X, Y, &sx, &sy))
                    continue;
                const uint8 index = SheetAt(sx, sy);
                if (index)
                    out[Y * TEST_PITCH + X] = fullPalette[gfxLineBuffer[Y]][index];
            }
        }
        return out;
    }

    // DrawSpriteFlipped written out plainly: pixel (x + i, y + j) of the rectangle shows frame
    // column i (mirrored: width - 1 - i) and row j (mirrored: height - 1 - j).
    std::vector<uint16> ReferenceFlipped(int32 x, int32 y, int32 w, int32 h, int32 sprX, int32 sprY, int32 dir, int32 x1, int32 y1,
                                         int32 x2, int32 y2) const
    {
        return Reference(
            [=](int32 X, int32 Y, int64 *sx, int64 *sy) {
                const int64 i = (int64)X - x, j = (int64)Y - y;
                if (i < 0 || i >= w || j < 0 || j >= h)
                    return false;
                *sx = (int64)sprX + ((dir & 1) ? w - 1 - i : i);
                *sy = (int64)sprY + ((dir & 2) ? h - 1 - j : j);
                return true;
            },
            x1, y1, x2, y2);
    }

    // DrawSpriteRotozoom written out plainly, pixel by pixel over the box: the inverse map in
    // 16.16 and the test that (u, v) lies in the frame's rectangle.
    std::vector<uint16> ReferenceRotozoom(int32 x, int32 y, int32 pivotX, int32 pivotY, int32 w, int32 h, int32 sprX, int32 sprY,
                                          int32 scaleX, int32 scaleY, int32 dir, int32 rotation, int32 x1, int32 y1, int32 x2,
                                          int32 y2) const
    {
        int32 a = rotation & 511;
        if (a)
            a = 512 - a;
        const int64 s = sin512LookupTable[a], c = cos512LookupTable[a];
        const int64 fX = (int64)(512.0 / scaleX * 512.0), fY = (int64)(512.0 / scaleY * 512.0);
        const int64 uC = (c * fX) >> 2, uS = (s * fX) >> 2, vC = (c * fY) >> 2, vS = (s * fY) >> 2;
        // The box: the rectangle widened by 2 on every side, its corners turned and scaled.
        const int64 cX = (scaleX * c) >> 9, sX = (scaleX * s) >> 9, cY = (scaleY * c) >> 9, sY = (scaleY * s) >> 9;
        const int64 xs[2] = { dir == 1 ? 2 - (int64)pivotX : pivotX - 2, dir == 1 ? -2 - (int64)pivotX - w : (int64)pivotX + w + 2 };
        const int64 ys[2] = { (int64)pivotY - 2, (int64)pivotY + h + 2 };
        int64 left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
        for (int64 cx : xs) {
            for (int64 cy : ys) {
                left = std::min(left, x + ((cx * cX + cy * sY) >> 9));
                right = std::max(right, x + ((cx * cX + cy * sY) >> 9));
                top = std::min(top, y + ((cy * cY - cx * sX) >> 9));
                bottom = std::max(bottom, y + ((cy * cY - cx * sX) >> 9));
            }
        }
        return Reference(
            [=](int32 X, int32 Y, int64 *sx, int64 *sy) {
                if (X < left || X >= right || Y < top || Y >= bottom)
                    return false;
                const int64 dx = X - x, dy = Y - y;
                const int64 u = dir == 1 ? (((int64)sprX - pivotX) << 16) - uC * dx + uS * dy - (fX >> 1)
                                         : (((int64)sprX - pivotX) << 16) + uC * dx - uS * dy;
                const int64 v = (((int64)sprY - pivotY) << 16) + vS * dx + vC * dy;
                if (u < ((int64)sprX << 16) || u >= ((int64)sprX + w) << 16 || v < ((int64)sprY << 16) || v >= ((int64)sprY + h) << 16)
                    return false;
                *sx = u >> 16;
                *sy = v >> 16;
                return true;
            },
            x1, y1, x2, y2);
    }

    static int32 Differences(const std::vector<uint16> &a, const std::vector<uint16> &b)
    {
        int32 n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    }

    // An Animator on frame `id` of the test set, its animation `count` frames long.
    Animator AnimatorAt(int32 id, int32 count, uint8 style = 0)
    {
        Animator animator = {};
        animator.frames = frames;
        animator.frameID = id;
        animator.frameCount = (int16)count;
        animator.rotationStyle = style;
        return animator;
    }
    static void SetFrame(SpriteFrame *frame, int32 sprX, int32 sprY, int32 w, int32 h, int32 pivotX, int32 pivotY, int32 sheetID = SHEET)
    {
        *frame = {};
        frame->sprX = (int16)sprX;
        frame->sprY = (int16)sprY;
        frame->width = (int16)w;
        frame->height = (int16)h;
        frame->pivotX = (int16)pivotX;
        frame->pivotY = (int16)pivotY;
        frame->sheetID = (uint8)sheetID;
    }

    ZelkTest::SavedGlobals saved;

    std::vector<uint8> sheet;
    int32 setID = -1;
    SpriteFrame *frames = nullptr;
    Entity entity;
};

} // namespace

// ---- DrawSpriteFlipped ----

TEST_F(SpriteDraw, FlippedMatchesTheReferenceInEveryDirectionAtEveryEdge)
{
    // Clip (10, 8) to (80, 56); a 20 x 14 frame at (3, 4) of the sheet, placed across each edge.
    const int32 positions[][2] = { { 30, 20 }, { 2, 20 }, { 7, 20 }, { 65, 20 }, { 75, 30 }, { 30, 0 }, { 30, 3 },
                                   { 30, 50 }, { -15, -10 }, { 70, 50 }, { 80, 20 }, { -10, 20 }, { 30, 56 } };
    for (int32 dir = 0; dir < 4; ++dir) {
        for (const auto &p : positions) {
            SCOPED_TRACE(testing::Message() << "direction " << dir << " at " << p[0] << "," << p[1]);
            Fill(0);
            Clip(10, 8, 80, 56);
            validDraw = false;
            DrawSpriteFlipped(p[0], p[1], 20, 14, 3, 4, dir, INK_NONE, 255, SHEET);
            EXPECT_EQ(Differences(Snapshot(), ReferenceFlipped(p[0], p[1], 20, 14, 3, 4, dir, 10, 8, 80, 56)), 0);
            const bool onScreen = p[0] < 80 && p[0] + 20 > 10 && p[1] < 56 && p[1] + 14 > 8;
            EXPECT_EQ((bool)validDraw, onScreen);
        }
    }
}

TEST_F(SpriteDraw, MirroredClipKeepsTheRightSideOfTheFrame)
{
    // A frame 10 wide drawn mirrored at 3 pixels left of the clip shows columns sprX + 6 down to sprX.
    Clip(10, 0, TEST_W, TEST_H);
    DrawSpriteFlipped(7, 0, 10, 1, 4, 1, 1, INK_NONE, 255, SHEET);
    for (int32 i = 0; i < 7; ++i) {
        const uint8 index = SheetAt(4 + 6 - i, 1);
        EXPECT_EQ(Px(10 + i, 0), index ? fullPalette[gfxLineBuffer[0]][index] : 0) << i;
    }
    EXPECT_EQ(Px(17, 0), 0);

    // One pixel inside marks the entity; wholly outside leaves validDraw as it was.
    validDraw = false;
    DrawSpriteFlipped(-19, 5, 20, 4, 0, 0, 0, INK_NONE, 255, SHEET);
    EXPECT_FALSE(validDraw);
    DrawSpriteFlipped(-10, 5, 20, 4, 0, 0, 0, INK_NONE, 255, SHEET);
    EXPECT_FALSE(validDraw);
    DrawSpriteFlipped(-9, 5, 20, 4, 0, 0, 0, INK_NONE, 255, SHEET);
    EXPECT_TRUE(validDraw);
    // A direction outside 0-3 draws nothing.
    validDraw = false;
    Fill(0);
    DrawSpriteFlipped(20, 20, 8, 8, 0, 0, 4, INK_NONE, 255, SHEET);
    DrawSpriteFlipped(20, 20, 8, 8, 0, 0, -1, INK_NONE, 255, SHEET);
    EXPECT_FALSE(validDraw);
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(SpriteDraw, FramesAndSheetsThatCannotBeReadDrawOnlyWhatExists)
{
    // A frame reaching past its sheet shows the part inside it; the rest reads as transparent.
    const int32 frames[][4] = { { 25, 0, 20, 10 }, { -6, 3, 12, 12 }, { 4, 26, 10, 12 }, { 4, -5, 10, 8 }, { -40, -40, 20, 20 },
                                { 100, 0, 10, 10 }, { INT32_MAX - 5, 0, 10, 10 }, { INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX } };
    for (int32 dir = 0; dir < 4; ++dir) {
        for (const auto &f : frames) {
            SCOPED_TRACE(testing::Message() << "frame " << f[0] << "," << f[1] << " " << f[2] << "x" << f[3] << " direction " << dir);
            Fill(0);
            DrawSpriteFlipped(20, 10, f[2], f[3], f[0], f[1], dir, INK_NONE, 255, SHEET);
            EXPECT_EQ(Differences(Snapshot(), ReferenceFlipped(20, 10, f[2], f[3], f[0], f[1], dir, 0, 0, TEST_W, TEST_H)), 0);
        }
    }

    // Sheets that name nothing: no pixel, no mark.
    gfxSurface[9] = gfxSurface[SHEET];
    gfxSurface[9].pixels = nullptr;
    gfxSurface[10] = gfxSurface[SHEET];
    gfxSurface[10].width = 0;
    gfxSurface[11] = gfxSurface[SHEET];
    gfxSurface[11].height = -3;
    Fill(0);
    validDraw = false;
    for (int32 id : { 255, 64, -1, 9, 10, 11 }) {
        DrawSpriteFlipped(20, 10, 8, 8, 0, 0, 0, INK_NONE, 255, id);
        DrawSpriteRotozoom(20, 10, 0, 0, 8, 8, 0, 0, 0x200, 0x200, 0, 0, INK_NONE, 255, id);
    }
    DrawDeformedSprite(255, INK_NONE, 255);
    DrawDeformedSprite(9, INK_NONE, 255);
    EXPECT_FALSE(validDraw);
    EXPECT_EQ(CountNot(0), 0);
}

TEST_F(SpriteDraw, EachInkLoopUsesTheRowsPaletteBankAndSkipsIndexZero)
{
    // Every ink writes only where the sheet index is not 0, and takes its colour from the bank of
    // the screen row it lands on (banks outside 0-7 are taken modulo 8).
    gfxLineBuffer[12] = 7;
    gfxLineBuffer[13] = 200;
    std::vector<uint16> tint(0x10000);
    for (uint32 i = 0; i < 0x10000; ++i)
        tint[i] = (uint16)(i ^ 0x5555);
    tintLookupTable = tint.data();
    maskColor = 0x4208;
    for (int32 ink = INK_NONE; ink <= INK_UNMASKED; ++ink) {
        for (int32 dir = 0; dir < 4; ++dir) {
            SCOPED_TRACE(testing::Message() << "ink " << ink << " direction " << dir);
            Fill(0x4208);
            DrawSpriteFlipped(10, 10, 16, 6, 2, 5, dir, ink, 100, SHEET);
            InkState state;
            ASSERT_TRUE(PrepareInk(&state, ink, 100));
            int32 wrong = 0;
            for (int32 y = 0; y <= TEST_H; ++y) {
                for (int32 x = 0; x < TEST_PITCH; ++x) {
                    const int32 i = x - 10, j = y - 10;
                    uint8 index = 0;
                    if (i >= 0 && i < 16 && j >= 0 && j < 6)
                        index = SheetAt(2 + ((dir & 1) ? 15 - i : i), 5 + ((dir & 2) ? 5 - j : j));
                    uint16 want = 0x4208;
                    if (index) {
                        uint16 pixel = 0x4208;
                        const uint16 src = fullPalette[gfxLineBuffer[y] & 7][index];
                        DispatchInk(ink, [&](auto k) { InkPixel<decltype(k)::value>(&pixel, src, state); });
                        want = pixel;
                    }
                    wrong += Px(x, y) != want;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(SpriteDraw, InkLanesGiveWhatEachInkGivesPixelByPixel)
{
    // The blitter takes eight pixels at a time through vector lanes and the rest one by one; every
    // pixel must come out as InkPixel makes it. Every ink at alphas 0, 1, 128 and 255, widths that
    // leave each remainder of eight, both x directions, and frames cut by each clip edge, over a
    // destination of many colours (so that additions and subtractions saturate in some channels
    // and the mask colour is met).
    std::vector<uint16> tint(0x10000);
    for (uint32 i = 0; i < 0x10000; ++i)
        tint[i] = (uint16)((i * 0x9E37u) ^ (i >> 3));
    tintLookupTable = tint.data();
    maskColor = 0x5AA5;
    auto destination = [](int32 x, int32 y) { return (x + y) % 5 == 0 ? (uint16)0x5AA5 : (uint16)(x * 0x0843 + y * 0x2F11); };
    const int32 x1 = 6, y1 = 3, x2 = 84, y2 = 60;
    struct Place {
        int32 x, y, w, h;
    };
    const Place places[] = {
        { 20, 10, 1, 5 },  { 20, 10, 7, 4 },  { 20, 10, 9, 3 },  { 21, 11, 17, 6 }, { 20, 10, 29, 9 }, // whole, widths 8k + 1 .. 8k + 7
        { 1, 10, 23, 6 },  { 70, 12, 25, 5 }, { 30, -2, 19, 8 }, { 40, 55, 13, 9 },                   // across the left, right, top, bottom
    };
    const int32 sprX = 3, sprY = 2;
    int32 failures = 0;
    for (int32 ink = INK_NONE; ink <= INK_UNMASKED; ++ink) {
        for (int32 alpha : { 0, 1, 128, 255 }) {
            for (int32 dir = 0; dir < 4; ++dir) {
                for (const Place &p : places) {
                    for (int32 y = 0; y <= TEST_H; ++y)
                        for (int32 x = 0; x < TEST_PITCH; ++x)
                            Px(x, y) = destination(x, y);
                    Clip(x1, y1, x2, y2);
                    DrawSpriteFlipped(p.x, p.y, p.w, p.h, sprX, sprY, dir, ink, alpha, SHEET);

                    InkState state;
                    const bool32 draws = PrepareInk(&state, ink, alpha);
                    int32 wrong = 0;
                    for (int32 y = 0; y <= TEST_H; ++y) {
                        for (int32 x = 0; x < TEST_PITCH; ++x) {
                            uint16 want = destination(x, y);
                            const int32 i = x - p.x, j = y - p.y;
                            if (draws && x >= x1 && x < x2 && y >= y1 && y < y2 && i >= 0 && i < p.w && j >= 0 && j < p.h) {
                                const uint8 index = SheetAt(sprX + ((dir & 1) ? p.w - 1 - i : i), sprY + ((dir & 2) ? p.h - 1 - j : j));
                                if (index)
                                    DispatchInk(state.ink, [&](auto k) {
                                        InkPixel<decltype(k)::value>(&want, fullPalette[gfxLineBuffer[y] & 7][index], state);
                                    });
                            }
                            wrong += Px(x, y) != want;
                        }
                    }
                    if (wrong && ++failures <= 5)
                        ADD_FAILURE() << wrong << " pixels differ: ink " << ink << " alpha " << alpha << " direction " << dir << " at "
                                      << p.x << "," << p.y << " size " << p.w << "x" << p.h;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// ---- DrawSpriteRotozoom ----

TEST_F(SpriteDraw, RotozoomAtRightAnglesAndWholeScalesIsAPlainMap)
{
    struct Case {
        int32 rotation, scale, dir;
    };
    // The source pixel (relative to sprX - pivotX, sprY - pivotY) that screen offset (dx, dy) shows.
    auto map = [](const Case &c, int64 dx, int64 dy, int64 *u, int64 *v) {
        auto floorDiv = [](int64 a, int64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        switch (c.rotation) {
            case 0: *u = dx, *v = dy; break;
            case 128: *u = dy, *v = -dx; break;
            case 256: *u = -dx, *v = -dy; break;
            default: *u = -dy, *v = dx; break; // 384
        }
        if (c.dir == 1)
            *u = -*u - 1; // mirrored about the pixel boundary, at 0x200 only
        if (c.scale == 0x400) {
            *u = floorDiv(*u, 2);
            *v = floorDiv(*v, 2);
        }
        else if (c.scale == 0x100) {
            *u *= 2;
            *v *= 2;
        }
    };
    const Case cases[] = { { 0, 0x200, 0 }, { 128, 0x200, 0 }, { 256, 0x200, 0 }, { 384, 0x200, 0 }, { 0, 0x400, 0 }, { 128, 0x400, 0 },
                           { 0, 0x100, 0 }, { 256, 0x100, 0 }, { 0, 0x200, 1 }, { 128, 0x200, 1 }, { 384, 0x200, 1 }, { 384, 0x400, 0 } };
    const int32 x = 45, y = 30, pivotX = -9, pivotY = -7, w = 18, h = 14, sprX = 6, sprY = 9;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " scale 0x" << std::hex << c.scale << " direction " << c.dir);
        Fill(0);
        Clip(0, 0, TEST_W, TEST_H);
        validDraw = false;
        DrawSpriteRotozoom(x, y, pivotX, pivotY, w, h, sprX, sprY, c.scale, c.scale, c.dir, (int16)c.rotation, INK_NONE, 255, SHEET);
        EXPECT_TRUE(validDraw);
        std::vector<uint16> reference = Reference(
            [&](int32 X, int32 Y, int64 *sx, int64 *sy) {
                int64 u, v;
                map(c, X - x, Y - y, &u, &v);
                u += sprX - pivotX;
                v += sprY - pivotY;
                if (u < sprX || u >= sprX + w || v < sprY || v >= sprY + h)
                    return false;
                *sx = u;
                *sy = v;
                return true;
            },
            0, 0, TEST_W, TEST_H);
        EXPECT_EQ(Differences(Snapshot(), reference), 0);
    }
}

TEST_F(SpriteDraw, RotozoomEqualsFlippedWhereTheyMeet)
{
    // Unturned and unscaled it is the flipped blitter at the pivot; half a turn is both mirrors.
    const int32 x = 40, y = 30, pivotX = -9, pivotY = -6, w = 18, h = 13, sprX = 6, sprY = 9;
    Clip(12, 5, 70, 50);
    DrawSpriteRotozoom(x, y, pivotX, pivotY, w, h, sprX, sprY, 0x200, 0x200, 0, 0, INK_NONE, 255, SHEET);
    std::vector<uint16> turned = Snapshot();
    Fill(0);
    DrawSpriteFlipped(x + pivotX, y + pivotY, w, h, sprX, sprY, 0, INK_NONE, 255, SHEET);
    EXPECT_EQ(Differences(turned, Snapshot()), 0);

    Fill(0);
    DrawSpriteRotozoom(x, y, pivotX, pivotY, w, h, sprX, sprY, 0x200, 0x200, 0, 256, INK_NONE, 255, SHEET);
    turned = Snapshot();
    Fill(0);
    DrawSpriteFlipped(x - pivotX - w + 1, y - pivotY - h + 1, w, h, sprX, sprY, 3, INK_NONE, 255, SHEET);
    EXPECT_EQ(Differences(turned, Snapshot()), 0);

    // Mirrored in x it is the flipped blitter's direction 1, placed as the sprite drawer places it.
    Fill(0);
    DrawSpriteRotozoom(x, y, pivotX, pivotY, w, h, sprX, sprY, 0x200, 0x200, 1, 0, INK_NONE, 255, SHEET);
    turned = Snapshot();
    Fill(0);
    DrawSpriteFlipped(x - w - pivotX, y + pivotY, w, h, sprX, sprY, 1, INK_NONE, 255, SHEET);
    EXPECT_EQ(Differences(turned, Snapshot()), 0);
}

TEST_F(SpriteDraw, RotozoomAtAnyAngleAndScaleMatchesThePixelTest)
{
    // Odd angles and scales, clipped on every side, against the per-pixel range test. The last 200
    // are not turned, or turned by half turns only (the scaling path of rows and columns apart).
    std::mt19937 random(77);
    std::uniform_int_distribution<int32> angle(-600, 1100), scale(0x40, 0x900), place(-30, 120);
    const int32 scales[] = { 0x200, 0x400, 0x100, 0x180, 0x333, -0x200, 1, 0x1000000 };
    int32 failures = 0;
    for (int32 n = 0; n < 600 && failures < 5; ++n) {
        const int32 rotation = n < 8 ? 77 : (n < 400 ? angle(random) : 256 * (n % 5 - 2));
        const int32 sx = n < 8 ? scales[n] : scale(random), sy = n < 8 ? scales[n] : scale(random);
        const int32 x = n < 8 ? 45 : place(random), y = n < 8 ? 30 : place(random) / 2;
        const int32 dir = n & 1;
        const int32 pivotX = -(n % 17), pivotY = -(n % 11);
        const int32 sprX = n % 9, sprY = n % 5, w = 4 + n % 23, h = 3 + n % 19;
        Fill(0);
        Clip(7, 4, 83, 60);
        DrawSpriteRotozoom(x, y, pivotX, pivotY, w, h, sprX, sprY, sx, sy, dir, (int16)rotation, INK_NONE, 255, SHEET);
        const int32 wrong =
            Differences(Snapshot(), ReferenceRotozoom(x, y, pivotX, pivotY, w, h, sprX, sprY, sx, sy, dir, rotation, 7, 4, 83, 60));
        if (wrong) {
            ++failures;
            ADD_FAILURE() << wrong << " pixels differ: rotation " << rotation << " scale " << sx << "," << sy << " at " << x << "," << y
                          << " direction " << dir;
        }
    }
}

TEST_F(SpriteDraw, RotozoomNeverReadsOutsideTheFrameOrSheet)
{
    // The sheet is a block of its own, the frame its whole area from (0, 0): a read of column -1
    // or of a row past the end would leave the block (the sanitizer build catches it), and any
    // pixel drawn from outside the frame would differ from the reference.
    std::vector<uint8> tight(16 * 16);
    for (size_t i = 0; i < tight.size(); ++i)
        tight[i] = (uint8)(1 + i % 200);
    SetSheet(6, tight.data(), 16, 16, 4);
    for (int32 rotation = 0; rotation < 512; rotation += 7) {
        for (int32 s : { 0x200, 0x155, 0x3FF, 0x201 }) {
            DrawSpriteRotozoom(45, 30, -8, -8, 16, 16, 0, 0, s, s, rotation & 1, (int16)rotation, INK_NONE, 255, 6);
            DrawSpriteRotozoom(45, 30, -3, -13, 16, 16, 0, 0, s, s + 3, 1, (int16)rotation, INK_NONE, 255, 6);
        }
    }
    // Frames reaching past the sheet, sheets whose rows cannot be found by shifting, a scale of 0.
    Fill(0);
    validDraw = false;
    DrawSpriteRotozoom(45, 30, 0, 0, 40, 40, -20, -20, 0x200, 0x200, 0, 33, INK_NONE, 255, 6);
    EXPECT_TRUE(validDraw);
    SetSheet(7, tight.data(), 16, 16, 5); // 1 << 5 exceeds the width
    SetSheet(8, tight.data(), 16, 16, -1);
    validDraw = false;
    const int32 before = CountNot(0);
    DrawSpriteRotozoom(45, 30, 0, 0, 16, 16, 0, 0, 0x200, 0x200, 0, 0, INK_NONE, 255, 7);
    DrawSpriteRotozoom(45, 30, 0, 0, 16, 16, 0, 0, 0x200, 0x200, 0, 0, INK_NONE, 255, 8);
    DrawSpriteRotozoom(45, 30, 0, 0, 16, 16, 0, 0, 0, 0x200, 0, 0, INK_NONE, 255, 6);
    DrawSpriteRotozoom(45, 30, 0, 0, 16, 16, 0, 0, 0x200, 0, 0, 0, INK_NONE, 255, 6);
    EXPECT_FALSE(validDraw);
    EXPECT_EQ(CountNot(0), before);
    // Extreme positions and sizes: nothing undefined, nothing outside the clip.
    Clip(10, 10, 20, 20);
    Fill(0);
    DrawSpriteRotozoom(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, INT32_MAX, INT32_MIN, 0, INT16_MIN,
                       INK_NONE, 255, 6);
    DrawSpriteRotozoom(15, 15, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 1, 1, 1, 100, INK_NONE, 255, 6);
    for (int32 y = 0; y <= TEST_H; ++y) {
        for (int32 x = 0; x < TEST_PITCH; ++x) {
            if (x < 10 || x >= 20 || y < 10 || y >= 20) {
                ASSERT_EQ(Px(x, y), 0) << x << "," << y;
            }
        }
    }
}

// ---- DrawDeformedSprite ----

TEST_F(SpriteDraw, DeformedSpriteTilesTheSheetAlongTheScanlines)
{
    // Each line starts one sheet row further down and steps one pixel right per screen pixel: the
    // sheet repeats over the clip rows, across the whole pitch (the clip columns do not apply).
    for (int32 y = 0; y < SCREEN_YSIZE; ++y)
        scanlines[y] = { { -5 << 16, (y + 3) << 16 }, { 0x10000, 0 } };
    Clip(20, 6, 40, 50);
    DrawDeformedSprite(SHEET, INK_NONE, 255);
    EXPECT_TRUE(validDraw);
    int32 wrong = 0;
    for (int32 y = 0; y <= TEST_H; ++y) {
        for (int32 x = 0; x < TEST_PITCH; ++x) {
            uint16 want = 0;
            if (y >= 6 && y < 50) {
                const uint8 index = sheet[((y + 3) & (SHEET_H - 1)) * SHEET_W + ((x - 5) & (SHEET_W - 1))];
                if (index)
                    want = fullPalette[gfxLineBuffer[y]][index];
            }
            wrong += Px(x, y) != want;
        }
    }
    EXPECT_EQ(wrong, 0);

    // Positions and steps wrap as 32-bit values: no overflow, the masks keep every read inside.
    for (int32 y = 0; y < SCREEN_YSIZE; ++y)
        scanlines[y] = { { INT32_MAX - y, INT32_MIN + y }, { INT32_MAX, INT32_MIN + 3 } };
    DrawDeformedSprite(SHEET, INK_BLEND, 255);

    // Empty clip rows still mark the entity; no scanline table, or a sheet that is not there,
    // draws nothing and marks nothing.
    Fill(0);
    Clip(0, 30, TEST_W, 30);
    validDraw = false;
    DrawDeformedSprite(SHEET, INK_NONE, 255);
    EXPECT_TRUE(validDraw);
    Clip(0, 0, TEST_W, TEST_H);
    scanlines = nullptr;
    validDraw = false;
    DrawDeformedSprite(SHEET, INK_NONE, 255);
    EXPECT_FALSE(validDraw);
    EXPECT_EQ(CountNot(0), 0);
}

// A sheet of any width: its rows lie one width apart, not 1 << widthShift. Turned and scaled frames
// on a 48- or 100-pixel-wide sheet draw what the same frames draw on a sheet a power of two wide
// that holds the same picture, and a deformed fill repeats a sheet of any width and height (a
// power of two wide, 24 high, too).
TEST_F(SpriteDraw, SheetsOfAnyWidthTurnScaleAndRepeatRight)
{
    auto picture = [](int32 x, int32 y) { return (x * 3 + y * 5) % 11 == 0 ? (uint8)0 : (uint8)(1 + (x * 7 + y * 29) % 250); };
    struct Sheet {
        int32 width, height, shift; // the narrow sheet; its wide twin is 1 << (shift + 1) wide
    } sheets[] = { { 48, 40, 5 }, { 100, 30, 6 }, { 64, 24, 6 } };
    struct Pose {
        int32 rotation, scaleX, scaleY, direction;
    } poses[] = { { 77, 0x200, 0x200, 0 }, { 77, 0x2C0, 0x180, 1 }, { 0, 0x300, 0x300, 0 }, { 256, 0x180, 0x240, 1 }, { 400, 0x200, 0x200, 1 } };
    for (const Sheet &sh : sheets) {
        const int32 wideW = 1 << (sh.shift + 1);
        std::vector<uint8> narrow((size_t)(sh.width * sh.height)), wide((size_t)(wideW * sh.height), 0x55);
        for (int32 y = 0; y < sh.height; ++y)
            for (int32 x = 0; x < sh.width; ++x) narrow[(size_t)(y * sh.width + x)] = wide[(size_t)(y * wideW + x)] = picture(x, y);
        SetSheet(6, narrow.data(), sh.width, sh.height, sh.shift);
        SetSheet(7, wide.data(), wideW, sh.height, sh.shift + 1);
        for (const Pose &p : poses) {
            SCOPED_TRACE(testing::Message() << sh.width << " wide, rotation " << p.rotation << " scale " << p.scaleX << "," << p.scaleY);
            // The frame covers the narrow sheet's last columns and rows.
            const int32 sprX = sh.width - 30, sprY = 4, w = 30, h = sh.height - 4;
            Fill(0);
            DrawSpriteRotozoom(45, 32, -15, -13, w, h, sprX, sprY, p.scaleX, p.scaleY, p.direction, (int16)p.rotation, INK_NONE, 255, 7);
            const std::vector<uint16> want = Snapshot();
            ASSERT_GT(CountNot(0), 100);
            Fill(0);
            DrawSpriteRotozoom(45, 32, -15, -13, w, h, sprX, sprY, p.scaleX, p.scaleY, p.direction, (int16)p.rotation, INK_NONE, 255, 6);
            EXPECT_EQ(Differences(Snapshot(), want), 0);
        }

        // The deformed fill, from negative and far positions: column (u >> 16) and row (v >> 16)
        // round the sheet's width and height.
        for (int32 y = 0; y < SCREEN_YSIZE; ++y)
            scanlines[y] = { { (-700 + 13 * y) * 0x10000 + 0x8000, (y * 7 - 90) << 16 }, { 0x14000 - y * 0x300, 0x3000 } };
        scanlines[5] = { { INT32_MAX - 0x30000, INT32_MIN + 5 }, { 0x7FFF0000, -0x10000 } };
        Fill(0);
        DrawDeformedSprite(6, INK_NONE, 255);
        int32 wrong = 0;
        for (int32 y = 0; y < TEST_H; ++y) {
            uint32 u = (uint32)scanlines[y].position.x, v = (uint32)scanlines[y].position.y;
            for (int32 x = 0; x < TEST_PITCH; ++x, u += (uint32)scanlines[y].deform.x, v += (uint32)scanlines[y].deform.y) {
                const int32 column = (((int32)u >> 16) % sh.width + sh.width) % sh.width;
                const int32 row = (((int32)v >> 16) % sh.height + sh.height) % sh.height;
                const uint8 index = narrow[(size_t)(row * sh.width + column)];
                wrong += Px(x, y) != (index ? fullPalette[gfxLineBuffer[y]][index] : 0);
            }
        }
        EXPECT_EQ(wrong, 0) << sh.width << " x " << sh.height;
    }
}

// ---- DrawSprite ----

TEST_F(SpriteDraw, DrawSpriteChoosesTheBlitterFromTheDrawSettings)
{
    SetFrame(&frames[0], 3, 4, 12, 10, -6, -5);
    SetFrame(&frames[1], 16, 2, 10, 12, -5, -6); // the extra, pre-turned frame of frame 0
    Animator animator = AnimatorAt(0, 1);
    sceneInfo.entity = &entity;
    entity.position = { 40 << 16, 30 << 16 };
    entity.inkEffect = INK_NONE;

    auto viaSprite = [&](int32 fx, int32 direction, int32 rotation, uint8 style, Vector2 scale = { 0x200, 0x200 }) {
        entity.drawFX = (uint8)fx;
        entity.direction = (uint8)direction;
        entity.rotation = rotation;
        entity.scale = scale;
        animator.rotationStyle = style;
        Fill(0);
        DrawSprite(&animator, nullptr, true);
        return Snapshot();
    };
    auto flipped = [&](int32 frame, int32 x, int32 y, int32 dir) {
        const SpriteFrame &f = frames[frame];
        Fill(0);
        DrawSpriteFlipped(x, y, f.width, f.height, f.sprX, f.sprY, dir, INK_NONE, 255, SHEET);
        return Snapshot();
    };
    auto rotozoom = [&](int32 frame, int32 sx, int32 sy, int32 dir, int32 rotation) {
        const SpriteFrame &f = frames[frame];
        Fill(0);
        DrawSpriteRotozoom(40, 30, f.pivotX, f.pivotY, f.width, f.height, f.sprX, f.sprY, sx, sy, dir, (int16)rotation, INK_NONE, 255,
                           SHEET);
        return Snapshot();
    };

    EXPECT_EQ(viaSprite(0, 3, 100, 0), flipped(0, 34, 25, 0));                       // fx 0 ignores the direction
    EXPECT_EQ(viaSprite(1, 0, 0, 0), flipped(0, 34, 25, 0));
    EXPECT_EQ(viaSprite(1, 1, 0, 0), flipped(0, 40 - 12 + 6, 25, 1));
    EXPECT_EQ(viaSprite(1, 2, 0, 0), flipped(0, 34, 30 - 10 + 5, 2));
    EXPECT_EQ(viaSprite(1, 3, 0, 0), flipped(0, 40 - 12 + 6, 30 - 10 + 5, 3));
    EXPECT_EQ(viaSprite(1, 4, 0, 0), flipped(0, -100, -100, 0));                     // no such direction: nothing
    EXPECT_EQ(viaSprite(2, 1, 100, 1), rotozoom(0, 0x200, 0x200, 0, 100));          // rotate alone never mirrors
    EXPECT_EQ(viaSprite(3, 3, 100, 1), rotozoom(0, 0x200, 0x200, 1, 100));          // only the x mirror survives
    EXPECT_EQ(viaSprite(2, 0, 100, 0), flipped(0, 34, 25, 0));                       // style 0: never turned
    EXPECT_EQ(viaSprite(3, 3, 0, 1), flipped(0, 40 - 12 + 6, 30 - 10 + 5, 3));       // style 1 at 0: flipped, y mirror kept
    EXPECT_EQ(viaSprite(2, 0, 100, 2), rotozoom(0, 0x200, 0x200, 0, 128));          // nearest eighth
    EXPECT_EQ(viaSprite(2, 0, 31, 2), flipped(0, 34, 25, 0));
    EXPECT_EQ(viaSprite(2, 0, 200, 3), rotozoom(0, 0x200, 0x200, 0, 256));          // nearest quarter
    EXPECT_EQ(viaSprite(2, 0, 383, 4), rotozoom(0, 0x200, 0x200, 0, 256));          // nearest half
    EXPECT_EQ(viaSprite(2, 0, 385, 4), flipped(0, 34, 25, 0));
    EXPECT_EQ(viaSprite(2, 0, 77, 6), rotozoom(0, 0x200, 0x200, 0, 77));            // style above 5: as given
    EXPECT_EQ(viaSprite(4, 1, 100, 0, { 0x400, 0x300 }), rotozoom(0, 0x400, 0x300, 0, 0));
    EXPECT_EQ(viaSprite(5, 1, 100, 0, { 0x400, 0x300 }), rotozoom(0, 0x400, 0x300, 1, 0));
    EXPECT_EQ(viaSprite(6, 1, 100, 1, { 0x100, 0x300 }), rotozoom(0, 0x100, 0x300, 0, 100));
    EXPECT_EQ(viaSprite(7, 1, 100, 1, { 0x100, 0x300 }), rotozoom(0, 0x100, 0x300, 1, 100));
    EXPECT_EQ(viaSprite(8, 0, 0, 0), flipped(0, -100, -100, 0));                     // no such effect

    // Style 5: pre-turned frames. Rotation 64 is sector 1: the extra frame, turned a quarter with
    // direction 0 and not at all otherwise.
    EXPECT_EQ(viaSprite(2, 0, 64, 5), rotozoom(1, 0x200, 0x200, 0, 128));
    EXPECT_EQ(viaSprite(3, 1, 64, 5), rotozoom(1, 0x200, 0x200, 1, 0));
    EXPECT_EQ(viaSprite(2, 0, 128, 5), rotozoom(0, 0x200, 0x200, 0, 128));         // sector 2: the frame itself
    EXPECT_EQ(viaSprite(2, 0, 500, 5), rotozoom(0, 0x200, 0x200, 0, 0));           // sector 8: kept turning, by 0
    EXPECT_EQ(viaSprite(6, 0, 10, 5), rotozoom(0, 0x200, 0x200, 0, 0));            // sector 0 with scale: unturned
    EXPECT_EQ(viaSprite(2, 0, 64 + 512, 5), rotozoom(1, 0x200, 0x200, 0, 128));     // taken within one turn
    EXPECT_EQ(viaSprite(2, 0, 64 - 1024, 5), rotozoom(1, 0x200, 0x200, 0, 128));
    // Sectors 3-7 at their first and last angles: the odd ones the extra frame, turned an eighth
    // less when the entity has any direction but 0, the even ones the frame itself.
    EXPECT_EQ(viaSprite(2, 0, 172, 5), rotozoom(1, 0x200, 0x200, 0, 256));          // sector 3
    EXPECT_EQ(viaSprite(3, 1, 235, 5), rotozoom(1, 0x200, 0x200, 1, 128));
    EXPECT_EQ(viaSprite(2, 2, 200, 5), rotozoom(1, 0x200, 0x200, 0, 128));          // a y mirror counts, unmirrored
    EXPECT_EQ(viaSprite(6, 0, 200, 5, { 0x300, 0x300 }), rotozoom(1, 0x300, 0x300, 0, 256)); // scaled, still turned
    EXPECT_EQ(viaSprite(2, 0, 236, 5), rotozoom(0, 0x200, 0x200, 0, 256));          // sector 4
    EXPECT_EQ(viaSprite(3, 1, 276, 5), rotozoom(0, 0x200, 0x200, 1, 256));
    EXPECT_EQ(viaSprite(2, 0, 277, 5), rotozoom(1, 0x200, 0x200, 0, 384));          // sector 5
    EXPECT_EQ(viaSprite(3, 1, 340, 5), rotozoom(1, 0x200, 0x200, 1, 256));
    EXPECT_EQ(viaSprite(2, 0, 341, 5), rotozoom(0, 0x200, 0x200, 0, 384));          // sector 6
    EXPECT_EQ(viaSprite(3, 1, 404, 5), rotozoom(0, 0x200, 0x200, 1, 384));
    EXPECT_EQ(viaSprite(2, 0, 405, 5), rotozoom(1, 0x200, 0x200, 0, 0));            // sector 7
    EXPECT_EQ(viaSprite(3, 1, 468, 5), rotozoom(1, 0x200, 0x200, 1, 384));
}

namespace
{

// A destination pixel D under source colour S through each ink, written from the ink table: 5-bit
// channels (green without its lowest bit), blend[a][v] = (a v) >> 8, sub[a][v] = (a (31 - v)) >> 8.
uint16 InkByTheTable(int32 ink, uint16 D, uint16 S, int32 A)
{
    auto r = [](int32 p) { return p >> 11; };
    auto g = [](int32 p) { return (p >> 6) & 0x1F; };
    auto b = [](int32 p) { return p & 0x1F; };
    auto blend = [](int32 a, int32 v) { return (a * v) >> 8; };
    auto sub = [](int32 a, int32 v) { return (a * (31 - v)) >> 8; };
    switch (ink) {
        case INK_BLEND: return (uint16)(((D >> 1) & 0x7BEF) + ((S >> 1) & 0x7BEF));
        case INK_ALPHA:
            return (uint16)(((blend(A, r(S)) + blend(255 - A, r(D))) << 11) | ((blend(A, g(S)) + blend(255 - A, g(D))) << 6) |
                            (blend(A, b(S)) + blend(255 - A, b(D))));
        case INK_ADD:
            return (uint16)(std::min(0xF800, (D & 0xF800) + (blend(A, r(S)) << 11)) | std::min(0x7E0, (D & 0x7E0) + (blend(A, g(S)) << 6)) |
                            std::min(0x1F, (D & 0x1F) + blend(A, b(S))));
        case INK_SUBTRACT:
            return (uint16)(std::max(0, (D & 0xF800) - (sub(A, r(S)) << 11)) | std::max(0, (D & 0x7E0) - (sub(A, g(S)) << 6)) |
                            std::max(0, (D & 0x1F) - sub(A, b(S))));
        case INK_TINT: return tintLookupTable[D];
        case INK_MASKED: return D == maskColor ? S : D;
        case INK_UNMASKED: return D != maskColor ? S : D;
        default: return S;
    }
}

} // namespace

TEST_F(SpriteDraw, TurnedAndScaledSpritesDrawThroughEachInk)
{
    // Each ink but none, over a destination of many colours that meets the mask colour, with the
    // sprite turned, scaled, both and mirrored, and half turned and scaled (rows and columns apart).
    std::vector<uint16> tint(0x10000);
    for (uint32 i = 0; i < 0x10000; ++i)
        tint[i] = (uint16)((i * 0x9E37u) ^ (i >> 3));
    tintLookupTable = tint.data();
    maskColor = 0x5AA5;
    auto destination = [](int32 x, int32 y) { return (x + y) % 5 == 0 ? (uint16)0x5AA5 : (uint16)(x * 0x0843 + y * 0x2F11); };
    SetFrame(&frames[0], 2, 3, 20, 16, -10, -8);
    Animator animator = AnimatorAt(0, 1, 1);
    sceneInfo.entity = &entity;
    entity.position = { 45 << 16, 32 << 16 };
    entity.alpha = 160;
    struct Pose {
        const char *what;
        int32 fx, direction, rotation;
        Vector2 scale;
    } poses[] = {
        { "turned", 2, 0, 77, { 0x200, 0x200 } },
        { "scaled", 4, 0, 0, { 0x300, 0x280 } },
        { "turned, scaled and mirrored", 7, 1, 300, { 0x180, 0x240 } },
        { "half turned and scaled", 6, 0, 256, { 0x300, 0x300 } },
    };
    for (const Pose &pose : poses) {
        entity.drawFX = (uint8)pose.fx;
        entity.direction = (uint8)pose.direction;
        entity.rotation = pose.rotation;
        entity.scale = pose.scale;
        // Which sheet index lands on each pixel: the plain inverse map drawn with every bank naming
        // each index by itself.
        const SpriteFrame &f = frames[0];
        std::vector<uint16> indices;
        {
            ZelkTest::SavedGlobals palette(fullPalette);
            for (int32 bank = 0; bank < PALETTE_BANK_COUNT; ++bank)
                for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i)
                    fullPalette[bank][i] = (uint16)i;
            indices = ReferenceRotozoom(45, 32, f.pivotX, f.pivotY, f.width, f.height, f.sprX, f.sprY, pose.scale.x, pose.scale.y,
                                        pose.fx & 1 ? pose.direction & 1 : 0, pose.fx & 2 ? pose.rotation : 0, 0, 0, TEST_W, TEST_H);
        }
        for (int32 ink = INK_BLEND; ink <= INK_UNMASKED; ++ink) {
            SCOPED_TRACE(testing::Message() << pose.what << ", ink " << ink);
            for (int32 y = 0; y <= TEST_H; ++y)
                for (int32 x = 0; x < TEST_PITCH; ++x)
                    Px(x, y) = destination(x, y);
            entity.inkEffect = ink;
            DrawSprite(&animator, nullptr, true);
            int32 wrong = 0, drawn = 0;
            for (int32 y = 0; y <= TEST_H; ++y) {
                for (int32 x = 0; x < TEST_PITCH; ++x) {
                    const uint16 index = indices[y * TEST_PITCH + x];
                    const uint16 d = destination(x, y);
                    const uint16 want = index ? InkByTheTable(ink, d, fullPalette[gfxLineBuffer[y]][index], 160) : d;
                    drawn += index != 0;
                    wrong += Px(x, y) != want;
                }
            }
            EXPECT_GT(drawn, 200);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(SpriteDraw, DrawSpritePositionsAndGuards)
{
    SetFrame(&frames[0], 3, 4, 12, 10, -6, -5);
    Animator animator = AnimatorAt(0, 1);
    sceneInfo.entity = &entity;
    entity.position = { 40 << 16, 30 << 16 };

    // A given position wins over the entity's; world positions lose the screen position.
    Vector2 at = { 1020 << 16, 2015 << 16 };
    screens[0].position = { 1000, 2000 };
    DrawSprite(&animator, &at, false);
    std::vector<uint16> world = Snapshot();
    Fill(0);
    DrawSpriteFlipped(14, 10, 12, 10, 3, 4, 0, INK_NONE, 255, SHEET);
    EXPECT_EQ(world, Snapshot());
    EXPECT_TRUE(validDraw);

    // The entity's ink and alpha are used.
    Fill(0x8410);
    entity.inkEffect = INK_BLEND;
    DrawSprite(&animator, nullptr, true);
    std::vector<uint16> blended = Snapshot();
    Fill(0x8410);
    DrawSpriteFlipped(34, 25, 12, 10, 3, 4, 0, INK_BLEND, 0, SHEET);
    EXPECT_EQ(blended, Snapshot());

    // Without an entity a given position draws with plain settings; without either, nothing.
    sceneInfo.entity = nullptr;
    Fill(0);
    DrawSprite(&animator, &at, false);
    EXPECT_EQ(world, Snapshot());
    Fill(0);
    validDraw = false;
    DrawSprite(&animator, nullptr, true);
    sceneInfo.entity = &entity;
    entity.inkEffect = INK_NONE;

    // Animators that name no frame of a set draw nothing: none, no frames, a model, an index
    // before or past the table, a table the engine does not know, a sheet that failed to load.
    DrawSprite(nullptr, nullptr, true);
    Animator broken = animator;
    broken.frames = nullptr;
    DrawSprite(&broken, nullptr, true);
    broken.frames = ANIMATOR_MESH_FRAMES;
    DrawSprite(&broken, nullptr, true);
    broken = animator;
    broken.frameID = -1;
    DrawSprite(&broken, nullptr, true);
    broken.frameID = 16;
    DrawSprite(&broken, nullptr, true);
    broken.frameID = INT32_MAX;
    broken.frameCount = INT16_MAX;
    broken.rotationStyle = 5;
    entity.drawFX = FX_ROTATE;
    entity.rotation = 64;
    DrawSprite(&broken, nullptr, true);
    entity.drawFX = 0;
    SpriteFrame foreign[2];
    SetFrame(&foreign[0], 0, 0, 8, 8, 0, 0);
    broken = animator;
    broken.frames = foreign;
    DrawSprite(&broken, nullptr, true);
    SetFrame(&frames[2], 0, 0, 8, 8, 0, 0, 255);
    broken = animator;
    broken.frameID = 2;
    DrawSprite(&broken, nullptr, true);
    // Style 5's extra frame past the table.
    broken = animator;
    broken.frameID = 10;
    broken.frameCount = 10;
    broken.rotationStyle = 5;
    entity.drawFX = FX_ROTATE;
    DrawSprite(&broken, nullptr, true);
    EXPECT_FALSE(validDraw);
    EXPECT_EQ(CountNot(0), 0);
}
