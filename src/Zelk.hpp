#pragma once
// The header of the current-generation core: the base types and limits, then the core, graphics,
// scene, audio, input and user modules in the order they depend on each other. The mods, the
// developer menu and keys, the legacy generations and every later subsystem keep their own headers,
// which only their callers include, so a change there rebuilds only what uses it.

#include "core/Types.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
