#pragma once
// The GIF decoder's own: its LZW state and the image that reads a GIF file in two steps. Included by
// the GIF decoder's file only (and the decoder's tests and benchmarks).

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/SpriteLocal.hpp"

namespace Zelk
{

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
    // The first step on a file the caller opened: the image takes it over (the caller's record is
    // left closed) and reads the logical screen size, as Load(name, true) does.
    bool32 TakeFile(FileInfo *file, const char *name);
    // Reads the logical screen size of the open file; false (logged under `name`, the file closed)
    // when the file is too short to hold it or names a negative size.
    bool32 ReadScreenSize(const char *name);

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

} // namespace Zelk
