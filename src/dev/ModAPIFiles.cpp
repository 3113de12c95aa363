// Mod file redirection: the file maps of the mod folders, their progress drawing, and the exclusions
// and reloads mods ask for.
#include "audio/Audio.hpp"
#include "core/CoreHooks.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "dev/ModAPILocal.hpp"
#include "graphics/Drawing.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include <sys/stat.h>

using namespace Zelk;
namespace fs = std::filesystem;

// The data-file layer lower-cases game paths into 256 bytes: a longer key could never be asked for.
#define MOD_KEY_LIMIT (0xFF)

// Redraws of the progress area: one per this many files while counting.
#define MOD_COUNT_STEP (200)

namespace
{

struct ScanProgress {
    bool show;
    int32 centerX;
    int32 centerY;
};

void DrawProgressArea(const ScanProgress &progress, uint32 colour)
{
    DrawRectangle(progress.centerX - 112, progress.centerY + 16, 224, 16, colour, 0xFF, INK_NONE, true);
}

void DrawProgressText(const ScanProgress &progress, const char *text)
{
    DrawProgressArea(progress, 0x000000);
    DrawDevString(text, progress.centerX, progress.centerY + 20, MODTEXT_CENTRED, MODTEXT_COLOUR);
    PresentModProgress();
}

struct ScanState {
    ScanProgress progress;
    std::string root;                                 // the mod folder with every link resolved
    std::vector<std::string> files;                   // full paths, in listing order
    std::set<std::pair<dev_t, ino_t>> visitedFolders; // a folder reached again (a link cycle) is skipped
};

// The path with every link resolved; empty when it cannot be resolved.
std::string ResolvedPath(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Whether the resolved path `path` is the resolved folder `root` or lies below it.
bool LiesBelow(const std::string &path, const std::string &root)
{
    if (path.empty() || root.empty())
        return false;
    if (root == "/")
        return true;
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

// A link is followed only when it leads to a place inside the mod's own folder: a link to "/" or to
// the user's home would otherwise make the scan walk, and the mod serve, files that are not the mod's.
bool LinkStaysInMod(const std::string &path, const std::string &root, const ModInfo *mod)
{
    if (LiesBelow(ResolvedPath(path), root))
        return true;
    PrintLog(PRINT_NORMAL, "[MOD] Skipped the link %s of mod %s: it leads outside the mod folder", Printable(path.c_str()).text,
             Printable(mod->id.c_str()).text);
    return false;
}

// Collects the regular files below `folder`, following the symbolic links that stay inside the mod
// folder. The entries of each folder are taken in byte-wise name order, so which of two spellings of
// one path comes first never depends on the file system. A folder is listed once however many links
// lead to it, so a link cycle ends; FIFOs, sockets, devices and broken links are left out, so nothing
// collected can block a read.
void CollectModFiles(const std::string &folder, const ModInfo *mod, ScanState *scan)
{
    // A folder listed a moment ago may be gone (removed while the scan runs): logged, and skipped.
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        PrintLog(PRINT_ERROR, "Mod File Scanning Error: %s: %s", folder.c_str(), strerror(errno));
        return;
    }
    if (!S_ISDIR(info.st_mode) || !scan->visitedFolders.insert({ info.st_dev, info.st_ino }).second)
        return;

    std::vector<std::pair<std::string, bool>> entries; // name, is a folder
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    while (!error && it != end) {
        std::error_code typeError;
        fs::file_status status = it->status(typeError);
        if (!typeError && (fs::is_directory(status) || fs::is_regular_file(status))) {
            std::error_code linkError;
            bool link = it->is_symlink(linkError);
            if (!link || LinkStaysInMod(it->path().string(), scan->root, mod))
                entries.push_back({ it->path().filename().string(), fs::is_directory(status) });
        }
        it.increment(error);
    }
    if (error)
        PrintLog(PRINT_ERROR, "Mod File Scanning Error: %s", error.message().c_str());

    std::sort(entries.begin(), entries.end());
    for (const auto &[name, isFolder] : entries) {
        std::string path = folder + "/" + name;
        if (isFolder) {
            CollectModFiles(path, mod, scan);
            continue;
        }
        scan->files.push_back(std::move(path));
        if (scan->progress.show && scan->files.size() % MOD_COUNT_STEP == 0)
            DrawProgressText(scan->progress, (std::to_string(scan->files.size()) + " files").c_str());
    }
}

void DrawMappingProgress(const ScanProgress &progress, size_t done, size_t count)
{
    DrawProgressArea(progress, 0x000000);
    int32 width = count ? (int32)((uint64)done * 220 / count) : 0;
    DrawRectangle(progress.centerX - 110, progress.centerY + 18, width, 12, 0x00FF00, 0xFF, INK_NONE, true);
    DrawDevString((std::to_string(done) + "/" + std::to_string(count)).c_str(), progress.centerX, progress.centerY + 20,
                  MODTEXT_CENTRED, MODTEXT_COLOUR);
    PresentModProgress();
}

// Lower-cases like the data-file layer does (ASCII letters only, cut at 255 characters).
std::string LowerGamePath(const char *path)
{
    std::string lower(path, strnlen(path, MOD_KEY_LIMIT));
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    }
    return lower;
}

// The mod a mod-table call names: null for a null id; an empty id is the current mod's; otherwise the
// first active mod with exactly that id.
ModInfo *FindActiveMod(const char *id)
{
    if (!id)
        return nullptr;
    std::string wanted = id;
    if (wanted.empty() && currentMod)
        wanted = currentMod->id;
    if (wanted.empty())
        return nullptr;
    for (ModInfo &mod : modList) {
        if (mod.active && mod.id == wanted)
            return &mod;
    }
    return nullptr;
}

} // namespace

bool Zelk::ScanModFolder(ModInfo *mod, const char *file, bool countCaption, bool showProgress)
{
    if (!mod)
        return false;

    if (file) {
        // One file, looked for under its lower-cased path; only a regular file inside the mod's folder.
        std::string key = ModFileMapKey(file);
        if (key.empty() || key.size() > MOD_KEY_LIMIT || !IsPathInsideModFolder(key))
            return false;
        std::string fullPath = mod->path + "/" + key;
        if (!IsRegularFile(fullPath.c_str()))
            return false;
        // A link on the way (the file, or a folder above it) may lead out of the mod folder.
        std::string root = ResolvedPath(mod->path);
        if (!LiesBelow(ResolvedPath(fullPath), root)) {
            PrintLog(PRINT_NORMAL, "[MOD] Skipped the link %s of mod %s: it leads outside the mod folder", Printable(fullPath.c_str()).text,
                     Printable(mod->id.c_str()).text);
            return false;
        }
        mod->fileMap.insert({ key, fullPath });
        return true;
    }

    mod->fileMap.clear();

    ScanProgress progress = { showProgress, currentScreen->center.x, currentScreen->center.y };
    std::error_code error;
    if (!mod->path.empty() && fs::is_directory(mod->path, error)) {
        if (showProgress) {
            currentScreen = &screens[0];
            std::string caption = countCaption ? "Getting count..." : "Scanning " + mod->id + "...";
            DrawProgressText(progress, caption.c_str());
        }

        ScanState scan;
        scan.progress = progress;
        scan.root     = ResolvedPath(mod->path);
        CollectModFiles(mod->path, mod, &scan);

        size_t count = scan.files.size();
        size_t prefix = mod->path.size() + 1;
        uint64 step = 1;
        for (size_t done = 0; done < count; ++done) {
            const std::string &path = scan.files[done];
            std::string key = ModFileMapKey(path.substr(prefix));
            if (!key.empty() && key.size() <= MOD_KEY_LIMIT)
                mod->fileMap.insert({ key, path });

            // One redraw each time another whole percent is done.
            uint64 finished = done + 1;
            if (showProgress && finished > (uint64)count * step / 100) {
                DrawMappingProgress(progress, finished, count);
                while ((uint64)count * step / 100 < finished) ++step;
            }
        }
    }

    if (showProgress && countCaption) {
        DrawProgressArea(progress, MODBOX_COLOUR);
        PresentModProgress();
    }
    return true;
}

int32 Zelk::FindModFile(const char *path, const char *lowerPath, char *found, size_t size, bool32 optional)
{
    // While a configuration pass reads one mod's files, only that mod's own copy is served, so the
    // pass never reads the same game file twice through two mods.
    int32 activeMod = modSettings.activeMod;
    int32 modCount  = (int32)modList.size();
    int32 first     = activeMod == -1 ? 0 : activeMod;
    int32 last      = activeMod == -1 ? modCount - 1 : activeMod;
    if (activeMod != -1 && (activeMod < 0 || activeMod >= modCount)) {
        PrintLog(PRINT_NORMAL, "File not found: %s", path);
        return MODFILE_REFUSED;
    }
    for (int32 m = first; m <= last; ++m) {
        const ModInfo &mod = modList[m];
        if (mod.active) {
            auto mapped = mod.fileMap.find(lowerPath);
            if (mapped != mod.fileMap.end()) {
                bool excluded = std::find(mod.excludedFiles.begin(), mod.excludedFiles.end(), lowerPath) != mod.excludedFiles.end();
                if (!excluded && mapped->second.size() < size) {
                    memcpy(found, mapped->second.c_str(), mapped->second.size() + 1);
                    return MODFILE_FOUND;
                }
                if (excluded)
                    PrintLog(PRINT_NORMAL, "[MOD] Excluded File: %s", path);
            }
        }
        if (activeMod != -1 && !optional)
            PrintLog(PRINT_NORMAL, "[MOD] Failed to find file %s in active mod %s", path, mod.id.c_str());
    }
    if (activeMod != -1)
        return MODFILE_REFUSED;

    // Script text of the legacy generations, read from a plain folder beside the game.
    size_t length = strlen(path);
    if (modSettings.txtScripts && !strncmp(path, "Data/Scripts/", 13) && length >= 3 && !memcmp(path + length - 3, "txt", 3)) {
        snprintf(found, size, "%s", path + 5);
        return MODFILE_FOUND;
    }
    return MODFILE_GAME;
}

// ---------------------------------------------------------------------------------------------
// Exclusions and reloads
//
// Mods call these from their callbacks on the main thread; each holds the audio lock while it changes
// a map, because the music loader reads the maps through the data-file layer.

bool32 Zelk::ExcludeFile(const char *id, const char *path)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    ModInfo *mod = FindActiveMod(id);
    if (!mod || !path)
        return false;
    std::string key = LowerGamePath(path);
    if (std::find(mod->excludedFiles.begin(), mod->excludedFiles.end(), key) != mod->excludedFiles.end())
        return false;
    mod->excludedFiles.push_back(key);
    return true;
}

bool32 Zelk::ExcludeAllFiles(const char *id)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    ModInfo *mod = FindActiveMod(id);
    if (!mod)
        return false;
    for (const auto &entry : mod->fileMap) mod->excludedFiles.push_back(entry.first);
    mod->fileMap.clear();
    return true;
}

bool32 Zelk::ReloadFile(const char *id, const char *path)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    ModInfo *mod = FindActiveMod(id);
    if (!mod || !path)
        return false;
    std::string key = LowerGamePath(path);
    auto excluded = std::remove(mod->excludedFiles.begin(), mod->excludedFiles.end(), key);
    if (excluded == mod->excludedFiles.end()) {
        ScanModFolder(mod, path, false, true);
        return true;
    }
    mod->excludedFiles.erase(excluded, mod->excludedFiles.end());
    return true;
}

bool32 Zelk::ReloadAllFiles(const char *id)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    ModInfo *mod = FindActiveMod(id);
    if (!mod)
        return false;
    mod->excludedFiles.clear();
    ScanModFolder(mod, nullptr, false, true);
    return true;
}
