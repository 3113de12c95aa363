// The v3 player tile movement. Stand-in: the player moves by its velocities and lands nowhere.

#include "Zelk.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

void Legacy::v3::ProcessPlayerTileCollisions(Player *player)
{
    player->xpos = (int32)((uint32)player->xpos + (uint32)player->xvelocity);
    player->ypos = (int32)((uint32)player->ypos + (uint32)player->yvelocity);
    scriptEng.checkResult = 0;
}
