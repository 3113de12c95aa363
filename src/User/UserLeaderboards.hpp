#pragma once
// Leaderboards: fetching a board from the top or around the user, a window of up to 200 ranks that
// game logic reads and extends upward or downward in blocks of 20 (at most 10 blocks held), and score
// submissions.

#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

#define LEADERBOARD_BLOCK_SIZE  (20)  // entries per block
#define LEADERBOARD_BLOCK_LIMIT (10)  // blocks a list holds
#define LEADERBOARD_VIEW_SIZE   (200) // entries of the window

// What game logic names a board by (only the name is read, for the log).
struct LeaderboardID {
    uint8 unknown[24];
    const char *name;
};
static_assert(offsetof(LeaderboardID, name) == 24);

// One row as game logic reads it.
struct LeaderboardEntry {
    String username;
    String userID;
    int32 globalRank;
    int32 score;
    bool32 isUser;
    int32 status; // 100 loading, 200 ready
};
static_assert(offsetof(LeaderboardEntry, userID) == 16 && offsetof(LeaderboardEntry, globalRank) == 32);
static_assert(offsetof(LeaderboardEntry, status) == 44 && sizeof(LeaderboardEntry) == 48);

struct LeaderboardLoadList;
struct UserLeaderboards;

// One block of up to 20 consecutive ranks. Blocks live on the heap, owned by their list until they
// are removed, so that the window's entry pointers and the entries' String owners never move.
struct LeaderboardLoadInfo {
    LeaderboardLoadList *parent;
    int32 status;     // 0 until filled, 200 when filled
    int32 globalRank; // rank of the first entry
    int32 entryCount;
    LeaderboardEntry entries[LEADERBOARD_BLOCK_SIZE];
    uint8 isFirst; // starts at rank 1
    LeaderboardLoadInfo *prevInfo;
    LeaderboardLoadInfo *nextInfo;
};

// The blocks of a board in rank order.
struct LeaderboardLoadList {
    UserLeaderboards *owner = nullptr; // told of every block released, so nothing keeps its address
    int32 count = 0;
    LeaderboardLoadInfo *first = nullptr;
    LeaderboardLoadInfo *last  = nullptr;

    // A zeroed block of this list, not linked yet (null when memory runs out).
    LeaderboardLoadInfo *InitLoadInfo();
    // Removes and releases every block.
    void Clear();
    // In front of the first block / after the last one; false (the block stays unlinked) when the
    // list holds 10. Into an empty list the block becomes the only one, first when it starts at 1.
    bool32 AddLoadInfoPrev(LeaderboardLoadInfo *info);
    bool32 AddLoadInfoNext(LeaderboardLoadInfo *info);
    // Unlinks and returns the last block / the first block (null when empty).
    LeaderboardLoadInfo *RemoveLoadInfoPrev();
    LeaderboardLoadInfo *RemoveLoadInfoNext();
    // Frees an unlinked block and its entries' strings.
    void ReleaseLoadInfo(LeaderboardLoadInfo *info);
};

// The window game logic reads: every entry of every block, in list order, and the range it asked for.
struct LeaderboardEntryInfo {
    UserLeaderboards *parent = nullptr;
    LeaderboardLoadList *list = nullptr;
    int32 loadType = 0; // 0 none, 1 extend upward, 2 extend downward
    int32 start    = 0;
    int32 length   = 0;
    int32 globalRankOffset = 0; // rank of the first block
    int32 entryCount       = 0; // entries in all blocks
    LeaderboardEntry *entries[LEADERBOARD_VIEW_SIZE] = {};

    // Empties the window and fills it from the list (the request is kept).
    void Setup();
    // Extends the list by a block towards the requested range, once the block at that end is filled.
    void HandleTimers();
};

// The leaderboard service. The virtual slots keep their order: services of other builds share it.
struct UserLeaderboards {
    UserLeaderboards();
    virtual ~UserLeaderboards();
    virtual void StageLoad();
    virtual void FrameInit() { entryInfo.HandleTimers(); }
    virtual void OnUnknownEvent() {}
    virtual int32 InitLeaderboards() { return 0; }
    virtual void FetchLeaderboard(LeaderboardID *leaderboard, bool32 isUser) {}
    virtual int32 LoadLeaderboards(LeaderboardLoadInfo *info) { return 0; }
    virtual void TrackScore(LeaderboardID *leaderboard, int32 score, void (*callback)(bool32 success, int32 rank)) {}
    virtual int32 GetStatus() { return status; }
    // After the slots above: a block is about to be freed; nothing may keep its address.
    virtual void ForgetLoadInfo(LeaderboardLoadInfo *info) {}

    // No board, idle, every block released and the window emptied.
    void Reset();

    LeaderboardID *currentLeaderboard = nullptr;
    LeaderboardLoadList loadList;
    LeaderboardEntryInfo entryInfo;
    int32 status = 0; // 0 idle, 100 fetching, 200 ready

    UserLeaderboards(const UserLeaderboards &)            = delete;
    UserLeaderboards &operator=(const UserLeaderboards &) = delete;
};

// Function-table entries.
int32 InitLeaderboards();
void FetchLeaderboard(LeaderboardID *leaderboard, bool32 isUser);
void TrackScore(LeaderboardID *leaderboard, int32 score, void (*callback)(bool32 success, int32 rank));
int32 GetLeaderboardsStatus();
Vector2 LeaderboardEntryViewSize();
Vector2 LeaderboardEntryLoadSize();
void LoadLeaderboardEntries(int32 start, uint32 length, int32 type);
void ResetLeaderboardInfo();
LeaderboardEntry *ReadLeaderboardEntry(int32 rank);

} // namespace SKU
} // namespace Zelk
