#include <benchmark/benchmark.h>

#include "Zelk.hpp"
#include "GifWriter.hpp"
#include "WavWriter.hpp"

#include <stb/stb_image.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// One folder for the run, with the two files the engine loads and the same bytes kept in memory for
// the reference decoder. Making them touches no engine state: each benchmark that runs the engine
// sets up what it needs itself (ImageBenchEngine), so the benchmarks run in any order.
struct ImageFiles {
    std::string dir;
    std::vector<uint8_t> gif;
    std::vector<uint8_t> png;
    std::vector<uint8_t> sheetPixels;

    ImageFiles()
    {
        char pattern[] = "/tmp/zelk-imagebench-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        dir = pattern;

        // A 1024 x 1024 sheet as sprite art looks: flat-coloured shapes with outlines, shaded
        // gradients and some dithered areas, 128 colours, index 0 around the shapes.
        const int32 size = 1024;
        sheetPixels.assign((size_t)size * size, 0);
        std::mt19937 rng(11);
        for (int32 cell = 0; cell < 16 * 16; ++cell) {
            int32 cx = (cell % 16) * 64, cy = (cell / 16) * 64;
            int32 base = 1 + (int32)(rng() % 120);
            int32 style = cell % 4;
            for (int32 y = 4; y < 60; ++y)
                for (int32 x = 4; x < 60; ++x) {
                    int32 dx = x - 32, dy = y - 32;
                    int32 d2 = dx * dx + dy * dy;
                    if (d2 > 27 * 27)
                        continue;
                    uint8 v;
                    if (d2 > 25 * 25)
                        v = 1; // outline
                    else if (style == 0)
                        v = (uint8)base;
                    else if (style == 1)
                        v = (uint8)(base + (y / 8) % 7);
                    else if (style == 2)
                        v = (uint8)(base + ((x + y) & 1) * 3);
                    else
                        v = (uint8)(base + rng() % 5);
                    sheetPixels[(size_t)(cy + y) * size + cx + x] = (uint8)(v & 0x7F);
                }
        }
        std::vector<uint32_t> palette(128);
        for (int32 c = 0; c < 128; ++c)
            palette[c] = (uint32_t)c * 0x020301;
        gif = MakeGif(size, size, palette, sheetPixels);

        // A 1024 x 512 RGBA still: smooth gradients with a noisy band, rows through all five
        // filters as an encoder's adaptive choice would mix them.
        std::vector<uint8_t> samples((size_t)1024 * 512 * 4);
        for (int32 y = 0; y < 512; ++y)
            for (int32 x = 0; x < 1024; ++x) {
                uint8_t *p = &samples[((size_t)y * 1024 + x) * 4];
                bool noisy = y >= 200 && y < 260;
                p[0]       = (uint8_t)(x / 4 + (noisy ? rng() % 16 : 0));
                p[1]       = (uint8_t)(y / 2);
                p[2]       = (uint8_t)((x + y) / 6);
                p[3]       = (uint8_t)(x < 512 ? 255 : 255 - (x - 512) / 2);
            }
        png = MakePng(1024, 512, samples);

        WriteBytesToFile(dir + "/sheet.gif", gif);
        WriteBytesToFile(dir + "/still.png", png);
    }
    ~ImageFiles() { std::filesystem::remove_all(dir); }
};

ImageFiles &Files()
{
    static ImageFiles files;
    return files;
}

// The engine side of one image benchmark: fresh storage pools and the run's folder as the user
// folder, and the globals back as they were found afterwards.
struct ImageBenchEngine {
    char userDirCopy[sizeof(SKU::userFileDir)];
    bool32 debugModeCopy = engineDebugMode;
    bool ready           = false;

    ImageBenchEngine()
    {
        memcpy(userDirCopy, SKU::userFileDir, sizeof(userDirCopy));
        ready = InitStorage();
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", Files().dir.c_str());
        // The "Loaded file" line of every open is not decoding work.
        engineDebugMode = false;
    }
    ~ImageBenchEngine()
    {
        ReleaseStorage();
        engineDebugMode = debugModeCopy;
        memcpy(SKU::userFileDir, userDirCopy, sizeof(userDirCopy));
    }
};

// The engine's GIF path as the sheet loader runs it: header, then a decode into the sheet's memory.
void BM_GifSheetEngine(benchmark::State &state)
{
    ImageFiles &files = Files();
    ImageBenchEngine engineScope;
    if (!engineScope.ready) {
        state.SkipWithError("the storage pools could not be set up");
        return;
    }
    std::vector<uint8_t> sheet((size_t)1024 * 1024);
    for (auto _ : state) {
        ImageGIF image;
        if (!image.Load("sheet.gif", true))
            state.SkipWithError("header");
        image.pixels = sheet.data();
        if (!image.Load((const char *)nullptr, false))
            state.SkipWithError("decode");
        image.pixels = nullptr;
        benchmark::DoNotOptimize(sheet.data());
    }
    if (sheet != files.sheetPixels)
        state.SkipWithError("wrong pixels");
    state.SetBytesProcessed(state.iterations() * (int64_t)sheet.size());
}
BENCHMARK(BM_GifSheetEngine)->Unit(benchmark::kMillisecond);

void BM_GifSheetStb(benchmark::State &state)
{
    ImageFiles &files = Files();
    for (auto _ : state) {
        int w = 0, h = 0, comp = 0;
        stbi_uc *pixels = stbi_load_from_memory(files.gif.data(), (int)files.gif.size(), &w, &h, &comp, 0);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)1024 * 1024);
}
BENCHMARK(BM_GifSheetStb)->Unit(benchmark::kMillisecond);

// The engine's PNG path as the still-image loader runs it: the whole file into pool memory.
void BM_PngStillEngine(benchmark::State &state)
{
    ImageBenchEngine engineScope;
    if (!engineScope.ready) {
        state.SkipWithError("the storage pools could not be set up");
        return;
    }
    for (auto _ : state) {
        ImagePNG image;
        if (!image.Load("still.png", false))
            state.SkipWithError("decode");
        benchmark::DoNotOptimize(image.pixels);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)1024 * 512 * 4);
}
BENCHMARK(BM_PngStillEngine)->Unit(benchmark::kMillisecond);

void BM_PngStillStb(benchmark::State &state)
{
    ImageFiles &files = Files();
    for (auto _ : state) {
        int w = 0, h = 0, comp = 0;
        stbi_uc *pixels = stbi_load_from_memory(files.png.data(), (int)files.png.size(), &w, &h, &comp, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)1024 * 512 * 4);
}
BENCHMARK(BM_PngStillStb)->Unit(benchmark::kMillisecond);

} // namespace
