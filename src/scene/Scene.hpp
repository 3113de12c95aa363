#pragma once
// Scene lists and the scene state record shared with game logic.

namespace Zelk
{

struct Entity;

// Shared with game logic: 76-byte stride.
struct SceneListEntry {
    uint32 hash[4];
    char name[0x20];
    char folder[0x10];
    char id[0x08];
    uint8 filter;
};
static_assert(sizeof(SceneListEntry) == 76);

// Shared with game logic: 56-byte stride.
struct SceneListInfo {
    uint32 hash[4];
    char name[0x20];
    uint16 sceneOffsetStart;
    uint16 sceneOffsetEnd;
    uint8 sceneCount;
};
static_assert(sizeof(SceneListInfo) == 56);

// Shared with game logic: every field at its natural alignment.
struct SceneInfo {
    Entity *entity;
    SceneListEntry *listData;
    SceneListInfo *listCategory;
    int32 timeCounter;
    int32 currentDrawGroup;
    int32 currentScreenID;
    uint16 listPos;
    uint16 entitySlot;
    uint16 createSlot;
    uint16 classCount;
    bool32 reserved1;
    bool32 reserved2;
    bool32 debugMode;
    bool32 useGlobalObjects;
    bool32 timeEnabled;
    uint8 activeCategory;
    uint8 categoryCount;
    uint8 state;
    uint8 filter;
    uint8 milliseconds;
    uint8 seconds;
    uint8 minutes;
};
static_assert(offsetof(SceneInfo, timeCounter) == 24);
static_assert(offsetof(SceneInfo, listPos) == 36);
static_assert(offsetof(SceneInfo, reserved1) == 44);
static_assert(offsetof(SceneInfo, activeCategory) == 64);
static_assert(sizeof(SceneInfo) == 72);

// Values of sceneInfo.state. STATE_STEP is a flag: states 5-7 are 1-3 stepped a frame at a time.
enum SceneStates {
    STATE_LOAD     = 0,
    STATE_RUNNING  = 1,
    STATE_PAUSED   = 2,
    STATE_FROZEN   = 3,
    STATE_STEP     = 4,
    STATE_DEVMENU  = 8,
    STATE_VIDEO    = 9,
    STATE_IMAGE    = 10,
    STATE_ERROR    = 11,
    STATE_FATAL    = 12,
    STATE_NONE     = 13,
    STATE_FINISHED = 14,
};

extern SceneInfo sceneInfo;
extern char currentSceneFolder[0x10];
extern bool32 forceHardReset;

} // namespace Zelk
