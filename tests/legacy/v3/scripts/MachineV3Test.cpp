// The v3 machine's cycle: arithmetic, blocks and functions on compiled scripts, the write-back of
// every variable operand, string operands, and the guards against bad code (each ends the event with
// one log line) and the instruction budget on hand-assembled words.
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include <gtest/gtest.h>

#include "legacy/v3/StateV3.hpp"
#include "support/MachineV3Fixture.hpp"

#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/stages/LegacyStage.hpp"

#include <climits>

namespace Zelk::Legacy::v3
{
using namespace ZelkTest;

TEST_F(MachineV3Test, ArithmeticWrapsAndGuardsDivision)
{
    struct Case {
        const char *opcode;
        int32 a, b, expected;
    };
    const Case cases[] = {
        { "Add", INT_MAX, 1, INT_MIN },  { "Sub", INT_MIN, 1, INT_MAX },   { "Mul", 0x10000, 0x10000, 0 },
        { "Div", -7, 2, -3 },            { "Div", 7, 0, 0 },               { "Div", INT_MIN, -1, INT_MIN },
        { "Mod", -7, 2, -1 },            { "Mod", 7, 0, 0 },               { "Mod", INT_MIN, -1, 0 },
        { "ShR", -8, 1, -4 },            { "ShL", 1, 33, 2 },              { "ShR", 0x100, 40, 1 },
        { "And", 0xF0, 0x3C, 0x30 },     { "Or", 0xF0, 0x0F, 0xFF },       { "Xor", 0xFF, 0x0F, 0xF0 },
        { "Equal", 5, 9, 9 },            { "Rand", 12345, 1, 0 },          { "Rand", 12345, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.opcode) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        Legacy::v3::ClearScriptData();
        Run("TempValue0 = " + std::to_string(c.a) + "\nTempValue1 = " + std::to_string(c.b) + "\n" + c.opcode + "(TempValue0, TempValue1)");
        EXPECT_EQ(state.scriptEng.tempValue[0], c.expected);
    }

    Legacy::v3::ClearScriptData();
    Run("TempValue0 = 2147483647\nTempValue0++\nTempValue1 = 1\nShL(TempValue1, 31)\nFlipSign(TempValue1)\nTempValue2 = 0\nNot(TempValue2)\n"
        "TempValue3 = TempValue1\nTempValue3--");
    EXPECT_EQ(state.scriptEng.tempValue[0], INT_MIN);
    EXPECT_EQ(state.scriptEng.tempValue[1], INT_MIN);
    EXPECT_EQ(state.scriptEng.tempValue[2], -1);
    EXPECT_EQ(state.scriptEng.tempValue[3], INT_MAX);
}

TEST_F(MachineV3Test, MathsTablesBitsAndInterpolation)
{
    Run("TempValue0 = -2147483648\nGetBit(TempValue1, TempValue0, 31)\n"
        "GetBit(TempValue2, 4, 34)\n"
        "SetBit(TempValue3, 33, 1)\n"
        "TempValue4 = -1\nSetBit(TempValue4, 31, 0)\n"
        "Object.Value6 = 5\nSetBit(Object.Value6, 2, -1)\nObject.Value7 = 5\nSetBit(Object.Value7, 0, -2147483648)\n"
        "Interpolate(TempValue5, 0, 256, 64)\n"
        "InterpolateXY(TempValue6, TempValue7, 1000, 10, 2000, 20, 256)\n"
        "Sin(Object.Value0, 128)\nCos(Object.Value1, 640)\nSin256(Object.Value2, 64)\n"
        "SinChange(Object.Value3, 128, 2, 5, 1)\nCosChange(Object.Value4, 0, 33, 0, 0)\n"
        "ATan2(Object.Value5, 0, 1)");
    EXPECT_EQ(state.scriptEng.tempValue[1], -1);
    EXPECT_EQ(state.scriptEng.tempValue[2], 1); // bit 34 is bit 2
    EXPECT_EQ(state.scriptEng.tempValue[3], 2);
    EXPECT_EQ(state.scriptEng.tempValue[4], INT_MAX);
    EXPECT_EQ(state.scriptEng.tempValue[5], 192);
    EXPECT_EQ(state.scriptEng.tempValue[6], 1000);
    EXPECT_EQ(state.scriptEng.tempValue[7], 2000);
    const Entity &e = state.objectEntityList[0];
    EXPECT_EQ(e.values[0], sin512LookupTable[128]);
    EXPECT_EQ(e.values[1], cos512LookupTable[128]);
    EXPECT_EQ(e.values[2], sin256LookupTable[64]);
    EXPECT_EQ(e.values[3], (sin512LookupTable[128] >> 2) + 4);
    EXPECT_EQ(e.values[4], cos512LookupTable[0] >> 1);
    EXPECT_EQ(e.values[5], ArcTanLookup(0, 1));
    EXPECT_EQ(e.values[6], 1); // a negative operand clears, as 0 does
    EXPECT_EQ(e.values[7], 4);
}

TEST_F(MachineV3Test, BlocksFollowTheirRecords)
{
    // The nested control fixture, step by step: while, if / else, nested if, switch with default.
    Run("TempValue0 = 0\nTempValue1 = 0\nTempValue2 = 0\n"
        "while TempValue0 < 5\n"
        "  TempValue0++\n"
        "  if TempValue0 > 2\n    TempValue1 += 10\n  else\n    TempValue1 += 1\n  endif\n"
        "  switch TempValue0\n  case 1:\n    TempValue2 += 100\n    break\n  case 3:\n    TempValue2 += 1000\n    break\n"
        "  default:\n    TempValue2 += 1\n    break\n  endswitch\n"
        "loop\n"
        "CheckGreater(TempValue0, 4)");
    EXPECT_EQ(state.scriptEng.tempValue[0], 5);
    EXPECT_EQ(state.scriptEng.tempValue[1], 32);
    EXPECT_EQ(state.scriptEng.tempValue[2], 1103);
    EXPECT_EQ(state.scriptEng.checkResult, 1);
    EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);
    EXPECT_TRUE(Faults().empty());

    // A switch on values below, inside and above its cases, and past its gap.
    struct Case {
        int32 value, expected;
    };
    for (const Case c : { Case{ -5, 99 }, Case{ 1, 11 }, Case{ 2, 99 }, Case{ 3, 33 }, Case{ 9, 99 } }) {
        SCOPED_TRACE(c.value);
        Legacy::v3::ClearScriptData();
        Run("TempValue1 = " + std::to_string(c.value) + "\nswitch TempValue1\ncase 1:\nTempValue0 = 11\nbreak\ncase 3:\nTempValue0 = 33\nbreak\n"
            "default:\nTempValue0 = 99\nbreak\nendswitch");
        EXPECT_EQ(state.scriptEng.tempValue[0], c.expected);
        EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);
    }
}

// Every comparison of if and while, and the four checks, at their boundary: the values equal and
// one either side, negative so that a comparison without sign shows, between registers (the
// machine's own paths) and between indexed object values (the general way).
TEST_F(MachineV3Test, ConditionsHoldAtTheirBoundaries)
{
    struct Comparison {
        const char *token;
        const char *check; // the check opcode of the same comparison, if there is one
        bool (*holds)(int32, int32);
    };
    const Comparison comparisons[] = {
        { "==", "CheckEqual", [](int32 x, int32 y) { return x == y; } },  { "!=", "CheckNotEqual", [](int32 x, int32 y) { return x != y; } },
        { ">", "CheckGreater", [](int32 x, int32 y) { return x > y; } },  { ">=", nullptr, [](int32 x, int32 y) { return x >= y; } },
        { "<", "CheckLower", [](int32 x, int32 y) { return x < y; } },    { "<=", nullptr, [](int32 x, int32 y) { return x <= y; } },
    };
    struct Operands {
        const char *x, *y;
    };
    const Operands forms[] = { { "TempValue0", "TempValue1" }, { "Object[ArrayPos0].Value0", "Object[ArrayPos1].Value1" } };
    const int32 y = -7;
    for (const Comparison &c : comparisons) {
        for (const Operands &form : forms) {
            for (const int32 x : { y - 1, y, y + 1 }) {
                SCOPED_TRACE(std::string(form.x) + " " + c.token + " " + form.y + " with " + std::to_string(x) + " and " + std::to_string(y));
                // The value the while's body gives x so that the loop ends.
                int32 leave = y - 1;
                while (c.holds(leave, y)) ++leave;
                const std::string set = std::string("ArrayPos0 = 3\nArrayPos1 = 4\n") + form.x + " = " + std::to_string(x) + "\n" + form.y + " = "
                                        + std::to_string(y) + "\n";
                const std::string condition = std::string(form.x) + c.token + form.y;
                Legacy::v3::ClearScriptData();
                Run(set + "if " + condition + "\nTempValue2 = 1\nelse\nTempValue2 = 2\nendif\n" + "TempValue3 = 0\nwhile " + condition
                    + "\nTempValue3++\n" + form.x + " = " + std::to_string(leave) + "\nloop\n"
                    + (c.check ? form.x + std::string(" = ") + std::to_string(x) + "\n" + c.check + "(" + form.x + ", " + form.y + ")" : ""));
                const bool holds = c.holds(x, y);
                EXPECT_EQ(state.scriptEng.tempValue[2], holds ? 1 : 2);
                EXPECT_EQ(state.scriptEng.tempValue[3], holds ? 1 : 0);
                if (c.check) {
                    EXPECT_EQ(state.scriptEng.checkResult, holds ? 1 : 0);
                }
                EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);
                EXPECT_TRUE(Faults().empty());
            }
        }
    }
}

TEST_F(MachineV3Test, FunctionsReturnAndEndTheEvent)
{
    // Nested calls return to their callers, also from inside a block of the caller.
    RunScript("function Inner\nTempValue1 += 10\nendfunction\n"
              "function Outer\nTempValue0 += 1\nCallFunction(Inner)\nTempValue0 += 100\nendfunction\n"
              "subObjectMain\nif TempValue3 == 0\nCallFunction(Outer)\nCallFunction(Outer)\nendif\nTempValue3 = 1\nendsub\n");
    EXPECT_EQ(state.scriptEng.tempValue[0], 202);
    EXPECT_EQ(state.scriptEng.tempValue[1], 20);
    EXPECT_EQ(state.scriptEng.tempValue[3], 1);
    EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);
    EXPECT_TRUE(Faults().empty());

    // A bare EndFunction line closes the function wherever it stands; written as a statement,
    // EndFunction() inside a block of the function returns from there, and the caller goes on.
    Legacy::v3::ClearScriptData();
    memset(state.scriptEng.tempValue, 0, sizeof(state.scriptEng.tempValue));
    RunScript("function Check\nif TempValue0 == 0\nEndFunction()\nendif\nTempValue1 = 5\nendfunction\n"
              "subObjectMain\nCallFunction(Check)\nTempValue2 = 3\nendsub\n");
    EXPECT_EQ(state.scriptEng.tempValue[1], 0);
    EXPECT_EQ(state.scriptEng.tempValue[2], 3);
    EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);
    EXPECT_TRUE(Faults().empty());

    // EndFunction written in the event itself ends the event.
    Legacy::v3::ClearScriptData();
    Run("TempValue0 = 1\nEndFunction\nTempValue0 = 2");
    EXPECT_EQ(state.scriptEng.tempValue[0], 1);
    EXPECT_TRUE(Faults().empty());

    // End inside a called function ends the whole event.
    const int32 function = V3_TEST_CODE_START + 0x100;
    InstallV3(Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE2), Int(7) }), Op(OP_END) }), {}, function, 0);
    state.scriptStore.scriptFunctionList[0].entryPoint = { function, 0 };
    RunWords(Words({ Op(OP_CALL_FUNCTION, { Int(0) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE2), Int(8) }), Op(OP_END) }));
    EXPECT_EQ(state.scriptEng.tempValue[2], 7);

    // A function that ends inside a block of its own hands the caller back the caller's blocks.
    InstallV3(Words({ Op(OP_IF_EQUAL, { Int(0), Int(0), Int(0) }), Op(OP_END_FUNCTION) }), {}, function, V3_TEST_JUMP_START + 0x10);
    state.scriptStore.scriptFunctionList[0].entryPoint = { function, V3_TEST_JUMP_START + 0x10 };
    RunWords(Words({ Op(OP_IF_EQUAL, { Int(0), Int(1), Int(1) }), Op(OP_CALL_FUNCTION, { Int(0) }), Op(OP_ENDIF),
                     Op(OP_EQUAL, { Var(VAR_TEMPVALUE5), Int(9) }), Op(OP_END) }));
    EXPECT_EQ(state.scriptEng.tempValue[5], 9);
    EXPECT_EQ(state.scriptStore.jumpTableStackPos, 0);
    EXPECT_TRUE(Faults().empty());
}

TEST_F(MachineV3Test, EveryVariableOperandIsWrittenBack)
{
    // A source operand is written back with the value it was read with, side effects included.
    const int32 screenWidth = SCREEN_XSIZE;
    xScrollOffset           = 40;
    state.xScrollA = state.xScrollB = 0;
    SCREEN_XSIZE            = 400;
    Run("TempValue0 = Screen.XOffset");
    EXPECT_EQ(state.scriptEng.tempValue[0], 40);
    EXPECT_EQ(state.xScrollA, 40);
    EXPECT_EQ(state.xScrollB, 440);
    SCREEN_XSIZE = screenWidth;

    // The index of each operand is taken again at write-back: ArrayPos0 moves before Value0 goes back.
    Legacy::v3::ClearScriptData();
    state.objectEntityList[1].values[0] = 4;
    Run("ArrayPos0 = 1\nAdd(ArrayPos0, Object[ArrayPos0].Value0)");
    EXPECT_EQ(state.scriptEng.arrayPosition[0], 5);
    EXPECT_EQ(state.objectEntityList[1].values[0], 4);
    EXPECT_EQ(state.objectEntityList[5].values[0], 4);

    // Comparisons, blocks and calls write nothing back: the source's side effect does not happen.
    Legacy::v3::ClearScriptData();
    state.xScrollA = 0;
    Run("CheckEqual(Screen.XOffset, 40)\nif Screen.XOffset == 40\nendif");
    EXPECT_EQ(state.xScrollA, 0);
    EXPECT_EQ(state.scriptEng.checkResult, 1);
}

TEST_F(MachineV3Test, StringOperandsTakeTheirWords)
{
    // Lengths 3, 4 and 5: L / 4 + 1 words of characters each; the next instruction decodes after them.
    for (const char *name : { "abc", "abcd", "abcde" }) {
        SCOPED_TRACE(name);
        Legacy::v3::ClearScriptData();
        Run(std::string("SetMusicTrack(\"") + name + "\", 2, 1)\nTempValue0 = 6");
        EXPECT_STREQ(musicTracks[2].fileName, name);
        EXPECT_EQ(musicTracks[2].trackLoop, 1);
        EXPECT_EQ(state.scriptEng.tempValue[0], 6);
        EXPECT_STREQ(state.scriptText, name);
    }
}

TEST_F(MachineV3Test, BadCodeEndsTheEventWithOneLine)
{
    SetObjectTypeName("Ring Box", 1);
    const int32 at = V3_TEST_CODE_START;
    struct Case {
        const char *what;
        std::vector<int32> code;
        std::vector<int32> jumps;
        int32 position; // of the instruction the line names, from the code start
        const char *fault;
    };
    const std::vector<int32> temp0Is1 = Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), Int(1) });
    const Case cases[] = {
        { "if record past the jump table", Words({ temp0Is1, Op(OP_IF_EQUAL, { Int(0x4000), Int(0), Int(1) }) }), {}, 6,
          "a block's record lies outside the jump table" },
        { "else without a block", Words({ temp0Is1, Op(OP_ELSE) }), {}, 6, "a block closes that was never opened" },
        { "endif without a block", Op(OP_ENDIF), {}, 0, "a block closes that was never opened" },
        { "loop without a while", Op(OP_LOOP), {}, 0, "a block closes that was never opened" },
        { "break without a switch", Op(OP_BREAK), {}, 0, "a block closes that was never opened" },
        { "switch record past the table", Op(OP_SWITCH, { Int(0x3FFE), Int(0) }), {}, 0, "a block's record lies outside the jump table" },
        { "switch case past the table", Op(OP_SWITCH, { Int(0), Int(0x7FFFFFFF) }), { 0, 0x7FFFFFFF, 0, 0 }, 0,
          "a block's record lies outside the jump table" },
        { "call of no function", Op(OP_CALL_FUNCTION, { Int(512) }), {}, 0, "call of a function number outside the function list" },
        { "unknown opcode", { LEGACY_V3_OPCODE_COUNT }, {}, 0, "unknown opcode" },
        // Jumps that would leave the event's code: past the code, to words before the event's first,
        // and a switch's default and case targets.
        { "jump past the code", Op(OP_IF_EQUAL, { Int(0), Int(0), Int(1) }), { 0x7FFFFFF0 }, 0, "a jump leads outside the event's code" },
        { "jump to before the event", Words({ temp0Is1, Op(OP_W_EQUAL, { Int(0), Int(0), Int(1) }) }), { 0, -5 }, 6,
          "a jump leads outside the event's code" },
        { "switch default before the event", Op(OP_SWITCH, { Int(0), Int(3) }), { 0, 0, -5, 0 }, 0, "a jump leads outside the event's code" },
        { "switch case before the event", Op(OP_SWITCH, { Int(0), Int(0) }), { 0, 0, 0, 0, -1 }, 0, "a jump leads outside the event's code" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        ForgetRunawayEvents();
        state.scriptEng = ScriptEngine{};
        RunWords(c.code, c.jumps);
        const std::vector<std::string> faults = Faults();
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0], "v3 script of object type 1 (RingBox) ended at code position " + std::to_string(at + c.position) + ": " + c.fault);
    }

    // Inside a function the jumps stay within the function's code, whose first word follows the
    // event's here: a jump to the event's words ends the event at the jump.
    Lines().clear();
    ForgetRunawayEvents();
    state.scriptEng                                    = ScriptEngine{};
    const std::vector<int32> event                     = Words({ Op(OP_CALL_FUNCTION, { Int(0) }), temp0Is1, Op(OP_END) });
    const std::vector<int32> function                  = Words({ Op(OP_IF_EQUAL, { Int(0), Int(0), Int(1) }), temp0Is1, Op(OP_END_FUNCTION) });
    state.scriptStore.scriptFunctionList[0].entryPoint = { at + (int32)event.size(), V3_TEST_JUMP_START + 4 };
    std::vector<int32> both                            = event;
    both.insert(both.end(), function.begin(), function.end());
    RunWords(both, { 0, 0, 0, 0, -(int32)event.size() });
    EXPECT_EQ(state.scriptEng.tempValue[0], 0);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_EQ(Faults()[0], "v3 script of object type 1 (RingBox) ended at code position " + std::to_string(at + (int32)event.size())
                               + ": a jump leads outside the event's code");

    // Operands cut off by the end of the code.
    Lines().clear();
    ForgetRunawayEvents();
    state.scriptStore.scriptCode[LEGACY_SCRIPTCODE_SIZE - 2] = OP_EQUAL;
    state.scriptStore.scriptCode[LEGACY_SCRIPTCODE_SIZE - 1] = SCRIPTOPERAND_INTEGER;
    state.objectLoop                             = 0;
    ProcessScript(LEGACY_SCRIPTCODE_SIZE - 2, 0, EVENT_MAIN);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find(std::to_string(LEGACY_SCRIPTCODE_SIZE - 2) + ": the operands run past the script code"), std::string::npos);

    // An object slot outside the list.
    Lines().clear();
    ForgetRunawayEvents();
    RunWords(Op(OP_END), {}, LEGACY_V3_ENTITY_COUNT);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("the current object lies outside the entity list"), std::string::npos);
}

TEST_F(MachineV3Test, StacksAndBudgetBoundAnEvent)
{
    // A function calling itself runs out of call depth after 341 calls.
    Lines().clear();
    ForgetRunawayEvents();
    RunScript("function Again\nTempValue0++\nCallFunction(Again)\nendfunction\nsubObjectMain\nCallFunction(Again)\nendsub\n");
    EXPECT_EQ(state.scriptEng.tempValue[0], LEGACY_SCRIPTSTACK_SIZE / 3);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("too many nested function calls"), std::string::npos);

    // A loop that opens an if block every round and never closes it: 1023 blocks at most.
    Lines().clear();
    ForgetRunawayEvents();
    state.scriptEng = ScriptEngine{};
    const std::vector<int32> code = Words({ Op(OP_IF_EQUAL, { Int(0), Int(0), Int(0) }), Op(OP_INC, { Var(VAR_TEMPVALUE0) }), Op(OP_LOOP) });
    RunWords(Words({ Op(OP_W_EQUAL, { Int(2), Int(0), Int(0) }), code }), { 0, 0, 0, 0 });
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("too many blocks are open"), std::string::npos) << Faults()[0];

    // A script that never ends meets the budget: one line, and the next event runs.
    Lines().clear();
    ForgetRunawayEvents();
    eventInstructionBudget = 1000;
    Legacy::v3::ClearScriptData();
    Run("while TempValue7 == 0\nTempValue0++\nloop");
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("the event ran past its instruction budget"), std::string::npos);
    EXPECT_GT(state.scriptEng.tempValue[0], 300);
    Lines().clear();
    ForgetRunawayEvents();
    RunWords(Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), Int(3) }), Op(OP_END) }));
    EXPECT_EQ(state.scriptEng.tempValue[1], 3);
    EXPECT_TRUE(Faults().empty());
}

TEST_F(MachineV3Test, BadVariablesReadNothingAndWriteNothing)
{
    // A number past the variables keeps the register's value, an entity index outside the list
    // reads 0, and no write lands anywhere.
    RunWords(Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), Int(77) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), Var(LEGACY_V3_VARIABLE_COUNT) }),
                     Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), Int(5) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), VarAt(VAR_OBJECT_XPOS, LEGACY_V3_ENTITY_COUNT) }),
                     Op(OP_EQUAL, { VarAt(VAR_OBJECT_XPOS, -1), Int(9) }), Op(OP_EQUAL, { Var(300), Int(9) }), Op(OP_END) }));
    EXPECT_EQ(state.scriptEng.tempValue[0], 77);
    EXPECT_EQ(state.scriptEng.tempValue[1], 0);
    EXPECT_TRUE(Faults().empty());

    // An unknown operand kind takes one word; an unknown index form reads index 0; an index register
    // past the three reads as 0, while the third (the temporary-object cursor) indexes like the others.
    state.objectEntityList[0].values[0] = 31;
    state.objectEntityList[5].values[0] = 55;
    state.scriptEng.arrayPosition[2]    = 5;
    const std::vector<int32> register7 = { SCRIPTOPERAND_VARIABLE, SCRIPTINDEX_ABSOLUTE, SCRIPTINDEX_REGISTER, 7, VAR_OBJECT_VALUE0 };
    const std::vector<int32> register2 = { SCRIPTOPERAND_VARIABLE, SCRIPTINDEX_ABSOLUTE, SCRIPTINDEX_REGISTER, 2, VAR_OBJECT_VALUE0 };
    RunWords(Words({ Op(OP_EQUAL, { { 9 }, Int(4) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE2), { SCRIPTOPERAND_VARIABLE, 7, VAR_OBJECT_VALUE0 } }),
                     Op(OP_EQUAL, { Var(VAR_TEMPVALUE3), register7 }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE4), register2 }), Op(OP_END) }),
             {}, 3);
    EXPECT_EQ(state.scriptEng.tempValue[2], 31);
    EXPECT_EQ(state.scriptEng.tempValue[3], 31);
    EXPECT_EQ(state.scriptEng.tempValue[4], 55);
    EXPECT_TRUE(Faults().empty());
}

} // namespace Zelk::Legacy::v3
