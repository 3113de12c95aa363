/*
 * Times full-screen drawing into a 16-bit frame buffer: one benchmark calls FillScreen, the other
 * two run a chosen ink with a flat colour or with a colour per pixel. PrepareScreen runs before
 * each timing loop and sets the shared screen and lookup tables. The ink benchmarks then draw
 * through currentScreen, once per ink number.
 */
#include <benchmark/benchmark.h>

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"

#include <vector>

using namespace Zelk;

namespace
{

// Indexed directly by the benchmark argument, so the order must follow the INK_ values from
// INK_NONE to INK_UNMASKED.
const char *inkNames[] = { "None", "Blend", "Alpha", "Add", "Subtract", "Tint", "Masked", "Unmasked" };

std::vector<uint16> benchTint(0x10000);

// A 424 x 240 screen (pitch 432) holding a gradient, so no ink meets only one destination colour.
void PrepareScreen()
{
    GenerateBlendLookupTable();
    SetScreenSize(0, 424, 240);
    currentScreen = &screens[0];
    for (int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i)
        screens[0].frameBuffer[i] = (uint16)(i * 37);
    // Halves each RGB565 channel; the mask drops bits shifted into the neighbouring channel.
    // 0xFFFF becomes 0x7FFF, then 0x7BEF.
    for (uint32 i = 0; i < 0x10000; ++i)
        benchTint[i] = (uint16)((i >> 1) & 0x7BEF);
    SetTintLookupTable(benchTint.data());
    SetPaletteMask(0x000000);
}

void BM_FillScreen(benchmark::State &state)
{
    PrepareScreen();
    for (auto _ : state) {
        FillScreen(0x2040A0, 96, 128, 160);
        benchmark::ClobberMemory();
    }
    // Counts whole rows with their padding, 432 * 240 = 103680 pixels, where the ink benchmarks
    // count 424 * 240 = 101760.
    state.SetItemsProcessed(state.iterations() * screens[0].pitch * screens[0].size.y);
}
BENCHMARK(BM_FillScreen);

// The whole screen through one ink with one flat colour, row by row, as a screen-sized rectangle.
void BM_FillScreenInk(benchmark::State &state)
{
    PrepareScreen();
    const int32 ink = (int32)state.range(0);
    state.SetLabel(inkNames[ink]);
    ScreenInfo *screen = currentScreen;
    for (auto _ : state) {
        InkState ink_;
        if (PrepareInk(&ink_, ink, 128)) {
            SetInkColor(&ink_, PackRGB565(0x2040A0));
            uint16 *row = screen->frameBuffer;
            // The ink arrives as a compile-time constant in the type of k, so it is chosen once
            // per screen, not per pixel.
            DispatchInk(ink_.ink, [&](auto k) {
                constexpr int32 I = decltype(k)::value;
                for (int32 y = 0; y < screen->size.y; ++y, row += screen->pitch)
                    InkSpan<I>(row, screen->size.x, ink_);
            });
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * screen->size.x * screen->size.y);
}
BENCHMARK(BM_FillScreenInk)->DenseRange(INK_NONE, INK_UNMASKED);

// The whole screen through one ink with a source colour per pixel from a palette row, as a
// sheet-based drawer writes it.
void BM_FillScreenInkPerPixel(benchmark::State &state)
{
    PrepareScreen();
    const int32 ink = (int32)state.range(0);
    state.SetLabel(inkNames[ink]);
    ScreenInfo *screen = currentScreen;
    uint16 palette[0x100];
    // The cast wraps high entries: index 0xFF gives 0x11233, stored as 0x1233.
    for (int32 i = 0; i < 0x100; ++i)
        palette[i] = (uint16)(i * 0x0101 + 0x1234);
    for (auto _ : state) {
        InkState ink_;
        if (PrepareInk(&ink_, ink, 128)) {
            uint16 *row = screen->frameBuffer;
            DispatchInk(ink_.ink, [&](auto k) {
                constexpr int32 I = decltype(k)::value;
                // Each row starts one palette entry later, and the index wraps after 256 pixels.
                for (int32 y = 0; y < screen->size.y; ++y, row += screen->pitch)
                    for (int32 x = 0; x < screen->size.x; ++x)
                        InkPixel<I>(&row[x], palette[(x + y) & 0xFF], ink_);
            });
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * screen->size.x * screen->size.y);
}
BENCHMARK(BM_FillScreenInkPerPixel)->DenseRange(INK_NONE, INK_UNMASKED);

} // namespace
