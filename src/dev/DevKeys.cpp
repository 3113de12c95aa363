// The developer keys: the key presses and releases taken before the input devices see them, and what
// each developer key does.
#include "dev/DevKeys.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Collision.hpp"
#include "scene/Scene.hpp"

// The window system's key codes only: nothing of it is called here.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

using namespace Zelk;

namespace
{

// A category that can be selected: one of the list's, holding scenes that lie inside the scene list.
bool32 CategoryHasScenes(int32 category)
{
    if (!sceneInfo.listCategory || category < 0 || category >= sceneInfo.categoryCount || category >= categoryListLength)
        return false;
    const SceneListInfo &info = sceneInfo.listCategory[category];
    return info.sceneCount && info.sceneOffsetStart <= info.sceneOffsetEnd && info.sceneOffsetEnd < sceneListLength;
}

// The scene before (direction -1) or after (+1) the selected one: within the active category, or the
// last (first) scene of the nearest category before (after) it that holds scenes, wrapping round the
// category list. Without any such category the selection stays and the result is false.
bool32 StepSceneSelection(int32 direction)
{
    int32 count = sceneInfo.categoryCount;
    if (count > categoryListLength)
        count = categoryListLength;
    if (!sceneInfo.listCategory || count <= 0)
        return false;

    uint16 listPos = (uint16)(sceneInfo.listPos + direction);
    int32 category = sceneInfo.activeCategory;
    // The active category first, then each category once.
    for (int32 tries = 0; tries <= count; ++tries) {
        if (CategoryHasScenes(category)) {
            const SceneListInfo &info = sceneInfo.listCategory[category];
            if (listPos >= info.sceneOffsetStart && listPos <= info.sceneOffsetEnd) {
                sceneInfo.listPos = listPos;
                sceneInfo.activeCategory = (uint8)category;
                return true;
            }
        }
        if (direction < 0)
            category = (category <= 0 || category > count) ? count - 1 : category - 1;
        else
            category = category + 1 >= count ? 0 : category + 1;
        if (CategoryHasScenes(category))
            listPos = direction < 0 ? sceneInfo.listCategory[category].sceneOffsetEnd : sceneInfo.listCategory[category].sceneOffsetStart;
    }
    return false;
}

// The selected scene (current generation) or stage (legacy generations) loads again, in the stepping
// mode it was in. An open developer menu is closed first, so the channels it paused play again.
void ReloadScene()
{
    if (IsLegacyVersion(engine.version)) {
        if (devHooks.legacyDevMenuShowing && devHooks.legacyDevMenuShowing())
            CloseDevMenu();
        if (devHooks.reloadLegacyStage)
            devHooks.reloadLegacyStage();
    }
    else if (engine.version == ENGINE_V5) {
        if (sceneInfo.state == STATE_DEVMENU)
            CloseDevMenu();
        sceneInfo.state = IsSteppedState(sceneInfo.state) ? (STATE_LOAD | STATE_STEP) : STATE_LOAD;
    }
}

// Pause and F12: the step flag, only in the states where it means stepping. The states without a
// running scene (none, load; for a legacy game the modes 0 and 5-8) are left alone: they have no
// frame to step, and a flag set there would be carried into the state that follows.
void ToggleStepping()
{
    if (IsLegacyVersion(engine.version)) {
        if (devHooks.toggleLegacyStepping)
            devHooks.toggleLegacyStepping();
        return;
    }
    uint8 state = sceneInfo.state;
    if ((state >= STATE_RUNNING && state <= STATE_FROZEN) || (state >= (STATE_RUNNING | STATE_STEP) && state <= (STATE_FROZEN | STATE_STEP)))
        sceneInfo.state = state ^ STATE_STEP;
}

// The developer keys that act only with developer features on.
void ProcessDeveloperKey(int32 key, int32 mods)
{
    switch (key) {
        case GLFW_KEY_ESCAPE:
            if (DevMenuShowing())
                CloseDevMenu();
            else
                OpenDevMenu();
            break;

        case GLFW_KEY_BACKSPACE: engine.gameSpeed = engine.fastForwardSpeed; break;

        case GLFW_KEY_INSERT:
        case GLFW_KEY_F11: engine.frameStep = true; break;

        case GLFW_KEY_PAUSE:
        case GLFW_KEY_F12: ToggleStepping(); break;

        case GLFW_KEY_F1:
        case GLFW_KEY_F2:
            if (StepSceneSelection(key == GLFW_KEY_F1 ? -1 : 1))
                ReloadScene();
            break;

        case GLFW_KEY_F4: engine.showObjInfo = !engine.showObjInfo; break;

        case GLFW_KEY_F5:
            if (mods & GLFW_MOD_CONTROL)
                RefreshModFolders(false, true);
            ReloadScene();
            break;

        case GLFW_KEY_F6:
            if (videoSettings.screenCount > 1)
                --videoSettings.screenCount;
            break;

        case GLFW_KEY_F7:
            if (videoSettings.screenCount < SCREEN_COUNT)
                ++videoSettings.screenCount;
            break;

        case GLFW_KEY_F8: engine.showObjRange = !engine.showObjRange; break;
        case GLFW_KEY_F9: showHitboxes = !showHitboxes; break;
        case GLFW_KEY_F10: engine.showPalettes = !engine.showPalettes; break;
        default: break;
    }
}

} // namespace

bool32 Zelk::ProcessDevKeyPress(int32 key, int32 mods)
{
    switch (key) {
        case GLFW_KEY_ESCAPE:
            // With developer features on, Escape belongs to the developer menu.
            if (!engine.devMenu)
                return false;
            ProcessDeveloperKey(key, mods);
            return true;

        case GLFW_KEY_ENTER:
            if (mods & GLFW_MOD_ALT) {
                // Window and full screen swap places; the swap itself is not saved, while whatever
                // else was waiting to be saved still is.
                bool32 changed = changedVideoSettings;
                videoSettings.windowed ^= 1;
                RenderDevice::RefreshWindow();
                changedVideoSettings = changed;
                return true;
            }
            return false;

        case GLFW_KEY_F3:
            if (userShaderCount > 0) {
                int32 next = (videoSettings.screenShader + 1) % userShaderCount;
                videoSettings.screenShader = next < 0 ? next + userShaderCount : next;
            }
            return true;

        // The developer keys never reach the input devices, whether developer features are on or not.
        case GLFW_KEY_BACKSPACE:
        case GLFW_KEY_INSERT:
        case GLFW_KEY_PAUSE:
        case GLFW_KEY_F1:
        case GLFW_KEY_F2:
        case GLFW_KEY_F4:
        case GLFW_KEY_F5:
        case GLFW_KEY_F6:
        case GLFW_KEY_F7:
        case GLFW_KEY_F8:
        case GLFW_KEY_F9:
        case GLFW_KEY_F10:
        case GLFW_KEY_F11:
        case GLFW_KEY_F12:
            if (engine.devMenu)
                ProcessDeveloperKey(key, mods);
            return true;

        default: return false;
    }
}

bool32 Zelk::ProcessDevKeyRelease(int32 key)
{
    // Releasing Backspace always ends fast-forward.
    if (key != GLFW_KEY_BACKSPACE)
        return false;
    engine.gameSpeed = 1;
    return true;
}
