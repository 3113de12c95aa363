// The v4 tile movement of an entity. Stand-in: the entity moves by its velocities.

#include "Zelk.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

void Legacy::v4::ProcessTileCollisions(Entity *entity)
{
    entity->xpos = (int32)((uint32)entity->xpos + (uint32)entity->xvel);
    entity->ypos = (int32)((uint32)entity->ypos + (uint32)entity->yvel);
}
