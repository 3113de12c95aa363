// modconfig.ini of the mods folder: the listed folders in order with their active flags, refused
// and repeated names; then every folder is loaded (listed ones first, the rest inactive), the
// combined settings are computed and the list is saved back.
#include "FuzzMods.hpp"
#include "dev/ModAPI.hpp"

using namespace ZelkFuzz;

namespace
{

Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

} // namespace

void ZelkFuzz::SetUpTarget() { SetUpModTree(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", Text(SampleModConfig()));
    seeds.Add("refused", Text("[Mods]\n..=y\n/abs=y\na/b=y\nFuzz=y\nFuzz=n\nFUZZ=y\nSecond=1\n=y\nOther\n"));
    seeds.Add("not-mods", Text("[Other]\nFuzz=y\n[Mods]\n[Mods]\nSecond=t\n"));
    seeds.Add("unparsable", Text("[Mods\nFuzz=y\n"));
    seeds.Add("empty", Text(""));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ResetModTree();
    WriteModTree();
    WriteGameFile(FUZZ_MODCONFIG, data, size);

    LoadMods(false, false);
    SaveMods();
    LoadMods(true, true);
    ResetModTree();
}
