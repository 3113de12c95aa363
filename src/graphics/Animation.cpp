// Sprite animations: loading, creating and editing them, and the Animator's frame steps.
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/GraphicsFormats.hpp"
#include "graphics/SlotFiles.hpp"
#include "graphics/Sprite.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

SpriteAnimation Zelk::spriteAnimationList[SPRFILE_COUNT];

namespace
{

// What each slot's two tables were allocated for. The shared slot record has no room for it, and the
// counts in the record (and in the animation entries) can be written by game logic and mods, so every
// read of a table is checked against these instead. A slot cleared by anyone has null tables, which
// makes the stale capacity harmless; the next load or create of the slot sets it again.
int32 spriteFrameCapacity[SPRFILE_COUNT];
uint16 spriteAnimCapacity[SPRFILE_COUNT];

// One past the highest slot ever given tables here: the table search never looks beyond it.
int32 spriteSlotsInUse = 0;
// The slot whose frame table the last Animator looked up lay in. Entities of one kind share a set,
// so most look-ups end here.
int32 lastFrameTableSlot = 0;

// Bytes of one frame record in a file before its hitboxes, and of one hitbox.
#define SPRITE_FRAME_RECORD_SIZE (17)
#define SPRITE_HITBOX_RECORD_SIZE (8)

// Steps one update may take through an animation. An update passes one frame per step while the timer
// exceeds the frame's duration; with positive durations the timer (at most 32767) runs out well
// before this. Only frames of 0 or negative duration can keep the loop going, and those are cut off.
#define ANIMATION_STEP_LIMIT (0x10000)

// Animations of a slot that may be read: the record's count, never beyond the table allocated.
inline uint16 UsableAnimCount(uint16 id)
{
    const SpriteAnimation *spr = &spriteAnimationList[id];
    if (!spr->animations)
        return 0;
    return spr->animCount < spriteAnimCapacity[id] ? spr->animCount : spriteAnimCapacity[id];
}

// Frames of the slot's table from `offset` to its end; 0 when the offset lies outside the table.
inline int32 FramesFrom(uint16 id, int32 offset)
{
    if (!spriteAnimationList[id].frames || offset < 0 || offset >= spriteFrameCapacity[id])
        return 0;
    return spriteFrameCapacity[id] - offset;
}

// Frames from `first` to the end of slot s's table, or -1 when `first` is not a frame of that table.
inline int32 FramesInSlot(int32 s, uintptr_t first)
{
    const SpriteFrame *table = spriteAnimationList[s].frames;
    int32 capacity           = spriteFrameCapacity[s];
    if (!table || capacity <= 0)
        return -1;
    uintptr_t start = (uintptr_t)table;
    uintptr_t end   = start + (uintptr_t)capacity * sizeof(SpriteFrame);
    if (first < start || first > end || (first - start) % sizeof(SpriteFrame))
        return -1;
    return (int32)((end - first) / sizeof(SpriteFrame));
}

void ClearSlot(int32 s)
{
    SpriteAnimation *spr = &spriteAnimationList[s];
    RemoveStorageEntry(&spr->frames);
    RemoveStorageEntry(&spr->animations);
    memset(spr, 0, sizeof(*spr));
    spriteFrameCapacity[s] = 0;
    spriteAnimCapacity[s]  = 0;
}

inline void NoteSlotInUse(int32 s)
{
    if (s >= spriteSlotsInUse)
        spriteSlotsInUse = s + 1;
}

// Sprite animation sets come from Data/Sprites/, keyed by the file name as game logic hands it over.
const SlotFileKind spriteAnimationFiles = { "Data/Sprites/", SPRITEANIMATION_SIGNATURE, false, "a sprite animation file" };

} // namespace

int32 Zelk::GetSpriteFramesAvailable(const SpriteFrame *first)
{
    if (!first || first == ANIMATOR_MESH_FRAMES)
        return 0;

    uintptr_t address = (uintptr_t)first;
    int32 count       = FramesInSlot(lastFrameTableSlot, address);
    if (count >= 0)
        return count;

    for (int32 s = 0; s < spriteSlotsInUse; ++s) {
        count = FramesInSlot(s, address);
        if (count >= 0) {
            lastFrameTableSlot = s;
            return count;
        }
    }
    return 0;
}

SpriteFrame *Zelk::GetAnimatorFrame(const Animator *animator, int32 frameID)
{
    if (!animator || !animator->frames || animator->frames == ANIMATOR_MESH_FRAMES || frameID < 0)
        return nullptr;
    if (frameID >= GetSpriteFramesAvailable(animator->frames))
        return nullptr;
    return animator->frames + frameID;
}

void Zelk::ClearSpriteAnimations(bool32 keepGlobal)
{
    for (int32 s = 0; s < SPRFILE_COUNT; ++s) {
        if (keepGlobal && spriteAnimationList[s].scope == SPRITEANIM_SCOPE_GLOBAL)
            continue;
        ClearSlot(s);
    }
}

// A set's tables come from the stage pool: a slot in use without them belongs to that pool as well.
static bool32 SpriteAnimationHoldsDataIn(int32 s, StorageDataSets set)
{
    const SpriteAnimation *spr = &spriteAnimationList[s];
    if (!spr->frames && !spr->animations)
        return spr->scope != SPRITEANIM_SCOPE_NONE && set == DATASET_STG;
    return StoragePoolHolds(set, spr->frames) || StoragePoolHolds(set, spr->animations);
}
static void DropStageSpriteAnimations() { ClearSpriteAnimations(true); }

const PooledAssetKind Zelk::spriteAnimationAssets = { SPRFILE_COUNT, SpriteAnimationHoldsDataIn, ClearSlot, DropStageSpriteAnimations };

// ---------------------------------------------------------------------------------------------
// Loading and creating sets

// Whether a frame's rectangle lies wholly outside the loaded sheet it names, so that it draws nothing.
static bool32 FrameOutsideSheet(const SpriteFrame *frame)
{
    if (frame->sheetID >= SURFACE_COUNT || frame->width <= 0 || frame->height <= 0)
        return false;
    const GFXSurface *sheet = &gfxSurface[frame->sheetID];
    if (!sheet->pixels || sheet->width <= 0 || sheet->height <= 0)
        return false;
    return frame->sprX >= sheet->width || frame->sprY >= sheet->height || frame->sprX + frame->width <= 0
           || frame->sprY + frame->height <= 0;
}

int32 Zelk::LoadSpriteAnimation(const char *fileName, uint8 scope)
{
    if ((scope != SPRITEANIM_SCOPE_GLOBAL && scope != SPRITEANIM_SCOPE_STAGE) || !fileName)
        return -1;

    SlotFileLoad load;
    int32 result = -1;
    if (!StartSlotFileLoad(spriteAnimationFiles, spriteAnimationList, SPRFILE_COUNT, fileName, &load, &result))
        return result;
    const char *path   = load.path;
    const uint32 *hash = load.hash;
    const int32 id     = load.slot;
    FileInfo &info     = load.info;

    // The frame table is sized by the file's declared total; a negative total or one the pool can never
    // hold fails the load before anything else is taken.
    int32 totalFrames = ReadInt32(&info, false);
    uint64 frameBytes = (uint64)(totalFrames < 0 ? 0 : totalFrames) * sizeof(SpriteFrame);
    if (totalFrames < 0 || frameBytes > 0xFFFFFFFFull) {
        PrintLog(PRINT_NORMAL, "Refused %s: damaged frame count %d", path, totalFrames);
        CloseFile(&info);
        return -1;
    }

    SpriteAnimation *spr = &spriteAnimationList[id];
    memcpy(spr->hash, hash, sizeof(spr->hash));
    spr->scope = scope;
    NoteSlotInUse(id);
    AllocateStorage(&spr->frames, (uint32)frameBytes, DATASET_STG, true);
    if (!spr->frames) {
        ClearSlot(id);
        CloseFile(&info);
        return -1;
    }
    spriteFrameCapacity[id] = totalFrames;

    // Sheets past the list's end are read over (their frames get no sheet), so the rest of the file
    // still lines up.
    uint8 sheetList[SPRITESHEET_LIST_COUNT];
    memset(sheetList, 0xFF, sizeof(sheetList));
    char name[0x100]; // a file string is at most 255 bytes and a terminator
    uint8 sheetCount = ReadInt8(&info);
    for (int32 s = 0; s < sheetCount; ++s) {
        ReadString(&info, name);
        if (s < SPRITESHEET_LIST_COUNT)
            sheetList[s] = (uint8)LoadSpriteSheet(name, scope);
    }
    uint8 listedSheets = sheetCount < SPRITESHEET_LIST_COUNT ? sheetCount : SPRITESHEET_LIST_COUNT;

    // A frame keeps at most eight hitboxes; the boxes of further types are read over.
    uint8 hitboxTypeCount = ReadInt8(&info);
    for (int32 h = 0; h < hitboxTypeCount; ++h)
        ReadString(&info, name);
    uint8 keptHitboxes  = hitboxTypeCount < FRAMEHITBOX_COUNT ? hitboxTypeCount : FRAMEHITBOX_COUNT;
    int32 skippedBoxes  = (hitboxTypeCount - keptHitboxes) * SPRITE_HITBOX_RECORD_SIZE;
    int32 frameFileSize = SPRITE_FRAME_RECORD_SIZE + hitboxTypeCount * SPRITE_HITBOX_RECORD_SIZE;

    uint16 animCount = (uint16)ReadInt16(&info);
    AllocateStorage(&spr->animations, (uint32)animCount * (uint32)sizeof(SpriteAnimationEntry), DATASET_STG, true);
    if (!spr->animations) {
        ClearSlot(id);
        CloseFile(&info);
        return -1;
    }
    spr->animCount         = animCount;
    spriteAnimCapacity[id] = animCount;

    // Both tables are in place: nothing below allocates, so neither can move while being filled.
    SpriteFrame *frames              = spr->frames;
    SpriteAnimationEntry *animations = spr->animations;

    // The first frame that lies wholly outside its sheet (it would draw nothing) is named once per load.
    int32 outsideFrames = 0;
    char outsideName[0x100];
    int32 outsideFrame = 0;
    const SpriteFrame *outside = nullptr;

    int32 frameIndex = 0;
    for (int32 a = 0; a < animCount; ++a) {
        SpriteAnimationEntry *entry = &animations[a];
        ReadString(&info, name);
        HashName(entry->hash, name);

        // Frames beyond the declared total are read over, and the animation holds only those that fit.
        int16 declaredFrames = ReadInt16(&info);
        int32 fileFrames     = declaredFrames < 0 ? 0 : declaredFrames;
        int32 room           = totalFrames - frameIndex;
        int32 keptFrames     = fileFrames < room ? fileFrames : room;

        entry->frameListOffset = frameIndex;
        entry->frameCount      = (uint16)keptFrames;
        entry->animationSpeed  = ReadInt16(&info);
        entry->loopIndex       = ReadInt8(&info);
        entry->rotationStyle   = ReadInt8(&info);

        for (int32 f = 0; f < keptFrames; ++f) {
            SpriteFrame *frame = &frames[frameIndex + f];
            uint8 sheetIndex   = ReadInt8(&info);
            frame->sheetID     = sheetIndex < listedSheets ? sheetList[sheetIndex] : 0xFF;
            frame->duration    = ReadInt16(&info);
            frame->unicodeChar = (uint16)ReadInt16(&info);
            frame->sprX        = ReadInt16(&info);
            frame->sprY        = ReadInt16(&info);
            frame->width       = ReadInt16(&info);
            frame->height      = ReadInt16(&info);
            frame->pivotX      = ReadInt16(&info);
            frame->pivotY      = ReadInt16(&info);
            frame->hitboxCount = keptHitboxes;
            for (int32 h = 0; h < keptHitboxes; ++h) {
                Hitbox *box = &frame->hitboxes[h];
                box->left   = ReadInt16(&info);
                box->top    = ReadInt16(&info);
                box->right  = ReadInt16(&info);
                box->bottom = ReadInt16(&info);
            }
            if (skippedBoxes)
                Seek_Cur(&info, skippedBoxes);
            if (FrameOutsideSheet(frame) && outsideFrames++ == 0) {
                memcpy(outsideName, name, sizeof(outsideName));
                outsideFrame = f;
                outside      = frame;
            }
        }
        if (fileFrames > keptFrames)
            Seek_Cur(&info, (fileFrames - keptFrames) * frameFileSize);

        frameIndex += keptFrames;
    }

    if (outside) {
        const GFXSurface *sheet = &gfxSurface[outside->sheetID];
        PrintLog(PRINT_NORMAL, "%s: frame %d of animation \"%s\" (%d x %d at %d, %d) lies outside its %d x %d sheet and draws nothing%s",
                 path, outsideFrame, outsideName, outside->width, outside->height, outside->sprX, outside->sprY, sheet->width,
                 sheet->height, outsideFrames > 1 ? " (and so do other frames of the file)" : "");
    }

    CloseFile(&info);
    return id;
}

int32 Zelk::CreateSpriteAnimation(const char *fileName, uint32 frameCount, uint32 animCount, uint8 scope)
{
    if ((scope != SPRITEANIM_SCOPE_GLOBAL && scope != SPRITEANIM_SCOPE_STAGE) || !fileName)
        return -1;

    uint32 hash[4];
    HashName(hash, fileName);
    NamedSlot slot = FindNamedSlot(spriteAnimationList, SPRFILE_COUNT, hash);
    if (slot.held >= 0)
        return slot.held;
    if (slot.free < 0)
        return -1;
    const int32 id = slot.free;

    uint32 frames = frameCount < SPRITEFRAME_COUNT ? frameCount : SPRITEFRAME_COUNT;
    uint32 anims  = animCount < SPRITEANIM_COUNT ? animCount : SPRITEANIM_COUNT;

    SpriteAnimation *spr = &spriteAnimationList[id];
    memcpy(spr->hash, hash, sizeof(spr->hash));
    spr->scope = scope;
    NoteSlotInUse(id);
    AllocateStorage(&spr->frames, frames * (uint32)sizeof(SpriteFrame), DATASET_STG, true);
    AllocateStorage(&spr->animations, anims * (uint32)sizeof(SpriteAnimationEntry), DATASET_STG, true);
    if (!spr->frames || !spr->animations) {
        ClearSlot(id);
        return -1;
    }

    // The reserved animations are usable at once, so that they can be filled in with
    // EditSpriteAnimation and started.
    spr->animCount          = (uint16)anims;
    spriteFrameCapacity[id] = (int32)frames;
    spriteAnimCapacity[id]  = (uint16)anims;
    return id;
}

// ---------------------------------------------------------------------------------------------
// Reading sets

SpriteFrame *Zelk::GetFrame(uint16 spriteAnimationID, uint16 animationID, int32 frameID)
{
    if (spriteAnimationID >= SPRFILE_COUNT || animationID >= UsableAnimCount(spriteAnimationID))
        return nullptr;

    const SpriteAnimationEntry *entry = &spriteAnimationList[spriteAnimationID].animations[animationID];
    int64 index                       = (int64)entry->frameListOffset + frameID;
    if (index < 0 || index >= spriteFrameCapacity[spriteAnimationID])
        return nullptr;
    return &spriteAnimationList[spriteAnimationID].frames[index];
}

Hitbox *Zelk::GetHitbox(Animator *animator, uint8 hitboxID)
{
    SpriteFrame *frame = animator ? GetAnimatorFrame(animator, animator->frameID) : nullptr;
    return frame ? &frame->hitboxes[hitboxID & (FRAMEHITBOX_COUNT - 1)] : nullptr;
}

uint16 Zelk::GetFrameID(Animator *animator)
{
    SpriteFrame *frame = animator ? GetAnimatorFrame(animator, animator->frameID) : nullptr;
    return frame ? frame->unicodeChar : 0;
}

int32 Zelk::FindSpriteAnimation(uint16 spriteAnimationID, const char *name)
{
    if (spriteAnimationID >= SPRFILE_COUNT)
        return 0;

    uint16 count = UsableAnimCount(spriteAnimationID);
    if (!count)
        return -1;

    uint32 hash[4];
    HashName(hash, name);
    const SpriteAnimationEntry *animations = spriteAnimationList[spriteAnimationID].animations;
    for (int32 a = 0; a < count; ++a) {
        if (HashMD5Equal(animations[a].hash, hash))
            return a;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Animators

void Zelk::SetSpriteAnimation(uint16 spriteAnimationID, uint16 animationID, Animator *animator, bool32 forceApply, int32 frameID)
{
    if (spriteAnimationID >= SPRFILE_COUNT) {
        if (animator)
            animator->frames = nullptr;
        return;
    }
    if (!animator || animationID >= UsableAnimCount(spriteAnimationID))
        return;

    // An entry whose first frame lies outside the set's table cannot be started. One that starts at
    // the table's end has no frame at all: started, it would run and draw nothing.
    SpriteAnimation *spr              = &spriteAnimationList[spriteAnimationID];
    const SpriteAnimationEntry *entry = &spr->animations[animationID];
    int32 offset                      = entry->frameListOffset;
    if (FramesFrom(spriteAnimationID, offset) <= 0)
        return;

    SpriteFrame *frames = spr->frames + offset;
    if (frames == animator->frames && !forceApply)
        return;

    int32 available          = FramesFrom(spriteAnimationID, offset);
    animator->frameID        = frameID;
    animator->timer          = 0;
    animator->frames         = frames;
    animator->frameCount     = (int16)entry->frameCount;
    animator->frameDuration  = frameID >= 0 && frameID < available ? frames[frameID].duration : 0;
    animator->speed          = entry->animationSpeed;
    animator->loopIndex      = entry->loopIndex;
    animator->rotationStyle  = entry->rotationStyle;
    animator->prevAnimationID = animator->animationID;
    animator->animationID    = (int16)animationID;
}

void Zelk::EditSpriteAnimation(uint16 spriteAnimationID, uint16 animationID, const char *name, int32 frameListOffset, uint16 frameCount,
                               int16 animationSpeed, uint8 loopIndex, uint8 rotationStyle)
{
    if (spriteAnimationID >= SPRFILE_COUNT || animationID >= UsableAnimCount(spriteAnimationID))
        return;

    SpriteAnimationEntry *entry = &spriteAnimationList[spriteAnimationID].animations[animationID];
    HashName(entry->hash, name);
    entry->frameListOffset = frameListOffset;
    entry->frameCount      = frameCount;
    entry->animationSpeed  = animationSpeed;
    entry->loopIndex       = loopIndex;
    entry->rotationStyle   = rotationStyle;
}

void Zelk::ProcessAnimation(Animator *animator)
{
    if (!animator || !animator->frames)
        return;

    // The timer and the frame position wrap as 16- and 32-bit values do.
    int16 timer       = (int16)(uint16)((uint16)animator->timer + (uint16)animator->speed);
    int16 duration    = animator->frameDuration;
    int32 frameID     = animator->frameID;
    int32 frameCount  = animator->frameCount;
    int32 loopIndex   = animator->loopIndex;
    bool32 mesh       = animator->frames == ANIMATOR_MESH_FRAMES;
    SpriteFrame *base = mesh ? nullptr : animator->frames;
    int32 available   = mesh ? 0 : GetSpriteFramesAvailable(base);

    // Frames lasting 0 or less take no time, so a run of them is passed within one update. A run
    // longer than the animation means no frame of its loop lasts at all: the update then moves just
    // one frame on from where that run began, and the timer starts again from 0 so that it does not
    // pile up. Such an animation shows each of its frames for one update.
    int32 stallLimit = (frameCount > 0 ? frameCount : 0) + 1;
    int32 stalled    = 0;
    int32 runStart   = frameID;
    int32 steps      = 0;
    while (timer > duration) {
        if (duration <= 0) {
            if (!stalled++)
                runStart = frameID;
            if (stalled > stallLimit) {
                frameID = (int32)((uint32)runStart + 1);
                if (frameID >= frameCount)
                    frameID = loopIndex;
                if (!mesh)
                    duration = frameID >= 0 && frameID < available ? base[frameID].duration : 0;
                timer = 0;
                break;
            }
        }
        else {
            stalled = 0;
        }
        if (++steps > ANIMATION_STEP_LIMIT) {
            timer = 0;
            break;
        }

        timer   = (int16)(uint16)((uint16)timer - (uint16)duration);
        frameID = (int32)((uint32)frameID + 1);
        if (frameID >= frameCount)
            frameID = loopIndex;
        if (!mesh)
            duration = frameID >= 0 && frameID < available ? base[frameID].duration : 0;
    }

    animator->timer         = timer;
    animator->frameID       = frameID;
    animator->frameDuration = duration;
}

// ---------------------------------------------------------------------------------------------
// Strings of frame indices

int32 Zelk::GetStringWidth(uint16 spriteAnimationID, uint16 animationID, String *string, int32 startChar, int32 endChar, int32 spacing)
{
    if (spriteAnimationID >= SPRFILE_COUNT || !string || !string->chars || animationID >= UsableAnimCount(spriteAnimationID)
        || !string->length)
        return 0;

    int32 length = string->length;
    int32 start  = 0;
    int32 end    = length;
    if (startChar < 0) {
        if (endChar > 0 && endChar <= length)
            end = endChar;
    }
    else {
        start = startChar < length - 1 ? startChar : length - 1;
        if (endChar > 0 && endChar <= length)
            end = endChar;
        if (end <= start)
            return 0;
    }

    const SpriteAnimationEntry *entry = &spriteAnimationList[spriteAnimationID].animations[animationID];
    int32 available                   = FramesFrom(spriteAnimationID, entry->frameListOffset);
    const SpriteFrame *frames         = available ? spriteAnimationList[spriteAnimationID].frames + entry->frameListOffset : nullptr;
    uint32 frameCount                 = entry->frameCount;
    const uint16 *chars               = string->chars;

    int64 width = 0;
    for (int32 i = start; i < end; ++i) {
        uint32 c = chars[i];
        if (c < frameCount) {
            if ((int32)c < available)
                width += frames[c].width;
            if (i + 1 < end)
                width += spacing;
        }
    }
    if (width > INT32_MAX)
        return INT32_MAX;
    if (width < INT32_MIN)
        return INT32_MIN;
    return (int32)width;
}

void Zelk::SetSpriteString(uint16 spriteAnimationID, uint16 animationID, String *string)
{
    if (spriteAnimationID >= SPRFILE_COUNT || !string || !string->chars || animationID >= UsableAnimCount(spriteAnimationID)
        || !string->length)
        return;

    const SpriteAnimationEntry *entry = &spriteAnimationList[spriteAnimationID].animations[animationID];
    int32 available                   = FramesFrom(spriteAnimationID, entry->frameListOffset);
    int32 searched                    = entry->frameCount < available ? entry->frameCount : available;
    const SpriteFrame *frames         = searched ? spriteAnimationList[spriteAnimationID].frames + entry->frameListOffset : nullptr;

    uint16 *chars = string->chars;
    for (int32 i = 0; i < string->length; ++i) {
        uint16 c = chars[i];
        chars[i] = 0xFFFF;
        for (int32 f = 0; f < searched; ++f) {
            if (frames[f].unicodeChar == c) {
                chars[i] = (uint16)f;
                break;
            }
        }
    }
}
