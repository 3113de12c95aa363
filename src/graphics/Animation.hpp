#pragma once
// Sprite animations: named sets of frames cut from sprite sheets, kept in a fixed table of slots and
// found again by the MD5 of their file name, and the Animator that game logic embeds in its entities
// to step through one animation of a set.

#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{

#define SPRFILE_COUNT          (0x400) // slots of spriteAnimationList
#define FRAMEHITBOX_COUNT      (0x8)   // hitboxes a frame can carry
#define SPRITEFRAME_COUNT      (0x400) // frames a created set can hold
#define SPRITEANIM_COUNT       (0x40)  // animations a created set can hold
#define SPRITESHEET_LIST_COUNT (0x20)  // sheets a sprite animation file can name

enum SpriteAnimationScopes {
    SPRITEANIM_SCOPE_NONE   = 0,
    SPRITEANIM_SCOPE_GLOBAL = 1,
    SPRITEANIM_SCOPE_STAGE  = 2,
};

// How DrawSprite turns a rotated entity's frame (Animator::rotationStyle).
enum RotationStyles {
    ROTSTYLE_NONE         = 0,
    ROTSTYLE_FULL         = 1,
    ROTSTYLE_45DEG        = 2,
    ROTSTYLE_90DEG        = 3,
    ROTSTYLE_180DEG       = 4,
    ROTSTYLE_STATICFRAMES = 5,
};

// Marks an Animator stepping a 3D model's frames rather than sprite frames.
#define ANIMATOR_MESH_FRAMES ((SpriteFrame *)(uintptr_t)1)

// One frame. Game logic walks frame tables by pointer: size and offsets are fixed.
struct SpriteFrame {
    int16 sprX;
    int16 sprY;
    int16 width;
    int16 height;
    int16 pivotX;
    int16 pivotY;
    int16 duration;
    uint16 unicodeChar;
    uint8 sheetID;
    uint8 unused;
    uint8 hitboxCount;
    uint8 padding;
    Hitbox hitboxes[FRAMEHITBOX_COUNT];
};
static_assert(offsetof(SpriteFrame, duration) == 12);
static_assert(offsetof(SpriteFrame, unicodeChar) == 14);
static_assert(offsetof(SpriteFrame, sheetID) == 16);
static_assert(offsetof(SpriteFrame, hitboxCount) == 18);
static_assert(offsetof(SpriteFrame, hitboxes) == 20);
static_assert(sizeof(SpriteFrame) == 84);

// One animation of a set. Shared with mods: fields in this order, natural alignment.
struct SpriteAnimationEntry {
    uint32 hash[4];
    int32 frameListOffset;
    uint16 frameCount;
    int16 animationSpeed;
    uint8 loopIndex;
    uint8 rotationStyle;
};
static_assert(offsetof(SpriteAnimationEntry, frameListOffset) == 16);
static_assert(offsetof(SpriteAnimationEntry, frameCount) == 20);
static_assert(offsetof(SpriteAnimationEntry, animationSpeed) == 22);
static_assert(offsetof(SpriteAnimationEntry, loopIndex) == 24);
static_assert(offsetof(SpriteAnimationEntry, rotationStyle) == 25);
static_assert(sizeof(SpriteAnimationEntry) == 28);

// One slot of spriteAnimationList. Shared with mods: fields in this order, natural alignment.
struct SpriteAnimation {
    uint32 hash[4];
    SpriteFrame *frames;
    SpriteAnimationEntry *animations;
    uint16 animCount;
    uint8 scope;
};
static_assert(offsetof(SpriteAnimation, frames) == 16);
static_assert(offsetof(SpriteAnimation, animations) == 24);
static_assert(offsetof(SpriteAnimation, animCount) == 32);
static_assert(offsetof(SpriteAnimation, scope) == 34);
static_assert(sizeof(SpriteAnimation) == 40);

// The animation state of one drawable thing, embedded in game-logic entities: layout fixed.
struct Animator {
    SpriteFrame *frames; // first frame of the animation; null: nothing; ANIMATOR_MESH_FRAMES: a model
    int32 frameID;
    int16 animationID;
    int16 prevAnimationID;
    int16 speed;
    int16 timer;
    int16 frameDuration;
    int16 frameCount;
    uint8 loopIndex;
    uint8 rotationStyle;
};
static_assert(offsetof(Animator, frameID) == 8);
static_assert(offsetof(Animator, animationID) == 12);
static_assert(offsetof(Animator, prevAnimationID) == 14);
static_assert(offsetof(Animator, speed) == 16);
static_assert(offsetof(Animator, timer) == 18);
static_assert(offsetof(Animator, frameDuration) == 20);
static_assert(offsetof(Animator, frameCount) == 22);
static_assert(offsetof(Animator, loopIndex) == 24);
static_assert(offsetof(Animator, rotationStyle) == 25);
static_assert(sizeof(Animator) == 32);

extern SpriteAnimation spriteAnimationList[SPRFILE_COUNT];

// Slot 0-1023 of the set loaded from "Data/Sprites/<fileName>", or -1.
int32 LoadSpriteAnimation(const char *fileName, uint8 scope);
// Slot 0-1023 of a set with zeroed tables of min(frameCount, 1024) frames and min(animCount, 64)
// animations, or -1.
int32 CreateSpriteAnimation(const char *fileName, uint32 frameCount, uint32 animCount, uint8 scope);

SpriteFrame *GetFrame(uint16 spriteAnimationID, uint16 animationID, int32 frameID);
Hitbox *GetHitbox(Animator *animator, uint8 hitboxID);
uint16 GetFrameID(Animator *animator);

void SetSpriteAnimation(uint16 spriteAnimationID, uint16 animationID, Animator *animator, bool32 forceApply, int32 frameID);
void EditSpriteAnimation(uint16 spriteAnimationID, uint16 animationID, const char *name, int32 frameListOffset, uint16 frameCount,
                         int16 animationSpeed, uint8 loopIndex, uint8 rotationStyle);
int32 FindSpriteAnimation(uint16 spriteAnimationID, const char *name);

void ProcessAnimation(Animator *animator);

int32 GetStringWidth(uint16 spriteAnimationID, uint16 animationID, String *string, int32 startChar, int32 endChar, int32 spacing);
void SetSpriteString(uint16 spriteAnimationID, uint16 animationID, String *string);

// Frame `frameID` counted from the Animator's `frames`, when that frame lies inside the frame table
// of a set in use; null otherwise (no Animator, no frames, a model Animator, a foreign or released
// table, an index outside the table). Drawers read frames through this so that an Animator that
// game logic filled by hand can never reach outside a table.
SpriteFrame *GetAnimatorFrame(const Animator *animator, int32 frameID);

// Frames of the set's table from `first` to the table's end (0 when `first` lies in no set's table).
int32 GetSpriteFramesAvailable(const SpriteFrame *first);

// Clears slots to zeros and drops their tables' pool handles: every slot, or with keepGlobal every
// slot whose scope is not global (what a change of scene folder discards).
void ClearSpriteAnimations(bool32 keepGlobal);
// The sets as an asset kind of the pools (core/Storage.hpp): their tables lie in the stage pool.
struct PooledAssetKind;
extern const PooledAssetKind spriteAnimationAssets;

} // namespace Zelk
