/*
 * Drives the user storage through its public calls and compares return values, callback statuses,
 * files on disk and log text with what is expected. Queued loads, saves and deletes only move
 * forward when the fixture runs passes, so a typical test queues an operation, runs 30 passes to
 * show nothing has happened yet, then one more to see it finish. Statuses collect in one shared
 * list, which tests clear when they need to judge a single operation. The rest covers compressed
 * streams, mod folders, backups, failure reasons, the sign-in and save states, and calls made with
 * no storage at all.
 */
#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "User/UserStorage.hpp"
#include "core/FileAccess.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "support/LocalStorageTest.hpp"
#include "support/SavedGlobals.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

class UserStorageTest : public ZelkTest::LocalStorageTest
{
protected:
    // Reads the whole log again on each call, so the result is a snapshot. A test that wants only
    // new lines has to note the size beforehand and cut the text there.
    std::string Log()
    {
        std::vector<uint8_t> bytes = ReadBack("log.txt");
        return std::string(bytes.begin(), bytes.end());
    }
};

// Builds a zlib stream at a chosen level, which also decides the second header byte that the load
// tests depend on. The buffer starts at the worst-case size from compressBound; compress2 then
// overwrites length with the real size, and the resize drops the unused tail that would otherwise
// look like extra file content.
std::vector<uint8_t> Deflate(const std::vector<uint8_t> &bytes, int level)
{
    uLongf length = compressBound(bytes.size());
    std::vector<uint8_t> out(length);
    EXPECT_EQ(compress2(out.data(), &length, bytes.data(), bytes.size(), level), Z_OK);
    out.resize(length);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Queued file operations

TEST_F(UserStorageTest, OperationsReportAfterTheirDelayOrAtOnce)
{
    enum Op { LOAD, SAVE, DELETE };
    struct Case {
        const char *what;
        Op op;
        const char *name;
        bool32 noSave;
        bool32 accepted;  // what the call returns
        int32 status;     // what the callback receives
        // Separates operations that enter the queue from those answered inside the call. It is
        // independent of the return value: a delete with noSave is answered at once with 500 and
        // still returns true, while a load or save with noSave returns false.
        bool32 atOnce;    // reported during the call, else on the 31st pass
    } cases[] = {
        { "load of a file", LOAD, "Present.bin", false, true, 200, false },
        { "load of a missing file", LOAD, "Missing.bin", false, true, 404, false },
        { "save", SAVE, "Saved.bin", false, true, 200, false },
        { "save into a missing folder", SAVE, "NoFolder/Saved.bin", false, true, 500, false },
        { "save out of the folder", SAVE, "../Outside.bin", false, true, 500, false },
        { "delete of a file", DELETE, "Present.bin", false, true, 200, false },
        { "delete of a missing file", DELETE, "Missing.bin", false, true, 500, false },
        { "load with noSave", LOAD, "Present.bin", true, false, 500, true },
        { "save with noSave", SAVE, "Saved.bin", true, false, 500, true },
        { "delete with noSave", DELETE, "Present.bin", true, true, 500, true },
    };
    for (const Case &c : cases) {
        // Every case starts from the same files. An earlier delete may have removed Present.bin,
        // and a Saved.bin left by an earlier save would make a failed save look as if it had
        // written something.
        Write("Present.bin", { 1, 2, 3, 4 });
        std::filesystem::remove(dir + "/Saved.bin");
        reports.clear();
        storage->noSave = c.noSave;

        // Nonzero filler makes clearing visible: a load that left the buffer alone would leave
        // nines behind, not zeros.
        uint8 buffer[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
        uint8 data[3]   = { 7, 8, 9 };
        bool32 accepted = c.op == LOAD   ? SKU::TryLoadUserFile(c.name, buffer, sizeof(buffer), Report)
                          : c.op == SAVE ? SKU::TrySaveUserFile(c.name, data, sizeof(data), Report, false)
                                         : SKU::TryDeleteUserFile(c.name, Report);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        if (!c.atOnce) {
            EXPECT_TRUE(reports.empty()) << c.what;
            // The two steps pin the delay from both sides. Thirty passes must report nothing and
            // the 31st must report, so a delay of 30 or of 32 would both fail.
            Passes(30);
            EXPECT_TRUE(reports.empty()) << c.what << ": reported before the 31st pass";
            Passes(1);
        }
        EXPECT_EQ(reports, std::vector<int32>{ c.status }) << c.what;
        // Forty further passes are longer than a whole delay, so an operation left in the queue
        // and run a second time would show up as a second report.
        Passes(40);
        EXPECT_EQ(reports.size(), 1u) << c.what << ": reported once";
        EXPECT_EQ(storage->operationCount, 0) << c.what;

        std::vector<uint8> loaded(buffer, buffer + 8);
        // The load refused by noSave also expects eight zeros, so the buffer is cleared even when
        // no operation is queued. For the file that exists, 4 bytes fill the front and the other 4
        // stay zero.
        if (c.op == LOAD) {
            // Cleared when queued, then filled when the file was there.
            std::vector<uint8> expected = c.status == 200 ? std::vector<uint8>{ 1, 2, 3, 4, 0, 0, 0, 0 } : std::vector<uint8>(8, 0);
            EXPECT_EQ(loaded, expected) << c.what;
        }
        if (c.op == SAVE) {
            // Saved.bin is checked even when the case named another path, so a save to
            // NoFolder/Saved.bin that fell back to the user folder would be caught. A file that is
            // absent reads back as an empty vector.
            std::vector<uint8_t> expected = c.status == 200 ? std::vector<uint8_t>{ 7, 8, 9 } : std::vector<uint8_t>{};
            EXPECT_EQ(ReadBack("Saved.bin"), expected) << c.what;
        }
        if (c.op == DELETE) {
            // Present.bin may disappear only when the delete named it and noSave was off. Deleting
            // Missing.bin must leave it in place.
            bool kept = c.noSave || strcmp(c.name, "Present.bin") != 0;
            EXPECT_EQ(std::filesystem::exists(dir + "/Present.bin"), kept) << c.what;
        }
    }
    // The name ../Outside.bin would resolve to the parent of the user folder, so that is where a
    // stray file has to be looked for.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "Outside.bin"));

    std::string log = Log();
    EXPECT_NE(log.find("Attempting to load user file: " + dir + "/Missing.bin\nNope! (No such file or directory)\n"), std::string::npos);
    // The match is exact, including the space before \r\n, so changing the wording or line ending
    // of these messages breaks the test.
    EXPECT_NE(log.find("User/Dummy/DummyStorage: TryLoadUserFile() # TryLoadUserFile(Present.bin, ...) failing due to noSave \r\n"),
              std::string::npos);
    EXPECT_NE(log.find("User/Dummy/DummyStorage: TrySaveUserFile() # TrySaveUserFile(Saved.bin, ...) failing due to noSave \r\n"),
              std::string::npos);
    EXPECT_NE(log.find("User/Dummy/DummyStorage: TryDeleteUserFile() # TryDeleteUserFile(Present.bin, ...) failing due to noSave \r\n"),
              std::string::npos);
}

TEST_F(UserStorageTest, BadArgumentsAreRefusedAtOnce)
{
    uint8 buffer[4] = { 5, 5, 5, 5 };
    EXPECT_FALSE(SKU::TryLoadUserFile(nullptr, buffer, sizeof(buffer), Report));
    // A load clears its buffer up front, so a null buffer with a nonzero size has to be turned
    // down before that step.
    EXPECT_FALSE(SKU::TryLoadUserFile("A.bin", nullptr, 16, Report));
    EXPECT_FALSE(SKU::TrySaveUserFile(nullptr, buffer, sizeof(buffer), Report, true));
    EXPECT_FALSE(SKU::TrySaveUserFile("A.bin", nullptr, 16, Report, false));
    EXPECT_FALSE(SKU::TryDeleteUserFile(nullptr, Report));
    // No pass has run yet, so these five reports must have come from inside the five calls, one
    // each. The zero count below shows that nothing was queued as well.
    EXPECT_EQ(reports, std::vector<int32>(5, 500));
    EXPECT_EQ(storage->operationCount, 0);
    // A null callback is allowed everywhere.
    EXPECT_TRUE(SKU::TrySaveUserFile("A.bin", buffer, sizeof(buffer), nullptr, false));
    Passes(31);
    EXPECT_EQ(ReadBack("A.bin").size(), 4u);

    // The immediate functions refuse the same way, and a name of 64 or more characters is cut to 63.
    EXPECT_FALSE(SKU::LoadUserFile(nullptr, buffer, 4));
    EXPECT_FALSE(SKU::SaveUserFile("B.bin", nullptr, 4));
    EXPECT_FALSE(SKU::DeleteUserFile("../B.bin"));
    std::filesystem::create_directories(dir + "/mods/Empty");
    // An empty name joined to this folder path gives the folder itself. The folder is left empty
    // on purpose, since an empty directory is one that a plain remove could really delete.
    snprintf(customUserFileDir, sizeof(customUserFileDir), "%s/mods/Empty/", dir.c_str());
    EXPECT_FALSE(SKU::DeleteUserFile("")) << "an empty name names the folder";
    EXPECT_FALSE(SKU::SaveUserFile("", buffer, 4));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/mods/Empty"));
    // An empty first character turns the mod folder off again; the saves below are looked for
    // directly under the user folder.
    customUserFileDir[0] = 0;
    std::string longName(70, 'n');
    EXPECT_TRUE(SKU::TrySaveUserFile(longName.c_str(), buffer, sizeof(buffer), Report, false));
    Passes(31);
    // Of the 70 characters the last 7 are dropped: 63 remain, which with the terminator fill 64
    // bytes.
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + longName.substr(0, 63)));

    // Something that is not a regular file in place of a user file is not read (and never blocks).
    ASSERT_EQ(mkfifo((dir + "/Pipe.bin").c_str(), 0600), 0);
    // The refusals and the long-named save above have already left statuses in the list, and the
    // comparison below expects exactly one.
    reports.clear();
    SKU::TryLoadUserFile("Pipe.bin", buffer, sizeof(buffer), Report);
    Passes(31);
    EXPECT_EQ(reports, std::vector<int32>{ 404 });
}

TEST_F(UserStorageTest, DueOperationsRunNewestFirst)
{
    Write("First.bin", { 1 });
    Write("Second.bin", { 2 });
    // The callbacks are plain function pointers, so the lambdas cannot capture and must reach the
    // list through static storage. It outlives the test body, hence the clear that follows.
    static std::vector<std::string> order;
    order.clear();
    uint8 a = 0, b = 0;
    SKU::TryLoadUserFile("First.bin", &a, 1, [](int32 status) { order.push_back("first " + std::to_string(status)); });
    SKU::TryLoadUserFile("Second.bin", &b, 1, [](int32 status) { order.push_back("second " + std::to_string(status)); });
    // Both loads were queued with no pass between them, so they fall due in the same pass and only
    // the walking order decides which callback comes first.
    Passes(30);
    EXPECT_TRUE(order.empty());
    Passes(1);
    EXPECT_EQ(order, (std::vector<std::string>{ "second 200", "first 200" }));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(UserStorageTest, CallbacksMayQueueAndDropOperationsWhileTheQueueIsWalked)
{
    // Three loads due in one pass, newest first: the middle one's callback queues two more operations
    // and drops the oldest load. Every operation runs once; the new ones wait their own delay.
    Write("A.bin", { 1 });
    // Static for the same reason as the order list: the middle callback uses these variables
    // without capturing. Being static, they also keep their addresses valid for loads that finish
    // many passes later.
    static uint8 first, middle, last, later;
    static std::vector<std::string> order;
    order.clear();
    first = middle = last = later = 0;
    SKU::TryLoadUserFile("A.bin", &first, 1, [](int32) { order.push_back("first"); });
    SKU::TryLoadUserFile("A.bin", &middle, 1, [](int32) {
        order.push_back("middle");
        SKU::TryLoadUserFile("A.bin", &later, 1, [](int32) { order.push_back("later"); });
        SKU::TrySaveUserFile("B.bin", &middle, 1, [](int32) { order.push_back("save"); }, false);
        // The load to drop is identified by its destination buffer. It is due in this very pass
        // and is older than the running one, so the walk has not reached it yet and must cope with
        // the entry vanishing ahead of it.
        SKU::userStorage->CancelUserFileLoads(&first);
    });
    SKU::TryLoadUserFile("A.bin", &last, 1, [](int32) { order.push_back("last"); });
    // Enough queued beforehand that the queue's list grows and shrinks under the walk.
    static uint8 filler[40];
    // With the three loads above this makes 43 pending operations, more than the 32 entries the
    // list is expected to hold at the end. Being newest, the fillers run before "last", and their
    // null callbacks leave no trace in the order.
    for (uint8 &f : filler) SKU::TryLoadUserFile("A.bin", &f, 1, nullptr);

    Passes(31);
    EXPECT_EQ(order, (std::vector<std::string>{ "last", "middle" }));
    // Still zero although A.bin holds 1, which shows that the dropped load never filled its
    // buffer, not merely that its callback stayed silent.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(middle, 1);
    EXPECT_EQ(storage->operationCount, 2);
    // The two new operations were queued during pass 31 and must finish on pass 62. If the walk
    // had also counted pass 31 for them, they would report on pass 61 and the size check below
    // would see four entries.
    Passes(30);
    EXPECT_EQ(order.size(), 2u);
    Passes(1);
    // Newest first applies to the second round too: the save was queued after the "later" load, so
    // it runs before it.
    EXPECT_EQ(order, (std::vector<std::string>{ "last", "middle", "save", "later" }));
    EXPECT_EQ(later, 1);
    EXPECT_EQ(storage->operationCount, 0);
    EXPECT_EQ(storage->operationCapacity, 32);
}

// ---------------------------------------------------------------------------------------------
// Compression and what a save writes

TEST_F(UserStorageTest, CompressedSaveRoundTrips)
{
    std::vector<uint8> zeros(1000, 0);
    EXPECT_TRUE(SKU::TrySaveUserFile("Zeros.bin", zeros.data(), 1000, Report, true));
    Passes(31);
    std::vector<uint8_t> file = ReadBack("Zeros.bin");
    ASSERT_GT(file.size(), 2u);
    EXPECT_LT(file.size(), 100u);
    // These two bytes are the zlib header for the default level. A load looks at the start of a
    // file to tell a stream from raw bytes, so the header has to survive as written.
    EXPECT_EQ(file[0], 0x78);
    EXPECT_EQ(file[1], 0x9C);

    // Filled with a nonzero value because the expected content is all zeros; a load that did
    // nothing would otherwise pass.
    std::vector<uint8> buffer(1000, 0xAA);
    SKU::TryLoadUserFile("Zeros.bin", buffer.data(), 1000, Report);
    Passes(31);
    EXPECT_EQ(buffer, zeros);

    // Data that does not shrink is written whole as a longer stream, never cut short, and loads back
    // into a buffer of its own size.
    std::vector<uint8> noise(1000);
    uint32 state = 12345;
    // A fixed seed gives the same bytes on every run. The shift keeps bits 23 to 30, because the
    // low bits of such a generator repeat after short periods and would let the data compress
    // after all.
    for (uint8 &n : noise) n = (uint8)((state = state * 1103515245u + 12345u) >> 23);
    SKU::TrySaveUserFile("Noise.bin", noise.data(), 1000, Report, true);
    Passes(31);
    EXPECT_GT(ReadBack("Noise.bin").size(), 1000u);
    std::vector<uint8> back(1000);
    SKU::TryLoadUserFile("Noise.bin", back.data(), 1000, Report);
    Passes(31);
    EXPECT_EQ(back, noise);
    EXPECT_EQ(reports, (std::vector<int32>{ 200, 200, 200, 200 }));
}

TEST_F(UserStorageTest, OnlyRealStreamsAreInflated)
{
    std::vector<uint8_t> text = { 'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o' };
    std::vector<uint8_t> best = Deflate(text, 9); // begins 0x78 0xDA
    ASSERT_EQ(best[1], 0xDA);
    std::vector<uint8_t> fastest = Deflate(text, 1); // begins 0x78 0x01
    ASSERT_EQ(fastest[1], 0x01);
    std::vector<uint8_t> cut = Deflate(std::vector<uint8_t>(16, 'x'), 6);
    // A zlib stream ends in a 4-byte checksum, so only its first byte remains. All 16 data bytes
    // can still be decoded, but they do not fill the 32-byte buffer, so the missing end is noticed
    // and the file comes back raw.
    cut.resize(cut.size() - 3);
    std::vector<uint8_t> wrongSum = Deflate(text, 6);
    // The last byte belongs to the checksum, so the data decodes correctly and only the final
    // comparison fails.
    wrongSum.back() ^= 0x01;
    // One stored block (01, LEN, NLEN, the bytes) whose two lengths disagree.
    std::vector<uint8_t> damaged = Deflate(text, 0);
    ASSERT_EQ(damaged[2], 0x01);
    // The text is 11 bytes long, so LEN is 0B 00 and NLEN, its complement, is F4 FF. Byte 5 is the
    // low byte of NLEN; flipping this bit turns F4 into E4 and the pair no longer matches.
    damaged[5] ^= 0x10;
    // A stream of exactly the buffer's 32 bytes that lacks the last two bytes of its checksum: the
    // buffer is full before the cut is met, as with a stream longer than the buffer.
    std::vector<uint8_t> full(32);
    for (size_t i = 0; i < full.size(); ++i) full[i] = (uint8_t)(i * 7);
    std::vector<uint8_t> fullCut = Deflate(full, 6);
    fullCut.resize(fullCut.size() - 2);

    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> expected; // the first bytes of the 32-byte buffer; the rest is zero
    } cases[] = {
        { "a stream with the 0x78 0x01 header", fastest, text },
        { "a stream with the 0x78 0xDA header comes back raw", best, best },
        { "raw bytes that begin like a stream", { 0x78, 0x9C, 0x12, 0x34, 0x56 }, { 0x78, 0x9C, 0x12, 0x34, 0x56 } },
        { "raw bytes that begin like the fastest stream", { 0x78, 0x01, 0xFF, 0xFF }, { 0x78, 0x01, 0xFF, 0xFF } },
        { "a stream cut short", cut, cut },
        { "a stream with a wrong checksum comes back raw", wrongSum, wrongSum },
        { "a damaged stream comes back raw", damaged, damaged },
        { "a stream that fills the buffer before its cut", fullCut, full },
        { "ten bytes", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { "three bytes that begin like a stream", { 0x78, 0x9C, 0x03 }, { 0x78, 0x9C, 0x03 } },
    };
    for (const Case &c : cases) {
        Write("File.bin", c.file);
        // The filler differs from zero so that the padding check means something: a three-byte
        // file must leave 29 zeros behind it, not 29 bytes of 0xEE.
        std::vector<uint8_t> buffer(32, 0xEE);
        reports.clear();
        SKU::TryLoadUserFile("File.bin", buffer.data(), 32, Report);
        Passes(31);
        std::vector<uint8_t> expected = c.expected;
        expected.resize(32, 0);
        EXPECT_EQ(buffer, expected) << c.what;
        // Falling back to the raw bytes counts as a successful load, so the caller sees 200
        // whether or not the file was inflated.
        EXPECT_EQ(reports, std::vector<int32>{ 200 }) << c.what;
    }

    // A stream longer than the buffer gives its first bytes.
    Write("Long.bin", Deflate(std::vector<uint8_t>(500, 'y'), 6));
    std::vector<uint8_t> small(16, 0);
    SKU::TryLoadUserFile("Long.bin", small.data(), 16, Report);
    Passes(31);
    EXPECT_EQ(small, std::vector<uint8_t>(16, 'y'));
}

TEST_F(UserStorageTest, PendingSavesWriteWhatTheyWereHanded)
{
    // The caller's data sits in the temporary pool, which a scene load empties and reuses before the
    // save runs; the caller also changes its own copy.
    uint8 *pooled = nullptr;
    AllocateStorage(&pooled, 16, DATASET_TMP, false);
    ASSERT_NE(pooled, nullptr);
    for (int32 i = 0; i < 16; ++i) pooled[i] = (uint8)i;
    uint8 local[4] = { 1, 2, 3, 4 };
    SKU::TrySaveUserFile("Pooled.bin", pooled, 16, Report, false);
    // The compressed save is checked as well as the plain one, since both must take their bytes at
    // the time of the call and not when they fall due.
    SKU::TrySaveUserFile("Packed.bin", pooled, 16, Report, true);
    SKU::TrySaveUserFile("Local.bin", local, 4, Report, false);
    ClearStorage(DATASET_TMP);
    uint8 *reused = nullptr;
    AllocateStorage(&reused, 16, DATASET_TMP, true);
    // A save that kept only the caller's pointer would write 99 as its first byte; the file must
    // still begin with 1.
    local[0] = 99;
    Passes(31);

    std::vector<uint8_t> counting(16);
    for (int32 i = 0; i < 16; ++i) counting[i] = (uint8_t)i;
    EXPECT_EQ(ReadBack("Pooled.bin"), counting);
    EXPECT_EQ(ReadBack("Local.bin"), (std::vector<uint8_t>{ 1, 2, 3, 4 }));
    std::vector<uint8_t> packed = ReadBack("Packed.bin");
    std::vector<uint8_t> unpacked(16);
    uLongf length = 16;
    // The length goes in as the capacity of 16, so a stream holding more than the 16 original
    // bytes would fail here instead of being cut.
    ASSERT_EQ(uncompress(unpacked.data(), &length, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(unpacked, counting);
    ClearStorage(DATASET_TMP);
}

TEST_F(UserStorageTest, AModSaveFolderHoldsTheUserFiles)
{
    std::filesystem::create_directories(dir + "/mods/Mine");
    snprintf(customUserFileDir, sizeof(customUserFileDir), "%s/mods/Mine/", dir.c_str());
    uint8 data[2] = { 4, 2 };
    EXPECT_TRUE(SKU::SaveUserFile("SGame.bin", data, 2));
    EXPECT_EQ(ReadBack("mods/Mine/SGame.bin"), (std::vector<uint8_t>{ 4, 2 }));
    // The mod folder replaces the user folder and is not an extra copy target, so nothing may
    // appear in the plain location.
    EXPECT_FALSE(std::filesystem::exists(dir + "/SGame.bin"));

    uint8 back[2] = {};
    EXPECT_TRUE(SKU::LoadUserFile("SGame.bin", back, 2));
    EXPECT_EQ(back[1], 2);
    EXPECT_TRUE(SKU::DeleteUserFile("SGame.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/mods/Mine/SGame.bin"));
}

// An unreadable user file is kept beside it, in the folder it lives in, under the next free name;
// one that cannot be kept (missing, or too large to copy) is reported and nothing is written.
TEST_F(UserStorageTest, AnUnreadableUserFileIsKeptBesideIt)
{
    std::filesystem::create_directories(dir + "/mods/Mine");
    snprintf(customUserFileDir, sizeof(customUserFileDir), "%s/mods/Mine/", dir.c_str());
    Write("mods/Mine/Slot.bin.bak", { 1 }); // an earlier backup of other bytes
    Write("mods/Mine/Slot.bin", { 2, 3 });
    EXPECT_TRUE(SKU::KeepUserFileBackup("Slot.bin"));
    EXPECT_EQ(ReadBack("mods/Mine/Slot.bin.bak"), (std::vector<uint8_t>{ 1 }));
    // The name Slot.bin.bak is taken by different bytes, so the copy moves on to the suffix .1 and
    // the earlier backup keeps its content.
    EXPECT_EQ(ReadBack("mods/Mine/Slot.bin.bak.1"), (std::vector<uint8_t>{ 2, 3 }));
    EXPECT_NE(Log().find("Unreadable user file kept as " + dir + "/mods/Mine/Slot.bin.bak.1\n"), std::string::npos) << Log();
    EXPECT_FALSE(std::filesystem::exists(dir + "/Slot.bin.bak"));

    EXPECT_FALSE(SKU::KeepUserFileBackup("Missing.bin"));
    EXPECT_NE(Log().find("Unreadable user file " + dir + "/mods/Mine/Missing.bin could not be kept\n"), std::string::npos) << Log();

    // Sparse: no disk space is taken.
    Write("mods/Mine/Huge.bin", {});
    // One byte over the limit is the smallest size that must be refused.
    std::filesystem::resize_file(dir + "/mods/Mine/Huge.bin", BACKUP_SIZE_LIMIT + 1);
    EXPECT_FALSE(SKU::KeepUserFileBackup("Huge.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/mods/Mine/Huge.bin.bak"));
    EXPECT_NE(Log().find("is too large to keep"), std::string::npos) << Log();
}

// Each user file that cannot be loaded, saved or deleted is logged "Nope!" with the reason: the
// system's text where the system refused, the engine's where the engine did.
TEST_F(UserStorageTest, AFailedUserFileSaysWhy)
{
    // A directory carrying a file's name serves two cases: loading it is refused by the engine's
    // own check, while saving over it fails with the system's EISDIR.
    std::filesystem::create_directories(dir + "/Folder.bin");
    std::filesystem::create_directories(dir + "/Full");
    // The file inside is what makes deleting the folder fail with ENOTEMPTY; an empty folder could
    // be removed.
    Write("Full/Kept.bin", { 1 });
    // The kernel answers a read of this file's first bytes with an I/O error.
    std::filesystem::create_symlink("/proc/self/mem", dir + "/Unreadable.bin");
    const std::string outside = "the name is not one of a file inside the user folder";
    uint8 buffer[4] = {};
    auto load    = [&](const char *name) { return SKU::LoadUserFile(name, buffer, sizeof(buffer)); };
    auto save    = [&](const char *name) { return SKU::SaveUserFile(name, buffer, sizeof(buffer)); };
    auto full    = [&](const char *name) {
        // The error is switched on for this one save and off again before returning, so that it
        // cannot reach the writes of later cases.
        injectedWriteError = ENOSPC;
        bool32 saved       = SKU::SaveUserFile(name, buffer, sizeof(buffer));
        injectedWriteError = 0;
        return saved;
    };
    auto remove = [](const char *name) { return SKU::DeleteUserFile(name); };

    struct Case {
        const char *operation, *name;
        std::function<bool32(const char *)> run;
        // Held as a string because strerror may reuse its buffer on the next call; stored pointers
        // could all end up showing the last message.
        std::string reason;
    } cases[] = {
        { "load", "Missing.bin", load, strerror(ENOENT) },
        { "load", "Folder.bin", load, "not a regular file" },
        { "load", "Unreadable.bin", load, strerror(EIO) },
        { "save", "../Out.bin", save, outside },
        { "save", "Folder.bin", save, strerror(EISDIR) },
        { "save", "New.bin", full, strerror(ENOSPC) },
        { "delete", "Missing.bin", remove, strerror(ENOENT) },
        { "delete", "Full", remove, strerror(ENOTEMPTY) },
        { "delete", "../Out.bin", remove, outside },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.name);
        // Only the text added after this point is searched, so a reason logged by an earlier case
        // cannot satisfy this one.
        const size_t before = Log().size();
        EXPECT_FALSE(c.run(c.name));
        const std::string lines = Log().substr(before);
        const size_t attempt    = lines.find(std::string("Attempting to ") + c.operation + " user file: " + dir + "/" + c.name + "\n");
        ASSERT_NE(attempt, std::string::npos) << lines;
        // The search starts at the attempt line, so the reason has to come after the attempt it
        // explains.
        EXPECT_NE(lines.find("Nope! (" + c.reason + ")\n", attempt), std::string::npos) << lines;
    }
    // The save that ran out of space must not leave an empty or partial New.bin behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/New.bin"));
    EXPECT_EQ(ReadBack("Full/Kept.bin"), std::vector<uint8_t>{ 1 });
}

// ---------------------------------------------------------------------------------------------
// Sign-in, storage preparation and the save state

TEST_F(UserStorageTest, SignInAndStoragePreparationTakeTheirDelay)
{
    EXPECT_EQ(SKU::TryAuth(), 100);
    EXPECT_EQ(SKU::TryAuth(), 100);
    EXPECT_NE(Log().find("User/Dummy/DummyStorage: TryAuth() # WARNING TryAuth() when auth currently in progress. \r\n"),
              std::string::npos);
    Passes(30);
    EXPECT_EQ(SKU::GetUserAuthStatus(), 100);
    Passes(1);
    EXPECT_EQ(SKU::GetUserAuthStatus(), 200);
    // Once signed in, asking again answers 200 straight away, unlike storage preparation, which
    // restarts when asked after success.
    EXPECT_EQ(SKU::TryAuth(), 200);

    // Storage preparation; the save state follows on the pass after it is ready.
    EXPECT_EQ(SKU::TryInitStorage(), 100);
    EXPECT_EQ(SKU::TryInitStorage(), 100);
    Passes(30);
    EXPECT_EQ(SKU::GetUserStorageStatus(), 100);
    EXPECT_EQ(SKU::GetSaveStatus(), 0);
    Passes(1);
    EXPECT_EQ(SKU::GetUserStorageStatus(), 200);
    // Both states are expected to read 200 by the end of the same 31st pass.
    EXPECT_EQ(SKU::GetSaveStatus(), 200);
    // Asked again after success, preparation starts over.
    EXPECT_EQ(SKU::TryInitStorage(), 100);
    EXPECT_EQ(SKU::GetUserStorageStatus(), 100);
    // Lets the restarted preparation finish; the save state checks below rely on storage being
    // ready.
    Passes(31);

    // A scene load resets the save state; the next pass sets it again.
    storage->StageLoad();
    EXPECT_EQ(SKU::GetSaveStatus(), 0);
    Passes(1);
    EXPECT_EQ(SKU::GetSaveStatus(), 200);

    // The game's own save state: only a save in progress (100) can be settled.
    struct Case {
        void (*set)();
        int32 expected;
    } settles[] = { { SKU::SetSaveStatusOK, 200 }, { SKU::SetSaveStatusForbidden, 403 }, { SKU::SetSaveStatusError, 500 } };
    for (const Case &c : settles) {
        SKU::SetSaveStatusContinue();
        c.set();
        EXPECT_EQ(SKU::GetSaveStatus(), c.expected);
        // Tries to settle again with a different outcome. After Forbidden has set 403, for
        // example, SetSaveStatusOK must leave it at 403, because the state is no longer 100.
        c.set == SKU::SetSaveStatusOK ? SKU::SetSaveStatusError() : SKU::SetSaveStatusOK();
        EXPECT_EQ(SKU::GetSaveStatus(), c.expected) << "settled once";
    }
    // Depends on the error case being last in the table, which leaves the save state at 500.
    // Storage itself had reached 200, so the reported status must take the save state into
    // account.
    EXPECT_EQ(SKU::GetUserStorageStatus(), 500) << "a failed save shows as failed storage";
    SKU::SetUserStorageNoSave(true);
    EXPECT_TRUE(SKU::GetUserStorageNoSave());
    // While noSave is on, the save state reads 200 even though the last settled value was 500.
    EXPECT_EQ(SKU::GetSaveStatus(), 200);
    SKU::SetUserStorageNoSave(false);
    SKU::ClearSaveStatus();
    EXPECT_EQ(SKU::GetSaveStatus(), 0);
}

TEST_F(UserStorageTest, FailedSignInFailsTheSaveStateAndCanBeCleared)
{
    // Set directly to skip the sign-in delay. TryAuth must then hand back the failure and not
    // begin a new attempt.
    storage->authStatus = 500;
    EXPECT_EQ(SKU::TryAuth(), 500);
    SKU::TryInitStorage();
    // One pass is enough here: a failed sign-in fails the save state without waiting out the
    // preparation delay.
    Passes(1);
    EXPECT_EQ(SKU::GetSaveStatus(), 500);
    EXPECT_EQ(SKU::GetUserStorageStatus(), 500);

    storage->storageStatus = 500;
    SKU::ClearPrerollErrors();
    EXPECT_EQ(SKU::GetUserAuthStatus(), 0);
    // Read from the field because GetUserStorageStatus also reflects a failed save state and could
    // answer 500 for that reason.
    EXPECT_EQ(storage->storageStatus, 0);
    storage->authStatus    = 200;
    storage->storageStatus = 200;
    // Clearing touches failures only: the 500s above went back to 0, while these two 200s must
    // stay as they are.
    SKU::ClearPrerollErrors();
    EXPECT_EQ(SKU::GetUserAuthStatus(), 200);
    EXPECT_EQ(storage->storageStatus, 200);
}

TEST_F(UserStorageTest, UsernameComesFromTheSettingsOrTheDefault)
{
    ZelkTest::SavedGlobals username(customSettings.username);
    struct Case {
        const char *setting;
        const char *expected;
    } cases[] = { { "", "DteynauKcch643" }, { "Player One", "Player One" } };
    for (const Case &c : cases) {
        snprintf(customSettings.username, sizeof(customSettings.username), "%s", c.setting);
        String name = {};
        EXPECT_TRUE(SKU::GetUsername(&name));
        char text[0x80];
        EXPECT_STREQ(GetCString(text, &name), c.expected);
        EXPECT_EQ(name.length, strlen(c.expected));
        // The string is sized to its text with no spare room or terminator counted: "Player One"
        // gives 10 for both length and size.
        EXPECT_EQ(name.size, name.length);
    }
    EXPECT_FALSE(SKU::GetUsername(nullptr));
}

TEST_F(UserStorageTest, WithoutAStorageTheEntriesAnswerZero)
{
    // The fixture still holds the object in its own pointer, so the global can be emptied for the
    // test and put back at the end.
    SKU::userStorage = nullptr;
    uint8 buffer[2];
    EXPECT_EQ(SKU::TryAuth(), 0);
    EXPECT_EQ(SKU::TryInitStorage(), 0);
    EXPECT_FALSE(SKU::TryLoadUserFile("A.bin", buffer, 2, Report));
    EXPECT_EQ(SKU::GetSaveStatus(), 0);
    // These two return nothing, so getting past them without a crash is the whole check.
    SKU::SetSaveStatusContinue();
    SKU::ClearPrerollErrors();
    SKU::userStorage = storage;
}
