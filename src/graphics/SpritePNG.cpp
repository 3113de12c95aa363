// The PNG decoder: chunks, one zlib stream, the row filters, and 0xAARRGGBB pixels.
#include "core/Inflate.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoaderLocal.hpp"
#include "graphics/SpritePNGLocal.hpp"

#include <cstring>
#include <type_traits>

using namespace Zelk;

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

// The total length of the image data (the IDAT chunks) from position `from` up to IEND, or up to a
// chunk that runs past the end of the file; the file is left where it was. Every step moves on by a
// whole chunk header at least, so the walk ends at the end of the file.
uint64 PngImageDataSize(FileInfo *info, int64 from)
{
    const int32 start = info->readPos;
    uint64 total = 0;
    Seek_Set(info, (int32)(from < info->fileSize ? from : info->fileSize));
    while ((int64)info->fileSize - info->readPos >= 8) {
        uint32 length = (uint32)ReadInt32(info, true);
        uint8 type[4];
        ReadBytes(info, type, 4);
        uint32 tag;
        memcpy(&tag, type, 4);
        if (tag == PNG_IEND || length > 0x7FFFFFFF || (int64)length > (int64)info->fileSize - info->readPos)
            break;
        if (tag == PNG_IDAT)
            total += length;
        const int64 next = (int64)info->readPos + length + 4; // the data and the CRC
        Seek_Set(info, (int32)(next < info->fileSize ? next : info->fileSize));
    }
    Seek_Set(info, start);
    return total;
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

// A pixel's bytes are put together in a general register and moved into the vector whole: writing
// them into a vector in memory and reading it back would stall, the narrow writes unable to forward
// to the wide read. Only the pixel's own bytes are read.
template <int32 Bpp> inline PngBytes LoadPngPixel(const uint8 *p)
{
    uint64 v;
    if constexpr (Bpp == 3) {
        uint16 low;
        memcpy(&low, p, 2);
        v = low | ((uint64)p[2] << 16);
    }
    else {
        static_assert(Bpp == 1 || Bpp == 2 || Bpp == 4);
        typedef std::conditional_t<Bpp == 1, uint8, std::conditional_t<Bpp == 2, uint16, uint32>> Word;
        Word w;
        memcpy(&w, p, Bpp);
        v = w;
    }
    return (PngBytes)v;
}
template <int32 Bpp> inline void StorePngPixel(uint8 *p, PngBytes v)
{
    const uint64 bytes = (uint64)v;
    memcpy(p, &bytes, Bpp);
}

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
    // Four pixels (twelve bytes, three words) at a time: each pixel's R, G, B bytes in a word's upper
    // three bytes, turned round into B, G, R by a byte swap. All four are read before any is written, which
    // keeps the unpacking in place safe (the writes end where the next four start to be read).
    const size_t count = (size_t)width * height;
    size_t i           = 0;
    for (; i + 4 <= count; i += 4) {
        const uint8 *p = pixelData + i * 3;
        const uint32 w0 = LoadWord(p), w1 = LoadWord(p + 4), w2 = LoadWord(p + 8);
        const uint32 p0 = w0, p1 = (w0 >> 24) | (w1 << 8), p2 = (w1 >> 16) | (w2 << 16), p3 = w2 >> 8;
        uint8 *out = pixels + i * 4;
        StoreWord(out, 0xFF000000 | __builtin_bswap32(p0 << 8));
        StoreWord(out + 4, 0xFF000000 | __builtin_bswap32(p1 << 8));
        StoreWord(out + 8, 0xFF000000 | __builtin_bswap32(p2 << 8));
        StoreWord(out + 12, 0xFF000000 | __builtin_bswap32(p3 << 8));
    }
    for (; i < count; ++i) {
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
    // Like the chunk CRCs, the stream's own checksum is not compared: damage that breaks the
    // stream's structure is still caught.
    const InflateResult result = InflateBuffer(dataBuffer, (uint32)chunkSize, target, (uint32)((uint64)dataSize - offset), false);
    if (result.status != INFLATE_ENDED || result.produced < rawSize)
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
        PrintLog(PRINT_NORMAL, "Refused %s: bad signature, not a PNG file", fileName);
        Close();
        return false;
    }

    bool32 headerRead = false;
    for (;;) {
        // Every chunk holds its length, type and CRC: a file that ends before IEND, or a chunk that
        // runs past the end, fails.
        if ((int64)info.fileSize - info.readPos < 8) {
            PrintLog(PRINT_NORMAL, "Refused %s: the file ends before its IEND chunk", fileName);
            Close();
            return false;
        }
        uint32 length = (uint32)ReadInt32(&info, true);
        uint8 type[4];
        ReadBytes(&info, type, 4);
        memcpy(&chunkType, type, 4);
        if (length > 0x7FFFFFFF || (int64)length > (int64)info.fileSize - info.readPos) {
            PrintLog(PRINT_NORMAL, "Refused %s: a chunk runs past the end of the file", fileName);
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
                PrintLog(PRINT_NORMAL, "Refused %s: %s", fileName,
                         bitDepth != 8 ? "bitDepth other than 8" : interlaced ? "interlaced image" : !knownType ? "unknown colour type" : "image size out of range");
                Close();
                return false;
            }
            width      = (int32)w;
            height     = (int32)h;
            depth      = 32;
            headerRead = true;
            if (headerOnly)
                return true;

            // Room for the compressed data: what the file's IDAT chunks hold together (at least one
            // byte, so that a file without image data fails at its stream, not here). It cannot
            // exceed the file's size.
            uint64 capacity = PngImageDataSize(&info, (int64)info.readPos + 4);
            if (!capacity)
                capacity = 1;
            AllocateStorage(&dataBuffer, (uint32)capacity, DATASET_TMP, true);
            if (!dataBuffer) {
                Close();
                return false;
            }
            dataCapacity = (uint32)capacity;
            dataSize     = 0;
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
                PrintLog(PRINT_NORMAL, "Refused %s: image data before the header", fileName);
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

    if (!headerRead || (colorFormat == 3 && !palette)) {
        PrintLog(PRINT_NORMAL, "Refused %s: %s", fileName, !headerRead ? "no IHDR chunk" : "indexed colours without a palette");
        return false;
    }

    chunkSize = dataSize;
    dataSize  = (int32)(((uint64)width + 1) * height * 4);
    if (!pixels && !AllocatePixels())
        return false;

    ProcessScanlines();
    ReleaseImageBlock(&dataBuffer);
    return inflated;
}
