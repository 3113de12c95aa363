#include "core/EngineState.hpp"
#include "engine/Link.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "dev/ModTestFixture.hpp"

#include <cstdio>
#include <dlfcn.h>

using namespace Zelk;
using namespace ZelkTest;

// mod.ini: what each key defaults to, and which generations a mod loads under.
TEST_F(ModFixture, ModIniDefaultsAndTargetVersions)
{
    struct Case {
        const char *what;
        std::string modIni;
        uint8 engineVersion; // 0: the version-only pass
        bool result;
        int32 targetVersion;
        const char *logLine; // expected in the log, or null
    } cases[] = {
        { "Name only, generation 5", MakeModIni({ { "Name", "Only a name" } }), 5, true, 5, nullptr },
        { "Name only, generation 4", MakeModIni({ { "Name", "Only a name" } }), 4, false, 5,
          "[MOD] Target version 5 of mod Folder does not match current engine version 4: the mod is not loaded" },
        { "3 under generation 5", MakeModIni({ { "TargetVersion", "3" } }), 5, false, 3,
          "[MOD] Target version 3 of mod Folder does not match current engine version 5: the mod is not loaded" },
        { "any generation", MakeModIni({ { "TargetVersion", "-1" } }), 3, true, -1, nullptr },
        { "6 under a known generation", MakeModIni({ { "TargetVersion", "6" } }), 5, false, 6,
          "[MOD] Invalid target version. Should be 3, 4, or 5" },
        { "6 in the version-only pass", MakeModIni({ { "TargetVersion", "6" } }), 0, true, 6, nullptr },
        { "4 in the version-only pass", MakeModIni({ { "TargetVersion", "4" } }), 0, true, 4, nullptr },
        { "forced 4 under generation 5", MakeModIni({ { "ForceVersion", "4" }, { "TargetVersion", "3" } }), 5, true, 4, nullptr },
        { "hexadecimal", MakeModIni({ { "TargetVersion", "0x5" } }), 5, true, 5, nullptr },
        { "a key inside a section is not seen", "[Extra]\nTargetVersion=4\n", 5, true, 5, nullptr },
        { "unparsable: the defaults", "TargetVersion=4\nthis is not a key\n", 5, true, 5, nullptr },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetMods();
        fs::remove_all(dir + "mods");
        fs::remove(dir + "log.txt");
        Mod("Folder", c.modIni);
        engine.version = c.engineVersion;

        ModInfo info;
        info.fileMap["stale"] = "x";
        bool result = LoadMod(&info, dir + "mods", "Folder", false, c.engineVersion == 0);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(info.targetVersion, c.targetVersion);
        EXPECT_EQ(info.id, "Folder");
        EXPECT_EQ(info.path, dir + "mods/Folder");
        EXPECT_TRUE(info.fileMap.empty()) << "an inactive mod maps nothing";
        if (c.logLine) {
            EXPECT_TRUE(Logged(c.logLine)) << Log();
        }
    }

    // Every default at once, and a syntax error is logged rather than silently taken for defaults.
    ResetMods();
    Mod("Folder", "ModID=\nTargetVersion=4\nthis is not a key\n");
    engine.version = 5;
    ModInfo info;
    EXPECT_TRUE(LoadMod(&info, dir + "mods", "Folder", true, false));
    EXPECT_EQ(info.id, "Folder");
    EXPECT_EQ(info.name, "Unnamed Mod");
    EXPECT_EQ(info.desc, "");
    EXPECT_EQ(info.author, "Unknown Author");
    EXPECT_EQ(info.version, "1.0.0");
    EXPECT_EQ(info.folder, "Folder");
    EXPECT_TRUE(info.active);
    EXPECT_FALSE(info.redirectSaveRAM || info.disableGameLogic || info.txtScripts);
    EXPECT_EQ(info.forceVersion, 0);
    EXPECT_TRUE(Logged("[MOD] " + dir + "mods/Folder/mod.ini could not be parsed; the mod takes its defaults"));

    // Every key read.
    Mod("Full", MakeModIni({ { "ModID", "full.mod" }, { "Name", "Full" }, { "Description", "All keys" }, { "Author", "Someone" },
                             { "Version", "2.1" }, { "RedirectSaveRAM", "yes" }, { "DisableGameLogic", "True" },
                             { "TxtScripts", "1" }, { "TargetVersion", "-1" } }));
    ModInfo full;
    EXPECT_TRUE(LoadMod(&full, dir + "mods", "Full", false, false));
    EXPECT_EQ(full.id, "full.mod");
    EXPECT_EQ(full.name, "Full");
    EXPECT_EQ(full.desc, "All keys");
    EXPECT_EQ(full.author, "Someone");
    EXPECT_EQ(full.version, "2.1");
    EXPECT_TRUE(full.redirectSaveRAM && full.disableGameLogic && full.txtScripts);

    // No mod.ini: false with an empty id; a folder name that climbs out is never opened.
    fs::create_directories(dir + "mods/Empty");
    ModInfo empty;
    EXPECT_FALSE(LoadMod(&empty, dir + "mods", "Empty", true, false));
    EXPECT_EQ(empty.id, "");
    Write("mod.ini", "ModID=Outside\n");
    EXPECT_FALSE(LoadMod(&empty, dir + "mods", "..", true, false));
    EXPECT_EQ(empty.id, "");
}

// What LoadMod makes of the libraries the test tree builds.
TEST_F(ModFixture, LogicLibraryOutcomes)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files; // library target, file name in the mod folder
        std::string logicFile;
        bool result;
        size_t handles;
        size_t links;
        std::string linkTrace;   // what the recorded link entries trace when called
        std::string unloadTrace; // what UnloadMods traces
        std::string logLine;     // a line expected in the log, or empty
    } cases[] = {
        { "valid", { { "zelk_mod_valid", "libLogic.so" } }, "Logic", true, 1, 1, "link:valid:M\n", "unload:valid\n", "" },
        { "file name without the lib prefix, entry with .so", { { "zelk_mod_valid", "Logic.so" } }, "Logic.so", true, 1, 1,
          "link:valid:M\n", "unload:valid\n", "" },
        { "engineVer 2", { { "zelk_mod_engine2", "libLogic.so" } }, "Logic", false, 0, 0, "", "",
          "[MOD] ERROR: Logic file '" + dir + "mods/M/Logic' engineVer 2 does not match expected engineVer of 3" },
        { "modLoaderVer 1 only warns", { { "zelk_mod_loader1", "libLogic.so" } }, "Logic", true, 1, 1, "link:loader1:M\n",
          "unload:loader1\n",
          "[MOD] ERROR: Logic file '" + dir + "mods/M/Logic' modLoaderVer  1 does not match expected modLoaderVer of 2" },
        { "no LinkModLogic: the handle stays recorded", { { "zelk_mod_nolink", "libLogic.so" } }, "Logic", false, 1, 0, "",
          "unload:nolink\n", "[MOD] ERROR: Failed to link logic '" + dir + "mods/M/Logic'" },
        // Named by the file opened for the entry.
        { "no modInfo", { { "zelk_mod_noinfo", "libLogic.so" } }, "Logic", false, 0, 0, "", "",
          "[MOD] ERROR: Failed to find modInfo in '" + dir + "mods/M/libLogic.so'" },
        // Bound whole when it opens: a link entry calling a function nothing defines is refused there.
        { "a function nothing defines", { { "zelk_mod_unresolved", "libLogic.so" } }, "Logic", false, 0, 0, "", "",
          "[MOD] ERROR: Failed to open mod logic file -> " + dir + "mods/M/libLogic.so: undefined symbol: ZelkModMissingFunction" },
        { "missing file", {}, "Missing", false, 0, 0, "", "", "[MOD] ERROR: Failed to link logic '" + dir + "mods/M/Missing'" },
        { "a path out of the mod folder", { { "zelk_mod_valid", "../libLogic.so" } }, "../Logic", false, 0, 0, "", "",
          "[MOD] ERROR: Failed to open mod logic file -> the library path leaves the mod folder" },
        // In LogicFile order, blanks trimmed, the trailing comma adds nothing; the last UnloadMod wins.
        { "two libraries", { { "zelk_mod_valid", "libA.so" }, { "zelk_mod_second", "libB.so" } }, " A , B,", true, 2, 2,
          "link:valid:M\nlink:second:M\n", "unload:second\n", "" },
        // An earlier library stays recorded when a later one fails.
        { "a good then a bad one", { { "zelk_mod_valid", "libA.so" }, { "zelk_mod_engine2", "libB.so" } }, "A,B", false, 1, 1,
          "link:valid:M\n", "unload:valid\n", "" },
        // Named like a library the process already has ("m", the maths library): the mod's own file
        // is found first, under either name.
        { "a mod library named like a system one", { { "zelk_mod_valid", "m.so" } }, "m", true, 1, 1, "link:valid:M\n",
          "unload:valid\n", "" },
    };

    engine.version = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir + "mods");
        fs::remove(dir + "log.txt");
        fs::remove(dir + "trace.txt");
        Mod("M", MakeModIni({ { "LogicFile", c.logicFile } }));
        for (const auto &[target, name] : c.files) CopyLibrary(target, "mods/M/" + name);

        ModInfo info;
        bool result = LoadMod(&info, dir + "mods", "M", true, false);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(info.modLogicHandles.size(), c.handles);
        EXPECT_EQ(info.linkModLogic.size(), c.links);
        if (!c.logLine.empty()) {
            EXPECT_TRUE(Logged(c.logLine)) << Log();
        }
        if (c.result) {
            EXPECT_EQ(Log().find("Failed to link logic"), std::string::npos) << Log();
        }

        // A library refused for its version record is already closed: the loader no longer has it.
        for (const auto &[target, name] : c.files) {
            std::string path = dir + "mods/M/" + name;
            void *loaded = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            bool recorded = false;
            for (void *handle : info.modLogicHandles) recorded |= handle == loaded && loaded;
            EXPECT_EQ(loaded != nullptr, recorded) << name;
            if (loaded)
                dlclose(loaded);
        }

        // The link entries run in LogicFile order with the mod's id.
        for (auto &link : info.linkModLogic) EXPECT_TRUE(link((EngineInfo *)&info, "M"));
        EXPECT_EQ(Trace(), c.linkTrace);

        modList = { info };
        fs::remove(dir + "trace.txt");
        UnloadMods();
        EXPECT_EQ(Trace(), c.unloadTrace);
    }
}
