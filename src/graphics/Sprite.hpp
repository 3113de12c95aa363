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
// Lets go of the sheets whose pixels had to come from the temporary pool (the stage pool was full):
// a scene load empties that pool, and such a sheet would go on drawing from blocks it no longer owns.
// Their slots become free, so a later load of the same name reads the file again.
void ReleaseTemporarySheets();
// Lets go of every sheet whose pixels lie in the pool `set`, whatever its scope, before that pool is
// emptied: the slot becomes free, so a later load of the same name reads the file again. Sheets whose
// pixels live outside the pools (the engine's tile buffer and text sheet) stay.
void ReleaseSheetsInPool(StorageDataSets set);

// Shows "Data/Images/" + fileName (a 1024 x 512 PNG) as a full-screen still. False when the file
// cannot be read or while an image or a video is already showing.
bool32 LoadImage(const char *fileName, double displayLength, double fadeSpeed, bool32 (*skipCallback)());

} // namespace Zelk
