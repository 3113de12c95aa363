// The v3 generation's record and its start: the built-in aliases.

#include "legacy/v3/StateV3.hpp"
#include "core/Types.hpp"
#include "legacy/v3/LegacyV3.hpp"

#include <cstring>

using namespace Zelk;

Legacy::v3::StateV3 Legacy::v3::state;

// The record is megabytes of zeroes and a few starting values. Those are set here, as the program
// starts, by code no compiler runs ahead of time (the empty asm statement): one that folded them into
// the program's image would write every zero of the record into the program file.
Legacy::v3::StateV3::StateV3()
{
    asm volatile("");
    memcpy(aliases, builtinAliases, sizeof(builtinAliases));
}
