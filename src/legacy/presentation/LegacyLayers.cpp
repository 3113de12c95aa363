// The legacy tile-layer renderers: horizontal and vertical line scroll, the perspective floor and sky.

#include "legacy/presentation/LegacyLayers.hpp"
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingKernels.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawingLocal.hpp"
#include "legacy/stages/LegacyStage.hpp"

using namespace Zelk;

int32 Legacy::waterDrawPos = 0;

namespace Zelk::Legacy
{
namespace
{

constexpr int32 tileSide      = 16;
constexpr int32 tilePixels    = tileSide * tileSide;
constexpr int32 chunkSide     = 128;
constexpr int32 chunkTileSide = 8;
// The floor tile map covers 256 x 256 tiles: a perspective plane reads no further.
constexpr int64 floorMapPixels = 0x100 * tileSide;

// What a renderer draws: a slot's layer, its size in pixels, and the frame.
struct SlotDraw {
    TileLayer *layer;
    int32 layerID;
    int32 width, height;
    FrameView frame;
};

// False when the slot names no layer, the layer is empty or there is no frame.
bool OpenSlot(int32 slot, SlotDraw *draw)
{
    if (slot < 0 || slot >= LEGACY_LAYER_SLOTS || activeTileLayers[slot] >= LEGACY_LAYER_COUNT || !GetFrame(&draw->frame))
        return false;
    draw->layerID = activeTileLayers[slot];
    draw->layer   = &stageLayouts[draw->layerID];
    draw->width   = draw->layer->xsize * chunkSide;
    draw->height  = draw->layer->ysize * chunkSide;
    return draw->width && draw->height;
}

// The first pixel of tile t of the chunk tiles, null when t or its pixels lie outside the tables.
inline const uint8 *TilePixels(uint32 t)
{
    if (t >= LEGACY_CHUNKTILE_COUNT)
        return nullptr;
    const uint32 pos = (uint32)tiles128x128.gfxDataPos[t];
    return pos <= LEGACY_TILESHEET_SIZE - tilePixels ? &tilesetGFXData[pos] : nullptr;
}

// The tile of row tileRow, column tileCol of a chunk, or an index past the table for a chunk number
// past the stage's chunks.
inline uint32 ChunkTile(uint16 chunk, int32 tileRow, int32 tileCol)
{
    return chunk < LEGACY_CHUNK_COUNT ? (uint32)chunk * LEGACY_CHUNK_TILES + tileRow * chunkTileSide + tileCol : LEGACY_CHUNKTILE_COUNT;
}

// Pixel (px, py) of tile t as its direction shows it: 0 as stored, 1 mirrored left-right, 2 upside
// down, 3 both.
inline uint8 TilePixel(uint32 t, int32 px, int32 py)
{
    const uint8 *pixels = TilePixels(t);
    if (!pixels)
        return 0;
    const uint8 dir = tiles128x128.direction[t];
    return pixels[((dir & 2) ? 15 - py : py) * tileSide + ((dir & 1) ? 15 - px : px)];
}

// v modulo m (m > 0), never negative.
inline int32 Wrap(int64 v, int64 m)
{
    v %= m;
    return (int32)(v < 0 ? v + m : v);
}

// A parallax line position: the camera's share by the factor plus the automatic scroll, within the
// layer's size (the remainder keeps the dividend's sign).
inline int32 ParallaxPosition(int32 camera, int32 factor, int32 scrollPos, int32 size)
{
    return (int32)(((((int64)camera * factor) >> 8) + (scrollPos >> 16)) % size);
}

// A layer's own automatic scroll, one step on: back by one wrap past the wrap, forward by one below
// 0, and into range whatever the speed.
int32 StepLayerScroll(int32 scrollPos, int32 scrollSpeed, int32 chunks)
{
    const int64 wrap = (int64)chunks << 23;
    int64 pos = (int64)scrollPos + scrollSpeed;
    if (pos > wrap)
        pos -= wrap;
    else if (pos < 0)
        pos += wrap;
    if (pos < 0 || pos > wrap)
        pos = Wrap(pos, wrap);
    return (int32)pos;
}

// One draw's step of background layer `layerID`'s automatic scroll: the stored position takes the
// wrapped step, and the result is the position without the wrap below 0, which only wraps above the
// layer's size. The line a layer starts on is a remainder with the sign of the scroll, and its
// deformation start comes from that signed line, so a layer scrolled back past its start keeps
// reading the tables where the unwrapped scroll puts it. Past the 32-bit range the unwrapped
// position drops whole turns of the layer, its sign kept.
int32 AdvanceLayerScroll(int32 layerID, TileLayer *layer, int32 chunks)
{
    LayerScrollTrack &track = layerScrollTracks[layerID];
    const int64 wrap = (int64)chunks << 23;
    if (track.stored != layer->scrollPos || ((int64)track.unwrapped - track.stored) % wrap != 0)
        track.unwrapped = layer->scrollPos;
    int64 unwrapped = (int64)track.unwrapped + layer->scrollSpeed;
    if (unwrapped > wrap)
        unwrapped -= wrap;
    if (unwrapped < INT32_MIN || unwrapped > INT32_MAX)
        unwrapped %= wrap;
    layer->scrollPos = StepLayerScroll(layer->scrollPos, layer->scrollSpeed, chunks);
    track            = { layer->scrollPos, (int32)unwrapped };
    return track.unwrapped;
}

// One layer line (or column) on: the pixel within the tile, then the tile within the chunk, then
// the chunk, which wraps at `chunks` and takes the line-scroll position back to 0 with it.
inline void StepWalk(int32 *pixel, int32 *tile, int32 *chunk, int32 chunks, int32 *lineScrollPos)
{
    ++*lineScrollPos;
    if (++*pixel < tileSide)
        return;
    *pixel = 0;
    if (++*tile < chunkTileSide)
        return;
    *tile = 0;
    if (++*chunk >= chunks) {
        *chunk         = 0;
        *lineScrollPos = 0;
    }
}

// A deformation table from entry (a + b) & 255 on.
inline const int32 *DeformFrom(const int32 *table, int64 a, int64 b) { return table + ((uint64)(a + b) & 0xFF); }

// One frame line of a horizontal layer from layer pixel x of layer line (chunkRow, tileRow, py):
// whole tile rows of the plane's tiles, the first and the last partial, the chunk columns wrapping.
void DrawLayerLine(uint16 *out, int32 count, const TileLayer &layer, int32 chunkRow, int32 tileRow, int32 py, int32 x, uint8 plane,
                   const uint16 *palette, const InkState &ink, const InkLanes &lanes)
{
    const uint16 *chunks = &layer.tiles[chunkRow * LEGACY_LAYER_SIZE];
    int32 chunkCol = x / chunkSide, tileCol = (x / tileSide) % chunkTileSide, px = x % tileSide;
    for (int32 done = 0; done < count;) {
        const int32 run = tileSide - px < count - done ? tileSide - px : count - done;
        const uint32 t = ChunkTile(chunks[chunkCol], tileRow, tileCol);
        if (t < LEGACY_CHUNKTILE_COUNT && tiles128x128.visualPlane[t] == plane) {
            if (const uint8 *pixels = TilePixels(t)) {
                const uint8 dir = tiles128x128.direction[t];
                const uint8 *row = pixels + ((dir & 2) ? 15 - py : py) * tileSide;
                if (dir & 1)
                    InkIndexRow<INK_NONE, true>(out + done, row + 15 - px, run, palette, ink, lanes);
                else
                    InkIndexRow<INK_NONE, false>(out + done, row + px, run, palette, ink, lanes);
            }
        }
        done += run;
        px = 0;
        if (++tileCol == chunkTileSide) {
            tileCol = 0;
            if (++chunkCol >= layer.xsize)
                chunkCol = 0;
        }
    }
}

// One frame column of a vertical layer from layer pixel y of layer column (chunkCol, tileCol, px),
// down the whole frame, the chunk rows wrapping.
void DrawLayerColumn(uint16 *out, int32 pitch, const TileLayer &layer, int32 chunkCol, int32 tileCol, int32 px, int32 y, uint8 plane,
                     const uint16 *palette)
{
    int32 chunkRow = y / chunkSide, tileRow = (y / tileSide) % chunkTileSide, py = y % tileSide;
    for (int32 done = 0; done < frameLines;) {
        const int32 run = tileSide - py < frameLines - done ? tileSide - py : frameLines - done;
        const uint32 t = ChunkTile(layer.tiles[chunkRow * LEGACY_LAYER_SIZE + chunkCol], tileRow, tileCol);
        if (t < LEGACY_CHUNKTILE_COUNT && tiles128x128.visualPlane[t] == plane) {
            if (const uint8 *pixels = TilePixels(t)) {
                const uint8 dir = tiles128x128.direction[t];
                const uint8 *column = pixels + ((dir & 1) ? 15 - px : px);
                const int32 rowStep = (dir & 2) ? -tileSide : tileSide;
                const uint8 *src = column + ((dir & 2) ? 15 - py : py) * tileSide;
                uint16 *dst = out + (int64)done * pitch;
                for (int32 i = 0; i < run; ++i, src += rowStep, dst += pitch) {
                    if (*src)
                        *dst = palette[*src];
                }
            }
        }
        done += run;
        py = 0;
        if (++tileRow == chunkTileSide) {
            tileRow = 0;
            if (++chunkRow >= layer.ysize)
                chunkRow = 0;
        }
    }
}

// Samples of one perspective row: sample k at plane position (X + k * stepX, Z + k * stepZ), 12
// fractional bits, lands on row pixel k >> Shift. Samples outside the layer (and the floor map)
// leave their pixel; the ones inside form one run.
template <int32 Shift>
void PlaneRow(uint16 *out, int32 samples, int64 X, int64 Z, int64 stepX, int64 stepZ, int64 limitX, int64 limitZ, const uint16 *palette)
{
    int64 fx, lx, fz, lz;
    LinearRun(X, stepX, 0, limitX << 12, samples, &fx, &lx);
    LinearRun(Z, stepZ, 0, limitZ << 12, samples, &fz, &lz);
    const int64 first = fx > fz ? fx : fz, last = lx < lz ? lx : lz;
    X += first * stepX;
    Z += first * stepZ;
    for (int64 k = first; k < last; ++k, X += stepX, Z += stepZ) {
        const uint32 t = tile3DFloorBuffer[(Z >> 16) * 0x100 + (X >> 16)];
        const uint8 index = TilePixel(t, (int32)(X >> 12) & 15, (int32)(Z >> 12) & 15);
        if (index)
            out[k >> Shift] = palette[index];
    }
}

// The perspective plane both 3D layers draw: rows 132-239, `steps` steps from firstStep, two steps a
// row for the sky. Floor and sky differ in their divisors, step shifts, start column and sampling.
template <bool Sky> void DrawPlaneLayer(int32 slot)
{
    SlotDraw draw;
    if (!OpenSlot(slot, &draw))
        return;
    TileLayer *layer = draw.layer;
    const FrameView &frame = draw.frame;

    const int32 angle = layer->angle & 0x1FF;
    const int64 s = sinM7LookupTable[angle], c = cosM7LookupTable[angle];
    const int64 limitX = (int64)layer->xsize * chunkSide < floorMapPixels ? (int64)layer->xsize * chunkSide : floorMapPixels;
    const int64 limitZ = (int64)layer->ysize * chunkSide < floorMapPixels ? (int64)layer->ysize * chunkSide : floorMapPixels;
    const int32 firstStep = Sky ? 8 : 4, lastStep = Sky ? 223 : 111;
    const int64 startColumn = Sky ? frame.pitch : SCREEN_CENTERX;

    for (int32 i = firstStep; i <= lastStep; ++i) {
        const int32 line = Sky ? 132 + (i - 8) / 2 : 128 + i;
        if (!(i & 1))
            SelectLinePalette(Sky ? line : 132 + (i - 4) / 2);
        const int64 d = layer->ypos / (i * (Sky ? 256 : 512));
        const int64 stepX = (-c * d) >> (Sky ? 9 : 8), stepZ = (s * d) >> (Sky ? 9 : 8);
        const int64 X = (layer->xpos >> 4) + ((3 * s * d) >> 2) - startColumn * stepX;
        const int64 Z = (layer->zpos >> 4) + ((3 * c * d) >> 2) - startColumn * stepZ;
        uint16 *out = frame.pixels + (int64)line * frame.pitch;
        PlaneRow<Sky ? 1 : 0>(out, Sky ? 2 * frame.pitch : frame.pitch, X, Z, stepX, stepZ, limitX, limitZ, activePalette);
    }
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::DrawHLineScrollLayer(int32 slot)
{
    SlotDraw draw;
    if (!OpenSlot(slot, &draw))
        return;
    TileLayer *layer = draw.layer;
    const FrameView &frame = draw.frame;

    const int32 width = draw.width, height = draw.height;
    const int32 *deformA, *deformB;
    int32 y;
    if (draw.layerID == 0) {
        for (int32 e = 0; e < LEGACY_PARALLAX_COUNT; ++e) hParallax.linePos[e] = xScrollOffset;
        deformA  = DeformFrom(bgDeformationData0, yScrollOffset, layer->deformationOffset);
        deformB  = DeformFrom(bgDeformationData1, (int64)yScrollOffset + waterDrawPos, layer->deformationOffsetW);
        y        = yScrollOffset % height;
        lastXSize = -1;
    }
    else {
        const int32 scrollPos = AdvanceLayerScroll(draw.layerID, layer, layer->ysize);
        y       = ParallaxPosition(yScrollOffset, layer->parallaxFactor, scrollPos, height);
        deformA = DeformFrom(bgDeformationData2, y, layer->deformationOffset);
        deformB = DeformFrom(bgDeformationData3, (int64)y + waterDrawPos, layer->deformationOffsetW);
        if (lastXSize != layer->xsize) {
            const int32 wrap = layer->xsize << 23;
            for (int32 e = 0; e < hParallax.entryCount; ++e) {
                if (hParallax.scrollPos[e] > wrap)
                    hParallax.scrollPos[e] -= wrap;
                else if (hParallax.scrollPos[e] < 0)
                    hParallax.scrollPos[e] += wrap;
                hParallax.linePos[e] = ParallaxPosition(xScrollOffset, hParallax.parallaxFactor[e], hParallax.scrollPos[e], width);
            }
            lastXSize = layer->xsize;
        }
    }
    if (y < 0)
        y += height;

    InkState ink;
    SetLegacyInk(&ink, INK_NONE, 0xFF);
    const InkLanes lanes = MakeInkLanes(ink);
    const uint8 plane = slot >= tLayerMidPoint;
    int32 chunkRow = y / chunkSide, tileRow = (y / tileSide) % chunkTileSide, py = y % tileSide, lineScrollPos = y;
    for (int32 line = 0; line < frameLines; ++line) {
        SelectLinePalette(line);
        const uint8 entry = layer->lineScroll[lineScrollPos];
        int64 x = hParallax.linePos[entry];
        const int32 *&deform = line < waterDrawPos ? deformA : deformB;
        if (hParallax.deform[entry])
            x += *deform;
        ++deform;
        // One correction is enough for the positions the parallax gives; a true remainder keeps
        // any deformation inside the layer.
        DrawLayerLine(frame.pixels + (int64)line * frame.pitch, frame.pitch, *layer, chunkRow, tileRow, py, Wrap(x, width), plane, activePalette,
                      ink, lanes);

        StepWalk(&py, &tileRow, &chunkRow, layer->ysize, &lineScrollPos);
    }
}

void Legacy::DrawVLineScrollLayer(int32 slot)
{
    SlotDraw draw;
    if (!OpenSlot(slot, &draw))
        return;
    TileLayer *layer = draw.layer;
    const FrameView &frame = draw.frame;

    const int32 width = draw.width, height = draw.height;
    SelectLinePalette(0);
    // The table is read from its start entry on, one entry a column, wrapping at 256 (entries
    // 256-575 repeat the first ones), so a frame wider than 320 columns stays inside it.
    const int32 *deform;
    uint32 deformPos;
    int64 x;
    if (draw.layerID == 0) {
        vParallax.linePos[0] = yScrollOffset;
        vParallax.deform[0]  = 1;
        deform    = bgDeformationData0;
        deformPos = (uint32)((uint64)((int64)xScrollOffset + layer->deformationOffset) & 0xFF);
        x         = xScrollOffset;
    }
    else {
        const int32 scrollPos = AdvanceLayerScroll(draw.layerID, layer, layer->xsize);
        x         = ParallaxPosition(xScrollOffset, layer->parallaxFactor, scrollPos, width);
        deform    = bgDeformationData2;
        deformPos = (uint32)((uint64)(x + layer->deformationOffset) & 0xFF);
        if (lastYSize != layer->ysize) {
            const int32 wrap = layer->ysize << 23;
            for (int32 e = 0; e < vParallax.entryCount; ++e) {
                if (vParallax.scrollPos[e] > wrap)
                    vParallax.scrollPos[e] -= wrap;
                vParallax.linePos[e] = ParallaxPosition(yScrollOffset, vParallax.parallaxFactor[e], vParallax.scrollPos[e], height);
            }
        }
    }
    lastYSize = layer->ysize;

    const uint8 plane = slot >= tLayerMidPoint;
    const int32 start = Wrap(x, width);
    int32 chunkCol = start / chunkSide, tileCol = (start / tileSide) % chunkTileSide, px = start % tileSide, lineScrollPos = start;
    const int32 columns = SCREEN_XSIZE < frame.pitch ? SCREEN_XSIZE : frame.pitch;
    const uint16 *palette = activePalette;
    for (int32 column = 0; column < columns; ++column) {
        const uint8 entry = layer->lineScroll[lineScrollPos];
        int64 y = vParallax.linePos[entry];
        if (vParallax.deform[entry])
            y += deform[(deformPos + column) & 0xFF];
        DrawLayerColumn(frame.pixels + column, frame.pitch, *layer, chunkCol, tileCol, px, Wrap(y, height), plane, palette);

        StepWalk(&px, &tileCol, &chunkCol, layer->xsize, &lineScrollPos);
    }
}

void Legacy::Draw3DFloorLayer(int32 slot) { DrawPlaneLayer<false>(slot); }

void Legacy::Draw3DSkyLayer(int32 slot) { DrawPlaneLayer<true>(slot); }
