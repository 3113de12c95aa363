// Input: the controller state and slots shared with game logic, the device list, the per-frame pass
// and the engine function table entries (the keyboards and the gamepads have files of their own).
#include "input/Input.hpp"
#include "core/DisplayState.hpp"
#include "core/Types.hpp"
#include "input/InputLocal.hpp"

#include <cstring>

using namespace Zelk;

// Entries 1 to PLAYER_COUNT belong to inputSlots 0 to PLAYER_COUNT - 1, one higher than the slot
// index. Entry 0 has no slot, so it cannot be disabled and is cleared and resolved in each pass.
// The stick and trigger arrays are indexed the same way.
ControllerState Zelk::controller[PLAYER_COUNT + 1];
StickState Zelk::stickL[PLAYER_COUNT + 1];
StickState Zelk::stickR[PLAYER_COUNT + 1];
TriggerState Zelk::triggerL[PLAYER_COUNT + 1];
TriggerState Zelk::triggerR[PLAYER_COUNT + 1];

// Each slot holds a device id or one of the INPUT_ values. The pointer beside it saves the lookup
// by id, but it may outlast the assignment, so the slot value decides and the pointer is checked
// against it.
uint32 Zelk::inputSlots[PLAYER_COUNT];
InputDevice *Zelk::inputSlotDevices[PLAYER_COUNT];

// Entries may be null, so the loops walk the full array and test each one instead of stopping at
// inputDeviceCount.
InputDevice *Zelk::inputDeviceList[INPUTDEVICE_COUNT];
int32 Zelk::inputDeviceCount = 0;

// True while ProcessInput walks the device list and the slots. Deleting a device in that stretch
// would pull it from under the loops, so joystick changes are applied after the flag drops.
bool32 Zelk::inputPassRunning = false;

// ---------------------------------------------------------------------------------------------------
// Controller records as button lists
// ---------------------------------------------------------------------------------------------------

ButtonState ControllerState::*const Zelk::controllerButtons[CONTROLLER_BUTTONS] = {
    &ControllerState::up,      &ControllerState::down,    &ControllerState::left,    &ControllerState::right,
    &ControllerState::buttonA, &ControllerState::buttonB, &ControllerState::buttonC, &ControllerState::buttonX,
    &ControllerState::buttonY, &ControllerState::buttonZ, &ControllerState::start,   &ControllerState::select,
};

namespace
{

// Only buttons are listed, so clearing and resolving leave every other field of a stick record
// alone.
ButtonState StickState::*const stickButtons[] = {
    &StickState::up, &StickState::down, &StickState::left, &StickState::right, &StickState::stickButton,
};

ButtonState TriggerState::*const triggerButtons[] = { &TriggerState::bumper, &TriggerState::trigger };

template <typename Record, size_t N> inline void ClearPresses(Record &record, ButtonState Record::*const (&buttons)[N])
{
    // Only press is zeroed. down must survive, because ResolveButton needs it to tell a held
    // button from a new one.
    for (size_t b = 0; b < N; ++b) (record.*buttons[b]).press = 0;
}

// A button held since an earlier frame keeps down and loses press; a new one gets both.
inline void ResolveButton(ButtonState &button)
{
    // On entry press means "held now" and down still tells of the previous frame. A button held
    // for two frames and then let go goes from press 1, down 0 to 1/1, then from 1/1 to 0/1, then
    // from 0/1 to 0/0.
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

// Callers count slots from 1, so 0 is refused as well as anything above PLAYER_COUNT.
inline bool ValidSlot(uint8 inputSlot) { return inputSlot >= 1 && inputSlot <= PLAYER_COUNT; }
// The entry > 0 test also keeps entry 0 from reading inputSlots[-1].
inline bool SlotDisabled(int32 entry) { return entry > 0 && inputSlots[entry - 1] == INPUT_NONE; }

} // namespace

// ---------------------------------------------------------------------------------------------------
// The device list
// ---------------------------------------------------------------------------------------------------

InputDevice *Zelk::FirstDeviceWithID(uint32 id)
{
    // Several devices may share an id; the lowest list position wins. Null when no device has it.
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        InputDevice *device = inputDeviceList[d];
        if (device && device->id == id)
            return device;
    }
    return nullptr;
}

// Binds the device to each slot that already names its id, so a controller that comes back regains
// its slot. The id must be set before the call. The list entry is not written here, only the
// count.
void Zelk::RegisterDevice(InputDevice *device)
{
    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        if (inputSlots[s] == device->id) {
            inputSlotDevices[s] = device;
            device->isAssigned  = 1;
        }
    }
    ++inputDeviceCount;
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

    // The slots are reset before any device is created, so a device registered during creation
    // cannot be matched to an id from an earlier start.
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
    // A disabled slot's records are skipped here and when resolving, so their contents stay
    // exactly as last written.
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
    // A press left over from the last frame would be read by ResolveButton as a button still held,
    // so this comes before the devices write.
    ClearInput();

    inputPassRunning = true;
    bool32 anyPress  = false;
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        InputDevice *device = inputDeviceList[d];
        if (device) {
            // Every device is updated before the first slot is served, since auto-assignment below
            // looks at this frame's anyPress across the whole list.
            device->UpdateInput();
            anyPress |= device->anyPress;
        }
    }

    // Any press or touch restarts the idle count. Otherwise it grows by one per pass and stops at
    // the limit: with dimLimit 300 it stays at 300 after 300 quiet passes.
    if (anyPress || touchInfo.count)
        videoSettings.dimTimer = 0;
    else if (videoSettings.dimTimer < videoSettings.dimLimit)
        ++videoSettings.dimTimer;

    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        uint32 slot = inputSlots[s];
        if (slot == INPUT_NONE || slot == INPUT_UNASSIGNED)
            continue;
        // The first active, unassigned device with a press claims the slot. Setting isAssigned at
        // once keeps the next auto-assign slot from claiming it in the same pass.
        if (slot == INPUT_AUTOASSIGN) {
            for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
                InputDevice *device = inputDeviceList[d];
                if (device && device->active && !device->isAssigned && device->anyPress) {
                    inputSlots[s]       = device->id;
                    // The slot is bound to the first device with this id, as a lookup by id would
                    // find it. It cannot be null, because the device itself is in the list.
                    InputDevice *first  = FirstDeviceWithID(device->id);
                    inputSlotDevices[s] = first;
                    first->isAssigned   = 1;
                    break;
                }
            }
            // The claiming device is not read for this slot until the next pass, so a button still
            // held then arrives as a new press.
            continue;
        }
        InputDevice *device = inputSlotDevices[s];
        if (device && device->id == slot && device->active)
            device->ProcessInput(s + 1);
    }
    inputPassRunning = false;

    // Resolving has to wait until the slot loop has written the raw presses.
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

    // Read before the delete, because the slots below are still compared with it.
    uint32 id = device->id;
    device->CloseDevice();
    --inputDeviceCount;
    delete device;
    inputDeviceList[position] = nullptr;

    // Closes the gap and keeps the order: removing entry 1 of A, B, C, D moves C and D to entries
    // 1 and 2. The last entry is then cleared, or a full list would hold its final device twice.
    for (int32 d = position; d + 1 < INPUTDEVICE_COUNT; ++d) inputDeviceList[d] = inputDeviceList[d + 1];
    inputDeviceList[INPUTDEVICE_COUNT - 1] = nullptr;
    if (inputDeviceCount >= 0 && inputDeviceCount < INPUTDEVICE_COUNT)
        inputDeviceList[inputDeviceCount] = nullptr;

    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        // By id, and by object too: a slot that was unassigned or disabled keeps its device pointer,
        // which must not outlive the device.
        if (inputSlots[s] == id || inputSlotDevices[s] == device)
            inputSlotDevices[s] = nullptr;

        // The slot keeps its id after the device is gone, so RegisterDevice can bind it again
        // later. Until then another listed device with the same id takes over; of several, the
        // last one wins.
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
    // Selects which of the two idle timers is compared.
    int32 timer = confirmOnly ? 1 : 0;

    InputDevice *best     = nullptr;
    InputDevice *fallback = nullptr;
    uint32 bestTimer      = 0xFFFFFFFF;
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        InputDevice *device = inputDeviceList[d];
        if (!device || !device->active || (unassignedOnly && device->isAssigned))
            continue;
        // Needed when every timer reads 0xFFFFFFFF, which the strict comparison below can never
        // pick.
        if (!fallback)
            fallback = device;
        uint32 idle = (uint32)device->inactiveTimer[timer];
        // Strictly smaller, so equal timers keep list order: 40, 12, 12 gives the second device.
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
    // An id without a device still gets a type: the hook's default, or 0x200 when no hook is set.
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
    // The pointer alone does not prove an assignment, since AssignInputSlotToDevice leaves it in
    // place when it unassigns a slot.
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

    // Frees the device the slot held. If the slot held no device id, the lookup finds nothing and
    // only the slot value changes.
    if (deviceID == INPUT_UNASSIGNED || deviceID == INPUT_AUTOASSIGN) {
        if (InputDevice *previous = FirstDeviceWithID(inputSlots[s]))
            previous->isAssigned = 0;
        inputSlots[s] = deviceID;
        return;
    }
    // The device keeps isAssigned, so auto-assignment passes it over while the slot is disabled.
    if (deviceID == INPUT_NONE) {
        inputSlots[s] = INPUT_NONE;
        return;
    }

    // An unknown id leaves the slot and its present device untouched.
    InputDevice *device = FirstDeviceWithID(deviceID);
    if (!device)
        return;

    // The device the slot leaves is free again, unless another slot still holds it.
    uint32 previousID = inputSlots[s];
    if (previousID != deviceID && previousID != INPUT_UNASSIGNED && previousID != INPUT_AUTOASSIGN
        && previousID != INPUT_NONE) {
        bool32 heldElsewhere = false;
        // If slots 1 and 2 both hold device 7 and slot 1 moves to device 9, device 7 stays
        // assigned because slot 2 still uses it.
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
    // Slots waiting for auto-assignment and disabled slots count as assigned too; only
    // INPUT_UNASSIGNED and invalid slot numbers give false.
    return ValidSlot(inputSlot) && inputSlots[inputSlot - 1] != INPUT_UNASSIGNED;
}

void Zelk::ResetInputSlotAssignments()
{
    // Slots become unassigned, not auto-assigned as after InitInputDevices, so ProcessInput feeds
    // them nothing until they are assigned again.
    for (int32 s = 0; s < PLAYER_COUNT; ++s) {
        inputSlots[s]       = INPUT_UNASSIGNED;
        inputSlotDevices[s] = nullptr;
    }
    // Flags are cleared through the device list, which also frees devices that no slot points to
    // any more.
    for (int32 d = 0; d < INPUTDEVICE_COUNT; ++d) {
        if (inputDeviceList[d])
            inputDeviceList[d]->isAssigned = 0;
    }
}
