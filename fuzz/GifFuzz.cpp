// GIF files through the three readers of 8-bit artwork: a decode into buffers of exactly the image's
// size (so that the sanitizer sees any stray access), the scene tileset and a sprite sheet slot.
#include "FuzzSupport.hpp"
#include "GifWriter.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Sprite.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace ZelkFuzz;

namespace
{

const char *const gifPath = "Data/Sprites/Fuzz.gif";

// Pictures of more pixels than this are only opened: a decode fills every pixel of the declared size
// even when the data ends at once, which would spend the run on a few large empty pictures. (The
// tileset's largest, 16 x 16384, is within it.)
constexpr uint64 DECODE_LIMIT = 1u << 18;

std::vector<uint8_t> Indices(int32 count, int32 colours, uint32 seed)
{
    Bytes out = Noise((size_t)count, seed);
    for (uint8_t &v : out) v = (uint8_t)(v % colours);
    return out;
}

} // namespace

void ZelkFuzz::SetUpTarget() {}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    struct Shape {
        const char *name;
        int32 width, height, colours;
        GifOptions options;
    };
    GifOptions interlaced, local, transparent, commented, deferred, tinyBlocks, wideCodes, bigScreen;
    interlaced.interlaced         = true;
    local.localTable              = true;
    transparent.transparentIndex  = 3;
    commented.comment             = "a comment block";
    deferred.deferredClear        = true;
    tinyBlocks.subBlockSize       = 1;
    wideCodes.minCodeSize         = 8;
    bigScreen.screenWidth         = 40;
    bigScreen.screenHeight        = 3;
    const Shape shapes[] = {
        { "plain", 8, 8, 4, {} },
        { "interlaced", 7, 13, 16, interlaced },
        { "local-table", 5, 5, 4, local },
        { "transparent", 6, 4, 8, transparent },
        { "comment", 3, 3, 2, commented },
        { "deferred-clear", 64, 80, 256, deferred },
        { "tiny-blocks", 9, 2, 4, tinyBlocks },
        { "wide-codes", 4, 4, 256, wideCodes },
        { "screen-differs", 4, 4, 4, bigScreen },
        { "tileset", 16, 48, 32, {} },
        { "one-pixel", 1, 1, 2, {} },
    };
    uint32 seed = 1;
    for (const Shape &shape : shapes) {
        int32 count = shape.width * shape.height;
        seeds.Add(shape.name, MakeGif(shape.width, shape.height, Colours(shape.colours), Indices(count, shape.colours, seed++), shape.options));
    }
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ClearAllPools();
    WriteGameFile(gifPath, data, size);

    {
        ImageGIF image;
        if (!image.Load(gifPath, true) || (uint64)image.width * (uint64)image.height > DECODE_LIMIT)
            return;
        std::vector<uint8_t> pixels((size_t)image.width * image.height);
        std::vector<uint32_t> palette(0x100);
        image.pixels  = pixels.data();
        image.palette = palette.data();
        image.Load((const char *)nullptr, false);
        image.pixels  = nullptr;
        image.palette = nullptr;
    }

    LoadStageGIF(gifPath);

    memset(gfxSurface, 0, sizeof(gfxSurface));
    LoadSpriteSheet("Fuzz.gif", SURFACE_SCOPE_STAGE);
    memset(gfxSurface, 0, sizeof(gfxSurface));
}
