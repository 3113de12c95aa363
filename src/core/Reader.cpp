// Data files: the opener that picks a mod, the data folder or a pack, and the readers over FileInfo.
#include "core/Reader.hpp"
#include "core/CoreHooks.hpp"
#include "core/DataPackFormat.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/TextHash.hpp"
#include "core/Types.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Zelk;

const char *Zelk::openModes[3] = { "rb", "wb", "rb+" };
DataPack Zelk::dataPacks[DATAPACK_COUNT];
uint8 Zelk::dataPackCount = 0;
DataFileEntry Zelk::dataFileList[DATAFILE_COUNT];
uint16 Zelk::dataFileListCount = 0;
bool32 Zelk::useDataPack = false;

namespace
{

// Set while LoadOptionalFile opens a file: an absent file is an answer, not a fault worth a line.
// Per thread, as the music loader opens files at the same time.
thread_local bool32 absenceExpected = false;

// A game path is at most 255 characters; longer ones are cut.
constexpr size_t GAME_PATH_SIZE = 0x100;
// A resolved path (user folder or mod folder in front of a game path) has room for both parts, so the
// prefix never cuts the game path into the name of some other file.
constexpr size_t FULL_PATH_SIZE = 0x400;

void CopyCut(char *dest, const char *src, size_t size)
{
    size_t length = strnlen(src, size - 1);
    memcpy(dest, src, length);
    dest[length] = 0;
}

void LowerCase(char *dest, const char *src, size_t size)
{
    size_t i = 0;
    for (; src[i] && i < size - 1; ++i) {
        char c  = src[i];
        dest[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    dest[i] = 0;
}

inline CipherState LoadCipher(const FileInfo *info)
{
    return CipherState{ info->keyPosA, info->keyPosB, info->keyIndex, info->swapNibbles };
}

inline void StoreCipher(FileInfo *info, const CipherState &state)
{
    info->keyPosA     = state.keyPosA;
    info->keyPosB     = state.keyPosB;
    info->keyIndex    = state.keyIndex;
    info->swapNibbles = state.swapNibbles;
}

// Opens `path` exactly as given with the stream mode of `fileMode` (1-3). Regular files only, and
// without blocking: a folder opens as a stream on this system but holds no data, and a FIFO or a
// device in place of a game file would hold the caller forever.
bool32 OpenStream(FileInfo *info, const char *path, uint8 fileMode)
{
    FILE *file = OpenRegularFile(path, openModes[fileMode - 1]);
    if (!file) {
        if (!absenceExpected || errno != ENOENT)
            PrintLog(PRINT_NORMAL, "File not found: %s", path);
        return false;
    }

    info->file            = file;
    info->cursor          = nullptr;
    info->readPos         = 0;
    info->fileOffset      = 0;
    info->usingFileBuffer = 0;
    info->encrypted       = 0;
    info->fileSize        = 0;
    if (fileMode != FMODE_WB) {
        fseek(file, 0, SEEK_END);
        long length = ftell(file);
        fseek(file, 0, SEEK_SET);
        // Positions are int32: a larger file is read up to that size.
        info->fileSize = length < 0 ? 0 : (length > INT32_MAX ? INT32_MAX : (int32)length);
    }
    PrintLog(PRINT_NORMAL, "Loaded file %s", path);
    return true;
}

// The file a read or a move on this thread last asked past the end of: that file is cut short (the
// loaders that name a cut file ask through FileCutShort). Opening or closing the file forgets it.
thread_local const FileInfo *cutShortFile = nullptr;

inline void NoteCutShort(const FileInfo *info) { cutShortFile = info; }

inline int32 Remaining(const FileInfo *info)
{
    if (!info->file)
        return 0;
    int32 remaining = info->fileSize - info->readPos;
    return remaining > 0 ? remaining : 0;
}

// Moves `count` bytes (0 < count <= what remains) into `data` and deciphers them.
void ReadRaw(FileInfo *info, uint8 *data, int32 count)
{
    if (info->usingFileBuffer) {
        memcpy(data, info->cursor, (size_t)count);
        info->cursor += count;
        if (info->encrypted)
            DecryptBytes(info, data, (size_t)count);
    }
    else {
        size_t got = fread(data, 1, (size_t)count, info->file);
        if (info->encrypted)
            DecryptBytes(info, data, got);
        if (got < (size_t)count) {
            // The file ended early (it changed since it was opened): the missing bytes read as 0 and
            // still count as consumed, so loops over the data end and the stream stays at readPos.
            memset(data + got, 0, (size_t)count - got);
            if (info->encrypted)
                SkipBytes(info, count - (int32)got);
            fseek(info->file, (long)info->fileOffset + info->readPos + count, SEEK_SET);
        }
    }
    info->readPos += count;
}

// Consumes `count` bytes (0 < count <= what remains) without reading them.
void SkipRaw(FileInfo *info, int32 count)
{
    if (info->usingFileBuffer)
        info->cursor += count;
    else
        fseek(info->file, count, SEEK_CUR);
    if (info->encrypted)
        SkipBytes(info, count);
    info->readPos += count;
}

// A value of `size` bytes: all of it, or, when it would cross the end, nothing (zeros) while what
// remained is consumed.
void ReadValue(FileInfo *info, uint8 *bytes, int32 size)
{
    int32 remaining = Remaining(info);
    if (size <= remaining) {
        ReadRaw(info, bytes, size);
        return;
    }
    memset(bytes, 0, (size_t)size);
    NoteCutShort(info);
    if (remaining > 0)
        SkipRaw(info, remaining);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Data packs

void Zelk::ReleaseDataPacks()
{
    for (int32 p = 0; p < DATAPACK_COUNT; ++p) free(dataPacks[p].fileBuffer);
    memset(dataPacks, 0, sizeof(dataPacks));
    dataPackCount     = 0;
    dataFileListCount = 0;
    useDataPack       = false;
}

bool32 Zelk::LoadDataPack(const char *name, bool32 useBuffer)
{
    if (!name || dataPackCount >= DATAPACK_COUNT)
        return false;

    DataPack *pack = &dataPacks[dataPackCount];
    memset(pack, 0, sizeof(DataPack));

    // The pack is a loose file of the user folder, whatever pack is already in use. Its stored name is
    // the path actually opened, so entry streams and generation detection reopen this very file.
    char gamePath[GAME_PATH_SIZE];
    CopyCut(gamePath, name, sizeof(gamePath));
    char path[FULL_PATH_SIZE];
    int32 pathLength = snprintf(path, sizeof(path), "%s%s", SKU::userFileDir, gamePath);
    if (pathLength < 0 || pathLength >= (int32)sizeof(pack->name)) {
        PrintLog(PRINT_NORMAL, "File not found: %s", path);
        return false;
    }

    FileInfo info;
    InitFileInfo(&info);
    if (!OpenStream(&info, path, FMODE_RB))
        return false;

    // The header and the table are checked before anything is taken: a refused pack leaves the packs
    // in use and the entry list exactly as they were, and its stream closed. An entry whose data lies
    // past the end of the pack does not refuse the pack; it fails when it is opened.
    auto refuse = [&](const char *why) -> bool32 {
        PrintLog(PRINT_NORMAL, "Data pack %s refused: %s", path, why);
        CloseFile(&info);
        return false;
    };

    char signature[4] = {};
    ReadBytes(&info, signature, 4);
    if (memcmp(signature, DATAPACK_SIGNATURE, 4) != 0)
        return refuse(info.fileSize < 4 ? "not a data pack (too short for its signature)" : "not a data pack (wrong signature)");
    if (info.fileSize < DATAPACK_HEADER_SIZE)
        return refuse("header cut short");

    ReadInt8(&info); // version marker
    ReadInt8(&info); // generation digit, read by generation detection
    int32 count = ReadInt16(&info);
    if (count < 0)
        return refuse("negative file count");
    if (dataFileListCount + count > DATAFILE_COUNT)
        return refuse("too many files");
    if ((int64)DATAPACK_HEADER_SIZE + (int64)DATAPACK_ENTRY_SIZE * count > info.fileSize)
        return refuse("file table cut short");

    DataFileEntry *entries = &dataFileList[dataFileListCount];
    for (int32 e = 0; e < count; ++e) {
        uint8 raw[DATAPACK_ENTRY_SIZE];
        ReadBytes(&info, raw, DATAPACK_ENTRY_SIZE);

        DataFileEntry *entry = &entries[e];
        for (int32 w = 0; w < 4; ++w)
            entry->hash[w] = ((uint32)raw[w * 4] << 24) | ((uint32)raw[w * 4 + 1] << 16) | ((uint32)raw[w * 4 + 2] << 8) | raw[w * 4 + 3];
        uint32 offset   = (uint32)raw[16] | ((uint32)raw[17] << 8) | ((uint32)raw[18] << 16) | ((uint32)raw[19] << 24);
        uint32 sizeWord = (uint32)raw[20] | ((uint32)raw[21] << 8) | ((uint32)raw[22] << 16) | ((uint32)raw[23] << 24);
        entry->offset        = offset;
        entry->size          = sizeWord & DATAPACK_SIZE_MASK;
        entry->encrypted     = (sizeWord & DATAPACK_ENCRYPTED_FLAG) ? 1 : 0;
        entry->useFileBuffer = useBuffer ? 1 : 0;
        entry->packID        = dataPackCount;
    }

    uint8 *buffer = nullptr;
    if (useBuffer) {
        buffer = (uint8 *)malloc((size_t)info.fileSize);
        if (!buffer)
            return refuse("out of memory");
        fseek(info.file, 0, SEEK_SET);
        if (fread(buffer, 1, (size_t)info.fileSize, info.file) != (size_t)info.fileSize) {
            free(buffer);
            return refuse("read failed");
        }
    }

    memcpy(pack->name, path, (size_t)pathLength + 1);
    pack->fileBuffer = buffer;
    pack->fileCount  = count;
    pack->packSize   = info.fileSize;
    useDataPack      = true;
    dataPackCount++;
    dataFileListCount = (uint16)(dataFileListCount + count);
    CloseFile(&info);
    return true;
}

bool32 Zelk::OpenDataFile(FileInfo *info, const char *path)
{
    if (!info || !path || info->file)
        return false;

    char gamePath[GAME_PATH_SIZE];
    CopyCut(gamePath, path, sizeof(gamePath));
    char lower[GAME_PATH_SIZE];
    LowerCase(lower, gamePath, sizeof(lower));
    uint32 hash[4];
    GenerateHashMD5(hash, lower, (int32)strlen(lower));

    const DataFileEntry *entry = nullptr;
    for (int32 e = 0; e < dataFileListCount; ++e) {
        if (HashMD5Equal(dataFileList[e].hash, hash)) {
            entry = &dataFileList[e];
            break;
        }
    }
    if (!entry || entry->packID < 0 || entry->packID >= dataPackCount) {
        if (!absenceExpected)
            PrintLog(PRINT_NORMAL, "Data file not found: %s", gamePath);
        return false;
    }

    const DataPack *pack = &dataPacks[entry->packID];
    if ((uint64)entry->offset + entry->size > (uint64)(pack->packSize > 0 ? pack->packSize : 0)) {
        PrintLog(PRINT_NORMAL, "Data file lies past the end of its pack: %s", gamePath);
        return false;
    }
    if (entry->useFileBuffer && pack->fileBuffer) {
        info->usingFileBuffer = 1;
        info->cursor          = pack->fileBuffer + entry->offset;
        info->file            = (FILE *)info->cursor;
    }
    else {
        FILE *file = OpenRegularFile(pack->name, "rb");
        if (!file) {
            PrintLog(PRINT_NORMAL, "File not found (Unable to open datapack): %s", gamePath);
            return false;
        }
        fseek(file, (long)entry->offset, SEEK_SET);
        info->usingFileBuffer = 0;
        info->cursor          = nullptr;
        info->file            = file;
    }

    info->readPos    = 0;
    info->fileSize   = (int32)entry->size;
    info->fileOffset = (int32)entry->offset;
    info->encrypted  = entry->encrypted;
    memset(info->keyA, 0, sizeof(info->keyA));
    memset(info->keyB, 0, sizeof(info->keyB));
    if (info->encrypted) {
        GenerateELoadKeys(info, gamePath, info->fileSize);
        StoreCipher(info, CipherStart(info->fileSize));
    }
    PrintLog(PRINT_NORMAL, "Loaded data file %s", gamePath);
    return true;
}

void Zelk::GenerateELoadKeys(FileInfo *info, const char *path, int32 size) { CipherKeysFor(info->keyA, info->keyB, path, size); }

void Zelk::DecryptBytes(FileInfo *info, void *data, size_t count)
{
    CipherState state = LoadCipher(info);
    const uint8 *keyA = info->keyA;
    const uint8 *keyB = info->keyB;
    uint8 *bytes      = (uint8 *)data;
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = CipherDecode(bytes[i], keyA, keyB, state);
        CipherStep(state);
    }
    StoreCipher(info, state);
}

void Zelk::SkipBytes(FileInfo *info, int32 count)
{
    if (count <= 0)
        return;
    CipherState state = LoadCipher(info);
    CipherSkip(state, count);
    StoreCipher(info, state);
}

// ---------------------------------------------------------------------------------------------
// Files

bool32 Zelk::IsSafeWritePath(const char *path)
{
    if (!path || path[0] == '/')
        return false;
    for (const char *part = path; *part;) {
        const char *end = strchr(part, '/');
        size_t length   = end ? (size_t)(end - part) : strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (!end)
            break;
        part = end + 1;
    }
    return true;
}

bool32 Zelk::LoadFile(FileInfo *info, const char *path, uint8 fileMode)
{
    if (!info || info->file)
        return false;
    if (cutShortFile == info)
        cutShortFile = nullptr;
    if (!path || fileMode < FMODE_RB || fileMode > FMODE_RB_PLUS)
        return false;

    char requested[GAME_PATH_SIZE];
    CopyCut(requested, path, sizeof(requested));

    // A name written into the user's or a mod's folder never climbs out of it.
    if (fileMode != FMODE_RB && !IsSafeWritePath(requested)) {
        PrintLog(PRINT_NORMAL, "Refused unsafe file path: %s", requested);
        return false;
    }

    char lower[GAME_PATH_SIZE];
    LowerCase(lower, requested, sizeof(lower));

    char working[FULL_PATH_SIZE];
    info->externalFile = false;

    // The mods' say over the path: a mod's copy of the file, or none to be had.
    int32 source = coreHooks.findModFile ? coreHooks.findModFile(requested, lower, working, sizeof(working), absenceExpected) : MODFILE_GAME;
    if (source == MODFILE_REFUSED)
        return false;
    info->externalFile = source == MODFILE_FOUND;

    if (!info->externalFile) {
        snprintf(working, sizeof(working), "%s%s", SKU::userFileDir, requested);
        if (fileMode == FMODE_RB && useDataPack)
            return OpenDataFile(info, requested);
    }
    return OpenStream(info, working, fileMode);
}


bool32 Zelk::LoadOptionalFile(FileInfo *info, const char *path, uint8 fileMode)
{
    absenceExpected = true;
    bool32 opened   = LoadFile(info, path, fileMode);
    absenceExpected = false;
    return opened;
}

// Declared beside FileEnded for the loaders of scene/ and the engine's configuration, the only ones
// that name a file cut short; Reader.hpp stays as every module includes it.
namespace Zelk
{
bool32 FileCutShort(const FileInfo *info) { return info && cutShortFile == info; }
} // namespace Zelk

void Zelk::CloseFile(FileInfo *info)
{
    if (!info)
        return;
    if (cutShortFile == info)
        cutShortFile = nullptr;
    if (info->file && !info->usingFileBuffer)
        fclose(info->file);
    info->file   = nullptr;
    info->cursor = nullptr;
}

uint8 Zelk::ReadInt8(FileInfo *info)
{
    uint8 value = 0;
    ReadValue(info, &value, 1);
    return value;
}

int16 Zelk::ReadInt16(FileInfo *info)
{
    uint8 bytes[2];
    ReadValue(info, bytes, 2);
    return (int16)(bytes[0] | (bytes[1] << 8));
}

int32 Zelk::ReadInt32(FileInfo *info, bool32 swapEndian)
{
    uint8 bytes[4];
    ReadValue(info, bytes, 4);
    if (swapEndian)
        return (int32)(((uint32)bytes[0] << 24) | ((uint32)bytes[1] << 16) | ((uint32)bytes[2] << 8) | bytes[3]);
    return (int32)((uint32)bytes[0] | ((uint32)bytes[1] << 8) | ((uint32)bytes[2] << 16) | ((uint32)bytes[3] << 24));
}

int64 Zelk::ReadInt64(FileInfo *info)
{
    uint8 bytes[8];
    ReadValue(info, bytes, 8);
    uint64 value = 0;
    for (int32 i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return (int64)value;
}

float Zelk::ReadSingle(FileInfo *info)
{
    uint32 bits = (uint32)ReadInt32(info, false);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

void Zelk::ReadString(FileInfo *info, char *buffer)
{
    uint8 length    = ReadInt8(info);
    int32 remaining = Remaining(info);
    int32 copied    = length < remaining ? length : remaining;
    if (copied > 0)
        ReadRaw(info, (uint8 *)buffer, copied);
    if (copied < length)
        NoteCutShort(info);
    memset(buffer + copied, 0, (size_t)(length - copied) + 1);
}

void Zelk::ReadConfigString(FileInfo *info, char *field, size_t size)
{
    char text[0x100];
    ReadString(info, text);
    CopyToField(field, size, text);
}

void Zelk::CopyToField(char *field, size_t size, const char *text)
{
    size_t length = strnlen(text, size - 1);
    memcpy(field, text, length);
    memset(field + length, 0, size - length);
}

void Zelk::ReadBytes(FileInfo *info, void *data, int32 count)
{
    if (!data || count <= 0)
        return;
    int32 remaining = Remaining(info);
    int32 copied    = count < remaining ? count : remaining;
    if (copied > 0)
        ReadRaw(info, (uint8 *)data, copied);
    if (copied < count) {
        memset((uint8 *)data + copied, 0, (size_t)(count - copied));
        NoteCutShort(info);
    }
}

void Zelk::Seek_Set(FileInfo *info, int32 position)
{
    if (!info || !info->file)
        return;
    if (position > info->fileSize)
        NoteCutShort(info);
    int32 target = position < 0 ? 0 : (position > info->fileSize ? info->fileSize : position);
    if (target == info->readPos)
        return;

    if (info->encrypted) {
        // The cipher state depends only on the position: a short hop forward steps on from here, any
        // other move restarts from the start state and steps the shortest equivalent distance.
        CipherState start = CipherStart(info->fileSize);
        int64 fromStart   = CipherReducedPosition(start.keyIndex, target);
        if (target > info->readPos && target - info->readPos <= fromStart) {
            SkipBytes(info, target - info->readPos);
        }
        else {
            StoreCipher(info, start);
            SkipBytes(info, (int32)fromStart);
        }
    }

    info->readPos = target;
    if (info->usingFileBuffer)
        info->cursor = (uint8 *)info->file + target;
    else
        fseek(info->file, (long)info->fileOffset + target, SEEK_SET);
}

void Zelk::Seek_Cur(FileInfo *info, int32 count)
{
    if (!info || !info->file)
        return;
    int64 target = (int64)info->readPos + count;
    if (target < 0)
        target = 0;
    if (target > info->fileSize) {
        target = info->fileSize;
        NoteCutShort(info);
    }
    Seek_Set(info, (int32)target);
}
