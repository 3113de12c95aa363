#pragma once
// In-memory legacy stages for the path-grip tests and benchmark: the foreground layout, chunks and
// collision masks drawn from a solid-pixel shape, and a body hitbox for a v4 type and a v3 player.

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/stages/CollisionV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/stages/CollisionV4.hpp"

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace ZelkTest
{

using namespace Zelk;

// solid(plane, x, y) in stage pixels; the stage is widthChunks x heightChunks chunks of 128 pixels.
using SolidShape = std::function<bool(int32 plane, int32 x, int32 y)>;

namespace PathStageDetail
{

// The surface of one face near a tile edge, found by walking from the tile's mask value along the
// face's normal: the true slope across the tile, also where the surface leaves the tile.
inline int32 WalkSurface(const SolidShape &solid, int32 plane, bool alongY, int32 fixed, int32 start, int32 towardSolid, int32 limit)
{
    auto at = [&](int32 v) { return alongY ? solid(plane, fixed, v) : solid(plane, v, fixed); };
    int32 v = start;
    for (int32 i = 0; i < limit && at(v - towardSolid); ++i) v -= towardSolid; // back out to the face
    for (int32 i = 0; i < limit && !at(v); ++i) v += towardSolid;              // forward onto it
    return v;
}

} // namespace PathStageDetail

// Fills layer 0, the chunks and both collision planes from the shape. Identical tiles share one
// tile number; tile 0 is empty and cells outside the stage use the empty chunk 0. Angles follow the
// engine's convention: each face's direction of travel for a positive ground speed in its mode.
inline bool BuildPathStage(int32 widthChunks, int32 heightChunks, const SolidShape &solid)
{
    memset(&Legacy::tiles128x128, 0, sizeof(Legacy::tiles128x128));
    memset(Legacy::collisionMasks, 0, sizeof(Legacy::collisionMasks));
    memset(Legacy::stageLayouts[0].tiles, 0, sizeof(Legacy::stageLayouts[0].tiles));
    Legacy::stageLayouts[0].xsize = (uint8)widthChunks;
    Legacy::stageLayouts[0].ysize = (uint8)heightChunks;
    if (widthChunks * heightChunks + 1 > LEGACY_CHUNK_COUNT)
        return false;

    std::map<std::string, int32> tileNumbers;
    int32 tileCount = 0;
    const int32 stageW = widthChunks * 128, stageH = heightChunks * 128;
    auto inside = [&](int32 plane, int32 x, int32 y) {
        if (x < 0 || x >= stageW)
            x = x < 0 ? 0 : stageW - 1;
        return y >= 0 && y < stageH && solid(plane, x, y);
    };

    for (int32 cy = 0; cy < heightChunks; ++cy) {
        for (int32 cx = 0; cx < widthChunks; ++cx) {
            const int32 chunk                            = 1 + cy * widthChunks + cx;
            Legacy::stageLayouts[0].tiles[cy * LEGACY_LAYER_SIZE + cx] = (uint16)chunk;
            for (int32 ty = 0; ty < 8; ++ty) {
                for (int32 tx = 0; tx < 8; ++tx) {
                    const int32 left = cx * 128 + tx * 16, top = cy * 128 + ty * 16;
                    int8 masks[2][4][16];
                    uint8 angles[2][4];
                    uint8 flags[2];
                    for (int32 p = 0; p < 2; ++p) {
                        bool any = false;
                        for (int32 i = 0; i < 16; ++i) {
                            int8 floorV = 0x40, roofV = (int8)0xC0, lV = 0x40, rV = (int8)0xC0;
                            for (int32 j = 0; j < 16; ++j) {
                                if (inside(p, left + i, top + j)) {
                                    if (floorV == 0x40) floorV = (int8)j;
                                    roofV = (int8)j;
                                    any   = true;
                                }
                                if (inside(p, left + j, top + i)) {
                                    if (lV == 0x40) lV = (int8)j;
                                    rV = (int8)j;
                                }
                            }
                            masks[p][0][i] = floorV;
                            masks[p][1][i] = lV;
                            masks[p][2][i] = rV;
                            masks[p][3][i] = roofV;
                        }
                        flags[p] = any ? 0 : 3;
                        // Floor: left to right. Left wall: bottom to top. Right wall: top to bottom.
                        // Roof: right to left.
                        auto floorAt = [&](int32 c) {
                            const int32 m = masks[p][0][c];
                            return PathStageDetail::WalkSurface(inside, p, true, left + c, m == 0x40 ? top + 16 : top + m, 1, 48);
                        };
                        auto roofAt = [&](int32 c) {
                            const int32 m = masks[p][3][c];
                            return PathStageDetail::WalkSurface(inside, p, true, left + c, m == -64 ? top - 1 : top + m, -1, 48);
                        };
                        auto lWallAt = [&](int32 r) {
                            const int32 m = masks[p][1][r];
                            return PathStageDetail::WalkSurface(inside, p, false, top + r, m == 0x40 ? left + 16 : left + m, 1, 48);
                        };
                        auto rWallAt = [&](int32 r) {
                            const int32 m = masks[p][2][r];
                            return PathStageDetail::WalkSurface(inside, p, false, top + r, m == -64 ? left - 1 : left + m, -1, 48);
                        };
                        angles[p][0] = any ? ArcTanLookup(15, floorAt(15) - floorAt(0)) : 0;
                        angles[p][1] = any ? ArcTanLookup(lWallAt(0) - lWallAt(15), -15) : 0xC0;
                        angles[p][2] = any ? ArcTanLookup(rWallAt(15) - rWallAt(0), 15) : 0x40;
                        angles[p][3] = any ? ArcTanLookup(-15, roofAt(0) - roofAt(15)) : 0x80;
                    }

                    int32 tile = 0;
                    if (flags[0] != 3 || flags[1] != 3) {
                        std::string key((const char *)masks, sizeof(masks));
                        key.append((const char *)angles, sizeof(angles));
                        key.append((const char *)flags, sizeof(flags));
                        auto found = tileNumbers.find(key);
                        if (found != tileNumbers.end()) {
                            tile = found->second;
                        }
                        else {
                            tile = ++tileCount;
                            if (tile >= LEGACY_TILE_COUNT)
                                return false;
                            tileNumbers.emplace(key, tile);
                            for (int32 p = 0; p < 2; ++p) {
                                Legacy::CollisionMasks &cm = Legacy::collisionMasks[p];
                                memcpy(&cm.floorMasks[tile * 16], masks[p][0], 16);
                                memcpy(&cm.lWallMasks[tile * 16], masks[p][1], 16);
                                memcpy(&cm.rWallMasks[tile * 16], masks[p][2], 16);
                                memcpy(&cm.roofMasks[tile * 16], masks[p][3], 16);
                                cm.angles[tile] = angles[p][0] | (angles[p][1] << 8) | (angles[p][2] << 16) | ((uint32)angles[p][3] << 24);
                            }
                        }
                    }
                    const int32 entry                 = chunk * 64 + ty * 8 + tx;
                    Legacy::tiles128x128.tileIndex[entry]     = (uint16)tile;
                    Legacy::tiles128x128.gfxDataPos[entry]    = tile << 8;
                    Legacy::tiles128x128.collisionFlags[0][entry] = flags[0];
                    Legacy::tiles128x128.collisionFlags[1][entry] = flags[1];
                }
            }
        }
    }
    // The empty tile: no surface in any column or row, in either plane.
    for (int32 p = 0; p < 2; ++p) {
        for (int32 i = 0; i < 16; ++i) {
            Legacy::collisionMasks[p].floorMasks[i] = 0x40;
            Legacy::collisionMasks[p].lWallMasks[i] = 0x40;
            Legacy::collisionMasks[p].rWallMasks[i] = (int8)0xC0;
            Legacy::collisionMasks[p].roofMasks[i]  = (int8)0xC0;
        }
    }
    for (int32 e = 0; e < 64; ++e) Legacy::tiles128x128.collisionFlags[0][e] = Legacy::tiles128x128.collisionFlags[1][e] = 3;
    return true;
}

// The body hitbox of both tests: 20 wide and 40 tall upright (entries 0 and 4), 40 wide and 20 tall
// on the walls (entries 2 and 6), sensors 9 pixels from the centre (the odd entries).
inline void UsePathHitbox(int32 halfWidth = 10, int32 halfHeight = 20, int32 sensorOffset = 9)
{
    Legacy::ClearAnimationData();
    Legacy::AnimationFile &file = Legacy::animationFileList[0];
    memset(&file, 0, sizeof(file));
    strcpy(file.name, "PathBody.ani");
    file.animCount        = 1;
    Legacy::animationFileCount    = 1;
    Legacy::animationList[0]      = {};
    Legacy::animationList[0].frameCount = 1;
    Legacy::animationCount        = 1;
    Legacy::animFrames[0]         = {};
    Legacy::animFrameCount        = 1;
    Legacy::Hitbox &h     = Legacy::hitboxList[0];
    for (int32 k = 0; k < 8; ++k) {
        const bool onWall = (k >> 1) & 1;
        const int32 w     = (k & 1) ? sensorOffset : (onWall ? halfHeight : halfWidth);
        const int32 t     = (k & 1) ? sensorOffset : (onWall ? halfWidth : halfHeight);
        h.left[k]         = (int8)-w;
        h.right[k]        = (int8)w;
        h.top[k]          = (int8)-t;
        h.bottom[k]       = (int8)t;
    }
    Legacy::hitboxCount = 1;
    Legacy::v4::state.scriptStore.objectScriptList[1].animationFile = &file;
}

// A v4 entity of the hitbox's type at pixel (x, y), grounded in floor mode unless told otherwise.
inline void PlaceEntity(Legacy::v4::Entity &e, int32 x, int32 y)
{
    memset(&e, 0, sizeof(e));
    e.type            = 1;
    e.tileCollisions  = 1;
    e.xpos            = x << 16;
    e.ypos            = y << 16;
}

// A v3 player bound to entity slot `slot` with the hitbox's animation file.
inline void PlacePlayer(Legacy::v3::Player &player, int32 slot, int32 x, int32 y)
{
    memset(&player, 0, sizeof(player));
    Legacy::v3::Entity &e = Legacy::v3::state.objectEntityList[slot];
    memset(&e, 0, sizeof(e));
    player.entity         = &e;
    player.entityNo       = slot;
    player.animationFile  = &Legacy::animationFileList[0];
    player.tileCollisions = 1;
    player.xpos           = x << 16;
    player.ypos           = y << 16;
}

} // namespace ZelkTest
