// Cost of one log message: a new line each time (written to log.txt) and the same line again.
#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

#include "User/UserCore.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"

#include <filesystem>
#include <string>

using namespace Zelk;

namespace
{

// Logs into a folder of its own, removed afterwards; the user folder is given back as it was.
struct LogFolder {
    char saved[sizeof(SKU::userFileDir)];
    std::string dir;

    LogFolder()
    {
        char pattern[] = "/tmp/zelk-logbench-XXXXXX";
        dir            = std::string(mkdtemp(pattern)) + "/";
        memcpy(saved, SKU::userFileDir, sizeof(saved));
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", dir.c_str());
        engine.consoleEnabled = 0;
    }
    ~LogFolder()
    {
        memcpy(SKU::userFileDir, saved, sizeof(saved));
        std::filesystem::remove_all(dir);
    }
};

void BM_LogNewLines(benchmark::State &state)
{
    LogFolder folder;
    int32 n = 0;
    for (auto _ : state)
        PrintLog(PRINT_NORMAL, "Loaded file Data/Sprites/Object%d.bin", n++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogNewLines);

void BM_LogSameLine(benchmark::State &state)
{
    LogFolder folder;
    for (auto _ : state)
        PrintLog(PRINT_NORMAL, "v4 script of object type %d (%s) ended at code position %d: %s", 12, "Ring", 3400, "jump out of the code");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogSameLine);

} // namespace
