// Scene lists and scene folders: scene selection, StageConfig.bin, static records and folder loads.
#include "scene/Scene.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/Scene3D.hpp"
#include "graphics/Sprite.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/SceneFormats.hpp"
#include "scene/SceneLocal.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

SceneInfo Zelk::sceneInfo;
char Zelk::currentSceneFolder[0x10];
char Zelk::currentSceneID[0x10];
bool32 Zelk::forceHardReset = false;
int32 Zelk::stageObjectIDs[OBJECT_COUNT];
int32 Zelk::globalObjectIDs[OBJECT_COUNT];
int32 Zelk::globalObjectCount = 0;

uint16 Zelk::stagePalette[8][0x100];
uint16 Zelk::activeStageRows[8];
SceneHooks Zelk::sceneHooks = {};

void Zelk::RaiseModEvent(int32 event, void *data)
{
    if (sceneHooks.raiseModEvent)
        sceneHooks.raiseModEvent(event, data);
}

namespace
{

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

        RaiseModEvent(MODCB_STATICLOADED, objectClass);
        if (sceneHooks.registerModStaticRecords)
            sceneHooks.registerModStaticRecords(objectClass);

        // The callbacks may have moved the record (a compaction of the stage pool) or dropped it.
        Object *record = *objectClass->staticVars;
        if (!record)
            continue;
        record->classID = (uint16)i;
        if (i >= 2)
            record->active = ACTIVE_NORMAL;
    }
}

// Appends the registered classes with this name hash to the scene class list; false when no class
// has that name.
bool32 AppendSceneClasses(const uint32 *hash)
{
    bool32 found     = false;
    int32 classCount = objectClassCount < OBJECT_COUNT ? objectClassCount : OBJECT_COUNT;
    for (int32 o = 0; o < classCount && sceneInfo.classCount < OBJECT_COUNT; ++o) {
        if (HashMD5Equal(objectClassList[o].hash, hash)) {
            stageObjectIDs[sceneInfo.classCount++] = o;
            found = true;
        }
    }
    return found;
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

    if ((uint32)ReadInt32(&info, false) != STAGECONFIG_SIGNATURE) {
        PrintLog(PRINT_NORMAL, "Refused %s: wrong signature, not a scene folder configuration", path);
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
        // The commonest slip in a new game: a class the folder names that the logic never registered.
        if (!AppendSceneClasses(hash))
            PrintLog(PRINT_NORMAL, "Object class \"%s\" named in %s is not registered by the game logic", name, path);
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
                row[c] = PackRGB565(rgb[0], rgb[1], rgb[2]);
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

// Everything a new scene folder drops: the assets that are not global (each kind's stage slots; the
// sound effects stop every channel playing one as well), the scene classes' static records and the
// draw groups.
void ClearStageAssets()
{
    for (int32 k = 0; k < pooledAssetKindCount; ++k) pooledAssetKinds[k]->dropStageSlots();
    ClearStageObjects();

    memset(drawGroups, 0, sizeof(drawGroups));
}

} // namespace

const PooledAssetKind *const Zelk::pooledAssetKinds[] = {
    &spriteAnimationAssets, &sheetAssets, &meshAssets, &scene3DAssets, &soundEffectAssets,
};
const int32 Zelk::pooledAssetKindCount = (int32)(sizeof(pooledAssetKinds) / sizeof(pooledAssetKinds[0]));

void Zelk::DropOwner(StorageDataSets set, void **owner) { RetargetOwners(set, owner, sizeof(void *), nullptr); }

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
    RaiseModEvent(MODCB_SCENEFOLDERLOAD, nullptr);

    sceneInfo.timeCounter  = 0;
    sceneInfo.milliseconds = 0;
    sceneInfo.seconds      = 0;
    sceneInfo.minutes      = 0;
    for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) {
        drawGroups[g].entityCount = 0;
        drawGroups[g].layerCount  = 0;
    }
    for (int32 g = 0; g < TYPEGROUP_COUNT; ++g) typeGroups[g].entryCount = 0;
    if (sceneHooks.clearViewableVariables)
        sceneHooks.clearViewableVariables();
    tintLookupTable = nullptr;
    ForgetMissingSfxNames();

    ResetTileLayers(LAYER_NODRAW);

    // sceneInfo is game logic's to write: a position that names no scene loads nothing.
    const SceneListEntry *entry   = GetSelectedScene();
    const SceneListInfo *category = GetSelectedCategory();
    if (!entry)
        return;
    const char *categoryName = "";
    int32 categoryLength     = 0;
    // The scene list lives in the stage pool: compacting the pool may move it, so the selected
    // entry is looked up again afterwards.
    auto compactStagePool = [&]() {
        DefragmentAndGarbageCollectStorage(DATASET_STG);
        entry          = GetSelectedScene();
        category       = GetSelectedCategory();
        categoryName   = category ? category->name : "";
        categoryLength = category ? (int32)sizeof(category->name) : 0;
    };

    if (strncmp(currentSceneFolder, entry->folder, sizeof(entry->folder)) != 0 || forceHardReset) {
        ClearStageAssets();

        compactStagePool();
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
        compactStagePool();
        sceneInfo.filter = entry->filter;
        PrintLog(PRINT_NORMAL, "Reloading Scene \"%.*s - %.*s\" with filter %d", categoryLength, categoryName,
                 (int32)sizeof(entry->name), entry->name, entry->filter);
    }

    // Also after a wrongly signed StageConfig.bin: a hook must never keep the address of a record the
    // folder change dropped.
    if (sceneHooks.bindObjectHooks)
        sceneHooks.bindObjectHooks();
}

// ---- the scene list ----

// A new block is taken into a stand-in owner first: taking it may compact the stage pool, and the old
// array must stay owned (and so be moved, not dropped) until its entries are copied over. The sceneInfo
// field then becomes the block's registered owner and the stand-in lets go.
static void *resizedSceneArray = nullptr;

static bool32 ResizePooledArray(void **owner, int32 *length, int32 count, int32 limit, uint32 stride)
{
    if (count < 0 || count > limit)
        return false;

    AllocateStorage(&resizedSceneArray, (uint32)count * stride, DATASET_STG, true);
    if (!resizedSceneArray)
        return false;

    // An owner left pointing into a pool that was emptied under it may overlap the new block.
    int32 kept = *owner ? (*length < count ? *length : count) : 0;
    if (kept > 0)
        memmove(resizedSceneArray, *owner, (size_t)kept * stride);

    CopyStorage((uint32 **)owner, (uint32 **)&resizedSceneArray);
    resizedSceneArray = nullptr;
    *length           = count;
    return true;
}

bool32 Zelk::ResizeSceneList(int32 count)
{
    return ResizePooledArray((void **)&sceneInfo.listData, &sceneListLength, count, SCENELIST_ENTRY_LIMIT, sizeof(SceneListEntry));
}

bool32 Zelk::ResizeSceneCategories(int32 count)
{
    return ResizePooledArray((void **)&sceneInfo.listCategory, &categoryListLength, count, SCENELIST_CATEGORY_LIMIT,
                             sizeof(SceneListInfo));
}

void Zelk::FillCommandLineScene(SceneListEntry *entry)
{
    strcpy(entry->name, "_ZELK_SCENE");
    GenerateHashMD5(entry->hash, entry->name, 11);
    memcpy(entry->folder, currentSceneFolder, strnlen(currentSceneFolder, sizeof(entry->folder) - 1));
    memcpy(entry->id, currentSceneID, strnlen(currentSceneID, sizeof(entry->id) - 1));
    entry->filter            = sceneInfo.filter;
    sceneInfo.activeCategory = 0;
}
