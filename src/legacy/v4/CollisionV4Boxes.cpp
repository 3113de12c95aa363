// The v4 box collisions of two entities. Stand-ins: they report no contact (checkResult 0) and move
// nothing.

#include "Zelk.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

#define LEGACY_V4_BOX_STANDIN(name)                                                                                               \
    void Legacy::v4::name(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2) \
    {                                                                                                                             \
        scriptEng.checkResult = 0;                                                                                                \
    }
LEGACY_V4_BOX_STANDIN(TouchCollision)
LEGACY_V4_BOX_STANDIN(BoxCollision)
LEGACY_V4_BOX_STANDIN(BoxCollision2)
LEGACY_V4_BOX_STANDIN(PlatformCollision)
