// The opcode work both script machines share: maths, touch rectangles, draw lists, tiles, the
// music channel and the script matrices.

#include "legacy/scripts/LegacyMachineOps.hpp"
#include "audio/Audio.hpp"
#include "core/Types.hpp"
#include "graphics/RenderDevice.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "scene/Scene.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace Zelk;
using namespace Zelk::Legacy;

// Carries out script opcodes on shared legacy engine state: operand arithmetic, touch tests, draw
// lists, tiles, the scene list, stage boundaries, hitboxes, music and matrices. Indices that come
// from a script are range-checked before a table is touched, often through a cast to uint32 so
// that one comparison also refuses negatives. A refused read gives 0 or leaves the result alone,
// and a refused write changes nothing. Tile reads and writes share one position lookup, and matrix
// opcodes turn a number into a matrix before calling the generation's own functions.
int32 Legacy::ScriptRandom(int32 range) { return range == 0 || range == -1 ? 0 : rand() % range; }

// The weight t runs towards a: 256 gives a and 0 gives b. With a = 100, b = 200 and t = 64 the sum
// is 6400 + 38400 = 44800, and shifting by 8 gives 175. t is not clamped, so values outside 0 to
// 256 extrapolate.
int32 Legacy::ScriptInterpolate(int32 a, int32 b, int32 t) { return (int32)(((int64)a * t + (int64)b * (256 - (int64)t)) >> 8); }

int32 Legacy::ScriptInterpolatePart(int32 a, int32 b, int32 t)
{
    // Shifting each product separately drops two fractions instead of one: a = 1, b = 1, t = 128
    // gives 0 + 0 = 0 here, where ScriptInterpolate gives 256 >> 8 = 1. The two are therefore not
    // interchangeable.
    return (int32)((((int64)a * t) >> 8) + (((int64)b * (256 - (int64)t)) >> 8));
}

int32 Legacy::ScriptGetBit(int32 value, int32 bit)
{
    // Keeps the shift count within the word, so bit 33 reads bit 1.
    const int32 k = bit & 31;
    return (value & (int32)(1u << k)) >> k;
}

int32 Legacy::ScriptSetBit(int32 value, int32 bit, int32 set)
{
    // The mask is built unsigned so that bit 31 can be formed without overflowing a signed value.
    const uint32 mask = 1u << (bit & 31);
    return set > 0 ? (int32)((uint32)value | mask) : (int32)((uint32)value & ~mask);
}

int32 Legacy::CheckTouchRect(int32 left, int32 top, int32 right, int32 bottom)
{
    int32 result      = -1;
    // At most 16 touch points are looked at, whatever count is reported.
    const int32 count = touchInfo.count < 0x10 ? touchInfo.count : 0x10;
    for (int32 i = 0; i < count; ++i) {
        if (!touchInfo.down[i])
            continue;
        // Touch positions are fractions of the screen, scaled here to pixels: a y of 0.5 becomes
        // 120 of the 240 lines.
        const int32 tx = (int32)((float)SCREEN_XSIZE * touchInfo.x[i]);
        const int32 ty = (int32)(240.0f * touchInfo.y[i]);
        // The edges themselves do not count, so a rectangle from 10 to 11 can never be hit. The
        // loop runs on after a hit, which lets a later touch point replace an earlier one.
        if (tx > left && tx < right && ty > top && ty < bottom)
            result = i;
    }
    return result;
}

void Legacy::ClearDrawList(int32 list)
{
    // Only the count is reset. The old references stay in the array, and GetDrawListEntityRef can
    // still read them because it does not consult listSize.
    if ((uint32)list < LEGACY_DRAWLIST_COUNT)
        drawListEntries[list].listSize = 0;
}

void Legacy::AddDrawListEntityRef(int32 list, int32 ref)
{
    if ((uint32)list >= LEGACY_DRAWLIST_COUNT)
        return;
    DrawList &entries = drawListEntries[list];
    // A full list drops the reference silently, and listSize never grows past the array through
    // this path.
    if ((uint32)entries.listSize < LEGACY_DRAWLIST_ENTRIES)
        entries.entityRefs[entries.listSize++] = ref;
}

void Legacy::GetDrawListEntityRef(int32 list, int32 entry, int32 *value)
{
    *value = (uint32)list < LEGACY_DRAWLIST_COUNT && (uint32)entry < LEGACY_DRAWLIST_ENTRIES ? drawListEntries[list].entityRefs[entry] : 0;
}

void Legacy::SetDrawListEntityRef(int32 list, int32 entry, int32 ref)
{
    // Writing an entry leaves listSize as it was, so an entry at or past the count does not
    // lengthen the list, and a later add may overwrite it.
    if ((uint32)list < LEGACY_DRAWLIST_COUNT && (uint32)entry < LEGACY_DRAWLIST_ENTRIES)
        drawListEntries[list].entityRefs[entry] = ref;
}

namespace
{

uint16 *TileLayerEntry(int32 layer, int32 x, int32 y)
{
    // The one bounds check for both layer accessors; null tells them the position is refused.
    if ((uint32)layer >= LEGACY_LAYER_COUNT || (uint32)x >= LEGACY_LAYER_SIZE || (uint32)y >= LEGACY_LAYER_SIZE)
        return nullptr;
    return &stageLayouts[layer].tiles[y * LEGACY_LAYER_SIZE + x];
}

} // namespace

void Legacy::GetTileLayerEntry(int32 layer, int32 x, int32 y, int32 *value)
{
    const uint16 *entry = TileLayerEntry(layer, x, y);
    *value              = entry ? *entry : 0;
}

void Legacy::SetTileLayerEntry(int32 layer, int32 x, int32 y, int32 chunk)
{
    if (uint16 *entry = TileLayerEntry(layer, x, y))
        *entry = (uint16)chunk;
}

namespace
{

// The slot in tiles128x128 of the 16x16 tile under pixel (x, y) of layer 0, -1 off the layer.
int32 ChunkTileAt(int32 x, int32 y)
{
    if (x < 0 || y < 0 || (x >> 7) >= LEGACY_LAYER_SIZE || (y >> 7) >= LEGACY_LAYER_SIZE)
        return -1;
    const int32 chunk = stageLayouts[0].tiles[(y >> 7) * LEGACY_LAYER_SIZE + (x >> 7)];
    // Each chunk is 8 by 8 tiles of 16 pixels. For pixel (300, 40) the chunk is column 2, row 0,
    // and the tile within it is column 2, row 2, so the slot is 2 * 8 + 2 = 18 past the chunk's
    // first tile.
    const int64 tile  = (int64)chunk * LEGACY_CHUNK_TILES + ((y >> 4) & 7) * 8 + ((x >> 4) & 7);
    return tile < LEGACY_CHUNKTILE_COUNT ? (int32)tile : -1;
}

} // namespace

void Legacy::Get16x16TileInfo(int32 x, int32 y, int32 kind, int32 *value)
{
    // Tested before the position, so an unknown kind leaves *value untouched even off the layer.
    if ((uint32)kind > TILEINFO_ANGLES_B)
        return;
    const int32 t = ChunkTileAt(x, y);
    if (t < 0) {
        *value = 0;
        return;
    }
    // Mask flags and angles are stored per tile id, not per slot, hence the separate check of the
    // id below.
    const int32 id = tiles128x128.tileIndex[t];
    switch (kind) {
        case TILEINFO_INDEX: *value = id; break;
        case TILEINFO_DIRECTION: *value = tiles128x128.direction[t]; break;
        case TILEINFO_VISUAL_PLANE: *value = tiles128x128.visualPlane[t]; break;
        case TILEINFO_SOLIDITY_A: *value = tiles128x128.collisionFlags[0][t]; break;
        case TILEINFO_SOLIDITY_B: *value = tiles128x128.collisionFlags[1][t]; break;
        case TILEINFO_FLAGS:
        case TILEINFO_FLAGS_B:
            *value = id < LEGACY_TILE_COUNT ? collisionMasks[kind == TILEINFO_FLAGS_B].flags[id] : 0;
            break;
        case TILEINFO_ANGLES:
        case TILEINFO_ANGLES_B:
            *value = id < LEGACY_TILE_COUNT ? (int32)collisionMasks[kind == TILEINFO_ANGLES_B].angles[id] : 0;
            break;
        default: break;
    }
}

void Legacy::Set16x16TileInfo(int32 x, int32 y, int32 kind, int32 value)
{
    const int32 t = ChunkTileAt(x, y);
    if (t < 0)
        return;
    const int32 id = tiles128x128.tileIndex[t];
    switch (kind) {
        case TILEINFO_INDEX:
            tiles128x128.tileIndex[t]  = (uint16)value;
            // Each tile takes 256 bytes of the sheet, so id 3 starts at 768. The position must
            // follow the index, and value is cut to 16 bits first so both describe the same tile.
            tiles128x128.gfxDataPos[t] = (int32)((uint32)(uint16)value << 8);
            break;
        case TILEINFO_DIRECTION: tiles128x128.direction[t] = (uint8)value; break;
        case TILEINFO_VISUAL_PLANE: tiles128x128.visualPlane[t] = (uint8)value; break;
        case TILEINFO_SOLIDITY_A: tiles128x128.collisionFlags[0][t] = (uint8)value; break;
        case TILEINFO_SOLIDITY_B: tiles128x128.collisionFlags[1][t] = (uint8)value; break;
        case TILEINFO_FLAGS:
            // This changes the mask for every slot that uses the same tile id, not just the one
            // under the pixel.
            if (id < LEGACY_TILE_COUNT)
                collisionMasks[1].flags[id] = (uint8)value;
            break;
        case TILEINFO_ANGLES:
            if (id < LEGACY_TILE_COUNT)
                collisionMasks[1].angles[id] = (uint32)value;
            break;
        default: break;
    }
}

void Legacy::Copy16x16Tile(int32 dst, int32 src)
{
    const int32 to = (uint16)dst, from = (uint16)src;
    if (to < LEGACY_TILE_COUNT && from < LEGACY_TILE_COUNT)
        memcpy(&tilesetGFXData[to << 8], &tilesetGFXData[from << 8], 0x100);
}

SceneListInfo *Legacy::ActiveSceneCategory()
{
    if (!sceneInfo.listCategory || sceneInfo.activeCategory >= sceneInfo.categoryCount)
        return nullptr;
    return &sceneInfo.listCategory[sceneInfo.activeCategory];
}

void Legacy::SelectSceneCategory(int32 index)
{
    // Taken before activeCategory changes, because the present offset is measured from the old
    // category's start.
    const SceneListInfo *old = ActiveSceneCategory();
    if (index < 0 || index >= sceneInfo.categoryCount || !old)
        return;
    const SceneListInfo &category = sceneInfo.listCategory[index];
    // With the old list starting at 10, the position at 13 and the new list starting at 40, the
    // result is 43; if that list ends at 42, it is cut to 42.
    uint16 listPos                = (uint16)(sceneInfo.listPos - old->sceneOffsetStart + category.sceneOffsetStart);
    if (listPos > category.sceneOffsetEnd)
        listPos = category.sceneOffsetEnd;
    sceneInfo.activeCategory = (uint8)index;
    sceneInfo.listPos        = listPos;
}

void Legacy::ReadSceneListPos(int32 *value)
{
    if (const SceneListInfo *category = ActiveSceneCategory())
        *value = sceneInfo.listPos - category->sceneOffsetStart;
}

void Legacy::ReadSceneListSize(int32 *value)
{
    if (const SceneListInfo *category = ActiveSceneCategory())
        *value = category->sceneCount;
}

void Legacy::SetSceneListPos(int32 offset)
{
    const SceneListInfo *category = ActiveSceneCategory();
    // The end is inclusive: a category from 10 to 14 accepts offset 4 and refuses 5. The 64-bit
    // sum keeps a huge offset from wrapping past the test.
    if (category && offset >= 0 && (int64)category->sceneOffsetStart + offset <= category->sceneOffsetEnd)
        sceneInfo.listPos = (uint16)(category->sceneOffsetStart + offset);
}

namespace
{
// Both tables must keep the same order, since SetCurrentBoundary uses one k for the two of them.
int32 *const currentBoundaries[4] = { &curXBoundary1, &curXBoundary2, &curYBoundary1, &curYBoundary2 };
int32 *const newBoundaries[4]     = { &newXBoundary1, &newXBoundary2, &newYBoundary1, &newYBoundary2 };
} // namespace

int32 Legacy::CurrentBoundary(int32 k) { return (uint32)k < 4 ? *currentBoundaries[k] : 0; }

void Legacy::SetCurrentBoundary(int32 k, int32 value)
{
    // Without the inequality test, rewriting the present value would overwrite a new boundary that
    // differs from it.
    if ((uint32)k < 4 && *currentBoundaries[k] != value)
        *currentBoundaries[k] = *newBoundaries[k] = value;
}

int32 Legacy::FrameHitboxSide(const AnimationFile *file, int32 animation, int32 frame, int32 side)
{
    if (!file)
        return 0;
    // The lookup is a chain: the file's offset finds the animation, its offset finds the frame,
    // and the frame's hitboxID finds the box. Each sum is made in 64 bits and checked before it is
    // used as an index.
    const int64 entry = (int64)file->aniListOffset + animation;
    if (entry < 0 || entry >= LEGACY_ANIMATION_COUNT)
        return 0;
    const int64 spriteFrame = (int64)animationList[entry].frameListOffset + frame;
    if (spriteFrame < 0 || spriteFrame >= LEGACY_FRAME_COUNT)
        return 0;
    const int64 box = (int64)file->hitboxListOffset + animFrames[spriteFrame].hitboxID;
    if (box < 0 || box >= LEGACY_HITBOX_COUNT)
        return 0;
    const Hitbox &hitbox = hitboxList[box];
    switch (side) {
        case HITBOX_LEFT: return hitbox.left[0];
        case HITBOX_TOP: return hitbox.top[0];
        case HITBOX_RIGHT: return hitbox.right[0];
        default: return hitbox.bottom[0];
    }
}

void Legacy::SetScriptMusicTrack(const char *name, int32 track, int32 loop)
{
    // A loop of 44100 becomes flag 1 with loop point 44100, while a loop of 1 becomes flag 1 with
    // loop point 0.
    if (loop > 1)
        SetMusicTrack(name, (uint8)track, 1, (uint32)loop);
    else
        SetMusicTrack(name, (uint8)track, (uint32)loop, 0);
}

void Legacy::ChangeMusicChannel(int32 change)
{
    // Held over both the test and the change, so the state cannot move between them under another
    // holder of this lock.
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (musicChannel >= CHANNEL_COUNT || channels[musicChannel].state == CHANNEL_LOADING_STREAM)
        return;
    ChannelInfo &channel = channels[musicChannel];
    switch (change) {
        case MUSIC_CHANNEL_STOP: channel.state = CHANNEL_IDLE; break;
        // Pausing adds a flag on top of the state, so resuming only has to clear it; stopping
        // replaces the whole state, flag included.
        case MUSIC_CHANNEL_PAUSE: channel.state |= CHANNEL_PAUSED; break;
        case MUSIC_CHANNEL_RESUME: channel.state &= (uint8)~CHANNEL_PAUSED; break;
        default: break;
    }
}

Matrix *Legacy::ScriptMatrix(int32 m)
{
    switch (m) {
        case MAT_WORLD: return &matWorld;
        case MAT_VIEW: return &matView;
        case MAT_TEMP: return &matTemp;
        default: return nullptr;
    }
}

void Legacy::RunMatrixOpcode(int32 op, const int32 *o, const MatrixFunctions &functions)
{
    Matrix *m = ScriptMatrix(o[0]);
    if (!m)
        return;
    switch (op) {
        case MATRIX_IDENTITY: functions.identity(m); break;
        case MATRIX_MULTIPLY:
            // An invalid second matrix number leaves the first matrix unchanged.
            if (Matrix *n = ScriptMatrix(o[1]))
                functions.multiply(m, n);
            break;
        case MATRIX_TRANSLATE: functions.translate(m, o[1], o[2], o[3]); break;
        case MATRIX_SCALE: functions.scale(m, o[1], o[2], o[3]); break;
        case MATRIX_ROTATE_X:
        case MATRIX_ROTATE_Y:
        // Relies on the three rotation opcodes being consecutive and in the order of the rotate
        // array: MATRIX_ROTATE_Z gives index 2.
        case MATRIX_ROTATE_Z: functions.rotate[op - MATRIX_ROTATE_X](m, o[1]); break;
        case MATRIX_ROTATE_XYZ: functions.rotateXYZ(m, o[1], o[2], o[3]); break;
        case MATRIX_INVERSE:
            if (functions.inverse)
                functions.inverse(m);
            break;
        case MATRIX_TRANSFORM: functions.transform(m, o[1], o[2]); break;
        default: break;
    }
}
