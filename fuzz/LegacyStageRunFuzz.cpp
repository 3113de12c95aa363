// Script text or bytecode through a real stage load and a few frames of every stage state, in both
// generations. Byte 0 of the input picks the generation (bit 0: v3 when clear, v4 when set) and what
// the rest is (bit 1: script text when clear, the stage's bytecode file when set). The stage is valid
// otherwise: a game-wide object "Hud" and the stage's "Ring Box" run a sample script, the stage's
// "Fuzz" runs the input (its script text, or its entry points in the bytecode file), and the act
// places a few of each over two layers. Each input is loaded afresh and then runs the frames of its
// generation's plan (v3Frames, v4Frames): running (Start pressed on one), paused (C pressed on one),
// v4's frozen and two-screen states, and each single-step state, with the state set before each frame
// as the debugger sets it.
// Seeds are the compiler fixtures and the sample script, as text and as bytecode.
#include "FuzzLegacy.hpp"
#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"
#include "ScriptBytecodeWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"

#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace ZelkFuzz;

namespace
{

// Instructions an event may run here, enough for every seed, and those all the events of an input
// may run together: a script that never ends, in however many objects, costs an input little. A
// frame 64 pixels wide keeps the cost of an instruction that fills it small too.
#define FUZZ_STAGE_EVENT_BUDGET       (100)
#define FUZZ_STAGE_INPUT_INSTRUCTIONS (50000)
#define FUZZ_STAGE_FRAME_WIDTH        (64)

enum InputForms { FORM_TEXT = 0, FORM_BYTECODE = 1 };

// Scene (generation - 3) * 2 + form of the list: the folder of that generation and form.
const char *const folders[4] = { "V3Text", "V3Code", "V4Text", "V4Code" };

std::string BytecodePath(int32 generation, const char *folder)
{
    return std::string(generation == 3 ? "Data/Scripts/Bytecode/" : "Bytecode/") + folder + ".bin";
}
std::string StagePath(const char *folder, const char *file) { return std::string("Data/Stages/") + folder + "/" + file; }
// The sample script of each generation, below Data/Scripts/.
std::string SamplePath(int32 generation) { return generation == 3 ? "Sample3.txt" : "Sample4.txt"; }

Bytes GameConfig(int32 generation)
{
    LegacyGameConfigDescription config;
    config.generation = generation;
    config.title      = "Fuzz";
    config.objects    = { { "Hud", SamplePath(generation) } };
    return MakeLegacyGameConfig(config);
}

// The stage folder of one generation: its objects, an act of 4 x 2 chunks with entities of the
// three types, two background layers, chunks of solid tiles and their collision masks.
void WriteStage(int32 generation, const char *folder)
{
    LegacyStageConfigDescription config;
    config.generation        = generation;
    config.loadGlobalScripts = 1;
    config.objects           = { { "Fuzz", "Fuzz.txt" }, { "Ring Box", SamplePath(generation) } };
    config.soundEffects      = { { "Jump", "Jump.wav" } };
    WriteGameFile(StagePath(folder, "StageConfig.bin").c_str(), MakeLegacyStageConfig(config));

    LegacyActDescription act;
    act.generation      = generation;
    act.title           = "First Zone-Run";
    act.width           = 4;
    act.height          = 2;
    act.layout          = { 0, 0, 0, 0, 1, 1, 1, 1 };
    act.activeLayers[1] = 1; // the background layer over the act's
    act.typeNames       = { "Fuzz", "Ring Box" };
    const uint8_t types[6] = { 1, 2, 2, 2, 3, 2 };
    for (int32 e = 0; e < 6; ++e) {
        LegacyActEntity entity;
        entity.type          = types[e];
        entity.propertyValue = (uint8_t)e;
        const int32 x = 8 + e * 12, y = 96 + (e % 2) * 16;
        entity.xpos = generation == 3 ? x : x << 16;
        entity.ypos = generation == 3 ? y : y << 16;
        // v4: the first with no attributes, the others with all of them: a state, a direction, a
        // draw order and a priority that keeps them active on screen, always, while paused, in x only
        // and in the small window.
        static const uint8_t priorities[6] = { 0, 0, 1, 2, 3, 6 };
        const int32 attributes[15] = { e, e % 2, 0x200, e * 32, e % 7, priorities[e], 0xFF, 0, 0x10, 0, e % 3, e, -e, e * 1000, 0x10000 };
        entity.mask = e ? 0x7FFF : 0;
        memcpy(entity.attributes, attributes, sizeof(attributes));
        act.entities.push_back(entity);
    }
    WriteGameFile(StagePath(folder, "Act1.bin").c_str(), MakeLegacyAct(act));

    LegacyBackgroundDescription backgrounds;
    backgrounds.generation = generation;
    backgrounds.hParallax  = { { 0x80, 1, 0 }, { 0x100, 0, 1 } };
    backgrounds.vParallax  = { { 0x40, 2, 0 } };
    backgrounds.layers.resize(1);
    LegacyBackgroundLayer &layer = backgrounds.layers[0];
    layer.xsize = 2;
    layer.ysize = 1;
    layer.type  = 1;
    for (int32 line = 0; line < 128; ++line) layer.lineScroll.push_back((uint8_t)(line / 64));
    layer.chunks = { 1, 2 };
    Bytes bytes;
    MakeLegacyBackgrounds(backgrounds, &bytes, nullptr);
    WriteGameFile(StagePath(folder, "Backgrounds.bin").c_str(), bytes);

    std::vector<LegacyChunkTile> tiles(3 * 64);
    for (int32 t = 64; t < 3 * 64; ++t) tiles[t] = { (uint16_t)(1 + t % 3), (uint8_t)(t % 4), (uint8_t)(t % 2), { 0, 1 } };
    WriteGameFile(StagePath(folder, "128x128Tiles.bin").c_str(), MakeLegacyChunks(tiles));
    std::vector<LegacyCollisionRecord> masks(8);
    for (size_t m = 0; m < masks.size(); ++m) {
        masks[m].angles = (uint32_t)(m * 0x10203040u);
        masks[m].solid  = 0xFFFF;
        for (int32 c = 0; c < 16; ++c) masks[m].heights[c] = (uint8_t)(m == 4 ? c / 2 : 0);
    }
    WriteGameFile(StagePath(folder, "CollisionMasks.bin").c_str(), MakeLegacyCollisionMasks(masks));
    WriteGameFile(StagePath(folder, "16x16Tiles.gif").c_str(), MakeGif(16, 64, Colours(256), Noise(16 * 64, 7)));
}

// One frame of the run: the stage state set before it (-1: as the last frame left it), the buttons
// pressed, whether the debugger asks for a single step, and the screens the video settings name.
struct FramePlan {
    int32 state;
    bool start;
    bool c;
    bool step;
    int32 screens;
};
const FramePlan v3Frames[] = {
    { 0, false, false, false, 1 },  { 1, false, false, false, 1 }, { -1, false, false, false, 1 }, { 1, true, false, false, 1 },
    { 2, false, false, false, 1 },  { 2, false, true, false, 1 },  { 9, false, false, true, 1 },   { 9, false, false, false, 1 },
    { 10, false, false, true, 1 },  { 1, false, false, false, 1 },
};
const FramePlan v4Frames[] = {
    { 0, false, false, false, 1 },  { 1, false, false, false, 1 }, { -1, false, false, false, 1 }, { 1, true, false, false, 1 },
    { 2, false, false, false, 2 },  { 3, false, false, false, 1 }, { 3, false, false, false, 1 },  { 4, false, false, false, 2 },
    { 4, false, false, false, 2 },  { 9, false, false, true, 1 },  { 10, false, false, true, 1 },  { 11, false, false, true, 1 },
    { 12, false, false, true, 2 },  { 1, false, false, false, 1 },
};

const FramePlan *currentFrame = nullptr;

// The input pass of the stage loop: the frame's presses on the combined slot and on the first player's.
void PressFrameButtons()
{
    memset(controller, 0, sizeof(controller));
    for (int32 c = 0; c < 2; ++c) {
        controller[c].start.press   = currentFrame->start;
        controller[c].buttonC.press = currentFrame->c;
    }
    Legacy::anyPress = currentFrame->start || currentFrame->c;
}

int32 loadedConfig = 0; // the generation GameConfig.bin is written for

void UseGameConfig(int32 generation)
{
    if (loadedConfig == generation)
        return;
    WriteGameFile("Data/Game/GameConfig.bin", GameConfig(generation));
    loadedConfig = generation;
}

// The bytecode file of the fixture group's types for the stage, after the game-wide object's code.
Bytes StageBytecode(const ScriptFixtureGroup &group)
{
    const int32 g = group.generation;
    if (g == 3)
        Legacy::v3::ClearScriptData();
    else
        Legacy::v4::ClearScriptData();
    if (!CompileScriptText(g, SamplePath(g), SampleScript(g), 1))
        return {};
    StoreBytecodeRange range;
    range.codeStart = g == 3 ? Legacy::v3::state.scriptStore.scriptCodePos : Legacy::v4::state.scriptStore.scriptCodePos;
    range.jumpStart = g == 3 ? Legacy::v3::state.scriptStore.jumpTablePos : Legacy::v4::state.scriptStore.jumpTablePos;
    range.firstType = 2;
    int32 type      = 2;
    for (const std::string &file : group.files) {
        if (!CompileScriptText(g, "Fixtures/" + file, ScriptFixtureText(g, file), type++))
            return {};
    }
    range.typeCount = type - 2;
    return MakeStoreBytecode(g, range);
}

// The script with each number that stands alone (not part of a name), with its sign, replaced.
std::string ReplaceNumbers(const std::string &text, const char *number)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const bool inName = i > 0 && (isalnum((uint8_t)text[i - 1]) || text[i - 1] == '_' || text[i - 1] == '.');
        const bool sign   = text[i] == '-' && i + 1 < text.size() && isdigit((uint8_t)text[i + 1]) && !inName;
        if ((isdigit((uint8_t)text[i]) && !inName) || sign) {
            // Decimal digits, or 0x, 0b, 0o and their digits; not a name that opens with a digit.
            size_t end = i + sign;
            while (end < text.size() && isalnum((uint8_t)text[end])) ++end;
            const std::string word = text.substr(i + sign, end - i - sign);
            const bool prefixed    = word.size() > 2 && word[0] == '0' && strchr("xXbBoO", word[1])
                                  && std::all_of(word.begin() + 2, word.end(), [](char c) { return isxdigit((uint8_t)c) != 0; });
            const bool decimal = std::all_of(word.begin(), word.end(), [](char c) { return isdigit((uint8_t)c) != 0; });
            if ((prefixed || decimal) && (end >= text.size() || text[end] != '.')) {
                out += number;
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

} // namespace

void ZelkFuzz::SetUpTarget()
{
    SetUpLegacyGame(3, FUZZ_STAGE_FRAME_WIDTH);
    SetScreenSize(1, FUZZ_STAGE_FRAME_WIDTH, 240);
    NameFixtureWords();
    for (int32 s = 0; s < 4; ++s) {
        snprintf(sceneInfo.listData[s].folder, sizeof(sceneInfo.listData[s].folder), "%s", folders[s]);
        strcpy(sceneInfo.listData[s].id, "1");
        WriteStage(3 + s / 2, folders[s]);
    }
    for (int32 g : { 3, 4 }) {
        const std::string sample = SampleScript(g);
        WriteGameFile(("Data/Scripts/" + SamplePath(g)).c_str(), (const uint8_t *)sample.data(), sample.size());
    }
    std::vector<uint32_t> colours = Colours(256);
    WriteGameFile("Data/Palettes/MasterPalette.act", MakeLegacyPalette(colours));
    Legacy::v3::state.stageLoopSteps.processInput = PressFrameButtons;
    Legacy::v4::state.stageLoopSteps.processInput = PressFrameButtons;
    SaveLegacyState();
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    SetUpLegacyGame(3, FUZZ_STAGE_FRAME_WIDTH);
    NameFixtureWords();
    for (const ScriptFixtureGroup &group : ScriptFixtureGroups()) {
        const std::string name = "v" + std::to_string(group.generation) + "-" + group.files.back().substr(0, group.files.back().size() - 4);
        // Text: the group's files as one script.
        Bytes text = { (uint8_t)((group.generation - 3) | FORM_TEXT << 1) };
        for (const std::string &file : group.files) {
            const std::string t = ScriptFixtureText(group.generation, file);
            text.insert(text.end(), t.begin(), t.end());
        }
        seeds.Add(name + "-text", text);
        const Bytes code = StageBytecode(group);
        if (code.empty()) {
            fprintf(stderr, "the fixture %s of v%d does not compile: %s\n", name.c_str(), group.generation, Legacy::scriptErrorMessage);
            seeds.failed = true;
            continue;
        }
        Bytes bytecode = { (uint8_t)((group.generation - 3) | FORM_BYTECODE << 1) };
        bytecode.insert(bytecode.end(), code.begin(), code.end());
        seeds.Add(name + "-bytecode", bytecode);
    }
    for (int32 g : { 3, 4 }) {
        const std::string sample = SampleScript(g);
        // The sample, and the sample with every number at an end of int32.
        for (const char *number : { "", "2147483647", "-2147483648" }) {
            Bytes text = { (uint8_t)((g - 3) | FORM_TEXT << 1) };
            const std::string bent = *number ? ReplaceNumbers(sample, number) : sample;
            text.insert(text.end(), bent.begin(), bent.end());
            seeds.Add("v" + std::to_string(g) + "-sample-text" + (*number ? std::string("-") + (number[0] == '-' ? "int32-min" : "int32-max") : ""), text);
        }
    }
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    if (!size)
        return;
    const int32 generation = 3 + (data[0] & 1);
    const int32 form       = (data[0] >> 1) & 1;
    const int32 scene      = (generation - 3) * 2 + form;
    if (form == FORM_TEXT)
        WriteGameFile("Data/Scripts/Fuzz.txt", data + 1, size - 1);
    else
        WriteGameFile(BytecodePath(generation, folders[scene]).c_str(), data + 1, size - 1);
    UseGameConfig(generation);

    RestoreLegacyState();
    SetLegacyPlatformWords(generation);
    SetEventAllowance(FUZZ_STAGE_EVENT_BUDGET, FUZZ_STAGE_INPUT_INSTRUCTIONS);
    sceneInfo.listPos        = (uint16)scene;
    sceneInfo.activeCategory = 1;
    Legacy::gameMode         = 1;
    Legacy::modObjCount      = 0;
    Legacy::globalSFXCount   = 0;
    Legacy::stageSFXCount    = 0;

    const FramePlan *frames = generation == 3 ? v3Frames : v4Frames;
    const size_t count      = generation == 3 ? sizeof(v3Frames) / sizeof(v3Frames[0]) : sizeof(v4Frames) / sizeof(v4Frames[0]);
    for (size_t f = 0; f < count; ++f) {
        currentFrame = &frames[f];
        if (frames[f].state >= 0)
            Legacy::stageMode = frames[f].state;
        if (frames[f].start)
            Legacy::pauseEnabled = 1;
        engine.frameStep          = frames[f].step;
        videoSettings.screenCount = frames[f].screens;
        if (generation == 3)
            Legacy::v3::ProcessStage();
        else
            Legacy::v4::ProcessStage();
    }
    SetEventAllowance(0, 0);
}
