/*
 * Times ProcessObjectMovement for 512 entities running over a synthetic level of repeating slopes.
 * BuildHills fills the global collision masks, tile angles and tile layer 0, Runner makes the
 * entities, and the benchmark drops them onto the ground before the timed loop. Entity state
 * carries over from one iteration to the next, so each iteration is one further frame of the same
 * run.
 */
#include <cstring>
#include <benchmark/benchmark.h>

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "scene/Collision.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <vector>

using namespace Zelk;

namespace
{

const int32 px         = 0x10000;
// Must stay 1 << 9: rows are addressed as y << 9 here and through widthShift in the layer.
const int32 levelTiles = 512; // columns
const uint16 HILL_UP   = 1;
const uint16 HILL_DOWN = 1 + 0x400; // the same tile mirrored

// Rolling ground: 45-degree slopes up and down, one tile each with flat tiles between, over solid rows.
void BuildHills(std::vector<uint16> &layout)
{
    uint8 f[16], l[16], r[16], c[16];
    for (int32 i = 0; i < 16; ++i) f[i] = (uint8)(15 - i), l[i] = (uint8)(15 - i), r[i] = 15, c[i] = 15;
    for (int32 p = 0; p < CPATH_COUNT; ++p) {
        memcpy(collisionMasks[p][HILL_UP].floorMasks, f, 16);
        memcpy(collisionMasks[p][HILL_UP].lWallMasks, l, 16);
        memcpy(collisionMasks[p][HILL_UP].rWallMasks, r, 16);
        memcpy(collisionMasks[p][HILL_UP].roofMasks, c, 16);
        tileInfo[p][HILL_UP] = { 0xE0, 0xE0, 0x40, 0x80, 0 };
        // The mirrored slope: floor depth now grows with the column, from 0 at the left to 15 at
        // the right. c stays 15 throughout, so it is not refilled.
        for (int32 i = 0; i < 16; ++i) f[i] = (uint8)i, r[i] = (uint8)i, l[i] = 0;
        memcpy(collisionMasks[p][HILL_DOWN].floorMasks, f, 16);
        memcpy(collisionMasks[p][HILL_DOWN].lWallMasks, l, 16);
        memcpy(collisionMasks[p][HILL_DOWN].rWallMasks, r, 16);
        memcpy(collisionMasks[p][HILL_DOWN].roofMasks, c, 16);
        tileInfo[p][HILL_DOWN] = { 0x20, 0xC0, 0x20, 0x80, 0 };
        // Puts the rising slope back for the next collision path's pass.
        for (int32 i = 0; i < 16; ++i) f[i] = (uint8)(15 - i), l[i] = (uint8)(15 - i), r[i] = 15;
    }
    for (int32 i = 0; i < 16; ++i) f[i] = 0, l[i] = 0, r[i] = 15;
    for (int32 p = 0; p < CPATH_COUNT; ++p) {
        memcpy(collisionMasks[p][2].floorMasks, f, 16);
        memcpy(collisionMasks[p][2].lWallMasks, l, 16);
        memcpy(collisionMasks[p][2].rWallMasks, r, 16);
        memcpy(collisionMasks[p][2].roofMasks, c, 16);
        tileInfo[p][2] = { 0x00, 0xC0, 0x40, 0x80, 0 };
    }

    // 0xFFFF marks an empty cell; every fourth column of row 9 keeps it, leaving row 10 as the
    // ground there.
    layout.assign((size_t)levelTiles * 16, 0xFFFF);
    for (int32 x = 0; x < levelTiles; ++x) {
        // Up, across the top, down, along the bottom: neighbouring angles stay within the floor window.
        if ((x & 3) != 3)
            layout[x + (9 << 9)] = (uint16)(((x & 3) == 0 ? HILL_UP : ((x & 3) == 1 ? 2 : HILL_DOWN)) | 0x3000);
        for (int32 y = 10; y < 16; ++y) layout[x + (y << 9)] = 2 | 0x3000;
    }
    memset(tileLayers, 0, sizeof(tileLayers));
    TileLayer &layer  = tileLayers[0];
    // The layer only borrows the vector's storage, so the caller must keep the layout alive and
    // unresized while the layer is in use.
    layer.layout      = layout.data();
    layer.xsize       = levelTiles;
    layer.ysize       = 16;
    layer.widthShift  = 9;
    layer.heightShift = 4;
}

Entity Runner(int32 i)
{
    // Starts are 15 pixels apart, so runners meet the 16-pixel tiles at differing offsets; the
    // last, i = 511, starts at x = 7729 of 8192.
    Entity e{};
    e.position        = { (64 + i * 15) * px, 120 * px };
    e.groundVel       = (i & 1) ? 0x40000 : -0x30000;
    e.onGround        = true;
    e.tileCollisions  = TILECOLLISION_DOWN;
    e.collisionLayers = 1;
    return e;
}

void BM_ProcessObjectMovementOnSlopes(benchmark::State &state)
{
    CalculateTrigAngles();
    std::vector<uint16> layout;
    BuildHills(layout);
    Hitbox outer = { -10, -20, 10, 20 };
    Hitbox inner = { -8, -20, 8, 20 };
    const int32 count = 512;
    std::vector<Entity> entities;
    for (int32 i = 0; i < count; ++i) entities.push_back(Runner(i));
    // Settle every runner onto the ground before timing.
    for (Entity &e : entities) {
        e.onGround = false;
        for (int32 f = 0; f < 60 && !e.onGround; ++f) {
            e.velocity.y += 0x3800;
            ProcessObjectMovement(&e, &outer, &inner);
        }
        // Restores the alternating speeds by index, 4 pixels a frame right for odd and 3 left for
        // even, whatever the fall left behind.
        e.groundVel = e.velocity.x = (&e - entities.data()) & 1 ? 0x40000 : -0x30000;
    }

    for (auto _ : state) {
        for (Entity &e : entities) {
            if (!e.onGround)
                e.velocity.y += 0x3800; // gravity, as game logic adds it
            ProcessObjectMovement(&e, &outer, &inner);
            // Runners turn round near the ends so the whole run stays on the hills.
            int32 x = e.position.x >> 16;
            // The direction test keeps a runner already heading back from being flipped again
            // while still past the limit, 8064 or 128.
            if ((x > (levelTiles - 8) * 16 && e.groundVel > 0) || (x < 128 && e.groundVel < 0))
                e.groundVel = -e.groundVel;
        }
        benchmark::DoNotOptimize(entities.data());
    }
    int32 grounded = 0;
    for (Entity &e : entities) grounded += e.onGround ? 1 : 0;
    state.counters["grounded"] = grounded;
    state.SetItemsProcessed(state.iterations() * count);
    // Drops the pointer into layout before the vector is destroyed on return.
    memset(tileLayers, 0, sizeof(tileLayers));
}
BENCHMARK(BM_ProcessObjectMovementOnSlopes)->Unit(benchmark::kMicrosecond);

} // namespace
