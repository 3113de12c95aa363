#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/DevKeys.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Zelk;

namespace
{

// A stand-in window: keys and the cursor as the test sets them. Without a window every call answers
// "no window", as the real layer does in a program that has none.
struct FakeWindow {
    bool open = false;
    int32 keys[GLFW_KEY_LAST + 1] = {};
    double cursorX = 0.0, cursorY = 0.0;
    std::vector<bool32> cursorHidden; // every change of the cursor mode, in order
};
FakeWindow fakeWindow;

int32 NoPad(int32) { return 0; }
const char *NoName(int32) { return nullptr; }
int32 NoState(int32, SKU::GamepadState *state)
{
    memset(state, 0, sizeof(*state));
    return 0;
}
int32 NoMappings(const char *) { return 1; }
int32 FakeGetKey(int32 key)
{
    if (!fakeWindow.open)
        return -1;
    return key >= 0 && key <= GLFW_KEY_LAST ? fakeWindow.keys[key] : 0;
}
bool32 FakeCursor(double *x, double *y)
{
    if (!fakeWindow.open)
        return false;
    *x = fakeWindow.cursorX;
    *y = fakeWindow.cursorY;
    return true;
}
void FakeCursorMode(bool32 hidden) { fakeWindow.cursorHidden.push_back(hidden); }

const SKU::InputBackend fakeBackend = { NoPad, NoName, NoName, NoState, NoMappings, FakeGetKey, FakeCursor, FakeCursorMode };

uint32 KeyboardID(int32 index)
{
    char name[0x20];
    snprintf(name, sizeof(name), "KBDevice%d", index);
    uint32 id = 0;
    GenerateHashCRC(&id, name);
    return id;
}

// Four keyboards with empty key maps, no pads, no window; every input global goes back afterwards.
struct InputTest : ::testing::Test {
    ZelkTest::SavedGlobals saved;
    ZelkTest::UserFolder folder{ "input" };
    std::string dir = folder.path;

    void SetUp() override
    {
        saved.Save(controller, stickL, stickR, triggerL, triggerR, inputSlots, SKU::keyState, videoSettings, touchInfo,
                   SKU::inputBackend);

        fakeWindow        = FakeWindow();
        SKU::inputBackend = fakeBackend;
        memset(controller, 0, sizeof(controller));
        memset(stickL, 0, sizeof(stickL));
        memset(stickR, 0, sizeof(stickR));
        memset(triggerL, 0, sizeof(triggerL));
        memset(triggerR, 0, sizeof(triggerR));
        memset(&touchInfo, 0, sizeof(touchInfo));
        videoSettings.dimTimer = 0;
        videoSettings.dimLimit = 1000;

        InitInputDevices();
    }

    void TearDown() override
    {
        while (inputDeviceList[0]) RemoveInputDevice(inputDeviceList[0]);
        for (InputDevice *&device : inputSlotDevices) device = nullptr;
        saved.Restore();
    }

    SKU::InputDeviceKeyboard *Keyboard(int32 index) { return static_cast<SKU::InputDeviceKeyboard *>(inputDeviceList[index]); }
};

// ---------------------------------------------------------------------------------------------------
// Key codes
// ---------------------------------------------------------------------------------------------------

TEST(InputKeyTable, TheTwoDirectionsAreInversesOverTheBindableKeys)
{
    int32 forward = 0;
    for (int32 key = -1; key <= 400; ++key) {
        int32 vk = GLFWToWinAPIMappings(key);
        if (vk) {
            ++forward;
            EXPECT_EQ(winAPIToGLFWMappings(vk), key) << key;
        }
    }
    int32 backward = 0;
    for (int32 vk = -1; vk <= 300; ++vk) {
        int32 key = winAPIToGLFWMappings(vk);
        if (key != -1) {
            ++backward;
            EXPECT_EQ(GLFWToWinAPIMappings(key), vk) << vk;
        }
    }
    EXPECT_EQ(forward, 113);
    EXPECT_EQ(backward, 113);
}

TEST(InputKeyTable, NamedPairsAndKeysWithoutCode)
{
    struct Pair {
        int32 vk, key;
    };
    const Pair pairs[] = {
        { 32, GLFW_KEY_SPACE },        { 48, GLFW_KEY_0 },          { 90, GLFW_KEY_Z },
        { 9, GLFW_KEY_TAB },           { 13, GLFW_KEY_ENTER },      { 18, GLFW_KEY_MENU },
        { 19, GLFW_KEY_PAUSE },        { 27, GLFW_KEY_ESCAPE },     { 35, GLFW_KEY_END },
        { 36, GLFW_KEY_HOME },         { 37, GLFW_KEY_LEFT },       { 38, GLFW_KEY_UP },
        { 44, GLFW_KEY_PRINT_SCREEN }, { 96, GLFW_KEY_KP_0 },       { 105, GLFW_KEY_KP_9 },
        { 107, GLFW_KEY_KP_ADD },      { 109, GLFW_KEY_KP_SUBTRACT }, { 111, GLFW_KEY_KP_DIVIDE },
        { 112, GLFW_KEY_F1 },          { 135, GLFW_KEY_F24 },       { 145, GLFW_KEY_SCROLL_LOCK },
        { 161, GLFW_KEY_RIGHT_SHIFT }, { 162, GLFW_KEY_LEFT_CONTROL }, { 165, GLFW_KEY_RIGHT_ALT },
        // The punctuation keys; 0xDB and 0xDD, the brackets, are start and select of the second
        // default map.
        { 0xBA, GLFW_KEY_SEMICOLON },  { 0xBB, GLFW_KEY_EQUAL },    { 0xBC, GLFW_KEY_COMMA },
        { 0xBD, GLFW_KEY_MINUS },      { 0xBE, GLFW_KEY_PERIOD },   { 0xBF, GLFW_KEY_SLASH },
        { 0xC0, GLFW_KEY_GRAVE_ACCENT }, { 0xDB, GLFW_KEY_LEFT_BRACKET }, { 0xDC, GLFW_KEY_BACKSLASH },
        { 0xDD, GLFW_KEY_RIGHT_BRACKET }, { 0xDE, GLFW_KEY_APOSTROPHE }, { 0xE2, GLFW_KEY_WORLD_1 },
    };
    for (const Pair &pair : pairs) {
        EXPECT_EQ(GLFWToWinAPIMappings(pair.key), pair.vk) << pair.key;
        EXPECT_EQ(winAPIToGLFWMappings(pair.vk), pair.key) << pair.vk;
    }
    for (int32 key : { GLFW_KEY_BACKSPACE, GLFW_KEY_KP_ENTER, GLFW_KEY_KP_EQUAL, GLFW_KEY_WORLD_2,
                       GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER, GLFW_KEY_UNKNOWN, 349, 100000 })
        EXPECT_EQ(GLFWToWinAPIMappings(key), 0) << key;
    for (int32 vk : { 0, 8, 0x6C, 0xA6, 0xB9, 0xC1, 0xDF, 0xE3, -5 }) EXPECT_EQ(winAPIToGLFWMappings(vk), -1) << vk;
}

// ---------------------------------------------------------------------------------------------------
// Keyboard devices
// ---------------------------------------------------------------------------------------------------

TEST_F(InputTest, StartUpCreatesFourKeyboardsAndOpensEverySlotForAutoAssign)
{
    ASSERT_EQ(inputDeviceCount, 4);
    for (int32 k = 0; k < 4; ++k) {
        EXPECT_EQ(Keyboard(k)->id, KeyboardID(k));
        EXPECT_EQ(Keyboard(k)->gamepadType, 0x00010101u + k);
        EXPECT_EQ(Keyboard(k)->keyboardIndex, k);
        EXPECT_EQ(Keyboard(k)->active, 1);
        EXPECT_EQ(GetInputDeviceType(KeyboardID(k)), (int32)(0x00010101 + k));
        EXPECT_EQ(inputSlots[k], INPUT_AUTOASSIGN);
    }
    EXPECT_EQ(GetInputDeviceType(0x12345678), 0x200); // the user core's default
}

// The type of an id no device has comes from the room above through inputHooks; without the hook it
// is the one a run without a user core answers.
TEST_F(InputTest, AnUnknownDeviceTakesTheDefaultTypeTheHookGives)
{
    ZelkTest::SavedGlobals hooks{ inputHooks };
    inputHooks.defaultGamepadType = [] { return (int32)0x204; };
    EXPECT_EQ(GetInputDeviceType(0x12345678), 0x204);
    EXPECT_EQ(GetInputDeviceType(KeyboardID(2)), 0x00010103);
    inputHooks.defaultGamepadType = nullptr;
    EXPECT_EQ(GetInputDeviceType(0x12345678), 0x200);
}

TEST_F(InputTest, KeyEventsSetTheBitsOfEveryButtonBoundToTheKey)
{
    controller[1].buttonA.keyMap = 'A';
    controller[1].buttonC.keyMap = 'A';
    controller[3].start.keyMap   = 'A';
    controller[2].buttonB.keyMap = 'B';

    SKU::UpdateKeyState(GLFW_KEY_A);
    EXPECT_EQ(SKU::keyState[0], (uint32)(SKU::KEYSTATE_A | SKU::KEYSTATE_C));
    EXPECT_EQ(SKU::keyState[1], 0u);
    EXPECT_EQ(SKU::keyState[2], (uint32)SKU::KEYSTATE_START);

    SKU::UpdateKeyState(GLFW_KEY_B);
    SKU::ClearKeyState(GLFW_KEY_A);
    EXPECT_EQ(SKU::keyState[0], 0u);
    EXPECT_EQ(SKU::keyState[1], (uint32)SKU::KEYSTATE_B);
    EXPECT_EQ(SKU::keyState[2], 0u);

    // A key without a code touches nothing, even against a map holding 0.
    SKU::UpdateKeyState(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(SKU::keyState[0], 0u);
}

TEST_F(InputTest, AHeldKeyIsPressedInItsFirstFrameAndDownUntilReleased)
{
    controller[1].right.keyMap = 0x27;
    AssignInputSlotToDevice(1, KeyboardID(0));

    SKU::UpdateKeyState(GLFW_KEY_RIGHT);
    const int32 press[3] = { 1, 0, 0 };
    for (int32 frame = 0; frame < 3; ++frame) {
        ProcessInput();
        for (int32 entry : { 0, 1 }) {
            EXPECT_EQ(controller[entry].right.press, (bool32)press[frame]) << "frame " << frame << " entry " << entry;
            EXPECT_EQ(controller[entry].right.down, 1u) << "frame " << frame << " entry " << entry;
        }
        EXPECT_EQ(Keyboard(0)->anyPress, frame == 0 ? 1 : 0);
    }
    SKU::ClearKeyState(GLFW_KEY_RIGHT);
    ProcessInput();
    EXPECT_EQ(controller[1].right.down, 0u);
    EXPECT_EQ(controller[1].right.press, 0u);
    EXPECT_EQ(Keyboard(0)->anyPress, 0); // a release is no new input
    // The other slots heard nothing.
    EXPECT_EQ(controller[2].right.down, 0u);
}

// Key events arrive between frames. A tap whose press and release both fall between two frames is
// seen by the next frame, once; a held key is unchanged by it, and the window's repeat events of a
// held key are no new presses.
TEST_F(InputTest, AQuickTapReachesTheNextFrameOnceAndAHeldKeyStillRepeatsAsBefore)
{
    controller[1].start.keyMap = 0x0D;
    controller[1].right.keyMap = 0x27;
    AssignInputSlotToDevice(1, KeyboardID(0));
    fakeWindow.open = true; // the window, asked, reports both keys released again

    struct Frame {
        std::vector<std::pair<int32, int32>> events; // key, action, before the frame's input
        bool32 startDown, startPress;
    } frames[] = {
        { { { GLFW_KEY_ENTER, GLFW_PRESS }, { GLFW_KEY_ENTER, GLFW_RELEASE } }, 1, 1 },
        { {}, 0, 0 },
        { {}, 0, 0 },
        // Two taps inside one frame are one press.
        { { { GLFW_KEY_ENTER, GLFW_PRESS }, { GLFW_KEY_ENTER, GLFW_RELEASE }, { GLFW_KEY_ENTER, GLFW_PRESS }, { GLFW_KEY_ENTER, GLFW_RELEASE } }, 1, 1 },
        { {}, 0, 0 },
    };
    int32 n = 0;
    for (const Frame &frame : frames) {
        for (auto [key, action] : frame.events) ProcessKeyEvent(key, 0, action, 0);
        ProcessInput();
        for (int32 entry : { 0, 1 }) {
            EXPECT_EQ(controller[entry].start.down, frame.startDown) << "frame " << n << " entry " << entry;
            EXPECT_EQ(controller[entry].start.press, frame.startPress) << "frame " << n << " entry " << entry;
        }
        ++n;
    }

    // Held: pressed in its first frame only, repeat events or not, and down until released.
    fakeWindow.keys[GLFW_KEY_RIGHT] = 1;
    ProcessKeyEvent(GLFW_KEY_RIGHT, 0, GLFW_PRESS, 0);
    for (int32 f = 0; f < 4; ++f) {
        if (f)
            ProcessKeyEvent(GLFW_KEY_RIGHT, 0, GLFW_REPEAT, 0);
        ProcessInput();
        EXPECT_EQ(controller[1].right.down, 1u) << "held frame " << f;
        EXPECT_EQ(controller[1].right.press, (bool32)(f == 0)) << "held frame " << f;
    }
    fakeWindow.keys[GLFW_KEY_RIGHT] = 0;
    ProcessKeyEvent(GLFW_KEY_RIGHT, 0, GLFW_RELEASE, 0);
    ProcessInput();
    EXPECT_EQ(controller[1].right.down, 0u);
    EXPECT_EQ(controller[1].right.press, 0u);
}

TEST_F(InputTest, TheConfirmTimerRestartsOnlyForAOrStart)
{
    controller[1].buttonB.keyMap = 'B';
    controller[1].buttonA.keyMap = 'A';
    controller[1].start.keyMap   = 0x0D;
    for (int32 f = 0; f < 5; ++f) ProcessInput();
    EXPECT_EQ(Keyboard(0)->inactiveTimer[0], 5);
    EXPECT_EQ(Keyboard(0)->inactiveTimer[1], 5);

    SKU::UpdateKeyState(GLFW_KEY_B);
    ProcessInput();
    EXPECT_EQ(Keyboard(0)->inactiveTimer[0], 0);
    EXPECT_EQ(Keyboard(0)->inactiveTimer[1], 6);

    SKU::UpdateKeyState(GLFW_KEY_ENTER);
    ProcessInput();
    EXPECT_EQ(Keyboard(0)->inactiveTimer[1], 0);

    SKU::ClearKeyState(GLFW_KEY_ENTER);
    ProcessInput();
    EXPECT_EQ(Keyboard(0)->inactiveTimer[0], 1);
    EXPECT_EQ(Keyboard(0)->inactiveTimer[1], 1);

    // The timers stop at the top instead of wrapping negative.
    Keyboard(0)->inactiveTimer[0] = INT32_MAX;
    ProcessInput();
    EXPECT_EQ(Keyboard(0)->inactiveTimer[0], INT32_MAX);
}

TEST_F(InputTest, AButtonWaitingForAKeyTakesTheNextBindableKey)
{
    controller[2].buttonX.keyMap = -1;
    controller[4].select.keyMap  = -1;

    SKU::UpdateKeyState(GLFW_KEY_BACKSPACE); // no code: nothing is bound
    EXPECT_EQ(controller[2].buttonX.keyMap, -1);

    SKU::UpdateKeyState(GLFW_KEY_J);
    EXPECT_EQ(controller[2].buttonX.keyMap, 'J');
    EXPECT_EQ(controller[4].select.keyMap, 'J');
    EXPECT_EQ(SKU::keyState[1], 0u); // bound, not pressed by the capturing press
    SKU::ClearKeyState(GLFW_KEY_J);

    SKU::UpdateKeyState(GLFW_KEY_KP_5);
    EXPECT_EQ(controller[2].buttonX.keyMap, 'J'); // only the first key is taken
    SKU::UpdateKeyState(GLFW_KEY_J);
    EXPECT_EQ(SKU::keyState[1], (uint32)SKU::KEYSTATE_X);
    EXPECT_EQ(SKU::keyState[3], (uint32)SKU::KEYSTATE_SELECT);
}

TEST_F(InputTest, PunctuationKeysAreBoundAndDriveTheirButtons)
{
    // The second default map's start and select are the bracket keys.
    controller[2].start.keyMap  = 0xDB;
    controller[2].select.keyMap = 0xDD;
    SKU::UpdateKeyState(GLFW_KEY_LEFT_BRACKET);
    EXPECT_EQ(SKU::keyState[1], (uint32)SKU::KEYSTATE_START);
    SKU::UpdateKeyState(GLFW_KEY_RIGHT_BRACKET);
    SKU::ClearKeyState(GLFW_KEY_LEFT_BRACKET);
    EXPECT_EQ(SKU::keyState[1], (uint32)SKU::KEYSTATE_SELECT);

    // A button waiting for a key takes a punctuation key like any other.
    controller[1].buttonA.keyMap = -1;
    SKU::UpdateKeyState(GLFW_KEY_SEMICOLON);
    EXPECT_EQ(controller[1].buttonA.keyMap, 0xBA);
}

TEST_F(InputTest, AKeyTheWindowReportsReleasedDoesNotStayDown)
{
    controller[1].up.keyMap   = 0x26;
    controller[1].down.keyMap = 0x28;
    SKU::UpdateKeyState(GLFW_KEY_UP);
    SKU::UpdateKeyState(GLFW_KEY_DOWN);

    // No window: nothing to ask, the key events alone decide.
    ProcessInput();
    EXPECT_EQ(controller[0].up.down, 1u);

    // The window holds Down but lost Up (its release went to a window that is gone).
    fakeWindow.open                = true;
    fakeWindow.keys[GLFW_KEY_DOWN] = 1;
    ProcessInput();
    EXPECT_EQ(controller[0].up.down, 0u);
    EXPECT_EQ(controller[0].down.down, 1u);
    EXPECT_EQ(SKU::keyState[0], (uint32)SKU::KEYSTATE_DOWN);

    // A key held in the window but never announced is not a press: presses come from the events.
    fakeWindow.keys[GLFW_KEY_UP] = 1;
    ProcessInput();
    EXPECT_EQ(controller[0].up.down, 0u);
}

TEST_F(InputTest, TheMouseCursorIsPointZeroAndHidesAfterTwoSecondsIdle)
{
    videoSettings.viewportX      = 100.0f;
    videoSettings.viewportY      = 20.0f;
    videoSettings.viewportScaleX = 1.0f / 400.0f;
    videoSettings.viewportScaleY = 1.0f / 240.0f;
    fakeWindow.open              = true;
    fakeWindow.cursorX           = 300.75;
    fakeWindow.cursorY           = 140.5;

    ProcessInput();
    EXPECT_FLOAT_EQ(touchInfo.x[0], 0.5f);
    EXPECT_FLOAT_EQ(touchInfo.y[0], 0.5f);

    // The first frame saw the cursor arrive; from here on it rests.
    for (int32 f = 0; f < 119; ++f) ProcessInput();
    EXPECT_EQ(Keyboard(0)->cursorIdleFrames, 119);
    EXPECT_TRUE(fakeWindow.cursorHidden.empty());

    // A move below 120 idle frames keeps the count.
    fakeWindow.cursorX = 301.0;
    ProcessInput();
    EXPECT_EQ(Keyboard(0)->cursorIdleFrames, 119);
    ProcessInput();
    EXPECT_EQ(Keyboard(0)->cursorIdleFrames, 120);
    EXPECT_EQ(fakeWindow.cursorHidden, std::vector<bool32>{ 1 });
    for (int32 f = 0; f < 10; ++f) ProcessInput();
    EXPECT_EQ(Keyboard(0)->cursorIdleFrames, 121);
    EXPECT_EQ(fakeWindow.cursorHidden.size(), 1u);

    fakeWindow.cursorY = 10.0;
    ProcessInput();
    EXPECT_EQ(Keyboard(0)->cursorIdleFrames, 0);
    EXPECT_EQ(fakeWindow.cursorHidden, (std::vector<bool32>{ 1, 0 }));
    EXPECT_LT(touchInfo.y[0], 0.0f); // above the picture: not clamped

    // A cursor position beyond any pixel does not break the conversion.
    fakeWindow.cursorX = 1e300;
    fakeWindow.cursorY = -1e300;
    ProcessInput();
    EXPECT_GT(touchInfo.x[0], 1.0f);
}

// ---------------------------------------------------------------------------------------------------
// The per-frame pass and the slots
// ---------------------------------------------------------------------------------------------------

TEST_F(InputTest, EntryZeroMergesDevicesAndPressesOnlyWhenTheFirstGoesDown)
{
    controller[1].buttonA.keyMap = 'A';
    controller[2].buttonA.keyMap = 'K';
    SKU::UpdateKeyState(GLFW_KEY_A);
    ProcessInput();
    EXPECT_EQ(controller[0].buttonA.press, 1u);

    SKU::UpdateKeyState(GLFW_KEY_K); // a second keyboard joins the held button
    ProcessInput();
    EXPECT_EQ(controller[0].buttonA.press, 0u);
    EXPECT_EQ(controller[0].buttonA.down, 1u);

    SKU::ClearKeyState(GLFW_KEY_A);
    ProcessInput();
    EXPECT_EQ(controller[0].buttonA.down, 1u);
    SKU::ClearKeyState(GLFW_KEY_K);
    ProcessInput();
    EXPECT_EQ(controller[0].buttonA.down, 0u);
}

TEST_F(InputTest, AutoAssignBindsSlotsInPressOrderAndFillsThemFromTheNextFrame)
{
    controller[1].buttonB.keyMap = 'S';
    controller[2].buttonB.keyMap = 'L';

    SKU::UpdateKeyState(GLFW_KEY_S);
    ProcessInput();
    EXPECT_EQ(inputSlots[0], KeyboardID(0));
    EXPECT_EQ(inputSlotDevices[0], inputDeviceList[0]);
    EXPECT_EQ(Keyboard(0)->isAssigned, 1);
    EXPECT_TRUE(IsInputDeviceAssigned(KeyboardID(0)));
    EXPECT_EQ(controller[0].buttonB.press, 1u);
    EXPECT_EQ(controller[1].buttonB.down, 0u); // the pressing frame reaches entry 0 only
    EXPECT_EQ(inputSlots[1], INPUT_AUTOASSIGN);

    SKU::UpdateKeyState(GLFW_KEY_L);
    ProcessInput();
    EXPECT_EQ(controller[1].buttonB.press, 1u); // new to slot 1's entry
    EXPECT_EQ(inputSlots[1], KeyboardID(1));
    EXPECT_EQ(GetInputDeviceID(2), KeyboardID(1));
    EXPECT_EQ(inputSlots[2], INPUT_AUTOASSIGN);

    ProcessInput();
    EXPECT_EQ(controller[2].buttonB.press, 1u);
    EXPECT_EQ(controller[1].buttonB.press, 0u);
    EXPECT_EQ(controller[1].buttonB.down, 1u);
}

TEST_F(InputTest, SlotNumbersOutsideOneToFourAreIgnored)
{
    inputSlots[0] = KeyboardID(0);
    for (uint8 slot : { (uint8)0, (uint8)5, (uint8)255 }) {
        EXPECT_EQ(GetInputDeviceID(slot), 0u);
        EXPECT_FALSE(IsInputSlotAssigned(slot));
        EXPECT_EQ(InputSlotUnknown1(slot, 1, 2), 0);
        AssignInputSlotToDevice(slot, KeyboardID(3));
    }
    EXPECT_EQ(inputSlots[0], KeyboardID(0));
    for (int32 s = 1; s < 4; ++s) EXPECT_EQ(inputSlots[s], INPUT_AUTOASSIGN);
    EXPECT_EQ(Keyboard(3)->isAssigned, 0);
    EXPECT_EQ(GetInputSlotUnknown(9), 0xFFFF);
    EXPECT_EQ(GetInputDeviceUnknown(KeyboardID(0)), 0xFFFF);
}

TEST_F(InputTest, AssigningASlotByValue)
{
    struct Case {
        const char *what;
        uint32 id;
        uint32 slotAfter;
        uint8 keyboard0Assigned; // keyboard 0 held the slot before
        uint8 keyboard2Assigned;
        bool slotAssigned;
    };
    const Case cases[] = {
        { "unassign", INPUT_UNASSIGNED, INPUT_UNASSIGNED, 0, 0, false },
        { "auto-assign", INPUT_AUTOASSIGN, INPUT_AUTOASSIGN, 0, 0, true },
        { "disable", INPUT_NONE, INPUT_NONE, 1, 0, true },
        { "another device", KeyboardID(2), KeyboardID(2), 0, 1, true },
        { "the same device", KeyboardID(0), KeyboardID(0), 1, 0, true },
        { "unknown id", 0xABCDEF01, KeyboardID(0), 1, 0, true },
    };
    for (const Case &c : cases) {
        ResetInputSlotAssignments();
        AssignInputSlotToDevice(3, KeyboardID(0));
        ASSERT_EQ(inputSlotDevices[2], inputDeviceList[0]);
        AssignInputSlotToDevice(3, c.id);
        EXPECT_EQ(inputSlots[2], c.slotAfter) << c.what;
        EXPECT_EQ(Keyboard(0)->isAssigned, c.keyboard0Assigned) << c.what;
        EXPECT_EQ(Keyboard(2)->isAssigned, c.keyboard2Assigned) << c.what;
        EXPECT_EQ((bool)IsInputSlotAssigned(3), c.slotAssigned) << c.what;
        EXPECT_EQ(GetInputDeviceID(3), c.slotAfter) << c.what;
    }

    // A device that another slot still holds stays assigned when one slot moves away from it.
    ResetInputSlotAssignments();
    AssignInputSlotToDevice(1, KeyboardID(1));
    AssignInputSlotToDevice(2, KeyboardID(1));
    AssignInputSlotToDevice(1, KeyboardID(2));
    EXPECT_EQ(Keyboard(1)->isAssigned, 1);
    AssignInputSlotToDevice(2, KeyboardID(3));
    EXPECT_EQ(Keyboard(1)->isAssigned, 0);
}

TEST_F(InputTest, ResettingTheSlotsStopsAutoAssign)
{
    controller[1].buttonA.keyMap = 'A';
    AssignInputSlotToDevice(1, KeyboardID(0));
    ResetInputSlotAssignments();
    for (int32 s = 0; s < 4; ++s) {
        EXPECT_EQ(inputSlots[s], 0u);
        EXPECT_EQ(inputSlotDevices[s], nullptr);
        EXPECT_EQ(Keyboard(s)->isAssigned, 0);
    }
    SKU::UpdateKeyState(GLFW_KEY_A);
    ProcessInput();
    EXPECT_EQ(controller[0].buttonA.press, 1u);
    EXPECT_EQ(controller[1].buttonA.down, 0u);
    for (int32 s = 0; s < 4; ++s) EXPECT_EQ(inputSlots[s], 0u);
}

TEST_F(InputTest, ADisabledSlotFreezesWhileOthersResolve)
{
    controller[1].left.keyMap = 0x25;
    AssignInputSlotToDevice(1, KeyboardID(0));
    AssignInputSlotToDevice(2, KeyboardID(0));
    SKU::UpdateKeyState(GLFW_KEY_LEFT);
    ProcessInput();
    ASSERT_EQ(controller[2].left.press, 1u);

    AssignInputSlotToDevice(2, INPUT_NONE);
    SKU::ClearKeyState(GLFW_KEY_LEFT);
    for (int32 f = 0; f < 3; ++f) ProcessInput();
    EXPECT_EQ(controller[2].left.press, 1u);
    EXPECT_EQ(controller[2].left.down, 1u);
    EXPECT_EQ(controller[1].left.down, 0u);
    // An unassigned slot resolves to nothing held.
    AssignInputSlotToDevice(2, INPUT_UNASSIGNED);
    ProcessInput();
    EXPECT_EQ(controller[2].left.down, 0u);
    EXPECT_EQ(controller[2].left.press, 0u);
}

TEST_F(InputTest, FilteredDeviceIsTheMostRecentlyUsed)
{
    controller[3].buttonY.keyMap = 'Y';
    controller[3].start.keyMap   = 0x0D;
    for (int32 f = 0; f < 20; ++f) ProcessInput();
    // All idle alike: the earliest device wins the tie.
    EXPECT_EQ(GetFilteredInputDeviceID(0, 0, 0), KeyboardID(0));

    SKU::UpdateKeyState(GLFW_KEY_Y);
    ProcessInput();
    EXPECT_EQ(GetFilteredInputDeviceID(0, 0, 0), KeyboardID(2));
    EXPECT_EQ(GetFilteredInputDeviceID(1, 0, 0), KeyboardID(0)); // Y is no confirm
    EXPECT_EQ(GetFilteredInputDeviceID(7, 0, 0), KeyboardID(0)); // any true value picks the confirm timer

    AssignInputSlotToDevice(1, KeyboardID(2));
    EXPECT_EQ(GetFilteredInputDeviceID(0, 1, 0), KeyboardID(0));
    EXPECT_EQ(GetFilteredInputDeviceID(0, 0, 0), KeyboardID(2));

    // A limit never hides the best device, however long it has been idle.
    ResetInputSlotAssignments();
    while (inputDeviceCount > 1) RemoveInputDevice(inputDeviceList[1]);
    for (int32 f = 0; f < 500; ++f) ProcessInput();
    EXPECT_EQ(GetFilteredInputDeviceID(0, 1, 10), KeyboardID(0));
    AssignInputSlotToDevice(1, KeyboardID(0));
    EXPECT_EQ(GetFilteredInputDeviceID(0, 1, 10), 0u);
}

TEST_F(InputTest, DimTimerRestartsOnInputOrTouchAndStopsAtTheLimit)
{
    videoSettings.dimLimit = 5;
    for (int32 f = 0; f < 8; ++f) ProcessInput();
    EXPECT_EQ(videoSettings.dimTimer, 5u);

    controller[1].select.keyMap = 0x09;
    SKU::UpdateKeyState(GLFW_KEY_TAB);
    ProcessInput();
    EXPECT_EQ(videoSettings.dimTimer, 0u);
    ProcessInput(); // held, no new input
    EXPECT_EQ(videoSettings.dimTimer, 1u);

    touchInfo.count   = 1;
    touchInfo.down[0] = 1;
    ProcessInput();
    EXPECT_EQ(videoSettings.dimTimer, 0u);
}

TEST_F(InputTest, DeviceCreationStopsAtAFullList)
{
    for (int32 n = 4; n < INPUTDEVICE_COUNT; ++n) ASSERT_NE(SKU::InitKeyboardDevice(0x1000 + n), nullptr);
    EXPECT_EQ(inputDeviceCount, INPUTDEVICE_COUNT);
    EXPECT_EQ(SKU::InitKeyboardDevice(0x2000), nullptr);
    EXPECT_EQ(SKU::InitGLFWInputDevice(0x2001, 3), nullptr);
    for (int32 f = 0; f < 3; ++f) ProcessInput(); // every position walks without a fault
}

} // namespace
