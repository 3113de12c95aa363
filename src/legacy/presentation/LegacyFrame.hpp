#pragma once

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
// The legacy frame composition: one stage frame (the four layer slots interleaved with the eight
// draw lists in each generation's order, the fade over them, then the developer overlays), one draw
// list's draw events, the overlays, and an object's current animation frame by its rotation style.

namespace Zelk
{
namespace Legacy
{

// What a stage frame calls for a layer slot, a draw list and a draw event, in one record per
// generation so that tests can see the order with recording steps in their place.
struct FrameSteps {
    void (*drawLayerSlot)(int32 slot);
    void (*drawObjectList)(int32 list);
    void (*processScript)(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent);
};

extern FrameSteps frameSteps[LEGACY_GENERATION_COUNT];
extern const FrameSteps defaultFrameSteps[LEGACY_GENERATION_COUNT];

// Slot n's layer through the renderer of its type; a slot naming no layer (index above 8) or a type
// without a renderer draws nothing.
void DrawLayerSlot(int32 slot);

namespace v3
{
struct ObjectScript;
struct Entity;

// Water line; list 0, slot 0, list 1, slot 1, list 2, slot 2, lists 3 and 4, slot 3, lists 5, 7
// and 6; the fade while fadeMode is above 0; the overlays.
void DrawStageGFX();
// The draw event of each listed entity of a non-zero type whose draw event has code; the list's
// size is taken once.
void DrawObjectList(int32 list);
// Hitboxes while showHitboxes bit 0 is set, the eight palette banks while engine.showPalettes is.
void DrawDebugOverlays();
// The entity's current frame with its pivot at frame position (x, y), flipped by its direction or
// turned by its rotation as the animation's rotation style says. An object type without an
// animation file, or an animation or frame past the tables, draws nothing.
void DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y);
} // namespace v3

namespace v4
{
struct ObjectScript;
struct Entity;

// Water line, then by tLayerMidPoint: at most 2, lists 0-4 with slots 0 and 1 after lists 0 and 1
// and slot 2 after list 4; 3-5, slot 2 after list 2 instead; then, while tLayerMidPoint is still at
// most 5, slot 3 and lists 5, 7 and 6; 6 and above, no layer and no list. Then the fade and the
// overlays.
void DrawStageGFX();
// As v3, with the list's size read before every entry: entries a draw event appends are drawn in the
// same pass (up to the list's capacity).
void DrawObjectList(int32 list);
struct ObjectScript;
struct Entity;
// The entity's current animation frame at screen position x, y.
void DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y);
void DrawDebugOverlays();
} // namespace v4
} // namespace Legacy
} // namespace Zelk
