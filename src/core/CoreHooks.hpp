#pragma once
// What core's ground (the log, the data-file layer and the storage pools) asks of the rooms above it,
// which the start-up installs (InstallEngineHooks): the on-screen effect of a logged line, the mods'
// say over a game path and the asset slots that point into the pools. While an entry is null, a line
// is only logged, every path is the game's own and emptying a pool frees no slot.

#include "core/Types.hpp"

#include <cstddef>

namespace Zelk
{

// The on-screen effect of a logged line by its mode: the popup entity (1), the error and fatal screens
// (2, 3), the legacy script-error screen (4). The log itself knows nothing of entities or screens. It
// runs after the line is stored and written, outside the log lock, with the line as outputString took it.
typedef void (*LogScreenEffect)(int32 mode, const char *line);

// Where a game path is read from, by the mods' say: the game's own file (the data folder or a pack),
// the file named in `found` (a mod's copy, or script text beside the game), or nothing (a
// configuration pass reading one mod's files, and that mod has no copy).
enum ModFileSources {
    MODFILE_GAME    = 0,
    MODFILE_FOUND   = 1,
    MODFILE_REFUSED = 2,
};
// The lookup LoadFile asks for every game path (cut to 255 characters, and lower-cased); `found` has
// `size` bytes. `optional` is set for a file the game may well not have (LoadOptionalFile): its
// absence from a mod is not logged.
typedef int32 (*ModFileLookup)(const char *path, const char *lowerPath, char *found, size_t size, bool32 optional);

// The asset kinds whose slots hold pooled data (core/Storage.hpp), which a pool frees before it is
// emptied: the list `pooledAssetKinds` of the scene module and its length.
struct PooledAssetKind;

struct CoreHooks {
    LogScreenEffect logScreenEffect;
    ModFileLookup findModFile;
    const PooledAssetKind *const *pooledAssetKinds;
    int32 pooledAssetKindCount;
};
extern CoreHooks coreHooks;

} // namespace Zelk
