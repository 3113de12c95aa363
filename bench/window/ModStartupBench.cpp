// The start-up's mod work with 10,000 mod folders on the real render device, where every frame the
// loading box presents is uploaded and swapped (vsync off). Needs an X display.

#include "WindowDevice.hpp"
#include "../ModStartup.hpp"

#include <benchmark/benchmark.h>

using namespace Zelk;

namespace
{

// Argument 0: no mod listed (all inactive); 1: all listed active.
void BM_ModStartupPresented(benchmark::State &state)
{
    if (!ZelkBench::OpenDevice()) {
        state.SkipWithError("no window (is DISPLAY set?)");
        return;
    }
    ZelkBench::ModFolderTree &tree = ZelkBench::ModFolderTree::Get(state.range(0) != 0);
    if (!tree.ready) {
        state.SkipWithError("cannot write the mod folders");
        return;
    }
    currentScreen = &screens[0];
    uint8 savedVersion = engine.version;
    size_t listed = 0;
    for (auto _ : state) listed = ZelkBench::RunModStartup(tree);
    engine.version = savedVersion;
    if (listed != (size_t)ZelkBench::MOD_FOLDER_COUNT)
        state.SkipWithError("not every mod folder was listed");
}
BENCHMARK(BM_ModStartupPresented)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
