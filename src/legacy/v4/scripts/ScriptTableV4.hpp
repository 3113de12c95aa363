#pragma once
// The v4 script opcodes and variables by name, numbered as ScriptTableV4.inc numbers them, and the
// number of entries in each of its lists.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyScriptTable.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v4
{

// How many entries each list of the table holds, counted from its rows.
#define LEGACY_SCRIPT_TABLE "legacy/v4/scripts/ScriptTableV4.inc"
#include "legacy/scripts/LegacyScriptTableCounts.inc"

enum ScriptOpcodes : int32 {
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) OP_##ident = number,
#include "legacy/v4/scripts/ScriptTableV4.inc"
};

// The same opcode numbers as members of one record (OpcodeNumbers::IDENT), for the code both
// generations share, which names an opcode through the record it is handed.
struct OpcodeNumbers {
    enum : int32 {
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) ident = number,
#include "legacy/v4/scripts/ScriptTableV4.inc"
    };
};

enum ScriptVariables : int32 {
#define LEGACY_VARIABLE(number, ident, name, meaning) VAR_##ident = number,
#include "legacy/v4/scripts/ScriptTableV4.inc"
};

} // namespace v4
} // namespace Legacy
} // namespace Zelk
