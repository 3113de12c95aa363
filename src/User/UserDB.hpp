#pragma once
// User databases: up to eight small tables that game logic keeps in user files, each with up to eight
// typed, named columns and up to 1024 rows. Rows carry a random unique id, a creation time and a
// change time; a working list of row indices is filtered and sorted for the game to read. A database
// is saved as one zlib stream of a fixed little-endian block, through the queued user-file operations.

#include "User/UserStorage.hpp"
#include "core/Types.hpp"

#include <cstdarg>
#include <ctime>

namespace Zelk
{
namespace SKU
{

// Column types: the numbers are shared with game logic.
enum UserDBColumnTypes {
    DBVAR_UINT8  = 1,
    DBVAR_BOOL   = 2,
    DBVAR_UINT16 = 3,
    DBVAR_UINT32 = 4,
    DBVAR_INT8   = 6,
    DBVAR_INT16  = 7,
    DBVAR_INT32  = 8,
    DBVAR_FLOAT  = 10,
    DBVAR_COLOR  = 15,
    DBVAR_STRING = 16,
};

#define USERDB_COUNT        (8)
#define USERDB_COLUMN_COUNT (8)
#define USERDB_ROW_COUNT    (0x400)
#define USERDB_TEXT_LENGTH  (15)      // characters of a text cell or a column name
#define USERDB_NAME_SIZE    (0x40)    // the file name kept with a database (63 characters)
#define USERDB_SIGNATURE    (0x80074B1E)
#define USERDB_READ_SIZE    (397568)  // the buffer a database file is loaded into
#define USERDB_TIME_SIZE    (56)      // one time record in the file
#define USERDB_NONE         (0xFFFF)  // no database slot

// Bytes a cell of the type stores: 1, 2 or 4 for numbers, up to 15 characters for text, 0 for a type
// outside the table.
int32 UserDBValueWidth(int32 type);

struct UserDB;

// One cell: size is the number of bytes stored (0 when empty).
struct UserDBValue {
    uint8 size;
    uint8 data[0x10];

    // Clears the cell, then copies the value's bytes (a text up to 15 characters); a null value leaves
    // it empty.
    void Set(int32 type, const void *source);
    // Copies the stored bytes (at most the type's width); a text gets its terminating zero.
    void Get(int32 type, void *destination) const;
    // True when the cell of `row` and `column` equals this value, compared as the column's type.
    bool32 CheckMatch(const UserDB *db, int32 row, int32 column) const;
};

struct UserDBRow {
    uint32 uuid;
    tm createTime;
    tm changeTime;
    UserDBValue values[USERDB_COLUMN_COUNT];

    // As the set and get entries, for this row: false when the column is missing or has another type.
    bool32 AddValue(const UserDB *db, int32 type, const char *column, const void *value);
    bool32 GetValue(const UserDB *db, int32 type, const char *column, void *out) const;
};

struct UserDB {
    char name[USERDB_NAME_SIZE]; // the user file's name (a copy of what the game passed)
    uint32 uuid;                 // CRC-32 of the name as given
    uint8 active;                // the slot is in use
    uint8 valid;                 // created, or loaded successfully
    uint8 rowsChanged;           // rows were added or removed since the working list was rebuilt
    int32 sortList[USERDB_ROW_COUNT]; // the working list of row indices
    int32 sortListCount;
    int32 sortedRowIDs[USERDB_ROW_COUNT]; // the working list after the last filter or sort
    int32 sortedRowCount;
    int32 columnCount;
    int32 columnTypes[USERDB_COLUMN_COUNT];
    char columnNames[USERDB_COLUMN_COUNT][0x10];
    uint32 columnUUIDs[USERDB_COLUMN_COUNT];
    uint16 rowCount;
    UserDBRow rows[USERDB_ROW_COUNT];

    // Reads the (type, column name) pairs up to a type 0, at most eight.
    void Init(va_list columns);
    // Parses a saved block; false when it is not one (the database is then left without columns or
    // rows).
    bool32 Load(const uint8 *data, uint32 size);
    // Writes the block into `buffer` (`size` bytes, all written: what does not fit is left out, the
    // rest is zero).
    void Save(uint32 size, uint8 *buffer) const;
    uint32 GetSize() const;
    // Empties the database and frees its slot; the name stays.
    void Clear();
    int32 GetColumnID(const char *name) const;
    int32 AddRow();
    void RemoveRow(uint32 row);
    void RemoveAllRows();
    int32 GetRowByID(uint32 uuid) const;
    uint32 CreateRowUUID() const;
    void FilterValues(const UserDBValue &value, int32 column);
    void AddSortFilter(const char *column, const void *value);
    void SetupRowSortIDs();
    void RefreshSortList();
    void SortRows(int32 type, const char *column, bool32 descending);
};

// The eight databases and their pending file operations. Load buffers live on the heap, so a scene
// load (which empties the temporary pool) cannot reuse them while a load is pending.
struct UserDBStorage {
    ~UserDBStorage();

    UserDB userDB[USERDB_COUNT];
    uint8 *readBuffer[USERDB_COUNT];              // the buffer of a pending load, else null
    uint32 loadSerial[USERDB_COUNT];              // counts the loads started per slot
    uint32 saveReports[USERDB_COUNT];             // counts the save results reported per slot
    UserFileCallback loadCallback[USERDB_COUNT];  // the game's callbacks, forgotten once called
    UserFileCallback saveCallback[USERDB_COUNT];

    uint16 InitUserDB(const char *name, va_list columns);
    uint16 LoadUserDB(const char *name, UserFileCallback callback);
    bool32 SaveUserDB(uint16 slot, UserFileCallback callback);
    void ClearUserDB(uint16 slot);
    void ClearAllUserDBs();
    void LoadCB(uint16 slot, int32 status);
    void SaveCB(uint16 slot, int32 status);
};

// Creates the storage when there is none; deletes it (nothing is saved).
void InitUserDBStorage();
void ReleaseUserDBStorage();

// Function-table entries. An invalid slot is USERDB_NONE, a slot past the eight or one whose database
// is not valid; row indices at or past 1024 fail like an invalid slot.
uint16 InitUserDB(const char *name, ...);
uint16 LoadUserDB(const char *name, UserFileCallback callback);
bool32 SaveUserDB(uint16 slot, UserFileCallback callback);
void ClearUserDB(uint16 slot);
void ClearAllUserDBs();
int32 SetupUserDBRowSorting(uint16 slot);
bool32 GetUserDBRowsChanged(uint16 slot);
int32 AddUserDBRowSortFilter(uint16 slot, int32 type, const char *column, const void *value);
int32 SortUserDBRows(uint16 slot, int32 type, const char *column, bool32 descending);
int32 GetSortedUserDBRowCount(uint16 slot);
int32 GetSortedUserDBRowID(uint16 slot, uint16 index);
int32 AddUserDBRow(uint16 slot);
bool32 SetUserDBValue(uint16 slot, uint32 row, int32 type, const char *column, const void *value);
bool32 GetUserDBValue(uint16 slot, uint32 row, int32 type, const char *column, void *out);
uint32 GetDBRowUUID(uint16 slot, uint16 row);
int32 GetUserDBRowByID(uint16 slot, uint32 uuid);
size_t GetUserDBRowCreationTime(uint16 slot, uint16 row, char *buffer, size_t size, const char *format);
bool32 RemoveDBRow(uint16 slot, uint16 row);
bool32 RemoveAllDBRows(uint16 slot);

} // namespace SKU
} // namespace Zelk
