// The user-services core: creating and releasing the services, and the engine entries that ask them.
#include "User/UserCore.hpp"
#include "User/Dummy/DummyAchievements.hpp"
#include "User/Dummy/DummyCore.hpp"
#include "User/Dummy/DummyLeaderboards.hpp"
#include "User/Dummy/DummyPresence.hpp"
#include "User/Dummy/DummyStats.hpp"
#include "User/Dummy/DummyStorage.hpp"
#include "User/Settings.hpp"
#include "User/UserAchievements.hpp"
#include "User/UserDB.hpp"
#include "User/UserLeaderboards.hpp"
#include "User/UserPresence.hpp"
#include "User/UserStats.hpp"
#include "User/UserStorage.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"

#include <cstring>
#include <new>

using namespace Zelk;

// Holds the single instances of the user core and its five services, and answers engine queries
// through them. InitUserCore creates the services, copies the core's platform, language and region
// into curSKU, and sets up the achievements last; ReleaseUserCore saves the achievement flags
// while their service still exists, then takes everything down. In between, the core's StageLoad,
// FrameInit and OnUnknownEvent pass each call on to the services. A null pointer means that object
// is absent, so it is tested before a call goes through it.
SKU::UserCore *SKU::userCore                 = nullptr;
SKU::UserAchievements *SKU::achievements     = nullptr;
SKU::UserLeaderboards *SKU::leaderboards     = nullptr;
SKU::UserRichPresence *SKU::richPresence     = nullptr;
SKU::UserStats *SKU::stats                   = nullptr;
SKU::UserStorage *SKU::userStorage           = nullptr;

SKU::SKUInfo SKU::curSKU;
uint8 SKU::unknownInfo[0x30];

// ---------------------------------------------------------------------------------------------
// Forwarding to the services

void SKU::UserCore::StageLoad()
{
    // Each service is tested on its own: a failed allocation in InitDummyCore leaves just that
    // pointer null while the others work.
    if (achievements)
        achievements->StageLoad();
    if (leaderboards)
        leaderboards->StageLoad();
    if (richPresence)
        richPresence->StageLoad();
    if (stats)
        stats->StageLoad();
    if (userStorage)
        userStorage->StageLoad();
}

void SKU::UserCore::FrameInit()
{
    if (achievements)
        achievements->FrameInit();
    if (leaderboards)
        leaderboards->FrameInit();
    if (richPresence)
        richPresence->FrameInit();
    if (stats)
        stats->FrameInit();
    if (userStorage)
        userStorage->FrameInit();
}

void SKU::UserCore::OnUnknownEvent()
{
    if (achievements)
        achievements->OnUnknownEvent();
    if (leaderboards)
        leaderboards->OnUnknownEvent();
    if (richPresence)
        richPresence->OnUnknownEvent();
    if (stats)
        stats->OnUnknownEvent();
    if (userStorage)
        userStorage->OnUnknownEvent();
}

// ---------------------------------------------------------------------------------------------
// Life cycle

namespace
{

// The new service is constructed before the old one is deleted, so both exist for a moment. A null
// fresh still removes the old service and leaves the pointer null.
template <typename T> void Replace(T *&service, T *fresh)
{
    delete service;
    service = fresh;
}

// Clearing the pointer lets later null tests see that the service is gone, and makes a second
// release do nothing.
template <typename T> void Release(T *&service)
{
    delete service;
    service = nullptr;
}

} // namespace

SKU::DummyCore *SKU::InitDummyCore()
{
    DummyCore *core = new (std::nothrow) DummyCore();

    // The local services keep everything on this machine.
    Replace<UserAchievements>(achievements, new (std::nothrow) DummyAchievements());
    // The base type is spelled out because deduction would find two different types for T, the
    // service's and the dummy's.
    Replace<UserLeaderboards>(leaderboards, new (std::nothrow) DummyLeaderboards());
    Replace<UserRichPresence>(richPresence, new (std::nothrow) DummyRichPresence());
    Replace<UserStats>(stats, new (std::nothrow) DummyStats());
    Replace<UserStorage>(userStorage, new (std::nothrow) DummyUserStorage());
    return core;
}

// The user folder keeps what it holds ("./" unless the host chose another before start-up).
void SKU::InitUserCore()
{
    DummyCore *core = InitDummyCore();
    // An existing core is kept and the new one dropped, but the services have already been
    // replaced by then.
    if (!userCore) {
        userCore  = core;
        dummyCore = core;
    }
    else {
        delete core;
    }

    InitUserDBStorage();

    if (!userCore)
        return;
    curSKU.platform          = userCore->GetUserPlatform();
    curSKU.language          = userCore->GetUserLanguage();
    curSKU.region            = userCore->GetUserRegion();
    // GetAPIValue answers SYSTEM_CONFIRM_FLIP from this copy, while GetConfirmButtonFlip asks the
    // core each time.
    engine.confirmButtonFlip = userCore->GetConfirmButtonFlip();

    // This empties the achievement list first, so anything registered before this call is lost.
    InitAchievements();
}

void SKU::ReleaseUserCore()
{
    // The shut-down save has written the gamepad maps by now.
    ReleaseGamePadMappings();

    // The achievement flags of a layer that was set up.
    if (achievements)
        SaveUserData();

    // The flags must be saved before this: without the service, FollowAchievementsFolder returns
    // at once and a changed save folder would go unnoticed.
    Release(achievements);
    Release(leaderboards);
    Release(richPresence);
    Release(stats);
    Release(userStorage);
    // The databases go without being saved.
    ReleaseUserDBStorage();

    if (userCore)
        userCore->Shutdown();
    delete userCore;
    userCore  = nullptr;
    // InitUserCore gives both pointers the same object, so this one is cleared and not deleted
    // again.
    dummyCore = nullptr;
}

// ---------------------------------------------------------------------------------------------
// API values

namespace
{

// The identifier of a name: from its last character back to index start, h = h * 33 ^ byte.
constexpr uint32 HashAPIName(const char *name, size_t length, size_t start)
{
    // The product wraps at 32 bits. For "A", 5381 * 33 = 177573, and XOR with 65 gives 177636. An
    // empty range returns 5381.
    uint32 hash = 5381;
    for (size_t i = length; i > start; --i)
        hash = (hash * 33) ^ (uint8)name[i - 1];
    return hash;
}

// N counts the terminating zero, so N - 1 equals strlen and the result matches GetAPIValueID with
// start 0.
template <size_t N> constexpr uint32 APIName(const char (&name)[N]) { return HashAPIName(name, N - 1, 0); }

} // namespace

uint32 SKU::GetAPIValueID(const char *name, int32 start)
{
    if (!name || start < 0)
        return HashAPIName("", 0, 0);
    size_t length = strlen(name);
    if ((size_t)start >= length)
        return HashAPIName("", 0, 0);
    // Only the tail from start counts: "xSYSTEM_REGION" with start 1 gives the identifier of
    // "SYSTEM_REGION".
    return HashAPIName(name, length, (size_t)start);
}

int32 SKU::GetAPIValue(uint32 id)
{
    // A duplicate identifier would not compile: every case label is distinct.
    switch (id) {
        case APIName("SYSTEM_PLATFORM"): return engine.devMenu ? 0xFF : 0;
        case APIName("SYSTEM_REGION"): return 0;
        case APIName("SYSTEM_LANGUAGE"): return 0;
        case APIName("SYSTEM_CONFIRM_FLIP"): return (int32)engine.confirmButtonFlip;
        case APIName("SYSTEM_LEADERBOARD_LOAD_TIME"): return 120;
        case APIName("SYSTEM_LEADERBOARD_STATUS"): return STATUS_OK;
        case APIName("SYSTEM_USERSTORAGE_AUTH_TIME"): return 30;
        case APIName("SYSTEM_USERSTORAGE_STORAGE_INIT_TIME"): return 30;
        case APIName("SYSTEM_USERSTORAGE_STORAGE_LOAD_TIME"): return 30;
        case APIName("SYSTEM_USERSTORAGE_STORAGE_SAVE_TIME"): return 30;
        case APIName("SYSTEM_USERSTORAGE_STORAGE_DELETE_TIME"): return 30;
        case APIName("SYSTEM_USERSTORAGE_AUTH_STATUS"): return STATUS_OK;
        case APIName("SYSTEM_USERSTORAGE_STORAGE_STATUS"): return STATUS_OK;
        // An unknown identifier looks the same to the caller as a value that is really 0, such as
        // SYSTEM_REGION.
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Function-table entries

int32 SKU::GetUserLanguage() { return userCore ? userCore->GetUserLanguage() : 0; }
bool32 SKU::GetConfirmButtonFlip() { return userCore ? userCore->GetConfirmButtonFlip() : false; }
// Read from the engine state, so unlike its neighbours it does not depend on a core.
bool32 SKU::GetXYButtonFlip() { return engine.xyButtonFlip; }
int32 SKU::GetDefaultGamepadType() { return userCore ? userCore->GetDefaultGamepadType() : 0x200; }

void SKU::ExitGame()
{
    if (userCore)
        userCore->ExitGame();
}

void SKU::LaunchManual()
{
    if (userCore)
        userCore->LaunchManual();
}

bool32 SKU::IsOverlayEnabled(uint32 overlay) { return userCore ? userCore->IsOverlayEnabled(overlay) : false; }
