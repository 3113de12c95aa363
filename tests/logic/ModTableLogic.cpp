// A mod logic library built against the public game-logic header alone, for the tests of the mod
// function table. Its link entry reads every slot of the table twice, by index and by name, into the
// two exported arrays; registers one callback on every callback id (and on two ids that do not
// exist), each appending "id:data" to the exported event text; registers a state hook, a public
// function and a replacement of the built-in class ":DefaultObject:"; and, after registering all of
// that, fails the link when the mod's id is "Failing" and throws when it is "Throwing". A link that
// succeeds registers the achievement "<id>_LINKED" last.
#include "Zelk/GameAPI.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

using namespace ZelkGame;

extern "C" {
ZELK_GAME_EXPORT_DATA ModVersionInfo modInfo = ModVersion;
ZELK_GAME_EXPORT_DATA void *modTableBySlot[ModSlotCount];
ZELK_GAME_EXPORT_DATA void *modTableByName[ModSlotCount];
}

static std::string events;
static ModFunctions *Mod = nullptr;

ZELK_GAME_EXPORT const char *ModEvents() { return events.c_str(); }
ZELK_GAME_EXPORT void ClearModEvents() { events.clear(); }

// A state the tests run through the table; its hook counts in the events.
ZELK_GAME_EXPORT void ModState() { events += "state;"; }
static bool32 ModStateHook(bool32 skipped)
{
    events += "hook;";
    return false;
}

static void PublicFunction() {}

template <int32 Slot> static void Record(EngineInfo *info)
{
    modTableBySlot[Slot] = reinterpret_cast<void *>(GetModFunction<Slot>(info));
}

template <int32 Id> static void OnEvent(void *data)
{
    char text[48];
    snprintf(text, sizeof(text), "%d:%ld;", Id, (long)(intptr_t)data);
    events += text;
}

template <int32... Ids> static void RegisterEvents(std::integer_sequence<int32, Ids...>)
{
    (Mod->AddModCallback(Ids - 1, OnEvent<Ids - 1>), ...);
}

ZELK_GAME_EXPORT bool LinkModLogic(EngineInfo *info, const char *modID)
{
    Mod = ModTable(info);
#define ZELK_MOD(slot, name, result, parameters, function)                                                             \
    Record<slot>(info);                                                                                                \
    modTableByName[slot] = reinterpret_cast<void *>(Mod->name);
#include "Zelk/ModTable.inc"

    // Ids -1 to 11: the first and the last register nothing.
    RegisterEvents(std::make_integer_sequence<int32, MODEVENT_MAX + 2>());
    Mod->RegisterStateHook(ModState, ModStateHook, true);
    Mod->AddPublicFunction("PublicFunction", (void *)PublicFunction);
    Mod->RegisterObject(nullptr, nullptr, ":DefaultObject:", 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr);
    if (strcmp(modID, "Throwing") == 0)
        throw std::runtime_error("the mod gave up");
    if (strcmp(modID, "Failing") == 0)
        return false;
    std::string achievement = std::string(modID) + "_LINKED";
    Mod->RegisterAchievement(achievement.c_str(), modID, "Linked");
    return true;
}
