// The developer menu's pages: stage selection per generation, the option pages with key binding, the
// debug-variable page, and the settings they change reaching the settings file.
#include "User/Settings.hpp"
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
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "dev/DevMenuFixture.hpp"
#include "dev/DrawnText.hpp"
#include "support/TempFolder.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// A scene list of its own: categories and scenes named by the test.
struct SceneListFixture : DevMenuFixture {
    SceneListInfo categories[20] = {};
    SceneListEntry scenes[20] = {};

    void Category(int32 index, const char *name, uint16 start, uint8 count)
    {
        snprintf(categories[index].name, sizeof(categories[index].name), "%s", name);
        categories[index].sceneOffsetStart = start;
        categories[index].sceneOffsetEnd = (uint16)(count ? start + count - 1 : start);
        categories[index].sceneCount = count;
    }
    void UseList(int32 categoryCount, int32 sceneCount)
    {
        for (int32 s = 0; s < 20; ++s) snprintf(scenes[s].name, sizeof(scenes[s].name), "Scene %d", s);
        sceneInfo.listCategory = categories;
        sceneInfo.listData = scenes;
        sceneInfo.categoryCount = (uint8)categoryCount;
        categoryListLength = categoryCount;
        sceneListLength = sceneCount;
    }
};

// The buttons in the order the key-binding page asks for them.
const Button order[12] = { UP, DOWN, LEFT, RIGHT, A, B, C, &ControllerState::buttonX, &ControllerState::buttonY,
                           &ControllerState::buttonZ, START, &ControllerState::select };

} // namespace

TEST_F(SceneListFixture, CurrentGenerationStageSelectAndBack)
{
    Category(0, "Menus", 0, 2);
    Category(1, "Empty", 2, 0);
    Category(2, "Zones", 2, 3);
    UseList(3, 5);
    channels[0].state = CHANNEL_STREAM;

    OpenOverRunningGame();
    devMenu.selection = 2;
    Frame({ A });
    ASSERT_EQ(devMenu.state, DevMenu_CategorySelectMenu);

    // A category without scenes cannot be entered.
    Frame({ DOWN });
    Frame({ A });
    EXPECT_EQ(devMenu.state, DevMenu_CategorySelectMenu);

    Frame({ DOWN });
    Frame({ A });
    ASSERT_EQ(devMenu.state, DevMenu_SceneSelectMenu);
    EXPECT_EQ(devMenu.category, 2);
    EXPECT_EQ(devMenu.selection, 0);

    // Back returns to the top of the category page, and back again to "Stage Select".
    Frame({ DOWN });
    Frame({ B });
    EXPECT_EQ(devMenu.state, DevMenu_CategorySelectMenu);
    EXPECT_EQ(devMenu.selection, 0);
    EXPECT_EQ(devMenu.category, 0);
    Frame({ B });
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
    EXPECT_EQ(devMenu.selection, 2);

    // Choosing the second scene of "Zones" loads it; the channels stay paused.
    Frame({ A });
    Frame({ UP });
    Frame({ A });
    Frame({ DOWN });
    Frame({ A });
    EXPECT_EQ(sceneInfo.activeCategory, 2);
    EXPECT_EQ(sceneInfo.listPos, 3);
    EXPECT_EQ(sceneInfo.state, STATE_LOAD);
    EXPECT_EQ(channels[0].state, CHANNEL_STREAM | CHANNEL_PAUSED);
}

TEST_F(SceneListFixture, LegacyStageSelectGoesThroughThePlayerPage)
{
    Category(0, "Stages", 0, 4);
    UseList(1, 4);
    snprintf(modSettings.playerNames[0], sizeof(modSettings.playerNames[0]), "Hero");
    snprintf(modSettings.playerNames[1], sizeof(modSettings.playerNames[1]), "Sidekick");
    modSettings.playerCount = 2;

    for (uint8 version : { 3, 4 }) {
        for (Button confirm : { START, A }) {
            SCOPED_TRACE(testing::Message() << "version " << (int)version << (confirm == A ? " with A" : " with start"));
            engine.version = version;
            Legacy::gameMode = 1;
            Legacy::stageMode = 3;
            Legacy::v3::state.playerListPos = Legacy::v4::state.playerListPos = -1;
            OpenDevMenu();
            devMenu.selection = 2;
            Frame({ A });
            ASSERT_EQ(devMenu.state, DevMenu_PlayerSelectMenu);

            Frame({ DOWN });
            Frame({ A });
            ASSERT_EQ(devMenu.state, DevMenu_CategorySelectMenu);
            EXPECT_EQ(devMenu.playerListPos, 1);
            EXPECT_EQ(devMenu.timer, 1);

            // Back from the categories is the player page, and from there the main page.
            Frame({ B });
            EXPECT_EQ(devMenu.state, DevMenu_PlayerSelectMenu);
            Frame({ DOWN });
            Frame({ A });

            Frame({ A });
            ASSERT_EQ(devMenu.state, DevMenu_SceneSelectMenu);
            Frame({ UP });
            Frame({ confirm });
            EXPECT_EQ(sceneInfo.listPos, 3);
            EXPECT_EQ(Legacy::debugMode, confirm == A ? 1 : 0);
            EXPECT_EQ(version == 3 ? Legacy::v3::state.playerListPos : Legacy::v4::state.playerListPos, 1);
            EXPECT_EQ(Legacy::gameMode, 1);
            EXPECT_EQ(Legacy::stageMode, 0);
        }
    }

    engine.version = 3;
    Legacy::gameMode = 1;
    OpenDevMenu();
    devMenu.selection = 2;
    Frame({ A });
    Frame({ DOWN });
    Frame({ B });
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
    EXPECT_EQ(devMenu.selection, 2);
    EXPECT_EQ(devMenu.playerListPos, 0);
}

TEST_F(SceneListFixture, ListsThatAreEmptyLongOrLargerThanTheirTables)
{
    // No categories at all: moving and confirming do nothing.
    for (SceneListInfo *list : { (SceneListInfo *)nullptr, categories }) {
        UseList(list ? 0 : 5, 5);
        sceneInfo.listCategory = list;
        OpenOverRunningGame();
        DevMenu_SetPage(DevMenu_CategorySelectMenu, 0);
        Frame({ UP });
        Frame({ DOWN });
        Frame({ A });
        EXPECT_EQ(devMenu.state, DevMenu_CategorySelectMenu);
        EXPECT_EQ(devMenu.selection, 0);
    }

    // Ten categories: up from the first selects the tenth, and the window shows entries 2 to 9.
    for (int32 c = 0; c < 10; ++c) Category(c, "Cat", 0, 1);
    UseList(10, 5);
    DevMenu_SetPage(DevMenu_CategorySelectMenu, 0);
    devMenu.scrollPos = 0;
    Frame({ UP });
    EXPECT_EQ(devMenu.selection, 9);
    EXPECT_EQ(devMenu.scrollPos, 2);

    // A category claiming more scenes than the list holds offers only those it has.
    Category(0, "Short", 3, 10);
    DevMenu_SetPage(DevMenu_CategorySelectMenu, 0);
    Frame({ A });
    ASSERT_EQ(devMenu.state, DevMenu_SceneSelectMenu);
    Frame({ DOWN });
    Frame({ DOWN });
    EXPECT_EQ(devMenu.selection, 0) << "two scenes: the second move wraps";
    Frame({ UP });
    Frame({ A });
    EXPECT_EQ(sceneInfo.listPos, 4);

    // More player names than the table holds: the list ends at its sixteenth.
    engine.version = 4;
    Legacy::gameMode = 1;
    modSettings.playerCount = 40;
    OpenDevMenu();
    DevMenu_SetPage(DevMenu_PlayerSelectMenu, 0);
    Frame({ UP });
    EXPECT_EQ(devMenu.selection, 15);
}

TEST_F(DevMenuFixture, VideoPageReadsTheWindowAndConfirmBuildsIt)
{
    struct Case {
        int32 winWidth, winHeight, pixHeight, maxPixWidth;
        int32 scale, aspect; // as the page shows them
        int32 newWidth, newHeight;
    };
    const Case cases[] = {
        { 1280, 720, 240, 0, 2, 4, 1272, 720 },
        { 424, 240, 240, 0, 0, 4, 424, 240 },
        { 400, 240, 240, 0, 0, 3, 400, 240 },
        { 640, 480, 240, 0, 1, 0, 640, 480 },
        { 848, 480, 240, 400, 1, 4, 800, 480 },    // a narrow maximum width
        { 0, 0, 240, 0, -1, 0, 320, 240 },         // no window: "unknown", confirmed at 1x
        { 4240, 2400, 240, 0, 4, 4, 2120, 1200 },  // ten screens high: "unknown", confirmed at 5x
        { 1280, 720, 0, 0, 2, 4, 1272, 720 },      // no screen height: 240 lines
    };
    userShaderCount = 3;

    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.winWidth << "x" << c.winHeight << " max " << c.maxPixWidth);
        ResetTestDevice();
        videoSettings.winWidth = c.winWidth;
        videoSettings.winHeight = c.winHeight;
        videoSettings.pixHeight = c.pixHeight;
        videoSettings.windowed = true;
        videoSettings.screenShader = 2;
        customSettings.maxPixWidth = c.maxPixWidth;
        changedVideoSettings = false;

        OpenOverRunningGame();
        DevMenu_SetPage(DevMenu_OptionsMenu, 0);
        Frame({ A });
        ASSERT_EQ(devMenu.state, DevMenu_VideoOptionsMenu);
        EXPECT_EQ(devMenu.windowScale, c.scale);
        EXPECT_EQ(devMenu.windowAspect, c.aspect);
        EXPECT_TRUE(devMenu.windowed);

        devMenu.selection = 4;
        Frame({ A });
        EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
        EXPECT_EQ(videoSettings.winWidth, c.newWidth);
        EXPECT_EQ(videoSettings.winHeight, c.newHeight);
        EXPECT_EQ(videoSettings.screenShader, c.scale == 0 ? 0 : 2) << "1x takes the first shader";
        EXPECT_TRUE(changedVideoSettings);
        ASSERT_EQ(testDevice.calls.size(), 1u);
        EXPECT_EQ(testDevice.calls[0], "RefreshWindow");
        EXPECT_EQ(shaderList[0].linear, 0) << "windowed: the first shader does not filter";
        CloseDevMenu();
    }

    // Full screen filters the first shader linearly, and the choice outlives the window rebuild.
    OpenOverRunningGame();
    DevMenu_SetPage(DevMenu_OptionsMenu, 0);
    Frame({ A });
    devMenu.selection = 2;
    Frame({ RIGHT });
    EXPECT_FALSE(devMenu.windowed);
    devMenu.selection = 4;
    Frame({ A });
    EXPECT_FALSE(videoSettings.windowed);
    EXPECT_EQ(shaderList[0].linear, 1);
    EXPECT_EQ(RenderDeviceBase::lastShaderID, -1);
}

TEST_F(DevMenuFixture, VideoRowsWrapAndCancelKeepsOnlyTheShader)
{
    userShaderCount = 3;
    videoSettings.winWidth = 1280;
    videoSettings.winHeight = 720;
    videoSettings.pixHeight = 240;
    videoSettings.screenShader = 2;
    OpenOverRunningGame();
    DevMenu_SetPage(DevMenu_OptionsMenu, 0);
    Frame({ A });

    devMenu.windowScale = 3;
    Frame({ RIGHT });
    EXPECT_EQ(devMenu.windowScale, 0) << "4x steps up to 1x";
    Frame({ LEFT });
    EXPECT_EQ(devMenu.windowScale, 3);

    devMenu.selection = 1;
    devMenu.windowAspect = 0;
    Frame({ LEFT });
    EXPECT_EQ(devMenu.windowAspect, 4) << "4:3 steps down to 16:9";
    Frame({ RIGHT });
    EXPECT_EQ(devMenu.windowAspect, 0);

    devMenu.selection = 3;
    Frame({ RIGHT });
    EXPECT_EQ(videoSettings.screenShader, 0) << "past the last selectable shader";
    Frame({ LEFT });
    EXPECT_EQ(videoSettings.screenShader, 2);
    userShaderCount = 0;
    Frame({ LEFT });
    EXPECT_EQ(videoSettings.screenShader, 0);
    userShaderCount = 3;
    Frame({ RIGHT });

    // Cancel: the window stays as it was; the shader chosen stays in force.
    devMenu.selection = 5;
    Frame({ A });
    EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
    EXPECT_EQ(devMenu.selection, 0);
    EXPECT_EQ(videoSettings.winWidth, 1280);
    EXPECT_EQ(videoSettings.screenShader, 1);
    EXPECT_TRUE(testDevice.calls.empty());
}

TEST_F(DevMenuFixture, AudioPageSlidersAndStreamSwitch)
{
    engine.streamVolume = 0.0f;
    engine.streamsEnabled = true;
    changedVideoSettings = false;
    OpenOverRunningGame();
    DevMenu_SetPage(DevMenu_OptionsMenu, 1);
    Frame({ A });
    ASSERT_EQ(devMenu.state, DevMenu_AudioOptionsMenu);

    Frame({ RIGHT });
    EXPECT_FALSE(engine.streamsEnabled);
    EXPECT_TRUE(changedVideoSettings);

    // Held right: full volume after 64 frames, and no further.
    devMenu.selection = 1;
    for (int32 f = 0; f < 63; ++f) Frame({}, { RIGHT });
    EXPECT_LT(engine.streamVolume, 1.0f);
    Frame({}, { RIGHT });
    EXPECT_EQ(engine.streamVolume, 1.0f);
    Frames(5, { RIGHT });
    EXPECT_EQ(engine.streamVolume, 1.0f);
    Frame();
    const uint16 bar = PackRGB565(0xF0F0F0);
    EXPECT_EQ(Pixel(212 + 9 + 109, 120 - 7), bar);
    EXPECT_NE(Pixel(212 + 9 + 110, 120 - 7), bar) << "the bar is 110 pixels at full volume";

    // Held left on the effects slider stops at 0.
    devMenu.selection = 2;
    engine.sfxVolume = 0.03125f;
    Frames(4, { LEFT });
    EXPECT_EQ(engine.sfxVolume, 0.0f);

    devMenu.selection = 3;
    Frame({ A });
    EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
    EXPECT_EQ(devMenu.selection, 1);
}

TEST_F(DevMenuFixture, KeyBindingThroughTheInputLayer)
{
    for (int32 slot = 1; slot <= PLAYER_COUNT; ++slot) {
        for (int32 b = 0; b < 12; ++b) (controller[slot].*order[b]).keyMap = 0x100 * slot + b;
    }
    auto press = [](int32 key) {
        SKU::UpdateKeyState(key);
        SKU::ClearKeyState(key);
    };

    // Input 2: twelve keys bind up to select in order, and the input page comes back with the slot.
    OpenOverRunningGame();
    DevMenu_SetPage(DevMenu_OptionsMenu, 2);
    Frame({ A });
    ASSERT_EQ(devMenu.state, DevMenu_InputOptionsMenu);
    Frame({ DOWN });
    changedVideoSettings = false;
    Frame({ A });
    ASSERT_EQ(devMenu.state, DevMenu_KeyMappingsMenu);
    EXPECT_EQ(controller[2].up.keyMap, -1);
    EXPECT_TRUE(changedVideoSettings);
    for (int32 b = 0; b < 12; ++b) {
        press(GLFW_KEY_A + b);
        Frame();
    }
    EXPECT_EQ(devMenu.state, DevMenu_InputOptionsMenu);
    EXPECT_EQ(devMenu.selection, 1);
    for (int32 b = 0; b < 12; ++b) EXPECT_EQ((controller[2].*order[b]).keyMap, GLFWToWinAPIMappings(GLFW_KEY_A + b)) << b;
    for (int32 b = 0; b < 12; ++b) EXPECT_EQ((controller[1].*order[b]).keyMap, 0x100 + b) << "another slot";

    // Input 1, back (from a pad: no key comes) while button A waits: every key of the input is as it
    // was before binding began, the four directions bound on the way too.
    devMenu.selection = 0;
    Frame({ A });
    for (int32 b = 0; b < 4; ++b) {
        press(GLFW_KEY_1 + b);
        Frame();
    }
    EXPECT_EQ(controller[1].buttonA.keyMap, -1);
    Frame({ B });
    EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
    EXPECT_EQ(devMenu.selection, 3);
    for (int32 b = 0; b < 12; ++b) EXPECT_EQ((controller[1].*order[b]).keyMap, 0x100 + b) << b;

    // Closing the menu while a button waits gives its key back too; no slot is left waiting, not even
    // one whose button had -1 before (it is left unbound).
    controller[4].buttonZ.keyMap = -1;
    DevMenu_SetPage(DevMenu_InputOptionsMenu, 3);
    Frame({ A });
    EXPECT_EQ(controller[4].up.keyMap, -1);
    CloseDevMenu();
    EXPECT_EQ(controller[4].up.keyMap, 0x400);
    EXPECT_EQ(controller[4].buttonZ.keyMap, 0);
    for (int32 slot = 1; slot <= PLAYER_COUNT; ++slot) {
        for (Button b : order) EXPECT_NE((controller[slot].*b).keyMap, -1);
    }
}

TEST_F(DevMenuFixture, TheBackKeyEndsKeyBindingAndIsNotBound)
{
    // The first default map: arrows, A S D, Q W E, Enter, Tab; S is button B, the menu's Back.
    const int32 firstMap[12] = { 0x26, 0x28, 0x25, 0x27, 'A', 'S', 'D', 'Q', 'W', 'E', 0x0D, 0x09 };
    struct Case {
        const char *name;
        int32 slot;
        int32 keysBefore; // keys bound before Back is pressed
    };
    const Case cases[] = {
        { "at the first button", 1, 0 },
        { "halfway", 1, 4 },
        { "another input, at the last button", 2, 11 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int32 b = 0; b < 12; ++b) {
            (controller[1].*order[b]).keyMap = firstMap[b];
            (controller[2].*order[b]).keyMap = 0x200 + b;
        }
        OpenOverRunningGame();
        DevMenu_SetPage(DevMenu_InputOptionsMenu, c.slot - 1);
        Frame({ A });
        ASSERT_EQ(devMenu.state, DevMenu_KeyMappingsMenu);
        for (int32 k = 0; k < c.keysBefore; ++k) {
            SKU::UpdateKeyState(GLFW_KEY_F13 + k);
            SKU::ClearKeyState(GLFW_KEY_F13 + k);
            Frame();
        }
        ASSERT_EQ(devMenu.scrollPos, c.keysBefore);

        // S: the waiting button takes it as the key goes down, and the input pass makes it this
        // frame's Back.
        SKU::UpdateKeyState(GLFW_KEY_S);
        SKU::ClearKeyState(GLFW_KEY_S);
        Frame({ B });

        EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
        EXPECT_EQ(devMenu.selection, 3);
        for (int32 b = 0; b < 12; ++b) {
            EXPECT_EQ((controller[1].*order[b]).keyMap, firstMap[b]) << b;
            EXPECT_EQ((controller[2].*order[b]).keyMap, 0x200 + b) << b;
        }
        CloseDevMenu();
    }
}

TEST_F(DevMenuFixture, PunctuationKeysBindLikeAnyOther)
{
    const int32 keys[12]  = { GLFW_KEY_MINUS,        GLFW_KEY_EQUAL,        GLFW_KEY_COMMA,     GLFW_KEY_PERIOD,
                              GLFW_KEY_SLASH,        GLFW_KEY_SEMICOLON,    GLFW_KEY_APOSTROPHE, GLFW_KEY_LEFT_BRACKET,
                              GLFW_KEY_RIGHT_BRACKET, GLFW_KEY_BACKSLASH, GLFW_KEY_GRAVE_ACCENT, GLFW_KEY_WORLD_1 };
    const int32 codes[12] = { 0xBD, 0xBB, 0xBC, 0xBE, 0xBF, 0xBA, 0xDE, 0xDB, 0xDD, 0xDC, 0xC0, 0xE2 };
    for (int32 b = 0; b < 12; ++b) (controller[3].*order[b]).keyMap = 0x300 + b;

    OpenOverRunningGame();
    DevMenu_SetPage(DevMenu_InputOptionsMenu, 2);
    Frame({ A });
    for (int32 key : keys) {
        SKU::UpdateKeyState(key);
        SKU::ClearKeyState(key);
        Frame();
    }
    EXPECT_EQ(devMenu.state, DevMenu_InputOptionsMenu) << "the sequence went through to the end";
    for (int32 b = 0; b < 12; ++b) EXPECT_EQ((controller[3].*order[b]).keyMap, codes[b]) << b;
    CloseDevMenu();
    for (int32 b = 0; b < 12; ++b) EXPECT_EQ((controller[3].*order[b]).keyMap, codes[b]) << "a finished sequence keeps its keys";
}

TEST_F(DevMenuFixture, ChangedSettingsReachTheSettingsFileAtShutDown)
{
    UserFolder folder("devmenu");

    // Nothing changed: nothing is written.
    changedVideoSettings = false;
    SaveSettingsINI(false);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("Settings.ini")));

    engine.sfxVolume = 0.5f;
    OpenOverRunningGame();
    DevMenu_SetPage(DevMenu_AudioOptionsMenu, 2);
    Frame({}, { RIGHT });
    CloseDevMenu();
    SaveSettingsINI(false);

    std::ifstream in(folder.Path("Settings.ini"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("sfxVolume=0.515625"), std::string::npos) << text.str();
}

TEST_F(DevMenuFixture, DebugPageValueTexts)
{
    int32 storage = 0;
    struct Case {
        int32 code;
        uint32 bits;
        const char *text;
        int32 align;
    };
    const Case cases[] = {
        { 2, 0xAB, " AB", DEVTEXT_CENTRE },              // digits past 9 are the letters A-F
        { 5, 0xFF, "-7F", DEVTEXT_CENTRE },              // -1: a minus and the bits without the sign
        { 5, 0x05, " 05", DEVTEXT_CENTRE },
        { 3, 0x1234, " 1234", DEVTEXT_CENTRE },
        { 6, 0x8000, "-0000", DEVTEXT_CENTRE },
        { 4, 0xDEADBEEF, " DEADBEEF", DEVTEXT_CENTRE },
        { 4, 0xB0, " 000000B0", DEVTEXT_CENTRE },
        { 7, 0x80000001, "-00000001", DEVTEXT_CENTRE },
        { 1, 2, "Y", DEVTEXT_CENTRE },
        { 1, 0, "N", DEVTEXT_CENTRE },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClearViewableVariables();
        storage = (int32)c.bits;
        AddViewableVariable("Var", &storage, c.code, 0, 0);
        char text[12];
        int32 align = -1;
        DevMenu_VariableText(viewableVarList[0], text, &align);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(align, c.align);
        EXPECT_EQ(storage, (int32)c.bits) << "showing changes nothing";
    }

    // No variable behind the entry, or a width the page does not know: dashes, right-aligned.
    ViewableVariable bad = viewableVarList[0];
    bad.value = nullptr;
    char text[12];
    int32 align = -1;
    DevMenu_VariableText(bad, text, &align);
    EXPECT_STREQ(text, "--------");
    EXPECT_EQ(align, DEVTEXT_RIGHT);
    bad.value = &storage;
    bad.size = 3;
    DevMenu_VariableText(bad, text, &align);
    EXPECT_STREQ(text, "--------");
}

TEST_F(DevMenuFixture, DebugPageEditsWithinBoundsAtTheVariablesOwnWidth)
{
    struct Case {
        const char *name;
        int32 code;
        int32 start;
        int32 min, max;
        std::initializer_list<Button> presses;
        int32 expected;
    };
    const Case cases[] = {
        { "unsigned byte at its maximum stays", 2, 255, 0, 255, { RIGHT }, 255 },
        { "unsigned byte 200 steps down", 2, 200, 0, 255, { LEFT }, 199 },
        { "unsigned byte 200 steps up below max", 2, 200, 0, 255, { RIGHT }, 201 },
        { "unsigned byte at min stays", 2, 0, 0, 10, { LEFT }, 0 },
        { "signed short at min stays", 6, -300, -300, 300, { LEFT }, -300 },
        { "signed short at max stays", 6, 300, -300, 300, { RIGHT }, 300 },
        { "signed byte steps below zero", 5, 0, -5, 5, { LEFT }, -1 },
        { "signed int left then right", 7, 7, 0, 10, { LEFT, RIGHT }, 7 },
        { "boolean 2 flips its low bit", 1, 2, 0, 1, { LEFT }, 3 },
        { "boolean both presses cancel", 1, 1, 0, 1, { LEFT, RIGHT }, 1 },
        { "unsigned short wraps past its width", 3, 0xFFFF, 0, 0x20000, { RIGHT }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The variable sits between guard bytes: an edit never writes past its width.
        uint8 memory[12];
        memset(memory, 0x5A, sizeof(memory));
        void *value = memory + 4;
        int32 width = c.code == 1 || c.code == 4 || c.code == 7 ? 4 : (c.code == 3 || c.code == 6 ? 2 : 1);
        memcpy(value, &c.start, (size_t)width);
        ClearViewableVariables();
        AddViewableVariable("Var", value, c.code, c.min, c.max);
        OpenOverRunningGame();
        DevMenu_SetPage(DevMenu_DebugOptionsMenu, 0);
        devMenu.scrollPos = 0;

        Frame(c.presses);

        int32 result = 0;
        memcpy(&result, value, (size_t)width);
        if (width < 4 && (c.code == 5 || c.code == 6))
            result = width == 1 ? (int8)result : (int16)result;
        EXPECT_EQ(result, c.expected);
        for (int32 i = 0; i < 12; ++i) {
            if (i < 4 || i >= 4 + width) {
                EXPECT_EQ(memory[i], 0x5A) << i;
            }
        }
    }

    // A variable with no memory is never touched; Back leaves for the options page's "Back".
    ClearViewableVariables();
    AddViewableVariable("Nothing", nullptr, 7, -10, 10);
    AddViewableVariable("Second", nullptr, 2, 0, 1);
    OpenOverRunningGame();
    DevMenu_SetPage(DevMenu_DebugOptionsMenu, 0);
    devMenu.scrollPos = 0;
    Frame({ LEFT });
    Frame({ UP });
    EXPECT_EQ(devMenu.selection, 2) << "up from the first variable selects Back";
    Frame({ A });
    EXPECT_EQ(devMenu.state, DevMenu_OptionsMenu);
    EXPECT_EQ(devMenu.selection, 4);
}

TEST_F(DevMenuFixture, DebugPageDrawsItsValuesInsideTheBodyBox)
{
    // The menu draws over the last game frame: whatever lies outside its two boxes must stay as it is,
    // or a changing value leaves digits standing beside the box.
    const uint16 game = 0x0841;
    for (int32 i = 0; i < 424 * 240; ++i) screens[0].frameBuffer[i] = game;

    uint32 wide = 0x88888888;
    uint16 half = 0xBEEF;
    uint8 byte = 0xAB;
    int32 negative = -1;
    ClearViewableVariables();
    AddViewableVariable("Wide", &wide, 4, 0, 0);
    AddViewableVariable("Half", &half, 3, 0, 0);
    AddViewableVariable("Byte", &byte, 2, 0, 0);
    AddViewableVariable("Negative", &negative, 7, 0, 0);
    OpenOverRunningGame();
    DevMenu_SetPage(DevMenu_DebugOptionsMenu, 0);
    devMenu.scrollPos = 0;
    for (uint32 value : { 0x88888888u, 0x12345678u }) {
        wide = value;
        Frame();
    }

    const int32 cx = 212, cy = 120;
    int32 outside = 0;
    for (int32 y = 0; y < 240; ++y) {
        for (int32 x = 0; x < 424; ++x) {
            bool titleBox = x >= cx - 128 && x < cx + 128 && y >= cy - 84 && y < cy - 36;
            bool bodyBox  = x >= cx - 128 && x < cx + 128 && y >= cy - 32 && y < cy + 40;
            outside += !titleBox && !bodyBox && Pixel(x, y) != game;
        }
    }
    EXPECT_EQ(outside, 0) << "pixels drawn outside the boxes";

    // Values that fit are centred at cx + 96, a wider one ends 4 pixels inside the box; the digits
    // above 9 are letters.
    EXPECT_EQ(TextsAt(cy - 28, DEVMENU_VALUE_COLOUR), (DrawnTexts{ { cx + 124 - 64, "12345678" } }));
    EXPECT_EQ(TextsAt(cy - 20, DEVMENU_VALUE_COLOUR), (DrawnTexts{ { CentredAt(cx + 96, " BEEF") + 8, "BEEF" } }));
    EXPECT_EQ(TextsAt(cy - 12, DEVMENU_VALUE_COLOUR), (DrawnTexts{ { CentredAt(cx + 96, " AB") + 8, "AB" } }));
    EXPECT_EQ(TextsAt(cy - 4, DEVMENU_VALUE_COLOUR), (DrawnTexts{ { cx + 124 - 72, "-7FFFFFFF" } }));
    EXPECT_EQ(TextsAt(cy - 28, DEVMENU_TEXT_COLOUR), (DrawnTexts{ { cx - 96, "Wide" } }));
    EXPECT_EQ(TextsAt(cy + 4, DEVMENU_ROW_COLOUR), (DrawnTexts{ { CentredAt(cx, "Back"), "Back" } }));
}
