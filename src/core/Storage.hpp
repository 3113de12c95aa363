#pragma once
// Storage pools: every variable-sized block of engine data lives in one of five pools allocated at
// start-up. An allocation records the address of its owner's pointer so that garbage collection can
// drop blocks nobody points at and defragmentation can slide blocks down and re-point their owners.
// An owner variable may itself sit in a pooled record: its handle follows the record when the record
// moves, and goes when the record is dropped or its pool is emptied.

#include "core/Types.hpp"

// Under AddressSanitizer the pools poison what no block may touch: their free space, the block headers
// and removed blocks. A block's data is addressable from the moment it is handed out until it is
// removed, its pool is emptied or defragmentation drops it, so a read or write past a block is caught
// like one past a heap allocation.
#if defined(__SANITIZE_ADDRESS__)
#define ZELK_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_POOL_POISONING 1
#endif
#endif
#ifndef ZELK_POOL_POISONING
#define ZELK_POOL_POISONING 0
#endif

namespace Zelk
{

enum StorageDataSets {
    DATASET_STG = 0,
    DATASET_MUS = 1,
    DATASET_SFX = 2,
    DATASET_STR = 3,
    DATASET_TMP = 4,
    DATASET_MAX = 5,
};

#define STORAGE_ENTRY_COUNT (0x1000)

struct DataStorage {
    uint32 *memory;
    uint32 usedStorage;  // in 4-byte units
    uint32 storageLimit; // in bytes
    void **dataEntries[STORAGE_ENTRY_COUNT];  // owner pointer addresses
    void *storageEntries[STORAGE_ENTRY_COUNT]; // the address each owner held when registered
    uint32 entryCount;
    uint32 clearCount;
};

extern DataStorage dataStorage[DATASET_MAX];

bool32 InitStorage();
void ReleaseStorage();

void AllocateStorage(void **dataPtr, uint32 size, StorageDataSets set, bool32 clear);
void CopyStorage(uint32 **dst, uint32 **src);
void RemoveStorageEntry(void **dataPtr);
// True while *owner is the data start of a block in a pool and `owner` is a registered owner of it:
// false once the block was dropped, removed or its pool emptied (the pointer then names memory that
// other blocks may hold).
bool32 OwnsStorageBlock(void **owner);
void GarbageCollectStorage(StorageDataSets set);
void DefragmentAndGarbageCollectStorage(StorageDataSets set);

// Empties a pool wholesale (scene, stage and mod changes): used size, handles and both handle arrays,
// so that no stale handle can alias a block allocated afterwards.
void ClearStorage(StorageDataSets set);

// Typed convenience wrapper: AllocateStorage(&ptr, size, set, clear) for any pointer type.
template <typename T> inline void AllocateStorage(T **dataPtr, uint32 size, StorageDataSets set, bool32 clear)
{
    AllocateStorage((void **)dataPtr, size, set, clear);
}
template <typename T> inline void RemoveStorageEntry(T **dataPtr) { RemoveStorageEntry((void **)dataPtr); }

} // namespace Zelk
