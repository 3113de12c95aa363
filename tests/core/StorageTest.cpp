/*
 * Tests the pooled storage allocator through its global pools: block layout, fit test, handle
 * table, compaction, removal and sanitizer state. An allocation writes the block's address into an
 * owner variable and records that variable as a handle. Collection drops handles whose owner no
 * longer holds the recorded address; defragmentation also slides the surviving blocks down and
 * rewrites their owners. Expected positions follow from a 16-byte header plus data rounded up to 8
 * bytes, with usedStorage counted in 32-bit words and storageLimit in bytes. The pools are shared
 * by the whole suite, so the fixture empties them around each test and puts the limits back.
 */
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "support/SavedGlobals.hpp"

#include <array>
#include <vector>

#if ZELK_POOL_POISONING
#include <sanitizer/asan_interface.h>
#endif

using namespace Zelk;

namespace
{

// Owner variables at fixed addresses, as the pools require. Two spare slots past a full handle table.
void *owners[STORAGE_ENTRY_COUNT + 2];

// Sizes in bytes, indexed by data set: 24, 8, 32, 2 and 8 MiB. InitStorage must set these as the
// limits again after a release.
const uint32 poolSizes[DATASET_MAX] = { 0x1800000, 0x800000, 0x2000000, 0x200000, 0x800000 };

// The sanitizer build poisons block headers, free space and removed blocks. The tests look at that
// memory through this: `access` runs with the bytes open, and every 8-byte granule is left as
// poisoned as it was found.
template <typename Access> void WithPoolBytesOpen(const void *at, size_t bytes, Access access)
{
#if ZELK_POOL_POISONING
    // Widened to whole granules, since poison is changed 8 bytes at a time here. For 16 bytes at
    // 0x1004 this gives 0x1000 to 0x1018, three granules.
    uintptr_t first = (uintptr_t)at & ~(uintptr_t)7;
    uintptr_t end   = ((uintptr_t)at + bytes + 7) & ~(uintptr_t)7;
    std::vector<bool> poisoned;
    // The old state has to be read before the range is opened, or there would be nothing to put
    // back.
    for (uintptr_t g = first; g < end; g += 8) poisoned.push_back(__asan_address_is_poisoned((void *)g));
    ASAN_UNPOISON_MEMORY_REGION((void *)first, end - first);
    access();
    for (size_t i = 0; i < poisoned.size(); ++i) {
        if (poisoned[i])
            ASAN_POISON_MEMORY_REGION((void *)(first + i * 8), 8);
    }
#else
    access();
#endif
}

// Copies the four header words that sit right before the data: live flag, data set, word offset of
// the data in its pool, and data size in bytes. Returning a copy lets callers compare after the
// header is closed again.
std::array<uint32, 4> HeaderOf(void *data)
{
    std::array<uint32, 4> words;
    const uint32 *header = (const uint32 *)data - 4;
    WithPoolBytesOpen(header, 16, [&] { memcpy(words.data(), header, 16); });
    return words;
}

// Overwrites one header word in place, so that a test can present a damaged header to the
// allocator. The caller must put the old value back.
void SetHeaderWord(void *data, int32 word, uint32 value)
{
    uint32 *header = (uint32 *)data - 4;
    WithPoolBytesOpen(header, 16, [&] { header[word] = value; });
}

// Snapshots the used part of a pool, headers included. usedStorage counts words, hence the factor
// 4 for the byte count.
std::vector<uint32> UsedWords(const DataStorage &pool)
{
    std::vector<uint32> words(pool.usedStorage);
    WithPoolBytesOpen(pool.memory, words.size() * 4, [&] { memcpy(words.data(), pool.memory, words.size() * 4); });
    return words;
}
// CopyStorage takes uint32 pointers while the owners here are void pointers; only the type
// changes, the owner's address stays the same.
uint32 **AsWords(void **owner) { return (uint32 **)owner; }

void Fill(void *data, uint32 size, uint8 value) { memset(data, value, size); }
bool Holds(const void *data, uint32 size, uint8 value)
{
    for (uint32 i = 0; i < size; ++i)
        if (((const uint8 *)data)[i] != value)
            return false;
    return true;
}

// A pooled record with an owner variable inside it.
struct Record {
    // First member, so the owner's address equals the record's address and changes whenever the
    // record is moved.
    void *chars;
    uint32 tag;
    uint32 spare;
};

// Gives each test empty pools, full-size limits and null owners. The pool memory itself is
// allocated once for the suite, so a test that releases it must initialise it again before it
// ends.
class StorageTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        for (uint32 s = 0; s < DATASET_MAX; ++s) {
            ASSERT_NE(dataStorage[s].memory, nullptr);
            // Saved before the test body runs, because some tests shrink the limit to make a pool
            // easy to fill.
            saved.Save(dataStorage[s].storageLimit);
            ClearStorage((StorageDataSets)s);
        }
        // A pointer left by the previous test could equal the address of a new block, as pools
        // hand out the same places again.
        memset(owners, 0, sizeof(owners));
    }

    void TearDown() override
    {
        // Clearing comes while the pools still exist and drops the handles, so that none outlives
        // the test that registered it.
        for (uint32 s = 0; s < DATASET_MAX; ++s) ClearStorage((StorageDataSets)s);
        saved.Restore();
    }

    ZelkTest::SavedGlobals saved;
};

// Walks through sizes around the rounding step. 9 bytes round up to 16, which is 4 words, and the
// header adds 4 more, giving 8; 100 rounds to 104, giving 26 + 4 = 30.
TEST_F(StorageTest, BlocksTakeAHeaderAndTheSizeRoundedToEightBytes)
{
    struct Case {
        uint32 size;
        uint32 words; // header included
    } cases[] = { { 0, 4 }, { 1, 6 }, { 7, 6 }, { 8, 6 }, { 9, 8 }, { 100, 30 } };

    DataStorage &pool = dataStorage[DATASET_TMP];
    uint32 slot       = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        uint32 usedBefore = pool.usedStorage;
        AllocateStorage(&owners[slot], c.size, DATASET_TMP, false);

        ASSERT_NE(owners[slot], nullptr);
        EXPECT_EQ((uintptr_t)owners[slot] % 8, 0u);
        // Blocks are handed out end to end: the data starts 4 words past the previous end, right
        // behind the header.
        EXPECT_EQ(owners[slot], pool.memory + usedBefore + 4);
        EXPECT_EQ(pool.usedStorage - usedBefore, c.words);

        std::array<uint32, 4> header = HeaderOf(owners[slot]);
        EXPECT_EQ(header[0], 1u);
        EXPECT_EQ(header[1], (uint32)DATASET_TMP);
        // The offset is kept in words and points at the data, not at the header.
        EXPECT_EQ(header[2], usedBefore + 4);
        // The header stores the rounded size, so a request for 1 byte records 8.
        EXPECT_EQ(header[3], (c.words - 4) * 4);

        EXPECT_EQ(pool.entryCount, slot + 1);
        EXPECT_EQ(pool.dataEntries[slot], &owners[slot]);
        EXPECT_EQ(pool.storageEntries[slot], owners[slot]);
        ++slot;
    }
}

TEST_F(StorageTest, ClearZeroesMemoryLeftByAnEarlierBlock)
{
    AllocateStorage(&owners[0], 64, DATASET_TMP, false);
    ASSERT_NE(owners[0], nullptr);
    void *first = owners[0];
    // Non-zero bytes make a missing clear visible when the same place is handed out again.
    Fill(first, 64, 0xAA);
    owners[0] = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_TMP);
    ASSERT_EQ(dataStorage[DATASET_TMP].usedStorage, 0u);

    AllocateStorage(&owners[1], 60, DATASET_TMP, true);
    ASSERT_EQ(owners[1], first);
    // 60 bytes were asked for but 64 are checked: clearing must cover the rounded size, or the
    // last 4 bytes would still read 0xAA.
    EXPECT_TRUE(Holds(owners[1], 64, 0));
}

TEST_F(StorageTest, FitTestIsStrictAndRetriesAfterOneDefragmentation)
{
    DataStorage &pool  = dataStorage[DATASET_TMP];
    // A small limit in bytes keeps the sums below short; the fixture restores the real one.
    pool.storageLimit = 256;

    AllocateStorage(&owners[0], 0, DATASET_TMP, false); // 16 bytes used
    ASSERT_NE(owners[0], nullptr);

    // 16 + 224 + 16 is exactly the limit: no room, even after the retry's defragmentation.
    uint32 passes = pool.clearCount;
    // 217 rounds up to 224, so both sizes hit the limit exactly and must fail the same way.
    for (uint32 size : { 224u, 217u }) {
        // A non-null start value, so that a null afterwards proves the failed call wrote it.
        owners[1] = &owners[1];
        AllocateStorage(&owners[1], size, DATASET_TMP, false);
        EXPECT_EQ(owners[1], nullptr) << size;
    }
    // One defragmentation for each of the two failed requests: the retry happens once and does not
    // loop.
    EXPECT_EQ(pool.clearCount, passes + 2);
    EXPECT_EQ(pool.usedStorage, 4u);
    EXPECT_EQ(pool.entryCount, 1u);

    // 16 used + 216 + 16 for the header is 248, the largest multiple of 8 below 256.
    AllocateStorage(&owners[1], 216, DATASET_TMP, false);
    ASSERT_NE(owners[1], nullptr);
    EXPECT_EQ(pool.usedStorage * 4, 248u);

    // A full pool makes room by dropping blocks nobody points at.
    owners[1] = nullptr;
    AllocateStorage(&owners[2], 216, DATASET_TMP, false);
    ASSERT_NE(owners[2], nullptr);
    // Word 8 is the 4-word first block plus the new header, so the dropped block's place was
    // reused.
    EXPECT_EQ(owners[2], pool.memory + 8);
    EXPECT_EQ(pool.entryCount, 2u);
}

TEST_F(StorageTest, OversizedRequestsFailCleanly)
{
    DataStorage &pool = dataStorage[DATASET_TMP];
    AllocateStorage(&owners[0], 32, DATASET_TMP, false);
    ASSERT_NE(owners[0], nullptr);
    Fill(owners[0], 32, 0x42);

    uint32 used    = pool.usedStorage;
    uint32 entries = pool.entryCount;
    uint32 passes  = pool.clearCount;
    // The first three sizes wrap in 32-bit arithmetic: 0xFFFFFFF0 + 16 gives 0, and rounding
    // 0xFFFFFFF9 up to 8 gives 0 as well. The limit minus 16 does not wrap, but with its header it
    // equals the limit, which even an empty pool refuses.
    for (uint32 size : { 0xFFFFFFF0u, 0xFFFFFFF9u, 0xFFFFFFFFu, 0x80000000u, pool.storageLimit, pool.storageLimit - 16 }) {
        owners[1] = &owners[1];
        AllocateStorage(&owners[1], size, DATASET_TMP, true);
        EXPECT_EQ(owners[1], nullptr) << size;
    }
    EXPECT_EQ(pool.usedStorage, used);
    EXPECT_EQ(pool.entryCount, entries);
    EXPECT_EQ(pool.clearCount, passes); // a size no pool could hold moves nothing
    EXPECT_TRUE(Holds(owners[0], 32, 0x42));

    // The largest block the pool can hold is still handed out.
    AllocateStorage(&owners[1], pool.storageLimit - used * 4 - 24, DATASET_TMP, false);
    EXPECT_NE(owners[1], nullptr);
}

TEST_F(StorageTest, SetsOutsideTheFivePoolsDoNothing)
{
    uint32 passes[DATASET_MAX];
    for (uint32 s = 0; s < DATASET_MAX; ++s)
        passes[s] = dataStorage[s].clearCount;

    // Covers the first index past the pools, one beyond it and a negative one. Allocation must
    // still null the owner, while the other calls leave counters and handles as they were.
    for (int32 set : { 5, 6, -1 }) {
        owners[0] = &owners[0];
        AllocateStorage(&owners[0], 8, (StorageDataSets)set, false);
        EXPECT_EQ(owners[0], nullptr);
        GarbageCollectStorage((StorageDataSets)set);
        DefragmentAndGarbageCollectStorage((StorageDataSets)set);
        ClearStorage((StorageDataSets)set);
    }
    for (uint32 s = 0; s < DATASET_MAX; ++s) {
        EXPECT_EQ(dataStorage[s].clearCount, passes[s]);
        EXPECT_EQ(dataStorage[s].entryCount, 0u);
    }
}

TEST_F(StorageTest, NulledOwnerThatAllocatesAgainLosesOnlyItsOldBlock)
{
    DataStorage &pool = dataStorage[DATASET_STG];
    AllocateStorage(&owners[0], 64, DATASET_STG, false);
    Fill(owners[0], 64, 0x11);
    AllocateStorage(&owners[1], 32, DATASET_STG, false);
    Fill(owners[1], 32, 0x22);

    owners[0] = nullptr;
    AllocateStorage(&owners[0], 16, DATASET_STG, false);
    ASSERT_NE(owners[0], nullptr);
    Fill(owners[0], 16, 0x33);
    void *renewed = owners[0];
    void *second  = owners[1];
    // The same owner is now listed twice, once with its old block and once with the new one. Only
    // the recorded address tells the two handles apart.
    EXPECT_EQ(pool.entryCount, 3u);

    GarbageCollectStorage(DATASET_STG);
    EXPECT_EQ(pool.entryCount, 2u);
    EXPECT_EQ(owners[0], renewed);
    EXPECT_EQ(owners[1], second);
    // Collection alone drops the stale handle but gives back no space: 64, 32 and 16 bytes still
    // take 20, 12 and 8 words.
    EXPECT_EQ(pool.usedStorage, 20u + 12u + 8u);

    DefragmentAndGarbageCollectStorage(DATASET_STG);
    EXPECT_EQ(pool.usedStorage, 12u + 8u);
    ASSERT_EQ(owners[1], pool.memory + 4);
    // The 12-word block now comes first, so the second block's data starts at word 12 + 4 = 16.
    ASSERT_EQ(owners[0], pool.memory + 16);
    EXPECT_TRUE(Holds(owners[1], 32, 0x22));
    EXPECT_TRUE(Holds(owners[0], 16, 0x33));
    // The offset in the header must follow the move, since it describes where the data lies now.
    EXPECT_EQ(HeaderOf(owners[1])[2], 4u);
    EXPECT_EQ(HeaderOf(owners[0])[2], 16u);
    EXPECT_EQ(HeaderOf(owners[0])[0], 1u);
    EXPECT_EQ(pool.storageEntries[0], owners[1]);
    EXPECT_EQ(pool.storageEntries[1], owners[0]);

    // The compacted pool carries on from its new end.
    AllocateStorage(&owners[2], 8, DATASET_STG, false);
    EXPECT_EQ(owners[2], pool.memory + 24);
}

TEST_F(StorageTest, CopiedOwnersBothFollowAMovedBlock)
{
    DataStorage &pool = dataStorage[DATASET_SFX];
    AllocateStorage(&owners[0], 40, DATASET_SFX, false);
    AllocateStorage(&owners[1], 24, DATASET_SFX, false);
    Fill(owners[1], 24, 0x5C);
    // The copy registers its destination as a further handle to the same block, which is why three
    // handles exist for two blocks.
    CopyStorage(AsWords(&owners[2]), AsWords(&owners[1]));
    EXPECT_EQ(owners[2], owners[1]);
    EXPECT_EQ(pool.entryCount, 3u);

    owners[0] = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_SFX);
    ASSERT_EQ(owners[1], pool.memory + 4);
    EXPECT_EQ(owners[2], owners[1]);
    EXPECT_TRUE(Holds(owners[1], 24, 0x5C));

    // The copy alone keeps the block alive.
    owners[1] = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_SFX);
    EXPECT_EQ(pool.entryCount, 1u);
    // 24 bytes are 6 words, plus 4 for the header.
    EXPECT_EQ(pool.usedStorage, 10u);
    EXPECT_TRUE(Holds(owners[2], 24, 0x5C));
}

// Uses empty blocks so that the handle table runs out long before the memory: 4096 headers take
// only 64 KiB.
TEST_F(StorageTest, FullHandleTableCollectsAtOnceAndThenRefuses)
{
    DataStorage &pool = dataStorage[DATASET_TMP];

    // All handles live: the collection at the 4096th registration frees nothing.
    for (uint32 i = 0; i < STORAGE_ENTRY_COUNT; ++i) {
        AllocateStorage(&owners[i], 0, DATASET_TMP, false);
        ASSERT_NE(owners[i], nullptr) << i;
    }
    EXPECT_EQ(pool.entryCount, (uint32)STORAGE_ENTRY_COUNT);
    uint32 used = pool.usedStorage;
    AllocateStorage(&owners[STORAGE_ENTRY_COUNT], 0, DATASET_TMP, false);
    EXPECT_EQ(owners[STORAGE_ENTRY_COUNT], nullptr);
    // A refused registration must not consume space, or the pool would hold a block that no handle
    // leads to.
    EXPECT_EQ(pool.usedStorage, used);

    // A copy is still made, but it is not registered.
    CopyStorage(AsWords(&owners[STORAGE_ENTRY_COUNT + 1]), AsWords(&owners[5]));
    EXPECT_EQ(owners[STORAGE_ENTRY_COUNT + 1], owners[5]);
    EXPECT_EQ(pool.entryCount, (uint32)STORAGE_ENTRY_COUNT);

    // One owner let go before the 4096th registration: that collection reclaims its handle.
    ClearStorage(DATASET_TMP);
    // ClearStorage does not null the owners, so the old pointers are wiped here before the slots
    // are used again.
    memset(owners, 0, sizeof(owners));
    for (uint32 i = 0; i < STORAGE_ENTRY_COUNT - 1; ++i)
        AllocateStorage(&owners[i], 0, DATASET_TMP, false);
    owners[7] = nullptr;
    AllocateStorage(&owners[STORAGE_ENTRY_COUNT - 1], 0, DATASET_TMP, false);
    EXPECT_EQ(pool.entryCount, (uint32)STORAGE_ENTRY_COUNT - 1);
    // This registration fills the table again, and since all owners are live the collection finds
    // nothing to drop.
    AllocateStorage(&owners[7], 0, DATASET_TMP, false);
    EXPECT_NE(owners[7], nullptr);
    EXPECT_EQ(pool.entryCount, (uint32)STORAGE_ENTRY_COUNT);
    AllocateStorage(&owners[STORAGE_ENTRY_COUNT], 0, DATASET_TMP, false);
    EXPECT_EQ(owners[STORAGE_ENTRY_COUNT], nullptr);
}

// With no gaps to close, a pass must leave contents, tables and owners identical and only raise
// clearCount. The empty block in the middle checks that a block with no data is still stepped over
// correctly.
TEST_F(StorageTest, DefragmentationOfLiveBlocksOnlyCountsThePass)
{
    DataStorage &pool = dataStorage[DATASET_STR];

    uint32 passes = pool.clearCount;
    DefragmentAndGarbageCollectStorage(DATASET_STR); // empty pool
    EXPECT_EQ(pool.clearCount, passes + 1);
    EXPECT_EQ(pool.usedStorage, 0u);

    AllocateStorage(&owners[0], 24, DATASET_STR, false);
    AllocateStorage(&owners[1], 0, DATASET_STR, false);
    AllocateStorage(&owners[2], 40, DATASET_STR, false);
    CopyStorage(AsWords(&owners[3]), AsWords(&owners[0]));
    Fill(owners[0], 24, 1);
    Fill(owners[2], 40, 3);

    std::vector<uint32> words = UsedWords(pool);
    // The whole tables are compared, not just the first four entries, so a stray write into the
    // unused tail is noticed too.
    std::vector<void **> dataEntries(pool.dataEntries, pool.dataEntries + STORAGE_ENTRY_COUNT);
    std::vector<void *> storageEntries(pool.storageEntries, pool.storageEntries + STORAGE_ENTRY_COUNT);
    std::vector<void *> before(owners, owners + 4);
    uint32 used = pool.usedStorage;

    passes = pool.clearCount;
    DefragmentAndGarbageCollectStorage(DATASET_STR);
    EXPECT_EQ(pool.clearCount, passes + 1);
    EXPECT_EQ(pool.usedStorage, used);
    EXPECT_EQ(pool.entryCount, 4u);
    EXPECT_EQ(UsedWords(pool), words);
    EXPECT_EQ(std::vector<void **>(pool.dataEntries, pool.dataEntries + STORAGE_ENTRY_COUNT), dataEntries);
    EXPECT_EQ(std::vector<void *>(pool.storageEntries, pool.storageEntries + STORAGE_ENTRY_COUNT), storageEntries);
    EXPECT_EQ(std::vector<void *>(owners, owners + 4), before);
}

TEST_F(StorageTest, RemoveReleasesTheBlockFromEveryOwner)
{
    DataStorage &pool = dataStorage[DATASET_STG];
    AllocateStorage(&owners[0], 32, DATASET_STG, false);
    CopyStorage(AsWords(&owners[1]), AsWords(&owners[0]));
    AllocateStorage(&owners[3], 16, DATASET_STG, false);
    Fill(owners[3], 16, 0x66);
    // Registered after the unrelated owner, so the handles to remove lie on both sides of one that
    // must stay.
    CopyStorage(AsWords(&owners[2]), AsWords(&owners[0]));
    void *removed = owners[0];

    // Removed through its first owner: the owners registered after it go too.
    RemoveStorageEntry(&owners[0]);
    EXPECT_EQ(owners[0], nullptr);
    EXPECT_EQ(owners[1], nullptr);
    EXPECT_EQ(owners[2], nullptr);
    EXPECT_EQ(pool.entryCount, 1u);
    // The surviving handle moves down to the front and the freed slots become null, which keeps
    // the table without holes.
    EXPECT_EQ(pool.dataEntries[0], &owners[3]);
    EXPECT_EQ(pool.dataEntries[1], nullptr);
    // Removal only marks the block as dead in its header; the space comes back with the next
    // defragmentation.
    EXPECT_EQ(HeaderOf(removed)[0], 0u);

    DefragmentAndGarbageCollectStorage(DATASET_STG);
    EXPECT_EQ(pool.usedStorage, 8u);
    ASSERT_EQ(owners[3], pool.memory + 4);
    EXPECT_TRUE(Holds(owners[3], 16, 0x66));

    // An unregistered copy used for the removal is nulled with the registered owners.
    void *copy = owners[3];
    RemoveStorageEntry(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(owners[3], nullptr);
    EXPECT_EQ(pool.entryCount, 0u);
}

// A pointer counts as a block only if its position and its header both fit. For others CopyStorage
// still copies the value, and RemoveStorageEntry leaves the pointer and the handles alone.
TEST_F(StorageTest, PointersThatAreNotBlockStartsAreNeverRegistered)
{
    DataStorage &pool = dataStorage[DATASET_TMP];
    AllocateStorage(&owners[0], 64, DATASET_TMP, true);
    AllocateStorage(&owners[1], 8, DATASET_TMP, true);
    uint32 *block = (uint32 *)owners[0];
    static uint32 outside[8];

    uint32 *corrupted = (uint32 *)owners[1];
    struct Case {
        const char *name;
        uint32 *pointer;
        uint32 headerSet; // written into the second block's header for the case
    } cases[] = {
        { "outside any pool", outside + 4, DATASET_TMP },
        { "inside a block", block + 2, DATASET_TMP },
        { "not 8-byte aligned", block + 1, DATASET_TMP },
        { "past the used part", pool.memory + pool.usedStorage + 4, DATASET_TMP },
        { "pool start", pool.memory, DATASET_TMP },
        { "header names no pool", corrupted, 9 },
        { "header names another pool", corrupted, DATASET_STG },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetHeaderWord(corrupted, 1, c.headerSet);

        uint32 *source = c.pointer;
        CopyStorage(AsWords(&owners[2]), &source);
        EXPECT_EQ(owners[2], c.pointer);
        EXPECT_EQ(pool.entryCount, 2u);

        uint32 *target = c.pointer;
        RemoveStorageEntry((void **)&target);
        EXPECT_EQ(target, c.pointer);
        EXPECT_EQ(pool.entryCount, 2u);
        EXPECT_EQ(HeaderOf(block)[0], 1u);
    }
    // The second block needs its true data set back before further calls look at the pool.
    SetHeaderWord(corrupted, 1, DATASET_TMP);

    uint32 *none = nullptr;
    owners[2]    = &owners[2];
    CopyStorage(AsWords(&owners[2]), &none);
    // Copying a null pointer leaves the destination untouched instead of nulling it.
    EXPECT_EQ(owners[2], &owners[2]);
    CopyStorage(AsWords(&owners[2]), nullptr);
    RemoveStorageEntry((void **)nullptr);
    RemoveStorageEntry((void **)&none);
    EXPECT_EQ(pool.entryCount, 2u);
}

TEST_F(StorageTest, ClearStorageLeavesNoHandleBehind)
{
    DataStorage &pool = dataStorage[DATASET_TMP];
    AllocateStorage(&owners[0], 16, DATASET_TMP, false);
    void *old = owners[0];
    ClearStorage(DATASET_TMP);
    EXPECT_EQ(pool.usedStorage, 0u);
    EXPECT_EQ(pool.entryCount, 0u);
    EXPECT_EQ(pool.dataEntries[0], nullptr);
    EXPECT_EQ(pool.storageEntries[0], nullptr);

    // The next block takes the same place; the old owner's pointer must not keep it alive.
    AllocateStorage(&owners[1], 16, DATASET_TMP, false);
    ASSERT_EQ(owners[1], old);
    owners[1] = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_TMP);
    EXPECT_EQ(pool.usedStorage, 0u);
    // Clearing drops the handle but does not write to the owner, so this pointer stays as it was.
    // If its handle had survived, it would match the new block's address and keep that block
    // alive.
    EXPECT_EQ(owners[0], old);
}

// Handles store the address of the owner variable. When that variable lives in a pooled block,
// moving or dropping the block in one pool must also update or drop handles kept in another.
TEST_F(StorageTest, OwnersInsidePooledRecordsFollowTheirRecord)
{
    DataStorage &stg = dataStorage[DATASET_STG];
    DataStorage &str = dataStorage[DATASET_STR];

    AllocateStorage(&owners[0], 64, DATASET_STG, false);
    AllocateStorage(&owners[1], sizeof(Record), DATASET_STG, true);
    AllocateStorage(&owners[2], 32, DATASET_STR, false);
    Record *record = (Record *)owners[1];
    AllocateStorage(&record->chars, 16, DATASET_STR, false);
    ASSERT_NE(record->chars, nullptr);
    Fill(record->chars, 16, 0x5A);
    void **oldOwner = &record->chars;

    // The record moves: the handle of its characters moves with it.
    owners[0] = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_STG);
    record = (Record *)owners[1];
    ASSERT_EQ((void *)record, stg.memory + 4);
    // Slot 0 belongs to owners[2], so slot 1 is the record's field and must now hold its new
    // address.
    EXPECT_EQ(str.dataEntries[1], &record->chars);

    // A new block now covers the record's old place; moving the characters must not write into it.
    AllocateStorage(&owners[3], 64, DATASET_STG, false);
    // The record's data was at word 24; the new block covers words 12 to 27, so a stale handle
    // would point into its middle.
    ASSERT_TRUE((uint8 *)oldOwner >= (uint8 *)owners[3] && (uint8 *)oldOwner < (uint8 *)owners[3] + 64);
    Fill(owners[3], 64, 0x77);
    owners[2] = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_STR);
    EXPECT_EQ(record->chars, str.memory + 4);
    EXPECT_TRUE(Holds(record->chars, 16, 0x5A));
    EXPECT_TRUE(Holds(owners[3], 64, 0x77));

    // The record is dropped: its characters have no owner left.
    owners[1] = nullptr;
    // The order matters: once the record is gone from its own pool, the pass over the other pool
    // can find its characters unowned.
    DefragmentAndGarbageCollectStorage(DATASET_STG);
    DefragmentAndGarbageCollectStorage(DATASET_STR);
    EXPECT_EQ(str.entryCount, 0u);
    EXPECT_EQ(str.usedStorage, 0u);

    // Emptying the record's pool drops the handles of owners that lived in it.
    AllocateStorage(&owners[4], sizeof(Record), DATASET_STG, true);
    record = (Record *)owners[4];
    AllocateStorage(&record->chars, 8, DATASET_STR, false);
    EXPECT_EQ(str.entryCount, 1u);
    ClearStorage(DATASET_STG);
    GarbageCollectStorage(DATASET_STR);
    EXPECT_EQ(str.entryCount, 0u);
}

// The owner passed to the call moves during the call. 304 bytes are used, and 200 + 16 more exceed
// 512; after the drop of the first block only 32 remain and the request fits. The result must then
// go to the field's new address, not to the one passed in.
TEST_F(StorageTest, OwnerInsideARecordOfTheSamePoolSurvivesTheRetry)
{
    DataStorage &pool  = dataStorage[DATASET_STG];
    pool.storageLimit = 512;

    AllocateStorage(&owners[0], 256, DATASET_STG, false);
    AllocateStorage(&owners[1], sizeof(Record), DATASET_STG, true);
    Record *record = (Record *)owners[1];
    record->tag    = 0x1234;
    owners[0]      = nullptr;

    // Only fits after the retry's defragmentation, which moves the record holding the owner.
    AllocateStorage(&record->chars, 200, DATASET_STG, false);
    record = (Record *)owners[1];
    ASSERT_EQ((void *)record, pool.memory + 4);
    EXPECT_EQ(record->tag, 0x1234u);
    // The record takes 4 header and 4 data words, so the next data starts at word 8 + 4 = 12.
    ASSERT_EQ(record->chars, pool.memory + 12);
    EXPECT_EQ(pool.dataEntries[1], &record->chars);

    // And the new block is kept and re-pointed like any other.
    owners[2] = record->chars;
    DefragmentAndGarbageCollectStorage(DATASET_STG);
    EXPECT_EQ(pool.usedStorage, 8u + 54u);
    EXPECT_EQ(record->chars, owners[2]);
}

// Goes through a full release and a new start in the middle of the suite. Pools have to exist
// again at the end, because the teardown and the tests that follow use them.
TEST_F(StorageTest, ReleaseFreesPoolsAndPackBuffersAndInitRestoresThem)
{
    AllocateStorage(&owners[0], 16, DATASET_STG, false);
    // Heap memory, as the release is expected to give this buffer back along with the pools.
    dataPacks[2].fileBuffer = (uint8 *)malloc(32);

    ReleaseStorage();
    for (uint32 s = 0; s < DATASET_MAX; ++s) {
        EXPECT_EQ(dataStorage[s].memory, nullptr);
        EXPECT_EQ(dataStorage[s].usedStorage, 0u);
        EXPECT_EQ(dataStorage[s].entryCount, 0u);
    }
    for (int32 p = 0; p < DATAPACK_COUNT; ++p)
        EXPECT_EQ(dataPacks[p].fileBuffer, nullptr);

    owners[1] = &owners[1];
    AllocateStorage(&owners[1], 16, DATASET_STG, false);
    // With no pool memory, an allocation must report failure through the owner as it does for a
    // full pool.
    EXPECT_EQ(owners[1], nullptr);

    ASSERT_TRUE(InitStorage());
    for (uint32 s = 0; s < DATASET_MAX; ++s) {
        EXPECT_NE(dataStorage[s].memory, nullptr);
        EXPECT_EQ((uintptr_t)dataStorage[s].memory % 8, 0u);
        EXPECT_EQ(dataStorage[s].storageLimit, poolSizes[s]);
        EXPECT_EQ(dataStorage[s].usedStorage, 0u);
        EXPECT_EQ(dataStorage[s].entryCount, 0u);
    }
}

#if ZELK_POOL_POISONING
// Under the sanitizer a pool is not one big allocation to it: only the blocks handed out are open.
TEST_F(StorageTest, PoolsOpenOnlyTheBlocksHandedOut)
{
    DataStorage &pool = dataStorage[DATASET_TMP];
    AllocateStorage(&owners[0], 24, DATASET_TMP, false);
    AllocateStorage(&owners[1], 16, DATASET_TMP, false);
    uint8 *first  = (uint8 *)owners[0];
    uint8 *second = (uint8 *)owners[1];
    // 24 data bytes plus the second block's 16-byte header, with no gap between.
    ASSERT_EQ(second, first + 24 + 16);
    EXPECT_EQ(__asan_region_is_poisoned(first, 24), nullptr);
    EXPECT_EQ(__asan_region_is_poisoned(second, 16), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(first - 1)) << "its own header";
    EXPECT_TRUE(__asan_address_is_poisoned(first + 24)) << "the next block's header";
    EXPECT_TRUE(__asan_address_is_poisoned(second + 16)) << "the free space";

    // A stray access past a block is reported where it happens.
    volatile uint8 *pastFirst  = first + 24;
    volatile uint8 *pastSecond = second + 16;
    // The death checks run in a child process, so the pool in this process is not changed by them.
    EXPECT_DEATH(*pastFirst = 1, "use-after-poison");
    EXPECT_DEATH((void)*pastSecond, "use-after-poison");

    // A removed block is closed; defragmentation opens the new place of a moved block and closes the
    // place it left.
    RemoveStorageEntry(&owners[0]);
    EXPECT_TRUE(__asan_address_is_poisoned(first));
    DefragmentAndGarbageCollectStorage(DATASET_TMP);
    ASSERT_EQ(owners[1], pool.memory + 4);
    EXPECT_EQ(__asan_region_is_poisoned(owners[1], 16), nullptr);
    // The moved block is shorter than the one whose place it took, so the bytes behind its 16 must
    // be closed again.
    EXPECT_TRUE(__asan_address_is_poisoned((uint8 *)owners[1] + 16));
    EXPECT_TRUE(__asan_address_is_poisoned(second));

    ClearStorage(DATASET_TMP);
    // owners[1] still holds its old address after the clear, which makes it usable for this check.
    EXPECT_TRUE(__asan_address_is_poisoned(owners[1]));
}
#endif

} // namespace

