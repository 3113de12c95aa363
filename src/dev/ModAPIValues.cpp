// Typed access to the mods' settings and configuration: keys, the value readers with their
// defaults, the setters, and the walks over categories and entries.
#include "core/EngineState.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Zelk;

namespace
{

// The mod whose settings a getter or a settings walk reads: the current mod for the empty id (none
// when no mod is current), otherwise the first active mod with exactly that id.
ModInfo *SettingsMod(const char *id)
{
    if (!id)
        return nullptr;
    if (!*id)
        return currentMod;
    for (ModInfo &mod : modList) {
        if (mod.active && mod.id == id)
            return &mod;
    }
    return nullptr;
}

// The configuration getters read the current mod's configuration while it is active.
ModInfo *ConfigMod() { return currentMod && currentMod->active ? currentMod : nullptr; }

std::string TableValue(const ModTable &table, const char *key)
{
    if (!key)
        return std::string();
    std::string category, name;
    SplitModKey(key, &category, &name);
    auto group = table.find(category);
    if (group == table.end())
        return std::string();
    auto entry = group->second.find(name);
    return entry == group->second.end() ? std::string() : entry->second;
}

// A signed 32-bit number with base prefixes; false when no digit was read or it is out of range.
bool ReadInteger(const std::string &text, int32 *value)
{
    if (text.empty())
        return false;
    const char *start = text.c_str();
    char *end = nullptr;
    errno = 0;
    long long number = strtoll(start, &end, 0);
    if (end == start || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return false;
    *value = (int32)number;
    return true;
}

// A 32-bit float in decimal or exponent notation; false when no number was read or it does not fit
// the float range. Reading stops at the first character no such number holds, so neither a
// hexadecimal form nor "inf" or "nan" is taken.
bool ReadFloat(const std::string &text, float *value)
{
    size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos)
        return false;
    size_t last = text.find_first_not_of("+-.0123456789eE", first);
    std::string number = text.substr(first, last == std::string::npos ? std::string::npos : last - first);
    const char *start = number.c_str();
    char *end = nullptr;
    errno = 0;
    float result = strtof(start, &end);
    if (end == start || errno == ERANGE || !std::isfinite(result))
        return false;
    *value = result;
    return true;
}

bool IsTrueLetter(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

std::string FloatText(float value)
{
    char text[0x40];
    snprintf(text, sizeof(text), "%f", value);
    return text;
}

// A getter's default goes back into the settings only when it read the current mod's own settings.
bool StoresBack(const ModInfo *mod) { return currentMod && mod && mod->id == currentMod->id; }

void SetOutput(String *result, const std::string &text) { SetStringBytes(result, text.data(), (uint32)text.size()); }

// The items of a walk: category names that hold keys, or every entry as "category:key".
std::vector<std::string> WalkItems(const ModTable &table, bool categories)
{
    std::vector<std::string> items;
    for (const auto &group : table) {
        if (group.second.empty())
            continue;
        if (categories)
            items.push_back(group.first);
        else
            for (const auto &entry : group.second) items.push_back(group.first + ":" + entry.first);
    }
    return items;
}

// One step of a walk on the shared foreach stack: an output without character storage starts it,
// any other advances the innermost walk; the step past the last item ends it.
bool32 WalkStep(const ModTable *table, bool categories, String *output)
{
    if (!output || !table || table->empty())
        return false;
    std::vector<std::string> items = WalkItems(*table, categories);
    if (items.empty())
        return false;
    if (!StepForeach(!output->chars))
        return false;
    int32 cursor = foreachStackPtr->cursor;
    if (cursor < 0 || (size_t)cursor >= items.size()) {
        EndForeach();
        return false;
    }
    SetOutput(output, items[(size_t)cursor]);
    return true;
}

} // namespace

void Zelk::SplitModKey(const char *key, std::string *category, std::string *name)
{
    const char *colon = strchr(key, ':');
    if (!colon) {
        category->clear();
        *name = key;
        return;
    }
    category->assign(key, (size_t)(colon - key));
    *name = colon + 1;
}

std::string Zelk::GetModSettingsValue(const char *id, const char *key)
{
    ModInfo *mod = SettingsMod(id);
    return mod ? TableValue(mod->settings, key) : std::string();
}

void Zelk::SetModSettingsValue(const char *key, const std::string &value)
{
    if (!currentMod || !key)
        return;
    std::string category, name;
    SplitModKey(key, &category, &name);
    currentMod->settings[category][name] = value;
}

std::string Zelk::GetNidConfigValue(const char *key)
{
    ModInfo *mod = ConfigMod();
    return mod ? TableValue(mod->config, key) : std::string();
}

// ---------------------------------------------------------------------------------------------
// Settings getters and setters

int32 Zelk::GetSettingsInteger(const char *id, const char *key, int32 fallback)
{
    ModInfo *mod = SettingsMod(id);
    if (!mod)
        return fallback;
    int32 value = 0;
    if (ReadInteger(TableValue(mod->settings, key), &value))
        return value;
    if (StoresBack(mod))
        SetModSettingsValue(key, std::to_string(fallback));
    return fallback;
}

bool32 Zelk::GetSettingsBool(const char *id, const char *key, bool32 fallback)
{
    ModInfo *mod = SettingsMod(id);
    if (!mod)
        return fallback;
    std::string value = TableValue(mod->settings, key);
    if (value.empty()) {
        if (StoresBack(mod))
            SetModSettingsValue(key, fallback ? "Y" : "N");
        return fallback;
    }
    if (IsTrueLetter(value[0]))
        return true;
    // Anything else reads as a number: an unreadable text becomes "0" in the mod's own settings.
    return GetSettingsInteger(id, key, 0) != 0;
}

float Zelk::GetSettingsFloat(const char *id, const char *key, float fallback)
{
    ModInfo *mod = SettingsMod(id);
    if (!mod)
        return fallback;
    float value = 0;
    if (ReadFloat(TableValue(mod->settings, key), &value))
        return value;
    if (StoresBack(mod))
        SetModSettingsValue(key, FloatText(fallback));
    return fallback;
}

void Zelk::GetSettingsString(const char *id, const char *key, String *result, const char *fallback)
{
    if (!result)
        return;
    ModInfo *mod = SettingsMod(id);
    std::string value = mod ? TableValue(mod->settings, key) : std::string();
    if (!value.empty()) {
        SetOutput(result, value);
        return;
    }
    std::string text = fallback ? fallback : "";
    SetOutput(result, text);
    if (StoresBack(mod))
        SetModSettingsValue(key, text);
}

void Zelk::SetSettingsBool(const char *key, bool32 value) { SetModSettingsValue(key, value ? "Y" : "N"); }

void Zelk::SetSettingsInteger(const char *key, int32 value) { SetModSettingsValue(key, std::to_string(value)); }

void Zelk::SetSettingsFloat(const char *key, float value) { SetModSettingsValue(key, FloatText(value)); }

void Zelk::SetSettingsString(const char *key, String *value)
{
    if (!value)
        return;
    std::string text;
    if (value->chars)
        for (uint32 i = 0; i < value->length; ++i) text += (char)(uint8)value->chars[i];
    SetModSettingsValue(key, text);
}

// ---------------------------------------------------------------------------------------------
// Configuration getters

bool32 Zelk::GetConfigBool(const char *key, bool32 fallback)
{
    std::string value = GetNidConfigValue(key);
    if (value.empty())
        return fallback;
    if (IsTrueLetter(value[0]))
        return true;
    int32 number = 0;
    return ReadInteger(value, &number) && number != 0;
}

int32 Zelk::GetConfigInteger(const char *key, int32 fallback)
{
    int32 value = 0;
    return ReadInteger(GetNidConfigValue(key), &value) ? value : fallback;
}

float Zelk::GetConfigFloat(const char *key, float fallback)
{
    float value = 0;
    return ReadFloat(GetNidConfigValue(key), &value) ? value : fallback;
}

void Zelk::GetConfigString(const char *key, String *result, const char *fallback)
{
    if (!result)
        return;
    std::string value = GetNidConfigValue(key);
    SetOutput(result, value.empty() ? std::string(fallback ? fallback : "") : value);
}

// ---------------------------------------------------------------------------------------------
// Walks

bool32 Zelk::ForeachConfig(String *config) { return WalkStep(currentMod ? &currentMod->config : nullptr, false, config); }

bool32 Zelk::ForeachConfigCategory(String *category)
{
    return WalkStep(currentMod ? &currentMod->config : nullptr, true, category);
}

bool32 Zelk::ForeachSetting(const char *id, String *setting)
{
    ModInfo *mod = SettingsMod(id);
    return WalkStep(mod ? &mod->settings : nullptr, false, setting);
}

bool32 Zelk::ForeachSettingCategory(const char *id, String *category)
{
    ModInfo *mod = SettingsMod(id);
    return WalkStep(mod ? &mod->settings : nullptr, true, category);
}
