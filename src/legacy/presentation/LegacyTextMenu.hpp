#pragma once

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
// Legacy text menus: rows of 16-bit characters with highlights, selections, alignment and a visible
// window; the two menus scripts address as menu 0 and 1; their text files, row editing and drawing
// in the 8x8 menu font; and the v3 bitmap font. A menu holds at most 512 rows and 10240 characters:
// editing and loading stop there, and drawing reads no row or character past them.

namespace Zelk
{
namespace Legacy
{

#define LEGACY_TEXTDATA_SIZE  (0x2800) // characters of all rows of one menu
#define LEGACY_TEXTENTRY_SIZE (0x200)  // rows of one menu
#define LEGACY_TEXTMENU_COUNT (2)

struct TextMenu {
    uint16 textData[LEGACY_TEXTDATA_SIZE];
    int32 entryStart[LEGACY_TEXTENTRY_SIZE];
    int32 entrySize[LEGACY_TEXTENTRY_SIZE];
    uint8 entryHighlight[LEGACY_TEXTENTRY_SIZE];
    int32 textDataPos;
    int32 selection1;
    int32 selection2;
    uint16 rowCount;
    uint16 visibleRowCount;  // 0 = all rows
    uint16 visibleRowOffset;
    uint8 alignment;         // 0 left, 1 right, 2 centre
    uint8 selectionCount;    // selection mode 1, 2 or 3
};
static_assert(offsetof(TextMenu, entryStart) == 20480);
static_assert(offsetof(TextMenu, entryHighlight) == 24576);
static_assert(offsetof(TextMenu, textDataPos) == 25088);
static_assert(offsetof(TextMenu, rowCount) == 25100);
static_assert(offsetof(TextMenu, selectionCount) == 25107);
static_assert(sizeof(TextMenu) == 25108);

extern TextMenu gameMenu[LEGACY_TEXTMENU_COUNT];
// The sheet the menu and bitmap-text drawers read glyphs from.
extern int32 textMenuSurfaceNo;

// Empties the menu's text (textDataPos 0) and gives it rowCount rows, whose entries keep what they
// held until rewritten.
void SetupTextMenu(TextMenu *menu, int32 rowCount);
// Appends a row of the text's bytes, each widened to 16 bits with its sign (0x80 and above become
// 0xFF80 and above), not highlighted.
void AddTextMenuEntry(TextMenu *menu, const char *text);
// Row `row` becomes the text, appended after all the menu's characters (the old ones stay unused).
void SetTextMenuEntry(TextMenu *menu, const char *text, int32 row);
// Row `row` becomes the text, written over its own characters and on over whatever follows them.
void EditTextMenuEntry(TextMenu *menu, const char *text, int32 row);

// The menu in the 8x8 font: rows 8 pixels apart from y, aligned on x, glyph c at cell
// ((c & 15) * 8, (c >> 4) * 8) of the menu sheet, 128 pixels lower when highlighted. Selection mode
// 1 highlights selection1, 2 both selections, 3 selection1 with selection2 (the last highlighted
// row at or above selection1) drawn highlighted but for its last character; other modes draw
// nothing.
void DrawTextMenu(TextMenu *menu, int32 x, int32 y);
// One row at (x, y), each glyph `highlight` pixels lower on the sheet; a centred menu's odd-sized
// rows start 4 pixels further left.
void DrawTextMenuEntry(TextMenu *menu, int32 row, int32 x, int32 y, int32 highlight);
// The same blended 50 % and without the centring.
void DrawBlendedTextMenuEntry(TextMenu *menu, int32 row, int32 x, int32 y, int32 highlight);
// The same without the centring, the last glyph without the highlight.
void DrawStageTextEntry(TextMenu *menu, int32 row, int32 x, int32 y, int32 highlight);

namespace v3
{
// One glyph of the bitmap font: the character it stands for, its sheet rectangle, the offset of its
// top-left from the pen and the pen's advance.
struct FontCharacter {
    int32 id;
    int16 srcX;
    int16 srcY;
    int16 width;
    int16 height;
    int16 pivotX;
    int16 pivotY;
    int16 xAdvance;
};
static_assert(offsetof(FontCharacter, srcX) == 4);
static_assert(offsetof(FontCharacter, xAdvance) == 16);
static_assert(sizeof(FontCharacter) == 20);

#define LEGACY_FONTCHAR_COUNT (0x400)
extern FontCharacter fontCharacterList[LEGACY_FONTCHAR_COUNT];

// Replaces the menu's rows with a text file (UTF-16 little-endian after a first byte 0xFF, else one
// character per byte; CR ends a row, LF is dropped). With mapFlag set each character becomes the
// index of the first glyph standing for it (0 when none does). A file that cannot be opened leaves
// the menu as it was.
void LoadTextFile(TextMenu *menu, const char *filePath, uint8 mapFlag);
// Reads the 20-byte glyph records of a font file into the glyph table from entry 0 on (at most
// 1024); entries past the last record keep theirs.
void LoadFontFile(const char *filePath);
// Rows firstRow onward (rowCount of them, all the rest when negative) in the bitmap font, their
// characters glyph indices: each glyph scaled (512 = 1.0) about the pen, the pen advancing by the
// glyph's advance times the scale and rows spacing times the scale apart. An index past the glyph
// table draws nothing.
void DrawBitmapText(TextMenu *menu, int32 x, int32 y, int32 scale, int32 spacing, int32 firstRow, int32 rowCount);
} // namespace v3

namespace v4
{
// Replaces the menu's rows with a text file of one character per byte (CR ends a row, LF is
// dropped); a file that cannot be opened leaves the menu as it was.
void LoadTextFile(TextMenu *menu, const char *filePath);
} // namespace v4

} // namespace Legacy
} // namespace Zelk
