#pragma once
// Object classes, static records, entities, one frame of object processing, and the draw groups.
//
// Game logic and mods register their classes once, at link time, into one table of up to 1024
// classes; a scene picks the classes it uses through its class list (stageObjectIDs) and every live
// object is an entity in one fixed table of 2368 slots. The per-frame passes reach game logic only
// through the class callbacks, always with sceneInfo.entity and sceneInfo.entitySlot naming the entity
// concerned, and go on with whatever the callback left in them.

#include "core/SceneState.hpp"
#include "core/Types.hpp"
#include <functional>

namespace Zelk
{

// ---- object classes ----

// The header every class's static record starts with; game logic appends its own static variables.
struct Object {
    uint16 classID; // index of the class in the current scene's class list
    uint8 active;   // static update: normal play runs it for 1 and 2, paused and frozen play for 1 and 3
};
static_assert(sizeof(Object) == 4);
static_assert(offsetof(Object, active) == 2);

struct ObjectClass {
    uint32 hash[4]; // MD5 of the name; the first thing in the record
    std::function<void()> update;
    std::function<void()> lateUpdate;
    std::function<void()> staticUpdate;
    std::function<void()> draw;
    std::function<void(void *data)> create;
    std::function<void()> stageLoad;
    std::function<void()> editorLoad; // kept for the scene editor; never called by the engine
    std::function<void()> editorDraw; // likewise
    std::function<void()> serialize;
    std::function<void(Object *staticVars)> staticLoad;
    Object **staticVars; // the game's pointer to the class's static record (may be null)
    uint32 entityClassSize;
    uint32 staticClassSize;
    ObjectClass *inherited; // the class this one extends; written only by the mod layer
    const char *name;       // kept by pointer: the text must outlive the registration
};

extern ObjectClass objectClassList[OBJECT_COUNT];
extern int32 objectClassCount;

extern void *globalVarsPtr;
extern void (*globalVarsInitCB)(void *globals);

// The type codes of editable attributes (SetEditableVar, scene files).
enum AttributeTypes {
    VAR_UINT8   = 0,
    VAR_UINT16  = 1,
    VAR_UINT32  = 2,
    VAR_INT8    = 3,
    VAR_INT16   = 4,
    VAR_INT32   = 5,
    VAR_ENUM    = 6,
    VAR_BOOL    = 7,
    VAR_STRING  = 8,
    VAR_VECTOR2 = 9,
    VAR_FLOAT   = 10,
    VAR_COLOR   = 11,
    VAR_COUNT   = 12,
};

// One attribute a class declares for scene files.
struct EditableVar {
    uint32 hash[4];
    int32 offset; // byte offset inside the entity
    bool32 active;
    uint8 type; // the scene file's attribute type code
};
static_assert(offsetof(EditableVar, offset) == 16);
static_assert(offsetof(EditableVar, type) == 24);

#define EDITABLEVAR_COUNT (0x100)
// The list has room for 256 attributes, but a class gets at most 255, the built-in "filter" included.
#define EDITABLEVAR_LIMIT (0xFF)

extern EditableVar *editableVarList; // EDITABLEVAR_COUNT entries, allocated per scene by the scene loader
extern int32 editableVarCount;

void RegisterObject(Object **staticVars, const char *name, uint32 entityClassSize, uint32 staticClassSize, void (*update)(),
                    void (*lateUpdate)(), void (*staticUpdate)(), void (*draw)(), void (*create)(void *), void (*stageLoad)(),
                    void (*editorLoad)(), void (*editorDraw)(), void (*serialize)(), void (*staticLoad)(Object *));
void RegisterObject_STD(Object **staticVars, const char *name, uint32 entityClassSize, uint32 staticClassSize,
                        std::function<void()> update, std::function<void()> lateUpdate, std::function<void()> staticUpdate,
                        std::function<void()> draw, std::function<void(void *)> create, std::function<void()> stageLoad,
                        std::function<void()> editorLoad, std::function<void()> editorDraw, std::function<void()> serialize,
                        std::function<void(Object *)> staticLoad);
// Registers the engine's two own classes, ":DefaultObject:" and ":DevOutput:", which the game link
// puts first so that they are classes 0 and 1 of every scene.
void RegisterBuiltInClasses();

void RegisterGlobalVariables(void **globals, int32 size, void (*initCB)(void *globals));
inline void *GetGlobals() { return globalVarsPtr; }

void SetEditableVar(uint8 type, const char *name, uint8 classID, int32 offset);
// Entries of the engine table that only the scene editor uses; here they do nothing.
inline void SetActiveVariable(int32 classID, const char *name) {}
inline void AddEnumVariable(const char *name) {}

// ---- static variable files ----

// Reads the class's static variable file ("Data/Objects/Static/<hash>.bin") into record from byte
// `offset` on. recordSize is the size of the whole record: values that would land beyond it are not
// written (the file is still read past them).
void LoadStaticVariables(uint8 *record, uint32 *hash, int32 offset, uint32 recordSize);
// Allocates size cleared bytes in the stage pool through *record and fills them from the file of the
// class called name.
void RegisterStaticVariables(void **record, const char *name, uint32 size);

// ---- entities ----

#define ENTITY_SIZE        (2152)
#define RESERVE_ENTITY_COUNT (0x40)  // slots 0-63: game logic's own
#define SCENEENTITY_COUNT  (0x800)   // slots 64-2111: the scene's entities
#define TEMPENTITY_START   (RESERVE_ENTITY_COUNT + SCENEENTITY_COUNT)
#define TYPEGROUP_COUNT    (0x104)
#define CAMERA_COUNT       (4)
#define DRAWGROUP_COUNT    (16)
#define DRAWLAYER_COUNT    (8)

// The entity header (Entity, shared with game logic) is in core/SceneState.hpp.

// One slot: the header followed by the class's own fields.
struct EntityBase {
    Entity header;
    uint8 data[ENTITY_SIZE - sizeof(Entity)];
};
static_assert(sizeof(EntityBase) == ENTITY_SIZE);

extern EntityBase objectEntityList[ENTITY_COUNT];

enum ActiveFlags {
    ACTIVE_NEVER   = 0,
    ACTIVE_ALWAYS  = 1, // also runs while paused and frozen
    ACTIVE_NORMAL  = 2,
    ACTIVE_PAUSED  = 3, // runs only while paused
    ACTIVE_BOUNDS  = 4,
    ACTIVE_XBOUNDS = 5,
    ACTIVE_YBOUNDS = 6,
    ACTIVE_RBOUNDS = 7, // the squared whole-pixel distance against the range
};

struct CameraInfo {
    Vector2 *targetPos; // followed position, may be null
    Vector2 position;   // 16.16
    Vector2 offset;     // 16.16 widening of every range test against this camera
    bool32 worldRelative; // targetPos already holds 16.16 values; otherwise whole pixels
};
static_assert(offsetof(CameraInfo, position) == 8);
static_assert(offsetof(CameraInfo, offset) == 16);
static_assert(offsetof(CameraInfo, worldRelative) == 24);

extern CameraInfo cameras[CAMERA_COUNT];
extern int32 cameraCount;

struct TypeGroupList {
    uint16 entries[ENTITY_COUNT];
    int32 entryCount;
};

// Group 0: every in-range interacting entity; 1-255: by classID; 256-259: by the group field.
extern TypeGroupList typeGroups[TYPEGROUP_COUNT];

// One draw group: the entities entered during this frame's processing, then its tile layers.
struct DrawList {
    uint16 entries[ENTITY_COUNT];
    uint16 layerDrawList[DRAWLAYER_COUNT];
    void (*hookCB)();
    bool32 sorted;
    int32 entityCount;
    int32 layerCount;
};

extern DrawList drawGroups[DRAWGROUP_COUNT];

// Draws every screen of the frame: per screen the 16 visible draw groups in order (hook, depth sort,
// the entities' draw callbacks, the group's tile layers, the draw-group mod callback), then the
// developer overlays. Nothing is drawn in the load states.
void ProcessObjectDrawLists();

// Game logic's access to the draw groups. Groups above 15 and slots past the entity table are ignored
// (null or 0 returned).
void AddDrawListRef(uint8 drawGroup, uint16 entitySlot);
uint16 GetDrawListRefSlot(uint8 drawGroup, uint16 listPos);
Entity *GetDrawListRef(uint8 drawGroup, uint16 listPos);
void SetDrawGroupProperties(uint8 drawGroup, bool32 sorted, void (*hookCB)());
// Exchanges the last places of two slots among the first count entries (all when count is 0 or too
// large), when slot1's comes before slot2's.
void SwapDrawListEntries(uint8 drawGroup, uint16 slot1, uint16 slot2, uint16 count);

// The class behind scene class index classID, or null when the index names no registered class
// (outside the scene's class list, or a list entry past the registered classes).
ObjectClass *GetSceneClass(uint16 classID);

void InitObjects();
void ProcessObjects();
void ProcessPausedObjects();
void ProcessFrozenObjects();

Entity *CreateEntity(uint16 classID, void *data, int32 x, int32 y);
void ResetEntity(Entity *entity, uint16 classID, void *data);
void ResetEntitySlot(uint16 slot, uint16 classID, void *data);
void CopyEntity(void *dst, void *src, bool32 clearSrc);

EntityBase *GetEntity(uint16 slot);
uint16 GetEntitySlot(EntityBase *entity);
int32 GetEntityCount(uint16 classID, bool32 isActive);

// Walks over the shared foreach stack: pass the address of an entity pointer that starts as null and
// call until false. A walk that would open past the stack's 1023 usable levels is refused (false).
bool32 GetActiveEntities(uint16 group, Entity **entity);
bool32 GetAllEntities(uint16 classID, Entity **entity);
bool32 GetGroupEntities(uint16 group, void **entity);
// Ends the innermost walk early; nothing when no walk is open.
void BreakForeachLoop();

uint16 FindObject(const char *name);
bool32 CheckOnScreen(Entity *entity, Vector2 *range);
bool32 CheckPosOnScreen(Vector2 *position, Vector2 *range);

void AddCamera(Vector2 *targetPos, int32 offsetX, int32 offsetY, bool32 worldRelative);
inline void ClearCameras() { cameraCount = 0; }

// The step flag (4) of the old state is kept.
void SetEngineState(uint8 state);
void SetGameFinished();

void ClearStageObjects();

} // namespace Zelk
