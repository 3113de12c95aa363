#pragma once

#include "legacy/Legacy.hpp"
// Legacy text menus: rows of 16-bit characters with highlights, selections, alignment and a visible
// window; the two menus scripts address as menu 0 and 1.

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

// Menu rows: set up with a visible row count, add or replace a row of text, draw the menu at x, y.
// Stand-ins: no row is added, replaced or drawn.
void SetupTextMenu(TextMenu *menu, int32 rowCount);
void AddTextMenuEntry(TextMenu *menu, const char *text);
void EditTextMenuEntry(TextMenu *menu, const char *text, int32 rowID);
void DrawTextMenu(TextMenu *menu, int32 x, int32 y);

namespace v4
{
// The rows of a text file. Stand-in: reads nothing.
void LoadTextFile(TextMenu *menu, const char *filePath);
} // namespace v4

} // namespace Legacy
} // namespace Zelk
