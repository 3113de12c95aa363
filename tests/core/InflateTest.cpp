#include <gtest/gtest.h>

#include "core/Inflate.hpp"
#include "core/Types.hpp"

#include <string>
#include <vector>
#include <zlib.h>

using namespace Zelk;

namespace
{

// Deflate's bits, first bit lowest: fields as numbers, Huffman codes from their first bit.
struct BitWriter {
    std::vector<uint8> bytes;
    int32 bit = 0;

    void Put(uint32 value, int32 count)
    {
        for (int32 i = 0; i < count; ++i) {
            if (!bit)
                bytes.push_back(0);
            bytes.back() |= (uint8)(((value >> i) & 1) << bit);
            bit = (bit + 1) & 7;
        }
    }
    void Code(uint32 code, int32 length)
    {
        for (int32 i = length - 1; i >= 0; --i) Put(code >> i, 1);
    }
    void Align() { bit = 0; }
    // A symbol of the fixed literal and length code.
    void Fixed(int32 symbol)
    {
        if (symbol < 144)
            Code(0x30 + symbol, 8);
        else if (symbol < 256)
            Code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            Code(symbol - 256, 7);
        else
            Code(0xC0 + symbol - 280, 8);
    }
    // The header of a last table block: its counts and a code-length code giving `precode` its lengths
    // (symbols not named get none), then the lengths of every literal, length and distance symbol
    // through that code (`codes` maps a length to its codeword and codeword length).
    void Table(int32 lengthCodes, int32 distanceCodes, const std::vector<std::pair<int32, int32>> &precode,
               const std::vector<int32> &lengths, const std::vector<std::pair<uint32, int32>> &codes)
    {
        static const int32 order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
        Put(1, 1);
        Put(2, 2);
        Put((uint32)(lengthCodes - 257), 5);
        Put((uint32)(distanceCodes - 1), 5);
        Put(19 - 4, 4);
        for (int32 symbol : order) {
            int32 length = 0;
            for (const auto &entry : precode)
                if (entry.first == symbol)
                    length = entry.second;
            Put((uint32)length, 3);
        }
        for (int32 length : lengths) Code(codes[length].first, codes[length].second);
    }
};

// A zlib stream around deflate bits: the header and the Adler-32 of what it inflates to.
std::vector<uint8> ZlibStream(const BitWriter &bits, const std::string &inflated)
{
    std::vector<uint8> stream = { 0x78, 0x01 };
    stream.insert(stream.end(), bits.bytes.begin(), bits.bytes.end());
    const uint32 sum = (uint32)adler32(1, (const Bytef *)inflated.data(), (uInt)inflated.size());
    for (int32 shift = 24; shift >= 0; shift -= 8) stream.push_back((uint8)(sum >> shift));
    return stream;
}

// Lengths of every symbol of a table: `count` symbols, those named getting their length.
std::vector<int32> Lengths(int32 count, const std::vector<std::pair<int32, int32>> &named)
{
    std::vector<int32> lengths((size_t)count, 0);
    for (const auto &entry : named) lengths[(size_t)entry.first] = entry.second;
    return lengths;
}

std::vector<int32> Joined(std::vector<int32> a, const std::vector<int32> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Streams that use what deflate leaves unused are damaged to zlib; libdeflate inflates them whole,
// and with a checksum that holds their bytes are the stream's. A wrong checksum leaves them to
// zlib: its bytes before the fault, and a broken stream.
TEST(Inflate, StreamsOfWhatDeflateLeavesUnusedAreWholeWhenTheirChecksumHolds)
{
    // Code-length codes: lengths 0 and 1 by one bit each; or 0 by one bit, 1 and 2 by two.
    const std::vector<std::pair<int32, int32>> twoLengths = { { 0, 1 }, { 1, 1 } };
    const std::vector<std::pair<uint32, int32>> twoCodes = { { 0, 1 }, { 1, 1 } };
    const std::vector<std::pair<int32, int32>> threeLengths = { { 0, 1 }, { 1, 2 }, { 2, 2 } };
    const std::vector<std::pair<uint32, int32>> threeCodes = { { 0, 1 }, { 2, 2 }, { 3, 2 } };
    const std::string a259(259, 'A');
    std::string stored;
    for (int32 i = 0; i < 33000; ++i) stored += (char)('a' + i % 26);

    struct Case {
        const char *what;
        BitWriter bits;
        std::string inflated;
        uint32 beforeFault; // what zlib gives before it calls the stream damaged
    };
    std::vector<Case> cases;
    for (int32 symbol : { 286, 287 }) {
        // A fixed block: "A", then a copy of length code 286 or 287 (258 bytes) from one back.
        BitWriter bits;
        bits.Put(1, 1);
        bits.Put(1, 2);
        bits.Fixed('A');
        bits.Fixed(symbol);
        bits.Code(0, 5);
        bits.Fixed(256);
        cases.push_back({ symbol == 286 ? "length code 286 in a fixed block" : "length code 287 in a fixed block", bits, a259, 1 });
    }
    {
        // 33000 stored bytes, then a fixed block copying 3 bytes with distance code 30 (from 32767
        // back, as libdeflate reads it).
        BitWriter bits;
        bits.Put(0, 3);
        bits.Align();
        bits.Put(33000, 16);
        bits.Put(~33000u & 0xFFFF, 16);
        for (char c : stored) bits.Put((uint8)c, 8);
        bits.Put(1, 1);
        bits.Put(1, 2);
        bits.Fixed(257);
        bits.Code(30, 5);
        bits.Put(0, 13);
        bits.Fixed(256);
        cases.push_back({ "distance code 30 in a fixed block", bits, stored + "zab", 33000 });
    }
    {
        // A table of 288 length codes: "A" and the end by one bit each.
        BitWriter bits;
        bits.Table(288, 1, twoLengths, Joined(Lengths(288, { { 'A', 1 }, { 256, 1 } }), { 1 }), twoCodes);
        bits.Code(0, 1);
        bits.Code(0, 1);
        bits.Code(1, 1);
        cases.push_back({ "a table of 288 length codes", bits, "AA", 0 });
    }
    {
        BitWriter bits;
        bits.Table(257, 32, twoLengths, Joined(Lengths(257, { { 'A', 1 }, { 256, 1 } }), Lengths(32, { { 0, 1 } })), twoCodes);
        bits.Code(0, 1);
        bits.Code(1, 1);
        cases.push_back({ "a table of 32 distance codes", bits, "A", 0 });
    }
    {
        // One distance codeword ("0", distance 1); the copy uses the other half ("1").
        BitWriter bits;
        bits.Table(258, 1, threeLengths, Joined(Lengths(258, { { 'A', 1 }, { 256, 2 }, { 257, 2 } }), { 1 }), threeCodes);
        bits.Code(0, 1);
        bits.Code(3, 2);
        bits.Code(1, 1);
        bits.Code(2, 2);
        cases.push_back({ "the unused half of a distance code of one codeword", bits, "AAAA", 1 });
    }
    {
        // One literal and length codeword (the end, "0"); the stream ends with the other half.
        BitWriter bits;
        bits.Table(257, 1, twoLengths, Joined(Lengths(257, { { 256, 1 } }), { 1 }), twoCodes);
        bits.Code(1, 1);
        cases.push_back({ "the unused half of a length code of one codeword", bits, "", 0 });
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8> stream = ZlibStream(c.bits, c.inflated);
        std::vector<uint8> check(c.inflated.size() + 16);
        uLongf checkSize = (uLongf)check.size();
        ASSERT_EQ(uncompress(check.data(), &checkSize, stream.data(), (uLong)stream.size()), Z_DATA_ERROR) << "zlib calls it damaged";

        std::vector<uint8> out(c.inflated.size() + 16, 0xEE);
        InflateResult result = InflateBuffer(stream.data(), (uint32)stream.size(), out.data(), (uint32)out.size(), true);
        EXPECT_EQ(result.status, INFLATE_ENDED);
        ASSERT_EQ(result.produced, c.inflated.size());
        EXPECT_EQ(std::string(out.begin(), out.begin() + result.produced), c.inflated);

        stream.back() ^= 1;
        result = InflateBuffer(stream.data(), (uint32)stream.size(), out.data(), (uint32)out.size(), true);
        EXPECT_EQ(result.status, INFLATE_BROKEN);
        ASSERT_EQ(result.produced, c.beforeFault);
        EXPECT_EQ(std::string(out.begin(), out.begin() + result.produced), c.inflated.substr(0, c.beforeFault));
    }
}
