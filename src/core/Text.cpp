// Strings and string lists, and the hash of a name as game logic hands it over (the hashes themselves
// are in TextHash.cpp).
#include "core/Text.hpp"
#include "core/Storage.hpp"
#include "core/TextLocal.hpp"
#include "core/Types.hpp"

#include <cstdlib>
#include <cstring>

using namespace Zelk;

char Zelk::textBuffer[0x400];

// The hash of a name as game logic hands it over: through the 1024-byte text buffer, so at most 1023
// characters count. The name may itself be the text buffer; no name hashes as the empty one.
void Zelk::HashName(uint32 *hash, const char *name)
{
    size_t length = 0;
    if (name) {
        length = strnlen(name, sizeof(textBuffer) - 1);
        memmove(textBuffer, name, length);
    }
    textBuffer[length] = 0;
    GenerateHashMD5(hash, textBuffer, (int32)length);
}

// ---------------------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------------------

namespace
{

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

} // namespace

bool32 Zelk::ReplaceBlock(String *string, uint32 newSize, const uint16 *head, uint32 headCount, const uint16 *tail, uint32 tailCount)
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
