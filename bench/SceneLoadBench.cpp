// A scene folder's tile data loaded as the engine loads it, beside zlib inflating the same blocks.
#include <cstring>
#include <benchmark/benchmark.h>

#include "BenchPairs.hpp"
#include "FileWriter.hpp"
#include "SceneWriter.hpp"
#include "TileConfigWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "scene/SceneLocal.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Zelk;

// The tile data of one scene as a level holds it: a 1024 x 128 foreground of ground, slopes and
// platforms under open sky, a 1024 x 128 layer of scattered decoration in front of it, a 128 x 32
// background of repeating scenery with its line-scroll bands, and the folder's tile configuration
// (77,824 bytes). Rows:
// - BM_SceneLoad: the scene file's layers and the tile configuration through LoadSceneAssets and
//   LoadTileConfig, beside zlib inflating the same eight blocks (the load's inflation as zlib's
//   streaming inflate does it, checksum checked) into buffers of their sizes.
// - BM_SceneBlocks: the same eight blocks read one after another from one file by
//   ReadCompressedBlock, the engine's inflation of a scene load alone, beside zlib as above.
// Counters: ZelkBench::RunSideBySide.

namespace
{

using ZelkBench::RunSideBySide;

#define SCENE_WIDTH  (1024)
#define SCENE_HEIGHT (128)

std::vector<uint16_t> ForegroundLayout(std::mt19937 &rng)
{
    std::vector<uint16_t> cells((size_t)SCENE_WIDTH * SCENE_HEIGHT, 0xFFFF);
    int32 ground = 100;
    for (int32 x = 0; x < SCENE_WIDTH; ++x) {
        // The ground rises and falls in runs; the surface tile follows the slope, solid on top.
        if (x % 24 == 0)
            ground += (int32)(rng() % 5) - 2;
        ground = ground < 80 ? 80 : (ground > 118 ? 118 : ground);
        cells[(size_t)ground * SCENE_WIDTH + x] = (uint16_t)(0x1000 | (16 + x % 4));
        for (int32 y = ground + 1; y < SCENE_HEIGHT; ++y)
            cells[(size_t)y * SCENE_WIDTH + x] = (uint16_t)(0x3000 | (rng() % 8 == 0 ? 40 + rng() % 6 : 32 + (x + y) % 2));
    }
    // Floating platforms of 6 to 14 tiles.
    for (int32 p = 0; p < 60; ++p) {
        const int32 px = (int32)(rng() % (SCENE_WIDTH - 16)), py = 30 + (int32)(rng() % 40), length = 6 + (int32)(rng() % 9);
        for (int32 i = 0; i < length; ++i)
            cells[(size_t)py * SCENE_WIDTH + px + i] = (uint16_t)(0x1000 | (i == 0 ? 60 : i == length - 1 ? 62 : 61));
    }
    return cells;
}

std::vector<uint16_t> DecorationLayout(std::mt19937 &rng)
{
    std::vector<uint16_t> cells((size_t)SCENE_WIDTH * SCENE_HEIGHT, 0xFFFF);
    for (int32 d = 0; d < 90; ++d) {
        // Trees and signs: blocks of 3 x 6 tiles drawn in front of the ground.
        const int32 dx = (int32)(rng() % (SCENE_WIDTH - 3)), dy = 70 + (int32)(rng() % 30);
        for (int32 y = 0; y < 6; ++y)
            for (int32 x = 0; x < 3; ++x)
                cells[(size_t)(dy + y) * SCENE_WIDTH + dx + x] = (uint16_t)(200 + y * 3 + x);
    }
    return cells;
}

struct SceneFolder {
    ZelkTest::TempFolder folder{ "scenebench" };
    std::string dir = folder.Folder();
    // The scene file's six blocks then the tile configuration's one: their streams and sizes.
    std::vector<std::vector<uint8_t>> streams;
    std::vector<uint32_t> sizes;

    SceneFolder()
    {
        std::mt19937 rng(3);
        SceneDescription scene;
        auto layer = [](const char *name, uint16 xsize, uint16 ysize) {
            SceneLayer l;
            l.name  = name;
            l.type  = LAYER_HSCROLL;
            l.xsize = xsize;
            l.ysize = ysize;
            l.lineScroll.assign((size_t)std::max(xsize, ysize) * 16, 0);
            return l;
        };
        SceneLayer background = layer("Background", 128, 32);
        for (int32 y = 0; y < 32; ++y)
            for (int32 x = 0; x < 128; ++x)
                background.layout.push_back((uint16_t)(300 + (y * 16 + x % 16) % 256 + (rng() % 8 == 0 ? 256 : 0)));
        // Bands of parallax: a band number per line, in runs.
        for (size_t i = 0; i < background.lineScroll.size(); ++i)
            background.lineScroll[i] = (uint8_t)(i / 96);
        background.bands.resize(24);
        SceneLayer front = layer("FG Low", SCENE_WIDTH, SCENE_HEIGHT);
        front.layout     = ForegroundLayout(rng);
        SceneLayer high  = layer("FG High", SCENE_WIDTH, SCENE_HEIGHT);
        high.layout      = DecorationLayout(rng);
        scene.layers     = { background, front, high };

        TileConfigDescription config;
        for (int32 plane = 0; plane < 2; ++plane)
            for (int32 t = 0; t < 1024; ++t) {
                TileConfigTile &tile = config.tiles[plane][t];
                if (t >= 700)
                    continue; // scenery tiles: not solid
                const int32 slope = t % 16;
                for (int32 x = 0; x < 16; ++x) {
                    tile.solid[x]   = 1;
                    tile.heights[x] = (uint8_t)(slope < 8 ? 0 : (x * (slope - 7)) / 8);
                }
                tile.floorAngle = (uint8_t)(slope < 8 ? 0 : 0x100 - slope * 4);
                tile.flag       = (uint8_t)(t % 37 == 0 ? 1 : 0);
            }

        std::filesystem::create_directories(dir + "/Data/Stages/Bench");
        WriteBytesToFile(dir + "/Data/Stages/Bench/Scene1.bin", MakeScene(scene));
        WriteBytesToFile(dir + "/Data/Stages/Bench/TileConfig.bin", MakeTileConfig(config));

        // The same blocks as the writers make them, one after another in a file of their own.
        std::vector<uint8_t> blocks;
        auto add = [&](const std::vector<uint8_t> &data) {
            const std::vector<uint8_t> block = MakeCompressedBlock(data);
            blocks.insert(blocks.end(), block.begin(), block.end());
            streams.emplace_back(block.begin() + 8, block.end());
            sizes.push_back((uint32_t)data.size());
        };
        for (const SceneLayer &l : scene.layers) {
            add(l.lineScroll);
            std::vector<uint8_t> layout;
            for (uint16_t cell : l.layout) {
                layout.push_back((uint8_t)cell);
                layout.push_back((uint8_t)(cell >> 8));
            }
            add(layout);
        }
        add(TileConfigRecords(config));
        WriteBytesToFile(dir + "/Data/Stages/Bench/Blocks.bin", blocks);
    }
};

SceneFolder &Folder()
{
    static SceneFolder folder;
    return folder;
}

// zlib's streaming inflate of each block into a buffer of its size, checksum checked.
bool InflateBlocksWithZlib(const SceneFolder &folder, std::vector<std::vector<uint8_t>> &out)
{
    bool whole = true;
    for (size_t b = 0; b < folder.streams.size(); ++b) {
        z_stream stream  = {};
        stream.next_in   = (Bytef *)folder.streams[b].data();
        stream.avail_in  = (uInt)folder.streams[b].size();
        stream.next_out  = out[b].data();
        stream.avail_out = (uInt)out[b].size();
        if (inflateInit(&stream) != Z_OK)
            return false;
        whole &= inflate(&stream, Z_FINISH) == Z_STREAM_END;
        inflateEnd(&stream);
    }
    return whole;
}

// The engine side of a scene benchmark: fresh storage pools, the run's folder as the user folder,
// one scene in the list and the globals a load sets back as they were found afterwards.
struct SceneBenchEngine {
    ZelkTest::SavedGlobals saved;
    SceneListEntry entry = {};
    bool ready           = false;

    SceneBenchEngine()
    {
        saved.Save(SKU::userFileDir, engineDebugMode, useDataPack, sceneInfo, sceneListLength, currentSceneFolder, tileLayers,
                   layerStorage, collisionMasks, tileInfo, fullPalette, gfxLineBuffer, editableVarList, editableVarCount);
        for (ScreenInfo &screen : screens)
            saved.Save(screen.waterDrawPos);
        saved.SaveArray(objectEntityList, ENTITY_COUNT);
        ready = InitStorage();
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", Folder().dir.c_str());
        engineDebugMode = false;
        useDataPack     = false;
        snprintf(entry.folder, sizeof(entry.folder), "Bench");
        snprintf(entry.id, sizeof(entry.id), "1");
        entry.filter = 0xFF;
        sceneInfo               = SceneInfo{};
        sceneInfo.listData      = &entry;
        sceneInfo.classCount    = 2;
        sceneInfo.filter        = 0xFF;
        sceneListLength         = 1;
        snprintf(currentSceneFolder, sizeof(currentSceneFolder), "Bench");
    }
    ~SceneBenchEngine()
    {
        ReleaseStorage();
        saved.Restore();
    }
};

void BM_SceneLoad(benchmark::State &state)
{
    SceneFolder &folder = Folder();
    SceneBenchEngine engineScope;
    if (!engineScope.ready) {
        state.SkipWithError("the storage pools could not be set up");
        return;
    }
    std::vector<std::vector<uint8_t>> inflated;
    for (uint32_t size : folder.sizes)
        inflated.emplace_back(size);
    if (!InflateBlocksWithZlib(folder, inflated)) {
        state.SkipWithError("zlib could not inflate the blocks");
        return;
    }
    auto load = [] {
        // A new scene's layers take the stage pool's memory again.
        ClearStorage(DATASET_STG);
        LoadSceneAssets();
        LoadTileConfig("Data/Stages/Bench/TileConfig.bin");
    };
    load();
    if (tileLayers[1].xsize != SCENE_WIDTH || !tileLayers[1].layout || tileLayers[1].layout[127 * SCENE_WIDTH] == 0xFFFF ||
        collisionMasks[0][1].floorMasks[0] != 0) {
        state.SkipWithError("the scene did not load");
        return;
    }
    RunSideBySide(state, { { "engine", load }, { "zlib", [&] { InflateBlocksWithZlib(folder, inflated); } } });
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_SceneBlocks(benchmark::State &state)
{
    SceneFolder &folder = Folder();
    SceneBenchEngine engineScope;
    if (!engineScope.ready) {
        state.SkipWithError("the storage pools could not be set up");
        return;
    }
    std::vector<std::vector<uint8_t>> inflated;
    for (uint32_t size : folder.sizes)
        inflated.emplace_back(size);
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, "Data/Stages/Bench/Blocks.bin", FMODE_RB)) {
        state.SkipWithError("the block file could not be opened");
        return;
    }
    bool engineShort = false;
    auto read = [&] {
        Seek_Set(&info, 0);
        for (uint32_t size : folder.sizes) {
            uint8 *data = nullptr;
            engineShort |= ReadCompressedBlock(&info, &data, size) != size;
            ReleaseBlock(&data);
        }
    };
    RunSideBySide(state, { { "engine", read }, { "zlib", [&] { InflateBlocksWithZlib(folder, inflated); } } });
    CloseFile(&info);
    if (engineShort)
        state.SkipWithError("a block came back short");
}
BENCHMARK(BM_SceneBlocks)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace
