#pragma once
// Writes sprite animation files the way the animation loader reads them: the "SPR" signature, the
// declared frame total, the sheet names, the hitbox type names, then each animation with its frames.
// Every count the file declares can be bent away from the lists it describes, so that tests can build
// the malformed files the loader must refuse or clip.

#include "graphics/GraphicsFormats.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

struct SpriteBoxSource {
    int16_t left   = 0;
    int16_t top    = 0;
    int16_t right  = 0;
    int16_t bottom = 0;
};

struct SpriteFrameSource {
    uint8_t sheetIndex   = 0;
    int16_t duration     = 0;
    uint16_t unicodeChar = 0;
    int16_t sprX         = 0;
    int16_t sprY         = 0;
    int16_t width        = 0;
    int16_t height       = 0;
    int16_t pivotX       = 0;
    int16_t pivotY       = 0;
    // One box per hitbox type of the file: missing boxes are written as zeros, extra ones dropped.
    std::vector<SpriteBoxSource> hitboxes;
};

struct SpriteAnimationSource {
    std::string name;
    int16_t speed         = 0;
    uint8_t loopIndex     = 0;
    uint8_t rotationStyle = 0;
    std::vector<SpriteFrameSource> frames;
    int32_t frameCountField = -1; // the frame count written; -1 writes frames.size()
};

struct SpriteAnimationFileSource {
    std::vector<std::string> sheets;
    std::vector<std::string> hitboxTypes;
    std::vector<SpriteAnimationSource> animations;

    // Declared values; -1 writes the true value (the sum of all frames, the list sizes). A count bent
    // upwards writes only the records the lists hold, so the file then ends early.
    int64_t totalFramesField   = -1;
    int32_t sheetCountField    = -1;
    int32_t hitboxCountField   = -1;
    int32_t animCountField     = -1;
    std::string signature      = std::string(Zelk::SPRITEANIMATION_SIGNATURE, sizeof(Zelk::SPRITEANIMATION_SIGNATURE));
};

// The whole file. False, with the reason in `error`, when a name is longer than 255 bytes or a
// declared value does not fit its field.
bool BuildSpriteAnimationFile(std::vector<uint8_t> *file, const SpriteAnimationFileSource &source, std::string *error);

// Builds the file and writes it to the path, creating missing parent folders.
bool WriteSpriteAnimationFile(const std::string &path, const SpriteAnimationFileSource &source, std::string *error);

} // namespace Zelk
