#pragma once
// The decoders' side of the image loader: the image base every decoder reads its file through, one
// load as an indexed-image decoder sees it, the placing of its memory, and a row of the table of
// decoders with each decoder's entry. Included by the image loader and the decoders' private headers
// of this folder only.

#include "core/Reader.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoader.hpp"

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

// Drops every handle whose owner is the variable `owner` and nulls it (see ImageLoader.cpp).
void ReleaseImageBlock(void **owner);
template <typename T> inline void ReleaseImageBlock(T **owner) { ReleaseImageBlock((void **)owner); }
// Drops the image's pixels when the image allocated them itself; a caller's memory is left alone.
void ReleaseOwnPixels(Image *image);

// One load of an indexed image, as the loader hands it to the decoder of the file's format.
struct IndexedImageLoad {
    const IndexedImageRequest *request;
    FileInfo file;       // the file, open at its start; the decoder takes it over
    uint32 *palette;     // the 256 colours the decoder fills (temporary pool), from PlaceIndexedImage
    uint8 *pixels;       // the memory for the indices, from PlaceIndexedImage
    int32 width;
    int32 height;
};

// Called by a decoder once it has read the size and taken every block of its own from the pools:
// applies the loader's limits, then takes the palette and the memory for the indices, in that order
// (the indices may come from the temporary pool too, and a block taken after them could move them).
// False when the file is refused or no memory is found; nothing of the load is to be decoded then.
bool32 PlaceIndexedImage(IndexedImageLoad *load, int32 width, int32 height);

// A format of indexed images: its name, the first bytes of its files, and its decoder's entry, which
// reads the size from load->file, calls PlaceIndexedImage and decodes the indices into load->pixels
// and the colours into load->palette. The entry returns false when the file is refused or holds no
// picture (logging why, where the format has a line for it).
struct IndexedImageDecoder {
    const char *name;
    const char *signature;
    int32 signatureSize;
    bool32 (*load)(IndexedImageLoad *load);
};

// The decoders' entries, each in its format's file.
bool32 LoadIndexedGIF(IndexedImageLoad *load); // SpriteGIF.cpp

} // namespace Zelk
