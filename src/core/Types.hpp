#pragma once
// The engine's base types and the limits several modules share: the fixed-width integers, the 32-bit
// truth value of every record shared with game logic, positions and boxes.

#include <cstddef>
#include <cstdint>

namespace Zelk
{
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
// The truth value of every record and signature shared with game logic: 0 false, anything else true.
typedef uint32_t bool32;

struct Vector2 {
    int32 x;
    int32 y;
};
static_assert(sizeof(Vector2) == 8);

// A box of four edges relative to an entity's position.
struct Hitbox {
    int16 left;
    int16 top;
    int16 right;
    int16 bottom;
};
static_assert(sizeof(Hitbox) == 8);

// Engine limits shared by several modules.
#define SCREEN_COUNT     (4)
#define CHANNEL_COUNT    (16)
#define PLAYER_COUNT     (4)
#define ENTITY_COUNT     (0x940)
#define OBJECT_COUNT     (0x400)
#define FOREACH_STACK_COUNT (0x400)

} // namespace Zelk
