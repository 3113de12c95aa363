#pragma once
// The legacy frame composition: one stage frame (the four layer slots interleaved with the eight
// draw lists in each generation's order, the fade over them, then the developer overlays), one draw
// list's draw events, the overlays, and an object's current animation frame by its rotation style.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

namespace Zelk
{
namespace Legacy
{

// What a stage frame calls for a layer slot, a draw list and a draw event, in one record per
// generation (each generation keeps its own) so that tests can see the order with recording steps in
// their place.
struct FrameSteps {
    void (*drawLayerSlot)(int32 slot);
    void (*drawObjectList)(int32 list);
    void (*processScript)(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent);
};

// Slot n's layer through the renderer of its type; a slot naming no layer (index above 8) or a type
// without a renderer draws nothing.
void DrawLayerSlot(int32 slot);

// A stage frame over a generation's steps: the water line; with the layer mid point below 6, lists
// 0-4 with slots 0 and 1 after lists 0 and 1 and slot 2 after list 2 (after list 4 for a mid point of
// at most 2), then, while the mid point is still below 6 (a draw event may move it), slot 3 and lists
// 5, 7 and 6; then the fade while fadeMode is above 0, and the overlays.
void DrawStageFrame(const FrameSteps &steps, const uint8 *layerMidPoint);
// Hitboxes while showHitboxes bit 0 is set, the eight palette banks while engine.showPalettes is.
void DrawFrameOverlays();

} // namespace Legacy
} // namespace Zelk
