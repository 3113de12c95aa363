#include "Zelk.hpp"

using namespace Zelk;

DebugHitbox Zelk::debugHitboxList[DEBUG_HITBOX_COUNT];
int32 Zelk::debugHitboxCount = 0;
bool32 Zelk::showHitboxes    = false;

// ---------------------------------------------------------------------------------------------
// Object-to-object collision

namespace
{

#define FLIP_X (1)
#define FLIP_Y (2)

// Mirrors a box by a direction; applying it twice gives the box back, also for edges at the int16
// limits (they wrap the same way both times).
inline void MirrorHitbox(Hitbox *box, uint8 direction)
{
    if (direction & FLIP_X) {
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

inline int32 WholePixels(int32 value) { return value >> 16; }

inline int32 Negate(int32 value) { return (int32)(0u - (uint32)value); }

// The position reached by placing an edge `pixels` whole pixels from a 16.16 position.
inline int64 PushedPosition(int32 from, int32 pixels) { return (int64)from + (int64)pixels * 0x10000; }

inline int64 SquaredPushDistance(int64 pushed, int32 from)
{
    int64 distance = (pushed - from) >> 16;
    return distance * distance;
}

// Records a checked box while hitboxes are shown, adding the check's result bits to the record.
inline void RecordHitbox(uint8 type, uint8 direction, Entity *entity, Hitbox *box, uint8 bits)
{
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

    int64 dx       = ((int64)thisEntity->position.x - otherEntity->position.x) >> 16;
    int64 dy       = ((int64)thisEntity->position.y - otherEntity->position.y) >> 16;
    int64 r        = ((int64)thisRadius + otherRadius) >> 16;
    bool32 touched = dx * dx + dy * dy < r * r;

    if (showHitboxes) {
        Hitbox thisBox  = { (int16)(thisRadius >> 16), 0, 0, 0 };
        Hitbox otherBox = { (int16)(otherRadius >> 16), 0, 0, 0 };
        RecordHitbox(H_TYPE_CIRCLE, 0, thisEntity, &thisBox, touched ? 1 : 0);
        RecordHitbox(H_TYPE_CIRCLE, 0, otherEntity, &otherBox, touched ? 1 : 0);
    }
    return touched;
}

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
        bool32 overlapV = tY + thisHitbox->top < oY + otherHitbox->bottom && tY + thisHitbox->bottom > oY + otherHitbox->top;
        int32 centreX   = (thisHitbox->left + thisHitbox->right + 2 * tX) >> 1;
        if (centreX < oX) {
            if (oX + otherHitbox->left < tX + thisHitbox->right && overlapV) {
                sideH = C_RIGHT;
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
    if (sideV && (!sideH || SquaredPushDistance(pushY, otherEntity->position.y) <= SquaredPushDistance(pushX, otherEntity->position.x)))
        side = sideV;
    else
        side = sideH;

    if (setValues && side) {
        Entity *other = otherEntity;
        int32 speed   = other->onGround ? (other->collisionMode == CMODE_ROOF ? Negate(other->groundVel) : other->groundVel) : other->velocity.x;
        int32 velY    = other->velocity.y;
        switch (side) {
            case C_TOP:
                other->position.y = (int32)pushY;
                if (velY > 0)
                    other->velocity.y = 0;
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
                    other->groundVel = Negate(other->velocity.x);
                }
                break;

            case C_RIGHT:
                other->position.x = (int32)pushX;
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
            if (oY + otherHitbox->bottom >= tY + thisHitbox->top && pY + otherHitbox->bottom <= tY + thisHitbox->bottom
                && otherEntity->velocity.y >= 0) {
                landed                  = true;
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

    int32 count = debugHitboxCount < 0 ? 0 : (debugHitboxCount > DEBUG_HITBOX_COUNT ? DEBUG_HITBOX_COUNT : debugHitboxCount);
    for (int32 i = 0; i < count; ++i) {
        const DebugHitbox *record = &debugHitboxList[i];
        if (record->entity == entity && record->hitbox.left == box.left && record->hitbox.top == box.top
            && record->hitbox.right == box.right && record->hitbox.bottom == box.bottom && record->position.x == entity->position.x
            && record->position.y == entity->position.y)
            return i;
    }

    if (count >= DEBUG_HITBOX_COUNT)
        return -1;

    DebugHitbox *record = &debugHitboxList[count];
    record->type        = type;
    record->collision   = 0;
    record->entity      = entity;
    record->hitbox      = box;
    record->position    = entity->position;
    debugHitboxCount    = count + 1;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Tile collision probes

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

#define PIXEL (0x10000)

// Positions come from game logic and may sit anywhere in the 32-bit range: sums wrap instead of
// overflowing.
inline int32 Add32(int32 a, int64 b) { return (int32)(uint32)((uint64)(uint32)a + (uint64)b); }
inline int32 Px(int32 pixels) { return (int32)((uint32)pixels << 16); }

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
    uint8 byte;
    switch (dir) {
        default:
        case DIR_FLOOR: byte = mask.floorMasks[along & 15]; *angle = info.floorAngle; break;
        case DIR_LWALL: byte = mask.lWallMasks[along & 15]; *angle = info.lWallAngle; break;
        case DIR_ROOF: byte = mask.roofMasks[along & 15]; *angle = info.roofAngle; break;
        case DIR_RWALL: byte = mask.rWallMasks[along & 15]; *angle = info.rWallAngle; break;
    }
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

void FindPosition(CollisionSensor *sensor, uint8 dir)
{
    if (!sensor || !collisionEntity)
        return;
    uint16 flags      = SearchFlags(dir, false);
    uint8 plane       = PlaneIndex(collisionEntity->collisionPlane);
    uint8 layers      = collisionEntity->collisionLayers;
    int32 step        = CandidateStep(dir);
    bool nearerIsLess = (dir == DIR_FLOOR || dir == DIR_LWALL);
    int32 &across     = Across(sensor, dir);
    int64 start       = across >> 16; // world pixels when the probe began
    int64 best        = start;        // world pixels

    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        const TileLayer &layer = tileLayers[l];
        if (!(layers & (1 << l)) || !LayerUsable(layer))
            continue;
        LayerPoint p;
        if (!ToLayer(layer, dir, sensor->position.x >> 16, sensor->position.y >> 16, &p))
            continue;
        int32 m = p.across & ~15;
        for (int32 c = 0; c < 3; ++c) {
            int32 cellStart = m - step + c * step;
            if (cellStart < 0 || cellStart >= p.acrossLimit)
                continue;
            int32 surface;
            uint8 angle;
            if (!CellSurface(layer, dir, p.along, cellStart, flags, plane, &surface, &angle))
                continue;
            int64 world = (int64)surface + p.acrossOffset;
            if (sensor->collided && (nearerIsLess ? world > best : world < best))
                continue;
            int64 dist = start - world;
            if (dist < 0)
                dist = -dist;
            if (dist > collisionTolerance || !AngleFits(dir, sensor->angle, angle))
                continue;
            sensor->collided = true;
            sensor->angle    = angle;
            across           = Px((int32)world);
            best             = world;
            break;
        }
    }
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
    dst &= TILE_STORED_COUNT - 1;
    src &= TILE_STORED_COUNT - 1;
    plane               = PlaneIndex(plane);
    CollisionMask &to   = collisionMasks[plane][dst];
    CollisionMask &from = collisionMasks[plane][src];
    TileInfo &toInfo    = tileInfo[plane][dst];
    TileInfo &fromInfo  = tileInfo[plane][src];
    switch (mode) {
        case CMODE_FLOOR:
            memcpy(to.floorMasks, from.floorMasks, sizeof(to.floorMasks));
            toInfo.floorAngle = fromInfo.floorAngle;
            break;
        case CMODE_LWALL:
            memcpy(to.lWallMasks, from.lWallMasks, sizeof(to.lWallMasks));
            toInfo.lWallAngle = fromInfo.lWallAngle;
            break;
        case CMODE_ROOF:
            memcpy(to.roofMasks, from.roofMasks, sizeof(to.roofMasks));
            toInfo.roofAngle = fromInfo.roofAngle;
            break;
        case CMODE_RWALL:
            memcpy(to.rWallMasks, from.rWallMasks, sizeof(to.rWallMasks));
            toInfo.rWallAngle = fromInfo.rWallAngle;
            break;
        default: break;
    }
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
    uint16 flags = SearchFlags(dir, true);
    uint8 plane  = PlaneIndex(collisionEntity->collisionPlane);
    uint8 layers = collisionEntity->collisionLayers;
    bool floor   = dir == DIR_FLOOR;
    int32 step   = CandidateStep(dir);
    int64 sy     = sensor->position.y >> 16;
    bool hasBest = false;
    int64 best   = 0;
    uint8 bestAngle = 0;

    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        const TileLayer &layer = tileLayers[l];
        if (!(layers & (1 << l)) || !LayerUsable(layer))
            continue;
        LayerPoint p;
        if (!ToLayer(layer, dir, sensor->position.x >> 16, (int32)sy, &p))
            continue;
        int32 m = p.across & ~15;
        for (int32 c = 0; c < 2; ++c) {
            int32 cellStart = m - step + c * step;
            if (cellStart < 0 || cellStart >= p.acrossLimit)
                continue;
            int32 surface;
            uint8 angle;
            if (!CellSurface(layer, dir, p.along, cellStart, flags, plane, &surface, &angle))
                continue;
            if (!hasBest || (floor ? sy < best : sy > best)) {
                hasBest   = true;
                best      = (int64)surface + p.acrossOffset;
                bestAngle = angle;
            }
            break;
        }
    }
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
    uint16 flags = SearchFlags(dir, true);
    uint8 plane  = PlaneIndex(collisionEntity->collisionPlane);
    uint8 layers = collisionEntity->collisionLayers;
    int32 step   = CandidateStep(dir);
    bool left    = dir == DIR_LWALL;

    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        const TileLayer &layer = tileLayers[l];
        if (!(layers & (1 << l)) || !LayerUsable(layer))
            continue;
        LayerPoint p;
        if (!ToLayer(layer, dir, sensor->position.x >> 16, sensor->position.y >> 16, &p))
            continue;
        int32 m = p.across & ~15;
        for (int32 c = 0; c < 3; ++c) {
            int32 cellStart = m - step + c * step;
            if (cellStart < 0 || cellStart >= p.acrossLimit)
                continue;
            int32 surface;
            uint8 angle;
            if (!CellSurface(layer, dir, p.along, cellStart, flags, plane, &surface, &angle))
                continue;
            int32 depth = left ? p.across - surface : surface - p.across;
            if (depth < 0 || depth > 14)
                continue;
            sensor->collided   = true;
            sensor->angle      = angle;
            sensor->position.x = Px((int32)((int64)surface + p.acrossOffset));
            break;
        }
    }
}

} // namespace

void Zelk::FloorCollision(CollisionSensor *sensor) { VerticalCollision(sensor, DIR_FLOOR); }
void Zelk::RoofCollision(CollisionSensor *sensor) { VerticalCollision(sensor, DIR_ROOF); }
void Zelk::LWallCollision(CollisionSensor *sensor) { HorizontalCollision(sensor, DIR_LWALL); }
void Zelk::RWallCollision(CollisionSensor *sensor) { HorizontalCollision(sensor, DIR_RWALL); }

void Zelk::SetPathGripSensors(CollisionSensor *list)
{
    if (!list || !collisionEntity)
        return;
    const Hitbox &o = collisionOuter;
    const Hitbox &i = collisionInner;
    Vector2 p       = list[4].position;
    int32 off       = useCollisionOffset ? Px(4) : 0;
    bool forward    = collisionEntity->groundVel > 0;
    switch (collisionEntity->collisionMode) {
        case CMODE_FLOOR:
            for (int32 s = 0; s < 3; ++s)
                list[s].position.y = Add32(p.y, Px(o.bottom));
            list[0].position.x = Add32(p.x, (int64)Px(i.left) - PIXEL);
            list[1].position.x = p.x;
            list[2].position.x = Add32(p.x, Px(i.right));
            list[3].position.x = forward ? Add32(p.x, Px(o.right)) : Add32(p.x, (int64)Px(o.left) - PIXEL);
            list[3].position.y = Add32(p.y, off);
            break;
        case CMODE_LWALL:
            for (int32 s = 0; s < 3; ++s)
                list[s].position.x = Add32(p.x, Px(o.bottom));
            list[0].position.y = Add32(p.y, (int64)Px(i.left) - PIXEL);
            list[1].position.y = p.y;
            list[2].position.y = Add32(p.y, Px(i.right));
            list[3].position.x = p.x;
            list[3].position.y = forward ? Add32(p.y, -(int64)Px(o.right) - PIXEL) : Add32(p.y, -(int64)Px(o.left));
            break;
        case CMODE_ROOF:
            for (int32 s = 0; s < 3; ++s)
                list[s].position.y = Add32(p.y, -(int64)Px(o.bottom) - PIXEL);
            list[0].position.x = Add32(p.x, (int64)Px(i.left) - PIXEL);
            list[1].position.x = p.x;
            list[2].position.x = Add32(p.x, Px(i.right));
            list[3].position.x = forward ? Add32(p.x, -(int64)Px(o.right) - PIXEL) : Add32(p.x, -(int64)Px(o.left));
            list[3].position.y = Add32(p.y, -(int64)off);
            break;
        case CMODE_RWALL:
            for (int32 s = 0; s < 3; ++s)
                list[s].position.x = Add32(p.x, -(int64)Px(o.bottom) - PIXEL);
            list[0].position.y = Add32(p.y, (int64)Px(i.left) - PIXEL);
            list[1].position.y = p.y;
            list[2].position.y = Add32(p.y, Px(i.right));
            list[3].position.x = p.x;
            list[3].position.y = forward ? Add32(p.y, Px(o.right)) : Add32(p.y, (int64)Px(o.left) - PIXEL);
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
    int32 step   = CandidateStep(dir);
    bool less    = dir == DIR_FLOOR || dir == DIR_LWALL; // the surface lies at or before the point
    int32 px     = (int32)(((int64)entity->position.x + xOffset) >> 16);
    int32 py     = (int32)(((int64)entity->position.y + yOffset) >> 16);
    bool vertical = dir == DIR_FLOOR || dir == DIR_ROOF;
    bool32 found  = false;

    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        const TileLayer &layer = tileLayers[l];
        if (!(layers & (1 << l)) || !LayerUsable(layer))
            continue;
        LayerPoint p;
        if (!ToLayer(layer, dir, px, py, &p))
            continue;
        int32 m = p.across & ~15;
        for (int32 c = 0; c < 3; ++c) {
            int32 cellStart = m - step + c * step;
            if (cellStart < 0 || cellStart >= p.acrossLimit)
                continue;
            int32 surface;
            uint8 angle;
            if (!CellSurface(layer, dir, p.along, cellStart, flags, plane, &surface, &angle))
                continue;
            int32 depth = less ? p.across - surface : surface - p.across;
            bool take   = grip ? (AbsI(depth) <= tolerance) : (depth >= 0 && depth <= 14);
            if (take) {
                int32 world = (int32)((int64)surface + p.acrossOffset);
                (vertical ? py : px) = world;
                found = true;
                break;
            }
            if (grip)
                break; // only the first surface counts
        }
    }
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

// ---------------------------------------------------------------------------------------------
// Movement against tile layers

namespace
{

inline int32 Clamp32(int64 v, int32 limit) { return (int32)(v < -limit ? -limit : (v > limit ? limit : v)); }
inline int64 Abs64(int64 v) { return v < 0 ? -v : v; }
inline int32 Sat32(int64 v) { return (int32)(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

// groundVel x cos or sin, in 64 bits so that fast entities keep their speed.
inline int64 Project(int32 speed, int32 trig) { return ((int64)speed * trig) >> 8; }

uint8 FloorModeByAngle(uint8 mode, uint8 a)
{
    switch (mode) {
        case CMODE_FLOOR: return (a >= 0x81 && a <= 0xDD) ? CMODE_LWALL : ((a >= 0x23 && a <= 0x7F) ? CMODE_RWALL : CMODE_FLOOR);
        case CMODE_LWALL: return a > 0xE2 ? CMODE_FLOOR : (a <= 0x9D ? CMODE_ROOF : CMODE_LWALL);
        case CMODE_ROOF: return a > 0xA2 ? CMODE_LWALL : (a <= 0x5D ? CMODE_RWALL : CMODE_ROOF);
        case CMODE_RWALL: return a <= 0x1D ? CMODE_FLOOR : (a > 0x62 ? CMODE_ROOF : CMODE_RWALL);
        default: return mode;
    }
}

void ProcessPathGrip(Entity *entity)
{
    const Hitbox &o = collisionOuter;
    int32 x0 = entity->position.x, y0 = entity->position.y;
    int32 startVel = entity->groundVel;

    sensors[4].position = entity->position;
    for (int32 s = 0; s < COLLISION_SENSOR_COUNT; ++s) {
        sensors[s].collided = false;
        sensors[s].angle    = (uint8)entity->angle;
    }
    SetPathGripSensors(sensors);

    uint32 speed  = startVel < 0 ? 0u - (uint32)startVel : (uint32)startVel;
    int32 steps   = (int32)(speed >> 18);
    int32 rest    = (int32)(speed & 0x3FFFF);
    bool backward = startVel < 0;
    bool blocked  = false;
    bool grounded = true;

    for (int32 step = steps; step >= 0; --step) {
        uint8 angle = (uint8)entity->angle;
        int32 dx, dy;
        if (step > 0) {
            dx = cos256LookupTable[angle] << 10;
            dy = sin256LookupTable[angle] << 10;
        }
        else {
            dx = (cos256LookupTable[angle] * rest) >> 8;
            dy = (sin256LookupTable[angle] * rest) >> 8;
        }
        if (backward) {
            dx = -dx;
            dy = -dy;
        }

        sensors[0].collided = sensors[1].collided = sensors[2].collided = false;
        for (int32 s = 3; s <= 4; ++s) {
            sensors[s].position.x = Add32(sensors[s].position.x, dx);
            sensors[s].position.y = Add32(sensors[s].position.y, dy);
        }

        uint8 mode     = entity->collisionMode;
        int32 gv       = entity->groundVel;
        bool wasMarked = gv == 0 && sensors[3].collided;
        switch (mode) {
            case CMODE_FLOOR:
                if (gv > 0)
                    LWallCollision(&sensors[3]);
                else if (gv < 0)
                    RWallCollision(&sensors[3]);
                break;
            case CMODE_LWALL:
                if (gv > 0)
                    RoofCollision(&sensors[3]);
                else if (gv < 0)
                    FloorCollision(&sensors[3]);
                break;
            case CMODE_ROOF:
                if (gv > 0)
                    RWallCollision(&sensors[3]);
                else if (gv < 0)
                    LWallCollision(&sensors[3]);
                break;
            case CMODE_RWALL:
                if (gv > 0)
                    FloorCollision(&sensors[3]);
                else if (gv < 0)
                    RoofCollision(&sensors[3]);
                break;
            default: break;
        }
        if (sensors[3].collided || wasMarked) {
            blocked = true;
            step    = 0; // this step is the last one
            if (mode == CMODE_FLOOR || mode == CMODE_ROOF)
                dx = 0;
            else
                dy = 0;
        }

        for (int32 s = 0; s < 3; ++s) {
            sensors[s].position.x = Add32(sensors[s].position.x, dx);
            sensors[s].position.y = Add32(sensors[s].position.y, dy);
        }
        if (blocked && sensors[3].collided && gv != 0) {
            int32 wall = sensors[3].position.x;
            if (mode == CMODE_FLOOR) {
                if (gv > 0)
                    sensors[2].position.x = Add32(wall, -2 * PIXEL);
                else
                    sensors[0].position.x = Add32(wall, 2 * PIXEL);
            }
            else if (mode == CMODE_ROOF) {
                if (gv > 0)
                    sensors[2].position.x = Add32(wall, 2 * PIXEL);
                else
                    sensors[0].position.x = Add32(wall, -2 * PIXEL);
            }
        }

        void (*probe)(CollisionSensor *) = nullptr;
        switch (mode) {
            case CMODE_FLOOR: probe = FindFloorPosition; break;
            case CMODE_LWALL: probe = FindLWallPosition; break;
            case CMODE_ROOF: probe = FindRoofPosition; break;
            case CMODE_RWALL: probe = FindRWallPosition; break;
            default: break;
        }
        if (probe) {
            probe(&sensors[0]);
            probe(&sensors[1]);
            probe(&sensors[2]);
        }

        // The ground sensor nearest the entity in the mode's up direction wins.
        bool yAxis = mode == CMODE_FLOOR || mode == CMODE_ROOF;
        bool less  = mode == CMODE_FLOOR || mode == CMODE_LWALL;
        int32 win  = -1;
        for (int32 s = 0; s < 3 && probe; ++s) {
            if (!sensors[s].collided)
                continue;
            if (win < 0) {
                win = s;
                continue;
            }
            int32 c = yAxis ? sensors[s].position.y : sensors[s].position.x;
            int32 b = yAxis ? sensors[win].position.y : sensors[win].position.x;
            bool better = less ? c < b : c > b;
            if (!better && c == b && mode == CMODE_FLOOR) {
                uint8 a = sensors[s].angle;
                better  = s == 1 || (s == 2 && (a >= 0xF9 || a <= 0x07));
            }
            if (better)
                win = s;
        }

        if (win < 0) {
            grounded             = false;
            entity->collisionMode = FloorModeByAngle(mode, (uint8)entity->angle);
            break;
        }

        int32 best  = yAxis ? sensors[win].position.y : sensors[win].position.x;
        uint8 angle2 = sensors[win].angle;
        for (int32 s = 0; s < 3; ++s) {
            (yAxis ? sensors[s].position.y : sensors[s].position.x) = best;
            sensors[s].angle = angle2;
        }
        switch (mode) {
            case CMODE_FLOOR:
                sensors[4].position.x = sensors[1].position.x;
                sensors[4].position.y = Add32(best, -(int64)Px(o.bottom));
                break;
            case CMODE_LWALL:
                sensors[4].position.x = Add32(best, -(int64)Px(o.bottom));
                sensors[4].position.y = sensors[1].position.y;
                break;
            case CMODE_ROOF:
                sensors[4].position.x = sensors[1].position.x;
                sensors[4].position.y = Add32(best, (int64)Px(o.bottom) + PIXEL);
                break;
            case CMODE_RWALL:
                sensors[4].position.x = Add32(best, (int64)Px(o.bottom) + PIXEL);
                sensors[4].position.y = sensors[1].position.y;
                break;
        }
        entity->angle         = angle2;
        entity->collisionMode = FloorModeByAngle(mode, angle2);

        if (blocked)
            break;
        SetPathGripSensors(sensors);
    }

    bool downGravity = entity->tileCollisions == TILECOLLISION_DOWN;
    bool leftGround  = !grounded;
    int32 speedNow;
    if (leftGround) {
        uint8 angle           = (uint8)entity->angle;
        entity->collisionMode = downGravity ? CMODE_FLOOR : CMODE_ROOF;
        entity->onGround      = false;
        entity->velocity.x    = Sat32(Project(startVel, cos256LookupTable[angle]));
        entity->groundVel     = entity->velocity.x;
        entity->velocity.y    = Clamp32(Project(startVel, sin256LookupTable[angle]), 0x100000);
        entity->angle         = downGravity ? 0x00 : 0x80;
        speedNow              = entity->groundVel;
    }
    else {
        entity->angle = sensors[0].angle;
        speedNow      = entity->groundVel;
    }

    int32 wall  = 0;
    uint8 mode  = entity->collisionMode;
    if (mode == CMODE_FLOOR || mode == CMODE_ROOF)
        wall = sensors[3].position.x;
    else
        wall = sensors[3].position.y;
    Vector2 s4 = sensors[4].position;

    switch (mode) {
        case CMODE_FLOOR:
            if (leftGround) {
                entity->position.x = Add32(x0, entity->velocity.x);
                entity->position.y = Add32(y0, entity->velocity.y);
            }
            else {
                entity->position = s4;
            }
            if (blocked) {
                if (speedNow > 0)
                    entity->position.x = Add32(wall, -(int64)Px(o.right));
                else if (speedNow < 0)
                    entity->position.x = Add32(wall, -(int64)Px(o.left) + PIXEL);
                else
                    entity->position.x = leftGround ? x0 : s4.x;
                entity->groundVel  = 0;
                entity->velocity.x = 0;
                entity->position.y = leftGround ? Add32(y0, entity->velocity.y) : s4.y;
            }
            break;
        case CMODE_ROOF:
            if (leftGround) {
                entity->position.x = Add32(x0, entity->velocity.x);
                entity->position.y = s4.y;
            }
            else {
                entity->position = s4;
            }
            if (blocked) {
                if (speedNow > 0)
                    entity->position.x = leftGround ? Add32(wall, -(int64)Px(o.right)) : Add32(wall, Px(o.right));
                else if (speedNow < 0)
                    entity->position.x = leftGround ? Add32(wall, -(int64)Px(o.left) + PIXEL)
                                                    : Add32(wall, (int64)Px(o.left) - PIXEL);
                else
                    entity->position.x = leftGround ? x0 : s4.x;
                entity->groundVel  = 0;
                entity->position.y = s4.y;
            }
            break;
        case CMODE_LWALL:
            entity->position = s4;
            if (blocked) {
                if (speedNow > 0)
                    entity->position.y = Add32(wall, (int64)Px(o.right) + PIXEL);
                else if (speedNow < 0)
                    entity->position.y = Add32(wall, -(int64)Px(o.left));
                entity->groundVel  = 0;
                entity->position.x = s4.x;
            }
            break;
        case CMODE_RWALL:
            entity->position = s4;
            if (blocked) {
                if (speedNow > 0)
                    entity->position.y = Add32(wall, -(int64)Px(o.right));
                else if (speedNow < 0)
                    entity->position.y = Add32(wall, -(int64)Px(o.left) + PIXEL);
                entity->groundVel  = 0;
                entity->position.x = s4.x;
            }
            break;
        default: break;
    }
}

// Groundspeed picked up when landing: the steeper the surface, the more of the fall it keeps.
int32 SlopeSpeed(int64 along, int64 vx) { return Abs64(along) >= Abs64(vx) ? Sat32(along) : (int32)vx; }

void LandDown(Entity *entity, const Hitbox &o)
{
    CollisionSensor *probe = &sensors[2];
    if (sensors[3].collided && (!sensors[2].collided || sensors[3].position.y <= sensors[2].position.y))
        probe = &sensors[3];
    entity->onGround   = true;
    entity->position.y = Add32(probe->position.y, -(int64)Px(o.bottom));
    uint8 a            = probe->angle;
    entity->angle      = a;
    int64 vx = entity->velocity.x, vy = entity->velocity.y;
    int64 gv;
    if (a >= 0xA1 && a <= 0xDD) {
        if (entity->collisionMode != CMODE_LWALL)
            entity->position.x = Add32(entity->position.x, -4 * PIXEL);
        entity->collisionMode = CMODE_LWALL;
        gv                    = SlopeSpeed(-vy, vx);
    }
    else if (a >= 0x23 && a <= 0x5F) {
        if (entity->collisionMode != CMODE_RWALL)
            entity->position.x = Add32(entity->position.x, 4 * PIXEL);
        entity->collisionMode = CMODE_RWALL;
        gv                    = SlopeSpeed(vy, vx);
    }
    else if (a <= 0x0F || a >= 0xF1)
        gv = vx;
    else if (a <= 0x1F)
        gv = SlopeSpeed(vy >> 1, vx);
    else if (a <= 0x22 || (a >= 0x60 && a <= 0x7F))
        gv = SlopeSpeed(vy, vx);
    else if (a <= 0xA0 || (a >= 0xDE && a <= 0xE0))
        gv = SlopeSpeed(-vy, vx);
    else
        gv = SlopeSpeed(-(vy >> 1), vx);
    entity->velocity.y = 0;
    entity->groundVel  = Clamp32(gv, 0x180000);
    entity->velocity.x = entity->groundVel;
}

void CeilingDown(Entity *entity, const Hitbox &o)
{
    CollisionSensor *probe = &sensors[4];
    if (sensors[5].collided && (!sensors[4].collided || sensors[5].position.y >= sensors[4].position.y))
        probe = &sensors[5];
    entity->position.y = Add32(probe->position.y, -(int64)Px(o.top) + PIXEL);
    uint8 a            = probe->angle;
    int64 vx = entity->velocity.x, vy = entity->velocity.y;
    bool rising = vy < -Abs64(vx);
    if (a <= 0x61 && rising) {
        entity->position.x    = Add32(entity->position.x, 4 * PIXEL);
        entity->position.y    = Add32(entity->position.y, -2 * PIXEL);
        entity->onGround      = true;
        entity->angle         = a;
        entity->collisionMode = CMODE_RWALL;
        entity->groundVel     = Sat32(a == 0x61 ? (vy >> 1) : vy);
        entity->velocity.y    = 0;
    }
    else if (a >= 0x9F && a <= 0xC0 && rising) {
        entity->position.x    = Add32(entity->position.x, -4 * PIXEL);
        entity->position.y    = Add32(entity->position.y, -2 * PIXEL);
        entity->onGround      = true;
        entity->angle         = a;
        entity->collisionMode = CMODE_LWALL;
        entity->groundVel     = Sat32(a == 0x9F ? -(vy >> 1) : -vy);
        entity->velocity.y    = 0;
    }
    else if (entity->velocity.y < 0) {
        entity->velocity.y = 0;
    }
}

void LandUp(Entity *entity, const Hitbox &o)
{
    CollisionSensor *probe = &sensors[4];
    if (sensors[5].collided && (!sensors[4].collided || sensors[5].position.y >= sensors[4].position.y))
        probe = &sensors[5];
    entity->onGround   = true;
    entity->position.y = Add32(probe->position.y, -(int64)Px(o.top) + PIXEL);
    uint8 a            = probe->angle;
    entity->angle      = a;
    int64 vx = entity->velocity.x, vy = entity->velocity.y;
    int64 gv;
    if (a >= 0xA3 && a <= 0xDF) {
        if (entity->collisionMode != CMODE_LWALL)
            entity->position.x = Add32(entity->position.x, -4 * PIXEL);
        entity->collisionMode = CMODE_LWALL;
        gv                    = SlopeSpeed(vy, vx);
    }
    else if (a >= 0x21 && a <= 0x5D) {
        if (entity->collisionMode != CMODE_RWALL)
            entity->position.x = Add32(entity->position.x, 4 * PIXEL);
        entity->collisionMode = CMODE_RWALL;
        gv                    = vx;
    }
    else if (a <= 0x20 || (a >= 0x5E && a <= 0x70))
        gv = vx;
    else if (a <= 0x7F)
        gv = Abs64(vx) <= Abs64(vy >> 1) ? -(vy >> 1) : vx;
    else if (a <= 0x8F)
        gv = -vx;
    else if (a <= 0x9F)
        gv = SlopeSpeed(vy >> 1, vx);
    else
        gv = SlopeSpeed(vy, vx);
    entity->velocity.y = 0;
    entity->groundVel  = Clamp32(gv, 0x180000);
    entity->velocity.x = entity->groundVel;
}

void CeilingUp(Entity *entity, const Hitbox &o)
{
    CollisionSensor *probe = &sensors[2];
    if (sensors[3].collided && (!sensors[2].collided || sensors[3].position.y <= sensors[2].position.y))
        probe = &sensors[3];
    entity->position.y = Add32(probe->position.y, -(int64)Px(o.bottom));
    uint8 a            = probe->angle;
    int64 vx = entity->velocity.x, vy = entity->velocity.y;
    bool falling = vy > -Abs64(vx);
    if (a >= 0x21 && a <= 0x40) {
        if (falling) {
            entity->position.x    = Add32(entity->position.x, 4 * PIXEL);
            entity->position.y    = Add32(entity->position.y, -2 * PIXEL);
            entity->onGround      = true;
            entity->angle         = a;
            entity->collisionMode = CMODE_RWALL;
            entity->groundVel     = Sat32(vy >> 1);
        }
    }
    else if (a >= 0xC0 && a <= 0xE2) {
        if (falling) {
            entity->position.x    = Add32(entity->position.x, -4 * PIXEL);
            entity->position.y    = Add32(entity->position.y, -2 * PIXEL);
            entity->collisionMode = CMODE_LWALL;
            entity->onGround      = true;
            entity->angle         = a;
            entity->groundVel     = Sat32(a >= 0xE1 ? -(vy >> 1) : -vy);
        }
    }
    else if (entity->velocity.y > 0) {
        entity->velocity.y = 0;
    }
}

// Air movement in sub-steps small enough that no probe passes a tile's surface unseen. The landing
// side is the floor for downward gravity and the roof for upward gravity.
void ProcessAirCollision(Entity *entity, bool down)
{
    const Hitbox &o = collisionOuter;
    int32 x = entity->position.x, y = entity->position.y;
    int32 vx = entity->velocity.x, vy = entity->velocity.y;
    int32 off = useCollisionOffset ? Px(4) : 0;
    if (!down)
        off = -off;

    bool right = vx >= 0, left = vx <= 0;
    bool floorProbes, roofProbes;
    if (down) {
        floorProbes = vy >= 0;
        roofProbes  = vy < 0 || Abs64(vx) > PIXEL;
    }
    else {
        roofProbes  = vy <= 0;
        floorProbes = vy > 0 || Abs64(vx) > PIXEL;
    }

    for (int32 s = 0; s < COLLISION_SENSOR_COUNT; ++s) {
        sensors[s].collided = false;
        sensors[s].angle    = 0;
    }
    sensors[0].position = { Add32(x, Px(o.right)), Add32(y, off) };
    sensors[1].position = { Add32(x, (int64)Px(o.left) - PIXEL), Add32(y, off) };
    sensors[2].position = { Add32(x, (int64)Px(o.left) + PIXEL), Add32(y, Px(o.bottom)) };
    sensors[3].position = { Add32(x, (int64)Px(o.right) - 2 * PIXEL), Add32(y, Px(o.bottom)) };
    sensors[4].position = { sensors[2].position.x, Add32(y, (int64)Px(o.top) - PIXEL) };
    sensors[5].position = { sensors[3].position.x, sensors[4].position.y };

    int64 n        = (Abs64(vx) > Abs64(vy) ? Abs64(vx) : Abs64(vy)) >> collisionMaskAir;
    int32 stepX    = (int32)(vx / (n + 1));
    int32 stepY    = (int32)(vy / (n + 1));
    bool wallHit   = false;
    bool floorHit  = false;
    bool roofHit   = false;
    int64 movedX   = 0, movedY = 0;

    for (int64 i = 0; i <= n; ++i) {
        int32 dx = i == n ? (int32)((int64)vx - movedX) : stepX;
        int32 dy = i == n ? (int32)((int64)vy - movedY) : stepY;
        movedX += dx;
        movedY += dy;
        if (wallHit)
            dx = 0;

        if (right) {
            sensors[0].position.x = Add32(sensors[0].position.x, dx);
            sensors[0].position.y = Add32(sensors[0].position.y, dy);
            LWallCollision(&sensors[0]);
            if (sensors[0].collided) {
                int32 wallX           = sensors[0].position.x;
                entity->velocity.x    = 0;
                entity->groundVel     = 0;
                x                     = Add32(wallX, -(int64)Px(o.right));
                sensors[3].position.x = Add32(wallX, -2 * PIXEL);
                sensors[2].position.x = Add32(x, (int64)Px(o.left) + PIXEL);
                wallHit               = true;
            }
        }
        if (left) {
            sensors[1].position.x = Add32(sensors[1].position.x, dx);
            sensors[1].position.y = Add32(sensors[1].position.y, dy);
            RWallCollision(&sensors[1]);
            if (sensors[1].collided) {
                int32 wallX           = sensors[1].position.x;
                entity->velocity.x    = 0;
                entity->groundVel     = 0;
                x                     = Add32(wallX, -(int64)Px(o.left) + PIXEL);
                sensors[2].position.x = Add32(wallX, 2 * PIXEL);
                sensors[3].position.x = Add32(x, (int64)Px(o.right) - 2 * PIXEL);
                wallHit               = true;
            }
        }
        if (wallHit) {
            dx                    = 0;
            sensors[4].position.x = sensors[2].position.x;
            sensors[5].position.x = sensors[3].position.x;
            right = left = false;
        }

        bool stop = false;
        if (floorProbes) {
            for (int32 s = 2; s <= 3; ++s) {
                if (sensors[s].collided)
                    continue;
                sensors[s].position.x = Add32(sensors[s].position.x, dx);
                sensors[s].position.y = Add32(sensors[s].position.y, dy);
                FloorCollision(&sensors[s]);
            }
            if (sensors[2].collided || sensors[3].collided) {
                floorHit = true;
                stop     = true;
            }
        }
        if (roofProbes) {
            for (int32 s = 4; s <= 5; ++s) {
                if (sensors[s].collided)
                    continue;
                sensors[s].position.x = Add32(sensors[s].position.x, dx);
                sensors[s].position.y = Add32(sensors[s].position.y, dy);
                RoofCollision(&sensors[s]);
            }
            if (sensors[4].collided || sensors[5].collided) {
                roofHit = true;
                stop    = true;
            }
        }
        if (stop)
            break;
    }

    entity->position.x = wallHit ? x : Add32(entity->position.x, vx);
    if (!floorHit && !roofHit)
        entity->position.y = Add32(entity->position.y, vy);

    if (down) {
        if (floorHit)
            LandDown(entity, o);
        if (roofHit)
            CeilingDown(entity, o);
    }
    else {
        if (roofHit)
            LandUp(entity, o);
        if (floorHit)
            CeilingUp(entity, o);
    }
}

} // namespace

void Zelk::ProcessObjectMovement(Entity *entity, Hitbox *outer, Hitbox *inner)
{
    if (!entity || !outer || !inner)
        return;

    if (!entity->tileCollisions) {
        entity->position.x = Add32(entity->position.x, entity->velocity.x);
        entity->position.y = Add32(entity->position.y, entity->velocity.y);
        return;
    }

    entity->angle &= 0xFF;
    collisionTolerance = highCollisionTolerance;
    if (entity->groundVel >= -0x5FFFF && entity->groundVel <= 0x5FFFF && entity->angle == 0)
        collisionTolerance = lowCollisionTolerance;
    collisionOuter   = *outer;
    collisionInner   = *inner;
    collisionEntity  = entity;
    collisionMaskAir = outer->bottom >= 14 ? 19 : 17;

    if (entity->onGround) {
        if (outer->bottom <= 13)
            useCollisionOffset = false;
        else if (entity->tileCollisions == TILECOLLISION_DOWN)
            useCollisionOffset = entity->angle == 0x00;
        else
            useCollisionOffset = entity->angle == 0x80;
        ProcessPathGrip(entity);
    }
    else {
        useCollisionOffset = false;
        ProcessAirCollision(entity, entity->tileCollisions == TILECOLLISION_DOWN);
    }

    if (entity->onGround) {
        entity->velocity.x = Sat32(Project(entity->groundVel, cos256LookupTable[entity->angle & 0xFF]));
        entity->velocity.y = Sat32(Project(entity->groundVel, sin256LookupTable[entity->angle & 0xFF]));
    }
    else {
        entity->groundVel = entity->velocity.x;
    }
}
