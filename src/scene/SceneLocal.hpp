#pragma once
// What the scene files share: path and tile sizes, the record of layer memory, reading helpers.

#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "scene/Scene.hpp"

namespace Zelk
{

// Paths of scene data are formatted into buffers of this size.
#define SCENE_PATH_SIZE (0x40)

#define TILE_PIXELS  (0x100)

// The layout and line-scroll blocks the scene loader allocated for each layer, with their sizes. Both
// pointers are registered owners of the blocks, so they follow them when the stage pool is compacted;
// a layer whose pointer differs from the one here was given its memory by game logic.
struct LayerStorage {
    uint16 *layout;
    uint8 *lineScroll;
    uint64 layoutCells;
    uint32 lineScrollSize;
};
extern LayerStorage layerStorage[LAYER_COUNT];

// A mathematical modulo for n > 0: the result lies in 0 .. n - 1 for any a.
static inline int32 WrapMod(int64 a, int64 n)
{
    int64 r = a % n;
    return (int32)(r < 0 ? r + n : r);
}

static inline bool32 FileEnded(const FileInfo *info) { return info->readPos >= info->fileSize; }

// Releases a temporary block at once and nulls its owner.
template <typename T> static inline void ReleaseBlock(T **block)
{
    if (*block)
        RemoveStorageEntry(block);
    *block = nullptr;
}

// Reads a length-prefixed name (uint8 length, then the bytes) into a 256-byte buffer, terminated.
uint8 ReadName(FileInfo *info, char *buffer);
// One compressed block at the file position: uint32 LE (compressed length + 4), uint32 BE
// (decompressed length), the zlib stream. At most `wanted` bytes of the decompressed data are kept,
// in a temporary buffer through *data; the result is how many of them the stream really produced
// (a short, truncated or corrupt stream gives fewer, never bytes from outside the block). The file
// always ends up just past the block, as far as the file reaches.
uint32 ReadCompressedBlock(FileInfo *info, uint8 **data, uint32 wanted);

// Empties the eight tile layers, each drawn in drawGroup on every screen, and forgets their memory.
void ResetTileLayers(uint8 drawGroup);
// Whether every cell (y << widthShift) + x with x < xsize and y < ysize, and the whole power-of-two
// area the rotozoom renderer reads, lies inside the layer's layout. Game logic may rewrite the sizes
// and shifts; a layout of the loader's is checked against its real size.
bool32 LayoutUsable(const TileLayer *layer);

} // namespace Zelk
