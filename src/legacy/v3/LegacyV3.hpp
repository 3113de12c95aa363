#pragma once
// The v3 generation: its script tables, the records of its store, objects, players and machine
// registers that the stage and the script machine share (their state is StateV3.hpp's), the game
// configuration and its XML pass, the frame dispatch and the engine callback, and its parts of the
// shared presentation and stages (3D, bitmap font, frame, stage files, cameras and collision).

#include "core/Types.hpp"
#include "legacy/LegacyEngine.hpp"
#include "legacy/LegacyTypes.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/scripts/ScriptTableV3.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v3
{

// ---- script tables ----
// The opcode, variable and built-in alias counts are the table's own, counted from its rows.
#define LEGACY_V3_OPCODE_COUNT   (::Zelk::Legacy::v3::scriptTableCounts.opcodes)
#define LEGACY_V3_VARIABLE_COUNT (::Zelk::Legacy::v3::scriptTableCounts.variables)
#define LEGACY_V3_ALIAS_COUNT    (128)
#define LEGACY_V3_BUILTIN_ALIASES (::Zelk::Legacy::v3::scriptTableCounts.aliases)
#define LEGACY_V3_EVENT_COUNT    (4) // main, player interaction, draw, start-up

struct FunctionInfo {
    char name[0x20];
    int32 opcodeSize;
};
static_assert(sizeof(FunctionInfo) == 36);

struct ScriptAlias {
    char name[0x20];
    char value[0x20];
};
static_assert(sizeof(ScriptAlias) == 64);

extern const FunctionInfo functions[LEGACY_V3_OPCODE_COUNT];
// A reserved variable number has an empty name.
extern const char variableNames[LEGACY_V3_VARIABLE_COUNT][0x20];
// The aliases every v3 game starts with (the record's first LEGACY_V3_BUILTIN_ALIASES aliases).
extern const ScriptAlias builtinAliases[LEGACY_V3_BUILTIN_ALIASES];

// The opcode or variable number of a source word (legacy name matching), -1 when none; reserved
// variable numbers never resolve.
int32 FindOpcode(const char *name);
int32 FindVariable(const char *name);

// ---- script store ----
// The object scripts and functions of the v3 store and its generation record (see ScriptStore in
// LegacyScriptStore.hpp); the store is StateV3's.
struct ObjectScript {
    int32 frameCount;
    int32 spriteSheetID;
    ScriptEntryPoint eventMain;
    ScriptEntryPoint eventPlayerInteraction;
    ScriptEntryPoint eventDraw;
    ScriptEntryPoint eventStartup;
    int32 frameListOffset;
    AnimationFile *animationFile;
};
static_assert(offsetof(ObjectScript, eventMain) == 8);
static_assert(offsetof(ObjectScript, eventStartup) == 32);
static_assert(offsetof(ObjectScript, frameListOffset) == 40);
static_assert(offsetof(ObjectScript, animationFile) == 48);
static_assert(sizeof(ObjectScript) == 56);

struct ScriptFunction {
    char name[0x20];
    ScriptEntryPoint entryPoint;
};
static_assert(sizeof(ScriptFunction) == 40);

struct StoreGeneration {
    typedef v3::ObjectScript ObjectScript;
    typedef v3::ScriptFunction ScriptFunction;
    // A type's events in bytecode order, and the names that open them in a script.
    static constexpr ScriptEntryPoint ObjectScript::*events[] = { &ObjectScript::eventMain, &ObjectScript::eventPlayerInteraction,
                                                                  &ObjectScript::eventDraw, &ObjectScript::eventStartup };
    static constexpr const char *eventNames[] = { "subObjectMain", "subObjectPlayerInteraction", "subObjectDraw", "subObjectStartup" };
    static constexpr const char *name                = "v3";
    static constexpr const char *globalBytecode      = "Data/Scripts/Bytecode/GlobalCode.bin";
    static constexpr const char *stageBytecodeFolder = "Data/Scripts/Bytecode/"; // + the stage folder + ".bin"
    static constexpr bool foreachLoops               = false;
};

// The events of a type, in the order ObjectScript holds them, as ProcessScript numbers them.
enum ScriptEvents : uint8 {
    EVENT_MAIN               = 0,
    EVENT_PLAYER_INTERACTION = 1,
    EVENT_DRAW               = 2,
    EVENT_STARTUP            = 3,
};

// Empties the store, the aliases past the built-in ones, the sprite sheets and the animation data,
// rebinds both players to slots 0 and 1, and names type 0 "Blank Object".
void ClearScriptData();
// Appends "Data/Scripts/Bytecode/GlobalCode.bin" (isGlobal) or the current stage folder's file to the
// store, the events from type firstTypeID on, the functions from 0 on. A missing file changes nothing.
void LoadBytecode(int32 firstTypeID, bool32 isGlobal);
// Stores `name` without spaces as the name of type `type` and logs it.
void SetObjectTypeName(const char *name, int32 type);

// Compiles "Data/Scripts/" + path for type typeID (CompilerV3.cpp). A missing file compiles nothing;
// a compile error logs "SCRIPT ERROR: ..." in mode 4, sets the game mode 4 and leaves the store as the
// file found it.
void ParseScriptFile(char *path, int32 typeID);

// ---- objects, players and the machine ----
#define LEGACY_V3_ENTITY_COUNT (0x4A0) // 1184
#define LEGACY_V3_TEMPENTITY_START (0x420) // 1056: the temporary slots and the start-up scratch slot
#define LEGACY_V3_PLAYER_COUNT (2)

struct Entity {
    int32 xpos;
    int32 ypos;
    int32 values[8];
    int32 scale;
    int32 rotation;
    int32 animationTimer;
    int32 animationSpeed;
    uint8 type;
    uint8 propertyValue;
    uint8 state;
    uint8 priority;
    uint8 drawOrder;
    uint8 direction;
    uint8 inkEffect;
    uint8 alpha;
    uint8 animation;
    uint8 prevAnimation;
    uint8 frame;
};
static_assert(offsetof(Entity, scale) == 40);
static_assert(offsetof(Entity, type) == 56);
static_assert(offsetof(Entity, frame) == 66);
static_assert(sizeof(Entity) == 68);

// When an entity is active in a normal update (runs its events and joins its draw list), by its
// priority; the paused update runs PRIORITY_ACTIVE_PAUSED alone. The window is the screen's, widened
// by the object borders.
enum EntityPriorities : uint8 {
    PRIORITY_ACTIVE_BOUNDS        = 0, // inside the window on both axes
    PRIORITY_ACTIVE               = 1, // always
    PRIORITY_ACTIVE_PAUSED        = 2, // always, and in the paused update
    PRIORITY_ACTIVE_XBOUNDS       = 3, // inside the window horizontally
    PRIORITY_ACTIVE_BOUNDS_REMOVE = 4, // inside the window on both axes; outside it the entity is removed
    PRIORITY_INACTIVE             = 5, // never, nor at any priority above
};

struct Player {
    int32 entityNo;
    int32 xpos;
    int32 ypos;
    int32 xvelocity;
    int32 yvelocity;
    int32 speed;
    int32 screenXPos;
    int32 screenYPos;
    int32 angle;
    int32 timer;
    int32 lookPos;
    int32 values[8];
    uint8 collisionMode;
    uint8 skidding;
    uint8 pushing;
    uint8 collisionPlane;
    int8 controlMode;
    uint8 controlLock;
    int32 topSpeed;
    int32 acceleration;
    int32 deceleration;
    int32 airAcceleration;
    int32 airDeceleration;
    int32 gravityStrength;
    int32 jumpStrength;
    int32 jumpCap;
    int32 rollingAcceleration;
    int32 rollingDeceleration;
    uint8 visible;
    uint8 tileCollisions;
    uint8 objectInteraction;
    uint8 left;
    uint8 right;
    uint8 up;
    uint8 down;
    uint8 jumpPress;
    uint8 jumpHold;
    uint8 followPlayer1;
    uint8 trackScroll;
    uint8 gravity;
    uint8 water;
    uint8 flailing[3];
    AnimationFile *animationFile;
    Entity *entity;
};
static_assert(offsetof(Player, values) == 44);
static_assert(offsetof(Player, collisionMode) == 76);
static_assert(offsetof(Player, controlMode) == 80);
static_assert(offsetof(Player, topSpeed) == 84);
static_assert(offsetof(Player, visible) == 124);
static_assert(offsetof(Player, flailing) == 137);
static_assert(offsetof(Player, animationFile) == 144);
static_assert(offsetof(Player, entity) == 152);
static_assert(sizeof(Player) == 160);

// How a player's control flags are set (Player.ControlMode); any other value reads the controller.
enum PlayerControlModes {
    CONTROL_LEADER     = -1, // the scripts set them; with two players they are recorded for the follower
    CONTROL_CONTROLLER = 0,
    CONTROL_FOLLOWER   = 1, // replayed from the leader's recording
};

// The machine's registers; arrayPosition 2 is the temporary-object cursor.
#define LEGACY_V3_TEMPOBJECT_POS (2) // the arrayPosition entry scripts name TempObjectPos
struct ScriptEngine {
    int32 operands[10];
    int32 tempValue[8];
    int32 arrayPosition[3];
    int32 checkResult;
};
static_assert(sizeof(ScriptEngine) == 88);

// Runs one event (ScriptEvents) of the object in slot objectLoop.
void ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent);
// The machine keeps a decoded record of each instruction of the store's code it meets; whatever
// rewrites code below the store's end other than the compiler's and the loader's appending (the
// store's reset, a test writing words in place) has it forget them.
void ForgetDecodedScripts();
// Runs every type's start-up event once for a new stage on the scratch slot 1056, giving each type the
// script frames its event defines.
void ProcessStartupObjects();

// ---- players: control and the leader's recording ----
// The positions of the leader's recording (StateV3) a following player replays.
#define LEGACY_V3_LEADER_POSITIONS (16)
// The bytes of the machine's string-operand buffer, with its terminator.
#define LEGACY_V3_SCRIPTTEXT_SIZE (0x100)
// The control pass of one player (ProcessPlayerControl opcode).
void ProcessPlayerControl(Player *player);

// The collision entry points of the script machine: the players against the stage's tiles
// (CollisionV3Paths.cpp), the current object against the tiles (CollisionV3.cpp) and the current
// object against the current player (CollisionV3Boxes.cpp). Each reports through checkResult.
void ProcessPlayerTileCollisions(Player *player);
void ObjectFloorCollision(int32 xOffset, int32 yOffset, int32 plane);
void ObjectLWallCollision(int32 xOffset, int32 yOffset, int32 plane);
void ObjectRoofCollision(int32 xOffset, int32 yOffset, int32 plane);
void ObjectRWallCollision(int32 xOffset, int32 yOffset, int32 plane);
void ObjectFloorGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectLWallGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectRoofGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectRWallGrip(int32 xOffset, int32 yOffset, int32 plane);
void ObjectEntityGrip(int32 flag, int32 direction, int32 type);
void TouchCollision(int32 left, int32 top, int32 right, int32 bottom);
void EnemyCollision(int32 left, int32 top, int32 right, int32 bottom);
void BoxCollision(int32 left, int32 top, int32 right, int32 bottom);
void BoxCollision2(int32 left, int32 top, int32 right, int32 bottom);
void BoxCollision3(int32 left, int32 top, int32 right, int32 bottom);
void PlatformCollision(int32 left, int32 top, int32 right, int32 bottom);

// PlayerObjectCollision's box tests by the kind the script names (C_TOUCH, C_BOX, C_BOX2 and
// C_PLATFORM to the scripts); touch and enemy tests take the box in pixels, the others in 16.16.
enum PlayerCollisionKinds {
    PLAYER_COLLISION_TOUCH      = 0,
    PLAYER_COLLISION_BOX        = 1,
    PLAYER_COLLISION_BOX2       = 2,
    PLAYER_COLLISION_PLATFORM   = 3,
    PLAYER_COLLISION_BOX3       = 4,
    PLAYER_COLLISION_ENEMY      = 5,
    PLAYER_COLLISION_KIND_COUNT = 6,
};
// The entry points the collision opcodes call through StateV3's tables, by kind.
typedef void (*BoxCollisionTest)(int32 left, int32 top, int32 right, int32 bottom);
typedef void (*TileCollisionTest)(int32 a, int32 b, int32 c);

// ---- collision records ----
// The working sensors of StateV3, and the boxes BoxCollision3 remembers there for ObjectEntityGrip:
// the box sides in pixels relative to the owner's position. An entry with entityNo -1 is empty.
#define LEGACY_V3_SENSOR_COUNT (6)
struct CollisionStore {
    int32 entityNo;
    int8 type;
    int32 left;
    int32 right;
    int32 top;
    int32 bottom;
};
static_assert(offsetof(CollisionStore, left) == 8);
static_assert(sizeof(CollisionStore) == 24);
#define LEGACY_V3_COLLISIONSTORE_COUNT (2)

// ---- sound-effect names ----
// The names of each group of sound effects (StateV3) by number within the group.
#define LEGACY_SFX_COUNT (0x100)

// Names sound effect `sfxID` of its group after the file name in `sfxName`: the text after the first
// "/" or "\" up to the next ".", without spaces; a path without a folder gives an empty name.
void SetSfxName(const char *sfxName, int32 sfxID, bool32 global);

// ---- game configuration ----
// Reads the v3 GameConfig.bin at `filepath` and the mods' Game.xml: 1 when the file was read, 0 when
// it could not be opened (the title is then "Vantor-Engine" and nothing else is loaded).
bool32 LoadGameConfig(const char *filepath);
// The mods' Game.xml of a v3 game: only the palettes, or everything else; sound effects are named
// after their paths.
void LoadGameXMLV3(bool32 palettesOnly);

// ---- frame, callback, achievements ----
void ProcessEngine();

// The stage loop's states (Stage.State): a Start press turns running into paused and back, and the
// single-step states run one update when asked.
enum StageStates {
    V3STAGE_LOAD        = LEGACY_STAGE_LOAD,
    V3STAGE_RUNNING     = LEGACY_STAGE_RUNNING,
    V3STAGE_PAUSED      = LEGACY_STAGE_PAUSED,
    V3STAGE_STEP_RUN    = LEGACY_STAGE_RUNNING | LEGACY_STAGE_STEP_FLAG,
    V3STAGE_STEP_PAUSED = LEGACY_STAGE_PAUSED | LEGACY_STAGE_STEP_FLAG,
};

void InitFirstStage();
void ProcessStage();
// The skip test of videos a v3 script starts: A, B or Start pressed this frame on the combined slot.
bool32 VideoSkipCB();
// The v3 script's engine callback: a numbered notification, logged, some with an effect.
void VantorEngineCallback(int32 callbackID);
// Both only log.
void SetAchievement(int32 achievementID, int32 status);
void SetLeaderboard(int32 leaderboardID, int32 score);

// ---- 3D (Draw3DV3.cpp): the pipeline over StateV3's scene ----
void MatrixRotateX(Matrix *matrix, int32 angle);
void MatrixRotateY(Matrix *matrix, int32 angle);
void MatrixRotateZ(Matrix *matrix, int32 angle);
void MatrixRotateXYZ(Matrix *matrix, int32 angleX, int32 angleY, int32 angleZ);
// matFinal = matWorld x matView; the first vertexCount vertices into vertexBufferT (x, y, z only).
void TransformVertexBuffer();
// Vertices start .. end - 1 transformed in place; start == end transforms vertex start alone.
void TransformVerticies(Matrix *matrix, int32 startIndex, int32 endIndex);
void Sort3DDrawList();
// The sorted faces by flag 0-3 (see DrawScene in Legacy3D.hpp); other flags draw nothing.
void Draw3DScene(int32 sheetID);

// ---- text menus: the bitmap font and text files (TextMenuV3.cpp) ----
// One glyph of the bitmap font: the character it stands for, its sheet rectangle, the offset of its
// top-left from the pen and the pen's advance.
struct FontCharacter {
    int32 id;
    int16 srcX;
    int16 srcY;
    int16 width;
    int16 height;
    int16 pivotX;
    int16 pivotY;
    int16 xAdvance;
};
static_assert(offsetof(FontCharacter, srcX) == 4);
static_assert(offsetof(FontCharacter, xAdvance) == 16);
static_assert(sizeof(FontCharacter) == 20);

#define LEGACY_FONTCHAR_COUNT (0x400) // the glyphs of StateV3's font

// Replaces the menu's rows with a text file (UTF-16 little-endian after a first byte 0xFF, else one
// character per byte; CR ends a row, LF is dropped). With mapFlag set each character becomes the
// index of the first glyph standing for it (0 when none does). A file that cannot be opened leaves
// the menu as it was.
void LoadTextFile(TextMenu *menu, const char *filePath, uint8 mapFlag);
// Reads the 20-byte glyph records of a font file into the glyph table from entry 0 on (at most
// 1024); entries past the last record keep theirs.
void LoadFontFile(const char *filePath);
// Rows firstRow onward (rowCount of them, all the rest when negative) in the bitmap font, their
// characters glyph indices: each glyph scaled (512 = 1.0) about the pen, the pen advancing by the
// glyph's advance times the scale and rows spacing times the scale apart. An index past the glyph
// table draws nothing.
void DrawBitmapText(TextMenu *menu, int32 x, int32 y, int32 scale, int32 spacing, int32 firstRow, int32 rowCount);

// ---- sound effects (AudioV3.cpp) ----
// The channel a sound effect has just started on takes the loop and the pan (see
// SetChannelSfxAttributes in LegacyAudio.hpp).
void SetSfxAttributes(int32 channel, int32 loop, int8 pan);

// ---- the frame (FrameV3.cpp) ----
// The frame steps the v3 stage frame and draw lists call unless a test puts recording steps in
// StateV3's.
extern const FrameSteps defaultFrameSteps;

// The stage frame with the layer mid point at 3: water line; list 0, slot 0, list 1, slot 1, list 2,
// slot 2, lists 3 and 4, slot 3, lists 5, 7 and 6; the fade while fadeMode is above 0; the overlays.
void DrawStageGFX();
// The draw event of each listed entity of a non-zero type whose draw event has code; the list's
// size is taken once.
void DrawObjectList(int32 list);
// Hitboxes while showHitboxes bit 0 is set, the eight palette banks while engine.showPalettes is.
void DrawDebugOverlays();
// The entity's current frame with its pivot at frame position (x, y), flipped by its direction or
// turned by its rotation as the animation's rotation style says. An object type without an
// animation file, or an animation or frame past the tables, draws nothing.
void DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y);
// One update of the entity's animation timer and frame (StepObjectAnimation in LegacyAnimation.hpp).
void ProcessObjectAnimation(ObjectScript *objectScript, Entity *entity);

// ---- the stage: its loop steps and script steps, files and cameras ----
// The steps the v3 stage loop and stage load call unless a test puts recording steps in StateV3's
// (StageV3.cpp, StageFilesV3.cpp).
extern const StageLoopSteps defaultStageLoopSteps;
extern const StageScriptSteps defaultStageScriptSteps;

void LoadStageFiles();
void LoadActLayout();
void LoadStageBackground();
void HandleCameras();

void SetPlayerScreenPosition(Player *player);
void SetPlayerScreenPositionTovelStyle(Player *player);
void SetPlayerHLockedScreenPosition(Player *player);
void SetPlayerLockedScreenPosition(Player *player);

// The object passes of an update (ObjectsV3.cpp).
void ProcessObjects();
void ProcessPausedObjects();

// ---- the engine frame (LegacyV3.cpp) ----
// The steps the v3 frame dispatch calls unless a test puts recording steps in StateV3's.
extern const LegacyFrameSteps defaultLegacyFrameSteps;

} // namespace v3
} // namespace Legacy
} // namespace Zelk
