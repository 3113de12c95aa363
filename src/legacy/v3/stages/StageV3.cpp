// The v3 stage loop: load, running, paused and their single-step states.

#include "Zelk.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyStageShared.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;

namespace Zelk::Legacy
{
namespace
{

// The object lists of a paused frame, drawn without layers.
const int32 pausedListOrder[8] = { 0, 1, 2, 3, 4, 5, 7, 6 };

void DrawPausedLists(const StageLoopSteps &steps)
{
    for (int32 list : pausedListOrder) RunStageStep(steps.drawObjectList, list);
}

void LoadStateV3(const StageLoopSteps &steps)
{
    fadeMode = 0;
    ResetStagePalette();
    InitCameras();
    videoSettings.dimLimit = (uint32)(videoSettings.refreshRate * 300);
    xScrollOffset          = 0;
    yScrollOffset          = 0;
    v3::yScrollA           = 0;
    v3::yScrollB           = LEGACY_SCREEN_YSIZE;
    v3::xScrollA           = 0;
    v3::xScrollB           = SCREEN_XSIZE;
    v3::yScrollMove        = 0;
    cameraShakeX           = 0;
    cameraShakeY           = 0;
    vertexCount            = 0;
    faceCount              = 0;
    pauseEnabled           = 0;

    // Cleared players keep their binding to their entity and animation file, so the cameras and the
    // collision code never meet a player without one after a same-folder reload.
    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
        v3::Player *player = &v3::playerList[p];
        memset(player, 0, sizeof(v3::Player));
        player->visible           = 1;
        player->tileCollisions    = 1;
        player->objectInteraction = 1;
        player->gravity           = 1;
        player->entityNo          = p;
        player->entity            = &v3::objectEntityList[p];
        player->animationFile     = &animationFileList[0];
    }

    timeEnabled       = 0;
    frameCounter      = 0;
    stageMilliseconds = 0;
    stageSeconds      = 0;
    stageMinutes      = 0;
    stageMode         = v3::V3STAGE_RUNNING;
    SelectStageScreen(0);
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

} // namespace
} // namespace Zelk::Legacy

void Legacy::v3::ProcessStage()
{
    const StageLoopSteps &steps = stageLoopSteps[0];
    debugHitboxCount            = 0;

    switch (stageMode) {
        case V3STAGE_LOAD: LoadStateV3(steps); break;

        case V3STAGE_RUNNING: {
            RunStagePrologue(steps, true);
            StageStartTest(V3STAGE_PAUSED, true);
            for (int32 u = StageUpdatesPerFrame(); u > 0; --u) {
                RunningUpdate(steps);
                RunStageStep(steps.processParallaxAutoScroll);
            }
            RunStageStep(steps.drawStageGFX);
            break;
        }

        case V3STAGE_PAUSED:
            RunStagePrologue(steps, false);
            if (StageAdvanceTest()) {
                RunningUpdate(steps);
                RunStageStep(steps.drawStageGFX);
                if (fadeMode)
                    RunStageStep(steps.drawRectangle, 0, 0, SCREEN_XSIZE, LEGACY_SCREEN_YSIZE, (int32)fadeR, (int32)fadeG, (int32)fadeB, (int32)fadeA);
            }
            else {
                RunStageStep(steps.processPausedObjects);
                DrawPausedLists(steps);
            }
            RunStageStep(steps.drawDebugOverlays);
            StageStartTest(V3STAGE_RUNNING, false);
            break;

        case V3STAGE_STEP_RUN:
            RunStagePrologue(steps, false);
            if (StageAdvanceTest()) {
                RunningUpdate(steps);
                RunStageStep(steps.drawStageGFX);
                RunStageStep(steps.processParallaxAutoScroll);
                engine.frameStep = false;
            }
            StageStartTest(V3STAGE_RUNNING, false);
            break;

        case V3STAGE_STEP_PAUSED:
            RunStagePrologue(steps, false);
            if (StageAdvanceTest()) {
                RunStageStep(steps.processPausedObjects);
                DrawPausedLists(steps);
                RunStageStep(steps.drawDebugOverlays);
            }
            StageStartTest(V3STAGE_PAUSED, false);
            break;

        default: break;
    }
}
