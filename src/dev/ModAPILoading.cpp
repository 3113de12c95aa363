// Loading one mod: mod.ini with its defaults and generation rules, and the mod's logic libraries.
#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "core/EngineState.hpp"
#include "core/FileAccess.hpp"
#include "core/LinkLibrary.hpp"
#include "core/Log.hpp"
#include "dev/ModAPI.hpp"
#include "dev/ModAPILocal.hpp"

using namespace Zelk;

// Loads one mod into its ModInfo record. LoadMod resets the record, reads mod.ini, and lets the
// version rules decide whether the mod fits the running engine. An active mod then gets its file
// map, its logic libraries and its settings, in that order, and a failing library stops the load
// before the settings. LoadModLogic only records link functions and handles in the record; it does
// not call the mod's code through them.
std::vector<std::string> Zelk::SplitModList(const std::string &list)
{
    std::vector<std::string> entries;
    size_t start = 0;
    // For "A, B," the first pass takes "A" and moves start to 2, the second takes " B", trims it
    // and moves start to 5, the length, so the final comma ends the loop. An empty list gives no
    // entries, and LoadModLogic then succeeds with nothing opened.
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        // The last entry has no comma after it, so the end of the text stands in for one; start
        // then passes the end and the loop stops.
        if (comma == std::string::npos)
            comma = list.size();
        entries.push_back(trim(list.substr(start, comma - start)));
        start = comma + 1;
    }
    return entries;
}

// The result is null only if the fallback is, so callers that pass a literal can assign it
// straight to a std::string.
static const char *IniText(const IniDictionary *ini, const char *key, const char *fallback)
{
    const char *text = iniparser_getstring(ini, key, fallback);
    return text ? text : fallback;
}

// Opens every LogicFile entry from the mod's own folder and records what it exports. A library whose
// version record is missing or names another engine is closed again at once: it is never recorded, so
// nothing else would close it.
static bool LoadModLogic(ModInfo *info, const std::string &logicFiles)
{
    for (const std::string &entry : SplitModList(logicFiles)) {
        DrawStatus(("Starting logic " + entry + "...").c_str());

        std::string path = info->path + "/" + entry;
        void *handle = nullptr;
        const char *openError = "the library path leaves the mod folder";
        // An empty entry is refused here too: "A,,B" opens A, then fails the whole load at the gap
        // with the default error text.
        if (IsPathInsideModFolder(entry)) {
            handle = Link::Open(path.c_str(), true);
            openError = Link::GetError();
        }
        if (!handle) {
            PrintLog(PRINT_ERROR, "[MOD] ERROR: Failed to open mod logic file -> %s", openError);
            PrintLog(PRINT_NORMAL, "[MOD] ERROR: Failed to link logic '%s'", Printable(path.c_str()).text);
            return false;
        }

        ModLinkFunction link = (ModLinkFunction)Link::GetSymbol(handle, "LinkModLogic");
        // The error text is copied before the modInfo lookup, which may replace it; it is logged
        // further down, once the version record has been checked.
        std::string linkError = link ? std::string() : Link::GetError();
        const ModVersionInfo *version = (const ModVersionInfo *)Link::GetSymbol(handle, "modInfo");

        if (!version) {
            // The file the loader opened for the entry, which may carry a prefix and an extension the
            // entry leaves out.
            PrintLog(PRINT_NORMAL, "[MOD] ERROR: Failed to find modInfo in '%s'", Printable(Link::GetPath(handle)).text);
            Link::Close(handle);
            return false;
        }
        if (version->engineVer != targetModVersion.engineVer) {
            PrintLog(PRINT_NORMAL, "[MOD] ERROR: Logic file '%s' engineVer %d does not match expected engineVer of %d", Printable(path.c_str()).text,
                     version->engineVer, targetModVersion.engineVer);
            Link::Close(handle);
            return false;
        }
        // Unlike engineVer, a differing modLoaderVer is only logged and the library is still used.
        if (version->modLoaderVer != targetModVersion.modLoaderVer) {
            PrintLog(PRINT_NORMAL, "[MOD] ERROR: Logic file '%s' modLoaderVer  %d does not match expected modLoaderVer of %d",
                     Printable(path.c_str()).text, version->modLoaderVer, targetModVersion.modLoaderVer);
        }

        if (link)
            info->linkModLogic.push_back(link);
        else
            PrintLog(PRINT_ERROR, "[MOD] ERROR: Failed to find 'LinkModLogic' -> %s", linkError.c_str());

        info->unloadMod = (ModUnloadFunction)Link::GetSymbol(handle, "UnloadMod");
        // The handle is recorded before a missing LinkModLogic fails the load, so the library
        // stays reachable through the mod's record.
        info->modLogicHandles.push_back(handle);

        if (!link) {
            PrintLog(PRINT_NORMAL, "[MOD] ERROR: Failed to link logic '%s'", Printable(path.c_str()).text);
            return false;
        }
    }
    return true;
}

bool Zelk::LoadMod(ModInfo *info, const std::string &modsPath, const std::string &folder, bool active, bool versionOnly)
{
    if (!info)
        return false;

    PrintLog(PRINT_NORMAL, "[MOD] Trying to load mod %s...", folder.c_str());

    // Cleared before the folder is checked, so a refused folder leaves an inactive record without
    // the id, texts or file map of an earlier load.
    info->fileMap.clear();
    info->excludedFiles.clear();
    info->id.clear();
    info->name.clear();
    info->desc.clear();
    info->author.clear();
    info->version.clear();
    info->active = false;
    info->redirectSaveRAM = false;
    info->disableGameLogic = false;

    std::string modPath = modsPath + "/" + folder;
    std::string iniPath = modPath + "/mod.ini";
    // The name check comes first, so a folder name that is not one plain part never reaches the
    // file system.
    if (!IsPlainModFolderName(folder) || !IsRegularFile(iniPath.c_str()))
        return false;

    DrawModLoadingBox("Loading mod", (folder + "...").c_str());
    DrawStatus("Parsing INI...");

    bool unparsable = false;
    // A null dictionary does not stop the load: the iniparser getters below hand back their
    // fallbacks, so the mod is named after its folder and targets version 5.
    IniDictionary *ini = LoadModIni(iniPath, &unparsable);
    if (!ini)
        PrintLog(PRINT_NORMAL, "[MOD] %s could not be parsed; the mod takes its defaults", iniPath.c_str());

    // Set before any scan, because ScanModFolder looks below this path and cuts its length off
    // each file to make the map key.
    info->path = modPath;
    info->folder = folder;
    // An empty ModID names no mod: the folder name stands in, as for a missing key.
    info->id = IniText(ini, ":ModID", "");
    if (info->id.empty())
        info->id = folder;
    info->active = active;
    info->name = IniText(ini, ":Name", "Unnamed Mod");
    info->desc = IniText(ini, ":Description", "");
    info->author = IniText(ini, ":Author", "Unknown Author");
    info->version = IniText(ini, ":Version", "1.0.0");
    info->redirectSaveRAM = iniparser_getboolean(ini, ":RedirectSaveRAM", false) != 0;
    info->disableGameLogic = iniparser_getboolean(ini, ":DisableGameLogic", false) != 0;
    info->forceVersion = iniparser_getint(ini, ":ForceVersion", 0);

    bool fits = true;
    // A non-zero ForceVersion becomes the target without being compared with the running engine.
    if (info->forceVersion) {
        info->targetVersion = info->forceVersion;
    }
    else {
        info->targetVersion = iniparser_getint(ini, ":TargetVersion", 5);
        // A target of -1 fits every engine, and an engine version of 0 skips the check. A mod
        // without TargetVersion counts as 5, so an engine at version 4 turns it down.
        if (info->targetVersion != -1 && engine.version) {
            if (info->targetVersion < ENGINE_V3 || info->targetVersion > ENGINE_V5) {
                PrintLog(PRINT_NORMAL, "[MOD] Invalid target version. Should be 3, 4, or 5");
                fits = false;
            }
            else if (info->targetVersion != engine.version) {
                // The mod stays in the list, switched off: its files, logic and settings are not loaded.
                PrintLog(PRINT_NORMAL, "[MOD] Target version %d of mod %s does not match current engine version %d: the mod is not loaded",
                         info->targetVersion, Printable(info->id.c_str()).text, (int32)engine.version);
                fits = false;
            }
        }
    }

    std::string logicFiles, configFiles;
    if (fits) {
        info->txtScripts = iniparser_getboolean(ini, ":TxtScripts", false) != 0;
        logicFiles = IniText(ini, ":LogicFile", "");
        configFiles = IniText(ini, ":ConfigFile", "");
    }
    // The texts were copied into strings above, so the dictionary can go before either return.
    iniparser_freedict(ini);
    if (!fits)
        return false;

    // A switched-off mod succeeds with its description alone, without a scan or any library
    // opened.
    if (!active)
        return true;

    DrawStatus("Scanning mod folder...");
    // This pass maps just the game configuration file. The scan's result is ignored, so a mod that
    // does not carry the file still succeeds.
    if (versionOnly) {
        ScanModFolder(info, MOD_GAMECONFIG_PATH, true, true);
        return true;
    }

    ScanModFolder(info, nullptr, true, true);
    if (!LoadModLogic(info, logicFiles))
        return false;
    LoadModSettingsFiles(info, configFiles);
    return true;
}
