// Mod settings and configuration files: modSettings.ini, the ConfigFile list of mod.ini, and the binary
// configuration layout of modConfig.cfg.
#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "dev/ModAPILocal.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace Zelk;

// The largest file the binary layout can describe (255 categories of 255 entries of 127-byte keys and
// 255-byte texts) is about 25 MB; anything larger is not a configuration file.
#define MOD_CFG_SIZE_LIMIT (0x2000000)

// The INI parser reads lines of at most 1023 characters including the line feed.
#define MOD_INI_LINE_LIMIT (1022)

namespace
{

bool EndsWith(const std::string &text, const char *suffix)
{
    size_t length = strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The keys of one section, without the "section:" in front.
void ReadSection(const IniDictionary *ini, const char *section, ModTable *table)
{
    auto &category = (*table)[section];
    int32 count = iniparser_getsecnkeys(ini, section);
    if (count <= 0)
        return;
    std::vector<const char *> keys((size_t)count);
    if (!iniparser_getseckeys(ini, section, keys.data()))
        return;
    size_t prefix = strlen(section) + 1;
    for (const char *key : keys) {
        const char *value = iniparser_getstring(ini, key, "");
        category[key + prefix] = value ? value : "";
    }
}

// Every section of an INI file, each a category; keys outside a section are left to the caller.
void ReadSections(const IniDictionary *ini, ModTable *table)
{
    int32 sections = iniparser_getnsec(ini);
    for (int32 s = 0; s < sections; ++s) {
        const char *name = iniparser_getsecname(ini, s);
        if (name)
            ReadSection(ini, name, table);
    }
}

// modSettings.ini: each section is a category; the keys outside any section are the uncategorised
// group. (Those keys are what SaveSettings writes before the first section, so a table that holds
// both reads back whole.)
void ReadSettingsIni(const IniDictionary *ini, ModTable *settings)
{
    ReadSections(ini, settings);
    for (int64 i = 0; i < ini->capacity; ++i) {
        const char *key = ini->keys[i];
        if (key && key[0] == ':')
            (*settings)[""][key + 1] = ini->values[i] ? ini->values[i] : "";
    }
}

// A key written as "key = value" that reads back as the same key.
bool SettingKeyFits(const std::string &key)
{
    if (key.empty() || key.find_first_of("=\n\r") != std::string::npos)
        return false;
    if (key[0] == ';' || key[0] == '#' || key[0] == '[')
        return false;
    return !isspace((unsigned char)key.front()) && !isspace((unsigned char)key.back());
}

// A section name written as "[name]" that reads back as the same category.
bool CategoryFits(const std::string &name)
{
    if (name.find_first_of("]:\n\r") != std::string::npos)
        return false;
    return !isspace((unsigned char)name.front()) && !isspace((unsigned char)name.back());
}

// The value as the parser reads it back: plain when it would survive (no comment marks, no white space
// at its ends, no trailing "\" that joins the next line, no leading quote), otherwise quoted with a
// quote mark it does not hold. False when no form survives (a line break, or both quote marks).
bool FormatSettingValue(const std::string &value, std::string *out)
{
    if (value.find_first_of("\n\r") != std::string::npos)
        return false;
    bool plain = value.empty()
                 || (value.find_first_of(";#") == std::string::npos && !isspace((unsigned char)value.front())
                     && !isspace((unsigned char)value.back()) && value.back() != '\\' && value.front() != '"'
                     && value.front() != '\'');
    if (plain) {
        *out = value;
        return true;
    }
    for (char quote : { '"', '\'' }) {
        if (value.find(quote) == std::string::npos) {
            *out = quote + value + quote;
            return true;
        }
    }
    return false;
}

void AppendSettingLines(const std::string &category, const std::map<std::string, std::string> &entries, std::string *text)
{
    for (const auto &[key, value] : entries) {
        std::string formatted;
        if (!SettingKeyFits(key) || !FormatSettingValue(value, &formatted) || key.size() + 3 + formatted.size() > MOD_INI_LINE_LIMIT) {
            PrintLog(PRINT_NORMAL, "[MOD] Setting \"%s\" of category \"%s\" cannot be stored in modSettings.ini, skipped", Printable(key.c_str()).text,
                     Printable(category.c_str()).text);
            continue;
        }
        *text += key + " = " + formatted + "\n";
    }
}

// A text the binary layout may hold as an integer: exactly the decimal form of a 32-bit value, so the
// value read back is the same text.
bool CachedInteger(const std::string &value, int32 *number)
{
    if (value.empty() || value.size() > 11)
        return false;
    errno = 0;
    char *end = nullptr;
    long long parsed = strtoll(value.c_str(), &end, 10);
    if (errno || *end || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    if (std::to_string(parsed) != value)
        return false;
    *number = (int32)parsed;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// modConfig.cfg and the binary configuration files

bool Zelk::LoadCfg(ModInfo *mod, const std::string &path)
{
    std::vector<uint8> bytes;
    if (!mod || !ReadModFile(path, &bytes, MOD_CFG_SIZE_LIMIT))
        return false;

    // Every field is taken only when the file still holds it whole: a file that ends early keeps the
    // entries read before its end and adds nothing made of missing bytes.
    size_t pos = 0;
    auto has = [&](size_t count) { return bytes.size() - pos >= count; };
    auto text = [&](size_t count) {
        std::string value((const char *)bytes.data() + pos, count);
        pos += count;
        return value;
    };

    bool whole = false;
    if (has(1)) {
        int32 categoryCount = bytes[pos++];
        int32 c = 0;
        for (; c < categoryCount; ++c) {
            if (!has(1) || !has(1 + (size_t)bytes[pos] + 1))
                break;
            std::string name = text(bytes[pos++]);
            int32 entryCount = bytes[pos++];
            auto &category = mod->config[name];

            int32 e = 0;
            for (; e < entryCount; ++e) {
                if (!has(1))
                    break;
                uint8 header = bytes[pos];
                size_t keyLength = header & 0x7F;
                if (!has(1 + keyLength))
                    break;
                ++pos;
                std::string key = text(keyLength);
                std::string value;
                if (header & 0x80) {
                    if (!has(4))
                        break;
                    uint32 raw = (uint32)bytes[pos] | ((uint32)bytes[pos + 1] << 8) | ((uint32)bytes[pos + 2] << 16)
                                 | ((uint32)bytes[pos + 3] << 24);
                    pos += 4;
                    value = std::to_string((int32)raw);
                }
                else {
                    if (!has(1) || !has(1 + (size_t)bytes[pos]))
                        break;
                    value = text(bytes[pos++]);
                }
                category[key] = value;
            }
            if (e < entryCount)
                break;
        }
        whole = c == categoryCount;
    }
    else {
        whole = true;
    }

    if (!whole)
        PrintLog(PRINT_NORMAL, "[MOD] %s ends before its last entry; the entries before it are kept", path.c_str());
    return true;
}

std::vector<uint8> Zelk::MakeCfg(const ModTable &config)
{
    std::vector<uint8> out(1, 0);
    int32 written = 0;
    for (const auto &[name, entries] : config) {
        if (name.empty())
            continue;
        if (written == 0xFF) {
            PrintLog(PRINT_NORMAL, "[MOD] More than 255 configuration categories: the rest are not cached");
            break;
        }
        if (name.size() > 0xFF) {
            PrintLog(PRINT_NORMAL, "[MOD] Configuration category name longer than 255 bytes is not cached");
            continue;
        }
        out.push_back((uint8)name.size());
        out.insert(out.end(), name.begin(), name.end());
        size_t countAt = out.size();
        out.push_back(0);

        int32 count = 0;
        for (const auto &[key, value] : entries) {
            if (count == 0xFF) {
                PrintLog(PRINT_NORMAL, "[MOD] More than 255 entries in configuration category %s: the rest are not cached", Printable(name.c_str()).text);
                break;
            }
            int32 number = 0;
            bool integer = CachedInteger(value, &number);
            if (key.size() > 0x7F || (!integer && value.size() > 0xFF)) {
                PrintLog(PRINT_NORMAL, "[MOD] Configuration entry %s:%s is too long to be cached", Printable(name.c_str()).text, Printable(key.c_str()).text);
                continue;
            }
            out.push_back((uint8)(key.size() | (integer ? 0x80 : 0)));
            out.insert(out.end(), key.begin(), key.end());
            if (integer) {
                for (int32 b = 0; b < 4; ++b) out.push_back((uint8)((uint32)number >> (8 * b)));
            }
            else {
                out.push_back((uint8)value.size());
                out.insert(out.end(), value.begin(), value.end());
            }
            ++count;
        }
        out[countAt] = (uint8)count;
        ++written;
    }
    out[0] = (uint8)written;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading a mod's settings and configuration

void Zelk::LoadModSettingsFiles(ModInfo *mod, const std::string &configFiles)
{
    std::string settingsPath = mod->path + "/modSettings.ini";
    if (IsRegularFile(settingsPath.c_str())) {
        DrawStatus("Reading settings...");
        bool unparsable = false;
        IniDictionary *ini = LoadModIni(settingsPath, &unparsable);
        if (ini)
            ReadSettingsIni(ini, &mod->settings);
        else if (unparsable)
            PrintLog(PRINT_NORMAL, "[MOD] %s could not be read; it is kept as a backup when the settings are saved", settingsPath.c_str());
        iniparser_freedict(ini);
    }

    LoadCfg(mod, mod->path + "/modConfig.cfg");

    bool readIni = false;
    for (const std::string &entry : SplitModList(configFiles)) {
        DrawStatus(("Reading config " + entry + "...").c_str());
        if (!IsPathInsideModFolder(entry)) {
            if (!entry.empty())
                PrintLog(PRINT_NORMAL, "[MOD] Refused configuration file %s: it leaves the mod folder", Printable(entry.c_str()).text);
            continue;
        }

        std::string base = mod->path + "/" + entry;
        std::string path;
        bool isIni = false;
        if (entry.size() > 4 && EndsWith(entry, ".ini")) {
            path = base;
            isIni = true;
        }
        else if (entry.size() > 4 && EndsWith(entry, ".cfg")) {
            path = base;
        }
        else if (IsRegularFile((base + ".ini").c_str())) {
            path = base + ".ini";
            isIni = true;
        }
        else if (IsRegularFile((base + ".cfg").c_str())) {
            path = base + ".cfg";
        }
        else {
            continue;
        }

        if (!isIni) {
            LoadCfg(mod, path);
            continue;
        }
        bool unparsable = false;
        IniDictionary *ini = LoadModIni(path, &unparsable);
        if (ini) {
            ReadSections(ini, &mod->config);
            readIni = true;
        }
        else if (unparsable) {
            PrintLog(PRINT_NORMAL, "[MOD] Configuration file %s could not be read", Printable(path.c_str()).text);
        }
        iniparser_freedict(ini);
    }

    if (readIni && !mod->config.empty()) {
        DrawStatus("Saving config...");
        std::vector<uint8> bytes = MakeCfg(mod->config);
        WriteFileSafely((mod->path + "/modConfig.cfg").c_str(), bytes.data(), bytes.size(), mod->path.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// modSettings.ini

std::string Zelk::MakeModSettingsText(const ModTable &settings)
{
    std::string text;
    auto uncategorised = settings.find("");
    if (uncategorised != settings.end())
        AppendSettingLines("", uncategorised->second, &text);

    for (const auto &[name, entries] : settings) {
        if (name.empty())
            continue;
        if (!CategoryFits(name)) {
            PrintLog(PRINT_NORMAL, "[MOD] Settings category \"%s\" cannot be stored in modSettings.ini, skipped", Printable(name.c_str()).text);
            continue;
        }
        text += "\n[" + name + "]\n";
        AppendSettingLines(name, entries, &text);
    }
    return text;
}

void Zelk::SaveSettings()
{
    if (!currentMod || currentMod->settings.empty() || !currentMod->active)
        return;

    // The current mod's own folder: another active mod may carry the same id.
    const std::string &folder = currentMod->path;
    std::string path = folder + "/modSettings.ini";
    std::string text = MakeModSettingsText(currentMod->settings);
    if (!KeepUnparsableIni(path, folder))
        return;
    if (WriteFileSafely(path.c_str(), text.data(), text.size(), folder.c_str()))
        PrintLog(PRINT_NORMAL, "[MOD] Saved mod settings for mod %s", currentMod->id.c_str());
}
