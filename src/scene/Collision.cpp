#include "Zelk.hpp"

using namespace Zelk;

DebugHitbox Zelk::debugHitboxList[DEBUG_HITBOX_COUNT];
int32 Zelk::debugHitboxCount = 0;
