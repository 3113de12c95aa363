#pragma once
// What the collision files share: 16.16 pixel units and the wrapping position sums.

#include "core/Types.hpp"

namespace Zelk
{

#define PIXEL (0x10000)

// Positions come from game logic and may sit anywhere in the 32-bit range: sums wrap instead of
// overflowing.
static inline int32 Add32(int32 a, int64 b) { return (int32)(uint32)((uint64)(uint32)a + (uint64)b); }
static inline int32 Px(int32 pixels) { return (int32)((uint32)pixels << 16); }

} // namespace Zelk
