// The v4 text menus: text files of one character per byte.

#include "core/Types.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

void Legacy::v4::LoadTextFile(TextMenu *menu, const char *filePath) { LoadTextMenuFile(menu, filePath, false, nullptr); }
