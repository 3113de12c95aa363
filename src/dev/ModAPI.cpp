#include "Zelk.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "User/UserDB.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include <sys/stat.h>

using namespace Zelk;

std::vector<ModInfo> Zelk::modList;
ModInfo *Zelk::currentMod = nullptr;
ModSettings Zelk::modSettings;
char Zelk::customUserFileDir[0x100];
std::vector<ModCallbackSTD> Zelk::modCallbackList[MODCB_MAX];
std::vector<ObjectHook> Zelk::objectHookList;
std::map<int32, int32> Zelk::superLevels;
int32 Zelk::inheritLevel = 0;
bool32 Zelk::modConfigUnparsed = false;
void *Zelk::modFunctionTable[MODTABLE_COUNT];

static const char *const gameConfigPath = "Data/Game/GameConfig.bin";

// ---------------------------------------------------------------------------------------------
// Start and reload

void Zelk::InitModAPI(bool32 getVersion)
{
    // The mod function table is left with every slot null: no mod services are offered and no mod
    // logic is linked.

    superLevels.clear();
    inheritLevel = 0;

    LoadMods(false, getVersion);
}

void Zelk::LoadMods(bool newOnly, bool versionOnly)
{
    if (!newOnly) {
        UnloadMods();

        // The configuration readers load the global sound effects again, so the old ones go, and no
        // channel may go on playing a sample from them. A loading stream belongs to the music loader.
        if (AudioDeviceBase::initializedAudioChannels) {
            LockAudioDevice();
            for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
                if (channels[c].state != CHANNEL_LOADING_STREAM)
                    channels[c].state = CHANNEL_IDLE;
            }
            ClearGlobalSfx();
            UnlockAudioDevice();
        }
    }

    // The mods folder ("modconfig.ini" and each mod's "mod.ini") is not read: the list stays as it is
    // (empty after the unload above).
    (void)versionOnly;

    SortMods();
    LoadModSettings();
}

// ---------------------------------------------------------------------------------------------
// Load order and combined settings

void Zelk::SortMods()
{
    if (engine.version) {
        for (ModInfo &mod : modList) {
            if (!mod.active)
                continue;
            int32 version = mod.forceVersion ? mod.forceVersion : mod.targetVersion;
            if (version != -1 && version != engine.version) {
                PrintLog(PRINT_NORMAL, "[MOD] Mod %s disabled due to target version mismatch", mod.id.c_str());
                mod.active = false;
            }
        }
    }

    std::stable_partition(modList.begin(), modList.end(), [](const ModInfo &mod) { return mod.active; });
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
                PrintLog(PRINT_NORMAL, "[MOD] Save folder of mod %s is too long, save data is not redirected", mod.id.c_str());
                customUserFileDir[0] = 0;
            }
        }

        modSettings.redirectSaveRAM |= mod.redirectSaveRAM;
        modSettings.disableGameLogic |= mod.disableGameLogic;
        modSettings.txtScripts |= mod.txtScripts;
        if (mod.forceVersion)
            modSettings.forceVersion = mod.forceVersion;
    }
}

// ---------------------------------------------------------------------------------------------
// modconfig.ini

// Characters that would end the key early, start a new line or read as a section header when the file
// is read back.
static bool FolderNameFitsModConfig(const std::string &folder)
{
    return !folder.empty() && folder.find_first_of("=\n\r[") == std::string::npos;
}

void Zelk::SaveSettings()
{
    // A stand-in: a mod's own settings file ("modSettings.ini") is not written.
}

void Zelk::SaveMods()
{
    ModInfo *storedMod = currentMod;

    SortMods();
    PrintLog(PRINT_NORMAL, "[MOD] Saving mods...");

    char modsFolder[0x100];
    int32 length = snprintf(modsFolder, sizeof(modsFolder), "%smods/", SKU::userFileDir);
    std::error_code error;
    if (length < 0 || length >= (int32)sizeof(modsFolder) || !std::filesystem::is_directory(modsFolder, error)) {
        currentMod = storedMod;
        return;
    }

    std::string configPath = std::string(modsFolder) + "modconfig.ini";

    // The user's own file could not be read: it is kept beside the new one rather than lost.
    if (modConfigUnparsed) {
        std::string backupPath = configPath + ".bak";
        if (std::filesystem::exists(configPath, error))
            std::filesystem::copy_file(configPath, backupPath, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            PrintLog(PRINT_NORMAL, "[MOD] Could not keep %s as %s, it is left unchanged", configPath.c_str(), backupPath.c_str());
            currentMod = storedMod;
            return;
        }
        modConfigUnparsed = false;
    }

    FILE *file = fopen(configPath.c_str(), "w");
    if (!file) {
        PrintLog(PRINT_NORMAL, "[MOD] Could not write %s", configPath.c_str());
        currentMod = storedMod;
        return;
    }

    fputs("[Mods]\n", file);
    for (ModInfo &mod : modList) {
        currentMod = &mod;
        SaveSettings();
        if (!FolderNameFitsModConfig(mod.folder)) {
            PrintLog(PRINT_NORMAL, "[MOD] Mod folder \"%s\" cannot be stored in modconfig.ini, skipped", mod.folder.c_str());
            continue;
        }
        fprintf(file, "%s=%c\n", mod.folder.c_str(), mod.active ? 'y' : 'n');
    }
    fclose(file);

    currentMod = storedMod;
}

// ---------------------------------------------------------------------------------------------
// Mod folders

// A game path as a file-map key: "\" becomes "/", ASCII letters lower case, no leading "/".
static std::string FileMapKey(const std::string &path)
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

// Collects every file below `folder` in listing order, following symbolic links. A directory reached
// a second time (a link back up the tree) is not listed again, so a link loop cannot hold the scan.
static void CollectModFiles(const std::filesystem::path &folder, std::vector<std::filesystem::path> &files,
                            std::set<std::pair<dev_t, ino_t>> &visited)
{
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !visited.insert({ info.st_dev, info.st_ino }).second)
        return;

    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    while (!error && it != end) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            CollectModFiles(it->path(), files, visited);
        else
            files.push_back(it->path());
        it.increment(error);
    }
    if (error)
        PrintLog(PRINT_ERROR, "Mod File Scanning Error: %s", error.message().c_str());
}

bool Zelk::ScanModFolder(ModInfo *mod, const char *file, bool countCaption, bool showProgress)
{
    if (!mod)
        return false;

    // Scans draw no progress box: both flags are ignored.
    (void)countCaption;
    (void)showProgress;

    std::error_code error;
    if (file) {
        std::string key = FileMapKey(file);
        std::string fullPath = mod->path + "/" + key;
        if (!std::filesystem::exists(fullPath, error))
            return false;
        mod->fileMap.insert({ key, fullPath });
        return true;
    }

    mod->fileMap.clear();
    if (!std::filesystem::is_directory(mod->path, error))
        return true;

    std::vector<std::filesystem::path> files;
    std::set<std::pair<dev_t, ino_t>> visited;
    CollectModFiles(mod->path, files, visited);

    for (const std::filesystem::path &path : files) {
        std::string fullPath = path.string();
        if (fullPath.size() <= mod->path.size() + 1)
            continue;
        mod->fileMap.insert({ FileMapKey(fullPath.substr(mod->path.size() + 1)), fullPath });
    }
    return true;
}

void Zelk::RefreshModFolders(bool onlyGameConfig, bool showProgress)
{
    // The music loader reads the file maps through the data-file layer while it runs; holding the audio
    // lock waits for it and keeps it from starting while the maps are rebuilt.
    LockAudioDevice();
    SortMods();
    for (ModInfo &mod : modList) {
        if (!mod.active)
            break;
        ScanModFolder(&mod, onlyGameConfig ? gameConfigPath : nullptr, true, showProgress);
    }
    UnlockAudioDevice();
}

// ---------------------------------------------------------------------------------------------
// Unloading and applying a new selection

void Zelk::UnloadMods()
{
    LockAudioDevice();

    for (ModInfo &mod : modList) {
        if (mod.unloadMod)
            mod.unloadMod();
        for (void *handle : mod.modLogicHandles) {
            if (handle)
                Link::Close(handle);
        }
        mod.modLogicHandles.clear();
    }
    modList.clear();
    currentMod = nullptr;

    for (int32 c = 0; c < MODCB_MAX; ++c) modCallbackList[c].clear();
    objectHookList.clear();

    memset(Legacy::modTypeNames, 0, sizeof(Legacy::modTypeNames));
    Legacy::modObjCount = 0;
    memset(Legacy::modScriptFlags, 0, sizeof(Legacy::modScriptFlags));

    memset(modSettings.playerNames, 0, sizeof(modSettings.playerNames));
    modSettings.playerCount = 0;
    modSettings.forceVersion = 0;
    modSettings.activeMod = -1;
    customUserFileDir[0] = 0;

    // Under the audio lock: the music pool holds the stream a channel may be playing, and the loader
    // allocates from it.
    ClearStorage(DATASET_STG);
    DefragmentAndGarbageCollectStorage(DATASET_MUS);
    ClearStorage(DATASET_SFX);
    ClearStorage(DATASET_STR);
    ClearStorage(DATASET_TMP);

    UnlockAudioDevice();

    SKU::ClearAllUserDBs();
}

void Zelk::ApplyModChanges()
{
    LockAudioDevice();

    uint8 activeCategory = sceneInfo.activeCategory;
    uint16 listPos = sceneInfo.listPos;

    // The sound-effect pool is emptied: no channel may go on reading a sample from it and no slot may
    // keep pointing into it. The configuration loader below loads the game's sound effects again.
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if ((channels[c].state & ~CHANNEL_PAUSED) == CHANNEL_SFX)
            channels[c].state = CHANNEL_IDLE;
    }
    ClearGlobalSfx();
    ClearStageSfx();
    ClearStorage(DATASET_SFX);

    SortMods();
    for (ModInfo &mod : modList) {
        if (!mod.active)
            break;
        ScanModFolder(&mod, gameConfigPath, true, true);
    }

    LoadModSettings();
    uint8 runningVersion = engine.version;
    engine.version = 0;
    DetectEngineVersion();
    if (!engine.version) {
        // Without an open menu there is no remembered generation: the running one stays.
        engine.version = devMenu.startingVersion ? devMenu.startingVersion : runningVersion;
    }

    switch (engine.version) {
        case 4:
            Legacy::v4::LoadGameConfig(gameConfigPath);
            sceneInfo.state = STATE_NONE;
            snprintf(gameVerInfo.version, sizeof(gameVerInfo.version), "%s", "Legacy v4 Mode");
            Legacy::gameMode = 0;
            break;

        case 3:
            Legacy::v3::LoadGameConfig(gameConfigPath);
            sceneInfo.state = STATE_NONE;
            snprintf(gameVerInfo.version, sizeof(gameVerInfo.version), "%s", "Legacy v3 Mode");
            Legacy::gameMode = 0;
            break;

        case 5:
            globalVarsInitCB = nullptr;
            // The current generation's game configuration is not read again here: the scene list
            // stays as it is, and the developer menu opens.
            sceneInfo.state = STATE_DEVMENU;
            Legacy::gameMode = 1;
            break;

        default: break;
    }

    if (engine.version == devMenu.startingVersion) {
        sceneInfo.activeCategory = activeCategory;
        sceneInfo.listPos = listPos;
    }

    RenderDevice::SetWindowTitle(gameVerInfo.title);

    UnlockAudioDevice();
}

// ---------------------------------------------------------------------------------------------
// Callbacks

void Zelk::AddModCallback(int32 callbackID, ModCallback callback)
{
    if ((uint32)callbackID >= MODCB_MAX || !callback)
        return;
    modCallbackList[callbackID].push_back(callback);
}

void Zelk::AddModCallback_STD(int32 callbackID, ModCallbackSTD callback)
{
    if ((uint32)callbackID >= MODCB_MAX || !callback)
        return;
    modCallbackList[callbackID].push_back(std::move(callback));
}

void Zelk::RunModCallbacks(int32 callbackID, void *data)
{
    if ((uint32)callbackID >= MODCB_MAX)
        return;

    // The list as it stood when the run began. A callback may register another one, which can move
    // the list's storage, so each entry is copied before it is called.
    std::vector<ModCallbackSTD> &list = modCallbackList[callbackID];
    size_t count = list.size();
    for (size_t i = 0; i < count && i < list.size(); ++i) {
        ModCallbackSTD callback = list[i];
        if (callback)
            callback(data);
    }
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
