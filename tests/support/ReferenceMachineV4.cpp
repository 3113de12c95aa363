// A plain v4 script machine for the tests: word-by-word decoding, its own variable table, and the
// block, loop and call opcodes; the engine's opcode functions for the rest.

#include "support/ReferenceMachineV4.hpp"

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

namespace Zelk::Legacy::v4
{
namespace
{

constexpr int32 codeSize   = LEGACY_SCRIPTCODE_SIZE;
constexpr int32 jumpSize   = LEGACY_JUMPTABLE_SIZE;
constexpr int32 stackSize  = LEGACY_SCRIPTSTACK_SIZE;
constexpr int32 entities   = LEGACY_V4_ENTITY_COUNT;
constexpr int32 lastActive = LEGACY_V4_ACTIVE_ENTITIES - 1;

// ---- variables ----

enum Widths { WORD, HALF, BYTE, SIGNED_BYTE, POSITION };

// Where variable v at index i lives: a word or a field of a width, an index outside its table
// (reads 0, takes no write), a number no variable has (reads nothing), or a value worked out in code.
enum Kinds { STORED, OUTSIDE, NO_VARIABLE, WORKED_OUT };

struct Place {
    int32 kind;
    void *at;
    int32 width;
    bool readOnly;
};

Place Stored(void *at, int32 width = WORD, bool readOnly = false) { return { STORED, at, width, readOnly }; }
Place ReadOnly(void *at) { return { STORED, at, WORD, true }; }
constexpr Place outside    = { OUTSIDE, nullptr, WORD, false };
constexpr Place workedOut  = { WORKED_OUT, nullptr, WORD, false };

// Entry i of a table of n entries.
template <typename T> Place Entry(T *table, int32 n, int32 i, int32 width = WORD, bool readOnly = false)
{
    return (uint32)i < (uint32)n ? Place{ STORED, &table[i], width, readOnly } : outside;
}

ButtonState *Button(int32 k, int32 i)
{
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
    if ((uint32)i >= (uint32)entities)
        return outside;
    Entity &e = objectEntityList[i];
    if (v >= VAR_OBJECT_VALUE0 && v <= VAR_OBJECT_VALUE47)
        return Stored(&e.values[v - VAR_OBJECT_VALUE0]);
    switch (v) {
        case VAR_OBJECT_GROUPID: return Stored(&e.groupID, HALF);
        case VAR_OBJECT_TYPE: return Stored(&e.type, BYTE);
        case VAR_OBJECT_PROPERTYVALUE: return Stored(&e.propertyValue, BYTE);
        case VAR_OBJECT_XPOS: return Stored(&e.xpos);
        case VAR_OBJECT_YPOS: return Stored(&e.ypos);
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

Place Locate(int32 v, int32 i)
{
    if (v >= VAR_TEMP0 && v <= VAR_TEMP7)
        return Stored(&scriptEng.tempValue[v - VAR_TEMP0]);
    if (v >= VAR_ARRAYPOS0 && v <= VAR_ARRAYPOS7)
        return Stored(&scriptEng.arrayPosition[v - VAR_ARRAYPOS0]);
    if (v >= VAR_OBJECT_GROUPID && v <= VAR_OBJECT_VALUE47)
        return ObjectPlace(v, i);
    if (v >= VAR_KEYDOWN_UP && v <= VAR_KEYPRESS_SELECT) {
        if ((uint32)i > PLAYER_COUNT)
            return outside;
        ButtonState *button = Button((v - VAR_KEYDOWN_UP) % 14, i);
        return Stored(v < VAR_KEYPRESS_UP ? &button->down : &button->press);
    }
    CameraInfo *camera = currentCamera;
    switch (v) {
        case VAR_CHECKRESULT: return Stored(&scriptEng.checkResult);
        case VAR_GLOBAL: return (uint32)i < LEGACY_GLOBALVAR_COUNT ? Stored(&globalVariables[i].value) : outside;
        case VAR_LOCAL: return Entry(scriptStore.scriptCode, codeSize, i);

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
        case VAR_STAGE_PLAYERLISTPOS: return Stored(&playerListPos);
        case VAR_STAGE_DEBUGMODE: return Stored(&debugMode);

        case VAR_SCREEN_CAMERAENABLED: return camera ? Stored(&camera->enabled, BYTE) : outside;
        case VAR_SCREEN_CAMERATARGET: return camera ? Stored(&camera->target) : outside;
        case VAR_SCREEN_CAMERASTYLE: return camera ? Stored(&camera->style, BYTE) : outside;
        case VAR_SCREEN_CAMERAX: return camera ? Stored(&camera->xpos) : outside;
        case VAR_SCREEN_CAMERAY: return camera ? Stored(&camera->ypos) : outside;
        case VAR_SCREEN_ADJUSTCAMERAY: return camera ? Stored(&camera->adjustY) : outside;
        case VAR_SCREEN_DRAWLISTSIZE: return (uint32)i < LEGACY_DRAWLIST_COUNT ? Stored(&drawListEntries[i].listSize) : outside;
        case VAR_SCREEN_XCENTER: return ReadOnly(&SCREEN_CENTERX);
        case VAR_SCREEN_XSIZE: return ReadOnly(&SCREEN_XSIZE);
        case VAR_SCREEN_XOFFSET: return Stored(&xScrollOffset);
        case VAR_SCREEN_YOFFSET: return Stored(&yScrollOffset);
        case VAR_SCREEN_SHAKEX: return Stored(&cameraShakeX);
        case VAR_SCREEN_SHAKEY: return Stored(&cameraShakeY);
        case VAR_SCREEN_CURRENTID: return ReadOnly(&sceneInfo.currentScreenID);

        case VAR_TOUCHSCREEN_DOWN: return Entry(touchInfo.down, 0x10, i, WORD, true);
        case VAR_TOUCHSCREEN_XPOS:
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
        case VAR_SCENE3D_FOGCOLOR: return Stored(&fogColor);
        case VAR_SCENE3D_FOGSTRENGTH: return Stored(&fogStrength);
        case VAR_VERTEXBUFFER_X: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&vertexBuffer[i].x) : outside;
        case VAR_VERTEXBUFFER_Y: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&vertexBuffer[i].y) : outside;
        case VAR_VERTEXBUFFER_Z: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&vertexBuffer[i].z) : outside;
        case VAR_VERTEXBUFFER_U: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&vertexBuffer[i].u) : outside;
        case VAR_VERTEXBUFFER_V: return (uint32)i < LEGACY_VERTEX_COUNT ? Stored(&vertexBuffer[i].v) : outside;
        case VAR_FACEBUFFER_A: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&faceBuffer[i].a) : outside;
        case VAR_FACEBUFFER_B: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&faceBuffer[i].b) : outside;
        case VAR_FACEBUFFER_C: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&faceBuffer[i].c) : outside;
        case VAR_FACEBUFFER_D: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&faceBuffer[i].d) : outside;
        case VAR_FACEBUFFER_FLAG: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&faceBuffer[i].flag) : outside;
        case VAR_FACEBUFFER_COLOR: return (uint32)i < LEGACY_FACE_COUNT ? Stored(&faceBuffer[i].colour) : outside;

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
        default: return { NO_VARIABLE, nullptr, WORD, true };
    }
}

// 1 when the entity lies outside the window its priority keeps it active in: the screen's, or with
// two screens the boxes around entities 0 and 1.
int32 OutOfBounds(const Entity &e)
{
    const bool small = e.priority == 6 || e.priority == 7;
    if (stageMode == 4) {
        const int64 rangeX = small ? 0x1800000 : 0x2000000, rangeY = small ? 0x1000000 : 0x1800000;
        bool outOfBoth = true;
        for (int32 p = 0; p < 2; ++p) {
            const int64 dx = std::abs((int64)e.xpos - objectEntityList[p].xpos), dy = std::abs((int64)e.ypos - objectEntityList[p].ypos);
            outOfBoth = outOfBoth && (dx >= rangeX || dy >= rangeY);
        }
        return outOfBoth;
    }
    const int64 x = e.xpos >> 16, y = e.ypos >> 16;
    const int64 left = small ? OBJECT_BORDER_X3 : OBJECT_BORDER_X1, right = small ? OBJECT_BORDER_X4 : OBJECT_BORDER_X2;
    const int64 up = small ? 128 : 256, down = small ? 368 : 496;
    return x <= xScrollOffset - left || x >= xScrollOffset + right || y <= yScrollOffset - up || y >= yScrollOffset + down;
}

int32 ReadWorkedOut(int32 v, int32 i)
{
    if (v >= VAR_OBJECT_COLLISIONLEFT && v <= VAR_OBJECT_SPRITESHEET) {
        const Entity &e            = objectEntityList[i];
        const ObjectScript &script = scriptStore.objectScriptList[e.type];
        if (v == VAR_OBJECT_OUTOFBOUNDS)
            return OutOfBounds(e);
        if (v == VAR_OBJECT_SPRITESHEET)
            return script.spriteSheetID;
        return FrameHitboxSide(script.animationFile, e.animation, e.frame, v - VAR_OBJECT_COLLISIONLEFT);
    }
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
        case VAR_STAGE_ENTITYPOS: return objectEntityPos;
        case VAR_SCREEN_YCENTER: return 120;
        case VAR_SCREEN_YSIZE: return 240;
        case VAR_TOUCHSCREEN_XPOS: return (int32)((float)SCREEN_XSIZE * touchInfo.x[i]);
        case VAR_TOUCHSCREEN_YPOS: return (int32)(240.0f * touchInfo.y[i]);
        case VAR_MUSIC_VOLUME: return musicVolume;
        default: return 0; // music.position
    }
}

void WriteWorkedOut(int32 v, int32 i, int32 value)
{
    switch (v) {
        case VAR_OBJECT_SPRITESHEET: scriptStore.objectScriptList[objectEntityList[i].type].spriteSheetID = value; break;
        case VAR_STAGE_ACTIVELIST: SelectSceneCategory(value); break;
        case VAR_STAGE_LISTPOS: SetSceneListPos(value); break;
        case VAR_STAGE_CURXBOUNDARY1:
        case VAR_STAGE_CURXBOUNDARY2:
        case VAR_STAGE_CURYBOUNDARY1:
        case VAR_STAGE_CURYBOUNDARY2: SetCurrentBoundary(v - VAR_STAGE_CURXBOUNDARY1, value); break;
        // The machine takes only a slot inside the entity list.
        case VAR_STAGE_ENTITYPOS:
            if ((uint32)value < (uint32)entities)
                objectEntityPos = value;
            break;
        case VAR_MUSIC_VOLUME: SetMusicVolume(value); break;
        default: break; // the read-only ones
    }
}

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
        case HALF: *value = *(uint16 *)place.at; break;
        case BYTE: *value = *(uint8 *)place.at; break;
        case SIGNED_BYTE: *value = *(int8 *)place.at; break;
        case POSITION: *value = *(int32 *)place.at >> 16; break;
        default: *value = *(int32 *)place.at; break;
    }
}

void WriteVariable(int32 v, int32 i, int32 value)
{
    const Place place = Locate(v, i);
    if (place.kind == WORKED_OUT)
        WriteWorkedOut(v, i, value);
    if (place.kind != STORED || place.readOnly)
        return;
    // The machine takes no draw list longer than its entries.
    if (v == VAR_SCREEN_DRAWLISTSIZE && (uint32)value > LEGACY_DRAWLIST_ENTRIES)
        return;
    if (v == VAR_TILELAYER_ANGLE)
        value &= 511;
    switch (place.width) {
        case HALF: *(uint16 *)place.at = (uint16)value; break;
        case BYTE:
        case SIGNED_BYTE: *(uint8 *)place.at = (uint8)value; break;
        case POSITION: *(int32 *)place.at = (int32)((uint32)value << 16); break;
        default: *(int32 *)place.at = value; break;
    }
}

// ---- operands ----

const int32 *code = nullptr;

// The index and the number of the variable operand at word p, and the word after it.
struct VariableWords {
    int32 index, variable, next;
};

// False when the operand's words run past the code.
bool VariableAt(int32 p, int32 slot, VariableWords *out)
{
    if (p + 3 > codeSize)
        return false;
    const int32 form = code[p + 1];
    if (form < SCRIPTINDEX_ABSOLUTE || form > SCRIPTINDEX_SUBTRACT) {
        *out = { form == SCRIPTINDEX_NONE ? slot : 0, code[p + 2], p + 3 };
        return true;
    }
    if (p + 5 > codeSize)
        return false;
    int32 term = code[p + 3];
    if (code[p + 2] == SCRIPTINDEX_REGISTER)
        term = (uint32)term < 9 ? scriptEng.arrayPosition[term] : 0;
    int32 index = term;
    if (form == SCRIPTINDEX_ADD)
        index = (int32)((uint32)slot + (uint32)term);
    else if (form == SCRIPTINDEX_SUBTRACT)
        index = (int32)((uint32)slot - (uint32)term);
    *out = { index, code[p + 4], p + 5 };
    return true;
}

// The words of the string operand at p, 0 when they run past the code.
int32 StringWords(int32 p)
{
    if (p + 2 > codeSize || code[p + 1] < 0)
        return 0;
    const int64 words = 2 + code[p + 1] / 4 + 1;
    return p + words <= codeSize ? (int32)words : 0;
}

// Reads `count` operands from word p into the registers; the word after them, or -1 when they run
// past the code (the operands before are read).
int32 ReadOperands(int32 p, int32 count, int32 slot)
{
    int32 *o = scriptEng.operands;
    for (int32 i = 0; i < count; ++i) {
        if (p >= codeSize)
            return -1;
        switch (code[p]) {
            case SCRIPTOPERAND_VARIABLE: {
                VariableWords w;
                if (!VariableAt(p, slot, &w))
                    return -1;
                if ((uint32)w.variable < LEGACY_V4_VARIABLE_COUNT)
                    ReadVariable(w.variable, w.index, &o[i]);
                p = w.next;
                break;
            }
            case SCRIPTOPERAND_INTEGER:
                if (p + 2 > codeSize)
                    return -1;
                o[i] = code[p + 1];
                p += 2;
                break;
            case SCRIPTOPERAND_STRING: {
                const int32 words = StringWords(p);
                if (!words)
                    return -1;
                const int32 length = std::min(code[p + 1], LEGACY_V4_SCRIPTTEXT_SIZE - 1);
                for (int32 c = 0; c < length; ++c) scriptText[c] = (char)((uint32)code[p + 2 + c / 4] >> (24 - 8 * (c % 4)));
                scriptText[length] = 0;
                p += words;
                break;
            }
            default: ++p; break;
        }
    }
    return p;
}

// Walks the operand words from p again, writing register i into each operand i that names a
// variable, its index worked out as the walk reaches it.
void WriteBack(int32 p, int32 count)
{
    for (int32 i = 0; i < count; ++i) {
        switch (code[p]) {
            case SCRIPTOPERAND_VARIABLE: {
                VariableWords w;
                VariableAt(p, objectEntityPos, &w);
                if ((uint32)w.variable < LEGACY_V4_VARIABLE_COUNT)
                    WriteVariable(w.variable, w.index, scriptEng.operands[i]);
                p = w.next;
                break;
            }
            case SCRIPTOPERAND_INTEGER: p += 2; break;
            case SCRIPTOPERAND_STRING: p += StringWords(p); break;
            default: ++p; break;
        }
    }
}

bool WritesBack(int32 op)
{
    switch (op) {
        case OP_END:
        case OP_NOT:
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
        case OP_PRINT: return true;
        default:
            return (op >= OP_EQUAL && op <= OP_FLIP_SIGN) || (op >= OP_RAND && op <= OP_INTERPOLATE_XY)
                   || (op >= OP_SET_PALETTE_FADE && op <= OP_GET_PALETTE_ENTRY) || (op >= OP_GET_TILE_LAYER_ENTRY && op <= OP_SET_BIT)
                   || (op >= OP_CHECK_CAMERA_PROXIMITY && op <= OP_RESET_INPUT_SLOT_ASSIGNMENTS);
    }
}

// ---- the event ----

struct Run {
    int32 start, jts, pc, deepestForeach;
    int32 callBlocks[stackSize / 3 + 1], callLoops[stackSize / 3 + 1];
};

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

bool Jump(Run &run, int32 b, int64 field)
{
    const int64 entry = (int64)run.jts + b + field;
    if (entry < 0 || entry >= jumpSize)
        return false;
    run.pc = (int32)((uint32)run.start + (uint32)scriptStore.jumpTable[entry]);
    return true;
}

bool Push(int32 b)
{
    if (scriptStore.jumpTableStackPos + 1 >= stackSize)
        return false;
    scriptStore.jumpTableStack[++scriptStore.jumpTableStackPos] = b;
    return true;
}

bool Pop(int32 *b)
{
    if (scriptStore.jumpTableStackPos < 1)
        return false;
    *b = scriptStore.jumpTableStack[scriptStore.jumpTableStackPos--];
    return true;
}

void FreeLoops(int32 above, int32 upTo)
{
    for (int32 k = above + 1; k <= upTo && k < stackSize; ++k) scriptStore.foreachStack[k] = -1;
}

int32 Arithmetic(int32 op, int32 a, int32 b)
{
    const uint32 ua = (uint32)a, ub = (uint32)b;
    switch (op) {
        case OP_EQUAL: return b;
        case OP_ADD: return (int32)(ua + ub);
        case OP_SUB: return (int32)(ua - ub);
        case OP_INC: return (int32)(ua + 1);
        case OP_DEC: return (int32)(ua - 1);
        case OP_MUL: return (int32)(ua * ub);
        case OP_DIV: return b == 0 ? 0 : (a == INT_MIN && b == -1) ? INT_MIN : a / b;
        case OP_SH_R: return a >> (b & 31);
        case OP_SH_L: return (int32)(ua << (b & 31));
        case OP_AND: return a & b;
        case OP_OR: return a | b;
        case OP_XOR: return a ^ b;
        case OP_MOD: return b == 0 || b == -1 ? 0 : a % b;
        case OP_FLIP_SIGN: return (int32)(0u - ua);
        case OP_NOT: return ~a;
        default: return a < 0 ? (int32)(0u - ua) : a; // Abs
    }
}

// Runs the instruction at run.pc; the fault, or null. *ended when the event ends.
const char *Step(Run &run, uint8 event, bool *ended)
{
    if ((uint32)run.pc >= (uint32)codeSize)
        return "the code position lies outside the script code";
    const int32 op = code[run.pc];
    if ((uint32)op >= LEGACY_V4_OPCODE_COUNT)
        return "unknown opcode";
    const int32 slot  = objectEntityPos;
    const int32 count = functions[op].opcodeSize;
    scriptText[0]     = 0;
    const int32 first = run.pc + 1;
    const int32 next  = ReadOperands(first, count, slot);
    if (next < 0)
        return "the operands run past the script code";
    run.pc         = next;
    int32 *o       = scriptEng.operands;
    bool writeBack = WritesBack(op);
    int32 b        = 0;
    switch (op) {
        case OP_END: *ended = true; return nullptr;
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
        case OP_CHECK_EQUAL: scriptEng.checkResult = o[0] == o[1]; break;
        case OP_CHECK_GREATER: scriptEng.checkResult = o[0] > o[1]; break;
        case OP_CHECK_LOWER: scriptEng.checkResult = o[0] < o[1]; break;
        case OP_CHECK_NOT_EQUAL: scriptEng.checkResult = o[0] != o[1]; break;

        case OP_IF_EQUAL:
        case OP_IF_GREATER:
        case OP_IF_GREATER_OR_EQUAL:
        case OP_IF_LOWER:
        case OP_IF_LOWER_OR_EQUAL:
        case OP_IF_NOT_EQUAL:
            if (!Compare(op - OP_IF_EQUAL, o[1], o[2]) && !Jump(run, o[0], 0))
                return "an if block's record lies outside the jump table";
            if (!Push(o[0]))
                return "too many blocks are open";
            break;
        case OP_ELSE:
            if (!Pop(&b))
                return "else without an open block";
            if (!Jump(run, b, 1))
                return "an if block's record lies outside the jump table";
            break;
        case OP_ENDIF:
        case OP_ENDSWITCH:
            if (!Pop(&b))
                return "a block ends that was never opened";
            break;
        case OP_W_EQUAL:
        case OP_W_GREATER:
        case OP_W_GREATER_OR_EQUAL:
        case OP_W_LOWER:
        case OP_W_LOWER_OR_EQUAL:
        case OP_W_NOT_EQUAL:
            if (Compare(op - OP_W_EQUAL, o[1], o[2])) {
                if (!Push(o[0]))
                    return "too many blocks are open";
            }
            else if (!Jump(run, o[0], 1)) {
                return "a while block's record lies outside the jump table";
            }
            break;
        case OP_LOOP:
            if (!Pop(&b))
                return "loop without an open while";
            if (!Jump(run, b, 0))
                return "a while block's record lies outside the jump table";
            break;

        case OP_FOR_EACH_ACTIVE:
        case OP_FOR_EACH_ALL: {
            const bool active = op == OP_FOR_EACH_ACTIVE;
            if (o[1] < 0 || o[1] > (active ? 258 : 255)) {
                if (!Jump(run, o[0], 1))
                    return "a foreach block's record lies outside the jump table";
                break;
            }
            if (scriptStore.foreachStackPos + 1 >= stackSize)
                return "too many foreach loops are open";
            int32 &entry = scriptStore.foreachStack[++scriptStore.foreachStackPos];
            run.deepestForeach = std::max(run.deepestForeach, scriptStore.foreachStackPos);
            bool found         = false;
            if (active) {
                const TypeGroupList &group = objectTypeGroupList[o[1]];
                ++entry;
                if (entry >= 0 && entry < std::min(group.listSize, (int32)LEGACY_V4_ACTIVE_ENTITIES)) {
                    o[2]  = group.entityRefs[entry];
                    found = true;
                }
            }
            else {
                const int32 last = event == EVENT_STARTUP ? LEGACY_V4_TEMPENTITY_START - 1 : lastActive;
                for (++entry; entry >= 0 && entry <= last; ++entry) {
                    if (objectEntityList[entry].type == o[1]) {
                        o[2]  = entry;
                        found = true;
                        break;
                    }
                }
            }
            writeBack = found;
            if (found) {
                if (!Push(o[0]))
                    return "too many blocks are open";
            }
            else {
                entry = -1;
                --scriptStore.foreachStackPos;
                if (!Jump(run, o[0], 1))
                    return "a foreach block's record lies outside the jump table";
            }
            break;
        }
        case OP_NEXT:
            if (scriptStore.foreachStackPos < 1 || !Pop(&b))
                return "next without an open foreach";
            --scriptStore.foreachStackPos;
            if (!Jump(run, b, 0))
                return "a foreach block's record lies outside the jump table";
            break;

        case OP_SWITCH: {
            if (!Push(o[0]))
                return "too many blocks are open";
            const int64 record = (int64)run.jts + o[0];
            if (record < 0 || record + 3 >= jumpSize)
                return "a switch block's record lies outside the jump table";
            const int32 low = scriptStore.jumpTable[record], high = scriptStore.jumpTable[record + 1];
            if (o[1] < low || o[1] > high)
                Jump(run, o[0], 2);
            else if (!Jump(run, o[0], 4 + (int64)o[1] - low))
                return "a switch block's record lies outside the jump table";
            break;
        }
        case OP_BREAK:
            if (!Pop(&b))
                return "break without an open switch";
            if (!Jump(run, b, 3))
                return "a switch block's record lies outside the jump table";
            break;

        case OP_CALL_FUNCTION: {
            if ((uint32)o[0] >= LEGACY_FUNCTION_COUNT)
                return "call of a function number outside the function list";
            if (scriptStore.functionStackPos + 3 > stackSize)
                return "too many nested function calls";
            const int32 depth     = scriptStore.functionStackPos / 3;
            run.callBlocks[depth] = scriptStore.jumpTableStackPos;
            run.callLoops[depth]  = scriptStore.foreachStackPos;
            scriptStore.functionStack[scriptStore.functionStackPos++] = run.pc;
            scriptStore.functionStack[scriptStore.functionStackPos++] = run.jts;
            scriptStore.functionStack[scriptStore.functionStackPos++] = run.start;
            const ScriptEntryPoint &entry = scriptStore.scriptFunctionList[o[0]].entryPoint;
            run.start = run.pc = entry.scriptCodePtr;
            run.jts            = entry.jumpTablePtr;
            break;
        }
        case OP_RETURN: {
            if (scriptStore.functionStackPos < 3) {
                *ended = true;
                return nullptr;
            }
            run.start         = scriptStore.functionStack[--scriptStore.functionStackPos];
            run.jts           = scriptStore.functionStack[--scriptStore.functionStackPos];
            run.pc            = scriptStore.functionStack[--scriptStore.functionStackPos];
            const int32 depth = scriptStore.functionStackPos / 3;
            scriptStore.jumpTableStackPos = run.callBlocks[depth];
            FreeLoops(run.callLoops[depth], run.deepestForeach);
            scriptStore.foreachStackPos = run.callLoops[depth];
            break;
        }

        default: {
            Entity *entity = &objectEntityList[slot];
            OpcodeContext context{ o, entity, &scriptStore.objectScriptList[entity->type], event };
            RunOpcode(op, context);
            break;
        }
    }
    if (writeBack)
        WriteBack(first, count);
    return nullptr;
}

// A runaway event is logged once per type and event, through the engine's memory of them.
void LogFault(int32 pc, const char *fault, uint8 event)
{
    const uint32 slot = (uint32)objectEntityPos;
    const int32 type  = slot < (uint32)entities ? objectEntityList[slot].type : 0;
    static const char *const events[] = { "update", "draw", "startup" };
    if (strcmp(fault, "the event ran past its instruction budget") == 0) {
        LogRunawayEvent("v4", type, Printable(scriptStore.typeNames[type]).text, event, event < 3 ? events[event] : "unknown", pc, fault);
        return;
    }
    PrintLog(PRINT_NORMAL, "v4 script of object type %d (%s) ended at code position %d: %s", type, Printable(scriptStore.typeNames[type]).text, pc, fault);
}

} // namespace
} // namespace Zelk::Legacy::v4

void ZelkTest::ReferenceProcessScriptV4(Zelk::int32 codeStart, Zelk::int32 jumpTableStart, Zelk::uint8 event)
{
    using namespace Zelk;
    using namespace Zelk::Legacy;
    using namespace Zelk::Legacy::v4;
    code                          = scriptStore.scriptCode;
    scriptStore.jumpTableStackPos = 0;
    scriptStore.functionStackPos  = 0;
    scriptStore.foreachStackPos   = 0;
    if ((uint32)objectEntityPos >= (uint32)entities) {
        LogFault(codeStart, "the current entity lies outside the entity list", event);
        return;
    }
    static Run run;
    run = Run{ codeStart, jumpTableStart, codeStart, 0, {}, {} };
    for (int32 done = 0;; ++done) {
        if (done >= eventInstructionBudget) {
            LogFault(run.pc, "the event ran past its instruction budget", event);
            break;
        }
        const int32 at    = run.pc;
        bool ended        = false;
        const char *fault = Step(run, event, &ended);
        if (fault) {
            LogFault(at, fault, event);
            break;
        }
        if (ended)
            break;
    }
    FreeLoops(0, run.deepestForeach);
    scriptStore.foreachStackPos = 0;
}
