// The script tables of both generations (built from ScriptTableV3.inc and ScriptTableV4.inc), legacy
// name matching and the operand word formats shared by the compilers, the bytecode loader and the
// machines.

#include "legacy/scripts/LegacyScript.hpp"
#include "core/Types.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// Tables. Each list numbers its entries; the checks below hold every entry at the position its
// number names, so a line added, dropped or moved in a list fails the build instead of renumbering
// compiled code.

namespace
{

template <size_t N> constexpr bool NumberedInOrder(const int32 (&numbers)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (numbers[i] != (int32)i)
            return false;
    }
    return true;
}

constexpr int32 v3OpcodeNumbers[] = {
#define LEGACY_OPCODE(number, ident, name, operands, meaning) number,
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
constexpr int32 v4OpcodeNumbers[] = {
#define LEGACY_OPCODE(number, ident, name, operands, meaning) number,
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

static_assert(NumberedInOrder(v3OpcodeNumbers) && sizeof(v3OpcodeNumbers) / sizeof(int32) == LEGACY_V3_OPCODE_COUNT);
static_assert(NumberedInOrder(v3AliasNumbers) && sizeof(v3AliasNumbers) / sizeof(int32) == LEGACY_V3_BUILTIN_ALIASES);
static_assert(NumberedInOrder(v3VariableNumbers) && sizeof(v3VariableNumbers) / sizeof(int32) == LEGACY_V3_VARIABLE_COUNT);
static_assert(NumberedInOrder(v4OpcodeNumbers) && sizeof(v4OpcodeNumbers) / sizeof(int32) == LEGACY_V4_OPCODE_COUNT);
static_assert(NumberedInOrder(v4ValueNumbers) && sizeof(v4ValueNumbers) / sizeof(int32) == LEGACY_V4_BUILTIN_VALUES);
static_assert(NumberedInOrder(v4VariableNumbers) && sizeof(v4VariableNumbers) / sizeof(int32) == LEGACY_V4_VARIABLE_COUNT);

} // namespace

const Legacy::v3::FunctionInfo Legacy::v3::functions[LEGACY_V3_OPCODE_COUNT] = {
#define LEGACY_OPCODE(number, ident, name, operands, meaning) { name, operands },
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
const char Legacy::v3::variableNames[LEGACY_V3_VARIABLE_COUNT][0x20] = {
#define LEGACY_VARIABLE(number, ident, name, meaning) name,
#define LEGACY_VARIABLE_RESERVED(number) "",
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
// The built-in aliases; the entries after them start empty.
Legacy::v3::ScriptAlias Legacy::v3::aliases[LEGACY_V3_ALIAS_COUNT] = {
#define LEGACY_ALIAS(number, name, value) { name, value },
#include "legacy/v3/scripts/ScriptTableV3.inc"
};
int32 Legacy::v3::aliasCount = LEGACY_V3_BUILTIN_ALIASES;

const Legacy::v4::FunctionInfo Legacy::v4::functions[LEGACY_V4_OPCODE_COUNT] = {
#define LEGACY_OPCODE(number, ident, name, operands, meaning) { name, operands },
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
const char Legacy::v4::variableNames[LEGACY_V4_VARIABLE_COUNT][0x20] = {
#define LEGACY_VARIABLE(number, ident, name, meaning) name,
#define LEGACY_VARIABLE_RESERVED(number) "",
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
// The built-in values, all public; the entries after them start empty.
Legacy::v4::ScriptVariableInfo Legacy::v4::scriptValueList[LEGACY_V4_VALUE_COUNT] = {
#define LEGACY_VALUE(number, name, value) { 0, 1, name, value },
#include "legacy/v4/scripts/ScriptTableV4.inc"
};
int32 Legacy::v4::scriptValueListCount = LEGACY_V4_BUILTIN_VALUES;

// ---------------------------------------------------------------------------------------------
// Names

bool Legacy::NameMatches(const char *query, const char *stored, size_t storedSize)
{
    if (!query || !stored)
        return false;
    for (size_t i = 0; i < storedSize; ++i) {
        int32 q = (int8)query[i];
        int32 s = (int8)stored[i];
        if (q != s && q - s != 32 && s - q != 32)
            return false;
        if (!q)
            return true;
    }
    return false;
}

// The first entry whose 32-byte name matches; an empty name (a reserved number) never does, and
// neither does an empty query.
template <typename Entry, typename NameOf> static int32 FindByName(const char *name, const Entry *entries, int32 count, NameOf nameOf)
{
    if (!name || !name[0])
        return -1;
    for (int32 i = 0; i < count; ++i) {
        const char *entryName = nameOf(entries[i]);
        if (entryName[0] && Legacy::NameMatches(name, entryName, 0x20))
            return i;
    }
    return -1;
}

int32 Legacy::v3::FindOpcode(const char *name)
{
    return FindByName(name, functions, LEGACY_V3_OPCODE_COUNT, [](const FunctionInfo &f) { return f.name; });
}
int32 Legacy::v3::FindVariable(const char *name)
{
    typedef char Name[0x20];
    return FindByName(name, variableNames, LEGACY_V3_VARIABLE_COUNT, [](const Name &n) { return (const char *)n; });
}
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

// ---------------------------------------------------------------------------------------------
// Operand words

int32 Legacy::PackStringOperand(const char *text, int32 length, int32 *words, int32 capacity)
{
    if (!words || length < 0 || (length > 0 && !text))
        return 0;
    int32 total = StringOperandWords(length);
    if (total > capacity)
        return 0;

    words[0] = SCRIPTOPERAND_STRING;
    words[1] = length;
    for (int32 w = 2; w < total; ++w) words[w] = 0;
    // The characters and the closing quote, the first of each group of four in the top byte.
    for (int32 c = 0; c <= length; ++c) {
        uint32 byte = c < length ? (uint8)text[c] : (uint8)'"';
        uint32 &word = (uint32 &)words[2 + c / 4];
        word |= byte << (24 - 8 * (c % 4));
    }
    return total;
}

int32 Legacy::UnpackStringOperand(const int32 *words, int32 available, char *text, int32 textSize)
{
    if (!words || available < 2 || words[0] != SCRIPTOPERAND_STRING || words[1] < 0)
        return 0;
    int32 length = words[1];
    if ((int64)StringOperandWords(length) > available)
        return 0;
    int32 kept = 0;
    if (text && textSize > 0) {
        kept = length < textSize - 1 ? length : textSize - 1;
        for (int32 c = 0; c < kept; ++c) text[c] = (char)(((uint32)words[2 + c / 4] >> (24 - 8 * (c % 4))) & 0xFF);
        text[kept] = 0;
    }
    return StringOperandWords(length);
}

int32 Legacy::PackVariableOperand(int32 indexForm, int32 indexSource, int32 indexValue, int32 variableID, int32 *words, int32 capacity)
{
    if (!words)
        return 0;
    if (indexForm == SCRIPTINDEX_NONE) {
        if (capacity < 3)
            return 0;
        words[0] = SCRIPTOPERAND_VARIABLE;
        words[1] = SCRIPTINDEX_NONE;
        words[2] = variableID;
        return 3;
    }
    if (capacity < 5)
        return 0;
    words[0] = SCRIPTOPERAND_VARIABLE;
    words[1] = indexForm;
    words[2] = indexSource;
    words[3] = indexValue;
    words[4] = variableID;
    return 5;
}
