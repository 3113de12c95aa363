#pragma once
// Writes the current generation's game configuration file ("CFG\0", names, start scene, global classes,
// palette banks, sound effects, scene list, global values) from a plain description. Counts are taken
// from the lists unless a test asks for a different number to be written, so that files whose counts
// disagree with their data can be built as well.

#include "core/GameConfigFormat.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

struct GameConfigScene {
    std::string name;
    std::string folder;
    std::string id;
    uint8_t filter = 1;
};

struct GameConfigCategory {
    std::string name;
    std::vector<GameConfigScene> scenes;
};

struct GameConfigSoundEffect {
    std::string name; // under Data/SoundFX/
    uint8_t maxConcurrentPlays = 1;
};

struct GameConfigValues {
    int32_t unused = 0;
    std::vector<int32_t> values;
    int64_t valueCountField = -1; // the count written; -1 writes the number of values
};

struct GameConfigDescription {
    uint32_t signature = GAMECONFIG_SIGNATURE;
    std::string title;
    std::string subtitle;
    std::string version;
    uint8_t startCategory = 0;
    uint16_t startScene   = 0;
    std::vector<std::string> globalObjects;
    // Per bank the rows written (bit r: row r) and all 256 colours as 0xRRGGBB; only the colours of
    // the rows written reach the file.
    uint16_t rowMasks[8] = {};
    uint32_t colours[8][256] = {};
    std::vector<GameConfigSoundEffect> soundEffects;
    int32_t totalSceneCount = -1; // the scene count written; -1 writes the number of scenes listed
    std::vector<GameConfigCategory> categories;
    std::vector<GameConfigValues> globalValues;
};

// The whole file. Strings longer than 255 bytes and lists longer than their count field are cut to fit.
std::vector<uint8_t> MakeGameConfig(const GameConfigDescription &config);

} // namespace Zelk
