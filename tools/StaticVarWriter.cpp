// The static variable writer: a class's static variable file, entry by entry.
#include "StaticVarWriter.hpp"

#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cstring>

namespace
{

void PutValue(std::vector<uint8_t> &out, uint64_t value, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i) out.push_back(i < 8 ? (uint8_t)(value >> (8 * i)) : 0);
}

} // namespace

uint32_t Zelk::StaticVarElementSize(uint8_t type)
{
    static const uint32_t sizes[13] = { 1, 2, 4, 1, 2, 4, 4, 8, 8, 16, 32, 8, 18 };
    return type < 13 ? sizes[type] : 1;
}

std::vector<uint8_t> Zelk::MakeStaticVarFile(const std::vector<StaticVarEntry> &entries, const std::string &signature)
{
    std::vector<uint8_t> out(signature.begin(), signature.end());
    for (const StaticVarEntry &entry : entries) {
        out.push_back((uint8_t)((entry.type & 0x7F) | (entry.withValues ? 0x80 : 0)));
        PutValue(out, entry.count, 4);
        if (!entry.withValues)
            continue;
        uint64_t valueCount = entry.valueCountField >= 0 ? (uint64_t)entry.valueCountField : entry.values.size();
        PutValue(out, valueCount, 4);
        uint32_t size = StaticVarElementSize(entry.type & 0x7F);
        for (uint64_t value : entry.values) PutValue(out, value, size);
    }
    return out;
}

std::string Zelk::StaticVarFilePath(const uint32_t hash[4])
{
    const char *digits = "0123456789ABCDEF";
    std::string path   = "Data/Objects/Static/";
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            uint32_t byte = (hash[i] >> (8 * b)) & 0xFF; // memory order of a little-endian word
            path.push_back(digits[byte & 0xF]);
            path.push_back(digits[byte >> 4]);
        }
    }
    return path + ".bin";
}

std::string Zelk::StaticVarFilePathFor(const char *className)
{
    uint32_t hash[4];
    GenerateHashMD5(hash, className, (int32)strlen(className));
    return StaticVarFilePath(hash);
}
