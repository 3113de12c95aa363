#pragma once
// What the v3 and v4 game-configuration loaders share: one reader of the file layout (the four places
// where the two layouts differ come from a format record) and what the mods' Game.xml fills.

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "dev/GameXML.hpp"
#include "legacy/LegacyTypes.hpp"

namespace Zelk
{
namespace Legacy
{

struct GameConfigFormat {
    bool dataFolderString; // v3: a data-folder string between the title and the description
    bool startColours;     // v4: 96 colours for the active palette after the description
    bool bigEndianValues;  // v3: global-variable values most significant byte first
    // Reads the `count` sound effects of the file and loads them into slots 0 to count - 1.
    void (*readSoundEffects)(FileInfo *info, int32 count);
    const char *devMenuGlobal;   // script globals set after the XML pass
    const char *standaloneGlobal;
    bool platformGlobals;        // v3: "Engine.PlatformId" and "Engine.DeviceType" as well
    const char *globalBytecode;  // the file whose presence in a data pack selects bytecode
    void (*loadGameXML)(bool32 palettesOnly);
};

// Reads a legacy GameConfig.bin as `format` describes it: 1 when the file was read, 0 when it could
// not be opened. A file that ends early loads what it holds; every count and string is bounded by
// the table it fills.
bool32 LoadLegacyGameConfig(const char *path, const GameConfigFormat &format);

// The mods' Game.xml of a legacy game, read by the engine's one Game.xml reader. The palette pass sets
// colours of the legacy palettes (bank 255 is the one in use). The configuration pass empties the mod
// object list, then takes the title, the script globals, the mod objects, the sound effects (through
// `addSoundEffect`, into a table of `soundSlots`), the player names and the stages of the four stage
// lists.
void RunLegacyGameXML(bool32 palettesOnly, void (*addSoundEffect)(const GameXMLSound &sound), int32 soundSlots);

// Loads a Game.xml sound effect into the next global slot, after `name` has named that slot; past
// `slots` slots it is dropped.
void AddXMLSoundEffect(const GameXMLSound &sound, int32 slots, void (*name)(const GameXMLSound &sound, int32 slot));

// The slot count of each table the configuration appends to: more entries are dropped with a log
// line.
#define LEGACY_PLAYERNAME_COUNT (0x10)
#define LEGACY_MODOBJ_LIMIT     (0xFF) // the 8-bit count of mod objects

// Appends a player name (cut to 31 characters); dropped with a log line when 16 are already listed.
void AppendPlayerName(const char *name);

} // namespace Legacy
} // namespace Zelk
