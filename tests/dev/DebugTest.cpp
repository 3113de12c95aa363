#include <gtest/gtest.h>

#include "Zelk.hpp"
#include "dev/Debug.hpp"
#include "legacy/Legacy.hpp"

#include <string>

using namespace Zelk;

namespace
{

struct DevMenuFixture : ::testing::Test {
    EngineCore oldEngine = engine;
    SceneInfo oldScene = sceneInfo;
    VideoSettings oldVideo = videoSettings;
    DevMenu oldDevMenu = devMenu;
    int32 oldGameMode = Legacy::gameMode;
    ChannelInfo oldChannels[CHANNEL_COUNT];
    uint8 oldPaused[CHANNEL_COUNT];
    ViewableVariable oldVars[VIEWVAR_COUNT];
    int32 oldVarCount = viewableVarCount;

    void SetUp() override
    {
        memcpy(oldChannels, channels, sizeof(channels));
        memcpy(oldPaused, devMenuPausedChannels, sizeof(oldPaused));
        memcpy(oldVars, viewableVarList, sizeof(oldVars));
        memset(channels, 0, sizeof(channels));
        memset(devMenuPausedChannels, 0, sizeof(devMenuPausedChannels));
    }
    void TearDown() override
    {
        engine = oldEngine;
        sceneInfo = oldScene;
        videoSettings = oldVideo;
        devMenu = oldDevMenu;
        Legacy::gameMode = oldGameMode;
        memcpy(channels, oldChannels, sizeof(channels));
        memcpy(devMenuPausedChannels, oldPaused, sizeof(oldPaused));
        memcpy(viewableVarList, oldVars, sizeof(oldVars));
        viewableVarCount = oldVarCount;
    }
};

} // namespace

TEST_F(DevMenuFixture, OpenAndCloseRestoreTheStateAndResumeOnlyWhatTheMenuPaused)
{
    struct Case {
        uint8 state;
        int32 screenCountOpen;
        int32 screenCountClosed;
    };
    // Over a video the menu needs a screen to draw on; leaving gives the video its zero screens back.
    const Case cases[] = { { STATE_RUNNING, 2, 2 }, { STATE_VIDEO, 1, 0 }, { STATE_PAUSED | STATE_STEP, 2, 2 } };

    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << (int)c.state);
        engine.version = 5;
        sceneInfo.state = c.state;
        videoSettings.screenCount = c.state == STATE_VIDEO ? 0 : 2;
        devMenu.selection = 4;
        devMenu.scrollPos = 3;
        devMenu.timer = 5;
        devMenu.state = nullptr;
        channels[0].state = CHANNEL_SFX;
        channels[1].state = CHANNEL_SFX | CHANNEL_PAUSED; // paused by the game itself
        channels[2].state = CHANNEL_LOADING_STREAM;
        channels[3].state = CHANNEL_STREAM;

        OpenDevMenu();

        EXPECT_EQ(sceneInfo.state, STATE_DEVMENU);
        EXPECT_EQ(devMenu.sceneState, (int8)c.state);
        EXPECT_EQ(videoSettings.screenCount, c.screenCountOpen);
        EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
        EXPECT_EQ(devMenu.selection, 0);
        EXPECT_EQ(devMenu.scrollPos, 0);
        EXPECT_EQ(devMenu.timer, 0);
        EXPECT_EQ(devMenu.startingVersion, 5);
        EXPECT_EQ(channels[0].state, CHANNEL_SFX | CHANNEL_PAUSED);
        EXPECT_EQ(channels[1].state, CHANNEL_SFX | CHANNEL_PAUSED);
        EXPECT_EQ(channels[2].state, CHANNEL_LOADING_STREAM);
        EXPECT_EQ(channels[3].state, CHANNEL_STREAM | CHANNEL_PAUSED);

        CloseDevMenu();

        EXPECT_EQ(sceneInfo.state, c.state);
        EXPECT_EQ(videoSettings.screenCount, c.screenCountClosed);
        EXPECT_EQ(channels[0].state, CHANNEL_SFX);
        EXPECT_EQ(channels[1].state, CHANNEL_SFX | CHANNEL_PAUSED) << "the game's own pause stays";
        EXPECT_EQ(channels[2].state, CHANNEL_LOADING_STREAM);
        EXPECT_EQ(channels[3].state, CHANNEL_STREAM);
    }
}

TEST_F(DevMenuFixture, LegacyGenerationsKeepTheGameModeAndOpeningTwiceStillLeaves)
{
    for (uint8 version : { 3, 4 }) {
        SCOPED_TRACE(testing::Message() << "version " << (int)version);
        engine.version = version;
        Legacy::gameMode = 9;
        sceneInfo.state = STATE_RUNNING;
        channels[0].state = CHANNEL_SFX;

        OpenDevMenu();
        EXPECT_EQ(Legacy::gameMode, 0);
        EXPECT_EQ(sceneInfo.state, STATE_RUNNING);

        // A second open while showing keeps the way back and the record of what it paused.
        OpenDevMenu();
        EXPECT_EQ(devMenu.sceneState, 9);

        CloseDevMenu();
        EXPECT_EQ(Legacy::gameMode, 9);
        EXPECT_EQ(channels[0].state, CHANNEL_SFX);
    }

    engine.version = 5;
    sceneInfo.state = STATE_FROZEN;
    OpenDevMenu();
    OpenDevMenu();
    CloseDevMenu();
    EXPECT_EQ(sceneInfo.state, STATE_FROZEN);
}

TEST_F(DevMenuFixture, AnUnknownGenerationOnlyPausesTheChannels)
{
    engine.version = 0;
    sceneInfo.state = STATE_RUNNING;
    Legacy::gameMode = 1;
    channels[5].state = CHANNEL_STREAM;

    OpenDevMenu();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(Legacy::gameMode, 1);
    EXPECT_EQ(devMenu.startingVersion, 0);
    EXPECT_EQ(channels[5].state, CHANNEL_STREAM | CHANNEL_PAUSED);

    CloseDevMenu();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(channels[5].state, CHANNEL_STREAM);
}

TEST_F(DevMenuFixture, ViewableVariablesTakeTheTypeCodesAndStopAtSixtyFour)
{
    struct Case {
        int32 code;
        int32 type;
        int32 size;
    };
    const Case cases[] = { { 1, 0, 4 }, { 2, 1, 1 }, { 3, 1, 2 }, { 4, 1, 4 }, { 5, 2, 1 }, { 6, 2, 2 }, { 7, 2, 4 } };

    ClearViewableVariables();
    int32 value = 0;
    for (const Case &c : cases) {
        AddViewableVariable("Var", &value, c.code, -3, 9);
        const ViewableVariable &entry = viewableVarList[viewableVarCount - 1];
        EXPECT_EQ(entry.type, c.type) << "code " << c.code;
        EXPECT_EQ(entry.size, c.size) << "code " << c.code;
        EXPECT_EQ(entry.value, &value);
        EXPECT_EQ(entry.min, -3);
        EXPECT_EQ(entry.max, 9);
    }

    // An unknown code keeps what the slot held before.
    ClearViewableVariables();
    AddViewableVariable("Again", &value, 0, 0, 1);
    EXPECT_EQ(viewableVarList[0].type, 0);
    EXPECT_EQ(viewableVarList[0].size, 4);
    AddViewableVariable("Again", &value, 99, 0, 1);
    EXPECT_EQ(viewableVarList[1].type, 1);
    EXPECT_EQ(viewableVarList[1].size, 1);

    // The label stays a terminated text; a null one is empty.
    AddViewableVariable("ABCDEFGHIJKLMNOPQRSTUVWXYZ", &value, 3, 0, 1);
    EXPECT_STREQ(viewableVarList[2].name, "ABCDEFGHIJKLMNO");
    AddViewableVariable(nullptr, &value, 3, 0, 1);
    EXPECT_STREQ(viewableVarList[3].name, "");

    ClearViewableVariables();
    for (int32 i = 0; i < VIEWVAR_COUNT; ++i) AddViewableVariable("Fill", &value, 7, 0, i);
    AddViewableVariable("Extra", &value, 2, 0, 1000);
    EXPECT_EQ(viewableVarCount, VIEWVAR_COUNT);
    EXPECT_EQ(viewableVarList[VIEWVAR_COUNT - 1].max, VIEWVAR_COUNT - 1);

    ClearViewableVariables();
    AddViewableVariable("Fresh", &value, 2, 0, 1);
    EXPECT_EQ(viewableVarCount, 1);
    EXPECT_STREQ(viewableVarList[0].name, "Fresh");
}
