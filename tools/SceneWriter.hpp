#pragma once
// Writes scene files ("SCN\0", the editor's bytes, tile layers, then the placed entities grouped by
// class with their attribute values) and the compressed blocks that scene and tile data share:
// uint32 little-endian (compressed length + 4), uint32 big-endian (decompressed length), a zlib
// stream. Counts come from the lists unless a test asks for another number, and blocks can be bent
// (wrong length fields, cut or corrupt streams), so that broken files can be built as well.

#include "scene/SceneFormats.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

struct CompressedBlockOptions {
    int64_t lengthField = -1; // the first word written; -1: compressed length + 4
    int64_t sizeField   = -1; // the second word written; -1: the data's length
    int32_t cutStream   = 0;  // bytes dropped from the end of the zlib stream (the length field still counts them)
    bool corruptStream  = false; // the stream's two-byte header is inverted, so no byte of it decodes
    int32_t zlibLevel   = 6;
};

std::vector<uint8_t> MakeCompressedBlock(const std::vector<uint8_t> &data, const CompressedBlockOptions &options = {});

// The 16 bytes of the MD5 of a name, in digest order.
std::vector<uint8_t> NameDigest(const std::string &name);

struct SceneBand {
    int16_t parallaxFactor = 0x100;
    int16_t scrollSpeed    = 0;
    uint8_t deform         = 0;
    uint8_t unusedFlag     = 0;
};

struct SceneLayer {
    std::string name;
    uint8_t type      = 0;
    uint8_t drawGroup = 0;
    uint16_t xsize    = 0;
    uint16_t ysize    = 0;
    int16_t parallaxFactor = 0x100;
    int16_t scrollSpeed    = 0;
    std::vector<SceneBand> bands;
    int32_t bandCountField = -1;     // -1: bands.size()
    std::vector<uint8_t> lineScroll; // written as given (the loader wants max(xsize, ysize) * 16 bytes)
    std::vector<uint16_t> layout;    // written as given (the loader wants xsize * ysize cells, row by row)
    CompressedBlockOptions lineScrollBlock;
    CompressedBlockOptions layoutBlock;
};

// The type codes of attributes (SceneAttribute::type), under the names include/Zelk/GameConstants.h
// gives SetEditableVar's types: the code the scene file stores, and the bytes of each value of it.
enum SceneAttributeTypes : uint8_t {
    VarUInt8   = 0,  // 1 byte
    VarUInt16  = 1,  // 2 bytes
    VarUInt32  = 2,  // 4 bytes
    VarInt8    = 3,  // 1 byte
    VarInt16   = 4,  // 2 bytes
    VarInt32   = 5,  // 4 bytes
    VarEnum    = 6,  // 4 bytes
    VarBool    = 7,  // 4 bytes
    VarString  = 8,  // a 16-bit count of UTF-16 units, then the units
    VarVector2 = 9,  // x and y, 4 bytes each
    VarFloat   = 10, // a 32-bit float
    VarColor   = 11, // 4 bytes, 0xRRGGBB
};

// A value of one attribute: the field that matches the attribute's type code is written.
struct SceneValue {
    uint64_t integer = 0;        // VarUInt8 to VarBool and VarColor, in 1, 2 or 4 bytes
    float real       = 0.0f;     // VarFloat
    int32_t x = 0, y = 0;        // VarVector2
    std::vector<uint16_t> text;  // VarString
};

struct SceneAttribute {
    std::string name;
    uint8_t type = VarUInt8; // a SceneAttributeTypes code; any other number is written as it is
};

struct SceneEntity {
    uint16_t slot = 0; // scene slot: below 2048 list slot 64 + slot, 2048-4095 the overflow entities
    int32_t x = 0, y = 0;
    std::vector<SceneValue> values; // one per attribute, in order
};

struct SceneClass {
    std::string name;
    std::vector<uint8_t> digest; // when 16 bytes long, written in place of the name's MD5
    std::vector<SceneAttribute> attributes; // attributes 1 .. A - 1; A = attributes.size() + 1
    int32_t attributeCountField = -1;       // -1: attributes.size() + 1
    std::vector<SceneEntity> entities;
};

struct SceneDescription {
    uint32_t signature = Zelk::SCENE_SIGNATURE;
    std::string editorText; // the skipped bytes after the length byte (written with one more byte)
    std::vector<SceneLayer> layers;
    int32_t layerCountField = -1; // -1: layers.size()
    std::vector<SceneClass> classes;
};

// Bytes of a value of a type code in the file (VarString: the count alone); 0 for codes above VarColor.
uint32_t SceneValueSize(uint8_t type);

std::vector<uint8_t> MakeScene(const SceneDescription &scene);

} // namespace Zelk
