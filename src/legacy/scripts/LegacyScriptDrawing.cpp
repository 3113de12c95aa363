// The drawing, palette and text-menu work both script machines share (see LegacyScriptDrawing.hpp).

#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/stages/LegacyStage.hpp"

#include <cstring>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy
{
namespace
{

// Digits drawn by one DrawNumbers: past 17 the place value no longer fits 64 bits.
#define DRAWNUMBERS_DIGIT_LIMIT (17)

// A frame outside the table counts as width 0, so a title word still moves on by its spacing past
// a character that has no frame.
inline int32 FrameWidth(const ScriptSprites &sprites, int32 f)
{
    const SpriteFrame *frame = ScriptFrame(sprites, f);
    return frame ? frame->width : 0;
}

} // namespace
} // namespace Zelk::Legacy

Legacy::SpriteFrame *Legacy::ScriptFrame(const ScriptSprites &sprites, int32 f)
{
    // Summed in 64 bits, so a huge f from a script cannot wrap around to a valid entry. The bound
    // is the whole shared table: f counts from the type's offset but is not held to the number of
    // frames the type loaded.
    const int64 entry = (int64)sprites.frameListOffset + f;
    return entry >= 0 && entry < LEGACY_FRAME_COUNT ? &scriptFrames[entry] : nullptr;
}

void Legacy::DrawScriptFrame(const ScriptSprites &sprites, int32 f, int32 x, int32 y)
{
    // The pivot is the offset from (x, y) to the sprite's top left corner: pivotX -16 drawn at x
    // 100 starts at 84.
    if (const Legacy::SpriteFrame *frame = ScriptFrame(sprites, f))
        DrawSprite(WrapAdd(x, frame->pivotX), WrapAdd(y, frame->pivotY), frame->width, frame->height, frame->sprX, frame->sprY, sprites.sheetID);
}

void Legacy::DrawScriptSpriteEffect(const ScriptSprites &sprites, const SpriteEffectState &e, int32 f, int32 fx, int32 x, int32 y)
{
    const Legacy::SpriteFrame *frame = ScriptFrame(sprites, f);
    if (!frame)
        return;
    const int32 sheet = sprites.sheetID;
    const int32 px = frame->pivotX, py = frame->pivotY, w = frame->width, h = frame->height, sx = frame->sprX, sy = frame->sprY;
    // The scaled and rotated draws take the pivot with the opposite sign from the plain ones, so
    // it is negated once here: -16 becomes 16.
    const int32 npx = WrapSub(0, px), npy = WrapSub(0, py);
    switch (fx) {
        case LEGACY_FX_SCALE: DrawSpriteScaled(e.direction, x, y, npx, npy, e.scale, e.scale, w, h, sx, sy, sheet); break;
        case LEGACY_FX_ROTATE: DrawSpriteRotated(e.direction, x, y, npx, npy, sx, sy, w, h, e.rotation, sheet); break;
        case LEGACY_FX_ROTOZOOM: DrawSpriteRotozoom(e.direction, x, y, npx, npy, sx, sy, w, h, e.rotation, e.scale, sheet); break;
        // The ink draws are handed no direction, scale or rotation, so those fields have no effect
        // under this case.
        case LEGACY_FX_INK:
            switch (e.inkEffect) {
                case LEGACY_INK_NONE: DrawSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, sheet); break;
                case LEGACY_INK_BLEND: DrawBlendedSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, sheet); break;
                case LEGACY_INK_ALPHA: DrawAlphaBlendedSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, e.alpha, sheet); break;
                case LEGACY_INK_ADD: DrawAdditiveBlendedSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, e.alpha, sheet); break;
                case LEGACY_INK_SUBTRACT: DrawSubtractiveBlendedSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, e.alpha, sheet); break;
                default: break;
            }
            break;
        case LEGACY_FX_TINT:
            // Just the alpha ink selects the mask; with another ink the call is the same as for
            // LEGACY_FX_SCALE.
            if (e.inkEffect == LEGACY_INK_ALPHA)
                DrawScaledTintMask(e.direction, x, y, npx, npy, e.scale, e.scale, w, h, sx, sy, sheet);
            else
                DrawSpriteScaled(e.direction, x, y, npx, npy, e.scale, e.scale, w, h, sx, sy, sheet);
            break;
        case LEGACY_FX_FLIP:
            switch (e.direction) {
                // A flip mirrors the frame about (x, y), not about its own middle. With x 100,
                // pivotX -16 and width 40 the plain sprite covers 84 to 124; flipped it starts at
                // 100 - 40 + 16 = 76 and ends at 116.
                case LEGACY_FLIP_X: DrawSpriteFlipped(WrapSub(WrapSub(x, w), px), WrapAdd(y, py), w, h, sx, sy, LEGACY_FLIP_X, sheet); break;
                case LEGACY_FLIP_Y: DrawSpriteFlipped(WrapAdd(x, px), WrapSub(WrapSub(y, h), py), w, h, sx, sy, LEGACY_FLIP_Y, sheet); break;
                case LEGACY_FLIP_XY: DrawSpriteFlipped(WrapSub(WrapSub(x, w), px), WrapSub(WrapSub(y, h), py), w, h, sx, sy, LEGACY_FLIP_XY, sheet); break;
                default: DrawSpriteFlipped(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, LEGACY_FLIP_NONE, sheet); break;
            }
            break;
        default: break;
    }
}

void Legacy::DrawScriptNumbers(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 value, int32 digits, int32 spacing, int32 all)
{
    if (digits > DRAWNUMBERS_DIGIT_LIMIT)
        digits = DRAWNUMBERS_DIGIT_LIMIT;
    // Ten times the value, compared with p below, tells where the leading zeros begin: 305 gives
    // 3050, so p = 10, 100 and 1000 draw and 10000 does not. Zero gets 10 so that its units digit
    // is still drawn.
    const int64 limit = value == 0 ? 10 : (int64)value * 10;
    for (int64 p = 10; digits > 0; --digits, p *= 10, x = WrapSub(x, spacing)) {
        // The skipped place still runs the loop step, so x moves on as if a digit had been drawn.
        // A negative value has a negative limit and draws nothing unless `all` is set.
        if (!all && limit < p)
            continue;
        // p is ten times the place being read: for 305 and p = 1000, 305 % 1000 / 100 = 3.
        const int64 digit = ((int64)value % p) / (p / 10);
        // The remainder of a negative value is negative or zero, so with `all` set only its zero
        // digits are drawn: -305 shows just the middle 0 among its own three places.
        if (digit >= 0)
            DrawScriptFrame(sprites, WrapAdd(f, (int32)digit), x, y);
    }
}

void Legacy::DrawScriptTitleWord(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 start, TitleWordStyle style, int32 spaceWidth,
                                 int32 spacing)
{
    const char *text = titleCardText;
    // The length is bounded by the array, so a title that fills it without a terminator still ends
    // there.
    const int32 size = (int32)strnlen(text, sizeof(titleCardText));
    // A drawn character moves x on by its frame's width, a gap by the space width.
    const auto put = [&](int32 glyph) {
        // Besides the -1 passed for a space, TitleGlyph itself gives negatives for ':' to '@' (':'
        // is 58 - 65 = -7), and these become gaps too.
        if (glyph < 0) {
            x = WrapAdd(x, WrapAdd(spaceWidth, spacing));
            return;
        }
        DrawScriptFrame(sprites, WrapAdd(f, glyph), x, y);
        x = WrapAdd(x, WrapAdd(FrameWidth(sprites, WrapAdd(f, glyph)), spacing));
    };

    int32 i = start;
    if (style.capital && i >= 0 && i < size) {
        // The first character skips the hyphen and gap tests of the loop: a space or '-' here
        // draws frame f itself.
        put(TitleGlyph(text[i]));
        f = WrapAdd(f, 26);
        ++i;
    }
    // A start below 0 or past the end of the title draws nothing.
    for (; i >= 0 && i < size; ++i) {
        if (style.endAtHyphen && text[i] == '-')
            break;
        put(style.spaceIsGap && text[i] == ' ' ? -1 : TitleGlyph(text[i]));
    }
}

void Legacy::AddScriptFrame(const int32 *o)
{
    // A full table drops the new frame and leaves the count as it was.
    if (scriptFrameCount < 0 || scriptFrameCount >= LEGACY_FRAME_COUNT)
        return;
    Legacy::SpriteFrame &frame = scriptFrames[scriptFrameCount++];
    frame.pivotX = o[0], frame.pivotY = o[1], frame.width = o[2], frame.height = o[3], frame.sprX = o[4], frame.sprY = o[5];
}

void Legacy::EditScriptFrame(const ScriptSprites &sprites, const int32 *o)
{
    if (Legacy::SpriteFrame *frame = ScriptFrame(sprites, o[0]))
        frame->pivotX = o[1], frame->pivotY = o[2], frame->width = o[3], frame->height = o[4], frame->sprX = o[5], frame->sprY = o[6];
}

void Legacy::FindScriptAnimation(const AnimationFile *file, const char *name, int32 *result)
{
    *result = 0;
    // The 0 left here is also the index of the first animation, so the result alone does not tell
    // a miss from a match there.
    if (!file)
        return;
    for (int32 a = 0; a < file->animCount; ++a) {
        const int64 entry = (int64)file->aniListOffset + a;
        if (entry < 0 || entry >= LEGACY_ANIMATION_COUNT)
            return;
        // Each name compared is a short text compared: the characters of a name's field.
        PayScriptWork(WorkUnits(sizeof(animationList[entry].name), LEGACY_CHARACTERS_PER_UNIT));
        if (NameMatches(name, animationList[entry].name, sizeof(animationList[entry].name))) {
            *result = a;
            return;
        }
    }
}

void Legacy::SetScriptScreenFade(int32 r, int32 g, int32 b, int32 alpha)
{
    fadeMode = 1;
    fadeR    = (uint8)r;
    fadeG    = (uint8)g;
    fadeB    = (uint8)b;
    // The alpha is cut to 16 bits before the test: 300 and -1 (65535) both give 255, while 65536
    // gives 0.
    fadeA    = (uint16)alpha > 255 ? 255 : (uint8)alpha;
}

void Legacy::SetScriptActivePalette(int32 bank, int32 first, int32 last)
{
    // Just the low byte of the bank counts: 256 selects bank 0, while -1 becomes 255 and is
    // refused.
    const uint8 b = (uint8)bank;
    if (b < LEGACY_PALETTE_BANK_COUNT && first >= 0 && first <= 239 && last > first) {
        const int32 end = last < LEGACY_SCREEN_YSIZE ? last : LEGACY_SCREEN_YSIZE;
        for (int32 line = first; line < end; ++line) gfxLineBuffer[line] = b;
        PayScriptWork(WorkUnits(end - first, LEGACY_LINES_PER_UNIT));
    }
    activePalette = fullPalette[gfxLineBuffer[0] & (LEGACY_PALETTE_BANK_COUNT - 1)];
}

void Legacy::RotatePaletteEntries(uint16 *bank, int32 first, int32 last, bool towardEnd)
{
    if ((uint32)first > 255 || (uint32)last > 255)
        return;
    if (towardEnd) {
        // Walking down from last lets each entry read its neighbour before that is overwritten: A
        // B C D becomes D A B C.
        const uint16 moved = bank[last];
        for (int32 i = last; i > first; --i) bank[i] = bank[i - 1];
        bank[first] = moved;
    }
    else {
        // The other way the walk must go up for the same reason: A B C D becomes B C D A.
        const uint16 moved = bank[first];
        for (int32 i = first; i < last; ++i) bank[i] = bank[i + 1];
        bank[last] = moved;
    }
}

TextMenu *Legacy::ScriptMenu(int32 menu) { return (uint32)menu < LEGACY_TEXTMENU_COUNT ? &gameMenu[menu] : nullptr; }

void Legacy::SetupScriptMenu(int32 menu, int32 rowCount, int32 selectionCount, int32 alignment)
{
    if (TextMenu *m = ScriptMenu(menu)) {
        SetupTextMenu(m, rowCount);
        // Written after the setup call, so these values stand whatever the setup does to the
        // fields.
        m->selectionCount = (uint8)selectionCount;
        m->alignment      = (uint8)alignment;
    }
}

void Legacy::AddScriptMenuRow(int32 menu, const char *text, int32 highlight)
{
    TextMenu *m = ScriptMenu(menu);
    if (!m)
        return;
    // Comparing the row count before and after the call shows whether a row was really added; only
    // then is its text charged as work. The highlight goes to whichever row is last after the
    // call.
    const uint16 rows = m->rowCount;
    AddTextMenuEntry(m, text);
    if (m->rowCount > rows && m->rowCount <= LEGACY_TEXTENTRY_SIZE)
        PayScriptWork(WorkUnits(m->entrySize[m->rowCount - 1], LEGACY_CHARACTERS_PER_UNIT));
    if (m->rowCount > 0 && m->rowCount <= LEGACY_TEXTENTRY_SIZE)
        m->entryHighlight[m->rowCount - 1] = (uint8)highlight;
}

void Legacy::EditScriptMenuRow(int32 menu, const char *text, int32 row, int32 highlight)
{
    TextMenu *m = ScriptMenu(menu);
    if (!m)
        return;
    EditTextMenuEntry(m, text, row);
    if ((uint32)row < LEGACY_TEXTENTRY_SIZE) {
        // The size is read after the edit, so the charge follows the row's new length.
        PayScriptWork(WorkUnits(m->entrySize[row], LEGACY_CHARACTERS_PER_UNIT));
        m->entryHighlight[row] = (uint8)highlight;
    }
}

void Legacy::DrawScriptMenu(int32 menu, int32 sheetID, int32 x, int32 y)
{
    if (TextMenu *m = ScriptMenu(menu)) {
        // DrawTextMenu is not passed the sheet, so it has to be set first; it stays set after the
        // draw.
        textMenuSurfaceNo = sheetID;
        DrawTextMenu(m, x, y);
    }
}

void Legacy::GetScriptTextInfo(int32 menu, int32 info, int32 row, int32 character, int32 *result)
{
    const TextMenu *m = ScriptMenu(menu);
    if (!m)
        return;
    // The row count needs neither row nor character, so both are ignored here.
    if (info == 2) {
        *result = m->rowCount;
    }
    else if ((info == 0 || info == 1) && (uint32)row < LEGACY_TEXTENTRY_SIZE) {
        if (info == 1) {
            *result = m->entrySize[row];
        }
        else {
            // The position is summed in 64 bits and checked against the menu's whole text store,
            // not against the size of the row.
            const int64 at = (int64)m->entryStart[row] + character;
            if (at >= 0 && at < LEGACY_TEXTDATA_SIZE)
                *result = m->textData[at];
        }
    }
}
