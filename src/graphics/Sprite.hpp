#pragma once
// Image files: the small decoder family (the Image base, the GIF reader for all 8-bit artwork, the
// PNG reader for full-screen stills), the sprite sheets kept in the 64 surface slots, and the
// full-screen still images shown by the image engine state.

#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{

// An image file being read. Lives on the stack of the loader that uses it; the storage it took for
// its own use (decoder state, palette, pixels it allocated, the PNG data buffer) goes back to the
// pools when it goes out of scope. A caller may point `pixels` at its own memory before decoding.
struct Image {
    FileInfo info;
    int32 width  = 0;
    int32 height = 0;
    int32 depth  = 0;          // bits per pixel; set by the PNG reader only
    uint32 *palette = nullptr; // 256 colours 0x00RRGGBB (temporary pool)
    uint8 *pixels   = nullptr; // one index per byte (GIF) or one 0xAARRGGBB word per pixel (PNG)

    Image() { InitFileInfo(&info); }
    ~Image();
    Image(const Image &)            = delete;
    Image &operator=(const Image &) = delete;

    virtual bool32 Load(const char *fileName, bool32 headerOnly);
    // Takes the low 8 bits of each character (a name longer than 1023 characters fails).
    virtual bool32 Load(String *fileName, bool32 headerOnly);
    virtual void Close();
};

// ---- GIF ----
#define GIF_CODE_NONE (4098) // prefix of an undefined table entry; prevCode after a clear

// The LZW state, kept between rows. One block of the temporary pool, reused for every row.
struct GifDecoder {
    int32 minCodeSize;
    int32 clearCode;
    int32 endCode;
    int32 nextCode;   // counts codes read; the table slot the current code defines is nextCode - 2
    int32 codeSize;
    int32 prevCode;
    int32 capacity;
    int32 stackCount;
    int32 bitCount;
    int32 endReached; // the zero-length sub-block was read (or the file ended): all further bits are 0
    int32 blockPos;
    int32 blockSize;
    uint32 bitBuffer;
    uint8 blockBuffer[0x100];
    uint8 stack[0x1000];
    uint8 suffix[0x1000];
    uint16 length[0x1000]; // characters in each table string (1 for the literals)
    uint32 prefix[0x1000];
    // The file is read through a window of this many bytes, refilled as the decoder advances.
    int32 readPos;
    int32 readSize;
    uint8 readBuffer[0x4000];
};

struct ImageGIF : Image {
    using Image::Load;

    // The decoder state is taken from the temporary pool here (zero-filled) and handed back when the
    // object goes; Load fails while it is null.
    ImageGIF();
    ~ImageGIF();

    // With a name and headerOnly: opens the file and reads the logical screen size, leaving the file
    // open. With a null name after that: reads the colours and decodes the first image into pixels
    // (allocated when null). A name without headerOnly does both. (A bare nullptr also matches the
    // String overload: pass (const char *)nullptr.)
    bool32 Load(const char *fileName, bool32 headerOnly) override;

    char fileName[0x100] = {}; // the file opened last, for the log

    void InitGifDecoder();
    uint8 ReadGifByte();
    int32 ReadGifCode();
    uint8 TraceGifPrefix(int32 code);
    // Decodes one row; false when the row stopped early (malformed data).
    bool32 ReadGifLine(uint8 *line);
    void ReadGifPictureData(int32 width, int32 height, bool32 interlaced, uint8 *pixels);

    // File bytes through the decoder's read window; 0 at the end of the file.
    uint8 ReadFileByte();
    bool32 AtFileEnd();

    GifDecoder *decoder = nullptr;
};

// ---- PNG ----
struct ImagePNG : Image {
    using Image::Load;

    ~ImagePNG();

    // Reads an 8-bit, non-interlaced PNG of colour type 0, 2, 3, 4 or 6 into 0xAARRGGBB pixels.
    // With headerOnly the call returns after IHDR, leaving the file open.
    bool32 Load(const char *fileName, bool32 headerOnly) override;

    bool32 AllocatePixels();
    void ProcessScanlines();
    // Undoes the row filters of `height` rows starting at data, writing the rows compactly (row r at
    // data + r * rowLength); false at an unknown filter (logged; the later rows stay as they are).
    bool32 Unfilter(uint8 *data);
    void UnpackPixels_Greyscale(uint8 *pixelData);
    void UnpackPixels_GreyscaleA(uint8 *pixelData);
    void UnpackPixels_Indexed(uint8 *pixelData);
    void UnpackPixels_RGB(uint8 *pixelData);
    void UnpackPixels_RGBA(uint8 *pixelData);

    uint8 bitDepth    = 0;
    uint8 colorFormat = 0;
    uint8 compression = 0;
    uint8 filter      = 0;
    uint8 interlaced  = 0;
    uint32 chunkType  = 0;
    int32 chunkSize   = 0;
    uint32 chunkCRC   = 0;
    int32 dataSize    = 0;
    uint8 *dataBuffer = nullptr;
    uint32 dataCapacity = 0; // room in dataBuffer, in bytes
    // The inflated stream was complete and consistent.
    bool32 inflated = false;
};

uint8 paethPredictor(int32 a, int32 b, int32 c);

// Largest PNG the reader accepts, in pixels per side; larger files are refused at the header.
#define PNG_SIZE_MAX (0x4000)

// ---- sprite sheets and full-screen images ----
enum SurfaceScopes {
    SURFACE_SCOPE_NONE   = 0,
    SURFACE_SCOPE_GLOBAL = 1,
    SURFACE_SCOPE_STAGE  = 2,
};

// Loads "Data/Sprites/" + fileName into a free surface slot, or finds it again by name hash.
// Returns the slot (0-63) or -1 (bad scope, full table, unreadable file, no pixel memory).
int32 LoadSpriteSheet(const char *fileName, uint8 scope);
// Lets go of the sheets whose pixels had to come from the temporary pool (the stage pool was full):
// a scene load empties that pool, and such a sheet would go on drawing from blocks it no longer owns.
// Their slots become free, so a later load of the same name reads the file again.
void ReleaseTemporarySheets();
// Lets go of every sheet whose pixels lie in the pool `set`, whatever its scope, before that pool is
// emptied: the slot becomes free, so a later load of the same name reads the file again. Sheets whose
// pixels live outside the pools (the engine's tile buffer and text sheet) stay.
void ReleaseSheetsInPool(StorageDataSets set);

// Shows "Data/Images/" + fileName (a 1024 x 512 PNG) as a full-screen still. False when the file
// cannot be read or while an image or a video is already showing.
bool32 LoadImage(const char *fileName, double displayLength, double fadeSpeed, bool32 (*skipCallback)());

} // namespace Zelk
