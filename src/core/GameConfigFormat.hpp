#pragma once
// The signature of the current generation's game configuration file, Data/Game/GameConfig.bin: the
// first 32-bit word (little-endian). The engine owns it; the file writers in tools/ include this
// header, which is installed beside them and so needs nothing but the standard integer types.

#include <cstdint>

namespace Zelk
{

constexpr uint32_t GAMECONFIG_SIGNATURE = 0x00474643; // "CFG" and a zero byte

} // namespace Zelk
