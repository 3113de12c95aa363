#pragma once
// The spine: process entry, command line, the engine-wide record, start-up, the main loop, generation
// detection and dispatch, the shut-down (VantorEngine.cpp), the engine states (VantorEngineStates.cpp)
// and the game configuration (VantorEngineConfig.cpp).

#include "core/Reader.hpp"
#include "core/Types.hpp"

namespace Zelk
{

struct EngineInfo;
typedef void (*LinkPtr)(EngineInfo *info);
extern LinkPtr linkGameLogic;

// The entry for a host that links its game logic into the program and supplies its own link function.
int Zelk_main(int argc, char **argv, LinkPtr linkLogic);
// Start-up, the main loop and shut-down, with SIGINT, SIGTERM and SIGHUP ending the loop while it runs.
int32 RunVantorEngine(int32 argc, char **argv);
void ParseArguments(int32 argc, char **argv);
void InitEngine();
void ProcessDebugCommands();
void DetectEngineVersion();
// One frame of the current generation's engine states.
void ProcessEngine();
// How many frames without input pass before the screen dims: five minutes at the refresh rate. A scene
// load sets it, and so does a start that cannot load the game, so that its reason is not dimmed.
void SetInactivityDimLimit();

// The steps the engine states are made of, in one table so that the states can run with other
// steps in their place (the state tests drive them with counting steps). It starts as the default
// table; a null entry is skipped.
struct EngineFrameSteps {
    void (*processInput)();
    void (*loadSceneFolder)();
    void (*loadSceneAssets)();
    void (*initObjects)();
    void (*processSceneTimer)();
    void (*processObjects)();
    void (*processPausedObjects)();
    void (*processFrozenObjects)();
    void (*processParallaxAutoScroll)();
    void (*loadAchievementAssets)();
    void (*processAchievements)();
    void (*processObjectDrawLists)();
    void (*processVideo)();
};

extern EngineFrameSteps engineFrameSteps;
extern const EngineFrameSteps defaultEngineFrameSteps;

// The on-screen effects of logged lines, which the start-up installs as the log's coreHooks.logScreenEffect: a
// popup line (mode 1) creates the built-in popup entity, an error or fatal line (2, 3) switches the
// scene state to the error or fatal screen, a script-error line (4) switches the legacy game mode to
// its script-error screen. Modes 1-3 act only when the low two bits of the scene state are not both 0.
void ApplyLogScreenEffect(int32 mode, const char *line);

// Fills the records through which the lower modules reach the mods, the developer menu and the legacy
// generations, and the mod layer and the legacy frame reach this top: the data-file layer's mod file
// lookup, the mod events, the scene's hooks, the legacy screen and game mode of the screens and the
// video player, the developer keys of the key events, the redirected save folder of the user files,
// the mod layer's configuration reload and the legacy frame's video step. The start-up calls it first; so do the programs that drive the modules
// without it (the tests, benchmarks and fuzz targets).
void InstallEngineHooks();

// The engine's part of applying a changed mod selection (installed as the mod layer's
// reloadGameConfig): the generation is detected again (the one the developer menu was opened in, or
// else the running one, when none is found) and its game configuration loaded, with the engine state
// or legacy game mode its start needs. The selected category and scene are kept when the generation is
// the one the developer menu was opened in.
void ReloadGameConfig();

// The log's screen effect hands over the line that switched the engine into the error or fatal screen,
// right after the switch: the screen shows that line, whatever is logged after it. Calls made while no
// such screen is opening are ignored. A screen entered without this call shows the last log line as
// it stood on the screen's first frame.
void CaptureErrorMessage(const char *text);


// A line the user must see, about the start or the game's link: it goes to the log and, as
// "zelk: ...", to standard error, where a user who started the program from a terminal looks first.
void ReportToUser(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Whether the game folder holds game data: the data pack is open, or a Data/ folder is there.
bool32 GameFolderHasData();
// A game whose data is there but whose configuration (`path`) is missing or refused for `problem`
// cannot start. The reason is logged and shown: a legacy game's on its script-error screen, the
// current generation's at start-up (the load state) on the fatal screen, where Start closes the
// program. Without game data (game logic that needs none) nothing is said.
void ShowGameConfigProblem(const char *path, const char *problem);

// One pass of the main loop; returns false once the loop must end (the window closed, or a stop
// signal came).
bool32 RunMainLoopPass();
// The deferred reload of mods, data and engine after a mod change.
void ReloadModsInPlace();

// ---- game configuration of the current generation ----
// (The palette rows and the scene list counts it fills are in core/EngineState.hpp.)

// Appends to globalObjectIDs every registered class whose name hash is the MD5 of `name`, in
// registration order; a name of no registered class adds nothing, a full list takes no more.
void AppendGlobalObjects(const char *name);

// Reads "Data/Game/GameConfig.bin": title, start scene, global classes, global palette rows, global
// sound effects and the scene list. A missing file or a wrong signature changes nothing but is shown
// through ShowGameConfigProblem; a file that ends early loads what it holds, everything past its end
// reading as 0.
void LoadGameConfig();

// The mods' "Data/Game/Game.xml", one file per active mod in load order, each read with that mod as
// the active mod so that only its own copy is served (a mod without one adds nothing, and a game
// without mods reads none); the files a Game.xml names are found like any other, in the active mods
// in load order and then in the game. The configuration pass (palettesOnly false, after GameConfig.bin) takes
// the title, global classes, global sound effects, categories and scenes; the palette pass (true,
// at every scene load) sets colours of the working palette.
void LoadGameXML(bool32 palettesOnly);

inline void InitCoreAPI() {}
inline void ReleaseCoreAPI() {}
inline void InitConsole() {}
inline void ReleaseConsole() {}
inline void SendQuitMsg() {}

} // namespace Zelk
