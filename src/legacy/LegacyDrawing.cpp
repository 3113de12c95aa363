// Legacy rectangle drawing as a stand-in that draws nothing.

#include "Zelk.hpp"
#include "legacy/LegacyDrawing.hpp"

using namespace Zelk;

void Legacy::DrawRectangle(int32 x, int32 y, int32 width, int32 height, int32 r, int32 g, int32 b, int32 alpha) {}
