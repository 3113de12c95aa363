// The v4 object tile collision entry points of the script machine. Stand-ins: the tile probes and
// grips report no contact (checkResult 0) and move nothing.

#include "Zelk.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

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
