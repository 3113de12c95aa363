#pragma once
// The scene records the rooms below the scene read and write: the scene state record shared with game
// logic (sceneInfo) and the names of its engine states, the entity header the draw routines take an
// entity's position and effects from, and the scanline entry the tile layers fill and the sprite
// drawers read. The scene module defines them; scene/Scene.hpp and scene/Object.hpp include this header.

#include "core/Types.hpp"

namespace Zelk
{

struct SceneListEntry;
struct SceneListInfo;

// ---- entities ----

// Shared with game logic: offsets, widths and size are fixed.
struct Entity {
    uint8 reserved[8]; // never touched by the engine except when a whole slot is cleared or copied
    Vector2 position;
    Vector2 scale;
    Vector2 velocity;
    Vector2 updateRange;
    int32 angle;
    int32 alpha;
    int32 rotation;
    int32 groundVel;
    int32 zdepth;
    uint16 group;   // values 256-259 add the entity to that type group
    uint16 classID; // index in the scene's class list; 0 marks an empty slot
    bool32 inRange;
    bool32 isPermanent;
    int32 tileCollisions;
    bool32 interaction;
    bool32 onGround;
    uint8 active; // activity mode, ActiveFlags
    uint8 filter;
    uint8 direction; // bit 0 mirrored horizontally, bit 1 vertically
    uint8 drawGroup;
    uint8 collisionLayers;
    uint8 collisionPlane;
    uint8 collisionMode;
    uint8 drawFX;
    uint8 inkEffect;
    uint8 visible;
    uint8 onScreen;
};
static_assert(offsetof(Entity, position) == 8);
static_assert(offsetof(Entity, scale) == 16);
static_assert(offsetof(Entity, velocity) == 24);
static_assert(offsetof(Entity, updateRange) == 32);
static_assert(offsetof(Entity, angle) == 40);
static_assert(offsetof(Entity, alpha) == 44);
static_assert(offsetof(Entity, rotation) == 48);
static_assert(offsetof(Entity, groundVel) == 52);
static_assert(offsetof(Entity, zdepth) == 56);
static_assert(offsetof(Entity, group) == 60);
static_assert(offsetof(Entity, classID) == 62);
static_assert(offsetof(Entity, inRange) == 64);
static_assert(offsetof(Entity, isPermanent) == 68);
static_assert(offsetof(Entity, tileCollisions) == 72);
static_assert(offsetof(Entity, interaction) == 76);
static_assert(offsetof(Entity, onGround) == 80);
static_assert(offsetof(Entity, active) == 84);
static_assert(offsetof(Entity, filter) == 85);
static_assert(offsetof(Entity, direction) == 86);
static_assert(offsetof(Entity, drawGroup) == 87);
static_assert(offsetof(Entity, collisionLayers) == 88);
static_assert(offsetof(Entity, collisionPlane) == 89);
static_assert(offsetof(Entity, collisionMode) == 90);
static_assert(offsetof(Entity, drawFX) == 91);
static_assert(offsetof(Entity, inkEffect) == 92);
static_assert(offsetof(Entity, visible) == 93);
static_assert(offsetof(Entity, onScreen) == 94);
static_assert(sizeof(Entity) == 96);

// ---- the scene state ----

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

// ---- the scanline table's entries ----

// Shared with game logic and mods: 16 bytes per screen line or column.
struct ScanlineInfo {
    Vector2 position; // 16.16 layer coordinates of the line's first pixel (or the column's top pixel)
    Vector2 deform;   // 16.16 step per pixel (rotozoom layers)
};
static_assert(sizeof(ScanlineInfo) == 16);

} // namespace Zelk
