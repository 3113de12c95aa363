// Sprite sheets and full-screen still images.
#include "graphics/Sprite.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/SceneState.hpp"
#include "core/Storage.hpp"
#include "core/TextHash.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/ImageLoader.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/SpritePNGLocal.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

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
    const IndexedImageRequest request = { .path = path, .take = TakeSheetPixels, .giveBack = GiveBackSheetPixels, .owner = surface };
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
