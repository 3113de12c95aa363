/*
 * Tests the user core through its public functions: lookup of named API values, the answers of the
 * core and of its free-function wrappers, and the forwarding of events to the services. The core
 * and the services are global pointers, so each test starts and ends with a release, and the
 * engine globals it changes are put back afterwards. Forwarding is checked by swapping the
 * services for spies that write to one shared list, which is then compared with an expected
 * sequence. A separate numbered core is called straight through its virtual table, to catch any
 * change in the order of its virtual functions.
 */
#include <gtest/gtest.h>

#include "User/Dummy/DummyCore.hpp"
#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "User/UserLeaderboards.hpp"
#include "User/UserPresence.hpp"
#include "User/UserStats.hpp"
#include "User/UserStorage.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "graphics/RenderDevice.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// Keeps the records the user core reads and writes, and leaves no core or service behind.
class UserCoreTest : public ::testing::Test
{
protected:
    // Built before SetUp runs, so it captures the globals before the fixture or a test body
    // changes them.
    ZelkTest::SavedGlobals saved{ engine, SKU::curSKU, RenderDeviceBase::isRunning };
    ZelkTest::UserFolder folder{ "user" };
    std::string dir = folder.path; // the log of the core's messages goes here

    // Clears any core left by earlier tests. The test of the wrappers without a core depends on
    // this, and the release must therefore cope with having nothing to release.
    void SetUp() override { SKU::ReleaseUserCore(); }
    void TearDown() override
    {
        // Released before the restore, so that the saved values have the last word over whatever
        // the release does to the globals.
        SKU::ReleaseUserCore();
        saved.Restore();
    }
};

// Shared by all the spies, so the order of entries is the order of calls across services. It
// outlives each test, so clear it before the call being checked.
std::vector<std::string> calls;

// Services that record the calls the core forwards to them.
struct SpyAchievements : SKU::UserAchievements {
    // Optional flag that the destructor sets. The variable it points to must outlive the spy.
    bool *deleted = nullptr;
    ~SpyAchievements() override
    {
        if (deleted)
            *deleted = true;
    }
    void FrameInit() override { calls.push_back("achievements.FrameInit"); }
    void StageLoad() override { calls.push_back("achievements.StageLoad"); }
    void OnUnknownEvent() override { calls.push_back("achievements.OnUnknownEvent"); }
};
struct SpyLeaderboards : SKU::UserLeaderboards {
    void StageLoad() override { calls.push_back("leaderboards.StageLoad"); }
    void FrameInit() override { calls.push_back("leaderboards.FrameInit"); }
    void OnUnknownEvent() override { calls.push_back("leaderboards.OnUnknownEvent"); }
};
struct SpyRichPresence : SKU::UserRichPresence {
    void StageLoad() override { calls.push_back("richPresence.StageLoad"); }
    void FrameInit() override { calls.push_back("richPresence.FrameInit"); }
    void OnUnknownEvent() override { calls.push_back("richPresence.OnUnknownEvent"); }
};
struct SpyStats : SKU::UserStats {
    void StageLoad() override { calls.push_back("stats.StageLoad"); }
    void FrameInit() override { calls.push_back("stats.FrameInit"); }
    void OnUnknownEvent() override { calls.push_back("stats.OnUnknownEvent"); }
};
struct SpyStorage : SKU::UserStorage {
    void FrameInit() override { calls.push_back("userStorage.FrameInit"); }
    void StageLoad() override { calls.push_back("userStorage.StageLoad"); }
    void OnUnknownEvent() override { calls.push_back("userStorage.OnUnknownEvent"); }
};

// Call this after InitUserCore, since another init would replace the spies. The global pointers
// own the new objects, and ReleaseUserCore disposes of them.
void InstallSpies()
{
    delete SKU::achievements;
    delete SKU::leaderboards;
    delete SKU::richPresence;
    delete SKU::stats;
    delete SKU::userStorage;
    SKU::achievements = new SpyAchievements();
    SKU::leaderboards = new SpyLeaderboards();
    SKU::richPresence = new SpyRichPresence();
    SKU::stats        = new SpyStats();
    SKU::userStorage  = new SpyStorage();
}

// Builds the full list in the order the core must follow: for "FrameInit" it runs from
// "achievements.FrameInit" to "userStorage.FrameInit". The service names must match the strings
// the spies record.
std::vector<std::string> Expected(const char *operation)
{
    std::vector<std::string> list;
    for (const char *service : { "achievements", "leaderboards", "richPresence", "stats", "userStorage" })
        list.push_back(std::string(service) + "." + operation);
    return list;
}

// A core with a distinct answer per query, to read back through the table of virtual slots.
struct NumberedCore : SKU::UserCore {
    // Each answer is 100 plus the function's expected slot, so slot 3 must return 103. Inserting
    // or moving a virtual function in the base class makes a slot return another number or reach a
    // different function.
    bool32 CheckAPIInitialized() override { return 103; }
    bool32 CheckFocusLost() override { return 104; }
    bool32 CheckEnginePause() override { return 105; }
    int32 GetUserLanguage() override { return 109; }
    int32 GetUserRegion() override { return 110; }
    int32 GetUserPlatform() override { return 111; }
    bool32 GetConfirmButtonFlip() override { return 112; }
    int32 GetDefaultGamepadType() override { return 115; }
    // Needs an argument that CallSlot doesn't pass, so slot 16 is not in the tested list.
    bool32 IsOverlayEnabled(uint32 overlay) override { return 116 + overlay; }
};

// Reads the object's first pointer as its virtual table and calls the entry with the object as
// sole argument. This rests on the compiler's ABI, not on the language, and suits only queries
// without further parameters.
int32 CallSlot(SKU::UserCore *core, int32 slot)
{
    typedef int32 (*Query)(SKU::UserCore *);
    void **table = *(void ***)core;
    return ((Query)table[slot])(core);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// API values

TEST_F(UserCoreTest, APIValueTable)
{
    struct ValueCase {
        const char *name;
        int32 value;
    };
    // These two flags feed the table: platform reads 0 with the developer menu off, and the
    // confirm flip reads 1.
    engine.devMenu           = false;
    engine.confirmButtonFlip = true;
    const ValueCase cases[] = {
        { "SYSTEM_PLATFORM", 0 },
        { "SYSTEM_REGION", 0 },
        { "SYSTEM_LANGUAGE", 0 },
        { "SYSTEM_CONFIRM_FLIP", 1 },
        { "SYSTEM_LEADERBOARD_LOAD_TIME", 120 },
        { "SYSTEM_LEADERBOARD_STATUS", 200 },
        { "SYSTEM_USERSTORAGE_AUTH_TIME", 30 },
        { "SYSTEM_USERSTORAGE_STORAGE_INIT_TIME", 30 },
        { "SYSTEM_USERSTORAGE_STORAGE_LOAD_TIME", 30 },
        { "SYSTEM_USERSTORAGE_STORAGE_SAVE_TIME", 30 },
        { "SYSTEM_USERSTORAGE_STORAGE_DELETE_TIME", 30 },
        { "SYSTEM_USERSTORAGE_AUTH_STATUS", 200 },
        { "SYSTEM_USERSTORAGE_STORAGE_STATUS", 200 },
        { "SYSTEM_UNKNOWN", 0 },
        { "system_leaderboard_load_time", 0 },
    };
    // Names are hashed and then looked up by hash. An unknown name gives 0, and so does a known
    // one in lower case, as the hash depends on case.
    for (const ValueCase &c : cases)
        EXPECT_EQ(SKU::GetAPIValue(SKU::GetAPIValueID(c.name, 0)), c.value) << c.name;

    // No init happens in between, so the platform value follows the flag at the time of the query.
    engine.devMenu = true;
    EXPECT_EQ(SKU::GetAPIValue(SKU::GetAPIValueID("SYSTEM_PLATFORM", 0)), 255);
}

TEST_F(UserCoreTest, APIValueIdentifiers)
{
    // The hash starts at 5381 and runs from the last character to the first, multiplying by 33 and
    // then applying XOR. For "ab", 'b' gives 177573 ^ 98 = 177607, and 'a' gives 5861031 ^ 97 =
    // 5861062.
    uint32 ab = (((5381u * 33u) ^ 'b') * 33u) ^ 'a';
    EXPECT_EQ(SKU::GetAPIValueID("ab", 0), ab);
    EXPECT_EQ(SKU::GetAPIValueID("", 0), 5381u);
    // The second argument is the index where hashing starts, so 2 skips the "xx".
    EXPECT_EQ(SKU::GetAPIValueID("xxSYSTEM_REGION", 2), SKU::GetAPIValueID("SYSTEM_REGION", 0));
    // A start at or past the end, or before it, reads no characters outside the name.
    EXPECT_EQ(SKU::GetAPIValueID("ab", 2), 5381u);
    EXPECT_EQ(SKU::GetAPIValueID("ab", 100), 5381u);
    EXPECT_EQ(SKU::GetAPIValueID("ab", -1), 5381u);
    EXPECT_EQ(SKU::GetAPIValueID(nullptr, 0), 5381u);
    // The byte must count as 255 even where char is signed. Sign extension would flip the upper
    // bits as well.
    EXPECT_EQ(SKU::GetAPIValueID("\xFF", 0), (5381u * 33u) ^ 0xFFu);
}

// ---------------------------------------------------------------------------------------------
// Core answers

TEST_F(UserCoreTest, InitAsksTheDummyCoreAndPlatformFollowsTheDeveloperMenu)
{
    engine.devMenu           = true;
    engine.confirmButtonFlip = true;
    // Non-zero values show that init really writes the language and region, whose expected answers
    // are 0.
    SKU::curSKU              = { 9, 9, 9 };
    SKU::InitUserCore();
    ASSERT_NE(SKU::userCore, nullptr);
    EXPECT_EQ(SKU::userCore, (SKU::UserCore *)SKU::dummyCore);
    EXPECT_EQ(SKU::curSKU.platform, 255);
    EXPECT_EQ(SKU::curSKU.language, 0);
    EXPECT_EQ(SKU::curSKU.region, 0);
    EXPECT_TRUE(engine.confirmButtonFlip);
    EXPECT_EQ(SKU::GetDefaultGamepadType(), 0x200);
    // Init keeps an existing core, so the second half needs this release to start from a new one.
    SKU::ReleaseUserCore();

    engine.devMenu = false;
    SKU::InitUserCore();
    EXPECT_EQ(SKU::curSKU.platform, 0);
    EXPECT_EQ(SKU::GetDefaultGamepadType(), 0x200);
    // The gamepad type follows the current platform at each call: 0 and 255 gave 0x200, while 3
    // gives 0x204.
    SKU::curSKU.platform = 3;
    EXPECT_EQ(SKU::GetDefaultGamepadType(), 0x204);

    EXPECT_TRUE(SKU::userCore->CheckAPIInitialized());
    EXPECT_FALSE(SKU::userCore->CheckEnginePause());
    EXPECT_FALSE(SKU::IsOverlayEnabled(0));
    engine.confirmButtonFlip = false;
    engine.xyButtonFlip      = true;
    EXPECT_FALSE(SKU::GetConfirmButtonFlip());
    EXPECT_TRUE(SKU::GetXYButtonFlip());
    EXPECT_EQ(SKU::GetUserLanguage(), 0);
}

TEST_F(UserCoreTest, FocusExitAndManual)
{
    SKU::InitUserCore();
    EXPECT_FALSE(SKU::userCore->CheckFocusLost());
    SKU::userCore->focusState = 1;
    EXPECT_TRUE(SKU::userCore->CheckFocusLost());
    SKU::userCore->focusState = 0;
    EXPECT_FALSE(SKU::userCore->CheckFocusLost());

    // The base class ignores focusState; only the dummy core's override turns it into an answer.
    SKU::UserCore base;
    base.focusState = 1;
    EXPECT_FALSE(base.CheckFocusLost());

    RenderDeviceBase::isRunning = true;
    SKU::ExitGame();
    EXPECT_FALSE(RenderDeviceBase::isRunning);

    SKU::LaunchManual();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and ignores the rest of the message.
    EXPECT_EQ(std::string(outputString).rfind("EMPTY LaunchManual()", 0), 0u) << outputString;
}

TEST_F(UserCoreTest, WrappersGiveTheBaseAnswersWithoutACore)
{
    ASSERT_EQ(SKU::userCore, nullptr);
    RenderDeviceBase::isRunning = true;
    EXPECT_EQ(SKU::GetUserLanguage(), 0);
    EXPECT_FALSE(SKU::GetConfirmButtonFlip());
    EXPECT_EQ(SKU::GetDefaultGamepadType(), 0x200);
    EXPECT_FALSE(SKU::IsOverlayEnabled(1));
    SKU::ExitGame();
    SKU::LaunchManual();
    // With no core, ExitGame does nothing, whereas with the dummy core it clears this flag.
    EXPECT_TRUE(RenderDeviceBase::isRunning);
}

TEST_F(UserCoreTest, VirtualSlotsKeepTheirPlaces)
{
    NumberedCore core;
    const int32 slots[] = { 3, 4, 5, 9, 10, 11, 12, 15 };
    for (int32 slot : slots)
        EXPECT_EQ(CallSlot(&core, slot), 100 + slot) << slot;
}

// ---------------------------------------------------------------------------------------------
// Services

TEST_F(UserCoreTest, CoreForwardsToTheServicesInOrder)
{
    SKU::InitUserCore();
    InstallSpies();

    calls.clear();
    SKU::userCore->StageLoad();
    // Comparing whole lists catches a wrong order, a missing call and a repeated one.
    EXPECT_EQ(calls, Expected("StageLoad"));
    calls.clear();
    SKU::userCore->FrameInit();
    EXPECT_EQ(calls, Expected("FrameInit"));
    calls.clear();
    SKU::userCore->OnUnknownEvent();
    EXPECT_EQ(calls, Expected("OnUnknownEvent"));

    // A missing service is skipped.
    delete SKU::leaderboards;
    // The core recognises a missing service by its null pointer. A dangling one would be used by
    // FrameInit and deleted again at teardown.
    SKU::leaderboards = nullptr;
    calls.clear();
    SKU::userCore->FrameInit();
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(UserCoreTest, SecondInitKeepsTheCoreAndReplacesTheServices)
{
    SKU::InitUserCore();
    SKU::UserCore *core = SKU::userCore;
    bool deleted        = false;
    auto *spy           = new SpyAchievements();
    spy->deleted        = &deleted;
    // The spy takes over this pointer, so the service from the first init must be deleted here or
    // it would leak.
    delete SKU::achievements;
    SKU::achievements = spy;

    SKU::InitUserCore();
    EXPECT_EQ(SKU::userCore, core);
    // Set by the spy's destructor, which proves that the second init destroys the old service
    // instead of just overwriting the pointer.
    EXPECT_TRUE(deleted);
    ASSERT_NE(SKU::achievements, nullptr);
    EXPECT_TRUE(SKU::achievements->enabled);

    // Scene loads re-enable achievements and statistics.
    SKU::achievements->enabled = false;
    SKU::stats->enabled        = false;
    SKU::userCore->StageLoad();
    EXPECT_TRUE(SKU::achievements->enabled);
    EXPECT_TRUE(SKU::stats->enabled);

    SKU::ReleaseUserCore();
    EXPECT_EQ(SKU::userCore, nullptr);
    EXPECT_EQ(SKU::dummyCore, nullptr);
    EXPECT_EQ(SKU::achievements, nullptr);
    EXPECT_EQ(SKU::leaderboards, nullptr);
    EXPECT_EQ(SKU::richPresence, nullptr);
    EXPECT_EQ(SKU::stats, nullptr);
    EXPECT_EQ(SKU::userStorage, nullptr);
}
