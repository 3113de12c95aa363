#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "AnimationWriter.hpp"
#include "GifWriter.hpp"
#include "User/Dummy/DummyAchievements.hpp"
#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/ScreenProbe.hpp"
#include "support/UserFolderTest.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace Zelk;

namespace
{

#define SCREEN_W (200)
#define SCREEN_H (64)

const uint16 glyphColour = 0x07E0;

// A user folder with the popup font "UI/SmallFont.bin" (every printable character a 4 x 6 block of
// palette index 1, drawn upward from the baseline), a 200 x 64 screen, a scene list whose one scene
// is named as the test asks, and a fresh user core.
class AchievementsTest : public ZelkTest::UserFolderTest, public ZelkTest::ScreenProbe<SCREEN_W, SCREEN_H>
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        GenerateBlendLookupTable();
        saved.Save(screens[0], currentScreen, sceneInfo, sceneListLength, SKU::curSKU, fullPalette, gfxLineBuffer, gfxSurface);
        ClearSpriteAnimations(false);

        ScreenInfo *screen = &screens[0];
        screen->size       = { SCREEN_W, SCREEN_H };
        screen->pitch      = SCREEN_W;
        screen->position   = { 0, 0 };
        Clip(0, 0, SCREEN_W, SCREEN_H);
        Fill(0);
        currentScreen = screen;
        memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
        fullPalette[0][1] = glyphColour;
        sceneInfo.entity  = nullptr;

        WriteFont();
        SetSceneName("Level");
        SKU::curSKU.language = 0;
        SKU::ReleaseUserCore();
        SKU::InitUserCore();
        RegisterAchievement("ONE", "One", "The first");
        RegisterAchievement("TWO", "Second Name", "The second");
    }

    void TearDown() override
    {
        SKU::ReleaseUserCore();
        achievementList.clear(); // no test list left behind for the next suite
        achievementStack.clear();
        SKU::achievementID      = 0;
        SKU::achievementsLoaded = false;
        ClearSpriteAnimations(false);
        customUserFileDir[0] = 0;
        UserFolderTest::TearDown();
    }

    void WriteFont()
    {
        const int32 count = 127 - 32;
        std::vector<uint8_t> pixels((size_t)count * 4 * 6, 1);
        ASSERT_TRUE(WriteBytesToFile(dir + "/Data/Sprites/UI/SmallFont.gif", MakeGif(count * 4, 6, { 0x000000, 0x00FF00 }, pixels)));
        SpriteAnimationFileSource font;
        font.sheets = { "UI/SmallFont.gif" };
        SpriteAnimationSource glyphs{ "Font", 0, 0, 0, {} };
        for (int32 c = 32; c < 127; ++c) {
            SpriteFrameSource frame;
            frame.sprX = (int16_t)((c - 32) * 4), frame.width = 4, frame.height = 6, frame.pivotY = -6;
            frame.unicodeChar = (uint16_t)c;
            glyphs.frames.push_back(frame);
        }
        font.animations = { glyphs };
        std::string error;
        ASSERT_TRUE(WriteSpriteAnimationFile(dir + "/Data/Sprites/UI/SmallFont.bin", font, &error)) << error;
    }

    void SetSceneName(const char *name)
    {
        scene = {};
        snprintf(scene.name, sizeof(scene.name), "%s", name);
        sceneInfo.listData = &scene;
        sceneInfo.listPos  = 0;
        sceneListLength    = 1;
    }

    static void Unlock(const char *identifier)
    {
        SKU::AchievementID id = {};
        id.identifier         = identifier;
        SKU::TryUnlockAchievement(&id);
    }

    // One frame of a running scene: the achievement step, then the draw pass on a cleared screen.
    void Frame()
    {
        Fill(0);
        SKU::ProcessAchievements();
        SKU::DrawAchievements();
    }

    std::vector<uint8_t> FlagsFile(const std::string &folder = "") { return ReadBack(folder + "Achievements.bin"); }

    SceneListEntry scene;
};

std::vector<uint8_t> FlagBytes(std::initializer_list<std::pair<int32, uint32>> values, size_t size = 1024)
{
    std::vector<uint8_t> bytes(size, 0);
    for (auto [slot, value] : values) {
        for (int32 b = 0; b < 4; ++b) bytes[(size_t)slot * 4 + b] = (uint8_t)(value >> (8 * b));
    }
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Unlocking

TEST_F(AchievementsTest, UnlockOutcomes)
{
    // The built-in achievement comes first; the test's two follow it.
    ASSERT_EQ(GetAchievementCount(), 3);
    EXPECT_EQ(achievementList[0].identifier, "FLOATING_COIN");

    struct Case {
        const char *identifier;
        bool32 enabled;
        const char *lastLine;
        size_t queued;
        bool fileWritten;
    } cases[] = {
        { "ONE", true, "Unlocked Achievement: (ONE, 1)\n", 1, true },
        { "ONE", true, "DUMMY TryUnlockAchievement(ONE)\n", 1, false }, // already achieved: no popup, no file
        { "one", true, "Failed to Unlock Achievement: (one)\n", 1, false },
        { "50%", true, "Failed to Unlock Achievement: (50%)\n", 1, false },
        { "TWO", false,
          "User/Dummy/DummyAchievements: TryUnlockAchievement() # Tried to unlock achievement, but achievements are disabled. \r\n\n", 1,
          false },
        { "TWO", true, "Unlocked Achievement: (TWO, 2)\n", 2, true },
    };
    // An unlock that writes the flags saves them as a user file right after its own line.
    const std::string saveLine = "Attempting to save user file: " + dir + "/Achievements.bin\n";
    for (const Case &c : cases) {
        std::filesystem::remove(dir + "/Achievements.bin");
        SKU::SetAchievementsEnabled(c.enabled);
        EXPECT_EQ(SKU::GetAchievementsEnabled(), c.enabled);
        size_t logStart = ReadBack("log.txt").size();
        Unlock(c.identifier);
        std::vector<uint8_t> log = ReadBack("log.txt");
        std::string tail(log.begin() + (ptrdiff_t)std::min(logStart, log.size()), log.end());
        std::string expected = std::string(c.lastLine) + (c.fileWritten ? saveLine : "");
        EXPECT_EQ(tail.substr(tail.size() < expected.size() ? 0 : tail.size() - expected.size()), expected) << c.identifier;
        EXPECT_EQ(achievementStack.size(), c.queued) << c.identifier;
        EXPECT_EQ(std::filesystem::exists(dir + "/Achievements.bin"), c.fileWritten) << c.identifier;
    }
    EXPECT_EQ(achievementStack, (std::vector<int32>{ 1, 2 }));

    // A scene load enables achievements again.
    SKU::SetAchievementsEnabled(false);
    SKU::achievements->StageLoad();
    EXPECT_TRUE(SKU::GetAchievementsEnabled());

    // Nothing to unlock: no line at all.
    outputString[0] = 0;
    SKU::TryUnlockAchievement(nullptr);
    Unlock(nullptr);
    EXPECT_STREQ(outputString, "");
}

TEST_F(AchievementsTest, NamesAndHeader)
{
    SKU::UserAchievements *service = SKU::achievements;
    String out                     = {};
    InitString(&out, "kept", 0);
    // Ids run from 1 to the count; any other leaves the String as it was.
    for (uint32 id : { 0u, 4u, 0xFFFFFFFFu }) {
        EXPECT_EQ(service->GetAchievementName(&out, id), &out);
        EXPECT_EQ(std::string(GetCString(nullptr, &out)), "kept") << id;
    }
    service->GetAchievementName(&out, 3);
    EXPECT_EQ(std::string(GetCString(nullptr, &out)), "Second Name");
    EXPECT_EQ(out.length, 11);

    // names[0] is the header; names[i] renames list index i; the header query always gives the fixed text.
    String header = {}, renamed = {};
    InitString(&header, "Trophy!", 0);
    InitString(&renamed, "Uno", 0);
    header.chars[0] = 0x154; // the low 8 bits of each unit are kept
    String *names[2] = { &header, &renamed };
    service->SetAchievementNames(names, 0);
    EXPECT_EQ(achievementText, "Achievement!");
    service->SetAchievementNames(names, 2);
    EXPECT_EQ(achievementText, "Trophy!");
    EXPECT_EQ(achievementList[1].name, "Uno");
    EXPECT_EQ(achievementList[0].name, "High Flyer");
    service->GetAchievementString(&out);
    EXPECT_EQ(std::string(GetCString(nullptr, &out)), "Achievement!");
}

// ---------------------------------------------------------------------------------------------
// The flags file

TEST_F(AchievementsTest, FlagsFileRoundTrip)
{
    // The flags are a user file: read through user storage at start-up of the core.
    std::vector<uint8_t> log = ReadBack("log.txt");
    EXPECT_NE(std::string(log.begin(), log.end()).find("Attempting to load user file: " + dir + "/Achievements.bin\nNope! (No such file or directory)\n"),
              std::string::npos);

    Unlock("FLOATING_COIN");
    Unlock("TWO");
    EXPECT_EQ(FlagsFile(), FlagBytes({ { 0, 1 }, { 2, 1 } }));

    // Only the achievements of the built-in table take their flags at start-up.
    SKU::ReleaseUserCore();
    EXPECT_EQ(FlagsFile(), FlagBytes({ { 0, 1 }, { 2, 1 } })); // written again at shut-down
    SKU::InitUserCore();
    RegisterAchievement("ONE", "One", "");
    RegisterAchievement("TWO", "Second Name", "");
    EXPECT_EQ(achievementList[0].achieved, 1);
    EXPECT_EQ(achievementList[2].achieved, 0);
    EXPECT_TRUE(achievementStack.empty());

    // A mod that redirects save data keeps the flags in its own folder: the flags of the user folder
    // are not carried into it.
    ASSERT_TRUE(std::filesystem::create_directories(dir + "/mods/Saver/"));
    snprintf(customUserFileDir, sizeof(customUserFileDir), "%s/mods/Saver/", dir.c_str());
    Unlock("ONE");
    EXPECT_EQ(FlagsFile("mods/Saver/"), FlagBytes({ { 1, 1 } }));
    EXPECT_EQ(FlagsFile(), FlagBytes({ { 0, 1 }, { 2, 1 } }));
}

// The flags follow the save folder the mods choose: read from it when the mods change it, written
// only into the folder they were read from.
TEST_F(AchievementsTest, FlagsFollowTheSaveFolderOfTheMods)
{
    ASSERT_TRUE(std::filesystem::create_directories(dir + "/mods/Saver/"));
    Write("mods/Saver/Achievements.bin", FlagBytes({ { 0, 1 } }));
    ZelkTest::SavedGlobals modState(modSettings);
    ModInfo saver;
    saver.id = saver.folder = "Saver";
    saver.active = saver.redirectSaveRAM = true;

    // Read at start-up from the user folder, before the mods set theirs.
    EXPECT_EQ(achievementList[0].achieved, 0);
    modList = { saver };
    LoadModSettings();
    ASSERT_STREQ(customUserFileDir, (dir + "/mods/Saver/").c_str());
    EXPECT_EQ(achievementList[0].achieved, 1);

    // The shut-down save writes the mod's own flags back, and nothing into the user folder.
    SKU::SaveUserData();
    EXPECT_EQ(FlagsFile("mods/Saver/"), FlagBytes({ { 0, 1 } }));
    EXPECT_FALSE(std::filesystem::exists(dir + "/Achievements.bin"));

    // Without the mod the user folder's flags come back; an unlock there leaves the mod's file alone.
    modList.clear();
    LoadModSettings();
    EXPECT_EQ(achievementList[0].achieved, 0);
    Unlock("FLOATING_COIN");
    EXPECT_EQ(FlagsFile(), FlagBytes({ { 0, 1 } }));
    EXPECT_EQ(FlagsFile("mods/Saver/"), FlagBytes({ { 0, 1 } }));

    // A flags file that cannot be read is never written over. The writer refuses a FIFO too, so the
    // log tells that the flags were not taken as read and that the save left the file alone.
    std::filesystem::remove(dir + "/mods/Saver/Achievements.bin");
    ASSERT_EQ(mkfifo((dir + "/mods/Saver/Achievements.bin").c_str(), 0600), 0);
    modList = { saver };
    size_t logStart = ReadBack("log.txt").size();
    LoadModSettings();
    EXPECT_EQ(achievementList[0].achieved, 0);
    Unlock("ONE");
    SKU::SaveUserData();
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "/mods/Saver/Achievements.bin"));
    EXPECT_EQ(FlagsFile(), FlagBytes({ { 0, 1 } }));
    std::vector<uint8_t> log = ReadBack("log.txt");
    std::string tail(log.begin() + (ptrdiff_t)std::min(logStart, log.size()), log.end());
    const std::string flagsPath = dir + "/mods/Saver/Achievements.bin";
    EXPECT_NE(tail.find("Achievement flags in " + flagsPath + " cannot be read (not a regular file); they are not saved over\n"),
              std::string::npos)
        << tail;
    EXPECT_NE(tail.find("Achievement flags not saved: " + flagsPath + " was not read\n"), std::string::npos) << tail;

    modList.clear();
    LoadModSettings();
}

// The save folder changed directly, not through the mods' settings nor before an unlock: the save
// reads the flags of the new folder first and writes them there, and nothing into the old one.
TEST_F(AchievementsTest, TheSaveFollowsASaveFolderChangedDirectly)
{
    ASSERT_TRUE(std::filesystem::create_directories(dir + "/mods/Saver/"));
    Write("mods/Saver/Achievements.bin", { 1, 0 }); // slot 0 set, in a short file
    achievementList[2].achieved = 1;                // in memory, from the user folder

    snprintf(customUserFileDir, sizeof(customUserFileDir), "%s/mods/Saver/", dir.c_str());
    SKU::SaveUserData();
    EXPECT_EQ(FlagsFile("mods/Saver/"), FlagBytes({ { 0, 1 } }));
    EXPECT_FALSE(std::filesystem::exists(dir + "/Achievements.bin"));
    EXPECT_EQ(achievementList[0].achieved, 1);
    EXPECT_EQ(achievementList[2].achieved, 0);

    // And back: the user folder's flags (no file: none) are read again and written there.
    customUserFileDir[0] = 0;
    SKU::SaveUserData();
    EXPECT_EQ(FlagsFile(), FlagBytes({}));
    EXPECT_EQ(FlagsFile("mods/Saver/"), FlagBytes({ { 0, 1 } }));
}

TEST_F(AchievementsTest, FlagsFileOfAnySize)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        int32 achieved;
    } cases[] = {
        { "slot 0 set", FlagBytes({ { 0, 1 } }), 1 },
        { "slot 1 set only", FlagBytes({ { 1, 1 } }), 0 },
        { "short file", { 1, 0 }, 1 },
        { "empty file", {}, 0 },
        { "garbage value", FlagBytes({ { 0, 0xA5A5A5A5 } }), 1 },
        { "longer than 1024 bytes", FlagBytes({ { 0, 1 } }, 5000), 1 },
    };
    for (const Case &c : cases) {
        Write("Achievements.bin", c.file);
        SKU::InitUserCore();
        ASSERT_EQ(GetAchievementCount(), 1);
        EXPECT_EQ(achievementList[0].achieved, c.achieved) << c.what;
        // Saved back as a plain 0 or 1 in a file of exactly 1024 bytes.
        SKU::SaveUserData();
        EXPECT_EQ(FlagsFile(), FlagBytes({ { 0, (uint32)c.achieved } })) << c.what;
    }

    // A folder in place of the file reads as no file.
    std::filesystem::remove(dir + "/Achievements.bin");
    std::filesystem::create_directory(dir + "/Achievements.bin");
    SKU::InitUserCore();
    EXPECT_EQ(achievementList[0].achieved, 0);
    std::filesystem::remove(dir + "/Achievements.bin");
}

// ---------------------------------------------------------------------------------------------
// The popup

TEST_F(AchievementsTest, TwoUnlocksShowOneAfterTheOther)
{
    SKU::LoadAchievementAssets();
    ASSERT_TRUE(SKU::achievementsLoaded);
    ASSERT_GE(SKU::achievementAniFrames[0], 0);

    Unlock("ONE");
    Unlock("TWO");

    const uint16 box = PackRGB565(0xFF107C);
    // Frame by frame: which popup shows, and whether the box reached the screen.
    std::vector<int32> shown;
    for (int32 frame = 0; frame < 2 * 181 + 5; ++frame) {
        Frame();
        shown.push_back(Px(SCREEN_W - 1, SCREEN_H - 1) == box ? SKU::achievementID : 0);

        if (frame == 0) {
            // Header "Achievement!" (48 pixels) is wider than "One": box 64 wide, ending at the right edge.
            EXPECT_EQ(SKU::achievementStringWidth[0], 48);
            EXPECT_EQ(SKU::achievementStringWidth[1], 12);
            EXPECT_EQ(SKU::achievementStrW, 64);
            EXPECT_EQ(SKU::achievementStrX, 0);
            const int32 x = SCREEN_W - 64;
            EXPECT_EQ(Px(x, SCREEN_H - 40), box);
            EXPECT_EQ(Px(x - 1, SCREEN_H - 40), 0);       // above the slanted edge
            EXPECT_EQ(Px(x - 2, SCREEN_H - 1), box);      // the triangle, near its base
            EXPECT_EQ(Px(SCREEN_W - 1, SCREEN_H - 41), 0); // nothing above the box
            // Both lines end 8 pixels before the edge, sitting on y = H - 30 and y = H - 2.
            EXPECT_EQ(Px(SCREEN_W - 9, SCREEN_H - 31), glyphColour);
            EXPECT_EQ(Px(SCREEN_W - 8, SCREEN_H - 31), box);
            EXPECT_EQ(Px(SCREEN_W - 8 - 48, SCREEN_H - 31), glyphColour);
            EXPECT_EQ(Px(SCREEN_W - 9 - 48, SCREEN_H - 31), box);
            EXPECT_EQ(Px(SCREEN_W - 9, SCREEN_H - 3), glyphColour);
            EXPECT_EQ(Px(SCREEN_W - 8 - 12, SCREEN_H - 3), glyphColour);
            EXPECT_EQ(Px(SCREEN_W - 9 - 12, SCREEN_H - 3), box);
        }
        if (frame == 181) {
            // "Second Name" (44 pixels) is still narrower than the header.
            EXPECT_EQ(SKU::achievementStringWidth[1], 44);
            EXPECT_EQ(SKU::achievementStrW, 64);
            EXPECT_EQ(Px(SCREEN_W - 9 - 44, SCREEN_H - 3), box);
        }
    }

    std::vector<int32> expected;
    expected.insert(expected.end(), 180, 2); // "ONE" (list index 1) for 180 drawn frames
    expected.push_back(0);                   // cleared, the next is picked one frame later
    expected.insert(expected.end(), 180, 3);
    expected.insert(expected.end(), 6, 0);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(achievementStack.empty());
}

TEST_F(AchievementsTest, LongNameWidensTheBox)
{
    RegisterAchievement("LONG", "A Much Longer Name", "");
    SKU::LoadAchievementAssets();
    Unlock("LONG");
    Frame();
    EXPECT_EQ(SKU::achievementStringWidth[1], 72);
    EXPECT_EQ(SKU::achievementStrW, 88);
    EXPECT_EQ(SKU::achievementStrX, 20);
    // The rectangle starts at W + 20 - 88; the name's first glyph sits past the box's slanted start.
    const uint16 box = PackRGB565(0xFF107C);
    EXPECT_EQ(Px(SCREEN_W - 68, SCREEN_H - 40), box);
    EXPECT_EQ(Px(SCREEN_W - 69, SCREEN_H - 40), 0);
    EXPECT_EQ(Px(SCREEN_W - 8 - 72, SCREEN_H - 3), glyphColour);
}

TEST_F(AchievementsTest, ScenesAndLanguage)
{
    Unlock("ONE");

    // In a scene named "Title" (or "Logos") nothing is processed or drawn, and the queue waits.
    for (const char *name : { "Title", "Logos" }) {
        SetSceneName(name);
        SKU::LoadAchievementAssets();
        Frame();
        EXPECT_EQ(SKU::achievementID, 0) << name;
        EXPECT_EQ(CountNot(0), 0) << name;
        EXPECT_EQ(achievementStack.size(), 1u) << name;
    }

    // The next scene shows it; fixed-width text measures 13 pixels a character.
    SetSceneName("Level");
    SKU::curSKU.language = 5;
    SKU::LoadAchievementAssets();
    for (int32 frame = 0; frame < 100; ++frame) Frame();
    EXPECT_EQ(SKU::achievementID, 2);
    EXPECT_EQ(SKU::achievementStringWidth[0], 156);
    EXPECT_EQ(SKU::achievementStringWidth[1], 39);

    // A scene load gives a showing popup its whole time again.
    EXPECT_EQ(SKU::achievementDisplayDuration, 81);
    SKU::LoadAchievementAssets();
    EXPECT_EQ(SKU::achievementDisplayDuration, 180);
    for (int32 frame = 0; frame < 179; ++frame) Frame();
    EXPECT_EQ(SKU::achievementID, 2);
    Frame();
    EXPECT_EQ(SKU::achievementID, 0);

    // Without the font the popup is processed but draws only its box.
    SKU::curSKU.language = 0;
    ClearSpriteAnimations(false);
    std::filesystem::remove(dir + "/Data/Sprites/UI/SmallFont.bin");
    SKU::LoadAchievementAssets();
    EXPECT_LT(SKU::achievementAniFrames[0], 0);
    Unlock("TWO");
    Frame();
    EXPECT_EQ(SKU::achievementID, 3);
    EXPECT_EQ(SKU::achievementStrW, 16);
    EXPECT_EQ(Px(SCREEN_W - 9, SCREEN_H - 3), PackRGB565(0xFF107C));
}

TEST_F(AchievementsTest, PopupDrawsThroughTheDrawGroupsHook)
{
    SKU::LoadAchievementAssets();
    Unlock("ONE");
    SKU::ProcessAchievements();
    ASSERT_NE(sceneHooks.drawAchievements, nullptr);
    sceneHooks.drawAchievements();
    EXPECT_EQ(Px(SCREEN_W - 1, SCREEN_H - 1), PackRGB565(0xFF107C));
    EXPECT_TRUE(SKU::achievementsDrawn);

    // Without the service nothing is drawn.
    Fill(0);
    SKU::UserAchievements *service = SKU::achievements;
    SKU::achievements              = nullptr;
    SKU::ProcessAchievements();
    SKU::DrawAchievements();
    SKU::LoadAchievementAssets();
    SKU::achievements = service;
    EXPECT_EQ(CountNot(0), 0);
}
