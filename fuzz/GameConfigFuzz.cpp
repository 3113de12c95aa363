// Game configurations: the names, the global classes, the global palette rows and sound effects and
// the scene list; then the scene the file selects is loaded and run, as at start-up.
#include "FuzzScene.hpp"
#include "GameConfigWriter.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"

using namespace ZelkFuzz;

namespace
{

GameConfigDescription SampleGame()
{
    GameConfigDescription config;
    config.title         = "Fuzz Game";
    config.subtitle      = "made of bytes";
    config.version       = "1.0";
    config.startCategory = 1;
    config.startScene    = 0;
    config.globalObjects = { "Player", "NoSuchClass", "Ring" };
    config.rowMasks[0]   = 0x8001;
    config.rowMasks[5]   = 0x0FF0;
    for (int32 b = 0; b < 8; ++b)
        for (int32 i = 0; i < 256; ++i) config.colours[b][i] = (uint32)((b * 31 + i * 7) & 0xFF) << 16 | (uint32)((i * 3) & 0xFF) << 8 | 0x11;
    config.soundEffects = { { "Jump.wav", 3 }, { "Missing.wav", 1 } };
    config.categories   = {
        { "Menu", { { "Title", "Title", "1", 1 } } },
        { "Zone", { { "Act1", FUZZ_SCENE_FOLDER, "1", 0 }, { "Act2", FUZZ_SCENE_FOLDER, "2", 5 } } },
        { "Empty", {} },
    };
    config.globalValues = { { 9, { 1, -2, 3 } }, { 0, {} } };
    return config;
}

} // namespace

void ZelkFuzz::SetUpTarget() { SetUpSceneGame(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", MakeGameConfig(SampleGame()));

    // A stated scene count that disagrees with the categories, a start past the list.
    GameConfigDescription counts = SampleGame();
    counts.totalSceneCount = 1;
    counts.startCategory   = 7;
    counts.startScene      = 40;
    seeds.Add("counts", MakeGameConfig(counts));

    GameConfigDescription values = SampleGame();
    values.globalValues = { { 1, { 5 }, 0x40000000 } };
    seeds.Add("value-count", MakeGameConfig(values));

    // The file ends after its categories: no global-value count.
    Bytes cut = MakeGameConfig(SampleGame());
    GameConfigDescription none = SampleGame();
    none.globalValues.clear();
    Bytes shorter = MakeGameConfig(none);
    shorter.pop_back();
    seeds.Add("no-values", shorter);
    cut.resize(cut.size() / 2);
    seeds.Add("cut", cut);

    GameConfigDescription large = SampleGame();
    for (int32 c = 0; c < 40; ++c) {
        GameConfigCategory category;
        category.name = "Category" + std::to_string(c);
        for (int32 s = 0; s < 7; ++s) category.scenes.push_back({ "Scene", FUZZ_SCENE_FOLDER, std::to_string(s), (uint8_t)s });
        large.categories.push_back(category);
    }
    for (int32 o = 0; o < 60; ++o) large.globalObjects.push_back(o % 2 ? "Spinner" : "Ring");
    seeds.Add("large", MakeGameConfig(large));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ResetToStartUp();

    WriteGameFile("Data/Game/GameConfig.bin", data, size);
    LoadGameConfig();
    LoadAndRunScene(false);
}
