#pragma once
// What the two legacy game-configuration targets share: a sample configuration of each layout, two
// mods whose Game.xml add to it, and one run of a loader with every table it fills reset first.

#include "FuzzSupport.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "core/Types.hpp"

namespace ZelkFuzz
{

LegacyGameConfigDescription SampleLegacyGame(int32 generation);
// The mods folder with two active mods: one adds stages, objects, variables, players, sound effects
// and palette colours; the other's Game.xml is what `xml` holds (none when empty).
void SetUpLegacyMods(const std::string &xml);
// Loads `config` with the loader of `generation`, then the palette pass.
void RunLegacyGameConfig(int32 generation, const uint8_t *config, size_t size);

} // namespace ZelkFuzz
