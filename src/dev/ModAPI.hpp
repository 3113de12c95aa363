#pragma once

#include "Zelk.hpp"
// Mods: the mod list and its load order, the combined mod settings, mod callbacks and the mod
// function table: what the engine core relies on. The mods folder itself is not read, so the list
// holds only the mods that were put in it.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Zelk
{

struct EngineInfo;
struct ObjectClass;
struct Object;

struct ModSVInfo {
    std::string name;
    Object **staticVars;
    uint32 size;
};

// A function a mod published by name.
struct ModPublicFunctionInfo {
    std::string name;
    void *ptr = nullptr;
};

struct ModInfo {
    std::string path;
    std::string id;
    std::string name;
    std::string desc;
    std::string author;
    std::string version;
    std::string folder;
    bool active = false;
    bool redirectSaveRAM = false;
    bool disableGameLogic = false;
    bool txtScripts = false;
    int32 targetVersion = -1;
    int32 forceVersion = 0;
    std::map<std::string, std::string> fileMap;
    std::vector<std::string> excludedFiles;
    std::vector<ModPublicFunctionInfo> functionList;
    std::vector<void *> modLogicHandles;
    std::vector<std::function<bool(EngineInfo *, const char *)>> linkModLogic;
    void (*unloadMod)() = nullptr;
    std::map<std::string, std::map<std::string, std::string>> settings;
    std::map<std::string, std::map<std::string, std::string>> config;
    std::map<const ObjectClass *, ModSVInfo> staticVars;
};

struct ModSettings {
    int32 activeMod = -1;
    bool32 redirectSaveRAM = 0;
    bool32 disableGameLogic = 0;
    int32 forceVersion = 0;
    bool32 txtScripts = 0;
    char playerNames[0x10][0x20] = {};
    int32 playerCount = 0;
};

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

typedef void (*ModCallback)(void *data);
// A callback list entry: a plain function or a callable object copied into the list.
typedef std::function<void(void *data)> ModCallbackSTD;

struct ObjectHook {
    uint32 hash[4];
    Object **staticVars;
};

extern std::vector<ModInfo> modList;
extern ModInfo *currentMod;
extern ModSettings modSettings;
extern char customUserFileDir[0x100];
extern std::vector<ModCallbackSTD> modCallbackList[MODCB_MAX];
extern std::vector<ObjectHook> objectHookList;
extern std::map<int32, int32> superLevels;
extern int32 inheritLevel;

// Marks a modconfig.ini that exists but could not be parsed: the next SaveMods keeps the old file
// beside the new one as "modconfig.ini.bak" before overwriting it, then clears the flag.
extern bool32 modConfigUnparsed;

#define MODTABLE_COUNT (75)
extern void *modFunctionTable[MODTABLE_COUNT];

void InitModAPI(bool32 getVersion);
void LoadMods(bool newOnly, bool versionOnly);
void SortMods();
void SaveMods();
// A stand-in for writing the current mod's own settings file: nothing is written.
void SaveSettings();
void LoadModSettings();
void RefreshModFolders(bool onlyGameConfig, bool showProgress);
// Maps one file (`file` a game path such as "Data/Game/GameConfig.bin") or, with `file` null, every
// file below the mod's folder. True when the single file was added or already mapped, always true for
// a whole-folder scan.
bool ScanModFolder(ModInfo *mod, const char *file, bool countCaption, bool showProgress);
void UnloadMods();
void ApplyModChanges();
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
