// Statistics: the service record's base operations.
#include "User/UserStats.hpp"
#include "User/UserCore.hpp"
#include "core/Types.hpp"

using namespace Zelk;

// The enabled flag is not tested here, so a disabled service still receives the stat.
void SKU::TryTrackStat(StatInfo *stat)
{
    if (stats)
        stats->TryTrackStat(stat);
}

bool32 SKU::GetStatsEnabled() { return stats ? stats->enabled : false; }

// A false set here lasts only until the base StageLoad, which turns enabled back on.
void SKU::SetStatsEnabled(bool32 enabled)
{
    if (stats)
        stats->enabled = enabled;
}
