#pragma once
// Where a path on the user's disk really leads, and opening it without blocking. Nothing here logs:
// the log opens log.txt through it, and core/FileAccess.hpp (which includes this header) builds the
// engine's reads and safe writes of user files on it.

#include "core/Types.hpp"

#include <cstdio>
#include <string>
#include <sys/types.h>

namespace Zelk
{

// Opens `path` with open(2) `flags` without blocking (a FIFO or a device in place of a file cannot
// hold the caller) and keeps only a regular file, switched back to blocking I/O; -1 otherwise.
int OpenRegularDescriptor(const char *path, int flags, mode_t createMode);

// Where a write to `path` really lands: the path itself, or the target of a symlink at it. Empty
// when that cannot be told (a dangling symlink, a missing parent folder).
std::string WriteDestination(const char *path);

// The mode a new file gets: 0666 less the process's umask.
mode_t NewFileMode();

// True when `path` exists and is a regular file (after following symlinks); never blocks.
bool32 IsRegularFile(const char *path);

// True when a write to `path` stays inside `folder`: the path itself, and the target of a symlink
// at the path, resolve to somewhere below the folder. A null or empty folder means the current
// folder (the game folder).
bool32 WriteStaysInFolder(const char *path, const char *folder);

// Opens `path` for appending (log lines): refused (null) when the path or its symlink target lies
// outside `folder` or is not a regular file; created when missing. Never blocks.
FILE *OpenFileForAppend(const char *path, const char *folder);

namespace SKU
{
// The user folder ("./" unless the start-up finds another): the log, the settings and the user's
// files live in it (a mod's save folder takes the user files' place, see User/UserStorage.hpp).
extern char userFileDir[0x100];
} // namespace SKU

} // namespace Zelk
