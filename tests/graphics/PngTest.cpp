#include <cstring>
#include <gtest/gtest.h>
#include "PngWriter.hpp"
#include "WavWriter.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/SpritePNGLocal.hpp"
#include "support/UserFolderTest.hpp"

#include <stb/stb_image.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

class Png : public ZelkTest::UserFolderTest
{
};

bool HaveTool(const char *name) { return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

struct PngResult {
    bool loaded = false;
    int32 width = 0, height = 0;
    std::vector<uint32> pixels; // width * height words 0xAARRGGBB
};

// Decodes into a pixel buffer of exactly the size the reader asks for, (width + 1) x height words,
// so that the sanitizer sees any access past it.
PngResult DecodePng(const std::string &name)
{
    PngResult result;
    int32 width = 0, height = 0;
    {
        ImagePNG probe;
        if (probe.Load(name.c_str(), true)) {
            width  = probe.width;
            height = probe.height;
        }
    }
    std::vector<uint32> buffer((size_t)(width + 1) * height, 0xDEADBEEF);
    ImagePNG image;
    if (width > 0)
        image.pixels = (uint8 *)buffer.data();
    result.loaded = image.Load(name.c_str(), false);
    image.pixels  = nullptr;
    if (result.loaded) {
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.depth, 32);
        result.width  = image.width;
        result.height = image.height;
        result.pixels.assign(buffer.begin(), buffer.begin() + (size_t)width * height);
    }
    return result;
}

// Source samples for a colour type: a mix of smooth and noisy rows.
std::vector<uint8_t> Samples(int32 width, int32 height, int32 channels, uint32 seed, int32 colours = 256)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out((size_t)width * height * channels);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            for (int32 c = 0; c < channels; ++c) {
                uint32 v = (y % 3 == 0) ? rng() : (uint32)(x * 7 + y * 3 + c * 50);
                out[((size_t)y * width + x) * channels + c] = (uint8_t)(v % colours);
            }
    return out;
}

// What the reader must produce from the samples, worked out from the colour type's layout.
std::vector<uint32> Expected(uint8_t type, const std::vector<uint8_t> &samples, const std::vector<uint32> &palette)
{
    std::vector<uint32> out;
    int32 channels = PngChannels(type);
    for (size_t i = 0; i + channels <= samples.size(); i += channels) {
        const uint8_t *s = &samples[i];
        switch (type) {
            case 0: out.push_back(0xFF000000u | s[0] * 0x010101u); break;
            case 2: out.push_back(0xFF000000u | (uint32)s[0] << 16 | (uint32)s[1] << 8 | s[2]); break;
            case 3: out.push_back(0xFF000000u | (s[0] < palette.size() ? palette[s[0]] : 0)); break;
            case 4: out.push_back((uint32)s[1] << 24 | s[0] * 0x010101u); break;
            case 6: out.push_back((uint32)s[3] << 24 | (uint32)s[0] << 16 | (uint32)s[1] << 8 | s[2]); break;
        }
    }
    return out;
}

std::vector<uint32> Colours(int32 count)
{
    std::vector<uint32> out;
    for (int32 c = 0; c < count; ++c)
        out.push_back((uint32)(c * 0x0F1D2B + 0x050A0F) & 0xFFFFFF);
    return out;
}

// The row filters a file's rows use (8-bit, not interlaced).
std::set<int32> FiltersOf(const std::vector<uint8_t> &file)
{
    std::vector<uint8_t> packed;
    uint32 width = 0, height = 0, channels = 1;
    for (size_t p = 8; p + 12 <= file.size();) {
        uint32 length = (uint32)file[p] << 24 | (uint32)file[p + 1] << 16 | (uint32)file[p + 2] << 8 | file[p + 3];
        std::string type(file.begin() + p + 4, file.begin() + p + 8);
        const uint8_t *data = &file[p + 8];
        if (type == "IHDR") {
            width    = (uint32)data[0] << 24 | (uint32)data[1] << 16 | (uint32)data[2] << 8 | data[3];
            height   = (uint32)data[4] << 24 | (uint32)data[5] << 16 | (uint32)data[6] << 8 | data[7];
            channels = PngChannels(data[9]);
        }
        if (type == "IDAT")
            packed.insert(packed.end(), data, data + length);
        p += 12 + length;
    }
    std::vector<uint8_t> raw((width * channels + 1) * height);
    uLongf size = raw.size();
    uncompress(raw.data(), &size, packed.data(), packed.size());
    std::set<int32> filters;
    for (uint32 r = 0; r < height; ++r)
        filters.insert(raw[r * (width * channels + 1)]);
    return filters;
}

} // namespace

// A file laid out byte by byte: a 2 x 2 RGB picture, rows unfiltered, one stored zlib block. The
// chunk CRCs are left 0: they are not checked.
TEST_F(Png, HandWrittenFile)
{
    const std::vector<uint8_t> file = {
        0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
        0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 25, 'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 0x0E, 0x00, 0xF1, 0xFF,
        0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 10, 20, 30, 0x1A, 0x58, 0x03, 0x3A, 0, 0, 0, 0,
        0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0,
    };
    PngResult r = DecodePng(Write("hand.png", file));
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.pixels, (std::vector<uint32>{ 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0A141E }));

    // The header-only call stops after IHDR with the file still open.
    ImagePNG image;
    ASSERT_TRUE(image.Load("hand.png", true));
    EXPECT_EQ(image.width, 2);
    EXPECT_NE(image.info.file, nullptr);
    EXPECT_EQ(image.info.readPos, 8 + 8 + 13);
    EXPECT_FALSE(image.Load((const char *)nullptr, false)); // there is no continuation call
}

// Every colour type with every row filter (one filter for all rows, or all five in turn), at widths
// around the 16-byte groups of the filters, decodes to the samples' colours.
TEST_F(Png, ColourTypesAndFilters)
{
    const uint8_t types[]  = { 0, 2, 3, 4, 6 };
    const int32 widths[]   = { 1, 5, 16, 17, 61 };
    const int32 filters[]  = { 0, 1, 2, 3, 4, -1 };
    std::vector<uint32> palette = Colours(256);
    int32 n = 0;
    for (uint8_t type : types)
        for (int32 width : widths)
            for (int32 filter : filters) {
                SCOPED_TRACE(testing::Message() << "type " << (int)type << " width " << width << " filter " << filter);
                PngOptions options;
                options.colorType = type;
                options.filter    = filter;
                if (type == 3)
                    options.palette = palette;
                std::vector<uint8_t> samples = Samples(width, 13, PngChannels(type), n);
                PngResult r = DecodePng(Write("t" + std::to_string(n++) + ".png", MakePng(width, 13, samples, options)));
                ASSERT_TRUE(r.loaded);
                ASSERT_EQ(r.pixels, Expected(type, samples, palette));
            }
}

// The full-screen size itself: an RGBA picture keeps the file's alpha, an RGB one is opaque.
TEST_F(Png, FullScreenPicture)
{
    for (uint8_t type : { 6, 2 }) {
        PngOptions options;
        options.colorType            = type;
        std::vector<uint8_t> samples = Samples(1024, 512, PngChannels(type), type);
        PngResult r                  = DecodePng(Write("full.png", MakePng(1024, 512, samples, options)));
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(r.width, 1024);
        EXPECT_EQ(r.height, 512);
        std::vector<uint32> expected = Expected(type, samples, {});
        ASSERT_EQ(r.pixels, expected);
        if (type == 2) {
            for (uint32 p : r.pixels)
                ASSERT_EQ(p >> 24, 0xFFu);
        }
    }
}

// Data split over several IDAT chunks, with text and unknown chunks before and between them, reads
// like one chunk; a 16-colour palette gives palette[index] opaque, and indices past the palette's
// colours read as opaque black.
TEST_F(Png, ChunksAndPalette)
{
    std::vector<uint8_t> samples = Samples(40, 30, 4, 3);
    PngOptions one;
    PngOptions split;
    split.idatChunks  = 7;
    split.extraChunks = true;
    PngResult a = DecodePng(Write("one.png", MakePng(40, 30, samples, one)));
    PngResult b = DecodePng(Write("split.png", MakePng(40, 30, samples, split)));
    ASSERT_TRUE(a.loaded);
    ASSERT_TRUE(b.loaded);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels, Expected(6, samples, {}));

    PngOptions indexed;
    indexed.colorType              = 3;
    indexed.palette                = Colours(16);
    std::vector<uint8_t> indices   = Samples(23, 9, 1, 4, 20); // 16-19 lie past the palette
    PngResult c = DecodePng(Write("indexed.png", MakePng(23, 9, indices, indexed)));
    ASSERT_TRUE(c.loaded);
    for (size_t i = 0; i < indices.size(); ++i)
        ASSERT_EQ(c.pixels[i], indices[i] < 16 ? (indexed.palette[indices[i]] | 0xFF000000u) : 0xFF000000u) << i;
}

// An unknown filter byte (5 on row 10) is logged and stops the unfiltering there; the rows before it
// are right and the load still succeeds.
TEST_F(Png, UnknownFilter)
{
    std::vector<uint8_t> samples = Samples(20, 16, 3, 8);
    ZelkTest::SavedGlobals debugState(engineDebugMode);
    engineDebugMode   = true;
    PngOptions options;
    options.colorType  = 2;
    options.rowFilters = std::vector<int32>(16, 1);
    options.rowFilters[10] = 5;
    PngResult r = DecodePng(Write("filter5.png", MakePng(20, 16, samples, options)));
    debugState.Restore();
    ASSERT_TRUE(r.loaded);
    std::vector<uint32> expected = Expected(2, samples, {});
    for (int32 i = 0; i < 20 * 10; ++i)
        ASSERT_EQ(r.pixels[i], expected[i]) << i;
    EXPECT_NE(std::vector<uint32>(r.pixels.begin() + 200, r.pixels.end()), std::vector<uint32>(expected.begin() + 200, expected.end()));

    std::vector<uint8_t> log = ReadBack("log.txt");
    EXPECT_NE(std::string(log.begin(), log.end()).find("Invalid PNG Filter: 5"), std::string::npos);
}

// Files made by a real encoder (adaptive filtering, so every filter appears) decode to the same
// pixels as stb_image's reading of them; 16-bit and interlaced files are refused.
TEST_F(Png, MatchesReferenceDecoder)
{
    if (!HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is needed";
    ASSERT_TRUE(Run("convert \\( -size 160x24 gradient:red-blue \\) \\( -seed 3 -size 160x24 plasma:fractal \\) "
                    "\\( -size 160x24 xc: -seed 5 +noise Random \\) \\( -size 160x24 pattern:checkerboard \\) "
                    "\\( -size 160x24 gradient:white-black -rotate 90 -resize 160x24! \\) "
                    "\\( -size 160x24 radial-gradient:yellow-green \\) -append -alpha off -depth 8 src.png"));
    ASSERT_TRUE(Run("convert src.png \\( -size 160x144 gradient:white-black \\) -alpha off -compose CopyOpacity "
                    "-composite -depth 8 srca.png"));
    const char *commands[][2] = {
        { "t0.png", "convert src.png -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 t0.png" },
        { "t2.png", "convert src.png -define png:color-type=2 -define png:bit-depth=8 t2.png" },
        { "t3.png", "convert src.png -colors 200 -define png:color-type=3 -define png:bit-depth=8 t3.png" },
        { "t4.png", "convert srca.png -colorspace Gray -define png:color-type=4 -define png:bit-depth=8 t4.png" },
        { "t6.png", "convert srca.png -define png:color-type=6 -define png:bit-depth=8 t6.png" },
    };
    std::set<int32> filters;
    for (const auto &command : commands) {
        SCOPED_TRACE(command[0]);
        ASSERT_TRUE(Run(command[1]));
        std::vector<uint8_t> file = ReadBack(command[0]);
        std::set<int32> used      = FiltersOf(file);
        filters.insert(used.begin(), used.end());

        int32 w = 0, h = 0, comp = 0;
        stbi_uc *ref = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &comp, 4);
        ASSERT_NE(ref, nullptr);
        PngResult r = DecodePng(command[0]);
        ASSERT_TRUE(r.loaded);
        ASSERT_EQ(r.width, w);
        ASSERT_EQ(r.height, h);
        for (int32 i = 0; i < w * h; ++i) {
            const stbi_uc *p = ref + (size_t)i * 4;
            uint32 expected  = (uint32)p[3] << 24 | (uint32)p[0] << 16 | (uint32)p[1] << 8 | p[2];
            ASSERT_EQ(r.pixels[i], expected) << i;
        }
        stbi_image_free(ref);
    }
    EXPECT_EQ(filters, (std::set<int32>{ 0, 1, 2, 3, 4 }));

    ASSERT_TRUE(Run("convert srca.png -depth 16 -define png:bit-depth=16 deep.png"));
    ASSERT_TRUE(Run("convert src.png -depth 8 -interlace PNG woven.png"));
    std::vector<uint8_t> deep = ReadBack("deep.png"), woven = ReadBack("woven.png");
    ASSERT_GT(deep.size(), 29u);
    ASSERT_GT(woven.size(), 29u);
    EXPECT_EQ(deep[24], 16);                     // IHDR bit depth
    EXPECT_EQ(woven[24], 8);
    EXPECT_EQ(woven[28], 1);                     // IHDR interlace method
    EXPECT_FALSE(DecodePng("deep.png").loaded);
    EXPECT_FALSE(DecodePng("woven.png").loaded);
}

// A 1024 x 1024 picture from a real encoder, its image data spread over many chunks, decodes into
// pixel memory of the reader's own: the room for the compressed data is what the file holds, so the
// pixels and the data fit the temporary pool together.
TEST_F(Png, LargePictureWithOwnPixels)
{
    if (!HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is needed";
    ASSERT_TRUE(Run("convert -seed 7 -size 1024x1024 plasma:fractal -depth 8 -define png:color-type=2 "
                    "-define png:bit-depth=8 big.png"));
    std::vector<uint8_t> file = ReadBack("big.png");
    ASSERT_GT(file.size(), 1500000u);

    int32 w = 0, h = 0, comp = 0;
    stbi_uc *ref = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &comp, 4);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 1024);
    {
        ImagePNG image;
        ASSERT_TRUE(image.Load("big.png", false));
        ASSERT_EQ(image.width, 1024);
        ASSERT_EQ(image.height, 1024);
        ASSERT_NE(image.pixels, nullptr);
        const uint32 *pixels = (const uint32 *)image.pixels;
        for (int32 i = 0; i < w * h; ++i) {
            const stbi_uc *p = ref + (size_t)i * 4;
            ASSERT_EQ(pixels[i], 0xFF000000u | (uint32)p[0] << 16 | (uint32)p[1] << 8 | p[2]) << i;
        }
    }
    stbi_image_free(ref);
}

// Files the reader refuses: they fail, reading nothing outside their buffers.
TEST_F(Png, RefusedFiles)
{
    std::vector<uint8_t> samples = Samples(12, 8, 4, 1);
    auto make = [&](PngOptions options) { return MakePng(12, 8, samples, options); };
    PngOptions plain;

    struct Case {
        const char *name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    {
        PngOptions o;
        o.bitDepth = 16;
        cases.push_back({ "16-bit", make(o) });
        o          = plain;
        o.interlace = 1;
        cases.push_back({ "interlaced", make(o) });
        for (uint8_t type : { 1, 5, 7 }) {
            o           = plain;
            o.colorType = type;
            cases.push_back({ "colour type", make(o) });
        }
        o           = plain;
        o.colorType = 3; // no PLTE
        cases.push_back({ "palette missing", MakePng(12, 8, std::vector<uint8_t>(96, 1), o) });
    }
    std::vector<uint8_t> good = make(plain);
    {
        std::vector<uint8_t> f = good;
        f[1]                   = 'Q';
        cases.push_back({ "signature", f });
        cases.push_back({ "no IEND", std::vector<uint8_t>(good.begin(), good.end() - 12) });
        // The data of IDAT before the header.
        f = std::vector<uint8_t>(good.begin(), good.begin() + 8);
        AppendPngChunk(f, "IDAT", { 1, 2, 3 });
        f.insert(f.end(), good.begin() + 8, good.end());
        cases.push_back({ "IDAT first", f });
        // A chunk length running past the end of the file.
        f     = good;
        f[33] = 0x7F;
        cases.push_back({ "long chunk", f });
        // Compressed data whose structure is broken.
        f = good;
        for (size_t i = 45; i < f.size() - 20; i += 9)
            f[i] ^= 0x5A;
        cases.push_back({ "corrupt zlib", f });
    }
    for (uint32 size : { 0u, 0x4001u, 0x7FFFFFFFu, 0xFFFFFFFFu }) {
        std::vector<uint8_t> f = good;
        for (int32 k = 0; k < 4; ++k) {
            f[16 + k] = (uint8_t)(size >> (24 - 8 * k)); // width
            f[20 + k] = (uint8_t)(size >> (24 - 8 * k)); // height
        }
        cases.push_back({ "size", f });
    }
    {
        // A stream that holds fewer rows than the header promises.
        std::vector<uint8_t> f(good.begin(), good.begin() + 33);
        std::vector<uint8_t> rows(5 * (12 * 4 + 1), 0);
        std::vector<uint8_t> packed(compressBound(rows.size()));
        uLongf size = packed.size();
        compress2(packed.data(), &size, rows.data(), rows.size(), 6);
        packed.resize(size);
        AppendPngChunk(f, "IDAT", packed);
        AppendPngChunk(f, "IEND", {});
        cases.push_back({ "short stream", f });
        // More compressed data than the buffer made for the picture.
        f = std::vector<uint8_t>(good.begin(), good.begin() + 33);
        AppendPngChunk(f, "IDAT", std::vector<uint8_t>(2000, 0));
        AppendPngChunk(f, "IEND", {});
        cases.push_back({ "too much data", f });
        // A PLTE of invalid length is skipped, so the palette picture has none.
        PngOptions o;
        o.colorType = 3;
        f           = MakePng(12, 8, std::vector<uint8_t>(96, 1), o);
        std::vector<uint8_t> withBadPalette(f.begin(), f.begin() + 33);
        AppendPngChunk(withBadPalette, "PLTE", std::vector<uint8_t>(773, 9));
        withBadPalette.insert(withBadPalette.end(), f.begin() + 33, f.end());
        cases.push_back({ "PLTE too long", withBadPalette });
    }
    for (const Case &c : cases)
        EXPECT_FALSE(DecodePng(Write("refused.png", c.file)).loaded) << c.name;
    EXPECT_TRUE(DecodePng(Write("good.png", good)).loaded);
    EXPECT_FALSE(DecodePng("missing.png").loaded);

    // Every cut of a file before its IEND fails (the IEND's own CRC is not needed).
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(DecodePng(Write("cut.png", std::vector<uint8_t>(good.begin(), good.begin() + cut))).loaded, cut >= good.size() - 4)
            << cut;

    // Random damage anywhere: never a stray access, whatever the result.
    std::mt19937 rng(5);
    for (int32 trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bent = good;
        for (int32 k = 0; k < 1 + trial % 5; ++k)
            bent[8 + rng() % (bent.size() - 8)] = (uint8_t)rng();
        DecodePng(Write("bent.png", bent));
    }
}

// The image data is one whole zlib stream: its checksum is not compared and bytes after its end are
// ignored, while a stream cut short (in its data or in its checksum) or damaged inside fails the
// picture. A stored stream's block lengths disagreeing is damage no checksum is needed to see.
TEST_F(Png, OnlyAWholeStreamDecodes)
{
    const int32 width = 40, height = 30;
    const std::vector<uint8_t> samples = Samples(width, height, 4, 9);
    std::vector<uint8_t> rows;
    for (int32 y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), samples.begin() + (size_t)y * width * 4, samples.begin() + (size_t)(y + 1) * width * 4);
    }
    auto deflate = [&](int32 level) {
        std::vector<uint8_t> packed(compressBound(rows.size()));
        uLongf size = packed.size();
        EXPECT_EQ(compress2(packed.data(), &size, rows.data(), rows.size(), level), Z_OK);
        packed.resize(size);
        return packed;
    };
    const std::vector<uint8_t> whole = deflate(6), stored = deflate(0);
    ASSERT_EQ(stored[2], 0x01); // one final stored block: 01, LEN, NLEN, the rows
    const std::vector<uint8_t> header = MakePng(width, height, samples);

    struct Case {
        const char *what;
        std::vector<uint8_t> stream;
        bool loads;
    };
    std::vector<Case> cases = { { "the whole stream", whole, true }, { "a whole stored stream", stored, true } };
    std::vector<uint8_t> s = whole;
    s.back() ^= 0x40;
    cases.push_back({ "a wrong checksum", s, true });
    s = whole;
    s.insert(s.end(), { 1, 2, 3, 4, 5, 6, 7 });
    cases.push_back({ "bytes after the end", s, true });
    cases.push_back({ "cut in its checksum", std::vector<uint8_t>(whole.begin(), whole.end() - 1), false });
    cases.push_back({ "cut in its data", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), false });
    cases.push_back({ "a stored stream cut before its checksum", std::vector<uint8_t>(stored.begin(), stored.end() - 4), false });
    s = stored;
    s[5] ^= 0x01;
    cases.push_back({ "a stored block whose lengths disagree", s, false });
    s = whole;
    s[0] = 0x79; // a header whose check bits no longer fit
    cases.push_back({ "a damaged header", s, false });

    const std::vector<uint32> expected = Expected(6, samples, {});
    for (const Case &c : cases) {
        std::vector<uint8_t> file(header.begin(), header.begin() + 33);
        AppendPngChunk(file, "IDAT", c.stream);
        AppendPngChunk(file, "IEND", {});
        const PngResult r = DecodePng(Write("stream.png", file));
        EXPECT_EQ(r.loaded, c.loads) << c.what;
        if (r.loaded) {
            EXPECT_EQ(r.pixels, expected) << c.what;
        }
    }
}

// One object read twice: the second, larger picture gets pixel memory of its own size, while
// memory a caller supplied is kept.
TEST_F(Png, ObjectReadTwice)
{
    std::vector<uint8_t> small = Samples(8, 4, 4, 1), large = Samples(300, 200, 4, 2);
    Write("small.png", MakePng(8, 4, small));
    Write("large.png", MakePng(300, 200, large));
    ImagePNG image;
    ASSERT_TRUE(image.Load("small.png", false));
    ASSERT_TRUE(image.Load("large.png", false));
    std::vector<uint32> expected = Expected(6, large, {});
    EXPECT_EQ(memcmp(image.pixels, expected.data(), expected.size() * 4), 0);

    std::vector<uint32> own((300 + 1) * 200);
    image.pixels = (uint8 *)own.data();
    ASSERT_TRUE(image.Load("large.png", false));
    EXPECT_EQ(image.pixels, (uint8 *)own.data());
    EXPECT_EQ(memcmp(own.data(), expected.data(), expected.size() * 4), 0);
    image.pixels = nullptr;
}

// The image base's form of the name: a String names the same file through its low 8 bits, and a name
// too long for the shared text buffer names none.
TEST_F(Png, NameGivenAsString)
{
    std::vector<uint8_t> samples = Samples(5, 3, 4, 3);
    std::string name             = Write("named.png", MakePng(5, 3, samples));
    static String text           = {};
    InitString(&text, name.c_str(), 0);
    ImagePNG image;
    ASSERT_TRUE(image.Load(&text, false));
    std::vector<uint32> expected = Expected(6, samples, {});
    EXPECT_EQ(memcmp(image.pixels, expected.data(), expected.size() * 4), 0);

    static String longName = {};
    InitString(&longName, std::string(1100, 'a').c_str(), 0);
    ImagePNG other;
    EXPECT_FALSE(other.Load(&longName, true));
}
