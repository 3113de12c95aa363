#pragma once
// What the files of the render device's window half share: whether GL may be used now, the
// keyboard's own key state, and a clamp.

#include "core/Types.hpp"

namespace Zelk
{

// True while a context is current and GLEW has its entry points: only then may GL objects be made
// or deleted. A start-up that failed before this point shuts down without touching GL.
extern bool32 glReady;

// The keyboard's own state of every key, whichever window has it (RenderDeviceGLFWKeyboard.cpp): bit
// (code & 7) of byte code >> 3 is set for a key held, by the window system's key codes (what
// glfwGetKeyScancode gives). False, with no key held, when the window system cannot tell.
#define KEYBOARD_STATE_BYTES (32)
bool32 ReadKeyboardState(uint8 *state);

template <typename T> inline T ClampValue(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace Zelk
