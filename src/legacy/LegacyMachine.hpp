#pragma once

#include "legacy/LegacyScript.hpp"
// The operand codec both script machines share: reading an instruction's operands into the register
// file and writing the registers back into the variables they named. The generations differ only in
// the sizes of their register files and tables, given as a traits record, and in what their
// variables are, given as the read and write functions.

namespace Zelk
{
namespace Legacy
{

struct MachineTraits {
    int32 operandCount;       // operand registers
    int32 arrayPositionCount; // registers an index may name
    int32 variableCount;      // variable numbers the machine knows
    int32 textSize;           // bytes of the string-operand buffer, with its terminator
};

// A variable operand decoded: the variable number and the index it addresses.
struct VariableOperand {
    int32 variable;
    int32 index;
};

// Reads the variable operand whose index form is at code[pos] (the word after the kind). The index
// is the current entity's slot (form 0), the term itself (1), slot + term (2) or slot - term (3); the
// term is a constant or, when its source word is 1, the array-position register the constant names
// (a register outside the file reads 0). Unknown forms take index 0 and a three-word layout. Returns
// the position after the operand, or -1 when the operand runs past `end`.
inline int32 DecodeVariableOperand(const int32 *code, int32 pos, int32 end, const MachineTraits &traits, const int32 *arrayPosition,
                                   int32 slot, VariableOperand *out)
{
    if (pos + 2 > end)
        return -1;
    const int32 form = code[pos];
    if (form >= SCRIPTINDEX_ABSOLUTE && form <= SCRIPTINDEX_SUBTRACT) {
        if (pos + 4 > end)
            return -1;
        int32 term = code[pos + 2];
        if (code[pos + 1] == SCRIPTINDEX_REGISTER)
            term = (uint32)term < (uint32)traits.arrayPositionCount ? arrayPosition[term] : 0;
        // Wrapping sums: the tables reject whatever lands outside them.
        if (form == SCRIPTINDEX_ABSOLUTE)
            out->index = term;
        else if (form == SCRIPTINDEX_ADD)
            out->index = (int32)((uint32)slot + (uint32)term);
        else
            out->index = (int32)((uint32)slot - (uint32)term);
        out->variable = code[pos + 3];
        return pos + 4;
    }
    out->index    = form == SCRIPTINDEX_NONE ? slot : 0;
    out->variable = code[pos + 1];
    return pos + 2;
}

// Decodes `count` operands from code[pc] into registers 0 to count - 1: a variable is read through
// `read` (which leaves the register as it is for an index or number it refuses), an integer is
// stored, a string is copied into `text` (cut to the buffer) with its register left, and an unknown
// kind takes one word. Returns the position after the last operand, or -1 when the operands run past
// `end`.
template <typename ReadVariable>
inline int32 DecodeOperands(const int32 *code, int32 pc, int32 end, int32 count, const MachineTraits &traits, const int32 *arrayPosition,
                            int32 slot, int32 *registers, char *text, ReadVariable read)
{
    for (int32 i = 0; i < count; ++i) {
        if (pc >= end)
            return -1;
        switch (code[pc]) {
            case SCRIPTOPERAND_VARIABLE: {
                VariableOperand operand;
                pc = DecodeVariableOperand(code, pc + 1, end, traits, arrayPosition, slot, &operand);
                if (pc < 0)
                    return -1;
                if ((uint32)operand.variable < (uint32)traits.variableCount)
                    read(operand, &registers[i]);
                break;
            }
            case SCRIPTOPERAND_INTEGER:
                if (pc + 2 > end)
                    return -1;
                registers[i] = code[pc + 1];
                pc += 2;
                break;
            case SCRIPTOPERAND_STRING: {
                const int32 words = UnpackStringOperand(code + pc, end - pc, text, traits.textSize);
                if (!words)
                    return -1;
                pc += words;
                break;
            }
            default: ++pc; break;
        }
    }
    return pc;
}

// Walks the same `count` operands again and writes register i into every operand i that names a
// variable. The index of each is computed afresh from `*slot` and `arrayPosition` as they are when
// it is reached, so an earlier write that moves the current entity or an array position moves the
// later ones. The operand words were checked by DecodeOperands.
template <typename WriteVariable>
inline void WriteBackOperands(const int32 *code, int32 pc, int32 end, int32 count, const MachineTraits &traits, const int32 *arrayPosition,
                              const int32 *slot, const int32 *registers, WriteVariable write)
{
    for (int32 i = 0; i < count && pc < end; ++i) {
        switch (code[pc]) {
            case SCRIPTOPERAND_VARIABLE: {
                VariableOperand operand;
                pc = DecodeVariableOperand(code, pc + 1, end, traits, arrayPosition, *slot, &operand);
                if (pc < 0)
                    return;
                if ((uint32)operand.variable < (uint32)traits.variableCount)
                    write(operand, registers[i]);
                break;
            }
            case SCRIPTOPERAND_INTEGER: pc += 2; break;
            case SCRIPTOPERAND_STRING: {
                const int32 words = UnpackStringOperand(code + pc, end - pc, nullptr, 0);
                if (!words)
                    return;
                pc += words;
                break;
            }
            default: ++pc; break;
        }
    }
}

// Instructions one event may run before it is ended: far above any real script, so that only a
// script that never ends meets it. Benchmarks that time long synthetic events raise it.
#define LEGACY_EVENT_INSTRUCTION_BUDGET (10000000)
inline int32 eventInstructionBudget = LEGACY_EVENT_INSTRUCTION_BUDGET;

} // namespace Legacy
} // namespace Zelk
