#pragma once

#include "Zelk.hpp"
// The developer keys: what a key press or release does before the input devices see it. The window's
// key callback hands every press and release here first; a key taken here never reaches the input
// devices. Included by the key callback (and its tests) only.

namespace Zelk
{

// A key pressed (the first press, not a repeat), with the window system's key code and modifier
// bits. True when the key was taken: Escape while developer features are on (it belongs to the
// developer menu); Alt+Enter, which swaps window and full screen without marking the swap for
// saving; F3, which moves to the next selectable screen shader; and Backspace, Insert, Pause and F1,
// F2, F4-F12, which are taken and do nothing whether developer features are on or not.
bool32 ProcessDevKeyPress(int32 key, int32 mods);

// A key released. True when it was taken: releasing Backspace ends fast-forward (game speed 1).
bool32 ProcessDevKeyRelease(int32 key);

} // namespace Zelk
