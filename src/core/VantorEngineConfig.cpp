// Game configuration of the current generation (GameConfig.bin and its scene list, the mods' Game.xml) and generation detection.

#include "Zelk.hpp"
#include "core/FileAccess.hpp"
#include "dev/ModAPI.hpp"

#include <tinyxml2.h>

#include <algorithm>
#include <vector>

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// Generation detection

// Reads the start of a game configuration file: "CFG\0" is the current generation; otherwise the
// older file layout, where a second text of exactly "Data" marks v3.
static void ExamineGameConfig(FileInfo *info)
{
    // A file too short to hold the signature says nothing: the generation stays as it was.
    if (info->fileSize < 4)
        return;

    uint8 magic[4] = {};
    ReadBytes(info, magic, 4);
    if (magic[0] == 'C' && magic[1] == 'F' && magic[2] == 'G' && magic[3] == 0) {
        engine.version = ENGINE_V5;
        return;
    }

    engine.version = ENGINE_V4;
    Seek_Set(info, 0);
    uint8 length = ReadInt8(info);
    Seek_Cur(info, length);
    length = ReadInt8(info);
    char text[4] = {};
    ReadBytes(info, text, 4);
    if (length == 4 && memcmp(text, "Data", 4) == 0)
        engine.version = ENGINE_V3;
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
        if (LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB)) {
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

uint16 Zelk::globalPalette[8][0x100];
uint16 Zelk::activeGlobalRows[8];
int32 Zelk::sceneListLength    = 0;
int32 Zelk::categoryListLength = 0;

#define GAMECONFIG_SIGNATURE (0x00474643) // "CFG" and a zero byte

// A new block is taken into a stand-in owner first: taking it may compact the stage pool, and the old
// array must stay owned (and so be moved, not dropped) until its entries are copied over. The sceneInfo
// field then becomes the block's registered owner and the stand-in lets go.
static void *resizedSceneArray = nullptr;

static bool32 ResizePooledArray(void **owner, int32 *length, int32 count, int32 limit, uint32 stride)
{
    if (count < 0 || count > limit)
        return false;

    AllocateStorage(&resizedSceneArray, (uint32)count * stride, DATASET_STG, true);
    if (!resizedSceneArray)
        return false;

    // An owner left pointing into a pool that was emptied under it may overlap the new block.
    int32 kept = *owner ? (*length < count ? *length : count) : 0;
    if (kept > 0)
        memmove(resizedSceneArray, *owner, (size_t)kept * stride);

    CopyStorage((uint32 **)owner, (uint32 **)&resizedSceneArray);
    resizedSceneArray = nullptr;
    *length           = count;
    return true;
}

bool32 Zelk::ResizeSceneList(int32 count)
{
    return ResizePooledArray((void **)&sceneInfo.listData, &sceneListLength, count, SCENELIST_ENTRY_LIMIT, sizeof(SceneListEntry));
}

bool32 Zelk::ResizeSceneCategories(int32 count)
{
    return ResizePooledArray((void **)&sceneInfo.listCategory, &categoryListLength, count, SCENELIST_CATEGORY_LIMIT,
                             sizeof(SceneListInfo));
}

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

// Walks the file from just past the signature to the end of its categories without taking anything
// from it. Every count is at most 255 (or 65535 for the stated scene count), and a file that ends early
// gives zero counts from there on, so the walk is short whatever the file holds.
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
}

void Zelk::FillCommandLineScene(SceneListEntry *entry)
{
    strcpy(entry->name, "_ZELK_SCENE");
    GenerateHashMD5(entry->hash, entry->name, 11);
    memcpy(entry->folder, currentSceneFolder, strnlen(currentSceneFolder, sizeof(entry->folder) - 1));
    memcpy(entry->id, currentSceneID, strnlen(currentSceneID, sizeof(entry->id) - 1));
    entry->filter            = sceneInfo.filter;
    sceneInfo.activeCategory = 0;
}

void Zelk::ReadConfigString(FileInfo *info, char *field, size_t size)
{
    char text[0x100];
    ReadString(info, text);
    size_t length = strnlen(text, size - 1);
    memcpy(field, text, length);
    memset(field + length, 0, size - length);
}

void Zelk::LoadGameConfig()
{
    const char *path = "Data/Game/GameConfig.bin";
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    if ((uint32)ReadInt32(&info, false) != GAMECONFIG_SIGNATURE) {
        PrintLog(PRINT_NORMAL, "Refused %s: wrong signature, not a game configuration file", path);
        CloseFile(&info);
        return;
    }

    // A file that ends early loads what it holds: everything past its end reads as 0.
    GameConfigShape shape;
    MeasureGameConfig(&info, &shape);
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

using tinyxml2::XMLElement;

#define GAMEXML_SIZE_LIMIT (0x1000000) // a Game.xml larger than this is not read

// Copies text into a field of `size` bytes, cut to fit; the rest of the field is zero.
void CopyToField(char *field, size_t size, const char *text)
{
    size_t length = strnlen(text, size - 1);
    memcpy(field, text, length);
    memset(field + length, 0, size - length);
}

const char *XMLText(const XMLElement *element, const char *name, const char *fallback)
{
    const char *text = element->Attribute(name);
    return text ? text : fallback;
}

inline bool32 IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
inline bool32 IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline int32 HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An integer attribute: decimal (with a sign), or hexadecimal after "0x"; missing or without digits it
// is 0. Digits past what 32 bits hold keep the low 32 bits of the value.
int32 XMLInteger(const XMLElement *element, const char *name)
{
    const char *text = element->Attribute(name);
    if (!text)
        return 0;
    while (IsWhiteSpace(*text)) ++text;
    bool32 negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;

    uint32 value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (text += 2; HexDigitValue(*text) >= 0; ++text) value = value * 16 + (uint32)HexDigitValue(*text);
    }
    else {
        for (; IsDecimalDigit(*text); ++text) value = value * 10 + (uint32)(*text - '0');
    }
    return (int32)(negative ? 0u - value : value);
}

// ---- colour text ----
//
// A colour is either an optional "#" and six hexadecimal digits, or "(" three runs of decimal
// digits ")" with an optional comma and then optional white space between two runs. Digits of one run
// may also be split between two components (the third component can be the last digit of the second
// run, or of the first), exactly as a backtracking search for
//   (?:#?([0-9A-F]{6}))|(?:\((\d+),?\s*(\d+),?\s*(\d+)\))   (case-insensitive)
// finds them; the hexadecimal form is tried first at every position. The search here is linear.

size_t MatchHexColour(const char *p, uint32 *colour)
{
    size_t skip = *p == '#' ? 1 : 0;
    for (int32 pass = 0; pass < 2; ++pass) {
        const char *digits = p + skip;
        uint32 value       = 0;
        int32 d            = 0;
        for (; d < 6 && HexDigitValue(digits[d]) >= 0; ++d) value = value * 16 + (uint32)HexDigitValue(digits[d]);
        if (d == 6) {
            *colour = value;
            return skip + 6;
        }
        if (!skip)
            break;
        skip = 0; // "#" followed by fewer than six digits: the same place without the "#"
    }
    return 0;
}

inline int32 DigitRun(const char *p)
{
    int32 length = 0;
    while (IsDecimalDigit(p[length])) ++length;
    return length;
}

// The digits of a component; more than fit in 32 bits keep the low 32 bits of the value.
inline uint32 ComponentValue(const char *p, int32 length)
{
    uint32 value = 0;
    for (int32 i = 0; i < length; ++i) value = value * 10 + (uint32)(p[i] - '0');
    return value;
}

// What may come between two components: an optional comma, then white space.
inline const char *SkipSeparator(const char *p)
{
    if (*p == ',')
        ++p;
    while (IsWhiteSpace(*p)) ++p;
    return p;
}

size_t MatchDecimalColour(const char *p, uint32 *colour)
{
    if (*p != '(')
        return 0;
    const char *a = p + 1;
    int32 la      = DigitRun(a);
    if (!la)
        return 0;

    // The components in the order a backtracking search tries them: every run whole; then the last
    // digit of the second run as the third component; then the last digit of the first run as the
    // second; then the last two digits of the only run as the second and third.
    const char *part[3];
    int32 length[3];
    const char *end = nullptr;
    const char *b   = SkipSeparator(a + la);
    int32 lb        = DigitRun(b);
    if (lb) {
        const char *c = SkipSeparator(b + lb);
        int32 lc      = DigitRun(c);
        if (lc && c[lc] == ')') {
            part[0] = a, length[0] = la, part[1] = b, length[1] = lb, part[2] = c, length[2] = lc;
            end = c + lc + 1;
        }
        else if (b[lb] == ')' && lb >= 2) {
            part[0] = a, length[0] = la, part[1] = b, length[1] = lb - 1, part[2] = b + lb - 1, length[2] = 1;
            end = b + lb + 1;
        }
        else if (b[lb] == ')' && la >= 2) {
            part[0] = a, length[0] = la - 1, part[1] = a + la - 1, length[1] = 1, part[2] = b, length[2] = lb;
            end = b + lb + 1;
        }
    }
    else if (a[la] == ')' && la >= 3) {
        part[0] = a, length[0] = la - 2, part[1] = a + la - 2, length[1] = 1, part[2] = a + la - 1, length[2] = 1;
        end = a + la + 1;
    }
    if (!end)
        return 0;

    *colour = (ComponentValue(part[0], length[0]) << 16) | (ComponentValue(part[1], length[1]) << 8) | ComponentValue(part[2], length[2]);
    return (size_t)(end - p);
}

// ---- the element readers ----

void LoadXMLWindowText(const XMLElement *game)
{
    const XMLElement *title = game->FirstChildElement("title");
    if (!title)
        return;
    if (const char *name = title->Attribute("name"))
        CopyToField(gameVerInfo.title, sizeof(gameVerInfo.title), name);
}

void LoadXMLObjects(const XMLElement *game)
{
    const XMLElement *objects = game->FirstChildElement("objects");
    if (!objects)
        return;
    for (const XMLElement *object = objects->FirstChildElement("object"); object; object = object->NextSiblingElement("object"))
        AppendGlobalObjects(XMLText(object, "name", "unknownObject"));
}

void LoadXMLSoundFX(const XMLElement *game)
{
    const XMLElement *sounds = game->FirstChildElement("sounds");
    if (!sounds)
        return;
    for (const XMLElement *sfx = sounds->FirstChildElement("soundfx"); sfx; sfx = sfx->NextSiblingElement("soundfx"))
        LoadSfx(XMLText(sfx, "path", "unknownSFX.wav"), (uint8)XMLInteger(sfx, "maxConcurrentPlays"), SFX_SCOPE_GLOBAL);
}

inline int32 SceneListEntries() { return sceneInfo.listData ? sceneListLength : 0; }
inline int32 SceneCategories()
{
    int32 length = sceneInfo.listCategory ? categoryListLength : 0;
    return sceneInfo.categoryCount < length ? sceneInfo.categoryCount : length;
}

// The category of that name (the last one when several share it), appended when there is none; -1
// when the category list is full. A new category starts after the `entries` scenes the list holds.
int32 FindOrAddCategory(const char *text, int32 entries)
{
    char name[sizeof(SceneListInfo::name)];
    CopyToField(name, sizeof(name), text);
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strlen(name));

    for (int32 c = SceneCategories() - 1; c >= 0; --c) {
        if (HashMD5Equal(sceneInfo.listCategory[c].hash, hash))
            return c;
    }

    int32 index = SceneCategories();
    if (index >= 0xFF || entries >= SCENELIST_ENTRY_LIMIT) {
        PrintLog(PRINT_NORMAL, "[MOD] No room for the category %s of Game.xml", Printable(name).text);
        return -1;
    }
    if (index >= (sceneInfo.listCategory ? categoryListLength : 0) && !ResizeSceneCategories(index + 1)) {
        PrintLog(PRINT_NORMAL, "[MOD] No room for the category %s of Game.xml", Printable(name).text);
        return -1;
    }
    SceneListInfo *category = &sceneInfo.listCategory[index];
    memset(category, 0, sizeof(*category));
    memcpy(category->name, name, sizeof(name));
    memcpy(category->hash, hash, sizeof(hash));
    category->sceneOffsetStart = (uint16)entries;
    category->sceneOffsetEnd   = category->sceneOffsetStart;
    sceneInfo.categoryCount    = (uint8)(index + 1);
    return index;
}

void FillXMLScene(SceneListEntry *scene, const XMLElement *stage)
{
    memset(scene, 0, sizeof(*scene));
    CopyToField(scene->name, sizeof(scene->name), XMLText(stage, "name", "unknownStage"));
    GenerateHashMD5(scene->hash, scene->name, (int32)strlen(scene->name));
    CopyToField(scene->folder, sizeof(scene->folder), XMLText(stage, "folder", "unknownStageFolder"));
    CopyToField(scene->id, sizeof(scene->id), XMLText(stage, "id", "unknownStageID"));
    scene->filter = 0xFF;
}

// A stage taken from the file, with the category it goes to.
struct AddedStage {
    int32 category;
    const XMLElement *stage;
};

// Every stage goes in directly after its category's last scene, and the categories behind it move
// down by one. The category records are kept that way stage by stage while the file is read; the
// scenes themselves are then placed in one pass, so a file of many stages costs one growth of the
// list and one walk over it. Placing them relies on the categories lying in the list in their own
// order, as the loaders lay them out: a category's new stages come right after its scenes, before
// whatever the list holds behind them; the stages of new categories come last.
void LoadXMLStages(const XMLElement *game)
{
    const int32 oldEntries    = SceneListEntries();
    const int32 oldCategories = SceneCategories();
    std::vector<SceneListInfo> oldRecords(sceneInfo.listCategory, sceneInfo.listCategory + oldCategories);

    std::vector<AddedStage> added;
    int32 entries = oldEntries;
    for (const XMLElement *list = game->FirstChildElement("category"); list; list = list->NextSiblingElement("category")) {
        int32 index = FindOrAddCategory(XMLText(list, "name", "unknown list"), entries);
        if (index < 0)
            continue;
        for (const XMLElement *stage = list->FirstChildElement("stage"); stage; stage = stage->NextSiblingElement("stage")) {
            SceneListInfo *category = &sceneInfo.listCategory[index];
            int32 at                = category->sceneOffsetStart + category->sceneCount;
            if (category->sceneCount >= 0xFF || at > entries || entries >= SCENELIST_ENTRY_LIMIT) {
                PrintLog(PRINT_NORMAL, "[MOD] No room for the scene %s of Game.xml", Printable(XMLText(stage, "name", "unknownStage")).text);
                continue;
            }
            added.push_back({ index, stage });
            ++entries;
            category->sceneCount++;
            category->sceneOffsetEnd = (uint16)(category->sceneOffsetStart + category->sceneCount - 1);
            for (int32 c = index + 1; c < SceneCategories(); ++c) {
                sceneInfo.listCategory[c].sceneOffsetStart++;
                sceneInfo.listCategory[c].sceneOffsetEnd++;
            }
        }
    }
    if (added.empty())
        return;

    // Growing the list may compact the stage pool and move both arrays: records are found by index.
    if (!ResizeSceneList(entries)) {
        for (const AddedStage &stage : added)
            PrintLog(PRINT_NORMAL, "[MOD] No room for the scene %s of Game.xml", Printable(XMLText(stage.stage, "name", "unknownStage")).text);
        memcpy(sceneInfo.listCategory, oldRecords.data(), oldRecords.size() * sizeof(SceneListInfo));
        sceneInfo.categoryCount = (uint8)oldCategories;
        return;
    }

    // The stages by category, each category's in file order.
    std::stable_sort(added.begin(), added.end(), [](const AddedStage &a, const AddedStage &b) { return a.category < b.category; });
    std::vector<int32> firstAdded((size_t)SceneCategories() + 1, (int32)added.size());
    for (int32 a = (int32)added.size() - 1; a >= 0; --a) firstAdded[(size_t)added[(size_t)a].category] = a;
    for (int32 c = SceneCategories() - 1; c >= 0; --c) firstAdded[(size_t)c] = std::min(firstAdded[(size_t)c], firstAdded[(size_t)c + 1]);

    // The categories that were there gain their stages where their scenes ended: in list order, and
    // in category order where several end at the same place.
    std::vector<int32> order;
    for (int32 c = 0; c < oldCategories; ++c) {
        if (firstAdded[(size_t)c] < firstAdded[(size_t)c + 1])
            order.push_back(c);
    }
    auto endOf = [&](int32 c) { return oldRecords[(size_t)c].sceneOffsetStart + oldRecords[(size_t)c].sceneCount; };
    std::stable_sort(order.begin(), order.end(), [&](int32 a, int32 b) { return endOf(a) < endOf(b); });

    std::vector<SceneListEntry> placed((size_t)entries);
    size_t out = 0;
    auto placeStages = [&](int32 c) {
        for (int32 a = firstAdded[(size_t)c]; a < firstAdded[(size_t)c + 1]; ++a) FillXMLScene(&placed[out++], added[(size_t)a].stage);
    };
    size_t next = 0;
    for (int32 p = 0; p < oldEntries; ++p) {
        for (; next < order.size() && endOf(order[next]) <= p; ++next) placeStages(order[next]);
        placed[out++] = sceneInfo.listData[p];
    }
    for (; next < order.size(); ++next) placeStages(order[next]);
    for (int32 c = oldCategories; c < SceneCategories(); ++c) placeStages(c);
    memcpy(sceneInfo.listData, placed.data(), out * sizeof(SceneListEntry));
}

inline void SetXMLColour(int32 bank, uint8 index, uint32 colour)
{
    // The working palette has eight banks; colours for any other bank are not written.
    if (bank >= 0 && bank < PALETTE_BANK_COUNT)
        fullPalette[bank][index] = PackRGB565(colour);
}

void LoadXMLPalettes(const XMLElement *game)
{
    const XMLElement *palette = game->FirstChildElement("palette");
    if (!palette)
        return;

    for (const XMLElement *entry = palette->FirstChildElement("color"); entry; entry = entry->NextSiblingElement("color")) {
        uint32 colour = ((uint32)XMLInteger(entry, "r") << 16) | ((uint32)XMLInteger(entry, "g") << 8) | (uint32)XMLInteger(entry, "b");
        SetXMLColour((uint8)XMLInteger(entry, "bank"), (uint8)XMLInteger(entry, "index"), colour);
    }

    for (const XMLElement *entry = palette->FirstChildElement("colors"); entry; entry = entry->NextSiblingElement("colors")) {
        int32 bank  = (uint8)XMLInteger(entry, "bank");
        uint8 index = (uint8)XMLInteger(entry, "start");
        const char *text = entry->GetText();
        for (const char *p = text; p && *p;) {
            uint32 colour = 0;
            size_t length = MatchHexColour(p, &colour);
            if (!length)
                length = MatchDecimalColour(p, &colour);
            if (!length) {
                ++p;
                continue;
            }
            SetXMLColour(bank, index++, colour);
            p += length;
        }
    }
}

enum GameXMLRead { GAMEXML_MISSING, GAMEXML_TOO_LARGE, GAMEXML_READ };

// The whole file of the active mod, NUL-terminated.
GameXMLRead ReadGameXML(std::vector<char> *text)
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, "Data/Game/Game.xml", FMODE_RB))
        return GAMEXML_MISSING;
    int32 size = info.fileSize;
    if (size < 0 || size > GAMEXML_SIZE_LIMIT) {
        CloseFile(&info);
        return GAMEXML_TOO_LARGE;
    }
    text->assign((size_t)size + 1, 0);
    ReadBytes(&info, text->data(), size);
    CloseFile(&info);
    return GAMEXML_READ;
}

} // namespace

void Zelk::LoadGameXML(bool32 palettesOnly)
{
    SortMods();

    // Only the Game.xml itself is the mod's own copy; the files it names are found like any other,
    // in the active mods in load order and then in the game.
    std::vector<char> text;
    for (int32 m = 0; m < (int32)modList.size() && modList[m].active; ++m) {
        modSettings.activeMod = m;
        GameXMLRead read      = ReadGameXML(&text);
        modSettings.activeMod = -1;
        if (read == GAMEXML_MISSING)
            continue;

        // A file too large to read is reported like one that does not parse.
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        const XMLElement *game = nullptr;
        if (read == GAMEXML_READ) {
            document.Parse(text.data(), text.size() - 1);
            game = document.Error() ? nullptr : document.RootElement();
        }
        if (!game || strcmp(game->Name(), "game") != 0) {
            PrintLog(PRINT_NORMAL, "[MOD] Failed to parse Game.xml file for mod %s", Printable(modList[m].id.c_str()).text);
            continue;
        }

        if (palettesOnly) {
            LoadXMLPalettes(game);
        }
        else {
            LoadXMLWindowText(game);
            LoadXMLObjects(game);
            LoadXMLSoundFX(game);
            LoadXMLStages(game);
        }
    }
}
