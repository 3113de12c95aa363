/*
 * Times garbage collection and defragmentation of the scene pool, each in two situations: with
 * half of the blocks dropped and with nothing left to drop. FillScenePool builds the same pool for
 * all four benchmarks through the global owner arrays. Collecting uses up the dropped blocks, so
 * the half-dropped runs refill the pool in every iteration with the clock paused, while the
 * all-live runs fill it once and collect once before timing. Each benchmark sets up the pools
 * itself and releases them at its end.
 */
#include <benchmark/benchmark.h>

#include "core/Storage.hpp"
#include "core/Types.hpp"

using namespace Zelk;

namespace
{

#define BENCH_BLOCK_COUNT (3000)

// Owner variables at fixed addresses: one per block, plus copies that fill the handle table.
void *blockOwners[BENCH_BLOCK_COUNT];
// One slot for each handle the blocks leave free: with 4096 handles, 1096 copies.
void *copyOwners[STORAGE_ENTRY_COUNT - BENCH_BLOCK_COUNT];

// A full scene pool as a scene folder leaves it: 3000 blocks of mixed sizes, 4096 handles (the even
// blocks also have a second owner), then every odd block let go.
void FillScenePool()
{
    ClearStorage(DATASET_STG);
    // Sizes cycle through 13 steps from 32 to 608; block 14, for example, asks for 32 + 1 * 48 =
    // 80.
    for (uint32 i = 0; i < BENCH_BLOCK_COUNT; ++i)
        AllocateStorage(&blockOwners[i], 32 + (i % 13) * 48, DATASET_STG, false);
    // Doubling c keeps the copies on even blocks, so no odd block has a second owner that would
    // keep it alive below.
    for (uint32 c = 0; c < STORAGE_ENTRY_COUNT - BENCH_BLOCK_COUNT; ++c)
        CopyStorage((uint32 **)&copyOwners[c], (uint32 **)&blockOwners[(c * 2) % BENCH_BLOCK_COUNT]);
    for (uint32 i = 1; i < BENCH_BLOCK_COUNT; i += 2)
        blockOwners[i] = nullptr;
}

void BM_StorageDefragmentHalfDropped(benchmark::State &state)
{
    if (!InitStorage()) {
        state.SkipWithError("pools could not be allocated");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The pass below removes the dropped blocks, so without a refill later iterations would
        // time a pool with nothing to drop.
        FillScenePool();
        state.ResumeTiming();
        DefragmentAndGarbageCollectStorage(DATASET_STG);
        benchmark::DoNotOptimize(dataStorage[DATASET_STG].usedStorage);
    }
    ReleaseStorage();
}
BENCHMARK(BM_StorageDefragmentHalfDropped)->Unit(benchmark::kMicrosecond);

void BM_StorageDefragmentAllLive(benchmark::State &state)
{
    if (!InitStorage()) {
        state.SkipWithError("pools could not be allocated");
        return;
    }
    FillScenePool();
    // This untimed pass takes out the odd blocks, leaving the timed ones only live blocks.
    DefragmentAndGarbageCollectStorage(DATASET_STG);
    for (auto _ : state) {
        DefragmentAndGarbageCollectStorage(DATASET_STG);
        benchmark::DoNotOptimize(dataStorage[DATASET_STG].usedStorage);
    }
    ReleaseStorage();
}
BENCHMARK(BM_StorageDefragmentAllLive)->Unit(benchmark::kMicrosecond);

void BM_StorageGarbageCollectHalfDropped(benchmark::State &state)
{
    if (!InitStorage()) {
        state.SkipWithError("pools could not be allocated");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        FillScenePool();
        state.ResumeTiming();
        GarbageCollectStorage(DATASET_STG);
        benchmark::DoNotOptimize(dataStorage[DATASET_STG].entryCount);
    }
    ReleaseStorage();
}
BENCHMARK(BM_StorageGarbageCollectHalfDropped)->Unit(benchmark::kMicrosecond);

void BM_StorageGarbageCollectAllLive(benchmark::State &state)
{
    if (!InitStorage()) {
        state.SkipWithError("pools could not be allocated");
        return;
    }
    FillScenePool();
    GarbageCollectStorage(DATASET_STG);
    for (auto _ : state) {
        GarbageCollectStorage(DATASET_STG);
        benchmark::DoNotOptimize(dataStorage[DATASET_STG].entryCount);
    }
    ReleaseStorage();
}
BENCHMARK(BM_StorageGarbageCollectAllLive)->Unit(benchmark::kMicrosecond);

} // namespace
