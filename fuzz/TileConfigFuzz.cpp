// Tile configurations: the compressed block of collision records and the flipped copies built from it.
#include "FuzzSupport.hpp"
#include "TileConfigWriter.hpp"
#include "core/Types.hpp"
#include "scene/Scene.hpp"

#include <memory>

using namespace ZelkFuzz;

namespace
{

// Loads each input as a tile configuration from one fixed path. The seeds share a single
// description that is filled once and then altered step by step, so every change stays in force
// for later seeds until it is undone.
const char *const tileConfigPath = "Data/Stages/Fuzz/TileConfig.bin";

} // namespace

void ZelkFuzz::SetUpTarget() {}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    std::unique_ptr<TileConfigDescription> config(new TileConfigDescription);
    for (int32 p = 0; p < 2; ++p) {
        for (int32 t = 0; t < 1024; t += 3) {
            TileConfigTile &tile = config->tiles[p][t];
            for (int32 x = 0; x < 16; ++x) {
                tile.solid[x]   = (uint8)((t + x) % 5 != 0);
                // Heights run from 0 to 16; for t = 3, p = 0, x = 0 gives 21 % 17 = 4.
                tile.heights[x] = (uint8)((t * 7 + x * (p + 1)) % 17);
            }
            tile.ceiling    = (uint8)(t % 2);
            // The cast keeps the low byte, so tile 300 gets angle 44.
            tile.floorAngle = (uint8)t;
            tile.lWallAngle = (uint8)(t * 3);
            tile.rWallAngle = (uint8)(t * 5);
            tile.roofAngle  = (uint8)(0x80 + t);
            tile.flag       = (uint8)(t % 4);
        }
    }
    seeds.Add("sample", MakeTileConfig(*config));

    // A tile's fields come to 38 bytes, so 26611 bytes end 11 bytes into the record after the
    // 700th.
    config->recordBytes = 38 * 700 + 11;
    seeds.Add("short-records", MakeTileConfig(*config));

    config->recordBytes          = -1;
    config->block.sizeField      = 100;
    config->block.cutStream      = 40;
    seeds.Add("cut-stream", MakeTileConfig(*config));

    // Resets the size field and cut from the previous seed, leaving only the length bent.
    config->block = CompressedBlockOptions{};
    config->block.lengthField = 3;
    seeds.Add("bent-length", MakeTileConfig(*config));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ClearAllPools();
    WriteGameFile(tileConfigPath, data, size);
    LoadTileConfig(tileConfigPath);
}
