// v4 game configurations with the mods' Game.xml: an input that starts with "<" is a mod's Game.xml
// applied over a fixed configuration; any other input is the configuration file itself.
#include "LegacyConfigShared.hpp"
#include "core/Types.hpp"

#include "dev/ModAPI.hpp"

#include <cstring>

using namespace ZelkFuzz;

namespace
{

// Built once in SetUpTarget and only read afterwards, so every XML input is applied over the same
// bytes.
Bytes sample;

} // namespace

void ZelkFuzz::SetUpTarget()
{
    sample = MakeLegacyGameConfig(SampleLegacyGame(4));
    SetUpLegacyMods("");
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", MakeLegacyGameConfig(SampleLegacyGame(4)));
    LegacyGameConfigDescription sounds = SampleLegacyGame(4);
    // With the sample's own "Jump" the list reaches 256 entries, one more than an 8-bit count can
    // express.
    for (int32 s = 0; s < 255; ++s) sounds.soundEffects.push_back({ "Name " + std::to_string(s), "Path/" + std::to_string(s) + ".wav" });
    seeds.Add("sounds", MakeLegacyGameConfig(sounds));

    // Mixes colours with no space between them, a component too big for 64 bits, an empty
    // component and negative indices with entries that lack attributes.
    const char *xml = "<game><palette><colors bank='255' start='0'>#ABCDEF(1,2,3)(1 2 3)(12345)(99999999999999999999,1,2)"
                      "#12345 (1,,2,3)</colors><color bank='8'/><color bank='-1' index='-1'/></palette>"
                      "<regularStages><stage name='A'/><stage folder='F'/></regularStages><specialStages><stage/></specialStages>"
                      "<variables><variable name='v' value='x'/></variables><objects><object forceLoad='maybe'/></objects></game>";
    seeds.Add("game-xml", Bytes(xml, xml + strlen(xml)));
    const char *broken = "<game><objects><object name='a'";
    seeds.Add("broken-xml", Bytes(broken, broken + strlen(broken)));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    // The size test comes first because an empty input has no first byte to read.
    if (size && data[0] == '<') {
        WriteGameFile("mods/second/Data/Game/Game.xml", data, size);
        // Uses the same lower-case key as AddMod; index 1 is "second".
        modList[1].fileMap["data/game/game.xml"] = UserFolder() + "mods/second/Data/Game/Game.xml";
        RunLegacyGameConfig(4, sample.data(), sample.size());
        // Unmaps the file again, so a later binary input does not inherit this XML.
        modList[1].fileMap.clear();
        return;
    }
    RunLegacyGameConfig(4, data, size);
}
