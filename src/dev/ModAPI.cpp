// The mod list: load order, modconfig.ini, the combined settings, reloads and unloading.
#include "dev/ModAPI.hpp"
#include "User/Settings.hpp"
#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "User/UserDB.hpp"
#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/FileAccess.hpp"
#include "core/LinkLibrary.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "dev/ModAPILocal.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <utility>

using namespace Zelk;

std::vector<ModInfo> Zelk::modList;
ModInfo *Zelk::currentMod = nullptr;
ModSettings Zelk::modSettings;
char Zelk::customUserFileDir[0x100];
const ModVersionInfo Zelk::targetModVersion = { 3, 0, 2 };
DevHooks Zelk::devHooks = {};

// ---------------------------------------------------------------------------------------------
// Helpers shared by the mod files

std::string Zelk::ModsFolderPath()
{
    char path[0x100];
    int32 length = snprintf(path, sizeof(path), "%smods", SKU::userFileDir);
    if (length < 0 || length >= (int32)sizeof(path))
        return std::string();
    return path;
}

bool Zelk::IsPlainModFolderName(const std::string &folder)
{
    return !folder.empty() && folder != "." && folder != ".." && folder.find('/') == std::string::npos
           && folder.find('\0') == std::string::npos;
}

bool Zelk::IsPathInsideModFolder(const std::string &path)
{
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (end - start == 2 && path[start] == '.' && path[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

std::string Zelk::ModFileMapKey(const std::string &path)
{
    std::string key;
    key.reserve(path.size());
    for (char c : path) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        key += c;
    }
    size_t start = key.find_first_not_of('/');
    return start == std::string::npos ? std::string() : key.substr(start);
}

bool Zelk::ReadModFile(const std::string &path, std::vector<uint8> *bytes, size_t limit)
{
    bytes->clear();
    FILE *file = OpenRegularFile(path.c_str(), "rb");
    if (!file)
        return false;

    uint8 buffer[0x1000];
    bool fits = true;
    for (;;) {
        size_t count = fread(buffer, 1, sizeof(buffer), file);
        if (bytes->size() + count > limit) {
            fits = false;
            break;
        }
        bytes->insert(bytes->end(), buffer, buffer + count);
        if (count < sizeof(buffer))
            break;
    }
    bool readError = ferror(file) != 0;
    fclose(file);
    if (!fits || readError)
        bytes->clear();
    return fits && !readError;
}

IniDictionary *Zelk::LoadModIni(const std::string &path, bool *unparsable)
{
    if (unparsable)
        *unparsable = false;
    if (!IsRegularFile(path.c_str()))
        return nullptr;
    IniDictionary *ini = iniparser_load(path.c_str());
    if (!ini && unparsable)
        *unparsable = true;
    return ini;
}

bool Zelk::KeepUnparsableIni(const std::string &path, const std::string &folder)
{
    bool unparsable = false;
    IniDictionary *ini = LoadModIni(path, &unparsable);
    iniparser_freedict(ini);
    if (!unparsable)
        return true;

    char backup[0x200];
    if (!KeepBackupCopy(path.c_str(), folder.c_str(), backup, sizeof(backup))) {
        PrintLog(PRINT_NORMAL, "[MOD] Unreadable file %s could not be kept; it was not rewritten", path.c_str());
        return false;
    }
    PrintLog(PRINT_NORMAL, "[MOD] Unreadable file %s kept as %s", path.c_str(), backup);
    return true;
}

// While mods load or their folders are rescanned, the progress frames are presented at most this
// often (seconds on the device's clock): a present may wait for the display, and thousands of mods of
// a few frames each would hold the start for minutes. The first frame of such a run is shown at once,
// and the last one drawn is shown when the run ends.
#define MOD_PROGRESS_INTERVAL (0.25)

namespace
{

struct ProgressThrottle {
    int32 depth;      // runs in progress (one may start inside another)
    bool32 shown;     // a frame of this run was presented
    bool32 withheld;  // the last frame drawn was not presented
    double shownAt;
};
ProgressThrottle progressThrottle = {};

void ShowModProgress()
{
    RenderDevice::CopyFrameBuffer();
    RenderDevice::FlipScreen();
}

void BeginModProgressRun()
{
    if (progressThrottle.depth++ == 0) {
        progressThrottle.shown    = false;
        progressThrottle.withheld = false;
    }
}

void EndModProgressRun()
{
    if (--progressThrottle.depth > 0)
        return;
    if (progressThrottle.withheld)
        ShowModProgress();
    progressThrottle = {};
}

} // namespace

void Zelk::PresentModProgress()
{
    if (progressThrottle.depth > 0) {
        // A clock that went back (a new window) counts as due.
        double now = RenderDevice::GetTime();
        if (progressThrottle.shown && now >= progressThrottle.shownAt && now - progressThrottle.shownAt < MOD_PROGRESS_INTERVAL) {
            progressThrottle.withheld = true;
            return;
        }
        progressThrottle.shown    = true;
        progressThrottle.withheld = false;
        progressThrottle.shownAt  = now;
    }
    ShowModProgress();
}

void Zelk::DrawModLoadingBox(const char *title, const char *subtitle)
{
    int32 cx = currentScreen->center.x, cy = currentScreen->center.y;
    DrawRectangle(cx - 128, cy - 32, 256, 72, MODBOX_COLOUR, 0xFF, INK_NONE, true);
    if (title)
        DrawDevString(title, cx, cy - 16, MODTEXT_CENTRED, MODTEXT_COLOUR);
    if (subtitle)
        DrawDevString(subtitle, cx, cy - 4, MODTEXT_CENTRED, MODTEXT_COLOUR);
}

void Zelk::DrawStatus(const char *text)
{
    int32 cx = currentScreen->center.x, cy = currentScreen->center.y;
    DrawRectangle(cx - 128, cy + 20, 256, 8, MODBOX_COLOUR, 0xFF, INK_NONE, true);
    DrawDevString(text, cx, cy + 20, MODTEXT_CENTRED, MODTEXT_COLOUR);
    PresentModProgress();
}

// ---------------------------------------------------------------------------------------------
// Start and reload

void Zelk::InitModAPI(bool32 getVersion)
{
    FillModFunctionTable();

    superLevels.clear();
    inheritLevel = 0;

    LoadMods(false, getVersion);
}

// The folders of the mods in modList, kept beside the list while LoadMods fills it, so that telling a
// new folder from a loaded one costs one lookup however many mods there are.
typedef std::set<std::string> ModFolderSet;

static ModFolderSet ListedModFolders()
{
    ModFolderSet folders;
    for (const ModInfo &mod : modList) folders.insert(mod.folder);
    return folders;
}

// The line that ends each "Trying to load mod": loaded (active or not), or failed. Before the game's
// generation is known (the version-only pass) a listed mod made for one generation is not called
// active: the full pass refuses it under any other, so the line names the generation it needs.
static void LogModOutcome(const ModInfo &info, bool loaded, bool active)
{
    const int32 madeFor = info.forceVersion ? info.forceVersion : info.targetVersion;
    if (!loaded)
        PrintLog(PRINT_NORMAL, "[MOD] Failed to load mod %s.", Printable(info.id.c_str()).text);
    else if (active && !engine.version && madeFor != -1)
        PrintLog(PRINT_NORMAL, "[MOD] Loaded mod %s! Active if the game is generation %d", Printable(info.id.c_str()).text, madeFor);
    else
        PrintLog(PRINT_NORMAL, "[MOD] Loaded mod %s! Active: %s", Printable(info.id.c_str()).text, active ? "Y" : "N");
}

// The mods of modconfig.ini, in its order. A key that is not one plain folder name (".." or a path)
// is refused: a mod folder always lies directly inside the mods folder.
static void LoadListedMods(const std::string &modsPath, bool newOnly, bool versionOnly, ModFolderSet *listed)
{
    std::string configPath = modsPath + "/modconfig.ini";
    bool unparsable = false;
    IniDictionary *ini = LoadModIni(configPath, &unparsable);
    if (unparsable)
        PrintLog(PRINT_NORMAL, "[MOD] %s could not be read; the mod folders are listed as inactive", configPath.c_str());
    if (!ini)
        return;

    int32 count = iniparser_getsecnkeys(ini, "Mods");
    std::vector<const char *> keys((size_t)(count > 0 ? count : 0));
    if (count > 0 && iniparser_getseckeys(ini, "Mods", keys.data())) {
        for (const char *key : keys) {
            std::string folder = key + strlen("Mods:");
            if (!IsPlainModFolderName(folder)) {
                PrintLog(PRINT_NORMAL, "[MOD] Refused mod folder \"%s\" of modconfig.ini: not a folder of the mods folder", Printable(folder.c_str()).text);
                continue;
            }
            if (listed->count(folder)) {
                if (!newOnly)
                    PrintLog(PRINT_NORMAL, "[MOD] Mod folder %s is listed twice in modconfig.ini", folder.c_str());
                continue;
            }

            const char *value = iniparser_getstring(ini, key, "");
            bool active = value && strchr("1TtYy", value[0]) && value[0];

            ModInfo info;
            bool loaded = LoadMod(&info, modsPath, folder, active, versionOnly);
            if (info.id.empty()) {
                PrintLog(PRINT_NORMAL, "[MOD] Mod %s doesn't exist!", folder.c_str());
                continue;
            }
            LogModOutcome(info, loaded, active);
            if (!loaded)
                info.active = false;
            listed->insert(info.folder);
            modList.push_back(std::move(info));
        }
    }
    iniparser_freedict(ini);
}

// The folders of the mods folder that hold a mod.ini and are not listed yet: inactive, in byte-wise
// name order, so the order never depends on how the file system lists them.
static void LoadUnlistedMods(const std::string &modsPath, bool versionOnly, ModFolderSet *listed)
{
    std::vector<std::string> folders;
    std::error_code error;
    std::filesystem::directory_iterator it(modsPath, error), end;
    while (!error && it != end) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            folders.push_back(it->path().filename().string());
        it.increment(error);
    }
    if (error)
        PrintLog(PRINT_ERROR, "Mods folder scanning error: %s", error.message().c_str());

    std::sort(folders.begin(), folders.end());
    for (const std::string &folder : folders) {
        if (!IsPlainModFolderName(folder) || listed->count(folder))
            continue;
        if (!IsRegularFile((modsPath + "/" + folder + "/mod.ini").c_str()))
            continue;
        ModInfo info;
        bool loaded = LoadMod(&info, modsPath, folder, false, versionOnly);
        if (!info.id.empty()) {
            LogModOutcome(info, loaded, false);
            listed->insert(info.folder);
            modList.push_back(std::move(info));
        }
    }
}

void Zelk::LoadMods(bool newOnly, bool versionOnly)
{
    // The music loader reads the mod list through the data-file layer: holding the audio lock waits
    // for a loading stream and keeps a new one from starting while the list is rebuilt.
    LockAudioDevice();

    if (!newOnly) {
        UnloadMods();

        // The configuration readers load the global sound effects again, so the old ones go, and no
        // channel may go on playing a sample from them. A loading stream belongs to the music loader.
        if (AudioDeviceBase::initializedAudioChannels) {
            for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
                if (channels[c].state != CHANNEL_LOADING_STREAM)
                    channels[c].state = CHANNEL_IDLE;
            }
            ClearGlobalSfx();
        }
    }

    BeginModProgressRun();
    std::string modsPath = ModsFolderPath();
    std::error_code error;
    if (!modsPath.empty() && std::filesystem::is_directory(modsPath, error)) {
        ModFolderSet listed = ListedModFolders();
        LoadListedMods(modsPath, newOnly, versionOnly, &listed);
        LoadUnlistedMods(modsPath, versionOnly, &listed);
        // What saves cut off by a kill left where the mods' files are written: modconfig.ini in the mods
        // folder, an active mod's settings and redirected saves in its own folder.
        RemoveLeftTemporaries(modsPath.c_str());
        for (const ModInfo &mod : modList) {
            if (mod.active)
                RemoveLeftTemporaries(mod.path.c_str());
        }
    }

    DrawModLoadingBox(nullptr, "Mod loading done!");
    PresentModProgress();
    EndModProgressRun();

    SortMods();
    LoadModSettings();

    UnlockAudioDevice();
}

// ---------------------------------------------------------------------------------------------
// Load order and combined settings

void Zelk::SortMods()
{
    // Records move: the music loader must not be reading the list meanwhile.
    std::lock_guard<std::recursive_mutex> lock(audioLock);

    if (engine.version) {
        for (ModInfo &mod : modList) {
            if (!mod.active)
                continue;
            int32 version = mod.forceVersion ? mod.forceVersion : mod.targetVersion;
            if (version != -1 && version != engine.version) {
                PrintLog(PRINT_NORMAL, "[MOD] Mod %s disabled due to target version mismatch", Printable(mod.id.c_str()).text);
                mod.active = false;
            }
        }
    }

    std::stable_partition(modList.begin(), modList.end(), [](const ModInfo &mod) { return mod.active; });
    for (ModInfo &mod : modList) {
        if (mod.self)
            *mod.self = &mod;
    }
}

std::shared_ptr<ModInfo *> Zelk::ModSelf(ModInfo *mod)
{
    if (!mod)
        return nullptr;
    if (!mod->self)
        mod->self = std::make_shared<ModInfo *>(mod);
    *mod->self = mod;
    return mod->self;
}

void Zelk::LoadModSettings()
{
    customUserFileDir[0] = 0;
    modSettings.redirectSaveRAM = false;
    modSettings.disableGameLogic = false;
    modSettings.forceVersion = 0;
    modSettings.txtScripts = customSettings.txtScripts;

    // Walked from the back so that the earliest mod in load order is the last to write, and wins.
    for (int32 m = (int32)modList.size() - 1; m >= 0; --m) {
        const ModInfo &mod = modList[m];
        if (!mod.active)
            continue;

        if (mod.redirectSaveRAM) {
            int32 length = SKU::userFileDir[0]
                               ? snprintf(customUserFileDir, sizeof(customUserFileDir), "%smods/%s/", SKU::userFileDir, mod.folder.c_str())
                               : snprintf(customUserFileDir, sizeof(customUserFileDir), "mods/%s/", mod.folder.c_str());
            // A cut-off path would name some other folder: the saves stay in the user folder instead.
            if (length < 0 || length >= (int32)sizeof(customUserFileDir)) {
                PrintLog(PRINT_NORMAL, "[MOD] Save folder of mod %s is too long, save data is not redirected", Printable(mod.id.c_str()).text);
                customUserFileDir[0] = 0;
            }
        }

        modSettings.redirectSaveRAM |= mod.redirectSaveRAM;
        modSettings.disableGameLogic |= mod.disableGameLogic;
        modSettings.txtScripts |= mod.txtScripts;
        if (mod.forceVersion)
            modSettings.forceVersion = mod.forceVersion;
    }

    // The achievement flags belong to the save folder just chosen.
    SKU::FollowAchievementsFolder();
}

// ---------------------------------------------------------------------------------------------
// modconfig.ini

// A folder name that reads back as the same key: no character that ends the key early, starts a new
// line or makes the line a section or a comment, and no white space the parser would strip.
static bool FolderNameFitsModConfig(const std::string &folder)
{
    if (!IsPlainModFolderName(folder) || folder.find_first_of("=\n\r[") != std::string::npos)
        return false;
    if (folder[0] == ';' || folder[0] == '#')
        return false;
    return !isspace((unsigned char)folder.front()) && !isspace((unsigned char)folder.back());
}

void Zelk::SaveMods()
{
    ModInfo *storedMod = currentMod;

    SortMods();
    PrintLog(PRINT_NORMAL, "[MOD] Saving mods...");

    std::string modsPath = ModsFolderPath();
    std::error_code error;
    if (modsPath.empty() || !std::filesystem::is_directory(modsPath, error)) {
        currentMod = storedMod;
        return;
    }

    std::string text = "[Mods]\n";
    for (ModInfo &mod : modList) {
        currentMod = &mod;
        SaveSettings();
        if (!FolderNameFitsModConfig(mod.folder)) {
            PrintLog(PRINT_NORMAL, "[MOD] Mod folder \"%s\" cannot be stored in modconfig.ini, skipped", mod.folder.c_str());
            continue;
        }
        text += mod.folder + "=" + (mod.active ? "y" : "n") + "\n";
    }

    // The user's own file is kept beside the new one when it could not be read.
    std::string configPath = modsPath + "/modconfig.ini";
    if (KeepUnparsableIni(configPath, modsPath))
        WriteFileSafely(configPath.c_str(), text.data(), text.size(), modsPath.c_str());

    currentMod = storedMod;
}

// ---------------------------------------------------------------------------------------------
// Rescans, unloading and applying a new selection

void Zelk::RefreshModFolders(bool onlyGameConfig, bool showProgress)
{
    // The music loader reads the file maps through the data-file layer while it runs; holding the audio
    // lock waits for it and keeps it from starting while the maps are rebuilt.
    LockAudioDevice();
    SortMods();
    BeginModProgressRun();
    for (ModInfo &mod : modList) {
        if (!mod.active)
            break;
        ScanModFolder(&mod, onlyGameConfig ? MOD_GAMECONFIG_PATH : nullptr, true, showProgress);
    }
    EndModProgressRun();
    UnlockAudioDevice();
}

// Runs a mod's unload entry. One that throws is logged and passed over, as a throwing link entry is:
// the other mods are still unloaded, and a reload or the shut-down goes on with what is not saved yet.
static void CallUnloadMod(const ModInfo &mod)
{
    std::string id = mod.id;
    try {
        mod.unloadMod();
    }
    catch (const std::exception &error) {
        PrintLog(PRINT_NORMAL, "[MOD] ERROR: UnloadMod of mod %s threw an exception: %s", Printable(id.c_str()).text, error.what());
    }
    catch (...) {
        PrintLog(PRINT_NORMAL, "[MOD] ERROR: UnloadMod of mod %s threw an exception: not a standard exception", Printable(id.c_str()).text);
    }
}

// Every unloading of the mods goes through here, the shut-down's and the main loop's reload alike, in
// one order: the unload entries, then the pools, then the libraries.
void Zelk::UnloadMods()
{
    LockAudioDevice();

    for (ModInfo &mod : modList) {
        if (mod.unloadMod)
            CallUnloadMod(mod);
    }

    // The pools are emptied after the mods' unload entries, which may still read their blocks, and
    // before their libraries close: emptying a pool frees the asset slots that point into it, and letting
    // go of a block reads every owner of its pool, a mod's own variables among them. Under the audio
    // lock: the music pool holds the stream a channel may be playing, and the loader allocates from it.
    // Emptying a pool drops its handles too, so no old owner aliases a new block.
    ClearStorage(DATASET_STG);
    DefragmentAndGarbageCollectStorage(DATASET_MUS);
    ClearStorage(DATASET_SFX);
    ClearStorage(DATASET_STR);
    ClearStorage(DATASET_TMP);

    // The classes' static records went with the stage pool. Their handles lie in game logic and in the
    // mods' libraries: they are cleared while every library is still open, so that a scene load gives
    // each class a new record, and the class table lets go of them, so that nothing reaches through a
    // handle of a library closed below.
    for (ObjectClass &objectClass : objectClassList) {
        if (objectClass.staticVars)
            *objectClass.staticVars = nullptr;
        objectClass.staticVars = nullptr;
    }

    for (ModInfo &mod : modList) {
        for (void *handle : mod.modLogicHandles) {
            if (handle)
                Link::Close(handle);
        }
        mod.modLogicHandles.clear();
        if (mod.self)
            *mod.self = nullptr;
    }
    modList.clear();
    currentMod = nullptr;

    for (int32 c = 0; c < MODCB_MAX; ++c) modCallbackList[c].clear();
    stateHookList.clear();
    objectHookList.clear();
    // No class entry may keep pointing at a parent copy that goes now.
    for (int32 c = 0; c < OBJECT_COUNT; ++c) objectClassList[c].inherited = nullptr;
    allocatedInherits.clear();
    // The mods' links register their achievements again.
    ReleaseLaterAchievements();

    if (devHooks.clearLegacyModObjects)
        devHooks.clearLegacyModObjects();

    memset(modSettings.playerNames, 0, sizeof(modSettings.playerNames));
    modSettings.playerCount = 0;
    modSettings.forceVersion = 0;
    modSettings.activeMod = -1;
    customUserFileDir[0] = 0;

    UnlockAudioDevice();

    SKU::ClearAllUserDBs();
}

void Zelk::ApplyModChanges()
{
    LockAudioDevice();

    // The sound-effect pool is emptied, with the effects in it and the channels playing them; the
    // configuration loader below loads the game's sound effects again.
    ClearStorage(DATASET_SFX);

    SortMods();
    for (ModInfo &mod : modList) {
        if (!mod.active)
            break;
        ScanModFolder(&mod, MOD_GAMECONFIG_PATH, true, true);
    }

    LoadModSettings();
    // The generation the game and the active mods make now, and its game configuration.
    if (devHooks.reloadGameConfig)
        devHooks.reloadGameConfig();

    RenderDevice::SetWindowTitle(gameVerInfo.title);

    UnlockAudioDevice();
}

// ---------------------------------------------------------------------------------------------

std::string Zelk::trim(const std::string &text)
{
    const char *space = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}
