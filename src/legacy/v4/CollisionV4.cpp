// The v4 collision entry points of the script machine. Stand-ins: the tile movement moves an entity
// by its velocities; the box tests and the tile probes and grips report no contact (checkResult 0)
// and move nothing.

#include "Zelk.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

void Legacy::v4::ProcessTileCollisions(Entity *entity)
{
    entity->xpos = (int32)((uint32)entity->xpos + (uint32)entity->xvel);
    entity->ypos = (int32)((uint32)entity->ypos + (uint32)entity->yvel);
}

#define LEGACY_V4_BOX_STANDIN(name)                                                                                               \
    void Legacy::v4::name(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2) \
    {                                                                                                                             \
        scriptEng.checkResult = 0;                                                                                                \
    }
LEGACY_V4_BOX_STANDIN(TouchCollision)
LEGACY_V4_BOX_STANDIN(BoxCollision)
LEGACY_V4_BOX_STANDIN(BoxCollision2)
LEGACY_V4_BOX_STANDIN(PlatformCollision)

#define LEGACY_V4_PROBE_STANDIN(name) \
    void Legacy::v4::name(int32 xOffset, int32 yOffset, int32 plane) { scriptEng.checkResult = 0; }
LEGACY_V4_PROBE_STANDIN(ObjectFloorCollision)
LEGACY_V4_PROBE_STANDIN(ObjectLWallCollision)
LEGACY_V4_PROBE_STANDIN(ObjectRWallCollision)
LEGACY_V4_PROBE_STANDIN(ObjectRoofCollision)
LEGACY_V4_PROBE_STANDIN(ObjectFloorGrip)
LEGACY_V4_PROBE_STANDIN(ObjectLWallGrip)
LEGACY_V4_PROBE_STANDIN(ObjectRWallGrip)
LEGACY_V4_PROBE_STANDIN(ObjectRoofGrip)
LEGACY_V4_PROBE_STANDIN(ObjectLEntityGrip)
LEGACY_V4_PROBE_STANDIN(ObjectREntityGrip)
