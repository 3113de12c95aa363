// The v4 native functions scripts call by number, their registration, and the notify callbacks.
// Every function reads its arguments through the pointers the calling opcode binds and does nothing
// when one it needs is missing.

#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"

#include <cstring>
#include <utility>

using namespace Zelk;
using namespace Zelk::Legacy;

// Gives v4 scripts a way to reach achievements, the window, mods, text menus and the log through
// functions that share one signature. RegisterNativeFunctions fills state.nativeFunction and
// writes each function's slot number into the global variable of the same name. Getters hand their
// number back through state.scriptEng.checkResult, while the text getters append a row to gameMenu
// instead. Setters write straight into the shared lists and video settings; window changes are
// then requested by ApplyWindowChanges and mod changes applied by RefreshEngine, each a separate
// call. NotifyCallback turns an id into a log line and, for a few ids, into changes of globals or
// game mode.
#define NATIVE_ARGS int32 *param1, int32 *param2, int32 *param3, int32 *param4, const char *text

namespace
{

// These ids go to GetVideoSetting and SetVideoSetting, so the explicit values and their gaps have
// to stay as they are.
enum VideoSettingIDs {
    VIDEOSETTING_WINDOWED      = 0,
    VIDEOSETTING_BORDERED      = 1,
    VIDEOSETTING_VSYNC         = 3,
    VIDEOSETTING_WINDOW_WIDTH  = 5,
    VIDEOSETTING_WINDOW_HEIGHT = 6,
    VIDEOSETTING_SHADERID      = 11,
};

// The cast folds the lower bound into the upper one: -1 becomes 4294967295 and fails against any
// real list size. A null pointer is refused before it is read.
inline bool ValidIndex(const int32 *index, size_t count) { return index && (uint32)*index < count; }

} // namespace

// ---- achievements and leaderboards ----

void Legacy::v4::SetAchievement(NATIVE_ARGS)
{
    if (!param1 || !param2)
        return;
    PrintLog(PRINT_NORMAL, "[Zelkv4] Achieved achievement: %d (%d)!", *param1, *param2);
    // The log line above is printed for any index; only the write depends on the index being in
    // the list.
    if (ValidIndex(param1, achievementList.size()))
        achievementList[*param1].achieved = *param2 != 0;
}

void Legacy::v4::SetLeaderboard(NATIVE_ARGS)
{
    // Leaves no state behind: the score goes to the log and nowhere else.
    if (param1 && param2)
        PrintLog(PRINT_NORMAL, "[Zelkv4] Setting Leaderboard %d score to %d...", *param1, *param2);
}

void Legacy::v4::HapticEffect(NATIVE_ARGS) {}

void Legacy::v4::AddGameAchievement(NATIVE_ARGS)
{
    // The single text serves as both of the first two arguments. The description starts empty and
    // can be set later by index through SetAchievementDescription.
    if (text)
        RegisterAchievement(text, text, "");
}

void Legacy::v4::SetAchievementDescription(NATIVE_ARGS)
{
    if (text && ValidIndex(param1, achievementList.size()))
        achievementList[*param1].description = text;
}

void Legacy::v4::ClearAchievements(NATIVE_ARGS) { achievementList.clear(); }

void Legacy::v4::GetAchievementCount(NATIVE_ARGS) { state.scriptEng.checkResult = (int32)achievementList.size(); }

void Legacy::v4::GetAchievement(NATIVE_ARGS)
{
    // Reports 100 for achieved and 0 for not. A bad index leaves checkResult with whatever it held
    // before, unlike GetModActive, which clears it first.
    if (ValidIndex(param1, achievementList.size()))
        state.scriptEng.checkResult = achievementList[*param1].achieved ? 100 : 0;
}

// ---- window ----

void Legacy::v4::GetScreenWidth(NATIVE_ARGS) { state.scriptEng.checkResult = videoSettings.pixWidth; }

void Legacy::v4::SetScreenWidth(NATIVE_ARGS)
{
    // The window keeps its whole-number scale; a width of 0 or less is refused.
    if (!param1 || *param1 <= 0)
        return;
    // Must be read before pixWidth is overwritten below, since the scale comes from the old width.
    // With a 1272 pixel window over 424 pixels the scale is 3, so a new width of 400 asks for a
    // 1200 pixel window. The test on pixWidth avoids a division by zero.
    const int32 scale = videoSettings.pixWidth > 0 ? GetVideoSetting(VIDEOSETTING_WINDOW_WIDTH) / videoSettings.pixWidth : 1;
    videoSettings.pixWidth = *param1;
    SetVideoSetting(VIDEOSETTING_WINDOW_WIDTH, *param1 * scale);
}

void Legacy::v4::GetWindowScale(NATIVE_ARGS)
{
    // Whole-number division drops the remainder: a 1000 pixel window over 424 reports 2. With no
    // screen width yet, checkResult is left alone.
    if (videoSettings.pixWidth > 0)
        state.scriptEng.checkResult = GetVideoSetting(VIDEOSETTING_WINDOW_WIDTH) / videoSettings.pixWidth;
}

// The products are taken in 64 bits so that a huge scale cannot wrap round and pass the limit of
// 32767. At a width of 424, scale 77 gives 32648 and passes that test, while 78 gives 33072 and
// the whole call is refused, leaving both settings unchanged.
void Legacy::v4::SetWindowScale(NATIVE_ARGS)
{
    // Both sides take the scale, so that the window keeps the screen's shape.
    if (!param1 || *param1 <= 0 || (int64)videoSettings.pixWidth * *param1 > 0x7FFF || (int64)videoSettings.pixHeight * *param1 > 0x7FFF)
        return;
    SetVideoSetting(VIDEOSETTING_WINDOW_WIDTH, videoSettings.pixWidth * *param1);
    SetVideoSetting(VIDEOSETTING_WINDOW_HEIGHT, videoSettings.pixHeight * *param1);
}

void Legacy::v4::GetWindowScaleMode(NATIVE_ARGS) { state.scriptEng.checkResult = GetVideoSetting(VIDEOSETTING_SHADERID); }

void Legacy::v4::SetWindowScaleMode(NATIVE_ARGS)
{
    // With no shader loaded the setting stays; a negative mode counts from the end.
    if (!param1 || shaderCount <= 0)
        return;
    // The remainder keeps the sign of the mode, hence the correction below. With 4 shaders, 5
    // becomes 1, and -1 stays -1 until adding 4 makes it 3.
    int32 mode = *param1 % shaderCount;
    if (mode < 0)
        mode += shaderCount;
    SetVideoSetting(VIDEOSETTING_SHADERID, mode);
}

// The setting stores windowed while scripts ask for full screen, so the value is flipped: 0 reads
// as 1 and 1 as 0.
void Legacy::v4::GetWindowFullScreen(NATIVE_ARGS) { state.scriptEng.checkResult = GetVideoSetting(VIDEOSETTING_WINDOWED) ^ 1; }
void Legacy::v4::SetWindowFullScreen(NATIVE_ARGS)
{
    // The same flip as in the getter, so a 0 or 1 written here reads back unchanged.
    if (param1)
        SetVideoSetting(VIDEOSETTING_WINDOWED, *param1 ^ 1);
}
// Stored as bordered but asked for as borderless, so it is flipped like the full screen pair.
// VSync below has the same sense on both sides and passes straight through.
void Legacy::v4::GetWindowBorderless(NATIVE_ARGS) { state.scriptEng.checkResult = GetVideoSetting(VIDEOSETTING_BORDERED) ^ 1; }
void Legacy::v4::SetWindowBorderless(NATIVE_ARGS)
{
    if (param1)
        SetVideoSetting(VIDEOSETTING_BORDERED, *param1 ^ 1);
}
void Legacy::v4::GetWindowVSync(NATIVE_ARGS) { state.scriptEng.checkResult = GetVideoSetting(VIDEOSETTING_VSYNC); }
void Legacy::v4::SetWindowVSync(NATIVE_ARGS)
{
    if (param1)
        SetVideoSetting(VIDEOSETTING_VSYNC, *param1);
}
void Legacy::v4::ApplyWindowChanges(NATIVE_ARGS)
{
    // A call that changes nothing in the window makes no window. A rebuild is the frame's one and
    // ends no event: a script that keeps changing and applying the window has it rebuilt once a frame,
    // the changes after the frame's rebuild together at the next frame's start.
    RenderDeviceBase::RequestWindowUpdate();
}

// ---- the game, files and the mod menu ----

void Legacy::v4::ExitGame(NATIVE_ARGS) { SKU::ExitGame(); }

void Legacy::v4::FileExists(NATIVE_ARGS)
{
    // Cleared first, so a missing name and a failed open both report 0.
    state.scriptEng.checkResult = 0;
    if (!text)
        return;
    FileInfo info;
    InitFileInfo(&info);
    // Existence is tested by really opening the file for reading, so a successful open has to be
    // closed again.
    if (LoadFile(&info, text, FMODE_RB)) {
        state.scriptEng.checkResult = 1;
        CloseFile(&info);
    }
}

// The developer menu opens straight on its mods page.
void Legacy::v4::OpenModMenu(NATIVE_ARGS)
{
    OpenDevMenu();
    // Set after OpenDevMenu, so that the mods page and its first row stand whatever state that
    // call leaves.
    devMenu.state     = DevMenu_ModsMenu;
    devMenu.selection = 0;
}

// ---- mods ----

void Legacy::v4::GetModCount(NATIVE_ARGS) { state.scriptEng.checkResult = (int32)modList.size(); }

void Legacy::v4::GetModActive(NATIVE_ARGS)
{
    state.scriptEng.checkResult = 0;
    if (ValidIndex(param1, modList.size()))
        state.scriptEng.checkResult = modList[*param1].active;
}

void Legacy::v4::SetModActive(NATIVE_ARGS)
{
    // Changes only the flag in the list; ApplyModChanges is reached separately, through
    // RefreshEngine.
    if (param2 && ValidIndex(param1, modList.size()))
        modList[*param1].active = *param2 != 0;
}

void Legacy::v4::MoveMod(NATIVE_ARGS)
{
    if (!param1 || !param2)
        return;
    const int32 index = *param1;
    // A nonzero second argument moves the mod towards the front, zero towards the back: index 2
    // swaps with 1 or with 3. At either end the neighbour falls outside the list, as with -1 for
    // index 0, and the test below skips the swap.
    const int32 other = *param2 ? index - 1 : index + 1;
    const int32 count = (int32)modList.size();
    if (index >= 0 && other >= 0 && index < count && other < count)
        std::swap(modList[index], modList[other]);
}

void Legacy::v4::RefreshEngine(NATIVE_ARGS) { ApplyModChanges(); }

// ---- menu rows ----

namespace
{

// A new row of menu `menu` (0 or 1) holding `text`, with its highlight.
void AppendMenuRow(const int32 *menu, const std::string &text, uint8 highlight)
{
    if (!ValidIndex(menu, LEGACY_TEXTMENU_COUNT))
        return;
    TextMenu &target  = gameMenu[*menu];
    // Kept from before the call, so that a growing count shows that a row was really added.
    const uint16 rows = target.rowCount;
    AddTextMenuEntry(&target, text.c_str());
    // The script is charged for the new row's stored size, and only if a row was added. The upper
    // bound keeps the row index below LEGACY_TEXTENTRY_SIZE.
    if (target.rowCount > rows && target.rowCount <= LEGACY_TEXTENTRY_SIZE)
        PayScriptWork(WorkUnits(target.entrySize[target.rowCount - 1], LEGACY_CHARACTERS_PER_UNIT));
    // Goes by the last row and does not ask whether it is new: if the count did not grow, the row
    // already there takes the highlight.
    if (target.rowCount > 0 && target.rowCount <= LEGACY_TEXTENTRY_SIZE)
        target.entryHighlight[target.rowCount - 1] = highlight;
}

// The mod text functions: menu, highlight, index.
void AppendModRow(const int32 *menu, const int32 *highlight, const int32 *index, std::string ModInfo::*field)
{
    // The member pointer picks which text is shown, so the four mod functions share this check.
    // Only the low 8 bits of the highlight are kept.
    if (highlight && ValidIndex(index, modList.size()))
        AppendMenuRow(menu, modList[*index].*field, (uint8)*highlight);
}

} // namespace

void Legacy::v4::GetAchievementName(NATIVE_ARGS)
{
    // Here the list index comes first and the menu second, the reverse of the mod functions, and
    // the highlight is fixed at 0.
    if (ValidIndex(param1, achievementList.size()))
        AppendMenuRow(param2, achievementList[*param1].name, 0);
}
void Legacy::v4::GetAchievementDescription(NATIVE_ARGS)
{
    if (ValidIndex(param1, achievementList.size()))
        AppendMenuRow(param2, achievementList[*param1].description, 0);
}
void Legacy::v4::GetModName(NATIVE_ARGS) { AppendModRow(param1, param2, param3, &ModInfo::name); }
void Legacy::v4::GetModDescription(NATIVE_ARGS) { AppendModRow(param1, param2, param3, &ModInfo::desc); }
void Legacy::v4::GetModAuthor(NATIVE_ARGS) { AppendModRow(param1, param2, param3, &ModInfo::author); }
void Legacy::v4::GetModVersion(NATIVE_ARGS) { AppendModRow(param1, param2, param3, &ModInfo::version); }

// ---- notify callbacks ----

namespace
{

// The notifications by id, in the order of their lines below.
enum NotifyCallbacks {
    // The ids count up from 128 without a gap, because NotifyCallback subtracts this first id to
    // index notifyLines. A new id needs its line at the same position in that table.
    NOTIFY_DEATH_EVENT = 128,
    NOTIFY_TOUCH_SIGN_POST,
    NOTIFY_HUD_ENABLE,
    NOTIFY_ADD_COIN,
    NOTIFY_KILL_ENEMY,
    NOTIFY_SAVE_SLOT_SELECT,
    NOTIFY_FUTURE_PAST,
    NOTIFY_GOTO_FUTURE_PAST,
    NOTIFY_BOSS_END,
    NOTIFY_SPECIAL_END,
    NOTIFY_DEBUG_PRINT,
    NOTIFY_KILL_BOSS,
    NOTIFY_TOUCH_EMERALD,
    NOTIFY_STATS_ENEMY,
    NOTIFY_STATS_CHARA_ACTION,
    NOTIFY_STATS_RING,
    NOTIFY_STATS_MOVIE,
    NOTIFY_STATS_PARAM1,
    NOTIFY_STATS_PARAM2,
    NOTIFY_CHARACTER_SELECT,
    NOTIFY_SPECIAL_RETRY,
    NOTIFY_TOUCH_CHECKPOINT,
    NOTIFY_ACT_FINISH,
    NOTIFY_1P_VS_SELECT,
    NOTIFY_CONTROLLER_SUPPORT,
    NOTIFY_STAGE_RETRY,
    NOTIFY_SOUND_TRACK,
    NOTIFY_GOOD_ENDING,
    NOTIFY_BACK_TO_MAIN_MENU,
    NOTIFY_LEVEL_SELECT_MENU,
    NOTIFY_PLAYER_SET,
    NOTIFY_EXTRAS_MODE,
    NOTIFY_QUORVANE_TYPE,
    NOTIFY_TIME_OVER,
    NOTIFY_TIME_ATTACK_MODE,
    NOTIFY_STATS_BREAK_OBJECT,
    NOTIFY_STATS_SAVE_FUTURE,
    NOTIFY_STATS_CHARA_ACTION2,
    NOTIFY_END, // one past the last
};

struct NotifyInfo {
    const char *line;
    // Has to match the number of %d in the line, since it decides how many arguments PrintLog is
    // given.
    int32 values; // 1: p1; 2: p1, p2; 3: p1, p2, p3
};

const NotifyInfo notifyLines[] = {
    { "NOTIFY: DeathEvent() -> %d", 1 },
    { "NOTIFY: TouchSignPost() -> %d", 1 },
    { "NOTIFY: HUDEnable() -> %d", 1 },
    { "NOTIFY: AddCoin() -> %d", 1 },
    { "NOTIFY: KillEnemy() -> %d", 1 },
    { "NOTIFY: SaveSlotSelect() -> %d", 1 },
    { "NOTIFY: FuturePast() -> %d", 1 },
    { "NOTIFY: GotoFuturePast() -> %d", 1 },
    { "NOTIFY: BossEnd() -> %d", 1 },
    { "NOTIFY: SpecialEnd() -> %d", 1 },
    { "NOTIFY: DebugPrint() -> %d", 1 },
    { "NOTIFY: KillBoss() -> %d", 1 },
    { "NOTIFY: TouchEmerald() -> %d", 1 },
    { "NOTIFY: StatsEnemy() -> %d, %d, %d", 3 },
    { "NOTIFY: StatsCharaAction() -> %d, %d, %d", 3 },
    { "NOTIFY: StatsRing() -> %d", 1 },
    { "NOTIFY: StatsMovie() -> %d", 1 },
    { "NOTIFY: StatsParam1() -> %d, %d, %d", 3 },
    { "NOTIFY: StatsParam2() -> %d", 1 },
    { "NOTIFY: CharacterSelect() -> %d", 1 },
    { "NOTIFY: SpecialRetry() -> %d, %d, %d", 3 },
    { "NOTIFY: TouchCheckpoint() -> %d", 1 },
    { "NOTIFY: ActFinish() -> %d", 1 },
    { "NOTIFY: 1PVSSelect() -> %d", 1 },
    { "NOTIFY: ControllerSupport() -> %d", 1 },
    { "NOTIFY: StageRetry() -> %d", 1 },
    { "NOTIFY: SoundTrack() -> %d", 1 },
    { "NOTIFY: GoodEnding() -> %d", 1 },
    { "NOTIFY: BackToMainMenu() -> %d", 1 },
    { "NOTIFY: LevelSelectMenu() -> %d", 1 },
    { "NOTIFY: PlayerSet() -> %d", 1 },
    { "NOTIFY: ExtrasMode() -> %d", 1 },
    { "NOTIFY: QuorvaneType() -> %d", 1 },
    { "NOTIFY: TimeOver() -> %d", 1 },
    { "NOTIFY: TimeAttackMode() -> %d", 1 },
    { "NOTIFY: StatsBreakObject() -> %d, %d", 2 },
    { "NOTIFY: StatsSaveFuture() -> %d", 1 },
    { "NOTIFY: StatsCharaAction2() -> %d, %d, %d", 3 },
};
// Catches a missing or extra line but not two lines in the wrong order, which would compile and
// log under the wrong name.
static_assert(sizeof(notifyLines) / sizeof(notifyLines[0]) == NOTIFY_END - NOTIFY_DEATH_EVENT);

} // namespace

void Legacy::v4::NotifyCallback(NATIVE_ARGS)
{
    // The id and the first value are required; the other two values fall back to 0.
    if (!param1 || !param2)
        return;
    const int32 id = *param1;
    const int32 p1 = *param2;
    const int32 p2 = param3 ? *param3 : 0;
    const int32 p3 = param4 ? *param4 : 0;
    // Refused before the table is indexed. The log line shows the first value, not the unknown id.
    if (id < NOTIFY_DEATH_EVENT || id >= NOTIFY_END) {
        PrintLog(PRINT_NORMAL, "NOTIFY: Unknown Callback -> %d", p1);
        return;
    }
    // For example, id 131 gives index 3, the AddCoin line.
    const NotifyInfo &notify = notifyLines[id - NOTIFY_DEATH_EVENT];
    if (notify.values == 3)
        PrintLog(PRINT_NORMAL, notify.line, p1, p2, p3);
    else if (notify.values == 2)
        PrintLog(PRINT_NORMAL, notify.line, p1, p2);
    else
        PrintLog(PRINT_NORMAL, notify.line, p1);

    // Runs after the logging; an id without a case of its own is only logged. Coins are added as
    // unsigned numbers, so an overflow wraps instead of being undefined.
    switch (id) {
        // An undeclared global reads 0 and takes no write.
        case NOTIFY_ADD_COIN: SetGlobalVariableByName("game.coinCount", (int32)((uint32)GetGlobalVariableByName("game.coinCount") + (uint32)p1)); break;
        // Points the scene list at the first entry of the first category and switches to the stage
        // mode's load step.
        case NOTIFY_STATS_MOVIE:
            sceneInfo.activeCategory = 0;
            sceneInfo.listPos        = 0;
            gameMode                 = LEGACY_MODE_STAGE;
            stageMode                = V4STAGE_LOAD;
            break;
        case NOTIFY_CHARACTER_SELECT:
            SetGlobalVariableByName("game.callbackResult", 1);
            SetGlobalVariableByName("game.continueFlag", 0);
            break;
        case NOTIFY_SPECIAL_RETRY:
        case NOTIFY_CONTROLLER_SUPPORT: SetGlobalVariableByName("game.callbackResult", 1); break;
        default: break;
    }
}

// ---- registration ----

namespace
{

struct NativeRegistration {
    const char *name;
    Legacy::v4::NativeFunction function;
};

// Built from the LEGACY_NATIVE lines of the included list. Their order decides the numbers given
// out below, so inserting a line shifts the number of every later function.
const NativeRegistration nativeRegistrations[] = {
#define LEGACY_NATIVE(name, function) { name, Legacy::v4::function },
#include "legacy/v4/scripts/NativesV4.inc"
};

} // namespace

void Legacy::v4::RegisterNativeFunctions()
{
    // Clears old entries, so that slots beyond the last registered function are null.
    memset(state.nativeFunction, 0, sizeof(state.nativeFunction));
    state.nativeFunctionCount = 0;
    for (const NativeRegistration &native : nativeRegistrations) {
        // Functions that no longer fit the table are left out, and their globals are not written.
        if (state.nativeFunctionCount >= LEGACY_NATIVEFUNCTION_COUNT)
            break;
        // The global gets the slot number before the count moves on: 0 for the first function, 1
        // for the second. Globals have to be declared before this runs, as an undeclared one takes
        // no write; the function still fills its slot, so the numbering does not depend on what a
        // script declares.
        SetGlobalVariableByName(native.name, state.nativeFunctionCount);
        state.nativeFunction[state.nativeFunctionCount++] = native.function;
    }
}
