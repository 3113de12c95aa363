#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

#include "BenchPairs.hpp"
#include "GifWriter.hpp"
#include "PngWriter.hpp"
#include "User/UserCore.hpp"
#include "WavWriter.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoader.hpp"
#include "graphics/SpritePNGLocal.hpp"
#include "support/TempFolder.hpp"

#include <gif_lib.h>
#include <png.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Zelk;

// The engine's image decoders beside the decoders a game would otherwise use, in the same run: GIF
// pictures against giflib (8-bit indices out, as the engine gives) and stb_image (which can only give
// expanded colours), PNG pictures against libpng with its CRC and Adler-32 checks off giving the
// engine's very bytes (B, G, R, A), stb_image giving R, G, B, A, and zlib inflating the picture's
// joined IDAT data alone. Beside them the limit: memset or memcpy of the decoded bytes. Counters:
// ZelkBench::RunSideBySide.

namespace
{

using ZelkBench::RunSideBySide;

// A photo-like RGB picture: soft light over a few large shapes, fine texture and sensor noise, as
// rows of R, G, B bytes.
std::vector<uint8_t> PhotoSamples(int32 width, int32 height, uint32 seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> samples((size_t)width * height * 3);
    const double cx = width * 0.6, cy = height * 0.4;
    for (int32 y = 0; y < height; ++y) {
        for (int32 x = 0; x < width; ++x) {
            const double light = 1.0 - 0.6 * std::hypot(x - cx, y - cy) / std::hypot((double)width, (double)height);
            const bool inShape = (x / 40 + y / 56) % 3 == 0;
            const double texture = 12.0 * std::sin(x * 0.21 + std::sin(y * 0.05) * 3.0) * std::cos(y * 0.17);
            double rgb[3] = { inShape ? 170.0 : 90.0, inShape ? 120.0 : 140.0, inShape ? 70.0 : 180.0 };
            uint8_t *p = &samples[((size_t)y * width + x) * 3];
            for (int32 c = 0; c < 3; ++c) {
                const double v = rgb[c] * light + texture + (double)(rng() % 9) - 4.0;
                p[c] = (uint8_t)std::clamp(v, 0.0, 255.0);
            }
        }
    }
    return samples;
}

// A PNG from rows of R, G, B bytes written by libpng with its default settings (adaptive row
// filters, the usual compression level), as a real encoder writes a photo.
std::vector<uint8_t> EncodeWithLibpng(int32 width, int32 height, const std::vector<uint8_t> &samples)
{
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, size_t length) {
            std::vector<uint8_t> *out = (std::vector<uint8_t> *)png_get_io_ptr(p);
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32 y = 0; y < height; ++y)
        png_write_row(png, &samples[(size_t)y * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// libpng's fastest reading of the same output as the engine's: the checks off, B, G, R and a filler
// byte of 0xFF per pixel (the engine's 0xAARRGGBB words), straight into the caller's rows.
struct PngMemory {
    const std::vector<uint8_t> *file;
    size_t at;
};

bool DecodeWithLibpng(const std::vector<uint8_t> &file, std::vector<uint8_t> &out, std::vector<png_bytep> &rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngMemory memory = { &file, 0 };
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &memory, [](png_structp p, png_bytep data, size_t length) {
        PngMemory *m = (PngMemory *)png_get_io_ptr(p);
        if (m->at + length > m->file->size())
            png_error(p, "read past the end");
        memcpy(data, m->file->data() + m->at, length);
        m->at += length;
    });
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    png_set_bgr(png);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.resize((size_t)w * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = &out[(size_t)y * w * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// giflib reading the whole file from memory into 8-bit indices.
struct GifMemory {
    const std::vector<uint8_t> *file;
    size_t at;
};

bool DecodeWithGiflib(const std::vector<uint8_t> &file, std::vector<uint8_t> *copy)
{
    GifMemory memory = { &file, 0 };
    int error = 0;
    GifFileType *gif = DGifOpen(&memory,
                                [](GifFileType *g, GifByteType *data, int length) {
                                    GifMemory *m = (GifMemory *)g->UserData;
                                    size_t n = std::min((size_t)length, m->file->size() - m->at);
                                    memcpy(data, m->file->data() + m->at, n);
                                    m->at += n;
                                    return (int)n;
                                },
                                &error);
    if (!gif)
        return false;
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok && copy) {
        const SavedImage &image = gif->SavedImages[0];
        copy->assign(image.RasterBits, image.RasterBits + (size_t)image.ImageDesc.Width * image.ImageDesc.Height);
    }
    DGifCloseFile(gif, &error);
    return ok;
}

const int32 photoSizes[2][2] = { { 256, 256 }, { 1024, 512 } };
const char *photoNames[2] = { "photo256.png", "photo1024.png" };

// Pictures a real encoder writes (ImageMagick, at its usual settings): a flat 1024 x 1024 RGBA
// picture (large areas of one colour, hard edges and a few soft ones, as menus and title art are
// drawn) and a photographic 1024 x 1024 RGB one (a fractal plasma: detail at every scale, no two
// neighbours alike).
struct MadePicture {
    const char *name;
    const char *command; // the picture's ImageMagick arguments, before the output name
};
const MadePicture madePictures[2] = {
    { "flat1024.png", "-size 1024x1024 xc:'#3060a0' -fill '#e0c040' -draw 'circle 512,512 512,200' -fill '#20a040' "
                      "-draw 'rectangle 100,100 400,300' -fill '#ffffff80' -draw 'roundrectangle 600,700 980,980 40,40' PNG32:" },
    { "plasma1024.png", "-seed 7 -size 1024x1024 plasma:fractal PNG24:" },
};

std::vector<uint8_t> ReadWholeFile(const std::string &path)
{
    std::vector<uint8_t> bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        uint8_t chunk[1 << 16];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        fclose(f);
    }
    return bytes;
}

// A PNG file's IDAT chunks joined, and the size of its filtered rows (8-bit samples, not
// interlaced): the zlib stream the decoder inflates and what it inflates to.
struct PngStream {
    std::vector<uint8_t> packed;
    size_t rawSize = 0;
};
PngStream StreamOf(const std::vector<uint8_t> &file)
{
    auto word = [&](size_t at) { return (uint32_t)file[at] << 24 | (uint32_t)file[at + 1] << 16 | (uint32_t)file[at + 2] << 8 | file[at + 3]; };
    PngStream stream;
    for (size_t p = 8; p + 12 <= file.size();) {
        const uint32_t length = word(p);
        if (length > file.size() - p - 12)
            break;
        const uint8_t *data = &file[p + 8];
        if (!memcmp(&file[p + 4], "IHDR", 4) && length == 13) {
            static const uint32_t channels[7] = { 1, 0, 3, 1, 2, 0, 4 };
            const uint32_t width = word(p + 8), height = word(p + 12);
            stream.rawSize = ((size_t)width * (data[9] < 7 ? channels[data[9]] : 0) + 1) * height;
        }
        if (!memcmp(&file[p + 4], "IDAT", 4))
            stream.packed.insert(stream.packed.end(), data, data + length);
        p += 12 + length;
    }
    return stream;
}

// zlib's inflate of a whole stream in one call, its checksum left unchecked as the PNG decoders
// here read it.
bool InflateWithZlib(const std::vector<uint8_t> &packed, std::vector<uint8_t> &out)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    inflateValidate(&stream, 0);
    stream.next_in   = (Bytef *)packed.data();
    stream.avail_in  = (uInt)packed.size();
    stream.next_out  = out.data();
    stream.avail_out = (uInt)out.size();
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

// The GIF rows, as ImageMagick writes them (256 colours, its usual dithering) but the sheet: the
// photo-like RGB pictures at 256 x 256 and 1024 x 512, a 1024 x 1024 fractal plasma (detail at every
// scale), and the sprite sheet (flat shapes, from the engine's writer: ImageFiles).
struct GifCase {
    const char *name;
    const char *label;
    const char *command; // ImageMagick's arguments before the output name, run in the run's folder
};
const GifCase gifCases[4] = {
    { "photo256.gif", "photo256x256", "photo256.png -colors 256 " },
    { "photo1024.gif", "photo1024x512", "photo1024.png -colors 256 " },
    { "plasma1024.gif", "plasma1024x1024", "-seed 7 -size 1024x1024 plasma:fractal -colors 256 " },
    { "sheet.gif", "sheet1024x1024", nullptr },
};
constexpr int32 GIF_SHEET = 3;

// One folder for the run, with the two files the engine loads and the same bytes kept in memory for
// the reference decoder. Making them touches no engine state: each benchmark that runs the engine
// sets up what it needs itself (ImageBenchEngine), so the benchmarks run in any order.
struct ImageFiles {
    ZelkTest::TempFolder folder{ "imagebench" };
    std::string dir = folder.Folder();
    std::vector<uint8_t> gifs[4];   // gifCases, in order (empty where ImageMagick is missing)
    std::vector<uint8_t> sheetPixels; // the indices the sheet was made from
    std::vector<uint8_t> png;
    std::vector<uint8_t> photos[2]; // photo-like RGB pictures of 256 x 256 and 1024 x 512
    std::vector<uint8_t> made[2];   // madePictures, as ImageMagick wrote them (empty without it)

    ImageFiles()
    {
        // A 1024 x 1024 sheet as sprite art looks: flat-coloured shapes with outlines, shaded
        // gradients and some dithered areas, 128 colours, index 0 around the shapes.
        const int32 size = 1024;
        sheetPixels.assign((size_t)size * size, 0);
        std::mt19937 rng(11);
        for (int32 cell = 0; cell < 16 * 16; ++cell) {
            int32 cx = (cell % 16) * 64, cy = (cell / 16) * 64;
            int32 base = 1 + (int32)(rng() % 120);
            int32 style = cell % 4;
            for (int32 y = 4; y < 60; ++y)
                for (int32 x = 4; x < 60; ++x) {
                    int32 dx = x - 32, dy = y - 32;
                    int32 d2 = dx * dx + dy * dy;
                    if (d2 > 27 * 27)
                        continue;
                    uint8 v;
                    if (d2 > 25 * 25)
                        v = 1; // outline
                    else if (style == 0)
                        v = (uint8)base;
                    else if (style == 1)
                        v = (uint8)(base + (y / 8) % 7);
                    else if (style == 2)
                        v = (uint8)(base + ((x + y) & 1) * 3);
                    else
                        v = (uint8)(base + rng() % 5);
                    sheetPixels[(size_t)(cy + y) * size + cx + x] = (uint8)(v & 0x7F);
                }
        }
        std::vector<uint32_t> palette(128);
        for (int32 c = 0; c < 128; ++c)
            palette[c] = (uint32_t)c * 0x020301;
        gifs[GIF_SHEET] = MakeGif(size, size, palette, sheetPixels);

        // A 1024 x 512 RGBA still: smooth gradients with a noisy band, rows through all five
        // filters as an encoder's adaptive choice would mix them.
        std::vector<uint8_t> samples((size_t)1024 * 512 * 4);
        for (int32 y = 0; y < 512; ++y)
            for (int32 x = 0; x < 1024; ++x) {
                uint8_t *p = &samples[((size_t)y * 1024 + x) * 4];
                bool noisy = y >= 200 && y < 260;
                p[0]       = (uint8_t)(x / 4 + (noisy ? rng() % 16 : 0));
                p[1]       = (uint8_t)(y / 2);
                p[2]       = (uint8_t)((x + y) / 6);
                p[3]       = (uint8_t)(x < 512 ? 255 : 255 - (x - 512) / 2);
            }
        png = MakePng(1024, 512, samples);

        WriteBytesToFile(dir + "/" + gifCases[GIF_SHEET].name, gifs[GIF_SHEET]);
        WriteBytesToFile(dir + "/still.png", png);

        for (int32 k = 0; k < 2; ++k) {
            const int32 w = photoSizes[k][0], h = photoSizes[k][1];
            photos[k] = EncodeWithLibpng(w, h, PhotoSamples(w, h, 5 + k));
            WriteBytesToFile(dir + "/" + photoNames[k], photos[k]);
        }
        for (int32 k = 0; k < 2; ++k) {
            const std::string path = dir + "/" + madePictures[k].name;
            const std::string command = std::string("convert ") + madePictures[k].command + "'" + path + "' >/dev/null 2>&1";
            if (system(command.c_str()) == 0)
                made[k] = ReadWholeFile(path);
        }
        for (int32 k = 0; k < GIF_SHEET; ++k) {
            const std::string command = "cd '" + dir + "' && convert " + gifCases[k].command + gifCases[k].name + " >/dev/null 2>&1";
            if (system(command.c_str()) == 0)
                gifs[k] = ReadWholeFile(dir + "/" + gifCases[k].name);
        }
    }

    const std::vector<uint8_t> &PngFile(int32 k) const { return k < 2 ? photos[k] : k == 2 ? png : made[k - 3]; }
};

ImageFiles &Files()
{
    static ImageFiles files;
    return files;
}

// The engine side of one image benchmark: fresh storage pools and the run's folder as the user
// folder, and the globals back as they were found afterwards.
struct ImageBenchEngine {
    char userDirCopy[sizeof(SKU::userFileDir)];
    bool32 debugModeCopy = engineDebugMode;
    bool ready           = false;

    ImageBenchEngine()
    {
        memcpy(userDirCopy, SKU::userFileDir, sizeof(userDirCopy));
        ready = InitStorage();
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", Files().dir.c_str());
        // The "Loaded file" line of every open is not decoding work.
        engineDebugMode = false;
    }
    ~ImageBenchEngine()
    {
        ReleaseStorage();
        engineDebugMode = debugModeCopy;
        memcpy(SKU::userFileDir, userDirCopy, sizeof(userDirCopy));
    }
};

// The engine's GIF path as the sheet loaders run it: through the image loader, the header, then a
// decode into the sheet's memory. Beside it giflib and stb_image on the same file, and memset of the
// picture's bytes.
void BM_Gif(benchmark::State &state)
{
    ImageFiles &files = Files();
    const int32 k     = (int32)state.range(0);
    const std::vector<uint8_t> &file = files.gifs[k];
    state.SetLabel(gifCases[k].label);
    if (file.empty()) {
        state.SkipWithError("ImageMagick convert is needed to write the picture");
        return;
    }
    ImageBenchEngine engineScope;
    if (!engineScope.ready) {
        state.SkipWithError("the storage pools could not be set up");
        return;
    }
    std::vector<uint8_t> peerCopy;
    if (!DecodeWithGiflib(file, &peerCopy) || (k == GIF_SHEET && peerCopy != files.sheetPixels)) {
        state.SkipWithError("giflib gives other pixels");
        return;
    }
    std::vector<uint8_t> pixels(peerCopy.size());
    bool engineFailed                 = false;
    const IndexedImageRequest request = { .path = gifCases[k].name, .pixels = pixels.data(), .capacity = pixels.size() };
    IndexedImage image;
    RunSideBySide(state, { { "engine", [&] { engineFailed |= !LoadIndexedImage(&request, &image); } },
                           { "giflib", [&] { DecodeWithGiflib(file, nullptr); } },
                           { "stb",
                             [&] {
                                 int w = 0, h = 0, comp = 0;
                                 stbi_uc *decoded = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &comp, 0);
                                 benchmark::DoNotOptimize(decoded);
                                 stbi_image_free(decoded);
                             } },
                           { "memset", [&] { memset(peerCopy.data(), 1, peerCopy.size()); } } });
    DecodeWithGiflib(file, &peerCopy);
    if (engineFailed || pixels != peerCopy)
        state.SkipWithError("wrong pixels");
    state.SetBytesProcessed(state.iterations() * (int64_t)pixels.size());
}
BENCHMARK(BM_Gif)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime();

// The engine's PNG path as the still-image loader runs it (the whole file into pool memory), beside
// libpng giving the same bytes, stb_image, zlib inflating the file's image data alone, and memcpy of
// the decoded bytes: the photo-like RGB pictures, the RGBA still (all five filters, a noisy band),
// whose alpha libpng keeps, and the flat and the photographic picture ImageMagick writes.
struct PngCase {
    const char *name;
    const char *label;
    int32 width, height;
};
const PngCase pngCases[] = {
    { "photo256.png", "RGB256x256", 256, 256 },
    { "photo1024.png", "RGB1024x512", 1024, 512 },
    { "still.png", "RGBA1024x512", 1024, 512 },
    { "flat1024.png", "flatRGBA1024x1024", 1024, 1024 },
    { "plasma1024.png", "plasmaRGB1024x1024", 1024, 1024 },
};

void BM_Png(benchmark::State &state)
{
    ImageFiles &files = Files();
    const int32 k = (int32)state.range(0);
    const PngCase &c = pngCases[k];
    const std::vector<uint8_t> &file = files.PngFile(k);
    state.SetLabel(c.label);
    if (k >= 3 && file.empty()) {
        state.SkipWithError("ImageMagick convert is needed to write the picture");
        return;
    }
    ImageBenchEngine engineScope;
    if (!engineScope.ready) {
        state.SkipWithError("the storage pools could not be set up");
        return;
    }
    std::vector<uint8_t> peerPixels, limitPixels((size_t)c.width * c.height * 4);
    std::vector<png_bytep> rows;
    if (file.empty() || !DecodeWithLibpng(file, peerPixels, rows)) {
        state.SkipWithError("libpng could not read the picture");
        return;
    }
    const PngStream stream = StreamOf(file);
    std::vector<uint8_t> inflated(stream.rawSize);
    if (!InflateWithZlib(stream.packed, inflated)) {
        state.SkipWithError("zlib could not inflate the picture's data");
        return;
    }
    {
        ImagePNG image;
        if (!image.Load(c.name, false) || memcmp(image.pixels, peerPixels.data(), peerPixels.size()) != 0) {
            state.SkipWithError("the engine and libpng give other pixels");
            return;
        }
    }
    bool engineFailed = false;
    RunSideBySide(state, { { "engine",
                             [&] {
                                 ImagePNG image;
                                 engineFailed |= !image.Load(c.name, false);
                                 benchmark::DoNotOptimize(image.pixels);
                             } },
                           { "libpng", [&] { DecodeWithLibpng(file, peerPixels, rows); } },
                           { "stb",
                             [&] {
                                 int w = 0, h = 0, comp = 0;
                                 stbi_uc *pixels = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &comp, 4);
                                 benchmark::DoNotOptimize(pixels);
                                 stbi_image_free(pixels);
                             } },
                           { "zlib", [&] { InflateWithZlib(stream.packed, inflated); } },
                           { "memcpy", [&] { memcpy(limitPixels.data(), peerPixels.data(), limitPixels.size()); } } });
    if (engineFailed)
        state.SkipWithError("decode");
    state.SetBytesProcessed(state.iterations() * (int64_t)c.width * c.height * 4);
}
BENCHMARK(BM_Png)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
