// The v4 script machine: its registers, the instruction cycle over the pre-decoded code with its
// guards and budget, the block and function opcodes and the arithmetic.

#include "legacy/v4/scripts/MachineV4.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

Legacy::v4::ScriptEngine Legacy::v4::scriptEng;
char Legacy::v4::scriptText[LEGACY_V4_SCRIPTTEXT_SIZE];
Legacy::DecodedCode Legacy::v4::decodedCode;

void Legacy::v4::ForgetDecodedScripts() { ForgetDecodedCode(decodedCode); }

namespace Zelk::Legacy::v4
{
namespace
{

// The opcodes whose registers go back into the variables named as operands.
constexpr bool WritesBack(int32 op)
{
    return (op >= OP_END && op <= OP_FLIP_SIGN) || (op >= OP_RAND && op <= OP_INTERPOLATE_XY)
           || (op >= OP_SET_PALETTE_FADE && op <= OP_GET_PALETTE_ENTRY) || op == OP_NOT || (op >= OP_GET_TILE_LAYER_ENTRY && op <= OP_SET_BIT)
           || op == OP_GET_DRAW_LIST_ENTITY_REF || op == OP_GET16X16_TILE_INFO || op == OP_SET16X16_TILE_INFO || op == OP_GET_ANIMATION_BY_NAME
           || op == OP_GET_TEXT_INFO || op == OP_GET_TABLE_VALUE || op == OP_ABS || op == OP_CALL_NATIVE_FUNCTION2 || op == OP_CALL_NATIVE_FUNCTION4
           || op == OP_GET_OBJECT_VALUE || op == OP_COPY_OBJECT || (op >= OP_PRINT && op <= OP_RESET_INPUT_SLOT_ASSIGNMENTS);
}

// The operands an opcode always assigns before it reads them (Equal, Rand, the angle tables,
// Interpolate, InterpolateXY, GetBit): their variables need not be read first.
constexpr uint32 OutputOperands(int32 op)
{
    if (op == OP_INTERPOLATE_XY)
        return 3;
    return op == OP_EQUAL || (op >= OP_RAND && op <= OP_INTERPOLATE) || op == OP_GET_BIT ? 1 : 0;
}

struct OpcodeShape {
    uint8 operands[LEGACY_V4_OPCODE_COUNT];
    uint8 outputs[LEGACY_V4_OPCODE_COUNT];
    bool writesBack[LEGACY_V4_OPCODE_COUNT];
    bool endsRun[LEGACY_V4_OPCODE_COUNT]; // End and return: what follows them is other code or data
    int32 weight[LEGACY_V4_OPCODE_COUNT]; // what the opcode takes of the frame's share beside its instruction
};

// The opcodes whose work is far more than an instruction's.
const OpcodeWeight opcodeWeights[] = {
    { OP_LOAD_SPRITE_SHEET, LEGACY_WEIGHT_FILE },     { OP_REMOVE_SPRITE_SHEET, LEGACY_WEIGHT_SCREEN },
    { OP_DRAW_SPRITE, LEGACY_WEIGHT_SPRITE },          { OP_DRAW_SPRITE_XY, LEGACY_WEIGHT_SPRITE },
    { OP_DRAW_SPRITE_SCREEN_XY, LEGACY_WEIGHT_SPRITE }, { OP_DRAW_TINT_RECT, LEGACY_WEIGHT_SCREEN },
    { OP_DRAW_NUMBERS, LEGACY_WEIGHT_SPRITE },          { OP_DRAW_ACT_NAME, LEGACY_WEIGHT_SPRITE },
    { OP_DRAW_MENU, LEGACY_WEIGHT_SCREEN },             { OP_LOAD_PALETTE, LEGACY_WEIGHT_FILE },
    { OP_ROTATE_PALETTE, LEGACY_WEIGHT_SPRITE },       { OP_SET_PALETTE_FADE, LEGACY_WEIGHT_SPRITE },
    { OP_COPY_PALETTE, LEGACY_WEIGHT_SPRITE },         { OP_CLEAR_SCREEN, LEGACY_WEIGHT_SCREEN },
    { OP_DRAW_SPRITE_FX, LEGACY_WEIGHT_SPRITE },        { OP_DRAW_SPRITE_SCREEN_FX, LEGACY_WEIGHT_SPRITE },
    { OP_LOAD_ANIMATION, LEGACY_WEIGHT_FILE },        { OP_SETUP_MENU, LEGACY_WEIGHT_SPRITE },
    { OP_LOAD_STAGE, LEGACY_WEIGHT_FILE },            { OP_DRAW_RECT, LEGACY_WEIGHT_SCREEN },
    { OP_BOX_COLLISION_TEST, LEGACY_WEIGHT_SPRITE },   { OP_PROCESS_OBJECT_MOVEMENT, LEGACY_WEIGHT_SPRITE },
    { OP_PROCESS_ANIMATION, LEGACY_WEIGHT_SPRITE },    { OP_DRAW_OBJECT_ANIMATION, LEGACY_WEIGHT_SPRITE },
    { OP_SET_MUSIC_TRACK, LEGACY_WEIGHT_FILE },       { OP_PLAY_MUSIC, LEGACY_WEIGHT_FILE },
    { OP_STOP_MUSIC, LEGACY_WEIGHT_SCREEN },            { OP_SWAP_MUSIC_TRACK, LEGACY_WEIGHT_FILE },
    { OP_PLAY_SFX, LEGACY_WEIGHT_SPRITE },             { OP_OBJECT_TILE_COLLISION, LEGACY_WEIGHT_SPRITE },
    { OP_OBJECT_TILE_GRIP, LEGACY_WEIGHT_SPRITE },     { OP_DRAW3D_SCENE, LEGACY_WEIGHT_SCREEN },
    { OP_TRANSFORM_VERTICES, LEGACY_WEIGHT_SCREEN },    { OP_SET_LAYER_DEFORMATION, LEGACY_WEIGHT_SCREEN },
    { OP_CLEAR_DRAW_LIST, LEGACY_WEIGHT_SPRITE },      { OP_COPY16X16_TILE, LEGACY_WEIGHT_SPRITE },
    { OP_GET_ANIMATION_BY_NAME, LEGACY_WEIGHT_SPRITE }, { OP_READ_SAVE_RAM, LEGACY_WEIGHT_FILE },
    { OP_WRITE_SAVE_RAM, LEGACY_WEIGHT_FILE },        { OP_LOAD_TEXT_FILE, LEGACY_WEIGHT_FILE },
    { OP_GET_TEXT_INFO, LEGACY_WEIGHT_SPRITE },        { OP_CHECK_CURRENT_STAGE_FOLDER, LEGACY_WEIGHT_SPRITE },
    { OP_CALL_NATIVE_FUNCTION, LEGACY_WEIGHT_SCREEN },  { OP_CALL_NATIVE_FUNCTION2, LEGACY_WEIGHT_SCREEN },
    { OP_CALL_NATIVE_FUNCTION4, LEGACY_WEIGHT_SCREEN }, { OP_COPY_OBJECT, LEGACY_WEIGHT_SCREEN },
    { OP_PRINT, LEGACY_WEIGHT_SCREEN },                 { OP_SET_SCREEN_COUNT, LEGACY_WEIGHT_SPRITE },
};

const OpcodeShape opcodeShape = [] {
    OpcodeShape shape{};
    for (int32 op = 0; op < LEGACY_V4_OPCODE_COUNT; ++op) {
        shape.operands[op]   = (uint8)functions[op].opcodeSize;
        shape.outputs[op]    = (uint8)OutputOperands(op);
        shape.writesBack[op] = WritesBack(op);
        shape.endsRun[op]    = op == OP_END || op == OP_RETURN;
    }
    FillOpcodeWeights(shape.weight, LEGACY_V4_OPCODE_COUNT, opcodeWeights, sizeof(opcodeWeights) / sizeof(opcodeWeights[0]));
    return shape;
}();

const DecodedOpcodeTable opcodeTable = { opcodeShape.operands, opcodeShape.outputs, opcodeShape.endsRun, LEGACY_V4_OPCODE_COUNT };

constexpr bool IsArithmetic(int32 op) { return (op >= OP_EQUAL && op <= OP_FLIP_SIGN) || op == OP_NOT || op == OP_ABS; }

// The arithmetic opcodes: o0 from o0 and o1, wrapping as the bits of 32-bit words do.
inline int32 Arithmetic(int32 op, int32 x, int32 y)
{
    switch (op) {
        case OP_EQUAL: return y;
        case OP_ADD: return (int32)((uint32)x + (uint32)y);
        case OP_SUB: return (int32)((uint32)x - (uint32)y);
        case OP_INC: return (int32)((uint32)x + 1);
        case OP_DEC: return (int32)((uint32)x - 1);
        case OP_MUL: return (int32)((uint32)x * (uint32)y);
        case OP_DIV: return y == 0 ? 0 : (y == -1 ? (int32)(0u - (uint32)x) : x / y);
        case OP_SH_R: return x >> (y & 31);
        case OP_SH_L: return (int32)((uint32)x << (y & 31));
        case OP_AND: return x & y;
        case OP_OR: return x | y;
        case OP_XOR: return x ^ y;
        case OP_MOD: return (y == 0 || y == -1) ? 0 : x % y;
        case OP_FLIP_SIGN: return (int32)(0u - (uint32)x);
        case OP_NOT: return ~x;
        default: return x < 0 ? (int32)(0u - (uint32)x) : x; // OP_ABS
    }
}

// Loop paths: 0 the general way; 1 + opcode for the comparisons and blocks whose operands are all
// simple, and for an arithmetic opcode whose operands are all simple, whose first names a variable and
// whose second does not name the same one, so that its write-back is the store of the result alone.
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
    constexpr bool unary = Op == OP_INC || Op == OP_DEC || Op == OP_FLIP_SIGN || Op == OP_NOT || Op == OP_ABS;
    int32 *const x       = SimpleWord(ops[0], slot);
    int32 y              = 0;
    if (!unary)
        o[1] = y = *SimpleWord(ops[1], slot);
    o[0] = *x = Arithmetic(Op, *x, y);
}

// The record of an instruction that is not kept (past the store's end) lives here while it runs.
DecodedInstruction plainInstruction;
DecodedOperand plainOperands[16];

// The record of the instruction at pc when the machine has none yet: decoded with those after it when
// it lies in the store's code, else decoded alone into the plain record. Null, with the fault, for a
// position outside the code, an unknown opcode or operands running past the code.
[[gnu::noinline]] const DecodedInstruction *DecodeInstructionAt(int32 pc, const char **fault)
{
    const int32 *const code = scriptStore.scriptCode;
    if ((uint32)pc >= LEGACY_SCRIPTCODE_SIZE) {
        *fault = "the code position lies outside the script code";
        return nullptr;
    }
    const int32 opcode = code[pc];
    if ((uint32)opcode >= LEGACY_V4_OPCODE_COUNT) {
        *fault = "unknown opcode";
        return nullptr;
    }
    if (const DecodedInstruction *ins = DecodeAhead(decodedCode, code, pc, opcodeTable, machineTraits, ClassifyVariable, ChoosePath))
        return ins;
    const int32 count = opcodeShape.operands[opcode];
    const int32 next  = DecodeOperandForms(code, pc + 1, LEGACY_SCRIPTCODE_SIZE, count, machineTraits, opcodeShape.outputs[opcode], plainOperands,
                                           &plainInstruction.variables, ClassifyVariable);
    if (next < 0) {
        // The operands before the one that runs past are read, the opcode's outputs among them: no
        // opcode runs to assign those.
        OperandRecord records[16];
        scriptText[0] = 0;
        DecodeOperands(code, pc + 1, LEGACY_SCRIPTCODE_SIZE, count, machineTraits, scriptEng.arrayPosition, objectEntityPos, scriptEng.operands, records,
                       scriptText, 0, [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); });
        *fault = "the operands run past the script code";
        return nullptr;
    }
    SetDecodedRecord(plainInstruction, plainOperands, pc, next, opcode, count);
    return &plainInstruction;
}

// The caller's block and loop depths at each open call, so that a return from inside a block or a
// loop hands the caller back its own stacks.
int32 callBlockDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];
int32 callForeachDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

// Loops left by a jump out of them (a return, the end of the event) free their cursors, so the next
// loop that takes the entry starts at its beginning.
inline void FreeForeachEntries(int32 above, int32 upTo)
{
    for (int32 i = above + 1; i <= upTo && i < LEGACY_SCRIPTSTACK_SIZE; ++i) scriptStore.foreachStack[i] = -1;
}

// The event names of the runaway lines, by event number.
const char *EventName(uint8 event)
{
    static const char *const names[] = { "update", "draw", "startup" };
    return event < sizeof(names) / sizeof(names[0]) ? names[event] : "unknown";
}

void LogScriptFault(int32 pc, const char *fault, uint8 event)
{
    const uint32 slot = (uint32)objectEntityPos;
    const int32 type  = slot < LEGACY_V4_ENTITY_COUNT ? objectEntityList[slot].type : 0;
    if (IsRunawayFault(fault))
        LogRunawayEvent("v4", type, Printable(scriptStore.typeNames[type]).text, event, EventName(event), pc, fault);
    else
        LogFlowFault("v4", type, Printable(scriptStore.typeNames[type]).text, event, pc, fault);
}

// The comparisons, in the order the If and While opcodes number them.
enum Comparisons {
    COMPARE_EQUAL,
    COMPARE_GREATER,
    COMPARE_GREATER_OR_EQUAL,
    COMPARE_LOWER,
    COMPARE_LOWER_OR_EQUAL,
    COMPARE_NOT_EQUAL,
};
static_assert(OP_IF_NOT_EQUAL - OP_IF_EQUAL == COMPARE_NOT_EQUAL && OP_W_NOT_EQUAL - OP_W_EQUAL == COMPARE_NOT_EQUAL);

inline bool Compare(int32 kind, int32 x, int32 y)
{
    switch (kind) {
        case COMPARE_EQUAL: return x == y;
        case COMPARE_GREATER: return x > y;
        case COMPARE_GREATER_OR_EQUAL: return x >= y;
        case COMPARE_LOWER: return x < y;
        case COMPARE_LOWER_OR_EQUAL: return x <= y;
        default: return x != y;
    }
}

inline bool Compare(int32 kind, SimpleInputs in) { return Compare(kind, in.v[0], in.v[1]); }

// What one event's run keeps besides its registers: the code position, the current code and
// jump-table starts (only CallFunction and return change them) and the deepest foreach entry used.
struct EventRun {
    int32 pc;
    int32 start;
    int32 jts;
    int32 deepestForeach;
    uint8 event;
};

// A jump of *pc through block b's record entry `field`: `recordFault` when the record lies outside
// the table, the jump fault when the position lies outside the running code. The entry is worked out
// without wrapping: a switch's case entry lies up to 2^32 words past its record.
inline const char *JumpTo(const EventRun &run, int32 b, int64 field, int32 *pc, const char *recordFault)
{
    return JumpThrough(scriptStore.jumpTable, run.start, (int64)run.jts + b + field, pc, recordFault);
}

#define FAULT_IF_RECORD      "an if block's record lies outside the jump table"
#define FAULT_WHILE_RECORD   "a while block's record lies outside the jump table"
#define FAULT_FOREACH_RECORD "a foreach block's record lies outside the jump table"
#define FAULT_SWITCH_RECORD  "a switch block's record lies outside the jump table"

// The block stack, whose position the machine's loop keeps to itself while it runs the paths of its
// own and hands over to RunInstruction in jumpTableStackPos.
inline bool PushBlock(int32 &depth, int32 b)
{
    if (depth >= LEGACY_SCRIPTSTACK_SIZE - 1)
        return false;
    scriptStore.jumpTableStack[++depth] = b;
    return true;
}

inline bool PopBlock(int32 &depth, int32 *b)
{
    if (depth <= 0)
        return false;
    *b = scriptStore.jumpTableStack[depth--];
    return true;
}

// The block opcodes, each giving its fault or null; `in` holds the registers of the ones with operands.
inline const char *IfBlock(const EventRun &run, int32 &depth, int32 kind, SimpleInputs in, int32 *pc)
{
    if (!Compare(kind, in.v[1], in.v[2])) {
        if (const char *fault = JumpTo(run, in.v[0], 0, pc, FAULT_IF_RECORD))
            return fault;
    }
    return PushBlock(depth, in.v[0]) ? nullptr : "too many blocks are open";
}

inline const char *ElseBlock(const EventRun &run, int32 &depth, int32 *pc)
{
    int32 b = 0;
    if (!PopBlock(depth, &b))
        return "else without an open block";
    return JumpTo(run, b, 1, pc, FAULT_IF_RECORD);
}

inline const char *EndBlock(int32 &depth)
{
    int32 b = 0;
    return PopBlock(depth, &b) ? nullptr : "a block ends that was never opened";
}

inline const char *WhileBlock(const EventRun &run, int32 &depth, int32 kind, SimpleInputs in, int32 *pc)
{
    if (Compare(kind, in.v[1], in.v[2]))
        return PushBlock(depth, in.v[0]) ? nullptr : "too many blocks are open";
    return JumpTo(run, in.v[0], 1, pc, FAULT_WHILE_RECORD);
}

inline const char *LoopBlock(const EventRun &run, int32 &depth, int32 *pc)
{
    int32 b = 0;
    if (!PopBlock(depth, &b))
        return "loop without an open while";
    return JumpTo(run, b, 0, pc, FAULT_WHILE_RECORD);
}

// Runs an instruction the general way: its operands read, the opcode, the write-back. Gives the
// fault or null; *ended when the event ends.
[[gnu::noinline]] const char *RunInstruction(EventRun &run, const DecodedInstruction &ins, int32 slot, bool *ended)
{
    int32 *const o                  = scriptEng.operands;
    const DecodedOperand *const ops = ins.operands;
    const int32 opcode              = ins.opcode;
    const int32 count               = ins.count;
    int32 &pc                       = run.pc;
    int32 &start                    = run.start;
    int32 &jts                      = run.jts;
    int32 &deepestForeach           = run.deepestForeach;
    const uint8 scriptEvent         = run.event;
    const auto jumpTo               = [&run](int32 b, int64 field, const char *recordFault) { return JumpTo(run, b, field, &run.pc, recordFault); };
    const auto pushBlock            = [](int32 b) { return PushBlock(scriptStore.jumpTableStackPos, b); };
    const auto popBlock             = [](int32 *b) { return PopBlock(scriptStore.jumpTableStackPos, b); };

    if (ins.simple)
        LoadSimpleOperands(ops, count, slot, o);
    else if (count)
        ReadDecodedOperands(ops, count, machineTraits, scriptEng.arrayPosition, slot, o, scriptStore.scriptCode, LEGACY_SCRIPTCODE_SIZE, scriptText,
                            [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); });

    const char *fault = nullptr;
    bool writeBack    = opcodeShape.writesBack[opcode];
    int32 b           = 0;
    switch (opcode) {
        case OP_END: *ended = true; break;

        // ---- arithmetic ----
        case OP_EQUAL:
        case OP_ADD:
        case OP_SUB:
        case OP_INC:
        case OP_DEC:
        case OP_MUL:
        case OP_DIV:
        case OP_SH_R:
        case OP_SH_L:
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_MOD:
        case OP_FLIP_SIGN:
        case OP_NOT:
        case OP_ABS: o[0] = Arithmetic(opcode, o[0], o[1]); break;

        case OP_CHECK_EQUAL: scriptEng.checkResult = o[0] == o[1]; break;
        case OP_CHECK_GREATER: scriptEng.checkResult = o[0] > o[1]; break;
        case OP_CHECK_LOWER: scriptEng.checkResult = o[0] < o[1]; break;
        case OP_CHECK_NOT_EQUAL: scriptEng.checkResult = o[0] != o[1]; break;

        // ---- blocks ----
        case OP_IF_EQUAL:
        case OP_IF_GREATER:
        case OP_IF_GREATER_OR_EQUAL:
        case OP_IF_LOWER:
        case OP_IF_LOWER_OR_EQUAL:
        case OP_IF_NOT_EQUAL: fault = IfBlock(run, scriptStore.jumpTableStackPos, opcode - OP_IF_EQUAL, SimpleInputs{ { o[0], o[1], o[2] } }, &pc); break;
        case OP_ELSE: fault = ElseBlock(run, scriptStore.jumpTableStackPos, &pc); break;
        case OP_ENDIF:
        case OP_ENDSWITCH: fault = EndBlock(scriptStore.jumpTableStackPos); break;
        case OP_W_EQUAL:
        case OP_W_GREATER:
        case OP_W_GREATER_OR_EQUAL:
        case OP_W_LOWER:
        case OP_W_LOWER_OR_EQUAL:
        case OP_W_NOT_EQUAL: fault = WhileBlock(run, scriptStore.jumpTableStackPos, opcode - OP_W_EQUAL, SimpleInputs{ { o[0], o[1], o[2] } }, &pc); break;
        case OP_LOOP: fault = LoopBlock(run, scriptStore.jumpTableStackPos, &pc); break;

        case OP_FOR_EACH_ACTIVE:
        case OP_FOR_EACH_ALL: {
            const bool active = opcode == OP_FOR_EACH_ACTIVE;
            if (active ? (o[1] < 0 || o[1] >= LEGACY_V4_TYPEGROUP_COUNT) : (o[1] < 0 || o[1] >= LEGACY_OBJECTTYPE_COUNT)) {
                fault = jumpTo(o[0], 1, FAULT_FOREACH_RECORD);
                break;
            }
            if (scriptStore.foreachStackPos >= LEGACY_SCRIPTSTACK_SIZE - 1) {
                fault = "too many foreach loops are open";
                break;
            }
            int32 &cursor = scriptStore.foreachStack[++scriptStore.foreachStackPos];
            if (scriptStore.foreachStackPos > deepestForeach)
                deepestForeach = scriptStore.foreachStackPos;
            bool found = false;
            if (active) {
                const TypeGroupList &group = objectTypeGroupList[o[1]];
                ++cursor;
                if (cursor >= 0 && cursor < group.listSize && cursor < LEGACY_V4_ACTIVE_ENTITIES) {
                    o[2]  = group.entityRefs[cursor];
                    found = true;
                }
            }
            else {
                const int32 last = scriptEvent == EVENT_STARTUP ? LEGACY_V4_TEMPENTITY_START - 1 : LEGACY_V4_ACTIVE_ENTITIES - 1;
                for (++cursor; cursor >= 0 && cursor <= last; ++cursor) {
                    if (objectEntityList[cursor].type == o[1]) {
                        o[2]  = cursor;
                        found = true;
                        break;
                    }
                }
            }
            if (found) {
                if (!pushBlock(o[0]))
                    fault = "too many blocks are open";
                writeBack = true;
            }
            else {
                cursor = -1;
                --scriptStore.foreachStackPos;
                fault = jumpTo(o[0], 1, FAULT_FOREACH_RECORD);
            }
            break;
        }
        case OP_NEXT:
            if (scriptStore.foreachStackPos <= 0 || !popBlock(&b)) {
                fault = "next without an open foreach";
                break;
            }
            --scriptStore.foreachStackPos;
            fault = jumpTo(b, 0, FAULT_FOREACH_RECORD);
            break;

        case OP_SWITCH: {
            if (!pushBlock(o[0])) {
                fault = "too many blocks are open";
                break;
            }
            const uint64 record = (uint64)((int64)jts + o[0]);
            if (record >= LEGACY_JUMPTABLE_SIZE - 3) {
                fault = FAULT_SWITCH_RECORD;
                break;
            }
            const int32 low = scriptStore.jumpTable[record], high = scriptStore.jumpTable[record + 1];
            fault           = jumpTo(o[0], o[1] < low || o[1] > high ? 2 : 4 + (int64)o[1] - low, FAULT_SWITCH_RECORD);
            break;
        }
        case OP_BREAK:
            if (!popBlock(&b))
                fault = "break without an open switch";
            else
                fault = jumpTo(b, 3, FAULT_SWITCH_RECORD);
            break;

        // ---- functions ----
        case OP_CALL_FUNCTION: {
            if ((uint32)o[0] >= LEGACY_FUNCTION_COUNT) {
                fault = "call of a function number outside the function list";
                break;
            }
            if (scriptStore.functionStackPos + 3 > LEGACY_SCRIPTSTACK_SIZE) {
                fault = "too many nested function calls";
                break;
            }
            const int32 depth       = scriptStore.functionStackPos / 3;
            callBlockDepth[depth]   = scriptStore.jumpTableStackPos;
            callForeachDepth[depth] = scriptStore.foreachStackPos;
            scriptStore.functionStack[scriptStore.functionStackPos++] = pc;
            scriptStore.functionStack[scriptStore.functionStackPos++] = jts;
            scriptStore.functionStack[scriptStore.functionStackPos++] = start;
            const ScriptEntryPoint &entry = scriptStore.scriptFunctionList[o[0]].entryPoint;
            start = entry.scriptCodePtr;
            pc    = start;
            jts   = entry.jumpTablePtr;
            break;
        }
        case OP_RETURN: {
            if (scriptStore.functionStackPos < 3) {
                *ended = true;
                break;
            }
            start = scriptStore.functionStack[--scriptStore.functionStackPos];
            jts   = scriptStore.functionStack[--scriptStore.functionStackPos];
            pc    = scriptStore.functionStack[--scriptStore.functionStackPos];
            const int32 depth = scriptStore.functionStackPos / 3;
            scriptStore.jumpTableStackPos = callBlockDepth[depth];
            FreeForeachEntries(callForeachDepth[depth], deepestForeach);
            scriptStore.foreachStackPos = callForeachDepth[depth];
            break;
        }

        default: {
            Entity *entity = &objectEntityList[slot];
            OpcodeContext context{ o, entity, &scriptStore.objectScriptList[entity->type], scriptEvent };
            RunOpcode(opcode, context);
            // SetTableValue writes a word of the code array.
            if (opcode == OP_SET_TABLE_VALUE)
                NoteDecodedCodeWrite(decodedCode, (int64)o[2] + 1 + o[1]);
            break;
        }
    }
    if (!fault && writeBack && ins.variables)
        WriteBackDecodedOperands(ops, ins.variables, machineTraits, scriptEng.arrayPosition, &objectEntityPos, o,
                                 [](int32 variable, int32 index, int32 value) { WriteVariable(variable, index, value); });
    return fault;
}

} // namespace
} // namespace Zelk::Legacy::v4

// The loop starts on a cache line, so that its speed does not hang on the code the linker puts
// before it.
[[gnu::aligned(64)]] void Legacy::v4::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    scriptStore.jumpTableStackPos = 0;
    scriptStore.functionStackPos  = 0;
    scriptStore.foreachStackPos   = 0;

    int32 *const o       = scriptEng.operands;
    DecodedCode &decoded = decodedCode;
    TrustDecodedCode(decoded, scriptStore.scriptCodePos);
    EventRun run = { scriptCodeStart, scriptCodeStart, jumpTableStart, 0, scriptEvent };
    int32 pc     = scriptCodeStart;
    int32 blocks = 0; // jumpTableStackPos

    // Only a write to stage.entityPos moves the current entity inside an event, and it refuses slots
    // outside the list: the slot the caller gives is checked once.
    if ((uint32)objectEntityPos >= LEGACY_V4_ENTITY_COUNT) {
        LogScriptFault(pc, "the current entity lies outside the entity list", scriptEvent);
        return;
    }
    // An event of a frame whose share is spent runs nothing.
    EventMeter meter;
    int32 budget; // instructions left in the current grant
    if (!StartEventMeter(meter, &budget))
        return;

    const char *fault             = nullptr;
    const DecodedInstruction *ins = nullptr; // the record that follows the last one run, when known
    for (;;) {
        if (--budget < 0 && (fault = RenewGrant(meter, &budget)))
            break;
        if (!ins) {
            if ((uint32)pc < (uint32)decoded.trusted && decoded.entry[pc])
                ins = &decoded.instructions[decoded.entry[pc] - 1];
            else if (!(ins = DecodeInstructionAt(pc, &fault)))
                break;
        }
        const DecodedOperand *const ops = ins->operands;
        const intptr_t slot             = objectEntityPos;
        scriptText[0]                   = 0;
        pc                          = ins->next;

        // The paths that need none of the general way's steps; the rest run the general way.
        switch (ins->path) {
            case 1 + OP_EQUAL: RunArithmetic<OP_EQUAL>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_ADD: RunArithmetic<OP_ADD>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_SUB: RunArithmetic<OP_SUB>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_INC: RunArithmetic<OP_INC>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_DEC: RunArithmetic<OP_DEC>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_MUL: RunArithmetic<OP_MUL>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_DIV: RunArithmetic<OP_DIV>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_SH_R: RunArithmetic<OP_SH_R>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_SH_L: RunArithmetic<OP_SH_L>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_AND: RunArithmetic<OP_AND>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_OR: RunArithmetic<OP_OR>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_XOR: RunArithmetic<OP_XOR>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_MOD: RunArithmetic<OP_MOD>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_FLIP_SIGN: RunArithmetic<OP_FLIP_SIGN>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_NOT: RunArithmetic<OP_NOT>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_ABS: RunArithmetic<OP_ABS>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + OP_CHECK_EQUAL: scriptEng.checkResult = Compare(COMPARE_EQUAL, LoadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + OP_CHECK_GREATER: scriptEng.checkResult = Compare(COMPARE_GREATER, LoadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + OP_CHECK_LOWER: scriptEng.checkResult = Compare(COMPARE_LOWER, LoadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + OP_CHECK_NOT_EQUAL: scriptEng.checkResult = Compare(COMPARE_NOT_EQUAL, LoadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + OP_IF_EQUAL: fault = IfBlock(run, blocks, COMPARE_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_GREATER: fault = IfBlock(run, blocks, COMPARE_GREATER, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_GREATER_OR_EQUAL: fault = IfBlock(run, blocks, COMPARE_GREATER_OR_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_LOWER: fault = IfBlock(run, blocks, COMPARE_LOWER, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_LOWER_OR_EQUAL: fault = IfBlock(run, blocks, COMPARE_LOWER_OR_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_IF_NOT_EQUAL: fault = IfBlock(run, blocks, COMPARE_NOT_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_ELSE: fault = ElseBlock(run, blocks, &pc); break;
            case 1 + OP_ENDIF:
            case 1 + OP_ENDSWITCH: fault = EndBlock(blocks); break;
            case 1 + OP_W_EQUAL: fault = WhileBlock(run, blocks, COMPARE_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_W_GREATER: fault = WhileBlock(run, blocks, COMPARE_GREATER, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_W_GREATER_OR_EQUAL: fault = WhileBlock(run, blocks, COMPARE_GREATER_OR_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_W_LOWER: fault = WhileBlock(run, blocks, COMPARE_LOWER, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_W_LOWER_OR_EQUAL: fault = WhileBlock(run, blocks, COMPARE_LOWER_OR_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_W_NOT_EQUAL: fault = WhileBlock(run, blocks, COMPARE_NOT_EQUAL, LoadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + OP_LOOP: fault = LoopBlock(run, blocks, &pc); break;
            default: {
                bool ended = false;
                run.pc            = pc;
                scriptStore.jumpTableStackPos = blocks;
                fault             = RunInstruction(run, *ins, (int32)slot, &ended);
                pc                = run.pc;
                blocks            = scriptStore.jumpTableStackPos;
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
        ins = pc == ins->next && ins->sequential ? ins + 1 : nullptr;
    }
done:
    scriptStore.jumpTableStackPos = blocks;
    EndEventMeter(budget);
    if (fault)
        LogScriptFault(pc, fault, scriptEvent);
    FreeForeachEntries(0, run.deepestForeach);
    scriptStore.foreachStackPos = 0;
}
