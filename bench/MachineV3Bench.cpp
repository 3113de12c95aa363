#include "BenchPairs.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Object.hpp"

#include "support/MachineV3Words.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/stages/LegacyStage.hpp"

#include "LuaChunk.hpp"

#include <cstring>
#include <memory>
#include <string>

namespace Zelk::Legacy::v3
{
using namespace ZelkTest;

// The v3 machine against Lua 5.4 on equal work, timed side by side (ratio_lua = VM / Lua; the goal
// is at or below 1):
// - loop: 10 million iterations of integer arithmetic, a comparison and a variable write, as one
//   event and as one Lua chunk;
// - objects: one object pass over 1,184 active objects whose main event runs 50 instructions, and
//   the same events run one after the other through ProcessScript alone, against a Lua loop calling
//   a 50-statement update on 1,184 entity tables.
// The code is installed as a loader leaves it, inside the store's end, so the machine runs it from
// its decoded records. The build leaves these benchmarks out when Lua 5.4 is not installed.

namespace
{

#define LOOP_ITERATIONS (10000000)
#define BENCH_CODE_START (0x100)
#define BENCH_JUMP_START (0x10)

void ResetMachineV3()
{
    memset(v3::state.scriptStore.scriptCode, 0, sizeof(v3::state.scriptStore.scriptCode));
    memset(v3::state.scriptStore.jumpTable, 0, sizeof(v3::state.scriptStore.jumpTable));
    memset(v3::state.objectEntityList, 0, sizeof(v3::state.objectEntityList));
    v3::state.scriptEng                 = ScriptEngine{};
    v3::state.objectLoop                = 0;
    v3::state.scriptStore.scriptCodePos = 0;
    ForgetDecodedScripts();
}

// TempValue0 counts, TempValue1 sums, and each round stores the sum into Object.Value0.
void BM_MachineV3Loop(benchmark::State &state)
{
    ResetMachineV3();
    const std::vector<int32> head = Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), Int(0) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), Int(0) }) });
    const std::vector<int32> body =
        Words({ Op(OP_W_LOWER, { Int(0), Var(VAR_TEMPVALUE0), Int(LOOP_ITERATIONS) }), Op(OP_ADD, { Var(VAR_TEMPVALUE1), Var(VAR_TEMPVALUE0) }),
                Op(OP_EQUAL, { Var(VAR_OBJECT_VALUE0), Var(VAR_TEMPVALUE1) }), Op(OP_INC, { Var(VAR_TEMPVALUE0) }), Op(OP_LOOP) });
    const std::vector<int32> code = Words({ head, body, Op(OP_END) });
    // The while block: the W opcode's position and the position after the loop.
    LoadV3(code, { (int32)head.size(), (int32)(head.size() + body.size()) }, BENCH_CODE_START, BENCH_JUMP_START);
    Legacy::eventInstructionBudget = 0x7FFFFFFF;

    std::vector<ZelkBench::Side> sides = { { "vm", [] {
                                                v3::state.objectLoop = 0;
                                                ProcessScript(BENCH_CODE_START, BENCH_JUMP_START, EVENT_MAIN);
                                                benchmark::DoNotOptimize(v3::state.objectEntityList[0].values[0]);
                                            } } };
    static LuaChunk lua(LuaLoopChunk(), LuaLoopSetup());
    sides.push_back({ "lua", [] { lua.Run(); } });
    ZelkBench::RunSideBySide(state, sides);
    Legacy::eventInstructionBudget = LEGACY_EVENT_INSTRUCTION_BUDGET;
    if (v3::state.scriptEng.tempValue[0] != LOOP_ITERATIONS)
        state.SkipWithError("the loop did not run to its end");
}
BENCHMARK(BM_MachineV3Loop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Fifty instructions on the object's own variables: movement by Value2 and Value3, a counter in
// Value0, arithmetic and a branch counted in Value1.
void AssembleMain(std::vector<int32> &code, std::vector<int32> &jumps)
{
    for (int32 round = 0; round < 5; ++round) {
        const int32 block = (int32)jumps.size();
        code = Words({ code, Op(OP_ADD, { Var(VAR_OBJECT_XPOS), Var(VAR_OBJECT_VALUE2) }),
                       Op(OP_ADD, { Var(VAR_OBJECT_YPOS), Var(VAR_OBJECT_VALUE3) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), Var(VAR_OBJECT_VALUE0) }),
                       Op(OP_MUL, { Var(VAR_TEMPVALUE0), Int(3) }), Op(OP_ADD, { Var(VAR_TEMPVALUE0), Int(7) }),
                       Op(OP_AND, { Var(VAR_TEMPVALUE0), Int(0xFFFF) }), Op(OP_EQUAL, { Var(VAR_OBJECT_VALUE0), Var(VAR_TEMPVALUE0) }),
                       Op(OP_IF_GREATER, { Int(block), Var(VAR_TEMPVALUE0), Int(0x8000) }), Op(OP_INC, { Var(VAR_OBJECT_VALUE1) }) });
        jumps.push_back((int32)code.size());
        jumps.push_back((int32)code.size());
        code = Words({ code, Op(OP_ENDIF) });
    }
    code = Words({ code, Op(OP_END) });
}

// Type 1 with the 50-instruction main event and no other event, on every slot at PRIORITY_ACTIVE (always
// active), and the Lua peer.
std::unique_ptr<LuaChunk> SetUpObjects()
{
    ResetMachineV3();
    std::vector<int32> code, jumps;
    AssembleMain(code, jumps);
    LoadV3(code, jumps, BENCH_CODE_START, BENCH_JUMP_START);
    const ScriptEntryPoint empty = { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR };
    v3::state.scriptStore.objectScriptList[1].eventMain              = { BENCH_CODE_START, BENCH_JUMP_START };
    v3::state.scriptStore.objectScriptList[1].eventPlayerInteraction = v3::state.scriptStore.objectScriptList[1].eventDraw = v3::state.scriptStore.objectScriptList[1].eventStartup = empty;
    for (int32 s = 0; s < LEGACY_V3_ENTITY_COUNT; ++s) {
        Entity &e    = v3::state.objectEntityList[s];
        e.type       = 1;
        e.priority   = PRIORITY_ACTIVE;
        e.drawOrder  = (uint8)(s & 7);
        e.values[2]  = 0x100;
        e.values[3]  = -0x80;
        e.values[0]  = s;
    }
    return std::make_unique<LuaChunk>(LuaObjectPassChunk(), LuaObjectPassSetup("value2", "value3").c_str());
}

void BM_MachineV3ObjectPass(benchmark::State &state)
{
    static std::unique_ptr<LuaChunk> lua;
    lua = SetUpObjects();
    std::vector<ZelkBench::Side> sides = { { "vm", [] { ProcessObjects(); } }, { "lua", [] { lua->Run(); } } };
    ZelkBench::RunSideBySide(state, sides);
    int32 listed = 0;
    for (const DrawList &list : drawListEntries) listed += list.listSize;
    if (listed != LEGACY_V3_ENTITY_COUNT || v3::state.objectEntityList[LEGACY_V3_ENTITY_COUNT - 1].xpos == 0)
        state.SkipWithError("not every object ran its main event");
}
BENCHMARK(BM_MachineV3ObjectPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same main events through ProcessScript alone, slot by slot.
void BM_MachineV3ObjectEvents(benchmark::State &state)
{
    static std::unique_ptr<LuaChunk> lua;
    lua = SetUpObjects();
    std::vector<ZelkBench::Side> sides = { { "vm",
                                             [] {
                                                 for (int32 s = 0; s < LEGACY_V3_ENTITY_COUNT; ++s) {
                                                     const ScriptEntryPoint &main = v3::state.scriptStore.objectScriptList[v3::state.objectEntityList[s].type].eventMain;
                                                     v3::state.objectLoop             = s;
                                                     ProcessScript(main.scriptCodePtr, main.jumpTablePtr, EVENT_MAIN);
                                                 }
                                             } },
                                           { "lua", [] { lua->Run(); } } };
    ZelkBench::RunSideBySide(state, sides);
    if (v3::state.objectEntityList[LEGACY_V3_ENTITY_COUNT - 1].xpos == 0)
        state.SkipWithError("the last object's event did not run");
}
BENCHMARK(BM_MachineV3ObjectEvents)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace Zelk::Legacy::v3
