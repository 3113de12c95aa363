#include "Zelk.hpp"

using namespace Zelk;

ObjectClass Zelk::objectClassList[OBJECT_COUNT];
int32 Zelk::objectClassCount = 0;
void *Zelk::globalVarsPtr = nullptr;
void (*Zelk::globalVarsInitCB)(void *globals) = nullptr;

EditableVar *Zelk::editableVarList = nullptr;
int32 Zelk::editableVarCount       = 0;

EntityBase Zelk::objectEntityList[ENTITY_COUNT];
CameraInfo Zelk::cameras[CAMERA_COUNT];
int32 Zelk::cameraCount = 0;
TypeGroupList Zelk::typeGroups[TYPEGROUP_COUNT];
DrawList Zelk::drawGroups[DRAWGROUP_COUNT];

namespace
{

// Class names are hashed as the engine's 1024-byte text scratch holds them: at most 1023 bytes.
#define CLASS_NAME_LIMIT (0x3FF)

inline Entity *SlotEntity(int32 slot) { return &objectEntityList[slot].header; }

inline uintptr_t EntityTableStart() { return (uintptr_t)objectEntityList; }
inline uintptr_t EntityTableEnd() { return (uintptr_t)objectEntityList + sizeof(objectEntityList); }

// Whether a whole entity header can be read at p without leaving the slot table.
inline bool EntityInTable(const void *p)
{
    uintptr_t address = (uintptr_t)p;
    return address >= EntityTableStart() && address + sizeof(Entity) <= EntityTableEnd();
}

// How many of a slot's bytes may be cleared or copied at p: a whole slot, but never past the end of
// the table when p lies inside it (game logic may hand over its own entity records too).
inline uint32 SlotBytesAt(const void *p)
{
    uintptr_t address = (uintptr_t)p;
    if (address >= EntityTableStart() && address < EntityTableEnd()) {
        uintptr_t left = EntityTableEnd() - address;
        return left < ENTITY_SIZE ? (uint32)left : ENTITY_SIZE;
    }
    return ENTITY_SIZE;
}

// The bytes cleared when an entity is created or reset: the class's size, cut to the slot, and never
// less than the header, so that a tiny class cannot inherit the old occupant's visibility, draw group
// or permanence.
inline uint32 ClearSizeFor(const ObjectClass *objectClass, const void *entity)
{
    uint32 size = objectClass ? objectClass->entityClassSize : ENTITY_SIZE;
    if (size > ENTITY_SIZE)
        size = ENTITY_SIZE;
    if (size < sizeof(Entity))
        size = sizeof(Entity);
    uint32 room = SlotBytesAt(entity);
    return size < room ? size : room;
}

// Runs a class's create with the mod layer's inheritance counter of the current level at 0, putting
// the counter back afterwards.
inline void RunCreateCallback(ObjectClass *objectClass, void *data)
{
    int32 level = inheritLevel;
    int32 saved = superLevels[level];
    superLevels[level] = 0;
    objectClass->create(data);
    superLevels[level] = saved;
}

// After an entity callback: the slot and entity that sceneInfo now names. An entity pointer that does
// not lie in the slot table falls back to the entity of the read-back slot; null when that slot is past
// the table too (the pass then ends, counting on from that slot).
inline Entity *ReadBackEntity(int32 *slot)
{
    *slot          = sceneInfo.entitySlot;
    Entity *entity = sceneInfo.entity;
    if (EntityInTable(entity))
        return entity;
    return *slot < ENTITY_COUNT ? SlotEntity(*slot) : nullptr;
}

inline void SetCurrentEntity(int32 slot)
{
    sceneInfo.entitySlot = (uint16)slot;
    sceneInfo.entity     = SlotEntity(slot);
}

inline void AddToDrawGroup(uint8 group, int32 slot)
{
    if (group >= DRAWGROUP_COUNT || slot >= ENTITY_COUNT)
        return;
    DrawList *list = &drawGroups[group];
    if ((uint32)list->entityCount < ENTITY_COUNT)
        list->entries[list->entityCount++] = (uint16)slot;
}

inline void AddToTypeGroup(uint32 group, int32 slot)
{
    TypeGroupList *list = &typeGroups[group];
    if ((uint32)list->entryCount < ENTITY_COUNT)
        list->entries[list->entryCount++] = (uint16)slot;
}

// Group 0, the class's group and the entity's extra group (256-259). An entity whose class index is 0
// (freed during this frame) is entered into group 0 once only.
inline void EnterTypeGroups(const Entity *entity, int32 slot)
{
    AddToTypeGroup(0, slot);
    if (entity->classID && entity->classID < TYPEGROUP_COUNT)
        AddToTypeGroup(entity->classID, slot);
    if (entity->group > 0xFF && entity->group < TYPEGROUP_COUNT)
        AddToTypeGroup(entity->group, slot);
}

inline void ClearDrawGroupEntries()
{
    for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) drawGroups[g].entityCount = 0;
}

inline void ClearTypeGroups()
{
    for (int32 g = 0; g < TYPEGROUP_COUNT; ++g) typeGroups[g].entryCount = 0;
}

inline int32 UsableCameraCount() { return cameraCount < 0 ? 0 : (cameraCount > CAMERA_COUNT ? CAMERA_COUNT : cameraCount); }

inline int64 Abs64(int64 value) { return value < 0 ? -value : value; }

// The camera tests of the activity modes, in 64 bits so that wide ranges and distant positions give the
// mathematical result.
inline bool32 InBoundsOfCamera(const CameraInfo *camera, const Vector2 *position, const Vector2 *range, bool testX, bool testY)
{
    if (testX && Abs64((int64)position->x - camera->position.x) > (int64)range->x + camera->offset.x)
        return false;
    if (testY && Abs64((int64)position->y - camera->position.y) > (int64)range->y + camera->offset.y)
        return false;
    return true;
}

inline bool32 InRadiusOfCamera(const CameraInfo *camera, const Vector2 *position, const Vector2 *range)
{
    int64 dx = Abs64((int64)position->x - camera->position.x) >> 16;
    int64 dy = Abs64((int64)position->y - camera->position.y) >> 16;
    return dx * dx + dy * dy <= (int64)range->x + camera->offset.x;
}

bool32 InRangeOfAnyCamera(const Vector2 *position, const Vector2 *range, uint8 mode)
{
    int32 count = UsableCameraCount();
    for (int32 c = 0; c < count; ++c) {
        const CameraInfo *camera = &cameras[c];
        bool32 inRange           = false;
        switch (mode) {
            case ACTIVE_BOUNDS: inRange = InBoundsOfCamera(camera, position, range, true, true); break;
            case ACTIVE_XBOUNDS: inRange = InBoundsOfCamera(camera, position, range, true, false); break;
            case ACTIVE_YBOUNDS: inRange = InBoundsOfCamera(camera, position, range, false, true); break;
            default: inRange = InRadiusOfCamera(camera, position, range); break;
        }
        if (inRange)
            return true;
    }
    return false;
}

// The activity test of normal and frozen play. A mode above 7 leaves inRange to game logic.
inline void TestActivity(Entity *entity)
{
    switch (entity->active) {
        case ACTIVE_NEVER:
        case ACTIVE_PAUSED: entity->inRange = false; break;
        case ACTIVE_ALWAYS:
        case ACTIVE_NORMAL: entity->inRange = true; break;
        case ACTIVE_BOUNDS:
        case ACTIVE_XBOUNDS:
        case ACTIVE_YBOUNDS:
        case ACTIVE_RBOUNDS: entity->inRange = InRangeOfAnyCamera(&entity->position, &entity->updateRange, entity->active); break;
        default: break;
    }
}

void RefreshCameras()
{
    int32 count = UsableCameraCount();
    for (int32 c = 0; c < count; ++c) {
        CameraInfo *camera = &cameras[c];
        if (!camera->targetPos)
            continue;
        if (camera->worldRelative) {
            camera->position = *camera->targetPos;
        }
        else {
            camera->position.x = (int32)((uint32)camera->targetPos->x << 16);
            camera->position.y = (int32)((uint32)camera->targetPos->y << 16);
        }
    }
}

// Static updates of the scene's classes whose record's active is one of the two values.
void RunStaticUpdates(uint8 activeA, uint8 activeB)
{
    for (int32 i = 0; i < sceneInfo.classCount && i < OBJECT_COUNT; ++i) {
        ObjectClass *objectClass = GetSceneClass((uint16)i);
        if (!objectClass || !objectClass->staticVars || !*objectClass->staticVars)
            continue;
        uint8 active = (*objectClass->staticVars)->active;
        if ((active == activeA || active == activeB) && objectClass->staticUpdate)
            objectClass->staticUpdate();
    }
}

inline void *StateData(int32 state) { return (void *)(intptr_t)state; }

inline bool32 RunsWhilePaused(uint8 active) { return active == ACTIVE_ALWAYS || active == ACTIVE_PAUSED; }

// The slot where CreateEntity places its entity, moving createSlot on when the search stepped.
int32 FindCreateSlot()
{
    int32 slot = sceneInfo.createSlot;
    if (slot >= ENTITY_COUNT)
        slot = TEMPENTITY_START;
    if (!SlotEntity(slot)->classID)
        return slot;

    int32 steps           = 0;
    int32 permanentPassed = 0;
    for (;;) {
        Entity *entity = SlotEntity(slot);
        if (!entity->classID && steps > 0)
            break;
        bool32 takeNext = false;
        if (entity->isPermanent) {
            takeNext = ++permanentPassed >= 0x100;
        }
        else if (steps >= 16) {
            break; // an occupied slot overwritten
        }
        slot = slot + 1 < ENTITY_COUNT ? slot + 1 : TEMPENTITY_START;
        ++steps;
        if (takeNext)
            break;
    }
    sceneInfo.createSlot = (uint16)slot;
    return slot;
}

// The foreach stack's depth (0 = no walk open), or -1 when the stack pointer is not in the stack.
inline int32 ForeachDepth()
{
    uintptr_t start   = (uintptr_t)foreachStackList;
    uintptr_t address = (uintptr_t)foreachStackPtr;
    if (address < start || address >= start + sizeof(foreachStackList) || (address - start) % sizeof(ForeachStackInfo))
        return -1;
    return (int32)((address - start) / sizeof(ForeachStackInfo));
}

// Opens a walk (a null entity pointer) or continues the innermost one. False when the walk cannot be
// opened (the stack is full) or there is no walk to continue.
inline bool32 StepForeach(bool32 start)
{
    int32 depth = ForeachDepth();
    if (start) {
        if (depth < 0 || depth + 1 >= FOREACH_STACK_COUNT)
            return false;
        ++foreachStackPtr;
        foreachStackPtr->cursor = 0;
    }
    else {
        if (depth <= 0)
            return false;
        ++foreachStackPtr->cursor;
    }
    return true;
}

inline void EndForeach()
{
    if (ForeachDepth() > 0)
        --foreachStackPtr;
}

// The walk over a type group: the first entry from the cursor on whose entity matches.
template <bool ByGroupField, typename T> bool32 WalkTypeGroup(uint16 group, T **entity)
{
    if (!entity || group >= TYPEGROUP_COUNT)
        return false;
    if (!StepForeach(!*entity))
        return false;

    const TypeGroupList *list = &typeGroups[group];
    int32 count               = list->entryCount < 0 ? 0 : (list->entryCount > ENTITY_COUNT ? ENTITY_COUNT : list->entryCount);
    for (int32 c = foreachStackPtr->cursor; c >= 0 && c < count; ++c) {
        uint16 slot = list->entries[c];
        if (slot >= ENTITY_COUNT)
            continue;
        Entity *candidate = SlotEntity(slot);
        if ((ByGroupField ? candidate->group : candidate->classID) == group) {
            foreachStackPtr->cursor = c;
            *entity                 = (T *)candidate;
            return true;
        }
    }
    EndForeach();
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Classes

ObjectClass *Zelk::GetSceneClass(uint16 classID)
{
    if (classID >= sceneInfo.classCount || classID >= OBJECT_COUNT)
        return nullptr;
    int32 id = stageObjectIDs[classID];
    if (id < 0 || id >= objectClassCount || id >= OBJECT_COUNT)
        return nullptr;
    return &objectClassList[id];
}

void Zelk::RegisterObject(Object **staticVars, const char *name, uint32 entityClassSize, uint32 staticClassSize, void (*update)(),
                          void (*lateUpdate)(), void (*staticUpdate)(), void (*draw)(), void (*create)(void *),
                          void (*stageLoad)(), void (*editorLoad)(), void (*editorDraw)(), void (*serialize)(),
                          void (*staticLoad)(Object *))
{
    // A null plain pointer becomes an empty callback.
    RegisterObject_STD(staticVars, name, entityClassSize, staticClassSize, update ? std::function<void()>(update) : nullptr,
                       lateUpdate ? std::function<void()>(lateUpdate) : nullptr,
                       staticUpdate ? std::function<void()>(staticUpdate) : nullptr, draw ? std::function<void()>(draw) : nullptr,
                       create ? std::function<void(void *)>(create) : nullptr, stageLoad ? std::function<void()>(stageLoad) : nullptr,
                       editorLoad ? std::function<void()>(editorLoad) : nullptr,
                       editorDraw ? std::function<void()>(editorDraw) : nullptr,
                       serialize ? std::function<void()>(serialize) : nullptr,
                       staticLoad ? std::function<void(Object *)>(staticLoad) : nullptr);
}

void Zelk::RegisterObject_STD(Object **staticVars, const char *name, uint32 entityClassSize, uint32 staticClassSize,
                              std::function<void()> update, std::function<void()> lateUpdate, std::function<void()> staticUpdate,
                              std::function<void()> draw, std::function<void(void *)> create, std::function<void()> stageLoad,
                              std::function<void()> editorLoad, std::function<void()> editorDraw,
                              std::function<void()> serialize, std::function<void(Object *)> staticLoad)
{
    if (objectClassCount < 0 || objectClassCount >= OBJECT_COUNT)
        return;

    // A class without a name is kept under the empty name, so nothing ever reads through a null name.
    if (!name)
        name = "";

    if (entityClassSize > ENTITY_SIZE)
        PrintLog(PRINT_NORMAL, "Class exceeds max entity memory: %s", name);

    ObjectClass *objectClass = &objectClassList[objectClassCount];
    GenerateHashMD5(objectClass->hash, name, (int32)strnlen(name, CLASS_NAME_LIMIT));
    objectClass->staticVars      = staticVars;
    objectClass->entityClassSize = entityClassSize;
    objectClass->staticClassSize = staticClassSize;
    objectClass->update          = std::move(update);
    objectClass->lateUpdate      = std::move(lateUpdate);
    objectClass->staticUpdate    = std::move(staticUpdate);
    objectClass->draw            = std::move(draw);
    objectClass->create          = std::move(create);
    objectClass->stageLoad       = std::move(stageLoad);
    objectClass->editorLoad      = std::move(editorLoad);
    objectClass->editorDraw      = std::move(editorDraw);
    objectClass->serialize       = std::move(serialize);
    objectClass->staticLoad      = std::move(staticLoad);
    // A fresh registration extends nothing, whatever the entry held before a reload; the mod layer sets
    // the parent afterwards when a mod extends a class.
    objectClass->inherited = nullptr;
    objectClassCount++;
    objectClass->name = name;
}

void Zelk::RegisterBuiltInClasses()
{
    RegisterObject((Object **)&DefaultObject, ":DefaultObject:", ENTITY_SIZE, sizeof(ObjectDefaultObject), DefaultObject_Update,
                   DefaultObject_LateUpdate, DefaultObject_StaticUpdate, DefaultObject_Draw, DefaultObject_Create,
                   DefaultObject_StageLoad, DefaultObject_EditorLoad, DefaultObject_EditorDraw, DefaultObject_Serialize,
                   DefaultObject_StaticLoad);
    RegisterObject((Object **)&DevOutput, ":DevOutput:", sizeof(EntityDevOutput), sizeof(ObjectDevOutput), DevOutput_Update,
                   DevOutput_LateUpdate, DevOutput_StaticUpdate, DevOutput_Draw, DevOutput_Create, DevOutput_StageLoad,
                   DevOutput_EditorLoad, DevOutput_EditorDraw, DevOutput_Serialize, DevOutput_StaticLoad);
}

void Zelk::RegisterGlobalVariables(void **globals, int32 size, void (*initCB)(void *globals))
{
    if (!globals)
        return;
    AllocateStorage(globals, size < 0 ? 0u : (uint32)size, DATASET_STG, true);
    // The remembered address is a registered owner of the block too, so it follows the block when the
    // stage pool is defragmented instead of pointing at whatever slides into its old place.
    globalVarsPtr = nullptr;
    CopyStorage((uint32 **)&globalVarsPtr, (uint32 **)globals);
    globalVarsInitCB = initCB;
}

void Zelk::SetEditableVar(uint8 type, const char *name, uint8 classID, int32 offset)
{
    if (!editableVarList || !name || editableVarCount < 0 || editableVarCount >= EDITABLEVAR_LIMIT)
        return;
    EditableVar *var = &editableVarList[editableVarCount];
    GenerateHashMD5(var->hash, name, (int32)strnlen(name, CLASS_NAME_LIMIT));
    var->offset = offset;
    var->active = true;
    var->type   = type;
    editableVarCount++;
}

// ---------------------------------------------------------------------------------------------
// Static variable files

namespace
{

struct StaticVarType {
    uint8 size;
    uint8 align;
};

// By type code: element size and the alignment the variable has in the record. Codes 0-6 can carry
// values in the file.
const StaticVarType staticVarTypes[13] = {
    { 1, 1 }, { 2, 2 }, { 4, 4 }, { 1, 1 }, { 2, 2 }, { 4, 4 }, { 4, 4 }, { 8, 8 }, { 8, 4 }, { 16, 8 }, { 32, 8 }, { 8, 2 }, { 18, 2 },
};
#define STATICVAR_VALUE_TYPES (7)
#define STATICVAR_TYPE_COUNT  (13)

inline int64 AlignUp(int64 offset, int64 align) { return (offset + align - 1) & ~(align - 1); }

} // namespace

void Zelk::LoadStaticVariables(uint8 *record, uint32 *hash, int32 offset, uint32 recordSize)
{
    if (!record || !hash || offset < 0)
        return;

    // 32 hexadecimal digits, the hash's bytes in memory order, each low nibble first.
    static const char digits[] = "0123456789ABCDEF";
    char hashName[33];
    const uint8 *bytes = (const uint8 *)hash;
    for (int32 i = 0; i < 16; ++i) {
        hashName[i * 2]     = digits[bytes[i] & 0xF];
        hashName[i * 2 + 1] = digits[bytes[i] >> 4];
    }
    hashName[32] = 0;

    char path[0x40];
    snprintf(path, sizeof(path), "Data/Objects/Static/%s.bin", hashName);

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    uint8 signature[4];
    ReadBytes(&info, signature, 4);
    if (memcmp(signature, "OBJ", 4) != 0) {
        CloseFile(&info);
        return;
    }

    // The position in the record, in 64 bits: counts from the file can move it far past any record.
    int64 position = offset;
    while (info.readPos < info.fileSize) {
        uint8 type   = ReadInt8(&info);
        uint32 count = (uint32)ReadInt32(&info, false);
        uint8 code   = type & 0x7F;

        if (!(type & 0x80)) {
            if (code < STATICVAR_TYPE_COUNT)
                position = AlignUp(position, staticVarTypes[code].align) + (int64)count * staticVarTypes[code].size;
            else
                PrintLog(PRINT_NORMAL, "Invalid data type: %d", code);
            continue;
        }

        uint32 valueCount = (uint32)ReadInt32(&info, false);
        if (code >= STATICVAR_VALUE_TYPES) {
            PrintLog(PRINT_NORMAL, "Invalid static variable type: %d", code);
            continue;
        }

        uint32 size   = staticVarTypes[code].size;
        position      = AlignUp(position, staticVarTypes[code].align);
        int64 bytes   = (int64)valueCount * size;
        int64 fileEnd = info.fileSize;
        if (bytes <= fileEnd - info.readPos) {
            // Whole values that fit in the record are read into it; the rest is skipped in the file. The
            // file's values are little-endian, as the record's are.
            int64 room      = position < (int64)recordSize ? ((int64)recordSize - position) / size : 0;
            int64 stored    = room < (int64)valueCount ? room : (int64)valueCount;
            int64 stepBytes = stored * size;
            if (stored > 0)
                ReadBytes(&info, record + position, (int32)stepBytes);
            if (bytes > stepBytes)
                Seek_Cur(&info, (int32)(bytes - stepBytes));
        }
        else {
            // The values run past the end of the file: nothing is read, and reading ends here.
            Seek_Set(&info, info.fileSize);
        }
        position += bytes;
    }

    CloseFile(&info);
}

void Zelk::RegisterStaticVariables(void **record, const char *name, uint32 size)
{
    if (!record || !name)
        return;
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strnlen(name, CLASS_NAME_LIMIT));
    AllocateStorage(record, size, DATASET_STG, true);
    if (*record)
        LoadStaticVariables((uint8 *)*record, hash, 0, size);
}

// ---------------------------------------------------------------------------------------------
// Per-frame processing

void Zelk::InitObjects()
{
    sceneInfo.entitySlot = 0;
    sceneInfo.createSlot = TEMPENTITY_START;
    cameraCount          = 0;

    for (int32 i = 0; i < sceneInfo.classCount && i < OBJECT_COUNT; ++i) {
        ObjectClass *objectClass = GetSceneClass((uint16)i);
        if (objectClass && objectClass->stageLoad)
            objectClass->stageLoad();
    }

    RunModCallbacks(MODCB_STAGELOADED, nullptr);

    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) {
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (!entity->classID)
            continue;
        ObjectClass *objectClass = GetSceneClass(entity->classID);
        if (objectClass && objectClass->create) {
            entity->interaction = true;
            objectClass->create(nullptr);
            ReadBackEntity(&slot);
        }
    }

    sceneInfo.state = STATE_RUNNING;

    if (!cameraCount)
        AddCamera(&screens[0].position, (int32)((uint32)screens[0].center.x << 16), (int32)((uint32)screens[0].center.y << 16), false);
}

void Zelk::ProcessObjects()
{
    ClearDrawGroupEntries();

    RunStaticUpdates(ACTIVE_ALWAYS, ACTIVE_NORMAL);
    RunModCallbacks(MODCB_STATICUPDATE, StateData(STATE_RUNNING));

    RefreshCameras();

    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) {
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (!entity->classID) {
            entity->inRange = false;
            continue;
        }

        TestActivity(entity);
        if (!entity->inRange)
            continue;

        ObjectClass *objectClass = GetSceneClass(entity->classID);
        if (objectClass && objectClass->update) {
            objectClass->update();
            entity = ReadBackEntity(&slot);
            if (!entity)
                continue;
        }
        AddToDrawGroup(entity->drawGroup, slot);
    }

    RunModCallbacks(MODCB_UPDATE, StateData(STATE_RUNNING));

    ClearTypeGroups();
    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) {
        const Entity *entity = SlotEntity(slot);
        if (entity->inRange && entity->interaction)
            EnterTypeGroups(entity, slot);
    }

    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) {
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (entity->inRange) {
            ObjectClass *objectClass = GetSceneClass(entity->classID);
            if (objectClass && objectClass->lateUpdate) {
                objectClass->lateUpdate();
                entity = ReadBackEntity(&slot);
            }
        }
        if (entity)
            entity->onScreen = 0;
    }

    RunModCallbacks(MODCB_LATEUPDATE, StateData(STATE_RUNNING));
}

void Zelk::ProcessPausedObjects()
{
    ClearDrawGroupEntries();

    RunStaticUpdates(ACTIVE_ALWAYS, ACTIVE_PAUSED);
    RunModCallbacks(MODCB_STATICUPDATE, StateData(STATE_PAUSED));

    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) {
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (!entity->classID) {
            entity->inRange = false;
            continue;
        }
        if (!RunsWhilePaused(entity->active))
            continue;

        ObjectClass *objectClass = GetSceneClass(entity->classID);
        if (objectClass && objectClass->update) {
            objectClass->update();
            entity = ReadBackEntity(&slot);
            if (!entity)
                continue;
        }
        AddToDrawGroup(entity->drawGroup, slot);
    }

    RunModCallbacks(MODCB_UPDATE, StateData(STATE_PAUSED));

    // The type groups of the last normal or frozen frame stay in place.

    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) {
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (RunsWhilePaused(entity->active)) {
            ObjectClass *objectClass = GetSceneClass(entity->classID);
            if (objectClass && objectClass->lateUpdate) {
                objectClass->lateUpdate();
                entity = ReadBackEntity(&slot);
            }
        }
        if (entity)
            entity->onScreen = 0;
    }

    RunModCallbacks(MODCB_LATEUPDATE, StateData(STATE_PAUSED));
}

void Zelk::ProcessFrozenObjects()
{
    ClearDrawGroupEntries();

    RunStaticUpdates(ACTIVE_ALWAYS, ACTIVE_PAUSED);
    RunModCallbacks(MODCB_STATICUPDATE, StateData(STATE_FROZEN));

    RefreshCameras();

    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) {
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (!entity->classID) {
            entity->inRange = false;
            continue;
        }

        TestActivity(entity);
        if (!entity->inRange)
            continue;

        if (entity->active == ACTIVE_ALWAYS) {
            ObjectClass *objectClass = GetSceneClass(entity->classID);
            if (objectClass && objectClass->update) {
                objectClass->update();
                entity = ReadBackEntity(&slot);
                if (!entity)
                    continue;
            }
        }
        AddToDrawGroup(entity->drawGroup, slot);
    }

    RunModCallbacks(MODCB_UPDATE, StateData(STATE_FROZEN));

    // One pass: late updates and the type groups together.
    ClearTypeGroups();
    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) {
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (entity->inRange) {
            if (RunsWhilePaused(entity->active)) {
                ObjectClass *objectClass = GetSceneClass(entity->classID);
                if (objectClass && objectClass->lateUpdate) {
                    objectClass->lateUpdate();
                    entity = ReadBackEntity(&slot);
                }
            }
            if (entity && entity->interaction && slot < ENTITY_COUNT)
                EnterTypeGroups(entity, slot);
        }
        if (entity)
            entity->onScreen = 0;
    }

    RunModCallbacks(MODCB_LATEUPDATE, StateData(STATE_FROZEN));
}

// ---------------------------------------------------------------------------------------------
// Creation, reset and copy

Entity *Zelk::CreateEntity(uint16 classID, void *data, int32 x, int32 y)
{
    ObjectClass *objectClass = GetSceneClass(classID);
    Entity *entity           = SlotEntity(FindCreateSlot());

    memset(entity, 0, ClearSizeFor(objectClass, entity));
    entity->position.x  = x;
    entity->position.y  = y;
    entity->interaction = true;

    if (objectClass && objectClass->create) {
        Entity *previous = sceneInfo.entity;
        sceneInfo.entity = entity;
        RunCreateCallback(objectClass, data);
        entity->classID  = classID;
        sceneInfo.entity = previous;
    }
    else {
        // Also an index that names no class: the entity exists, and nothing ever runs for it.
        entity->classID = classID;
        entity->active  = ACTIVE_NORMAL;
        entity->visible = true;
    }
    return entity;
}

void Zelk::ResetEntity(Entity *entity, uint16 classID, void *data)
{
    if (!entity)
        return;

    ObjectClass *objectClass = GetSceneClass(classID);
    memset(entity, 0, ClearSizeFor(objectClass, entity));

    if (objectClass && objectClass->create) {
        Entity *previous    = sceneInfo.entity;
        sceneInfo.entity    = entity;
        entity->interaction = true;
        RunCreateCallback(objectClass, data);
        // The class index goes to the entity the callback left current: this one, or another slot.
        if (sceneInfo.entity == entity || EntityInTable(sceneInfo.entity))
            sceneInfo.entity->classID = classID;
        sceneInfo.entity = previous;
    }
    entity->classID = classID;
}

void Zelk::ResetEntitySlot(uint16 slot, uint16 classID, void *data)
{
    if (slot >= ENTITY_COUNT)
        slot = ENTITY_COUNT - 1;
    Entity *entity = SlotEntity(slot);

    ObjectClass *objectClass = GetSceneClass(classID);
    memset(entity, 0, ClearSizeFor(objectClass, entity));

    if (objectClass && objectClass->create) {
        Entity *previous    = sceneInfo.entity;
        sceneInfo.entity    = entity;
        entity->interaction = true;
        RunCreateCallback(objectClass, data);
        sceneInfo.entity = previous;
    }
    entity->classID = classID;
}

void Zelk::CopyEntity(void *dst, void *src, bool32 clearSrc)
{
    if (!dst || !src)
        return;
    uint32 dstRoom = SlotBytesAt(dst);
    uint32 srcRoom = SlotBytesAt(src);
    memmove(dst, src, dstRoom < srcRoom ? dstRoom : srcRoom);
    if (clearSrc)
        memset(src, 0, srcRoom);
}

// ---------------------------------------------------------------------------------------------
// Queries and walks

EntityBase *Zelk::GetEntity(uint16 slot) { return &objectEntityList[slot < ENTITY_COUNT ? slot : ENTITY_COUNT - 1]; }

uint16 Zelk::GetEntitySlot(EntityBase *entity)
{
    uintptr_t address = (uintptr_t)entity;
    if (address < EntityTableStart() || address >= EntityTableEnd())
        return 0;
    return (uint16)((address - EntityTableStart()) / ENTITY_SIZE);
}

int32 Zelk::GetEntityCount(uint16 classID, bool32 isActive)
{
    if (classID > 0xFF)
        return 0;
    if (isActive)
        return typeGroups[classID].entryCount;

    int32 count = 0;
    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) count += SlotEntity(slot)->classID == classID;
    return count;
}

bool32 Zelk::GetActiveEntities(uint16 group, Entity **entity) { return WalkTypeGroup<false>(group, entity); }

bool32 Zelk::GetGroupEntities(uint16 group, void **entity) { return WalkTypeGroup<true>(group, entity); }

bool32 Zelk::GetAllEntities(uint16 classID, Entity **entity)
{
    if (!entity || classID >= OBJECT_COUNT)
        return false;
    if (!StepForeach(!*entity))
        return false;

    for (int32 slot = foreachStackPtr->cursor; slot >= 0 && slot < ENTITY_COUNT; ++slot) {
        Entity *candidate = SlotEntity(slot);
        if (candidate->classID == classID) {
            foreachStackPtr->cursor = slot;
            *entity                 = candidate;
            return true;
        }
    }
    EndForeach();
    return false;
}

void Zelk::BreakForeachLoop() { EndForeach(); }

uint16 Zelk::FindObject(const char *name)
{
    if (!name)
        return 0;
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strnlen(name, CLASS_NAME_LIMIT));
    for (int32 i = 0; i < sceneInfo.classCount && i < OBJECT_COUNT; ++i) {
        const ObjectClass *objectClass = GetSceneClass((uint16)i);
        if (objectClass && HashMD5Equal(objectClass->hash, hash))
            return (uint16)i;
    }
    return 0;
}

bool32 Zelk::CheckOnScreen(Entity *entity, Vector2 *range)
{
    if (!entity)
        return false;
    return CheckPosOnScreen(&entity->position, range ? range : &entity->updateRange);
}

bool32 Zelk::CheckPosOnScreen(Vector2 *position, Vector2 *range)
{
    if (!position || !range)
        return false;
    return InRangeOfAnyCamera(position, range, ACTIVE_BOUNDS);
}

void Zelk::AddCamera(Vector2 *targetPos, int32 offsetX, int32 offsetY, bool32 worldRelative)
{
    if (cameraCount < 0 || cameraCount >= CAMERA_COUNT)
        return;
    CameraInfo *camera    = &cameras[cameraCount++];
    camera->targetPos     = targetPos;
    camera->offset.x      = offsetX;
    camera->offset.y      = offsetY;
    camera->worldRelative = worldRelative;
}

void Zelk::ClearStageObjects()
{
    for (int32 i = 0; i < sceneInfo.classCount && i < OBJECT_COUNT; ++i) {
        ObjectClass *objectClass = GetSceneClass((uint16)i);
        if (objectClass && objectClass->staticVars)
            *objectClass->staticVars = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Draw groups

void (*Zelk::drawAchievementsCB)() = nullptr;

namespace
{

inline int32 DrawListCount(const DrawList *list)
{
    return list->entityCount < 0 ? 0 : (list->entityCount > ENTITY_COUNT ? ENTITY_COUNT : list->entityCount);
}

// Orders a group's entries by depth, highest first; equal depths keep the order they entered in. The
// depths are read once into a scratch table beside the list, then the list is sorted in place.
void SortDrawList(DrawList *list, int32 count)
{
    static int32 depths[ENTITY_COUNT];
    uint16 *entries = list->entries;
    for (int32 n = 0; n < count; ++n) depths[n] = entries[n] < ENTITY_COUNT ? SlotEntity(entries[n])->zdepth : 0;

    // Insertion sort: stable, in place, and linear for a list that is already in order.
    for (int32 n = 1; n < count; ++n) {
        const int32 depth = depths[n];
        const uint16 slot = entries[n];
        int32 m           = n;
        while (m > 0 && depths[m - 1] < depth) {
            depths[m]  = depths[m - 1];
            entries[m] = entries[m - 1];
            --m;
        }
        depths[m]  = depth;
        entries[m] = slot;
    }
}

void DrawGroupEntities(DrawList *list, int32 screenID)
{
    for (int32 n = 0; n < DrawListCount(list); ++n) {
        const uint16 slot = list->entries[n];
        if (slot >= ENTITY_COUNT)
            continue;
        validDraw = false;
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (!entity->visible)
            continue;

        ObjectClass *objectClass = GetSceneClass(entity->classID);
        if (objectClass && objectClass->draw)
            objectClass->draw();
        if (n == DrawListCount(list) - 1 && drawAchievementsCB)
            drawAchievementsCB();

        if (validDraw && EntityInTable(sceneInfo.entity))
            sceneInfo.entity->onScreen |= (uint8)(1 << screenID);
    }
}

void DrawGroupLayers(const DrawList *list)
{
    int32 count = list->layerCount < 0 ? 0 : (list->layerCount > DRAWLAYER_COUNT ? DRAWLAYER_COUNT : list->layerCount);
    for (int32 l = 0; l < count; ++l) {
        if (list->layerDrawList[l] >= LAYER_COUNT)
            continue;
        TileLayer *layer = &tileLayers[list->layerDrawList[l]];
        RunModCallbacks(MODCB_SCANLINE, (void *)layer->scanlineCallback);
        if (layer->scanlineCallback)
            layer->scanlineCallback(scanlines);
        else
            ProcessParallax(layer);

        switch (layer->type) {
            case LAYER_HSCROLL: DrawLayerHScroll(layer); break;
            case LAYER_VSCROLL: DrawLayerVScroll(layer); break;
            case LAYER_ROTOZOOM: DrawLayerRotozoom(layer); break;
            case LAYER_BASIC: DrawLayerBasic(layer); break;
            default: break;
        }
    }
}

// Whether an overlay shows this entity: visible ones always, the others when bit 1 of the switch is set.
inline bool32 OverlayShows(const Entity *entity, uint8 overlaySwitch) { return entity->visible || (overlaySwitch & 2); }

inline int32 Sum32(int32 a, int32 b) { return (int32)((uint32)a + (uint32)b); }

void DrawUpdateRange(const Entity *entity, const ScreenInfo *screen)
{
    const uint32 colour = 0x0000FF;
    const int32 x = entity->position.x, y = entity->position.y;
    const int32 rx = entity->updateRange.x, ry = entity->updateRange.y;
    switch (entity->active) {
        case ACTIVE_ALWAYS:
        case ACTIVE_NORMAL:
        case ACTIVE_PAUSED: DrawRectangle(x, y, 0x10000, 0x10000, colour, 0xFF, INK_NONE, false); break;
        case ACTIVE_BOUNDS: {
            const int32 left = Sum32(x, -rx), right = Sum32(x, rx), top = Sum32(y, -ry), bottom = Sum32(y, ry);
            DrawLine(left, top, right, top, colour, 0xFF, INK_NONE, false);
            DrawLine(right, top, right, bottom, colour, 0xFF, INK_NONE, false);
            DrawLine(right, bottom, left, bottom, colour, 0xFF, INK_NONE, false);
            DrawLine(left, bottom, left, top, colour, 0xFF, INK_NONE, false);
            break;
        }
        case ACTIVE_XBOUNDS: {
            const int32 top = (int32)((uint32)screen->position.y << 16);
            const int32 bottom = (int32)((uint32)(screen->position.y + screen->size.y) << 16);
            DrawLine(Sum32(x, -rx), top, Sum32(x, -rx), bottom, colour, 0xFF, INK_NONE, false);
            DrawLine(Sum32(x, rx), top, Sum32(x, rx), bottom, colour, 0xFF, INK_NONE, false);
            break;
        }
        case ACTIVE_YBOUNDS: {
            const int32 left = (int32)((uint32)screen->position.x << 16);
            const int32 right = (int32)((uint32)(screen->position.x + screen->size.x) << 16);
            DrawLine(left, Sum32(y, -ry), right, Sum32(y, -ry), colour, 0xFF, INK_NONE, false);
            DrawLine(left, Sum32(y, ry), right, Sum32(y, ry), colour, 0xFF, INK_NONE, false);
            break;
        }
        case ACTIVE_RBOUNDS: DrawCircleOutline(x, y, rx >> 16, (rx >> 16) + 1, colour, 0xFF, INK_NONE, false); break;
        default: break;
    }
}

void DrawEntityInfo(const Entity *entity, const ScreenInfo *screen)
{
    const ObjectClass *objectClass = GetSceneClass(entity->classID);
    const char *name               = objectClass && objectClass->name ? objectClass->name : "";
    char text[0x100];
    snprintf(text, sizeof(text), "%s\nx: %g\ny: %g", name, (double)(entity->position.x / 65536.0f), (double)(entity->position.y / 65536.0f));
    DrawDevString(text, (entity->position.x >> 16) - screen->position.x, (entity->position.y >> 16) - screen->position.y, 0, 0xF0F0F0);
}

// The overlays that walk the visible groups' entries: update ranges, then entity information.
void DrawEntityOverlays(const ScreenInfo *screen)
{
    for (int32 pass = 0; pass < 2; ++pass) {
        const uint8 overlaySwitch = pass ? engine.showObjInfo : engine.showObjRange;
        if (!overlaySwitch)
            continue;
        for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) {
            if (!engine.drawGroupVisible[g])
                continue;
            const DrawList *list = &drawGroups[g];
            for (int32 n = 0; n < DrawListCount(list); ++n) {
                if (list->entries[n] >= ENTITY_COUNT)
                    continue;
                const Entity *entity = SlotEntity(list->entries[n]);
                if (!OverlayShows(entity, overlaySwitch))
                    continue;
                if (pass)
                    DrawEntityInfo(entity, screen);
                else
                    DrawUpdateRange(entity, screen);
            }
        }
    }
}

void DrawDebugHitboxes()
{
    const int32 count = debugHitboxCount < 0 ? 0 : (debugHitboxCount > DEBUG_HITBOX_COUNT ? DEBUG_HITBOX_COUNT : debugHitboxCount);
    const int32 pixel = 0x10000;
    for (int32 d = 0; d < count; ++d) {
        const DebugHitbox *record = &debugHitboxList[d];
        const Hitbox &box         = record->hitbox;
        const int32 x = Sum32(record->position.x, (int32)((uint32)(int32)box.left << 16));
        const int32 y = Sum32(record->position.y, (int32)((uint32)(int32)box.top << 16));
        const int32 w = (int32)((uint32)abs(box.right - box.left) << 16);
        const int32 h = (int32)((uint32)abs(box.bottom - box.top) << 16);
        const uint8 sides = record->collision;

        switch (record->type) {
            case H_TYPE_TOUCH:
                DrawRectangle(x, y, w, h, sides ? 0x808000 : 0xFF0000, 0x60, INK_ALPHA, false);
                break;
            case H_TYPE_CIRCLE:
                DrawCircle(record->position.x, record->position.y, box.left, sides ? 0x808000 : 0xFF0000, 0x60, INK_ALPHA, false);
                break;
            case H_TYPE_BOX:
            case H_TYPE_PLATFORM: {
                const bool32 box2 = record->type == H_TYPE_BOX;
                DrawRectangle(x, y, w, h, box2 ? 0x0000FF : 0x00FF00, 0x60, INK_ALPHA, false);
                if (sides & 1)
                    DrawRectangle(x, y, w, pixel, 0xFFFF00, 0xC0, INK_ALPHA, false);
                if (sides & 8)
                    DrawRectangle(x, Sum32(y, h), w, pixel, 0xFFFF00, 0xC0, INK_ALPHA, false);
                if (box2) {
                    // Side strips start below a top strip and stop above a bottom strip.
                    const int32 sideY = (sides & 1) ? Sum32(y, pixel) : y;
                    const int32 sideH = (int32)((uint32)h - ((sides & 1) ? pixel : 0) - ((sides & 8) ? pixel : 0));
                    if (sides & 2)
                        DrawRectangle(x, sideY, pixel, sideH, 0xFFFF00, 0xC0, INK_ALPHA, false);
                    if (sides & 4)
                        DrawRectangle(Sum32(x, w), sideY, pixel, sideH, 0xFFFF00, 0xC0, INK_ALPHA, false);
                }
                break;
            }
            default: break;
        }
    }
}

void DrawPaletteOverlay()
{
    for (int32 b = 0; b < PALETTE_BANK_COUNT; ++b) {
        for (int32 c = 0; c < PALETTE_BANK_SIZE; ++c) {
            const uint32 p      = fullPalette[b][c];
            const uint32 colour = ((p & 0xF800) << 8) | ((p & 0x7E0) << 5) | ((p & 0x1F) << 3);
            const int32 x       = videoSettings.pixWidth - 128 + (b & 3) * 32 + (c & 15) * 2;
            const int32 y       = 176 + (b >> 2) * 32 + (c >> 4) * 2;
            DrawRectangle(x, y, 2, 2, colour, 0xFF, INK_NONE, true);
        }
    }
}

// Widens the clip rectangle back to the whole screen after a group.
inline void ResetClipBounds(ScreenInfo *screen)
{
    if (screen->clipBoundX1 > 0)
        screen->clipBoundX1 = 0;
    if (screen->clipBoundY1 > 0)
        screen->clipBoundY1 = 0;
    if (screen->clipBoundX2 < screen->size.x)
        screen->clipBoundX2 = screen->size.x < 0 ? 0 : screen->size.x;
    if (screen->clipBoundY2 < screen->size.y)
        screen->clipBoundY2 = screen->size.y < 0 ? 0 : screen->size.y;
}

} // namespace

void Zelk::ProcessObjectDrawLists()
{
    if ((sceneInfo.state & ~STATE_STEP) == STATE_LOAD)
        return;

    const int32 screenCount =
        videoSettings.screenCount < 0 ? 0 : (videoSettings.screenCount > SCREEN_COUNT ? SCREEN_COUNT : videoSettings.screenCount);
    for (int32 s = 0; s < screenCount; ++s) {
        ScreenInfo *screen        = &screens[s];
        currentScreen             = screen;
        sceneInfo.currentScreenID = s;

        for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) drawGroups[g].layerCount = 0;
        for (int32 l = 0; l < LAYER_COUNT; ++l) {
            const uint8 group = tileLayers[l].drawGroup[s];
            if (group < DRAWGROUP_COUNT)
                drawGroups[group].layerDrawList[drawGroups[group].layerCount++] = (uint16)l;
        }

        for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) {
            sceneInfo.currentDrawGroup = g;
            if (!engine.drawGroupVisible[g])
                continue;
            DrawList *list = &drawGroups[g];

            if (list->hookCB)
                list->hookCB();
            if (list->sorted && DrawListCount(list) >= 2)
                SortDrawList(list, DrawListCount(list));

            DrawGroupEntities(list, s);
            DrawGroupLayers(list);
            RunModCallbacks(MODCB_DRAWGROUP, (void *)(intptr_t)g);

            // The callbacks may have pointed currentScreen elsewhere; the group's clip belongs to screen s.
            ResetClipBounds(screen);
        }

        currentScreen = screen;
        DrawEntityOverlays(screen);
        if (showHitboxes)
            DrawDebugHitboxes();
        if (engine.showPalettes)
            DrawPaletteOverlay();
    }
}

void Zelk::AddDrawListRef(uint8 drawGroup, uint16 entitySlot)
{
    if (drawGroup < DRAWGROUP_COUNT)
        AddToDrawGroup(drawGroup, entitySlot);
}

uint16 Zelk::GetDrawListRefSlot(uint8 drawGroup, uint16 listPos)
{
    if (drawGroup >= DRAWGROUP_COUNT || listPos >= DrawListCount(&drawGroups[drawGroup]))
        return 0;
    return drawGroups[drawGroup].entries[listPos];
}

Entity *Zelk::GetDrawListRef(uint8 drawGroup, uint16 listPos)
{
    if (drawGroup >= DRAWGROUP_COUNT || listPos >= DrawListCount(&drawGroups[drawGroup]))
        return nullptr;
    uint16 slot = drawGroups[drawGroup].entries[listPos];
    return slot < ENTITY_COUNT ? SlotEntity(slot) : nullptr;
}

void Zelk::SetDrawGroupProperties(uint8 drawGroup, bool32 sorted, void (*hookCB)())
{
    if (drawGroup >= DRAWGROUP_COUNT)
        return;
    drawGroups[drawGroup].sorted = sorted;
    drawGroups[drawGroup].hookCB = hookCB;
}

void Zelk::SwapDrawListEntries(uint8 drawGroup, uint16 slot1, uint16 slot2, uint16 count)
{
    if (drawGroup >= DRAWGROUP_COUNT)
        return;
    DrawList *list    = &drawGroups[drawGroup];
    const int32 total = DrawListCount(list);
    const int32 n     = count > 0 && count <= total ? count : total;
    int32 index1 = -1, index2 = -1;
    for (int32 i = 0; i < n; ++i) {
        if (list->entries[i] == slot1)
            index1 = i;
        if (list->entries[i] == slot2)
            index2 = i;
    }
    if (index1 < 0 || index2 < 0 || index1 >= index2)
        return;
    list->entries[index1] = slot2;
    list->entries[index2] = slot1;
}
