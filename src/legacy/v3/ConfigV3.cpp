// The v3 game configuration: the shared legacy reader with the v3 layout, and how a v3 game names the
// sound effects of its mods' Game.xml.

#include "audio/Audio.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "dev/GameXML.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyConfig.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;

namespace
{

// Sound effects of a v3 file: their paths, each loaded into the next global slot and named.
void ReadSoundEffectsV3(FileInfo *info, int32 count)
{
    for (int32 s = 0; s < count; ++s) {
        char path[0x100];
        ReadString(info, path);
        Legacy::LoadSfx(path, (uint8)s, SFX_SCOPE_GLOBAL);
        Legacy::v3::SetSfxName(path, s, true);
    }
}

const Legacy::GameConfigFormat formatV3 = {
    true,  false, true, ReadSoundEffectsV3, "Options.DevMenuFlag", "Engine.Standalone", true, "Data/Scripts/Bytecode/GlobalCode.bin",
    Legacy::v3::LoadGameXMLV3,
};

// A v3 sound effect is named after its path.
void NameSoundEffect(const GameXMLSound &sound, int32 slot) { Legacy::v3::SetSfxName(sound.path, slot, true); }
void AddSoundEffect(const GameXMLSound &sound) { Legacy::AddXMLSoundEffect(sound, LEGACY_SFX_COUNT, NameSoundEffect); }

} // namespace

bool32 Legacy::v3::LoadGameConfig(const char *filepath) { return LoadLegacyGameConfig(filepath, formatV3); }

void Legacy::v3::LoadGameXMLV3(bool32 palettesOnly) { RunLegacyGameXML(palettesOnly, AddSoundEffect, LEGACY_SFX_COUNT); }
