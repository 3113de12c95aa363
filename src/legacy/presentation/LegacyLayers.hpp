#pragma once
// The legacy tile-layer renderers: one per layer type, each drawing the stage layer a frame slot
// names (activeTileLayers[slot]) across the whole legacy frame, 8-bit tile pixels through each
// line's palette bank with index 0 transparent. The line renderers draw the slot's plane only
// (slots at or above tLayerMidPoint the high plane) and turn the parallax positions into line
// positions; drawing a background line layer also advances its own automatic scroll.

#include "core/Types.hpp"
#include "legacy/stages/LegacyStage.hpp"

namespace Zelk
{
namespace Legacy
{

// The water line in frame lines (0-240), set by the frame each time it is drawn: lines above it take
// the upper deformation table, lines from it on the lower one.
extern int32 waterDrawPos;

// Type 1: each frame line its own horizontal position (its line-scroll entry's, plus the
// deformation table of its side of the water line where the entry deforms).
void DrawHLineScrollLayer(int32 slot);
// Type 2: each frame column its own vertical position, all with the bank of line 0.
void DrawVLineScrollLayer(int32 slot);
// Type 3: a perspective floor over the frame's lower 108 lines, from the stage's floor tile map.
void Draw3DFloorLayer(int32 slot);
// Type 4: the same plane seen from below, every line sampled twice at half-pixel steps.
void Draw3DSkyLayer(int32 slot);

} // namespace Legacy
} // namespace Zelk
