// Storage pools: allocation with owner records, copies, removal and garbage collection.
#include "core/Storage.hpp"
#include "core/CoreHooks.hpp"
#include "core/DataPackState.hpp"
#include "core/Types.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if ZELK_POOL_POISONING
#include <sanitizer/asan_interface.h>
#endif

using namespace Zelk;

DataStorage Zelk::dataStorage[DATASET_MAX];

namespace
{

// Pool sizes in bytes, by StorageDataSets value.
const uint32 storagePoolSizes[DATASET_MAX] = {
    0x1800000, // DATASET_STG
    0x800000,  // DATASET_MUS
    0x2000000, // DATASET_SFX
    0x200000,  // DATASET_STR
    0x800000,  // DATASET_TMP
};

// Block header: four words in front of the data.
#define STORAGE_HEADER_WORDS (4)
enum StorageHeaderWords {
    HEADER_ACTIVE     = 0,
    HEADER_SET        = 1,
    HEADER_DATAOFFSET = 2,
    HEADER_SIZE       = 3,
};

// Bytes actually allocated for each pool: the fit test never trusts storageLimit beyond this.
uint64 storageCapacity[DATASET_MAX];

#define STORAGE_HEADER_BYTES (STORAGE_HEADER_WORDS * sizeof(uint32))

// Poisoning of the memory no block may touch (ZELK_POOL_POISONING); without the sanitizer these do
// nothing. Every boundary is a multiple of 8 bytes (pool start, header size, block sizes), the
// sanitizer's granule, so exactly the given bytes change.
#if ZELK_POOL_POISONING
inline void PoisonPoolBytes(const void *start, uint64 size) { ASAN_POISON_MEMORY_REGION(start, size); }
inline void UnpoisonPoolBytes(const void *start, uint64 size) { ASAN_UNPOISON_MEMORY_REGION(start, size); }
#else
inline void PoisonPoolBytes(const void *, uint64) {}
inline void UnpoisonPoolBytes(const void *, uint64) {}
#endif

// A block header is read or written only through these, which open it for the one access.
inline uint32 HeaderWord(const uint32 *header, uint32 word)
{
    UnpoisonPoolBytes(header, STORAGE_HEADER_BYTES);
    uint32 value = header[word];
    PoisonPoolBytes(header, STORAGE_HEADER_BYTES);
    return value;
}

inline void SetHeaderWord(uint32 *header, uint32 word, uint32 value)
{
    UnpoisonPoolBytes(header, STORAGE_HEADER_BYTES);
    header[word] = value;
    PoisonPoolBytes(header, STORAGE_HEADER_BYTES);
}

// After the pool's blocks were rearranged with the whole used part open (every block left in it is
// live): the free space and the headers of the blocks that chain from the pool start to its used size
// are poisoned again. When the chain is broken (headers overwritten), the blocks cannot be told apart
// and only the free space is poisoned.
void RepoisonPool(const DataStorage *pool, uint32 set)
{
    if (!pool->memory)
        return;
    const uint32 *memory = pool->memory;
    uint64 used          = pool->usedStorage;
    bool chained         = true;
    for (uint64 pos = 0; pos < used && chained;) {
        const uint32 *header = memory + pos;
        chained = used - pos >= STORAGE_HEADER_WORDS && header[HEADER_SET] == set
                  && header[HEADER_DATAOFFSET] == pos + STORAGE_HEADER_WORDS && !(header[HEADER_SIZE] & 7);
        pos += STORAGE_HEADER_WORDS + (chained ? header[HEADER_SIZE] / sizeof(uint32) : 0);
        chained = chained && pos <= used;
    }

    uint64 usedBytes = used * sizeof(uint32);
    PoisonPoolBytes((const uint8 *)memory + usedBytes, storageCapacity[set] - usedBytes);
    if (!chained)
        return;
    for (uint64 pos = 0; pos < used;) {
        const uint32 *header = memory + pos;
        pos += STORAGE_HEADER_WORDS + header[HEADER_SIZE] / sizeof(uint32);
        PoisonPoolBytes(header, STORAGE_HEADER_BYTES);
    }
}

// One address to sort by, with the handle (pool and index) it came from. Index STORAGE_ENTRY_COUNT in
// pool DATASET_MAX marks the owner of an allocation in progress (not yet registered).
struct StorageSortKey {
    uintptr_t address;
    uint32 set;
    uint32 index;
};

// Scratch for the defragmentation passes, one per pool: the music loader thread may defragment the
// music pool while the main thread defragments another one.
StorageSortKey handleOrder[DATASET_MAX][STORAGE_ENTRY_COUNT];
StorageSortKey ownerOrder[DATASET_MAX][DATASET_MAX * STORAGE_ENTRY_COUNT + 1];

inline bool StorageKeyBefore(const StorageSortKey &a, const StorageSortKey &b) { return a.address < b.address; }

inline uint32 StorageHandleCount(const DataStorage *pool)
{
    return pool->entryCount < STORAGE_ENTRY_COUNT ? pool->entryCount : STORAGE_ENTRY_COUNT;
}

inline void ClearStorageHandles(DataStorage *pool, uint32 from)
{
    if (from >= STORAGE_ENTRY_COUNT)
        return;
    memset(&pool->dataEntries[from], 0, (STORAGE_ENTRY_COUNT - from) * sizeof(pool->dataEntries[0]));
    memset(&pool->storageEntries[from], 0, (STORAGE_ENTRY_COUNT - from) * sizeof(pool->storageEntries[0]));
}

// Owner variables may live inside a pooled record (a String in a static record, say), registered with
// another pool. When a pool moves or discards its blocks, the handles of the pools that share its
// thread are checked for owners inside it. The music pool belongs to the loader thread (under the audio
// lock), so it and the other pools never look at each other's handles.
inline bool StorageSharesOwners(uint32 a, uint32 b) { return (a == DATASET_MUS) == (b == DATASET_MUS); }

// The pool of a block's data pointer, or -1 when the pointer is not the data start of a block in a pool.
// The pool is found by address first, so a foreign pointer is never dereferenced; then its header must
// name that pool and that position.
int32 StorageSetOf(const void *data)
{
    uintptr_t address = (uintptr_t)data;
    for (uint32 s = 0; s < DATASET_MAX; ++s) {
        const DataStorage *pool = &dataStorage[s];
        if (!pool->memory)
            continue;

        uintptr_t start = (uintptr_t)pool->memory;
        uint64 used     = pool->usedStorage;
        if (address < start + STORAGE_HEADER_WORDS * sizeof(uint32) || address > start + used * sizeof(uint32))
            continue;
        if ((address - start) % 8)
            return -1;

        uint64 offset        = (address - start) / sizeof(uint32);
        const uint32 *header = pool->memory + offset - STORAGE_HEADER_WORDS;
        uint32 size          = HeaderWord(header, HEADER_SIZE);
        if (HeaderWord(header, HEADER_SET) != s || HeaderWord(header, HEADER_DATAOFFSET) != offset || (size & 7))
            return -1;
        if (offset + size / sizeof(uint32) > used)
            return -1;
        return (int32)s;
    }
    return -1;
}

// Gathers the handles (of every pool sharing owners with `set`) whose owner variable lies in
// [start, end), plus the pending owner, sorted by owner address.
uint32 CollectOwnersInside(uint32 set, uintptr_t start, uintptr_t end, void ***pendingOwner)
{
    StorageSortKey *owners = ownerOrder[set];
    uint32 count           = 0;
    for (uint32 s = 0; s < DATASET_MAX; ++s) {
        if (!StorageSharesOwners(set, s))
            continue;
        DataStorage *pool = &dataStorage[s];
        uint32 handles    = StorageHandleCount(pool);
        for (uint32 i = 0; i < handles; ++i) {
            uintptr_t owner = (uintptr_t)pool->dataEntries[i];
            if (owner >= start && owner < end)
                owners[count++] = { owner, s, i };
        }
    }
    if (pendingOwner && *pendingOwner) {
        uintptr_t owner = (uintptr_t)*pendingOwner;
        if (owner >= start && owner < end)
            owners[count++] = { owner, DATASET_MAX, STORAGE_ENTRY_COUNT };
    }
    std::sort(owners, owners + count, StorageKeyBefore);
    return count;
}

inline void MoveOwner(const StorageSortKey &key, void ***pendingOwner, void **newOwner)
{
    if (key.set == DATASET_MAX)
        *pendingOwner = newOwner;
    else
        dataStorage[key.set].dataEntries[key.index] = newOwner;
}

// Compaction and re-pointing, after the garbage collection. `pendingOwner` is the owner variable of an
// allocation waiting for this pass: it follows its block too, and becomes null when its block is dropped.
// Runs with the pool's whole used part open (DefragmentStoragePool).
void CompactStoragePool(uint32 set, void ***pendingOwner)
{
    DataStorage *pool = &dataStorage[set];
    pool->clearCount++;
    GarbageCollectStorage((StorageDataSets)set);

    uint32 *memory = pool->memory;
    uint32 used    = pool->usedStorage;
    if (!used || !memory)
        return;

    // The blocks must chain exactly from the pool start to the used size; a pool whose headers were
    // overwritten is left alone rather than walked out of bounds.
    for (uint64 pos = 0; pos < used;) {
        if (used - pos < STORAGE_HEADER_WORDS)
            return;
        const uint32 *header = memory + pos;
        if (header[HEADER_SET] != set || header[HEADER_DATAOFFSET] != pos + STORAGE_HEADER_WORDS || (header[HEADER_SIZE] & 7))
            return;
        pos += STORAGE_HEADER_WORDS + header[HEADER_SIZE] / sizeof(uint32);
        if (pos > used)
            return;
    }

    // Handles sorted by the data address they hold, so that each pass below is one merge over the
    // blocks in address order instead of a scan of every handle per block.
    uint32 handles        = StorageHandleCount(pool);
    StorageSortKey *order = handleOrder[set];
    for (uint32 i = 0; i < handles; ++i)
        order[i] = { (uintptr_t)pool->storageEntries[i], set, i };
    std::sort(order, order + handles, StorageKeyBefore);

    // Compaction: a block stays when a handle holds its data address; live blocks slide down.
    uint32 writePos = 0;
    uint32 freed    = 0; // in words, like usedStorage
    uint32 h        = 0;
    for (uint32 pos = 0; pos < used;) {
        uint32 *header    = memory + pos;
        uint32 words      = STORAGE_HEADER_WORDS + header[HEADER_SIZE] / sizeof(uint32);
        uintptr_t address = (uintptr_t)(memory + header[HEADER_DATAOFFSET]);

        while (h < handles && order[h].address < address)
            ++h;
        bool32 active        = h < handles && order[h].address == address;
        header[HEADER_ACTIVE] = active;

        if (active) {
            if (writePos != pos)
                memmove(memory + writePos, header, words * sizeof(uint32));
            writePos += words;
        }
        else {
            freed += words;
        }
        pos += words;
    }

    if (!freed)
        return;
    pool->usedStorage -= freed;

    // Owner variables inside this pool follow their record, or go with it when it was dropped. The
    // compacted headers still carry their old data offsets.
    uintptr_t poolStart = (uintptr_t)memory;
    uint32 ownerCount   = CollectOwnersInside(set, poolStart, poolStart + (uint64)used * sizeof(uint32), pendingOwner);
    if (ownerCount) {
        StorageSortKey *owners = ownerOrder[set];
        uint32 o               = 0;
        for (uint32 pos = 0; pos < pool->usedStorage && o < ownerCount;) {
            const uint32 *header = memory + pos;
            uint32 words         = STORAGE_HEADER_WORDS + header[HEADER_SIZE] / sizeof(uint32);
            uintptr_t oldStart   = poolStart + (uintptr_t)(header[HEADER_DATAOFFSET] - STORAGE_HEADER_WORDS) * sizeof(uint32);
            uintptr_t oldEnd     = oldStart + (uintptr_t)words * sizeof(uint32);
            uintptr_t distance   = oldStart - (uintptr_t)header;

            for (; o < ownerCount && owners[o].address < oldStart; ++o)
                MoveOwner(owners[o], pendingOwner, nullptr);
            for (; o < ownerCount && owners[o].address < oldEnd; ++o)
                MoveOwner(owners[o], pendingOwner, (void **)(owners[o].address - distance));
            pos += words;
        }
        for (; o < ownerCount; ++o)
            MoveOwner(owners[o], pendingOwner, nullptr);
    }

    if (!pool->usedStorage)
        return;

    // Re-pointing: every handle of a moved block gets its new data address, in the owner and in the handle.
    h = 0;
    for (uint32 pos = 0; pos < pool->usedStorage;) {
        uint32 *header     = memory + pos;
        uint32 words       = STORAGE_HEADER_WORDS + header[HEADER_SIZE] / sizeof(uint32);
        uintptr_t oldData  = (uintptr_t)(memory + header[HEADER_DATAOFFSET]);
        void *newData      = header + STORAGE_HEADER_WORDS;

        while (h < handles && order[h].address < oldData)
            ++h;
        for (; h < handles && order[h].address == oldData; ++h) {
            uint32 i = order[h].index;
            if (pool->dataEntries[i]) {
                *pool->dataEntries[i]    = newData;
                pool->storageEntries[i] = newData;
            }
        }
        header[HEADER_DATAOFFSET] = pos + STORAGE_HEADER_WORDS;
        pos += words;
    }
}

void DefragmentStoragePool(uint32 set, void ***pendingOwner)
{
    DataStorage *pool = &dataStorage[set];
    if (pool->memory)
        UnpoisonPoolBytes(pool->memory, (uint64)pool->usedStorage * sizeof(uint32));
    CompactStoragePool(set, pendingOwner);
    RepoisonPool(pool, set);
}

// Frees every asset slot whose data lies in the pool, before the pool's blocks go: a slot left pointing
// into an emptied pool would hand back, draw or play whatever the pool holds next. Freeing a slot
// removes its blocks, which reads every owner registered with the pool, so a library whose variables
// own blocks here must still be open.
void ReleaseAssetsInPool(uint32 set)
{
    for (int32 k = 0; k < coreHooks.pooledAssetKindCount; ++k) {
        const PooledAssetKind *kind = coreHooks.pooledAssetKinds[k];
        for (int32 slot = 0; slot < kind->slotCount; ++slot) {
            if (kind->holdsDataIn(slot, (StorageDataSets)set))
                kind->freeSlot(slot);
        }
    }
}

void RegisterStorageHandle(uint32 set, void **owner)
{
    DataStorage *pool = &dataStorage[set];
    uint32 index = pool->entryCount;
    pool->dataEntries[index]    = owner;
    pool->storageEntries[index] = *owner;
    pool->entryCount            = index + 1;
    if (pool->entryCount >= STORAGE_ENTRY_COUNT)
        GarbageCollectStorage((StorageDataSets)set);
}

} // namespace

bool32 Zelk::InitStorage()
{
    // Pools made again drop what they held, as emptying them does.
    for (uint32 s = 0; s < DATASET_MAX; ++s) ReleaseAssetsInPool(s);
    for (uint32 s = 0; s < DATASET_MAX; ++s) {
        DataStorage *pool  = &dataStorage[s];
        pool->storageLimit = storagePoolSizes[s];
        pool->usedStorage  = 0;
        pool->entryCount   = 0;
        ClearStorageHandles(pool, 0);

        if (pool->memory)
            UnpoisonPoolBytes(pool->memory, storageCapacity[s]);
        free(pool->memory);
        storageCapacity[s] = 0;
        pool->memory       = (uint32 *)calloc(pool->storageLimit, 1);
        if (!pool->memory)
            return false;
        storageCapacity[s] = pool->storageLimit;
        PoisonPoolBytes(pool->memory, storageCapacity[s]);
    }
    return true;
}

void Zelk::ReleaseStorage()
{
    for (uint32 s = 0; s < DATASET_MAX; ++s) ReleaseAssetsInPool(s);
    for (uint32 s = 0; s < DATASET_MAX; ++s) {
        DataStorage *pool = &dataStorage[s];
        if (pool->memory)
            UnpoisonPoolBytes(pool->memory, storageCapacity[s]);
        free(pool->memory);
        pool->memory       = nullptr;
        storageCapacity[s] = 0;
        pool->usedStorage  = 0;
        pool->entryCount   = 0;
        ClearStorageHandles(pool, 0);
    }

    for (int32 p = 0; p < DATAPACK_COUNT; ++p) {
        free(dataPacks[p].fileBuffer);
        dataPacks[p].fileBuffer = nullptr;
    }
}

void Zelk::AllocateStorage(void **dataPtr, uint32 size, StorageDataSets set, bool32 clear)
{
    if (!dataPtr)
        return;
    *dataPtr = nullptr;
    if ((uint32)set >= DATASET_MAX)
        return;

    DataStorage *pool = &dataStorage[set];
    if (!pool->memory || pool->entryCount >= STORAGE_ENTRY_COUNT)
        return;

    // Sizes come from files: round and test in 64 bits. A size that cannot fit even an empty pool fails
    // at once, without moving the pool's blocks for nothing.
    uint64 limit     = std::min<uint64>(pool->storageLimit, storageCapacity[set]);
    uint64 blockSize = ((uint64)size + 7) & ~(uint64)7;
    uint64 needed    = blockSize + STORAGE_HEADER_WORDS * sizeof(uint32);
    if (needed >= limit)
        return;

    if ((uint64)pool->usedStorage * sizeof(uint32) + needed >= limit) {
        // The owner variable itself may sit in a block of this pool; it moves with that block.
        DefragmentStoragePool(set, &dataPtr);
        if (!dataPtr)
            return;
        if ((uint64)pool->usedStorage * sizeof(uint32) + needed >= limit)
            return;
    }

    uint32 offset               = pool->usedStorage;
    uint32 *header              = pool->memory + offset;
    UnpoisonPoolBytes(header, needed);
    header[HEADER_ACTIVE]       = true;
    header[HEADER_SET]          = set;
    header[HEADER_DATAOFFSET]   = offset + STORAGE_HEADER_WORDS;
    header[HEADER_SIZE]         = (uint32)blockSize;
    PoisonPoolBytes(header, STORAGE_HEADER_BYTES);
    *dataPtr                    = header + STORAGE_HEADER_WORDS;
    pool->usedStorage           = offset + STORAGE_HEADER_WORDS + (uint32)(blockSize / sizeof(uint32));

    RegisterStorageHandle(set, dataPtr);

    if (clear)
        memset(*dataPtr, 0, blockSize);
}

void Zelk::CopyStorage(uint32 **dst, uint32 **src)
{
    if (!src || !*src || !dst)
        return;

    *dst       = *src;
    int32 set = StorageSetOf(*src);
    if (set < 0)
        return; // not a pooled block: a plain copy, with nothing to keep alive

    if (dataStorage[set].entryCount < STORAGE_ENTRY_COUNT)
        RegisterStorageHandle(set, (void **)dst);
}

void Zelk::RemoveStorageEntry(void **dataPtr)
{
    if (!dataPtr || !*dataPtr)
        return;

    // The block is identified once: the caller's own pointer becomes null during the walk, and every
    // other owner of the same block must still be found after it.
    void *data = *dataPtr;
    int32 set = StorageSetOf(data);
    if (set < 0)
        return;

    DataStorage *pool = &dataStorage[set];
    uint32 handles    = StorageHandleCount(pool);
    uint32 count      = 0;
    for (uint32 i = 0; i < handles; ++i) {
        void **owner = pool->dataEntries[i];
        if (!owner)
            continue;
        if (*owner == data) {
            *owner = nullptr;
            continue;
        }
        pool->dataEntries[count]    = owner;
        pool->storageEntries[count] = pool->storageEntries[i];
        ++count;
    }
    ClearStorageHandles(pool, count);
    pool->entryCount = count;

    *dataPtr = nullptr;
    uint32 *header = (uint32 *)data - STORAGE_HEADER_WORDS;
    SetHeaderWord(header, HEADER_ACTIVE, false);
    // Nobody owns the block any more: its data is poisoned until defragmentation reuses the space.
    PoisonPoolBytes(data, HeaderWord(header, HEADER_SIZE));
}

bool32 Zelk::StoragePoolHolds(StorageDataSets set, const void *data)
{
    if ((uint32)set >= DATASET_MAX || !data || !dataStorage[set].memory)
        return false;
    uintptr_t start = (uintptr_t)dataStorage[set].memory;
    return (uintptr_t)data >= start && (uintptr_t)data - start < storageCapacity[set];
}

bool32 Zelk::OwnsStorageBlock(void **owner)
{
    if (!owner || !*owner)
        return false;
    int32 set = StorageSetOf(*owner);
    if (set < 0)
        return false;
    const DataStorage *pool = &dataStorage[set];
    uint32 handles          = StorageHandleCount(pool);
    for (uint32 i = 0; i < handles; ++i) {
        if (pool->dataEntries[i] == owner && pool->storageEntries[i] == *owner)
            return true;
    }
    return false;
}

void Zelk::GarbageCollectStorage(StorageDataSets set)
{
    if ((uint32)set >= DATASET_MAX)
        return;

    DataStorage *pool = &dataStorage[set];
    uint32 handles    = StorageHandleCount(pool);
    uint32 count      = 0;
    for (uint32 i = 0; i < handles; ++i) {
        void **owner = pool->dataEntries[i];
        if (!owner || *owner != pool->storageEntries[i])
            continue;
        pool->dataEntries[count]    = owner;
        pool->storageEntries[count] = pool->storageEntries[i];
        ++count;
    }
    ClearStorageHandles(pool, count);
    pool->entryCount = count;
}

void Zelk::DefragmentAndGarbageCollectStorage(StorageDataSets set)
{
    if ((uint32)set >= DATASET_MAX)
        return;
    DefragmentStoragePool(set, nullptr);
}

void Zelk::ClearStorage(StorageDataSets set)
{
    if ((uint32)set >= DATASET_MAX)
        return;

    ReleaseAssetsInPool(set);
    DataStorage *pool = &dataStorage[set];

    // Owners that lived in this pool's blocks are gone with them: their handles in other pools would
    // otherwise read, and later write, whatever the pool holds next.
    if (pool->memory && pool->usedStorage) {
        uintptr_t start = (uintptr_t)pool->memory;
        uint32 count    = CollectOwnersInside(set, start, start + (uint64)pool->usedStorage * sizeof(uint32), nullptr);
        for (uint32 o = 0; o < count; ++o)
            dataStorage[ownerOrder[set][o].set].dataEntries[ownerOrder[set][o].index] = nullptr;
    }

    if (pool->memory)
        PoisonPoolBytes(pool->memory, (uint64)pool->usedStorage * sizeof(uint32));
    pool->usedStorage = 0;
    pool->entryCount  = 0;
    ClearStorageHandles(pool, 0);
}
