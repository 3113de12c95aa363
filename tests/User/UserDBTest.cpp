/*
 * Exercises the user database layer by driving its calls on slots in the shared SKU::userDBStorage
 * and checking both the bytes they write and the values they read back. The fixture gives each
 * test fresh databases on top of fresh local storage. Saves and loads are only queued by the call:
 * the tests step time with Passes, and the Report callback leaves its status in reports, 200 for
 * success and 500 for failure, on the 31st pass. Refused requests report at once instead. Sorting
 * and filtering work on a list of row ids kept beside the rows, which has to be set up again after
 * rows change. Any slot that a test reuses is cleared first.
 */
#include "User/UserCore.hpp"
#include "User/UserStorage.hpp"
#include "engine/Link.hpp"
#include "core/Types.hpp"
#include "support/LocalStorageTest.hpp"

#include "User/UserDB.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// Fresh databases over the fresh local storage.
class UserDBTest : public ZelkTest::LocalStorageTest
{
protected:
    void SetUp() override
    {
        LocalStorageTest::SetUp();
        // Releasing before initialising means the databases are built after the base fixture has
        // set up its storage, with nothing carried over from an earlier test.
        SKU::ReleaseUserDBStorage();
        SKU::InitUserDBStorage();
        ASSERT_NE(SKU::userDBStorage, nullptr);
    }
    void TearDown() override
    {
        // Goes before the base teardown because releasing the databases also drops their pending
        // loads from the storage's operation list, as ClearingASlotDropsItsPendingLoad checks.
        SKU::ReleaseUserDBStorage();
        LocalStorageTest::TearDown();
    }

    // Gives direct access to the slot's fields, past the checks of the public calls. The slot must
    // be a real index below USERDB_COUNT, so a test has to rule out USERDB_NONE before using it
    // here.
    SKU::UserDB &DB(uint16 slot) { return SKU::userDBStorage->userDB[slot]; }

    // The block inside a saved database file.
    std::vector<uint8_t> Inflated(const std::string &name)
    {
        std::vector<uint8_t> file = ReadBack(name);
        std::vector<uint8_t> block(USERDB_READ_SIZE);
        // uncompress takes the buffer's capacity in length and replaces it with the number of
        // bytes written, so the block must then be cut to that size. A block larger than
        // USERDB_READ_SIZE would make the check fail.
        uLongf length = block.size();
        // An EXPECT rather than an ASSERT: GoogleTest's fatal assertions return without a value
        // and so cannot be used in a function that returns one.
        EXPECT_EQ(uncompress(block.data(), &length, file.data(), file.size()), Z_OK) << name;
        block.resize(length);
        return block;
    }
    std::vector<uint8_t> Deflated(const std::vector<uint8_t> &block)
    {
        // compressBound gives the worst case size, so compress2 cannot run out of room; length
        // then drops to the real size. The default level also matches the stream header checked in
        // AnEmptyDatabaseSavesTheGoldenBlock.
        uLongf length = compressBound(block.size());
        std::vector<uint8_t> out(length);
        EXPECT_EQ(compress2(out.data(), &length, block.data(), block.size(), Z_DEFAULT_COMPRESSION), Z_OK);
        out.resize(length);
        return out;
    }

    // A database of scores and names with the given rows, creation times a year apart from 2020 in the
    // order of `years`.
    uint16 Scores(const std::vector<std::pair<int32, const char *>> &entries, const std::vector<int32> &years = {})
    {
        // The columns are passed as pairs of type and name, and the 0 ends the list. Leaving it
        // out would make the call read past its arguments.
        uint16 slot = SKU::InitUserDB("Scores.bin", SKU::DBVAR_INT32, "score", SKU::DBVAR_STRING, "name", 0);
        EXPECT_NE(slot, USERDB_NONE);
        for (size_t e = 0; e < entries.size(); ++e) {
            int32 row = SKU::AddUserDBRow(slot);
            // Numbers are passed by address and texts as the character pointer itself, and the
            // type must be the column's own or the call returns false.
            EXPECT_TRUE(SKU::SetUserDBValue(slot, (uint32)row, SKU::DBVAR_INT32, "score", &entries[e].first));
            EXPECT_TRUE(SKU::SetUserDBValue(slot, (uint32)row, SKU::DBVAR_STRING, "name", entries[e].second));
            if (e < years.size()) {
                // Written straight into the row because rows added in one run would otherwise
                // share nearly the same time. tm_year counts from 1900, so a years entry of 2
                // gives 122, which is 1 January 2022. Rows beyond the end of years keep the time
                // they got when added.
                tm &created  = DB(slot).rows[row].createTime;
                created      = {};
                created.tm_year = 120 + years[e];
                created.tm_mday = 1;
                created.tm_isdst = -1;
            }
        }
        // Adding rows leaves the sorted list out of date, and its ids read -1 until it is set up
        // again. This fills it with the rows in the order they were added.
        SKU::SetupUserDBRowSorting(slot);
        return slot;
    }
    // Reads the current sorted list as row ids, first to last, so tests can compare a whole order
    // at once.
    std::vector<int32> Sorted(uint16 slot)
    {
        std::vector<int32> ids;
        for (int32 i = 0; i < SKU::GetSortedUserDBRowCount(slot); ++i) ids.push_back(SKU::GetSortedUserDBRowID(slot, (uint16)i));
        return ids;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The file

TEST_F(UserDBTest, AnEmptyDatabaseSavesTheGoldenBlock)
{
    uint16 slot = SKU::InitUserDB("Scores.bin", SKU::DBVAR_INT32, "score", SKU::DBVAR_STRING, "name", 0);
    ASSERT_EQ(slot, 0);
    // 11 bytes of header, 17 for each of the two columns, and for each of the 1024 row slots 4
    // bytes of id, two times of 56 bytes and one size byte per cell. Unused row slots are written
    // too, so an empty database is this large before compression.
    EXPECT_EQ(DB(slot).GetSize(), 120877u); // 11 + 2 x 17 + 1024 x (116 + 2)
    EXPECT_TRUE(SKU::SaveUserDB(slot, Report));
    // Pins the delay exactly: nothing is reported after 30 passes, and the next one delivers the
    // result.
    Passes(30);
    EXPECT_TRUE(reports.empty());
    Passes(1);
    EXPECT_EQ(reports, std::vector<int32>{ 200 });

    std::vector<uint8_t> file = ReadBack("Scores.bin");
    ASSERT_GE(file.size(), 2u);
    // The two bytes open a zlib stream with a 32K window and the default compression level.
    EXPECT_EQ(file[0], 0x78);
    EXPECT_EQ(file[1], 0x9C);
    std::vector<uint8_t> block = Inflated("Scores.bin");
    ASSERT_EQ(block.size(), 120877u);
    // The size field 2D D8 01 00 is little endian for 0x1D82D, 120877, so it counts the whole
    // block including the signature and itself. The row count takes two bytes and the column count
    // one.
    const std::vector<uint8_t> header = {
        0x1E, 0x4B, 0x07, 0x80, 0x2D, 0xD8, 0x01, 0x00, 0x00, 0x00, 0x02,                                 // signature, size, rows, columns
        0x08, 's', 'c', 'o', 'r', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                   // int32 "score"
        0x10, 'n', 'a', 'm', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                     // text "name"
    };
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + header.size()), header);
    // Row slots not in use are written as zeros, so no leftover memory ends up in the file.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + header.size(), block.end()), std::vector<uint8_t>(block.size() - header.size(), 0));
}

TEST_F(UserDBTest, OneRowHasTheLayoutOfTheFile)
{
    uint16 slot = Scores({ { -5, "ZED" } });
    SKU::UserDBRow &row = DB(slot).rows[0];
    // The id and both times are set by hand so that the file's bytes are fixed. Its bytes all
    // differ, which shows the order: 0x1A2B3C4D is stored as 4D 3C 2B 1A.
    row.uuid            = 0x1A2B3C4D;
    row.createTime      = {};
    row.createTime.tm_sec = 5, row.createTime.tm_min = 4, row.createTime.tm_hour = 3, row.createTime.tm_mday = 2;
    // The fields agree with each other: day 2 of month 1, counted from 0, is 2 February 2024, a
    // Friday and day 32 of the year counted from 0.
    row.createTime.tm_mon = 1, row.createTime.tm_year = 124, row.createTime.tm_wday = 5, row.createTime.tm_yday = 32;
    row.createTime.tm_isdst  = 1;
    row.createTime.tm_gmtoff = 3600;
    row.createTime.tm_zone   = "XYZ"; // the writer's zone name reference never reaches the file
    row.changeTime           = row.createTime;
    row.changeTime.tm_hour   = 23;
    // A negative offset checks that all eight bytes carry the sign: -18000 is stored as B0 B9
    // followed by six FF bytes.
    row.changeTime.tm_gmtoff = -18000;
    SKU::SaveUserDB(slot, Report);
    Passes(31);

    std::vector<uint8_t> block = Inflated("Scores.bin");
    ASSERT_EQ(block.size(), 120884u); // the golden size plus the 4 + 3 bytes of the row's cells
    // 0x1D834 is 120884, so the size field grows with the cell contents. The row count is now 1
    // and the column count still 2.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4, block.begin() + 11), (std::vector<uint8_t>{ 0x34, 0xD8, 0x01, 0x00, 0x01, 0x00, 0x02 }));
    const std::vector<uint8_t> expected = {
        0x4D, 0x3C, 0x2B, 0x1A, // uuid
        // creation time: seconds, minutes, hours, day, month, years since 1900, weekday, day of year,
        // daylight saving, 4 zero bytes, offset from UTC, 8 zero bytes
        5, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 124, 0, 0, 0, 5, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
        0, 0, 0, 0, 0x10, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // change time
        5, 0, 0, 0, 4, 0, 0, 0, 23, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 124, 0, 0, 0, 5, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
        0, 0, 0, 0, 0xB0, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
        4, 0xFB, 0xFF, 0xFF, 0xFF, // score -5
        3, 'Z', 'E', 'D',          // name
    };
    // The first row follows the 11 header bytes and two column entries of 17 bytes each.
    const size_t rowStart = 11 + 34;
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + rowStart, block.begin() + rowStart + expected.size()), expected);
    // The first row takes 4 + 112 + 5 + 4 = 125 bytes, and what follows is the other 1023 row
    // slots of 118 zero bytes each. Rows therefore vary in length, and a later row can only be
    // found by walking the cell sizes before it.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + rowStart + expected.size(), block.end()),
              std::vector<uint8_t>(block.size() - rowStart - expected.size(), 0));
}

TEST_F(UserDBTest, SaveAndLoadRoundTripThroughTheDelays)
{
    // Nine columns are asked for and the ninth is dropped without failing the call, so the count
    // below is 8.
    uint16 slot = SKU::InitUserDB("Records.bin", SKU::DBVAR_UINT8, "u8", SKU::DBVAR_UINT16, "u16", SKU::DBVAR_UINT32, "u32",
                                  SKU::DBVAR_INT8, "s8", SKU::DBVAR_INT16, "s16", SKU::DBVAR_FLOAT, "real", SKU::DBVAR_STRING,
                                  "a name longer than fifteen", SKU::DBVAR_INT32, "s32", SKU::DBVAR_INT32, "ignored", 0);
    ASSERT_NE(slot, USERDB_NONE);
    EXPECT_EQ(DB(slot).columnCount, 8);
    // A column name has 16 bytes in the file, too few for this one. Setting and reading with the
    // full name must still find the column, both before the save and after the load.
    const char *longName = "a name longer than fifteen";
    for (int32 r = 0; r < 3; ++r) {
        // The unsigned values lie above the range of the signed type of the same width, and the
        // signed ones lie near their lower limits, so a cell read back with the wrong sign or
        // width shows up. The float values 0, 1.5 and 3 are exact in binary, so they can be
        // compared for equality.
        uint8 u8 = (uint8)(200 + r);
        uint16 u16 = (uint16)(60000 + r);
        uint32 u32 = 0xF0000000u + r;
        int8 s8 = (int8)(-100 - r);
        int16 s16 = (int16)(-30000 - r);
        float real = 1.5f * r;
        int32 s32 = -2000000000 + r;
        std::string text = "row " + std::to_string(r);
        ASSERT_EQ(SKU::AddUserDBRow(slot), r);
        EXPECT_TRUE(SKU::SetUserDBValue(slot, r, SKU::DBVAR_UINT8, "u8", &u8));
        EXPECT_TRUE(SKU::SetUserDBValue(slot, r, SKU::DBVAR_UINT16, "u16", &u16));
        EXPECT_TRUE(SKU::SetUserDBValue(slot, r, SKU::DBVAR_UINT32, "u32", &u32));
        EXPECT_TRUE(SKU::SetUserDBValue(slot, r, SKU::DBVAR_INT8, "s8", &s8));
        EXPECT_TRUE(SKU::SetUserDBValue(slot, r, SKU::DBVAR_INT16, "s16", &s16));
        EXPECT_TRUE(SKU::SetUserDBValue(slot, r, SKU::DBVAR_FLOAT, "real", &real));
        EXPECT_TRUE(SKU::SetUserDBValue(slot, r, SKU::DBVAR_STRING, longName, text.c_str()));
        EXPECT_TRUE(SKU::SetUserDBValue(slot, r, SKU::DBVAR_INT32, "s32", &s32));
    }
    // Ids and creation times are kept here because they differ from run to run and must come back
    // unchanged from the file.
    uint32 uuids[3];
    char created[3][64];
    for (int32 r = 0; r < 3; ++r) {
        uuids[r] = SKU::GetDBRowUUID(slot, (uint16)r);
        EXPECT_GT(SKU::GetUserDBRowCreationTime(slot, (uint16)r, created[r], sizeof(created[r]), "%Y-%m-%d %H:%M:%S"), 0u);
    }

    // The save writes what the database held when it was asked for.
    EXPECT_TRUE(SKU::SaveUserDB(slot, Report));
    // Changed after the save was asked for but before any pass has run. Row 0 must still load as
    // 200, so the save has to take its copy of the data at the call, not when the file is written.
    uint8 changed = 1;
    SKU::SetUserDBValue(slot, 0, SKU::DBVAR_UINT8, "u8", &changed);
    Passes(31);
    ASSERT_EQ(reports, std::vector<int32>{ 200 });
    // Frees the slot, so the load has to read the file instead of finding the database in memory,
    // and gets the same slot number back.
    SKU::ClearUserDB(slot);
    EXPECT_FALSE(DB(slot).active);

    reports.clear();
    uint16 loaded = SKU::LoadUserDB("Records.bin", Report);
    ASSERT_EQ(loaded, slot);
    uint8 u8 = 0;
    EXPECT_FALSE(SKU::GetUserDBValue(loaded, 0, SKU::DBVAR_UINT8, "u8", &u8)) << "not readable while loading";
    // A second request for a file that is still loading returns the slot already reserved. The
    // single report checked after the passes shows that it does not queue a second callback.
    EXPECT_EQ(SKU::LoadUserDB("Records.bin", Report), loaded) << "asked again while loading";
    Passes(31);
    ASSERT_EQ(reports, std::vector<int32>{ 200 });
    EXPECT_FALSE(SKU::GetUserDBRowsChanged(loaded));
    // Loading sets up the sorted list itself: all three rows are listed without a call to
    // SetupUserDBRowSorting.
    EXPECT_EQ(SKU::GetSortedUserDBRowCount(loaded), 3);

    for (int32 r = 0; r < 3; ++r) {
        uint16 u16 = 0;
        uint32 u32 = 0;
        int8 s8 = 0;
        int16 s16 = 0;
        float real = -1;
        int32 s32 = 0;
        // 16 bytes are enough for any text cell: at most 15 characters and the ending zero.
        char text[16] = {};
        EXPECT_TRUE(SKU::GetUserDBValue(loaded, r, SKU::DBVAR_UINT8, "u8", &u8));
        EXPECT_TRUE(SKU::GetUserDBValue(loaded, r, SKU::DBVAR_UINT16, "u16", &u16));
        EXPECT_TRUE(SKU::GetUserDBValue(loaded, r, SKU::DBVAR_UINT32, "u32", &u32));
        EXPECT_TRUE(SKU::GetUserDBValue(loaded, r, SKU::DBVAR_INT8, "s8", &s8));
        EXPECT_TRUE(SKU::GetUserDBValue(loaded, r, SKU::DBVAR_INT16, "s16", &s16));
        EXPECT_TRUE(SKU::GetUserDBValue(loaded, r, SKU::DBVAR_FLOAT, "real", &real));
        EXPECT_TRUE(SKU::GetUserDBValue(loaded, r, SKU::DBVAR_STRING, longName, text));
        EXPECT_TRUE(SKU::GetUserDBValue(loaded, r, SKU::DBVAR_INT32, "s32", &s32));
        EXPECT_EQ(u8, 200 + r);
        EXPECT_EQ(u16, 60000 + r);
        EXPECT_EQ(u32, 0xF0000000u + r);
        EXPECT_EQ(s8, -100 - r);
        EXPECT_EQ(s16, -30000 - r);
        EXPECT_EQ(real, 1.5f * r);
        EXPECT_EQ(s32, -2000000000 + r);
        EXPECT_STREQ(text, ("row " + std::to_string(r)).c_str());
        EXPECT_EQ(SKU::GetDBRowUUID(loaded, (uint16)r), uuids[r]);
        EXPECT_EQ(SKU::GetUserDBRowByID(loaded, uuids[r]), r);
        char again[64];
        SKU::GetUserDBRowCreationTime(loaded, (uint16)r, again, sizeof(again), "%Y-%m-%d %H:%M:%S");
        EXPECT_STREQ(again, created[r]);
    }

    // Loaded already: the same slot, with no file read and no callback.
    std::filesystem::remove(dir + "/Records.bin");
    reports.clear();
    EXPECT_EQ(SKU::LoadUserDB("Records.bin", Report), loaded);
    Passes(31);
    EXPECT_TRUE(reports.empty());
}

// ---------------------------------------------------------------------------------------------
// Values, rows, sorting and filters

TEST_F(UserDBTest, TextIsCutAtFifteenCharacters)
{
    uint16 slot = Scores({ { 1, "ABCDEFGHIJKLMNOPQ" } });
    char out[32];
    // The filler makes any write beyond the text visible. A full cell fills out[0] to out[15], 15
    // characters and the zero, and must leave out[16] alone.
    memset(out, '#', sizeof(out));
    EXPECT_TRUE(SKU::GetUserDBValue(slot, 0, SKU::DBVAR_STRING, "name", out));
    EXPECT_STREQ(out, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(out[16], '#');
    // The stored size counts the characters without the ending zero.
    EXPECT_EQ(DB(slot).rows[0].values[1].size, 15);

    // A null value empties the cell; reading an empty number leaves the destination as it was.
    EXPECT_TRUE(SKU::SetUserDBValue(slot, 0, SKU::DBVAR_INT32, "score", nullptr));
    int32 score = 77;
    EXPECT_TRUE(SKU::GetUserDBValue(slot, 0, SKU::DBVAR_INT32, "score", &score));
    EXPECT_EQ(score, 77);
}

TEST_F(UserDBTest, SortsAndFilters)
{
    const std::vector<std::pair<int32, const char *>> entries = { { -5, "ZED" }, { 3, "AMY" }, { 0, "ZEDD" } };
    const std::vector<int32> years = { 0, 2, 1 }; // row 1 is the newest, row 0 the oldest
    // One sort and the row ids it should give. Type 0 without a column sorts by creation time,
    // while a real type with a missing or mismatched column leaves the order as it was. In text
    // order a longer text comes after its own prefix, so ZEDD is above ZED.
    struct Case {
        const char *what;
        int32 type;
        const char *column;
        bool32 descending;
        std::vector<int32> expected;
    } cases[] = {
        { "numbers, descending", SKU::DBVAR_INT32, "score", true, { 1, 2, 0 } },
        { "numbers, ascending", SKU::DBVAR_INT32, "score", false, { 0, 2, 1 } },
        { "another type than the column's", SKU::DBVAR_UINT32, "score", true, { 0, 1, 2 } },
        { "a missing column", SKU::DBVAR_INT32, "points", true, { 0, 1, 2 } },
        { "a type without a column", SKU::DBVAR_INT32, nullptr, true, { 0, 1, 2 } },
        { "newest first", 0, nullptr, true, { 1, 2, 0 } },
        { "oldest first", 0, nullptr, false, { 0, 2, 1 } },
        { "text, descending", SKU::DBVAR_STRING, "name", true, { 2, 0, 1 } },
        { "text, ascending", SKU::DBVAR_STRING, "name", false, { 1, 0, 2 } },
    };
    for (const Case &c : cases) {
        // Sorting reorders the list in place, so each case starts from a new database rather than
        // from the previous case's order.
        uint16 slot = Scores(entries, years);
        // The return value is the length of the list, not the number of rows moved, so it is 3
        // even for the cases that sort nothing.
        EXPECT_EQ(SKU::SortUserDBRows(slot, c.type, c.column, c.descending), 3) << c.what;
        EXPECT_EQ(Sorted(slot), c.expected) << c.what;
        SKU::ClearUserDB(slot);
    }

    // Filters keep exact matches, compared as the column's type, and sorting works on what is left.
    uint16 slot = Scores({ { -5, "ZED" }, { 3, "AMY" }, { 0, "ZEDD" }, { 9, "ZED" }, { 3, "ZE" } });
    // Type 0 is accepted here because the comparison uses the column's type. Only rows 0 and 3
    // hold exactly ZED; ZEDD and ZE are not matched as prefixes.
    EXPECT_EQ(SKU::AddUserDBRowSortFilter(slot, 0, "name", "ZED"), 2);
    EXPECT_EQ(Sorted(slot), (std::vector<int32>{ 0, 3 }));
    // Rows 0 and 3 have scores -5 and 9, so descending order swaps them while the filtered rows
    // stay out.
    SKU::SortUserDBRows(slot, SKU::DBVAR_INT32, "score", true);
    EXPECT_EQ(Sorted(slot), (std::vector<int32>{ 3, 0 }));
    int32 three = 3;
    // Filters only narrow the current list. Without setting it up again, the next filter would
    // look at rows 3 and 0 alone and find no score of 3.
    SKU::SetupUserDBRowSorting(slot);
    EXPECT_EQ(SKU::AddUserDBRowSortFilter(slot, SKU::DBVAR_INT32, "score", &three), 2);
    EXPECT_EQ(Sorted(slot), (std::vector<int32>{ 1, 4 }));
    EXPECT_EQ(SKU::AddUserDBRowSortFilter(slot, SKU::DBVAR_INT32, "points", &three), 2) << "a missing column filters nothing";

    // While rows changed, sorted ids read -1 and sorting waits for the list to be set up again.
    int32 row = SKU::AddUserDBRow(slot);
    EXPECT_TRUE(SKU::GetUserDBRowsChanged(slot));
    EXPECT_EQ(SKU::GetSortedUserDBRowID(slot, 0), -1);
    EXPECT_EQ(SKU::SortUserDBRows(slot, SKU::DBVAR_INT32, "score", false), 2);
    EXPECT_EQ(SKU::SetupUserDBRowSorting(slot), 6);
    EXPECT_FALSE(SKU::GetUserDBRowsChanged(slot));
    EXPECT_EQ(SKU::GetSortedUserDBRowID(slot, 5), row);
    EXPECT_EQ(SKU::GetSortedUserDBRowID(slot, 6), -1);

    // Removing a row moves the later ones up.
    uint32 lastUUID = SKU::GetDBRowUUID(slot, 5);
    EXPECT_TRUE(SKU::RemoveDBRow(slot, 1));
    // An index past the last row but still below 1024 counts as success, unlike 1024 itself, which
    // IdsAndNamesOutOfRangeAreRefused expects to fail.
    EXPECT_TRUE(SKU::RemoveDBRow(slot, 900)) << "past the rows: nothing to remove";
    EXPECT_EQ(DB(slot).rowCount, 5);
    EXPECT_EQ(SKU::GetDBRowUUID(slot, 4), lastUUID);
    // An index no longer in use reads as id 0, which no row can have.
    EXPECT_EQ(SKU::GetDBRowUUID(slot, 5), 0u);
    EXPECT_TRUE(SKU::RemoveAllDBRows(slot));
    EXPECT_EQ(SKU::SetupUserDBRowSorting(slot), 0);
    EXPECT_EQ(SKU::SortUserDBRows(slot, 0, nullptr, true), 0);
}

namespace
{

// Raw bytes of one value, so that a single table can hold values of every column type. Numbers
// start at byte 0; the 16 bytes also fit the longest text and its ending zero.
struct SortCell {
    uint8 bytes[16];
};
// The argument's type decides how many bytes are copied, so the table entries cast each literal to
// the column's width. T must be trivially copyable and no larger than 16 bytes.
template <typename T> SortCell CellOf(T v)
{
    SortCell c = {};
    memcpy(c.bytes, &v, sizeof(v));
    return c;
}
SortCell TextCell(const char *t)
{
    // Clearing the cell first supplies the ending zero, so the text may have at most 15
    // characters.
    SortCell c = {};
    memcpy(c.bytes, t, strlen(t));
    return c;
}

// A column of each type and its three rows, a high, a low and a middle value, the high one chosen so
// that a wrong sign or width would put it elsewhere, with the orders that sorting by the column's own
// type gives.
struct SortColumn {
    const char *what;
    int32 type;
    SortCell values[3];
    // These are row indexes, not values.
    std::vector<int32> ascending, descending;
};
// With uint16 values 40000, 5 and 1000, reading 40000 as signed gives -25536 and puts it first,
// and comparing low bytes only gives 64, 5 and 232, which ranks 1000 highest. The two negative
// floats do the same for a comparison of raw bits as signed integers, which would put -1.5 below
// -100.
const SortColumn sortColumns[] = {
    { "uint8", SKU::DBVAR_UINT8, { CellOf((uint8)200), CellOf((uint8)5), CellOf((uint8)100) }, { 1, 2, 0 }, { 0, 2, 1 } },
    // Equal values never change places: the exchange pass leaves them in the order it meets them.
    { "bool", SKU::DBVAR_BOOL, { CellOf(true), CellOf(false), CellOf(true) }, { 1, 0, 2 }, { 0, 2, 1 } },
    { "uint16", SKU::DBVAR_UINT16, { CellOf((uint16)40000), CellOf((uint16)5), CellOf((uint16)1000) }, { 1, 2, 0 }, { 0, 2, 1 } },
    { "uint32", SKU::DBVAR_UINT32, { CellOf((uint32)3000000000u), CellOf((uint32)5), CellOf((uint32)100000) }, { 1, 2, 0 }, { 0, 2, 1 } },
    { "int8", SKU::DBVAR_INT8, { CellOf((int8)100), CellOf((int8)-100), CellOf((int8)5) }, { 1, 2, 0 }, { 0, 2, 1 } },
    { "int16", SKU::DBVAR_INT16, { CellOf((int16)30000), CellOf((int16)-30000), CellOf((int16)300) }, { 1, 2, 0 }, { 0, 2, 1 } },
    { "int32", SKU::DBVAR_INT32, { CellOf((int32)2000000000), CellOf((int32)-2000000000), CellOf((int32)70000) }, { 1, 2, 0 }, { 0, 2, 1 } },
    { "float", SKU::DBVAR_FLOAT, { CellOf(0.25f), CellOf(-100.0f), CellOf(-1.5f) }, { 1, 2, 0 }, { 0, 2, 1 } },
    { "colour", SKU::DBVAR_COLOR, { CellOf((uint32)0xFF000000u), CellOf((uint32)0x00FFFFFFu), CellOf((uint32)0x80000001u) }, { 1, 2, 0 }, { 0, 2, 1 } },
    { "text", SKU::DBVAR_STRING, { TextCell("ZED"), TextCell("AMY"), TextCell("ZE") }, { 1, 2, 0 }, { 0, 2, 1 } },
    // A type number the database does not know stores nothing: sorting by it changes nothing.
    { "unknown type 9", 9, { CellOf((int32)3), CellOf((int32)1), CellOf((int32)2) }, { 0, 1, 2 }, { 0, 1, 2 } },
};

// A database of one column, "key", holding the column's three rows, its sorted list set up.
uint16 SortColumnDB(const SortColumn &column)
{
    uint16 slot = SKU::InitUserDB("Sorted.bin", column.type, "key", 0);
    EXPECT_NE(slot, USERDB_NONE);
    for (const SortCell &value : column.values) {
        int32 row = SKU::AddUserDBRow(slot);
        // Expected to succeed for the unknown type too, even though nothing is stored in its cell.
        EXPECT_TRUE(SKU::SetUserDBValue(slot, (uint32)row, column.type, "key", value.bytes));
    }
    EXPECT_EQ(SKU::SetupUserDBRowSorting(slot), 3);
    return slot;
}

} // namespace

// Every column type sorts by its own comparison: unsigned and signed at their widths, floats as
// floats, texts by their characters.
TEST_F(UserDBTest, SortsByEveryColumnType)
{
    for (const SortColumn &c : sortColumns) {
        for (bool32 descending : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.what << (descending ? " descending" : " ascending"));
            uint16 slot = SortColumnDB(c);
            ASSERT_NE(slot, USERDB_NONE);
            EXPECT_EQ(SKU::SortUserDBRows(slot, c.type, "key", descending), 3);
            EXPECT_EQ(Sorted(slot), descending ? c.descending : c.ascending);
            // There are eleven columns and two directions but only eight slots, so without this
            // the ninth database could not be created.
            SKU::ClearUserDB(slot);
        }
    }
}

// Sorting a column by another type than its own moves no row, whichever known type is asked of
// whichever column, in both directions: its rows stay in the order they were added, which any sort
// that read their values would change.
TEST_F(UserDBTest, SortingByAnotherTypeThanTheColumnsMovesNoRow)
{
    // The types the database knows. The unknown type 9 is left out here and appears only as a
    // column, so it is asked for all ten.
    const int32 types[] = { SKU::DBVAR_UINT8, SKU::DBVAR_BOOL,  SKU::DBVAR_UINT16, SKU::DBVAR_UINT32, SKU::DBVAR_INT8,
                            SKU::DBVAR_INT16, SKU::DBVAR_INT32, SKU::DBVAR_FLOAT,  SKU::DBVAR_COLOR,  SKU::DBVAR_STRING };
    for (const SortColumn &c : sortColumns) {
        for (int32 asked : types) {
            // The column's own type is a real sort, covered by SortsByEveryColumnType.
            if (asked == c.type)
                continue;
            for (bool32 descending : { false, true }) {
                SCOPED_TRACE(testing::Message() << c.what << " column by type " << asked << (descending ? " descending" : " ascending"));
                uint16 slot = SortColumnDB(c);
                ASSERT_NE(slot, USERDB_NONE);
                EXPECT_EQ(SKU::SortUserDBRows(slot, asked, "key", descending), 3);
                EXPECT_EQ(Sorted(slot), (std::vector<int32>{ 0, 1, 2 }));
                SKU::ClearUserDB(slot);
            }
        }
    }
}

TEST_F(UserDBTest, RowIdsFollowTheSeededGenerator)
{
    uint16 slot = Scores({});
    srand(7);
    uint32 expected = 0;
    // An id is built from four draws of one byte each, lowest byte first. The test repeats this
    // with the same seed to know the id in advance, so it depends on both the number and the order
    // of the draws.
    for (int32 b = 0; b < 4; ++b) expected |= (uint32)(rand() & 0xFF) << (8 * b);
    // Small ids are lifted by setting one bit: 0x0ABBCCDD would become 0x1ABBCCDD. This keeps ids
    // at 0x10000000 or above, so 0 is free to mean that there is no row.
    if (expected < 0x10000000)
        expected |= 0x10000000;
    // Seeded again because working out the expected id has used up the four draws.
    srand(7);
    ASSERT_EQ(SKU::AddUserDBRow(slot), 0);
    EXPECT_EQ(SKU::GetDBRowUUID(slot, 0), expected);
    // The same draws again give the id row 0 has: the next row draws once more.
    srand(7);
    ASSERT_EQ(SKU::AddUserDBRow(slot), 1);
    EXPECT_NE(SKU::GetDBRowUUID(slot, 1), expected);

    srand(1);
    std::set<uint32> seen;
    // Adds rows until the call returns -1 for a full database. The two rows from before are
    // included in the final count.
    while (SKU::AddUserDBRow(slot) >= 0) {}
    EXPECT_EQ(DB(slot).rowCount, USERDB_ROW_COUNT);
    for (uint16 r = 0; r < USERDB_ROW_COUNT; ++r) {
        uint32 uuid = SKU::GetDBRowUUID(slot, r);
        EXPECT_GE(uuid, 0x10000000u);
        // insert reports false for an id already seen, so this checks uniqueness across the full
        // table.
        EXPECT_TRUE(seen.insert(uuid).second) << "row " << r;
    }
    EXPECT_EQ(SKU::AddUserDBRow(slot), -1);
    EXPECT_EQ(SKU::GetUserDBRowByID(slot, SKU::GetDBRowUUID(slot, 700)), 700);
    EXPECT_EQ(SKU::GetUserDBRowByID(slot, 0), -1);
}

// ---------------------------------------------------------------------------------------------
// Failures and bad input

TEST_F(UserDBTest, Failures)
{
    // A missing file: the loading slot is freed and the callback gets 500.
    uint16 slot = SKU::LoadUserDB("Missing.bin", Report);
    // The slot is handed out before the file has been looked for, so a valid slot number says
    // nothing about success; only the callback does.
    ASSERT_EQ(slot, 0);
    EXPECT_TRUE(DB(slot).active);
    Passes(31);
    EXPECT_EQ(reports, std::vector<int32>{ 500 });
    EXPECT_FALSE(DB(slot).active);

    // A file that is not a database: 500, the slot stays in use but not valid, the file is kept
    // beside it before anything can replace it, and the slot cannot be saved.
    std::vector<uint8_t> garbage = Deflated(std::vector<uint8_t>(64, 0x42));
    Write("Garbage.bin", garbage);
    reports.clear();
    slot = SKU::LoadUserDB("Garbage.bin", Report);
    Passes(31);
    EXPECT_EQ(reports, std::vector<int32>{ 500 });
    EXPECT_TRUE(DB(slot).active);
    // Unlike after a missing file, the caller has to clear this slot itself. Until then it holds a
    // database that cannot be saved, which protects the unreadable file from being overwritten.
    EXPECT_FALSE(DB(slot).valid);
    EXPECT_EQ(ReadBack("Garbage.bin.bak"), garbage);
    reports.clear();
    EXPECT_FALSE(SKU::SaveUserDB(slot, Report));
    // The refusal is reported inside the call, with no passes in between.
    EXPECT_EQ(reports, std::vector<int32>{ 500 });
    SKU::ClearUserDB(slot);
    EXPECT_FALSE(DB(slot).active);

    // A second unreadable file of that name keeps the first backup and takes the next free name; the
    // same bytes again are kept already and make no further copy.
    std::vector<uint8_t> second = Deflated(std::vector<uint8_t>(64, 0x43));
    Write("Garbage.bin", second);
    // The first round stores the new bytes as .bak.1; the second finds them there and must not
    // create .bak.2.
    for (int32 load = 0; load < 2; ++load) {
        reports.clear();
        slot = SKU::LoadUserDB("Garbage.bin", Report);
        Passes(31);
        EXPECT_EQ(reports, std::vector<int32>{ 500 });
        SKU::ClearUserDB(slot);
    }
    EXPECT_EQ(ReadBack("Garbage.bin.bak"), garbage);
    EXPECT_EQ(ReadBack("Garbage.bin.bak.1"), second);
    EXPECT_FALSE(std::filesystem::exists(dir + "/Garbage.bin.bak.2"));

    // With file operations off the load is refused at once and leaves no slot behind; a save is
    // refused with one report.
    storage->noSave = true;
    reports.clear();
    EXPECT_EQ(SKU::LoadUserDB("Scores.bin", Report), USERDB_NONE);
    EXPECT_EQ(reports, std::vector<int32>{ 500 });
    for (uint16 s = 0; s < USERDB_COUNT; ++s) EXPECT_FALSE(DB(s).active) << s;
    slot = Scores({ { 1, "A" } });
    reports.clear();
    EXPECT_FALSE(SKU::SaveUserDB(slot, Report));
    EXPECT_EQ(reports, std::vector<int32>{ 500 });
    storage->noSave = false;
    // Also frees the slot taken just above, so the loop that follows can expect slot numbers from
    // 0.
    SKU::ClearAllUserDBs();

    // All eight slots in use.
    for (uint16 s = 0; s < USERDB_COUNT; ++s) EXPECT_EQ(SKU::InitUserDB("Many.bin", SKU::DBVAR_UINT8, "n", 0), s);
    EXPECT_EQ(SKU::InitUserDB("More.bin", SKU::DBVAR_UINT8, "n", 0), USERDB_NONE);
    reports.clear();
    // A load needs a free slot of its own, so it is refused before any file operation starts.
    EXPECT_EQ(SKU::LoadUserDB("More.bin", Report), USERDB_NONE);
    EXPECT_EQ(reports, std::vector<int32>{ 500 });
    SKU::ClearAllUserDBs();
    for (uint16 s = 0; s < USERDB_COUNT; ++s) EXPECT_FALSE(DB(s).active) << s;
}

TEST_F(UserDBTest, IdsAndNamesOutOfRangeAreRefused)
{
    uint16 slot = Scores({ { 4, "A" } });
    // Differs from the stored 4, so if any refused call wrote it anyway, the final read of the
    // score would show it.
    int32 value = 9;
    char text[16];
    // The calls run while the array is being filled, in the order listed, and the results are
    // compared afterwards. int64 holds the mix of booleans, row indexes, ids, counts and lengths
    // without loss.
    struct Case {
        const char *what;
        int64 result;
        int64 expected;
    } cases[] = {
        { "set with a missing column", SKU::SetUserDBValue(slot, 0, SKU::DBVAR_INT32, "points", &value), false },
        { "set with another type", SKU::SetUserDBValue(slot, 0, SKU::DBVAR_UINT32, "score", &value), false },
        { "set with a null column", SKU::SetUserDBValue(slot, 0, SKU::DBVAR_INT32, nullptr, &value), false },
        { "set past the rows", SKU::SetUserDBValue(slot, 1024, SKU::DBVAR_INT32, "score", &value), false },
        { "set in slot 8", SKU::SetUserDBValue(8, 0, SKU::DBVAR_INT32, "score", &value), false },
        { "set in no slot", SKU::SetUserDBValue(USERDB_NONE, 0, SKU::DBVAR_INT32, "score", &value), false },
        { "get with another type", SKU::GetUserDBValue(slot, 0, SKU::DBVAR_STRING, "score", text), false },
        { "get into null", SKU::GetUserDBValue(slot, 0, SKU::DBVAR_INT32, "score", nullptr), false },
        { "get past the rows", SKU::GetUserDBValue(slot, 0xFFFFFFFF, SKU::DBVAR_INT32, "score", &value), false },
        { "add a row in a free slot", SKU::AddUserDBRow(5), -1 },
        { "uuid past the rows", SKU::GetDBRowUUID(slot, 1024), 0 },
        { "uuid in no slot", SKU::GetDBRowUUID(USERDB_NONE, 0), 0 },
        { "row by id in slot 200", SKU::GetUserDBRowByID(200, 1), -1 },
        { "creation time past the rows", (int64)SKU::GetUserDBRowCreationTime(slot, 1, text, sizeof(text), "%Y"), 0 },
        { "creation time without a format", (int64)SKU::GetUserDBRowCreationTime(slot, 0, text, sizeof(text), nullptr), 0 },
        { "creation time into null", (int64)SKU::GetUserDBRowCreationTime(slot, 0, nullptr, 16, "%Y"), 0 },
        { "sorted id past the list", SKU::GetSortedUserDBRowID(slot, 1), -1 },
        { "sorted id in no slot", SKU::GetSortedUserDBRowID(USERDB_NONE, 0), -1 },
        { "sorted count in slot 9", SKU::GetSortedUserDBRowCount(9), 0 },
        { "sorting in no slot", SKU::SortUserDBRows(USERDB_NONE, 0, nullptr, true), 0 },
        { "filter in no slot", SKU::AddUserDBRowSortFilter(USERDB_NONE, 0, "score", &value), 0 },
        { "setup in a free slot", SKU::SetupUserDBRowSorting(3), 0 },
        { "remove a row in no slot", SKU::RemoveDBRow(USERDB_NONE, 0), false },
        { "remove a row past 1024", SKU::RemoveDBRow(slot, 1024), false },
        { "remove all in slot 8", SKU::RemoveAllDBRows(8), false },
        { "rows changed in no slot", SKU::GetUserDBRowsChanged(USERDB_NONE), false },
        { "create without a name", SKU::InitUserDB(nullptr, SKU::DBVAR_INT32, "score", 0), USERDB_NONE },
        { "load without a name", SKU::LoadUserDB(nullptr, Report), USERDB_NONE },
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(reports, std::vector<int32>{ 500 }) << "the nameless load reports";
    int32 score = 0;
    SKU::GetUserDBValue(slot, 0, SKU::DBVAR_INT32, "score", &score);
    EXPECT_EQ(score, 4) << "nothing changed";
    // Clearing an id out of range must do nothing, in particular not touch the database in use.
    SKU::ClearUserDB(USERDB_NONE);
    SKU::ClearUserDB(8);
    EXPECT_TRUE(DB(slot).valid);
}

TEST_F(UserDBTest, DamagedFilesAreRefused)
{
    // A real block to damage: one row, an int32 and a text column.
    uint16 slot = Scores({ { 12, "ROW" } });
    // A null callback is allowed: the save runs without a report.
    SKU::SaveUserDB(slot, nullptr);
    Passes(31);
    SKU::ClearUserDB(slot);
    const std::vector<uint8_t> good = Inflated("Scores.bin");
    ASSERT_EQ(good.size(), 120877u + 4 + 3);
    // Offsets into the block for damaging single fields. cells is 45 + 116 = 161, the size byte of
    // the score; its four value bytes follow, which puts the size byte of the name at cells + 5.
    const size_t rowStart = 11 + 34, cells = rowStart + 116;

    // Each call starts from a new copy of the good block, so a case contains only the damage it
    // lists.
    auto with = [&](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
        std::vector<uint8_t> block = good;
        for (auto &change : changes) block[change.first] = change.second;
        return block;
    };
    std::vector<uint8_t> compressed = Deflated(good);
    std::vector<uint8_t> cutStream(compressed.begin(), compressed.begin() + compressed.size() / 2);
    std::vector<uint8_t> noise(4096);
    uint32 state = 99;
    // A fixed formula with a fixed start gives the same bytes on each run, so a failure can be
    // repeated. The top byte of the state is taken.
    for (uint8_t &n : noise) n = (uint8_t)((state = state * 1664525u + 1013904223u) >> 24);
    // With the signature in place the noise passes the first check, so the later fields have to be
    // refused on their own account.
    noise[0] = 0x1E, noise[1] = 0x4B, noise[2] = 0x07, noise[3] = 0x80;

    // Fields are little endian, so 01 04 is 1025 rows, one above the limit. A size of 100 covers
    // the 45 bytes before the first row but not that row's 116 fixed bytes. The cell sizes go one
    // past their limits, 5 for a four byte number and 16 for a text.
    struct Case {
        const char *what;
        std::vector<uint8_t> file; // written as it is
    } cases[] = {
        { "a wrong signature", Deflated(with({ { 0, 0x1F } })) },
        { "a size past the load buffer", Deflated(with({ { 4, 0x01 }, { 5, 0x11 }, { 6, 0x06 }, { 7, 0x00 } })) },
        { "a size below the header", Deflated(with({ { 4, 5 }, { 5, 0 }, { 6, 0 }, { 7, 0 } })) },
        { "a size that cuts the row", Deflated(with({ { 4, 100 }, { 5, 0 }, { 6, 0 }, { 7, 0 } })) },
        { "1025 rows", Deflated(with({ { 8, 0x01 }, { 9, 0x04 } })) },
        { "nine columns", Deflated(with({ { 10, 9 } })) },
        { "a number cell longer than its type", Deflated(with({ { cells, 5 } })) },
        { "a text cell of sixteen characters", Deflated(with({ { cells + 5, 16 } })) },
        { "a stream cut in half", cutStream },
        { "noise after the signature", noise },
        { "an empty file", {} },
        { "the signature alone", { 0x1E, 0x4B, 0x07, 0x80 } },
    };
    for (const Case &c : cases) {
        Write("Damaged.bin", c.file);
        // The cases share one file name. If the previous backup stayed, this case's bytes would go
        // to the next free name and the comparison below would read the wrong file.
        std::filesystem::remove(dir + "/Damaged.bin.bak");
        reports.clear();
        uint16 loading = SKU::LoadUserDB("Damaged.bin", Report);
        ASSERT_NE(loading, USERDB_NONE) << c.what;
        Passes(31);
        EXPECT_EQ(reports, std::vector<int32>{ 500 }) << c.what;
        EXPECT_FALSE(DB(loading).valid) << c.what;
        // No rows may be left behind, even when the damage lies in the cells, after a correct
        // header and columns have been read.
        EXPECT_EQ(DB(loading).rowCount, 0) << c.what;
        EXPECT_EQ(ReadBack("Damaged.bin.bak"), c.file) << c.what;
        SKU::ClearUserDB(loading);
    }

    // The undamaged block, raw or compressed, loads.
    for (const std::vector<uint8_t> &file : { good, compressed }) {
        Write("Good.bin", file);
        reports.clear();
        uint16 loading = SKU::LoadUserDB("Good.bin", Report);
        Passes(31);
        EXPECT_EQ(reports, std::vector<int32>{ 200 });
        int32 score = 0;
        EXPECT_TRUE(SKU::GetUserDBValue(loading, 0, SKU::DBVAR_INT32, "score", &score));
        EXPECT_EQ(score, 12);
        SKU::ClearUserDB(loading);
    }
}

TEST_F(UserDBTest, ClearingASlotDropsItsPendingLoad)
{
    uint16 slot = Scores({ { 1, "A" } });
    SKU::SaveUserDB(slot, nullptr);
    Passes(31);
    SKU::ClearUserDB(slot);

    uint16 loading = SKU::LoadUserDB("Scores.bin", Report);
    // The slot is free again while its load is still queued. The new database below takes the same
    // number, so a load that finished later would write into the wrong database.
    SKU::ClearUserDB(loading);
    uint16 other = SKU::InitUserDB("Other.bin", SKU::DBVAR_UINT8, "n", 0);
    ASSERT_EQ(other, loading);
    SKU::AddUserDBRow(other);
    SKU::AddUserDBRow(other);
    // More than the 31 passes a load takes, so one that had survived would have finished by now.
    Passes(40);
    EXPECT_TRUE(reports.empty());
    // The saved file has one row and two columns, the reverse of this database, so either count
    // would give away a load that went through.
    EXPECT_EQ(DB(other).rowCount, 2);
    EXPECT_EQ(DB(other).columnCount, 1);
    EXPECT_EQ(storage->operationCount, 0);

    // A load still pending when the databases go away leaves nothing behind.
    SKU::LoadUserDB("Scores.bin", Report);
    // Releasing must take the queued operation out of the storage, or it would later work on
    // databases that no longer exist. TearDown releases once more, so a repeated call has to be
    // harmless.
    SKU::ReleaseUserDBStorage();
    EXPECT_EQ(storage->operationCount, 0);
    Passes(31);
    EXPECT_TRUE(reports.empty());
}

// ---------------------------------------------------------------------------------------------
// The function tables

TEST_F(UserDBTest, EveryStorageAndDatabaseSlotHoldsItsFunction)
{
    // The tables are filled only by this call, so it has to come before the comparisons.
    SetupFunctionTables();
    // A table position and the function expected there. Entries are found by number alone, so a
    // function inserted in the middle would shift the later ones, and the list spells out slots 24
    // to 59 without a gap to catch that.
    struct Case {
        int32 slot;
        void *function;
    } api[] = {
        { 24, (void *)&SKU::ClearPrerollErrors }, { 25, (void *)&SKU::TryAuth }, { 26, (void *)&SKU::GetUserAuthStatus },
        { 27, (void *)&SKU::GetUsername }, { 28, (void *)&SKU::TryInitStorage }, { 29, (void *)&SKU::GetUserStorageStatus },
        { 30, (void *)&SKU::GetSaveStatus }, { 31, (void *)&SKU::ClearSaveStatus }, { 32, (void *)&SKU::SetSaveStatusContinue },
        { 33, (void *)&SKU::SetSaveStatusOK }, { 34, (void *)&SKU::SetSaveStatusForbidden }, { 35, (void *)&SKU::SetSaveStatusError },
        { 36, (void *)&SKU::SetUserStorageNoSave }, { 37, (void *)&SKU::GetUserStorageNoSave }, { 38, (void *)&SKU::TryLoadUserFile },
        { 39, (void *)&SKU::TrySaveUserFile }, { 40, (void *)&SKU::TryDeleteUserFile }, { 41, (void *)&SKU::InitUserDB },
        { 42, (void *)&SKU::LoadUserDB }, { 43, (void *)&SKU::SaveUserDB }, { 44, (void *)&SKU::ClearUserDB },
        { 45, (void *)&SKU::ClearAllUserDBs }, { 46, (void *)&SKU::SetupUserDBRowSorting }, { 47, (void *)&SKU::GetUserDBRowsChanged },
        { 48, (void *)&SKU::AddUserDBRowSortFilter }, { 49, (void *)&SKU::SortUserDBRows }, { 50, (void *)&SKU::GetSortedUserDBRowCount },
        { 51, (void *)&SKU::GetSortedUserDBRowID }, { 52, (void *)&SKU::AddUserDBRow }, { 53, (void *)&SKU::SetUserDBValue },
        { 54, (void *)&SKU::GetUserDBValue }, { 55, (void *)&SKU::GetDBRowUUID }, { 56, (void *)&SKU::GetUserDBRowByID },
        { 57, (void *)&SKU::GetUserDBRowCreationTime }, { 58, (void *)&SKU::RemoveDBRow }, { 59, (void *)&SKU::RemoveAllDBRows },
    };
    // Entries are compared as untyped addresses because the functions have different signatures.
    for (const Case &c : api) EXPECT_EQ(APIFunctionTable[c.slot], c.function) << "API slot " << c.slot;
    // The user file functions are in the other table, at positions of their own.
    EXPECT_EQ(ZelkFunctionTable[179], (void *)&SKU::LoadUserFile);
    EXPECT_EQ(ZelkFunctionTable[180], (void *)&SKU::SaveUserFile);
}
