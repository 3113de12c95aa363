#pragma once
// The v3 machine's test fixture: scripts compiled by the v3 compiler and run as the main event of an
// object of type 1, or hand-assembled words run where the compiler cannot write the fault; the
// machine's registers, the objects and players cleared before each test, the log recorded.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "support/CompilerFixture.hpp"

#include "support/MachineV3Words.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace ZelkTest
{

namespace V3 = Zelk::Legacy::v3;

// Where hand-assembled events go.
#define V3_TEST_CODE_START (0x30000)
#define V3_TEST_JUMP_START (0x3000)

class MachineV3Test : public CompilerTest
{
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        memset(V3::state.objectEntityList, 0, sizeof(V3::state.objectEntityList));
        memset(V3::state.playerList, 0, sizeof(V3::state.playerList));
        for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
            V3::state.playerList[p].entityNo = p;
            V3::state.playerList[p].entity   = &V3::state.objectEntityList[p];
        }
        V3::state.scriptEng         = V3::ScriptEngine{};
        V3::state.objectLoop        = 0;
        V3::state.activePlayer      = 0;
        V3::state.activePlayerCount = 1;
        saved.Save(Zelk::Legacy::eventInstructionBudget);
        Zelk::Legacy::ForgetRunawayEvents();
    }

    // Compiles `text` (whole script text: functions and events) as type 1 and runs its main event
    // for the object in `slot`, which takes type 1.
    void RunScript(const std::string &text, int32 slot = 0)
    {
        CompileText(3, text);
        ASSERT_EQ(Zelk::Legacy::gameMode, 1) << Zelk::Legacy::scriptErrorMessage;
        RunMain(slot);
    }
    // The same with `source` as the body of the main event; leading "#alias" lines stay in front.
    void Run(std::string source, int32 slot = 0)
    {
        std::string declarations;
        while (source.rfind("#alias", 0) == 0) {
            const size_t line = source.find('\n');
            declarations += source.substr(0, line + 1);
            source = source.substr(line + 1);
        }
        RunScript(declarations + "subObjectMain\n" + source + "\nendsub\n", slot);
    }
    // Runs the main event of type 1, already compiled, again.
    void RunMain(int32 slot = 0)
    {
        V3::state.objectEntityList[slot].type = 1;
        V3::state.objectLoop                  = slot;
        const Zelk::Legacy::ScriptEntryPoint &entry = V3::state.scriptStore.objectScriptList[1].eventMain;
        V3::ProcessScript(entry.scriptCodePtr, entry.jumpTablePtr, V3::EVENT_MAIN);
    }

    // Runs hand-assembled words as an event of the object in slot 0 (type 1).
    void RunWords(const std::vector<int32> &code, const std::vector<int32> &jumps = {}, int32 slot = 0)
    {
        InstallV3(code, jumps, V3_TEST_CODE_START, V3_TEST_JUMP_START);
        V3::state.objectEntityList[0].type = 1;
        V3::state.objectLoop               = slot;
        V3::ProcessScript(V3_TEST_CODE_START, V3_TEST_JUMP_START, V3::EVENT_MAIN);
    }

    // Lines the machine logged about a script it ended.
    std::vector<std::string> Faults() const
    {
        std::vector<std::string> faults;
        for (const LoggedLine &line : Lines()) {
            if (line.text.rfind("v3 script of object type", 0) == 0)
                faults.push_back(line.text);
        }
        return faults;
    }
};

} // namespace ZelkTest
