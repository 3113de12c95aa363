#pragma once
// Input: the devices (four keyboards over the one physical keyboard, one device per gamepad), the
// controller state and input slots shared with game logic, and the per-frame input pass.
//
// Devices keep their own raw state; once per frame each adds it to controller entry 0 (all devices)
// and, through its input slot, to entry 1-4. The window system reaches this layer through a small
// table of functions (SKU::inputBackend), so that tests can drive fake pads and keys without a window.

#include "core/Types.hpp"

namespace Zelk
{

// ---- controller state (shared with game logic: field order and widths are fixed) ----

struct ButtonState {
    bool32 down;  // held
    bool32 press; // went down this frame (devices write their raw state here during the pass)
    int32 keyMap; // keyboard binding as a virtual-key code; entries 1-4 only
};
static_assert(sizeof(ButtonState) == 12);

struct ControllerState {
    ButtonState up;
    ButtonState down;
    ButtonState left;
    ButtonState right;
    ButtonState buttonA;
    ButtonState buttonB;
    ButtonState buttonC;
    ButtonState buttonX;
    ButtonState buttonY;
    ButtonState buttonZ;
    ButtonState start;
    ButtonState select;
};
static_assert(sizeof(ControllerState) == 144);

struct StickState {
    ButtonState up;
    ButtonState down;
    ButtonState left;
    ButtonState right;
    ButtonState stickButton;
    uint32 unused;
    float hDelta;
    float vDelta;
};
static_assert(sizeof(StickState) == 72);

struct TriggerState {
    ButtonState bumper;
    ButtonState trigger;
    float bumperDelta;
    float triggerDelta;
};
static_assert(sizeof(TriggerState) == 32);

// Index 0 merges every device, 1-4 are the input slots.
extern ControllerState controller[PLAYER_COUNT + 1];
extern StickState stickL[PLAYER_COUNT + 1];
extern StickState stickR[PLAYER_COUNT + 1];
extern TriggerState triggerL[PLAYER_COUNT + 1];
extern TriggerState triggerR[PLAYER_COUNT + 1];

// ---- input slots ----

#define INPUT_NONE       (0xFFFFFFFE) // the slot is disabled: its entry is neither cleared nor resolved
#define INPUT_AUTOASSIGN (0xFFFFFFFF) // the next device with new input takes the slot
#define INPUT_UNASSIGNED (0)

struct InputDevice;

extern uint32 inputSlots[PLAYER_COUNT];             // slot n at index n - 1: a device id or a value above
extern InputDevice *inputSlotDevices[PLAYER_COUNT]; // the device object of each bound slot, or null

// ---- devices ----

#define INPUTDEVICE_COUNT (0x10)

// Device type codes: api in bits 16-23, type in bits 8-15, subtype in bits 0-7.
// Gamepads are typed by their name (0x000502xx); keyboards are this plus their index plus 1.
#define DEVICE_TYPE_KEYBOARD (0x00010100)

// The device base. Each kind reads its hardware in UpdateInput and adds the result to entry 0, and adds
// the same state to a slot's entry in ProcessInput.
struct InputDevice {
    virtual void UpdateInput()                     = 0;
    virtual void ProcessInput(int32 controllerID)  = 0;
    virtual void CloseDevice() {}
    virtual int32 Unknown1(int32 a, int32 b) { return 0; }
    virtual int32 Unknown2(int32 a, int32 b) { return 0; }
    virtual ~InputDevice() {}

    uint32 gamepadType;
    uint32 id; // CRC-32 of the device name
    uint8 active;
    uint8 isAssigned;
    uint8 anyPress; // the last UpdateInput saw new input
    // [0]: frames since the last new input; [1]: frames since the last confirm or start input.
    // Both stop at INT32_MAX.
    int32 inactiveTimer[2];
};

extern InputDevice *inputDeviceList[INPUTDEVICE_COUNT]; // creation order, compacted on removal
extern int32 inputDeviceCount;

// Virtual-key code of a GLFW key (0 when the key has none) and the GLFW key of a virtual-key code
// (-1 when none). Exact inverses over the 113 keys that can be bound: the 101 of the letters, digits,
// keypad, function, navigation and modifier keys, and the 12 punctuation keys.
int32 GLFWToWinAPIMappings(int32 glfwKey);
int32 winAPIToGLFWMappings(int32 vk);

namespace SKU
{

// Button bits of a keyboard's key state word.
enum KeyStateBits {
    KEYSTATE_UP     = 0x0001,
    KEYSTATE_DOWN   = 0x0002,
    KEYSTATE_LEFT   = 0x0004,
    KEYSTATE_RIGHT  = 0x0008,
    KEYSTATE_START  = 0x0010,
    KEYSTATE_SELECT = 0x0020,
    KEYSTATE_C      = 0x0400,
    KEYSTATE_Z      = 0x0800,
    KEYSTATE_A      = 0x1000,
    KEYSTATE_B      = 0x2000,
    KEYSTATE_X      = 0x4000,
    KEYSTATE_Y      = 0x8000,
};

// One word per keyboard device, kept by the key events.
extern uint32 keyState[PLAYER_COUNT];
// Per keyboard device, the bits of every key pressed since its last UpdateInput. A key pressed and
// released between two frames has left keyState again by the time the frame reads it; its bit here
// makes that frame see it down once.
extern uint32 keyTaps[PLAYER_COUNT];

// The window system's gamepad state, byte for byte: buttons in the gamepad numbering (0 A, 1 B, 2 X,
// 3 Y, 4/5 bumpers, 6 back, 7 start, 8 guide, 9/10 thumbs, 11-14 d-pad up, right, down, left) and
// axes 0/1 left stick, 2/3 right stick, 4/5 triggers (-1 released .. 1 fully pulled).
struct GamepadState {
    uint8 buttons[15];
    float axes[6];
};
static_assert(sizeof(GamepadState) == 40);

struct InputDeviceKeyboard : InputDevice {
    void UpdateInput() override;
    void ProcessInput(int32 controllerID) override;

    uint32 keyBits; // previous key bits in the high 16 bits, current in the low 16
    uint8 keyboardIndex;
    int32 cursorIdleFrames; // keyboard 0: frames the mouse cursor has not moved (0-121)
    uint8 buttons[12];      // up, down, left, right, A, B, C, X, Y, Z, start, select
    int32 lastCursorX;      // keyboard 0: the cursor position of the previous frame
    int32 lastCursorY;
};

struct InputDeviceGLFW : InputDevice {
    void UpdateInput() override;
    void ProcessInput(int32 controllerID) override;
    void CloseDevice() override;

    int32 stateIndex; // which of states is current
    GamepadState states[2];
    int32 joystickID;
    int32 swapFaceButtons; // the pad's face buttons are laid out with A/B and X/Y exchanged
};

// The window-system calls input uses. The defaults go to GLFW's joystick and gamepad calls (a program
// without GLFW gets "no pad"); keys and the cursor belong to the window, so the render device puts its
// window's calls in when it opens the window, and until then they are null: "no key information" and
// "no cursor". Tests replace the table with fakes.
struct InputBackend {
    int32 (*joystickIsGamepad)(int32 joystickID);
    const char *(*getJoystickName)(int32 joystickID);
    const char *(*getGamepadName)(int32 joystickID);
    // Fills state and returns true; on failure returns false with state all zero.
    int32 (*getGamepadState)(int32 joystickID, GamepadState *state);
    int32 (*updateGamepadMappings)(const char *text);
    // 1 held, 0 released, -1 when there is no window to ask.
    int32 (*getKey)(int32 glfwKey);
    // False when there is no window.
    bool32 (*getCursorPos)(double *x, double *y);
    void (*setCursorHidden)(bool32 hidden);
};

extern InputBackend inputBackend;
extern const InputBackend defaultInputBackend;

InputDeviceKeyboard *InitKeyboardDevice(uint32 id);
InputDeviceGLFW *InitGLFWInputDevice(uint32 id, uint8 joystickID);
void InitKeyboardInputAPI();
void InitGLFWInputAPI();

// Key pressed / released (GLFW key codes), from the window's key handling. A press also binds the key
// to every button of controller entries 1-4 whose keyMap is -1 (key capture for rebinding).
void UpdateKeyState(int32 glfwKey);
void ClearKeyState(int32 glfwKey);

// The window's joystick callback hands its events here. They are held and applied between input
// passes (ProcessInputDevices, and the end of ProcessInput), never during the device walk: the window
// system may report a disconnect from inside a device's own state read.
void QueueJoystickEvent(int32 joystickID, int32 event);
void ApplyJoystickEvents();

} // namespace SKU

// ---- what input asks of the rooms above ----
// Filled by the start-up (InstallEngineHooks).
struct InputHooks {
    // The developer keys, which see a key before the input devices do: the developer menu's
    // (ProcessDevKeyPress, ProcessDevKeyRelease). Each returns true when it took the key. While none is
    // installed every key goes to the input devices.
    bool32 (*devKeyPress)(int32 key, int32 mods);
    bool32 (*devKeyRelease)(int32 key);
    // The type GetInputDeviceType gives an id no device has: the user core's default gamepad type
    // (SKU::GetDefaultGamepadType). Null: 0x200, what a run without a user core answers.
    int32 (*defaultGamepadType)();
};
extern InputHooks inputHooks;

// ---- key events ----

// One key event from the window system (key code, scan code, action 0 release, 1 press, 2 repeat,
// modifier bits); the window's key callback hands every event here. Repeats are ignored; a developer
// key takes its event, and every other key goes to the input devices (SKU::UpdateKeyState on a press,
// SKU::ClearKeyState on a release).
void ProcessKeyEvent(int32 key, int32 scancode, int32 action, int32 mods);

// ---- engine side ----

void InitInputDevices();
void ReleaseInputDevices();
// Once per main-loop pass, outside the frame: applies the held joystick events.
void ProcessInputDevices();

// The per-frame input pass and its first step.
void ProcessInput();
void ClearInput();
void RemoveInputDevice(InputDevice *device);

// ---- engine function table entries ----

uint32 GetInputDeviceID(uint8 inputSlot);
uint32 GetFilteredInputDeviceID(bool32 confirmOnly, bool32 unassignedOnly, uint32 maxInactiveTimer);
int32 GetInputDeviceType(uint32 deviceID);
bool32 IsInputDeviceAssigned(uint32 deviceID);
int32 GetInputDeviceUnknown(uint32 deviceID);
int32 InputDeviceUnknown1(uint32 deviceID, int32 a, int32 b);
int32 InputDeviceUnknown2(uint32 deviceID, int32 a, int32 b);
int32 GetInputSlotUnknown(uint8 inputSlot);
int32 InputSlotUnknown1(uint8 inputSlot, int32 a, int32 b);
int32 InputSlotUnknown2(uint8 inputSlot, int32 a, int32 b);
void AssignInputSlotToDevice(uint8 inputSlot, uint32 deviceID);
bool32 IsInputSlotAssigned(uint8 inputSlot);
void ResetInputSlotAssignments();

} // namespace Zelk
