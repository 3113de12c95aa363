#pragma once
// What the drawing, palette and text-menu opcodes of both script machines share: an object type's
// script frames and sheet, the sprite effects, digits and title words drawn from those frames, the
// screen fade and the palette bank of each line, menu rows, and the lookups of animation names and
// menu text. Every function takes the opcode's register values as they are and refuses a frame, menu,
// row or line outside its table.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/stages/LegacyStage.hpp"

namespace Zelk
{
namespace Legacy
{

struct SpriteFrame;
struct TextMenu;

// The script frames and the sheet an object type draws with.
struct ScriptSprites {
    int32 frameListOffset;
    int32 sheetID;
};
template <typename Script> inline ScriptSprites SpritesOf(const Script *script) { return { script->frameListOffset, script->spriteSheetID }; }

// The fields of an entity that the sprite effects read.
struct SpriteEffectState {
    int32 direction;
    int32 scale;
    int32 rotation;
    int32 inkEffect;
    int32 alpha;
};
template <typename Entity> inline SpriteEffectState EffectStateOf(const Entity &e)
{
    return { e.direction, e.scale, e.rotation, e.inkEffect, e.alpha };
}

// A 16.16 world position as a screen position, wrapping as 32-bit words do.
inline int32 WorldToScreenX(int32 xpos) { return (int32)((uint32)(xpos >> 16) - (uint32)xScrollOffset); }
inline int32 WorldToScreenY(int32 ypos) { return (int32)((uint32)(ypos >> 16) - (uint32)yScrollOffset); }

// Frame f of the type's frames, null outside the frame table.
SpriteFrame *ScriptFrame(const ScriptSprites &sprites, int32 f);
// Frame f drawn plainly with its pivot at (x, y).
void DrawScriptFrame(const ScriptSprites &sprites, int32 f, int32 x, int32 y);
// The sprite effects a script passes to DrawSpriteFX (its FX_ aliases name all but the tint).
enum LegacySpriteEffects {
    LEGACY_FX_SCALE    = 0,
    LEGACY_FX_ROTATE   = 1,
    LEGACY_FX_ROTOZOOM = 2,
    LEGACY_FX_INK      = 3,
    LEGACY_FX_TINT     = 4,
    LEGACY_FX_FLIP     = 5,
};
// The inks of an entity (its inkEffect) that LEGACY_FX_INK draws with.
enum LegacyInkEffects {
    LEGACY_INK_NONE     = 0,
    LEGACY_INK_BLEND    = 1,
    LEGACY_INK_ALPHA    = 2,
    LEGACY_INK_ADD      = 3,
    LEGACY_INK_SUBTRACT = 4,
};
// Frame f at (x, y) by sprite effect fx: scaled, rotated, rotated and scaled, by the entity's ink
// (others nothing), scaled or, with the alpha ink, as a tint mask, flipped by the direction; other
// effects nothing.
void DrawScriptSpriteEffect(const ScriptSprites &sprites, const SpriteEffectState &entity, int32 f, int32 fx, int32 x, int32 y);
// Digits of `value` from the right: the units at x, each next one `spacing` further left, at most
// `digits` of them, digit d from frame f + d; without `all`, leading zeros leave their places empty.
void DrawScriptNumbers(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 value, int32 digits, int32 spacing, int32 all);

// The frame offset of a title character: 0 for a space or '-', 26 up for the digits, 0 up for the
// letters from ':' on, the character itself for the rest; below 0 a gap.
inline int32 TitleGlyph(char ch)
{
    const int32 c = (uint8)ch;
    if (c == ' ' || c == '-')
        return 0;
    if (c >= '0' && c <= '9')
        return c - 22;
    if (c >= ':' && c <= 'e')
        return c - 65;
    return c;
}

// How a title word reads its characters.
struct TitleWordStyle {
    bool endAtHyphen; // a '-' ends the word, else it is drawn as frame offset 0
    bool capital;     // the first character from frame f, the rest from f + 26
    bool spaceIsGap;  // a space after the first character is a gap, else frame offset 0
};
// One word of the stage title, left to right from x, from character `start` of the title: each
// character from its frame, x moving on by the frame's width and `spacing`, a gap by `spaceWidth`
// and `spacing`.
void DrawScriptTitleWord(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 start, TitleWordStyle style, int32 spaceWidth,
                         int32 spacing);

// Appends {pivotX o0, pivotY o1, width o2, height o3, sprX o4, sprY o5} to the script frames while
// they have room.
void AddScriptFrame(const int32 *o);
// Frame o0 of the type becomes {pivotX o1, pivotY o2, width o3, height o4, sprX o5, sprY o6}.
void EditScriptFrame(const ScriptSprites &sprites, const int32 *o);
// The first animation of `file` whose name matches (legacy name matching) into *result as its index
// within the file; 0 when none does or there is no file.
void FindScriptAnimation(const AnimationFile *file, const char *name, int32 *result);

// The fade over the stage frame: the low bytes of the colour, the alpha held to 255.
void SetScriptScreenFade(int32 r, int32 g, int32 b, int32 alpha);
// Lines first to last - 1 (at most to 239) show bank `bank` when it is 0-7 and the range is sound;
// the active palette becomes line 0's bank in every case.
void SetScriptActivePalette(int32 bank, int32 first, int32 last);

// Entries first to last (0-255) of a bank turned one place: toward the end (the old last entry lands
// at first) or toward the start (the old first lands at last); with last below first the one entry
// is copied.
void RotatePaletteEntries(uint16 *bank, int32 first, int32 last, bool towardEnd);

// Text menu `menu` (0 or 1), null for any other number.
TextMenu *ScriptMenu(int32 menu);
// The menu emptied to rowCount rows with its selection mode and alignment (low bytes).
void SetupScriptMenu(int32 menu, int32 rowCount, int32 selectionCount, int32 alignment);
// A row of `text` appended with its highlight (the row function clears it, the highlight is set after).
void AddScriptMenuRow(int32 menu, const char *text, int32 highlight);
// Row `row` rewritten with `text` and its highlight set.
void EditScriptMenuRow(int32 menu, const char *text, int32 row, int32 highlight);
// The menu in the 8x8 font from the type's sheet at (x, y).
void DrawScriptMenu(int32 menu, int32 sheetID, int32 x, int32 y);
// Into *result: info 0 character `character` of row `row` of the menu, 1 that row's size, 2 the
// menu's row count; any other info, menu, row or character leaves *result.
void GetScriptTextInfo(int32 menu, int32 info, int32 row, int32 character, int32 *result);

} // namespace Legacy
} // namespace Zelk
