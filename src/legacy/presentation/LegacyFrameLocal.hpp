#pragma once
// What the frames of both generations share over each generation's own records: an entity's
// animation frame and the run of a draw list. Included by the frame files of legacy/ and its
// generations only; everything here has internal linkage.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/scripts/LegacyObjects.hpp"

namespace Zelk
{
namespace Legacy
{
namespace
{

// A value far past the frame held within the int32 the drawers take.
inline int32 FramePosition(int64 v) { return (int32)(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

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

// A generation's draw list, G, provides:
//   static constexpr uint8 drawEvent;   the draw event's number
//   static constexpr bool liveSize;     the list's size is read before every entry (else once)
//   static auto &Entities();            its entity list
//   static auto &ScriptOf(uint8 type);  the object script of a type
//   static const int32 *Code();         its store's code
//   static void SetCurrent(int32 slot); the slot the machine runs next
//   static void BeforeEvent();          whatever the generation sets before a draw event
// The draw event of each listed entity of a non-zero type whose draw event has code. v3 takes the
// list's size once; v4 reads it before every entry, so entries a draw event adds are drawn in the
// same pass, and the list's capacity ends the pass whatever the events do.
template <typename G> void RunDrawList(const FrameSteps &steps, int32 list)
{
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
            steps.processScript(script.eventDraw.scriptCodePtr, script.eventDraw.jumpTablePtr, G::drawEvent);
    }
}

} // namespace
} // namespace Legacy
} // namespace Zelk
