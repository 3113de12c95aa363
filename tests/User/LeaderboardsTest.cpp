#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "User/Dummy/DummyLeaderboards.hpp"
#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "User/UserLeaderboards.hpp"
#include "User/UserStorage.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "support/UserFolderTest.hpp"

#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// A fresh user core (and its local leaderboards) in a user folder of its own, with a seeded rand.
class LeaderboardsTest : public ZelkTest::UserFolderTest
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        saved.Save(customSettings.username);
        customSettings.username[0] = 0;
        SKU::ReleaseUserCore();
        SKU::InitUserCore();
        srand(1234);
        board.name = "Time Trial";
    }
    void TearDown() override
    {
        SKU::ReleaseUserCore();
        UserFolderTest::TearDown();
    }

    static SKU::DummyLeaderboards *Service() { return static_cast<SKU::DummyLeaderboards *>(SKU::leaderboards); }

    static void Passes(int32 count)
    {
        for (int32 p = 0; p < count; ++p) SKU::userCore->FrameInit();
    }

    static Vector2 View() { return SKU::LeaderboardEntryViewSize(); }

    // A fetch that has completed: 121 passes after the call.
    void FetchAndWait(bool32 isUser, int32 userRank = 0)
    {
        SKU::FetchLeaderboard(&board, isUser);
        if (isUser)
            Service()->userRank = userRank;
        Passes(121);
        ASSERT_EQ(SKU::GetLeaderboardsStatus(), 200);
    }

    SKU::LeaderboardID board = {};
};

std::string Text(String *string) { return GetCString(nullptr, string); }

int32 Score(int32 rank) { return (rank * 4 + 2400) % 59999; }

std::vector<std::pair<bool32, int32>> scoreCalls;
void RecordScore(bool32 success, int32 rank)
{
    scoreCalls.push_back({ success, rank });
    // A callback may submit again: the new submission waits its own time.
    if (scoreCalls.size() == 1) {
        static SKU::LeaderboardID again = {};
        SKU::TrackScore(&again, 5, RecordScore);
    }
}

} // namespace

TEST_F(LeaderboardsTest, FetchFromTheTop)
{
    EXPECT_EQ(SKU::InitLeaderboards(), 0);
    EXPECT_EQ(SKU::GetLeaderboardsStatus(), 0);
    SKU::FetchLeaderboard(nullptr, false); // no board: nothing starts
    EXPECT_EQ(SKU::GetLeaderboardsStatus(), 0);
    SKU::FetchLeaderboard(&board, false);
    EXPECT_EQ(std::string(outputString), "DUMMY FetchLeaderboard(Time Trial, false)\n");
    EXPECT_EQ(SKU::GetLeaderboardsStatus(), 100);

    // A second fetch while one runs only says so.
    SKU::FetchLeaderboard(&board, true);
    EXPECT_EQ(std::string(outputString), "User/Dummy/DummyLeaderboards: FetchLeaderboard() # ERROR Attemped to fetch leaderboard when "
                                         "fetch currently in progress. \r\n\n");
    EXPECT_FALSE(Service()->isUserFetch);

    Passes(120);
    EXPECT_EQ(SKU::GetLeaderboardsStatus(), 100);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(1), nullptr);
    Passes(1);
    EXPECT_EQ(SKU::GetLeaderboardsStatus(), 200);

    Vector2 view = View(), request = SKU::LeaderboardEntryLoadSize();
    EXPECT_EQ(view.x, 1);
    EXPECT_EQ(view.y, 20);
    EXPECT_EQ(request.x, 1);
    EXPECT_EQ(request.y, 20);
    for (int32 rank = 1; rank <= 20; ++rank) {
        SKU::LeaderboardEntry *entry = SKU::ReadLeaderboardEntry(rank);
        ASSERT_NE(entry, nullptr) << rank;
        EXPECT_EQ(entry->globalRank, rank);
        EXPECT_EQ(entry->score, 2400 + 4 * rank);
        EXPECT_EQ(entry->status, 200);
        EXPECT_FALSE(entry->isUser);
        EXPECT_EQ(Text(&entry->userID), "DUMMY_USER_ID");
        EXPECT_FALSE(Text(&entry->username).empty());
    }
    EXPECT_EQ(Text(&SKU::ReadLeaderboardEntry(1)->username), "SwiftOtter");
    EXPECT_EQ(Text(&SKU::ReadLeaderboardEntry(12)->username), "QuietFalcon");
    EXPECT_EQ(SKU::ReadLeaderboardEntry(0), nullptr);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(21), nullptr);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(INT32_MIN), nullptr);

    // The score formula wraps at 59999.
    SKU::LeaderboardLoadInfo *block = Service()->loadList.InitLoadInfo();
    block->globalRank               = 14400;
    block->entryCount               = 1;
    Service()->FillLeaderboardEntries(block);
    EXPECT_EQ(block->entries[0].score, 1);
    Service()->loadList.ReleaseLoadInfo(block);

    // A reset leaves an idle service with an empty window.
    SKU::ResetLeaderboardInfo();
    EXPECT_EQ(SKU::GetLeaderboardsStatus(), 0);
    EXPECT_EQ(View().y, 0);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(1), nullptr);
}

TEST_F(LeaderboardsTest, FetchAroundTheUser)
{
    snprintf(customSettings.username, sizeof(customSettings.username), "Tester");
    struct Case {
        int32 userRank;
        int32 firstRank;
    } cases[] = { { 5000, 4990 }, { 4, 1 }, { 11, 1 }, { 12, 2 }, { 9999, 9989 } };
    for (const Case &c : cases) {
        FetchAndWait(true, c.userRank);
        EXPECT_EQ(View().x, c.firstRank) << c.userRank;
        EXPECT_EQ(SKU::LeaderboardEntryLoadSize().x, c.firstRank) << c.userRank;
        SKU::LeaderboardEntry *user = SKU::ReadLeaderboardEntry(c.userRank);
        ASSERT_NE(user, nullptr) << c.userRank;
        EXPECT_TRUE(user->isUser);
        EXPECT_EQ(Text(&user->username), "Tester");
        EXPECT_FALSE(SKU::ReadLeaderboardEntry(c.firstRank + (c.userRank == c.firstRank ? 1 : 0))->isUser);
    }

    // The rank drawn for the user lies in 1-9999.
    for (int32 i = 0; i < 50; ++i) {
        SKU::ResetLeaderboardInfo();
        SKU::FetchLeaderboard(&board, true);
        EXPECT_GE(Service()->userRank, 1);
        EXPECT_LE(Service()->userRank, 9999);
    }
}

// The user's entry shows the name user storage gives, whichever storage is in use; a storage that
// knows no name leaves it empty.
TEST_F(LeaderboardsTest, UserNameComesFromUserStorage)
{
    struct NamedStorage : SKU::UserStorage {
        const char *name = nullptr;
        void FrameInit() override {}
        void StageLoad() override {}
        bool32 GetUsername(String *out) override
        {
            if (!name)
                return false;
            InitString(out, name, 0);
            return true;
        }
    };
    NamedStorage named;
    SKU::UserStorage *dummy = SKU::userStorage;
    struct Case {
        SKU::UserStorage *storage;
        const char *storageName;
        const char *settingsName;
        const char *shown;
    } cases[] = {
        { dummy, nullptr, "", "DteynauKcch643" },
        { dummy, nullptr, "Settings Name", "Settings Name" },
        { &named, "From Storage", "Settings Name", "From Storage" },
        { &named, nullptr, "Settings Name", "" },
        { nullptr, nullptr, "Settings Name", "" },
    };
    for (const Case &c : cases) {
        snprintf(customSettings.username, sizeof(customSettings.username), "%s", c.settingsName);
        named.name       = c.storageName;
        SKU::userStorage = c.storage;
        FetchAndWait(true, 30);
        SKU::LeaderboardEntry *user = SKU::ReadLeaderboardEntry(30);
        ASSERT_NE(user, nullptr);
        EXPECT_TRUE(user->isUser);
        EXPECT_EQ(Text(&user->username), c.shown) << c.shown;
        EXPECT_EQ(Text(&SKU::ReadLeaderboardEntry(31)->username), "QuietFalcon");
    }
    SKU::userStorage = dummy;
}

TEST_F(LeaderboardsTest, RequestRules)
{
    struct Case {
        int32 start;
        uint32 length;
        int32 type;
        int32 wantStart, wantLength;
    } cases[] = {
        { 0, 500, 1, 1, 200 },  { -5, 20, 1, 1, 20 },   { 21, 20, 2, 21, 20 }, { 1, 60, 2, -139, 200 },
        { 5, 300, 2, 5, 300 },  { 7, 8, 0, 7, 8 },      { 7, 8, 3, 7, 8 },
    };
    for (const Case &c : cases) {
        SKU::LoadLeaderboardEntries(c.start, c.length, c.type);
        Vector2 request = SKU::LeaderboardEntryLoadSize();
        EXPECT_EQ(request.x, c.wantStart) << c.start << " " << c.length << " " << c.type;
        EXPECT_EQ(request.y, c.wantLength) << c.start << " " << c.length << " " << c.type;
    }
}

TEST_F(LeaderboardsTest, ExtendingTheWindow)
{
    FetchAndWait(false);

    // Downward: a block of ranks 21-40 joins at once, loading for 120 passes.
    SKU::LoadLeaderboardEntries(21, 20, 2);
    Passes(1);
    EXPECT_EQ(View().x, 1);
    EXPECT_EQ(View().y, 40);
    ASSERT_NE(SKU::ReadLeaderboardEntry(40), nullptr);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(40)->status, 100);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(40)->globalRank, 40);
    Passes(119);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(21)->status, 100);
    Passes(1); // the 121st pass since the request: filled
    EXPECT_EQ(SKU::ReadLeaderboardEntry(21)->status, 200);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(40)->score, Score(40));
    Passes(300);
    EXPECT_EQ(View().y, 40); // the request is met: nothing more is loaded

    // Upward, from a fetch around the user: blocks of 20 in front until the start is reached.
    SKU::ResetLeaderboardInfo();
    FetchAndWait(true, 5000);
    SKU::LoadLeaderboardEntries(4950, 60, 1);
    Passes(1);
    EXPECT_EQ(View().x, 4970);
    Passes(121);
    EXPECT_EQ(View().x, 4950);
    EXPECT_EQ(View().y, 60);
    Passes(300);
    EXPECT_EQ(View().x, 4950);
    for (int32 rank = 4950; rank < 5010; ++rank) {
        ASSERT_NE(SKU::ReadLeaderboardEntry(rank), nullptr) << rank;
        EXPECT_EQ(SKU::ReadLeaderboardEntry(rank)->score, Score(rank)) << rank;
    }

    // Upward from rank 15: the block in front holds only ranks 1-14 and is the first.
    SKU::ResetLeaderboardInfo();
    FetchAndWait(true, 25);
    SKU::LoadLeaderboardEntries(1, 100, 1);
    Passes(122);
    EXPECT_EQ(View().x, 1);
    EXPECT_EQ(View().y, 34);
    EXPECT_TRUE(Service()->loadList.first->isFirst);
    Passes(200);
    EXPECT_EQ(Service()->loadList.count, 2);
}

TEST_F(LeaderboardsTest, TenBlocksAtMost)
{
    FetchAndWait(false);
    SKU::LoadLeaderboardEntries(1, 240, 2); // ranks 1-240: more than 10 blocks
    // Each block joins once the one before it is filled.
    int32 passes = 0;
    while (Service()->loadList.count < 10 && passes < 5000) Passes(1), ++passes;
    Passes(120); // the tenth block is filled
    ASSERT_EQ(Service()->loadList.count, 10);
    EXPECT_EQ(View().x, 1);
    EXPECT_EQ(View().y, 200);

    // One more block drops the first: the window moves on by 20.
    Passes(1);
    EXPECT_EQ(Service()->loadList.count, 10);
    EXPECT_EQ(View().x, 21);
    EXPECT_EQ(View().y, 200);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(20), nullptr);
    EXPECT_NE(SKU::ReadLeaderboardEntry(220), nullptr);

    Passes(1000);
    EXPECT_EQ(View().x, 41); // ranks 41-240: the request's end is reached
    EXPECT_EQ(SKU::ReadLeaderboardEntry(240)->status, 200);
}

TEST_F(LeaderboardsTest, ReleasedBlocksAreNeverFilled)
{
    // A block still loading when a new fetch, a reset or a scene load releases it: its load is
    // dropped (the sanitizer build sees any write into the freed block).
    for (int32 release = 0; release < 3; ++release) {
        FetchAndWait(false);
        SKU::LoadLeaderboardEntries(21, 20, 2);
        Passes(60);
        ASSERT_EQ(View().y, 40);
        ASSERT_EQ(Service()->callbackList.size(), 1u);
        if (release == 0)
            SKU::FetchLeaderboard(&board, false);
        else if (release == 1)
            SKU::ResetLeaderboardInfo();
        else
            SKU::userCore->StageLoad();
        EXPECT_EQ(Service()->callbackList.size(), release == 0 ? 1u : 0u) << release; // only the new fetch waits
        Passes(200);
        EXPECT_EQ(View().y, release == 0 ? 20 : 0) << release;
        SKU::ResetLeaderboardInfo();
    }
}

TEST_F(LeaderboardsTest, ScoreCallback)
{
    scoreCalls.clear();
    SKU::TrackScore(&board, 777, RecordScore);
    EXPECT_EQ(std::string(outputString), "User/Dummy/DummyLeaderboards: TrackScore() # TrackScore 777 \r\n\n");
    SKU::TrackScore(nullptr, 1, RecordScore); // no board: nothing queued
    SKU::TrackScore(&board, -3, nullptr);     // no callback: reported to nobody

    Passes(120);
    EXPECT_TRUE(scoreCalls.empty());
    Passes(1);
    ASSERT_EQ(scoreCalls.size(), 1u);
    EXPECT_TRUE(scoreCalls[0].first);
    EXPECT_GE(scoreCalls[0].second, 30);
    EXPECT_LE(scoreCalls[0].second, 90);

    // The submission made inside the callback arrives 121 passes after it.
    Passes(120);
    EXPECT_EQ(scoreCalls.size(), 1u);
    Passes(1);
    EXPECT_EQ(scoreCalls.size(), 2u);
    EXPECT_TRUE(Service()->callbackList.empty());

    // Ranks handed out stay within 30-90.
    for (int32 i = 0; i < 200; ++i) SKU::TrackScore(&board, i, RecordScore);
    Passes(121);
    ASSERT_EQ(scoreCalls.size(), 202u);
    for (auto [success, rank] : scoreCalls) EXPECT_TRUE(rank >= 30 && rank <= 90) << rank;
}

TEST_F(LeaderboardsTest, EntriesWithoutAService)
{
    SKU::ReleaseUserCore();
    SKU::FetchLeaderboard(&board, false);
    SKU::LoadLeaderboardEntries(1, 20, 2);
    SKU::ResetLeaderboardInfo();
    EXPECT_EQ(SKU::GetLeaderboardsStatus(), 0);
    EXPECT_EQ(SKU::ReadLeaderboardEntry(1), nullptr);
    EXPECT_EQ(SKU::LeaderboardEntryViewSize().y, 0);
    EXPECT_EQ(SKU::InitLeaderboards(), 0);
}
