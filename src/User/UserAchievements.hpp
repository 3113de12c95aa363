#pragma once
// Achievements: the list registered by name, unlocks by identifier, the flags file "Achievements.bin"
// in the user folder (or the save folder of a mod), and the popup that shows each new unlock in the
// bottom-right corner of the screen for 180 drawn frames.

#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"

#include <string>
#include <vector>

namespace Zelk
{

// One registered achievement. Its index in achievementList is its slot in "Achievements.bin"; its id,
// as the queue and the popup use it, is the index plus 1 (0 means none).
struct AchievementInfo {
    std::string identifier; // the key game logic unlocks it by
    std::string name;       // shown in the popup
    std::string description;
    int32 achieved = 0;     // 0 or 1
};

extern std::vector<AchievementInfo> achievementList;
// Unlocked and waiting for their popup: list indices, oldest first.
extern std::vector<int32> achievementStack;
// The popup's header line.
extern std::string achievementText;

// Appends an achievement that is not achieved; duplicates are not checked. A null text is empty.
void RegisterAchievement(const char *identifier, const char *name, const char *description);
int32 GetAchievementCount();
// Takes back every achievement registered after the built-in table (by mods and legacy scripts), with
// its queued or showing popup. Unloading the mods calls it: their links register them again.
void ReleaseLaterAchievements();

#define ACHIEVEMENT_FLAG_COUNT (0x100) // flags "Achievements.bin" holds: 256 little-endian int32
#define ACHIEVEMENT_POPUP_TIME (180)   // drawn frames a popup stays

namespace SKU
{

// What game logic hands over to unlock an achievement.
struct AchievementID {
    uint8 unknown[8];
    const char *identifier;
};
static_assert(offsetof(AchievementID, identifier) == 8 && sizeof(AchievementID) == 16);

// The achievements service. The virtual slots keep their order: services of other builds share it.
struct UserAchievements {
    virtual ~UserAchievements() = default;
    virtual void FrameInit() {}
    virtual void StageLoad() { enabled = true; }
    virtual void OnUnknownEvent() {}
    virtual bool32 CheckAchievementsEnabled() { return false; }
    virtual void SetAchievementNames(String **names, int32 count) {}
    virtual void GetAchievementString(String *out) {}
    virtual String *GetAchievementName(String *out, uint32 id) { return out; }
    virtual bool32 CheckAchievementPopupEnabled() { return false; }
    virtual int32 GetNextAchievementID() { return 0; }
    virtual void RemoveLastAchievementID() {}
    // Logs "Achievement Unlocked: <identifier>" as a popup line.
    virtual void TryUnlockAchievement(AchievementID *id);

    bool32 enabled = true;
};

// The popup being shown.
extern int32 achievementID;              // id of the achievement shown, 0 none
extern bool32 achievementDrawReady;      // a popup is ready to draw
extern int32 achievementDisplayDuration; // drawn frames left
extern bool32 achievementsDrawn;         // the popup has been drawn at least once
extern bool32 achievementsLoaded;        // the popup font is loaded for this scene
extern int16 achievementAniFrames[2];    // the font's sprite-animation slot, per line
extern Animator achievementAnimator[2];  // on animation 0 of each line's font
extern String achievementStrings[2];     // the header line and the name line
extern int32 achievementStringWidth[2];  // pixel widths of the two lines
extern int32 achievementStrW;            // the wider line + 16
extern int32 achievementStrX;            // 20 when the name line is wider than the header, else 0

// Empties the list and the queue, registers the built-in table and reads the flags of those
// achievements from "Achievements.bin" (start-up of the user core).
void InitAchievements();
// Reads the flags again when user files now live in another folder than the one the flags were read
// from: the mods set or cleared the save folder. Called whenever the mods change it.
void FollowAchievementsFolder();
// Writes every flag to "Achievements.bin" (after each unlock and at shut-down), into the folder the
// flags were read from; nothing when that file could not be read.
void SaveUserData();
// Only logs "DUMMY ClearAchievements()".
void ClearAchievements();

// Function-table entries.
void TryUnlockAchievement(AchievementID *id);
bool32 GetAchievementsEnabled();
void SetAchievementsEnabled(bool32 enabled);

// The engine states' steps and the draw groups' popup hook.
void LoadAchievementAssets();
void ProcessAchievements();
void DrawAchievements();

} // namespace SKU
} // namespace Zelk
