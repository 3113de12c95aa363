// Scene files: tile layers with their bands and compressed blocks, the placed entities with their
// attribute values, then the first frame of the loaded scene (its layers drawn, its objects run).
#include "FuzzScene.hpp"
#include "core/Types.hpp"

using namespace ZelkFuzz;

void ZelkFuzz::SetUpTarget() { SetUpSceneGame(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", MakeScene(SampleScene()));

    // Nine layers (the ninth is read and dropped), one of them empty, one wide.
    SceneDescription layers = SampleScene();
    layers.classes.clear();
    SceneLayer wide = layers.layers[0];
    wide.name       = "Wide";
    wide.xsize      = 300;
    wide.ysize      = 2;
    wide.lineScroll.assign(300 * 16, 1);
    wide.layout.assign(600, 0x0402);
    SceneLayer empty = layers.layers[3];
    empty.name       = "Empty";
    empty.xsize = empty.ysize = 0;
    empty.layout.clear();
    empty.lineScroll.clear();
    layers.layers.insert(layers.layers.end(), { wide, empty, layers.layers[1], layers.layers[2], layers.layers[0] });
    seeds.Add("nine-layers", MakeScene(layers));

    // Counts and blocks that disagree with the data.
    SceneDescription bent = SampleScene();
    bent.layers[0].bandCountField          = 40;
    bent.layers[1].layoutBlock.cutStream   = 5;
    bent.layers[2].lineScrollBlock.sizeField = 0x7FFFFFFF;
    bent.layers[3].layoutBlock.corruptStream = true;
    bent.classes[2].attributeCountField    = 30;
    seeds.Add("bent-counts", MakeScene(bent));

    SceneDescription lengths = SampleScene();
    lengths.layers[0].lineScrollBlock.lengthField = 0xFFFFFFFF;
    lengths.layerCountField                       = 200;
    seeds.Add("bent-lengths", MakeScene(lengths));

    SceneDescription bare;
    seeds.Add("bare", MakeScene(bare));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ResetSceneGame();
    WriteGameFile(FUZZ_SCENE_FILE, data, size);
    LoadAndRunScene(true);

    // The layers seen from far along them, from before their start, and from positions whose parallax
    // products leave 32 bits.
    const Vector2 positions[] = { { 5000, 1200 }, { -300000, -70000 }, { 0x3FFFFFFF, 0x7FFFFFF0 } };
    for (const Vector2 &position : positions) DrawSceneFrom(position);
}
