// The v4 script machine: the generation record the shared instruction loop runs over (the state
// record, the shape, write-back and weight of each opcode, the variables, the moving slot, the fault
// texts and the foreach loops) and the table of the handlers of every opcode past the loop's own.

#include "legacy/v4/scripts/MachineV4.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineLoop.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v4
{
void ForgetDecodedScripts() { ForgetDecodedCode(state.decodedCode); }

namespace
{

typedef Legacy::OpcodeShape<LEGACY_V4_OPCODE_COUNT> OpcodeShape;

// Each opcode's shape as its row in the table gives it.
constexpr OpcodeShapeRow opcodeRows[] = {
#define LEGACY_OPCODE LEGACY_OPCODE_SHAPE_ROW
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
constexpr OpcodeShape opcodeShape = ShapeOfRows(opcodeRows, OP_END, OP_RETURN);

// Loops left by a jump out of them (a return, the end of the event) free their cursors, so the next
// loop that takes the entry starts at its beginning.
inline void FreeForeachEntries(int32 above, int32 upTo)
{
    for (int32 i = above + 1; i <= upTo && i < LEGACY_SCRIPTSTACK_SIZE; ++i) state.scriptStore.foreachStack[i] = -1;
}

#define FAULT_FOREACH_RECORD "a foreach block's record lies outside the jump table"

struct Generation;
typedef MachineLoop<Generation> Loop;

// What the shared loop runs over for v4: its record, whose current entity is objectEntityPos. A write
// to stage.entityPos moves the current entity inside an event (refusing slots outside the list), so
// the slot is read before each instruction; the lines name the position the event reached.
struct Generation {
    typedef OpcodeNumbers Op;
    static constexpr StateV4 &state = v4::state;
    static int32 &Slot() { return state.objectEntityPos; }
    static constexpr const char *name               = "v4";
    static constexpr const char *const eventNames[] = { "update", "draw", "startup" };
    static constexpr int32 eventNameCount            = 3;
    static constexpr int32 opcodeCount               = LEGACY_V4_OPCODE_COUNT;
    static constexpr int32 entityCount               = LEGACY_V4_ENTITY_COUNT;
    static constexpr int32 operandCount              = 16;
    static constexpr const MachineTraits &traits     = machineTraits;
    static constexpr const OpcodeShape &shape        = opcodeShape;
    static constexpr bool slotMoves                  = true;
    static constexpr bool namesLastInstruction       = false;
    static constexpr int32 callOpcode                = OP_CALL_FUNCTION;
    static constexpr int32 returnOpcode              = OP_RETURN;
    static constexpr const char *faultCurrent        = "the current entity lies outside the entity list";
    static constexpr const char *faultIfRecord       = "an if block's record lies outside the jump table";
    static constexpr const char *faultWhileRecord    = "a while block's record lies outside the jump table";
    static constexpr const char *faultSwitchRecord   = "a switch block's record lies outside the jump table";
    static constexpr const char *faultElse           = "else without an open block";
    static constexpr const char *faultEnd            = "a block ends that was never opened";
    static constexpr const char *faultLoop           = "loop without an open while";
    static constexpr const char *faultBreak          = "break without an open switch";

    // The entry is worked out without wrapping: a switch's case entry lies up to 2^32 words past its
    // record.
    static int64 JumpEntry(int32 jumps, int32 b, int64 k) { return (int64)jumps + b + k; }

    static void Classify(int32 v, DecodedOperand &operand) { ClassifyVariable(v, operand); }
    static void Read(int32 v, int32 index, int32 *value) { ReadVariable(v, index, value); }
    static void Write(int32 v, int32 index, int32 value) { WriteVariable(v, index, value); }
    // An instruction that runs past the code reads its outputs too: no opcode runs to assign them.
    static uint32 PastOutputs(int32) { return 0; }

    // A string operand lasts for its instruction; the foreach loops free what the event took.
    static void BeginEvent() { state.scriptStore.foreachStackPos = 0; }
    static void StartInstruction() { state.scriptText[0] = 0; }
    static void EndEvent(const EventRun &run)
    {
        FreeForeachEntries(0, run.deepestForeach);
        state.scriptStore.foreachStackPos = 0;
    }
    static void OnCall(int32 call) { state.callForeachDepth[call] = state.scriptStore.foreachStackPos; }
    static void OnReturn(int32 call, const EventRun &run)
    {
        FreeForeachEntries(state.callForeachDepth[call], run.deepestForeach);
        state.scriptStore.foreachStackPos = state.callForeachDepth[call];
    }

    // Every opcode outside the loop, the foreach loops among them, through its handler.
    static const char *RunOwn(EventRun &run, int32 opcode, int32 slot, bool *writeBack)
    {
        Entity *entity = &state.objectEntityList[slot];
        OpcodeContext context{ state.scriptEng.operands, entity, &state.scriptStore.objectScriptList[entity->type], run.event, &run, writeBack,
                               nullptr };
        opcodeHandlers.Run(opcode, context);
        return context.fault;
    }

    // Next closes the innermost foreach loop and goes back to its top.
    static const char *Next(EventRun &run)
    {
        int32 b = 0;
        if (state.scriptStore.foreachStackPos <= 0 || !Loop::CloseBlock(state.scriptStore.jumpTableStackPos, &b))
            return "next without an open foreach";
        --state.scriptStore.foreachStackPos;
        return Loop::Jump(run, b, 0, &run.pc, FAULT_FOREACH_RECORD);
    }

    // ForEachActive walks the entities of type group o1, ForEachAll those of type o1, each time round
    // the next one into o2 (which then goes back); past the last the loop is left.
    static const char *ForEach(EventRun &run, bool active, bool *writeBack)
    {
        int32 *const o = state.scriptEng.operands;
        if (active ? (o[1] < 0 || o[1] >= LEGACY_V4_TYPEGROUP_COUNT) : (o[1] < 0 || o[1] >= LEGACY_OBJECTTYPE_COUNT))
            return Loop::Jump(run, o[0], 1, &run.pc, FAULT_FOREACH_RECORD);
        if (state.scriptStore.foreachStackPos >= LEGACY_SCRIPTSTACK_SIZE - 1)
            return "too many foreach loops are open";
        int32 &cursor = state.scriptStore.foreachStack[++state.scriptStore.foreachStackPos];
        if (state.scriptStore.foreachStackPos > run.deepestForeach)
            run.deepestForeach = state.scriptStore.foreachStackPos;
        bool found = false;
        if (active) {
            const TypeGroupList &group = state.objectTypeGroupList[o[1]];
            ++cursor;
            if (cursor >= 0 && cursor < group.listSize && cursor < LEGACY_V4_ACTIVE_ENTITIES) {
                o[2]  = group.entityRefs[cursor];
                found = true;
            }
        }
        else {
            // The walk pays for the slots it passes.
            const int32 last = run.event == EVENT_STARTUP ? LEGACY_V4_TEMPENTITY_START - 1 : LEGACY_V4_ACTIVE_ENTITIES - 1;
            const int32 from = cursor + 1;
            int32 at         = from; // the walk keeps its place out of the stack until it stops
            for (; at >= 0 && at <= last; ++at) {
                if (state.objectEntityList[at].type == o[1]) {
                    o[2]  = at;
                    found = true;
                    break;
                }
            }
            cursor = at;
            PayScriptWork(WorkUnits((int64)cursor + (found ? 1 : 0) - from, LEGACY_SLOTS_PER_UNIT));
        }
        if (found) {
            *writeBack = true;
            return Loop::OpenBlock(state.scriptStore.jumpTableStackPos, o[0]) ? nullptr : LEGACY_FAULT_OPEN;
        }
        cursor = -1;
        --state.scriptStore.foreachStackPos;
        return Loop::Jump(run, o[0], 1, &run.pc, FAULT_FOREACH_RECORD);
    }
};

} // namespace

// Filled at start-up from the files that hold the handlers. The foreach loops need the running event,
// which only the machine's loop gives: run by another caller, they do nothing.
const OpcodeHandlers opcodeHandlers = [] {
    OpcodeHandlers on{};
    AddOpcodeHandlers(on);
    AddPresentationHandlers(on);
    on[OP_FOR_EACH_ACTIVE] = on[OP_FOR_EACH_ALL] = LEGACY_OPCODE_HANDLER {
        if (c.run)
            c.fault = Generation::ForEach(*c.run, opcode == OP_FOR_EACH_ACTIVE, c.writeBack);
    };
    on[OP_NEXT] = LEGACY_OPCODE_HANDLER {
        if (c.run)
            c.fault = Generation::Next(*c.run);
    };
    return on;
}();

} // namespace Zelk::Legacy::v4

void Legacy::v4::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    Loop::RunEvent(scriptCodeStart, jumpTableStart, scriptEvent);
}
