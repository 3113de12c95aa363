#pragma once
// Collision: object-to-object checks and the debug-hitbox list that every check records into while
// showHitboxes is non-zero (any caller can append its own records through AddDebugHitbox). Tile
// collision probes and movement against tile layers sit beside them.

#include "core/Types.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

namespace Zelk
{

// ---- object-to-object collision ----

#define DEBUG_HITBOX_COUNT (0x400)

enum DebugHitboxTypes {
    H_TYPE_TOUCH    = 0,
    H_TYPE_CIRCLE   = 1,
    H_TYPE_BOX      = 2,
    H_TYPE_PLATFORM = 3,
};

// Sides of the first box that the second entity touches, as CheckObjectCollisionBox reports them.
enum CollisionSides {
    C_NONE   = 0,
    C_TOP    = 1,
    C_LEFT   = 2,
    C_RIGHT  = 3,
    C_BOTTOM = 4,
};

enum TileCollisionModes {
    TILECOLLISION_NONE = 0,
    TILECOLLISION_DOWN = 1,
    TILECOLLISION_UP   = 2,
};

enum CollisionModes {
    CMODE_FLOOR = 0,
    CMODE_LWALL = 1,
    CMODE_ROOF  = 2,
    CMODE_RWALL = 3,
};

struct DebugHitbox {
    uint8 type;      // DebugHitboxTypes
    uint8 collision; // result bits: 0 top, 1 left, 2 right, 3 bottom (touch and circle: bit 0)
    Entity *entity;
    Hitbox hitbox;    // mirrored by the direction given when recorded
    Vector2 position; // the entity's position when recorded
};
static_assert(offsetof(DebugHitbox, entity) == 8);
static_assert(offsetof(DebugHitbox, hitbox) == 16);
static_assert(offsetof(DebugHitbox, position) == 24);
static_assert(sizeof(DebugHitbox) == 32);

extern DebugHitbox debugHitboxList[DEBUG_HITBOX_COUNT];
extern int32 debugHitboxCount; // reset by the main loop before every frame
extern bool32 showHitboxes; // non-zero: the checks record; bit 0: the frame draws the records

// Both boxes are mirrored by the FIRST entity's direction for the test (in place, undone before the
// check returns); positions are compared in whole pixels.
bool32 CheckObjectCollisionTouch(Entity *thisEntity, Hitbox *thisHitbox, Entity *otherEntity, Hitbox *otherHitbox);
// Radii in 16.16.
bool32 CheckObjectCollisionCircle(Entity *thisEntity, int32 thisRadius, Entity *otherEntity, int32 otherRadius);
// The first entity is solid; the result is the side of its box that the second touches (CollisionSides).
// With setValues the second entity is pushed out and its motion and ground state follow.
uint8 CheckObjectCollisionBox(Entity *thisEntity, Hitbox *thisHitbox, Entity *otherEntity, Hitbox *otherHitbox, bool32 setValues);
// A one-way platform on top of the first box; true when the second entity landed on it.
bool32 CheckObjectCollisionPlatform(Entity *thisEntity, Hitbox *thisHitbox, Entity *otherEntity, Hitbox *otherHitbox,
                                    bool32 setValues);

// The index of the record for this box of this entity at its current position (an existing record is
// reused), or -1 when the list is full.
int32 AddDebugHitbox(uint8 type, uint8 direction, Entity *entity, Hitbox *hitbox);

// ---- tile collision probes ----

// A point that looks for the surface of a solid tile; game logic builds arrays of these.
struct CollisionSensor {
    Vector2 position; // 16.16
    bool32 collided;
    uint8 angle;
    uint8 padding[3];
};
static_assert(sizeof(CollisionSensor) == 16);

// The layout cell bits that make a placed tile solid, per collision plane (A = 0, B = 1).
enum TileSolidity {
    SOLID_TOP_A  = 0x1000,
    SOLID_LRB_A  = 0x2000,
    SOLID_TOP_B  = 0x4000,
    SOLID_LRB_B  = 0x8000,
    SOLID_MASK   = 0xF000,
    TILE_EMPTY   = 0xFFFF,
};

#define COLLISION_SENSOR_COUNT (6)

// Scratch state of the most recent ProcessObjectMovement call; the probes read it. Probes called while
// no collision entity has been set do nothing.
extern Entity *collisionEntity;
extern Hitbox collisionOuter;
extern Hitbox collisionInner;
extern int32 collisionTolerance; // pixels
extern bool32 useCollisionOffset;
extern int32 collisionMaskAir;
extern CollisionSensor sensors[COLLISION_SENSOR_COUNT];

extern int32 collisionMinimumDistance; // 16.16
extern uint8 lowCollisionTolerance;
extern uint8 highCollisionTolerance;
extern uint8 floorAngleTolerance;
extern uint8 wallAngleTolerance;
extern uint8 roofAngleTolerance;

// minDistance in whole pixels.
void SetupCollisionConfig(int32 minDistance, uint8 lowTolerance, uint8 highTolerance, uint8 floorAngleTolerance,
                          uint8 wallAngleTolerance, uint8 roofAngleTolerance);
void GetCollisionInfo(CollisionMask **masks, TileInfo **tileInfo);
// Copies one direction's mask and angle of tile src to tile dst (both modulo 1024) on one plane.
void CopyCollisionMask(uint16 dst, uint16 src, uint8 plane, uint8 mode);

// Ground search within collisionTolerance, for sensors whose angle fits the surface.
void FindFloorPosition(CollisionSensor *sensor);
void FindLWallPosition(CollisionSensor *sensor);
void FindRoofPosition(CollisionSensor *sensor);
void FindRWallPosition(CollisionSensor *sensor);
// Puts a sensor that has gone into a surface back onto it.
void FloorCollision(CollisionSensor *sensor);
void LWallCollision(CollisionSensor *sensor);
void RoofCollision(CollisionSensor *sensor);
void RWallCollision(CollisionSensor *sensor);

// Places sensors 0-3 of an array of at least five around sensor 4 for the collision entity's mode.
void SetPathGripSensors(CollisionSensor *sensors);

bool32 ObjectTileCollision(Entity *entity, uint16 layers, uint8 mode, uint8 plane, int32 xOffset, int32 yOffset,
                           bool32 setPos);
bool32 ObjectTileGrip(Entity *entity, uint16 layers, uint8 mode, uint8 plane, int32 xOffset, int32 yOffset,
                      int32 tolerance);

// ---- movement against tile layers ----

// Moves an entity by its speed for one frame and keeps it on, or against, the solid tiles.
void ProcessObjectMovement(Entity *entity, Hitbox *outer, Hitbox *inner);

} // namespace Zelk
