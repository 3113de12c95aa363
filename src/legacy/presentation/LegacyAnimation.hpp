#pragma once
// Legacy animation files: the file, animation, frame and hitbox tables they fill, and the per-update
// animation step of both generations over their own records. The file record and its table are
// declared in Legacy.hpp.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

namespace Zelk
{
namespace Legacy
{

#define LEGACY_ANIMATION_PATH       "Data/Animations/"
#define LEGACY_ANIMATION_COUNT      (0x400)
#define LEGACY_FRAME_COUNT          (0x1000)
#define LEGACY_HITBOX_COUNT         (0x20)
#define LEGACY_ANIFILE_SHEET_COUNT  (0x20) // sheets one file may name
#define LEGACY_ANIMATION_SPEED_MAX  (240)  // timer ticks per frame; a faster entity speed is cut to it

// How an animation's frames turn with the entity (AnimationEntry::rotationStyle, from the file).
enum LegacyRotationStyles {
    LEGACY_ROTSTYLE_NONE         = 0, // flipped by the direction only
    LEGACY_ROTSTYLE_FULL         = 1, // turned to any angle
    LEGACY_ROTSTYLE_45DEG        = 2, // turned in 45-degree steps
    LEGACY_ROTSTYLE_STATICFRAMES = 3, // 45-degree steps, the diagonals drawn from a second frame set
};

// One animation of a file: its frames start at frameListOffset in animFrames.
struct AnimationEntry {
    char name[0x10];
    uint8 frameCount;
    uint8 speed;
    uint8 loopPoint;
    uint8 rotationStyle; // LegacyRotationStyles
    int32 frameListOffset;
};
static_assert(sizeof(AnimationEntry) == 24);
static_assert(offsetof(AnimationEntry, frameCount) == 16);
static_assert(offsetof(AnimationEntry, frameListOffset) == 20);

// One frame: its rectangle on sheet sheetID and the offset of its top-left from the entity position.
struct SpriteFrame {
    int32 sprX;
    int32 sprY;
    int32 width;
    int32 height;
    int32 pivotX;
    int32 pivotY;
    uint8 sheetID;
    uint8 hitboxID; // added to the file's hitboxListOffset
};
static_assert(sizeof(SpriteFrame) == 28);
static_assert(offsetof(SpriteFrame, sheetID) == 24);

// Eight boxes; box k is made of the k-th entry of each side.
struct Hitbox {
    int8 left[8];
    int8 top[8];
    int8 right[8];
    int8 bottom[8];
};
static_assert(sizeof(Hitbox) == 32);

extern AnimationEntry animationList[LEGACY_ANIMATION_COUNT];
extern int32 animationCount;
extern SpriteFrame animFrames[LEGACY_FRAME_COUNT];
extern int32 animFrameCount;
extern SpriteFrame scriptFrames[LEGACY_FRAME_COUNT];
extern Hitbox hitboxList[LEGACY_HITBOX_COUNT];
extern int32 hitboxCount;

// The entry of fileName (legacy name matching), loading "Data/Animations/" + fileName into the first
// empty entry when new; a file that cannot be opened still takes its entry, with no animations. Null
// when all 256 entries are used or the name does not fit an entry.
AnimationFile *AddAnimationFile(const char *fileName);
// Reads one file into entry animationFileCount and the tables. Animations, frames and hitbox sets
// past the tables' ends are skipped with a log line; a frame naming a sheet the file does not list
// draws from the file's first sheet.
void LoadAnimationFile(const char *filePath);

// One update of an entity's animation timer and frame, one algorithm over both generations' object
// scripts and entities, which name the fields alike. A type without an animation file, or an
// animation past the table, leaves the entity as it is.
template <typename Script, typename Entity> inline void StepObjectAnimation(Script *objectScript, Entity *entity)
{
    if (!objectScript || !entity || !objectScript->animationFile)
        return;
    int64 index = (int64)entity->animation + objectScript->animationFile->aniListOffset;
    if (index < 0 || index >= LEGACY_ANIMATION_COUNT)
        return;
    const AnimationEntry &anim = animationList[index];

    // The timer is a script variable: it wraps rather than overflows.
    if (entity->animationSpeed < 1) {
        entity->animationTimer = (int32)((uint32)entity->animationTimer + anim.speed);
    }
    else {
        if (entity->animationSpeed > LEGACY_ANIMATION_SPEED_MAX)
            entity->animationSpeed = LEGACY_ANIMATION_SPEED_MAX;
        entity->animationTimer = (int32)((uint32)entity->animationTimer + (uint32)entity->animationSpeed);
    }

    if (entity->animation == entity->prevAnimation) {
        if (entity->animationTimer > LEGACY_ANIMATION_SPEED_MAX - 1) {
            entity->animationTimer -= LEGACY_ANIMATION_SPEED_MAX;
            ++entity->frame;
        }
    }
    else {
        entity->frame          = 0;
        entity->animationTimer = 0;
        entity->animationSpeed = 0;
        entity->prevAnimation  = entity->animation;
    }

    if (entity->frame >= anim.frameCount)
        entity->frame = anim.loopPoint;
}


} // namespace Legacy
} // namespace Zelk
