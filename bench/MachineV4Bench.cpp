#include "BenchPairs.hpp"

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
    a.Op("Equal", { V("temp0"), I(0) }).Op("Equal", { V("temp1"), I(0) });
    a.Mark(w, 0, a.Here());
    a.Op("WLower", { I(w), V("temp0"), I(LOOP_ITERATIONS) });
    a.Op("Add", { V("temp1"), V("temp0") });
    a.Op("Equal", { V("object.value0"), V("temp1") });
    a.Op("Inc", { V("temp0") });
    a.Op("loop");
    a.Mark(w, 1, a.Here());
    a.Op("End");
    a.Install(TEST_CODE_START, TEST_JUMP_START);
    Legacy::eventInstructionBudget = 0x7FFFFFFF;

    std::vector<ZelkBench::Side> sides = { { "vm", [] {
                                                objectEntityPos = 0;
                                                ProcessScript(TEST_CODE_START, TEST_JUMP_START, 0);
                                                benchmark::DoNotOptimize(objectEntityList[0].values[0]);
                                            } } };
    static LuaChunk lua(LuaLoopChunk(), LuaLoopSetup());
    sides.push_back({ "lua", [] { lua.Run(); } });
    ZelkBench::RunSideBySide(state, sides);
    Legacy::eventInstructionBudget = LEGACY_EVENT_INSTRUCTION_BUDGET;
    if (scriptEng.tempValue[0] != LOOP_ITERATIONS)
        state.SkipWithError("the loop did not run to its end");
}
BENCHMARK(BM_MachineV4Loop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Fifty instructions on the entity's own variables: movement, a timer, arithmetic and a branch.
void AssembleUpdate(ScriptAssembler &a)
{
    const int32 b = a.Block(2 * 5);
    for (int32 round = 0; round < 5; ++round) {
        const int32 block = b + 2 * round;
        a.Op("Add", { V("object.xpos"), V("object.xvel") });
        a.Op("Add", { V("object.ypos"), V("object.yvel") });
        a.Op("Equal", { V("temp0"), V("object.value0") });
        a.Op("Mul", { V("temp0"), I(3) });
        a.Op("Add", { V("temp0"), I(7) });
        a.Op("And", { V("temp0"), I(0xFFFF) });
        a.Op("Equal", { V("object.value0"), V("temp0") });
        a.Op("IfGreater", { I(block), V("temp0"), I(0x8000) });
        a.Op("Inc", { V("object.value1") });
        a.Mark(block, 0, a.Here());
        a.Mark(block, 1, a.Here());
        a.Op("endif");
    }
    a.Op("End");
}

void BM_MachineV4ObjectPass(benchmark::State &state)
{
    ResetMachineV4();
    ScriptAssembler update;
    AssembleUpdate(update);
    update.Install(TEST_CODE_START, TEST_JUMP_START);
    objectScriptList[1].eventUpdate = { TEST_CODE_START, TEST_JUMP_START };
    for (int32 s = 0; s < LEGACY_V4_ACTIVE_ENTITIES; ++s) {
        Entity &e            = objectEntityList[s];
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
    if (objectTypeGroupList[1].listSize != LEGACY_V4_ACTIVE_ENTITIES)
        state.SkipWithError("not every entity was active");
}
BENCHMARK(BM_MachineV4ObjectPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace Zelk::Legacy::v4
