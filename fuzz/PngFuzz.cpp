// PNG files through the still-image reader: chunks, the inflated stream, row filters and the five
// colour types.
#include "FuzzSupport.hpp"
#include "GifWriter.hpp"

using namespace ZelkFuzz;

namespace
{

const char *const pngPath = "Data/Images/Fuzz.png";

// Smooth runs with some noise, so that every filter has something to predict.
std::vector<uint8_t> Samples(size_t count, uint32 seed)
{
    Bytes out = Noise(count, seed);
    for (size_t i = 0; i < count; ++i) out[i] = (uint8_t)((i * 3) / 7 + (out[i] & 0x0F));
    return out;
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

    ImagePNG image;
    image.Load(pngPath, false);
}
