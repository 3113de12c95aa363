#pragma once
// Opening a shared library by a flexible name: the game-logic library and the mods' logic libraries.

#include "core/Types.hpp"

namespace Zelk
{

namespace Link
{
#define LINK_CANDIDATE_COUNT (4)
#define LINK_PATH_SIZE       (0x400)

// The file names Open tries for a path, in order: with a folder part "dir/libname.so",
// "libname.so", "dir/name.so", "name.so"; without one "libname.so", "name.so" (a trailing ".so"
// of the path is dropped first). With folderFirst (mod libraries) both names in the folder come
// before any bare name: "dir/libname.so", "dir/name.so", "libname.so", "name.so", so a library
// shipped in the folder is never passed over for a system library or another mod's. Returns how
// many were written, 0 for a null path or one whose candidates would not fit LINK_PATH_SIZE.
int32 GetCandidates(const char *path, char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE], bool32 folderFirst = false);
// Whether a file stands where Open would look for one of the candidates: a candidate with a folder
// part, or a bare one in a folder of LD_LIBRARY_PATH (libraries of the system's own folders are not
// looked for). Nothing is opened.
bool32 Exists(const char *path, bool32 folderFirst = false);
// Opens the first candidate that loads with every symbol bound; the handle, or null (a library with a
// symbol no library defines is refused, and GetError names both).
void *Open(const char *path, bool32 folderFirst = false);
// The symbol's address; null when it is missing or the handle is null (no global-scope lookup).
void *GetSymbol(void *handle, const char *symbol);
// The loader's last error text, never null.
const char *GetError();
// After an Open that failed: the first candidate file that exists but would not load (refused before
// the loader saw it, or by the loader), and why, without the file's name in front; both empty when
// no candidate exists. Never null.
const char *GetFailedFile();
const char *GetFailedReason();
// The file an open handle was loaded from, for log lines; never null.
const char *GetPath(void *handle);
void Close(void *handle);
} // namespace Link

} // namespace Zelk
