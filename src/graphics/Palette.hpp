#pragma once
// Palettes: eight banks of 256 RGB565 colours, the bank each screen row draws with, the palette
// files, and the operations game logic uses on them (entries, copies, rotation, fades, blends),
// plus the mask colour and the tint table of the masked, unmasked and tint inks.

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"

namespace Zelk
{

#define PALETTE_BANK_COUNT (8)
#define PALETTE_BANK_SIZE  (0x100)

extern uint16 fullPalette[PALETTE_BANK_COUNT][PALETTE_BANK_SIZE];
// The bank (0-7) each screen row uses; shared by all screens.
extern uint8 gfxLineBuffer[SCREEN_YSIZE];
// An RGB565 value compared with whole screen pixels by the masked and unmasked inks.
extern uint32 maskColor;
// 65536 RGB565 -> RGB565 entries owned by the game; null until it sets one.
extern uint16 *tintLookupTable;

// Loads "Data/Palettes/" + fileName (16 rows of 16 RGB triples) into a bank; rows whose bit is set
// in disabledRows keep their colours.
void LoadPalette(uint8 bank, const char *fileName, uint16 disabledRows);
// Rows startLine .. endLine - 1 (those on screen) draw with bank.
void SetActivePalette(uint8 bank, int32 startLine, int32 endLine);
// The entry as 0xRRGGBB; the bank is taken modulo 8.
uint32 GetPaletteEntry(uint8 bank, uint8 index);
void SetPaletteEntry(uint8 bank, uint8 index, uint32 colour);
void SetPaletteMask(uint32 colour);
void SetTintLookupTable(uint16 *table);
// Copies forward one entry at a time through the banks seen as one table of 2048 entries, so an
// overlapping copy to a higher place repeats its first entries; entries past bank 7 are dropped.
void CopyPalette(uint8 sourceBank, uint8 srcIndex, uint8 destinationBank, uint8 destIndex, uint8 count);
// Rotates entries startIndex .. endIndex by one place (right: towards higher indices).
void RotatePalette(uint8 bank, uint8 startIndex, uint8 endIndex, bool32 right);
// destBank[i] = mix of srcBankA[i] and srcBankB[i] by blendAmount (0-255) for i = startIndex ..
// endIndex inclusive, within the bank.
void SetPaletteFade(uint8 destBank, uint8 srcBankA, uint8 srcBankB, int16 blendAmount, int32 startIndex, int32 endIndex);
// Mixes two 0xRRGGBB lists by alpha into count entries from destBank[index], running on into the
// following banks; entries outside the eight banks are dropped.
void BlendColors(uint8 destBank, uint32 *srcColorsA, uint32 *srcColorsB, int32 alpha, int32 index, int32 count);

} // namespace Zelk
