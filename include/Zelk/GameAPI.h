#pragma once
// The interface between the engine and a game-logic library. Game logic is built against this header
// alone: it receives one EngineInfo record per link through its exported entry LinkGameLogicDLL and
// reaches the engine only through the two function tables that record points at, and through the
// shared records below, which it reads and writes in place.
//
// Every record here has exactly the layout of the engine's own record of the same name; sizes and
// offsets are fixed and checked below. The slot order of both tables comes from FunctionTable.inc.
//
// A library exports, under their plain (C) names:
//   extern "C" { ZelkGame::int32 ZelkRevision = ZelkGame::EngineRevision; }   (optional; checked)
//   ZELK_GAME_EXPORT void LinkGameLogicDLL(ZelkGame::EngineInfo *info);
// The engine may link the same library several times in one run (after every mod reload): each link
// hands over a new EngineInfo and starts again from an empty class table.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "GameConstants.h"

// Exports a function under its plain name. (Exported variables are defined inside an extern "C" block.)
#define ZELK_GAME_EXPORT extern "C" __attribute__((visibility("default")))

namespace ZelkGame
{

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
// 0 false, anything else true.
typedef uint32_t bool32;

// The value of ZelkRevision that the engine links.
constexpr int32 EngineRevision = 3;

// ---- basic values ----

struct Vector2 {
    int32 x;
    int32 y;
};
static_assert(sizeof(Vector2) == 8);

// A box of four edges in pixels relative to an entity's position.
struct Hitbox {
    int16 left;
    int16 top;
    int16 right;
    int16 bottom;
};
static_assert(sizeof(Hitbox) == 8);

// UTF-16 text in the engine's string pool.
struct String {
    uint16 *chars;
    uint16 length;
    uint16 size;
};
static_assert(sizeof(String) == 16);
static_assert(offsetof(String, length) == 8 && offsetof(String, size) == 10);

// 8.8 fixed point, row-major, column vectors (the translation is values[0..2][3]).
struct Matrix {
    int32 values[4][4];
};
static_assert(sizeof(Matrix) == 64);

// ---- game, system and scene ----

struct GameVerInfo {
    char title[0x40];
    char subtitle[0x100];
    char version[0x10];
};
static_assert(sizeof(GameVerInfo) == 336);

struct SKUInfo {
    int32 platform;
    int32 language;
    int32 region;
};
static_assert(sizeof(SKUInfo) == 12);

struct SceneListEntry {
    uint32 hash[4];
    char name[0x20];
    char folder[0x10];
    char id[0x08];
    uint8 filter;
};
static_assert(sizeof(SceneListEntry) == 76);
static_assert(offsetof(SceneListEntry, folder) == 48 && offsetof(SceneListEntry, filter) == 72);

struct SceneListInfo {
    uint32 hash[4];
    char name[0x20];
    uint16 sceneOffsetStart;
    uint16 sceneOffsetEnd;
    uint8 sceneCount;
};
static_assert(sizeof(SceneListInfo) == 56);
static_assert(offsetof(SceneListInfo, sceneOffsetStart) == 48 && offsetof(SceneListInfo, sceneCount) == 52);

struct Entity;

struct SceneInfo {
    Entity *entity; // the entity whose callback is running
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
static_assert(offsetof(SceneInfo, minutes) == 70);
static_assert(sizeof(SceneInfo) == 72);

// ---- objects and entities ----

// The header of every class's static record; game logic appends its own static variables.
struct Object {
    uint16 classID;
    uint8 active;
};
static_assert(sizeof(Object) == 4);
static_assert(offsetof(Object, active) == 2);

// The header of every entity; game logic appends its class's own fields up to the slot size.
struct Entity {
    uint8 reserved[8];
    Vector2 position;
    Vector2 scale;
    Vector2 velocity;
    Vector2 updateRange;
    int32 angle;
    int32 alpha;
    int32 rotation;
    int32 groundVel;
    int32 zdepth;
    uint16 group;
    uint16 classID;
    bool32 inRange;
    bool32 isPermanent;
    int32 tileCollisions;
    bool32 interaction;
    bool32 onGround;
    uint8 active;
    uint8 filter;
    uint8 direction;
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
static_assert(offsetof(Entity, angle) == 40);
static_assert(offsetof(Entity, group) == 60);
static_assert(offsetof(Entity, classID) == 62);
static_assert(offsetof(Entity, inRange) == 64);
static_assert(offsetof(Entity, active) == 84);
static_assert(offsetof(Entity, onScreen) == 94);
static_assert(sizeof(Entity) == 96);

// Bytes in one entity slot, header included.
constexpr uint32 EntitySlotSize = 2152;

// One entity slot as the engine stores it.
struct EntityBase {
    Entity header;
    uint8 data[EntitySlotSize - sizeof(Entity)];
};
static_assert(sizeof(EntityBase) == EntitySlotSize);

// ---- input ----

struct ButtonState {
    bool32 down;
    bool32 press;
    int32 keyMap;
};
static_assert(sizeof(ButtonState) == 12);

struct ControllerState {
    ButtonState up;
    ButtonState down;
    ButtonState left;
    ButtonState right;
    ButtonState buttonA;
    ButtonState buttonB;
    ButtonState buttonC;
    ButtonState buttonX;
    ButtonState buttonY;
    ButtonState buttonZ;
    ButtonState start;
    ButtonState select;
};
static_assert(sizeof(ControllerState) == 144);

struct StickState {
    ButtonState up;
    ButtonState down;
    ButtonState left;
    ButtonState right;
    ButtonState stickButton;
    uint32 unused;
    float hDelta;
    float vDelta;
};
static_assert(sizeof(StickState) == 72);
static_assert(offsetof(StickState, hDelta) == 64);

struct TriggerState {
    ButtonState bumper;
    ButtonState trigger;
    float bumperDelta;
    float triggerDelta;
};
static_assert(sizeof(TriggerState) == 32);

// Point 0 is the mouse; positions are fractions of the window (0-1).
struct TouchInfo {
    float x[0x10];
    float y[0x10];
    bool32 down[0x10];
    uint8 count;
};
static_assert(offsetof(TouchInfo, down) == 128 && offsetof(TouchInfo, count) == 192);
static_assert(sizeof(TouchInfo) == 196);

// ---- screens ----

constexpr int32 ScreenBufferWidth  = 1280;
constexpr int32 ScreenBufferHeight = 240;

struct ScreenInfo {
    uint16 frameBuffer[ScreenBufferWidth * ScreenBufferHeight]; // RGB565, rows of `pitch` pixels
    Vector2 position;
    Vector2 size;
    Vector2 center;
    int32 pitch;
    int32 clipBoundX1;
    int32 clipBoundY1;
    int32 clipBoundX2;
    int32 clipBoundY2;
    int32 waterDrawPos;
};
static_assert(offsetof(ScreenInfo, position) == ScreenBufferWidth * ScreenBufferHeight * 2);
static_assert(offsetof(ScreenInfo, pitch) == offsetof(ScreenInfo, position) + 24);
static_assert(offsetof(ScreenInfo, waterDrawPos) == offsetof(ScreenInfo, position) + 44);
static_assert(sizeof(ScreenInfo) == ScreenBufferWidth * ScreenBufferHeight * 2 + 48);

// ---- sprite animations ----

struct SpriteFrame {
    int16 sprX;
    int16 sprY;
    int16 width;
    int16 height;
    int16 pivotX;
    int16 pivotY;
    int16 duration;
    uint16 unicodeChar;
    uint8 sheetID;
    uint8 unused;
    uint8 hitboxCount;
    uint8 padding;
    Hitbox hitboxes[8];
};
static_assert(offsetof(SpriteFrame, unicodeChar) == 14);
static_assert(offsetof(SpriteFrame, hitboxes) == 20);
static_assert(sizeof(SpriteFrame) == 84);

struct Animator {
    SpriteFrame *frames;
    int32 frameID;
    int16 animationID;
    int16 prevAnimationID;
    int16 speed;
    int16 timer;
    int16 frameDuration;
    int16 frameCount;
    uint8 loopIndex;
    uint8 rotationStyle;
};
static_assert(offsetof(Animator, frameID) == 8);
static_assert(offsetof(Animator, frameCount) == 22);
static_assert(offsetof(Animator, rotationStyle) == 25);
static_assert(sizeof(Animator) == 32);

// ---- tile layers and tile collision ----

// One line (or column) of the scanline table: 16.16 layer position of its first pixel and the step.
struct ScanlineInfo {
    Vector2 position;
    Vector2 deform;
};
static_assert(sizeof(ScanlineInfo) == 16);

// One parallax band of a tile layer.
struct ScrollInfo {
    int32 tilePos;
    int32 parallaxFactor;
    int32 scrollSpeed;
    int32 scrollPos;
    uint8 deform;
    uint8 unusedFlag;
};
static_assert(sizeof(ScrollInfo) == 20);

struct TileLayer {
    uint8 type;
    uint8 drawGroup[4];
    uint8 widthShift;
    uint8 heightShift;
    uint16 xsize;
    uint16 ysize;
    Vector2 position;
    int32 parallaxFactor;
    int32 scrollSpeed;
    int32 scrollPos;
    int32 deformationOffset;
    int32 deformationOffsetW;
    int32 deformationData[0x400];
    int32 deformationDataW[0x400];
    void (*scanlineCallback)(ScanlineInfo *scanlines);
    uint16 scrollInfoCount;
    ScrollInfo scrollInfo[0x100];
    uint32 nameHash[4];
    uint16 *layout;
    uint8 *lineScroll;
};
static_assert(offsetof(TileLayer, xsize) == 8);
static_assert(offsetof(TileLayer, position) == 12);
static_assert(offsetof(TileLayer, deformationData) == 40);
static_assert(offsetof(TileLayer, scanlineCallback) == 8232);
static_assert(offsetof(TileLayer, scrollInfo) == 8244);
static_assert(offsetof(TileLayer, nameHash) == 13364);
static_assert(offsetof(TileLayer, layout) == 13384);
static_assert(sizeof(TileLayer) == 13400);

struct CollisionSensor {
    Vector2 position; // 16.16
    bool32 collided;
    uint8 angle;
};
static_assert(sizeof(CollisionSensor) == 16);

// Per tile: the surface position in each column or row, 0xFF where there is none.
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

// ---- user services ----

struct AchievementID {
    uint8 unknown[8];
    const char *identifier;
};
static_assert(offsetof(AchievementID, identifier) == 8);

struct LeaderboardID {
    uint8 unknown[24];
    const char *name;
};
static_assert(offsetof(LeaderboardID, name) == 24);

struct LeaderboardEntry {
    String username;
    String userID;
    int32 globalRank;
    int32 score;
    bool32 isUser;
    int32 status;
};
static_assert(offsetof(LeaderboardEntry, globalRank) == 32);
static_assert(sizeof(LeaderboardEntry) == 48);

// One statistic: slot values hold a text pointer, an integer in their low 4 bytes or, in slot 0, a
// 32-bit float, as the statistic's kind says.
union StatValue {
    const char *text;
    int32 integer;
    float progress;
    uint64 raw;
};
static_assert(sizeof(StatValue) == 8);

struct StatInfo {
    uint8 statID;
    const char *name;
    StatValue values[7];
};
static_assert(offsetof(StatInfo, name) == 8 && offsetof(StatInfo, values) == 16);

// ---- the function tables ----

// Slot numbers of the engine function table, for calls by index.
enum FunctionSlots : int32 {
#define ZELK_FUNCTION(slot, name, result, parameters, function) FunctionSlot_##name = slot,
#include "FunctionTable.inc"
    FunctionSlotCount = 196,
};

// Slot numbers of the API function table (slots 6 and 7 are reserved).
enum APISlots : int32 {
#define ZELK_API(slot, name, result, parameters, function) APISlot_##name = slot,
#include "FunctionTable.inc"
    APISlotCount = 60,
};

// The engine function table by name: info->functionTable->Sin1024(256).
struct EngineFunctions {
#define ZELK_FUNCTION(slot, name, result, parameters, function) result (*name) parameters;
#define ZELK_FUNCTION_NONE(slot) void *unusedSlot##slot;
#include "FunctionTable.inc"
};
static_assert(sizeof(EngineFunctions) == FunctionSlotCount * sizeof(void *));
#define ZELK_FUNCTION(slot, name, result, parameters, function)                                                        \
    static_assert(offsetof(EngineFunctions, name) == slot * sizeof(void *), "engine table slot " #slot " out of order");
#define ZELK_FUNCTION_NONE(slot)                                                                                       \
    static_assert(offsetof(EngineFunctions, unusedSlot##slot) == slot * sizeof(void *), "engine table slot " #slot " out of order");
#include "FunctionTable.inc"

// The API function table by name.
struct APIFunctions {
#define ZELK_API(slot, name, result, parameters, function) result (*name) parameters;
#define ZELK_API_NONE(slot) void *reservedSlot##slot;
#include "FunctionTable.inc"
};
static_assert(sizeof(APIFunctions) == APISlotCount * sizeof(void *));
#define ZELK_API(slot, name, result, parameters, function)                                                             \
    static_assert(offsetof(APIFunctions, name) == slot * sizeof(void *), "API table slot " #slot " out of order");
#define ZELK_API_NONE(slot)                                                                                            \
    static_assert(offsetof(APIFunctions, reservedSlot##slot) == slot * sizeof(void *), "API table slot " #slot " out of order");
#include "FunctionTable.inc"

// The function type of each slot, for calls by index: FunctionSlotType<FunctionSlot_Rand>::Type.
template <int32 Slot> struct FunctionSlotType;
template <int32 Slot> struct APISlotType;
#define ZELK_FUNCTION(slot, name, result, parameters, function)                                                        \
    template <> struct FunctionSlotType<slot> {                                                                        \
        typedef result(*Type) parameters;                                                                              \
    };
#define ZELK_API(slot, name, result, parameters, function)                                                             \
    template <> struct APISlotType<slot> {                                                                             \
        typedef result(*Type) parameters;                                                                              \
    };
#include "FunctionTable.inc"

// ---- the engine information record ----

// Handed to LinkGameLogicDLL. The record and everything it points at stay valid for the whole run.
struct EngineInfo {
    EngineFunctions *functionTable;
    APIFunctions *APITable;
    GameVerInfo *gameInfo;
    SKUInfo *currentSKU;
    SceneInfo *sceneInfo;
    ControllerState *controllerInfo; // [5]: 0 every device merged, 1-4 the input slots
    StickState *stickInfoL;          // [5]
    StickState *stickInfoR;          // [5]
    TriggerState *triggerInfoL;      // [5]
    TriggerState *triggerInfoR;      // [5]
    TouchInfo *touchInfo;
    uint8 *unknownInfo;              // 48 bytes of the user-services layer, handed over zeroed
    ScreenInfo *screenInfo;          // [4]
    void *reserved;
    void **modTable;                 // the mod function table (75 slots)
};
static_assert(sizeof(EngineInfo) == 15 * sizeof(void *));
static_assert(offsetof(EngineInfo, screenInfo) == 12 * sizeof(void *));
static_assert(offsetof(EngineInfo, modTable) == 14 * sizeof(void *));

typedef void (*LinkGameLogicFunction)(EngineInfo *info);

// The function in slot Slot of the engine table, read by index.
template <int32 Slot> inline typename FunctionSlotType<Slot>::Type GetEngineFunction(const EngineInfo *info)
{
    static_assert(Slot >= 0 && Slot < FunctionSlotCount);
    return reinterpret_cast<typename FunctionSlotType<Slot>::Type>(reinterpret_cast<void *const *>(info->functionTable)[Slot]);
}

// The function in slot Slot of the API table, read by index.
template <int32 Slot> inline typename APISlotType<Slot>::Type GetAPIFunction(const EngineInfo *info)
{
    static_assert(Slot >= 0 && Slot < APISlotCount);
    return reinterpret_cast<typename APISlotType<Slot>::Type>(reinterpret_cast<void *const *>(info->APITable)[Slot]);
}

// ---- mods ----
//
// A mod logic library is built against this header alone, like game logic. It exports, under their
// plain (C) names:
//   extern "C" { ZELK_GAME_EXPORT_DATA ZelkGame::ModVersionInfo modInfo = ZelkGame::ModVersion; }
//   ZELK_GAME_EXPORT bool LinkModLogic(ZelkGame::EngineInfo *info, const char *modID);
//   ZELK_GAME_EXPORT void UnloadMod();                                              (optional)
// LinkModLogic reaches the engine through info->modTable (the mod function table, below) as well as
// the two tables game logic uses; returning false marks the mod inactive and drops what it registered.

#define ZELK_GAME_EXPORT_DATA __attribute__((visibility("default")))

// The version record a mod library exports as "modInfo".
struct ModVersionInfo {
    uint8 engineVer;
    uint8 gameVer;
    uint8 modLoaderVer;
};
static_assert(sizeof(ModVersionInfo) == 3);
constexpr ModVersionInfo ModVersion = { 3, 0, 2 };

typedef bool (*LinkModLogicFunction)(EngineInfo *info, const char *modID);

// The ids of the mod callback lists (AddModCallback) and the data each passes.
enum ModCallbackEvent : int32 {
    MODEVENT_ENGINE_STARTED = 0,  // null: the engine has started (again, after a mod reload)
    MODEVENT_STATIC_LOADED  = 1,  // the class's record: its static record was just loaded
    MODEVENT_STAGE_LOADED   = 2,  // null: every class's stageLoad ran, no entity was created yet
    MODEVENT_UPDATE         = 3,  // the processing mode as a number: 1 normal, 2 paused, 3 frozen
    MODEVENT_LATE_UPDATE    = 4,  // as MODEVENT_UPDATE
    MODEVENT_STATIC_UPDATE  = 5,  // as MODEVENT_UPDATE
    MODEVENT_DRAW_GROUP     = 6,  // the draw group number, 0-15
    MODEVENT_SCENE_LOADING  = 7,  // null: a scene folder starts loading
    MODEVENT_SHADER_LOAD    = 8,  // null: shaders loaded now become selectable
    MODEVENT_MEDIA_SKIP     = 9,  // the skip callback of the image or video showing (may be null)
    MODEVENT_LAYER_SCANLINE = 10, // the tile layer's scanline callback (may be null)
    MODEVENT_MAX            = 11,
};

// Which inherited class callback Super runs.
enum ModSuper : int32 {
    SUPER_UPDATE       = 0,
    SUPER_LATEUPDATE   = 1,
    SUPER_STATICUPDATE = 2,
    SUPER_DRAW         = 3,
    SUPER_CREATE       = 4,
    SUPER_STAGELOAD    = 5,
    SUPER_EDITORLOAD   = 6,
    SUPER_EDITORDRAW   = 7,
    SUPER_SERIALIZE    = 8,
};

// The engine tables the mod accessors hand out, read and written in place.

struct SpriteAnimationEntry;
struct SpriteAnimation {
    uint32 hash[4];
    SpriteFrame *frames;
    SpriteAnimationEntry *animations;
    uint16 animCount;
    uint8 scope;
};
static_assert(offsetof(SpriteAnimation, frames) == 16 && offsetof(SpriteAnimation, animCount) == 32);
static_assert(offsetof(SpriteAnimation, scope) == 34 && sizeof(SpriteAnimation) == 40);

// One 8-bit sprite sheet.
struct GFXSurface {
    uint32 hash[4];
    uint8 *pixels;
    int32 height;
    int32 width;
    int32 widthShift;
    uint8 scope;
};
static_assert(offsetof(GFXSurface, height) == 24 && offsetof(GFXSurface, scope) == 36);
static_assert(sizeof(GFXSurface) == 40);

// One row of the polygon filler: the span and the colour at each end.
struct ScanEdge {
    int32 start;
    int32 end;
    int32 startR;
    int32 endR;
    int32 startG;
    int32 endG;
    int32 startB;
    int32 endB;
};
static_assert(sizeof(ScanEdge) == 32);

struct CameraInfo {
    Vector2 *targetPos;
    Vector2 position;   // 16.16
    Vector2 offset;     // 16.16
    bool32 worldRelative;
};
static_assert(offsetof(CameraInfo, position) == 8 && offsetof(CameraInfo, worldRelative) == 24);
static_assert(sizeof(CameraInfo) == 32);

struct ShaderEntry {
    uint8 linear;
    char name[0x20];
    uint32 programID;
};
static_assert(offsetof(ShaderEntry, name) == 1 && offsetof(ShaderEntry, programID) == 36);
static_assert(sizeof(ShaderEntry) == 40);

struct ModelVertex;
struct ModelTexCoord;
struct Model {
    uint32 hash[4];
    ModelVertex *vertices;
    ModelTexCoord *texCoords;
    uint32 *colours;
    uint16 *indices;
    uint16 vertCount;
    uint16 indexCount;
    uint16 frameCount;
    uint8 flags;
    uint8 faceVertCount;
    uint8 scope;
};
static_assert(offsetof(Model, indices) == 40 && offsetof(Model, vertCount) == 48);
static_assert(offsetof(Model, scope) == 56 && sizeof(Model) == 64);

struct Scene3DVertex;
struct Scene3DFace;
struct Scene3D {
    uint32 hash[4];
    Scene3DVertex *vertices;
    Scene3DVertex *normals;
    Scene3DFace *faceBuffer;
    uint8 *faceVertCounts;
    int32 projectionX;
    int32 projectionY;
    int32 diffuseColor[3];
    int32 diffuseIntensity[3];
    int32 specularIntensity[3];
    uint16 vertLimit;
    uint16 vertexCount;
    uint16 faceCount;
    uint8 drawMode;
    uint8 scope;
};
static_assert(offsetof(Scene3D, projectionX) == 48 && offsetof(Scene3D, vertLimit) == 92);
static_assert(offsetof(Scene3D, scope) == 99 && sizeof(Scene3D) == 104);

// One sound-effect slot: mono float samples.
struct SfxInfo {
    uint32 hash[4];
    float *buffer;
    uint64 length;
    int32 playCount;
    uint8 maxConcurrentPlays;
    uint8 scope;
};
static_assert(offsetof(SfxInfo, length) == 24 && offsetof(SfxInfo, scope) == 37);
static_assert(sizeof(SfxInfo) == 40);

// One mixer channel. Change it only from the main thread, as the engine's own channel calls do.
struct ChannelInfo {
    float *samplePtr;
    float pan;
    float volume;
    int32 speed; // 16.16
    uint64 sampleLength;
    int32 bufferPos;
    int32 playIndex;
    int32 loop;
    int16 soundID; // -1 free
    uint8 priority;
    uint8 state;
};
static_assert(offsetof(ChannelInfo, sampleLength) == 24 && offsetof(ChannelInfo, soundID) == 44);
static_assert(offsetof(ChannelInfo, state) == 47 && sizeof(ChannelInfo) == 48);

// Slot numbers of the mod function table, for calls by index.
enum ModSlots : int32 {
#define ZELK_MOD(slot, name, result, parameters, function) ModSlot_##name = slot,
#include "ModTable.inc"
    ModSlotCount = 75,
};

// The mod function table by name: ModTable(info)->GetSettingsInteger("", "Coin:Sparkles", 4).
struct ModFunctions {
#define ZELK_MOD(slot, name, result, parameters, function) result (*name) parameters;
#include "ModTable.inc"
};
static_assert(sizeof(ModFunctions) == ModSlotCount * sizeof(void *));
#define ZELK_MOD(slot, name, result, parameters, function)                                                             \
    static_assert(offsetof(ModFunctions, name) == slot * sizeof(void *), "mod table slot " #slot " out of order");
#include "ModTable.inc"

// The function type of each mod slot, for calls by index: ModSlotType<ModSlot_Super>::Type.
template <int32 Slot> struct ModSlotType;
#define ZELK_MOD(slot, name, result, parameters, function)                                                             \
    template <> struct ModSlotType<slot> {                                                                             \
        typedef result(*Type) parameters;                                                                              \
    };
#include "ModTable.inc"

inline ModFunctions *ModTable(const EngineInfo *info) { return reinterpret_cast<ModFunctions *>(info->modTable); }

// The function in slot Slot of the mod table, read by index.
template <int32 Slot> inline typename ModSlotType<Slot>::Type GetModFunction(const EngineInfo *info)
{
    static_assert(Slot >= 0 && Slot < ModSlotCount);
    return reinterpret_cast<typename ModSlotType<Slot>::Type>(info->modTable[Slot]);
}

} // namespace ZelkGame
