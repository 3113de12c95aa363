// The PNG writer: filtered rows in one zlib stream, with the chunks tests bend.
#include "PngWriter.hpp"

#include <zlib.h>

#include <cstdlib>

namespace
{

void Put32BE(std::vector<uint8_t> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(value >> shift));
}

// The unfiltered-to-filtered step of one PNG row, from the format's predictor definitions.
uint8_t PaethOf(int32_t a, int32_t b, int32_t c)
{
    // Picks the neighbour closest to a + b - c. The order of the tests settles ties, a before b
    // before c, and must stay so for a reader to undo the filter. With a = 10, b = 40, c = 20, p
    // is 30 and the distances are 20, 10, 10, so b wins.
    int32_t p  = a + b - c;
    int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return (uint8_t)a;
    if (pb <= pc)
        return (uint8_t)b;
    return (uint8_t)c;
}

} // namespace

// With samples of one byte each, this is also the distance in bytes between neighbouring pixels
// that MakePng filters with. A palette pixel is a single index, hence the default.
int32_t Zelk::PngChannels(uint8_t colorType)
{
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

void Zelk::AppendPngChunk(std::vector<uint8_t> &file, const char *type, const std::vector<uint8_t> &data)
{
    Put32BE(file, (uint32_t)data.size());
    // An offset stays valid when the inserts below reallocate the buffer, which a pointer or
    // iterator would not.
    size_t typeStart = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    // The checksum starts at the type and leaves out the length, so even an empty chunk such as
    // IEND has four bytes to sum.
    crc       = crc32(crc, file.data() + typeStart, (uInt)(4 + data.size()));
    Put32BE(file, (uint32_t)crc);
}

std::vector<uint8_t> Zelk::MakePng(int32_t width, int32_t height, const std::vector<uint8_t> &samples, const PngOptions &options)
{
    const int32_t bpp    = PngChannels(options.colorType);
    const size_t rowSize = (size_t)width * bpp;

    std::vector<uint8_t> raw;
    // The extra byte per row holds its filter type.
    raw.reserve((rowSize + 1) * height);
    std::vector<uint8_t> zero(rowSize, 0);
    for (int32_t r = 0; r < height; ++r) {
        // The row list wins where it has an entry; rows past its end keep the common filter or the
        // cycle.
        int32_t type = options.filter >= 0 ? options.filter : r % 5;
        if ((size_t)r < options.rowFilters.size())
            type = options.rowFilters[r];
        const uint8_t *row   = samples.data() + (size_t)r * rowSize;
        // Both rows point into the unfiltered samples, since the predictors work on original
        // values. The first row has zeros above it.
        const uint8_t *above = r ? row - rowSize : zero.data();
        raw.push_back((uint8_t)type);
        for (size_t i = 0; i < rowSize; ++i) {
            int32_t a = i >= (size_t)bpp ? row[i - bpp] : 0;
            int32_t b = above[i];
            int32_t c = i >= (size_t)bpp ? above[i - bpp] : 0;
            int32_t x = row[i];
            switch (type) {
                case 1: x -= a; break;
                case 2: x -= b; break;
                // The sum is taken in 32 bits, so 200 and 100 average to 150 without wrapping.
                case 3: x -= (a + b) / 2; break;
                case 4: x -= PaethOf(a, b, c); break;
                default: break; // 0, and bytes no reader knows: the row as it is
            }
            // The difference is kept modulo 256: 3 - 5 is stored as 254, and a reader adding 5
            // gets 3 back.
            raw.push_back((uint8_t)x);
        }
    }

    // compressBound gives the worst case for the buffer; compress2 then replaces packedSize with
    // the length used, and the resize cuts the rest.
    uLongf packedSize = compressBound((uLong)raw.size());
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), (uLong)raw.size(), options.zlibLevel);
    packed.resize(packedSize);

    std::vector<uint8_t> file = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    std::vector<uint8_t> header;
    Put32BE(header, (uint32_t)width);
    Put32BE(header, (uint32_t)height);
    header.push_back(options.bitDepth);
    header.push_back(options.colorType);
    header.push_back(0);
    header.push_back(0);
    header.push_back(options.interlace);
    AppendPngChunk(file, "IHDR", header);

    if (options.extraChunks) {
        const char text[] = "Comment\0made for the image tests";
        // The inner zero byte separates keyword and text; the - 1 drops only the literal's
        // terminator.
        AppendPngChunk(file, "tEXt", std::vector<uint8_t>(text, text + sizeof(text) - 1));
    }
    if (!options.palette.empty()) {
        std::vector<uint8_t> colours;
        for (uint32_t colour : options.palette) {
            colours.push_back((uint8_t)(colour >> 16));
            colours.push_back((uint8_t)(colour >> 8));
            colours.push_back((uint8_t)colour);
        }
        AppendPngChunk(file, "PLTE", colours);
    }

    int32_t parts = options.idatChunks < 1 ? 1 : options.idatChunks;
    // Rounded up so that the parts cover the whole stream: 10 bytes in 4 parts give a step of 3
    // and sizes 3, 3, 3, 1.
    size_t step   = (packed.size() + parts - 1) / parts;
    for (int32_t p = 0; p < parts; ++p) {
        size_t start = (size_t)p * step;
        size_t end   = start + step < packed.size() ? start + step : packed.size();
        // With more parts than the steps fill, a start can pass the end. For 10 bytes in 7 parts
        // the step is 2, and the last start, 12, is pulled back to 10, giving an empty IDAT.
        if (start > end)
            start = end;
        AppendPngChunk(file, "IDAT", std::vector<uint8_t>(packed.begin() + start, packed.begin() + end));
        if (options.extraChunks && p + 1 < parts)
            AppendPngChunk(file, "prVt", { 1, 2, 3, 4, 5 });
    }
    AppendPngChunk(file, "IEND", {});
    return file;
}
