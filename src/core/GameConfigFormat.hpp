#pragma once
// The start of a game configuration file, Data/Game/GameConfig.bin: the current generation's
// signature (the first 32-bit word, little-endian) and the rule that tells the generations apart. The
// engine owns both; the file writers and the commands in tools/ include this header, which is
// installed beside the writers and so needs nothing but the standard headers.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zelk
{

constexpr uint32_t GAMECONFIG_SIGNATURE = 0x00474643; // "CFG" and a zero byte

// The most GameConfigGeneration reads: the older layout's first text (a length byte and up to 255
// characters), the second text's length byte and four characters of it.
constexpr size_t GAMECONFIG_PROBE_SIZE = 1 + 255 + 1 + 4;

// The generation of a configuration that starts with `bytes` (`size` of them; the bytes past them read
// as 0, as the engine's reader gives them): 5 for the current generation's signature; otherwise the
// older layout, 3 when its second text is exactly "Data", else 4. 0 when fewer than 4 bytes say
// nothing.
inline int32_t GameConfigGeneration(const uint8_t *bytes, size_t size)
{
    if (size < 4)
        return 0;
    uint8_t probe[GAMECONFIG_PROBE_SIZE] = {};
    memcpy(probe, bytes, size < sizeof(probe) ? size : sizeof(probe));
    if (probe[0] == 'C' && probe[1] == 'F' && probe[2] == 'G' && probe[3] == 0)
        return 5;
    size_t second = 1 + (size_t)probe[0];
    return probe[second] == 4 && memcmp(&probe[second + 1], "Data", 4) == 0 ? 3 : 4;
}

} // namespace Zelk
