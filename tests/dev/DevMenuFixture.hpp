#pragma once
// The fixture of the developer-menu tests: a 424 x 240 first screen, no touches, and the engine-wide
// state the pages change put back afterwards. Frame() runs the page shown with this frame's presses
// and held buttons on the merged controller, as the input pass would have left them.

#include <cstring>
#include <gtest/gtest.h>

#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/DebugLocal.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TestRenderDevice.hpp"

#include <initializer_list>
#include <vector>

namespace ZelkTest
{

using namespace Zelk;

typedef ButtonState ControllerState::*Button;

// A user core whose confirm-button flip the test chooses.
struct FlipCore : SKU::UserCore {
    bool32 flip = false;
    bool32 GetConfirmButtonFlip() override { return flip; }
};

struct DevMenuFixture : ::testing::Test {
    SavedGlobals saved{ engine, sceneInfo, videoSettings, customSettings, devMenu, modSettings, Legacy::gameMode, Legacy::stageMode,
                        Legacy::debugMode, Legacy::v3::state.playerListPos, Legacy::v4::state.playerListPos, viewableVarCount,
                        sceneListLength, categoryListLength, shaderCount, userShaderCount, RenderDeviceBase::lastShaderID,
                        changedVideoSettings, RenderDeviceBase::isRunning, touchTimer, SKU::userCore, currentScreen,
                        screens[0].size, screens[0].center, screens[0].position, screens[0].pitch, screens[0].clipBoundX1,
                        screens[0].clipBoundY1, screens[0].clipBoundX2, screens[0].clipBoundY2 };

    FlipCore flipCore;

    void SetUp() override
    {
        saved.Save(channels, devMenuPausedChannels, viewableVarList, controller, touchInfo, shaderList, SKU::keyState);
        memset(channels, 0, sizeof(channels));
        memset(devMenuPausedChannels, 0, sizeof(devMenuPausedChannels));
        memset(&touchInfo, 0, sizeof(touchInfo));
        memset(controller, 0, sizeof(controller));

        screens[0].size     = { 424, 240 };
        screens[0].center   = { 212, 120 };
        screens[0].position = { 0, 0 };
        screens[0].pitch    = 424;
        screens[0].clipBoundX1 = screens[0].clipBoundY1 = 0;
        screens[0].clipBoundX2 = 424;
        screens[0].clipBoundY2 = 240;
        currentScreen = &screens[0];
        GenerateBlendLookupTable();

        SKU::userCore  = &flipCore;
        engine.version = 5;
        engine.devMenu = true;
        sceneInfo.state = STATE_RUNNING;
        touchTimer = 0;
        ResetTestDevice();
    }

    void TearDown() override
    {
        saved.Restore();
        ResetTestDevice();
    }

    // One frame of the page shown: these buttons pressed (and so held) and these only held.
    static void Frame(std::initializer_list<Button> presses = {}, std::initializer_list<Button> held = {})
    {
        memset(&controller[0], 0, sizeof(controller[0]));
        for (Button b : presses) (controller[0].*b).down = (controller[0].*b).press = true;
        for (Button b : held) (controller[0].*b).down = true;
        ASSERT_NE(devMenu.state, nullptr);
        devMenu.state();
    }
    static void Frames(int32 count, std::initializer_list<Button> held)
    {
        for (int32 f = 0; f < count; ++f) Frame({}, held);
    }

    // The first touch point (the mouse): down at (x, y) in screen fractions, or lifted.
    static void Touch(bool down, float x = 0, float y = 0)
    {
        touchInfo.count = down ? 1 : 0;
        touchInfo.down[0] = down;
        touchInfo.x[0] = x;
        touchInfo.y[0] = y;
    }

    // Opens the menu on its main page over a running current-generation game.
    static void OpenOverRunningGame()
    {
        engine.version  = 5;
        sceneInfo.state = STATE_RUNNING;
        OpenDevMenu();
    }

    static uint16 Pixel(int32 x, int32 y) { return screens[0].frameBuffer[y * 424 + x]; }
};

constexpr Button UP = &ControllerState::up, DOWN = &ControllerState::down, LEFT = &ControllerState::left,
                 RIGHT = &ControllerState::right, A = &ControllerState::buttonA, B = &ControllerState::buttonB,
                 C = &ControllerState::buttonC, START = &ControllerState::start;

} // namespace ZelkTest
