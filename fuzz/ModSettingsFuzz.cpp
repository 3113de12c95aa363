// A mod's modSettings.ini and the INI configuration files of its ConfigFile list (the input is both):
// sections, the keys outside any section, quoting; then the settings are saved back, the
// configuration cache is written and the mod is loaded again from what was written.
#include "FuzzMods.hpp"
#include "dev/ModAPI.hpp"

using namespace ZelkFuzz;

namespace
{

Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

void LoadFuzzMod()
{
    ResetModTree();
    ModInfo info;
    info.active = LoadMod(&info, UserFolder() + "mods", "Fuzz", true, false);
    modList.push_back(std::move(info));
    currentMod = &modList.back();
}

} // namespace

void ZelkFuzz::SetUpTarget() { SetUpModTree(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("settings", Text(SampleModSettings()));
    seeds.Add("config", Text(SampleConfigIni()));
    seeds.Add("odd-keys", Text(":colon = 1\n[a:b]\n x = \"both ' quotes\"\n[ spaced ]\nk=v\\\ncontinued\n#c\n;d\n[]\n=empty key\n"));
    seeds.Add("long-line", Text("[L]\nkey = " + std::string(1500, 'v') + "\n"));
    seeds.Add("unparsable", Text("[Open\nkey\n"));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ResetModTree();
    WriteModTree();
    WriteGameFile(FUZZ_MOD_SETTING, data, size);
    WriteGameFile(FUZZ_MOD_INICFG, data, size);

    LoadFuzzMod();
    SaveSettings();
    LoadFuzzMod();
    ResetModTree();
}
