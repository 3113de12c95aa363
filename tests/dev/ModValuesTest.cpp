// The typed settings and configuration access of mods: keys, value readers, store-back of defaults
// and the walks on the shared foreach stack.
#include "ModTestFixture.hpp"
#include "core/EngineState.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"

namespace ZelkTest
{

struct ModValuesTest : ModFixture {
    static void SetUpTestSuite() { ASSERT_TRUE(InitStorage()); }
    void SetUp() override
    {
        ModFixture::SetUp();
        modList.push_back(MakeMod("Own", true));
        modList.push_back(MakeMod("Other", true));
        modList.push_back(MakeMod("Asleep", false));
        own().settings = { { "", { { "volume", "7" } } }, { "audio", { { "volume", "3" } } }, { "a", { { "b:c", "9" } } } };
        other().settings = { { "", { { "speed", "12" } } } };
        currentMod = &own();
        foreachStackPtr = foreachStackList;
    }
    void TearDown() override
    {
        EXPECT_EQ(foreachStackPtr, foreachStackList) << "a walk left its stack entry";
        foreachStackPtr = foreachStackList;
        ModFixture::TearDown();
    }
    static ModInfo &own() { return modList[0]; }
    static ModInfo &other() { return modList[1]; }
    // Every item of a walk, the String fresh at the start.
    template <typename Step> static std::vector<std::string> Walk(Step step)
    {
        std::vector<std::string> items;
        String out{};
        while (step(&out) && items.size() < 100) items.push_back(Text(out));
        return items;
    }
};

TEST_F(ModValuesTest, KeysSplitAtTheFirstColon)
{
    EXPECT_EQ(GetSettingsInteger("", "volume", -1), 7);
    EXPECT_EQ(GetSettingsInteger("", ":volume", -1), 7);
    EXPECT_EQ(GetSettingsInteger("", "audio:volume", -1), 3);
    EXPECT_EQ(GetSettingsInteger("", "a:b:c", -1), 9);
    std::string category, key;
    SplitModKey("a:b:c", &category, &key);
    EXPECT_EQ(category, "a");
    EXPECT_EQ(key, "b:c");
}

TEST_F(ModValuesTest, GettersReadStoredTextsAndStoreMissingDefaultsOnlyForTheCurrentMod)
{
    struct Case {
        const char *stored; // null: the key is missing
        int32 integer;      // with default -1
        bool32 boolean;     // with default true
        float number;       // with default 0.5
        const char *afterInteger; // the own mod's text after the integer getter
        const char *afterBool;    // ... after the boolean getter (on a fresh copy)
    };
    const Case cases[] = {
        { "0x1F", 31, true, 0.0f, "0x1F", "0x1F" },
        { "010", 8, true, 10.0f, "010", "010" },
        { "  12abc", 12, true, 12.0f, "  12abc", "  12abc" },
        { "abc", -1, false, 0.5f, "-1", "0" },
        { "Yes", -1, true, 0.5f, "-1", "Yes" },
        { "true", -1, true, 0.5f, "-1", "true" },
        { "256", 256, true, 256.0f, "256", "256" },
        { "0", 0, false, 0.0f, "0", "0" },
        { "N", -1, false, 0.5f, "-1", "0" },
        { "99999999999", -1, false, 99999999999.0f, "-1", "0" },
        { "1e39", 1, true, 0.5f, "1e39", "1e39" },
        { "", -1, true, 0.5f, "-1", "Y" },
        { nullptr, -1, true, 0.5f, "-1", "Y" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        auto store = [&] {
            own().settings.clear();
            other().settings.clear();
            if (c.stored) {
                own().settings["k"]["v"] = c.stored;
                other().settings["k"]["v"] = c.stored;
            }
        };
        store();
        EXPECT_EQ(GetSettingsInteger("", "k:v", -1), c.integer);
        EXPECT_EQ(own().settings["k"]["v"], c.afterInteger);
        store();
        EXPECT_EQ(GetSettingsBool("", "k:v", true) != 0, c.boolean != 0);
        EXPECT_EQ(own().settings["k"]["v"], c.afterBool);
        store();
        EXPECT_FLOAT_EQ(GetSettingsFloat("", "k:v", 0.5f), c.number);

        // Another mod's settings and the configuration never change.
        store();
        ModTable before = other().settings;
        EXPECT_EQ(GetSettingsInteger("Other", "k:v", -1), c.integer);
        EXPECT_EQ(GetSettingsBool("Other", "k:v", true) != 0, c.boolean != 0);
        GetSettingsFloat("Other", "k:v", 0.5f);
        EXPECT_EQ(other().settings, before);
        own().config = before;
        EXPECT_EQ(GetConfigInteger("k:v", -1), c.integer);
        EXPECT_EQ(GetConfigBool("k:v", true) != 0, c.boolean != 0);
        EXPECT_FLOAT_EQ(GetConfigFloat("k:v", 0.5f), c.number);
        EXPECT_EQ(own().config, before);
    }
}

TEST_F(ModValuesTest, DefaultsStoredBackAndTheSetterForms)
{
    own().settings.clear();
    EXPECT_FLOAT_EQ(GetSettingsFloat("", "f", 0.5f), 0.5f);
    EXPECT_EQ(own().settings[""]["f"], "0.500000");
    EXPECT_FALSE(GetSettingsBool("", "b", false));
    EXPECT_EQ(own().settings[""]["b"], "N");
    String out{};
    GetSettingsString("", "s", &out, "hello");
    EXPECT_EQ(Text(out), "hello");
    EXPECT_EQ(own().settings[""]["s"], "hello");
    GetSettingsString("", "s", &out, "other");
    EXPECT_EQ(Text(out), "hello");

    SetSettingsBool("x:b", true);
    SetSettingsInteger("x:i", -42);
    SetSettingsFloat("x:f", 1.25f);
    String value{};
    SetStringBytes(&value, "text", 4);
    SetSettingsString("x:s", &value);
    EXPECT_EQ(own().settings["x"], (std::map<std::string, std::string>{ { "b", "Y" }, { "i", "-42" }, { "f", "1.250000" }, { "s", "text" } }));

    // An id of no active mod, a null id and no current mod: defaults, nothing stored anywhere.
    ModTable ownBefore = own().settings;
    EXPECT_EQ(GetSettingsInteger("Asleep", "x:i", 5), 5);
    EXPECT_EQ(GetSettingsInteger(nullptr, "x:i", 5), 5);
    currentMod = nullptr;
    EXPECT_EQ(GetSettingsInteger("", "x:i", 5), 5);
    SetSettingsBool("x:b", false);
    GetSettingsString("", "x:s", &out, nullptr);
    EXPECT_EQ(Text(out), "");
    EXPECT_EQ(own().settings, ownBefore);
    EXPECT_EQ(GetSettingsInteger("Own", "x:i", 5), -42);
}

TEST_F(ModValuesTest, ConfigurationNeedsAnActiveCurrentMod)
{
    modList[2].config = { { "", { { "n", "4" } } } };
    currentMod = &modList[2];
    EXPECT_EQ(GetConfigInteger("n", -1), -1);
    String out{};
    GetConfigString("n", &out, "none");
    EXPECT_EQ(Text(out), "none");
    // The walks still walk an inactive current mod's configuration.
    EXPECT_EQ(Walk([](String *s) { return ForeachConfig(s); }), std::vector<std::string>{ ":n" });
    modList[2].active = true;
    EXPECT_EQ(GetConfigInteger("n", -1), 4);
}

TEST_F(ModValuesTest, WalksGoUnnamedCategoryFirstAndLeaveTheStackAsTheyFoundIt)
{
    own().settings = { { "b", { { "y", "1" }, { "x", "2" } } }, { "", { { "k", "3" } } }, { "empty", {} } };
    EXPECT_EQ(Walk([](String *s) { return ForeachSettingCategory("", s); }), (std::vector<std::string>{ "", "b" }));
    EXPECT_EQ(Walk([](String *s) { return ForeachSetting("Own", s); }), (std::vector<std::string>{ ":k", "b:x", "b:y" }));
    // Each item reads back through the getters.
    for (const std::string &key : Walk([](String *s) { return ForeachSetting("", s); }))
        EXPECT_GE(GetSettingsInteger("", key.c_str(), -1), 1) << key;

    // An empty map, a null output, an unknown mod: false at once, nothing pushed.
    own().config.clear();
    String fresh{};
    EXPECT_FALSE(ForeachConfig(&fresh));
    EXPECT_FALSE(ForeachConfigCategory(&fresh));
    EXPECT_FALSE(ForeachSetting("Own", nullptr));
    EXPECT_FALSE(ForeachSetting("Nobody", &fresh));
    EXPECT_EQ(foreachStackPtr, foreachStackList);

    // A String reused after a finished walk does not start a new one, and with no walk open it
    // cannot pull the stack below its start.
    String reused{};
    while (ForeachSettingCategory("", &reused)) {}
    EXPECT_NE(reused.chars, nullptr);
    EXPECT_FALSE(ForeachSettingCategory("", &reused));
    EXPECT_EQ(foreachStackPtr, foreachStackList);

    // Walks nest: an inner walk ends before the outer goes on.
    std::vector<std::string> pairs;
    String category{};
    while (ForeachSettingCategory("", &category)) {
        String entry{};
        while (ForeachSetting("Other", &entry)) pairs.push_back(Text(category) + "/" + Text(entry));
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{ "/:speed", "b/:speed" }));
}

} // namespace ZelkTest
