#pragma once
// Scenes: the scene list and the scene state record shared with game logic, scene folders
// (StageConfig.bin, the tile configuration and the tileset image), scene files with their tile
// layers and placed entities, parallax and the per-line scroll table, the scene timer, and the four
// tile-layer renderers.

#include "core/SceneState.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"

namespace Zelk
{

struct ObjectClass;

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

// The scene state record (sceneInfo), its state names and the scanline entry: core/SceneState.hpp.
extern char currentSceneFolder[0x10];
// The id of the scene the command line names (its folder is currentSceneFolder until the first scene
// loads): the game configuration appends that scene to the scene list.
extern char currentSceneID[0x10];
extern bool32 forceHardReset;

// The scene class list: for each scene class index (0 .. classCount - 1) the class's index in
// objectClassList. Entities and static records carry the scene class index.
extern int32 stageObjectIDs[OBJECT_COUNT];
// The classes every scene loads first, in order; entries 0 and 1 are the engine's own two classes.
extern int32 globalObjectIDs[OBJECT_COUNT];
extern int32 globalObjectCount;

// The stage palette rows of the loaded folder: eight banks of 16 rows x 16 colours, and per bank a bit
// per row that StageConfig.bin supplies. Scene loading copies those rows over the global ones.
extern uint16 stagePalette[8][0x100];
extern uint16 activeStageRows[8];

// ---- the scene list ----
// Resize an array to `count` entries (at most its limit): the first entries keep their contents, new
// ones are zero, and the sceneInfo field points at the result. False, and nothing changed, when the
// count is out of range or the stage pool cannot hold it.
bool32 ResizeSceneList(int32 count);
bool32 ResizeSceneCategories(int32 count);

// Fills the scene-list entry of the scene named on the command line ("_ZELK_SCENE", the command
// line's folder and id cut to the entry's fields, the command line's filter) and starts the game in
// the first category. The entry must be zero.
void FillCommandLineScene(SceneListEntry *entry);

// ---- scene selection ----

// Selects a scene by category and scene name (nothing changes for an unknown category; an unknown
// scene keeps the category's first one). The load itself starts with LoadScene.
void SetScene(const char *categoryName, const char *sceneName);
// The stepped forms of the load, running, paused and frozen states (4-7): the only states the step
// flag belongs to. The fatal, none and finished states (12-14) also have that bit set, and are not
// stepped.
inline bool32 IsSteppedState(uint8 state) { return state >= STATE_STEP && state <= (STATE_STEP | STATE_FROZEN); }
// Running, paused and frozen (and their stepped forms) become the load state of the same form; any
// other state gives the plain load.
inline void LoadScene() { sceneInfo.state = IsSteppedState(sceneInfo.state) ? STATE_LOAD | STATE_STEP : STATE_LOAD; }
inline void ForceHardReset(bool32 shouldHardReset) { forceHardReset = shouldHardReset; }
bool32 CheckValidScene();
bool32 CheckSceneFolder(const char *folderName);

// The selected scene-list entry and category, or null when sceneInfo does not name one that exists.
SceneListEntry *GetSelectedScene();
SceneListInfo *GetSelectedCategory();

// The first step of every scene load: a new folder (or a forced reset) drops the stage assets and
// loads TileConfig.bin, StageConfig.bin and 16x16Tiles.gif; the same folder only compacts the stage
// pool. Either way the mods' object hooks are bound afresh.
void LoadSceneFolder();
// The scene file of the selected scene: layers and placed entities, filtered by the scene's filter.
void LoadSceneAssets();

// The one list of asset kinds whose slots hold pooled data, a record each (PooledAssetKind, defined
// beside the kind's slots): emptying a pool frees every slot of these whose data lies in it, and a new
// scene folder drops their stage slots. The start-up hands the list to the pools (coreHooks).
extern const PooledAssetKind *const pooledAssetKinds[];
extern const int32 pooledAssetKindCount;

// Drops every handle of the pool whose owner is exactly this variable: the variable no longer keeps
// its block alive, nor follows it when the pool is compacted.
void DropOwner(StorageDataSets set, void **owner);

// ---- what scene loading and the objects ask of the mods and the developer menu ----
// Filled by the start-up (InstallEngineHooks). An entry left null does nothing, as in a run without
// mods, unless said otherwise.
struct SceneHooks {
    // Runs a class's create callback for an entity being created or reset; the mod layer counts the
    // callback's Super calls from 0 on the current inheritance level. Null: the callback runs alone.
    void (*runCreate)(ObjectClass *objectClass, void *data);
    // A scene class's static record was just created and loaded (after the static-loaded mod event):
    // the mods' own static records of the class are registered.
    void (*registerModStaticRecords)(ObjectClass *objectClass);
    // At the end of every scene folder load: each mod object hook gets the static record of its class.
    void (*bindObjectHooks)();
    // At the start of every scene folder load: the developer menu forgets its viewable variables, which
    // point into the scene that goes.
    void (*clearViewableVariables)();
    // After the palette rebuild of a scene load: the palette colours of the mods' Game.xml files.
    void (*loadModPalettes)();
    // Runs the callbacks the mods registered for an event (RaiseModEvent, scene/ModEvents.hpp).
    void (*raiseModEvent)(int32 event, void *data);
    // The achievement popup's drawer: the draw-group pass calls it after the last entry of a group
    // whose last entity is visible; while it is null no popup is drawn.
    void (*drawAchievements)();
};
extern SceneHooks sceneHooks;

// The scene class index whose serialize callback the scene loader is running.
extern int32 currentObjectID;

// ---- tile configuration and the tileset ----

#define CPATH_COUNT       (2)      // collision planes A and B
#define TILE_INDEX_COUNT  (0x1000) // 1024 tiles in four orientations: as stored, X, Y and XY flipped
#define TILE_STORED_COUNT (0x400)

// Per tile index: the surface row of each column (floor and roof) or the surface column of each row
// (walls); 0xFF where the column or row has no collision.
struct CollisionMask {
    uint8 floorMasks[16];
    uint8 lWallMasks[16];
    uint8 rWallMasks[16];
    uint8 roofMasks[16];
};
static_assert(sizeof(CollisionMask) == 64);

struct TileInfo {
    uint8 floorAngle;
    uint8 lWallAngle;
    uint8 rWallAngle;
    uint8 roofAngle;
    uint8 flag;
};
static_assert(sizeof(TileInfo) == 5);

extern CollisionMask collisionMasks[CPATH_COUNT][TILE_INDEX_COUNT];
extern TileInfo tileInfo[CPATH_COUNT][TILE_INDEX_COUNT];

// Collision masks and tile information of a TileConfig.bin, with their flipped copies; a file that
// cannot be read leaves both tables as they are.
void LoadTileConfig(const char *filePath);
// The tileset pixels (and their flipped copies) and the bank-0 palette rows no configuration supplies,
// from a 16-pixel wide GIF of at most 16384 rows.
void LoadStageGIF(const char *filePath);

// Modes: 0 floor, 1 left wall, 2 roof, 3 right wall.
uint8 GetTileAngle(uint16 tile, uint8 cPlane, uint8 cMode);
void SetTileAngle(uint16 tile, uint8 cPlane, uint8 cMode, uint8 angle);
uint8 GetTileFlags(uint16 tile, uint8 cPlane);
void SetTileFlags(uint16 tile, uint8 cPlane, uint8 flag);

// ---- tile layers ----

#define LAYER_COUNT       (8)
#define SCROLLINFO_COUNT  (0x100)
#define DEFORM_COUNT      (0x400)
#define LAYER_NODRAW      (0xFF)

enum LayerTypes {
    LAYER_HSCROLL   = 0,
    LAYER_VSCROLL   = 1,
    LAYER_ROTOZOOM  = 2,
    LAYER_BASIC     = 3,
};

// One parallax band. Shared with game logic.
struct ScrollInfo {
    int32 tilePos;        // 16.16, computed for the screen being drawn
    int32 parallaxFactor; // 8.8
    int32 scrollSpeed;
    int32 scrollPos;      // 16.16
    uint8 deform;         // lines of this band take the deformation tables
    uint8 unusedFlag;
};
static_assert(sizeof(ScrollInfo) == 20);

// A scene tile layer. Shared with game logic: field order and widths are fixed.
struct TileLayer {
    uint8 type;
    uint8 drawGroup[SCREEN_COUNT]; // per screen; 16 or more is not drawn there
    uint8 widthShift;              // the layout's row stride is 1 << widthShift cells
    uint8 heightShift;
    uint16 xsize; // tiles
    uint16 ysize;
    Vector2 position; // pixel offset for tile collision; drawing ignores it
    int32 parallaxFactor;
    int32 scrollSpeed;
    int32 scrollPos;
    int32 deformationOffset;
    int32 deformationOffsetW;
    int32 deformationData[DEFORM_COUNT];
    int32 deformationDataW[DEFORM_COUNT];
    void (*scanlineCallback)(ScanlineInfo *scanlines);
    uint16 scrollInfoCount;
    ScrollInfo scrollInfo[SCROLLINFO_COUNT];
    uint32 nameHash[4];
    uint16 *layout;     // cells: bits 0-9 tile, 10 x flip, 11 y flip, 12-15 solidity; 0xFFFF empty
    uint8 *lineScroll;  // one band index per pixel line (or column of vertical layers)
};
static_assert(offsetof(TileLayer, drawGroup) == 1);
static_assert(offsetof(TileLayer, widthShift) == 5);
static_assert(offsetof(TileLayer, xsize) == 8);
static_assert(offsetof(TileLayer, position) == 12);
static_assert(offsetof(TileLayer, parallaxFactor) == 20);
static_assert(offsetof(TileLayer, deformationOffset) == 32);
static_assert(offsetof(TileLayer, deformationData) == 40);
static_assert(offsetof(TileLayer, deformationDataW) == 40 + DEFORM_COUNT * 4);
static_assert(offsetof(TileLayer, scanlineCallback) == 40 + DEFORM_COUNT * 8);
static_assert(offsetof(TileLayer, scrollInfoCount) == 48 + DEFORM_COUNT * 8);
static_assert(offsetof(TileLayer, scrollInfo) == 52 + DEFORM_COUNT * 8);
static_assert(offsetof(TileLayer, nameHash) == 52 + DEFORM_COUNT * 8 + SCROLLINFO_COUNT * 20);
static_assert(offsetof(TileLayer, layout) == 72 + DEFORM_COUNT * 8 + SCROLLINFO_COUNT * 20);
static_assert(offsetof(TileLayer, lineScroll) == 80 + DEFORM_COUNT * 8 + SCROLLINFO_COUNT * 20);
static_assert(sizeof(TileLayer) == 88 + DEFORM_COUNT * 8 + SCROLLINFO_COUNT * 20);

extern TileLayer tileLayers[LAYER_COUNT];

TileLayer *GetTileLayer(uint16 layerID);
// The first layer with this name, or -1 (0xFFFF as 16 bits).
int32 GetTileLayerID(const char *name);
void GetLayerSize(uint16 layerID, Vector2 *size, bool32 usePixelUnits);
// The cell at tile (x, y), or -1 (0xFFFF as 16 bits) outside the layer.
int32 GetTile(uint16 layerID, int32 tileX, int32 tileY);
void SetTile(uint16 layerID, int32 tileX, int32 tileY, uint16 tile);
void CopyTileLayer(uint16 dstLayerID, int32 dstStartX, int32 dstStartY, uint16 srcLayerID, int32 srcStartX, int32 srcStartY,
                   int32 countX, int32 countY);
ScanlineInfo *GetScanlines();

// Fills the scanline table for the current screen from the layer's parallax, bands and deformation.
void ProcessParallax(TileLayer *layer);
// Once per update pass: every layer with a layout (and each of its bands) moves by its scroll speed.
void ProcessParallaxAutoScroll();
// Once per update pass: the scene timer, while game logic has it enabled.
void ProcessSceneTimer();

// The four renderers: the layer into the current screen, from the scanline table.
void DrawLayerHScroll(TileLayer *layer);
void DrawLayerVScroll(TileLayer *layer);
void DrawLayerRotozoom(TileLayer *layer);
void DrawLayerBasic(TileLayer *layer);

} // namespace Zelk
