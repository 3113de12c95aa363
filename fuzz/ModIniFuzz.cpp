// A mod's mod.ini: its texts and defaults, the target and forced generations, the flags and the
// LogicFile and ConfigFile lists; then the mod is loaded as an active mod in both passes (the version
// pass maps only the game configuration; the full one maps the folder and reads the configuration
// files the list names), its settings are saved and the combined settings computed.
#include "FuzzMods.hpp"
#include "ModWriter.hpp"
#include "dev/ModAPI.hpp"

using namespace ZelkFuzz;

namespace
{

Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

void LoadFuzzMod(bool versionOnly)
{
    ModInfo info;
    bool loaded = LoadMod(&info, UserFolder() + "mods", "Fuzz", true, versionOnly);
    info.active = loaded;
    modList.push_back(std::move(info));
}

} // namespace

void ZelkFuzz::SetUpTarget() { SetUpModTree(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", Text(SampleModIni()));
    seeds.Add("defaults", Text(MakeModIni({ { "ModID", "" } })));
    seeds.Add("versions", Text(MakeModIni({ { "TargetVersion", "-1" }, { "ForceVersion", "4" }, { "DisableGameLogic", "y" } })));
    seeds.Add("other-generation", Text(MakeModIni({ { "TargetVersion", "9" } })));
    seeds.Add("logic", Text(MakeModIni({ { "LogicFile", "mod.ini, ../../lib.so, /lib/x.so, Missing.so" } })));
    seeds.Add("config-list", Text(MakeModIni({ { "ConfigFile", ",,Extra.ini,Cfg/Bin,Cfg\\..\\..\\x.cfg,mod.ini" } })));
    seeds.Add("unparsable", Text("[section\nName=x\n"));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ResetModTree();
    WriteModTree();
    WriteGameFile(FUZZ_MOD_INI, data, size);

    LoadFuzzMod(true);
    ResetModTree();
    LoadFuzzMod(false);
    currentMod = &modList.back();
    SaveSettings();
    LoadModSettings();
    ResetModTree();
}
