/*
 * Checks how DetectEngineVersion picks engine.version from competing sources: a forced value, an
 * active mod's config, a data pack's header digit and a loose config file. Each table row says
 * which sources exist and which number must come out. The fixture moves into a fresh folder and
 * empties the pack and mod globals, then the single test body builds the row's sources on disk and
 * in modList before it runs detection. TearDown closes the packs, puts the globals back and
 * returns to the old working folder, so rows do not affect each other.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "DataPackWriter.hpp"
#include "User/UserCore.hpp"
#include "core/DataPackFormat.hpp"
#include "core/EngineState.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/ModAPI.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

typedef std::vector<uint8> Bytes;

const Bytes currentConfig = { 'C', 'F', 'G', 0 };
// Two length-prefixed texts: a title, then "Data" (the oldest layout) or anything else.
const Bytes oldestConfig = { 5, 'T', 'i', 't', 'l', 'e', 4, 'D', 'a', 't', 'a', 0, 0 };
// Differs from the oldest layout only in its second text, "Data2" with length 5, so a match on the
// first four letters alone would give 3 instead of 4.
const Bytes legacyConfig = { 5, 'T', 'i', 't', 'l', 'e', 5, 'D', 'a', 't', 'a', '2', 0 };

struct DetectionCase {
    const char *what;
    char packDigit;      // 0: no pack in use
    const Bytes *loose;  // the loose Data/Game/GameConfig.bin, or none
    bool modActive;      // one active mod ...
    const Bytes *modCfg; // ... with its own GameConfig.bin, or without one
    // 0 forces nothing. 3 wins even over a pack and a mod config that both point to 5, while 7 is
    // ignored and the loose file decides.
    int32 forceVersion;
    uint8 expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DetectionCase; failures then show the row's name instead of raw bytes.
void PrintTo(const DetectionCase &c, std::ostream *os) { *os << c.what; }

// Runs in a fresh folder that is the working folder, with the user folder a relative sub-folder, so a
// pack is only found again when its stored name is the path it was opened with.
class DetectionTest : public ::testing::TestWithParam<DetectionCase>
{
protected:
    // Must stay above dir, which is initialised from it.
    ZelkTest::TempFolder folder{ "detect" };
    std::string dir = folder.path;

    void SetUp() override
    {
        ASSERT_NE(getcwd(oldCwd, sizeof(oldCwd)), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::filesystem::create_directories("user");

        // Has to come before the assignments below, or TearDown would restore the emptied values.
        saved.Save(SKU::userFileDir, dataPacks, dataPackCount, dataFileListCount, useDataPack, modList, modSettings, engine.version,
                   engine.consoleEnabled);
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "user/");
        memset(dataPacks, 0, sizeof(dataPacks));
        dataPackCount     = 0;
        dataFileListCount = 0;
        useDataPack       = false;
        modList.clear();
        modSettings           = ModSettings();
        engine.consoleEnabled = 0;
    }

    void TearDown() override
    {
        // Runs before Restore, while the pack globals still describe the pack this test opened.
        ReleaseDataPacks();
        saved.Restore();
        EXPECT_EQ(chdir(oldCwd), 0);
    }

    void WriteFile(const std::string &path, const Bytes &bytes) const
    {
        // An ofstream creates the file but not its missing parent folders.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream file(path, std::ios::binary);
        file.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }

private:
    char oldCwd[4096];
    ZelkTest::SavedGlobals saved;
};

TEST_P(DetectionTest, GenerationComesFromTheRightSource)
{
    const DetectionCase &c = GetParam();

    if (c.loose)
        WriteFile("user/Data/Game/GameConfig.bin", *c.loose);
    if (c.packDigit) {
        // The pack's own configuration says "current generation"; only its header digit may count.
        std::string error;
        // Written with the user folder in the path but loaded by bare name, since LoadDataPack is
        // given a name relative to that folder.
        ASSERT_TRUE(WriteDataPack("user/Data.zelk", c.packDigit, { { "Data/Game/GameConfig.bin", currentConfig, true } }, &error)) << error;
        ASSERT_TRUE(LoadDataPack("Data.zelk", false));
    }
    if (c.modActive) {
        ModInfo mod;
        mod.id     = "detect";
        mod.folder = "detect";
        mod.path   = "user/mods/detect";
        mod.active = true;
        if (c.modCfg) {
            WriteFile(mod.path + "/Data/Game/GameConfig.bin", *c.modCfg);
            // The key is the lower-case game path, the value the real path on disk. Without modCfg
            // the map stays empty, and the pack or loose file decides although a mod is active.
            mod.fileMap["data/game/gameconfig.bin"] = mod.path + "/Data/Game/GameConfig.bin";
        }
        modList.push_back(mod);
    }
    modSettings.forceVersion = c.forceVersion;

    engine.version = 1; // a value no source gives, so "unchanged" shows
    DetectEngineVersion();
    EXPECT_EQ(engine.version, c.expected);
    // Holds for rows with an active mod too: detection must not leave one selected.
    EXPECT_EQ(modSettings.activeMod, -1);
}

const DetectionCase detectionCases[] = {
    { "PackDigit4", '4', &currentConfig, false, nullptr, 0, 4 },
    { "PackDigit3", '3', nullptr, false, nullptr, 0, 3 },
    { "PackUnknownDigitKeeps", '9', &currentConfig, false, nullptr, 0, 1 },
    { "LooseCurrent", 0, &currentConfig, false, nullptr, 0, 5 },
    { "LooseSecondTextData", 0, &oldestConfig, false, nullptr, 0, 3 },
    { "LooseSecondTextData2", 0, &legacyConfig, false, nullptr, 0, 4 },
    { "Forced3", '5', &currentConfig, true, &currentConfig, 3, 3 },
    { "ForcedOutOfRangeIgnored", 0, &oldestConfig, false, nullptr, 7, 3 },
    { "ModConfigBeatsPack", '5', nullptr, true, &oldestConfig, 0, 3 },
    { "ModConfigBeatsLoose", 0, &currentConfig, true, &legacyConfig, 0, 4 },
    { "ModWithoutConfigLeavesPack", '4', nullptr, true, nullptr, 0, 4 },
    { "ModWithoutConfigLeavesLoose", 0, &oldestConfig, true, nullptr, 0, 3 },
    { "NothingKeeps", 0, nullptr, false, nullptr, 0, 1 },
};

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// which limits what a row may use as its first field.
INSTANTIATE_TEST_SUITE_P(Sources, DetectionTest, ::testing::ValuesIn(detectionCases),
                         [](const ::testing::TestParamInfo<DetectionCase> &info) { return std::string(info.param.what); });

} // namespace
