// The v3 script tables built from ScriptTableV3.inc (the opcodes, variables and built-in aliases),
// their numbering checks, and the look-up of an opcode or variable by its source name.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;

// Each list numbers its entries; the checks hold every entry at the position its number names.
namespace
{

constexpr int32 v3OpcodeNumbers[] = {
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) number,
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
constexpr int32 v3AliasNumbers[] = {
#define LEGACY_ALIAS(number, name, value) number,
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
constexpr int32 v3VariableNumbers[] = {
#define LEGACY_VARIABLE(number, ident, name, meaning) number,
#define LEGACY_VARIABLE_RESERVED(number) number,
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
static_assert(Legacy::NumberedInOrder(v3OpcodeNumbers) && sizeof(v3OpcodeNumbers) / sizeof(int32) == LEGACY_V3_OPCODE_COUNT);
static_assert(Legacy::NumberedInOrder(v3AliasNumbers) && sizeof(v3AliasNumbers) / sizeof(int32) == LEGACY_V3_BUILTIN_ALIASES);
static_assert(Legacy::NumberedInOrder(v3VariableNumbers) && sizeof(v3VariableNumbers) / sizeof(int32) == LEGACY_V3_VARIABLE_COUNT);

} // namespace

const Legacy::v3::FunctionInfo Legacy::v3::functions[LEGACY_V3_OPCODE_COUNT] = {
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) { name, operands },
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
const char Legacy::v3::variableNames[LEGACY_V3_VARIABLE_COUNT][0x20] = {
#define LEGACY_VARIABLE(number, ident, name, meaning) name,
#define LEGACY_VARIABLE_RESERVED(number) "",
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
const Legacy::v3::ScriptAlias Legacy::v3::builtinAliases[LEGACY_V3_BUILTIN_ALIASES] = {
#define LEGACY_ALIAS(number, name, value) { name, value },
#include "legacy/v3/scripts/ScriptTableV3.inc"
};

int32 Legacy::v3::FindOpcode(const char *name)
{
    return FindByName(name, functions, LEGACY_V3_OPCODE_COUNT, [](const FunctionInfo &f) { return f.name; });
}

int32 Legacy::v3::FindVariable(const char *name)
{
    typedef char Name[0x20];
    return FindByName(name, variableNames, LEGACY_V3_VARIABLE_COUNT, [](const Name &n) { return (const char *)n; });
}
