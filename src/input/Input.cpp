#include "Zelk.hpp"

using namespace Zelk;

ControllerState Zelk::controller[PLAYER_COUNT + 1];
StickState Zelk::stickL[PLAYER_COUNT + 1];
StickState Zelk::stickR[PLAYER_COUNT + 1];
TriggerState Zelk::triggerL[PLAYER_COUNT + 1];
TriggerState Zelk::triggerR[PLAYER_COUNT + 1];

void Zelk::InitInputDevices() {}
void Zelk::ReleaseInputDevices() {}
void Zelk::ProcessInputDevices() {}
