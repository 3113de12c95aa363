#pragma once
// Writes PNG files, the engine's full-screen stills, from unfiltered 8-bit rows: each row with a
// chosen row filter, one zlib stream. Written from the format's description; options bend the files
// the way tests need (split or malformed chunks, extra chunks, any filter byte).

#include <cstdint>
#include <vector>

namespace Zelk
{

struct PngOptions {
    uint8_t colorType = 6; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    uint8_t bitDepth  = 8; // written into IHDR; samples are always taken as bytes
    uint8_t interlace = 0; // written into IHDR only
    int32_t filter    = -1; // 0-4: every row uses it; -1: row r uses filter r % 5
    std::vector<int32_t> rowFilters; // when not empty: the filter byte of each row (any value)
    int32_t idatChunks = 1;          // the zlib stream split over this many IDAT chunks
    bool extraChunks   = false;      // a tEXt chunk before the data, an unknown chunk between IDATs
    std::vector<uint32_t> palette;   // 0xRRGGBB, written as PLTE when not empty
    int32_t zlibLevel  = 6;
};

// The whole file from unfiltered rows: samples hold height rows of width * channels bytes.
std::vector<uint8_t> MakePng(int32_t width, int32_t height, const std::vector<uint8_t> &samples,
                             const PngOptions &options = {});

// Appends one chunk (big-endian length, type, data, CRC-32 of type and data).
void AppendPngChunk(std::vector<uint8_t> &file, const char *type, const std::vector<uint8_t> &data);

// Channels per pixel of a PNG colour type (1 for unknown types).
int32_t PngChannels(uint8_t colorType);

} // namespace Zelk
