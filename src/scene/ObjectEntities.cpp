// Entities, cameras and the activity tests, one frame of object processing, creation, and the walks.
#include "core/EngineState.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/ObjectLocal.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;

EntityBase Zelk::objectEntityList[ENTITY_COUNT];
CameraInfo Zelk::cameras[CAMERA_COUNT];
int32 Zelk::cameraCount = 0;
TypeGroupList Zelk::typeGroups[TYPEGROUP_COUNT];
// Every slot is visited until a pass has found it empty and at rest.
uint64 Zelk::liveEntitySlots[ENTITY_COUNT / 64] = {
    ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull,
    ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull,
};
static_assert(ENTITY_COUNT / 64 == 37);

namespace
{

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

// Runs a class's create, through the mod layer when one is installed (it counts the Super calls of
// the create afresh).
inline void RunCreateCallback(ObjectClass *objectClass, void *data)
{
    if (sceneHooks.runCreate)
        sceneHooks.runCreate(objectClass, data);
    else
        objectClass->create(data);
}

// After an entity callback: the slot and entity that sceneInfo now names. An entity pointer that does
// not lie in the slot table falls back to the entity of the read-back slot; null when that slot is past
// the table too (the pass then ends, counting on from that slot).
inline Entity *ReadBackEntity(int32 *slot)
{
    *slot          = sceneInfo.entitySlot;
    Entity *entity = sceneInfo.entity;
    MarkEntitySlotLive(*slot);
    if (EntityInTable(entity))
        return entity;
    return *slot < ENTITY_COUNT ? SlotEntity(*slot) : nullptr;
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

// The first slot from `slot` on that the passes visit, or ENTITY_COUNT.
inline int32 NextLiveSlot(int32 slot)
{
    while (slot < ENTITY_COUNT) {
        const uint64 bits = liveEntitySlots[slot >> 6] >> (slot & 63);
        if (bits)
            return slot + __builtin_ctzll(bits);
        slot = (slot | 63) + 1;
    }
    return ENTITY_COUNT;
}

// An empty slot that a pass has just given inRange 0 is at rest when nothing else in the passes
// would touch it: it draws on no screen (so no late update has an onScreen to clear) and is not
// active while paused (the paused late update runs for such a slot even when it is empty). From
// then on it keeps its values until the engine fills it or hands it out, which marks it again.
inline void SkipSlotIfAtRest(int32 slot, const Entity *entity)
{
    if (!entity->onScreen && !RunsWhilePaused(entity->active))
        liveEntitySlots[slot >> 6] &= ~((uint64)1 << (slot & 63));
}

// A pass that skipped the slots after `next` (all empty and at rest) leaves the current entity where
// a walk over every slot would have left it: at the last slot.
inline void EndPassAtLastSlot(int32 next)
{
    if (next < ENTITY_COUNT)
        SetCurrentEntity(ENTITY_COUNT - 1);
}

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
            MarkEntitySlotLive(slot);
            *entity                 = (T *)candidate;
            return true;
        }
    }
    EndForeach();
    return false;
}

} // namespace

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

    RaiseModEvent(MODCB_STAGELOADED, nullptr);

    // The scene's entities have just been placed: the first pass looks at every slot again.
    MarkAllEntitySlotsLive();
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

namespace
{

// Where a pass rebuilds the type groups: not at all (they stay from the last normal or frozen frame),
// in a pass of its own between the updates and the late updates, or in the late-update pass itself.
enum TypeGroupRebuild { TYPEGROUPS_KEPT, TYPEGROUPS_BEFORE_LATE, TYPEGROUPS_WITH_LATE };

// What the normal, paused and frozen passes each decide. TakesPart sets up an entity of a class for the
// frame and says whether it runs and is drawn; RunsUpdate and RunsLateUpdate pick the callbacks.
struct NormalPass {
    static constexpr uint8 state                 = STATE_RUNNING;
    static constexpr uint8 staticActive          = ACTIVE_NORMAL; // besides ACTIVE_ALWAYS
    static constexpr bool followsCameras         = true;
    static constexpr TypeGroupRebuild typeGroups = TYPEGROUPS_BEFORE_LATE;

    static bool TakesPart(Entity *entity)
    {
        TestActivity(entity);
        return entity->inRange;
    }
    static bool RunsUpdate(const Entity *entity) { return true; }
    static bool RunsLateUpdate(const Entity *entity) { return entity->inRange; }
};

// No activity test: the entities that run while paused run and are drawn; inRange stays as it was.
struct PausedPass {
    static constexpr uint8 state                 = STATE_PAUSED;
    static constexpr uint8 staticActive          = ACTIVE_PAUSED;
    static constexpr bool followsCameras         = false;
    static constexpr TypeGroupRebuild typeGroups = TYPEGROUPS_KEPT;

    static bool TakesPart(Entity *entity) { return RunsWhilePaused(entity->active); }
    static bool RunsUpdate(const Entity *entity) { return true; }
    static bool RunsLateUpdate(const Entity *entity) { return RunsWhilePaused(entity->active); }
};

// Every entity in range is drawn, but only those always active update.
struct FrozenPass {
    static constexpr uint8 state                 = STATE_FROZEN;
    static constexpr uint8 staticActive          = ACTIVE_PAUSED;
    static constexpr bool followsCameras         = true;
    static constexpr TypeGroupRebuild typeGroups = TYPEGROUPS_WITH_LATE;

    static bool TakesPart(Entity *entity)
    {
        TestActivity(entity);
        return entity->inRange;
    }
    static bool RunsUpdate(const Entity *entity) { return entity->active == ACTIVE_ALWAYS; }
    static bool RunsLateUpdate(const Entity *entity) { return entity->inRange && RunsWhilePaused(entity->active); }
};

// One update of the objects: static updates, the entities' updates with their draw-group entries, the
// type groups, the late updates, each stage followed by its mod callbacks.
template <typename Pass> void RunObjectPass()
{
    ClearDrawGroupEntries();

    RunStaticUpdates(ACTIVE_ALWAYS, Pass::staticActive);
    RaiseModEvent(MODCB_STATICUPDATE, StateData(Pass::state));

    if constexpr (Pass::followsCameras)
        RefreshCameras();

    // Each loop visits the live slots only; `next` is where a walk over every slot would go on.
    int32 next = 0;
    for (int32 slot = NextLiveSlot(0); slot < ENTITY_COUNT; slot = NextLiveSlot(next)) {
        next = slot + 1;
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (!entity->classID) {
            entity->inRange = false;
            SkipSlotIfAtRest(slot, entity);
            continue;
        }
        if (!Pass::TakesPart(entity))
            continue;

        if (Pass::RunsUpdate(entity)) {
            ObjectClass *objectClass = GetSceneClass(entity->classID);
            if (objectClass && objectClass->update) {
                objectClass->update();
                entity = ReadBackEntity(&slot);
                next   = slot + 1;
                if (!entity)
                    continue;
            }
        }
        AddToDrawGroup(entity->drawGroup, slot);
    }
    EndPassAtLastSlot(next);

    RaiseModEvent(MODCB_UPDATE, StateData(Pass::state));

    if constexpr (Pass::typeGroups == TYPEGROUPS_BEFORE_LATE) {
        ClearTypeGroups();
        for (int32 slot = NextLiveSlot(0); slot < ENTITY_COUNT; slot = NextLiveSlot(slot + 1)) {
            const Entity *entity = SlotEntity(slot);
            if (entity->inRange && entity->interaction)
                EnterTypeGroups(entity, slot);
        }
    }
    else if constexpr (Pass::typeGroups == TYPEGROUPS_WITH_LATE) {
        ClearTypeGroups();
    }

    next = 0;
    for (int32 slot = NextLiveSlot(0); slot < ENTITY_COUNT; slot = NextLiveSlot(next)) {
        next = slot + 1;
        SetCurrentEntity(slot);
        Entity *entity       = sceneInfo.entity;
        const bool32 inRange = entity->inRange;
        if (Pass::RunsLateUpdate(entity)) {
            ObjectClass *objectClass = GetSceneClass(entity->classID);
            if (objectClass && objectClass->lateUpdate) {
                objectClass->lateUpdate();
                entity = ReadBackEntity(&slot);
                next   = slot + 1;
            }
        }
        // The entity the late update left current joins the groups, in range as the slot was before.
        if constexpr (Pass::typeGroups == TYPEGROUPS_WITH_LATE) {
            if (inRange && entity && entity->interaction && slot < ENTITY_COUNT)
                EnterTypeGroups(entity, slot);
        }
        if (entity)
            entity->onScreen = 0;
    }
    EndPassAtLastSlot(next);

    RaiseModEvent(MODCB_LATEUPDATE, StateData(Pass::state));
}

} // namespace

void Zelk::ProcessObjects() { RunObjectPass<NormalPass>(); }

void Zelk::ProcessPausedObjects() { RunObjectPass<PausedPass>(); }

void Zelk::ProcessFrozenObjects() { RunObjectPass<FrozenPass>(); }

// ---------------------------------------------------------------------------------------------
// Creation, reset and copy

Entity *Zelk::CreateEntity(uint16 classID, void *data, int32 x, int32 y)
{
    ObjectClass *objectClass = GetSceneClass(classID);
    const int32 slot         = FindCreateSlot();
    Entity *entity           = SlotEntity(slot);
    MarkEntitySlotLive(slot);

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

namespace
{

// Clears an entity for a class and runs the class's create on it with interaction set. With
// classOnCurrent the class index also goes to the entity the callback left current (this one, or
// another slot); the entity itself always gets it last.
void ResetInPlace(Entity *entity, uint16 classID, void *data, bool classOnCurrent)
{
    MarkEntityLive(entity);
    ObjectClass *objectClass = GetSceneClass(classID);
    memset(entity, 0, ClearSizeFor(objectClass, entity));

    if (objectClass && objectClass->create) {
        Entity *previous    = sceneInfo.entity;
        sceneInfo.entity    = entity;
        entity->interaction = true;
        RunCreateCallback(objectClass, data);
        if (classOnCurrent && (sceneInfo.entity == entity || EntityInTable(sceneInfo.entity))) {
            sceneInfo.entity->classID = classID;
            MarkEntityLive(sceneInfo.entity);
        }
        sceneInfo.entity = previous;
    }
    entity->classID = classID;
}

} // namespace

void Zelk::ResetEntity(Entity *entity, uint16 classID, void *data)
{
    if (entity)
        ResetInPlace(entity, classID, data, true);
}

void Zelk::ResetEntitySlot(uint16 slot, uint16 classID, void *data)
{
    ResetInPlace(SlotEntity(slot < ENTITY_COUNT ? slot : ENTITY_COUNT - 1), classID, data, false);
}

void Zelk::CopyEntity(void *dst, void *src, bool32 clearSrc)
{
    if (!dst || !src)
        return;
    MarkEntityLive(dst);
    MarkEntityLive(src);
    uint32 dstRoom = SlotBytesAt(dst);
    uint32 srcRoom = SlotBytesAt(src);
    memmove(dst, src, dstRoom < srcRoom ? dstRoom : srcRoom);
    if (clearSrc)
        memset(src, 0, srcRoom);
}

// ---------------------------------------------------------------------------------------------
// Queries and walks

EntityBase *Zelk::GetEntity(uint16 slot)
{
    const int32 index = slot < ENTITY_COUNT ? slot : ENTITY_COUNT - 1;
    // The caller may fill the slot through the pointer: the passes look at it again.
    MarkEntitySlotLive(index);
    return &objectEntityList[index];
}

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
            MarkEntitySlotLive(slot);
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
