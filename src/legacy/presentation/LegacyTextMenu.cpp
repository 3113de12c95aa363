// Legacy text menus: row editing, text files and the 8x8 menu font.

#include "legacy/presentation/LegacyTextMenu.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"

using namespace Zelk;

// Stores menu rows as start and size pairs into one shared character array, and draws them as 8x8
// glyphs from the sheet in textMenuSurfaceNo. Rows come from a text file or from the entry
// functions, which share WriteRow; adding or setting a row appends at textDataPos, while editing
// writes over the row's old place. The drawing functions go through DrawRowGlyphs, where
// TextMenuRowText cuts each row to the array. SetupTextMenu starts a menu afresh, to be followed
// by setting its counted rows or by adding new ones.
Legacy::TextMenu Legacy::gameMenu[LEGACY_TEXTMENU_COUNT];
int32 Legacy::textMenuSurfaceNo = 0;

// The characters of a row that lie inside the menu's text, as [*start, *start + *count).
bool Legacy::TextMenuRowText(const TextMenu *menu, int32 row, int32 *start, int32 *count)
{
    if (row < 0 || row >= LEGACY_TEXTENTRY_SIZE)
        return false;
    // The sum of start and size is taken in 64 bits and cut at the array's end: a row of 10
    // characters starting 3 before the end yields 3. On a false return, start and count are not
    // written.
    const int64 first = menu->entryStart[row], size = menu->entrySize[row];
    if (first < 0 || first >= LEGACY_TEXTDATA_SIZE || size <= 0)
        return false;
    *start = (int32)first;
    *count = (int32)(first + size > LEGACY_TEXTDATA_SIZE ? LEGACY_TEXTDATA_SIZE - first : size);
    return true;
}

namespace Zelk::Legacy
{
namespace
{

constexpr int32 glyphSize      = 8;
constexpr int32 highlightShift = 128; // the highlighted glyphs lie this far below the plain ones

// A file's bytes in order, read a block at a time.
struct ByteReader {
    FileInfo *info;
    int64 remaining;
    int32 pos = 0, length = 0;
    uint8 block[0x1000];

    ByteReader(FileInfo *file) : info(file), remaining(file->fileSize) {}

    bool Next(uint8 *byte)
    {
        // Both are 0 at first, so the first call fills the block. The last block holds just what
        // remains of the file, and at its end the caller's byte is left as it was.
        if (pos == length) {
            if (remaining <= 0)
                return false;
            length = remaining < (int64)sizeof(block) ? (int32)remaining : (int32)sizeof(block);
            ReadBytes(info, block, length);
            remaining -= length;
            pos = 0;
        }
        *byte = block[pos++];
        return true;
    }
};

// A pen position worked out in 64 bits (scripts place menus anywhere), held within the int32 the
// drawers take: a glyph held at either end lies off the frame as the true one would.
inline int32 PenPosition(int64 v) { return (int32)(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

// The row's characters as 8x8 glyphs from x, the first `raised` of them `highlight` pixels lower
// on the sheet.
template <bool Blended> void DrawRowGlyphs(const TextMenu *menu, int32 row, int64 x, int64 y, int32 highlight, int32 raised)
{
    int32 start, count;
    if (!TextMenuRowText(menu, row, &start, &count))
        return;
    const int32 penY = PenPosition(y);
    for (int32 k = 0; k < count; ++k, x += glyphSize) {
        const uint16 c = menu->textData[start + k];
        // The sheet holds 16 glyphs per line, with the low four bits choosing the column:
        // character 0x41 lies at x 8, y 32, and at y 160 when lowered by highlightShift.
        const int32 sprY = (c >> 4) * glyphSize + (k < raised ? highlight : 0);
        if (Blended)
            DrawBlendedSprite(PenPosition(x), penY, glyphSize, glyphSize, (c & 15) * glyphSize, sprY, textMenuSurfaceNo);
        else
            DrawSprite(PenPosition(x), penY, glyphSize, glyphSize, (c & 15) * glyphSize, sprY, textMenuSurfaceNo);
    }
}

// A row outside the table counts as empty, so callers may ask before the row has been checked.
inline int32 RowSize(const TextMenu *menu, int32 row) { return row >= 0 && row < LEGACY_TEXTENTRY_SIZE ? menu->entrySize[row] : 0; }

// Writes text into the menu from position `at` on, as many characters as fit, counting them in the row.
void WriteRow(TextMenu *menu, int32 row, int32 at, const char *text)
{
    // Size and highlight are reset first, so null text leaves an empty row. The caller sets
    // entryStart and textDataPos, and must pass a position that is not negative.
    menu->entrySize[row]      = 0;
    menu->entryHighlight[row] = 0;
    if (!text)
        return;
    for (const char *c = text; *c && at < LEGACY_TEXTDATA_SIZE; ++c, ++at) {
        // The character is sign-extended whether or not char is signed: byte 0xE9 is stored as
        // 0xFFE9, whereas LoadTextMenuFile stores a single byte 0xE9 as 0x00E9.
        menu->textData[at] = (uint16)(int16)(int8)*c;
        ++menu->entrySize[row];
    }
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::LoadTextMenuFile(TextMenu *menu, const char *filePath, bool wideText, uint16 (*mapCharacter)(uint16 c))
{
    if (!menu || !filePath)
        return;
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, filePath, FMODE_RB))
        return;

    ByteReader reader(&info);
    // The menu is reset once the file is open, so a file that fails to load leaves the old text in
    // place.
    menu->textDataPos   = 0;
    menu->entryStart[0] = 0;
    menu->entrySize[0]  = 0;
    int32 row = 0;

    uint8 byte;
    bool wide = false, pending = false;
    // A first byte of 0xFF marks 16-bit text and the byte after it is skipped. Any other first
    // byte is already text, so pending hands it to the loop without another read.
    if (wideText && reader.Next(&byte)) {
        wide = byte == 0xFF;
        if (wide)
            reader.Next(&byte);
        else
            pending = true;
    }
    while (pending || reader.Next(&byte)) {
        pending = false;
        uint16 c = byte;
        uint8 high;
        // The low byte comes first: 0x41 then 0x00 gives 0x0041. A lone last byte stands as the
        // whole character.
        if (wide && reader.Next(&high))
            c |= (uint16)(high << 8);

        // Carriage returns alone end rows, so a CR LF pair makes one break, and a file ending in
        // one leaves an empty last row.
        if (c == '\n')
            continue;
        if (c == '\r') {
            if (row == LEGACY_TEXTENTRY_SIZE - 1)
                break;
            ++row;
            menu->entryStart[row] = menu->textDataPos;
            menu->entrySize[row]  = 0;
            continue;
        }
        // Mapping comes after the line-end tests, so a mapped value is stored as text even if it
        // equals a line-end code.
        if (mapCharacter)
            c = mapCharacter(c);
        menu->textData[menu->textDataPos++] = c;
        ++menu->entrySize[row];
        if (menu->textDataPos >= LEGACY_TEXTDATA_SIZE)
            break;
    }
    menu->rowCount = (uint16)(row + 1);
    CloseFile(&info);
}

void Legacy::SetupTextMenu(TextMenu *menu, int32 rowCount)
{
    if (!menu)
        return;
    // Starts and sizes of the counted rows are not reset, so those rows show earlier contents
    // until SetTextMenuEntry fills them.
    menu->textDataPos = 0;
    menu->rowCount    = (uint16)(rowCount < 0 ? 0 : (rowCount > LEGACY_TEXTENTRY_SIZE ? LEGACY_TEXTENTRY_SIZE : rowCount));
}

void Legacy::AddTextMenuEntry(TextMenu *menu, const char *text)
{
    if (!menu || menu->rowCount >= LEGACY_TEXTENTRY_SIZE || menu->textDataPos < 0)
        return;
    const int32 row = menu->rowCount;
    menu->entryStart[row] = menu->textDataPos;
    WriteRow(menu, row, menu->textDataPos, text);
    // Advances by the characters actually stored. Once the array is full, a new row has size 0 and
    // draws nothing.
    menu->textDataPos += menu->entrySize[row];
    ++menu->rowCount;
}

void Legacy::SetTextMenuEntry(TextMenu *menu, const char *text, int32 row)
{
    if (!menu || row < 0 || row >= LEGACY_TEXTENTRY_SIZE || menu->textDataPos < 0)
        return;
    // The row moves to fresh space at the end of the text and its old characters stay behind
    // unused, so setting rows repeatedly uses up the array. rowCount does not change.
    menu->entryStart[row] = menu->textDataPos;
    WriteRow(menu, row, menu->textDataPos, text);
    menu->textDataPos += menu->entrySize[row];
}

void Legacy::EditTextMenuEntry(TextMenu *menu, const char *text, int32 row)
{
    if (!menu || row < 0 || row >= LEGACY_TEXTENTRY_SIZE || menu->entryStart[row] < 0)
        return;
    // The text is written in place, so it must not outgrow the row's room: with ABC and DEF stored
    // back to back, editing the first to WXYZ turns the second into ZEF.
    WriteRow(menu, row, menu->entryStart[row], text);
}

void Legacy::DrawTextMenu(TextMenu *menu, int32 x, int32 y)
{
    if (!menu)
        return;
    int32 first = 0, count = menu->rowCount;
    // A visible count of 0 means the whole menu, shown from row 0.
    if (menu->visibleRowCount) {
        first = menu->visibleRowOffset;
        count = menu->visibleRowCount;
    }
    else {
        menu->visibleRowOffset = 0;
    }

    const uint8 mode = menu->selectionCount;
    if (mode == 3) {
        // In mode 3 the second selection is worked out anew on each draw: the last highlighted row
        // at or above selection1, or -1 if there is none.
        menu->selection2 = -1;
        const int32 last = menu->selection1 < LEGACY_TEXTENTRY_SIZE ? menu->selection1 : LEGACY_TEXTENTRY_SIZE - 1;
        for (int32 r = 0; r <= last; ++r) {
            if (menu->entryHighlight[r])
                menu->selection2 = r;
        }
    }
    if (menu->alignment > 2 || mode < 1 || mode > 3)
        return;

    const int32 end = first + count < LEGACY_TEXTENTRY_SIZE ? first + count : LEGACY_TEXTENTRY_SIZE;
    for (int32 r = first; r < end; ++r) {
        const int64 size = RowSize(menu, r);
        const int64 rowY = (int64)y + glyphSize * (r - first);
        // For alignment 1, x is the right edge, and for 2 the centre: a row of 5 characters at x
        // 160 starts at 120 or 140.
        const int64 rowX = menu->alignment == 0 ? x : (menu->alignment == 1 ? x - glyphSize * size : x - (glyphSize / 2) * size);
        const bool highlighted = r == menu->selection1 || (mode == 2 && r == menu->selection2);
        DrawRowGlyphs<false>(menu, r, rowX, rowY, highlighted ? highlightShift : 0, INT32_MAX);
        // The row is drawn again with its last character left plain, so a row of 5 shows 4
        // highlighted glyphs.
        if (mode == 3 && r == menu->selection2 && r != menu->selection1)
            DrawRowGlyphs<false>(menu, r, rowX, rowY, highlightShift, RowSize(menu, r) - 1);
    }
}

void Legacy::DrawTextMenuEntry(TextMenu *menu, int32 row, int32 x, int32 y, int32 highlight)
{
    if (!menu)
        return;
    // Here x is the left edge for each alignment, except that a centred row with an odd number of
    // characters moves half a glyph, 4 pixels, to the left.
    const int64 left = menu->alignment == 2 && (RowSize(menu, row) & 1) ? (int64)x - glyphSize / 2 : x;
    DrawRowGlyphs<false>(menu, row, left, y, highlight, INT32_MAX);
}

void Legacy::DrawBlendedTextMenuEntry(TextMenu *menu, int32 row, int32 x, int32 y, int32 highlight)
{
    if (menu)
        DrawRowGlyphs<true>(menu, row, x, y, highlight, INT32_MAX);
}

void Legacy::DrawStageTextEntry(TextMenu *menu, int32 row, int32 x, int32 y, int32 highlight)
{
    // The highlight offset applies to all but the last character, as for the second selection in
    // mode 3 of DrawTextMenu.
    if (menu)
        DrawRowGlyphs<false>(menu, row, x, y, highlight, RowSize(menu, row) - 1);
}
