// The v4 generation's record and its start: the built-in script values.

#include "legacy/v4/StateV4.hpp"
#include "core/Types.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstring>

using namespace Zelk;

Legacy::v4::StateV4 Legacy::v4::state;

// The record is megabytes of zeroes and a few starting values. Those are set here, as the program
// starts, by code no compiler runs ahead of time (the empty asm statement): one that folded them into
// the program's image would write every zero of the record into the program file.
Legacy::v4::StateV4::StateV4()
{
    asm volatile("");
    memcpy(scriptValueList, builtinValues, sizeof(builtinValues));
}
