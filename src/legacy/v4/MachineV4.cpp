// The v4 script machine: its registers, the instruction cycle with its guards and budget, the block
// and function opcodes and the arithmetic.

#include "Zelk.hpp"
#include "legacy/v4/MachineV4Shared.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

Legacy::v4::ScriptEngine Legacy::v4::scriptEng;
char Legacy::v4::scriptText[LEGACY_V4_SCRIPTTEXT_SIZE];

namespace Zelk::Legacy::v4
{
namespace
{

// The opcodes whose registers go back into the variables named as operands.
constexpr bool WritesBack(int32 op)
{
    return (op >= 0 && op <= 14) || (op >= 40 && op <= 47) || (op >= 63 && op <= 65) || op == 94 || (op >= 110 && op <= 113) || op == 116
           || op == 118 || op == 119 || op == 121 || op == 125 || op == 127 || op == 130 || op == 132 || op == 133 || op == 135 || op == 137
           || (op >= 138 && op <= 148);
}

// The operands an opcode always assigns before it reads them (Equal, Rand, the angle tables,
// Interpolate, InterpolateXY, GetBit): their variables need not be read first.
constexpr uint32 OutputOperands(int32 op)
{
    if (op == 47)
        return 3;
    return op == 1 || (op >= 40 && op <= 46) || op == 112 ? 1 : 0;
}

struct OpcodeShape {
    uint8 operands[LEGACY_V4_OPCODE_COUNT];
    uint8 outputs[LEGACY_V4_OPCODE_COUNT];
    bool writesBack[LEGACY_V4_OPCODE_COUNT];
};

const OpcodeShape opcodeShape = [] {
    OpcodeShape shape{};
    for (int32 op = 0; op < LEGACY_V4_OPCODE_COUNT; ++op) {
        shape.operands[op]   = (uint8)functions[op].opcodeSize;
        shape.outputs[op]    = (uint8)OutputOperands(op);
        shape.writesBack[op] = WritesBack(op);
    }
    return shape;
}();

// The caller's block and loop depths at each open call, so that a return from inside a block or a
// loop hands the caller back its own stacks.
int32 callBlockDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];
int32 callForeachDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

// Loops left by a jump out of them (a return, the end of the event) free their cursors, so the next
// loop that takes the entry starts at its beginning.
inline void FreeForeachEntries(int32 above, int32 upTo)
{
    for (int32 i = above + 1; i <= upTo && i < LEGACY_SCRIPTSTACK_SIZE; ++i) foreachStack[i] = -1;
}

void LogScriptFault(int32 pc, const char *fault)
{
    const uint32 slot = (uint32)objectEntityPos;
    const int32 type  = slot < LEGACY_V4_ENTITY_COUNT ? objectEntityList[slot].type : 0;
    PrintLog(PRINT_NORMAL, "v4 script of object type %d (%s) ended at code position %d: %s", type, typeNames[type], pc, fault);
}

inline bool Compare(int32 kind, int32 x, int32 y)
{
    switch (kind) {
        case 0: return x == y;
        case 1: return x > y;
        case 2: return x >= y;
        case 3: return x < y;
        case 4: return x <= y;
        default: return x != y;
    }
}

} // namespace
} // namespace Zelk::Legacy::v4

void Legacy::v4::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    jumpTableStackPos = 0;
    functionStackPos  = 0;
    foreachStackPos   = 0;

    int32 start = scriptCodeStart;
    int32 jts   = jumpTableStart;
    int32 pc    = start;
    int32 *const o          = scriptEng.operands;
    const int32 *const code = scriptCode;
    const int32 end         = LEGACY_SCRIPTCODE_SIZE;
    int32 budget            = eventInstructionBudget;
    int32 deepestForeach    = 0;

    OperandRecord records[16];
    const auto read  = [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); };
    const auto write = [](int32 variable, int32 index, int32 value) { WriteVariable(variable, index, value); };

    // Only a write to stage.entityPos moves the current entity inside an event, and it refuses slots
    // outside the list: the slot the caller gives is checked once.
    if ((uint32)objectEntityPos >= LEGACY_V4_ENTITY_COUNT) {
        LogScriptFault(pc, "the current entity lies outside the entity list");
        return;
    }

    // A jump through block b's record entry `field`; false when the record lies outside the table.
    const auto jumpTo = [&](int32 b, int32 field) {
        const uint32 entry = (uint32)jts + (uint32)b + (uint32)field;
        if (entry >= LEGACY_JUMPTABLE_SIZE)
            return false;
        pc = (int32)((uint32)start + (uint32)jumpTable[entry]);
        return true;
    };
    const auto pushBlock = [&](int32 b) {
        if (jumpTableStackPos >= LEGACY_SCRIPTSTACK_SIZE - 1)
            return false;
        jumpTableStack[++jumpTableStackPos] = b;
        return true;
    };
    const auto popBlock = [&](int32 *b) {
        if (jumpTableStackPos <= 0)
            return false;
        *b = jumpTableStack[jumpTableStackPos--];
        return true;
    };

    const char *fault = nullptr;
    for (;;) {
        if (--budget < 0) {
            fault = "the event ran past its instruction budget";
            break;
        }
        if ((uint32)pc >= (uint32)end) {
            fault = "the code position lies outside the script code";
            break;
        }
        const int32 opcodePos = pc;
        const int32 opcode    = code[pc++];
        if ((uint32)opcode >= LEGACY_V4_OPCODE_COUNT) {
            fault = "unknown opcode";
            break;
        }
        const int32 slot      = objectEntityPos;
        const int32 count     = opcodeShape.operands[opcode];
        scriptText[0]         = 0;
        if (count) {
            pc = DecodeOperands(code, pc, end, count, machineTraits, scriptEng.arrayPosition, slot, o, records, scriptText, opcodeShape.outputs[opcode],
                                read);
            if (pc < 0) {
                pc    = opcodePos;
                fault = "the operands run past the script code";
                break;
            }
        }

        bool writeBack = opcodeShape.writesBack[opcode];
        bool ended     = false;
        int32 b        = 0;
        switch (opcode) {
            case 0: ended = true; break;

            // ---- arithmetic: wrapping, as the bits of 32-bit words ----
            case 1: o[0] = o[1]; break;
            case 2: o[0] = (int32)((uint32)o[0] + (uint32)o[1]); break;
            case 3: o[0] = (int32)((uint32)o[0] - (uint32)o[1]); break;
            case 4: o[0] = (int32)((uint32)o[0] + 1); break;
            case 5: o[0] = (int32)((uint32)o[0] - 1); break;
            case 6: o[0] = (int32)((uint32)o[0] * (uint32)o[1]); break;
            case 7: o[0] = o[1] == 0 ? 0 : (o[1] == -1 ? (int32)(0u - (uint32)o[0]) : o[0] / o[1]); break;
            case 8: o[0] = o[0] >> (o[1] & 31); break;
            case 9: o[0] = (int32)((uint32)o[0] << (o[1] & 31)); break;
            case 10: o[0] &= o[1]; break;
            case 11: o[0] |= o[1]; break;
            case 12: o[0] ^= o[1]; break;
            case 13: o[0] = (o[1] == 0 || o[1] == -1) ? 0 : o[0] % o[1]; break;
            case 14: o[0] = (int32)(0u - (uint32)o[0]); break;
            case 94: o[0] = ~o[0]; break;
            case 130: o[0] = o[0] < 0 ? (int32)(0u - (uint32)o[0]) : o[0]; break;

            case 15: scriptEng.checkResult = o[0] == o[1]; break;
            case 16: scriptEng.checkResult = o[0] > o[1]; break;
            case 17: scriptEng.checkResult = o[0] < o[1]; break;
            case 18: scriptEng.checkResult = o[0] != o[1]; break;

            // ---- blocks ----
            case 19:
            case 20:
            case 21:
            case 22:
            case 23:
            case 24:
                if (!Compare(opcode - 19, o[1], o[2]) && !jumpTo(o[0], 0)) {
                    fault = "an if block's record lies outside the jump table";
                    break;
                }
                if (!pushBlock(o[0]))
                    fault = "too many blocks are open";
                break;
            case 25:
                if (!popBlock(&b))
                    fault = "else without an open block";
                else if (!jumpTo(b, 1))
                    fault = "an if block's record lies outside the jump table";
                break;
            case 26:
            case 39:
                if (!popBlock(&b))
                    fault = "a block ends that was never opened";
                break;
            case 27:
            case 28:
            case 29:
            case 30:
            case 31:
            case 32:
                if (Compare(opcode - 27, o[1], o[2])) {
                    if (!pushBlock(o[0]))
                        fault = "too many blocks are open";
                }
                else if (!jumpTo(o[0], 1)) {
                    fault = "a while block's record lies outside the jump table";
                }
                break;
            case 33:
                if (!popBlock(&b))
                    fault = "loop without an open while";
                else if (!jumpTo(b, 0))
                    fault = "a while block's record lies outside the jump table";
                break;

            case 34:
            case 35: {
                const bool active = opcode == 34;
                if (active ? (o[1] < 0 || o[1] >= LEGACY_V4_TYPEGROUP_COUNT) : (o[1] < 0 || o[1] >= LEGACY_OBJECTTYPE_COUNT)) {
                    if (!jumpTo(o[0], 1))
                        fault = "a foreach block's record lies outside the jump table";
                    break;
                }
                if (foreachStackPos >= LEGACY_SCRIPTSTACK_SIZE - 1) {
                    fault = "too many foreach loops are open";
                    break;
                }
                int32 &cursor = foreachStack[++foreachStackPos];
                if (foreachStackPos > deepestForeach)
                    deepestForeach = foreachStackPos;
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
                    const int32 last = scriptEvent == 2 ? LEGACY_V4_TEMPENTITY_START - 1 : LEGACY_V4_ACTIVE_ENTITIES - 1;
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
                    --foreachStackPos;
                    if (!jumpTo(o[0], 1))
                        fault = "a foreach block's record lies outside the jump table";
                }
                break;
            }
            case 36:
                if (foreachStackPos <= 0 || !popBlock(&b)) {
                    fault = "next without an open foreach";
                    break;
                }
                --foreachStackPos;
                if (!jumpTo(b, 0))
                    fault = "a foreach block's record lies outside the jump table";
                break;

            case 37: {
                if (!pushBlock(o[0])) {
                    fault = "too many blocks are open";
                    break;
                }
                const uint32 record = (uint32)jts + (uint32)o[0];
                if (record >= LEGACY_JUMPTABLE_SIZE - 3) {
                    fault = "a switch block's record lies outside the jump table";
                    break;
                }
                const int32 low = jumpTable[record], high = jumpTable[record + 1];
                if (o[1] < low || o[1] > high) {
                    jumpTo(o[0], 2);
                }
                else if (!jumpTo(o[0], (int32)(4 + (int64)o[1] - low))) {
                    fault = "a switch block's record lies outside the jump table";
                }
                break;
            }
            case 38:
                if (!popBlock(&b))
                    fault = "break without an open switch";
                else if (!jumpTo(b, 3))
                    fault = "a switch block's record lies outside the jump table";
                break;

            // ---- functions ----
            case 106: {
                if ((uint32)o[0] >= LEGACY_FUNCTION_COUNT) {
                    fault = "call of a function number outside the function list";
                    break;
                }
                if (functionStackPos + 3 > LEGACY_SCRIPTSTACK_SIZE) {
                    fault = "too many nested function calls";
                    break;
                }
                const int32 depth       = functionStackPos / 3;
                callBlockDepth[depth]   = jumpTableStackPos;
                callForeachDepth[depth] = foreachStackPos;
                functionStack[functionStackPos++] = pc;
                functionStack[functionStackPos++] = jts;
                functionStack[functionStackPos++] = start;
                const ScriptEntryPoint &entry = scriptFunctionList[o[0]].entryPoint;
                start = entry.scriptCodePtr;
                pc    = start;
                jts   = entry.jumpTablePtr;
                break;
            }
            case 107: {
                if (functionStackPos < 3) {
                    ended = true;
                    break;
                }
                start = functionStack[--functionStackPos];
                jts   = functionStack[--functionStackPos];
                pc    = functionStack[--functionStackPos];
                const int32 depth = functionStackPos / 3;
                jumpTableStackPos = callBlockDepth[depth];
                FreeForeachEntries(callForeachDepth[depth], deepestForeach);
                foreachStackPos = callForeachDepth[depth];
                break;
            }

            default: {
                Entity *entity = &objectEntityList[slot];
                OpcodeContext context{ o, entity, &objectScriptList[entity->type], scriptEvent };
                RunOpcode(opcode, context);
                break;
            }
        }
        if (fault) {
            pc = opcodePos;
            break;
        }
        if (writeBack && count)
            WriteBackOperands(records, count, machineTraits, scriptEng.arrayPosition, &objectEntityPos, o, write);
        if (ended)
            break;
    }

    if (fault)
        LogScriptFault(pc, fault);
    FreeForeachEntries(0, deepestForeach);
    foreachStackPos = 0;
}
