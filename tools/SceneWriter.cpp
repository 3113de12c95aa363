// The scene writer: scene files and the compressed blocks scene and tile data share.
#include "SceneWriter.hpp"

#include "core/Text.hpp"

#include <cstring>
#include <zlib.h>

namespace
{

void Put8(std::vector<uint8_t> &out, uint32_t v) { out.push_back((uint8_t)v); }
void Put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
void Put32BE(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 3; i >= 0; --i) out.push_back((uint8_t)(v >> (8 * i)));
}
void PutName(std::vector<uint8_t> &out, const std::string &name)
{
    size_t length = name.size() < 255 ? name.size() : 255;
    Put8(out, (uint32_t)length);
    out.insert(out.end(), name.begin(), name.begin() + length);
}
void PutBytes(std::vector<uint8_t> &out, const std::vector<uint8_t> &bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

} // namespace

std::vector<uint8_t> Zelk::MakeCompressedBlock(const std::vector<uint8_t> &data, const CompressedBlockOptions &options)
{
    uLongf packedSize = compressBound((uLong)data.size());
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, data.data(), (uLong)data.size(), options.zlibLevel);
    packed.resize(packedSize);
    if (options.corruptStream) {
        for (size_t i = 0; i < 2 && i < packed.size(); ++i) packed[i] = (uint8_t)~packed[i];
    }
    uint32_t lengthField = options.lengthField >= 0 ? (uint32_t)options.lengthField : (uint32_t)packed.size() + 4;
    if (options.cutStream > 0)
        packed.resize(packed.size() > (size_t)options.cutStream ? packed.size() - options.cutStream : 0);

    std::vector<uint8_t> out;
    Put32(out, lengthField);
    Put32BE(out, options.sizeField >= 0 ? (uint32_t)options.sizeField : (uint32_t)data.size());
    PutBytes(out, packed);
    return out;
}

std::vector<uint8_t> Zelk::NameDigest(const std::string &name)
{
    uint32_t hash[4];
    GenerateHashMD5(hash, name.c_str(), (int32_t)name.size());
    // Each word holds four digest bytes, first byte lowest.
    std::vector<uint8_t> digest;
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 4; ++b) digest.push_back((uint8_t)(hash[w] >> (8 * b)));
    }
    return digest;
}

uint32_t Zelk::SceneValueSize(uint8_t type)
{
    static const uint8_t sizes[VarColor + 1] = { 1, 2, 4, 1, 2, 4, 4, 4, 2, 8, 4, 4 };
    return type <= VarColor ? sizes[type] : 0;
}

std::vector<uint8_t> Zelk::MakeScene(const SceneDescription &scene)
{
    std::vector<uint8_t> out;
    Put32(out, scene.signature);
    for (int i = 0; i < 16; ++i) Put8(out, 0xA0 + i);
    std::string editor = scene.editorText.substr(0, 255);
    Put8(out, (uint32_t)editor.size());
    out.insert(out.end(), editor.begin(), editor.end());
    Put8(out, 0xEE);

    Put8(out, scene.layerCountField >= 0 ? (uint32_t)scene.layerCountField : (uint32_t)scene.layers.size());
    for (const SceneLayer &layer : scene.layers) {
        Put8(out, 0);
        PutName(out, layer.name);
        Put8(out, layer.type);
        Put8(out, layer.drawGroup);
        Put16(out, layer.xsize);
        Put16(out, layer.ysize);
        Put16(out, (uint16_t)layer.parallaxFactor);
        Put16(out, (uint16_t)layer.scrollSpeed);
        Put16(out, layer.bandCountField >= 0 ? (uint32_t)layer.bandCountField : (uint32_t)layer.bands.size());
        for (const SceneBand &band : layer.bands) {
            Put16(out, (uint16_t)band.parallaxFactor);
            Put16(out, (uint16_t)band.scrollSpeed);
            Put8(out, band.deform);
            Put8(out, band.unusedFlag);
        }
        PutBytes(out, MakeCompressedBlock(layer.lineScroll, layer.lineScrollBlock));
        std::vector<uint8_t> cells;
        for (uint16_t cell : layer.layout) Put16(cells, cell);
        PutBytes(out, MakeCompressedBlock(cells, layer.layoutBlock));
    }

    Put8(out, (uint32_t)scene.classes.size());
    for (const SceneClass &objectClass : scene.classes) {
        PutBytes(out, objectClass.digest.size() == 16 ? objectClass.digest : NameDigest(objectClass.name));
        Put8(out, objectClass.attributeCountField >= 0 ? (uint32_t)objectClass.attributeCountField
                                                       : (uint32_t)objectClass.attributes.size() + 1);
        for (const SceneAttribute &attribute : objectClass.attributes) {
            PutBytes(out, NameDigest(attribute.name));
            Put8(out, attribute.type);
        }
        Put16(out, (uint32_t)objectClass.entities.size());
        for (const SceneEntity &entity : objectClass.entities) {
            Put16(out, entity.slot);
            Put32(out, (uint32_t)entity.x);
            Put32(out, (uint32_t)entity.y);
            for (size_t a = 0; a < objectClass.attributes.size(); ++a) {
                SceneValue value = a < entity.values.size() ? entity.values[a] : SceneValue{};
                uint8_t type     = objectClass.attributes[a].type;
                switch (type) {
                    case VarString:
                        Put16(out, (uint32_t)value.text.size());
                        for (uint16_t unit : value.text) Put16(out, unit);
                        break;
                    case VarVector2:
                        Put32(out, (uint32_t)value.x);
                        Put32(out, (uint32_t)value.y);
                        break;
                    case VarFloat: {
                        uint32_t bits;
                        memcpy(&bits, &value.real, 4);
                        Put32(out, bits);
                        break;
                    }
                    default:
                        for (uint32_t b = 0; b < SceneValueSize(type); ++b) Put8(out, (uint32_t)(value.integer >> (8 * b)));
                        break;
                }
            }
        }
    }
    return out;
}
