// User databases: cells, rows, the saved block and the working list's filters and sorting.
#include "User/UserDB.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cstdlib>
#include <cstring>

using namespace Zelk;
using namespace Zelk::SKU;

int32 SKU::UserDBValueWidth(int32 type)
{
    switch (type) {
        case DBVAR_UINT8:
        case DBVAR_BOOL:
        case DBVAR_INT8: return 1;
        case DBVAR_UINT16:
        case DBVAR_INT16: return 2;
        case DBVAR_UINT32:
        case DBVAR_INT32:
        case DBVAR_FLOAT:
        case DBVAR_COLOR: return 4;
        case DBVAR_STRING: return USERDB_TEXT_LENGTH;
        default: return 0;
    }
}

namespace
{

// A name as stored: at most 15 characters, zero-padded. Lookups cut the name the same way, so a
// longer name finds the column it created.
void StoreName(char (&stored)[0x10], const char *name)
{
    memset(stored, 0, sizeof(stored));
    if (name)
        memcpy(stored, name, strnlen(name, USERDB_TEXT_LENGTH));
}

uint32 NameUUID(const char *name)
{
    char stored[0x10];
    StoreName(stored, name);
    uint32 hash = 0;
    GenerateHashCRC(&hash, stored);
    return hash;
}

void CurrentTime(tm *out)
{
    time_t now = time(nullptr);
    if (!localtime_r(&now, out))
        memset(out, 0, sizeof(*out));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cells and rows

void UserDBValue::Set(int32 type, const void *source)
{
    size = 0;
    memset(data, 0, sizeof(data));
    if (!source)
        return;
    size_t count = type == DBVAR_STRING ? strnlen((const char *)source, USERDB_TEXT_LENGTH) : (size_t)UserDBValueWidth(type);
    memcpy(data, source, count);
    size = (uint8)count;
}

void UserDBValue::Get(int32 type, void *destination) const
{
    if (!destination)
        return;
    int32 width  = UserDBValueWidth(type);
    size_t count = size < width ? size : (size_t)width;
    memcpy(destination, data, count);
    if (type == DBVAR_STRING)
        ((char *)destination)[count] = 0;
}

bool32 UserDBValue::CheckMatch(const UserDB *db, int32 row, int32 column) const
{
    if (!db || row < 0 || row >= USERDB_ROW_COUNT || column < 0 || column >= USERDB_COLUMN_COUNT)
        return false;
    const UserDBValue &other = db->rows[row].values[column];
    int32 type               = db->columnTypes[column];
    if (type == DBVAR_STRING)
        return strncmp((const char *)data, (const char *)other.data, USERDB_TEXT_LENGTH) == 0;
    int32 width = UserDBValueWidth(type);
    return width && memcmp(data, other.data, (size_t)width) == 0;
}

bool32 UserDBRow::AddValue(const UserDB *db, int32 type, const char *column, const void *value)
{
    int32 c = db ? db->GetColumnID(column) : -1;
    if (c < 0 || db->columnTypes[c] != type)
        return false;
    values[c].Set(type, value);
    CurrentTime(&changeTime);
    return true;
}

bool32 UserDBRow::GetValue(const UserDB *db, int32 type, const char *column, void *out) const
{
    int32 c = db ? db->GetColumnID(column) : -1;
    if (c < 0 || db->columnTypes[c] != type || !out)
        return false;
    values[c].Get(type, out);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Columns and rows of a database

void UserDB::Init(va_list columns)
{
    columnCount = 0;
    while (columnCount < USERDB_COLUMN_COUNT) {
        int32 type = va_arg(columns, int32);
        if (!type)
            break;
        const char *column       = va_arg(columns, const char *);
        columnTypes[columnCount] = type;
        StoreName(columnNames[columnCount], column);
        columnUUIDs[columnCount] = NameUUID(columnNames[columnCount]);
        ++columnCount;
    }
    rowCount = 0;
    memset(rows, 0, sizeof(rows));
}

void UserDB::Clear()
{
    char keptName[USERDB_NAME_SIZE];
    memcpy(keptName, name, sizeof(keptName));
    memset((void *)this, 0, sizeof(*this));
    memcpy(name, keptName, sizeof(name));
    rowsChanged = true;
}

int32 UserDB::GetColumnID(const char *column) const
{
    if (!column)
        return -1;
    uint32 hash = NameUUID(column);
    for (int32 c = 0; c < columnCount; ++c) {
        if (columnUUIDs[c] == hash)
            return c;
    }
    return -1;
}

uint32 UserDB::CreateRowUUID() const
{
    // Four draws give bytes 0 to 3; ids start at 0x10000000 and never repeat within the database.
    for (;;) {
        uint32 uuid = 0;
        for (int32 b = 0; b < 4; ++b) uuid |= (uint32)(rand() & 0xFF) << (8 * b);
        if (uuid < 0x10000000)
            uuid |= 0x10000000;
        if (GetRowByID(uuid) < 0)
            return uuid;
    }
}

int32 UserDB::AddRow()
{
    if (rowCount >= USERDB_ROW_COUNT)
        return -1;
    UserDBRow &row = rows[rowCount];
    uint32 uuid    = CreateRowUUID();
    memset(&row, 0, sizeof(row));
    row.uuid = uuid;
    CurrentTime(&row.createTime);
    row.changeTime = row.createTime;
    rowsChanged    = true;
    return rowCount++;
}

void UserDB::RemoveRow(uint32 row)
{
    if (row >= rowCount)
        return;
    memmove(&rows[row], &rows[row + 1], sizeof(UserDBRow) * (rowCount - row - 1));
    memset(&rows[rowCount - 1], 0, sizeof(UserDBRow));
    --rowCount;
    rowsChanged = true;
}

void UserDB::RemoveAllRows()
{
    memset(rows, 0, sizeof(rows));
    rowCount    = 0;
    rowsChanged = true;
}

int32 UserDB::GetRowByID(uint32 uuid) const
{
    if (!uuid)
        return -1;
    for (int32 r = 0; r < rowCount; ++r) {
        if (rows[r].uuid == uuid)
            return r;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// The saved block

namespace
{

// Writes little-endian fields, leaving out whatever would not fit.
struct BlockWriter {
    uint8 *buffer;
    uint32 size;
    uint32 position;

    void Bytes(const void *data, uint32 count)
    {
        if (count <= size && position <= size - count)
            memcpy(buffer + position, data, count);
        position += count;
    }
    void Number(uint64 value, uint32 count)
    {
        uint8 bytes[8];
        for (uint32 b = 0; b < count; ++b) bytes[b] = (uint8)(value >> (8 * b));
        Bytes(bytes, count);
    }
    // A time record: nine int32 fields, 4 zero bytes, the offset from UTC as int64, and 8 zero bytes
    // where a zone name reference would be (it means nothing outside the process that wrote it).
    void Time(const tm &time)
    {
        const int32 fields[9] = { time.tm_sec, time.tm_min,  time.tm_hour, time.tm_mday, time.tm_mon,
                                  time.tm_year, time.tm_wday, time.tm_yday, time.tm_isdst };
        for (int32 field : fields) Number((uint32)field, 4);
        Number(0, 4);
        Number((uint64)(int64)time.tm_gmtoff, 8);
        Number(0, 8);
    }
};

// Reads little-endian fields; a read past the end fails the whole block.
struct BlockReader {
    const uint8 *data;
    uint32 size;
    uint32 position;
    bool failed;

    const uint8 *Bytes(uint32 count)
    {
        if (failed || count > size || position > size - count) {
            failed = true;
            return nullptr;
        }
        const uint8 *at = data + position;
        position += count;
        return at;
    }
    uint64 Number(uint32 count)
    {
        const uint8 *bytes = Bytes(count);
        uint64 value       = 0;
        for (uint32 b = 0; bytes && b < count; ++b) value |= (uint64)bytes[b] << (8 * b);
        return value;
    }
    void Time(tm *time)
    {
        int32 fields[9];
        for (int32 &field : fields) field = (int32)(uint32)Number(4);
        Number(4);
        int64 offset = (int64)Number(8);
        Number(8);
        memset(time, 0, sizeof(*time));
        time->tm_sec    = fields[0];
        time->tm_min    = fields[1];
        time->tm_hour   = fields[2];
        time->tm_mday   = fields[3];
        time->tm_mon    = fields[4];
        time->tm_year   = fields[5];
        time->tm_wday   = fields[6];
        time->tm_yday   = fields[7];
        time->tm_isdst  = fields[8];
        time->tm_gmtoff = (long)offset;
        time->tm_zone   = nullptr; // a loaded time has no zone name
    }
};

constexpr uint32 HEADER_SIZE = 11;
constexpr uint32 COLUMN_SIZE = 17;
constexpr uint32 ROW_SIZE    = 4 + 2 * USERDB_TIME_SIZE;

} // namespace

uint32 UserDB::GetSize() const
{
    // Every one of the 1024 row slots counts, used or not.
    uint32 size = HEADER_SIZE + COLUMN_SIZE * (uint32)columnCount;
    for (int32 r = 0; r < USERDB_ROW_COUNT; ++r) {
        size += ROW_SIZE;
        for (int32 c = 0; c < columnCount; ++c) size += 1 + rows[r].values[c].size;
    }
    return size;
}

void UserDB::Save(uint32 size, uint8 *buffer) const
{
    if (!buffer)
        return;
    memset(buffer, 0, size);
    BlockWriter out = { buffer, size, 0 };
    out.Number(USERDB_SIGNATURE, 4);
    out.Number(GetSize(), 4);
    out.Number(rowCount, 2);
    out.Number((uint32)columnCount, 1);
    for (int32 c = 0; c < columnCount; ++c) {
        out.Number((uint32)columnTypes[c], 1);
        out.Bytes(columnNames[c], 0x10);
    }
    for (int32 r = 0; r < rowCount; ++r) {
        const UserDBRow &row = rows[r];
        out.Number(row.uuid, 4);
        out.Time(row.createTime);
        out.Time(row.changeTime);
        for (int32 c = 0; c < columnCount; ++c) {
            out.Number(row.values[c].size, 1);
            out.Bytes(row.values[c].data, row.values[c].size);
        }
    }
}

bool32 UserDB::Load(const uint8 *data, uint32 size)
{
    // The block is read within its own stated size, which lies within the buffer. Counts outside the
    // format (more than 1024 rows or 8 columns, a cell longer than its type) mean the file is not a
    // database this engine wrote: it is refused whole rather than loaded half-read.
    BlockReader in = { data, size, 0, false };
    bool parsed    = data && in.Number(4) == USERDB_SIGNATURE;
    uint32 total   = parsed ? (uint32)in.Number(4) : 0;
    parsed         = parsed && total <= size && total >= HEADER_SIZE;
    in.size        = parsed ? total : 0;
    uint32 rowsIn  = (uint32)in.Number(2);
    uint32 colsIn  = (uint32)in.Number(1);
    parsed         = parsed && !in.failed && rowsIn <= USERDB_ROW_COUNT && colsIn <= USERDB_COLUMN_COUNT;

    columnCount = 0;
    rowCount    = 0;
    memset(rows, 0, sizeof(rows));
    for (uint32 c = 0; parsed && c < colsIn; ++c) {
        columnTypes[c]     = (int32)in.Number(1);
        const uint8 *named = in.Bytes(0x10);
        char raw[0x11]     = {};
        if (named)
            memcpy(raw, named, 0x10);
        StoreName(columnNames[c], raw);
        columnUUIDs[c] = NameUUID(columnNames[c]);
    }
    for (uint32 r = 0; parsed && r < rowsIn && !in.failed; ++r) {
        UserDBRow &row = rows[r];
        row.uuid       = (uint32)in.Number(4);
        in.Time(&row.createTime);
        in.Time(&row.changeTime);
        for (uint32 c = 0; c < colsIn && !in.failed; ++c) {
            uint32 count = (uint32)in.Number(1);
            if (count > (uint32)UserDBValueWidth(columnTypes[c])) {
                parsed = false;
                break;
            }
            const uint8 *bytes = in.Bytes(count);
            if (bytes)
                memcpy(row.values[c].data, bytes, count);
            row.values[c].size = (uint8)count;
        }
    }
    if (!parsed || in.failed) {
        memset(rows, 0, sizeof(rows));
        return false;
    }
    columnCount = (int32)colsIn;
    rowCount    = (uint16)rowsIn;
    valid       = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The working list: filters and sorting

void UserDB::SetupRowSortIDs()
{
    memcpy(sortedRowIDs, sortList, sizeof(int32) * (size_t)sortListCount);
    sortedRowCount = sortListCount;
}

void UserDB::RefreshSortList()
{
    sortListCount = rowCount;
    for (int32 r = 0; r < rowCount; ++r) sortList[r] = r;
    rowsChanged = false;
    SetupRowSortIDs();
}

void UserDB::FilterValues(const UserDBValue &value, int32 column)
{
    for (int32 k = sortListCount - 1; k >= 0; --k) {
        if (value.CheckMatch(this, sortList[k], column))
            continue;
        memmove(&sortList[k], &sortList[k + 1], sizeof(int32) * (size_t)(sortListCount - k - 1));
        --sortListCount;
    }
}

void UserDB::AddSortFilter(const char *column, const void *value)
{
    int32 c = GetColumnID(column);
    if (c < 0 || !sortedRowCount)
        return;
    UserDBValue wanted;
    wanted.Set(columnTypes[c], value);
    FilterValues(wanted, c);
    SetupRowSortIDs();
}

namespace
{

// The sort key of one row: a number (every integer type fits in 64 bits, times too), a float or a
// text. Keys are read once per sort, not once per comparison.
union SortKey {
    int64 number;
    float real;
    const char *text;
};

// The exchange pass: for each position and every later one, the two entries swap when they are out
// of order. Equal keys never swap, so the order of equal rows follows from the list's order.
template <typename OutOfOrder> void ExchangeSort(int32 *list, SortKey *keys, int32 count, OutOfOrder outOfOrder)
{
    for (int32 i = 0; i < count; ++i) {
        for (int32 j = i + 1; j < count; ++j) {
            if (!outOfOrder(keys[i], keys[j]))
                continue;
            SortKey key = keys[i];
            keys[i]     = keys[j];
            keys[j]     = key;
            int32 entry = list[i];
            list[i]     = list[j];
            list[j]     = entry;
        }
    }
}

template <typename Less> void SortBy(int32 *list, SortKey *keys, int32 count, bool32 descending, Less less)
{
    if (descending)
        ExchangeSort(list, keys, count, [&](const SortKey &a, const SortKey &b) { return less(a, b); });
    else
        ExchangeSort(list, keys, count, [&](const SortKey &a, const SortKey &b) { return less(b, a); });
}

int64 NumberOf(const UserDBValue &value, int32 type)
{
    uint8 u8   = 0;
    uint16 u16 = 0;
    uint32 u32 = 0;
    switch (type) {
        case DBVAR_UINT8:
        case DBVAR_BOOL: memcpy(&u8, value.data, 1); return u8;
        case DBVAR_UINT16: memcpy(&u16, value.data, 2); return u16;
        case DBVAR_UINT32:
        case DBVAR_COLOR: memcpy(&u32, value.data, 4); return u32;
        case DBVAR_INT8: memcpy(&u8, value.data, 1); return (int8)u8;
        case DBVAR_INT16: memcpy(&u16, value.data, 2); return (int16)u16;
        case DBVAR_INT32: memcpy(&u32, value.data, 4); return (int32)u32;
        default: return 0;
    }
}

} // namespace

void UserDB::SortRows(int32 type, const char *column, bool32 descending)
{
    SortKey keys[USERDB_ROW_COUNT];
    int32 count = sortListCount;

    if (type || column) {
        int32 c = GetColumnID(column);
        if (c < 0)
            return;
        // Sorting by another type than the column's reads every cell as zero: nothing moves.
        if (columnTypes[c] == type && UserDBValueWidth(type)) {
            for (int32 k = 0; k < count; ++k) {
                const UserDBValue &value = rows[sortList[k]].values[c];
                if (type == DBVAR_STRING)
                    keys[k].text = (const char *)value.data;
                else if (type == DBVAR_FLOAT)
                    memcpy(&keys[k].real, value.data, sizeof(float));
                else
                    keys[k].number = NumberOf(value, type);
            }
            // Texts follow the rule of numbers: descending puts the greatest first.
            if (type == DBVAR_STRING)
                SortBy(sortList, keys, count, descending, [](const SortKey &a, const SortKey &b) {
                    return strncmp(a.text, b.text, USERDB_TEXT_LENGTH) < 0;
                });
            else if (type == DBVAR_FLOAT)
                SortBy(sortList, keys, count, descending, [](const SortKey &a, const SortKey &b) { return a.real < b.real; });
            else
                SortBy(sortList, keys, count, descending, [](const SortKey &a, const SortKey &b) { return a.number < b.number; });
        }
    }
    else {
        // By creation time: descending puts the newest first.
        for (int32 k = 0; k < count; ++k) {
            tm created     = rows[sortList[k]].createTime;
            keys[k].number = (int64)mktime(&created);
        }
        SortBy(sortList, keys, count, descending, [](const SortKey &a, const SortKey &b) { return a.number < b.number; });
    }
    SetupRowSortIDs();
}
