#pragma once
// What the v3 and v4 game-configuration loaders share: one reader of the file layout (the four places
// where the two layouts differ come from a format record) and the mods' Game.xml loop.

#include "legacy/Legacy.hpp"

namespace tinyxml2
{
class XMLElement;
}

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

// The mods' Game.xml: every active mod in load order, with the mod as the active mod. The palette pass
// reads the palettes; the configuration pass the title, variables, objects, sound effects (with
// `readSoundFX`), players and stages.
void RunLegacyGameXML(bool32 palettesOnly, void (*readSoundFX)(const tinyxml2::XMLElement *gameElement));

// The slot count of each table the configuration appends to: more entries are dropped with a log
// line.
#define LEGACY_PLAYERNAME_COUNT (0x10)
#define LEGACY_MODOBJ_LIMIT     (0xFF) // the 8-bit count of mod objects

// Appends a player name (cut to 31 characters); false, and a log line, when 16 are already listed.
bool AppendPlayerName(const char *name);

} // namespace Legacy
} // namespace Zelk
