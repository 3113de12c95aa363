// The v4 script compiler's entry point. Stand-in: script text is not compiled.

#include "Zelk.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

void Legacy::v4::ParseScriptFile(char *path, int32 typeID)
{
    static bool logged = false;
    if (!logged) {
        PrintLog(PRINT_NORMAL, "v4 script text is not compiled in this build: Data/Scripts/%s (type %d) and every later script stay empty", path ? path : "", typeID);
        logged = true;
    }
}
