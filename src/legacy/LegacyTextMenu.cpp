// The two legacy text menus.

#include "Zelk.hpp"
#include "legacy/LegacyTextMenu.hpp"

using namespace Zelk;

Legacy::TextMenu Legacy::gameMenu[LEGACY_TEXTMENU_COUNT];
int32 Legacy::textMenuSurfaceNo = 0;
