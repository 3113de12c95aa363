#pragma once
// The signatures of the scene room's files: the first 32-bit word (little-endian) of each, or its first
// four bytes. The engine owns them; the file writers in tools/ include this header, which is installed beside them and so
// needs nothing but the standard integer types.

#include <cstdint>

namespace Zelk
{

constexpr uint32_t STAGECONFIG_SIGNATURE = 0x00474643; // "CFG" and a zero byte: a scene folder's StageConfig.bin
constexpr uint32_t SCENE_SIGNATURE       = 0x004E4353; // "SCN" and a zero byte: a Scene*.bin
constexpr uint32_t TILECONFIG_SIGNATURE  = 0x004C4954; // "TIL" and a zero byte: a scene folder's TileConfig.bin

// The first four bytes of a class's static variable file in Data/Objects/Static/.
constexpr char STATICOBJECT_SIGNATURE[4] = { 'O', 'B', 'J', 0 };

} // namespace Zelk
