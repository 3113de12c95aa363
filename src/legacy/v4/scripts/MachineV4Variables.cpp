// The v4 script variables: a fixed table saying where each variable number lives (a global, an entry
// of a table, a field of an entity or of the current camera, or the engine state it is worked out
// from) and how it is stored, which the reads, the writes and the decoded records all follow. Every
// index is checked against the table it addresses.

#include "core/Types.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/scripts/LegacyVariables.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"
#include "scene/Scene.hpp"

#include <cstddef>

using namespace Zelk;
using namespace Zelk::Legacy;

// Starts at 0 and is reached by scripts through the variable table, in the run that begins at
// VAR_ENGINE_STATE, both for reading and for writing.
int32 Legacy::onlineActive      = 0;
// Also a plain word for scripts, under VAR_ENGINE_HAPTICSENABLED.
int32 Legacy::hapticsEnabled    = 0;

namespace Zelk::Legacy::v4
{
namespace
{

// Built once, by a function called on the spot, and constant afterwards. Global places a single
// address, Entries a first entry with count and stride, Field an offset inside an entity or
// camera, and Special leaves the work to the two switches below. The loops place runs of
// consecutive numbers, so the variables' numbering and the order of the small arrays must change
// together.
const VariableTable<LEGACY_V4_VARIABLE_COUNT> variableTable = [] {
    VariableTable<LEGACY_V4_VARIABLE_COUNT> table{};

    // ---- the registers, the globals and the code ----
    for (int32 k = 0; k < 8; ++k) {
        // Scripts share these words with the machine: the create opcode keeps its cursor in one of
        // the array positions.
        table.Global(VAR_TEMP0 + k, &state.scriptEng.tempValue[k], FIELD_WORD);
        table.Global(VAR_ARRAYPOS0 + k, &state.scriptEng.arrayPosition[k], FIELD_WORD);
    }
    table.Global(VAR_CHECKRESULT, &state.scriptEng.checkResult, FIELD_WORD);
    // The value sits inside a larger record, so the stride is the record's size: index 3 lies
    // three whole records past the first value.
    table.Entries(VAR_GLOBAL, &globalVariables[0].value, LEGACY_GLOBALVAR_COUNT, sizeof(GlobalVariableInfo), FIELD_WORD);
    table.Entries(VAR_LOCAL, state.scriptStore.scriptCode, LEGACY_SCRIPTCODE_SIZE, sizeof(int32), FIELD_WORD);
    // This has to follow Entries, which fills the same slot. Address, count and stride stay, but
    // as code the words need their writes reported through CodeWritten, or the decoded records
    // would go stale.
    table.slots[VAR_LOCAL].place = PLACE_CODE;

    // ---- the object family: entity index ----
    table.Special(VAR_OBJECT_ENTITYPOS);
    // The form must match the field's width in Entity; a wider form would also touch the
    // neighbouring fields.
    table.Field(VAR_OBJECT_GROUPID, PLACE_ENTITY, offsetof(Entity, groupID), FIELD_HALF);
    table.Field(VAR_OBJECT_TYPE, PLACE_ENTITY, offsetof(Entity, type), FIELD_BYTE);
    table.Field(VAR_OBJECT_PROPERTYVALUE, PLACE_ENTITY, offsetof(Entity, propertyValue), FIELD_BYTE);
    table.Field(VAR_OBJECT_XPOS, PLACE_ENTITY, offsetof(Entity, xpos), FIELD_WORD);
    table.Field(VAR_OBJECT_YPOS, PLACE_ENTITY, offsetof(Entity, ypos), FIELD_WORD);
    // The whole-number positions address the same fields as VAR_OBJECT_XPOS and VAR_OBJECT_YPOS
    // and differ only in form, so a write through either variable is seen through the other.
    table.Field(VAR_OBJECT_IXPOS, PLACE_ENTITY, offsetof(Entity, xpos), FIELD_POSITION);
    table.Field(VAR_OBJECT_IYPOS, PLACE_ENTITY, offsetof(Entity, ypos), FIELD_POSITION);
    // The order follows the variables from VAR_OBJECT_XVEL on: k = 3, for example, puts
    // VAR_OBJECT_XVEL + 3 on the state field. All six fields are full words, as the loop gives
    // them a single form.
    const int32 motion[6] = { offsetof(Entity, xvel), offsetof(Entity, yvel), offsetof(Entity, speed),
                              offsetof(Entity, state), offsetof(Entity, rotation), offsetof(Entity, scale) };
    for (int32 k = 0; k < 6; ++k) table.Field(VAR_OBJECT_XVEL + k, PLACE_ENTITY, motion[k], FIELD_WORD);
    const int32 drawing[4] = { offsetof(Entity, priority), offsetof(Entity, drawOrder), offsetof(Entity, direction), offsetof(Entity, inkEffect) };
    for (int32 k = 0; k < 4; ++k) table.Field(VAR_OBJECT_PRIORITY + k, PLACE_ENTITY, drawing[k], FIELD_BYTE);
    // Alpha is placed apart from the drawing fields before it because it is stored as a word and
    // they are bytes.
    table.Field(VAR_OBJECT_ALPHA, PLACE_ENTITY, offsetof(Entity, alpha), FIELD_WORD);
    const int32 animation[3] = { offsetof(Entity, frame), offsetof(Entity, animation), offsetof(Entity, prevAnimation) };
    for (int32 k = 0; k < 3; ++k) table.Field(VAR_OBJECT_FRAME + k, PLACE_ENTITY, animation[k], FIELD_BYTE);
    const int32 timing[5] = { offsetof(Entity, animationSpeed), offsetof(Entity, animationTimer), offsetof(Entity, angle),
                              offsetof(Entity, lookPosX), offsetof(Entity, lookPosY) };
    for (int32 k = 0; k < 5; ++k) table.Field(VAR_OBJECT_ANIMATIONSPEED + k, PLACE_ENTITY, timing[k], FIELD_WORD);
    table.Field(VAR_OBJECT_COLLISIONMODE, PLACE_ENTITY, offsetof(Entity, collisionMode), FIELD_BYTE);
    table.Field(VAR_OBJECT_COLLISIONPLANE, PLACE_ENTITY, offsetof(Entity, collisionPlane), FIELD_BYTE);
    // Signed, unlike the bytes around it: a stored 0xFF reads as -1, not 255.
    table.Field(VAR_OBJECT_CONTROLMODE, PLACE_ENTITY, offsetof(Entity, controlMode), FIELD_SIGNED_BYTE);
    // controlLock to scrollTracking: thirteen flags, in the variables' order.
    const int32 flags[13] = { offsetof(Entity, controlLock), offsetof(Entity, pushing),   offsetof(Entity, visible),
                              offsetof(Entity, tileCollisions), offsetof(Entity, objectInteractions), offsetof(Entity, gravity),
                              offsetof(Entity, up),          offsetof(Entity, down),      offsetof(Entity, left),
                              offsetof(Entity, right),       offsetof(Entity, jumpPress), offsetof(Entity, jumpHold),
                              offsetof(Entity, scrollTracking) };
    for (int32 k = 0; k < 13; ++k) table.Field(VAR_OBJECT_CONTROLLOCK + k, PLACE_ENTITY, flags[k], FIELD_BYTE);
    // The five sensors are consecutive bytes of one array, so the offset grows by one with each
    // variable number.
    for (int32 k = 0; k < 5; ++k) table.Field(VAR_OBJECT_FLOORSENSORL + k, PLACE_ENTITY, (int32)(offsetof(Entity, floorSensors) + k), FIELD_BYTE);
    // Every number in this range is worked out in code. The offset of 0 makes the record handed to
    // ReadSpecial and WriteSpecial the entity itself, which their casts rely on. A variable added
    // inside the range becomes special as well and needs its own case there.
    for (int32 v = VAR_OBJECT_COLLISIONLEFT; v <= VAR_OBJECT_SPRITESHEET; ++v) table.Field(v, PLACE_ENTITY, 0, FIELD_SPECIAL);
    static_assert(VAR_OBJECT_VALUE47 - VAR_OBJECT_VALUE0 + 1 == LEGACY_V4_ENTITY_VALUES);
    // Offsets step by the size of a word: VAR_OBJECT_VALUE2 lies 8 bytes into the array. The
    // values are the same ones the object value opcodes reach by number.
    for (int32 k = 0; k < LEGACY_V4_ENTITY_VALUES; ++k) table.Field(VAR_OBJECT_VALUE0 + k, PLACE_ENTITY, (int32)(offsetof(Entity, values) + k * sizeof(int32)), FIELD_WORD);

    // ---- the stage ----
    table.Global(VAR_STAGE_STATE, &stageMode, FIELD_WORD);
    table.Special(VAR_STAGE_ACTIVELIST);
    table.Special(VAR_STAGE_LISTPOS);
    // The two casts let the enabled flags be handled as words like the counters between them,
    // which requires both to be 32 bits wide.
    int32 *const clock[6] = { (int32 *)&timeEnabled, &stageMilliseconds, &stageSeconds, &stageMinutes, &actID, (int32 *)&pauseEnabled };
    for (int32 k = 0; k < 6; ++k) table.Global(VAR_STAGE_TIMEENABLED + k, clock[k], FIELD_WORD);
    table.Special(VAR_STAGE_LISTSIZE);
    int32 *const boundaries[4] = { &newXBoundary1, &newXBoundary2, &newYBoundary1, &newYBoundary2 };
    for (int32 k = 0; k < 4; ++k) table.Global(VAR_STAGE_NEWXBOUNDARY1 + k, boundaries[k], FIELD_WORD);
    // The new boundaries above are plain words, while the current ones go through CurrentBoundary
    // and SetCurrentBoundary.
    for (int32 k = 0; k < 4; ++k) table.Special(VAR_STAGE_CURXBOUNDARY1 + k);
    int32 *const deformation[4] = { bgDeformationData0, bgDeformationData1, bgDeformationData2, bgDeformationData3 };
    for (int32 k = 0; k < 4; ++k) table.Entries(VAR_STAGE_DEFORMATIONDATA0 + k, deformation[k], LEGACY_DEFORM_SIZE, sizeof(int32), FIELD_WORD);
    table.Global(VAR_STAGE_WATERLEVEL, &waterLevel, FIELD_WORD);
    table.Entries(VAR_STAGE_ACTIVELAYER, activeTileLayers, LEGACY_LAYER_SLOTS, 1, FIELD_BYTE);
    // Declared as a byte, unlike its neighbours, because the midpoint is stored as one.
    table.Global(VAR_STAGE_MIDPOINT, &tLayerMidPoint, FIELD_BYTE);
    table.Global(VAR_STAGE_PLAYERLISTPOS, &state.playerListPos, FIELD_WORD);
    table.Global(VAR_STAGE_DEBUGMODE, &debugMode, FIELD_WORD);
    // Special only for the sake of its write, which must refuse slots outside the entity list.
    table.Special(VAR_STAGE_ENTITYPOS);

    // ---- the screen, the current camera and the cameras by index ----
    const int32 cameraFields[6] = { offsetof(CameraInfo, enabled), offsetof(CameraInfo, target), offsetof(CameraInfo, style),
                                    offsetof(CameraInfo, xpos),    offsetof(CameraInfo, ypos),   offsetof(CameraInfo, adjustY) };
    // Runs in step with cameraFields: each form gives the width of the field at the same position.
    // Both arrays serve the current camera and the cameras by index, so the two views cannot
    // disagree.
    const uint8 cameraForms[6]    = { FIELD_BYTE, FIELD_WORD, FIELD_BYTE, FIELD_WORD, FIELD_WORD, FIELD_WORD };
    // These are offsets only; the camera they apply to is the current one at the time of access.
    // The vertical adjustment, the sixth field, is placed under its own name below.
    for (int32 k = 0; k < 5; ++k) table.Field(VAR_SCREEN_CAMERAENABLED + k, PLACE_CAMERA, cameraFields[k], cameraForms[k]);
    table.Field(VAR_SCREEN_ADJUSTCAMERAY, PLACE_CAMERA, cameraFields[5], cameraForms[5]);
    for (int32 k = 0; k < 6; ++k)
        table.Entries(VAR_CAMERA_ENABLED + k, (uint8 *)&cameras[0] + cameraFields[k], LEGACY_CAMERA_COUNT, sizeof(CameraInfo), cameraForms[k]);
    // The table still finds the entry and checks the index, but the access itself goes to the
    // special functions, because WriteSpecial limits the size a script may store.
    table.Entries(VAR_SCREEN_DRAWLISTSIZE, &drawListEntries[0].listSize, LEGACY_DRAWLIST_COUNT, sizeof(DrawList), FIELD_SPECIAL);
    // The last argument makes the variable read-only.
    table.Global(VAR_SCREEN_XCENTER, &SCREEN_CENTERX, FIELD_WORD, true);
    // The screen height is a constant without an address to place, so height and centre are
    // produced in ReadSpecial, and WriteSpecial has no case for either.
    table.Special(VAR_SCREEN_YCENTER);
    table.Global(VAR_SCREEN_XSIZE, &SCREEN_XSIZE, FIELD_WORD, true);
    table.Special(VAR_SCREEN_YSIZE);
    table.Global(VAR_SCREEN_XOFFSET, &xScrollOffset, FIELD_WORD);
    table.Global(VAR_SCREEN_YOFFSET, &yScrollOffset, FIELD_WORD);
    table.Global(VAR_SCREEN_SHAKEX, &cameraShakeX, FIELD_WORD);
    table.Global(VAR_SCREEN_SHAKEY, &cameraShakeY, FIELD_WORD);
    table.Global(VAR_SCREEN_CURRENTID, &sceneInfo.currentScreenID, FIELD_WORD, true);

    // ---- touch, music and input ----
    table.Entries(VAR_TOUCHSCREEN_DOWN, touchInfo.down, 0x10, sizeof(touchInfo.down[0]), FIELD_WORD, true);
    // Touch positions are stored as fractions of the screen in floats, so they cannot be copied as
    // words; ReadSpecial scales them to pixels.
    table.Entries(VAR_TOUCHSCREEN_XPOS, touchInfo.x, 0x10, sizeof(touchInfo.x[0]), FIELD_SPECIAL);
    table.Entries(VAR_TOUCHSCREEN_YPOS, touchInfo.y, 0x10, sizeof(touchInfo.y[0]), FIELD_SPECIAL);
    table.Special(VAR_MUSIC_VOLUME);
    table.Global(VAR_MUSIC_CURRENTTRACK, &musicCurrentTrack, FIELD_WORD, true);
    table.Special(VAR_MUSIC_POSITION);
    // The fourteen buttons' down (keyDown) and press (keyPress) of controller entry index; L and R are
    // the bumpers of the trigger entries.
    ControllerState &pad          = controller[0];
    // The order is that of the variable numbers from VAR_KEYDOWN_UP and from VAR_KEYPRESS_UP, so
    // entries 10 and 11 must remain the bumpers for the stride chosen below.
    ButtonState *const buttons[14] = { &pad.up,      &pad.down,    &pad.left,    &pad.right,   &pad.buttonA,
                                       &pad.buttonB, &pad.buttonC, &pad.buttonX, &pad.buttonY, &pad.buttonZ,
                                       &triggerL[0].bumper,        &triggerR[0].bumper,        &pad.start, &pad.select };
    for (int32 k = 0; k < 14; ++k) {
        // The bumpers live in the trigger array, whose records have another size. With the
        // controller's stride, any index above 0 would land on the wrong bytes.
        const int32 stride = k == 10 || k == 11 ? (int32)sizeof(TriggerState) : (int32)sizeof(ControllerState);
        table.Entries(VAR_KEYDOWN_UP + k, &buttons[k]->down, PLAYER_COUNT + 1, stride, FIELD_WORD);
        table.Entries(VAR_KEYPRESS_UP + k, &buttons[k]->press, PLAYER_COUNT + 1, stride, FIELD_WORD);
    }
    table.Global(VAR_MENU1_SELECTION, &gameMenu[0].selection1, FIELD_WORD);
    table.Global(VAR_MENU2_SELECTION, &gameMenu[1].selection1, FIELD_WORD);

    // ---- tile layers and parallax ----
    TileLayer &layer = stageLayouts[0];
    // Addresses of the first layer's fields; with the size of TileLayer as stride, index n reaches
    // the same field of layer n.
    uint8 *const layerBytes[3] = { &layer.xsize, &layer.ysize, &layer.type };
    for (int32 k = 0; k < 3; ++k) table.Entries(VAR_TILELAYER_XSIZE + k, layerBytes[k], LEGACY_LAYER_COUNT, sizeof(TileLayer), FIELD_BYTE);
    // Kept out of the plain words because a write has to wrap the angle.
    table.Entries(VAR_TILELAYER_ANGLE, &layer.angle, LEGACY_LAYER_COUNT, sizeof(TileLayer), FIELD_SPECIAL);
    int32 *const layerWords[8] = { &layer.xpos,        &layer.ypos,      &layer.zpos,      &layer.parallaxFactor,
                                   &layer.scrollSpeed, &layer.scrollPos, &layer.deformationOffset, &layer.deformationOffsetW };
    for (int32 k = 0; k < 8; ++k) table.Entries(VAR_TILELAYER_XPOS + k, layerWords[k], LEGACY_LAYER_COUNT, sizeof(TileLayer), FIELD_WORD);
    // Here each property is an array of its own, so the stride is one word, not a record. The
    // first three belong to the horizontal parallax and the last three to the vertical.
    int32 *const parallax[6] = { hParallax.parallaxFactor, hParallax.scrollSpeed, hParallax.scrollPos,
                                 vParallax.parallaxFactor, vParallax.scrollSpeed, vParallax.scrollPos };
    for (int32 k = 0; k < 6; ++k) table.Entries(VAR_HPARALLAX_PARALLAXFACTOR + k, parallax[k], LEGACY_PARALLAX_COUNT, sizeof(int32), FIELD_WORD);

    // ---- 3D ----
    int32 *const scene[6] = { &vertexCount, &faceCount, &projectionX, &projectionY, (int32 *)&state.scene3D.fogColor, &state.scene3D.fogStrength };
    for (int32 k = 0; k < 6; ++k) table.Global(VAR_SCENE3D_VERTEXCOUNT + k, scene[k], FIELD_WORD);
    Vertex &vertex             = state.scene3D.vertexBuffer[0];
    int32 *const vertexFields[5] = { &vertex.x, &vertex.y, &vertex.z, &vertex.u, &vertex.v };
    for (int32 k = 0; k < 5; ++k) table.Entries(VAR_VERTEXBUFFER_X + k, vertexFields[k], LEGACY_VERTEX_COUNT, sizeof(Vertex), FIELD_WORD);
    Face &face                 = state.scene3D.faceBuffer[0];
    int32 *const faceFields[6] = { &face.a, &face.b, &face.c, &face.d, &face.flag, &face.colour };
    for (int32 k = 0; k < 6; ++k) table.Entries(VAR_FACEBUFFER_A + k, faceFields[k], LEGACY_FACE_COUNT, sizeof(Face), FIELD_WORD);

    // ---- the engine ----
    table.Entries(VAR_SAVERAM, saveRAM, LEGACY_SAVERAM_SIZE / sizeof(int32), sizeof(int32), FIELD_WORD);
    int32 *const engine[5] = { &gameMode, &language, &onlineActive, &sfxVolume, &bgmVolume };
    for (int32 k = 0; k < 5; ++k) table.Global(VAR_ENGINE_STATE + k, engine[k], FIELD_WORD);
    table.Global(VAR_ENGINE_DEVICETYPE, &deviceType, FIELD_WORD, true);
    table.Global(VAR_ENGINE_HAPTICSENABLED, &hapticsEnabled, FIELD_WORD);
    return table;
}();

// 1 when the entity lies outside the window the object passes keep it active in.
int32 OutOfBounds(const Entity &entity)
{
    // The two small priorities use tighter limits in both branches below.
    const bool narrow = entity.priority == PRIORITY_ON_SCREEN_SMALL || entity.priority == PRIORITY_ALWAYS_SMALL;
    if (stageMode == V4STAGE_2P) {
        // Two screens: out only when out of range of both players' entities.
        const int64 rangeX = narrow ? 0x1800000 : 0x2000000;
        // In 16.16 the ranges are 512 by 384 pixels, or 384 by 256 for the small priorities.
        const int64 rangeY = narrow ? 0x1000000 : 0x1800000;
        for (int32 p = 0; p < 2; ++p) {
            // Differences are taken in 64 bits, since two positions at opposite ends of the 32-bit
            // range would overflow. A distance equal to the range already counts as out; being
            // inside both ranges of one player is enough to return 0.
            const int64 dx = (int64)entity.xpos - state.objectEntityList[p].xpos;
            const int64 dy = (int64)entity.ypos - state.objectEntityList[p].ypos;
            if (!(dx >= rangeX || -dx >= rangeX || dy >= rangeY || -dy >= rangeY))
                return 0;
        }
        return 1;
    }
    const int64 x      = entity.xpos >> 16;
    const int64 y      = entity.ypos >> 16;
    // The horizontal borders are the ones OP_SET_OBJECT_RANGE sets. With a scroll of 1000 and
    // borders 128 and 552, the window runs from 872 to 1552.
    const int64 left   = (int64)xScrollOffset - (narrow ? OBJECT_BORDER_X3 : OBJECT_BORDER_X1);
    const int64 right  = (int64)xScrollOffset + (narrow ? OBJECT_BORDER_X4 : OBJECT_BORDER_X2);
    const int64 top    = (int64)yScrollOffset - (narrow ? LEGACY_OBJECT_BORDER_Y3 : LEGACY_OBJECT_BORDER_Y1);
    const int64 bottom = (int64)yScrollOffset + (narrow ? LEGACY_OBJECT_BORDER_Y4 : LEGACY_OBJECT_BORDER_Y2);
    // The edges themselves are outside: in that example x = 872 is out and x = 873 is in.
    return x <= left || x >= right || y <= top || y >= bottom;
}

// The variables worked out in code, from the record their place found (null for PLACE_SPECIAL).
void ReadSpecial(int32 v, const uint8 *record, int32 i, int32 *value)
{
    // Only meaningful in the object cases. For the others the record is null or belongs to another
    // table, so e must not be used there.
    const Entity *e = (const Entity *)record;
    switch (v) {
        // The answer is the index itself; no field of the entity is read.
        case VAR_OBJECT_ENTITYPOS: *value = i; break;
        case VAR_OBJECT_COLLISIONLEFT:
        case VAR_OBJECT_COLLISIONTOP:
        case VAR_OBJECT_COLLISIONRIGHT:
        // The side is the distance from VAR_OBJECT_COLLISIONLEFT: 0 left, 1 top, 2 right, 3
        // bottom, so these four numbers must stay consecutive. The box is that of the entity's
        // current animation frame, in the animation file of its type.
        case VAR_OBJECT_COLLISIONBOTTOM:
            *value = FrameHitboxSide(state.scriptStore.objectScriptList[e->type].animationFile, e->animation, e->frame, v - VAR_OBJECT_COLLISIONLEFT);
            break;
        case VAR_OBJECT_OUTOFBOUNDS: *value = OutOfBounds(*e); break;
        case VAR_OBJECT_SPRITESHEET: *value = state.scriptStore.objectScriptList[e->type].spriteSheetID; break;
        case VAR_STAGE_ACTIVELIST: *value = sceneInfo.activeCategory; break;
        // Without an active category (its index outside the category list) both read 0.
        case VAR_STAGE_LISTPOS: *value = 0, ReadSceneListPos(value); break;
        case VAR_STAGE_LISTSIZE: *value = 0, ReadSceneListSize(value); break;
        case VAR_STAGE_CURXBOUNDARY1:
        case VAR_STAGE_CURXBOUNDARY2:
        case VAR_STAGE_CURYBOUNDARY1:
        case VAR_STAGE_CURYBOUNDARY2: *value = CurrentBoundary(v - VAR_STAGE_CURXBOUNDARY1); break;
        case VAR_STAGE_ENTITYPOS: *value = state.objectEntityPos; break;
        case VAR_SCREEN_DRAWLISTSIZE:
        // Plain reads of the word the table found; both variables are special only because of
        // their writes.
        case VAR_TILELAYER_ANGLE: *value = *(const int32 *)record; break;
        case VAR_SCREEN_YCENTER: *value = LEGACY_SCREEN_YSIZE / 2; break;
        case VAR_SCREEN_YSIZE: *value = LEGACY_SCREEN_YSIZE; break;
        // With a width of 424, a touch at 0.25 reads 106. The cast drops the fraction.
        case VAR_TOUCHSCREEN_XPOS: *value = (int32)((float)SCREEN_XSIZE * *(const float *)record); break;
        case VAR_TOUCHSCREEN_YPOS: *value = (int32)((float)LEGACY_SCREEN_YSIZE * *(const float *)record); break;
        case VAR_MUSIC_VOLUME: *value = musicVolume; break;
        // Reads 0 whatever is playing, and a write has no effect.
        case VAR_MUSIC_POSITION: *value = 0; break;
        default: break;
    }
}

// A special variable without a case here ignores writes: the entity's own index, the hitbox sides,
// the bounds test, the list size, the screen height and its centre, the touch positions and the
// music position.
void WriteSpecial(int32 v, uint8 *record, int32, int32 value)
{
    switch (v) {
        // The sheet belongs to the type: every entity of it changes sheet.
        case VAR_OBJECT_SPRITESHEET: state.scriptStore.objectScriptList[((Entity *)record)->type].spriteSheetID = value; break;
        case VAR_STAGE_ACTIVELIST: SelectSceneCategory(value); break;
        case VAR_STAGE_LISTPOS: SetSceneListPos(value); break;
        case VAR_STAGE_CURXBOUNDARY1:
        case VAR_STAGE_CURXBOUNDARY2:
        case VAR_STAGE_CURYBOUNDARY1:
        // Uses the same 0 to 3 numbering as the read, so a value written to one boundary comes
        // back from that boundary's variable.
        case VAR_STAGE_CURYBOUNDARY2: SetCurrentBoundary(v - VAR_STAGE_CURXBOUNDARY1, value); break;
        // The object passes continue from the slot written; a slot outside the list is refused.
        case VAR_STAGE_ENTITYPOS:
            // The unsigned comparison refuses negative slots too, and the position keeps its
            // former value.
            if ((uint32)value < LEGACY_V4_ENTITY_COUNT)
                state.objectEntityPos = value;
            break;
        // A list longer than its entries is refused.
        case VAR_SCREEN_DRAWLISTSIZE:
            // The limit itself is allowed, since a full list has exactly that many entries.
            // Negative sizes fail the same comparison.
            if ((uint32)value <= LEGACY_DRAWLIST_ENTRIES)
                *(int32 *)record = value;
            break;
        case VAR_MUSIC_VOLUME: SetMusicVolume(value); break;
        // Keeps the stored angle between 0 and 511: 600 is stored as 88 and -1 as 511.
        case VAR_TILELAYER_ANGLE: *(int32 *)record = value & 511; break;
        default: break;
    }
}

// The v4 side of the shared variable table.
struct Variables {
    // The shared templates take the table, the entity list and the hooks below from this type by
    // name, so the members must keep these names.
    static constexpr const VariableTable<LEGACY_V4_VARIABLE_COUNT> &table = variableTable;
    static constexpr int32 entityCount = LEGACY_V4_ENTITY_COUNT;
    static inline Entity *const entities = state.objectEntityList;
    // No variable in the table is placed on a current player or a bound entity, so this and the
    // next function have nothing to give.
    static Entity *CurrentPlayer() { return nullptr; }
    static Entity *BoundEntity() { return nullptr; }
    // The v4:: qualifier is needed: without it the name would find this member itself and the call
    // would recurse without end.
    static void ReadSpecial(int32 v, const uint8 *record, int32 i, int32 *value) { v4::ReadSpecial(v, record, i, value); }
    static void WriteSpecial(int32 v, uint8 *record, int32 i, int32 value) { v4::WriteSpecial(v, record, i, value); }
    // Receives the index of a code word that a script changed through a variable and passes it to
    // the decoded records, just as the table opcode does for its own writes.
    static void CodeWritten(int32 word) { NoteDecodedCodeWrite(state.decodedCode, word); }
};

} // namespace

// A number no variable has reads nothing and takes no write; an index outside a variable's table
// reads 0 and takes no write.
void ReadVariable(int32 v, int32 i, int32 *value) { ReadSlotVariable<Variables>(v, i, value); }
// Follows the same table slot as the read, so moving a variable means changing one entry, except
// for special ones, whose read and write cases are separate.
void WriteVariable(int32 v, int32 i, int32 value) { WriteSlotVariable<Variables>(v, i, value); }
// The records reach a variable stored plainly as a 32-bit word or a byte without the functions
// above: a global word (the registers among them) at its address, a table's entries and an entity's
// fields by their index. Read-only variables, the code words, the camera fields and every other form
// stay with ReadVariable and WriteVariable.
void ClassifyVariable(int32 v, DecodedOperand &operand) { ClassifySlotVariable<Variables>(v, operand); }

} // namespace Zelk::Legacy::v4
