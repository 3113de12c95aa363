// The v4 stage loop: its steps, the first stage, its load state and its table of states (running,
// paused, frozen, two-player and their single steps).

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageLocal.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

#include <iterator>

using namespace Zelk;

// Describes the v4 stage loop as data for the shared RunStageLoop: the default steps, a load
// function and a table indexed by stage state. ProcessStage passes the steps held in
// state.stageLoopSteps together with that table. InitFirstStage selects the load state, and
// LoadStateV4 moves stageMode on to running. Steps are filled by position, so their order must
// match StageLoopSteps.
const Legacy::StageLoopSteps Legacy::v4::defaultStageLoopSteps = {
    Legacy::ProcessInput,         Legacy::v4::LoadStageFiles,  Legacy::v4::ProcessObjects, Legacy::v4::ProcessPausedObjects,
    Legacy::v4::ProcessFrozenObjects, Legacy::v4::Process2PObjects, Legacy::v4::HandleCameras, Legacy::ProcessParallaxAutoScroll,
    Legacy::v4::DrawStageGFX,     Legacy::v4::DrawObjectList,  Legacy::v4::DrawDebugOverlays, Legacy::DrawRectangle,
};

namespace Zelk::Legacy
{
namespace
{

using enum v4::StageStates;

void LoadStateV4(const StageLoopSteps &steps)
{
    ResetStagePalette();
    for (TextMenu &menu : gameMenu) menu.visibleRowOffset = 0;
    // A limit of 300 seconds counted in frames: at a refresh rate of 60 it is 18000.
    videoSettings.dimLimit = (uint32)(videoSettings.refreshRate * 300);
    // Runs before the camera and scroll values below are cleared, so those assignments have the
    // last word.
    InitCameras();
    fadeMode                = 0;
    v4::state.cameraShift   = 0;
    v4::state.cameraLockedY = 0;
    xScrollOffset           = 0;
    yScrollOffset           = 0;
    cameraShakeX            = 0;
    cameraShakeY            = 0;
    vertexCount             = 0;
    faceCount               = 0;
    frameCounter            = 0;
    pauseEnabled            = 0;
    timeEnabled             = 0;
    stageMilliseconds       = 0;
    stageSeconds            = 0;
    stageMinutes            = 0;
    // Set before the files are loaded, so a stageMode written during that step is kept.
    stageMode               = V4STAGE_RUNNING;
    RescanChangedMods();
    ResetBackgroundSettings();
    // Comes last, so the stage files load over the values reset above, and goes through the step
    // table, so a replaced step is the one that runs.
    RunStageStep(steps.loadStageFiles);
}

// The states by value: each running state's Start press goes to its single-step state, 8 higher, and
// back; 5 to 8 and the values past 12 do nothing.
const StageState statesV4[] = {
    { STAGESTATE_LOAD, false, 0, false, {}, {}, {} },
    { STAGESTATE_RUN, false, V4STAGE_RUNNING + V4STAGE_STEP, true, { WORK_UPDATES, WORK_SCREEN0, WORK_DRAW }, {}, {} },
    { STAGESTATE_RUN, false, V4STAGE_PAUSED + V4STAGE_STEP, true, { WORK_PAUSED_UPDATES, WORK_SCREEN_PAUSED_LISTS, WORK_OVERLAYS }, {}, {} },
    { STAGESTATE_RUN, false, V4STAGE_FROZEN + V4STAGE_STEP, true, { WORK_FROZEN_UPDATES, WORK_SCREEN0, WORK_DRAW }, {}, {} },
    { STAGESTATE_RUN, false, V4STAGE_2P + V4STAGE_STEP, true, { WORK_2P_UPDATES, WORK_SCREEN_DRAWS }, {}, {} },
    {}, {}, {}, {},
    // The single steps draw on the screen currently selected.
    { STAGESTATE_STEP, false, V4STAGE_RUNNING, false, { WORK_UPDATE, WORK_DRAW, WORK_PARALLAX, WORK_END_STEP }, {}, {} },
    { STAGESTATE_STEP, false, V4STAGE_PAUSED, false, { WORK_PAUSED_OBJECTS, WORK_PAUSED_LISTS, WORK_OVERLAYS }, {}, {} },
    { STAGESTATE_STEP, false, V4STAGE_FROZEN, false, { WORK_FROZEN_UPDATE, WORK_DRAW }, {}, {} },
    { STAGESTATE_STEP, false, V4STAGE_2P, false, { WORK_2P_UPDATE, WORK_CAMERAS, WORK_DRAW, WORK_PARALLAX }, {}, {} },
};
// The state value is the row index, so the four empty rows must stay: without them the single
// steps would no longer sit 8 above their running states. This checks the row count, not the
// order.
static_assert(std::size(statesV4) == V4STAGE_2P + V4STAGE_STEP + 1);

} // namespace
} // namespace Zelk::Legacy

void Legacy::v4::ProcessStage() { RunStageLoop({ &state.stageLoopSteps, LoadStateV4, statesV4, (int32)std::size(statesV4) }); }

// The load state is chosen after the reset, so nothing the reset leaves in stageMode can replace
// it.
void Legacy::v4::InitFirstStage()
{
    ResetForFirstStage();
    stageMode = V4STAGE_LOAD;
    gameMode  = LEGACY_MODE_STAGE;
}
