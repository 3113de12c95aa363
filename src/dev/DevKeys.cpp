// The developer keys: the key presses and releases taken before the input devices see them.
#include "Zelk.hpp"
#include "dev/DevKeys.hpp"

// The window system's key codes only: nothing of it is called here.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

using namespace Zelk;

bool32 Zelk::ProcessDevKeyPress(int32 key, int32 mods)
{
    switch (key) {
        case GLFW_KEY_ESCAPE:
            // With developer features on, Escape belongs to the developer menu.
            return engine.devMenu;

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
        case GLFW_KEY_F12: return true;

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
