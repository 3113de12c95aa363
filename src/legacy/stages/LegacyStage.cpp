// The legacy stage loop's shared half: its globals, input and clock, the prologue and the pause and
// step tests, the reset before the first stage, and parallax and deformation.

#include "legacy/stages/LegacyStage.hpp"
#include "audio/Audio.hpp"
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStageLocal.hpp"
#include "scene/Scene.hpp"

#include <cstring>
#include <mutex>

using namespace Zelk;

// Holds the state a legacy stage frame shares and the small operations the stage loop is built
// from. RunStagePrologue settles the fades and then runs the input step, whose button presses
// StageAdvanceTest and StageStartTest read, so those tests belong after it. StageStartTest changes
// the stage mode and the sound channels together. The parallax and deformation functions work on
// separate state: positions that grow with each update, and wave tables rewritten on request.
bool32 Legacy::pauseEnabled     = 1;
bool32 Legacy::timeEnabled      = 1;
int32 Legacy::frameCounter      = 0;
int32 Legacy::stageMilliseconds = 0;
int32 Legacy::stageSeconds      = 0;
int32 Legacy::stageMinutes      = 0;
bool32 Legacy::anyPress         = 0;
int32 Legacy::fadeMode          = 0;
uint8 Legacy::fadeR             = 0;
uint8 Legacy::fadeG             = 0;
uint8 Legacy::fadeB             = 0;
uint8 Legacy::fadeA             = 0;
// The prologue puts both back to -1 on each run, so a size stored during one frame does not carry
// into the next.
int32 Legacy::lastXSize         = -1;
int32 Legacy::lastYSize         = -1;

int32 Legacy::bgDeformationData0[LEGACY_DEFORM_SIZE];
int32 Legacy::bgDeformationData1[LEGACY_DEFORM_SIZE];
int32 Legacy::bgDeformationData2[LEGACY_DEFORM_SIZE];
int32 Legacy::bgDeformationData3[LEGACY_DEFORM_SIZE];
Legacy::LayerScrollTrack Legacy::layerScrollTracks[LEGACY_LAYER_COUNT];

// ---------------------------------------------------------------------------------------------
// Input and the clock

void Legacy::ProcessInput()
{
    Zelk::ProcessInput();
    const ControllerState &c = controller[0];
    // Eight buttons of controller 0 count here; directions do not, and neither do other
    // controllers.
    anyPress = c.buttonA.press || c.buttonB.press || c.buttonC.press || c.buttonX.press || c.buttonY.press || c.buttonZ.press
               || c.start.press || c.select.press;
    SetGlobalVariableByName("input.pressButton", anyPress ? 1 : 0);
}

void Legacy::ProcessSceneTimer()
{
    if (!timeEnabled) {
        // With the clock stopped the hundredths lead: 50 gives frame 30.
        frameCounter = (int32)((int64)stageMilliseconds * 60 / 100);
        return;
    }
    // Frames run 0 to 59, so the sixtieth step carries into the seconds. There are no hours: 59:59
    // rolls over to 0:00.
    if (frameCounter == 59) {
        frameCounter      = 0;
        stageMilliseconds = 0;
        if (++stageSeconds >= 60) {
            stageSeconds = 0;
            if (++stageMinutes >= 60)
                stageMinutes = 0;
        }
    }
    else {
        ++frameCounter;
        // Computed afresh from the frame count instead of summed, so rounding never builds up:
        // frame 30 gives 50, frame 59 gives 98.
        stageMilliseconds = (int32)((int64)frameCounter * 100 / 60);
    }
}

// ---------------------------------------------------------------------------------------------
// Pieces of both loops

void Legacy::ResetStagePalette()
{
    memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
    activePalette = fullPalette[0];
}

void Legacy::RunStagePrologue(const StageLoopSteps &steps, bool resetLimitedFade)
{
    if (fadeMode > 0)
        --fadeMode;
    // Without resetLimitedFade an active paletteMode survives into this frame, along with its
    // palette.
    if (resetLimitedFade && paletteMode > 0) {
        paletteMode = 0;
        ResetStagePalette();
    }
    lastXSize = -1;
    lastYSize = -1;
    RunStageStep(steps.processInput);
}

bool Legacy::StageAdvanceTest()
{
    // Copied before the flag is cleared below, so one request advances one step. A requested step
    // also leaves any C press in place for the objects.
    bool stepped = engine.frameStep;
    if (!controller[0].buttonC.press && !stepped)
        return false;
    // A press that steps the stage is the debugger's, not the objects'.
    if (!stepped) {
        controller[0].buttonC.press = false;
        controller[1].buttonC.press = false;
    }
    engine.frameStep = false;
    return true;
}

void Legacy::PauseStageChannels(bool pause)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        // The whole state is compared here, so adding the pause flag to a loading channel would
        // stop it from matching. Such channels are left alone.
        if (channels[c].state == CHANNEL_LOADING_STREAM)
            continue;
        if (pause)
            channels[c].state |= CHANNEL_PAUSED;
        else
            channels[c].state &= ~CHANNEL_PAUSED;
    }
}

void Legacy::StageStartTest(int32 target, bool pauseChannels)
{
    if (!pauseEnabled || !controller[0].start.press)
        return;
    stageMode = target;
    PauseStageChannels(pauseChannels);
}

void Legacy::SelectStageScreen(int32 screen)
{
    // Both record the same choice and must change together. The index has to lie within screens,
    // which a loop bounded by StageScreenCount ensures.
    currentScreen               = &screens[screen];
    sceneInfo.currentScreenID   = screen;
}

int32 Legacy::StageScreenCount()
{
    int32 count = videoSettings.screenCount;
    return count < 0 ? 0 : (count > SCREEN_COUNT ? SCREEN_COUNT : count);
}

void Legacy::RescanChangedMods()
{
    if (!devMenu.modsChanged)
        return;
    // The music loader reads the file maps: they are rebuilt under the audio lock.
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    SortMods();
    for (ModInfo &mod : modList) {
        // Stopping at the first inactive mod relies on SortMods having placed the active ones
        // ahead.
        if (!mod.active)
            break;
        ScanModFolder(&mod, nullptr, true, true);
    }
}

// ---------------------------------------------------------------------------------------------
// The first stage

void Legacy::ResetForFirstStage()
{
    xScrollOffset = 0;
    yScrollOffset = 0;
    StopMusic();
    // Leaves the first prologue no fade to count down.
    fadeMode = 0;
    ClearGraphicsData();
    ClearAnimationData();
    activePalette = fullPalette[0];
}

// ---------------------------------------------------------------------------------------------
// Parallax and deformation

namespace Zelk::Legacy
{
namespace
{

void AutoScroll(Legacy::ParallaxData &parallax)
{
    // The sum is unsigned so that a position passing the 32-bit limit wraps around instead of
    // being a signed overflow.
    for (int32 i = 0; i < parallax.entryCount; ++i)
        parallax.scrollPos[i] = (int32)((uint32)parallax.scrollPos[i] + (uint32)parallax.scrollSpeed[i]);
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::ProcessParallaxAutoScroll()
{
    AutoScroll(hParallax);
    AutoScroll(vParallax);
}

void Legacy::ResetBackgroundSettings()
{
    for (int32 l = 0; l < LEGACY_LAYER_COUNT; ++l) {
        stageLayouts[l].scrollPos          = 0;
        stageLayouts[l].deformationOffset  = 0;
        stageLayouts[l].deformationOffsetW = 0;
        // Cleared along with scrollPos: a track whose stored value differed would be taken as a
        // scroll set from outside. Parallax speeds, factors and entry counts are kept.
        layerScrollTracks[l]               = LayerScrollTrack{};
    }
    memset(hParallax.scrollPos, 0, sizeof(hParallax.scrollPos));
    memset(vParallax.scrollPos, 0, sizeof(vParallax.scrollPos));
    memset(bgDeformationData0, 0, sizeof(bgDeformationData0));
    memset(bgDeformationData1, 0, sizeof(bgDeformationData1));
    memset(bgDeformationData2, 0, sizeof(bgDeformationData2));
    memset(bgDeformationData3, 0, sizeof(bgDeformationData3));
}

void Legacy::SetLayerDeformation(int32 selector, int32 waveLength, int32 waveWidth, int32 waveType, int32 deformPos, int32 deformCount)
{
    int32 *tables[4] = { bgDeformationData0, bgDeformationData1, bgDeformationData2, bgDeformationData3 };
    if (selector < 0 || selector > 3)
        return;
    int32 *table = tables[selector];

    // A wave of no length has no shape: its entries are 0.
    auto wave = [&](int64 i) -> int32 {
        if (waveLength == 0)
            return 0;
        // One wave spans waveLength entries and 512 angle steps: with a length of 64, entry 16
        // gives angle 128, a quarter turn. The mask repeats the wave past its end.
        int32 angle = (int32)(((i * 512) / waveLength) & 511);
        // The shift divides by 512, so a table value of 512 yields waveWidth itself.
        return (int32)(((int64)waveWidth * sin512LookupTable[angle]) >> 9);
    };

    if (waveType == 1) {
        for (int64 i = 0; i < deformCount; ++i) {
            // The wave's phase counts from deformPos even when that is negative: at -4, the first
            // entry written is 0 and it takes wave(4).
            int64 entry = (int64)deformPos + i;
            if (entry >= LEGACY_DEFORM_SIZE)
                break;
            if (entry >= 0)
                table[entry] = wave(i);
        }
    }
    else {
        for (int32 i = 0; i < 0x100; ++i) {
            int32 v  = wave(i);
            // With a width of 8, a crest of 8 is stored as 7.
            table[i] = v < waveWidth ? v : (int32)((int64)waveWidth - 1);
        }
    }
    // Must run last and upwards: entry 512 copies entry 256, which by then already holds entry 0.
    for (int32 i = 0x100; i < LEGACY_DEFORM_SIZE; ++i) table[i] = table[i - 0x100];
}
