// v3 game configurations: names, the data folder, global variables in big-endian order, sound
// effects, player names and the four stage lists, then the mods' Game.xml on top.
#include "LegacyConfigShared.hpp"
#include "core/Types.hpp"

using namespace ZelkFuzz;

void ZelkFuzz::SetUpTarget() { SetUpLegacyMods("<game><objects><object name='Other'/></objects></game>"); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", MakeLegacyGameConfig(SampleLegacyGame(3)));

    LegacyGameConfigDescription many = SampleLegacyGame(3);
    for (int32 p = 0; p < 30; ++p) many.players.push_back("Player" + std::to_string(p));
    for (int32 g = 0; g < 255; ++g) many.globals.push_back({ "g" + std::to_string(g), -g });
    for (int32 l = 0; l < 4; ++l)
        for (int32 s = 0; s < 255; ++s) many.stageLists[l].push_back({ std::string(40, 'f'), std::to_string(s), std::string(50, 'n') });
    seeds.Add("full-tables", MakeLegacyGameConfig(many));

    Bytes cut = MakeLegacyGameConfig(SampleLegacyGame(3));
    cut.resize(cut.size() * 2 / 3);
    seeds.Add("cut", cut);
    LegacyGameConfigDescription empty;
    empty.generation = 3;
    seeds.Add("empty-lists", MakeLegacyGameConfig(empty));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size) { RunLegacyGameConfig(3, data, size); }
