// v4 scripts compiled from text and run on the machine: reads through indexes outside their tables.
#include <gtest/gtest.h>

#include "support/CompilerFixture.hpp"

#include "input/Input.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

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
        memset(Legacy::v4::objectEntityList, 0, sizeof(Legacy::v4::objectEntityList));
        for (int32 &entry : Legacy::v4::scriptStore.foreachStack) entry = -1;
    }
    void TearDown() override
    {
        Legacy::v4::scriptEng       = Legacy::v4::ScriptEngine{};
        Legacy::v4::objectEntityPos = 0;
        memset(Legacy::v4::objectEntityList, 0, sizeof(Legacy::v4::objectEntityList));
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
        Legacy::v4::scriptEng       = Legacy::v4::ScriptEngine{};
        Legacy::v4::objectEntityPos = slot;
        const Legacy::ScriptEntryPoint entry = FirstEvent(4);
        Legacy::v4::ProcessScript(entry.scriptCodePtr, entry.jumpTablePtr, Legacy::v4::EVENT_UPDATE);
    }
    static int32 Temp(int32 k) { return Legacy::v4::scriptEng.tempValue[k]; }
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
    Legacy::v4::objectEntityList[0].xpos = 9;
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
