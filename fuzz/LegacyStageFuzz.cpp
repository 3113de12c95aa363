// Legacy stage files of both generations: the input's first byte picks the generation and the file
// (StageConfig.bin, the act, Backgrounds.bin, 128x128Tiles.bin, CollisionMasks.bin), the rest takes
// that file's place in a stage folder of valid files; the stage is loaded in full, then one frame of
// parallax auto-scroll and the v3 cameras run over what it left.
#include "FuzzSupport.hpp"
#include "GifWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "scene/Scene.hpp"

#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstdio>
#include <cstring>

using namespace ZelkFuzz;

namespace
{

const char *const fileNames[] = { "StageConfig.bin", "Act1.bin", "Backgrounds.bin", "128x128Tiles.bin", "CollisionMasks.bin" };
const int32 fileKinds         = 5;

// Entry (generation - 3) * fileKinds + kind is the stage of that generation and file kind.
SceneListEntry stages[2 * fileKinds] = {};
SceneListInfo category   = {};
Bytes gameConfigs[2]; // v3, v4: one game-wide object each

Bytes SampleFile(int32 generation, int32 kind)
{
    switch (kind) {
        case 0: {
            LegacyStageConfigDescription config;
            config.generation        = generation;
            config.loadGlobalScripts = 1;
            config.colours[3]        = 0x123456;
            config.objects           = { { "Cloud", "Cloud.txt" }, { "Bird", "Bird.txt" } };
            config.soundEffects      = { { "Flap", "Flap.wav" } };
            return MakeLegacyStageConfig(config);
        }
        case 1: {
            LegacyActDescription act;
            act.generation = generation;
            act.title      = "Cloud Tops-Run";
            act.width      = 3;
            act.height     = 2;
            act.layout     = { 1, 2, 3, 511, 0, 1 };
            act.typeNames  = { "Cloud" };
            for (int32 e = 0; e < 4; ++e) {
                LegacyActEntity entity;
                entity.type          = (uint8_t)(1 + e % 3);
                entity.propertyValue = (uint8_t)e;
                entity.xpos          = generation == 3 ? e * 40 : (e * 40) << 16;
                entity.ypos          = generation == 3 ? 64 : 64 << 16;
                entity.mask          = (uint16_t)(0x7FFF >> e);
                for (int32 a = 0; a < 15; ++a) entity.attributes[a] = a * 3 - e;
                act.entities.push_back(entity);
            }
            return MakeLegacyAct(act);
        }
        case 2: {
            LegacyBackgroundDescription backgrounds;
            backgrounds.generation = generation;
            backgrounds.hParallax  = { { 0x80, 1, 0 }, { 0x100, 0, 1 } };
            backgrounds.vParallax  = { { 0x40, 2, 0 } };
            backgrounds.layers.resize(3);
            for (int32 l = 0; l < 3; ++l) {
                LegacyBackgroundLayer &layer = backgrounds.layers[l];
                layer.xsize = 2;
                layer.ysize = 2;
                layer.type  = (uint8_t)(1 + l);
                layer.speed = (uint8_t)l;
                for (int32 line = 0; line < 256; ++line) layer.lineScroll.push_back((uint8_t)(line / 100));
                layer.chunks = { 1, 2, 3, 4 };
            }
            Bytes bytes;
            MakeLegacyBackgrounds(backgrounds, &bytes, nullptr);
            return bytes;
        }
        case 3: {
            std::vector<LegacyChunkTile> tiles(4 * 64);
            for (size_t t = 0; t < tiles.size(); ++t) tiles[t] = { (uint16_t)(t % 8), (uint8_t)(t % 4), (uint8_t)(t % 3), { 1, 14 } };
            return MakeLegacyChunks(tiles);
        }
        default: {
            std::vector<LegacyCollisionRecord> masks(16);
            for (size_t m = 0; m < masks.size(); ++m) {
                masks[m].roofHeights = m % 2;
                masks[m].flags       = (uint8_t)m;
                masks[m].angles      = (uint32_t)(m * 0x10203040u);
                masks[m].solid       = (uint16_t)(0xFFFF << (m % 16));
                for (int32 c = 0; c < 16; ++c) masks[m].heights[c] = (uint8_t)((m * c) % 16);
            }
            return MakeLegacyCollisionMasks(masks);
        }
    }
}

// Each generation and file kind has a stage folder of its own, so an input replaces its file there and
// leaves every other folder valid.
std::string StageFolder(int32 generation, int32 kind) { return "G" + std::to_string(generation) + "K" + std::to_string(kind); }
std::string StagePath(int32 generation, int32 kind, const char *fileName)
{
    return "Data/Stages/" + StageFolder(generation, kind) + "/" + fileName;
}

} // namespace

void ZelkFuzz::SetUpTarget()
{
    for (int32 generation : { 3, 4 }) {
        for (int32 kind = 0; kind < fileKinds; ++kind) {
            SceneListEntry &stage = stages[(generation - 3) * fileKinds + kind];
            snprintf(stage.folder, sizeof(stage.folder), "%s", StageFolder(generation, kind).c_str());
            strcpy(stage.id, "1");
            strcpy(stage.name, "Cloud Tops");
            for (int32 k = 0; k < fileKinds; ++k) WriteGameFile(StagePath(generation, kind, fileNames[k]).c_str(), SampleFile(generation, k));
            WriteGameFile(StagePath(generation, kind, "16x16Tiles.gif").c_str(), MakeGif(16, 32, Colours(256), Noise(16 * 32, 7)));
        }
        LegacyGameConfigDescription game;
        game.generation             = generation;
        game.title                  = "Fuzz";
        game.objects                = { { "Hud", "Hud.txt" } };
        gameConfigs[generation - 3] = MakeLegacyGameConfig(game);
    }
    strcpy(category.name, "Regular");
    category.sceneCount     = 2 * fileKinds;
    category.sceneOffsetEnd = 2 * fileKinds - 1;
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    for (int32 generation : { 3, 4 }) {
        for (int32 kind = 0; kind < fileKinds; ++kind) {
            Bytes seed = { (uint8_t)((generation - 3) * fileKinds + kind) };
            Bytes file = SampleFile(generation, kind);
            seed.insert(seed.end(), file.begin(), file.end());
            std::string name = std::string(generation == 3 ? "v3-" : "v4-") + fileNames[kind];
            seeds.Add(name, seed);
            // The same file cut short in its middle.
            seed.resize(1 + file.size() / 2);
            seeds.Add(name + "-cut", seed);
        }
    }
    // v4 backgrounds of one 1x1 layer whose line scroll is runs of 254 entries past the table's end,
    // and no end marker.
    Bytes runs = { (uint8_t)(fileKinds + 2), 1, 0, 0, 1, 0, 1, 0, 1, 0x10, 0x00, 0 };
    for (int32 r = 0; r < 200; ++r) runs.insert(runs.end(), { 0xFF, 0x05, 0xFF });
    seeds.Add("v4-endless-runs", runs);
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    if (!size)
        return;
    const int32 stage      = data[0] % (2 * fileKinds);
    const int32 generation = stage < fileKinds ? 3 : 4;
    const int32 kind       = stage % fileKinds;
    WriteGameFile(StagePath(generation, kind, fileNames[kind]).c_str(), data + 1, size - 1);
    // The game-wide objects the stage configuration asks for come from the generation's own layout.
    static int32 configGeneration = 0;
    if (configGeneration != generation) {
        WriteGameFile("Data/Game/GameConfig.bin", gameConfigs[generation - 3]);
        configGeneration = generation;
    }

    ClearAllPools();
    sceneInfo.listData       = stages;
    sceneInfo.listCategory   = &category;
    sceneListLength          = 2 * fileKinds;
    categoryListLength       = 1;
    sceneInfo.activeCategory = 0;
    sceneInfo.listPos        = (uint16)stage;
    Legacy::modObjCount           = 0;
    Legacy::globalSFXCount        = 0;
    Legacy::currentStageFolder[0] = 0;

    if (generation == 3) {
        Legacy::v3::LoadStageFiles();
        Legacy::ProcessParallaxAutoScroll();
        Legacy::v3::HandleCameras();
    }
    else {
        Legacy::v4::LoadStageFiles();
        Legacy::ProcessParallaxAutoScroll();
    }
}
