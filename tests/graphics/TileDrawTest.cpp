#include <cstring>
#include <gtest/gtest.h>
#include "core/Math.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/ScreenProbe.hpp"

#include <vector>

using namespace Zelk;

namespace
{

#define TEST_W     (128)
#define TEST_H     (96)
#define TEST_PITCH (128)
#define SHEET      (5)
#define SHEET_W    (64)
#define SHEET_H    (48)
#define TILE_BYTES (256)
#define COPY_BYTES (0x40000)

// A 128 x 96 screen, a tileset whose four copies are built here from their definition, a 64 x 48
// sheet in slot 5 for animated tiles, and a running entity.
class TileDraw : public ::testing::Test, public ZelkTest::ScreenProbe<TEST_PITCH, TEST_H>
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
        saved.Save(screens[0], currentScreen, validDraw, sceneInfo.entity, gfxSurface, fullPalette, gfxLineBuffer, tilesetPixels);

        ScreenInfo *screen = &screens[0];
        screen->size = { TEST_W, TEST_H };
        screen->pitch = TEST_PITCH;
        screen->position = { 0, 0 };
        screen->clipBoundX1 = screen->clipBoundY1 = 0;
        screen->clipBoundX2 = TEST_W;
        screen->clipBoundY2 = TEST_H;
        Fill(0);
        currentScreen = screen;
        validDraw = false;
        InitSystemSurfaces();
        for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i)
            fullPalette[0][i] = (uint16)(i * 0x0101 + 3);
        memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));

        // Tile t, pixel (x, y) of copy 0; the other copies mirrored from it.
        for (int32 t = 0; t < 1024; ++t) {
            for (int32 y = 0; y < 16; ++y) {
                for (int32 x = 0; x < 16; ++x) {
                    const uint8 v = (x + y + t) % 9 == 0 ? 0 : (uint8)(1 + (t * 31 + y * 16 + x) % 250);
                    Tile(0, t)[y * 16 + x] = v;
                    Tile(1, t)[y * 16 + 15 - x] = v;
                    Tile(2, t)[(15 - y) * 16 + x] = v;
                    Tile(3, t)[(15 - y) * 16 + 15 - x] = v;
                }
            }
        }

        sheet.resize(SHEET_W * SHEET_H);
        for (int32 i = 0; i < SHEET_W * SHEET_H; ++i)
            sheet[i] = (uint8)(1 + (i * 7) % 253);
        gfxSurface[SHEET] = {};
        gfxSurface[SHEET].pixels = sheet.data();
        gfxSurface[SHEET].width = SHEET_W;
        gfxSurface[SHEET].height = SHEET_H;
        gfxSurface[SHEET].widthShift = 6;

        entity = {};
        entity.position = { 60 << 16, 40 << 16 };
        entity.scale = { 0x200, 0x200 };
        entity.alpha = 0xFF;
        sceneInfo.entity = &entity;
    }

    void TearDown() override
    {
        ClearSpriteAnimations(false);
        saved.Restore();
    }

    static uint8 *Tile(int32 copy, int32 tile) { return &tilesetPixels[copy * COPY_BYTES + tile * TILE_BYTES]; }
    // Tile t of the copy its flip bits name, drawn plainly at (x, y).
    static bool TileAt(uint16 value, int32 x, int32 y)
    {
        const uint8 *pixels = Tile((value >> 10) & 3, value & 0x3FF);
        for (int32 r = 0; r < 16; ++r) {
            for (int32 c = 0; c < 16; ++c) {
                const uint8 index = pixels[r * 16 + c];
                if (index && Px(x + c, y + r) != fullPalette[0][index])
                    return false;
            }
        }
        return true;
    }
    // Every copy of tile t is the mirror of copy 0 it should be.
    static bool CopiesAgree(int32 t)
    {
        for (int32 y = 0; y < 16; ++y) {
            for (int32 x = 0; x < 16; ++x) {
                const uint8 v = Tile(0, t)[y * 16 + x];
                if (Tile(1, t)[y * 16 + 15 - x] != v || Tile(2, t)[(15 - y) * 16 + x] != v || Tile(3, t)[(15 - y) * 16 + 15 - x] != v)
                    return false;
            }
        }
        return true;
    }

    ZelkTest::SavedGlobals saved;
    std::vector<uint8> sheet;
    Entity entity;
};

} // namespace

// ---- DrawTile ----

TEST_F(TileDraw, GridIsCentredOnThePositionAndUsesThePreMirroredCopies)
{
    // A 2 x 2 grid without an offset is centred: its top-left at (x - 16, y - 16). Mirror bits pick
    // the copy (the rows of copy 3 lie past the sheet's declared 16384 rows).
    uint16 grid[4] = { 7, 0x0400 | 9, 0x0800 | 11, 0x0C00 | 1023 };
    DrawTile(grid, 2, 2, nullptr, nullptr, true);
    EXPECT_TRUE(validDraw);
    EXPECT_TRUE(TileAt(grid[0], 44, 24));
    EXPECT_TRUE(TileAt(grid[1], 60, 24));
    EXPECT_TRUE(TileAt(grid[2], 44, 40));
    EXPECT_TRUE(TileAt(grid[3], 60, 40));
    std::vector<uint16> centred = Snapshot();

    // An offset anchors the grid at half of it; world positions lose the screen position.
    Fill(0);
    Vector2 at = { 110 << 16, 70 << 16 };
    Vector2 offset = { 32 << 16, 32 << 16 };
    screens[0].position = { 50, 30 };
    DrawTile(grid, 2, 2, &at, &offset, false);
    EXPECT_EQ(Snapshot(), centred);

    // Empty cells are skipped in every mode; effects above 7 draw nothing.
    uint16 empty[4] = { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF };
    for (int32 fx = 0; fx < 10; ++fx) {
        entity.drawFX = (uint8)fx;
        entity.rotation = 100;
        entity.scale = { 0x300, 0x300 };
        Fill(0);
        validDraw = false;
        DrawTile(empty, 2, 2, nullptr, nullptr, true);
        EXPECT_EQ(CountNot(0), 0) << fx;
        EXPECT_FALSE(validDraw) << fx;
        if (fx > 7) {
            DrawTile(grid, 2, 2, nullptr, nullptr, true);
            EXPECT_EQ(CountNot(0), 0) << fx;
        }
    }
}

TEST_F(TileDraw, TurnedTilesUseCopyZeroWithDirectionAndAngle)
{
    // 0x0405 with fx 0 is tile 5 mirrored in x (row 16 x 1029 of the tileset); with fx 2 at
    // rotation 0 it is tile 5 of copy 0 drawn mirrored: the same pixels.
    uint16 cell = 0x0405;
    DrawTile(&cell, 1, 1, nullptr, nullptr, true);
    std::vector<uint16> plain = Snapshot();
    EXPECT_TRUE(TileAt(cell, 52, 32));
    entity.drawFX = 2;
    Fill(0);
    DrawTile(&cell, 1, 1, nullptr, nullptr, true);
    EXPECT_EQ(Snapshot(), plain);

    // Each flip pair becomes a direction and an angle; the scale and rotation come from the entity
    // by effect. Every cell turns about its own point (x + 16c, y + 16r) with the grid's pivot.
    struct Case {
        int32 fx;
        uint16 flips;
        int32 scaleX, scaleY, direction, angle; // the rotozoom call expected for the cell
    };
    const int32 rotation = 70;
    const Case cases[] = {
        { 2, 0x000, 0x200, 0x200, 0, rotation },       { 3, 0x400, 0x200, 0x200, 1, rotation },
        { 2, 0x800, 0x200, 0x200, 1, rotation + 256 }, { 3, 0xC00, 0x200, 0x200, 0, rotation + 256 },
        { 4, 0x000, 0x300, 0x280, 0, 0 },              { 5, 0x800, 0x300, 0x280, 1, 256 },
        { 6, 0x400, 0x300, 0x280, 1, rotation },       { 7, 0xC00, 0x300, 0x280, 0, rotation + 256 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "fx " << c.fx << " flips 0x" << std::hex << c.flips);
        entity.drawFX = (uint8)c.fx;
        entity.rotation = rotation;
        entity.scale = { 0x300, 0x280 };
        entity.direction = 3; // never used by tiles
        uint16 grid[2] = { (uint16)(c.flips | 12), (uint16)(c.flips | 13) };
        Fill(0);
        DrawTile(grid, 2, 1, nullptr, nullptr, true);
        std::vector<uint16> got = Snapshot();
        Fill(0);
        for (int32 i = 0; i < 2; ++i)
            DrawSpriteRotozoom(60 + 16 * i, 40, -16, -8, 16, 16, 0, (12 + i) * 16, c.scaleX, c.scaleY, c.direction, (int16)c.angle,
                               INK_NONE, 255, 0);
        EXPECT_EQ(got, Snapshot());
    }
}

TEST_F(TileDraw, TileGuards)
{
    uint16 grid[4] = { 1, 2, 3, 4 };
    DrawTile(nullptr, 2, 2, nullptr, nullptr, true);
    DrawTile(grid, 0, 2, nullptr, nullptr, true);
    DrawTile(grid, 2, -1, nullptr, nullptr, true);
    sceneInfo.entity = nullptr;
    DrawTile(grid, 2, 2, nullptr, nullptr, true); // no entity and no position
    EXPECT_EQ(CountNot(0), 0);
    EXPECT_FALSE(validDraw);
    // Without an entity a given position draws plainly.
    Vector2 at = { 60 << 16, 40 << 16 };
    DrawTile(grid, 2, 2, &at, nullptr, true);
    EXPECT_TRUE(TileAt(1, 44, 24));
    EXPECT_TRUE(validDraw);
}

// ---- animated tiles ----

TEST_F(TileDraw, AniTileCopiesBlocksAndRebuildsTheMirrors)
{
    // 20 x 16 rounds up to two whole blocks: columns srcX .. srcX + 31.
    DrawAniTile(SHEET, 100, 8, 4, 20, 16);
    for (int32 k = 0; k < 2; ++k) {
        for (int32 y = 0; y < 16; ++y)
            for (int32 x = 0; x < 16; ++x)
                ASSERT_EQ(Tile(0, 100 + k)[y * 16 + x], sheet[(4 + y) * SHEET_W + 8 + 16 * k + x]) << k;
        EXPECT_TRUE(CopiesAgree(100 + k));
    }
    // Tile 102 is untouched.
    EXPECT_EQ(Tile(0, 102)[0], (uint8)(1 + (102 * 31) % 250));

    // A 32 x 32 frame of an Animator: two bands of two blocks, band by band.
    const int32 set = CreateSpriteAnimation("TileDrawTest", 4, 1, 2);
    ASSERT_GE(set, 0);
    SpriteFrame *frame = &spriteAnimationList[set].frames[1];
    *frame = {};
    frame->sprX = 16;
    frame->sprY = 8;
    frame->width = 32;
    frame->height = 32;
    frame->sheetID = SHEET;
    Animator animator = {};
    animator.frames = spriteAnimationList[set].frames;
    animator.frameID = 1;
    animator.frameCount = 2;
    DrawDynamicAniTile(&animator, 200);
    const int32 origins[4][2] = { { 16, 8 }, { 32, 8 }, { 16, 24 }, { 32, 24 } };
    for (int32 k = 0; k < 4; ++k) {
        EXPECT_EQ(Tile(0, 200 + k)[0], sheet[origins[k][1] * SHEET_W + origins[k][0]]) << k;
        EXPECT_EQ(Tile(0, 200 + k)[255], sheet[(origins[k][1] + 15) * SHEET_W + origins[k][0] + 15]) << k;
        EXPECT_TRUE(CopiesAgree(200 + k)) << k;
    }
    // Animators without a frame of a set change nothing.
    std::vector<uint8> before(tilesetPixels, tilesetPixels + sizeof(tilesetPixels));
    DrawDynamicAniTile(nullptr, 300);
    animator.frames = ANIMATOR_MESH_FRAMES;
    DrawDynamicAniTile(&animator, 300);
    animator.frames = spriteAnimationList[set].frames;
    animator.frameID = 4;
    DrawDynamicAniTile(&animator, 300);
    EXPECT_EQ(memcmp(before.data(), tilesetPixels, before.size()), 0);
}

TEST_F(TileDraw, AniTileStaysInsideTheTilesetAndTheSheet)
{
    std::vector<uint8> before(tilesetPixels, tilesetPixels + sizeof(tilesetPixels));
    // Refused: a sheet past 63 or not loaded, a tile past 1023, no height.
    DrawAniTile(64, 10, 0, 0, 16, 16);
    DrawAniTile(9, 10, 0, 0, 16, 16);
    DrawAniTile(SHEET, 1024, 0, 0, 16, 16);
    DrawAniTile(SHEET, 10, 0, 0, 16, 0);
    DrawAniTile(SHEET, 10, 0, 0, 0, 16); // no width: no block
    EXPECT_EQ(memcmp(before.data(), tilesetPixels, before.size()), 0);

    // Four blocks from tile 1022: tiles 1022 and 1023 are written, nothing past them (copy 3 of a
    // tile 1024 would lie past the tileset's end).
    DrawAniTile(SHEET, 1022, 0, 0, 64, 16);
    EXPECT_EQ(Tile(0, 1022)[0], sheet[0]);
    EXPECT_EQ(Tile(0, 1023)[0], sheet[16]);
    EXPECT_TRUE(CopiesAgree(1022));
    EXPECT_TRUE(CopiesAgree(1023));
    EXPECT_EQ(memcmp(before.data(), tilesetPixels, 1022 * TILE_BYTES), 0);

    // Blocks reaching past the sheet take the pixels inside it and 0 beyond.
    DrawAniTile(SHEET, 40, 56, 40, 16, 16);
    for (int32 y = 0; y < 16; ++y) {
        for (int32 x = 0; x < 16; ++x) {
            const uint8 want = (56 + x < SHEET_W && 40 + y < SHEET_H) ? sheet[(40 + y) * SHEET_W + 56 + x] : 0;
            ASSERT_EQ(Tile(0, 40)[y * 16 + x], want) << x << "," << y;
        }
    }
    EXPECT_TRUE(CopiesAgree(40));
    DrawAniTile(SHEET, 41, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(Tile(0, 41)[0], 0);
    EXPECT_TRUE(CopiesAgree(41));
}

TEST_F(TileDraw, CopyTileCopiesForwardsInEveryCopy)
{
    // Overlapping forwards: tiles 0, 1 and 2 all end as the old tile 0, in each copy.
    std::vector<uint8> old0[4];
    for (int32 k = 0; k < 4; ++k)
        old0[k].assign(Tile(k, 0), Tile(k, 0) + TILE_BYTES);
    CopyTile(1, 0, 2);
    for (int32 k = 0; k < 4; ++k)
        for (int32 t = 0; t < 3; ++t)
            EXPECT_EQ(memcmp(Tile(k, t), old0[k].data(), TILE_BYTES), 0) << k << "," << t;
    EXPECT_NE(memcmp(Tile(0, 3), old0[0].data(), TILE_BYTES), 0);

    // A tile number past 1023 works on tile 1023; count 0 copies nothing.
    std::vector<uint8> old5(Tile(2, 5), Tile(2, 5) + TILE_BYTES);
    CopyTile(5000, 5, 1);
    EXPECT_EQ(memcmp(Tile(2, 1023), old5.data(), TILE_BYTES), 0);
    CopyTile(6, 1023, 1);
    EXPECT_EQ(memcmp(Tile(2, 6), old5.data(), TILE_BYTES), 0);
    std::vector<uint8> before(tilesetPixels, tilesetPixels + sizeof(tilesetPixels));
    CopyTile(10, 20, 0);
    EXPECT_EQ(memcmp(before.data(), tilesetPixels, before.size()), 0);

    // Ranges running past tile 1023, on either side, end there.
    std::vector<uint8> old30(Tile(3, 30), Tile(3, 30) + 4 * TILE_BYTES);
    CopyTile(1020, 30, 10);
    EXPECT_EQ(memcmp(Tile(3, 1020), old30.data(), 4 * TILE_BYTES), 0);
    CopyTile(500, 1020, 1024);
    EXPECT_EQ(memcmp(Tile(3, 500), Tile(3, 1020), 4 * TILE_BYTES), 0);
    EXPECT_EQ(memcmp(Tile(3, 504), &before[3 * COPY_BYTES + 504 * TILE_BYTES], TILE_BYTES), 0);
    CopyTile(0, 0, 0xFFFF);
}
