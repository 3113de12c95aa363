#pragma once

#include "Zelk.hpp"
// Mods: the mod list and its load order, loading one mod (mod.ini and its logic libraries), the file
// maps that let a mod's files stand in for the game's, each mod's settings and configuration files,
// the combined mod settings, mod callbacks and the mod function table.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zelk
{

struct EngineInfo;
struct ObjectClass;
struct Object;

// ---------------------------------------------------------------------------------------------
// Records

// A mod's extra static-variable block for one class: allocated under `name` (the mod's id, "_", the
// class name) with `size` bytes, its address stored through `staticVars`.
struct ModSVInfo {
    std::string name;
    Object **staticVars = nullptr;
    uint32 size = 0;
};

// A function published by name, by a mod or by game logic.
struct ModPublicFunctionInfo {
    std::string name;
    void *ptr = nullptr;
};

// The link entry of a mod logic library: registers the mod's objects, hooks and callbacks.
typedef bool (*ModLinkFunction)(EngineInfo *info, const char *modID);
// The optional unload entry of a mod logic library.
typedef void (*ModUnloadFunction)();

// Category to (key to value), all text, ordered byte-wise so the uncategorised group "" comes first.
typedef std::map<std::string, std::map<std::string, std::string>> ModTable;

// One mod. A value type: the list copies and moves whole records when it grows or is sorted.
struct ModInfo {
    std::string path;    // the mods folder path, "/", the folder name
    std::string id;      // "ModID" of mod.ini (the folder name when absent); empty while no mod.ini was read
    std::string name;    // "Name", default "Unnamed Mod"
    std::string desc;    // "Description", default empty
    std::string author;  // "Author", default "Unknown Author"
    std::string version; // "Version", default "1.0.0"
    std::string folder;  // the folder name as found on disk: the key in modconfig.ini
    bool active = false;
    bool redirectSaveRAM = false;  // user files go to the mod's folder
    bool disableGameLogic = false; // the game's own logic library is not linked
    bool txtScripts = false;       // legacy games compile their script text
    int32 targetVersion = -1;      // generation the mod is made for (3, 4, 5; -1 any)
    int32 forceVersion = 0;        // generation the mod forces (0 none)
    // Lower-cased game path ("data/sprites/player.bin") to the file to open.
    std::map<std::string, std::string> fileMap;
    // Lower-cased game paths the data-file layer must not take from this mod.
    std::vector<std::string> excludedFiles;
    std::vector<ModPublicFunctionInfo> functionList;
    std::vector<void *> modLogicHandles;
    std::vector<std::function<bool(EngineInfo *, const char *)>> linkModLogic;
    void (*unloadMod)() = nullptr; // the UnloadMod entry of the last logic library opened
    ModTable settings;             // modSettings.ini: values the mod may change
    ModTable config;               // the read-only configuration files and their cache
    std::map<const ObjectClass *, ModSVInfo> staticVars;
};

// The settings combined over the active mods, and the legacy player list.
struct ModSettings {
    int32 activeMod = -1; // first mod whose file map the data-file layer consults; -1 from the first
    bool32 redirectSaveRAM = 0;
    bool32 disableGameLogic = 0;
    int32 forceVersion = 0;
    bool32 txtScripts = 0;
    char playerNames[0x10][0x20] = {};
    int32 playerCount = 0;
};

// The version record a mod logic library exports as "modInfo", and the one the engine expects.
struct ModVersionInfo {
    uint8 engineVer;
    uint8 gameVer;
    uint8 modLoaderVer;
};
static_assert(sizeof(ModVersionInfo) == 3);

// Mod callback ids and the data each passes. The short MODCB_ names are the ones the engine's own
// firing points use; both name the same ids.
enum ModCallbackEvent {
    MODEVENT_ENGINE_STARTED = 0, // null: end of InitEngine
    MODEVENT_STATIC_LOADED = 1,  // the class's ObjectClass record
    MODEVENT_STAGE_LOADED = 2,   // null: after every class's stage-load callback
    MODEVENT_UPDATE = 3,         // the processing mode as a number: 1 normal, 2 paused, 3 frozen
    MODEVENT_LATE_UPDATE = 4,
    MODEVENT_STATIC_UPDATE = 5,
    MODEVENT_DRAW_GROUP = 6,     // the draw-group number
    MODEVENT_SCENE_LOADING = 7,  // null
    MODEVENT_SHADER_LOAD = 8,    // null: mods add their own screen shaders
    MODEVENT_MEDIA_SKIP = 9,     // the current skip callback
    MODEVENT_LAYER_SCANLINE = 10, // the layer's scanline callback
    MODEVENT_MAX = 11,

    MODCB_GAMESTART = MODEVENT_ENGINE_STARTED,
    MODCB_STATICLOADED = MODEVENT_STATIC_LOADED,
    MODCB_STAGELOADED = MODEVENT_STAGE_LOADED,
    MODCB_UPDATE = MODEVENT_UPDATE,
    MODCB_LATEUPDATE = MODEVENT_LATE_UPDATE,
    MODCB_STATICUPDATE = MODEVENT_STATIC_UPDATE,
    MODCB_DRAWGROUP = MODEVENT_DRAW_GROUP,
    MODCB_SCENEFOLDERLOAD = MODEVENT_SCENE_LOADING,
    MODCB_SHADERS = MODEVENT_SHADER_LOAD,
    MODCB_VIDEOFRAME = MODEVENT_MEDIA_SKIP,
    MODCB_SCANLINE = MODEVENT_LAYER_SCANLINE,
    MODCB_MAX = MODEVENT_MAX,
};

// Which inherited class event Super runs; any other value runs none.
enum ModSuper {
    SUPER_UPDATE = 0,
    SUPER_LATEUPDATE = 1,
    SUPER_STATICUPDATE = 2,
    SUPER_DRAW = 3,
    SUPER_CREATE = 4,
    SUPER_STAGELOAD = 5,
    SUPER_EDITORLOAD = 6,
    SUPER_EDITORDRAW = 7,
    SUPER_SERIALIZE = 8,
};

typedef void (*ModCallback)(void *data);
// A callback list entry: a plain function or a callable object copied into the list.
typedef std::function<void(void *data)> ModCallbackSTD;

// A request for the static record of a class by name (MD5 of the name).
struct ObjectHook {
    uint32 hash[4];
    Object **staticVars;
};

// A hook on a state function: a priority hook runs before the state and can stop it, an after-hook
// runs after it with the skip value.
struct StateHook {
    void (*state)() = nullptr;
    bool32 (*hook)(bool32 skippedState) = nullptr;
    bool32 priority = false;
};

// ---------------------------------------------------------------------------------------------
// Globals

extern std::vector<ModInfo> modList;
extern ModInfo *currentMod;
extern ModSettings modSettings;
extern char customUserFileDir[0x100];
extern const ModVersionInfo targetModVersion;
extern std::vector<ModCallbackSTD> modCallbackList[MODCB_MAX];
extern std::vector<StateHook> stateHookList;
extern std::vector<ObjectHook> objectHookList;
// Parent copies of replaced or inherited classes, owned here until UnloadMods.
extern std::vector<std::unique_ptr<ObjectClass>> allocatedInherits;
extern std::vector<ModPublicFunctionInfo> gamePublicFuncs;
extern std::map<int32, int32> superLevels;
extern int32 inheritLevel;

#define MODTABLE_COUNT (75)
extern void *modFunctionTable[MODTABLE_COUNT];

// The game configuration file every generation starts from; the version-only pass maps only it.
#define MOD_GAMECONFIG_PATH "Data/Game/GameConfig.bin"

// ---------------------------------------------------------------------------------------------
// The list, load order and lifecycle

// Fills the mod function table, resets the inherit levels and loads every mod afresh (the version-only
// pass with getVersion set: mod.ini and the game configuration file of each active mod only).
void InitModAPI(bool32 getVersion);
// Builds modList from "modconfig.ini" (in its order) and the other folders of the mods folder (inactive,
// in name order). With newOnly the loaded mods stay and only folders not yet listed are added.
void LoadMods(bool newOnly, bool versionOnly);
// Disables active mods made for another generation, then orders the list active-first (stable).
void SortMods();
// Writes every active mod's settings and "modconfig.ini" in list order.
void SaveMods();
// Recomputes modSettings and customUserFileDir from the active mods; the first in load order wins.
void LoadModSettings();
void RefreshModFolders(bool onlyGameConfig, bool showProgress);
// Releases every mod and the engine state mods may have changed.
void UnloadMods();
// Applies a changed selection without a restart: rescans, detects the generation and reloads its game
// configuration.
void ApplyModChanges();
// One status line of the loading box, presented at once.
void DrawStatus(const char *text);

// ---------------------------------------------------------------------------------------------
// Loading one mod

// Fills `info` from the folder `modsPath`/`folder`: mod.ini, the generation check, the file map, and for
// an active mod in the full pass its logic libraries, settings and configuration. False when mod.ini
// is missing (info->id stays empty), the generation does not fit, or a logic library failed.
bool LoadMod(ModInfo *info, const std::string &modsPath, const std::string &folder, bool active, bool versionOnly);

// ---------------------------------------------------------------------------------------------
// File redirection

// Maps one file (`file` a game path such as "Data/Game/GameConfig.bin") or, with `file` null, every
// regular file below the mod's folder. True when the single file was added or already mapped, always
// true for a whole-folder scan.
bool ScanModFolder(ModInfo *mod, const char *file, bool countCaption, bool showProgress);
// Mod table slots 42-45. A null id fails; an empty id names the current mod; otherwise the first active
// mod with that id.
bool32 ExcludeFile(const char *id, const char *path);
bool32 ExcludeAllFiles(const char *id);
bool32 ReloadFile(const char *id, const char *path);
bool32 ReloadAllFiles(const char *id);

// ---------------------------------------------------------------------------------------------
// Settings and configuration files

// Reads "modSettings.ini", "modConfig.cfg" and the mod.ini ConfigFile list into the mod's tables, and
// writes the cache anew when an INI configuration file was read.
void LoadModSettingsFiles(ModInfo *mod, const std::string &configFiles);
// Reads a binary configuration file (the "modConfig.cfg" layout) into mod->config; false when it
// cannot be opened.
bool LoadCfg(ModInfo *mod, const std::string &path);
// The "modConfig.cfg" bytes for a configuration table.
std::vector<uint8> MakeCfg(const ModTable &config);
// The "modSettings.ini" text for a settings table.
std::string MakeModSettingsText(const ModTable &settings);
// Writes the current mod's settings to its "modSettings.ini" (mod table slot 24): only an active mod
// with settings writes a file.
void SaveSettings();

// ---------------------------------------------------------------------------------------------
// Callbacks

void RunModCallbacks(int32 callbackID, void *data);
// Registration into the callback lists (mod table slots 12 and 13); ids outside 0-10 register
// nothing. ModRegisterCallback is the engine-side name of AddModCallback.
void AddModCallback(int32 callbackID, ModCallback callback);
void AddModCallback_STD(int32 callbackID, ModCallbackSTD callback);
inline void ModRegisterCallback(int32 callbackID, ModCallback callback) { AddModCallback(callbackID, callback); }

// The text without leading and trailing white space (space, tab, line feed, vertical tab, form feed,
// carriage return).
std::string trim(const std::string &text);

} // namespace Zelk
