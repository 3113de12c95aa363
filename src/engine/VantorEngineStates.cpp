// The engine states of the current generation: load, playing, stepping, menu, video, still image, error screens.

#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Video.hpp"
#include "input/Input.hpp"
#include "scene/Collision.hpp"
#include "scene/DevOutput.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// Engine states of the current generation

namespace
{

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

// Screen bookkeeping at the start of a frame. The developer menu can open over the image, the video
// and the error screens and returns to them, so it leaves them as they are; any other state means the
// screen was left (or abandoned), and an abandoned image or video gives the screens back to the game.
void TrackScreens(uint8 state)
{
    if (state == STATE_DEVMENU)
        return;

    if (state != STATE_VIDEO && !IsErrorScreen(state))
        CloseVideo();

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

    if (loadState == STATE_LOAD)
        SetInactivityDimLimit();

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

    // Fading out. Without a fade (speed 0) the brightness stays at 1, so the image stays on screen
    // once its time is up: the state is not left by itself.
    videoSettings.dimMax += engine.imageFadeSpeed;
    if (videoSettings.dimMax <= 0) {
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
            CopyLogLine(errorScreen.text, sizeof(errorScreen.text));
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

void Zelk::SetInactivityDimLimit()
{
    // Five minutes of frames; a refresh rate from the settings file cannot overflow the product.
    int64 limit            = (int64)videoSettings.refreshRate * 300;
    videoSettings.dimLimit = (uint32)(limit < 0 ? 0 : limit > (int64)UINT32_MAX ? (int64)UINT32_MAX : limit);
}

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
    SKU::LoadAchievementAssets,
    SKU::ProcessAchievements,
    ProcessObjectDrawLists,
    ProcessVideo,
};

EngineFrameSteps Zelk::engineFrameSteps = defaultEngineFrameSteps;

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

