#pragma once
// Writes the animation files and palette files of the older generations from plain descriptions.
// Counts come from the lists (at most 255 each); names longer than 255 bytes are cut.

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

struct LegacyAnimationFrame {
    uint8_t sheet  = 0; // position in the file's sheet list
    uint8_t hitbox = 0;
    uint8_t x = 0, y = 0, width = 0, height = 0;
    int8_t pivotX = 0, pivotY = 0;
};

struct LegacyAnimation {
    std::string name;
    uint8_t speed         = 0;
    uint8_t loopPoint     = 0;
    uint8_t rotationStyle = 0;
    std::vector<LegacyAnimationFrame> frames; // for style 3: the frames, then their rotated forms
};

// Eight boxes: left, top, right, bottom each.
struct LegacyHitboxSet {
    int8_t boxes[8][4] = {};
};

struct LegacyAnimationDescription {
    std::vector<std::string> sheets; // below Data/Sprites/
    std::vector<LegacyAnimation> animations;
    std::vector<LegacyHitboxSet> hitboxes;
};

std::vector<uint8_t> MakeLegacyAnimation(const LegacyAnimationDescription &file);

// Raw colours 0xRRGGBB, three bytes each.
std::vector<uint8_t> MakeLegacyPalette(const std::vector<uint32_t> &colours);

} // namespace Zelk
