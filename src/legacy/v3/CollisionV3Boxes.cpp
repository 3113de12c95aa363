// The v3 collisions of the current object with the current player. Stand-ins: they report no
// contact (checkResult 0) and move nothing.

#include "Zelk.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

#define LEGACY_V3_BOX_STANDIN(name) \
    void Legacy::v3::name(int32 left, int32 top, int32 right, int32 bottom) { scriptEng.checkResult = 0; }
LEGACY_V3_BOX_STANDIN(TouchCollision)
LEGACY_V3_BOX_STANDIN(EnemyCollision)
LEGACY_V3_BOX_STANDIN(BoxCollision)
LEGACY_V3_BOX_STANDIN(BoxCollision2)
LEGACY_V3_BOX_STANDIN(BoxCollision3)
LEGACY_V3_BOX_STANDIN(PlatformCollision)
