#pragma once
// Writes a scene folder's stage configuration ("CFG\0", the load-global-objects flag, the scene's
// class names, eight palette banks of row masks and colours, the stage sound effects). Trailing
// bytes and a bent signature can be added for tests.

#include "scene/SceneFormats.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

struct StageConfigSoundEffect {
    std::string name; // under Data/SoundFX/
    uint8_t maxConcurrentPlays = 1;
};

struct StageConfigDescription {
    uint32_t signature      = Zelk::STAGECONFIG_SIGNATURE;
    uint8_t loadGlobalObjects = 1;
    std::vector<std::string> objects;
    // Per bank the rows written (bit r: row r) and all 256 colours as 0xRRGGBB; only the colours of
    // the rows written reach the file.
    uint16_t rowMasks[8]     = {};
    uint32_t colours[8][256] = {};
    std::vector<StageConfigSoundEffect> soundEffects;
    std::vector<uint8_t> trailing; // bytes after the sound effects
};

std::vector<uint8_t> MakeStageConfig(const StageConfigDescription &config);

} // namespace Zelk
