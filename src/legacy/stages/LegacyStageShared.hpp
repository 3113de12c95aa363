#pragma once

#include "legacy/stages/LegacyStage.hpp"
// What the stage loops of both generations share: the prologue, the advance and Start tests, the
// channel pause, the screen selection and the mod rescan of the load state.

namespace Zelk
{
namespace Legacy
{

template <typename Step, typename... Args> inline void RunStageStep(Step step, Args... args)
{
    if (step)
        step(args...);
}

// Updates per displayed frame: the engine's game speed, at least 1.
inline int32 StageUpdatesPerFrame() { return engine.gameSpeed < 1 ? 1 : engine.gameSpeed; }

// The fade step, the layer-size cache reset and the input pass. v3's running state resets a limited
// fade between the fade step and the rest.
void RunStagePrologue(const StageLoopSteps &steps, bool resetLimitedFade);
// The single-step states' test: C pressed on the combined slot (consumed) or a frame step asked for.
bool StageAdvanceTest();
// The Start test: with pause enabled and Start pressed, `stageMode` becomes `target` and the channels
// are paused or resumed.
void StageStartTest(int32 target, bool pauseChannels);
// Sets (or clears) the paused bit of every channel whose stream is not still loading.
void PauseStageChannels(bool pause);
void SelectStageScreen(int32 screen);
// Screens the split-screen and paused loops draw: the video setting, within the engine's screens.
int32 StageScreenCount();
// The load state's reset of the frame: line banks 0 and bank 0 active.
void ResetStagePalette();
// When the developer menu changed the mods: sorts them and rescans the active ones' folders.
void RescanChangedMods();

} // namespace Legacy
} // namespace Zelk
