// The v3 player tile movement: path grip on the ground, wall, floor and roof probes in the air.

#include "Zelk.hpp"
#include "legacy/stages/LegacyCollisionPaths.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace
{

const Legacy::Hitbox emptyHitbox = {};

struct PathTraitsV3 {
    using Actor  = v3::Player;
    using Sensor = v3::CollisionSensor;

    static constexpr int32 sensorCount          = LEGACY_V3_SENSOR_COUNT;
    static constexpr bool sideFloorSensors      = false;
    static constexpr bool wallPullsGroundSensor = false;
    static constexpr int32 airWallProbeY        = 2;
    static constexpr int32 airWallLead          = 0x10000;
    static constexpr bool airHighWallProbe      = false;
    static constexpr bool airRoofAlways         = true;

    static Sensor *Sensors() { return v3::sensors; }
    static int32 &Left() { return v3::collisionLeft; }
    static int32 &Top() { return v3::collisionTop; }
    static int32 &Right() { return v3::collisionRight; }
    static int32 &Bottom() { return v3::collisionBottom; }
    static int32 &XVel(Actor *player) { return player->xvelocity; }
    static int32 &YVel(Actor *player) { return player->yvelocity; }
    static int32 &CheckResult() { return v3::scriptEng.checkResult; }
    // A player without an animation file or a bound entity collides with an all-zero box.
    static const Legacy::Hitbox &BodyHitbox(Actor *player)
    {
        const Legacy::Hitbox *hitbox = (player->animationFile && player->entity) ? v3::GetPlayerHitbox(player) : nullptr;
        return hitbox ? *hitbox : emptyHitbox;
    }
    // The rotation lives on the bound entity.
    static void SetRotation(Actor *player, int32 rotation)
    {
        if (player->entity)
            player->entity->rotation = rotation;
    }
    static void SetGroundFlags(Actor *player, const Sensor *s)
    {
        for (int32 i = 0; i < 3; ++i) player->flailing[i] = s[i].collided ? 1 : 0;
    }
    static void ClearGroundFlags(Actor *player)
    {
        for (int32 i = 0; i < 3; ++i) player->flailing[i] = 0;
    }
};

} // namespace

void Legacy::v3::ProcessPathGrip(Player *player) { Paths::ProcessPathGrip<PathTraitsV3>(player); }
void Legacy::v3::ProcessAirCollision(Player *player) { Paths::ProcessAirCollision<PathTraitsV3>(player); }

void Legacy::v3::ProcessPlayerTileCollisions(Player *player)
{
    if (!player)
        return;
    for (int32 i = 0; i < 3; ++i) player->flailing[i] = 0;
    scriptEng.checkResult = 0;

    if (player->gravity == 1)
        ProcessAirCollision(player);
    else
        ProcessPathGrip(player);
}
