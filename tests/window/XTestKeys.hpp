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

// Gives the window the keyboard focus once it is shown. False when the display has no test extension.
bool FocusRealWindow(GLFWwindow *window);

// Gives the window the keyboard focus and presses (down) or releases one key, leaving it so. False as
// PressRealKeys is.
bool SendRealKey(GLFWwindow *window, const std::string &key, bool down);

// Moves the pointer to a point of the screen (pixels from its top left corner). Where no window has
// the keyboard focus, the keys go to the window under the pointer. False when the display has no test
// extension.
bool MoveRealPointer(int x, int y);

// Turns the keyboard's repeat of one key off, or back to the server's default. False when the display
// has no test extension or the name is no key.
bool SetRealKeyRepeat(const std::string &key, bool repeat);

// Sets how soon a held key starts repeating and how often it repeats then (milliseconds), giving the
// values it replaces. False when the display has no test extension.
bool SetRealRepeatRate(unsigned delay, unsigned interval, unsigned *oldDelay, unsigned *oldInterval);

// Waits until the X server shows the window (only a shown window can take the focus). False when it
// has not after half a minute, a limit that only stops a run whose window never shows.
bool WaitUntilShown(GLFWwindow *window);

} // namespace ZelkTest
