// Process entry, command line, start-up, the main loop (focus pause, debug pad, mod reload) and shut-down.

#include "engine/VantorEngine.hpp"
#include "User/Settings.hpp"
#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "User/UserStorage.hpp"
#include "audio/Audio.hpp"
#include "core/CoreHooks.hpp"
#include "core/EngineState.hpp"
#include "core/FileAccess.hpp"
#include "engine/Link.hpp"
#include "core/Log.hpp"
#include "core/Math.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/DevKeys.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyEngine.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Collision.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace Zelk;

LinkPtr Zelk::linkGameLogic = nullptr;

int Zelk::Zelk_main(int argc, char **argv, LinkPtr linkLogic)
{
    linkGameLogic = linkLogic;
    InitCoreAPI();
    int32 result = RunVantorEngine(argc, argv);
    ReleaseCoreAPI();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Command line

// The value of `key` inside `arg`: from after the key to the first ';' or the end of the argument.
static const char *FindArgumentValue(const char *arg, const char *key, size_t *length)
{
    const char *found = strstr(arg, key);
    if (!found)
        return nullptr;
    const char *value = found + strlen(key);
    const char *end = strchr(value, ';');
    *length = end ? (size_t)(end - value) : strlen(value);
    return value;
}

// Up to 16 characters read as a decimal integer: leading blanks and a sign allowed, reading stops at
// the first non-digit. Sixteen digits do not fit 32 bits, so the value is gathered in 64.
static int64 ParseFilterValue(const char *value, size_t length)
{
    if (length > 16)
        length = 16;
    size_t i = 0;
    while (i < length && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    int64 result = 0;
    while (i < length && value[i] >= '0' && value[i] <= '9')
        result = result * 10 + (value[i++] - '0');
    return negative ? -result : result;
}

void Zelk::ParseArguments(int32 argc, char **argv)
{
    memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
    memset(currentSceneID, 0, sizeof(currentSceneID));
    sceneInfo.filter = 0;

    for (int32 a = 0; a < argc; ++a) {
        const char *arg = argv[a];
        if (!arg)
            continue;
        size_t length = 0;

        if (const char *value = FindArgumentValue(arg, "stage=", &length)) {
            length = length < sizeof(currentSceneFolder) - 1 ? length : sizeof(currentSceneFolder) - 1;
            memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
            memcpy(currentSceneFolder, value, length);
        }

        if (const char *value = FindArgumentValue(arg, "scene=", &length)) {
            length = length < sizeof(currentSceneID) - 1 ? length : sizeof(currentSceneID) - 1;
            memset(currentSceneID, 0, sizeof(currentSceneID));
            memcpy(currentSceneID, value, length);
        }

        if (const char *value = FindArgumentValue(arg, "filter=", &length))
            sceneInfo.filter = (uint8)(ParseFilterValue(value, length) & 0xFF);

        if (strstr(arg, "console=true")) {
            engine.devMenu = true;
            engine.consoleEnabled = true;
        }
    }
}

void Zelk::ReportToUser(const char *format, ...)
{
    char text[0x400];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    PrintLog(PRINT_NORMAL, "%s", text);
    fprintf(stderr, "zelk: %s\n", text);
}

// Whether one piece of an argument (the text between two ';') holds a key the command line knows,
// found as ParseArguments finds it: anywhere in the piece.
static bool PieceIsKnown(const char *piece, size_t length)
{
    static const char *const keys[] = { "stage=", "scene=", "filter=", "console=true" };
    std::string text(piece, length);
    for (const char *key : keys) {
        if (text.find(key) != std::string::npos)
            return true;
    }
    return false;
}

// Names what the command line asks for that the engine will not do: a piece of an argument that holds
// no key, and a scene folder or scene id given without the other, which the configuration loaders
// use only as a pair. The program still starts; the program name (argument 0) is not looked at.
static void ReportIgnoredArguments(int32 argc, char **argv)
{
    for (int32 a = 1; a < argc; ++a) {
        const char *arg = argv[a];
        if (!arg)
            continue;
        for (const char *piece = arg;;) {
            const char *end = strchr(piece, ';');
            size_t length   = end ? (size_t)(end - piece) : strlen(piece);
            if (length && !PieceIsKnown(piece, length))
                ReportToUser("unknown argument \"%.*s\" is ignored (zelk --help lists the arguments)", (int)length, piece);
            if (!end)
                break;
            piece = end + 1;
        }
    }
    if (currentSceneFolder[0] && !currentSceneID[0])
        ReportToUser("stage=%s is ignored without scene=ID: the game starts at its own first scene", currentSceneFolder);
    if (currentSceneID[0] && !currentSceneFolder[0])
        ReportToUser("scene=%s is ignored without stage=FOLDER: the game starts at its own first scene", currentSceneID);
}

// The configuration loaders start the game at the scene the command line names, in an entry of its
// own; a scene whose file the game does not have would load empty, so it is named.
static void ReportMissingCommandLineScene()
{
    if (!sceneInfo.listData || sceneInfo.listPos >= sceneListLength)
        return;
    const SceneListEntry *entry = &sceneInfo.listData[sceneInfo.listPos];
    if (strncmp(entry->name, "_ZELK_SCENE", sizeof(entry->name)) != 0)
        return;
    char path[0x80];
    snprintf(path, sizeof(path), "Data/Stages/%.*s/%s%.*s.bin", (int)strnlen(entry->folder, sizeof(entry->folder)), entry->folder,
             IsLegacyVersion(engine.version) ? "Act" : "Scene", (int)strnlen(entry->id, sizeof(entry->id)), entry->id);
    FileInfo info;
    InitFileInfo(&info);
    if (LoadOptionalFile(&info, path, FMODE_RB)) {
        CloseFile(&info);
        return;
    }
    ReportToUser("stage=%.*s;scene=%.*s: the game has no %s, so that scene starts empty", (int)strnlen(entry->folder, sizeof(entry->folder)),
                 entry->folder, (int)strnlen(entry->id, sizeof(entry->id)), entry->id, path);
}

// ---------------------------------------------------------------------------------------------
// The log's screen effects

// Whether the popup and the error and fatal screens may open: the low two bits of the state must not
// both be 0.
static inline bool32 StateTakesMessages(uint8 state) { return (state & 3) != 0; }

// A screen already showing an error (error, fatal or script error) is never replaced by a nested one,
// so its way back in storedState stays intact.
void Zelk::ApplyLogScreenEffect(int32 mode, const char *line)
{
    switch (mode) {
        default:
        case PRINT_NORMAL: break;

        case PRINT_POPUP:
            if (StateTakesMessages(sceneInfo.state))
                CreateEntity(1 /* the built-in popup class is scene class 1 */, const_cast<char *>(line), 0, 0);
            break;

        case PRINT_ERROR:
        case PRINT_FATAL:
            if (StateTakesMessages(sceneInfo.state) && sceneInfo.state != STATE_ERROR && sceneInfo.state != STATE_FATAL) {
                engine.storedState = sceneInfo.state;
                sceneInfo.state    = mode == PRINT_ERROR ? STATE_ERROR : STATE_FATAL;
                // The error screen keeps this line; later log lines must not replace it.
                CaptureErrorMessage(line);
            }
            break;

        case PRINT_SCRIPTERR:
            if (Legacy::gameMode != Legacy::LEGACY_MODE_SCRIPTERROR) {
                engine.storedState = Legacy::gameMode;
                Legacy::gameMode   = Legacy::LEGACY_MODE_SCRIPTERROR;
                // The screen is always shown, also after a video that left no screen to present.
                videoSettings.screenCount = 1;
                size_t length      = strnlen(line, sizeof(Legacy::scriptErrorMessage) - 1);
                memcpy(Legacy::scriptErrorMessage, line, length);
                Legacy::scriptErrorMessage[length] = 0;
            }
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The hooks of the lower modules

// The palette pass of the mods' Game.xml files, which every scene load runs.
static void LoadModPalettes() { LoadGameXML(true); }

// The video mode of a legacy v3 game, which the video player enters and leaves.
static bool32 LegacyVideoShowing() { return Legacy::gameMode == Legacy::LEGACY_MODE_VIDEO; }
static int32 EnterLegacyVideo()
{
    int32 left       = Legacy::gameMode;
    Legacy::gameMode = Legacy::LEGACY_MODE_VIDEO;
    return left;
}
static void LeaveLegacyVideo(int32 mode) { Legacy::gameMode = mode < 0 ? (int32)Legacy::LEGACY_MODE_STAGE : mode; }

// The window's focus, which the user core's focus flag follows (1 while the focus is lost).
static void SetUserFocus(bool32 focused)
{
    if (SKU::userCore)
        SKU::userCore->focusState = focused ? 0 : 1;
}

// The mod events of the window's shader list and of the video player's frames.
static void RaiseShaderLoadEvent() { RaiseModEvent(MODCB_SHADERS, nullptr); }
static void RaiseMediaSkipEvent(bool32 (*skipCallback)())
{
    RaiseModEvent(MODCB_VIDEOFRAME, reinterpret_cast<void *>(skipCallback));
}

// What the developer menu, the developer keys and the mod layer do to a running legacy game.
static bool32 LegacyDevMenuShowing() { return Legacy::gameMode == Legacy::LEGACY_MODE_DEVMENU; }
static int32 OpenLegacyDevMenu()
{
    int32 left       = Legacy::gameMode;
    Legacy::gameMode = Legacy::LEGACY_MODE_DEVMENU;
    return left;
}
static void CloseLegacyDevMenu(int32 mode) { Legacy::gameMode = mode; }
static void RestartLegacyStage()
{
    Legacy::gameMode  = Legacy::LEGACY_MODE_STAGE;
    Legacy::stageMode = Legacy::LEGACY_STAGE_LOAD;
}
static void StartLegacyScene(bool32 debugMode, int32 playerListPos)
{
    Legacy::debugMode = debugMode;
    if (engine.version == ENGINE_V4)
        Legacy::v4::state.playerListPos = playerListPos;
    else
        Legacy::v3::state.playerListPos = playerListPos;
    RestartLegacyStage();
}
static void ReloadLegacyStage() { Legacy::stageMode = Legacy::LEGACY_STAGE_LOAD; }
static void RunLegacyStage() { Legacy::stageMode = Legacy::LEGACY_STAGE_RUNNING; }
static void ToggleLegacyStepping()
{
    if (Legacy::StageModeCanStep(Legacy::stageMode))
        Legacy::stageMode ^= Legacy::LEGACY_STAGE_STEP_FLAG;
}
// A legacy video frame runs the engine's own video step, as the engine states do.
static void RunVideoStep()
{
    if (engineFrameSteps.processVideo)
        engineFrameSteps.processVideo();
}
static void ClearLegacyModObjects()
{
    memset(Legacy::modTypeNames, 0, sizeof(Legacy::modTypeNames));
    Legacy::modObjCount = 0;
    memset(Legacy::modScriptFlags, 0, sizeof(Legacy::modScriptFlags));
}

void Zelk::InstallEngineHooks()
{
    coreHooks.logScreenEffect      = ApplyLogScreenEffect;
    coreHooks.findModFile          = FindModFile;
    coreHooks.pooledAssetKinds     = pooledAssetKinds;
    coreHooks.pooledAssetKindCount = pooledAssetKindCount;

    graphicsHooks.setLegacyScreenConstants = Legacy::SetScreenConstants;
    graphicsHooks.legacyVideoShowing       = LegacyVideoShowing;
    graphicsHooks.enterLegacyVideo         = EnterLegacyVideo;
    graphicsHooks.leaveLegacyVideo         = LeaveLegacyVideo;
    graphicsHooks.saveSettings             = SaveSettingsINI;
    graphicsHooks.focusChanged             = SetUserFocus;
    graphicsHooks.raiseShaderLoad          = RaiseShaderLoadEvent;
    graphicsHooks.raiseMediaSkip           = RaiseMediaSkipEvent;

    sceneHooks.runCreate                = ModRunCreate;
    sceneHooks.registerModStaticRecords = RegisterModStaticRecords;
    sceneHooks.bindObjectHooks          = BindObjectHooks;
    sceneHooks.clearViewableVariables   = ClearViewableVariables;
    sceneHooks.loadModPalettes          = LoadModPalettes;
    sceneHooks.raiseModEvent            = RunModCallbacks;
    sceneHooks.drawAchievements         = SKU::DrawAchievements;

    inputHooks.devKeyPress        = ProcessDevKeyPress;
    inputHooks.devKeyRelease      = ProcessDevKeyRelease;
    inputHooks.defaultGamepadType = SKU::GetDefaultGamepadType;

    SKU::userHooks.modSaveFolder = customUserFileDir;

    devHooks.reloadGameConfig      = ReloadGameConfig;
    devHooks.legacyDevMenuShowing  = LegacyDevMenuShowing;
    devHooks.openLegacyDevMenu     = OpenLegacyDevMenu;
    devHooks.closeLegacyDevMenu    = CloseLegacyDevMenu;
    devHooks.legacyModePlaysVideo  = Legacy::ModePlaysVideo;
    devHooks.restartLegacyStage    = RestartLegacyStage;
    devHooks.startLegacyScene      = StartLegacyScene;
    devHooks.reloadLegacyStage     = ReloadLegacyStage;
    devHooks.runLegacyStage        = RunLegacyStage;
    devHooks.toggleLegacyStepping  = ToggleLegacyStepping;
    devHooks.clearLegacyModObjects = ClearLegacyModObjects;

    Legacy::legacyHooks.processVideo = RunVideoStep;
}

// ---------------------------------------------------------------------------------------------
// Stop signals

// Ctrl+C in the terminal (SIGINT), SIGTERM and the terminal closing (SIGHUP) end the main loop as the
// window's close button does, so the program leaves through the one shut-down (settings saved,
// devices released). The handler only records the signal (stopSignal); the main loop reads it at the
// start of every pass. A second signal, while the first one's shut-down still runs, ends the process
// at once as the signal's default would.

static void RecordStopSignal(int32 signalNumber)
{
    if (stopSignal) {
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    stopSignal = signalNumber;
}

static const int32 stopSignals[] = { SIGINT, SIGTERM, SIGHUP };
static struct sigaction previousStopActions[sizeof(stopSignals) / sizeof(stopSignals[0])];

// A signal the program was started with ignored (a background job, a program run to outlive its
// terminal) stays ignored.
static void InstallStopSignals()
{
    stopSignal = 0;
    struct sigaction action = {};
    action.sa_handler = RecordStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t s = 0; s < sizeof(stopSignals) / sizeof(stopSignals[0]); ++s) {
        sigaction(stopSignals[s], nullptr, &previousStopActions[s]);
        if (previousStopActions[s].sa_handler != SIG_IGN)
            sigaction(stopSignals[s], &action, nullptr);
    }
}

// The host's own handling of the signals comes back once the engine has shut down.
static void RemoveStopSignals()
{
    for (size_t s = 0; s < sizeof(stopSignals) / sizeof(stopSignals[0]); ++s)
        sigaction(stopSignals[s], &previousStopActions[s], nullptr);
}

// ---------------------------------------------------------------------------------------------
// Start-up, the main loop and shut-down

static int32 RunEngineUntilStopped(int32 argc, char **argv);

bool32 Zelk::GameFolderHasData()
{
    if (useDataPack)
        return true;
    char path[0x200];
    snprintf(path, sizeof(path), "%sData", SKU::userFileDir);
    struct stat folder;
    return stat(path, &folder) == 0 && S_ISDIR(folder.st_mode);
}

// Whether the folder holds anything to run: a data folder, a data pack, or a game-logic library (a
// library run from a folder without data, as a game whose logic draws everything itself). A program
// that links its logic in has a game wherever it starts.
static bool32 GameFolderHoldsGame()
{
    if (GameFolderHasData() || !engine.useExternalCode)
        return true;
    char path[LINK_PATH_SIZE];
    snprintf(path, sizeof(path), "%.*s%.*s", (int)strnlen(SKU::userFileDir, sizeof(SKU::userFileDir)), SKU::userFileDir,
             (int)strnlen(gameLogicName, sizeof(gameLogicName)), gameLogicName);
    return Link::Exists(path);
}

// A user who started the program in the wrong folder is told so, as when no window can be opened,
// rather than shown an empty window.
static void ReportMissingGame()
{
    char here[PATH_MAX];
    if (!realpath(SKU::userFileDir[0] ? SKU::userFileDir : ".", here))
        snprintf(here, sizeof(here), "%s", SKU::userFileDir);
    char library[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE];
    const char *logic = Link::GetCandidates(gameLogicName, library) ? library[0] : gameLogicName;
    // A pack that is there but did not open is not "no pack": the log has the reason it was refused.
    char pack[0x200];
    snprintf(pack, sizeof(pack), "%sData.zelk", SKU::userFileDir);
    if (IsRegularFile(pack))
        ReportToUser("no game in %s: its data pack Data.zelk was refused (log.txt says why), and it holds neither a Data/ folder nor the game logic %s",
                     here, logic);
    else
        ReportToUser("no game in %s: it holds neither a Data/ folder, the data pack Data.zelk nor the game logic %s", here, logic);
}

void Zelk::ShowGameConfigProblem(const char *path, const char *problem)
{
    if (!GameFolderHasData())
        return;
    if (IsLegacyVersion(engine.version)) {
        PrintLog(PRINT_SCRIPTERR, "The game cannot start:\n%s\n%s.", path, problem);
        return;
    }
    PrintLog(PRINT_NORMAL, "ERROR: The game cannot start: %s %s", path, problem);
    if (sceneInfo.state != STATE_LOAD)
        return;
    // The load state takes no screen from a log line, so the fatal screen is put up here.
    char text[0x200];
    snprintf(text, sizeof(text), "The game cannot start:\n%s\n%s.\n\nStart closes the program.", path, problem);
    engine.storedState = STATE_LOAD;
    sceneInfo.state    = STATE_FATAL;
    CaptureErrorMessage(text);
    // The screen still holds the mod loading box, and no scene will draw over it.
    currentScreen = &screens[0];
    FillScreen(0x000000, 0xFF, 0xFF, 0xFF);
    // No scene load sets the idle time, which would dim the reason from the first frame on.
    SetInactivityDimLimit();
}

int32 Zelk::RunVantorEngine(int32 argc, char **argv)
{
    InstallStopSignals();
    int32 result = RunEngineUntilStopped(argc, argv);
    RemoveStopSignals();
    return result;
}

static int32 RunEngineUntilStopped(int32 argc, char **argv)
{
    // The lower modules reach the mods, the developer menu and the legacy generations through these;
    // lines logged from here on have their on-screen effects.
    InstallEngineHooks();
    ParseArguments(argc, argv);
    RenderDeviceBase::isRunning = false;

    if (!InitStorage()) {
        ReleaseStorage();
        return 0;
    }

    // Before anything in the user folder is read: what saves cut off by a kill left there goes.
    RemoveLeftTemporaries(SKU::userFileDir);
    SKU::InitUserCore();
    LoadSettingsINI();
    SKU::curSKU.platform = SKU::userCore->GetUserPlatform();
    ReportIgnoredArguments(argc, argv);

    int32 shader = videoSettings.screenShader;
    strcpy(gameVerInfo.title, "Zelkv5U");

    // A folder with nothing to run, and a window that cannot be opened, end the program with a
    // failure status and the reason (the device gives its own).
    int32 status = 1;
    bool32 holdsGame = GameFolderHoldsGame();
    if (!holdsGame)
        ReportMissingGame();
    if (holdsGame && RenderDevice::Init()) {
        status = 0;
        RenderDeviceBase::isRunning = true;
        currentScreen = &screens[0];
        videoSettings.screenCount = 1;

        engine.version = 0;
        InitModAPI(true);
        engine.version = ENGINE_V5;

        DetectEngineVersion();

        if (!SKU::userCore->CheckAPIInitialized())
            return 0;

        InitEngine();
        ReportMissingCommandLineScene();

        videoSettings.screenShader = shader;
        RenderDevice::InitShaders();
        RenderDevice::SetWindowTitle(gameVerInfo.title);
        RenderDeviceBase::lastShaderID = -1;
        RenderDevice::InitFPSCap();

        while (RenderDeviceBase::isRunning) {
            if (!RunMainLoopPass())
                break;
        }
    }

    // Shut-down. The mods are unloaded, and the music loader has finished (the audio device's release
    // waits for it), before the storage pools go away: a mod's unload hook and a loading stream may
    // both still touch pooled memory.
    ReleaseInputDevices();
    AudioDevice::Release();
    RenderDevice::Release(false);
    SaveSettingsINI(false);
    SKU::ReleaseUserCore();
    UnloadMods();
    ReleaseStorage();

    if (gameLogicHandle) {
        Link::Close(gameLogicHandle);
        gameLogicHandle = nullptr;
    }

    return status;
}

void Zelk::InitEngine()
{
    // The debug page's variables point into the memory of the engine that ran before (entities, game
    // logic, pools that are emptied now); every engine start begins with an empty list.
    ClearViewableVariables();

    switch (engine.version) {
        case ENGINE_V5: StartGameObjects(); break;

        case ENGINE_V3:
        case ENGINE_V4: {
            devMenu.state = DevMenu_MainMenu;
            SetupFunctionTables();
            Legacy::CalculateTrigAnglesM7();

            Legacy::deviceType = 0;
            Legacy::SetPlatformWords(engine.version);

            // The legacy language numbering; a negative setting falls back to the first language.
            int32 language = SKU::curSKU.language;
            if (engine.version == ENGINE_V3) {
                Legacy::language = (language >= 0 && language < 6) ? language : 0;
            }
            else {
                switch (language) {
                    case 6: Legacy::language = 8; break;
                    case 7: Legacy::language = 10; break;
                    case 8: Legacy::language = 9; break;
                    default: Legacy::language = (language >= 0 && language <= 5) ? language : 0; break;
                }
            }

            const char *configPath = "Data/Game/GameConfig.bin";
            bool32 configured = engine.version == ENGINE_V3 ? Legacy::v3::LoadGameConfig(configPath) : Legacy::v4::LoadGameConfig(configPath);

            if (!useDataPack) {
                const char *suffix = " (Using Data Folder)";
                size_t length = strlen(gameVerInfo.title);
                size_t room = sizeof(gameVerInfo.title) - 1 - length;
                strncat(gameVerInfo.title, suffix, room);
            }
            strcpy(gameVerInfo.version, engine.version == ENGINE_V3 ? "Legacy v3 Mode" : "Legacy v4 Mode");

            Legacy::GenerateBlendLookupTable();

            if (engine.version == ENGINE_V3)
                Legacy::v3::InitFirstStage();
            else
                Legacy::v4::InitFirstStage();
            Legacy::currentStageFolder[0] = 0;
            if (engine.version == ENGINE_V3)
                Legacy::v3::ClearScriptData();
            else
                Legacy::v4::ClearScriptData();
            // After the first stage has set the game mode, which the script-error screen replaces.
            if (!configured)
                ShowGameConfigProblem(configPath, "is missing or cannot be read");
            break;
        }

        default: break;
    }

    engine.initialized = true;
    engine.suspended = false;
    RunModCallbacks(MODCB_GAMESTART, nullptr);
}

// The focus pause: on loss every channel that is playing gets its paused bit, and is remembered so
// that regaining focus resumes exactly those. A loading stream belongs to the music loader and is
// only remembered, never touched.
static void PauseChannelsForFocusLoss()
{
    LockAudioDevice();
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        engine.focusPausedChannels[c] = 0;
        if (!(channels[c].state & CHANNEL_PAUSED)) {
            if (channels[c].state != CHANNEL_LOADING_STREAM)
                channels[c].state |= CHANNEL_PAUSED;
            engine.focusPausedChannels[c] = 1;
        }
    }
    UnlockAudioDevice();
}

static void ResumeChannelsAfterFocusLoss()
{
    LockAudioDevice();
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (engine.focusPausedChannels[c] && channels[c].state != CHANNEL_LOADING_STREAM)
            channels[c].state &= ~CHANNEL_PAUSED;
        engine.focusPausedChannels[c] = 0;
    }
    UnlockAudioDevice();
}

bool32 Zelk::RunMainLoopPass()
{
    RenderDevice::ProcessEvents();
    if (stopSignal && RenderDeviceBase::isRunning) {
        PrintLog(PRINT_NORMAL, "Signal %d received: shutting down", (int32)stopSignal);
        RenderDeviceBase::isRunning = false;
    }
    if (!RenderDeviceBase::isRunning)
        return false;

    if (!RenderDevice::CheckFPSCap())
        return true;
    RenderDevice::UpdateFPSCap();

    SKU::userCore->FrameInit();
    if (SKU::userCore->CheckEnginePause())
        return true;

    if (customSettings.disableFocusPause) {
        engine.focusState = 0;
    }
    else if (SKU::userCore->CheckFocusLost()) {
        if (!(engine.focusState & 1)) {
            engine.focusState = 1;
            PauseChannelsForFocusLoss();
        }
        if (videoSettings.windowState == 1) {
            RenderDeviceBase::ProcessDimming();
            RenderDevice::FlipScreen();
        }
        return true;
    }
    else if (engine.focusState) {
        engine.focusState = 0;
        ResumeChannelsAfterFocusLoss();
    }

    if (engine.initialized && !engine.suspended) {
        foreachStackPtr = foreachStackList;
        debugHitboxCount = 0;

        bool32 menuShowing = engine.version == ENGINE_V5 ? sceneInfo.state == STATE_DEVMENU : Legacy::gameMode == Legacy::LEGACY_MODE_DEVMENU;
        if (devMenu.modsChanged && !menuShowing)
            ReloadModsInPlace();

        ProcessInputDevices();

        if (engine.devMenu)
            ProcessDebugCommands();

        switch (engine.version) {
            case ENGINE_V3: Legacy::v3::ProcessEngine(); break;
            case ENGINE_V4: Legacy::v4::ProcessEngine(); break;
            default: ProcessEngine(); break;
        }
    }

    if (videoSettings.windowState != 1)
        return true;

    if (engine.initialized)
        DevMenu_CheckHotCorner();

    if (engine.gfxReady == 1) {
        if (engine.initialized)
            RenderDevice::CopyFrameBuffer();
        RenderDeviceBase::ProcessDimming();
    }
    RenderDevice::FlipScreen();
    return true;
}

void Zelk::ReloadGameConfig()
{
    uint8 activeCategory = sceneInfo.activeCategory;
    uint16 listPos = sceneInfo.listPos;

    uint8 runningVersion = engine.version;
    engine.version = 0;
    DetectEngineVersion();
    if (!engine.version) {
        // Without an open menu there is no remembered generation: the running one stays.
        engine.version = devMenu.startingVersion ? devMenu.startingVersion : runningVersion;
    }

    switch (engine.version) {
        case ENGINE_V4:
            Legacy::v4::LoadGameConfig(MOD_GAMECONFIG_PATH);
            sceneInfo.state = STATE_NONE;
            snprintf(gameVerInfo.version, sizeof(gameVerInfo.version), "%s", "Legacy v4 Mode");
            Legacy::gameMode = Legacy::LEGACY_MODE_DEVMENU;
            break;

        case ENGINE_V3:
            Legacy::v3::LoadGameConfig(MOD_GAMECONFIG_PATH);
            sceneInfo.state = STATE_NONE;
            snprintf(gameVerInfo.version, sizeof(gameVerInfo.version), "%s", "Legacy v3 Mode");
            Legacy::gameMode = Legacy::LEGACY_MODE_DEVMENU;
            break;

        case ENGINE_V5:
            globalVarsInitCB = nullptr;
            LoadGameConfig();
            sceneInfo.state = STATE_DEVMENU;
            Legacy::gameMode = Legacy::LEGACY_MODE_STAGE;
            break;

        default: break;
    }

    if (engine.version == devMenu.startingVersion) {
        sceneInfo.activeCategory = activeCategory;
        sceneInfo.listPos = listPos;
    }
}

void Zelk::ReloadModsInPlace()
{
    // The audio lock is held for the whole rebuild: the music loader holds it for its whole run, so
    // taking it here waits for a loading stream, and no loader can start while the mods' file maps
    // and the pools are rebuilt under it.
    LockAudioDevice();

    uint8 previousVersion = engine.version;
    engine.version = 0;
    devMenu.modsChanged = false;

    SaveMods();
    RefreshModFolders(true, true);
    LoadModSettings();

    // The sound-effect pool is emptied below, so stopped channels are freed as well (a stopped
    // channel that kept its sound id could never take a new sound).
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (channels[c].state != CHANNEL_LOADING_STREAM) {
            channels[c].state = CHANNEL_IDLE;
            channels[c].soundID = -1;
        }
    }

    forceHardReset = true;

    DetectEngineVersion();
    if (!engine.version)
        engine.version = previousVersion;

    uint16 listPos = sceneInfo.listPos;
    uint16 classCount = sceneInfo.classCount;
    uint8 activeCategory = sceneInfo.activeCategory;
    uint8 state = sceneInfo.state;
    int32 gameMode = Legacy::gameMode;
    int32 stageMode = Legacy::stageMode;

    // The mods are unloaded as at the shut-down: their unload entries run while their blocks and the
    // pools are whole, then the pools are emptied (every asset, global ones too, and the classes' static
    // records go with them; game logic loads them again once it is linked anew), then their libraries
    // close. The start below loads and links the mods again.
    UnloadMods();
    globalVarsPtr = nullptr;
    globalVarsInitCB = nullptr;
    sceneInfo.listData = nullptr;
    sceneInfo.listCategory = nullptr;

    InitEngine();

    if (IsLegacyVersion(engine.version)) {
        if (gameMode == Legacy::LEGACY_MODE_STAGE && stageMode == Legacy::LEGACY_STAGE_LOAD) {
            sceneInfo.listPos = listPos;
            sceneInfo.activeCategory = activeCategory;
        }
    }
    else {
        sceneInfo.classCount = classCount;
        if (state == STATE_LOAD) {
            sceneInfo.listPos = listPos;
            sceneInfo.activeCategory = activeCategory;
        }
    }

    RenderDevice::SetWindowTitle(gameVerInfo.title);
    sceneInfo.state = STATE_LOAD;

    UnlockAudioDevice();
}

// The debug pad on the first player's slot. The step flag lives in sceneInfo.state (4) for the
// current generation and in the legacy stage mode (8); it is toggled only in the states where it
// means stepping, so the pad never turns an error, video, image or menu state into another one.
void Zelk::ProcessDebugCommands()
{
    if (!customSettings.enableControllerDebugging)
        return;

    if (controller[1].select.press) {
        if (!DevMenuShowing())
            OpenDevMenu();
        else
            CloseDevMenu();
    }

    bool legacy = IsLegacyVersion(engine.version);
    int32 stepFlag = legacy ? (int32)Legacy::LEGACY_STAGE_STEP_FLAG : (int32)STATE_STEP;
    int32 state = legacy ? Legacy::stageMode : sceneInfo.state;
    bool canStep = legacy ? Legacy::StageModeCanStep(state) : (state >= 1 && state <= 3) || (state >= 5 && state <= 7);

    bool triggerLPulled = triggerL[1].trigger.down || triggerL[1].triggerDelta >= 0.3f;
    bool triggerRPulled = triggerR[1].trigger.down || triggerR[1].triggerDelta >= 0.3f;

    if (triggerL[1].bumper.down) {
        if (triggerLPulled) {
            if (canStep && !(state & stepFlag))
                state |= stepFlag;
            if (triggerR[1].bumper.press)
                engine.frameStep = true;
        }
        else {
            if (canStep && (state & stepFlag))
                state &= ~stepFlag;
            engine.gameSpeed = triggerRPulled ? 8 : 1;
        }
    }
    else {
        if (engine.gameSpeed == 8)
            engine.gameSpeed = 1;
        if (canStep && (state & stepFlag))
            state &= ~stepFlag;
    }

    if (legacy)
        Legacy::stageMode = state;
    else
        sceneInfo.state = (uint8)state;
}
