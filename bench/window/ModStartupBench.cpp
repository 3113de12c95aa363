// The start-up's mod work with 10,000 mod folders on the real render device, where every frame the
// loading box presents is uploaded and swapped (vsync off). Needs an X display.

#include "WindowDevice.hpp"
#include "graphics/Drawing.hpp"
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
    currentScreen = &screens[0];
    ZelkBench::TimeModStartup(state);
}
BENCHMARK(BM_ModStartupPresented)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
