#pragma once
// The mods folder the mod-side targets load from: an active mod "Fuzz" with settings, a binary
// configuration, an INI and a binary configuration file of its ConfigFile list and a few game files;
// a mod made for another generation, a folder without mod.ini and a plain second mod.

#include "FuzzSupport.hpp"
#include "dev/ModAPI.hpp"

namespace ZelkFuzz
{

// The user-folder paths of the files a target may replace with its input.
#define FUZZ_MODCONFIG   "mods/modconfig.ini"
#define FUZZ_MOD_INI     "mods/Fuzz/mod.ini"
#define FUZZ_MOD_SETTING "mods/Fuzz/modSettings.ini"
#define FUZZ_MOD_CONFIG  "mods/Fuzz/modConfig.cfg"
#define FUZZ_MOD_INICFG  "mods/Fuzz/Extra.ini"
#define FUZZ_MOD_BINCFG  "mods/Fuzz/Cfg/Bin.cfg"

// The sample texts and bytes of the mod's files, as the writers make them (also the seeds).
std::string SampleModConfig();
std::string SampleModIni();
std::string SampleModSettings();
std::string SampleConfigIni();
Bytes SampleConfigCfg();

// The screen the loading box draws on and the engine generation; once per process.
void SetUpModTree();
// Writes every file of the tree afresh (a load rewrites the configuration cache and a save the
// settings), so that each input starts from the same folder; the target then writes its input.
void WriteModTree();
// No mod loaded: libraries closed, the list, hooks, callbacks and combined settings emptied.
void ResetModTree();

} // namespace ZelkFuzz
