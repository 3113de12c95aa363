/*
 * Prepares mods and a sample configuration for the legacy loaders, and runs a loader over given
 * bytes. The mods stay in the global modList from one run to the next, while each run resets the
 * scene and legacy tables, writes its bytes to the configuration file and loads that by path.
 * SetUpLegacyMods therefore has to come before any run that should see the mods.
 */
#include "LegacyConfigShared.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "legacy/Legacy.hpp"
#include "scene/Scene.hpp"

#include "dev/ModAPI.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace ZelkFuzz;

namespace
{

// Complete entries sit beside ones with no attributes, and the colours list mixes three notations:
// hex, commas in brackets and spaces in brackets.
const char *const modXML = "<game><title name='Fuzzed'/>"
                           "<variables><variable name='modVar' value='7'/><variable/></variables>"
                           "<objects><object name='Spinner' script='Mod/Spinner.txt' forceLoad='true'/></objects>"
                           "<sounds><soundfx name='Whoosh' path='Mod/Whoosh.wav'/></sounds>"
                           "<players><player name='Guest'/></players>"
                           "<presentationStages><stage name='Intro' folder='Intro' id='1'/></presentationStages>"
                           "<bonusStages><stage/><stage name='B2'/></bonusStages>"
                           "<palette><color bank='255' index='3' r='1' g='2' b='3'/><colors bank='1' start='250'>#102030 (1,2,3) (9 9 9)</colors></palette>"
                           "</game>";

void AddMod(const std::string &id, const std::string &xml)
{
    ModInfo mod;
    mod.id = mod.folder = id;
    mod.path            = UserFolder() + "mods/" + id;
    mod.active          = true;
    std::filesystem::create_directories(mod.path + "/Data/Game");
    // With no XML the mod still gets its folder and an active entry, but neither a file nor a
    // mapping.
    if (!xml.empty()) {
        std::ofstream(mod.path + "/Data/Game/Game.xml", std::ios::binary) << xml;
        // The key is lower case while the path keeps its case on disk.
        mod.fileMap["data/game/game.xml"] = mod.path + "/Data/Game/Game.xml";
    }
    modList.push_back(mod);
}

} // namespace

LegacyGameConfigDescription ZelkFuzz::SampleLegacyGame(int32 generation)
{
    LegacyGameConfigDescription config;
    config.generation  = generation;
    config.title       = "Legacy Fuzz";
    config.description = "made of bytes";
    for (int32 c = 0; c < 96; ++c) config.startColours[c] = (uint32_t)(c * 0x030507);
    config.objects       = { { "Ring", "Global/Ring.txt" } };
    config.globals       = { { "lives", 3 }, { "ExitGame", 0 }, { "Options.DevMenuFlag", 2 } };
    config.soundEffects  = { { "Jump", "Global/Jump.wav" } };
    config.players       = { "Hero" };
    config.stageLists[0] = { { "Title", "1", "Title" } };
    config.stageLists[1] = { { "Zone", "1", "Zone 1" }, { "Zone", "2", "Zone 2" } };
    return config;
}

void ZelkFuzz::SetUpLegacyMods(const std::string &xml)
{
    // Starting from an empty list puts "first" at index 0 and "second" at index 1, the index the
    // v4 target uses.
    modList.clear();
    AddMod("first", modXML);
    AddMod("second", xml);
}

void ZelkFuzz::RunLegacyGameConfig(int32 generation, const uint8_t *config, size_t size)
{
    ClearAllPools();
    // Pointers and lengths are reset together, so no length is left describing the previous
    // input's list.
    sceneInfo.listData     = nullptr;
    sceneInfo.listCategory = nullptr;
    sceneListLength = categoryListLength = 0;
    Legacy::globalVariablesCount         = 0;
    Legacy::globalSFXCount               = 0;
    Legacy::modObjCount                  = 0;
    // Half the inputs name a scene on the command line.
    if (size & 1) {
        strcpy(currentSceneFolder, "Cmd");
        strcpy(currentSceneID, "1");
    }

    WriteGameFile("Data/Game/GameConfig.bin", config, size);
    if (generation == 3) {
        Legacy::v3::LoadGameConfig("Data/Game/GameConfig.bin");
        Legacy::v3::LoadGameXMLV3(true);
    }
    else {
        Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");
        Legacy::v4::LoadGameXMLV4(true);
    }
}
