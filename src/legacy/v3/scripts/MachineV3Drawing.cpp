// The handlers of the v3 drawing, palette and text-menu opcodes: object and player animations, the
// title words, palette rotation, copies and limited fades, and the bitmap font, and the presentation
// opcodes both machines share.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/scripts/LegacyScriptPresentation.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"
#include "legacy/v3/scripts/ScriptTableV3.hpp"

#include <cstring>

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
    if (currentCamera && currentCamera->target == state.activePlayer)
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

// What v3 gives the presentation opcodes both machines share.
struct Presentation {
    using Op                             = OpcodeNumbers;
    static constexpr uint8 startupEvent  = EVENT_STARTUP;
    static inline const char *const text = state.scriptText;
    static void DrawActName(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 word, int32 capital, int32 spaceWidth, int32 spacing)
    {
        v3::DrawActName(sprites, f, x, y, word, capital, spaceWidth, spacing);
    }
    // o2 non-zero: the file's characters are mapped through the menu's font.
    static void LoadMenuText(TextMenu *menu, const char *path, const int32 *o) { LoadTextFile(menu, path, o[2] != 0); }
};

} // namespace

void AddPresentationHandlers(OpcodeHandlers &on)
{
    on[OP_DRAW_OBJECT_ANIMATION] = LEGACY_OPCODE_HANDLER {
        DrawObjectAnimation(c.script, c.entity, WorldToScreenX(c.entity->xpos), WorldToScreenY(c.entity->ypos));
    };
    on[OP_DRAW_PLAYER_ANIMATION] = LEGACY_OPCODE_HANDLER { DrawPlayerAnimation(c); };
    on[OP_ROTATE_PALETTE]        = LEGACY_OPCODE_HANDLER { RotatePaletteEntries(activePalette, o[0] & 255, o[1] & 255, o[2] == 0); };
    on[OP_SET_PALETTE_FADE]      = LEGACY_OPCODE_HANDLER { SetLimitedFade((uint8)o[0], (uint8)o[1], (uint8)o[2], (uint8)o[3], (uint16)o[4], o[5], o[6]); };
    on[OP_COPY_PALETTE]          = LEGACY_OPCODE_HANDLER { CopyPalette(o[0], o[1]); };
    on[OP_LOAD_TEXT_FONT]        = LEGACY_OPCODE_HANDLER { LoadFontFile(state.scriptText); };
    on[OP_DRAW_TEXT]             = LEGACY_OPCODE_HANDLER {
        if (TextMenu *menu = ScriptMenu(o[0])) {
            textMenuSurfaceNo = c.script->spriteSheetID;
            DrawBitmapText(menu, o[1], o[2], o[3], o[4], o[5], o[6]);
        }
    };

    AddSharedPresentationHandlers<Presentation>(on);
}

} // namespace Zelk::Legacy::v3
