#pragma once
// What the mod files share: the mods folder, name and path checks, whole-file reads, keeping an
// unparsable file before it is rewritten, and the progress drawing.

#include "User/dictionary.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"

#include <string>
#include <vector>

namespace Zelk
{

// The loading box and the status line share the current screen's centre.
#define MODBOX_COLOUR   (0x000080)
#define MODTEXT_COLOUR  (0xFFFFFF)
#define MODTEXT_CENTRED (2) // DrawDevString alignment: centred on x

// Class names pass through a 1024-byte text buffer: at most 1023 bytes.
#define MOD_CLASS_NAME_LIMIT (0x3FF)

// The mods folder: the user folder followed by "mods" (no trailing "/"). Empty when the result would
// not fit 255 characters, so a cut path never names some other folder.
std::string ModsFolderPath();

// A folder name as modconfig.ini and the mods folder give it: one plain path part (not empty, not "."
// or "..", no "/").
bool IsPlainModFolderName(const std::string &folder);
// A path relative to a mod folder that stays inside it: not empty, not absolute, no ".." part.
bool IsPathInsideModFolder(const std::string &path);

// The entries of a mod.ini comma list, each trimmed; a trailing comma adds no entry, an empty entry
// between two commas stays (and names nothing).
std::vector<std::string> SplitModList(const std::string &list);

// A game path as a file-map key: "\" becomes "/", ASCII letters lower case, no leading "/".
std::string ModFileMapKey(const std::string &path);

// Reads a regular file whole (never blocking on anything else); false when it cannot be opened or
// holds more than `limit` bytes.
bool ReadModFile(const std::string &path, std::vector<uint8> *bytes, size_t limit);

// Parses an INI file of a mod. Null when the path is not a regular file (a FIFO never blocks the
// reader) or the parser refuses the file; `unparsable` (when given) tells the second case.
IniDictionary *LoadModIni(const std::string &path, bool *unparsable);

// Before an INI file the engine rewrites is replaced: when it exists but cannot be parsed, its bytes
// are kept beside it as NAME.bak (or the next free NAME.bak.N when an older, different backup is
// there). True when there was nothing to keep or it was kept; false leaves the caller to write nothing.
bool KeepUnparsableIni(const std::string &path, const std::string &folder);

// Copies the frame into the window and presents it, so progress shows while the main thread works.
// While mods load or their folders are rescanned, frames come at most a few times a second (see
// ModAPI.cpp); the first and the last one are always shown.
void PresentModProgress();
// The 256 x 72 loading box, with up to two centred lines (null skips a line).
void DrawModLoadingBox(const char *title, const char *subtitle);

} // namespace Zelk
