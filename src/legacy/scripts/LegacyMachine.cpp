// The frame's share of script work both machines draw on, and the lines of events that ran away.

#include "legacy/scripts/LegacyMachine.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <cstring>
#include <time.h>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace
{

// Bit `event` of entry `type`: that type's event was logged as a runaway, or as ended by bad code,
// since the last stage load.
uint8 runawayLogged[LEGACY_OBJECTTYPE_COUNT];
uint8 flowLogged[LEGACY_OBJECTTYPE_COUNT];

// Whether the line of `type`'s `event` in `logged` is still to be written; marks it written.
bool FirstOfEvent(uint8 *logged, int32 *type, uint8 event)
{
    if ((uint32)*type >= LEGACY_OBJECTTYPE_COUNT)
        *type = 0;
    const uint8 bit = (uint8)(1u << (event & 7));
    if (logged[*type] & bit)
        return false;
    logged[*type] |= bit;
    return true;
}

} // namespace

int64 Legacy::SteadyClockNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64)now.tv_sec * 1000000000 + now.tv_nsec;
}

void Legacy::BeginScriptFrame()
{
    ScriptFrameMeter &frame = scriptFrameMeter;
    const int64 now         = frame.clock();
    if (!frame.reporting || now < frame.reportStart) {
        frame.reporting   = true;
        frame.reportStart = now;
        frame.frames = frame.spentFrames = 0;
    }
    else if (now - frame.reportStart >= LEGACY_FRAME_REPORT_PERIOD) {
        if (frame.spentFrames)
            PrintLog(PRINT_NORMAL, "Scripts spent their frame's share of work in %d of %d frames over %.2f seconds", frame.spentFrames, frame.frames,
                     (double)(now - frame.reportStart) / 1e9);
        frame.reportStart = now;
        frame.frames = frame.spentFrames = 0;
    }
    frame.inFrame = true;
    BeginScriptShare();
}

void Legacy::EndScriptFrame()
{
    ScriptFrameMeter &frame = scriptFrameMeter;
    if (frame.inFrame) {
        ++frame.frames;
        frame.spentFrames += frame.spent;
    }
    frame.inFrame = false;
    BeginScriptShare();
}

void Legacy::LogRunawayEvent(const char *generation, int32 type, const char *typeName, uint8 event, const char *eventName, int32 pc, const char *fault)
{
    if (!FirstOfEvent(runawayLogged, &type, event))
        return;
    PrintLog(PRINT_NORMAL, "%s script of object type %d (%s) ended at code position %d in its %s event: %s", generation, type, typeName, pc, eventName,
             fault);
}

void Legacy::LogFlowFault(const char *generation, int32 type, const char *typeName, uint8 event, int32 pc, const char *fault)
{
    if (FirstOfEvent(flowLogged, &type, event))
        PrintLog(PRINT_NORMAL, "%s script of object type %d (%s) ended at code position %d: %s", generation, type, typeName, pc, fault);
}

void Legacy::ForgetRunawayEvents()
{
    memset(runawayLogged, 0, sizeof(runawayLogged));
    memset(flowLogged, 0, sizeof(flowLogged));
}
