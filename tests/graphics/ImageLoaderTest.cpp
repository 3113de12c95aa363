// The loaders of 8-bit artwork side by side: the sprite sheets, the scene tileset, the legacy sheets
// and the legacy stage tiles take, refuse and log the same files as each of them always has.
#include <cstring>
#include <gtest/gtest.h>
#include "GifWriter.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/ImageLoader.hpp"
#include "graphics/Palette.hpp"
#include "graphics/Sprite.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "scene/Scene.hpp"
#include "support/LegacyFixture.hpp"

#include <string>
#include <vector>

using namespace Zelk;

namespace
{

enum Loaders { SPRITE_SHEET, SCENE_TILESET, LEGACY_SHEET, LEGACY_TILES, LOADER_COUNT };
const char *const loaderNames[LOADER_COUNT] = { "sprite sheet", "scene tileset", "legacy sheet", "legacy stage tiles" };

// Where each loader reads its file from.
const char *const loaderPaths[LOADER_COUNT] = { "Data/Sprites/Art.gif", "Data/Stages/Zone/16x16Tiles.gif",
                                                "Data/Sprites/Art.gif", "Data/Stages/Zone/16x16Tiles.gif" };

class ImageLoaders : public ZelkTest::LegacyFixture
{
protected:
    void SetUp() override
    {
        LegacyFixture::SetUp();
        saved.Save(gfxSurface, tilesetPixels, fullPalette, activeStageRows, activeGlobalRows, Legacy::tilesetGFXData, engineDebugMode);
        engineDebugMode = true;
        memset(gfxSurface, 0, sizeof(gfxSurface));
        InitSystemSurfaces();
        memset(activeStageRows, 0, sizeof(activeStageRows));
        memset(activeGlobalRows, 0, sizeof(activeGlobalRows));
        UseScenes({ { "Zone", "1", "Zone 1" } });
        std::filesystem::create_directories(dir + "/Data/Sprites");
        std::filesystem::create_directories(dir + "/Data/Stages/Zone");
    }
    void TearDown() override
    {
        for (int32 i = 2; i < SURFACE_COUNT; ++i)
            RemoveStorageEntry(&gfxSurface[i].pixels);
        LegacyFixture::TearDown();
    }

    // What one loader made of a file: whether it took it, the log it wrote, and what it holds.
    struct Outcome {
        bool loaded = false;
        std::string log;
        int32 width = 0, height = 0;
        std::vector<uint8_t> pixels;
        std::vector<uint16> colours; // the palette rows the loader fills
    };

    Outcome Load(Loaders loader, const std::vector<uint8_t> &file)
    {
        Write(loaderPaths[loader], file);
        std::filesystem::remove(dir + "/log.txt");
        const uint8 mark = 0xA5;
        memset(tilesetPixels, mark, sizeof(tilesetPixels));
        memset(Legacy::tilesetGFXData, mark, sizeof(Legacy::tilesetGFXData));
        for (int32 c = 0; c < 256; ++c)
            fullPalette[0][c] = Legacy::activePalette[c] = 0x1234;
        Legacy::ClearGraphicsData();

        Outcome out;
        switch (loader) {
            case SPRITE_SHEET: {
                int32 id = LoadSpriteSheet("Art.gif", SURFACE_SCOPE_STAGE);
                out.loaded = id >= 0;
                if (out.loaded) {
                    out.width  = gfxSurface[id].width;
                    out.height = gfxSurface[id].height;
                    out.pixels.assign(gfxSurface[id].pixels, gfxSurface[id].pixels + (size_t)out.width * out.height);
                    RemoveStorageEntry(&gfxSurface[id].pixels);
                    memset(&gfxSurface[id], 0, sizeof(GFXSurface));
                }
                for (int32 i = 2; i < SURFACE_COUNT; ++i)
                    EXPECT_EQ(gfxSurface[i].scope, SURFACE_SCOPE_NONE) << i;
                break;
            }
            case SCENE_TILESET:
                LoadStageGIF(loaderPaths[loader]);
                out.loaded = tilesetPixels[0] != mark || tilesetPixels[TILESET_SIZE - 1] != mark;
                out.pixels.assign(tilesetPixels, tilesetPixels + TILESET_SIZE);
                out.colours.assign(fullPalette[0], fullPalette[0] + 256);
                break;
            case LEGACY_SHEET: {
                int32 slot = Legacy::AddGraphicsFile("Art.gif");
                EXPECT_EQ(slot, 0);
                const Legacy::GFXSurface &s = Legacy::gfxSurface[0];
                out.loaded = s.fileName[0] != 0;
                if (out.loaded) {
                    out.width  = s.width;
                    out.height = s.height;
                    out.pixels.assign(Legacy::graphicData + s.dataPosition, Legacy::graphicData + s.dataPosition + (size_t)s.width * s.height);
                }
                EXPECT_EQ(Legacy::gfxDataPosition, out.width * out.height);
                break;
            }
            case LEGACY_TILES:
                Legacy::LoadStageGIFFile();
                out.loaded = Legacy::tilesetGFXData[0] != mark || Legacy::tilesetGFXData[TILESET_SIZE - 1] != mark;
                out.pixels.assign(Legacy::tilesetGFXData, Legacy::tilesetGFXData + TILESET_SIZE);
                out.colours.assign(Legacy::activePalette, Legacy::activePalette + 256);
                break;
            default: break;
        }
        out.log = Log();
        return out;
    }
    // The data-file layer's line for every file it opens.
    std::string LoadedLine(Loaders loader) const { return "Loaded file " + dir + "/" + loaderPaths[loader] + "\n"; }
};

std::vector<uint32_t> Colours(int32 count)
{
    std::vector<uint32_t> out;
    for (int32 c = 0; c < count; ++c)
        out.push_back((uint32_t)(c * 0x030507 + 0x204060) & 0xFFFFFF);
    return out;
}

std::vector<uint8_t> Indices(int32 count, uint32 seed)
{
    std::vector<uint8_t> out((size_t)count);
    for (int32 i = 0; i < count; ++i)
        out[i] = (uint8_t)((i * 7 + seed + i / 16) % 251);
    return out;
}

// A 16 x 32 picture of 256 colours: a tileset every loader takes.
const int32 tilesWide = 16, tilesHigh = 32;

} // namespace

// A file cut before its screen size, one cut after its colours (no image) and one cut inside its
// picture data, a screen of 32767 x 32767 and a file whose first six bytes are no GIF signature:
// each loader refuses, logs and takes exactly what it always has.
TEST_F(ImageLoaders, RefusalsAndLogLinesOfEveryLoader)
{
    const std::vector<uint8_t> pixels = Indices(tilesWide * tilesHigh, 3);
    const std::vector<uint8_t> whole  = MakeGif(tilesWide, tilesHigh, Colours(256), pixels);
    const size_t colourEnd            = 13 + 256 * 3;
    ASSERT_EQ(whole[colourEnd], 0x2C);

    std::vector<uint8_t> shortHeader(whole.begin(), whole.begin() + 8);
    std::vector<uint8_t> noImage(whole.begin(), whole.begin() + colourEnd);
    std::vector<uint8_t> cutData(whole.begin(), whole.begin() + colourEnd + 10 + 40);
    std::vector<uint8_t> huge = whole;
    huge[6] = huge[8] = 0xFF;
    huge[7] = huge[9] = 0x7F;
    std::vector<uint8_t> unsigned_ = whole;
    memcpy(unsigned_.data(), "PIC01x", 6);

    struct Expected {
        bool loaded;
        std::string line; // the log after the "Loaded file" line
    };
    auto refusedAs = [](const std::string &why) { return [why](const char *path) { return std::string("Refused ") + path + ": " + why + "\n"; }; };
    const auto shortLine = refusedAs("cut short before its screen size");
    const auto emptyLine = refusedAs("no image in the file");
    struct Case {
        const char *name;
        const std::vector<uint8_t> *file;
        Expected expected[LOADER_COUNT];
    } cases[] = {
        { "cut before the screen size",
          &shortHeader,
          { { false, shortLine(loaderPaths[0]) }, { false, shortLine(loaderPaths[1]) }, { false, shortLine(loaderPaths[2]) }, { false, shortLine(loaderPaths[3]) } } },
        { "cut before the image",
          &noImage,
          { { false, emptyLine(loaderPaths[0]) }, { false, emptyLine(loaderPaths[1]) }, { false, emptyLine(loaderPaths[2]) }, { false, emptyLine(loaderPaths[3]) } } },
        { "cut inside the picture", &cutData, { { true, "" }, { true, "" }, { true, "" }, { true, "" } } },
        { "32767 x 32767",
          &huge,
          { { false, "" },
            { false, std::string("Refused ") + loaderPaths[1] + ": a tileset is 16 pixels wide and at most 16384 high, not 32767x32767\n" },
            { false, "WARNING: Exceeded max gfx size!\n" },
            { false, std::string("WARNING: ") + loaderPaths[3] + " is 32767x32767: a tile sheet is 16 pixels wide and at most 16384 high; the previous sheet stays\n" } } },
        { "no GIF signature", &unsigned_, { { true, "" }, { true, "" }, { true, "" }, { true, "" } } },
    };

    for (const Case &c : cases) {
        for (int32 l = 0; l < LOADER_COUNT; ++l) {
            SCOPED_TRACE(std::string(c.name) + ", " + loaderNames[l]);
            Outcome out = Load((Loaders)l, *c.file);
            EXPECT_EQ(out.loaded, c.expected[l].loaded);
            EXPECT_EQ(out.log, LoadedLine((Loaders)l) + c.expected[l].line);
        }
    }

    // What the taken files gave: the whole picture for the unsigned file, as for a signed one, and
    // the colours of the rows each tileset loader fills; the cut picture keeps its first row.
    for (const std::vector<uint8_t> *file : std::vector<const std::vector<uint8_t> *>{ &whole, &unsigned_, &cutData }) {
        const bool complete = file != &cutData;
        for (int32 l = 0; l < LOADER_COUNT; ++l) {
            SCOPED_TRACE(std::string(loaderNames[l]) + (complete ? "" : ", cut"));
            Outcome out = Load((Loaders)l, *file);
            ASSERT_TRUE(out.loaded);
            const size_t count = complete ? pixels.size() : tilesWide;
            ASSERT_GE(out.pixels.size(), count);
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + count, out.pixels.begin()));
            if (l == SPRITE_SHEET || l == LEGACY_SHEET) {
                EXPECT_EQ(out.width, tilesWide);
                EXPECT_EQ(out.height, tilesHigh);
            }
            if (l == SCENE_TILESET) {
                EXPECT_EQ(out.colours[5], PackRGB565(Colours(256)[5]));
                EXPECT_EQ(out.colours[255], PackRGB565(Colours(256)[255]));
            }
            if (l == LEGACY_TILES) {
                EXPECT_EQ(out.colours[127], 0x1234); // the file's first 128 colours are not the stage's
                EXPECT_EQ(out.colours[128], PackRGB565(Colours(256)[128], RGB565_DIRECT));
                EXPECT_EQ(out.colours[255], PackRGB565(Colours(256)[255], RGB565_DIRECT));
            }
        }
    }
}

// The entry's own rules, whichever loader asks: memory a loader hands over is never written past the
// bytes it holds, what `take` handed out is given back when the file then holds no picture, and the
// colours a file does not give are 0.
TEST_F(ImageLoaders, TheEntryKeepsToTheLoadersMemory)
{
    std::vector<uint8_t> pixels = Indices(tilesWide * tilesHigh, 9);
    for (uint8_t &p : pixels) p &= 3;
    Write("Data/Sprites/Four.gif", MakeGif(tilesWide, tilesHigh, Colours(4), pixels));
    std::vector<uint8_t> noImage = MakeGif(tilesWide, tilesHigh, Colours(4), pixels);
    noImage.resize(13 + 4 * 3);
    Write("Data/Sprites/Empty.gif", noImage);

    struct Calls {
        std::vector<uint8_t> memory;
        int32 taken = 0, givenBack = 0;
    } calls;
    IndexedImageRequest request = {};
    request.path                = "Data/Sprites/Four.gif";
    request.owner               = &calls;
    request.take                = [](const IndexedImageRequest *r, int32 width, int32 height) -> uint8 * {
        Calls *c = (Calls *)r->owner;
        c->taken++;
        c->memory.assign((size_t)width * height, 0xEE);
        return c->memory.data();
    };
    request.giveBack = [](const IndexedImageRequest *r) { ((Calls *)r->owner)->givenBack++; };

    IndexedImage image;
    ASSERT_TRUE(LoadIndexedImage(&request, &image));
    EXPECT_EQ(image.width, tilesWide);
    EXPECT_EQ(image.height, tilesHigh);
    EXPECT_EQ(calls.memory, pixels);
    for (int32 c = 0; c < 256; ++c)
        ASSERT_EQ(image.palette[c], c < 4 ? Colours(4)[c] : 0u) << c;

    request.path = "Data/Sprites/Empty.gif";
    EXPECT_FALSE(LoadIndexedImage(&request, &image));
    EXPECT_EQ(calls.taken, 2);
    EXPECT_EQ(calls.givenBack, 1);

    // The loader's own memory, one byte short of the picture, with no limits of its own.
    std::vector<uint8_t> own(pixels.size() - 1, 0xEE);
    IndexedImageRequest fixed = {};
    fixed.path                = "Data/Sprites/Four.gif";
    fixed.pixels              = own.data();
    fixed.capacity            = own.size();
    EXPECT_FALSE(LoadIndexedImage(&fixed, &image));
    EXPECT_EQ(own, std::vector<uint8_t>(own.size(), 0xEE));
    fixed.capacity = pixels.size();
    own.resize(pixels.size());
    fixed.pixels = own.data();
    EXPECT_TRUE(LoadIndexedImage(&fixed, &image));
    EXPECT_EQ(own, pixels);

    // A missing file and a request without a path.
    fixed.path = "Data/Sprites/Missing.gif";
    EXPECT_FALSE(LoadIndexedImage(&fixed, &image));
    fixed.path = nullptr;
    EXPECT_FALSE(LoadIndexedImage(&fixed, &image));
}
