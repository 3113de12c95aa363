// The v3 drawing, palette and text-menu opcodes: sheets, animations and script frames, sprites and
// their effects, object and player animations, digits and title words, palettes and the screen fade,
// rectangles, text menus and the bitmap font.

#include "Zelk.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v3
{
namespace
{

// The player record's position on screen: where the cameras put the player the current camera
// follows, else its world position.
void DrawPlayerAnimation(const OpcodeContext &c)
{
    const Player *player = c.player;
    if (!player || !player->visible)
        return;
    if (currentCamera && currentCamera->target == activePlayer)
        DrawObjectAnimation(c.script, c.entity, player->screenXPos, player->screenYPos);
    else
        DrawObjectAnimation(c.script, c.entity, WorldToScreenX(player->xpos), WorldToScreenY(player->ypos));
}

// The stage title's word 1 (up to its first '-') or word 2 (from titleCardWord2 on, a space a gap);
// with `capital` 1 the first letter comes from the frames at f and the rest from f + 26.
void DrawActName(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 word, int32 capital, int32 spaceWidth, int32 spacing)
{
    if (word == 1)
        DrawScriptTitleWord(sprites, f, x, y, 0, { true, capital == 1, false }, spaceWidth, spacing);
    else if (word == 2)
        DrawScriptTitleWord(sprites, f, x, y, titleCardWord2, { false, capital == 1, true }, spaceWidth, spacing);
}

// A whole bank over another, each named by its low byte.
void CopyPalette(int32 source, int32 destination)
{
    const int32 from = source & 255, to = destination & 255;
    if (from < LEGACY_PALETTE_BANK_COUNT && to < LEGACY_PALETTE_BANK_COUNT)
        memcpy(fullPalette[to], fullPalette[from], sizeof(fullPalette[0]));
}

} // namespace

bool RunPresentationOpcode(int32 opcode, OpcodeContext &c)
{
    int32 *const o              = c.o;
    ObjectScript *script        = c.script;
    const Entity &e             = *c.entity;
    const ScriptSprites sprites = SpritesOf(script);
    switch (opcode) {
        // ---- sheets, animations and frames ----
        case OP_LOAD_SPRITE_SHEET: script->spriteSheetID = AddGraphicsFile(scriptText); break;
        case OP_REMOVE_SPRITE_SHEET: RemoveGraphicsFile(scriptText, -1); break;
        case OP_LOAD_ANIMATION: script->animationFile = AddAnimationFile(scriptText); break;
        case OP_SPRITE_FRAME:
            if (c.event == EVENT_STARTUP)
                AddScriptFrame(o);
            break;
        case OP_EDIT_FRAME: EditScriptFrame(sprites, o); break;
        case OP_GET_ANIMATION_BY_NAME: FindScriptAnimation(script->animationFile, scriptText, &o[0]); break;

        // ---- sprites ----
        case OP_DRAW_SPRITE: DrawScriptFrame(sprites, o[0], WorldToScreenX(e.xpos), WorldToScreenY(e.ypos)); break;
        case OP_DRAW_SPRITE_XY: DrawScriptFrame(sprites, o[0], WorldToScreenX(o[1]), WorldToScreenY(o[2])); break;
        case OP_DRAW_SPRITE_SCREEN_XY: DrawScriptFrame(sprites, o[0], o[1], o[2]); break;
        case OP_DRAW_SPRITE_FX: DrawScriptSpriteEffect(sprites, EffectStateOf(e), o[0], o[1], WorldToScreenX(o[2]), WorldToScreenY(o[3])); break;
        case OP_DRAW_SPRITE_SCREEN_FX: DrawScriptSpriteEffect(sprites, EffectStateOf(e), o[0], o[1], o[2], o[3]); break;
        case OP_PROCESS_ANIMATION: ProcessObjectAnimation(script, c.entity); break;
        case OP_DRAW_OBJECT_ANIMATION: DrawObjectAnimation(script, c.entity, WorldToScreenX(e.xpos), WorldToScreenY(e.ypos)); break;
        case OP_DRAW_PLAYER_ANIMATION: DrawPlayerAnimation(c); break;
        case OP_DRAW_NUMBERS: DrawScriptNumbers(sprites, o[0], o[1], o[2], o[3], o[4], o[5], o[6]); break;
        case OP_DRAW_ACT_NAME: DrawActName(sprites, o[0], o[1], o[2], o[3], o[4], o[5], o[6]); break;

        // ---- palettes, fades and rectangles ----
        case OP_LOAD_PALETTE: LoadPalette(scriptText, o[1], o[2], o[3], o[4]); break;
        case OP_ROTATE_PALETTE: RotatePaletteEntries(activePalette, o[0] & 255, o[1] & 255, o[2] == 0); break;
        case OP_SET_SCREEN_FADE: SetScriptScreenFade(o[0], o[1], o[2], o[3]); break;
        case OP_SET_ACTIVE_PALETTE: SetScriptActivePalette(o[0], o[1], o[2]); break;
        case OP_SET_PALETTE_FADE: SetLimitedFade((uint8)o[0], (uint8)o[1], (uint8)o[2], (uint8)o[3], (uint16)o[4], o[5], o[6]); break;
        case OP_COPY_PALETTE: CopyPalette(o[0], o[1]); break;
        case OP_CLEAR_SCREEN: ClearScreen((uint8)o[0]); break;
        case OP_DRAW_TINT_RECT: DrawTintRectangle(o[0], o[1], o[2], o[3]); break;
        case OP_DRAW_RECT: DrawRectangle(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]); break;

        // ---- text menus and the bitmap font ----
        case OP_SETUP_MENU: SetupScriptMenu(o[0], o[1], o[2], o[3]); break;
        case OP_ADD_MENU_ENTRY: AddScriptMenuRow(o[0], scriptText, o[2]); break;
        case OP_EDIT_MENU_ENTRY: EditScriptMenuRow(o[0], scriptText, o[2], o[3]); break;
        case OP_DRAW_MENU: DrawScriptMenu(o[0], script->spriteSheetID, o[1], o[2]); break;
        case OP_LOAD_TEXT_FONT: LoadFontFile(scriptText); break;
        case OP_LOAD_TEXT_FILE:
            if (TextMenu *menu = ScriptMenu(o[0]))
                LoadTextFile(menu, scriptText, o[2] != 0);
            break;
        case OP_DRAW_TEXT:
            if (TextMenu *menu = ScriptMenu(o[0])) {
                textMenuSurfaceNo = script->spriteSheetID;
                DrawBitmapText(menu, o[1], o[2], o[3], o[4], o[5], o[6]);
            }
            break;
        case OP_GET_TEXT_INFO: GetScriptTextInfo(o[1], o[2], o[3], o[4], &o[0]); break;
        case OP_GET_VERSION_NUMBER: AddScriptMenuRow(o[0], gameVerInfo.version, o[1]); break;

        default: return false;
    }
    return true;
}

} // namespace Zelk::Legacy::v3
