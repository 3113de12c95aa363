// The legacy stage writers: StageConfig.bin, acts, Backgrounds.bin, 128x128Tiles.bin and CollisionMasks.bin.
#include "LegacyStageWriter.hpp"

namespace
{

typedef std::vector<uint8_t> Bytes;

void PutString(Bytes &out, const std::string &text)
{
    size_t length = text.size() < 255 ? text.size() : 255;
    out.push_back((uint8_t)length);
    out.insert(out.end(), text.begin(), text.begin() + length);
}

// 0x0123 goes out as 01 23 when bigEndian is set and as 23 01 otherwise. The callers set it for v3
// files.
void PutU16(Bytes &out, uint16_t value, bool bigEndian)
{
    if (bigEndian) {
        out.push_back((uint8_t)(value >> 8));
        out.push_back((uint8_t)value);
    }
    else {
        out.push_back((uint8_t)value);
        out.push_back((uint8_t)(value >> 8));
    }
}

// Always low byte first; only the v4 entity records use it. The unsigned cast keeps the bits of
// negative values, so -2 becomes FE FF FF FF.
void PutI32(Bytes &out, int32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)((uint32_t)value >> (8 * i)));
}

void PutColour(Bytes &out, uint32_t colour)
{
    out.push_back((uint8_t)(colour >> 16));
    out.push_back((uint8_t)(colour >> 8));
    out.push_back((uint8_t)colour);
}

template <typename T> size_t Count255(const std::vector<T> &list) { return list.size() < 255 ? list.size() : 255; }

// Writes exactly `count` entries whatever the list holds: missing ones become chunk 0 and surplus
// ones are dropped, so the data matches the size written before it.
void PutChunks(Bytes &out, const std::vector<uint16_t> &chunks, size_t count, bool bigEndian)
{
    for (size_t i = 0; i < count; ++i) PutU16(out, i < chunks.size() ? chunks[i] : 0, bigEndian);
}

// One count byte, then four bytes per entry; only the factor depends on the byte order.
void PutParallax(Bytes &out, const std::vector<Zelk::LegacyParallaxEntry> &entries, bool bigEndian)
{
    size_t count = Count255(entries);
    out.push_back((uint8_t)count);
    for (size_t i = 0; i < count; ++i) {
        PutU16(out, entries[i].parallaxFactor, bigEndian);
        out.push_back(entries[i].speed);
        out.push_back(entries[i].deform);
    }
}

} // namespace

// Both generations share the opening flag and the colours, which carry no count, and differ in the
// order of the two lists after them.
std::vector<uint8_t> Zelk::MakeLegacyStageConfig(const LegacyStageConfigDescription &config)
{
    Bytes out;
    out.push_back(config.loadGlobalScripts);
    for (uint32_t colour : config.colours) PutColour(out, colour);

    // Names first, then script paths, both under the one count.
    auto putObjects = [&]() {
        size_t count = Count255(config.objects);
        out.push_back((uint8_t)count);
        for (size_t o = 0; o < count; ++o) PutString(out, config.objects[o].first);
        for (size_t o = 0; o < count; ++o) PutString(out, config.objects[o].second);
    };
    // The name list exists only outside v3; the paths are written for either generation.
    auto putSounds = [&]() {
        size_t count = Count255(config.soundEffects);
        out.push_back((uint8_t)count);
        if (config.generation != 3) {
            for (size_t s = 0; s < count; ++s) PutString(out, config.soundEffects[s].first);
        }
        for (size_t s = 0; s < count; ++s) PutString(out, config.soundEffects[s].second);
    };

    // The order is part of the format: neither list is tagged, so swapping them would make a
    // reader take sounds for objects.
    if (config.generation == 3) {
        putObjects();
        putSounds();
    }
    else {
        putSounds();
        putObjects();
    }
    return out;
}

// The width in the file of the attribute that mask bit `bit` announces. The stored data has no
// lengths, so these widths must match the reader's or the rest of the entity list is misread.
int32_t Zelk::LegacyActAttributeSize(int32_t bit)
{
    switch (bit) {
        case 0:
        case 2:
        case 3:
        case 8:
        case 11:
        case 12:
        case 13:
        case 14: return 4;
        default: return 1;
    }
}

// Writes the title, layer settings and size, then the chunk layout, then the entities. v3 adds a
// list of type names before the entities and stores its 16-bit numbers high byte first.
std::vector<uint8_t> Zelk::MakeLegacyAct(const LegacyActDescription &act)
{
    bool v3 = act.generation == 3;
    Bytes out;
    PutString(out, act.title);
    out.insert(out.end(), act.activeLayers, act.activeLayers + 4);
    out.push_back(act.midPoint);
    out.push_back(act.width);
    // v4 gives width and height two bytes each, low byte first; the zero is the high byte.
    if (!v3)
        out.push_back(0);
    out.push_back(act.height);
    if (!v3)
        out.push_back(0);
    PutChunks(out, act.layout, (size_t)act.width * act.height, v3);

    if (v3) {
        size_t names = Count255(act.typeNames);
        out.push_back((uint8_t)names);
        for (size_t n = 0; n < names; ++n) PutString(out, act.typeNames[n]);
    }

    // The count field has 16 bits, so entities past 65535 are left out.
    size_t count = act.entities.size() < 0xFFFF ? act.entities.size() : 0xFFFF;
    PutU16(out, (uint16_t)count, v3);
    for (size_t e = 0; e < count; ++e) {
        const LegacyActEntity &entity = act.entities[e];
        // A v3 entity is 6 bytes, with positions cut to their low 16 bits and neither mask nor
        // attributes.
        if (v3) {
            out.push_back(entity.type);
            out.push_back(entity.propertyValue);
            PutU16(out, (uint16_t)entity.xpos, true);
            PutU16(out, (uint16_t)entity.ypos, true);
            continue;
        }
        // Bit 15 has no attribute and is dropped, so the mask written names exactly what the loop
        // below appends.
        PutU16(out, entity.mask & 0x7FFF, false);
        out.push_back(entity.type);
        out.push_back(entity.propertyValue);
        PutI32(out, entity.xpos);
        PutI32(out, entity.ypos);
        // Attributes follow in rising bit order, and only those whose bit is set. A mask of 0x0003
        // adds four bytes for bit 0 and one for bit 1, 17 bytes in all with the fixed 12.
        for (int32_t bit = 0; bit < 15; ++bit) {
            if (!(entity.mask & (1 << bit)))
                continue;
            if (LegacyActAttributeSize(bit) == 4)
                PutI32(out, entity.attributes[bit]);
            else
                out.push_back((uint8_t)entity.attributes[bit]);
        }
    }
    return out;
}

// Run-length codes the entries and appends them to `out`. After a failure `out` may already hold
// part of the data, so the caller must discard it.
bool Zelk::EncodeLegacyLineScroll(const std::vector<uint8_t> &entries, std::vector<uint8_t> *out)
{
    for (size_t i = 0; i < entries.size();) {
        uint8_t value = entries[i];
        // FF opens a run or the end mark, so it cannot stand as a plain value.
        if (value == 0xFF)
            return false;
        // Runs stop at 254 because the stored number is the length plus one and must fit a byte.
        size_t run = 1;
        while (i + run < entries.size() && entries[i + run] == value && run < 254) ++run;
        // A run record takes three bytes, so shorter runs are cheaper as plain values. 300 entries
        // of 5 become FF 05 FF for 254 of them and FF 05 2F for the other 46.
        if (run >= 3) {
            out->push_back(0xFF);
            out->push_back(value);
            out->push_back((uint8_t)(run + 1));
        }
        else {
            out->insert(out->end(), run, value);
        }
        i += run;
    }
    // A run of the value FF is impossible, which is what makes this pair a distinct end mark.
    // Empty input writes only this.
    out->push_back(0xFF);
    out->push_back(0xFF);
    return true;
}

// Builds the file in a local buffer and hands it over at the end, so `out` keeps its contents when
// a layer cannot be coded.
bool Zelk::MakeLegacyBackgrounds(const LegacyBackgroundDescription &backgrounds, std::vector<uint8_t> *out, std::string *error)
{
    bool v3 = backgrounds.generation == 3;
    Bytes bytes;
    size_t layers = Count255(backgrounds.layers);
    bytes.push_back((uint8_t)layers);
    PutParallax(bytes, backgrounds.hParallax, v3);
    PutParallax(bytes, backgrounds.vParallax, v3);

    for (size_t l = 0; l < layers; ++l) {
        const LegacyBackgroundLayer &layer = backgrounds.layers[l];
        bytes.push_back(layer.xsize);
        if (!v3)
            bytes.push_back(0);
        bytes.push_back(layer.ysize);
        if (!v3)
            bytes.push_back(0);
        bytes.push_back(layer.type);
        PutU16(bytes, layer.parallaxFactor, v3);
        bytes.push_back(layer.speed);
        // The line scroll has no length field; its end mark tells the reader where the chunks
        // begin. `error` may be null, and the message counts layers from 1.
        if (!EncodeLegacyLineScroll(layer.lineScroll, &bytes)) {
            if (error)
                *error = "layer " + std::to_string(l + 1) + ": a line scroll entry of 255 cannot be written";
            return false;
        }
        PutChunks(bytes, layer.chunks, (size_t)layer.xsize * layer.ysize, v3);
    }
    *out = bytes;
    return true;
}

// The file has a fixed size of 0x8000 * 3 = 98304 bytes; tiles missing from the list take the
// default values and extra ones are ignored.
std::vector<uint8_t> Zelk::MakeLegacyChunks(const std::vector<LegacyChunkTile> &tiles)
{
    const size_t count = 0x8000;
    Bytes out;
    out.reserve(count * 3);
    for (size_t e = 0; e < count; ++e) {
        LegacyChunkTile tile = e < tiles.size() ? tiles[e] : LegacyChunkTile();
        // The first byte packs the plane, the direction and the top two bits of the 10-bit index.
        // Index 0x123 with direction 1, plane 1 and collision 1 and 2 gives 15 23 12.
        out.push_back((uint8_t)(((tile.tileIndex >> 8) & 0x03) | ((tile.direction & 0x03) << 2) | ((tile.visualPlane & 0x03) << 4)));
        out.push_back((uint8_t)tile.tileIndex);
        out.push_back((uint8_t)(((tile.collision[0] & 0x0F) << 4) | (tile.collision[1] & 0x0F)));
    }
    return out;
}

std::vector<uint8_t> Zelk::MakeLegacyCollisionMasks(const std::vector<LegacyCollisionRecord> &records)
{
    // 2048 records of 15 bytes: one of flags, four of angles, eight of heights and two of solid
    // bits.
    const size_t count = 0x400 * 2;
    Bytes out;
    out.reserve(count * 15);
    for (size_t r = 0; r < count; ++r) {
        LegacyCollisionRecord record = r < records.size() ? records[r] : LegacyCollisionRecord();
        out.push_back((uint8_t)((record.roofHeights ? 0x10 : 0x00) | (record.flags & 0x0F)));
        for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(record.angles >> (8 * i)));
        // Two 4-bit heights share a byte, the even one in the upper half: 3 and 10 give 3A.
        for (int k = 0; k < 8; ++k) out.push_back((uint8_t)(((record.heights[2 * k] & 0x0F) << 4) | (record.heights[2 * k + 1] & 0x0F)));
        // High byte first, unlike the angles above, which go out low byte first.
        out.push_back((uint8_t)(record.solid >> 8));
        out.push_back((uint8_t)record.solid);
    }
    return out;
}
