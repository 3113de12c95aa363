// The program started on a v3 and on a v4 game folder made by the writers: the generation is
// detected, the configuration read, the first stage loaded, and the stage loop runs its objects for
// a fixed number of frames before the window closes.

#include <gtest/gtest.h>

#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/Debug.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"
#include "support/TempFolder.hpp"
#include "support/TestRenderDevice.hpp"

#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"
#include "WavWriter.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Zelk;
using ZelkTest::testDevice;

namespace
{

typedef std::vector<uint8_t> Bytes;

// One game-wide object and one scene in the first of the four stage lists.
Bytes GameConfig(int32 generation)
{
    LegacyGameConfigDescription config;
    config.generation  = generation;
    config.title       = generation == 3 ? "Older Game" : "Newer Game";
    config.description = "A test game";
    for (uint32_t &colour : config.startColours) colour = 0x404040;
    config.objects       = { { "Hud", "Hud.txt" } };
    config.stageLists[0] = { { "Clouds", "1", "Cloud Tops" } };
    return MakeLegacyGameConfig(config);
}

void WriteGame(const std::string &root, int32 generation)
{
    auto put = [&](const std::string &path, const Bytes &bytes) { ASSERT_TRUE(WriteBytesToFile(root + path, bytes)) << path; };
    put("Data/Game/GameConfig.bin", GameConfig(generation));

    std::vector<uint32_t> colours;
    for (int32 c = 0; c < 256; ++c) colours.push_back((uint32_t)(c * 0x010101));
    put("Data/Palettes/MasterPalette.act", MakeLegacyPalette(colours));

    LegacyStageConfigDescription config;
    config.generation        = generation;
    config.loadGlobalScripts = 1;
    config.objects           = { { "Cloud", "Cloud.txt" }, { "Bird", "Bird.txt" } };
    put("Data/Stages/Clouds/StageConfig.bin", MakeLegacyStageConfig(config));

    LegacyActDescription act;
    act.generation = generation;
    act.title      = "Cloud Tops-1";
    act.width      = 2;
    act.height     = 2;
    act.layout     = { 1, 1, 1, 1 };
    LegacyActEntity entity;
    entity.type = 3;
    entity.xpos = generation == 3 ? 100 : (100 << 16);
    entity.ypos = generation == 3 ? 50 : (50 << 16);
    act.entities = { entity };
    put("Data/Stages/Clouds/Act1.bin", MakeLegacyAct(act));

    LegacyBackgroundDescription backgrounds;
    backgrounds.generation = generation;
    backgrounds.hParallax  = { { 0x80, 1, 0 } };
    backgrounds.layers.resize(1);
    backgrounds.layers[0].lineScroll.assign(240, 0);
    Bytes bytes;
    ASSERT_TRUE(MakeLegacyBackgrounds(backgrounds, &bytes, nullptr));
    put("Data/Stages/Clouds/Backgrounds.bin", bytes);

    std::vector<LegacyChunkTile> tiles(128);
    for (int32 t = 64; t < 128; ++t) tiles[t] = { 1, 0, 0, { 0, 0 } };
    put("Data/Stages/Clouds/128x128Tiles.bin", MakeLegacyChunks(tiles));
    put("Data/Stages/Clouds/CollisionMasks.bin", MakeLegacyCollisionMasks({}));
    put("Data/Stages/Clouds/16x16Tiles.gif", MakeGif(16, 32, colours, Bytes(16 * 32, 130)));
}

std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// A fresh user folder; the engine-wide records a run changes are put back afterwards.
class LegacyGameRun : public ::testing::TestWithParam<int32>
{
protected:
    ZelkTest::SavedGlobals saved{ engine, sceneInfo, videoSettings, devMenu, gameVerInfo, sceneListLength, categoryListLength,
                                  Legacy::gameMode, Legacy::stageMode, useDataPack, channels };
    ZelkTest::UserFolder folder{ "legacyrun" };

    void TearDown() override
    {
        saved.Restore();
        Legacy::currentStageFolder[0] = 0;
        RenderDeviceBase::isRunning   = false;
    }
};

} // namespace

TEST_P(LegacyGameRun, StartsTheFirstStageAndRunsItForTheFramesAsked)
{
    const int32 generation = GetParam();
    const int32 frames     = 12;
    const std::string root = folder.path;
    WriteGame(root, generation);

    ZelkTest::ResetTestDevice();
    testDevice.passesBeforeClose = frames;
    testDevice.clockStepPerPoll  = 1.0; // every pass is a frame
    useDataPack                  = false;
    Legacy::currentStageFolder[0] = 0;

    char program[] = "zelk";
    char *argv[]   = { program };
    EXPECT_EQ(RunVantorEngine(1, argv), 0);

    std::string log = ReadFile(root + "log.txt");
    EXPECT_EQ(engine.version, generation);
    EXPECT_EQ(std::string(gameVerInfo.title), std::string(generation == 3 ? "Older Game" : "Newer Game") + " (Using Data Folder)");
    // One frame per pass, and the closing frame of the mod loading box of each of the two mod passes.
    EXPECT_EQ(testDevice.flips, frames + 2);
    EXPECT_NE(log.find("Loading Scene Presentation - Cloud Tops"), std::string::npos) << log;
    // Both generations run their (empty) object scripts through their object passes.
    EXPECT_EQ(log.find("do not run in this build"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded file " + root + "Data/Stages/Clouds/Act1.bin"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    EXPECT_EQ(Legacy::gameMode, 1);
    EXPECT_EQ(Legacy::stageMode, 1);
    EXPECT_STREQ(Legacy::currentStageFolder, "Clouds");
    EXPECT_EQ(Legacy::stageLayouts[0].xsize, 2);
    EXPECT_EQ(Legacy::stageLayouts[0].tiles[257], 1);
    EXPECT_EQ(Legacy::tilesetGFXData[300], 130);
    // The first frame loads; every later one is a running update of the auto-scroll.
    EXPECT_EQ(Legacy::hParallax.scrollPos[0], (frames - 1) << 10);
    if (generation == 3)
        EXPECT_EQ(Legacy::v3::state.objectEntityList[32].xpos, 100 << 16);
    else
        EXPECT_EQ(Legacy::v4::state.objectEntityList[32].xpos, 100 << 16);
}

INSTANTIATE_TEST_SUITE_P(Generations, LegacyGameRun, ::testing::Values(3, 4), [](const ::testing::TestParamInfo<int32> &info) {
    return "v" + std::to_string(info.param);
});
