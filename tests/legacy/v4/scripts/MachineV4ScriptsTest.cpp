// v4 scripts compiled from text and run on the machine: reads through indexes outside their tables,
// every comparison of if and while at its boundary, returns from inside blocks of a function, and
// SetBit's read of its variable.
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include "legacy/v4/StateV4.hpp"
#include "support/CompilerFixture.hpp"

#include "input/Input.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

#include <climits>
#include <string>

using namespace Zelk;
using ZelkTest::CompilerTest;

namespace
{

class MachineV4Scripts : public CompilerTest
{
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        saved.Save(controller, triggerL, triggerR, Legacy::globalVariables, Legacy::saveRAM, Legacy::cameras, Legacy::stageLayouts);
        memset(controller, 0, sizeof(controller));
        memset(Legacy::v4::state.objectEntityList, 0, sizeof(Legacy::v4::state.objectEntityList));
        for (int32 &entry : Legacy::v4::state.scriptStore.foreachStack) entry = -1;
    }
    void TearDown() override
    {
        Legacy::v4::state.scriptEng       = Legacy::v4::ScriptEngine{};
        Legacy::v4::state.objectEntityPos = 0;
        memset(Legacy::v4::state.objectEntityList, 0, sizeof(Legacy::v4::state.objectEntityList));
        CompilerTest::TearDown();
    }

    // Compiles `source` (declarations, then the update event's statements after a line "event") as
    // the only file and runs the update event as the entity in `slot`, with the registers cleared.
    void Run(const std::string &source, int32 slot = 0)
    {
        const size_t split       = source.find("event\n");
        const std::string before = split == std::string::npos ? "" : source.substr(0, split);
        const std::string body   = split == std::string::npos ? source : source.substr(split + 6);
        Legacy::v4::ClearScriptData();
        CompileText(4, before + "eventObjectUpdate\n" + body + "\nendevent\n");
        ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
        Legacy::v4::state.scriptEng       = Legacy::v4::ScriptEngine{};
        Legacy::v4::state.objectEntityPos = slot;
        const Legacy::ScriptEntryPoint entry = FirstEvent(4);
        Legacy::v4::ProcessScript(entry.scriptCodePtr, entry.jumpTablePtr, Legacy::v4::EVENT_UPDATE);
    }
    static int32 Temp(int32 k) { return Legacy::v4::state.scriptEng.tempValue[k]; }
};

} // namespace

// A read through an index outside its table gives 0, not what the register held from the instruction
// before (each read below follows one that leaves 42 or 1 in the same register).
TEST_F(MachineV4Scripts, ReadsOutsideTheirTablesGiveZero)
{
    // Without an index a table variable takes the entity's slot (2000) as its index.
    const char *reads[] = {
        "global[300]",       "tileLayer.xpos[9]", "saveRAM[9000]",       "object[3000].xpos",        "object[+400].value3",
        "camera.xpos[2]",    "keyDown.up",        "keyPress.start",      "screen.drawListSize",      "hParallax.scrollPos[256]",
        "tileLayer.type",    "global",            "vertexBuffer.x[+5000]", "stage.deformationData1[-2001]",
    };
    for (const char *read : reads) {
        SCOPED_TRACE(read);
        Run(std::string("temp1 = 42\ntemp0 = ") + read + "\ntemp3 = 1\ntemp2 = " + read, 2000);
        EXPECT_EQ(Temp(0), 0);
        EXPECT_EQ(Temp(2), 0);
    }

    // No key held: the entity's slot lies past the controller entries, so the branch is not taken.
    Run("temp1 = 1\nif keyDown.up == 1\ntemp2 = 5\nendif\nif keyDown.up != 0\ntemp3 = 5\nendif", 10);
    EXPECT_EQ(Temp(2), 0);
    EXPECT_EQ(Temp(3), 0);
    // An index from a register that lands outside the table, on either side of it.
    Legacy::v4::state.objectEntityList[0].xpos = 9;
    Legacy::globalVariables[255].value   = 9;
    Run("arrayPos0 = 256\ntemp1 = 7\ntemp0 = global[arrayPos0]\n"
        "arrayPos1 = -1\ntemp1 = 7\ntemp2 = object[arrayPos1].xpos\ntemp1 = 7\ntemp3 = object[+arrayPos1].xpos",
        0);
    EXPECT_EQ(Temp(0), 0);
    EXPECT_EQ(Temp(2), 0);
    EXPECT_EQ(Temp(3), 0);

    // Writes outside stay ignored; the entries at the edges keep their values.
    Legacy::globalVariables[255].value = 3;
    Legacy::globalVariables[0].value   = 4;
    Run("global[256] = 9\nglobal[-1] = 9\ntemp0 = global[255]\ntemp1 = global[0]");
    EXPECT_EQ(Temp(0), 3);
    EXPECT_EQ(Temp(1), 4);
}

// Each comparison of if and while with its left operand one below, equal to and one above its right,
// around 0 (where a comparison without sign goes wrong) and around 7; the left operand a register
// (the machine's own path) or an entity's integer position (the general path).
TEST_F(MachineV4Scripts, ConditionsAtTheirBoundaries)
{
    struct Comparison {
        const char *token;
        bool below, equal, above;
        // Values that make the comparison false, for the while to end on.
        int32 falseX, falseY;
    };
    const Comparison comparisons[] = {
        { "==", false, true, false, 0, 1 }, { "!=", true, false, true, 0, 0 }, { ">", false, false, true, 0, 1 },
        { ">=", false, true, true, 0, 1 },  { "<", true, false, false, 1, 0 }, { "<=", true, true, false, 1, 0 },
    };
    for (const Comparison &c : comparisons) {
        for (const char *left : { "temp0", "object.ixpos" }) {
            // An integer position holds 16 bits.
            const bool position = std::string(left) == "object.ixpos";
            for (int32 y : { 0, 7, position ? -32767 : INT_MIN + 1, position ? 32766 : INT_MAX - 1 }) {
                for (int32 d : { -1, 0, 1 }) {
                    const int32 x = y + d;
                    SCOPED_TRACE(std::string(left) + " " + c.token + " with " + std::to_string(x) + ", " + std::to_string(y));
                    const bool holds = d < 0 ? c.below : d == 0 ? c.equal : c.above;
                    const std::string setX = std::string(left) + " = " + std::to_string(x) + "\n";
                    const std::string setY = "temp1 = " + std::to_string(y) + "\n";
                    Run(setX + setY + "if " + left + c.token + "temp1\ntemp2 = 1\nelse\ntemp2 = 2\nendif\n"
                        + "while " + left + c.token + "temp1\ntemp3++\n" + left + " = " + std::to_string(c.falseX) + "\ntemp1 = "
                        + std::to_string(c.falseY) + "\nloop",
                        20);
                    EXPECT_EQ(Temp(2), holds ? 1 : 2);
                    EXPECT_EQ(Temp(3), holds ? 1 : 0);
                    EXPECT_EQ(Legacy::v4::state.scriptStore.jumpTableStackPos, 0);
                }
            }
        }
    }
}

// A function that returns from inside an if and a while of its own (block ids 4 and 6), while the
// caller has an if and a while open (ids 0 and 2), hands the caller back its blocks: the caller's endif and loop
// close its own.
TEST_F(MachineV4Scripts, ReturnFromNestedBlocksRestoresTheCallersBlocks)
{
    Run("publicfunction Inner\n"
        "if temp0 == 1\ntemp5 = 1\nendif\n"
        "if temp0 == 1\ntemp5 = 2\nendif\n"
        "if temp0 == 0\nwhile temp0 == 0\ntemp6++\nreturn\nloop\nendif\n"
        "endfunction\n"
        "event\n"
        "temp3 = 0\n"
        "while temp3 < 3\n"
        "if temp3 >= 0\n"
        "CallFunction(Inner)\n"
        "temp4++\n"
        "endif\n"
        "temp3++\n"
        "loop\n"
        "temp7 = 9");
    EXPECT_EQ(Temp(3), 3);
    EXPECT_EQ(Temp(4), 3);
    EXPECT_EQ(Temp(6), 3);
    EXPECT_EQ(Temp(7), 9);
    EXPECT_EQ(Legacy::v4::state.scriptStore.jumpTableStackPos, 0);
    for (const ZelkTest::LoggedLine &line : Lines()) EXPECT_EQ(line.text.find("ended at code position"), std::string::npos) << line.text;
}

// SetBit works on its variable's value, not on what the register holds from the instruction before.
TEST_F(MachineV4Scripts, SetBitReadsItsVariable)
{
    Run("temp0 = 5\ntemp1 = 0\nSetBit(temp0, 1, 1)\n"
        "temp2 = 7\ntemp1 = -1\nSetBit(temp2, 0, 0)\n"
        "temp3 = 1\ntemp1 = 0\nSetBit(temp3, 33, 1)\n"
        "temp4 = 5\nSetBit(temp4, 2, -1)\ntemp5 = 5\nSetBit(temp5, 0, -2147483648)");
    EXPECT_EQ(Temp(0), 7);
    EXPECT_EQ(Temp(2), 6);
    EXPECT_EQ(Temp(3), 3);
    EXPECT_EQ(Temp(4), 1); // a negative operand clears, as 0 does
    EXPECT_EQ(Temp(5), 4);
}
