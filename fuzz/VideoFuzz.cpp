// Videos: the Ogg page walk, the search for the Theora stream among the streams that begin, the three
// header packets and the frame size checks; then a video that opened is played to its end (or for at
// most 90 engine frames), every decoded frame packed into a video frame buffer of the true size.
#include "FuzzSupport.hpp"
#include "VideoWriter.hpp"
#include "graphics/Video.hpp"

#include <memory>

using namespace ZelkFuzz;

namespace
{

std::unique_ptr<uint8[]> frameBuffer;
EngineCore startEngine;
VideoSettings startVideo;

// Moving stripes, so that frames differ and the coder keeps some detail.
void DrawStripes(int32 frame, VideoPicture &picture)
{
    for (int32 row = 0; row < picture.height; ++row)
        for (int32 x = 0; x < picture.width; ++x) picture.Y(x, row) = (uint8)(((x + frame * 3) / 4 % 2) * 160 + row);
    for (int32 row = 0; row < picture.chromaHeight; ++row) {
        for (int32 x = 0; x < picture.chromaWidth; ++x) {
            picture.Cb(x, row) = (uint8)(90 + x * 2);
            picture.Cr(x, row) = (uint8)(180 - row * 2);
        }
    }
}

Bytes Video(const VideoFormat &format, int32 frames) { return MakeTheoraVideo(format, frames, DrawStripes); }

} // namespace

void ZelkFuzz::SetUpTarget()
{
    frameBuffer.reset(new uint8[VIDEOBUFFER_SIZE]());
    RenderDevice::videoBuffer = frameBuffer.get();
    const char *const names[] = { "None", "YUV-420", "YUV-422", "YUV-444" };
    memset(shaderList, 0, sizeof(shaderList));
    for (int32 s = 0; s < 4; ++s) snprintf(shaderList[s].name, sizeof(shaderList[s].name), "%s", names[s]);
    shaderCount                 = 4;
    engine.version              = 5;
    engine.skipCallback         = nullptr;
    videoSettings.shaderSupport = 1;
    videoSettings.screenShader  = 0;
    videoSettings.screenCount   = 1;
    startEngine                 = engine;
    startVideo                  = videoSettings;
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    VideoFormat plain;
    plain.width  = 32;
    plain.height = 16;
    seeds.Add("420", Video(plain, 3));

    VideoFormat wide = plain;
    wide.pixelFormat = 2;
    wide.width       = 27;
    wide.height      = 19;
    seeds.Add("422-odd-size", Video(wide, 2));

    VideoFormat full = plain;
    full.pixelFormat  = 3;
    full.fpsNumerator = 60;
    seeds.Add("444", Video(full, 2));

    VideoFormat offset = plain;
    offset.pictureX = 16;
    offset.pictureY = 16;
    seeds.Add("picture-offset", Video(offset, 2));

    VideoFormat foreign = plain;
    foreign.foreignStream = true;
    seeds.Add("foreign-stream", Video(foreign, 2));

    VideoFormat noSetup = plain;
    noSetup.droppedHeader = 2;
    seeds.Add("no-setup-header", Video(noSetup, 1));

    Bytes cut = Video(plain, 3);
    cut.resize(cut.size() / 2);
    seeds.Add("cut", cut);
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    engine          = startEngine;
    videoSettings   = startVideo;
    sceneInfo.state = STATE_RUNNING;

    WriteGameFile("Data/Video/Fuzz.ogv", data, size);
    if (!LoadVideo("Fuzz.ogv", 0.0, nullptr))
        return;
    for (int32 frame = 0; frame < 90 && VideoManager::active; ++frame) ProcessVideo();
    CloseVideo();
}
