#pragma once

#include "legacy/Legacy.hpp"
// The legacy frame composition: one stage frame, one object list's draw events, and the debug
// overlays, per generation. Stand-ins: they draw nothing, so the screen keeps its last picture; each
// logs once.

namespace Zelk
{
namespace Legacy
{
namespace v3
{
void DrawStageGFX();
void DrawObjectList(int32 list);
void DrawDebugOverlays();
} // namespace v3

namespace v4
{
void DrawStageGFX();
void DrawObjectList(int32 list);
struct ObjectScript;
struct Entity;
// The entity's current animation frame at screen position x, y. Stand-in: draws nothing.
void DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y);
void DrawDebugOverlays();
} // namespace v4
} // namespace Legacy
} // namespace Zelk
