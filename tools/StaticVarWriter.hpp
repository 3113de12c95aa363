#pragma once
// Writes static variable files ("OBJ\0", then one entry per variable: a type byte whose bit 7 says that
// values follow, the element count, and with values their count and the values). Every field can be
// bent, so tests can build files with wrong signatures, unknown type codes and values cut short.

#include "scene/SceneFormats.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

struct StaticVarEntry {
    uint8_t type   = 0; // the type code, 0-127
    uint32_t count = 0; // elements of the variable
    bool withValues = false;
    // Each value is written in the element size of the type code (1, 2 or 4 bytes for codes 0-6; 8,
    // 8, 16, 32, 8 and 18 for codes 7-12, which take no values, and 1 for any other code).
    std::vector<uint64_t> values;
    int64_t valueCountField = -1; // the value count written; -1 writes values.size()
};

// The element size of a type code as the file lays values out.
uint32_t StaticVarElementSize(uint8_t type);

// The whole file. `signature` replaces the four signature bytes.
std::vector<uint8_t> MakeStaticVarFile(const std::vector<StaticVarEntry> &entries, const std::string &signature = std::string(Zelk::STATICOBJECT_SIGNATURE, sizeof(Zelk::STATICOBJECT_SIGNATURE)));

// "Data/Objects/Static/<32 digits>.bin": the 16 bytes of the name hash in memory order, each byte
// as two upper-case hexadecimal digits, low nibble first.
std::string StaticVarFilePath(const uint32_t hash[4]);
// The same for a class name (its MD5).
std::string StaticVarFilePathFor(const char *className);

} // namespace Zelk
