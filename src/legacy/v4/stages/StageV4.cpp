// The v4 stage loop: load, running, paused, frozen, two-player and their single-step states.

#include "Zelk.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/stages/LegacyStageShared.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

int32 Legacy::v4::cameraShift   = 0;
int32 Legacy::v4::cameraLockedY = 0;

namespace Zelk::Legacy
{
namespace
{

using enum v4::StageStates;

const int32 pausedListOrder[8] = { 0, 1, 2, 3, 4, 5, 7, 6 };

void DrawPausedLists(const StageLoopSteps &steps)
{
    for (int32 list : pausedListOrder) RunStageStep(steps.drawObjectList, list);
}

void LoadStateV4(const StageLoopSteps &steps)
{
    ResetStagePalette();
    for (TextMenu &menu : gameMenu) menu.visibleRowOffset = 0;
    videoSettings.dimLimit = (uint32)(videoSettings.refreshRate * 300);
    InitCameras();
    fadeMode          = 0;
    v4::cameraShift   = 0;
    v4::cameraLockedY = 0;
    xScrollOffset     = 0;
    yScrollOffset     = 0;
    cameraShakeX      = 0;
    cameraShakeY      = 0;
    vertexCount       = 0;
    faceCount         = 0;
    frameCounter      = 0;
    pauseEnabled      = 0;
    timeEnabled       = 0;
    stageMilliseconds = 0;
    stageSeconds      = 0;
    stageMinutes      = 0;
    stageMode         = V4STAGE_RUNNING;
    RescanChangedMods();
    ResetBackgroundSettings();
    RunStageStep(steps.loadStageFiles);
}

void RunningUpdate(const StageLoopSteps &steps)
{
    ProcessSceneTimer();
    RunStageStep(steps.processObjects);
    RunStageStep(steps.handleCameras);
}

void FrozenUpdate(const StageLoopSteps &steps)
{
    RunStageStep(steps.processFrozenObjects);
    RunStageStep(steps.handleCameras);
}

void TwoPlayerUpdate(const StageLoopSteps &steps)
{
    ProcessSceneTimer();
    RunStageStep(steps.process2PObjects);
}

void PausedFrame(const StageLoopSteps &steps)
{
    RunStageStep(steps.processPausedObjects);
    DrawPausedLists(steps);
    RunStageStep(steps.drawDebugOverlays);
}

// Running states 1-4 test Start before their work; the step states 9-12 after it.
void RunningState(const StageLoopSteps &steps, int32 state)
{
    RunStagePrologue(steps, false);
    StageStartTest(state + V4STAGE_STEP, true);
    int32 updates = StageUpdatesPerFrame();

    switch (state) {
        case V4STAGE_RUNNING:
            for (int32 u = 0; u < updates; ++u) {
                RunningUpdate(steps);
                RunStageStep(steps.processParallaxAutoScroll);
            }
            SelectStageScreen(0);
            RunStageStep(steps.drawStageGFX);
            break;

        case V4STAGE_PAUSED:
            for (int32 u = 0; u < updates; ++u) RunStageStep(steps.processPausedObjects);
            for (int32 s = 0; s < StageScreenCount(); ++s) {
                SelectStageScreen(s);
                DrawPausedLists(steps);
            }
            SelectStageScreen(0);
            RunStageStep(steps.drawDebugOverlays);
            break;

        case V4STAGE_FROZEN:
            for (int32 u = 0; u < updates; ++u) FrozenUpdate(steps);
            SelectStageScreen(0);
            RunStageStep(steps.drawStageGFX);
            break;

        case V4STAGE_2P:
            for (int32 u = 0; u < updates; ++u) {
                TwoPlayerUpdate(steps);
                RunStageStep(steps.processParallaxAutoScroll);
            }
            for (int32 s = 0; s < StageScreenCount(); ++s) {
                SelectStageScreen(s);
                RunStageStep(steps.handleCameras);
                RunStageStep(steps.drawStageGFX);
            }
            SelectStageScreen(0);
            break;
    }
}

// One update on advance, drawn on the screen currently selected.
void StepState(const StageLoopSteps &steps, int32 state)
{
    RunStagePrologue(steps, false);
    if (StageAdvanceTest()) {
        switch (state) {
            case V4STAGE_RUNNING:
                RunningUpdate(steps);
                RunStageStep(steps.drawStageGFX);
                RunStageStep(steps.processParallaxAutoScroll);
                engine.frameStep = false;
                break;
            case V4STAGE_PAUSED: PausedFrame(steps); break;
            case V4STAGE_FROZEN:
                FrozenUpdate(steps);
                RunStageStep(steps.drawStageGFX);
                break;
            case V4STAGE_2P:
                TwoPlayerUpdate(steps);
                RunStageStep(steps.handleCameras);
                RunStageStep(steps.drawStageGFX);
                RunStageStep(steps.processParallaxAutoScroll);
                break;
        }
    }
    StageStartTest(state, false);
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::v4::ProcessStage()
{
    const StageLoopSteps &steps = stageLoopSteps[1];
    debugHitboxCount            = 0;

    int32 state = stageMode;
    if (state == V4STAGE_LOAD)
        LoadStateV4(steps);
    else if (state >= V4STAGE_RUNNING && state <= V4STAGE_2P)
        RunningState(steps, state);
    else if (state >= V4STAGE_RUNNING + V4STAGE_STEP && state <= V4STAGE_2P + V4STAGE_STEP)
        StepState(steps, state - V4STAGE_STEP);
}
