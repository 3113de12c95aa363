// The developer menu's stage selection over a scene list of as many categories as the loaders allow.
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "scene/Scene.hpp"
#include <cstdio>
#include <gtest/gtest.h>

#include "dev/DevMenuFixture.hpp"

#include <vector>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// `count` categories of one scene each, category c holding scene c.
struct ManyCategories : DevMenuFixture {
    std::vector<SceneListInfo> categories;
    std::vector<SceneListEntry> scenes;

    void UseList(int32 count)
    {
        categories.assign((size_t)count, SceneListInfo{});
        scenes.assign((size_t)count, SceneListEntry{});
        for (int32 c = 0; c < count; ++c) {
            snprintf(categories[(size_t)c].name, sizeof(categories[0].name), "Category %d", c);
            categories[(size_t)c].sceneOffsetStart = categories[(size_t)c].sceneOffsetEnd = (uint16)c;
            categories[(size_t)c].sceneCount = 1;
            snprintf(scenes[(size_t)c].name, sizeof(scenes[0].name), "Scene %d", c);
        }
        sceneInfo.listCategory = categories.data();
        sceneInfo.listData = scenes.data();
        sceneInfo.categoryCount = (uint8)count;
        categoryListLength = sceneListLength = count;
    }
};

} // namespace

TEST_F(ManyCategories, EveryCategoryTheListHoldsCanBeEntered)
{
    struct Case {
        int32 categories;
        int32 ups; // presses of up from the first category, which wrap to the last
        int32 chosen;
    } cases[] = { { 130, 1, 129 }, { 130, 2, 128 }, { 255, 1, 254 }, { 200, 73, 127 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.categories << " categories, category " << c.chosen);
        UseList(c.categories);
        OpenOverRunningGame();
        devMenu.selection = 2;
        Frame({ A });
        ASSERT_EQ(devMenu.state, DevMenu_CategorySelectMenu);
        for (int32 u = 0; u < c.ups; ++u) Frame({ UP });
        EXPECT_EQ(devMenu.selection, c.chosen);

        Frame({ A });
        ASSERT_EQ(devMenu.state, DevMenu_SceneSelectMenu);
        EXPECT_EQ(devMenu.category, c.chosen);

        // Start on the category's one scene loads it.
        Frame({ START });
        EXPECT_EQ(sceneInfo.activeCategory, c.chosen);
        EXPECT_EQ(sceneInfo.listPos, c.chosen);
        EXPECT_EQ(sceneInfo.state, STATE_LOAD);
    }
}
