// The v3 script variables past the registers: a fixed table saying where each variable number lives
// (a global, an entry of a table, a field of an entity, of the current player, of its bound entity,
// of a tile layer or of the current camera) and how it is stored, and the variables whose reads or
// writes do more, worked out in code. Every index is checked against the table it addresses.

#include "core/Types.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/scripts/LegacyVariables.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"
#include "scene/Scene.hpp"

#include <cstddef>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v3
{
namespace
{

// The runs of consecutive variables the table below fills in loops.
static_assert(VAR_OBJECT_PREVANIMATION == VAR_OBJECT_PRIORITY + 7 && VAR_PLAYER_PREVANIMATION == VAR_PLAYER_PRIORITY + 7);
// Each run is filled from its own first number plus k, so Player.Value7 and Player.Value8 need not
// be neighbours. These checks pin only the two ends of a run; the order of the names between them
// has to match the order of the fields as well.
static_assert(VAR_OBJECT_VALUE7 == VAR_OBJECT_VALUE0 + 7 && VAR_PLAYER_VALUE7 == VAR_PLAYER_VALUE0 + 7
              && VAR_PLAYER_VALUE15 == VAR_PLAYER_VALUE8 + 7);
// Three player runs: five motion words, ten state bytes and ten words from TopSpeed on. A number
// inserted inside a run breaks the build here instead of shifting every later variable of the run
// onto the wrong field.
static_assert(VAR_PLAYER_YVELOCITY == VAR_PLAYER_SCREENXPOS + 4 && VAR_PLAYER_FOLLOWPLAYER1 == VAR_PLAYER_SKIDDING + 9
              && VAR_PLAYER_ROLLINGDECELERATION == VAR_PLAYER_TOPSPEED + 9);
static_assert(VAR_STAGE_PAUSEENABLED == VAR_STAGE_TIMEENABLED + 5 && VAR_STAGE_NEWYBOUNDARY2 == VAR_STAGE_NEWXBOUNDARY1 + 3
              && VAR_STAGE_DEFORMATIONDATA3 == VAR_STAGE_DEFORMATIONDATA0 + 3);
// Both runs follow the order of the buttons array below: up, down, left, right, A, B, C, start.
static_assert(VAR_KEYDOWN_START == VAR_KEYDOWN_UP + 7 && VAR_KEYPRESS_START == VAR_KEYPRESS_UP + 7);
static_assert(VAR_TILELAYER_SCROLLPOS == VAR_TILELAYER_XPOS + 5 && VAR_HPARALLAX_SCROLLPOS == VAR_HPARALLAX_PARALLAXFACTOR + 2
              && VAR_VPARALLAX_SCROLLPOS == VAR_VPARALLAX_PARALLAXFACTOR + 2);
static_assert(VAR_VERTEXBUFFER_V == VAR_VERTEXBUFFER_X + 4 && VAR_FACEBUFFER_COLOR == VAR_FACEBUFFER_A + 5);

// Built once, by a lambda called on the spot, and constant afterwards. The entries hold addresses
// and offsets rather than values, so the storage they name must stay where it is while the program
// runs.
const VariableTable<LEGACY_V3_VARIABLE_COUNT> variableTable = [] {
    VariableTable<LEGACY_V3_VARIABLE_COUNT> table{};
    // Every slot starts as special, so a number that gets no entry below ends up in ReadSpecial
    // and WriteSpecial, where the default case does nothing. A variable that needs code is
    // therefore left out of this table on purpose.
    for (VariableSlot &slot : table.slots) slot.place = PLACE_SPECIAL;

    // The stride is the size of the whole GlobalVariableInfo, not of a word: index 5 reaches
    // globalVariables[5].value and steps over the other members between the values.
    table.Entries(VAR_GLOBAL, &globalVariables[0].value, LEGACY_GLOBALVAR_COUNT, sizeof(GlobalVariableInfo), FIELD_WORD);

    // ---- the object family: entity index ----
    table.Field(VAR_OBJECT_TYPE, PLACE_ENTITY, offsetof(Entity, type), FIELD_BYTE);
    table.Field(VAR_OBJECT_PROPERTYVALUE, PLACE_ENTITY, offsetof(Entity, propertyValue), FIELD_BYTE);
    table.Field(VAR_OBJECT_XPOS, PLACE_ENTITY, offsetof(Entity, xpos), FIELD_WORD);
    table.Field(VAR_OBJECT_YPOS, PLACE_ENTITY, offsetof(Entity, ypos), FIELD_WORD);
    // IXPos and IYPos name the same 16.16 words as XPos and YPos and differ only in the field
    // kind, so a write through one name shows in the other. The player's pair below works the same
    // way.
    table.Field(VAR_OBJECT_IXPOS, PLACE_ENTITY, offsetof(Entity, xpos), FIELD_POSITION);
    table.Field(VAR_OBJECT_IYPOS, PLACE_ENTITY, offsetof(Entity, ypos), FIELD_POSITION);
    table.Field(VAR_OBJECT_STATE, PLACE_ENTITY, offsetof(Entity, state), FIELD_BYTE);
    table.Field(VAR_OBJECT_ROTATION, PLACE_ENTITY, offsetof(Entity, rotation), FIELD_WORD);
    table.Field(VAR_OBJECT_SCALE, PLACE_ENTITY, offsetof(Entity, scale), FIELD_WORD);
    // Priority to PrevAnimation, and the same eight of the bound entity; the values of the object, of
    // the bound entity (Player.Value0-7) and of the player record itself (Player.Value8-15).
    const int32 drawBytes[8] = { offsetof(Entity, priority), offsetof(Entity, drawOrder), offsetof(Entity, direction),
                                 offsetof(Entity, inkEffect), offsetof(Entity, alpha), offsetof(Entity, frame),
                                 offsetof(Entity, animation), offsetof(Entity, prevAnimation) };
    // One pass fills one variable of each of five runs. With k = 3, Object.InkEffect and the bound
    // entity's counterpart share one Entity offset, Value3 is values[3] of the indexed or the
    // bound entity, and Player.Value11 is values[3] of the player record, 12 bytes into that
    // array.
    for (int32 k = 0; k < 8; ++k) {
        table.Field(VAR_OBJECT_PRIORITY + k, PLACE_ENTITY, drawBytes[k], FIELD_BYTE);
        table.Field(VAR_PLAYER_PRIORITY + k, PLACE_BOUND, drawBytes[k], FIELD_BYTE);
        table.Field(VAR_OBJECT_VALUE0 + k, PLACE_ENTITY, (int32)(offsetof(Entity, values) + k * sizeof(int32)), FIELD_WORD);
        table.Field(VAR_PLAYER_VALUE0 + k, PLACE_BOUND, (int32)(offsetof(Entity, values) + k * sizeof(int32)), FIELD_WORD);
        table.Field(VAR_PLAYER_VALUE8 + k, PLACE_PLAYER, (int32)(offsetof(Player, values) + k * sizeof(int32)), FIELD_WORD);
    }
    table.Field(VAR_OBJECT_ANIMATIONSPEED, PLACE_ENTITY, offsetof(Entity, animationSpeed), FIELD_WORD);
    table.Field(VAR_OBJECT_ANIMATIONTIMER, PLACE_ENTITY, offsetof(Entity, animationTimer), FIELD_WORD);

    // ---- the player family: the current player's record and its bound entity ----
    table.Field(VAR_PLAYER_STATE, PLACE_BOUND, offsetof(Entity, state), FIELD_BYTE);
    // The one byte in this table that is stored signed, so a mode of -1 reads back as -1 and not
    // as 255.
    table.Field(VAR_PLAYER_CONTROLMODE, PLACE_PLAYER, offsetof(Player, controlMode), FIELD_SIGNED_BYTE);
    table.Field(VAR_PLAYER_CONTROLLOCK, PLACE_PLAYER, offsetof(Player, controlLock), FIELD_BYTE);
    table.Field(VAR_PLAYER_COLLISIONMODE, PLACE_PLAYER, offsetof(Player, collisionMode), FIELD_BYTE);
    table.Field(VAR_PLAYER_COLLISIONPLANE, PLACE_PLAYER, offsetof(Player, collisionPlane), FIELD_BYTE);
    table.Field(VAR_PLAYER_XPOS, PLACE_PLAYER, offsetof(Player, xpos), FIELD_WORD);
    table.Field(VAR_PLAYER_YPOS, PLACE_PLAYER, offsetof(Player, ypos), FIELD_WORD);
    table.Field(VAR_PLAYER_IXPOS, PLACE_PLAYER, offsetof(Player, xpos), FIELD_POSITION);
    table.Field(VAR_PLAYER_IYPOS, PLACE_PLAYER, offsetof(Player, ypos), FIELD_POSITION);
    // In the order of the variable numbers from Player.ScreenXPos on. The first two are the words
    // DrawPlayerAnimation draws at while the current camera follows the current player.
    const int32 motionWords[5] = { offsetof(Player, screenXPos), offsetof(Player, screenYPos), offsetof(Player, speed),
                                   offsetof(Player, xvelocity), offsetof(Player, yvelocity) };
    for (int32 k = 0; k < 5; ++k) table.Field(VAR_PLAYER_SCREENXPOS + k, PLACE_PLAYER, motionWords[k], FIELD_WORD);
    table.Field(VAR_PLAYER_GRAVITY, PLACE_PLAYER, offsetof(Player, gravity), FIELD_BYTE);
    table.Field(VAR_PLAYER_ANGLE, PLACE_PLAYER, offsetof(Player, angle), FIELD_WORD);
    // The offsets are listed one by one, so these fields may lie anywhere in Player, but the list
    // must keep the order of the variable numbers. The TopSpeed run below computes its offsets
    // instead and so relies on ten adjacent int32 members.
    const int32 stateBytes[10] = { offsetof(Player, skidding), offsetof(Player, pushing), offsetof(Player, trackScroll),
                                   offsetof(Player, up),       offsetof(Player, down),    offsetof(Player, left),
                                   offsetof(Player, right),    offsetof(Player, jumpPress), offsetof(Player, jumpHold),
                                   offsetof(Player, followPlayer1) };
    for (int32 k = 0; k < 10; ++k) table.Field(VAR_PLAYER_SKIDDING + k, PLACE_PLAYER, stateBytes[k], FIELD_BYTE);
    table.Field(VAR_PLAYER_LOOKPOS, PLACE_PLAYER, offsetof(Player, lookPos), FIELD_WORD);
    table.Field(VAR_PLAYER_WATER, PLACE_PLAYER, offsetof(Player, water), FIELD_BYTE);
    // TopSpeed to RollingDeceleration: ten consecutive words of the record.
    for (int32 k = 0; k < 10; ++k) table.Field(VAR_PLAYER_TOPSPEED + k, PLACE_PLAYER, (int32)(offsetof(Player, topSpeed) + k * sizeof(int32)), FIELD_WORD);
    // The last argument makes the variable read-only. The entity number and the entity pointer
    // have to change together, as BindPlayerToObject does; a script that wrote the number alone
    // would leave the pointer on the old entity.
    table.Field(VAR_PLAYER_ENTITYNO, PLACE_PLAYER, offsetof(Player, entityNo), FIELD_WORD, true);
    table.Field(VAR_PLAYER_TIMER, PLACE_PLAYER, offsetof(Player, timer), FIELD_WORD);
    table.Field(VAR_PLAYER_TILECOLLISIONS, PLACE_PLAYER, offsetof(Player, tileCollisions), FIELD_BYTE);
    table.Field(VAR_PLAYER_OBJECTINTERACTION, PLACE_PLAYER, offsetof(Player, objectInteraction), FIELD_BYTE);
    table.Field(VAR_PLAYER_VISIBLE, PLACE_PLAYER, offsetof(Player, visible), FIELD_BYTE);
    // These four live in the bound entity and not in the player record, so binding the player to
    // another object makes them name that object's fields at once. They cannot be reached while
    // the player has no entity.
    table.Field(VAR_PLAYER_ROTATION, PLACE_BOUND, offsetof(Entity, rotation), FIELD_WORD);
    table.Field(VAR_PLAYER_SCALE, PLACE_BOUND, offsetof(Entity, scale), FIELD_WORD);
    table.Field(VAR_PLAYER_ANIMATIONSPEED, PLACE_BOUND, offsetof(Entity, animationSpeed), FIELD_WORD);
    table.Field(VAR_PLAYER_ANIMATIONTIMER, PLACE_BOUND, offsetof(Entity, animationTimer), FIELD_WORD);

    // ---- the stage ----
    table.Global(VAR_STAGE_STATE, &stageMode, FIELD_WORD);
    // Six separate globals gathered in the order of their variable numbers. The two casts are for
    // flags that are not declared int32; they are still accessed as whole words, so their type has
    // to stay four bytes wide.
    int32 *const timing[6] = { (int32 *)&timeEnabled, &stageMilliseconds, &stageSeconds, &stageMinutes, &actID, (int32 *)&pauseEnabled };
    for (int32 k = 0; k < 6; ++k) table.Global(VAR_STAGE_TIMEENABLED + k, timing[k], FIELD_WORD);
    // These are the boundaries to come. The current ones, Stage.XBoundary1 to YBoundary2, have no
    // entry here and go through CurrentBoundary and SetCurrentBoundary.
    int32 *const boundaries[4] = { &newXBoundary1, &newXBoundary2, &newYBoundary1, &newYBoundary2 };
    for (int32 k = 0; k < 4; ++k) table.Global(VAR_STAGE_NEWXBOUNDARY1 + k, boundaries[k], FIELD_WORD);
    // Each variable is a whole array: k picks the array and the script's index picks the word
    // within it, below LEGACY_DEFORM_SIZE.
    int32 *const deformation[4] = { bgDeformationData0, bgDeformationData1, bgDeformationData2, bgDeformationData3 };
    for (int32 k = 0; k < 4; ++k) table.Entries(VAR_STAGE_DEFORMATIONDATA0 + k, deformation[k], LEGACY_DEFORM_SIZE, sizeof(int32), FIELD_WORD);
    table.Global(VAR_STAGE_WATERLEVEL, &waterLevel, FIELD_WORD);
    table.Entries(VAR_STAGE_ACTIVELAYER, activeTileLayers, LEGACY_LAYER_SLOTS, 1, FIELD_BYTE);
    table.Global(VAR_STAGE_MIDPOINT, &tLayerMidPoint, FIELD_BYTE);
    table.Global(VAR_STAGE_PLAYERLISTPOS, &state.playerListPos, FIELD_WORD);

    // ---- the screen and the camera ----
    table.Field(VAR_SCREEN_CAMERAENABLED, PLACE_CAMERA, offsetof(CameraInfo, enabled), FIELD_BYTE);
    table.Field(VAR_SCREEN_CAMERATARGET, PLACE_CAMERA, offsetof(CameraInfo, target), FIELD_WORD);
    table.Field(VAR_SCREEN_CAMERASTYLE, PLACE_CAMERA, offsetof(CameraInfo, style), FIELD_BYTE);
    // The width belongs to the engine, so scripts can read it but not set it. The height has no
    // entry because ReadSpecial gives it as a constant.
    table.Global(VAR_SCREEN_CENTERX, &SCREEN_CENTERX, FIELD_WORD, true);
    table.Global(VAR_SCREEN_XSIZE, &SCREEN_XSIZE, FIELD_WORD, true);
    table.Global(VAR_SCREEN_SHAKEX, &cameraShakeX, FIELD_WORD);
    table.Global(VAR_SCREEN_SHAKEY, &cameraShakeY, FIELD_WORD);
    table.Field(VAR_SCREEN_ADJUSTCAMERAY, PLACE_CAMERA, offsetof(CameraInfo, adjustY), FIELD_WORD);
    table.Global(VAR_MUSIC_CURRENTTRACK, &musicCurrentTrack, FIELD_WORD, true);

    // ---- input: the eight buttons' down (KeyDown) and press (KeyPress) of controller entry index ----
    ButtonState *const buttons[8] = { &controller[0].up,      &controller[0].down,    &controller[0].left,    &controller[0].right,
                                      &controller[0].buttonA, &controller[0].buttonB, &controller[0].buttonC, &controller[0].start };
    // The addresses are those of controller[0], and a stride of one ControllerState leads to the
    // same button of the next entry: KeyDown.ButtonA with index 2 is controller[2].buttonA.down.
    // There is one entry more than there are players.
    for (int32 k = 0; k < 8; ++k) {
        table.Entries(VAR_KEYDOWN_UP + k, &buttons[k]->down, PLAYER_COUNT + 1, sizeof(ControllerState), FIELD_WORD);
        table.Entries(VAR_KEYPRESS_UP + k, &buttons[k]->press, PLAYER_COUNT + 1, sizeof(ControllerState), FIELD_WORD);
    }
    table.Global(VAR_MENU1_SELECTION, &gameMenu[0].selection1, FIELD_WORD);
    table.Global(VAR_MENU2_SELECTION, &gameMenu[1].selection1, FIELD_WORD);

    // ---- tile layers and parallax ----
    table.Field(VAR_TILELAYER_XSIZE, PLACE_LAYER, offsetof(TileLayer, xsize), FIELD_BYTE);
    table.Field(VAR_TILELAYER_YSIZE, PLACE_LAYER, offsetof(TileLayer, ysize), FIELD_BYTE);
    table.Field(VAR_TILELAYER_TYPE, PLACE_LAYER, offsetof(TileLayer, type), FIELD_BYTE);
    // The remaining layer variables, Angle and the two deformation offsets, stay special because a
    // write has to wrap or narrow the value first.
    const int32 layerWords[6] = { offsetof(TileLayer, xpos),           offsetof(TileLayer, ypos),        offsetof(TileLayer, zpos),
                                  offsetof(TileLayer, parallaxFactor), offsetof(TileLayer, scrollSpeed), offsetof(TileLayer, scrollPos) };
    for (int32 k = 0; k < 6; ++k) table.Field(VAR_TILELAYER_XPOS + k, PLACE_LAYER, layerWords[k], FIELD_WORD);
    // k steps through three parallel arrays, the parallax factor, the scroll speed and the scroll
    // position, for the horizontal and the vertical set alike. The order of h and w must follow
    // the variable numbers.
    for (int32 k = 0; k < 3; ++k) {
        int32 *const h[3] = { hParallax.parallaxFactor, hParallax.scrollSpeed, hParallax.scrollPos };
        int32 *const w[3] = { vParallax.parallaxFactor, vParallax.scrollSpeed, vParallax.scrollPos };
        table.Entries(VAR_HPARALLAX_PARALLAXFACTOR + k, h[k], LEGACY_PARALLAX_COUNT, sizeof(int32), FIELD_WORD);
        table.Entries(VAR_VPARALLAX_PARALLAXFACTOR + k, w[k], LEGACY_PARALLAX_COUNT, sizeof(int32), FIELD_WORD);
    }

    // ---- 3D ----
    table.Global(VAR_3DSCENE_NOVERTICES, &vertexCount, FIELD_WORD);
    table.Global(VAR_3DSCENE_NOFACES, &faceCount, FIELD_WORD);
    // The fields are interleaved in memory, so the stride is a whole Vertex: VertexBuffer.v with
    // index 10 is vertexBuffer[10].v. The faces below are laid out the same way, with flag and
    // colour after the four corners.
    int32 *const vertexFields[5] = { &state.scene3D.vertexBuffer[0].x, &state.scene3D.vertexBuffer[0].y, &state.scene3D.vertexBuffer[0].z,
                                     &state.scene3D.vertexBuffer[0].u, &state.scene3D.vertexBuffer[0].v };
    for (int32 k = 0; k < 5; ++k) table.Entries(VAR_VERTEXBUFFER_X + k, vertexFields[k], LEGACY_VERTEX_COUNT, sizeof(Vertex), FIELD_WORD);
    int32 *const faceFields[6] = { &state.scene3D.faceBuffer[0].a, &state.scene3D.faceBuffer[0].b, &state.scene3D.faceBuffer[0].c,
                                   &state.scene3D.faceBuffer[0].d, &state.scene3D.faceBuffer[0].flag, &state.scene3D.faceBuffer[0].colour };
    for (int32 k = 0; k < 6; ++k) table.Entries(VAR_FACEBUFFER_A + k, faceFields[k], LEGACY_FACE_COUNT, sizeof(Face), FIELD_WORD);
    table.Global(VAR_3DSCENE_PROJECTIONX, &projectionX, FIELD_WORD);
    table.Global(VAR_3DSCENE_PROJECTIONY, &projectionY, FIELD_WORD);

    // ---- the engine ----
    table.Global(VAR_ENGINE_STATE, &gameMode, FIELD_WORD);
    table.Global(VAR_STAGE_DEBUGMODE, &debugMode, FIELD_WORD);
    table.Global(VAR_ENGINE_MESSAGE, &state.engineMessage, FIELD_WORD, true);
    // The size is in bytes while scripts address words, so 400 bytes would make 100 entries.
    // Writing an entry changes memory only; storing the block is a separate step, the WriteSaveRAM
    // opcode.
    table.Entries(VAR_SAVERAM, saveRAM, LEGACY_SAVERAM_SIZE / sizeof(int32), sizeof(int32), FIELD_WORD);
    table.Global(VAR_ENGINE_LANGUAGE, &language, FIELD_WORD);
    table.Global(VAR_ENGINE_ONLINEACTIVE, &onlineActive, FIELD_WORD, true);
    // These two numbers are known but have no storage: a read leaves the caller's value as it was
    // and a write has no effect.
    table.slots[VAR_ENGINE_FRAMESKIPTIMER].place   = PLACE_NONE;
    table.slots[VAR_ENGINE_FRAMESKIPSETTING].place = PLACE_NONE;
    // Reserved numbers name nothing.
#define LEGACY_VARIABLE_RESERVED(number) table.slots[number].place = PLACE_NONE;
#include "legacy/v3/scripts/ScriptTableV3.inc"
    // Both volumes are plain words written in place, unlike Music.Volume, whose write has to go
    // through SetMusicVolume.
    table.Global(VAR_ENGINE_SFXVOLUME, &sfxVolume, FIELD_WORD);
    table.Global(VAR_ENGINE_BGMVOLUME, &bgmVolume, FIELD_WORD);
    table.Global(VAR_ENGINE_PLATFORMID, &gamePlatformID, FIELD_WORD, true);
    table.Global(VAR_KEYPRESS_ANYSTART, (int32 *)&anyPress, FIELD_WORD, true);
    table.Global(VAR_ENGINE_HAPTICSENABLED, &hapticsEnabled, FIELD_WORD);
    return table;
}();

// The unsigned comparison turns a negative number into a huge one, so a single test refuses both
// ends: -1 becomes 0xFFFFFFFF. Callers must be ready for null.
inline Player *CurrentPlayer() { return (uint32)state.activePlayer < LEGACY_V3_PLAYER_COUNT ? &state.playerList[state.activePlayer] : nullptr; }

// 1 when a 16.16 position lies outside the window the object passes keep objects active in.
int32 OutOfBounds(int32 xpos, int32 ypos)
{
    // The shift drops the fraction and rounds down, so half a pixel left of 0 counts as -1. The
    // sums below are done in 64 bits because a script can set the scroll offset to any int32, and
    // adding a border near the limit would overflow.
    const int64 x = xpos >> 16, y = ypos >> 16;
    // The edges themselves count as outside. With an offset of 1000 and a left border of 128, x =
    // 872 is out and x = 873 is in.
    return x <= (int64)xScrollOffset - OBJECT_BORDER_X1 || x >= (int64)xScrollOffset + OBJECT_BORDER_X2
           || y <= (int64)yScrollOffset - LEGACY_OBJECT_BORDER_Y1 || y >= (int64)yScrollOffset + LEGACY_OBJECT_BORDER_Y2;
}

// Scene categories as the scripts number them: the second and third categories trade places. The
// map is its own inverse, so a value read and written back names the category it came from.
inline int32 MapCategory(int32 value) { return value == 2 ? 3 : value == 3 ? 2 : value; }

// Each case checks its own index or player, and one that refuses does not touch *value, so
// whatever the caller put there beforehand stands as the result. The record argument is unnamed
// because no case needs it.
void ReadSpecial(int32 v, const uint8 *, int32 i, int32 *value)
{
    switch (v) {
        // Gives back the index itself and looks nothing up, so it needs no range check.
        case VAR_OBJECT_ENTITYNO: *value = i; break;
        case VAR_OBJECT_OUTOFBOUNDS:
            if ((uint32)i < LEGACY_V3_ENTITY_COUNT)
                *value = OutOfBounds(state.objectEntityList[i].xpos, state.objectEntityList[i].ypos);
            break;
        // The difference passes the side as 0 to 3 for left, top, right and bottom, which needs
        // the four numbers to be consecutive in that order. The hitbox comes from the player
        // record's animation file, which BindPlayerToObject takes from the script, combined with
        // the bound entity's animation and frame. A player without an entity reads 0.
        case VAR_PLAYER_COLLISIONLEFT:
        case VAR_PLAYER_COLLISIONTOP:
        case VAR_PLAYER_COLLISIONRIGHT:
        case VAR_PLAYER_COLLISIONBOTTOM:
            if (const Player *player = CurrentPlayer()) {
                const Entity *entity = player->entity;
                *value = entity ? FrameHitboxSide(player->animationFile, entity->animation, entity->frame, v - VAR_PLAYER_COLLISIONLEFT) : 0;
            }
            break;
        case VAR_PLAYER_FLAILING:
            if (const Player *player = CurrentPlayer()) {
                // sizeof counts bytes, which is the number of entries only as long as each entry
                // is one byte.
                if ((uint32)i < sizeof(player->flailing))
                    *value = player->flailing[i];
            }
            break;
        case VAR_PLAYER_OUTOFBOUNDS:
            if (const Player *player = CurrentPlayer())
                *value = OutOfBounds(player->xpos, player->ypos);
            break;
        case VAR_STAGE_ACTIVELIST: *value = MapCategory(sceneInfo.activeCategory); break;
        case VAR_STAGE_LISTPOS: ReadSceneListPos(value); break;
        case VAR_STAGE_LISTSIZE: ReadSceneListSize(value); break;
        case VAR_STAGE_XBOUNDARY1:
        case VAR_STAGE_XBOUNDARY2:
        case VAR_STAGE_YBOUNDARY1:
        case VAR_STAGE_YBOUNDARY2: *value = CurrentBoundary(v - VAR_STAGE_XBOUNDARY1); break;
        case VAR_STAGE_ACTIVEPLAYER: *value = state.activePlayer; break;
        case VAR_SCREEN_DRAWLISTSIZE:
            if ((uint32)i < LEGACY_DRAWLIST_COUNT)
                *value = drawListEntries[i].listSize;
            break;
        // The height is fixed at 240 lines. The touch position and the lower scroll edge in
        // WriteSpecial use the same 240, so these numbers must change together.
        case VAR_SCREEN_CENTERY: *value = 120; break;
        case VAR_SCREEN_YSIZE: *value = 240; break;
        case VAR_SCREEN_XOFFSET: *value = xScrollOffset; break;
        case VAR_SCREEN_YOFFSET: *value = yScrollOffset; break;
        case VAR_TOUCHSCREEN_DOWN:
            if ((uint32)i < 0x10)
                *value = touchInfo.down[i];
            break;
        // Touch positions are fractions of the screen. On a screen 424 wide, x = 0.5 reads 212,
        // and below y = 0.25 reads 60; the cast drops the remaining fraction.
        case VAR_TOUCHSCREEN_XPOS:
            if ((uint32)i < 0x10)
                *value = (int32)((float)SCREEN_XSIZE * touchInfo.x[i]);
            break;
        case VAR_TOUCHSCREEN_YPOS:
            if ((uint32)i < 0x10)
                *value = (int32)(240.0f * touchInfo.y[i]);
            break;
        case VAR_MUSIC_VOLUME: *value = musicVolume; break;
        case VAR_TILELAYER_ANGLE:
            if ((uint32)i < LEGACY_LAYER_COUNT)
                *value = stageLayouts[i].angle;
            break;
        case VAR_TILELAYER_DEFORMATIONOFFSET:
            if ((uint32)i < LEGACY_LAYER_COUNT)
                *value = stageLayouts[i].deformationOffset;
            break;
        case VAR_TILELAYER_DEFORMATIONOFFSETW:
            if ((uint32)i < LEGACY_LAYER_COUNT)
                *value = stageLayouts[i].deformationOffsetW;
            break;
        // Two steps: the entity gives its type, and the type's script holds the sheet. Objects of
        // one type therefore read the same value.
        case VAR_OBJECT_SPRITESHEET:
            if ((uint32)i < LEGACY_V3_ENTITY_COUNT)
                *value = state.scriptStore.objectScriptList[state.objectEntityList[i].type].spriteSheetID;
            break;
        default: break;
    }
}

// Variables that ReadSpecial answers but that have no case here, such as Object.OutOfBounds,
// Stage.ListSize or Screen.YSize, are read-only: the write falls to the default and is dropped.
void WriteSpecial(int32 v, uint8 *, int32 i, int32 value)
{
    switch (v) {
        case VAR_PLAYER_FLAILING:
            if (Player *player = CurrentPlayer()) {
                if ((uint32)i < sizeof(player->flailing))
                    player->flailing[i] = (uint8)value;
            }
            break;
        // Values outside the four categories the map names are refused.
        case VAR_STAGE_ACTIVELIST:
            // The test comes before the mapping and, being unsigned, refuses negative values too.
            // Writing 3 selects category 2, which Stage.ActiveList then reads back as 3.
            if ((uint32)value <= 3)
                SelectSceneCategory(MapCategory(value));
            break;
        case VAR_STAGE_LISTPOS: SetSceneListPos(value); break;
        case VAR_STAGE_XBOUNDARY1:
        case VAR_STAGE_XBOUNDARY2:
        case VAR_STAGE_YBOUNDARY1:
        case VAR_STAGE_YBOUNDARY2: SetCurrentBoundary(v - VAR_STAGE_XBOUNDARY1, value); break;
        // Only the two player records can be current.
        case VAR_STAGE_ACTIVEPLAYER:
            // The opcode handlers take the player from their context, which is fixed for the
            // instruction, whereas CurrentPlayer sees the new number at once.
            if ((uint32)value < LEGACY_V3_PLAYER_COUNT)
                state.activePlayer = value;
            break;
        case VAR_SCREEN_DRAWLISTSIZE:
            // The upper limit is inclusive because a full list has exactly LEGACY_DRAWLIST_ENTRIES
            // entries. A larger size would send a walk over the list past its end.
            if ((uint32)i < LEGACY_DRAWLIST_COUNT && (uint32)value <= LEGACY_DRAWLIST_ENTRIES)
                drawListEntries[i].listSize = value;
            break;
        case VAR_SCREEN_XOFFSET:
            // The offset and both edges move together: with a width of 424, writing 1000 sets
            // xScrollA to 1000 and xScrollB to 1424. The sum is unsigned so that a value near the
            // int32 limit wraps instead of overflowing.
            xScrollOffset  = state.xScrollA = value;
            state.xScrollB = (int32)((uint32)value + (uint32)SCREEN_XSIZE);
            break;
        case VAR_SCREEN_YOFFSET:
            yScrollOffset  = state.yScrollA = value;
            state.yScrollB = (int32)((uint32)value + 240u);
            break;
        case VAR_MUSIC_VOLUME: SetMusicVolume(value); break;
        case VAR_TILELAYER_ANGLE:
            // Keeps the angle within one turn of 512 steps: 520 becomes 8, -1 becomes 511, and
            // -600 becomes -88 and then 424 through the mask. The addition is unsigned, so no
            // value can overflow it.
            if ((uint32)i < LEGACY_LAYER_COUNT)
                stageLayouts[i].angle = (value < 0 ? (int32)((uint32)value + 512u) : value) & 511;
            break;
        case VAR_TILELAYER_DEFORMATIONOFFSET:
            // Only the low byte is kept, so the offset wraps at 256: 300 is stored as 44.
            if ((uint32)i < LEGACY_LAYER_COUNT)
                stageLayouts[i].deformationOffset = (uint8)value;
            break;
        case VAR_TILELAYER_DEFORMATIONOFFSETW:
            if ((uint32)i < LEGACY_LAYER_COUNT)
                stageLayouts[i].deformationOffsetW = (uint8)value;
            break;
        // The sheet belongs to the type: every object of it changes sheet.
        case VAR_OBJECT_SPRITESHEET:
            if ((uint32)i < LEGACY_V3_ENTITY_COUNT)
                state.scriptStore.objectScriptList[state.objectEntityList[i].type].spriteSheetID = value;
            break;
        default: break;
    }
}

// The v3 side of the shared variable table.
struct Variables {
    // A reference, so the shared templates work on the one table built above and not on a copy.
    static constexpr const VariableTable<LEGACY_V3_VARIABLE_COUNT> &table = variableTable;
    static constexpr int32 entityCount = LEGACY_V3_ENTITY_COUNT;
    static inline Entity *const entities = state.objectEntityList;
    // The v3:: prefix is needed here and in the two forwarders below. Without it the name would
    // find this member first and the function would call itself.
    static Player *CurrentPlayer() { return v3::CurrentPlayer(); }
    static Entity *BoundEntity()
    {
        // Null has two causes, no current player or a player not bound to an entity, and both make
        // the bound-entity variables refuse.
        Player *player = CurrentPlayer();
        return player ? player->entity : nullptr;
    }
    static void ReadSpecial(int32 v, const uint8 *record, int32 i, int32 *value) { v3::ReadSpecial(v, record, i, value); }
    static void WriteSpecial(int32 v, uint8 *record, int32 i, int32 value) { v3::WriteSpecial(v, record, i, value); }
    // The shared templates expect this hook; v3 has nothing to do in it.
    static void CodeWritten(int32) {}
};
} // namespace
} // namespace Zelk::Legacy::v3

// Variables is private to this file, so the shared templates are instantiated here, behind the
// three functions MachineV3.hpp declares. ReadVariable and WriteVariable handle the registers
// themselves and pass on only the numbers from VAR_GLOBAL up.
void Legacy::v3::ReadTableVariable(int32 v, int32 i, int32 *value) { ReadSlotVariable<Variables>(v, i, value); }
void Legacy::v3::WriteTableVariable(int32 v, int32 i, int32 value) { WriteSlotVariable<Variables>(v, i, value); }
// A variable classified as plain memory is then accessed without passing through the two functions
// above. One whose read or write needs code must therefore stay special in the table, or that code
// would be skipped.
void Legacy::v3::ClassifyTableVariable(int32 v, DecodedOperand &operand) { ClassifySlotVariable<Variables>(v, operand); }
