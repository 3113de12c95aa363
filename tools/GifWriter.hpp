#pragma once
// Writes GIF files, the engine's sprite sheets and tilesets, from plain pixels: a palette and one
// index byte per pixel, LZW-compressed. Written from the format's description; options bend the
// files the way tests need (interlace, local colour tables, transparency blocks, deferred clears).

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

} // namespace Zelk
