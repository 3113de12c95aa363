#pragma once
// The data-pack table: the packs loaded and the entries of their tables. The reader defines and fills
// it (core/Reader.hpp includes this header); ReleaseStorage frees the buffers of the packs held in
// memory through this header alone, so the storage pools stay below the reader and its log.

#include "core/Types.hpp"

namespace Zelk
{

#define DATAPACK_COUNT  (4)
#define DATAFILE_COUNT  (0x1000)

struct DataPack {
    char name[0x100];
    uint8 *fileBuffer;
    int32 fileCount;
    int32 packSize; // bytes in the pack file; an entry is checked against it when it is opened
};

struct DataFileEntry {
    uint32 hash[4];
    uint32 size;
    uint32 offset;
    uint8 encrypted;
    uint8 useFileBuffer;
    int32 packID;
};

extern DataPack dataPacks[DATAPACK_COUNT];
extern uint8 dataPackCount;
extern DataFileEntry dataFileList[DATAFILE_COUNT];
extern uint16 dataFileListCount;
extern bool32 useDataPack;

} // namespace Zelk
