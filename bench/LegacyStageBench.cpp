#include <benchmark/benchmark.h>

#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"

#include "DataPackWriter.hpp"
#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <string>

using namespace Zelk;

namespace
{

// A v4 game of one stage in a data pack whose entries are all enciphered: 16 object types, an act of
// 64 x 16 chunks holding 1000 entities, eight background layers with line scroll, 512 full chunks,
// 1024 collision masks and a 1024-tile sheet.
std::vector<DataPackSource> StagePackEntries()
{
    std::vector<DataPackSource> entries;
    auto add = [&](const char *path, std::vector<uint8> bytes) { entries.push_back({ path, std::move(bytes), true }); };

    LegacyGameConfigDescription game;
    game.generation      = 4;
    game.title           = "Bench Game";
    game.stageLists[1]   = { { "Hills", "1", "Rolling Hills" } };
    add("Data/Game/GameConfig.bin", MakeLegacyGameConfig(game));

    LegacyStageConfigDescription config;
    config.generation = 4;
    for (int32 o = 0; o < 16; ++o) config.objects.push_back({ "Type" + std::to_string(o), "Type" + std::to_string(o) + ".txt" });
    add("Data/Stages/Hills/StageConfig.bin", MakeLegacyStageConfig(config));

    LegacyActDescription act;
    act.generation = 4;
    act.title      = "Rolling Hills";
    act.width      = 64;
    act.height     = 16;
    for (int32 c = 0; c < 64 * 16; ++c) act.layout.push_back((uint16_t)(c % 512));
    for (int32 e = 0; e < 1000; ++e) {
        LegacyActEntity entity;
        entity.type          = (uint8_t)(1 + e % 16);
        entity.xpos          = (e * 8) << 16;
        entity.ypos          = ((e % 16) * 128) << 16;
        entity.mask          = 0x0003;
        entity.attributes[0] = e;
        entity.attributes[1] = e % 4;
        act.entities.push_back(entity);
    }
    add("Data/Stages/Hills/Act1.bin", MakeLegacyAct(act));

    LegacyBackgroundDescription backgrounds;
    backgrounds.generation = 4;
    backgrounds.hParallax.resize(32);
    backgrounds.vParallax.resize(8);
    backgrounds.layers.resize(8);
    for (int32 l = 0; l < 8; ++l) {
        LegacyBackgroundLayer &layer = backgrounds.layers[l];
        layer.xsize = 16;
        layer.ysize = 4;
        for (int32 line = 0; line < 512; ++line) layer.lineScroll.push_back((uint8_t)((line / 16) % 32));
        layer.chunks.assign(16 * 4, (uint16_t)(l + 1));
    }
    std::vector<uint8_t> bytes;
    MakeLegacyBackgrounds(backgrounds, &bytes, nullptr);
    add("Data/Stages/Hills/Backgrounds.bin", bytes);

    std::vector<LegacyChunkTile> tiles(512 * 64);
    for (size_t t = 0; t < tiles.size(); ++t) tiles[t] = { (uint16_t)(t % 1024), (uint8_t)(t % 4), (uint8_t)(t % 2), { 1, 2 } };
    add("Data/Stages/Hills/128x128Tiles.bin", MakeLegacyChunks(tiles));

    std::vector<LegacyCollisionRecord> masks(2048);
    for (size_t m = 0; m < masks.size(); ++m) {
        masks[m].roofHeights = m % 3 == 0;
        masks[m].angles      = (uint32_t)m * 0x01010101u;
        masks[m].solid       = (uint16_t)(0xFFFF >> (m % 16));
        for (int32 c = 0; c < 16; ++c) masks[m].heights[c] = (uint8_t)((m + c) % 16);
    }
    add("Data/Stages/Hills/CollisionMasks.bin", MakeLegacyCollisionMasks(masks));

    std::vector<uint32_t> palette(256);
    for (int32 c = 0; c < 256; ++c) palette[c] = (uint32_t)(c * 0x010203);
    std::vector<uint8_t> sheet(16 * 16 * 1024);
    for (size_t p = 0; p < sheet.size(); ++p) sheet[p] = (uint8_t)((p / 16 + p % 7) & 0xFF);
    add("Data/Stages/Hills/16x16Tiles.gif", MakeGif(16, 16 * 1024, palette, sheet));
    add("Data/Palettes/MasterPalette.act", MakeLegacyPalette(palette));
    return entries;
}

// Fresh pools, the pack loaded from a temporary folder and the game configuration read from it; the
// globals go back as they were found afterwards.
struct LegacyStageBenchEngine {
    ZelkTest::SavedGlobals saved{ engineDebugMode, useDataPack };
    ZelkTest::UserFolder folder{ "bench-legacy" };
    std::string dir = folder.path;

    bool Start(benchmark::State &state)
    {
        if (!InitStorage()) {
            state.SkipWithError("no pools");
            return false;
        }
        engineDebugMode = false; // the "Loaded file" lines are not loading work
        std::string error;
        if (!WriteDataPack((dir + "Data.zelk").c_str(), '4', StagePackEntries(), &error) || !LoadDataPack("Data.zelk", false)) {
            state.SkipWithError(("the pack could not be made: " + error).c_str());
            return false;
        }
        useDataPack = true;
        Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");
        sceneInfo.activeCategory = 1;
        sceneInfo.listPos        = 0;
        if (sceneListLength < 1) {
            state.SkipWithError("the game configuration holds no stage");
            return false;
        }
        return true;
    }

    ~LegacyStageBenchEngine()
    {
        ReleaseDataPacks();
        ReleaseStorage();
    }
};

// A full v4 stage load (never the same-folder reload): the stage configuration, the tile sheet, the
// collision masks, the backgrounds, the chunks and the act with its entities, each deciphered from the
// pack as it is read.
void BM_LegacyV4StageLoad(benchmark::State &state)
{
    LegacyStageBenchEngine bench;
    if (!bench.Start(state))
        return;
    for (auto _ : state) {
        Legacy::currentStageFolder[0] = 0;
        Legacy::v4::LoadStageFiles();
        benchmark::ClobberMemory();
    }
    if (Legacy::v4::state.objectEntityList[32 + 999].type != 1 + 999 % 16)
        state.SkipWithError("the act's entities were not loaded");
}
BENCHMARK(BM_LegacyV4StageLoad)->Unit(benchmark::kMillisecond);

} // namespace
