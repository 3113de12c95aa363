#pragma once
// Legacy drawing into the legacy frame (the current screen's buffer, GFX_LINESIZE pixels a row, 240
// rows): the colour tables, clearing, rectangles, the sprite blitters by ink, and the four-cornered
// faces of the 3D scene. Every primitive clips to GFX_LINESIZE x 240, reads a sheet only inside its
// rectangle in the pixel pool (a sheet rectangle reaching past its sheet shows the part inside),
// treats palette index 0 as transparent, and takes each line's colours from the bank gfxLineBuffer
// names for it, leaving activePalette at the bank of the last line drawn.

#include "core/Types.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyScriptMeter.hpp"

namespace Zelk
{
namespace Legacy
{

// ---- what drawing costs ----
// Each drawer below (but ClearScreen, whose work is always the whole frame) takes the work it is about
// to do from the script meter's drawWorkLeft (LegacyScriptMeter.hpp) before it draws, in
// 1/LEGACY_DRAW_WORK_PER_INSTRUCTION of the time a script instruction takes: a call takes
// LEGACY_DRAW_CALL_WORK, and each frame pixel it covers the work its kind of drawing does per pixel. A call whose work is more than what is left draws nothing
// and leaves nothing, so that every later call draws nothing either. The script machines give the
// drawers what is left of the frame's share of script work while an opcode runs, and count what they
// took; at any other time the drawers have no limit (LEGACY_DRAW_WORK_UNLIMITED).
#define LEGACY_DRAW_WORK_PER_INSTRUCTION (256)
#define LEGACY_DRAW_CALL_WORK            (2 * LEGACY_DRAW_WORK_PER_INSTRUCTION)
// The work of a pixel, by how the drawing treats it: copied from a sheet or filled plainly; blended
// 50 % or tinted; through an alpha, additive or subtractive ink; scaled or turned from a sheet; a
// 3D face's or an alpha rectangle's.
#define LEGACY_PIXEL_WORK_COPY      (4)
#define LEGACY_PIXEL_WORK_BLEND     (12)
#define LEGACY_PIXEL_WORK_INK       (24)
#define LEGACY_PIXEL_WORK_TRANSFORM (48)
#define LEGACY_PIXEL_WORK_FILL      (80)

// Takes a call's work, `pixels` pixels of `perPixel` each: false, with nothing left, when it is more
// than what is left.
inline bool TakeDrawWork(int64 pixels, int64 perPixel)
{
    int64 &left      = scriptFrameMeter.drawWorkLeft;
    const int64 work = LEGACY_DRAW_CALL_WORK + pixels * perPixel;
    if (work > left) {
        left = 0;
        return false;
    }
    left -= work;
    return true;
}

// ---- colour tables ----
// blend[a][v] = (a * v) >> 8, subtract[a][v] = (a * (31 - v)) >> 8, and the tint of every RGB565
// colour: its grey (channel average + 6, at most 31) in all three channels.
extern uint16 blendLookupTable[0x100][0x20];
extern uint16 subtractLookupTable[0x100][0x20];
extern uint16 tintLookupTable[0x10000];

// Fills the three colour tables (the engine's start-up calls it once).
void GenerateBlendLookupTable();

// ---- the frame ----
// Every pixel of the frame becomes colour `index` of the bank activePalette points at.
void ClearScreen(uint8 index);
// A rectangle in 8-bit channels (the low 8 bits of each): alpha 255 and above fills, 1-254 blends,
// 0 and below draws nothing.
void DrawRectangle(int32 x, int32 y, int32 width, int32 height, int32 r, int32 g, int32 b, int32 alpha);
// Each covered pixel becomes its entry in tintLookupTable.
void DrawTintRectangle(int32 x, int32 y, int32 width, int32 height);

// ---- sprites ----
// The axis-aligned blitters put the sheet rectangle's top-left at (x, y).
void DrawSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 sheetID);
// The directions DrawSpriteFlipped takes, as an entity's direction holds them (the scripts' FACING_LEFT
// is LEGACY_FLIP_X).
enum LegacyFlips {
    LEGACY_FLIP_NONE = 0,
    LEGACY_FLIP_X    = 1, // mirrored left-right
    LEGACY_FLIP_Y    = 2, // upside down
    LEGACY_FLIP_XY   = 3,
};
// Direction 0 as is, 1 mirrored left-right, 2 upside down, 3 both; any other draws nothing.
void DrawSpriteFlipped(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, int32 sheetID);
void DrawBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 sheetID);
// Alpha 255 and above draws as DrawSprite; 0 and below nothing.
void DrawAlphaBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID);
// Alpha above 255 counts as 255; 0 and below draws nothing.
void DrawAdditiveBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID);
void DrawSubtractiveBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID);

// The scaled, turned and tint-mask blitters put the pivot at (x, y); pivotX, pivotY is the pivot's
// offset from the rectangle's top-left (the frame pivot negated). Scales: 512 = 1.0; a scale of 0
// or below draws nothing. Rotation: 512 steps a turn. Direction 1 mirrors left-right; any other
// value draws unmirrored.
void DrawSpriteScaled(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width, int32 height,
                      int32 sprX, int32 sprY, int32 sheetID);
// The frame pixels under the sprite's non-zero pixels become their tint; no palette is read.
void DrawScaledTintMask(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width, int32 height,
                        int32 sprX, int32 sprY, int32 sheetID);
void DrawSpriteRotated(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width, int32 height,
                       int32 rotation, int32 sheetID);
void DrawSpriteRotozoom(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width, int32 height,
                        int32 rotation, int32 scale, int32 sheetID);

// ---- faces ----
// The span of each frame line a face covers: leftmost and rightmost x, and the texture coordinates
// (16.16 sheet pixels) at those two ends.
extern int32 faceLineStart[LEGACY_SCREEN_YSIZE];
extern int32 faceLineEnd[LEGACY_SCREEN_YSIZE];
extern int32 faceLineStartU[LEGACY_SCREEN_YSIZE];
extern int32 faceLineStartV[LEGACY_SCREEN_YSIZE];
extern int32 faceLineEndU[LEGACY_SCREEN_YSIZE];
extern int32 faceLineEndV[LEGACY_SCREEN_YSIZE];

// Widens the spans of the lines from upper to lower (upper first: the walk starts at its x).
void ProcessScanEdge(Vertex *upper, Vertex *lower);
// The same, recording u and v wherever a span end moves.
void ProcessScanEdgeUV(Vertex *upper, Vertex *lower);

// A quad is four vertices in a row with x, y in frame pixels (u, v in sheet pixels when textured).
// What is filled is, line by line, the span between the leftmost and rightmost edge crossing, from
// the top corner's line to the line above the bottom corner's. Colours are 0xAARRGGBB.
// Blended by twice the low seven bits of the colour's top byte (0-254); 0 draws nothing.
void DrawFace(Vertex *quad, uint32 colour);
// Sheet pixels along each span, index 0 transparent.
void DrawTexturedFace(Vertex *quad, uint8 sheetID);

// The faded and blended faces of the v4 3D scene:
// one colour for the whole face: colour over fogColour by alpha (above 255 counts as 255, below 1
// draws nothing), written opaque;
void DrawFadedFace(Vertex *quad, uint32 colour, uint32 fogColour, int32 alpha);
// sheet pixels blended 50 % over the frame; the right end of each span is not drawn.
void DrawTexturedFaceBlended(Vertex *quad, uint8 sheetID);

// Sprites from sheet `sheetID`: a frame's width x height pixels at sprX, sprY drawn with its top-left
// at x, y, plainly, flipped (direction 0-3), scaled, rotated, blended or as a tint mask; the tint
// rectangle, and the whole frame cleared to one palette index.
void DrawSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 sheetID);
void DrawSpriteFlipped(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, int32 sheetID);
void DrawSpriteScaled(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width, int32 height,
                      int32 sprX, int32 sprY, int32 sheetID);
void DrawSpriteRotated(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width, int32 height,
                       int32 rotation, int32 sheetID);
void DrawSpriteRotozoom(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width, int32 height,
                        int32 rotation, int32 scale, int32 sheetID);
void DrawBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 sheetID);
void DrawAlphaBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID);
void DrawAdditiveBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID);
void DrawSubtractiveBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID);
void DrawScaledTintMask(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width, int32 height,
                        int32 sprX, int32 sprY, int32 sheetID);
void DrawTintRectangle(int32 x, int32 y, int32 width, int32 height);
void ClearScreen(uint8 index);

} // namespace Legacy
} // namespace Zelk
