// Object classes of mods: replacing and extending classes, Super through the earlier versions, and
// the hooks that hand mods the static records of game classes.
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "dev/ModAPILocal.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;

// Puts mod classes into the game's class table and lets them build on earlier versions.
// Registration copies the class being replaced or inherited, links the copy through `inherited`,
// and fills callbacks the mod left out with calls to SuperInternal. SuperInternal picks the
// version to run from superLevels and inheritLevel, which every nested Super call shares. Hooks
// and extra static records are only noted at registration; BindObjectHooks and
// RegisterModStaticRecords connect them to storage later.
std::vector<ObjectHook> Zelk::objectHookList;
// Owns the parent copies that `inherited` pointers refer to. Each copy has its own allocation, so
// its address holds when the vector grows.
std::vector<std::unique_ptr<ObjectClass>> Zelk::allocatedInherits;
// The number of Super calls open on each level; inheritLevel is the level in use.
std::vector<uint32> Zelk::superLevels;
uint32 Zelk::inheritLevel = 0;
std::set<std::string> Zelk::modClassNames;

namespace
{

// The registering mod current around a call, and the mod that was current before it current again
// afterwards: a callback reached from another mod's code (an entity it created, a Super call) hands
// the caller back its own mod.
struct CurrentModScope {
    ModInfo *previous;
    // The mod pointer is read through the shared cell at call time, so a wrapper follows whatever
    // the cell holds then. An empty cell makes no mod current.
    explicit CurrentModScope(const std::shared_ptr<ModInfo *> &self) : previous(currentMod) { currentMod = self ? *self : nullptr; }
    ~CurrentModScope() { currentMod = previous; }
};

// An empty callback must stay empty: a wrapper around it would look present, so registration would
// not replace it with a forward to the parent.
template <typename... Args> std::function<void(Args...)> WrapForMod(std::shared_ptr<ModInfo *> self, std::function<void(Args...)> callback)
{
    if (!callback)
        return nullptr;
    return [self, callback](Args... args) {
        CurrentModScope scope(self);
        callback(args...);
    };
}

// A callback the mod left out, forwarded to the earlier version of the class.
std::function<void()> ForwardForMod(std::shared_ptr<ModInfo *> self, ObjectClass *entry, int32 event)
{
    // Captures the table slot, not a version of the class. Once the slot is replaced again, the
    // copied forward starts from the newest version, and the Super count leads it down to the
    // right one.
    return [self, entry, event]() {
        CurrentModScope scope(self);
        SuperInternal(entry, event, nullptr);
    };
}

// An empty callback or an unknown event runs nothing; `data` reaches create alone.
void RunClassEvent(ObjectClass *objectClass, int32 event, void *data)
{
    switch (event) {
        case SUPER_UPDATE:
            if (objectClass->update)
                objectClass->update();
            break;
        case SUPER_LATEUPDATE:
            if (objectClass->lateUpdate)
                objectClass->lateUpdate();
            break;
        case SUPER_STATICUPDATE:
            if (objectClass->staticUpdate)
                objectClass->staticUpdate();
            break;
        case SUPER_DRAW:
            if (objectClass->draw)
                objectClass->draw();
            break;
        case SUPER_CREATE:
            if (objectClass->create)
                objectClass->create(data);
            break;
        case SUPER_STAGELOAD:
            if (objectClass->stageLoad)
                objectClass->stageLoad();
            break;
        case SUPER_EDITORLOAD:
            if (objectClass->editorLoad)
                objectClass->editorLoad();
            break;
        case SUPER_EDITORDRAW:
            if (objectClass->editorDraw)
                objectClass->editorDraw();
            break;
        case SUPER_SERIALIZE:
            if (objectClass->serialize)
                objectClass->serialize();
            break;
        default: break;
    }
}

// The index of the registered class with this name hash, -1 when none.
int32 FindRegisteredClass(const uint32 *hash, int32 count)
{
    for (int32 c = 0; c < count; ++c) {
        if (HashMD5Equal(objectClassList[c].hash, hash))
            return c;
    }
    return -1;
}

// The length of a class name that fits the name buffer, -1 for a longer one (refused: a name cut
// short would name some other class).
int32 ClassNameLength(const char *name)
{
    // The scan stops after 1024 bytes: a name of 1023 bytes gives 1023, and anything longer gives
    // -1.
    size_t length = strnlen(name, MOD_CLASS_NAME_LIMIT + 1);
    return length > MOD_CLASS_NAME_LIMIT ? -1 : (int32)length;
}

} // namespace

void Zelk::ModRegisterObject(Object **staticVars, Object **modStaticVars, const char *name, uint32 entityClassSize,
                             uint32 staticClassSize, uint32 modClassSize, void (*update)(), void (*lateUpdate)(),
                             void (*staticUpdate)(), void (*draw)(), void (*create)(void *), void (*stageLoad)(),
                             void (*editorLoad)(), void (*editorDraw)(), void (*serialize)(), void (*staticLoad)(Object *),
                             const char *inherited)
{
    // A null pointer stays an empty callable (a std::function made from a null pointer is empty).
    ModRegisterObject_STD(staticVars, modStaticVars, name, entityClassSize, staticClassSize, modClassSize, update, lateUpdate,
                          staticUpdate, draw, create, stageLoad, editorLoad, editorDraw, serialize, staticLoad, inherited);
}

// A name already in the table replaces that class in its slot. A new name is appended, with a
// parent when `inherited` names a registered class and without one otherwise.
void Zelk::ModRegisterObject_STD(Object **staticVars, Object **modStaticVars, const char *name, uint32 entityClassSize,
                                 uint32 staticClassSize, uint32 modClassSize, std::function<void()> update,
                                 std::function<void()> lateUpdate, std::function<void()> staticUpdate,
                                 std::function<void()> draw, std::function<void(void *)> create,
                                 std::function<void()> stageLoad, std::function<void()> editorLoad,
                                 std::function<void()> editorDraw, std::function<void()> serialize,
                                 std::function<void(Object *)> staticLoad, const char *inherited)
{
    if (!name)
        return;
    int32 nameLength = ClassNameLength(name);
    if (nameLength < 0) {
        PrintLog(PRINT_NORMAL, "[MOD] Class name of %d bytes or more refused", MOD_CLASS_NAME_LIMIT + 1);
        return;
    }

    ModInfo *mod = currentMod;
    std::shared_ptr<ModInfo *> self = ModSelf(mod);
    int32 count = objectClassCount < 0 ? 0 : (objectClassCount > OBJECT_COUNT ? OBJECT_COUNT : objectClassCount);
    uint32 hash[4];
    GenerateHashMD5(hash, name, nameLength);

    int32 index = FindRegisteredClass(hash, count);
    const ObjectClass *parentSource = nullptr;
    // A replaced class is its own parent, so `inherited` is not looked at in this case.
    if (index >= 0) {
        parentSource = &objectClassList[index];
    }
    else {
        // A full table refuses a new class before anything is allocated.
        if (count >= OBJECT_COUNT)
            return;
        index = count;
        int32 inheritedLength = inherited ? ClassNameLength(inherited) : -1;
        if (inheritedLength >= 0) {
            uint32 parentHash[4];
            GenerateHashMD5(parentHash, inherited, inheritedLength);
            int32 parentIndex = FindRegisteredClass(parentHash, count);
            if (parentIndex >= 0)
                parentSource = &objectClassList[parentIndex];
        }
    }

    std::unique_ptr<ObjectClass> parent;
    if (parentSource) {
        // Copied before the registration below overwrites the slot. The entity size never falls
        // below the parent's: a mod asking for 100 bytes over a parent of 120 gets 120, since the
        // parent's callbacks may run on the same entity.
        parent = std::make_unique<ObjectClass>(*parentSource);
        if (parent->entityClassSize > entityClassSize)
            entityClassSize = parent->entityClassSize;
    }

    // The set keeps one copy of each name, and its nodes do not move, so this pointer holds as the
    // set grows.
    const char *storedName = modClassNames.emplace(name, (size_t)nameLength).first->c_str();
    // The count is moved to steer the registration into the chosen slot. Replacing class 7 of 40
    // sets it to 7 and then back to 40; a new class registers at 40 and leaves 41.
    objectClassCount = index;
    RegisterObject_STD(staticVars, storedName, entityClassSize, staticClassSize, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    objectClassCount = index < count ? count : count + 1;

    ObjectClass *entry = &objectClassList[index];
    entry->update = WrapForMod(self, std::move(update));
    entry->lateUpdate = WrapForMod(self, std::move(lateUpdate));
    entry->staticUpdate = WrapForMod(self, std::move(staticUpdate));
    entry->draw = WrapForMod(self, std::move(draw));
    entry->create = WrapForMod(self, std::move(create));
    entry->stageLoad = WrapForMod(self, std::move(stageLoad));
    entry->editorLoad = WrapForMod(self, std::move(editorLoad));
    entry->editorDraw = WrapForMod(self, std::move(editorDraw));
    entry->serialize = WrapForMod(self, std::move(serialize));
    entry->staticLoad = WrapForMod(self, std::move(staticLoad));

    if (!parent)
        return;

    // A raw pointer to the copy; moving `parent` into allocatedInherits at the end changes its
    // owner, not its address.
    entry->inherited = parent.get();
    // Equal name hashes mean a replacement; a class that merely inherits keeps its own static
    // record and size.
    if (HashMD5Equal(parent->hash, entry->hash)) {
        // A replacement: the game's static record and size stay in force, and the mod's pointer gets
        // the same record on every scene load.
        entry->staticVars = parent->staticVars;
        entry->staticClassSize = parent->staticClassSize;
        if (staticVars) {
            ObjectHook hook;
            memcpy(hook.hash, entry->hash, sizeof(hook.hash));
            hook.staticVars = staticVars;
            objectHookList.push_back(hook);
        }
        // Extra static data is keyed by the slot's address and named after mod and class, as in
        // "abc_Ring" for class Ring of mod abc. A joined name over 1023 bytes gets no record.
        if (modStaticVars && modClassSize && mod) {
            ModSVInfo info;
            info.name = mod->id + "_" + storedName;
            info.staticVars = modStaticVars;
            info.size = modClassSize;
            if (info.name.size() <= MOD_CLASS_NAME_LIMIT)
                mod->staticVars[entry] = std::move(info);
        }
    }

    // From here on only classes with a parent are handled, and each event left out goes to Super.
    // staticLoad has no such forward and stays empty when the mod gave none.
    if (!entry->update)
        entry->update = ForwardForMod(self, entry, SUPER_UPDATE);
    if (!entry->lateUpdate)
        entry->lateUpdate = ForwardForMod(self, entry, SUPER_LATEUPDATE);
    if (!entry->staticUpdate)
        entry->staticUpdate = ForwardForMod(self, entry, SUPER_STATICUPDATE);
    if (!entry->draw)
        entry->draw = ForwardForMod(self, entry, SUPER_DRAW);
    if (!entry->create) {
        // Written out because create is the one event with an argument to pass on.
        entry->create = [self, entry](void *data) {
            CurrentModScope scope(self);
            SuperInternal(entry, SUPER_CREATE, data);
        };
    }
    if (!entry->stageLoad)
        entry->stageLoad = ForwardForMod(self, entry, SUPER_STAGELOAD);
    if (!entry->editorLoad)
        entry->editorLoad = ForwardForMod(self, entry, SUPER_EDITORLOAD);
    if (!entry->editorDraw)
        entry->editorDraw = ForwardForMod(self, entry, SUPER_EDITORDRAW);
    if (!entry->serialize)
        entry->serialize = ForwardForMod(self, entry, SUPER_SERIALIZE);

    allocatedInherits.push_back(std::move(parent));
}

// Runs an earlier version's callback for an event. The count for the current level goes up before
// the call and down after it, so a Super call made inside that callback reaches one version
// further.
void Zelk::SuperInternal(ObjectClass *objectClass, int32 event, void *data)
{
    if (!objectClass || !objectClass->inherited)
        return;

    ModInfo *previous = currentMod;
    uint32 level = inheritLevel;
    ++SuperLevelCount(level);

    ObjectClass *parent = objectClass->inherited;
    if (!HashMD5Equal(parent->hash, objectClass->hash)) {
        // Another class's callbacks: Super calls made inside them count on the next level.
        if ((uint32)event <= SUPER_SERIALIZE) {
            // The parent's own Super calls start from zero on the new level. Counted on this one,
            // the first of them would step two versions down instead of one.
            inheritLevel = level + 1;
            RunClassEvent(parent, event, data);
            inheritLevel = level;
        }
    }
    else {
        // One version further down the chain per Super call open on this level.
        ObjectClass *target = objectClass;
        // Say two mods replaced a game class and neither gave update. The newest forward opens
        // count 1 and reaches the first mod's copy; that copy's forward starts at the slot again
        // with count 2 and reaches the game's version. The walk stops early at a version with no
        // parent.
        for (uint32 steps = SuperLevelCount(level); steps && target->inherited; --steps) target = target->inherited;
        RunClassEvent(target, event, data);
    }

    // Looked up again rather than kept from above, as nested calls may have grown superLevels. The
    // zero test keeps the unsigned count from wrapping.
    uint32 &open = SuperLevelCount(inheritLevel);
    if (open)
        --open;
    currentMod = previous;
}

void Zelk::Super(int32 classID, int32 event, void *data)
{
    // A scene class id that names nothing runs nothing.
    if (classID < 0 || classID > 0xFFFF)
        return;
    // The range check above matters for this cast: 65536 would otherwise wrap to class 0.
    SuperInternal(GetSceneClass((uint16)classID), event, data);
}

// The class need not be registered yet, because the name is matched by hash when the hooks are
// bound.
void Zelk::ModRegisterObjectHook(Object **staticVars, const char *name)
{
    if (!staticVars || !name)
        return;
    int32 nameLength = ClassNameLength(name);
    if (nameLength < 0)
        return;
    ObjectHook hook;
    GenerateHashMD5(hook.hash, name, nameLength);
    hook.staticVars = staticVars;
    objectHookList.push_back(hook);
}

Object *Zelk::ModFindObject(const char *name)
{
    if (!name || ClassNameLength(name) < 0)
        return nullptr;
    uint16 classID = FindObject(name);
    // Class id 0 counts as not found. The record returned at the end can itself be null if the
    // class has no static storage at that moment.
    if (!classID)
        return nullptr;
    ObjectClass *objectClass = GetSceneClass(classID);
    if (!objectClass || !objectClass->staticVars)
        return nullptr;
    return *objectClass->staticVars;
}

// ---------------------------------------------------------------------------------------------
// The mod layer's part in scene loading and entity creation

void Zelk::ModRunCreate(ObjectClass *objectClass, void *data)
{
    // Creation may happen inside an open Super call. With that call still counted, the first Super
    // in create would go two versions down instead of one, so the count starts at zero and is put
    // back afterwards. The class must have a create callback, since calling an empty std::function
    // throws.
    uint32 level = inheritLevel;
    uint32 saved = SuperLevelCount(level);
    SuperLevelCount(level) = 0;
    objectClass->create(data);
    SuperLevelCount(level) = saved;
}

// Every mod is searched, because several may have replaced the same class and each keeps its own
// record. The argument must be the table slot itself, as the address is the key.
void Zelk::RegisterModStaticRecords(ObjectClass *objectClass)
{
    for (ModInfo &mod : modList) {
        auto extra = mod.staticVars.find(objectClass);
        if (extra != mod.staticVars.end())
            RegisterStaticVariables((void **)extra->second.staticVars, extra->second.name.c_str(), extra->second.size);
    }
}

void Zelk::BindObjectHooks()
{
    int32 classCount = objectClassCount < OBJECT_COUNT ? objectClassCount : OBJECT_COUNT;
    // Hooks with the same name each get their own pass, so all of them receive the class's record.
    for (ObjectHook &hook : objectHookList) {
        for (int32 o = 0; o < classCount; ++o) {
            ObjectClass *objectClass = &objectClassList[o];
            if (!HashMD5Equal(objectClass->hash, hook.hash))
                continue;
            if (hook.staticVars && objectClass->staticVars) {
                // The pointer's earlier registration is dropped and the pointer nulled before the
                // copy, so nothing from a previous scene is left in it.
                DropOwner(DATASET_STG, (void **)hook.staticVars);
                *hook.staticVars = nullptr;
                CopyStorage((uint32 **)hook.staticVars, (uint32 **)objectClass->staticVars);
            }
            // The first class with the hash ends the search, even when it has no static record to
            // share.
            break;
        }
    }
}
