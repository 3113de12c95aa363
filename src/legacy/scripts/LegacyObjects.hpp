#pragma once
// What the object passes of both generations do alike: the test whether an entry point leads to
// code, and the start-up pass of a new stage, written once over a generation's record
// (ObjectsV3.cpp, ObjectsV4.cpp).

#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"

namespace Zelk
{
namespace Legacy
{

// Opcode 0 of both generations' tables, End: an entry point whose first word it is runs nothing.
#define LEGACY_OPCODE_END (0)

// Whether an entry point of the store whose code is `code` leads to code: its first word lies in the
// store and is an opcode past End.
inline bool HasCode(const int32 *code, const ScriptEntryPoint &entry)
{
    return (uint32)entry.scriptCodePtr < LEGACY_SCRIPTCODE_SIZE && code[entry.scriptCodePtr] > LEGACY_OPCODE_END;
}

// A generation's start-up record G provides:
//   scratchSlot, tempObjectRegister   the slot the start-up events run on (the first temporary one)
//                                     and the arrayPosition register that points at it
//   startupEvent                      the start-up event's number
//   state                             the generation's record: its scriptStore, objectEntityList,
//                                     scriptEng (the registers) and curObjectType (the running type)
//   Cursor()                          the record's running slot
//   ProcessScript(code, jump, event)  the generation's machine
//   Prepare()                         what else a new stage resets before the events run

// Runs every type's start-up event once for a new stage on the scratch slot, with the slot's type
// set to the type's, and records the script frames each type appends (none without a start-up
// event). The animation data and the script frames start empty; each start-up event runs under its
// instruction budget paid by work, within the load's bound (StartupShares, LegacyMachine.hpp), the
// frame's share waits until they are done, and the stage logs its runaway events afresh. Once the
// program has a stop signal the start-up events left do not run, so that a load whose events run
// away keeps the shut-down waiting for one event's budget at most.
template <typename G> void RunStartupPass()
{
    ForgetRunawayEvents();
    scriptFrameCount = 0;
    ClearAnimationData();
    G::state.scriptEng.arrayPosition[G::tempObjectRegister] = G::scratchSlot;
    G::Prepare();

    auto &scratch      = G::state.objectEntityList[G::scratchSlot];
    StartupShares load = BeginStartupShares();
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        auto &script           = G::state.scriptStore.objectScriptList[t];
        G::state.curObjectType = t;
        G::Cursor()            = G::scratchSlot;
        script.frameListOffset = scriptFrameCount;
        script.spriteSheetID   = 0;
        scratch.type           = (uint8)t;
        if (!stopSignal && HasCode(G::state.scriptStore.scriptCode, script.eventStartup)) {
            BeginStartupShare(load);
            G::ProcessScript(script.eventStartup.scriptCodePtr, script.eventStartup.jumpTablePtr, G::startupEvent);
            EndStartupShare(load);
            script.frameCount = scriptFrameCount - script.frameListOffset;
        }
        else {
            script.frameCount = 0;
        }
    }
    EndStartupShares(load);
    scratch.type           = 0;
    G::state.curObjectType = 0;
}

} // namespace Legacy
} // namespace Zelk
