// The keyboard's own key state, asked of the X server: a window knows only the keys pressed while it
// had the keyboard, so a window made while a key is held needs the keyboard's word for it.
#include "core/Types.hpp"
#include "graphics/RenderDeviceGLFWLocal.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <cstring>

using namespace Zelk;

bool32 Zelk::ReadKeyboardState(uint8 *state)
{
    memset(state, 0, KEYBOARD_STATE_BYTES);
    Display *display = glfwGetX11Display();
    if (!display)
        return false;
    char keys[32];
    static_assert(sizeof(keys) == KEYBOARD_STATE_BYTES);
    XQueryKeymap(display, keys);
    memcpy(state, keys, sizeof(keys));
    return true;
}
