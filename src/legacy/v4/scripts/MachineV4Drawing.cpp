// The handlers of the v4 opcodes that reach the presentation and the stage: object animations, the
// title text, palette fades, music track swaps, sound-effect attributes, 3D, tiles and the camera
// test, and the presentation opcodes both machines share.

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/scripts/LegacyScriptPresentation.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"

#include <cstring>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v4
{
namespace
{

void RotateXYZ(Matrix *matrix, int32 x, int32 y, int32 z) { MatrixRotateXYZ(matrix, (int16)x, (int16)y, (int16)z); }

static_assert(OP_TRANSFORM_VERTICES - OP_SET_IDENTITY_MATRIX == MATRIX_TRANSFORM);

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

// The alignments of DrawActName.
enum TitleAlignments {
    TITLE_FIRST_WORD_LEFTWARD = 0, // the first word, right to left ending at x
    TITLE_FIRST_WORD          = 1, // the first word from x, its first letter a capital when asked
    TITLE_SECOND_WORD         = 2, // the second word from x, its hyphens drawn, its first letter a capital when asked
};

void DrawActName(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 align, int32 capital, int32 spaceWidth, int32 spacing)
{
    switch (align) {
        case TITLE_FIRST_WORD_LEFTWARD: DrawActNameReversed(sprites, f, x, y, spaceWidth, spacing); break;
        case TITLE_FIRST_WORD: DrawScriptTitleWord(sprites, f, x, y, 0, { true, capital == 1, false }, spaceWidth, spacing); break;
        case TITLE_SECOND_WORD: DrawScriptTitleWord(sprites, f, x, y, titleCardWord2, { false, capital == 1, false }, spaceWidth, spacing); break;
        default: break;
    }
}

// What v4 gives the presentation opcodes both machines share.
struct Presentation {
    using Op                             = OpcodeNumbers;
    static constexpr uint8 startupEvent  = EVENT_STARTUP;
    static inline const char *const text = state.scriptText;
    static void DrawActName(const ScriptSprites &sprites, int32 f, int32 x, int32 y, int32 align, int32 capital, int32 spaceWidth, int32 spacing)
    {
        v4::DrawActName(sprites, f, x, y, align, capital, spaceWidth, spacing);
    }
    static void LoadMenuText(TextMenu *menu, const char *path, const int32 *) { LoadTextFile(menu, path); }
};

} // namespace

void AddPresentationHandlers(OpcodeHandlers &on)
{
    // ---- animations and palettes ----
    on[OP_DRAW_OBJECT_ANIMATION] = LEGACY_OPCODE_HANDLER {
        if (c.entity->visible)
            DrawObjectAnimation(c.script, c.entity, ScreenX(c.entity->xpos), ScreenY(c.entity->ypos));
    };
    on[OP_SET_PALETTE_FADE] = LEGACY_OPCODE_HANDLER { SetPaletteFade((uint8)o[0], (uint8)o[1], (uint8)o[2], (uint16)o[3], o[4], o[5]); };

    // ---- music track swaps and sound-effect attributes ----
    on[OP_SWAP_MUSIC_TRACK]   = LEGACY_OPCODE_HANDLER { SwapMusicTrack(state.scriptText, (uint8)o[1], o[2] > 1 ? (uint32)o[2] : 0, (uint32)o[3]); };
    on[OP_SET_SFX_ATTRIBUTES] = LEGACY_OPCODE_HANDLER { SetSfxAttributes(o[0], o[1], (int8)o[2]); };

    // ---- 3D ----
    on[OP_DRAW3D_SCENE] = LEGACY_OPCODE_HANDLER {
        TransformVertexBuffer();
        Sort3DDrawList();
        Draw3DScene(c.script->spriteSheetID);
    };
    // SetIdentityMatrix to TransformVertices, in the matrix opcodes' order.
    for (int32 op = OP_SET_IDENTITY_MATRIX; op <= OP_TRANSFORM_VERTICES; ++op)
        on[op] = LEGACY_OPCODE_HANDLER { RunMatrixOpcode(opcode - OP_SET_IDENTITY_MATRIX, o, matrixFunctions); };

    // ---- tiles ----
    on[OP_GET16X16_TILE_INFO]     = LEGACY_OPCODE_HANDLER { Get16x16TileInfo(o[1], o[2], o[3], &o[0]); };
    on[OP_SET16X16_TILE_INFO]     = LEGACY_OPCODE_HANDLER { Set16x16TileInfo(o[1], o[2], o[3], o[0]); };
    on[OP_COPY16X16_TILE]         = LEGACY_OPCODE_HANDLER { Copy16x16Tile(o[0], o[1]); };
    on[OP_CHECK_CAMERA_PROXIMITY] = LEGACY_OPCODE_HANDLER {
        state.scriptEng.checkResult = 0;
        const int32 screenCount     = videoSettings.screenCount;
        if (screenCount <= 0)
            return;
        const int32 count = screenCount == 1 ? 1 : LEGACY_CAMERA_COUNT;
        for (int32 i = 0; i < count; ++i) {
            const int64 dx = (int64)o[0] - cameras[i].xpos, dy = (int64)o[1] - cameras[i].ypos;
            const bool inX = o[2] > 0 && (dx < 0 ? -dx : dx) < o[2];
            const bool inY = o[3] > 0 && (dy < 0 ? -dy : dy) < o[3];
            if ((o[2] > 0 && o[3] > 0) ? (inX && inY) : (inX || inY))
                state.scriptEng.checkResult = 1;
        }
    };

    AddSharedPresentationHandlers<Presentation>(on);
}

} // namespace Zelk::Legacy::v4
