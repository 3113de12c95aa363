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

bool Fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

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

void Zelk::EncipherEntry(uint8 *data, int32 size, const char *path)
{
    uint8 keyA[CIPHER_KEY_SIZE], keyB[CIPHER_KEY_SIZE];
    CipherKeysFor(keyA, keyB, path, size);
    CipherState state = CipherStart(size);
    CipherEncodeBytes(data, (size_t)size, keyA, keyB, state);
}

bool Zelk::BuildDataPack(std::vector<uint8> *pack, char generationDigit, const std::vector<DataPackSource> &entries, std::string *error)
{
    if (entries.size() > DATAFILE_COUNT)
        return Fail(error, "more than " + std::to_string(DATAFILE_COUNT) + " files");

    std::set<std::string> names;
    uint64 dataStart = (uint64)DATAPACK_HEADER_SIZE + (uint64)DATAPACK_ENTRY_SIZE * entries.size();
    uint64 total     = dataStart;
    for (const DataPackSource &entry : entries) {
        if (entry.path.empty() || entry.path.size() > 255)
            return Fail(error, "path empty or longer than 255 characters: " + entry.path);
        if (!names.insert(LowerCase(entry.path)).second)
            return Fail(error, "two files share a name (letter case is ignored): " + entry.path);
        if (entry.data.size() > DATAPACK_SIZE_MASK)
            return Fail(error, "file too large: " + entry.path);
        total += entry.data.size();
    }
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
        GenerateHashMD5(hash, lower.c_str(), (int32)lower.size());
        HashWordsToBytes(row, hash);

        uint32 size = (uint32)entry.data.size();
        PutWordLE(row + 16, (uint32)offset);
        PutWordLE(row + 20, size | (entry.encrypted ? DATAPACK_ENCRYPTED_FLAG : 0));

        if (size) {
            memcpy(bytes + offset, entry.data.data(), size);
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
    fs::path root = fs::absolute(folder, code).lexically_normal();
    if (code || !fs::is_directory(root, code))
        return Fail(error, std::string("not a folder: ") + folder);
    if (!root.has_filename())
        root = root.parent_path();
    std::string prefix = root.filename().string();

    std::vector<std::pair<std::string, fs::path>> files;
    for (fs::recursive_directory_iterator it(root, code), end; !code && it != end; it.increment(code)) {
        if (!it->is_regular_file(code))
            continue;
        std::string relative = it->path().lexically_relative(root).generic_string();
        files.push_back({ prefix.empty() ? relative : prefix + "/" + relative, it->path() });
    }
    if (code)
        return Fail(error, std::string("cannot list ") + folder + ": " + code.message());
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
