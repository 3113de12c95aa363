// Object-to-object collision (touch, circle, box, platform) and the debug hitbox list.
#include "scene/Collision.hpp"
#include "core/Types.hpp"
#include "scene/Object.hpp"

using namespace Zelk;

// Tests pairs of entities against each other in whole pixels and, for the box and platform checks,
// moves the second entity out of or onto the first. The three hitbox checks share a pattern:
// mirror the caller's boxes in place by the first entity's direction, test, mirror them back, then
// record. The undo has to happen on the way to the recording, because AddDebugHitbox mirrors a
// copy of its own. Records gather in debugHitboxList, with debugHitboxCount as the number in use,
// while showHitboxes is non-zero.
DebugHitbox Zelk::debugHitboxList[DEBUG_HITBOX_COUNT];
int32 Zelk::debugHitboxCount = 0;
bool32 Zelk::showHitboxes    = false;

// ---------------------------------------------------------------------------------------------
// Object-to-object collision

namespace
{

// Bits rather than choices: a direction of 3 mirrors both axes.
#define FLIP_X (1)
#define FLIP_Y (2)

// Mirrors a box by a direction; applying it twice gives the box back, also for edges at the int16
// limits (they wrap the same way both times).
inline void MirrorHitbox(Hitbox *box, uint8 direction)
{
    if (direction & FLIP_X) {
        // The old left edge is saved because it is overwritten before it is needed. Edges -10 and
        // 20 become -20 and 10, so left stays the smaller one.
        int16 left  = box->left;
        box->left   = (int16)-box->right;
        box->right  = (int16)-left;
    }
    if (direction & FLIP_Y) {
        int16 top   = box->top;
        box->top    = (int16)-box->bottom;
        box->bottom = (int16)-top;
    }
}

// The shift rounds down, also below zero: a position just under 0 is pixel -1, not 0, so pixels
// keep the same width on both sides of the origin.
inline int32 WholePixels(int32 value) { return value >> 16; }

// Goes through unsigned arithmetic, so the lowest int32 wraps to itself instead of overflowing.
inline int32 Negate(int32 value) { return (int32)(0u - (uint32)value); }

// The position reached by placing an edge `pixels` whole pixels from a 16.16 position.
inline int64 PushedPosition(int32 from, int32 pixels) { return (int64)from + (int64)pixels * 0x10000; }

inline int64 SquaredPushDistance(int64 pushed, int32 from)
{
    // Squaring drops the sign, so pushes in opposite directions compare by length; 64 bits leave
    // room for the square. The shift rounds down, so half a pixel counts as 0 forwards and as 1
    // backwards.
    int64 distance = (pushed - from) >> 16;
    return distance * distance;
}

// Records a checked box while hitboxes are shown, adding the check's result bits to the record.
inline void RecordHitbox(uint8 type, uint8 direction, Entity *entity, Hitbox *box, uint8 bits)
{
    // The index may be that of an earlier record for the same box, so the bits are added to those
    // of previous checks. A full list gives -1 and the result is not recorded.
    int32 index = AddDebugHitbox(type, direction, entity, box);
    if (index >= 0)
        debugHitboxList[index].collision |= bits;
}

} // namespace

bool32 Zelk::CheckObjectCollisionTouch(Entity *thisEntity, Hitbox *thisHitbox, Entity *otherEntity, Hitbox *otherHitbox)
{
    if (!thisEntity || !otherEntity || !thisHitbox || !otherHitbox)
        return false;

    int32 tX = WholePixels(thisEntity->position.x);
    int32 tY = WholePixels(thisEntity->position.y);
    int32 oX = WholePixels(otherEntity->position.x);
    int32 oY = WholePixels(otherEntity->position.y);

    // In place, as the caller's boxes: the same box passed twice is mirrored twice.
    uint8 direction = thisEntity->direction;
    MirrorHitbox(thisHitbox, direction);
    MirrorHitbox(otherHitbox, direction);

    // Strict on all four edges: boxes that merely meet, such as a right edge at 16 and a left edge
    // at 16, do not touch.
    bool32 touched = tX + thisHitbox->left < oX + otherHitbox->right && tX + thisHitbox->right > oX + otherHitbox->left
                     && tY + thisHitbox->top < oY + otherHitbox->bottom && tY + thisHitbox->bottom > oY + otherHitbox->top;

    MirrorHitbox(thisHitbox, direction);
    MirrorHitbox(otherHitbox, direction);

    if (showHitboxes) {
        RecordHitbox(H_TYPE_TOUCH, thisEntity->direction, thisEntity, thisHitbox, touched ? 1 : 0);
        RecordHitbox(H_TYPE_TOUCH, otherEntity->direction, otherEntity, otherHitbox, touched ? 1 : 0);
    }
    return touched;
}

bool32 Zelk::CheckObjectCollisionCircle(Entity *thisEntity, int32 thisRadius, Entity *otherEntity, int32 otherRadius)
{
    if (!thisEntity || !otherEntity)
        return false;

    // Subtracts at full precision in 64 bits and then drops the fraction, whereas the box checks
    // round each position first.
    int64 dx       = ((int64)thisEntity->position.x - otherEntity->position.x) >> 16;
    int64 dy       = ((int64)thisEntity->position.y - otherEntity->position.y) >> 16;
    int64 r        = ((int64)thisRadius + otherRadius) >> 16;
    // Compares squares to avoid a root. With radii adding up to 16, an offset of 12 and 9 touches
    // (225 < 256), and an offset of 16 and 0 does not.
    bool32 touched = dx * dx + dy * dy < r * r;

    if (showHitboxes) {
        // A circle's record keeps its radius, in whole pixels, in the left edge. Direction 0 keeps
        // the mirroring from changing its sign.
        Hitbox thisBox  = { (int16)(thisRadius >> 16), 0, 0, 0 };
        Hitbox otherBox = { (int16)(otherRadius >> 16), 0, 0, 0 };
        RecordHitbox(H_TYPE_CIRCLE, 0, thisEntity, &thisBox, touched ? 1 : 0);
        RecordHitbox(H_TYPE_CIRCLE, 0, otherEntity, &otherBox, touched ? 1 : 0);
    }
    return touched;
}

// Tests the sides and the top or bottom separately, each giving a side and a target position, then
// keeps the shorter push. The side is returned with or without setValues; the first entity is not
// moved.
uint8 Zelk::CheckObjectCollisionBox(Entity *thisEntity, Hitbox *thisHitbox, Entity *otherEntity, Hitbox *otherHitbox, bool32 setValues)
{
    if (!thisEntity || !otherEntity || !thisHitbox || !otherHitbox)
        return C_NONE;

    int32 tX = WholePixels(thisEntity->position.x);
    int32 tY = WholePixels(thisEntity->position.y);
    int32 oX = WholePixels(otherEntity->position.x);
    int32 oY = WholePixels(otherEntity->position.y);

    uint8 direction = thisEntity->direction;
    MirrorHitbox(thisHitbox, direction);
    MirrorHitbox(otherHitbox, direction);

    // Left or right: the second box one pixel shorter at top and bottom, so that standing on the box
    // or touching its underside is no side contact.
    uint8 sideH  = C_NONE;
    int64 pushX  = 0;
    otherHitbox->top    = (int16)(otherHitbox->top + 1);
    otherHitbox->bottom = (int16)(otherHitbox->bottom - 1);
    {
        // With this top edge at 84 and the other's bottom edge at 85, one pixel deep, the
        // shortened edge is 84 and the strict test finds no side overlap.
        bool32 overlapV = tY + thisHitbox->top < oY + otherHitbox->bottom && tY + thisHitbox->bottom > oY + otherHitbox->top;
        // The middle of the first box, not its entity's position, decides which side is tested:
        // edges -10 and 30 at x 100 give 110. An equal x goes to the left side.
        int32 centreX   = (thisHitbox->left + thisHitbox->right + 2 * tX) >> 1;
        if (centreX < oX) {
            if (oX + otherHitbox->left < tX + thisHitbox->right && overlapV) {
                sideH = C_RIGHT;
                // Measured from the first entity, fraction included. At x 100 with a right edge of
                // 16, a second box whose left edge is -8 goes to 124, so its edge lies at 116.
                pushX = PushedPosition(thisEntity->position.x, thisHitbox->right - otherHitbox->left);
            }
        }
        else if (oX + otherHitbox->right >= tX + thisHitbox->left && overlapV) {
            sideH = C_LEFT;
            pushX = PushedPosition(thisEntity->position.x, thisHitbox->left - otherHitbox->right);
        }
    }
    otherHitbox->top    = (int16)(otherHitbox->top - 1);
    otherHitbox->bottom = (int16)(otherHitbox->bottom + 1);

    // Top or bottom: one pixel narrower at each side instead.
    uint8 sideV  = C_NONE;
    int64 pushY  = 0;
    otherHitbox->left  = (int16)(otherHitbox->left + 1);
    otherHitbox->right = (int16)(otherHitbox->right - 1);
    {
        bool32 overlapH = tX + thisHitbox->left < oX + otherHitbox->right && tX + thisHitbox->right > oX + otherHitbox->left;
        int32 centreY   = (thisHitbox->top + thisHitbox->bottom + 2 * tY) >> 1;
        if (centreY > oY) {
            // Meeting edges count here, unlike at the bottom. A push to the top leaves the edges
            // exactly meeting, so an entity resting there is still found by the next check.
            if (oY + otherHitbox->bottom >= tY + thisHitbox->top && overlapH) {
                sideV = C_TOP;
                pushY = PushedPosition(thisEntity->position.y, thisHitbox->top - otherHitbox->bottom);
            }
        }
        else if (oY + otherHitbox->top < tY + thisHitbox->bottom && overlapH) {
            sideV = C_BOTTOM;
            pushY = PushedPosition(thisEntity->position.y, thisHitbox->bottom - otherHitbox->top);
        }
    }
    otherHitbox->left  = (int16)(otherHitbox->left - 1);
    otherHitbox->right = (int16)(otherHitbox->right + 1);

    MirrorHitbox(thisHitbox, direction);
    MirrorHitbox(otherHitbox, direction);

    // The shorter push wins; on equal pushes top or bottom does.
    uint8 side = C_NONE;
    // Lengths are compared when both tests hit; otherwise the one that hit is taken, or C_NONE. A
    // vertical push of 3 pixels beats a horizontal one of 5 (9 <= 25).
    if (sideV && (!sideH || SquaredPushDistance(pushY, otherEntity->position.y) <= SquaredPushDistance(pushX, otherEntity->position.x)))
        side = sideV;
    else
        side = sideH;

    if (setValues && side) {
        Entity *other = otherEntity;
        // On the ground groundVel holds the motion, and on a roof its sign is opposite to x, so it
        // is turned back here. The left and right cases use this to tell whether the entity moves
        // into the box.
        int32 speed   = other->onGround ? (other->collisionMode == CMODE_ROOF ? Negate(other->groundVel) : other->groundVel) : other->velocity.x;
        int32 velY    = other->velocity.y;
        switch (side) {
            case C_TOP:
                other->position.y = (int32)pushY;
                // Downwards is positive, so an entity already rising keeps its speed.
                if (velY > 0)
                    other->velocity.y = 0;
                // Landing turns the x velocity into ground speed. An entity already on the ground
                // keeps its angle and groundVel.
                if (velY >= 0 && other->tileCollisions != TILECOLLISION_UP && !other->onGround) {
                    other->onGround  = true;
                    other->angle     = 0x00;
                    other->groundVel = other->velocity.x;
                }
                break;

            case C_BOTTOM:
                other->position.y = (int32)pushY;
                if (velY < 0)
                    other->velocity.y = 0;
                if (velY <= 0 && other->tileCollisions == TILECOLLISION_UP && !other->onGround) {
                    other->onGround  = true;
                    other->angle     = 0x80;
                    // Reversed to match the half-turn angle 0x80: an x velocity of 5 is stored as
                    // -5.
                    other->groundVel = Negate(other->velocity.x);
                }
                break;

            case C_RIGHT:
                other->position.x = (int32)pushX;
                // Motion away from the box is kept, so the entity can leave freely.
                if (speed < 0) {
                    other->velocity.x = 0;
                    other->groundVel  = 0;
                }
                break;

            case C_LEFT:
                other->position.x = (int32)pushX;
                if (speed > 0) {
                    other->velocity.x = 0;
                    other->groundVel  = 0;
                }
                break;

            default: break;
        }
    }

    if (showHitboxes) {
        // Side n sets bit n - 1 for the first box and the opposite edge's bit for the second:
        // C_TOP gives 1 (top) and 8 (bottom), C_LEFT gives 2 and 4.
        RecordHitbox(H_TYPE_BOX, thisEntity->direction, thisEntity, thisHitbox, side ? (uint8)(1 << (side - 1)) : 0);
        RecordHitbox(H_TYPE_BOX, otherEntity->direction, otherEntity, otherHitbox, side ? (uint8)(1 << (4 - side)) : 0);
    }
    return side;
}

bool32 Zelk::CheckObjectCollisionPlatform(Entity *thisEntity, Hitbox *thisHitbox, Entity *otherEntity, Hitbox *otherHitbox,
                                          bool32 setValues)
{
    if (!thisEntity || !otherEntity || !thisHitbox || !otherHitbox)
        return false;

    int32 tX = WholePixels(thisEntity->position.x);
    int32 tY = WholePixels(thisEntity->position.y);
    int32 oX = WholePixels(otherEntity->position.x);
    int32 oY = WholePixels(otherEntity->position.y);
    // The second entity's whole-pixel y one frame earlier.
    int64 pY = ((int64)otherEntity->position.y - otherEntity->velocity.y) >> 16;

    uint8 direction = thisEntity->direction;
    MirrorHitbox(thisHitbox, direction);
    MirrorHitbox(otherHitbox, direction);

    bool32 landed     = false;
    bool32 gravityUp  = otherEntity->tileCollisions == TILECOLLISION_UP;
    bool32 overlapH   = tX + thisHitbox->left < oX + otherHitbox->right && tX + thisHitbox->right > oX + otherHitbox->left;
    if (overlapH) {
        if (!gravityUp) {
            // The earlier position catches fast falls. For a platform from 100 to 116, feet going
            // from 98 to 130 in one frame still land, while a rising entity passes through.
            if (oY + otherHitbox->bottom >= tY + thisHitbox->top && pY + otherHitbox->bottom <= tY + thisHitbox->bottom
                && otherEntity->velocity.y >= 0) {
                landed                  = true;
                // The position snaps to the platform even without setValues, which governs just
                // the speed and ground state.
                otherEntity->position.y = (int32)PushedPosition(thisEntity->position.y, thisHitbox->top - otherHitbox->bottom);
                if (setValues) {
                    otherEntity->velocity.y = 0;
                    if (!otherEntity->onGround) {
                        otherEntity->onGround  = true;
                        otherEntity->angle     = 0x00;
                        otherEntity->groundVel = otherEntity->velocity.x;
                    }
                }
            }
        }
        else if (oY - otherHitbox->bottom >= tY + thisHitbox->top && pY - otherHitbox->bottom <= tY + thisHitbox->bottom
                 && otherEntity->velocity.y <= 0) {
            landed                  = true;
            // With upward gravity the feet lie at y minus the bottom edge. An underside at 108 and
            // a bottom edge of 20 give y 128, which puts the feet back at 108.
            otherEntity->position.y = (int32)PushedPosition(thisEntity->position.y, thisHitbox->bottom + otherHitbox->bottom);
            if (setValues) {
                otherEntity->velocity.y = 0;
                if (!otherEntity->onGround) {
                    otherEntity->onGround  = true;
                    otherEntity->angle     = 0x80;
                    otherEntity->groundVel = Negate(otherEntity->velocity.x);
                }
            }
        }
    }

    MirrorHitbox(thisHitbox, direction);
    MirrorHitbox(otherHitbox, direction);

    if (showHitboxes) {
        uint8 thisBits  = landed ? (gravityUp ? 8 : 1) : 0;
        uint8 otherBits = landed ? (gravityUp ? 1 : 8) : 0;
        RecordHitbox(H_TYPE_PLATFORM, thisEntity->direction, thisEntity, thisHitbox, thisBits);
        RecordHitbox(H_TYPE_PLATFORM, otherEntity->direction, otherEntity, otherHitbox, otherBits);
    }
    return landed;
}

int32 Zelk::AddDebugHitbox(uint8 type, uint8 direction, Entity *entity, Hitbox *hitbox)
{
    if (!entity || !hitbox)
        return -1;

    // Records hold the box mirrored, and a repeat is recognised in that form, so a mirrored entity's box
    // is found again like any other.
    Hitbox box = *hitbox;
    MirrorHitbox(&box, direction);

    // Clamped, so a count outside the list's range cannot lead the search or the append past its
    // ends.
    int32 count = debugHitboxCount < 0 ? 0 : (debugHitboxCount > DEBUG_HITBOX_COUNT ? DEBUG_HITBOX_COUNT : debugHitboxCount);
    for (int32 i = 0; i < count; ++i) {
        const DebugHitbox *record = &debugHitboxList[i];
        // The type is not compared, so a box seen by two kinds of check shares one record and
        // keeps the first type. An entity that has moved gets a new one.
        if (record->entity == entity && record->hitbox.left == box.left && record->hitbox.top == box.top
            && record->hitbox.right == box.right && record->hitbox.bottom == box.bottom && record->position.x == entity->position.x
            && record->position.y == entity->position.y)
            return i;
    }

    // Tested after the search, so a known box is still found in a full list.
    if (count >= DEBUG_HITBOX_COUNT)
        return -1;

    DebugHitbox *record = &debugHitboxList[count];
    record->type        = type;
    // The slot may hold bits from an earlier use, and RecordHitbox only adds to them.
    record->collision   = 0;
    record->entity      = entity;
    record->hitbox      = box;
    record->position    = entity->position;
    debugHitboxCount    = count + 1;
    return count;
}
