#pragma once
// Tile and object collision. The engine core resets the debug-hitbox list before each frame.

namespace Zelk
{

#define DEBUG_HITBOX_COUNT (0x400)

struct DebugHitbox {
    uint8 type;
    uint8 collision;
    uint16 entityID;
    Hitbox hitbox;
    Vector2 pos;
    uint32 color;
};

extern DebugHitbox debugHitboxList[DEBUG_HITBOX_COUNT];
extern int32 debugHitboxCount;

} // namespace Zelk
