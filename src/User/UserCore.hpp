#pragma once
// The user-services core: questions about the running system (platform, language, region, focus,
// pause) and the owner of the user services. This platform's implementation is the local DummyCore.
//
// The core and the services are interface records whose virtual slot order is fixed: game logic of
// other builds reaches them through the same tables, so slots keep their places (reserved included).

#include "core/SettingsState.hpp"
#include "core/FileAccess.hpp"
#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

// The running system's platform, language and region (SKUInfo, curSKU) are in core/SettingsState.hpp.

// Status codes reported by the user services.
enum StatusCodes {
    STATUS_NONE      = 0,
    STATUS_CONTINUE  = 100,
    STATUS_OK        = 200,
    STATUS_FORBIDDEN = 403,
    STATUS_NOTFOUND  = 404,
    STATUS_ERROR     = 500,
};

struct UserCore {
    virtual ~UserCore() = default; // slots 0 and 1 (complete and deleting destructor)
    virtual void Shutdown() {}
    virtual bool32 CheckAPIInitialized() { return true; }
    virtual bool32 CheckFocusLost() { return false; }
    virtual bool32 CheckEnginePause() { return false; }
    // The three below run the operation of the same name on every service: achievements,
    // leaderboards, rich presence, statistics, user storage.
    virtual void StageLoad();
    virtual void FrameInit();
    virtual void OnUnknownEvent();
    virtual int32 GetUserLanguage() { return 0; }
    virtual int32 GetUserRegion() { return 0; }
    virtual int32 GetUserPlatform() { return 0; }
    virtual bool32 GetConfirmButtonFlip() { return false; }
    virtual void LaunchManual() {}
    virtual void ExitGame() {}
    virtual int32 GetDefaultGamepadType() { return 0x200; }
    virtual bool32 IsOverlayEnabled(uint32 overlay) { (void)overlay; return false; }
    virtual void Reserved17() {}
    virtual void Reserved18() {}

    uint8 focusState = 0; // 1 while the window has lost focus
};

// The services; each keeps its own slot order and has its own header (User/UserAchievements.hpp,
// User/UserLeaderboards.hpp, User/UserPresence.hpp, User/UserStats.hpp).
struct UserAchievements;
struct UserLeaderboards;
struct UserRichPresence;
struct UserStats;

// User storage (User/UserStorage.hpp) and the user databases (User/UserDB.hpp).
struct UserStorage;
struct UserDBStorage;

struct DummyCore;

extern UserCore *userCore;
extern DummyCore *dummyCore;
extern UserAchievements *achievements;
extern UserLeaderboards *leaderboards;
extern UserRichPresence *richPresence;
extern UserStats *stats;
extern UserStorage *userStorage;
extern UserDBStorage *userDBStorage;

extern uint8 unknownInfo[0x30];

void InitUserCore();
// A new dummy core; the five services are replaced by fresh ones (earlier instances are deleted).
DummyCore *InitDummyCore();
void ReleaseUserCore();

// API values: a name is hashed to an identifier, and the identifier selects a simulated constant.
uint32 GetAPIValueID(const char *name, int32 start);
int32 GetAPIValue(uint32 id);

// Entries of the engine function tables that answer through the core; with no core they give the
// base answers.
int32 GetUserLanguage();
bool32 GetConfirmButtonFlip();
bool32 GetXYButtonFlip();
int32 GetDefaultGamepadType();
void ExitGame();
void LaunchManual();
bool32 IsOverlayEnabled(uint32 overlay);

} // namespace SKU
} // namespace Zelk
