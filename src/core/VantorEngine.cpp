#include "Zelk.hpp"

using namespace Zelk;

EngineCore Zelk::engine;
GameVerInfo Zelk::gameVerInfo;
LinkPtr Zelk::linkGameLogic = nullptr;
char Zelk::currentSceneID[0x10];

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

// ---------------------------------------------------------------------------------------------
// Start-up, the main loop and shut-down

int32 Zelk::RunVantorEngine(int32 argc, char **argv)
{
    ParseArguments(argc, argv);
    RenderDeviceBase::isRunning = false;

    if (!InitStorage()) {
        ReleaseStorage();
        return 0;
    }

    SKU::InitUserCore();
    LoadSettingsINI();
    SKU::curSKU.platform = SKU::userCore->GetUserPlatform();

    int32 shader = videoSettings.screenShader;
    strcpy(gameVerInfo.title, "Zelkv5U");

    if (RenderDevice::Init()) {
        RenderDeviceBase::isRunning = true;
        currentScreen = &screens[0];
        videoSettings.screenCount = 1;

        engine.version = 0;
        InitModAPI(true);
        engine.version = 5;

        DetectEngineVersion();

        if (!SKU::userCore->CheckAPIInitialized())
            return 0;

        InitEngine();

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

    return 0;
}

void Zelk::InitEngine()
{
    switch (engine.version) {
        case 5: StartGameObjects(); break;

        case 3:
        case 4: {
            devMenu.state = DevMenu_MainMenu;
            SetupFunctionTables();
            Legacy::CalculateTrigAnglesM7();

            Legacy::deviceType = 0;
            if (engine.version == 3) {
                Legacy::gamePlatformID = 0;
                engine.gamePlatform = "Standard";
                engine.gameRenderType = "SW_Rendering";
                engine.gameHapticSetting = "No_Haptics";
                engine.gameTypeName = engine.gameType ? "Use_Ebbrin" : "Use_Standalone";
            }
            else {
                engine.gamePlatform = "STANDARD";
                engine.gameRenderType = "SW_RENDERING";
                engine.gameHapticSetting = "NO_F_FEEDBACK";
                engine.gameTypeName = engine.gameType ? "USE_EBBRIN" : "USE_STANDALONE";
            }

            // The legacy language numbering; a negative setting falls back to the first language.
            int32 language = SKU::curSKU.language;
            if (engine.version == 3) {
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

            if (engine.version == 3)
                Legacy::v3::LoadGameConfig("Data/Game/GameConfig.bin");
            else
                Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");

            if (!useDataPack) {
                const char *suffix = " (Using Data Folder)";
                size_t length = strlen(gameVerInfo.title);
                size_t room = sizeof(gameVerInfo.title) - 1 - length;
                strncat(gameVerInfo.title, suffix, room);
            }
            strcpy(gameVerInfo.version, engine.version == 3 ? "Legacy v3 Mode" : "Legacy v4 Mode");

            Legacy::GenerateBlendLookupTable();

            if (engine.version == 3)
                Legacy::v3::InitFirstStage();
            else
                Legacy::v4::InitFirstStage();
            Legacy::currentStageFolder[0] = 0;
            if (engine.version == 3)
                Legacy::v3::ClearScriptData();
            else
                Legacy::v4::ClearScriptData();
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

        bool32 menuShowing = engine.version == 5 ? sceneInfo.state == STATE_DEVMENU : Legacy::gameMode == 0;
        if (devMenu.modsChanged && !menuShowing)
            ReloadModsInPlace();

        ProcessInputDevices();

        if (engine.devMenu)
            ProcessDebugCommands();

        switch (engine.version) {
            case 3: Legacy::v3::ProcessEngine(); break;
            case 4: Legacy::v4::ProcessEngine(); break;
            default: ProcessEngine(); break;
        }
    }

    if (videoSettings.windowState != 1)
        return true;

    if (engine.initialized) {
        for (int32 t = 0; t < touchInfo.count && t < 0x10; ++t) {
            if (!touchInfo.down[t])
                continue;
            int32 tx = (int32)(touchInfo.x[t] * screens[0].size.x);
            int32 ty = (int32)(touchInfo.y[t] * screens[0].size.y);
            if (tx <= 32 && ty <= 32 && engine.devMenu && sceneInfo.state != STATE_DEVMENU && Legacy::gameMode != 0)
                OpenDevMenu();
        }
    }

    if (engine.gfxReady == 1) {
        if (engine.initialized)
            RenderDevice::CopyFrameBuffer();
        RenderDeviceBase::ProcessDimming();
    }
    RenderDevice::FlipScreen();
    return true;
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
    // channel that kept its sound id could never take a new sound) and the stage slots let go of
    // their samples.
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (channels[c].state != CHANNEL_LOADING_STREAM) {
            channels[c].state = CHANNEL_IDLE;
            channels[c].soundID = -1;
        }
    }
    ClearStageSfx();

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

    globalVarsPtr = nullptr;
    globalVarsInitCB = nullptr;
    ClearStorage(DATASET_STG);
    ClearStorage(DATASET_SFX);
    sceneInfo.listData = nullptr;
    sceneInfo.listCategory = nullptr;

    for (int32 o = 0; o < OBJECT_COUNT; ++o) {
        if (objectClassList[o].staticVars && *objectClassList[o].staticVars)
            *objectClassList[o].staticVars = nullptr;
    }

    InitEngine();

    if (engine.version == 3 || engine.version == 4) {
        if (gameMode == 1 && stageMode == 0) {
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
        if (sceneInfo.state != STATE_DEVMENU && Legacy::gameMode != 0)
            OpenDevMenu();
        else
            CloseDevMenu();
    }

    bool legacy = engine.version == 3 || engine.version == 4;
    int32 stepFlag = legacy ? LEGACY_STAGE_STEP_FLAG : STATE_STEP;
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

// ---------------------------------------------------------------------------------------------
// Generation detection

// Reads the start of a game configuration file: "CFG\0" is the current generation; otherwise the
// older file layout, where a second text of exactly "Data" marks v3.
static void ExamineGameConfig(FileInfo *info)
{
    // A file too short to hold the signature says nothing: the generation stays as it was.
    if (info->fileSize < 4)
        return;

    uint8 magic[4] = {};
    ReadBytes(info, magic, 4);
    if (magic[0] == 'C' && magic[1] == 'F' && magic[2] == 'G' && magic[3] == 0) {
        engine.version = 5;
        return;
    }

    engine.version = 4;
    Seek_Set(info, 0);
    uint8 length = ReadInt8(info);
    Seek_Cur(info, length);
    length = ReadInt8(info);
    char text[4] = {};
    ReadBytes(info, text, 4);
    if (length == 4 && memcmp(text, "Data", 4) == 0)
        engine.version = 3;
}

void Zelk::DetectEngineVersion()
{
    // A mod may force a generation; only the three generations the engine runs are taken.
    if (modSettings.forceVersion >= 3 && modSettings.forceVersion <= 5) {
        engine.version = (uint8)modSettings.forceVersion;
        return;
    }

    bool32 readMod = false;
    FileInfo info;
    for (int32 m = 0; m < (int32)modList.size() && modList[m].active; ++m) {
        modSettings.activeMod = m;
        InitFileInfo(&info);
        if (LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB)) {
            CloseFile(&info);
            InitFileInfo(&info);
            if (LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB)) {
                modSettings.activeMod = -1;
                ExamineGameConfig(&info);
                CloseFile(&info);
                readMod = true;
                break;
            }
        }
    }
    modSettings.activeMod = -1;
    if (readMod)
        return;

    if (useDataPack && dataPackCount > 0) {
        FILE *pack = fopen(dataPacks[dataPackCount - 1].name, "rb");
        if (!pack)
            return;
        uint8 header[6] = {};
        size_t got = fread(header, 1, sizeof(header), pack);
        fclose(pack);
        if (got >= 4 && memcmp(header, "ZELK", 4) != 0) {
            engine.version = 3;
            return;
        }
        if (got < 6)
            return;
        switch (header[5]) {
            case '3': engine.version = 3; break;
            case '4': engine.version = 4; break;
            case '5': engine.version = 5; break;
            default: break;
        }
        return;
    }

    InitFileInfo(&info);
    if (LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB)) {
        ExamineGameConfig(&info);
        CloseFile(&info);
    }
}

// ---------------------------------------------------------------------------------------------
// Engine states of the current generation

namespace
{

// Logs once per step that a subsystem this build does not have yet was asked for.
void ReportMissingStep(bool32 *reported, const char *step)
{
    if (*reported)
        return;
    *reported = true;
    PrintLog(PRINT_NORMAL, "%s is not available yet; the step is skipped", step);
}

// The error and fatal screens keep their own copy of their message, so that lines logged after the
// error (by later objects of the same frame, or by the music loader) never replace it on screen.
struct ErrorScreen {
    char text[0x400];
    bool32 hasText; // text holds the message of a screen that is opening and has not been shown yet
    bool32 open;    // the screen has been entered and shown; it stays open until it is left
};

// A still image keeps its way back from the frame it first shows on: an error screen opened over the
// image saves the image state itself as the error's way back, which would otherwise become the
// image's way back too and leave the engine in the image state for good.
struct StillImage {
    bool32 active;
    int32 returnState;
    int32 returnShader;
};

ErrorScreen errorScreen;
StillImage stillImage;

inline bool32 IsErrorScreen(uint8 state) { return state == STATE_ERROR || state == STATE_FATAL; }

inline void RunStep(void (*step)())
{
    if (step)
        step();
}

// Names of the draw-group switches of the developer menu, in the order they are registered.
const char *const drawGroupVariableNames[DRAWGROUP_COUNT] = {
    "Draw Group 0", "Draw Group 1", "Draw Group 2",  "Draw Group 3",  "Draw Group 4",  "Draw Group 5",
    "Draw Group 6", "Draw Group 7", "Draw Group 8",  "Draw Group 9",  "Draw Group 10", "Draw Group 11",
    "Draw Group 12", "Draw Group 13", "Draw Group 14", "Draw Group 15",
};

// Screen bookkeeping at the start of a frame. The developer menu can open over the image and the
// error screens and returns to them, so it leaves both as they are; any other state means the screen
// was left (or abandoned), and an abandoned image gives the screens back to the game.
void TrackScreens(uint8 state)
{
    if (state == STATE_DEVMENU)
        return;

    if (!IsErrorScreen(state)) {
        errorScreen.open    = false;
        errorScreen.hasText = false;
    }

    if (stillImage.active && state != STATE_IMAGE && !IsErrorScreen(state)) {
        stillImage.active          = false;
        videoSettings.screenCount  = 1;
        videoSettings.dimMax       = 1.0f;
        videoSettings.screenShader = stillImage.returnShader;
    }
}

// One update of the running, paused or frozen game (the step flag is ignored).
void RunStateUpdate(uint8 state, const EngineFrameSteps &steps)
{
    switch (state & 3) {
        case STATE_RUNNING:
            RunStep(steps.processSceneTimer);
            RunStep(steps.processObjects);
            RunStep(steps.processParallaxAutoScroll);
            break;
        case STATE_PAUSED: RunStep(steps.processPausedObjects); break;
        case STATE_FROZEN: RunStep(steps.processFrozenObjects); break;
        default: break;
    }
}

void FinishDrawnFrame(const EngineFrameSteps &steps)
{
    RunStep(steps.processAchievements);
    RunStep(steps.processObjectDrawLists);
}

// Load states 0 and 4: the scene, the developer menu's variables, one object update without drawing.
void LoadEngineScene(const EngineFrameSteps &steps)
{
    const uint8 loadState = sceneInfo.state;

    // Without a scene list there is nothing to load, in the stepping variant just as in the plain one.
    if (!sceneInfo.listData) {
        sceneInfo.state = STATE_NONE;
        return;
    }

    if (devMenu.modsChanged)
        RefreshModFolders(false, true);

    RunStep(steps.loadSceneFolder);
    RunStep(steps.loadSceneAssets);
    RunStep(steps.initObjects);

    AddViewableVariable("Show Hitboxes", &showHitboxes, 1, 0, 1);
    AddViewableVariable("Show Palettes", &engine.showPalettes, 1, 0, 1);
    AddViewableVariable("Show Obj Range", &engine.showObjRange, 2, 0, 2);
    AddViewableVariable("Show Obj Info", &engine.showObjInfo, 2, 0, 2);

    if (SKU::userCore)
        SKU::userCore->StageLoad();

    for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) AddViewableVariable(drawGroupVariableNames[g], &engine.drawGroupVisible[g], 1, 0, 1);

    if (loadState == STATE_LOAD) {
        // Five minutes of frames before the inactivity dimming; a refresh rate from the settings file
        // cannot overflow the product.
        int64 limit            = (int64)videoSettings.refreshRate * 300;
        videoSettings.dimLimit = (uint32)(limit < 0 ? 0 : limit > (int64)UINT32_MAX ? (int64)UINT32_MAX : limit);
    }

    RunStep(steps.processInput);
    RunStep(steps.processObjects);

    // The stepping load continues stepping, unless the load frame has already put up a screen of its
    // own (an error, a still image, the menu ...): that screen is kept.
    if (loadState == (STATE_LOAD | STATE_STEP) && sceneInfo.state < STATE_DEVMENU)
        sceneInfo.state = STATE_RUNNING | STATE_STEP;

    RunStep(steps.loadAchievementAssets);
}

// States 1-3: the update runs up to game-speed times while the state stays the same, then one draw.
void ProcessPlayingState(const EngineFrameSteps &steps)
{
    RunStep(steps.processInput);

    const uint8 state = sceneInfo.state;
    const int32 speed = engine.gameSpeed;
    int32 updates     = 0;
    do {
        RunStateUpdate(state, steps);
    } while (++updates < speed && sceneInfo.state == state);

    FinishDrawnFrame(steps);
}

// States 5-7: one update and one draw per requested step; between steps the screens keep their
// last picture.
void ProcessSteppingState(const EngineFrameSteps &steps)
{
    RunStep(steps.processInput);
    if (!engine.frameStep)
        return;

    RunStateUpdate(sceneInfo.state, steps);
    FinishDrawnFrame(steps);
    engine.frameStep = false;
}

void ProcessStillImage()
{
    if (!stillImage.active) {
        stillImage.active       = true;
        stillImage.returnState  = engine.storedState;
        stillImage.returnShader = engine.storedShaderID;
        // A fade speed that is not a positive number fades nothing in: the image shows at full
        // brightness from its first frame instead of staying black.
        if (!(engine.imageFadeSpeed > 0)) {
            if (engine.imageFadeSpeed != engine.imageFadeSpeed)
                engine.imageFadeSpeed = 0;
            videoSettings.dimMax = 1.0f;
        }
    }

    if (engine.imageFadeSpeed > 0 && videoSettings.dimMax < 1.0f) {
        videoSettings.dimMax += engine.imageFadeSpeed;
        if (videoSettings.dimMax >= 1.0f) {
            videoSettings.dimMax  = 1.0f;
            engine.imageFadeSpeed = -engine.imageFadeSpeed;
        }
        return;
    }

    if (engine.displayTime > 0) {
        engine.displayTime -= 1.0 / 60.0;
        RunModCallbacks(MODCB_VIDEOFRAME, reinterpret_cast<void *>(engine.skipCallback));
        if (engine.skipCallback && engine.skipCallback())
            engine.displayTime = 0;
        return;
    }

    // Fading out. Without a fade (speed 0) the image ends as soon as its time is up, rather than
    // staying on screen with no way out.
    bool32 fading = engine.imageFadeSpeed < 0;
    if (fading)
        videoSettings.dimMax += engine.imageFadeSpeed;
    if (!fading || videoSettings.dimMax <= 0) {
        videoSettings.screenCount  = 1;
        videoSettings.dimMax       = 1.0f;
        videoSettings.screenShader = stillImage.returnShader;
        sceneInfo.state            = (uint8)stillImage.returnState;
        stillImage.active          = false;
    }
}

// States 11 and 12. Start dismisses the screen only with a press made after the screen first showed:
// a Start still held from the game, or pressed in the frame the screen opens, does not skip an error
// before it could be read.
void ProcessErrorScreen(const EngineFrameSteps &steps)
{
    RunStep(steps.processInput);

    const uint8 state = sceneInfo.state;
    bool32 opening    = !errorScreen.open;
    if (opening) {
        errorScreen.open = true;
        if (!errorScreen.hasText) {
            memcpy(errorScreen.text, outputString, sizeof(errorScreen.text));
            errorScreen.text[sizeof(errorScreen.text) - 1] = 0;
        }
        errorScreen.hasText = false;
    }

    if (!opening && controller[0].start.press) {
        if (state == STATE_ERROR) {
            sceneInfo.state  = (uint8)engine.storedState;
            errorScreen.open = false;
        }
        else {
            RenderDeviceBase::isRunning = false;
        }
    }

    // The message stays on screen in the frame that leaves it, too.
    currentScreen  = &screens[0];
    int32 height   = DevOutput_GetStringYSize(errorScreen.text);
    int32 top      = currentScreen->center.y - height / 2;
    uint32 colour  = state == STATE_ERROR ? 0x000080 : 0xF00000;
    DrawRectangle(0, top, currentScreen->size.x, height, colour, 0xFF, INK_NONE, true);
    DrawDevString(errorScreen.text, 8, top + 8, 0, 0xF0F0F0);
}

} // namespace

const EngineFrameSteps Zelk::defaultEngineFrameSteps = {
    ProcessInput,
    LoadSceneFolder,
    LoadSceneAssets,
    InitObjects,
    ProcessSceneTimer,
    ProcessObjects,
    ProcessPausedObjects,
    ProcessFrozenObjects,
    ProcessParallaxAutoScroll,
    StandInLoadAchievementAssets,
    StandInProcessAchievements,
    ProcessObjectDrawLists,
    StandInProcessVideo,
};

EngineFrameSteps Zelk::engineFrameSteps = defaultEngineFrameSteps;

void Zelk::StandInLoadAchievementAssets()
{
    static bool32 reported = false;
    ReportMissingStep(&reported, "LoadAchievementAssets");
}

void Zelk::StandInProcessAchievements()
{
    static bool32 reported = false;
    ReportMissingStep(&reported, "ProcessAchievements");
}

void Zelk::StandInProcessVideo()
{
    static bool32 reported = false;
    ReportMissingStep(&reported, "ProcessVideo");
}

void Zelk::CaptureErrorMessage(const char *text)
{
    if (!text || !IsErrorScreen(sceneInfo.state) || errorScreen.open || errorScreen.hasText)
        return;
    size_t length = strnlen(text, sizeof(errorScreen.text) - 1);
    memcpy(errorScreen.text, text, length);
    errorScreen.text[length] = 0;
    errorScreen.hasText      = true;
}

void Zelk::ProcessEngine()
{
    const EngineFrameSteps &steps = engineFrameSteps;
    TrackScreens(sceneInfo.state);

    switch (sceneInfo.state) {
        case STATE_LOAD:
        case STATE_LOAD | STATE_STEP: LoadEngineScene(steps); break;

        case STATE_RUNNING:
        case STATE_PAUSED:
        case STATE_FROZEN: ProcessPlayingState(steps); break;

        case STATE_RUNNING | STATE_STEP:
        case STATE_PAUSED | STATE_STEP:
        case STATE_FROZEN | STATE_STEP: ProcessSteppingState(steps); break;

        case STATE_DEVMENU:
            RunStep(steps.processInput);
            currentScreen = &screens[0];
            if (devMenu.state)
                devMenu.state();
            break;

        case STATE_VIDEO:
            RunStep(steps.processInput);
            RunStep(steps.processVideo);
            break;

        case STATE_IMAGE:
            RunStep(steps.processInput);
            ProcessStillImage();
            break;

        case STATE_ERROR:
        case STATE_FATAL: ProcessErrorScreen(steps); break;

        default: break; // nothing to run (13), finished (14) and anything above
    }
}

// ---------------------------------------------------------------------------------------------
// Game configuration of the current generation

uint16 Zelk::globalPalette[8][0x100];
uint16 Zelk::activeGlobalRows[8];
int32 Zelk::sceneListLength    = 0;
int32 Zelk::categoryListLength = 0;

#define GAMECONFIG_SIGNATURE (0x00474643) // "CFG" and a zero byte

// A new block is taken into a stand-in owner first: taking it may compact the stage pool, and the old
// array must stay owned (and so be moved, not dropped) until its entries are copied over. The sceneInfo
// field then becomes the block's registered owner and the stand-in lets go.
static void *resizedSceneArray = nullptr;

static bool32 ResizePooledArray(void **owner, int32 *length, int32 count, int32 limit, uint32 stride)
{
    if (count < 0 || count > limit)
        return false;

    AllocateStorage(&resizedSceneArray, (uint32)count * stride, DATASET_STG, true);
    if (!resizedSceneArray)
        return false;

    // An owner left pointing into a pool that was emptied under it may overlap the new block.
    int32 kept = *owner ? (*length < count ? *length : count) : 0;
    if (kept > 0)
        memmove(resizedSceneArray, *owner, (size_t)kept * stride);

    CopyStorage((uint32 **)owner, (uint32 **)&resizedSceneArray);
    resizedSceneArray = nullptr;
    *length           = count;
    return true;
}

bool32 Zelk::ResizeSceneList(int32 count)
{
    return ResizePooledArray((void **)&sceneInfo.listData, &sceneListLength, count, SCENELIST_ENTRY_LIMIT, sizeof(SceneListEntry));
}

bool32 Zelk::ResizeSceneCategories(int32 count)
{
    return ResizePooledArray((void **)&sceneInfo.listCategory, &categoryListLength, count, SCENELIST_CATEGORY_LIMIT,
                             sizeof(SceneListInfo));
}

void Zelk::AppendGlobalObjects(const char *name)
{
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strlen(name));

    int32 classCount = objectClassCount < OBJECT_COUNT ? objectClassCount : OBJECT_COUNT;
    for (int32 c = 0; c < classCount; ++c) {
        if (HashMD5Equal(objectClassList[c].hash, hash) && globalObjectCount >= 0 && globalObjectCount < OBJECT_COUNT)
            globalObjectIDs[globalObjectCount++] = c;
    }
}

// What the walk over the whole file learnt before anything is taken from it.
struct GameConfigShape {
    int32 totalScenes;   // the scene count the file states
    int32 listedScenes;  // the scenes its categories actually hold
    int32 categoryCount;
};

static bool32 HasBytes(FileInfo *info, int64 count) { return count >= 0 && (int64)info->fileSize - info->readPos >= count; }

static bool32 SkipConfigBytes(FileInfo *info, int64 count)
{
    if (!HasBytes(info, count))
        return false;
    Seek_Cur(info, (int32)count);
    return true;
}

static bool32 SkipConfigString(FileInfo *info)
{
    if (!HasBytes(info, 1))
        return false;
    return SkipConfigBytes(info, ReadInt8(info));
}

// Walks the file from just past the signature to the end of its last block without taking anything
// from it. Returns null when every count fits the bytes that follow it, or the part where the data runs
// out.
static const char *MeasureGameConfig(FileInfo *info, GameConfigShape *shape)
{
    memset(shape, 0, sizeof(*shape));

    for (int32 s = 0; s < 3; ++s) {
        if (!SkipConfigString(info))
            return "game names";
    }
    if (!SkipConfigBytes(info, 3))
        return "start scene";

    if (!HasBytes(info, 1))
        return "global objects";
    for (int32 o = ReadInt8(info); o > 0; --o) {
        if (!SkipConfigString(info))
            return "global objects";
    }

    for (int32 b = 0; b < 8; ++b) {
        if (!HasBytes(info, 2))
            return "palettes";
        uint16 rows = (uint16)ReadInt16(info);
        int32 rowCount = 0;
        for (int32 r = 0; r < 16; ++r) rowCount += (rows >> r) & 1;
        if (!SkipConfigBytes(info, rowCount * 16 * 3))
            return "palettes";
    }

    if (!HasBytes(info, 1))
        return "sound effects";
    for (int32 s = ReadInt8(info); s > 0; --s) {
        if (!SkipConfigString(info) || !SkipConfigBytes(info, 1))
            return "sound effects";
    }

    if (!HasBytes(info, 3))
        return "scene list";
    shape->totalScenes   = (uint16)ReadInt16(info);
    shape->categoryCount = ReadInt8(info);
    for (int32 c = 0; c < shape->categoryCount; ++c) {
        if (!SkipConfigString(info) || !HasBytes(info, 1))
            return "scene list";
        int32 sceneCount = ReadInt8(info);
        for (int32 s = 0; s < sceneCount; ++s) {
            if (!SkipConfigString(info) || !SkipConfigString(info) || !SkipConfigString(info) || !SkipConfigBytes(info, 1))
                return "scene list";
        }
        shape->listedScenes += sceneCount;
    }

    if (!HasBytes(info, 1))
        return "global values";
    for (int32 v = ReadInt8(info); v > 0; --v) {
        if (!SkipConfigBytes(info, 4) || !HasBytes(info, 4))
            return "global values";
        int32 valueCount = ReadInt32(info, false);
        if (!SkipConfigBytes(info, (int64)valueCount * 4))
            return "global values";
    }
    return nullptr;
}

// A string of the file goes through a temporary as wide as the longest string the format can hold, and
// is cut to the field; the rest of the field is zero.
static void ReadConfigString(FileInfo *info, char *field, size_t size)
{
    char text[0x100];
    ReadString(info, text);
    size_t length = strnlen(text, size - 1);
    memcpy(field, text, length);
    memset(field + length, 0, size - length);
}

// The mods' Game.xml files go on top of the binary configuration here, in its configuration pass
// (LoadGameXML(false)); until the XML reader is part of the engine there is nothing to apply.
static void ApplyGameXMLConfiguration() {}

void Zelk::LoadGameConfig()
{
    const char *path = "Data/Game/GameConfig.bin";
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    if ((uint32)ReadInt32(&info, false) != GAMECONFIG_SIGNATURE) {
        CloseFile(&info);
        return;
    }

    GameConfigShape shape;
    if (const char *part = MeasureGameConfig(&info, &shape)) {
        PrintLog(PRINT_NORMAL, "Game configuration %s ends inside its %s; it was not loaded", path, part);
        CloseFile(&info);
        return;
    }
    Seek_Set(&info, 4);

    // A scene named on the command line gets an entry after the file's scenes. Without a scene list
    // the folder buffer can hold nothing but the command line's stage, so both command-line fields are
    // used up by this load in that case too: a stage given without a scene must not pass for the
    // loaded folder (the first scene load would skip reading its assets). An id given without a stage
    // is used up as well, so that it can never pair with a folder loaded later.
    bool32 hadSceneList    = sceneInfo.listData != nullptr;
    bool32 commandLineScene = currentSceneFolder[0] && currentSceneID[0];
    bool32 useUpCommandLine = commandLineScene || currentSceneID[0] || !hadSceneList;

    // The list holds at least the stated scene count (one when it is 0), and grows to what the
    // categories hold when they hold more, so that no listed scene is lost.
    int32 fileScenes = shape.totalScenes ? shape.totalScenes : 1;
    if (shape.listedScenes > fileScenes)
        fileScenes = shape.listedScenes;
    int32 categories = shape.categoryCount ? shape.categoryCount : 1;
    if (!ResizeSceneList(fileScenes + (commandLineScene ? 1 : 0)) || !ResizeSceneCategories(categories)) {
        PrintLog(PRINT_NORMAL, "No room for the scene list of %s; it was not loaded", path);
        CloseFile(&info);
        return;
    }
    memset(sceneInfo.listData, 0, (size_t)sceneListLength * sizeof(SceneListEntry));
    memset(sceneInfo.listCategory, 0, (size_t)categoryListLength * sizeof(SceneListInfo));

    ReadConfigString(&info, gameVerInfo.title, sizeof(gameVerInfo.title));
    if (!useDataPack) {
        size_t length = strlen(gameVerInfo.title);
        strncat(gameVerInfo.title, " (Data Folder)", sizeof(gameVerInfo.title) - 1 - length);
    }
    ReadConfigString(&info, gameVerInfo.subtitle, sizeof(gameVerInfo.subtitle));
    ReadConfigString(&info, gameVerInfo.version, sizeof(gameVerInfo.version));

    sceneInfo.activeCategory = ReadInt8(&info);
    int32 startScene         = (uint16)ReadInt16(&info);

    char text[0x100];
    globalObjectCount = 2;
    for (int32 o = ReadInt8(&info); o > 0; --o) {
        ReadString(&info, text);
        AppendGlobalObjects(text);
    }

    for (int32 b = 0; b < 8; ++b) {
        activeGlobalRows[b] = (uint16)ReadInt16(&info);
        for (int32 r = 0; r < 16; ++r) {
            uint16 *row = &globalPalette[b][r * 16];
            if (!((activeGlobalRows[b] >> r) & 1)) {
                memset(row, 0, 16 * sizeof(uint16));
                continue;
            }
            uint8 colours[16 * 3];
            ReadBytes(&info, colours, sizeof(colours));
            for (int32 c = 0; c < 16; ++c) {
                const uint8 *rgb = &colours[c * 3];
                row[c] = (uint16)(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
            }
        }
    }

    for (int32 s = ReadInt8(&info); s > 0; --s) {
        ReadString(&info, text);
        uint8 maxConcurrentPlays = ReadInt8(&info);
        LoadSfx(text, maxConcurrentPlays, SFX_SCOPE_GLOBAL);
    }

    ReadInt16(&info); // the stated scene count, taken in by the walk above

    int32 commandLineIndex = fileScenes;
    if (commandLineScene) {
        SceneListEntry *entry = &sceneInfo.listData[commandLineIndex];
        strcpy(entry->name, "_ZELK_SCENE");
        GenerateHashMD5(entry->hash, entry->name, 11);
        memcpy(entry->folder, currentSceneFolder, strnlen(currentSceneFolder, sizeof(entry->folder) - 1));
        memcpy(entry->id, currentSceneID, strnlen(currentSceneID, sizeof(entry->id) - 1));
        entry->filter            = sceneInfo.filter;
        sceneInfo.activeCategory = 0;
    }
    if (useUpCommandLine) {
        memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
        memset(currentSceneID, 0, sizeof(currentSceneID));
    }

    sceneInfo.categoryCount = ReadInt8(&info);
    sceneInfo.listPos       = 0;
    int32 sceneIndex        = 0;
    for (int32 c = 0; c < sceneInfo.categoryCount; ++c) {
        SceneListInfo *category = &sceneInfo.listCategory[c];
        ReadConfigString(&info, category->name, sizeof(category->name));
        GenerateHashMD5(category->hash, category->name, (int32)strlen(category->name));
        category->sceneOffsetStart = (uint16)sceneIndex;
        category->sceneCount       = ReadInt8(&info);

        for (int32 s = 0; s < category->sceneCount; ++s) {
            SceneListEntry *scene = &sceneInfo.listData[sceneIndex + s];
            ReadConfigString(&info, scene->name, sizeof(scene->name));
            GenerateHashMD5(scene->hash, scene->name, (int32)strlen(scene->name));
            ReadConfigString(&info, scene->folder, sizeof(scene->folder));
            ReadConfigString(&info, scene->id, sizeof(scene->id));
            scene->filter = ReadInt8(&info);
            if (!scene->filter)
                scene->filter = 0xFF;
        }

        category->sceneOffsetEnd = category->sceneCount ? (uint16)(category->sceneOffsetStart + category->sceneCount - 1) : 0;
        sceneIndex += category->sceneCount;
    }

    // The global-value blocks only matter to game logic, which fills its block in its own callback;
    // the walk above has already checked them.
    CloseFile(&info);

    // The XML pass may insert scenes into the file's categories, which moves the command-line entry
    // towards the end by as many places.
    int32 fileCategories = sceneInfo.categoryCount;
    ApplyGameXMLConfiguration();

    if (globalVarsInitCB)
        globalVarsInitCB(globalVarsPtr);

    int32 listLength = sceneInfo.listData ? sceneListLength : 0;
    int32 position   = 0;
    if (commandLineScene) {
        int32 listedAfter = 0;
        for (int32 c = 0; c < fileCategories && c < sceneInfo.categoryCount && c < categoryListLength; ++c)
            listedAfter += sceneInfo.listCategory[c].sceneCount;
        position = commandLineIndex + (listedAfter > sceneIndex ? listedAfter - sceneIndex : 0);
    }
    else {
        // A start category the list does not have names no scene: the game starts at the first one.
        if (sceneInfo.activeCategory >= sceneInfo.categoryCount || sceneInfo.activeCategory >= categoryListLength || !sceneInfo.listCategory)
            sceneInfo.activeCategory = 0;
        int32 first = sceneInfo.listCategory ? sceneInfo.listCategory[sceneInfo.activeCategory].sceneOffsetStart : 0;
        position    = first + startScene;
        if (position >= listLength)
            position = first;
    }
    if (position >= listLength)
        position = 0;
    sceneInfo.listPos = (uint16)position;
}
