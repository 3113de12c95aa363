// The v4 script tables built from ScriptTableV4.inc (the opcodes, variables and built-in
// values), their numbering checks, and the look-up of an opcode or variable by its source name.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

// Each list numbers its entries; the checks hold every entry at the position its number names.
namespace
{

constexpr int32 v4OpcodeNumbers[] = {
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) number,
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
constexpr int32 v4ValueNumbers[] = {
#define LEGACY_VALUE(number, name, value) number,
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
constexpr int32 v4VariableNumbers[] = {
#define LEGACY_VARIABLE(number, ident, name, meaning) number,
#define LEGACY_VARIABLE_RESERVED(number) number,
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
static_assert(Legacy::NumberedInOrder(v4OpcodeNumbers) && sizeof(v4OpcodeNumbers) / sizeof(int32) == LEGACY_V4_OPCODE_COUNT);
static_assert(Legacy::NumberedInOrder(v4ValueNumbers) && sizeof(v4ValueNumbers) / sizeof(int32) == LEGACY_V4_BUILTIN_VALUES);
static_assert(Legacy::NumberedInOrder(v4VariableNumbers) && sizeof(v4VariableNumbers) / sizeof(int32) == LEGACY_V4_VARIABLE_COUNT);

} // namespace

const Legacy::v4::FunctionInfo Legacy::v4::functions[LEGACY_V4_OPCODE_COUNT] = {
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) { name, operands },
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
const char Legacy::v4::variableNames[LEGACY_V4_VARIABLE_COUNT][0x20] = {
#define LEGACY_VARIABLE(number, ident, name, meaning) name,
#define LEGACY_VARIABLE_RESERVED(number) "",
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
// All public.
const Legacy::v4::ScriptVariableInfo Legacy::v4::builtinValues[LEGACY_V4_BUILTIN_VALUES] = {
#define LEGACY_VALUE(number, name, value) { 0, 1, name, value },
#include "legacy/v4/scripts/ScriptTableV4.inc"
};

int32 Legacy::v4::FindOpcode(const char *name)
{
    // Opcode names hold up to 47 characters: the whole field takes part.
    if (!name || !name[0])
        return -1;
    for (int32 i = 0; i < LEGACY_V4_OPCODE_COUNT; ++i) {
        if (NameMatches(name, functions[i].name, sizeof(functions[i].name)))
            return i;
    }
    return -1;
}

int32 Legacy::v4::FindVariable(const char *name)
{
    typedef char Name[0x20];
    return FindByName(name, variableNames, LEGACY_V4_VARIABLE_COUNT, [](const Name &n) { return (const char *)n; });
}
