// The GIF writer: palette, LZW-coded index bytes and the blocks tests bend.
#include "GifWriter.hpp"


namespace
{

void Put16LE(std::vector<uint8_t> &out, uint32_t value)
{
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

// Codes packed least significant bit first.
struct BitPacker {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int32_t count   = 0;

    // Fewer than 8 bits are pending between calls, so a 12-bit code needs at most 19 bits of the
    // buffer. Codes 4, 1 and 5 of 3 bits each make 0x14C: byte 4C goes out and one bit, 1, stays
    // pending.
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
    // Writes the last partial byte with zero bits above the codes; without this call up to 7 bits
    // of the final code would be lost.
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
    // Five colours pass 2 and 4 and stop at n = 2, a table of 8. The limit of 7 stands for 256
    // colours, the largest table the three-bit field can name.
    int32_t n = 0;
    while (n < 7 && ((size_t)2 << n) < colours)
        ++n;
    return n;
}

// `bits` must be the value put in the packed field, since the reader derives the table's length
// from it. Entries past the palette are black.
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
    // A length of 0 would end the chain early and one above 255 does not fit the length byte, so
    // both fall back to 255.
    if (blockSize < 1 || blockSize > 255)
        blockSize = 255;
    // 600 bytes at the full size become blocks of 255, 255 and 90. Empty data gives no block, just
    // the terminator.
    for (size_t pos = 0; pos < size;) {
        size_t take = size - pos < (size_t)blockSize ? size - pos : (size_t)blockSize;
        out.push_back((uint8_t)take);
        out.insert(out.end(), data + pos, data + pos + take);
        pos += take;
    }
    out.push_back(0);
}

} // namespace

// Extends the current string while the table knows it, and otherwise emits its code and defines
// the string one character longer. The indices must lie below 1 << minCodeSize: with a size of 2,
// the value 4 would be written as the clear code.
std::vector<uint8_t> Zelk::EncodeGifImageData(const std::vector<uint8_t> &indices, int32_t minCodeSize, bool deferredClear,
                                              int32_t subBlockSize)
{
    const uint32_t clearCode = 1u << minCodeSize;
    const uint32_t endCode   = clearCode + 1;
    int32_t codeSize         = minCodeSize + 1;
    // The two codes after the literals are taken by clear and end, so with a minimum size of 2 the
    // first string gets code 6.
    uint32_t nextCode        = clearCode + 2;

    // table[prefix * 256 + character] = generation << 16 | code; a new generation after each clear
    // forgets every string at once.
    std::vector<uint32_t> table((size_t)4096 * 256, 0);
    // Starts at 1 because the zeroed table entries carry generation 0 and must not look defined.
    uint32_t generation = 1;

    BitPacker bits;
    bits.Put(clearCode, codeSize);
    if (!indices.empty()) {
        uint32_t current = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            uint32_t character = indices[i];
            // A reference, because the same slot is filled below when the string turns out to be
            // new. Codes stay below 4096, so prefix and character never run past the table.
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
                    // Written at the old width, 12 bits by now, before the width is reset, because
                    // the reader changes its width only after it has read the clear code. With
                    // deferredClear no further string is defined and codes stay at 12 bits.
                    bits.Put(clearCode, codeSize);
                    ++generation;
                    nextCode = clearCode + 2;
                    codeSize = minCodeSize + 1;
                }
            }
            // The character that broke the match has not been written yet, so it starts the next
            // string, also right after a clear.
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

// Follows the order GIF prescribes: header, global colours, extensions, image descriptor, local
// colours, image data, trailer. The pixel data is coded from a copy arranged in stored row order.
std::vector<uint8_t> Zelk::MakeGif(int32_t width, int32_t height, const std::vector<uint32_t> &palette,
                                   const std::vector<uint8_t> &pixels, const GifOptions &options)
{
    const int32_t tableBits = GifTableBits(palette.size());
    int32_t minCodeSize     = options.minCodeSize;
    // A two-colour palette has tableBits 0 and would need one bit, but GIF image data starts at 2.
    if (minCodeSize <= 0)
        minCodeSize = tableBits + 1 < 2 ? 2 : tableBits + 1;

    std::vector<uint8_t> out = { 'G', 'I', 'F', '8', '9', 'a' };
    Put16LE(out, (uint32_t)(options.screenWidth >= 0 ? options.screenWidth : width));
    Put16LE(out, (uint32_t)(options.screenHeight >= 0 ? options.screenHeight : height));
    // 0x80 announces a global table, 0x70 is the colour resolution and the low three bits are the
    // table size. With a local table only the resolution remains, and the size goes into the image
    // descriptor instead.
    out.push_back(options.localTable ? 0x70 : (uint8_t)(0xF0 | tableBits));
    out.push_back(0); // background
    out.push_back(0); // aspect
    if (!options.localTable)
        PutColourTable(out, palette, tableBits);

    if (options.transparentIndex >= 0) {
        // Introducer, label and block length 4, then flags with only the transparency bit set, a
        // zero delay of two bytes, the index and the terminator.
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
    // Pixels missing from a short list become index 0, so the stream holds width * height indices
    // as the descriptor promises.
    auto addRow = [&](int32_t row) {
        size_t start = (size_t)row * (size_t)width;
        for (int32_t x = 0; x < width; ++x)
            stream.push_back(start + x < pixels.size() ? pixels[start + x] : 0);
    };
    if (options.interlaced) {
        // First row and step of each pass; ten rows are stored as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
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
