// User databases: a user file loaded through the user storage's queued load (raw or zlib data), the
// block's signature, sizes, columns, rows and cells; then a database that loaded is read cell by cell,
// filtered and sorted by every column, given a new row and saved back through the queued save.
#include "FuzzSupport.hpp"
#include "User/UserCore.hpp"
#include "User/UserDB.hpp"
#include "User/UserStorage.hpp"
#include "core/Types.hpp"

#include <cstring>
#include <zlib.h>

using namespace ZelkFuzz;
using namespace Zelk::SKU;

namespace
{

const char *const dbName = "Fuzz.db";

int32 reported = 0;
void Reported(int32 status) { reported = status ? status : -1; }

// The passes the queued operation needs, and a few more.
void RunStoragePasses()
{
    for (int32 pass = 0; pass < 40 && !reported; ++pass) userStorage->FrameInit();
}

// The block the engine saves for a database of every column type, with `rows` rows.
Bytes SavedBlock(int32 rows)
{
    uint16 slot = InitUserDB("Seed.db", DBVAR_UINT8, "u8", DBVAR_BOOL, "flag", DBVAR_UINT16, "u16", DBVAR_UINT32, "u32", DBVAR_INT8,
                             "i8", DBVAR_INT16, "i16", DBVAR_FLOAT, "real", DBVAR_STRING, "name", 0);
    if (slot == USERDB_NONE)
        return {};
    for (int32 r = 0; r < rows; ++r) {
        int32 row       = AddUserDBRow(slot);
        uint8 u8        = (uint8)(r * 37);
        bool32 flag     = r & 1;
        uint16 u16      = (uint16)(r * 1000);
        uint32 u32      = (uint32)r * 0x01020304u;
        int8 i8         = (int8)(-r);
        int16 i16       = (int16)(r * -300);
        float real      = r * 0.75f - 2.0f;
        std::string txt = "row" + std::to_string(r * 7 % 5);
        SetUserDBValue(slot, (uint32)row, DBVAR_UINT8, "u8", &u8);
        SetUserDBValue(slot, (uint32)row, DBVAR_BOOL, "flag", &flag);
        SetUserDBValue(slot, (uint32)row, DBVAR_UINT16, "u16", &u16);
        SetUserDBValue(slot, (uint32)row, DBVAR_UINT32, "u32", &u32);
        SetUserDBValue(slot, (uint32)row, DBVAR_INT8, "i8", &i8);
        SetUserDBValue(slot, (uint32)row, DBVAR_INT16, "i16", &i16);
        SetUserDBValue(slot, (uint32)row, DBVAR_FLOAT, "real", &real);
        if (r % 3)
            SetUserDBValue(slot, (uint32)row, DBVAR_STRING, "name", txt.c_str());
    }
    const UserDB &db = userDBStorage->userDB[slot];
    Bytes block(db.GetSize());
    db.Save((uint32)block.size(), block.data());
    ClearUserDB(slot);
    return block;
}

Bytes Compressed(const Bytes &raw)
{
    uLongf length = compressBound((uLong)raw.size());
    Bytes out(length);
    if (compress2(out.data(), &length, raw.data(), (uLong)raw.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

} // namespace

void ZelkFuzz::SetUpTarget() { InitUserCore(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    InitUserDBStorage();
    Bytes block = SavedBlock(6);
    seeds.Add("saved", Compressed(block));
    seeds.Add("raw", block);
    seeds.Add("empty-db", Compressed(SavedBlock(0)));

    // Sizes, counts and cell lengths bent away from what the block holds.
    Bytes bent = block;
    bent[4] = 0xFF, bent[5] = 0xFF, bent[6] = 0xFF, bent[7] = 0x7F;
    seeds.Add("size-past-buffer", Compressed(bent));
    bent = block;
    bent[8] = 0x01, bent[9] = 0x04;
    seeds.Add("rows-past-table", Compressed(bent));
    bent = block;
    bent[10] = 9;
    seeds.Add("columns-past-table", Compressed(bent));
    bent = block;
    bent.resize(block.size() / 3);
    seeds.Add("cut", bent);

    Bytes looks = Noise(64, 7);
    looks[0] = 0x78, looks[1] = 0x9C;
    seeds.Add("only-looks-compressed", looks);
    ReleaseUserDBStorage();
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ClearAllUserDBs();
    RemoveGameFile("Fuzz.db.bak");
    WriteGameFile(dbName, data, size);

    reported    = 0;
    uint16 slot = LoadUserDB(dbName, Reported);
    RunStoragePasses();
    if (slot == USERDB_NONE || reported != STATUS_OK)
        return;

    const UserDB &db = userDBStorage->userDB[slot];
    uint8 cell[0x20];
    char text[0x40];
    for (int32 c = 0; c < db.columnCount; ++c) {
        const char *column = db.columnNames[c];
        int32 type         = db.columnTypes[c];
        for (int32 r = 0; r < db.rowCount; ++r) GetUserDBValue(slot, (uint32)r, type, column, cell);
        SetupUserDBRowSorting(slot);
        SortUserDBRows(slot, type, column, c & 1);
        memset(cell, 0, sizeof(cell));
        if (db.rowCount)
            GetUserDBValue(slot, 0, type, column, cell);
        AddUserDBRowSortFilter(slot, type, column, cell);
        GetSortedUserDBRowCount(slot);
    }
    SortUserDBRows(slot, 0, nullptr, true);
    for (int32 r = 0; r < db.rowCount; ++r) {
        GetDBRowUUID(slot, (uint16)r);
        GetUserDBRowCreationTime(slot, (uint16)r, text, sizeof(text), "%Y-%m-%d %H:%M:%S");
    }
    AddUserDBRow(slot);

    reported = 0;
    SaveUserDB(slot, Reported);
    RunStoragePasses();
}
