#pragma once
// A fixture for the configuration loaders that read the mods' Game.xml: mods whose folders hold a
// Game.xml of the test's own, and a tear-down that gives back the mod list, the mod settings and the
// legacy tables a configuration pass fills.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/UserFolderTest.hpp"

namespace ZelkTest
{

class ModGameXMLTest : public UserFolderTest
{
protected:
    void TearDown() override
    {
        modList.clear();
        modSettings.activeMod   = -1;
        modSettings.playerCount = 0;
        memset(modSettings.playerNames, 0, sizeof(modSettings.playerNames));
        Legacy::globalVariablesCount = 0;
        Legacy::modObjCount          = 0;
        Legacy::globalSFXCount       = 0;
        Legacy::activePalette        = Legacy::fullPalette[0];
        memset(Legacy::v3::state.globalSfxNames, 0, sizeof(Legacy::v3::state.globalSfxNames));
        memset(Legacy::v4::state.sfxNames, 0, sizeof(Legacy::v4::state.sfxNames));
        UserFolderTest::TearDown();
    }

    // An active mod whose folder holds `xml` as its Game.xml (none when empty).
    void AddMod(const std::string &id, const std::string &xml)
    {
        ModInfo mod;
        mod.id     = id;
        mod.folder = id;
        mod.path   = dir + "/mods/" + id;
        mod.active = true;
        std::filesystem::create_directories(mod.path + "/Data/Game");
        if (!xml.empty()) {
            std::ofstream(mod.path + "/Data/Game/Game.xml", std::ios::binary) << xml;
            mod.fileMap["data/game/game.xml"] = mod.path + "/Data/Game/Game.xml";
        }
        modList.push_back(mod);
    }
};

} // namespace ZelkTest
