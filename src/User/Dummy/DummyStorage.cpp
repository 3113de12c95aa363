// The local user storage: plain files in the user folder, with delayed, queued operations.
#include "User/Dummy/DummyStorage.hpp"
#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "User/UserStorage.hpp"
#include "core/Inflate.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

using namespace Zelk;

namespace
{

int32 APIValue(const char *name) { return SKU::GetAPIValue(SKU::GetAPIValueID(name, 0)); }

// The messages of an operation refused while file operations are off. The name is printed as text.
void LogNoSave(const char *operation, const char *name)
{
    PrintLog(PRINT_NORMAL, "User/Dummy/DummyStorage: %s() # %s(%s, ...) failing due to noSave \r\n", operation, operation, name);
}

// Reports a refused operation at once.
bool32 Refuse(SKU::UserFileCallback callback)
{
    if (callback)
        callback(SKU::STATUS_ERROR);
    return false;
}

// A loaded buffer that begins like a zlib stream is inflated in place, into at most `size` bytes, from
// the whole file (a stream of data that did not shrink is longer than the buffer); the bytes after the
// output are cleared. A stream that does not inflate leaves the bytes as they were read, so a file
// that only looks compressed comes back as it is.
void InflateInPlace(const char *name, uint8 *buffer, uint32 size)
{
    uint32 length = 0;
    uint8 *stream = SKU::ReadWholeUserFile(name, &length);
    if (!stream)
        return;
    uint8 *raw = (uint8 *)malloc(size);
    if (!raw) {
        free(stream);
        return;
    }
    memcpy(raw, buffer, size);

    const InflateResult result = InflateBuffer(stream, length, buffer, size, true);
    // A stream longer than the buffer gives its first `size` bytes, as a raw file would.
    const bool inflated = result.status == INFLATE_ENDED || (result.status == INFLATE_UNFINISHED && result.produced == size);
    if (inflated)
        memset(buffer + result.produced, 0, size - result.produced);
    else
        memcpy(buffer, raw, size);
    free(raw);
    free(stream);
}

int32 RunOperation(SKU::DummyFileOperation &operation)
{
    switch (operation.type) {
        case SKU::FILEOP_SAVE: {
            bool32 saved = SKU::SaveUserFile(operation.name, operation.buffer, operation.size);
            free(operation.buffer);
            return saved ? SKU::STATUS_OK : SKU::STATUS_ERROR;
        }
        case SKU::FILEOP_DELETE: return SKU::DeleteUserFile(operation.name) ? SKU::STATUS_OK : SKU::STATUS_ERROR;
        case SKU::FILEOP_LOAD: {
            if (!SKU::LoadUserFile(operation.name, operation.buffer, operation.size))
                return SKU::STATUS_NOTFOUND;
            const uint8 *bytes = (const uint8 *)operation.buffer;
            if (operation.size > 3 && bytes[0] == 0x78 && (bytes[1] == 0x01 || bytes[1] == 0x9C))
                InflateInPlace(operation.name, (uint8 *)operation.buffer, operation.size);
            return SKU::STATUS_OK;
        }
        default: return SKU::STATUS_ERROR;
    }
}

SKU::DummyFileOperation NewOperation(int32 type, const char *name, SKU::UserFileCallback callback, const char *delayName)
{
    SKU::DummyFileOperation operation = {};
    operation.type     = type;
    operation.callback = callback;
    operation.timer    = APIValue(delayName);
    snprintf(operation.name, sizeof(operation.name), "%s", name);
    return operation;
}

} // namespace

SKU::DummyUserStorage::~DummyUserStorage()
{
    for (int32 o = 0; o < operationCount; ++o) {
        if (operations[o].type == FILEOP_SAVE)
            free(operations[o].buffer);
    }
    free(operations);
}

bool32 SKU::DummyUserStorage::AddOperation(const DummyFileOperation &operation)
{
    if (operationCount == operationCapacity) {
        void *grown = realloc(operations, sizeof(DummyFileOperation) * (size_t)(operationCapacity + FILEOP_LIST_STEP));
        if (!grown)
            return false;
        operations = (DummyFileOperation *)grown;
        operationCapacity += FILEOP_LIST_STEP;
    }
    operations[operationCount]        = operation;
    operations[operationCount].serial = nextSerial++;
    ++operationCount;
    return true;
}

void SKU::DummyUserStorage::RemoveOperation(int32 index)
{
    if (index < 0 || index >= operationCount)
        return;
    memmove(&operations[index], &operations[index + 1], sizeof(DummyFileOperation) * (size_t)(operationCount - index - 1));
    --operationCount;
    if (operationCount < operationCapacity - FILEOP_LIST_STEP) {
        void *shrunk = realloc(operations, sizeof(DummyFileOperation) * (size_t)(operationCapacity - FILEOP_LIST_STEP));
        if (shrunk) {
            operations = (DummyFileOperation *)shrunk;
            operationCapacity -= FILEOP_LIST_STEP;
        }
    }
}

void SKU::DummyUserStorage::FrameInit()
{
    // The queue, from the newest operation to the oldest. An operation that runs is taken out of the
    // list before its callback, and the walk goes by queue order rather than by position: a callback
    // may queue operations (they wait for the next pass) or drop some (a database cleared).
    uint32 bound = nextSerial;
    int32 index  = operationCount - 1;
    for (;;) {
        if (index >= operationCount)
            index = operationCount - 1;
        while (index >= 0 && operations[index].serial >= bound) --index;
        if (index < 0)
            break;
        bound = operations[index].serial;
        if (operations[index].timer > 0) {
            --operations[index].timer;
            --index;
            continue;
        }
        DummyFileOperation operation = operations[index];
        RemoveOperation(index);
        int32 status = RunOperation(operation);
        if (operation.callback)
            operation.callback(status);
        --index;
    }

    // Sign-in completes on the pass after its timer ran out.
    if (authStatus == STATUS_CONTINUE) {
        if (authTimer > 0)
            --authTimer;
        else
            authStatus = APIValue("SYSTEM_USERSTORAGE_AUTH_STATUS");
    }

    if (storageStatus == STATUS_CONTINUE) {
        if (storageInitTimer > 0) {
            --storageInitTimer;
            if (saveStatus == STATUS_NONE && authStatus == STATUS_ERROR)
                saveStatus = STATUS_ERROR;
            return;
        }
        storageStatus = APIValue("SYSTEM_USERSTORAGE_STORAGE_STATUS");
    }

    if (saveStatus == STATUS_NONE) {
        if (authStatus == STATUS_ERROR || storageStatus == STATUS_ERROR)
            saveStatus = STATUS_ERROR;
        else if (storageStatus == STATUS_OK)
            saveStatus = STATUS_OK;
    }
}

void SKU::DummyUserStorage::StageLoad() { saveStatus = STATUS_NONE; }

int32 SKU::DummyUserStorage::TryAuth()
{
    if (authStatus == STATUS_CONTINUE)
        PrintLog(PRINT_NORMAL, "%s", "User/Dummy/DummyStorage: TryAuth() # WARNING TryAuth() when auth currently in progress. \r\n");
    if (authStatus != STATUS_NONE)
        return authStatus;
    authStatus = STATUS_CONTINUE;
    authTimer  = APIValue("SYSTEM_USERSTORAGE_AUTH_TIME");
    return authStatus;
}

int32 SKU::DummyUserStorage::TryInitStorage()
{
    if (storageStatus == STATUS_CONTINUE) {
        PrintLog(PRINT_NORMAL, "%s",
                 "User/Dummy/DummyStorage: TryInitStorage() # WARNING TryInitStorage() when auth currently in progress. \r\n");
        return storageStatus;
    }
    storageStatus    = STATUS_CONTINUE;
    storageInitTimer = APIValue("SYSTEM_USERSTORAGE_STORAGE_INIT_TIME");
    return storageStatus;
}

bool32 SKU::DummyUserStorage::GetUsername(String *name)
{
    if (!name)
        return false;
    InitString(name, customSettings.username[0] ? customSettings.username : "DteynauKcch643", 0);
    return true;
}

bool32 SKU::DummyUserStorage::TryLoadUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback)
{
    if (size && !buffer)
        return Refuse(callback);
    if (size)
        memset(buffer, 0, size);
    if (!name)
        return Refuse(callback);
    if (noSave) {
        LogNoSave("TryLoadUserFile", name);
        return Refuse(callback);
    }

    DummyFileOperation operation = NewOperation(FILEOP_LOAD, name, callback, "SYSTEM_USERSTORAGE_STORAGE_LOAD_TIME");
    operation.buffer             = buffer;
    operation.size               = size;
    return AddOperation(operation) ? true : Refuse(callback);
}

bool32 SKU::DummyUserStorage::TrySaveUserFile(const char *name, void *buffer, uint32 size, UserFileCallback callback, bool32 compressed)
{
    if (!name || (size && !buffer))
        return Refuse(callback);
    if (noSave) {
        LogNoSave("TrySaveUserFile", name);
        return Refuse(callback);
    }

    // The operation writes its own copy of what it was handed now: the caller's memory may change or
    // go (a scene load empties the temporary pool) before the save runs. A compressed copy has room
    // for the whole stream, so data that does not shrink is written whole, never cut short.
    DummyFileOperation operation = NewOperation(FILEOP_SAVE, name, callback, "SYSTEM_USERSTORAGE_STORAGE_SAVE_TIME");
    operation.compressed         = compressed;
    if (compressed) {
        uLongf length  = compressBound(size);
        uint8 *copy    = (uint8 *)malloc(length);
        if (!copy || compress2(copy, &length, (const Bytef *)buffer, size, Z_DEFAULT_COMPRESSION) != Z_OK) {
            free(copy);
            return Refuse(callback);
        }
        operation.buffer = copy;
        operation.size   = (uint32)length;
    }
    else {
        operation.buffer = malloc(size ? size : 1);
        if (!operation.buffer)
            return Refuse(callback);
        if (size)
            memcpy(operation.buffer, buffer, size);
        operation.size = size;
    }

    if (!AddOperation(operation)) {
        free(operation.buffer);
        return Refuse(callback);
    }
    return true;
}

bool32 SKU::DummyUserStorage::TryDeleteUserFile(const char *name, UserFileCallback callback)
{
    if (!name)
        return Refuse(callback);
    if (noSave) {
        LogNoSave("TryDeleteUserFile", name);
        Refuse(callback);
        return true;
    }
    DummyFileOperation operation = NewOperation(FILEOP_DELETE, name, callback, "SYSTEM_USERSTORAGE_STORAGE_DELETE_TIME");
    return AddOperation(operation) ? true : Refuse(callback);
}

void SKU::DummyUserStorage::ClearPrerollErrors()
{
    if (authStatus != STATUS_OK)
        authStatus = STATUS_NONE;
    authTimer = 0;
    if (storageStatus != STATUS_OK)
        storageStatus = STATUS_NONE;
}

void SKU::DummyUserStorage::CancelUserFileLoads(const void *buffer)
{
    for (int32 o = operationCount - 1; o >= 0; --o) {
        if (operations[o].type == FILEOP_LOAD && operations[o].buffer == buffer)
            RemoveOperation(o);
    }
}
