#include "Zelk.hpp"
#include "core/FileAccess.hpp"

#include <cstdarg>
#include <mutex>
#include <string>

using namespace Zelk;

bool32 Zelk::engineDebugMode = 1;
constinit thread_local bool32 Zelk::useEndLine = 1;
char Zelk::outputString[0x400];
LogScreenEffect Zelk::logScreenEffect = nullptr;

namespace
{

// Held while one line is formatted, written and echoed, so lines from the main thread and the music
// loader never interleave. Nothing else is locked under it, and the screen effects run after it is
// released: a popup creates an entity, and entity code may log.
std::mutex logLock;

// Appends the line to log.txt in the user folder, opened and closed per line so the file is complete
// even if the process dies right after.
void AppendToLogFile(const char *line, size_t length)
{
    char path[0x100];
    int32 pathLength = snprintf(path, sizeof(path), "%slog.txt", SKU::userFileDir);
    // A user folder too long for the path would name some other file: the line is not logged then.
    if (pathLength < 0 || pathLength >= (int32)sizeof(path))
        return;

    // Never through a symlink that leads out of the user folder, never into a FIFO or device.
    FILE *file = OpenFileForAppend(path, SKU::userFileDir);
    if (!file)
        return;
    if (length)
        fwrite(line, 1, length, file);
    fclose(file);
}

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

    AppendToLogFile(line, length);
}

// The on-screen effect of a line, when one is installed.
inline void ApplyScreenEffect(int32 mode, const char *line)
{
    if (logScreenEffect)
        logScreenEffect(mode, line);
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
