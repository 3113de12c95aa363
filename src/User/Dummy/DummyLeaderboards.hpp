#pragma once
// The local leaderboard service: every operation completes after "SYSTEM_LEADERBOARD_LOAD_TIME"
// (120) main-loop passes; entries are made up from their rank, the user gets a random rank and a
// submitted score a random one.

#include "User/UserLeaderboards.hpp"
#include "core/Types.hpp"

#include <vector>

namespace Zelk
{
namespace SKU
{

// One operation waiting for its time.
struct DummyLeaderboardCallback {
    uint8 type;                 // 0 fetch, 1 block load, 2 score
    int32 timer;                // passes left
    bool32 isUser;              // fetches
    LeaderboardLoadInfo *block; // block loads (null once the block was released)
    int32 callbackRank;         // scores: the rank handed to the callback
    void (*callback)(bool32 success, int32 rank);
};

struct DummyLeaderboards : UserLeaderboards {
    void FrameInit() override;
    void FetchLeaderboard(LeaderboardID *leaderboard, bool32 isUser) override;
    int32 LoadLeaderboards(LeaderboardLoadInfo *info) override;
    void TrackScore(LeaderboardID *leaderboard, int32 score, void (*callback)(bool32 success, int32 rank)) override;
    void ForgetLoadInfo(LeaderboardLoadInfo *info) override;

    // Made-up entries for the block's ranks.
    void FillLeaderboardEntries(LeaderboardLoadInfo *info);

    int32 userRank      = 0;
    bool32 isUserFetch  = false;
    std::vector<DummyLeaderboardCallback> callbackList;

private:
    void FinishLeaderboardFetch();
    // The operations of the pass being run, taken off callbackList before any of them runs.
    std::vector<DummyLeaderboardCallback> *runningList = nullptr;
};

} // namespace SKU
} // namespace Zelk
