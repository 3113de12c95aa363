// The data pack writer: entries gathered from folders, enciphered where asked, in the engine's pack layout.
#include "DataPackWriter.hpp"
#include "FileWriter.hpp"
#include "core/DataPackFormat.hpp"
#include "core/Reader.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <iterator>
#include <set>

using namespace Zelk;

namespace
{

// The result is false in every case, so a caller can report and leave in one return statement.
bool Fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// Changes ASCII letters alone, whatever the locale. The duplicate check and the name hash both use
// it, so they agree on which names are equal.
std::string LowerCase(const std::string &text)
{
    std::string lower = text;
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    }
    return lower;
}

void PutWordLE(uint8 *out, uint32 value)
{
    out[0] = (uint8)value;
    out[1] = (uint8)(value >> 8);
    out[2] = (uint8)(value >> 16);
    out[3] = (uint8)(value >> 24);
}

} // namespace

// Works in place. The keys come from the path and the size, so bytes enciphered for one path and
// length cannot simply be moved to another.
void Zelk::EncipherEntry(uint8 *data, int32 size, const char *path)
{
    uint8 keyA[CIPHER_KEY_SIZE], keyB[CIPHER_KEY_SIZE];
    CipherKeysFor(keyA, keyB, path, size);
    CipherState state = CipherStart(size);
    CipherEncodeBytes(data, (size_t)size, keyA, keyB, state);
}

// Two passes: the first checks the entries and adds up the size, the second fills the buffer. The
// pack is not touched until every check has passed.
bool Zelk::BuildDataPack(std::vector<uint8> *pack, char generationDigit, const std::vector<DataPackSource> &entries, std::string *error)
{
    if (entries.size() > DATAFILE_COUNT)
        return Fail(error, "more than " + std::to_string(DATAFILE_COUNT) + " files");

    std::set<std::string> names;
    // The data follows the header and the entry table directly, and offsets count from the start
    // of the file.
    uint64 dataStart = (uint64)DATAPACK_HEADER_SIZE + (uint64)DATAPACK_ENTRY_SIZE * entries.size();
    uint64 total     = dataStart;
    for (const DataPackSource &entry : entries) {
        if (entry.path.empty() || entry.path.size() > 255)
            return Fail(error, "path empty or longer than 255 characters: " + entry.path);
        // The pack stores no paths, just hashes of their lower-case form, so "Data/A.bin" and
        // "data/a.bin" would end up with the same hash and could not be told apart.
        if (!names.insert(LowerCase(entry.path)).second)
            return Fail(error, "two files share a name (letter case is ignored): " + entry.path);
        // The size shares its 32-bit word with the encrypted flag, so it must stay within the
        // mask.
        if (entry.data.size() > DATAPACK_SIZE_MASK)
            return Fail(error, "file too large: " + entry.path);
        total += entry.data.size();
    }
    // This limit also keeps the narrowing casts of offset and size below exact.
    if (total > (uint64)INT32_MAX)
        return Fail(error, "pack larger than 2 GiB");

    pack->assign((size_t)total, 0);
    uint8 *bytes = pack->data();
    memcpy(bytes, DATAPACK_SIGNATURE, 4);
    bytes[4]                       = DATAPACK_VERSION_MARKER;
    bytes[DATAPACK_GENERATION_POS] = (uint8)generationDigit;
    bytes[6]                       = (uint8)entries.size();
    bytes[7]                       = (uint8)(entries.size() >> 8);

    uint64 offset = dataStart;
    for (size_t e = 0; e < entries.size(); ++e) {
        const DataPackSource &entry = entries[e];
        uint8 *row                  = bytes + DATAPACK_HEADER_SIZE + DATAPACK_ENTRY_SIZE * e;

        std::string lower = LowerCase(entry.path);
        uint32 hash[4];
        // Hashes the lower-case path, so a lookup must lower the name the same way. The row holds
        // the hash in bytes 0-15, the offset in 16-19, and the size with its flag in 20-23.
        GenerateHashMD5(hash, lower.c_str(), (int32)lower.size());
        HashWordsToBytes(row, hash);

        uint32 size = (uint32)entry.data.size();
        PutWordLE(row + 16, (uint32)offset);
        PutWordLE(row + 20, size | (entry.encrypted ? DATAPACK_ENCRYPTED_FLAG : 0));

        // An empty file still gets its row, with the same offset as the entry after it. It has no
        // bytes to copy, and its data pointer may be null.
        if (size) {
            memcpy(bytes + offset, entry.data.data(), size);
            // Enciphers the copy inside the pack; the caller's entry stays plain.
            if (entry.encrypted)
                EncipherEntry(bytes + offset, (int32)size, entry.path.c_str());
        }
        offset += size;
    }
    return true;
}

bool Zelk::WriteDataPack(const char *fileName, char generationDigit, const std::vector<DataPackSource> &entries, std::string *error)
{
    std::vector<uint8> pack;
    if (!BuildDataPack(&pack, generationDigit, entries, error))
        return false;

    if (!WriteBytesToFile(fileName, pack))
        return Fail(error, std::string("cannot write ") + fileName);
    return true;
}

bool Zelk::CollectDataFolder(std::vector<DataPackSource> *entries, const char *folder, const std::vector<std::string> &encryptGlobs,
                             std::string *error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    // Made absolute because the folder's own name becomes the first part of the entry names, and a
    // relative path such as "." does not show it.
    fs::path root = fs::absolute(folder, code).lexically_normal();
    if (code || !fs::is_directory(root, code))
        return Fail(error, std::string("not a folder: ") + folder);
    // A trailing slash leaves an empty last part: "game/Data/" has to become "game/Data" for the
    // prefix to be "Data".
    if (!root.has_filename())
        root = root.parent_path();
    std::string prefix = root.filename().string();

    std::vector<std::pair<std::string, fs::path>> files;
    for (fs::recursive_directory_iterator it(root, code), end; !code && it != end; it.increment(code)) {
        // Folders get no entry of their own, so an empty one leaves no trace in the pack.
        if (!it->is_regular_file(code))
            continue;
        std::string relative = it->path().lexically_relative(root).generic_string();
        files.push_back({ prefix.empty() ? relative : prefix + "/" + relative, it->path() });
    }
    if (code)
        return Fail(error, std::string("cannot list ") + folder + ": " + code.message());
    // Directory listings come in no fixed order; sorting by name gives the same folder the same
    // entry order on every run.
    std::sort(files.begin(), files.end());

    for (const auto &[name, path] : files) {
        std::ifstream input(path, std::ios::binary);
        if (!input)
            return Fail(error, "cannot read " + path.string());
        DataPackSource entry;
        entry.path = name;
        entry.data.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
        for (const std::string &glob : encryptGlobs) {
            if (fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
                entry.encrypted = true;
                break;
            }
        }
        entries->push_back(std::move(entry));
    }
    return true;
}

bool Zelk::MatchesPackGlob(const std::vector<std::string> &globs, const std::string &name)
{
    for (const std::string &glob : globs)
        if (fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

namespace
{

// The entries of one folder given to zelk-pack, named as CollectPackEntries says; `plain` tells
// whether the folder was neither a game folder nor one named Data.
bool CollectPackFolder(const std::string &folder, std::vector<DataPackSource> *entries, bool *plain, std::string *error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    fs::path root = fs::path(folder).lexically_normal();
    if (!root.has_filename())
        root = root.parent_path();
    *plain = false;
    if (!fs::is_directory(root, code))
        return Fail(error, "not a folder: " + folder);
    // The three cases differ in naming: a Data folder keeps "Data/" in front, a game folder gives
    // its Data and Bytecode entries with those prefixes and leaves its other files out, and a
    // plain folder's contents lose the folder name.
    if (root.filename() == "Data")
        return CollectDataFolder(entries, root.c_str(), {}, error);
    if (fs::is_directory(root / "Data", code)) {
        if (!CollectDataFolder(entries, (root / "Data").c_str(), {}, error))
            return false;
        // A missing Bytecode folder is no failure.
        return !fs::is_directory(root / "Bytecode", code) || CollectDataFolder(entries, (root / "Bytecode").c_str(), {}, error);
    }
    // Any other folder: its entries are named after it ("folder/..."), which is cut off here.
    *plain = true;
    std::vector<DataPackSource> below;
    if (!CollectDataFolder(&below, root.c_str(), {}, error))
        return false;
    // For "mods/extra" an entry arrives as "extra/a.txt"; the five letters and the slash make a
    // cut of 6, leaving "a.txt". The name is taken from the absolute path, as CollectDataFolder
    // takes its prefix.
    const size_t cut = fs::absolute(root, code).lexically_normal().filename().string().size() + 1;
    for (DataPackSource &entry : below) {
        entry.path.erase(0, cut);
        entries->push_back(std::move(entry));
    }
    return true;
}

} // namespace

bool Zelk::CollectPackEntries(const std::vector<std::string> &folders, const std::vector<std::string> &excludes,
                              const std::vector<std::string> &encrypts, std::vector<DataPackSource> *entries, std::string *error)
{
    // Gathered apart from the caller's list, so a folder that cannot be read adds nothing to it.
    // Equal names from two folders are not merged here; BuildDataPack refuses them.
    std::vector<DataPackSource> collected;
    std::string plainFolders;
    int32 plainCount = 0;
    for (const std::string &folder : folders) {
        bool plain = false;
        if (!CollectPackFolder(folder, &collected, &plain, error))
            return false;
        // The count is still 0 for the first plain folder, so the comma starts with the second.
        if (plain)
            plainFolders += (plainCount++ ? ", " : "") + folder;
    }
    bool data = false;
    for (DataPackSource &entry : collected) {
        if (MatchesPackGlob(excludes, entry.path))
            continue;
        // The folders were collected without globs, so encryption is decided here, on the final
        // names.
        entry.encrypted = MatchesPackGlob(encrypts, entry.path);
        // The engine finds entries whatever their letter case, so "data/..." runs as well.
        data = data || LowerCase(entry.path.substr(0, 5)) == "data/";
        entries->push_back(std::move(entry));
    }
    if (entries->empty())
        return Fail(error, "nothing to pack: the folders hold no file that is not excluded");
    // The kept entries are already in the caller's list at this point, so the list is good to use
    // only after a true result.
    if (!data)
        return Fail(error, "no entry below Data/, so the engine could not run the pack: "
                               + (plainFolders.empty() ? std::string("every Data/ file is excluded")
                                                       : plainFolders + (plainCount > 1 ? " hold" : " holds") + " no Data/ folder"));
    return true;
}
