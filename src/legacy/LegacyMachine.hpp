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

// One decoded operand as the write-back needs it: a variable's index form, its index term and its
// number, or nothing to write (integers, strings, unknown kinds).
struct OperandRecord {
    int32 variable; // -1: not a variable the machine knows
    int32 form;
    int32 source;
    int32 term;
};

// The index a variable operand addresses: the current entity's slot (form 0), the term itself (1),
// slot + term (2) or slot - term (3), unknown forms 0; the term is a constant or, when its source is
// 1, the array-position register the constant names (a register outside the file reads 0). The sums
// wrap: the tables reject whatever lands outside them.
inline int32 OperandIndex(const OperandRecord &record, const MachineTraits &traits, const int32 *arrayPosition, int32 slot)
{
    if (record.form == SCRIPTINDEX_NONE)
        return slot;
    int32 term = record.term;
    if (record.source == SCRIPTINDEX_REGISTER)
        term = (uint32)term < (uint32)traits.arrayPositionCount ? arrayPosition[term] : 0;
    switch (record.form) {
        case SCRIPTINDEX_ABSOLUTE: return term;
        case SCRIPTINDEX_ADD: return (int32)((uint32)slot + (uint32)term);
        case SCRIPTINDEX_SUBTRACT: return (int32)((uint32)slot - (uint32)term);
        default: return 0;
    }
}

// Decodes `count` operands from code[pc] into registers 0 to count - 1 and their records: a
// variable (kind word, index form, then either the variable number or the index source, the term
// and the number) is read through `read`, which leaves the register as it is for an index or number
// it refuses; an integer is stored; a string is copied into `text` (cut to the buffer) with its
// register left; an unknown kind takes one word. The variables of the operands whose bits are set in
// `outputs` are not read: the opcode assigns those registers whatever they held. Returns the position
// after the last operand, or -1 when the operands run past `end`.
template <typename ReadVariable>
inline int32 DecodeOperands(const int32 *code, int32 pc, int32 end, int32 count, const MachineTraits &traits, const int32 *arrayPosition,
                            int32 slot, int32 *registers, OperandRecord *records, char *text, uint32 outputs, ReadVariable read)
{
    for (int32 i = 0; i < count; ++i) {
        OperandRecord &record = records[i];
        record.variable       = -1;
        if (pc >= end)
            return -1;
        const int32 kind = code[pc];
        if (kind == SCRIPTOPERAND_VARIABLE) {
            if (pc + 3 > end)
                return -1;
            record.form = code[pc + 1];
            int32 variable;
            if (record.form >= SCRIPTINDEX_ABSOLUTE && record.form <= SCRIPTINDEX_SUBTRACT) {
                if (pc + 5 > end)
                    return -1;
                record.source = code[pc + 2];
                record.term   = code[pc + 3];
                variable      = code[pc + 4];
                pc += 5;
            }
            else {
                // Form 0 and unknown forms: the number follows the form.
                if (record.form != SCRIPTINDEX_NONE)
                    record.form = -1;
                variable = code[pc + 2];
                pc += 3;
            }
            if ((uint32)variable < (uint32)traits.variableCount) {
                record.variable = variable;
                if (!(outputs >> i & 1))
                    read(variable, OperandIndex(record, traits, arrayPosition, slot), &registers[i]);
            }
        }
        else if (kind == SCRIPTOPERAND_INTEGER) {
            if (pc + 2 > end)
                return -1;
            registers[i] = code[pc + 1];
            pc += 2;
        }
        else if (kind == SCRIPTOPERAND_STRING) {
            const int32 words = UnpackStringOperand(code + pc, end - pc, text, traits.textSize);
            if (!words)
                return -1;
            pc += words;
        }
        else {
            ++pc;
        }
    }
    return pc;
}

// Writes register i into every operand i that named a variable, in order. The index of each is
// computed afresh from `*slot` and `arrayPosition` as they are when it is reached, so an earlier
// write that moves the current entity or an array position moves the later ones.
template <typename WriteVariable>
inline void WriteBackOperands(const OperandRecord *records, int32 count, const MachineTraits &traits, const int32 *arrayPosition, const int32 *slot,
                              const int32 *registers, WriteVariable write)
{
    for (int32 i = 0; i < count; ++i) {
        if (records[i].variable >= 0)
            write(records[i].variable, OperandIndex(records[i], traits, arrayPosition, *slot), registers[i]);
    }
}

// Instructions one event may run before it is ended: far above any real script, so that only a
// script that never ends meets it. Benchmarks that time long synthetic events raise it.
#define LEGACY_EVENT_INSTRUCTION_BUDGET (10000000)
inline int32 eventInstructionBudget = LEGACY_EVENT_INSTRUCTION_BUDGET;

} // namespace Legacy
} // namespace Zelk
