/*
 * Times sorting a full user database, once by an integer column and once by creation time.
 * FullDatabase fills a slot with repeatable pseudo-random rows, and SortBench puts the rows back
 * in stored order before each timed sort, then checks the row count and clears the slot.
 */
#include <benchmark/benchmark.h>

#include "User/UserCore.hpp"
#include "User/UserDB.hpp"
#include "core/Types.hpp"

using namespace Zelk;

namespace
{

// A full database: 1024 rows with scores and creation times in no order.
uint16 FullDatabase()
{
    SKU::InitUserDBStorage();
    SKU::ClearAllUserDBs();
    uint16 slot = SKU::InitUserDB("Bench.bin", SKU::DBVAR_INT32, "score", SKU::DBVAR_STRING, "name", 0);
    if (slot == USERDB_NONE)
        return slot;
    uint32 state = 2024;
    for (int32 r = 0; r < USERDB_ROW_COUNT; ++r) {
        int32 row   = SKU::AddUserDBRow(slot);
        // Unsigned arithmetic wraps at 32 bits, and the fixed start value gives the same rows in
        // every run.
        state       = state * 1664525u + 1013904223u;
        // The top 24 bits less 0x400000 give scores from -4194304 to 12582911, so negative values
        // are sorted too.
        int32 score = (int32)(state >> 8) - 0x400000;
        SKU::SetUserDBValue(slot, (uint32)row, SKU::DBVAR_INT32, "score", &score);
        tm &created   = SKU::userDBStorage->userDB[slot].rows[row].createTime;
        created       = {};
        // tm_year counts from 1900, so this covers 2000 to 2024. The day of the year and the day
        // of the month are drawn separately and need not agree.
        created.tm_year  = 100 + (int32)(state % 25);
        created.tm_yday  = (int32)(state >> 16) % 365;
        created.tm_mday  = 1 + (int32)(state >> 20) % 28;
        created.tm_hour  = (int32)(state >> 3) % 24;
        created.tm_isdst = -1;
    }
    return slot;
}

void SortBench(benchmark::State &state, int32 type, const char *column)
{
    uint16 slot = FullDatabase();
    if (slot == USERDB_NONE) {
        state.SkipWithError("no database slot");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, every iteration after the first would sort rows already in order.
        SKU::SetupUserDBRowSorting(slot); // the rows back in their stored order
        state.ResumeTiming();
        benchmark::DoNotOptimize(SKU::SortUserDBRows(slot, type, column, true));
    }
    if (SKU::GetSortedUserDBRowCount(slot) != USERDB_ROW_COUNT)
        state.SkipWithError("rows were lost by the sort");
    SKU::ClearUserDB(slot);
}

void BM_UserDBSortByInteger(benchmark::State &state) { SortBench(state, SKU::DBVAR_INT32, "score"); }
void BM_UserDBSortByCreationTime(benchmark::State &state) { SortBench(state, 0, nullptr); }

} // namespace

BENCHMARK(BM_UserDBSortByInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserDBSortByCreationTime)->Unit(benchmark::kMillisecond);
