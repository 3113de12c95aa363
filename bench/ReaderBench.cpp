#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

#include "DataPackWriter.hpp"
#include "User/UserCore.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

constexpr int32 ENTRY_SIZE = 8 << 20;
const char *entryPath      = "Data/Music/Long.bin";

// One pack with a single 8 MiB enciphered entry, written once into a temporary user folder that is
// removed at exit.
struct BenchPack {
    ZelkTest::TempFolder folder{ "readerbench" };
    std::string dir = folder.path;
    bool ready = false;

    BenchPack()
    {
        std::vector<DataPackSource> entries(1);
        entries[0].path = entryPath;
        entries[0].data.resize(ENTRY_SIZE);
        uint32 x = 12345;
        for (uint8 &b : entries[0].data) {
            x = x * 1103515245u + 12345u;
            b = (uint8)(x >> 16);
        }
        entries[0].encrypted = true;
        ready                = WriteDataPack((dir + "Bench.zelk").c_str(), '5', entries, nullptr);
    }
};

// Loads the pack in the given mode for one benchmark and puts the globals back afterwards.
struct PackSession {
    char savedUserDir[sizeof(SKU::userFileDir)];
    bool32 savedDebugMode;
    bool loaded = false;

    PackSession(bool32 useBuffer)
    {
        static BenchPack pack;
        memcpy(savedUserDir, SKU::userFileDir, sizeof(savedUserDir));
        savedDebugMode  = engineDebugMode;
        engineDebugMode = 0; // no log line per open
        if (!pack.ready)
            return;
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", pack.dir.c_str());
        ReleaseDataPacks();
        loaded = LoadDataPack("Bench.zelk", useBuffer);
    }
    ~PackSession()
    {
        ReleaseDataPacks();
        engineDebugMode = savedDebugMode;
        memcpy(SKU::userFileDir, savedUserDir, sizeof(savedUserDir));
    }
};

// The whole entry in 64 KiB reads, deciphered on the way.
void BM_ReaderEncipheredEntry(benchmark::State &state)
{
    PackSession session(state.range(0) != 0);
    if (!session.loaded) {
        state.SkipWithError("pack not written or not loaded");
        return;
    }
    std::vector<uint8> block(64 << 10);
    for (auto _ : state) {
        FileInfo info;
        InitFileInfo(&info);
        LoadFile(&info, entryPath, FMODE_RB);
        for (int32 pos = 0; pos < ENTRY_SIZE; pos += (int32)block.size()) ReadBytes(&info, block.data(), (int32)block.size());
        benchmark::DoNotOptimize(block.data());
        CloseFile(&info);
    }
    state.SetBytesProcessed(state.iterations() * (int64)ENTRY_SIZE);
}
BENCHMARK(BM_ReaderEncipheredEntry)->ArgName("buffer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Read 4 KiB, step back 2 KiB, repeat to the end of the entry: every step back restarts the cipher.
void BM_ReaderEncipheredSeekBack(benchmark::State &state)
{
    PackSession session(state.range(0) != 0);
    if (!session.loaded) {
        state.SkipWithError("pack not written or not loaded");
        return;
    }
    std::vector<uint8> block(4 << 10);
    int64 seeks = 0;
    for (auto _ : state) {
        FileInfo info;
        InitFileInfo(&info);
        LoadFile(&info, entryPath, FMODE_RB);
        while (info.readPos < ENTRY_SIZE) {
            ReadBytes(&info, block.data(), (int32)block.size());
            if (info.readPos >= ENTRY_SIZE)
                break;
            Seek_Set(&info, info.readPos - (2 << 10));
            ++seeks;
        }
        benchmark::DoNotOptimize(block.data());
        CloseFile(&info);
    }
    state.SetBytesProcessed(state.iterations() * (int64)ENTRY_SIZE * 2);
    state.counters["seeks"] = benchmark::Counter((double)seeks, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReaderEncipheredSeekBack)->ArgName("buffer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
