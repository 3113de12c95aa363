#include "Zelk.hpp"

#include <zlib.h>

using namespace Zelk;

SceneInfo Zelk::sceneInfo;
char Zelk::currentSceneFolder[0x10];
bool32 Zelk::forceHardReset = false;
int32 Zelk::stageObjectIDs[OBJECT_COUNT];
int32 Zelk::globalObjectIDs[OBJECT_COUNT];
int32 Zelk::globalObjectCount = 0;

uint16 Zelk::stagePalette[8][0x100];
uint16 Zelk::activeStageRows[8];

int32 Zelk::currentObjectID = 0;

CollisionMask Zelk::collisionMasks[CPATH_COUNT][TILE_INDEX_COUNT];
TileInfo Zelk::tileInfo[CPATH_COUNT][TILE_INDEX_COUNT];

TileLayer Zelk::tileLayers[LAYER_COUNT];

namespace
{

// Paths of scene data are formatted into buffers of this size.
#define SCENE_PATH_SIZE (0x40)

#define TILECONFIG_RECORD_SIZE (38)
#define TILECONFIG_SIZE        (CPATH_COUNT * TILE_STORED_COUNT * TILECONFIG_RECORD_SIZE)

#define TILE_PIXELS  (0x100)
#define OVERFLOW_ENTITY_COUNT (0x800) // scene slots 2048-4095, kept aside until the filter pass
#define SCENE_SLOT_LIMIT      (SCENEENTITY_COUNT + OVERFLOW_ENTITY_COUNT)

// The layout and line-scroll blocks the scene loader allocated for each layer, with their sizes. Both
// pointers are registered owners of the blocks, so they follow them when the stage pool is compacted;
// a layer whose pointer differs from the one here was given its memory by game logic.
struct LayerStorage {
    uint16 *layout;
    uint8 *lineScroll;
    uint64 layoutCells;
    uint32 lineScrollSize;
};
LayerStorage layerStorage[LAYER_COUNT];

// A mathematical modulo for n > 0: the result lies in 0 .. n - 1 for any a.
inline int32 WrapMod(int64 a, int64 n)
{
    int64 r = a % n;
    return (int32)(r < 0 ? r + n : r);
}

// ((factor * screenPos) << 8) + scroll, then >> 16: done in wrapping 32-bit arithmetic, as the record's
// fields are 32 bits wide, with an arithmetic shift at the end.
inline int32 ParallaxPixel(int32 factor, int32 screenPos, int32 scroll)
{
    uint32 value = (((uint32)factor * (uint32)screenPos) << 8) + (uint32)scroll;
    return (int32)value >> 16;
}

inline int32 ShiftUp16(int32 pixels) { return (int32)((uint32)pixels << 16); }

// The hash of a name as game logic hands it over: through the 1024-byte text buffer, so at most 1023
// characters count.
void HashName(uint32 *hash, const char *name)
{
    size_t length = strnlen(name, sizeof(textBuffer) - 1);
    memcpy(textBuffer, name, length);
    textBuffer[length] = 0;
    GenerateHashMD5(hash, textBuffer, (int32)length);
}

// Reads a length-prefixed name (uint8 length, then the bytes) into a 256-byte buffer, terminated.
uint8 ReadName(FileInfo *info, char *buffer)
{
    uint8 length = ReadInt8(info);
    ReadBytes(info, buffer, length);
    buffer[length] = 0;
    return length;
}

inline bool32 FileEnded(const FileInfo *info) { return info->readPos >= info->fileSize; }

// Moves or drops the pool handles whose owner variable lies in [from, from + size): moved handles get
// the owner at the same offset from `to`, dropped ones (to null) no longer keep their block alive.
void RetargetOwners(StorageDataSets set, const void *from, size_t size, void *to)
{
    DataStorage *pool = &dataStorage[set];
    uint32 count      = pool->entryCount < STORAGE_ENTRY_COUNT ? pool->entryCount : STORAGE_ENTRY_COUNT;
    uintptr_t start   = (uintptr_t)from;
    for (uint32 i = 0; i < count; ++i) {
        uintptr_t owner = (uintptr_t)pool->dataEntries[i];
        if (owner < start || owner >= start + size)
            continue;
        pool->dataEntries[i] = to ? (void **)((uintptr_t)to + (owner - start)) : nullptr;
    }
}

// Drops every handle of the pool whose owner is exactly this variable.
void DropOwner(StorageDataSets set, void **owner) { RetargetOwners(set, owner, sizeof(void *), nullptr); }

// Releases a temporary block at once and nulls its owner.
template <typename T> inline void ReleaseBlock(T **block)
{
    if (*block)
        RemoveStorageEntry(block);
    *block = nullptr;
}

// One compressed block at the file position: uint32 LE (compressed length + 4), uint32 BE
// (decompressed length), the zlib stream. At most `wanted` bytes of the decompressed data are kept,
// in a temporary buffer through *data; the result is how many of them the stream really produced
// (a short, truncated or corrupt stream gives fewer, never bytes from outside the block). The file
// always ends up just past the block, as far as the file reaches.
uint32 ReadCompressedBlock(FileInfo *info, uint8 **data, uint32 wanted)
{
    *data              = nullptr;
    uint32 lengthField = (uint32)ReadInt32(info, false);
    uint32 size        = (uint32)ReadInt32(info, true);
    int64 packed       = lengthField >= 4 ? (int64)lengthField - 4 : 0;
    int64 left         = (int64)info->fileSize - info->readPos;
    if (packed > left)
        packed = left > 0 ? left : 0;

    uint32 capacity = size < wanted ? size : wanted;
    uint8 *compressed = nullptr;
    if (capacity && packed)
        AllocateStorage(&compressed, (uint32)packed, DATASET_TMP, false);
    if (!compressed) {
        Seek_Cur(info, (int32)packed);
        return 0;
    }
    ReadBytes(info, compressed, (int32)packed);

    AllocateStorage(data, capacity, DATASET_TMP, false);
    if (!*data) {
        ReleaseBlock(&compressed);
        return 0;
    }

    z_stream stream = {};
    stream.next_in   = compressed;
    stream.avail_in  = (uInt)packed;
    stream.next_out  = *data;
    stream.avail_out = capacity;
    uint32 produced  = 0;
    if (inflateInit(&stream) == Z_OK) {
        inflate(&stream, Z_FINISH);
        produced = (uint32)stream.total_out;
        inflateEnd(&stream);
    }
    ReleaseBlock(&compressed);
    return produced <= capacity ? produced : capacity;
}

// ---- layers ----

void ResetTileLayers(uint8 drawGroup)
{
    memset(tileLayers, 0, sizeof(tileLayers));
    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        for (int32 s = 0; s < SCREEN_COUNT; ++s) tileLayers[l].drawGroup[s] = drawGroup;
        // The tracking owners let go as well, so the old blocks are reclaimed with the rest.
        DropOwner(DATASET_STG, (void **)&layerStorage[l].layout);
        DropOwner(DATASET_STG, (void **)&layerStorage[l].lineScroll);
        layerStorage[l] = LayerStorage{};
    }
}

// The loader's record of the layer's blocks, when the layer still uses them.
inline const LayerStorage *OwnStorage(const TileLayer *layer)
{
    uintptr_t address = (uintptr_t)layer;
    uintptr_t start   = (uintptr_t)tileLayers;
    if (address < start || address >= start + sizeof(tileLayers) || (address - start) % sizeof(TileLayer))
        return nullptr;
    return &layerStorage[(address - start) / sizeof(TileLayer)];
}

// Whether every cell (y << widthShift) + x with x < xsize and y < ysize, and the whole power-of-two
// area the rotozoom renderer reads, lies inside the layer's layout. Game logic may rewrite the sizes
// and shifts; a layout of the loader's is checked against its real size.
bool32 LayoutUsable(const TileLayer *layer)
{
    if (!layer->layout || !layer->xsize || !layer->ysize)
        return false;
    if (layer->widthShift > 16 || layer->heightShift > 16)
        return false;
    if (layer->xsize > (1u << layer->widthShift) || layer->ysize > (1u << layer->heightShift))
        return false;
    const LayerStorage *store = OwnStorage(layer);
    if (store && store->layout == layer->layout && (((uint64)1 << layer->widthShift) << layer->heightShift) > store->layoutCells)
        return false;
    return true;
}

// Whether the line-scroll table holds an entry for every pixel line and column of the layer.
bool32 LineScrollUsable(const TileLayer *layer)
{
    if (!layer->lineScroll)
        return false;
    const LayerStorage *store = OwnStorage(layer);
    uint32 needed             = (uint32)(layer->xsize > layer->ysize ? layer->xsize : layer->ysize) * 16;
    return !(store && store->lineScroll == layer->lineScroll && needed > store->lineScrollSize);
}

inline uint8 SmallestShift(uint16 size)
{
    uint8 shift = 1;
    while ((1u << shift) < size) ++shift;
    return shift;
}

// One layer record of a scene file. With keep false (layers past the eighth) the record is read in
// step and nothing is allocated.
void ReadTileLayer(FileInfo *info, TileLayer *layer, LayerStorage *store, bool32 keep)
{
    char name[0x100];
    ReadInt8(info);
    uint8 nameLength = ReadName(info, name);
    GenerateHashMD5(layer->nameHash, name, nameLength);

    layer->type  = ReadInt8(info);
    uint8 group  = ReadInt8(info);
    for (int32 s = 0; s < SCREEN_COUNT; ++s) layer->drawGroup[s] = group;
    layer->xsize          = (uint16)ReadInt16(info);
    layer->ysize          = (uint16)ReadInt16(info);
    layer->widthShift     = SmallestShift(layer->xsize);
    layer->heightShift    = SmallestShift(layer->ysize);
    layer->parallaxFactor = ReadInt16(info);
    layer->scrollSpeed    = ReadInt16(info) * 0x100;
    layer->scrollPos      = 0;
    layer->layout         = nullptr;
    layer->lineScroll     = nullptr;

    // Bands past the table's 256 are read and dropped.
    uint16 bandCount       = (uint16)ReadInt16(info);
    layer->scrollInfoCount = bandCount < SCROLLINFO_COUNT ? bandCount : SCROLLINFO_COUNT;
    for (int32 b = 0; b < bandCount; ++b) {
        int32 factor = ReadInt16(info);
        int32 speed  = ReadInt16(info) * 0x100;
        uint8 deform = ReadInt8(info);
        uint8 unused = ReadInt8(info);
        if (b < SCROLLINFO_COUNT) {
            ScrollInfo *band     = &layer->scrollInfo[b];
            band->tilePos        = 0;
            band->parallaxFactor = factor;
            band->scrollSpeed    = speed;
            band->scrollPos      = 0;
            band->deform         = deform;
            band->unusedFlag     = unused;
        }
        if (FileEnded(info))
            break;
    }

    uint64 cells     = ((uint64)1 << layer->widthShift) << layer->heightShift;
    uint32 lineBytes = (uint32)(layer->xsize > layer->ysize ? layer->xsize : layer->ysize) * 16;
    if (keep) {
        // Sizes in 64 bits: a side of 65535 tiles asks for more than any pool holds, and is refused.
        if ((layer->xsize || layer->ysize) && cells * 2 <= 0xFFFFFFFFull) {
            AllocateStorage(&layer->layout, (uint32)(cells * 2), DATASET_STG, false);
            if (layer->layout)
                memset(layer->layout, 0xFF, (size_t)(cells * 2));
        }
        AllocateStorage(&layer->lineScroll, lineBytes, DATASET_STG, true);
    }

    uint8 *block      = nullptr;
    uint32 blockBytes = ReadCompressedBlock(info, &block, layer->lineScroll ? lineBytes : 0);
    if (block)
        memcpy(layer->lineScroll, block, blockBytes);
    ReleaseBlock(&block);

    uint32 layoutBytes = layer->layout ? (uint32)layer->xsize * layer->ysize * 2 : 0;
    blockBytes         = ReadCompressedBlock(info, &block, layoutBytes);
    if (block) {
        uint32 filled = blockBytes / 2;
        for (uint32 k = 0; k < filled; ++k) {
            uint32 y = k / layer->xsize, x = k % layer->xsize;
            layer->layout[(y << layer->widthShift) + x] = (uint16)(block[k * 2] | (block[k * 2 + 1] << 8));
        }
    }
    ReleaseBlock(&block);

    if (!keep)
        return;
    if ((layer->xsize || layer->ysize) && (!layer->layout || !layer->lineScroll)) {
        // A layer without its memory is no layer: nothing may read cells or bands through null.
        PrintLog(PRINT_NORMAL, "ERROR: not enough memory for a tile layer of %d x %d tiles", layer->xsize, layer->ysize);
        if (layer->layout)
            RemoveStorageEntry(&layer->layout);
        if (layer->lineScroll)
            RemoveStorageEntry(&layer->lineScroll);
        layer->layout     = nullptr;
        layer->lineScroll = nullptr;
        layer->xsize = layer->ysize = 0;
        return;
    }
    store->layoutCells    = layer->layout ? cells : 0;
    store->lineScrollSize = layer->lineScroll ? lineBytes : 0;
    CopyStorage((uint32 **)&store->layout, (uint32 **)&layer->layout);
    CopyStorage((uint32 **)&store->lineScroll, (uint32 **)&layer->lineScroll);
}

// ---- scene files: attribute values ----

struct AttributeType {
    uint8 fileBytes;  // bytes of the value in the file (text: the count; the units follow)
    uint8 entityBytes; // bytes it takes in the entity
};

// By type code 0-11.
const AttributeType attributeTypes[12] = {
    { 1, 1 }, { 2, 2 }, { 4, 4 }, { 1, 1 }, { 2, 2 }, { 4, 4 }, { 4, 4 }, { 4, 4 }, { 2, sizeof(String) }, { 8, 8 }, { 4, 4 }, { 4, 4 },
};
#define ATTRIBUTE_TYPE_TEXT (8)

// Reads one value of the type into dst (null: read past it). A value that would not fit in its
// entity slot is read past too.
void ReadAttributeValue(FileInfo *info, uint8 type, uint8 *entity, int32 offset)
{
    if (type >= 12)
        return;
    const AttributeType &kind = attributeTypes[type];
    uint8 *dst = nullptr;
    if (entity && offset >= 0 && (int64)offset + kind.entityBytes <= ENTITY_SIZE)
        dst = entity + offset;

    if (type == ATTRIBUTE_TYPE_TEXT) {
        uint16 count = (uint16)ReadInt16(info);
        if (!dst) {
            Seek_Cur(info, count * 2);
            return;
        }
        String *string = (String *)dst;
        string->chars  = nullptr;
        string->length = 0;
        string->size   = 0;
        uint16 capacity = count ? count : 1;
        AllocateStorage(&string->chars, capacity * sizeof(uint16), DATASET_STR, true);
        if (!string->chars) {
            Seek_Cur(info, count * 2);
            return;
        }
        string->size = capacity;
        for (uint16 u = 0; u < count; ++u) string->chars[string->length++] = (uint16)ReadInt16(info);
        return;
    }

    uint8 bytes[8];
    ReadBytes(info, bytes, kind.fileBytes);
    if (dst)
        memcpy(dst, bytes, kind.fileBytes); // little-endian in the file, as in the entity
}

// Whether a value of the file's type may be stored in an attribute the class declared with another
// type: text only where text was declared, and a number only where a number at least as wide was, so
// that no value spills into the fields beside it (a String's pointer among them).
inline bool32 AttributeFits(uint8 fileType, uint8 declaredType)
{
    if (fileType >= 12 || declaredType >= 12)
        return false;
    if ((fileType == ATTRIBUTE_TYPE_TEXT) != (declaredType == ATTRIBUTE_TYPE_TEXT))
        return false;
    return attributeTypes[fileType].entityBytes <= attributeTypes[declaredType].entityBytes;
}

// The slot of an entity of the scene file: list slots 64-2111 for scene slots below 2048, the
// overflow buffer for 2048-4095, nothing beyond.
inline EntityBase *SceneSlotEntity(uint16 sceneSlot, EntityBase *overflow)
{
    if (sceneSlot < SCENEENTITY_COUNT)
        return &objectEntityList[RESERVE_ENTITY_COUNT + sceneSlot];
    if (sceneSlot < SCENE_SLOT_LIMIT && overflow)
        return &overflow[sceneSlot - SCENEENTITY_COUNT];
    return nullptr;
}

// Re-points the string owners of entities that the filter passes moved. newSlotOfScene/Overflow give
// each original place its list slot, or -1 when its entity was dropped.
void MoveEntityStrings(const int16 *newSlotOfScene, const EntityBase *overflow, const int16 *newSlotOfOverflow)
{
    DataStorage *pool      = &dataStorage[DATASET_STR];
    uint32 count           = pool->entryCount < STORAGE_ENTRY_COUNT ? pool->entryCount : STORAGE_ENTRY_COUNT;
    uintptr_t sceneStart   = (uintptr_t)&objectEntityList[RESERVE_ENTITY_COUNT];
    uintptr_t sceneEnd     = sceneStart + (uintptr_t)SCENEENTITY_COUNT * ENTITY_SIZE;
    uintptr_t overflowStart = (uintptr_t)overflow;
    uintptr_t overflowEnd  = overflow ? overflowStart + (uintptr_t)OVERFLOW_ENTITY_COUNT * ENTITY_SIZE : 0;
    for (uint32 i = 0; i < count; ++i) {
        uintptr_t owner = (uintptr_t)pool->dataEntries[i];
        int32 target    = -2;
        uintptr_t offset = 0;
        if (owner >= sceneStart && owner < sceneEnd) {
            target = newSlotOfScene[(owner - sceneStart) / ENTITY_SIZE];
            offset = (owner - sceneStart) % ENTITY_SIZE;
        }
        else if (owner >= overflowStart && owner < overflowEnd) {
            target = newSlotOfOverflow[(owner - overflowStart) / ENTITY_SIZE];
            offset = (owner - overflowStart) % ENTITY_SIZE;
        }
        if (target == -2)
            continue;
        pool->dataEntries[i] = target < 0 ? nullptr : (void **)((uintptr_t)&objectEntityList[target] + offset);
    }
}

// Where game configuration's XML palettes are applied over the scene's palette; the XML reader is
// not part of the engine yet, so there is nothing to apply.
void ApplyGameXMLPalettes() {}

// ---- scene folders ----

// Creates the static records of the scene classes that have none yet.
void CreateStaticRecords()
{
    int32 count = sceneInfo.classCount < OBJECT_COUNT ? sceneInfo.classCount : OBJECT_COUNT;
    for (int32 i = 0; i < count; ++i) {
        ObjectClass *objectClass = GetSceneClass((uint16)i);
        if (!objectClass || !objectClass->staticVars || *objectClass->staticVars)
            continue;

        // Never smaller than the header written below.
        uint32 size = objectClass->staticClassSize > sizeof(Object) ? objectClass->staticClassSize : (uint32)sizeof(Object);
        AllocateStorage((void **)objectClass->staticVars, size, DATASET_STG, true);
        if (!*objectClass->staticVars) {
            PrintLog(PRINT_NORMAL, "ERROR: not enough memory for the static variables of %s", objectClass->name ? objectClass->name : "");
            continue;
        }

        if (objectClass->staticLoad)
            objectClass->staticLoad(*objectClass->staticVars);
        else
            LoadStaticVariables((uint8 *)*objectClass->staticVars, objectClass->hash, sizeof(Object), size);

        RunModCallbacks(MODCB_STATICLOADED, objectClass);

        for (ModInfo &mod : modList) {
            auto extra = mod.staticVars.find(objectClass);
            if (extra != mod.staticVars.end())
                RegisterStaticVariables((void **)extra->second.staticVars, extra->second.name.c_str(), extra->second.size);
        }

        // The callbacks may have moved the record (a compaction of the stage pool) or dropped it.
        Object *record = *objectClass->staticVars;
        if (!record)
            continue;
        record->classID = (uint16)i;
        if (i >= 2)
            record->active = ACTIVE_NORMAL;
    }
}

// Gives every mod hook the static record of its class. The hook is a registered owner of the record,
// so the address it holds follows the record when the stage pool is compacted.
void BindObjectHooks()
{
    int32 classCount = objectClassCount < OBJECT_COUNT ? objectClassCount : OBJECT_COUNT;
    for (ObjectHook &hook : objectHookList) {
        for (int32 o = 0; o < classCount; ++o) {
            ObjectClass *objectClass = &objectClassList[o];
            if (!HashMD5Equal(objectClass->hash, hook.hash))
                continue;
            if (hook.staticVars && objectClass->staticVars) {
                DropOwner(DATASET_STG, (void **)hook.staticVars);
                *hook.staticVars = nullptr;
                CopyStorage((uint32 **)hook.staticVars, (uint32 **)objectClass->staticVars);
            }
            break;
        }
    }
}

// Appends the registered classes with this name hash to the scene class list.
void AppendSceneClasses(const uint32 *hash)
{
    int32 classCount = objectClassCount < OBJECT_COUNT ? objectClassCount : OBJECT_COUNT;
    for (int32 o = 0; o < classCount && sceneInfo.classCount < OBJECT_COUNT; ++o) {
        if (HashMD5Equal(objectClassList[o].hash, hash))
            stageObjectIDs[sceneInfo.classCount++] = o;
    }
}

// StageConfig.bin of the current folder. False only for a wrong signature, which ends the folder load.
bool32 LoadStageConfig()
{
    char path[SCENE_PATH_SIZE];
    snprintf(path, sizeof(path), "Data/Stages/%s/StageConfig.bin", currentSceneFolder);

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB)) {
        // The kept class list still gets its static records: game logic reads them unchecked.
        CreateStaticRecords();
        return true;
    }

    if ((uint32)ReadInt32(&info, false) != 0x00474643) {
        CloseFile(&info);
        CreateStaticRecords();
        return false;
    }

    sceneInfo.useGlobalObjects = ReadInt8(&info);
    if (sceneInfo.useGlobalObjects) {
        int32 count = globalObjectCount < 0 ? 0 : (globalObjectCount > OBJECT_COUNT ? OBJECT_COUNT : globalObjectCount);
        memcpy(stageObjectIDs, globalObjectIDs, count * sizeof(int32));
        sceneInfo.classCount = (uint16)count;
    }
    else {
        stageObjectIDs[0]    = globalObjectIDs[0];
        stageObjectIDs[1]    = globalObjectIDs[1];
        sceneInfo.classCount = 2;
    }

    char name[0x100];
    uint8 objectCount = ReadInt8(&info);
    for (int32 o = 0; o < objectCount && !FileEnded(&info); ++o) {
        uint8 length = ReadName(&info, name);
        uint32 hash[4];
        GenerateHashMD5(hash, name, length);
        AppendSceneClasses(hash);
    }

    CreateStaticRecords();

    for (int32 b = 0; b < 8; ++b) {
        uint16 rows        = (uint16)ReadInt16(&info);
        activeStageRows[b] = rows;
        for (int32 r = 0; r < 16; ++r) {
            uint16 *row = &stagePalette[b][r * 16];
            if (!(rows & (1 << r))) {
                memset(row, 0, 16 * sizeof(uint16));
                continue;
            }
            for (int32 c = 0; c < 16; ++c) {
                uint8 rgb[3];
                ReadBytes(&info, rgb, 3);
                row[c] = rgb32To16_R[rgb[0]] | rgb32To16_G[rgb[1]] | rgb32To16_B[rgb[2]];
            }
        }
    }

    uint8 sfxCount = ReadInt8(&info);
    for (int32 s = 0; s < sfxCount && !FileEnded(&info); ++s) {
        ReadName(&info, name);
        uint8 maxPlays = ReadInt8(&info);
        LoadSfx(name, maxPlays, SFX_SCOPE_STAGE);
    }

    CloseFile(&info);
    return true;
}

// Everything a new scene folder drops: assets that are not global, stage sound effects, the scene
// classes' static records and the draw groups.
void ClearStageAssets()
{
    // Meshes and 3D scenes are not part of the engine yet; their stage slots go here once they are.
    ClearSpriteAnimations(true);
    for (int32 s = 0; s < SURFACE_COUNT; ++s) {
        if (gfxSurface[s].scope != SURFACE_SCOPE_GLOBAL)
            memset(&gfxSurface[s], 0, sizeof(GFXSurface));
    }

    ClearStageSfx();
    ClearStageObjects();

    memset(drawGroups, 0, sizeof(drawGroups));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scene selection

SceneListEntry *Zelk::GetSelectedScene()
{
    if (!sceneInfo.listData || sceneInfo.listPos >= sceneListLength)
        return nullptr;
    return &sceneInfo.listData[sceneInfo.listPos];
}

SceneListInfo *Zelk::GetSelectedCategory()
{
    if (!sceneInfo.listCategory || sceneInfo.activeCategory >= categoryListLength)
        return nullptr;
    return &sceneInfo.listCategory[sceneInfo.activeCategory];
}

void Zelk::SetScene(const char *categoryName, const char *sceneName)
{
    if (!categoryName || !sceneName || !sceneInfo.listCategory)
        return;

    uint32 categoryHash[4], sceneHash[4];
    HashName(categoryHash, categoryName);
    HashName(sceneHash, sceneName);

    int32 categories = sceneInfo.categoryCount < categoryListLength ? sceneInfo.categoryCount : categoryListLength;
    for (int32 c = 0; c < categories; ++c) {
        const SceneListInfo *category = &sceneInfo.listCategory[c];
        if (!HashMD5Equal(category->hash, categoryHash))
            continue;

        sceneInfo.activeCategory = (uint8)c;
        sceneInfo.listPos        = category->sceneOffsetStart;
        for (int32 k = 0; k < category->sceneCount && sceneInfo.listData; ++k) {
            int32 entry = category->sceneOffsetStart + k;
            if (entry >= sceneListLength)
                break;
            if (HashMD5Equal(sceneInfo.listData[entry].hash, sceneHash)) {
                sceneInfo.listPos = (uint16)entry;
                break;
            }
        }
        return;
    }
}

bool32 Zelk::CheckValidScene()
{
    if (sceneInfo.activeCategory >= sceneInfo.categoryCount)
        return false;
    const SceneListInfo *category = GetSelectedCategory();
    if (!category || !GetSelectedScene())
        return false;
    return sceneInfo.listPos >= category->sceneOffsetStart && sceneInfo.listPos <= category->sceneOffsetEnd;
}

bool32 Zelk::CheckSceneFolder(const char *folderName)
{
    const SceneListEntry *entry = GetSelectedScene();
    if (!folderName || !entry)
        return false;
    size_t length = strnlen(entry->folder, sizeof(entry->folder));
    return strnlen(folderName, length + 1) == length && !memcmp(folderName, entry->folder, length);
}

// ---------------------------------------------------------------------------------------------
// Scene folders

void Zelk::LoadSceneFolder()
{
    RunModCallbacks(MODCB_SCENEFOLDERLOAD, nullptr);

    sceneInfo.timeCounter  = 0;
    sceneInfo.milliseconds = 0;
    sceneInfo.seconds      = 0;
    sceneInfo.minutes      = 0;
    for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) {
        drawGroups[g].entityCount = 0;
        drawGroups[g].layerCount  = 0;
    }
    for (int32 g = 0; g < TYPEGROUP_COUNT; ++g) typeGroups[g].entryCount = 0;
    viewableVarCount = 0;
    tintLookupTable  = nullptr;

    ResetTileLayers(LAYER_NODRAW);

    // sceneInfo is game logic's to write: a position that names no scene loads nothing.
    const SceneListEntry *entry      = GetSelectedScene();
    const SceneListInfo *category    = GetSelectedCategory();
    if (!entry)
        return;
    const char *categoryName = category ? category->name : "";
    int32 categoryLength     = category ? (int32)sizeof(category->name) : 0;

    if (strncmp(currentSceneFolder, entry->folder, sizeof(entry->folder)) != 0 || forceHardReset) {
        ClearStageAssets();

        DefragmentAndGarbageCollectStorage(DATASET_STG);
        DefragmentAndGarbageCollectStorage(DATASET_SFX);

        for (int32 s = 0; s < SCREEN_COUNT; ++s) screens[s].position = { 0, 0 };

        size_t folderLength = strnlen(entry->folder, sizeof(currentSceneFolder) - 1);
        memcpy(currentSceneFolder, entry->folder, folderLength);
        currentSceneFolder[folderLength] = 0;
        forceHardReset                   = false;
        sceneInfo.filter                 = entry->filter;

        PrintLog(PRINT_NORMAL, "Loading Scene \"%.*s - %.*s\" with filter %d", categoryLength, categoryName, (int32)sizeof(entry->name),
                 entry->name, entry->filter);

        char path[SCENE_PATH_SIZE];
        snprintf(path, sizeof(path), "Data/Stages/%s/TileConfig.bin", currentSceneFolder);
        LoadTileConfig(path);

        if (LoadStageConfig()) {
            snprintf(path, sizeof(path), "Data/Stages/%s/16x16Tiles.gif", currentSceneFolder);
            LoadStageGIF(path);
        }
    }
    else {
        DefragmentAndGarbageCollectStorage(DATASET_STG);
        sceneInfo.filter = entry->filter;
        PrintLog(PRINT_NORMAL, "Reloading Scene \"%.*s - %.*s\" with filter %d", categoryLength, categoryName,
                 (int32)sizeof(entry->name), entry->name, entry->filter);
    }

    // Also after a wrongly signed StageConfig.bin: a hook must never keep the address of a record the
    // folder change dropped.
    BindObjectHooks();
}

// ---------------------------------------------------------------------------------------------
// Scene files

void Zelk::LoadSceneAssets()
{
    memset(objectEntityList, 0, sizeof(objectEntityList));

    const SceneListEntry *entry = GetSelectedScene();
    char path[SCENE_PATH_SIZE];
    snprintf(path, sizeof(path), "Data/Stages/%s/Scene%.*s.bin", currentSceneFolder, entry ? (int32)sizeof(entry->id) : 0,
             entry ? entry->id : "");

    ClearStorage(DATASET_TMP);

    for (int32 s = 0; s < SCREEN_COUNT; ++s) screens[s].waterDrawPos = screens[s].size.y;
    int32 lines = screens[0].size.y < SCREEN_YSIZE ? screens[0].size.y : SCREEN_YSIZE;
    for (int32 y = 0; y < lines; ++y) gfxLineBuffer[y] = 0;

    ResetTileLayers(0);

    for (int32 b = 0; b < 8; ++b) {
        for (int32 r = 0; r < 16; ++r) {
            if (activeGlobalRows[b] & (1 << r))
                memcpy(&fullPalette[b][r * 16], &globalPalette[b][r * 16], 16 * sizeof(uint16));
            if (activeStageRows[b] & (1 << r))
                memcpy(&fullPalette[b][r * 16], &stagePalette[b][r * 16], 16 * sizeof(uint16));
        }
    }

    FileInfo info;
    InitFileInfo(&info);
    if (!entry || !LoadFile(&info, path, FMODE_RB)) {
        ApplyGameXMLPalettes();
        return;
    }
    if ((uint32)ReadInt32(&info, false) != 0x004E4353) {
        CloseFile(&info);
        return;
    }

    Seek_Cur(&info, 16);
    uint8 editorLength = ReadInt8(&info);
    Seek_Cur(&info, editorLength + 1);

    // Layers past the table's eight are read in step and dropped.
    static TileLayer excessLayer;
    LayerStorage excessStore = {};
    uint8 layerCount = ReadInt8(&info);
    for (int32 l = 0; l < layerCount && !FileEnded(&info); ++l) {
        if (l < LAYER_COUNT) {
            ReadTileLayer(&info, &tileLayers[l], &layerStorage[l], true);
        }
        else {
            memset(&excessLayer, 0, sizeof(excessLayer));
            ReadTileLayer(&info, &excessLayer, &excessStore, false);
        }
    }

    // The attribute list of the class being read: one record per attribute in the file.
    static EditableVar fileAttributes[0x100];
    static int16 newSlotOfScene[SCENEENTITY_COUNT];
    static int16 newSlotOfOverflow[OVERFLOW_ENTITY_COUNT];

    uint32 filterHash[4];
    GenerateHashMD5(filterHash, "filter", 6);

    uint8 classCount = ReadInt8(&info);
    AllocateStorage(&editableVarList, EDITABLEVAR_COUNT * sizeof(EditableVar), DATASET_TMP, true);
    EntityBase *overflow = nullptr;
    AllocateStorage(&overflow, OVERFLOW_ENTITY_COUNT * ENTITY_SIZE, DATASET_TMP, true);

    for (int32 c = 0; c < classCount && !FileEnded(&info); ++c) {
        uint32 classHash[4];
        ReadBytes(&info, classHash, sizeof(classHash));

        uint16 k = 0;
        for (int32 i = 0; i < sceneInfo.classCount && i < OBJECT_COUNT; ++i) {
            const ObjectClass *objectClass = GetSceneClass((uint16)i);
            if (objectClass && HashMD5Equal(objectClass->hash, classHash)) {
                k = (uint16)i;
                break;
            }
        }
        if (!k && c >= 2)
            PrintLog(PRINT_NORMAL, "Object Class %d is unimplemented!", c);

        uint8 attributeCount = ReadInt8(&info);
        editableVarCount     = 0;
        if (k && editableVarList) {
            EditableVar *filter = &editableVarList[editableVarCount++];
            memcpy(filter->hash, filterHash, sizeof(filterHash));
            filter->offset = offsetof(Entity, filter);
            filter->active = true;
            filter->type   = 0;
        }
        if (k) {
            currentObjectID          = k;
            ObjectClass *objectClass = GetSceneClass(k);
            if (objectClass && objectClass->serialize)
                objectClass->serialize();
        }

        // Attributes 1 .. A - 1; attribute 0 has no record and no value.
        int32 declared = editableVarList ? (editableVarCount < 0 ? 0 : (editableVarCount > EDITABLEVAR_COUNT ? EDITABLEVAR_COUNT : editableVarCount)) : 0;
        for (int32 a = 1; a < attributeCount; ++a) {
            EditableVar *attribute = &fileAttributes[a];
            memset(attribute, 0, sizeof(EditableVar));
            uint32 hash[4];
            ReadBytes(&info, hash, sizeof(hash));
            uint8 declaredType = 0xFF;
            for (int32 v = 0; v < declared; ++v) {
                if (HashMD5Equal(editableVarList[v].hash, hash)) {
                    memcpy(attribute->hash, editableVarList[v].hash, sizeof(hash));
                    attribute->offset = editableVarList[v].offset;
                    attribute->active = true;
                    declaredType      = editableVarList[v].type;
                    break;
                }
            }
            attribute->type = ReadInt8(&info);
            if (attribute->active && !AttributeFits(attribute->type, declaredType))
                attribute->active = false;
        }

        uint16 entityCount = (uint16)ReadInt16(&info);
        for (int32 e = 0; e < entityCount && !FileEnded(&info); ++e) {
            uint16 sceneSlot  = (uint16)ReadInt16(&info);
            EntityBase *target = SceneSlotEntity(sceneSlot, overflow);
            int32 x           = ReadInt32(&info, false);
            int32 y           = ReadInt32(&info, false);
            if (target) {
                target->header.filter     = 0xFF;
                target->header.classID    = k;
                target->header.position.x = x;
                target->header.position.y = y;
            }
            for (int32 a = 1; a < attributeCount; ++a) {
                const EditableVar *attribute = &fileAttributes[a];
                ReadAttributeValue(&info, attribute->type, attribute->active && target ? (uint8 *)target : nullptr, attribute->offset);
            }
        }
    }

    // Filter pass over the scene slots: kept entities packed from slot 64 up, in slot order.
    int32 write = RESERVE_ENTITY_COUNT;
    for (int32 s = 0; s < SCENEENTITY_COUNT; ++s) {
        int32 slot     = RESERVE_ENTITY_COUNT + s;
        Entity *entity = &objectEntityList[slot].header;
        if (entity->filter & sceneInfo.filter) {
            if (write != slot) {
                memcpy(&objectEntityList[write], &objectEntityList[slot], ENTITY_SIZE);
                memset(&objectEntityList[slot], 0, ENTITY_SIZE);
            }
            newSlotOfScene[s] = (int16)write++;
        }
        else {
            memset(&objectEntityList[slot], 0, ENTITY_SIZE);
            newSlotOfScene[s] = -1;
        }
    }

    // Then the overflow entities that pass, behind them while room remains.
    for (int32 o = 0; o < OVERFLOW_ENTITY_COUNT; ++o) {
        newSlotOfOverflow[o] = -1;
        if (!overflow || !(overflow[o].header.filter & sceneInfo.filter) || write >= TEMPENTITY_START)
            continue;
        memcpy(&objectEntityList[write], &overflow[o], ENTITY_SIZE);
        newSlotOfOverflow[o] = (int16)write++;
    }

    // Text attributes belong to the entity that now holds them.
    MoveEntityStrings(newSlotOfScene, overflow, newSlotOfOverflow);

    ReleaseBlock(&overflow);
    ReleaseBlock(&editableVarList);
    editableVarCount = 0;
    CloseFile(&info);

    ApplyGameXMLPalettes();
}

// ---------------------------------------------------------------------------------------------
// Tile configuration and the tileset

void Zelk::LoadTileConfig(const char *filePath)
{
    if (!filePath)
        return;
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, filePath, FMODE_RB))
        return;
    if ((uint32)ReadInt32(&info, false) != 0x004C4954) {
        CloseFile(&info);
        return;
    }

    uint8 *data    = nullptr;
    uint32 present = ReadCompressedBlock(&info, &data, TILECONFIG_SIZE);
    CloseFile(&info);
    if (!data)
        return; // no buffer: the tables stay as they are

    for (int32 p = 0; p < CPATH_COUNT; ++p) {
        for (int32 t = 0; t < TILE_STORED_COUNT; ++t) {
            uint32 offset = (uint32)(p * TILE_STORED_COUNT + t) * TILECONFIG_RECORD_SIZE;
            // A tile past the data the stream gave has no solid column.
            uint8 record[TILECONFIG_RECORD_SIZE] = {};
            if (offset + TILECONFIG_RECORD_SIZE <= present)
                memcpy(record, data + offset, TILECONFIG_RECORD_SIZE);
            const uint8 *heights = record;
            const uint8 *solid   = record + 16;
            bool32 ceiling       = record[32];

            TileInfo *angles   = &tileInfo[p][t];
            angles->floorAngle = record[33];
            angles->lWallAngle = record[34];
            angles->rWallAngle = record[35];
            angles->roofAngle  = record[36];
            angles->flag       = record[37];

            CollisionMask *mask = &collisionMasks[p][t];
            for (int32 x = 0; x < 16; ++x) {
                if (!solid[x]) {
                    mask->floorMasks[x] = 0xFF;
                    mask->roofMasks[x]  = 0xFF;
                }
                else if (ceiling) {
                    mask->roofMasks[x]  = heights[x];
                    mask->floorMasks[x] = 0;
                }
                else {
                    mask->floorMasks[x] = heights[x];
                    mask->roofMasks[x]  = 15;
                }
            }
            for (int32 y = 0; y < 16; ++y) {
                int32 first = -1, last = -1;
                for (int32 x = 0; x < 16; ++x) {
                    bool isSolid = solid[x] && (ceiling ? y <= heights[x] : y >= heights[x]);
                    if (!isSolid)
                        continue;
                    if (first < 0)
                        first = x;
                    last = x;
                }
                mask->lWallMasks[y] = first < 0 ? 0xFF : (uint8)first;
                mask->rWallMasks[y] = last < 0 ? 0xFF : (uint8)last;
            }
        }
    }
    ReleaseBlock(&data);

    auto mirror = [](uint8 v) -> uint8 { return v == 0xFF ? 0xFF : (uint8)(15 - v); };
    for (int32 p = 0; p < CPATH_COUNT; ++p) {
        // X copies of the stored tiles, Y copies of the stored tiles, X copies of the Y copies.
        for (int32 pass = 0; pass < 3; ++pass) {
            bool flipX     = pass != 1;
            int32 srcBase  = pass == 2 ? 2 * TILE_STORED_COUNT : 0;
            int32 dstBase  = (pass + 1) * TILE_STORED_COUNT;
            for (int32 t = 0; t < TILE_STORED_COUNT; ++t) {
                const CollisionMask *src = &collisionMasks[p][srcBase + t];
                const TileInfo *srcInfo  = &tileInfo[p][srcBase + t];
                CollisionMask *dst       = &collisionMasks[p][dstBase + t];
                TileInfo *dstInfo        = &tileInfo[p][dstBase + t];
                for (int32 i = 0; i < 16; ++i) {
                    if (flipX) {
                        dst->floorMasks[i] = src->floorMasks[15 - i];
                        dst->roofMasks[i]  = src->roofMasks[15 - i];
                        dst->lWallMasks[i] = mirror(src->rWallMasks[i]);
                        dst->rWallMasks[i] = mirror(src->lWallMasks[i]);
                    }
                    else {
                        dst->floorMasks[i] = mirror(src->roofMasks[i]);
                        dst->roofMasks[i]  = mirror(src->floorMasks[i]);
                        dst->lWallMasks[i] = src->lWallMasks[15 - i];
                        dst->rWallMasks[i] = src->rWallMasks[15 - i];
                    }
                }
                if (flipX) {
                    dstInfo->floorAngle = (uint8)-srcInfo->floorAngle;
                    dstInfo->lWallAngle = (uint8)-srcInfo->rWallAngle;
                    dstInfo->rWallAngle = (uint8)-srcInfo->lWallAngle;
                    dstInfo->roofAngle  = (uint8)-srcInfo->roofAngle;
                }
                else {
                    dstInfo->floorAngle = (uint8)(0x80 - srcInfo->roofAngle);
                    dstInfo->roofAngle  = (uint8)(0x80 - srcInfo->floorAngle);
                    dstInfo->lWallAngle = (uint8)(0x80 - srcInfo->lWallAngle);
                    dstInfo->rWallAngle = (uint8)(0x80 - srcInfo->rWallAngle);
                }
                dstInfo->flag = srcInfo->flag;
            }
        }
    }
}

void Zelk::LoadStageGIF(const char *filePath)
{
    if (!filePath)
        return;
    ImageGIF image;
    if (!image.Load(filePath, true))
        return;
    if (image.width != 16 || image.height > 16384)
        return;

    // The decoder writes width x height indices: at most the 16384 rows of the stored tiles.
    image.pixels   = tilesetPixels;
    bool32 decoded = image.Load((const char *)nullptr, false);
    image.pixels   = nullptr; // the tileset's, not the image's
    if (!decoded)
        return;

    if (image.palette) {
        uint16 suppliedRows = activeStageRows[0] | activeGlobalRows[0];
        for (int32 r = 0; r < 16; ++r) {
            if (suppliedRows & (1 << r))
                continue;
            for (int32 c = 0; c < 16; ++c) fullPalette[0][r * 16 + c] = PackRGB565(image.palette[r * 16 + c]);
        }
    }

    for (int32 t = 0; t < TILE_STORED_COUNT; ++t) {
        const uint8 *plain = &tilesetPixels[t * TILE_PIXELS];
        uint8 *flipX       = &tilesetPixels[TILESET_SIZE + t * TILE_PIXELS];
        uint8 *flipY       = &tilesetPixels[TILESET_SIZE * 2 + t * TILE_PIXELS];
        uint8 *flipXY      = &tilesetPixels[TILESET_SIZE * 3 + t * TILE_PIXELS];
        for (int32 y = 0; y < 16; ++y) {
            const uint8 *row = plain + y * 16;
            memcpy(flipY + (15 - y) * 16, row, 16);
            for (int32 x = 0; x < 16; ++x) {
                flipX[y * 16 + 15 - x]          = row[x];
                flipXY[(15 - y) * 16 + 15 - x] = row[x];
            }
        }
    }
}

uint8 Zelk::GetTileAngle(uint16 tile, uint8 cPlane, uint8 cMode)
{
    const TileInfo *info = &tileInfo[cPlane & 1][tile & 0xFFF];
    switch (cMode) {
        case 0: return info->floorAngle;
        case 1: return info->lWallAngle;
        case 2: return info->roofAngle;
        case 3: return info->rWallAngle;
        default: return 0;
    }
}

void Zelk::SetTileAngle(uint16 tile, uint8 cPlane, uint8 cMode, uint8 angle)
{
    TileInfo *info = &tileInfo[cPlane & 1][tile & 0x3FF];
    switch (cMode) {
        case 0: info->floorAngle = angle; break;
        case 1: info->lWallAngle = angle; break;
        case 2: info->roofAngle = angle; break;
        case 3: info->rWallAngle = angle; break;
        default: break;
    }
}

uint8 Zelk::GetTileFlags(uint16 tile, uint8 cPlane) { return tileInfo[cPlane & 1][tile & 0x3FF].flag; }

void Zelk::SetTileFlags(uint16 tile, uint8 cPlane, uint8 flag) { tileInfo[cPlane & 1][tile & 0x3FF].flag = flag; }

// ---------------------------------------------------------------------------------------------
// Tile layers

TileLayer *Zelk::GetTileLayer(uint16 layerID) { return layerID < LAYER_COUNT ? &tileLayers[layerID] : nullptr; }

int32 Zelk::GetTileLayerID(const char *name)
{
    if (!name)
        return -1;
    uint32 hash[4];
    HashName(hash, name);
    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        if (HashMD5Equal(tileLayers[l].nameHash, hash))
            return l;
    }
    return -1;
}

void Zelk::GetLayerSize(uint16 layerID, Vector2 *size, bool32 usePixelUnits)
{
    if (layerID >= LAYER_COUNT || !size)
        return;
    const TileLayer *layer = &tileLayers[layerID];
    size->x                = usePixelUnits ? layer->xsize * 16 : layer->xsize;
    size->y                = usePixelUnits ? layer->ysize * 16 : layer->ysize;
}

int32 Zelk::GetTile(uint16 layerID, int32 tileX, int32 tileY)
{
    if (layerID >= LAYER_COUNT)
        return -1;
    const TileLayer *layer = &tileLayers[layerID];
    if (tileX < 0 || tileY < 0 || tileX >= layer->xsize || tileY >= layer->ysize || !LayoutUsable(layer))
        return -1;
    return layer->layout[((uint32)tileY << layer->widthShift) + tileX];
}

void Zelk::SetTile(uint16 layerID, int32 tileX, int32 tileY, uint16 tile)
{
    if (layerID >= LAYER_COUNT)
        return;
    TileLayer *layer = &tileLayers[layerID];
    if (tileX < 0 || tileY < 0 || tileX >= layer->xsize || tileY >= layer->ysize || !LayoutUsable(layer))
        return;
    layer->layout[((uint32)tileY << layer->widthShift) + tileX] = tile;
}

void Zelk::CopyTileLayer(uint16 dstLayerID, int32 dstStartX, int32 dstStartY, uint16 srcLayerID, int32 srcStartX, int32 srcStartY,
                         int32 countX, int32 countY)
{
    if (dstLayerID >= LAYER_COUNT || srcLayerID >= LAYER_COUNT)
        return;
    TileLayer *dst       = &tileLayers[dstLayerID];
    const TileLayer *src = &tileLayers[srcLayerID];
    if (dstStartX < 0 || dstStartY < 0 || srcStartX < 0 || srcStartY < 0)
        return;
    if (dstStartX >= dst->xsize || dstStartY >= dst->ysize || srcStartX >= src->xsize || srcStartY >= src->ysize)
        return;
    if (!LayoutUsable(dst) || !LayoutUsable(src))
        return;

    int32 width  = countX;
    width        = width < dst->xsize - dstStartX ? width : dst->xsize - dstStartX;
    width        = width < src->xsize - srcStartX ? width : src->xsize - srcStartX;
    int32 height = countY;
    height       = height < dst->ysize - dstStartY ? height : dst->ysize - dstStartY;
    height       = height < src->ysize - srcStartY ? height : src->ysize - srcStartY;
    if (width <= 0 || height <= 0)
        return;

    for (int32 y = 0; y < height; ++y) {
        uint16 *dstRow       = &dst->layout[((uint32)(dstStartY + y) << dst->widthShift) + dstStartX];
        const uint16 *srcRow = &src->layout[((uint32)(srcStartY + y) << src->widthShift) + srcStartX];
        // Cell by cell, left to right: an overlapping copy within one layer reads what it wrote.
        for (int32 x = 0; x < width; ++x) dstRow[x] = srcRow[x];
    }
}

void Zelk::ProcessParallax(TileLayer *layer)
{
    if (!layer || !layer->xsize || !layer->ysize || !currentScreen)
        return;

    const ScreenInfo *screen = currentScreen;
    const int32 px           = screen->position.x;
    const int32 py           = screen->position.y;
    // The table holds one entry per line of the tallest and per column of the widest screen.
    const int32 width  = screen->size.x < 0 ? 0 : (screen->size.x > SCANLINE_COUNT ? SCANLINE_COUNT : screen->size.x);
    const int32 height = screen->size.y < 0 ? 0 : (screen->size.y > SCREEN_YSIZE ? SCREEN_YSIZE : screen->size.y);
    const int32 W      = layer->xsize * 16;
    const int32 H      = layer->ysize * 16;
    const int32 bands  = layer->scrollInfoCount < SCROLLINFO_COUNT ? layer->scrollInfoCount : SCROLLINFO_COUNT;
    ScanlineInfo *line = scanlines;

    switch (layer->type) {
        case LAYER_HSCROLL:
        case LAYER_BASIC: {
            if (!LineScrollUsable(layer))
                return;
            for (int32 b = 0; b < bands; ++b) {
                ScrollInfo *band = &layer->scrollInfo[b];
                band->tilePos    = ShiftUp16(WrapMod(ParallaxPixel(band->parallaxFactor, px, band->scrollPos), W));
            }
            int32 y = WrapMod(ParallaxPixel(layer->parallaxFactor, py, layer->scrollPos), H);
            if (layer->type == LAYER_BASIC) {
                for (int32 l = 0; l < height; ++l, ++line) {
                    line->position.x = layer->scrollInfo[layer->lineScroll[y]].tilePos;
                    line->position.y = ShiftUp16(y);
                    if (++y >= H)
                        y = 0;
                }
                return;
            }

            // Lines above the water line deform by one table, the rest by the other; the water line is
            // kept inside the screen so the two runs cover it exactly.
            const int32 water = screen->waterDrawPos < 0 ? 0 : (screen->waterDrawPos > height ? height : screen->waterDrawPos);
            for (int32 run = 0; run < 2; ++run) {
                const int32 *deformation = run ? layer->deformationDataW : layer->deformationData;
                uint32 i          = ((uint32)(run ? layer->deformationOffsetW : layer->deformationOffset) + (uint32)y) & 0x1FF;
                const int32 first = run ? water : 0;
                const int32 last  = run ? height : water;
                for (int32 l = first; l < last; ++l, ++line) {
                    const ScrollInfo *band = &layer->scrollInfo[layer->lineScroll[y]];
                    uint32 x               = (uint32)band->tilePos;
                    if (band->deform)
                        x += (uint32)deformation[i] << 16;
                    line->position.x = (int32)x;
                    line->position.y = ShiftUp16(y);
                    ++i; // a start below 512 plus at most 240 lines stays inside the 1024 entries
                    if (++y >= H)
                        y = 0;
                }
            }
            break;
        }

        case LAYER_VSCROLL: {
            if (!LineScrollUsable(layer))
                return;
            for (int32 b = 0; b < bands; ++b) {
                ScrollInfo *band = &layer->scrollInfo[b];
                band->tilePos    = ShiftUp16(ParallaxPixel(band->parallaxFactor, py, band->scrollPos) % H);
            }
            int32 x = WrapMod(ParallaxPixel(layer->parallaxFactor, px, layer->scrollPos), W);
            for (int32 c = 0; c < width; ++c, ++line) {
                line->position.x = ShiftUp16(x);
                line->position.y = layer->scrollInfo[layer->lineScroll[x]].tilePos;
                if (++x >= W)
                    x = 0;
            }
            break;
        }

        case LAYER_ROTOZOOM: {
            const int32 x0 = WrapMod(ParallaxPixel(layer->parallaxFactor, px, layer->scrollPos), W);
            const int32 y0 = WrapMod(ParallaxPixel(layer->parallaxFactor, py, layer->scrollPos), H);
            for (int32 l = 0; l < height; ++l, ++line) {
                line->position.x = ShiftUp16(x0);
                line->position.y = ShiftUp16((y0 + l) & 0xFFFF);
                line->deform.x   = 0x10000;
                line->deform.y   = 0;
            }
            break;
        }

        default: break;
    }
}

void Zelk::ProcessParallaxAutoScroll()
{
    for (int32 l = 0; l < LAYER_COUNT; ++l) {
        TileLayer *layer = &tileLayers[l];
        if (!layer->layout)
            continue;
        layer->scrollPos = (int32)((uint32)layer->scrollPos + (uint32)layer->scrollSpeed);
        int32 bands      = layer->scrollInfoCount < SCROLLINFO_COUNT ? layer->scrollInfoCount : SCROLLINFO_COUNT;
        for (int32 b = 0; b < bands; ++b) {
            ScrollInfo *band = &layer->scrollInfo[b];
            band->scrollPos  = (int32)((uint32)band->scrollPos + (uint32)band->scrollSpeed);
        }
    }
}

void Zelk::ProcessSceneTimer()
{
    if (!sceneInfo.timeEnabled)
        return;

    if ((int64)sceneInfo.timeCounter + 100 <= 5999) {
        sceneInfo.timeCounter += 100;
    }
    else {
        // 5925 rather than 6000: a timer second lasts 60 or 61 updates, 60.25 on average.
        sceneInfo.timeCounter = (int32)((int64)sceneInfo.timeCounter - 5925);
        if (++sceneInfo.seconds > 59) {
            sceneInfo.seconds = 0;
            if (++sceneInfo.minutes > 59)
                sceneInfo.minutes = 0;
        }
    }
    sceneInfo.milliseconds = (uint8)(sceneInfo.timeCounter / 60);
}

// ---------------------------------------------------------------------------------------------
// Tile layer drawing

namespace
{

// What every renderer works from, resolved once per layer.
struct LayerView {
    uint16 *frameBuffer;
    int32 pitch;
    int32 x1, y1, x2, y2; // the clip rectangle, inside the frame buffer
    int32 height;         // the screen's rows, inside the frame buffer
    int32 W, H;           // the layer in pixels
};

bool32 PrepareLayerView(const TileLayer *layer, LayerView *view)
{
    if (!layer || !currentScreen || !layer->xsize || !layer->ysize || !LayoutUsable(layer))
        return false;
    DrawBounds bounds;
    GetDrawBounds(currentScreen, &bounds);
    view->frameBuffer = bounds.frameBuffer;
    view->pitch       = bounds.pitch;
    view->x1          = bounds.x1;
    view->y1          = bounds.y1;
    view->x2          = bounds.x2;
    view->y2          = bounds.y2;
    int32 height      = currentScreen->size.y;
    view->height      = height < 0 ? 0 : (height > SCREEN_YSIZE ? SCREEN_YSIZE : height);
    view->W           = layer->xsize * 16;
    view->H           = layer->ysize * 16;
    return true;
}

inline const uint16 *LinePalette(int32 line) { return fullPalette[gfxLineBuffer[line] & (PALETTE_BANK_COUNT - 1)]; }

inline const uint8 *TilePixels(uint16 cell) { return &tilesetPixels[(uint32)(cell & 0xFFF) * TILE_PIXELS]; }

// A run of one tile row onto consecutive screen pixels; palette index 0 leaves the pixel alone.
inline void DrawTileRun(uint16 *dst, const uint8 *src, int32 count, const uint16 *palette)
{
    for (int32 i = 0; i < count; ++i) {
        if (src[i])
            dst[i] = palette[src[i]];
    }
}

} // namespace

void Zelk::DrawLayerHScroll(TileLayer *layer)
{
    LayerView view;
    if (!PrepareLayerView(layer, &view) || view.y1 >= view.y2 || !view.pitch)
        return;

    const uint16 *layout = layer->layout;
    const int32 xsize    = layer->xsize;
    for (int32 y = view.y1; y < view.y2; ++y) {
        const uint16 *palette  = LinePalette(y);
        const ScanlineInfo *sl = &scanlines[y];
        // Wrapped into the layer whatever the table holds: the same as one correction for every
        // position that ProcessParallax gives.
        const int32 x  = WrapMod(sl->position.x >> 16, view.W);
        const int32 ly = WrapMod(sl->position.y >> 16, view.H);
        const uint16 *cells = layout + ((uint32)(ly >> 4) << layer->widthShift);
        const int32 tileRow = (ly & 15) * 16;

        uint16 *dst     = view.frameBuffer + y * view.pitch;
        int32 remaining = view.pitch;
        int32 column    = x >> 4;
        int32 start     = x & 15;
        while (remaining > 0) {
            int32 run   = 16 - start < remaining ? 16 - start : remaining;
            uint16 cell = cells[column];
            if (cell != 0xFFFF)
                DrawTileRun(dst, TilePixels(cell) + tileRow + start, run, palette);
            dst += run;
            remaining -= run;
            start = 0;
            if (++column >= xsize)
                column = 0;
        }
    }
}

void Zelk::DrawLayerVScroll(TileLayer *layer)
{
    LayerView view;
    if (!PrepareLayerView(layer, &view) || view.x1 >= view.x2)
        return;

    const uint16 *layout  = layer->layout;
    const uint16 *palette = LinePalette(0);
    const int32 ysize     = layer->ysize;
    const int32 stride    = 1 << layer->widthShift;
    for (int32 x = view.x1; x < view.x2; ++x) {
        const ScanlineInfo *sl = &scanlines[x];
        const int32 ly         = WrapMod(sl->position.y >> 16, view.H);
        const int32 lx         = WrapMod(sl->position.x >> 16, view.W);
        const int32 column     = lx >> 4;
        const int32 pixel      = lx & 15;

        uint16 *dst     = view.frameBuffer + x;
        int32 remaining = view.height;
        int32 row       = ly >> 4;
        int32 start     = ly & 15;
        while (remaining > 0) {
            int32 run   = 16 - start < remaining ? 16 - start : remaining;
            uint16 cell = layout[row * stride + column];
            if (cell != 0xFFFF) {
                const uint8 *src = TilePixels(cell) + start * 16 + pixel;
                for (int32 i = 0; i < run; ++i) {
                    if (src[i * 16])
                        dst[i * view.pitch] = palette[src[i * 16]];
                }
            }
            dst += run * view.pitch;
            remaining -= run;
            start = 0;
            if (++row >= ysize)
                row = 0;
        }
    }
}

void Zelk::DrawLayerRotozoom(TileLayer *layer)
{
    LayerView view;
    if (!PrepareLayerView(layer, &view) || view.x1 >= view.x2 || view.y1 >= view.y2)
        return;

    const uint16 *layout     = layer->layout;
    const uint32 widthShift  = layer->widthShift;
    const uint32 columnMask  = (1u << layer->widthShift) - 1;
    const uint32 rowMask     = (1u << layer->heightShift) - 1;
    for (int32 y = view.y1; y < view.y2; ++y) {
        const uint16 *palette  = LinePalette(y);
        const ScanlineInfo *sl = &scanlines[y];
        uint32 lx              = (uint32)sl->position.x;
        uint32 ly              = (uint32)sl->position.y;
        const uint32 dx        = (uint32)sl->deform.x;
        const uint32 dy        = (uint32)sl->deform.y;
        uint16 *dst            = view.frameBuffer + y * view.pitch;
        for (int32 x = view.x1; x < view.x2; ++x) {
            // Every cell is drawn, the empty one too: it shows tile image 4095.
            uint16 cell = layout[((((int32)ly >> 20) & rowMask) << widthShift) + (((int32)lx >> 20) & columnMask)];
            uint8 index = TilePixels(cell)[((((int32)ly >> 16) & 15) << 4) + (((int32)lx >> 16) & 15)];
            if (index)
                dst[x] = palette[index];
            lx += dx;
            ly += dy;
        }
    }
}

void Zelk::DrawLayerBasic(TileLayer *layer)
{
    LayerView view;
    if (!PrepareLayerView(layer, &view) || view.x1 >= view.x2 || view.y1 >= view.y2)
        return;

    const uint16 *layout  = layer->layout;
    const uint16 *palette = fullPalette[0];
    const int32 xsize     = layer->xsize;
    const int32 ysize     = layer->ysize;
    const int32 stride    = 1 << layer->widthShift;

    int32 ly  = WrapMod(scanlines[view.y1].position.y >> 16, view.H);
    int32 row = ly >> 4;
    for (int32 y = view.y1; y < view.y2;) {
        // One group of screen lines per tile row.
        const int32 start = ly & 15;
        const int32 lines = 16 - start < view.y2 - y ? 16 - start : view.y2 - y;
        int32 lx          = WrapMod((int64)view.x1 + (scanlines[y].position.x >> 16), view.W);
        int32 column      = lx >> 4;
        int32 pixel       = lx & 15;
        const uint16 *cells = layout + row * stride;

        for (int32 x = view.x1; x < view.x2;) {
            const int32 run = 16 - pixel < view.x2 - x ? 16 - pixel : view.x2 - x;
            uint16 cell     = cells[column];
            if (cell != 0xFFFF) {
                const uint8 *src = TilePixels(cell) + start * 16 + pixel;
                uint16 *dst      = view.frameBuffer + y * view.pitch + x;
                for (int32 r = 0; r < lines; ++r, src += 16, dst += view.pitch) DrawTileRun(dst, src, run, palette);
            }
            x += run;
            pixel = 0;
            if (++column >= xsize)
                column = 0;
        }

        y += lines;
        ly = (row + 1) * 16;
        if (++row >= ysize) {
            row = 0;
            ly  = 0;
        }
    }
}
