// make-tiny-v4: writes the tiny v4 game's Data folder from the readable sources of this example.
//   make-tiny-v4 SOURCE_DIR GAME_DIR
// SOURCE_DIR/data/Art.txt gives the colours, the tiles and the sprite sheets; SOURCE_DIR/Stages/
// one map a stage; SOURCE_DIR/Scripts/ the object scripts, copied as text. The game configuration
// is the table below, the animation file and the sounds are made here in code.
#include "FileWriter.hpp"
#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"
#include "WavWriter.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

typedef std::vector<uint8_t> Bytes;

// The game: its object types (type 1, 2, ... in order, scripts below Data/Scripts/), sound effects
// and stages.
const char *const title = "Tiny V4";
const char *const objects[][2] = { { "Director", "Tiny/Director.txt" }, { "Title", "Tiny/Title.txt" }, { "Player", "Tiny/Player.txt" },
                                   { "Coin", "Tiny/Coin.txt" } };
const char *const sounds[]     = { "Jump", "Coin" };
const struct {
    int32_t list; // 0 Presentation, 1 Regular
    const char *folder, *name;
} stages[] = { { 0, "Title", "Title" }, { 1, "Field", "Field" } };

bool Fail(const std::string &message)
{
    fprintf(stderr, "make-tiny-v4: %s\n", message.c_str());
    return false;
}

bool Put(const std::string &path, const Bytes &bytes) { return WriteBytesToFile(path, bytes) || Fail("cannot write " + path); }

// The lines of a source file without comments ("#" to the end of a line) and trailing blanks.
bool ReadLines(const std::string &path, std::vector<std::string> *lines)
{
    std::ifstream file(path);
    if (!file)
        return Fail("cannot read " + path);
    for (std::string line; std::getline(file, line);) {
        line = line.substr(0, line.find('#'));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        lines->push_back(line);
    }
    return true;
}

std::vector<std::string> Words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// ---- Art.txt ----

struct Picture {
    int32_t width = 0, height = 0;
    Bytes pixels; // palette entries, 0 transparent
};

struct Art {
    std::map<char, uint8_t> colours; // character -> palette entry 1, 2, ...
    std::vector<uint32_t> rgb;       // entry 1 first
    std::vector<Picture> tiles;
    std::vector<bool> solid;
    std::map<char, uint16_t> tileIndex; // character -> tile; tile 0 is the blank space
    std::vector<std::pair<std::string, std::vector<Picture>>> sheets;
};

// The rows up to "end" after line `at` as a picture of `width` x `height`, each pixel `scale` x `scale`.
bool ReadPicture(const std::vector<std::string> &lines, size_t *at, const Art &art, int32_t width, int32_t height, int32_t scale, Picture *picture)
{
    picture->width  = width * scale;
    picture->height = height * scale;
    picture->pixels.assign((size_t)picture->width * picture->height, 0);
    for (int32_t y = 0;; ++y) {
        if (++*at >= lines.size())
            return Fail("Art.txt: a picture has no \"end\"");
        const std::string &row = lines[*at];
        if (row == "end")
            return true;
        if (y >= height || (int32_t)row.size() > width)
            return Fail("Art.txt: a picture is larger than its size, at \"" + row + "\"");
        for (int32_t x = 0; x < (int32_t)row.size(); ++x) {
            if (row[x] == '.')
                continue;
            auto colour = art.colours.find(row[x]);
            if (colour == art.colours.end())
                return Fail(std::string("Art.txt: no colour ") + row[x]);
            for (int32_t j = 0; j < scale; ++j)
                for (int32_t i = 0; i < scale; ++i) picture->pixels[(size_t)(y * scale + j) * picture->width + x * scale + i] = colour->second;
        }
    }
}

bool ReadArt(const std::string &path, Art *art)
{
    std::vector<std::string> lines;
    if (!ReadLines(path, &lines))
        return false;
    art->tiles.push_back(Picture{ 16, 16, Bytes(256, 0) });
    art->solid.push_back(false);
    for (size_t at = 0; at < lines.size(); ++at) {
        std::vector<std::string> w = Words(lines[at]);
        if (w.empty())
            continue;
        if (w[0] == "colour" && w.size() >= 3 && w[1].size() == 1) {
            art->rgb.push_back((uint32_t)strtoul(w[2].c_str(), nullptr, 16));
            art->colours[w[1][0]] = (uint8_t)art->rgb.size();
        }
        else if (w[0] == "tile" && w.size() == 3 && w[1].size() == 1) {
            Picture tile;
            if (!ReadPicture(lines, &at, *art, 16, 16, 1, &tile))
                return false;
            art->tileIndex[w[1][0]] = (uint16_t)art->tiles.size();
            art->tiles.push_back(tile);
            art->solid.push_back(w[2] == "solid");
        }
        else if (w[0] == "sheet" && w.size() == 2) {
            art->sheets.push_back({ w[1], {} });
        }
        else if (w[0] == "frame" && (w.size() == 3 || w.size() == 4) && !art->sheets.empty()) {
            Picture frame;
            if (!ReadPicture(lines, &at, *art, atoi(w[1].c_str()), atoi(w[2].c_str()), w.size() == 4 ? atoi(w[3].c_str()) : 1, &frame))
                return false;
            art->sheets.back().second.push_back(frame);
        }
        else {
            return Fail("Art.txt: cannot read \"" + lines[at] + "\"");
        }
    }
    if (art->rgb.size() > 95)
        return Fail("Art.txt: at most 95 colours");
    return true;
}

// Sprites take the active palette's entries 1-95, which the game configuration sets; the tile sheet
// fills entries 128-255 from its own palette, so its pixels are the same colours moved up by 128.
std::vector<uint32_t> Palette(const Art &art, int32_t first)
{
    std::vector<uint32_t> palette(256, 0);
    for (size_t c = 0; c < art.rgb.size(); ++c) palette[first + 1 + c] = art.rgb[c];
    return palette;
}

// A sheet's frames side by side, as a GIF.
Bytes SheetGif(const Art &art, const std::vector<Picture> &frames)
{
    int32_t width = 0, height = 0;
    for (const Picture &f : frames) width += f.width, height = f.height > height ? f.height : height;
    Bytes pixels((size_t)width * height, 0);
    int32_t left = 0;
    for (const Picture &f : frames) {
        for (int32_t y = 0; y < f.height; ++y)
            for (int32_t x = 0; x < f.width; ++x) pixels[(size_t)y * width + left + x] = f.pixels[(size_t)y * f.width + x];
        left += f.width;
    }
    return MakeGif(width, height, Palette(art, 0), pixels);
}

// The tile sheet (16 pixels wide, tile t at rows 16t-16t+15) and each tile's collision in both
// planes: a solid tile is a full block, its floor flat, its walls and roof facing straight out.
Bytes TileSheetGif(const Art &art)
{
    Bytes pixels;
    for (const Picture &tile : art.tiles)
        for (uint8_t p : tile.pixels) pixels.push_back(p ? (uint8_t)(p + 128) : 0);
    return MakeGif(16, 16 * (int32_t)art.tiles.size(), Palette(art, 128), pixels);
}

std::vector<LegacyCollisionRecord> CollisionMasks(const Art &art)
{
    std::vector<LegacyCollisionRecord> masks;
    for (bool solid : art.solid) {
        LegacyCollisionRecord mask;
        if (solid) {
            mask.solid  = 0xFFFF;
            mask.angles = 0x00 | 0xC0 << 8 | 0x40 << 16 | (uint32_t)0x80 << 24;
        }
        masks.push_back(mask);
        masks.push_back(mask);
    }
    return masks;
}

// ---- the stages ----

// One stage's map, cut into 128 x 128 chunks appended to `chunks`, and its act file.
bool BuildStage(const std::string &path, const Art &art, std::vector<LegacyChunkTile> *chunks, LegacyActDescription *act)
{
    std::vector<std::string> lines, map;
    if (!ReadLines(path, &lines))
        return false;
    act->generation = 4;
    for (size_t at = 0; at < lines.size(); ++at) {
        std::vector<std::string> w = Words(lines[at]);
        if (w.empty())
            continue;
        if (w[0] == "title" && w.size() >= 2) {
            act->title = lines[at].substr(6);
        }
        else if (w[0] == "map") {
            while (++at < lines.size() && lines[at] != "end") map.push_back(lines[at]);
        }
        else if (w[0] == "object" && w.size() == 4) {
            LegacyActEntity entity;
            for (size_t t = 0; t < sizeof(objects) / sizeof(objects[0]); ++t)
                if (w[1] == objects[t][0])
                    entity.type = (uint8_t)(t + 1);
            if (!entity.type)
                return Fail(path + ": no object type " + w[1]);
            entity.xpos = atoi(w[2].c_str()) << 16;
            entity.ypos = atoi(w[3].c_str()) << 16;
            act->entities.push_back(entity);
        }
        else {
            return Fail(path + ": cannot read \"" + lines[at] + "\"");
        }
    }
    size_t columns = 0;
    for (const std::string &row : map) columns = row.size() > columns ? row.size() : columns;
    act->width  = (uint8_t)((columns + 7) / 8);
    act->height = (uint8_t)((map.size() + 7) / 8);
    if (!act->width || !act->height)
        return Fail(path + ": the map is empty");
    // The foreground on the low plane, objects in front of it.
    const uint8_t layers[4] = { 9, 0, 9, 9 };
    memcpy(act->activeLayers, layers, sizeof(layers));
    act->midPoint = 3;
    for (int32_t cy = 0; cy < act->height; ++cy) {
        for (int32_t cx = 0; cx < act->width; ++cx) {
            act->layout.push_back((uint16_t)(chunks->size() / 64));
            for (int32_t t = 0; t < 64; ++t) {
                size_t x = cx * 8 + t % 8, y = cy * 8 + t / 8;
                char c = y < map.size() && x < map[y].size() ? map[y][x] : 's';
                auto tile = art.tileIndex.find(c);
                if (tile == art.tileIndex.end())
                    return Fail(path + ": no tile " + std::string(1, c));
                LegacyChunkTile chunkTile;
                chunkTile.tileIndex    = tile->second;
                chunkTile.collision[0] = chunkTile.collision[1] = art.solid[tile->second] ? 0 : 3;
                chunks->push_back(chunkTile);
            }
        }
    }
    return chunks->size() / 64 <= 512 || Fail("the stages need more than the 512 chunks a chunk file holds");
}

// ---- the rest ----

// The player's animation file: stand, run (two steps) and jump, on one hitbox set whose boxes come in
// pairs per collision mode: the body box, then where the sensors probe.
LegacyAnimationDescription PlayerAnimations()
{
    LegacyAnimationDescription file;
    file.sheets = { "Tiny/Player.gif" };
    auto frame  = [](uint8_t x) {
        LegacyAnimationFrame f;
        f.x = x, f.width = 16, f.height = 24, f.pivotX = -8, f.pivotY = -12;
        return f;
    };
    file.animations = { { "Stand", 0, 0, 0, { frame(0) } }, { "Run", 40, 0, 0, { frame(16), frame(32) } }, { "Jump", 0, 0, 0, { frame(48) } } };
    LegacyHitboxSet boxes;
    const int8_t sides[8][4] = { { -6, -12, 6, 12 }, { -4, -12, 4, 12 }, { -12, -6, 12, 6 }, { -12, -4, 12, 4 },
                                 { -6, -12, 6, 12 }, { -4, -12, 4, 12 }, { -12, -6, 12, 6 }, { -12, -4, 12, 4 } };
    memcpy(boxes.boxes, sides, sizeof(sides));
    file.hitboxes = { boxes };
    return file;
}

// A rising square-wave chirp for the jump, two sine notes for the coin.
Bytes Sound(const std::string &name)
{
    const int32_t rate = 44100;
    std::vector<int16_t> samples((size_t)(rate * (name == "Jump" ? 0.15 : 0.2)));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = (double)i / samples.size();
        double wave;
        if (name == "Jump") {
            phase += (300 + 600 * t) / rate;
            wave = std::fmod(phase, 1.0) < 0.5 ? 0.2 : -0.2;
        }
        else {
            phase += (t < 0.3 ? 1318.5 : 1760.0) / rate;
            wave = 0.35 * std::sin(phase * 2 * 3.14159265);
        }
        samples[i] = (int16_t)(wave * (1 - t) * 32767);
    }
    return MakeWav16(samples);
}

bool CopyScripts(const std::string &source, const std::string &data)
{
    for (const auto &object : objects) {
        std::string script = object[1], name = script.substr(script.rfind('/') + 1);
        std::ifstream in(source + "/Scripts/" + name, std::ios::binary);
        if (!in)
            return Fail("cannot read " + source + "/Scripts/" + name);
        std::stringstream text;
        text << in.rdbuf();
        if (!WriteTextToFile(data + "Scripts/" + script, text.str()))
            return Fail("cannot write " + data + "Scripts/" + script);
    }
    return true;
}

bool BuildGame(const std::string &source, const std::string &gameDir)
{
    const std::string data = gameDir + "/Data/";
    Art art;
    if (!ReadArt(source + "/data/Art.txt", &art))
        return false;

    LegacyGameConfigDescription config;
    config.generation  = 4;
    config.title       = title;
    config.description = "A tiny v4 game: a title and one stage with a player, two coins and two sounds";
    for (size_t c = 0; c < art.rgb.size(); ++c) config.startColours[c + 1] = art.rgb[c];
    for (const auto &object : objects) config.objects.push_back({ object[0], object[1] });
    for (const char *sound : sounds) config.soundEffects.push_back({ sound, std::string("Tiny/") + sound + ".wav" });

    // Both stages share the tile sheet, the chunk file and the collision masks.
    std::vector<LegacyChunkTile> chunks;
    std::vector<LegacyActDescription> acts;
    for (const auto &stage : stages) {
        config.stageLists[stage.list].push_back({ stage.folder, "1", stage.name });
        acts.emplace_back();
        if (!BuildStage(source + "/Stages/" + stage.folder + ".txt", art, &chunks, &acts.back()))
            return false;
    }
    LegacyStageConfigDescription stageConfig;
    stageConfig.generation        = 4;
    stageConfig.loadGlobalScripts = 1;
    Bytes backgrounds;
    std::string error;
    if (!MakeLegacyBackgrounds(LegacyBackgroundDescription{}, &backgrounds, &error))
        return Fail(error);
    const Bytes tileSheet = TileSheetGif(art), chunkFile = MakeLegacyChunks(chunks), masks = MakeLegacyCollisionMasks(CollisionMasks(art));
    for (size_t s = 0; s < acts.size(); ++s) {
        const std::string dir = data + "Stages/" + stages[s].folder + "/";
        if (!Put(dir + "StageConfig.bin", MakeLegacyStageConfig(stageConfig)) || !Put(dir + "Act1.bin", MakeLegacyAct(acts[s])) ||
            !Put(dir + "Backgrounds.bin", backgrounds) || !Put(dir + "128x128Tiles.bin", chunkFile) || !Put(dir + "CollisionMasks.bin", masks) ||
            !Put(dir + "16x16Tiles.gif", tileSheet))
            return false;
    }

    for (const auto &[name, frames] : art.sheets)
        if (!Put(data + "Sprites/Tiny/" + name + ".gif", SheetGif(art, frames)))
            return false;
    for (const char *sound : sounds)
        if (!Put(data + "SoundFX/Tiny/" + sound + ".wav", Sound(sound)))
            return false;
    return Put(data + "Animations/Tiny/Player.ani", MakeLegacyAnimation(PlayerAnimations())) && CopyScripts(source, data) &&
           Put(data + "Game/GameConfig.bin", MakeLegacyGameConfig(config));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make-tiny-v4 SOURCE_DIR GAME_DIR\n");
        return 2;
    }
    return BuildGame(argv[1], argv[2]) ? 0 : 1;
}
