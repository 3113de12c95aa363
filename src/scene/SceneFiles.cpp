// Scene files: tile layer records, placed entities with their attribute values, and the filter pass.
#include "core/EngineState.hpp"
#include "core/Inflate.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "scene/Object.hpp"
#include "scene/ObjectLocal.hpp"
#include "scene/Scene.hpp"
#include "scene/SceneFormats.hpp"
#include "scene/SceneLocal.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

int32 Zelk::currentObjectID = 0;

namespace
{

#define OVERFLOW_ENTITY_COUNT (0x800) // scene slots 2048-4095, kept aside until the filter pass
#define SCENE_SLOT_LIMIT      (SCENEENTITY_COUNT + OVERFLOW_ENTITY_COUNT)

inline uint8 SmallestShift(uint16 size)
{
    uint8 shift = 1;
    while ((1u << shift) < size) ++shift;
    return shift;
}

// The file ended before the records it declares: one step past its end tells the reader it is cut
// short, as a read there would have.
void NoteFileCut(FileInfo *info) { Seek_Cur(info, 1); }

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
        if (FileEnded(info)) {
            if (b + 1 < bandCount)
                NoteFileCut(info);
            break;
        }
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
const AttributeType attributeTypes[VAR_COUNT] = {
    { 1, 1 }, { 2, 2 }, { 4, 4 }, { 1, 1 }, { 2, 2 }, { 4, 4 }, { 4, 4 }, { 4, 4 }, { 2, sizeof(String) }, { 8, 8 }, { 4, 4 }, { 4, 4 },
};

// Reads one value of the type into dst (null: read past it). A value that would not fit in its
// entity slot is read past too.
void ReadAttributeValue(FileInfo *info, uint8 type, uint8 *entity, int32 offset)
{
    if (type >= VAR_COUNT)
        return;
    const AttributeType &kind = attributeTypes[type];
    uint8 *dst = nullptr;
    if (entity && offset >= 0 && (int64)offset + kind.entityBytes <= ENTITY_SIZE)
        dst = entity + offset;

    if (type == VAR_STRING) {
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
    if (fileType >= VAR_COUNT || declaredType >= VAR_COUNT)
        return false;
    if ((fileType == VAR_STRING) != (declaredType == VAR_STRING))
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

// The Game.xml palette pass of a scene load, after the palette rebuild: the mods' colours win.
void ApplyGameXMLPalettes()
{
    if (sceneHooks.loadModPalettes)
        sceneHooks.loadModPalettes();
}

} // namespace

uint8 Zelk::ReadName(FileInfo *info, char *buffer)
{
    uint8 length = ReadInt8(info);
    ReadBytes(info, buffer, length);
    buffer[length] = 0;
    return length;
}

uint32 Zelk::ReadCompressedBlock(FileInfo *info, uint8 **data, uint32 wanted)
{
    *data              = nullptr;
    uint32 lengthField = (uint32)ReadInt32(info, false);
    uint32 size        = (uint32)ReadInt32(info, true);
    int64 packed       = lengthField >= 4 ? (int64)lengthField - 4 : 0;
    int64 left         = (int64)info->fileSize - info->readPos;
    // A block that runs past the end of the file is taken as far as it goes; the file is cut short.
    const bool32 cut = packed > left;
    if (cut)
        packed = left > 0 ? left : 0;

    uint32 capacity = size < wanted ? size : wanted;
    uint8 *compressed = nullptr;
    if (capacity && packed)
        AllocateStorage(&compressed, (uint32)packed, DATASET_TMP, false);
    if (!compressed) {
        Seek_Cur(info, (int32)packed);
        if (cut)
            NoteFileCut(info);
        return 0;
    }
    ReadBytes(info, compressed, (int32)packed);
    if (cut)
        NoteFileCut(info);

    AllocateStorage(data, capacity, DATASET_TMP, false);
    if (!*data) {
        ReleaseBlock(&compressed);
        return 0;
    }

    // What the stream gives is used however it ended: a damaged or cut stream its bytes up to the
    // fault, a stream longer than the buffer its first capacity bytes.
    const uint32 produced = InflateBuffer(compressed, (uint32)packed, *data, capacity, true).produced;
    ReleaseBlock(&compressed);
    return produced <= capacity ? produced : capacity;
}

// ---------------------------------------------------------------------------------------------
// Scene files

namespace
{

// The attribute list of the class being read: one record per attribute in the file.
EditableVar fileAttributes[0x100];
// Where the filter pass moved each scene slot and each overflow entity (-1: dropped).
int16 newSlotOfScene[SCENEENTITY_COUNT];
int16 newSlotOfOverflow[OVERFLOW_ENTITY_COUNT];

// What every scene load starts from, file or not: no entities, no temporary blocks (nor the sheets
// whose pixels were in them, which go with the pool), the water below every screen, no line-buffer
// banks, the tile layers reset and the working palette rebuilt from the game's and the folder's rows.
void ResetSceneForLoad()
{
    memset(objectEntityList, 0, sizeof(objectEntityList));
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
}

// The layer block: layers past the table's eight are read in step and dropped.
void ReadSceneLayers(FileInfo *info)
{
    static TileLayer excessLayer;
    LayerStorage excessStore = {};
    uint8 layerCount = ReadInt8(info);
    int32 l = 0;
    for (; l < layerCount && !FileEnded(info); ++l) {
        if (l < LAYER_COUNT) {
            ReadTileLayer(info, &tileLayers[l], &layerStorage[l], true);
        }
        else {
            memset(&excessLayer, 0, sizeof(excessLayer));
            ReadTileLayer(info, &excessLayer, &excessStore, false);
        }
    }
    if (l < layerCount)
        NoteFileCut(info);
}

// The scene class index of the class the file names by hash (0 when the scene has none such); a class
// past the two built-in ones that the scene lacks is logged, and named when the logic registered it.
uint16 FindFileClass(const uint32 *classHash, int32 c, const char *path)
{
    uint16 k = 0;
    for (int32 i = 0; i < sceneInfo.classCount && i < OBJECT_COUNT; ++i) {
        const ObjectClass *objectClass = GetSceneClass((uint16)i);
        if (objectClass && HashMD5Equal(objectClass->hash, classHash)) {
            k = (uint16)i;
            break;
        }
    }
    if (!k && c >= 2) {
        PrintLog(PRINT_NORMAL, "Object Class %d is unimplemented!", c);
        // A class the logic registered but the folder's StageConfig.bin leaves out is named.
        int32 registered = objectClassCount < OBJECT_COUNT ? objectClassCount : OBJECT_COUNT;
        for (int32 o = 0; o < registered; ++o) {
            if (objectClassList[o].name && HashMD5Equal(objectClassList[o].hash, classHash)) {
                PrintLog(PRINT_NORMAL, "Object class \"%s\" has entities in %s but is not listed in Data/Stages/%s/StageConfig.bin",
                         objectClassList[o].name, path, currentSceneFolder);
                break;
            }
        }
    }
    return k;
}

// Class k's editable variables (the filter first, then what its serialize callback declares), and the
// file's attributes 1 .. attributeCount - 1 matched against them: an attribute the class does not
// declare, or whose type does not fit the declared one, is read and dropped.
void ReadClassAttributes(FileInfo *info, uint16 k, uint8 attributeCount, const uint32 *filterHash)
{
    editableVarCount = 0;
    if (k && editableVarList) {
        EditableVar *filter = &editableVarList[editableVarCount++];
        memcpy(filter->hash, filterHash, 4 * sizeof(uint32));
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
        ReadBytes(info, hash, sizeof(hash));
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
        attribute->type = ReadInt8(info);
        if (attribute->active && !AttributeFits(attribute->type, declaredType))
            attribute->active = false;
    }
}

// The class's placed entities: slot, position and the attribute values, into the scene slot or the
// overflow (an entity with no slot to go to is read and dropped).
void ReadClassEntities(FileInfo *info, uint16 k, uint8 attributeCount, EntityBase *overflow)
{
    uint16 entityCount = (uint16)ReadInt16(info);
    int32 e = 0;
    for (; e < entityCount && !FileEnded(info); ++e) {
        uint16 sceneSlot  = (uint16)ReadInt16(info);
        EntityBase *target = SceneSlotEntity(sceneSlot, overflow);
        int32 x           = ReadInt32(info, false);
        int32 y           = ReadInt32(info, false);
        if (target) {
            target->header.filter     = 0xFF;
            target->header.classID    = k;
            target->header.position.x = x;
            target->header.position.y = y;
        }
        for (int32 a = 1; a < attributeCount; ++a) {
            const EditableVar *attribute = &fileAttributes[a];
            ReadAttributeValue(info, attribute->type, attribute->active && target ? (uint8 *)target : nullptr, attribute->offset);
        }
    }
    if (e < entityCount)
        NoteFileCut(info);
}

// The filter pass: the scene slots whose filter matches the scene's are packed from slot 64 up, in
// slot order, then the overflow entities that pass behind them while room remains; text attributes
// follow their entities.
void FilterSceneEntities(EntityBase *overflow)
{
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

    for (int32 o = 0; o < OVERFLOW_ENTITY_COUNT; ++o) {
        newSlotOfOverflow[o] = -1;
        if (!overflow || !(overflow[o].header.filter & sceneInfo.filter) || write >= TEMPENTITY_START)
            continue;
        memcpy(&objectEntityList[write], &overflow[o], ENTITY_SIZE);
        newSlotOfOverflow[o] = (int16)write++;
    }

    MoveEntityStrings(newSlotOfScene, overflow, newSlotOfOverflow);
}

} // namespace

void Zelk::LoadSceneAssets()
{
    const SceneListEntry *entry = GetSelectedScene();
    char path[SCENE_PATH_SIZE];
    snprintf(path, sizeof(path), "Data/Stages/%s/Scene%.*s.bin", currentSceneFolder, entry ? (int32)sizeof(entry->id) : 0,
             entry ? entry->id : "");

    ResetSceneForLoad();

    FileInfo info;
    InitFileInfo(&info);
    if (!entry || !LoadFile(&info, path, FMODE_RB)) {
        ApplyGameXMLPalettes();
        return;
    }
    if ((uint32)ReadInt32(&info, false) != SCENE_SIGNATURE) {
        PrintLog(PRINT_NORMAL, "Refused %s: wrong signature, not a scene file", path);
        CloseFile(&info);
        return;
    }

    Seek_Cur(&info, 16);
    uint8 editorLength = ReadInt8(&info);
    Seek_Cur(&info, editorLength + 1);

    ReadSceneLayers(&info);

    uint32 filterHash[4];
    GenerateHashMD5(filterHash, "filter", 6);

    uint8 classCount = ReadInt8(&info);
    AllocateStorage(&editableVarList, EDITABLEVAR_COUNT * sizeof(EditableVar), DATASET_TMP, true);
    EntityBase *overflow = nullptr;
    AllocateStorage(&overflow, OVERFLOW_ENTITY_COUNT * ENTITY_SIZE, DATASET_TMP, true);

    int32 c = 0;
    for (; c < classCount && !FileEnded(&info); ++c) {
        uint32 classHash[4];
        ReadBytes(&info, classHash, sizeof(classHash));
        uint16 k = FindFileClass(classHash, c, path);

        uint8 attributeCount = ReadInt8(&info);
        ReadClassAttributes(&info, k, attributeCount, filterHash);
        ReadClassEntities(&info, k, attributeCount, overflow);
    }
    if (c < classCount)
        NoteFileCut(&info);

    if (FileCutShort(&info))
        PrintLog(PRINT_NORMAL, "%s is cut short at %d bytes: what lies past its end is not loaded", path, info.fileSize);

    FilterSceneEntities(overflow);
    // The object passes look at every slot again.
    MarkAllEntitySlotsLive();

    ReleaseBlock(&overflow);
    ReleaseBlock(&editableVarList);
    editableVarCount = 0;
    CloseFile(&info);

    ApplyGameXMLPalettes();
}
