#pragma once
// Collision: object-to-object checks and the debug-hitbox list that every check records into while
// showHitboxes is on (the older engines append their own records to the same list). Tile collision
// probes and movement against tile layers sit beside them.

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
extern bool32 showHitboxes;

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

} // namespace Zelk
