#pragma once
// Mods: the mod list and its load order, loading one mod (mod.ini and its logic libraries), the file
// maps that let a mod's files stand in for the game's, each mod's settings and configuration files,
// the combined mod settings, typed access to settings and configuration, object classes of mods with
// Super and object hooks, state hooks, mod callbacks, and the mod function table with its services.

#include "core/Text.hpp"
#include "core/Types.hpp"
#include "scene/ModEvents.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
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
    // Where the callbacks the mod registered find its record: the list may move records (sorting,
    // growth), and SortMods points the cell at the record's new place.
    std::shared_ptr<ModInfo *> self;
};

// The cell that follows the record of `mod` (created on first use); null for no mod.
std::shared_ptr<ModInfo *> ModSelf(ModInfo *mod);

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
// Open Super calls per inherit level, indexed by level (grown on demand; see SuperLevelCount).
extern std::vector<uint32> superLevels;
extern uint32 inheritLevel;
// The names of the classes mods registered, kept for the whole run: a class entry holds its name by
// pointer, and the registering code may have passed a temporary text.
extern std::set<std::string> modClassNames;

// The count of open Super calls on `level`, created at 0 when first asked for.
inline uint32 &SuperLevelCount(uint32 level)
{
    if (level >= superLevels.size())
        superLevels.resize((size_t)level + 1, 0);
    return superLevels[level];
}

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

// What the mod layer asks of the engine's top, which the start-up installs: after a changed selection,
// detect the generation the game and the active mods make and load its game configuration. While it
// is null, ApplyModChanges leaves the generation and the configuration as they were.
//
// The same record carries what the developer menu, the developer keys and the mod layer do to a running
// legacy game, which the top installs from the legacy generations; while an entry is null a legacy
// game is left as it is (and its game mode reads as no developer menu, no video).
struct DevHooks {
    void (*reloadGameConfig)();
    // The legacy game mode is the developer menu's.
    bool32 (*legacyDevMenuShowing)();
    // Enters the developer menu's game mode; the game mode it left.
    int32 (*openLegacyDevMenu)();
    // Leaves the developer menu for game mode `mode`.
    void (*closeLegacyDevMenu)(int32 mode);
    // A frame of generation `version` in game mode `mode` plays a video (no screen of its own).
    bool32 (*legacyModePlaysVideo)(int32 version, int32 mode);
    // The stage loop from the selected stage: the game mode the stage loop's, the stage loaded anew.
    void (*restartLegacyStage)();
    // The selected scene of the developer menu's list starts: in debug mode or not, with the player
    // chosen on the menu's player page, from a fresh stage load.
    void (*startLegacyScene)(bool32 debugMode, int32 playerListPos);
    // The stage loads again, keeping the game mode.
    void (*reloadLegacyStage)();
    // The stage loop runs on (after a change of generation, the reload starts the new game's).
    void (*runLegacyStage)();
    // Pause and F12: the stage loop's step flag, in the stage modes where it means stepping.
    void (*toggleLegacyStepping)();
    // The mods' legacy object types and script flags go with the mods.
    void (*clearLegacyModObjects)();
};
extern DevHooks devHooks;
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
// The data-file layer's lookup (installed as coreHooks.findModFile): the file of the first active mod
// that maps the lower-cased game path and has not excluded it, looking only at the mod of a
// configuration pass while one runs (MODFILE_REFUSED when that mod has none); then the script text
// of the legacy generations, from "Scripts/" beside the game, when the mod settings ask for it.
// MODFILE_FOUND with the file's path in `found` (a mapped path that does not fit is passed over), else
// MODFILE_GAME.
int32 FindModFile(const char *path, const char *lowerPath, char *found, size_t size, bool32 optional);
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
// Typed settings and configuration access (mod table slots 16-23, 25-30, 40 and 41)

// The settings text of `key` ("category:key", or a key of the unnamed category) of the mod `id`
// (empty: the current mod); empty when the mod, the category or the key is missing.
std::string GetModSettingsValue(const char *id, const char *key);
// Stores a value in the current mod's settings (memory only); nothing without a current mod.
void SetModSettingsValue(const char *key, const std::string &value);
// The current mod's configuration text of `key`, empty when missing.
std::string GetNidConfigValue(const char *key);
// A key split at its first ":" into category and key ("volume" and ":volume" are the same key).
void SplitModKey(const char *key, std::string *category, std::string *name);

bool32 GetSettingsBool(const char *id, const char *key, bool32 fallback);
int32 GetSettingsInteger(const char *id, const char *key, int32 fallback);
float GetSettingsFloat(const char *id, const char *key, float fallback);
void GetSettingsString(const char *id, const char *key, String *result, const char *fallback);
void SetSettingsBool(const char *key, bool32 value);
void SetSettingsInteger(const char *key, int32 value);
void SetSettingsFloat(const char *key, float value);
void SetSettingsString(const char *key, String *value);

bool32 GetConfigBool(const char *key, bool32 fallback);
int32 GetConfigInteger(const char *key, int32 fallback);
float GetConfigFloat(const char *key, float fallback);
void GetConfigString(const char *key, String *result, const char *fallback);
bool32 ForeachConfig(String *config);
bool32 ForeachConfigCategory(String *category);
bool32 ForeachSetting(const char *id, String *setting);
bool32 ForeachSettingCategory(const char *id, String *category);

// ---------------------------------------------------------------------------------------------
// Object classes of mods (mod table slots 1-4 and 6)

// Registers a class for the current mod: a class of a registered name replaces it in place (index
// and static record kept, the earlier version reachable through Super); a new class may extend the
// class named `inherited`. Callbacks left empty forward to the earlier version.
void ModRegisterObject(Object **staticVars, Object **modStaticVars, const char *name, uint32 entityClassSize,
                       uint32 staticClassSize, uint32 modClassSize, void (*update)(), void (*lateUpdate)(),
                       void (*staticUpdate)(), void (*draw)(), void (*create)(void *), void (*stageLoad)(),
                       void (*editorLoad)(), void (*editorDraw)(), void (*serialize)(), void (*staticLoad)(Object *),
                       const char *inherited);
void ModRegisterObject_STD(Object **staticVars, Object **modStaticVars, const char *name, uint32 entityClassSize,
                           uint32 staticClassSize, uint32 modClassSize, std::function<void()> update,
                           std::function<void()> lateUpdate, std::function<void()> staticUpdate, std::function<void()> draw,
                           std::function<void(void *)> create, std::function<void()> stageLoad,
                           std::function<void()> editorLoad, std::function<void()> editorDraw,
                           std::function<void()> serialize, std::function<void(Object *)> staticLoad, const char *inherited);
void ModRegisterObjectHook(Object **staticVars, const char *name);
Object *ModFindObject(const char *name);
// Runs the earlier version of a scene class's callback `event` (a ModSuper value).
void Super(int32 classID, int32 event, void *data);
void SuperInternal(ObjectClass *objectClass, int32 event, void *data);

// The mod layer's part in scene loading and entity creation, which the start-up installs in sceneHooks.
// ModRunCreate runs a class's create with the Super count of the current inheritance level at 0,
// putting the count back afterwards. RegisterModStaticRecords registers the static records the mods
// added to a class once its own record is loaded. BindObjectHooks gives every object hook the static
// record of its class; the hook is a registered owner of the record, so the address it holds follows
// the record when the stage pool is compacted.
void ModRunCreate(ObjectClass *objectClass, void *data);
void RegisterModStaticRecords(ObjectClass *objectClass);
void BindObjectHooks();

// ---------------------------------------------------------------------------------------------
// State hooks and callbacks (mod table slots 12, 13 and 36-39)

void RegisterStateHook(void (*state)(), bool32 (*hook)(bool32 skippedState), bool32 priority);
void StateMachineRun(void (*state)());
bool32 HandleRunState_HighPriority(void (*state)());
void HandleRunState_LowPriority(void (*state)(), bool32 skipState);

// ---------------------------------------------------------------------------------------------
// The mod function table's own services

void ModRegisterGlobalVariables(const char *path, void **globals, uint32 size);
bool32 LoadModInfo(const char *id, String *name, String *description, String *version, bool32 *active);
void GetModPath(const char *id, String *path);
uint32 GetModCount(bool32 active);
const char *GetModIDByIndex(uint32 index);
bool32 ForeachModID(String *id);
void AddPublicFunction(const char *functionName, void *functionPtr);
void *GetPublicFunction(const char *id, const char *functionName);
void GetAchievementInfo(uint32 index, String *name, String *description, String *identifier, bool32 *achieved);
uint32 GetAchievementIndexByID(const char *identifier);

struct SpriteAnimation;
struct GFXSurface;
struct ScanEdge;
struct CameraInfo;
struct ShaderEntry;
struct Model;
struct Scene3D;
struct SfxInfo;
struct ChannelInfo;
SpriteAnimation *GetSpriteAnimation(uint16 id);
GFXSurface *GetSpriteSurface(uint16 id);
uint16 *GetPaletteBank(uint8 bank);
uint8 *GetActivePaletteBuffer();
void GetRGB32To16Buffer(uint16 **red, uint16 **green, uint16 **blue);
uint16 *GetBlendLookupTable();
uint16 *GetSubtractLookupTable();
uint16 *GetTintLookupTable();
uint32 GetMaskColor();
ScanEdge *GetScanEdgeBuffer();
CameraInfo *GetCamera(uint8 id);
ShaderEntry *GetShader(uint8 id);
Model *GetModel(uint16 id);
Scene3D *GetScene3D(uint16 id);
SfxInfo *GetSfxEntry(uint16 id);
ChannelInfo *GetChannel(uint8 id);

// Fills every slot of modFunctionTable from the slot list.
void FillModFunctionTable();

// What the registration calls of one mod link added, so that a failed link can take it all back.
struct ModRegistrationMark {
    size_t callbacks[MODCB_MAX];
    size_t stateHooks;
    size_t objectHooks;
    size_t inherits;
    size_t gameFunctions;
    int32 classCount;
    std::vector<ObjectClass> classes; // the class table entries below classCount
};
void MarkModRegistrations(ModRegistrationMark *mark);
// Puts the lists and the class table back as they stood at the mark and empties the mod's own lists.
void DropModRegistrations(const ModRegistrationMark &mark, ModInfo *mod);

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
