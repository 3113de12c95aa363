#pragma once
// Writes the stage files of the older generations from plain descriptions: StageConfig.bin, the act
// file, Backgrounds.bin (line scroll run-length coded), 128x128Tiles.bin and CollisionMasks.bin. v3
// files store 16-bit values big-endian, v4 files little-endian. Counts come from the lists (at most
// 255, entity counts 65535); strings longer than 255 bytes are cut.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Zelk
{

struct LegacyStageConfigDescription {
    int32_t generation        = 4; // 3 or 4
    uint8_t loadGlobalScripts = 0;
    uint32_t colours[32]      = {};                            // 0xRRGGBB for active palette entries 96-127
    std::vector<std::pair<std::string, std::string>> objects;   // type name, script path
    std::vector<std::pair<std::string, std::string>> soundEffects; // name (v4 only), path
};

std::vector<uint8_t> MakeLegacyStageConfig(const LegacyStageConfigDescription &config);

struct LegacyActEntity {
    uint8_t type          = 0;
    uint8_t propertyValue = 0;
    int32_t xpos          = 0; // v3: pixels (16 bits); v4: 16.16
    int32_t ypos          = 0;
    // v4 only: the attributes whose bits are set, in bit order (bits 0-14).
    uint16_t mask           = 0;
    int32_t attributes[15]  = {};
};

struct LegacyActDescription {
    int32_t generation = 4;
    std::string title;
    uint8_t activeLayers[4] = { 0, 9, 9, 9 };
    uint8_t midPoint        = 3;
    uint8_t width           = 1; // chunks
    uint8_t height          = 1;
    std::vector<uint16_t> layout;       // height * width chunk indices, row by row (missing ones 0)
    std::vector<std::string> typeNames; // v3 only; the loader skips them
    std::vector<LegacyActEntity> entities;
};

std::vector<uint8_t> MakeLegacyAct(const LegacyActDescription &act);

// Bytes of one v4 entity attribute (0-14): 4 for the 32-bit ones, 1 for the others.
int32_t LegacyActAttributeSize(int32_t bit);

struct LegacyParallaxEntry {
    uint16_t parallaxFactor = 0x100;
    uint8_t speed           = 0;
    uint8_t deform          = 0;
};

struct LegacyBackgroundLayer {
    uint8_t xsize = 1;
    uint8_t ysize = 1;
    uint8_t type  = 1;
    uint16_t parallaxFactor = 0x100;
    uint8_t speed = 0;
    std::vector<uint8_t> lineScroll; // one parallax entry per line; 255 cannot be written
    std::vector<uint16_t> chunks;    // ysize * xsize, row by row (missing ones 0)
};

struct LegacyBackgroundDescription {
    int32_t generation = 4;
    std::vector<LegacyParallaxEntry> hParallax;
    std::vector<LegacyParallaxEntry> vParallax;
    std::vector<LegacyBackgroundLayer> layers;
};

// False, with the reason in `error`, when a line scroll holds the value 255 (the code's marker).
bool MakeLegacyBackgrounds(const LegacyBackgroundDescription &backgrounds, std::vector<uint8_t> *out, std::string *error);

// The run-length code of one line scroll table, its end marker included: runs of three or more
// equal entries become FF v n (v written n - 1 times), everything else stays a literal byte.
bool EncodeLegacyLineScroll(const std::vector<uint8_t> &entries, std::vector<uint8_t> *out);

struct LegacyChunkTile {
    uint16_t tileIndex   = 0; // 0-1023
    uint8_t direction    = 0; // 0-3
    uint8_t visualPlane  = 0; // 0-3
    uint8_t collision[2] = {}; // per plane 0-15
};

// 512 chunks of 64 tiles; a shorter list is padded with empty tiles.
std::vector<uint8_t> MakeLegacyChunks(const std::vector<LegacyChunkTile> &tiles);

struct LegacyCollisionRecord {
    bool roofHeights    = false; // the heights are roof heights (else floor heights)
    uint8_t flags       = 0;     // 0-15
    uint32_t angles     = 0;     // bytes: floor, left wall, right wall, roof
    uint8_t heights[16] = {};    // 0-15 per column
    uint16_t solid      = 0;     // bit c: column c has a surface
};

// 1024 tiles, plane 0 then plane 1 for each; a shorter list is padded with empty records. Entry
// t * 2 + p is tile t in plane p.
std::vector<uint8_t> MakeLegacyCollisionMasks(const std::vector<LegacyCollisionRecord> &records);

} // namespace Zelk
