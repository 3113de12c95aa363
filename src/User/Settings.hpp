#pragma once
// Settings.ini: read once at start-up (it also opens the data pack it names) and rewritten when video
// or audio options changed, when it was missing, or when game logic asks for it.

#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "core/SettingsState.hpp"
#include "core/Types.hpp"

namespace Zelk
{

// The options of Settings.ini that have no place in the engine, video or user-core records
// (CustomSettings, customSettings) are in core/SettingsState.hpp.

// Gamepad layouts carried from the file to the next save; nothing else in the engine reads them.
#define GAMEPAD_MAPPING_BUTTONS (24)
#define GAMEPAD_BUTTON_NAMES    (18)

struct GamePadButtonMap {
    int32 maskVal; // a single button bit (1 << index into buttonNames), or 0
    int16 mappingType;
    int16 offset;
};

struct GamePadMapping {
    char name[0x40];
    GamePadButtonMap buttons[GAMEPAD_MAPPING_BUTTONS];
    int32 vendorID;
    int32 productID;
    int32 type;
};

extern GamePadMapping *gamePadMappings;
extern int32 gamePadCount;
extern const char *const buttonNames[GAMEPAD_BUTTON_NAMES];

void LoadSettingsINI();
// Writes Settings.ini when writeToFile is non-zero or changedVideoSettings is set.
void SaveSettingsINI(bool32 writeToFile);
// Drops the gamepad maps once the last save of the run has written them.
void ReleaseGamePadMappings();

} // namespace Zelk
