// The v4 opcodes that reach the presentation and the stage: sheets, script frames and sprites,
// digits and title text, palettes and fades, text menus, animations, music, 3D, tile layers and
// the camera test.

#include "Zelk.hpp"
#include "audio/Audio.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v4
{
namespace
{

void RotateXYZ(Matrix *matrix, int32 x, int32 y, int32 z) { MatrixRotateXYZ(matrix, (int16)x, (int16)y, (int16)z); }

const MatrixFunctions matrixFunctions = { SetIdentityMatrix, MatrixMultiply, MatrixTranslateXYZ, MatrixScaleXYZ, { MatrixRotateX, MatrixRotateY, MatrixRotateZ },
                                          RotateXYZ,         MatrixInverse,  TransformVertices };

// The first word of the title right to left, ending at x: each character first moves x left by its
// frame's width and the spacing, a space or a gap by the space width and the spacing.
void DrawActNameReversed(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 spaceWidth, int32 spacing)
{
    const char *text = titleCardText;
    const int32 size = (int32)strnlen(text, sizeof(titleCardText));
    int32 end        = 0;
    while (end < size && text[end] != '-') ++end;
    for (int32 i = end - 1; i >= 0; --i) {
        const int32 glyph = TitleGlyph(text[i]);
        if (text[i] == ' ' || glyph < 0) {
            x = WrapSub(x, WrapAdd(spacing, spaceWidth));
            continue;
        }
        const SpriteFrame *frame = ScriptFrame(sprites, WrapAdd(f, glyph));
        x                        = WrapSub(x, WrapAdd(spacing, frame ? frame->width : 0));
        DrawScriptFrame(sprites, WrapAdd(f, glyph), x, y);
    }
}

void DrawActName(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 align, int32 capital, int32 spaceWidth, int32 spacing)
{
    switch (align) {
        case 0: DrawActNameReversed(sprites, f, x, y, spaceWidth, spacing); break;
        case 1: DrawScriptTitleWord(sprites, f, x, y, 0, { true, capital == 1, false }, spaceWidth, spacing); break;
        case 2: DrawScriptTitleWord(sprites, f, x, y, titleCardWord2, { false, false, false }, spaceWidth, spacing); break;
        default: break;
    }
}

} // namespace

bool RunPresentationOpcode(int32 opcode, OpcodeContext &c)
{
    int32 *const o       = c.o;
    ObjectScript *script = c.script;
    const Entity &e      = *c.entity;
    const ScriptSprites sprites = SpritesOf(script);
    switch (opcode) {
        // ---- sheets, frames and sprites ----
        case 48: script->spriteSheetID = AddGraphicsFile(scriptText); break;
        case 49: RemoveGraphicsFile(scriptText, -1); break;
        case 50: DrawScriptFrame(sprites, o[0], ScreenX(e.xpos), ScreenY(e.ypos)); break;
        case 51: DrawScriptFrame(sprites, o[0], ScreenX(o[1]), ScreenY(o[2])); break;
        case 52: DrawScriptFrame(sprites, o[0], o[1], o[2]); break;
        case 68: DrawScriptSpriteEffect(sprites, EffectStateOf(e), o[0], o[1], ScreenX(o[2]), ScreenY(o[3])); break;
        case 69: DrawScriptSpriteEffect(sprites, EffectStateOf(e), o[0], o[1], o[2], o[3]); break;
        case 53: DrawTintRectangle(o[0], o[1], o[2], o[3]); break;
        case 75: DrawRectangle(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]); break;
        case 67: ClearScreen((uint8)o[0]); break;
        case 54: DrawScriptNumbers(sprites, o[0], o[1], o[2], o[3], o[4], o[5], o[6]); break;
        case 55: DrawActName(sprites, o[0], o[1], o[2], o[3], o[4], o[5], o[6]); break;
        case 57:
            if (c.event == 2)
                AddScriptFrame(o);
            break;
        case 58: EditScriptFrame(sprites, o); break;
        case 82:
            if (e.visible)
                DrawObjectAnimation(script, c.entity, ScreenX(e.xpos), ScreenY(e.ypos));
            break;

        // ---- animations ----
        case 70: script->animationFile = AddAnimationFile(scriptText); break;
        case 81: ProcessObjectAnimation(script, c.entity); break;
        case 121: FindScriptAnimation(script->animationFile, scriptText, &o[0]); break;

        // ---- palettes and fades ----
        case 59: LoadPalette(scriptText, o[1], o[2], o[3], o[4]); break;
        case 61: SetScriptScreenFade(o[0], o[1], o[2], o[3]); break;
        case 62: SetScriptActivePalette(o[0], o[1], o[2]); break;
        case 63: SetPaletteFade((uint8)o[0], (uint8)o[1], (uint8)o[2], (uint16)o[3], o[4], o[5]); break;

        // ---- text menus ----
        case 56: DrawScriptMenu(o[0], script->spriteSheetID, o[1], o[2]); break;
        case 71: SetupScriptMenu(o[0], o[1], o[2], o[3]); break;
        case 72: AddScriptMenuRow(o[0], scriptText, o[2]); break;
        case 73: EditScriptMenuRow(o[0], scriptText, o[2], o[3]); break;
        case 124:
            if (TextMenu *menu = ScriptMenu(o[0]))
                LoadTextFile(menu, scriptText);
            break;
        case 125: GetScriptTextInfo(o[1], o[2], o[3], o[4], &o[0]); break;
        case 126: AddScriptMenuRow(o[0], gameVerInfo.version, o[1]); break;

        // ---- music and sound-effect attributes ----
        case 83: SetScriptMusicTrack(scriptText, o[1], o[2]); break;
        case 84: PlayMusic(o[0]); break;
        case 85: ChangeMusicChannel(MUSIC_CHANNEL_STOP); break;
        case 86: ChangeMusicChannel(MUSIC_CHANNEL_PAUSE); break;
        case 87: ChangeMusicChannel(MUSIC_CHANNEL_RESUME); break;
        case 88: SwapMusicTrack(scriptText, (uint8)o[1], o[2] > 1 ? (uint32)o[2] : 0, (uint32)o[3]); break;
        case 91: SetSfxAttributes(o[0], o[1], (int8)o[2]); break;

        // ---- 3D ----
        case 95:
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
        case 105: RunMatrixOpcode(opcode - 96, o, matrixFunctions); break;

        // ---- stage layers and tiles ----
        case 108: SetLayerDeformation(o[0], o[1], o[2], o[3], o[4], o[5]); break;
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
            const int32 count = screenCount == 1 ? 1 : LEGACY_CAMERA_COUNT;
            for (int32 i = 0; i < count; ++i) {
                const int64 dx = (int64)o[0] - cameras[i].xpos, dy = (int64)o[1] - cameras[i].ypos;
                const bool inX = o[2] > 0 && (dx < 0 ? -dx : dx) < o[2];
                const bool inY = o[3] > 0 && (dy < 0 ? -dy : dy) < o[3];
                if ((o[2] > 0 && o[3] > 0) ? (inX && inY) : (inX || inY))
                    scriptEng.checkResult = 1;
            }
            break;
        }
        default: return false;
    }
    return true;
}

} // namespace Zelk::Legacy::v4
