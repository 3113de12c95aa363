#pragma once
// The decoders' side of the image loader: one load as a decoder sees it, the placing of its memory,
// and a row of the table of decoders with each decoder's entry. Included by the image loader and the
// decoder files of this folder only.

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoader.hpp"

namespace Zelk
{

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
