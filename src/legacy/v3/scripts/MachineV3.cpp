// The v3 script machine: the generation record the shared instruction loop runs over (the state
// record, the shape and weight of each opcode, the variables, the slot and the fault texts) and the
// table of the handlers of every opcode past the loop's own.

#include "legacy/v3/scripts/MachineV3.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineLoop.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

void Legacy::v3::ForgetDecodedScripts() { ForgetDecodedCode(state.decodedCode); }

namespace Zelk::Legacy::v3
{
namespace
{

// The most operands a v3 opcode takes: one register each.
#define MAX_OPERANDS (10)

typedef Legacy::OpcodeShape<LEGACY_V3_OPCODE_COUNT> OpcodeShape;

// Each opcode's shape as its row in the table gives it.
constexpr OpcodeShapeRow opcodeRows[] = {
#define LEGACY_OPCODE LEGACY_OPCODE_SHAPE_ROW
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
constexpr OpcodeShape opcodeShape = ShapeOfRows(opcodeRows, OP_END, OP_END_FUNCTION);

// The registers are plain words; the rest as the variable table says.
void ClassifyVariable(int32 v, DecodedOperand &operand)
{
    if ((uint32)v < VAR_GLOBAL) {
        operand.access = DECODED_WORD;
        operand.word   = registerVariables[v];
        return;
    }
    ClassifyTableVariable(v, operand);
}

// What the shared loop runs over for v3: its record, whose current object is objectLoop. No variable
// moves the current object, so its slot is read once at the event's start; the lines name the last
// instruction that ran.
struct Generation {
    typedef OpcodeNumbers Op;
    static constexpr StateV3 &state = v3::state;
    static int32 &Slot() { return state.objectLoop; }
    static constexpr const char *name                = "v3";
    static constexpr const char *const eventNames[]  = { "main", "player interaction", "draw", "startup" };
    static constexpr int32 eventNameCount             = 4;
    static constexpr int32 opcodeCount                = LEGACY_V3_OPCODE_COUNT;
    static constexpr int32 entityCount                = LEGACY_V3_ENTITY_COUNT;
    static constexpr int32 operandCount               = MAX_OPERANDS;
    static constexpr const MachineTraits &traits      = machineTraits;
    static constexpr const OpcodeShape &shape         = opcodeShape;
    static constexpr bool slotMoves                   = false;
    static constexpr bool namesLastInstruction        = true;
    static constexpr int32 callOpcode                 = OP_CALL_FUNCTION;
    static constexpr int32 returnOpcode               = OP_END_FUNCTION;
    static constexpr const char *faultCurrent         = "the current object lies outside the entity list";
    static constexpr const char *faultIfRecord        = "a block's record lies outside the jump table";
    static constexpr const char *faultWhileRecord     = faultIfRecord;
    static constexpr const char *faultSwitchRecord    = faultIfRecord;
    static constexpr const char *faultElse            = "a block closes that was never opened";
    static constexpr const char *faultEnd             = faultElse;
    static constexpr const char *faultLoop            = faultElse;
    static constexpr const char *faultBreak           = faultElse;

    // The entry is worked out in 32 bits, a case's offset cut to 32 bits first.
    static int64 JumpEntry(int32 jumps, int32 b, int64 k) { return (uint32)jumps + (uint32)b + (uint32)(int32)k; }

    static void Classify(int32 v, DecodedOperand &operand) { ClassifyVariable(v, operand); }
    static void Read(int32 v, int32 index, int32 *value) { ReadVariable(v, index, value); }
    static void Write(int32 v, int32 index, int32 value) { WriteVariable(v, index, value); }
    // The operands an opcode assigns stay unread even when the instruction runs past the code.
    static uint32 PastOutputs(int32 op) { return opcodeShape.outputs[op]; }

    // The string buffer keeps the last string operand from one instruction to the next, and the
    // stacks need nothing more at a call, a return or the end of an event.
    static void BeginEvent() {}
    static void StartInstruction() {}
    static void EndEvent(const EventRun &) {}
    static void OnCall(int32) {}
    static void OnReturn(int32, const EventRun &) {}

    // Every opcode outside the loop, through its handler.
    static const char *RunOwn(EventRun &run, int32 opcode, int32 slot, bool *)
    {
        Entity *entity = &state.objectEntityList[slot];
        Player *player = (uint32)state.activePlayer < LEGACY_V3_PLAYER_COUNT ? &state.playerList[state.activePlayer] : nullptr;
        OpcodeContext context{ state.scriptEng.operands, entity, &state.scriptStore.objectScriptList[entity->type], run.event, player };
        opcodeHandlers.Run(opcode, context);
        return nullptr;
    }
};

} // namespace

// Filled at start-up from the files that hold the handlers.
const OpcodeHandlers opcodeHandlers = [] {
    OpcodeHandlers on{};
    AddOpcodeHandlers(on);
    AddPresentationHandlers(on);
    return on;
}();

} // namespace Zelk::Legacy::v3

void Legacy::v3::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    MachineLoop<Generation>::RunEvent(scriptCodeStart, jumpTableStart, scriptEvent);
}
