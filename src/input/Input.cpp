// Input: the devices, the controller state and slots, the per-frame pass and the key events.
#include "input/Input.hpp"
#include "core/DisplayState.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// The window system's declarations only: the engine library does not link it. Its functions are
// referenced weakly, so a program that links the window system gets them and one that does not (the
// unit tests) sees null and falls back to "no pad".
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#pragma weak glfwJoystickIsGamepad
#pragma weak glfwGetJoystickName
#pragma weak glfwGetGamepadName
#pragma weak glfwGetGamepadState
#pragma weak glfwUpdateGamepadMappings

using namespace Zelk;

static_assert(sizeof(SKU::GamepadState) == sizeof(GLFWgamepadstate));
static_assert(offsetof(SKU::GamepadState, axes) == offsetof(GLFWgamepadstate, axes));

ControllerState Zelk::controller[PLAYER_COUNT + 1];
StickState Zelk::stickL[PLAYER_COUNT + 1];
StickState Zelk::stickR[PLAYER_COUNT + 1];
TriggerState Zelk::triggerL[PLAYER_COUNT + 1];
TriggerState Zelk::triggerR[PLAYER_COUNT + 1];

uint32 Zelk::inputSlots[PLAYER_COUNT];
InputDevice *Zelk::inputSlotDevices[PLAYER_COUNT];

InputDevice *Zelk::inputDeviceList[INPUTDEVICE_COUNT];
int32 Zelk::inputDeviceCount = 0;

uint32 SKU::keyState[PLAYER_COUNT];
uint32 SKU::keyTaps[PLAYER_COUNT];

namespace
{

// ---------------------------------------------------------------------------------------------------
// Key codes
// ---------------------------------------------------------------------------------------------------

constexpr int32 GLFW_KEY_FIRST = 32;  // lowest key with a virtual-key code
constexpr int32 GLFW_KEY_TOP   = 348; // highest key with a virtual-key code
constexpr int32 VK_FIRST       = 9;
constexpr int32 VK_TOP         = 0xE2;

// Runs of keys numbered consecutively in both schemes.
struct KeyRun {
    int16 vk;
    int16 glfw;
    int16 count;
};

constexpr KeyRun keyRuns[] = {
    { 32, 32, 1 },    // space
    { 48, 48, 10 },   // digits
    { 65, 65, 26 },   // letters
    { 9, 258, 1 },    // tab
    { 13, 257, 1 },   // enter
    { 18, 348, 1 },   // menu
    { 19, 284, 1 },   // pause
    { 20, 280, 1 },   // caps lock
    { 27, 256, 1 },   // escape
    { 33, 266, 1 },   // page up
    { 34, 267, 1 },   // page down
    { 35, 269, 1 },   // end
    { 36, 268, 1 },   // home
    { 37, 263, 1 },   // left
    { 38, 265, 1 },   // up
    { 39, 262, 1 },   // right
    { 40, 264, 1 },   // down
    { 44, 283, 1 },   // print screen
    { 45, 260, 1 },   // insert
    { 46, 261, 1 },   // delete
    { 96, 320, 10 },  // keypad 0-9
    { 106, 332, 1 },  // keypad multiply
    { 107, 334, 1 },  // keypad add
    { 109, 333, 1 },  // keypad subtract
    { 110, 330, 1 },  // keypad decimal
    { 111, 331, 1 },  // keypad divide
    { 112, 290, 24 }, // F1-F24
    { 144, 282, 1 },  // num lock
    { 145, 281, 1 },  // scroll lock
    { 160, 340, 1 },  // left shift
    { 161, 344, 1 },  // right shift
    { 162, 341, 1 },  // left control
    { 163, 345, 1 },  // right control
    { 164, 342, 1 },  // left alt
    { 165, 346, 1 },  // right alt
    // The punctuation keys, under the codes the key scheme gives them by their place on the keyboard.
    { 0xBA, 59, 1 },  // semicolon
    { 0xBB, 61, 1 },  // equals
    { 0xBC, 44, 1 },  // comma
    { 0xBD, 45, 1 },  // minus
    { 0xBE, 46, 1 },  // full stop
    { 0xBF, 47, 1 },  // slash
    { 0xC0, 96, 1 },  // grave accent
    { 0xDB, 91, 1 },  // left bracket
    { 0xDC, 92, 1 },  // backslash
    { 0xDD, 93, 1 },  // right bracket
    { 0xDE, 39, 1 },  // apostrophe
    { 0xE2, 161, 1 }, // the extra key beside left shift
};

struct KeyTables {
    int16 toVK[GLFW_KEY_TOP + 1];
    int16 toGLFW[VK_TOP + 1];
};

constexpr KeyTables BuildKeyTables()
{
    KeyTables tables{};
    for (int32 k = 0; k <= GLFW_KEY_TOP; ++k) tables.toVK[k] = 0;
    for (int32 v = 0; v <= VK_TOP; ++v) tables.toGLFW[v] = -1;
    for (const KeyRun &run : keyRuns) {
        for (int32 i = 0; i < run.count; ++i) {
            tables.toVK[run.glfw + i]  = (int16)(run.vk + i);
            tables.toGLFW[run.vk + i] = (int16)(run.glfw + i);
        }
    }
    return tables;
}

constexpr KeyTables keyTables = BuildKeyTables();

// ---------------------------------------------------------------------------------------------------
// Controller records as button lists
// ---------------------------------------------------------------------------------------------------

constexpr int32 CONTROLLER_BUTTONS = 12;

// The controller buttons in record order, with each one's bit in a keyboard's key state word.
ButtonState ControllerState::*const controllerButtons[CONTROLLER_BUTTONS] = {
    &ControllerState::up,      &ControllerState::down,    &ControllerState::left,    &ControllerState::right,
    &ControllerState::buttonA, &ControllerState::buttonB, &ControllerState::buttonC, &ControllerState::buttonX,
    &ControllerState::buttonY, &ControllerState::buttonZ, &ControllerState::start,   &ControllerState::select,
};

const uint32 keyStateBits[CONTROLLER_BUTTONS] = {
    SKU::KEYSTATE_UP, SKU::KEYSTATE_DOWN, SKU::KEYSTATE_LEFT, SKU::KEYSTATE_RIGHT,
    SKU::KEYSTATE_A,  SKU::KEYSTATE_B,    SKU::KEYSTATE_C,    SKU::KEYSTATE_X,
    SKU::KEYSTATE_Y,  SKU::KEYSTATE_Z,    SKU::KEYSTATE_START, SKU::KEYSTATE_SELECT,
};

ButtonState StickState::*const stickButtons[] = {
    &StickState::up, &StickState::down, &StickState::left, &StickState::right, &StickState::stickButton,
};

ButtonState TriggerState::*const triggerButtons[] = { &TriggerState::bumper, &TriggerState::trigger };

template <typename Record, size_t N> inline void ClearPresses(Record &record, ButtonState Record::*const (&buttons)[N])
{
    for (size_t b = 0; b < N; ++b) (record.*buttons[b]).press = 0;
}

// A button held since an earlier frame keeps down and loses press; a new one gets both.
inline void ResolveButton(ButtonState &button)
{
    if (!button.press)
        button.down = 0;
    else if (button.down)
        button.press = 0;
    else
        button.down = 1;
}

template <typename Record, size_t N> inline void ResolvePresses(Record &record, ButtonState Record::*const (&buttons)[N])
{
    for (size_t b = 0; b < N; ++b) ResolveButton(record.*buttons[b]);
}

inline bool ValidEntry(int32 controllerID) { return controllerID >= 0 && controllerID <= PLAYER_COUNT; }
inline bool ValidSlot(uint8 inputSlot) { return inputSlot >= 1 && inputSlot <= PLAYER_COUNT; }
inline bool SlotDisabled(int32 entry) { return entry > 0 && inputSlots[entry - 1] == INPUT_NONE; }

// Inactivity counts stop at the top instead of wrapping into negative values.
inline void CountIdleFrame(int32 &timer)
{
    if (timer < INT32_MAX)
        ++timer;
}

InputDevice *FirstDeviceWithID(uint32 id)
{
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        InputDevice *device = inputDeviceList[d];
        if (device && device->id == id)
            return device;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// The window-system calls
// ---------------------------------------------------------------------------------------------------

int32 WindowJoystickIsGamepad(int32 joystickID)
{
    if (!glfwJoystickIsGamepad || joystickID < GLFW_JOYSTICK_1 || joystickID > GLFW_JOYSTICK_LAST)
        return 0;
    return glfwJoystickIsGamepad(joystickID);
}

const char *WindowGetJoystickName(int32 joystickID)
{
    if (!glfwGetJoystickName || joystickID < GLFW_JOYSTICK_1 || joystickID > GLFW_JOYSTICK_LAST)
        return nullptr;
    return glfwGetJoystickName(joystickID);
}

const char *WindowGetGamepadName(int32 joystickID)
{
    if (!glfwGetGamepadName || joystickID < GLFW_JOYSTICK_1 || joystickID > GLFW_JOYSTICK_LAST)
        return nullptr;
    return glfwGetGamepadName(joystickID);
}

int32 WindowGetGamepadState(int32 joystickID, SKU::GamepadState *state)
{
    memset(state, 0, sizeof(*state));
    if (!glfwGetGamepadState || joystickID < GLFW_JOYSTICK_1 || joystickID > GLFW_JOYSTICK_LAST)
        return 0;
    GLFWgamepadstate pad;
    if (!glfwGetGamepadState(joystickID, &pad))
        return 0;
    memcpy(state->buttons, pad.buttons, sizeof(state->buttons));
    memcpy(state->axes, pad.axes, sizeof(state->axes));
    return 1;
}

int32 WindowUpdateGamepadMappings(const char *text) { return glfwUpdateGamepadMappings ? glfwUpdateGamepadMappings(text) : 0; }

// A cursor coordinate as a whole pixel; a position the window system cannot express stays in range.
int32 CursorPixel(double value)
{
    if (!(value == value))
        return 0;
    if (value <= (double)INT32_MIN)
        return INT32_MIN;
    if (value >= (double)INT32_MAX)
        return INT32_MAX;
    return (int32)value;
}

// ---------------------------------------------------------------------------------------------------
// Device creation
// ---------------------------------------------------------------------------------------------------

// Steps shared by both kinds: a free list position at inputDeviceCount (an inactive leftover there is
// deleted), a zeroed device with its id, active.
template <typename Device> Device *CreateDevice(uint32 id)
{
    if (inputDeviceCount < 0 || inputDeviceCount >= INPUTDEVICE_COUNT)
        return nullptr;
    InputDevice *&position = inputDeviceList[inputDeviceCount];
    if (position) {
        if (position->active)
            return nullptr;
        delete position;
        position = nullptr;
    }
    Device *device = new (std::nothrow) Device();
    if (!device)
        return nullptr;
    device->id     = id;
    device->active = 1;
    position       = device;
    return device;
}

// The last steps: a slot that still holds this id (a reconnected pad) takes the device back.
void RegisterDevice(InputDevice *device)
{
    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        if (inputSlots[s] == device->id) {
            inputSlotDevices[s] = device;
            device->isAssigned  = 1;
        }
    }
    ++inputDeviceCount;
}

uint32 GamepadDeviceID(int32 joystickID)
{
    char name[0x20];
    snprintf(name, sizeof(name), "%s%d", "GLFWDevice", joystickID);
    uint32 id = 0;
    GenerateHashCRC(&id, name);
    return id;
}

void CreateKeyboards()
{
    for (int32 k = 0; k < PLAYER_COUNT; ++k) {
        char name[0x20];
        snprintf(name, sizeof(name), "KBDevice%d", k);
        uint32 id = 0;
        GenerateHashCRC(&id, name);
        SKU::InputDeviceKeyboard *device = SKU::InitKeyboardDevice(id);
        if (device) {
            device->gamepadType += k + 1;
            device->keyboardIndex = (uint8)k;
        }
    }
}

void LoadGamepadMappings()
{
    char path[sizeof(SKU::userFileDir) + 0x20];
    snprintf(path, sizeof(path), "%sgamecontrollerdb.txt", SKU::userFileDir);

    FILE *file = OpenRegularFile(path, "rb");
    if (!file) {
        PrintLog(PRINT_NORMAL, "File not found: %s", path);
        return;
    }

    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    fseek(file, 0, SEEK_SET);

    char *text = nullptr;
    if (size >= 0 && size < INT32_MAX)
        AllocateStorage(&text, (uint32)size + 1, DATASET_TMP, false);
    if (!text) {
        PrintLog(PRINT_NORMAL, "[GLFW] failed to load from gamecontrollerdb");
        fclose(file);
        return;
    }

    size_t read = fread(text, 1, (size_t)size, file);
    text[read]  = 0;
    PrintLog(PRINT_NORMAL, "[GLFW] gamecontrollerdb size %d: %s", (int32)size, text);
    if (!SKU::inputBackend.updateGamepadMappings || !SKU::inputBackend.updateGamepadMappings(text))
        PrintLog(PRINT_NORMAL, "[GLFW] failed to load from gamecontrollerdb");

    RemoveStorageEntry(&text);
    fclose(file);
}

// ---------------------------------------------------------------------------------------------------
// Held joystick events
// ---------------------------------------------------------------------------------------------------

struct JoystickEvent {
    int32 joystickID;
    int32 event;
};

// At most one held event per joystick: a newer event replaces an older one, and since a connect first
// drops any device the joystick still has, the latest event alone gives the right end state.
JoystickEvent pendingJoystickEvents[GLFW_JOYSTICK_LAST + 1];
int32 pendingJoystickEventCount = 0;

// Set while the per-frame pass walks the devices: the device list must not change under it.
bool32 inputPassRunning = false;

void ApplyJoystickEvent(int32 joystickID, int32 event)
{
    uint32 id            = GamepadDeviceID(joystickID);
    InputDevice *present = FirstDeviceWithID(id);
    if (event == GLFW_CONNECTED) {
        if (!SKU::inputBackend.joystickIsGamepad || !SKU::inputBackend.joystickIsGamepad(joystickID))
            return;
        // The same joystick number seen again without its disconnect: start over with a fresh device.
        if (present)
            RemoveInputDevice(present);
        SKU::InitGLFWInputDevice(id, (uint8)joystickID);
    }
    else {
        // A disconnected joystick no longer reports as a gamepad, so the device is found by its id only.
        RemoveInputDevice(present);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Key codes
// ---------------------------------------------------------------------------------------------------

int32 Zelk::GLFWToWinAPIMappings(int32 glfwKey)
{
    if (glfwKey < GLFW_KEY_FIRST || glfwKey > GLFW_KEY_TOP)
        return 0;
    return keyTables.toVK[glfwKey];
}

int32 Zelk::winAPIToGLFWMappings(int32 vk)
{
    if (vk < VK_FIRST || vk > VK_TOP)
        return -1;
    return keyTables.toGLFW[vk];
}

// ---------------------------------------------------------------------------------------------------
// Backend
// ---------------------------------------------------------------------------------------------------

// The window's keys and cursor come from the render device once it has a window.
const SKU::InputBackend SKU::defaultInputBackend = {
    WindowJoystickIsGamepad, WindowGetJoystickName, WindowGetGamepadName, WindowGetGamepadState,
    WindowUpdateGamepadMappings, nullptr, nullptr, nullptr,
};

SKU::InputBackend SKU::inputBackend = SKU::defaultInputBackend;

// ---------------------------------------------------------------------------------------------------
// Keyboard devices
// ---------------------------------------------------------------------------------------------------

void SKU::InputDeviceKeyboard::UpdateInput()
{
    if (keyboardIndex == 0) {
        double cx = 0.0, cy = 0.0;
        if (inputBackend.getCursorPos && inputBackend.getCursorPos(&cx, &cy)) {
            int32 x        = CursorPixel(cx);
            int32 y        = CursorPixel(cy);
            touchInfo.x[0] = ((float)x - videoSettings.viewportX) * videoSettings.viewportScaleX;
            touchInfo.y[0] = ((float)y - videoSettings.viewportY) * videoSettings.viewportScaleY;
            if (x == lastCursorX && y == lastCursorY) {
                if (cursorIdleFrames <= 120 && ++cursorIdleFrames == 120 && inputBackend.setCursorHidden)
                    inputBackend.setCursorHidden(true);
            }
            else if (cursorIdleFrames > 119) {
                cursorIdleFrames = 0;
                if (inputBackend.setCursorHidden)
                    inputBackend.setCursorHidden(false);
            }
            lastCursorX = x;
            lastCursorY = y;
        }
    }

    uint32 index = keyboardIndex < PLAYER_COUNT ? keyboardIndex : 0;
    uint32 &word = keyState[index];

    // A key released while no window saw it (the window was rebuilt, or the button was rebound while
    // held) would stay down for good: a bit whose bound key the window reports released is dropped.
    // Presses come only from the key events, so keys the window takes for itself never reach here.
    if (word && inputBackend.getKey) {
        const ControllerState &map = controller[index + 1];
        for (int32 b = 0; b < CONTROLLER_BUTTONS; ++b) {
            if (!(word & keyStateBits[b]))
                continue;
            int32 held = inputBackend.getKey(winAPIToGLFWMappings((map.*controllerButtons[b]).keyMap));
            if (held < 0)
                break;
            if (!held)
                word &= ~keyStateBits[b];
        }
    }

    // Keys tapped since the last frame count as down in this one, however short the tap was.
    uint32 current  = (word | keyTaps[index]) & 0xFFFF;
    keyTaps[index]  = 0;
    uint32 previous = keyBits & 0xFFFF;
    keyBits         = (previous << 16) | current;

    uint32 newKeys = current & ~previous;
    if (newKeys) {
        inactiveTimer[0] = 0;
        anyPress         = 1;
        if (newKeys & (KEYSTATE_A | KEYSTATE_START))
            inactiveTimer[1] = 0;
        else
            CountIdleFrame(inactiveTimer[1]);
    }
    else {
        CountIdleFrame(inactiveTimer[0]);
        CountIdleFrame(inactiveTimer[1]);
        anyPress = 0;
    }

    for (int32 b = 0; b < CONTROLLER_BUTTONS; ++b) buttons[b] = (current & keyStateBits[b]) != 0;

    ProcessInput(0);
}

void SKU::InputDeviceKeyboard::ProcessInput(int32 controllerID)
{
    if (!ValidEntry(controllerID))
        return;
    ControllerState &entry = controller[controllerID];
    for (int32 b = 0; b < CONTROLLER_BUTTONS; ++b) (entry.*controllerButtons[b]).press |= buttons[b];
}

SKU::InputDeviceKeyboard *SKU::InitKeyboardDevice(uint32 id)
{
    InputDeviceKeyboard *device = CreateDevice<InputDeviceKeyboard>(id);
    if (!device)
        return nullptr;
    device->gamepadType = DEVICE_TYPE_KEYBOARD;
    RegisterDevice(device);
    return device;
}

void SKU::InitKeyboardInputAPI() { CreateKeyboards(); }

void SKU::UpdateKeyState(int32 glfwKey)
{
    int32 code = GLFWToWinAPIMappings(glfwKey);
    if (!code)
        return;
    for (int32 k = 0; k < PLAYER_COUNT; ++k) {
        ControllerState &map = controller[k + 1];
        for (int32 b = 0; b < CONTROLLER_BUTTONS; ++b) {
            ButtonState &button = map.*controllerButtons[b];
            if (button.keyMap == code) {
                keyState[k] |= keyStateBits[b];
                keyTaps[k] |= keyStateBits[b];
            }
        }
        // Key capture: a button waiting for a binding takes this key. It is bound, not pressed: the
        // key drives it from its next press on.
        for (int32 b = 0; b < CONTROLLER_BUTTONS; ++b) {
            ButtonState &button = map.*controllerButtons[b];
            if (button.keyMap == -1)
                button.keyMap = code;
        }
    }
}

void SKU::ClearKeyState(int32 glfwKey)
{
    int32 code = GLFWToWinAPIMappings(glfwKey);
    if (!code)
        return;
    for (int32 k = 0; k < PLAYER_COUNT; ++k) {
        const ControllerState &map = controller[k + 1];
        for (int32 b = 0; b < CONTROLLER_BUTTONS; ++b) {
            if ((map.*controllerButtons[b]).keyMap == code)
                keyState[k] &= ~keyStateBits[b];
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Key events

InputHooks Zelk::inputHooks = {};

void Zelk::ProcessKeyEvent(int32 key, int32 scancode, int32 action, int32 mods)
{
    if (action == GLFW_RELEASE) {
        if (!inputHooks.devKeyRelease || !inputHooks.devKeyRelease(key))
            SKU::ClearKeyState(key);
        return;
    }
    if (action != GLFW_PRESS) // held keys repeat; only the first press counts
        return;
    if (!inputHooks.devKeyPress || !inputHooks.devKeyPress(key, mods))
        SKU::UpdateKeyState(key);
}

// ---------------------------------------------------------------------------------------------------
// Gamepad devices
// ---------------------------------------------------------------------------------------------------

void SKU::InputDeviceGLFW::UpdateInput()
{
    stateIndex ^= 1;
    GamepadState &state          = states[stateIndex];
    const GamepadState &previous = states[stateIndex ^ 1];
    memset(&state, 0, sizeof(state));
    // A closed pad reads nothing: its joystick number may already belong to another pad.
    if (active && inputBackend.getGamepadState && !inputBackend.getGamepadState(joystickID, &state))
        memset(&state, 0, sizeof(state));

    bool changed = memcmp(state.buttons, previous.buttons, sizeof(state.buttons)) != 0
                   || memcmp(state.axes, previous.axes, sizeof(state.axes)) != 0;
    if (changed) {
        inactiveTimer[0] = 0;
        anyPress         = 1;
        if (state.buttons[0] != previous.buttons[0] || state.buttons[7] != previous.buttons[7])
            inactiveTimer[1] = 0;
        else
            CountIdleFrame(inactiveTimer[1]);
    }
    else {
        CountIdleFrame(inactiveTimer[0]);
        CountIdleFrame(inactiveTimer[1]);
        anyPress = 0;
    }

    ProcessInput(0);
}

void SKU::InputDeviceGLFW::ProcessInput(int32 controllerID)
{
    if (!ValidEntry(controllerID))
        return;
    const GamepadState &state = states[stateIndex & 1];
    const uint8 *pad          = state.buttons;
    const float *axes         = state.axes;

    ControllerState &entry = controller[controllerID];
    entry.up.press |= pad[11] != 0;
    entry.down.press |= pad[13] != 0;
    entry.left.press |= pad[14] != 0;
    entry.right.press |= pad[12] != 0;
    entry.buttonA.press |= pad[swapFaceButtons ? 1 : 0] != 0;
    entry.buttonB.press |= pad[swapFaceButtons ? 0 : 1] != 0;
    entry.buttonX.press |= pad[swapFaceButtons ? 3 : 2] != 0;
    entry.buttonY.press |= pad[swapFaceButtons ? 2 : 3] != 0;
    entry.start.press |= pad[7] != 0;
    entry.select.press |= pad[6] != 0;

    // Stick directions count beyond 0.3 of full deflection. The left stick's vertical axis is turned
    // so that up is positive; the right stick's is taken as the pad reports it.
    StickState &left = stickL[controllerID];
    left.stickButton.press |= pad[9] != 0;
    left.hDelta = axes[0];
    left.vDelta = -axes[1];
    left.up.press |= (double)left.vDelta > 0.3;
    left.down.press |= (double)left.vDelta < -0.3;
    left.left.press |= (double)left.hDelta < -0.3;
    left.right.press |= (double)left.hDelta > 0.3;

    StickState &right = stickR[controllerID];
    right.stickButton.press |= pad[10] != 0;
    right.hDelta = axes[2];
    right.vDelta = axes[3];
    right.up.press |= (double)right.vDelta > 0.3;
    right.down.press |= (double)right.vDelta < -0.3;
    right.left.press |= (double)right.hDelta < -0.3;
    right.right.press |= (double)right.hDelta > 0.3;

    TriggerState &lt = triggerL[controllerID];
    lt.bumper.press |= pad[4] != 0;
    lt.trigger.press |= (double)axes[4] > 0.3;
    lt.bumperDelta  = lt.bumper.press ? 1.0f : 0.0f;
    lt.triggerDelta = axes[4];

    TriggerState &rt = triggerR[controllerID];
    rt.bumper.press |= pad[5] != 0;
    rt.trigger.press |= (double)axes[5] > 0.3;
    rt.bumperDelta  = rt.bumper.press ? 1.0f : 0.0f;
    rt.triggerDelta = axes[5];
}

void SKU::InputDeviceGLFW::CloseDevice()
{
    joystickID = GLFW_JOYSTICK_LAST;
    active     = 0;
    isAssigned = 0;
}

SKU::InputDeviceGLFW *SKU::InitGLFWInputDevice(uint32 id, uint8 joystickID)
{
    InputDeviceGLFW *device = CreateDevice<InputDeviceGLFW>(id);
    if (!device)
        return nullptr;

    const char *name = inputBackend.getGamepadName ? inputBackend.getGamepadName(joystickID) : nullptr;
    uint32 type      = 0x00050201;
    if (name) {
        if (strstr(name, "Xbox")) {
            type = 0x00050201;
        }
        else if (strstr(name, "PS4") || strstr(name, "PS5")) {
            type = 0x00050202;
        }
        else if (strstr(name, "Nintendo") || strstr(name, "Switch")) {
            type                    = 0x00050208;
            device->swapFaceButtons = 1;
        }
        else if (strstr(name, "Belmor")) {
            type = 0x00050203;
        }
    }
    device->gamepadType = type;
    device->joystickID  = joystickID;
    RegisterDevice(device);
    return device;
}

void SKU::InitGLFWInputAPI()
{
    LoadGamepadMappings();

    for (int32 j = 0; j < GLFW_JOYSTICK_LAST; ++j) {
        int32 isGamepad  = inputBackend.joystickIsGamepad ? inputBackend.joystickIsGamepad(j) : 0;
        const char *name = inputBackend.getJoystickName ? inputBackend.getJoystickName(j) : nullptr;
        // An empty slot has neither a name nor a gamepad: it says nothing worth a line.
        if (name || isGamepad)
            PrintLog(PRINT_NORMAL, "[GLFW] joystick %d is '%s', isGamepad %d", j, name ? name : "(null)", isGamepad);
        if (isGamepad)
            InitGLFWInputDevice(GamepadDeviceID(j), (uint8)j);
    }
}

void SKU::QueueJoystickEvent(int32 joystickID, int32 event)
{
    if (joystickID < GLFW_JOYSTICK_1 || joystickID > GLFW_JOYSTICK_LAST)
        return;
    int32 count = 0;
    for (int32 e = 0; e < pendingJoystickEventCount; ++e) {
        if (pendingJoystickEvents[e].joystickID != joystickID)
            pendingJoystickEvents[count++] = pendingJoystickEvents[e];
    }
    pendingJoystickEvents[count++] = { joystickID, event };
    pendingJoystickEventCount      = count;
}

void SKU::ApplyJoystickEvents()
{
    if (inputPassRunning)
        return;
    // Taken out of the queue first: applying one may reach the window system, which may report again.
    JoystickEvent events[GLFW_JOYSTICK_LAST + 1];
    int32 count = pendingJoystickEventCount;
    memcpy(events, pendingJoystickEvents, sizeof(JoystickEvent) * (size_t)count);
    pendingJoystickEventCount = 0;
    for (int32 e = 0; e < count; ++e) ApplyJoystickEvent(events[e].joystickID, events[e].event);
}

// ---------------------------------------------------------------------------------------------------
// Engine side
// ---------------------------------------------------------------------------------------------------

void Zelk::InitInputDevices()
{
    // Starting again (a second start-up in one process) begins from an empty device list.
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        delete inputDeviceList[d];
        inputDeviceList[d] = nullptr;
    }
    inputDeviceCount          = 0;
    pendingJoystickEventCount = 0;
    memset(SKU::keyState, 0, sizeof(SKU::keyState));
    memset(SKU::keyTaps, 0, sizeof(SKU::keyTaps));

    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        inputSlots[s]       = INPUT_AUTOASSIGN;
        inputSlotDevices[s] = nullptr;
    }
    CreateKeyboards();
    SKU::InitGLFWInputAPI();
}

void Zelk::ReleaseInputDevices() {}

void Zelk::ProcessInputDevices() { SKU::ApplyJoystickEvents(); }

void Zelk::ClearInput()
{
    for (int32 c = 0; c <= PLAYER_COUNT; ++c) {
        if (SlotDisabled(c))
            continue;
        ClearPresses(controller[c], controllerButtons);
        ClearPresses(stickL[c], stickButtons);
        ClearPresses(stickR[c], stickButtons);
        ClearPresses(triggerL[c], triggerButtons);
        ClearPresses(triggerR[c], triggerButtons);
    }
}

void Zelk::ProcessInput()
{
    ClearInput();

    inputPassRunning = true;
    bool32 anyPress  = false;
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        InputDevice *device = inputDeviceList[d];
        if (device) {
            device->UpdateInput();
            anyPress |= device->anyPress;
        }
    }

    if (anyPress || touchInfo.count)
        videoSettings.dimTimer = 0;
    else if (videoSettings.dimTimer < videoSettings.dimLimit)
        ++videoSettings.dimTimer;

    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        uint32 slot = inputSlots[s];
        if (slot == INPUT_NONE || slot == INPUT_UNASSIGNED)
            continue;
        if (slot == INPUT_AUTOASSIGN) {
            for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
                InputDevice *device = inputDeviceList[d];
                if (device && device->active && !device->isAssigned && device->anyPress) {
                    inputSlots[s]       = device->id;
                    InputDevice *first  = FirstDeviceWithID(device->id);
                    inputSlotDevices[s] = first;
                    first->isAssigned   = 1;
                    break;
                }
            }
            continue;
        }
        InputDevice *device = inputSlotDevices[s];
        if (device && device->id == slot && device->active)
            device->ProcessInput(s + 1);
    }
    inputPassRunning = false;

    for (int32 c = 0; c <= PLAYER_COUNT; ++c) {
        if (SlotDisabled(c))
            continue;
        ResolvePresses(controller[c], controllerButtons);
        ResolvePresses(stickL[c], stickButtons);
        ResolvePresses(stickR[c], stickButtons);
        ResolvePresses(triggerL[c], triggerButtons);
        ResolvePresses(triggerR[c], triggerButtons);
    }

    // Joysticks that came or went during the walk take effect now, before the next pass.
    SKU::ApplyJoystickEvents();
}

void Zelk::RemoveInputDevice(InputDevice *device)
{
    if (!device)
        return;
    int32 position = -1;
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        if (inputDeviceList[d] == device) {
            position = d;
            break;
        }
    }
    if (position < 0)
        return;

    uint32 id = device->id;
    device->CloseDevice();
    --inputDeviceCount;
    delete device;
    inputDeviceList[position] = nullptr;

    for (int32 d = position; d + 1 < INPUTDEVICE_COUNT; ++d) inputDeviceList[d] = inputDeviceList[d + 1];
    inputDeviceList[INPUTDEVICE_COUNT - 1] = nullptr;
    if (inputDeviceCount >= 0 && inputDeviceCount < INPUTDEVICE_COUNT)
        inputDeviceList[inputDeviceCount] = nullptr;

    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        // By id, and by object too: a slot that was unassigned or disabled keeps its device pointer,
        // which must not outlive the device.
        if (inputSlots[s] == id || inputSlotDevices[s] == device)
            inputSlotDevices[s] = nullptr;

        InputDevice *match = nullptr;
        for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
            InputDevice *other = inputDeviceList[d];
            if (other && other->id == inputSlots[s] && other != inputSlotDevices[s])
                match = other;
        }
        if (match)
            inputSlotDevices[s] = match;
    }
}

// ---------------------------------------------------------------------------------------------------
// Engine function table entries
// ---------------------------------------------------------------------------------------------------

uint32 Zelk::GetInputDeviceID(uint8 inputSlot) { return ValidSlot(inputSlot) ? inputSlots[inputSlot - 1] : 0; }

uint32 Zelk::GetFilteredInputDeviceID(bool32 confirmOnly, bool32 unassignedOnly, uint32 maxInactiveTimer)
{
    // The limit only ever narrows which timer counts as smallest; the smallest one is returned either
    // way, so it changes nothing.
    (void)maxInactiveTimer;
    int32 timer = confirmOnly ? 1 : 0;

    InputDevice *best     = nullptr;
    InputDevice *fallback = nullptr;
    uint32 bestTimer      = 0xFFFFFFFF;
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        InputDevice *device = inputDeviceList[d];
        if (!device || !device->active || (unassignedOnly && device->isAssigned))
            continue;
        if (!fallback)
            fallback = device;
        uint32 idle = (uint32)device->inactiveTimer[timer];
        if (idle < bestTimer) {
            bestTimer = idle;
            best      = device;
        }
    }
    if (best)
        return best->id;
    return fallback ? fallback->id : 0;
}

int32 Zelk::GetInputDeviceType(uint32 deviceID)
{
    InputDevice *device = FirstDeviceWithID(deviceID);
    if (device)
        return (int32)device->gamepadType;
    return inputHooks.defaultGamepadType ? inputHooks.defaultGamepadType() : 0x200;
}

bool32 Zelk::IsInputDeviceAssigned(uint32 deviceID)
{
    InputDevice *device = FirstDeviceWithID(deviceID);
    return device ? device->isAssigned : 0;
}

int32 Zelk::GetInputDeviceUnknown(uint32 deviceID) { return 0xFFFF; }

int32 Zelk::InputDeviceUnknown1(uint32 deviceID, int32 a, int32 b)
{
    InputDevice *device = FirstDeviceWithID(deviceID);
    return device ? device->Unknown1(a, b) : 0;
}

int32 Zelk::InputDeviceUnknown2(uint32 deviceID, int32 a, int32 b)
{
    InputDevice *device = FirstDeviceWithID(deviceID);
    return device ? device->Unknown2(a, b) : 0;
}

int32 Zelk::GetInputSlotUnknown(uint8 inputSlot) { return 0xFFFF; }

int32 Zelk::InputSlotUnknown1(uint8 inputSlot, int32 a, int32 b)
{
    if (!ValidSlot(inputSlot) || inputSlots[inputSlot - 1] == INPUT_UNASSIGNED || !inputSlotDevices[inputSlot - 1])
        return 0;
    return inputSlotDevices[inputSlot - 1]->Unknown1(a, b);
}

int32 Zelk::InputSlotUnknown2(uint8 inputSlot, int32 a, int32 b)
{
    if (!ValidSlot(inputSlot) || inputSlots[inputSlot - 1] == INPUT_UNASSIGNED || !inputSlotDevices[inputSlot - 1])
        return 0;
    return inputSlotDevices[inputSlot - 1]->Unknown2(a, b);
}

void Zelk::AssignInputSlotToDevice(uint8 inputSlot, uint32 deviceID)
{
    if (!ValidSlot(inputSlot))
        return;
    int32 s = inputSlot - 1;

    if (deviceID == INPUT_UNASSIGNED || deviceID == INPUT_AUTOASSIGN) {
        if (InputDevice *previous = FirstDeviceWithID(inputSlots[s]))
            previous->isAssigned = 0;
        inputSlots[s] = deviceID;
        return;
    }
    if (deviceID == INPUT_NONE) {
        inputSlots[s] = INPUT_NONE;
        return;
    }

    InputDevice *device = FirstDeviceWithID(deviceID);
    if (!device)
        return;

    // The device the slot leaves is free again, unless another slot still holds it.
    uint32 previousID = inputSlots[s];
    if (previousID != deviceID && previousID != INPUT_UNASSIGNED && previousID != INPUT_AUTOASSIGN
        && previousID != INPUT_NONE) {
        bool32 heldElsewhere = false;
        for (int32 o = 0; o < PLAYER_COUNT; ++o) heldElsewhere |= o != s && inputSlots[o] == previousID;
        InputDevice *previous = FirstDeviceWithID(previousID);
        if (previous && !heldElsewhere)
            previous->isAssigned = 0;
    }

    device->isAssigned  = 1;
    inputSlots[s]       = deviceID;
    inputSlotDevices[s] = device;
}

bool32 Zelk::IsInputSlotAssigned(uint8 inputSlot)
{
    return ValidSlot(inputSlot) && inputSlots[inputSlot - 1] != INPUT_UNASSIGNED;
}

void Zelk::ResetInputSlotAssignments()
{
    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        inputSlots[s]       = INPUT_UNASSIGNED;
        inputSlotDevices[s] = nullptr;
    }
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        if (inputDeviceList[d])
            inputDeviceList[d]->isAssigned = 0;
    }
}
