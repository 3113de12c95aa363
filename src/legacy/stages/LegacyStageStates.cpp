// The stage state machine both generations run over their tables of states.

#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageLocal.hpp"
#include "scene/Collision.hpp"

namespace Zelk::Legacy
{
namespace
{

// The object lists of a paused frame, drawn without layers.
const int32 pausedListOrder[8] = { 0, 1, 2, 3, 4, 5, 7, 6 };

// List 7 is drawn before list 6, so the order must come from the table and not from a plain count.
// The lists go to whichever screen is selected, so the caller selects one first.
void DrawPausedLists(const StageLoopSteps &steps)
{
    for (int32 list : pausedListOrder) RunStageStep(steps.drawObjectList, list);
}

// The clock moves first, so the objects see this update's time, and the cameras run last, after
// the objects have moved. The parallax step is left to the caller: WORK_UPDATES adds it after each
// pass, WORK_UPDATE does not.
void RunningUpdate(const StageLoopSteps &steps)
{
    ProcessSceneTimer();
    RunStageStep(steps.processObjects);
    RunStageStep(steps.handleCameras);
}

// Leaves out ProcessSceneTimer, so the stage clock stands still while the cameras go on.
void FrozenUpdate(const StageLoopSteps &steps)
{
    RunStageStep(steps.processFrozenObjects);
    RunStageStep(steps.handleCameras);
}

// Runs no cameras: a state's list adds them through WORK_CAMERAS, or once per screen through
// WORK_SCREEN_DRAWS.
void TwoPlayerUpdate(const StageLoopSteps &steps)
{
    ProcessSceneTimer();
    RunStageStep(steps.process2PObjects);
}

// A list ends at WORK_END or after six entries, so a full list needs no terminator. WORK_END is 0,
// so a list left zero-filled does nothing.
void RunWork(const StageLoopSteps &steps, const uint8 *work)
{
    for (int32 w = 0; w < LEGACY_STAGE_WORK_COUNT && work[w] != WORK_END; ++w) {
        switch (work[w]) {
            case WORK_UPDATES:
                // The count is read once, before the first pass: a game speed of 3 gives three
                // updates, and a change made during them counts from the next reading.
                for (int32 u = StageUpdatesPerFrame(); u > 0; --u) {
                    RunningUpdate(steps);
                    RunStageStep(steps.processParallaxAutoScroll);
                }
                break;
            case WORK_UPDATE: RunningUpdate(steps); break;
            case WORK_PAUSED_UPDATES:
                for (int32 u = StageUpdatesPerFrame(); u > 0; --u) RunStageStep(steps.processPausedObjects);
                break;
            case WORK_PAUSED_OBJECTS: RunStageStep(steps.processPausedObjects); break;
            case WORK_FROZEN_UPDATES:
                for (int32 u = StageUpdatesPerFrame(); u > 0; --u) FrozenUpdate(steps);
                break;
            case WORK_FROZEN_UPDATE: FrozenUpdate(steps); break;
            case WORK_2P_UPDATES:
                for (int32 u = StageUpdatesPerFrame(); u > 0; --u) {
                    TwoPlayerUpdate(steps);
                    RunStageStep(steps.processParallaxAutoScroll);
                }
                break;
            case WORK_2P_UPDATE: TwoPlayerUpdate(steps); break;
            case WORK_CAMERAS: RunStageStep(steps.handleCameras); break;
            case WORK_PARALLAX: RunStageStep(steps.processParallaxAutoScroll); break;
            case WORK_DRAW: RunStageStep(steps.drawStageGFX); break;
            case WORK_SCREEN_DRAWS:
                for (int32 s = 0; s < StageScreenCount(); ++s) {
                    // The screen is selected before the cameras run, so that they and the drawing
                    // work on the same one.
                    SelectStageScreen(s);
                    RunStageStep(steps.handleCameras);
                    RunStageStep(steps.drawStageGFX);
                }
                // Later work and the next frame would otherwise stay on the last screen drawn.
                SelectStageScreen(0);
                break;
            case WORK_PAUSED_LISTS: DrawPausedLists(steps); break;
            case WORK_SCREEN_PAUSED_LISTS:
                for (int32 s = 0; s < StageScreenCount(); ++s) {
                    SelectStageScreen(s);
                    DrawPausedLists(steps);
                }
                SelectStageScreen(0);
                break;
            case WORK_SCREEN0: SelectStageScreen(0); break;
            case WORK_OVERLAYS: RunStageStep(steps.drawDebugOverlays); break;
            case WORK_FADE_RECT:
                if (fadeMode)
                    RunStageStep(steps.drawRectangle, 0, 0, SCREEN_XSIZE, LEGACY_SCREEN_YSIZE, (int32)fadeR, (int32)fadeG, (int32)fadeB, (int32)fadeA);
                break;
            // Clearing is a list entry of its own, so pieces placed ahead of it still see the
            // request set.
            case WORK_END_STEP: engine.frameStep = false; break;
            default: break;
        }
    }
}

} // namespace

void RunStageLoop(const StageLoop &loop)
{
    const StageLoopSteps &steps = *loop.steps;
    debugHitboxCount            = 0;
    // The unsigned compare also rejects negative modes: -1 becomes 4294967295, above any table
    // size.
    if ((uint32)stageMode >= (uint32)loop.stateCount)
        return;
    // Bound once for the frame: a stageMode changed by the Start test or the work takes effect on
    // the next call.
    const StageState &state = loop.states[stageMode];
    switch (state.kind) {
        case STAGESTATE_LOAD: loop.load(steps); break;
        case STAGESTATE_RUN:
            RunStagePrologue(steps, state.resetLimitedFade);
            StageStartTest(state.startTarget, state.pauseChannels);
            RunWork(steps, state.work);
            break;
        case STAGESTATE_STEP:
            RunStagePrologue(steps, state.resetLimitedFade);
            // Tested once per frame, because the test consumes the C press.
            RunWork(steps, StageAdvanceTest() ? state.work : state.idle);
            RunWork(steps, state.tail);
            // Runs after the work here, so a Start press overrides a stageMode the objects have
            // just set; in STAGESTATE_RUN the work comes later and has the last word.
            StageStartTest(state.startTarget, state.pauseChannels);
            break;
        default: break;
    }
}

} // namespace Zelk::Legacy
