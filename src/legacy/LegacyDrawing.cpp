// Legacy rectangle and sprite drawing as stand-ins that draw nothing.

#include "Zelk.hpp"
#include "legacy/LegacyDrawing.hpp"

using namespace Zelk;

// Every body here is empty, so arguments are neither checked nor used, and any sheet number, size
// or palette index is accepted. Nothing is returned or logged, so a caller cannot tell from the
// call that no pixels changed.
void Legacy::DrawRectangle(int32 x, int32 y, int32 width, int32 height, int32 r, int32 g, int32 b, int32 alpha) {}
void Legacy::DrawSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 sheetID) {}
void Legacy::DrawSpriteFlipped(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, int32 sheetID) {}
// Scales and size come before the sheet position here, while the rotating variants take the sheet
// position before the size. All are int32, so the compiler accepts arguments passed in the wrong
// order.
void Legacy::DrawSpriteScaled(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width, int32 height,
                              int32 sprX, int32 sprY, int32 sheetID) {}
void Legacy::DrawSpriteRotated(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width, int32 height,
                               int32 rotation, int32 sheetID) {}
// Takes one scale for both axes, where DrawSpriteScaled takes scaleX and scaleY.
void Legacy::DrawSpriteRotozoom(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 sprX, int32 sprY, int32 width, int32 height,
                                int32 rotation, int32 scale, int32 sheetID) {}
void Legacy::DrawBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 sheetID) {}
// The three variants with an alpha take it just before sheetID.
void Legacy::DrawAlphaBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID) {}
void Legacy::DrawAdditiveBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID) {}
void Legacy::DrawSubtractiveBlendedSprite(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 alpha, int32 sheetID) {}
void Legacy::DrawScaledTintMask(int32 direction, int32 x, int32 y, int32 pivotX, int32 pivotY, int32 scaleX, int32 scaleY, int32 width, int32 height,
                                int32 sprX, int32 sprY, int32 sheetID) {}
void Legacy::DrawTintRectangle(int32 x, int32 y, int32 width, int32 height) {}
void Legacy::ClearScreen(uint8 index) {}
