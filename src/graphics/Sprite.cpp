// Images and sheets: the image base, storage hand-back, sprite sheets and full-screen still images.
#include "graphics/Sprite.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/SceneState.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/ImageLoader.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/SpriteLocal.hpp"
#include "graphics/SpritePNGLocal.hpp"

#include <cstdio>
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
    void **owner = (void **)&image->pixels;
    if (!*owner)
        return;
    for (int32 s = 0; s < DATASET_MAX; ++s) {
        if (s == DATASET_MUS)
            continue;
        DataStorage *pool = &dataStorage[s];
        uint32 count      = pool->entryCount < STORAGE_ENTRY_COUNT ? pool->entryCount : STORAGE_ENTRY_COUNT;
        for (uint32 i = 0; i < count; ++i) {
            if (pool->dataEntries[i] == owner && pool->storageEntries[i] == *owner) {
                ReleaseImageBlock(owner);
                return;
            }
        }
    }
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
// Sprite sheets

namespace
{

// A sheet's pixels come from the stage pool, or from the temporary pool when the stage pool is full.
uint8 *TakeSheetPixels(const IndexedImageRequest *request, int32 width, int32 height)
{
    GFXSurface *surface = (GFXSurface *)request->owner;
    uint32 size         = (uint32)((uint64)width * (uint64)height);
    AllocateStorage(&surface->pixels, size, DATASET_STG, true);
    if (!surface->pixels)
        AllocateStorage(&surface->pixels, size, DATASET_TMP, true);
    return surface->pixels;
}

// A sheet whose file then holds no picture leaves its slot free and its pixels to the pool.
void GiveBackSheetPixels(const IndexedImageRequest *request)
{
    GFXSurface *surface = (GFXSurface *)request->owner;
    RemoveStorageEntry(&surface->pixels);
    memset(surface, 0, sizeof(GFXSurface));
}

} // namespace

int32 Zelk::LoadSpriteSheet(const char *fileName, uint8 scope)
{
    if (!fileName)
        return -1;
    char path[0x100];
    snprintf(path, sizeof(path), "Data/Sprites/%s", fileName);

    if (scope != SURFACE_SCOPE_GLOBAL && scope != SURFACE_SCOPE_STAGE)
        return -1;

    uint32 hash[4];
    GenerateHashMD5(hash, fileName, (int32)strlen(fileName));
    // Found again by name whatever its scope; a free slot's leftover hash names nothing.
    for (int32 i = 0; i < SURFACE_COUNT; ++i) {
        if (gfxSurface[i].scope != SURFACE_SCOPE_NONE && HashMD5Equal(gfxSurface[i].hash, hash))
            return i;
    }

    int32 id = -1;
    for (int32 i = 0; i < SURFACE_COUNT; ++i) {
        if (gfxSurface[i].scope == SURFACE_SCOPE_NONE) {
            id = i;
            break;
        }
    }
    if (id < 0)
        return -1;

    // The slot is claimed only once its pixels exist: a sheet without pixel memory stays free.
    GFXSurface *surface         = &gfxSurface[id];
    IndexedImageRequest request = {};
    request.path                = path;
    request.take                = TakeSheetPixels;
    request.giveBack            = GiveBackSheetPixels;
    request.owner               = surface;
    IndexedImage image;
    if (!LoadIndexedImage(&request, &image))
        return -1;

    memcpy(surface->hash, hash, sizeof(hash));
    surface->scope      = scope;
    surface->width      = image.width;
    surface->height     = image.height;
    surface->widthShift = 0;
    for (int32 w = image.width; w > 1; w >>= 1)
        surface->widthShift++;
    return id;
}

// Sheets whose pixels live outside the pools (the engine's tile buffer and text sheet) hold no pooled
// data and stay.
static bool32 SheetHoldsDataIn(int32 id, StorageDataSets set) { return StoragePoolHolds(set, gfxSurface[id].pixels); }

static void FreeSheet(int32 id)
{
    RemoveStorageEntry(&gfxSurface[id].pixels);
    memset(&gfxSurface[id], 0, sizeof(GFXSurface));
}

// A stage sheet's pixels are left to the pool's next defragmentation.
static void DropStageSheets()
{
    for (GFXSurface &surface : gfxSurface) {
        if (surface.scope != SURFACE_SCOPE_GLOBAL)
            memset(&surface, 0, sizeof(GFXSurface));
    }
}

const PooledAssetKind Zelk::sheetAssets = { SURFACE_COUNT, SheetHoldsDataIn, FreeSheet, DropStageSheets };

// ---------------------------------------------------------------------------------------------
// Full-screen images

bool32 Zelk::LoadImage(const char *fileName, double displayLength, double fadeSpeed, bool32 (*skipCallback)())
{
    // A still shown over an image or a video would take the showing screen as its way back and never
    // return from it.
    if (!fileName || sceneInfo.state == STATE_IMAGE || sceneInfo.state == STATE_VIDEO)
        return false;

    char path[0x100];
    snprintf(path, sizeof(path), "Data/Images/%s", fileName);

    ImagePNG image;
    if (!image.Load(path, false))
        return false;

    if (image.width == VIDEOBUFFER_WIDTH && image.height == VIDEOBUFFER_HEIGHT)
        RenderDevice::SetupImageTexture(image.width, image.height, image.pixels);
    else
        PrintLog(PRINT_NORMAL, "ERROR: Images must be 1024x512!");

    engine.storedShaderID = videoSettings.screenShader;
    engine.storedState    = sceneInfo.state;
    engine.displayTime    = displayLength;
    engine.skipCallback   = skipCallback;
    engine.imageFadeSpeed = fadeSpeed / 60.0;

    sceneInfo.state       = STATE_IMAGE;
    videoSettings.dimMax  = 0.0f;
    int32 shader          = FindShader("RGB-Image");
    if (shader >= 0)
        videoSettings.screenShader = shader;
    videoSettings.screenCount = 0;
    return true;
}
