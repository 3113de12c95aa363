#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"

// Presentation cost per frame with the real device: one 424 x 240 screen uploaded into its texture
// and drawn through the plain screen shader, then swapped (vsync off). Needs an X display.

#include "WindowDevice.hpp"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace Zelk;
using ZelkBench::OpenDevice;

namespace
{

void BM_CopyAndPresent(benchmark::State &state)
{
    if (!OpenDevice()) {
        state.SkipWithError("no window (is DISPLAY set?)");
        return;
    }

    ScreenInfo *screen = &screens[0];
    for (int32 y = 0; y < screen->size.y; ++y)
        for (int32 x = 0; x < screen->size.x; ++x)
            screen->frameBuffer[y * screen->pitch + x] = (uint16)(x * 31 + y * 2048);

    uint16 frame = 0;
    for (auto _ : state) {
        // A changing pixel keeps every upload a real one.
        screen->frameBuffer[0] = frame++;
        RenderDevice::CopyFrameBuffer();
        RenderDevice::FlipScreen();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["shaders"] = shaderCount;
}
BENCHMARK(BM_CopyAndPresent)->Unit(benchmark::kMicrosecond);

// The frame cap as the main loop drives it, with no game work: events, the cap's test, and on each
// due frame the presentation. Over 120 frames at 60 per second: the process CPU per frame (all
// threads), its share of the frame period (ratio_cpu_period), the intervals between frames let
// through, and how many of them came more than half a period late or early.
void BM_FramePacing(benchmark::State &state)
{
    if (!OpenDevice()) {
        state.SkipWithError("no window (is DISPLAY set?)");
        return;
    }
    videoSettings.refreshRate = 60;
    const int32 frames = 120;
    auto cpuNow = [] {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec + t.tv_nsec * 1e-9;
    };
    std::vector<double> intervals;
    double cpu = 0.0;
    for (auto _ : state) {
        RenderDevice::InitFPSCap();
        const double cpuStart = cpuNow();
        double last = glfwGetTime();
        for (int32 frame = 0; frame < frames;) {
            RenderDevice::ProcessEvents();
            if (!RenderDevice::CheckFPSCap())
                continue;
            RenderDevice::UpdateFPSCap();
            const double now = glfwGetTime();
            intervals.push_back(now - last);
            last = now;
            RenderDevice::CopyFrameBuffer();
            RenderDevice::FlipScreen();
            ++frame;
        }
        cpu += cpuNow() - cpuStart;
    }
    const double period = 1.0 / 60.0;
    const double count = (double)state.iterations() * frames;
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    int32 late = 0, early = 0;
    for (double t : intervals) {
        late += t > period * 1.5;
        early += t < period * 0.5;
    }
    state.counters["cpu_ms_per_frame"] = cpu / count * 1e3;
    state.counters["ratio_cpu_period"] = cpu / count / period;
    state.counters["interval_median_ms"] = sorted.empty() ? 0.0 : sorted[sorted.size() / 2] * 1e3;
    double sum = 0.0;
    for (double t : intervals)
        sum += t;
    state.counters["interval_mean_ms"] = intervals.empty() ? 0.0 : sum / intervals.size() * 1e3;
    state.counters["late"] = late;
    state.counters["early"] = early;
}
BENCHMARK(BM_FramePacing)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
