#include "Zelk.hpp"

#include <zlib.h>

using namespace Zelk;

namespace
{

// Drops every handle whose owner is the variable `owner` and nulls it. An image lives on the stack:
// a handle left pointing at its members after it goes would let a later collection or
// defragmentation write into whatever stack frame reuses that address. The block itself is then
// garbage and goes back to its pool at the next defragmentation. The music pool belongs to the
// loader thread and never holds image storage.
void ReleaseImageBlock(void **owner)
{
    for (int32 s = 0; s < DATASET_MAX; ++s) {
        if (s == DATASET_MUS)
            continue;
        DataStorage *pool = &dataStorage[s];
        uint32 count      = pool->entryCount < STORAGE_ENTRY_COUNT ? pool->entryCount : STORAGE_ENTRY_COUNT;
        for (uint32 i = 0; i < count; ++i) {
            if (pool->dataEntries[i] == owner)
                pool->dataEntries[i] = nullptr;
        }
    }
    *owner = nullptr;
}
template <typename T> inline void ReleaseImageBlock(T **owner) { ReleaseImageBlock((void **)owner); }

// Drops the image's pixels when the image allocated them itself (a caller's memory is left alone),
// so that a second file read through the same object gets memory of its own size.
void ReleaseOwnPixels(Image *image)
{
    void **owner = (void **)&image->pixels;
    if (!*owner)
        return;
    for (int32 s = 0; s < DATASET_MAX; ++s) {
        if (s == DATASET_MUS)
            continue;
        DataStorage *pool = &dataStorage[s];
        uint32 count      = pool->entryCount < STORAGE_ENTRY_COUNT ? pool->entryCount : STORAGE_ENTRY_COUNT;
        for (uint32 i = 0; i < count; ++i) {
            if (pool->dataEntries[i] == owner && pool->storageEntries[i] == *owner) {
                ReleaseImageBlock(owner);
                return;
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The image base

Image::~Image()
{
    CloseFile(&info);
    ReleaseImageBlock(&palette);
    ReleaseImageBlock(&pixels);
}

bool32 Image::Load(const char *fileName, bool32 headerOnly) { return false; }

bool32 Image::Load(String *fileName, bool32 headerOnly)
{
    if (!fileName || !fileName->chars || !fileName->length)
        return Load("", headerOnly);
    // The name must fit the shared text buffer with its terminator; a longer one names no file.
    if (fileName->length >= sizeof(textBuffer))
        return false;
    for (int32 c = 0; c < fileName->length; ++c)
        textBuffer[c] = (char)fileName->chars[c];
    textBuffer[fileName->length] = 0;
    return Load(textBuffer, headerOnly);
}

void Image::Close() { CloseFile(&info); }

// ---------------------------------------------------------------------------------------------
// GIF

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

uint8 ImageGIF::ReadGifByte()
{
    GifDecoder *d = decoder;
    if (d->blockPos < d->blockSize)
        return d->blockBuffer[d->blockPos++];
    if (d->endReached)
        return 0;

    int32 size = ReadFileByte();
    if (!size) {
        d->endReached = 1;
        return 0;
    }
    // A block cut short by the end of the file reads as zeros; the next length byte is then 0.
    int32 got = ReadGifFileBytes(&info, d, d->blockBuffer, size);
    if (got < size)
        memset(d->blockBuffer + got, 0, (size_t)(size - got));
    d->blockSize = size;
    d->blockPos  = 1;
    return d->blockBuffer[0];
}

int32 ImageGIF::ReadGifCode()
{
    GifDecoder *d = decoder;
    while (d->bitCount < d->codeSize) {
        d->bitBuffer |= (uint32)ReadGifByte() << d->bitCount;
        d->bitCount += 8;
    }
    int32 code = (int32)(d->bitBuffer & gifCodeMasks[d->codeSize]);
    d->bitBuffer >>= d->codeSize;
    d->bitCount -= d->codeSize;

    if (++d->nextCode > d->capacity && d->codeSize <= 11) {
        d->capacity <<= 1;
        d->codeSize++;
    }
    return code;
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
    const int32 rowWidth  = width;
    const int32 clearCode = d->clearCode;
    const int32 endCode   = d->endCode;

    // A row that stops early resumes the next row from here.
    const int32 startPrev  = d->prevCode;
    const int32 startStack = d->stackCount;

    int32 x = 0;
    while (d->stackCount > 0 && x < rowWidth)
        line[x++] = d->stack[--d->stackCount];

    while (x < rowWidth) {
        int32 code = ReadGifCode();
        if (code == clearCode) {
            ResetGifTable(d, d->nextCode);
            continue;
        }
        if (code == endCode) {
            if (rowWidth - x == 1)
                return true;
            break;
        }

        const int32 slot = d->nextCode - 2;
        int32 prev       = d->prevCode;
        // A row resumed after broken data may hold a previous code that a clear inside the broken
        // row has since undefined: nothing is built on it, so every string stays a chain of this
        // table's strings ending in a literal.
        if (prev != GIF_CODE_NONE && prev > clearCode && d->prefix[prev] == GIF_CODE_NONE)
            prev = GIF_CODE_NONE;
        if (code > clearCode && d->prefix[code] == GIF_CODE_NONE) {
            // Only the string being defined right now may be used before it exists: the previous
            // string followed by its own first character.
            if (code != slot || prev == GIF_CODE_NONE)
                break;
            d->prefix[slot] = (uint32)prev;
            d->suffix[slot] = TraceGifPrefix(prev);
            d->length[slot] = GifStringLength(d, prev);
            prev            = GIF_CODE_NONE; // defined already
        }

        // The string is written last character first, straight into the row when it fits; a string
        // that crosses the end of the row goes through the stack and its rest waits for the next row.
        // Strings are at most as long as the table; the check only guards the stack below.
        const int32 length = d->length[code];
        if (length > GIF_TABLE_SIZE)
            break;
        uint8 firstChar;
        if (length <= rowWidth - x) {
            uint8 *out = line + x;
            int32 c    = code;
            for (int32 i = length - 1; i > 0; --i) {
                out[i] = d->suffix[c];
                c      = (int32)(d->prefix[c] & (GIF_TABLE_SIZE - 1));
            }
            out[0] = firstChar = (uint8)c;
            x += length;
        }
        else {
            int32 c = code;
            int32 n = 0;
            for (int32 i = length - 1; i > 0; --i) {
                d->stack[n++] = d->suffix[c];
                c             = (int32)(d->prefix[c] & (GIF_TABLE_SIZE - 1));
            }
            d->stack[n++] = firstChar = (uint8)c;
            d->stackCount             = n;
            while (x < rowWidth)
                line[x++] = d->stack[--d->stackCount];
        }

        // A full table takes no new strings; decoding goes on with the strings it has until the
        // stream clears it.
        if (prev != GIF_CODE_NONE && slot < GIF_TABLE_SIZE) {
            d->prefix[slot] = (uint32)prev;
            d->suffix[slot] = firstChar;
            d->length[slot] = GifStringLength(d, prev);
        }
        d->prevCode = code;
    }
    if (x >= rowWidth)
        return true;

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

bool32 ImageGIF::Load(const char *fileName, bool32 headerOnly)
{
    if (!decoder)
        return false;

    if (fileName) {
        CloseFile(&info);
        InitFileInfo(&info);
        ReleaseOwnPixels(this);
        if (!LoadFile(&info, fileName, FMODE_RB))
            return false;
        Seek_Set(&info, 6);
        width  = ReadInt16(&info);
        height = ReadInt16(&info);
        // A file too short to hold its screen size, or a negative size, is no image.
        if (info.readPos < 10 || width < 0 || height < 0) {
            Close();
            return false;
        }
        if (headerOnly)
            return true;
    }
    else if (headerOnly) {
        return info.file != nullptr;
    }
    if (!info.file)
        return false;

    GifDecoder *d = decoder;
    d->readPos    = 0;
    d->readSize   = 0;

    uint8 packed = ReadFileByte();
    ReadGifFileBytes(&info, d, nullptr, 2);

    if (!palette)
        AllocateStorage(&palette, 0x100 * sizeof(uint32), DATASET_TMP, true);
    if (!pixels) {
        uint64 size = (uint64)width * (uint64)height;
        if (size <= 0xFFFFFFFFull)
            AllocateStorage(&pixels, (uint32)size, DATASET_TMP, true);
    }
    if (!palette || !pixels) {
        Close();
        return false;
    }
    d = decoder; // the allocations may have moved the decoder's block

    // Colour tables are read only where the flags say one is present; a local table is the one the
    // image's indices refer to, so it takes the palette's first entries.
    uint8 colours[0x300];
    if (packed & 0x80) {
        int32 count = 2 << (packed & 7);
        ReadGifFileBytes(&info, d, colours, count * 3);
        for (int32 c = 0; c < count; ++c)
            palette[c] = ((uint32)colours[c * 3] << 16) | ((uint32)colours[c * 3 + 1] << 8) | colours[c * 3 + 2];
    }

    // Extensions are walked block by block (their contents may hold any byte, the separator too);
    // anything else before the image is skipped a byte at a time. A file without an image fails.
    for (;;) {
        if (AtFileEnd()) {
            Close();
            return false;
        }
        uint8 tag = ReadFileByte();
        if (tag == 0x2C)
            break;
        if (tag == 0x3B) {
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
    if (imagePacked & 0x80) {
        int32 count = 2 << (imagePacked & 7);
        ReadGifFileBytes(&info, d, colours, count * 3);
        for (int32 c = 0; c < count; ++c)
            palette[c] = ((uint32)colours[c * 3] << 16) | ((uint32)colours[c * 3 + 1] << 8) | colours[c * 3 + 2];
    }

    ReadGifPictureData(width, height, (imagePacked & 0x40) != 0, pixels);
    Close();
    return true;
}

// ---------------------------------------------------------------------------------------------
// PNG

namespace
{

const uint8 pngSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

constexpr uint32 PngTag(char a, char b, char c, char d)
{
    // The four type bytes as stored, read as one little-endian word.
    return (uint32)(uint8)a | ((uint32)(uint8)b << 8) | ((uint32)(uint8)c << 16) | ((uint32)(uint8)d << 24);
}
constexpr uint32 PNG_IHDR = PngTag('I', 'H', 'D', 'R');
constexpr uint32 PNG_PLTE = PngTag('P', 'L', 'T', 'E');
constexpr uint32 PNG_IDAT = PngTag('I', 'D', 'A', 'T');
constexpr uint32 PNG_IEND = PngTag('I', 'E', 'N', 'D');

// The row above the first row (room for one pixel more, read a whole pixel at a time).
uint8 pngZeroRow[PNG_SIZE_MAX * 4 + 8];

inline int32 PngBytesPerPixel(uint8 colorFormat)
{
    switch (colorFormat) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// Where the inflated rows go inside the pixel buffer, so that unpacking in place never overtakes
// bytes it has yet to read.
inline uint64 PngInflateOffset(uint8 colorFormat, uint64 pixelCount)
{
    switch (colorFormat) {
        case 0:
        case 3: return pixelCount * 3;
        case 2: return pixelCount;
        case 4: return pixelCount * 2;
        default: return 0;
    }
}

inline uint32 LoadWord(const uint8 *p)
{
    uint32 v;
    memcpy(&v, p, 4);
    return v;
}
inline void StoreWord(uint8 *p, uint32 v) { memcpy(p, &v, 4); }

} // namespace

uint8 Zelk::paethPredictor(int32 a, int32 b, int32 c)
{
    int16 p  = (int16)(a + b - c);
    int16 pa = (int16)(p - a);
    int16 pb = (int16)(p - b);
    int16 pc = (int16)(p - c);
    pa       = pa < 0 ? (int16)-pa : pa; // |b - c|
    pb       = pb < 0 ? (int16)-pb : pb; // |a - c|
    pc       = pc < 0 ? (int16)-pc : pc; // |a + b - 2c|
    if (pa <= pb && pa <= pc)
        return (uint8)a;
    if (pb <= pc)
        return (uint8)b;
    return (uint8)c;
}

namespace
{

// The filters that predict from the left work a pixel at a time, its bytes side by side in the
// lanes of one vector (their arithmetic is per byte, modulo 256, exactly as the per-byte rules);
// the left pixel stays in a register instead of being read back from the row just written.
typedef uint8 PngBytes __attribute__((vector_size(8)));
typedef int16 PngWords __attribute__((vector_size(16)));
typedef uint16 PngPairs __attribute__((vector_size(8)));

template <int32 Bpp> inline PngBytes LoadPngPixel(const uint8 *p)
{
    PngBytes v = {};
    memcpy(&v, p, Bpp);
    return v;
}
template <int32 Bpp> inline void StorePngPixel(uint8 *p, PngBytes v) { memcpy(p, &v, Bpp); }

inline PngWords WidenPngBytes(PngBytes v) { return __builtin_convertvector(v, PngWords); }
inline PngWords AbsPngWords(PngWords v)
{
    PngWords sign = v >> 15;
    return (v ^ sign) - sign;
}

// One row: src holds the raw bytes (after the filter byte), prev the unfiltered row above (zeros for
// the first row), dst receives the unfiltered row. dst lies below src, never above it.
template <int32 Bpp> void UnfilterPngRow(int32 type, uint8 *dst, const uint8 *src, const uint8 *prev, size_t n)
{
    switch (type) {
        case 0: memmove(dst, src, n); break;

        case 1: {
            PngBytes a = {};
            for (size_t i = 0; i < n; i += Bpp) {
                a = LoadPngPixel<Bpp>(src + i) + a;
                StorePngPixel<Bpp>(dst + i, a);
            }
            break;
        }

        case 2: {
            size_t i = 0;
            for (; i + 16 <= n; i += 16) {
                uint8 x[16], b[16];
                memcpy(x, src + i, 16);
                memcpy(b, prev + i, 16);
                for (int32 k = 0; k < 16; ++k)
                    x[k] = (uint8)(x[k] + b[k]);
                memcpy(dst + i, x, 16);
            }
            for (; i < n; ++i)
                dst[i] = (uint8)(src[i] + prev[i]);
            break;
        }

        case 3: {
            PngBytes a = {};
            for (size_t i = 0; i < n; i += Bpp) {
                PngBytes b = LoadPngPixel<Bpp>(prev + i);
                // floor((a + b) / 2) without leaving the byte lanes: (a & b) + (a ^ b) / 2, the halving
                // done on byte pairs with the bit shifted across each pair boundary masked off.
                PngBytes half = (PngBytes)((PngPairs)(a ^ b) >> 1) & 0x7F;
                a             = LoadPngPixel<Bpp>(src + i) + (PngBytes)((a & b) + half);
                StorePngPixel<Bpp>(dst + i, a);
            }
            break;
        }

        case 4: {
            PngWords a = {}, c = {};
            for (size_t i = 0; i < n; i += Bpp) {
                PngWords b  = WidenPngBytes(LoadPngPixel<Bpp>(prev + i));
                PngWords pa = AbsPngWords(b - c);
                PngWords pb = AbsPngWords(a - c);
                PngWords pc = AbsPngWords(a + b - c - c);
                PngWords predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                PngWords x = (WidenPngBytes(LoadPngPixel<Bpp>(src + i)) + predicted) & 0xFF;
                StorePngPixel<Bpp>(dst + i, __builtin_convertvector(x, PngBytes));
                a = x;
                c = b;
            }
            break;
        }
    }
}

template <int32 Bpp> int32 UnfilterPngRows(uint8 *data, int32 width, int32 height)
{
    const size_t n    = (size_t)Bpp * width;
    const uint8 *src  = data;
    uint8 *dst        = data;
    const uint8 *prev = pngZeroRow;
    for (int32 r = 0; r < height; ++r) {
        const int32 type = *src++;
        if (type > 4)
            return type;
        UnfilterPngRow<Bpp>(type, dst, src, prev, n);
        src += n;
        prev = dst;
        dst += n;
    }
    return -1;
}

} // namespace

ImagePNG::~ImagePNG() { ReleaseImageBlock(&dataBuffer); }

bool32 ImagePNG::AllocatePixels()
{
    AllocateStorage(&pixels, (uint32)dataSize, DATASET_TMP, false);
    return pixels != nullptr;
}

bool32 ImagePNG::Unfilter(uint8 *data)
{
    // Rows are written compactly (row r at data + r * rowLength): each output row lies r + 1 bytes
    // below its input, so nothing is overwritten before it is read.
    int32 badFilter = -1;
    switch (((bitDepth + 7) / 8) * PngBytesPerPixel(colorFormat)) {
        case 1: badFilter = UnfilterPngRows<1>(data, width, height); break;
        case 2: badFilter = UnfilterPngRows<2>(data, width, height); break;
        case 3: badFilter = UnfilterPngRows<3>(data, width, height); break;
        case 4: badFilter = UnfilterPngRows<4>(data, width, height); break;
        default: break;
    }
    if (badFilter >= 0) {
        PrintLog(PRINT_NORMAL, "Invalid PNG Filter: %d", badFilter);
        return false;
    }
    return true;
}

void ImagePNG::UnpackPixels_Greyscale(uint8 *pixelData)
{
    const size_t count = (size_t)width * height;
    for (size_t i = 0; i < count; ++i)
        StoreWord(pixels + i * 4, 0xFF000000 | (uint32)pixelData[i] * 0x010101);
}

void ImagePNG::UnpackPixels_GreyscaleA(uint8 *pixelData)
{
    const size_t count = (size_t)width * height;
    for (size_t i = 0; i < count; ++i) {
        uint32 g = pixelData[i * 2];
        uint32 a = pixelData[i * 2 + 1];
        StoreWord(pixels + i * 4, (a << 24) | g * 0x010101);
    }
}

void ImagePNG::UnpackPixels_Indexed(uint8 *pixelData)
{
    const size_t count     = (size_t)width * height;
    const uint32 *colours = palette;
    for (size_t i = 0; i < count; ++i)
        StoreWord(pixels + i * 4, colours[pixelData[i]] | 0xFF000000);
}

void ImagePNG::UnpackPixels_RGB(uint8 *pixelData)
{
    const size_t count = (size_t)width * height;
    for (size_t i = 0; i < count; ++i) {
        const uint8 *p = pixelData + i * 3;
        StoreWord(pixels + i * 4, 0xFF000000 | ((uint32)p[0] << 16) | ((uint32)p[1] << 8) | p[2]);
    }
}

void ImagePNG::UnpackPixels_RGBA(uint8 *pixelData)
{
    // Stored R, G, B, A; the word 0xAARRGGBB is B, G, R, A in memory: red and blue change places,
    // four pixels at a time.
    typedef uint32 Words __attribute__((vector_size(16)));
    const size_t count = (size_t)width * height;
    size_t i           = 0;
    for (; i + 4 <= count; i += 4) {
        Words v;
        memcpy(&v, pixelData + i * 4, 16);
        v = (v & 0xFF00FF00) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
        memcpy(pixels + i * 4, &v, 16);
    }
    for (; i < count; ++i) {
        uint32 v = LoadWord(pixelData + i * 4);
        StoreWord(pixels + i * 4, (v & 0xFF00FF00) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16));
    }
}

void ImagePNG::ProcessScanlines()
{
    inflated = false;
    const uint64 pixelCount = (uint64)width * height;
    const uint64 offset     = PngInflateOffset(colorFormat, pixelCount);
    const uint64 rawSize    = ((uint64)width * PngBytesPerPixel(colorFormat) + 1) * height;
    if (!pixels || !dataBuffer || offset + rawSize > (uint64)dataSize)
        return;

    // One zlib stream in one call. It must be whole and hold every row; a stream that is corrupt,
    // cut short or too short for the picture fails the image rather than showing stale memory.
    uint8 *target = pixels + offset;
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    if (inflateInit(&stream) != Z_OK)
        return;
    // Like the chunk CRCs, the stream's own checksum is not computed: damage that breaks the
    // stream's structure is still caught.
    inflateValidate(&stream, 0);
    stream.next_in   = dataBuffer;
    stream.avail_in  = (uInt)chunkSize;
    stream.next_out  = target;
    stream.avail_out = (uInt)((uint64)dataSize - offset);
    int32 result     = inflate(&stream, Z_FINISH);
    uint64 produced  = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced < rawSize)
        return;
    inflated = true;

    Unfilter(target);
    switch (colorFormat) {
        case 0: UnpackPixels_Greyscale(target); break;
        case 2: UnpackPixels_RGB(target); break;
        case 3: UnpackPixels_Indexed(target); break;
        case 4: UnpackPixels_GreyscaleA(target); break;
        case 6: UnpackPixels_RGBA(target); break;
        default: break;
    }
}

bool32 ImagePNG::Load(const char *fileName, bool32 headerOnly)
{
    if (!fileName)
        return false;
    CloseFile(&info);
    InitFileInfo(&info);
    ReleaseImageBlock(&dataBuffer);
    ReleaseOwnPixels(this);
    if (!LoadFile(&info, fileName, FMODE_RB))
        return false;

    uint8 signature[8];
    ReadBytes(&info, signature, 8);
    if (memcmp(signature, pngSignature, 8) != 0) {
        Close();
        return false;
    }

    bool32 headerRead = false;
    for (;;) {
        // Every chunk holds its length, type and CRC: a file that ends before IEND, or a chunk that
        // runs past the end, fails.
        if ((int64)info.fileSize - info.readPos < 8) {
            Close();
            return false;
        }
        uint32 length = (uint32)ReadInt32(&info, true);
        uint8 type[4];
        ReadBytes(&info, type, 4);
        memcpy(&chunkType, type, 4);
        if (length > 0x7FFFFFFF || (int64)length > (int64)info.fileSize - info.readPos) {
            Close();
            return false;
        }
        chunkSize = (int32)length;

        if (chunkType == PNG_IHDR && length == 13 && !headerRead) {
            uint32 w    = (uint32)ReadInt32(&info, true);
            uint32 h    = (uint32)ReadInt32(&info, true);
            bitDepth    = ReadInt8(&info);
            colorFormat = ReadInt8(&info);
            compression = ReadInt8(&info);
            filter      = ReadInt8(&info);
            interlaced  = ReadInt8(&info);
            // Only 8-bit, non-interlaced pictures of the five colour types, and no size whose
            // buffers could not be addressed.
            bool32 knownType = colorFormat == 0 || colorFormat == 2 || colorFormat == 3 || colorFormat == 4 || colorFormat == 6;
            if (bitDepth != 8 || interlaced != 0 || !knownType || !w || !h || w > PNG_SIZE_MAX || h > PNG_SIZE_MAX) {
                Close();
                return false;
            }
            width  = (int32)w;
            height = (int32)h;
            depth  = 32;

            // Room for the compressed data: the pixel buffer's size, with a margin for pictures that
            // do not compress at all (stored blocks cost a few bytes each).
            uint64 pixelBytes = ((uint64)w + 1) * h * 4;
            uint64 capacity   = pixelBytes + 0x40 + pixelBytes / 0x100;
            AllocateStorage(&dataBuffer, (uint32)capacity, DATASET_TMP, true);
            if (!dataBuffer) {
                Close();
                return false;
            }
            dataCapacity = (uint32)capacity;
            dataSize     = 0;
            headerRead   = true;
            if (headerOnly)
                return true;
        }
        else if (chunkType == PNG_PLTE && length % 3 == 0 && length <= 770) {
            // A whole palette whatever the chunk holds, so that any index reads a colour (0 past
            // the chunk's colours).
            if (!palette)
                AllocateStorage(&palette, 0x100 * sizeof(uint32), DATASET_TMP, true);
            if (!palette) {
                Close();
                return false;
            }
            uint8 colours[0x300];
            ReadBytes(&info, colours, (int32)length);
            for (uint32 c = 0; c < length / 3; ++c)
                palette[c] = ((uint32)colours[c * 3] << 16) | ((uint32)colours[c * 3 + 1] << 8) | colours[c * 3 + 2];
        }
        else if (chunkType == PNG_IDAT) {
            // Image data needs the header's buffer, and must fit it.
            if (!dataBuffer || length > dataCapacity - (uint32)dataSize) {
                Close();
                return false;
            }
            ReadBytes(&info, dataBuffer + dataSize, (int32)length);
            dataSize += (int32)length;
        }
        else if (chunkType == PNG_IEND) {
            break;
        }
        else {
            Seek_Cur(&info, (int32)length);
        }
        chunkCRC = (uint32)ReadInt32(&info, true);
    }
    Close();

    if (!headerRead || (colorFormat == 3 && !palette))
        return false;

    chunkSize = dataSize;
    dataSize  = (int32)(((uint64)width + 1) * height * 4);
    if (!pixels && !AllocatePixels())
        return false;

    ProcessScanlines();
    ReleaseImageBlock(&dataBuffer);
    return inflated;
}

// ---------------------------------------------------------------------------------------------
// Sprite sheets

int32 Zelk::LoadSpriteSheet(const char *fileName, uint8 scope)
{
    if (!fileName)
        return -1;
    char path[0x100];
    snprintf(path, sizeof(path), "Data/Sprites/%s", fileName);

    if (scope != SURFACE_SCOPE_GLOBAL && scope != SURFACE_SCOPE_STAGE)
        return -1;

    uint32 hash[4];
    GenerateHashMD5(hash, fileName, (int32)strlen(fileName));
    // Found again by name whatever its scope; a free slot's leftover hash names nothing.
    for (int32 i = 0; i < SURFACE_COUNT; ++i) {
        if (gfxSurface[i].scope != SURFACE_SCOPE_NONE && HashMD5Equal(gfxSurface[i].hash, hash))
            return i;
    }

    int32 id = -1;
    for (int32 i = 0; i < SURFACE_COUNT; ++i) {
        if (gfxSurface[i].scope == SURFACE_SCOPE_NONE) {
            id = i;
            break;
        }
    }
    if (id < 0)
        return -1;

    ImageGIF image;
    if (!image.Load(path, true))
        return -1;

    // The slot is claimed only once its pixels exist: a sheet without pixel memory stays free.
    GFXSurface *surface = &gfxSurface[id];
    uint64 size         = (uint64)image.width * (uint64)image.height;
    if (size > 0xFFFFFFFFull)
        return -1;
    // The decode's own palette is taken first: an allocation after the sheet's could move sheet
    // pixels that had to come from the same pool, leaving the image's copy of the pointer stale.
    AllocateStorage(&image.palette, 0x100 * sizeof(uint32), DATASET_TMP, true);
    if (!image.palette)
        return -1;
    AllocateStorage(&surface->pixels, (uint32)size, DATASET_STG, true);
    if (!surface->pixels)
        AllocateStorage(&surface->pixels, (uint32)size, DATASET_TMP, true);
    if (!surface->pixels)
        return -1;

    image.pixels = surface->pixels;
    if (!image.Load((const char *)nullptr, false)) {
        RemoveStorageEntry(&surface->pixels);
        memset(surface, 0, sizeof(GFXSurface));
        return -1;
    }
    image.pixels = nullptr; // the sheet's, not the image's

    memcpy(surface->hash, hash, sizeof(hash));
    surface->scope      = scope;
    surface->width      = image.width;
    surface->height     = image.height;
    surface->widthShift = 0;
    for (int32 w = image.width; w > 1; w >>= 1)
        surface->widthShift++;
    return id;
}

// ---------------------------------------------------------------------------------------------
// Full-screen images

bool32 Zelk::LoadImage(const char *fileName, double displayLength, double fadeSpeed, bool32 (*skipCallback)())
{
    // A still shown over an image or a video would take the showing screen as its way back and never
    // return from it.
    if (!fileName || sceneInfo.state == STATE_IMAGE || sceneInfo.state == STATE_VIDEO)
        return false;

    char path[0x100];
    snprintf(path, sizeof(path), "Data/Images/%s", fileName);

    ImagePNG image;
    if (!image.Load(path, false))
        return false;

    if (image.width == VIDEOBUFFER_WIDTH && image.height == VIDEOBUFFER_HEIGHT)
        RenderDevice::SetupImageTexture(image.width, image.height, image.pixels);
    else
        PrintLog(PRINT_NORMAL, "ERROR: Images must be 1024x512!");

    engine.storedShaderID = videoSettings.screenShader;
    engine.storedState    = sceneInfo.state;
    engine.displayTime    = displayLength;
    engine.skipCallback   = skipCallback;
    engine.imageFadeSpeed = fadeSpeed / 60.0;

    sceneInfo.state       = STATE_IMAGE;
    videoSettings.dimMax  = 0.0f;
    int32 shader          = FindShader("RGB-Image");
    if (shader >= 0)
        videoSettings.screenShader = shader;
    videoSettings.screenCount = 0;
    return true;
}
