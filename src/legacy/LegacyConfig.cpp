// The legacy game-configuration file reader shared by v3 and v4, and what their mods' Game.xml fills.

#include "legacy/LegacyConfig.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/GameXML.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "scene/Scene.hpp"

#include <algorithm>
#include <cstring>

using namespace Zelk;

namespace
{

const char *const stageListNames[4] = { "Presentation", "Regular", "Special", "Bonus" };

void SkipString(FileInfo *info) { Seek_Cur(info, ReadInt8(info)); }

// Walks the four stage lists from the current position and adds up their scene counts.
int32 CountListedScenes(FileInfo *info)
{
    int32 total = 0;
    for (int32 l = 0; l < 4; ++l) {
        int32 count = ReadInt8(info);
        for (int32 s = 0; s < count; ++s) {
            for (int32 t = 0; t < 3; ++t) SkipString(info);
            Seek_Cur(info, 1);
        }
        total += count;
    }
    return total;
}

void ReadStageLists(FileInfo *info)
{
    int32 sceneIndex = 0;
    for (int32 l = 0; l < 4; ++l) {
        SceneListInfo *list = &sceneInfo.listCategory[l];
        memset(list, 0, sizeof(*list));
        strcpy(list->name, stageListNames[l]);
        GenerateHashMD5(list->hash, list->name, (int32)strlen(list->name));
        list->sceneOffsetStart = (uint16)sceneIndex;
        list->sceneCount       = ReadInt8(info);
        for (int32 s = 0; s < list->sceneCount; ++s) {
            SceneListEntry *scene = &sceneInfo.listData[sceneIndex + s];
            ReadConfigString(info, scene->folder, sizeof(scene->folder));
            ReadConfigString(info, scene->id, sizeof(scene->id));
            ReadConfigString(info, scene->name, sizeof(scene->name));
            GenerateHashMD5(scene->hash, scene->name, (int32)strlen(scene->name));
            ReadInt8(info);
            scene->filter = 0xFF;
        }
        // An empty list ends one before its start.
        list->sceneOffsetEnd = (uint16)(list->sceneOffsetStart + list->sceneCount - 1);
        sceneIndex += list->sceneCount;
    }
}

// The number of scenes the four lists hold now.
int32 ListedScenes()
{
    int32 total = 0;
    for (int32 l = 0; l < 4 && sceneInfo.listCategory && l < categoryListLength; ++l) total += sceneInfo.listCategory[l].sceneCount;
    return total;
}

} // namespace

void Legacy::AppendPlayerName(const char *name)
{
    if (modSettings.playerCount < 0)
        modSettings.playerCount = 0;
    if (modSettings.playerCount >= LEGACY_PLAYERNAME_COUNT) {
        PrintLog(PRINT_NORMAL, "More than %d player names: \"%s\" dropped", LEGACY_PLAYERNAME_COUNT, Printable(name).text);
        return;
    }
    char *entry = modSettings.playerNames[modSettings.playerCount++];
    memset(entry, 0, sizeof(modSettings.playerNames[0]));
    if (name)
        memcpy(entry, name, strnlen(name, sizeof(modSettings.playerNames[0]) - 1));
}

bool32 Legacy::LoadLegacyGameConfig(const char *path, const GameConfigFormat &format)
{
    strcpy(gameVerInfo.title, "Vantor-Engine");
    globalVariablesCount = 0;
    memset(modSettings.playerNames, 0, sizeof(modSettings.playerNames));
    modSettings.playerCount = 0;

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return false;

    // A file that ends early loads what it holds: everything past its end reads as 0, so every later
    // count is 0 and every later string empty.
    ReadConfigString(&info, gameVerInfo.title, sizeof(gameVerInfo.title));
    if (format.dataFolderString)
        SkipString(&info);
    ReadConfigString(&info, gameVerInfo.subtitle, sizeof(gameVerInfo.subtitle));

    if (format.startColours) {
        for (int32 c = 0; c < 96; ++c) {
            uint8 rgb[3];
            ReadBytes(&info, rgb, 3);
            activePalette[c] = PackRGB565(rgb[0], rgb[1], rgb[2], RGB565_DIRECT);
        }
    }

    // The script objects belong to the stage loader, which reads them itself.
    int32 objectCount = ReadInt8(&info);
    for (int32 o = 0; o < 2 * objectCount; ++o) SkipString(&info);

    // At most 255 variables: the table of 256 always holds them.
    globalVariablesCount = ReadInt8(&info);
    for (int32 v = 0; v < globalVariablesCount; ++v) {
        GlobalVariableInfo *variable = &globalVariables[v];
        ReadConfigString(&info, variable->name, sizeof(variable->name));
        variable->value = ReadInt32(&info, format.bigEndianValues);
    }

    // At most 255 sound effects: slots 0-254.
    globalSFXCount = ReadInt8(&info);
    format.readSoundEffects(&info, globalSFXCount);

    int32 playerCount = ReadInt8(&info);
    for (int32 p = 0; p < playerCount; ++p) {
        char name[0x100];
        ReadString(&info, name);
        AppendPlayerName(name);
    }

    // The stage lists: counted first, so that the scene list is sized once.
    int32 listStart  = info.readPos;
    int32 listed     = CountListedScenes(&info);
    int32 fileScenes = listed ? listed : 1;
    bool32 commandLineScene = currentSceneFolder[0] && currentSceneID[0];
    Seek_Set(&info, listStart);

    if (!ResizeSceneList(fileScenes + (commandLineScene ? 1 : 0)) || !ResizeSceneCategories(4)) {
        PrintLog(PRINT_NORMAL, "No room for the stage lists of %s; they were not loaded", path);
        sceneInfo.categoryCount = 0;
        CloseFile(&info);
        return true;
    }
    memset(sceneInfo.listData, 0, (size_t)sceneListLength * sizeof(SceneListEntry));
    sceneInfo.categoryCount = 4;

    if (commandLineScene)
        FillCommandLineScene(&sceneInfo.listData[fileScenes]);
    // The command line names a scene for the first load of the run only.
    memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
    memset(currentSceneID, 0, sizeof(currentSceneID));

    ReadStageLists(&info);
    CloseFile(&info);

    format.loadGameXML(false);

    // The XML pass inserts stages into the lists, all of them before the command-line entry.
    int32 position = commandLineScene ? fileScenes + (ListedScenes() - listed) : 0;
    sceneInfo.listPos = (uint16)(position < sceneListLength ? position : 0);

    // After the XML pass, so that these override what it declared.
    SetGlobalVariableByName(format.devMenuGlobal, engine.devMenu ? 1 : 0);
    SetGlobalVariableByName(format.standaloneGlobal, 0);
    if (format.platformGlobals) {
        SetGlobalVariableByName("Engine.PlatformId", gamePlatformID);
        SetGlobalVariableByName("Engine.DeviceType", deviceType);
    }

    usingBytecode = false;
    if (useDataPack) {
        FileInfo probe;
        InitFileInfo(&probe);
        if (LoadOptionalFile(&probe, format.globalBytecode, FMODE_RB)) {
            CloseFile(&probe);
            usingBytecode = true;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Game.xml

namespace Zelk::Legacy
{
namespace
{

// The reader hands the adders no more entries than the room of their table.
int32 RoomAfter(int32 used, int32 capacity) { return capacity - std::clamp(used, 0, capacity); }
int32 VariableRoom(int32 capacity) { return RoomAfter(globalVariablesCount, capacity); }
int32 ModObjectRoom(int32 capacity) { return RoomAfter(modObjCount, capacity); }
int32 SoundRoom(int32 capacity) { return RoomAfter(globalSFXCount, capacity); }
int32 PlayerRoom(int32 capacity) { return RoomAfter(modSettings.playerCount, capacity); }

void AddXMLVariable(const char *name, int32 value)
{
    if (VariableRoom(LEGACY_GLOBALVAR_COUNT) <= 0)
        return;
    if (globalVariablesCount < 0)
        globalVariablesCount = 0;
    GlobalVariableInfo *variable = &globalVariables[globalVariablesCount++];
    CopyToField(variable->name, sizeof(variable->name), name);
    variable->value = value;
}

// The count is 8 bits wide, and every mod object needs a type number of its own.
void AddXMLModObject(const GameXMLObject &object)
{
    if (ModObjectRoom(LEGACY_MODOBJ_LIMIT) <= 0)
        return;
    int32 slot = modObjCount++;
    CopyToField(modTypeNames[slot], sizeof(modTypeNames[slot]), object.name);
    CopyToField(modScriptPaths[slot], sizeof(modScriptPaths[slot]), object.script);
    modScriptFlags[slot] = object.forceLoad ? 1 : 0;
}

// Bank 255 is the palette in use, banks 0-7 the numbered ones; each component keeps its low 8 bits.
void SetXMLColour(uint8 bank, uint8 index, uint32 r, uint32 g, uint32 b)
{
    uint16 *palette = bank == 0xFF ? activePalette : (bank < LEGACY_PALETTE_BANK_COUNT ? fullPalette[bank] : nullptr);
    if (palette)
        palette[index] = PackRGB565((uint8)r, (uint8)g, (uint8)b, RGB565_DIRECT);
}

// The four stage lists, each with an element of its own.
const GameXMLStageList stageLists[4] = {
    { "presentationStages", 0 },
    { "regularStages", 1 },
    { "specialStages", 2 },
    { "bonusStages", 3 },
};

} // namespace
} // namespace Zelk::Legacy

void Legacy::AddXMLSoundEffect(const GameXMLSound &sound, int32 slots, void (*name)(const GameXMLSound &sound, int32 slot))
{
    if (globalSFXCount < 0)
        globalSFXCount = 0;
    if (globalSFXCount >= slots)
        return;
    name(sound, globalSFXCount);
    Legacy::LoadSfx(sound.path, (uint8)globalSFXCount, SFX_SCOPE_GLOBAL);
    ++globalSFXCount;
}

void Legacy::RunLegacyGameXML(bool32 palettesOnly, void (*addSoundEffect)(const GameXMLSound &sound), int32 soundSlots)
{
    const GameXMLGeneration generation = {
        AddXMLVariable,
        { VariableRoom, "global variables", LEGACY_GLOBALVAR_COUNT },
        AddXMLModObject,
        { ModObjectRoom, "mod objects", LEGACY_MODOBJ_LIMIT },
        addSoundEffect,
        { SoundRoom, "global sound effects", soundSlots },
        AppendPlayerName,
        { PlayerRoom, "player names", LEGACY_PLAYERNAME_COUNT },
        { stageLists, 4 },
        SetXMLColour,
    };
    if (!palettesOnly)
        modObjCount = 0;
    LoadModsGameXML(generation, palettesOnly);
}
