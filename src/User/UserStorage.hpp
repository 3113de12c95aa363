#pragma once
// User storage: sign-in, storage preparation, the user name and the game's own files, with the
// immediate file functions beneath them. User files live in the user folder, or in the save folder
// of the mod that redirects save data.

#include "User/UserCore.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

// Reports the result of a queued file operation or of a database load or save (a status code).
typedef void (*UserFileCallback)(int32 status);

// The base of every storage. Its virtual slots keep their order; the base answers are the answers of
// a storage that offers nothing.
struct UserStorage {
    virtual ~UserStorage() = default; // slots 0 and 1
    virtual void FrameInit()      = 0;
    virtual void StageLoad()      = 0;
    virtual void OnUnknownEvent() {}
    virtual int32 TryAuth() { return 0; }
    virtual int32 TryInitStorage() { return 0; }
    virtual bool32 GetUsername(String *name) { return false; }
    virtual bool32 TryLoadUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback) { return false; }
    virtual bool32 TrySaveUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback, bool32 compressed)
    {
        return false;
    }
    virtual bool32 TryDeleteUserFile(const char *name, UserFileCallback callback) { return false; }
    virtual void ClearPrerollErrors() {}
    // Drops, without a callback, every queued load into `buffer`: its owner is about to free it. A
    // storage that queues nothing has nothing to drop.
    virtual void CancelUserFileLoads(const void *buffer) {}

    int32 authStatus    = STATUS_NONE; // sign-in: 0, 100 busy, 200 signed in, 500 failed
    int32 storageStatus = STATUS_NONE; // storage preparation: 0, 100, 200, 500
    int32 saveStatus    = STATUS_NONE; // the game's save state: 0, 100, 200, 403, 500
    bool32 noSave       = false;       // file operations are refused
};

// What the user room reads of the mods, which the start-up installs.
struct UserHooks {
    // The save folder of the mod that redirects save data, which the start-up points at (the mod layer's
    // customUserFileDir, empty while no active mod redirects); while it is null or empty, user files live
    // in the user folder.
    const char *modSaveFolder;
};
extern UserHooks userHooks;

// The folder user files live in: the redirecting mod's save folder when one is set, else the user
// folder.
const char *UserFileFolder();
// Formats the path of the user file `name` into `path`; false when the name is null or empty or the
// path does not fit.
bool32 UserFilePath(char *path, size_t size, const char *name);

// The immediate file functions. A load reads the smaller of the file's size and `size` bytes and
// leaves the rest of the buffer as it was; a save replaces the file whole or not at all.
bool32 LoadUserFile(const char *name, void *buffer, uint32 size);
bool32 SaveUserFile(const char *name, void *data, uint32 size);
bool32 DeleteUserFile(const char *name);
// The whole user file `name` in memory from malloc (the caller frees it), or null when it cannot be
// read or is larger than 64 MiB. Logs nothing.
uint8 *ReadWholeUserFile(const char *name, uint32 *length);
// Keeps the user file `name` beside it as NAME.bak, or the next free NAME.bak.N (KeepBackupCopy): a
// file the engine could not read is kept before anything may replace it. True when it is kept.
bool32 KeepUserFileBackup(const char *name);
void InitUserDirectory();

// Function-table entries: they forward to the current storage, and answer 0 without one.
int32 TryAuth();
int32 TryInitStorage();
bool32 GetUsername(String *name);
bool32 TryLoadUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback);
bool32 TrySaveUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback, bool32 compressed);
bool32 TryDeleteUserFile(const char *name, UserFileCallback callback);
void ClearPrerollErrors();

int32 GetUserAuthStatus();
int32 GetUserStorageStatus();
int32 GetSaveStatus();
void SetSaveStatusOK();
void SetSaveStatusForbidden();
void SetSaveStatusError();
void ClearSaveStatus();
void SetSaveStatusContinue();
void SetUserStorageNoSave(bool32 noSave);
bool32 GetUserStorageNoSave();

} // namespace SKU
} // namespace Zelk
