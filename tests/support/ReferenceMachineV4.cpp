// A plain v4 script machine for the tests: word-by-word decoding, its own variable table, and the
// block, loop and call opcodes; the engine's opcode functions for the rest.

#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Object.hpp"
#include "support/ReferenceMachineV4.hpp"
#include "support/ReferenceMachine.hpp"

#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"
#include "scene/Scene.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Zelk::Legacy::v4
{
namespace
{

// Interprets one script event directly on the engine's global state. ReferenceV4 hands the shared
// ReferenceMachine template the engine's code, jump table, registers and stacks, along with the
// functions that read, write and run. A variable operand goes through Locate, which turns its
// number and index into a Place, and ReadVariable or WriteVariable then moves the value at that
// place's width. RunFlow works on the operand registers and reports trouble as a text, with null
// meaning the event carries on. Begin has to reset the foreach bookkeeping before an event and
// EndEvent has to free the cursors after it, since both live in globals that outlast the event.
constexpr int32 codeSize   = LEGACY_SCRIPTCODE_SIZE;
constexpr int32 jumpSize   = LEGACY_JUMPTABLE_SIZE;
constexpr int32 stackSize  = LEGACY_SCRIPTSTACK_SIZE;
constexpr int32 entities   = LEGACY_V4_ENTITY_COUNT;
// Last slot a foreach over all entities scans in every event but startup, whose scan runs on to
// just below LEGACY_V4_TEMPENTITY_START.
constexpr int32 lastActive = LEGACY_V4_ACTIVE_ENTITIES - 1;

// ---- variables ----

enum Widths { WORD, HALF, BYTE, SIGNED_BYTE, POSITION };

// Where variable v at index i lives: a word or a field of a width, an index outside its table
// (reads 0, takes no write), a number no variable has (reads nothing), or a value worked out in code.
enum Kinds { STORED, OUTSIDE, NO_VARIABLE, WORKED_OUT };

// The pointer is untyped, so the width must match the field's real size: a byte field described as
// WORD would have its three neighbouring bytes overwritten on a write. The pointer, width and
// readOnly flag mean something only when the kind is STORED.
struct Place {
    int32 kind;
    void *at;
    // POSITION is a full 32-bit word whose upper 16 bits are the whole part; reads and writes see
    // only that part.
    int32 width;
    bool readOnly;
};

// The width defaults to a 32-bit word, so a field of any other size must name its width here or
// its neighbours are read and written with it.
Place Stored(void *at, int32 width = WORD, bool readOnly = false) { return { STORED, at, width, readOnly }; }
Place ReadOnly(void *at) { return { STORED, at, WORD, true }; }
// Carries a null pointer, so the kind has to be tested before the pointer is followed, as
// ReadVariable and WriteVariable do.
constexpr Place outside    = { OUTSIDE, nullptr, WORD, false };
constexpr Place workedOut  = { WORKED_OUT, nullptr, WORD, false };

// Entry i of a table of n entries.
template <typename T> Place Entry(T *table, int32 n, int32 i, int32 width = WORD, bool readOnly = false)
{
    // The unsigned comparison turns away negative indexes too: -1 becomes 4294967295, which is not
    // below n. The element's address is formed only once the index has passed.
    return (uint32)i < (uint32)n ? Place{ STORED, &table[i], width, readOnly } : outside;
}

// Maps k, a position from 0 to 13 within a run of button variables, to the state of that button on
// pad i. The cases must keep the order of the VAR_KEYDOWN and VAR_KEYPRESS enumerators, since
// Locate derives k by subtraction. Position 13 falls to the default.
ButtonState *Button(int32 k, int32 i)
{
    // The index is used at once with no check, so the caller must have bounded it; Locate does so
    // before it calls.
    ControllerState &pad = controller[i];
    switch (k) {
        case 0: return &pad.up;
        case 1: return &pad.down;
        case 2: return &pad.left;
        case 3: return &pad.right;
        case 4: return &pad.buttonA;
        case 5: return &pad.buttonB;
        case 6: return &pad.buttonC;
        case 7: return &pad.buttonX;
        case 8: return &pad.buttonY;
        case 9: return &pad.buttonZ;
        case 10: return &triggerL[i].bumper;
        case 11: return &triggerR[i].bumper;
        case 12: return &pad.start;
        default: return &pad.select;
    }
}

Place ObjectPlace(int32 v, int32 i)
{
    // Must come before the reference below is formed. An object variable on a slot outside the
    // list therefore reads 0 and ignores writes.
    if ((uint32)i >= (uint32)entities)
        return outside;
    Entity &e = state.objectEntityList[i];
    // Relies on the 48 value enumerators being consecutive, so that the distance from VALUE0 is
    // the array index: VAR_OBJECT_VALUE0 + 5 gives values[5].
    if (v >= VAR_OBJECT_VALUE0 && v <= VAR_OBJECT_VALUE47)
        return Stored(&e.values[v - VAR_OBJECT_VALUE0]);
    switch (v) {
        case VAR_OBJECT_GROUPID: return Stored(&e.groupID, HALF);
        case VAR_OBJECT_TYPE: return Stored(&e.type, BYTE);
        case VAR_OBJECT_PROPERTYVALUE: return Stored(&e.propertyValue, BYTE);
        case VAR_OBJECT_XPOS: return Stored(&e.xpos);
        case VAR_OBJECT_YPOS: return Stored(&e.ypos);
        // Shares its storage with XPOS. An xpos of 0x00128000 reads here as 18, and writing 18
        // back stores 0x00120000, so the fraction is lost.
        case VAR_OBJECT_IXPOS: return Stored(&e.xpos, POSITION);
        case VAR_OBJECT_IYPOS: return Stored(&e.ypos, POSITION);
        case VAR_OBJECT_XVEL: return Stored(&e.xvel);
        case VAR_OBJECT_YVEL: return Stored(&e.yvel);
        case VAR_OBJECT_SPEED: return Stored(&e.speed);
        case VAR_OBJECT_STATE: return Stored(&e.state);
        case VAR_OBJECT_ROTATION: return Stored(&e.rotation);
        case VAR_OBJECT_SCALE: return Stored(&e.scale);
        case VAR_OBJECT_PRIORITY: return Stored(&e.priority, BYTE);
        case VAR_OBJECT_DRAWORDER: return Stored(&e.drawOrder, BYTE);
        case VAR_OBJECT_DIRECTION: return Stored(&e.direction, BYTE);
        case VAR_OBJECT_INKEFFECT: return Stored(&e.inkEffect, BYTE);
        case VAR_OBJECT_ALPHA: return Stored(&e.alpha);
        case VAR_OBJECT_FRAME: return Stored(&e.frame, BYTE);
        case VAR_OBJECT_ANIMATION: return Stored(&e.animation, BYTE);
        case VAR_OBJECT_PREVANIMATION: return Stored(&e.prevAnimation, BYTE);
        case VAR_OBJECT_ANIMATIONSPEED: return Stored(&e.animationSpeed);
        case VAR_OBJECT_ANIMATIONTIMER: return Stored(&e.animationTimer);
        case VAR_OBJECT_ANGLE: return Stored(&e.angle);
        case VAR_OBJECT_LOOKPOSX: return Stored(&e.lookPosX);
        case VAR_OBJECT_LOOKPOSY: return Stored(&e.lookPosY);
        case VAR_OBJECT_COLLISIONMODE: return Stored(&e.collisionMode, BYTE);
        case VAR_OBJECT_COLLISIONPLANE: return Stored(&e.collisionPlane, BYTE);
        // The one object field read as signed: a stored byte of 0xFF comes back as -1, where the
        // BYTE fields would give 255.
        case VAR_OBJECT_CONTROLMODE: return Stored(&e.controlMode, SIGNED_BYTE);
        case VAR_OBJECT_CONTROLLOCK: return Stored(&e.controlLock, BYTE);
        case VAR_OBJECT_PUSHING: return Stored(&e.pushing, BYTE);
        case VAR_OBJECT_VISIBLE: return Stored(&e.visible, BYTE);
        case VAR_OBJECT_TILECOLLISIONS: return Stored(&e.tileCollisions, BYTE);
        case VAR_OBJECT_INTERACTION: return Stored(&e.objectInteractions, BYTE);
        case VAR_OBJECT_GRAVITY: return Stored(&e.gravity, BYTE);
        case VAR_OBJECT_UP: return Stored(&e.up, BYTE);
        case VAR_OBJECT_DOWN: return Stored(&e.down, BYTE);
        case VAR_OBJECT_LEFT: return Stored(&e.left, BYTE);
        case VAR_OBJECT_RIGHT: return Stored(&e.right, BYTE);
        case VAR_OBJECT_JUMPPRESS: return Stored(&e.jumpPress, BYTE);
        case VAR_OBJECT_JUMPHOLD: return Stored(&e.jumpHold, BYTE);
        case VAR_OBJECT_SCROLLTRACKING: return Stored(&e.scrollTracking, BYTE);
        case VAR_OBJECT_FLOORSENSORL: return Stored(&e.floorSensors[0], BYTE);
        case VAR_OBJECT_FLOORSENSORC: return Stored(&e.floorSensors[1], BYTE);
        case VAR_OBJECT_FLOORSENSORR: return Stored(&e.floorSensors[2], BYTE);
        case VAR_OBJECT_FLOORSENSORLC: return Stored(&e.floorSensors[3], BYTE);
        case VAR_OBJECT_FLOORSENSORRC: return Stored(&e.floorSensors[4], BYTE);
        default: return workedOut; // the box sides, outOfBounds, spriteSheet
    }
}

// Ranges of consecutive enumerators are tested first and turned into array indexes by subtraction,
// and the switch takes the rest. A new enumerator placed inside one of those ranges would be
// caught by the range test and never reach its own case in the switch.
Place Locate(int32 v, int32 i)
{
    if (v >= VAR_TEMP0 && v <= VAR_TEMP7)
        return Stored(&state.scriptEng.tempValue[v - VAR_TEMP0]);
    if (v >= VAR_ARRAYPOS0 && v <= VAR_ARRAYPOS7)
        return Stored(&state.scriptEng.arrayPosition[v - VAR_ARRAYPOS0]);
    if (v >= VAR_OBJECT_GROUPID && v <= VAR_OBJECT_VALUE47)
        return ObjectPlace(v, i);
    if (v >= VAR_KEYDOWN_UP && v <= VAR_KEYPRESS_SELECT) {
        // An index equal to PLAYER_COUNT is accepted, so the controller and trigger arrays need
        // PLAYER_COUNT + 1 entries.
        if ((uint32)i > PLAYER_COUNT)
            return outside;
        // The held and the pressed variables form two runs of fourteen in the same button order,
        // so the remainder names the button in either run. Offset 18 gives 18 % 14 = 4, buttonA,
        // and lying in the second run it selects the press field.
        ButtonState *button = Button((v - VAR_KEYDOWN_UP) % 14, i);
        return Stored(v < VAR_KEYPRESS_UP ? &button->down : &button->press);
    }
    // May be null. Each current-camera variable below tests it and then counts as outside, so it
    // reads 0 and drops writes while no camera is set.
    CameraInfo *camera = currentCamera;
    switch (v) {
        case VAR_CHECKRESULT: return Stored(&state.scriptEng.checkResult);
        // The bound is tested here and not through Entry, because the value is one member of a
        // larger element and Entry would point at the element itself. The layer, vertex, face and
        // camera tables below are handled this way for the same reason.
        case VAR_GLOBAL: return (uint32)i < LEGACY_GLOBALVAR_COUNT ? Stored(&globalVariables[i].value) : outside;
        // Locals are words of the script code array itself. The index counts from the start of the
        // whole array, not from the running event's code, and a write stays in the array after the
        // event has ended.
        case VAR_LOCAL: return Entry(state.scriptStore.scriptCode, codeSize, i);

        case VAR_STAGE_STATE: return Stored(&stageMode);
        case VAR_STAGE_TIMEENABLED: return Stored(&timeEnabled);
        case VAR_STAGE_MILLISECONDS: return Stored(&stageMilliseconds);
        case VAR_STAGE_SECONDS: return Stored(&stageSeconds);
        case VAR_STAGE_MINUTES: return Stored(&stageMinutes);
        case VAR_STAGE_ACTNUM: return Stored(&actID);
        case VAR_STAGE_PAUSEENABLED: return Stored(&pauseEnabled);
        case VAR_STAGE_NEWXBOUNDARY1: return Stored(&newXBoundary1);
        case VAR_STAGE_NEWXBOUNDARY2: return Stored(&newXBoundary2);
        case VAR_STAGE_NEWYBOUNDARY1: return Stored(&newYBoundary1);
        case VAR_STAGE_NEWYBOUNDARY2: return Stored(&newYBoundary2);
        case VAR_STAGE_DEFORMATIONDATA0: return Entry(bgDeformationData0, LEGACY_DEFORM_SIZE, i);
        case VAR_STAGE_DEFORMATIONDATA1: return Entry(bgDeformationData1, LEGACY_DEFORM_SIZE, i);
        case VAR_STAGE_DEFORMATIONDATA2: return Entry(bgDeformationData2, LEGACY_DEFORM_SIZE, i);
        case VAR_STAGE_DEFORMATIONDATA3: return Entry(bgDeformationData3, LEGACY_DEFORM_SIZE, i);
        case VAR_STAGE_WATERLEVEL: return Stored(&waterLevel);
        case VAR_STAGE_ACTIVELAYER: return Entry(activeTileLayers, LEGACY_LAYER_SLOTS, i, BYTE);
        case VAR_STAGE_MIDPOINT: return Stored(&tLayerMidPoint, BYTE);
        case VAR_STAGE_PLAYERLISTPOS: return Stored(&state.playerListPos);
        case VAR_STAGE_DEBUGMODE: return Stored(&debugMode);

        case VAR_SCREEN_CAMERAENABLED: return camera ? Stored(&camera->enabled, BYTE) : outside;
        case VAR_SCREEN_CAMERATARGET: return camera ? Stored(&camera->target) : outside;
        case VAR_SCREEN_CAMERASTYLE: return camera ? Stored(&camera->style, BYTE) : outside;
        case VAR_SCREEN_CAMERAX: return camera ? Stored(&camera->xpos) : outside;
        case VAR_SCREEN_CAMERAY: return camera ? Stored(&camera->ypos) : outside;
        case VAR_SCREEN_ADJUSTCAMERAY: return camera ? Stored(&camera->adjustY) : outside;
        case VAR_SCREEN_DRAWLISTSIZE: return (uint32)i < LEGACY_DRAWLIST_COUNT ? Stored(&drawListEntries[i].listSize) : outside;
        // Screen size and centre belong to the engine: a script can read them, while WriteVariable
        // drops a write without a fault.
        case VAR_SCREEN_XCENTER: return ReadOnly(&SCREEN_CENTERX);
        case VAR_SCREEN_XSIZE: return ReadOnly(&SCREEN_XSIZE);
        case VAR_SCREEN_XOFFSET: return Stored(&xScrollOffset);
        case VAR_SCREEN_YOFFSET: return Stored(&yScrollOffset);
        case VAR_SCREEN_SHAKEX: return Stored(&cameraShakeX);
        case VAR_SCREEN_SHAKEY: return Stored(&cameraShakeY);
        case VAR_SCREEN_CURRENTID: return ReadOnly(&sceneInfo.currentScreenID);

        case VAR_TOUCHSCREEN_DOWN: return Entry(touchInfo.down, 0x10, i, WORD, true);
        case VAR_TOUCHSCREEN_XPOS:
        // Only the index is tested here, because the position has to be scaled to pixels on each
        // read. ReadWorkedOut then indexes the touch arrays with no check of its own.
        case VAR_TOUCHSCREEN_YPOS: return (uint32)i < 0x10 ? workedOut : outside;
        case VAR_MUSIC_CURRENTTRACK: return ReadOnly(&musicCurrentTrack);
        case VAR_MENU1_SELECTION: return Stored(&gameMenu[0].selection1);
        case VAR_MENU2_SELECTION: return Stored(&gameMenu[1].selection1);

        case VAR_TILELAYER_XSIZE: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].xsize, BYTE) : outside;
        case VAR_TILELAYER_YSIZE: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].ysize, BYTE) : outside;
        case VAR_TILELAYER_TYPE: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].type, BYTE) : outside;
        case VAR_TILELAYER_ANGLE: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].angle) : outside;
        case VAR_TILELAYER_XPOS: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].xpos) : outside;
        case VAR_TILELAYER_YPOS: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].ypos) : outside;
        case VAR_TILELAYER_ZPOS: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].zpos) : outside;
        case VAR_TILELAYER_PARALLAXFACTOR: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].parallaxFactor) : outside;
        case VAR_TILELAYER_SCROLLSPEED: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].scrollSpeed) : outside;
        case VAR_TILELAYER_SCROLLPOS: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].scrollPos) : outside;
        case VAR_TILELAYER_DEFORMATIONOFFSET: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].deformationOffset) : outside;
        case VAR_TILELAYER_DEFORMATIONOFFSETW: return (uint32)i < LEGACY_LAYER_COUNT ? Stored(&stageLayouts[i].deformationOffsetW) : outside;
        case VAR_HPARALLAX_PARALLAXFACTOR: return Entry(hParallax.parallaxFactor, LEGACY_PARALLAX_COUNT, i);
        case VAR_HPARALLAX_SCROLLSPEED: return Entry(hParallax.scrollSpeed, LEGACY_PARALLAX_COUNT, i);
        case VAR_HPARALLAX_SCROLLPOS: return Entry(hParallax.scrollPos, LEGACY_PARALLAX_COUNT, i);
        case VAR_VPARALLAX_PARALLAXFACTOR: return Entry(vParallax.parallaxFactor, LEGACY_PARALLAX_COUNT, i);
        case VAR_VPARALLAX_SCROLLSPEED: return Entry(vParallax.scrollSpeed, LEGACY_PARALLAX_COUNT, i);
        case VAR_VPARALLAX_SCROLLPOS: return Entry(vParallax.scrollPos, LEGACY_PARALLAX_COUNT, i);

        case VAR_SCENE3D_VERTEXCOUNT: return Stored(&vertexCount);
        case VAR_SCENE3D_FACECOUNT: return Stored(&faceCount);
        case VAR_SCENE3D_PROJECTIONX: return Stored(&projectionX);
        case VAR_SCENE3D_PROJECTIONY: return Stored(&projectionY);
        case VAR_SCENE3D_FOGCOLOR: return Stored(&state.scene3D.fogColor);
        case VAR_SCENE3D_FOGSTRENGTH: return Stored(&state.scene3D.fogStrength);
        case VAR_VERTEXBUFFER_X: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&state.scene3D.vertexBuffer[i].x) : outside;
        case VAR_VERTEXBUFFER_Y: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&state.scene3D.vertexBuffer[i].y) : outside;
        case VAR_VERTEXBUFFER_Z: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&state.scene3D.vertexBuffer[i].z) : outside;
        case VAR_VERTEXBUFFER_U: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&state.scene3D.vertexBuffer[i].u) : outside;
        case VAR_VERTEXBUFFER_V: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&state.scene3D.vertexBuffer[i].v) : outside;
        case VAR_FACEBUFFER_A: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&state.scene3D.faceBuffer[i].a) : outside;
        case VAR_FACEBUFFER_B: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&state.scene3D.faceBuffer[i].b) : outside;
        case VAR_FACEBUFFER_C: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&state.scene3D.faceBuffer[i].c) : outside;
        case VAR_FACEBUFFER_D: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&state.scene3D.faceBuffer[i].d) : outside;
        case VAR_FACEBUFFER_FLAG: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&state.scene3D.faceBuffer[i].flag) : outside;
        case VAR_FACEBUFFER_COLOR: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&state.scene3D.faceBuffer[i].colour) : outside;

        // The size constant counts bytes, so it is divided by four to bound an index that counts
        // 32-bit words.
        case VAR_SAVERAM: return Entry(saveRAM, (int32)(LEGACY_SAVERAM_SIZE / sizeof(int32)), i);
        case VAR_ENGINE_STATE: return Stored(&gameMode);
        case VAR_ENGINE_LANGUAGE: return Stored(&language);
        case VAR_ENGINE_ONLINEACTIVE: return Stored(&onlineActive);
        case VAR_ENGINE_SFXVOLUME: return Stored(&sfxVolume);
        case VAR_ENGINE_BGMVOLUME: return Stored(&bgmVolume);
        case VAR_ENGINE_DEVICETYPE: return ReadOnly(&deviceType);
        case VAR_ENGINE_HAPTICSENABLED: return Stored(&hapticsEnabled);
        case VAR_CAMERA_ENABLED: return (uint32)i < LEGACY_CAMERA_COUNT ? Stored(&cameras[i].enabled, BYTE) : outside;
        case VAR_CAMERA_TARGET: return (uint32)i < LEGACY_CAMERA_COUNT ? Stored(&cameras[i].target) : outside;
        case VAR_CAMERA_STYLE: return (uint32)i < LEGACY_CAMERA_COUNT ? Stored(&cameras[i].style, BYTE) : outside;
        case VAR_CAMERA_XPOS: return (uint32)i < LEGACY_CAMERA_COUNT ? Stored(&cameras[i].xpos) : outside;
        case VAR_CAMERA_YPOS: return (uint32)i < LEGACY_CAMERA_COUNT ? Stored(&cameras[i].ypos) : outside;
        case VAR_CAMERA_ADJUSTY: return (uint32)i < LEGACY_CAMERA_COUNT ? Stored(&cameras[i].adjustY) : outside;

        // These have no plain field that a read or write could use directly: they go through
        // engine functions, are fixed numbers, or need a check on writing. Each one needs a case
        // in ReadWorkedOut, and in WriteWorkedOut as well if a write is to have an effect.
        case VAR_OBJECT_ENTITYPOS:
        case VAR_STAGE_ACTIVELIST:
        case VAR_STAGE_LISTPOS:
        case VAR_STAGE_LISTSIZE:
        case VAR_STAGE_CURXBOUNDARY1:
        case VAR_STAGE_CURXBOUNDARY2:
        case VAR_STAGE_CURYBOUNDARY1:
        case VAR_STAGE_CURYBOUNDARY2:
        case VAR_STAGE_ENTITYPOS:
        case VAR_SCREEN_YCENTER:
        case VAR_SCREEN_YSIZE:
        case VAR_MUSIC_VOLUME:
        case VAR_MUSIC_POSITION: return workedOut;
        // Differs from an index outside its table: a read leaves the caller's value as it was
        // instead of setting it to 0.
        default: return { NO_VARIABLE, nullptr, WORD, true };
    }
}

// 1 when the entity lies outside the window its priority keeps it active in: the screen's, or with
// two screens the boxes around entities 0 and 1.
int32 OutOfBounds(const Entity &e)
{
    // Priorities 6 and 7 get the tighter window in both branches below.
    const bool small = e.priority == 6 || e.priority == 7;
    if (stageMode == 4) {
        // Distances are in 16.16 fixed point: 0x2000000 is 512 pixels and 0x1800000 is 384, or 384
        // and 256 for the small window. An entity 400 pixels to the side of entity 0 is outside
        // that box with priority 6, but within its horizontal range with priority 0.
        const int64 rangeX = small ? 0x1800000 : 0x2000000, rangeY = small ? 0x1000000 : 0x1800000;
        bool outOfBoth = true;
        for (int32 p = 0; p < 2; ++p) {
            // Widened to 64 bits before subtracting, since two positions at opposite ends of the
            // 32-bit range would overflow the difference.
            const int64 dx = std::abs((int64)e.xpos - state.objectEntityList[p].xpos), dy = std::abs((int64)e.ypos - state.objectEntityList[p].ypos);
            // Being out along one axis is enough to leave a box, but the entity must have left
            // both boxes to count as out of bounds.
            outOfBoth = outOfBoth && (dx >= rangeX || dy >= rangeY);
        }
        return outOfBoth;
    }
    const int64 x = e.xpos >> 16, y = e.ypos >> 16;
    const int64 left = small ? OBJECT_BORDER_X3 : OBJECT_BORDER_X1, right = small ? OBJECT_BORDER_X4 : OBJECT_BORDER_X2;
    // The lower limits are the 240-line screen height plus the upper margin: 240 + 128 = 368 and
    // 240 + 256 = 496. The edges themselves count as outside. With yScrollOffset at 100 and the
    // small window, y = -28 is out and -27 is in, while 467 is in and 468 is out.
    const int64 up = small ? 128 : 256, down = small ? 368 : 496;
    return x <= xScrollOffset - left || x >= xScrollOffset + right || y <= yScrollOffset - up || y >= yScrollOffset + down;
}

// Expects Locate to have answered WORKED_OUT for the same number and index, because the entity and
// touch arrays are indexed here unchecked.
int32 ReadWorkedOut(int32 v, int32 i)
{
    // The box sides, outOfBounds and spriteSheet enumerators must stay together, with
    // collisionLeft first and spriteSheet last. A number that left this range would fall through
    // to the switch and read 0.
    if (v >= VAR_OBJECT_COLLISIONLEFT && v <= VAR_OBJECT_SPRITESHEET) {
        const Entity &e            = state.objectEntityList[i];
        // Sprite sheet and animation file belong to the entity's type, so all entities of one type
        // share them.
        const ObjectScript &script = state.scriptStore.objectScriptList[e.type];
        if (v == VAR_OBJECT_OUTOFBOUNDS)
            return OutOfBounds(e);
        if (v == VAR_OBJECT_SPRITESHEET)
            return script.spriteSheetID;
        // The side is passed as the distance from collisionLeft, 0 for the left one, so the
        // enumerator order must match the numbering FrameHitboxSide expects.
        return FrameHitboxSide(script.animationFile, e.animation, e.frame, v - VAR_OBJECT_COLLISIONLEFT);
    }
    // Gives the scene list reads below a defined result of 0 should the engine's function store
    // nothing.
    int32 value = 0;
    switch (v) {
        case VAR_OBJECT_ENTITYPOS: return i;
        case VAR_STAGE_ACTIVELIST: return sceneInfo.activeCategory;
        case VAR_STAGE_LISTPOS: ReadSceneListPos(&value); return value;
        case VAR_STAGE_LISTSIZE: ReadSceneListSize(&value); return value;
        case VAR_STAGE_CURXBOUNDARY1: return curXBoundary1;
        case VAR_STAGE_CURXBOUNDARY2: return curXBoundary2;
        case VAR_STAGE_CURYBOUNDARY1: return curYBoundary1;
        case VAR_STAGE_CURYBOUNDARY2: return curYBoundary2;
        case VAR_STAGE_ENTITYPOS: return state.objectEntityPos;
        case VAR_SCREEN_YCENTER: return 120;
        case VAR_SCREEN_YSIZE: return 240;
        // The touch position is a fraction of the screen. At a width of 424, an x of 0.5 gives
        // 212, and the cast cuts off any remaining fraction of a pixel.
        case VAR_TOUCHSCREEN_XPOS: return (int32)((float)SCREEN_XSIZE * touchInfo.x[i]);
        case VAR_TOUCHSCREEN_YPOS: return (int32)(240.0f * touchInfo.y[i]);
        case VAR_MUSIC_VOLUME: return musicVolume;
        default: return 0; // music.position
    }
}

// Called only after Locate has accepted the index. Variables with no case here, such as the box
// sides or the list size, drop the write silently.
void WriteWorkedOut(int32 v, int32 i, int32 value)
{
    switch (v) {
        // Changes the record of the entity's type, so every other entity of that type gets the new
        // sheet too.
        case VAR_OBJECT_SPRITESHEET: state.scriptStore.objectScriptList[state.objectEntityList[i].type].spriteSheetID = value; break;
        case VAR_STAGE_ACTIVELIST: SelectSceneCategory(value); break;
        case VAR_STAGE_LISTPOS: SetSceneListPos(value); break;
        case VAR_STAGE_CURXBOUNDARY1:
        case VAR_STAGE_CURXBOUNDARY2:
        case VAR_STAGE_CURYBOUNDARY1:
        // The four boundary enumerators must be consecutive, since the distance from the first is
        // the number passed on: 0 and 1 for x, 2 and 3 for y.
        case VAR_STAGE_CURYBOUNDARY2: SetCurrentBoundary(v - VAR_STAGE_CURXBOUNDARY1, value); break;
        // The machine takes only a slot inside the entity list.
        case VAR_STAGE_ENTITYPOS:
            // The entity list is indexed with this position unchecked when an opcode is handed to
            // the engine, so a bad value is ignored and the old slot stays current.
            if ((uint32)value < (uint32)entities)
                state.objectEntityPos = value;
            break;
        case VAR_MUSIC_VOLUME: SetMusicVolume(value); break;
        default: break; // the read-only ones
    }
}

// The caller should set the value beforehand, since a number that names no variable leaves it
// untouched.
void ReadVariable(int32 v, int32 i, int32 *value)
{
    const Place place = Locate(v, i);
    switch (place.kind) {
        case NO_VARIABLE: return;
        case OUTSIDE: *value = 0; return;
        case WORKED_OUT: *value = ReadWorkedOut(v, i); return;
        default: break;
    }
    switch (place.width) {
        // Read as unsigned, so a stored 0xFFFF comes back as 65535 and not as -1.
        case HALF: *value = *(uint16 *)place.at; break;
        case BYTE: *value = *(uint8 *)place.at; break;
        case SIGNED_BYTE: *value = *(int8 *)place.at; break;
        // The shift rounds down, not toward zero: a position of -0x8000, half a pixel below 0,
        // reads as -1.
        case POSITION: *value = *(int32 *)place.at >> 16; break;
        default: *value = *(int32 *)place.at; break;
    }
}

void WriteVariable(int32 v, int32 i, int32 value)
{
    const Place place = Locate(v, i);
    if (place.kind == WORKED_OUT)
        WriteWorkedOut(v, i, value);
    // Also stops a worked-out variable after its own write above: its pointer is null and must not
    // reach the stores below.
    if (place.kind != STORED || place.readOnly)
        return;
    // The machine takes no draw list longer than its entries.
    if (v == VAR_SCREEN_DRAWLISTSIZE && (uint32)value > LEGACY_DRAWLIST_ENTRIES)
        return;
    // Keeps the angle within one turn of 512 steps: 512 is stored as 0 and -1 as 511.
    if (v == VAR_TILELAYER_ANGLE)
        value &= 511;
    switch (place.width) {
        case HALF: *(uint16 *)place.at = (uint16)value; break;
        case BYTE:
        // Signed and unsigned bytes share one store because their low eight bits are the same;
        // only the read tells them apart.
        case SIGNED_BYTE: *(uint8 *)place.at = (uint8)value; break;
        // The shift is done unsigned so that a negative value is well defined. Bits above the
        // lower 16 are lost: 0x12345 is stored as 0x23450000.
        case POSITION: *(int32 *)place.at = (int32)((uint32)value << 16); break;
        default: *(int32 *)place.at = value; break;
    }
}

// The opcodes whose registers go back into the variables named as their operands, listed by name as
// this machine states them, apart from the engine's table, for the opcodes that table had when the
// list was written.
static_assert(LEGACY_V4_OPCODE_COUNT == 149,
              "the v4 script table's opcode count is not the one the v4 reference machine was written for: state each new opcode's "
              "write-back in the reference machine's list (WritesBack in tests/support/ReferenceMachineV4.cpp), and the value of one "
              "the core computes in Arithmetic and RunFlow, then set the count here");
// An opcode left out of this list changes its registers without changing the script's variables.
// The comparisons, ifs and whiles are absent because their result goes to checkResult or to the
// program counter. The two foreach opcodes are absent because their answer depends on the run, so
// ReferenceV4::WritesBack decides them from foreachFound.
bool WritesBack(int32 op)
{
    switch (op) {
        case OP_END:
        case OP_EQUAL:
        case OP_ADD:
        case OP_SUB:
        case OP_INC:
        case OP_DEC:
        case OP_MUL:
        case OP_DIV:
        case OP_SH_R:
        case OP_SH_L:
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_MOD:
        case OP_FLIP_SIGN:
        case OP_RAND:
        case OP_SIN:
        case OP_COS:
        case OP_SIN256:
        case OP_COS256:
        case OP_A_TAN2:
        case OP_INTERPOLATE:
        case OP_INTERPOLATE_XY:
        case OP_SET_PALETTE_FADE:
        case OP_SET_PALETTE_ENTRY:
        case OP_GET_PALETTE_ENTRY:
        case OP_NOT:
        case OP_GET_TILE_LAYER_ENTRY:
        case OP_SET_TILE_LAYER_ENTRY:
        case OP_GET_BIT:
        case OP_SET_BIT:
        case OP_GET_DRAW_LIST_ENTITY_REF:
        case OP_GET16X16_TILE_INFO:
        case OP_SET16X16_TILE_INFO:
        case OP_GET_ANIMATION_BY_NAME:
        case OP_GET_TEXT_INFO:
        case OP_GET_TABLE_VALUE:
        case OP_ABS:
        case OP_CALL_NATIVE_FUNCTION2:
        case OP_CALL_NATIVE_FUNCTION4:
        case OP_GET_OBJECT_VALUE:
        case OP_COPY_OBJECT:
        case OP_PRINT:
        case OP_CHECK_CAMERA_PROXIMITY:
        case OP_SET_SCREEN_COUNT:
        case OP_SET_SCREEN_VERTICES:
        case OP_GET_INPUT_DEVICE_ID:
        case OP_GET_FILTERED_INPUT_DEVICE_ID:
        case OP_GET_INPUT_DEVICE_TYPE:
        case OP_IS_INPUT_DEVICE_ASSIGNED:
        case OP_ASSIGN_INPUT_SLOT_TO_DEVICE:
        case OP_IS_INPUT_SLOT_ASSIGNED:
        case OP_RESET_INPUT_SLOT_ASSIGNMENTS: return true;
        default: return false;
    }
}

// ---- the event ----

// What the v4 flow opcodes keep across one event: the deepest foreach entry used, and the caller's
// block and loop depths at each open call.
int32 deepestForeach;
// Indexed by call depth, which is the call stack position divided by 3, as each call pushes three
// words: position 6 is depth 2. The two arrays stand beside the engine's call stack and are valid
// only for calls still open on it.
int32 callBlocks[stackSize / 3 + 1], callLoops[stackSize / 3 + 1];
// Whether the foreach opcode that just ran found an entity, and so writes its operands back.
bool foreachFound;

// The kind is the opcode's distance from OP_IF_EQUAL or OP_W_EQUAL. Both opcode runs must
// therefore keep the order equal, greater, greater or equal, lower, lower or equal, not equal.
bool Compare(int32 kind, int32 x, int32 y)
{
    switch (kind) {
        case 0: return x == y;
        case 1: return x > y;
        case 2: return x >= y;
        case 3: return x < y;
        case 4: return x <= y;
        default: return x != y;
    }
}

// A jump through entry `field` of block b's record, the entry's position taken without wrapping.
// `record` when the entry lies outside the table; the jump fault when the position lies before the
// running code's start or past the code.
const char *Jump(ZelkTest::ReferenceFrame &run, int32 b, int64 field, const char *record)
{
    // Added in 64 bits because b comes from the script: a huge operand would wrap a 32-bit sum
    // round to an entry that looks valid.
    const int64 entry = (int64)run.jumps + b + field;
    if (entry < 0 || entry >= jumpSize)
        return record;
    // Jump table entries are offsets from the running code's start. With the code at 1000, an
    // entry of 40 leads to 1040, while an entry of -1 leads to 999 and is a fault.
    const int64 target = (int64)run.code + state.scriptStore.jumpTable[entry];
    if (target < run.code || target >= LEGACY_SCRIPTCODE_SIZE)
        return "a jump leads outside the event's code";
    // Set only once both checks have passed, so after a fault the program counter still stands
    // where it was.
    run.pc = (int32)target;
    return nullptr;
}

// Frees the cursors above one depth, up to and including another: above 2 and up to 4 resets
// entries 3 and 4. The value is -1 because a foreach steps its cursor before looking, so the next
// loop at that depth starts at 0.
void FreeLoops(int32 above, int32 upTo)
{
    for (int32 k = above + 1; k <= upTo && k < stackSize; ++k) state.scriptStore.foreachStack[k] = -1;
}

int32 Arithmetic(int32 op, int32 a, int32 b)
{
    // Sums, differences, products and negation go through unsigned so that overflow wraps instead
    // of being undefined: 0x7FFFFFFF + 1 gives INT_MIN. Opcodes with a single operand ignore b,
    // which is then whatever the second register holds.
    const uint32 ua = (uint32)a, ub = (uint32)b;
    switch (op) {
        case OP_EQUAL: return b;
        case OP_ADD: return (int32)(ua + ub);
        case OP_SUB: return (int32)(ua - ub);
        case OP_INC: return (int32)(ua + 1);
        case OP_DEC: return (int32)(ua - 1);
        case OP_MUL: return (int32)(ua * ub);
        // Division by zero gives 0. INT_MIN / -1 has no 32-bit result and would be undefined, so
        // it is stated as INT_MIN, the wrapped value.
        case OP_DIV: return b == 0 ? 0 : (a == INT_MIN && b == -1) ? INT_MIN : a / b;
        // Only the low five bits of the count are used, as a shift by 32 or more is undefined: a
        // count of 33 shifts by 1.
        case OP_SH_R: return a >> (b & 31);
        case OP_SH_L: return (int32)(ua << (b & 31));
        case OP_AND: return a & b;
        case OP_OR: return a | b;
        case OP_XOR: return a ^ b;
        // The remainder by -1 is 0 for every number, but INT_MIN % -1 is undefined in C++, so it
        // is answered without dividing.
        case OP_MOD: return b == 0 || b == -1 ? 0 : a % b;
        case OP_FLIP_SIGN: return (int32)(0u - ua);
        case OP_NOT: return ~a;
        // INT_MIN has no positive counterpart and comes back unchanged.
        default: return a < 0 ? (int32)(0u - ua) : a; // Abs
    }
}

// Declared ahead because RunFlow names the machine built on this type, while the type's own Run
// calls RunFlow.
struct ReferenceV4;

// Runs opcode op with its operands in the registers and run.pc after them; the fault, or null.
const char *RunFlow(int32 op, ZelkTest::ReferenceFrame &run, uint8 event)
{
    using Frame = ZelkTest::ReferenceMachine<ReferenceV4>;
    // Points at the registers themselves, so whatever an opcode stores here is what the write-back
    // later copies into variables.
    int32 *o     = state.scriptEng.operands;
    int32 b      = 0;
    // Cleared before each opcode so that a foreach that leaves early, on a type number out of
    // range, does not inherit an earlier loop's success and write its operands back.
    foreachFound = false;
    switch (op) {
        case OP_END: run.ended = true; return nullptr;
        case OP_EQUAL:
        case OP_ADD:
        case OP_SUB:
        case OP_INC:
        case OP_DEC:
        case OP_MUL:
        case OP_DIV:
        case OP_SH_R:
        case OP_SH_L:
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_MOD:
        case OP_FLIP_SIGN:
        case OP_NOT:
        case OP_ABS: o[0] = Arithmetic(op, o[0], o[1]); break;
        case OP_CHECK_EQUAL: state.scriptEng.checkResult = o[0] == o[1]; break;
        case OP_CHECK_GREATER: state.scriptEng.checkResult = o[0] > o[1]; break;
        case OP_CHECK_LOWER: state.scriptEng.checkResult = o[0] < o[1]; break;
        case OP_CHECK_NOT_EQUAL: state.scriptEng.checkResult = o[0] != o[1]; break;

        case OP_IF_EQUAL:
        case OP_IF_GREATER:
        case OP_IF_GREATER_OR_EQUAL:
        case OP_IF_LOWER:
        case OP_IF_LOWER_OR_EQUAL:
        case OP_IF_NOT_EQUAL:
            // A false condition jumps through field 0, yet the block is opened either way, because
            // the else part also ends in an endif that closes a block.
            if (!Compare(op - OP_IF_EQUAL, o[1], o[2])) {
                if (const char *fault = Jump(run, o[0], 0, "an if block's record lies outside the jump table"))
                    return fault;
            }
            if (!Frame::OpenBlock(o[0]))
                return "too many blocks are open";
            break;
        case OP_ELSE:
            // Execution gets here only after the true part has run. The block is closed at this
            // point, so field 1 has to lead past the endif, which would otherwise close a block
            // belonging to someone else.
            if (!Frame::CloseBlock(&b))
                return "else without an open block";
            if (const char *fault = Jump(run, b, 1, "an if block's record lies outside the jump table"))
                return fault;
            break;
        case OP_ENDIF:
        case OP_ENDSWITCH:
            if (!Frame::CloseBlock(&b))
                return "a block ends that was never opened";
            break;
        case OP_W_EQUAL:
        case OP_W_GREATER:
        case OP_W_GREATER_OR_EQUAL:
        case OP_W_LOWER:
        case OP_W_LOWER_OR_EQUAL:
        case OP_W_NOT_EQUAL:
            // Unlike an if, a while opens its block only when the condition holds. A false one
            // jumps through field 1 with nothing open, so that target must lie beyond the loop
            // opcode.
            if (Compare(op - OP_W_EQUAL, o[1], o[2])) {
                if (!Frame::OpenBlock(o[0]))
                    return "too many blocks are open";
            }
            else if (const char *fault = Jump(run, o[0], 1, "a while block's record lies outside the jump table")) {
                return fault;
            }
            break;
        case OP_LOOP:
            // Closes the block before going back through field 0 to the test, which opens it again
            // on success. The block depth therefore does not grow with each pass.
            if (!Frame::CloseBlock(&b))
                return "loop without an open while";
            if (const char *fault = Jump(run, b, 0, "a while block's record lies outside the jump table"))
                return fault;
            break;

        case OP_FOR_EACH_ACTIVE:
        case OP_FOR_EACH_ALL: {
            const bool active = op == OP_FOR_EACH_ACTIVE;
            // A number out of range skips the loop body through field 1 and leaves the cursor
            // stack alone. For the scan over all entities, 255 is the highest type a byte can
            // hold.
            if (o[1] < 0 || o[1] > (active ? 258 : 255)) {
                if (const char *fault = Jump(run, o[0], 1, "a foreach block's record lies outside the jump table"))
                    return fault;
                break;
            }
            if (state.scriptStore.foreachStackPos + 1 >= stackSize)
                return "too many foreach loops are open";
            // A reference to the cursor for this depth. The depth is raised first, so the
            // outermost loop uses entry 1 and entry 0 stays unused. Since next lowers only the
            // depth and jumps back here, the cursor still holds the previous pass's position.
            int32 &entry = state.scriptStore.foreachStack[++state.scriptStore.foreachStackPos];
            // Remembered for the whole event, because a return or the event's end can leave loops
            // open whose cursors still need freeing.
            deepestForeach = std::max(deepestForeach, state.scriptStore.foreachStackPos);
            bool found         = false;
            if (active) {
                const TypeGroupList &group = state.objectTypeGroupList[o[1]];
                ++entry;
                // The list size is capped at the capacity of the reference array, and a cursor
                // below 0 is turned away, so neither a bad count nor a bad cursor reads outside
                // it.
                if (entry >= 0 && entry < std::min(group.listSize, (int32)LEGACY_V4_ACTIVE_ENTITIES)) {
                    o[2]  = group.entityRefs[entry];
                    found = true;
                }
            }
            else {
                const int32 last = event == EVENT_STARTUP ? LEGACY_V4_TEMPENTITY_START - 1 : lastActive;
                // The cursor stops on the match and the next pass steps past it. With matches in
                // slots 5 and 9, the first pass goes from -1 to 5, the second from 6 to 9, and the
                // third finds nothing and ends the loop.
                for (++entry; entry >= 0 && entry <= last; ++entry) {
                    if (state.objectEntityList[entry].type == o[1]) {
                        o[2]  = entry;
                        found = true;
                        break;
                    }
                }
            }
            foreachFound = found;
            if (found) {
                if (!Frame::OpenBlock(o[0]))
                    return "too many blocks are open";
            }
            else {
                // Must happen before the depth drops: a cursor left at the end of its list would
                // make the next loop at this depth find nothing.
                entry = -1;
                --state.scriptStore.foreachStackPos;
                if (const char *fault = Jump(run, o[0], 1, "a foreach block's record lies outside the jump table"))
                    return fault;
            }
            break;
        }
        case OP_NEXT:
            if (state.scriptStore.foreachStackPos < 1 || !Frame::CloseBlock(&b))
                return "next without an open foreach";
            // Lowers the depth but keeps the cursor, so the foreach this jumps back to raises it
            // again and resumes at the same entry.
            --state.scriptStore.foreachStackPos;
            if (const char *fault = Jump(run, b, 0, "a foreach block's record lies outside the jump table"))
                return fault;
            break;

        case OP_SWITCH: {
            if (!Frame::OpenBlock(o[0]))
                return "too many blocks are open";
            // A switch record holds the lowest case, the highest case, the target for values
            // outside them, the target of break, and then one target per value from lowest to
            // highest.
            const int64 record = (int64)run.jumps + o[0];
            if (record < 0 || record + 3 >= jumpSize)
                return "a switch block's record lies outside the jump table";
            const int32 low = state.scriptStore.jumpTable[record], high = state.scriptStore.jumpTable[record + 1];
            // With cases from 3 to 6, a value of 5 takes field 4 + 5 - 3 = 6, while 2 or 7 takes
            // field 2. The field is worked out in 64 bits, and Jump still checks that the entry
            // lies in the table.
            if (const char *fault = Jump(run, o[0], o[1] < low || o[1] > high ? 2 : 4 + (int64)o[1] - low,
                                         "a switch block's record lies outside the jump table"))
                return fault;
            break;
        }
        case OP_BREAK:
            // The block is closed here, so field 3 must lead past the endswitch, which would close
            // a second one.
            if (!Frame::CloseBlock(&b))
                return "break without an open switch";
            if (const char *fault = Jump(run, b, 3, "a switch block's record lies outside the jump table"))
                return fault;
            break;

        case OP_CALL_FUNCTION: {
            if ((uint32)o[0] >= LEGACY_FUNCTION_COUNT)
                return "call of a function number outside the function list";
            if (state.scriptStore.functionStackPos + 3 > stackSize)
                return "too many nested function calls";
            const int32 depth     = state.scriptStore.functionStackPos / 3;
            // Saved so that a return from the middle of a block or loop can restore the caller's
            // depths.
            callBlocks[depth]     = state.scriptStore.jumpTableStackPos;
            callLoops[depth]      = state.scriptStore.foreachStackPos;
            // The program counter already stands after the operands, so the call resumes at the
            // next instruction. Return pops these three words in reverse, and the two orders must
            // be changed together.
            state.scriptStore.functionStack[state.scriptStore.functionStackPos++] = run.pc;
            state.scriptStore.functionStack[state.scriptStore.functionStackPos++] = run.jumps;
            state.scriptStore.functionStack[state.scriptStore.functionStackPos++] = run.code;
            const ScriptEntryPoint &entry = state.scriptStore.scriptFunctionList[o[0]].entryPoint;
            // From here on the jump offsets and block records are relative to the called function,
            // not to the event.
            run.code = run.pc = entry.scriptCodePtr;
            run.jumps         = entry.jumpTablePtr;
            break;
        }
        case OP_RETURN: {
            // A return with no call open ends the event just as the end opcode does.
            if (state.scriptStore.functionStackPos < 3) {
                run.ended = true;
                return nullptr;
            }
            run.code          = state.scriptStore.functionStack[--state.scriptStore.functionStackPos];
            run.jumps         = state.scriptStore.functionStack[--state.scriptStore.functionStackPos];
            run.pc            = state.scriptStore.functionStack[--state.scriptStore.functionStackPos];
            // Once the three words are popped, the position gives the same depth the call used for
            // its index.
            const int32 depth = state.scriptStore.functionStackPos / 3;
            state.scriptStore.jumpTableStackPos = callBlocks[depth];
            // Loops the function left by returning inside them lose their cursors here; otherwise
            // the next foreach at that depth would carry on from the abandoned position.
            FreeLoops(callLoops[depth], deepestForeach);
            state.scriptStore.foreachStackPos = callLoops[depth];
            break;
        }

        default: {
            // Looked up afresh for each opcode, since a script can move the current slot by
            // writing the stage's entity position.
            Entity *entity = &state.objectEntityList[state.objectEntityPos];
            OpcodeContext context{ o, entity, &state.scriptStore.objectScriptList[entity->type], event };
            RunOpcode(op, context);
            break;
        }
    }
    return nullptr;
}

// A runaway event is logged once per type and event, through the engine's memory of them.
void LogFault(int32 pc, const char *fault, uint8 event)
{
    const uint32 slot = (uint32)state.objectEntityPos;
    // A fault can be reported because the slot itself is bad, so the type falls back to 0 instead
    // of reading outside the list.
    const int32 type  = slot < (uint32)entities ? state.objectEntityList[slot].type : 0;
    static const char *const events[] = { "update", "draw", "startup" };
    // The budget fault is recognised by its text, which must match the machine's wording exactly;
    // a reworded one would be logged as a flow fault instead.
    if (strcmp(fault, "the event ran past its instruction budget") == 0) {
        LogRunawayEvent("v4", type, Printable(state.scriptStore.typeNames[type]).text, event, event < 3 ? events[event] : "unknown", pc, fault);
        return;
    }
    LogFlowFault("v4", type, Printable(state.scriptStore.typeNames[type]).text, event, pc, fault);
}

// The v4 generation of the reference machine. Every operand is read, those the opcode assigns too.
struct ReferenceV4 {
    static constexpr int32 opcodeCount          = LEGACY_V4_OPCODE_COUNT;
    static constexpr int32 operandRegisters     = 16;
    // ArrayPosition does no check of its own, so this must not exceed the length of the engine's
    // array. Locate gives scripts variables for the first eight.
    static constexpr int32 arrayPositions       = 9;
    static constexpr int32 variableCount        = LEGACY_V4_VARIABLE_COUNT;
    static constexpr int32 textSize             = LEGACY_V4_SCRIPTTEXT_SIZE;
    static constexpr bool namesLastInstruction  = false;

    // These members alias the engine's own storage and copy nothing, so what the shared machine
    // pushes or stores is what RunFlow sees, and the other way round.
    static inline int32 *const code       = state.scriptStore.scriptCode;
    static inline int32 *const jumps      = state.scriptStore.jumpTable;
    static inline int32 *const registers  = state.scriptEng.operands;
    static inline char *const text        = state.scriptText;
    static inline int32 *const blockStack = state.scriptStore.jumpTableStack;
    static inline int32 &blockDepth       = state.scriptStore.jumpTableStackPos;
    static inline int32 *const callStack  = state.scriptStore.functionStack;
    static inline int32 &callDepth        = state.scriptStore.functionStackPos;

    // The count comes from the engine's opcode table, so decoding follows that table while the
    // write-back list above is kept separately.
    static int32 OperandCount(int32 op) { return functions[op].opcodeSize; }
    static uint32 Outputs(int32) { return 0; }
    // A foreach writes its operands back only when it found an entity.
    static bool WritesBack(int32 op) { return op == OP_FOR_EACH_ACTIVE || op == OP_FOR_EACH_ALL ? foreachFound : v4::WritesBack(op); }

    static int32 Slot() { return state.objectEntityPos; }
    static int32 ArrayPosition(int32 p) { return state.scriptEng.arrayPosition[p]; }
    static void Read(int32 v, int32 index, int32 *value) { ReadVariable(v, index, value); }
    static void Write(int32 v, int32 index, int32 value) { WriteVariable(v, index, value); }

    static const char *Begin()
    {
        state.scriptStore.foreachStackPos = 0;
        // Without this reset, EndEvent would go by the depth an earlier event had reached.
        deepestForeach                    = 0;
        return (uint32)state.objectEntityPos < (uint32)entities ? nullptr : "the current entity lies outside the entity list";
    }
    // The string buffer holds only the running instruction's string operand.
    static void StartInstruction() { state.scriptText[0] = 0; }
    // The loops the event left free their cursors.
    static void EndEvent()
    {
        // Runs from entry 1 up to the deepest one used. An event that ended inside a foreach would
        // otherwise leave its cursor partway, and a later event's loop at that depth would skip
        // entities.
        FreeLoops(0, deepestForeach);
        state.scriptStore.foreachStackPos = 0;
    }
    // The namespace has to be named, as a plain LogFault would find this member and call itself
    // without end.
    static void LogFault(int32 pc, const char *fault, uint8 event) { v4::LogFault(pc, fault, event); }
    static const char *Run(int32 op, ZelkTest::ReferenceFrame &f, uint8 event) { return RunFlow(op, f, event); }
};

} // namespace
} // namespace Zelk::Legacy::v4

// The only function here visible outside the file. Since cursors, call depths and registers are
// all globals, one event must finish before the next is started: a nested one would reset the
// foreach depth of the event around it.
void ZelkTest::ReferenceProcessScriptV4(Zelk::int32 codeStart, Zelk::int32 jumpTableStart, Zelk::uint8 event)
{
    ReferenceMachine<Zelk::Legacy::v4::ReferenceV4>::RunEvent(codeStart, jumpTableStart, event);
}
