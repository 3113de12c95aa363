// The v3 script machine: its registers, the instruction cycle with its guards and budget, the block
// and function opcodes and the arithmetic.

#include "Zelk.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

Legacy::v3::ScriptEngine Legacy::v3::scriptEng;
char Legacy::v3::scriptText[LEGACY_V3_SCRIPTTEXT_SIZE];

namespace Zelk::Legacy::v3
{
namespace
{

// What the cycle needs to know of each opcode: its operand count, the operands it assigns without
// reading them first, and whether its registers go back into the variables named as operands.
struct OpcodeShape {
    uint8 operands[LEGACY_V3_OPCODE_COUNT];
    uint8 outputs[LEGACY_V3_OPCODE_COUNT];
    bool writesBack[LEGACY_V3_OPCODE_COUNT];
    bool flow[LEGACY_V3_OPCODE_COUNT]; // the block and function opcodes
};

const OpcodeShape opcodeShape = [] {
    OpcodeShape shape{};
    // Arithmetic (Equal to FlipSign, Not), the maths tables (Rand to InterpolateXY), GetBit and
    // SetBit, the tile, draw-list and tile-info reads and writes, GetAnimationByName and GetTextInfo.
    static const uint8 writing[] = { OP_NOT, OP_GET_TILE_LAYER_ENTRY, OP_SET_TILE_LAYER_ENTRY, OP_GET_BIT, OP_SET_BIT, OP_GET_DRAW_LIST_ENTITY_REF,
                                     OP_GET_16X16_TILE_INFO, OP_SET_16X16_TILE_INFO, OP_GET_ANIMATION_BY_NAME, OP_GET_TEXT_INFO };
    for (int32 op = 0; op < LEGACY_V3_OPCODE_COUNT; ++op) {
        shape.operands[op]   = (uint8)functions[op].opcodeSize;
        shape.writesBack[op] = (op >= OP_EQUAL && op <= OP_FLIP_SIGN) || (op >= OP_RAND && op <= OP_INTERPOLATE_XY);
    }
    for (uint8 op : writing) shape.writesBack[op] = true;
    for (int32 op = OP_IF_EQUAL; op <= OP_ENDSWITCH; ++op) shape.flow[op] = true;
    shape.flow[OP_CALL_FUNCTION] = shape.flow[OP_END_FUNCTION] = true;
    // Equal, Rand, the angle tables, Interpolate and GetBit always assign operand 0; InterpolateXY
    // operands 0 and 1.
    shape.outputs[OP_EQUAL]   = 1;
    shape.outputs[OP_GET_BIT] = 1;
    for (int32 op = OP_RAND; op <= OP_INTERPOLATE; ++op) shape.outputs[op] = 1;
    shape.outputs[OP_INTERPOLATE_XY] = 3;
    return shape;
}();

// The caller's block depth at each open call: a function that ends inside a block hands the caller
// back its own blocks.
int32 callBlockDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

// Where the running event or function is: its code start, its jump-record start and the position.
struct Frame {
    int32 code;
    int32 jumps;
    int32 pc;
    bool ended;
};

// Moves to the code position entry k of block b's record holds; false when the entry lies outside
// the jump table.
inline bool JumpThrough(Frame &f, int32 b, int32 k)
{
    const uint32 entry = (uint32)f.jumps + (uint32)b + (uint32)k;
    if (entry >= LEGACY_JUMPTABLE_SIZE)
        return false;
    f.pc = (int32)((uint32)f.code + (uint32)scriptStore.jumpTable[entry]);
    return true;
}

inline bool OpenBlock(int32 b)
{
    if (scriptStore.jumpTableStackPos >= LEGACY_SCRIPTSTACK_SIZE - 1)
        return false;
    scriptStore.jumpTableStack[++scriptStore.jumpTableStackPos] = b;
    return true;
}

#define FAULT_RECORD "a block's record lies outside the jump table"

// The block and function opcodes; the fault that ends the event, or null.
const char *RunFlowOpcode(int32 opcode, const int32 *o, Frame &f)
{
    const bool isIf    = opcode >= OP_IF_EQUAL && opcode <= OP_IF_NOT_EQUAL;
    const bool isWhile = opcode >= OP_WEQUAL && opcode <= OP_WNOT_EQUAL;
    if (isIf || isWhile) {
        // A failed if goes to its else part and still opens its block, which its endif or else
        // closes; a failed while leaves the loop without opening it.
        const bool holds = ScriptCompare(opcode - (isIf ? OP_IF_EQUAL : OP_WEQUAL), o[1], o[2]);
        if (!holds && !JumpThrough(f, o[0], isIf ? 0 : 1))
            return FAULT_RECORD;
        if ((holds || isIf) && !OpenBlock(o[0]))
            return "too many blocks are open";
        return nullptr;
    }
    switch (opcode) {
        // else leaves through entry 1, loop goes back through entry 0, break leaves through entry 3;
        // endif and endswitch only close.
        case OP_ELSE:
        case OP_ENDIF:
        case OP_LOOP:
        case OP_BREAK:
        case OP_ENDSWITCH: {
            if (scriptStore.jumpTableStackPos <= 0)
                return "a block closes that was never opened";
            const int32 b = scriptStore.jumpTableStack[scriptStore.jumpTableStackPos--];
            const int32 k = opcode == OP_ELSE ? 1 : opcode == OP_LOOP ? 0 : 3;
            return opcode == OP_ENDIF || opcode == OP_ENDSWITCH || JumpThrough(f, b, k) ? nullptr : FAULT_RECORD;
        }
        // The record: lowest and highest case, default, end, then one entry per case value.
        case OP_SWITCH: {
            if (!OpenBlock(o[0]))
                return "too many blocks are open";
            const uint32 record = (uint32)f.jumps + (uint32)o[0];
            if (record >= LEGACY_JUMPTABLE_SIZE - 3)
                return FAULT_RECORD;
            const int32 lowest = scriptStore.jumpTable[record], highest = scriptStore.jumpTable[record + 1];
            const bool inside  = o[1] >= lowest && o[1] <= highest;
            return JumpThrough(f, o[0], inside ? (int32)(4 + (int64)o[1] - lowest) : 2) ? nullptr : FAULT_RECORD;
        }
        // A call keeps three words, the return position and the caller's two starts, and the
        // caller's block depth beside them.
        case OP_CALL_FUNCTION: {
            if ((uint32)o[0] >= LEGACY_FUNCTION_COUNT)
                return "call of a function number outside the function list";
            if (scriptStore.functionStackPos > LEGACY_SCRIPTSTACK_SIZE - 3)
                return "too many nested function calls";
            callBlockDepth[scriptStore.functionStackPos / 3] = scriptStore.jumpTableStackPos;
            scriptStore.functionStack[scriptStore.functionStackPos++]    = f.pc;
            scriptStore.functionStack[scriptStore.functionStackPos++]    = f.jumps;
            scriptStore.functionStack[scriptStore.functionStackPos++]    = f.code;
            const ScriptEntryPoint &entry        = scriptStore.scriptFunctionList[o[0]].entryPoint;
            f.code                               = entry.scriptCodePtr;
            f.jumps                              = entry.jumpTablePtr;
            f.pc                                 = f.code;
            return nullptr;
        }
        // EndFunction, the one flow opcode left: with no call open, the event ends.
        default:
            if (scriptStore.functionStackPos < 3) {
                f.ended = true;
                return nullptr;
            }
            f.code            = scriptStore.functionStack[--scriptStore.functionStackPos];
            f.jumps           = scriptStore.functionStack[--scriptStore.functionStackPos];
            f.pc              = scriptStore.functionStack[--scriptStore.functionStackPos];
            scriptStore.jumpTableStackPos = callBlockDepth[scriptStore.functionStackPos / 3];
            return nullptr;
    }
}

void LogScriptFault(int32 slot, int32 pc, const char *fault)
{
    const int32 type = (uint32)slot < LEGACY_V3_ENTITY_COUNT ? objectEntityList[slot].type : 0;
    PrintLog(PRINT_NORMAL, "v3 script of object type %d (%s) ended at code position %d: %s", type, Printable(scriptStore.typeNames[type]).text, pc, fault);
}

} // namespace
} // namespace Zelk::Legacy::v3

void Legacy::v3::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    scriptStore.jumpTableStackPos = 0;
    scriptStore.functionStackPos  = 0;

    Frame f{ scriptCodeStart, jumpTableStart, scriptCodeStart, false };
    int32 *const o          = scriptEng.operands;
    const int32 *const code = scriptStore.scriptCode;
    int32 budget            = eventInstructionBudget;
    // No variable moves the current object, so its slot is checked once.
    const int32 slot = objectLoop;
    if ((uint32)slot >= LEGACY_V3_ENTITY_COUNT) {
        LogScriptFault(slot, f.pc, "the current object lies outside the entity list");
        return;
    }

    OperandRecord records[10];
    const auto read  = [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); };
    const auto write = [](int32 variable, int32 index, int32 value) { WriteVariable(variable, index, value); };

    const char *fault = nullptr;
    int32 opcodePos   = f.pc;
    while (!f.ended) {
        if (--budget < 0) {
            fault = "the event ran past its instruction budget";
            break;
        }
        if ((uint32)f.pc >= LEGACY_SCRIPTCODE_SIZE) {
            fault = "the code position lies outside the script code";
            break;
        }
        opcodePos          = f.pc;
        const int32 opcode = code[f.pc++];
        if ((uint32)opcode >= LEGACY_V3_OPCODE_COUNT) {
            fault = "unknown opcode";
            break;
        }
        const int32 count = opcodeShape.operands[opcode];
        if (count) {
            f.pc = DecodeOperands(code, f.pc, LEGACY_SCRIPTCODE_SIZE, count, machineTraits, scriptEng.arrayPosition, slot, o, records, scriptText,
                                  opcodeShape.outputs[opcode], read);
            if (f.pc < 0) {
                fault = "the operands run past the script code";
                break;
            }
        }

        switch (opcode) {
            case OP_END: f.ended = true; break;

            // ---- arithmetic ----
            case OP_EQUAL: o[0] = o[1]; break;
            case OP_ADD: o[0] = WrapAdd(o[0], o[1]); break;
            case OP_SUB: o[0] = WrapSub(o[0], o[1]); break;
            case OP_INC: o[0] = WrapAdd(o[0], 1); break;
            case OP_DEC: o[0] = WrapSub(o[0], 1); break;
            case OP_MUL: o[0] = (int32)((uint32)o[0] * (uint32)o[1]); break;
            case OP_DIV: o[0] = ScriptDivide(o[0], o[1]); break;
            case OP_SH_R: o[0] = ScriptShiftRight(o[0], o[1]); break;
            case OP_SH_L: o[0] = ScriptShiftLeft(o[0], o[1]); break;
            case OP_AND: o[0] &= o[1]; break;
            case OP_OR: o[0] |= o[1]; break;
            case OP_XOR: o[0] ^= o[1]; break;
            case OP_MOD: o[0] = ScriptModulo(o[0], o[1]); break;
            case OP_FLIP_SIGN: o[0] = WrapSub(0, o[0]); break;
            case OP_NOT: o[0] = ~o[0]; break;

            // ---- comparisons into CheckResult: =, >, <, !=, as the if opcodes of those compare ----
            case OP_CHECK_EQUAL:
            case OP_CHECK_GREATER:
            case OP_CHECK_LOWER:
            case OP_CHECK_NOT_EQUAL: {
                static const uint8 kinds[4] = { OP_IF_EQUAL - OP_IF_EQUAL, OP_IF_GREATER - OP_IF_EQUAL, OP_IF_LOWER - OP_IF_EQUAL,
                                                OP_IF_NOT_EQUAL - OP_IF_EQUAL };
                scriptEng.checkResult = ScriptCompare(kinds[opcode - OP_CHECK_EQUAL], o[0], o[1]);
                break;
            }

            default: {
                if (opcodeShape.flow[opcode]) {
                    fault = RunFlowOpcode(opcode, o, f);
                    break;
                }
                Entity *entity = &objectEntityList[slot];
                Player *player = (uint32)activePlayer < LEGACY_V3_PLAYER_COUNT ? &playerList[activePlayer] : nullptr;
                OpcodeContext context{ o, entity, &scriptStore.objectScriptList[entity->type], scriptEvent, player };
                RunOpcode(opcode, context);
                break;
            }
        }
        if (fault)
            break;
        if (opcodeShape.writesBack[opcode])
            WriteBackOperands(records, count, machineTraits, scriptEng.arrayPosition, &slot, o, write);
    }

    if (fault)
        LogScriptFault(slot, opcodePos, fault);
}
