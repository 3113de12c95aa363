#pragma once
// The log: the engine's one message channel (log.txt in the user folder, the console echo and the
// on-screen popup, error and fatal screens by mode), and the print helpers offered to game logic.

#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cstdio>

namespace Zelk
{

enum PrintModes {
    PRINT_NORMAL = 0,
    PRINT_POPUP  = 1,
    PRINT_ERROR  = 2,
    PRINT_FATAL  = 3,
    PRINT_SCRIPTERR = 4,
};

extern bool32 engineDebugMode;
// 0: lines are still stored, echoed and given their screen effects, but no log.txt is written. The
// script tools set it: they run in a game's folder without being the game, and keep its log as it is.
extern bool32 logFileEnabled;
// 1 while each logged line ends with "\n". Every thread has its own: a thread that logs a line in
// pieces (the v4 script print) never takes the end-of-line from a line another thread logs meanwhile.
extern constinit thread_local bool32 useEndLine;
extern char outputString[0x400];

// The size log.txt may reach: before a write would take it past this, the file becomes log.old.txt
// (replacing an older one) and a new log.txt is begun. When the rename fails, log.txt is emptied and
// begun anew in place. A pending repeat count still goes to the end of the old file.
#define LOG_FILE_LIMIT (16 * 1024 * 1024)
extern int64 logFileLimit;

// A logged line's on-screen effect is the hook coreHooks.logScreenEffect (core/CoreHooks.hpp).

void PrintLog(int32 mode, const char *message, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Writes what the log still holds back: the count of a line that was logged again and again. A line
// that repeats the one before it is not written again; the count goes into the file, as
// "Previous line repeated N more times", when a different line comes, when the log file changes
// and here. The log calls this itself when the program exits.
void CloseLog();

// Copies the last logged line (outputString) into `text`, cut to `size` bytes with its terminator,
// under the log lock: the music loader may be logging.
void CopyLogLine(char *text, size_t size);

// Text read from a file, made fit for a log line: printable ASCII, tabs and well-formed UTF-8 stay
// as they are; every other byte (controls, DEL, stray or overlong UTF-8, NUL in counted text)
// becomes \xNN. Past PRINTABLE_TEXT_LIMIT characters the text is cut and "... (N bytes)" says how
// long it was. Clean text of a sensible length comes out unchanged, so log texts keep their form.
#define PRINTABLE_TEXT_LIMIT (200)
struct PrintableText {
    char text[PRINTABLE_TEXT_LIMIT + 0x28]; // the cut note takes at most 32 characters and the terminator
};
PrintableText Printable(const char *bytes);
PrintableText Printable(const char *bytes, size_t length);

void PrintText(int32 mode, const char *message);
void PrintString(int32 mode, String *message);
void PrintInt32(int32 mode, const char *message, int32 value);
void PrintUInt32(int32 mode, const char *message, uint32 value);
void PrintFloat(int32 mode, const char *message, float value);
void PrintVector2(int32 mode, const char *message, Vector2 value);
void PrintHitbox(int32 mode, const char *message, Hitbox value);

void WriteText(FILE *file, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

} // namespace Zelk
