#include <cstring>
#include <gtest/gtest.h>
#include "GifWriter.hpp"
#include "WavWriter.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoader.hpp"
#include "support/UserFolderTest.hpp"

#include <stb/stb_image.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

class Gif : public ZelkTest::UserFolderTest
{
};

bool HaveTool(const char *name) { return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

const uint8 UNWRITTEN = 0xEE;

// A decode through the image loader into memory of exactly the image's size (so that the sanitizer
// sees any stray access), pre-filled to show what was never written. `header` says the decoder read
// a screen size and asked the loader's limits about it.
struct GifResult {
    bool header = false;
    bool decoded = false;
    int32 width = 0, height = 0;
    std::vector<uint8> pixels;
    std::vector<uint32> palette;
};

// The request of DecodeGif, with what the loader's callbacks saw.
struct GifLoad {
    GifResult result;
    int32 taken        = 0;  // calls of `take`
    int32 takenAtAdmit = -1; // calls of `take` before the limits were asked
};

IndexedImageRequest GifRequest(const std::string &name, GifLoad *load)
{
    return { .path     = name.c_str(),
             .admit    = [](const IndexedImageRequest *r, int32 width, int32 height) -> bool32 {
                 GifLoad *load      = (GifLoad *)r->owner;
                 GifResult &result  = load->result;
                 load->takenAtAdmit = load->taken;
                 result.header      = true;
                 result.width      = width;
                 result.height     = height;
                 return true;
             },
             .take     = [](const IndexedImageRequest *r, int32 width, int32 height) -> uint8 * {
                 GifLoad *load = (GifLoad *)r->owner;
                 load->taken++;
                 load->result.pixels.assign((size_t)width * height, UNWRITTEN);
                 return load->result.pixels.data();
             },
             .owner    = load };
}

GifResult DecodeGif(const std::string &name)
{
    GifLoad load;
    const IndexedImageRequest request = GifRequest(name, &load);
    IndexedImage image;
    load.result.decoded = LoadIndexedImage(&request, &image);
    if (load.result.decoded) {
        EXPECT_EQ(image.width, load.result.width);
        EXPECT_EQ(image.height, load.result.height);
        load.result.palette.assign(image.palette, image.palette + 0x100);
    }
    return load.result;
}

std::vector<uint8> RandomIndices(size_t count, int32 colours, uint32 seed, int32 runLength = 1)
{
    std::mt19937 rng(seed);
    std::vector<uint8> out(count);
    for (size_t i = 0; i < count; i += runLength) {
        uint8 v = (uint8)(rng() % colours);
        for (int32 k = 0; k < runLength && i + k < count; ++k)
            out[i + k] = v;
    }
    return out;
}

std::vector<uint32> Palette(int32 colours)
{
    std::vector<uint32> out;
    for (int32 c = 0; c < colours; ++c)
        out.push_back((uint32)(c * 0x010203 + 0x102030) & 0xFFFFFF);
    return out;
}

// The transparent index a file's graphic control extension names, or -1.
int32 TransparentIndexOf(const std::vector<uint8_t> &file)
{
    for (size_t i = 0; i + 7 < file.size(); ++i) {
        if (file[i] == 0x21 && file[i + 1] == 0xF9 && file[i + 2] == 0x04)
            return (file[i + 3] & 1) ? file[i + 6] : -1;
        if (file[i] == 0x2C)
            break;
    }
    return -1;
}

// Compares a decode with stb_image's first frame of the same file: every opaque pixel's colour
// through the palette, and every transparent pixel's index is the file's transparent index.
void ExpectSameAsReference(const GifResult &mine, const std::vector<uint8_t> &file, const std::string &label)
{
    int32 w = 0, h = 0, comp = 0;
    stbi_uc *ref = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &comp, 4);
    ASSERT_NE(ref, nullptr) << label;
    ASSERT_TRUE(mine.decoded) << label;
    ASSERT_EQ(mine.width, w) << label;
    ASSERT_EQ(mine.height, h) << label;
    int32 transparent = TransparentIndexOf(file);
    int32 mismatches  = 0;
    for (int32 i = 0; i < w * h && mismatches < 5; ++i) {
        const stbi_uc *p = ref + (size_t)i * 4;
        uint8 index      = mine.pixels[i];
        if (p[3] == 0) {
            if (index != transparent) {
                ADD_FAILURE() << label << ": pixel " << i << " is transparent there, index " << (int)index;
                ++mismatches;
            }
            continue;
        }
        uint32 expected = ((uint32)p[0] << 16) | ((uint32)p[1] << 8) | p[2];
        if (mine.palette[index] != expected) {
            ADD_FAILURE() << label << ": pixel " << i << " (" << i % w << ", " << i / w << ") index " << (int)index
                          << " colour " << std::hex << mine.palette[index] << " expected " << expected;
            ++mismatches;
        }
    }
    stbi_image_free(ref);
}

} // namespace

// A file laid out byte by byte: a 3 x 2 image, 4 colours, minimum code size 2. The codes are
// clear, 1, 6 (defined by the code itself: "1 1"), 0, then 2 and 2 at four bits (the width grows
// once slot 7 is defined), then the end code.
TEST_F(Gif, HandWrittenFile)
{
    const std::vector<uint8_t> file = {
        'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 0, 0,      // screen 3 x 2, global table of 4
        0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF,
        0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0x00,                        // descriptor
        0x02, 0x03, 0x8C, 0x21, 0x52, 0x00, 0x3B,                  // code size 2, one block, end
    };
    GifResult r = DecodeGif(Write("hand.gif", file));
    ASSERT_TRUE(r.header);
    ASSERT_TRUE(r.decoded);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.pixels, (std::vector<uint8>{ 1, 1, 1, 0, 2, 2 }));
    EXPECT_EQ(r.palette[1], 0xFF0000u);
    EXPECT_EQ(r.palette[2], 0x00FF00u);
    EXPECT_EQ(r.palette[3], 0x0000FFu);
    EXPECT_EQ(r.palette[4], 0u); // the table holds exactly 2^(1+1) colours: the separator is no colour
}

// The decoder reads the screen size first and asks the loader's limits about it before any memory is
// taken; the memory the loader then hands out receives the whole picture.
TEST_F(Gif, HeaderThenBody)
{
    std::vector<uint8> pixels = RandomIndices(512 * 256, 16, 1, 9);
    std::string name          = Write("sheet.gif", MakeGif(512, 256, Palette(16), pixels));

    GifLoad load;
    const IndexedImageRequest request = GifRequest(name, &load);
    IndexedImage image;
    ASSERT_TRUE(LoadIndexedImage(&request, &image));
    EXPECT_EQ(load.result.width, 512);
    EXPECT_EQ(load.result.height, 256);
    EXPECT_EQ(load.takenAtAdmit, 0);
    EXPECT_EQ(load.taken, 1);
    EXPECT_EQ(image.width, 512);
    EXPECT_EQ(image.height, 256);
    EXPECT_EQ(load.result.pixels, pixels);
    EXPECT_EQ(image.palette[15], Palette(16)[15]);
}

// Files from the writer decode to exactly the pixels and colours they were made from: table sizes
// from 2 to 256 colours, interlaced or not, narrow rows where strings cross row ends, tiny
// sub-blocks, streams long enough to fill the code table many times, and a row so long that its
// codes widen from 9 bits through 10 and 11 to 12 within it.
TEST_F(Gif, DecodesWriterFiles)
{
    struct Case {
        int32 width, height, colours, run;
        bool interlaced;
        int32 subBlock;
    } cases[] = {
        { 37, 21, 2, 1, false, 255 },   { 37, 21, 2, 40, true, 255 },   { 64, 64, 4, 3, false, 255 },
        { 1, 50, 16, 7, false, 255 },   { 3, 17, 16, 11, true, 255 },   { 100, 80, 256, 1, false, 255 },
        { 100, 80, 256, 1, true, 7 },   { 255, 33, 64, 200, false, 1 }, { 320, 200, 256, 2, true, 255 },
        { 16, 16, 32, 300, true, 255 }, { 9, 1, 8, 1, true, 255 },     { 3000, 2, 256, 1, false, 255 },
    };
    int32 n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        std::vector<uint8> pixels = RandomIndices((size_t)c.width * c.height, c.colours, 100 + n, c.run);
        GifOptions options;
        options.interlaced   = c.interlaced;
        options.subBlockSize = c.subBlock;
        std::vector<uint32> palette = Palette(c.colours);
        std::vector<uint8_t> file = MakeGif(c.width, c.height, palette, pixels, options);
        GifResult r = DecodeGif(Write("w" + std::to_string(n++) + ".gif", file));
        ASSERT_TRUE(r.decoded);
        EXPECT_EQ(r.pixels, pixels);
        // The file's table is the palette padded with 0 to a power of two, and exactly that many are
        // read: a read past it would take the image separator that follows for a colour.
        for (int32 i = 0; i < 256; ++i)
            ASSERT_EQ(r.palette[i], i < c.colours ? palette[i] : 0u) << i;
    }
}

// Interlaced rows are stored 0, 8, 4, 12, 2, 6, 10, 14, 1, 3, ..., 15: a file whose k-th stored row
// is filled with k, marked interlaced by hand, puts row k of that list at its place.
TEST_F(Gif, InterlacedRowOrder)
{
    std::vector<uint8> stored;
    for (int32 k = 0; k < 16; ++k)
        stored.insert(stored.end(), 5, (uint8)k);
    std::vector<uint8_t> file = MakeGif(5, 16, Palette(16), stored);
    // The descriptor's packed byte follows the separator and its eight bytes of geometry.
    size_t descriptor = 13 + 16 * 3;
    ASSERT_EQ(file[descriptor], 0x2C);
    file[descriptor + 9] |= 0x40;

    GifResult r = DecodeGif(Write("order.gif", file));
    ASSERT_TRUE(r.decoded);
    const int32 order[16] = { 0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15 };
    for (int32 k = 0; k < 16; ++k)
        for (int32 x = 0; x < 5; ++x)
            EXPECT_EQ(r.pixels[order[k] * 5 + x], k) << "stored row " << k;

    // The same picture stored plainly and interlaced decodes alike.
    std::vector<uint8> picture = RandomIndices(13 * 16, 6, 5, 4);
    GifOptions interlaced;
    interlaced.interlaced = true;
    GifResult plain = DecodeGif(Write("plain.gif", MakeGif(13, 16, Palette(6), picture)));
    GifResult woven = DecodeGif(Write("woven.gif", MakeGif(13, 16, Palette(6), picture, interlaced)));
    EXPECT_EQ(plain.pixels, picture);
    EXPECT_EQ(woven.pixels, picture);
}

// What the engine's reader does beyond the plain layout: a local colour table (and no global one)
// gives the image's colours; a comment holding the separator byte does not end the extension walk;
// a transparency block is read past; a stream whose full code table is never cleared decodes on.
TEST_F(Gif, BlocksAndTables)
{
    std::vector<uint8> pixels  = RandomIndices(90 * 70, 256, 9, 1);
    std::vector<uint32> colours = Palette(256);
    struct Case {
        const char *name;
        GifOptions options;
    } cases[4];
    cases[0].name                     = "local";
    cases[0].options.localTable       = true;
    cases[1].name                     = "comment";
    cases[1].options.comment          = std::string(",,\x2C,;!", 6) + std::string(300, ',');
    cases[2].name                     = "transparent";
    cases[2].options.transparentIndex = 0x2C;
    cases[3].name                     = "deferred";
    cases[3].options.deferredClear    = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GifResult r = DecodeGif(Write(std::string(c.name) + ".gif", MakeGif(90, 70, colours, pixels, c.options)));
        ASSERT_TRUE(r.decoded);
        EXPECT_EQ(r.pixels, pixels);
        EXPECT_EQ(std::vector<uint32>(r.palette.begin(), r.palette.end()), colours);
    }
}

// A file of one image (256 colours, minimum code size 8: clear 256, end 257) holding `codes` as
// given, each packed at the width a reader has reached at it: the codes of an encoder that need not
// clear when its table is full.
std::vector<uint8_t> GifOfCodes(int32 width, int32 height, const std::vector<uint32> &codes)
{
    // The writer's file up to the image data: header, table and descriptor.
    std::vector<uint8_t> file = MakeGif(width, height, Palette(256), std::vector<uint8>((size_t)width * height));
    const size_t data         = 13 + 256 * 3 + 10;
    EXPECT_EQ(file[data - 10], 0x2C);
    file.resize(data);
    file.push_back(8);

    std::vector<uint8_t> bytes;
    uint32 buffer = 0, count = 0, size = 9, sinceClear = 0;
    for (uint32 code : codes) {
        buffer |= code << count;
        for (count += size; count >= 8; count -= 8, buffer >>= 8)
            bytes.push_back((uint8_t)buffer);
        if (code == 256) {
            size       = 9;
            sinceClear = 0;
        }
        else if (258 + ++sinceClear > (1u << size) && size < 12) {
            ++size;
        }
    }
    if (count)
        bytes.push_back((uint8_t)buffer);
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - at);
        file.push_back((uint8_t)n);
        file.insert(file.end(), bytes.begin() + at, bytes.begin() + at + n);
    }
    file.push_back(0);
    file.push_back(0x3B);
    return file;
}

// A stream that never clears fills the table to its last entry, 4095, and goes on using it: 3839
// literals define entries 258 to 4095 (each the literal before and the first character of the next),
// then 4095 and 4094 name their strings, and the full table takes nothing more.
TEST_F(Gif, AStreamThatNeverClearsUsesTheWholeTable)
{
    std::vector<uint8> literals = RandomIndices(3839, 256, 21);
    std::vector<uint32> codes   = { 256 };
    codes.insert(codes.end(), literals.begin(), literals.end());
    codes.insert(codes.end(), { 4095, 4094, 257 });

    std::vector<uint8> expected = literals;
    const uint8 a = literals[3836], b = literals[3837], c = literals[3838];
    expected.insert(expected.end(), { b, c, a, b });
    ASSERT_EQ(expected.size(), 61u * 63u);

    GifResult r = DecodeGif(Write("full.gif", GifOfCodes(61, 63, codes)));
    ASSERT_TRUE(r.decoded);
    EXPECT_EQ(r.pixels, expected);
}

// Files made by real encoders decode to the same picture as stb_image's reading of them.
TEST_F(Gif, MatchesReferenceDecoder)
{
    if (!HaveTool("convert") || !HaveTool("gifsicle"))
        GTEST_SKIP() << "ImageMagick convert and gifsicle are needed";

    // A source with flat areas, gradients, noise and fine patterns.
    ASSERT_TRUE(Run("convert \\( -size 160x24 gradient:red-blue \\) \\( -seed 3 -size 160x24 plasma:fractal \\) "
                    "\\( -size 160x24 xc: -seed 5 +noise Random \\) \\( -size 160x24 pattern:checkerboard \\) "
                    "\\( -seed 4 -size 160x48 plasma:fractal \\) -append -alpha off -depth 8 src.png"));
    const char *commands[][2] = {
        { "c2.gif", "convert src.png -colors 2 c2.gif" },
        { "c16.gif", "convert src.png -colors 16 c16.gif" },
        { "c256.gif", "convert src.png -colors 256 c256.gif" },
        { "interlaced.gif", "convert src.png -colors 64 -interlace GIF interlaced.gif" },
        { "transparent.gif", "convert -size 97x61 xc:white -fill red -draw 'circle 40 30 40 10' -fill blue "
                             "-draw 'rectangle 60 5 90 50' -transparent white transparent.gif" },
        { "large.gif", "convert -seed 8 -size 640x400 plasma:fractal -colors 256 large.gif" },
        { "wide.gif", "convert -seed 9 -size 3000x2 xc: +noise Random -colors 256 wide.gif" },
        { "gs-colors.gif", "gifsicle --colors 100 c256.gif -o gs-colors.gif" },
        { "gs-interlaced.gif", "gifsicle -i c16.gif -o gs-interlaced.gif" },
        { "gs-optimized.gif", "gifsicle -O3 large.gif -o gs-optimized.gif" },
        { "gs-frames.gif", "gifsicle --colors 256 c256.gif c2.gif -o gs-frames.gif" },
        { "im-frames.gif", "convert -delay 10 c16.gif c2.gif im-frames.gif" },
    };
    for (const auto &command : commands) {
        ASSERT_TRUE(Run(command[1])) << command[1];
        std::vector<uint8_t> file = ReadBack(command[0]);
        ExpectSameAsReference(DecodeGif(command[0]), file, command[0]);
    }
}

// A row whose codes go wrong stops, keeping what it held; the next row goes on from the state at
// the end of the last whole row. An end code with just one pixel of the row missing completes it.
TEST_F(Gif, BrokenRows)
{
    // Codes packed by hand with their widths (minimum code size 2: clear 4, end 5).
    struct Code {
        uint32 value, bits;
    };
    auto image = [&](int32 width, int32 height, std::vector<Code> codes) {
        std::vector<uint8_t> file = { 'G', 'I', 'F', '8', '9', 'a', (uint8_t)width, 0, (uint8_t)height, 0, 0x81, 0, 0 };
        for (int32 c = 0; c < 4 * 3; ++c)
            file.push_back((uint8_t)(c * 20));
        const uint8_t descriptor[] = { 0x2C, 0, 0, 0, 0, (uint8_t)width, 0, (uint8_t)height, 0, 0x00, 0x02 };
        file.insert(file.end(), descriptor, descriptor + sizeof(descriptor));
        std::vector<uint8_t> bytes;
        uint32 buffer = 0, count = 0;
        for (Code code : codes) {
            buffer |= code.value << count;
            count += code.bits;
            while (count >= 8) {
                bytes.push_back((uint8_t)buffer);
                buffer >>= 8;
                count -= 8;
            }
        }
        if (count)
            bytes.push_back((uint8_t)buffer);
        file.push_back((uint8_t)bytes.size());
        file.insert(file.end(), bytes.begin(), bytes.end());
        file.push_back(0);
        file.push_back(0x3B);
        return file;
    };

    // Code 7 names a string not yet defined (the next one is 6): row 0 keeps its other pixels, and
    // row 1 reads on (its second code is the first at four bits).
    GifResult r = DecodeGif(Write("undefined.gif", image(4, 2, { { 4, 3 }, { 1, 3 }, { 7, 3 }, { 2, 3 }, { 3, 4 }, { 3, 4 }, { 3, 4 } })));
    ASSERT_TRUE(r.decoded);
    EXPECT_EQ(r.pixels, (std::vector<uint8>{ 1, UNWRITTEN, UNWRITTEN, UNWRITTEN, 2, 3, 3, 3 }));

    // An end code one pixel short completes the row without writing that pixel; after the data
    // every code reads as 0.
    r = DecodeGif(Write("oneshort.gif", image(3, 2, { { 4, 3 }, { 1, 3 }, { 1, 3 }, { 5, 3 } })));
    ASSERT_TRUE(r.decoded);
    EXPECT_EQ(r.pixels, (std::vector<uint8>{ 1, 1, UNWRITTEN, 0, 0, 0 }));

    // Two short: the row stops there.
    r = DecodeGif(Write("twoshort.gif", image(4, 2, { { 4, 3 }, { 1, 3 }, { 1, 3 }, { 5, 3 } })));
    ASSERT_TRUE(r.decoded);
    EXPECT_EQ(r.pixels, (std::vector<uint8>{ 1, 1, UNWRITTEN, UNWRITTEN, 0, 0, 0, 0 }));

    // A clear code mid-row resets the table and the width: 6 ("2 2" before) is then the string being
    // defined, "3 3".
    r = DecodeGif(Write("clear.gif", image(6, 1, { { 4, 3 }, { 2, 3 }, { 2, 3 }, { 4, 3 }, { 3, 3 }, { 6, 3 }, { 1, 3 } })));
    ASSERT_TRUE(r.decoded);
    EXPECT_EQ(r.pixels, (std::vector<uint8>{ 2, 2, 3, 3, 3, 1 }));
}

// Outside data never breaks the reader: every cut of a file, flipped bytes in its codes, odd code
// sizes and sizes, files without an image. All decodes land in buffers of the exact size.
TEST_F(Gif, MalformedFiles)
{
    std::vector<uint8> pixels = RandomIndices(41 * 29, 64, 3, 2);
    GifOptions options;
    options.comment            = "a comment";
    std::vector<uint8_t> whole = MakeGif(41, 29, Palette(64), pixels, options);
    const size_t descriptor    = 13 + 64 * 3 + 2 + 1 + options.comment.size() + 1;
    ASSERT_EQ(whole[descriptor], 0x2C);

    // Every cut through the header, the tables, the extension and the first data blocks, then
    // every seventh through the rest of the codes.
    for (size_t cut = 0; cut < whole.size(); cut += cut < descriptor + 40 ? 1 : 7) {
        GifResult r = DecodeGif(Write("cut.gif", std::vector<uint8_t>(whole.begin(), whole.begin() + cut)));
        EXPECT_EQ(r.header, cut >= 10) << cut;
        // Up to the image separator there is no image; from there on what data there is decodes.
        EXPECT_EQ(r.decoded, cut > descriptor) << cut;
    }

    std::mt19937 rng(77);
    for (int32 trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> bent = whole;
        for (int32 k = 0; k < 1 + trial % 8; ++k)
            bent[descriptor + 11 + rng() % (bent.size() - descriptor - 11)] = (uint8_t)rng();
        GifResult r = DecodeGif(Write("bent.gif", bent));
        EXPECT_TRUE(r.decoded);
        for (uint8 p : r.pixels)
            ASSERT_TRUE(p < 64 || p == UNWRITTEN) << trial;
    }

    // Minimum code sizes outside 2-8 still stay in bounds (above 11 no code could follow at all).
    for (uint8_t size : { 0, 1, 9, 11, 12, 13, 255 }) {
        std::vector<uint8_t> odd = whole;
        odd[descriptor + 10]     = size;
        GifResult r              = DecodeGif(Write("odd.gif", odd));
        EXPECT_TRUE(r.decoded) << (int)size;
    }

    // A negative screen size is refused at the header.
    std::vector<uint8_t> negative = whole;
    negative[7]                   = 0x80;
    EXPECT_FALSE(DecodeGif(Write("negative.gif", negative)).header);

    // Junk without any separator (and a file ending at the trailer) fails instead of searching on.
    std::vector<uint8_t> junk(whole.begin(), whole.begin() + 13 + 64 * 3);
    for (int32 i = 0; i < 5000; ++i)
        junk.push_back((uint8_t)(i % 7 == 0 ? 0x21 : 0x01));
    EXPECT_FALSE(DecodeGif(Write("junk.gif", junk)).decoded);
    std::vector<uint8_t> trailer(whole.begin(), whole.begin() + 13 + 64 * 3);
    trailer.push_back(0x3B);
    trailer.push_back(0x2C);
    EXPECT_FALSE(DecodeGif(Write("trailer.gif", trailer)).decoded);

    // A missing file, and a decoder that finds no room for its state: nothing is read or taken.
    EXPECT_FALSE(DecodeGif("missing.gif").header);
    std::string fine = Write("fine.gif", whole);
    ClearStorage(DATASET_TMP);
    DataStorage &pool   = dataStorage[DATASET_TMP];
    static uint8 *full  = nullptr;
    AllocateStorage(&full, (pool.storageLimit - pool.usedStorage * 4 - 16 - 1000) & ~7u, DATASET_TMP, false);
    ASSERT_NE(full, nullptr);
    GifLoad load;
    const IndexedImageRequest request = GifRequest(fine, &load);
    IndexedImage image;
    EXPECT_FALSE(LoadIndexedImage(&request, &image));
    EXPECT_FALSE(load.result.header);
    EXPECT_EQ(load.taken, 0);
    RemoveStorageEntry(&full);
    EXPECT_TRUE(DecodeGif(fine).decoded);
}

// A file cut inside the image's local colour table loads as any file cut past the separator does;
// the colours the table announces and the file no longer holds are 0, whatever the memory they are
// read through held before (a global table read into it, or nothing at all).
TEST_F(Gif, CutInsideTheLocalColourTable)
{
    std::vector<uint8> pixels = RandomIndices(8 * 8, 64, 31, 2);
    std::vector<uint32> local;
    for (int32 c = 0; c < 64; ++c)
        local.push_back((uint32)(0x0A0B0C + c * 0x010000));

    // The writer's own file with a local table and no global one, and the same image after a global
    // table of other colours, both cut ten colours into the local table.
    GifOptions options;
    options.localTable       = true;
    std::vector<uint8_t> bare = MakeGif(8, 8, local, pixels, options);
    ASSERT_EQ(bare[13], 0x2C);
    ASSERT_EQ(bare[13 + 9], 0x85);
    bare.resize(13 + 10 + 10 * 3);

    std::vector<uint8_t> both = MakeGif(8, 8, Palette(64), pixels);
    const size_t descriptor   = 13 + 64 * 3;
    ASSERT_EQ(both[descriptor], 0x2C);
    both.resize(descriptor + 10);
    both[descriptor + 9] |= 0x85;
    for (int32 c = 0; c < 10; ++c) {
        both.push_back((uint8_t)(local[c] >> 16));
        both.push_back((uint8_t)(local[c] >> 8));
        both.push_back((uint8_t)local[c]);
    }

    const struct {
        const char *name;
        const std::vector<uint8_t> *file;
    } cases[] = { { "local table only", &bare }, { "after a global table", &both } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GifResult r = DecodeGif(Write("cut-local.gif", *c.file));
        ASSERT_TRUE(r.decoded);
        for (int32 c = 0; c < 256; ++c)
            EXPECT_EQ(r.palette[c], c < 10 ? local[c] : 0u) << c;
        for (uint8 p : r.pixels)
            ASSERT_TRUE(p < 64 || p == UNWRITTEN);
    }
}

// The load's own allocations may compact the temporary pool and move the decoder state; the decode
// goes on from where the state went.
TEST_F(Gif, DecoderStateMovedByCompaction)
{
    std::vector<uint8> pixels = RandomIndices(200 * 120, 256, 21, 3);
    std::string name          = Write("moved.gif", MakeGif(200, 120, Palette(256), pixels));

    ClearStorage(DATASET_TMP);
    static uint8 *garbage = nullptr, *kept = nullptr, *keptAtAdmit = nullptr;
    AllocateStorage(&garbage, 0x10000, DATASET_TMP, false);
    AllocateStorage(&kept, 16, DATASET_TMP, false);
    ASSERT_NE(garbage, nullptr);
    ASSERT_NE(kept, nullptr);
    garbage             = nullptr; // dropped: a collection moves every block above it
    uint8 *const before = kept;

    // The decoder state is taken above `kept` before the loader's limits are asked; they fill the
    // pool so that the palette no longer fits without a compaction, which moves the state too. The
    // pixels come from the pool after it, over where the state was.
    static uint8 *poolPixels = nullptr;
    IndexedImageRequest request = {};
    request.path                = name.c_str();
    request.take                = [](const IndexedImageRequest *, int32 width, int32 height) -> uint8 * {
        AllocateStorage(&poolPixels, (uint32)(width * height), DATASET_TMP, true);
        return poolPixels;
    };
    request.admit = [](const IndexedImageRequest *, int32 width, int32 height) -> bool32 {
        keptAtAdmit          = kept;
        DataStorage &pool    = dataStorage[DATASET_TMP];
        static uint8 *filler = nullptr;
        uint32 room          = pool.storageLimit - pool.usedStorage * 4 - 16 - 600;
        AllocateStorage(&filler, room & ~7u, DATASET_TMP, false);
        EXPECT_NE(filler, nullptr);
        filler = nullptr;
        return true;
    };
    IndexedImage image;
    ASSERT_TRUE(LoadIndexedImage(&request, &image));
    EXPECT_EQ(keptAtAdmit, before);
    EXPECT_NE(kept, before);
    ASSERT_NE(poolPixels, nullptr);
    EXPECT_EQ(memcmp(poolPixels, pixels.data(), pixels.size()), 0);
    EXPECT_EQ(image.palette[200], Palette(256)[200]);
    RemoveStorageEntry(&poolPixels);
    RemoveStorageEntry(&kept);
}
