#pragma once
// The cases of the tests that hold a machine's own paths against the reference machine: each opcode
// the core computes (the rows its table marks ARITHMETIC, and the checks, ifs and whiles) with its
// operands placed each way the machine can run them, from values around zero and the ends of the
// words, in code that shows whether a block was entered.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <climits>
#include <vector>

namespace ZelkTest
{

using Zelk::int32;

// The opcodes of a script table that the core computes: the rows marked ARITHMETIC, then the checks,
// ifs and whiles, by their identifiers in the generation's OpcodeNumbers record Op. `rows` is the
// table's include with LEGACY_OPCODE defined as COMPUTED_OPCODE_ROW.
struct ComputedOpcodeRow {
    int32 number;
    bool arithmetic;
};
#define COMPUTED_OPCODE_ARITHMETIC     true
#define COMPUTED_OPCODE_NOT_ARITHMETIC false
#define COMPUTED_OPCODE_ROW(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) { number, COMPUTED_OPCODE_##arithmetic },
template <typename Op, size_t Count> std::vector<int32> ComputedOpcodes(const ComputedOpcodeRow (&rows)[Count])
{
    std::vector<int32> opcodes;
    for (const ComputedOpcodeRow &row : rows) {
        if (row.arithmetic)
            opcodes.push_back(row.number);
    }
    opcodes.insert(opcodes.end(), { Op::CHECK_EQUAL, Op::CHECK_GREATER, Op::CHECK_LOWER, Op::CHECK_NOT_EQUAL, Op::IF_EQUAL, Op::IF_GREATER,
                                    Op::IF_GREATER_OR_EQUAL, Op::IF_LOWER, Op::IF_LOWER_OR_EQUAL, Op::IF_NOT_EQUAL, Op::W_EQUAL, Op::W_GREATER,
                                    Op::W_GREATER_OR_EQUAL, Op::W_LOWER, Op::W_LOWER_OR_EQUAL, Op::W_NOT_EQUAL });
    return opcodes;
}

// How an instruction's operands stand: all in registers (a path that reads their words without the
// slot), all fields of the current entity (the path through the slot), registers and fields by turns
// (the same path with its result in a register), or fields named through an index register (the
// general way).
enum OperandPlacing {
    PLACED_IN_REGISTERS,
    PLACED_IN_FIELDS,
    PLACED_BY_TURNS,
    PLACED_BY_INDEX,
    PLACED_COUNT,
};

// The variables of a generation that the cases use: its first registers and the current entity's
// first fields (one for each operand), the index register that names the current entity's slot, and
// the register the code sets when it runs on past the instruction.
struct CaseVariables {
    int32 firstRegister, firstField, indexRegister, marker;
};

// Whether operand k of a placing is a field of the current entity, and its words.
inline bool PlacedInField(int32 placing, int32 k) { return placing == PLACED_IN_FIELDS || placing == PLACED_BY_INDEX || (placing == PLACED_BY_TURNS && k % 2); }
inline std::vector<int32> PlacedOperand(const CaseVariables &vars, int32 placing, int32 k)
{
    using namespace Zelk::Legacy;
    const int32 v = PlacedInField(placing, k) ? vars.firstField + k : vars.firstRegister + k;
    if (placing == PLACED_BY_INDEX)
        return { SCRIPTOPERAND_VARIABLE, SCRIPTINDEX_ABSOLUTE, SCRIPTINDEX_REGISTER, vars.indexRegister, v };
    return { SCRIPTOPERAND_VARIABLE, SCRIPTINDEX_NONE, v };
}

// The values the compared operands start from: below, equal to and above each other, around zero and
// at the ends of the words, with shift counts past 31.
constexpr int32 caseValues[][2] = { { -7, 3 }, { INT_MIN, -1 }, { 5, 0 }, { 0x12345678, 33 }, { 2, 2 }, { INT_MAX, INT_MIN } };
constexpr int32 caseValueCount = sizeof(caseValues) / sizeof(caseValues[0]);

// The value of operand k of an opcode of `count` operands in case s. An opcode of three operands is a
// block opcode: its first names block 2s, whose record the case's jumps give, and the other two are
// compared.
inline int32 CaseValue(int32 count, int32 s, int32 k)
{
    if (count == 3)
        return k == 0 ? 2 * s : caseValues[s][k - 1];
    return caseValues[s][k];
}

// The code of a case: the instruction, then `equalOpcode` setting the marker to 1 and `endOpcode`.
// *past is where the end stands: both entries of every block record lead there (CaseJumps), so the
// marker says whether the instruction went on into its block.
inline std::vector<int32> CaseCode(const CaseVariables &vars, int32 op, int32 count, int32 placing, int32 equalOpcode, int32 endOpcode, int32 *past)
{
    using namespace Zelk::Legacy;
    std::vector<int32> code{ op };
    for (int32 k = 0; k < count; ++k) {
        const std::vector<int32> operand = PlacedOperand(vars, placing, k);
        code.insert(code.end(), operand.begin(), operand.end());
    }
    code.insert(code.end(), { equalOpcode, SCRIPTOPERAND_VARIABLE, SCRIPTINDEX_NONE, vars.marker, SCRIPTOPERAND_INTEGER, 1 });
    *past = (int32)code.size();
    code.push_back(endOpcode);
    return code;
}
inline std::vector<int32> CaseJumps(int32 past) { return std::vector<int32>(2 * caseValueCount, past); }

// Puts case s's values where a placing's operands read them: the registers or the current entity's
// fields.
inline void SetCaseValues(int32 count, int32 placing, int32 s, int32 *registers, int32 *fields)
{
    for (int32 k = 0; k < count; ++k) (PlacedInField(placing, k) ? fields : registers)[k] = CaseValue(count, s, k);
}

} // namespace ZelkTest
