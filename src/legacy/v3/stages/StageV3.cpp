// The v3 stage loop: its steps, the first stage, its load state and its table of states (running,
// paused and their single steps).

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageLocal.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

#include <cstring>
#include <iterator>

using namespace Zelk;

const Legacy::StageLoopSteps Legacy::v3::defaultStageLoopSteps = {
    Legacy::ProcessInput,          Legacy::v3::LoadStageFiles, Legacy::v3::ProcessObjects, Legacy::v3::ProcessPausedObjects, nullptr, nullptr,
    Legacy::v3::HandleCameras,     Legacy::ProcessParallaxAutoScroll, Legacy::v3::DrawStageGFX, Legacy::v3::DrawObjectList,
    Legacy::v3::DrawDebugOverlays, Legacy::DrawRectangle,
};

namespace Zelk::Legacy
{
namespace
{

void LoadStateV3(const StageLoopSteps &steps)
{
    fadeMode = 0;
    ResetStagePalette();
    InitCameras();
    videoSettings.dimLimit = (uint32)(videoSettings.refreshRate * 300);
    xScrollOffset          = 0;
    yScrollOffset          = 0;
    v3::state.yScrollA     = 0;
    v3::state.yScrollB     = LEGACY_SCREEN_YSIZE;
    v3::state.xScrollA     = 0;
    v3::state.xScrollB     = SCREEN_XSIZE;
    v3::state.yScrollMove  = 0;
    cameraShakeX           = 0;
    cameraShakeY           = 0;
    vertexCount            = 0;
    faceCount              = 0;
    pauseEnabled           = 0;

    // Cleared players keep their binding to their entity and animation file, so the cameras and the
    // collision code never meet a player without one after a same-folder reload.
    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
        v3::Player *player = &v3::state.playerList[p];
        memset(player, 0, sizeof(v3::Player));
        player->visible           = 1;
        player->tileCollisions    = 1;
        player->objectInteraction = 1;
        player->gravity           = 1;
        player->entityNo          = p;
        player->entity            = &v3::state.objectEntityList[p];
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

// The states by value; 3 to 8 and the values past 10 do nothing.
const StageState statesV3[] = {
    { STAGESTATE_LOAD, false, 0, false, {}, {}, {} },
    { STAGESTATE_RUN, true, v3::V3STAGE_PAUSED, true, { WORK_UPDATES, WORK_DRAW }, {}, {} },
    // Paused: an advance runs one update and draws the stage, else the paused objects and their lists.
    { STAGESTATE_STEP, false, v3::V3STAGE_RUNNING, false, { WORK_UPDATE, WORK_DRAW, WORK_FADE_RECT }, { WORK_PAUSED_OBJECTS, WORK_PAUSED_LISTS },
      { WORK_OVERLAYS } },
    {}, {}, {}, {}, {}, {},
    { STAGESTATE_STEP, false, v3::V3STAGE_RUNNING, false, { WORK_UPDATE, WORK_DRAW, WORK_PARALLAX, WORK_END_STEP }, {}, {} },
    { STAGESTATE_STEP, false, v3::V3STAGE_PAUSED, false, { WORK_PAUSED_OBJECTS, WORK_PAUSED_LISTS, WORK_OVERLAYS }, {}, {} },
};
static_assert(std::size(statesV3) == v3::V3STAGE_STEP_PAUSED + 1);

} // namespace
} // namespace Zelk::Legacy

void Legacy::v3::ProcessStage() { RunStageLoop({ &state.stageLoopSteps, LoadStateV3, statesV3, (int32)std::size(statesV3) }); }

void Legacy::v3::InitFirstStage()
{
    ResetForFirstStage();
    LoadPalette("MasterPalette.act", 0, 0, 0, 256);
    LoadGameXMLV3(true);
    stageMode = v3::V3STAGE_LOAD;
    gameMode  = LEGACY_MODE_STAGE;
}
