// The developer menu's mods page: mods switched on and off and reordered; leaving saves the list and
// applies a change.
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/DebugLocal.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"

using namespace Zelk;

namespace
{

int32 ModCount() { return (int32)modList.size(); }

void DrawModRow(int32 entry, int32 y, uint32 colour)
{
    const int32 cx   = DevMenuCentreX();
    const ModInfo &mod = modList[entry];
    DrawDevString(mod.name.c_str(), cx - 96, y, DEVTEXT_LEFT, colour);
    DrawDevString(mod.active ? "Y" : "N", cx + 96, y, DEVTEXT_RIGHT, colour);
}

// Back: the list is saved in its new order with its new flags, then a change is applied at once (the
// rest of the reload follows when the menu closes).
void LeaveModsPage()
{
    // No mod is disabled for a version mismatch by the sort inside the save.
    engine.version = 0;
    DevMenu_SetPage(DevMenu_MainMenu, MAINROW_MODS);
    devMenu.scrollPos = 0;

    SaveMods();

    if (devMenu.modsChanged) {
        DrawDevString("Reloading mods...", DevMenuCentreX(), DevMenuCentreY() - 56, DEVTEXT_CENTRE, DEVMENU_WARNING_COLOUR);
        RenderDevice::CopyFrameBuffer();
        RenderDevice::FlipScreen();
        ApplyModChanges();
    }
    else {
        engine.version = devMenu.startingVersion;
    }
}

} // namespace

void Zelk::DevMenu_ModsMenu()
{
    const int32 count = ModCount();

    DevMenu_DrawPage("MANAGE MODS");
    DevMenu_DrawListWindow(count, DrawModRow);

    DevMenu_HandleTouchControls(0);
    const int32 previous = devMenu.selection;
    DevMenu_MoveSelection(count, true);

    const ControllerState &pad = controller[0];
    const bool32 toggle        = pad.start.press || pad.left.press || pad.right.press || DevMenu_FacePressed();

    if (count > 0 && toggle) {
        ModInfo &mod = modList[devMenu.selection];
        mod.active   = !mod.active;
        devMenu.modsChanged = true;
    }
    else if (count > 0 && pad.buttonC.down) {
        // Held C carries the selected mod along as the selection moves (the wrap at the ends swaps the
        // first and the last).
        if (previous >= 0 && previous < count && previous != devMenu.selection)
            std::swap(modList[previous], modList[devMenu.selection]);
        devMenu.modsChanged = true;
    }
    else if (DevMenu_BackPressed()) {
        LeaveModsPage();
    }
}
