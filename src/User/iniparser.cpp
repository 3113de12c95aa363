// The INI reader: parsing a file into a dictionary, and the typed getters.
#include "User/iniparser.hpp"
#include "User/dictionary.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Zelk;

namespace
{

constexpr int32 INI_LINE_SIZE = 1024; // the line buffer; also the room of a section, key or value

enum IniLineStatus {
    LINE_ERROR,
    LINE_EMPTY,
    LINE_COMMENT,
    LINE_SECTION,
    LINE_VALUE,
};

// Marks "key absent" for the typed getters, distinct from any stored value and from null.
const char iniInvalidKey[] = "";

inline bool IsSpace(char c) { return isspace((unsigned char)c) != 0; }

// Removes leading and trailing white space in place; returns the remaining length.
size_t StripText(char *text)
{
    char *start = text;
    while (*start && IsSpace(*start))
        ++start;
    size_t len = strlen(start);
    while (len > 0 && IsSpace(start[len - 1]))
        --len;
    memmove(text, start, len);
    text[len] = 0;
    return len;
}

// Copies at most count characters of source into dest (room for INI_LINE_SIZE + 1).
void CopyPart(char *dest, const char *source, size_t count)
{
    if (count > (size_t)INI_LINE_SIZE)
        count = INI_LINE_SIZE;
    memcpy(dest, source, count);
    dest[count] = 0;
}

// Sorts one joined, trailing-stripped line into its kind and fills section, key and value.
IniLineStatus ParseLine(const char *input, char *section, char *key, char *value)
{
    char line[INI_LINE_SIZE + 1];
    CopyPart(line, input, strlen(input));
    size_t len = StripText(line);

    if (len < 1)
        return LINE_EMPTY;
    if (line[0] == '#' || line[0] == ';')
        return LINE_COMMENT;

    if (line[0] == '[' && line[len - 1] == ']') {
        // The name runs to the first ']'; an empty "[]" keeps the current section.
        size_t nameLen = strcspn(line + 1, "]");
        if (nameLen > 0) {
            CopyPart(section, line + 1, nameLen);
            StripText(section);
        }
        return LINE_SECTION;
    }

    const char *equals = strchr(line, '=');
    if (!equals || equals == line)
        return LINE_ERROR;

    CopyPart(key, line, (size_t)(equals - line));
    StripText(key);

    const char *text = equals + 1;
    while (*text && IsSpace(*text))
        ++text;

    // Quoted: everything up to the next quote of the same kind, blanks and comment marks included;
    // the closing quote may be missing. Two quotes in a row are not this form.
    if ((text[0] == '"' || text[0] == '\'') && text[1] && text[1] != text[0]) {
        const char *start = text + 1;
        const char *end   = strchr(start, text[0]);
        CopyPart(value, start, end ? (size_t)(end - start) : strlen(start));
        return LINE_VALUE;
    }

    // Plain: up to an inline comment, stripped; a bare pair of quotes stands for an empty value.
    if (text[0] && text[0] != ';' && text[0] != '#') {
        CopyPart(value, text, strcspn(text, ";#"));
        StripText(value);
        if (!strcmp(value, "\"\"") || !strcmp(value, "''"))
            value[0] = 0;
        return LINE_VALUE;
    }

    value[0] = 0;
    return LINE_VALUE;
}

// Reads one physical line into line (room for size bytes) the way fgets does: at most size - 1 bytes,
// up to and including a line feed, terminated. Returns the bytes read, 0 at the end of the file;
// *nul tells whether one of them was a NUL byte, which would otherwise hide the rest of the line.
int32 ReadLine(FILE *in, char *line, int32 size, bool *nul)
{
    int32 count = 0;
    *nul        = false;
    while (count < size - 1) {
        int c = getc_unlocked(in);
        if (c == EOF)
            break;
        line[count++] = (char)c;
        if (c == 0)
            *nul = true;
        if (c == '\n')
            break;
    }
    line[count] = 0;
    return count;
}

// Copies a getter's key into the lookup buffer, cut after INI_LINE_SIZE characters.
const char *LookupKey(const char *key, char *buffer)
{
    CopyPart(buffer, key, strlen(key));
    return buffer;
}

} // namespace

int Zelk::default_error_callback(const char *format, ...)
{
    // To the standard error stream, and to the log, where a user looks for why a file did not load.
    char text[0x1000];
    va_list args;
    va_start(args, format);
    int result = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (result < 0)
        return result;
    fputs(text, stderr);
    size_t length = strnlen(text, sizeof(text));
    while (length && text[length - 1] == '\n')
        --length;
    PrintLog(PRINT_NORMAL, "%.*s", (int)length, text);
    return result;
}

IniErrorCallback Zelk::iniparser_error_callback = Zelk::default_error_callback;

void Zelk::iniparser_set_error_callback(IniErrorCallback errback)
{
    iniparser_error_callback = errback ? errback : default_error_callback;
}

int32 Zelk::iniparser_getnsec(const IniDictionary *d)
{
    if (!d)
        return -1;
    int32 count = 0;
    for (int64 i = 0; i < d->capacity; ++i) {
        if (d->keys[i] && !strchr(d->keys[i], ':'))
            ++count;
    }
    return count;
}

const char *Zelk::iniparser_getsecname(const IniDictionary *d, int32 n)
{
    if (!d || n < 0)
        return nullptr;
    int32 found = 0;
    for (int64 i = 0; i < d->capacity; ++i) {
        if (d->keys[i] && !strchr(d->keys[i], ':')) {
            if (found == n)
                return d->keys[i];
            ++found;
        }
    }
    return nullptr;
}

int32 Zelk::iniparser_getsecnkeys(const IniDictionary *d, const char *section)
{
    if (!d || !section || !iniparser_find_entry(d, section))
        return 0;
    size_t len   = strlen(section);
    int32 count  = 0;
    for (int64 i = 0; i < d->capacity; ++i) {
        const char *key = d->keys[i];
        if (key && !strncmp(key, section, len) && key[len] == ':')
            ++count;
    }
    return count;
}

const char **Zelk::iniparser_getseckeys(const IniDictionary *d, const char *section, const char **keys)
{
    if (!d || !section || !keys || !iniparser_find_entry(d, section))
        return nullptr;
    size_t len  = strlen(section);
    int32 count = 0;
    for (int64 i = 0; i < d->capacity; ++i) {
        const char *key = d->keys[i];
        if (key && !strncmp(key, section, len) && key[len] == ':')
            keys[count++] = key;
    }
    return keys;
}

const char *Zelk::iniparser_getstring(const IniDictionary *d, const char *key, const char *def)
{
    if (!d || !key)
        return def;
    char buffer[INI_LINE_SIZE + 1];
    return dictionary_get(d, LookupKey(key, buffer), def);
}

int32 Zelk::iniparser_getint(const IniDictionary *d, const char *key, int32 notfound)
{
    const char *text = iniparser_getstring(d, key, iniInvalidKey);
    if (text == iniInvalidKey || !text)
        return notfound;
    return (int32)strtol(text, nullptr, 0);
}

int64 Zelk::iniparser_getlongint(const IniDictionary *d, const char *key, int64 notfound)
{
    const char *text = iniparser_getstring(d, key, iniInvalidKey);
    if (text == iniInvalidKey || !text)
        return notfound;
    return (int64)strtol(text, nullptr, 0);
}

double Zelk::iniparser_getdouble(const IniDictionary *d, const char *key, double notfound)
{
    const char *text = iniparser_getstring(d, key, iniInvalidKey);
    if (text == iniInvalidKey || !text)
        return notfound;
    return strtod(text, nullptr);
}

int32 Zelk::iniparser_getboolean(const IniDictionary *d, const char *key, int32 notfound)
{
    const char *text = iniparser_getstring(d, key, iniInvalidKey);
    if (text == iniInvalidKey || !text)
        return notfound;
    switch (text[0]) {
        case 'y':
        case 'Y':
        case '1':
        case 't':
        case 'T': return 1;
        case 'n':
        case 'N':
        case '0':
        case 'f':
        case 'F': return 0;
        default: return notfound;
    }
}

int32 Zelk::iniparser_find_entry(const IniDictionary *d, const char *entry)
{
    return iniparser_getstring(d, entry, iniInvalidKey) != iniInvalidKey ? 1 : 0;
}

int32 Zelk::iniparser_set(IniDictionary *d, const char *entry, const char *value)
{
    if (!d || !entry)
        return -1;
    char buffer[INI_LINE_SIZE + 1];
    char cut[INI_LINE_SIZE + 1];
    if (value)
        CopyPart(cut, value, strnlen(value, INI_LINE_SIZE));
    return dictionary_set(d, LookupKey(entry, buffer), value ? cut : nullptr);
}

void Zelk::iniparser_unset(IniDictionary *d, const char *entry)
{
    if (!d || !entry)
        return;
    char buffer[INI_LINE_SIZE + 1];
    dictionary_unset(d, LookupKey(entry, buffer));
}

void Zelk::iniparser_dump(const IniDictionary *d, FILE *f)
{
    if (!d || !f)
        return;
    for (int64 i = 0; i < d->capacity; ++i) {
        if (!d->keys[i])
            continue;
        if (d->values[i])
            fprintf(f, "[%s]=[%s]\n", d->keys[i], d->values[i]);
        else
            fprintf(f, "[%s]=UNDEF\n", d->keys[i]);
    }
}

void Zelk::iniparser_dump_ini(const IniDictionary *d, FILE *f)
{
    if (!d || !f)
        return;
    int32 sections = iniparser_getnsec(d);
    if (sections < 1) {
        for (int64 i = 0; i < d->capacity; ++i) {
            if (d->keys[i])
                fprintf(f, "%s = %s\n", d->keys[i], d->values[i] ? d->values[i] : "");
        }
        return;
    }
    for (int32 s = 0; s < sections; ++s)
        iniparser_dumpsection_ini(d, iniparser_getsecname(d, s), f);
    fprintf(f, "\n");
}

void Zelk::iniparser_dumpsection_ini(const IniDictionary *d, const char *section, FILE *f)
{
    if (!d || !section || !f || !iniparser_find_entry(d, section))
        return;
    size_t len = strlen(section);
    fprintf(f, "\n[%s]\n", section);
    for (int64 i = 0; i < d->capacity; ++i) {
        const char *key = d->keys[i];
        if (key && !strncmp(key, section, len) && key[len] == ':')
            fprintf(f, "%-30s = %s\n", key + len + 1, d->values[i] ? d->values[i] : "");
    }
    fprintf(f, "\n");
}

void Zelk::iniparser_freedict(IniDictionary *d) { dictionary_del(d); }

IniDictionary *Zelk::iniparser_load(const char *path)
{
    if (!path)
        return nullptr;

    // Never blocks on a FIFO or a device in place of the file: those cannot be opened, like a missing file.
    FILE *in = OpenRegularFile(path, "r");
    if (!in) {
        iniparser_error_callback("iniparser: cannot open %s\n", path);
        return nullptr;
    }

    IniDictionary *dict = dictionary_new(0);
    if (!dict) {
        fclose(in);
        return nullptr;
    }

    char line[INI_LINE_SIZE + 1]    = {};
    char section[INI_LINE_SIZE + 1] = {};
    char key[INI_LINE_SIZE + 1]     = {};
    char value[INI_LINE_SIZE + 1]   = {};
    char fullKey[2 * INI_LINE_SIZE + 2];

    int32 last    = 0; // where the next physical line goes: past a continued line
    int32 lineNo  = 0;
    int32 errors  = 0;

    bool nul  = false;
    int32 got = 0;
    while ((got = ReadLine(in, line + last, INI_LINE_SIZE - last, &nul)) > 0) {
        ++lineNo;

        // A NUL byte has no place in a text file; the line is a syntax error of its own kind.
        if (nul) {
            iniparser_error_callback("iniparser: NUL byte in %s (%d)\n", path, lineNo);
            ++errors;
            if (line[last + got - 1] != '\n') {
                for (int c = getc_unlocked(in); c != EOF && c != '\n'; c = getc_unlocked(in)) {
                }
            }
            line[0] = 0;
            last = 0;
            continue;
        }

        // A byte-order mark written by some text editors is not part of the first line.
        if (lineNo == 1 && (uint8)line[0] == 0xEF && (uint8)line[1] == 0xBB && (uint8)line[2] == 0xBF)
            memmove(line, line + 3, strlen(line + 3) + 1);

        int32 len = (int32)strlen(line) - 1;
        if (len <= 0)
            continue;

        if (line[len] != '\n' && !feof(in)) {
            iniparser_error_callback("iniparser: input line too long in %s (%d)\n", path, lineNo);
            dictionary_del(dict);
            fclose(in);
            return nullptr;
        }

        while (len >= 0 && (line[len] == '\n' || IsSpace(line[len]))) {
            line[len] = 0;
            --len;
        }
        if (len < 0)
            len = 0;

        // A trailing backslash joins the next physical line onto this one, over the backslash.
        if (line[len] == '\\') {
            last = len;
            continue;
        }
        last = 0;

        int32 stored = 0;
        switch (ParseLine(line, section, key, value)) {
            case LINE_EMPTY:
            case LINE_COMMENT: break;

            case LINE_SECTION: stored = dictionary_set(dict, section, nullptr); break;

            case LINE_VALUE:
                snprintf(fullKey, sizeof(fullKey), "%s:%s", section, key);
                stored = dictionary_set(dict, fullKey, value);
                break;

            case LINE_ERROR:
                iniparser_error_callback("iniparser: syntax error in %s (%d):\n-> %s\n", path, lineNo, Printable(line).text);
                ++errors;
                break;
        }

        line[0] = 0; // the next read terminates what it writes
        if (stored < 0) {
            // A partial file must not pass for the whole one: a caller would rewrite it from what
            // was read so far.
            iniparser_error_callback("iniparser: memory allocation failure\n");
            ++errors;
            break;
        }
    }

    if (errors) {
        dictionary_del(dict);
        dict = nullptr;
    }
    fclose(in);
    return dict;
}
