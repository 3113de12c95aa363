// The v3 script machine: its registers, the instruction cycle over the pre-decoded code with its
// guards and budget, the block and function opcodes and the arithmetic.

#include "legacy/v3/scripts/MachineV3.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

Legacy::v3::ScriptEngine Legacy::v3::scriptEng;
char Legacy::v3::scriptText[LEGACY_V3_SCRIPTTEXT_SIZE];
Legacy::DecodedCode Legacy::v3::decodedCode;

void Legacy::v3::ForgetDecodedScripts() { ForgetDecodedCode(decodedCode); }

namespace Zelk::Legacy::v3
{
namespace
{

// The most operands a v3 opcode takes: one register each.
#define MAX_OPERANDS (10)

// What the cycle needs to know of each opcode: its operand count, the operands it assigns without
// reading them first, whether its registers go back into the variables named as operands, and
// whether it ends a run of straight code (End and EndFunction: what follows is other code or data).
struct OpcodeShape {
    uint8 operands[LEGACY_V3_OPCODE_COUNT];
    uint8 outputs[LEGACY_V3_OPCODE_COUNT];
    bool writesBack[LEGACY_V3_OPCODE_COUNT];
    bool endsRun[LEGACY_V3_OPCODE_COUNT];
    int32 weight[LEGACY_V3_OPCODE_COUNT]; // what the opcode takes of the frame's share beside its instruction
};

// The opcodes whose work is far more than an instruction's.
const OpcodeWeight opcodeWeights[] = {
    { OP_LOAD_SPRITE_SHEET, LEGACY_WEIGHT_FILE },       { OP_REMOVE_SPRITE_SHEET, LEGACY_WEIGHT_SCREEN },
    { OP_DRAW_SPRITE, LEGACY_WEIGHT_SPRITE },            { OP_DRAW_SPRITE_XY, LEGACY_WEIGHT_SPRITE },
    { OP_DRAW_SPRITE_SCREEN_XY, LEGACY_WEIGHT_SPRITE },  { OP_DRAW_TINT_RECT, LEGACY_WEIGHT_SCREEN },
    { OP_DRAW_NUMBERS, LEGACY_WEIGHT_SPRITE },            { OP_DRAW_ACT_NAME, LEGACY_WEIGHT_SPRITE },
    { OP_DRAW_MENU, LEGACY_WEIGHT_SCREEN },               { OP_LOAD_PALETTE, LEGACY_WEIGHT_FILE },
    { OP_ROTATE_PALETTE, LEGACY_WEIGHT_SPRITE },         { OP_SET_PALETTE_FADE, LEGACY_WEIGHT_SPRITE },
    { OP_COPY_PALETTE, LEGACY_WEIGHT_SPRITE },           { OP_CLEAR_SCREEN, LEGACY_WEIGHT_SCREEN },
    { OP_DRAW_SPRITE_FX, LEGACY_WEIGHT_SPRITE },          { OP_DRAW_SPRITE_SCREEN_FX, LEGACY_WEIGHT_SPRITE },
    { OP_LOAD_ANIMATION, LEGACY_WEIGHT_FILE },          { OP_SETUP_MENU, LEGACY_WEIGHT_SPRITE },
    { OP_LOAD_STAGE, LEGACY_WEIGHT_FILE },              { OP_DRAW_RECT, LEGACY_WEIGHT_SCREEN },
    { OP_PLAYER_OBJECT_COLLISION, LEGACY_WEIGHT_SPRITE }, { OP_PLAYER_TILE_COLLISION, LEGACY_WEIGHT_SPRITE },
    { OP_PROCESS_ANIMATION, LEGACY_WEIGHT_SPRITE },      { OP_DRAW_OBJECT_ANIMATION, LEGACY_WEIGHT_SPRITE },
    { OP_DRAW_PLAYER_ANIMATION, LEGACY_WEIGHT_SPRITE },  { OP_SET_MUSIC_TRACK, LEGACY_WEIGHT_FILE },
    { OP_PLAY_MUSIC, LEGACY_WEIGHT_FILE },              { OP_STOP_MUSIC, LEGACY_WEIGHT_SCREEN },
    { OP_PLAY_SFX, LEGACY_WEIGHT_SPRITE },               { OP_OBJECT_TILE_COLLISION, LEGACY_WEIGHT_SPRITE },
    { OP_OBJECT_TILE_GRIP, LEGACY_WEIGHT_SPRITE },       { OP_LOAD_VIDEO, LEGACY_WEIGHT_FILE },
    { OP_NEXT_VIDEO_FRAME, LEGACY_WEIGHT_SCREEN },        { OP_DRAW_3D_SCENE, LEGACY_WEIGHT_SCREEN },
    { OP_TRANSFORM_VERTICES, LEGACY_WEIGHT_SCREEN },      { OP_SET_LAYER_DEFORMATION, LEGACY_WEIGHT_SCREEN },
    { OP_CLEAR_DRAW_LIST, LEGACY_WEIGHT_SPRITE },        { OP_COPY_16X16_TILE, LEGACY_WEIGHT_SPRITE },
    { OP_GET_ANIMATION_BY_NAME, LEGACY_WEIGHT_SPRITE },  { OP_READ_SAVE_RAM, LEGACY_WEIGHT_FILE },
    { OP_WRITE_SAVE_RAM, LEGACY_WEIGHT_FILE },          { OP_LOAD_TEXT_FONT, LEGACY_WEIGHT_FILE },
    { OP_LOAD_TEXT_FILE, LEGACY_WEIGHT_FILE },          { OP_DRAW_TEXT, LEGACY_WEIGHT_SCREEN },
    { OP_GET_TEXT_INFO, LEGACY_WEIGHT_SPRITE },          { OP_SET_ACHIEVEMENT, LEGACY_WEIGHT_SPRITE },
    { OP_SET_LEADERBOARD, LEGACY_WEIGHT_SPRITE },        { OP_LOAD_ONLINE_MENU, LEGACY_WEIGHT_FILE },
    { OP_ENGINE_CALLBACK, LEGACY_WEIGHT_SCREEN },
};

const OpcodeShape opcodeShape = [] {
    OpcodeShape shape{};
    // Arithmetic (Equal to FlipSign, Not), the maths tables (Rand to InterpolateXY), GetBit and
    // SetBit, the tile, draw-list and tile-info reads and writes, GetAnimationByName and GetTextInfo.
    static const uint8 writing[] = { OP_NOT, OP_GET_TILE_LAYER_ENTRY, OP_SET_TILE_LAYER_ENTRY, OP_GET_BIT, OP_SET_BIT, OP_GET_DRAW_LIST_ENTITY_REF,
                                     OP_GET_16X16_TILE_INFO, OP_SET_16X16_TILE_INFO, OP_GET_ANIMATION_BY_NAME, OP_GET_TEXT_INFO };
    for (int32 op = 0; op < LEGACY_V3_OPCODE_COUNT; ++op) {
        const int32 count    = functions[op].opcodeSize;
        shape.operands[op]   = (uint8)(count < 0 ? 0 : count > MAX_OPERANDS ? MAX_OPERANDS : count);
        shape.writesBack[op] = (op >= OP_EQUAL && op <= OP_FLIP_SIGN) || (op >= OP_RAND && op <= OP_INTERPOLATE_XY);
    }
    for (uint8 op : writing) shape.writesBack[op] = true;
    shape.endsRun[OP_END] = shape.endsRun[OP_END_FUNCTION] = true;
    // Equal, Rand, the angle tables, Interpolate and GetBit always assign operand 0; InterpolateXY
    // operands 0 and 1.
    shape.outputs[OP_EQUAL]   = 1;
    shape.outputs[OP_GET_BIT] = 1;
    for (int32 op = OP_RAND; op <= OP_INTERPOLATE; ++op) shape.outputs[op] = 1;
    shape.outputs[OP_INTERPOLATE_XY] = 3;
    FillOpcodeWeights(shape.weight, LEGACY_V3_OPCODE_COUNT, opcodeWeights, sizeof(opcodeWeights) / sizeof(opcodeWeights[0]));
    return shape;
}();

const DecodedOpcodeTable opcodeTable = { opcodeShape.operands, opcodeShape.outputs, opcodeShape.endsRun, LEGACY_V3_OPCODE_COUNT };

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

constexpr bool IsArithmetic(int32 op) { return (op >= OP_EQUAL && op <= OP_FLIP_SIGN) || op == OP_NOT; }

// The arithmetic opcodes: o0 from o0 and o1.
inline int32 Arithmetic(int32 op, int32 x, int32 y)
{
    switch (op) {
        case OP_EQUAL: return y;
        case OP_ADD: return WrapAdd(x, y);
        case OP_SUB: return WrapSub(x, y);
        case OP_INC: return WrapAdd(x, 1);
        case OP_DEC: return WrapSub(x, 1);
        case OP_MUL: return (int32)((uint32)x * (uint32)y);
        case OP_DIV: return ScriptDivide(x, y);
        case OP_SH_R: return ScriptShiftRight(x, y);
        case OP_SH_L: return ScriptShiftLeft(x, y);
        case OP_AND: return x & y;
        case OP_OR: return x | y;
        case OP_XOR: return x ^ y;
        case OP_MOD: return ScriptModulo(x, y);
        case OP_FLIP_SIGN: return WrapSub(0, x);
        default: return ~x; // OP_NOT
    }
}

// Loop paths: 0 the general way; 1 + opcode for the comparisons and blocks whose operands are all
// simple, and for an arithmetic opcode whose operands are all simple, whose first names a variable and
// whose second does not name the same one: every variable operand goes back, but the second goes
// back with the value it was read with into a word nothing else wrote, so the store of the result is
// the whole write-back.
uint8 ChoosePath(const DecodedInstruction &record, const DecodedOperand *operands)
{
    const int32 op = record.opcode;
    if (!record.simple)
        return 0;
    if ((op >= OP_CHECK_EQUAL && op <= OP_LOOP) || op == OP_ENDSWITCH)
        return (uint8)(1 + op);
    if (!IsArithmetic(op) || !(record.variables & 1))
        return 0;
    if (record.count == 2 && operands[1].access == operands[0].access && operands[1].word == operands[0].word)
        return 0;
    return (uint8)(1 + op);
}

template <int32 Op> inline void RunArithmetic(const DecodedOperand *ops, intptr_t slot, int32 *o)
{
    constexpr bool unary = Op == OP_INC || Op == OP_DEC || Op == OP_FLIP_SIGN || Op == OP_NOT;
    int32 *const x       = SimpleWord(ops[0], slot);
    int32 y              = 0;
    if (!unary)
        o[1] = y = *SimpleWord(ops[1], slot);
    o[0] = *x = Arithmetic(Op, *x, y);
}

// Comparison kinds in the order of the if and while opcodes: =, >, >=, <, <=, !=.
inline bool Compare(int32 kind, int32 x, int32 y)
{
    switch (kind) {
        case OP_IF_EQUAL - OP_IF_EQUAL: return x == y;
        case OP_IF_GREATER - OP_IF_EQUAL: return x > y;
        case OP_IF_GREATER_OR_EQUAL - OP_IF_EQUAL: return x >= y;
        case OP_IF_LOWER - OP_IF_EQUAL: return x < y;
        case OP_IF_LOWER_OR_EQUAL - OP_IF_EQUAL: return x <= y;
        default: return x != y;
    }
}

// CheckEqual, CheckGreater, CheckLower and CheckNotEqual: o0 against o1 as the if opcodes of those
// kinds compare.
inline int32 Check(int32 op, SimpleInputs in)
{
    static_assert(OP_CHECK_GREATER == OP_CHECK_EQUAL + 1 && OP_CHECK_LOWER == OP_CHECK_EQUAL + 2 && OP_CHECK_NOT_EQUAL == OP_CHECK_EQUAL + 3);
    static constexpr uint8 kinds[4] = { OP_IF_EQUAL - OP_IF_EQUAL, OP_IF_GREATER - OP_IF_EQUAL, OP_IF_LOWER - OP_IF_EQUAL, OP_IF_NOT_EQUAL - OP_IF_EQUAL };
    return Compare(kinds[op - OP_CHECK_EQUAL], in.v[0], in.v[1]);
}

// The record of an instruction that is not kept (past the store's end) lives here while it runs.
DecodedInstruction plainInstruction;
DecodedOperand plainOperands[MAX_OPERANDS];

// The record of the instruction at pc (inside the code) when the machine has none yet: decoded with
// those after it when it lies in the store's code, else decoded alone into the plain record. Null,
// with the fault, for an unknown opcode or operands running past the code.
[[gnu::noinline]] const DecodedInstruction *DecodeInstructionAt(int32 pc, int32 slot, const char **fault)
{
    const int32 *const code = scriptStore.scriptCode;
    const int32 opcode      = code[pc];
    if ((uint32)opcode >= LEGACY_V3_OPCODE_COUNT) {
        *fault = "unknown opcode";
        return nullptr;
    }
    if (const DecodedInstruction *ins = DecodeAhead(decodedCode, code, pc, opcodeTable, machineTraits, ClassifyVariable, ChoosePath))
        return ins;
    const int32 count = opcodeShape.operands[opcode];
    const int32 next  = DecodeOperandForms(code, pc + 1, LEGACY_SCRIPTCODE_SIZE, count, machineTraits, opcodeShape.outputs[opcode], plainOperands,
                                           &plainInstruction.variables, ClassifyVariable);
    if (next < 0) {
        // The operands before the one that runs past are read, as each instruction reads them.
        OperandRecord records[MAX_OPERANDS];
        DecodeOperands(code, pc + 1, LEGACY_SCRIPTCODE_SIZE, count, machineTraits, scriptEng.arrayPosition, slot, scriptEng.operands, records, scriptText,
                       opcodeShape.outputs[opcode], [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); });
        *fault = "the operands run past the script code";
        return nullptr;
    }
    SetDecodedRecord(plainInstruction, plainOperands, pc, next, opcode, count);
    return &plainInstruction;
}

// The caller's block depth at each open call: a function that ends inside a block hands the caller
// back its own blocks.
int32 callBlockDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

// What one event's run keeps besides its registers: the code position and the current code and
// jump-record starts, which only CallFunction and EndFunction change.
struct EventRun {
    int32 pc;
    int32 code;
    int32 jumps;
    uint8 event;
};

#define FAULT_RECORD "a block's record lies outside the jump table"
#define FAULT_OPEN   "too many blocks are open"
#define FAULT_CLOSE  "a block closes that was never opened"

// Moves *pc to the code position entry k of block b's record holds: the fault when the entry lies
// outside the jump table or the position outside the running code.
inline const char *JumpThrough(const EventRun &run, int32 b, int32 k, int32 *pc)
{
    const uint32 entry = (uint32)run.jumps + (uint32)b + (uint32)k;
    return Legacy::JumpThrough(scriptStore.jumpTable, run.code, entry, pc, FAULT_RECORD);
}

// The block stack, whose position the machine's loop keeps to itself while it runs the paths of its
// own and hands over to RunInstruction in scriptStore.jumpTableStackPos.
inline bool OpenBlock(int32 &depth, int32 b)
{
    if (depth >= LEGACY_SCRIPTSTACK_SIZE - 1)
        return false;
    scriptStore.jumpTableStack[++depth] = b;
    return true;
}

inline bool CloseBlock(int32 &depth, int32 *b)
{
    if (depth <= 0)
        return false;
    *b = scriptStore.jumpTableStack[depth--];
    return true;
}

// The record that runs next when the code goes on straight into it; else null, `last` keeping where
// the instruction that ran stood.
inline const DecodedInstruction *Straight(const DecodedInstruction *ins, bool straight, int32 &last)
{
    if (straight && ins->sequential)
        return ins + 1;
    last = ins->position;
    return nullptr;
}

// The block opcodes, each giving its fault or null; `in` holds the registers of the ones with
// operands. A failed if goes to its else part and still opens its block, which its endif or else
// closes; a failed while leaves the loop without opening it.
inline const char *IfBlock(const EventRun &run, int32 &depth, int32 kind, SimpleInputs in, int32 *pc)
{
    if (!Compare(kind, in.v[1], in.v[2])) {
        if (const char *fault = JumpThrough(run, in.v[0], 0, pc))
            return fault;
    }
    return OpenBlock(depth, in.v[0]) ? nullptr : FAULT_OPEN;
}

inline const char *WhileBlock(const EventRun &run, int32 &depth, int32 kind, SimpleInputs in, int32 *pc)
{
    if (Compare(kind, in.v[1], in.v[2]))
        return OpenBlock(depth, in.v[0]) ? nullptr : FAULT_OPEN;
    return JumpThrough(run, in.v[0], 1, pc);
}

// else leaves through entry 1, loop goes back through entry 0, break leaves through entry 3.
inline const char *CloseAndJump(const EventRun &run, int32 &depth, int32 k, int32 *pc)
{
    int32 b = 0;
    if (!CloseBlock(depth, &b))
        return FAULT_CLOSE;
    return JumpThrough(run, b, k, pc);
}

// endif and endswitch only close.
inline const char *EndBlock(int32 &depth)
{
    int32 b = 0;
    return CloseBlock(depth, &b) ? nullptr : FAULT_CLOSE;
}

// The record: lowest and highest case, default, end, then one entry per case value.
inline const char *SwitchBlock(const EventRun &run, int32 &depth, int32 b, int32 value, int32 *pc)
{
    if (!OpenBlock(depth, b))
        return FAULT_OPEN;
    const uint32 record = (uint32)run.jumps + (uint32)b;
    if (record >= LEGACY_JUMPTABLE_SIZE - 3)
        return FAULT_RECORD;
    const int32 lowest = scriptStore.jumpTable[record], highest = scriptStore.jumpTable[record + 1];
    const bool inside  = value >= lowest && value <= highest;
    return JumpThrough(run, b, inside ? (int32)(4 + (int64)value - lowest) : 2, pc);
}

// A call keeps three words, the return position and the caller's two starts, and the caller's block
// depth beside them.
inline const char *CallFunction(EventRun &run, int32 function)
{
    if ((uint32)function >= LEGACY_FUNCTION_COUNT)
        return "call of a function number outside the function list";
    int32 &depth = scriptStore.functionStackPos;
    if (depth > LEGACY_SCRIPTSTACK_SIZE - 3)
        return "too many nested function calls";
    callBlockDepth[depth / 3]          = scriptStore.jumpTableStackPos;
    scriptStore.functionStack[depth++] = run.pc;
    scriptStore.functionStack[depth++] = run.jumps;
    scriptStore.functionStack[depth++] = run.code;
    const ScriptEntryPoint &entry      = scriptStore.scriptFunctionList[function].entryPoint;
    run.code                           = entry.scriptCodePtr;
    run.jumps                          = entry.jumpTablePtr;
    run.pc                             = run.code;
    return nullptr;
}

// With no call open, EndFunction ends the event.
inline void EndFunction(EventRun &run, bool *ended)
{
    if (scriptStore.functionStackPos < 3) {
        *ended = true;
        return;
    }
    int32 &depth                  = scriptStore.functionStackPos;
    run.code                      = scriptStore.functionStack[--depth];
    run.jumps                     = scriptStore.functionStack[--depth];
    run.pc                        = scriptStore.functionStack[--depth];
    scriptStore.jumpTableStackPos = callBlockDepth[depth / 3];
}

// Runs an instruction the general way: its operands read, the opcode, the write-back. Gives the
// fault or null; *ended when the event ends.
[[gnu::noinline]] const char *RunInstruction(EventRun &run, const DecodedInstruction &ins, int32 slot, bool *ended)
{
    int32 *const o                  = scriptEng.operands;
    const DecodedOperand *const ops = ins.operands;
    const int32 opcode              = ins.opcode;
    const int32 count               = ins.count;
    const auto read                 = [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); };
    const auto write                = [](int32 variable, int32 index, int32 value) { WriteVariable(variable, index, value); };

    if (ins.simple)
        LoadSimpleOperands(ops, count, slot, o);
    else if (count)
        ReadDecodedOperands(ops, count, machineTraits, scriptEng.arrayPosition, slot, o, scriptStore.scriptCode, LEGACY_SCRIPTCODE_SIZE, scriptText, read);

    const char *fault = nullptr;
    int32 &depth      = scriptStore.jumpTableStackPos;
    const SimpleInputs in{ { o[0], o[1], o[2] } };
    if (IsArithmetic(opcode))
        o[0] = Arithmetic(opcode, o[0], o[1]);
    else if (opcode >= OP_CHECK_EQUAL && opcode <= OP_CHECK_NOT_EQUAL)
        scriptEng.checkResult = Check(opcode, in);
    else if (opcode >= OP_IF_EQUAL && opcode <= OP_IF_NOT_EQUAL)
        fault = IfBlock(run, depth, opcode - OP_IF_EQUAL, in, &run.pc);
    else if (opcode >= OP_WEQUAL && opcode <= OP_WNOT_EQUAL)
        fault = WhileBlock(run, depth, opcode - OP_WEQUAL, in, &run.pc);
    else {
        switch (opcode) {
            case OP_END: *ended = true; break;
            case OP_ELSE: fault = CloseAndJump(run, depth, 1, &run.pc); break;
            case OP_LOOP: fault = CloseAndJump(run, depth, 0, &run.pc); break;
            case OP_BREAK: fault = CloseAndJump(run, depth, 3, &run.pc); break;
            case OP_ENDIF:
            case OP_ENDSWITCH: fault = EndBlock(depth); break;
            case OP_SWITCH: fault = SwitchBlock(run, depth, o[0], o[1], &run.pc); break;
            case OP_CALL_FUNCTION: fault = CallFunction(run, o[0]); break;
            case OP_END_FUNCTION: EndFunction(run, ended); break;
            default: {
                Entity *entity = &objectEntityList[slot];
                Player *player = (uint32)activePlayer < LEGACY_V3_PLAYER_COUNT ? &playerList[activePlayer] : nullptr;
                OpcodeContext context{ o, entity, &scriptStore.objectScriptList[entity->type], run.event, player };
                RunOpcode(opcode, context);
                break;
            }
        }
    }
    if (!fault && opcodeShape.writesBack[opcode] && ins.variables)
        WriteBackDecodedOperands(ops, ins.variables, machineTraits, scriptEng.arrayPosition, &slot, o, write);
    return fault;
}

// The event names of the runaway lines, by event number.
const char *EventName(uint8 event)
{
    static const char *const names[] = { "main", "player interaction", "draw", "startup" };
    return event < sizeof(names) / sizeof(names[0]) ? names[event] : "unknown";
}

void LogScriptFault(int32 slot, int32 pc, const char *fault, uint8 event)
{
    const int32 type = (uint32)slot < LEGACY_V3_ENTITY_COUNT ? objectEntityList[slot].type : 0;
    if (IsRunawayFault(fault))
        LogRunawayEvent("v3", type, Printable(scriptStore.typeNames[type]).text, event, EventName(event), pc, fault);
    else
        LogFlowFault("v3", type, Printable(scriptStore.typeNames[type]).text, event, pc, fault);
}

} // namespace
} // namespace Zelk::Legacy::v3

// The loop starts on a cache line, so that its speed does not hang on the code the linker puts
// before it.
[[gnu::aligned(64)]] void Legacy::v3::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    scriptStore.jumpTableStackPos = 0;
    scriptStore.functionStackPos  = 0;

    int32 *const o       = scriptEng.operands;
    DecodedCode &decoded = decodedCode;
    TrustDecodedCode(decoded, scriptStore.scriptCodePos);
    EventRun run = { scriptCodeStart, scriptCodeStart, jumpTableStart, scriptEvent };
    int32 pc     = scriptCodeStart;
    int32 blocks = 0; // scriptStore.jumpTableStackPos

    // No variable moves the current object, so its slot is checked once.
    const int32 current = objectLoop;
    if ((uint32)current >= LEGACY_V3_ENTITY_COUNT) {
        LogScriptFault(current, pc, "the current object lies outside the entity list", scriptEvent);
        return;
    }
    // An event of a frame whose share is spent runs nothing.
    EventMeter meter;
    int32 budget; // instructions left in the current grant
    if (!StartEventMeter(meter, &budget))
        return;
    const intptr_t slot = current;

    const char *fault             = nullptr;
    const DecodedInstruction *ins = nullptr; // the record that follows the last one run, when known
    int32 last                    = pc;      // where the last instruction run stood, when no record follows it straight
    for (;;) {
        if (--budget < 0 && (fault = RenewGrant(meter, &budget))) {
            // The line names the last instruction that ran; a record that follows one straight
            // comes right after it.
            pc = ins ? ins[-1].position : last;
            break;
        }
        if (!ins) {
            if ((uint32)pc < (uint32)decoded.trusted && decoded.entry[pc]) {
                ins = &decoded.instructions[decoded.entry[pc] - 1];
            }
            else if ((uint32)pc >= LEGACY_SCRIPTCODE_SIZE) {
                // The line names the instruction that left the code.
                fault = "the code position lies outside the script code";
                pc    = last;
                break;
            }
            else if (!(ins = DecodeInstructionAt(pc, current, &fault))) {
                break;
            }
        }
        const DecodedOperand *const ops = ins->operands;
        pc                              = ins->next;

        // The paths that need none of the general way's steps; the rest run the general way.
        switch (ins->path) {
            case 1 + OP_EQUAL: RunArithmetic<OP_EQUAL>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_ADD: RunArithmetic<OP_ADD>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_SUB: RunArithmetic<OP_SUB>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_INC: RunArithmetic<OP_INC>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_DEC: RunArithmetic<OP_DEC>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_MUL: RunArithmetic<OP_MUL>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_DIV: RunArithmetic<OP_DIV>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_SH_R: RunArithmetic<OP_SH_R>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_SH_L: RunArithmetic<OP_SH_L>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_AND: RunArithmetic<OP_AND>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_OR: RunArithmetic<OP_OR>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_XOR: RunArithmetic<OP_XOR>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_MOD: RunArithmetic<OP_MOD>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_FLIP_SIGN: RunArithmetic<OP_FLIP_SIGN>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_NOT: RunArithmetic<OP_NOT>(ops, slot, o), ins = Straight(ins, true, last); continue;
            case 1 + OP_CHECK_EQUAL:
                scriptEng.checkResult = Check(OP_CHECK_EQUAL, LoadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + OP_CHECK_GREATER:
                scriptEng.checkResult = Check(OP_CHECK_GREATER, LoadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + OP_CHECK_LOWER: scriptEng.checkResult = Check(OP_CHECK_LOWER, LoadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + OP_CHECK_NOT_EQUAL:
                scriptEng.checkResult = Check(OP_CHECK_NOT_EQUAL, LoadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + OP_IF_EQUAL: fault = IfBlock(run, blocks, OP_IF_EQUAL - OP_IF_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_GREATER: fault = IfBlock(run, blocks, OP_IF_GREATER - OP_IF_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_GREATER_OR_EQUAL:
                fault = IfBlock(run, blocks, OP_IF_GREATER_OR_EQUAL - OP_IF_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc);
                break;
            case 1 + OP_IF_LOWER: fault = IfBlock(run, blocks, OP_IF_LOWER - OP_IF_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_LOWER_OR_EQUAL: fault = IfBlock(run, blocks, OP_IF_LOWER_OR_EQUAL - OP_IF_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_NOT_EQUAL: fault = IfBlock(run, blocks, OP_IF_NOT_EQUAL - OP_IF_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_ELSE: fault = CloseAndJump(run, blocks, 1, &pc); break;
            case 1 + OP_ENDIF:
            case 1 + OP_ENDSWITCH: fault = EndBlock(blocks); break;
            case 1 + OP_WEQUAL: fault = WhileBlock(run, blocks, OP_WEQUAL - OP_WEQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_WGREATER: fault = WhileBlock(run, blocks, OP_WGREATER - OP_WEQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_WGREATER_OR_EQUAL:
                fault = WhileBlock(run, blocks, OP_WGREATER_OR_EQUAL - OP_WEQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc);
                break;
            case 1 + OP_WLOWER: fault = WhileBlock(run, blocks, OP_WLOWER - OP_WEQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_WLOWER_OR_EQUAL: fault = WhileBlock(run, blocks, OP_WLOWER_OR_EQUAL - OP_WEQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_WNOT_EQUAL: fault = WhileBlock(run, blocks, OP_WNOT_EQUAL - OP_WEQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_LOOP: fault = CloseAndJump(run, blocks, 0, &pc); break;
            default: {
                bool ended                    = false;
                run.pc                        = pc;
                scriptStore.jumpTableStackPos = blocks;
                fault                         = RunInstruction(run, *ins, current, &ended);
                pc                            = run.pc;
                blocks                        = scriptStore.jumpTableStackPos;
                if (ended && !fault)
                    goto done;
                if (!fault && opcodeShape.weight[ins->opcode])
                    fault = ChargeFrame(opcodeShape.weight[ins->opcode]);
                break;
            }
        }
        if (fault) {
            pc = ins->position;
            break;
        }
        ins = Straight(ins, pc == ins->next, last);
    }
done:
    scriptStore.jumpTableStackPos = blocks;
    EndEventMeter(budget);
    if (fault)
        LogScriptFault(current, pc, fault, scriptEvent);
}
