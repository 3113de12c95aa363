#pragma once
// The v4 tile sensors: an entity's hitbox and debug boxes, and the collision record through which the
// shared sensors, object probes and tile movement see an entity and the sensors, body box and search
// tolerance of StateV4.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyCollision.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v4
{

// The entity's current hitbox by its type's animation file, animation and frame; an all-zero box
// when the type has no animation file or the chain leaves the tables.
Hitbox *GetHitbox(Entity *entity);
// The debug-list entry of this box of this entity at its position (an existing one is reused), or -1
// when the list is full. A null entity records at (0, 0).
int32 AddDebugHitbox(uint8 type, Entity *entity, int32 left, int32 top, int32 right, int32 bottom);

} // namespace v4

// A v4 entity: seven sensors (floor mode adds two half way out), searches within
// collisionTolerance, the object probes on the slot the machine runs, and the rotation and the five
// floor flags on the entity itself.
template <> struct CollisionTraits<v4::Entity> {
    using Actor  = v4::Entity;
    using Object = v4::Entity;

    static constexpr int32 sensorCount          = LEGACY_V4_SENSOR_COUNT;
    static constexpr bool sideFloorSensors      = true;
    static constexpr bool wallPullsGroundSensor = true;
    static constexpr int32 airWallProbeY        = 4;
    static constexpr int32 airWallLead          = 0;
    static constexpr bool airHighWallProbe      = true;
    static constexpr bool airRoofAlways         = false;

    static constexpr v4::StateV4 &state = v4::state;
    static int32 Tolerance(int32) { return state.collisionTolerance; }
    static Hitbox *ActorHitbox(Actor *entity) { return v4::GetHitbox(entity); }

    static int32 &XVel(Actor *entity) { return entity->xvel; }
    static int32 &YVel(Actor *entity) { return entity->yvel; }
    static void SetRotation(Actor *entity, int32 rotation) { entity->rotation = rotation; }
    // Left, centre, right from the ground sensors, then left-centre and right-centre.
    static void SetGroundFlags(Actor *entity, const CollisionSensor *s)
    {
        static const int32 order[5] = { 0, 1, 2, 5, 6 };
        for (int32 i = 0; i < 5; ++i) entity->floorSensors[i] = s[order[i]].collided ? 1 : 0;
    }
    static void ClearGroundFlags(Actor *entity)
    {
        for (int32 i = 0; i < 3; ++i) entity->floorSensors[i] = 0;
    }

    static Object *CurrentObject() { return EntityAt(state.objectEntityList, state.objectEntityPos); }
    static int32 GripMissResult(int32, uint8) { return 0; }
};

} // namespace Legacy
} // namespace Zelk
