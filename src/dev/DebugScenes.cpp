// The developer menu's stage selection: the category and scene pages, and the legacy player page.
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/DebugLocal.hpp"
#include "dev/ModAPI.hpp"
#include "scene/Scene.hpp"

using namespace Zelk;

namespace
{

// The categories the list really holds: a count from game data is held to the array behind it.
int32 CategoryCount()
{
    if (!sceneInfo.listCategory)
        return 0;
    int32 count = sceneInfo.categoryCount;
    return count < categoryListLength ? count : categoryListLength;
}

// The chosen category, or null when it is not one of the list's.
const SceneListInfo *ChosenCategory()
{
    int32 category = devMenu.category;
    return category >= 0 && category < CategoryCount() ? &sceneInfo.listCategory[category] : nullptr;
}

// The category's scenes that lie inside the scene list.
int32 SceneCount(const SceneListInfo *category)
{
    if (!category || !sceneInfo.listData || category->sceneOffsetStart >= sceneListLength)
        return 0;
    int32 count = category->sceneCount;
    int32 room  = sceneListLength - category->sceneOffsetStart;
    return count < room ? count : room;
}

int32 PlayerCount()
{
    int32 count = modSettings.playerCount;
    const int32 limit = (int32)(sizeof(modSettings.playerNames) / sizeof(modSettings.playerNames[0]));
    return count < 0 ? 0 : (count > limit ? limit : count);
}

void DrawCategoryRow(int32 entry, int32 y, uint32 colour)
{
    const SceneListInfo &info = sceneInfo.listCategory[entry];
    DevMenu_DrawField(info.name, sizeof(info.name), DevMenuCentreX() - 64, y, DEVTEXT_LEFT, colour);
}

void DrawSceneRow(int32 entry, int32 y, uint32 colour)
{
    const SceneListEntry &scene = sceneInfo.listData[ChosenCategory()->sceneOffsetStart + entry];
    DevMenu_DrawField(scene.name, sizeof(scene.name), DevMenuCentreX() + 96, y, DEVTEXT_RIGHT, colour);
}

void DrawPlayerRow(int32 entry, int32 y, uint32 colour)
{
    DevMenu_DrawField(modSettings.playerNames[entry], sizeof(modSettings.playerNames[entry]), DevMenuCentreX() - 64, y, DEVTEXT_LEFT,
                      colour);
}

} // namespace

void Zelk::DevMenu_CategorySelectMenu()
{
    const int32 count = CategoryCount();

    DevMenu_DrawPage("SELECT STAGE CATEGORY");
    DevMenu_DrawListWindow(count, DrawCategoryRow);

    DevMenu_HandleTouchControls(0);
    DevMenu_MoveSelection(count, true);

    if (DevMenu_ConfirmPressed()) {
        // A category without scenes cannot be entered.
        if (devMenu.selection < count && sceneInfo.listCategory[devMenu.selection].sceneCount) {
            devMenu.category = (uint8)devMenu.selection;
            DevMenu_SetPage(DevMenu_SceneSelectMenu, 0);
            devMenu.scrollPos = 0;
        }
    }
    else if (DevMenu_BackPressed()) {
        devMenu.category = 0;
        if (IsLegacyVersion(engine.version))
            DevMenu_SetPage(DevMenu_PlayerSelectMenu, 0);
        else
            DevMenu_SetPage(DevMenu_MainMenu, MAINROW_STAGESELECT);
        devMenu.scrollPos = 0;
    }
}

void Zelk::DevMenu_SceneSelectMenu()
{
    const SceneListInfo *category = ChosenCategory();
    const int32 count             = SceneCount(category);

    DevMenu_DrawPage("SELECT STAGE SCENE");
    DevMenu_DrawListWindow(count, DrawSceneRow);

    DevMenu_HandleTouchControls(0);
    DevMenu_MoveSelection(count, true);

    if (DevMenu_ConfirmPressed()) {
        if (devMenu.selection >= count)
            return;
        sceneInfo.activeCategory = (uint8)devMenu.category;
        sceneInfo.listPos        = (uint16)(category->sceneOffsetStart + devMenu.selection);

        if (IsLegacyVersion(engine.version)) {
            // The face button starts the stage in debug mode, start alone without it.
            if (devHooks.startLegacyScene)
                devHooks.startLegacyScene(DevMenu_FacePressed() ? 1 : 0, devMenu.playerListPos);
        }
        else {
            sceneInfo.state = STATE_LOAD;
        }
        DevMenu_LeaveForLoad();
    }
    else if (DevMenu_BackPressed()) {
        devMenu.category = 0;
        DevMenu_SetPage(DevMenu_CategorySelectMenu, 0);
        devMenu.scrollPos = 0;
    }
}

void Zelk::DevMenu_PlayerSelectMenu()
{
    const int32 count = PlayerCount();

    DevMenu_DrawPage("SELECT PLAYER");
    DevMenu_DrawListWindow(count, DrawPlayerRow);

    DevMenu_HandleTouchControls(0);
    DevMenu_MoveSelection(count, true);

    if (DevMenu_ConfirmPressed()) {
        // A game without player names plays its first (and only) character.
        devMenu.playerListPos = devMenu.selection < count ? devMenu.selection : 0;
        DevMenu_SetPage(DevMenu_CategorySelectMenu, 0);
        devMenu.timer = 1;
    }
    else if (DevMenu_BackPressed()) {
        devMenu.playerListPos = 0;
        DevMenu_SetPage(DevMenu_MainMenu, MAINROW_STAGESELECT);
        devMenu.scrollPos = 0;
    }
}
