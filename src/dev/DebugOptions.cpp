// The developer menu's option pages: the options page, video settings, audio settings, input and the
// key-binding sequence. Every change marks the settings as changed, so the settings file keeps it.
#include "User/Settings.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/DebugLocal.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"

#include <cstring>

using namespace Zelk;

namespace
{

// ---- video ----

// Window aspects: the label and the width factor applied to the screen height.
struct WindowAspect {
    const char *label;
    float factor;
};
const WindowAspect windowAspects[] = {
    { "4:3", 1.3333334f }, { "3:2", 1.5f }, { "16:10", 1.6f }, { "5:3", 1.6666666f }, { "16:9", 1.7777778f },
};
const int32 windowAspectCount = (int32)(sizeof(windowAspects) / sizeof(windowAspects[0]));

// The largest scale a window is confirmed at; a larger window than that is shown as "unknown" and
// confirmed at this scale.
#define DEVMENU_SCALE_LIMIT (5)

// The screen height the window sizes are multiples of; a height that is no size at all counts as the
// usual 240 lines.
int32 ScreenHeight() { return videoSettings.pixHeight > 0 ? videoSettings.pixHeight : SCREEN_YSIZE; }

// The window's height in screen heights, less one: 0 to 3 for 1x to 4x. A window shorter than the
// screen gives -1, one of five screen heights or more gives 4; both show as "unknown".
int8 WindowScaleIndex()
{
    int32 index = videoSettings.winHeight > 0 ? videoSettings.winHeight / ScreenHeight() - 1 : -1;
    return (int8)(index < -1 ? -1 : (index > DEVMENU_SCALE_LIMIT - 1 ? DEVMENU_SCALE_LIMIT - 1 : index));
}

// The window's shape as an aspect index: its width per 240 lines, in steps of 8 columns.
int8 WindowAspectIndex()
{
    if (videoSettings.winHeight <= 0 || videoSettings.winWidth <= 0)
        return 0;
    float columns = (float)videoSettings.winWidth / (float)videoSettings.winHeight * 240.0f;
    if (!(columns < 65536.0f))
        return 0;
    switch ((int32)columns >> 3) {
        case 45: return 1;
        case 48: return 2;
        case 50: return 3;
        case 53: return 4;
        default: return 0;
    }
}

// The screen width of an aspect for a screen height: rounded to the last column of 8 (16:9 of 240
// lines gives 424).
int32 AspectWidth(int32 aspect, int32 height)
{
    const WindowAspect &entry = windowAspects[aspect >= 0 && aspect < windowAspectCount ? aspect : 0];
    return ((int32)((float)height * entry.factor) + 3) & 0x7FF8;
}

void ApplyVideoChoices()
{
    videoSettings.windowed = devMenu.windowed;
    // The first shader filters linearly in full screen only.
    shaderList[0].linear = !devMenu.windowed;
    if (devMenu.windowScale == 0)
        videoSettings.screenShader = 0;

    int32 scale = devMenu.windowScale + 1;
    scale       = scale < 1 ? 1 : (scale > DEVMENU_SCALE_LIMIT ? DEVMENU_SCALE_LIMIT : scale);
    int32 height = ScreenHeight();
    int32 width  = AspectWidth(devMenu.windowAspect, height);
    if (customSettings.maxPixWidth > 0 && customSettings.maxPixWidth < width)
        width = customSettings.maxPixWidth;

    videoSettings.winWidth  = width * scale;
    videoSettings.winHeight = height * scale;
    changedVideoSettings    = true;
    UpdateGameWindow();

    // The rebuilt window made the shader list afresh; the choice of filtering stays, and the next
    // frame applies it.
    shaderList[0].linear           = !devMenu.windowed;
    RenderDeviceBase::lastShaderID = -1;
}

// ---- key binding ----

struct BindingStep {
    ButtonState ControllerState::*button;
    const char *prompt;
};
const BindingStep bindingSteps[] = {
    { &ControllerState::up, "Press Key For UP" },
    { &ControllerState::down, "Press Key For DOWN" },
    { &ControllerState::left, "Press Key For LEFT" },
    { &ControllerState::right, "Press Key For RIGHT" },
    { &ControllerState::buttonA, "Press Key For BUTTON A" },
    { &ControllerState::buttonB, "Press Key For BUTTON B" },
    { &ControllerState::buttonC, "Press Key For BUTTON C" },
    { &ControllerState::buttonX, "Press Key For BUTTON X" },
    { &ControllerState::buttonY, "Press Key For BUTTON Y" },
    { &ControllerState::buttonZ, "Press Key For BUTTON Z" },
    { &ControllerState::start, "Press Key For START" },
    { &ControllerState::select, "Press Key For SELECT" },
};
const int32 bindingStepCount = (int32)(sizeof(bindingSteps) / sizeof(bindingSteps[0]));

// The binding sequence under way: the input slot, the step whose button waits for a key, and every key
// of the slot as it was when the sequence began. Giving the sequence up puts all of them back.
struct KeyCapture {
    bool32 active;
    int32 slot;
    int32 step;
    int32 oldKeys[sizeof(bindingSteps) / sizeof(bindingSteps[0])];
};
KeyCapture keyCapture;

ButtonState &BindingButton(int32 slot, int32 step) { return controller[slot].*bindingSteps[step].button; }

void DrawVolumeSlider(int32 y, float volume)
{
    const int32 cx = DevMenuCentreX();
    DevMenu_DrawBox(cx + 8, y, 112, 8, 0x000000);
    DevMenu_DrawBox(cx + 9, y + 1, (int32)(volume * 110), 6, DEVMENU_TEXT_COLOUR);
}

// A held direction moves the volume by 1/64 a frame, within 0 to 1.
void SlideVolume(float *volume)
{
    const ControllerState &pad = controller[0];
    if (!pad.left.down && !pad.right.down)
        return;
    LockAudioDevice();
    float value = *volume + (pad.left.down ? -0.015625f : 0.015625f);
    *volume     = !(value >= 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
    UnlockAudioDevice();
    changedVideoSettings = true;
}

} // namespace

void Zelk::DevMenu_StartKeyCapture(int32 slot)
{
    DevMenu_CancelKeyCapture();
    if (slot < 1 || slot > PLAYER_COUNT)
        return;
    keyCapture.active = true;
    keyCapture.slot   = slot;
    keyCapture.step   = 0;
    for (int32 s = 0; s < bindingStepCount; ++s) keyCapture.oldKeys[s] = BindingButton(slot, s).keyMap;
    BindingButton(slot, 0).keyMap = -1;
}

void Zelk::DevMenu_CancelKeyCapture()
{
    if (!keyCapture.active)
        return;
    // A key of -1 put back would take the next key pressed in the game: such a button is left unbound.
    for (int32 s = 0; s < bindingStepCount; ++s) {
        int32 key = keyCapture.oldKeys[s];
        BindingButton(keyCapture.slot, s).keyMap = key == -1 ? 0 : key;
    }
    keyCapture.active = false;
}

namespace
{

// ---- the options page ----

// The pending window choices start from the window as it is.
void ConfirmVideoOptions()
{
    devMenu.windowed     = videoSettings.windowed;
    devMenu.windowScale  = WindowScaleIndex();
    devMenu.windowAspect = WindowAspectIndex();
    DevMenu_SetPage(DevMenu_VideoOptionsMenu, 0);
}

void ConfirmAudioOptions() { DevMenu_SetPage(DevMenu_AudioOptionsMenu, 0); }
void ConfirmInputOptions() { DevMenu_SetPage(DevMenu_InputOptionsMenu, 0); }

void ConfirmDebugFlags()
{
    DevMenu_SetPage(DevMenu_DebugOptionsMenu, 0);
    devMenu.scrollPos = 0;
}

void ConfirmOptionsBack() { DevMenu_SetPage(DevMenu_MainMenu, MAINROW_RESUME); }

// In the order drawn, as DevMenuOptionsRows numbers them.
const DevMenuRow optionsRows[] = {
    { "Video Settings", ConfirmVideoOptions }, { "Audio Settings", ConfirmAudioOptions }, { "Configure Input", ConfirmInputOptions },
    { "Debug Flags", ConfirmDebugFlags },      { "Back", ConfirmOptionsBack },
};
static_assert(sizeof(optionsRows) / sizeof(optionsRows[0]) == OPTIONSROW_COUNT);

// The rows of the video, audio and input pages.
enum VideoRows { VIDEOROW_SIZE, VIDEOROW_ASPECT, VIDEOROW_FULLSCREEN, VIDEOROW_SHADER, VIDEOROW_CONFIRM, VIDEOROW_CANCEL, VIDEOROW_COUNT };
enum AudioRows { AUDIOROW_STREAMS, AUDIOROW_STREAMVOLUME, AUDIOROW_SFXVOLUME, AUDIOROW_BACK, AUDIOROW_COUNT };
// Rows 0 to PLAYER_COUNT - 1 bind the keys of input slots 1 to PLAYER_COUNT.
enum InputRows { INPUTROW_BACK = PLAYER_COUNT, INPUTROW_COUNT };

} // namespace

void Zelk::DevMenu_OptionsMenu()
{
    const int32 cx = DevMenuCentreX(), cy = DevMenuCentreY();

    DevMenu_DrawPage("OPTIONS");
    for (int32 i = 0; i < OPTIONSROW_COUNT; ++i)
        DrawDevString(optionsRows[i].label, cx, cy - 24 + 12 * i, DEVTEXT_CENTRE, DevMenu_RowColour(devMenu.selection == i));

    DevMenu_HandleTouchControls(0);
    DevMenu_MoveSelection(OPTIONSROW_COUNT, false);

    if (DevMenu_ConfirmPressed()) {
        if (devMenu.selection >= 0 && devMenu.selection < OPTIONSROW_COUNT)
            optionsRows[devMenu.selection].confirm();
    }
    else if (DevMenu_BackPressed()) {
        devMenu.category = 0;
        DevMenu_SetPage(DevMenu_MainMenu, MAINROW_OPTIONS);
        devMenu.scrollPos = 0;
    }
}

void Zelk::DevMenu_VideoOptionsMenu()
{
    static const char *const scales[] = { "1x", "2x", "3x", "4x" };
    const int32 cx = DevMenuCentreX(), cy = DevMenuCentreY();

    DevMenu_DrawPage("VIDEO SETTINGS");
    const char *labels[] = { "Window Size:", "Window Aspect:", "Fullscreen:", "Screen Shader:" };
    const char *values[4];
    values[0] = devMenu.windowScale >= 0 && devMenu.windowScale < 4 ? scales[devMenu.windowScale] : "unknown";
    values[1] = devMenu.windowAspect >= 0 && devMenu.windowAspect < windowAspectCount ? windowAspects[devMenu.windowAspect].label : "unknown";
    values[2] = devMenu.windowed ? "NO" : "YES";
    char shaderName[sizeof(shaderList[0].name)] = "unknown";
    int32 shader = videoSettings.screenShader;
    if (shader >= 0 && shader < SHADER_COUNT && shader < (shaderCount > 0 ? shaderCount : 1)) {
        memcpy(shaderName, shaderList[shader].name, sizeof(shaderName) - 1);
        shaderName[sizeof(shaderName) - 1] = 0;
    }
    values[3] = shaderName;
    for (int32 r = 0; r < 4; ++r) {
        DrawDevString(labels[r], cx - 96, cy - 24 + 8 * r, DEVTEXT_LEFT, DevMenu_RowColour(devMenu.selection == r));
        DrawDevString(values[r], cx + 80, cy - 24 + 8 * r, DEVTEXT_CENTRE, DEVMENU_VALUE_COLOUR);
    }
    DrawDevString("Confirm", cx, cy + 16, DEVTEXT_CENTRE, DevMenu_RowColour(devMenu.selection == VIDEOROW_CONFIRM));
    DrawDevString("Cancel", cx, cy + 24, DEVTEXT_CENTRE, DevMenu_RowColour(devMenu.selection == VIDEOROW_CANCEL));

    DevMenu_HandleTouchControls(devMenu.selection < VIDEOROW_CONFIRM ? 1 : 0);
    DevMenu_MoveSelection(VIDEOROW_COUNT, false);

    const bool32 left = controller[0].left.press, right = controller[0].right.press;
    switch (devMenu.selection) {
        case VIDEOROW_SIZE:
            if (left || right) {
                devMenu.windowScale  = (int8)((devMenu.windowScale + (left ? -1 : 1)) & 3);
                changedVideoSettings = true;
            }
            break;

        case VIDEOROW_ASPECT:
            if (left || right) {
                int32 aspect = devMenu.windowAspect + (left ? -1 : 1);
                devMenu.windowAspect = (int8)(aspect >= windowAspectCount ? 0 : (aspect < 0 ? windowAspectCount - 1 : aspect));
                changedVideoSettings = true;
            }
            break;

        case VIDEOROW_FULLSCREEN:
            if (left || right) {
                devMenu.windowed     = !devMenu.windowed;
                changedVideoSettings = true;
            }
            break;

        case VIDEOROW_SHADER:
            if (left || right) {
                int32 next = videoSettings.screenShader + (left ? -1 : 1);
                if (next >= userShaderCount)
                    next = 0;
                else if (next < 0)
                    next = userShaderCount > 0 ? userShaderCount - 1 : 0;
                videoSettings.screenShader = next;
                changedVideoSettings       = true;
            }
            break;

        default: break;
    }

    const bool32 confirm = DevMenu_ConfirmPressed();
    if (confirm && devMenu.selection == VIDEOROW_CONFIRM) {
        ApplyVideoChoices();
        DevMenu_SetPage(DevMenu_OptionsMenu, OPTIONSROW_VIDEO);
    }
    else if ((confirm && devMenu.selection == VIDEOROW_CANCEL) || DevMenu_BackPressed()) {
        DevMenu_SetPage(DevMenu_OptionsMenu, OPTIONSROW_VIDEO);
    }
}

void Zelk::DevMenu_AudioOptionsMenu()
{
    const int32 cx = DevMenuCentreX(), cy = DevMenuCentreY();

    DevMenu_DrawPage("AUDIO SETTINGS");
    DrawDevString("Streams Enabled:", cx - 96, cy - 24, DEVTEXT_LEFT, DevMenu_RowColour(devMenu.selection == AUDIOROW_STREAMS));
    DrawDevString(engine.streamsEnabled ? "YES" : "NO", cx + 80, cy - 24, DEVTEXT_CENTRE, DEVMENU_VALUE_COLOUR);
    DrawDevString("Streams Vol:", cx - 96, cy - 8, DEVTEXT_LEFT, DevMenu_RowColour(devMenu.selection == AUDIOROW_STREAMVOLUME));
    DrawVolumeSlider(cy - 8, engine.streamVolume);
    DrawDevString("SoundFX Vol:", cx - 96, cy + 8, DEVTEXT_LEFT, DevMenu_RowColour(devMenu.selection == AUDIOROW_SFXVOLUME));
    DrawVolumeSlider(cy + 8, engine.sfxVolume);
    DrawDevString("Back", cx, cy + 24, DEVTEXT_CENTRE, DevMenu_RowColour(devMenu.selection == AUDIOROW_BACK));

    static const int8 touchModes[AUDIOROW_COUNT] = { 1, 2, 2, 0 };
    DevMenu_HandleTouchControls(touchModes[devMenu.selection >= 0 && devMenu.selection < AUDIOROW_COUNT ? devMenu.selection : AUDIOROW_BACK]);
    DevMenu_MoveSelection(AUDIOROW_COUNT, false);

    switch (devMenu.selection) {
        case AUDIOROW_STREAMS:
            if (controller[0].left.press || controller[0].right.press) {
                LockAudioDevice();
                engine.streamsEnabled = !engine.streamsEnabled;
                UnlockAudioDevice();
                changedVideoSettings = true;
            }
            break;
        case AUDIOROW_STREAMVOLUME: SlideVolume(&engine.streamVolume); break;
        case AUDIOROW_SFXVOLUME: SlideVolume(&engine.sfxVolume); break;
        default: break;
    }

    if ((DevMenu_ConfirmPressed() && devMenu.selection == AUDIOROW_BACK) || DevMenu_BackPressed())
        DevMenu_SetPage(DevMenu_OptionsMenu, OPTIONSROW_AUDIO);
}

void Zelk::DevMenu_InputOptionsMenu()
{
    static const char *const items[INPUTROW_COUNT] = { "Set Keys For Input 1", "Set Keys For Input 2", "Set Keys For Input 3", "Set Keys For Input 4", "Back" };
    static const int32 itemY[INPUTROW_COUNT]        = { -24, -14, -4, 6, 24 };
    const int32 cx = DevMenuCentreX(), cy = DevMenuCentreY();

    DevMenu_DrawPage("CONFIGURE INPUT");
    for (int32 i = 0; i < INPUTROW_COUNT; ++i) DrawDevString(items[i], cx, cy + itemY[i], DEVTEXT_CENTRE, DevMenu_RowColour(devMenu.selection == i));

    DevMenu_HandleTouchControls(0);
    DevMenu_MoveSelection(INPUTROW_COUNT, false);

    if (DevMenu_ConfirmPressed()) {
        if (devMenu.selection == INPUTROW_BACK) {
            DevMenu_SetPage(DevMenu_OptionsMenu, OPTIONSROW_DEBUGFLAGS);
        }
        else {
            // The selection keeps naming the input slot for the key-binding page.
            devMenu.scrollPos = 0;
            devMenu.state     = DevMenu_KeyMappingsMenu;
            changedVideoSettings = true;
            DevMenu_StartKeyCapture(devMenu.selection + 1);
        }
    }
    else if (DevMenu_BackPressed()) {
        DevMenu_SetPage(DevMenu_OptionsMenu, OPTIONSROW_INPUT);
    }
}

void Zelk::DevMenu_KeyMappingsMenu()
{
    const int32 cx = DevMenuCentreX(), cy = DevMenuCentreY();
    const int32 slot = devMenu.selection + 1;

    DevMenu_HandleTouchControls(0);
    DevMenu_DrawPage("SET KEY BINDING");

    // Back comes first: the key that gave this frame's Back was taken by the waiting button as it was
    // pressed, and giving up puts every key of the slot back as it was before binding began.
    if (DevMenu_BackPressed()) {
        DevMenu_CancelKeyCapture();
        DevMenu_SetPage(DevMenu_OptionsMenu, OPTIONSROW_DEBUGFLAGS);
        return;
    }

    if (!keyCapture.active || keyCapture.slot != slot || devMenu.scrollPos != keyCapture.step) {
        // No sequence of this slot under way (the page was reached some other way): nothing to bind.
        DevMenu_CancelKeyCapture();
        devMenu.state = DevMenu_InputOptionsMenu;
        return;
    }

    const int32 step = keyCapture.step;
    DrawDevString(bindingSteps[step].prompt, cx, cy - 24, DEVTEXT_CENTRE, DEVMENU_VALUE_COLOUR);

    // The input layer bound the key pressed to the waiting button.
    if (BindingButton(slot, step).keyMap == -1)
        return;
    if (step == bindingStepCount - 1) {
        keyCapture.active = false;
        devMenu.state     = DevMenu_InputOptionsMenu;
        return;
    }
    keyCapture.step   = step + 1;
    devMenu.scrollPos = step + 1;
    BindingButton(slot, step + 1).keyMap = -1;
}
