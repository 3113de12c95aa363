#pragma once
// How the engine opens files on the user's disk: reads never block on something that is not a
// regular file, and every file written for the user goes through a temporary file and a rename, so
// a failed or interrupted write leaves the old file whole; a temporary that a kill left behind is
// removed by the next start. What a path really leads to, and the user folder, are in
// core/FilePaths.hpp, which this header includes.

#include "core/FilePaths.hpp"
#include "core/Types.hpp"

#include <cstdio>

namespace Zelk
{

// Opens `path` with a stdio `mode` ("rb", "r", "r+b"; "wb" and "ab" create the file). The open
// itself never blocks (a FIFO or a device in place of a file would hold the main thread forever),
// and only a regular file is kept: anything else gives null, like a missing file, with a log line
// saying it is not a regular file.
FILE *OpenRegularFile(const char *path, const char *mode);

// Writes `size` bytes to `path`, which belongs to `folder` (see WriteStaysInFolder): the bytes go to
// a temporary file beside the destination, every write and the close are checked, and only then is
// the temporary renamed over the old file. A symlink at `path` inside the folder is written through
// (its target is replaced); one leading out of the folder is refused. On any failure the old file
// is left as it was, the temporary is removed, a line is logged and false is returned, with errno
// saying why (EACCES for a path leading out of the folder, EISDIR for a folder in the file's place).
bool32 WriteFileSafely(const char *path, const void *data, size_t size, const char *folder);

// Why `path` cannot be read as a file: null when it can, else "not found", "not a regular file" or
// the system's text ("Permission denied", ...). Never blocks.
const char *ReadProblem(const char *path);

// How many backup names KeepBackupCopy tries: NAME.bak, NAME.bak.1, ... NAME.bak.999.
#define BACKUP_NAME_LIMIT (1000)
// The largest file KeepBackupCopy keeps (it is copied through memory); no user file comes near it.
#define BACKUP_SIZE_LIMIT ((size_t)64 << 20)

// The one way an unreadable user file is kept before anything replaces it: copies the file at `path`
// (belonging to `folder`) to the first free name of NAME.bak, NAME.bak.1, NAME.bak.2, ...: an earlier
// backup is never overwritten, and one that holds the same bytes already is the copy. The name goes to
// `backupPath`. False, with a log line, when the file cannot be read or no copy could be written.
bool32 KeepBackupCopy(const char *path, const char *folder, char *backupPath, size_t backupSize);

// Test seam: while non-zero, every write of WriteFileSafely and KeepBackupCopy fails with this error
// number (ENOSPC stands for a full filesystem).
extern int32 injectedWriteError;

// What a temporary file of WriteFileSafely and KeepBackupCopy is named: the destination's name, this
// mark and six letters or digits ("Settings.ini.zelk-tmp-d3knNZ"). No file of a user or a game is
// expected to carry the mark, so a file named so is taken as one of the engine's own.
#define TEMPORARY_FILE_MARK ".zelk-tmp-"

// Removes from `folder` (null or empty: the current folder) the temporary files that saves cut off by
// a kill left there: only the entries named as a temporary (TEMPORARY_FILE_MARK), only regular files
// (never a link, never into a folder), and only those no live writer holds (another engine saving
// into the same folder keeps its lock until its temporary has been moved). Each file removed is
// logged; one that cannot be removed is logged and left. A missing folder holds nothing.
void RemoveLeftTemporaries(const char *folder);

// Test seam: when set, called with a temporary's path once it holds all its bytes and is closed,
// just before it is moved to its name (the moment a kill leaves it behind).
extern void (*temporaryWrittenHook)(const char *temporary);

} // namespace Zelk
