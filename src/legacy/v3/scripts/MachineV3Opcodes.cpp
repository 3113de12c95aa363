// The handlers of the v3 opcodes outside the machine's loop and the presentation: maths tables,
// objects and players, collision entry points, stage sound effects and attributes, 3D, tiles and draw
// lists, touch, save RAM, achievements, video and the engine callback.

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
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v3
{
namespace
{

inline Entity *EntityAt(int32 slot) { return Legacy::EntityAt(state.objectEntityList, slot); }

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
    const BoxCollisionTest test = state.playerObjectCollisions[o[0]];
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
    snprintf(name, sizeof(name), "%s.ogv", state.scriptText);
    LoadVideo(name, 0.0, VideoSkipCB);
}

} // namespace

} // namespace Zelk::Legacy::v3

void Legacy::v3::AddOpcodeHandlers(OpcodeHandlers &on)
{
    // ---- maths ----
    AddSharedMathsHandlers<OpcodeNumbers>(on);
    // Sin and Cos of 512 steps a turn, Sin256 and Cos256 of 256.
    on[OP_SIN] = on[OP_COS] = on[OP_SIN256] = on[OP_COS256] = LEGACY_OPCODE_HANDLER {
        static const int32 *const waves[4] = { sin512LookupTable, cos512LookupTable, sin256LookupTable, cos256LookupTable };
        o[0]                               = waves[opcode - OP_SIN][o[1] & (opcode < OP_SIN256 ? 511 : 255)];
    };
    on[OP_SIN_CHANGE] = on[OP_COS_CHANGE] = LEGACY_OPCODE_HANDLER {
        const int32 wave = (opcode == OP_SIN_CHANGE ? sin512LookupTable : cos512LookupTable)[o[1] & 511];
        o[0]             = WrapSub(WrapAdd(ScriptShiftRight(wave, o[2]), o[3]), o[4]);
    };

    // ---- the engine ----
    on[OP_ENGINE_CALLBACK] = LEGACY_OPCODE_HANDLER { VantorEngineCallback(o[0]); };
    // Read their operands and do nothing here.
    on[OP_NEXT_VIDEO_FRAME] = on[OP_LOAD_ONLINE_MENU] = on[OP_HAPTIC_EFFECT] = LEGACY_OPCODE_HANDLER {};

    // ---- objects and players ----
    on[OP_LOAD_STAGE]          = LEGACY_OPCODE_HANDLER { stageMode = V3STAGE_LOAD; };
    on[OP_RESET_OBJECT_ENTITY] = LEGACY_OPCODE_HANDLER {
        if (Entity *entity = EntityAt(o[0]))
            StartObject(*entity, o[1], o[2], o[3], o[4], PRIORITY_ACTIVE_BOUNDS, true);
    };
    on[OP_CREATE_TEMP_OBJECT] = LEGACY_OPCODE_HANDLER {
        // One step past a taken cursor slot, wrapping within the temporary slots; the slot it lands
        // on is used whatever it holds.
        int32 &cursor = state.scriptEng.arrayPosition[2];
        if (cursor < LEGACY_V3_TEMPENTITY_START || cursor >= LEGACY_V3_ENTITY_COUNT)
            cursor = LEGACY_V3_TEMPENTITY_START;
        if (state.objectEntityList[cursor].type && ++cursor >= LEGACY_V3_ENTITY_COUNT)
            cursor = LEGACY_V3_TEMPENTITY_START;
        StartObject(state.objectEntityList[cursor], o[0], o[1], o[2], o[3], PRIORITY_ACTIVE, false);
    };
    // A player or an entity outside their lists is refused, so no player points past the list.
    on[OP_BIND_PLAYER_TO_OBJECT] = LEGACY_OPCODE_HANDLER {
        if ((uint32)o[0] < LEGACY_V3_PLAYER_COUNT && (uint32)o[1] < LEGACY_V3_ENTITY_COUNT) {
            Player &player       = state.playerList[o[0]];
            player.entityNo      = o[1];
            player.entity        = &state.objectEntityList[o[1]];
            player.animationFile = c.script->animationFile;
        }
    };
    on[OP_PLAYER_TILE_COLLISION] = LEGACY_OPCODE_HANDLER {
        if (Player *player = c.player) {
            if (player->tileCollisions) {
                ProcessPlayerTileCollisions(player);
            }
            else {
                player->xpos = WrapAdd(player->xpos, player->xvelocity);
                player->ypos = WrapAdd(player->ypos, player->yvelocity);
            }
        }
    };
    on[OP_PROCESS_PLAYER_CONTROL] = LEGACY_OPCODE_HANDLER {
        if (c.player)
            ProcessPlayerControl(c.player);
    };
    on[OP_PLAYER_OBJECT_COLLISION] = LEGACY_OPCODE_HANDLER { PlayerObjectCollision(*c.entity, o); };
    on[OP_OBJECT_TILE_COLLISION]   = LEGACY_OPCODE_HANDLER {
        if ((uint32)o[0] < 4)
            state.objectTileCollisions[o[0]](o[1], o[2], o[3]);
    };
    on[OP_OBJECT_TILE_GRIP] = LEGACY_OPCODE_HANDLER {
        if ((uint32)o[0] < 5)
            state.objectTileGrips[o[0]](o[1], o[2], o[3]);
    };

    // ---- sound effects ----
    on[OP_SET_SFX_ATTRIBUTES] = LEGACY_OPCODE_HANDLER { SetSfxAttributes(PlaySfx((uint16)o[0], 0, 255), o[1], (int8)o[2]); };
    on[OP_PLAY_STAGE_SFX]     = LEGACY_OPCODE_HANDLER { PlaySfx((uint16)WrapAdd(globalSFXCount, o[0]), (uint32)o[1], 255); };
    on[OP_STOP_STAGE_SFX]     = LEGACY_OPCODE_HANDLER { StopSfx((uint16)WrapAdd(globalSFXCount, o[0])); };

    // ---- 3D ----
    on[OP_DRAW3D_SCENE] = LEGACY_OPCODE_HANDLER {
        TransformVertexBuffer();
        Sort3DDrawList();
        Draw3DScene(c.script->spriteSheetID);
    };
    // SetIdentityMatrix to TransformVertices, the last of them in the matrix opcodes' last place.
    for (int32 op = OP_SET_IDENTITY_MATRIX; op <= OP_TRANSFORM_VERTICES; ++op) {
        on[op] = LEGACY_OPCODE_HANDLER {
            RunMatrixOpcode(opcode == OP_TRANSFORM_VERTICES ? MATRIX_TRANSFORM : opcode - OP_SET_IDENTITY_MATRIX, o, matrixFunctions);
        };
    }

    // ---- stage layers, tiles and draw lists ----
    on[OP_GET16X16_TILE_INFO]       = LEGACY_OPCODE_HANDLER { Get16x16TileInfo(o[1], o[2], o[3], &o[0]); };
    on[OP_SET16X16_TILE_INFO]       = LEGACY_OPCODE_HANDLER { Set16x16TileInfo(o[1], o[2], o[3], o[0]); };
    on[OP_COPY16X16_TILE]           = LEGACY_OPCODE_HANDLER { Copy16x16Tile(o[0], o[1]); };
    on[OP_CLEAR_DRAW_LIST]          = LEGACY_OPCODE_HANDLER { ClearDrawList(o[0]); };
    on[OP_ADD_DRAW_LIST_ENTITY_REF] = LEGACY_OPCODE_HANDLER { AddDrawListEntityRef(o[0], o[1]); };
    on[OP_GET_DRAW_LIST_ENTITY_REF] = LEGACY_OPCODE_HANDLER { GetDrawListEntityRef(o[1], o[2], &o[0]); };
    on[OP_SET_DRAW_LIST_ENTITY_REF] = LEGACY_OPCODE_HANDLER { SetDrawListEntityRef(o[1], o[2], o[0]); };
    on[OP_CHECK_TOUCH_RECT]         = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = CheckTouchRect(o[0], o[1], o[2], o[3]); };

    // ---- save RAM, achievements, video ----
    on[OP_READ_SAVE_RAM]   = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = ReadSaveRAM(); };
    on[OP_WRITE_SAVE_RAM]  = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = WriteSaveRAM(); };
    on[OP_SET_ACHIEVEMENT] = LEGACY_OPCODE_HANDLER { SetAchievement(o[0], o[1]); };
    on[OP_SET_LEADERBOARD] = LEGACY_OPCODE_HANDLER { SetLeaderboard(o[0], o[1]); };
    on[OP_LOAD_VIDEO]      = LEGACY_OPCODE_HANDLER { LoadScriptVideo(); };
}
