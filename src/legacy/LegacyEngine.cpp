// The legacy frame dispatch of both generations and the script-error screen.

#include "legacy/LegacyEngine.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "scene/DevOutput.hpp"
#include "scene/Scene.hpp"

using namespace Zelk;

Legacy::LegacyHooks Legacy::legacyHooks;

namespace
{

using namespace Legacy;

// Rows: the game modes (LegacyGameModes, 0-9). Columns: v3, v4.
const LegacyFrameWork frameWork[LEGACY_GAMEMODE_COUNT][2] = {
    { LEGACYFRAME_DEVMENU, LEGACYFRAME_DEVMENU }, // LEGACY_MODE_DEVMENU
    { LEGACYFRAME_STAGE, LEGACYFRAME_STAGE }, // LEGACY_MODE_STAGE
    { LEGACYFRAME_RELOAD, LEGACYFRAME_RELOAD }, // LEGACY_MODE_RELOAD
    { LEGACYFRAME_NONE, LEGACYFRAME_NONE }, // LEGACY_MODE_IDLE
    { LEGACYFRAME_SCRIPTERROR, LEGACYFRAME_SCRIPTERROR }, // LEGACY_MODE_SCRIPTERROR
    { LEGACYFRAME_RESUME, LEGACYFRAME_RESUME }, // LEGACY_MODE_RESUME
    { LEGACYFRAME_RESUME, LEGACYFRAME_RESUME }, // LEGACY_MODE_RESUME_TOO
    { LEGACYFRAME_NONE, LEGACYFRAME_RESTART }, // LEGACY_MODE_RESTART
    { LEGACYFRAME_NONE, LEGACYFRAME_RESTART }, // LEGACY_MODE_RESTART_TOO
    { LEGACYFRAME_VIDEO, LEGACYFRAME_NONE }, // LEGACY_MODE_VIDEO
};

// The stage loop starts again at the first scene of the first list.
void RestartFromFirstScene()
{
    sceneInfo.activeCategory = 0;
    sceneInfo.listPos        = 0;
    gameMode                 = LEGACY_MODE_STAGE;
    stageMode                = LEGACY_STAGE_LOAD;
}

template <typename Step, typename... Args> void Run(Step step, Args... args)
{
    if (step)
        step(args...);
}

} // namespace

Legacy::LegacyFrameWork Legacy::FrameWorkFor(int32 version, int32 mode)
{
    if (!IsLegacyVersion(version) || mode < 0 || mode >= LEGACY_GAMEMODE_COUNT)
        return LEGACYFRAME_NONE;
    return frameWork[mode][GenerationOf(version)];
}

bool32 Legacy::ModePlaysVideo(int32 version, int32 mode) { return FrameWorkFor(version, mode) == LEGACYFRAME_VIDEO; }

void Legacy::ProcessLegacyFrame(int32 version, const LegacyFrameSteps &steps)
{
    if (!IsLegacyVersion(version))
        return;
    // A window change a script asked for after the last frame's rebuild is this frame's one; every
    // script event of this frame draws on the frame's share of script work.
    RenderDeviceBase::BeginWindowFrame();
    BeginScriptFrame();

    switch (FrameWorkFor(version, gameMode)) {
        default:
        case LEGACYFRAME_NONE: break;

        case LEGACYFRAME_DEVMENU:
            Run(steps.processInput);
            currentScreen = &screens[0];
            Run(devMenu.state);
            break;

        case LEGACYFRAME_STAGE: Run(steps.processStage); break;

        case LEGACYFRAME_RELOAD:
            Run(steps.loadGameConfig, "Data/Game/GameConfig.bin");
            Run(steps.initFirstStage);
            currentStageFolder[0] = 0;
            break;

        case LEGACYFRAME_SCRIPTERROR: ProcessScriptErrorScreen(steps); break;

        case LEGACYFRAME_RESUME: gameMode = LEGACY_MODE_STAGE; break;

        case LEGACYFRAME_RESTART: RestartFromFirstScene(); break;

        case LEGACYFRAME_VIDEO:
            Run(steps.processInput);
            Run(legacyHooks.processVideo);
            break;
    }
    EndScriptFrame();
}

void Legacy::ProcessScriptErrorScreen(const LegacyFrameSteps &steps)
{
    currentScreen = &screens[0];
    FillScreen(0x000000, 16, 16, 16);

    int32 height = DevOutput_GetStringYSize(scriptErrorMessage);
    DrawDevString(scriptErrorMessage, 8, currentScreen->center.y - height / 2 + 8, 0, 0xF0F0F0);

    Run(steps.processInput);
    if (controller[0].buttonA.press || controller[0].start.press) {
        OpenDevMenu();
    }
    else if (controller[0].buttonB.press) {
        currentStageFolder[0] = 0;
        RestartFromFirstScene();
    }
    else if (controller[0].buttonC.press) {
        currentStageFolder[0] = 0;
        // The mods' files are mapped afresh under the audio lock: the music loader reads the maps.
        LockAudioDevice();
        SortMods();
        for (ModInfo &mod : modList) {
            if (!mod.active)
                break;
            ScanModFolder(&mod, nullptr, true, true);
        }
        UnlockAudioDevice();
        gameMode  = LEGACY_MODE_STAGE;
        stageMode = LEGACY_STAGE_LOAD;
    }
}
