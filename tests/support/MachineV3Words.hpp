#pragma once
// Hand-assembled v3 code for the machine's tests and benchmarks: instructions by opcode (OP_ names),
// with operands in the compiled word layout.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/scripts/ScriptTableV3.hpp"

#include <initializer_list>
#include <vector>

namespace ZelkTest
{

using Zelk::int32;

// A variable (a VAR_ name, or any number) without an index (the current object for object
// variables), or with a constant index; an integer.
inline std::vector<int32> Var(int32 id) { return { Zelk::Legacy::SCRIPTOPERAND_VARIABLE, Zelk::Legacy::SCRIPTINDEX_NONE, id }; }
inline std::vector<int32> VarAt(int32 id, int32 index)
{
    return { Zelk::Legacy::SCRIPTOPERAND_VARIABLE, Zelk::Legacy::SCRIPTINDEX_ABSOLUTE, Zelk::Legacy::SCRIPTINDEX_CONSTANT, index, id };
}
inline std::vector<int32> Int(int32 value) { return { Zelk::Legacy::SCRIPTOPERAND_INTEGER, value }; }

// An instruction's words: the opcode and its operands.
inline std::vector<int32> Op(Zelk::Legacy::v3::ScriptOpcodes opcode, std::initializer_list<std::vector<int32>> operands = {})
{
    std::vector<int32> words{ opcode };
    for (const std::vector<int32> &operand : operands) words.insert(words.end(), operand.begin(), operand.end());
    return words;
}
inline std::vector<int32> Words(std::initializer_list<std::vector<int32>> parts)
{
    std::vector<int32> words;
    for (const std::vector<int32> &part : parts) words.insert(words.end(), part.begin(), part.end());
    return words;
}

// Copies code and jump records into the store at the two starts. Words past the store's end are
// decoded each time they run.
inline void InstallV3(const std::vector<int32> &code, const std::vector<int32> &jumps, int32 codeStart, int32 jumpStart)
{
    for (size_t i = 0; i < code.size(); ++i) Zelk::Legacy::v3::state.scriptStore.scriptCode[codeStart + i] = code[i];
    for (size_t i = 0; i < jumps.size(); ++i) Zelk::Legacy::v3::state.scriptStore.jumpTable[jumpStart + i] = jumps[i];
}

// The same as a loader leaves them: the store's end covers them, so the machine keeps records of
// them, and it forgets what it decoded of the words they replace.
inline void LoadV3(const std::vector<int32> &code, const std::vector<int32> &jumps, int32 codeStart, int32 jumpStart)
{
    InstallV3(code, jumps, codeStart, jumpStart);
    int32 &end = Zelk::Legacy::v3::state.scriptStore.scriptCodePos;
    if (end < codeStart + (int32)code.size())
        end = codeStart + (int32)code.size();
    Zelk::Legacy::v3::ForgetDecodedScripts();
}

} // namespace ZelkTest
