// The image loader: the image base the decoders share and the storage an image took, the table of
// indexed-image decoders, the one entry that opens a file and hands it to its decoder, and the
// placing of a decoded image in the loader's memory.
#include "graphics/ImageLoader.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/ImageLoaderLocal.hpp"

#include <cstring>

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// Storage an image took

// Drops every handle whose owner is the variable `owner` and nulls it. An image lives on the stack:
// a handle left pointing at its members after it goes would let a later collection or
// defragmentation write into whatever stack frame reuses that address. The block itself is then
// garbage and goes back to its pool at the next defragmentation. The music pool belongs to the
// loader thread and never holds image storage.
void Zelk::ReleaseImageBlock(void **owner)
{
    for (int32 s = 0; s < DATASET_MAX; ++s) {
        if (s == DATASET_MUS)
            continue;
        DataStorage *pool = &dataStorage[s];
        uint32 count      = pool->entryCount < STORAGE_ENTRY_COUNT ? pool->entryCount : STORAGE_ENTRY_COUNT;
        for (uint32 i = 0; i < count; ++i) {
            if (pool->dataEntries[i] == owner)
                pool->dataEntries[i] = nullptr;
        }
    }
    *owner = nullptr;
}

// Drops the image's pixels when the image allocated them itself (a caller's memory is left alone),
// so that a second file read through the same object gets memory of its own size.
void Zelk::ReleaseOwnPixels(Image *image)
{
    if (OwnsStorageBlock((void **)&image->pixels))
        ReleaseImageBlock(&image->pixels);
}

// ---------------------------------------------------------------------------------------------
// The image base

Image::~Image()
{
    CloseFile(&info);
    ReleaseImageBlock(&palette);
    ReleaseImageBlock(&pixels);
}

bool32 Image::Load(const char *fileName, bool32 headerOnly) { return false; }

bool32 Image::Load(String *fileName, bool32 headerOnly)
{
    if (!fileName || !fileName->chars || !fileName->length)
        return Load("", headerOnly);
    // The name must fit the shared text buffer with its terminator; a longer one names no file.
    if (fileName->length >= sizeof(textBuffer))
        return false;
    for (int32 c = 0; c < fileName->length; ++c)
        textBuffer[c] = (char)fileName->chars[c];
    textBuffer[fileName->length] = 0;
    return Load(textBuffer, headerOnly);
}

void Image::Close() { CloseFile(&info); }

// ---------------------------------------------------------------------------------------------
// The table of decoders and the entry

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
