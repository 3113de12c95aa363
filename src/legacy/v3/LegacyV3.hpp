#pragma once

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/scripts/ScriptTableV3.hpp"
// The v3 generation: its script tables and store, the object and player records the stage and the
// script machine share, the game configuration and its XML pass, the frame dispatch and the engine
// callback.

namespace Zelk
{
namespace Legacy
{
namespace v3
{

// ---- script tables ----
#define LEGACY_V3_OPCODE_COUNT   (135)
#define LEGACY_V3_VARIABLE_COUNT (229)
#define LEGACY_V3_ALIAS_COUNT    (128)
#define LEGACY_V3_BUILTIN_ALIASES (32)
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
extern ScriptAlias aliases[LEGACY_V3_ALIAS_COUNT];
extern int32 aliasCount;

// The opcode or variable number of a source word (legacy name matching), -1 when none; reserved
// variable numbers never resolve.
int32 FindOpcode(const char *name);
int32 FindVariable(const char *name);

// ---- script store ----
// The records and `scriptStore` are described in LegacyScriptStore.hpp.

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

extern Entity objectEntityList[LEGACY_V3_ENTITY_COUNT];
extern Player playerList[LEGACY_V3_PLAYER_COUNT];
extern ScriptEngine scriptEng;
// The slot whose script runs, the player the Player variables name, how many players take part.
extern int32 objectLoop;
extern int32 activePlayer;
extern int32 activePlayerCount;
extern int32 curObjectType;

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
// The leader's control flags of the last 16 recordings (newest in bit 0) and a ring of its integer
// positions: a following player takes the oldest flags and the position 14 recordings back. They
// carry over from stage to stage.
#define LEGACY_V3_LEADER_POSITIONS (16)
extern uint16 upBuffer;
extern uint16 downBuffer;
extern uint16 leftBuffer;
extern uint16 rightBuffer;
extern uint16 jumpPressBuffer;
extern uint16 jumpHoldBuffer;
extern int16 leaderPositionBufferX[LEGACY_V3_LEADER_POSITIONS];
extern int16 leaderPositionBufferY[LEGACY_V3_LEADER_POSITIONS];
extern uint8 nextLeaderPosID; // the ring entry written next
extern uint8 lastLeaderPosID; // the ring entry a follower reads

// The most recent string operand of the machine, zero-terminated.
#define LEGACY_V3_SCRIPTTEXT_SIZE (0x100)
extern char scriptText[LEGACY_V3_SCRIPTTEXT_SIZE];
// The notification the scripts read as Engine.Message.
extern int32 engineMessage;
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

// ---- sound-effect names ----
// Names of the game-wide and of the stage sound effects, by number within their group, as the script
// compiler looks them up.
#define LEGACY_SFX_COUNT (0x100)
extern char globalSfxNames[LEGACY_SFX_COUNT][0x40];
extern char stageSfxNames[LEGACY_SFX_COUNT][0x40];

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
// The playable character the stage loads with (the developer menu's player page sets it).
extern int32 playerListPos;

// The stage loop's states (Stage.State): a Start press turns running into paused and back, and the
// single-step states run one update when asked.
enum StageStates {
    V3STAGE_LOAD        = 0,
    V3STAGE_RUNNING     = 1,
    V3STAGE_PAUSED      = 2,
    V3STAGE_STEP_RUN    = 9,
    V3STAGE_STEP_PAUSED = 10,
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

} // namespace v3
} // namespace Legacy
} // namespace Zelk
