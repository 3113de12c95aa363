// User databases: the eight slots, their loads and saves through user storage, and the entries of the
// function tables.
#include "User/UserCore.hpp"
#include "User/UserDB.hpp"
#include "User/UserStorage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

using namespace Zelk;
using namespace Zelk::SKU;

// Hands out eight database slots and moves each database between its slot and a user file. A load
// takes a slot, asks user storage to fill a heap buffer, and ends in LoadCB, which parses the
// buffer and then calls the game's callback; a save writes a block, queues it and ends in SaveCB.
// The function-table entries at the end check the slot and pass the work to the database or the
// storage. InitUserDBStorage has to run first: until then the entries return their failure value
// or do nothing.
SKU::UserDBStorage *SKU::userDBStorage = nullptr;

namespace
{

// Returns false after reporting, so a save that cannot start can report and return in one
// statement.
bool32 Refuse(UserFileCallback callback)
{
    if (callback)
        callback(STATUS_ERROR);
    return false;
}

// User storage reports only a status, so each slot's file operation is given that slot's own
// completion function.
template <uint16 Slot> void LoadCompleted(int32 status)
{
    // A report that arrives after ReleaseUserDBStorage finds a null pointer here and is dropped.
    if (userDBStorage)
        userDBStorage->LoadCB(Slot, status);
}
template <uint16 Slot> void SaveCompleted(int32 status)
{
    if (userDBStorage)
        userDBStorage->SaveCB(Slot, status);
}

// Expands the sequence 0 to 7 into one function per slot, so element 3 is LoadCompleted<3> and
// reports for slot 3.
template <uint16... Slots> constexpr auto LoadTable(std::integer_sequence<uint16, Slots...>)
{
    return std::array<UserFileCallback, sizeof...(Slots)>{ LoadCompleted<Slots>... };
}
template <uint16... Slots> constexpr auto SaveTable(std::integer_sequence<uint16, Slots...>)
{
    return std::array<UserFileCallback, sizeof...(Slots)>{ SaveCompleted<Slots>... };
}

constexpr auto loadCompletions = LoadTable(std::make_integer_sequence<uint16, USERDB_COUNT>());
constexpr auto saveCompletions = SaveTable(std::make_integer_sequence<uint16, USERDB_COUNT>());

// Tests active rather than valid: a slot whose load is pending or whose file did not parse is in
// use without being valid, and must not be given away. The caller makes sure that the storage
// exists.
int32 FreeSlot()
{
    for (int32 s = 0; s < USERDB_COUNT; ++s) {
        if (!userDBStorage->userDB[s].active)
            return s;
    }
    return -1;
}

void TakeSlot(UserDB &db, const char *name, uint32 uuid)
{
    // Clear frees the slot, so it has to come before active is set. The stored name is cut to 63
    // characters, while uuid comes from the full name the caller hashed. Setting valid is left to
    // the caller.
    db.Clear();
    snprintf(db.name, sizeof(db.name), "%s", name);
    db.uuid   = uuid;
    db.active = true;
}

// The database of a valid slot, else null.
UserDB *ValidDB(uint16 slot)
{
    if (!userDBStorage || slot >= USERDB_COUNT || !userDBStorage->userDB[slot].valid)
        return nullptr;
    return &userDBStorage->userDB[slot];
}

// The row of a valid slot, else null.
UserDBRow *ValidRow(uint16 slot, uint32 row)
{
    UserDB *db = ValidDB(slot);
    // The limit is the table's 1024 rows, not rowCount, so an index past the rows in use still
    // gives a row.
    return db && row < USERDB_ROW_COUNT ? &db->rows[row] : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Slots

SKU::UserDBStorage::~UserDBStorage()
{
    for (uint16 s = 0; s < USERDB_COUNT; ++s) {
        // The load is cancelled before its buffer is freed, since a load still pending would write
        // into freed memory.
        if (readBuffer[s] && userStorage)
            userStorage->CancelUserFileLoads(readBuffer[s]);
        free(readBuffer[s]);
    }
}

uint16 SKU::UserDBStorage::InitUserDB(const char *name, va_list columns)
{
    // Unlike LoadUserDB, this does not look for a slot that already has the name: each successful
    // call takes a new one.
    int32 slot = name ? FreeSlot() : -1;
    if (slot < 0)
        return USERDB_NONE;
    uint32 uuid = 0;
    GenerateHashCRC(&uuid, name);
    UserDB &db = userDB[slot];
    TakeSlot(db, name, uuid);
    db.Init(columns);
    db.valid = true;
    db.RefreshSortList();
    return (uint16)slot;
}

uint16 SKU::UserDBStorage::LoadUserDB(const char *name, UserFileCallback callback)
{
    if (!name) {
        Refuse(callback);
        return USERDB_NONE;
    }
    uint32 uuid = 0;
    GenerateHashCRC(&uuid, name);
    // A name already in a slot gives that slot back, even while its load is pending. Nothing is
    // read again, and the callback is neither stored nor called.
    for (uint16 s = 0; s < USERDB_COUNT; ++s) {
        if (userDB[s].active && userDB[s].uuid == uuid)
            return s;
    }

    int32 slot      = FreeSlot();
    // Allocated only when a slot was found, so the null test below covers both a full table and a
    // failed allocation.
    uint8 *buffer   = slot >= 0 ? (uint8 *)calloc(1, USERDB_READ_SIZE) : nullptr;
    if (!buffer) {
        Refuse(callback);
        return USERDB_NONE;
    }

    // The slot is in use before the load is asked for: a storage that refuses reports at once, and
    // that report frees the slot again.
    UserDB &db = userDB[slot];
    TakeSlot(db, name, uuid);
    readBuffer[slot]   = buffer;
    loadCallback[slot] = callback;
    // Tells this load from a later one in the same slot. If the load is number 1 and its refusal
    // is reported inside the call below, the game's callback may start load 2 here; the serial is
    // then 2, and the check leaves the new load alone. The buffer address alone would not do, as
    // the allocator may hand it out again.
    uint32 serial      = ++loadSerial[slot];
    if (!TryLoadUserFile(db.name, buffer, USERDB_READ_SIZE, loadCompletions[slot])) {
        if (loadSerial[slot] == serial && readBuffer[slot] == buffer)
            LoadCB((uint16)slot, STATUS_ERROR);
        // No load is under way: the caller gets no slot (0xFFFF) and the refusal above freed it.
        return USERDB_NONE;
    }
    return (uint16)slot;
}

void SKU::UserDBStorage::LoadCB(uint16 slot, int32 status)
{
    // A null buffer means that no load is pending, so a repeated report, or one after ClearUserDB,
    // changes nothing.
    if (slot >= USERDB_COUNT || !readBuffer[slot])
        return;
    // Both fields are taken out before the callback runs, so the callback can start another load
    // in this slot without its buffer or callback being wiped afterwards.
    uint8 *buffer             = readBuffer[slot];
    UserFileCallback callback = loadCallback[slot];
    readBuffer[slot]          = nullptr;
    loadCallback[slot]        = nullptr;

    UserDB &db   = userDB[slot];
    int32 result = STATUS_ERROR;
    if (status == STATUS_OK) {
        if (db.Load(buffer, USERDB_READ_SIZE)) {
            db.RefreshSortList();
            result = STATUS_OK;
        }
        else {
            // The slot stays in use but not valid, and the user's file is kept before the game can
            // replace it.
            KeepUserFileBackup(db.name);
        }
    }
    else {
        // Without this the name search in LoadUserDB would keep finding the slot, and the file
        // could not be asked for again.
        db.Clear();
    }
    free(buffer);
    if (callback)
        callback(result);
}

bool32 SKU::UserDBStorage::SaveUserDB(uint16 slot, UserFileCallback callback)
{
    UserDB *db     = ValidDB(slot);
    // An invalid slot gives a null buffer, so one test refuses both that and a failed allocation.
    uint32 size    = db ? db->GetSize() : 0;
    uint8 *buffer  = db ? (uint8 *)malloc(size) : nullptr;
    if (!buffer)
        return Refuse(callback);
    db->Save(size, buffer);

    saveCallback[slot] = callback;
    // Shows whether the call below already reported. If the count is 4 and a refusal goes through
    // SaveCB, it becomes 5 and no second report is made; if it is still 4, SaveCB is called here,
    // so the game hears of the failure once.
    uint32 reports     = saveReports[slot];
    bool32 queued      = TrySaveUserFile(db->name, buffer, size, saveCompletions[slot], true);
    // The queued save holds its own compressed copy.
    free(buffer);
    if (!queued && saveReports[slot] == reports)
        SaveCB(slot, STATUS_ERROR);
    return queued;
}

void SKU::UserDBStorage::SaveCB(uint16 slot, int32 status)
{
    if (slot >= USERDB_COUNT)
        return;
    // The callback is forgotten before it is called, so it may start a new save and store its own.
    // The count goes up even without a callback, because SaveUserDB compares it.
    UserFileCallback callback = saveCallback[slot];
    saveCallback[slot]        = nullptr;
    ++saveReports[slot];
    if (callback)
        callback(status);
}

void SKU::UserDBStorage::ClearUserDB(uint16 slot)
{
    if (slot >= USERDB_COUNT || !userDB[slot].active)
        return;
    // A pending load is dropped: its buffer goes with the slot.
    if (readBuffer[slot]) {
        // Cancel first, then free. The null buffer makes LoadCB ignore a late report, and the
        // game's callback is dropped without being called.
        if (userStorage)
            userStorage->CancelUserFileLoads(readBuffer[slot]);
        free(readBuffer[slot]);
        readBuffer[slot]   = nullptr;
        loadCallback[slot] = nullptr;
    }
    userDB[slot].Clear();
}

void SKU::UserDBStorage::ClearAllUserDBs()
{
    for (uint16 s = 0; s < USERDB_COUNT; ++s) ClearUserDB(s);
}

void SKU::InitUserDBStorage()
{
    // A failed allocation leaves the pointer null, and the entries below then refuse.
    if (!userDBStorage)
        userDBStorage = new (std::nothrow) UserDBStorage(); // value-initialised: every slot free
}

void SKU::ReleaseUserDBStorage()
{
    delete userDBStorage;
    userDBStorage = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Function-table entries

uint16 SKU::InitUserDB(const char *name, ...)
{
    if (!userDBStorage)
        return USERDB_NONE;
    va_list columns;
    va_start(columns, name);
    uint16 slot = userDBStorage->InitUserDB(name, columns);
    va_end(columns);
    return slot;
}

uint16 SKU::LoadUserDB(const char *name, UserFileCallback callback)
{
    if (!userDBStorage) {
        Refuse(callback);
        return USERDB_NONE;
    }
    return userDBStorage->LoadUserDB(name, callback);
}

bool32 SKU::SaveUserDB(uint16 slot, UserFileCallback callback)
{
    return userDBStorage ? userDBStorage->SaveUserDB(slot, callback) : Refuse(callback);
}

void SKU::ClearUserDB(uint16 slot)
{
    if (userDBStorage)
        userDBStorage->ClearUserDB(slot);
}

void SKU::ClearAllUserDBs()
{
    if (userDBStorage)
        userDBStorage->ClearAllUserDBs();
}

int32 SKU::SetupUserDBRowSorting(uint16 slot)
{
    UserDB *db = ValidDB(slot);
    if (!db)
        return 0;
    // First step of a query: rebuild the list, narrow it with AddUserDBRowSortFilter, order it
    // with SortUserDBRows, then read it with GetSortedUserDBRowID. Once rows are added or removed,
    // sorting and reading wait for this call again.
    db->RefreshSortList();
    return db->sortedRowCount;
}

bool32 SKU::GetUserDBRowsChanged(uint16 slot)
{
    return userDBStorage && slot < USERDB_COUNT ? userDBStorage->userDB[slot].rowsChanged : false;
}

int32 SKU::AddUserDBRowSortFilter(uint16 slot, int32 type, const char *column, const void *value)
{
    UserDB *db = ValidDB(slot);
    if (!db)
        return 0;
    db->AddSortFilter(column, value);
    return db->sortedRowCount;
}

int32 SKU::SortUserDBRows(uint16 slot, int32 type, const char *column, bool32 descending)
{
    UserDB *db = ValidDB(slot);
    if (!db)
        return 0;
    // A list older than the last row change may name rows that moved or went, so it is left
    // unsorted; the count is returned either way.
    if (!db->rowsChanged && db->sortListCount)
        db->SortRows(type, column, descending);
    return db->sortedRowCount;
}

int32 SKU::GetSortedUserDBRowCount(uint16 slot)
{
    UserDB *db = ValidDB(slot);
    return db ? db->sortedRowCount : 0;
}

int32 SKU::GetSortedUserDBRowID(uint16 slot, uint16 index)
{
    UserDB *db = ValidDB(slot);
    // Fails with -1 because 0 is a row index.
    if (!db || db->rowsChanged || index >= db->sortedRowCount)
        return -1;
    return db->sortedRowIDs[index];
}

int32 SKU::AddUserDBRow(uint16 slot)
{
    UserDB *db = ValidDB(slot);
    return db ? db->AddRow() : -1;
}

bool32 SKU::SetUserDBValue(uint16 slot, uint32 row, int32 type, const char *column, const void *value)
{
    UserDBRow *target = ValidRow(slot, row);
    // A non-null row proves that the storage exists and the slot is in range, so the slot can be
    // indexed directly.
    return target && target->AddValue(&userDBStorage->userDB[slot], type, column, value);
}

bool32 SKU::GetUserDBValue(uint16 slot, uint32 row, int32 type, const char *column, void *out)
{
    UserDBRow *source = ValidRow(slot, row);
    return source && source->GetValue(&userDBStorage->userDB[slot], type, column, out);
}

uint32 SKU::GetDBRowUUID(uint16 slot, uint16 row)
{
    UserDBRow *source = ValidRow(slot, row);
    return source ? source->uuid : 0;
}

int32 SKU::GetUserDBRowByID(uint16 slot, uint32 uuid)
{
    UserDB *db = ValidDB(slot);
    return db ? db->GetRowByID(uuid) : -1;
}

size_t SKU::GetUserDBRowCreationTime(uint16 slot, uint16 row, char *buffer, size_t size, const char *format)
{
    UserDB *db = ValidDB(slot);
    // Here the row must be in use, not merely inside the table.
    if (!db || row >= db->rowCount || !buffer || !size || !format)
        return 0;
    tm created = db->rows[row].createTime;
    // Gives the characters written without the terminating zero, or 0 when the text does not fit
    // in size.
    return strftime(buffer, size, format, &created);
}

bool32 SKU::RemoveDBRow(uint16 slot, uint16 row)
{
    UserDB *db = ValidDB(slot);
    if (!db || row >= USERDB_ROW_COUNT)
        return false;
    // The true below means that the slot and index passed the checks, not that a row was in use
    // there.
    db->RemoveRow(row);
    return true;
}

bool32 SKU::RemoveAllDBRows(uint16 slot)
{
    UserDB *db = ValidDB(slot);
    if (!db)
        return false;
    db->RemoveAllRows();
    return true;
}
