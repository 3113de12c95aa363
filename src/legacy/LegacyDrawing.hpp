#pragma once

#include "legacy/Legacy.hpp"
// Legacy sprite and rectangle drawing into the legacy frame.

namespace Zelk
{
namespace Legacy
{

// A filled rectangle in 8-bit channels with an alpha. Stand-in: draws nothing.
void DrawRectangle(int32 x, int32 y, int32 width, int32 height, int32 r, int32 g, int32 b, int32 alpha);

// Sprites from sheet `sheetID`: a frame's width x height pixels at sprX, sprY drawn with its top-left
// at x, y, plainly, flipped (direction 0-3), scaled, rotated, blended or as a tint mask; the tint
// rectangle, and the whole frame cleared to one palette index. Stand-ins: they draw nothing.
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
