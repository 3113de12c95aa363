#pragma once
// The v3 tile sensors: a player's hitbox and debug boxes, and the collision record through which the
// shared sensors, object probes and tile movement see a player, the current object and the sensors
// and body box of StateV3.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyCollision.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v3
{

// The player's current hitbox by its animation file and its entity's animation and frame; an
// all-zero box without a file or entity, or when the chain leaves the tables.
Hitbox *GetPlayerHitbox(Player *player);
// The debug-list entry of this box of this entity at its position (an existing one is reused), or -1
// when the list is full. A null entity stands for the active player and records at its position.
int32 AddDebugHitbox(uint8 type, Entity *entity, int32 left, int32 top, int32 right, int32 bottom);

} // namespace v3

// A v3 player: six sensors, searches with fixed tolerances, the object probes on the slot the
// machine runs, the rotation and ground flags on the player's own record and its bound entity.
template <> struct CollisionTraits<v3::Player> {
    using Actor  = v3::Player;
    using Object = v3::Entity;

    static constexpr int32 sensorCount          = LEGACY_V3_SENSOR_COUNT;
    static constexpr bool sideFloorSensors      = false;
    static constexpr bool wallPullsGroundSensor = false;
    static constexpr int32 airWallProbeY        = 2;
    static constexpr int32 airWallLead          = 0x10000;
    static constexpr bool airHighWallProbe      = false;
    static constexpr bool airRoofAlways         = true;

    static constexpr v3::StateV3 &state = v3::state;
    // Fixed per search: 14 pixels, 15 for the roof.
    static int32 Tolerance(int32 side) { return side == LEGACY_SURFACE_ROOF ? 15 : 14; }
    // A player without an animation file or a bound entity collides with an all-zero box.
    static Hitbox *ActorHitbox(Actor *player) { return v3::GetPlayerHitbox(player); }

    static int32 &XVel(Actor *player) { return player->xvelocity; }
    static int32 &YVel(Actor *player) { return player->yvelocity; }
    // The rotation lives on the bound entity.
    static void SetRotation(Actor *player, int32 rotation)
    {
        if (player->entity)
            player->entity->rotation = rotation;
    }
    static void SetGroundFlags(Actor *player, const CollisionSensor *s)
    {
        for (int32 i = 0; i < 3; ++i) player->flailing[i] = s[i].collided ? 1 : 0;
    }
    static void ClearGroundFlags(Actor *player)
    {
        for (int32 i = 0; i < 3; ++i) player->flailing[i] = 0;
    }

    static Object *CurrentObject() { return EntityAt(state.objectEntityList, state.objectLoop); }
    // A wall grip whose surface lies out of reach still reports a wall that is solid on top only.
    static int32 GripMissResult(int32 side, uint8 flag)
    {
        return (side == LEGACY_SURFACE_LWALL || side == LEGACY_SURFACE_RWALL) && flag == 1 ? 1 : 0;
    }
};

} // namespace Legacy
} // namespace Zelk
