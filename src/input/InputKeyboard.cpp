// Input's keyboards: the key codes of both schemes, the four keyboard devices over the one physical
// keyboard with their key state words, and the key events, which the developer keys see first.
#include "input/Input.hpp"
#include "core/DisplayState.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "input/InputLocal.hpp"

#include <climits>
#include <cstdio>

// The window system's declarations only, for its key actions: nothing of it is called here.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

using namespace Zelk;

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

// Each controller button's bit in a keyboard's key state word, in record order (controllerButtons).
const uint32 keyStateBits[CONTROLLER_BUTTONS] = {
    SKU::KEYSTATE_UP, SKU::KEYSTATE_DOWN, SKU::KEYSTATE_LEFT, SKU::KEYSTATE_RIGHT,
    SKU::KEYSTATE_A,  SKU::KEYSTATE_B,    SKU::KEYSTATE_C,    SKU::KEYSTATE_X,
    SKU::KEYSTATE_Y,  SKU::KEYSTATE_Z,    SKU::KEYSTATE_START, SKU::KEYSTATE_SELECT,
};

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
// Keyboard devices
// ---------------------------------------------------------------------------------------------------

void Zelk::CreateKeyboards()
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
