// Data packs: the header and entry table, then every entry the seeds name read through the data-file
// layer (plain and enciphered, whole and in pieces, with seeks), from the file and from memory.
#include "DataPackWriter.hpp"
#include "FuzzSupport.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"

#include <cstdio>

using namespace ZelkFuzz;

namespace
{

const char *const packName = "Fuzz.zelk";

// The entries of the seed packs; a mutated table may point any of them anywhere.
const char *const entryPaths[] = {
    "Data/Game/GameConfig.bin", "Data/Strings/Text.txt", "Data/Sprites/Sheet.gif", "Data/Stages/Zone/Scene1.bin", "Data/Empty.bin",
};

// Reads one entry the ways the loaders do. The whole-entry pass is bounded by the input, so an entry
// whose size runs past the pack cannot spin on zeros for gigabytes.
void ReadEntry(const char *path, size_t inputSize)
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    uint8 chunk[0x3F1];
    int64 budget = (int64)inputSize + sizeof(chunk);
    while (info.readPos < info.fileSize && budget > 0) {
        ReadBytes(&info, chunk, sizeof(chunk));
        budget -= sizeof(chunk);
    }

    char text[0x101];
    Seek_Set(&info, info.fileSize / 2);
    ReadString(&info, text);
    Seek_Cur(&info, -7);
    ReadInt64(&info);
    ReadInt32(&info, true);
    ReadSingle(&info);
    Seek_Set(&info, 1);
    ReadInt16(&info);
    ReadInt8(&info);
    Seek_Cur(&info, info.fileSize);
    ReadInt32(&info, false);
    CloseFile(&info);
}

} // namespace

void ZelkFuzz::SetUpTarget() {}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    struct Pack {
        const char *name;
        char generation;
        std::vector<DataPackSource> entries;
    };
    const Pack packs[] = {
        { "plain", '5', { { entryPaths[0], Noise(40, 1), false }, { entryPaths[1], Noise(300, 2), false } } },
        { "enciphered", '5', { { entryPaths[1], Noise(700, 3), true }, { entryPaths[2], Noise(9, 4), true } } },
        { "mixed", '4', { { entryPaths[4], {}, false }, { entryPaths[3], Noise(5000, 5), true }, { entryPaths[0], Noise(3, 6), false } } },
        { "generation-3", '3', { { entryPaths[2], Noise(64, 7), false } } },
        { "empty", '5', {} },
    };
    for (const Pack &pack : packs) {
        Bytes bytes;
        std::string error;
        if (!BuildDataPack(&bytes, pack.generation, pack.entries, &error)) {
            fprintf(stderr, "seed %s: %s\n", pack.name, error.c_str());
            seeds.failed = true;
            continue;
        }
        seeds.Add(pack.name, bytes);
    }
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    WriteGameFile(packName, data, size);
    for (bool32 useBuffer : { true, false }) {
        ReleaseDataPacks();
        if (!LoadDataPack(packName, useBuffer))
            continue;
        for (const char *path : entryPaths) ReadEntry(path, size);
    }
    ReleaseDataPacks();
}
