// Achievements: registration, the flags file, unlocking through the service, and the popup.
#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "User/UserStorage.hpp"
#include "core/EngineState.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "scene/Scene.hpp"

#include <algorithm>
#include <cstring>

using namespace Zelk;

std::vector<AchievementInfo> Zelk::achievementList;
std::vector<int32> Zelk::achievementStack;
std::string Zelk::achievementText = "Achievement!";

int32 SKU::achievementID              = 0;
bool32 SKU::achievementDrawReady      = false;
int32 SKU::achievementDisplayDuration = 0;
bool32 SKU::achievementsDrawn         = false;
bool32 SKU::achievementsLoaded        = false;
int16 SKU::achievementAniFrames[2]    = { -1, -1 };
Animator SKU::achievementAnimator[2];
String SKU::achievementStrings[2];
int32 SKU::achievementStringWidth[2];
int32 SKU::achievementStrW = 0;
int32 SKU::achievementStrX = 0;

namespace
{

struct BuiltInAchievement {
    const char *identifier;
    const char *name;
    const char *description;
};

// The built-in table: the achievements of the game the engine ships with (the bundled demo), in the
// order of their slots in "Achievements.bin".
const BuiltInAchievement builtInAchievements[] = {
    { "FLOATING_COIN", "High Flyer", "Catch a coin that floats in the air" },
};

const char achievementsFile[] = "Achievements.bin";

// The flags of the registered achievements that have a slot in the file.
int32 FlaggedCount() { return achievementList.size() < ACHIEVEMENT_FLAG_COUNT ? (int32)achievementList.size() : ACHIEVEMENT_FLAG_COUNT; }

// Where the flags in memory come from: the folder they were read from, and whether that read
// succeeded (a missing file holds no flags and counts as read). They are written only into that
// folder, and only when they were read, so a file that could not be read is never replaced.
std::string flagsFolder;
bool flagsRead = false;
// The achievements registered at start-up of the user core: only they take flags from the file.
int32 flaggedAtStart = 0;
// The length of the list at that moment: the built-in table.
size_t registeredAtStart = 0;

// A user file: it lives in the save folder of the mod that redirects save data, else in the user
// folder.
void LoadUserData()
{
    flagsFolder = SKU::UserFileFolder();

    // A short file fills only what it holds; the rest stays 0. A longer one gives its first 1024.
    uint8 bytes[ACHIEVEMENT_FLAG_COUNT * 4] = {};
    flagsRead = SKU::LoadUserFile(achievementsFile, bytes, sizeof(bytes));
    if (!flagsRead) {
        char path[0x400];
        const char *problem = SKU::UserFilePath(path, sizeof(path), achievementsFile) ? ReadProblem(path) : "the path is too long";
        flagsRead = problem && strcmp(problem, "not found") == 0;
        if (!flagsRead) {
            PrintLog(PRINT_NORMAL, "Achievement flags in %s%s cannot be read (%s); they are not saved over", flagsFolder.c_str(),
                     achievementsFile, problem ? problem : "read error");
            memset(bytes, 0, sizeof(bytes));
        }
    }

    // Achievements registered after start-up begin without their flag, in every folder.
    int32 flagged = std::min(flaggedAtStart, FlaggedCount());
    for (AchievementInfo &info : achievementList) info.achieved = 0;
    for (int32 i = 0; i < flagged; ++i) {
        const uint8 *value = &bytes[i * 4];
        // Any other value than 0 counts as achieved: the flag is 0 or 1 from here on.
        achievementList[i].achieved = (value[0] | value[1] | value[2] | value[3]) != 0;
    }
}

} // namespace

void Zelk::RegisterAchievement(const char *identifier, const char *name, const char *description)
{
    AchievementInfo info;
    info.identifier  = identifier ? identifier : "";
    info.name        = name ? name : "";
    info.description = description ? description : "";
    info.achieved    = 0;
    achievementList.push_back(std::move(info));
}

int32 Zelk::GetAchievementCount() { return (int32)achievementList.size(); }

void Zelk::ReleaseLaterAchievements()
{
    if (achievementList.size() <= registeredAtStart)
        return;
    achievementList.resize(registeredAtStart);

    const int32 count = (int32)achievementList.size();
    achievementStack.erase(std::remove_if(achievementStack.begin(), achievementStack.end(), [count](int32 index) { return index >= count; }),
                           achievementStack.end());
    if (SKU::achievementID > count) {
        SKU::achievementID        = 0;
        SKU::achievementDrawReady = false;
    }
}

void SKU::InitAchievements()
{
    achievementList.clear();
    achievementStack.clear();
    achievementText = "Achievement!";
    achievementID              = 0;
    achievementDrawReady       = false;
    achievementDisplayDuration = 0;
    achievementsDrawn          = false;

    for (const BuiltInAchievement &entry : builtInAchievements) RegisterAchievement(entry.identifier, entry.name, entry.description);
    flaggedAtStart    = FlaggedCount();
    registeredAtStart = achievementList.size();
    LoadUserData();
}

void SKU::FollowAchievementsFolder()
{
    // Without the service the flags were never read for this run of the user core.
    if (!achievements || flagsFolder == UserFileFolder())
        return;
    PrintLog(PRINT_NORMAL, "Achievement flags are read again from the save folder %s", UserFileFolder());
    LoadUserData();
}

void SKU::SaveUserData()
{
    FollowAchievementsFolder();
    if (!flagsRead || flagsFolder != UserFileFolder()) {
        PrintLog(PRINT_NORMAL, "Achievement flags not saved: %s%s was not read", flagsFolder.c_str(), achievementsFile);
        return;
    }

    uint8 bytes[ACHIEVEMENT_FLAG_COUNT * 4] = {};
    for (int32 i = 0; i < FlaggedCount(); ++i) bytes[i * 4] = achievementList[i].achieved ? 1 : 0;
    // Through a temporary file and a rename: a failed or interrupted write keeps the old flags.
    SaveUserFile(achievementsFile, bytes, sizeof(bytes));
}

void SKU::ClearAchievements() { PrintLog(PRINT_NORMAL, "DUMMY ClearAchievements()"); }

void SKU::UserAchievements::TryUnlockAchievement(AchievementID *id)
{
    if (id && id->identifier)
        PrintLog(PRINT_POPUP, "Achievement Unlocked: %s", id->identifier);
}

// ---------------------------------------------------------------------------------------------
// Function-table entries

void SKU::TryUnlockAchievement(AchievementID *id)
{
    // The unlock lands in the flags of the folder it will be saved to.
    FollowAchievementsFolder();
    if (achievements)
        achievements->TryUnlockAchievement(id);
}

bool32 SKU::GetAchievementsEnabled() { return achievements ? achievements->enabled : false; }

void SKU::SetAchievementsEnabled(bool32 enabled)
{
    if (achievements)
        achievements->enabled = enabled;
}

// ---------------------------------------------------------------------------------------------
// The popup

namespace
{

inline bool32 PopupServiceReady() { return SKU::achievements && SKU::achievements->CheckAchievementsEnabled(); }

// The header line from the header text, the name line from the achievement shown (an id the list
// does not hold leaves the name line as it was).
void BuildPopupLines()
{
    SetStringBytes(&SKU::achievementStrings[0], achievementText.data(), (uint32)achievementText.size());
    SKU::achievements->GetAchievementName(&SKU::achievementStrings[1], (uint32)SKU::achievementID);
}

// The name of the scene in play, or null without one.
const char *CurrentSceneName()
{
    if (!sceneInfo.listData || sceneInfo.listPos >= sceneListLength)
        return nullptr;
    return sceneInfo.listData[sceneInfo.listPos].name;
}

} // namespace

void SKU::LoadAchievementAssets()
{
    if (!PopupServiceReady())
        return;
    if (!achievements->CheckAchievementPopupEnabled()) {
        achievementsLoaded = false;
        return;
    }

    if (achievementID)
        achievementDisplayDuration = ACHIEVEMENT_POPUP_TIME;

    // No popup in the logo and title scenes: the queue waits for the first scene after them.
    const char *scene = CurrentSceneName();
    if (scene && (!strcmp(scene, "Logos") || !strcmp(scene, "Title"))) {
        achievementsLoaded = false;
        return;
    }

    achievementsLoaded = true;
    for (int32 line = 0; line < 2; ++line) {
        int32 slot                  = LoadSpriteAnimation("UI/SmallFont.bin", 2);
        achievementAniFrames[line]  = (int16)slot;
        achievementAnimator[line]   = Animator{};
        if (slot >= 0)
            SetSpriteAnimation((uint16)slot, 0, &achievementAnimator[line], true, 0);
    }
}

void SKU::ProcessAchievements()
{
    if (!PopupServiceReady() || !achievementsLoaded)
        return;

    if (!achievementID) {
        int32 id = achievements->GetNextAchievementID();
        if (id) {
            achievementID              = id;
            achievementDrawReady       = true;
            achievementDisplayDuration = ACHIEVEMENT_POPUP_TIME;
            achievementsDrawn          = false;
            achievements->RemoveLastAchievementID();

            BuildPopupLines();
            for (int32 line = 0; line < 2; ++line) {
                String *text = &achievementStrings[line];
                if (curSKU.language == 5) {
                    achievementStringWidth[line] = 13 * text->length;
                    continue;
                }
                // Measured in the font's frames, as the line is drawn: the characters become frame
                // numbers first (the line is rebuilt from its text whenever it is drawn).
                SetSpriteString((uint16)achievementAniFrames[line], 0, text);
                achievementStringWidth[line] = GetStringWidth((uint16)achievementAniFrames[line], 0, text, 0, text->length, 0);
            }
            int32 header    = achievementStringWidth[0];
            int32 name      = achievementStringWidth[1];
            achievementStrW = (name > header ? name : header) + 16;
            achievementStrX = name > header ? 20 : 0;
        }
    }

    if (achievementsDrawn && --achievementDisplayDuration <= 0) {
        achievementID        = 0;
        achievementDrawReady = false;
    }
}

void SKU::DrawAchievements()
{
    if (!PopupServiceReady() || !achievementsLoaded || !achievementDrawReady || !achievementID || !currentScreen)
        return;

    BuildPopupLines();

    const int32 width  = currentScreen->size.x;
    const int32 height = currentScreen->size.y;
    const int32 x      = width + achievementStrX - achievementStrW;

    // The box ends at the screen's right edge; a triangle makes its slanted left edge.
    DrawRectangle(x, height - 40, achievementStrW - achievementStrX, 40, 0xFF107C, 16, INK_NONE, true);
    Vector2 vertices[3] = { { (x - 40) << 16, height << 16 }, { x << 16, (height - 40) << 16 }, { x << 16, height << 16 } };
    DrawFace(vertices, 3, 0xFF, 0x10, 0x7C, 16, INK_NONE);

    const int32 lineY[2] = { height - 30, height - 2 };
    for (int32 line = 0; line < 2; ++line) {
        SetSpriteString((uint16)achievementAniFrames[line], 0, &achievementStrings[line]);
        Vector2 position = { (width - 8) << 16, lineY[line] << 16 };
        DrawString(&achievementAnimator[line], &position, &achievementStrings[line], 0, achievementStrings[line].length, 2, 0, nullptr,
                   nullptr, true);
    }

    achievementsDrawn = true;
}
