// Tile collision probes: tunables, ground searches, penetration checks, sensor placement, object probes.
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "scene/Collision.hpp"
#include "scene/CollisionLocal.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;

Entity *Zelk::collisionEntity      = nullptr;
Hitbox Zelk::collisionOuter        = {};
Hitbox Zelk::collisionInner        = {};
int32 Zelk::collisionTolerance     = 0;
bool32 Zelk::useCollisionOffset    = false;
int32 Zelk::collisionMaskAir       = 17;
CollisionSensor Zelk::sensors[COLLISION_SENSOR_COUNT];

int32 Zelk::collisionMinimumDistance = 14 << 16;
uint8 Zelk::lowCollisionTolerance    = 8;
uint8 Zelk::highCollisionTolerance   = 14;
uint8 Zelk::floorAngleTolerance      = 0x20;
uint8 Zelk::wallAngleTolerance       = 0x20;
uint8 Zelk::roofAngleTolerance       = 0x20;

namespace
{

// Surface directions: the side of the tile a probe looks at.
enum ProbeDir { DIR_FLOOR = 0, DIR_LWALL = 1, DIR_ROOF = 2, DIR_RWALL = 3 };

inline uint8 PlaneIndex(uint8 plane) { return plane & (CPATH_COUNT - 1); }

// Solidity bits shifted onto plane B.
inline uint16 PlaneFlags(uint16 planeAFlags, uint8 plane) { return (uint16)(planeAFlags << (PlaneIndex(plane) * 2)); }

// A layer takes part when it has a layout whose shape keeps every cell inside the row stride.
inline bool LayerUsable(const TileLayer &layer)
{
    return layer.layout && layer.xsize && layer.ysize && layer.widthShift <= 16 && layer.heightShift <= 16
           && layer.xsize <= (1u << layer.widthShift) && layer.ysize <= (1u << layer.heightShift);
}

// A tile's mask and angle for one direction, as the probes and CopyCollisionMask pick them.
template <typename Mask> inline auto MaskOf(Mask &mask, uint8 dir)
{
    switch (dir) {
        default:
        case DIR_FLOOR: return mask.floorMasks;
        case DIR_LWALL: return mask.lWallMasks;
        case DIR_ROOF: return mask.roofMasks;
        case DIR_RWALL: return mask.rWallMasks;
    }
}

template <typename Info> inline auto &AngleOf(Info &info, uint8 dir)
{
    switch (dir) {
        default:
        case DIR_FLOOR: return info.floorAngle;
        case DIR_LWALL: return info.lWallAngle;
        case DIR_ROOF: return info.roofAngle;
        case DIR_RWALL: return info.rWallAngle;
    }
}

// The surface of one cell as seen from `dir`: `along` is the probe's coordinate along the surface,
// `cellStart` the cell's start across it (both layer pixels, both already checked inside the layer).
// Returns false when the cell has no accepted surface there.
inline bool CellSurface(const TileLayer &layer, uint8 dir, int32 along, int32 cellStart, uint16 flags, uint8 plane,
                        int32 *surface, uint8 *angle)
{
    int32 col, row;
    if (dir == DIR_FLOOR || dir == DIR_ROOF) {
        col = along >> 4;
        row = cellStart >> 4;
    }
    else {
        col = cellStart >> 4;
        row = along >> 4;
    }
    uint16 cell = layer.layout[(uint32)col + ((uint32)row << layer.widthShift)];
    if (cell == TILE_EMPTY || !(cell & flags))
        return false;
    uint16 index              = cell & (TILE_INDEX_COUNT - 1);
    const CollisionMask &mask = collisionMasks[plane][index];
    const TileInfo &info      = tileInfo[plane][index];
    const uint8 byte          = MaskOf(mask, dir)[along & 15];
    *angle                    = AngleOf(info, dir);
    if (byte == 0xFF)
        return false;
    *surface = cellStart + byte;
    return true;
}

// A probe point relative to a layer, split into the coordinate along the surface and across it.
struct LayerPoint {
    int32 along, across;
    int32 acrossOffset; // the layer's position across the surface (pixels)
    int32 acrossLimit;  // the layer's size across the surface (pixels)
};

// False when the point lies outside the layer along the surface.
inline bool ToLayer(const TileLayer &layer, uint8 dir, int32 x, int32 y, LayerPoint *p)
{
    int64 lx = (int64)x - layer.position.x;
    int64 ly = (int64)y - layer.position.y;
    int64 w  = (int64)layer.xsize * 16;
    int64 h  = (int64)layer.ysize * 16;
    int64 along, across, alongLimit;
    if (dir == DIR_FLOOR || dir == DIR_ROOF) {
        along = lx, across = ly, alongLimit = w;
        p->acrossOffset = layer.position.y;
        p->acrossLimit  = (int32)h;
    }
    else {
        along = ly, across = lx, alongLimit = h;
        p->acrossOffset = layer.position.x;
        p->acrossLimit  = (int32)w;
    }
    if (along < 0 || along >= alongLimit)
        return false;
    // Far outside the layer across the surface no candidate can lie inside it.
    if (across < -32 || across >= p->acrossLimit + 32)
        return false;
    p->along  = (int32)along;
    p->across = (int32)across;
    return true;
}

// Candidate cell starts in probe order: towards the surface's solid side first for floors and left
// walls, the other way for roofs and right walls.
inline int32 CandidateStep(uint8 dir) { return (dir == DIR_FLOOR || dir == DIR_LWALL) ? 16 : -16; }

inline int32 &Across(CollisionSensor *sensor, uint8 dir)
{
    return (dir == DIR_FLOOR || dir == DIR_ROOF) ? sensor->position.y : sensor->position.x;
}

inline int32 AbsI(int32 v) { return v < 0 ? -v : v; }

bool AngleFits(uint8 dir, uint8 sensorAngle, uint8 tileAngle)
{
    int32 d = (int32)sensorAngle - (int32)tileAngle;
    switch (dir) {
        default:
        case DIR_FLOOR:
            return AbsI(d) <= 0x20 || AbsI(d + 0x100) <= floorAngleTolerance || AbsI(d - 0x100) <= floorAngleTolerance;
        case DIR_LWALL:
        case DIR_RWALL: return AbsI(d) <= wallAngleTolerance;
        case DIR_ROOF: return AbsI(d) <= roofAngleTolerance;
    }
}

bool DownGravity() { return collisionEntity->tileCollisions == TILECOLLISION_DOWN; }

// Accepted solidity of the sensor probes for the collision entity's plane and gravity.
uint16 SearchFlags(uint8 dir, bool penetration)
{
    uint8 plane = collisionEntity->collisionPlane;
    switch (dir) {
        default:
        case DIR_FLOOR: return PlaneFlags(DownGravity() ? SOLID_TOP_A : SOLID_LRB_A, plane);
        case DIR_ROOF: return PlaneFlags(DownGravity() ? SOLID_LRB_A : SOLID_TOP_A, plane);
        case DIR_LWALL:
        case DIR_RWALL: return PlaneFlags(penetration ? SOLID_LRB_A : (SOLID_TOP_A | SOLID_LRB_A), plane);
    }
}

// The layer walk every probe makes. In each layer of the mask that has a usable layout, with the probe
// point (whole pixels, as `point` gives it when the layer comes up) inside the layer along the surface,
// the first `count` candidate cells in probe order that lie inside the layer and have an accepted
// surface go to `visit` (the point relative to the layer, the surface's cell start plus mask byte, its
// angle), until `visit` reports the layer done.
template <typename Point, typename Visit>
inline void WalkCandidates(uint16 layers, uint8 dir, int32 count, uint16 flags, uint8 plane, Point point, Visit visit)
{
    const int32 step = CandidateStep(dir);
    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        const TileLayer &layer = tileLayers[l];
        if (!(layers & (1 << l)) || !LayerUsable(layer))
            continue;
        const Vector2 at = point();
        LayerPoint p;
        if (!ToLayer(layer, dir, at.x, at.y, &p))
            continue;
        int32 m = p.across & ~15;
        for (int32 c = 0; c < count; ++c) {
            int32 cellStart = m - step + c * step;
            if (cellStart < 0 || cellStart >= p.acrossLimit)
                continue;
            int32 surface;
            uint8 angle;
            if (!CellSurface(layer, dir, p.along, cellStart, flags, plane, &surface, &angle))
                continue;
            if (visit(p, surface, angle))
                break;
        }
    }
}

// The walk of a sensor probe: the collision entity's layers and plane, with the solidity its gravity
// accepts in this direction.
template <typename Point, typename Visit>
inline void WalkSensorCandidates(uint8 dir, bool penetration, int32 count, Point point, Visit visit)
{
    WalkCandidates(collisionEntity->collisionLayers, dir, count, SearchFlags(dir, penetration),
                   PlaneIndex(collisionEntity->collisionPlane), point, visit);
}

inline Vector2 SensorPixels(const CollisionSensor *sensor) { return { sensor->position.x >> 16, sensor->position.y >> 16 }; }

void FindPosition(CollisionSensor *sensor, uint8 dir)
{
    if (!sensor || !collisionEntity)
        return;
    bool nearerIsLess = (dir == DIR_FLOOR || dir == DIR_LWALL);
    int32 &across     = Across(sensor, dir);
    int64 start       = across >> 16; // world pixels when the probe began
    int64 best        = start;        // world pixels

    // The first surface of a layer that passes wins that layer.
    auto accept = [&](const LayerPoint &p, int32 surface, uint8 angle) {
        int64 world = (int64)surface + p.acrossOffset;
        if (sensor->collided && (nearerIsLess ? world > best : world < best))
            return false;
        int64 dist = start - world;
        if (dist < 0)
            dist = -dist;
        if (dist > collisionTolerance || !AngleFits(dir, sensor->angle, angle))
            return false;
        sensor->collided = true;
        sensor->angle    = angle;
        across           = Px((int32)world);
        best             = world;
        return true;
    };
    WalkSensorCandidates(dir, false, 3, [&] { return SensorPixels(sensor); }, accept);
}

} // namespace

void Zelk::SetupCollisionConfig(int32 minDistance, uint8 lowTolerance, uint8 highTolerance, uint8 floorTolerance,
                                uint8 wallTolerance, uint8 roofTolerance)
{
    collisionMinimumDistance = Px(minDistance);
    lowCollisionTolerance    = lowTolerance;
    highCollisionTolerance   = highTolerance;
    floorAngleTolerance      = floorTolerance;
    wallAngleTolerance       = wallTolerance;
    roofAngleTolerance       = roofTolerance;
}

void Zelk::GetCollisionInfo(CollisionMask **masks, TileInfo **info)
{
    if (masks)
        *masks = &collisionMasks[0][0];
    if (info)
        *info = &tileInfo[0][0];
}

void Zelk::CopyCollisionMask(uint16 dst, uint16 src, uint8 plane, uint8 mode)
{
    if (mode > CMODE_RWALL)
        return;
    dst &= TILE_STORED_COUNT - 1;
    src &= TILE_STORED_COUNT - 1;
    plane               = PlaneIndex(plane);
    CollisionMask &to   = collisionMasks[plane][dst];
    CollisionMask &from = collisionMasks[plane][src];
    TileInfo &toInfo    = tileInfo[plane][dst];
    TileInfo &fromInfo  = tileInfo[plane][src];
    memcpy(MaskOf(to, mode), MaskOf(from, mode), sizeof(to.floorMasks));
    AngleOf(toInfo, mode) = AngleOf(fromInfo, mode);
}

void Zelk::FindFloorPosition(CollisionSensor *sensor) { FindPosition(sensor, DIR_FLOOR); }
void Zelk::FindLWallPosition(CollisionSensor *sensor) { FindPosition(sensor, DIR_LWALL); }
void Zelk::FindRoofPosition(CollisionSensor *sensor) { FindPosition(sensor, DIR_ROOF); }
void Zelk::FindRWallPosition(CollisionSensor *sensor) { FindPosition(sensor, DIR_RWALL); }

namespace
{

// Floor and roof penetration: the first layer surface the sensor is not above (floor) or below (roof)
// wins; the sensor snaps to it when within the minimum distance.
void VerticalCollision(CollisionSensor *sensor, uint8 dir)
{
    if (!sensor || !collisionEntity)
        return;
    bool floor      = dir == DIR_FLOOR;
    int64 sy        = sensor->position.y >> 16;
    bool hasBest    = false;
    int64 best      = 0;
    uint8 bestAngle = 0;

    // Only the first candidate with a surface counts in each layer.
    auto point  = [&] { return Vector2{ sensor->position.x >> 16, (int32)sy }; };
    auto accept = [&](const LayerPoint &p, int32 surface, uint8 angle) {
        if (!hasBest || (floor ? sy < best : sy > best)) {
            hasBest   = true;
            best      = (int64)surface + p.acrossOffset;
            bestAngle = angle;
        }
        return true;
    };
    WalkSensorCandidates(dir, true, 2, point, accept);
    if (!hasBest)
        return;
    int64 depth = floor ? (int64)sensor->position.y - best * PIXEL : best * PIXEL - (int64)sensor->position.y;
    if (depth >= 0 && depth <= collisionMinimumDistance) {
        sensor->position.y = Px((int32)best);
        sensor->collided   = true;
        sensor->angle      = bestAngle;
    }
}

// Wall penetration, up to 14 pixels inside the face.
void HorizontalCollision(CollisionSensor *sensor, uint8 dir)
{
    if (!sensor || !collisionEntity)
        return;
    bool left   = dir == DIR_LWALL;
    auto accept = [&](const LayerPoint &p, int32 surface, uint8 angle) {
        int32 depth = left ? p.across - surface : surface - p.across;
        if (depth < 0 || depth > 14)
            return false;
        sensor->collided   = true;
        sensor->angle      = angle;
        sensor->position.x = Px((int32)((int64)surface + p.acrossOffset));
        return true;
    };
    WalkSensorCandidates(dir, true, 3, [&] { return SensorPixels(sensor); }, accept);
}

} // namespace

void Zelk::FloorCollision(CollisionSensor *sensor) { VerticalCollision(sensor, DIR_FLOOR); }
void Zelk::RoofCollision(CollisionSensor *sensor) { VerticalCollision(sensor, DIR_ROOF); }
void Zelk::LWallCollision(CollisionSensor *sensor) { HorizontalCollision(sensor, DIR_LWALL); }
void Zelk::RWallCollision(CollisionSensor *sensor) { HorizontalCollision(sensor, DIR_RWALL); }

namespace
{

// Ground sensors 0-2 at `ground` across the surface (y for floor and roof, x for walls), spread along it
// by the inner box around `along`: one pixel outside its left edge, at the middle, at its right edge.
inline void PlaceGroundSensors(CollisionSensor *list, bool acrossY, int32 ground, int32 along, const Hitbox &inner)
{
    const int32 spread[3] = { Add32(along, (int64)Px(inner.left) - PIXEL), along, Add32(along, Px(inner.right)) };
    for (int32 s = 0; s < 3; ++s) {
        (acrossY ? list[s].position.y : list[s].position.x) = ground;
        (acrossY ? list[s].position.x : list[s].position.y) = spread[s];
    }
}

} // namespace

void Zelk::SetPathGripSensors(CollisionSensor *list)
{
    if (!list || !collisionEntity)
        return;
    const Hitbox &o       = collisionOuter;
    const Hitbox &i       = collisionInner;
    Vector2 p             = list[4].position;
    int32 off             = useCollisionOffset ? Px(4) : 0;
    bool forward          = collisionEntity->groundVel > 0;
    CollisionSensor &wall = list[3];
    switch (collisionEntity->collisionMode) {
        case CMODE_FLOOR:
            PlaceGroundSensors(list, true, Add32(p.y, Px(o.bottom)), p.x, i);
            wall.position = { forward ? Add32(p.x, Px(o.right)) : Add32(p.x, (int64)Px(o.left) - PIXEL), Add32(p.y, off) };
            break;
        case CMODE_LWALL:
            PlaceGroundSensors(list, false, Add32(p.x, Px(o.bottom)), p.y, i);
            wall.position = { p.x, forward ? Add32(p.y, -(int64)Px(o.right) - PIXEL) : Add32(p.y, -(int64)Px(o.left)) };
            break;
        case CMODE_ROOF:
            PlaceGroundSensors(list, true, Add32(p.y, -(int64)Px(o.bottom) - PIXEL), p.x, i);
            wall.position = { forward ? Add32(p.x, -(int64)Px(o.right) - PIXEL) : Add32(p.x, -(int64)Px(o.left)),
                              Add32(p.y, -(int64)off) };
            break;
        case CMODE_RWALL:
            PlaceGroundSensors(list, false, Add32(p.x, -(int64)Px(o.bottom) - PIXEL), p.y, i);
            wall.position = { p.x, forward ? Add32(p.y, Px(o.right)) : Add32(p.y, (int64)Px(o.left) - PIXEL) };
            break;
        default: break;
    }
}

namespace
{

// The shared walk of ObjectTileCollision (grip false) and ObjectTileGrip (grip true).
bool32 ObjectTileProbe(Entity *entity, uint16 layers, uint8 mode, uint8 plane, int32 xOffset, int32 yOffset, bool grip,
                       int32 tolerance, bool32 setPos)
{
    if (!entity || mode > CMODE_RWALL)
        return false;
    uint8 dir    = mode;
    uint16 flags = PlaneFlags(dir == DIR_FLOOR ? SOLID_TOP_A : SOLID_LRB_A, plane);
    plane        = PlaneIndex(plane);
    bool less    = dir == DIR_FLOOR || dir == DIR_LWALL; // the surface lies at or before the point
    int32 px     = (int32)(((int64)entity->position.x + xOffset) >> 16);
    int32 py     = (int32)(((int64)entity->position.y + yOffset) >> 16);
    bool vertical = dir == DIR_FLOOR || dir == DIR_ROOF;
    bool32 found  = false;

    // A surface taken moves the probe point onto it, so later layers search from there.
    auto accept = [&](const LayerPoint &p, int32 surface, uint8 angle) {
        int32 depth = less ? p.across - surface : surface - p.across;
        bool take   = grip ? (AbsI(depth) <= tolerance) : (depth >= 0 && depth <= 14);
        if (take) {
            (vertical ? py : px) = (int32)((int64)surface + p.acrossOffset);
            found                = true;
            return true;
        }
        return grip; // a grip looks at the first surface only
    };
    WalkCandidates(layers, dir, 3, flags, plane, [&] { return Vector2{ px, py }; }, accept);
    if (found && setPos) {
        if (vertical)
            entity->position.y = Add32(Px(py), -(int64)yOffset);
        else
            entity->position.x = Add32(Px(px), -(int64)xOffset);
    }
    return found;
}

} // namespace

bool32 Zelk::ObjectTileCollision(Entity *entity, uint16 layers, uint8 mode, uint8 plane, int32 xOffset, int32 yOffset,
                                 bool32 setPos)
{
    return ObjectTileProbe(entity, layers, mode, plane, xOffset, yOffset, false, 0, setPos);
}

bool32 Zelk::ObjectTileGrip(Entity *entity, uint16 layers, uint8 mode, uint8 plane, int32 xOffset, int32 yOffset,
                            int32 tolerance)
{
    return ObjectTileProbe(entity, layers, mode, plane, xOffset, yOffset, true, tolerance, true);
}
