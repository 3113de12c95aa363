#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "support/LegacyDrawFixture.hpp"

#include "legacy/presentation/LegacyLayers.hpp"

#include <cstring>
#include <random>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// A fixture stage: tile k's pixels a pattern of k with some transparent ones, every chunk tile its
// own image, direction and plane, and layers of 2 x 2 chunks (256 x 256 pixels) whose cells name
// chunks 1-4.
class LegacyLayers : public LegacyDraw
{
protected:
    static uint8 TilePattern(int32 k, int32 px, int32 py)
    {
        const int32 v = (k * 7 + px * 3 + py * 5 + (px * py) % 11) & 0xFF;
        return (uint8)(v % 13 == 0 ? 0 : v);
    }

    void SetUp() override
    {
        LegacyDraw::SetUp();
        for (int32 k = 0; k < LEGACY_TILE_COUNT; ++k)
            for (int32 py = 0; py < 16; ++py)
                for (int32 px = 0; px < 16; ++px) Legacy::tilesetGFXData[k * 256 + py * 16 + px] = TilePattern(k, px, py);
        for (int32 t = 0; t < LEGACY_CHUNKTILE_COUNT; ++t) {
            Legacy::tiles128x128.gfxDataPos[t]  = ((t * 37) % LEGACY_TILE_COUNT) * 256;
            Legacy::tiles128x128.direction[t]   = (uint8)((t * 5 / 3) & 3);
            Legacy::tiles128x128.visualPlane[t] = 0;
        }
        memset(Legacy::stageLayouts, 0, sizeof(Legacy::stageLayouts));
        memset(Legacy::layerScrollTracks, 0, sizeof(Legacy::layerScrollTracks));
        for (int32 l = 0; l < 3; ++l) {
            Legacy::TileLayer &layer = Legacy::stageLayouts[l];
            layer.xsize = layer.ysize = 2;
            layer.type = Legacy::LAYER_HSCROLL;
            for (int32 y = 0; y < 2; ++y)
                for (int32 x = 0; x < 2; ++x) layer.tiles[y * 256 + x] = (uint16)(1 + x + 2 * y + l);
        }
        memset(&Legacy::hParallax, 0, sizeof(Legacy::hParallax));
        memset(&Legacy::vParallax, 0, sizeof(Legacy::vParallax));
        memset(Legacy::bgDeformationData0, 0, sizeof(Legacy::bgDeformationData0));
        memset(Legacy::bgDeformationData1, 0, sizeof(Legacy::bgDeformationData1));
        memset(Legacy::bgDeformationData2, 0, sizeof(Legacy::bgDeformationData2));
        memset(Legacy::bgDeformationData3, 0, sizeof(Legacy::bgDeformationData3));
        Legacy::activeTileLayers[0] = 0;
        Legacy::activeTileLayers[1] = 1;
        Legacy::activeTileLayers[2] = 2;
        Legacy::activeTileLayers[3] = 9;
        Legacy::tLayerMidPoint = 3;
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        Legacy::waterDrawPos = kLines;
        Legacy::lastXSize = Legacy::lastYSize = -1;
    }
    void TearDown() override
    {
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        Legacy::waterDrawPos = 0;
        memset(Legacy::stageLayouts, 0, sizeof(Legacy::stageLayouts));
        LegacyDraw::TearDown();
    }

    // The colour the layer shows at layer pixel (lx, ly) on frame line `line` drawing `plane`, or
    // the background where it shows nothing.
    static uint16 LayerPixel(const Legacy::TileLayer &layer, int64 lx, int64 ly, int32 plane, int32 line)
    {
        const int64 w = layer.xsize * 128, h = layer.ysize * 128;
        lx = ((lx % w) + w) % w;
        ly = ((ly % h) + h) % h;
        const int32 chunk = layer.tiles[(ly >> 7) * 256 + (lx >> 7)];
        const int32 t = chunk * 64 + (int32)((ly >> 4) & 7) * 8 + (int32)((lx >> 4) & 7);
        if (Legacy::tiles128x128.visualPlane[t] != plane)
            return kBackground;
        const uint8 dir = Legacy::tiles128x128.direction[t];
        const int32 px = (dir & 1) ? 15 - (int32)(lx & 15) : (int32)(lx & 15), py = (dir & 2) ? 15 - (int32)(ly & 15) : (int32)(ly & 15);
        const uint8 index = Legacy::tilesetGFXData[Legacy::tiles128x128.gfxDataPos[t] + py * 16 + px];
        return index ? Colour(Legacy::gfxLineBuffer[line], index) : kBackground;
    }

    // Each frame line L shows layer line lineY(L) from layer column lineX(L) on, across the pitch
    // (or its first `columns` pixels).
    static void ExpectLines(const Legacy::TileLayer &layer, int32 plane, const std::function<int64(int32)> &lineX,
                            const std::function<int64(int32)> &lineY, int32 columns = kPitch)
    {
        for (int32 line = 0; line < kLines; ++line)
            for (int32 x = 0; x < columns; ++x)
                ASSERT_EQ(Px(x, line), LayerPixel(layer, lineX(line) + x, lineY(line), plane, line)) << x << ", line " << line;
    }

    // A horizontal background layer (tables 2 and 3) whose first layer line is `along` before a
    // negative one gains the height: the tables start from `along` itself, every line is shifted by
    // `linePos` and its table's entry.
    static void ExpectBackgroundLines(const Legacy::TileLayer &layer, int64 along, int64 linePos, int32 columns = kPitch)
    {
        const int32 water = Legacy::waterDrawPos;
        const int32 *tableA = Legacy::bgDeformationData2 + ((along + layer.deformationOffset) & 255);
        const int32 *tableB = Legacy::bgDeformationData3 + ((along + water + layer.deformationOffsetW) & 255);
        const int64 first = along < 0 ? along + layer.ysize * 128 : along;
        ExpectLines(
            layer, 0, [&](int32 line) { return linePos + (line < water ? tableA[line] : tableB[line - water]); },
            [&](int32 line) { return first + line; }, columns);
    }
};

} // namespace

TEST_F(LegacyLayers, ForegroundLinesStartAtTheCameraAndWrap)
{
    // 2 chunks wide: from xScrollOffset 300 every line shows layer column 44 on, back to 0 after 255.
    Legacy::xScrollOffset = 300;
    Legacy::yScrollOffset = 250;
    Legacy::DrawHLineScrollLayer(0);
    ExpectLines(Legacy::stageLayouts[0], 0, [](int32) { return 44; }, [](int32 line) { return 250 + line; });
    EXPECT_EQ(Legacy::hParallax.linePos[255], 300);
    EXPECT_EQ(Legacy::lastXSize, -1);

    // A line starting at tile pixel 5 draws pixels 5-15 first and ends with 0-4 of one more tile.
    Fill(kBackground);
    Legacy::xScrollOffset = 5;
    Legacy::yScrollOffset = -3;
    Legacy::DrawHLineScrollLayer(0);
    ExpectLines(Legacy::stageLayouts[0], 0, [](int32) { return 5; }, [](int32 line) { return 253 + line; });
    EXPECT_EQ(Changed(), CountNot(kBackground));
}

TEST_F(LegacyLayers, DeformationAboveAndBelowTheWaterLine)
{
    for (int32 k = 0; k < LEGACY_DEFORM_SIZE; ++k) {
        Legacy::bgDeformationData0[k] = k % 7;
        Legacy::bgDeformationData1[k] = -(k % 5) * 3;
    }
    Legacy::stageLayouts[0].deformationOffset  = 10;
    Legacy::stageLayouts[0].deformationOffsetW = 0x103; // only the low 8 bits count
    Legacy::stageLayouts[0].lineScroll[20]     = 1;    // layer line 20: an entry that does not deform
    Legacy::hParallax.deform[0] = 1;
    Legacy::yScrollOffset = 12;
    Legacy::xScrollOffset = 40;
    Legacy::gfxLineBuffer[150] = 3;

    for (int32 water : { 100, 0, 240 }) {
        SCOPED_TRACE(water);
        Fill(kBackground);
        Legacy::waterDrawPos = water;
        Legacy::DrawHLineScrollLayer(0);
        // Above the water line table 0 from entry y + offset, below it table 1 from entry y + water +
        // offsetW; each moves on one entry a line it is used on, deformed or not.
        ExpectLines(
            Legacy::stageLayouts[0], 0,
            [&](int32 line) {
                const int32 ly = 12 + line;
                if (ly == 20)
                    return (int64)40;
                return (int64)40 + (line < water ? Legacy::bgDeformationData0[(12 + 10) + line] : Legacy::bgDeformationData1[((12 + water + 3) & 255) + line - water]);
            },
            [](int32 line) { return 12 + line; });
    }
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[0]);
}

TEST_F(LegacyLayers, BackgroundParallaxAutoScrollAndPlanes)
{
    Legacy::TileLayer &layer = Legacy::stageLayouts[1];
    layer.parallaxFactor = 0x80;
    layer.scrollSpeed    = 0x10000;
    for (int32 y = 0; y < 256; ++y) layer.lineScroll[y] = (uint8)((y / 32) & 1);
    Legacy::hParallax.entryCount        = 2;
    Legacy::hParallax.parallaxFactor[0] = 0x100;
    Legacy::hParallax.parallaxFactor[1] = 0x40;
    Legacy::hParallax.scrollPos[1]      = (2 << 23) + (7 << 16); // past the wrap: brought back
    Legacy::xScrollOffset = 100;
    Legacy::yScrollOffset = 60;

    Legacy::DrawHLineScrollLayer(1);
    EXPECT_EQ(layer.scrollPos, 0x10000);
    EXPECT_EQ(Legacy::hParallax.scrollPos[1], 7 << 16);
    EXPECT_EQ(Legacy::hParallax.linePos[0], 100);
    EXPECT_EQ(Legacy::hParallax.linePos[1], 25 + 7);
    EXPECT_EQ(Legacy::lastXSize, 2);
    // Layer line (60 * 0x80 >> 8) + 1 = 31 at the top, moving down one line per draw.
    const auto lineX = [](int32 line) { return (int64)(((31 + line) / 32) & 1 ? 32 : 100); };
    ExpectLines(layer, 0, lineX, [](int32 line) { return 31 + line; });
    Fill(kBackground);
    Legacy::DrawHLineScrollLayer(1);
    ExpectLines(layer, 0, [](int32 line) { return (int64)(((32 + line) / 32) & 1 ? 32 : 100); }, [](int32 line) { return 32 + line; });

    // The line positions stay until a layer of another width asks again: a changed entry is not
    // seen by a layer of the same width.
    Legacy::hParallax.parallaxFactor[0] = 0;
    Legacy::DrawHLineScrollLayer(2);
    EXPECT_EQ(Legacy::hParallax.linePos[0], 100);

    // A high-plane tile shows only in slots at or above the mid point: slot 1 is below 3.
    for (int32 t = 0; t < LEGACY_CHUNKTILE_COUNT; ++t) Legacy::tiles128x128.visualPlane[t] = (uint8)(t % 3 == 0);
    layer.scrollSpeed = 0;
    Fill(kBackground);
    Legacy::DrawHLineScrollLayer(1);
    ExpectLines(layer, 0, [](int32 line) { return (int64)(((32 + line) / 32) & 1 ? 32 : 100); }, [](int32 line) { return 32 + line; });
    Legacy::tLayerMidPoint = 1;
    Fill(kBackground);
    Legacy::DrawHLineScrollLayer(1);
    ExpectLines(layer, 1, [](int32 line) { return (int64)(((32 + line) / 32) & 1 ? 32 : 100); }, [](int32 line) { return 32 + line; });

    // A negative automatic scroll wraps below 0 instead of running down without end.
    layer.scrollPos   = 0x8000;
    layer.scrollSpeed = -0x10000;
    Legacy::DrawHLineScrollLayer(1);
    EXPECT_EQ(layer.scrollPos, (2 << 23) - 0x8000);
}

TEST_F(LegacyLayers, ScrollingEitherWayKeepsTheDeformationStart)
{
    // Background layers of random sizes, odd ones included, scrolling either way across their start
    // for a few frames. The layer line (column) a frame starts on is the camera's share plus the
    // automatic scroll, which wraps only above the layer's size, taken as a remainder with the sign
    // of the sum; the deformation tables start from that signed line. Where the sum is negative and
    // the layer an odd number of chunks long, the line wrapped into the layer would start them 128
    // entries away.
    std::mt19937 random(61);
    const auto pick = [&](int32 lo, int32 hi) { return std::uniform_int_distribution<int32>(lo, hi)(random); };
    for (int32 k = 0; k < 256; ++k) {
        Legacy::bgDeformationData2[k] = pick(-40, 40);
        Legacy::bgDeformationData3[k] = pick(-40, 40);
    }
    for (int32 k = 256; k < LEGACY_DEFORM_SIZE; ++k) {
        Legacy::bgDeformationData2[k] = Legacy::bgDeformationData2[k - 256];
        Legacy::bgDeformationData3[k] = Legacy::bgDeformationData3[k - 256];
    }
    Legacy::TileLayer &layer = Legacy::stageLayouts[1];
    for (int32 y = 0; y < 3; ++y)
        for (int32 x = 0; x < 3; ++x) layer.tiles[y * 256 + x] = (uint16)(1 + x + 3 * y);
    Legacy::hParallax.entryCount = Legacy::vParallax.entryCount = 1;
    Legacy::hParallax.deform[0] = Legacy::vParallax.deform[0] = 1;

    int32 negativeOdd = 0;
    for (int32 c = 0; c < 200; ++c) {
        const bool vertical = c & 1;
        layer.type               = vertical ? Legacy::LAYER_VSCROLL : Legacy::LAYER_HSCROLL;
        layer.xsize              = (uint8)pick(1, 3);
        layer.ysize              = (uint8)pick(1, 3);
        layer.parallaxFactor     = pick(0, 0x100);
        layer.scrollSpeed        = pick(-0x30000, 0x18000);
        layer.scrollPos          = pick(-400 << 16, 100 << 16);
        layer.deformationOffset  = pick(-300, 300);
        layer.deformationOffsetW = pick(-300, 300);
        Legacy::xScrollOffset = pick(-100, 400);
        Legacy::yScrollOffset = pick(-100, 400);
        Legacy::waterDrawPos  = pick(0, kLines);
        const int32 factor = pick(0, 0x200);
        Legacy::hParallax.parallaxFactor[0] = Legacy::vParallax.parallaxFactor[0] = factor;
        Legacy::hParallax.scrollPos[0] = Legacy::vParallax.scrollPos[0] = 0;

        const int64 width = layer.xsize * 128, height = layer.ysize * 128;
        const int64 size = vertical ? width : height, across = vertical ? height : width;
        const int64 wrap = size << 16;
        const int64 camera = vertical ? Legacy::xScrollOffset : Legacy::yScrollOffset;
        const int64 linePos = (((vertical ? Legacy::yScrollOffset : Legacy::xScrollOffset) * (int64)factor) >> 8) % across;
        int64 scroll = layer.scrollPos;
        for (int32 frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(testing::Message() << "case " << c << " frame " << frame);
            scroll += layer.scrollSpeed;
            if (scroll > wrap)
                scroll -= wrap;
            const int64 along = (((camera * layer.parallaxFactor) >> 8) + (scroll >> 16)) % size;
            const int64 first = along < 0 ? along + size : along;
            negativeOdd += along < 0 && (size & 128);

            // A tile's width (height) of every line (column) shows where it starts.
            Legacy::lastXSize = Legacy::lastYSize = -1;
            Fill(kBackground);
            if (vertical) {
                Legacy::DrawVLineScrollLayer(1);
                const int32 *table = Legacy::bgDeformationData2 + ((along + layer.deformationOffset) & 255);
                for (int32 col = 0; col < kPitch; ++col)
                    for (int32 line = 0; line < 16; ++line) {
                        const uint16 expected = col < kWidth ? LayerPixel(layer, first + col, linePos + table[col] + line, 0, 0) : kBackground;
                        ASSERT_EQ(Px(col, line), expected) << col << ", " << line;
                    }
            }
            else {
                Legacy::DrawHLineScrollLayer(1);
                ExpectBackgroundLines(layer, along, linePos, 16);
            }
            // The stored position still wraps at both ends, a whole number of turns from the rule's.
            EXPECT_GE(layer.scrollPos, 0);
            EXPECT_LE(layer.scrollPos, wrap);
            EXPECT_EQ((layer.scrollPos - scroll) % wrap, 0);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(negativeOdd, 100);
}

TEST_F(LegacyLayers, AScrollSetFromOutsideStartsAfresh)
{
    for (int32 k = 0; k < LEGACY_DEFORM_SIZE; ++k) Legacy::bgDeformationData2[k] = (k & 255) * 7 % 31;
    Legacy::TileLayer &layer = Legacy::stageLayouts[1];
    layer.ysize              = 1;
    layer.parallaxFactor     = 0x100;
    Legacy::yScrollOffset    = 10;
    Legacy::hParallax.entryCount = 1;
    Legacy::hParallax.deform[0]  = 1;

    // One whole turn back: stored at 0 again, while the unwrapped scroll is a turn below it.
    layer.scrollSpeed = -(1 << 23);
    Legacy::DrawHLineScrollLayer(1);
    EXPECT_EQ(layer.scrollPos, 0);
    ExpectBackgroundLines(layer, 10 - 128, 0);

    // A reset (or a load) sets the scroll to 0 afresh: the tables start from line 10 again.
    Legacy::ResetBackgroundSettings();
    for (int32 k = 0; k < LEGACY_DEFORM_SIZE; ++k) Legacy::bgDeformationData2[k] = (k & 255) * 7 % 31;
    layer.scrollSpeed = 0;
    Fill(kBackground);
    Legacy::DrawHLineScrollLayer(1);
    ExpectBackgroundLines(layer, 10, 0);

    // So does a script's write: a position other than the stored one is taken as it is.
    layer.scrollSpeed = -(1 << 23);
    Legacy::DrawHLineScrollLayer(1);
    layer.scrollPos   = 5 << 16;
    layer.scrollSpeed = 0;
    Fill(kBackground);
    Legacy::DrawHLineScrollLayer(1);
    ExpectBackgroundLines(layer, 15, 0);
}

TEST_F(LegacyLayers, ColumnScroll)
{
    Legacy::TileLayer &fg = Legacy::stageLayouts[0];
    fg.type = Legacy::LAYER_VSCROLL;
    for (int32 k = 0; k < LEGACY_DEFORM_SIZE; ++k) Legacy::bgDeformationData0[k] = (k * 3) % 11 - 5;
    fg.deformationOffset = 250;
    Legacy::xScrollOffset = 200;
    Legacy::yScrollOffset = 70;
    Legacy::gfxLineBuffer[0] = 2;
    Legacy::gfxLineBuffer[100] = 5;

    Legacy::DrawVLineScrollLayer(0);
    // Column C shows layer column 200 + C from layer line 70 + the table's entry for that column,
    // every line in the bank of line 0; the columns past the visible width are left alone.
    for (int32 c = 0; c < kPitch; ++c) {
        for (int32 line = 0; line < kLines; ++line) {
            const int32 deform = Legacy::bgDeformationData0[(200 + 250 + c) & 255];
            const uint16 expected = c < kWidth ? LayerPixel(fg, 200 + c, 70 + deform + line, 0, 0) : kBackground;
            ASSERT_EQ(Px(c, line), expected) << c << ", " << line;
        }
    }
    EXPECT_EQ(Legacy::vParallax.linePos[0], 70);
    EXPECT_EQ(Legacy::lastYSize, 2);

    // A frame wider than 320 columns reads the table wrapped at 256, never past its end.
    Legacy::SetScreenConstants(1280, 1280);
    Legacy::DrawVLineScrollLayer(0);
}

TEST_F(LegacyLayers, PerspectiveFloorAtTwoAngles)
{
    Legacy::TileLayer &floor = Legacy::stageLayouts[1];
    floor.type = Legacy::LAYER_3DFLOOR;
    floor.xsize = floor.ysize = 4;
    for (int32 t = 0; t < 0x10000; ++t) Legacy::tile3DFloorBuffer[t] = (uint16)((t * 13) % LEGACY_CHUNKTILE_COUNT);
    Legacy::tile3DFloorBuffer[5] = 0xFFFF; // past the chunk tiles: shows nothing

    for (int32 angle : { 0, 100, 612 }) {
        SCOPED_TRACE(angle);
        floor.angle = angle;
        floor.xpos  = 256 << 16;
        floor.ypos  = 300 << 8;
        floor.zpos  = 200 << 16;
        Fill(kBackground);
        Legacy::Draw3DFloorLayer(1);

        // Sample p of step i lands at plane position (X + p * stepX, Z + p * stepZ).
        const int64 s = Legacy::sinM7LookupTable[angle & 511], c = Legacy::cosM7LookupTable[angle & 511];
        int32 changed = 0;
        for (int32 i = 4; i < 112; ++i) {
            const int64 d = floor.ypos / (i * 512);
            const int64 stepX = (-c * d) >> 8, stepZ = (s * d) >> 8;
            const int64 X0 = (floor.xpos >> 4) + ((3 * s * d) >> 2) - 30 * stepX;
            const int64 Z0 = (floor.zpos >> 4) + ((3 * c * d) >> 2) - 30 * stepZ;
            for (int32 p = 0; p < kPitch; ++p) {
                const int64 X = X0 + p * stepX, Z = Z0 + p * stepZ;
                uint16 expected = kBackground;
                if (X >= 0 && (X >> 12) < 512 && Z >= 0 && (Z >> 12) < 512) {
                    const uint32 t = Legacy::tile3DFloorBuffer[(Z >> 16) * 256 + (X >> 16)];
                    if (t < LEGACY_CHUNKTILE_COUNT) {
                        const uint8 dir = Legacy::tiles128x128.direction[t];
                        const int32 px = (int32)(X >> 12) & 15, py = (int32)(Z >> 12) & 15;
                        const uint8 index = Legacy::tilesetGFXData[Legacy::tiles128x128.gfxDataPos[t] + ((dir & 2) ? 15 - py : py) * 16
                                                                   + ((dir & 1) ? 15 - px : px)];
                        if (index)
                            expected = Colour(0, index);
                    }
                }
                changed += expected != kBackground;
                ASSERT_EQ(Px(p, 128 + i), expected) << p << ", step " << i;
            }
        }
        EXPECT_EQ(Changed(), changed);
        EXPECT_GT(changed, 1000);
    }
}

TEST_F(LegacyLayers, SkyTakesTwoPassesPerLine)
{
    Legacy::TileLayer &sky = Legacy::stageLayouts[2];
    sky.type = Legacy::LAYER_3DSKY;
    sky.xsize = sky.ysize = 4;
    for (int32 t = 0; t < 0x10000; ++t) Legacy::tile3DFloorBuffer[t] = (uint16)((t * 7) % LEGACY_CHUNKTILE_COUNT);
    sky.angle = 40;
    sky.xpos  = 300 << 16;
    sky.ypos  = 500 << 8;
    sky.zpos  = 250 << 16;
    Legacy::gfxLineBuffer[140] = 4;
    Legacy::Draw3DSkyLayer(2);

    const int64 s = Legacy::sinM7LookupTable[40], c = Legacy::cosM7LookupTable[40];
    std::vector<uint16> expected(kPitch * kLines, kBackground);
    for (int32 i = 8; i < 224; ++i) {
        const int32 line = 132 + (i - 8) / 2;
        const int32 bank = Legacy::gfxLineBuffer[line];
        const int64 d = sky.ypos / (i * 256);
        const int64 stepX = (-c * d) >> 9, stepZ = (s * d) >> 9;
        const int64 X0 = (sky.xpos >> 4) + ((3 * s * d) >> 2) - kPitch * stepX;
        const int64 Z0 = (sky.zpos >> 4) + ((3 * c * d) >> 2) - kPitch * stepZ;
        for (int32 k = 0; k < 2 * kPitch; ++k) {
            const int64 X = X0 + k * stepX, Z = Z0 + k * stepZ;
            if (X < 0 || (X >> 12) >= 512 || Z < 0 || (Z >> 12) >= 512)
                continue;
            const uint32 t = Legacy::tile3DFloorBuffer[(Z >> 16) * 256 + (X >> 16)];
            const uint8 dir = Legacy::tiles128x128.direction[t];
            const int32 px = (int32)(X >> 12) & 15, py = (int32)(Z >> 12) & 15;
            const uint8 index =
                Legacy::tilesetGFXData[Legacy::tiles128x128.gfxDataPos[t] + ((dir & 2) ? 15 - py : py) * 16 + ((dir & 1) ? 15 - px : px)];
            if (index)
                expected[line * kPitch + k / 2] = Colour(bank, index);
        }
    }
    int32 wrong = 0;
    for (int32 i = 0; i < kPitch * kLines; ++i) wrong += screens[0].frameBuffer[i] != expected[i];
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(CountNot(kBackground), 1000);
    EXPECT_EQ(Px(0, 140), expected[140 * kPitch]);
}

TEST_F(LegacyLayers, BadLayerDataDrawsNothingOutsideTheTables)
{
    Legacy::TileLayer &layer = Legacy::stageLayouts[0];
    layer.tiles[0] = 0xFFFF; // no such chunk
    Legacy::tiles128x128.gfxDataPos[2 * 64] = 0x7FFFFFFF; // chunk 2, first tile: pixels past the tile sheet
    for (int32 k = 0; k < LEGACY_DEFORM_SIZE; ++k) Legacy::bgDeformationData1[k] = 100000 * (k & 1 ? 1 : -1);
    Legacy::hParallax.deform[0] = 1;
    Legacy::waterDrawPos = 0;
    Legacy::DrawHLineScrollLayer(0);
    Legacy::stageLayouts[1].angle = -7;
    Legacy::stageLayouts[1].xsize = Legacy::stageLayouts[1].ysize = 255;
    Legacy::stageLayouts[1].ypos = 0x7FFFFFFF;
    Legacy::stageLayouts[1].xpos = Legacy::stageLayouts[1].zpos = 0x7FFFFFF0;
    Legacy::Draw3DFloorLayer(1);
    Legacy::Draw3DSkyLayer(1);
    Legacy::stageLayouts[1].xpos = Legacy::stageLayouts[1].zpos = 0;
    Legacy::Draw3DFloorLayer(1);
    Legacy::Draw3DSkyLayer(1);
    Legacy::activeTileLayers[3] = 200;
    Legacy::DrawHLineScrollLayer(3);
    Legacy::DrawVLineScrollLayer(7);
    Changed();
    // Chunk 0xFFFF and the tile past the sheet leave their pixels: line 0 starts in cell 0.
    Fill(kBackground);
    Legacy::hParallax.deform[0] = 0;
    Legacy::DrawHLineScrollLayer(0);
    for (int32 x = 0; x < kPitch; ++x) EXPECT_EQ(Px(x, 0), kBackground);
}
