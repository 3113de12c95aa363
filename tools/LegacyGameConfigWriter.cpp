// The legacy game configuration writer: GameConfig.bin in the v3 or the v4 layout.
#include "LegacyGameConfigWriter.hpp"

namespace
{

typedef std::vector<uint8_t> Bytes;

void PutText(Bytes &out, const std::string &text)
{
    size_t length = text.size() < 0xFF ? text.size() : 0xFF;
    out.push_back((uint8_t)length);
    out.insert(out.end(), text.begin(), text.begin() + (std::ptrdiff_t)length);
}

// Writes the count and returns it as the bound for the caller's loops. The limit of 255 also lets
// their uint8_t indices reach the bound and stop.
template <typename T> uint8_t PutCount(Bytes &out, const std::vector<T> &list)
{
    uint8_t count = (uint8_t)(list.size() < 0xFF ? list.size() : 0xFF);
    out.push_back(count);
    return count;
}

} // namespace

std::vector<uint8_t> Zelk::MakeLegacyGameConfig(const LegacyGameConfigDescription &config)
{
    // Any generation other than 3 gets the v4 layout.
    bool v3 = config.generation == 3;
    Bytes out;
    PutText(out, config.title);
    if (v3)
        PutText(out, config.dataFolder);
    PutText(out, config.description);
    if (!v3) {
        // A fixed 96 * 3 = 288 bytes without a count; a reader of v4 must expect them right after
        // the description.
        for (uint32_t colour : config.startColours) {
            out.push_back((uint8_t)(colour >> 16));
            out.push_back((uint8_t)(colour >> 8));
            out.push_back((uint8_t)colour);
        }
    }

    uint8_t objects = PutCount(out, config.objects);
    // All names come first and then all paths, not pairs, so the reader matches them by position.
    for (uint8_t o = 0; o < objects; ++o) PutText(out, config.objects[o].first);
    for (uint8_t o = 0; o < objects; ++o) PutText(out, config.objects[o].second);

    uint8_t globals = PutCount(out, config.globals);
    for (uint8_t g = 0; g < globals; ++g) {
        PutText(out, config.globals[g].first);
        uint32_t value = (uint32_t)config.globals[g].second;
        // v3 stores the value high byte first and v4 low byte first: 1 becomes 00 00 00 01 or 01
        // 00 00 00.
        for (int b = 0; b < 4; ++b) out.push_back((uint8_t)(value >> (v3 ? 24 - 8 * b : 8 * b)));
    }

    uint8_t sounds = PutCount(out, config.soundEffects);
    // v3 has no sound names, so there the count is followed directly by the paths.
    if (!v3) {
        for (uint8_t s = 0; s < sounds; ++s) PutText(out, config.soundEffects[s].first);
    }
    for (uint8_t s = 0; s < sounds; ++s) PutText(out, config.soundEffects[s].second);

    uint8_t players = PutCount(out, config.players);
    for (uint8_t p = 0; p < players; ++p) PutText(out, config.players[p]);

    // All four lists are written in array order, an empty one as a single zero byte, because the
    // reader tells them apart only by position.
    for (const std::vector<LegacyGameConfigScene> &list : config.stageLists) {
        uint8_t scenes = PutCount(out, list);
        for (uint8_t s = 0; s < scenes; ++s) {
            PutText(out, list[s].folder);
            PutText(out, list[s].id);
            PutText(out, list[s].name);
            out.push_back(list[s].unused);
        }
    }
    return out;
}
