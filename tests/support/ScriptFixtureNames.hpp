#pragma once
// The names the compiler fixture scripts look up (types, sound effects, globals, achievements, players
// and stages), given as the compiler tests give them; the script fuzz targets give the same.

#include "User/UserAchievements.hpp"
#include "core/EngineState.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"

#include <cstring>

namespace ZelkTest
{

// Type 3 "Ring Box" in both stores, sound effects "Jump" and "Splash", the globals "Score" and
// "Lives", two achievements, two players, and `scenes` as the scene list: "Title" (Presentation),
// "First Zone" and "Second Zone" (Regular), "First" (Special).
template <size_t SceneCount, size_t CategoryCount>
inline void NameScriptFixtureWords(Zelk::SceneListEntry (&scenes)[SceneCount], Zelk::SceneListInfo (&categories)[CategoryCount])
{
    static_assert(SceneCount >= 4 && CategoryCount >= 3);
    using namespace Zelk;
    Legacy::v3::SetObjectTypeName("Ring Box", 3);
    Legacy::v4::SetObjectTypeName("Ring Box", 3);
    strcpy(Legacy::v4::state.sfxNames[1], "Jump");
    strcpy(Legacy::v3::state.globalSfxNames[1], "Jump");
    strcpy(Legacy::v3::state.stageSfxNames[0], "Jump");
    strcpy(Legacy::v3::state.stageSfxNames[1], "Splash");
    Legacy::globalSFXCount = 2;
    Legacy::stageSFXCount  = 2;
    strcpy(Legacy::globalVariables[0].name, "Score");
    strcpy(Legacy::globalVariables[1].name, "Lives");
    Legacy::globalVariablesCount = 2;
    achievementList.clear();
    achievementList.push_back({ "Opening", "", "", 0 });
    achievementList.push_back({ "First Win", "", "", 0 });
    strcpy(modSettings.playerNames[0], "Hero");
    strcpy(modSettings.playerNames[1], "Hero Two");

    for (SceneListEntry &scene : scenes) scene = {};
    strcpy(scenes[0].name, "Title");
    strcpy(scenes[1].name, "First Zone");
    strcpy(scenes[2].name, "Second Zone");
    strcpy(scenes[3].name, "First");
    for (SceneListInfo &category : categories) category = {};
    categories[0] = { {}, "Presentation", 0, 0, 1 };
    categories[1] = { {}, "Regular", 1, 2, 2 };
    categories[2] = { {}, "Special", 3, 3, 1 };
    sceneInfo.listData      = scenes;
    sceneInfo.listCategory  = categories;
    sceneInfo.categoryCount = 3;
    sceneListLength         = 4;
}

} // namespace ZelkTest
