#include "GifWriter.hpp"

#include <zlib.h>

#include <cstdlib>

namespace
{

void Put16LE(std::vector<uint8_t> &out, uint32_t value)
{
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

void Put32BE(std::vector<uint8_t> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(value >> shift));
}

// Codes packed least significant bit first.
struct BitPacker {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int32_t count   = 0;

    void Put(uint32_t code, int32_t size)
    {
        buffer |= code << count;
        count += size;
        while (count >= 8) {
            bytes.push_back((uint8_t)buffer);
            buffer >>= 8;
            count -= 8;
        }
    }
    void Flush()
    {
        if (count > 0)
            bytes.push_back((uint8_t)buffer);
        buffer = 0;
        count  = 0;
    }
};

// Number of bits n in the GIF packed field for a table of 2^(n+1) colours holding `colours`.
int32_t GifTableBits(size_t colours)
{
    int32_t n = 0;
    while (n < 7 && ((size_t)2 << n) < colours)
        ++n;
    return n;
}

void PutColourTable(std::vector<uint8_t> &out, const std::vector<uint32_t> &palette, int32_t bits)
{
    size_t entries = (size_t)2 << bits;
    for (size_t c = 0; c < entries; ++c) {
        uint32_t colour = c < palette.size() ? palette[c] : 0;
        out.push_back((uint8_t)(colour >> 16));
        out.push_back((uint8_t)(colour >> 8));
        out.push_back((uint8_t)colour);
    }
}

void PutSubBlocks(std::vector<uint8_t> &out, const uint8_t *data, size_t size, int32_t blockSize)
{
    if (blockSize < 1 || blockSize > 255)
        blockSize = 255;
    for (size_t pos = 0; pos < size;) {
        size_t take = size - pos < (size_t)blockSize ? size - pos : (size_t)blockSize;
        out.push_back((uint8_t)take);
        out.insert(out.end(), data + pos, data + pos + take);
        pos += take;
    }
    out.push_back(0);
}

// The unfiltered-to-filtered step of one PNG row, from the format's predictor definitions.
uint8_t PaethOf(int32_t a, int32_t b, int32_t c)
{
    int32_t p  = a + b - c;
    int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return (uint8_t)a;
    if (pb <= pc)
        return (uint8_t)b;
    return (uint8_t)c;
}

} // namespace

std::vector<uint8_t> Zelk::EncodeGifImageData(const std::vector<uint8_t> &indices, int32_t minCodeSize, bool deferredClear,
                                              int32_t subBlockSize)
{
    const uint32_t clearCode = 1u << minCodeSize;
    const uint32_t endCode   = clearCode + 1;
    int32_t codeSize         = minCodeSize + 1;
    uint32_t nextCode        = clearCode + 2;

    // table[prefix * 256 + character] = generation << 16 | code; a new generation after each clear
    // forgets every string at once.
    std::vector<uint32_t> table((size_t)4096 * 256, 0);
    uint32_t generation = 1;

    BitPacker bits;
    bits.Put(clearCode, codeSize);
    if (!indices.empty()) {
        uint32_t current = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            uint32_t character = indices[i];
            uint32_t &entry    = table[(size_t)current * 256 + character];
            if ((entry >> 16) == generation) {
                current = entry & 0xFFFF;
                continue;
            }
            bits.Put(current, codeSize);
            if (nextCode < 4096) {
                entry = (generation << 16) | nextCode;
                // The reader widens its codes once it has defined the string numbered 2^size - 1,
                // which it does one code later than this side: so widen after defining 2^size.
                if (nextCode == (1u << codeSize) && codeSize < 12)
                    ++codeSize;
                ++nextCode;
                if (nextCode == 4096 && !deferredClear) {
                    bits.Put(clearCode, codeSize);
                    ++generation;
                    nextCode = clearCode + 2;
                    codeSize = minCodeSize + 1;
                }
            }
            current = character;
        }
        bits.Put(current, codeSize);
    }
    bits.Put(endCode, codeSize);
    bits.Flush();

    std::vector<uint8_t> out;
    out.push_back((uint8_t)minCodeSize);
    PutSubBlocks(out, bits.bytes.data(), bits.bytes.size(), subBlockSize);
    return out;
}

std::vector<uint8_t> Zelk::MakeGif(int32_t width, int32_t height, const std::vector<uint32_t> &palette,
                                   const std::vector<uint8_t> &pixels, const GifOptions &options)
{
    const int32_t tableBits = GifTableBits(palette.size());
    int32_t minCodeSize     = options.minCodeSize;
    if (minCodeSize <= 0)
        minCodeSize = tableBits + 1 < 2 ? 2 : tableBits + 1;

    std::vector<uint8_t> out = { 'G', 'I', 'F', '8', '9', 'a' };
    Put16LE(out, (uint32_t)(options.screenWidth >= 0 ? options.screenWidth : width));
    Put16LE(out, (uint32_t)(options.screenHeight >= 0 ? options.screenHeight : height));
    out.push_back(options.localTable ? 0x70 : (uint8_t)(0xF0 | tableBits));
    out.push_back(0); // background
    out.push_back(0); // aspect
    if (!options.localTable)
        PutColourTable(out, palette, tableBits);

    if (options.transparentIndex >= 0) {
        const uint8_t control[] = { 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, (uint8_t)options.transparentIndex, 0x00 };
        out.insert(out.end(), control, control + sizeof(control));
    }
    if (!options.comment.empty()) {
        out.push_back(0x21);
        out.push_back(0xFE);
        PutSubBlocks(out, (const uint8_t *)options.comment.data(), options.comment.size(), 255);
    }

    out.push_back(0x2C);
    Put16LE(out, 0);
    Put16LE(out, 0);
    Put16LE(out, (uint32_t)width);
    Put16LE(out, (uint32_t)height);
    uint8_t packed = options.interlaced ? 0x40 : 0x00;
    if (options.localTable)
        packed |= (uint8_t)(0x80 | tableBits);
    out.push_back(packed);
    if (options.localTable)
        PutColourTable(out, palette, tableBits);

    // Rows in the order they are stored: interlaced files hold every 8th row from 0, every 8th
    // from 4, every 4th from 2, then every 2nd from 1.
    std::vector<uint8_t> stream;
    stream.reserve(pixels.size());
    auto addRow = [&](int32_t row) {
        size_t start = (size_t)row * (size_t)width;
        for (int32_t x = 0; x < width; ++x)
            stream.push_back(start + x < pixels.size() ? pixels[start + x] : 0);
    };
    if (options.interlaced) {
        const int32_t passes[4][2] = { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } };
        for (const auto &pass : passes)
            for (int32_t row = pass[0]; row < height; row += pass[1])
                addRow(row);
    }
    else {
        for (int32_t row = 0; row < height; ++row)
            addRow(row);
    }

    std::vector<uint8_t> data = EncodeGifImageData(stream, minCodeSize, options.deferredClear, options.subBlockSize);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x3B);
    return out;
}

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
    size_t typeStart = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc       = crc32(crc, file.data() + typeStart, (uInt)(4 + data.size()));
    Put32BE(file, (uint32_t)crc);
}

std::vector<uint8_t> Zelk::MakePng(int32_t width, int32_t height, const std::vector<uint8_t> &samples, const PngOptions &options)
{
    const int32_t bpp    = PngChannels(options.colorType);
    const size_t rowSize = (size_t)width * bpp;

    std::vector<uint8_t> raw;
    raw.reserve((rowSize + 1) * height);
    std::vector<uint8_t> zero(rowSize, 0);
    for (int32_t r = 0; r < height; ++r) {
        int32_t type = options.filter >= 0 ? options.filter : r % 5;
        if ((size_t)r < options.rowFilters.size())
            type = options.rowFilters[r];
        const uint8_t *row   = samples.data() + (size_t)r * rowSize;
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
                case 3: x -= (a + b) / 2; break;
                case 4: x -= PaethOf(a, b, c); break;
                default: break; // 0, and bytes no reader knows: the row as it is
            }
            raw.push_back((uint8_t)x);
        }
    }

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
    size_t step   = (packed.size() + parts - 1) / parts;
    for (int32_t p = 0; p < parts; ++p) {
        size_t start = (size_t)p * step;
        size_t end   = start + step < packed.size() ? start + step : packed.size();
        if (start > end)
            start = end;
        AppendPngChunk(file, "IDAT", std::vector<uint8_t>(packed.begin() + start, packed.begin() + end));
        if (options.extraChunks && p + 1 < parts)
            AppendPngChunk(file, "prVt", { 1, 2, 3, 4, 5 });
    }
    AppendPngChunk(file, "IEND", {});
    return file;
}
