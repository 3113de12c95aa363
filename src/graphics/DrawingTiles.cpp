// Tile drawing: tile maps, animated tiles copied from sheets into the tileset, and tile copies.
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingLocal.hpp"

#include <cstring>

using namespace Zelk;

// ---- tiles ----

void Zelk::DrawTile(uint16 *tiles, int32 countX, int32 countY, Vector2 *position, Vector2 *offset, bool32 screenRelative)
{
    if (!tiles || countX <= 0 || countY <= 0 || !currentScreen)
        return;
    DrawSettings entity;
    GetDrawSettings(&entity);
    if (!position && !entity.hasEntity)
        return;
    const Vector2 pos = position ? *position : entity.position;

    int64 x, y;
    ToScreenPixels(pos, screenRelative, &x, &y);
    const int64 ax = offset ? offset->x >> 17 : (int64)countX * 8;
    const int64 ay = offset ? offset->y >> 17 : (int64)countY * 8;
    const int32 fx = entity.drawFX, ink = entity.inkEffect, alpha = entity.alpha;
    if (fx > 7)
        return;

    for (int64 r = 0; r < countY; ++r) {
        for (int64 c = 0; c < countX; ++c) {
            const uint16 tile = tiles[r * countX + c];
            if (tile == 0xFFFF)
                continue;
            if (fx <= fxFlip) {
                // The pre-mirrored copy the tile's flip bits name.
                DrawSpriteFlipped(ToInt32(x - ax + tileSize * c), ToInt32(y - ay + tileSize * r), tileSize, tileSize, 0,
                                  (tile & 0xFFF) * tileSize, 0, ink, alpha, 0);
                continue;
            }
            // Turned or scaled tiles use the copy as loaded: a y mirror is an x mirror turned by
            // half a turn.
            const bool32 scaled = fx & fxScale;
            const int32 scaleX = scaled ? entity.scale.x : 0x200, scaleY = scaled ? entity.scale.y : 0x200;
            int32 angle = fx >= 6 || !scaled ? entity.rotation : 0;
            int32 direction = 0;
            switch ((tile >> 10) & 3) {
                case 1: direction = 1; break;
                case 2:
                    direction = 1;
                    angle += 0x100;
                    break;
                case 3: angle += 0x100; break;
                default: break;
            }
            DrawSpriteRotozoom(ToInt32(x + tileSize * c), ToInt32(y + tileSize * r), ToInt32(-ax), ToInt32(-ay), tileSize, tileSize, 0,
                               (tile & 0x3FF) * tileSize, scaleX, scaleY, direction, (int16)angle, ink, alpha, 0);
        }
    }
}

namespace
{

inline uint8 *TileData(int32 copy, int32 tile) { return &tilesetPixels[copy * TILESET_SIZE + tile * tileDataSize]; }

// Copies 1-3 of tiles first .. last - 1 from copy 0: mirrored in x, in y, and in both.
void MirrorTiles(int32 first, int32 last)
{
    for (int32 t = first; t < last; ++t) {
        const uint8 *plain = TileData(0, t);
        uint8 *flipX = TileData(1, t), *flipY = TileData(2, t), *flipXY = TileData(3, t);
        for (int32 r = 0; r < tileSize; ++r) {
            const uint8 *row = plain + r * tileSize;
            memcpy(flipY + (tileSize - 1 - r) * tileSize, row, tileSize);
            for (int32 c = 0; c < tileSize; ++c) {
                flipX[r * tileSize + tileSize - 1 - c]                    = row[c];
                flipXY[(tileSize - 1 - r) * tileSize + tileSize - 1 - c] = row[c];
            }
        }
    }
}

} // namespace

void Zelk::DrawAniTile(uint16 sheetID, uint16 tileIndex, uint16 srcX, uint16 srcY, uint16 width, uint16 height)
{
    if (sheetID >= SURFACE_COUNT || tileIndex >= tileCount || !height)
        return;
    SheetView sheet;
    if (!GetSheet(sheetID, &sheet))
        return;

    const int32 bands  = ((height - 1) >> 4) + 1;
    const int32 blocks = width ? ((width - 1) >> 4) + 1 : 0;
    int32 tile = tileIndex;
    // Tiles past 1023 do not exist: the copy stops there. Sheet pixels beyond the sheet's rows or
    // columns are not read; they come in as 0.
    for (int32 band = 0; band < bands && tile < tileCount; ++band) {
        for (int32 block = 0; block < blocks && tile < tileCount; ++block, ++tile) {
            uint8 *dst = TileData(0, tile);
            const int64 column = (int64)srcX + block * tileSize;
            for (int32 r = 0; r < tileSize; ++r, dst += tileSize) {
                const int64 row = (int64)srcY + band * tileSize + r;
                if (row >= sheet.rows || column >= sheet.width) {
                    memset(dst, 0, tileSize);
                    continue;
                }
                const uint8 *src = sheet.pixels + row * sheet.width + column;
                const int64 inside = MinI64(tileSize, sheet.width - column);
                memmove(dst, src, (size_t)inside);
                if (inside < tileSize)
                    memset(dst + inside, 0, (size_t)(tileSize - inside));
            }
        }
    }
    MirrorTiles(tileIndex, tile);
}

void Zelk::DrawDynamicAniTile(Animator *animator, uint16 tileIndex)
{
    const SpriteFrame *frame = animator ? GetAnimatorFrame(animator, animator->frameID) : nullptr;
    if (frame)
        DrawAniTile(frame->sheetID, tileIndex, (uint16)frame->sprX, (uint16)frame->sprY, (uint16)frame->width, (uint16)frame->height);
}

void Zelk::CopyTile(uint16 dstTile, uint16 srcTile, uint16 count)
{
    if (dstTile >= tileCount)
        dstTile = tileCount - 1;
    if (srcTile >= tileCount)
        srcTile = tileCount - 1;
    if (count > tileCount)
        count = tileCount - 1;
    // The range ends with the last tile, on either side.
    int32 n = count;
    if (n > tileCount - dstTile)
        n = tileCount - dstTile;
    if (n > tileCount - srcTile)
        n = tileCount - srcTile;
    if (dstTile == srcTile)
        return;

    // Whole tiles in ascending order: a destination ahead of its source repeats the first tiles,
    // as a forward byte copy would.
    for (int32 copy = 0; copy < 4; ++copy) {
        for (int32 i = 0; i < n; ++i)
            memcpy(TileData(copy, dstTile + i), TileData(copy, srcTile + i), tileDataSize);
    }
}
