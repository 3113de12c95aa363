/*
 * Fills the engine's function tables and checks that sixteen consecutive API slots point at the
 * user service functions in a fixed order. Callers reach these functions by slot number, so an
 * entry added or moved in front of them shifts the rest and fails here.
 */
#include <gtest/gtest.h>

#include "User/UserAchievements.hpp"
#include "User/UserLeaderboards.hpp"
#include "User/UserPresence.hpp"
#include "User/UserStats.hpp"
#include "engine/Link.hpp"
#include "core/Types.hpp"

using namespace Zelk;

// The API slots of achievements, leaderboards, presence and statistics hold the services' entries.
TEST(ServiceSlotsTest, APISlotsHoldTheServiceEntries)
{
    SetupFunctionTables();
    const void *expected[] = {
        (void *)&SKU::TryUnlockAchievement,   (void *)&SKU::GetAchievementsEnabled, (void *)&SKU::SetAchievementsEnabled,
        (void *)&SKU::InitLeaderboards,       (void *)&SKU::FetchLeaderboard,       (void *)&SKU::TrackScore,
        (void *)&SKU::GetLeaderboardsStatus,  (void *)&SKU::LeaderboardEntryViewSize, (void *)&SKU::LeaderboardEntryLoadSize,
        (void *)&SKU::LoadLeaderboardEntries, (void *)&SKU::ResetLeaderboardInfo,   (void *)&SKU::ReadLeaderboardEntry,
        (void *)&SKU::SetPresence,            (void *)&SKU::TryTrackStat,           (void *)&SKU::GetStatsEnabled,
        (void *)&SKU::SetStatsEnabled,
    };
    // expected[0] belongs to slot 8 and expected[15] to slot 23, so the order of the list above
    // must be that of the table.
    for (int32 s = 0; s < 16; ++s) EXPECT_EQ(APIFunctionTable[8 + s], expected[s]) << "API slot " << 8 + s;
}
