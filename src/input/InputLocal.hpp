#pragma once
// What the input files share: the controller buttons as a list, the entry and idle-count helpers, the
// device list's creation steps and look-up, the keyboards' creation, the count of held joystick events
// and the flag of the running input pass.

#include "core/Types.hpp"
#include "input/Input.hpp"

#include <climits>
#include <new>

namespace Zelk
{

constexpr int32 CONTROLLER_BUTTONS = 12;

// The controller buttons in record order (a keyboard's key state word has a bit for each, in the
// same order: keyStateBits in InputKeyboard.cpp).
extern ButtonState ControllerState::*const controllerButtons[CONTROLLER_BUTTONS];

inline bool ValidEntry(int32 controllerID) { return controllerID >= 0 && controllerID <= PLAYER_COUNT; }

// Inactivity counts stop at the top instead of wrapping into negative values.
inline void CountIdleFrame(int32 &timer)
{
    if (timer < INT32_MAX)
        ++timer;
}

// The first device of the list with this id, or null.
InputDevice *FirstDeviceWithID(uint32 id);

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
void RegisterDevice(InputDevice *device);

// The four keyboard devices over the one physical keyboard ("KBDevice0" to "KBDevice3").
void CreateKeyboards();

// Joystick events held until the next point between input passes (InputGamepads.cpp); a fresh start
// drops them.
extern int32 pendingJoystickEventCount;
// Set while the per-frame pass walks the devices: the device list must not change under it.
extern bool32 inputPassRunning;

} // namespace Zelk
