#pragma once
// The string-list files of Data/Strings/, loaded into a String above the data-file layer (the string
// functions themselves are in core/Text.hpp).

#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{

// Reads Data/Strings/<fileName> into `list`: UTF-16 after the mark FF FE, otherwise UTF-8 (a leading
// byte-order mark skipped), at most 65535 units. A file that cannot be opened leaves `list` as it was.
void LoadStringList(String *list, const char *fileName, uint32 ignored);

} // namespace Zelk
