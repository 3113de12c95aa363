// The local statistics service: every tracked statistic written to the log.
#include "User/Dummy/DummyStats.hpp"
#include "User/UserStats.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"

using namespace Zelk;

namespace
{

// A text slot as it is logged: game logic may leave one empty.
inline const char *Text(const SKU::StatInfo *stat, int32 slot) { return stat->values[slot].text ? stat->values[slot].text : "(null)"; }
// Nothing here checks what a slot holds; the cases in TryTrackStat choose the member to read by
// statID.
inline int32 Integer(const SKU::StatInfo *stat, int32 slot) { return stat->values[slot].integer; }

} // namespace

// The enabled check comes first, so even a null stat is logged as skipped while statistics are
// off. The statID then decides how many slots are read and as what, so the caller must have filled
// them to match.
void SKU::DummyStats::TryTrackStat(StatInfo *stat)
{
    if (!enabled) {
        PrintLog(PRINT_NORMAL, "%s", "User/Dummy/DummyStats: TryTrackStat() # Track stat SKIPPED. Stats are disabled. \r\n");
        return;
    }
    if (!stat)
        return;

    // Logged before the switch, so a statID without a case still leaves its name in the log.
    PrintLog(PRINT_NORMAL, "User/Dummy/DummyStats: TrackStat() # TrackStat %s \r\n", stat->name ? stat->name : "(null)");
    switch (stat->statID) {
        case 0:
            // The integers are printed from slot 6 down to slot 4, the reverse of their storage
            // order.
            PrintLog(PRINT_NORMAL, "DUMMY TrackActClear(%s, %s, %s, %d, %d, %d)", Text(stat, 0), Text(stat, 1), Text(stat, 2),
                     Integer(stat, 6), Integer(stat, 5), Integer(stat, 4));
            break;
        case 1:
            PrintLog(PRINT_NORMAL, "DUMMY TrackTAClear(%s, %s, %s, %s, %d)", Text(stat, 0), Text(stat, 1), Text(stat, 2), Text(stat, 3),
                     Integer(stat, 4));
            break;
        case 2:
            PrintLog(PRINT_NORMAL, "DUMMY TrackEnemyDefeat(%s, %s, %s, %s, %d, %d)", Text(stat, 0), Text(stat, 1), Text(stat, 2),
                     Integer(stat, 3) ? "true" : "false", Integer(stat, 4), Integer(stat, 5));
            break;
        case 3:
            // Progress is a fraction scaled to percent: 0.25 is logged as 25.000000.
            PrintLog(PRINT_NORMAL, "DUMMY TrackGameProgress() -> %f percent complete", (double)(stat->values[0].progress * 100.0f));
            break;
        default: break;
    }
}
