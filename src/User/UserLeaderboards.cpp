// Leaderboards: the window of ranks game logic reads, fetched and extended in blocks.
#include "User/UserLeaderboards.hpp"
#include "User/UserCore.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"

#include <cstdlib>
#include <cstring>

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// The block list

SKU::LeaderboardLoadInfo *SKU::LeaderboardLoadList::InitLoadInfo()
{
    // Zeroed memory gives the block no neighbours and null character pointers, which
    // ReleaseLoadInfo can handle even if the block was never filled. The block is not in the list
    // yet: the caller adds it or releases it.
    LeaderboardLoadInfo *info = (LeaderboardLoadInfo *)calloc(1, sizeof(LeaderboardLoadInfo));
    if (info)
        info->parent = this;
    return info;
}

void SKU::LeaderboardLoadList::ReleaseLoadInfo(LeaderboardLoadInfo *info)
{
    if (!info)
        return;
    // The service drops its reference while the block still exists. The block must already be out
    // of the list, because neither its neighbours nor count are updated here.
    if (owner)
        owner->ForgetLoadInfo(info);
    // The entries' characters are string-pool blocks owned from inside this block: their handles go
    // before the block does. A String whose block the pool already dropped has nothing to release.
    for (LeaderboardEntry &entry : info->entries) {
        if (OwnsStorageBlock((void **)&entry.username.chars))
            RemoveStorageEntry(&entry.username.chars);
        if (OwnsStorageBlock((void **)&entry.userID.chars))
            RemoveStorageEntry(&entry.userID.chars);
    }
    free(info);
}

void SKU::LeaderboardLoadList::Clear()
{
    // The list is emptied before the first release, so it never leads to a freed block. The next
    // pointer is read before each release for the same reason.
    LeaderboardLoadInfo *info = first;
    first = last = nullptr;
    count        = 0;
    while (info) {
        LeaderboardLoadInfo *next = info->nextInfo;
        ReleaseLoadInfo(info);
        info = next;
    }
}

bool32 SKU::LeaderboardLoadList::AddLoadInfoPrev(LeaderboardLoadInfo *info)
{
    // On false the block stays with the caller, who has to release it.
    if (!info || count >= LEADERBOARD_BLOCK_LIMIT)
        return false;
    info->parent = this;
    if (!first) {
        info->prevInfo = info->nextInfo = nullptr;
        // Worked out only for the first block of an empty list; when blocks are already there, the
        // caller sets isFirst, as HandleTimers does.
        info->isFirst  = info->globalRank == 1;
        first = last = info;
    }
    else {
        info->prevInfo  = nullptr;
        info->nextInfo  = first;
        first->prevInfo = info;
        first           = info;
    }
    ++count;
    return true;
}

bool32 SKU::LeaderboardLoadList::AddLoadInfoNext(LeaderboardLoadInfo *info)
{
    if (!info || count >= LEADERBOARD_BLOCK_LIMIT)
        return false;
    if (!first) {
        // Resets last and count along with first, so the single block is then added to a
        // consistent list.
        Clear();
        return AddLoadInfoPrev(info);
    }
    info->parent   = this;
    info->prevInfo = last;
    info->nextInfo = nullptr;
    last->nextInfo = info;
    last           = info;
    ++count;
    return true;
}

namespace
{

// Takes a block of the list out of it.
SKU::LeaderboardLoadInfo *Unlink(SKU::LeaderboardLoadList *list, SKU::LeaderboardLoadInfo *info)
{
    if (!info)
        return nullptr;
    // A block without a neighbour on one side is that end of the list, so first or last moves
    // instead. Taking out the only block leaves both null. The caller owns the returned block.
    if (info->prevInfo)
        info->prevInfo->nextInfo = info->nextInfo;
    else
        list->first = info->nextInfo;
    if (info->nextInfo)
        info->nextInfo->prevInfo = info->prevInfo;
    else
        list->last = info->prevInfo;
    info->prevInfo = info->nextInfo = nullptr;
    --list->count;
    return info;
}

} // namespace

// Takes the last block, the partner of AddLoadInfoPrev: a block added in front pushes one out at
// the back, and the window slides towards rank 1.
SKU::LeaderboardLoadInfo *SKU::LeaderboardLoadList::RemoveLoadInfoPrev() { return Unlink(this, last); }
// Takes the first block, to make room when the window grows at the back.
SKU::LeaderboardLoadInfo *SKU::LeaderboardLoadList::RemoveLoadInfoNext() { return Unlink(this, first); }

// ---------------------------------------------------------------------------------------------
// The window

void SKU::LeaderboardEntryInfo::Setup()
{
    // The window holds pointers into the blocks, so it has to be rebuilt whenever the list
    // changes, or it would point into released memory.
    memset(entries, 0, sizeof(entries));
    entryCount       = 0;
    // Entry i is read as rank globalRankOffset + i, which relies on the blocks following one
    // another without gaps.
    globalRankOffset = list && list->first ? list->first->globalRank : 0;
    if (!list)
        return;
    for (LeaderboardLoadInfo *info = list->first; info; info = info->nextInfo) {
        // Clamps the block's count to 0 through LEADERBOARD_BLOCK_SIZE, so a negative or oversized
        // count cannot lead the loop astray.
        int32 count = info->entryCount < 0 ? 0 : (info->entryCount > LEADERBOARD_BLOCK_SIZE ? LEADERBOARD_BLOCK_SIZE : info->entryCount);
        for (int32 e = 0; e < count && entryCount < LEADERBOARD_VIEW_SIZE; ++e) entries[entryCount++] = &info->entries[e];
    }
}

// A request that already lies inside the window asks for nothing more: the window only grows
// towards a range it does not reach yet. The new block is taken before the far one is let go, so a
// block that cannot be had leaves the window, and the entries it hands out, as they were.
void SKU::LeaderboardEntryInfo::HandleTimers()
{
    // Only extends a window that exists: without a current leaderboard, a requested direction or a
    // first block there is nothing to grow from.
    if (!parent || !list || !parent->currentLeaderboard || !loadType || !list->first || !list->last)
        return;

    LeaderboardLoadInfo *info = nullptr;
    if (loadType == 1) {
        LeaderboardLoadInfo *first = list->first;
        // A call adds at most one block, and the next one waits until the block at this end has
        // loaded.
        if (start >= first->globalRank || first->isFirst || first->status != STATUS_OK)
            return;
        info = list->InitLoadInfo();
        if (!info)
            return;
        if (list->count >= LEADERBOARD_BLOCK_LIMIT)
            list->ReleaseLoadInfo(list->RemoveLoadInfoPrev());
        // Near the top the new block is shorter. If the window starts at rank 11 and the result is
        // clamped to 1, entryCount is 11 - 1 = 10: ranks 1 to 10, with no overlap.
        int32 rank       = first->globalRank - LEADERBOARD_BLOCK_SIZE;
        info->globalRank = rank < 1 ? 1 : rank;
        info->isFirst    = info->globalRank == 1;
        info->entryCount = first->globalRank - info->globalRank;
        list->AddLoadInfoPrev(info);
    }
    else if (loadType == 2) {
        LeaderboardLoadInfo *last = list->last;
        // One past the last rank held, in 64 bits so that the sums cannot overflow. A last block
        // at rank 101 with 50 entries gives 151: a request from 120 with length 31 ends there and
        // adds nothing, while length 32 adds a block. The INT32_MAX test keeps the new block's
        // ranks within int32.
        int64 end                 = (int64)last->globalRank + last->entryCount;
        if ((int64)start + length <= end || last->status != STATUS_OK || end > INT32_MAX - LEADERBOARD_BLOCK_SIZE)
            return;
        info = list->InitLoadInfo();
        if (!info)
            return;
        if (list->count >= LEADERBOARD_BLOCK_LIMIT)
            list->ReleaseLoadInfo(list->RemoveLoadInfoNext());
        info->globalRank = (int32)end;
        info->entryCount = LEADERBOARD_BLOCK_SIZE;
        list->AddLoadInfoNext(info);
    }
    else {
        return;
    }

    parent->LoadLeaderboards(info);
    // Runs after the list has changed, replacing the pointers into a block that was let go.
    Setup();
}

// ---------------------------------------------------------------------------------------------
// The service

SKU::UserLeaderboards::UserLeaderboards()
{
    // The list needs its owner to announce releases, and the window needs both links before
    // HandleTimers can do anything.
    loadList.owner   = this;
    entryInfo.parent = this;
    entryInfo.list   = &loadList;
}

SKU::UserLeaderboards::~UserLeaderboards() { loadList.Clear(); }

void SKU::UserLeaderboards::Reset()
{
    currentLeaderboard = nullptr;
    status             = 0;
    loadList.Clear();
    // Has to follow Clear: with an empty list it nulls the entry pointers and sets the count and
    // offset to 0. The requested start, length and loadType stay as they were.
    entryInfo.Setup();
}

// The blocks are released, not left to a pool: nothing pending may fill them afterwards.
void SKU::UserLeaderboards::StageLoad() { Reset(); }

// ---------------------------------------------------------------------------------------------
// Function-table entries

int32 SKU::InitLeaderboards() { return leaderboards ? leaderboards->InitLeaderboards() : 0; }

void SKU::FetchLeaderboard(LeaderboardID *leaderboard, bool32 isUser)
{
    if (leaderboards)
        leaderboards->FetchLeaderboard(leaderboard, isUser);
}

void SKU::TrackScore(LeaderboardID *leaderboard, int32 score, void (*callback)(bool32 success, int32 rank))
{
    if (leaderboards)
        leaderboards->TrackScore(leaderboard, score, callback);
}

int32 SKU::GetLeaderboardsStatus() { return leaderboards ? leaderboards->GetStatus() : 0; }

Vector2 SKU::LeaderboardEntryViewSize()
{
    if (!leaderboards)
        return Vector2{ 0, 0 };
    // x is the first rank in the window and y the number of entries in it.
    return Vector2{ leaderboards->entryInfo.globalRankOffset, leaderboards->entryInfo.entryCount };
}

Vector2 SKU::LeaderboardEntryLoadSize()
{
    if (!leaderboards)
        return Vector2{ 0, 0 };
    // The range last asked for, which the window may not have reached yet.
    return Vector2{ leaderboards->entryInfo.start, leaderboards->entryInfo.length };
}

void SKU::LoadLeaderboardEntries(int32 start, uint32 length, int32 type)
{
    if (!leaderboards)
        return;
    LeaderboardEntryInfo &info = leaderboards->entryInfo;
    // Only records the request; HandleTimers later compares it with the window and fetches blocks.
    // Types other than 1 and 2 fetch nothing there.
    info.loadType              = type;
    switch (type) {
        case 1:
            info.start  = start < 1 ? 1 : start;
            info.length = (int32)(length > LEADERBOARD_VIEW_SIZE ? LEADERBOARD_VIEW_SIZE : length);
            break;

        case 2:
            // The end of the range stays; the start moves back so that the range is 200 long.
            if ((uint32)(length - (uint32)start) >= LEADERBOARD_VIEW_SIZE) {
                // The difference is unsigned, so a start above length wraps to a huge value and
                // comes here: start 301 with length 100 is kept as given.
                info.start  = start;
                info.length = (int32)length;
            }
            else {
                // With start 50 and length 100 the difference is 50, so start becomes 50 + 100 -
                // 200 = -50 and the end stays at 150.
                info.start  = (int32)((uint32)start + length - LEADERBOARD_VIEW_SIZE);
                info.length = LEADERBOARD_VIEW_SIZE;
            }
            break;

        default:
            info.start  = start;
            info.length = (int32)length;
            break;
    }
}

void SKU::ResetLeaderboardInfo()
{
    if (leaderboards)
        leaderboards->Reset();
}

SKU::LeaderboardEntry *SKU::ReadLeaderboardEntry(int32 rank)
{
    if (!leaderboards)
        return nullptr;
    LeaderboardEntryInfo &info = leaderboards->entryInfo;
    // Taken in 64 bits, so an extreme rank cannot overflow. With an offset of 101, rank 105 is
    // index 4, and rank 100 gives -1 and is refused.
    int64 index                = (int64)rank - info.globalRankOffset;
    if (index < 0 || index >= info.entryCount || index >= LEADERBOARD_VIEW_SIZE)
        return nullptr;
    // Points into a block of the list, so it is good only until that block is released, by a reset
    // or by the window moving on.
    return info.entries[index];
}
