#pragma once
// Writes Ogg Theora videos through libtheora's encoder: the test videos and the demo's intro. The
// caller draws each picture as Y'CbCr planes; options bend the file the way the video player's
// failure paths need (a stream of another kind beside the video, a header packet left out).

#include <cstdint>
#include <functional>
#include <vector>

namespace Zelk
{

// One picture to encode: luma at width x height, the two colour-difference planes at the pixel
// format's chroma resolution (half width for 4:2:0 and 4:2:2, half height for 4:2:0; odd sizes
// round up). Rows are packed: a plane's stride is its width.
struct VideoPicture {
    int32_t width = 0, height = 0;
    int32_t chromaWidth = 0, chromaHeight = 0;
    std::vector<uint8_t> y, cb, cr;

    uint8_t &Y(int32_t x, int32_t row) { return y[(size_t)row * width + x]; }
    uint8_t &Cb(int32_t x, int32_t row) { return cb[(size_t)row * chromaWidth + x]; }
    uint8_t &Cr(int32_t x, int32_t row) { return cr[(size_t)row * chromaWidth + x]; }
};

struct VideoFormat {
    int32_t width = 64, height = 48;   // the picture
    int32_t pixelFormat = 0;           // 0 4:2:0, 2 4:2:2, 3 4:4:4
    int32_t fpsNumerator = 30, fpsDenominator = 1;
    int32_t quality = 48;              // 0 (smallest) to 63 (best)
    int32_t pictureX = 0, pictureY = 0; // the picture's place inside the coded frame (multiples of 16)
    bool foreignStream = false;        // a stream of another kind starts first and runs between the frames
    int32_t droppedHeader = -1;        // a header packet left out: 0 identification, 1 comment, 2 setup
};

// The chroma plane size of a picture of this format.
void VideoChromaSize(const VideoFormat &format, int32_t *width, int32_t *height);

// The whole file: the three header packets (the identification header alone on the first page),
// then frameCount frames drawn by `draw` (the picture arrives sized and filled with black), a page
// per frame. An encoder that refuses the format gives an empty file.
std::vector<uint8_t> MakeTheoraVideo(const VideoFormat &format, int32_t frameCount,
                                     const std::function<void(int32_t frame, VideoPicture &picture)> &draw);

// An Ogg file of one stream holding these packets, the first on a page of its own.
std::vector<uint8_t> MakeOggStream(uint32_t serial, const std::vector<std::vector<uint8_t>> &packets);

} // namespace Zelk
