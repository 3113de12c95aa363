// The v3 object tile collision entry points of the script machine. Stand-ins: they report no
// contact (checkResult 0) and move nothing.

#include "Zelk.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

#define LEGACY_V3_PROBE_STANDIN(name) \
    void Legacy::v3::name(int32 xOffset, int32 yOffset, int32 plane) { scriptEng.checkResult = 0; }
LEGACY_V3_PROBE_STANDIN(ObjectFloorCollision)
LEGACY_V3_PROBE_STANDIN(ObjectLWallCollision)
LEGACY_V3_PROBE_STANDIN(ObjectRoofCollision)
LEGACY_V3_PROBE_STANDIN(ObjectRWallCollision)
LEGACY_V3_PROBE_STANDIN(ObjectFloorGrip)
LEGACY_V3_PROBE_STANDIN(ObjectLWallGrip)
LEGACY_V3_PROBE_STANDIN(ObjectRoofGrip)
LEGACY_V3_PROBE_STANDIN(ObjectRWallGrip)

void Legacy::v3::ObjectEntityGrip(int32 flag, int32 direction, int32 type) { scriptEng.checkResult = 0; }
