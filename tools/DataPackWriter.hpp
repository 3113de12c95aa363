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

// Whether `name` matches one of the shell patterns `globs` as the engine finds a pack entry: letter
// case ignored, "*" also crossing "/".
bool MatchesPackGlob(const std::vector<std::string> &globs, const std::string &name);

// The entries zelk-pack packs from the folders given to it, each named by its path in its folder: a
// game folder (one that holds Data/) gives its Data/... and Bytecode/... (nothing beside them), a
// folder named Data gives Data/..., any other folder every file below it ("Bytecode/GlobalCode.bin").
// Entries matching `excludes` are left out, those matching `encrypts` enciphered. False, with the
// reason in `error`, when a folder cannot be read, nothing is left to pack, or no entry lies below
// Data/ (a pack the engine could not run; the reason names the folders that hold no Data/).
bool CollectPackEntries(const std::vector<std::string> &folders, const std::vector<std::string> &excludes,
                        const std::vector<std::string> &encrypts, std::vector<DataPackSource> *entries, std::string *error);

} // namespace Zelk
