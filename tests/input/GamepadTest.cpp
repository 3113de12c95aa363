/*
 * Checks the gamepad half of the input layer by swapping its window-system table for fake
 * joysticks held in a plain array. A test edits the fakes, then either runs the start-up scan or
 * queues a connect or disconnect event, and a later input pass turns the fake state into
 * controller, stick and trigger entries. The fakes, the mapping counters and the input layer's
 * tables are globals shared by the tests, so the fixture resets or restores them around each one.
 * Entry 0 of those tables merges the pads, while entry n belongs to slot n, whose records sit at
 * index n - 1 of the slot arrays.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace Zelk;

namespace
{

// Fake joysticks behind the input layer's window-system table.
struct FakePad {
    bool present = false;
    // Separate from `present`, because a joystick can be plugged in without counting as a gamepad;
    // such a one must get no device.
    bool gamepad = false;
    const char *name = nullptr; // the gamepad name
    SKU::GamepadState state = {};
    bool dropOnRead = false; // the pad vanishes inside its own state read, as a real one can
};

// Indexed by joystick number. GLFW_JOYSTICK_LAST is itself a valid number (15), hence the + 1 for
// 16 entries.
FakePad pads[GLFW_JOYSTICK_LAST + 1];
std::string mappingsSeen;
int32 mappingCalls  = 0;
// What the fake answers when mappings are handed over; a test sets 0 to play a refusal.
int32 mappingResult = 1;

// Guards the array index, since tests also announce numbers such as -1 and 16.
bool ValidPad(int32 j) { return j >= 0 && j <= GLFW_JOYSTICK_LAST; }
int32 PadIsGamepad(int32 j) { return ValidPad(j) && pads[j].present && pads[j].gamepad; }
// Answers for a joystick that is no gamepad too, unlike PadName, so the start-up log can name both
// kinds.
const char *PadJoystickName(int32 j) { return ValidPad(j) && pads[j].present ? "Fake Stick" : nullptr; }
const char *PadName(int32 j) { return PadIsGamepad(j) ? pads[j].name : nullptr; }
int32 PadState(int32 j, SKU::GamepadState *state)
{
    // Cleared before any early return, so a failed read hands back zeros and not the caller's old
    // contents.
    memset(state, 0, sizeof(*state));
    if (!PadIsGamepad(j))
        return 0;
    if (pads[j].dropOnRead) {
        pads[j].present = false;
        // Only queues the loss, as a window-system callback would. The device stays listed until
        // the queued events are applied, so the pass that is reading it can finish its walk.
        SKU::QueueJoystickEvent(j, GLFW_DISCONNECTED);
        return 0;
    }
    *state = pads[j].state;
    return 1;
}
int32 PadMappings(const char *text)
{
    ++mappingCalls;
    mappingsSeen = text;
    return mappingResult;
}
int32 NoKey(int32) { return -1; }
bool32 NoCursor(double *, double *) { return false; }
void NoCursorMode(bool32) {}

// Filled by position, so the order must follow the members of InputBackend.
const SKU::InputBackend padBackend = { PadIsGamepad, PadJoystickName, PadName, PadState, PadMappings, NoKey, NoCursor, NoCursorMode };

// Rebuilds the id the input layer gives a joystick: the hash of its device name, "GLFWDevice3" for
// joystick 3. If that naming changes, Pad() finds nothing and the slot assignments here miss.
uint32 PadID(int32 joystick)
{
    char name[0x20];
    snprintf(name, sizeof(name), "GLFWDevice%d", joystick);
    uint32 id = 0;
    GenerateHashCRC(&id, name);
    return id;
}

struct GamepadTest : ::testing::Test {
    static bool ownsPools;

    ZelkTest::SavedGlobals saved;
    // Must stay above `dir`, which is initialised from it; members are initialised in declaration
    // order.
    ZelkTest::UserFolder folder{ "pad" };
    std::string dir = folder.path;

    // The mapping file is read through the temporary pool.
    static void SetUpTestSuite()
    {
        // The pools are set up, and later released, here only if nobody did so before; otherwise
        // they belong to someone else and must outlive this suite.
        ownsPools = !dataStorage[DATASET_TMP].memory;
        if (ownsPools)
            InitStorage();
    }
    static void TearDownTestSuite()
    {
        if (ownsPools)
            ReleaseStorage();
    }

    void SetUp() override
    {
        // Has to run before the resets below, or the cleared values would be what TearDown puts
        // back.
        saved.Save(controller, stickL, stickR, triggerL, triggerR, inputSlots, videoSettings, touchInfo, SKU::inputBackend,
                   engineDebugMode, useDataPack);

        for (FakePad &pad : pads) pad = FakePad();
        mappingsSeen.clear();
        mappingCalls      = 0;
        mappingResult     = 1;
        // In place before a test calls InitInputDevices, so that the start-up scan sees the fakes
        // and not the machine's real joysticks.
        SKU::inputBackend = padBackend;
        memset(controller, 0, sizeof(controller));
        memset(stickL, 0, sizeof(stickL));
        memset(stickR, 0, sizeof(stickR));
        memset(triggerL, 0, sizeof(triggerL));
        memset(triggerR, 0, sizeof(triggerR));
        memset(&touchInfo, 0, sizeof(touchInfo));
        videoSettings.dimTimer = 0;
        videoSettings.dimLimit = 1000;
    }

    // Devices go first, while the fake backend is still installed; the saved globals, the backend
    // among them, come back last. The loop removes the head until the list is empty, which relies
    // on removal closing the list up.
    void TearDown() override
    {
        while (inputDeviceList[0]) RemoveInputDevice(inputDeviceList[0]);
        for (InputDevice *&device : inputSlotDevices) device = nullptr;
        SKU::ApplyJoystickEvents(); // nothing left over for the next test
        memset(SKU::keyState, 0, sizeof(SKU::keyState));
        saved.Restore();
    }

    // Changes the fake alone and queues nothing. The pad is noticed by the start-up scan, or later
    // through a connect event.
    static void Plug(int32 joystick, const char *name)
    {
        pads[joystick].present = true;
        pads[joystick].gamepad = true;
        pads[joystick].name    = name;
    }

    // The pad is plugged before the event is applied, because a connect event for a joystick that
    // is not a gamepad at that moment creates no device.
    static void Connect(int32 joystick, const char *name)
    {
        Plug(joystick, name);
        SKU::QueueJoystickEvent(joystick, GLFW_CONNECTED);
        ProcessInputDevices();
    }

    static void Disconnect(int32 joystick)
    {
        // Enough to stop the pad counting as a gamepad, since PadIsGamepad wants both flags; the
        // name and state stay for a later return.
        pads[joystick].present = false;
        SKU::QueueJoystickEvent(joystick, GLFW_DISCONNECTED);
        ProcessInputDevices();
    }

    // Returns the first listed device with the joystick's id, or null. With two devices under one
    // id, the earlier in the list wins.
    static SKU::InputDeviceGLFW *Pad(int32 joystick)
    {
        for (InputDevice *device : inputDeviceList) {
            if (device && device->id == PadID(joystick))
                return static_cast<SKU::InputDeviceGLFW *>(device);
        }
        return nullptr;
    }

    std::string LogText()
    {
        // `dir` is joined without a separator, so it has to end in one. A log that does not exist
        // reads as an empty string.
        std::ifstream file(dir + "log.txt");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};
bool GamepadTest::ownsPools = false;

TEST_F(GamepadTest, StartUpCreatesADeviceForEachGamepadOfTheFirstFifteen)
{
    Plug(0, "Pad A");
    pads[2].present = true; // a joystick that is no gamepad
    Plug(5, "Pad B");
    Plug(15, "Pad C"); // beyond the start-up scan
    engineDebugMode = 1;
    InitInputDevices();

    // Four entries that are not pads come first, so pads start at index 4: 4 + 2 = 6. Joystick 2
    // is present but adds none, and 15 lies outside the scan of 0 to 14.
    ASSERT_EQ(inputDeviceCount, 6);
    EXPECT_EQ(inputDeviceList[4], Pad(0));
    EXPECT_EQ(inputDeviceList[5], Pad(5));
    EXPECT_EQ(Pad(0)->joystickID, 0);
    EXPECT_EQ(Pad(5)->joystickID, 5);
    EXPECT_EQ(Pad(5)->active, 1);
    EXPECT_EQ(Pad(15), nullptr);

    std::string log = LogText();
    EXPECT_NE(log.find("[GLFW] joystick 0 is 'Fake Stick', isGamepad 1"), std::string::npos) << log;
    EXPECT_NE(log.find("[GLFW] joystick 2 is 'Fake Stick', isGamepad 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("joystick 15"), std::string::npos) << log;
    // Only slots that hold a joystick are named.
    EXPECT_EQ(log.find("joystick 1 "), std::string::npos) << log;
    EXPECT_EQ(log.find("'(null)'"), std::string::npos) << log;
}

TEST_F(GamepadTest, TheNameDecidesTheTypeAndTheFaceButtonLayout)
{
    struct Case {
        const char *name;
        uint32 type;
        int32 swap;
    };
    // Rows with two known words pin which word wins. The lower-case row expects the same type as
    // the generic and null names, so it cannot tell a match from the fallback.
    const Case cases[] = {
        { "Xbox Pad", 0x00050201, 0 },     { "Pad PS4", 0x00050202, 0 },   { "PS5 Pad", 0x00050202, 0 },
        { "Nintendo Pad", 0x00050208, 1 }, { "Switch", 0x00050208, 1 },    { "Belmor Pad", 0x00050203, 0 },
        { "Xbox Switch", 0x00050201, 0 },  { "xbox pad", 0x00050201, 0 },  { "Pad Belmor PS4", 0x00050202, 0 },
        { "Generic Pad", 0x00050201, 0 },  { nullptr, 0x00050201, 0 },
    };
    InitInputDevices();
    for (const Case &c : cases) {
        Plug(1, c.name);
        SKU::InputDeviceGLFW *device = SKU::InitGLFWInputDevice(PadID(1), 1);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->gamepadType, c.type) << (c.name ? c.name : "(no name)");
        EXPECT_EQ(device->swapFaceButtons, c.swap) << (c.name ? c.name : "(no name)");
        EXPECT_EQ(GetInputDeviceType(PadID(1)), (int32)c.type);
        // All rows share one id, so the device must go before the next row looks its type up by
        // that id.
        RemoveInputDevice(device);
    }
}

TEST_F(GamepadTest, ButtonsSticksAndTriggersFillTheSlotEntry)
{
    Plug(0, "Pad");
    InitInputDevices();
    AssignInputSlotToDevice(2, PadID(0));

    SKU::GamepadState &s = pads[0].state;
    // By expected result: 0 is A, 2 is X, 7 is start, 11 and 12 are up and right, 9 is the left
    // stick's button and 4 is the left bumper.
    for (int32 b : { 0, 2, 7, 11, 12, 9, 4 }) s.buttons[b] = 1;
    s.axes[0] = -0.5f; // left stick left
    s.axes[1] = 0.5f;  // left stick pushed down
    s.axes[2] = 0.31f; // right stick right
    s.axes[3] = 0.5f;  // right stick pushed down
    s.axes[4] = -1.0f; // left trigger at rest
    s.axes[5] = 0.3f;  // as a float, just beyond 0.3
    ProcessInput();

    // The pad is assigned to slot 2, so the same values must show in entry 2 and in the merged
    // entry 0.
    for (int32 entry : { 0, 2 }) {
        const ControllerState &c = controller[entry];
        EXPECT_EQ(c.buttonA.press, 1u);
        EXPECT_EQ(c.buttonX.press, 1u);
        EXPECT_EQ(c.start.press, 1u);
        EXPECT_EQ(c.up.press, 1u);
        EXPECT_EQ(c.right.press, 1u);
        // Or-ing the flags tests several at once: the sum is 0 only if none of them is set.
        EXPECT_EQ(c.buttonB.press | c.buttonY.press | c.select.press | c.down.press | c.left.press, 0u);
        EXPECT_EQ(c.buttonC.press | c.buttonZ.press, 0u);

        EXPECT_EQ(stickL[entry].stickButton.press, 1u);
        EXPECT_EQ(stickL[entry].left.press, 1u);
        EXPECT_EQ(stickL[entry].down.press, 1u); // up is positive on the left stick
        EXPECT_EQ(stickL[entry].up.press | stickL[entry].right.press, 0u);
        EXPECT_FLOAT_EQ(stickL[entry].hDelta, -0.5f);
        // The left stick's vertical axis is negated: 0.5 in gives -0.5 out. The right stick's 0.5
        // below stays 0.5.
        EXPECT_FLOAT_EQ(stickL[entry].vDelta, -0.5f);

        EXPECT_EQ(stickR[entry].right.press, 1u);
        EXPECT_EQ(stickR[entry].up.press, 1u); // taken as reported: down is positive
        EXPECT_EQ(stickR[entry].down.press | stickR[entry].stickButton.press, 0u);
        EXPECT_FLOAT_EQ(stickR[entry].vDelta, 0.5f);

        EXPECT_EQ(triggerL[entry].bumper.press, 1u);
        EXPECT_FLOAT_EQ(triggerL[entry].bumperDelta, 1.0f);
        EXPECT_EQ(triggerL[entry].trigger.press, 0u);
        // Triggers are passed on in their raw range, where rest is -1 and not 0.
        EXPECT_FLOAT_EQ(triggerL[entry].triggerDelta, -1.0f);
        EXPECT_EQ(triggerR[entry].bumper.press, 0u);
        EXPECT_FLOAT_EQ(triggerR[entry].bumperDelta, 0.0f);
        // 0.3f is stored as about 0.3000000119, so it passes a limit of 0.3 and presses, while the
        // 0.29f used further down does not.
        EXPECT_EQ(triggerR[entry].trigger.press, 1u);
        EXPECT_FLOAT_EQ(triggerR[entry].triggerDelta, 0.3f);
    }
    // Slot 1 has no pad, so its entry keeps the zeros from SetUp.
    EXPECT_EQ(controller[1].buttonA.down, 0u);
    EXPECT_EQ(triggerL[1].bumperDelta, 0.0f);

    // Held: down stays, press goes; the analogue values keep coming.
    s.axes[4] = 0.29f;
    ProcessInput();
    EXPECT_EQ(controller[2].buttonA.press, 0u);
    EXPECT_EQ(controller[2].buttonA.down, 1u);
    EXPECT_EQ(triggerL[2].trigger.down, 0u);
    EXPECT_FLOAT_EQ(triggerL[2].triggerDelta, 0.29f);
}

// The swap works in pairs: button 0 reports B instead of A, and button 3 reports X instead of Y.
TEST_F(GamepadTest, ASwappedPadReportsTheBottomButtonAsB)
{
    Plug(0, "Nintendo Pad");
    InitInputDevices();
    pads[0].state.buttons[0] = 1; // bottom
    pads[0].state.buttons[3] = 1; // top
    ProcessInput();
    EXPECT_EQ(controller[0].buttonB.press, 1u);
    EXPECT_EQ(controller[0].buttonX.press, 1u);
    EXPECT_EQ(controller[0].buttonA.press | controller[0].buttonY.press, 0u);
}

TEST_F(GamepadTest, InEntryZeroTheLastPadWritesTheAnalogueValues)
{
    Plug(0, "Pad");
    Plug(1, "Pad");
    InitInputDevices();
    pads[0].state.axes[0]    = 0.8f;
    pads[0].state.buttons[5] = 1;
    pads[1].state.axes[0]    = -0.2f;
    ProcessInput();
    // Pad 0 wrote 0.8 first, then pad 1 overwrote it with -0.2. The `right` press from the 0.8
    // survives, so direction and value can disagree in entry 0.
    EXPECT_FLOAT_EQ(stickL[0].hDelta, -0.2f);
    EXPECT_EQ(stickL[0].right.press, 1u); // directions still merge
    // The bumper press the first pad left in the entry counts for the second pad's delta too.
    EXPECT_FLOAT_EQ(triggerR[0].bumperDelta, 1.0f);

    // Nobody writes the values any more: they keep the last ones.
    Disconnect(0);
    Disconnect(1);
    ProcessInput();
    EXPECT_FLOAT_EQ(stickL[0].hDelta, -0.2f);
    // Unlike the analogue values, the buttons are worked out afresh in each pass, so they drop
    // once no pad holds them.
    EXPECT_EQ(stickL[0].right.down, 0u);
}

TEST_F(GamepadTest, AnyChangeOfThePadIsNewInputAndAOrStartRestartTheConfirmTimer)
{
    Plug(0, "Pad");
    InitInputDevices();
    SKU::InputDeviceGLFW *pad = Pad(0);
    // Three passes without a change bring both idle counters to 3.
    for (int32 f = 0; f < 3; ++f) ProcessInput();
    EXPECT_EQ(pad->anyPress, 0);
    EXPECT_EQ(pad->inactiveTimer[0], 3);

    pads[0].state.axes[2] = 0.01f; // noise counts
    ProcessInput();
    EXPECT_EQ(pad->anyPress, 1);
    EXPECT_EQ(pad->inactiveTimer[0], 0);
    // Axis noise clears counter 0 alone; counter 1 runs on from 3 to 4, because it waits for a
    // change of the confirming buttons.
    EXPECT_EQ(pad->inactiveTimer[1], 4);
    EXPECT_EQ(inputSlots[0], PadID(0)); // and takes the first open slot

    pads[0].state.buttons[7] = 1;
    ProcessInput();
    EXPECT_EQ(pad->inactiveTimer[1], 0);
    ProcessInput();
    // A button that is merely held is no change, so the second pass sees no new input and counter
    // 1 starts again at 1.
    EXPECT_EQ(pad->anyPress, 0);
    EXPECT_EQ(pad->inactiveTimer[1], 1);
    pads[0].state.buttons[7] = 0; // releasing start is a change of start too
    ProcessInput();
    EXPECT_EQ(pad->inactiveTimer[1], 0);
    EXPECT_EQ(pad->anyPress, 1);
}

TEST_F(GamepadTest, ConnectionsTakeEffectBetweenPasses)
{
    InitInputDevices();
    Plug(3, "Pad");
    SKU::QueueJoystickEvent(3, GLFW_CONNECTED);
    // Queueing by itself creates nothing; the device appears when ProcessInputDevices applies the
    // event.
    EXPECT_EQ(Pad(3), nullptr);
    ProcessInputDevices();
    ASSERT_NE(Pad(3), nullptr);
    EXPECT_EQ(Pad(3)->joystickID, 3);
    EXPECT_EQ(inputDeviceCount, 5);

    // A joystick that is no gamepad brings no device.
    pads[4].present = true;
    SKU::QueueJoystickEvent(4, GLFW_CONNECTED);
    ProcessInputDevices();
    EXPECT_EQ(inputDeviceCount, 5);

    // Connected and gone again before the pass: nothing is left behind.
    Plug(6, "Pad");
    SKU::QueueJoystickEvent(6, GLFW_CONNECTED);
    pads[6].present = false;
    SKU::QueueJoystickEvent(6, GLFW_DISCONNECTED);
    ProcessInputDevices();
    EXPECT_EQ(Pad(6), nullptr);

    // The same joystick announced twice keeps one device.
    SKU::QueueJoystickEvent(3, GLFW_CONNECTED);
    ProcessInputDevices();
    EXPECT_EQ(inputDeviceCount, 5);

    // Joystick numbers the window system never uses are ignored.
    SKU::QueueJoystickEvent(-1, GLFW_CONNECTED);
    // 16 is one past GLFW_JOYSTICK_LAST, the first number beyond the valid range.
    SKU::QueueJoystickEvent(16, GLFW_CONNECTED);
    ProcessInputDevices();
    EXPECT_EQ(inputDeviceCount, 5);
}

TEST_F(GamepadTest, APadLostDuringTheWalkIsRemovedAfterItAndTakesItsSlotBackOnReturn)
{
    Plug(0, "Pad");
    Plug(1, "Pad");
    InitInputDevices();
    AssignInputSlotToDevice(1, PadID(0));
    AssignInputSlotToDevice(2, PadID(1));
    pads[1].state.buttons[7] = 1;
    pads[0].dropOnRead       = true;

    // Pad 0's read fails and queues its disconnect, then pad 1 is read in the same walk. Removal
    // at once would shift pad 1 down under the loop, so it waits until the walk is over, leaving 4
    // + 1 = 5 devices.
    ProcessInput();
    EXPECT_EQ(controller[0].start.press, 1u); // the pad after it still reported in this pass
    EXPECT_EQ(controller[2].start.press, 1u);
    ASSERT_EQ(inputDeviceCount, 5);
    EXPECT_EQ(Pad(0), nullptr);
    EXPECT_EQ(inputDeviceList[4], Pad(1)); // the list closed up
    EXPECT_EQ(inputDeviceList[5], nullptr);
    // The id stays in the slot while the device pointer is cleared; the kept id is what lets the
    // returning pad reclaim slot 1.
    EXPECT_EQ(inputSlots[0], PadID(0)); // the slot waits for the pad
    EXPECT_EQ(inputSlotDevices[0], nullptr);
    EXPECT_EQ(GetInputDeviceType(PadID(0)), 0x200);

    // Cleared before the pad returns, or its next state read would drop it again.
    pads[0].dropOnRead       = false;
    pads[0].state.buttons[0] = 1;
    Connect(0, "Pad");
    ASSERT_NE(Pad(0), nullptr);
    EXPECT_EQ(inputSlotDevices[0], Pad(0));
    EXPECT_EQ(Pad(0)->isAssigned, 1);
    ProcessInput();
    EXPECT_EQ(controller[1].buttonA.press, 1u);
    EXPECT_EQ(controller[2].buttonA.press, 0u);
}

TEST_F(GamepadTest, NoSlotKeepsADeviceThatWasRemoved)
{
    Plug(0, "Pad");
    InitInputDevices();
    AssignInputSlotToDevice(1, PadID(0));
    AssignInputSlotToDevice(1, INPUT_AUTOASSIGN); // the slot keeps the device object
    // The device no longer counts as assigned, yet the slot still points at it, so removal cannot
    // rely on this flag to find slots to clear.
    EXPECT_EQ(Pad(0)->isAssigned, 0);
    EXPECT_EQ(InputSlotUnknown1(1, 1, 2), 0);

    Disconnect(0);
    // A pointer left here would dangle, and the slot calls below would reach a removed device.
    EXPECT_EQ(inputSlotDevices[0], nullptr);
    EXPECT_EQ(InputSlotUnknown1(1, 1, 2), 0);
    EXPECT_EQ(InputSlotUnknown2(1, 1, 2), 0);
    EXPECT_EQ(InputDeviceUnknown1(PadID(0), 1, 2), 0);
}

TEST_F(GamepadTest, ASlotFallsBackToAnotherDeviceWithItsID)
{
    Plug(0, "Pad");
    Plug(1, "Pad");
    InitInputDevices();
    // A second device under the same id (as a game's own naming could give).
    SKU::InputDeviceGLFW *twin = SKU::InitGLFWInputDevice(PadID(0), 1);
    ASSERT_NE(twin, nullptr);
    AssignInputSlotToDevice(3, PadID(0));
    ASSERT_EQ(inputSlotDevices[2], Pad(0));
    // The start-up device is listed ahead of the twin, so both the lookup and the slot settle on
    // it.
    ASSERT_NE(Pad(0), twin);

    RemoveInputDevice(Pad(0));
    EXPECT_EQ(inputSlotDevices[2], twin);
    RemoveInputDevice(nullptr);
    SKU::InputDeviceGLFW stranger{};
    RemoveInputDevice(&stranger); // not listed: nothing happens
    // Four fixed entries, two pads and the twin make 7; one removal leaves 6, and neither the null
    // nor the unlisted device changes that.
    EXPECT_EQ(inputDeviceCount, 6);
}

TEST_F(GamepadTest, MappingsComeFromTheUserFolder)
{
    const std::string text = "03000000aa00000000000000000000,Test Pad,a:b0,b:b1,platform:Linux,\n"
                             "03000000bb00000000000000000000,Other Pad,a:b1,platform:Linux,\n";
    {
        // The inner block closes the stream, so the text is on disk before start-up reads it.
        // Binary mode keeps the file's size equal to text.size(), which the log check below
        // depends on.
        std::ofstream file(dir + "gamecontrollerdb.txt", std::ios::binary);
        file << text;
    }
    useDataPack = 1; // the user's own file even while the game runs from a data pack
    InitInputDevices();
    EXPECT_EQ(mappingCalls, 1);
    EXPECT_EQ(mappingsSeen, text);

    engineDebugMode = 1;
    // The text is still handed over, but the fake now refuses it, which should add the failure
    // line after the size line.
    mappingResult   = 0;
    InitInputDevices();
    std::string log = LogText();
    EXPECT_NE(log.find("[GLFW] gamecontrollerdb size " + std::to_string(text.size()) + ": 03000000aa"), std::string::npos) << log;
    EXPECT_NE(log.find("[GLFW] failed to load from gamecontrollerdb"), std::string::npos) << log;

    // Without the file nothing reaches the window system.
    std::filesystem::remove(dir + "gamecontrollerdb.txt");
    mappingCalls = 0;
    InitInputDevices();
    EXPECT_EQ(mappingCalls, 0);

    // A folder under that name is no file.
    std::filesystem::create_directory(dir + "gamecontrollerdb.txt");
    // The name exists but cannot be read as a file, so start-up must behave as if it were absent
    // and hand nothing over.
    InitInputDevices();
    EXPECT_EQ(mappingCalls, 0);
}

} // namespace
