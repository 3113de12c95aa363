#pragma once
// The v4 generation: its script tables, the records of its store, entities, type groups and machine
// registers that the stage and the script machine share (their state is StateV4.hpp's), the game
// configuration with the native-function registrations, the machine, the object passes and the
// frame dispatch, and its parts of the shared presentation and stages (3D, frame, stage files,
// cameras and collision).

#include "core/Types.hpp"
#include "legacy/LegacyEngine.hpp"
#include "legacy/LegacyTypes.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v4
{

// ---- script tables ----
// The opcode, variable and built-in value counts are the table's own, counted from its rows.
#define LEGACY_V4_OPCODE_COUNT   (::Zelk::Legacy::v4::scriptTableCounts.opcodes)
#define LEGACY_V4_VARIABLE_COUNT (::Zelk::Legacy::v4::scriptTableCounts.variables)
#define LEGACY_V4_VALUE_COUNT    (513)
#define LEGACY_V4_BUILTIN_VALUES (::Zelk::Legacy::v4::scriptTableCounts.values)
#define LEGACY_V4_EVENT_COUNT    (3) // update, draw, start-up

// The events of an object type, as ProcessScript numbers them.
enum ScriptEvents : uint8 {
    EVENT_UPDATE  = 0,
    EVENT_DRAW    = 1,
    EVENT_STARTUP = 2,
};

struct FunctionInfo {
    char name[0x30];
    int32 opcodeSize;
};
static_assert(sizeof(FunctionInfo) == 52);

// `access`: 1 public, 2 private (dropped when the next script file is compiled). `type` is not read.
struct ScriptVariableInfo {
    uint8 type;
    uint8 access;
    char name[0x20];
    char value[0x20];
};
static_assert(sizeof(ScriptVariableInfo) == 66);

extern const FunctionInfo functions[LEGACY_V4_OPCODE_COUNT];
// A reserved variable number has an empty name.
extern const char variableNames[LEGACY_V4_VARIABLE_COUNT][0x20];
// The values every v4 game starts with (the record's first LEGACY_V4_BUILTIN_VALUES values).
extern const ScriptVariableInfo builtinValues[LEGACY_V4_BUILTIN_VALUES];

// The opcode or variable number of a source word (legacy name matching), -1 when none; reserved
// variable numbers never resolve.
int32 FindOpcode(const char *name);
int32 FindVariable(const char *name);

// ---- script store ----
// The object scripts and functions of the v4 store and its generation record (see ScriptStore in
// LegacyScriptStore.hpp); the store is StateV4's.
struct ObjectScript {
    int32 frameCount;
    int32 spriteSheetID;
    ScriptEntryPoint eventUpdate;
    ScriptEntryPoint eventDraw;
    ScriptEntryPoint eventStartup;
    int32 frameListOffset;
    AnimationFile *animationFile;
};
static_assert(offsetof(ObjectScript, eventUpdate) == 8);
static_assert(offsetof(ObjectScript, eventStartup) == 24);
static_assert(offsetof(ObjectScript, frameListOffset) == 32);
static_assert(offsetof(ObjectScript, animationFile) == 40);
static_assert(sizeof(ObjectScript) == 48);

// `access`: 1 public, 2 private.
struct ScriptFunction {
    uint8 access;
    char name[0x20];
    ScriptEntryPoint entryPoint;
};
static_assert(offsetof(ScriptFunction, name) == 1);
static_assert(offsetof(ScriptFunction, entryPoint) == 36);
static_assert(sizeof(ScriptFunction) == 44);

struct StoreGeneration {
    typedef v4::ObjectScript ObjectScript;
    typedef v4::ScriptFunction ScriptFunction;
    static constexpr ScriptEntryPoint ObjectScript::*events[] = { &ObjectScript::eventUpdate, &ObjectScript::eventDraw, &ObjectScript::eventStartup };
    static constexpr const char *eventNames[]                 = { "eventObjectUpdate", "eventObjectDraw", "eventObjectStartup" };
    static constexpr const char *name                         = "v4";
    static constexpr const char *globalBytecode               = "Bytecode/GlobalCode.bin";
    static constexpr const char *stageBytecodeFolder          = "Bytecode/";
    static constexpr bool foreachLoops                        = true;
};

// Empties the store, the script values past the built-in ones, the animation data and the stage
// sound-effect names, and names type 0 "Blank Object".
void ClearScriptData();
// Appends "Bytecode/GlobalCode.bin" (isGlobal) or the current stage folder's file to the store, the
// events from type firstTypeID on, the functions from 0 on. A missing file changes nothing.
void LoadBytecode(int32 firstTypeID, bool32 isGlobal);
// Stores `name` without spaces as the name of type `type` and logs it.
void SetObjectTypeName(const char *name, int32 type);

// Compiles "Data/Scripts/" + path for type typeID (CompilerV4.cpp). A missing file compiles nothing;
// a compile error logs "SCRIPT ERROR: ..." in mode 4, sets the game mode 4 and leaves the store as the
// file found it.
void ParseScriptFile(char *path, int32 typeID);

// ---- entities, type groups and the machine ----
#define LEGACY_V4_ENTITY_COUNT (0x940)     // 2368: the stage slots, the temporary slots, a second bank
#define LEGACY_V4_ACTIVE_ENTITIES (0x4A0)  // 1184: the slots the object passes process
#define LEGACY_V4_TEMPENTITY_START (0x420) // 1056
#define LEGACY_V4_TYPEGROUP_COUNT (0x103)  // 259: all interacting, one per type, three extra groups

// The activity rules of Entity::priority: when the running, frozen and two-screen passes run and draw
// an entity. The window is the screen's (the boxes around entities 0 and 1 with two screens).
enum ObjectPriorities : uint8 {
    PRIORITY_ON_SCREEN          = 0, // inside the window on both axes
    PRIORITY_ALWAYS             = 1,
    PRIORITY_ALWAYS_PAUSED      = 2, // always, and the only one the paused and frozen passes run
    PRIORITY_ON_SCREEN_X        = 3, // inside the window on x
    PRIORITY_ON_SCREEN_X_REMOVE = 4, // inside the window on x; outside it the entity is removed
    PRIORITY_NEVER              = 5,
    PRIORITY_ON_SCREEN_SMALL    = 6, // inside the small window on both axes
    PRIORITY_ALWAYS_SMALL       = 7, // always; out of bounds by the small window
};

#define LEGACY_V4_ENTITY_VALUES (48) // object.value0-47

struct Entity {
    int32 xpos;
    int32 ypos;
    int32 xvel;
    int32 yvel;
    int32 speed;
    int32 values[LEGACY_V4_ENTITY_VALUES];
    int32 state;
    int32 angle;
    int32 scale;
    int32 rotation;
    int32 alpha;
    int32 animationTimer;
    int32 animationSpeed;
    int32 lookPosX;
    int32 lookPosY;
    uint16 groupID;
    uint8 type;
    uint8 propertyValue;
    uint8 priority;
    uint8 drawOrder;
    uint8 direction;
    uint8 inkEffect;
    uint8 animation;
    uint8 prevAnimation;
    uint8 frame;
    uint8 collisionMode;
    uint8 collisionPlane;
    int8 controlMode;
    uint8 controlLock;
    uint8 pushing;
    uint8 visible;
    uint8 tileCollisions;
    uint8 objectInteractions;
    uint8 gravity;
    uint8 left;
    uint8 right;
    uint8 up;
    uint8 down;
    uint8 jumpPress;
    uint8 jumpHold;
    uint8 scrollTracking;
    uint8 floorSensors[5];
};
static_assert(offsetof(Entity, values) == 20);
static_assert(offsetof(Entity, state) == 212);
static_assert(offsetof(Entity, groupID) == 248);
static_assert(offsetof(Entity, type) == 250);
static_assert(offsetof(Entity, controlMode) == 261);
static_assert(offsetof(Entity, floorSensors) == 275);
static_assert(sizeof(Entity) == 280);

struct TypeGroupList {
    int32 entityRefs[LEGACY_V4_ACTIVE_ENTITIES];
    int32 listSize;
};
static_assert(sizeof(TypeGroupList) == 4740);

// The machine's registers; arrayPosition 8 is the temporary-object cursor.
#define LEGACY_V4_TEMPOBJECT_POS (8) // the arrayPosition entry scripts name tempObjectPos
struct ScriptEngine {
    int32 operands[16];
    int32 tempValue[8];
    int32 arrayPosition[9];
    int32 checkResult;
};
static_assert(sizeof(ScriptEngine) == 136);

// The stage loop's states, the values of stage.state.
enum StageStates {
    V4STAGE_LOAD    = LEGACY_STAGE_LOAD,
    V4STAGE_RUNNING = LEGACY_STAGE_RUNNING,
    V4STAGE_PAUSED  = LEGACY_STAGE_PAUSED,
    V4STAGE_FROZEN  = LEGACY_STAGE_FROZEN,
    V4STAGE_2P      = LEGACY_STAGE_2P,
    V4STAGE_STEP    = LEGACY_STAGE_STEP_FLAG, // added to 1-4: the single-step states
};

// Runs one event (ScriptEvents) of the entity in slot objectEntityPos, from the code
// and jump-table starts of its entry point, to its end or to the instruction budget.
void ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent);

// The machine keeps a decoded record of each instruction of the store's code it meets; whatever
// rewrites code below the store's end other than the compiler's and the loader's appending (the
// store's reset, a test writing words in place) has it forget them.
void ForgetDecodedScripts();

// Runs every type's start-up event once for a new stage, on the scratch slot 1056, and records the
// script frames each type appends.
void ProcessStartupObjects();

// ---- native functions ----
// One signature for every native function: up to four int pointers, any of them null when the calling
// opcode binds fewer; a string operand arrives as `text` in place of the second pointer.
typedef void (*NativeFunction)(int32 *param1, int32 *param2, int32 *param3, int32 *param4, const char *text);

#define LEGACY_NATIVEFUNCTION_COUNT (48) // the entries of StateV4's table

// Fills the table with the engine's native functions in their fixed order; each number goes into the
// script global of the function's name when the game declares one.
void RegisterNativeFunctions();

#define LEGACY_NATIVE(name, function) void function(int32 *param1, int32 *param2, int32 *param3, int32 *param4, const char *text);
#include "legacy/v4/scripts/NativesV4.inc"

// ---- sound-effect names ----
// The sound effects StateV4 names, by slot.
#define LEGACY_V4_SFX_COUNT (0x100)

// Names sound-effect slot `sfxID`: `sfxName` without its spaces.
void SetSfxName(const char *sfxName, int32 sfxID);

// ---- game configuration ----
// Reads the v4 GameConfig.bin at `filepath` and the mods' Game.xml, then registers the native
// functions (also when the file is missing): 1 when the file was read, else 0.
bool32 LoadGameConfig(const char *filepath);
// The mods' Game.xml of a v4 game: only the palettes, or everything else; sound effects are named by
// their `name` attribute.
void LoadGameXMLV4(bool32 palettesOnly);

// ---- the machine, the object passes and the collision entry points ----
// The bytes of the machine's string-operand buffer, with its terminator.
#define LEGACY_V4_SCRIPTTEXT_SIZE (0x4000)

// One update of the objects in the running, paused, frozen and two-screen stage states.
void ProcessObjects();
void ProcessPausedObjects();
void ProcessFrozenObjects();
void Process2PObjects();
// The entity's input fields from the controller entry its controlMode (0-3) selects.
void ProcessObjectControl(Entity *entity);

// The working sensors of StateV4.
#define LEGACY_V4_SENSOR_COUNT (7)
// Tile movement of one entity (CollisionV4Paths.cpp).
void ProcessTileCollisions(Entity *entity);
// Box tests of entity e2 against e1 (CollisionV4Boxes.cpp); results in checkResult.
void TouchCollision(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2);
void BoxCollision(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2);
void BoxCollision2(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2);
void PlatformCollision(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2);
// The current object against the stage's tiles at its position plus the offsets, in plane `plane`.
void ObjectFloorCollision(int32 xOffset, int32 yOffset, int32 plane);
void ObjectLWallCollision(int32 xOffset, int32 yOffset, int32 plane);
void ObjectRWallCollision(int32 xOffset, int32 yOffset, int32 plane);
void ObjectRoofCollision(int32 xOffset, int32 yOffset, int32 plane);
void ObjectFloorGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectLWallGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectRWallGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectRoofGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectLEntityGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectREntityGrip(int32 xOffset, int32 yOffset, int32 plane);

// ---- frame ----
void ProcessEngine();

void InitFirstStage();
void ProcessStage();

// ---- 3D (Draw3DV4.cpp): the pipeline over StateV4's scene, with the object types' script frames ----
void MatrixRotateX(Matrix *matrix, int32 angle);
void MatrixRotateY(Matrix *matrix, int32 angle);
void MatrixRotateZ(Matrix *matrix, int32 angle);
void MatrixRotateXYZ(Matrix *matrix, int16 angleX, int16 angleY, int16 angleZ);
void MatrixInverse(Matrix *matrix);
void TransformVertexBuffer();
// Vertices start .. end - 1 transformed in place; nothing when start >= end.
void TransformVertices(Matrix *matrix, int32 startIndex, int32 endIndex);
void Sort3DDrawList();
// The sorted faces by the v4 rules (see DrawScene in Legacy3D.hpp).
void Draw3DScene(int32 sheetID);

// ---- text menus (TextMenuV4.cpp) ----
// Replaces the menu's rows with a text file of one character per byte (CR ends a row, LF is
// dropped); a file that cannot be opened leaves the menu as it was.
void LoadTextFile(TextMenu *menu, const char *filePath);

// ---- music and sound effects (AudioV4.cpp) ----
// Every channel playing sound effect `sfx` takes the loop and the pan.
void SetSfxAttributes(int32 sfx, int32 loop, int8 pan);
// A new looping piece on `track`, started at ratio / 10000 of the position the music had reached.
// An empty name stops the music.
void SwapMusicTrack(const char *name, uint8 track, uint32 loopPoint, uint32 ratio);

// ---- the frame (FrameV4.cpp) ----
// The frame steps the v4 stage frame and draw lists call unless a test puts recording steps in
// StateV4's.
extern const FrameSteps defaultFrameSteps;

// The stage frame by tLayerMidPoint: water line, then at most 2, lists 0-4 with slots 0 and 1 after
// lists 0 and 1 and slot 2 after list 4; 3-5, slot 2 after list 2 instead; then, while
// tLayerMidPoint is still at most 5, slot 3 and lists 5, 7 and 6; 6 and above, no layer and no list.
// Then the fade and the overlays.
void DrawStageGFX();
// As v3, with the list's size read before every entry: entries a draw event appends are drawn in the
// same pass (up to the list's capacity).
void DrawObjectList(int32 list);
// The entity's current animation frame at screen position x, y.
void DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y);
void DrawDebugOverlays();
// One update of the entity's animation timer and frame (StepObjectAnimation in LegacyAnimation.hpp).
void ProcessObjectAnimation(ObjectScript *objectScript, Entity *entity);

// ---- the stage: its loop steps and script steps, files and cameras ----
// The steps the v4 stage loop and stage load call unless a test puts recording steps in StateV4's
// (StageV4.cpp, StageFilesV4.cpp).
extern const StageLoopSteps defaultStageLoopSteps;
extern const StageScriptSteps defaultStageScriptSteps;

void LoadStageFiles();
void LoadActLayout();
void LoadStageBackground();
// The camera of the current screen (screens past the two cameras have none) runs its style on its
// target entity.
void HandleCameras();

void SetPlayerScreenPosition(Entity *target);
void SetPlayerScreenPositionTovelStyle(Entity *target);
void SetPlayerHLockedScreenPosition(Entity *target);
void SetPlayerScreenPositionFixed(Entity *target);
void SetPlayerScreenPositionStatic(Entity *target);
void SetPlayerLockedScreenPosition(Entity *target);

// ---- the engine frame (LegacyV4.cpp) ----
// The steps the v4 frame dispatch calls unless a test puts recording steps in StateV4's.
extern const LegacyFrameSteps defaultLegacyFrameSteps;

} // namespace v4
} // namespace Legacy
} // namespace Zelk
