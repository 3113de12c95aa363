// The GIF decoder: LZW codes read through a window on the file, rows decoded into 8-bit pixels, and
// the GIF row's entry of the image loader.
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoaderLocal.hpp"
#include "graphics/SpriteGIFLocal.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

namespace
{

const uint32 gifCodeMasks[13] = { 0x0, 0x1, 0x3, 0x7, 0xF, 0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF };

#define GIF_TABLE_SIZE (0x1000)

// Refills the decoder's read window from the file; false at the end of the file.
bool32 FillGifWindow(FileInfo *info, GifDecoder *decoder)
{
    decoder->readPos  = 0;
    decoder->readSize = 0;
    int32 remaining   = info->file ? info->fileSize - info->readPos : 0;
    if (remaining <= 0)
        return false;
    int32 count = remaining < (int32)sizeof(decoder->readBuffer) ? remaining : (int32)sizeof(decoder->readBuffer);
    ReadBytes(info, decoder->readBuffer, count);
    decoder->readSize = count;
    return true;
}

// Copies up to count file bytes through the window; returns how many the file still had.
int32 ReadGifFileBytes(FileInfo *info, GifDecoder *decoder, uint8 *dest, int32 count)
{
    int32 copied = 0;
    while (copied < count) {
        if (decoder->readPos >= decoder->readSize && !FillGifWindow(info, decoder))
            break;
        int32 available = decoder->readSize - decoder->readPos;
        int32 take      = count - copied < available ? count - copied : available;
        if (dest)
            memcpy(dest + copied, decoder->readBuffer + decoder->readPos, (size_t)take);
        decoder->readPos += take;
        copied += take;
    }
    return copied;
}

// Reads a colour table of `count` colours into the palette's first entries. Colours the file ends
// before are 0: a table cut short never passes on what its buffer held.
void ReadGifColourTable(FileInfo *info, GifDecoder *decoder, uint32 *palette, int32 count)
{
    uint8 colours[0x300];
    int32 got = ReadGifFileBytes(info, decoder, colours, count * 3);
    memset(colours + got, 0, (size_t)(count * 3 - got));
    for (int32 c = 0; c < count; ++c)
        palette[c] = ((uint32)colours[c * 3] << 16) | ((uint32)colours[c * 3 + 1] << 8) | colours[c * 3 + 2];
}

// A fresh code table: no strings defined, the code width back at its start.
inline void ResetGifTable(GifDecoder *decoder, int32 definedEnd)
{
    int32 start = decoder->clearCode + 2;
    int32 end   = definedEnd < GIF_TABLE_SIZE ? definedEnd : GIF_TABLE_SIZE;
    for (int32 s = start; s < end; ++s)
        decoder->prefix[s] = GIF_CODE_NONE;
    decoder->prevCode = GIF_CODE_NONE;
    decoder->nextCode = decoder->endCode + 1;
    decoder->codeSize = decoder->minCodeSize + 1;
    decoder->capacity = 1 << decoder->codeSize;
}

// The length of prev's string plus one character, held at one past the table size once too long.
inline uint16 GifStringLength(const GifDecoder *decoder, int32 prev)
{
    int32 length = decoder->length[prev] + 1;
    return (uint16)(length <= GIF_TABLE_SIZE ? length : GIF_TABLE_SIZE + 1);
}

} // namespace

ImageGIF::ImageGIF() { AllocateStorage(&decoder, sizeof(GifDecoder), DATASET_TMP, true); }

ImageGIF::~ImageGIF()
{
    RemoveStorageEntry(&decoder);
    ReleaseImageBlock(&decoder);
}

uint8 ImageGIF::ReadFileByte()
{
    GifDecoder *d = decoder;
    if (d->readPos >= d->readSize && !FillGifWindow(&info, d))
        return 0;
    return d->readBuffer[d->readPos++];
}

bool32 ImageGIF::AtFileEnd()
{
    return decoder->readPos >= decoder->readSize && (!info.file || info.readPos >= info.fileSize);
}

void ImageGIF::InitGifDecoder()
{
    GifDecoder *d   = decoder;
    d->minCodeSize  = ReadFileByte();
    d->stackCount   = 0;
    d->bitCount     = 0;
    d->bitBuffer    = 0;
    d->endReached   = 0;
    d->blockPos     = 0;
    d->blockSize    = 0;
    for (int32 s = 0; s < GIF_TABLE_SIZE; ++s)
        d->prefix[s] = GIF_CODE_NONE;
    if (d->minCodeSize > 11)
        return; // no code of 12 bits or less could follow: the caller decodes nothing
    d->clearCode = 1 << d->minCodeSize;
    d->endCode   = d->clearCode + 1;
    for (int32 c = 0; c < d->clearCode; ++c) {
        d->suffix[c] = (uint8)c;
        d->length[c] = 1;
    }
    ResetGifTable(d, 0);
}

void ImageGIF::FillGifBlocks()
{
    GifDecoder *d = decoder;
    int32 rest    = d->blockSize - d->blockPos;
    memmove(d->blockBuffer, d->blockBuffer + d->blockPos, (size_t)rest);
    d->blockPos  = 0;
    d->blockSize = rest;
    while (d->blockSize < 8) {
        int32 size = d->endReached ? 0 : ReadFileByte();
        if (!size) {
            d->endReached = 1;
            memset(d->blockBuffer + d->blockSize, 0, sizeof(d->blockBuffer) - (size_t)d->blockSize);
            d->blockSize = (int32)sizeof(d->blockBuffer);
            return;
        }
        // A block cut short by the end of the file reads as zeros; the next length byte is then 0.
        uint8 *block = d->blockBuffer + d->blockSize;
        int32 got    = ReadGifFileBytes(&info, d, block, size);
        if (got < size)
            memset(block + got, 0, (size_t)(size - got));
        d->blockSize += size;
    }
}

uint8 ImageGIF::TraceGifPrefix(int32 code)
{
    GifDecoder *d = decoder;
    for (int32 step = 0; code > d->clearCode && code < GIF_TABLE_SIZE && step < GIF_TABLE_SIZE; ++step)
        code = (int32)d->prefix[code];
    return (uint8)code;
}

bool32 ImageGIF::ReadGifLine(uint8 *line)
{
    GifDecoder *d         = decoder;
    uint8 *const lineEnd  = line + width;
    const int32 clearCode = d->clearCode; // the end code is the one after it

    // A row that stops early resumes the next row from here.
    const int32 startPrev  = d->prevCode;
    const int32 startStack = d->stackCount;

    uint8 *out = line;
    while (d->stackCount > 0 && out < lineEnd)
        *out++ = d->stack[--d->stackCount];

    // The state lives in locals while the row decodes (every byte written to the row could alias the
    // decoder's fields) and goes back to the decoder at the end of the row. The width grows once
    // nextCode passes growAt, which lies past every code once the width is 12 bits.
    uint64 bits      = d->bitBuffer;
    int32 bitCount   = d->bitCount;
    int32 codeSize   = d->codeSize;
    int32 nextCode   = d->nextCode;
    int32 growAt     = codeSize <= 11 ? d->capacity : INT32_MAX;
    int32 pos        = d->blockPos;
    int32 posLimit   = d->blockSize - 8; // the last place a load of 8 bytes may start
    // A row resumed after broken data may hold a previous code that a clear inside the broken row
    // has since undefined: nothing is built on it, so every string stays a chain of this table's
    // strings ending in a literal. Within the row every previous code is defined: it was just read.
    int32 prev = startPrev;
    if (prev != GIF_CODE_NONE && prev > clearCode && d->prefix[prev] == GIF_CODE_NONE)
        prev = GIF_CODE_NONE;

    bool32 whole = false;
    while (out < lineEnd) {
        // The next code, least significant bit first. Before every code the bits are topped up to 56
        // or more with one load of 8 bytes, whole bytes joining: with no test of how many are left,
        // there is no branch to guess wrong. The bits above bitCount already hold zeros or the same
        // bytes' bits, which the load only sets again.
        if (pos > posLimit) {
            d->blockPos = pos;
            FillGifBlocks();
            pos      = d->blockPos;
            posLimit = d->blockSize - 8;
        }
        uint64 word;
        memcpy(&word, d->blockBuffer + pos, sizeof(word));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        bits |= word << bitCount;
        pos += (63 - bitCount) >> 3;
        bitCount |= 56;
        const int32 code = (int32)(bits & gifCodeMasks[codeSize]);
        bits >>= codeSize;
        bitCount -= codeSize;
        if (++nextCode > growAt) {
            codeSize++;
            growAt = codeSize <= 11 ? 1 << codeSize : INT32_MAX;
        }

        uint8 firstChar;
        const int32 slot = nextCode - 2;
        int32 base       = prev; // the string the slot extends, once this code's string is known
        if (code < clearCode) {
            *out++ = firstChar = (uint8)code;
        }
        else {
            // The clear and end codes, which are never defined, and a string not defined yet.
            if (d->prefix[code] == GIF_CODE_NONE) {
                if (code == clearCode) {
                    ResetGifTable(d, nextCode);
                    nextCode = d->nextCode;
                    codeSize = d->codeSize;
                    growAt   = codeSize <= 11 ? d->capacity : INT32_MAX;
                    prev     = GIF_CODE_NONE;
                    continue;
                }
                if (code == clearCode + 1) { // the end code
                    whole = lineEnd - out == 1;
                    break;
                }
                // Only the string being defined right now may be used before it exists: the
                // previous string followed by its own first character.
                if (code != slot || prev == GIF_CODE_NONE)
                    break;
                d->prefix[slot] = (uint32)prev;
                d->suffix[slot] = TraceGifPrefix(prev);
                d->length[slot] = GifStringLength(d, prev);
                base            = GIF_CODE_NONE; // defined already
            }

            // The string is written last character first, straight into the row when it fits; a
            // string that crosses the end of the row goes through the stack and its rest waits for
            // the next row. Strings are at most as long as the table; the check only guards the stack.
            const int32 length = d->length[code];
            if (length > GIF_TABLE_SIZE)
                break;
            int32 c = code;
            if (length <= lineEnd - out) {
                for (int32 i = length - 1; i > 0; --i) {
                    out[i] = d->suffix[c];
                    c      = (int32)(d->prefix[c] & (GIF_TABLE_SIZE - 1));
                }
                out[0] = firstChar = (uint8)c;
                out += length;
            }
            else {
                int32 n = 0;
                for (int32 i = length - 1; i > 0; --i) {
                    d->stack[n++] = d->suffix[c];
                    c             = (int32)(d->prefix[c] & (GIF_TABLE_SIZE - 1));
                }
                d->stack[n++] = firstChar = (uint8)c;
                d->stackCount             = n;
                while (out < lineEnd)
                    *out++ = d->stack[--d->stackCount];
            }
        }

        // A full table takes no new strings; decoding goes on with the strings it has until the
        // stream clears it.
        if (base != GIF_CODE_NONE && slot < GIF_TABLE_SIZE) {
            d->prefix[slot] = (uint32)base;
            d->suffix[slot] = firstChar;
            d->length[slot] = GifStringLength(d, base);
        }
        prev = code;
    }

    d->bitBuffer = bits;
    d->bitCount  = bitCount;
    d->codeSize  = codeSize;
    d->capacity  = 1 << codeSize;
    d->nextCode  = nextCode;
    d->blockPos  = pos;
    if (out >= lineEnd || whole) {
        d->prevCode = prev;
        return true;
    }
    d->prevCode   = startPrev;
    d->stackCount = startStack;
    return false;
}

void ImageGIF::ReadGifPictureData(int32 imageWidth, int32 imageHeight, bool32 interlaced, uint8 *imagePixels)
{
    InitGifDecoder();
    if (!imagePixels || decoder->minCodeSize > 11 || imageWidth <= 0)
        return;

    if (!interlaced) {
        for (int32 r = 0; r < imageHeight; ++r)
            ReadGifLine(imagePixels + (size_t)r * imageWidth);
        return;
    }

    static const int32 passes[4][2] = { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } };
    for (int32 p = 0; p < 4; ++p) {
        for (int32 r = passes[p][0]; r < imageHeight; r += passes[p][1])
            ReadGifLine(imagePixels + (size_t)r * imageWidth);
    }
}

bool32 ImageGIF::TakeFile(FileInfo *file, const char *name)
{
    if (!decoder || !file || !file->file || !name)
        return false;
    CloseFile(&info);
    info = *file;
    InitFileInfo(file);
    fileName = name;

    // The six bytes of signature and version are not checked: the engine's artwork has always been
    // read by its layout alone.
    Seek_Set(&info, 6);
    width  = ReadInt16(&info);
    height = ReadInt16(&info);
    // A file too short to hold its screen size, or a negative size, is no image.
    if (info.readPos < 10 || width < 0 || height < 0) {
        PrintLog(PRINT_NORMAL, "Refused %s: %s", name, info.readPos < 10 ? "cut short before its screen size" : "negative screen size");
        Close();
        return false;
    }
    return true;
}

bool32 ImageGIF::ReadPicture()
{
    if (!decoder || !info.file || !palette || !pixels) {
        Close();
        return false;
    }

    GifDecoder *d = decoder;
    d->readPos    = 0;
    d->readSize   = 0;

    uint8 packed = ReadFileByte();
    ReadGifFileBytes(&info, d, nullptr, 2);

    // Colour tables are read only where the flags say one is present; a local table is the one the
    // image's indices refer to, so it takes the palette's first entries.
    if (packed & 0x80)
        ReadGifColourTable(&info, d, palette, 2 << (packed & 7));

    // Extensions are walked block by block (their contents may hold any byte, the separator too);
    // anything else before the image is skipped a byte at a time. A file without an image fails.
    for (;;) {
        if (AtFileEnd()) {
            PrintLog(PRINT_NORMAL, "Refused %s: no image in the file", fileName);
            Close();
            return false;
        }
        uint8 tag = ReadFileByte();
        if (tag == 0x2C)
            break;
        if (tag == 0x3B) {
            PrintLog(PRINT_NORMAL, "Refused %s: no image before the trailer", fileName);
            Close();
            return false;
        }
        if (tag == 0x21) {
            ReadFileByte(); // label
            for (;;) {
                uint8 size = ReadFileByte();
                if (!size || ReadGifFileBytes(&info, d, nullptr, size) < size)
                    break;
            }
        }
    }

    ReadGifFileBytes(&info, d, nullptr, 8); // left, top, width, height: the image fills the screen
    uint8 imagePacked = ReadFileByte();
    if (imagePacked & 0x80)
        ReadGifColourTable(&info, d, palette, 2 << (imagePacked & 7));

    ReadGifPictureData(width, height, (imagePacked & 0x40) != 0, pixels);
    Close();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The GIF row of the image loader

bool32 Zelk::LoadIndexedGIF(IndexedImageLoad *load)
{
    // The decoder state comes from the temporary pool here, before PlaceIndexedImage takes the
    // palette and the pixels.
    ImageGIF image;
    if (!image.TakeFile(&load->file, load->request->path))
        return false;
    if (!PlaceIndexedImage(load, image.width, image.height))
        return false;

    image.palette  = load->palette;
    image.pixels   = load->pixels;
    bool32 decoded = image.ReadPicture();
    image.palette  = nullptr; // the load's, not the image's
    image.pixels   = nullptr;
    return decoded;
}
