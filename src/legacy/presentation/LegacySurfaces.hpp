#pragma once
// The legacy sprite sheets in their 4 MiB pixel pool, the palette files and the two palette fades.
// The sheet record, the slot table and the pool position are declared in Legacy.hpp.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

namespace Zelk
{
namespace Legacy
{

#define LEGACY_GFXDATA_SIZE   (0x400000) // bytes of the pixel pool, one palette index per pixel
#define LEGACY_SCREEN_YSIZE   (240)      // lines of the legacy frame
#define LEGACY_SPRITE_PATH    "Data/Sprites/"
#define LEGACY_PALETTE_PATH   "Data/Palettes/"

extern uint8 graphicData[LEGACY_GFXDATA_SIZE];
// The palette bank of each screen line.
extern uint8 gfxLineBuffer[LEGACY_SCREEN_YSIZE];
// 1 while a v3 limited fade has made another bank active for this frame.
extern int32 paletteMode;
// Per sheet slot: the drawers that find rows by widthShift have said that the sheet in it is not a
// power of two wide. Cleared whenever a sheet is loaded into the slot.
extern bool32 stripedSheetLogged[LEGACY_SURFACE_COUNT];

// Frees all 24 sheet slots and empties the pool.
void ClearGraphicsData();

// The slot (0-23) of the sheet "Data/Sprites/" + fileName, loading it into the first free slot when
// new. A file that cannot be read as a GIF, a name too long for the slot, or a sheet that does not
// fit the pool leaves the free slot free and returns its index; with all 24 slots taken and no
// match the result is 0.
int32 AddGraphicsFile(const char *fileName);
// Frees a sheet and moves every later pixel down over it. A slot of 0-23 names the sheet; a negative
// slot takes the last sheet whose name matches fileName, given with or without "Data/Sprites/".
void RemoveGraphicsFile(const char *fileName, int32 slot);

// Colours startIndex to endIndex - 1 of "Data/Palettes/" + fileName into entries destStart onward
// (wrapping at 256) of bank 1-7, or of the active bank for any other bank number. A negative start is
// refused and a range of more than 256 colours is cut to 256, each with a log line.
void LoadPalette(const char *fileName, int32 bank, int32 destStart, int32 startIndex, int32 endIndex);
// Entries startIndex to endIndex (both included, cut to 0-255) of destBank become the blend of the
// same entries of two banks: blendAmount 0 gives bank A, 255 (or more) bank B.
void SetPaletteFade(uint8 destBank, uint8 srcBankA, uint8 srcBankB, uint16 blendAmount, int32 startIndex, int32 endIndex);

// The limited fade of v3: blends entries startIndex to endIndex (both included, cut to 0-255) of a
// bank in place toward an 8-bit colour and makes that bank the active one for the rest of the frame.
void SetLimitedFade(uint8 bank, uint8 r, uint8 g, uint8 b, uint16 blendAmount, int32 startIndex, int32 endIndex);

} // namespace Legacy
} // namespace Zelk
