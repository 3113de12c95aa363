// The legacy frame composition: the layer slots, the stage frame over a generation's steps and the overlays.

#include "legacy/presentation/LegacyFrame.hpp"
#include "core/EngineState.hpp"
#include "legacy/presentation/LegacyFrameLocal.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyLayers.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "scene/Collision.hpp"

#include <cstdlib>

using namespace Zelk;

// Builds a legacy stage frame from back to front, so each later step paints over the earlier ones.
// The water row is set first because the horizontal line-scroll renderer picks its deformation
// table by it. Object lists and layer slots are then reached through the caller's FrameSteps
// pointers, while the fade and the overlays are drawn directly.
void Legacy::DrawLayerSlot(int32 slot)
{
    // The slot test has to come first: it short-circuits before activeTileLayers is indexed, and
    // the layer test in turn guards stageLayouts below.
    if (slot < 0 || slot >= LEGACY_LAYER_SLOTS || activeTileLayers[slot] >= LEGACY_LAYER_COUNT)
        return;
    switch (stageLayouts[activeTileLayers[slot]].type) {
        case LAYER_HSCROLL: DrawHLineScrollLayer(slot); break;
        case LAYER_VSCROLL: DrawVLineScrollLayer(slot); break;
        case LAYER_3DFLOOR: Draw3DFloorLayer(slot); break;
        case LAYER_3DSKY: Draw3DSkyLayer(slot); break;
        default: break;
    }
}

namespace Zelk::Legacy
{
namespace
{

// Turns the water level into a frame row: level 1000 with a scroll of 900 gives row 100. Held at
// 0, every line takes the below-water deformation; held at the screen height, none does.
void SetWaterDrawPos()
{
    const int64 line = (int64)waterLevel - yScrollOffset;
    waterDrawPos = (int32)(line < 0 ? 0 : (line > LEGACY_SCREEN_YSIZE ? LEGACY_SCREEN_YSIZE : line));
}

// Runs after the layers and lists so that it covers them, and before the overlays so that they
// keep their full colours.
void DrawFade()
{
    if (fadeMode > 0)
        DrawRectangle(0, 0, SCREEN_XSIZE, LEGACY_SCREEN_YSIZE, fadeR, fadeG, fadeB, fadeA);
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::DrawFrameOverlays()
{
    if ((showHitboxes & 1) && debugHitboxCount > 0) {
        // The count is capped at the list's capacity, so the loop cannot read past
        // debugHitboxList.
        const int32 count = debugHitboxCount < DEBUG_HITBOX_COUNT ? debugHitboxCount : DEBUG_HITBOX_COUNT;
        for (int32 i = 0; i < count; ++i) {
            const DebugHitbox &box = debugHitboxList[i];
            // Positions carry 16 fractional bits and hitbox edges are whole pixels: position 100.5
            // with left -10 gives 90.5, floored to 90, and a scroll of 50 puts it at column 40.
            const int32 x = FramePosition((((int64)box.position.x + ((int64)box.hitbox.left << 16)) >> 16) - xScrollOffset);
            const int32 y = FramePosition((((int64)box.position.y + ((int64)box.hitbox.top << 16)) >> 16) - yScrollOffset);
            const int32 w = abs(box.hitbox.right - box.hitbox.left), h = abs(box.hitbox.bottom - box.hitbox.top);
            // Rows taken off the side lines when the top or bottom edge is marked: with h = 20 and
            // both set, the sides start at y + 1 and are 18 tall.
            const int32 t = (box.collision & 1) ? 1 : 0, b = (box.collision & 8) ? 1 : 0;
            switch (box.type) {
                case H_TYPE_TOUCH:
                    if (box.collision)
                        DrawRectangle(x, y, w, h, 0x80, 0x80, 0x00, 0x60);
                    else
                        DrawRectangle(x, y, w, h, 0xFF, 0x00, 0x00, 0x60);
                    break;

                case H_TYPE_BOX:
                case H_TYPE_PLATFORM:
                    if (box.type == H_TYPE_BOX)
                        DrawRectangle(x, y, w, h, 0x00, 0x00, 0xFF, 0x60);
                    else
                        DrawRectangle(x, y, w, h, 0x00, 0xFF, 0x00, 0x60);
                    // Collision bits 1, 2, 4 and 8 mark the top, left, right and bottom edges.
                    if (box.collision & 1)
                        DrawRectangle(x, y, w, 1, 0xFF, 0xFF, 0x00, 0xC0);
                    if (box.collision & 8)
                        DrawRectangle(x, FramePosition((int64)y + h), w, 1, 0xFF, 0xFF, 0x00, 0xC0);
                    if (box.type == H_TYPE_BOX) {
                        if (box.collision & 2)
                            DrawRectangle(x, FramePosition((int64)y + t), 1, h - t - b, 0xFF, 0xFF, 0x00, 0xC0);
                        if (box.collision & 4)
                            DrawRectangle(FramePosition((int64)x + w), FramePosition((int64)y + t), 1, h - t - b, 0xFF, 0xFF, 0x00, 0xC0);
                    }
                    break;

                default: break;
            }
        }
    }

    // Banks sit four to a row as 32 x 32 blocks of 2 x 2 swatches: bank 5, entry 0x23 lands at x =
    // SCREEN_XSIZE - 90, y = 212.
    if (engine.showPalettes) {
        for (int32 k = 0; k < LEGACY_PALETTE_BANK_COUNT; ++k) {
            for (int32 j = 0; j < 0x100; ++j) {
                const uint32 c = UnpackRGB565(fullPalette[k][j]);
                DrawRectangle(SCREEN_XSIZE - 128 + (k & 3) * 32 + (j & 15) * 2, 176 + (k >> 2) * 32 + (j >> 4) * 2, 2, 2, c >> 16,
                              (c >> 8) & 0xFF, c & 0xFF, 0xFF);
            }
        }
    }
}

// A stage frame: the water line; with the mid point below 6, lists 0-4 with slots 0 and 1 after lists
// 0 and 1 and slot 2 after list 2 (after list 4 for a mid point of at most 2), then, while the mid
// point is still below 6, slot 3 and lists 5, 7 and 6; then the fade and the overlays.
void Legacy::DrawStageFrame(const FrameSteps &steps, const uint8 *layerMidPoint)
{
    SetWaterDrawPos();
    // Slot 2's place is decided from this copy in both tests, so it is drawn exactly once even if
    // a list changes the mid point in between.
    const uint8 midPoint = *layerMidPoint;
    if (midPoint < 6) {
        steps.drawObjectList(0);
        steps.drawLayerSlot(0);
        steps.drawObjectList(1);
        steps.drawLayerSlot(1);
        steps.drawObjectList(2);
        if (midPoint > 2)
            steps.drawLayerSlot(2);
        steps.drawObjectList(3);
        steps.drawObjectList(4);
        if (midPoint <= 2)
            steps.drawLayerSlot(2);
        if (*layerMidPoint < 6) {
            steps.drawLayerSlot(3);
            steps.drawObjectList(5);
            steps.drawObjectList(7);
            steps.drawObjectList(6);
        }
    }
    DrawFade();
    DrawFrameOverlays();
}

