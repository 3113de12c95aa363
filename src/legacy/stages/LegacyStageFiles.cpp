// The legacy stage files of both generations: the stage configuration and the game-wide objects it
// asks for, the act layout and entities, the background layers with their line scroll, the chunks,
// the collision masks and the tile sheet; full load against same-folder reload.

#include "audio/Audio.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/ImageLoader.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageLocal.hpp"
#include "scene/Scene.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

// Turns a stage folder's packed files into the tables the legacy engine runs from.
// LoadStageFilesOf drives it: a folder other than the last one goes through FullLoad for scripts,
// palette, tile sheet, collisions and backgrounds; then, as on a reload, the chunks, the act
// layout and its entities are read and the startup objects run. StageFormat carries what differs
// between the generations, such as byte order, padding and callbacks. Object types are numbered
// game-wide first, then mods, then the stage's own. Files are read front to back, so unwanted
// fields must still be consumed. A script error shows in gameMode and ends the load early.
Legacy::TileLayer Legacy::stageLayouts[LEGACY_LAYER_COUNT];
uint8 Legacy::activeTileLayers[LEGACY_LAYER_SLOTS];
uint8 Legacy::tLayerMidPoint = 0;
char Legacy::titleCardText[0x100];
uint8 Legacy::titleCardWord2 = 0;
int32 Legacy::actID          = 0;
int32 Legacy::waterLevel     = 0;
Legacy::ParallaxData Legacy::hParallax;
Legacy::ParallaxData Legacy::vParallax;
Legacy::Tiles128x128 Legacy::tiles128x128;
Legacy::CollisionMasks Legacy::collisionMasks[2];
uint8 Legacy::tilesetGFXData[LEGACY_TILESHEET_SIZE];
uint16 Legacy::tile3DFloorBuffer[0x100 * 0x100];

namespace Zelk::Legacy
{
namespace
{

// ---- reading ----

inline bool AtEnd(const FileInfo *info) { return info->readPos >= info->fileSize; }

// The text is read and thrown away to move the read position past it.
inline void SkipString(FileInfo *info)
{
    char text[0x100];
    ReadString(info, text);
}

// A chunk index past the stage's chunks reads as chunk 0.
inline uint16 ReadChunk(FileInfo *info, bool bigEndian, int32 *refused)
{
    uint16 chunk = ReadU16(info, bigEndian);
    if (chunk < LEGACY_CHUNK_COUNT)
        return chunk;
    ++*refused;
    return 0;
}

void ReadLayout(FileInfo *info, TileLayer *layer, bool bigEndian, const char *fileName)
{
    // Refused indices are counted so that a bad layout logs one line instead of one per cell.
    int32 refused = 0;
    for (int32 y = 0; y < layer->ysize; ++y) {
        // The file packs xsize entries per row, while the table has a fixed stride of
        // LEGACY_LAYER_SIZE: in a layer 20 chunks wide, the file's entry 20 goes to the start of
        // table row 1, not to tiles[20].
        for (int32 x = 0; x < layer->xsize; ++x) layer->tiles[y * LEGACY_LAYER_SIZE + x] = ReadChunk(info, bigEndian, &refused);
    }
    if (refused)
        PrintLog(PRINT_NORMAL, "WARNING: %s: %d chunk indices past the %d chunks read as chunk 0", fileName, refused, LEGACY_CHUNK_COUNT);
}

// Whether a bytecode file is there. A game whose scripts are text has none: no line for its absence.
bool FileOpens(const char *path)
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadOptionalFile(&info, path, FMODE_RB))
        return false;
    CloseFile(&info);
    return true;
}

// ---- the two generations ----

// Mod object types sit between the game-wide and the stage types; those past the type table are
// left out.
int32 NumberedModObjects(int32 globalCount)
{
    // Type 0 is not handed out, hence the -1. If the table held 256 types and the game used 100,
    // there would be room for 155 mod types; when the game-wide types alone overfill the table,
    // room is negative and the result is 0.
    int32 room = LEGACY_OBJECTTYPE_COUNT - 1 - globalCount;
    int32 count = modObjCount;
    return count < room ? count : (room < 0 ? 0 : room);
}

// ---- the act layout ----

void ReadTitle(FileInfo *info)
{
    int32 length = ReadInt8(info);
    // A one-byte length is at most 255, which leaves the last of the 0x100 characters for the
    // terminator.
    ReadBytes(info, titleCardText, length);
    titleCardText[length] = 0;
    // The second word starts after the last dash, and the dash stays in the text: "RED-SAND" gives
    // 4. Without a dash the index is the length, so the second word is the empty string at the
    // terminator.
    titleCardWord2        = (uint8)length;
    for (int32 i = 0; i < length; ++i) {
        if (titleCardText[i] == '-')
            titleCardWord2 = (uint8)(i + 1);
    }
}

} // namespace

// The type of an act entity, moved past the mod object types when the stage numbers them.
uint8 ActEntityType(const StageFormat &format, uint8 type)
{
    // Act files number the stage's types straight after the game-wide ones, unaware of mods. With
    // 10 game-wide types and 3 mod types, type 10 stays 10 and type 11 becomes 14. This has to
    // agree with the first stage type that LoadGlobalObjects returns, so both take the mod count
    // from NumberedModObjects.
    int32 mods = *format.loadGlobalScripts ? NumberedModObjects(*format.globalObjCount) : 0;
    if (!mods || type <= *format.globalObjCount)
        return type;
    int32 shifted = type + mods;
    if (shifted >= LEGACY_OBJECTTYPE_COUNT) {
        PrintLog(PRINT_NORMAL, "WARNING: entity type %d is past the object types once the mod objects are counted: it becomes type 0", type);
        return 0;
    }
    return (uint8)shifted;
}


void LoadActLayoutOf(const StageFormat &format)
{
    TileLayer *layer = &stageLayouts[0];
    // Set before the file is opened, so in this format a missing act file leaves the slots without
    // a layer rather than with the previous act's.
    if (format.paddedSizes)
        memset(activeTileLayers, LEGACY_NO_LAYER, sizeof(activeTileLayers));

    FileInfo info;
    InitFileInfo(&info);
    if (LoadActFile(".bin", &info)) {
        ReadTitle(&info);
        ReadBytes(&info, activeTileLayers, LEGACY_LAYER_SLOTS);
        tLayerMidPoint = ReadInt8(&info);
        layer->xsize   = ReadInt8(&info);
        // In the padded format a size takes two bytes. The second is discarded, but it must be
        // read or the fields after it would shift by one.
        if (format.paddedSizes)
            ReadInt8(&info);
        layer->ysize = ReadInt8(&info);
        if (format.paddedSizes)
            ReadInt8(&info);

        // ReadLayout fills just xsize by ysize cells, so without the clear a smaller act would
        // keep chunks of the previous one around it. BuildFloorMap also reads cells outside the
        // act's size and finds chunk 0 there.
        memset(layer->tiles, 0, sizeof(layer->tiles));
        if (format.paddedSizes)
            memset(layer->lineScroll, 0, sizeof(layer->lineScroll));
        ReadLayout(&info, layer, format.bigEndian, "act layout");

        // Current and new boundaries get the same value, so no easing starts on the first update.
        // A chunk is 128 pixels: an act of 20 by 8 chunks ends at 2560 and 1024, and its water
        // level of 1152 lies one chunk below the bottom.
        curXBoundary1 = newXBoundary1 = 0;
        curYBoundary1 = newYBoundary1 = 0;
        curXBoundary2 = newXBoundary2 = layer->xsize * 128;
        curYBoundary2 = newYBoundary2 = layer->ysize * 128;
        waterLevel    = layer->ysize * 128 + 128;

        if (!format.paddedSizes) {
            // These strings sit between the layout and the entity count; they are passed over to
            // reach the count.
            int32 names = ReadInt8(&info);
            for (int32 n = 0; n < names; ++n) SkipString(&info);
        }

        // The act's entities take slots 32-1055; the temporary slots above them are the engine's.
        int32 count = ReadU16(&info, format.bigEndian);
        if (count > LEGACY_ACT_ENTITY_LIMIT) {
            if (format.generation == 0)
                PrintLog(PRINT_NORMAL, "WARNING: entity count %d exceeds the entity limit", count);
            else
                PrintLog(PRINT_NORMAL, "WARNING: object count %d exceeds the object limit", count);
            // The surplus entities stay unread, which does no harm to later reads because nothing
            // after them is taken from this file.
            count = LEGACY_ACT_ENTITY_LIMIT;
        }
        format.readEntities(&info, count);
        CloseFile(&info);
    }
    // Set even when the act file is missing, because LoadStageBackgroundOf turns layer 0 to
    // LAYER_NOSCROLL along with the others.
    layer->type = LAYER_HSCROLL;
}

namespace
{

// ---- backgrounds ----

void ReadParallax(FileInfo *info, ParallaxData *parallax, bool bigEndian)
{
    parallax->entryCount = ReadInt8(info);
    for (int32 i = 0; i < parallax->entryCount; ++i) {
        parallax->parallaxFactor[i] = ReadU16(info, bigEndian);
        // The speed byte is scaled by 1024, so 64 is stored as 65536; layer speeds below use the
        // same scale.
        parallax->scrollSpeed[i]    = ReadInt8(info) << 10;
        parallax->scrollPos[i]      = 0;
        parallax->deform[i]         = ReadInt8(info);
    }
}

// The line scroll table: a byte is the next entry, except FF v n (v written n - 1 times) and FF FF,
// which ends it. Reading stops at the end of the file; entries past the table are dropped.
void ReadLineScroll(FileInfo *info, TileLayer *layer)
{
    int32 pos    = 0;
    // Once the table is full, values are still taken from the file and dropped, because the
    // layer's tile map follows directly and must be read from its proper start.
    bool dropped = false;
    auto put = [&](uint8 value) {
        if (pos < LEGACY_LINESCROLL_SIZE)
            layer->lineScroll[pos++] = value;
        else
            dropped = true;
    };
    while (!AtEnd(info)) {
        uint8 b = ReadInt8(info);
        if (b != 0xFF) {
            put(b);
            continue;
        }
        uint8 v = ReadInt8(info);
        if (v == 0xFF)
            break;
        uint8 n = ReadInt8(info);
        for (int32 k = 1; k < n; ++k) put(v);
    }
    if (dropped)
        PrintLog(PRINT_NORMAL, "WARNING: a line scroll table holds more than %d lines; the rest was dropped", LEGACY_LINESCROLL_SIZE);
}

} // namespace

void LoadStageBackgroundOf(const StageFormat &format)
{
    // The reset comes before the file is opened, so a stage without Backgrounds.bin does not keep
    // the scrolling layers of the stage before it.
    for (TileLayer &layer : stageLayouts) {
        layer.type               = LAYER_NOSCROLL;
        layer.deformationOffset  = 0;
        layer.deformationOffsetW = 0;
    }
    // ReadParallax zeroes the positions of the entries it reads; this clears the rest, and also
    // covers a missing file.
    memset(hParallax.scrollPos, 0, sizeof(hParallax.scrollPos));
    memset(vParallax.scrollPos, 0, sizeof(vParallax.scrollPos));

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadStageFile("Backgrounds.bin", &info))
        return;

    int32 layerCount = ReadInt8(&info);
    ReadParallax(&info, &hParallax, format.bigEndian);
    ReadParallax(&info, &vParallax, format.bigEndian);
    // The count can be cut only after both parallax tables are read, or at least needs no care
    // before then, since it stands ahead of them and the layers come last. The layers left out are
    // simply not read.
    if (layerCount > LEGACY_BACKGROUND_LAYERS) {
        PrintLog(PRINT_NORMAL, "WARNING: Backgrounds.bin names %d layers; the layers past %d are not loaded", layerCount, LEGACY_BACKGROUND_LAYERS);
        layerCount = LEGACY_BACKGROUND_LAYERS;
    }

    // Layer 0 belongs to the act, so backgrounds start at 1. If the file ends early, the layers
    // not reached keep the LAYER_NOSCROLL set above.
    for (int32 l = 1; l <= layerCount && !AtEnd(&info); ++l) {
        TileLayer *layer = &stageLayouts[l];
        layer->xsize     = ReadInt8(&info);
        if (format.paddedSizes)
            ReadInt8(&info);
        layer->ysize = ReadInt8(&info);
        if (format.paddedSizes)
            ReadInt8(&info);
        layer->type           = ReadInt8(&info);
        layer->parallaxFactor = ReadU16(&info, format.bigEndian);
        layer->scrollSpeed    = ReadInt8(&info) << 10;
        layer->scrollPos      = 0;
        layerScrollTracks[l]  = LayerScrollTrack{};

        // Both tables are cleared because the reads below write just as many entries as the file
        // supplies.
        memset(layer->tiles, 0, sizeof(layer->tiles));
        memset(layer->lineScroll, 0, sizeof(layer->lineScroll));
        ReadLineScroll(&info, layer);
        ReadLayout(&info, layer, format.bigEndian, "Backgrounds.bin");
    }
    CloseFile(&info);
}

namespace
{

// ---- the stage configuration and the game-wide objects ----

// Reads the type names of `count` objects and gives them the types from `firstType` on; names past
// the type table are read and dropped.
void NameObjects(FileInfo *info, const StageScriptSteps &steps, int32 firstType, int32 count, int32 *numbered)
{
    char name[0x100];
    *numbered = 0;
    for (int32 i = 0; i < count; ++i) {
        ReadString(info, name);
        // Types rise with i, so the names that fit are the first *numbered ones, which
        // CompileScripts relies on. With 256 types, a first type of 250 and 10 names, types 250 to
        // 255 are named and 4 names are dropped.
        if (firstType + i < LEGACY_OBJECTTYPE_COUNT) {
            RunStageStep(steps.setObjectTypeName, name, firstType + i);
            ++*numbered;
        }
    }
    if (*numbered < count)
        PrintLog(PRINT_NORMAL, "WARNING: %d object types past the %d types were left out", count - *numbered, LEGACY_OBJECTTYPE_COUNT);
}

// Compiles `count` script paths for the types from `firstType` on; false when a script error ended
// the load.
bool CompileScripts(FileInfo *info, const StageScriptSteps &steps, int32 firstType, int32 count, int32 numbered)
{
    char path[0x100];
    for (int32 i = 0; i < count; ++i) {
        ReadString(info, path);
        // A script without a type is not compiled, but its path has been read, so the position
        // stays right for whatever follows the list.
        if (i >= numbered)
            continue;
        RunStageStep(steps.parseScriptFile, path, firstType + i);
        // The parser reports failure through gameMode. Leaving here strands the read position in
        // the middle of the paths, so the caller must not go on reading the file.
        if (gameMode == LEGACY_MODE_SCRIPTERROR)
            return false;
    }
    return true;
}

// The game-wide part: names, mod objects and scripts. Returns the first stage type, or -1 when a
// script error ended the load.
int32 LoadGlobalObjects(const StageFormat &format, const StageScriptSteps &steps, bool stageBytecode, bool *stageBytecodeLoaded)
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB))
        return 1;

    for (int32 s = 0; s < format.configSkips; ++s) SkipString(&info);
    if (format.configPalette) {
        // The palette is filled in parts: entries 0 to 95 here, 96 to 127 from the stage
        // configuration and 128 to 255 from the tile sheet.
        for (int32 c = 0; c < 96; ++c) {
            uint8 rgb[3];
            ReadBytes(&info, rgb, 3);
            activePalette[c] = PackRGB565(rgb[0], rgb[1], rgb[2], RGB565_DIRECT);
        }
    }

    int32 globalCount = ReadInt8(&info);
    int32 numbered    = 0;
    NameObjects(&info, steps, 1, globalCount, &numbered);
    // With 10 game-wide types and 3 mods, the game takes 1 to 10, the mods 11 to 13, and the
    // stage's types start at 14.
    int32 mods = NumberedModObjects(globalCount);
    for (int32 m = 0; m < mods; ++m) RunStageStep(steps.setObjectTypeName, modTypeNames[m], globalCount + 1 + m);
    if (mods < modObjCount)
        PrintLog(PRINT_NORMAL, "WARNING: %d mod objects past the %d types were left out", modObjCount - mods, LEGACY_OBJECTTYPE_COUNT);

    if (FileOpens(format.globalBytecode) && !modSettings.txtScripts) {
        // Edits to the text would otherwise change nothing without a word.
        PrintLog(PRINT_NORMAL, "Scripts from %s in place of the script text (txtScripts=y compiles the text)", format.globalBytecode);
        // The script paths in the configuration stay unread here, which is fine because they are
        // the last thing this function takes from the file.
        RunStageStep(steps.loadBytecode, 1, true);
    }
    else if (!CompileScripts(&info, steps, 1, globalCount, numbered)) {
        CloseFile(&info);
        return -1;
    }
    CloseFile(&info);
    *format.globalObjCount = globalCount;
    if (format.generation == 1)
        RunStageStep(steps.loadGameXML, true);

    // Stage bytecode is placed before the mod types are compiled, so that its code lands where it
    // was built for; the mod types keep their numbers.
    int32 firstStageType = globalCount + 1 + mods;
    // Without mod types there is nothing to place the bytecode ahead of, so it is left to
    // LoadStageObjects; the flag keeps it from being loaded twice.
    if (stageBytecode && mods > 0) {
        RunStageStep(steps.loadBytecode, firstStageType, false);
        *stageBytecodeLoaded = true;
    }
    for (int32 m = 0; m < mods; ++m) {
        char path[0x40];
        // A fixed copy of 64 bytes whose last one is forced to zero, so the parser gets a
        // terminated path of at most 63 characters.
        memcpy(path, modScriptPaths[m], sizeof(path));
        path[sizeof(path) - 1] = 0;
        RunStageStep(steps.parseScriptFile, path, globalCount + 1 + m);
        if (gameMode == LEGACY_MODE_SCRIPTERROR)
            return -1;
    }
    return firstStageType;
}

void LoadStageSoundEffects(FileInfo *info, const StageFormat &format)
{
    int32 count = ReadInt8(info);
    char text[0x100];
    // Generation 1 stores a block of names ahead of the block of paths, so the list is walked
    // twice. Generation 0 has paths alone, and the path itself serves as the name in the loop
    // below.
    if (format.generation == 1) {
        for (int32 i = 0; i < count; ++i) {
            ReadString(info, text);
            if (globalSFXCount + i < SFX_COUNT)
                format.nameSoundEffect(text, globalSFXCount + i);
        }
    }
    int32 loaded = 0;
    for (int32 i = 0; i < count; ++i) {
        ReadString(info, text);
        int32 slot = globalSFXCount + i;
        // Effects without a slot are skipped after their path is read, since in generation 1 the
        // stage's objects follow in the same file.
        if (slot < 0 || slot >= SFX_COUNT)
            continue;
        Legacy::LoadSfx(text, (uint8)slot, SFX_SCOPE_STAGE);
        // The index handed over counts from the stage's first effect, whereas generation 1 above
        // passes the slot counted from the first game-wide one.
        if (format.generation == 0)
            format.nameSoundEffect(text, i);
        ++loaded;
    }
    if (loaded < count)
        PrintLog(PRINT_NORMAL, "WARNING: %d stage sound effects past the %d slots were left out", count - loaded, SFX_COUNT);
    stageSFXCount = loaded;
}

// The stage's own objects: names, then scripts or their bytecode. False when a script error ended
// the load.
bool LoadStageObjects(FileInfo *info, const StageFormat &format, const StageScriptSteps &steps, int32 firstType, bool stageBytecode,
                      bool stageBytecodeLoaded)
{
    int32 count    = ReadInt8(info);
    int32 numbered = 0;
    NameObjects(info, steps, firstType, count, &numbered);
    if (!stageBytecode)
        return CompileScripts(info, steps, firstType, count, numbered);

    // The paths are not needed with bytecode, but generation 0 keeps its sound effects after them,
    // so they must be read past.
    for (int32 i = 0; i < count; ++i) SkipString(info);
    if (!stageBytecodeLoaded)
        RunStageStep(steps.loadBytecode, firstType, false);
    return true;
}

// StageConfig.bin after its first byte. False when a script error ended the load.
bool LoadStageConfig(const StageFormat &format, const StageScriptSteps &steps, int32 firstType, bool stageBytecode, bool stageBytecodeLoaded)
{
    FileInfo info;
    InitFileInfo(&info);
    // A stage without a configuration counts as completed: it has no objects or effects of its
    // own, and the load goes on.
    if (!LoadStageFile("StageConfig.bin", &info))
        return true;

    // This byte is the game-wide scripts flag, which FullLoad has already taken from its own
    // opening of the file.
    ReadInt8(&info);
    for (int32 c = 96; c < 128; ++c) {
        uint8 rgb[3];
        ReadBytes(&info, rgb, 3);
        activePalette[c] = PackRGB565(rgb[0], rgb[1], rgb[2], RGB565_DIRECT);
    }

    bool completed = true;
    // The order follows the file: generation 0 stores objects before sound effects, generation 1
    // the reverse. Swapping the calls would read one section as the other.
    if (format.generation == 0) {
        completed = LoadStageObjects(&info, format, steps, firstType, stageBytecode, stageBytecodeLoaded);
        // After a script error the position is somewhere among the script paths, so the effects
        // cannot be read.
        if (completed)
            LoadStageSoundEffects(&info, format);
    }
    else {
        LoadStageSoundEffects(&info, format);
        completed = LoadStageObjects(&info, format, steps, firstType, stageBytecode, stageBytecodeLoaded);
    }
    CloseFile(&info);
    return completed;
}

// Everything a new stage folder needs; false when a script error ended the load.
bool FullLoad(const StageFormat &format, const StageScriptSteps &steps, const char *folder)
{
    if (format.generation == 0) {
        // The full palette goes in first, so that the stage's colours and the tile sheet's can
        // then replace their own ranges.
        LoadPalette("MasterPalette.act", 0, 0, 0, 256);
        RunStageStep(steps.loadGameXML, true);
    }
    RunStageStep(steps.clearScriptData);
    for (int32 s = LEGACY_SURFACE_COUNT - 1; s >= 0; --s) RemoveGraphicsFile("", s);

    *format.loadGlobalScripts = 0;
    *format.globalObjCount    = 0;
    FileInfo info;
    InitFileInfo(&info);
    // The file is opened here for its first byte alone: it decides whether game-wide types are
    // loaded, and so which number the stage's types start from. LoadStageConfig opens it again for
    // the rest.
    if (LoadStageFile("StageConfig.bin", &info)) {
        *format.loadGlobalScripts = ReadInt8(&info);
        CloseFile(&info);
    }

    char bytecodePath[0x100];
    snprintf(bytecodePath, sizeof(bytecodePath), "%s%s.bin", format.stageBytecodeFolder, folder);
    bool stageBytecode       = FileOpens(bytecodePath) && !modSettings.txtScripts;
    if (stageBytecode)
        PrintLog(PRINT_NORMAL, "Scripts from %s in place of the script text (txtScripts=y compiles the text)", bytecodePath);
    bool stageBytecodeLoaded = false;

    // With no game-wide objects the stage's types start at 1; a negative result from
    // LoadGlobalObjects means a script error.
    int32 firstType = 1;
    if (*format.loadGlobalScripts) {
        firstType = LoadGlobalObjects(format, steps, stageBytecode, &stageBytecodeLoaded);
        if (firstType < 0)
            return false;
    }
    if (!LoadStageConfig(format, steps, firstType, stageBytecode, stageBytecodeLoaded))
        return false;

    LoadStageGIFFile();
    LoadStageCollisions();
    LoadStageBackgroundOf(format);
    return true;
}

// The 3D floor map: each 16x16 tile of the first 32 x 32 chunks of layer 0.
void BuildFloorMap()
{
    // A chunk is 8 by 8 tiles, so a cell holds chunk * 64 + row * 8 + column. Cell x = 13, y = 9
    // lies in chunk column 1, row 1, at tile column 5, row 1; if that chunk is 3, the value is 192
    // + 8 + 5 = 205, an index into the tiles128x128 tables.
    const uint16 *tiles = stageLayouts[0].tiles;
    for (int32 y = 0; y < 0x100; ++y) {
        for (int32 x = 0; x < 0x100; ++x)
            tile3DFloorBuffer[y * 0x100 + x] = (uint16)((tiles[(y >> 3) * LEGACY_LAYER_SIZE + (x >> 3)] << 6) + ((y & 7) << 3) + (x & 7));
    }
}

} // namespace

void LoadStageFilesOf(const StageFormat &format)
{
    const StageScriptSteps &steps = *format.scriptSteps;
    const SceneListEntry *entry   = CurrentStageEntry();
    if (!entry) {
        PrintLog(PRINT_NORMAL, "WARNING: no scene at list position %d: no stage loaded", sceneInfo.listPos);
        return;
    }
    const SceneListInfo *category = CurrentStageCategory();
    // The list's text fields are copied with their size as the limit, so a field filled to its
    // last byte without a terminator is still read within bounds.
    char folder[sizeof(entry->folder) + 1];
    char name[sizeof(entry->name) + 1];
    snprintf(folder, sizeof(folder), "%.*s", (int)sizeof(entry->folder), entry->folder);
    snprintf(name, sizeof(name), "%.*s", (int)sizeof(entry->name), entry->name);
    // The sizeof does not evaluate its operand, so a null category is harmless here and leaves the
    // name empty in the log.
    char categoryName[sizeof(category->name) + 1] = "";
    if (category)
        snprintf(categoryName, sizeof(categoryName), "%.*s", (int)sizeof(category->name), category->name);

    // Stages are told apart by folder, so another act of the same folder counts as a reload and
    // keeps the scripts, palette, tile sheet, collisions and backgrounds in place.
    if (strcmp(folder, currentStageFolder) != 0) {
        snprintf(currentStageFolder, sizeof(currentStageFolder), "%s", folder);
        PrintLog(PRINT_NORMAL, "Loading Scene %s - %s", categoryName, Printable(name).text);
        ClearStageSfx();
        // On a script error the previous entities and act layout are left as they are and no
        // startup objects run.
        if (!FullLoad(format, steps, folder))
            return;
    }
    else {
        PrintLog(PRINT_NORMAL, "Reloading Scene %s - %s", categoryName, Printable(name).text);
    }
    ForgetMissingSfxNames();

    LoadStageChunks();
    for (int32 t = 0; t < LEGACY_TRACK_COUNT; ++t) SetMusicTrack("", (uint8)t, 0, 0);
    // The order matters: entities are reset before the act file places new ones, the floor map is
    // built from the layout just read, and the startup objects run once both are there.
    format.resetEntities();
    LoadActLayoutOf(format);
    BuildFloorMap();
    RunStageStep(steps.processStartupObjects);
    RunStageStep(format.afterLoad);
}

} // namespace Zelk::Legacy

// ---------------------------------------------------------------------------------------------

SceneListEntry *Legacy::CurrentStageEntry()
{
    // The result points into the scene list itself, so it follows listPos and is null when there
    // is no list or the position is past its end; callers have to test for that.
    if (!sceneInfo.listData || sceneInfo.listPos >= sceneListLength)
        return nullptr;
    return &sceneInfo.listData[sceneInfo.listPos];
}

SceneListInfo *Legacy::CurrentStageCategory()
{
    if (!sceneInfo.listCategory || sceneInfo.activeCategory >= categoryListLength)
        return nullptr;
    return &sceneInfo.listCategory[sceneInfo.activeCategory];
}

bool32 Legacy::GetStageFilepath(char *dest, size_t destSize, const char *fileName)
{
    const SceneListEntry *entry = CurrentStageEntry();
    if (!dest || !destSize)
        return false;
    // The path is emptied before anything can fail, so a caller that ignores the result finds an
    // empty string and not leftover text.
    dest[0] = 0;
    if (!entry)
        return false;
    // snprintf returns the length the whole path needs, so a value of destSize or more means it
    // was cut. A cut path is refused, as it could name a different file.
    int32 length = snprintf(dest, destSize, LEGACY_STAGE_PATH "%.*s/%s", (int)sizeof(entry->folder), entry->folder, fileName ? fileName : "");
    if (length < 0 || (size_t)length >= destSize) {
        dest[0] = 0;
        return false;
    }
    return true;
}

bool32 Legacy::LoadStageFile(const char *fileName, FileInfo *info)
{
    // The caller prepares info with InitFileInfo beforehand and closes the file after a successful
    // open.
    char path[0x100];
    if (!GetStageFilepath(path, sizeof(path), fileName))
        return false;
    return LoadFile(info, path, FMODE_RB);
}

bool32 Legacy::LoadActFile(const char *extension, FileInfo *info)
{
    const SceneListEntry *entry = CurrentStageEntry();
    if (!entry)
        return false;
    char id[sizeof(entry->id) + 1];
    snprintf(id, sizeof(id), "%.*s", (int)sizeof(entry->id), entry->id);
    char fileName[0x40];
    // An id of "1" with ".bin" gives "Act1.bin". The id is first copied into a buffer one byte
    // longer than its field, so it is terminated even when the field is full.
    snprintf(fileName, sizeof(fileName), "Act%s%s", id, extension ? extension : "");
    // actID is set before the file is opened, so it changes even when the act file turns out to be
    // missing.
    ConvertStringToInteger(id, &actID);
    return LoadStageFile(fileName, info);
}

void Legacy::LoadStageChunks()
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadStageFile("128x128Tiles.bin", &info))
        return;
    // Static, which keeps a buffer of three bytes per chunk tile off the stack; the function is
    // therefore not reentrant.
    static uint8 records[LEGACY_CHUNKTILE_COUNT * 3];
    ReadBytes(&info, records, sizeof(records));
    CloseFile(&info);

    for (int32 e = 0; e < LEGACY_CHUNKTILE_COUNT; ++e) {
        // The bytes 2D 34 C1 decode to tile 0x134 (308), direction 3, visual plane 2, and
        // collision flags 12 for the first plane and 1 for the second.
        const uint8 *r                   = &records[e * 3];
        uint16 tile                      = (uint16)(((r[0] & 0x03) << 8) | r[1]);
        tiles128x128.tileIndex[e]        = tile;
        tiles128x128.direction[e]        = (r[0] >> 2) & 0x03;
        tiles128x128.visualPlane[e]      = (r[0] >> 4) & 0x03;
        // A tile is 16 by 16 pixels at one byte each, so tile 308 starts at 308 * 256 = 78848 in
        // tilesetGFXData.
        tiles128x128.gfxDataPos[e]       = tile << 8;
        tiles128x128.collisionFlags[0][e] = r[2] >> 4;
        tiles128x128.collisionFlags[1][e] = r[2] & 0x0F;
    }
}

void Legacy::LoadStageCollisions()
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadStageFile("CollisionMasks.bin", &info))
        return;
    static uint8 records[LEGACY_TILE_COUNT * 2 * 15];
    ReadBytes(&info, records, sizeof(records));
    CloseFile(&info);

    for (int32 t = 0; t < LEGACY_TILE_COUNT; ++t) {
        for (int32 p = 0; p < 2; ++p) {
            // Each tile has two records in a row, one per collision plane: tile 3 on plane 1 is
            // record 7 and starts at byte 105.
            const uint8 *r        = &records[(t * 2 + p) * 15];
            CollisionMasks *masks = &collisionMasks[p];
            // The high four bits say which surface the heights describe: roof when they are
            // non-zero, floor otherwise.
            bool roofHeights      = (r[0] >> 4) != 0;
            masks->flags[t]       = r[0] & 0x0F;
            masks->angles[t]      = (uint32)r[1] | ((uint32)r[2] << 8) | ((uint32)r[3] << 16) | ((uint32)r[4] << 24);

            int8 *floor = &masks->floorMasks[t * 16];
            int8 *roof  = &masks->roofMasks[t * 16];
            int8 *left  = &masks->lWallMasks[t * 16];
            int8 *right = &masks->rWallMasks[t * 16];
            uint16 solid = (uint16)(r[14] | (r[13] << 8)); // bit c: column c
            // hits[row]: the columns whose surface reaches the row. A floor height h reaches rows h to
            // 15, a roof height rows 0 to h; empty columns reach none.
            uint16 hits[16] = {};
            for (int32 c = 0; c < 16; ++c) {
                // Two heights share a byte, the even column in the high half: column 0 is the high
                // half of r[5], column 15 the low half of r[12].
                int8 height = (int8)((c & 1) ? (r[5 + c / 2] & 0x0F) : (r[5 + c / 2] >> 4));
                if (!(solid & (1 << c))) {
                    // 64 and -64 lie outside a tile's rows 0 to 15 and mark a column without a
                    // surface; the wall masks below use the same pair for empty rows.
                    floor[c] = 0x40;
                    roof[c]  = (int8)0xC0;
                    continue;
                }
                hits[height] |= (uint16)(1 << c);
                // The heights describe one face; the opposite one is flat along the tile's edge,
                // row 0 for a floor and row 15 for a roof.
                if (roofHeights) {
                    roof[c]  = height;
                    floor[c] = 0;
                }
                else {
                    floor[c] = height;
                    roof[c]  = 15;
                }
            }
            if (roofHeights) {
                // Each row takes over the columns of the row below it, so a roof height of 5 ends
                // up in rows 0 to 5.
                for (int32 row = 14; row >= 0; --row) hits[row] |= hits[row + 1];
            }
            else {
                // With column 0 at floor height 4 and column 1 at height 2, rows 2 and 3 hold
                // column 1 and rows 4 to 15 hold both.
                for (int32 row = 1; row < 16; ++row) hits[row] |= hits[row - 1];
            }
            // Walls per row: the first and the last column the row meets.
            for (int32 row = 0; row < 16; ++row) {
                // Empty rows must be handled before the bit counts, whose results are undefined
                // for zero.
                if (!hits[row]) {
                    left[row]  = 0x40;
                    right[row] = (int8)0xC0;
                    continue;
                }
                // The lowest set bit is the leftmost column and the highest the rightmost: hits of
                // 0x0018 give 3 and 4.
                left[row]  = (int8)__builtin_ctz(hits[row]);
                right[row] = (int8)(31 - __builtin_clz(hits[row]));
            }
        }
    }
}

namespace
{

// A stage's tile sheet is one column of 16-pixel tiles, at most as many as the sheet holds.
bool32 AdmitStageTileSheet(const IndexedImageRequest *request, int32 width, int32 height)
{
    // The width must be exactly 16, because the tile offsets in gfxDataPos assume that each tile's
    // 256 pixels lie one after another.
    if (width == 16 && height <= LEGACY_TILESHEET_HEIGHT)
        return true;
    PrintLog(PRINT_NORMAL, "WARNING: %s is %dx%d: a tile sheet is 16 pixels wide and at most %d high; the previous sheet stays", request->path,
             width, height, LEGACY_TILESHEET_HEIGHT);
    return false;
}

} // namespace

void Legacy::LoadStageGIFFile()
{
    char path[0x100];
    if (!GetStageFilepath(path, sizeof(path), "16x16Tiles.gif"))
        return;
    const IndexedImageRequest request = { .path = path, .admit = AdmitStageTileSheet, .pixels = tilesetGFXData, .capacity = sizeof(tilesetGFXData) };
    IndexedImage image;
    // Returning here leaves the palette alone too, so a sheet that stays in place keeps the
    // colours it was loaded with.
    if (!LoadIndexedImage(&request, &image))
        return;
    // The upper half of the file's colours goes into the active palette; the lower half is not read.
    for (int32 c = 128; c < 256; ++c)
        activePalette[c] = PackRGB565(image.palette[c], RGB565_DIRECT);
}
