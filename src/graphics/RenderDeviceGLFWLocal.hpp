#pragma once
// What the files of the render device's window half share: whether GL may be used now, and a clamp.

#include "core/Types.hpp"

namespace Zelk
{

// True while a context is current and GLEW has its entry points: only then may GL objects be made
// or deleted. A start-up that failed before this point shuts down without touching GL.
extern bool32 glReady;

template <typename T> inline T ClampValue(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace Zelk
