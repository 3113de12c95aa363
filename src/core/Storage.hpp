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

// Allocates the five pools; pools that exist already are made again, and what they held goes as when
// they are emptied (ClearStorage).
bool32 InitStorage();
// Frees the pools, after the asset slots whose data lies in them, and the in-memory data packs.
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

// True when `data` points into the memory of the pool `set` (a block's data or not): where a slot's
// data lies, as the asset kinds below tell it.
bool32 StoragePoolHolds(StorageDataSets set, const void *data);

// One kind of asset slot whose data lies in the pools (sprite-animation sets, sheets, meshes, 3D scenes,
// sound effects): its table of slots, which of them hold data in a pool and how one is freed. Each
// kind's module defines its record beside its slots; the one list of them is `pooledAssetKinds`
// (scene/Scene.cpp), which the start-up hands to the pools through coreHooks.
struct PooledAssetKind {
    int32 slotCount; // slots 0 to slotCount - 1
    // Whether slot `slot` holds data in the pool `set`.
    bool32 (*holdsDataIn)(int32 slot, StorageDataSets set);
    // Frees the slot: its blocks are removed (their owners nulled) and whatever uses it stops, so a
    // later load of the same name reads its file again.
    void (*freeSlot)(int32 slot);
    // Frees the kind's slots that a new scene folder drops: those not loaded with global scope.
    void (*dropStageSlots)();
};

// Empties a pool wholesale (scene, stage and mod changes): first every asset slot whose data lies in
// it is freed, through the kinds the start-up installs (coreHooks.pooledAssetKinds), then used size,
// handles and both handle arrays go, so that no stale slot or handle can alias a block allocated
// afterwards. Callers empty the pool and nothing else. Emptying the sound-effect pool ends the channels
// that play from it, under the audio lock.
void ClearStorage(StorageDataSets set);

// Typed convenience wrapper: AllocateStorage(&ptr, size, set, clear) for any pointer type.
template <typename T> inline void AllocateStorage(T **dataPtr, uint32 size, StorageDataSets set, bool32 clear)
{
    AllocateStorage((void **)dataPtr, size, set, clear);
}
template <typename T> inline void RemoveStorageEntry(T **dataPtr) { RemoveStorageEntry((void **)dataPtr); }

} // namespace Zelk
