// The v4 tile movement of an entity: path grip on the ground, wall, floor and roof probes in the air.

#include "Zelk.hpp"
#include "legacy/stages/LegacyCollisionPaths.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace
{

const Legacy::Hitbox emptyHitbox = {};

struct PathTraitsV4 {
    using Actor  = v4::Entity;
    using Sensor = v4::CollisionSensor;

    static constexpr int32 sensorCount          = LEGACY_V4_SENSOR_COUNT;
    static constexpr bool sideFloorSensors      = true;
    static constexpr bool wallPullsGroundSensor = true;
    static constexpr int32 airWallProbeY        = 4;
    static constexpr int32 airWallLead          = 0;
    static constexpr bool airHighWallProbe      = true;
    static constexpr bool airRoofAlways         = false;

    static Sensor *Sensors() { return v4::sensors; }
    static int32 &Left() { return v4::collisionLeft; }
    static int32 &Top() { return v4::collisionTop; }
    static int32 &Right() { return v4::collisionRight; }
    static int32 &Bottom() { return v4::collisionBottom; }
    static int32 &XVel(Actor *entity) { return entity->xvel; }
    static int32 &YVel(Actor *entity) { return entity->yvel; }
    static int32 &CheckResult() { return v4::scriptEng.checkResult; }
    static const Legacy::Hitbox &BodyHitbox(Actor *entity)
    {
        const Legacy::Hitbox *hitbox = v4::GetHitbox(entity);
        return hitbox ? *hitbox : emptyHitbox;
    }
    static void SetRotation(Actor *entity, int32 rotation) { entity->rotation = rotation; }
    // Left, centre, right from the ground sensors, then left-centre and right-centre.
    static void SetGroundFlags(Actor *entity, const Sensor *s)
    {
        static const int32 order[5] = { 0, 1, 2, 5, 6 };
        for (int32 i = 0; i < 5; ++i) entity->floorSensors[i] = s[order[i]].collided ? 1 : 0;
    }
    static void ClearGroundFlags(Actor *entity)
    {
        for (int32 i = 0; i < 3; ++i) entity->floorSensors[i] = 0;
    }
};

} // namespace

void Legacy::v4::ProcessPathGrip(Entity *entity) { Paths::ProcessPathGrip<PathTraitsV4>(entity); }
void Legacy::v4::ProcessAirCollision(Entity *entity) { Paths::ProcessAirCollision<PathTraitsV4>(entity); }

void Legacy::v4::ProcessTileCollisions(Entity *entity)
{
    if (!entity)
        return;
    scriptEng.checkResult = 0;
    memset(entity->floorSensors, 0, sizeof(entity->floorSensors));

    // Slow or backwards on level ground the searches look less far (the speed is compared signed).
    collisionTolerance = 15;
    if (entity->speed <= 0x5FFFF && entity->angle == 0)
        collisionTolerance = 8;

    if (entity->gravity == 1)
        ProcessAirCollision(entity);
    else
        ProcessPathGrip(entity);
}
