#pragma once
// The developer keys: what a key press or release does before the input devices see it. The start-up
// installs both functions as the input module's inputHooks, through which every key event of the
// window passes (ProcessKeyEvent); a key taken here never reaches the input devices. Included by the
// start-up (and the tests) only.

#include "core/Types.hpp"

namespace Zelk
{

// A key pressed (the first press, not a repeat). True when the key was taken. Always: Alt+Enter swaps
// window and full screen (the swap is not marked for saving, a change already waiting to be saved
// still is) and F3 moves to the next selectable screen shader. With developer features on
// (engine.devMenu): Escape opens or closes the developer menu; Backspace fast-forwards while held;
// Insert and F11 step one frame; Pause and F12 toggle stepping (only in the running, paused and
// frozen states and their stepped forms, and the legacy stage modes that step); F1 and F2 select the
// previous or next scene over the categories that hold scenes and reload; F4, F8, F9 and F10 toggle
// the entity information, entity range, hitbox and palette overlays; F5 reloads the scene, after
// rescanning the active mods' folders with Control; F6 and F7 change the screen count within 1-4.
// Backspace, Insert, Pause, F1, F2 and F4-F12 are taken and do nothing while developer features are
// off; Escape is then an ordinary key.
bool32 ProcessDevKeyPress(int32 key, int32 mods);

// A key released. True when it was taken: releasing Backspace ends fast-forward (game speed 1).
bool32 ProcessDevKeyRelease(int32 key);

} // namespace Zelk
