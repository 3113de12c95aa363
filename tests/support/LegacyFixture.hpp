/*
 * Each test starts from an empty scene list and cleared legacy tables, because SetUp saves the
 * scene globals and then resets them. A test that loads stages calls UseScenes next, which sizes
 * the engine's lists and fills them with one category. Code under test then runs against those
 * globals, and Log and Logged read what it wrote to the log in the test's folder.
 */
#pragma once
// The fixture of the legacy presentation and stage tests: a fresh user folder as the game folder, the
// legacy tables the tests touch emptied, a scene list to load stages from, and the log to read back.

#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "scene/Scene.hpp"
#include "support/UserFolderTest.hpp"

#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace ZelkTest
{

// The strings are borrowed: UseScenes copies them into the list entries, so they need to live only
// until it returns.
struct LegacyStageScene {
    const char *folder;
    const char *id;
    const char *name;
};

class LegacyFixture : public UserFolderTest
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        // Saving must come before the resets below, or the emptied values would be the ones kept.
        saved.Save(sceneInfo, sceneListLength, categoryListLength, Legacy::gameMode);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        sceneListLength        = 0;
        categoryListLength     = 0;
        sceneInfo.listPos        = 0;
        sceneInfo.activeCategory = 0;

        Legacy::ClearGraphicsData();
        Legacy::ClearAnimationData();
        memset(Legacy::graphicData, 0, sizeof(Legacy::graphicData));
        memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
        Legacy::activePalette       = Legacy::fullPalette[0];
        Legacy::gameMode            = 1;
        Legacy::currentStageFolder[0] = 0;
        Legacy::modObjCount         = 0;
        Legacy::globalSFXCount      = 0;
        // Only the scope is reset; a slot's other fields keep what they held.
        for (int32 s = 0; s < SFX_COUNT; ++s) sfxList[s].scope = SFX_SCOPE_NONE;
        engine.consoleEnabled = 0;
    }
    void TearDown() override
    {
        // This buffer is not among the globals saved in SetUp, so it is emptied by hand.
        Legacy::currentStageFolder[0] = 0;
        UserFolderTest::TearDown();
    }

    // One category named "Regular" holding the scenes; the first is current.
    void UseScenes(const std::vector<LegacyStageScene> &scenes)
    {
        // A failed ASSERT leaves only this function, so the calling test still runs on.
        ASSERT_TRUE(ResizeSceneList((int32)scenes.size()));
        ASSERT_TRUE(ResizeSceneCategories(1));
        for (size_t s = 0; s < scenes.size(); ++s) {
            SceneListEntry *entry = &sceneInfo.listData[s];
            snprintf(entry->folder, sizeof(entry->folder), "%s", scenes[s].folder);
            snprintf(entry->id, sizeof(entry->id), "%s", scenes[s].id);
            snprintf(entry->name, sizeof(entry->name), "%s", scenes[s].name);
        }
        SceneListInfo *category = &sceneInfo.listCategory[0];
        snprintf(category->name, sizeof(category->name), "Regular");
        category->sceneOffsetStart = 0;
        // The end offset is inclusive: three scenes give 0 to 2. An empty vector would wrap to
        // 65535, so pass at least one scene, and at most 255 to fit the count below.
        category->sceneOffsetEnd   = (uint16)(scenes.size() - 1);
        category->sceneCount       = (uint8)scenes.size();
        sceneInfo.listPos          = 0;
        sceneInfo.activeCategory   = 0;
    }

    std::string Log() const
    {
        // The file is read afresh on each call; if it cannot be opened, the result is an empty
        // string.
        std::ifstream file(dir + "/log.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    bool Logged(const std::string &text) const { return Log().find(text) != std::string::npos; }
};

} // namespace ZelkTest
