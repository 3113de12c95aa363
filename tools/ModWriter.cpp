// The mod folder writers: modconfig.ini, mod.ini and the binary configuration files of a mod.
#include "ModWriter.hpp"
#include "FileWriter.hpp"

namespace Zelk
{

// The list is written as it comes, duplicates included: { "A", true }, { "B", false } gives the
// lines A=y and B=n under the section.
std::string MakeModConfigIni(const std::vector<std::pair<std::string, bool>> &mods)
{
    std::string text = "[Mods]\n";
    for (const auto &[folder, active] : mods) text += folder + "=" + (active ? "y" : "n") + "\n";
    return text;
}

// Keys and values are not escaped, so a line break inside one would start a new line of the file.
std::string MakeModIni(const std::vector<std::pair<std::string, std::string>> &keys)
{
    std::string text;
    for (const auto &[key, value] : keys) text += key + "=" + value + "\n";
    return text;
}

// The count and length fields change only the declared numbers. The loops still write the real
// lists and strings: two entries with an entryCountField of 9 declare nine and hold two.
std::vector<uint8_t> MakeConfigCfg(const std::vector<CfgCategory> &categories, int32_t categoryCountField)
{
    std::vector<uint8_t> out;
    out.push_back((uint8_t)(categoryCountField < 0 ? categories.size() : categoryCountField));
    for (const CfgCategory &category : categories) {
        out.push_back((uint8_t)category.name.size());
        out.insert(out.end(), category.name.begin(), category.name.end());
        out.push_back((uint8_t)(category.entryCountField < 0 ? category.entries.size() : category.entryCountField));
        for (const CfgEntry &entry : category.entries) {
            // The mask keeps bit 7 free for the integer mark. A three-byte key gives 0x83 for an
            // integer and 0x03 for text; a key of 130 bytes declares 2, though all its bytes
            // follow.
            uint8_t keyLength = (uint8_t)((entry.keyLengthField < 0 ? entry.key.size() : entry.keyLengthField) & 0x7F);
            out.push_back((uint8_t)(keyLength | (entry.isInteger ? 0x80 : 0)));
            out.insert(out.end(), entry.key.begin(), entry.key.end());
            if (entry.isInteger) {
                // The value is shifted as unsigned, low byte first, so -2 becomes FE FF FF FF.
                uint32_t value = (uint32_t)entry.integer;
                for (int32_t b = 0; b < 4; ++b) out.push_back((uint8_t)(value >> (8 * b)));
            }
            else {
                out.push_back((uint8_t)(entry.textLengthField < 0 ? entry.text.size() : entry.textLengthField));
                out.insert(out.end(), entry.text.begin(), entry.text.end());
            }
        }
    }
    return out;
}

} // namespace Zelk
