#pragma once
// Writes finished files to disk for the format writers' callers: the parent folders are created
// as needed.

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

// Writes the bytes to the path, creating its missing parent folders. False when the file cannot be
// written completely.
bool WriteBytesToFile(const std::string &path, const std::vector<uint8_t> &bytes);

// The same for text, written as it is.
bool WriteTextToFile(const std::string &path, const std::string &text);

} // namespace Zelk
