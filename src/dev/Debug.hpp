#pragma once

#include "Zelk.hpp"
// The developer menu's state, opening and closing, and the list of viewable debug variables.

namespace Zelk
{

struct DevMenu {
    void (*state)() = nullptr;
    int32 selection = 0;
    int32 scrollPos = 0;
    int32 timer = 0;
    bool32 windowed = 0;
    int8 sceneState = 0;
    int8 category = 0;
    int8 windowScale = 0;
    int8 windowAspect = 0;
    bool32 modsChanged = 0;
    uint8 startingVersion = 0;
    int32 playerListPos = 0;
};

#define VIEWVAR_COUNT (0x40)

// `type`: 0 boolean, 1 unsigned, 2 signed; `size` in bytes.
struct ViewableVariable {
    char name[0x10]; // at most 15 characters and the terminator
    void *value;
    int32 type;
    int32 size;
    int32 min;
    int32 max;
};

extern DevMenu devMenu;
extern ViewableVariable viewableVarList[VIEWVAR_COUNT];
extern int32 viewableVarCount;

// The channels the open menu paused (1 each): closing resumes these only, so a channel the game had
// paused itself stays paused.
extern uint8 devMenuPausedChannels[CHANNEL_COUNT];

void OpenDevMenu();
void CloseDevMenu();
void DevMenu_MainMenu();

void ClearViewableVariables();
// Type codes: 1 boolean (4 bytes); 2, 3, 4 unsigned of 1, 2, 4 bytes; 5, 6, 7 signed of 1, 2, 4 bytes.
// Any other code keeps the type and size the slot held. A full list (64) takes nothing.
void AddViewableVariable(const char *name, void *value, int32 type, int32 min, int32 max);

} // namespace Zelk
