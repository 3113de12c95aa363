// The v4 native functions: their registration into the script globals, each function once with its
// effect or log line, the argument checks, and the notify callbacks.
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/MachineV4Assembler.hpp"
#include "support/TempFolder.hpp"
#include "support/TestRenderDevice.hpp"

#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "core/Reader.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "scene/Scene.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::Legacy::v4
{
using namespace ZelkTest;

namespace
{

class MachineV4Natives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMachineV4();
        savedGlobals = std::vector<Legacy::GlobalVariableInfo>(Legacy::globalVariables, Legacy::globalVariables + LEGACY_GLOBALVAR_COUNT);
        savedCount   = Legacy::globalVariablesCount;
        savedVideo   = videoSettings;
        achievementList.clear();
        RegisterNativeFunctions();
    }
    void TearDown() override
    {
        std::copy(savedGlobals.begin(), savedGlobals.end(), Legacy::globalVariables);
        Legacy::globalVariablesCount = savedCount;
        videoSettings                = savedVideo;
        achievementList.clear();
    }

    static void Declare(const char *name, int32 value)
    {
        Legacy::GlobalVariableInfo &g = Legacy::globalVariables[Legacy::globalVariablesCount++];
        strcpy(g.name, name);
        g.value = value;
    }
    static void Call(const char *name, int32 a = 0, int32 b = 0, int32 c = 0, int32 d = 0, const char *text = nullptr)
    {
        int32 args[4] = { a, b, c, d };
        for (int32 i = 0; i < state.nativeFunctionCount; ++i) {
            if (!strcmp(registeredNames[i], name)) {
                state.nativeFunction[i](&args[0], text ? nullptr : &args[1], &args[2], &args[3], text);
                return;
            }
        }
        FAIL() << "no native " << name;
    }

    static inline const char *registeredNames[] = {
#define LEGACY_NATIVE(name, function) name,
#include "legacy/v4/scripts/NativesV4.inc"
    };
    std::vector<Legacy::GlobalVariableInfo> savedGlobals;
    int32 savedCount = 0;
    VideoSettings savedVideo;

    UserFolder userFolder{ "natives4" }; // the log goes here
};

} // namespace

TEST_F(MachineV4Natives, RegistrationNumbersTheFunctionsAndFillsDeclaredGlobals)
{
    Legacy::globalVariablesCount = 0;
    Declare("MoveMod", -1);
    Declare("GetModCount", -1);
    RegisterNativeFunctions();
    EXPECT_EQ(state.nativeFunctionCount, 36);
    EXPECT_EQ(Legacy::globalVariables[0].value, 34);
    EXPECT_EQ(Legacy::globalVariables[1].value, 27);
    EXPECT_EQ(state.nativeFunction[0], &SetAchievement);
    EXPECT_EQ(state.nativeFunction[36], nullptr);

    // A script calls by the global's number.
    ScriptAssembler a;
    a.Op(OP_CALL_NATIVE_FUNCTION, { VAt(VAR_GLOBAL, 1) }).Op(OP_END);
    modList.clear();
    modList.resize(3);
    RunEvent(a);
    EXPECT_EQ(state.scriptEng.checkResult, 3);
    modList.clear();
}

TEST_F(MachineV4Natives, AchievementsAndLeaderboards)
{
    {
        LogCapture log;
        Call("AddAchievement", 0, 0, 0, 0, "First Steps");
        Call("AddAchievement", 0, 0, 0, 0, "Far Walk");
        Call("SetAchievement", 1, 5);
        Call("SetAchievement", -1, 1);
        Call("SetLeaderboard", 2, 900);
        ASSERT_EQ(log.captured.size(), 3u);
        EXPECT_EQ(log.captured[0], "[Zelkv4] Achieved achievement: 1 (5)!");
        EXPECT_EQ(log.captured[1], "[Zelkv4] Achieved achievement: -1 (1)!");
        EXPECT_EQ(log.captured[2], "[Zelkv4] Setting Leaderboard 2 score to 900...");
    }
    ASSERT_EQ(achievementList.size(), 2u);
    EXPECT_EQ(achievementList[0].identifier, "First Steps");
    EXPECT_EQ(achievementList[1].achieved, 1);
    Call("SetAchievementDescription", 0, 0, 0, 0, "Walk a little");
    Call("SetAchievementDescription", -1, 0, 0, 0, "nowhere");
    EXPECT_EQ(achievementList[0].description, "Walk a little");

    Call("GetAchievementCount");
    EXPECT_EQ(state.scriptEng.checkResult, 2);
    Call("GetAchievement", 1);
    EXPECT_EQ(state.scriptEng.checkResult, 100);
    Call("GetAchievement", 0);
    EXPECT_EQ(state.scriptEng.checkResult, 0);
    state.scriptEng.checkResult = 7;
    Call("GetAchievement", 2);
    EXPECT_EQ(state.scriptEng.checkResult, 7) << "an index past the list leaves checkResult";
    Call("HapticEffect", 1, 2, 3, 4);
    Call("ClearAchievements");
    EXPECT_TRUE(achievementList.empty());
}

TEST_F(MachineV4Natives, WindowSettings)
{
    videoSettings.pixWidth  = 424;
    videoSettings.pixHeight = 240;
    SetVideoSetting(5, 848);
    SetVideoSetting(6, 480);
    Call("SetScreenWidth", 400);
    EXPECT_EQ(videoSettings.pixWidth, 400);
    EXPECT_EQ(GetVideoSetting(5), 800);
    EXPECT_EQ(GetVideoSetting(6), 480);
    Call("GetScreenWidth");
    EXPECT_EQ(state.scriptEng.checkResult, 400);
    Call("GetWindowScale");
    EXPECT_EQ(state.scriptEng.checkResult, 2);
    // The scale sizes both sides of the window, so that it keeps the screen's shape.
    Call("SetWindowScale", 3);
    EXPECT_EQ(GetVideoSetting(5), 1200);
    EXPECT_EQ(GetVideoSetting(6), 720);
    Call("GetWindowScale");
    EXPECT_EQ(state.scriptEng.checkResult, 3);
    // A scale that makes either side too wide for a window size changes neither.
    videoSettings.pixHeight = 0x1000;
    Call("SetWindowScale", 8);
    EXPECT_EQ(GetVideoSetting(5), 1200);
    EXPECT_EQ(GetVideoSetting(6), 720);
    videoSettings.pixHeight = 240;
    Call("SetScreenWidth", 0);
    EXPECT_EQ(videoSettings.pixWidth, 400);

    SetVideoSetting(0, 1);
    Call("GetWindowFullScreen");
    EXPECT_EQ(state.scriptEng.checkResult, 0);
    Call("SetWindowFullScreen", 1);
    EXPECT_EQ(GetVideoSetting(0), 0);
    Call("SetWindowBorderless", 1);
    EXPECT_EQ(GetVideoSetting(1), 0);
    Call("GetWindowBorderless");
    EXPECT_EQ(state.scriptEng.checkResult, 1);
    Call("SetWindowVSync", 1);
    Call("GetWindowVSync");
    EXPECT_EQ(state.scriptEng.checkResult, 1);

    const int32 savedShaders = shaderCount;
    shaderCount              = 0;
    SetVideoSetting(11, 0);
    Call("SetWindowScaleMode", 3);
    EXPECT_EQ(GetVideoSetting(11), 0) << "with no shader the mode stays";
    shaderCount = 4;
    Call("SetWindowScaleMode", 6);
    Call("GetWindowScaleMode");
    EXPECT_EQ(state.scriptEng.checkResult, 2);
    Call("SetWindowScaleMode", -1);
    EXPECT_EQ(GetVideoSetting(11), 3);
    shaderCount = savedShaders;
}

namespace
{

// A frame of the legacy loop as far as the window and the scripts see it: the window's frame, then the
// frame's share of script work around `work`.
void ScriptFrame(const std::function<void()> &work)
{
    RenderDeviceBase::BeginWindowFrame();
    BeginScriptFrame();
    work();
    EndScriptFrame();
}

// The meter's clock stands still (one report period: no report line), the test device presents a
// window built from a plain 848 x 480 window's settings, and both go back afterwards.
class MachineV4Window : public MachineV4Natives
{
protected:
    void SetUp() override
    {
        MachineV4Natives::SetUp();
        savedMeter                 = scriptFrameMeter;
        scriptFrameMeter.clock     = [] { return (int64)0; };
        scriptFrameMeter.reporting = false;
        ResetTestDevice();
        videoSettings.windowed  = 1;
        videoSettings.pixWidth  = 424;
        videoSettings.pixHeight = 240;
        videoSettings.winWidth  = 848;
        videoSettings.winHeight = 480;
        UpdateGameWindow();
        testDevice.calls.clear();
    }
    void TearDown() override
    {
        scriptFrameMeter = savedMeter;
        ResetTestDevice();
        MachineV4Natives::TearDown();
    }
    ScriptFrameMeter savedMeter;
};

} // namespace

// ApplyWindowChanges in a loop that never ends, frame after frame, each frame with its share of
// script work: calls that change nothing in the window never rebuild it; a loop that changes the
// window before each call has it rebuilt once a frame. Either loop goes on calling until the frame's
// share ends it, as any loop of opcodes would: a rebuild takes nothing from the share.
TEST_F(MachineV4Window, ApplyWindowChangesRebuildsOnlyForAChangeAndOnceAFrame)
{
    struct Case {
        const char *what;
        bool toggles; // full screen on, off, on, ... before each call
        int32 rebuildsPerFrame;
    };
    const Case cases[] = {
        { "nothing changes", false, 0 },
        { "full screen on and off", true, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // while 1 == 1: [temp0 ^= 1; SetWindowFullScreen(temp0)]; temp1++; ApplyWindowChanges; loop
        ScriptAssembler a;
        const int32 w = a.Block(2);
        a.Mark(w, 0, 0);
        a.Op(OP_W_EQUAL, { I(w), I(1), I(1) });
        if (c.toggles)
            a.Op(OP_XOR, { V(VAR_TEMP0), I(1) }).Op(OP_CALL_NATIVE_FUNCTION2, { I(21), V(VAR_TEMP0), I(0) });
        a.Op(OP_INC, { V(VAR_TEMP1) }).Op(OP_CALL_NATIVE_FUNCTION, { I(26) }).Op(OP_LOOP);
        a.Mark(w, 1, a.Here());
        a.Op(OP_END);

        for (int32 frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            testDevice.calls.clear();
            state.scriptEng.tempValue[1] = 0;
            ScriptFrame([&] {
                RunEvent(a);
                EXPECT_TRUE(scriptFrameMeter.spent) << "the loop ended before the frame's share";
            });
            EXPECT_EQ((int32)testDevice.calls.size(), c.rebuildsPerFrame);
            // Each call weighs as much as a screen's work; the toggling loop makes two a round.
            EXPECT_GE(state.scriptEng.tempValue[1], LEGACY_FRAME_SCRIPT_UNITS / (2 * LEGACY_WEIGHT_SCREEN) / 2);
        }
    }
}

// A call of ApplyWindowChanges costs the frame's share the same whether it rebuilds the window or not.
// Once the frame has rebuilt the window, a change waits for the next frame, and the changes made
// meanwhile are one rebuild there from the settings as they stand then; a change undone before the
// next frame makes no window.
TEST_F(MachineV4Window, ARebuildCostsNothingAndALaterChangeWaitsForTheNextFrame)
{
    ScriptAssembler apply;
    apply.Op(OP_CALL_NATIVE_FUNCTION, { I(26) }).Op(OP_END);
    const auto spent = [&] {
        const int64 before = scriptFrameMeter.unitsLeft;
        RunEvent(apply);
        return before - scriptFrameMeter.unitsLeft;
    };
    const auto built = [] { return std::make_pair(RenderDeviceBase::windowBuild.winWidth, RenderDeviceBase::windowBuild.winHeight); };

    ScriptFrame([&] {
        const int64 unchanged = spent();
        EXPECT_TRUE(testDevice.calls.empty());
        Call("SetWindowScale", 1);
        EXPECT_EQ(spent(), unchanged) << "the rebuild took from the share";
        EXPECT_EQ(testDevice.calls.size(), 1u);
        EXPECT_EQ(built(), std::make_pair(424, 240));

        Call("SetWindowScale", 3);
        EXPECT_EQ(spent(), unchanged);
        Call("SetWindowScale", 4);
        Call("ApplyWindowChanges");
        EXPECT_EQ(testDevice.calls.size(), 1u) << "a second rebuild in one frame";
        EXPECT_EQ(built(), std::make_pair(424, 240));
    });
    testDevice.calls.clear();
    ScriptFrame([&] {
        EXPECT_EQ(testDevice.calls.size(), 1u);
        EXPECT_EQ(built(), std::make_pair(1696, 960));
        // Changed after this frame's rebuild and changed back: nothing is left to rebuild.
        Call("SetWindowScale", 2);
        Call("ApplyWindowChanges");
        Call("SetWindowScale", 4);
        Call("ApplyWindowChanges");
    });
    testDevice.calls.clear();
    ScriptFrame([&] {});
    EXPECT_TRUE(testDevice.calls.empty());
    EXPECT_EQ(built(), std::make_pair(1696, 960));
}

// A start-up event that changes the window at its top goes on to load what its object needs: the
// rebuild ends nothing.
TEST_F(MachineV4Window, AWindowChangeAtTheTopOfAStartUpEventLeavesTheRestOfItToRun)
{
    // SetWindowScale(2); ApplyWindowChanges; temp0 = 7; SpriteFrame(...)
    ScriptAssembler startup;
    startup.Op(OP_CALL_NATIVE_FUNCTION2, { I(17), I(2), I(0) }).Op(OP_CALL_NATIVE_FUNCTION, { I(26) });
    startup.Op(OP_EQUAL, { V(VAR_TEMP0), I(7) }).Op(OP_SPRITE_FRAME, { I(0), I(0), I(8), I(8), I(0), I(0) }).Op(OP_END);
    startup.Install(TEST_CODE_START, TEST_JUMP_START);
    state.scriptStore.objectScriptList[1].eventStartup = { TEST_CODE_START, TEST_JUMP_START };
    // The window presents at the screen's own size.
    videoSettings.winWidth  = 424;
    videoSettings.winHeight = 240;
    UpdateGameWindow();
    testDevice.calls.clear();

    LogCapture log;
    ScriptFrame(ProcessStartupObjects);
    EXPECT_EQ(state.scriptEng.tempValue[0], 7);
    EXPECT_EQ(state.scriptStore.objectScriptList[1].frameCount, 1);
    EXPECT_EQ(testDevice.calls, std::vector<std::string>{ "RefreshWindow" });
    EXPECT_EQ(videoSettings.winWidth, 848);
    EXPECT_EQ(videoSettings.winHeight, 480);
    EXPECT_TRUE(log.captured.empty()) << log.captured[0];
}

TEST_F(MachineV4Natives, ModsAndFiles)
{
    modList.clear();
    modList.resize(3);
    modList[0].name = "A", modList[1].name = "B", modList[2].name = "C";
    modList[1].active = true;
    Call("GetModCount");
    EXPECT_EQ(state.scriptEng.checkResult, 3);
    Call("GetModActive", 1);
    EXPECT_EQ(state.scriptEng.checkResult, 1);
    Call("GetModActive", 7);
    EXPECT_EQ(state.scriptEng.checkResult, 0);
    Call("SetModActive", 2, 5);
    EXPECT_TRUE(modList[2].active);
    Call("MoveMod", 0, 1);
    Call("MoveMod", 2, 0);
    EXPECT_EQ(modList[0].name + modList[1].name + modList[2].name, "ABC");
    Call("MoveMod", 1, 1);
    EXPECT_EQ(modList[0].name + modList[1].name + modList[2].name, "BAC");
    EXPECT_TRUE(modList[0].active);

    // The mods page opens over the running stage, and closing the menu gives the stage back.
    const int32 savedMode = Legacy::gameMode;
    Legacy::gameMode      = 1;
    Call("OpenModMenu");
    EXPECT_EQ(devMenu.state, &DevMenu_ModsMenu);
    EXPECT_EQ(devMenu.selection, 0);
    CloseDevMenu();
    EXPECT_EQ(Legacy::gameMode, 1);
    Legacy::gameMode = savedMode;
    modList.clear();

    // Files are looked up in the user folder and in the active mods' maps.
    UserFolder folder("natives");
    const std::string dir = folder.Folder();
    SavedGlobals dataPackState(useDataPack);
    useDataPack            = false;
    for (const char *name : { "/present.bin", "/modcopy.bin" }) {
        FILE *f = fopen((dir + name).c_str(), "wb");
        fputs("x", f);
        fclose(f);
    }
    modList.resize(1);
    modList[0].active                    = true;
    modList[0].fileMap["data/inmod.bin"] = dir + "/modcopy.bin";
    struct Case {
        const char *path;
        int32 exists;
    };
    for (const Case c : { Case{ "present.bin", 1 }, Case{ "absent.bin", 0 }, Case{ "Data/InMod.bin", 1 } }) {
        SCOPED_TRACE(c.path);
        state.scriptEng.checkResult = 7;
        Call("FileExists", 0, 0, 0, 0, c.path);
        EXPECT_EQ(state.scriptEng.checkResult, c.exists);
    }
    modList.clear();
}

TEST_F(MachineV4Natives, NotifyCallbacksLogAndSetTheirGlobals)
{
    Declare("game.coinCount", 10);
    Declare("game.callbackResult", 0);
    Declare("game.continueFlag", 1);
    struct Case {
        int32 id, p1, p2, p3;
        const char *line;
    };
    const Case cases[] = {
        { 128, 4, 0, 0, "NOTIFY: DeathEvent() -> 4" },
        { 131, 5, 0, 0, "NOTIFY: AddCoin() -> 5" },
        { 141, 1, 2, 3, "NOTIFY: StatsEnemy() -> 1, 2, 3" },
        { 147, 0, 0, 0, "NOTIFY: CharacterSelect() -> 0" },
        { 163, 6, 7, 8, "NOTIFY: StatsBreakObject() -> 6, 7" },
        { 165, 1, 1, 1, "NOTIFY: StatsCharaAction2() -> 1, 1, 1" },
        { 200, 9, 0, 0, "NOTIFY: Unknown Callback -> 9" },
        { 127, 3, 0, 0, "NOTIFY: Unknown Callback -> 3" },
    };
    LogCapture log;
    for (const Case &c : cases) Call("NotifyCallback", c.id, c.p1, c.p2, c.p3);
    ASSERT_EQ(log.captured.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < log.captured.size(); ++i) EXPECT_EQ(log.captured[i], cases[i].line);
    EXPECT_EQ(Legacy::GetGlobalVariableByName("game.coinCount"), 15);
    EXPECT_EQ(Legacy::GetGlobalVariableByName("game.callbackResult"), 1);
    EXPECT_EQ(Legacy::GetGlobalVariableByName("game.continueFlag"), 0);

    // StatsMovie starts the game again from its first scene.
    sceneInfo.activeCategory = 2;
    sceneInfo.listPos        = 9;
    Legacy::gameMode         = 3;
    Legacy::stageMode        = 2;
    Call("NotifyCallback", 144, 0);
    EXPECT_EQ(sceneInfo.activeCategory, 0);
    EXPECT_EQ(sceneInfo.listPos, 0);
    EXPECT_EQ(Legacy::gameMode, 1);
    EXPECT_EQ(Legacy::stageMode, 0);

    // Without the id or the first value nothing happens.
    log.captured.clear();
    const int32 index = 3;
    state.nativeFunction[index](nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.captured.empty());
}

// The rows the achievement and mod natives add to a menu pay for the text they copy, four characters
// to a unit, beside the call's own price: a row of one character costs a unit, one of five two. A
// row that names no achievement or mod copies nothing.
TEST_F(MachineV4Natives, TheMenuRowsOfAchievementsAndModsPayForTheirText)
{
    const auto number = [](const char *name) {
        for (int32 i = 0; i < state.nativeFunctionCount; ++i)
            if (!strcmp(registeredNames[i], name))
                return i;
        ADD_FAILURE() << "no native " << name;
        return 0;
    };
    // One call's units, into an empty menu 0; the row it added, in *row.
    const auto spent = [](int32 native, int32 a, int32 b, int32 c, int32 *row) {
        ScriptAssembler code;
        code.Op(OP_CALL_NATIVE_FUNCTION4, { I(native), I(a), I(b), I(c), I(0) }).Op(OP_END);
        SetupTextMenu(&gameMenu[0], 0);
        const int64 before = scriptFrameMeter.unitsLeft;
        RunEvent(code);
        *row = gameMenu[0].rowCount ? gameMenu[0].entrySize[0] : -1;
        return before - scriptFrameMeter.unitsLeft;
    };
    achievementList = { { "first", "N", std::string(400, 'd') }, { "second", "Named", "" } };
    modList.resize(1);
    modList[0].name    = "ABCD";
    modList[0].desc    = std::string(401, 'd');
    modList[0].author  = "Somebody";
    modList[0].version = "1.0.0";
    // Achievement natives take the index, then the menu; mod natives the menu, the highlight, the index.
    struct Case {
        const char *native;
        bool mod;
        int32 index;
        int64 units;
    } cases[] = {
        { "GetAchievementName", false, 0, 1 },
        { "GetAchievementName", false, 1, 2 },
        { "GetAchievementDescription", false, 0, 100 },
        { "GetAchievementDescription", false, 1, 0 },
        { "GetModName", true, 0, 1 },
        { "GetModDescription", true, 0, 101 },
        { "GetModAuthor", true, 0, 2 },
        { "GetModVersion", true, 0, 2 },
    };
    for (const Case &c : cases) {
        const int32 native = number(c.native);
        int32 row          = 0;
        const int64 none   = c.mod ? spent(native, 0, 0, 9, &row) : spent(native, 9, 0, 0, &row);
        EXPECT_EQ(row, -1) << c.native;
        const int64 units = (c.mod ? spent(native, 0, 0, c.index, &row) : spent(native, c.index, 0, 0, &row)) - none;
        EXPECT_EQ(units, c.units) << c.native << " " << c.index;
        EXPECT_GE(row, 0) << c.native << " " << c.index;
    }
    modList.clear();
    SetupTextMenu(&gameMenu[0], 0);
}

} // namespace Zelk::Legacy::v4
