#pragma once
// The one way in for indexed images: every loader of 8-bit artwork (the sprite sheets, the scene
// tileset, the legacy sheets and stage tiles) opens, sizes and decodes its file through
// LoadIndexedImage, which picks the decoder from the table of image formats (ImageLoader.cpp).

#include "core/Types.hpp"

namespace Zelk
{

// What a loader of indexed images differs in: which file, where the indices go (its pool) and which
// sizes it takes (its limits, with its own refusal lines). A loader names only the fields it uses,
// `{ .path = ..., .admit = ... }`; the others stay null.
struct IndexedImageRequest {
    const char *path = nullptr;
    // The loader's limits, given the size the file names: false refuses the file, and the function
    // logs the loader's own line. Null: every size is taken.
    bool32 (*admit)(const IndexedImageRequest *request, int32 width, int32 height) = nullptr;
    // The loader's own memory for the indices (a tileset, the free end of a sheet pool) and the bytes
    // it holds. Null: `take` finds memory once the size is known.
    uint8 *pixels   = nullptr;
    uint64 capacity = 0;
    // Memory for width x height indices from the storage pools, or null when there is none (the load
    // fails).
    uint8 *(*take)(const IndexedImageRequest *request, int32 width, int32 height) = nullptr;
    // Gives back what `take` handed out when the decode into it then fails. Null: nothing to give.
    void (*giveBack)(const IndexedImageRequest *request) = nullptr;
    void *owner = nullptr; // the loader's record that admit, take and giveBack work on
};

// A decoded indexed image: its size and its 256 colours, 0x00RRGGBB (0 where the file gives none).
struct IndexedImage {
    int32 width;
    int32 height;
    uint32 palette[0x100];
};

// Opens request->path through the data-file layer, reads its size with the decoder that the file's
// first bytes name, applies the loader's limits and decodes the indices into the loader's memory and
// the colours into image. False when the file cannot be opened, its decoder or the loader's limits
// refuse it, no memory is found for it, or it holds no picture; the loader's memory is then as the
// decoder left it.
bool32 LoadIndexedImage(const IndexedImageRequest *request, IndexedImage *image);

} // namespace Zelk
