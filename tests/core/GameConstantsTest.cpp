// The public header's named values against the engine's own: a number that drifts apart fails the
// build of the tests.
#include <gtest/gtest.h>

#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Scene3D.hpp"
#include "graphics/Sprite.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include "../../include/Zelk/GameAPI.h"
#include "SceneWriter.hpp"
#include "support/SavedGlobals.hpp"

#include <functional>
#include <type_traits>

namespace
{

// Both sides are widened to int64_t, so enumerators of two unrelated enums compare by number, with
// no implicit conversion between them. The width also keeps signs apart: an unsigned 0xFFFFFFFF
// becomes 4294967295 and does not equal -1, as it would in 32 bits. It has to stay constexpr,
// because every static_assert below evaluates it at compile time.
template <typename Public, typename Engine> constexpr bool Same(Public value, Engine engine) { return (int64_t)value == (int64_t)engine; }

// Activity modes
static_assert(Same(ZelkGame::ActiveNever, Zelk::ACTIVE_NEVER) && Same(ZelkGame::ActiveAlways, Zelk::ACTIVE_ALWAYS)
              && Same(ZelkGame::ActiveNormal, Zelk::ACTIVE_NORMAL) && Same(ZelkGame::ActivePaused, Zelk::ACTIVE_PAUSED)
              && Same(ZelkGame::ActiveBounds, Zelk::ACTIVE_BOUNDS) && Same(ZelkGame::ActiveXBounds, Zelk::ACTIVE_XBOUNDS)
              && Same(ZelkGame::ActiveYBounds, Zelk::ACTIVE_YBOUNDS) && Same(ZelkGame::ActiveRBounds, Zelk::ACTIVE_RBOUNDS));

// Load scopes: one numbering for every table that keeps scoped assets
static_assert(Same(ZelkGame::ScopeNone, Zelk::SURFACE_SCOPE_NONE) && Same(ZelkGame::ScopeGlobal, Zelk::SURFACE_SCOPE_GLOBAL)
              && Same(ZelkGame::ScopeStage, Zelk::SURFACE_SCOPE_STAGE));
// Each table has its own scope enum in the engine, but the public header has a single set of
// names. Comparing every table with that one set, as these asserts do, also proves that the tables
// agree with each other.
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
// Unlike the effects above, which a game combines with |, a rotation style is one value out of a
// list. The width of the field that takes it is compared in the test further down.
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
// The scene writer's names for the same codes.
static_assert(Same(Zelk::VarUInt8, Zelk::VAR_UINT8) && Same(Zelk::VarUInt16, Zelk::VAR_UINT16) && Same(Zelk::VarUInt32, Zelk::VAR_UINT32)
              && Same(Zelk::VarInt8, Zelk::VAR_INT8) && Same(Zelk::VarInt16, Zelk::VAR_INT16) && Same(Zelk::VarInt32, Zelk::VAR_INT32)
              && Same(Zelk::VarEnum, Zelk::VAR_ENUM) && Same(Zelk::VarBool, Zelk::VAR_BOOL) && Same(Zelk::VarString, Zelk::VAR_STRING)
              && Same(Zelk::VarVector2, Zelk::VAR_VECTOR2) && Same(Zelk::VarFloat, Zelk::VAR_FLOAT)
              && Same(Zelk::VarColor, Zelk::VAR_COLOR) && Zelk::VarColor + 1 == Zelk::VAR_COUNT);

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
// is_same_v allows no conversion, so an added parameter, a changed return type or two differing
// types in swapped places stops the build. The using directive above lets the expected signature
// name the public types without a prefix.
static_assert(std::is_same_v<FunctionSlotType<FunctionSlot_RegisterObject>::Type,
                             void (*)(Object **, const char *, uint32, uint32, ObjectUpdateCallback, ObjectLateUpdateCallback,
                                      ObjectStaticUpdateCallback, ObjectDrawCallback, ObjectCreateCallback, ObjectStageLoadCallback,
                                      ObjectEditorCallback, ObjectEditorCallback, ObjectSerializeCallback, ObjectStaticLoadCallback)>);

} // namespace

// The fields the values go into are as wide as the named types.
TEST(GameConstants, EachNamedTypeFitsTheFieldItIsWrittenTo)
{
    // The braces zero the whole entity, so the values read back below can only come from these
    // assignments.
    ZelkGame::Entity entity{};
    entity.active    = ZelkGame::ActiveRBounds;
    // The three flags together must give 7, that is, they fill the low three bits. A flag that
    // shared a bit with another would give a smaller sum here.
    entity.drawFX    = ZelkGame::FXFlip | ZelkGame::FXRotate | ZelkGame::FXScale;
    entity.inkEffect = ZelkGame::InkUnmasked;
    // Groups count from 0, so the last one is the count less one. The 15 expected below therefore
    // also holds the count at 16.
    entity.drawGroup = ZelkGame::DrawGroupCount - 1;
    // The expected values are plain numbers. Comparing with the names again would still pass if a
    // name's value changed, and it would hide a field that cut the value on the way in only behind
    // a second look at the types.
    EXPECT_EQ(entity.active, 7);
    EXPECT_EQ(entity.drawFX, 7);
    EXPECT_EQ(entity.inkEffect, 7);
    EXPECT_EQ(entity.drawGroup, 15);
    // sizeof can name a member without an object. Equal sizes mean the named type can be stored in
    // the field, or read from it, without losing bytes.
    EXPECT_EQ(sizeof(ZelkGame::EngineStates), sizeof(ZelkGame::SceneInfo::state));
    EXPECT_EQ(sizeof(ZelkGame::RotationStyles), sizeof(ZelkGame::Animator::rotationStyle));
}

// The video settings have no names in the engine, only numbers: each name must reach the setting it
// names, so a value written through the name shows in that setting.
TEST(GameConstants, EachVideoSettingNameReachesItsSetting)
{
    // This has to come before the first write and live until the end of the test: the lines below
    // change the settings, the changed flag, the engine's stream and sound values and the
    // language, all of which other tests in the process share.
    ZelkTest::SavedGlobals saved(Zelk::videoSettings, Zelk::videoSettingsBackup, Zelk::changedVideoSettings, Zelk::engine,
                                 Zelk::SKU::curSKU);
    // A reference and not a copy, so that the getters in the table see what SetVideoSetting has
    // just written.
    Zelk::VideoSettings &video = Zelk::videoSettings;
    // Each getter runs after the write, and returns double so that flags, whole numbers and
    // fractions fit one table. The two volumes are held as fractions of 1024: writing 2 must store
    // 2 / 1024 = 0.001953125, and multiplying by 1024 gives exactly 2 again, since 1024 is a power
    // of two.
    const struct {
        int32_t id;
        std::function<double()> setting;
    } cases[] = {
        { ZelkGame::VideoSettingWindowed, [&] { return video.windowed; } },
        { ZelkGame::VideoSettingBordered, [&] { return video.border; } },
        { ZelkGame::VideoSettingExclusiveFS, [&] { return video.exclusiveFS; } },
        { ZelkGame::VideoSettingVSync, [&] { return video.vsync; } },
        { ZelkGame::VideoSettingTripleBuffering, [&] { return video.tripleBuffering; } },
        { ZelkGame::VideoSettingWindowWidth, [&] { return video.winWidth; } },
        { ZelkGame::VideoSettingWindowHeight, [&] { return video.winHeight; } },
        { ZelkGame::VideoSettingFSWidth, [&] { return video.fsWidth; } },
        { ZelkGame::VideoSettingFSHeight, [&] { return video.fsHeight; } },
        { ZelkGame::VideoSettingRefreshRate, [&] { return video.refreshRate; } },
        { ZelkGame::VideoSettingShaderSupport, [&] { return video.shaderSupport; } },
        { ZelkGame::VideoSettingScreenShader, [&] { return video.screenShader; } },
        { ZelkGame::VideoSettingScreenCount, [&] { return video.screenCount; } },
        { ZelkGame::VideoSettingDimTimer, [&] { return video.dimLimit; } }, // written: the limit
        { ZelkGame::VideoSettingStreamsEnabled, [] { return Zelk::engine.streamsEnabled; } },
        { ZelkGame::VideoSettingStreamVolume, [] { return Zelk::engine.streamVolume * 1024; } },
        { ZelkGame::VideoSettingSfxVolume, [] { return Zelk::engine.sfxVolume * 1024; } },
        { ZelkGame::VideoSettingLanguage, [] { return Zelk::SKU::curSKU.language; } },
        { ZelkGame::VideoSettingChanged, [] { return Zelk::changedVideoSettings; } },
    };
    for (const auto &c : cases) {
        // Two different values are needed, because one alone would pass if the setting happened to
        // hold it already. Neither is 0 or 1, so a setting that kept only true or false would read
        // back as 1 and fail.
        for (int32_t value : { 2, 3 }) {
            // Every case fails on the same line, so the trace is what tells which id and value
            // were in use.
            SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << value);
            Zelk::SetVideoSetting(c.id, value);
            EXPECT_EQ(c.setting(), value);
        }
    }

    // This id writes one field and reads another, so the timer is set directly. 7 differs from the
    // 3 that the loop left in the limit; a read that returned the limit would fail.
    video.dimTimer = 7;
    EXPECT_EQ(Zelk::GetVideoSetting(ZelkGame::VideoSettingDimTimer), 7); // read: the idle frames

    // Store and reload have no field to look at, so they are judged by their effect: 640 is
    // stored, 320 replaces it, and the reload has to bring 640 back. Without the write of 320 the
    // check would pass even if the reload did nothing. With the two names swapped, the width would
    // end at 320.
    Zelk::SetVideoSetting(ZelkGame::VideoSettingWindowWidth, 640);
    Zelk::SetVideoSetting(ZelkGame::VideoSettingStore, 0);
    Zelk::SetVideoSetting(ZelkGame::VideoSettingWindowWidth, 320);
    Zelk::SetVideoSetting(ZelkGame::VideoSettingReload, 0);
    EXPECT_EQ(video.winWidth, 640);
}

// Each screen quad's name starts the quad of the area it names: its first vertex is the quad's
// bottom-right corner, its third the top-left (y grows upwards, 1 at the top).
TEST(GameConstants, EachScreenQuadNameStartsItsQuad)
{
    // The start is an index into the vertex buffer, not the number of a quad. The whole screen
    // runs from -1 to 1 on both axes, so a half is 1 high. The centred halves are also 1 wide,
    // from -0.5 to 0.5, which keeps the proportions of the full screen.
    const struct {
        uint8_t start;
        float left, right, bottom, top;
    } quads[] = {
        { ZelkGame::ScreenQuadFull, -1, 1, -1, 1 },
        { ZelkGame::ScreenQuadTopHalfCentred, -0.5f, 0.5f, 0, 1 },
        { ZelkGame::ScreenQuadBottomHalfCentred, -0.5f, 0.5f, -1, 0 },
        { ZelkGame::ScreenQuadTopHalf, -1, 1, 0, 1 },
        { ZelkGame::ScreenQuadBottomHalf, -1, 1, -1, 0 },
        { ZelkGame::ScreenQuadTopLeft, -1, 0, 0, 1 },
        { ZelkGame::ScreenQuadTopRight, 0, 1, 0, 1 },
        { ZelkGame::ScreenQuadBottomLeft, -1, 0, -1, 0 },
        { ZelkGame::ScreenQuadBottomRight, 0, 1, -1, 0 },
    };
    for (const auto &q : quads) {
        // Without the cast a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "quad " << (int)q.start);
        const Zelk::RenderVertex &bottomRight = Zelk::zelkGLVertexBuffer[q.start];
        // Two opposite corners settle an upright rectangle, so the first and third vertex are
        // enough to compare all four edges.
        const Zelk::RenderVertex &topLeft     = Zelk::zelkGLVertexBuffer[q.start + 2];
        // Exact comparison works here: -1, -0.5, 0, 0.5 and 1 all have an exact float value.
        EXPECT_EQ(bottomRight.x, q.right);
        EXPECT_EQ(bottomRight.y, q.bottom);
        EXPECT_EQ(topLeft.x, q.left);
        EXPECT_EQ(topLeft.y, q.top);
    }
}
