// Palettes: the banks, the palette files and the operations on entries, rotations, fades and blends.
#include "graphics/Palette.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

// Keeps the colour banks as 16-bit RGB565 entries, along with a bank number for each screen row,
// one mask colour and a pointer to a tint table. Colours come in as 8-bit channels, from a file or
// from 0x00RRGGBB words, and are packed on the way in, so reading one back gives the reduced
// precision of RGB565. Copies and colour blends treat the banks as one continuous table and may
// run from one into the next, while file loads, rotations and fades stay inside a bank. Changes
// take effect in the shared arrays at once, with no locking here.
uint16 Zelk::fullPalette[PALETTE_BANK_COUNT][PALETTE_BANK_SIZE];
uint8 Zelk::gfxLineBuffer[SCREEN_YSIZE];
uint32 Zelk::maskColor = 0;
uint16 *Zelk::tintLookupTable = nullptr;

namespace
{

// The eight banks seen as one table, for the operations that run on from one bank into the next.
#define PALETTE_TOTAL (PALETTE_BANK_COUNT * PALETTE_BANK_SIZE)
inline uint16 *PaletteTable() { return &fullPalette[0][0]; }

} // namespace

// A set bit in disabledRows keeps that row of 16 entries as it was: 0x0003 leaves entries 0 to 31
// alone and loads 32 to 255. If the file cannot be opened, the bank is unchanged.
void Zelk::LoadPalette(uint8 bank, const char *fileName, uint16 disabledRows)
{
    if (bank >= PALETTE_BANK_COUNT || !fileName)
        return;

    char path[0x80];
    snprintf(path, sizeof(path), "Data/Palettes/%s", fileName);

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    // 16 rows of 16 red-green-blue triples; whatever the file lacks reads as 0.
    uint8 data[16 * 16 * 3];
    memset(data, 0, sizeof(data));
    ReadBytes(&info, data, sizeof(data));
    CloseFile(&info);

    for (int32 row = 0; row < 16; ++row) {
        if (disabledRows & (1 << row))
            continue;
        const uint8 *rgb = &data[row * 16 * 3];
        for (int32 c = 0; c < 16; ++c, rgb += 3)
            fullPalette[bank][row * 16 + c] = PackRGB565(rgb[0], rgb[1], rgb[2]);
    }
}

// endLine is exclusive, so -5 to 20 sets rows 0 to 19. Rows outside the range keep their bank,
// which lets successive calls split the screen between banks.
void Zelk::SetActivePalette(uint8 bank, int32 startLine, int32 endLine)
{
    if (bank >= PALETTE_BANK_COUNT)
        return;

    // Rows above the screen do not exist: a negative start begins at row 0.
    if (startLine < 0)
        startLine = 0;
    if (endLine > SCREEN_YSIZE)
        endLine = SCREEN_YSIZE;
    for (int32 line = startLine; line < endLine; ++line)
        gfxLineBuffer[line] = bank;
}

uint32 Zelk::GetPaletteEntry(uint8 bank, uint8 index)
{
    // The bank number wraps here instead of being refused as in the setters: bank 9 reads bank 1.
    return UnpackRGB565(fullPalette[bank & 7][index]);
}

void Zelk::SetPaletteEntry(uint8 bank, uint8 index, uint32 colour)
{
    if (bank >= PALETTE_BANK_COUNT)
        return;
    fullPalette[bank][index] = PackRGB565(colour);
}

void Zelk::SetPaletteMask(uint32 colour) { maskColor = PackRGB565(colour); }

// Only the pointer is kept, so the table must outlive its use, and later changes to its contents
// show through.
void Zelk::SetTintLookupTable(uint16 *table) { tintLookupTable = table; }

void Zelk::CopyPalette(uint8 sourceBank, uint8 srcIndex, uint8 destinationBank, uint8 destIndex, uint8 count)
{
    if (sourceBank >= PALETTE_BANK_COUNT || destinationBank >= PALETTE_BANK_COUNT || !count)
        return;

    uint16 *table = PaletteTable();
    int32 src = sourceBank * PALETTE_BANK_SIZE + srcIndex;
    int32 dst = destinationBank * PALETTE_BANK_SIZE + destIndex;
    // Forward, one entry at a time: where the ranges overlap, entries already copied are read again.
    for (int32 i = 0; i < count; ++i) {
        if (src + i >= PALETTE_TOTAL || dst + i >= PALETTE_TOTAL)
            break;
        table[dst + i] = table[src + i];
    }
}

void Zelk::RotatePalette(uint8 bank, uint8 startIndex, uint8 endIndex, bool32 right)
{
    if (bank >= PALETTE_BANK_COUNT)
        return;

    uint16 *entries = fullPalette[bank];
    // Both directions save the entry that falls off the end, then walk so that each entry is read
    // before it is overwritten. With A, B, C in the range, right gives C, A, B and left gives B,
    // C, A.
    if (right) {
        uint16 last = entries[endIndex];
        for (int32 i = endIndex; i > startIndex; --i)
            entries[i] = entries[i - 1];
        entries[startIndex] = last;
    }
    else {
        uint16 first = entries[startIndex];
        for (int32 i = startIndex; i < endIndex; ++i)
            entries[i] = entries[i + 1];
        entries[endIndex] = first;
    }
}

void Zelk::SetPaletteFade(uint8 destBank, uint8 srcBankA, uint8 srcBankB, int16 blendAmount, int32 startIndex, int32 endIndex)
{
    if (destBank >= PALETTE_BANK_COUNT || srcBankA >= PALETTE_BANK_COUNT || srcBankB >= PALETTE_BANK_COUNT)
        return;

    if (endIndex > PALETTE_BANK_SIZE)
        endIndex = PALETTE_BANK_SIZE;
    // Equal indices do nothing, even though the end is inclusive; fading entries 4 and 5 takes 4
    // and 5.
    if (startIndex >= endIndex)
        return;

    const int32 amount = blendAmount < 0 ? 0 : (blendAmount >= 0x100 ? 0xFF : blendAmount);
    const int32 keep = 0xFF - amount;

    // The end index is inclusive; entries outside the bank (below 0, above 255) are not written.
    int32 first = startIndex < 0 ? 0 : startIndex;
    int32 last = endIndex > PALETTE_BANK_SIZE - 1 ? PALETTE_BANK_SIZE - 1 : endIndex;

    const uint16 *a = fullPalette[srcBankA];
    const uint16 *b = fullPalette[srcBankB];
    uint16 *dst = fullPalette[destBank];
    // Both sources are read before the entry is written, so destBank may be the same as either
    // source bank.
    for (int32 i = first; i <= last; ++i) {
        const uint32 ca = UnpackRGB565(a[i]), cb = UnpackRGB565(b[i]);
        const uint32 r = (((ca >> 16) & 0xFF) * keep + ((cb >> 16) & 0xFF) * amount) >> 8;
        const uint32 g = (((ca >> 8) & 0xFF) * keep + ((cb >> 8) & 0xFF) * amount) >> 8;
        const uint32 bl = ((ca & 0xFF) * keep + (cb & 0xFF) * amount) >> 8;
        dst[i] = PackRGB565((uint8)r, (uint8)g, (uint8)bl, RGB565_DIRECT);
    }
}

void Zelk::BlendColors(uint8 destBank, uint32 *srcColorsA, uint32 *srcColorsB, int32 alpha, int32 index, int32 count)
{
    if (!srcColorsA || !srcColorsB || destBank >= PALETTE_BANK_COUNT)
        return;

    alpha = alpha < 0 ? 0 : (alpha > 0xFF ? 0xFF : alpha);
    if (count < 1)
        return;

    // The weights add up to 255 but the sum is divided by 256, so results round down: channels 200
    // and 100 at alpha 128 give (200 * 127 + 100 * 128) >> 8 = 149, and 255 at alpha 0 gives 254.
    const uint32 keep = 0xFF - alpha;
    uint16 *table = PaletteTable();
    // Only the part of the range that lies in the eight banks is written (and its colours read).
    const int64 start = (int64)destBank * PALETTE_BANK_SIZE + index;
    // Colours are skipped along with their slots, keeping the two in step: bank 0 with index -3
    // starts at colour 3 in slot 0. At the other end, bank 7 with index 250 and count 10 stops
    // after 6 colours.
    const int64 first = start < 0 ? -start : 0;
    const int64 end = count < PALETTE_TOTAL - start ? count : PALETTE_TOTAL - start;
    for (int64 i = first; i < end; ++i) {
        const int64 slot = start + i;
        const uint32 ca = srcColorsA[i], cb = srcColorsB[i];
        const uint32 r = (((ca >> 16) & 0xFF) * keep + ((cb >> 16) & 0xFF) * alpha) >> 8;
        const uint32 g = (((ca >> 8) & 0xFF) * keep + ((cb >> 8) & 0xFF) * alpha) >> 8;
        const uint32 b = ((ca & 0xFF) * keep + (cb & 0xFF) * alpha) >> 8;
        table[slot] = PackRGB565((uint8)r, (uint8)g, (uint8)b, RGB565_DIRECT);
    }
}
