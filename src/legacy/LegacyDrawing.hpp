#pragma once

#include "legacy/Legacy.hpp"
// Legacy sprite and rectangle drawing into the legacy frame.

namespace Zelk
{
namespace Legacy
{

// A filled rectangle in 8-bit channels with an alpha. Stand-in: draws nothing.
void DrawRectangle(int32 x, int32 y, int32 width, int32 height, int32 r, int32 g, int32 b, int32 alpha);

} // namespace Legacy
} // namespace Zelk
