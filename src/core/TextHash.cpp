// Name hashes: MD5 and CRC-32 (built on its own into the file writers as well).
#include "core/TextHash.hpp"
#include "core/Types.hpp"

#include <cstring>

using namespace Zelk;

namespace
{

// The 64 per-round MD5 constants, floor(|sin(i + 1)| * 2^32). A fixed table rather than one built on
// first use: the music-loader thread hashes names too, and a lazily filled table would race with it.
const uint32 md5Constants[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

const uint8 md5Shifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

inline uint32 RotateLeft(uint32 x, uint32 n) { return (x << n) | (x >> (32 - n)); }

// One 64-byte block into the running state. Message words are little-endian whatever the host.
void MD5Block(uint32 *state, const uint8 *block)
{
    uint32 m[16];
    for (int32 i = 0; i < 16; ++i)
        m[i] = (uint32)block[i * 4] | ((uint32)block[i * 4 + 1] << 8) | ((uint32)block[i * 4 + 2] << 16)
               | ((uint32)block[i * 4 + 3] << 24);

    // The four rounds differ only in their mixing function and message order; one loop per round
    // keeps the step free of branches.
    uint32 a = state[0], b = state[1], c = state[2], d = state[3];
#define ZELK_MD5_STEP(mix, index)                                                                            \
    {                                                                                                        \
        uint32 f = a + (mix) + md5Constants[i] + m[index];                                                   \
        a        = d;                                                                                        \
        d        = c;                                                                                        \
        c        = b;                                                                                        \
        b        = b + RotateLeft(f, md5Shifts[i]);                                                          \
    }
    for (int32 i = 0; i < 16; ++i) ZELK_MD5_STEP((b & c) | (~b & d), i)
    for (int32 i = 16; i < 32; ++i) ZELK_MD5_STEP((d & b) | (~d & c), (5 * i + 1) & 15)
    for (int32 i = 32; i < 48; ++i) ZELK_MD5_STEP(b ^ c ^ d, (3 * i + 5) & 15)
    for (int32 i = 48; i < 64; ++i) ZELK_MD5_STEP(c ^ (b | ~d), (7 * i) & 15)
#undef ZELK_MD5_STEP
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// The CRC-32 table of the reflected polynomial 0xEDB88320, built by the compiler.
struct CRCTable {
    uint32 entries[256];
};
constexpr CRCTable BuildCRCTable()
{
    CRCTable table{};
    for (uint32 i = 0; i < 256; ++i) {
        uint32 c = i;
        for (int32 k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table.entries[i] = c;
    }
    return table;
}
constexpr CRCTable crcTable = BuildCRCTable();

} // namespace

void Zelk::GenerateHashMD5(uint32 *hash, const char *data, int32 length)
{
    // A negative length (or no data) hashes nothing rather than sizing a buffer from it.
    if (length < 0 || !data)
        length = 0;

    uint32 state[4] = { 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476 };

    // Whole blocks are hashed in place; only the tail and the padding go through a stack buffer, which
    // gives the same words as padding a copy of the whole message and needs no allocation.
    const uint8 *bytes = (const uint8 *)data;
    uint32 whole       = (uint32)length & ~63u;
    for (uint32 pos = 0; pos < whole; pos += 64) MD5Block(state, bytes + pos);

    uint8 tail[128];
    uint32 rest = (uint32)length - whole;
    if (rest)
        memcpy(tail, bytes + whole, rest);
    tail[rest] = 0x80;
    uint32 tailSize = rest + 9 <= 64 ? 64 : 128;
    memset(tail + rest + 1, 0, tailSize - rest - 1);

    uint64 bits = (uint64)(uint32)length * 8;
    for (int32 i = 0; i < 8; ++i) tail[tailSize - 8 + i] = (uint8)(bits >> (i * 8));

    MD5Block(state, tail);
    if (tailSize == 128)
        MD5Block(state, tail + 64);

    hash[0] = state[0];
    hash[1] = state[1];
    hash[2] = state[2];
    hash[3] = state[3];
}

void Zelk::GenerateHashCRC(uint32 *hash, const char *text)
{
    uint32 crc = 0xFFFFFFFF;
    if (text) {
        for (const uint8 *p = (const uint8 *)text; *p; ++p) crc = crcTable.entries[(crc ^ *p) & 0xFF] ^ (crc >> 8);
        crc = ~crc;
    }
    *hash = crc;
}
