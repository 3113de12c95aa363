// The tile configuration writer: a scene folder's TileConfig.bin with both collision planes.
#include "TileConfigWriter.hpp"

#include <cstring>

// Flattens the collision tiles of both planes into 38-byte records, then wraps them as a signature
// and one compressed block. All of plane 0 comes first, so tile t of plane p starts at byte (p *
// 1024 + t) * 38.
std::vector<uint8_t> Zelk::TileConfigRecords(const TileConfigDescription &config)
{
    std::vector<uint8_t> data;
    for (int p = 0; p < 2; ++p) {
        for (int t = 0; t < 1024; ++t) {
            const TileConfigTile &tile = config.tiles[p][t];
            data.insert(data.end(), tile.heights, tile.heights + 16);
            data.insert(data.end(), tile.solid, tile.solid + 16);
            data.push_back(tile.ceiling);
            data.push_back(tile.floorAngle);
            data.push_back(tile.lWallAngle);
            data.push_back(tile.rWallAngle);
            data.push_back(tile.roofAngle);
            data.push_back(tile.flag);
        }
    }
    return data;
}

std::vector<uint8_t> Zelk::MakeTileConfig(const TileConfigDescription &config)
{
    std::vector<uint8_t> data = TileConfigRecords(config);
    // The cut may fall inside a record: 100 keeps two records and 24 bytes of the third. A
    // negative or larger count keeps everything.
    if (config.recordBytes >= 0 && (size_t)config.recordBytes < data.size())
        data.resize((size_t)config.recordBytes);

    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(config.signature >> (8 * i)));
    std::vector<uint8_t> block = MakeCompressedBlock(data, config.block);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}
