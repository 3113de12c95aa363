#pragma once
// How the engine opens files on the user's disk: reads never block on something that is not a
// regular file, and every file written for the user goes through a temporary file and a rename, so
// a failed or interrupted write leaves the old file whole.

#include "Zelk.hpp"

namespace Zelk
{

// Opens `path` for reading with a stdio `mode` ("rb", "r", "r+b"). The open itself never blocks (a
// FIFO or a device in place of a file would hold the main thread forever), and only a regular file
// is kept: anything else gives null, like a missing file.
FILE *OpenRegularFile(const char *path, const char *mode);

// True when `path` exists and is a regular file (after following symlinks); never blocks.
bool32 IsRegularFile(const char *path);

// True when a write to `path` stays inside `folder`: the path itself, and the target of a symlink
// at the path, resolve to somewhere below the folder. A null or empty folder means the current
// folder (the game folder).
bool32 WriteStaysInFolder(const char *path, const char *folder);

// Writes `size` bytes to `path`, which belongs to `folder` (see WriteStaysInFolder): the bytes go to
// a temporary file beside the destination, every write and the close are checked, and only then is
// the temporary renamed over the old file. A symlink at `path` inside the folder is written through
// (its target is replaced); one leading out of the folder is refused. On any failure the old file
// is left as it was, the temporary is removed, a line is logged and false is returned.
bool32 WriteFileSafely(const char *path, const void *data, size_t size, const char *folder);

// Opens `path` for appending (log lines): refused (null) when the path or its symlink target lies
// outside `folder` or is not a regular file; created when missing. Never blocks.
FILE *OpenFileForAppend(const char *path, const char *folder);

} // namespace Zelk
