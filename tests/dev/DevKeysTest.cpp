#include <gtest/gtest.h>

#include "Zelk.hpp"
#include "dev/DevKeys.hpp"
#include "support/TestRenderDevice.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

using namespace Zelk;

namespace
{

struct DevKeys : ::testing::Test {
    EngineCore oldEngine = engine;
    VideoSettings oldVideo = videoSettings;
    bool32 oldChanged = changedVideoSettings;
    int32 oldUserShaders = userShaderCount;

    void TearDown() override
    {
        engine = oldEngine;
        videoSettings = oldVideo;
        changedVideoSettings = oldChanged;
        userShaderCount = oldUserShaders;
        ZelkTest::testDevice.calls.clear();
    }
};

} // namespace

// Which presses the developer keys take before the input devices, with developer features off and on.
TEST_F(DevKeys, PressesTakenBeforeTheInputDevices)
{
    struct Case {
        int32 key, mods;
        bool takenOff, takenOn;
    };
    const Case cases[] = {
        { GLFW_KEY_ESCAPE, 0, false, true },     { GLFW_KEY_ENTER, 0, false, false },
        { GLFW_KEY_ENTER, GLFW_MOD_ALT, true, true },
        { GLFW_KEY_F3, 0, true, true },          { GLFW_KEY_BACKSPACE, 0, true, true },
        { GLFW_KEY_INSERT, 0, true, true },      { GLFW_KEY_PAUSE, 0, true, true },
        { GLFW_KEY_F1, 0, true, true },          { GLFW_KEY_F2, 0, true, true },
        { GLFW_KEY_F4, 0, true, true },          { GLFW_KEY_F5, GLFW_MOD_CONTROL, true, true },
        { GLFW_KEY_F8, 0, true, true },          { GLFW_KEY_F12, 0, true, true },
        { GLFW_KEY_F13, 0, false, false },       { GLFW_KEY_A, GLFW_MOD_ALT, false, false },
        { GLFW_KEY_UP, 0, false, false },        { GLFW_KEY_TAB, 0, false, false },
        { GLFW_KEY_KP_ENTER, GLFW_MOD_ALT, false, false },
    };
    for (bool32 dev : { false, true }) {
        engine.devMenu = dev;
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "key " << c.key << " mods " << c.mods << " dev " << dev);
            EXPECT_EQ((bool)ProcessDevKeyPress(c.key, c.mods), dev ? c.takenOn : c.takenOff);
        }
    }
}

// Releasing Backspace ends fast-forward, with or without developer features; other releases go on.
TEST_F(DevKeys, ReleasingBackspaceEndsFastForward)
{
    for (bool32 dev : { false, true }) {
        engine.devMenu = dev;
        engine.gameSpeed = engine.fastForwardSpeed;
        EXPECT_FALSE(ProcessDevKeyRelease(GLFW_KEY_ESCAPE));
        EXPECT_FALSE(ProcessDevKeyRelease(GLFW_KEY_A));
        EXPECT_EQ(engine.gameSpeed, engine.fastForwardSpeed);
        EXPECT_TRUE(ProcessDevKeyRelease(GLFW_KEY_BACKSPACE));
        EXPECT_EQ(engine.gameSpeed, 1);
    }
}

// Alt+Enter rebuilds the window the other way round and leaves the saving flag as it was.
TEST_F(DevKeys, AltEnterSwapsWindowAndFullScreen)
{
    for (bool32 pending : { false, true }) {
        ZelkTest::testDevice.calls.clear();
        videoSettings.windowed = 1;
        changedVideoSettings = pending;
        EXPECT_TRUE(ProcessDevKeyPress(GLFW_KEY_ENTER, GLFW_MOD_ALT | GLFW_MOD_SHIFT));
        EXPECT_EQ(videoSettings.windowed, 0);
        EXPECT_EQ(changedVideoSettings, pending);
        EXPECT_EQ(ZelkTest::testDevice.calls, (std::vector<std::string>{ "RefreshWindow" }));
    }
}
