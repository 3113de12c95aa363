// The legacy frame composition: stage frames of both generations, draw lists, overlays, animation frames.

#include "legacy/presentation/LegacyFrame.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyLayers.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyObjects.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Collision.hpp"

#include <cstdlib>

using namespace Zelk;

const Legacy::FrameSteps Legacy::defaultFrameSteps[LEGACY_GENERATION_COUNT] = {
    { Legacy::DrawLayerSlot, Legacy::v3::DrawObjectList, Legacy::v3::ProcessScript },
    { Legacy::DrawLayerSlot, Legacy::v4::DrawObjectList, Legacy::v4::ProcessScript },
};
Legacy::FrameSteps Legacy::frameSteps[LEGACY_GENERATION_COUNT] = { Legacy::defaultFrameSteps[GEN_V3], Legacy::defaultFrameSteps[GEN_V4] };

void Legacy::DrawLayerSlot(int32 slot)
{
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

void SetWaterDrawPos()
{
    const int64 line = (int64)waterLevel - yScrollOffset;
    waterDrawPos = (int32)(line < 0 ? 0 : (line > LEGACY_SCREEN_YSIZE ? LEGACY_SCREEN_YSIZE : line));
}

void DrawFade()
{
    if (fadeMode > 0)
        DrawRectangle(0, 0, SCREEN_XSIZE, LEGACY_SCREEN_YSIZE, fadeR, fadeG, fadeB, fadeA);
}

// A value far past the frame held within the int32 the drawers take.
inline int32 FramePosition(int64 v) { return (int32)(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

// The hitboxes the collision checks recorded and the palette banks, alike in both generations.
void DrawOverlays()
{
    if ((showHitboxes & 1) && debugHitboxCount > 0) {
        const int32 count = debugHitboxCount < DEBUG_HITBOX_COUNT ? debugHitboxCount : DEBUG_HITBOX_COUNT;
        for (int32 i = 0; i < count; ++i) {
            const DebugHitbox &box = debugHitboxList[i];
            const int32 x = FramePosition((((int64)box.position.x + ((int64)box.hitbox.left << 16)) >> 16) - xScrollOffset);
            const int32 y = FramePosition((((int64)box.position.y + ((int64)box.hitbox.top << 16)) >> 16) - yScrollOffset);
            const int32 w = abs(box.hitbox.right - box.hitbox.left), h = abs(box.hitbox.bottom - box.hitbox.top);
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

// An entity's current animation frame, alike in both generations on their own records.
template <typename Script, typename Ent> void DrawAnimation(const Script *script, const Ent *entity, int32 x, int32 y)
{
    if (!script || !entity || !script->animationFile)
        return;
    const int64 a = (int64)script->animationFile->aniListOffset + entity->animation;
    if (a < 0 || a >= LEGACY_ANIMATION_COUNT)
        return;
    const AnimationEntry &anim = animationList[a];
    auto frameAt = [&](int64 n) -> const SpriteFrame * {
        n += anim.frameListOffset;
        return n >= 0 && n < LEGACY_FRAME_COUNT ? &animFrames[n] : nullptr;
    };
    const SpriteFrame *f = frameAt(entity->frame);
    if (!f)
        return;

    const int32 d = entity->direction, r = entity->rotation;
    int32 angle = r;
    switch (anim.rotationStyle) {
        case LEGACY_ROTSTYLE_NONE: {
            // The frame's corner, in 64 bits: scripts place objects anywhere on the 32-bit plane.
            const int32 left = FramePosition((int64)x + f->pivotX), right = FramePosition((int64)x - f->width - f->pivotX);
            const int32 top = FramePosition((int64)y + f->pivotY), bottom = FramePosition((int64)y - f->height - f->pivotY);
            switch (d) {
                case LEGACY_FLIP_NONE: DrawSpriteFlipped(left, top, f->width, f->height, f->sprX, f->sprY, LEGACY_FLIP_NONE, f->sheetID); break;
                case LEGACY_FLIP_X: DrawSpriteFlipped(right, top, f->width, f->height, f->sprX, f->sprY, LEGACY_FLIP_X, f->sheetID); break;
                case LEGACY_FLIP_Y: DrawSpriteFlipped(left, bottom, f->width, f->height, f->sprX, f->sprY, LEGACY_FLIP_Y, f->sheetID); break;
                case LEGACY_FLIP_XY: DrawSpriteFlipped(right, bottom, f->width, f->height, f->sprX, f->sprY, LEGACY_FLIP_XY, f->sheetID); break;
                default: break;
            }
            return;
        }

        case LEGACY_ROTSTYLE_FULL: break;

        case LEGACY_ROTSTYLE_45DEG: angle = r > 0xFF ? 0x200 - ((532 - r) & 0xFFC0) : (r + 20) & 0xFFC0; break;

        case LEGACY_ROTSTYLE_STATICFRAMES: {
            // Eight sectors; the odd ones show the diagonal drawing stored after the animation's
            // frames, turned to the sector before (or after, when mirrored).
            const int32 sector = r > 0xFF ? 8 - ((532 - r) >> 6) : (r + 20) >> 6;
            static const int32 unturned[8] = { 0, 0x80, 0x80, 0x100, 0x100, 0x180, 0x180, 0 };
            static const int32 turned[8]   = { 0, 0, 0x80, 0x80, 0x100, 0x100, 0x180, 0x180 };
            const int32 u = sector == 8 ? 0 : sector;
            if (u < 0 || u > 7) {
                angle = sector;
                break;
            }
            angle = d ? turned[u] : unturned[u];
            if (u & 1) {
                f = frameAt((int64)entity->frame + anim.frameCount);
                if (!f)
                    return;
            }
            break;
        }

        default: return;
    }
    DrawSpriteRotated(d, x, y, -f->pivotX, -f->pivotY, f->sprX, f->sprY, f->width, f->height, angle, f->sheetID);
}

// What a draw list reads and sets in each generation.
template <int32 Gen> struct ListGen;
template <> struct ListGen<GEN_V3> {
    static constexpr uint8 drawEvent = v3::EVENT_DRAW;
    static constexpr bool liveSize   = false;
    static auto &Entities() { return v3::objectEntityList; }
    static v3::ObjectScript &ScriptOf(uint8 type) { return v3::scriptStore.objectScriptList[type]; }
    static const int32 *Code() { return v3::scriptStore.scriptCode; }
    static void SetCurrent(int32 slot) { v3::objectLoop = slot; }
    static void BeforeEvent() { v3::activePlayer = 0; }
};
template <> struct ListGen<GEN_V4> {
    static constexpr uint8 drawEvent = v4::EVENT_DRAW;
    static constexpr bool liveSize   = true;
    static auto &Entities() { return v4::objectEntityList; }
    static v4::ObjectScript &ScriptOf(uint8 type) { return v4::scriptStore.objectScriptList[type]; }
    static const int32 *Code() { return v4::scriptStore.scriptCode; }
    static void SetCurrent(int32 slot) { v4::objectEntityPos = slot; }
    static void BeforeEvent() {}
};

// The draw event of each listed entity of a non-zero type whose draw event has code. v3 takes the
// list's size once; v4 reads it before every entry, so entries a draw event adds are drawn in the
// same pass, and the list's capacity ends the pass whatever the events do.
template <int32 Gen> void RunDrawList(int32 list)
{
    using G = ListGen<Gen>;
    if (list < 0 || list >= LEGACY_DRAWLIST_COUNT)
        return;
    const DrawList &entries = drawListEntries[list];
    const int32 size = entries.listSize;
    for (int32 i = 0; i < (G::liveSize ? entries.listSize : size) && i < LEGACY_DRAWLIST_ENTRIES; ++i) {
        const int32 slot   = entries.entityRefs[i];
        const auto *entity = EntityAt(G::Entities(), slot);
        if (!entity)
            continue;
        G::SetCurrent(slot);
        const uint8 type = entity->type;
        if (!type)
            continue;
        G::BeforeEvent();
        const auto &script = G::ScriptOf(type);
        if (HasCode(G::Code(), script.eventDraw))
            frameSteps[Gen].processScript(script.eventDraw.scriptCodePtr, script.eventDraw.jumpTablePtr, G::drawEvent);
    }
}

// The layer mid point a stage frame draws by: v4's tLayerMidPoint, which a draw event may move; v3
// stages draw as v4 ones with it at 3.
#define LEGACY_V3_LAYER_MIDPOINT (3)
template <int32 Gen> uint8 FrameMidPoint()
{
    if constexpr (Gen == GEN_V4)
        return tLayerMidPoint;
    else
        return LEGACY_V3_LAYER_MIDPOINT;
}

// A stage frame: the water line; with the mid point below 6, lists 0-4 with slots 0 and 1 after lists
// 0 and 1 and slot 2 after list 2 (after list 4 for a mid point of at most 2), then, while the mid
// point is still below 6, slot 3 and lists 5, 7 and 6; then the fade and the overlays.
template <int32 Gen> void DrawStage()
{
    const FrameSteps &steps = frameSteps[Gen];
    SetWaterDrawPos();
    const uint8 midPoint = FrameMidPoint<Gen>();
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
        if (FrameMidPoint<Gen>() < 6) {
            steps.drawLayerSlot(3);
            steps.drawObjectList(5);
            steps.drawObjectList(7);
            steps.drawObjectList(6);
        }
    }
    DrawFade();
    DrawOverlays();
}

} // namespace
} // namespace Zelk::Legacy

// ---------------------------------------------------------------------------------------------
// v3

void Legacy::v3::DrawObjectList(int32 list) { RunDrawList<GEN_V3>(list); }

void Legacy::v3::DrawStageGFX() { DrawStage<GEN_V3>(); }

void Legacy::v3::DrawDebugOverlays() { DrawOverlays(); }

void Legacy::v3::DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y) { DrawAnimation(objectScript, entity, x, y); }

// ---------------------------------------------------------------------------------------------
// v4

void Legacy::v4::DrawObjectList(int32 list) { RunDrawList<GEN_V4>(list); }

void Legacy::v4::DrawStageGFX() { DrawStage<GEN_V4>(); }

void Legacy::v4::DrawDebugOverlays() { DrawOverlays(); }

void Legacy::v4::DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y) { DrawAnimation(objectScript, entity, x, y); }
