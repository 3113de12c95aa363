// Indexed images of every format through the image loader's entry and the four loaders of 8-bit
// artwork behind it: a load into memory of exactly the image's size (so that the sanitizer sees any
// stray access), the scene tileset, a sprite sheet slot, a legacy sheet and the legacy stage tiles.
// The entry picks the decoder by the file's first bytes, so a format joins with its seeds alone.
#include "FuzzSupport.hpp"
#include "GifWriter.hpp"
#include "core/EngineState.hpp"
#include "core/SceneState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/ImageLoader.hpp"
#include "graphics/Sprite.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "scene/Scene.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace ZelkFuzz;

namespace
{

// The loaders' own file names; the entry reads a file of any format under them.
const char *const sheetPath = "Data/Sprites/Fuzz.gif";
const char *const tilesPath = "Data/Stages/Fuzz/16x16Tiles.gif";

// The one stage the legacy tile loader finds its folder by.
SceneListEntry stage    = {};
SceneListInfo category  = {};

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

// GIF: every shape of the writer, one seed each.
void WriteGifSeeds(SeedWriter &seeds, const char *prefix)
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
        seeds.Add(std::string(prefix) + shape.name, MakeGif(shape.width, shape.height, Colours(shape.colours), Indices(count, shape.colours, seed++), shape.options));
    }
}

// The seeds of each indexed format, named "<prefix><shape>": a format read through the entry adds its
// row here.
struct FormatSeeds {
    const char *prefix;
    void (*write)(SeedWriter &seeds, const char *prefix);
};
const FormatSeeds formatSeeds[] = {
    { "gif-", WriteGifSeeds },
};

} // namespace

void ZelkFuzz::SetUpTarget()
{
    snprintf(stage.folder, sizeof(stage.folder), "Fuzz");
    snprintf(stage.id, sizeof(stage.id), "1");
    snprintf(category.name, sizeof(category.name), "Regular");
    category.sceneCount = 1;
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    for (const FormatSeeds &format : formatSeeds)
        format.write(seeds, format.prefix);
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ClearAllPools();
    WriteGameFile(sheetPath, data, size);

    // Memory the size the header names and no more, handed out once the loader asks for it.
    struct Exact {
        std::vector<uint8_t> pixels;
    } exact;
    const IndexedImageRequest request = {
        .path  = sheetPath,
        .admit = [](const IndexedImageRequest *, int32 width, int32 height) -> bool32 { return (uint64)width * (uint64)height <= DECODE_LIMIT; },
        .take  = [](const IndexedImageRequest *r, int32 width, int32 height) -> uint8 * {
            std::vector<uint8_t> &pixels = ((Exact *)r->owner)->pixels;
            pixels.assign((size_t)width * height, 0);
            return pixels.data();
        },
        .owner = &exact,
    };
    IndexedImage image;
    if (!LoadIndexedImage(&request, &image))
        return;

    LoadStageGIF(sheetPath);

    memset(gfxSurface, 0, sizeof(gfxSurface));
    LoadSpriteSheet("Fuzz.gif", SURFACE_SCOPE_STAGE);
    memset(gfxSurface, 0, sizeof(gfxSurface));

    Legacy::ClearGraphicsData();
    Legacy::AddGraphicsFile("Fuzz.gif");
    Legacy::ClearGraphicsData();

    WriteGameFile(tilesPath, data, size);
    sceneInfo.listData     = &stage;
    sceneInfo.listCategory = &category;
    sceneListLength        = 1;
    categoryListLength     = 1;
    sceneInfo.listPos        = 0;
    sceneInfo.activeCategory = 0;
    Legacy::LoadStageGIFFile();
    sceneInfo.listData     = nullptr;
    sceneInfo.listCategory = nullptr;
    sceneListLength        = 0;
    categoryListLength     = 0;
}
