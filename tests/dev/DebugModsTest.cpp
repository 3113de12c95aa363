// The developer menu's mods page and the main page's "Mods" item, on a mods folder of the test's own,
// and what mod loading and a reload show while they block the main loop.
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"
#include "scene/Scene.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include "dev/ModTestFixture.hpp"
#include "dev/DebugLocal.hpp"
#include "dev/DrawnText.hpp"
#include "support/SavedGlobals.hpp"

using namespace Zelk;
using namespace ZelkTest;

namespace
{

typedef ButtonState ControllerState::*Button;

// On a 424 x 240 first screen, centre (212, 120), black.
struct DevMenuModsTest : ModScreenFixture {
    SavedGlobals padState{ controller[0] };

    void TearDown() override
    {
        padState.Restore();
        ModScreenFixture::TearDown();
    }

    // What each presented frame shows: the loading box's two lines and the status line, in white, and
    // the top-left corner of the progress area.
    struct Shown {
        DrawnTexts title, subtitle, status;
        uint16 progressCorner;
    };
    std::vector<Shown> shown;
    // Each present takes a quarter of a second of the device's clock, as slow work would, so the
    // progress drawing presents every step it draws.
    void RecordPresentedFrames()
    {
        testDevice.onFlip = [this] {
            shown.push_back({ TextsAt(cy - 16, 0xFFFFFF), TextsAt(cy - 4, 0xFFFFFF), TextsAt(cy + 20, 0xFFFFFF),
                              ScreenPixel(cx - 112, cy + 16) });
            testDevice.clock += 0.25;
        };
    }
    std::vector<DrawnTexts> StatusLines() const
    {
        std::vector<DrawnTexts> lines;
        for (const Shown &frame : shown) lines.push_back(frame.status);
        return lines;
    }
    static DrawnTexts Centred(const std::string &text) { return { { CentredAt(cx, text), text } }; }
    static constexpr int32 cx = 212, cy = 120;

    static void Frame(std::initializer_list<Button> presses, std::initializer_list<Button> held = {})
    {
        memset(&controller[0], 0, sizeof(controller[0]));
        for (Button b : presses) (controller[0].*b).down = (controller[0].*b).press = true;
        for (Button b : held) (controller[0].*b).down = true;
        devMenu.state();
    }

    ModInfo Listed(const char *folder, bool active)
    {
        Mod(folder, std::string("Name=") + folder + "\n");
        ModInfo mod = MakeMod(folder, active);
        mod.name = folder;
        mod.path = dir + "mods/" + folder;
        return mod;
    }

    void OpenOnModsPage()
    {
        engine.version = 5;
        sceneInfo.state = STATE_RUNNING;
        OpenDevMenu();
        DevMenu_SetPage(DevMenu_ModsMenu, 0);
        devMenu.scrollPos = 0;
        devMenu.modsChanged = false;
    }
};

} // namespace

TEST_F(DevMenuModsTest, TheMainPageOffersModsOnlyWhenThereAreSome)
{
    engine.version = 5;
    sceneInfo.state = STATE_RUNNING;
    OpenDevMenu();
    devMenu.selection = 4;
    Frame({ &ControllerState::buttonA });
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu) << "no mods: the page stays";

    // A mod folder that appeared since start-up is found and listed.
    Mod("Fresh", "Name=Fresh Mod\n");
    Frame({ &ControllerState::buttonA });
    EXPECT_EQ(devMenu.state, DevMenu_ModsMenu);
    EXPECT_EQ(Order(), (std::vector<std::string>{ "Fresh:N" }));
    CloseDevMenu();
}

TEST_F(DevMenuModsTest, ToggleCarryAndBackWithAndWithoutAChange)
{
    modList = { Listed("One", true), Listed("Two", false), Listed("Three", false) };

    // Back with nothing changed still writes the list and keeps the generation.
    OpenOnModsPage();
    Frame({ &ControllerState::buttonB });
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
    EXPECT_EQ(devMenu.selection, 4);
    EXPECT_EQ(Read("mods/modconfig.ini"), "[Mods]\nOne=y\nTwo=n\nThree=n\n");
    EXPECT_EQ(engine.version, 5);
    EXPECT_FALSE(devMenu.modsChanged);
    EXPECT_EQ(testDevice.flips, 0);

    // Right toggles the mod selected, like start, left and the confirm button.
    OpenOnModsPage();
    Frame({ &ControllerState::down });
    Frame({ &ControllerState::right });
    EXPECT_EQ(Order(), (std::vector<std::string>{ "One:Y", "Two:Y", "Three:N" }));
    EXPECT_TRUE(devMenu.modsChanged);
    Frame({ &ControllerState::start });
    Frame({ &ControllerState::left });
    EXPECT_EQ(Order(), (std::vector<std::string>{ "One:Y", "Two:Y", "Three:N" }));

    // Held C carries the selected mod two places down; the others keep their order.
    Frame({ &ControllerState::up });
    Frame({ &ControllerState::down }, { &ControllerState::buttonC });
    Frame({ &ControllerState::down }, { &ControllerState::buttonC });
    EXPECT_EQ(Order(), (std::vector<std::string>{ "Two:Y", "Three:N", "One:Y" }));
    EXPECT_EQ(devMenu.selection, 2);

    // Back after a change: saved in the new order (active first), "Reloading mods..." presented, the
    // change applied; the flag stays for the reload when the menu closes.
    Frame({ &ControllerState::buttonB });
    EXPECT_EQ(Read("mods/modconfig.ini"), "[Mods]\nTwo=y\nOne=y\nThree=n\n");
    EXPECT_EQ(testDevice.flips, 1);
    bool titled = false;
    for (const std::string &call : testDevice.calls) titled |= call.rfind("Title:", 0) == 0;
    EXPECT_TRUE(titled) << "the change was applied";
    EXPECT_TRUE(devMenu.modsChanged);
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
    EXPECT_EQ(devMenu.selection, 4);
    CloseDevMenu();
}

TEST_F(DevMenuModsTest, AnEmptyListIgnoresEverythingButBack)
{
    OpenOnModsPage();
    Frame({ &ControllerState::down });
    Frame({ &ControllerState::right }, { &ControllerState::buttonC });
    EXPECT_FALSE(devMenu.modsChanged);
    EXPECT_EQ(devMenu.selection, 0);
    Frame({ &ControllerState::buttonB });
    EXPECT_EQ(devMenu.state, DevMenu_MainMenu);
    CloseDevMenu();
}

TEST_F(DevMenuModsTest, LeavingAfterAChangeShowsReloadingModsOverThePage)
{
    modList = { Listed("One", true), Listed("Two", false) };
    OpenOnModsPage();
    Frame({ &ControllerState::down });
    Frame({ &ControllerState::right });

    DrawnTexts warning, title;
    testDevice.onFlip = [&] {
        if (testDevice.flips == 1) {
            warning = TextsAt(cy - 56, DEVMENU_WARNING_COLOUR);
            title = TextsAt(cy - 68, DEVMENU_TEXT_COLOUR);
        }
    };
    Frame({ &ControllerState::buttonB });
    EXPECT_EQ(testDevice.flips, 1);
    EXPECT_EQ(warning, Centred("Reloading mods..."));
    EXPECT_EQ(title, Centred("MANAGE MODS")) << "drawn over the page of this frame";
    CloseDevMenu();
}

TEST_F(DevMenuModsTest, LoadingAModShowsItsBoxItsStatusAndItsProgress)
{
    Mod("Alpha", "Name=Alpha\nLogicFile=Logic.so\nConfigFile=Extra.ini\n");
    CopyLibrary("zelk_mod_valid", "mods/Alpha/Logic.so");
    Write("mods/Alpha/modSettings.ini", "[Options]\nSpeed = 2\n");
    Write("mods/Alpha/Extra.ini", "[Tuning]\nGravity=3\n");
    Write("mods/modconfig.ini", "[Mods]\nAlpha=y\n");
    RecordPresentedFrames();

    LoadMods(false, false);

    // Four files in the folder (mod.ini, the library and the two settings files): each one is a whole
    // percent more, so each is drawn.
    const std::vector<DrawnTexts> expected = {
        Centred("Parsing INI..."), Centred("Scanning mod folder..."), Centred("Getting count..."),
        Centred("1/4"), Centred("2/4"), Centred("3/4"), Centred("4/4"),
        {}, // the progress area cleared to the box colour when the count is done
        Centred("Starting logic Logic.so..."), Centred("Reading settings..."), Centred("Reading config Extra.ini..."),
        Centred("Saving config..."),
        {}, // the closing box
    };
    EXPECT_EQ(StatusLines(), expected);
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t f = 0; f + 1 < shown.size(); ++f) {
        EXPECT_EQ(shown[f].title, Centred("Loading mod")) << f;
        EXPECT_EQ(shown[f].subtitle, Centred("Alpha...")) << f;
    }
    EXPECT_EQ(shown.back().title, DrawnTexts{});
    EXPECT_EQ(shown.back().subtitle, Centred("Mod loading done!"));

    // Each status line replaced the last one whole (nothing of a longer one is left beside it); the
    // progress area is black while it counts and the box colour again when the count is done.
    EXPECT_EQ(shown[2].progressCorner, 0x0000);
    EXPECT_EQ(shown[7].progressCorner, PackRGB565(0x000080));
}

TEST_F(DevMenuModsTest, AReloadOfAModsFilesIsCaptionedWithItsIdAndKeepsTheLastProgress)
{
    for (int32 f = 0; f < 200; ++f) Write("mods/Alpha/Data/" + std::to_string(f) + ".bin", "");
    ModInfo mod = MakeMod("Alpha", true);
    mod.path = dir + "mods/Alpha";
    modList = { mod };
    RecordPresentedFrames();

    EXPECT_TRUE(ReloadAllFiles("Alpha"));

    // The caption names the mod; the count is shown at 200 files; the bar is redrawn once per whole
    // percent passed (the last at 199 of 200), and what it last showed stays: no clearing frame.
    std::vector<DrawnTexts> status = StatusLines();
    ASSERT_EQ(status.size(), 2u + 99u);
    EXPECT_EQ(status[0], Centred("Scanning Alpha..."));
    EXPECT_EQ(status[1], Centred("200 files"));
    EXPECT_EQ(status[2], Centred("3/200"));
    EXPECT_EQ(status.back(), Centred("199/200"));
    EXPECT_EQ(ScreenPixel(cx - 110, cy + 18), PackRGB565(0x00FF00)) << "the bar stays";
}
