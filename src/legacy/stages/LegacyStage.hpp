#pragma once
// Legacy stages: the stage loop of both generations with its clock and input, the stage files and
// the records they fill (layers, parallax, chunks, collision masks), parallax and deformation, and
// the cameras.

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

namespace Zelk
{
struct SceneListEntry;
struct SceneListInfo;

namespace Legacy
{

// ---- stage records ----
#define LEGACY_LAYER_COUNT        (9)      // layer 0 the act's layout, 1-8 the backgrounds
#define LEGACY_BACKGROUND_LAYERS  (8)
#define LEGACY_LAYER_SLOTS        (4)      // layer slots of the frame
#define LEGACY_NO_LAYER           (9)      // a slot that draws nothing
#define LEGACY_LAYER_SIZE         (0x100)  // chunks along each side of a layer's grid
#define LEGACY_LINESCROLL_SIZE    (0x7FFF)
#define LEGACY_PARALLAX_COUNT     (0x100)
#define LEGACY_CHUNK_COUNT        (0x200)  // 128x128 chunks of a stage
#define LEGACY_CHUNK_TILES        (0x40)   // 16x16 tiles of a chunk, 8 x 8
#define LEGACY_CHUNKTILE_COUNT    (LEGACY_CHUNK_COUNT * LEGACY_CHUNK_TILES)
#define LEGACY_TILE_COUNT         (0x400)  // 16x16 tiles of the tile sheet
#define LEGACY_TILESHEET_SIZE     (0x40000)
#define LEGACY_TILESHEET_HEIGHT   (0x4000)
#define LEGACY_DEFORM_SIZE        (0x240)  // 576: 256 entries and a copy of the first 320
#define LEGACY_ACT_ENTITY_START   (32)     // the slot the first act entity takes
#define LEGACY_ACT_ENTITY_LIMIT   (0x400)  // act entities: slots 32-1055, below the temporary slots
#define LEGACY_CAMERA_COUNT       (2)
#define LEGACY_CAMERA_NO_TARGET   (1183)   // targets above this (as unsigned) follow nothing

enum LegacyLayerTypes {
    LAYER_NOSCROLL = 0,
    LAYER_HSCROLL  = 1,
    LAYER_VSCROLL  = 2,
    LAYER_3DFLOOR  = 3,
    LAYER_3DSKY    = 4,
};

struct TileLayer {
    uint16 tiles[LEGACY_LAYER_SIZE * LEGACY_LAYER_SIZE]; // chunk of cell (x, y) at y * 256 + x
    uint8 lineScroll[LEGACY_LINESCROLL_SIZE];           // parallax entry of each line (or column)
    int32 parallaxFactor;                                // 0x100 = camera speed
    int32 scrollSpeed;
    int32 scrollPos;
    int32 angle;
    int32 xpos;
    int32 ypos;
    int32 zpos;
    int32 deformationOffset;
    int32 deformationOffsetW;
    uint8 type;
    uint8 xsize; // chunks
    uint8 ysize;
};
static_assert(offsetof(TileLayer, lineScroll) == 0x20000);
static_assert(offsetof(TileLayer, parallaxFactor) == 0x28000);
static_assert(offsetof(TileLayer, deformationOffsetW) == 0x28020);
static_assert(offsetof(TileLayer, type) == 0x28024);
static_assert(sizeof(TileLayer) == 0x28028);

struct ParallaxData {
    int32 parallaxFactor[LEGACY_PARALLAX_COUNT];
    int32 scrollSpeed[LEGACY_PARALLAX_COUNT];
    int32 scrollPos[LEGACY_PARALLAX_COUNT];
    int32 linePos[LEGACY_PARALLAX_COUNT];
    int32 deform[LEGACY_PARALLAX_COUNT];
    uint8 entryCount;
};
static_assert(offsetof(ParallaxData, entryCount) == 5120);
static_assert(sizeof(ParallaxData) == 5124);

// Entry e = chunk * 64 + row * 8 + column.
struct Tiles128x128 {
    int32 gfxDataPos[LEGACY_CHUNKTILE_COUNT]; // tile index * 256: the tile's first byte in the tile sheet
    uint16 tileIndex[LEGACY_CHUNKTILE_COUNT];
    uint8 direction[LEGACY_CHUNKTILE_COUNT];   // 0 none, 1 flipped x, 2 flipped y, 3 both
    uint8 visualPlane[LEGACY_CHUNKTILE_COUNT]; // 0 low, 1 high
    uint8 collisionFlags[2][LEGACY_CHUNKTILE_COUNT];
};
static_assert(offsetof(Tiles128x128, tileIndex) == 0x20000);
static_assert(offsetof(Tiles128x128, collisionFlags) == 0x40000);
static_assert(sizeof(Tiles128x128) == 0x50000);

// One collision plane: per tile t, its 16 values at t * 16 + i.
struct CollisionMasks {
    int8 floorMasks[LEGACY_TILE_COUNT * 16]; // per column: topmost solid row, 0x40 = empty
    int8 lWallMasks[LEGACY_TILE_COUNT * 16]; // per row: leftmost solid column, 0x40 = empty
    int8 rWallMasks[LEGACY_TILE_COUNT * 16]; // per row: rightmost solid column, 0xC0 = empty
    int8 roofMasks[LEGACY_TILE_COUNT * 16];  // per column: bottommost solid row, 0xC0 = empty
    uint32 angles[LEGACY_TILE_COUNT];        // bytes: floor, left wall, right wall, roof
    uint8 flags[LEGACY_TILE_COUNT];
};
static_assert(offsetof(CollisionMasks, angles) == 0x10000);
static_assert(sizeof(CollisionMasks) == 0x11400);

extern TileLayer stageLayouts[LEGACY_LAYER_COUNT];
extern uint8 activeTileLayers[LEGACY_LAYER_SLOTS];
extern uint8 tLayerMidPoint;
extern char titleCardText[0x100];
extern uint8 titleCardWord2;
extern int32 actID;
extern int32 waterLevel;
extern ParallaxData hParallax;
extern ParallaxData vParallax;
extern Tiles128x128 tiles128x128;
extern CollisionMasks collisionMasks[2];
extern uint8 tilesetGFXData[LEGACY_TILESHEET_SIZE];
extern uint16 tile3DFloorBuffer[0x100 * 0x100];

// ---- cameras ----
struct CameraInfo {
    int32 xpos;
    int32 ypos;
    int32 target;
    int32 adjustY;
    uint8 enabled;
    uint8 style;
};
static_assert(offsetof(CameraInfo, enabled) == 16);
static_assert(sizeof(CameraInfo) == 20);

enum LegacyCameraStyles {
    CAMERASTYLE_FOLLOW       = 0,
    CAMERASTYLE_EXTENDED     = 1, // 1-3: look-ahead
    CAMERASTYLE_EXTENDED_OFFSET_L = 2,
    CAMERASTYLE_EXTENDED_OFFSET_R = 3,
    CAMERASTYLE_HLOCKED      = 4,
    CAMERASTYLE_FIXED        = 5, // v4 only
    CAMERASTYLE_STATIC       = 6, // v4 only
};

extern CameraInfo cameras[LEGACY_CAMERA_COUNT];
extern CameraInfo *currentCamera;
extern int32 xScrollOffset;
extern int32 yScrollOffset;
extern int32 curXBoundary1;
extern int32 curXBoundary2;
extern int32 curYBoundary1;
extern int32 curYBoundary2;
extern int32 newXBoundary1;
extern int32 newXBoundary2;
extern int32 newYBoundary1;
extern int32 newYBoundary2;
extern int32 cameraShakeX;
extern int32 cameraShakeY;

// Clears both cameras, enables them with no target and makes camera 0 current.
void InitCameras();
// One shake step: 4, -4, 3, -3, ... 0.
void DecayCameraShake();

// ---- parallax and deformation ----
extern int32 bgDeformationData0[LEGACY_DEFORM_SIZE];
extern int32 bgDeformationData1[LEGACY_DEFORM_SIZE];
extern int32 bgDeformationData2[LEGACY_DEFORM_SIZE];
extern int32 bgDeformationData3[LEGACY_DEFORM_SIZE];

// A background layer's automatic scroll as the renderers run it without the wrap below 0 that keeps
// the stored `scrollPos` in range, beside the stored value it goes with: the line a layer starts
// on, and so its deformation start, follow the unwrapped position. A stored value other than the
// one kept here (a script or a load set it) starts the unwrapped position afresh from it.
struct LayerScrollTrack {
    int32 stored;
    int32 unwrapped;
};
extern LayerScrollTrack layerScrollTracks[LEGACY_LAYER_COUNT];

// Every layer's scroll, deformation offsets and track, the parallax positions and the deformation
// tables back to 0.
void ResetBackgroundSettings();
// Adds each parallax entry's speed to its position, horizontal and vertical, once per update.
void ProcessParallaxAutoScroll();
// Fills deformation table `selector` (0-3) with a sine wave: waveType 1 a span of deformCount entries
// from deformPos, any other type all 256 entries with the crest kept below waveWidth; then entries
// 256-575 repeat 0-255. A bad selector writes nothing; a waveLength of 0 writes zeros where the wave
// would go.
void SetLayerDeformation(int32 selector, int32 waveLength, int32 waveWidth, int32 waveType, int32 deformPos, int32 deformCount);

// ---- the stage loop ----
extern bool32 pauseEnabled;
extern bool32 timeEnabled;
extern int32 frameCounter;
extern int32 stageMilliseconds; // hundredths of a second
extern int32 stageSeconds;
extern int32 stageMinutes;
extern bool32 anyPress;
extern int32 fadeMode;
extern uint8 fadeR;
extern uint8 fadeG;
extern uint8 fadeB;
extern uint8 fadeA;
extern int32 lastXSize;
extern int32 lastYSize;

// The engine's input pass, then anyPress and the game's global "input.pressButton".
void ProcessInput();
// One clock step: advances while timeEnabled, else re-derives the frame count from the hundredths.
void ProcessSceneTimer();

// What one frame of the stage loop calls, in one record per generation (each generation keeps its
// own) so that tests can run the loop with recording steps in their place. Steps a generation does
// not have are null.
struct StageLoopSteps {
    void (*processInput)();
    void (*loadStageFiles)();
    void (*processObjects)();
    void (*processPausedObjects)();
    void (*processFrozenObjects)();
    void (*process2PObjects)();
    void (*handleCameras)();
    void (*processParallaxAutoScroll)();
    void (*drawStageGFX)();
    void (*drawObjectList)(int32 list);
    void (*drawDebugOverlays)();
    void (*drawRectangle)(int32 x, int32 y, int32 width, int32 height, int32 r, int32 g, int32 b, int32 alpha);
};


// ---- stage files ----
#define LEGACY_STAGE_PATH "Data/Stages/"

// "Data/Stages/" + the current scene's folder + "/" + fileName; false (dest empty) when there is no
// current scene or the path does not fit.
bool32 GetStageFilepath(char *dest, size_t destSize, const char *fileName);
bool32 LoadStageFile(const char *fileName, FileInfo *info);
// The act file "Act" + scene id + extension of the current scene; sets actID from the id.
bool32 LoadActFile(const char *extension, FileInfo *info);
void LoadStageChunks();
void LoadStageCollisions();
void LoadStageGIFFile();

// The script-store work a stage load asks of each generation, in one record per generation (each
// generation keeps its own) so that tests can see which names, scripts and bytecode files each type
// gets.
struct StageScriptSteps {
    void (*clearScriptData)();
    void (*loadGameXML)(bool32 palettesOnly);
    void (*setObjectTypeName)(const char *name, int32 type);
    void (*parseScriptFile)(char *path, int32 type);
    void (*loadBytecode)(int32 firstTypeID, bool32 isGlobal);
    void (*processStartupObjects)();
};

// The current scene-list entry and its category, null when the list has none at the position.
SceneListEntry *CurrentStageEntry();
SceneListInfo *CurrentStageCategory();

} // namespace Legacy
} // namespace Zelk
