// The v4 script variables past the registers: what each variable number reads and writes, with
// every index checked against the table it addresses.

#include "Zelk.hpp"
#include "input/Input.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Scene.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

int32 Legacy::onlineActive      = 0;
int32 Legacy::hapticsEnabled    = 0;

namespace Zelk::Legacy::v4
{
namespace
{

inline Entity *EntityAt(int32 index) { return (uint32)index < LEGACY_V4_ENTITY_COUNT ? &objectEntityList[index] : nullptr; }

// Button b (0-13: up, down, left, right, A, B, C, X, Y, Z, L, R, start, select) of controller entry
// `index`; L and R are the bumpers of the trigger entries. Null outside the entries.
ButtonState *ControllerButton(int32 index, int32 b)
{
    if ((uint32)index > PLAYER_COUNT)
        return nullptr;
    ControllerState &pad = controller[index];
    ButtonState *const buttons[14] = { &pad.up,      &pad.down,    &pad.left,    &pad.right,   &pad.buttonA,
                                       &pad.buttonB, &pad.buttonC, &pad.buttonX, &pad.buttonY, &pad.buttonZ,
                                       &triggerL[index].bumper,    &triggerR[index].bumper,    &pad.start, &pad.select };
    return buttons[b];
}

// 1 when the entity lies outside the window the object passes keep it active in.
int32 OutOfBounds(const Entity &entity)
{
    if (stageMode == 4) {
        // Two screens: out only when out of range of both players' entities.
        const int64 rangeX = entity.priority == 6 || entity.priority == 7 ? 0x1800000 : 0x2000000;
        const int64 rangeY = entity.priority == 6 || entity.priority == 7 ? 0x1000000 : 0x1800000;
        for (int32 p = 0; p < 2; ++p) {
            const int64 dx = (int64)entity.xpos - objectEntityList[p].xpos;
            const int64 dy = (int64)entity.ypos - objectEntityList[p].ypos;
            if (!(dx >= rangeX || -dx >= rangeX || dy >= rangeY || -dy >= rangeY))
                return 0;
        }
        return 1;
    }
    const int64 x      = entity.xpos >> 16;
    const int64 y      = entity.ypos >> 16;
    const bool narrow  = entity.priority == 6 || entity.priority == 7;
    const int64 left   = (int64)xScrollOffset - (narrow ? OBJECT_BORDER_X3 : OBJECT_BORDER_X1);
    const int64 right  = (int64)xScrollOffset + (narrow ? OBJECT_BORDER_X4 : OBJECT_BORDER_X2);
    const int64 top    = (int64)yScrollOffset - (narrow ? LEGACY_OBJECT_BORDER_Y3 : LEGACY_OBJECT_BORDER_Y1);
    const int64 bottom = (int64)yScrollOffset + (narrow ? LEGACY_OBJECT_BORDER_Y4 : LEGACY_OBJECT_BORDER_Y2);
    return x <= left || x >= right || y <= top || y >= bottom;
}

// Side `side` of box 0 of the entity's current frame in its type's animation file.
inline int32 HitboxSide(const Entity &e, int32 side) { return FrameHitboxSide(objectScriptList[e.type].animationFile, e.animation, e.frame, side); }

// The variables that are plain 32-bit words, read and written as they are: the address of the one
// variable v names at index i, null when v is not one of them or i lies outside its table.
int32 *PlainVariable(int32 v, int32 i)
{
    const auto at = [i](int32 *table, int32 count) { return (uint32)i < (uint32)count ? &table[i] : nullptr; };
    if (v >= 139 && v <= 142) {
        int32 *const tables[4] = { bgDeformationData0, bgDeformationData1, bgDeformationData2, bgDeformationData3 };
        return at(tables[v - 139], LEGACY_DEFORM_SIZE);
    }
    if (v >= 204 && v <= 211) {
        if ((uint32)i >= LEGACY_LAYER_COUNT)
            return nullptr;
        TileLayer &layer        = stageLayouts[i];
        int32 *const fields[8] = { &layer.xpos,        &layer.ypos,      &layer.zpos,
                                   &layer.parallaxFactor, &layer.scrollSpeed, &layer.scrollPos,
                                   &layer.deformationOffset, &layer.deformationOffsetW };
        return fields[v - 204];
    }
    if (v >= 212 && v <= 217) {
        ParallaxData &p         = v < 215 ? hParallax : vParallax;
        int32 *const tables[3] = { p.parallaxFactor, p.scrollSpeed, p.scrollPos };
        return at(tables[(v - 212) % 3], LEGACY_PARALLAX_COUNT);
    }
    if (v >= 224 && v <= 228) {
        if ((uint32)i >= LEGACY_VERTEX_COUNT)
            return nullptr;
        Vertex &vertex          = vertexBuffer[i];
        int32 *const fields[5] = { &vertex.x, &vertex.y, &vertex.z, &vertex.u, &vertex.v };
        return fields[v - 224];
    }
    if (v >= 229 && v <= 234) {
        if ((uint32)i >= LEGACY_FACE_COUNT)
            return nullptr;
        Face &face              = faceBuffer[i];
        int32 *const fields[6] = { &face.a, &face.b, &face.c, &face.d, &face.flag, &face.colour };
        return fields[v - 229];
    }
    // The cameras' 32-bit fields: screen.* names the current camera, camera.* camera [i].
    if (v == 150 || v == 152 || v == 153 || v == 163 || v == 245 || v == 247 || v == 248 || v == 249) {
        CameraInfo *camera = v >= 244 ? ((uint32)i < LEGACY_CAMERA_COUNT ? &cameras[i] : nullptr) : currentCamera;
        if (!camera)
            return nullptr;
        switch (v) {
            case 150:
            case 245: return &camera->target;
            case 152:
            case 247: return &camera->xpos;
            case 153:
            case 248: return &camera->ypos;
            default: return &camera->adjustY;
        }
    }
    switch (v) {
        case 17: return (uint32)i < LEGACY_GLOBALVAR_COUNT ? &globalVariables[i].value : nullptr;
        case 18: return at(scriptCode, LEGACY_SCRIPTCODE_SIZE);
        case 121: return &stageMode;
        case 124: return (int32 *)&timeEnabled;
        case 125: return &stageMilliseconds;
        case 126: return &stageSeconds;
        case 127: return &stageMinutes;
        case 128: return &actID;
        case 129: return (int32 *)&pauseEnabled;
        case 131: return &newXBoundary1;
        case 132: return &newXBoundary2;
        case 133: return &newYBoundary1;
        case 134: return &newYBoundary2;
        case 143: return &waterLevel;
        case 146: return &playerListPos;
        case 147: return &debugMode;
        case 159: return &xScrollOffset;
        case 160: return &yScrollOffset;
        case 161: return &cameraShakeX;
        case 162: return &cameraShakeY;
        case 198: return &gameMenu[0].selection1;
        case 199: return &gameMenu[1].selection1;
        case 218: return &vertexCount;
        case 219: return &faceCount;
        case 220: return &projectionX;
        case 221: return &projectionY;
        case 222: return (int32 *)&fogColor;
        case 223: return &fogStrength;
        case 235: return at(saveRAM, LEGACY_SAVERAM_SIZE / sizeof(int32));
        case 236: return &gameMode;
        case 237: return &language;
        case 238: return &onlineActive;
        case 239: return &sfxVolume;
        case 240: return &bgmVolume;
        case 250: return &hapticsEnabled;
        default: return nullptr;
    }
}

// The byte variables stored as they are written (the low 8 bits): camera enable and style, the
// tile layers' sizes and type, the active layers and the layer mid-point.
uint8 *ByteVariable(int32 v, int32 i)
{
    if (v == 149 || v == 151 || v == 244 || v == 246) {
        CameraInfo *camera = v >= 244 ? ((uint32)i < LEGACY_CAMERA_COUNT ? &cameras[i] : nullptr) : currentCamera;
        if (!camera)
            return nullptr;
        return v == 149 || v == 244 ? &camera->enabled : &camera->style;
    }
    if (v >= 200 && v <= 202) {
        if ((uint32)i >= LEGACY_LAYER_COUNT)
            return nullptr;
        TileLayer &layer = stageLayouts[i];
        return v == 200 ? &layer.xsize : v == 201 ? &layer.ysize : &layer.type;
    }
    if (v == 144)
        return (uint32)i < LEGACY_LAYER_SLOTS ? &activeTileLayers[i] : nullptr;
    if (v == 145)
        return &tLayerMidPoint;
    return nullptr;
}

// Object variables (20-120) of entity e; false for numbers outside the family.
bool ReadObjectVariable(int32 v, const Entity &e, int32 *value)
{
    switch (v) {
        case 20: *value = e.groupID; return true;
        case 21: *value = e.type; return true;
        case 22: *value = e.propertyValue; return true;
        case 23: *value = e.xpos; return true;
        case 24: *value = e.ypos; return true;
        case 25: *value = e.xpos >> 16; return true;
        case 26: *value = e.ypos >> 16; return true;
        case 27: *value = e.xvel; return true;
        case 28: *value = e.yvel; return true;
        case 29: *value = e.speed; return true;
        case 30: *value = e.state; return true;
        case 31: *value = e.rotation; return true;
        case 32: *value = e.scale; return true;
        case 33: *value = e.priority; return true;
        case 34: *value = e.drawOrder; return true;
        case 35: *value = e.direction; return true;
        case 36: *value = e.inkEffect; return true;
        case 37: *value = e.alpha; return true;
        case 38: *value = e.frame; return true;
        case 39: *value = e.animation; return true;
        case 40: *value = e.prevAnimation; return true;
        case 41: *value = e.animationSpeed; return true;
        case 42: *value = e.animationTimer; return true;
        case 43: *value = e.angle; return true;
        case 44: *value = e.lookPosX; return true;
        case 45: *value = e.lookPosY; return true;
        case 46: *value = e.collisionMode; return true;
        case 47: *value = e.collisionPlane; return true;
        case 48: *value = e.controlMode; return true;
        case 49: *value = e.controlLock; return true;
        case 50: *value = e.pushing; return true;
        case 51: *value = e.visible; return true;
        case 52: *value = e.tileCollisions; return true;
        case 53: *value = e.objectInteractions; return true;
        case 54: *value = e.gravity; return true;
        case 55: *value = e.up; return true;
        case 56: *value = e.down; return true;
        case 57: *value = e.left; return true;
        case 58: *value = e.right; return true;
        case 59: *value = e.jumpPress; return true;
        case 60: *value = e.jumpHold; return true;
        case 61: *value = e.scrollTracking; return true;
        case 62:
        case 63:
        case 64:
        case 65:
        case 66: *value = e.floorSensors[v - 62]; return true;
        case 67:
        case 68:
        case 69:
        case 70: *value = HitboxSide(e, v - 67); return true;
        case 71: *value = OutOfBounds(e); return true;
        case 72: *value = objectScriptList[e.type].spriteSheetID; return true;
        default:
            if (v >= 73 && v <= 120) {
                *value = e.values[v - 73];
                return true;
            }
            return false;
    }
}

void WriteObjectVariable(int32 v, Entity &e, int32 value)
{
    switch (v) {
        case 20: e.groupID = (uint16)value; break;
        case 21: e.type = (uint8)value; break;
        case 22: e.propertyValue = (uint8)value; break;
        case 23: e.xpos = value; break;
        case 24: e.ypos = value; break;
        case 25: e.xpos = (int32)((uint32)value << 16); break;
        case 26: e.ypos = (int32)((uint32)value << 16); break;
        case 27: e.xvel = value; break;
        case 28: e.yvel = value; break;
        case 29: e.speed = value; break;
        case 30: e.state = value; break;
        case 31: e.rotation = value; break;
        case 32: e.scale = value; break;
        case 33: e.priority = (uint8)value; break;
        case 34: e.drawOrder = (uint8)value; break;
        case 35: e.direction = (uint8)value; break;
        case 36: e.inkEffect = (uint8)value; break;
        case 37: e.alpha = value; break;
        case 38: e.frame = (uint8)value; break;
        case 39: e.animation = (uint8)value; break;
        case 40: e.prevAnimation = (uint8)value; break;
        case 41: e.animationSpeed = value; break;
        case 42: e.animationTimer = value; break;
        case 43: e.angle = value; break;
        case 44: e.lookPosX = value; break;
        case 45: e.lookPosY = value; break;
        case 46: e.collisionMode = (uint8)value; break;
        case 47: e.collisionPlane = (uint8)value; break;
        case 48: e.controlMode = (int8)(uint8)value; break;
        case 49: e.controlLock = (uint8)value; break;
        case 50: e.pushing = (uint8)value; break;
        case 51: e.visible = (uint8)value; break;
        case 52: e.tileCollisions = (uint8)value; break;
        case 53: e.objectInteractions = (uint8)value; break;
        case 54: e.gravity = (uint8)value; break;
        case 55: e.up = (uint8)value; break;
        case 56: e.down = (uint8)value; break;
        case 57: e.left = (uint8)value; break;
        case 58: e.right = (uint8)value; break;
        case 59: e.jumpPress = (uint8)value; break;
        case 60: e.jumpHold = (uint8)value; break;
        case 61: e.scrollTracking = (uint8)value; break;
        case 62:
        case 63:
        case 64:
        case 65:
        case 66: e.floorSensors[v - 62] = (uint8)value; break;
        // The sheet belongs to the type: every entity of it changes sheet.
        case 72: objectScriptList[e.type].spriteSheetID = value; break;
        default:
            if (v >= 73 && v <= 120)
                e.values[v - 73] = value;
            break;
    }
}

} // namespace
} // namespace Zelk::Legacy::v4

void Legacy::v4::ReadTableVariable(int32 v, int32 i, int32 *value)
{
    if (v >= 20 && v <= 120) {
        if (const Entity *entity = EntityAt(i))
            ReadObjectVariable(v, *entity, value);
        return;
    }
    if (v >= 170 && v <= 197) {
        if (const ButtonState *button = ControllerButton(i, (v - 170) % 14))
            *value = v < 184 ? button->down : button->press;
        return;
    }
    if (const int32 *plain = PlainVariable(v, i)) {
        *value = *plain;
        return;
    }
    if (const uint8 *byte = ByteVariable(v, i)) {
        *value = *byte;
        return;
    }

    switch (v) {
        case 19: *value = i; break;
        case 122: *value = sceneInfo.activeCategory; break;
        case 123: ReadSceneListPos(value); break;
        case 130: ReadSceneListSize(value); break;
        case 135:
        case 136:
        case 137:
        case 138: *value = CurrentBoundary(v - 135); break;
        case 148: *value = objectEntityPos; break;
        case 154:
            if ((uint32)i < LEGACY_DRAWLIST_COUNT)
                *value = drawListEntries[i].listSize;
            break;
        case 155: *value = SCREEN_CENTERX; break;
        case 156: *value = 120; break;
        case 157: *value = SCREEN_XSIZE; break;
        case 158: *value = 240; break;
        case 164:
            if ((uint32)i < 0x10)
                *value = touchInfo.down[i];
            break;
        case 165:
            if ((uint32)i < 0x10)
                *value = (int32)((float)SCREEN_XSIZE * touchInfo.x[i]);
            break;
        case 166:
            if ((uint32)i < 0x10)
                *value = (int32)(240.0f * touchInfo.y[i]);
            break;
        case 167: *value = musicVolume; break;
        case 168: *value = musicCurrentTrack; break;
        case 169: *value = 0; break;
        case 203:
            if ((uint32)i < LEGACY_LAYER_COUNT)
                *value = stageLayouts[i].angle;
            break;
        case 242: *value = deviceType; break;
        case 243: *value = sceneInfo.currentScreenID; break;
        default: break;
    }
}

void Legacy::v4::WriteTableVariable(int32 v, int32 i, int32 value)
{
    if (v >= 20 && v <= 120) {
        if (Entity *entity = EntityAt(i))
            WriteObjectVariable(v, *entity, value);
        return;
    }
    if (v >= 170 && v <= 197) {
        if (ButtonState *button = ControllerButton(i, (v - 170) % 14))
            (v < 184 ? button->down : button->press) = value;
        return;
    }
    if (int32 *plain = PlainVariable(v, i)) {
        *plain = value;
        return;
    }
    if (uint8 *byte = ByteVariable(v, i)) {
        *byte = (uint8)value;
        return;
    }

    switch (v) {
        case 122: SelectSceneCategory(value); break;
        case 123: SetSceneListPos(value); break;
        case 135:
        case 136:
        case 137:
        case 138: SetCurrentBoundary(v - 135, value); break;
        // The object passes continue from the slot written; a slot outside the list is refused.
        case 148:
            if ((uint32)value < LEGACY_V4_ENTITY_COUNT)
                objectEntityPos = value;
            break;
        // A list longer than its entries is refused.
        case 154:
            if ((uint32)i < LEGACY_DRAWLIST_COUNT && (uint32)value <= LEGACY_DRAWLIST_ENTRIES)
                drawListEntries[i].listSize = value;
            break;
        case 167: SetMusicVolume(value); break;
        case 203:
            if ((uint32)i < LEGACY_LAYER_COUNT)
                stageLayouts[i].angle = value & 511;
            break;
        default: break;
    }
}
