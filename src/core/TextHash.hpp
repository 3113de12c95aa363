#pragma once
// Name hashes: MD5 and CRC-32, which the data-file layer, the scene lists and the string tables key
// their names by.

#include "core/Types.hpp"

namespace Zelk
{

typedef uint32 HashMD5[4];

void GenerateHashMD5(uint32 *hash, const char *data, int32 length);
void GenerateHashCRC(uint32 *hash, const char *text);

inline bool HashMD5Equal(const uint32 *a, const uint32 *b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

} // namespace Zelk
