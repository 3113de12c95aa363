#pragma once
// Data files: one opener (LoadFile) that decides whether a game path comes from a mod, the loose data
// folder or a data pack, and one cursor record (FileInfo) through which every loader reads.

#include "core/DataPackState.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstring>

namespace Zelk
{

enum FileModes {
    FMODE_NONE = 0,
    FMODE_RB   = 1,
    FMODE_WB   = 2,
    FMODE_RB_PLUS = 3,
};

extern const char *openModes[3];

struct FileInfo {
    int32 fileSize;
    bool32 externalFile;
    FILE *file;
    uint8 *cursor;
    int32 readPos;
    int32 fileOffset;
    uint8 usingFileBuffer;
    uint8 encrypted;
    uint8 swapNibbles;
    uint8 keyA[0x10];
    uint8 keyB[0x10];
    uint8 keyPosA;
    uint8 keyPosB;
    uint8 keyIndex;
};

// ---- data packs ----
// The pack table (dataPacks, dataFileList) is in core/DataPackState.hpp.

bool32 LoadDataPack(const char *name, bool32 useBuffer);
// Forgets every loaded pack and its entries and frees the in-memory packs (after this the loose data
// folder serves reads again).
void ReleaseDataPacks();
bool32 OpenDataFile(FileInfo *info, const char *path);
void GenerateELoadKeys(FileInfo *info, const char *path, int32 size);
void DecryptBytes(FileInfo *info, void *data, size_t count);
void SkipBytes(FileInfo *info, int32 count);

// ---- the mods' copies of game files ----
// The mods' say over a game path is the hook coreHooks.findModFile (core/CoreHooks.hpp).

// ---- files ----
inline void InitFileInfo(FileInfo *info) { memset(info, 0, sizeof(FileInfo)); }

bool32 LoadFile(FileInfo *info, const char *path, uint8 fileMode);
// LoadFile for a file the game may well not have (a class's static variables, bytecode of a game
// whose scripts are text, a mod's copy probed before the game's own): the same lookup, but a file
// that is simply absent is not logged, by the file layer or by the mods' lookup.
bool32 LoadOptionalFile(FileInfo *info, const char *path, uint8 fileMode);
void CloseFile(FileInfo *info);
// Whether a read or a move on `info` since it was opened asked for bytes past the end of the file,
// i.e. the file is cut short (kept by the reader, for the file each thread last read past the end of).
bool32 FileCutShort(const FileInfo *info);

uint8 ReadInt8(FileInfo *info);
int16 ReadInt16(FileInfo *info);
int32 ReadInt32(FileInfo *info, bool32 swapEndian);
int64 ReadInt64(FileInfo *info);
float ReadSingle(FileInfo *info);
void ReadString(FileInfo *info, char *buffer);
// Reads one length-prefixed string of a configuration file through a temporary as wide as the longest
// string the format can hold, cut to the `size` - 1 characters of the field; the rest of the field is
// zero.
void ReadConfigString(FileInfo *info, char *field, size_t size);
// Copies text into a field of `size` bytes, cut to fit; the rest of the field is zero. Every name a
// configuration file or a Game.xml gives is stored this way.
void CopyToField(char *field, size_t size, const char *text);
void ReadBytes(FileInfo *info, void *data, int32 count);
void Seek_Set(FileInfo *info, int32 position); // absolute position inside the file
void Seek_Cur(FileInfo *info, int32 count);    // relative to the current position

// True when a write-mode path would stay inside the folder it names: no ".." part, not absolute.
bool32 IsSafeWritePath(const char *path);

} // namespace Zelk
