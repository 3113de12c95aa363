#pragma once
// The script meter: the record both script machines count their work in (the share an event draws
// on, the running instruction's work that grows with its operands, the line on frames that spent
// their share) and the drawers take their work from while an opcode runs, with the faults that end an
// event at its limits. The machine (LegacyMachine.hpp) owns it and says how the shares are given; it
// stands here so that a drawer reads one field without including the whole machine.

#include "core/Types.hpp"

namespace Zelk
{
namespace Legacy
{

// The faults that end an event that ran away, each logged once per object type and event: its own
// instruction budget; the frame's share of script work; a stage load's share, which its start-up
// events draw on together. Arrays, not pointers to literals: a fault is told apart by its address
// (IsRunawayFault), and an inline array has one address in every source file, where a copied literal
// need not.
inline constexpr char EVENT_BUDGET_FAULT[]  = "the event ran past its instruction budget";
inline constexpr char FRAME_CEILING_FAULT[] = "the frame's share of script work ran out";
inline constexpr char LOAD_CEILING_FAULT[]  = "the stage load's share of script work ran out";

struct ScriptFrameMeter {
    int64 unitsLeft; // of the share the running events draw on; far above any count outside a frame
    bool spent;      // the share is spent: the remaining events that draw on it run nothing
    const char *shareFault; // what ends an event when the share runs out (one of the faults above)
    // The line on frames that spent their share, at most once a report period.
    int64 (*clock)(); // monotonic nanoseconds
    int64 reportStart;
    int32 frames;
    int32 spentFrames;
    bool inFrame;   // between BeginScriptFrame and EndScriptFrame
    bool reporting; // reportStart is set
    int64 work;     // what the running instruction's growing work took, charged when it ends
    // What the drawers may still do while an opcode runs, in their units (TakeDrawWork in
    // legacy/presentation/LegacyDrawing.hpp): the loop gives them what is left of the share and
    // counts what they took; at any other time, no limit.
    int64 drawWorkLeft;
};

#define LEGACY_UNFRAMED_UNITS (INT64_MAX / 2)      // what an event outside a frame may spend: no ceiling
#define LEGACY_DRAW_WORK_UNLIMITED (INT64_MAX / 4) // what the drawers may do outside an opcode

int64 SteadyClockNanoseconds();
inline ScriptFrameMeter scriptFrameMeter = {
    LEGACY_UNFRAMED_UNITS, false, FRAME_CEILING_FAULT, SteadyClockNanoseconds, 0, 0, 0, false, false, 0, LEGACY_DRAW_WORK_UNLIMITED
};

} // namespace Legacy
} // namespace Zelk
