// The game configuration writer of the current generation: GameConfig.bin from its plain description.
#include "GameConfigWriter.hpp"

namespace
{

void Put8(std::vector<uint8_t> &out, uint8_t value) { out.push_back(value); }

// Low byte first, whatever the host's byte order: 0x1234 goes out as 34 12.
void Put16(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(value >> (8 * i)));
}

// One length byte, then the text without a terminator.
void PutString(std::vector<uint8_t> &out, const std::string &text)
{
    // The length has to fit the single byte before the text, so a 300-byte string is written as FF
    // and its first 255 bytes.
    size_t length = text.size() < 0xFF ? text.size() : 0xFF;
    out.push_back((uint8_t)length);
    out.insert(out.end(), text.begin(), text.begin() + (std::ptrdiff_t)length);
}

// Gives both the count byte and the bound of the loop that follows it, so the two agree even for a
// list that had to be cut.
template <typename T> size_t CountFor(const std::vector<T> &list) { return list.size() < 0xFF ? list.size() : 0xFF; }

} // namespace

// Appends the sections in file order with no offsets or padding between them, so a reader finds a
// section only by parsing those before it; moving one call shifts all that follows.
std::vector<uint8_t> Zelk::MakeGameConfig(const GameConfigDescription &config)
{
    std::vector<uint8_t> out;
    Put32(out, config.signature);
    PutString(out, config.title);
    PutString(out, config.subtitle);
    PutString(out, config.version);
    Put8(out, config.startCategory);
    Put16(out, config.startScene);

    size_t objectCount = CountFor(config.globalObjects);
    Put8(out, (uint8_t)objectCount);
    for (size_t o = 0; o < objectCount; ++o)
        PutString(out, config.globalObjects[o]);

    for (int b = 0; b < 8; ++b) {
        // The mask goes out even when it is 0, and it alone tells how many rows follow. A mask of
        // 0x0005 is followed by rows 0 and 2, 2 * 16 * 3 = 96 bytes.
        Put16(out, config.rowMasks[b]);
        for (int r = 0; r < 16; ++r) {
            if (!((config.rowMasks[b] >> r) & 1))
                continue;
            for (int c = 0; c < 16; ++c) {
                uint32_t colour = config.colours[b][r * 16 + c];
                Put8(out, (uint8_t)(colour >> 16));
                Put8(out, (uint8_t)(colour >> 8));
                Put8(out, (uint8_t)colour);
            }
        }
    }

    size_t sfxCount = CountFor(config.soundEffects);
    Put8(out, (uint8_t)sfxCount);
    for (size_t s = 0; s < sfxCount; ++s) {
        PutString(out, config.soundEffects[s].name);
        Put8(out, config.soundEffects[s].maxConcurrentPlays);
    }

    size_t categoryCount = CountFor(config.categories);
    // The total stands before the categories, so it is summed ahead of writing them, over the cut
    // lists. At most 255 * 255 = 65025 scenes are counted, which still fits the 16-bit field.
    uint32_t listed      = 0;
    for (size_t c = 0; c < categoryCount; ++c)
        listed += (uint32_t)CountFor(config.categories[c].scenes);
    Put16(out, (uint16_t)(config.totalSceneCount < 0 ? listed : (uint32_t)config.totalSceneCount));

    Put8(out, (uint8_t)categoryCount);
    for (size_t c = 0; c < categoryCount; ++c) {
        const GameConfigCategory &category = config.categories[c];
        PutString(out, category.name);
        size_t sceneCount = CountFor(category.scenes);
        Put8(out, (uint8_t)sceneCount);
        for (size_t s = 0; s < sceneCount; ++s) {
            PutString(out, category.scenes[s].name);
            PutString(out, category.scenes[s].folder);
            PutString(out, category.scenes[s].id);
            Put8(out, category.scenes[s].filter);
        }
    }

    size_t blockCount = CountFor(config.globalValues);
    Put8(out, (uint8_t)blockCount);
    for (size_t v = 0; v < blockCount; ++v) {
        const GameConfigValues &block = config.globalValues[v];
        Put32(out, (uint32_t)block.unused);
        // Only the count field can be overridden; the loop below still writes the values the block
        // really holds. The field is 64 bits wide in the description so that -1 stays free as a
        // marker beside the whole 32-bit range.
        Put32(out, (uint32_t)(block.valueCountField < 0 ? block.values.size() : (uint64_t)block.valueCountField));
        for (int32_t value : block.values)
            Put32(out, (uint32_t)value);
    }
    return out;
}
