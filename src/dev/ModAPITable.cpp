// The mod function table and its own services: mod globals, mod queries, public functions,
// achievement lookups and the bounded accessors of engine tables.
#include "User/UserAchievements.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Scene3D.hpp"
#include "scene/Collision.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

// The public view of the table and its records is compiled here too, so that a slot list out of
// order, or a shared record that drifts from the engine's, fails the engine's own build.
#include "../../include/Zelk/GameAPI.h"

using namespace Zelk;

// Serves mods through an array of untyped function pointers, which FillModFunctionTable fills, and
// implements a group of services mods call. Mod queries and public functions work on modList and
// currentMod: a null id stands for the game itself where one is accepted, and an empty id for the
// current mod. Results go out through optional pointers or as pointers into engine tables, with a
// null, false or all-ones return when nothing matches.
void *Zelk::modFunctionTable[MODTABLE_COUNT];
// Holds the functions registered while no mod is current; those of a mod go to its own
// functionList instead.
std::vector<ModPublicFunctionInfo> Zelk::gamePublicFuncs;

namespace
{

// Compares sizes alone, so two swapped fields of equal size would pass. The offsetof checks below
// pin down chosen fields for that reason.
template <typename Engine, typename Public> constexpr bool SameRecord() { return sizeof(Engine) == sizeof(Public); }
static_assert(SameRecord<SpriteAnimation, ZelkGame::SpriteAnimation>());
static_assert(SameRecord<GFXSurface, ZelkGame::GFXSurface>());
static_assert(SameRecord<ScanEdge, ZelkGame::ScanEdge>());
static_assert(SameRecord<CameraInfo, ZelkGame::CameraInfo>());
static_assert(offsetof(CameraInfo, worldRelative) == offsetof(ZelkGame::CameraInfo, worldRelative));
static_assert(SameRecord<ShaderEntry, ZelkGame::ShaderEntry>());
static_assert(SameRecord<Model, ZelkGame::Model>());
static_assert(offsetof(Model, scope) == offsetof(ZelkGame::Model, scope));
static_assert(SameRecord<Scene3D, ZelkGame::Scene3D>());
static_assert(offsetof(Scene3D, scope) == offsetof(ZelkGame::Scene3D, scope));
static_assert(SameRecord<SfxInfo, ZelkGame::SfxInfo>());
static_assert(offsetof(SfxInfo, playCount) == offsetof(ZelkGame::SfxInfo, playCount));
static_assert(offsetof(SfxInfo, scope) == offsetof(ZelkGame::SfxInfo, scope));
static_assert(SameRecord<ChannelInfo, ZelkGame::ChannelInfo>());
static_assert(offsetof(ChannelInfo, bufferPos) == offsetof(ZelkGame::ChannelInfo, bufferPos));
static_assert(offsetof(ChannelInfo, soundID) == offsetof(ZelkGame::ChannelInfo, soundID));
static_assert(offsetof(ChannelInfo, state) == offsetof(ZelkGame::ChannelInfo, state));
static_assert(SameRecord<ModVersionInfo, ZelkGame::ModVersionInfo>());
static_assert(ZelkGame::ModVersion.engineVer == 3 && ZelkGame::ModVersion.modLoaderVer == 2);
// Comparing the closing enumerator catches a value added on one side only, which would shift the
// numbers that mods and engine exchange.
static_assert((int32)ZelkGame::MODEVENT_MAX == (int32)MODEVENT_MAX && (int32)ZelkGame::SUPER_SERIALIZE == (int32)SUPER_SERIALIZE);
static_assert(ZelkGame::ModSlotCount == MODTABLE_COUNT);

// The length is passed explicitly, so the text needs no terminator. result must not be null;
// callers test their optional outputs first.
void SetOutput(String *result, const std::string &text) { SetStringBytes(result, text.data(), (uint32)text.size()); }

// Ids need not be unique: the earliest active entry in modList wins, and inactive ones with the
// same id are passed over.
ModInfo *FirstActiveMod(const std::string &id)
{
    for (ModInfo &mod : modList) {
        if (mod.active && mod.id == id)
            return &mod;
    }
    return nullptr;
}

// Count is deduced from the array type, so the bound follows the table's declaration, and a plain
// pointer does not compile here. Ids are unsigned, which leaves the upper bound as the one check
// needed.
template <typename T, size_t Count> T *Entry(T (&table)[Count], uint32 id) { return id < Count ? &table[id] : nullptr; }

} // namespace

// Each slot is checked against the signature of the slot list: a function whose signature drifts
// from it no longer compiles into the table.
void Zelk::FillModFunctionTable()
{
    // Clearing first leaves null in slots that the list does not fill.
    memset(modFunctionTable, 0, sizeof(modFunctionTable));
// The slot number is checked before it is used as an index. The static_cast also picks the
// matching overload when a function name has several, before the type is erased to fit the table.
#define ZELK_MOD(slot, name, result, parameters, function)                                                             \
    static_assert((slot) >= 0 && (slot) < MODTABLE_COUNT);                                                             \
    modFunctionTable[slot] = reinterpret_cast<void *>(static_cast<result(*) parameters>(&function));
#include "../../include/Zelk/ModTable.inc"

#include <cstring>
}

// ---------------------------------------------------------------------------------------------
// Mod globals

void Zelk::ModRegisterGlobalVariables(const char *path, void **globals, uint32 size)
{
    // The block is allocated before path is looked at, so a mod without a file of initial values,
    // or with one that fails to open, still has its globals.
    if (!globals)
        return;
    AllocateStorage(globals, size, DATASET_STG, true);
    if (!path)
        return;

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    // Every count and position comes from the file: reading stops at its end, and a position outside
    // the mod's block is read and dropped.
    const int64 slots = size / sizeof(int32);
    // The file holds a one-byte entry count, then for each entry an offset and a value count, both
    // 32-bit, followed by the values. Offsets count 32-bit slots, not bytes.
    uint8 entryCount = ReadInt8(&info);
    for (uint32 e = 0; e < entryCount && GetGlobals() && *globals; ++e) {
        if (info.readPos + 8 > info.fileSize)
            break;
        // Both fields are widened to 64 bits so that offset + k cannot overflow. A negative count
        // skips the value loop.
        int64 offset = ReadInt32(&info, false);
        int64 valueCount = ReadInt32(&info, false);
        for (int64 k = 0; k < valueCount && info.readPos + 4 <= info.fileSize; ++k) {
            int32 value = ReadInt32(&info, false);
            int64 position = offset + k;
            // With a 16-byte block there are 4 slots: an entry at offset 3 with 2 values stores
            // the first in slot 3 and drops the second. Dropped values are still read, which keeps
            // the next entry aligned.
            if (position >= 0 && position < slots && *globals)
                ((int32 *)*globals)[position] = value;
        }
    }
    CloseFile(&info);
}

// ---------------------------------------------------------------------------------------------
// Mod queries

bool32 Zelk::LoadModInfo(const char *id, String *name, String *description, String *version, bool32 *active)
{
    // A null id asks about the game. strnlen bounds each text by its field, so one that fills the
    // field without a terminator is not read past its end.
    if (!id) {
        if (name)
            SetOutput(name, std::string(gameVerInfo.title, strnlen(gameVerInfo.title, sizeof(gameVerInfo.title))));
        if (description)
            SetOutput(description, std::string(gameVerInfo.subtitle, strnlen(gameVerInfo.subtitle, sizeof(gameVerInfo.subtitle))));
        if (version)
            SetOutput(version, std::string(gameVerInfo.version, strnlen(gameVerInfo.version, sizeof(gameVerInfo.version))));
        if (active)
            *active = true;
        return true;
    }

    ModInfo *mod = nullptr;
    // An empty id means the current mod; with none current, it is searched for like other ids.
    if (!*id && currentMod) {
        mod = currentMod;
    }
    else {
        // Unlike FirstActiveMod, this search accepts inactive mods, and the active output tells
        // the caller which kind was found.
        for (ModInfo &entry : modList) {
            if (entry.id == id) {
                mod = &entry;
                break;
            }
        }
    }
    if (!mod)
        return false;
    if (name)
        SetOutput(name, mod->name);
    if (description)
        SetOutput(description, mod->desc);
    if (version)
        SetOutput(version, mod->version);
    if (active)
        *active = mod->active;
    return true;
}

// Leaves path untouched when no active mod has this id or its path is empty, so callers should set
// it up beforehand.
void Zelk::GetModPath(const char *id, String *path)
{
    if (!id || !path)
        return;
    ModInfo *mod = FirstActiveMod(id);
    if (mod && !mod->path.empty())
        SetOutput(path, mod->path);
}

uint32 Zelk::GetModCount(bool32 active)
{
    if (!active)
        return (uint32)modList.size();
    // Counting stops at the first inactive entry: active, active, inactive, active gives 2.
    // Indexes below the result therefore all name active mods in GetModIDByIndex.
    uint32 count = 0;
    while (count < modList.size() && modList[count].active) ++count;
    return count;
}

// The pointer refers to the id stored in modList, so it must not be kept across changes to the
// list.
const char *Zelk::GetModIDByIndex(uint32 index) { return index < modList.size() ? modList[index].id.c_str() : nullptr; }

bool32 Zelk::ForeachModID(String *id)
{
    // Whether id already has characters is what StepForeach is told, so a loop must pass the same
    // String on every step. The cursor is read after this call, once the step is made.
    if (!id || !StepForeach(!id->chars))
        return false;
    int32 cursor = foreachStackPtr->cursor;
    if (cursor < 0 || (size_t)cursor >= modList.size()) {
        // Running off the end closes the loop here, before false is returned.
        EndForeach();
        return false;
    }
    SetOutput(id, modList[(size_t)cursor].id);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Public functions

void Zelk::AddPublicFunction(const char *functionName, void *functionPtr)
{
    if (!functionName)
        return;
    ModPublicFunctionInfo info;
    info.name = functionName;
    info.ptr = functionPtr;
    // Registration depends on which mod is current at the time. A function from an inactive mod is
    // dropped without notice.
    if (!currentMod)
        gamePublicFuncs.push_back(std::move(info));
    else if (currentMod->active)
        currentMod->functionList.push_back(std::move(info));
}

void *Zelk::GetPublicFunction(const char *id, const char *functionName)
{
    if (!functionName)
        return nullptr;
    const std::vector<ModPublicFunctionInfo> *list = &gamePublicFuncs;
    if (id) {
        // The current mod is looked up again by its id, so an inactive one yields null here.
        std::string wanted = !*id && currentMod ? currentMod->id : std::string(id);
        ModInfo *mod = FirstActiveMod(wanted);
        if (!mod)
            return nullptr;
        list = &mod->functionList;
    }
    // Duplicate names are kept at registration, and the earliest one is returned.
    for (const ModPublicFunctionInfo &info : *list) {
        if (info.name == functionName)
            return info.ptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Achievements

void Zelk::GetAchievementInfo(uint32 index, String *name, String *description, String *identifier, bool32 *achieved)
{
    // An index past the end leaves the outputs unchanged. This also covers the 0xFFFFFFFF that
    // GetAchievementIndexByID returns for an unknown identifier.
    if (index >= achievementList.size())
        return;
    const AchievementInfo &info = achievementList[index];
    if (name)
        SetOutput(name, info.name);
    if (description)
        SetOutput(description, info.description);
    if (identifier)
        SetOutput(identifier, info.identifier);
    if (achieved)
        *achieved = info.achieved;
}

uint32 Zelk::GetAchievementIndexByID(const char *identifier)
{
    if (!identifier)
        return 0xFFFFFFFF;
    for (size_t a = 0; a < achievementList.size(); ++a) {
        if (achievementList[a].identifier == identifier)
            return (uint32)a;
    }
    return 0xFFFFFFFF;
}

// ---------------------------------------------------------------------------------------------
// Engine tables

SpriteAnimation *Zelk::GetSpriteAnimation(uint16 id) { return Entry(spriteAnimationList, id); }
GFXSurface *Zelk::GetSpriteSurface(uint16 id) { return Entry(gfxSurface, id); }
// Entry would return a pointer to the whole row; this returns the bank's first colour instead.
uint16 *Zelk::GetPaletteBank(uint8 bank) { return bank < PALETTE_BANK_COUNT ? fullPalette[bank] : nullptr; }
uint8 *Zelk::GetActivePaletteBuffer() { return gfxLineBuffer; }

void Zelk::GetRGB32To16Buffer(uint16 **red, uint16 **green, uint16 **blue)
{
    if (red)
        *red = rgb32To16_R;
    if (green)
        *green = rgb32To16_G;
    if (blue)
        *blue = rgb32To16_B;
}

// The lookup tables are handed out without a length, so staying within their bounds is up to the
// caller.
uint16 *Zelk::GetBlendLookupTable() { return blendLookupTable; }
uint16 *Zelk::GetSubtractLookupTable() { return subtractLookupTable; }
uint16 *Zelk::GetTintLookupTable() { return tintLookupTable; }
uint32 Zelk::GetMaskColor() { return maskColor; }
ScanEdge *Zelk::GetScanEdgeBuffer() { return scanEdgeBuffer; }
CameraInfo *Zelk::GetCamera(uint8 id) { return Entry(cameras, id); }
ShaderEntry *Zelk::GetShader(uint8 id) { return Entry(shaderList, id); }
Model *Zelk::GetModel(uint16 id) { return Entry(modelList, id); }
Scene3D *Zelk::GetScene3D(uint16 id) { return Entry(scene3DList, id); }
SfxInfo *Zelk::GetSfxEntry(uint16 id) { return Entry(sfxList, id); }
ChannelInfo *Zelk::GetChannel(uint8 id) { return Entry(channels, id); }
