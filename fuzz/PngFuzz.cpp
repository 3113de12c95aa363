// PNG files through the still-image reader: chunks, the inflated stream, row filters and the five
// colour types.
#include "FuzzSupport.hpp"
#include "PngWriter.hpp"
#include "core/Types.hpp"
#include "graphics/SpritePNGLocal.hpp"

#include <cstring>

using namespace ZelkFuzz;

namespace
{

const char *const pngPath = "Data/Images/Fuzz.png";

// Pixel buffers up to this many bytes are the caller's; larger pictures decode into the pool.
constexpr uint64 PIXEL_LIMIT = 1u << 24;

// Smooth runs with some noise, so that every filter has something to predict.
std::vector<uint8_t> Samples(size_t count, uint32 seed)
{
    Bytes out = Noise(count, seed);
    for (size_t i = 0; i < count; ++i) out[i] = (uint8_t)((i * 3) / 7 + (out[i] & 0x0F));
    return out;
}

// The size of the first IHDR chunk the reader would take, found by walking the chunks as it does;
// false when there is none or it names no size the reader accepts.
bool32 FindHeaderSize(const uint8_t *data, size_t size, uint32 *width, uint32 *height)
{
    auto word = [&](size_t at) { return (uint32)data[at] << 24 | (uint32)data[at + 1] << 16 | (uint32)data[at + 2] << 8 | data[at + 3]; };
    for (size_t at = 8; at + 8 <= size;) {
        uint32 length = word(at);
        if (length > size - at - 8)
            return false;
        if (!memcmp(data + at + 4, "IHDR", 4) && length == 13) {
            *width  = word(at + 8);
            *height = word(at + 12);
            return *width && *height && *width <= PNG_SIZE_MAX && *height <= PNG_SIZE_MAX;
        }
        at += 12 + (size_t)length;
    }
    return false;
}

} // namespace

void ZelkFuzz::SetUpTarget() {}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    struct Shape {
        const char *name;
        int32 width, height;
        PngOptions options;
    };
    PngOptions grey, rgb, indexed, greyAlpha, rgba, split, extra, badFilter, deep, interlaced;
    grey.colorType      = 0;
    rgb.colorType       = 2;
    indexed.colorType   = 3;
    indexed.palette     = Colours(200);
    greyAlpha.colorType = 4;
    rgba.colorType      = 6;
    split.idatChunks    = 4;
    split.zlibLevel     = 0;
    extra.extraChunks   = true;
    extra.idatChunks    = 2;
    badFilter.rowFilters = { 0, 1, 7 };
    deep.bitDepth       = 16;
    interlaced.interlace = 1;
    const Shape shapes[] = {
        { "grey", 9, 7, grey },           { "rgb", 13, 5, rgb },        { "indexed", 16, 16, indexed },
        { "grey-alpha", 3, 11, greyAlpha }, { "rgba", 17, 9, rgba },    { "split-stored", 40, 30, split },
        { "extra-chunks", 6, 6, extra },  { "bad-filter", 5, 4, badFilter }, { "deep", 4, 4, deep },
        { "interlaced", 4, 4, interlaced }, { "one-pixel", 1, 1, rgba },
    };
    uint32 seed = 1;
    for (const Shape &shape : shapes) {
        size_t count = (size_t)shape.width * shape.height * PngChannels(shape.options.colorType);
        seeds.Add(shape.name, MakePng(shape.width, shape.height, Samples(count, seed++), shape.options));
    }
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ClearAllPools();
    WriteGameFile(pngPath, data, size);

    // The reader inflates into the pixel buffer and unpacks the rows in place: a caller's buffer of
    // exactly the size it needs ((width + 1) x height words) shows a write past it, and so does a
    // caller's palette of 256 colours.
    uint32 width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette(0x100);
    if (FindHeaderSize(data, size, &width, &height) && ((uint64)width + 1) * height * 4 <= PIXEL_LIMIT)
        pixels.resize(((size_t)width + 1) * height * 4);

    ImagePNG image;
    image.pixels  = pixels.empty() ? nullptr : pixels.data();
    image.palette = palette.data();
    image.Load(pngPath, false);
    image.pixels  = nullptr;
    image.palette = nullptr;
}
