// Input's gamepads: the window system's joystick and gamepad calls and the backend table over them,
// one device per gamepad, the gamepad mappings file, and the joystick events held between input passes.
#include "input/Input.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "input/InputLocal.hpp"

#include <cstdio>
#include <cstring>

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

int32 Zelk::pendingJoystickEventCount = 0;

namespace
{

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

// ---------------------------------------------------------------------------------------------------
// Gamepad devices and their mappings
// ---------------------------------------------------------------------------------------------------

uint32 GamepadDeviceID(int32 joystickID)
{
    char name[0x20];
    snprintf(name, sizeof(name), "%s%d", "GLFWDevice", joystickID);
    uint32 id = 0;
    GenerateHashCRC(&id, name);
    return id;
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
// Backend
// ---------------------------------------------------------------------------------------------------

// The window's keys and cursor come from the render device once it has a window.
const SKU::InputBackend SKU::defaultInputBackend = {
    WindowJoystickIsGamepad, WindowGetJoystickName, WindowGetGamepadName, WindowGetGamepadState,
    WindowUpdateGamepadMappings, nullptr, nullptr, nullptr,
};

SKU::InputBackend SKU::inputBackend = SKU::defaultInputBackend;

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
