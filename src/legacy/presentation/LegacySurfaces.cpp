// Legacy sprite sheets, the pixel pool, palette files and palette fades.

#include "legacy/presentation/LegacySurfaces.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/ImageLoader.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

// Keeps sheets of 8-bit pixels packed back to back in one pool, and fills or blends RGB565 palette
// banks. Loading a sheet takes the first free slot and appends the pixels at gfxDataPosition;
// removing one closes the gap and lowers dataPosition of the sheets behind it, so a position read
// before a removal can be stale afterwards. A slot counts as free when its fileName is empty. The
// fades work on fullPalette directly, while LoadPalette follows activePalette, which
// SetLimitedFade redirects, for bank numbers outside 1-7.
Legacy::GFXSurface Legacy::gfxSurface[LEGACY_SURFACE_COUNT];
int32 Legacy::gfxDataPosition = 0;
uint8 Legacy::graphicData[LEGACY_GFXDATA_SIZE];
uint8 Legacy::gfxLineBuffer[LEGACY_SCREEN_YSIZE];
int32 Legacy::paletteMode = 1;
bool32 Legacy::stripedSheetLogged[LEGACY_SURFACE_COUNT];

namespace Zelk::Legacy
{
namespace
{

// A slot with an empty name is free and matches no query, whatever its other fields still hold.
bool SurfaceNameMatches(const char *query, const GFXSurface &surface)
{
    return surface.fileName[0] && NameMatches(query, surface.fileName, sizeof(surface.fileName));
}

// Palette ranges arrive from scripts: an inclusive range is cut to the 256 entries of a bank.
bool ClampInclusiveRange(int32 *start, int32 *end)
{
    // Equal ends are refused here as well, so a range given as 5 to 5 changes nothing.
    if (*start >= *end)
        return false;
    if (*start < 0)
        *start = 0;
    if (*end > 0xFF)
        *end = 0xFF;
    // A range wholly outside the bank comes out reversed and is refused: 300 to 400 becomes 300 to
    // 255, and -10 to -5 becomes 0 to -5.
    return *start <= *end;
}

// The pool takes sheets back to back; one that does not fit before its end is refused, and the
// sheets already in it keep their pixels.
bool32 AdmitToSheetPool(const IndexedImageRequest *request, int32 width, int32 height)
{
    // The sum is taken in 64 bits so that large image sizes cannot wrap. A sheet ending exactly at
    // the pool's end is refused too, which keeps gfxDataPosition a valid index into graphicData.
    if ((int64)gfxDataPosition + (int64)width * (int64)height < LEGACY_GFXDATA_SIZE)
        return true;
    PrintLog(PRINT_NORMAL, "WARNING: Exceeded max gfx size!");
    return false;
}

// An RGB565 colour's channels widened to 8 bits.
inline uint32 Red8(uint16 c) { return UnpackRGB565(c) >> 16; }
inline uint32 Green8(uint16 c) { return (UnpackRGB565(c) >> 8) & 0xFF; }
inline uint32 Blue8(uint16 c) { return UnpackRGB565(c) & 0xFF; }

} // namespace
} // namespace Zelk::Legacy

void Legacy::ClearGraphicsData()
{
    // The pixels themselves stay in graphicData; with the names gone and the position at 0, later
    // loads write over them.
    memset(gfxSurface, 0, sizeof(gfxSurface));
    gfxDataPosition = 0;
}

int32 Legacy::AddGraphicsFile(const char *fileName)
{
    if (!fileName)
        fileName = "";
    char path[0x100];
    int32 length = snprintf(path, sizeof(path), LEGACY_SPRITE_PATH "%s", fileName);

    int32 slot = 0;
    for (; slot < LEGACY_SURFACE_COUNT; ++slot) {
        if (!gfxSurface[slot].fileName[0])
            break;
        if (SurfaceNameMatches(path, gfxSurface[slot]))
            return slot;
    }
    if (slot >= LEGACY_SURFACE_COUNT)
        return 0;

    // snprintf returns the length of the whole name even when path was too small for it, so the
    // test measures the untruncated name.
    if (length < 0 || length >= (int32)sizeof(gfxSurface[slot].fileName)) {
        PrintLog(PRINT_NORMAL, "WARNING: sheet name too long: %s", fileName);
        return slot;
    }

    // The image is decoded straight into the pool behind the last sheet. Until gfxDataPosition
    // moves on below, those bytes still count as unused, so a failed load needs no undoing.
    const IndexedImageRequest request = {
        .path = path, .admit = AdmitToSheetPool, .pixels = &graphicData[gfxDataPosition], .capacity = (uint64)(LEGACY_GFXDATA_SIZE - gfxDataPosition)
    };
    IndexedImage image;
    if (!LoadIndexedImage(&request, &image))
        return slot;
    int64 size = (int64)image.width * (int64)image.height;

    GFXSurface *surface = &gfxSurface[slot];
    memcpy(surface->fileName, path, (size_t)length + 1);
    surface->height       = image.height;
    surface->width        = image.width;
    surface->depth        = 0;
    surface->dataPosition = gfxDataPosition;
    gfxDataPosition += (int32)size;

    // The shift is the base-2 logarithm rounded down: a width of 256 gives 8, and so does a width
    // of 300, whose rows cannot be found by shifting.
    surface->widthShift = 0;
    for (int32 w = surface->width; w > 1; w >>= 1) ++surface->widthShift;
    stripedSheetLogged[slot] = false;
    return slot;
}

void Legacy::RemoveGraphicsFile(const char *fileName, int32 slot)
{
    if (slot < 0) {
        // Scripts name sheets as AddGraphicsFile takes them; the stored names carry the folder.
        char prefixed[0x100];
        snprintf(prefixed, sizeof(prefixed), LEGACY_SPRITE_PATH "%s", fileName ? fileName : "");
        for (int32 s = 0; s < LEGACY_SURFACE_COUNT; ++s) {
            if (SurfaceNameMatches(fileName ? fileName : "", gfxSurface[s]) || SurfaceNameMatches(prefixed, gfxSurface[s]))
                slot = s;
        }
        if (slot < 0)
            return;
    }
    if (slot >= LEGACY_SURFACE_COUNT || !gfxSurface[slot].fileName[0])
        return;

    GFXSurface *surface = &gfxSurface[slot];
    int64 size          = (int64)surface->height * (int64)surface->width;
    int64 pos           = surface->dataPosition;
    // The name is cleared before the range check, so the slot becomes free even when there are no
    // pixels to move.
    surface->fileName[0] = 0;
    // Every loaded sheet lies inside the used part of the pool; anything else has nothing to move.
    if (size <= 0 || pos < 0 || pos + size > gfxDataPosition)
        return;

    memmove(&graphicData[pos], &graphicData[pos + size], (size_t)(LEGACY_GFXDATA_SIZE - (pos + size)));
    gfxDataPosition -= (int32)size;
    // With sheets of 100, 200 and 50 bytes at 0, 100 and 300, removing the second moves the third
    // to 100 and gfxDataPosition from 350 to 150.
    for (int32 s = 0; s < LEGACY_SURFACE_COUNT; ++s) {
        if (gfxSurface[s].dataPosition > pos)
            gfxSurface[s].dataPosition -= (int32)size;
    }
}

void Legacy::LoadPalette(const char *fileName, int32 bank, int32 destStart, int32 startIndex, int32 endIndex)
{
    if (startIndex < 0) {
        PrintLog(PRINT_NORMAL, "WARNING: palette %s refused: first colour %d", fileName ? fileName : "", startIndex);
        return;
    }
    // The difference is taken in 64 bits because both ends come from the caller and could overflow
    // an int32.
    int64 count = (int64)endIndex - startIndex;
    if (count <= 0)
        count = 0;
    if (count > 0x100) {
        PrintLog(PRINT_NORMAL, "WARNING: palette %s: %lld colours cut to 256", fileName ? fileName : "", (long long)count);
        count = 0x100;
    }

    char path[0x100];
    snprintf(path, sizeof(path), LEGACY_PALETTE_PATH "%s", fileName ? fileName : "");
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    // A colour takes three bytes in the file, so first colour 16 starts at byte 48. An offset past
    // the end is held at the file size.
    int64 offset = (int64)startIndex * 3;
    Seek_Set(&info, offset > info.fileSize ? info.fileSize : (int32)offset);

    uint16 *dest = (bank >= 1 && bank < LEGACY_PALETTE_BANK_COUNT) ? fullPalette[bank] : activePalette;
    uint8 rgb[3];
    for (int32 i = 0; i < (int32)count; ++i) {
        ReadBytes(&info, rgb, 3);
        // The unsigned sum makes the wrap work for negative starts too: destStart -1 writes entry
        // 255 first, then entry 0.
        dest[((uint32)destStart + (uint32)i) & 0xFF] = PackRGB565(rgb[0], rgb[1], rgb[2], RGB565_DIRECT);
    }
    CloseFile(&info);
}

void Legacy::SetPaletteFade(uint8 destBank, uint8 srcBankA, uint8 srcBankB, uint16 blendAmount, int32 startIndex, int32 endIndex)
{
    if (destBank >= LEGACY_PALETTE_BANK_COUNT || srcBankA >= LEGACY_PALETTE_BANK_COUNT || srcBankB >= LEGACY_PALETTE_BANK_COUNT)
        return;
    if (!ClampInclusiveRange(&startIndex, &endIndex))
        return;

    // The weights add up to 255, so a channel's sum is at most 255 * 255 = 65025 and fits 16 bits,
    // its top bits being the RGB565 channel. Red going from 0 to 255 at weight 128 gives 32640, or
    // 0x7F80, which masks to 0x7800: 15 of 31.
    uint32 a  = blendAmount > 0xFF ? 0xFF : blendAmount;
    uint32 ia = 0xFF - a;
    for (int32 i = startIndex; i <= endIndex; ++i) {
        // Both colours are read before the entry is written, so destBank may be one of the source
        // banks.
        uint16 A = fullPalette[srcBankA][i];
        uint16 B = fullPalette[srcBankB][i];
        uint32 r = (Red8(A) * ia + Red8(B) * a) & 0xF800;
        uint32 g = ((Green8(A) * ia + Green8(B) * a) >> 10) << 5;
        uint32 b = (Blue8(A) * ia + Blue8(B) * a) >> 11;
        fullPalette[destBank][i] = (uint16)(r | g | b);
    }
}

void Legacy::SetLimitedFade(uint8 bank, uint8 r, uint8 g, uint8 b, uint16 blendAmount, int32 startIndex, int32 endIndex)
{
    if (bank >= LEGACY_PALETTE_BANK_COUNT)
        return;
    // The bank becomes active before the range is checked, so a refused range still switches
    // banks.
    paletteMode   = 1;
    activePalette = fullPalette[bank];
    if (!ClampInclusiveRange(&startIndex, &endIndex))
        return;

    uint32 a  = blendAmount > 0xFF ? 0xFF : blendAmount;
    uint32 ia = 0xFF - a;
    uint16 *colours = fullPalette[bank];
    for (int32 i = startIndex; i <= endIndex; ++i) {
        // The result replaces its own source, so repeated calls compound: each one starts from the
        // colours the last one left.
        uint16 c    = colours[i];
        uint32 red  = (r * a + Red8(c) * ia) & 0xF800;
        uint32 grn  = (((g * a + Green8(c) * ia) >> 10) << 5) & 0x7E0;
        uint32 blu  = ((b * a + Blue8(c) * ia) >> 11) & 0x1F;
        colours[i]  = (uint16)(red | grn | blu);
    }
}
