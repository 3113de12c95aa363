#pragma once
// The tile sensors both generations share: the sensor record, the tile under a pixel of the
// foreground layer, the surface a probe meets in it (mirrored tiles included), the four searches, the
// four embedding tests, the sensor placement around the centre, the hitbox chain and the debug-box
// records, and the object probes and grips of the current object. What differs is each generation's
// collision record, CollisionTraits (CollisionV3.hpp, CollisionV4.hpp).

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyStage.hpp"

namespace Zelk
{
namespace Legacy
{

// The four surfaces, numbered as the bytes of CollisionMasks::angles and as its mask tables.
enum LegacySurfaces {
    LEGACY_SURFACE_FLOOR = 0,
    LEGACY_SURFACE_LWALL = 1,
    LEGACY_SURFACE_RWALL = 2,
    LEGACY_SURFACE_ROOF  = 3,
};

// One probe of the tile collision: a point (16.16) that searches for a surface or tests whether it is
// embedded in one. After a search or test that found a surface, the searched coordinate holds the
// surface's whole pixel (not 16.16).
struct CollisionSensor {
    int32 xpos;
    int32 ypos;
    int32 angle; // of the surface found, 0-255
    bool32 collided;
};
static_assert(sizeof(CollisionSensor) == 16);
static_assert(offsetof(CollisionSensor, collided) == 12);

// The collision modes of the record that moves along the tiles (Player.CollisionMode in v3,
// object.collisionMode in v4): the surface it stands on. The wall modes are the odd ones.
enum LegacyCollisionModes : uint8 {
    LEGACY_CMODE_FLOOR = 0,
    LEGACY_CMODE_LWALL = 1,
    LEGACY_CMODE_ROOF  = 2,
    LEGACY_CMODE_RWALL = 3,
};
inline bool IsWallMode(uint8 mode) { return (mode & 1) != 0; }

// The 16x16 tile of layer 0 under one pixel.
struct CollisionTile {
    int32 tile;      // 16x16 tile number, below LEGACY_TILE_COUNT
    int32 left, top; // its top-left pixel
    int32 column;    // the pixel's column (0-15) and row in the tile
    int32 row;
    uint8 direction; // 0 none, 1 mirrored x, 2 mirrored y, 3 both
    uint8 flag;      // collision flag in the plane asked for: 0 all sides, 1 top, 2 sides and below, 3 none
};

// The surface a probe along one side meets in a tile.
struct CollisionSurface {
    int32 position; // y (floor, roof) or x (walls), in whole pixels
    int32 angle;    // 0-255, transformed for mirrored tiles
    int32 mask;     // the mask byte it was read from
};

// The tile under (px, py) in `plane`. False, and nothing found, for a negative pixel or one past the
// 256 x 256 chunk map, a chunk index past the chunk table, a tile number past the masks and a plane
// other than 0 and 1.
bool32 GetCollisionTile(int64 px, int64 py, int32 plane, CollisionTile *tile);
// The surface of the tile a probe along `side` meets; false when its mask byte means none.
bool32 GetCollisionSurface(const CollisionTile &tile, int32 plane, int32 side, CollisionSurface *surface);
// The surface a probe at (px, py) along `side` meets, in a tile whose flag is among `accepted` (bit n
// for flag n); false when there is none.
bool32 ProbeSurface(int64 px, int64 py, int32 plane, int32 side, uint8 accepted, CollisionTile *tile, CollisionSurface *surface);
// Whether layer 0 holds the pixel as the object probes see it: 1 <= x < width and 1 <= y < height.
bool32 InsideForegroundLayer(int64 x, int64 y);

// The hitbox of a frame of an animation of `file`, or an all-zero box (refreshed on every call) when
// the file is null or the chain leaves the animation, frame or hitbox table.
Hitbox *GetFrameHitbox(const AnimationFile *file, int32 animation, int32 frame);
// The debug-list entry of a box (four 16-bit sides) recorded for `entity` at (xpos, ypos): the first
// entry with the same box, position and entity, else a new one with collision bits 0, else -1 when
// the list is full. The entity pointer only tells records apart.
int32 RecordDebugHitbox(uint8 type, const void *entity, int32 xpos, int32 ypos, int32 left, int32 top, int32 right, int32 bottom);

// 16.16 sums that wrap like the machine's registers.
inline int32 FixedAdd(int32 a, int64 pixels) { return (int32)((uint32)a + ((uint32)(int32)pixels << 16)); }
inline int32 FixedPixels(int64 pixels) { return (int32)((uint32)(int32)pixels << 16); }

// How each side is probed: three points 16 pixels apart along its axis, and the collision flags the
// searches and grips, and the embedding tests and object snaps, accept (bit n for flag n).
struct SurfaceProbe {
    bool vertical;    // probes along y (floor, roof) or x (walls)
    int8 step[3];     // the probe offsets, in order
    uint8 findFlags;  // searches and grips
    uint8 embedFlags; // embedding tests and object snaps
    int8 windowLow;   // the embedding tests' accepted distance from the sensor
    int8 windowHigh;
};
inline constexpr SurfaceProbe surfaceProbes[4] = {
    { true, { -16, 0, 16 }, 0x3, 0x3, -17, 14 },  // floor
    { false, { -16, 0, 16 }, 0x7, 0x5, -15, 15 }, // left wall
    { false, { 16, 0, -16 }, 0x7, 0x5, -15, 15 }, // right wall
    { true, { 16, 0, -16 }, 0x7, 0x5, -14, 14 },  // roof
};

inline bool FlagAccepted(uint8 flag, uint8 accepted) { return flag < 8 && ((accepted >> flag) & 1); }

// ---- sensors ----
// A generation's collision record, specialised for the record its tile movement moves (the v3
// player, the v4 entity), provides:
//   Actor, Object                  the moved record and the record the object probes move
//   sensorCount                    working sensors set up by path grip (6 or 7)
//   sideFloorSensors               floor mode also places and searches sensors 5 and 6, half way out
//   state                          the generation's record: its sensors and the body box of the
//                                  collision mode (collisionLeft, collisionTop, collisionRight,
//                                  collisionBottom)
//   Tolerance(side)                the search tolerance in pixels
//   ActorHitbox(actor)             the actor's current hitbox, never null
// and, for the object probes and the tile movement, the members listed there.
template <typename Actor> struct CollisionTraits;

// The collision plane a probe of the actor reads; none without an actor.
template <typename Actor> inline int32 SensorPlane(const Actor *actor) { return actor ? actor->collisionPlane : -1; }

// A search for a surface near the sensor: up to three probes along the side's axis; an angle too far
// from the sensor's own ends the search, a surface farther than `tolerance` pixels from start tries
// the next probe.
void FindSurfacePosition(int32 side, int32 plane, int32 tolerance, CollisionSensor *sensor, int32 start);
// A test whether the sensor point lies inside a solid: a surface on the near side of the point within
// the side's window snaps the point onto it.
void EmbeddedSurface(int32 side, int32 plane, CollisionSensor *sensor);

// Sensors 0-3 (and 5, 6 in floor mode where the generation has them) around the centre in sensor 4,
// from the body box (entry 2 x mode) and the sensor offsets (entry 2 x mode + 1) of the hitbox; sensor
// 3 sits ahead in the direction of travel. Only positions and the collision sides are written.
template <typename T> void PlaceGripSensors(typename T::Actor *actor)
{
    if (!actor)
        return;
    CollisionSensor *s = T::state.sensors;
    const Hitbox *h    = T::ActorHitbox(actor);
    const int32 cx = s[4].xpos, cy = s[4].ypos;
    const int32 speed = actor->speed;
    auto place = [](CollisionSensor &sensor, int32 x, int32 y) {
        sensor.xpos = x;
        sensor.ypos = y;
    };
    auto sides = [h](int32 entry) {
        T::state.collisionLeft   = h->left[entry];
        T::state.collisionTop    = h->top[entry];
        T::state.collisionRight  = h->right[entry];
        T::state.collisionBottom = h->bottom[entry];
    };
    switch (actor->collisionMode) {
        case LEGACY_CMODE_FLOOR: {
            sides(0);
            const int32 y = FixedAdd(cy, h->bottom[0]);
            place(s[0], FixedAdd(cx, h->left[1] - 1), y);
            place(s[1], cx, y);
            place(s[2], FixedAdd(cx, h->right[1]), y);
            place(s[3], speed > 0 ? FixedAdd(cx, h->right[0] + 1) : FixedAdd(cx, h->left[0] - 1), FixedAdd(cy, 4));
            if constexpr (T::sideFloorSensors) {
                place(s[5], (int32)((uint32)cx + ((uint32)(int32)h->left[1] << 15)), y);
                place(s[6], (int32)((uint32)cx + ((uint32)(int32)h->right[1] << 15)), y);
            }
            break;
        }
        case LEGACY_CMODE_LWALL: {
            sides(2);
            const int32 x = FixedAdd(cx, h->right[2]);
            place(s[0], x, FixedAdd(cy, h->top[3] - 1));
            place(s[1], x, cy);
            place(s[2], x, FixedAdd(cy, h->bottom[3]));
            place(s[3], FixedAdd(cx, 4), speed > 0 ? FixedAdd(cy, h->top[2]) : FixedAdd(cy, h->bottom[2] - 1));
            break;
        }
        case LEGACY_CMODE_ROOF: {
            sides(4);
            const int32 y = FixedAdd(cy, h->top[4] - 1);
            place(s[0], FixedAdd(cx, h->left[5] - 1), y);
            place(s[1], cx, y);
            place(s[2], FixedAdd(cx, h->right[5]), y);
            place(s[3], speed < 0 ? FixedAdd(cx, h->right[4] + 1) : FixedAdd(cx, h->left[4] - 1), FixedAdd(cy, -4));
            break;
        }
        case LEGACY_CMODE_RWALL: {
            sides(6);
            const int32 x = FixedAdd(cx, h->left[6] - 1);
            place(s[0], x, FixedAdd(cy, h->top[7] - 1));
            place(s[1], x, cy);
            place(s[2], x, FixedAdd(cy, h->bottom[7]));
            place(s[3], FixedAdd(cx, -4), speed > 0 ? FixedAdd(cy, h->bottom[6]) : FixedAdd(cy, h->top[6] - 1));
            break;
        }
        default: break;
    }
}

// The sensor functions of both generations, for the actor's generation: the four searches for a
// surface in the actor's collision plane near the sensor (start is the searched coordinate in whole
// pixels: y for floor and roof, x for the walls), the four embedding tests that snap an embedded
// sensor point onto its surface, and the placement of the grip sensors around sensor 4 by the
// actor's collision mode.
template <typename Actor> inline void FindFloorPosition(Actor *actor, CollisionSensor *sensor, int32 start)
{
    FindSurfacePosition(LEGACY_SURFACE_FLOOR, SensorPlane(actor), CollisionTraits<Actor>::Tolerance(LEGACY_SURFACE_FLOOR), sensor, start);
}
template <typename Actor> inline void FindLWallPosition(Actor *actor, CollisionSensor *sensor, int32 start)
{
    FindSurfacePosition(LEGACY_SURFACE_LWALL, SensorPlane(actor), CollisionTraits<Actor>::Tolerance(LEGACY_SURFACE_LWALL), sensor, start);
}
template <typename Actor> inline void FindRoofPosition(Actor *actor, CollisionSensor *sensor, int32 start)
{
    FindSurfacePosition(LEGACY_SURFACE_ROOF, SensorPlane(actor), CollisionTraits<Actor>::Tolerance(LEGACY_SURFACE_ROOF), sensor, start);
}
template <typename Actor> inline void FindRWallPosition(Actor *actor, CollisionSensor *sensor, int32 start)
{
    FindSurfacePosition(LEGACY_SURFACE_RWALL, SensorPlane(actor), CollisionTraits<Actor>::Tolerance(LEGACY_SURFACE_RWALL), sensor, start);
}
template <typename Actor> inline void FloorCollision(Actor *actor, CollisionSensor *sensor) { EmbeddedSurface(LEGACY_SURFACE_FLOOR, SensorPlane(actor), sensor); }
template <typename Actor> inline void LWallCollision(Actor *actor, CollisionSensor *sensor) { EmbeddedSurface(LEGACY_SURFACE_LWALL, SensorPlane(actor), sensor); }
template <typename Actor> inline void RoofCollision(Actor *actor, CollisionSensor *sensor) { EmbeddedSurface(LEGACY_SURFACE_ROOF, SensorPlane(actor), sensor); }
template <typename Actor> inline void RWallCollision(Actor *actor, CollisionSensor *sensor) { EmbeddedSurface(LEGACY_SURFACE_RWALL, SensorPlane(actor), sensor); }
template <typename Actor> inline void SetPathGripSensors(Actor *actor) { PlaceGripSensors<CollisionTraits<Actor>>(actor); }

// ---- object probes ----
// The collision record further provides:
//   CurrentObject()                the object being updated, or null
//   state.scriptEng.checkResult    the machine's result register
//   GripMissResult(side, flag)     the result of a grip whose surface lies outside its window

// The current object with checkResult cleared, and its test point: its pixel position plus the
// offsets. Null when no object is being updated.
template <typename T> typename T::Object *ObjectTestPoint(int32 xOffset, int32 yOffset, int64 *x, int64 *y)
{
    T::state.scriptEng.checkResult = 0;
    typename T::Object *object     = T::CurrentObject();
    if (object) {
        *x = (int64)(object->xpos >> 16) + xOffset;
        *y = (int64)(object->ypos >> 16) + yOffset;
    }
    return object;
}

// Snaps the current object's coordinate onto the surface of the one tile its test point lies in,
// when the point is inside the solid. checkResult 1 on a hit, else 0.
template <typename T> void ObjectSnap(int32 side, int32 xOffset, int32 yOffset, int32 plane)
{
    int64 x = 0, y = 0;
    typename T::Object *object = ObjectTestPoint<T>(xOffset, yOffset, &x, &y);
    if (!object || !InsideForegroundLayer(x, y))
        return;
    const SurfaceProbe &probe = surfaceProbes[side];
    CollisionTile tile;
    CollisionSurface surface;
    if (!ProbeSurface(x, y, plane, side, probe.embedFlags, &tile, &surface))
        return;
    const int32 s = surface.position - (probe.vertical ? tile.top : tile.left);
    bool inside   = false;
    switch (side) {
        case LEGACY_SURFACE_FLOOR: inside = (y & 15) > s; break;
        case LEGACY_SURFACE_LWALL: inside = (x & 15) > s; break;
        case LEGACY_SURFACE_RWALL: inside = (x & 15) < s; break;
        case LEGACY_SURFACE_ROOF: inside = (y & 15) < s; break;
        default: break;
    }
    if (!inside)
        return;
    if (probe.vertical)
        object->ypos = FixedPixels((int64)surface.position - yOffset);
    else
        object->xpos = FixedPixels((int64)surface.position - xOffset);
    T::state.scriptEng.checkResult = 1;
}

// Pulls the current object onto the first surface its three probes find along the side's axis:
// within 15 pixels the coordinate lands on it (checkResult 1); farther, only its fraction is dropped.
template <typename T> void ObjectGrip(int32 side, int32 xOffset, int32 yOffset, int32 plane)
{
    int64 x = 0, y = 0;
    typename T::Object *object = ObjectTestPoint<T>(xOffset, yOffset, &x, &y);
    if (!object)
        return;
    int32 &result             = T::state.scriptEng.checkResult;
    const SurfaceProbe &probe = surfaceProbes[side];
    const int64 p             = probe.vertical ? y : x;
    CollisionTile tile;
    CollisionSurface surface;
    bool found = false;
    for (int32 i = 0; i < 3 && !found; ++i) {
        const int64 px = probe.vertical ? x : x + probe.step[i];
        const int64 py = probe.vertical ? y + probe.step[i] : y;
        found = InsideForegroundLayer(px, py) && ProbeSurface(px, py, plane, side, probe.findFlags, &tile, &surface);
    }
    if (!found)
        return;
    int32 &coordinate = probe.vertical ? object->ypos : object->xpos;
    const int64 d     = (int64)surface.position - p;
    if (d >= -15 && d <= 15) {
        coordinate = FixedPixels((int64)surface.position - (probe.vertical ? yOffset : xOffset));
        result     = 1;
    }
    else {
        coordinate = (int32)((uint32)coordinate & 0xFFFF0000u);
        result     = T::GripMissResult(side, tile.flag);
    }
}

} // namespace Legacy
} // namespace Zelk
