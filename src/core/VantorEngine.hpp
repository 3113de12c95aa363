#pragma once
// The spine: process entry, command line, the engine-wide record, start-up, the main loop,
// generation detection and dispatch, and the shut-down.

namespace Zelk
{

struct EngineCore {
    bool32 useExternalCode = 1;
    bool32 devMenu = 0;
    bool32 consoleEnabled = 0;
    bool32 confirmButtonFlip = 0;
    bool32 xyButtonFlip = 0;
    uint8 focusState = 0;
    uint8 gfxReady = 0;
    uint8 focusPausedChannels[CHANNEL_COUNT] = {};
    bool32 initialized = 0;
    bool32 suspended = 0;
    uint8 version = 5;
    const char *gamePlatform = nullptr;
    const char *gameRenderType = nullptr;
    const char *gameHapticSetting = nullptr;
    int32 gameType = 0;
    const char *gameTypeName = "USE_STANDALONE";
    int32 storedShaderID = 0;
    int32 storedState = 0;
    int32 gameSpeed = 1;
    int32 fastForwardSpeed = 8;
    bool32 frameStep = 0;
    bool32 showPalettes = 0;
    uint8 showObjRange = 0;
    uint8 showObjInfo = 0;
    bool32 drawGroupVisible[16] = {};
    double displayTime = 0;
    double videoStartDelay = 0;
    double imageFadeSpeed = 0;
    bool32 (*skipCallback)() = nullptr;
    bool32 streamsEnabled = 1;
    float streamVolume = 1.0f;
    float sfxVolume = 1.0f;
};

extern EngineCore engine;

// Shared with game logic: 336 bytes.
struct GameVerInfo {
    char title[0x40];
    char subtitle[0x100];
    char version[0x10];
};
static_assert(sizeof(GameVerInfo) == 336);

extern GameVerInfo gameVerInfo;

struct EngineInfo;
typedef void (*LinkPtr)(EngineInfo *info);
extern LinkPtr linkGameLogic;

extern char currentSceneID[0x10];

// The entry for a host that links its game logic into the program and supplies its own link function.
int Zelk_main(int argc, char **argv, LinkPtr linkLogic);
int32 RunVantorEngine(int32 argc, char **argv);
void ParseArguments(int32 argc, char **argv);
void InitEngine();
void ProcessDebugCommands();
void DetectEngineVersion();
// One frame of the current generation's engine states.
void ProcessEngine();

// One pass of the main loop; returns false once the loop must end (the window closed).
bool32 RunMainLoopPass();
// The deferred reload of mods, data and engine after a mod change.
void ReloadModsInPlace();

inline void InitCoreAPI() {}
inline void ReleaseCoreAPI() {}
inline void InitConsole() {}
inline void ReleaseConsole() {}
inline void SendQuitMsg() {}

} // namespace Zelk
