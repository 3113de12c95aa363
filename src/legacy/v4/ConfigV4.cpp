// The v4 game configuration: the shared legacy reader with the v4 layout, the v4 sound-effect reader
// of Game.xml, and the native-function registrations that follow every load.

#include "Zelk.hpp"
#include "legacy/LegacyConfigShared.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <tinyxml2.h>

using namespace Zelk;
using tinyxml2::XMLElement;

namespace
{

// Sound effects of a v4 file: their names, then their paths in the same order.
void ReadSoundEffectsV4(FileInfo *info, int32 count)
{
    char text[0x100];
    for (int32 s = 0; s < count; ++s) {
        ReadString(info, text);
        Legacy::v4::SetSfxName(text, s);
    }
    for (int32 s = 0; s < count; ++s) {
        ReadString(info, text);
        Legacy::LoadSfx(text, (uint8)s, SFX_SCOPE_GLOBAL);
    }
}

const Legacy::GameConfigFormat formatV4 = {
    false, true, false, ReadSoundEffectsV4, "options.devMenuFlag", "engine.standalone", false, "Bytecode/GlobalCode.bin",
    Legacy::v4::LoadGameXML,
};

} // namespace

bool32 Legacy::v4::LoadGameConfig(const char *filepath)
{
    bool32 loaded = LoadLegacyGameConfig(filepath, formatV4);
    // Registered whether or not the file was read, so scripts always find the same numbers.
    RegisterNativeFunctions();
    return loaded;
}

void Legacy::v4::LoadGameXML(bool32 palettesOnly) { RunLegacyGameXML(palettesOnly, LoadXMLSoundFX); }

void Legacy::v4::LoadXMLSoundFX(const XMLElement *gameElement)
{
    const XMLElement *sounds = gameElement->FirstChildElement("sounds");
    if (!sounds)
        return;
    for (const XMLElement *s = sounds->FirstChildElement("soundfx"); s; s = s->NextSiblingElement("soundfx")) {
        const char *name = s->Attribute("name");
        const char *path = s->Attribute("path");
        if (!path)
            path = "unknownSFX.wav";
        if (globalSFXCount < 0)
            globalSFXCount = 0;
        if (globalSFXCount >= LEGACY_V4_SFX_COUNT) {
            PrintLog(PRINT_NORMAL, "More than %d global sound effects: \"%s\" dropped", LEGACY_V4_SFX_COUNT, Printable(path).text);
            continue;
        }
        SetSfxName(name ? name : "unknownSFX", globalSFXCount);
        Legacy::LoadSfx(path, (uint8)globalSFXCount, SFX_SCOPE_GLOBAL);
        ++globalSFXCount;
    }
}

void Legacy::v4::LoadXMLWindowText(const XMLElement *gameElement) { v3::LoadXMLWindowText(gameElement); }
void Legacy::v4::LoadXMLVariables(const XMLElement *gameElement) { v3::LoadXMLVariables(gameElement); }
void Legacy::v4::LoadXMLObjects(const XMLElement *gameElement) { v3::LoadXMLObjects(gameElement); }
void Legacy::v4::LoadXMLPlayers(const XMLElement *gameElement) { v3::LoadXMLPlayers(gameElement); }
void Legacy::v4::LoadXMLStages(const XMLElement *gameElement) { v3::LoadXMLStages(gameElement); }
void Legacy::v4::LoadXMLPalettes(const XMLElement *gameElement) { v3::LoadXMLPalettes(gameElement); }
