/*
 * Times the MD5 and CRC hashes over one shared list of 100,000 generated path names. The list is
 * built on first use, before either timed loop starts, and both benchmarks report names hashed per
 * second.
 */
#include <cstdio>
#include <benchmark/benchmark.h>

#include "core/Text.hpp"
#include "core/Types.hpp"

#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// The names a scene load looks up: short paths, hashed one by one.
const std::vector<std::string> &ShortNames()
{
    static std::vector<std::string> names = [] {
        std::vector<std::string> list;
        list.reserve(100000);
        char name[0x40];
        for (int32 i = 0; i < 100000; ++i) {
            // Five digits keep all names at 25 characters, from Obj00000 to Obj99999, so every
            // hash has the same amount of input.
            snprintf(name, sizeof(name), "Data/Sprites/Obj%05d.bin", i);
            list.push_back(name);
        }
        return list;
    }();
    return names;
}

void BM_HashMD5ShortNames(benchmark::State &state)
{
    const std::vector<std::string> &names = ShortNames();
    uint32 hash[4];
    for (auto _ : state) {
        for (const std::string &name : names) {
            GenerateHashMD5(hash, name.data(), (int32)name.size());
            benchmark::DoNotOptimize(hash);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64)names.size());
}
BENCHMARK(BM_HashMD5ShortNames)->Unit(benchmark::kMillisecond);

void BM_HashCRCShortNames(benchmark::State &state)
{
    const std::vector<std::string> &names = ShortNames();
    uint32 hash;
    for (auto _ : state) {
        for (const std::string &name : names) {
            // No length is passed here, unlike the MD5 call, so the name goes in as a terminated
            // string.
            GenerateHashCRC(&hash, name.c_str());
            benchmark::DoNotOptimize(hash);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64)names.size());
}
BENCHMARK(BM_HashCRCShortNames)->Unit(benchmark::kMillisecond);

} // namespace
