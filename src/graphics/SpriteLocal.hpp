#pragma once
// What the image decoders share: handing the storage an image took back to the pools.
// Included by the image files of this folder only.

#include "graphics/Sprite.hpp"

namespace Zelk
{

// Drops every handle whose owner is the variable `owner` and nulls it (see Sprite.cpp).
void ReleaseImageBlock(void **owner);
template <typename T> inline void ReleaseImageBlock(T **owner) { ReleaseImageBlock((void **)owner); }
// Drops the image's pixels when the image allocated them itself; a caller's memory is left alone.
void ReleaseOwnPixels(Image *image);

} // namespace Zelk
