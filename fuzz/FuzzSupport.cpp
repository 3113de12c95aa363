// The entry points libFuzzer calls, the private user folder and the seed writer of every target.
#include "FuzzSupport.hpp"
#include "User/UserCore.hpp"
#include "WavWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "scene/Scene.hpp"
#include "support/TempFolder.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace ZelkFuzz;

namespace
{

std::string userFolder;

// The engine state every target starts from: pools, colour tables, a quiet log in its own folder, no
// data pack, and a scene state in which no log line opens an error screen.
void SetUpEngine()
{
    // In memory where the system offers it: loaders that save keep the user's files safe with
    // fsync, which on a disk would make those targets many times slower.
    const char *base = getenv("TMPDIR");
    std::error_code error;
    if (!base || !*base)
        base = std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // Removed at exit, with whatever the loaders wrote into it.
    static ZelkTest::TempFolder folder("fuzz", base);
    userFolder = folder.path;
    if (userFolder.size() + 1 > sizeof(SKU::userFileDir)) {
        fprintf(stderr, "cannot create a user folder for the fuzz target\n");
        exit(1);
    }
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", userFolder.c_str());

    if (!InitStorage()) {
        fprintf(stderr, "cannot allocate the storage pools\n");
        exit(1);
    }
    GenerateBlendLookupTable();
    engine.consoleEnabled = false;
    engineDebugMode       = true;
    useDataPack           = false;
    sceneInfo             = SceneInfo{};
    sceneInfo.state       = STATE_LOAD;
}

} // namespace

void SeedWriter::Add(const std::string &name, const Bytes &bytes)
{
    if (!WriteBytesToFile(dir + "/" + name, bytes)) {
        fprintf(stderr, "cannot write seed %s/%s\n", dir.c_str(), name.c_str());
        failed = true;
    }
    ++count;
}

const std::string &ZelkFuzz::UserFolder() { return userFolder; }

void ZelkFuzz::WriteGameFile(const char *path, const uint8_t *data, size_t size)
{
    if (!WriteBytesToFile(userFolder + path, Bytes(data, data + size))) {
        fprintf(stderr, "cannot write %s%s\n", userFolder.c_str(), path);
        abort();
    }
}

void ZelkFuzz::RemoveGameFile(const char *path)
{
    std::error_code error;
    std::filesystem::remove(userFolder + path, error);
}

Bytes ZelkFuzz::Noise(size_t count, uint32 seed)
{
    Bytes bytes(count);
    uint32 x = seed * 2654435761u + 1;
    for (uint8_t &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = (uint8_t)(x >> 8);
    }
    return bytes;
}

std::vector<uint32_t> ZelkFuzz::Colours(int32 count)
{
    std::vector<uint32_t> out;
    for (int32 c = 0; c < count; ++c) out.push_back((uint32_t)(c * 0x010305 + 0x102030) & 0xFFFFFF);
    return out;
}

void ZelkFuzz::ClearAllPools()
{
    for (int32 s = 0; s < DATASET_MAX; ++s) ClearStorage((StorageDataSets)s);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // `--write-seeds DIR`: the seed corpus only, no fuzzing. The engine is set up first: some seed
    // writers run the engine's own compilers over files in the user folder.
    for (int32 a = 1; a + 1 < *argc; ++a) {
        if (strcmp((*argv)[a], "--write-seeds") != 0)
            continue;
        SetUpEngine();
        SeedWriter seeds;
        seeds.dir = (*argv)[a + 1];
        std::error_code error;
        std::filesystem::create_directories(seeds.dir, error);
        WriteSeeds(seeds);
        if (seeds.failed || !seeds.count) {
            fprintf(stderr, "no seeds written to %s\n", seeds.dir.c_str());
            exit(1);
        }
        exit(0);
    }

    SetUpEngine();
    SetUpTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The log of one input only: the file would otherwise grow for the whole run.
    RemoveGameFile("log.txt");
    RunInput(data, size);
    return 0;
}
