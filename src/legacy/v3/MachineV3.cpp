// The v3 script machine: its registers and the event runner. Stand-in: no event runs.

#include "Zelk.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;

Legacy::v3::ScriptEngine Legacy::v3::scriptEng;
char Legacy::v3::scriptText[LEGACY_V3_SCRIPTTEXT_SIZE];

void Legacy::v3::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    static bool logged = false;
    if (!logged) {
        PrintLog(PRINT_NORMAL, "v3 script events do not run in this build: event %d at code %d and every later event are skipped", scriptEvent,
                 scriptCodeStart);
        logged = true;
    }
}
