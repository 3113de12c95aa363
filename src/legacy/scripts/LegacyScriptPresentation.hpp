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
// and the opcode's context C: its registers `o`, its type's `script`, its `entity` and its `event`.
// Returns false for an opcode that is not one of these.
template <typename G, typename C> inline bool RunSharedPresentationOpcode(int32 opcode, C &c)
{
    using Op          = typename G::Op;
    int32 *const o    = c.o;
    auto *script      = c.script;
    const auto &e     = *c.entity;
    const char *text  = G::text;
    const ScriptSprites sprites = SpritesOf(script);
    switch (opcode) {
        // ---- sheets, animations and frames ----
        case Op::LOAD_SPRITE_SHEET: script->spriteSheetID = AddGraphicsFile(text); break;
        case Op::REMOVE_SPRITE_SHEET: RemoveGraphicsFile(text, -1); break;
        case Op::LOAD_ANIMATION: script->animationFile = AddAnimationFile(text); break;
        case Op::SPRITE_FRAME:
            if (c.event == G::startupEvent)
                AddScriptFrame(o);
            break;
        case Op::EDIT_FRAME: EditScriptFrame(sprites, o); break;
        case Op::GET_ANIMATION_BY_NAME: FindScriptAnimation(script->animationFile, text, &o[0]); break;
        case Op::PROCESS_ANIMATION: ProcessObjectAnimation(script, c.entity); break;

        // ---- sprites, digits and the stage title ----
        case Op::DRAW_SPRITE: DrawScriptFrame(sprites, o[0], WorldToScreenX(e.xpos), WorldToScreenY(e.ypos)); break;
        case Op::DRAW_SPRITE_XY: DrawScriptFrame(sprites, o[0], WorldToScreenX(o[1]), WorldToScreenY(o[2])); break;
        case Op::DRAW_SPRITE_SCREEN_XY: DrawScriptFrame(sprites, o[0], o[1], o[2]); break;
        case Op::DRAW_SPRITE_FX: DrawScriptSpriteEffect(sprites, EffectStateOf(e), o[0], o[1], WorldToScreenX(o[2]), WorldToScreenY(o[3])); break;
        case Op::DRAW_SPRITE_SCREEN_FX: DrawScriptSpriteEffect(sprites, EffectStateOf(e), o[0], o[1], o[2], o[3]); break;
        case Op::DRAW_NUMBERS: DrawScriptNumbers(sprites, o[0], o[1], o[2], o[3], o[4], o[5], o[6]); break;
        case Op::DRAW_ACT_NAME: G::DrawActName(sprites, o[0], o[1], o[2], o[3], o[4], o[5], o[6]); break;

        // ---- palettes, the fade and rectangles ----
        case Op::LOAD_PALETTE: LoadPalette(text, o[1], o[2], o[3], o[4]); break;
        case Op::SET_SCREEN_FADE: SetScriptScreenFade(o[0], o[1], o[2], o[3]); break;
        case Op::SET_ACTIVE_PALETTE: SetScriptActivePalette(o[0], o[1], o[2]); break;
        case Op::CLEAR_SCREEN: ClearScreen((uint8)o[0]); break;
        case Op::DRAW_TINT_RECT: DrawTintRectangle(o[0], o[1], o[2], o[3]); break;
        case Op::DRAW_RECT: DrawRectangle(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]); break;

        // ---- text menus ----
        case Op::SETUP_MENU: SetupScriptMenu(o[0], o[1], o[2], o[3]); break;
        case Op::ADD_MENU_ENTRY: AddScriptMenuRow(o[0], text, o[2]); break;
        case Op::EDIT_MENU_ENTRY: EditScriptMenuRow(o[0], text, o[2], o[3]); break;
        case Op::DRAW_MENU: DrawScriptMenu(o[0], script->spriteSheetID, o[1], o[2]); break;
        case Op::LOAD_TEXT_FILE:
            if (TextMenu *menu = ScriptMenu(o[0]))
                G::LoadMenuText(menu, text, o);
            break;
        case Op::GET_TEXT_INFO: GetScriptTextInfo(o[1], o[2], o[3], o[4], &o[0]); break;
        case Op::GET_VERSION_NUMBER: AddScriptMenuRow(o[0], gameVerInfo.version, o[1]); break;

        // ---- music, sound effects and stage layers ----
        case Op::SET_MUSIC_TRACK: SetScriptMusicTrack(text, o[1], o[2]); break;
        case Op::PLAY_MUSIC: PlayMusic(o[0]); break;
        case Op::STOP_MUSIC: ChangeMusicChannel(MUSIC_CHANNEL_STOP); break;
        case Op::PAUSE_MUSIC: ChangeMusicChannel(MUSIC_CHANNEL_PAUSE); break;
        case Op::RESUME_MUSIC: ChangeMusicChannel(MUSIC_CHANNEL_RESUME); break;
        case Op::PLAY_SFX: PlaySfx((uint16)o[0], (uint32)o[1], 255); break;
        case Op::STOP_SFX: StopSfx((uint16)o[0]); break;
        case Op::SET_LAYER_DEFORMATION: SetLayerDeformation(o[0], o[1], o[2], o[3], o[4], o[5]); break;
        case Op::GET_TILE_LAYER_ENTRY: GetTileLayerEntry(o[1], o[2], o[3], &o[0]); break;
        case Op::SET_TILE_LAYER_ENTRY: SetTileLayerEntry(o[1], o[2], o[3], o[0]); break;

        default: return false;
    }
    return true;
}

} // namespace Legacy
} // namespace Zelk
