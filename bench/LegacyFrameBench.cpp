/*
 * Times two drawing loads on screen 0: a stage frame and a turning 3D scene. Both call
 * PrepareLegacyFrame first, which fills the global palettes, tiles, layers and sprite sheet once
 * and later only selects the screen again. The stage benchmark installs DrawBenchList as the step
 * that draws an object list, so the prepared sprites are drawn from within DrawStageGFX, and puts
 * the old steps back afterwards. The 3D benchmark builds its grid in the v4 scene buffers before
 * timing.
 */
#include <benchmark/benchmark.h>

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacyLayers.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

#include <random>

using namespace Zelk;

// A whole legacy stage frame at 424 x 240: four tile layers (a background scrolled line by line
// with deformation above and below the water line, a perspective floor, a second background and
// the foreground over them) interleaved with the eight draw lists, whose 200 sprites (plain,
// mirrored, alpha, additive and turned and scaled, 32 x 32 with transparent corners) stand in for
// the objects' draw events. And a 1024-face 3D scene turned, sorted and drawn each frame.

namespace
{

#define BENCH_SHEET       (2)
#define BENCH_SPRITES     (200)
#define BENCH_SPRITE_SIZE (32)

// The fixed seed gives the same tiles, colours and sprites on every run. Each draw moves the
// sequence on, so an extra one changes all the data made after it.
std::mt19937 benchRandom(12345);

struct BenchSprite {
    int32 x, y, kind;
};
std::vector<BenchSprite> benchSprites;

void DrawBenchList(int32 list)
{
    // With eight lists each gets 25 sprites: list 0 draws 0-24, list 7 draws 175-199.
    const size_t perList = BENCH_SPRITES / LEGACY_DRAWLIST_COUNT;
    for (size_t i = list * perList; i < (list + 1) * perList && i < benchSprites.size(); ++i) {
        const BenchSprite &s = benchSprites[i];
        switch (s.kind) {
            case 0: Legacy::DrawSprite(s.x, s.y, BENCH_SPRITE_SIZE, BENCH_SPRITE_SIZE, 0, 0, BENCH_SHEET); break;
            case 1: Legacy::DrawSpriteFlipped(s.x, s.y, BENCH_SPRITE_SIZE, BENCH_SPRITE_SIZE, 0, 0, 3, BENCH_SHEET); break;
            case 2: Legacy::DrawAlphaBlendedSprite(s.x, s.y, BENCH_SPRITE_SIZE, BENCH_SPRITE_SIZE, 0, 0, 0x80, BENCH_SHEET); break;
            case 3: Legacy::DrawAdditiveBlendedSprite(s.x, s.y, BENCH_SPRITE_SIZE, BENCH_SPRITE_SIZE, 0, 0, 0xC0, BENCH_SHEET); break;
            default:
                Legacy::DrawSpriteRotozoom(0, s.x, s.y, 16, 16, 0, 0, BENCH_SPRITE_SIZE, BENCH_SPRITE_SIZE, s.x * 3, 0x240, BENCH_SHEET);
                break;
        }
    }
}

void PrepareLegacyFrame()
{
    // Guards the filling below: a second pass would append another 200 sprites and make new random
    // tiles.
    static bool ready = false;
    currentScreen = &screens[0];
    Legacy::SetScreenConstants(424, 432);
    if (ready)
        return;
    ready = true;

    CalculateTrigAngles();
    Legacy::CalculateTrigAnglesM7();
    Legacy::GenerateBlendLookupTable();
    for (int32 b = 0; b < LEGACY_PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < 256; ++i) Legacy::fullPalette[b][i] = (uint16)(benchRandom() | 1);
    for (int32 line = 0; line < LEGACY_SCREEN_YSIZE; ++line) Legacy::gfxLineBuffer[line] = (uint8)(line / 60);

    // Tiles: about one pixel in eight transparent; chunks of random tiles, directions and planes.
    for (int32 i = 0; i < LEGACY_TILESHEET_SIZE; ++i) Legacy::tilesetGFXData[i] = (uint8)(benchRandom() % 8 ? benchRandom() % 255 + 1 : 0);
    for (int32 t = 0; t < LEGACY_CHUNKTILE_COUNT; ++t) {
        Legacy::tiles128x128.gfxDataPos[t]  = (int32)(benchRandom() % LEGACY_TILE_COUNT) * 256;
        Legacy::tiles128x128.direction[t]   = (uint8)(benchRandom() & 3);
        Legacy::tiles128x128.visualPlane[t] = (uint8)(benchRandom() % 4 == 0);
    }
    for (int32 t = 0; t < 0x10000; ++t) Legacy::tile3DFloorBuffer[t] = (uint16)(benchRandom() % LEGACY_CHUNKTILE_COUNT);

    const uint8 types[4] = { Legacy::LAYER_HSCROLL, Legacy::LAYER_3DFLOOR, Legacy::LAYER_HSCROLL, Legacy::LAYER_HSCROLL };
    // Both arrays go by slot, not by layer number: slot 1 is the floor on layer 2, and slot 3 is
    // the foreground on layer 0.
    const uint8 layerOf[4] = { 1, 2, 3, 0 };
    for (int32 slot = 0; slot < LEGACY_LAYER_SLOTS; ++slot) {
        Legacy::TileLayer &layer = Legacy::stageLayouts[layerOf[slot]];
        layer.type  = types[slot];
        layer.xsize = 16;
        layer.ysize = 8;
        // Rows lie LEGACY_LAYER_SIZE entries apart however narrow the layer is, so just the first
        // 16 of each are filled.
        for (int32 y = 0; y < layer.ysize; ++y)
            for (int32 x = 0; x < layer.xsize; ++x) layer.tiles[y * LEGACY_LAYER_SIZE + x] = (uint16)(benchRandom() % LEGACY_CHUNK_COUNT);
        for (int32 y = 0; y < layer.ysize * 128; ++y) layer.lineScroll[y] = (uint8)((y / 16) % 4);
        layer.parallaxFactor = 0x80 + slot * 0x20;
        layer.scrollSpeed    = 0x4000;
        layer.angle          = 40;
        layer.xpos           = 512 << 16;
        layer.ypos           = 200 << 8;
        layer.zpos           = 600 << 16;
        Legacy::activeTileLayers[slot] = layerOf[slot];
    }
    Legacy::hParallax.entryCount = 4;
    for (int32 e = 0; e < 4; ++e) {
        Legacy::hParallax.parallaxFactor[e] = 0x40 * (e + 1);
        Legacy::hParallax.deform[e]         = e & 1;
    }
    Legacy::SetLayerDeformation(0, 32, 4, 0, 0, 0);
    Legacy::SetLayerDeformation(1, 16, 2, 0, 0, 0);
    Legacy::SetLayerDeformation(2, 32, 6, 0, 0, 0);
    Legacy::SetLayerDeformation(3, 24, 3, 0, 0, 0);
    Legacy::tLayerMidPoint = 3;
    // Less the vertical scroll of 300, this puts the water line at screen row 120, halfway down
    // the frame.
    Legacy::waterLevel     = 420;
    Legacy::xScrollOffset  = 300;
    Legacy::yScrollOffset  = 300;

    // The sprite sheet: a disc on a transparent square.
    Legacy::GFXSurface &sheet = Legacy::gfxSurface[BENCH_SHEET];
    sheet.width = sheet.height = BENCH_SPRITE_SIZE;
    sheet.widthShift           = 5;
    sheet.dataPosition         = 0x10000;
    for (int32 y = 0; y < BENCH_SPRITE_SIZE; ++y) {
        for (int32 x = 0; x < BENCH_SPRITE_SIZE; ++x) {
            const int32 dx = x - 16, dy = y - 16;
            // The disc's colours run from 1 to 254, so none is the transparent 0. The centre (16,
            // 16) gets 1 + 128 % 254 = 129; the corner (0, 0) has a squared distance of 512 and
            // gets 0.
            Legacy::graphicData[sheet.dataPosition + y * BENCH_SPRITE_SIZE + x] = (uint8)(dx * dx + dy * dy < 256 ? 1 + (x * 7 + y) % 254 : 0);
        }
    }
    // Of every ten sprites three are plain, three flipped, one alpha, one additive and two
    // rotozoomed, as kinds 4 and 5 both reach the default case.
    for (int32 i = 0; i < BENCH_SPRITES; ++i)
        benchSprites.push_back({ (int32)(benchRandom() % 440) - 16, (int32)(benchRandom() % 256) - 16, i % 10 < 6 ? i % 2 : i % 10 - 4 });
}

void BM_LegacyStageFrame(benchmark::State &state)
{
    PrepareLegacyFrame();
    const Legacy::FrameSteps saved = Legacy::v4::state.frameSteps;
    Legacy::v4::state.frameSteps.drawObjectList = DrawBenchList;
    for (auto _ : state) {
        // No layer has a size of -1, so sizes left by the previous iteration cannot match.
        Legacy::lastXSize = Legacy::lastYSize = -1;
        Legacy::v4::DrawStageGFX();
        benchmark::ClobberMemory();
    }
    Legacy::v4::state.frameSteps = saved;
}
BENCHMARK(BM_LegacyStageFrame)->Unit(benchmark::kMicrosecond);

// 1024 faces: a 32 x 32 grid of quads on a wave, every second one textured, turned a little every
// frame.
void BM_Legacy3DScene(benchmark::State &state)
{
    PrepareLegacyFrame();
    using namespace Legacy;
    const int32 side = 32;
    for (int32 y = 0; y <= side; ++y) {
        for (int32 x = 0; x <= side; ++x) {
            const int32 v = y * (side + 1) + x;
            // The texture coordinates alternate between 0 and 31, so each quad spans the whole
            // 32-pixel sheet.
            v4::state.scene3D.vertexBuffer[v] = { (x - side / 2) * 64, (y - side / 2) * 48, ((x * 13 + y * 7) % 32) * 8, (x & 1) * 31, (y & 1) * 31 };
        }
    }
    for (int32 y = 0; y < side; ++y) {
        for (int32 x = 0; x < side; ++x) {
            const int32 v = y * (side + 1) + x, f = y * side + x;
            // Corners go round the quad: face 33 at (1, 1) has v = 34 and takes 34, 35, 68, 67.
            // The shift leaves 24 bits of hash, so the top byte stays 0x7F: face 1 gets
            // 0x7F9E3779.
            v4::state.scene3D.faceBuffer[f] = { v, v + 1, v + side + 2, v + side + 1, (int32)(0x7F000000u | (uint32)(f * 2654435761u >> 8)),
                                                (x + y) & 1 ? 0 : 2 };
        }
    }
    vertexCount = (side + 1) * (side + 1);
    faceCount   = side * side;
    int32 angle = 0;
    for (auto _ : state) {
        v4::MatrixRotateXYZ(&matWorld, (int16)(angle / 3), (int16)angle, 0);
        // The farthest vertex is about 1304 from the grid's centre, less than 0x700 (1792), so no
        // rotation carries one past the view origin.
        Legacy::MatrixTranslateXYZ(&matView, 0, 0, 0x700);
        angle = (angle + 3) & 0x1FF;
        // Sorting needs the transformed depths and drawing needs the sorted list, so these three
        // calls keep this order.
        v4::TransformVertexBuffer();
        v4::Sort3DDrawList();
        v4::Draw3DScene(BENCH_SHEET);
        benchmark::ClobberMemory();
    }
    vertexCount = faceCount = 0;
}
BENCHMARK(BM_Legacy3DScene)->Unit(benchmark::kMicrosecond);

} // namespace
