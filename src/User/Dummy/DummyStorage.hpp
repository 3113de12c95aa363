#pragma once
// The local user storage: plain files in the user folder. Sign-in and storage preparation succeed
// after a fixed delay; every file operation is queued, carried out after a fixed delay and reported
// through the caller's callback.

#include "User/UserStorage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

enum DummyFileOperationTypes {
    FILEOP_LOAD   = 1,
    FILEOP_SAVE   = 2,
    FILEOP_DELETE = 3,
};

// One queued operation.
struct DummyFileOperation {
    UserFileCallback callback; // called once with the result; may be null
    int32 type;                // DummyFileOperationTypes
    char name[0x40];           // at most 63 characters kept
    void *buffer;              // load: the caller's buffer; save: the operation's own copy
    uint32 size;               // load: the buffer size; save: the number of bytes to write
    int32 timer;               // passes left before the operation runs
    bool32 compressed;         // save: the copy holds one zlib stream of the caller's bytes
    uint32 serial;             // queue order, so that a walk survives callbacks that change the queue
};

// The queue grows by this many records when full and shrinks by as many when a removal leaves it
// that much room to spare.
#define FILEOP_LIST_STEP (32)

struct DummyUserStorage : UserStorage {
    ~DummyUserStorage() override;
    void FrameInit() override;
    void StageLoad() override;
    int32 TryAuth() override;
    int32 TryInitStorage() override;
    bool32 GetUsername(String *name) override;
    bool32 TryLoadUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback) override;
    bool32 TrySaveUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback, bool32 compressed) override;
    bool32 TryDeleteUserFile(const char *name, UserFileCallback callback) override;
    void ClearPrerollErrors() override;
    void CancelUserFileLoads(const void *buffer) override;

    int32 authTimer        = 0;
    int32 storageInitTimer = 0;
    DummyFileOperation *operations = nullptr; // in the order queued
    int32 operationCount           = 0;
    int32 operationCapacity        = 0;
    uint32 nextSerial              = 0;

    // Appends a copy of `operation` (its serial assigned here); false when no memory is left.
    bool32 AddOperation(const DummyFileOperation &operation);
    void RemoveOperation(int32 index);
};

} // namespace SKU
} // namespace Zelk
