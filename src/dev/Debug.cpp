#include "Zelk.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"

using namespace Zelk;

DevMenu Zelk::devMenu;
ViewableVariable Zelk::viewableVarList[VIEWVAR_COUNT];
int32 Zelk::viewableVarCount = 0;
uint8 Zelk::devMenuPausedChannels[CHANNEL_COUNT];

// Whether the menu replaces the frame already: opening it again must not take the menu's own state as
// the one to return to, or closing could never leave it.
static bool DevMenuShowing()
{
    switch (engine.version) {
        case 5: return sceneInfo.state == STATE_DEVMENU;
        case 3:
        case 4: return Legacy::gameMode == 0;
        default: return false;
    }
}

void Zelk::OpenDevMenu()
{
    devMenu.state = DevMenu_MainMenu;
    devMenu.selection = 0;
    devMenu.scrollPos = 0;
    devMenu.timer = 0;

    if (!DevMenuShowing()) {
        switch (engine.version) {
            case 5:
                devMenu.sceneState = (int8)sceneInfo.state;
                sceneInfo.state = STATE_DEVMENU;
                // The video state shows no screen; the menu needs one to draw on.
                if (devMenu.sceneState == STATE_VIDEO)
                    videoSettings.screenCount = 1;
                break;

            case 3:
            case 4:
                devMenu.sceneState = (int8)Legacy::gameMode;
                Legacy::gameMode = 0;
                break;

            default: break;
        }
    }

    devMenu.startingVersion = engine.version;

    // Only channels that are playing are paused and remembered; one the game paused itself is left to
    // the game, and a loading stream belongs to the music loader.
    LockAudioDevice();
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (channels[c].state == CHANNEL_LOADING_STREAM || (channels[c].state & CHANNEL_PAUSED))
            continue;
        channels[c].state |= CHANNEL_PAUSED;
        devMenuPausedChannels[c] = 1;
    }
    UnlockAudioDevice();
}

void Zelk::CloseDevMenu()
{
    switch (engine.version) {
        case 5:
            sceneInfo.state = (uint8)devMenu.sceneState;
            if (sceneInfo.state == STATE_VIDEO)
                videoSettings.screenCount = 0;
            break;

        case 3:
        case 4: Legacy::gameMode = devMenu.sceneState; break;

        default: break;
    }

    LockAudioDevice();
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (devMenuPausedChannels[c] && channels[c].state != CHANNEL_LOADING_STREAM)
            channels[c].state &= ~CHANNEL_PAUSED;
        devMenuPausedChannels[c] = 0;
    }
    UnlockAudioDevice();
}

// A stand-in for the menu's main page: it draws nothing and reads no input.
void Zelk::DevMenu_MainMenu() {}

void Zelk::ClearViewableVariables() { viewableVarCount = 0; }

void Zelk::AddViewableVariable(const char *name, void *value, int32 type, int32 min, int32 max)
{
    if (viewableVarCount < 0 || viewableVarCount >= VIEWVAR_COUNT)
        return;

    ViewableVariable *variable = &viewableVarList[viewableVarCount++];

    // The label is drawn as a zero-terminated text, so it keeps room for the terminator.
    memset(variable->name, 0, sizeof(variable->name));
    if (name)
        strncpy(variable->name, name, sizeof(variable->name) - 1);

    variable->value = value;
    switch (type) {
        case 1: variable->type = 0; variable->size = 4; break;
        case 2: variable->type = 1; variable->size = 1; break;
        case 3: variable->type = 1; variable->size = 2; break;
        case 4: variable->type = 1; variable->size = 4; break;
        case 5: variable->type = 2; variable->size = 1; break;
        case 6: variable->type = 2; variable->size = 2; break;
        case 7: variable->type = 2; variable->size = 4; break;
        default: break;
    }
    variable->min = min;
    variable->max = max;
}
