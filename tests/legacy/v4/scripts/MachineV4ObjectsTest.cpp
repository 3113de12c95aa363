// The v4 object passes: which entities run and are drawn for each activity priority at the edges of
// the windows, the draw lists and type groups they rebuild, the paused, frozen and two-screen
// passes, the start-up pass and the controller input of an entity.
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "support/LegacyDrawFixture.hpp"
#include "support/MachineV4Assembler.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include "input/Input.hpp"
#include "BytecodeWriter.hpp"
#include "support/UserFolderTest.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"

namespace Zelk::Legacy::v4
{
using namespace ZelkTest;

namespace
{

// Type 5's update adds 1 to object.value0 of the entity it runs on.
class MachineV4Objects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMachineV4();
        Legacy::xScrollOffset = 1000;
        Legacy::yScrollOffset = 500;
        Legacy::OBJECT_BORDER_X1 = 128, Legacy::OBJECT_BORDER_X3 = 32;
        Legacy::OBJECT_BORDER_X2 = Legacy::SCREEN_XSIZE + 128, Legacy::OBJECT_BORDER_X4 = Legacy::SCREEN_XSIZE + 32;
        ScriptAssembler update;
        update.Op(OP_INC, { V(VAR_OBJECT_VALUE0) }).Op(OP_END);
        update.Install(200, 0);
        state.scriptStore.objectScriptList[5].eventUpdate = { 200, 0 };
        // The frames here read a meter clock that stands still, so that however slowly they run they
        // stay inside one report period and log only what their scripts do.
        savedMeter                 = scriptFrameMeter;
        savedUnits                 = frameScriptUnits;
        scriptFrameMeter.clock     = [] { return (int64)0; };
        scriptFrameMeter.reporting = false;
    }
    void TearDown() override
    {
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        scriptFrameMeter      = savedMeter;
        frameScriptUnits      = savedUnits;
    }

    static Entity &Place(int32 slot, uint8 priority, int32 x, int32 y, uint8 type = 5)
    {
        Entity &e             = state.objectEntityList[slot];
        e.type                = type;
        e.priority            = priority;
        e.xpos                = x << 16;
        e.ypos                = y << 16;
        e.drawOrder           = 2;
        e.objectInteractions  = 1;
        return e;
    }
    static bool Drawn(int32 slot, int32 list = 2)
    {
        const Legacy::DrawList &l = Legacy::drawListEntries[list];
        return std::find(l.entityRefs, l.entityRefs + l.listSize, slot) != l.entityRefs + l.listSize;
    }

    UserFolder folder{ "objects4" }; // the log goes here
    ScriptFrameMeter savedMeter;
    int64 savedUnits;
};

} // namespace

TEST_F(MachineV4Objects, PrioritiesDecideWhoRunsAtTheWindowEdges)
{
    const int32 left = 1000 - 128, right = 1000 + Legacy::SCREEN_XSIZE + 128;
    struct Case {
        uint8 priority;
        int32 x, y;
        bool runs;
        bool removed;
    };
    const Case cases[] = {
        { PRIORITY_ON_SCREEN, left, 600, false, false },
        { PRIORITY_ON_SCREEN, left + 1, 600, true, false },
        { PRIORITY_ON_SCREEN, right - 1, 600, true, false },
        { PRIORITY_ON_SCREEN, right, 600, false, false },
        { PRIORITY_ON_SCREEN, 1100, 500 - 256, false, false },
        { PRIORITY_ON_SCREEN, 1100, 500 - 255, true, false },
        { PRIORITY_ON_SCREEN, 1100, 500 + 495, true, false },
        { PRIORITY_ON_SCREEN, 1100, 500 + 496, false, false },
        { PRIORITY_ALWAYS, -9999, -9999, true, false },
        { PRIORITY_ALWAYS_PAUSED, -9999, 9999, true, false },
        { PRIORITY_ALWAYS_SMALL, 9999, 9999, true, false },
        { PRIORITY_ON_SCREEN_X, 1100, 9999, true, false },
        { PRIORITY_ON_SCREEN_X, left, 600, false, false },
        { PRIORITY_ON_SCREEN_X_REMOVE, 1100, 9999, true, false },
        { PRIORITY_ON_SCREEN_X_REMOVE, right, 600, false, true },
        { PRIORITY_NEVER, 1100, 600, false, false },
        { PRIORITY_ALWAYS_SMALL + 1, 1100, 600, false, false }, // past the rules
        { PRIORITY_ON_SCREEN_SMALL, 1000 - 31, 500 - 127, true, false },
        { PRIORITY_ON_SCREEN_SMALL, 1000 - 32, 600, false, false },
        { PRIORITY_ON_SCREEN_SMALL, 1100, 500 + 368, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "priority " << (int)c.priority << " at " << c.x << "," << c.y);
        ResetMachineV4();
        SetUp();
        Entity &e = Place(40, c.priority, c.x, c.y);
        ProcessObjects();
        EXPECT_EQ(e.values[0], c.runs ? 1 : 0);
        EXPECT_EQ(Drawn(40), c.runs);
        EXPECT_EQ(state.processObjectFlag[40], c.runs ? 1 : 0);
        EXPECT_EQ(e.type, c.removed ? 0 : 5);
        // A removed entity stays removed when it comes back into view.
        if (c.removed) {
            e.xpos = 1100 << 16;
            ProcessObjects();
            EXPECT_EQ(e.values[0], 0);
        }
    }
    EXPECT_EQ(state.objectEntityPos, LEGACY_V4_ACTIVE_ENTITIES);
}

TEST_F(MachineV4Objects, DrawListsAndTypeGroups)
{
    Place(10, PRIORITY_ALWAYS, 0, 0).drawOrder = 8; // runs, drawn by no list
    Place(11, PRIORITY_ALWAYS, 0, 0, 0);            // type 0, interacting: listed twice in group 0, not drawn
    Entity &grouped   = Place(12, PRIORITY_ALWAYS, 0, 0, 12);
    grouped.groupID   = 257;
    Place(13, PRIORITY_ALWAYS, 0, 0, 12).groupID = 300; // no group of its own past 258
    Place(14, PRIORITY_ALWAYS, 0, 0).objectInteractions = 0;
    Place(2000, PRIORITY_ALWAYS, 0, 0); // the second bank is never processed
    ProcessObjects();

    EXPECT_EQ(state.objectEntityList[10].values[0], 1);
    EXPECT_EQ(state.objectEntityList[2000].values[0], 0);
    for (int32 list = 0; list < LEGACY_DRAWLIST_COUNT; ++list) {
        EXPECT_FALSE(Drawn(10, list));
        EXPECT_FALSE(Drawn(11, list));
    }
    EXPECT_TRUE(Drawn(12));
    EXPECT_TRUE(Drawn(14));

    const TypeGroupList &all = state.objectTypeGroupList[0];
    EXPECT_EQ(std::vector<int32>(all.entityRefs, all.entityRefs + all.listSize), (std::vector<int32>{ 10, 11, 11, 12, 13 }));
    const TypeGroupList &type12 = state.objectTypeGroupList[12];
    EXPECT_EQ(std::vector<int32>(type12.entityRefs, type12.entityRefs + type12.listSize), (std::vector<int32>{ 12, 13 }));
    EXPECT_EQ(state.objectTypeGroupList[257].listSize, 1);
    EXPECT_EQ(state.objectTypeGroupList[257].entityRefs[0], 12);
    EXPECT_EQ(state.objectTypeGroupList[5].listSize, 1);
}

TEST_F(MachineV4Objects, PausedFrozenAndTwoScreenPasses)
{
    Place(20, PRIORITY_ALWAYS, 1100, 600);
    Place(21, PRIORITY_ALWAYS_PAUSED, 1100, 600);
    Place(22, PRIORITY_ON_SCREEN, 1100, 600);
    ProcessObjects();
    const int32 groupBefore = state.objectTypeGroupList[5].listSize;

    ProcessPausedObjects();
    EXPECT_EQ(state.objectEntityList[20].values[0], 1);
    EXPECT_EQ(state.objectEntityList[21].values[0], 2);
    EXPECT_FALSE(Drawn(20));
    EXPECT_TRUE(Drawn(21));
    EXPECT_FALSE(Drawn(22));
    EXPECT_EQ(state.objectTypeGroupList[5].listSize, groupBefore);

    ProcessFrozenObjects();
    EXPECT_EQ(state.objectEntityList[20].values[0], 1);
    EXPECT_EQ(state.objectEntityList[21].values[0], 3);
    EXPECT_EQ(state.objectEntityList[22].values[0], 1);
    EXPECT_TRUE(Drawn(20));
    EXPECT_TRUE(Drawn(22));

    // Two screens: activity measured around entities 0 and 1 instead of the screen.
    ResetMachineV4();
    SetUp();
    state.objectEntityList[0].xpos = 0;
    state.objectEntityList[1].xpos = 5000 << 16;
    Entity &nearSecond = Place(30, PRIORITY_ON_SCREEN, 5000 + 511, 383);
    Entity &farBoth    = Place(31, PRIORITY_ON_SCREEN, 2600, 0);
    Entity &smallBox   = Place(32, PRIORITY_ON_SCREEN_SMALL, 384, 0);
    Entity &xOnly      = Place(33, PRIORITY_ON_SCREEN_X, 5000 - 511, 9999);
    Entity &removed    = Place(34, PRIORITY_ON_SCREEN_X_REMOVE, 2600, 0);
    Process2PObjects();
    EXPECT_EQ(nearSecond.values[0], 1);
    EXPECT_EQ(farBoth.values[0], 0);
    EXPECT_EQ(smallBox.values[0], 0);
    EXPECT_EQ(xOnly.values[0], 1);
    EXPECT_EQ(removed.type, 0);
}

// A script that sends the walk back to an earlier slot every time cannot hold the pass for ever.
TEST_F(MachineV4Objects, AWalkSentBackwardsEnds)
{
    ScriptAssembler back;
    back.Op(OP_EQUAL, { V(VAR_STAGE_ENTITYPOS), I(39) }).Op(OP_END);
    back.Install(300, 0);
    state.scriptStore.objectScriptList[6].eventUpdate = { 300, 0 };
    Place(40, PRIORITY_ALWAYS, 0, 0, 6);
    LogCapture log;
    ProcessObjects();
    ASSERT_EQ(log.captured.size(), 1u);
    EXPECT_NE(log.captured[0].find("object pass ended"), std::string::npos);
    EXPECT_LE(Legacy::drawListEntries[2].listSize, LEGACY_DRAWLIST_ENTRIES);
}

TEST_F(MachineV4Objects, StartupRunsEachTypeOnTheScratchSlot)
{
    // Types 3 and 9 record the type and slot they ran with; the other types have no start-up event.
    // Type 3 also appends three script frames, type 9 one.
    ScriptAssembler startup, frames;
    startup.Op(OP_ADD, { V(VAR_TEMP0), V(VAR_OBJECT_TYPE) }).Op(OP_EQUAL, { V(VAR_TEMP1), V(VAR_OBJECT_ENTITYPOS) }).Op(OP_END);
    startup.Install(400, 0);
    frames.Op(OP_ADD, { V(VAR_TEMP0), V(VAR_OBJECT_TYPE) });
    for (int32 f = 0; f < 3; ++f) frames.Op(OP_SPRITE_FRAME, { I(0), I(0), I(8), I(8), I(f * 8), I(0) });
    frames.Op(OP_END);
    frames.Install(500, 0);
    state.scriptStore.objectScriptList[3].eventStartup = { 500, 0 };
    state.scriptStore.objectScriptList[9].eventStartup = { 400, 0 };
    ScriptAssembler one;
    one.Op(OP_SPRITE_FRAME, { I(0), I(0), I(8), I(8), I(0), I(0) }).Op(OP_END);
    one.Install(600, 0);
    state.scriptStore.objectScriptList[10].eventStartup = { 600, 0 };
    state.scriptStore.objectScriptList[9].frameCount = 5;
    state.objectEntityList[0].type      = 4;
    state.scriptEng.arrayPosition[8]    = 1100;
    state.scriptStore.foreachStack[3]               = 12;
    Legacy::OBJECT_BORDER_X1      = 7;

    ProcessStartupObjects();
    EXPECT_EQ(state.scriptEng.tempValue[0], 12);
    EXPECT_EQ(state.scriptEng.tempValue[1], LEGACY_V4_TEMPENTITY_START);
    EXPECT_EQ(state.scriptStore.objectScriptList[3].frameListOffset, 0);
    EXPECT_EQ(state.scriptStore.objectScriptList[3].frameCount, 3);
    EXPECT_EQ(state.scriptStore.objectScriptList[9].frameListOffset, 3);
    EXPECT_EQ(state.scriptStore.objectScriptList[9].frameCount, 0);
    EXPECT_EQ(state.scriptStore.objectScriptList[10].frameListOffset, 3);
    EXPECT_EQ(state.scriptStore.objectScriptList[10].frameCount, 1);
    EXPECT_EQ(Legacy::scriptFrames[2].sprX, 16);
    EXPECT_EQ(Legacy::scriptFrameCount, 4);
    EXPECT_EQ(state.objectEntityList[LEGACY_V4_TEMPENTITY_START].type, 0);
    EXPECT_EQ(state.objectEntityList[2113].type, 4);
    EXPECT_EQ(state.scriptEng.arrayPosition[8], LEGACY_V4_TEMPENTITY_START);
    EXPECT_EQ(state.scriptStore.foreachStack[3], -1);
    EXPECT_EQ(Legacy::OBJECT_BORDER_X1, 128);
    EXPECT_EQ(state.curObjectType, 0);
}

// A start-up event is no frame's work: an honest loop of 300,000 rounds (a table cleared, a lookup
// built) runs to its end under the event's budget and the work after it is done, in a stage load's
// frame or outside one, and the frame's own share is left as it was.
TEST_F(MachineV4Objects, AnHonestStartUpLoopRunsToItsEnd)
{
    // while temp0 < 300000: temp0++; loop; temp1 = 1; SpriteFrame(...)
    ScriptAssembler a;
    const int32 w = a.Block(2);
    a.Mark(w, 0, 0);
    a.Op(OP_W_LOWER, { I(w), V(VAR_TEMP0), I(300000) }).Op(OP_INC, { V(VAR_TEMP0) }).Op(OP_LOOP);
    a.Mark(w, 1, a.Here());
    a.Op(OP_EQUAL, { V(VAR_TEMP1), I(1) }).Op(OP_SPRITE_FRAME, { I(0), I(0), I(8), I(8), I(0), I(0) }).Op(OP_END);
    a.Install(600, 30);
    state.scriptStore.objectScriptList[3].eventStartup = { 600, 30 };

    LogCapture log;
    for (const bool inFrame : { true, false }) {
        SCOPED_TRACE(inFrame ? "in a frame" : "outside a frame");
        state.scriptEng.tempValue[0] = state.scriptEng.tempValue[1] = 0;
        if (inFrame)
            BeginScriptFrame();
        const int64 frameUnits = scriptFrameMeter.unitsLeft;
        ProcessStartupObjects();
        EXPECT_EQ(state.scriptEng.tempValue[0], 300000);
        EXPECT_EQ(state.scriptEng.tempValue[1], 1);
        EXPECT_EQ(state.scriptStore.objectScriptList[3].frameCount, 1);
        EXPECT_EQ(scriptFrameMeter.unitsLeft, frameUnits);
        EXPECT_FALSE(scriptFrameMeter.spent);
        if (inFrame)
            EndScriptFrame();
    }
    EXPECT_TRUE(log.captured.empty()) << log.captured[0];
}

// Every type's start-up event runs away. Each is ended and named once: the first ones at their own
// budget, paid by work; the next one, once the load's share no longer holds a whole budget, at what is
// left of it; every later one at a frame's share, so that each still runs. The load spends no more
// than its share and a frame's share a type. (The budget and the shares are scaled down here; the
// engine's own make the same sum at most 2^28 units.) A load after a stop signal runs none.
TEST_F(MachineV4Objects, RunawayStartUpEventsAreEachNamedAndTheLoadKeepsItsBound)
{
    SavedGlobals saved(eventInstructionBudget, loadScriptUnits, state.scriptStore.typeNames);
    eventInstructionBudget = 30000;
    loadScriptUnits        = 100000;
    frameScriptUnits       = 5000;
    // arrayPos0 = object.type; while 1 == 1: object[arrayPos0].value0++; loop. Each type counts its
    // rounds, three instructions each, in the value of the slot of its own number.
    ScriptAssembler a;
    const int32 w = a.Block(2);
    a.Op(OP_EQUAL, { V(VAR_ARRAYPOS0), V(VAR_OBJECT_TYPE) });
    a.Mark(w, 0, a.Here());
    a.Op(OP_W_EQUAL, { I(w), I(1), I(1) }).Op(OP_INC, { VReg(VAR_OBJECT_VALUE0, SCRIPTINDEX_ABSOLUTE, 0) }).Op(OP_LOOP);
    a.Mark(w, 1, a.Here());
    a.Op(OP_END);
    a.Install(600, 30);
    for (ObjectScript &script : state.scriptStore.objectScriptList) script.eventStartup = { 600, 30 };
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) snprintf(state.scriptStore.typeNames[t], sizeof(state.scriptStore.typeNames[t]), "T%d", t);

    LogCapture log;
    BeginScriptFrame();
    ProcessStartupObjects();
    EXPECT_FALSE(scriptFrameMeter.spent) << "the load spent the frame's own share";
    EndScriptFrame();

    // The share each type had: 30,000 for types 0-2, the 10,000 left for type 3, 5,000 each after it.
    int64 units = 0;
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        const int64 share = t < 3 ? 30000 : t == 3 ? 10000 : 5000;
        const int64 spent = 3 * (int64)state.objectEntityList[t].values[0];
        EXPECT_LE(spent, share) << "type " << t;
        EXPECT_GE(spent, share - 6) << "type " << t;
        units += spent;
    }
    EXPECT_LE(units, loadScriptUnits + LEGACY_OBJECTTYPE_COUNT * frameScriptUnits);

    ASSERT_EQ(log.captured.size(), (size_t)LEGACY_OBJECTTYPE_COUNT);
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        char line[160];
        snprintf(line, sizeof(line), "object type %d (T%d) ended at code position ", t, t);
        EXPECT_NE(log.captured[t].find(line), std::string::npos) << log.captured[t];
        const char *fault = t < 3 ? EVENT_BUDGET_FAULT : LOAD_CEILING_FAULT;
        EXPECT_NE(log.captured[t].find(std::string("in its startup event: ") + fault), std::string::npos) << log.captured[t];
    }

    // Once the program has a stop signal, the next load runs no start-up event: the shut-down waits
    // for none of them.
    log.captured.clear();
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) state.objectEntityList[t].values[0] = 0;
    stopSignal = SIGTERM;
    ProcessStartupObjects();
    stopSignal = 0;
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) EXPECT_EQ(state.objectEntityList[t].values[0], 0) << "type " << t;
    EXPECT_TRUE(log.captured.empty()) << log.captured[0];
}

TEST_F(MachineV4Objects, ControlReadsTheSelectedController)
{
    struct Case {
        bool padLeft, stickRight, jumpPressB, jumpHoldC;
        uint8 left, right, jumpPress, jumpHold;
    };
    const Case cases[] = {
        { true, false, false, false, 1, 0, 0, 0 },
        { true, true, false, false, 0, 0, 0, 0 },
        { false, true, true, false, 0, 1, 1, 0 },
        { false, false, false, true, 0, 0, 0, 1 },
    };
    for (const Case &c : cases) {
        memset(controller, 0, sizeof(controller));
        memset(stickL, 0, sizeof(stickL));
        controller[2].left.down    = c.padLeft;
        stickL[2].right.down       = c.stickRight;
        controller[2].buttonB.press = c.jumpPressB;
        controller[2].buttonC.down = c.jumpHoldC;
        stickL[2].up.down          = 1;
        Entity e{};
        e.controlMode = 1;
        ProcessObjectControl(&e);
        EXPECT_EQ(e.left, c.left);
        EXPECT_EQ(e.right, c.right);
        EXPECT_EQ(e.jumpPress, c.jumpPress);
        EXPECT_EQ(e.jumpHold, c.jumpHold);
        EXPECT_EQ(e.up, 1);
        EXPECT_EQ(e.down, 0);
    }
    memset(controller, 0, sizeof(controller));
    memset(stickL, 0, sizeof(stickL));
}

// Scripts loaded from a bytecode file run: the start-up pass appends the type's frames, and the
// update event of each active entity moves it.
class MachineV4Bytecode : public ZelkTest::UserFolderTest
{
};

TEST_F(MachineV4Bytecode, LoadedEventsRunInThePasses)
{
    ResetMachineV4();
    ClearScriptData();
    ScriptAssembler update, startup;
    update.Op(OP_ADD, { V(VAR_OBJECT_XPOS), I(0x10000) }).Op(OP_END);
    startup.Op(OP_SPRITE_FRAME, { I(-4), I(-4), I(8), I(8), I(0), I(0) }).Op(OP_SPRITE_FRAME, { I(-4), I(-4), I(8), I(8), I(8), I(0) }).Op(OP_END);
    BytecodeDescription file;
    file.code = update.code;
    file.code.insert(file.code.end(), startup.code.begin(), startup.code.end());
    const int32 startupAt = (int32)update.code.size();
    file.types = { { { 0, 0 }, { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR }, { startupAt, 0 } } };
    Write("Bytecode/GlobalCode.bin", MakeBytecode(file));
    LoadBytecode(1, true);

    ProcessStartupObjects();
    EXPECT_EQ(state.scriptStore.objectScriptList[1].frameCount, 2);
    EXPECT_EQ(Legacy::scriptFrames[1].sprX, 8);

    Entity &e   = state.objectEntityList[40];
    e.type      = 1;
    e.priority  = PRIORITY_ALWAYS;
    e.drawOrder = 1;
    ProcessObjects();
    ProcessObjects();
    EXPECT_EQ(e.xpos, 0x20000);
    EXPECT_EQ(Legacy::drawListEntries[1].listSize, 1);
    ClearScriptData();
    ResetMachineV4();
}

// An ordinary busy frame is far inside its share: 300 entities of a short update event all run every
// frame, the share is never reported spent and nothing is logged. An opcode whose weight spends the
// share to its last unit ends the event there, and the line names that opcode; so for each weight.
TEST_F(MachineV4Objects, BusyFramesKeepTheirShareAndTheOpcodeThatSpendsItIsNamed)
{
    for (int32 s = 0; s < 300; ++s) Place(s, PRIORITY_ALWAYS, 0, 0);
    ScriptFrameMeter &meter = scriptFrameMeter;
    const ScriptFrameMeter savedMeter = meter;
    static int64 now;
    now         = 0;
    meter.clock = [] { return now; };
    meter.reporting = false;
    LogCapture log;
    for (int32 f = 1; f <= 4; ++f) {
        BeginScriptFrame();
        ProcessObjects();
        EXPECT_FALSE(meter.spent) << f;
        EndScriptFrame();
        for (int32 s = 0; s < 300; ++s) ASSERT_EQ(state.objectEntityList[s].values[0], f) << s;
        now += LEGACY_FRAME_REPORT_PERIOD / 2;
    }
    BeginScriptFrame(); // past a report period: no frame spent its share, so no line
    EndScriptFrame();
    EXPECT_EQ(meter.spentFrames, 0);
    EXPECT_TRUE(log.captured.empty()) << log.captured[0];

    // Each weight of the column, by an opcode of its own whose work does not grow here (a sheet name
    // of no characters, a frame before the frame list): a share of one grant and the weight is spent
    // by the opcode to its last unit, which ends the event there; one unit more and the event runs on.
    // The fixture gives the share back.
    strcpy(state.scriptStore.typeNames[8], "Spender");
    state.objectEntityList[0].type = 8;
    struct Case {
        const char *name;
        ScriptOpcodes opcode;
        Operand operand;
        int64 weight;
    } cases[] = {
        { "LoadSpriteSheet", OP_LOAD_SPRITE_SHEET, S(""), 65536 },
        { "ClearScreen", OP_CLEAR_SCREEN, I(0), 4096 },
        { "DrawSprite", OP_DRAW_SPRITE, I(-1), 256 },
    };
    for (const Case &c : cases) {
        for (const int64 more : { 0, 1 }) {
            ForgetRunawayEvents();
            log.captured.clear();
            frameScriptUnits = LEGACY_FRAME_GRANT + c.weight + more;
            ScriptAssembler a;
            a.Op(OP_INC, { V(VAR_TEMP0) }).Op(c.opcode, { c.operand }).Op(OP_INC, { V(VAR_TEMP0) }).Op(OP_END);
            a.Install(600, 30);
            state.objectEntityPos        = 0;
            state.scriptEng.tempValue[0] = 0;
            BeginScriptFrame();
            ProcessScript(600, 30, EVENT_UPDATE);
            EXPECT_EQ(meter.spent, !more) << c.name << " " << more;
            EndScriptFrame();
            EXPECT_EQ(state.scriptEng.tempValue[0], more ? 2 : 1) << c.name << " " << more;
            // The line of a share run out; the sheet's own lines aside.
            std::vector<std::string> spent;
            for (const std::string &line : log.captured)
                if (line.find("share of script work") != std::string::npos)
                    spent.push_back(line);
            if (more) {
                EXPECT_TRUE(spent.empty()) << c.name << ": " << spent[0];
                continue;
            }
            ASSERT_EQ(spent.size(), 1u) << c.name;
            // The Inc before it takes 4 words.
            EXPECT_NE(spent[0].find("object type 8 (Spender) ended at code position 604 in its update event: the frame's share of script work ran out"),
                      std::string::npos)
                << c.name << ": " << spent[0];
        }
    }
    state.objectEntityList[0].type = 5;
    meter                          = savedMeter;
}

// Endless loops in the update of 200 entities (type 6) and in the draw event of 200 more (type 7,
// ClearScreen on every turn): each frame gives them its share and no more, the entity before them
// still updates, the ClearScreen loop is cut by the opcode's weight, and each type and event is
// logged once until the next stage load.
TEST_F(MachineV4Objects, RunawayEventsSpendOnlyTheFrameShareAndAreLoggedOncePerTypeAndEvent)
{
    const auto endless = [](int32 codeStart, int32 jumpStart, ScriptVariables counter, bool clear) {
        ScriptAssembler a;
        const int32 w = a.Block(2);
        a.Mark(w, 0, 0);
        a.Op(OP_W_EQUAL, { I(w), I(1), I(1) }).Op(OP_INC, { V(counter) });
        if (clear)
            a.Op(OP_CLEAR_SCREEN, { I(1) });
        a.Op(OP_LOOP);
        a.Mark(w, 1, a.Here());
        a.Op(OP_END);
        a.Install(codeStart, jumpStart);
    };
    endless(300, 10, VAR_TEMP0, false);
    endless(400, 20, VAR_TEMP1, true);
    state.scriptStore.objectScriptList[6].eventUpdate = { 300, 10 };
    state.scriptStore.objectScriptList[7].eventDraw   = { 400, 20 };
    Entity &counter = Place(0, PRIORITY_ALWAYS, 0, 0);
    for (int32 s = 1; s <= 400; ++s) Place(s, PRIORITY_ALWAYS, 0, 0, (uint8)(s <= 200 ? 6 : 7));

    LogCapture log;
    const auto frame = [](bool update, bool draw) {
        state.scriptEng.tempValue[0] = state.scriptEng.tempValue[1] = 0;
        BeginScriptFrame();
        if (update)
            ProcessObjects();
        if (draw)
            Legacy::v4::DrawObjectList(2);
        EndScriptFrame();
    };
    for (int32 f = 0; f < 3; ++f) {
        frame(true, true);
        // The update loops took the share (about one instruction in three is the counter); the draw
        // events of the same frame ran nothing.
        EXPECT_GT(state.scriptEng.tempValue[0], LEGACY_FRAME_SCRIPT_UNITS / 4);
        EXPECT_LE(state.scriptEng.tempValue[0], LEGACY_FRAME_SCRIPT_UNITS / 3 + 1);
        EXPECT_EQ(state.scriptEng.tempValue[1], 0);
        EXPECT_EQ(counter.values[0], f + 1);

        frame(false, true);
        EXPECT_GE(state.scriptEng.tempValue[1], LEGACY_FRAME_SCRIPT_UNITS / LEGACY_WEIGHT_SCREEN / 2);
        EXPECT_LE(state.scriptEng.tempValue[1], LEGACY_FRAME_SCRIPT_UNITS / LEGACY_WEIGHT_SCREEN + 1);
    }
    ASSERT_EQ(log.captured.size(), 2u);
    EXPECT_NE(log.captured[0].find("object type 6 ("), std::string::npos);
    EXPECT_NE(log.captured[0].find("in its update event: the frame's share of script work ran out"), std::string::npos);
    EXPECT_NE(log.captured[1].find("object type 7 ("), std::string::npos);
    EXPECT_NE(log.captured[1].find("in its draw event: the frame's share of script work ran out"), std::string::npos);

    // A new stage logs them again.
    ProcessStartupObjects();
    frame(true, false);
    frame(false, true);
    ASSERT_EQ(log.captured.size(), 4u);
    EXPECT_EQ(log.captured[2], log.captured[0]);
    EXPECT_EQ(log.captured[3], log.captured[1]);

    // Outside a frame an event has only its own budget.
    frame(false, false);
    ProcessScript(300, 10, EVENT_UPDATE);
    EXPECT_GT(state.scriptEng.tempValue[0], LEGACY_FRAME_SCRIPT_UNITS);
}

namespace
{

// The object fixture with screen 0 as the legacy frame, for opcodes that draw.
class MachineV4Work : public MachineV4Objects, public LegacyDrawState
{
protected:
    void SetUp() override
    {
        MachineV4Objects::SetUp();
        SetUpDrawing();
        state.objectEntityList[0].type = 8;
        state.scriptStore.objectScriptList[8].animationFile = &animations;
    }
    void TearDown() override
    {
        state.objectEntityList[0].type = 0;
        state.scriptStore.objectScriptList[8] = ObjectScript{};
        memset(animationList, 0, sizeof(animationList));
        for (TextMenu &menu : gameMenu) SetupTextMenu(&menu, 0);
        TearDownDrawing();
        MachineV4Objects::TearDown();
    }

    // The units of the frame's share one run of the code as entity 0's update event (or another) takes.
    static int64 Spent(const ScriptAssembler &a, uint8 event = EVENT_UPDATE)
    {
        a.Install(600, 30);
        state.objectEntityPos = 0;
        BeginScriptFrame();
        const int64 before = scriptFrameMeter.unitsLeft;
        ProcessScript(600, 30, event);
        const int64 spent = before - scriptFrameMeter.unitsLeft;
        EndScriptFrame();
        return spent;
    }
    static ScriptAssembler One(ScriptOpcodes op, std::initializer_list<Operand> operands)
    {
        ScriptAssembler a;
        a.Op(op, operands).Op(OP_END);
        return a;
    }
    static Operand Text(int32 length) { return S(std::string(length, 'k').c_str()); }
    AnimationFile animations = {};
};

} // namespace

// An instruction takes from the share what its work costs: the same opcode spends more of it by as
// much as its operand or the table it goes through grows, counted in units whatever the machine.
TEST_F(MachineV4Work, WorkThatGrowsWithAnOperandOrATableTakesItsSizeFromTheShare)
{
    LogCapture log;
    const int32 textMax = LEGACY_V4_SCRIPTTEXT_SIZE - 1;
    const auto forEach = [](ScriptOpcodes op, int32 of) {
        ScriptAssembler a;
        const int32 b = a.Block(2);
        a.Mark(b, 0, a.Here());
        a.Op(op, { I(b), I(of), V(VAR_TEMP0) }).Op(OP_NEXT);
        a.Mark(b, 1, a.Here());
        a.Op(OP_END);
        return a;
    };
    struct Case {
        const char *name;
        std::function<void()> prepare;
        ScriptAssembler small, large;
        int64 growth;
    } cases[] = {
        // The string operand by the characters it copies, four to a unit: the buffer's 16,383 at most.
        { "a string operand", nullptr, One(OP_EQUAL, { V(VAR_TEMP1), Text(0) }), One(OP_EQUAL, { V(VAR_TEMP1), Text(textMax) }), 4096 },
        { "a string past the buffer", nullptr, One(OP_EQUAL, { V(VAR_TEMP1), Text(0) }), One(OP_EQUAL, { V(VAR_TEMP1), Text(textMax + 5000) }),
          4096 },
        // A menu row: the operand, then the row's copy of it, 1,000 units each.
        { "AddMenuEntry", [] { SetupTextMenu(&gameMenu[0], 0); }, One(OP_ADD_MENU_ENTRY, { I(0), Text(0), I(0) }),
          One(OP_ADD_MENU_ENTRY, { I(0), Text(4000), I(0) }), 2000 },
        { "EditMenuEntry", [] { SetupTextMenu(&gameMenu[0], 1); }, One(OP_EDIT_MENU_ENTRY, { I(0), Text(0), I(0), I(0) }),
          One(OP_EDIT_MENU_ENTRY, { I(0), Text(4000), I(0), I(0) }), 2000 },
        // Every one of the 1,184 active slots walked for a type no entity has, eight to a unit, against
        // an empty type group.
        { "ForEachAll", nullptr, forEach(OP_FOR_EACH_ACTIVE, 3), forEach(OP_FOR_EACH_ALL, 9), 148 },
        // 99 entities more, two units each.
        { "CopyObject", nullptr, One(OP_COPY_OBJECT, { I(1000), I(0), I(1) }), One(OP_COPY_OBJECT, { I(1000), I(0), I(100) }), 198 },
        // 240 lines (four units of 64) against one (a unit).
        { "SetActivePalette", nullptr, One(OP_SET_ACTIVE_PALETTE, { I(1), I(0), I(1) }), One(OP_SET_ACTIVE_PALETTE, { I(1), I(0), I(240) }), 3 },
        // A name none of 200 animations has, against a file of one: 199 names of 16 characters more.
        { "GetAnimationByName", nullptr, One(OP_GET_ANIMATION_BY_NAME, { V(VAR_TEMP1), S("Nowhere") }),
          One(OP_GET_ANIMATION_BY_NAME, { V(VAR_TEMP1), S("Nowhere") }), 796 },
        // The pixels drawn: a rectangle of the whole 60 x 240 frame at alpha 128 (the call and 14,400
        // pixels of 80 parts in 256: 4,502 units) against one of a pixel (3 units).
        { "DrawRect", nullptr, One(OP_DRAW_RECT, { I(0), I(0), I(1), I(1), I(255), I(0), I(0), I(128) }),
          One(OP_DRAW_RECT, { I(0), I(0), I(kWidth), I(kLines), I(255), I(0), I(0), I(128) }), 4499 },
    };
    for (Case &c : cases) {
        if (c.prepare)
            c.prepare();
        animations.animCount = 1;
        const int64 small    = Spent(c.small);
        if (c.prepare)
            c.prepare();
        animations.animCount = 200;
        const int64 large    = Spent(c.large);
        EXPECT_EQ(large - small, c.growth) << c.name;
    }
    EXPECT_TRUE(log.captured.empty()) << log.captured[0];
}

// A drawing whose work is more than what is left of the share draws nothing: the event ends there
// as at the share's last unit, and the frame keeps its pixels.
TEST_F(MachineV4Work, ADrawingPastTheShareDrawsNothing)
{
    ScriptAssembler a;
    a.Op(OP_DRAW_RECT, { I(0), I(0), I(kWidth), I(kLines), I(255), I(255), I(255), I(128) }).Op(OP_INC, { V(VAR_TEMP0) }).Op(OP_END);
    for (const bool enough : { false, true }) {
        Fill(kBackground);
        state.scriptEng.tempValue[0] = 0;
        ForgetRunawayEvents();
        // Beside the grant, the opcode's weight (4,096) and the call with half the rectangle's pixels
        // (2,252 units); or all of them (4,502).
        frameScriptUnits = LEGACY_FRAME_GRANT + 4096 + (enough ? 4502 : 2252) + 1;
        Spent(a);
        EXPECT_EQ(Px(kWidth / 2, kLines / 2) != kBackground, enough) << enough;
        EXPECT_EQ(state.scriptEng.tempValue[0], enough ? 1 : 0) << enough;
    }
}

// The prices at the edges of their rates, each as the units one run takes beyond a run of the same
// opcode whose work is nothing: a part of a unit's work costs a whole unit, so that one character,
// seven slots or 63 lines cost one, and the piece past the rate starts the next.
TEST_F(MachineV4Work, AStringOperandPaysFourCharactersAUnit)
{
    const auto run = [](int32 length) { return Spent(One(OP_EQUAL, { V(VAR_TEMP1), Text(length) })); };
    const int64 none = run(0);
    const struct {
        int32 length;
        int64 units;
    } cases[] = { { 1, 1 }, { 3, 1 }, { 4, 1 }, { 5, 2 }, { 8, 2 }, { 9, 3 }, { 16383, 4096 }, { 16384, 4096 }, { 40000, 4096 } };
    for (const auto &c : cases) EXPECT_EQ(run(c.length) - none, c.units) << c.length << " characters";
}

// A walk of ForEachAll pays for each slot it looks at, the one it finds too, eight to a unit: one
// that finds slot 7 looks at eight, one that finds slot 8 at nine. One that finds nothing looks at
// the 1,184 active slots, in a start-up event at the 1,056 before the temporary ones. A walk whose
// loop record lies outside the jump table ends the event with that fault, and still pays its walk.
TEST_F(MachineV4Work, AForEachAllWalkPaysForEverySlotItLooksAt)
{
    LogCapture log;
    const auto walk = [](ScriptOpcodes op, int32 type, bool badRecord) {
        ScriptAssembler a;
        const int32 b = a.Block(2);
        a.Mark(b, 0, a.Here());
        a.Op(op, { I(badRecord ? -100 : b), I(type), V(VAR_TEMP0) });
        a.Mark(b, 1, a.Here());
        a.Op(OP_INC, { V(VAR_TEMP1) }).Op(OP_END);
        return a;
    };
    struct Case {
        const char *what;
        int32 slot; // of the one entity of type 9, or -1
        uint8 event;
        bool badRecord;
        int64 units;
    } cases[] = {
        { "slot 1", 1, EVENT_UPDATE, false, 1 },
        { "slot 6", 6, EVENT_UPDATE, false, 1 },
        { "slot 7", 7, EVENT_UPDATE, false, 1 },
        { "slot 8", 8, EVENT_UPDATE, false, 2 },
        { "slot 16", 16, EVENT_UPDATE, false, 3 },
        { "the last active slot", 1183, EVENT_UPDATE, false, 148 },
        { "none", -1, EVENT_UPDATE, false, 148 },
        { "only past the active slots", 1184, EVENT_UPDATE, false, 148 },
        { "none, in a start-up event", -1, EVENT_STARTUP, false, 132 },
        { "only in a temporary slot, in a start-up event", 1056, EVENT_STARTUP, false, 132 },
        { "none, with a record outside the jump table", -1, EVENT_UPDATE, true, 148 },
    };
    for (const Case &c : cases) {
        // Against an empty type group, which walks no slot, ending the same way.
        const int64 none = Spent(walk(OP_FOR_EACH_ACTIVE, 3, c.badRecord), c.event);
        if (c.slot >= 0)
            state.objectEntityList[c.slot].type = 9;
        state.scriptEng.tempValue[0] = -1;
        state.scriptEng.tempValue[1] = 0;
        EXPECT_EQ(Spent(walk(OP_FOR_EACH_ALL, 9, c.badRecord), c.event) - none, c.units) << c.what;
        const bool found = c.slot >= 0 && c.slot < (c.event == EVENT_STARTUP ? 1056 : 1184);
        EXPECT_EQ(state.scriptEng.tempValue[0], found ? c.slot : -1) << c.what;
        EXPECT_EQ(state.scriptEng.tempValue[1], c.badRecord ? 0 : 1) << c.what << ": the event ends at the fault";
        if (c.slot >= 0)
            state.objectEntityList[c.slot].type = 0;
    }
    // The running entity's own slot, 0, is the first looked at.
    EXPECT_EQ(Spent(walk(OP_FOR_EACH_ALL, 8, false)) - Spent(walk(OP_FOR_EACH_ACTIVE, 3, false)), 1);
    EXPECT_EQ(state.scriptEng.tempValue[0], 0);
    ASSERT_EQ(log.captured.size(), 1u);
    EXPECT_NE(log.captured[0].find("a foreach block's record lies outside the jump table"), std::string::npos) << log.captured[0];
}

// A copy pays two units an entity for the entities it moves, as far as both ranges stay inside the
// 2,368 slots of the list, whatever count it is asked; one that names a slot outside moves none.
TEST_F(MachineV4Work, CopyObjectPaysForTheEntitiesItMoves)
{
    const auto run = [](int32 to, int32 from, int32 count) { return Spent(One(OP_COPY_OBJECT, { I(to), I(from), I(count) })); };
    const int64 none = run(1000, 1, 0);
    const struct {
        int32 to, from, count;
        int64 units;
    } cases[] = {
        { 1000, 1, 1, 2 },
        { 1000, 1, 100, 200 },
        { 1000, 1, INT32_MAX, 2736 },   // 1,368 entities, up to the list's end
        { 1200, 2000, INT32_MAX, 736 }, // 368, up to the end of the source
        { 2367, 1, INT32_MAX, 2 },
        { 2368, 1, 1, 0 },
        { 1000, 2368, 1, 0 },
        { -1, 1, 5, 0 },
        { 1000, 1, -5, 0 },
    };
    for (const auto &c : cases) EXPECT_EQ(run(c.to, c.from, c.count) - none, c.units) << c.to << " " << c.from << " " << c.count;
}

// A palette selection pays for the screen lines it sets, 64 to a unit: the 240 of the screen at most,
// however far past them it is asked; a selection it refuses sets none.
TEST_F(MachineV4Work, SetActivePalettePaysForTheLinesItSets)
{
    const auto run = [](int32 bank, int32 first, int32 last) { return Spent(One(OP_SET_ACTIVE_PALETTE, { I(bank), I(first), I(last) })); };
    const int64 none = run(1, 0, 0);
    const struct {
        int32 bank, first, last;
        int64 units;
    } cases[] = {
        { 1, 0, 1, 1 }, { 1, 0, 63, 1 }, { 1, 0, 64, 1 }, { 1, 0, 65, 2 }, { 1, 0, 240, 4 },
        // Past the screen's last line.
        { 1, 0, 241, 4 }, { 1, 0, INT32_MAX, 4 }, { 1, 175, INT32_MAX, 2 }, { 1, 176, INT32_MAX, 1 }, { 1, 239, INT32_MAX, 1 },
        // Refused: a bank past the eight, a first line past the screen or before it, no line.
        { 8, 0, 240, 0 }, { 1, 240, 241, 0 }, { 1, -1, 240, 0 }, { 1, 100, 100, 0 },
    };
    for (const auto &c : cases) EXPECT_EQ(run(c.bank, c.first, c.last) - none, c.units) << c.bank << " " << c.first << " " << c.last;
}

// A lookup by name pays for every name it compares, the one that matches too: a name's 16 characters,
// four units. It compares none past the animation table.
TEST_F(MachineV4Work, GetAnimationByNamePaysForEveryNameItCompares)
{
    for (int32 a = 0; a < 5; ++a) snprintf(animationList[a].name, sizeof(animationList[a].name), "A%d", a);
    struct Case {
        const char *name;
        int32 offset, count;
        int64 units;
        int32 found;
    } cases[] = {
        { "A0", 0, 5, 4, 0 },
        { "A1", 0, 5, 8, 1 },
        { "A4", 0, 5, 20, 4 },
        { "B", 0, 5, 20, 0 },
        { "A1", 1, 5, 4, 0 },
        { "B", LEGACY_ANIMATION_COUNT - 2, 200, 8, 0 },
    };
    for (const Case &c : cases) {
        const ScriptAssembler find   = One(OP_GET_ANIMATION_BY_NAME, { V(VAR_TEMP1), S(c.name) });
        animations.aniListOffset     = c.offset;
        animations.animCount         = 0;
        const int64 none             = Spent(find);
        animations.animCount         = c.count;
        state.scriptEng.tempValue[1] = -1;
        EXPECT_EQ(Spent(find) - none, c.units) << c.name << " from " << c.offset;
        EXPECT_EQ(state.scriptEng.tempValue[1], c.found) << c.name << " from " << c.offset;
    }
}

// The drawers get what is left of the share once the instruction has paid its weight and its string
// operands: a rectangle of the whole frame (4,502 units) with a 16,383-character operand (4,096) and
// the weight (4,096) draws when the share beside the grant holds all three, and draws nothing,
// ending the event, when it is a unit short. The operand stands for the blue channel, whose register
// it leaves: what it holds does not change what the rectangle costs.
TEST_F(MachineV4Work, TheDrawersGetWhatTheStringOperandsLeftOfTheShare)
{
    ScriptAssembler a;
    a.Op(OP_DRAW_RECT, { I(0), I(0), I(kWidth), I(kLines), I(255), I(0), Text(16383), I(128) }).Op(OP_INC, { V(VAR_TEMP0) }).Op(OP_END);
    const struct {
        int64 share; // beside the grant
        bool drawn, runsOn;
    } cases[] = { { 12695, true, true }, { 12694, true, false }, { 12693, false, false } };
    for (const auto &c : cases) {
        Fill(kBackground);
        state.scriptEng.tempValue[0] = 0;
        ForgetRunawayEvents();
        frameScriptUnits = LEGACY_FRAME_GRANT + c.share;
        Spent(a);
        EXPECT_EQ(Px(kWidth / 2, kLines / 2) != kBackground, c.drawn) << c.share;
        EXPECT_EQ(state.scriptEng.tempValue[0], c.runsOn ? 1 : 0) << c.share;
    }
}

// The opcodes of a fixed but heavy work weigh what their rows say, each held by its own run: the
// opcode and End take a unit each, and the weight of a sprite 256 more.
TEST_F(MachineV4Work, HeavyOpcodesWeighWhatTheirWorkCosts)
{
    struct Case {
        const char *name;
        ScriptAssembler code;
        int64 units;
    } cases[] = {
        { "SetIdentityMatrix", One(OP_SET_IDENTITY_MATRIX, { I(0) }), 2 },
        { "MatrixMultiply", One(OP_MATRIX_MULTIPLY, { I(0), I(1) }), 258 },
        { "MatrixInverse", One(OP_MATRIX_INVERSE, { I(0) }), 258 },
        { "StopSfx", One(OP_STOP_SFX, { I(0) }), 258 },
        { "GetFilteredInputDeviceID", One(OP_GET_FILTERED_INPUT_DEVICE_ID, { V(VAR_TEMP0), I(0), I(0), I(0) }), 258 },
    };
    for (const Case &c : cases) EXPECT_EQ(Spent(c.code), c.units) << c.name;
}
} // namespace Zelk::Legacy::v4
