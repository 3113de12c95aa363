// A mod's binary configuration files (modConfig.cfg and the .cfg entries of its ConfigFile list; the
// input is both): category and entry counts, key and text lengths, integers, files that end early;
// then the cache is written from what was read, and read again.
#include "FuzzMods.hpp"
#include "ModWriter.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"

using namespace ZelkFuzz;

void ZelkFuzz::SetUpTarget() { SetUpModTree(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", SampleConfigCfg());

    CfgEntry entry;
    entry.key  = "k";
    entry.text = "value";
    CfgEntry longKey = entry;
    longKey.keyLengthField = 0x7F;
    CfgEntry longText = entry;
    longText.textLengthField = 0xFF;
    seeds.Add("key-past-end", MakeConfigCfg({ { "A", { entry, longKey } } }));
    seeds.Add("text-past-end", MakeConfigCfg({ { "A", { longText } } }));
    CfgCategory many{ "Many", { entry }, 0xFF };
    seeds.Add("entries-past-end", MakeConfigCfg({ many }));
    seeds.Add("categories-past-end", MakeConfigCfg({ { "A", { entry } } }, 0xFF));
    seeds.Add("empty-name", MakeConfigCfg({ { "", { entry } } }));
    seeds.Add("nothing", Bytes());
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ResetModTree();
    WriteModTree();
    WriteGameFile(FUZZ_MOD_CONFIG, data, size);
    WriteGameFile(FUZZ_MOD_BINCFG, data, size);

    ModInfo info;
    info.active = LoadMod(&info, UserFolder() + "mods", "Fuzz", true, false);
    // The cache the load wrote, read back on its own.
    ModInfo cached;
    cached.path = info.path;
    LoadCfg(&cached, info.path + "/modConfig.cfg");
    std::vector<uint8> again = MakeCfg(cached.config);
    (void)again;
    modList.push_back(std::move(info));
    ResetModTree();
}
