#pragma once
// The signatures of the scene room's files: the first 32-bit word (little-endian) of each. The engine
// owns them; the file writers in tools/ include this header, which is installed beside them and so
// needs nothing but the standard integer types.

#include <cstdint>

namespace Zelk
{

constexpr uint32_t STAGECONFIG_SIGNATURE = 0x00474643; // "CFG" and a zero byte: a scene folder's StageConfig.bin
constexpr uint32_t SCENE_SIGNATURE       = 0x004E4353; // "SCN" and a zero byte: a Scene*.bin
constexpr uint32_t TILECONFIG_SIGNATURE  = 0x004C4954; // "TIL" and a zero byte: a scene folder's TileConfig.bin

} // namespace Zelk
