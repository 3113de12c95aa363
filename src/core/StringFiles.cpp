// The string-list files of Data/Strings/: a UTF-16 file with its byte-order mark, or UTF-8 text with
// or without one, read through the data-file layer into a String.
#include "core/StringFiles.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/TextLocal.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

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
