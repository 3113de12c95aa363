// The tile lookup, the surfaces of mirrored tiles, the searches and embedding tests, the hitbox chain
// and the debug-box records that the tile sensors of both generations share.

#include "legacy/stages/LegacyCollision.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "scene/Collision.hpp"

#include <cstdlib>
#include <cstring>

using namespace Zelk;
using namespace Zelk::Legacy;

// Resolves a pixel in three steps: the 128-pixel chunk it lies in, the tile entry inside that
// chunk, then the tile number with its mirroring and collision flag. For (300, 40) that is chunk
// column 2 of row 0, entry chunk * LEGACY_CHUNK_TILES + 18, tile corner (288, 32), column 12 and
// row 8. `tile` is written only after the last check, so a false result leaves it as it was.
bool32 Legacy::GetCollisionTile(int64 px, int64 py, int32 plane, CollisionTile *tile)
{
    constexpr int64 mapPixels = (int64)LEGACY_LAYER_SIZE * 128;
    // The unsigned compare also turns away plane -1, which SensorPlane gives for a null actor.
    if (px < 0 || py < 0 || px >= mapPixels || py >= mapPixels || (uint32)plane > 1)
        return false;
    const int32 chunk = stageLayouts[0].tiles[(py >> 7) * LEGACY_LAYER_SIZE + (px >> 7)];
    if (chunk >= LEGACY_CHUNK_COUNT)
        return false;
    const int32 entry = chunk * LEGACY_CHUNK_TILES + (int32)((py >> 4) & 7) * 8 + (int32)((px >> 4) & 7);
    const int32 index = tiles128x128.tileIndex[entry];
    if (index >= LEGACY_TILE_COUNT)
        return false;
    tile->tile      = index;
    tile->left      = (int32)(px & ~15);
    tile->top       = (int32)(py & ~15);
    tile->column    = (int32)(px & 15);
    tile->row       = (int32)(py & 15);
    tile->direction = tiles128x128.direction[entry] & 3;
    tile->flag      = tiles128x128.collisionFlags[plane][entry];
    return true;
}

bool32 Legacy::GetCollisionSurface(const CollisionTile &tile, int32 plane, int32 side, CollisionSurface *surface)
{
    if ((uint32)plane > 1 || (uint32)side > LEGACY_SURFACE_ROOF || (uint32)tile.tile >= LEGACY_TILE_COUNT)
        return false;
    const CollisionMasks &masks = collisionMasks[plane];
    const bool vertical         = side == LEGACY_SURFACE_FLOOR || side == LEGACY_SURFACE_ROOF;
    // A tile mirrored along the probe's axis shows its opposite face (the other mask, counted from the
    // far edge); one mirrored across it shows the mirrored column or row.
    const bool along  = (tile.direction & (vertical ? 2 : 1)) != 0;
    const bool across = (tile.direction & (vertical ? 1 : 2)) != 0;
    // 3 - side swaps floor with roof and left wall with right wall, so opposite faces must keep
    // numbers that add up to 3.
    const int32 read  = along ? LEGACY_SURFACE_ROOF - side : side;
    int32 i           = vertical ? tile.column : tile.row;
    if (across)
        i = 15 - i;
    const int8 *tables[4] = { masks.floorMasks, masks.lWallMasks, masks.rWallMasks, masks.roofMasks };
    const int32 m         = tables[read][tile.tile * 16 + i];
    // Floors and left walls store 64 for no surface, roofs and right walls -64.
    if (read == LEGACY_SURFACE_FLOOR || read == LEGACY_SURFACE_LWALL ? m > 63 : m < -63)
        return false;

    // The angle byte belongs to the face that was read, not the one asked for. A mirror in y turns
    // a into 128 - a (a roof's 128 becomes a floor's 0), a mirror in x into 256 - a (0x20 becomes
    // 0xE0); with both, the two steps add up to a half turn.
    int32 angle = (int32)((masks.angles[tile.tile] >> (8 * read)) & 0xFF);
    if (tile.direction & 2)
        angle = (128 - angle) & 0xFF;
    if (tile.direction & 1)
        angle = (256 - angle) & 0xFF;
    // Mask 5 in a tile whose top is 32 puts a floor at y 37; read from the roof mask of a tile
    // mirrored in y, the same 5 gives 32 + 15 - 5 = 42.
    surface->position = (vertical ? tile.top : tile.left) + (along ? 15 - m : m);
    surface->angle    = angle;
    surface->mask     = m;
    return true;
}

bool32 Legacy::ProbeSurface(int64 px, int64 py, int32 plane, int32 side, uint8 accepted, CollisionTile *tile, CollisionSurface *surface)
{
    // The order matters: GetCollisionTile fills the tile whose flag and number the next two tests
    // read.
    return GetCollisionTile(px, py, plane, tile) && FlagAccepted(tile->flag, accepted) && GetCollisionSurface(*tile, plane, side, surface);
}

void Legacy::FindSurfacePosition(int32 side, int32 plane, int32 tolerance, CollisionSensor *sensor, int32 start)
{
    if (!sensor || sensor->collided)
        return;
    const SurfaceProbe &probe = surfaceProbes[side];
    const int32 a0            = sensor->angle;
    // A reference into the sensor: each write to `along` below moves the sensor itself.
    int32 &along              = probe.vertical ? sensor->ypos : sensor->xpos;
    const int32 across        = (probe.vertical ? sensor->xpos : sensor->ypos) >> 16;
    for (int32 i = 0; i < 3; ++i) {
        // Taken from the sensor on each pass. A floor sensor at pixel 100 is probed at 84, 100 and
        // 116; after a rejected surface the base is `start`.
        const int64 p = (int64)(along >> 16) + probe.step[i];
        CollisionTile tile;
        CollisionSurface surface;
        if (!ProbeSurface(probe.vertical ? across : p, probe.vertical ? p : across, plane, side, probe.findFlags, &tile, &surface))
            continue;

        sensor->collided = true;
        along            = surface.position;
        sensor->angle    = surface.angle;

        const int64 da = (int64)surface.angle - a0;
        // Floor angles lie around 0, so the difference is also tried a full turn either way: from
        // 4 to 250 is 246, but 246 - 256 = -10 is accepted. The other sides compare directly.
        const bool turned = side == LEGACY_SURFACE_FLOOR ? (llabs(da) > 32 && llabs(da - 256) > 32 && llabs(da + 256) > 32) : llabs(da) > 32;
        if (turned) {
            sensor->collided = false;
            along            = FixedPixels(start);
            sensor->angle    = a0;
            return;
        }
        const int64 d = (int64)surface.position - start;
        // Only the coordinate goes back to `start` here. The sensor's angle stays that of the
        // rejected surface, while later probes are still compared with a0.
        if (d > tolerance || d < -tolerance) {
            sensor->collided = false;
            along            = FixedPixels(start);
            continue;
        }
        return;
    }
}

void Legacy::EmbeddedSurface(int32 side, int32 plane, CollisionSensor *sensor)
{
    if (!sensor || sensor->collided)
        return;
    const SurfaceProbe &probe = surfaceProbes[side];
    int32 &along              = probe.vertical ? sensor->ypos : sensor->xpos;
    // The starting point is kept because a rejected hit overwrites the coordinate; each probe and
    // each distance is measured from this pixel.
    const int32 s0            = along;
    const int32 sp            = s0 >> 16;
    const int32 across        = (probe.vertical ? sensor->xpos : sensor->ypos) >> 16;
    for (int32 i = 0; i < 3; ++i) {
        const int64 p = (int64)sp + probe.step[i];
        CollisionTile tile;
        CollisionSurface surface;
        if (!ProbeSurface(probe.vertical ? across : p, probe.vertical ? p : across, plane, side, probe.embedFlags, &tile, &surface))
            continue;
        bool qualifies = false;
        switch (side) {
            // For a floor in a tile not mirrored in y, mask 15 (only the bottom pixel row) does
            // not count as solid to be embedded in.
            case LEGACY_SURFACE_FLOOR: qualifies = surface.position < sp && (tile.direction >= 2 || surface.mask <= 14); break;
            case LEGACY_SURFACE_LWALL: qualifies = surface.position < sp; break;
            case LEGACY_SURFACE_RWALL:
            case LEGACY_SURFACE_ROOF: qualifies = surface.position > sp; break;
            default: break;
        }
        if (!qualifies)
            continue;

        sensor->collided = true;
        along            = surface.position;
        // Wall tests leave the angle alone; only floors and roofs hand theirs to the sensor.
        if (probe.vertical)
            sensor->angle = surface.angle;
        const int64 d = (int64)surface.position - sp;
        // With the point at 100, a floor at 90 (d = -10) is taken, while one at 80 (d = -20) is
        // below the floor's limit of -17. The sensor then returns to its starting pixel without
        // the fraction, and the next probe is tried.
        if (d < probe.windowLow || d > probe.windowHigh) {
            sensor->collided = false;
            along            = (int32)((uint32)s0 & 0xFFFF0000u);
            continue;
        }
        return;
    }
}

bool32 Legacy::InsideForegroundLayer(int64 x, int64 y)
{
    // Layer sizes count chunks, so a width of 10 accepts x from 1 to 1279. GetCollisionTile is
    // wider: it takes pixel 0 and the whole map.
    const TileLayer &layer = stageLayouts[0];
    return x >= 1 && y >= 1 && x < (int64)layer.xsize * 128 && y < (int64)layer.ysize * 128;
}

Legacy::Hitbox *Legacy::GetFrameHitbox(const AnimationFile *file, int32 animation, int32 frame)
{
    // One box is shared by all failed lookups, so a pointer to it holds only until the next
    // failure clears it.
    static Hitbox noHitbox;
    if (file) {
        // The indices are summed in 64 bits so that a huge animation or frame number cannot wrap
        // back into the table's range.
        const int64 a = (int64)file->aniListOffset + animation;
        if (a >= 0 && a < LEGACY_ANIMATION_COUNT) {
            const int64 f = (int64)animationList[a].frameListOffset + frame;
            if (f >= 0 && f < LEGACY_FRAME_COUNT) {
                const int64 b = (int64)file->hitboxListOffset + animFrames[f].hitboxID;
                if (b >= 0 && b < LEGACY_HITBOX_COUNT)
                    return &hitboxList[b];
            }
        }
    }
    // A caller may have written through the box it was handed last time.
    memset(&noHitbox, 0, sizeof(noHitbox));
    return &noHitbox;
}

int32 Legacy::RecordDebugHitbox(uint8 type, const void *entity, int32 xpos, int32 ypos, int32 left, int32 top, int32 right, int32 bottom)
{
    // Records keep 16-bit sides; a repeat is recognised in that form.
    Zelk::Hitbox box = { (int16)left, (int16)top, (int16)right, (int16)bottom };
    Zelk::Entity *owner = (Zelk::Entity *)entity;

    // The stored count is clamped before use, so neither the scan nor the new record can index
    // outside the list.
    const int32 count = debugHitboxCount < 0 ? 0 : (debugHitboxCount > DEBUG_HITBOX_COUNT ? DEBUG_HITBOX_COUNT : debugHitboxCount);
    for (int32 i = 0; i < count; ++i) {
        const DebugHitbox &record = debugHitboxList[i];
        // The type is not compared: a repeat returns the first record with its type and collision
        // bits unchanged.
        if (record.entity == owner && record.hitbox.left == box.left && record.hitbox.top == box.top && record.hitbox.right == box.right
            && record.hitbox.bottom == box.bottom && record.position.x == xpos && record.position.y == ypos)
            return i;
    }
    if (count >= DEBUG_HITBOX_COUNT)
        return -1;

    DebugHitbox &record = debugHitboxList[count];
    record.type         = type;
    record.collision    = 0;
    record.entity       = owner;
    record.hitbox       = box;
    record.position.x   = xpos;
    record.position.y   = ypos;
    debugHitboxCount    = count + 1;
    return count;
}
