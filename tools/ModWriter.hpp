#pragma once
// Writes the files of a mod folder the way the mod loader reads them: "modconfig.ini" of the mods
// folder, a mod's "mod.ini", and binary configuration files ("modConfig.cfg" and ".cfg" entries of
// ConfigFile) with every count and length bendable, so tests can build files whose counts run past
// their data.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FileWriter.hpp" // WriteTextToFile

namespace Zelk
{

// "[Mods]" and one "folder=y|n" line per mod, in order.
std::string MakeModConfigIni(const std::vector<std::pair<std::string, bool>> &mods);

// One "Key=Value" line per pair, outside any section, in order.
std::string MakeModIni(const std::vector<std::pair<std::string, std::string>> &keys);

struct CfgEntry {
    std::string key;
    bool isInteger = false;
    int32_t integer = 0;
    std::string text;
    int32_t keyLengthField = -1;  // the length written into the header (bits 0-6); -1 the true length
    int32_t textLengthField = -1; // -1 the true length
};

struct CfgCategory {
    std::string name;
    std::vector<CfgEntry> entries;
    int32_t entryCountField = -1; // -1 the true count
};

// Category count, then per category its name length, name, entry count and entries: a header byte
// (key length, bit 7 for an integer), the key, then a little-endian int32 or a length byte and text.
std::vector<uint8_t> MakeConfigCfg(const std::vector<CfgCategory> &categories, int32_t categoryCountField = -1);

} // namespace Zelk
