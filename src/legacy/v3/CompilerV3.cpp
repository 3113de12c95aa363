// The v3 script compiler's entry point. Stand-in: script text is not compiled.

#include "Zelk.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;

void Legacy::v3::ParseScriptFile(char *path, int32 typeID)
{
    static bool logged = false;
    if (!logged) {
        PrintLog(PRINT_NORMAL, "v3 script text is not compiled in this build: Data/Scripts/%s (type %d) and every later script stay empty", path ? path : "", typeID);
        logged = true;
    }
}
