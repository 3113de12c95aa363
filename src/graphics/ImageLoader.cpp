// The image loader: the table of indexed-image decoders, the one entry that opens a file and hands it
// to its decoder, and the placing of a decoded image in the loader's memory.
#include "graphics/ImageLoader.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoaderLocal.hpp"
#include "graphics/SpriteLocal.hpp"

#include <cstring>

using namespace Zelk;

namespace
{

// The decoders of indexed images, found by the first bytes of a file. A file whose first bytes name
// no row is read by the first row: GIF, the format of all the engine's artwork, whose signature the
// artwork loaders have never checked.
constexpr IndexedImageDecoder indexedImageDecoders[] = {
    { "GIF", "GIF", 3, LoadIndexedGIF },
};
constexpr int32 INDEXED_IMAGE_DECODER_COUNT = (int32)(sizeof(indexedImageDecoders) / sizeof(indexedImageDecoders[0]));

// Bytes read from the start of a file to find its decoder: the longest signature of the table.
constexpr int32 IndexedImageSignatureMax()
{
    int32 longest = 0;
    for (const IndexedImageDecoder &decoder : indexedImageDecoders)
        longest = decoder.signatureSize > longest ? decoder.signatureSize : longest;
    return longest;
}
constexpr int32 INDEXED_IMAGE_SIGNATURE_MAX = IndexedImageSignatureMax();

// The row whose signature the open file starts with, or the first row; the file is left at its start.
// Only bytes the file holds are read, so a short file is not noted as cut short here.
const IndexedImageDecoder *FindIndexedImageDecoder(FileInfo *file)
{
    uint8 start[INDEXED_IMAGE_SIGNATURE_MAX];
    int32 count = file->fileSize < INDEXED_IMAGE_SIGNATURE_MAX ? file->fileSize : INDEXED_IMAGE_SIGNATURE_MAX;
    if (count > 0)
        ReadBytes(file, start, count);
    Seek_Set(file, 0);
    for (const IndexedImageDecoder &decoder : indexedImageDecoders) {
        if (decoder.signatureSize <= count && !memcmp(start, decoder.signature, (size_t)decoder.signatureSize))
            return &decoder;
    }
    return &indexedImageDecoders[0];
}

} // namespace

bool32 Zelk::PlaceIndexedImage(IndexedImageLoad *load, int32 width, int32 height)
{
    const IndexedImageRequest *request = load->request;
    if (width < 0 || height < 0)
        return false;
    if (request->admit && !request->admit(request, width, height))
        return false;
    // The pools hand out blocks of at most 32-bit sizes, and a loader's own memory is never passed.
    uint64 size = (uint64)width * (uint64)height;
    if (size > 0xFFFFFFFFull || (request->pixels && size > request->capacity))
        return false;

    AllocateStorage(&load->palette, 0x100 * sizeof(uint32), DATASET_TMP, true);
    if (!load->palette)
        return false;
    uint8 *pixels = request->pixels;
    if (!pixels && request->take)
        pixels = request->take(request, width, height);
    if (!pixels)
        return false;
    load->pixels = pixels;
    load->width  = width;
    load->height = height;
    return true;
}

bool32 Zelk::LoadIndexedImage(const IndexedImageRequest *request, IndexedImage *image)
{
    if (!request || !request->path || !image)
        return false;

    IndexedImageLoad load = {};
    load.request          = request;
    InitFileInfo(&load.file);
    if (!LoadFile(&load.file, request->path, FMODE_RB))
        return false;

    const IndexedImageDecoder *decoder = FindIndexedImageDecoder(&load.file);
    bool32 decoded                     = decoder->load(&load) && load.pixels;
    CloseFile(&load.file); // a decoder that refused before taking the file leaves it here

    if (decoded) {
        image->width  = load.width;
        image->height = load.height;
        memcpy(image->palette, load.palette, sizeof(image->palette));
    }
    else if (load.pixels && !request->pixels && request->giveBack) {
        request->giveBack(request);
    }
    ReleaseImageBlock(&load.palette);
    return decoded;
}
