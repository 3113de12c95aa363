/*
 * Checks the scene's tile layers: the accessors, the parallax step that fills scanlines, automatic
 * scrolling, the scene timer and the four layer renderers. The fixture sets the engine's globals
 * up with a small screen and made-up layers. Where a test compares frames, it fills scanlines
 * through ProcessParallax or by hand, lets a Reference function paint the expected frame, runs the
 * engine's renderer and compares the two. The reference has to come before the draw call: it
 * starts from a copy of the frame buffer and would otherwise take over pixels the renderer should
 * have left alone.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"

#include <climits>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

#define TEST_W     (128)
#define TEST_H     (96)
#define TEST_PITCH (128)
#define BACKGROUND (0xF81F)

// Remainder in 0 .. n - 1 for a positive n, also for negative a, where % alone gives a negative
// result: Mod(-5, 160) is 155. The 64-bit operand leaves room for sums of a position and an
// offset.
inline int32 Mod(int64 a, int64 n)
{
    int64 r = a % n;
    return (int32)(r < 0 ? r + n : r);
}

// Layers with layouts of their own, a 128 x 96 screen, a tileset whose copies are built here from
// their definition, distinct palette banks, and every global the tests touch put back afterwards.
class TileLayerTest : public ::testing::Test
{
protected:
    ZelkTest::SavedGlobals saved;

    // The storage behind each layer's layout and lineScroll pointers. It has to outlive their use
    // by the engine; TearDown puts tileLayers back before these vectors are destroyed.
    std::vector<uint16> layouts[LAYER_COUNT];
    std::vector<uint8> lineScrolls[LAYER_COUNT];

    void SetUp() override
    {
        // Saved before the first write below, so that the state put back is the one from before
        // the test.
        saved.Save(tileLayers, screens[0], currentScreen, tilesetPixels, fullPalette, gfxLineBuffer, sceneInfo);
        saved.SaveArray(scanlines, SCANLINE_COUNT);

        // Tests count on unused layers being all zero: no layout, no size, no bands.
        memset(tileLayers, 0, sizeof(tileLayers));
        ScreenInfo *screen   = &screens[0];
        screen->size         = { TEST_W, TEST_H };
        screen->pitch        = TEST_PITCH;
        screen->position     = { 0, 0 };
        screen->clipBoundX1  = 0;
        screen->clipBoundY1  = 0;
        screen->clipBoundX2  = TEST_W;
        screen->clipBoundY2  = TEST_H;
        screen->waterDrawPos = TEST_H;
        currentScreen        = screen;
        Fill();

        for (int32 t = 0; t < 1024; ++t) {
            for (int32 y = 0; y < 16; ++y) {
                for (int32 x = 0; x < 16; ++x) {
                    // Tile 0 is clear throughout. In the others the pixels where the sum divides
                    // by 11 are clear, and the rest lie in 1 .. 254, so they can't turn clear by
                    // accident. In tile 1, pixel (0, 0) is 1 + 37 = 38, while (0, 2) gives 10 + 1
                    // = 11 and is clear.
                    uint8 v = (t == 0 || (x * 3 + y * 5 + t) % 11 == 0) ? 0 : (uint8)(1 + (t * 37 + y * 16 + x) % 254);
                    // Copy 0 is the plain tile, 1 is flipped in x, 2 in y and 3 in both. A copy
                    // takes 1024 * 256 = 0x40000 bytes, so the flip bits 10 and 11 of a layout
                    // cell, kept together with the tile number, index straight into the right
                    // copy.
                    Tile(0, t)[y * 16 + x]                 = v;
                    Tile(1, t)[y * 16 + 15 - x]            = v;
                    Tile(2, t)[(15 - y) * 16 + x]          = v;
                    Tile(3, t)[(15 - y) * 16 + 15 - x]     = v;
                }
            }
        }
        // An index has a different colour in each bank, so a wrong bank shows up as a wrong pixel.
        // No entry equals BACKGROUND, which keeps a drawn pixel apart from an untouched one.
        for (int32 b = 0; b < 8; ++b)
            for (int32 i = 0; i < 256; ++i) fullPalette[b][i] = (uint16)(i * 0x0101 + b * 0x0841 + 1);
        for (int32 y = 0; y < SCREEN_YSIZE; ++y) gfxLineBuffer[y] = (uint8)(y / 8 % 8);
        memset(scanlines, 0, SCANLINE_COUNT * sizeof(ScanlineInfo));
    }

    void TearDown() override
    {
        saved.Restore();
    }

    static uint8 *Tile(int32 copy, int32 t) { return &tilesetPixels[copy * 0x40000 + t * 256]; }
    static void Fill()
    {
        for (int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i) screens[0].frameBuffer[i] = BACKGROUND;
    }
    // Takes SCREEN_YSIZE rows and not just TEST_H, so that writes below the screen's own lines are
    // compared as well.
    static std::vector<uint16> Frame() { return std::vector<uint16>(screens[0].frameBuffer, screens[0].frameBuffer + TEST_PITCH * SCREEN_YSIZE); }

    // A layer with a layout of every kind of cell: flips, empty cells, the all-clear tile 0.
    TileLayer *MakeLayer(int32 id, uint8 type, uint16 xsize, uint16 ysize, const char *name = "")
    {
        TileLayer *layer   = &tileLayers[id];
        layer->type        = type;
        layer->xsize       = xsize;
        layer->ysize       = ysize;
        // Each shift becomes the smallest, from 1 up, whose power of two holds the size: 5 tiles
        // give shift 3, a stride of 8 cells, and 100 tiles give shift 7, a stride of 128.
        layer->widthShift  = 1;
        layer->heightShift = 1;
        while ((1 << layer->widthShift) < xsize) ++layer->widthShift;
        while ((1 << layer->heightShift) < ysize) ++layer->heightShift;
        // The layout covers the full power-of-two area, and the cells outside xsize by ysize stay
        // 0xFFFF. A layer of 5 x 3 tiles gets 8 x 4 cells. Assigning may move the storage, so the
        // layer's pointers are set afterwards.
        layouts[id].assign((size_t)(1 << layer->widthShift) << layer->heightShift, 0xFFFF);
        for (int32 y = 0; y < ysize; ++y) {
            for (int32 x = 0; x < xsize; ++x) {
                int32 k       = y * xsize + x;
                // The tile number sits in bits 0-9 and the flip in bits 10-11: cell 1 is tile 18
                // with flip 1, which is 0x412.
                uint16 cell   = (uint16)((k * 13 + 5) % 1024) | (uint16)((k % 4) << 10);
                if (k % 9 == 4)
                    cell = 0xFFFF;
                // Comes after the empty-cell rule and wins where both hold, as at k = 40.
                if (k % 11 == 7)
                    cell = 0; // every pixel clear
                layouts[id][((size_t)y << layer->widthShift) + x] = cell;
            }
        }
        // One band number for each pixel line. Horizontal layers look it up by layer row and
        // vertical ones by layer column, so the longer side fits both. All zero means band 0
        // throughout.
        lineScrolls[id].assign((size_t)std::max(xsize, ysize) * 16, 0);
        layer->layout     = layouts[id].data();
        layer->lineScroll = lineScrolls[id].data();
        layer->parallaxFactor = 0x100;
        // GetTileLayerID is tested through this hash. It covers the characters of the name without
        // the terminating zero.
        GenerateHashMD5(layer->nameHash, name, (int32)strlen(name));
        return layer;
    }

    // The colour index of the layer at a layer pixel (wrapped into the layer), or -1 where nothing shows.
    static int32 LayerPixel(const TileLayer *layer, int64 lx, int64 ly)
    {
        // Wraps at the real size and not at the stride: a layer 9 tiles wide repeats after 144
        // pixels, though its rows are 16 cells apart.
        int32 x = Mod(lx, layer->xsize * 16), y = Mod(ly, layer->ysize * 16);
        uint16 cell = layer->layout[((uint32)(y >> 4) << layer->widthShift) + (x >> 4)];
        if (cell == 0xFFFF)
            return -1;
        // The low 12 bits are tile number plus flip copy, so no flip has to be worked out here.
        // Colour index 0 is transparent and becomes -1.
        uint8 index = tilesetPixels[(cell & 0xFFF) * 256 + (y & 15) * 16 + (x & 15)];
        return index ? index : -1;
    }

    // The four renderers written pixel by pixel from their rules, into a copy of the frame.
    static std::vector<uint16> ReferenceH(const TileLayer *layer)
    {
        std::vector<uint16> frame = Frame();
        const ScreenInfo &s       = screens[0];
        // The rows keep to the vertical clip, but each one is painted over the whole pitch: the
        // horizontal clip plays no part in this renderer.
        for (int32 y = s.clipBoundY1; y < s.clipBoundY2; ++y) {
            const ScanlineInfo &line = scanlines[y];
            for (int32 x = 0; x < s.pitch; ++x) {
                int32 p = LayerPixel(layer, (int64)(line.position.x >> 16) + x, line.position.y >> 16);
                if (p >= 0)
                    frame[y * s.pitch + x] = fullPalette[gfxLineBuffer[y]][p];
            }
        }
        return frame;
    }
    static std::vector<uint16> ReferenceV(const TileLayer *layer)
    {
        std::vector<uint16> frame = Frame();
        const ScreenInfo &s       = screens[0];
        for (int32 x = s.clipBoundX1; x < s.clipBoundX2; ++x) {
            const ScanlineInfo &line = scanlines[x];
            for (int32 y = 0; y < s.size.y; ++y) {
                int32 p = LayerPixel(layer, line.position.x >> 16, (int64)(line.position.y >> 16) + y);
                if (p >= 0)
                    frame[y * s.pitch + x] = fullPalette[gfxLineBuffer[0]][p];
            }
        }
        return frame;
    }
    // Unlike the other references, this one doesn't treat 0xFFFF as empty and wraps at the
    // power-of-two layout instead of the layer's size. A layer 6 tiles wide therefore repeats
    // every 8 tiles, and the columns past its edge are read too.
    static std::vector<uint16> ReferenceRotozoom(const TileLayer *layer)
    {
        std::vector<uint16> frame = Frame();
        const ScreenInfo &s       = screens[0];
        for (int32 y = s.clipBoundY1; y < s.clipBoundY2; ++y) {
            const ScanlineInfo &line = scanlines[y];
            for (int32 x = s.clipBoundX1; x < s.clipBoundX2; ++x) {
                // The line's position belongs to the clip's left edge, so the steps are counted
                // from there. The sums are unsigned because the 16.16 coordinates may overflow and
                // have to wrap.
                uint32 n  = (uint32)(x - s.clipBoundX1);
                int32 lx  = (int32)((uint32)line.position.x + n * (uint32)line.deform.x);
                int32 ly  = (int32)((uint32)line.position.y + n * (uint32)line.deform.y);
                // Shifting by 20 drops the 16 fraction bits and the 4 bits of the pixel within a
                // tile. The mask then wraps negative tile numbers as well: -1 becomes 7 in a
                // layout of 8.
                int32 col = (lx >> 20) & ((1 << layer->widthShift) - 1);
                int32 row = (ly >> 20) & ((1 << layer->heightShift) - 1);
                uint16 cell = layer->layout[(row << layer->widthShift) + col];
                uint8 index = tilesetPixels[(cell & 0xFFF) * 256 + ((ly >> 16) & 15) * 16 + ((lx >> 16) & 15)];
                if (index)
                    frame[y * s.pitch + x] = fullPalette[gfxLineBuffer[y]][index];
            }
        }
        return frame;
    }
    static std::vector<uint16> ReferenceBasic(const TileLayer *layer)
    {
        std::vector<uint16> frame = Frame();
        const ScreenInfo &s       = screens[0];
        // The vertical position is read once, from the first clipped line; the lines below just
        // count on from it.
        const int32 ly0           = scanlines[s.clipBoundY1].position.y >> 16;
        for (int32 y = s.clipBoundY1; y < s.clipBoundY2; ++y) {
            int64 ly    = (int64)ly0 + (y - s.clipBoundY1);
            // The first screen line of this line's tile row takes the horizontal position.
            int32 first = std::max(s.clipBoundY1, y - (Mod(ly, layer->ysize * 16) & 15));
            for (int32 x = s.clipBoundX1; x < s.clipBoundX2; ++x) {
                // The horizontal position belongs to screen column 0, not to the clip's left edge,
                // hence the added clipBoundX1. The colours always come from bank 0, whatever
                // gfxLineBuffer says.
                int32 p = LayerPixel(layer, (int64)s.clipBoundX1 + (scanlines[first].position.x >> 16) + (x - s.clipBoundX1), ly);
                if (p >= 0)
                    frame[y * s.pitch + x] = fullPalette[0][p];
            }
        }
        return frame;
    }

    // What a screen pixel shows for a colour index (-1 or 0: the background).
    static uint16 Shown(int32 index, int32 bank) { return index > 0 ? fullPalette[bank][index] : BACKGROUND; }

    // Reports a mismatch as one failure with the count and the first position, instead of one
    // failure for each pixel. Index 1155 reads as x 3, y 9 at a pitch of 128.
    static void ExpectFrame(const std::vector<uint16> &expected, const std::string &what)
    {
        std::vector<uint16> actual = Frame();
        int32 wrong = 0, first = -1;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (actual[i] != expected[i]) {
                if (first < 0)
                    first = (int32)i;
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << what << ": first wrong pixel at x " << first % TEST_PITCH << ", y " << first / TEST_PITCH;
    }
};

// ---------------------------------------------------------------------------------------------
// Accessors

TEST_F(TileLayerTest, LayerAccessorsStayInsideTheLayers)
{
    // Layers 0 and 3 share a name on purpose: the lookup has to give the lower id.
    MakeLayer(0, LAYER_HSCROLL, 5, 3, "Ground");
    MakeLayer(2, LAYER_HSCROLL, 100, 2, "Sky");
    MakeLayer(3, LAYER_BASIC, 4, 4, "Ground");

    EXPECT_EQ(GetTileLayerID("Ground"), 0);
    EXPECT_EQ(GetTileLayerID("Sky"), 2);
    EXPECT_EQ(GetTileLayerID("Nothing"), -1);
    EXPECT_EQ((uint16)GetTileLayerID("Nothing"), 0xFFFF);
    EXPECT_EQ(GetTileLayer(7), &tileLayers[7]);
    EXPECT_EQ(GetTileLayer(8), nullptr);

    Vector2 size = { -1, -1 };
    GetLayerSize(2, &size, false);
    EXPECT_EQ(size.x, 100);
    EXPECT_EQ(size.y, 2);
    GetLayerSize(2, &size, true);
    EXPECT_EQ(size.x, 1600);
    EXPECT_EQ(size.y, 32);
    // Refilled with -1 to show that a bad layer id leaves the caller's vector as it was. The null
    // vector after it only has to be tolerated.
    size = { -1, -1 };
    GetLayerSize(8, &size, true);
    EXPECT_EQ(size.x, -1);
    GetLayerSize(0, nullptr, true);

    struct Case {
        uint16 layer;
        int32 x, y;
        bool inside;
    };
    // Each outside case breaks one bound: x or y at the size or below zero, a layer id past the
    // last, or layer 5, which SetUp left without a layout. Cell (100, 0) of layer 2 lies within
    // the stride of 128 but outside the 100 tiles.
    const Case cases[] = { { 0, 0, 0, true },   { 0, 4, 2, true },  { 0, 5, 0, false }, { 0, 0, 3, false }, { 0, -1, 0, false },
                           { 0, 0, -1, false }, { 8, 0, 0, false }, { 2, 99, 1, true }, { 2, 100, 0, false }, { 5, 0, 0, false } };
    for (const Case &c : cases) {
        // Read from the layout directly, so that GetTile isn't checked against itself. For (99, 1)
        // in layer 2 the index is 128 + 99 = 227.
        int32 before = c.inside ? tileLayers[c.layer].layout[(c.y << tileLayers[c.layer].widthShift) + c.x] : -1;
        EXPECT_EQ(GetTile(c.layer, c.x, c.y), before) << c.layer << " " << c.x << "," << c.y;
        SetTile(c.layer, c.x, c.y, 0x0ABC);
        EXPECT_EQ(GetTile(c.layer, c.x, c.y), c.inside ? 0x0ABC : -1) << c.layer << " " << c.x << "," << c.y;
    }
    // The stride cells beyond xsize stay untouched.
    EXPECT_EQ(layouts[2][100], 0xFFFF);
    EXPECT_EQ(layouts[0][5], 0xFFFF);
}

TEST_F(TileLayerTest, CopyTileLayerClipsToBothLayers)
{
    MakeLayer(0, LAYER_HSCROLL, 6, 4);
    MakeLayer(1, LAYER_HSCROLL, 4, 3);
    // Each source cell holds y * 10 + x, so a copied value tells where it came from.
    for (int32 y = 0; y < 4; ++y)
        for (int32 x = 0; x < 6; ++x) SetTile(0, x, y, (uint16)(y * 10 + x));
    for (int32 y = 0; y < 3; ++y)
        for (int32 x = 0; x < 4; ++x) SetTile(1, x, y, 0x3FF);

    // Wider and taller than both: only up to the nearer edges.
    CopyTileLayer(1, 1, 1, 0, 3, 0, 100, 100);
    const uint16 expected[3][4] = { { 0x3FF, 0x3FF, 0x3FF, 0x3FF }, { 0x3FF, 3, 4, 5 }, { 0x3FF, 13, 14, 15 } };
    for (int32 y = 0; y < 3; ++y)
        for (int32 x = 0; x < 4; ++x) EXPECT_EQ(GetTile(1, x, y), expected[y][x]) << x << "," << y;

    // Each of these calls has one bad argument: a negative start, a start at the layer's width, a
    // layer id past the last, or a count of zero or less. None may change a cell.
    std::vector<uint16> before = layouts[1];
    CopyTileLayer(1, -1, 0, 0, 0, 0, 2, 2);
    CopyTileLayer(1, 0, 0, 0, 0, -1, 2, 2);
    CopyTileLayer(1, 4, 0, 0, 0, 0, 2, 2);
    CopyTileLayer(1, 0, 0, 0, 6, 0, 2, 2);
    CopyTileLayer(1, 0, 0, 8, 0, 0, 2, 2);
    CopyTileLayer(1, 0, 0, 0, 0, 0, 0, 2);
    CopyTileLayer(1, 0, 0, 0, 0, 0, 2, -3);
    EXPECT_EQ(layouts[1], before);

    // Within one layer, to the right: the copy reads the cells it has just written.
    CopyTileLayer(0, 1, 0, 0, 0, 0, 5, 1);
    for (int32 x = 0; x < 6; ++x) EXPECT_EQ(GetTile(0, x, 0), 0) << x;
    EXPECT_EQ(GetTile(0, 1, 1), 11);
}

// ---------------------------------------------------------------------------------------------
// Parallax

TEST_F(TileLayerTest, ParallaxFillsTheScanlinesByLayerType)
{
    ScreenInfo *screen = &screens[0];
    // A band at factor 1.0 with the screen 5 pixels left of (or above) the origin.
    TileLayer *h = MakeLayer(0, LAYER_HSCROLL, 20, 10);
    // A factor of 0x100 is 1.0, so the band follows the screen pixel for pixel. The layer is 320 x
    // 160 pixels, and -5 wraps to 315 across and 155 down.
    h->scrollInfoCount = 1;
    h->scrollInfo[0].parallaxFactor = 0x100;
    screen->position = { -5, -5 };
    ProcessParallax(h);
    EXPECT_EQ(h->scrollInfo[0].tilePos, (320 - 5) << 16);
    EXPECT_EQ(scanlines[0].position.x, (320 - 5) << 16);
    EXPECT_EQ(scanlines[0].position.y, (160 - 5) << 16);
    EXPECT_EQ(scanlines[5].position.y, 0); // wrapped at the layer's height
    EXPECT_EQ(scanlines[6].position.y, 1 << 16);

    // For this type the entries stand for columns: position.x counts along the layer and
    // position.y comes from the band. Column 127 is at 315 + 127 - 320 = 122.
    TileLayer *v = MakeLayer(1, LAYER_VSCROLL, 20, 10);
    v->scrollInfoCount = 1;
    v->scrollInfo[0].parallaxFactor = 0x100;
    ProcessParallax(v);
    EXPECT_EQ(v->scrollInfo[0].tilePos, -5 * 0x10000); // kept negative; the renderer wraps it
    EXPECT_EQ(scanlines[0].position.x, (320 - 5) << 16);
    EXPECT_EQ(scanlines[0].position.y, -5 * 0x10000);
    EXPECT_EQ(scanlines[5].position.x, 0);
    EXPECT_EQ(scanlines[TEST_W - 1].position.x, (TEST_W - 6) << 16);

    // Rotozoom: an unrotated, unscaled view from the layer position.
    TileLayer *r = MakeLayer(2, LAYER_ROTOZOOM, 20, 10);
    // Half speed plus a scroll of 3 pixels on both axes: 100 / 2 + 3 = 53 and 40 / 2 + 3 = 23.
    r->parallaxFactor = 0x80;
    r->scrollPos      = 3 << 16;
    screen->position  = { 100, 40 };
    ProcessParallax(r);
    for (int32 l = 0; l < TEST_H; ++l) {
        ASSERT_EQ(scanlines[l].position.x, 53 << 16) << l;
        ASSERT_EQ(scanlines[l].position.y, (23 + l) << 16) << l;
        ASSERT_EQ(scanlines[l].deform.x, 0x10000) << l;
        ASSERT_EQ(scanlines[l].deform.y, 0) << l;
    }

    // Basic: the bands by line, no deformation.
    TileLayer *b = MakeLayer(3, LAYER_BASIC, 20, 10);
    b->scrollInfoCount = 2;
    b->scrollInfo[0].parallaxFactor = 0x100;
    b->scrollInfo[1].parallaxFactor = 0x200;
    b->scrollInfo[1].deform         = 1;
    b->deformationData[0]           = 99;
    for (int32 i = 0; i < 160; ++i) lineScrolls[3][i] = (uint8)(i >= 50);
    ProcessParallax(b);
    EXPECT_EQ(scanlines[0].position.x, 100 << 16);
    EXPECT_EQ(scanlines[0].position.y, 40 << 16);
    EXPECT_EQ(scanlines[10].position.x, 200 << 16);

    // Other types fill nothing; neither does a layer without a size.
    memset(scanlines, 0x5A, SCANLINE_COUNT * sizeof(ScanlineInfo));
    b->type = 7;
    ProcessParallax(b);
    b->type  = LAYER_HSCROLL;
    b->xsize = 0;
    ProcessParallax(b);
    EXPECT_EQ(scanlines[0].position.x, 0x5A5A5A5A);
}

// Recomputes each scanline from the parallax rules and compares it, then draws the result. The
// screen is split at the water line: above it the deformation comes from deformationData and its
// offset, below it from the W pair.
TEST_F(TileLayerTest, HorizontalParallaxDeformsAboveAndBelowTheWaterLine)
{
    ScreenInfo *screen = &screens[0];
    TileLayer *layer   = MakeLayer(0, LAYER_HSCROLL, 20, 10);
    const int32 W = 320, H = 160;
    layer->parallaxFactor     = 0x180;
    layer->scrollPos          = 7 << 16;
    layer->deformationOffset  = 500; // masked to 0-511 with the first line
    layer->deformationOffsetW = 3;
    layer->scrollInfoCount    = 3;
    // Factors of 1.0, 0.25 and -3.0. Only bands 1 and 2 deform, so band 0 shows that the flag is
    // respected.
    const int32 factors[3]    = { 0x100, 0x40, -0x300 };
    for (int32 b = 0; b < 3; ++b) {
        layer->scrollInfo[b].parallaxFactor = factors[b];
        layer->scrollInfo[b].scrollPos      = b << 20;
        layer->scrollInfo[b].deform         = b == 1;
    }
    layer->scrollInfo[2].deform = 1;
    for (int32 i = 0; i < H; ++i) lineScrolls[0][i] = (uint8)((i / 8) % 3);
    for (int32 i = 0; i < DEFORM_COUNT; ++i) {
        // The table used above the water goes from -3 to 3 and the other holds even values from 0
        // to 8, so a mix-up between them shows in most lines.
        layer->deformationData[i]  = i % 7 - 3;
        layer->deformationDataW[i] = 2 * (i % 5);
    }

    struct Case {
        Vector2 position;
        int32 water;
    };
    // The water lines cover a split screen, all below, all above and a negative value held at 0.
    // The last position makes the products overflow.
    const Case cases[] = { { { -37, 300 }, 50 }, { { 1000, -3 }, 0 }, { { 5, 5 }, 1000 }, { { 0x7FFF0000, INT_MIN }, -20 } };
    for (const Case &c : cases) {
        screen->position     = c.position;
        screen->waterDrawPos = c.water;
        scanlines[TEST_H].position.x = 0x11223344; // just past the screen's lines
        ProcessParallax(layer);
        EXPECT_EQ(scanlines[TEST_H].position.x, 0x11223344);

        // An 8.8 factor times a whole pixel, shifted by 8, is 16.16; the sum is unsigned so that
        // it wraps. For y 300: 1.5 * 300 + 7 = 457, which Mod brings to 137 in a layer of 160
        // lines.
        auto pixel = [](int32 factor, int32 pos, int32 scroll) {
            return (int32)((((uint32)factor * (uint32)pos) << 8) + (uint32)scroll) >> 16;
        };
        int32 y0    = Mod(pixel(layer->parallaxFactor, c.position.y, layer->scrollPos), H);
        int32 water = std::max(0, std::min(c.water, TEST_H));
        int32 yAtWater = (y0 + water) % H;
        for (int32 l = 0; l < TEST_H; ++l) {
            int32 y    = (y0 + l) % H;
            int32 band = lineScrolls[0][y];
            int32 x    = Mod(pixel(factors[band], c.position.x, band << 20), W) << 16;
            if (layer->scrollInfo[band].deform) {
                int32 i = l < water ? ((500 + y0) & 0x1FF) + l : ((3 + yAtWater) & 0x1FF) + (l - water);
                // Added after the wrap, so a position can end up just outside the layer, such as
                // -3.
                x += (l < water ? layer->deformationData[i] : layer->deformationDataW[i]) << 16;
            }
            ASSERT_EQ(scanlines[l].position.x, x) << "line " << l << " water " << c.water;
            ASSERT_EQ(scanlines[l].position.y, y << 16) << "line " << l;
        }

        // The renderer wraps every line's position into the layer.
        Fill();
        std::vector<uint16> expected = ReferenceH(layer);
        DrawLayerHScroll(layer);
        ExpectFrame(expected, "water " + std::to_string(c.water));
    }

    // Bands past the table's 256 are never touched.
    layer->scrollInfoCount = 300;
    ProcessParallax(layer);
}

TEST_F(TileLayerTest, AutoScrollMovesLayersWithALayout)
{
    TileLayer *layer  = MakeLayer(0, LAYER_HSCROLL, 4, 4);
    layer->scrollSpeed = 0x300;
    layer->scrollPos   = 0x7FFFFF00; // wraps, never traps
    layer->scrollInfoCount = 2;
    layer->scrollInfo[0].scrollSpeed = 5;
    layer->scrollInfo[1].scrollSpeed = -5;
    layer->scrollInfo[2].scrollSpeed = 9; // not in use
    // SetUp zeroed this layer, so its layout is null and its speed must have no effect.
    tileLayers[1].scrollSpeed = 7;        // no layout
    ProcessParallaxAutoScroll();
    ProcessParallaxAutoScroll();
    EXPECT_EQ(layer->scrollPos, (int32)(0x7FFFFF00u + 0x600u));
    EXPECT_EQ(layer->scrollInfo[0].scrollPos, 10);
    EXPECT_EQ(layer->scrollInfo[1].scrollPos, -10);
    EXPECT_EQ(layer->scrollInfo[2].scrollPos, 0);
    EXPECT_EQ(tileLayers[1].scrollPos, 0);
    // A count far above the number of bands; the call only has to return.
    layer->scrollInfoCount = 1000;
    ProcessParallaxAutoScroll();
}

TEST_F(TileLayerTest, SceneTimerCountsSixtyQuarterUpdatesASecond)
{
    sceneInfo              = SceneInfo{};
    sceneInfo.timeEnabled  = true;
    int32 updates          = 0;
    while (sceneInfo.seconds == 0) {
        ProcessSceneTimer();
        ++updates;
    }
    EXPECT_EQ(updates, 60);
    // An update adds 100 and a full second takes off 6025: 60 * 100 - 6025 = -25.
    EXPECT_EQ(sceneInfo.timeCounter, -25);
    EXPECT_EQ(sceneInfo.milliseconds, 0);
    updates = 0;
    while (sceneInfo.seconds == 1) {
        ProcessSceneTimer();
        ++updates;
    }
    // Starting at -25, 60 updates reach only 5975, so it takes one more: 6075 - 6025 = 50.
    EXPECT_EQ(updates, 61);
    EXPECT_EQ(sceneInfo.timeCounter, 50);
    ProcessSceneTimer();
    EXPECT_EQ(sceneInfo.milliseconds, 2); // 150 / 60

    // The last second of the hour: 5950 + 100 - 6025 = 25, and minutes and seconds both go back to
    // 0.
    sceneInfo.minutes     = 59;
    sceneInfo.seconds     = 59;
    sceneInfo.timeCounter = 5950;
    ProcessSceneTimer();
    EXPECT_EQ(sceneInfo.minutes, 0);
    EXPECT_EQ(sceneInfo.seconds, 0);
    EXPECT_EQ(sceneInfo.timeCounter, 25);

    sceneInfo.timeEnabled = false;
    ProcessSceneTimer();
    EXPECT_EQ(sceneInfo.timeCounter, 25);
    sceneInfo.timeEnabled = true;
    // At the top of the range the net change must still be 100 - 6025 = -5925, without an overflow
    // on the way.
    sceneInfo.timeCounter = INT_MAX;
    ProcessSceneTimer();
    EXPECT_EQ(sceneInfo.timeCounter, INT_MAX - 5925);
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(TileLayerTest, HorizontalLinesFillTheWholeRowAndWrap)
{
    // Nine tiles are not a power of two, so wrapping by a mask over the stride of 16 would show
    // the empty cells beyond the edge.
    TileLayer *layer = MakeLayer(0, LAYER_HSCROLL, 9, 5);
    const int32 W = 144; // 80 pixels high
    ScreenInfo *screen  = &screens[0];
    screen->clipBoundX2 = 64; // the line ignores the horizontal clip
    screen->clipBoundY1 = 2;
    screen->clipBoundY2 = 90;
    // The shift below keeps just the low 16 bits of each value: INT_MIN becomes 0 and INT_MAX
    // becomes -1.
    const int32 xs[] = { -3, W + 2, 0, 17, W - 1, 5 * W + 3, INT_MIN, INT_MAX, -W - 1 };
    for (int32 y = 0; y < TEST_H; ++y) {
        scanlines[y].position.x = (int32)((uint32)xs[y % 9] << 16);
        scanlines[y].position.y = (int32)((uint32)(y * 7 - 20) << 16); // some lines outside 0 .. H - 1
    }
    std::vector<uint16> expected = ReferenceH(layer);
    DrawLayerHScroll(layer);
    ExpectFrame(expected, "h-scroll");

    // x = -3 starts three pixels before the right edge (line 9), x = W + 2 two pixels into the first
    // tile (line 10).
    for (int32 x = 0; x < 8; ++x) {
        EXPECT_EQ(screens[0].frameBuffer[9 * TEST_PITCH + x], Shown(LayerPixel(layer, (W - 3 + x) % W, 43), gfxLineBuffer[9])) << x;
        EXPECT_EQ(screens[0].frameBuffer[10 * TEST_PITCH + x], Shown(LayerPixel(layer, 2 + x, 50), gfxLineBuffer[10])) << x;
    }
    for (int32 x = 0; x < TEST_PITCH; ++x) ASSERT_EQ(screens[0].frameBuffer[x], BACKGROUND); // outside the clip rows
}

// Draws once from positions that ProcessParallax computed and once from positions set far outside
// the layer.
TEST_F(TileLayerTest, VerticalColumnsFillTheWholeHeightAndWrap)
{
    // 100 tiles wide: a row stride of 128 cells.
    TileLayer *layer = MakeLayer(0, LAYER_VSCROLL, 100, 7);
    const int32 W = 1600, H = 112;
    ScreenInfo *screen = &screens[0];
    screen->position   = { 30, -5 };
    layer->scrollInfoCount = 2;
    layer->scrollInfo[0].parallaxFactor = 0x100;
    layer->scrollInfo[1].parallaxFactor = 0x280;
    layer->scrollInfo[1].scrollPos      = -(9 << 16);
    // The band changes every 5 layer columns, out of step with the 16-pixel tiles, so neighbouring
    // columns of one tile can have different heights. Screen column 3 is layer column 33, and 33 /
    // 5 = 6 is even, which gives band 0.
    for (int32 i = 0; i < W; ++i) lineScrolls[0][i] = (uint8)((i / 5) & 1);
    ProcessParallax(layer);
    EXPECT_EQ(scanlines[0].position.y, -5 * 0x10000);
    screen->clipBoundY1 = 10; // the column ignores the vertical clip
    screen->clipBoundY2 = 20;
    screen->clipBoundX1 = 3;
    screen->clipBoundX2 = 120;
    std::vector<uint16> expected = ReferenceV(layer);
    DrawLayerVScroll(layer);
    ExpectFrame(expected, "v-scroll");
    // A band position of -5 shows layer line H - 5 at the top (column 3 looks at layer column 33).
    for (int32 y = 0; y < 8; ++y)
        EXPECT_EQ(screens[0].frameBuffer[y * TEST_PITCH + 3], Shown(LayerPixel(layer, 33, (H - 5 + y) % H), gfxLineBuffer[0])) << y;

    // Positions far outside the layer are wrapped into it.
    Fill();
    for (int32 x = 0; x < TEST_W; ++x) {
        scanlines[x].position.x = (int32)((uint32)(x * 977 - 50000) << 16);
        scanlines[x].position.y = x % 2 ? INT_MIN : INT_MAX;
    }
    expected = ReferenceV(layer);
    DrawLayerVScroll(layer);
    ExpectFrame(expected, "v-scroll far");
}

TEST_F(TileLayerTest, RotozoomReadsThePowerOfTwoLayout)
{
    TileLayer *layer   = MakeLayer(0, LAYER_ROTOZOOM, 6, 5); // repeats every 8 x 8 tiles
    ScreenInfo *screen = &screens[0];
    screen->clipBoundX1 = 4;
    screen->clipBoundY1 = 1;
    screen->clipBoundX2 = 120;
    screen->clipBoundY2 = 90;
    struct Case {
        const char *name;
        int32 dx, dy;
    };
    // The steps are in 16.16. "half size" skips every second layer pixel, "column" walks down the
    // layer along a screen row, and 0xB505 is about 0.7071, so "turned" runs along a 45-degree
    // diagonal.
    const Case cases[] = { { "identity", 0x10000, 0 }, { "half size", 0x20000, 0 }, { "column", 0, 0x10000 }, { "turned", 0xB505, -0xB505 } };
    for (const Case &c : cases) {
        Fill();
        for (int32 y = 0; y < TEST_H; ++y) {
            scanlines[y].position = { (y * 3 - 40) << 16, (y * 5 + 7) << 16 };
            scanlines[y].deform   = { c.dx, c.dy };
        }
        std::vector<uint16> expected = ReferenceRotozoom(layer);
        DrawLayerRotozoom(layer);
        ExpectFrame(expected, c.name);
    }

    // An empty cell shows tile 4095: tile 1023 flipped both ways.
    layouts[0].assign(layouts[0].size(), 0xFFFF);
    Fill();
    for (int32 y = 0; y < TEST_H; ++y) scanlines[y] = { { 0, y << 16 }, { 0x10000, 0 } };
    DrawLayerRotozoom(layer);
    // Starts at row 1 and column 4, the clip's corner; the line's position 0 lands on column 4,
    // not on column 0.
    for (int32 y = 1; y < 17; ++y)
        for (int32 x = 0; x < 16; ++x)
            ASSERT_EQ(screens[0].frameBuffer[y * TEST_PITCH + 4 + x], Shown(Tile(0, 1023)[(15 - y % 16) * 16 + 15 - x], gfxLineBuffer[y]))
                << x << "," << y;
}

TEST_F(TileLayerTest, BasicLayersCoverExactlyTheClipRectangle)
{
    TileLayer *layer = MakeLayer(0, LAYER_BASIC, 8, 6); // a power-of-two width
    ScreenInfo *screen = &screens[0];
    layer->scrollInfoCount = 2;
    layer->scrollInfo[0].parallaxFactor = 0x100;
    layer->scrollInfo[1].parallaxFactor = 0x300;
    // Bands of 6 lines change inside a tile row. Since only the row's first line counts, a
    // renderer reading the position on every line would differ from the reference.
    for (int32 i = 0; i < 128; ++i) lineScrolls[0][i] = (uint8)((i / 6) & 1);
    struct Case {
        const char *name;
        Vector2 position;
        int32 x1, y1, x2, y2;
    };
    const Case cases[] = {
        { "whole screen", { 3, 9 }, 0, 0, TEST_W, TEST_H },
        { "eight lines", { -20, 90 }, 8, 5, 100, 13 },
        { "last row, clipped left", { 120, 90 }, 40, 3, 128, 60 }, // positions near the right and bottom edges
        { "empty", { 0, 0 }, 50, 20, 50, 40 },
    };
    for (const Case &c : cases) {
        Fill();
        screen->position    = c.position;
        screen->clipBoundX1 = 0;
        screen->clipBoundY1 = 0;
        screen->clipBoundX2 = TEST_W;
        screen->clipBoundY2 = TEST_H;
        // Run with the full clip, so scanlines describes the whole screen. The case's own
        // rectangle is set only afterwards and limits just the drawing.
        ProcessParallax(layer);
        screen->clipBoundX1 = c.x1;
        screen->clipBoundY1 = c.y1;
        screen->clipBoundX2 = c.x2;
        screen->clipBoundY2 = c.y2;
        std::vector<uint16> expected = ReferenceBasic(layer);
        DrawLayerBasic(layer);
        ExpectFrame(expected, c.name);
        // Nothing outside the rectangle.
        for (int32 y = 0; y < TEST_H; ++y) {
            for (int32 x = 0; x < TEST_PITCH; ++x) {
                // Tests the rectangle against the case's own numbers, without relying on
                // ReferenceBasic. In the "empty" case x1 equals x2, so this covers the whole
                // screen.
                if (x < c.x1 || x >= c.x2 || y < c.y1 || y >= c.y2) {
                    ASSERT_EQ(screens[0].frameBuffer[y * TEST_PITCH + x], BACKGROUND) << c.name << " " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(TileLayerTest, ClearTilesAndEmptyLayersLeaveTheFrameAlone)
{
    for (uint8 type : { LAYER_HSCROLL, LAYER_VSCROLL, LAYER_ROTOZOOM, LAYER_BASIC }) {
        TileLayer *layer = MakeLayer(0, type, 4, 4);
        layouts[0].assign(layouts[0].size(), type == LAYER_ROTOZOOM ? 0x0000 : 0x0C00); // tile 0, any flip
        ProcessParallax(layer);
        // Every renderer runs on every layer type, since each one draws whatever layer it is
        // given.
        DrawLayerHScroll(layer);
        DrawLayerVScroll(layer);
        DrawLayerRotozoom(layer);
        DrawLayerBasic(layer);
        // First a height of zero with a layout, then a height with no layout. The next round's
        // MakeLayer sets both again.
        layer->ysize = 0;
        DrawLayerHScroll(layer);
        layer->layout = nullptr;
        layer->ysize  = 4;
        DrawLayerVScroll(layer);
        DrawLayerRotozoom(layer);
        for (int32 i = 0; i < TEST_PITCH * TEST_H; ++i) ASSERT_EQ(screens[0].frameBuffer[i], BACKGROUND) << (int)type;
    }
    // A screen record game logic bent out of shape is drawn within the frame buffer.
    TileLayer *layer = MakeLayer(0, LAYER_HSCROLL, 4, 4);
    // Nothing is asserted from here on: the calls only have to return. TearDown puts the screen
    // record back.
    screens[0].pitch       = 5000;
    screens[0].clipBoundY2 = 10000;
    screens[0].size        = { 9000, 9000 };
    ProcessParallax(layer);
    DrawLayerHScroll(layer);
    DrawLayerVScroll(layer);
    DrawLayerRotozoom(layer);
    DrawLayerBasic(layer);
}

} // namespace
