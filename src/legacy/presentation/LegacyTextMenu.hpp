#pragma once
// Legacy text menus: rows of 16-bit characters with highlights, selections, alignment and a visible
// window; the two menus scripts address as menu 0 and 1; their text files, row editing and drawing
// in the 8x8 menu font (the v3 bitmap font is v3's own). A menu holds at most 512 rows and 10240
// characters: editing and loading stop there, and drawing reads no row or character past them.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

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

// The characters of a row that lie inside the menu's text, as [*start, *start + *count).
bool TextMenuRowText(const TextMenu *menu, int32 row, int32 *start, int32 *count);
// Replaces the menu's rows with a text file (CR ends a row, LF is dropped): one character per byte,
// or with wideText UTF-16 little-endian after a first byte 0xFF. Each character goes through
// mapCharacter when one is given. A file that cannot be opened leaves the menu as it was.
void LoadTextMenuFile(TextMenu *menu, const char *filePath, bool wideText, uint16 (*mapCharacter)(uint16 c));

} // namespace Legacy
} // namespace Zelk
