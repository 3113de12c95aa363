// make-tiny-game: writes the tiny game's Data folder from the readable sources beside it.
//   make-tiny-game SOURCE_DIR GAME_DIR
// Field.txt gives the tile layer and the hero's place; Hero.txt the hero's picture. The tiles are
// drawn here in code and the step sound is synthesised, so that every file of the game comes from
// this folder.
#include "AnimationWriter.hpp"
#include "FileWriter.hpp"
#include "GameConfigWriter.hpp"
#include "GifWriter.hpp"
#include "SceneWriter.hpp"
#include "StageConfigWriter.hpp"
#include "TileConfigWriter.hpp"
#include "WavWriter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// One palette for the whole game: the game configuration puts it in bank 0, and every image file
// carries it. Index 0 is transparent in sprites.
const std::vector<uint32_t> palette = { 0x000000, 0x68A8F0, 0xF0F0F8, 0x48B848, 0x8A5A2A, 0x6A4420,
                                        0x101010, 0xF8C890, 0xD83838, 0x503010 };
enum { CLEAR, SKY, CLOUD, GRASS, DIRT, DIRT_DARK, BLACK, SKIN, BODY, HAIR };

// The tiles, in tileset order; a layer row names them by these characters.
const char tileChars[] = " scgd";

std::vector<std::string> ReadLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

bool Fail(const std::string &message)
{
    fprintf(stderr, "make-tiny-game: %s\n", message.c_str());
    return false;
}

bool Write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    return WriteBytesToFile(path, bytes) || Fail("cannot write " + path);
}

// 16 pixels wide, one 16x16 tile under the other (tile t at y = 16 t).
std::vector<uint8_t> DrawTileset()
{
    const int32_t count = (int32_t)strlen(tileChars);
    std::vector<uint8_t> pixels((size_t)16 * 16 * count, CLEAR);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            auto at = [&](int32_t tile) -> uint8_t & { return pixels[(size_t)(tile * 16 + y) * 16 + x]; };
            at(1)      = SKY;
            int32_t dx = x - 8, dy = y - 8;
            at(2)      = dx * dx + 3 * dy * dy < 48 ? CLOUD : SKY;
            at(3)      = y < 5 ? GRASS : DIRT;
            at(4)      = (x * 5 + y * 3) % 7 == 0 ? DIRT_DARK : DIRT;
        }
    return MakeGif(16, 16 * count, palette, pixels);
}

// Hero.txt: rows of one character per pixel, all as wide as the first.
bool DrawHero(const std::string &path, int32_t *width, int32_t *height, std::vector<uint8_t> *gif)
{
    const char legend[] = ".?????ksbh"; // by palette index; '?' marks colours the hero does not use
    std::vector<std::string> rows = ReadLines(path);
    if (rows.empty())
        return Fail("cannot read " + path);
    *width  = (int32_t)rows[0].size();
    *height = (int32_t)rows.size();
    std::vector<uint8_t> pixels;
    for (const std::string &row : rows) {
        if ((int32_t)row.size() != *width)
            return Fail(path + ": every row must be " + std::to_string(*width) + " pixels wide");
        for (char c : row) {
            const char *at = c == '?' ? nullptr : strchr(legend, c);
            if (!at || !c)
                return Fail(path + ": unknown pixel '" + std::string(1, c) + "'");
            pixels.push_back((uint8_t)(at - legend));
        }
    }
    *gif = MakeGif(*width, *height, palette, pixels);
    return true;
}

// A short falling square-wave blip.
std::vector<uint8_t> StepSound()
{
    const int32_t rate = 44100, count = rate / 10;
    std::vector<int16_t> samples(count);
    double phase = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        double t = (double)i / rate;
        phase += (660.0 - 2000.0 * t) / rate;
        samples[i] = (int16_t)((1.0 - t * 10.0) * (phase - std::floor(phase) < 0.5 ? 0.2 : -0.2) * 32767.0);
    }
    return MakeWav16(samples);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make-tiny-game SOURCE_DIR GAME_DIR\n");
        return 2;
    }
    const std::string source = argv[1], data = std::string(argv[2]) + "/Data";

    // The game: its names, one scene list category with the one scene, the sound, the palette.
    GameConfigDescription config;
    config.title    = "Tiny Game";
    config.subtitle = "A newcomer's first game";
    config.version  = "1.0";
    GameConfigCategory category;
    category.name   = "Main";
    category.scenes = { { "Field", "Field", "1", 1 } };
    config.categories   = { category };
    config.soundEffects = { { "Tiny/Step.wav", 1 } };
    config.rowMasks[0]  = 0xFFFF;
    for (size_t c = 0; c < palette.size(); ++c) config.colours[0][c] = palette[c];
    if (!Write(data + "/Game/GameConfig.bin", MakeGameConfig(config)))
        return 1;

    // The scene folder: the classes it uses, the tiles (no collision), the tileset, the scene.
    StageConfigDescription stage;
    stage.loadGlobalObjects = 0;
    stage.objects           = { "Hero" };
    auto tiles              = std::make_unique<TileConfigDescription>();
    const std::string folder = data + "/Stages/Field";
    if (!Write(folder + "/StageConfig.bin", MakeStageConfig(stage)) || !Write(folder + "/TileConfig.bin", MakeTileConfig(*tiles))
        || !Write(folder + "/16x16Tiles.gif", DrawTileset()))
        return 1;

    SceneLayer layer;
    layer.name = "Ground";
    SceneClass hero;
    hero.name = "Hero";
    std::vector<std::string> lines = ReadLines(source + "/Field.txt");
    for (size_t l = 0; l < lines.size(); ++l) {
        if (lines[l] == "layer") {
            std::vector<std::string> rows;
            while (++l < lines.size() && lines[l] != "end") rows.push_back(lines[l]);
            layer.xsize = rows.empty() ? 0 : (uint16_t)rows[0].size();
            layer.ysize = (uint16_t)rows.size();
            for (const std::string &row : rows)
                for (size_t x = 0; x < layer.xsize; ++x) {
                    const char *at = x < row.size() && row[x] != ' ' ? strchr(tileChars, row[x]) : nullptr;
                    if (x < row.size() && row[x] != ' ' && !at)
                        return Fail("Field.txt: unknown tile '" + std::string(1, row[x]) + "'"), 1;
                    layer.layout.push_back(at ? (uint16_t)(at - tileChars) : 0xFFFF); // 0xFFFF: no tile
                }
        }
        else if (lines[l].rfind("hero ", 0) == 0) {
            int32_t x = 0, y = 0;
            if (sscanf(lines[l].c_str(), "hero %d %d", &x, &y) != 2)
                return Fail("Field.txt: hero X Y"), 1;
            hero.entities.push_back({ (uint16_t)hero.entities.size(), x << 16, y << 16, {} });
        }
        else
            return Fail("Field.txt: unknown line '" + lines[l] + "'"), 1;
    }
    if (!layer.xsize)
        return Fail("Field.txt holds no layer"), 1;
    layer.lineScroll.assign((size_t)std::max(layer.xsize, layer.ysize) * 16, 0);
    layer.bands = { {} };
    SceneDescription scene;
    scene.layers  = { layer };
    scene.classes = { hero };
    if (!Write(folder + "/Scene1.bin", MakeScene(scene)))
        return 1;

    // The hero's sheet and its one animation of one frame, centred on the entity's position.
    int32_t width = 0, height = 0;
    std::vector<uint8_t> sheet;
    if (!DrawHero(source + "/Hero.txt", &width, &height, &sheet) || !Write(data + "/Sprites/Tiny/Hero.gif", sheet))
        return 1;
    SpriteFrameSource frame;
    frame.width = (int16_t)width, frame.height = (int16_t)height, frame.duration = 1;
    frame.pivotX = (int16_t)-(width / 2), frame.pivotY = (int16_t)-(height / 2);
    SpriteAnimationFileSource animation;
    animation.sheets     = { "Tiny/Hero.gif" };
    animation.animations = { { "Stand", 0, 0, 0, { frame } } };
    std::string error;
    if (!WriteSpriteAnimationFile(data + "/Sprites/Tiny/Hero.bin", animation, &error))
        return Fail(error), 1;

    if (!Write(data + "/SoundFX/Tiny/Step.wav", StepSound()))
        return 1;
    printf("make-tiny-game: wrote %s\n", data.c_str());
    return 0;
}
