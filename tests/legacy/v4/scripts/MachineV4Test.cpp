// The v4 machine's cycle: arithmetic, blocks, functions and foreach loops on hand-assembled code,
// the guards against bad code (each ends the event with one log line) and the instruction budget.
#include "User/UserCore.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "support/ComputedOpcodeCases.hpp"
#include "support/MachineV4Assembler.hpp"
#include "support/ReferenceMachineV4.hpp"
#include "support/TempFolder.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

#include "core/Math.hpp"
#include "input/Input.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "scene/Scene.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace Zelk::Legacy::v4
{
using namespace ZelkTest;

namespace
{

// Events may write the save file and the log: both go to a folder of the test's own.
class MachineV4 : public ::testing::Test
{
protected:
    void SetUp() override { ResetMachineV4(); }

    // For random code: a user folder that does not exist, so that each save the code reaches fails
    // at once and nothing is written, and no scene list (whatever an earlier test left there).
    void PrepareRandomCode()
    {
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", folder.Path("absent/").c_str());
        scenes.Save(sceneInfo, sceneListLength, categoryListLength);
        sceneInfo.listData      = nullptr;
        sceneInfo.listCategory  = nullptr;
        sceneInfo.categoryCount = 0;
        sceneListLength = categoryListLength = 0;
    }

    UserFolder folder{ "machine4" };
    SavedGlobals scenes;
};

// What random code may write outside the machine's own tables, copied when it is made and put back
// by Restore.
struct RandomCodeWrites {
    std::vector<std::pair<void *, std::vector<uint8>>> saved;

    void Keep(void *at, size_t size) { saved.push_back({ at, std::vector<uint8>((uint8 *)at, (uint8 *)at + size) }); }
    RandomCodeWrites()
    {
        Keep(Legacy::globalVariables, sizeof(Legacy::globalVariables));
        Keep(Legacy::saveRAM, sizeof(Legacy::saveRAM));
        Keep(Legacy::fullPalette, sizeof(Legacy::fullPalette));
        Keep(&Legacy::activePalette, sizeof(Legacy::activePalette));
        Keep(Legacy::gfxLineBuffer, sizeof(Legacy::gfxLineBuffer));
        Keep(Legacy::stageLayouts, sizeof(Legacy::stageLayouts));
        Keep(&Legacy::tiles128x128, sizeof(Legacy::tiles128x128));
        Keep(Legacy::collisionMasks, sizeof(Legacy::collisionMasks));
        Keep(Legacy::tilesetGFXData, sizeof(Legacy::tilesetGFXData));
        Keep(&Legacy::hParallax, sizeof(Legacy::hParallax));
        Keep(&Legacy::vParallax, sizeof(Legacy::vParallax));
        Keep(Legacy::cameras, sizeof(Legacy::cameras));
        Keep(Legacy::gameMenu, sizeof(Legacy::gameMenu));
        Keep(Legacy::scriptFrames, sizeof(Legacy::scriptFrames));
        Keep(&Legacy::scriptFrameCount, sizeof(Legacy::scriptFrameCount));
        // The sheets and animation files it tries to load (the names stay in the tables).
        Keep(Legacy::gfxSurface, sizeof(Legacy::gfxSurface));
        Keep(&Legacy::gfxDataPosition, sizeof(Legacy::gfxDataPosition));
        Keep(Legacy::animationFileList, sizeof(Legacy::animationFileList));
        Keep(&Legacy::animationFileCount, sizeof(Legacy::animationFileCount));
        Keep(Legacy::animationList, sizeof(Legacy::animationList));
        Keep(&Legacy::animationCount, sizeof(Legacy::animationCount));
        Keep(&sceneInfo, sizeof(sceneInfo));
        Keep(controller, sizeof(controller));
        Keep(triggerL, sizeof(triggerL));
        Keep(triggerR, sizeof(triggerR));
        for (int32 *value : { &Legacy::xScrollOffset, &Legacy::yScrollOffset, &Legacy::OBJECT_BORDER_X1, &Legacy::OBJECT_BORDER_X2, &Legacy::OBJECT_BORDER_X3,
                              &Legacy::OBJECT_BORDER_X4, &Legacy::fadeMode, &Legacy::stageMode, &Legacy::gameMode, &Legacy::waterLevel })
            Keep(value, sizeof(*value));
        // The other globals the variables store.
        for (int32 *value : { (int32 *)&Legacy::timeEnabled, &Legacy::stageMilliseconds, &Legacy::stageSeconds, &Legacy::stageMinutes, &Legacy::actID,
                              (int32 *)&Legacy::pauseEnabled, &Legacy::newXBoundary1, &Legacy::newXBoundary2, &Legacy::newYBoundary1, &Legacy::newYBoundary2,
                              &Legacy::curXBoundary1, &Legacy::curXBoundary2, &Legacy::curYBoundary1, &Legacy::curYBoundary2, &state.playerListPos,
                              &Legacy::debugMode, &Legacy::cameraShakeX, &Legacy::cameraShakeY, &Legacy::musicVolume, &Legacy::vertexCount,
                              &Legacy::faceCount, &Legacy::projectionX, &Legacy::projectionY, (int32 *)&state.scene3D.fogColor, &state.scene3D.fogStrength, &Legacy::language,
                              &Legacy::onlineActive, &Legacy::sfxVolume, &Legacy::bgmVolume, &Legacy::hapticsEnabled })
            Keep(value, sizeof(*value));
        Keep(&Legacy::tLayerMidPoint, sizeof(Legacy::tLayerMidPoint));
        Keep(Legacy::activeTileLayers, sizeof(Legacy::activeTileLayers));
        for (int32 *table : { Legacy::bgDeformationData0, Legacy::bgDeformationData1, Legacy::bgDeformationData2, Legacy::bgDeformationData3 })
            Keep(table, sizeof(Legacy::bgDeformationData0));
        Keep(state.scene3D.vertexBuffer, sizeof(state.scene3D.vertexBuffer));
        Keep(state.scene3D.faceBuffer, sizeof(state.scene3D.faceBuffer));
    }
    void Restore() const
    {
        for (const auto &entry : saved) {
            if (memcmp(entry.first, entry.second.data(), entry.second.size()))
                memcpy(entry.first, entry.second.data(), entry.second.size());
        }
    }
};

// 96 words of random code: an opcode every sixth word (none of `excluded`), operand kinds after it
// at the first and third word, and numbers from `word` between.
std::vector<int32> RandomWords(const std::function<int32()> &next, const std::function<int32(int32)> &word, const std::vector<int32> &excluded)
{
    std::vector<int32> words(96);
    for (int32 i = 0; i < 96; ++i) {
        int32 w = word(LEGACY_V4_VARIABLE_COUNT);
        if (i % 6 == 0) {
            w = next() % LEGACY_V4_OPCODE_COUNT;
            if (std::find(excluded.begin(), excluded.end(), w) != excluded.end())
                w = OP_ADD;
        }
        else if (i % 6 == 1 || i % 6 == 3) {
            w = SCRIPTOPERAND_VARIABLE + next() % 3;
        }
        words[i] = w;
    }
    return words;
}

} // namespace

TEST_F(MachineV4, ArithmeticWrapsAndRefusesNothing)
{
    struct Case {
        ScriptOpcodes opcode;
        int32 a, b, expected;
    };
    const Case cases[] = {
        { OP_ADD, INT_MAX, 1, INT_MIN },     { OP_SUB, INT_MIN, 1, INT_MAX },      { OP_MUL, 0x10000, 0x10000, 0 },
        { OP_DIV, 7, -2, -3 },               { OP_DIV, 7, 0, 0 },                  { OP_DIV, INT_MIN, -1, INT_MIN },
        { OP_MOD, -7, 2, -1 },               { OP_MOD, 7, 0, 0 },                  { OP_MOD, INT_MIN, -1, 0 },
        { OP_SH_R, -8, 1, -4 },               { OP_SH_L, 1, 33, 2 },                 { OP_SH_R, 0x100, 40, 1 },
        { OP_AND, 0xF0, 0x3C, 0x30 },        { OP_OR, 0xF0, 0x0F, 0xFF },          { OP_XOR, 0xFF, 0x0F, 0xF0 },
        { OP_EQUAL, 5, 9, 9 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(functions[c.opcode].name) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        ScriptAssembler a;
        a.Op(OP_EQUAL, { V(VAR_TEMP0), I(c.a) }).Op(c.opcode, { V(VAR_TEMP0), I(c.b) }).Op(OP_END);
        RunEvent(a);
        EXPECT_EQ(state.scriptEng.tempValue[0], c.expected);
    }

    struct Unary {
        ScriptOpcodes opcode;
        int32 a, expected;
    };
    const Unary unary[] = { { OP_INC, INT_MAX, INT_MIN }, { OP_DEC, INT_MIN, INT_MAX }, { OP_FLIP_SIGN, INT_MIN, INT_MIN },
                            { OP_FLIP_SIGN, 5, -5 },      { OP_ABS, INT_MIN, INT_MIN }, { OP_ABS, -5, 5 },
                            { OP_NOT, 0, -1 } };
    for (const Unary &c : unary) {
        SCOPED_TRACE(functions[c.opcode].name);
        ScriptAssembler a;
        a.Op(OP_EQUAL, { V(VAR_TEMP1), I(c.a) }).Op(c.opcode, { V(VAR_TEMP1) }).Op(OP_END);
        RunEvent(a);
        EXPECT_EQ(state.scriptEng.tempValue[1], c.expected);
    }
}

TEST_F(MachineV4, BitsAndInterpolation)
{
    ScriptAssembler a;
    a.Op(OP_GET_BIT, { V(VAR_TEMP0), I((int32)0x80000000), I(31) })
        .Op(OP_GET_BIT, { V(VAR_TEMP1), I(4), I(34) }) // bit 2 after masking
        .Op(OP_EQUAL, { V(VAR_TEMP2), I(0) })
        .Op(OP_SET_BIT, { V(VAR_TEMP2), I(33), I(1) })
        .Op(OP_EQUAL, { V(VAR_TEMP3), I(-1) })
        .Op(OP_SET_BIT, { V(VAR_TEMP3), I(31), I(0) })
        .Op(OP_INTERPOLATE, { V(VAR_TEMP4), I(0), I(256), I(64) })
        .Op(OP_INTERPOLATE_XY, { V(VAR_TEMP5), V(VAR_TEMP6), I(1000), I(10), I(2000), I(20), I(256) })
        .Op(OP_CHECK_GREATER, { I(3), I(2) })
        .Op(OP_END);
    RunEvent(a);
    EXPECT_EQ(state.scriptEng.tempValue[0], -1);
    EXPECT_EQ(state.scriptEng.tempValue[1], 1);
    EXPECT_EQ(state.scriptEng.tempValue[2], 2);
    EXPECT_EQ(state.scriptEng.tempValue[3], INT_MAX);
    EXPECT_EQ(state.scriptEng.tempValue[4], 192);
    EXPECT_EQ(state.scriptEng.tempValue[5], 1000);
    EXPECT_EQ(state.scriptEng.tempValue[6], 2000);
    EXPECT_EQ(state.scriptEng.checkResult, 1);
}

// The angle opcodes give the start-up tables' values, worked out here from their formulas: sine and
// cosine in 512 steps scaled by 512 (exact at the quarter turns), in 256 steps the 512-step value at
// twice the angle halved, and the angle of a vector in 256 steps from the 256 x 256 arc-tangent table.
TEST_F(MachineV4, AngleOpcodesGiveTheTableValues)
{
    CalculateTrigAngles();
    const auto table512 = [](int32 i, bool cosine) {
        i &= 511;
        if (i % 128 == 0) {
            const int32 sine[4] = { 0, 512, 0, -512 }, cosineAt[4] = { 512, 0, -512, 0 };
            return cosine ? cosineAt[i / 128] : sine[i / 128];
        }
        const float angle = (float)i * (1.0f / 256.0f) * (float)M_PI;
        return (int32)((cosine ? cosf(angle) : sinf(angle)) * 512.0f);
    };
    const auto table256 = [&](int32 i, bool cosine) { return table512(2 * (i & 255), cosine) >> 1; };
    const auto arcTan = [](int32 x, int32 y) {
        int32 ax = std::abs(x), ay = std::abs(y);
        const bool byX = ax > ay;
        while (byX ? ax > 255 : ay > 255) ax >>= 4, ay >>= 4;
        const int32 a = (int32)(atan2((double)ay, (double)ax) * 128.0 / M_PI);
        return (x > 0 ? (y > 0 ? a : -a) : (y > 0 ? -128 - a : a - 128)) & 255;
    };

    const int32 angles[] = { 0, 1, 45, 100, 127, 128, 200, 256, 300, 384, 450, 511, 512 + 45, -45, 1000 };
    for (int32 angle : angles) {
        SCOPED_TRACE(angle);
        ScriptAssembler a;
        a.Op(OP_SIN, { V(VAR_TEMP0), I(angle) })
            .Op(OP_COS, { V(VAR_TEMP1), I(angle) })
            .Op(OP_SIN256, { V(VAR_TEMP2), I(angle) })
            .Op(OP_COS256, { V(VAR_TEMP3), I(angle) })
            .Op(OP_END);
        RunEvent(a);
        EXPECT_EQ(state.scriptEng.tempValue[0], table512(angle, false));
        EXPECT_EQ(state.scriptEng.tempValue[1], table512(angle, true));
        EXPECT_EQ(state.scriptEng.tempValue[2], table256(angle, false));
        EXPECT_EQ(state.scriptEng.tempValue[3], table256(angle, true));
    }
    EXPECT_EQ(table512(128, false), 512);
    EXPECT_EQ(table256(64, false), 256);

    struct Vector {
        int32 x, y, angle; // the angle where the tables' edge cases give it
    };
    const Vector vectors[] = {
        { 1, 0, 0 },      { 0, 1, 64 },    { -1, 0, 128 },    { 0, -1, 192 },   { 4096, 4096, 32 }, { 100, 37, -1 },
        { -300, 200, -1 }, { 5, -900, -1 }, { -70000, -3, -1 }, { 3, 4, -1 },     { -250, -251, -1 }, { 255, 1, -1 },
    };
    for (const Vector &v : vectors) {
        SCOPED_TRACE(testing::Message() << v.x << ", " << v.y);
        ScriptAssembler a;
        a.Op(OP_A_TAN2, { V(VAR_TEMP0), I(v.x), I(v.y) }).Op(OP_END);
        RunEvent(a);
        EXPECT_EQ(state.scriptEng.tempValue[0], arcTan(v.x, v.y));
        if (v.angle >= 0) {
            EXPECT_EQ(state.scriptEng.tempValue[0], v.angle);
        }
    }
}

// if/else, while and switch with their records, as the compiler lays them out.
TEST_F(MachineV4, BlocksFollowTheirRecords)
{
    // temp0 = 0; temp1 = 0; while temp0 < 5: temp0++; if temp0 > 2: temp1 += 10 else temp1 += 1
    ScriptAssembler a;
    const int32 loop = a.Block(2);
    const int32 cond = a.Block(2);
    a.Op(OP_EQUAL, { V(VAR_TEMP0), I(0) }).Op(OP_EQUAL, { V(VAR_TEMP1), I(0) });
    a.Mark(loop, 0, a.Here());
    a.Op(OP_W_LOWER, { I(loop), V(VAR_TEMP0), I(5) });
    a.Op(OP_INC, { V(VAR_TEMP0) });
    a.Op(OP_IF_GREATER, { I(cond), V(VAR_TEMP0), I(2) });
    a.Op(OP_ADD, { V(VAR_TEMP1), I(10) });
    a.Op(OP_ELSE);
    a.Mark(cond, 0, a.Here());
    a.Op(OP_ADD, { V(VAR_TEMP1), I(1) });
    a.Op(OP_ENDIF);
    a.Mark(cond, 1, a.Here());
    a.Op(OP_LOOP);
    a.Mark(loop, 1, a.Here());
    a.Op(OP_END);
    RunEvent(a);
    EXPECT_EQ(state.scriptEng.tempValue[0], 5);
    EXPECT_EQ(state.scriptEng.tempValue[1], 32);
    EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);

    // switch with cases 1 and 3 and a default: below, lowest, gap, highest, above.
    struct Case {
        int32 value, expected;
    };
    for (const Case c : { Case{ 0, 99 }, Case{ 1, 11 }, Case{ 2, 99 }, Case{ 3, 33 }, Case{ 4, 99 } }) {
        SCOPED_TRACE(c.value);
        ResetMachineV4();
        ScriptAssembler s;
        const int32 b = s.Block(7);
        s.Mark(b, 0, 1);
        s.Mark(b, 1, 3);
        s.Op(OP_SWITCH, { I(b), I(c.value) });
        s.Mark(b, 4, s.Here());
        s.Op(OP_EQUAL, { V(VAR_TEMP0), I(11) }).Op(OP_BREAK);
        s.Mark(b, 6, s.Here());
        s.Op(OP_EQUAL, { V(VAR_TEMP0), I(33) }).Op(OP_BREAK);
        s.Mark(b, 2, s.Here());
        s.Mark(b, 5, s.Here());
        s.Op(OP_EQUAL, { V(VAR_TEMP0), I(99) }).Op(OP_BREAK);
        s.Op(OP_ENDSWITCH);
        s.Mark(b, 3, s.Here());
        s.Op(OP_END);
        RunEvent(s);
        EXPECT_EQ(state.scriptEng.tempValue[0], c.expected);
        EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);
    }
}

TEST_F(MachineV4, IfGreaterOnEqualValuesJumpsAndStillPushes)
{
    ScriptAssembler a;
    a.Block(3); // the block under test is id 3
    const int32 b = a.Block(2);
    ASSERT_EQ(b, 3);
    a.Op(OP_IF_GREATER, { I(b), I(4), I(4) });
    a.Op(OP_EQUAL, { V(VAR_TEMP0), I(1) });
    a.Mark(b, 0, a.Here());
    a.Mark(b, 1, a.Here());
    a.Op(OP_END);
    state.scriptEng.tempValue[0] = 7;
    RunEvent(a);
    EXPECT_EQ(state.scriptEng.tempValue[0], 7);
    EXPECT_EQ(state.scriptStore.jumpTableStackPos, 1);
    EXPECT_EQ(state.scriptStore.jumpTableStack[1], 3);
}

TEST_F(MachineV4, FunctionsNestAndEndTheEvent)
{
    // Function 0 adds 1 and calls function 1, which adds 10; the event calls 0 twice.
    ScriptAssembler f0, f1, event;
    f0.Op(OP_ADD, { V(VAR_TEMP0), I(1) }).Op(OP_CALL_FUNCTION, { I(1) }).Op(OP_RETURN);
    f1.Op(OP_ADD, { V(VAR_TEMP0), I(10) }).Op(OP_RETURN);
    f0.Install(1000, 0);
    f1.Install(2000, 0);
    state.scriptStore.scriptFunctionList[0].entryPoint = { 1000, 0 };
    state.scriptStore.scriptFunctionList[1].entryPoint = { 2000, 0 };
    event.Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_EQUAL, { V(VAR_TEMP1), I(5) }).Op(OP_END);
    RunEvent(event);
    EXPECT_EQ(state.scriptEng.tempValue[0], 22);
    EXPECT_EQ(state.scriptEng.tempValue[1], 5);

    // End inside a function ends the event; so does return outside any function.
    ResetMachineV4();
    ScriptAssembler ending, caller;
    ending.Op(OP_EQUAL, { V(VAR_TEMP0), I(1) }).Op(OP_END);
    ending.Install(1000, 0);
    state.scriptStore.scriptFunctionList[0].entryPoint = { 1000, 0 };
    caller.Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_EQUAL, { V(VAR_TEMP1), I(9) }).Op(OP_END);
    RunEvent(caller);
    EXPECT_EQ(state.scriptEng.tempValue[0], 1);
    EXPECT_EQ(state.scriptEng.tempValue[1], 0);

    ScriptAssembler topReturn;
    topReturn.Op(OP_RETURN).Op(OP_EQUAL, { V(VAR_TEMP2), I(9) }).Op(OP_END);
    RunEvent(topReturn);
    EXPECT_EQ(state.scriptEng.tempValue[2], 0);
}

// A return from inside a while hands the caller back its own block stack, so the caller's loop
// still finds its record.
TEST_F(MachineV4, ReturnFromInsideABlockRestoresTheCallersBlocks)
{
    ScriptAssembler f;
    const int32 fw = f.Block(2);
    f.Mark(fw, 0, f.Here());
    f.Op(OP_W_EQUAL, { I(fw), I(1), I(1) }).Op(OP_RETURN).Op(OP_LOOP);
    f.Mark(fw, 1, f.Here());
    f.Op(OP_RETURN);
    f.Install(1000, 50);
    state.scriptStore.scriptFunctionList[0].entryPoint = { 1000, 50 };

    ScriptAssembler event;
    const int32 w = event.Block(2);
    event.Op(OP_EQUAL, { V(VAR_TEMP0), I(0) });
    event.Mark(w, 0, event.Here());
    event.Op(OP_W_LOWER, { I(w), V(VAR_TEMP0), I(3) }).Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_INC, { V(VAR_TEMP0) }).Op(OP_LOOP);
    event.Mark(w, 1, event.Here());
    event.Op(OP_END);
    LogCapture log;
    RunEvent(event);
    EXPECT_EQ(state.scriptEng.tempValue[0], 3);
    EXPECT_TRUE(log.captured.empty());
}

TEST_F(MachineV4, ForEachWalksTypeGroupsAndSlotsAndFreesItsCursors)
{
    // Group 7 lists slots 40, 41, 42; an outer loop over it holds an inner loop over the same group.
    TypeGroupList &group = state.objectTypeGroupList[7];
    group.listSize       = 3;
    group.entityRefs[0] = 40, group.entityRefs[1] = 41, group.entityRefs[2] = 42;
    for (int32 s = 40; s <= 42; ++s) state.objectEntityList[s].values[0] = s;

    ScriptAssembler a;
    const int32 outer = a.Block(2), inner = a.Block(2);
    a.Mark(outer, 0, a.Here());
    a.Op(OP_FOR_EACH_ACTIVE, { I(outer), I(7), V(VAR_ARRAYPOS0) });
    a.Op(OP_ADD, { V(VAR_TEMP0), VReg(VAR_OBJECT_VALUE0, SCRIPTINDEX_ABSOLUTE, 0) });
    a.Mark(inner, 0, a.Here());
    a.Op(OP_FOR_EACH_ACTIVE, { I(inner), I(7), V(VAR_ARRAYPOS1) });
    a.Op(OP_INC, { V(VAR_TEMP1) });
    a.Op(OP_NEXT);
    a.Mark(inner, 1, a.Here());
    a.Op(OP_NEXT);
    a.Mark(outer, 1, a.Here());
    a.Op(OP_END);
    RunEvent(a);
    EXPECT_EQ(state.scriptEng.tempValue[0], 40 + 41 + 42);
    EXPECT_EQ(state.scriptEng.tempValue[1], 9);
    EXPECT_EQ(state.scriptStore.foreachStack[1], -1);
    EXPECT_EQ(state.scriptStore.foreachStack[2], -1);
    EXPECT_EQ(state.scriptStore.foreachStackPos, 0);

    // ForEachAll over type 5 misses the temporary slots in a start-up event only.
    ResetMachineV4();
    state.objectEntityList[3].type = state.objectEntityList[1100].type = 5;
    ScriptAssembler all;
    const int32 b = all.Block(2);
    all.Mark(b, 0, all.Here());
    all.Op(OP_FOR_EACH_ALL, { I(b), I(5), V(VAR_ARRAYPOS0) }).Op(OP_ADD, { V(VAR_TEMP0), V(VAR_ARRAYPOS0) }).Op(OP_NEXT);
    all.Mark(b, 1, all.Here());
    all.Op(OP_END);
    RunEvent(all, EVENT_STARTUP, LEGACY_V4_TEMPENTITY_START);
    EXPECT_EQ(state.scriptEng.tempValue[0], 3);
    state.scriptEng.tempValue[0] = 0;
    RunEvent(all, EVENT_UPDATE, 0);
    EXPECT_EQ(state.scriptEng.tempValue[0], 1103);

    // A group or type outside the tables goes straight past the loop.
    ScriptAssembler bad;
    const int32 g = bad.Block(2);
    bad.Mark(g, 0, bad.Here());
    bad.Op(OP_FOR_EACH_ACTIVE, { I(g), I(259), V(VAR_TEMP0) }).Op(OP_EQUAL, { V(VAR_TEMP1), I(1) }).Op(OP_NEXT);
    bad.Mark(g, 1, bad.Here());
    bad.Op(OP_FOR_EACH_ALL, { I(g), I(-1), V(VAR_TEMP0) }).Op(OP_END);
    state.scriptEng.tempValue[1] = 0;
    RunEvent(bad);
    EXPECT_EQ(state.scriptEng.tempValue[1], 0);
}

// A loop left by a return (or by the end of its event) frees its cursor: the next loop on the same
// entry starts again at the first entity.
TEST_F(MachineV4, ALoopLeftByReturnStartsAfreshNextTime)
{
    TypeGroupList &group = state.objectTypeGroupList[3];
    group.listSize       = 2;
    group.entityRefs[0] = 10, group.entityRefs[1] = 11;

    ScriptAssembler f;
    const int32 b = f.Block(2);
    f.Mark(b, 0, f.Here());
    f.Op(OP_FOR_EACH_ACTIVE, { I(b), I(3), V(VAR_TEMP0) }).Op(OP_RETURN).Op(OP_NEXT);
    f.Mark(b, 1, f.Here());
    f.Op(OP_RETURN);
    f.Install(1000, 50);
    state.scriptStore.scriptFunctionList[0].entryPoint = { 1000, 50 };

    ScriptAssembler event;
    event.Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_EQUAL, { V(VAR_TEMP1), V(VAR_TEMP0) }).Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_END);
    RunEvent(event);
    EXPECT_EQ(state.scriptEng.tempValue[1], 10);
    EXPECT_EQ(state.scriptEng.tempValue[0], 10);
    EXPECT_EQ(state.scriptStore.foreachStack[1], -1);
}

// Bad code ends the event with one line naming the type and the position; nothing outside a table
// is touched.
TEST_F(MachineV4, BadControlFlowEndsTheEventWithOneLine)
{
    struct Case {
        const char *what;
        void (*build)(ScriptAssembler &a);
        const char *fault;
    };
    const Case cases[] = {
        { "jump record past the table", [](ScriptAssembler &a) { a.Op(OP_IF_EQUAL, { I(LEGACY_JUMPTABLE_SIZE), I(0), I(1) }); },
          "an if block's record lies outside the jump table" },
        { "else with nothing open", [](ScriptAssembler &a) { a.Op(OP_ELSE); }, "else without an open block" },
        { "endif with nothing open", [](ScriptAssembler &a) { a.Op(OP_ENDIF); }, "a block ends that was never opened" },
        { "next with nothing open", [](ScriptAssembler &a) { a.Op(OP_NEXT); }, "next without an open foreach" },
        { "function number past the list", [](ScriptAssembler &a) { a.Op(OP_CALL_FUNCTION, { I(512) }); },
          "call of a function number outside the function list" },
        { "unknown opcode", [](ScriptAssembler &a) { a.code.push_back(LEGACY_V4_OPCODE_COUNT); }, "unknown opcode" },
        // The case entry of the highest value lies 2^32 + 3 words past the record, not 3.
        { "switch case entry past the table", [](ScriptAssembler &a) {
             const int32 b = a.Block(7);
             a.Mark(b, 0, INT_MIN);
             a.Mark(b, 1, INT_MAX);
             a.Op(OP_SWITCH, { I(b), I(INT_MAX) });
         },
          "a switch block's record lies outside the jump table" },
        // Jumps that would leave the event's code: below the code, to words before the event's
        // first, past the code, and a switch's default and case targets.
        { "jump out of the code", [](ScriptAssembler &a) {
             const int32 b = a.Block(2);
             a.Mark(b, 0, -1000);
             a.Op(OP_IF_EQUAL, { I(b), I(0), I(1) });
         },
          "a jump leads outside the event's code" },
        { "jump to before the event", [](ScriptAssembler &a) {
             const int32 b = a.Block(2);
             a.Mark(b, 1, -5);
             a.Op(OP_W_EQUAL, { I(b), I(0), I(1) });
         },
          "a jump leads outside the event's code" },
        { "jump past the code", [](ScriptAssembler &a) {
             const int32 b = a.Block(2);
             a.Mark(b, 0, LEGACY_SCRIPTCODE_SIZE);
             a.Op(OP_IF_EQUAL, { I(b), I(0), I(1) });
         },
          "a jump leads outside the event's code" },
        { "switch default before the event", [](ScriptAssembler &a) {
             const int32 b = a.Block(5);
             a.Mark(b, 0, 0);
             a.Mark(b, 1, 0);
             a.Mark(b, 2, -5);
             a.Op(OP_SWITCH, { I(b), I(3) });
         },
          "a jump leads outside the event's code" },
        { "switch case before the event", [](ScriptAssembler &a) {
             const int32 b = a.Block(5);
             a.Mark(b, 0, 0);
             a.Mark(b, 1, 0);
             a.Mark(b, 4, -1);
             a.Op(OP_SWITCH, { I(b), I(0) });
         },
          "a jump leads outside the event's code" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachineV4();
        strcpy(state.scriptStore.typeNames[9], "Probe");
        state.objectEntityList[0].type = 9;
        ScriptAssembler a;
        a.Op(OP_EQUAL, { V(VAR_TEMP0), I(1) });
        c.build(a);
        a.Op(OP_EQUAL, { V(VAR_TEMP0), I(2) }).Op(OP_END);
        LogCapture log;
        RunEvent(a);
        EXPECT_EQ(state.scriptEng.tempValue[0], 1);
        ASSERT_EQ(log.captured.size(), 1u);
        EXPECT_NE(log.captured[0].find("object type 9 (Probe)"), std::string::npos) << log.captured[0];
        EXPECT_NE(log.captured[0].find(c.fault), std::string::npos) << log.captured[0];
    }

    // Inside a function the jumps stay within the function's code: a jump to words before it, even
    // words of the event, ends the event at the jump.
    {
        ResetMachineV4();
        strcpy(state.scriptStore.typeNames[9], "Probe");
        state.objectEntityList[0].type = 9;
        ScriptAssembler f;
        const int32 b = f.Block(2);
        f.Mark(b, 0, -20);
        f.Op(OP_EQUAL, { V(VAR_TEMP1), I(1) }).Op(OP_IF_EQUAL, { I(b), I(0), I(1) }).Op(OP_EQUAL, { V(VAR_TEMP1), I(2) }).Op(OP_RETURN);
        f.Install(1000, 50);
        state.scriptStore.scriptFunctionList[0].entryPoint = { 1000, 50 };
        ScriptAssembler event;
        event.Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_EQUAL, { V(VAR_TEMP0), I(2) }).Op(OP_END);
        LogCapture log;
        RunEvent(event);
        EXPECT_EQ(state.scriptEng.tempValue[0], 0);
        EXPECT_EQ(state.scriptEng.tempValue[1], 1);
        ASSERT_EQ(log.captured.size(), 1u);
        EXPECT_NE(log.captured[0].find("ended at code position 1006: a jump leads outside the event's code"), std::string::npos) << log.captured[0];
    }

    // Operands that run past the end of the code.
    ResetMachineV4();
    state.scriptStore.scriptCode[LEGACY_SCRIPTCODE_SIZE - 2] = OP_EQUAL;
    state.scriptStore.scriptCode[LEGACY_SCRIPTCODE_SIZE - 1] = SCRIPTOPERAND_INTEGER; // without its value
    LogCapture log;
    ProcessScript(LEGACY_SCRIPTCODE_SIZE - 2, 0, EVENT_UPDATE);
    ASSERT_EQ(log.captured.size(), 1u);
    EXPECT_NE(log.captured[0].find("run past the script code"), std::string::npos);
}

// Bad code that runs every frame logs its line once per object type and event until the next stage
// load, as a runaway event does.
TEST_F(MachineV4, FlowFaultsAreLoggedOncePerTypeAndEvent)
{
    ScriptAssembler a;
    const int32 b = a.Block(2);
    a.Mark(b, 0, -5);
    a.Op(OP_INC, { V(VAR_TEMP0) }).Op(OP_IF_EQUAL, { I(b), I(0), I(1) }).Op(OP_END);
    a.Install(TEST_CODE_START, TEST_JUMP_START);
    for (int32 slot : { 1, 2, 3 }) state.objectEntityList[slot].type = 9;
    state.objectEntityList[4].type = 10;
    LogCapture log;
    const auto frames = [](int32 count, std::initializer_list<int32> slots, uint8 event) {
        for (int32 f = 0; f < count; ++f) {
            for (int32 slot : slots) {
                state.objectEntityPos = slot;
                ProcessScript(TEST_CODE_START, TEST_JUMP_START, event);
            }
        }
    };
    frames(5, { 1, 2, 3 }, EVENT_UPDATE);
    EXPECT_EQ(state.scriptEng.tempValue[0], 15); // every run still runs up to the fault
    ASSERT_EQ(log.captured.size(), 1u);
    EXPECT_NE(log.captured[0].find("object type 9 ("), std::string::npos) << log.captured[0];
    frames(3, { 1 }, EVENT_DRAW);
    frames(3, { 4 }, EVENT_UPDATE);
    ASSERT_EQ(log.captured.size(), 3u);
    EXPECT_NE(log.captured[2].find("object type 10 ("), std::string::npos) << log.captured[2];

    // A runaway keeps marks of its own: for type 9's update event, whose bad code was logged, its line
    // still comes (once), and for type 10's draw event it comes first and the bad code's line after.
    SavedGlobals budget(eventInstructionBudget);
    eventInstructionBudget = 1000;
    ScriptAssembler forever;
    const int32 w = forever.Block(2);
    forever.Mark(w, 0, 0);
    forever.Op(OP_W_EQUAL, { I(w), I(0), I(0) }).Op(OP_LOOP);
    forever.Mark(w, 1, forever.Here());
    forever.Op(OP_END);
    forever.Install(TEST_CODE_START + 500, TEST_JUMP_START + 50);
    const auto runaways = [](int32 count, int32 slot, uint8 event) {
        for (int32 f = 0; f < count; ++f) {
            state.objectEntityPos = slot;
            ProcessScript(TEST_CODE_START + 500, TEST_JUMP_START + 50, event);
        }
    };
    runaways(2, 1, EVENT_UPDATE);
    runaways(2, 4, EVENT_DRAW);
    frames(2, { 4 }, EVENT_DRAW);
    frames(2, { 1 }, EVENT_UPDATE);
    runaways(2, 2, EVENT_UPDATE);
    ASSERT_EQ(log.captured.size(), 6u);
    EXPECT_NE(log.captured[3].find("object type 9 (") , std::string::npos) << log.captured[3];
    EXPECT_NE(log.captured[3].find("in its update event: the event ran past its instruction budget"), std::string::npos) << log.captured[3];
    EXPECT_NE(log.captured[4].find("object type 10 ("), std::string::npos) << log.captured[4];
    EXPECT_NE(log.captured[4].find("in its draw event: the event ran past its instruction budget"), std::string::npos) << log.captured[4];
    EXPECT_EQ(log.captured[5], log.captured[2]) << "type 10's bad code, in its draw event";

    // A stage load forgets them.
    ForgetRunawayEvents();
    frames(2, { 1, 2 }, EVENT_UPDATE);
    ASSERT_EQ(log.captured.size(), 7u);
    EXPECT_EQ(log.captured[6], log.captured[0]);
}

TEST_F(MachineV4, StacksThatRunOverEndTheEvent)
{
    // A function that calls itself for ever.
    ScriptAssembler f;
    f.Op(OP_INC, { V(VAR_TEMP0) }).Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_RETURN);
    f.Install(1000, 0);
    state.scriptStore.scriptFunctionList[0].entryPoint = { 1000, 0 };
    ScriptAssembler event;
    event.Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_END);
    {
        LogCapture log;
        RunEvent(event);
        ASSERT_EQ(log.captured.size(), 1u);
        EXPECT_NE(log.captured[0].find("too many nested function calls"), std::string::npos);
        EXPECT_EQ(state.scriptEng.tempValue[0], LEGACY_SCRIPTSTACK_SIZE / 3); // 341 calls fit
    }

    // An if whose false branch jumps back to itself opens a block each time round.
    ResetMachineV4();
    ScriptAssembler grow;
    const int32 gb = grow.Block(2);
    grow.Mark(gb, 0, 0);
    grow.Op(OP_IF_EQUAL, { I(gb), I(0), I(1) }); // false: jumps to 0 and pushes
    grow.Op(OP_END);
    LogCapture log;
    RunEvent(grow);
    ASSERT_EQ(log.captured.size(), 1u);
    EXPECT_NE(log.captured[0].find("too many blocks are open"), std::string::npos);
}

TEST_F(MachineV4, AnEndlessEventMeetsTheBudgetAndTheNextEventRuns)
{
    ScriptAssembler forever;
    const int32 w = forever.Block(2);
    forever.Mark(w, 0, 0);
    forever.Op(OP_W_EQUAL, { I(w), I(0), I(0) }).Op(OP_INC, { V(VAR_TEMP0) }).Op(OP_LOOP);
    forever.Mark(w, 1, forever.Here());
    forever.Op(OP_END);
    {
        LogCapture log;
        RunEvent(forever);
        ASSERT_EQ(log.captured.size(), 1u);
        EXPECT_NE(log.captured[0].find("instruction budget"), std::string::npos);
    }
    EXPECT_GT(state.scriptEng.tempValue[0], LEGACY_EVENT_INSTRUCTION_BUDGET / 4);

    ScriptAssembler next;
    next.Op(OP_EQUAL, { V(VAR_TEMP1), I(4) }).Op(OP_END);
    RunEvent(next);
    EXPECT_EQ(state.scriptEng.tempValue[1], 4);
    EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);
}

// Code made of random words (opcodes, operand kinds, index forms, registers and numbers from small
// ranges and from anywhere) runs to an end of its own, to its budget or to a fault, and touches
// nothing outside a table; the sanitizer build checks the last part.
TEST_F(MachineV4, RandomCodeNeverLeavesItsTables)
{
    PrepareRandomCode();
    // Opcodes that reach files, the window or the music stream stay out.
    const std::vector<int32> excluded = { OP_LOAD_SPRITE_SHEET, OP_REMOVE_SPRITE_SHEET, OP_LOAD_PALETTE,          OP_LOAD_ANIMATION,
                                          OP_SET_MUSIC_TRACK,   OP_PLAY_MUSIC,           OP_SWAP_MUSIC_TRACK,      OP_READ_SAVE_RAM,
                                          OP_WRITE_SAVE_RAM,    OP_LOAD_TEXT_FILE,       OP_CALL_NATIVE_FUNCTION,  OP_CALL_NATIVE_FUNCTION2,
                                          OP_CALL_NATIVE_FUNCTION4, OP_SET_SCREEN_COUNT };
    NativeFunction savedNatives[LEGACY_NATIVEFUNCTION_COUNT];
    memcpy(savedNatives, state.nativeFunction, sizeof(savedNatives));
    memset(state.nativeFunction, 0, sizeof(state.nativeFunction));
    const int32 savedBudget = eventInstructionBudget;
    eventInstructionBudget  = 20000;
    // Everything random code may write is put back afterwards for the tests that follow.
    const RandomCodeWrites saved;

    uint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (int32)(seed >> 8);
    };
    const auto word = [&](int32 smallRange) {
        switch (next() % 4) {
            case 0: return next() % smallRange;
            case 1: return -(next() % 8);
            case 2: return (int32)(next() * 2654435761u);
            default: return next() % 3000;
        }
    };
    LogCapture log;
    for (int32 program = 0; program < 300; ++program) {
        const std::vector<int32> words = RandomWords(next, word, excluded);
        std::copy(words.begin(), words.end(), state.scriptStore.scriptCode + TEST_CODE_START);
        for (int32 i = 0; i < 64; ++i) state.scriptStore.jumpTable[TEST_JUMP_START + i] = word(96);
        state.scriptEng.arrayPosition[next() % 9] = word(2400);
        state.objectEntityPos = next() % LEGACY_V4_ENTITY_COUNT;
        ProcessScript(TEST_CODE_START, TEST_JUMP_START, (uint8)(next() % 3));
        ProcessScript(TEST_CODE_START + next() % 96, TEST_JUMP_START + next() % 64, EVENT_UPDATE);
        ASSERT_LT((uint32)state.objectEntityPos, (uint32)LEGACY_V4_ENTITY_COUNT);
        for (const Legacy::DrawList &list : Legacy::drawListEntries) ASSERT_LE((uint32)list.listSize, (uint32)LEGACY_DRAWLIST_ENTRIES);
    }
    EXPECT_FALSE(log.captured.empty());

    eventInstructionBudget = savedBudget;
    memcpy(state.nativeFunction, savedNatives, sizeof(savedNatives));
    saved.Restore();
    ResetMachineV4();
}

// ---- the decoded records of the store's code ----

// Words past the store's end are decoded each time they run: an instruction cut by the end, and a
// function whose words are still zero (End) when it is first called, run as they are once the
// compiler has appended them.
TEST_F(MachineV4, WordsPastTheStoreEndRunAsTheyAreWhenAppended)
{
    ScriptAssembler a;
    a.Op(OP_EQUAL, { V(VAR_TEMP0), I(1) }).Op(OP_EQUAL, { V(VAR_TEMP1), I(2) }).Op(OP_CALL_FUNCTION, { I(0) }).Op(OP_END);
    a.Install(TEST_CODE_START, TEST_JUMP_START);
    const int32 function = TEST_CODE_START + a.Here();
    state.scriptStore.scriptFunctionList[0].entryPoint = { function, TEST_JUMP_START };
    state.scriptStore.scriptCodePos                    = TEST_CODE_START + 8; // inside the second Equal
    ProcessScript(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
    EXPECT_EQ(state.scriptEng.tempValue[1], 2);
    EXPECT_EQ(state.scriptEng.tempValue[2], 0);

    state.scriptStore.scriptCode[TEST_CODE_START + 11] = 3; // the second Equal's integer, still past the end
    ScriptAssembler f;
    f.Op(OP_INC, { V(VAR_TEMP2) }).Op(OP_RETURN);
    for (int32 i = 0; i < f.Here(); ++i) state.scriptStore.scriptCode[function + i] = f.code[i];
    state.scriptStore.scriptCodePos = function + f.Here();
    for (int32 run = 1; run <= 2; ++run) {
        ProcessScript(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
        EXPECT_EQ(state.scriptEng.tempValue[1], 3);
        EXPECT_EQ(state.scriptEng.tempValue[2], run);
    }
}

TEST_F(MachineV4, ClearedAndReloadedCodeRunsAsReloaded)
{
    ScriptAssembler first, second;
    first.Op(OP_EQUAL, { V(VAR_TEMP0), I(5) }).Op(OP_END);
    second.Op(OP_EQUAL, { V(VAR_TEMP0), I(7) }).Op(OP_END);
    RunEvent(first);
    EXPECT_EQ(state.scriptEng.tempValue[0], 5);
    // A stage reload: the same number of words, loaded where the old ones were.
    ClearScriptData();
    for (int32 i = 0; i < second.Here(); ++i) state.scriptStore.scriptCode[TEST_CODE_START + i] = second.code[i];
    state.scriptStore.scriptCodePos = TEST_CODE_START + second.Here();
    ProcessScript(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
    EXPECT_EQ(state.scriptEng.tempValue[0], 7);
}

// A script that writes a word of its own code (through `local` or a table) runs the new word the
// next time round the loop.
TEST_F(MachineV4, CodeWrittenByTheScriptRunsAsWritten)
{
    struct Case {
        const char *what;
        std::function<void(ScriptAssembler &, int32 word)> write;
    };
    const Case cases[] = {
        { "local", [](ScriptAssembler &a, int32 word) { a.Op(OP_EQUAL, { VAt(VAR_LOCAL, word), I(9) }); } },
        // The table's length word is the integer operand's kind (2): entry 0 is the integer.
        { "SetTableValue", [](ScriptAssembler &a, int32 word) { a.Op(OP_SET_TABLE_VALUE, { I(9), I(0), I(word - 1) }); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachineV4();
        ScriptAssembler a;
        const int32 w = a.Block(2);
        a.Mark(w, 0, a.Here());
        a.Op(OP_W_LOWER, { I(w), V(VAR_TEMP2), I(2) });
        a.Op(OP_EQUAL, { V(VAR_TEMP0), I(1) });
        const int32 word = TEST_CODE_START + a.Here() - 1;
        a.Op(OP_ADD, { V(VAR_TEMP1), V(VAR_TEMP0) });
        c.write(a, word);
        a.Op(OP_INC, { V(VAR_TEMP2) }).Op(OP_LOOP);
        a.Mark(w, 1, a.Here());
        a.Op(OP_END);
        RunEvent(a);
        EXPECT_EQ(state.scriptStore.scriptCode[word], 9);
        EXPECT_EQ(state.scriptEng.tempValue[1], 1 + 9);
    }
}

// An instruction whose next one was decoded apart from it goes on to that one through the code
// position, and keeps the record it found there; when the instruction itself writes into the words
// of that record, it goes on to the code as written.
TEST_F(MachineV4, AnInstructionGoesOnToTheCodeItWroteItself)
{
    ScriptAssembler a;
    a.Op(OP_ADD, { VReg(VAR_LOCAL, SCRIPTINDEX_ABSOLUTE, 0), I(1) });
    const int32 next = TEST_CODE_START + a.Here();
    a.Op(OP_EQUAL, { V(VAR_TEMP0), I(5) });
    const int32 value = TEST_CODE_START + a.Here() - 1; // the Equal's integer
    a.Op(OP_END);
    a.Install(TEST_CODE_START, TEST_JUMP_START);
    // The Equal and End are decoded first, on their own.
    ProcessScript(next, TEST_JUMP_START, EVENT_UPDATE);
    EXPECT_EQ(state.scriptEng.tempValue[0], 5);
    // The Add writes a word no instruction was decoded from, then the Equal runs.
    state.scriptEng.arrayPosition[0] = TEST_CODE_START + 0x1000;
    ProcessScript(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
    EXPECT_EQ(state.scriptEng.tempValue[0], 5);
    // Then it writes the Equal's integer, each time before the Equal runs.
    state.scriptEng.arrayPosition[0] = value;
    for (const int32 expected : { 6, 7 }) {
        ProcessScript(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
        EXPECT_EQ(state.scriptStore.scriptCode[value], expected);
        EXPECT_EQ(state.scriptEng.tempValue[0], expected);
    }
}

// The machine's own paths to the variables its decoded records reach directly (the registers, the
// globals, the table entries and the entity fields) read and write what the variable table does,
// with every index form, inside and outside the tables.
TEST_F(MachineV4, DirectVariablesMatchTheVariableTable)
{
    // The bytes a direct variable's decoded access covers: its word, or its first 64 table entries.
    struct Region {
        uint8 *at;
        size_t size;
    };
    const auto regionOf = [](int32 v) {
        DecodedOperand probe{};
        probe.access = DECODED_VARIABLE;
        probe.record = { v, SCRIPTINDEX_ABSOLUTE, SCRIPTINDEX_CONSTANT, 0 };
        ClassifyVariable(v, probe);
        const size_t entries = (size_t)std::min(probe.bound, 64);
        switch (probe.access) {
            case DECODED_WORD: return Region{ (uint8 *)probe.word, sizeof(int32) };
            case DECODED_TABLEWORD: return Region{ (uint8 *)probe.word, (entries - 1) * probe.stride + sizeof(int32) };
            case DECODED_TABLEBYTE: return Region{ (uint8 *)probe.word, (entries - 1) * probe.stride + 1 };
            default: return Region{ nullptr, 0 };
        }
    };
    std::vector<Legacy::GlobalVariableInfo> savedGlobals(Legacy::globalVariables, Legacy::globalVariables + LEGACY_GLOBALVAR_COUNT);
    const auto fill = [](const Region &region) {
        for (int32 s = 0; s < 64; ++s) {
            uint8 *bytes = (uint8 *)&state.objectEntityList[s];
            for (size_t b = 0; b < sizeof(Entity); ++b) bytes[b] = (uint8)(s * 7 + b * 13 + 0x81);
        }
        for (int32 g = 0; g < LEGACY_GLOBALVAR_COUNT; ++g) Legacy::globalVariables[g].value = g * 1000 + 3;
        for (int32 t = 0; t < 8; ++t) state.scriptEng.tempValue[t] = 100 + t;
        for (size_t b = 0; b < region.size; ++b) region.at[b] = (uint8)(b * 29 + 0x47);
        state.scriptEng.arrayPosition[2] = 1;
    };
    std::vector<uint8> viaMachine(64 * sizeof(Entity)), viaTable(64 * sizeof(Entity));
    for (int32 v = 0; v < LEGACY_V4_VARIABLE_COUNT; ++v) {
        const Region region = regionOf(v);
        // Past the object family only the direct variables: the machine reaches the others through
        // ReadVariable and WriteVariable themselves.
        if (v > VAR_OBJECT_VALUE47 && !region.at)
            continue;
        const std::vector<uint8> savedRegion(region.at, region.at + region.size);
        std::vector<uint8> regionViaTable(region.size);
        for (int32 form = SCRIPTINDEX_NONE; form <= SCRIPTINDEX_SUBTRACT; ++form) {
            SCOPED_TRACE(std::to_string(v) + " form " + std::to_string(form));
            const Operand operand = form == SCRIPTINDEX_NONE ? VNumber(v) : Operand{ { SCRIPTOPERAND_VARIABLE, form, SCRIPTINDEX_REGISTER, 2, v } };
            const int32 slot      = 40;
            const int32 index     = form == SCRIPTINDEX_NONE ? slot : form == SCRIPTINDEX_ABSOLUTE ? 1 : form == SCRIPTINDEX_ADD ? slot + 1 : slot - 1;

            // The register and the table's read start from different values, so that a read
            // that leaves either shows.
            fill(region);
            int32 expected = -6;
            ReadVariable(v, index, &expected);
            ScriptAssembler read;
            read.Op(OP_EQUAL, { V(VAR_TEMP7), I(-5) }).Op(OP_EQUAL, { V(VAR_TEMP7), operand }).Op(OP_END);
            fill(region);
            RunEvent(read, EVENT_UPDATE, slot);
            EXPECT_EQ(state.scriptEng.tempValue[7], v == VAR_TEMP7 ? -5 : expected);

            fill(region);
            WriteVariable(v, index, 0x12345678);
            memcpy(viaTable.data(), state.objectEntityList, viaTable.size());
            std::copy(region.at, region.at + region.size, regionViaTable.begin());
            const ScriptEngine tableRegisters = state.scriptEng;
            const int32 tableGlobal           = Legacy::globalVariables[index & 0xFF].value;
            ScriptAssembler write;
            write.Op(OP_EQUAL, { operand, I(0x12345678) }).Op(OP_END);
            fill(region);
            RunEvent(write, EVENT_UPDATE, slot);
            memcpy(viaMachine.data(), state.objectEntityList, viaMachine.size());
            EXPECT_TRUE(viaMachine == viaTable);
            EXPECT_TRUE(std::equal(regionViaTable.begin(), regionViaTable.end(), region.at));
            EXPECT_EQ(memcmp(state.scriptEng.tempValue, tableRegisters.tempValue, sizeof(state.scriptEng.tempValue)), 0);
            EXPECT_EQ(memcmp(state.scriptEng.arrayPosition, tableRegisters.arrayPosition, sizeof(state.scriptEng.arrayPosition)), 0);
            EXPECT_EQ(state.scriptEng.checkResult, tableRegisters.checkResult);
            EXPECT_EQ(Legacy::globalVariables[index & 0xFF].value, tableGlobal);
        }
        std::copy(savedRegion.begin(), savedRegion.end(), region.at);
    }
    std::copy(savedGlobals.begin(), savedGlobals.end(), Legacy::globalVariables);
    ResetMachineV4();
}

// Every opcode the machine computes itself (the rows marked ARITHMETIC, the checks, ifs and whiles)
// does what the plain machine does on each way its record can go: operands in registers, fields of
// the current entity, both by turns, and fields named through arrayPos0 (the general way).
TEST_F(MachineV4, ComputedOpcodesRunAlikeOnEveryPath)
{
    const ComputedOpcodeRow rows[] = {
#define LEGACY_OPCODE COMPUTED_OPCODE_ROW
#include "legacy/v4/scripts/ScriptTableV4.inc"
    };
    const CaseVariables vars = { VAR_TEMP0, VAR_OBJECT_VALUE0, 0, VAR_TEMP7 };
    const int32 slot         = 40;
    // What a run leaves: the registers, the current entity, the open blocks and the lines logged.
    struct Outcome {
        std::vector<uint8> registers, entity;
        int32 blocks;
        std::vector<std::string> log;
        bool operator==(const Outcome &) const = default;
    };
    const auto bytes = [](const auto &record) { return std::vector<uint8>((const uint8 *)&record, (const uint8 *)&record + sizeof(record)); };
    for (const int32 op : ComputedOpcodes<OpcodeNumbers>(rows)) {
        const int32 count = functions[op].opcodeSize;
        for (int32 placing = 0; placing < PLACED_COUNT; ++placing) {
            ScriptAssembler a;
            int32 past = 0;
            a.code     = CaseCode(vars, op, count, placing, OP_EQUAL, OP_END, &past);
            a.jumps    = CaseJumps(past);
            a.Install(TEST_CODE_START, TEST_JUMP_START);
            for (int32 s = 0; s < caseValueCount; ++s) {
                SCOPED_TRACE(std::string(functions[op].name) + " placing " + std::to_string(placing) + " case " + std::to_string(s));
                Outcome outcomes[2];
                for (int32 way = 0; way < 2; ++way) {
                    state.scriptEng                  = ScriptEngine{};
                    state.objectEntityList[slot]     = Entity{};
                    state.objectEntityPos            = slot;
                    state.scriptEng.arrayPosition[0] = slot;
                    SetCaseValues(count, placing, s, state.scriptEng.tempValue, state.objectEntityList[slot].values);
                    ForgetRunawayEvents();
                    LogCapture log;
                    (way ? ProcessScript : ReferenceProcessScriptV4)(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
                    outcomes[way] = { bytes(state.scriptEng), bytes(state.objectEntityList[slot]), state.scriptStore.jumpTableStackPos, log.captured };
                }
                ASSERT_TRUE(outcomes[1] == outcomes[0]);
            }
        }
    }
    ResetMachineV4();
}

// Random code run from its decoded records does exactly what a plain machine does that decodes each
// instruction from the store's words as it runs (ReferenceMachineV4): records kept across runs, runs
// of straight code decoded ahead through words that are data or garbage, jumps into the words of an
// instruction, writes into the code. The engine's machine also runs the code as words past the
// store's end, which it decodes one instruction at a time and keeps no record of.
TEST_F(MachineV4, RandomCodeRunsAlikeDecodedAheadAndWordByWord)
{
    PrepareRandomCode();
    const std::vector<int32> excluded = { OP_LOAD_SPRITE_SHEET, OP_REMOVE_SPRITE_SHEET, OP_LOAD_PALETTE,          OP_LOAD_ANIMATION,
                                          OP_SET_MUSIC_TRACK,   OP_PLAY_MUSIC,           OP_SWAP_MUSIC_TRACK,      OP_READ_SAVE_RAM,
                                          OP_WRITE_SAVE_RAM,    OP_LOAD_TEXT_FILE,       OP_CALL_NATIVE_FUNCTION,  OP_CALL_NATIVE_FUNCTION2,
                                          OP_CALL_NATIVE_FUNCTION4, OP_SET_SCREEN_COUNT };
    NativeFunction savedNatives[LEGACY_NATIVEFUNCTION_COUNT];
    memcpy(savedNatives, state.nativeFunction, sizeof(savedNatives));
    memset(state.nativeFunction, 0, sizeof(state.nativeFunction));
    const int32 savedBudget = eventInstructionBudget;
    eventInstructionBudget  = 5000;

    uint32 seed = 777;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (int32)(seed >> 8);
    };
    const auto word = [&](int32 smallRange) {
        switch (next() % 5) {
            case 0: return next() % smallRange;
            case 1: return -(next() % 8);
            case 2: return (int32)(next() * 2654435761u);
            case 3: return TEST_CODE_START + next() % 96; // a word of the code itself
            default: return next() % 3000;
        }
    };
    // Everything else random code may write starts each run as it was.
    const RandomCodeWrites saved;
    const auto restore = [&saved] { saved.Restore(); };

    // What a run leaves: registers, entities, globals and the code (as hashes of their words) and the log.
    const auto hash = [](const void *at, size_t size) {
        uint64 h = 1469598103934665603ull;
        for (size_t i = 0; i + 8 <= size; i += 8) {
            uint64 w;
            memcpy(&w, (const uint8 *)at + i, 8);
            h = (h ^ w) * 1099511628211ull;
        }
        for (size_t i = size & ~(size_t)7; i < size; ++i) h = (h ^ ((const uint8 *)at)[i]) * 1099511628211ull;
        return h;
    };
    struct Outcome {
        uint64 registers, entities, globals, code, loops;
        std::vector<std::string> log;
        int32 entityPos, blocks, calls;
        bool operator==(const Outcome &) const = default;
    };

    // Whole instructions, with a word of garbage now and then: opcodes of every family, the blocks,
    // loops and calls among them `flowShare` times in 6; operands mostly variables (registers, entity fields and
    // any number) by every index form, integers (block ids and function numbers small) and short
    // strings. The jump records point at instruction starts mostly.
    const std::vector<int32> flow = { OP_IF_EQUAL, OP_IF_GREATER, OP_IF_GREATER_OR_EQUAL, OP_IF_LOWER, OP_IF_LOWER_OR_EQUAL, OP_IF_NOT_EQUAL,
                                      OP_ELSE,     OP_ENDIF,      OP_W_EQUAL,             OP_W_GREATER, OP_W_LOWER_OR_EQUAL,  OP_W_NOT_EQUAL,
                                      OP_LOOP,     OP_FOR_EACH_ACTIVE, OP_FOR_EACH_ALL,   OP_NEXT,     OP_SWITCH,            OP_BREAK,
                                      OP_ENDSWITCH, OP_CALL_FUNCTION, OP_RETURN,          OP_CHECK_LOWER };
    const auto instructions = [&](std::vector<int32> &words, std::vector<int32> &starts, size_t until, int32 flowShare) {
        while (words.size() < until) {
            starts.push_back((int32)words.size());
            if (next() % 16 == 0) {
                words.push_back(word(LEGACY_V4_VARIABLE_COUNT));
                continue;
            }
            int32 op = next() % 6 < flowShare ? flow[next() % flow.size()] : next() % LEGACY_V4_OPCODE_COUNT;
            if (std::find(excluded.begin(), excluded.end(), op) != excluded.end())
                op = OP_SUB;
            const bool block = (op >= OP_IF_EQUAL && op <= OP_W_NOT_EQUAL) || op == OP_FOR_EACH_ACTIVE || op == OP_FOR_EACH_ALL || op == OP_SWITCH;
            words.push_back(op);
            for (int32 k = 0; k < functions[op].opcodeSize; ++k) {
                const int32 pick = next() % 10;
                if ((k == 0 && (block || op == OP_CALL_FUNCTION)) || pick >= 7) {
                    int32 value = next() % 2 ? next() % 9 - 4 : word(40);
                    if (k == 0 && block)
                        value = 2 * (next() % 30); // a block id
                    else if (k == 0)
                        value = next() % 4 - 1; // a function number, -1 and 3 past the functions
                    words.push_back(SCRIPTOPERAND_INTEGER);
                    words.push_back(value);
                }
                else if (pick == 6) {
                    const int32 length = next() % 9;
                    std::string text(length, 'a');
                    for (char &c : text) c = (char)(' ' + next() % 95);
                    const Operand string = S(text.c_str());
                    words.insert(words.end(), string.words.begin(), string.words.end());
                }
                else {
                    const int32 kind = next() % 4;
                    const int32 v    = kind == 0 ? next() % 17 : kind == 1 ? VAR_OBJECT_GROUPID + next() % 101 : kind == 2 ? VAR_GLOBAL : next() % 260;
                    const int32 form = next() % 5; // 4: not a form
                    words.push_back(SCRIPTOPERAND_VARIABLE);
                    words.push_back(form == 4 ? 9 : form);
                    if (form >= SCRIPTINDEX_ABSOLUTE && form <= SCRIPTINDEX_SUBTRACT) {
                        const bool viaRegister = next() % 2;
                        words.push_back(viaRegister ? SCRIPTINDEX_REGISTER : SCRIPTINDEX_CONSTANT);
                        words.push_back(viaRegister ? next() % 10 : next() % 3 == 0 ? word(2400) : next() % 8);
                    }
                    words.push_back(v);
                }
            }
        }
    };

    for (int32 program = 0; program < 450; ++program) {
        std::vector<int32> words, starts;
        int32 bodies[3] = { 0, 0, 0 };
        // A third of the programs are random words, whose operands seldom line up.
        if (program % 3 == 0) {
            words = RandomWords(next, word, excluded);
        }
        else {
            // The event's code (a third of it blocks, loops and calls), then two short functions of
            // blocks mostly that end in a return.
            instructions(words, starts, 90, 2);
            for (int32 f = 1; f <= 2; ++f) {
                bodies[f] = (int32)words.size();
                instructions(words, starts, words.size() + 16, 4);
                words.push_back(OP_RETURN);
            }
        }
        const int32 size = (int32)words.size();
        std::vector<int32> jumps(64);
        for (int32 &j : jumps) j = !starts.empty() && next() % 4 ? starts[next() % starts.size()] : word(96) % size;
        const int32 reg = next() % 9, regValue = word(2400), slot = next() % (next() % 2 ? 48 : LEGACY_V4_ENTITY_COUNT), event = next() % 3;
        const int32 secondStart = TEST_CODE_START + next() % size, secondJumps = TEST_JUMP_START + next() % 32;
        if (starts.empty())
            bodies[1] = bodies[2] = next() % size;
        int32 fill[32];
        for (int32 &f : fill) f = next() % 9 - 4;

        // Run 0 the plain machine; 1 the engine's on the store's code, whose records it keeps; 2 the
        // engine's on words past the store's end.
        Outcome outcomes[3];
        for (int32 way = 0; way < 3; ++way) {
            ResetMachineV4();
            for (int32 i = 0; i < size; ++i) state.scriptStore.scriptCode[TEST_CODE_START + i] = words[i];
            for (int32 i = 0; i < 64; ++i) state.scriptStore.jumpTable[TEST_JUMP_START + i] = jumps[i];
            restore();
            // Function 0 is the event's code, 1 and 2 the short ones; groups 3 and 7 list a few slots,
            // types 3 and 5 have some.
            for (int32 f = 0; f < 3; ++f) state.scriptStore.scriptFunctionList[f].entryPoint = { TEST_CODE_START + bodies[f], TEST_JUMP_START + 4 * f };
            for (int32 g : { 3, 7 }) {
                state.objectTypeGroupList[g].listSize = 3;
                for (int32 k = 0; k < 3; ++k) state.objectTypeGroupList[g].entityRefs[k] = g * 10 + k * 500;
            }
            for (int32 e = 0; e < LEGACY_V4_ACTIVE_ENTITIES; e += 97) state.objectEntityList[e].type = e % 2 ? 3 : 5;
            // Small values in the registers, the globals and the first entities' fields, so that
            // what a run reads and writes shows.
            for (int32 k = 0; k < 8; ++k) state.scriptEng.tempValue[k] = fill[k] % 5;
            for (int32 k = 0; k < 8; ++k) state.scriptEng.arrayPosition[k] = fill[8 + k] % 4;
            for (int32 g = 0; g < LEGACY_GLOBALVAR_COUNT; ++g) Legacy::globalVariables[g].value = fill[g % 32] % 7;
            for (int32 e = 0; e < 48; ++e) {
                state.objectEntityList[e].values[e % LEGACY_V4_ENTITY_VALUES] = fill[e % 32];
                state.objectEntityList[e].xpos = fill[(e + 3) % 32] << 15;
                state.objectEntityList[e].state = fill[(e + 5) % 32] % 3;
            }
            state.scriptStore.scriptCodePos    = way == 2 ? 0 : TEST_CODE_START + size;
            state.scriptEng.arrayPosition[reg] = regValue;
            state.objectEntityPos              = slot;
            srand(5);
            ForgetRunawayEvents();
            LogCapture log;
            const auto run = way == 0 ? ReferenceProcessScriptV4 : ProcessScript;
            run(TEST_CODE_START, TEST_JUMP_START, (uint8)event);
            run(secondStart, secondJumps, EVENT_UPDATE);
            run(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
            outcomes[way] = { hash(&state.scriptEng, sizeof(state.scriptEng)),
                               hash(state.objectEntityList, sizeof(state.objectEntityList)),
                               hash(Legacy::globalVariables, sizeof(Legacy::globalVariables)),
                               hash(state.scriptStore.scriptCode, sizeof(state.scriptStore.scriptCode)),
                               hash(state.scriptStore.foreachStack, sizeof(state.scriptStore.foreachStack)),
                               log.captured,
                               state.objectEntityPos,
                               state.scriptStore.jumpTableStackPos,
                               state.scriptStore.functionStackPos };
        }
        // The parts of a run that differ from the plain machine's.
        const auto differences = [](const Outcome &a, const Outcome &b) {
            std::string d;
            const std::pair<bool, const char *> parts[] = { { a.registers != b.registers, " registers" }, { a.entities != b.entities, " entities" },
                                                            { a.globals != b.globals, " globals" },       { a.code != b.code, " code" },
                                                            { a.loops != b.loops, " loops" },             { a.log != b.log, " log" },
                                                            { a.entityPos != b.entityPos, " entityPos" }, { a.blocks != b.blocks, " blocks" },
                                                            { a.calls != b.calls, " calls" } };
            for (const auto &[differs, name] : parts) d += differs ? name : "";
            for (const std::string &line : a.log) d += "\n  " + line;
            d += "\n  against";
            for (const std::string &line : b.log) d += "\n  " + line;
            return d;
        };
        ASSERT_TRUE(outcomes[1] == outcomes[0]) << "program " << program << ", decoded ahead:" << differences(outcomes[1], outcomes[0]);
        ASSERT_TRUE(outcomes[2] == outcomes[0]) << "program " << program << ", word by word:" << differences(outcomes[2], outcomes[0]);
    }

    eventInstructionBudget = savedBudget;
    memcpy(state.nativeFunction, savedNatives, sizeof(savedNatives));
    restore();
    ResetMachineV4();
}

} // namespace Zelk::Legacy::v4
