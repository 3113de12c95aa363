// Tile configuration and the tileset image, tile layers and their cells, parallax, and the scene timer.
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/ImageLoader.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Scene.hpp"
#include "scene/SceneFormats.hpp"
#include "scene/SceneLocal.hpp"

#include <cstring>

using namespace Zelk;

// Indexed by collision path, then by tile. The stored tiles come first, followed by their X
// copies, Y copies and XY copies, so the orientation is part of the index. LoadTileConfig fills
// all four blocks, here and in tileInfo, and tilesetPixels is laid out in the same order.
CollisionMask Zelk::collisionMasks[CPATH_COUNT][TILE_INDEX_COUNT];
TileInfo Zelk::tileInfo[CPATH_COUNT][TILE_INDEX_COUNT];

// Entry n of tileLayers and entry n of layerStorage belong together; OwnStorage relies on the two
// arrays having matching indices.
TileLayer Zelk::tileLayers[LAYER_COUNT];
LayerStorage Zelk::layerStorage[LAYER_COUNT];

namespace
{

// 16 column heights, 16 solid markers, one ceiling marker, four angles and one flag byte: 16 + 16
// + 1 + 4 + 1 = 38.
#define TILECONFIG_RECORD_SIZE (38)
#define TILECONFIG_SIZE        (CPATH_COUNT * TILE_STORED_COUNT * TILECONFIG_RECORD_SIZE)

// ((factor * screenPos) << 8) + scroll, then >> 16: done in wrapping 32-bit arithmetic, as the record's
// fields are 32 bits wide, with an arithmetic shift at the end.
inline int32 ParallaxPixel(int32 factor, int32 screenPos, int32 scroll)
{
    // A factor of 0x100 follows the screen pixel for pixel: (256 * 10) << 8 is 0xA0000, which
    // shifts down to 10, while 0x80 gives 5. The scroll value is added before the shift, so its
    // low 16 bits are a fraction of a pixel.
    uint32 value = (((uint32)factor * (uint32)screenPos) << 8) + (uint32)scroll;
    return (int32)value >> 16;
}

// Whole pixels to 16.16 fixed point. Just the low 16 bits of the count survive: 70000 pixels come
// out as 4464.
inline int32 ShiftUp16(int32 pixels) { return (int32)((uint32)pixels << 16); }

// The loader's record of the layer's blocks, when the layer still uses them.
inline const LayerStorage *OwnStorage(const TileLayer *layer)
{
    // The layer may be any object a caller passes in, so the addresses are compared as integers.
    // The remainder test also turns away a pointer into the middle of an array element, which
    // would otherwise be paired with the wrong record.
    uintptr_t address = (uintptr_t)layer;
    uintptr_t start   = (uintptr_t)tileLayers;
    if (address < start || address >= start + sizeof(tileLayers) || (address - start) % sizeof(TileLayer))
        return nullptr;
    return &layerStorage[(address - start) / sizeof(TileLayer)];
}

// Whether the line-scroll table holds an entry for every pixel line and column of the layer.
bool32 LineScrollUsable(const TileLayer *layer)
{
    if (!layer->lineScroll)
        return false;
    // The table has one byte per pixel, and the longer side decides because horizontal layers
    // index it by line and vertical ones by column: 64 x 32 tiles need 64 * 16 = 1024 bytes. A
    // table that is not the loader's has no recorded size and is accepted as it is.
    const LayerStorage *store = OwnStorage(layer);
    uint32 needed             = (uint32)(layer->xsize > layer->ysize ? layer->xsize : layer->ysize) * 16;
    return !(store && store->lineScroll == layer->lineScroll && needed > store->lineScrollSize);
}

} // namespace

void Zelk::ResetTileLayers(uint8 drawGroup)
{
    // Zero sizes and null layouts make ProcessParallax, the renderers and the tile accessors pass
    // over these layers until they are filled again.
    memset(tileLayers, 0, sizeof(tileLayers));
    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        for (int32 s = 0; s < SCREEN_COUNT; ++s) tileLayers[l].drawGroup[s] = drawGroup;
        // The tracking owners let go as well, so the old blocks are reclaimed with the rest.
        DropOwner(DATASET_STG, (void **)&layerStorage[l].layout);
        DropOwner(DATASET_STG, (void **)&layerStorage[l].lineScroll);
        // With null pointers in the record, a layout that game logic installs later no longer
        // matches it and is not measured against the size of the old block.
        layerStorage[l] = LayerStorage{};
    }
}

// Whether every cell (y << widthShift) + x with x < xsize and y < ysize, and the whole power-of-two
// area the rotozoom renderer reads, lies inside the layer's layout. Game logic may rewrite the sizes
// and shifts; a layout of the loader's is checked against its real size.
bool32 Zelk::LayoutUsable(const TileLayer *layer)
{
    if (!layer->layout || !layer->xsize || !layer->ysize)
        return false;
    // Bounding the shifts keeps the 32-bit shifts below defined, and the largest area, 1 << 32
    // cells, still fits the 64-bit product.
    if (layer->widthShift > 16 || layer->heightShift > 16)
        return false;
    // A row wider than its stride would run into the next row. With widthShift 6 a layer can be at
    // most 64 cells wide.
    if (layer->xsize > (1u << layer->widthShift) || layer->ysize > (1u << layer->heightShift))
        return false;
    // The full power-of-two area is what counts, not xsize * ysize: a 40 x 20 layer with shifts 6
    // and 5 needs 64 * 32 = 2048 cells.
    const LayerStorage *store = OwnStorage(layer);
    if (store && store->layout == layer->layout && (((uint64)1 << layer->widthShift) << layer->heightShift) > store->layoutCells)
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tile configuration and the tileset

void Zelk::LoadTileConfig(const char *filePath)
{
    if (!filePath)
        return;
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, filePath, FMODE_RB))
        return;
    if ((uint32)ReadInt32(&info, false) != TILECONFIG_SIGNATURE) {
        PrintLog(PRINT_NORMAL, "Refused %s: wrong signature, not a tile configuration", filePath);
        CloseFile(&info);
        return;
    }

    uint8 *data    = nullptr;
    // The file can be closed right after this, since the decompressed bytes sit in their own
    // temporary block. That block has to last until the records are decoded and is released before
    // the flipped copies are built, which read just the tables.
    uint32 present = ReadCompressedBlock(&info, &data, TILECONFIG_SIZE);
    CloseFile(&info);
    if (!data)
        return; // no buffer: the tables stay as they are

    for (int32 p = 0; p < CPATH_COUNT; ++p) {
        for (int32 t = 0; t < TILE_STORED_COUNT; ++t) {
            uint32 offset = (uint32)(p * TILE_STORED_COUNT + t) * TILECONFIG_RECORD_SIZE;
            // A tile past the data the stream gave has no solid column.
            uint8 record[TILECONFIG_RECORD_SIZE] = {};
            // A record counts only when it is complete. With 100 bytes present, the records at 0
            // and 38 are copied, but the one at 76 would end at 114 and stays zero, so its masks
            // all become 0xFF.
            if (offset + TILECONFIG_RECORD_SIZE <= present)
                memcpy(record, data + offset, TILECONFIG_RECORD_SIZE);
            const uint8 *heights = record;
            const uint8 *solid   = record + 16;
            bool32 ceiling       = record[32];

            TileInfo *angles   = &tileInfo[p][t];
            angles->floorAngle = record[33];
            angles->lWallAngle = record[34];
            angles->rWallAngle = record[35];
            angles->roofAngle  = record[36];
            angles->flag       = record[37];

            CollisionMask *mask = &collisionMasks[p][t];
            for (int32 x = 0; x < 16; ++x) {
                // 0xFF means that this column has no surface, in the wall masks below as well as
                // here.
                if (!solid[x]) {
                    mask->floorMasks[x] = 0xFF;
                    mask->roofMasks[x]  = 0xFF;
                }
                else if (ceiling) {
                    // A ceiling tile is solid from row 0 down to the stored height, so the height
                    // is its lower surface and its upper surface is row 0. The other case is solid
                    // from the height down to row 15.
                    mask->roofMasks[x]  = heights[x];
                    mask->floorMasks[x] = 0;
                }
                else {
                    mask->floorMasks[x] = heights[x];
                    mask->roofMasks[x]  = 15;
                }
            }
            // The wall masks are not stored in the file; they come from the same shape, as the
            // first and last solid column of each row. With floor heights of 15 - x, row 12 is
            // solid from x = 3 on, giving 3 and 15. Gaps between the two columns are not recorded.
            for (int32 y = 0; y < 16; ++y) {
                int32 first = -1, last = -1;
                for (int32 x = 0; x < 16; ++x) {
                    bool isSolid = solid[x] && (ceiling ? y <= heights[x] : y >= heights[x]);
                    if (!isSolid)
                        continue;
                    if (first < 0)
                        first = x;
                    last = x;
                }
                mask->lWallMasks[y] = first < 0 ? 0xFF : (uint8)first;
                mask->rWallMasks[y] = last < 0 ? 0xFF : (uint8)last;
            }
        }
    }
    ReleaseBlock(&data);

    // 0xFF must pass through unchanged: 15 - 255 would wrap to 16 and no longer read as "no
    // surface". Other positions are reflected within the tile, 3 becoming 12.
    auto mirror = [](uint8 v) -> uint8 { return v == 0xFF ? 0xFF : (uint8)(15 - v); };
    for (int32 p = 0; p < CPATH_COUNT; ++p) {
        // X copies of the stored tiles, Y copies of the stored tiles, X copies of the Y copies.
        for (int32 pass = 0; pass < 3; ++pass) {
            // The last pass reads the Y copies written by the second one, so the order of the
            // passes matters.
            bool flipX     = pass != 1;
            int32 srcBase  = pass == 2 ? 2 * TILE_STORED_COUNT : 0;
            int32 dstBase  = (pass + 1) * TILE_STORED_COUNT;
            for (int32 t = 0; t < TILE_STORED_COUNT; ++t) {
                const CollisionMask *src = &collisionMasks[p][srcBase + t];
                const TileInfo *srcInfo  = &tileInfo[p][srcBase + t];
                CollisionMask *dst       = &collisionMasks[p][dstBase + t];
                TileInfo *dstInfo        = &tileInfo[p][dstBase + t];
                for (int32 i = 0; i < 16; ++i) {
                    // Flipping in X reverses the order of the columns, and the left and right
                    // walls trade places. A row with walls 3 and 15 becomes 0 and 12.
                    if (flipX) {
                        dst->floorMasks[i] = src->floorMasks[15 - i];
                        dst->roofMasks[i]  = src->roofMasks[15 - i];
                        dst->lWallMasks[i] = mirror(src->rWallMasks[i]);
                        dst->rWallMasks[i] = mirror(src->lWallMasks[i]);
                    }
                    else {
                        // Flipping in Y turns the roof into the floor. A ceiling tile solid down
                        // to row 5 has roof 5 and floor 0, so its copy gets floor 10 and roof 15,
                        // just like a floor tile of height 10.
                        dst->floorMasks[i] = mirror(src->roofMasks[i]);
                        dst->roofMasks[i]  = mirror(src->floorMasks[i]);
                        dst->lWallMasks[i] = src->lWallMasks[15 - i];
                        dst->rWallMasks[i] = src->rWallMasks[15 - i];
                    }
                }
                if (flipX) {
                    // Angles are bytes and wrap at 256, so 0x20 negates to 0xE0. The wall angles
                    // are exchanged along with the wall masks.
                    dstInfo->floorAngle = (uint8)-srcInfo->floorAngle;
                    dstInfo->lWallAngle = (uint8)-srcInfo->rWallAngle;
                    dstInfo->rWallAngle = (uint8)-srcInfo->lWallAngle;
                    dstInfo->roofAngle  = (uint8)-srcInfo->roofAngle;
                }
                else {
                    // Here floor and roof exchange angles while each wall keeps its side;
                    // subtracting from 0x80 reflects the angle vertically, so a roof angle of 0x80
                    // becomes a floor angle of 0.
                    dstInfo->floorAngle = (uint8)(0x80 - srcInfo->roofAngle);
                    dstInfo->roofAngle  = (uint8)(0x80 - srcInfo->floorAngle);
                    dstInfo->lWallAngle = (uint8)(0x80 - srcInfo->lWallAngle);
                    dstInfo->rWallAngle = (uint8)(0x80 - srcInfo->rWallAngle);
                }
                dstInfo->flag = srcInfo->flag;
            }
        }
    }
}

namespace
{

// A tileset is one column of 16-pixel tiles, at most as many as the stored orientation holds.
bool32 AdmitSceneTileset(const IndexedImageRequest *request, int32 width, int32 height)
{
    // 16384 rows are 1024 tiles of 16 rows, or 262144 pixels. A shorter image is admitted too.
    if (width == 16 && height <= 16384)
        return true;
    PrintLog(PRINT_NORMAL, "Refused %s: a tileset is 16 pixels wide and at most 16384 high, not %dx%d", request->path, width, height);
    return false;
}

} // namespace

void Zelk::LoadStageGIF(const char *filePath)
{
    if (!filePath)
        return;
    // The decoder writes width x height indices into the stored orientation; the flipped copies
    // follow it.
    const IndexedImageRequest request = { .path = filePath, .admit = AdmitSceneTileset, .pixels = tilesetPixels, .capacity = TILESET_SIZE };
    IndexedImage image;
    // When loading fails, the palette and the flipped copies are left as they were.
    if (!LoadIndexedImage(&request, &image))
        return;

    // Bit r stands for colours r * 16 to r * 16 + 15 of bank 0. Rows marked by the stage or the
    // global palette keep their colours, and the image fills the rest: a mask of 0x0003 protects
    // colours 0 to 31.
    uint16 suppliedRows = activeStageRows[0] | activeGlobalRows[0];
    for (int32 r = 0; r < 16; ++r) {
        if (suppliedRows & (1 << r))
            continue;
        for (int32 c = 0; c < 16; ++c) fullPalette[0][r * 16 + c] = PackRGB565(image.palette[r * 16 + c]);
    }

    // Building the flipped copies here lets the renderers pick an orientation through the cell
    // index alone, with no flip logic per pixel. The work is repeated for every stored tile
    // whenever a tileset is loaded.
    for (int32 t = 0; t < TILE_STORED_COUNT; ++t) {
        const uint8 *plain = &tilesetPixels[t * TILE_PIXELS];
        uint8 *flipX       = &tilesetPixels[TILESET_SIZE + t * TILE_PIXELS];
        uint8 *flipY       = &tilesetPixels[TILESET_SIZE * 2 + t * TILE_PIXELS];
        uint8 *flipXY      = &tilesetPixels[TILESET_SIZE * 3 + t * TILE_PIXELS];
        for (int32 y = 0; y < 16; ++y) {
            const uint8 *row = plain + y * 16;
            memcpy(flipY + (15 - y) * 16, row, 16);
            for (int32 x = 0; x < 16; ++x) {
                flipX[y * 16 + 15 - x]          = row[x];
                // For x = 2, y = 5 the source pixel 82 goes to 93 in the X copy, 162 in the Y copy
                // and 173 in the XY copy.
                flipXY[(15 - y) * 16 + 15 - x] = row[x];
            }
        }
    }
}

// Modes 0 to 3 run floor, left wall, roof, right wall, the same order as in SetTileAngle; another
// mode gives 0, which cannot be told from a real angle of 0. Just the lowest bit of cPlane counts.
uint8 Zelk::GetTileAngle(uint16 tile, uint8 cPlane, uint8 cMode)
{
    const TileInfo *info = &tileInfo[cPlane & 1][tile & 0xFFF];
    switch (cMode) {
        case 0: return info->floorAngle;
        case 1: return info->lWallAngle;
        case 2: return info->roofAngle;
        case 3: return info->rWallAngle;
        default: return 0;
    }
}

void Zelk::SetTileAngle(uint16 tile, uint8 cPlane, uint8 cMode, uint8 angle)
{
    TileInfo *info = &tileInfo[cPlane & 1][tile & 0x3FF];
    switch (cMode) {
        case 0: info->floorAngle = angle; break;
        case 1: info->lWallAngle = angle; break;
        case 2: info->roofAngle = angle; break;
        case 3: info->rWallAngle = angle; break;
        default: break;
    }
}

uint8 Zelk::GetTileFlags(uint16 tile, uint8 cPlane) { return tileInfo[cPlane & 1][tile & 0x3FF].flag; }

void Zelk::SetTileFlags(uint16 tile, uint8 cPlane, uint8 flag) { tileInfo[cPlane & 1][tile & 0x3FF].flag = flag; }

// ---------------------------------------------------------------------------------------------
// Tile layers

TileLayer *Zelk::GetTileLayer(uint16 layerID) { return layerID < LAYER_COUNT ? &tileLayers[layerID] : nullptr; }

// The first layer with a matching hash wins. A result of -1 passed on as a uint16 layerID becomes
// 65535, which the bounds checks of the functions below turn away.
int32 Zelk::GetTileLayerID(const char *name)
{
    if (!name)
        return -1;
    uint32 hash[4];
    HashName(hash, name);
    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        if (HashMD5Equal(tileLayers[l].nameHash, hash))
            return l;
    }
    return -1;
}

// An unknown layer leaves *size untouched, so the caller should set it beforehand if the ID may be
// out of range.
void Zelk::GetLayerSize(uint16 layerID, Vector2 *size, bool32 usePixelUnits)
{
    if (layerID >= LAYER_COUNT || !size)
        return;
    const TileLayer *layer = &tileLayers[layerID];
    size->x                = usePixelUnits ? layer->xsize * 16 : layer->xsize;
    size->y                = usePixelUnits ? layer->ysize * 16 : layer->ysize;
}

// -1 means that there is no such cell, whereas an empty cell is returned as 65535, because the
// uint16 value 0xFFFF is widened without a sign. Callers have to test for both.
int32 Zelk::GetTile(uint16 layerID, int32 tileX, int32 tileY)
{
    if (layerID >= LAYER_COUNT)
        return -1;
    const TileLayer *layer = &tileLayers[layerID];
    if (tileX < 0 || tileY < 0 || tileX >= layer->xsize || tileY >= layer->ysize || !LayoutUsable(layer))
        return -1;
    // Rows are 1 << widthShift cells apart, not xsize: with widthShift 6, cell (3, 2) is at 2 * 64
    // + 3 = 131.
    return layer->layout[((uint32)tileY << layer->widthShift) + tileX];
}

void Zelk::SetTile(uint16 layerID, int32 tileX, int32 tileY, uint16 tile)
{
    if (layerID >= LAYER_COUNT)
        return;
    TileLayer *layer = &tileLayers[layerID];
    if (tileX < 0 || tileY < 0 || tileX >= layer->xsize || tileY >= layer->ysize || !LayoutUsable(layer))
        return;
    layer->layout[((uint32)tileY << layer->widthShift) + tileX] = tile;
}

ScanlineInfo *Zelk::GetScanlines() { return scanlines; }

// A start outside either layer cancels the whole copy, while a size that reaches too far is merely
// clipped.
void Zelk::CopyTileLayer(uint16 dstLayerID, int32 dstStartX, int32 dstStartY, uint16 srcLayerID, int32 srcStartX, int32 srcStartY,
                         int32 countX, int32 countY)
{
    if (dstLayerID >= LAYER_COUNT || srcLayerID >= LAYER_COUNT)
        return;
    TileLayer *dst       = &tileLayers[dstLayerID];
    const TileLayer *src = &tileLayers[srcLayerID];
    if (dstStartX < 0 || dstStartY < 0 || srcStartX < 0 || srcStartY < 0)
        return;
    if (dstStartX >= dst->xsize || dstStartY >= dst->ysize || srcStartX >= src->xsize || srcStartY >= src->ysize)
        return;
    if (!LayoutUsable(dst) || !LayoutUsable(src))
        return;

    // The width is cut to what remains in both layers: 10 columns starting at column 60 of a
    // 64-wide target become 4. A zero or negative count passes through the clipping and ends at
    // the check below.
    int32 width  = countX;
    width        = width < dst->xsize - dstStartX ? width : dst->xsize - dstStartX;
    width        = width < src->xsize - srcStartX ? width : src->xsize - srcStartX;
    int32 height = countY;
    height       = height < dst->ysize - dstStartY ? height : dst->ysize - dstStartY;
    height       = height < src->ysize - srcStartY ? height : src->ysize - srcStartY;
    if (width <= 0 || height <= 0)
        return;

    // Rows go top to bottom, so copying a layer onto itself one row lower repeats the first source
    // row all the way down. Each side uses its own widthShift, as the two strides may differ.
    for (int32 y = 0; y < height; ++y) {
        uint16 *dstRow       = &dst->layout[((uint32)(dstStartY + y) << dst->widthShift) + dstStartX];
        const uint16 *srcRow = &src->layout[((uint32)(srcStartY + y) << src->widthShift) + srcStartX];
        // Cell by cell, left to right: an overlapping copy within one layer reads what it wrote.
        for (int32 x = 0; x < width; ++x) dstRow[x] = srcRow[x];
    }
}

// Fills the shared scanlines table for one layer on the current screen, and the DrawLayer
// functions then read it. Each layer has to be drawn before the table is filled for the next one.
// An early return leaves the previous contents in place.
void Zelk::ProcessParallax(TileLayer *layer)
{
    if (!layer || !layer->xsize || !layer->ysize || !currentScreen)
        return;

    const ScreenInfo *screen = currentScreen;
    const int32 px           = screen->position.x;
    const int32 py           = screen->position.y;
    // The table holds one entry per line of the tallest and per column of the widest screen.
    const int32 width  = screen->size.x < 0 ? 0 : (screen->size.x > SCANLINE_COUNT ? SCANLINE_COUNT : screen->size.x);
    const int32 height = screen->size.y < 0 ? 0 : (screen->size.y > SCREEN_YSIZE ? SCREEN_YSIZE : screen->size.y);
    const int32 W      = layer->xsize * 16;
    const int32 H      = layer->ysize * 16;
    // Game logic can change the count, so it is capped to the array. Bands beyond it keep their
    // earlier tilePos.
    const int32 bands  = layer->scrollInfoCount < SCROLLINFO_COUNT ? layer->scrollInfoCount : SCROLLINFO_COUNT;
    ScanlineInfo *line = scanlines;

    switch (layer->type) {
        case LAYER_HSCROLL:
        case LAYER_BASIC: {
            if (!LineScrollUsable(layer))
                return;
            // Each band's position is worked out once and then shared by the lines that refer to
            // it. With factor 0x100, a screen at -100 over a layer 1024 pixels wide gives 924.
            for (int32 b = 0; b < bands; ++b) {
                ScrollInfo *band = &layer->scrollInfo[b];
                band->tilePos    = ShiftUp16(WrapMod(ParallaxPixel(band->parallaxFactor, px, band->scrollPos), W));
            }
            int32 y = WrapMod(ParallaxPixel(layer->parallaxFactor, py, layer->scrollPos), H);
            // Basic layers ignore deformation. DrawLayerBasic takes the y of the first clipped
            // line and one x per tile row, so a band change inside a tile row has no effect until
            // the next row.
            if (layer->type == LAYER_BASIC) {
                for (int32 l = 0; l < height; ++l, ++line) {
                    line->position.x = layer->scrollInfo[layer->lineScroll[y]].tilePos;
                    line->position.y = ShiftUp16(y);
                    if (++y >= H)
                        y = 0;
                }
                return;
            }

            // Lines above the water line deform by one table, the rest by the other; the water line is
            // kept inside the screen so the two runs cover it exactly.
            const int32 water = screen->waterDrawPos < 0 ? 0 : (screen->waterDrawPos > height ? height : screen->waterDrawPos);
            // y and line carry on from the first run into the second. With 240 lines, a water
            // position of 300 is cut to 240 and leaves the second run empty; a negative one leaves
            // the first run empty.
            for (int32 run = 0; run < 2; ++run) {
                const int32 *deformation = run ? layer->deformationDataW : layer->deformationData;
                // Starting from y ties the wave to the layer's lines instead of the screen's. An
                // offset of 500 with y = 20 starts at 520 & 0x1FF = 8.
                uint32 i          = ((uint32)(run ? layer->deformationOffsetW : layer->deformationOffset) + (uint32)y) & 0x1FF;
                const int32 first = run ? water : 0;
                const int32 last  = run ? height : water;
                for (int32 l = first; l < last; ++l, ++line) {
                    const ScrollInfo *band = &layer->scrollInfo[layer->lineScroll[y]];
                    uint32 x               = (uint32)band->tilePos;
                    // The sum may leave the layer's width; DrawLayerHScroll wraps it again when
                    // drawing.
                    if (band->deform)
                        x += (uint32)deformation[i] << 16;
                    line->position.x = (int32)x;
                    line->position.y = ShiftUp16(y);
                    ++i; // a start below 512 plus at most 240 lines stays inside the 1024 entries
                    if (++y >= H)
                        y = 0;
                }
            }
            break;
        }

        // The axes trade roles here: the table holds one entry per screen column, lineScroll is
        // indexed by the layer's pixel column, and a band's tilePos supplies y.
        case LAYER_VSCROLL: {
            if (!LineScrollUsable(layer))
                return;
            for (int32 b = 0; b < bands; ++b) {
                ScrollInfo *band = &layer->scrollInfo[b];
                band->tilePos    = ShiftUp16(ParallaxPixel(band->parallaxFactor, py, band->scrollPos) % H);
            }
            int32 x = WrapMod(ParallaxPixel(layer->parallaxFactor, px, layer->scrollPos), W);
            for (int32 c = 0; c < width; ++c, ++line) {
                line->position.x = ShiftUp16(x);
                line->position.y = layer->scrollInfo[layer->lineScroll[x]].tilePos;
                if (++x >= W)
                    x = 0;
            }
            break;
        }

        // Sets up a plain, unrotated view: 0x10000 moves one layer pixel per screen pixel.
        // GetScanlines gives access to the same table, where these values can be replaced before
        // drawing.
        case LAYER_ROTOZOOM: {
            const int32 x0 = WrapMod(ParallaxPixel(layer->parallaxFactor, px, layer->scrollPos), W);
            const int32 y0 = WrapMod(ParallaxPixel(layer->parallaxFactor, py, layer->scrollPos), H);
            for (int32 l = 0; l < height; ++l, ++line) {
                line->position.x = ShiftUp16(x0);
                line->position.y = ShiftUp16((y0 + l) & 0xFFFF);
                line->deform.x   = 0x10000;
                line->deform.y   = 0;
            }
            break;
        }

        default: break;
    }
}

// Every call is one step for all layers, independent of any screen, so calling it once per screen
// would multiply the speed. A speed of 0x8000 moves one pixel every two calls.
void Zelk::ProcessParallaxAutoScroll()
{
    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        TileLayer *layer = &tileLayers[l];
        if (!layer->layout)
            continue;
        // Adding as unsigned lets a position that scrolls for a long time wrap around without
        // signed overflow.
        layer->scrollPos = (int32)((uint32)layer->scrollPos + (uint32)layer->scrollSpeed);
        int32 bands      = layer->scrollInfoCount < SCROLLINFO_COUNT ? layer->scrollInfoCount : SCROLLINFO_COUNT;
        for (int32 b = 0; b < bands; ++b) {
            ScrollInfo *band = &layer->scrollInfo[b];
            band->scrollPos  = (int32)((uint32)band->scrollPos + (uint32)band->scrollSpeed);
        }
    }
}

void Zelk::ProcessSceneTimer()
{
    if (!sceneInfo.timeEnabled)
        return;

    // The sum is taken in 64 bits so that a large counter cannot overflow. Since the rollover
    // happens at 5900 or more, the counter can restart as low as -25; from 0, successive seconds
    // take 60, 61, 60 and 60 updates.
    if ((int64)sceneInfo.timeCounter + 100 <= 5999) {
        sceneInfo.timeCounter += 100;
    }
    else {
        // 5925 rather than 6000: a timer second lasts 60 or 61 updates, 60.25 on average.
        sceneInfo.timeCounter = (int32)((int64)sceneInfo.timeCounter - 5925);
        if (++sceneInfo.seconds > 59) {
            sceneInfo.seconds = 0;
            // Minutes wrap as well: one second after 59:59 the clock shows 0:00 again, with no
            // hour kept.
            if (++sceneInfo.minutes > 59)
                sceneInfo.minutes = 0;
        }
    }
    // The field holds hundredths of a second: 5999 / 60 is 99. Integer division rounds toward
    // zero, so a counter of -25 gives 0 and not a wrapped byte.
    sceneInfo.milliseconds = (uint8)(sceneInfo.timeCounter / 60);
}
