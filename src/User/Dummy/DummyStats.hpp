#pragma once
// The local statistics service: every tracked statistic is written to the log.

#include "User/UserStats.hpp"

namespace Zelk
{
namespace SKU
{

struct DummyStats : UserStats {
    void TryTrackStat(StatInfo *stat) override;
};

} // namespace SKU
} // namespace Zelk
