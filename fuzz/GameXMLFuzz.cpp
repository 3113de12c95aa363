// A mod's Game.xml: the title, the global objects and sound effects it adds, the categories and scenes
// it inserts into the scene list of GameConfig.bin, and its palette colours in both forms; then the
// scene the configuration selects is loaded, which runs the palette pass again.
#include "FuzzScene.hpp"
#include "GameConfigWriter.hpp"
#include "WavWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/ModAPI.hpp"

using namespace ZelkFuzz;

namespace
{

Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Builds the mod by hand instead of scanning a folder, so the only files it offers are the two
// mapped here. The keys are lower-case game paths and the values are real paths with their own
// case. RunInput writes the first file for each input and SetUpTarget writes the second once.
ModInfo FuzzMod()
{
    ModInfo mod;
    mod.id     = "Fuzz";
    mod.folder = "Fuzz";
    mod.path   = UserFolder() + "mods/Fuzz";
    mod.active = true;
    mod.fileMap["data/game/game.xml"]             = mod.path + "/Data/Game/Game.xml";
    mod.fileMap["data/soundfx/fuzz/beep.wav"]     = mod.path + "/Data/SoundFX/Fuzz/Beep.wav";
    return mod;
}

} // namespace

void ZelkFuzz::SetUpTarget()
{
    SetUpSceneGame();
    engine.version = 5;
    GameConfigDescription config;
    config.title         = "Fuzz Game";
    // Categories count from zero, so 1 is Zone, whose scene lies in the folder SetUpSceneGame
    // fills; nothing is written for Title.
    config.startCategory = 1;
    config.globalObjects = { "Player" };
    config.categories    = { { "Menu", { { "Title", "Title", "1", 1 } } }, { "Zone", { { "Act1", FUZZ_SCENE_FOLDER, "1", 0 } } } };
    WriteGameFile("Data/Game/GameConfig.bin", MakeGameConfig(config));
    WriteGameFile("mods/Fuzz/Data/SoundFX/Fuzz/Beep.wav", MakeWav16({ 1, 200, -300, 4000 }));
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    // Well-formed XML with awkward contents: an object and a stage without attributes, a class and
    // a sound that do not exist, and a colour at bank 9, index 300. The colour list has nine
    // entries starting at index 250, while only six places remain up to 255.
    seeds.Add("every-element",
              Text("<game>\n  <title name=\"Fuzzed Title\"/>\n"
                   "  <objects><object name=\"Ring\"/><object name=\"NoSuchClass\"/><object/></objects>\n"
                   "  <sounds><soundfx path=\"Fuzz/Beep.wav\" maxConcurrentPlays=\"2\"/><soundfx path=\"Missing.wav\"/></sounds>\n"
                   "  <category name=\"Zone\"><stage name=\"Act2\" folder=\"" FUZZ_SCENE_FOLDER "\" id=\"1\" highlight=\"1\"/></category>\n"
                   "  <category name=\"Bonus\"><stage name=\"B1\" folder=\"Bonus\" id=\"2\"/><stage/></category>\n"
                   "  <palette>\n"
                   "    <color bank=\"0\" index=\"32\" r=\"255\" g=\"0x40\" b=\"-1\"/>\n"
                   "    <color bank=\"9\" index=\"300\" r=\"1\"/>\n"
                   "    <colors bank=\"1\" start=\"250\">#FF0000 #00ff00 (1,2,3) (10 20 30) 0000FF (123) (12) zz #12</colors>\n"
                   "  </palette>\n</game>\n"));
    // Entries touch each other without spaces, and the brackets mix commas and blanks as
    // separators.
    seeds.Add("palette-only", Text("<game><palette><colors bank=\"2\" start=\"0\">"
                                   "#102030#405060(7,8,9)(1,2 3)(4 ,5)</colors></palette></game>"));
    // Forty categories of nine stages make 360 scenes, all naming the same folder.
    std::string many = "<game>";
    for (int32 c = 0; c < 40; ++c) {
        many += "<category name=\"C" + std::to_string(c) + "\">";
        for (int32 s = 0; s < 9; ++s) many += "<stage name=\"S" + std::to_string(s) + "\" folder=\"" FUZZ_SCENE_FOLDER "\" id=\"1\"/>";
        many += "</category>";
    }
    seeds.Add("many-scenes", Text(many + "</game>"));
    seeds.Add("not-xml", Text("<game><title name=\"open"));
    seeds.Add("other-root", Text("<config><title name=\"x\"/></config>"));
    // The title sits inside an unknown element, so the result depends on whether the loader looks
    // below elements it does not recognise.
    seeds.Add("unknown-elements", Text("<game><unknown a=\"1\"><title name=\"inner\"/></unknown><!-- c --><![CDATA[x]]></game>"));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ResetToStartUp();
    // ResetToStartUp does not touch the mod list. Assigning a single entry leaves exactly one mod,
    // even if an earlier list was still there.
    modList.assign(1, FuzzMod());
    modSettings = ModSettings{};

    WriteGameFile("mods/Fuzz/Data/Game/Game.xml", data, size);
    LoadGameConfig();
    LoadAndRunScene(false);
    // Cleared only after the scene has run, because loading the scene applies the mod's palette a
    // second time and needs the mod in the list.
    modList.clear();
}
