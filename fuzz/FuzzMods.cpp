// The mods folder of the mod-side targets and the reset between their inputs.
#include "FuzzMods.hpp"
#include "ModWriter.hpp"
#include "core/EngineState.hpp"
#include "core/LinkLibrary.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"

using namespace ZelkFuzz;

namespace
{

void WriteText(const char *path, const std::string &text) { WriteGameFile(path, (const uint8_t *)text.data(), text.size()); }

} // namespace

std::string ZelkFuzz::SampleModConfig()
{
    // NoIni is switched on although WriteModTree gives its folder no mod.ini, while Second has a
    // mod.ini but is switched off.
    return MakeModConfigIni({ { "Fuzz", true }, { "Other", true }, { "NoIni", true }, { "Second", false } });
}

std::string ZelkFuzz::SampleModIni()
{
    // ConfigFile lists four names: WriteModTree creates Extra.ini and Cfg/Bin.cfg, but nothing for
    // ../Outside.ini or Missing. Extra is listed without its extension.
    return MakeModIni({ { "ModID", "FuzzMod" },
                        { "Name", "Fuzz Mod" },
                        { "Author", "Nobody" },
                        { "Version", "2.1" },
                        { "TargetVersion", "5" },
                        { "RedirectSaveRAM", "y" },
                        { "TxtScripts", "n" },
                        { "ConfigFile", "Extra, Cfg/Bin.cfg, ../Outside.ini, Missing" } });
}

std::string ZelkFuzz::SampleModSettings()
{
    // The first two keys stand before any section, one value holds a semicolon inside quotes, and
    // Empty is a section header with no keys.
    return "loose = 1\nname = \"quoted ; text\"\n\n[Options]\nspeed = -12\nlabel = Fast\n\n[Empty]\n";
}

std::string ZelkFuzz::SampleConfigIni() { return "[Colours]\nsky = 0x3366FF\ncount = 0042\nneg = -7\n[Words]\ngreeting = hello there\n"; }

Bytes ZelkFuzz::SampleConfigCfg()
{
    CfgEntry text, number;
    text.key     = "title";
    text.text    = "Fuzzed";
    number.key       = "lives";
    number.isInteger = true;
    number.integer   = -3;
    return MakeConfigCfg({ { "Game", { text, number } }, { "More", { number } } });
}

void ZelkFuzz::SetUpModTree()
{
    SetScreenSize(0, 424, 240);
    currentScreen  = &screens[0];
    // Equal to the TargetVersion in SampleModIni, whereas the mod.ini of Other asks for 3.
    engine.version = 5;
}

void ZelkFuzz::WriteModTree()
{
    WriteText(FUZZ_MODCONFIG, SampleModConfig());
    WriteText(FUZZ_MOD_INI, SampleModIni());
    WriteText(FUZZ_MOD_SETTING, SampleModSettings());
    WriteGameFile(FUZZ_MOD_CONFIG, SampleConfigCfg());
    WriteText(FUZZ_MOD_INICFG, SampleConfigIni());
    WriteGameFile(FUZZ_MOD_BINCFG, SampleConfigCfg());
    WriteText("mods/Fuzz/Data/Game/GameConfig.bin", "not a configuration");
    WriteText("mods/Fuzz/Data/Sprites/Player.bin", "sheet");
    WriteText("mods/Other/mod.ini", MakeModIni({ { "TargetVersion", "3" } }));
    WriteText("mods/NoIni/Data/Sprites/Player.bin", "sheet");
    WriteText("mods/Second/mod.ini", MakeModIni({ { "Name", "Second" } }));
    // The backups are not part of the tree, so one left by an earlier input would change the
    // folder the next input starts from.
    RemoveGameFile("mods/modconfig.ini.bak");
    RemoveGameFile("mods/Fuzz/modSettings.ini.bak");
}

void ZelkFuzz::ResetModTree()
{
    for (ModInfo &mod : modList) {
        // Handles must be closed while the list still holds them: clearing modList destroys the
        // vectors but closes no library.
        for (void *handle : mod.modLogicHandles) Link::Close(handle);
        mod.modLogicHandles.clear();
    }
    modList.clear();
    currentMod = nullptr;
    // Only the inner lists are emptied; the outer container keeps its slots.
    for (auto &list : modCallbackList) list.clear();
    objectHookList.clear();
    stateHookList.clear();
    modSettings          = ModSettings{};
    customUserFileDir[0] = 0;
}
