#pragma once
// Writes the game configuration file of the older generations (v3 and v4 layouts) from a plain
// description. Counts come from the lists (at most 255 each); strings longer than 255 bytes are cut.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Zelk
{

struct LegacyGameConfigScene {
    std::string folder;
    std::string id;
    std::string name;
    uint8_t unused = 0;
};

struct LegacyGameConfigDescription {
    int32_t generation = 4; // 3 or 4
    std::string title;
    std::string dataFolder = "Data"; // v3 only
    std::string description;
    uint32_t startColours[96] = {};  // v4 only: 0xRRGGBB for entries 0-95 of the active palette
    std::vector<std::pair<std::string, std::string>> objects; // type name, script path
    std::vector<std::pair<std::string, int32_t>> globals;
    std::vector<std::pair<std::string, std::string>> soundEffects; // name (v4 only), path
    std::vector<std::string> players;
    std::vector<LegacyGameConfigScene> stageLists[4]; // Presentation, Regular, Special, Bonus
};

std::vector<uint8_t> MakeLegacyGameConfig(const LegacyGameConfigDescription &config);

} // namespace Zelk
