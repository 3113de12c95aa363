// The v4 tile movement of an entity: path grip on the ground, wall, floor and roof probes in the air.

#include "legacy/stages/LegacyCollisionPaths.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/stages/CollisionV4.hpp"

#include <cstring>

using namespace Zelk;
using namespace Zelk::Legacy;

void Legacy::v4::ProcessTileCollisions(Entity *entity)
{
    if (!entity)
        return;
    state.scriptEng.checkResult = 0;
    memset(entity->floorSensors, 0, sizeof(entity->floorSensors));

    // Slow or backwards on level ground the searches look less far (the speed is compared signed).
    state.collisionTolerance = 15;
    if (entity->speed <= 0x5FFFF && entity->angle == 0)
        state.collisionTolerance = 8;

    if (entity->gravity == 1)
        Paths::ProcessAirCollision<CollisionTraits<Entity>>(entity);
    else
        Paths::ProcessPathGrip<CollisionTraits<Entity>>(entity);
}
