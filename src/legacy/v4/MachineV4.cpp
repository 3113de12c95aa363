// The v4 script machine: its registers and the event runner. Stand-in: no event runs.

#include "Zelk.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

Legacy::v4::ScriptEngine Legacy::v4::scriptEng;

void Legacy::v4::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    static bool logged = false;
    if (!logged) {
        PrintLog(PRINT_NORMAL, "v4 script events do not run in this build: event %d at code %d and every later event are skipped", scriptEvent,
                 scriptCodeStart);
        logged = true;
    }
}
