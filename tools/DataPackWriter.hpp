#pragma once
// Writes data packs from a list of (game path, bytes, enciphered) entries, in the layout and with the
// cipher the engine reads.

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

struct DataPackSource {
    std::string path; // the game path as the engine asks for it, e.g. "Data/Game/GameConfig.bin"
    std::vector<uint8_t> data;
    bool encrypted = false;
};

// Enciphers one entry's bytes in place, as the engine deciphers the entry `path` of `size` bytes.
void EncipherEntry(uint8_t *data, int32_t size, const char *path);

// The whole pack: header (with `generationDigit` at its generation position), table, then the entries'
// data in list order. False, with the reason in `error`, when the entries cannot form a pack the engine
// loads: too many entries, an empty or overlong path, two paths that differ only in letter case, an
// entry or a pack too large for the size fields.
bool BuildDataPack(std::vector<uint8_t> *pack, char generationDigit, const std::vector<DataPackSource> &entries, std::string *error);
bool WriteDataPack(const char *fileName, char generationDigit, const std::vector<DataPackSource> &entries, std::string *error);

// Every regular file below `folder`, named "<folder's own name>/<path below it>" with "/" separators
// (so a game's "Data" folder gives "Data/Game/GameConfig.bin"), sorted by name. An entry whose name
// matches one of `encryptGlobs` (shell patterns, letter case ignored, "*" also crossing "/") is
// enciphered.
bool CollectDataFolder(std::vector<DataPackSource> *entries, const char *folder, const std::vector<std::string> &encryptGlobs,
                       std::string *error);

} // namespace Zelk
