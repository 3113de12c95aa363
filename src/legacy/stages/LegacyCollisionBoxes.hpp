#pragma once
// What the box, platform and touch tests of both legacy generations share: boxes in 64-bit 16.16
// (script boxes added to positions can pass the 32-bit range), the strict overlap, the foot-line
// scan, the landing on a top, the stop against a side and the debug marks.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"
#include "scene/Collision.hpp"

namespace Zelk
{
namespace Legacy
{

#define LEGACY_PX (0x10000) // one pixel in 16.16

// A box as absolute edges; for the touch tests in pixels, for the solid tests in 16.16.
struct CollisionBox {
    int64 left;
    int64 top;
    int64 right;
    int64 bottom;
};

// Strict on all four sides: boxes that only share an edge do not touch.
inline bool BoxesTouch(const CollisionBox &a, const CollisionBox &b)
{
    return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

// The fields of a moving body that the solid and platform tests write: a v4 entity or a v3 player
// with its bound entity (rotation null when the player has none).
struct BoxBody {
    int32 *xpos;
    int32 *ypos;
    int32 *xvel;
    int32 *yvel;
    int32 *speed;
    int32 *angle;
    int32 *rotation;
    uint8 *gravity;
    uint8 *controlLock;
    uint8 *pushing;
    uint8 collisionMode;
    uint8 direction;
};

// Points along a foot or head line that lie strictly inside the box's width, each marked in `flags`
// when given; `lineHit` is the line's own test against the box. Bit i of the result is point i.
inline uint32 ScanEdgeLine(const int64 *xs, int32 count, const CollisionBox &box, bool lineHit, uint8 *flags)
{
    uint32 hits = 0;
    if (!lineHit)
        return 0;
    for (int32 i = 0; i < count; ++i) {
        if (box.left < xs[i] && xs[i] < box.right) {
            if (flags)
                flags[i] = 1;
            hits |= 1u << i;
        }
    }
    return hits;
}

// Standing on a top: a body on a wall (modes 1 and 3) that was on the ground stops running, and every
// body comes to rest on the line `ypos` on the floor, upright.
inline void LandOnTop(const BoxBody &body, int64 ypos)
{
    if (!*body.gravity && (body.collisionMode == 1 || body.collisionMode == 3)) {
        *body.xvel  = 0;
        *body.speed = 0;
    }
    *body.yvel        = 0;
    *body.gravity     = 0;
    *body.controlLock = 0;
    *body.ypos        = (int32)ypos;
    *body.angle       = 0;
    if (body.rotation)
        *body.rotation = 0;
}

// A body pushed out of a box's side that was moving into it (rightwards for the box's left side)
// stops, pushes when it faces the box and keeps `speedAfter`.
inline bool StopAgainstSide(const BoxBody &body, bool boxLeftSide, int32 speedAfter)
{
    if (boxLeftSide ? *body.xvel <= 0 : *body.xvel >= 0)
        return false;
    if (body.direction == (boxLeftSide ? 0 : 1))
        *body.pushing = 2;
    *body.xvel  = 0;
    *body.speed = speedAfter;
    return true;
}

// ORs the side bits into a debug record the box test registered (-1: the list was full).
inline void MarkDebugHitbox(int32 index, uint8 bits)
{
    if (index >= 0 && index < DEBUG_HITBOX_COUNT)
        debugHitboxList[index].collision |= bits;
}

// Debug side bits of the records.
enum DebugSideBits {
    DEBUG_SIDE_TOP    = 1,
    DEBUG_SIDE_LEFT   = 2,
    DEBUG_SIDE_RIGHT  = 4,
    DEBUG_SIDE_BOTTOM = 8,
};

} // namespace Legacy
} // namespace Zelk
