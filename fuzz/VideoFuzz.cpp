// Videos: the Ogg page walk, the search for the Theora stream among the streams that begin, the three
// header packets and the frame size checks; then a video that opened is played to its end (or for at
// most 90 engine frames), every decoded frame packed into a video frame buffer of the true size.
//
// The first byte of an input chooses its form: even, the rest is the file as it is; odd, the rest is
// a list of packets (each a 16-bit little-endian length and its bytes) that the target wraps into one
// Ogg stream with valid page checksums, so that changed header fields reach the decoder and the
// frame checks instead of failing the page checksum.
#include "FuzzSupport.hpp"
#include "VideoWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Video.hpp"
#include "scene/Scene.hpp"

#include <cstdio>
#include <cstring>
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

// A file of the first form.
Bytes AsFile(const Bytes &file)
{
    Bytes input(1, 0);
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

// A file of the second form: the packets of the file's first stream.
Bytes AsPackets(const Bytes &file)
{
    Bytes input(1, 1);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, (long)file.size());
    memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, (long)file.size());
    ogg_stream_state stream;
    bool started = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0) {
        if (!started) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) > 0) {
            size_t length = (size_t)packet.bytes < 0xFFFF ? (size_t)packet.bytes : 0xFFFF;
            input.push_back((uint8_t)length);
            input.push_back((uint8_t)(length >> 8));
            input.insert(input.end(), packet.packet, packet.packet + length);
        }
    }
    if (started)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return input;
}

// The file an input stands for.
Bytes InputFile(const uint8_t *data, size_t size)
{
    if (!size)
        return {};
    if (!(data[0] & 1))
        return Bytes(data + 1, data + size);
    std::vector<Bytes> packets;
    for (size_t pos = 1; pos + 2 <= size;) {
        size_t length = (size_t)data[pos] | (size_t)data[pos + 1] << 8;
        pos += 2;
        length = length < size - pos ? length : size - pos;
        packets.emplace_back(data + pos, data + pos + length);
        pos += length;
    }
    return packets.empty() ? Bytes() : MakeOggStream(0x5A454C4B, packets);
}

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
    seeds.Add("420", AsFile(Video(plain, 3)));
    seeds.Add("420-packets", AsPackets(Video(plain, 3)));

    VideoFormat wide = plain;
    wide.pixelFormat = 2;
    wide.width       = 27;
    wide.height      = 19;
    seeds.Add("422-odd-size", AsPackets(Video(wide, 2)));

    VideoFormat full = plain;
    full.pixelFormat  = 3;
    full.fpsNumerator = 60;
    seeds.Add("444", AsPackets(Video(full, 2)));

    VideoFormat offset = plain;
    offset.pictureX = 16;
    offset.pictureY = 16;
    seeds.Add("picture-offset", AsPackets(Video(offset, 2)));

    VideoFormat foreign = plain;
    foreign.foreignStream = true;
    seeds.Add("foreign-stream", AsFile(Video(foreign, 2)));

    VideoFormat noSetup = plain;
    noSetup.droppedHeader = 2;
    seeds.Add("no-setup-header", AsPackets(Video(noSetup, 1)));

    Bytes cut = Video(plain, 3);
    cut.resize(cut.size() / 2);
    seeds.Add("cut", AsFile(cut));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    engine          = startEngine;
    videoSettings   = startVideo;
    sceneInfo.state = STATE_RUNNING;

    WriteGameFile("Data/Video/Fuzz.ogv", InputFile(data, size));
    if (!LoadVideo("Fuzz.ogv", 0.0, nullptr))
        return;
    for (int32 frame = 0; frame < 90 && VideoManager::active; ++frame) ProcessVideo();
    CloseVideo();
}
