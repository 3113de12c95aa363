#pragma once
// The INI reader used for Settings.ini and the mod files: a file becomes an IniDictionary whose keys
// are "section:key" exactly as written (case-sensitive), with typed getters that fall back to a
// default. One syntax error anywhere rejects the whole file.

#include "User/dictionary.hpp"
#include "core/Types.hpp"

#include <cstdio>

namespace Zelk
{

typedef int (*IniErrorCallback)(const char *format, ...);

// Where the parser's messages go: printf-style, initially default_error_callback (standard error).
extern IniErrorCallback iniparser_error_callback;
int default_error_callback(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Installs a message callback; null restores default_error_callback.
void iniparser_set_error_callback(IniErrorCallback errback);

// The parsed file, or null: cannot open, a line too long, any syntax error, no memory.
IniDictionary *iniparser_load(const char *path);
void iniparser_freedict(IniDictionary *d);

// Section entries (keys without ':'); -1 for a null dictionary.
int32 iniparser_getnsec(const IniDictionary *d);
// The n-th section name in slot order (from 0), or null.
const char *iniparser_getsecname(const IniDictionary *d, int32 n);
int32 iniparser_getsecnkeys(const IniDictionary *d, const char *section);
// Fills keys (room for iniparser_getsecnkeys entries) with the section's full keys; returns keys, or
// null when an argument is null or the section does not exist.
const char **iniparser_getseckeys(const IniDictionary *d, const char *section, const char **keys);

// The stored value (null for a section name asked as a key), or def when absent.
const char *iniparser_getstring(const IniDictionary *d, const char *key, const char *def);
int32 iniparser_getint(const IniDictionary *d, const char *key, int32 notfound);
int64 iniparser_getlongint(const IniDictionary *d, const char *key, int64 notfound);
double iniparser_getdouble(const IniDictionary *d, const char *key, double notfound);
// 1 for a value starting with y, Y, 1, t, T; 0 for n, N, 0, f, F; notfound otherwise.
int32 iniparser_getboolean(const IniDictionary *d, const char *key, int32 notfound);
int32 iniparser_find_entry(const IniDictionary *d, const char *entry);

// Stores a copy of the value, cut to 1024 characters (null for a section entry), under the key, which
// is cut like a lookup key; 0, or -1 for a null dictionary or key or when memory runs out.
int32 iniparser_set(IniDictionary *d, const char *entry, const char *value);
void iniparser_unset(IniDictionary *d, const char *entry);

void iniparser_dump(const IniDictionary *d, FILE *f);
void iniparser_dump_ini(const IniDictionary *d, FILE *f);
void iniparser_dumpsection_ini(const IniDictionary *d, const char *section, FILE *f);

} // namespace Zelk
