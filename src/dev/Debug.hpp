#pragma once
// The developer menu: its state, opening and closing, the touch mapping, the viewable debug variables
// and the page functions. Debug.cpp holds the core and the main page, DebugScenes.cpp the scene and
// player pages, DebugOptions.cpp the option pages, DebugFlags.cpp the debug-variable page and
// DebugMods.cpp the mods page.

#include "core/Types.hpp"

namespace Zelk
{

struct DevMenu {
    void (*state)() = nullptr;
    int32 selection = 0;
    int32 scrollPos = 0; // first row of the scrolling pages; the key-binding page's step
    int32 timer = 0;     // held-direction repeat counter, 0 to 7
    bool32 windowed = 0;
    int8 sceneState = 0; // engine state (current generation) or game mode (legacy) to return to
    uint8 category = 0; // the category page's choice: any of the 255 the scene list can hold
    int8 windowScale = 0;  // video page: 0 to 3 for 1x to 4x; anything else is shown as unknown
    int8 windowAspect = 0; // video page: 0 to 4 (4:3, 3:2, 16:10, 5:3, 16:9)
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
extern uint8 touchTimer;

// The channels the open menu paused (1 each): closing resumes these only, so a channel the game had
// paused itself stays paused.
extern uint8 devMenuPausedChannels[CHANNEL_COUNT];

// Opening always starts at the main page. The frame the menu replaces is kept (engine state or
// legacy game mode) and every channel that plays is paused. Over a video or a still image the menu
// gets one screen at full brightness through the shader the game had before; closing gives the video
// or image its own screens, brightness and shader back. A key-binding sequence under way is given up:
// its slot keeps the keys it had before the sequence began.
void OpenDevMenu();
void CloseDevMenu();
// The menu replaces the frame: engine state 8 (current generation) or legacy game mode 0.
bool32 DevMenuShowing();

// The hot corner, once per main-loop pass: a touch that goes down within 32 pixels of the first
// screen's top-left corner opens the menu (developer features on, menu not showing). A touch that
// stays down there opens it once: it has to be lifted before it can open the menu again. The touch
// that opened the menu is no input to its pages until it is lifted (wherever it moves meanwhile).
void DevMenu_CheckHotCorner();

// Turns touches into presses of the merged controller; every page calls it once a frame. Mode 0:
// left half up or down, top right back, bottom right start; modes 1 and 2: bottom right is left or
// right, which in mode 2 acts on every frame (sliders). Otherwise a zone acts every 8th frame.
void DevMenu_HandleTouchControls(int8 mode);

// The pages, run once a frame while the menu shows.
void DevMenu_MainMenu();
void DevMenu_CategorySelectMenu();
void DevMenu_SceneSelectMenu();
void DevMenu_PlayerSelectMenu();
void DevMenu_OptionsMenu();
void DevMenu_VideoOptionsMenu();
void DevMenu_AudioOptionsMenu();
void DevMenu_InputOptionsMenu();
void DevMenu_KeyMappingsMenu();
void DevMenu_DebugOptionsMenu();
void DevMenu_ModsMenu();

void ClearViewableVariables();
// Type codes: 1 boolean (4 bytes); 2, 3, 4 unsigned of 1, 2, 4 bytes; 5, 6, 7 signed of 1, 2, 4 bytes.
// Any other code keeps the type and size the slot held. A full list (64) takes nothing.
void AddViewableVariable(const char *name, void *value, int32 type, int32 min, int32 max);

} // namespace Zelk
