#pragma once
// The legacy frame: one frame's work chosen by Legacy::gameMode from one table of both generations,
// the script-error screen they share, and the hook record through which the frame reaches the
// engine's top.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

namespace Zelk
{
namespace Legacy
{

// What a frame does for a game mode.
enum LegacyFrameWork {
    LEGACYFRAME_NONE,        // nothing
    LEGACYFRAME_DEVMENU,     // input, then the developer menu's page on the first screen
    LEGACYFRAME_STAGE,       // one frame of the stage loop
    LEGACYFRAME_RELOAD,      // the game configuration again, then the first stage
    LEGACYFRAME_SCRIPTERROR, // the script-error screen
    LEGACYFRAME_RESUME,      // back to the stage loop (game mode 1)
    LEGACYFRAME_RESTART,     // the stage loop from the first scene of the first list
    LEGACYFRAME_VIDEO,       // input, then a frame of the video
};

#define LEGACY_GAMEMODE_COUNT (10)

// The work of `gameMode` (0-9) for generation 3 or 4; any other mode does nothing. The two
// generations differ only at 7 and 8 (v4 restarts) and 9 (v3 plays video).
LegacyFrameWork FrameWorkFor(int32 version, int32 gameMode);

// The steps a frame calls, in one record per generation (each generation keeps its own) so that
// tests can run the dispatch with recording steps in their place. Null steps are skipped.
struct LegacyFrameSteps {
    void (*processInput)();
    void (*processStage)();
    bool32 (*loadGameConfig)(const char *path);
    void (*initFirstStage)();
};

// What the legacy frame asks of the engine's top, filled by the start-up (InstallEngineHooks): a frame
// of the video a script started, by the engine's video step. A null entry does nothing.
struct LegacyHooks {
    void (*processVideo)();
};
extern LegacyHooks legacyHooks;

// One frame of generation `version` (3 or 4) over its steps.
void ProcessLegacyFrame(int32 version, const LegacyFrameSteps &steps);

// The script-error screen: the message over the darkened last picture; A or Start opens the
// developer menu, B restarts from the first scene, C rescans the mods and reloads the stage.
void ProcessScriptErrorScreen(const LegacyFrameSteps &steps);

} // namespace Legacy
} // namespace Zelk
