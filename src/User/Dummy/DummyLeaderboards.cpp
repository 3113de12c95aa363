// The local leaderboard service: delayed fetches of made-up entries around the user's rank.
#include "User/Dummy/DummyLeaderboards.hpp"
#include "User/UserCore.hpp"
#include "User/UserLeaderboards.hpp"
#include "User/UserStorage.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstdlib>

using namespace Zelk;

namespace
{

// These values are stored in DummyLeaderboardCallback::type and choose the case in FrameInit, so
// they have to agree with the numbers listed beside that field.
enum { OPERATION_FETCH = 0, OPERATION_LOAD = 1, OPERATION_SCORE = 2 };

// Looked up again for each queued operation, so a changed value affects later requests while
// waiting ones keep the timer they were given.
int32 LoadTime() { return SKU::GetAPIValue(SKU::GetAPIValueID("SYSTEM_LEADERBOARD_LOAD_TIME", 0)); }

// The made-up players: name k of the table of 100 is a first part and a second part.
const char *const namePartsA[10] = { "Swift", "Quiet", "Brave", "Lucky", "Clever", "Rusty", "Sunny", "Misty", "Jolly", "Noble" };
const char *const namePartsB[10] = { "Otter", "Falcon", "Badger", "Comet", "Pine", "Harbor", "Ember", "Pebble", "Lantern", "Meadow" };

// The last digit of k picks the first part and the tens digit the second: 37 gives "Misty" and
// "Comet", so "MistyComet". Names repeat after 100, and k must not be negative because it indexes
// both tables.
void SetDisplayName(String *out, int32 k)
{
    char name[0x20];
    int32 length = snprintf(name, sizeof(name), "%s%s", namePartsA[k % 10], namePartsB[(k / 10) % 10]);
    SetStringBytes(out, name, (uint32)(length < 0 ? 0 : length));
}

// The user's own name, as user storage gives it; empty when there is no storage or it knows no name.
void SetUserName(String *out)
{
    if (SKU::userStorage && SKU::userStorage->GetUsername(out))
        return;
    SetStringBytes(out, nullptr, 0);
}

} // namespace

// Runs when a fetch or a block load comes due. The count is clamped to the block's array, so a
// negative entryCount fills nothing and a large one stops at LEADERBOARD_BLOCK_SIZE.
void SKU::DummyLeaderboards::FillLeaderboardEntries(LeaderboardLoadInfo *info)
{
    static const char userID[] = "DUMMY_USER_ID";
    info->status = STATUS_OK;
    int32 count  = info->entryCount < 0 ? 0 : (info->entryCount > LEADERBOARD_BLOCK_SIZE ? LEADERBOARD_BLOCK_SIZE : info->entryCount);
    for (int32 k = 0; k < count; ++k) {
        LeaderboardEntry *entry = &info->entries[k];
        entry->status           = STATUS_OK;
        // The sum is made unsigned because a signed overflow would be undefined for ranks near the
        // int32 limit.
        entry->globalRank       = (int32)((uint32)info->globalRank + (uint32)k);
        // Depends on the rank alone, so reloading a rank gives the same score: rank 1 gives 2404,
        // and rank 14400 gives 60000 % 59999 = 1. The int64 keeps the product from overflowing.
        entry->score            = (int32)(((int64)entry->globalRank * 4 + 2400) % 59999);
        SetStringBytes(&entry->userID, userID, sizeof(userID) - 1);
        entry->isUser = isUserFetch && entry->globalRank == userRank;
        if (entry->isUser)
            SetUserName(&entry->username);
        else
            SetDisplayName(&entry->username, k);
    }
}

void SKU::DummyLeaderboards::FetchLeaderboard(LeaderboardID *leaderboard, bool32 isUser)
{
    if (!leaderboard)
        return;
    // A fetch still in progress refuses the new one before any state changes, so the pending
    // operation keeps the isUserFetch and userRank it was started with.
    if (status == STATUS_CONTINUE) {
        PrintLog(PRINT_NORMAL, "%s",
                 "User/Dummy/DummyLeaderboards: FetchLeaderboard() # ERROR Attemped to fetch leaderboard when fetch currently in "
                 "progress. \r\n");
        return;
    }
    PrintLog(PRINT_NORMAL, "DUMMY FetchLeaderboard(%s, %s)", leaderboard->name ? leaderboard->name : "", isUser ? "true" : "false");

    currentLeaderboard = leaderboard;
    loadList.Clear();
    entryInfo.Setup();
    isUserFetch = isUser;
    // A user fetch draws a rank from 1 to 9999, and FinishLeaderboardFetch centres its block on it
    // later.
    userRank    = isUser ? rand() % 9999 + 1 : 0;
    status      = STATUS_CONTINUE;
    callbackList.push_back({ OPERATION_FETCH, LoadTime(), isUser, nullptr, 0, nullptr });
}

// Returns the passes left before the block is filled, or 0 for a null block. The queue keeps the
// bare pointer, so a block released earlier has to go through ForgetLoadInfo first.
int32 SKU::DummyLeaderboards::LoadLeaderboards(LeaderboardLoadInfo *info)
{
    if (!info)
        return 0;
    int32 count = info->entryCount < 0 ? 0 : (info->entryCount > LEADERBOARD_BLOCK_SIZE ? LEADERBOARD_BLOCK_SIZE : info->entryCount);
    for (int32 k = 0; k < count; ++k) {
        // Ranks are set at once and each entry stays STATUS_CONTINUE until FillLeaderboardEntries
        // marks it STATUS_OK.
        info->entries[k].globalRank = (int32)((uint32)info->globalRank + (uint32)k);
        info->entries[k].status     = STATUS_CONTINUE;
    }
    int32 timer = LoadTime();
    callbackList.push_back({ OPERATION_LOAD, timer, false, info, 0, nullptr });
    return timer;
}

void SKU::DummyLeaderboards::TrackScore(LeaderboardID *leaderboard, int32 score, void (*callback)(bool32 success, int32 rank))
{
    if (!leaderboard)
        return;
    PrintLog(PRINT_NORMAL, "User/Dummy/DummyLeaderboards: TrackScore() # TrackScore %d \r\n", score);
    // The made-up rank lies between 30 and 90 and is drawn now, not when the callback runs.
    callbackList.push_back({ OPERATION_SCORE, LoadTime(), false, nullptr, rand() % 61 + 30, callback });
}

// A released block is never filled: its pending load is dropped, and one already taken off for this
// pass loses its block.
void SKU::DummyLeaderboards::ForgetLoadInfo(LeaderboardLoadInfo *info)
{
    for (size_t i = callbackList.size(); i > 0; --i) {
        if (callbackList[i - 1].type == OPERATION_LOAD && callbackList[i - 1].block == info)
            callbackList.erase(callbackList.begin() + (ptrdiff_t)(i - 1));
    }
    // Set only while FrameInit runs its due operations. Blocks are nulled rather than erased, so
    // that loop's positions stay valid.
    if (runningList) {
        for (DummyLeaderboardCallback &operation : *runningList) {
            if (operation.block == info)
                operation.block = nullptr;
        }
    }
}

void SKU::DummyLeaderboards::FinishLeaderboardFetch()
{
    status = GetAPIValue(GetAPIValueID("SYSTEM_LEADERBOARD_STATUS", 0));
    if (status != STATUS_OK)
        return;

    // The block starts ten ranks above the user but never before rank 1: user rank 500 starts at
    // 490, while 11 or less starts at 1.
    int32 rank = 1;
    if (isUserFetch && userRank - 10 > 1)
        rank = userRank - 10;

    LeaderboardLoadInfo *info = loadList.InitLoadInfo();
    if (!info)
        return;
    info->globalRank = rank;
    info->entryCount = LEADERBOARD_BLOCK_SIZE;
    FillLeaderboardEntries(info);

    loadList.Clear();
    loadList.AddLoadInfoPrev(info);
    entryInfo.Setup();
    entryInfo.start  = info->globalRank;
    entryInfo.length = info->entryCount;
}

void SKU::DummyLeaderboards::FrameInit()
{
    entryInfo.HandleTimers();

    // The operations due this pass leave the list before any of them runs, newest first: a callback
    // may queue, fetch or reset, and that must neither reorder nor skip what is left.
    std::vector<DummyLeaderboardCallback> due;
    for (size_t i = callbackList.size(); i > 0; --i) {
        DummyLeaderboardCallback &operation = callbackList[i - 1];
        // A timer of 2 drops to 1 and 0 on two passes, and the operation runs on the third.
        if (operation.timer > 0) {
            --operation.timer;
            continue;
        }
        due.push_back(operation);
        callbackList.erase(callbackList.begin() + (ptrdiff_t)(i - 1));
    }
    if (due.empty())
        return;

    runningList = &due;
    for (size_t d = 0; d < due.size(); ++d) {
        // Copied only when its turn comes, so a block that an earlier callback released is already
        // null here.
        DummyLeaderboardCallback operation = due[d];
        switch (operation.type) {
            case OPERATION_LOAD:
                if (operation.block) {
                    FillLeaderboardEntries(operation.block);
                    entryInfo.Setup();
                }
                break;
            case OPERATION_SCORE:
                if (operation.callback)
                    operation.callback(true, operation.callbackRank);
                break;
            case OPERATION_FETCH: FinishLeaderboardFetch(); break;
            default: break;
        }
    }
    // The list is local to this call, so the pointer must not outlive it.
    runningList = nullptr;
}
