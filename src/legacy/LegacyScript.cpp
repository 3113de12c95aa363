// Legacy name matching and the compiler's number reader.

#include "Zelk.hpp"
#include "legacy/LegacyScript.hpp"

using namespace Zelk;

// Matches names without regard to ASCII letter case, and answers each number conversion with
// failure and a zero.
bool Legacy::NameMatches(const char *query, const char *stored, size_t storedSize)
{
    if (!query || !stored)
        return false;
    for (size_t i = 0; i < storedSize; ++i) {
        int32 q = (int8)query[i];
        int32 s = (int8)stored[i];
        // Letter cases lie 32 apart: 'A' is 65, 'a' is 97.
        if (q != s && q - s != 32 && s - q != 32)
            return false;
        if (!q)
            return true;
    }
    // No terminator within storedSize bytes means no match.
    return false;
}

bool32 Legacy::ConvertStringToInteger(const char *text, int32 *value)
{
    static bool logged = false;
    if (!logged) {
        PrintLog(PRINT_NORMAL, "Script numbers are not read in this build: \"%s\" and every later one read as 0", text ? text : "");
        logged = true;
    }
    if (value)
        *value = 0;
    return false;
}
