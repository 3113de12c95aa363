#pragma once
// The PNG decoder's own: the image that reads a PNG file into 0xAARRGGBB pixels for the full-screen
// stills. Included by the PNG decoder and the still-image loader of this folder only (and the
// decoder's tests and benchmarks).

#include "core/Types.hpp"
#include "graphics/ImageLoaderLocal.hpp"

namespace Zelk
{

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

} // namespace Zelk
