// The legacy tile movement: v4 entities running with path grip over rolling ground, one frame per
// iteration.

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include <benchmark/benchmark.h>

#include "legacy/stages/CollisionPathStage.hpp"

#include <cmath>
#include <vector>

using namespace Zelk;
using namespace Zelk::Legacy;
using namespace ZelkTest;

namespace
{

constexpr int32 kStageChunks = 8; // 1024 px wide
constexpr int32 kRunners     = 256;

// Hills of 48 px either side of y 256, one every 512 px.
bool RollingGround(int32, int32 x, int32 y) { return y >= 256 + (int32)std::lround(48.0 * std::sin(x * 3.14159265358979 / 256.0)); }

void BM_LegacyPathGripOnSlopes(benchmark::State &state)
{
    CalculateTrigAngles();
    UsePathHitbox();
    if (!BuildPathStage(kStageChunks, 3, RollingGround)) {
        state.SkipWithError("stage does not fit the tables");
        return;
    }
    const int32 speed = (int32)state.range(0) << 16;
    std::vector<v4::Entity> runners(kRunners);
    for (int32 i = 0; i < kRunners; ++i) {
        v4::Entity &e = runners[i];
        PlaceEntity(e, 64 + i * 3, 150);
        e.gravity = 1;
        // Settle onto the ground before timing.
        for (int32 f = 0; f < 120 && e.gravity == 1; ++f) {
            e.yvel += 0x3800;
            v4::ProcessTileCollisions(&e);
        }
        e.speed = (i & 1) ? speed : -speed;
    }

    const int32 turnLeft = kStageChunks * 128 - 64;
    for (auto _ : state) {
        for (v4::Entity &e : runners) {
            if (e.gravity == 1)
                e.yvel += 0x3800;
            v4::ProcessTileCollisions(&e);
            // Runners turn round near the ends so the whole run stays on the hills.
            const int32 x = e.xpos >> 16;
            if ((x > turnLeft && e.speed > 0) || (x < 64 && e.speed < 0))
                e.speed = -e.speed;
            if (e.gravity == 0 && e.speed == 0)
                e.speed = (x < turnLeft / 2) ? speed : -speed;
        }
        benchmark::DoNotOptimize(runners.data());
    }
    int32 grounded = 0;
    for (const v4::Entity &e : runners) grounded += e.gravity == 0 ? 1 : 0;
    state.counters["grounded"] = grounded;
    state.SetItemsProcessed(state.iterations() * kRunners);
}
// Ground speed in pixels per frame: one path-grip iteration per 4 px.
BENCHMARK(BM_LegacyPathGripOnSlopes)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
