#pragma once
// The v3 generation's state in one record: its script store and aliases, its objects, players and
// machine registers, the leader's recording, its sound-effect names, its frame, its presentation
// (frame steps, 3D scene, bitmap font) and its stage (loop and script steps, camera, collision).

#include "core/Types.hpp"
#include "legacy/LegacyEngine.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyCollision.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v3
{

struct StateV3 {
    // ---- scripts ----
    // The built-in aliases, then those the scripts declare.
    ScriptAlias aliases[LEGACY_V3_ALIAS_COUNT];
    int32 aliasCount = LEGACY_V3_BUILTIN_ALIASES;
    ScriptStore<StoreGeneration> scriptStore;

    // ---- objects, players and the machine ----
    Entity objectEntityList[LEGACY_V3_ENTITY_COUNT];
    Player playerList[LEGACY_V3_PLAYER_COUNT];
    ScriptEngine scriptEng;
    // The slot whose script runs, the player the Player variables name, how many players take part.
    int32 objectLoop        = 0;
    int32 activePlayer      = 0;
    int32 activePlayerCount = 1;
    int32 curObjectType     = 0;
    // The most recent string operand of the machine, zero-terminated.
    char scriptText[LEGACY_V3_SCRIPTTEXT_SIZE];
    // The notification the scripts read as Engine.Message.
    int32 engineMessage = 0;
    // The machine's records of the store's code (MachineV3.cpp).
    DecodedCode decodedCode;
    // The collision entry points the collision opcodes call, by kind: PlayerObjectCollision's box
    // tests, ObjectTileCollision's sides (0 floor, 1 left wall, 2 right wall, 3 roof) and
    // ObjectTileGrip's (the same and 4 entity). They are the collision module's functions, or
    // recording stand-ins in tests.
    BoxCollisionTest playerObjectCollisions[PLAYER_COLLISION_KIND_COUNT] = { TouchCollision,    BoxCollision,  BoxCollision2,
                                                                             PlatformCollision, BoxCollision3, EnemyCollision };
    TileCollisionTest objectTileCollisions[4] = { ObjectFloorCollision, ObjectLWallCollision, ObjectRWallCollision, ObjectRoofCollision };
    TileCollisionTest objectTileGrips[5]      = { ObjectFloorGrip, ObjectLWallGrip, ObjectRWallGrip, ObjectRoofGrip, ObjectEntityGrip };

    // ---- players: the leader's recording ----
    // The leader's control flags of the last 16 recordings (newest in bit 0) and a ring of its
    // integer positions: a following player takes the oldest flags and the position 14 recordings
    // back. They carry over from stage to stage.
    uint16 upBuffer        = 0;
    uint16 downBuffer      = 0;
    uint16 leftBuffer      = 0;
    uint16 rightBuffer     = 0;
    uint16 jumpPressBuffer = 0;
    uint16 jumpHoldBuffer  = 0;
    int16 leaderPositionBufferX[LEGACY_V3_LEADER_POSITIONS];
    int16 leaderPositionBufferY[LEGACY_V3_LEADER_POSITIONS];
    uint8 nextLeaderPosID = 1; // the ring entry written next
    uint8 lastLeaderPosID = 0; // the ring entry a follower reads

    // ---- sound-effect names ----
    // Names of the game-wide and of the stage sound effects, by number within their group, as the
    // script compiler looks them up.
    char globalSfxNames[LEGACY_SFX_COUNT][0x40];
    char stageSfxNames[LEGACY_SFX_COUNT][0x40];

    // ---- the frame ----
    // The playable character the stage loads with (the developer menu's player page sets it).
    int32 playerListPos = 0;
    // The steps the v3 frame dispatch, stage frame and draw lists call; tests put recording steps in
    // their place.
    LegacyFrameSteps legacyFrameSteps = defaultLegacyFrameSteps;
    FrameSteps frameSteps             = defaultFrameSteps;

    // ---- presentation ----
    Scene3D scene3D;
    FontCharacter fontCharacterList[LEGACY_FONTCHAR_COUNT];

    // ---- the stage ----
    // The steps the v3 stage loop and stage load call; tests put recording steps in their place.
    StageLoopSteps stageLoopSteps     = defaultStageLoopSteps;
    StageScriptSteps stageScriptSteps = defaultStageScriptSteps;
    // Whether the stage loads the game-wide objects first, and how many there are.
    int32 loadGlobalScripts = 0;
    int32 globalObjCount    = 0;
    // The camera's scroll window and vertical follow.
    int32 xScrollA       = 0;
    int32 xScrollB       = 424; // the legacy screen width before the first screen is sized
    int32 yScrollA       = 0;
    int32 yScrollB       = LEGACY_SCREEN_YSIZE;
    int32 yScrollMove    = 0;
    int32 cameraLag      = 0;
    int32 cameraLagStyle = 0;

    // ---- collision ----
    // The working sensors of path grip and air collision; sensor 4 holds the player centre.
    CollisionSensor sensors[LEGACY_V3_SENSOR_COUNT];
    // The body box of the current collision mode, in pixels from the player centre.
    int32 collisionLeft   = 0;
    int32 collisionTop    = 0;
    int32 collisionRight  = 0;
    int32 collisionBottom = 0;
    // The boxes the player was pushed against sideways by BoxCollision3, for ObjectEntityGrip; both
    // empty at program start.
    CollisionStore collisionStorage[LEGACY_V3_COLLISIONSTORE_COUNT] = { { -1, -1, 0, 0, 0, 0 }, { -1, -1, 0, 0, 0, 0 } };

    StateV3();
};

extern StateV3 state;

} // namespace v3
} // namespace Legacy
} // namespace Zelk
