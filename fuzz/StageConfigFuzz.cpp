// Stage configurations: the scene class list, the static records it creates, the stage palette rows
// and the stage sound effects, then the sample scene loaded and run with them.
#include "FuzzScene.hpp"
#include "core/Types.hpp"

using namespace ZelkFuzz;

void ZelkFuzz::SetUpTarget() { SetUpSceneGame(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", MakeStageConfig(SampleStageConfig()));

    StageConfigDescription own = SampleStageConfig();
    own.loadGlobalObjects = 0;
    own.objects           = { "Player", "Spinner", "Spinner", "Ring" };
    for (int32 b = 0; b < 8; ++b) own.rowMasks[b] = (uint16)(0xFFFF >> b);
    own.soundEffects.clear();
    own.trailing = { 1, 2, 3 };
    seeds.Add("own-classes", MakeStageConfig(own));

    StageConfigDescription many = SampleStageConfig();
    many.objects.clear();
    for (int32 o = 0; o < 255; ++o) many.objects.push_back(o % 3 ? "Ring" : "Spinner");
    for (int32 s = 0; s < 20; ++s) many.soundEffects.push_back({ "Jump.wav", (uint8_t)s });
    seeds.Add("many", MakeStageConfig(many));

    StageConfigDescription wrong = SampleStageConfig();
    wrong.signature = 0x004C4954;
    seeds.Add("wrong-signature", MakeStageConfig(wrong));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ResetSceneGame();
    WriteGameFile(FUZZ_STAGE_CONFIG, data, size);
    LoadAndRunScene(false);
}
