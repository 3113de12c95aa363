#pragma once
// Writes finished files to disk for the format writers' callers: the parent folders are created
// as needed.

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

// Writes the bytes to the path, creating its missing parent folders. The file is written whole or not
// at all: after a failure (false) the path holds what it held before and no temporary is left.
bool WriteBytesToFile(const std::string &path, const std::vector<uint8_t> &bytes);

// The same for text, written as it is.
bool WriteTextToFile(const std::string &path, const std::string &text);

} // namespace Zelk
