// The developer menu's core: its state, opening and closing, the hot corner and the touch mapping, the
// page conventions every page shares, the viewable variables, and the main page.
#include "dev/Debug.hpp"
#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "dev/DebugLocal.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;

DevMenu Zelk::devMenu;
ViewableVariable Zelk::viewableVarList[VIEWVAR_COUNT];
int32 Zelk::viewableVarCount = 0;
uint8 Zelk::touchTimer = 0;
uint8 Zelk::devMenuPausedChannels[CHANNEL_COUNT];

namespace
{

// A video or a still image shows no screen of its own (screen count 0), fades and draws through its
// own shader. The menu shown over one needs a screen, full brightness and the game's shader; this is
// what the video or image had, given back when the menu closes.
struct MenuScreenBackup {
    bool32 active;
    int32 screenCount;
    float dimMax;
    int32 screenShader;
};
MenuScreenBackup screenBackup;

bool32 ShowsOwnScreen(uint8 version, int32 state)
{
    if (version == ENGINE_V5)
        return state == STATE_VIDEO || state == STATE_IMAGE;
    return devHooks.legacyModePlaysVideo && devHooks.legacyModePlaysVideo(version, state);
}

void GiveMenuAScreen()
{
    screenBackup.active       = true;
    screenBackup.screenCount  = videoSettings.screenCount;
    screenBackup.dimMax       = videoSettings.dimMax;
    screenBackup.screenShader = videoSettings.screenShader;

    videoSettings.screenCount = 1;
    videoSettings.dimMax      = 1.0f;
    int32 shader              = engine.storedShaderID;
    videoSettings.screenShader = shader >= 0 && shader < userShaderCount ? shader : 0;
}

// A finger position (0 to 1 across the screen) in pixels; positions far outside, or not numbers at
// all, are held to a range that converts safely.
int32 TouchPixel(float position, int32 size)
{
    double pixels = (double)position * size;
    if (!(pixels >= -1.0e9))
        pixels = -1.0e9;
    if (pixels > 1.0e9)
        pixels = 1.0e9;
    return (int32)pixels;
}

int32 TouchPointCount() { return touchInfo.count < 0x10 ? touchInfo.count : 0x10; }

// The touch points that opened the menu through the hot corner. The corner lies in the "up" zone of
// the pages, so such a point is no input to the menu until it is lifted.
bool cornerTouches[0x10];

// Forgets the corner touches that are no longer down.
void ReleaseLiftedCornerTouches()
{
    const int32 count = TouchPointCount();
    for (int32 t = 0; t < 0x10; ++t) {
        if (t >= count || !touchInfo.down[t])
            cornerTouches[t] = false;
    }
}

void Hold(ButtonState &button)
{
    if (!button.down)
        button.press = true;
    button.down = true;
}

void Press(ButtonState &button)
{
    button.down  = true;
    button.press = true;
}

// The main page's storage bars: 126 pixels for a full pool.
int32 StorageBarWidth(const DataStorage &storage)
{
    if (!storage.storageLimit)
        return 0;
    uint64 width = (uint64)storage.usedStorage * sizeof(uint32) * 126 / storage.storageLimit;
    return width > 126 ? 126 : (int32)width;
}

} // namespace

bool32 Zelk::DevMenuShowing()
{
    switch (engine.version) {
        case ENGINE_V5: return sceneInfo.state == STATE_DEVMENU;
        case ENGINE_V3:
        case ENGINE_V4: return devHooks.legacyDevMenuShowing && devHooks.legacyDevMenuShowing();
        default: return false;
    }
}

void Zelk::OpenDevMenu()
{
    DevMenu_CancelKeyCapture();
    devMenu.state     = DevMenu_MainMenu;
    devMenu.selection = 0;
    devMenu.scrollPos = 0;
    devMenu.timer     = 0;

    // Opening again while showing must not take the menu's own state as the one to return to, or
    // closing could never leave it.
    if (!DevMenuShowing()) {
        bool32 known = true;
        switch (engine.version) {
            case ENGINE_V5:
                devMenu.sceneState = (int8)sceneInfo.state;
                sceneInfo.state    = STATE_DEVMENU;
                break;

            case ENGINE_V3:
            case ENGINE_V4:
                if (devHooks.openLegacyDevMenu)
                    devMenu.sceneState = (int8)devHooks.openLegacyDevMenu();
                break;

            default: known = false; break;
        }
        if (known && ShowsOwnScreen(engine.version, devMenu.sceneState))
            GiveMenuAScreen();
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
    DevMenu_CancelKeyCapture();

    switch (engine.version) {
        case ENGINE_V5: sceneInfo.state = (uint8)devMenu.sceneState; break;

        case ENGINE_V3:
        case ENGINE_V4:
            if (devHooks.closeLegacyDevMenu)
                devHooks.closeLegacyDevMenu(devMenu.sceneState);
            break;

        default: break;
    }

    if (screenBackup.active) {
        videoSettings.screenCount  = screenBackup.screenCount;
        videoSettings.dimMax       = screenBackup.dimMax;
        videoSettings.screenShader = screenBackup.screenShader;
        screenBackup.active        = false;
    }

    LockAudioDevice();
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (devMenuPausedChannels[c] && channels[c].state != CHANNEL_LOADING_STREAM)
            channels[c].state &= ~CHANNEL_PAUSED;
        devMenuPausedChannels[c] = 0;
    }
    UnlockAudioDevice();
}

void Zelk::DevMenu_LeaveForLoad()
{
    DevMenu_CancelKeyCapture();
    // The scene or stage that loads gives the screens back itself (a video or image left behind is
    // closed by the next state); the paused channels stay paused and are the game's from here on.
    screenBackup.active = false;
    memset(devMenuPausedChannels, 0, sizeof(devMenuPausedChannels));
}

void Zelk::DevMenu_CheckHotCorner()
{
    static bool32 cornerTouched = false;

    ReleaseLiftedCornerTouches();

    bool32 inCorner = false;
    bool inCornerNow[0x10] = {};
    for (int32 t = 0; t < TouchPointCount(); ++t) {
        if (touchInfo.down[t] && TouchPixel(touchInfo.x[t], screens[0].size.x) <= 32 && TouchPixel(touchInfo.y[t], screens[0].size.y) <= 32)
            inCorner = inCornerNow[t] = true;
    }

    if (inCorner && !cornerTouched && engine.devMenu && !DevMenuShowing()) {
        OpenDevMenu();
        for (int32 t = 0; t < 0x10; ++t) cornerTouches[t] |= inCornerNow[t];
    }
    cornerTouched = inCorner;
}

void Zelk::DevMenu_HandleTouchControls(int8 mode)
{
    ControllerState &pad = controller[0];

    ReleaseLiftedCornerTouches();

    bool32 anyDown = false;
    for (int32 t = 0; t < TouchPointCount(); ++t) anyDown |= touchInfo.down[t] && !cornerTouches[t];

    bool32 directionsFree = !pad.up.down && !pad.down.down && (mode == 0 ? !pad.start.down : !pad.left.down && !pad.right.down);

    if (anyDown && directionsFree) {
        const bool32 repeatFrame = (touchTimer & 7) == 0;
        const int32 cx = screens[0].center.x, cy = screens[0].center.y;

        for (int32 t = 0; t < TouchPointCount(); ++t) {
            if (!touchInfo.down[t] || cornerTouches[t])
                continue;
            int32 x = TouchPixel(touchInfo.x[t], screens[0].size.x);
            int32 y = TouchPixel(touchInfo.y[t], screens[0].size.y);
            if (x == cx)
                continue;

            bool32 sliderZone = mode != 0 && x > cx && y > cy;
            if (!repeatFrame && !(sliderZone && mode == 2))
                continue;

            if (x < cx)
                Press(y < cy ? pad.up : pad.down);
            else if (y <= cy)
                Hold(pad.buttonB);
            else if (mode == 0)
                Press(pad.start);
            else
                Hold((float)x < 0.75f * (float)screens[0].size.x ? pad.left : pad.right);
            break;
        }
    }

    ++touchTimer;
}

// ---------------------------------------------------------------------------------------------
// Page conventions

void Zelk::DevMenu_DrawBox(int32 x, int32 y, int32 width, int32 height, uint32 colour)
{
    DrawRectangle(x, y, width, height, colour, 0xFF, INK_NONE, true);
}

void Zelk::DevMenu_DrawPage(const char *title)
{
    const int32 cx = DevMenuCentreX(), cy = DevMenuCentreY();
    DevMenu_DrawBox(cx - 128, cy - 84, 256, 48, DEVMENU_BOX_COLOUR);
    if (title)
        DrawDevString(title, cx, cy - 68, DEVTEXT_CENTRE, DEVMENU_TEXT_COLOUR);
    DevMenu_DrawBox(cx - 128, cy - 32, 256, 72, DEVMENU_BOX_COLOUR);
}

void Zelk::DevMenu_DrawField(const char *field, size_t size, int32 x, int32 y, int32 align, uint32 colour)
{
    char text[0x101];
    size_t length = strnlen(field, size < sizeof(text) ? size : sizeof(text) - 1);
    memcpy(text, field, length);
    text[length] = 0;
    DrawDevString(text, x, y, align, colour);
}

bool32 Zelk::DevMenu_FacePressed()
{
    return SKU::GetConfirmButtonFlip() ? controller[0].buttonB.press : controller[0].buttonA.press;
}

bool32 Zelk::DevMenu_ConfirmPressed() { return DevMenu_FacePressed() || controller[0].start.press; }

bool32 Zelk::DevMenu_BackPressed()
{
    return SKU::GetConfirmButtonFlip() ? controller[0].buttonA.press : controller[0].buttonB.press;
}

void Zelk::DevMenu_MoveSelection(int32 count, bool32 scrolling)
{
    if (count <= 0) {
        devMenu.selection = 0;
        return;
    }
    if (devMenu.selection < 0 || devMenu.selection >= count)
        devMenu.selection = 0;

    // Up, then down, each by its own press or its repeat on the shared counter.
    const ButtonState *directions[2] = { &controller[0].up, &controller[0].down };
    for (int32 d = 0; d < 2; ++d) {
        bool32 move = false;
        if (directions[d]->press) {
            devMenu.timer = 1;
            move          = true;
        }
        else if (directions[d]->down) {
            devMenu.timer = (devMenu.timer + 1) & 7;
            move          = devMenu.timer == 0;
        }
        if (!move)
            continue;

        if (d == 0)
            devMenu.selection = devMenu.selection > 0 ? devMenu.selection - 1 : count - 1;
        else
            devMenu.selection = devMenu.selection < count - 1 ? devMenu.selection + 1 : 0;

        if (scrolling) {
            if (devMenu.selection < devMenu.scrollPos)
                devMenu.scrollPos = devMenu.selection;
            else if (devMenu.selection > devMenu.scrollPos + DEVMENU_WINDOW_ROWS - 1)
                devMenu.scrollPos = devMenu.selection - (DEVMENU_WINDOW_ROWS - 1);
        }
    }
}

void Zelk::DevMenu_DrawListWindow(int32 count, void (*drawRow)(int32 entry, int32 y, uint32 colour))
{
    const int32 cy = DevMenuCentreY();
    for (int32 r = 0; r < DEVMENU_WINDOW_ROWS; ++r) {
        int32 entry = devMenu.scrollPos + r;
        if (entry < 0)
            continue;
        if (entry >= count)
            break;
        drawRow(entry, cy - 28 + 8 * r, DevMenu_RowColour(entry == devMenu.selection));
    }
}

// ---------------------------------------------------------------------------------------------
// The main page

namespace
{

void ConfirmRestart()
{
    if (IsLegacyVersion(engine.version)) {
        if (devHooks.restartLegacyStage)
            devHooks.restartLegacyStage();
    }
    else {
        sceneInfo.state = STATE_LOAD;
    }
    DevMenu_LeaveForLoad();
}

// The current generation picks a category first; the older ones start from their player list.
void ConfirmStageSelect()
{
    if (engine.version == ENGINE_V5) {
        DevMenu_SetPage(DevMenu_CategorySelectMenu, 0);
        devMenu.timer = 1;
    }
    else {
        DevMenu_SetPage(DevMenu_PlayerSelectMenu, 0);
        devMenu.scrollPos = 0;
    }
}

void ConfirmOptions()
{
    DevMenu_SetPage(DevMenu_OptionsMenu, OPTIONSROW_VIDEO);
    devMenu.timer = 1;
}

// The list is read again from the mods folder; with no mod there the page is not entered.
void ConfirmMods()
{
    LoadMods(true, false);
    if (!modList.empty()) {
        DevMenu_SetPage(DevMenu_ModsMenu, 0);
        devMenu.timer = 1;
    }
}

void ConfirmExit() { RenderDeviceBase::isRunning = false; }

// In the order drawn, as DevMenuMainRows numbers them.
const DevMenuRow mainRows[] = {
    { "Resume", CloseDevMenu },        { "Restart", ConfirmRestart }, { "Stage Select", ConfirmStageSelect },
    { "Options", ConfirmOptions },     { "Mods", ConfirmMods },       { "Exit", ConfirmExit },
};
static_assert(sizeof(mainRows) / sizeof(mainRows[0]) == MAINROW_COUNT);

} // namespace

void Zelk::DevMenu_MainMenu()
{
    static const char *const poolLabels[] = { "STG", "MUS", "SFX", "STR", "TMP" };

    const int32 cx = DevMenuCentreX(), cy = DevMenuCentreY();

    DevMenu_DrawPage(nullptr);
    DrawDevString("VANTOR ENGINE v5U", cx, cy - 80, DEVTEXT_CENTRE, DEVMENU_TEXT_COLOUR);
    DrawDevString("Dev Menu", cx, cy - 72, DEVTEXT_CENTRE, DEVMENU_TEXT_COLOUR);
    if (devMenu.modsChanged)
        DrawDevString("Game will restart on resume!", cx, cy - 64, DEVTEXT_CENTRE, DEVMENU_WARNING_COLOUR);
    else
        DrawDevString("OGL - 1.1.1", cx, cy - 64, DEVTEXT_CENTRE, DEVMENU_ROW_COLOUR);
    DevMenu_DrawField(gameVerInfo.title, sizeof(gameVerInfo.title), cx, cy - 56, DEVTEXT_CENTRE, DEVMENU_ROW_COLOUR);
    DevMenu_DrawField(gameVerInfo.version, sizeof(gameVerInfo.version), cx, cy - 48, DEVTEXT_CENTRE, DEVMENU_ROW_COLOUR);

    for (int32 i = 0; i < MAINROW_COUNT; ++i)
        DrawDevString(mainRows[i].label, cx, cy - 24 + 10 * i, DEVTEXT_CENTRE, DevMenu_RowColour(devMenu.selection == i));

    for (int32 p = 0; p < DATASET_MAX; ++p) {
        int32 y = cy + 56 + 10 * p;
        DevMenu_DrawBox(cx - 40, y, 128, 8, DEVMENU_BOX_COLOUR);
        DevMenu_DrawBox(cx - 39, y + 1, StorageBarWidth(dataStorage[p]), 6, DEVMENU_TEXT_COLOUR);
        DrawDevString(poolLabels[p], cx - 64, y, DEVTEXT_LEFT, DEVMENU_VALUE_COLOUR);
    }

    DevMenu_HandleTouchControls(0);
    DevMenu_MoveSelection(MAINROW_COUNT, false);

    if (DevMenu_ConfirmPressed()) {
        int32 row = devMenu.selection;
        // Mods changed the generation: whatever was asked for, the menu closes and the reload starts
        // the new generation's game.
        if ((row == MAINROW_RESUME || row == MAINROW_RESTART) && engine.version != devMenu.startingVersion) {
            if (devHooks.runLegacyStage)
                devHooks.runLegacyStage();
            devMenu.selection = MAINROW_RESUME;
            row               = MAINROW_RESUME;
        }
        if (row >= 0 && row < MAINROW_COUNT)
            mainRows[row].confirm();
    }
    else if (DevMenu_BackPressed()) {
        CloseDevMenu();
    }
}

// ---------------------------------------------------------------------------------------------
// Viewable variables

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
        // Any other type names no width: the entry is shown with dashes and never read or written,
        // instead of keeping the width of whatever variable held this place of the list before.
        default: variable->type = 0; variable->size = 0; break;
    }
    variable->min = min;
    variable->max = max;
}
