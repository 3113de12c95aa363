#pragma once
// The v4 generation's state in one record: its script store and script values, its entities, type
// groups and machine registers, its native functions and sound-effect names, its frame, its
// presentation (frame steps, 3D scene) and its stage (loop and script steps, camera, collision).

#include "core/Types.hpp"
#include "legacy/LegacyEngine.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyCollision.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v4
{

struct StateV4 {
    // ---- scripts ----
    // The built-in values, all public, then those the scripts declare.
    ScriptVariableInfo scriptValueList[LEGACY_V4_VALUE_COUNT];
    int32 scriptValueListCount = LEGACY_V4_BUILTIN_VALUES;
    ScriptStore<StoreGeneration> scriptStore;

    // ---- entities, type groups and the machine ----
    Entity objectEntityList[LEGACY_V4_ENTITY_COUNT];
    TypeGroupList objectTypeGroupList[LEGACY_V4_TYPEGROUP_COUNT];
    int32 processObjectFlag[LEGACY_V4_ACTIVE_ENTITIES];
    ScriptEngine scriptEng;
    // The slot whose script runs, and its type.
    int32 objectEntityPos = 0;
    int32 curObjectType   = 0;
    // The most recent string operand of the running instruction.
    char scriptText[LEGACY_V4_SCRIPTTEXT_SIZE];
    // The machine's records of the store's code (MachineV4.cpp).
    DecodedCode decodedCode;
    // The caller's foreach depth at each open call, so that a return from inside a loop hands the
    // caller back its own (the block depth the shared loop keeps itself).
    int32 callForeachDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

    // ---- native functions and sound-effect names ----
    // The functions scripts call by number, in the order RegisterNativeFunctions gives them.
    NativeFunction nativeFunction[LEGACY_NATIVEFUNCTION_COUNT];
    int32 nativeFunctionCount = 0;
    // Names of the sound effects by slot, as the script compiler looks them up.
    char sfxNames[LEGACY_V4_SFX_COUNT][0x40];

    // ---- the frame ----
    // The playable character the stage loads with (the developer menu's player page sets it).
    int32 playerListPos = 0;
    // The steps the v4 frame dispatch, stage frame and draw lists call; tests put recording steps in
    // their place.
    LegacyFrameSteps legacyFrameSteps = defaultLegacyFrameSteps;
    FrameSteps frameSteps             = defaultFrameSteps;

    // ---- presentation ----
    Scene3D scene3D;

    // ---- the stage ----
    // The steps the v4 stage loop and stage load call; tests put recording steps in their place.
    StageLoopSteps stageLoopSteps     = defaultStageLoopSteps;
    StageScriptSteps stageScriptSteps = defaultStageScriptSteps;
    // Whether the stage loads the game-wide objects first, and how many there are.
    int32 loadGlobalScripts = 0;
    int32 globalObjCount    = 0;
    // The look-ahead step and the vertical lock of the camera.
    int32 cameraShift   = 0;
    int32 cameraLockedY = 0;

    // ---- collision ----
    // The working sensors of path grip and air collision; sensor 4 holds the entity centre.
    CollisionSensor sensors[LEGACY_V4_SENSOR_COUNT];
    // The body box of the current collision mode, in pixels from the entity centre.
    int32 collisionLeft   = 0;
    int32 collisionTop    = 0;
    int32 collisionRight  = 0;
    int32 collisionBottom = 0;
    // The largest distance, in pixels, between a sensor and the surface a search accepts.
    int32 collisionTolerance = 15;

    StateV4();
};

extern StateV4 state;

} // namespace v4
} // namespace Legacy
} // namespace Zelk
