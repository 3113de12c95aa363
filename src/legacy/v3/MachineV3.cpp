// The v3 script machine: its registers, the instruction cycle with its guards and budget, the block
// and function opcodes and the arithmetic.

#include "Zelk.hpp"
#include "legacy/LegacyMachineOps.hpp"
#include "legacy/v3/MachineV3Shared.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

// Runs one object event as bytecode. Each round of ProcessScript fetches an opcode, has
// DecodeOperands load its operands into the registers of scriptEng, executes it, and copies the
// registers back into the variables named as operands where opcodeShape says so. Blocks, calls and
// arithmetic run inline, while other opcodes go to RunOpcode. Open blocks and calls live on
// jumpTableStack and functionStack, which every event resets on entry. A fault ends the event and
// is logged with a code position.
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
    // A bit mask in which bit k stands for operand k, so 1 covers operand 0 and 3 covers operands
    // 0 and 1. Opcode 2 keeps 0 because it reads o[0] before assigning it.
    uint8 outputs[LEGACY_V3_OPCODE_COUNT];
    bool writesBack[LEGACY_V3_OPCODE_COUNT];
};

const OpcodeShape opcodeShape = [] {
    OpcodeShape shape{};
    // Arithmetic (1-14, Not), the maths tables (37-46), GetBit and SetBit, the tile, draw-list and
    // tile-info reads and writes, GetAnimationByName and GetTextInfo.
    static const uint8 writing[] = { 94, 109, 110, 111, 112, 117, 119, 121, 122, 128 };
    for (int32 op = 0; op < LEGACY_V3_OPCODE_COUNT; ++op) {
        // The operand registers and the records in ProcessScript hold ten entries, so no opcode
        // may have a larger count.
        shape.operands[op]   = (uint8)functions[op].opcodeSize;
        shape.writesBack[op] = (op >= 1 && op <= 14) || (op >= 37 && op <= 46);
    }
    for (uint8 op : writing) shape.writesBack[op] = true;
    // Equal, Rand, the angle tables, Interpolate and GetBit always assign operand 0; InterpolateXY
    // operands 0 and 1.
    shape.outputs[1]   = 1;
    shape.outputs[111] = 1;
    for (int32 op = 37; op <= 45; ++op) shape.outputs[op] = 1;
    shape.outputs[46] = 3;
    return shape;
}();

// The caller's block depth at each open call: a function that ends inside a block hands the caller
// back its own blocks.
int32 callBlockDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

// A slot outside the entity list is reported as type 0 instead of being used as an index, since
// ProcessScript also logs that very fault here.
void LogScriptFault(int32 slot, int32 pc, const char *fault)
{
    const int32 type = (uint32)slot < LEGACY_V3_ENTITY_COUNT ? objectEntityList[slot].type : 0;
    PrintLog(PRINT_NORMAL, "v3 script of object type %d (%s) ended at code position %d: %s", type, typeNames[type], pc, fault);
}

} // namespace
} // namespace Zelk::Legacy::v3

// The two starts are the event's bases: block records are found relative to jumpTableStart, and
// the positions in them are relative to scriptCodeStart. The event ends at opcode 0, at opcode 106
// with no call open, or at a fault.
void Legacy::v3::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    // An event can end with blocks or calls still open, so both stacks are emptied before the next
    // one runs.
    jumpTableStackPos = 0;
    functionStackPos  = 0;

    int32 codeStart         = scriptCodeStart;
    int32 jumpStart         = jumpTableStart;
    int32 pc                = codeStart;
    int32 *const o          = scriptEng.operands;
    const int32 *const code = scriptCode;
    // With a budget of 3, three instructions run and the fourth faults. Calls draw on the same
    // budget, so endless loops and endless recursion both come to an end.
    int32 budget            = eventInstructionBudget;
    // No variable moves the current object, so its slot is checked once.
    const int32 slot = objectLoop;
    // The cast turns a negative slot into a huge number, so one comparison covers both ends of the
    // list.
    if ((uint32)slot >= LEGACY_V3_ENTITY_COUNT) {
        LogScriptFault(slot, pc, "the current object lies outside the entity list");
        return;
    }

    OperandRecord records[10];
    const auto read  = [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); };
    const auto write = [](int32 variable, int32 index, int32 value) { WriteVariable(variable, index, value); };

    // Entry `k` of block b's record as a code position; false when the record lies outside the table.
    const auto blockTarget = [&](int32 b, int32 k) {
        const uint32 entry = (uint32)jumpStart + (uint32)b + (uint32)k;
        if (entry >= LEGACY_JUMPTABLE_SIZE)
            return false;
        // With codeStart 100 and an entry of 20, execution goes on at 120. The target itself is
        // not checked here; the range test at the head of the cycle does that before the next
        // fetch.
        pc = (int32)((uint32)codeStart + (uint32)jumpTable[entry]);
        return true;
    };
    // The index is raised before storing, so entry 0 stays unused and a position of 0 means that
    // no block is open.
    const auto openBlock = [&](int32 b) {
        const bool room = jumpTableStackPos < LEGACY_SCRIPTSTACK_SIZE - 1;
        if (room)
            jumpTableStack[++jumpTableStackPos] = b;
        return room;
    };
    const auto closeBlock = [&](int32 *b) {
        const bool open = jumpTableStackPos > 0;
        if (open)
            *b = jumpTableStack[jumpTableStackPos--];
        return open;
    };

    const char *fault = nullptr;
    int32 opcodePos   = pc;
    for (bool running = true; running;) {
        if (--budget < 0) {
            fault = "the event ran past its instruction budget";
            break;
        }
        if ((uint32)pc >= LEGACY_SCRIPTCODE_SIZE) {
            fault = "the code position lies outside the script code";
            break;
        }
        // Kept for the log because pc moves on past the operands. The budget and code range tests
        // come earlier, so their faults report the last instruction fetched, such as the jump that
        // led outside.
        opcodePos          = pc;
        const int32 opcode = code[pc++];
        if ((uint32)opcode >= LEGACY_V3_OPCODE_COUNT) {
            fault = "unknown opcode";
            break;
        }
        const int32 count = opcodeShape.operands[opcode];
        if (count) {
            pc = DecodeOperands(code, pc, LEGACY_SCRIPTCODE_SIZE, count, machineTraits, scriptEng.arrayPosition, slot, o, records, scriptText,
                                opcodeShape.outputs[opcode], read);
            if (pc < 0) {
                fault = "the operands run past the script code";
                break;
            }
        }

        int32 b = 0;
        switch (opcode) {
            case 0: running = false; break;

            // ---- arithmetic ----
            case 1: o[0] = o[1]; break;
            // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined:
            // 2147483647 plus 1 gives -2147483648.
            case 2: o[0] = (int32)((uint32)o[0] + (uint32)o[1]); break;
            case 3: o[0] = (int32)((uint32)o[0] - (uint32)o[1]); break;
            case 4: o[0] = (int32)((uint32)o[0] + 1u); break;
            case 5: o[0] = (int32)((uint32)o[0] - 1u); break;
            case 6: o[0] = (int32)((uint32)o[0] * (uint32)o[1]); break;
            case 7: o[0] = ScriptDivide(o[0], o[1]); break;
            case 8: o[0] = ScriptShiftRight(o[0], o[1]); break;
            case 9: o[0] = ScriptShiftLeft(o[0], o[1]); break;
            case 10: o[0] &= o[1]; break;
            case 11: o[0] |= o[1]; break;
            case 12: o[0] ^= o[1]; break;
            case 13: o[0] = ScriptModulo(o[0], o[1]); break;
            case 14: o[0] = (int32)(0u - (uint32)o[0]); break;
            case 94: o[0] = ~o[0]; break;

            case 15: scriptEng.checkResult = o[0] == o[1]; break;
            case 16: scriptEng.checkResult = o[0] > o[1]; break;
            case 17: scriptEng.checkResult = o[0] < o[1]; break;
            case 18: scriptEng.checkResult = o[0] != o[1]; break;

            // ---- blocks: a failed if still opens its block, which its endif or else closes ----
            case 19:
            case 20:
            case 21:
            case 22:
            case 23:
            case 24:
                // A true comparison falls through to the next instruction and a false one goes to
                // entry 0. The second test is reached in both cases, so the block is opened either
                // way.
                if (!ScriptCompare(opcode - 19, o[1], o[2]) && !blockTarget(o[0], 0))
                    fault = "an if block's record lies outside the jump table";
                else if (!openBlock(o[0]))
                    fault = "too many blocks are open";
                break;
            case 25:
                // Reached when the taken branch runs to its end. The block is closed here, so
                // entry 1 must lead past the endif, which would otherwise close an outer block.
                if (!closeBlock(&b))
                    fault = "else without an open block";
                else if (!blockTarget(b, 1))
                    fault = "an if block's record lies outside the jump table";
                break;
            case 26:
            case 36:
                if (!closeBlock(&b))
                    fault = "a block ends that was never opened";
                break;
            case 27:
            case 28:
            case 29:
            case 30:
            case 31:
            case 32:
                // Unlike an if, a failed while opens nothing, so entry 1 must lead past its loop
                // instruction.
                if (!ScriptCompare(opcode - 27, o[1], o[2])) {
                    if (!blockTarget(o[0], 1))
                        fault = "a while block's record lies outside the jump table";
                }
                else if (!openBlock(o[0])) {
                    fault = "too many blocks are open";
                }
                break;
            case 33:
                // Closes the block before returning to entry 0, which must be the while itself: it
                // compares again and reopens the block, so the depth does not grow with each pass.
                if (!closeBlock(&b))
                    fault = "loop without an open while";
                else if (!blockTarget(b, 0))
                    fault = "a while block's record lies outside the jump table";
                break;
            case 34: {
                if (!openBlock(o[0])) {
                    fault = "too many blocks are open";
                    break;
                }
                const uint32 record = (uint32)jumpStart + (uint32)o[0];
                // A switch record starts with four words: lowest case, highest case, the target
                // for values outside them, and the target of break. All four must fit in the
                // table.
                if (record >= LEGACY_JUMPTABLE_SIZE - 3) {
                    fault = "a switch block's record lies outside the jump table";
                    break;
                }
                const int32 lowest = jumpTable[record], highest = jumpTable[record + 1];
                const bool inside  = o[1] >= lowest && o[1] <= highest;
                // Case targets start at entry 4. With cases 2 to 5, a value of 4 uses entry 6 and
                // a value of 9 uses entry 2. The 64-bit sum keeps the subtraction from
                // overflowing.
                if (!blockTarget(o[0], inside ? (int32)(4 + (int64)o[1] - lowest) : 2))
                    fault = "a switch block's record lies outside the jump table";
                break;
            }
            case 35:
                // Takes the innermost open block, which must be the switch. Entry 3 has to lead
                // past the end of the switch, as the block is already closed.
                if (!closeBlock(&b))
                    fault = "break without an open switch";
                else if (!blockTarget(b, 3))
                    fault = "a switch block's record lies outside the jump table";
                break;

            // ---- functions: a call keeps three words, the return position and the caller's starts ----
            case 105: {
                if ((uint32)o[0] >= LEGACY_FUNCTION_COUNT) {
                    fault = "call of a function number outside the function list";
                    break;
                }
                if (functionStackPos > LEGACY_SCRIPTSTACK_SIZE - 3) {
                    fault = "too many nested function calls";
                    break;
                }
                // Dividing by the three words of a call gives the call depth, so the outermost
                // call uses entry 0. Opcode 106 lowers functionStackPos first and so finds the
                // same entry.
                callBlockDepth[functionStackPos / 3] = jumpTableStackPos;
                functionStack[functionStackPos]      = pc;
                functionStack[functionStackPos + 1]  = jumpStart;
                functionStack[functionStackPos + 2]  = codeStart;
                functionStackPos += 3;
                // A function's block records are relative to its own starts, so both bases change
                // together with pc.
                codeStart = scriptFunctionList[o[0]].entryPoint.scriptCodePtr;
                jumpStart = scriptFunctionList[o[0]].entryPoint.jumpTablePtr;
                pc        = codeStart;
                break;
            }
            // With no call open, the event ends.
            case 106:
                if (functionStackPos < 3) {
                    running = false;
                    break;
                }
                functionStackPos -= 3;
                codeStart         = functionStack[functionStackPos + 2];
                jumpStart         = functionStack[functionStackPos + 1];
                pc                = functionStack[functionStackPos];
                jumpTableStackPos = callBlockDepth[functionStackPos / 3];
                break;

            default: {
                Entity *entity = &objectEntityList[slot];
                // Null when activePlayer names no player. The context is rebuilt for each opcode,
                // so a change of active player or entity type counts from the next instruction on.
                Player *player = (uint32)activePlayer < LEGACY_V3_PLAYER_COUNT ? &playerList[activePlayer] : nullptr;
                OpcodeContext context{ o, entity, &objectScriptList[entity->type], scriptEvent, player };
                RunOpcode(opcode, context);
                break;
            }
        }
        // The breaks above leave only the switch. Testing here, before the write-back, keeps a
        // faulting instruction from storing its registers into variables.
        if (fault)
            break;
        if (opcodeShape.writesBack[opcode])
            WriteBackOperands(records, count, machineTraits, scriptEng.arrayPosition, &slot, o, write);
    }

    if (fault)
        LogScriptFault(slot, opcodePos, fault);
}
