#include "BenchPairs.hpp"
#include "core/Types.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Object.hpp"

#include "support/MachineV4Assembler.hpp"
#include "legacy/scripts/LegacyMachine.hpp"

#include "LuaChunk.hpp"

#include <memory>
#include <string>

namespace Zelk::Legacy::v4
{
using namespace ZelkTest;

// The v4 machine against Lua 5.4 on equal work, timed side by side (ratio_lua = VM / Lua; the goal
// is at or below 1):
// - loop: 10 million iterations of integer arithmetic, a comparison and a variable write, as one
//   event and as one Lua chunk;
// - objects: one object pass over 1,184 active entities whose update runs 50 instructions, against
//   a Lua loop calling a 50-statement update on 1,184 entity tables.
// The code is installed as a loader leaves it, inside the store's end, so the machine runs it from
// its decoded records. The build leaves these benchmarks out when Lua 5.4 is not installed.

namespace
{

#define LOOP_ITERATIONS (10000000)

// temp0 counts, temp1 sums, and each round stores the sum into object.value0 of the entity.
void BM_MachineV4Loop(benchmark::State &state)
{
    ResetMachineV4();
    ScriptAssembler a;
    const int32 w = a.Block(2);
    a.Op(OP_EQUAL, { V(VAR_TEMP0), I(0) }).Op(OP_EQUAL, { V(VAR_TEMP1), I(0) });
    a.Mark(w, 0, a.Here());
    a.Op(OP_W_LOWER, { I(w), V(VAR_TEMP0), I(LOOP_ITERATIONS) });
    a.Op(OP_ADD, { V(VAR_TEMP1), V(VAR_TEMP0) });
    a.Op(OP_EQUAL, { V(VAR_OBJECT_VALUE0), V(VAR_TEMP1) });
    a.Op(OP_INC, { V(VAR_TEMP0) });
    a.Op(OP_LOOP);
    a.Mark(w, 1, a.Here());
    a.Op(OP_END);
    a.Install(TEST_CODE_START, TEST_JUMP_START);
    Legacy::eventInstructionBudget = 0x7FFFFFFF;

    std::vector<ZelkBench::Side> sides = { { "vm", [] {
                                                v4::state.objectEntityPos = 0;
                                                ProcessScript(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
                                                benchmark::DoNotOptimize(v4::state.objectEntityList[0].values[0]);
                                            } } };
    static LuaChunk lua(LuaLoopChunk(), LuaLoopSetup());
    sides.push_back({ "lua", [] { lua.Run(); } });
    ZelkBench::RunSideBySide(state, sides);
    Legacy::eventInstructionBudget = LEGACY_EVENT_INSTRUCTION_BUDGET;
    if (v4::state.scriptEng.tempValue[0] != LOOP_ITERATIONS)
        state.SkipWithError("the loop did not run to its end");
}
BENCHMARK(BM_MachineV4Loop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Fifty instructions on the entity's own variables: movement, a timer, arithmetic and a branch.
void AssembleUpdate(ScriptAssembler &a)
{
    const int32 b = a.Block(2 * 5);
    for (int32 round = 0; round < 5; ++round) {
        const int32 block = b + 2 * round;
        a.Op(OP_ADD, { V(VAR_OBJECT_XPOS), V(VAR_OBJECT_XVEL) });
        a.Op(OP_ADD, { V(VAR_OBJECT_YPOS), V(VAR_OBJECT_YVEL) });
        a.Op(OP_EQUAL, { V(VAR_TEMP0), V(VAR_OBJECT_VALUE0) });
        a.Op(OP_MUL, { V(VAR_TEMP0), I(3) });
        a.Op(OP_ADD, { V(VAR_TEMP0), I(7) });
        a.Op(OP_AND, { V(VAR_TEMP0), I(0xFFFF) });
        a.Op(OP_EQUAL, { V(VAR_OBJECT_VALUE0), V(VAR_TEMP0) });
        a.Op(OP_IF_GREATER, { I(block), V(VAR_TEMP0), I(0x8000) });
        a.Op(OP_INC, { V(VAR_OBJECT_VALUE1) });
        a.Mark(block, 0, a.Here());
        a.Mark(block, 1, a.Here());
        a.Op(OP_ENDIF);
    }
    a.Op(OP_END);
}

void BM_MachineV4ObjectPass(benchmark::State &state)
{
    ResetMachineV4();
    ScriptAssembler update;
    AssembleUpdate(update);
    update.Install(TEST_CODE_START, TEST_JUMP_START);
    v4::state.scriptStore.objectScriptList[1].eventUpdate = { TEST_CODE_START, TEST_JUMP_START };
    for (int32 s = 0; s < LEGACY_V4_ACTIVE_ENTITIES; ++s) {
        Entity &e            = v4::state.objectEntityList[s];
        e.type               = 1;
        e.priority           = 1;
        e.drawOrder          = (uint8)(s & 7);
        e.objectInteractions = 1;
        e.xvel               = 0x100;
        e.yvel               = -0x80;
        e.values[0]          = s;
    }
    const std::string setup = LuaObjectPassSetup("xvel", "yvel");
    static std::unique_ptr<LuaChunk> lua;
    lua = std::make_unique<LuaChunk>(LuaObjectPassChunk(), setup.c_str());
    std::vector<ZelkBench::Side> sides = { { "vm", [] { ProcessObjects(); } }, { "lua", [] { lua->Run(); } } };
    ZelkBench::RunSideBySide(state, sides);
    if (v4::state.objectTypeGroupList[1].listSize != LEGACY_V4_ACTIVE_ENTITIES)
        state.SkipWithError("not every entity was active");
}
BENCHMARK(BM_MachineV4ObjectPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace Zelk::Legacy::v4
