#pragma once
// What the collision files share: the wrapping position sums, over the 16.16 pixel unit of core/Math.hpp.

#include "core/Math.hpp"
#include "core/Types.hpp"

namespace Zelk
{

// Positions come from game logic and may sit anywhere in the 32-bit range: sums wrap instead of
// overflowing.
static inline int32 Add32(int32 a, int64 b) { return (int32)(uint32)((uint64)(uint32)a + (uint64)b); }

} // namespace Zelk
