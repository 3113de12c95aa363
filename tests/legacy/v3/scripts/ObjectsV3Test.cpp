// The v3 object passes and players: which entities run and are drawn for each activity priority at
// the window edges, how often the player-interaction events run in the normal and the paused pass,
// the start-up pass, the control modes with the leader's recording, and the players' binding.
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "support/CompilerFixture.hpp"
#include "support/LegacyDrawFixture.hpp"
#include "support/MachineV3Words.hpp"

#include "input/Input.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/stages/LegacyStage.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Zelk::Legacy::v3
{
using namespace ZelkTest;

namespace
{

// Type 5 counts its main events in Value0 and its interactions in Value1 and in the player's Value8.
const char *counterScript = "subObjectMain\n"
                            "Object.Value0 += 1\n"
                            "endsub\n"
                            "subObjectPlayerInteraction\n"
                            "Object.Value1 += 1\n"
                            "Player.Value8 += 1\n"
                            "endsub\n";

class ObjectsV3 : public CompilerTest
{
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        memset(state.objectEntityList, 0, sizeof(state.objectEntityList));
        for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
            memset(&state.playerList[p], 0, sizeof(Player));
            state.playerList[p].entityNo          = p;
            state.playerList[p].entity            = &state.objectEntityList[p];
            state.playerList[p].objectInteraction = 1;
        }
        state.activePlayerCount = 1;
        ResetRecording();
        Legacy::xScrollOffset    = 1000;
        Legacy::yScrollOffset    = 500;
        Legacy::OBJECT_BORDER_X1 = 128;
        Legacy::OBJECT_BORDER_X2 = Legacy::SCREEN_XSIZE + 128;
        Type(5, counterScript);
        // The frames here read a meter clock that stands still, so that however slowly they run they
        // stay inside one report period and log only what their scripts do.
        savedMeter                 = scriptFrameMeter;
        scriptFrameMeter.clock     = [] { return (int64)0; };
        scriptFrameMeter.reporting = false;
    }
    void TearDown() override
    {
        scriptFrameMeter      = savedMeter;
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        state.activePlayerCount = 1;
        state.activePlayer      = 0;
        memset(state.objectEntityList, 0, sizeof(state.objectEntityList));
        memset(controller, 0, sizeof(controller));
        memset(stickL, 0, sizeof(stickL));
        ResetRecording();
        CompilerTest::TearDown();
    }

    ScriptFrameMeter savedMeter;

    static void ResetRecording()
    {
        state.upBuffer = state.downBuffer = state.leftBuffer = state.rightBuffer = state.jumpPressBuffer = state.jumpHoldBuffer = 0;
        memset(state.leaderPositionBufferX, 0, sizeof(state.leaderPositionBufferX));
        memset(state.leaderPositionBufferY, 0, sizeof(state.leaderPositionBufferY));
        state.nextLeaderPosID = 1;
        state.lastLeaderPosID = 0;
    }

    void Type(int32 type, const std::string &text)
    {
        const std::string name = "Type" + std::to_string(type) + ".txt";
        Script(name, text);
        Compile(3, name, type);
        ASSERT_EQ(Errors(), 0) << ErrorText();
    }

    static Entity &Place(int32 slot, uint8 priority, int32 x, int32 y, uint8 type = 5)
    {
        Entity &e   = state.objectEntityList[slot];
        e.type      = type;
        e.priority  = priority;
        e.xpos      = x << 16;
        e.ypos      = y << 16;
        e.drawOrder = 2;
        return e;
    }
    static bool Drawn(int32 slot, int32 list = 2)
    {
        const Legacy::DrawList &l = Legacy::drawListEntries[list];
        return std::find(l.entityRefs, l.entityRefs + l.listSize, slot) != l.entityRefs + l.listSize;
    }
};

} // namespace

TEST_F(ObjectsV3, PrioritiesDecideWhoRunsAtTheWindowEdges)
{
    const int32 left = 1000 - 128, right = 1000 + Legacy::SCREEN_XSIZE + 128;
    struct Case {
        uint8 priority;
        int32 x, y;
        bool runs;
        bool removed;
    };
    const Case cases[] = {
        { 0, left, 600, false, false },      { 0, left + 1, 600, true, false },    { 0, right - 1, 600, true, false },
        { 0, right, 600, false, false },     { 0, 1100, 500 - 256, false, false }, { 0, 1100, 500 - 255, true, false },
        { 0, 1100, 500 + 495, true, false }, { 0, 1100, 500 + 496, false, false },
        { 1, -9999, -9999, true, false },    { 2, -9999, 9999, true, false },
        { 3, 1100, 9999, true, false },      { 3, 1100, -9999, true, false },      { 3, left, 600, false, false },
        { 4, 1100, 600, true, false },       { 4, 1100, 9999, false, true },       { 4, right, 600, false, true },
        { 5, 1100, 600, false, false },      { 7, 1100, 600, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "priority " << (int)c.priority << " at " << c.x << "," << c.y);
        Entity &e = Place(40, c.priority, c.x, c.y);
        e.values[0] = 0;
        ProcessObjects();
        EXPECT_EQ(e.values[0], c.runs ? 1 : 0);
        EXPECT_EQ(Drawn(40), c.runs);
        EXPECT_EQ(e.type, c.removed ? 0 : 5);
        // Back in view a removed entity stays removed, one that was out of range runs again.
        e.xpos = 1100 << 16, e.ypos = 600 << 16;
        ProcessObjects();
        const int32 runsInView = c.removed || c.priority >= 5 ? 0 : 1;
        EXPECT_EQ(e.values[0], (c.runs ? 1 : 0) + runsInView);
    }
    EXPECT_EQ(state.objectLoop, LEGACY_V3_ENTITY_COUNT);
}

TEST_F(ObjectsV3, DrawListsTakeWhatTheEventsLeave)
{
    Type(6, "subObjectMain\nObject.DrawOrder = 4\nendsub\n");
    Place(10, PRIORITY_ACTIVE, 0, 0).drawOrder = 8; // runs, drawn by no list
    Place(11, PRIORITY_ACTIVE, 0, 0, 0);            // no type: neither runs nor is drawn
    Place(12, PRIORITY_ACTIVE, 0, 0, 6);            // its main event moves it to list 4
    Place(1183, PRIORITY_ACTIVE, 0, 0);             // the last temporary slot runs too
    ProcessObjects();
    EXPECT_EQ(state.objectEntityList[10].values[0], 1);
    EXPECT_EQ(state.objectEntityList[1183].values[0], 1);
    for (int32 list = 0; list < LEGACY_DRAWLIST_COUNT; ++list) {
        EXPECT_FALSE(Drawn(10, list));
        EXPECT_FALSE(Drawn(11, list));
    }
    EXPECT_TRUE(Drawn(12, 4));
    EXPECT_FALSE(Drawn(12, 2));
    EXPECT_EQ(Legacy::drawListEntries[2].listSize, 1);
}

TEST_F(ObjectsV3, InteractionsRunOncePerPlayerAtMost)
{
    // Type 6 selects player 1 in its main event; type 7's interaction selects player 0 again.
    Type(6, "subObjectMain\nStage.ActivePlayer = 1\nendsub\nsubObjectPlayerInteraction\nPlayer.Value8 += 1\nendsub\n");
    Type(7, "subObjectPlayerInteraction\nObject.Value1 += 1\nStage.ActivePlayer = 0\nendsub\n");
    struct Case {
        uint8 type;
        int32 players;
        bool paused;
        uint8 interacting0, interacting1;
        int32 objectRuns, player0Runs, player1Runs;
    };
    const Case cases[] = {
        { 5, 1, false, 1, 1, 1, 1, 0 }, // one player: player 0 only
        { 5, 1, true, 1, 1, 2, 1, 1 },  // paused: both players whatever the count
        { 5, 2, false, 1, 1, 2, 1, 1 },
        { 5, 2, false, 0, 1, 1, 0, 1 }, // a player without object interaction is passed over
        { 5, 2, true, 1, 0, 1, 1, 0 },
        { 6, 2, false, 1, 1, 0, 0, 1 }, // the main event's player selection is where the loop starts
        { 7, 2, false, 1, 1, 2, 0, 0 }, // an event that selects player 0 again cannot loop for ever
        { 7, 1, true, 1, 1, 2, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << (int)c.type << ", " << c.players << " players, paused " << c.paused);
        Entity &e = Place(40, PRIORITY_ACTIVE_PAUSED, 1100, 600, c.type);
        e.values[1]                        = 0;
        state.playerList[0].values[0]            = 0;
        state.playerList[1].values[0]            = 0;
        state.playerList[0].objectInteraction    = c.interacting0;
        state.playerList[1].objectInteraction    = c.interacting1;
        state.activePlayerCount                  = c.players;
        c.paused ? ProcessPausedObjects() : ProcessObjects();
        EXPECT_EQ(e.values[1], c.objectRuns);
        EXPECT_EQ(state.playerList[0].values[0], c.player0Runs);
        EXPECT_EQ(state.playerList[1].values[0], c.player1Runs);
    }
}

TEST_F(ObjectsV3, PausedPassRunsOnlyPriorityTwo)
{
    Place(10, PRIORITY_ACTIVE_PAUSED, -9999, -9999);
    Place(11, PRIORITY_ACTIVE, 1100, 600);
    Place(12, PRIORITY_ACTIVE_BOUNDS, 1100, 600);
    Place(13, PRIORITY_ACTIVE_BOUNDS_REMOVE, -9999, 600); // not removed while paused
    Legacy::drawListEntries[5].listSize = 3;
    ProcessPausedObjects();
    EXPECT_EQ(state.objectEntityList[10].values[0], 1);
    EXPECT_EQ(state.objectEntityList[11].values[0], 0);
    EXPECT_EQ(state.objectEntityList[12].values[0], 0);
    EXPECT_EQ(state.objectEntityList[13].type, 5);
    EXPECT_TRUE(Drawn(10));
    EXPECT_FALSE(Drawn(11));
    EXPECT_EQ(Legacy::drawListEntries[5].listSize, 0);
}

TEST_F(ObjectsV3, StartupDefinesEachTypesFramesOnTheScratchSlot)
{
    // Type 3 defines two frames and type 8 one; type 4 has no start-up event. Each notes its type on
    // the scratch slot.
    const char *two = "subObjectStartup\nObject.Value0 = Object.Type\nSpriteFrame(0, 0, 1, 1, 0, 0)\nSpriteFrame(0, 0, 2, 2, 0, 0)\nendsub\n";
    Type(3, two);
    Type(8, "subObjectStartup\nObject.Value0 = Object.Type\nObject.Value1 = Object.EntityNo\nSpriteFrame(0, 0, 3, 3, 0, 0)\nendsub\n");
    state.scriptStore.objectScriptList[4].spriteSheetID = 7;
    state.scriptEng.arrayPosition[2]        = 1100;
    state.activePlayerCount                 = 2;
    ProcessStartupObjects();

    EXPECT_EQ(state.scriptStore.objectScriptList[3].frameListOffset, 0);
    EXPECT_EQ(state.scriptStore.objectScriptList[3].frameCount, 2);
    EXPECT_EQ(state.scriptStore.objectScriptList[4].frameCount, 0);
    EXPECT_EQ(state.scriptStore.objectScriptList[4].frameListOffset, 2);
    EXPECT_EQ(state.scriptStore.objectScriptList[4].frameListOffset, state.scriptStore.objectScriptList[5].frameListOffset);
    EXPECT_EQ(state.scriptStore.objectScriptList[4].spriteSheetID, 0);
    EXPECT_EQ(state.scriptStore.objectScriptList[8].frameListOffset, 2);
    EXPECT_EQ(state.scriptStore.objectScriptList[8].frameCount, 1);
    EXPECT_EQ(Legacy::scriptFrames[2].width, 3);
    EXPECT_EQ(Legacy::scriptFrameCount, 3);

    const Entity &scratch = state.objectEntityList[LEGACY_V3_TEMPENTITY_START];
    EXPECT_EQ(scratch.type, 0);
    EXPECT_EQ(scratch.values[0], 8);
    EXPECT_EQ(scratch.values[1], LEGACY_V3_TEMPENTITY_START);
    EXPECT_EQ(state.curObjectType, 0);
    EXPECT_EQ(state.scriptEng.arrayPosition[2], LEGACY_V3_TEMPENTITY_START);
    EXPECT_EQ(state.activePlayerCount, 1);
}

TEST_F(ObjectsV3, ControllerFlagsFromInputSlotOne)
{
    Player &p     = state.playerList[0];
    p.controlMode = CONTROL_CONTROLLER;
    struct Case {
        std::function<void()> input;
        uint8 up, down, left, right, jumpPress, jumpHold;
    };
    const Case cases[] = {
        { [] { controller[1].left.down = controller[1].right.down = 1; }, 0, 0, 0, 0, 0, 0 },
        { [] { stickL[1].left.down = 1; }, 0, 0, 1, 0, 0, 0 },
        { [] { stickL[1].right.down = 1, controller[1].left.down = 1; }, 0, 0, 0, 0, 0, 0 },
        { [] { stickL[1].up.down = 1, controller[1].down.down = 1; }, 1, 1, 0, 0, 0, 0 },
        { [] { controller[1].buttonC.down = 1; }, 0, 0, 0, 0, 0, 1 },
        { [] { controller[1].buttonB.press = 1; }, 0, 0, 0, 0, 1, 0 },
        { [] { controller[0].buttonA.down = controller[2].up.down = 1; }, 0, 0, 0, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        memset(controller, 0, sizeof(controller));
        memset(stickL, 0, sizeof(stickL));
        c.input();
        ProcessPlayerControl(&p);
        EXPECT_EQ(std::vector<int>({ p.up, p.down, p.left, p.right, p.jumpPress, p.jumpHold }),
                  std::vector<int>({ c.up, c.down, c.left, c.right, c.jumpPress, c.jumpHold }));
    }
}

TEST_F(ObjectsV3, RecordingByControlMode)
{
    Player &leader = state.playerList[0];
    struct Case {
        int8 mode;
        int32 players;
        uint8 follows;
        uint16 upBuffer;  // after two calls with up held
        bool recorded;
    };
    const Case cases[] = {
        { 0, 1, 0, 0b11, false }, // the controller records its flags, its position only with two players
        { 0, 2, 0, 0b11, true },  // and shifts them once per call also when it records the position
        { 0, 2, 1, 0b11, false },
        { 5, 2, 0, 0b11, true },  // any other mode is the controller
        { -1, 1, 0, 0, false },   // the scripts' leader records only with two players
        { -1, 2, 0, 0b11, true },
        { -1, 2, 1, 0, false },   // and not while it follows player 1 itself
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << ", " << c.players << " players, follows " << (int)c.follows);
        ResetRecording();
        memset(controller, 0, sizeof(controller));
        controller[1].up.down   = 1;
        leader.controlMode      = c.mode;
        leader.followPlayer1    = c.follows;
        leader.up               = 1;
        leader.xpos             = 300 << 16;
        leader.ypos             = -20 << 16;
        state.activePlayerCount = c.players;
        ProcessPlayerControl(&leader);
        ProcessPlayerControl(&leader);
        EXPECT_EQ(state.upBuffer, c.upBuffer);
        EXPECT_EQ(state.downBuffer, 0);
        EXPECT_EQ(state.nextLeaderPosID, c.recorded ? 3 : 1);
        EXPECT_EQ(state.lastLeaderPosID, c.recorded ? 4 : 0);
        EXPECT_EQ(state.leaderPositionBufferX[2], c.recorded ? 300 : 0);
        EXPECT_EQ(state.leaderPositionBufferY[2], c.recorded ? -20 : 0);
    }
}

TEST_F(ObjectsV3, FollowerReplaysTheLeaderBehindIt)
{
    Player &leader = state.playerList[0], &follower = state.playerList[1];
    leader.controlMode   = CONTROL_LEADER;
    follower.controlMode = CONTROL_FOLLOWER;
    follower.xpos        = 5 << 16;
    state.activePlayerCount    = 2;
    for (int32 i = 0; i < 40; ++i) {
        leader.xpos     = (1000 + i) << 16;
        leader.ypos     = (500 - 2 * i) << 16;
        leader.jumpHold = i == 20;
        leader.left     = i >= 10;
        ProcessPlayerControl(&leader);
        ProcessPlayerControl(&follower);
        SCOPED_TRACE(i);
        // The position 14 recordings back, on the bound entity; the flags 15 recordings back.
        if (i >= 14) {
            EXPECT_EQ(state.objectEntityList[1].xpos, (1000 + i - 14) << 16);
            EXPECT_EQ(state.objectEntityList[1].ypos, (500 - 2 * (i - 14)) << 16);
        }
        EXPECT_EQ(follower.jumpHold, i == 35);
        EXPECT_EQ(follower.left, i >= 25);
    }
    // The follower's own record is left to the scripts.
    EXPECT_EQ(follower.xpos, 5 << 16);

    // With one player the controller records nothing and the follower keeps reading the old entry.
    state.activePlayerCount  = 1;
    leader.controlMode = CONTROL_CONTROLLER;
    const int32 held   = state.objectEntityList[1].xpos;
    for (int32 i = 0; i < 20; ++i) {
        leader.xpos = (7000 + i) << 16;
        ProcessPlayerControl(&leader);
        ProcessPlayerControl(&follower);
    }
    EXPECT_EQ(state.objectEntityList[1].xpos, held);
    ProcessPlayerControl(nullptr);
}

TEST_F(ObjectsV3, PlayersStayBoundToSlotsInTheList)
{
    // A stage reloaded in the same folder clears both players and binds them to slots 0 and 1 again.
    const Legacy::StageLoopSteps saved = Legacy::v3::state.stageLoopSteps;
    Legacy::v3::state.stageLoopSteps.loadStageFiles = [] {};
    state.playerList[1].entityNo      = 7;
    state.playerList[1].entity        = &state.objectEntityList[7];
    state.playerList[1].animationFile = &Legacy::animationFileList[3];
    state.playerList[1].xvelocity     = 99;
    Legacy::stageMode           = V3STAGE_LOAD;
    ProcessStage();
    Legacy::v3::state.stageLoopSteps = saved;
    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
        EXPECT_EQ(state.playerList[p].entityNo, p);
        EXPECT_EQ(state.playerList[p].entity, &state.objectEntityList[p]);
        EXPECT_EQ(state.playerList[p].animationFile, &Legacy::animationFileList[0]);
    }
    EXPECT_EQ(state.playerList[1].xvelocity, 0);

    // A script binds a player to a slot of the entity list only.
    Type(6, "subObjectMain\nBindPlayerToObject(1, 40)\nBindPlayerToObject(0, 5000)\nBindPlayerToObject(0, -1)\nendsub\n");
    Place(12, PRIORITY_ACTIVE, 0, 0, 6);
    ProcessObjects();
    EXPECT_EQ(state.playerList[1].entity, &state.objectEntityList[40]);
    EXPECT_EQ(state.playerList[1].entityNo, 40);
    EXPECT_EQ(state.playerList[0].entity, &state.objectEntityList[0]);
    EXPECT_EQ(state.playerList[0].entityNo, 0);
}

// Endless loops in the main event of 200 objects (type 6) and in the draw event of 200 more (type 7,
// ClearScreen on every turn): each frame gives them its share and no more, the object before them
// still runs, the ClearScreen loop is cut by the opcode's weight, and each type and event is logged
// once until the next stage load.
TEST_F(ObjectsV3, RunawayEventsSpendOnlyTheFrameShareAndAreLoggedOncePerTypeAndEvent)
{
    Type(6, "subObjectMain\nwhile Object.Value1 == 0\nTempValue0 += 1\nloop\nendsub\n");
    Type(7, "subObjectDraw\nwhile Object.Value1 == 0\nTempValue1 += 1\nClearScreen(1)\nloop\nendsub\n");
    Entity &counter = Place(0, 1, 0, 0);
    for (int32 s = 1; s <= 400; ++s) Place(s, 1, 0, 0, (uint8)(s <= 200 ? 6 : 7));

    const auto frame = [](bool update, bool draw) {
        state.scriptEng.tempValue[0] = state.scriptEng.tempValue[1] = 0;
        BeginScriptFrame();
        if (update)
            ProcessObjects();
        if (draw)
            Legacy::v3::DrawObjectList(2);
        EndScriptFrame();
    };
    const auto runaways = [] {
        std::vector<std::string> lines;
        for (const LoggedLine &line : Lines()) {
            if (line.text.find("share of script work") != std::string::npos)
                lines.push_back(line.text);
        }
        return lines;
    };
    Lines().clear();
    for (int32 f = 0; f < 3; ++f) {
        frame(true, true);
        // The main loops took the share (about one instruction in three is the counter); the draw
        // events of the same frame ran nothing.
        EXPECT_GT(state.scriptEng.tempValue[0], LEGACY_FRAME_SCRIPT_UNITS / 4);
        EXPECT_LE(state.scriptEng.tempValue[0], LEGACY_FRAME_SCRIPT_UNITS / 3 + 1);
        EXPECT_EQ(state.scriptEng.tempValue[1], 0);
        EXPECT_EQ(counter.values[0], f + 1);

        frame(false, true);
        EXPECT_GE(state.scriptEng.tempValue[1], LEGACY_FRAME_SCRIPT_UNITS / LEGACY_WEIGHT_SCREEN / 2);
        EXPECT_LE(state.scriptEng.tempValue[1], LEGACY_FRAME_SCRIPT_UNITS / LEGACY_WEIGHT_SCREEN + 1);
    }
    std::vector<std::string> lines = runaways();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("v3 script of object type 6 ("), std::string::npos);
    EXPECT_NE(lines[0].find("in its main event: the frame's share of script work ran out"), std::string::npos);
    EXPECT_NE(lines[1].find("v3 script of object type 7 ("), std::string::npos);
    EXPECT_NE(lines[1].find("in its draw event: the frame's share of script work ran out"), std::string::npos);
    EXPECT_EQ(Lines().size(), 2u);

    // A new stage logs them again.
    ProcessStartupObjects();
    frame(true, false);
    frame(false, true);
    lines = runaways();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[3], lines[1]);
}

// A start-up event is no frame's work: in a stage load's frame an honest loop of 300,000 rounds runs
// to its end under the event's budget and the line after it runs; a start-up that never ends is
// ended at its budget and named; the frame's own share is left as it was.
TEST_F(ObjectsV3, AnHonestStartUpLoopRunsToItsEndAndARunawayOneIsNamed)
{
    Type(6, "subObjectStartup\nwhile TempValue0 < 300000\nTempValue0 += 1\nloop\nTempValue1 = 1\nendsub\n");
    Type(7, "subObjectStartup\nwhile 1 == 1\nTempValue2 += 1\nloop\nendsub\n");
    Lines().clear();
    BeginScriptFrame();
    ProcessStartupObjects();
    EXPECT_EQ(state.scriptEng.tempValue[0], 300000);
    EXPECT_EQ(state.scriptEng.tempValue[1], 1);
    EXPECT_EQ(scriptFrameMeter.unitsLeft, LEGACY_FRAME_SCRIPT_UNITS);
    EndScriptFrame();
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_NE(Lines()[0].text.find("v3 script of object type 7 ("), std::string::npos) << Lines()[0].text;
    EXPECT_NE(Lines()[0].text.find(std::string("in its startup event: ") + EVENT_BUDGET_FAULT), std::string::npos) << Lines()[0].text;
}


namespace
{

// The object fixture with screen 0 as the legacy frame and sheet 0 numbered, for opcodes that draw;
// hand-assembled events run as the main event of the entity in slot 0, of type 8.
class ObjectsV3Work : public ObjectsV3, public LegacyDrawState
{
protected:
    void SetUp() override
    {
        ObjectsV3::SetUp();
        SetUpDrawing();
        NumberedSheet();
        state.objectEntityList[0].type                = 8;
        state.scriptStore.objectScriptList[8].spriteSheetID = 0;
        savedFont = state.fontCharacterList['k'];
        // The letter k: 4 x 4 pixels of the sheet, 4 apart.
        state.fontCharacterList['k'] = { 'k', 0, 0, 4, 4, 0, 0, 4 };
    }
    void TearDown() override
    {
        state.fontCharacterList['k'] = savedFont;
        for (TextMenu &menu : gameMenu) SetupTextMenu(&menu, 0);
        TearDownDrawing();
        ObjectsV3::TearDown();
    }

    // The units of the frame's share one run of the words (an End is added) takes.
    static int64 Spent(std::vector<int32> code)
    {
        code.push_back(OP_END);
        LoadV3(code, {}, 0x30000, 0x3000);
        state.objectLoop = 0;
        BeginScriptFrame();
        const int64 before = scriptFrameMeter.unitsLeft;
        ProcessScript(0x30000, 0x3000, EVENT_MAIN);
        const int64 spent = before - scriptFrameMeter.unitsLeft;
        EndScriptFrame();
        return spent;
    }
    static std::vector<int32> Text(int32 length)
    {
        const std::string text(length, 'k');
        std::vector<int32> words(StringOperandWords(length));
        PackStringOperand(text.c_str(), length, words.data(), (int32)words.size());
        return words;
    }
    FontCharacter savedFont;
};

} // namespace

// An instruction takes from the share what its work costs: the same opcode spends more of it by as
// much as its operand or the table it goes through grows, counted in units whatever the machine.
TEST_F(ObjectsV3Work, WorkThatGrowsWithAnOperandOrATableTakesItsSizeFromTheShare)
{
    const int32 textMax = LEGACY_V3_SCRIPTTEXT_SIZE - 1;
    const auto menuOf = [](int32 length) {
        return [length] {
            SetupTextMenu(&gameMenu[0], 0);
            AddTextMenuEntry(&gameMenu[0], std::string(length, 'k').c_str());
        };
    };
    const auto drawText = [](int32 scale) { return Op(OP_DRAW_TEXT, { Int(0), Int(0), Int(0), Int(scale), Int(0), Int(0), Int(1) }); };
    struct Case {
        const char *name;
        std::function<void()> prepareSmall, prepareLarge;
        std::vector<int32> small, large;
        int64 growth;
    } cases[] = {
        // The string operand by the characters it copies, four to a unit: the buffer's 255 at most.
        { "a string operand", nullptr, nullptr, Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), Text(0) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), Text(textMax) }),
          64 },
        { "a string past the buffer", nullptr, nullptr, Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), Text(0) }),
          Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), Text(textMax + 500) }), 64 },
        // A menu row: the operand, then the row's copy of it, 50 units each.
        { "AddMenuEntry", menuOf(0), menuOf(0), Op(OP_ADD_MENU_ENTRY, { Int(0), Text(0), Int(0) }), Op(OP_ADD_MENU_ENTRY, { Int(0), Text(200), Int(0) }),
          100 },
        { "EditMenuEntry", menuOf(0), menuOf(0), Op(OP_EDIT_MENU_ENTRY, { Int(0), Text(0), Int(0), Int(0) }),
          Op(OP_EDIT_MENU_ENTRY, { Int(0), Text(200), Int(0), Int(0) }), 100 },
        // 240 lines (four units of 64) against one (a unit).
        { "SetActivePalette", nullptr, nullptr, Op(OP_SET_ACTIVE_PALETTE, { Int(1), Int(0), Int(1) }), Op(OP_SET_ACTIVE_PALETTE, { Int(1), Int(0), Int(240) }),
          3 },
        // The pixels drawn, in 256ths of a unit: a rectangle of the whole 60 x 240 frame at alpha 128
        // (the call's 512 and 14,400 pixels of 80: 4,502 units) against one of a pixel (3 units); ten
        // letters of 4 x 4 pixels scaled from the sheet (the call's 512 and 16 pixels of 48 each: 50
        // units) against one (5 units); one letter at twice the scale (64 pixels: 14 units) against one.
        { "DrawRect", nullptr, nullptr, Op(OP_DRAW_RECT, { Int(0), Int(0), Int(1), Int(1), Int(255), Int(0), Int(0), Int(128) }),
          Op(OP_DRAW_RECT, { Int(0), Int(0), Int(kWidth), Int(kLines), Int(255), Int(0), Int(0), Int(128) }), 4499 },
        { "DrawText letters", menuOf(1), menuOf(10), drawText(512), drawText(512), 45 },
        { "DrawText scale", menuOf(1), menuOf(1), drawText(512), drawText(1024), 9 },
    };
    Lines().clear();
    for (Case &c : cases) {
        if (c.prepareSmall)
            c.prepareSmall();
        const int64 small = Spent(c.small);
        if (c.prepareLarge)
            c.prepareLarge();
        const int64 large = Spent(c.large);
        EXPECT_EQ(large - small, c.growth) << c.name;
    }
    EXPECT_TRUE(Lines().empty()) << Lines()[0].text;
}

// A sprite drawn through an effect pays for the frame pixels it covers by how it draws them, in
// 256ths of a unit beside the call's 512: an 8 x 8 frame copied plainly 4 a pixel (3 units), scaled
// 48 (14 units), turned 48 over the 12 x 12 box of the frame grown by 2 pixels a side (29 units); a
// scaled or turned drawing refused for its scale of 0 pays for the call (2 units). Each against a
// frame outside the table, which draws nothing.
TEST_F(ObjectsV3Work, ASpriteEffectPaysForThePixelsItCoversByHowItDrawsThem)
{
    state.scriptStore.objectScriptList[8].frameListOffset = 50;
    Legacy::scriptFrames[50] = { 0, 0, 8, 8, 0, 0, 0, 0 };
    Entity &entity           = state.objectEntityList[0];
    const auto draw = [](int32 frame, int32 fx) { return Op(OP_DRAW_SPRITE_SCREEN_FX, { Int(frame), Int(fx), Int(20), Int(20) }); };
    struct Case {
        const char *what;
        int32 fx, scale, rotation;
        int64 units;
    } cases[] = {
        { "plain", LEGACY_FX_INK, 512, 0, 3 },
        { "scaled", LEGACY_FX_SCALE, 512, 0, 14 },
        { "scaled at 0", LEGACY_FX_SCALE, 0, 0, 2 },
        { "turned", LEGACY_FX_ROTATE, 512, 0, 29 },
        { "turned a quarter", LEGACY_FX_ROTATE, 512, 128, 29 },
        { "turned at scale 0", LEGACY_FX_ROTOZOOM, 0, 0, 2 },
    };
    for (const Case &c : cases) {
        entity.scale     = c.scale;
        entity.rotation  = c.rotation;
        entity.inkEffect = LEGACY_INK_NONE;
        const int64 none = Spent(draw(-100, c.fx));
        Fill(kBackground);
        EXPECT_EQ(Spent(draw(0, c.fx)) - none, c.units) << c.what;
        EXPECT_EQ(Changed() > 0, c.scale > 0) << c.what;
    }
    memset(Legacy::scriptFrames, 0, sizeof(Legacy::scriptFrames));
}

// The opcodes of a fixed but heavy work weigh what their rows say, each held by its own run: the
// opcode and End take a unit each, the weight of a sprite 256 more, that of the screen 4,096.
TEST_F(ObjectsV3Work, HeavyOpcodesWeighWhatTheirWorkCosts)
{
    struct Case {
        const char *name;
        std::vector<int32> code;
        int64 units;
    } cases[] = {
        { "SetIdentityMatrix", Op(OP_SET_IDENTITY_MATRIX, { Int(0) }), 2 },
        { "MatrixMultiply", Op(OP_MATRIX_MULTIPLY, { Int(0), Int(1) }), 258 },
        { "StopSfx", Op(OP_STOP_SFX, { Int(0) }), 258 },
        { "StopStageSfx", Op(OP_STOP_STAGE_SFX, { Int(0) }), 258 },
        { "SetAchievement", Op(OP_SET_ACHIEVEMENT, { Int(0), Int(0) }), 4098 },
        { "SetLeaderboard", Op(OP_SET_LEADERBOARD, { Int(0), Int(0) }), 4098 },
    };
    for (const Case &c : cases) EXPECT_EQ(Spent(c.code), c.units) << c.name;
    Lines().clear();
}
} // namespace Zelk::Legacy::v3
