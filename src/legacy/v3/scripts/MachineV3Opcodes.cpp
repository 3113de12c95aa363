// The v3 opcodes outside the machine's loop: maths tables, objects and players, collision entry
// points, stage sound effects and attributes, 3D, tiles and draw lists, touch, save RAM, achievements, video
// and the engine callback.

#include "audio/Audio.hpp"
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Video.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v3
{
namespace
{

inline Entity *EntityAt(int32 slot) { return Legacy::EntityAt(objectEntityList, slot); }

// A fresh object of the script: the fields a new or reset object starts with. `keepAnimation` keeps
// the alpha and the animation fields, as ResetObjectEntity does.
void StartObject(Entity &e, int32 type, int32 property, int32 x, int32 y, uint8 priority, bool keepAnimation)
{
    const Entity kept = e;
    memset(&e, 0, sizeof(e));
    e.type          = (uint8)type;
    e.propertyValue = (uint8)property;
    e.xpos          = x;
    e.ypos          = y;
    e.scale         = 512;
    e.priority      = priority;
    e.drawOrder     = 3;
    if (keepAnimation) {
        e.alpha          = kept.alpha;
        e.animation      = kept.animation;
        e.prevAnimation  = kept.prevAnimation;
        e.animationSpeed = kept.animationSpeed;
        e.animationTimer = kept.animationTimer;
    }
}

// The box of the current object, from the operands' offsets, in pixels (touch and enemy tests) or
// in 16.16 units (the box and platform tests), handed to the test of its kind.
void PlayerObjectCollision(const Entity &e, const int32 *o)
{
    if ((uint32)o[0] >= PLAYER_COLLISION_KIND_COUNT)
        return;
    const BoxCollisionTest test = playerObjectCollisions[o[0]];
    if (o[0] == PLAYER_COLLISION_TOUCH || o[0] == PLAYER_COLLISION_ENEMY) {
        const int32 x = e.xpos >> 16, y = e.ypos >> 16;
        test(WrapAdd(x, o[1]), WrapAdd(y, o[2]), WrapAdd(x, o[3]), WrapAdd(y, o[4]));
    }
    else {
        test(WrapAdd(e.xpos, ScriptShiftLeft(o[1], 16)), WrapAdd(e.ypos, ScriptShiftLeft(o[2], 16)), WrapAdd(e.xpos, ScriptShiftLeft(o[3], 16)),
             WrapAdd(e.ypos, ScriptShiftLeft(o[4], 16)));
    }
}

const MatrixFunctions matrixFunctions = { SetIdentityMatrix, MatrixMultiply, MatrixTranslateXYZ, MatrixScaleXYZ, { MatrixRotateX, MatrixRotateY, MatrixRotateZ },
                                          MatrixRotateXYZ,   nullptr,        TransformVerticies };

void LoadScriptVideo()
{
    char name[LEGACY_V3_SCRIPTTEXT_SIZE + 4];
    snprintf(name, sizeof(name), "%s.ogv", scriptText);
    LoadVideo(name, 0.0, VideoSkipCB);
}

} // namespace

BoxCollisionTest playerObjectCollisions[PLAYER_COLLISION_KIND_COUNT] = { TouchCollision, BoxCollision,  BoxCollision2,
                                                                        PlatformCollision, BoxCollision3, EnemyCollision };
TileCollisionTest objectTileCollisions[4] = { ObjectFloorCollision, ObjectLWallCollision, ObjectRWallCollision, ObjectRoofCollision };
TileCollisionTest objectTileGrips[5]      = { ObjectFloorGrip, ObjectLWallGrip, ObjectRWallGrip, ObjectRoofGrip, ObjectEntityGrip };

} // namespace Zelk::Legacy::v3

void Legacy::v3::RunOpcode(int32 opcode, OpcodeContext &c)
{
    int32 *const o = c.o;
    // SetIdentityMatrix to TransformVertices, the last of them in the matrix opcodes' last place.
    if (opcode >= OP_SET_IDENTITY_MATRIX && opcode <= OP_TRANSFORM_VERTICES) {
        RunMatrixOpcode(opcode == OP_TRANSFORM_VERTICES ? MATRIX_TRANSFORM : opcode - OP_SET_IDENTITY_MATRIX, o, matrixFunctions);
        return;
    }
    switch (opcode) {
        // ---- maths ----
        case OP_RAND: o[0] = ScriptRandom(o[1]); break;
        // Sin and Cos of 512 steps a turn, Sin256 and Cos256 of 256.
        case OP_SIN:
        case OP_COS:
        case OP_SIN256:
        case OP_COS256: {
            static const int32 *const waves[4] = { sin512LookupTable, cos512LookupTable, sin256LookupTable, cos256LookupTable };
            o[0]                               = waves[opcode - OP_SIN][o[1] & (opcode < OP_SIN256 ? 511 : 255)];
            break;
        }
        case OP_SIN_CHANGE:
        case OP_COS_CHANGE: {
            const int32 wave = (opcode == OP_SIN_CHANGE ? sin512LookupTable : cos512LookupTable)[o[1] & 511];
            o[0]             = WrapSub(WrapAdd(ScriptShiftRight(wave, o[2]), o[3]), o[4]);
            break;
        }
        case OP_A_TAN2: o[0] = ArcTanLookup(o[1], o[2]) & 255; break;
        case OP_INTERPOLATE: o[0] = ScriptInterpolate(o[1], o[2], o[3]); break;
        case OP_INTERPOLATE_XY:
            o[0] = ScriptInterpolatePart(o[2], o[3], o[6]);
            o[1] = ScriptInterpolatePart(o[4], o[5], o[6]);
            break;
        case OP_GET_BIT: o[0] = ScriptGetBit(o[1], o[2]); break;
        case OP_SET_BIT: o[0] = ScriptSetBit(o[0], o[1], o[2]); break;

        // ---- the engine ----
        case OP_ENGINE_CALLBACK: VantorEngineCallback(o[0]); break;
        case OP_NEXT_VIDEO_FRAME:
        case OP_LOAD_ONLINE_MENU:
        case OP_HAPTIC_EFFECT: break;

        // ---- objects and players ----
        case OP_LOAD_STAGE: stageMode = V3STAGE_LOAD; break;
        case OP_RESET_OBJECT_ENTITY:
            if (Entity *entity = EntityAt(o[0]))
                StartObject(*entity, o[1], o[2], o[3], o[4], PRIORITY_ACTIVE_BOUNDS, true);
            break;
        case OP_CREATE_TEMP_OBJECT: {
            // One step past a taken cursor slot, wrapping within the temporary slots; the slot it lands
            // on is used whatever it holds.
            int32 &cursor = scriptEng.arrayPosition[2];
            if (cursor < LEGACY_V3_TEMPENTITY_START || cursor >= LEGACY_V3_ENTITY_COUNT)
                cursor = LEGACY_V3_TEMPENTITY_START;
            if (objectEntityList[cursor].type && ++cursor >= LEGACY_V3_ENTITY_COUNT)
                cursor = LEGACY_V3_TEMPENTITY_START;
            StartObject(objectEntityList[cursor], o[0], o[1], o[2], o[3], PRIORITY_ACTIVE, false);
            break;
        }
        // A player or an entity outside their lists is refused, so no player points past the list.
        case OP_BIND_PLAYER_TO_OBJECT:
            if ((uint32)o[0] < LEGACY_V3_PLAYER_COUNT && (uint32)o[1] < LEGACY_V3_ENTITY_COUNT) {
                Player &player       = playerList[o[0]];
                player.entityNo      = o[1];
                player.entity        = &objectEntityList[o[1]];
                player.animationFile = c.script->animationFile;
            }
            break;
        case OP_PLAYER_TILE_COLLISION:
            if (Player *player = c.player) {
                if (player->tileCollisions) {
                    ProcessPlayerTileCollisions(player);
                }
                else {
                    player->xpos = WrapAdd(player->xpos, player->xvelocity);
                    player->ypos = WrapAdd(player->ypos, player->yvelocity);
                }
            }
            break;
        case OP_PROCESS_PLAYER_CONTROL:
            if (c.player)
                ProcessPlayerControl(c.player);
            break;
        case OP_PLAYER_OBJECT_COLLISION: PlayerObjectCollision(*c.entity, o); break;
        case OP_OBJECT_TILE_COLLISION:
            if ((uint32)o[0] < 4)
                objectTileCollisions[o[0]](o[1], o[2], o[3]);
            break;
        case OP_OBJECT_TILE_GRIP:
            if ((uint32)o[0] < 5)
                objectTileGrips[o[0]](o[1], o[2], o[3]);
            break;

        // ---- sound effects ----
        case OP_SET_SFX_ATTRIBUTES: SetSfxAttributes(PlaySfx((uint16)o[0], 0, 255), o[1], (int8)o[2]); break;
        case OP_PLAY_STAGE_SFX: PlaySfx((uint16)WrapAdd(globalSFXCount, o[0]), (uint32)o[1], 255); break;
        case OP_STOP_STAGE_SFX: StopSfx((uint16)WrapAdd(globalSFXCount, o[0])); break;

        // ---- 3D ----
        case OP_DRAW3D_SCENE:
            TransformVertexBuffer();
            Sort3DDrawList();
            Draw3DScene(c.script->spriteSheetID);
            break;

        // ---- stage layers, tiles and draw lists ----
        case OP_GET16X16_TILE_INFO: Get16x16TileInfo(o[1], o[2], o[3], &o[0]); break;
        case OP_SET16X16_TILE_INFO: Set16x16TileInfo(o[1], o[2], o[3], o[0]); break;
        case OP_COPY16X16_TILE: Copy16x16Tile(o[0], o[1]); break;
        case OP_CLEAR_DRAW_LIST: ClearDrawList(o[0]); break;
        case OP_ADD_DRAW_LIST_ENTITY_REF: AddDrawListEntityRef(o[0], o[1]); break;
        case OP_GET_DRAW_LIST_ENTITY_REF: GetDrawListEntityRef(o[1], o[2], &o[0]); break;
        case OP_SET_DRAW_LIST_ENTITY_REF: SetDrawListEntityRef(o[1], o[2], o[0]); break;
        case OP_CHECK_TOUCH_RECT: scriptEng.checkResult = CheckTouchRect(o[0], o[1], o[2], o[3]); break;

        // ---- save RAM, achievements, video ----
        case OP_READ_SAVE_RAM: scriptEng.checkResult = ReadSaveRAM(); break;
        case OP_WRITE_SAVE_RAM: scriptEng.checkResult = WriteSaveRAM(); break;
        case OP_SET_ACHIEVEMENT: SetAchievement(o[0], o[1]); break;
        case OP_SET_LEADERBOARD: SetLeaderboard(o[0], o[1]); break;
        case OP_LOAD_VIDEO: LoadScriptVideo(); break;

        default: RunPresentationOpcode(opcode, c); break;
    }
}
