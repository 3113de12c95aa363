// The developer menu's mods page and the main page's "Mods" item, on a mods folder of the test's own.
#include <gtest/gtest.h>

#include "dev/ModTestFixture.hpp"
#include "dev/DebugShared.hpp"
#include "support/SavedGlobals.hpp"

using namespace Zelk;
using namespace ZelkTest;

namespace
{

typedef ButtonState ControllerState::*Button;

struct DevMenuModsTest : ModFixture {
    SavedGlobals padState{ controller[0] };

    void TearDown() override
    {
        padState.Restore();
        ModFixture::TearDown();
    }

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
