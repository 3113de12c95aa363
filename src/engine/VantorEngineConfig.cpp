// Game configuration of the current generation (GameConfig.bin and its scene list, what the mods' Game.xml fills) and generation detection.

#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/FileAccess.hpp"
#include "core/GameConfigFormat.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/GameXML.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// Generation detection

// Reads the start of a game configuration file. A file too short to hold the signature says nothing:
// the generation stays as it was.
static void ExamineGameConfig(FileInfo *info)
{
    uint8 start[GAMECONFIG_PROBE_SIZE] = {};
    int32 size = info->fileSize < (int32)sizeof(start) ? info->fileSize : (int32)sizeof(start);
    if (size > 0)
        ReadBytes(info, start, size);
    if (int32 generation = GameConfigGeneration(start, size > 0 ? (size_t)size : 0))
        engine.version = (uint8)generation;
}

void Zelk::DetectEngineVersion()
{
    // A mod may force a generation; only the three generations the engine runs are taken.
    if (modSettings.forceVersion >= ENGINE_V3 && modSettings.forceVersion <= ENGINE_V5) {
        engine.version = (uint8)modSettings.forceVersion;
        return;
    }

    bool32 readMod = false;
    FileInfo info;
    for (int32 m = 0; m < (int32)modList.size() && modList[m].active; ++m) {
        modSettings.activeMod = m;
        InitFileInfo(&info);
        // A mod without its own game configuration leaves the game's in place: no line for it.
        if (LoadOptionalFile(&info, "Data/Game/GameConfig.bin", FMODE_RB)) {
            CloseFile(&info);
            InitFileInfo(&info);
            if (LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB)) {
                modSettings.activeMod = -1;
                ExamineGameConfig(&info);
                CloseFile(&info);
                readMod = true;
                break;
            }
        }
    }
    modSettings.activeMod = -1;
    if (readMod)
        return;

    if (useDataPack && dataPackCount > 0) {
        FILE *pack = OpenRegularFile(dataPacks[dataPackCount - 1].name, "rb");
        if (!pack)
            return;
        uint8 header[6] = {};
        size_t got = fread(header, 1, sizeof(header), pack);
        fclose(pack);
        if (got >= 4 && memcmp(header, "ZELK", 4) != 0) {
            engine.version = ENGINE_V3;
            return;
        }
        if (got < 6)
            return;
        switch (header[5]) {
            case '3': engine.version = ENGINE_V3; break;
            case '4': engine.version = ENGINE_V4; break;
            case '5': engine.version = ENGINE_V5; break;
            default: break;
        }
        return;
    }

    InitFileInfo(&info);
    if (LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB)) {
        ExamineGameConfig(&info);
        CloseFile(&info);
    }
}

// ---------------------------------------------------------------------------------------------
// Game configuration of the current generation

void Zelk::AppendGlobalObjects(const char *name)
{
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strlen(name));

    int32 classCount = objectClassCount < OBJECT_COUNT ? objectClassCount : OBJECT_COUNT;
    for (int32 c = 0; c < classCount; ++c) {
        if (HashMD5Equal(objectClassList[c].hash, hash) && globalObjectCount >= 0 && globalObjectCount < OBJECT_COUNT)
            globalObjectIDs[globalObjectCount++] = c;
    }
}

// What a walk from the signature to the end of the categories learns before the lists are sized.
struct GameConfigShape {
    int32 totalScenes;   // the scene count the file states
    int32 listedScenes;  // the scenes its categories hold
    int32 categoryCount;
};

// Skips one string of the file. Like every read, a skip stops at the end of the file, and what lies
// past the end reads as 0: an empty string, a zero count.
static void SkipConfigString(FileInfo *info) { Seek_Cur(info, ReadInt8(info)); }

// Walks the file from just past the signature to its end without taking anything from it, so that the
// lists can be sized and a file cut short is known (FileCutShort). Every count walked is at most
// 255 (or 65535 for the stated scene count), and a file that ends early gives zero counts from there
// on, so the walk is short whatever the file holds.
static void MeasureGameConfig(FileInfo *info, GameConfigShape *shape)
{
    memset(shape, 0, sizeof(*shape));

    for (int32 s = 0; s < 3; ++s) SkipConfigString(info);
    Seek_Cur(info, 3); // start category and start scene

    for (int32 o = ReadInt8(info); o > 0; --o) SkipConfigString(info);

    for (int32 b = 0; b < 8; ++b) {
        uint16 rows    = (uint16)ReadInt16(info);
        int32 rowCount = 0;
        for (int32 r = 0; r < 16; ++r) rowCount += (rows >> r) & 1;
        Seek_Cur(info, rowCount * 16 * 3);
    }

    for (int32 s = ReadInt8(info); s > 0; --s) {
        SkipConfigString(info);
        Seek_Cur(info, 1);
    }

    shape->totalScenes   = (uint16)ReadInt16(info);
    shape->categoryCount = ReadInt8(info);
    for (int32 c = 0; c < shape->categoryCount; ++c) {
        SkipConfigString(info);
        int32 sceneCount = ReadInt8(info);
        for (int32 s = 0; s < sceneCount; ++s) {
            for (int32 t = 0; t < 3; ++t) SkipConfigString(info);
            Seek_Cur(info, 1);
        }
        shape->listedScenes += sceneCount;
    }

    // The global-value blocks, walked only so that a file cut inside them is known to be cut: each
    // block's value count is checked against what is left, never read through.
    for (int32 b = ReadInt8(info); b > 0 && !FileCutShort(info); --b) {
        Seek_Cur(info, 4);
        int32 values = ReadInt32(info, false);
        if (values < 0)
            break;
        Seek_Cur(info, (int64)values * 4 > info->fileSize ? info->fileSize + 1 : values * 4);
    }
}

void Zelk::LoadGameConfig()
{
    const char *path = "Data/Game/GameConfig.bin";
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB)) {
        ShowGameConfigProblem(path, "is missing or cannot be read");
        return;
    }

    if ((uint32)ReadInt32(&info, false) != GAMECONFIG_SIGNATURE) {
        PrintLog(PRINT_NORMAL, "Refused %s: wrong signature, not a game configuration file", path);
        CloseFile(&info);
        ShowGameConfigProblem(path, "is refused: not a v5 configuration");
        return;
    }

    // A file that ends early loads what it holds: everything past its end reads as 0.
    GameConfigShape shape;
    MeasureGameConfig(&info, &shape);
    if (FileCutShort(&info))
        PrintLog(PRINT_NORMAL, "%s is cut short at %d bytes: what its lists hold past the end is taken as 0", path, info.fileSize);
    Seek_Set(&info, 4);

    // A scene named on the command line gets an entry after the file's scenes. Without a scene list
    // the folder buffer can hold nothing but the command line's stage, so both command-line fields are
    // used up by this load in that case too: a stage given without a scene must not pass for the
    // loaded folder (the first scene load would skip reading its assets). An id given without a stage
    // is used up as well, so that it can never pair with a folder loaded later.
    bool32 hadSceneList    = sceneInfo.listData != nullptr;
    bool32 commandLineScene = currentSceneFolder[0] && currentSceneID[0];
    bool32 useUpCommandLine = commandLineScene || currentSceneID[0] || !hadSceneList;

    // The list holds at least the stated scene count (one when it is 0), and grows to what the
    // categories hold when they hold more, so that no listed scene is lost.
    int32 fileScenes = shape.totalScenes ? shape.totalScenes : 1;
    if (shape.listedScenes > fileScenes)
        fileScenes = shape.listedScenes;
    int32 categories = shape.categoryCount ? shape.categoryCount : 1;
    if (!ResizeSceneList(fileScenes + (commandLineScene ? 1 : 0)) || !ResizeSceneCategories(categories)) {
        PrintLog(PRINT_NORMAL, "No room for the scene list of %s; it was not loaded", path);
        CloseFile(&info);
        ShowGameConfigProblem(path, "is refused: no room for its scene list");
        return;
    }
    memset(sceneInfo.listData, 0, (size_t)sceneListLength * sizeof(SceneListEntry));
    memset(sceneInfo.listCategory, 0, (size_t)categoryListLength * sizeof(SceneListInfo));

    ReadConfigString(&info, gameVerInfo.title, sizeof(gameVerInfo.title));
    if (!useDataPack) {
        size_t length = strlen(gameVerInfo.title);
        strncat(gameVerInfo.title, " (Data Folder)", sizeof(gameVerInfo.title) - 1 - length);
    }
    ReadConfigString(&info, gameVerInfo.subtitle, sizeof(gameVerInfo.subtitle));
    ReadConfigString(&info, gameVerInfo.version, sizeof(gameVerInfo.version));

    sceneInfo.activeCategory = ReadInt8(&info);
    int32 startScene         = (uint16)ReadInt16(&info);

    char text[0x100];
    globalObjectCount = 2;
    for (int32 o = ReadInt8(&info); o > 0; --o) {
        ReadString(&info, text);
        AppendGlobalObjects(text);
    }

    for (int32 b = 0; b < 8; ++b) {
        activeGlobalRows[b] = (uint16)ReadInt16(&info);
        for (int32 r = 0; r < 16; ++r) {
            uint16 *row = &globalPalette[b][r * 16];
            if (!((activeGlobalRows[b] >> r) & 1)) {
                memset(row, 0, 16 * sizeof(uint16));
                continue;
            }
            uint8 colours[16 * 3];
            ReadBytes(&info, colours, sizeof(colours));
            for (int32 c = 0; c < 16; ++c) {
                const uint8 *rgb = &colours[c * 3];
                row[c] = PackRGB565(rgb[0], rgb[1], rgb[2], RGB565_DIRECT);
            }
        }
    }

    for (int32 s = ReadInt8(&info); s > 0; --s) {
        ReadString(&info, text);
        uint8 maxConcurrentPlays = ReadInt8(&info);
        LoadSfx(text, maxConcurrentPlays, SFX_SCOPE_GLOBAL);
    }

    ReadInt16(&info); // the stated scene count, taken in by the walk above

    int32 commandLineIndex = fileScenes;
    if (commandLineScene)
        FillCommandLineScene(&sceneInfo.listData[commandLineIndex]);
    if (useUpCommandLine) {
        memset(currentSceneFolder, 0, sizeof(currentSceneFolder));
        memset(currentSceneID, 0, sizeof(currentSceneID));
    }

    sceneInfo.categoryCount = ReadInt8(&info);
    sceneInfo.listPos       = 0;
    int32 sceneIndex        = 0;
    for (int32 c = 0; c < sceneInfo.categoryCount; ++c) {
        SceneListInfo *category = &sceneInfo.listCategory[c];
        ReadConfigString(&info, category->name, sizeof(category->name));
        GenerateHashMD5(category->hash, category->name, (int32)strlen(category->name));
        category->sceneOffsetStart = (uint16)sceneIndex;
        category->sceneCount       = ReadInt8(&info);

        for (int32 s = 0; s < category->sceneCount; ++s) {
            SceneListEntry *scene = &sceneInfo.listData[sceneIndex + s];
            ReadConfigString(&info, scene->name, sizeof(scene->name));
            GenerateHashMD5(scene->hash, scene->name, (int32)strlen(scene->name));
            ReadConfigString(&info, scene->folder, sizeof(scene->folder));
            ReadConfigString(&info, scene->id, sizeof(scene->id));
            scene->filter = ReadInt8(&info);
            if (!scene->filter)
                scene->filter = 0xFF;
        }

        category->sceneOffsetEnd = category->sceneCount ? (uint16)(category->sceneOffsetStart + category->sceneCount - 1) : 0;
        sceneIndex += category->sceneCount;
    }

    // The global-value blocks only matter to game logic, which fills its block in its own callback, so
    // they are not read: their value counts (int32, from the file) could otherwise keep the reader busy
    // far past the end of a short file.
    CloseFile(&info);

    // The XML pass may insert scenes into the file's categories, which moves the command-line entry
    // towards the end by as many places.
    int32 fileCategories = sceneInfo.categoryCount;
    LoadGameXML(false);

    if (globalVarsInitCB)
        globalVarsInitCB(globalVarsPtr);

    int32 listLength = sceneInfo.listData ? sceneListLength : 0;
    int32 position   = 0;
    if (commandLineScene) {
        int32 listedAfter = 0;
        for (int32 c = 0; c < fileCategories && c < sceneInfo.categoryCount && c < categoryListLength; ++c)
            listedAfter += sceneInfo.listCategory[c].sceneCount;
        position = commandLineIndex + (listedAfter > sceneIndex ? listedAfter - sceneIndex : 0);
    }
    else {
        // A start category the list does not have names no scene: the game starts at the first one.
        if (sceneInfo.activeCategory >= sceneInfo.categoryCount || sceneInfo.activeCategory >= categoryListLength || !sceneInfo.listCategory)
            sceneInfo.activeCategory = 0;
        int32 first = sceneInfo.listCategory ? sceneInfo.listCategory[sceneInfo.activeCategory].sceneOffsetStart : 0;
        position    = first + startScene;
        if (position >= listLength)
            position = first;
    }
    if (position >= listLength)
        position = 0;
    sceneInfo.listPos = (uint16)position;
}

// ---------------------------------------------------------------------------------------------
// The mods' Game.xml

namespace
{

void AddXMLObject(const GameXMLObject &object) { AppendGlobalObjects(object.name); }

// The places left in the global class list: an entry whose name matches no class still has its turn.
int32 GlobalObjectRoom(int32 capacity) { return capacity - std::clamp(globalObjectCount, 0, capacity); }

void AddXMLSoundEffect(const GameXMLSound &sound) { LoadSfx(sound.path, (uint8)sound.maxConcurrentPlays, SFX_SCOPE_GLOBAL); }

// The slots free for global sound effects. Each entry of a file has its turn at one of them whether or
// not its file opens, so the entries past this number are refused without their files being looked for.
int32 FreeSfxSlots(int32 capacity)
{
    int32 free = 0;
    for (int32 s = 0; s < capacity; ++s) free += sfxList[s].scope == SFX_SCOPE_NONE;
    return free;
}

// The components as one colour: the bits of a component above 255 spill into the next higher one.
void SetXMLColour(uint8 bank, uint8 index, uint32 r, uint32 g, uint32 b)
{
    // The working palette has eight banks; colours for any other bank are not written.
    if (bank < PALETTE_BANK_COUNT)
        fullPalette[bank][index] = PackRGB565((r << 16) | (g << 8) | b);
}

const GameXMLStageList categoryLists[] = { { "category", GAMEXML_NAMED_LIST } };

// The title, global object classes, global sound effects, categories and scenes, and colours of the
// working palette.
const GameXMLGeneration gameXML = {
    nullptr,
    {},
    AddXMLObject,
    { GlobalObjectRoom, "global objects", OBJECT_COUNT },
    AddXMLSoundEffect,
    { FreeSfxSlots, "sound effects", SFX_STREAM_SLOT },
    nullptr,
    {},
    { categoryLists, 1 },
    SetXMLColour,
};

} // namespace

void Zelk::LoadGameXML(bool32 palettesOnly) { LoadModsGameXML(gameXML, palettesOnly); }
