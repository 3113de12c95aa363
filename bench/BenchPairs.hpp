#pragma once
// Engine, peer and limit timed side by side inside one benchmark, so that all three meet the same
// machine load: every round times one batch of each in turn (the order rotating from round to
// round), and the counters give the median batch of each and the ratios engine / peer and
// engine / limit. The row's own time is the engine's batch.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ZelkBench
{

inline double MedianOf(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

inline double SecondsOf(const std::function<void()> &batch)
{
    const auto start = std::chrono::steady_clock::now();
    batch();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One side of a comparison: a name for the counters and one batch of its work. A side without a
// batch is left out.
struct Side {
    const char *name;
    std::function<void()> batch;
};

// Register with ->UseManualTime(). Counters: <name>_us per batch (median) for each side, and
// ratio_<peer> = engine / peer for each side after the first.
inline void RunSideBySide(benchmark::State &state, const std::vector<Side> &sides)
{
    std::vector<std::vector<double>> times(sides.size());
    size_t round = 0;
    for (auto _ : state) {
        double engineTime = 0.0;
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t s = (k + round) % sides.size();
            if (!sides[s].batch)
                continue;
            const double t = SecondsOf(sides[s].batch);
            times[s].push_back(t);
            if (s == 0)
                engineTime = t;
        }
        state.SetIterationTime(engineTime);
        ++round;
    }
    const double engine = MedianOf(times[0]);
    for (size_t s = 0; s < sides.size(); ++s) {
        if (times[s].empty())
            continue;
        const double median = MedianOf(times[s]);
        state.counters[std::string(sides[s].name) + "_us"] = median * 1e6;
        if (s > 0 && median > 0.0)
            state.counters[std::string("ratio_") + sides[s].name] = engine / median;
    }
}

} // namespace ZelkBench
