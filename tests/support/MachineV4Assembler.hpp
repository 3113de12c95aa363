#pragma once
// Hand-assembled v4 code for the machine's tests and benchmarks: opcodes and variables by name,
// operands in the compiled word layout, block records placed by the test, and the code installed
// into the script store at a chosen position.

#include "core/CoreHooks.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/scripts/ScriptTableV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"
#include "scene/Object.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZelkTest
{

using Zelk::int32;
using Zelk::Legacy::v4::ScriptOpcodes;
using Zelk::Legacy::v4::ScriptVariables;

struct Operand {
    std::vector<int32> words;
};

// A variable without an index (the current entity for object variables).
inline Operand V(ScriptVariables v) { return { { Zelk::Legacy::SCRIPTOPERAND_VARIABLE, Zelk::Legacy::SCRIPTINDEX_NONE, v } }; }
// v[n], v[+n], v[-n] with a constant; the same with the array-position register `reg`.
inline Operand VAt(ScriptVariables v, int32 n)
{
    return { { Zelk::Legacy::SCRIPTOPERAND_VARIABLE, Zelk::Legacy::SCRIPTINDEX_ABSOLUTE, Zelk::Legacy::SCRIPTINDEX_CONSTANT, n, v } };
}
inline Operand VPlus(ScriptVariables v, int32 n)
{
    return { { Zelk::Legacy::SCRIPTOPERAND_VARIABLE, Zelk::Legacy::SCRIPTINDEX_ADD, Zelk::Legacy::SCRIPTINDEX_CONSTANT, n, v } };
}
inline Operand VMinus(ScriptVariables v, int32 n)
{
    return { { Zelk::Legacy::SCRIPTOPERAND_VARIABLE, Zelk::Legacy::SCRIPTINDEX_SUBTRACT, Zelk::Legacy::SCRIPTINDEX_CONSTANT, n, v } };
}
inline Operand VReg(ScriptVariables v, int32 form, int32 reg) { return { { Zelk::Legacy::SCRIPTOPERAND_VARIABLE, form, Zelk::Legacy::SCRIPTINDEX_REGISTER, reg, v } }; }
// A variable operand by number, for numbers no name reaches.
inline Operand VNumber(int32 id) { return { { Zelk::Legacy::SCRIPTOPERAND_VARIABLE, Zelk::Legacy::SCRIPTINDEX_NONE, id } }; }
inline Operand I(int32 value) { return { { Zelk::Legacy::SCRIPTOPERAND_INTEGER, value } }; }
inline Operand S(const char *text)
{
    const int32 length = (int32)strlen(text);
    std::vector<int32> words(Zelk::Legacy::StringOperandWords(length));
    Zelk::Legacy::PackStringOperand(text, length, words.data(), (int32)words.size());
    return { words };
}

struct ScriptAssembler {
    std::vector<int32> code;  // positions relative to the code start
    std::vector<int32> jumps; // positions relative to the jump-table start

    // Appends an instruction; the operand count must be the opcode's.
    ScriptAssembler &Op(ScriptOpcodes op, std::initializer_list<Operand> operands = {})
    {
        if ((Zelk::uint32)op >= LEGACY_V4_OPCODE_COUNT || Zelk::Legacy::v4::functions[op].opcodeSize != (int32)operands.size())
            throw std::runtime_error(std::string("bad v4 instruction ") + std::to_string(op));
        code.push_back(op);
        for (const Operand &operand : operands) code.insert(code.end(), operand.words.begin(), operand.words.end());
        return *this;
    }
    int32 Here() const { return (int32)code.size(); }
    // Reserves a block record of `words` entries and returns its id.
    int32 Block(int32 words)
    {
        const int32 b = (int32)jumps.size();
        jumps.resize(jumps.size() + words, 0);
        return b;
    }
    void Mark(int32 b, int32 field, int32 position) { jumps[b + field] = position; }

    // Copies the words into the store at the two starts, as a loader does: the store's end covers them
    // and the machine forgets what it decoded of the words they replace.
    void Install(int32 codeStart, int32 jumpStart) const
    {
        for (size_t i = 0; i < code.size(); ++i) Zelk::Legacy::v4::state.scriptStore.scriptCode[codeStart + i] = code[i];
        for (size_t i = 0; i < jumps.size(); ++i) Zelk::Legacy::v4::state.scriptStore.jumpTable[jumpStart + i] = jumps[i];
        Zelk::Legacy::v4::state.scriptStore.scriptCodePos = std::max(Zelk::Legacy::v4::state.scriptStore.scriptCodePos, codeStart + (int32)code.size());
        Zelk::Legacy::v4::ForgetDecodedScripts();
    }
};

// Empties the store, the entities, the lists and the registers, as a fresh stage leaves them.
inline void ResetMachineV4()
{
    using namespace Zelk::Legacy::v4;
    memset(state.scriptStore.scriptCode, 0, sizeof(state.scriptStore.scriptCode));
    memset(state.scriptStore.jumpTable, 0, sizeof(state.scriptStore.jumpTable));
    memset(state.objectEntityList, 0, sizeof(state.objectEntityList));
    memset(state.objectTypeGroupList, 0, sizeof(state.objectTypeGroupList));
    memset(state.processObjectFlag, 0, sizeof(state.processObjectFlag));
    memset(Zelk::Legacy::drawListEntries, 0, sizeof(Zelk::Legacy::drawListEntries));
    memset(state.scriptStore.scriptFunctionList, 0, sizeof(state.scriptStore.scriptFunctionList));
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        state.scriptStore.objectScriptList[t] = ObjectScript{};
        state.scriptStore.objectScriptList[t].eventUpdate = state.scriptStore.objectScriptList[t].eventDraw = state.scriptStore.objectScriptList[t].eventStartup = { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR };
    }
    state.scriptEng = ScriptEngine{};
    for (int32 &entry : state.scriptStore.foreachStack) entry = -1;
    state.objectEntityPos = 0;
    state.scriptStore.scriptCodePos   = 0;
    ForgetDecodedScripts();
    Zelk::Legacy::ForgetRunawayEvents();
}

// Where the tests put an event's code and jump records.
#define TEST_CODE_START (100)
#define TEST_JUMP_START (10)

// Runs the code as event `event` of the entity in `slot`.
inline void RunEvent(const ScriptAssembler &a, Zelk::uint8 event = 0, int32 slot = 0)
{
    a.Install(TEST_CODE_START, TEST_JUMP_START);
    Zelk::Legacy::v4::state.objectEntityPos = slot;
    Zelk::Legacy::v4::ProcessScript(TEST_CODE_START, TEST_JUMP_START, event);
}

// Every line logged while it lives.
struct LogCapture {
    static inline std::vector<std::string> *lines = nullptr;
    Zelk::LogScreenEffect previous;
    std::vector<std::string> captured;
    LogCapture() : previous(Zelk::coreHooks.logScreenEffect)
    {
        lines                 = &captured;
        Zelk::coreHooks.logScreenEffect = [](Zelk::int32 mode, const char *line) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines->push_back(text);
        };
    }
    ~LogCapture()
    {
        Zelk::coreHooks.logScreenEffect = previous;
        lines                 = nullptr;
    }
};

} // namespace ZelkTest
