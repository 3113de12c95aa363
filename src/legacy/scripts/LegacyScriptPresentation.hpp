#pragma once
// The presentation opcodes both script machines run alike (sheets, script frames, sprites, object
// animations, digits and the stage title, palettes, the fade, rectangles, text menus, music, sound
// effects and layer entries), written once over a generation record that names their opcode numbers
// and gives what differs.

#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/stages/LegacyStage.hpp"

namespace Zelk
{
namespace Legacy
{

// What the opcodes need of a generation G, as static members:
//   Op                 the opcode numbers of its script table (its OpcodeNumbers record)
//   startupEvent       the event that may append script frames
//   text               the string-operand buffer
//   DrawActName(sprites, f, x, y, o3, o4, spaceWidth, spacing)   the stage title by its alignment
//   LoadMenuText(menu, path, o)                                  a text file into a menu
// Their handlers go into the generation's table (LegacyMachine.hpp); each sees the opcode's context:
// its registers `o`, its type's `script`, its `entity` and its `event`.
template <typename G, typename Table> void AddSharedPresentationHandlers(Table &on)
{
    using Op = typename G::Op;

    // ---- sheets, animations and frames ----
    on[Op::LOAD_SPRITE_SHEET]   = LEGACY_OPCODE_HANDLER { c.script->spriteSheetID = AddGraphicsFile(G::text); };
    on[Op::REMOVE_SPRITE_SHEET] = LEGACY_OPCODE_HANDLER { RemoveGraphicsFile(G::text, -1); };
    on[Op::LOAD_ANIMATION]      = LEGACY_OPCODE_HANDLER { c.script->animationFile = AddAnimationFile(G::text); };
    on[Op::SPRITE_FRAME]        = LEGACY_OPCODE_HANDLER {
        if (c.event == G::startupEvent)
            AddScriptFrame(o);
    };
    on[Op::EDIT_FRAME]            = LEGACY_OPCODE_HANDLER { EditScriptFrame(SpritesOf(c.script), o); };
    on[Op::GET_ANIMATION_BY_NAME] = LEGACY_OPCODE_HANDLER { FindScriptAnimation(c.script->animationFile, G::text, &o[0]); };
    on[Op::PROCESS_ANIMATION]     = LEGACY_OPCODE_HANDLER { ProcessObjectAnimation(c.script, c.entity); };

    // ---- sprites, digits and the stage title ----
    on[Op::DRAW_SPRITE] = LEGACY_OPCODE_HANDLER {
        DrawScriptFrame(SpritesOf(c.script), o[0], WorldToScreenX(c.entity->xpos), WorldToScreenY(c.entity->ypos));
    };
    on[Op::DRAW_SPRITE_XY]        = LEGACY_OPCODE_HANDLER { DrawScriptFrame(SpritesOf(c.script), o[0], WorldToScreenX(o[1]), WorldToScreenY(o[2])); };
    on[Op::DRAW_SPRITE_SCREEN_XY] = LEGACY_OPCODE_HANDLER { DrawScriptFrame(SpritesOf(c.script), o[0], o[1], o[2]); };
    on[Op::DRAW_SPRITE_FX]        = LEGACY_OPCODE_HANDLER {
        DrawScriptSpriteEffect(SpritesOf(c.script), EffectStateOf(*c.entity), o[0], o[1], WorldToScreenX(o[2]), WorldToScreenY(o[3]));
    };
    on[Op::DRAW_SPRITE_SCREEN_FX] = LEGACY_OPCODE_HANDLER { DrawScriptSpriteEffect(SpritesOf(c.script), EffectStateOf(*c.entity), o[0], o[1], o[2], o[3]); };
    on[Op::DRAW_NUMBERS]          = LEGACY_OPCODE_HANDLER { DrawScriptNumbers(SpritesOf(c.script), o[0], o[1], o[2], o[3], o[4], o[5], o[6]); };
    on[Op::DRAW_ACT_NAME]         = LEGACY_OPCODE_HANDLER { G::DrawActName(SpritesOf(c.script), o[0], o[1], o[2], o[3], o[4], o[5], o[6]); };

    // ---- palettes, the fade and rectangles ----
    on[Op::LOAD_PALETTE]       = LEGACY_OPCODE_HANDLER { LoadPalette(G::text, o[1], o[2], o[3], o[4]); };
    on[Op::SET_SCREEN_FADE]    = LEGACY_OPCODE_HANDLER { SetScriptScreenFade(o[0], o[1], o[2], o[3]); };
    on[Op::SET_ACTIVE_PALETTE] = LEGACY_OPCODE_HANDLER { SetScriptActivePalette(o[0], o[1], o[2]); };
    on[Op::CLEAR_SCREEN]       = LEGACY_OPCODE_HANDLER { ClearScreen((uint8)o[0]); };
    on[Op::DRAW_TINT_RECT]     = LEGACY_OPCODE_HANDLER { DrawTintRectangle(o[0], o[1], o[2], o[3]); };
    on[Op::DRAW_RECT]          = LEGACY_OPCODE_HANDLER { DrawRectangle(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]); };

    // ---- text menus ----
    on[Op::SETUP_MENU]      = LEGACY_OPCODE_HANDLER { SetupScriptMenu(o[0], o[1], o[2], o[3]); };
    on[Op::ADD_MENU_ENTRY]  = LEGACY_OPCODE_HANDLER { AddScriptMenuRow(o[0], G::text, o[2]); };
    on[Op::EDIT_MENU_ENTRY] = LEGACY_OPCODE_HANDLER { EditScriptMenuRow(o[0], G::text, o[2], o[3]); };
    on[Op::DRAW_MENU]       = LEGACY_OPCODE_HANDLER { DrawScriptMenu(o[0], c.script->spriteSheetID, o[1], o[2]); };
    on[Op::LOAD_TEXT_FILE]  = LEGACY_OPCODE_HANDLER {
        if (TextMenu *menu = ScriptMenu(o[0]))
            G::LoadMenuText(menu, G::text, o);
    };
    on[Op::GET_TEXT_INFO]      = LEGACY_OPCODE_HANDLER { GetScriptTextInfo(o[1], o[2], o[3], o[4], &o[0]); };
    on[Op::GET_VERSION_NUMBER] = LEGACY_OPCODE_HANDLER { AddScriptMenuRow(o[0], gameVerInfo.version, o[1]); };

    // ---- music, sound effects and stage layers ----
    on[Op::SET_MUSIC_TRACK]       = LEGACY_OPCODE_HANDLER { SetScriptMusicTrack(G::text, o[1], o[2]); };
    on[Op::PLAY_MUSIC]            = LEGACY_OPCODE_HANDLER { PlayMusic(o[0]); };
    on[Op::STOP_MUSIC]            = LEGACY_OPCODE_HANDLER { ChangeMusicChannel(MUSIC_CHANNEL_STOP); };
    on[Op::PAUSE_MUSIC]           = LEGACY_OPCODE_HANDLER { ChangeMusicChannel(MUSIC_CHANNEL_PAUSE); };
    on[Op::RESUME_MUSIC]          = LEGACY_OPCODE_HANDLER { ChangeMusicChannel(MUSIC_CHANNEL_RESUME); };
    on[Op::PLAY_SFX]              = LEGACY_OPCODE_HANDLER { PlaySfx((uint16)o[0], (uint32)o[1], 255); };
    on[Op::STOP_SFX]              = LEGACY_OPCODE_HANDLER { StopSfx((uint16)o[0]); };
    on[Op::SET_LAYER_DEFORMATION] = LEGACY_OPCODE_HANDLER { SetLayerDeformation(o[0], o[1], o[2], o[3], o[4], o[5]); };
    on[Op::GET_TILE_LAYER_ENTRY]  = LEGACY_OPCODE_HANDLER { GetTileLayerEntry(o[1], o[2], o[3], &o[0]); };
    on[Op::SET_TILE_LAYER_ENTRY]  = LEGACY_OPCODE_HANDLER { SetTileLayerEntry(o[1], o[2], o[3], o[0]); };
}

} // namespace Legacy
} // namespace Zelk
