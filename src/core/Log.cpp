// The log: log.txt with its repeat counts and its size limit, the console echo, the screen effects by
// mode, the print helpers and the printable form of text read from files.
#include "core/Log.hpp"
#include "core/CoreHooks.hpp"
#include "core/EngineState.hpp"
#include "core/FilePaths.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Zelk;

bool32 Zelk::engineDebugMode = 1;
bool32 Zelk::logFileEnabled  = 1;
constinit thread_local bool32 Zelk::useEndLine = 1;
char Zelk::outputString[0x400];
int64 Zelk::logFileLimit = LOG_FILE_LIMIT;

namespace
{

// Held while one line is formatted, written and echoed, so lines from the main thread and the music
// loader never interleave. Nothing else is locked under it, and the screen effects run after it is
// released: a popup creates an entity, and entity code may log.
std::mutex logLock;

// What the log file was last given, under the log lock. A whole line that is the same as the last
// one written is only counted while the file is as that write left it; the count is written before
// the next different line.
struct LogFileState {
    char path[0x100];     // the file the rest describes; empty before the first line
    char folder[0x100];   // the user folder it lies in
    char lastLine[0x400]; // the last whole line written, with its end-of-line
    size_t lastLength;    // 0 when the last thing written was no whole line
    uint64 repeats;       // how many more times lastLine came since it was written
    bool lineOpen;        // the file ends inside a line: a piece logged without its end-of-line
    dev_t device;         // the file the last write went to, and its size afterwards
    ino_t inode;
    int64 size;
};
LogFileState logFile;

// "%s<name>" in the folder; false when the folder is too long for the 256-byte path, which would be
// cut and name some other file.
bool LogFilePath(char *path, const char *folder, const char *name)
{
    int32 length = snprintf(path, 0x100, "%s%s", folder, name);
    return length >= 0 && length < 0x100;
}

// True when the file is as the last write left it: the same file, and nothing added or cut since.
inline bool IsAsLastWritten(const struct stat &status)
{
    return status.st_dev == logFile.device && status.st_ino == logFile.inode && (int64)status.st_size == logFile.size;
}

// The line that stands for the repeats held back; empty when there are none.
size_t RepeatNote(char *note, size_t size)
{
    if (!logFile.repeats)
        return 0;
    int32 length = snprintf(note, size, "Previous line repeated %llu more time%s\n", (unsigned long long)logFile.repeats,
                            logFile.repeats == 1 ? "" : "s");
    return length > 0 && (size_t)length < size ? (size_t)length : 0;
}

// Makes room in a full log: log.txt becomes log.old.txt and a new log.txt is opened; when the rename
// fails the file is emptied in place. Gives the file to write into.
FILE *RotateLogFile(FILE *file, const char *path, const char *folder)
{
    fflush(file);
    char oldPath[0x100];
    // A rename replaces whatever has the old name, a symlink included, and never writes through it.
    if (LogFilePath(oldPath, folder, "log.old.txt") && rename(path, oldPath) == 0) {
        fclose(file);
        return OpenFileForAppend(path, folder);
    }
    // A file that takes appends only (no truncation) keeps growing: whoever set that wants it whole.
    int truncated = ftruncate(fileno(file), 0);
    (void)truncated;
    return file;
}

// Appends the pending repeat count and the line to the log file `path` in `folder`, opened and closed
// for this write so the file is complete even if the process dies right after. The count is written
// only while the file still ends with the repeated line: one that was removed, replaced or added to
// meanwhile takes the line alone. A write that would take a non-empty file past the limit rotates it
// first, after the count, which belongs to the old file's last line. False when the file could not
// be opened.
bool AppendToLogFile(const char *path, const char *folder, const char *line, size_t length)
{
    // Never through a symlink that leads out of the user folder, never into a FIFO or device.
    FILE *file = OpenFileForAppend(path, folder);
    if (!file)
        return false;

    struct stat status;
    bool known  = fstat(fileno(file), &status) == 0;
    int64 size  = known ? (int64)status.st_size : 0;
    char note[0x40];
    size_t noteLength = known && IsAsLastWritten(status) ? RepeatNote(note, sizeof(note)) : 0;
    logFile.repeats   = 0;

    if (size > 0 && size + (int64)(noteLength + length) > logFileLimit) {
        if (noteLength)
            fwrite(note, 1, noteLength, file);
        noteLength = 0;
        file       = RotateLogFile(file, path, folder);
        if (!file)
            return false;
        known = fstat(fileno(file), &status) == 0;
        size  = known ? (int64)status.st_size : 0;
    }
    if (noteLength)
        fwrite(note, 1, noteLength, file);
    if (length)
        fwrite(line, 1, length, file);
    fclose(file);

    logFile.device = known ? status.st_dev : 0;
    logFile.inode  = known ? status.st_ino : 0;
    logFile.size   = size + (int64)(noteLength + length);
    return true;
}

// Writes the count of a repeated line into the file it belongs to.
void WriteRepeatNote()
{
    if (logFile.repeats && logFile.path[0])
        AppendToLogFile(logFile.path, logFile.folder, nullptr, 0);
    logFile.repeats    = 0;
    logFile.lastLength = 0;
}

// Gives the line to the log file, under the log lock. A whole line that repeats the last one only
// counts, while the file is still as the last write left it (one stat). Pieces of a line (text
// without its end-of-line, and whatever ends such a line) are always written, so that nothing is
// held back in the middle of a line.
void WriteToLog(const char *line, size_t length)
{
    if (!length || !logFileEnabled)
        return;
    char path[0x100];
    if (!LogFilePath(path, SKU::userFileDir, "log.txt"))
        return;
    if (strcmp(path, logFile.path) != 0) {
        WriteRepeatNote();
        memcpy(logFile.path, path, sizeof(path));
        snprintf(logFile.folder, sizeof(logFile.folder), "%s", SKU::userFileDir);
        logFile.lineOpen = false;
    }

    const bool endsLine = line[length - 1] == '\n';
    const bool whole    = endsLine && !logFile.lineOpen;
    if (whole && length == logFile.lastLength && memcmp(line, logFile.lastLine, length) == 0) {
        struct stat status;
        if (stat(path, &status) == 0 && IsAsLastWritten(status)) {
            logFile.repeats++;
            return;
        }
    }

    bool written       = AppendToLogFile(path, SKU::userFileDir, line, length);
    logFile.repeats    = 0;
    logFile.lastLength = 0;
    if (!written)
        return;
    logFile.lineOpen = !endsLine;
    if (whole && length <= sizeof(logFile.lastLine)) {
        memcpy(logFile.lastLine, line, length);
        logFile.lastLength = length;
    }
}

// Writes a pending repeat count when the program ends.
struct LogCloser {
    ~LogCloser() { CloseLog(); }
} logCloser;

// Stores the line in outputString (cut to fit with its terminator), echoes it and appends it to the
// log file, all under the log lock. `line` already carries its end-of-line when it has one; the
// console and the file receive all of it. `snapshot` receives what outputString was set to.
void EmitLine(const char *line, size_t length, char *snapshot)
{
    std::lock_guard<std::mutex> lock(logLock);

    size_t kept = length < sizeof(outputString) - 1 ? length : sizeof(outputString) - 1;
    if (kept < length && kept > 0 && line[length - 1] == '\n')
        kept--; // an overlong line still ends with its end-of-line
    memcpy(outputString, line, kept);
    if (kept < length && line[length - 1] == '\n')
        outputString[kept++] = '\n';
    outputString[kept] = 0;
    memcpy(snapshot, outputString, kept + 1);

    if (engine.consoleEnabled) {
        fwrite(line, 1, length, stdout);
        fflush(stdout);
    }

    WriteToLog(line, length);
}

// The on-screen effect of a line, when one is installed.
inline void ApplyScreenEffect(int32 mode, const char *line)
{
    if (coreHooks.logScreenEffect)
        coreHooks.logScreenEffect(mode, line);
}

// Formats into 1024 bytes and emits the text, cut to 1022 characters before an end-of-line or 1023
// without one; the cut uses the length actually held, never the length the format asked for.
void LogFormatted(int32 mode, const char *format, va_list args)
{
    char text[0x400];
    int32 formatted = vsnprintf(text, sizeof(text), format, args);
    if (formatted < 0) {
        formatted = 0;
        text[0]   = 0;
    }

    bool32 endLine = useEndLine;
    size_t limit   = endLine ? sizeof(text) - 2 : sizeof(text) - 1;
    size_t length  = (size_t)formatted < limit ? (size_t)formatted : limit;
    length         = strnlen(text, length); // a formatted NUL ends the text, as "%.*s" would
    if (endLine)
        text[length++] = '\n';
    text[length] = 0;

    char snapshot[0x400];
    EmitLine(text, length, snapshot);
    ApplyScreenEffect(mode, snapshot);
}

} // namespace

void Zelk::PrintLog(int32 mode, const char *message, ...)
{
    if (!engineDebugMode || !message)
        return;

    va_list args;
    va_start(args, message);
    LogFormatted(mode, message, args);
    va_end(args);
}

void Zelk::CloseLog()
{
    std::lock_guard<std::mutex> lock(logLock);
    WriteRepeatNote();
}

void Zelk::CopyLogLine(char *text, size_t size)
{
    if (!text || !size)
        return;
    std::lock_guard<std::mutex> lock(logLock);
    size_t length = strnlen(outputString, sizeof(outputString) - 1);
    if (length > size - 1)
        length = size - 1;
    memcpy(text, outputString, length);
    text[length] = 0;
}

namespace
{

// The length of the well-formed UTF-8 sequence of a printable character at `bytes`, 0 when there is
// none: no stray continuation byte, no overlong form, no surrogate, nothing past U+10FFFF, and none
// of the control characters U+0080-U+009F, which a terminal may act on.
size_t PrintableSequence(const uint8 *bytes, size_t left)
{
    const uint8 lead = bytes[0];
    size_t length    = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (!length || length > left)
        return 0;
    uint8 low = 0x80, high = 0xBF; // the range of the second byte
    if (lead == 0xC2 || lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    if (bytes[1] < low || bytes[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

PrintableText Zelk::Printable(const char *bytes) { return Printable(bytes, bytes ? strlen(bytes) : 0); }

PrintableText Zelk::Printable(const char *bytes, size_t length)
{
    PrintableText printable;
    char *out   = printable.text;
    size_t used = 0;
    size_t read = 0;
    const uint8 *in = (const uint8 *)bytes;
    while (bytes && read < length) {
        const uint8 byte = in[read];
        size_t kept      = 0; // bytes that stay as they are; 0 for one byte written as \xNN
        if ((byte >= 0x20 && byte < 0x7F) || byte == '\t')
            kept = 1;
        else if (byte >= 0x80)
            kept = PrintableSequence(in + read, length - read);
        const size_t written = kept ? kept : 4;
        if (used + written > PRINTABLE_TEXT_LIMIT)
            break;
        if (kept)
            memcpy(out + used, in + read, kept);
        else
            snprintf(out + used, 5, "\\x%02X", byte);
        used += written;
        read += kept ? kept : 1;
    }
    out[used] = 0;
    if (read < length)
        snprintf(out + used, sizeof(printable.text) - used, "... (%zu bytes)", length);
    return printable;
}

void Zelk::PrintText(int32 mode, const char *message) { PrintLog(mode, "%s", message ? message : ""); }

void Zelk::PrintString(int32 mode, String *message)
{
    if (!engineDebugMode) {
        useEndLine = 1;
        return;
    }

    // The characters (low 8 bits of each unit) and an end-of-line make one line, written at once.
    // Character by character the first one would already switch screens and each later one would
    // log nested; as one line the screen switches once and shows the whole text.
    std::string line;
    if (message && message->chars) {
        line.reserve(message->length + 1u);
        for (uint32 i = 0; i < message->length; ++i) {
            char c = (char)(message->chars[i] & 0xFF);
            if (c) // a NUL unit logs nothing, as "%c" into the log would
                line.push_back(c);
        }
    }
    line.push_back('\n');

    char snapshot[0x400];
    EmitLine(line.data(), line.size(), snapshot);
    ApplyScreenEffect(mode, snapshot);

    useEndLine = 1;
}

void Zelk::PrintInt32(int32 mode, const char *message, int32 value) { PrintLog(mode, "%s: %d", message ? message : "", value); }

void Zelk::PrintUInt32(int32 mode, const char *message, uint32 value) { PrintLog(mode, "%s: %u", message ? message : "", value); }

void Zelk::PrintFloat(int32 mode, const char *message, float value) { PrintLog(mode, "%s: %f", message ? message : "", (double)value); }

void Zelk::PrintVector2(int32 mode, const char *message, Vector2 value)
{
    // 16.16 positions read directly as hexadecimal, sign in front of the magnitude.
    uint32 x = value.x < 0 ? 0u - (uint32)value.x : (uint32)value.x;
    uint32 y = value.y < 0 ? 0u - (uint32)value.y : (uint32)value.y;
    PrintLog(mode, "%s: <%c%08X, %c%08X>", message ? message : "", value.x < 0 ? '-' : ' ', x, value.y < 0 ? '-' : ' ', y);
}

void Zelk::PrintHitbox(int32 mode, const char *message, Hitbox value)
{
    PrintLog(mode, "%s: <l: %d, r: %d, t: %d, b: %d>", message ? message : "", value.left, value.right, value.top, value.bottom);
}

void Zelk::WriteText(FILE *file, const char *format, ...)
{
    if (!file || !format)
        return;

    char buffer[0x100];
    va_list args;
    va_start(args, format);
    int32 length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);

    if (length <= 0)
        return;
    if (length > (int32)sizeof(buffer) - 1)
        length = sizeof(buffer) - 1;
    fwrite(buffer, 1, (size_t)length, file);
}
