// The v3 text menus: the bitmap font (its glyph table, font files and drawing) and text files,
// whose characters may be mapped to glyphs.

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

using namespace Zelk;


namespace
{

// The first glyph standing for character c, 0 when none does.
uint16 GlyphOf(uint16 c)
{
    // When two glyphs share an id, the one earlier in the table wins.
    for (int32 g = 0; g < LEGACY_FONTCHAR_COUNT; ++g) {
        if (Zelk::Legacy::v3::state.fontCharacterList[g].id == c)
            return (uint16)g;
    }
    return 0;
}

} // namespace

// A nonzero mapFlag passes GlyphOf, which reads the font table as it stands now, so the font file
// has to be loaded before the text. DrawBitmapText later takes each stored value as a glyph index,
// not as a character id.
void Legacy::v3::LoadTextFile(TextMenu *menu, const char *filePath, uint8 mapFlag) { LoadTextMenuFile(menu, filePath, true, mapFlag ? GlyphOf : nullptr); }

void Legacy::v3::LoadFontFile(const char *filePath)
{
    if (!filePath)
        return;
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, filePath, FMODE_RB))
        return;

    // Whole 20-byte records only.
    const int32 records = info.fileSize / 20 < LEGACY_FONTCHAR_COUNT ? info.fileSize / 20 : LEGACY_FONTCHAR_COUNT;
    // A file shorter than the table leaves the later glyphs as they were: 50 bytes give 2 records,
    // and glyph 2 onwards is untouched.
    for (int32 k = 0; k < records; ++k) {
        FontCharacter &glyph = state.fontCharacterList[k];
        // The reads follow the record's layout and cannot be reordered: 4 bytes of id and eight
        // 2-byte fields make 20. The last field is read only to reach the next record.
        glyph.id       = ReadInt32(&info, false);
        glyph.srcX     = ReadInt16(&info);
        glyph.srcY     = ReadInt16(&info);
        // The file holds width and height less one, so a stored 7 becomes 8 pixels.
        glyph.width    = (int16)(ReadInt16(&info) + 1);
        glyph.height   = (int16)(ReadInt16(&info) + 1);
        glyph.pivotX   = ReadInt16(&info);
        glyph.pivotY   = ReadInt16(&info);
        glyph.xAdvance = ReadInt16(&info);
        ReadInt16(&info);
    }
    CloseFile(&info);
}

void Legacy::v3::DrawBitmapText(TextMenu *menu, int32 x, int32 y, int32 scale, int32 spacing, int32 firstRow, int32 rowCount)
{
    if (!menu)
        return;
    int64 count = rowCount < 0 ? menu->rowCount : rowCount;
    // Rows past the menu's end are cut: with 10 rows, firstRow 8 and rowCount 5 leave 2. The sum
    // is taken in 64 bits so that it cannot overflow.
    if ((int64)firstRow + count > menu->rowCount)
        count = (int64)menu->rowCount - firstRow;
    if (count <= 0)
        return;

    // Pen positions keep 9 fractional bits.
    int64 penY = (int64)y << 9;
    // A scale of 512 is full size: a spacing of 8 adds 4096, which is 8 pixels after the shift by
    // 9. The step sits in the loop header, so a row without text still takes up its height.
    for (int64 r = firstRow; r < (int64)firstRow + count; ++r, penY += (int64)spacing * scale) {
        int32 start, chars;
        if (!TextMenuRowText(menu, (int32)r, &start, &chars))
            continue;
        int64 penX = (int64)x << 9;
        for (int32 k = 0; k < chars; ++k) {
            const uint16 c = menu->textData[start + k];
            // A value with no glyph draws nothing and does not move the pen.
            if (c >= LEGACY_FONTCHAR_COUNT)
                continue;
            const FontCharacter &g = state.fontCharacterList[c];
            DrawSpriteScaled(0, (int32)(penX >> 9), (int32)(penY >> 9), -g.pivotX, -g.pivotY, scale, scale, g.width, g.height, g.srcX, g.srcY,
                             textMenuSurfaceNo);
            penX += (int64)g.xAdvance * scale;
        }
    }
}
