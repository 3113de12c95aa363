// Mod callbacks and state hooks, and taking back what a mod registered when its link fails.
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"

using namespace Zelk;

std::vector<ModCallbackSTD> Zelk::modCallbackList[MODCB_MAX];
std::vector<StateHook> Zelk::stateHookList;

// ---------------------------------------------------------------------------------------------
// Callbacks

void Zelk::AddModCallback(int32 callbackID, ModCallback callback)
{
    if ((uint32)callbackID >= MODCB_MAX || !callback)
        return;
    modCallbackList[callbackID].push_back(callback);
}

void Zelk::AddModCallback_STD(int32 callbackID, ModCallbackSTD callback)
{
    if ((uint32)callbackID >= MODCB_MAX || !callback)
        return;
    modCallbackList[callbackID].push_back(std::move(callback));
}

void Zelk::RunModCallbacks(int32 callbackID, void *data)
{
    if ((uint32)callbackID >= MODCB_MAX)
        return;

    // The list as it stood when the run began. A callback may register another one, which can move
    // the list's storage, so each entry is copied before it is called.
    std::vector<ModCallbackSTD> &list = modCallbackList[callbackID];
    size_t count = list.size();
    for (size_t i = 0; i < count && i < list.size(); ++i) {
        ModCallbackSTD callback = list[i];
        if (callback)
            callback(data);
    }
}

// ---------------------------------------------------------------------------------------------
// State hooks

void Zelk::RegisterStateHook(void (*state)(), bool32 (*hook)(bool32 skippedState), bool32 priority)
{
    if (!state)
        return;
    StateHook entry;
    entry.state = state;
    entry.hook = hook;
    entry.priority = priority;
    stateHookList.push_back(entry);
}

namespace
{

// One walk over the hooks of `state` of one kind. The walk goes by position and reads the length
// again after every call, so a hook registered meanwhile is visited when it matches; each entry is
// copied before its hook runs, so a registration that moves the list cannot pull it away.
template <bool Priority> bool32 RunStateHooks(void (*state)(), bool32 skipState)
{
    for (size_t h = 0; h < stateHookList.size(); ++h) {
        StateHook entry = stateHookList[h];
        if ((entry.priority != 0) != Priority || entry.state != state || !entry.hook)
            continue;
        if (Priority)
            skipState |= entry.hook(skipState);
        else
            entry.hook(skipState);
    }
    return skipState;
}

} // namespace

bool32 Zelk::HandleRunState_HighPriority(void (*state)()) { return RunStateHooks<true>(state, 0); }

void Zelk::HandleRunState_LowPriority(void (*state)(), bool32 skipState) { RunStateHooks<false>(state, skipState); }

void Zelk::StateMachineRun(void (*state)())
{
    if (!state)
        return;
    bool32 skipState = HandleRunState_HighPriority(state);
    if (!skipState)
        state();
    HandleRunState_LowPriority(state, skipState);
}

// ---------------------------------------------------------------------------------------------
// Taking back a failed link's registrations

void Zelk::MarkModRegistrations(ModRegistrationMark *mark)
{
    for (int32 c = 0; c < MODCB_MAX; ++c) mark->callbacks[c] = modCallbackList[c].size();
    mark->stateHooks = stateHookList.size();
    mark->objectHooks = objectHookList.size();
    mark->inherits = allocatedInherits.size();
    mark->gameFunctions = gamePublicFuncs.size();
    mark->classCount = objectClassCount < 0 ? 0 : (objectClassCount > OBJECT_COUNT ? OBJECT_COUNT : objectClassCount);
    mark->classes.assign(objectClassList, objectClassList + mark->classCount);
}

void Zelk::DropModRegistrations(const ModRegistrationMark &mark, ModInfo *mod)
{
    for (int32 c = 0; c < MODCB_MAX; ++c) {
        if (modCallbackList[c].size() > mark.callbacks[c])
            modCallbackList[c].resize(mark.callbacks[c]);
    }
    if (stateHookList.size() > mark.stateHooks)
        stateHookList.resize(mark.stateHooks);
    if (objectHookList.size() > mark.objectHooks)
        objectHookList.resize(mark.objectHooks);
    if (gamePublicFuncs.size() > mark.gameFunctions)
        gamePublicFuncs.resize(mark.gameFunctions);

    // The class table as it stood, replaced entries included; classes the mod appended are cleared.
    int32 count = objectClassCount < 0 ? 0 : (objectClassCount > OBJECT_COUNT ? OBJECT_COUNT : objectClassCount);
    for (int32 c = 0; c < mark.classCount; ++c) objectClassList[c] = mark.classes[(size_t)c];
    for (int32 c = mark.classCount; c < count; ++c) objectClassList[c] = ObjectClass();
    objectClassCount = mark.classCount;
    // Only now may the parent copies the restored entries no longer use go.
    if (allocatedInherits.size() > mark.inherits)
        allocatedInherits.resize(mark.inherits);

    if (mod) {
        mod->functionList.clear();
        mod->staticVars.clear();
    }
}
