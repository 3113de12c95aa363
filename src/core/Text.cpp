#include "Zelk.hpp"

using namespace Zelk;

char Zelk::textBuffer[0x400];

// ---------------------------------------------------------------------------------------------------
// Name hashes
// ---------------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------------------

namespace
{

// A String counts its length and capacity in 16 bits; nothing may grow past this.
const uint32 STRING_UNIT_LIMIT = 0xFFFF;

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
constexpr UTF8SizeTable utf8Sizes = BuildUTF8SizeTable();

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

// Complete characters of a terminated UTF-8 text, at most maxCount. A first byte that claims more
// bytes than remain before the terminator ends the text there: the cut character is not counted and
// nothing after the terminator is ever looked at.
uint32 CountUTF8(const uint8 *text, uint32 maxCount)
{
    uint32 count = 0;
    while (count < maxCount && *text) {
        uint32 size = utf8Sizes.sizes[*text];
        for (uint32 i = 1; i < size; ++i) {
            if (!text[i])
                return count;
        }
        text += size;
        ++count;
    }
    return count;
}

// Decodes the first `count` characters (already counted by CountUTF8, so all complete) into units.
void DecodeUTF8(const uint8 *text, uint16 *units, uint32 count)
{
    for (uint32 i = 0; i < count; ++i) {
        uint32 size = utf8Sizes.sizes[*text];
        units[i]    = DecodeUTF8Char(text, size);
        text += size;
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
bool32 ReplaceBlock(String *string, uint32 newSize, const uint16 *head, uint32 headCount, const uint16 *tail,
                    uint32 tailCount)
{
    uint16 local[0x200];
    uint32 keep    = headCount + tailCount;
    uint16 *saved  = local;
    if (keep > 0x200) {
        saved = (uint16 *)malloc(keep * sizeof(uint16));
        if (!saved)
            keep = headCount = tailCount = 0;
    }
    if (headCount)
        memcpy(saved, head, headCount * sizeof(uint16));
    if (tailCount)
        memcpy(saved + headCount, tail, tailCount * sizeof(uint16));

    AllocateStorage((void **)&string->chars, newSize * sizeof(uint16), DATASET_STR, false);
    if (string->chars && keep)
        memcpy(string->chars, saved, keep * sizeof(uint16));
    if (saved != local)
        free(saved);
    return string->chars != nullptr;
}

} // namespace

void Zelk::InitString(String *string, const char *text, uint32 minSize)
{
    if (!string)
        return;
    string->length = 0;
    string->size   = 0;
    if (!text)
        return;

    uint32 length = (uint32)strnlen(text, STRING_UNIT_LIMIT);
    uint32 size   = length > minSize ? length : minSize;
    if (size < 1)
        size = 1;
    if (size > STRING_UNIT_LIMIT)
        size = STRING_UNIT_LIMIT;

    string->length = (uint16)length;
    string->size   = (uint16)size;
    AllocateStorage((void **)&string->chars, size * sizeof(uint16), DATASET_STR, false);
    if (!string->chars)
        return;

    // Plain C text: one unit per byte, sign-extended like every byte that is not decoded.
    uint16 *units = string->chars;
    for (uint32 i = 0; i < length; ++i) units[i] = (uint16)(int16)(int8)text[i];
}

void Zelk::SetString(String *string, const char *text)
{
    if (!string || !text || !*text)
        return;

    // The block is reused only while it is still this String's own. A String kept across an emptying
    // of the string pool (game logic's Strings across a mod reload) holds a pointer into memory that
    // other blocks may have taken since; it gets a new block instead.
    uint32 count = CountUTF8((const uint8 *)text, STRING_UNIT_LIMIT);
    if (string->size < count || !OwnsStorageBlock((void **)&string->chars)) {
        string->size = (uint16)count;
        AllocateStorage((void **)&string->chars, count * sizeof(uint16), DATASET_STR, false);
    }
    string->length = (uint16)count;
    if (string->chars)
        DecodeUTF8((const uint8 *)text, string->chars, count);
}

void Zelk::SetStringBytes(String *string, const char *text, uint32 length)
{
    if (!string)
        return;
    if (!text)
        length = 0;
    if (length > STRING_UNIT_LIMIT)
        length = STRING_UNIT_LIMIT;

    uint32 size = length ? length : 1;
    if (string->size < size || !OwnsStorageBlock((void **)&string->chars)) {
        AllocateStorage((void **)&string->chars, size * sizeof(uint16), DATASET_STR, false);
        string->size = (uint16)size;
    }
    if (!string->chars) {
        string->size   = 0;
        string->length = 0;
        return;
    }
    for (uint32 i = 0; i < length; ++i) string->chars[i] = (uint8)text[i];
    string->length = (uint16)length;
}

void Zelk::AppendText(String *string, const char *text)
{
    if (!string || !text || !*text)
        return;

    uint32 oldLength = UsedUnits(string);
    uint32 count     = CountUTF8((const uint8 *)text, STRING_UNIT_LIMIT);
    uint32 newSize   = (uint32)string->size + count;
    if (newSize > STRING_UNIT_LIMIT)
        newSize = STRING_UNIT_LIMIT;
    // Only what still fits after the kept units once the capacity is capped.
    if (count > newSize - oldLength)
        count = newSize - oldLength;

    ReplaceBlock(string, newSize, string->chars, oldLength, nullptr, 0);
    string->size   = (uint16)newSize;
    string->length = (uint16)(oldLength + count);
    if (string->chars)
        DecodeUTF8((const uint8 *)text, string->chars + oldLength, count);
}

void Zelk::AppendString(String *string, String *appendString)
{
    if (!string)
        return;

    uint32 oldLength    = UsedUnits(string);
    uint32 appendLength = UsedUnits(appendString);
    if (oldLength + appendLength > STRING_UNIT_LIMIT)
        appendLength = STRING_UNIT_LIMIT - oldLength;
    uint32 total = oldLength + appendLength;

    if (!string->chars || string->size < total) {
        // Both parts are taken before the allocation: the appended String may be this one, or may be
        // moved by the defragmentation a failed fit runs.
        ReplaceBlock(string, total, string->chars, oldLength, appendLength ? appendString->chars : nullptr,
                     appendLength);
        string->size = (uint16)total;
    }
    else if (appendLength) {
        memmove(string->chars + oldLength, appendString->chars, appendLength * sizeof(uint16));
    }
    string->length = (uint16)total;
}

void Zelk::CopyString(String *dst, String *src)
{
    if (!dst || dst == src)
        return;

    uint32 length = UsedUnits(src);
    uint32 size   = dst->size < length ? length : dst->size;

    dst->chars = nullptr;
    ReplaceBlock(dst, size, length ? src->chars : nullptr, length, nullptr, 0);
    dst->size   = (uint16)size;
    dst->length = (uint16)length;
}

bool32 Zelk::CompareStrings(String *a, String *b, bool32 exactMatch)
{
    uint32 length = UsedUnits(a);
    if (length != UsedUnits(b))
        return false;

    const uint16 *unitsA = length ? a->chars : nullptr;
    const uint16 *unitsB = length ? b->chars : nullptr;
    if (exactMatch) {
        for (uint32 i = 0; i < length; ++i) {
            if (unitsA[i] != unitsB[i])
                return false;
        }
    }
    else {
        // Units 32 apart match whatever they are, so case folds for the basic Latin letters.
        for (uint32 i = 0; i < length; ++i) {
            int32 diff = (int32)unitsA[i] - (int32)unitsB[i];
            if (diff != 0 && diff != 32 && diff != -32)
                return false;
        }
    }
    return true;
}

char *Zelk::GetCString(char *dest, String *string)
{
    uint32 length = UsedUnits(string);
    char *text    = dest;
    if (!text) {
        text = textBuffer;
        if (length > sizeof(textBuffer) - 1)
            length = sizeof(textBuffer) - 1;
    }

    const uint16 *units = length ? string->chars : nullptr;
    for (uint32 i = 0; i < length; ++i) text[i] = (char)units[i];
    text[length] = 0;
    return text;
}

void Zelk::InitStringList(String *list, int32 size)
{
    if (!list)
        return;
    uint32 newSize = size < 0 ? 0 : (uint32)size;
    if (newSize > STRING_UNIT_LIMIT)
        newSize = STRING_UNIT_LIMIT;

    uint32 keep = UsedUnits(list);
    if (keep > newSize)
        keep = newSize;
    ReplaceBlock(list, newSize, list->chars, keep, nullptr, 0);
    list->size   = (uint16)newSize;
    list->length = (uint16)keep;
}

void Zelk::LoadStringList(String *list, const char *fileName, uint32 ignored)
{
    if (!list || !fileName)
        return;

    char path[0x40];
    snprintf(path, sizeof(path), "Data/Strings/%s", fileName);

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    uint8 mark0 = ReadInt8(&info);
    uint8 mark1 = ReadInt8(&info);
    int64 fileSize = info.fileSize > 0 ? info.fileSize : 0;

    if (mark0 == 0xFF && mark1 == 0xFE) {
        int64 count = fileSize / 2 - 1;
        if (count < 0)
            count = 0;
        if (count > STRING_UNIT_LIMIT)
            count = STRING_UNIT_LIMIT;

        uint32 keep = UsedUnits(list);
        if (keep > (uint32)count)
            keep = (uint32)count;
        ReplaceBlock(list, (uint32)count, list->chars, keep, nullptr, 0);
        list->size   = (uint16)count;
        list->length = (uint16)count;
        if (list->chars) {
            ReadBytes(&info, list->chars, (int32)(count * sizeof(uint16)));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            for (int64 i = 0; i < count; ++i) list->chars[i] = (uint16)((list->chars[i] >> 8) | (list->chars[i] << 8));
#endif
        }
    }
    else {
        int64 consumed = 2;
        if (mark0 == 0xEF && mark1 == 0xBB) {
            ReadInt8(&info);
            consumed = 3;
        }
        else {
            Seek_Set(&info, 0);
            consumed = 0;
        }

        uint32 size = fileSize > STRING_UNIT_LIMIT ? STRING_UNIT_LIMIT : (uint32)fileSize;
        list->size   = (uint16)size;
        list->length = 0;
        AllocateStorage((void **)&list->chars, size * sizeof(uint16), DATASET_STR, false);
        if (!list->chars) {
            CloseFile(&info);
            return;
        }

        // The bytes come through the reader in chunks (deciphered as they are read, exactly as one
        // byte at a time would be); a character cut by the end of a chunk is carried into the next.
        uint8 chunk[0x1000 + 8];
        uint32 have = 0, pos = 0, length = 0;
        int64 remaining = fileSize - consumed;
        uint16 *units   = list->chars;
        while (length < size) {
            if (have - pos < 6 && remaining > 0) {
                memmove(chunk, chunk + pos, have - pos);
                have -= pos;
                pos        = 0;
                int32 read = remaining < 0x1000 ? (int32)remaining : 0x1000;
                ReadBytes(&info, chunk + have, read);
                have += (uint32)read;
                remaining -= read;
            }
            if (pos >= have)
                break;
            uint32 charSize = utf8Sizes.sizes[chunk[pos]];
            if (pos + charSize > have)
                break; // a character cut by the end of the file is dropped
            units[length++] = DecodeUTF8Char(chunk + pos, charSize);
            pos += charSize;
        }
        list->length = (uint16)length;
    }

    CloseFile(&info);
}

bool32 Zelk::SplitStringList(String *lines, String *list, int32 startIndex, int32 count)
{
    if (!lines || !list || !list->size || !list->chars || count <= 0 || !list->length)
        return false;

    uint32 end      = UsedUnits(list);
    uint32 lineID   = 0;
    int32 produced  = 0;
    uint32 start    = 0;
    for (uint32 pos = 0; pos < end && produced < count; ++pos) {
        if (list->chars[pos] != '\n')
            continue;

        if ((int32)lineID >= startIndex) {
            String *line    = &lines[produced];
            uint32 lineSize = pos - start;
            if (line->size < lineSize || (!line->chars && lineSize)) {
                line->size = (uint16)lineSize;
                AllocateStorage((void **)&line->chars, lineSize * sizeof(uint16), DATASET_STR, true);
                // The allocation may have moved the list's block (or the line may be the list itself).
                end = UsedUnits(list);
                if (start + lineSize > end)
                    lineSize = start < end ? end - start : 0;
            }
            if (line->chars && lineSize)
                memmove(line->chars, list->chars + start, lineSize * sizeof(uint16));
            line->length = (uint16)lineSize;
            ++produced;
            if (line == list) {
                // The list was just replaced by one of its own lines: there is nothing left to walk.
                break;
            }
        }
        ++lineID;
        start = pos + 1;
    }
    return produced > 0;
}

int32 Zelk::FindStringToken(const char *string, const char *token, uint8 stopID)
{
    if (!string || !*string)
        return -1;
    if (!token)
        token = "";

    int32 found = 0;
    for (int32 p = 0; string[p]; ++p) {
        int32 k = 0;
        for (; token[k]; ++k) {
            if (!string[p + k])
                return -1; // the text ends before the token could
            if (string[p + k] != token[k])
                break;
        }
        if (!token[k] && ++found == stopID)
            return p;
    }
    return -1;
}
