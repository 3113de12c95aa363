// The public header's named values against the engine's own: a number that drifts apart fails the
// build of the tests.
#include <gtest/gtest.h>

#include "audio/Audio.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Scene3D.hpp"
#include "graphics/Sprite.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include "../../include/Zelk/GameAPI.h"

#include <type_traits>

namespace
{

template <typename Public, typename Engine> constexpr bool Same(Public value, Engine engine) { return (int64_t)value == (int64_t)engine; }

// Activity modes
static_assert(Same(ZelkGame::ActiveNever, Zelk::ACTIVE_NEVER) && Same(ZelkGame::ActiveAlways, Zelk::ACTIVE_ALWAYS)
              && Same(ZelkGame::ActiveNormal, Zelk::ACTIVE_NORMAL) && Same(ZelkGame::ActivePaused, Zelk::ACTIVE_PAUSED)
              && Same(ZelkGame::ActiveBounds, Zelk::ACTIVE_BOUNDS) && Same(ZelkGame::ActiveXBounds, Zelk::ACTIVE_XBOUNDS)
              && Same(ZelkGame::ActiveYBounds, Zelk::ACTIVE_YBOUNDS) && Same(ZelkGame::ActiveRBounds, Zelk::ACTIVE_RBOUNDS));

// Load scopes: one numbering for every table that keeps scoped assets
static_assert(Same(ZelkGame::ScopeNone, Zelk::SURFACE_SCOPE_NONE) && Same(ZelkGame::ScopeGlobal, Zelk::SURFACE_SCOPE_GLOBAL)
              && Same(ZelkGame::ScopeStage, Zelk::SURFACE_SCOPE_STAGE));
static_assert(Same(ZelkGame::ScopeNone, Zelk::SPRITEANIM_SCOPE_NONE) && Same(ZelkGame::ScopeGlobal, Zelk::SPRITEANIM_SCOPE_GLOBAL)
              && Same(ZelkGame::ScopeStage, Zelk::SPRITEANIM_SCOPE_STAGE));
static_assert(Same(ZelkGame::ScopeNone, Zelk::SCENE3D_SCOPE_NONE) && Same(ZelkGame::ScopeGlobal, Zelk::SCENE3D_SCOPE_GLOBAL)
              && Same(ZelkGame::ScopeStage, Zelk::SCENE3D_SCOPE_STAGE));
static_assert(Same(ZelkGame::ScopeNone, Zelk::SFX_SCOPE_NONE) && Same(ZelkGame::ScopeGlobal, Zelk::SFX_SCOPE_GLOBAL)
              && Same(ZelkGame::ScopeStage, Zelk::SFX_SCOPE_STAGE));

// Draw groups
static_assert(ZelkGame::DrawGroupCount == DRAWGROUP_COUNT);

// Sprite effects and rotation styles
static_assert(Same(ZelkGame::FXNone, Zelk::FX_NONE) && Same(ZelkGame::FXFlip, Zelk::FX_FLIP) && Same(ZelkGame::FXRotate, Zelk::FX_ROTATE)
              && Same(ZelkGame::FXScale, Zelk::FX_SCALE));
static_assert(Same(ZelkGame::RotStyleNone, Zelk::ROTSTYLE_NONE) && Same(ZelkGame::RotStyleFull, Zelk::ROTSTYLE_FULL)
              && Same(ZelkGame::RotStyle45Deg, Zelk::ROTSTYLE_45DEG) && Same(ZelkGame::RotStyle90Deg, Zelk::ROTSTYLE_90DEG)
              && Same(ZelkGame::RotStyle180Deg, Zelk::ROTSTYLE_180DEG)
              && Same(ZelkGame::RotStyleStaticFrames, Zelk::ROTSTYLE_STATICFRAMES));

// Inks
static_assert(Same(ZelkGame::InkNone, Zelk::INK_NONE) && Same(ZelkGame::InkBlend, Zelk::INK_BLEND) && Same(ZelkGame::InkAlpha, Zelk::INK_ALPHA)
              && Same(ZelkGame::InkAdd, Zelk::INK_ADD) && Same(ZelkGame::InkSubtract, Zelk::INK_SUBTRACT)
              && Same(ZelkGame::InkTint, Zelk::INK_TINT) && Same(ZelkGame::InkMasked, Zelk::INK_MASKED)
              && Same(ZelkGame::InkUnmasked, Zelk::INK_UNMASKED));

// Attribute types
static_assert(Same(ZelkGame::VarUInt8, Zelk::VAR_UINT8) && Same(ZelkGame::VarUInt16, Zelk::VAR_UINT16)
              && Same(ZelkGame::VarUInt32, Zelk::VAR_UINT32) && Same(ZelkGame::VarInt8, Zelk::VAR_INT8)
              && Same(ZelkGame::VarInt16, Zelk::VAR_INT16) && Same(ZelkGame::VarInt32, Zelk::VAR_INT32)
              && Same(ZelkGame::VarEnum, Zelk::VAR_ENUM) && Same(ZelkGame::VarBool, Zelk::VAR_BOOL)
              && Same(ZelkGame::VarString, Zelk::VAR_STRING) && Same(ZelkGame::VarVector2, Zelk::VAR_VECTOR2)
              && Same(ZelkGame::VarFloat, Zelk::VAR_FLOAT) && Same(ZelkGame::VarColor, Zelk::VAR_COLOR));

// Print modes
static_assert(Same(ZelkGame::PrintNormal, Zelk::PRINT_NORMAL) && Same(ZelkGame::PrintPopup, Zelk::PRINT_POPUP)
              && Same(ZelkGame::PrintError, Zelk::PRINT_ERROR) && Same(ZelkGame::PrintFatal, Zelk::PRINT_FATAL));

// Engine states
static_assert(Same(ZelkGame::EngineStateLoad, Zelk::STATE_LOAD) && Same(ZelkGame::EngineStateRunning, Zelk::STATE_RUNNING)
              && Same(ZelkGame::EngineStatePaused, Zelk::STATE_PAUSED) && Same(ZelkGame::EngineStateFrozen, Zelk::STATE_FROZEN)
              && Same(ZelkGame::EngineStateStepFlag, Zelk::STATE_STEP) && Same(ZelkGame::EngineStateDevMenu, Zelk::STATE_DEVMENU)
              && Same(ZelkGame::EngineStateVideo, Zelk::STATE_VIDEO) && Same(ZelkGame::EngineStateImage, Zelk::STATE_IMAGE)
              && Same(ZelkGame::EngineStateError, Zelk::STATE_ERROR) && Same(ZelkGame::EngineStateFatal, Zelk::STATE_FATAL)
              && Same(ZelkGame::EngineStateNone, Zelk::STATE_NONE));

// The object callbacks are the parameters of RegisterObject, in its order.
using namespace ZelkGame;
static_assert(std::is_same_v<FunctionSlotType<FunctionSlot_RegisterObject>::Type,
                             void (*)(Object **, const char *, uint32, uint32, ObjectUpdateCallback, ObjectLateUpdateCallback,
                                      ObjectStaticUpdateCallback, ObjectDrawCallback, ObjectCreateCallback, ObjectStageLoadCallback,
                                      ObjectEditorCallback, ObjectEditorCallback, ObjectSerializeCallback, ObjectStaticLoadCallback)>);

} // namespace

// The fields the values go into are as wide as the named types.
TEST(GameConstants, EachNamedTypeFitsTheFieldItIsWrittenTo)
{
    ZelkGame::Entity entity{};
    entity.active    = ZelkGame::ActiveRBounds;
    entity.drawFX    = ZelkGame::FXFlip | ZelkGame::FXRotate | ZelkGame::FXScale;
    entity.inkEffect = ZelkGame::InkUnmasked;
    entity.drawGroup = ZelkGame::DrawGroupCount - 1;
    EXPECT_EQ(entity.active, 7);
    EXPECT_EQ(entity.drawFX, 7);
    EXPECT_EQ(entity.inkEffect, 7);
    EXPECT_EQ(entity.drawGroup, 15);
    EXPECT_EQ(sizeof(ZelkGame::EngineStates), sizeof(ZelkGame::SceneInfo::state));
    EXPECT_EQ(sizeof(ZelkGame::RotationStyles), sizeof(ZelkGame::Animator::rotationStyle));
}
