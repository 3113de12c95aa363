#pragma once
// What both generations' script tables share: the record of how many entries each list of a table
// holds, which a generation counts from its own rows with LegacyScriptTableCounts.inc.

#include "core/Types.hpp"

namespace Zelk
{
namespace Legacy
{

// How many entries each list of a generation's table holds, counted from its rows, so that no count
// kept apart from the table can disagree with it. A v4 table lists built-in values, a v3 table
// built-in aliases; the other count stays 0.
struct ScriptTableCounts {
    int32 opcodes;
    int32 values;
    int32 aliases;
    int32 variables;
};

} // namespace Legacy
} // namespace Zelk
