// INI files through the parser: sections, keys, quoting, comments and continued lines; then every
// section and key is walked, read with each getter, changed, and the dictionary written out.
#include "FuzzSupport.hpp"
#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstring>

using namespace ZelkFuzz;

namespace
{

// Takes the library's printf-style error reports and drops them, so malformed inputs do not flood
// the run with messages; 0 stands for no characters written.
int QuietErrors(const char *format, ...) { return 0; }

// Opened once in SetUpTarget and kept open, so every input's dumps share it.
FILE *sink = nullptr;

// Stops at the terminator, so a seed holds neither that byte nor an embedded zero.
Bytes Text(const char *text) { return Bytes(text, text + strlen(text)); }

} // namespace

void ZelkFuzz::SetUpTarget()
{
    iniparser_set_error_callback(QuietErrors);
    sink = fopen("/dev/null", "w");
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sections", Text("; comment\n[Game]\nlanguage = 2\nname = \"quoted ; not a comment\"\n# another\n\n[Video]\nwindowed=y\n"
                               "scale = 1.5e2\nhex = 0x1F\n[Empty]\n"));
    seeds.Add("continued", Text("[A]\nlong = first \\\n  second \\\n third\nkey='single'\n"));
    seeds.Add("bad-line", Text("[A]\nno equals sign\n"));
    seeds.Add("odd", Text("[ spaced section ]\n = no key\nkey =\n[]\n[B\nx=\"unclosed\n"));
    seeds.Add("crlf", Text("[Keyboard Map 1]\r\nup=0x26\r\ndown = 40\r\n"));
    // One line of 1504 characters: "key=" and 1500 of value.
    seeds.Add("long", Text(("[L]\nkey=" + std::string(1500, 'v') + "\n").c_str()));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    WriteGameFile("Fuzz.ini", data, size);
    IniDictionary *ini = iniparser_load((UserFolder() + "Fuzz.ini").c_str());
    if (!ini)
        return;

    int32 sections = iniparser_getnsec(ini);
    // At most 64 sections are walked, which bounds the work per input; the dumps below still get
    // the whole dictionary.
    for (int32 s = 0; s < sections && s < 64; ++s) {
        const char *section = iniparser_getsecname(ini, s);
        int32 count         = iniparser_getsecnkeys(ini, section);
        // At least one key must exist because keys[0] is used below, and the upper bound, 65536,
        // limits the array allocated from this count.
        if (count <= 0 || count > 0x10000)
            continue;
        std::vector<const char *> keys((size_t)count);
        if (!iniparser_getseckeys(ini, section, keys.data()))
            continue;
        for (const char *key : keys) {
            if (!key)
                continue;
            // The keys come back as "section:key", so they go to the getters unchanged.
            iniparser_getstring(ini, key, "");
            iniparser_getint(ini, key, -1);
            iniparser_getlongint(ini, key, -1);
            iniparser_getdouble(ini, key, -1.0);
            iniparser_getboolean(ini, key, -1);
            iniparser_find_entry(ini, key);
        }
        // Changes wait until the reads are done: the array was sized before the addition, and
        // removing an entry can release the string keys[0] points to.
        if (section) {
            std::string key = std::string(section) + ":added";
            iniparser_set(ini, key.c_str(), std::string(1100, 'x').c_str());
            iniparser_unset(ini, keys[0]);
        }
    }
    // Both dumps follow the edits, so they also write the 1100-character values added above.
    iniparser_dump(ini, sink);
    iniparser_dump_ini(ini, sink);
    iniparser_freedict(ini);
}
