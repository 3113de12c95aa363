#pragma once
// The sprite sheets kept in the 64 surface slots, and the full-screen still images shown by the
// image engine state. The sheets' files come in through the image loader (ImageLoader.hpp); the
// decoders behind it keep their internals in their own files.

#include "core/Storage.hpp"
#include "core/Types.hpp"

namespace Zelk
{

enum SurfaceScopes {
    SURFACE_SCOPE_NONE   = 0,
    SURFACE_SCOPE_GLOBAL = 1,
    SURFACE_SCOPE_STAGE  = 2,
};

// Loads "Data/Sprites/" + fileName into a free surface slot, or finds it again by name hash.
// Returns the slot (0-63) or -1 (bad scope, full table, unreadable file, no pixel memory).
int32 LoadSpriteSheet(const char *fileName, uint8 scope);
// The sheets as an asset kind of the pools: their pixels lie in the stage pool, or in the temporary
// pool when the stage pool was full (a scene load empties that one).
extern const PooledAssetKind sheetAssets;

// Shows "Data/Images/" + fileName (a 1024 x 512 PNG) as a full-screen still. False when the file
// cannot be read or while an image or a video is already showing.
bool32 LoadImage(const char *fileName, double displayLength, double fadeSpeed, bool32 (*skipCallback)());

} // namespace Zelk
