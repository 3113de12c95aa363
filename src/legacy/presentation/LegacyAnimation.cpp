// Legacy animation files: the file, animation, frame and hitbox tables they fill.

#include "legacy/presentation/LegacyAnimation.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

// Loads animation files into fixed tables that all loaded files share. AddAnimationFile looks a
// name up and, when it is new, claims the first unnamed entry and has LoadAnimationFile fill it.
// The loader appends animations, frames and hitbox sets at the running counts, and the file's
// entry records where its animations and hitboxes begin. Those offsets hold until
// ClearAnimationData empties every table and count together. The script frames are only cleared
// here, not filled.
Legacy::AnimationFile Legacy::animationFileList[LEGACY_ANIFILE_COUNT];
int32 Legacy::animationFileCount = 0;
Legacy::AnimationEntry Legacy::animationList[LEGACY_ANIMATION_COUNT];
int32 Legacy::animationCount = 0;
Legacy::SpriteFrame Legacy::animFrames[LEGACY_FRAME_COUNT];
int32 Legacy::animFrameCount = 0;
Legacy::SpriteFrame Legacy::scriptFrames[LEGACY_FRAME_COUNT];
int32 Legacy::scriptFrameCount = 0;
Legacy::Hitbox Legacy::hitboxList[LEGACY_HITBOX_COUNT];
int32 Legacy::hitboxCount = 0;

void Legacy::ClearAnimationData()
{
    // Zeroing the names is what frees the entries: AddAnimationFile takes an empty name as an
    // unused one.
    memset(animationFileList, 0, sizeof(animationFileList));
    memset(animationList, 0, sizeof(animationList));
    memset(animFrames, 0, sizeof(animFrames));
    memset(scriptFrames, 0, sizeof(scriptFrames));
    memset(hitboxList, 0, sizeof(hitboxList));
    animationFileCount = 0;
    animationCount     = 0;
    animFrameCount     = 0;
    scriptFrameCount   = 0;
    hitboxCount        = 0;
}

// Returns the entry of a file, loading it on first use; null when the name is too long or all
// entries are taken by other names.
Legacy::AnimationFile *Legacy::AddAnimationFile(const char *fileName)
{
    if (!fileName)
        fileName = "";
    for (int32 a = 0; a < LEGACY_ANIFILE_COUNT; ++a) {
        AnimationFile *file = &animationFileList[a];
        if (!file->name[0]) {
            // The terminator needs a place too, so at most 31 characters fit the 32-byte name.
            if (strlen(fileName) >= sizeof(file->name)) {
                PrintLog(PRINT_NORMAL, "WARNING: animation file name too long: %s", fileName);
                return nullptr;
            }
            // The loader fills entry animationFileCount: the first empty one.
            animationFileCount = a;
            strcpy(file->name, fileName);
            char path[0x100];
            snprintf(path, sizeof(path), LEGACY_ANIMATION_PATH "%s", fileName);
            LoadAnimationFile(path);
            // Raised only after the load, because the loader writes to the entry at this index:
            // filling entry 4 leaves the count at 5.
            ++animationFileCount;
            // The entry is returned even if the file did not open; it keeps its name, with no
            // animations.
            return file;
        }
        if (NameMatches(fileName, file->name, sizeof(file->name)))
            return file;
    }
    return nullptr;
}

// Reads the file strictly in order: sheet names, animations with their frames, hitbox sets.
// Records that no longer fit are still read, then dropped, so that the following ones are read
// from the right position.
void Legacy::LoadAnimationFile(const char *filePath)
{
    if (animationFileCount < 0 || animationFileCount >= LEGACY_ANIFILE_COUNT)
        return;
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, filePath, FMODE_RB))
        return;

    AnimationFile *file = &animationFileList[animationFileCount];
    char text[0x100];
    bool cut = false;

    uint8 sheetIDs[LEGACY_ANIFILE_SHEET_COUNT] = {};
    int32 sheetCount = ReadInt8(&info);
    for (int32 s = 0; s < sheetCount; ++s) {
        ReadString(&info, text);
        if (s < LEGACY_ANIFILE_SHEET_COUNT)
            sheetIDs[s] = (uint8)AddGraphicsFile(text);
        else
            cut = true;
    }
    // Lowered only after every name has been read; the frames below test their sheet index against
    // it.
    if (sheetCount > LEGACY_ANIFILE_SHEET_COUNT)
        sheetCount = LEGACY_ANIFILE_SHEET_COUNT;

    int32 animCount     = ReadInt8(&info);
    file->animCount     = 0;
    file->aniListOffset = animationCount;
    for (int32 a = 0; a < animCount; ++a) {
        ReadString(&info, text);
        int32 frames = ReadInt8(&info);
        uint8 fields[3];
        ReadBytes(&info, fields, 3);

        // Null once the table is full; the animation's frames are then read and dropped.
        AnimationEntry *anim = animationCount < LEGACY_ANIMATION_COUNT ? &animationList[animationCount] : nullptr;
        if (anim) {
            memset(anim, 0, sizeof(AnimationEntry));
            snprintf(anim->name, sizeof(anim->name), "%.15s", text);
            anim->speed           = fields[0];
            anim->loopPoint       = fields[1];
            anim->rotationStyle   = fields[2];
            anim->frameListOffset = animFrameCount;
            ++animationCount;
            ++file->animCount;
        }
        else {
            cut = true;
        }

        int32 stored = 0;
        for (int32 f = 0; f < frames; ++f) {
            uint8 bytes[8];
            ReadBytes(&info, bytes, 8);
            if (!anim || animFrameCount >= LEGACY_FRAME_COUNT) {
                cut = true;
                continue;
            }
            SpriteFrame *frame = &animFrames[animFrameCount++];
            // An index past the sheet list falls back to the first sheet.
            frame->sheetID     = bytes[0] < sheetCount ? sheetIDs[bytes[0]] : sheetIDs[0];
            // Kept as the file gives it, without hitboxListOffset added.
            frame->hitboxID    = bytes[1];
            frame->sprX        = bytes[2];
            frame->sprY        = bytes[3];
            frame->width       = bytes[4];
            frame->height      = bytes[5];
            // Pivots are signed, unlike the sizes and sheet positions: byte 0xF0 gives -16.
            frame->pivotX      = (int8)bytes[6];
            frame->pivotY      = (int8)bytes[7];
            ++stored;
        }
        // Counts stored frames, not those the file announced. With style 3, 16 stored frames give
        // a count of 8, while all 16 stay in animFrames.
        if (anim) {
            // Style 3 keeps a second set of frames after the first, for the drawer's rotation steps.
            anim->frameCount = (uint8)(anim->rotationStyle == 3 ? stored / 2 : stored);
        }
    }

    file->hitboxListOffset = hitboxCount;
    int32 hitboxSets       = ReadInt8(&info);
    for (int32 h = 0; h < hitboxSets; ++h) {
        // A set is eight boxes of four signed bytes, 32 bytes in all, regrouped below into one
        // array per side.
        int8 boxes[8][4];
        ReadBytes(&info, boxes, sizeof(boxes));
        if (hitboxCount >= LEGACY_HITBOX_COUNT) {
            cut = true;
            continue;
        }
        Hitbox *hitbox = &hitboxList[hitboxCount++];
        for (int32 b = 0; b < 8; ++b) {
            hitbox->left[b]   = boxes[b][0];
            hitbox->top[b]    = boxes[b][1];
            hitbox->right[b]  = boxes[b][2];
            hitbox->bottom[b] = boxes[b][3];
        }
    }
    CloseFile(&info);

    if (cut)
        PrintLog(PRINT_NORMAL, "WARNING: %s holds more than the animation tables take; the rest was skipped", filePath);
}
