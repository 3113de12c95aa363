#pragma once
// What the developer menu's pages share: the layout, the row colours, the rows of the main and options
// pages, confirm and back, moving the selection, and the 8-row window of the list pages.

#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "graphics/Drawing.hpp"

namespace Zelk
{

#define DEVMENU_BOX_COLOUR      (0x000080)
#define DEVMENU_TEXT_COLOUR     (0xF0F0F0) // titles and the selected row
#define DEVMENU_ROW_COLOUR      (0x808090) // rows not selected
#define DEVMENU_VALUE_COLOUR    (0xF0F080)
#define DEVMENU_WARNING_COLOUR  (0xF08080)
#define DEVMENU_WINDOW_ROWS     (8)
// The right end of the debug page's values, relative to the centre: 4 pixels inside the body box.
#define DEVMENU_VALUE_RIGHT     (124)

enum { DEVTEXT_LEFT = 0, DEVTEXT_RIGHT = 1, DEVTEXT_CENTRE = 2 };

// The first screen's centre, which every position of the pages is relative to.
inline int32 DevMenuCentreX() { return screens[0].center.x; }
inline int32 DevMenuCentreY() { return screens[0].center.y; }

// An opaque filled rectangle in screen pixels.
void DevMenu_DrawBox(int32 x, int32 y, int32 width, int32 height, uint32 colour);
// The title box and the body box; the title, when given, centred in the title box.
void DevMenu_DrawPage(const char *title);
inline uint32 DevMenu_RowColour(bool32 selected) { return selected ? DEVMENU_TEXT_COLOUR : DEVMENU_ROW_COLOUR; }

// The merged controller's confirm (the face button, or start) and back, with the confirm-button flip.
bool32 DevMenu_FacePressed();
bool32 DevMenu_ConfirmPressed();
bool32 DevMenu_BackPressed();

// Moves the selection over `count` rows by this frame's up and down (a press moves at once, a held
// direction every 8th frame), wrapping at both ends; an empty list keeps the selection at 0. With
// `scrolling` the 8-row window follows the selection.
void DevMenu_MoveSelection(int32 count, bool32 scrolling);

// Draws the rows of the 8-row window that show an entry of a `count`-entry list: row r shows entry
// scrollPos + r at y = cy - 28 + 8r, in the selected or the plain colour.
void DevMenu_DrawListWindow(int32 count, void (*drawRow)(int32 entry, int32 y, uint32 colour));

// A row of a page that leads somewhere: its label and what confirming it does.
struct DevMenuRow {
    const char *label;
    void (*confirm)();
};

// The rows of the main page and of the options page, in the order drawn. A page that goes back to
// one of them leaves the row named here selected.
enum DevMenuMainRows {
    MAINROW_RESUME,
    MAINROW_RESTART,
    MAINROW_STAGESELECT,
    MAINROW_OPTIONS,
    MAINROW_MODS,
    MAINROW_EXIT,
    MAINROW_COUNT,
};
enum DevMenuOptionsRows {
    OPTIONSROW_VIDEO,
    OPTIONSROW_AUDIO,
    OPTIONSROW_INPUT,
    OPTIONSROW_DEBUGFLAGS,
    OPTIONSROW_BACK,
    OPTIONSROW_COUNT,
};

// Switches to a page with its selection; the other fields are each page's own business.
inline void DevMenu_SetPage(void (*page)(), int32 selection)
{
    devMenu.state     = page;
    devMenu.selection = selection;
}

// The menu is left by a scene or stage load (Restart, a scene chosen): a waiting key binding is given
// up, and what the menu kept to give back on closing (a video's or image's screens, the channels it
// paused) is dropped, as the load replaces it.
void DevMenu_LeaveForLoad();

// Draws a text of at most `size` - 1 characters of a fixed-size field that need not be terminated.
void DevMenu_DrawField(const char *field, size_t size, int32 x, int32 y, int32 align, uint32 colour);

// The debug page's value column for a variable (at most 11 characters and the terminator) and its
// alignment: "Y" or "N" for booleans; otherwise a sign (or a blank) and the hexadecimal digits of the
// width (0-9 and A-F, most significant first); dashes for a variable that cannot be read.
void DevMenu_VariableText(const ViewableVariable &variable, char *text, int32 *align);

// The key-binding sequence of an input slot: starting keeps every key of the slot and sets the first
// button's key to -1 (the input layer binds the next key pressed to it); giving up (Back, the menu
// opened, closed or left for a load) puts every key of the slot back as it was before the sequence
// began, also the ones bound on the way. A finished sequence keeps its new keys.
void DevMenu_StartKeyCapture(int32 slot);
void DevMenu_CancelKeyCapture();

} // namespace Zelk
