#pragma once
// Statistics: gameplay events game logic tracks (an act cleared, a time-attack run, an enemy
// defeated, game progress).

#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

// One value slot of a statistic: a text, an integer in its low 4 bytes, or (slot 0) a 32-bit float.
union StatValue {
    const char *text;
    int32 integer;
    float progress;
    uint64 raw;
};
static_assert(sizeof(StatValue) == 8);

#define STAT_VALUE_COUNT (7)

// What game logic tracks. Which slots hold what follows statID: 0 act clear (texts 0-2, integers
// 4-6), 1 time-attack clear (texts 0-3, integer 4), 2 enemy defeat (texts 0-2, a boolean in 3,
// integers 4-5), 3 game progress (float 0, a fraction 0-1).
struct StatInfo {
    uint8 statID;
    const char *name;
    StatValue values[STAT_VALUE_COUNT];
};
static_assert(offsetof(StatInfo, name) == 8 && offsetof(StatInfo, values) == 16 && sizeof(StatInfo) == 72);

// The statistics service. The virtual slots keep their order: services of other builds share it.
struct UserStats {
    virtual ~UserStats() = default;
    virtual void StageLoad() { enabled = true; }
    virtual void FrameInit() {}
    virtual void OnUnknownEvent() {}
    virtual void TryTrackStat(StatInfo *stat) {}

    bool32 enabled = true;
};

// Function-table entries.
void TryTrackStat(StatInfo *stat);
bool32 GetStatsEnabled();
void SetStatsEnabled(bool32 enabled);

} // namespace SKU
} // namespace Zelk
