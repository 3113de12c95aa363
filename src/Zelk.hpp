#pragma once
// The header of the current-generation core: the base types and limits, then the core, graphics,
// scene, audio, input and user modules in the order they depend on each other. The mods, the
// developer menu and keys, the legacy generations and every later subsystem keep their own headers,
// which only their callers include, so a change there rebuilds only what uses it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Math.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Link.hpp"
#include "core/VantorEngine.hpp"

#include "graphics/Drawing.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Palette.hpp"
#include "graphics/Sprite.hpp"
#include "graphics/RenderDevice.hpp"

#include "scene/Scene.hpp"
#include "scene/Object.hpp"
#include "scene/Collision.hpp"
#include "scene/DefaultObject.hpp"
#include "scene/DevOutput.hpp"

#include "audio/Audio.hpp"
#include "input/Input.hpp"

#include "User/UserCore.hpp"
#include "User/Settings.hpp"
