// The v4 game configuration: the shared legacy reader with the v4 layout, how a v4 game names the
// sound effects of its mods' Game.xml, and the native-function registrations that follow every load.

#include "audio/Audio.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "dev/GameXML.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyConfig.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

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
    Legacy::v4::LoadGameXMLV4,
};

// A v4 sound effect is named by its `name` attribute.
void NameSoundEffect(const GameXMLSound &sound, int32 slot) { Legacy::v4::SetSfxName(sound.name, slot); }
void AddSoundEffect(const GameXMLSound &sound) { Legacy::AddXMLSoundEffect(sound, LEGACY_V4_SFX_COUNT, NameSoundEffect); }

} // namespace

bool32 Legacy::v4::LoadGameConfig(const char *filepath)
{
    bool32 loaded = LoadLegacyGameConfig(filepath, formatV4);
    // Registered whether or not the file was read, so scripts always find the same numbers.
    RegisterNativeFunctions();
    return loaded;
}

void Legacy::v4::LoadGameXMLV4(bool32 palettesOnly) { RunLegacyGameXML(palettesOnly, AddSoundEffect, LEGACY_V4_SFX_COUNT); }
