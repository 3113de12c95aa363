// The v3 player tile movement: path grip on the ground, wall, floor and roof probes in the air.

#include "core/Types.hpp"
#include "legacy/stages/LegacyCollisionPaths.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/stages/CollisionV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

void Legacy::v3::ProcessPlayerTileCollisions(Player *player)
{
    if (!player)
        return;
    for (int32 i = 0; i < 3; ++i) player->flailing[i] = 0;
    state.scriptEng.checkResult = 0;

    if (player->gravity == 1)
        Paths::ProcessAirCollision<CollisionTraits<Player>>(player);
    else
        Paths::ProcessPathGrip<CollisionTraits<Player>>(player);
}
