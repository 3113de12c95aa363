#pragma once
// Writes the engine's image files from plain pixels: GIF sheets (a palette and one index byte per
// pixel, LZW-compressed) and, for the full-screen stills, PNG files (8-bit rows, each with a chosen
// row filter, one zlib stream). Written from the two formats' descriptions; options bend the files
// the way tests need (interlace, local colour tables, transparency blocks, deferred clears, split or
// malformed chunks).

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

struct GifOptions {
    bool interlaced        = false;
    bool localTable        = false; // the colours go into a local table; the file has no global one
    int32_t transparentIndex = -1;  // >= 0: a graphic control extension naming this index
    std::string comment;            // non-empty: a comment extension before the image
    int32_t minCodeSize    = 0;     // 0: the smallest the palette allows (at least 2)
    bool deferredClear     = false; // a full code table is kept and used on, with no clear code
    int32_t subBlockSize   = 255;   // bytes per data sub-block (1-255)
    int32_t screenWidth    = -1;    // logical screen size; -1: the image's size
    int32_t screenHeight   = -1;
};

// The whole file: palette entries are 0xRRGGBB (2 to 256 of them; the table is padded to a power
// of two), pixels hold width * height indices, row after row.
std::vector<uint8_t> MakeGif(int32_t width, int32_t height, const std::vector<uint32_t> &palette,
                             const std::vector<uint8_t> &pixels, const GifOptions &options = {});

// The LZW codes of an index stream as GIF sub-blocks: the minimum code size byte, the blocks and
// the terminating zero-length block.
std::vector<uint8_t> EncodeGifImageData(const std::vector<uint8_t> &indices, int32_t minCodeSize,
                                        bool deferredClear = false, int32_t subBlockSize = 255);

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
