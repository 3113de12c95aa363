#pragma once
// Writes a scene folder's tile configuration ("TIL\0", then one compressed block holding, for each
// of the two collision planes, 1024 tile records of 38 bytes: 16 column heights, 16 solid flags, the
// ceiling flag, four angles and the flag byte).

#include "SceneWriter.hpp"

#include "scene/SceneFormats.hpp"

#include <cstdint>
#include <vector>

namespace Zelk
{

struct TileConfigTile {
    uint8_t heights[16] = {};
    uint8_t solid[16]   = {};
    uint8_t ceiling     = 0;
    uint8_t floorAngle  = 0;
    uint8_t lWallAngle  = 0;
    uint8_t rWallAngle  = 0;
    uint8_t roofAngle   = 0;
    uint8_t flag        = 0;
};

struct TileConfigDescription {
    uint32_t signature = Zelk::TILECONFIG_SIGNATURE;
    TileConfigTile tiles[2][1024];
    int32_t recordBytes = -1; // bytes of the record data put in the block; -1: all 77,824
    CompressedBlockOptions block;
};

// The 77,824 bytes of record data.
std::vector<uint8_t> TileConfigRecords(const TileConfigDescription &config);
std::vector<uint8_t> MakeTileConfig(const TileConfigDescription &config);

} // namespace Zelk
