#pragma once
// What the image decoders share: the image base class, the open file, size, palette and pixels of a
// file being read, and handing the storage an image took back to the pools. Included by the image
// files of this folder only (and the tests and benchmarks of the decoders).

#include "core/Reader.hpp"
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

// Drops every handle whose owner is the variable `owner` and nulls it (see Sprite.cpp).
void ReleaseImageBlock(void **owner);
template <typename T> inline void ReleaseImageBlock(T **owner) { ReleaseImageBlock((void **)owner); }
// Drops the image's pixels when the image allocated them itself; a caller's memory is left alone.
void ReleaseOwnPixels(Image *image);

} // namespace Zelk
