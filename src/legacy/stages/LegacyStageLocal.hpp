#pragma once
// What the stage loops of both generations share: the state machine over each generation's table of
// states, the prologue, the advance and Start tests, the channel pause, the screen selection and the
// mod rescan of the load state.

#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "legacy/stages/LegacyStage.hpp"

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
// What both generations reset before their first stage: the scroll, the music, the fade, the sheets
// and the animation data, and the active palette bank 0.
void ResetForFirstStage();

// ---- the state machine ----
// One piece of a state's work, run in the order its list gives them.
enum StageWork : uint8 {
    WORK_END,                 // ends the list
    WORK_UPDATES,             // the game-speed count of running updates, each followed by the parallax step
    WORK_UPDATE,              // one running update: the clock, the objects, the cameras
    WORK_PAUSED_UPDATES,      // the game-speed count of paused-object passes
    WORK_PAUSED_OBJECTS,      // one paused-object pass
    WORK_FROZEN_UPDATES,      // the game-speed count of frozen updates
    WORK_FROZEN_UPDATE,       // one frozen update: the frozen objects, the cameras
    WORK_2P_UPDATES,          // the game-speed count of two-player updates, each followed by the parallax step
    WORK_2P_UPDATE,           // one two-player update: the clock, the two-player objects
    WORK_CAMERAS,             // the cameras
    WORK_PARALLAX,            // the parallax step
    WORK_DRAW,                // the stage drawn on the selected screen
    WORK_SCREEN_DRAWS,        // for each screen: the cameras and the stage drawn on it; then screen 0
    WORK_PAUSED_LISTS,        // the object lists 0-5, 7, 6 without layers on the selected screen
    WORK_SCREEN_PAUSED_LISTS, // the same on each screen; then screen 0
    WORK_SCREEN0,             // screen 0 selected
    WORK_OVERLAYS,            // the debug overlays
    WORK_FADE_RECT,           // the fade rectangle once more when fadeMode is non-zero
    WORK_END_STEP,            // the frame-step request cleared
};
#define LEGACY_STAGE_WORK_COUNT (6)

enum StageStateKinds : uint8 {
    STAGESTATE_NONE, // nothing runs
    STAGESTATE_LOAD, // the generation's load state
    STAGESTATE_RUN,  // the prologue, the Start test, then the work
    STAGESTATE_STEP, // the prologue, the work on an advance or the idle work without one, the tail, the Start test
};

// One value of stageMode.
struct StageState {
    uint8 kind;
    bool resetLimitedFade; // the prologue resets a limited fade
    int32 startTarget;     // the state a Start press (with pause enabled) goes to
    bool pauseChannels;    // that press pauses the channels, else it resumes them
    uint8 work[LEGACY_STAGE_WORK_COUNT];
    uint8 idle[LEGACY_STAGE_WORK_COUNT];
    uint8 tail[LEGACY_STAGE_WORK_COUNT];
};

// A generation's stage loop: its steps, its load state and its states by value.
struct StageLoop {
    const StageLoopSteps *steps;
    void (*load)(const StageLoopSteps &steps);
    const StageState *states;
    int32 stateCount;
};

// One frame of the stage: the debug boxes emptied, then the state stageMode names (a value outside
// the table does nothing).
void RunStageLoop(const StageLoop &loop);

// ---- the stage files ----
// A generation's stage files: their layout rules, its bytecode paths, its script steps, and what it
// does with the act entities, the stage sound-effect names and a finished load.
struct StageFormat {
    int32 generation;   // 0 v3, 1 v4
    bool bigEndian;
    bool paddedSizes;   // a byte after each layer width and height
    int32 configSkips;  // leading texts of GameConfig.bin before its object list
    bool configPalette; // 96 colours after them
    const char *globalBytecode;
    const char *stageBytecodeFolder;
    int32 *loadGlobalScripts;
    int32 *globalObjCount;
    const StageScriptSteps *scriptSteps;
    // The act file's `count` entities into slots 32 onward.
    void (*readEntities)(FileInfo *info, int32 count);
    // Names a stage sound effect: v4 by its slot before the effects load, v3 by its number within the
    // stage's effects after each loads.
    void (*nameSoundEffect)(const char *text, int32 number);
    // Empties the entity slots the act fills before it loads.
    void (*resetEntities)();
    // Runs after the start-up objects of a load (null: nothing).
    void (*afterLoad)();
};

// 16-bit values: v3 files store them big-endian, v4 files little-endian.
inline uint16 ReadU16(FileInfo *info, bool bigEndian)
{
    uint8 bytes[2];
    ReadBytes(info, bytes, 2);
    return bigEndian ? (uint16)((bytes[0] << 8) | bytes[1]) : (uint16)(bytes[0] | (bytes[1] << 8));
}

// The type of an act entity, moved past the mod object types when the stage numbers them.
uint8 ActEntityType(const StageFormat &format, uint8 type);
// The act layout and entities; the background layers with their line scroll; everything a stage
// needs, a full load for a new folder and the act, entities and start-up for the same one.
void LoadActLayoutOf(const StageFormat &format);
void LoadStageBackgroundOf(const StageFormat &format);
void LoadStageFilesOf(const StageFormat &format);

} // namespace Legacy
} // namespace Zelk
