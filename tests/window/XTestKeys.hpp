#pragma once
// Real key events for window tests: the X server's test extension presses keys as a keyboard would.

#include <string>
#include <vector>

struct GLFWwindow;

namespace ZelkTest
{

// Gives the window the keyboard focus, presses the keys (X key names such as "Alt_L", "Return",
// "F3") in order and releases them in reverse order. False when the display has no test extension or
// a name is no key.
bool PressRealKeys(GLFWwindow *window, const std::vector<std::string> &keys);

// Waits until the X server shows the window (only a shown window can take the focus). False when it
// has not after half a minute, a limit that only stops a run whose window never shows.
bool WaitUntilShown(GLFWwindow *window);

} // namespace ZelkTest
