#pragma once
// What the string functions and the string-list file loader share: the 16-bit limit of a String, the
// sizes and decoding of UTF-8 characters, and the rebuilding of a String's block in the string pool.

#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{

// A String counts its length and capacity in 16 bits; nothing may grow past this.
constexpr uint32 STRING_UNIT_LIMIT = 0xFFFF;

// Bytes of a UTF-8 character, by its first byte.
struct UTF8SizeTable {
    uint8 sizes[256];
};
constexpr UTF8SizeTable BuildUTF8SizeTable()
{
    UTF8SizeTable table{};
    for (int32 b = 0; b < 256; ++b) {
        if (b < 0xC0)
            table.sizes[b] = 1;
        else if (b < 0xE0)
            table.sizes[b] = 2;
        else if (b < 0xF0)
            table.sizes[b] = 3;
        else if (b < 0xF8)
            table.sizes[b] = 4;
        else if (b < 0xFC)
            table.sizes[b] = 5;
        else
            table.sizes[b] = 6;
    }
    return table;
}
inline constexpr UTF8SizeTable utf8Sizes = BuildUTF8SizeTable();

// The one code unit a character of `size` bytes becomes. Characters outside 16 bits keep their low
// 16 bits; five- and six-byte characters have no unit and give 0.
inline uint16 DecodeUTF8Char(const uint8 *c, uint32 size)
{
    switch (size) {
        case 1: return (uint16)(int16)(int8)c[0];
        case 2: return (uint16)(((c[0] << 6) & 0x7C0) | (c[1] & 0x3F));
        case 3: return (uint16)((c[0] << 12) | ((c[1] << 6) & 0xFC0) | (c[2] & 0x3F));
        case 4: return (uint16)(((c[1] & 0x0F) << 12) | ((c[2] & 0x3F) << 6) | (c[3] & 0x3F));
        default: return 0;
    }
}

// Units a String really holds: none without characters, and never more than its capacity.
inline uint32 UsedUnits(const String *string)
{
    if (!string || !string->chars)
        return 0;
    return string->length < string->size ? string->length : string->size;
}

// Gives `string` a new block of `newSize` units that starts with `headCount` units of `head`
// followed by `tailCount` units of `tail`. Both are copied aside first: the pool clears the owner's
// pointer before it looks for room, and a failed fit defragments, which reclaims (and overwrites) a
// block that nobody points at any more, so the old units must not be read from the pool afterwards.
// Returns false when the pool is full (`chars` is then null).
bool32 ReplaceBlock(String *string, uint32 newSize, const uint16 *head, uint32 headCount, const uint16 *tail, uint32 tailCount);

} // namespace Zelk
