// The v3 engine callback: numbered notifications from the scripts, logged with the callback
// parameters, a few with an effect on the game's globals, the stage or the player count; and the
// achievement and leaderboard calls, which only log.

#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "scene/Scene.hpp"

using namespace Zelk;

namespace
{

// What a callback does besides its log line. Each table row names one effect and the switch in
// VantorEngineCallback carries it out, so a new value needs both a row that uses it and a case
// there; without the case it would act like CALLBACK_LOG_ONLY.
enum CallbackEffect {
    CALLBACK_LOG_ONLY,
    CALLBACK_RESTART_STAGE,    // the stage loads again
    CALLBACK_FIRST_SCENE,      // the stage loop starts at the first scene of the first list
    CALLBACK_AGE_GATE,         // "HaveLoadAllGDPRValue" = 1
    CALLBACK_START_GAME,       // "Config.NumOfLives" = 3
    CALLBACK_ADD_COIN,         // "game.coinCount" += p0
    CALLBACK_NEXT_STATE,       // the running object's state + 1
    CALLBACK_RESTART_GAME,     // the game starts again at the first scene of the first list
    CALLBACK_CHARACTER_SELECT, // "game.callbackResult" = 1, "game.continueFlag" = 0
    CALLBACK_RESULT,           // "game.callbackResult" = 1
    CALLBACK_ONE_PLAYER,       // one player takes part
    CALLBACK_TWO_PLAYERS,      // two players take part
};

// One row ties a callback number to its log text and its effect. The two are independent: a row
// may log without an effect, or have an effect and log nothing.
struct CallbackInfo {
    int32 id;
    // Used directly as the format string with three int32 arguments, so it may hold at most three
    // placeholders and no conversion other than one for an int. Parameters beyond the placeholders
    // are left out of the line.
    const char *log; // "%d" placeholders take p0, p1, p2 in order; null logs nothing
    CallbackEffect effect;
};

// Searched from the top, and the first match wins, so an id must appear only once; the order
// matters for nothing else. Numbers missing from the table, such as 5 or 8, are reported as
// unknown. The log text does not tell the effect: 144 logs StatsMovie yet restarts the game, and
// 134 logs FuturePast and moves the running object to its next state.
const CallbackInfo callbacks[] = {
    { 0, "Callback: Display Logos", CALLBACK_LOG_ONLY },
    { 1, "Callback: Press Start", CALLBACK_LOG_ONLY },
    { 2, "Callback: Time Attack Notify Enter", CALLBACK_LOG_ONLY },
    { 3, "Callback: Time Attack Notify Exit", CALLBACK_LOG_ONLY },
    { 4, "Callback: Finish Game Notify", CALLBACK_LOG_ONLY },
    { 6, "Callback: Restart Selected", CALLBACK_RESTART_STAGE },
    { 7, nullptr, CALLBACK_FIRST_SCENE },
    { 9, "Callback: PC = How to play Menu, Mobile = Terms & Conditions Screen", CALLBACK_LOG_ONLY },
    { 10, "Callback: PC = Controls Menu, Mobile = Privacy Screen", CALLBACK_LOG_ONLY },
    { 12, "Callback: Terms Requested", CALLBACK_LOG_ONLY },
    { 13, "Callback: Pause Menu Requested", CALLBACK_LOG_ONLY },
    { 15, "Callback: Privacy Requested", CALLBACK_LOG_ONLY },
    { 100, "Callback: Age Gate", CALLBACK_AGE_GATE },
    { 101, "Callback: startGame()", CALLBACK_START_GAME },
    { 128, "NOTIFY: DeathEvent() -> %d", CALLBACK_LOG_ONLY },
    { 129, "NOTIFY: TouchSignPost() -> %d", CALLBACK_LOG_ONLY },
    { 130, "NOTIFY: HUDEnable() -> %d", CALLBACK_LOG_ONLY },
    { 131, "NOTIFY: AddCoin() -> %d", CALLBACK_ADD_COIN },
    { 132, "NOTIFY: KillEnemy() -> %d", CALLBACK_LOG_ONLY },
    { 133, "NOTIFY: SaveSlotSelect() -> %d", CALLBACK_LOG_ONLY },
    { 134, "NOTIFY: FuturePast() -> %d", CALLBACK_NEXT_STATE },
    { 135, "NOTIFY: GotoFuturePast() -> %d", CALLBACK_LOG_ONLY },
    { 136, "NOTIFY: BossEnd() -> %d", CALLBACK_LOG_ONLY },
    { 137, "NOTIFY: SpecialEnd() -> %d", CALLBACK_LOG_ONLY },
    { 138, "NOTIFY: DebugPrint() -> %d, %d, %d", CALLBACK_LOG_ONLY },
    { 139, "NOTIFY: KillBoss() -> %d", CALLBACK_LOG_ONLY },
    { 140, "NOTIFY: TouchEmerald() -> %d", CALLBACK_LOG_ONLY },
    { 141, "NOTIFY: StatsEnemy() -> %d, %d, %d", CALLBACK_LOG_ONLY },
    { 142, "NOTIFY: StatsCharaAction() -> %d, %d, %d", CALLBACK_LOG_ONLY },
    { 143, "NOTIFY: StatsRing() -> %d", CALLBACK_LOG_ONLY },
    { 144, "NOTIFY: StatsMovie() -> %d", CALLBACK_RESTART_GAME },
    { 145, "NOTIFY: StatsParam1() -> %d, %d, %d", CALLBACK_LOG_ONLY },
    { 146, "NOTIFY: StatsParam2() -> %d", CALLBACK_LOG_ONLY },
    { 147, "NOTIFY: CharacterSelect() -> %d", CALLBACK_CHARACTER_SELECT },
    { 148, "NOTIFY: SpecialRetry() -> %d, %d, %d", CALLBACK_RESULT },
    { 149, "NOTIFY: TouchCheckpoint() -> %d", CALLBACK_LOG_ONLY },
    { 150, "NOTIFY: ActFinish() -> %d", CALLBACK_LOG_ONLY },
    { 151, "NOTIFY: 1PVSSelect() -> %d", CALLBACK_LOG_ONLY },
    { 152, "NOTIFY: ControllerSupport() -> %d", CALLBACK_RESULT },
    { 153, "NOTIFY: StageRetry() -> %d, %d, %d", CALLBACK_LOG_ONLY },
    { 154, "NOTIFY: SoundTrack() -> %d", CALLBACK_LOG_ONLY },
    { 155, "NOTIFY: GoodEnding() -> %d", CALLBACK_LOG_ONLY },
    { 156, "NOTIFY: BackToMainMenu() -> %d", CALLBACK_LOG_ONLY },
    { 157, "NOTIFY: LevelSelectMenu() -> %d", CALLBACK_LOG_ONLY },
    { 158, "NOTIFY: PlayerSet() -> %d", CALLBACK_LOG_ONLY },
    { 159, "NOTIFY: ExtrasMode() -> %d", CALLBACK_LOG_ONLY },
    { 160, "NOTIFY: QuorvaneType() -> %d", CALLBACK_LOG_ONLY },
    { 161, "NOTIFY: TimeOver() -> %d", CALLBACK_LOG_ONLY },
    { 162, "NOTIFY: TimeAttackMode() -> %d", CALLBACK_LOG_ONLY },
    { 163, "NOTIFY: StatsBreakObject() -> %d, %d", CALLBACK_LOG_ONLY },
    { 164, "NOTIFY: StatsSaveFuture() -> %d", CALLBACK_LOG_ONLY },
    { 165, "NOTIFY: StatsCharaAction2() -> %d, %d, %d", CALLBACK_LOG_ONLY },
    { 997, "Callback: showMenu(2)", CALLBACK_LOG_ONLY },
    { 998, "Callback: Show Help Center", CALLBACK_LOG_ONLY },
    { 1012, "Callback: onVisibleGridBtn(1)", CALLBACK_LOG_ONLY },
    { 1013, "Callback: onVisibleGridBtn(0)", CALLBACK_LOG_ONLY },
    { 1015, "Callback: showCountDownMenu(0)", CALLBACK_LOG_ONLY },
    { 1016, "Callback: onVisibleMainMenu(1)", CALLBACK_LOG_ONLY },
    { 1017, "Callback: OnVisibleMainMenu(0)", CALLBACK_LOG_ONLY },
    { 4097, nullptr, CALLBACK_ONE_PLAYER },
    { 4098, nullptr, CALLBACK_TWO_PLAYERS },
};

} // namespace

// Looks the number up, logs it, then applies the effect. An unknown number ends after its own log
// line and changes nothing. For example, 131 with p0 = 10 logs "NOTIFY: AddCoin() -> 10" and then
// raises "game.coinCount" by 10.
void Legacy::v3::VantorEngineCallback(int32 callbackID)
{
    // The parameters arrive through global variables and not as arguments, so a script has to set
    // them before it raises the callback. They are read for every number, including those that use
    // none.
    int32 p0 = GetGlobalVariableByName("game.callbackParam0");
    int32 p1 = GetGlobalVariableByName("game.callbackParam1");
    int32 p2 = GetGlobalVariableByName("game.callbackParam2");

    const CallbackInfo *callback = nullptr;
    // The loop variable is a reference, so the address kept below points into the table itself and
    // stays valid after the loop; with a copy it would dangle.
    for (const CallbackInfo &c : callbacks) {
        if (c.id == callbackID) {
            callback = &c;
            break;
        }
    }
    if (!callback) {
        PrintLog(PRINT_NORMAL, "Callback: Unknown (%d)", callbackID);
        return;
    }
    // Logged ahead of the effect, so the line comes before anything the effect changes. Rows 7,
    // 4097 and 4098 have no text and pass silently.
    if (callback->log)
        PrintLog(PRINT_NORMAL, callback->log, p0, p1, p2);

    // There is no default case: each enumerator is listed, which lets a compiler warn when a new
    // one is left out.
    switch (callback->effect) {
        case CALLBACK_LOG_ONLY: break;
        // The list and position stay as they are, so the same scene is loaded. Only the mode is
        // set here; the load itself waits for the stage loop to run that state.
        case CALLBACK_RESTART_STAGE: stageMode = V3STAGE_LOAD; break;
        case CALLBACK_FIRST_SCENE:
            // List and position are set together with the load mode, since the load would
            // otherwise take the scene selected before. gameMode is left alone, unlike in
            // CALLBACK_RESTART_GAME.
            sceneInfo.activeCategory = 0;
            sceneInfo.listPos        = 0;
            stageMode                = V3STAGE_LOAD;
            break;
        case CALLBACK_AGE_GATE: SetGlobalVariableByName("HaveLoadAllGDPRValue", 1); break;
        case CALLBACK_START_GAME: SetGlobalVariableByName("Config.NumOfLives", 3); break;
        // Added as unsigned so that an overflow wraps, where a signed one would be undefined.
        // Negative amounts still work: 5 plus -1 is 5 + 4294967295, which wraps to 4.
        case CALLBACK_ADD_COIN: SetGlobalVariableByName("game.coinCount", (int32)((uint32)GetGlobalVariableByName("game.coinCount") + (uint32)p0)); break;
        // Steps the state by one whatever p0 holds; the parameter only shows in the log. A state
        // of 2 becomes 3.
        case CALLBACK_NEXT_STATE:
            // The running object's slot comes from the machine: one outside the entity table names none.
            if (state.objectLoop >= 0 && state.objectLoop < LEGACY_V3_ENTITY_COUNT)
                ++state.objectEntityList[state.objectLoop].state;
            break;
        case CALLBACK_RESTART_GAME:
            sceneInfo.activeCategory = 0;
            sceneInfo.listPos        = 0;
            // Needed besides the stage mode because the callback can come while another game mode
            // is active, and the stage loop's load state must get its turn.
            gameMode                 = LEGACY_MODE_STAGE;
            stageMode                = V3STAGE_LOAD;
            break;
        // Gives the script its answer through the same global as CALLBACK_RESULT, and also clears
        // the continue flag.
        case CALLBACK_CHARACTER_SELECT:
            SetGlobalVariableByName("game.callbackResult", 1);
            SetGlobalVariableByName("game.continueFlag", 0);
            break;
        // The answer is a fixed 1, whatever the parameters hold; callbacks 148 and 152 share it.
        case CALLBACK_RESULT: SetGlobalVariableByName("game.callbackResult", 1); break;
        // Sets the count outright, so repeating the callback changes nothing further.
        case CALLBACK_ONE_PLAYER: state.activePlayerCount = 1; break;
        case CALLBACK_TWO_PLAYERS: state.activePlayerCount = 2; break;
    }
}

// ---------------------------------------------------------------------------------------------
// Achievements and leaderboards

void Legacy::v3::SetAchievement(int32 achievementID, int32 status)
{
    // The status is only printed, in the brackets after the id. No record is kept here, so a
    // repeated call for the same achievement logs again.
    PrintLog(PRINT_NORMAL, "[Zelkv3] Achieved achievement: %d (%d)!", achievementID, status);
}

// Does not compare with an earlier score: each call logs the value it is given, even a lower one.
void Legacy::v3::SetLeaderboard(int32 leaderboardID, int32 score)
{
    PrintLog(PRINT_NORMAL, "[Zelkv3] Setting Leaderboard %d score to %d...", leaderboardID, score);
}
