/*
 * Times video playback one ProcessVideo call at a time, on a clip encoded once into a temporary
 * folder. The benchmark points the user folder and the video frame buffer at its own, loads the
 * clip, and loads it again with the clock paused whenever the scene state shows that playback has
 * ended. The engine globals it changes are copied first and put back at the end.
 */
#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

#include "User/UserCore.hpp"
#include "VideoWriter.hpp"
#include "WavWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Video.hpp"
#include "scene/Scene.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

using namespace Zelk;

namespace
{

// A 424 x 240 4:2:0 video at 60 frames per second, so that every ProcessVideo call decodes a frame:
// a scrolling gradient with moving blocks and a band of grain, as a game's intro might look.
struct VideoFile {
    // Declared before dir, which is initialised from it; members are initialised in declaration
    // order.
    ZelkTest::TempFolder folder{ "videobench" };
    std::string dir = folder.Folder();
    int32 frames = 120;

    VideoFile()
    {
        VideoFormat format;
        format.width = 424;
        format.height = 240;
        format.fpsNumerator = 60;
        std::mt19937 rng(5);
        std::vector<uint8_t> bytes = MakeTheoraVideo(format, frames, [&](int32 frame, VideoPicture &picture) {
            for (int32 y = 0; y < picture.height; ++y)
                for (int32 x = 0; x < picture.width; ++x) {
                    // Runs from 40 to 218 and moves 3 pixels left per frame. In frame 0, x = 212
                    // and y = 0 give 40 + 212 * 120 / 424 + 0 = 100.
                    int32 value = 40 + ((x + frame * 3) % 424) * 120 / 424 + y / 4;
                    // Squares of 40 pixels, one in three along each row, moving 2 pixels left per
                    // frame and so at another speed than the gradient.
                    bool block = ((x + frame * 2) / 40 + y / 40) % 3 == 0;
                    bool grain = y >= 160 && y < 200;
                    // Blocks come out between 166 and 210, and grain adds at most 23, so no sum
                    // passes 255 and wraps in the cast.
                    picture.Y(x, y) = (uint8_t)(block ? 220 - value / 4 : value + (grain ? rng() % 24 : 0));
                }
            for (int32 y = 0; y < picture.chromaHeight; ++y)
                for (int32 x = 0; x < picture.chromaWidth; ++x) {
                    picture.Cb(x, y) = (uint8_t)(90 + (x + frame) % 80);
                    picture.Cr(x, y) = (uint8_t)(170 - (y + frame) % 60);
                }
        });
        WriteBytesToFile(dir + "/Data/Video/Bench.ogv", bytes);
    }
};

VideoFile &File()
{
    // Encoding happens on the first call only; later runs of the benchmark function reuse the
    // file.
    static VideoFile file;
    return file;
}

// One frame of playback as engine state 9 runs it: the clock, the callbacks, one frame decoded and
// packed into the video frame buffer. The video starts again whenever it ends (outside the timing).
void BM_ProcessVideo420(benchmark::State &state)
{
    VideoFile &file = File();
    char userDirCopy[sizeof(SKU::userFileDir)];
    memcpy(userDirCopy, SKU::userFileDir, sizeof(userDirCopy));
    EngineCore engineCopy = engine;
    SceneInfo sceneCopy = sceneInfo;
    VideoSettings videoCopy = videoSettings;
    bool32 debugModeCopy = engineDebugMode;
    uint8 *bufferCopy = RenderDevice::videoBuffer;
    // Owned by this function, so videoBuffer has to be pointed back before the function returns
    // and frees it.
    std::unique_ptr<uint8[]> buffer(new uint8[VIDEOBUFFER_SIZE]());

    if (!InitStorage()) {
        state.SkipWithError("the storage pools could not be set up");
        return;
    }
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", file.dir.c_str());
    engineDebugMode = false;
    engine.version = 5;
    videoSettings.shaderSupport = 1;
    RenderDevice::videoBuffer = buffer.get();

    // Used for the first start and for each restart. The state is set to running before the load,
    // and the loop below expects STATE_VIDEO for as long as the clip plays.
    auto start = [&] {
        sceneInfo.state = STATE_RUNNING;
        if (!LoadVideo("Bench.ogv", 0.0, nullptr))
            state.SkipWithError("the video did not load");
    };
    start();
    for (auto _ : state) {
        ProcessVideo();
        // The clip has 120 frames, so a restart is needed again and again in a long run; pausing
        // keeps the file loading out of the frame time.
        if (sceneInfo.state != STATE_VIDEO) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(buffer.get());
    }

    // The loop can stop in the middle of the clip, so the video is closed while the storage pools
    // still exist.
    CloseVideo();
    ReleaseStorage();
    RenderDevice::videoBuffer = bufferCopy;
    engineDebugMode = debugModeCopy;
    videoSettings = videoCopy;
    sceneInfo = sceneCopy;
    engine = engineCopy;
    memcpy(SKU::userFileDir, userDirCopy, sizeof(userDirCopy));
}
BENCHMARK(BM_ProcessVideo420)->Unit(benchmark::kMicrosecond);

} // namespace
