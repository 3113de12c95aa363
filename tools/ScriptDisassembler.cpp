// Lists a legacy script store as readable instructions, event by event and function by function.
#include "ScriptDisassembler.hpp"

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptCompiler.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/scripts/CompilerV3.hpp"
#include "legacy/v3/scripts/ScriptTableV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/CompilerV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"

#include <cstdarg>
#include <cstdio>
#include <iterator>

using namespace Zelk;

namespace
{

// One generation's vocabulary as the disassembler reads it; its store is the compiler generation's.
struct GenerationText {
    const Legacy::CompilerGeneration *gen;
    int32 opcodeCount;
    const char *(*opcodeName)(int32 opcode);
    int32 variableCount;
    const char *(*variableName)(int32 id);
    int32 opEnd, opReturn;
    // The opcodes that open a structure with a jump record as their first operand: the ifs, the
    // whiles, switch and (v4) the foreach loops.
    bool (*opensStructure)(int32 opcode);
};

namespace OpsV3
{
using namespace Legacy::v3;
bool OpensStructure(int32 op)
{
    return (op >= OP_IF_EQUAL && op <= OP_IF_NOT_EQUAL) || (op >= OP_W_EQUAL && op <= OP_W_NOT_EQUAL) || op == OP_SWITCH;
}
} // namespace OpsV3

namespace OpsV4
{
using namespace Legacy::v4;
bool OpensStructure(int32 op)
{
    return (op >= OP_IF_EQUAL && op <= OP_IF_NOT_EQUAL) || (op >= OP_W_EQUAL && op <= OP_W_NOT_EQUAL) || op == OP_SWITCH || op == OP_FOR_EACH_ACTIVE
           || op == OP_FOR_EACH_ALL;
}
} // namespace OpsV4

GenerationText TextOf(int32 version)
{
    if (version == 3)
        return { &Legacy::v3::compilerGeneration, LEGACY_V3_OPCODE_COUNT, [](int32 op) { return (const char *)Legacy::v3::functions[op].name; },
                 LEGACY_V3_VARIABLE_COUNT, [](int32 id) { return (const char *)Legacy::v3::variableNames[id]; }, Legacy::v3::OP_END,
                 Legacy::v3::OP_END_FUNCTION, OpsV3::OpensStructure };
    return { &Legacy::v4::compilerGeneration, LEGACY_V4_OPCODE_COUNT, [](int32 op) { return (const char *)Legacy::v4::functions[op].name; },
             LEGACY_V4_VARIABLE_COUNT, [](int32 id) { return (const char *)Legacy::v4::variableNames[id]; }, Legacy::v4::OP_END,
             Legacy::v4::OP_RETURN, OpsV4::OpensStructure };
}

std::string Format(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string Format(const char *format, ...)
{
    char text[0x200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

int32 CodeWord(const GenerationText &s, int64 at) { return at >= 0 && at < LEGACY_SCRIPTCODE_SIZE ? s.gen->store->scriptCode[at] : 0; }
int32 JumpWord(const GenerationText &s, int64 at) { return at >= 0 && at < LEGACY_JUMPTABLE_SIZE ? s.gen->store->jumpTable[at] : 0; }

// One operand at `pc`: its text, and how many words it took (0 when it runs off the code).
std::string OperandText(const GenerationText &s, int32 pc, int32 *words)
{
    const Legacy::CompilerGeneration &g = *s.gen;
    int32 kind = CodeWord(s, pc);
    *words     = 0;
    if (kind == Legacy::SCRIPTOPERAND_INTEGER) {
        *words = 2;
        return std::to_string(CodeWord(s, pc + 1));
    }
    if (kind == Legacy::SCRIPTOPERAND_STRING) {
        if (pc < 0 || pc >= LEGACY_SCRIPTCODE_SIZE)
            return "?";
        char text[0x400];
        *words = Legacy::UnpackStringOperand(g.store->scriptCode + pc, LEGACY_SCRIPTCODE_SIZE - pc, text, sizeof(text));
        return *words ? "\"" + std::string(text) + "\"" : "?";
    }
    if (kind != Legacy::SCRIPTOPERAND_VARIABLE)
        return Format("?%d", kind);

    int32 form = CodeWord(s, pc + 1);
    int32 id   = 0;
    std::string index;
    if (form == Legacy::SCRIPTINDEX_NONE) {
        id     = CodeWord(s, pc + 2);
        *words = 3;
    }
    else {
        int32 source = CodeWord(s, pc + 2);
        int32 value  = CodeWord(s, pc + 3);
        id           = CodeWord(s, pc + 4);
        *words       = 5;
        std::string text = source == Legacy::SCRIPTINDEX_CONSTANT ? std::to_string(value)
                           : value >= 0 && value < g.registerCount ? g.registerNames[value]
                                                                     : Format("register%d", value);
        const char *sign = form == Legacy::SCRIPTINDEX_ADD ? "+" : form == Legacy::SCRIPTINDEX_SUBTRACT ? "-" : "";
        index            = "[" + std::string(sign) + text + "]";
    }
    std::string name = id >= 0 && id < s.variableCount && s.variableName(id)[0] ? s.variableName(id) : Format("variable%d", id);
    return name + index;
}

// The words of the jump record an opening statement names.
std::string RecordText(const GenerationText &s, int32 jumpStart, int32 record, bool isSwitch)
{
    int64 at = (int64)jumpStart + record;
    if (!isSwitch)
        return Format("  -> [%d, %d]", JumpWord(s, at), JumpWord(s, at + 1));
    int32 low = JumpWord(s, at), high = JumpWord(s, at + 1);
    std::string text = Format("  -> cases %d..%d default %d end %d", low, high, JumpWord(s, at + 2), JumpWord(s, at + 3));
    if (high >= low && (int64)high - low < 0x400) {
        text += " [";
        for (int64 v = 0; v <= (int64)high - low; ++v) text += (v ? ", " : "") + std::to_string(JumpWord(s, at + 4 + v));
        text += "]";
    }
    return text;
}

} // namespace

std::string Zelk::DisassembleEntry(int32_t version, int32_t codeStart, int32_t jumpStart, bool function)
{
    GenerationText s = TextOf(version);
    const Legacy::CompilerGeneration &g = *s.gen;
    std::string out;
    int32 depth = 0;
    int32 pc    = codeStart;
    for (int32 count = 0; count < LEGACY_SCRIPTCODE_SIZE && pc >= 0 && pc < LEGACY_SCRIPTCODE_SIZE; ++count) {
        int32 opcode = CodeWord(s, pc);
        if (opcode < 0 || opcode >= s.opcodeCount) {
            out += Format("%5d: ?%d\n", pc - codeStart, opcode);
            break;
        }
        bool opens  = s.opensStructure(opcode);
        bool closes = opcode == g.opEndIf || opcode == g.opLoop || opcode == g.opEndSwitch || (g.opNext >= 0 && opcode == g.opNext);
        bool middle = opcode == g.opElse;
        if ((closes || middle) && depth > 0)
            depth -= 1;

        std::string line = s.opcodeName(opcode);
        int32 size       = g.opcodeSize(opcode);
        int32 at         = pc + 1;
        int32 firstInt   = 0;
        bool ok          = true;
        if (size > 0) {
            line += "(";
            for (int32 o = 0; o < size; ++o) {
                int32 words = 0;
                std::string operand = OperandText(s, at, &words);
                if (!words) {
                    ok = false;
                    break;
                }
                // The record of a structure is the first operand (the switch's too).
                if (o == 0 && CodeWord(s, at) == Legacy::SCRIPTOPERAND_INTEGER)
                    firstInt = CodeWord(s, at + 1);
                line += (o ? ", " : "") + operand;
                at += words;
            }
            line += ")";
        }
        if (opens)
            line += RecordText(s, jumpStart, firstInt, opcode == g.opSwitch);
        out += Format("%5d: %*s", pc - codeStart, depth * 2, "") + line + "\n";
        if (!ok)
            break;
        if (opens || middle)
            depth += 1;
        pc = at;
        if (opcode == s.opEnd || (function && opcode == s.opReturn && depth == 0))
            break;
    }
    return out;
}

namespace
{

// How a function is named in the listing: v4 functions carry their access.
std::string FunctionLabel(int32 f, const Legacy::v3::ScriptFunction &function) { return Format("function %d %s", f, function.name); }
std::string FunctionLabel(int32 f, const Legacy::v4::ScriptFunction &function)
{
    const char *access = function.access == 1 ? "public" : function.access == 2 ? "private" : "reserved";
    return Format("function %d %s (%s)", f, function.name, access);
}

template <typename Generation> std::string StoreListing(const Legacy::ScriptStore<Generation> &store, int32 version)
{
    std::string out;
    auto entryText = [&](const std::string &what, const Legacy::ScriptEntryPoint &entry, bool function) {
        if (entry.scriptCodePtr == LEGACY_EMPTY_CODE_PTR)
            return;
        out += Format("%s at %d, jump %d:\n", what.c_str(), entry.scriptCodePtr, entry.jumpTablePtr);
        out += Zelk::DisassembleEntry(version, entry.scriptCodePtr, entry.jumpTablePtr, function);
    };

    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        for (size_t e = 0; e < std::size(Generation::events); ++e)
            entryText(Format("type %d %s %s", t, store.typeNames[t], Generation::eventNames[e]), store.objectScriptList[t].*Generation::events[e], false);
    }
    for (int32 f = 0; f < store.scriptFunctionCount && f < LEGACY_FUNCTION_COUNT; ++f)
        entryText(FunctionLabel(f, store.scriptFunctionList[f]), store.scriptFunctionList[f].entryPoint, true);
    return out;
}

} // namespace

std::string Zelk::DisassembleStore(int32_t version)
{
    return version == 3 ? StoreListing(Legacy::v3::state.scriptStore, version) : StoreListing(Legacy::v4::state.scriptStore, version);
}
