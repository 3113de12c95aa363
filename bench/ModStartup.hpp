#pragma once
// User folders for timing the start-up's mod work: a game configuration and a mods folder of 10,000
// mod folders (each only a mod.ini, all inactive or all listed active), and the start-up's mod steps
// from the first mod pass to the end of the game configuration.

#include "FileWriter.hpp"
#include "GameConfigWriter.hpp"
#include "User/UserCore.hpp"
#include "core/EngineState.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/ModAPI.hpp"

#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ZelkBench
{

constexpr int32_t MOD_FOLDER_COUNT = 10000;

// A fresh folder for a bench tree, "/" at its end; empty when none could be made. Memory-backed
// where the machine has it, since writing and removing tens of thousands of small files on a disk
// costs more than the work timed on them.
inline std::string MakeBenchFolder(const char *name)
{
    for (const char *root : { "/dev/shm", "/tmp" }) {
        std::string pattern = std::string(root) + "/" + name + "-XXXXXX";
        std::vector<char> text(pattern.begin(), pattern.end());
        text.push_back(0);
        if (mkdtemp(text.data()))
            return std::string(text.data()) + "/";
    }
    return std::string();
}

// A game folder with a one-scene configuration and 10,000 mod folders; `active` lists every one of
// them as active in modconfig.ini, otherwise none is listed. Written once, removed at exit.
struct ModFolderTree {
    std::string dir;
    bool ready = false;

    explicit ModFolderTree(bool active)
    {
        dir = MakeBenchFolder("zelk-modstartup");
        if (dir.empty())
            return;

        Zelk::GameConfigDescription config;
        config.title = "Bench";
        config.categories = { { "Menu", { { "Title", "Title", "1", 1 } } } };
        if (!Zelk::WriteBytesToFile(dir + "Data/Game/GameConfig.bin", Zelk::MakeGameConfig(config)))
            return;

        std::string modConfig = "[Mods]\n";
        char folder[16];
        for (int32_t m = 0; m < MOD_FOLDER_COUNT; ++m) {
            snprintf(folder, sizeof(folder), "M%05d", m);
            std::string ini = std::string("ModID=") + folder + "\nName=Mod " + std::to_string(m) + "\nTargetVersion=5\n";
            if (!Zelk::WriteTextToFile(dir + "mods/" + folder + "/mod.ini", ini))
                return;
            modConfig += std::string(folder) + "=y\n";
        }
        if (active && !Zelk::WriteTextToFile(dir + "mods/modconfig.ini", modConfig))
            return;
        ready = true;
    }
    ~ModFolderTree()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    static ModFolderTree &Get(bool active)
    {
        static ModFolderTree inactiveTree(false), activeTree(true);
        return active ? activeTree : inactiveTree;
    }
};

// What the start-up does with the mods before the first scene: the version-only pass, the generation
// detection, the full pass and the game configuration with every active mod's Game.xml. The mods are
// unloaded again afterwards. Returns the number of mods listed.
inline size_t RunModStartup(const ModFolderTree &tree)
{
    using namespace Zelk;
    char savedUserDir[sizeof(SKU::userFileDir)];
    memcpy(savedUserDir, SKU::userFileDir, sizeof(savedUserDir));
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", tree.dir.c_str());
    bool32 savedDataPack = useDataPack;
    useDataPack = false;

    engine.version = 0;
    InitModAPI(true);
    engine.version = 5;
    DetectEngineVersion();
    InitModAPI(false);
    LoadGameConfig();
    size_t listed = modList.size();

    UnloadMods();
    useDataPack = savedDataPack;
    memcpy(SKU::userFileDir, savedUserDir, sizeof(savedUserDir));
    return listed;
}

// Times RunModStartup on the tree argument 0 names: 0 none listed (all inactive), 1 all listed active.
inline void TimeModStartup(benchmark::State &state)
{
    ModFolderTree &tree = ModFolderTree::Get(state.range(0) != 0);
    if (!tree.ready) {
        state.SkipWithError("cannot write the mod folders");
        return;
    }
    uint8_t savedVersion = Zelk::engine.version;
    size_t listed = 0;
    for (auto _ : state) listed = RunModStartup(tree);
    Zelk::engine.version = savedVersion;
    if (listed != (size_t)MOD_FOLDER_COUNT)
        state.SkipWithError("not every mod folder was listed");
}

} // namespace ZelkBench
