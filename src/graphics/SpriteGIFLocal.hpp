#pragma once
// The GIF decoder's own: its LZW state and the image that reads a GIF file in two steps. Included by
// the GIF decoder's file only.

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoaderLocal.hpp"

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
    // The image data's sub-blocks joined: bytes blockPos to blockSize of blockBuffer are still to be
    // read, at least 8 of them once topped up (zeros after the end), so that bitBuffer takes up to
    // 7 bytes in one load.
    int32 blockPos;
    int32 blockSize;
    uint64 bitBuffer; // bitCount bits still to be read, the next one lowest; above them zeros or
                      // bits of the bytes from blockPos on
    uint8 blockBuffer[0x110];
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
    // The decoder state is taken from the temporary pool here (zero-filled) and handed back when the
    // object goes; the steps fail while it is null.
    ImageGIF();
    ~ImageGIF();

    // The first step, on the file the image loader opened: the image takes it over (the loader's
    // record is left closed) and reads the logical screen size; false (logged under `name`, the file
    // closed) when the file is too short to hold it or names a negative size.
    bool32 TakeFile(FileInfo *file, const char *name);
    // The second step, once the caller has pointed palette and pixels at memory for 256 colours and
    // width x height indices: reads the colours and decodes the first image into them, then closes
    // the file. False (logged) when the file holds no image.
    bool32 ReadPicture();

    const char *fileName = ""; // the file taken, for the log

    void InitGifDecoder();
    // Tops blockBuffer up to 8 bytes or more after blockPos: the next sub-blocks, zeros after the
    // zero-length one.
    void FillGifBlocks();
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
