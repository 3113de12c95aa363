// The stage configuration writer: a scene folder's StageConfig.bin.
#include "StageConfigWriter.hpp"

std::vector<uint8_t> Zelk::MakeStageConfig(const StageConfigDescription &config)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(config.signature >> (8 * i)));
    out.push_back(config.loadGlobalObjects);

    auto putName = [&out](const std::string &name) {
        size_t length = name.size() < 255 ? name.size() : 255;
        out.push_back((uint8_t)length);
        out.insert(out.end(), name.begin(), name.begin() + length);
    };

    size_t objects = config.objects.size() < 255 ? config.objects.size() : 255;
    out.push_back((uint8_t)objects);
    for (size_t o = 0; o < objects; ++o) putName(config.objects[o]);

    for (int b = 0; b < 8; ++b) {
        out.push_back((uint8_t)config.rowMasks[b]);
        out.push_back((uint8_t)(config.rowMasks[b] >> 8));
        for (int r = 0; r < 16; ++r) {
            if (!(config.rowMasks[b] & (1 << r)))
                continue;
            for (int c = 0; c < 16; ++c) {
                uint32_t colour = config.colours[b][r * 16 + c];
                out.push_back((uint8_t)(colour >> 16));
                out.push_back((uint8_t)(colour >> 8));
                out.push_back((uint8_t)colour);
            }
        }
    }

    size_t sounds = config.soundEffects.size() < 255 ? config.soundEffects.size() : 255;
    out.push_back((uint8_t)sounds);
    for (size_t s = 0; s < sounds; ++s) {
        putName(config.soundEffects[s].name);
        out.push_back(config.soundEffects[s].maxConcurrentPlays);
    }
    out.insert(out.end(), config.trailing.begin(), config.trailing.end());
    return out;
}
