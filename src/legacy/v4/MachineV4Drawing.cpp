// The v4 opcodes that reach the presentation and the stage: sheets, script frames and sprites,
// digits and title text, palettes and fades, text menus, animations, music, 3D, tile layers and
// the camera test.

#include "Zelk.hpp"
#include "audio/Audio.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy3D.hpp"
#include "legacy/LegacyAnimation.hpp"
#include "legacy/LegacyAudio.hpp"
#include "legacy/LegacyDrawing.hpp"
#include "legacy/LegacyFrame.hpp"
#include "legacy/LegacyMachineOps.hpp"
#include "legacy/LegacyStage.hpp"
#include "legacy/LegacySurfaces.hpp"
#include "legacy/LegacyTextMenu.hpp"
#include "legacy/v4/MachineV4Shared.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v4
{
namespace
{

// Digits drawn by one DrawNumbers: past 17 the place value no longer fits 64 bits.
#define DRAWNUMBERS_DIGIT_LIMIT (17)

// Frame f of the script, null outside the frame table.
const SpriteFrame *ScriptFrame(const ObjectScript *script, int32 f)
{
    // The sum is made in 64 bits so that a large offset plus a large frame number can't overflow
    // before the range test. The test covers the whole shared table, not the script's own part of
    // it, so a number past the script's last frame finds whatever frame follows.
    const int64 entry = (int64)script->frameListOffset + f;
    return entry >= 0 && entry < LEGACY_FRAME_COUNT ? &scriptFrames[entry] : nullptr;
}

// The pivot is the offset from the given position to the frame's top left corner. A frame number
// outside the table draws nothing.
void DrawFrameAt(const ObjectScript *script, int32 f, int32 x, int32 y)
{
    if (const SpriteFrame *frame = ScriptFrame(script, f))
        DrawSprite(WrapAdd(x, frame->pivotX), WrapAdd(y, frame->pivotY), frame->width, frame->height, frame->sprX, frame->sprY, script->spriteSheetID);
}

// The cast turns a negative index into a huge one, so a single comparison rejects both ends.
// Callers must test for null before they use the menu.
TextMenu *MenuAt(int32 menu) { return (uint32)menu < LEGACY_TEXTMENU_COUNT ? &gameMenu[menu] : nullptr; }

// Fits MatrixRotateXYZ, which takes 16-bit angles, to the 32-bit signature the function table
// needs. Only the low 16 bits of each angle are kept, so 65537 turns like 1.
void RotateXYZ(Matrix *matrix, int32 x, int32 y, int32 z) { MatrixRotateXYZ(matrix, (int16)x, (int16)y, (int16)z); }

// Handed to RunMatrixOpcode for opcodes 96 to 105. The entries are matched by position, so their
// order must follow the members of MatrixFunctions.
const MatrixFunctions matrixFunctions = { SetIdentityMatrix, MatrixMultiply, MatrixTranslateXYZ, MatrixScaleXYZ, { MatrixRotateX, MatrixRotateY, MatrixRotateZ },
                                          RotateXYZ,         MatrixInverse,  TransformVertices };

// The value fx picks the kind of draw, and the entity supplies direction, scale, rotation, ink
// effect and alpha as that kind needs them. An unknown fx or a missing frame draws nothing.
void DrawSpriteEffect(const OpcodeContext &c, int32 f, int32 fx, int32 x, int32 y)
{
    const SpriteFrame *frame = ScriptFrame(c.script, f);
    if (!frame)
        return;
    const Entity &e   = *c.entity;
    const int32 sheet = c.script->spriteSheetID;
    const int32 px = frame->pivotX, py = frame->pivotY, w = frame->width, h = frame->height, sx = frame->sprX, sy = frame->sprY;
    // The scaled and rotated calls take the position and the pivot apart, with the pivot's sign
    // turned round: a pivotX of -16 is passed as 16. The plain calls add the pivot to the position
    // instead.
    const int32 npx = WrapSub(0, px), npy = WrapSub(0, py);
    switch (fx) {
        case 0: DrawSpriteScaled(e.direction, x, y, npx, npy, e.scale, e.scale, w, h, sx, sy, sheet); break;
        // Mind the argument order: the rotated and rotozoomed calls take the sheet position before
        // the size, the scaled ones the size before the sheet position.
        case 1: DrawSpriteRotated(e.direction, x, y, npx, npy, sx, sy, w, h, e.rotation, sheet); break;
        case 2: DrawSpriteRotozoom(e.direction, x, y, npx, npy, sx, sy, w, h, e.rotation, e.scale, sheet); break;
        case 3:
            switch (e.inkEffect) {
                case 0: DrawSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, sheet); break;
                case 1: DrawBlendedSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, sheet); break;
                case 2: DrawAlphaBlendedSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, e.alpha, sheet); break;
                case 3: DrawAdditiveBlendedSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, e.alpha, sheet); break;
                case 4: DrawSubtractiveBlendedSprite(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, e.alpha, sheet); break;
                default: break;
            }
            break;
        case 4:
            // Only ink effect 2 gives the tint mask; any other one draws just as fx 0 does.
            if (e.inkEffect == 2)
                DrawScaledTintMask(e.direction, x, y, npx, npy, e.scale, e.scale, w, h, sx, sy, sheet);
            else
                DrawSpriteScaled(e.direction, x, y, npx, npy, e.scale, e.scale, w, h, sx, sy, sheet);
            break;
        case 5:
            switch (e.direction) {
                // A mirrored frame swaps its edges around the position. With x 100, width 32 and
                // pivotX -10 the plain frame covers 90 to 122, the mirrored one starts at 100 - 32
                // + 10 = 78 and ends at 110. Direction 2 does the same for y with the height, and
                // direction 3 does both.
                case 1: DrawSpriteFlipped(WrapSub(WrapSub(x, w), px), WrapAdd(y, py), w, h, sx, sy, 1, sheet); break;
                case 2: DrawSpriteFlipped(WrapAdd(x, px), WrapSub(WrapSub(y, h), py), w, h, sx, sy, 2, sheet); break;
                case 3: DrawSpriteFlipped(WrapSub(WrapSub(x, w), px), WrapSub(WrapSub(y, h), py), w, h, sx, sy, 3, sheet); break;
                default: DrawSpriteFlipped(WrapAdd(x, px), WrapAdd(y, py), w, h, sx, sy, 0, sheet); break;
            }
            break;
        default: break;
    }
}

// Digits from the right: the units at x, each next one `spacing` further left; without `all`,
// leading zeros leave their places empty.
void DrawNumbers(const ObjectScript *script, int32 f, int32 x, int32 y, int32 value, int32 digits, int32 spacing, int32 all)
{
    if (digits > DRAWNUMBERS_DIGIT_LIMIT)
        digits = DRAWNUMBERS_DIGIT_LIMIT;
    // Ten times the value is compared with the place limit p, so 305 gives 3050 and lets p = 10,
    // 100 and 1000 through but not 10000. Zero is given 10, so that its units digit is still
    // drawn. The product needs 64 bits for large values.
    const int64 limit = value == 0 ? 10 : (int64)value * 10;
    for (int64 p = 10; digits > 0; --digits, p *= 10, x = WrapSub(x, spacing)) {
        // A skipped place still runs the loop's step, so p and x move on as if a digit had been
        // drawn.
        if (!all && limit < p)
            continue;
        // The remainder cuts off the higher digits and the division the lower ones: for 305 and p
        // = 100 it is 5 / 10 = 0, for p = 1000 it is 305 / 100 = 3. A remainder keeps the sign of
        // the value, so a negative value can give a negative digit, which would pick a frame
        // before f; the test below drops it.
        const int64 digit = ((int64)value % p) / (p / 10);
        if (digit >= 0)
            DrawFrameAt(script, f + (int32)digit, x, y);
    }
}

// The glyph of a title character: 0 for a space or '-', 26 up for the digits, 0 up for the
// letters from ':' on, the character itself for the rest; below 0 a gap.
inline int32 TitleGlyph(char ch)
{
    // Read as unsigned, so bytes above 127 stay positive and are not taken for gaps.
    const int32 c = (uint8)ch;
    if (c == ' ' || c == '-')
        return 0;
    if (c >= '0' && c <= '9')
        return c - 22;
    // 'A' gives 0 and 'Z' 25, just below the digits, which run from 26 to 35. The characters from
    // ':' to '@' come out as -7 to -1, which the callers treat as gaps.
    if (c >= ':' && c <= 'e')
        return c - 65;
    return c;
}

// Align 0 draws the text before the first '-' leftwards from x, align 1 draws it rightwards from
// x, and align 2 draws from titleCardWord2 to the end of the text. Frame f is the glyph for 'A'.
// Any other align draws nothing.
void DrawActName(const ObjectScript *script, int32 f, int32 x, int32 y, int32 align, int32 capital, int32 spaceWidth, int32 spacing)
{
    const char *text = titleCardText;
    // The count stops at the end of the array, so a title that fills it without a terminator is
    // not read past its end.
    const int32 size = (int32)strnlen(text, sizeof(titleCardText));
    // A glyph without a frame counts as 0 wide, so only the spacing moves x.
    const auto width = [&](int32 glyph) {
        const SpriteFrame *frame = ScriptFrame(script, f + glyph);
        return frame ? frame->width : 0;
    };
    switch (align) {
        case 0: {
            int32 end = 0;
            while (end < size && text[end] != '-') ++end;
            // Walks back from the last character before the '-', moving x before each draw because
            // x is the right end of the text. The space is tested by itself, since TitleGlyph
            // gives 0 for it and not a negative value.
            for (int32 i = end - 1; i >= 0; --i) {
                const int32 glyph = TitleGlyph(text[i]);
                if (text[i] == ' ' || glyph < 0) {
                    x = WrapSub(x, WrapAdd(spacing, spaceWidth));
                    continue;
                }
                x = WrapSub(x, WrapAdd(spacing, width(glyph)));
                DrawFrameAt(script, f + glyph, x, y);
            }
            break;
        }
        case 1:
        case 2: {
            int32 i = align == 1 ? 0 : titleCardWord2;
            // The first character comes from the frames at f and the rest from a second set 26
            // frames later. The shift happens even if the first character is a gap. Align 2
            // ignores the capital setting.
            if (align == 1 && capital == 1 && i < size) {
                const int32 glyph = TitleGlyph(text[i]);
                if (glyph >= 0) {
                    DrawFrameAt(script, f + glyph, x, y);
                    x = WrapAdd(x, WrapAdd(width(glyph), spacing));
                }
                else {
                    x = WrapAdd(x, WrapAdd(spaceWidth, spacing));
                }
                f += 26;
                ++i;
            }
            for (; i < size; ++i) {
                if (align == 1 && text[i] == '-')
                    break;
                const int32 glyph = TitleGlyph(text[i]);
                if (glyph < 0) {
                    x = WrapAdd(x, WrapAdd(spaceWidth, spacing));
                    continue;
                }
                DrawFrameAt(script, f + glyph, x, y);
                x = WrapAdd(x, WrapAdd(width(glyph), spacing));
            }
            break;
        }
        default: break;
    }
}

// A menu row appended with its highlight (the row function clears it).
void AddMenuRow(TextMenu *menu, const char *text, int32 highlight)
{
    // The row must be appended first: the new row's index is then rowCount - 1. The range test
    // keeps the write inside entryHighlight.
    AddTextMenuEntry(menu, text);
    if (menu->rowCount > 0 && menu->rowCount <= LEGACY_TEXTENTRY_SIZE)
        menu->entryHighlight[menu->rowCount - 1] = (uint8)highlight;
}

} // namespace

// Runs one opcode on the operands in c.o and returns whether the opcode belongs to this group, not
// whether it succeeded: bad operands still return true. Opcodes that yield a value write it back
// into o[0], while the camera test answers through scriptEng.checkResult.
bool RunPresentationOpcode(int32 opcode, OpcodeContext &c)
{
    int32 *const o       = c.o;
    ObjectScript *script = c.script;
    const Entity &e      = *c.entity;
    switch (opcode) {
        // ---- sheets, frames and sprites ----
        case 48: script->spriteSheetID = AddGraphicsFile(scriptText); break;
        case 49: RemoveGraphicsFile(scriptText, -1); break;
        case 50: DrawFrameAt(script, o[0], ScreenX(e.xpos), ScreenY(e.ypos)); break;
        // Here the operands are stage coordinates and go through ScreenX and ScreenY; opcode 52
        // takes screen coordinates as they are. Opcodes 68 and 69 differ in the same way.
        case 51: DrawFrameAt(script, o[0], ScreenX(o[1]), ScreenY(o[2])); break;
        case 52: DrawFrameAt(script, o[0], o[1], o[2]); break;
        case 68: DrawSpriteEffect(c, o[0], o[1], ScreenX(o[2]), ScreenY(o[3])); break;
        case 69: DrawSpriteEffect(c, o[0], o[1], o[2], o[3]); break;
        case 53: DrawTintRectangle(o[0], o[1], o[2], o[3]); break;
        case 75: DrawRectangle(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]); break;
        case 67: ClearScreen((uint8)o[0]); break;
        case 54: DrawNumbers(script, o[0], o[1], o[2], o[3], o[4], o[5], o[6]); break;
        case 55: DrawActName(script, o[0], o[1], o[2], o[3], o[4], o[5], o[6]); break;
        case 57:
            // Frames are added only during event 2, so the same opcode met in another event
            // doesn't grow the table. Once the table is full, further frames are dropped.
            if (c.event == 2 && scriptFrameCount >= 0 && scriptFrameCount < LEGACY_FRAME_COUNT) {
                SpriteFrame &frame = scriptFrames[scriptFrameCount++];
                frame.pivotX = o[0], frame.pivotY = o[1], frame.width = o[2], frame.height = o[3], frame.sprX = o[4], frame.sprY = o[5];
            }
            break;
        case 58: {
            const SpriteFrame *found = ScriptFrame(script, o[0]);
            if (!found)
                break;
            // ScriptFrame returns a const pointer, so its index is worked out again to reach the
            // writable entry.
            SpriteFrame &frame = scriptFrames[found - scriptFrames];
            frame.pivotX = o[1], frame.pivotY = o[2], frame.width = o[3], frame.height = o[4], frame.sprX = o[5], frame.sprY = o[6];
            break;
        }
        case 82:
            if (e.visible)
                DrawObjectAnimation(script, c.entity, ScreenX(e.xpos), ScreenY(e.ypos));
            break;

        // ---- animations ----
        case 70: script->animationFile = AddAnimationFile(scriptText); break;
        case 81: ProcessObjectAnimation(script, c.entity); break;
        case 121: {
            // The answer is counted from the file's first animation. Zero is set beforehand, so a
            // script can't tell a name that was not found from a match on animation 0.
            o[0]                      = 0;
            const AnimationFile *file = script->animationFile;
            if (!file)
                break;
            for (int32 a = 0; a < file->animCount; ++a) {
                const int64 entry = (int64)file->aniListOffset + a;
                if (entry < 0 || entry >= LEGACY_ANIMATION_COUNT)
                    break;
                if (NameMatches(scriptText, animationList[entry].name, sizeof(animationList[entry].name))) {
                    o[0] = a;
                    break;
                }
            }
            break;
        }

        // ---- palettes and fades ----
        case 59: LoadPalette(scriptText, o[1], o[2], o[3], o[4]); break;
        case 61:
            fadeMode = 1;
            fadeR    = (uint8)o[0];
            fadeG    = (uint8)o[1];
            fadeB    = (uint8)o[2];
            // The cast to 16 bits comes before the limit: 300 and -1 both end as 255, but 65536
            // becomes 0.
            fadeA    = (uint16)o[3] > 255 ? 255 : (uint8)o[3];
            break;
        case 62: {
            const uint8 bank = (uint8)o[0];
            // The bank applies from line o[1] up to but not including o[2], cut off at the screen
            // height. An empty or reversed range, or a bank that doesn't exist, leaves the lines
            // as they were.
            if (bank < LEGACY_PALETTE_BANK_COUNT && o[1] >= 0 && o[1] <= 239 && o[2] > o[1]) {
                for (int32 line = o[1]; line < o[2] && line < LEGACY_SCREEN_YSIZE; ++line) gfxLineBuffer[line] = bank;
            }
            activePalette = fullPalette[gfxLineBuffer[0] & 7];
            break;
        }
        case 63: SetPaletteFade((uint8)o[0], (uint8)o[1], (uint8)o[2], (uint16)o[3], o[4], o[5]); break;

        // ---- text menus ----
        case 56:
            if (TextMenu *menu = MenuAt(o[0])) {
                // DrawTextMenu is given no sheet, so the script's sheet is put in this shared
                // variable before the call.
                textMenuSurfaceNo = script->spriteSheetID;
                DrawTextMenu(menu, o[1], o[2]);
            }
            break;
        case 71:
            if (TextMenu *menu = MenuAt(o[0])) {
                SetupTextMenu(menu, o[1]);
                menu->selectionCount = (uint8)o[2];
                menu->alignment      = (uint8)o[3];
            }
            break;
        case 72:
            if (TextMenu *menu = MenuAt(o[0]))
                AddMenuRow(menu, scriptText, o[2]);
            break;
        case 73:
            if (TextMenu *menu = MenuAt(o[0])) {
                EditTextMenuEntry(menu, scriptText, o[2]);
                if ((uint32)o[2] < LEGACY_TEXTENTRY_SIZE)
                    menu->entryHighlight[o[2]] = (uint8)o[3];
            }
            break;
        case 124:
            if (TextMenu *menu = MenuAt(o[0]))
                LoadTextFile(menu, scriptText);
            break;
        case 125: {
            const TextMenu *menu = MenuAt(o[1]);
            if (!menu)
                break;
            // A value of 2 asks for the row count, 1 for the length of row o[3], and 0 for the
            // character at o[4] in that row. A bad menu, row or position leaves o[0] unchanged.
            if (o[2] == 2) {
                o[0] = menu->rowCount;
            }
            else if ((o[2] == 0 || o[2] == 1) && (uint32)o[3] < LEGACY_TEXTENTRY_SIZE) {
                if (o[2] == 1) {
                    o[0] = menu->entrySize[o[3]];
                }
                else {
                    // The position is checked against the whole text buffer and not the row's
                    // length, so an o[4] past the row's end reads the text stored after it.
                    const int64 at = (int64)menu->entryStart[o[3]] + o[4];
                    if (at >= 0 && at < LEGACY_TEXTDATA_SIZE)
                        o[0] = menu->textData[at];
                }
            }
            break;
        }
        case 126:
            if (TextMenu *menu = MenuAt(o[0]))
                AddMenuRow(menu, gameVerInfo.version, o[1]);
            break;

        // ---- music and sound-effect attributes ----
        case 83: SetScriptMusicTrack(scriptText, o[1], o[2]); break;
        case 84: PlayMusic(o[0]); break;
        case 85: ChangeMusicChannel(MUSIC_CHANNEL_STOP); break;
        case 86: ChangeMusicChannel(MUSIC_CHANNEL_PAUSE); break;
        case 87: ChangeMusicChannel(MUSIC_CHANNEL_RESUME); break;
        // An o[2] of 1 or less, negatives included, is passed as 0.
        case 88: SwapMusicTrack(scriptText, (uint8)o[1], o[2] > 1 ? (uint32)o[2] : 0, (uint32)o[3]); break;
        case 91: SetSfxAttributes(o[0], o[1], (int8)o[2]); break;

        // ---- 3D ----
        case 95:
            // The order matters: the sort needs the transformed vertices, and the scene is drawn
            // from the sorted list.
            TransformVertexBuffer();
            Sort3DDrawList();
            Draw3DScene(script->spriteSheetID);
            break;
        case 96:
        case 97:
        case 98:
        case 99:
        case 100:
        case 101:
        case 102:
        case 103:
        case 104:
        // Makes the opcode a matrix operation number from 0 to 9.
        case 105: RunMatrixOpcode(opcode - 96, o, matrixFunctions); break;

        // ---- stage layers and tiles ----
        case 108: SetLayerDeformation(o[0], o[1], o[2], o[3], o[4], o[5]); break;
        // Reading puts the value in o[0], and opcode 111 writes from o[0] with the same address
        // operands. Opcodes 118 and 119 pair up in the same way.
        case 110: GetTileLayerEntry(o[1], o[2], o[3], &o[0]); break;
        case 111: SetTileLayerEntry(o[1], o[2], o[3], o[0]); break;
        case 118: Get16x16TileInfo(o[1], o[2], o[3], &o[0]); break;
        case 119: Set16x16TileInfo(o[1], o[2], o[3], o[0]); break;
        case 120: Copy16x16Tile(o[0], o[1]); break;
        case 139: {
            scriptEng.checkResult = 0;
            const int32 screenCount = videoSettings.screenCount;
            if (screenCount <= 0)
                break;
            // One screen tests the first camera only; more screens test all cameras, and one hit
            // is enough.
            const int32 count = screenCount == 1 ? 1 : LEGACY_CAMERA_COUNT;
            for (int32 i = 0; i < count; ++i) {
                // Taken in 64 bits, so that neither the difference nor its negation can overflow.
                const int64 dx = (int64)o[0] - cameras[i].xpos, dy = (int64)o[1] - cameras[i].ypos;
                const bool inX = o[2] > 0 && (dx < 0 ? -dx : dx) < o[2];
                const bool inY = o[3] > 0 && (dy < 0 ? -dy : dy) < o[3];
                // An axis with a range of 0 or less is left out. With o[2] = 64 and o[3] = 0, a
                // camera 50 away in x passes whatever its y, while one exactly 64 away fails. If
                // both ranges are 0 or less, nothing passes.
                if ((o[2] > 0 && o[3] > 0) ? (inX && inY) : (inX || inY))
                    scriptEng.checkResult = 1;
            }
            break;
        }
        // Tells the caller that the opcode is not one of this group; nothing has been changed by
        // then.
        default: return false;
    }
    return true;
}

} // namespace Zelk::Legacy::v4
