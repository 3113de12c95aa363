#pragma once
// Controller state and input slots shared with game logic, and the per-frame input update.

namespace Zelk
{

// Shared with game logic: field order and widths are fixed.
struct ButtonState {
    bool32 down;
    bool32 press;
    int32 keyMap;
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

extern ControllerState controller[PLAYER_COUNT + 1];
extern StickState stickL[PLAYER_COUNT + 1];
extern StickState stickR[PLAYER_COUNT + 1];
extern TriggerState triggerL[PLAYER_COUNT + 1];
extern TriggerState triggerR[PLAYER_COUNT + 1];

void InitInputDevices();
void ReleaseInputDevices();
void ProcessInputDevices();

} // namespace Zelk
