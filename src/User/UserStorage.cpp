// The immediate user-file functions and the storage entries of the function tables.
#include "User/UserStorage.hpp"
#include "User/UserCore.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using namespace Zelk;

namespace
{

constexpr size_t USER_PATH_SIZE = 0x400;
// The largest user file read whole into memory; no user file of the engine comes near it.
constexpr long WHOLE_FILE_LIMIT = 64L << 20;

// The reason given after "Nope!" for a name that would lead out of the user folder.
const char *const OUTSIDE_FOLDER_REASON = "the name is not one of a file inside the user folder";

// A failed user-file operation's line: the old word, then why.
void LogUserFileFailure(const char *reason) { PrintLog(PRINT_NORMAL, "Nope! (%s)", reason ? reason : "unknown error"); }

} // namespace

SKU::UserHooks SKU::userHooks = {};

const char *SKU::UserFileFolder() { return userHooks.modSaveFolder && userHooks.modSaveFolder[0] ? userHooks.modSaveFolder : userFileDir; }

bool32 SKU::UserFilePath(char *path, size_t size, const char *name)
{
    // An empty name would name the folder itself.
    if (!path || !size || !name || !*name)
        return false;
    int32 length = snprintf(path, size, "%s%s", UserFileFolder(), name);
    return length >= 0 && (size_t)length < size;
}

bool32 SKU::LoadUserFile(const char *name, void *buffer, uint32 size)
{
    char path[USER_PATH_SIZE];
    if (!UserFilePath(path, sizeof(path), name) || (size && !buffer))
        return false;
    PrintLog(PRINT_NORMAL, "Attempting to load user file: %s", path);

    FILE *file = OpenRegularFile(path, "rb");
    if (!file) {
        // errno is the open's: only a folder, a device or the like in the file's place (which
        // OpenRegularFile names in a line of its own) leaves it saying nothing.
        const int error = errno;
        struct stat status;
        const bool irregular = stat(path, &status) == 0 && !S_ISREG(status.st_mode);
        LogUserFileFailure(irregular ? "not a regular file" : strerror(error));
        return false;
    }
    size_t got = size ? fread(buffer, 1, size, file) : 0;
    bool read  = got == size || !ferror(file);
    const int error = errno;
    fclose(file);
    if (!read)
        LogUserFileFailure(strerror(error));
    return read;
}

bool32 SKU::SaveUserFile(const char *name, void *data, uint32 size)
{
    char path[USER_PATH_SIZE];
    if (!UserFilePath(path, sizeof(path), name) || (size && !data))
        return false;
    PrintLog(PRINT_NORMAL, "Attempting to save user file: %s", path);

    // A name stays inside the folder, and the old file stays whole until the new one is complete.
    if (!IsSafeWritePath(name)) {
        LogUserFileFailure(OUTSIDE_FOLDER_REASON);
        return false;
    }
    if (!WriteFileSafely(path, data, size, UserFileFolder())) {
        LogUserFileFailure(strerror(errno));
        return false;
    }
    return true;
}

bool32 SKU::DeleteUserFile(const char *name)
{
    char path[USER_PATH_SIZE];
    if (!UserFilePath(path, sizeof(path), name))
        return false;
    PrintLog(PRINT_NORMAL, "Attempting to delete user file: %s", path);
    // A name from game logic names a file inside the folder: not an absolute path, no ".." part.
    if (!IsSafeWritePath(name)) {
        LogUserFileFailure(OUTSIDE_FOLDER_REASON);
        return false;
    }
    if (remove(path) != 0) {
        LogUserFileFailure(strerror(errno));
        return false;
    }
    return true;
}

uint8 *SKU::ReadWholeUserFile(const char *name, uint32 *length)
{
    char path[USER_PATH_SIZE];
    if (!length || !UserFilePath(path, sizeof(path), name))
        return nullptr;
    FILE *file = OpenRegularFile(path, "rb");
    if (!file)
        return nullptr;
    uint8 *bytes = nullptr;
    long size    = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    if (size >= 0 && size <= WHOLE_FILE_LIMIT && fseek(file, 0, SEEK_SET) == 0) {
        bytes = (uint8 *)malloc(size ? (size_t)size : 1);
        if (bytes && fread(bytes, 1, (size_t)size, file) != (size_t)size) {
            free(bytes);
            bytes = nullptr;
        }
        *length = (uint32)size;
    }
    fclose(file);
    return bytes;
}

bool32 SKU::KeepUserFileBackup(const char *name)
{
    char path[USER_PATH_SIZE], backupPath[USER_PATH_SIZE + 0x10];
    if (!UserFilePath(path, sizeof(path), name))
        return false;
    if (!KeepBackupCopy(path, UserFileFolder(), backupPath, sizeof(backupPath))) {
        PrintLog(PRINT_NORMAL, "Unreadable user file %s could not be kept", path);
        return false;
    }
    PrintLog(PRINT_NORMAL, "Unreadable user file kept as %s", backupPath);
    return true;
}

void SKU::InitUserDirectory() { snprintf(userFileDir, sizeof(userFileDir), "%s", "./"); }

// ---------------------------------------------------------------------------------------------
// Function-table entries

int32 SKU::TryAuth() { return userStorage ? userStorage->TryAuth() : 0; }
int32 SKU::TryInitStorage() { return userStorage ? userStorage->TryInitStorage() : 0; }
bool32 SKU::GetUsername(String *name) { return userStorage ? userStorage->GetUsername(name) : false; }
void SKU::ClearPrerollErrors()
{
    if (userStorage)
        userStorage->ClearPrerollErrors();
}

bool32 SKU::TryLoadUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback)
{
    return userStorage ? userStorage->TryLoadUserFile(name, buffer, size, callback) : false;
}

bool32 SKU::TrySaveUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback, bool32 compressed)
{
    return userStorage ? userStorage->TrySaveUserFile(name, buffer, size, callback, compressed) : false;
}

bool32 SKU::TryDeleteUserFile(const char *name, UserFileCallback callback)
{
    return userStorage ? userStorage->TryDeleteUserFile(name, callback) : false;
}

int32 SKU::GetUserAuthStatus() { return userStorage ? userStorage->authStatus : STATUS_NONE; }

int32 SKU::GetUserStorageStatus()
{
    if (!userStorage)
        return STATUS_NONE;
    return userStorage->saveStatus == STATUS_ERROR ? STATUS_ERROR : userStorage->storageStatus;
}

int32 SKU::GetSaveStatus()
{
    if (!userStorage)
        return STATUS_NONE;
    return userStorage->noSave ? STATUS_OK : userStorage->saveStatus;
}

// The game settles a save it announced (status 100); any other state stays.
static void SettleSaveStatus(int32 status)
{
    if (SKU::userStorage && SKU::userStorage->saveStatus == SKU::STATUS_CONTINUE)
        SKU::userStorage->saveStatus = status;
}

void SKU::SetSaveStatusOK() { SettleSaveStatus(STATUS_OK); }
void SKU::SetSaveStatusForbidden() { SettleSaveStatus(STATUS_FORBIDDEN); }
void SKU::SetSaveStatusError() { SettleSaveStatus(STATUS_ERROR); }

void SKU::ClearSaveStatus()
{
    if (userStorage)
        userStorage->saveStatus = STATUS_NONE;
}

void SKU::SetSaveStatusContinue()
{
    if (userStorage)
        userStorage->saveStatus = STATUS_CONTINUE;
}

void SKU::SetUserStorageNoSave(bool32 noSave)
{
    if (userStorage)
        userStorage->noSave = noSave;
}

bool32 SKU::GetUserStorageNoSave() { return userStorage ? userStorage->noSave : false; }
