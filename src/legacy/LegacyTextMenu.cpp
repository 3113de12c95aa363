// The two legacy text menus, and their row functions as stand-ins that change and draw nothing.

#include "Zelk.hpp"
#include "legacy/LegacyTextMenu.hpp"

using namespace Zelk;

Legacy::TextMenu Legacy::gameMenu[LEGACY_TEXTMENU_COUNT];
int32 Legacy::textMenuSurfaceNo = 0;

void Legacy::SetupTextMenu(TextMenu *menu, int32 rowCount) {}
void Legacy::AddTextMenuEntry(TextMenu *menu, const char *text) {}
void Legacy::EditTextMenuEntry(TextMenu *menu, const char *text, int32 rowID) {}
void Legacy::DrawTextMenu(TextMenu *menu, int32 x, int32 y) {}
void Legacy::v4::LoadTextFile(TextMenu *menu, const char *filePath) {}
