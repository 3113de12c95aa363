#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "dev/ModTestFixture.hpp"
#include "graphics/Drawing.hpp"
#include "support/SavedGlobals.hpp"

#include <cstdio>

#include <sys/stat.h>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// An active mod record for the folder mods/<folder>, its map scanned.
ModInfo ScannedMod(const std::string &dir, const char *folder, bool active = true)
{
    ModInfo mod = MakeMod(folder, active);
    mod.path = dir + "mods/" + folder;
    ScanModFolder(&mod, nullptr, true, false);
    return mod;
}

std::vector<std::string> Keys(const ModInfo &mod)
{
    std::vector<std::string> keys;
    for (const auto &entry : mod.fileMap) keys.push_back(entry.first);
    return keys;
}

// The whole of a data file as the data-file layer serves it; "(none)" when it does not open.
std::string LoadText(const char *path)
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return "(none)";
    std::string text((size_t)info.fileSize, 0);
    ReadBytes(&info, text.data(), info.fileSize);
    CloseFile(&info);
    return text;
}

} // namespace

TEST_F(ModFixture, AFolderScanMapsRegularFilesOnceAndEndsOnLinkCycles)
{
    Write("mods/A/Data/Music/Title.ogg", "upper");
    Write("mods/A/data/music/TITLE.ogg", "lower");
    Write("mods/A/data/shared/Shared.bin", "shared");
    fs::create_directory_symlink(dir + "mods/A/data/shared", dir + "mods/A/Data/Linked");
    fs::create_symlink(dir + "mods/A/data/music/TITLE.ogg", dir + "mods/A/Data/Copy.ogg");
    fs::create_directory_symlink(dir + "mods/A", dir + "mods/A/Data/Loop"); // back up the tree
    fs::create_symlink(dir + "mods/A/nowhere", dir + "mods/A/Data/Broken.bin");
    ASSERT_EQ(mkfifo((dir + "mods/A/Data/Pipe.bin").c_str(), 0644), 0);
    fs::create_directories(dir + "mods/A/Data/Empty");

    ModInfo mod = ScannedMod(dir, "A");

    // Two spellings of one path are one key; the byte-wise first folder name ("Data") is listed first
    // and wins. Links inside the mod folder are followed and mapped under their own path, each folder
    // once (the linked folder is not listed again under its own name, and a scan that went round the
    // cycle would list the files again under "data/loop/" or never end); the FIFO and the broken link
    // are not files to serve. Every mapped path lies in the mod's own folder.
    EXPECT_EQ(Keys(mod), (std::vector<std::string>{ "data/copy.ogg", "data/linked/shared.bin", "data/music/title.ogg" }));
    EXPECT_EQ(mod.fileMap["data/music/title.ogg"], dir + "mods/A/Data/Music/Title.ogg");
    EXPECT_EQ(mod.fileMap["data/linked/shared.bin"], dir + "mods/A/Data/Linked/Shared.bin");
    EXPECT_EQ(Log().find("leads outside the mod folder"), std::string::npos) << Log();

    // Served through the data-file layer in any letter case; the FIFO is never opened.
    modList = { mod };
    EXPECT_EQ(LoadText("DATA/music/title.OGG"), "upper");
    EXPECT_EQ(LoadText("Data/Copy.ogg"), "lower");
    EXPECT_EQ(LoadText("Data/Linked/Shared.bin"), "shared");
    EXPECT_EQ(LoadText("Data/Pipe.bin"), "(none)");
    EXPECT_TRUE(Logged("Loaded file " + dir + "mods/A/Data/Music/Title.ogg"));

    // A FIFO swapped in after the scan does not block either.
    fs::remove(dir + "mods/A/Data/Music/Title.ogg");
    ASSERT_EQ(mkfifo((dir + "mods/A/Data/Music/Title.ogg").c_str(), 0644), 0);
    EXPECT_EQ(LoadText("Data/Music/Title.ogg"), "(none)");
}

// A link that leads out of the mod folder (to "/", to the folder above, to a file elsewhere, to a
// sibling mod whose folder name starts with this one's) is not followed, by the folder scan nor by the
// single-file form, and the log names it; the rest maps.
TEST_F(ModFixture, ALinkOutOfTheModFolderIsSkippedAndLogged)
{
    Write("mods/R/Own.bin", "own");
    Write("outside/game/gameconfig.bin", "theirs");
    Write("mods/R2/sibling.bin", "the sibling's");
    fs::create_directory_symlink("/", dir + "mods/R/Data");
    fs::create_directory_symlink(dir + "mods", dir + "mods/R/Mods");
    fs::create_directory_symlink(dir + "outside", dir + "mods/R/data");
    fs::create_symlink(dir + "outside/game/gameconfig.bin", dir + "mods/R/Secret.bin");
    fs::create_directory_symlink(dir + "mods/R2", dir + "mods/R/near");

    ModInfo mod = ScannedMod(dir, "R");
    EXPECT_EQ(Keys(mod), (std::vector<std::string>{ "own.bin" }));
    for (const char *link : { "Data", "Mods", "Secret.bin", "data", "near" })
        EXPECT_TRUE(Logged("[MOD] Skipped the link " + dir + "mods/R/" + link + " of mod R: it leads outside the mod folder")) << link << "\n" << Log();

    EXPECT_FALSE(ScanModFolder(&mod, "Data/Game/GameConfig.bin", true, false));
    EXPECT_TRUE(Logged("[MOD] Skipped the link " + dir + "mods/R/data/game/gameconfig.bin of mod R: it leads outside the mod folder")) << Log();
    EXPECT_FALSE(ScanModFolder(&mod, "Near/Sibling.bin", true, false));
    EXPECT_TRUE(Logged("[MOD] Skipped the link " + dir + "mods/R/near/sibling.bin of mod R: it leads outside the mod folder")) << Log();
    Write("mods/R/extra.bin", "extra");
    EXPECT_TRUE(ScanModFolder(&mod, "Extra.bin", true, false));
    EXPECT_EQ(Keys(mod), (std::vector<std::string>{ "extra.bin", "own.bin" }));

    // The mod folder itself may be a link: what lies inside its target is the mod's own.
    Write("elsewhere/Own.bin", "linked mod");
    fs::create_directory_symlink(dir + "elsewhere", dir + "mods/L");
    EXPECT_EQ(Keys(ScannedMod(dir, "L")), (std::vector<std::string>{ "own.bin" }));
}

TEST_F(ModFixture, TheSingleFileFormLooksForTheLowerCasePathOfARegularFile)
{
    Write("mods/A/Data/Game/GameConfig.bin", "x");
    Write("mods/A/data/extra.bin", "x");
    Write("mods/secret.bin", "x");
    fs::create_directories(dir + "mods/A/data/folder.bin");
    ModInfo mod = MakeMod("A", true);
    mod.path = dir + "mods/A";

    struct Case {
        const char *file;
        bool result;
    } cases[] = {
        { "Data/Game/GameConfig.bin", false }, // only data/game/gameconfig.bin would be found
        { "Data\\Extra.BIN", true },
        { "data/extra.bin", true },            // already mapped
        { "data/folder.bin", false },          // a folder is not a file
        { "../secret.bin", false },            // never outside the mod folder
        { "/etc/hostname", false },
        { "", false },
    };
    for (const Case &c : cases) EXPECT_EQ(ScanModFolder(&mod, c.file, true, false), c.result) << c.file;
    EXPECT_EQ(Keys(mod), (std::vector<std::string>{ "data/extra.bin" }));
    EXPECT_EQ(mod.fileMap["data/extra.bin"], dir + "mods/A/data/extra.bin");
}

TEST_F(ModFixture, LoadFileLooksThroughTheActiveModsBeforeTheGame)
{
    Write("mods/First/data/x.bin", "first");
    Write("mods/Second/Data/X.bin", "second");
    Write("mods/Off/data/x.bin", "off");
    Write("mods/Off/data/only.bin", "off");
    Write("Data/x.bin", "game");
    Write("Data/only.bin", "game");
    modList = { ScannedMod(dir, "First"), ScannedMod(dir, "Second"), ScannedMod(dir, "Off", false) };

    EXPECT_EQ(LoadText("DATA/x.bin"), "first");
    EXPECT_EQ(LoadText("Data/only.bin"), "game") << "an inactive mod's map is never used";

    // Excluded in the first mod: the second one's copy.
    EXPECT_TRUE(ExcludeFile("First", "Data/X.BIN"));
    EXPECT_EQ(LoadText("data/x.bin"), "second");
    EXPECT_TRUE(Logged("[MOD] Excluded File: data/x.bin"));

    // With an active mod set, only that mod's own copy is served.
    modSettings.activeMod = 1;
    EXPECT_EQ(LoadText("Data/x.bin"), "second");
    modSettings.activeMod = 0;
    EXPECT_EQ(LoadText("Data/x.bin"), "(none)");
    EXPECT_TRUE(Logged("[MOD] Failed to find file Data/x.bin in active mod First"));
    modSettings.activeMod = -1;

    EXPECT_TRUE(ExcludeFile("Second", "data/x.bin"));
    EXPECT_EQ(LoadText("Data/x.bin"), "game");
}

TEST_F(ModFixture, ExclusionsAndReloads)
{
    Write("mods/A/data/a.bin", "a");
    Write("mods/A/data/b.bin", "b");
    modList = { ScannedMod(dir, "A"), ScannedMod(dir, "Twin", false) };
    modList[1].id = "A";
    ModInfo &mod = modList[0];

    struct Step {
        const char *call;
        bool32 result;
        std::vector<std::string> keys;
        std::vector<std::string> excluded;
    };
    auto run = [&](const std::string &call) -> bool32 {
        if (call == "exclude a")
            return ExcludeFile("A", "Data/A.bin");
        if (call == "exclude all")
            return ExcludeAllFiles("A");
        if (call == "reload a")
            return ReloadFile("A", "Data/A.bin");
        if (call == "reload all")
            return ReloadAllFiles("A");
        if (call == "exclude b as current mod")
            return ExcludeFile("", "data/b.bin");
        return false;
    };
    const std::vector<std::string> both = { "data/a.bin", "data/b.bin", "mod.ini" };
    const Step steps[] = {
        { "exclude a", true, both, { "data/a.bin" } },
        { "exclude a", false, both, { "data/a.bin" } }, // already excluded
        { "reload a", true, both, {} },                 // visible again; the map never changed
        { "exclude a", true, both, { "data/a.bin" } },
        { "exclude all", true, {}, { "data/a.bin", "data/a.bin", "data/b.bin", "mod.ini" } }, // no duplicate check
        { "reload a", true, {}, { "data/b.bin", "mod.ini" } }, // every copy leaves the list; the map stays empty
        { "reload all", true, both, {} },
        { "exclude b as current mod", true, both, { "data/b.bin" } },
    };
    Write("mods/A/mod.ini", "");
    ReloadAllFiles("A");
    currentMod = &mod;
    for (const Step &step : steps) {
        EXPECT_EQ(run(step.call), step.result) << step.call;
        EXPECT_EQ(Keys(mod), step.keys) << step.call;
        EXPECT_EQ(mod.excludedFiles, step.excluded) << step.call;
    }

    // A null id, an empty id without a current mod, and an id only an inactive mod carries name nothing.
    currentMod = nullptr;
    EXPECT_FALSE(ExcludeFile(nullptr, "data/a.bin"));
    EXPECT_FALSE(ExcludeFile("", "data/a.bin"));
    EXPECT_FALSE(ReloadAllFiles(""));
    modList[0].active = false;
    EXPECT_FALSE(ExcludeAllFiles("A"));
    EXPECT_FALSE(ReloadFile("A", "data/a.bin"));
}

namespace
{

typedef ModScreenFixture ScanProgressTest;

} // namespace

TEST_F(ScanProgressTest, ProgressIsDrawnEvery200FilesAndEveryPercent)
{
    for (int32 f = 0; f < 450; ++f) Write("mods/A/" + std::string(f < 250 ? "a/" : "b/") + std::to_string(f), "");
    ModInfo mod = MakeMod("A", true);
    mod.path = dir + "mods/A";

    // The caption, the counts 200 and 400, one redraw per whole percent: the last at 446 of 450.
    EXPECT_TRUE(ScanModFolder(&mod, nullptr, false, true));
    EXPECT_EQ(mod.fileMap.size(), 450u);
    EXPECT_EQ(testDevice.flips, 1 + 2 + 99);

    // The bar is 446 * 220 / 450 = 218 pixels of green; the rest of its 220 stays black.
    const int32 pitch = screens[0].pitch, x = 212 - 110, y = 120 + 18;
    EXPECT_EQ(screens[0].frameBuffer[y * pitch + x], 0x07E0);
    EXPECT_EQ(screens[0].frameBuffer[y * pitch + x + 217], 0x07E0);
    EXPECT_EQ(screens[0].frameBuffer[y * pitch + x + 218], 0x0000);

    // While mods load, the area is cleared at the end: one frame more.
    ResetTestDevice();
    ScanModFolder(&mod, nullptr, true, true);
    EXPECT_EQ(testDevice.flips, 1 + 2 + 99 + 1);
    EXPECT_EQ(screens[0].frameBuffer[y * pitch + x], 0x0010) << "the box colour";

    // No progress asked: no frame.
    ResetTestDevice();
    ScanModFolder(&mod, nullptr, true, false);
    EXPECT_EQ(testDevice.flips, 0);
}

TEST_F(ScanProgressTest, AFolderRemovedDuringTheScanIsLoggedAndTheRestMapped)
{
    for (int32 f = 0; f < 250; ++f) Write("mods/A/a/" + std::to_string(f), "");
    Write("mods/A/b/gone.bin", "");
    Write("mods/A/c/kept.bin", "");
    ModInfo mod = MakeMod("A", true);
    mod.path = dir + "mods/A";

    // The count redraw at 200 files comes while folder a is listed: b goes before it is reached.
    testDevice.onFlip = [&] {
        if (testDevice.flips == 2)
            fs::remove_all(dir + "mods/A/b");
    };
    EXPECT_TRUE(ScanModFolder(&mod, nullptr, true, true));

    EXPECT_EQ(mod.fileMap.size(), 251u);
    EXPECT_EQ(mod.fileMap.count("c/kept.bin"), 1u);
    EXPECT_EQ(mod.fileMap.count("b/gone.bin"), 0u);
    EXPECT_NE(Log().find("Mod File Scanning Error: " + dir + "mods/A/b: No such file or directory"), std::string::npos) << Log();
}
