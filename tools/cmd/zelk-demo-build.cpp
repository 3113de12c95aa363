// zelk-demo-build: writes the bundled demo game's data folder from its readable sources.
//   zelk-demo-build SOURCE_DIR GAME_DIR MUSIC_WAV [MODS_DIR]
// SOURCE_DIR holds Game.txt and one "<Folder>.scene" text file per scene folder. The art (tileset,
// sprite sheets, the font) is drawn here in code, the intro video is drawn and encoded here too, the
// sound effects are synthesised, and the music loop is written as a WAV at MUSIC_WAV for the build to
// encode into Data/Music/Loop.ogg. The 3D scene's mesh is built here too.
// MODS_DIR holds the sample mods: modconfig.ini, and per mod its mod.ini, its Data/Game/Game.xml, a
// sheet drawn as text (Coin.txt) and a sound described as notes (Coin.sound), written into
// GAME_DIR/mods.
#include "graphics/GraphicsFormats.hpp"
#include "AnimationWriter.hpp"
#include "GameConfigWriter.hpp"
#include "GifWriter.hpp"
#include "MeshWriter.hpp"
#include "SceneWriter.hpp"
#include "StageConfigWriter.hpp"
#include "TileConfigWriter.hpp"
#include "VideoWriter.hpp"
#include "WavWriter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace Zelk;

namespace
{

// One palette for everything: the game config installs it in bank 0 and every sheet carries it.
const std::vector<uint32_t> demoPalette = {
    0x000000, 0x78B8F8, 0x5890E0, 0x3C9A3C, 0x2A6E2A, 0x48C848, 0x9A6430, 0x6E4420, 0xB04830,
    0x703020, 0xFFFFFF, 0x101010, 0xE83838, 0xF8C890, 0x202060, 0xF8D020, 0xB08010, 0xF0F0F8,
};
enum { C_CLEAR, C_SKY, C_SKYDARK, C_HILL, C_HILLDARK, C_GRASS, C_DIRT, C_DIRTDARK, C_BRICK, C_MORTAR,
       C_WHITE, C_BLACK, C_BODY, C_SKIN, C_DARK, C_GOLD, C_GOLDDARK, C_CLOUD };

// Tiles of the tileset and the characters that place them in a scene's rows.
const char tileChars[] = " schHgdb/\\"; // index 0 is never placed: a blank cell is an empty tile
enum { T_GRASS = 5, T_DIRT, T_BRICK, T_SLOPE_UP, T_SLOPE_DOWN };

struct Canvas {
    int32_t width, height;
    std::vector<uint8_t> pixels;
    Canvas(int32_t w, int32_t h) : width(w), height(h), pixels((size_t)w * h, C_CLEAR) {}
    void Set(int32_t x, int32_t y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[(size_t)y * width + x] = c;
    }
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c)
    {
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) Set(x + i, y + j, c);
    }
};

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    if (WriteBytesToFile(path, bytes))
        return true;
    fprintf(stderr, "zelk-demo-build: cannot write %s\n", path.c_str());
    return false;
}

// 16 x 16384: the tile sheet the scene loader expects, tile t at y = 16 t.
std::vector<uint8_t> DrawTileset()
{
    Canvas c(16, 16 * 1024);
    auto tile = [&](int32_t t, int32_t x, int32_t y, uint8_t colour) { c.Set(x, t * 16 + y, colour); };
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            tile(1, x, y, (y & 3) == 0 && ((x + y) & 7) == 0 ? C_SKYDARK : C_SKY);
            int32_t dx = x - 8, dy = y - 9;
            tile(2, x, y, dx * dx + 3 * dy * dy < 50 ? C_CLOUD : C_SKY);
            int32_t top = 8 - (int32_t)(5.0 * std::sin((x + 0.5) * 3.14159 / 16.0));
            tile(3, x, y, y < top ? C_SKY : (y == top ? C_HILL : C_HILLDARK));
            tile(4, x, y, ((x * 7 + y * 3) % 11) == 0 ? C_HILL : C_HILLDARK);
            tile(5, x, y, y < 4 ? C_GRASS : (y == 4 || ((x * 5 + y * 3) % 9) == 0 ? C_DIRTDARK : C_DIRT));
            tile(6, x, y, ((x * 5 + y * 3) % 9) == 0 ? C_DIRTDARK : C_DIRT);
            bool mortar = (y % 8) == 7 || ((y / 8) % 2 == 0 ? x == 7 : x == 15);
            tile(7, x, y, mortar ? C_MORTAR : C_BRICK);
            // The slopes: grass along the diagonal over dirt, open sky above it.
            int32_t depth = y - (15 - x);
            uint8_t slope = depth < 0 ? C_CLEAR : (depth < 4 ? C_GRASS : (((x * 5 + y * 3) % 9) == 0 ? C_DIRTDARK : C_DIRT));
            tile(T_SLOPE_UP, x, y, slope);
            tile(T_SLOPE_DOWN, 15 - x, y, slope);
        }
    }
    return MakeGif(c.width, c.height, demoPalette, c.pixels);
}

// The player: four 24x32 frames (stand, two steps, jump) in a row.
void DrawPlayer(Canvas &c, int32_t ox, int32_t pose)
{
    c.Fill(ox + 7, 2, 10, 9, C_SKIN);     // head
    c.Fill(ox + 7, 2, 10, 3, C_DARK);     // hair
    c.Set(ox + 14, 7, C_BLACK);           // eye, facing right
    c.Fill(ox + 5, 11, 14, 11, C_BODY);   // body
    c.Fill(ox + 3, 12, 2, 7, C_SKIN);     // arms
    c.Fill(ox + 19, 12, 2, 7, C_SKIN);
    int32_t step = pose == 1 ? 3 : (pose == 2 ? -3 : 0);
    int32_t lift = pose == 3 ? 4 : 0;
    c.Fill(ox + 7 + step, 22, 4, 10 - lift, C_DARK);  // legs
    c.Fill(ox + 13 - step, 22, 4, 10 - lift, C_DARK);
}

// Coin frames: a 16x16 disc seen at four widths.
void DrawCoin(Canvas &c, int32_t ox, int32_t halfWidth)
{
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            float nx = (x - 7.5f) / std::max(halfWidth, 1), ny = (y - 7.5f) / 7.5f;
            float r = nx * nx + ny * ny;
            if (r <= 1.0f)
                c.Set(ox + x, y, r > 0.6f ? C_GOLDDARK : C_GOLD);
        }
}

// A 3x5 font, drawn at 2x into 8x12 cells (one pixel of shadow): rows of three bits, top first.
struct Glyph {
    char ch;
    uint16_t rows[5];
};
const Glyph fontGlyphs[] = {
    { 'A', { 2, 5, 7, 5, 5 } }, { 'B', { 6, 5, 6, 5, 6 } }, { 'C', { 3, 4, 4, 4, 3 } }, { 'D', { 6, 5, 5, 5, 6 } },
    { 'E', { 7, 4, 6, 4, 7 } }, { 'F', { 7, 4, 6, 4, 4 } }, { 'G', { 3, 4, 5, 5, 3 } }, { 'H', { 5, 5, 7, 5, 5 } },
    { 'I', { 7, 2, 2, 2, 7 } }, { 'J', { 1, 1, 1, 5, 2 } }, { 'K', { 5, 5, 6, 5, 5 } }, { 'L', { 4, 4, 4, 4, 7 } },
    { 'M', { 5, 7, 7, 5, 5 } }, { 'N', { 6, 5, 5, 5, 5 } }, { 'O', { 2, 5, 5, 5, 2 } }, { 'P', { 6, 5, 6, 4, 4 } },
    { 'Q', { 2, 5, 5, 6, 3 } }, { 'R', { 6, 5, 6, 5, 5 } }, { 'S', { 3, 4, 2, 1, 6 } }, { 'T', { 7, 2, 2, 2, 2 } },
    { 'U', { 5, 5, 5, 5, 7 } }, { 'V', { 5, 5, 5, 5, 2 } }, { 'W', { 5, 5, 7, 7, 5 } }, { 'X', { 5, 5, 2, 5, 5 } },
    { 'Y', { 5, 5, 2, 2, 2 } }, { 'Z', { 7, 1, 2, 4, 7 } }, { '0', { 7, 5, 5, 5, 7 } }, { '1', { 2, 6, 2, 2, 7 } },
    { '2', { 6, 1, 2, 4, 7 } }, { '3', { 6, 1, 2, 1, 6 } }, { '4', { 5, 5, 7, 1, 1 } }, { '5', { 7, 4, 6, 1, 6 } },
    { '6', { 3, 4, 7, 5, 7 } }, { '7', { 7, 1, 2, 2, 2 } }, { '8', { 7, 5, 7, 5, 7 } }, { '9', { 7, 5, 7, 1, 6 } },
    { ':', { 0, 2, 0, 2, 0 } }, { '-', { 0, 0, 7, 0, 0 } }, { '!', { 2, 2, 2, 0, 2 } }, { ' ', { 0, 0, 0, 0, 0 } },
};
const int32_t glyphCount = (int32_t)(sizeof(fontGlyphs) / sizeof(fontGlyphs[0]));

bool WriteSprites(const std::string &game)
{
    std::string error;
    // Player
    Canvas player(96, 32);
    for (int32_t p = 0; p < 4; ++p) DrawPlayer(player, p * 24, p);
    if (!WriteFile(game + "/Data/Sprites/Demo/Player.gif", MakeGif(player.width, player.height, demoPalette, player.pixels)))
        return false;
    SpriteAnimationFileSource playerAnim;
    playerAnim.sheets = { "Demo/Player.gif" };
    auto frame = [](int16_t x, int16_t w, int16_t h, int16_t duration) {
        SpriteFrameSource f;
        f.sprX = x, f.width = w, f.height = h, f.pivotX = (int16_t)-(w / 2), f.pivotY = (int16_t)-(h / 2), f.duration = duration;
        return f;
    };
    playerAnim.animations = { { "Idle", 1, 0, 0, { frame(0, 24, 32, 1) } },
                              { "Walk", 1, 0, 0, { frame(24, 24, 32, 8), frame(48, 24, 32, 8) } },
                              { "Jump", 1, 0, 0, { frame(72, 24, 32, 1) } } };
    if (!WriteSpriteAnimationFile(game + "/Data/Sprites/Demo/Player.bin", playerAnim, &error))
        return fprintf(stderr, "zelk-demo-build: %s\n", error.c_str()), false;

    // Coin
    Canvas coin(64, 16);
    const int32_t widths[4] = { 8, 5, 2, 5 };
    for (int32_t f = 0; f < 4; ++f) DrawCoin(coin, f * 16, widths[f]);
    if (!WriteFile(game + "/Data/Sprites/Demo/Coin.gif", MakeGif(coin.width, coin.height, demoPalette, coin.pixels)))
        return false;
    SpriteAnimationFileSource coinAnim;
    coinAnim.sheets = { "Demo/Coin.gif" };
    SpriteAnimationSource spin{ "Spin", 1, 0, 0, {} };
    for (int32_t f = 0; f < 4; ++f) {
        SpriteFrameSource s = frame((int16_t)(f * 16), 16, 16, 6);
        s.pivotY = -8;
        spin.frames.push_back(s);
    }
    coinAnim.animations = { spin };
    if (!WriteSpriteAnimationFile(game + "/Data/Sprites/Demo/Coin.bin", coinAnim, &error))
        return fprintf(stderr, "zelk-demo-build: %s\n", error.c_str()), false;

    // Font: one frame per glyph, found by its character.
    Canvas font(8 * glyphCount, 12);
    SpriteAnimationSource glyphs{ "Font", 0, 0, 0, {} };
    for (int32_t g = 0; g < glyphCount; ++g) {
        for (int32_t r = 0; r < 5; ++r)
            for (int32_t b = 0; b < 3; ++b)
                if (fontGlyphs[g].rows[r] & (4 >> b)) {
                    font.Fill(g * 8 + b * 2 + 1, r * 2 + 1, 2, 2, C_BLACK);
                    font.Fill(g * 8 + b * 2, r * 2, 2, 2, C_WHITE);
                }
        SpriteFrameSource s = frame((int16_t)(g * 8), 8, 12, 1);
        s.pivotX = 0, s.pivotY = 0, s.unicodeChar = (uint16_t)fontGlyphs[g].ch;
        glyphs.frames.push_back(s);
    }
    if (!WriteFile(game + "/Data/Sprites/Demo/Font.gif", MakeGif(font.width, font.height, demoPalette, font.pixels)))
        return false;
    SpriteAnimationFileSource fontAnim;
    fontAnim.sheets     = { "Demo/Font.gif" };
    fontAnim.animations = { glyphs };
    if (!WriteSpriteAnimationFile(game + "/Data/Sprites/Demo/Font.bin", fontAnim, &error))
        return fprintf(stderr, "zelk-demo-build: %s\n", error.c_str()), false;

    // The achievement popup's font, "UI/SmallFont.bin": the same glyphs, lower-case letters drawn as
    // capitals, each standing on its line (the popup places lines by their baseline).
    SpriteAnimationSource popupGlyphs{ "SmallFont", 0, 0, 0, {} };
    for (int32_t g = 0; g < glyphCount; ++g) {
        SpriteFrameSource s = frame((int16_t)(g * 8), 8, 12, 1);
        s.pivotX = 0, s.pivotY = -10, s.unicodeChar = (uint16_t)fontGlyphs[g].ch;
        popupGlyphs.frames.push_back(s);
        if (fontGlyphs[g].ch >= 'A' && fontGlyphs[g].ch <= 'Z') {
            s.unicodeChar = (uint16_t)(fontGlyphs[g].ch - 'A' + 'a');
            popupGlyphs.frames.push_back(s);
        }
    }
    SpriteAnimationFileSource popupFont;
    popupFont.sheets     = { "Demo/Font.gif" };
    popupFont.animations = { popupGlyphs };
    if (!WriteSpriteAnimationFile(game + "/Data/Sprites/UI/SmallFont.bin", popupFont, &error))
        return fprintf(stderr, "zelk-demo-build: %s\n", error.c_str()), false;
    return true;
}

// The mesh of the 3D scene: a cube of six quads, each with its own normal and four corner colours,
// in two frames (as built, and stretched upwards) that the game blends between.
bool WriteMeshes(const std::string &game)
{
    MeshFileSource cube;
    cube.flags         = MODEL_NORMALS | MODEL_COLOURS;
    cube.faceVertCount = 4;
    // Per face: the axis it faces (0 x, 1 y, 2 z), its side, and its four corners' colours.
    struct Side {
        int32_t axis;
        float sign;
        uint32_t colours[4];
    };
    const Side sides[6] = {
        { 0, 1, { 0xF04040, 0xF0A040, 0xF04040, 0xA02020 } },  { 0, -1, { 0x40F040, 0x40F0A0, 0x40F040, 0x20A020 } },
        { 1, 1, { 0xF0F0F0, 0xF0D080, 0xF0F0F0, 0xD0D0D0 } },  { 1, -1, { 0x4040F0, 0x40A0F0, 0x4040F0, 0x2020A0 } },
        { 2, 1, { 0xF0F040, 0xF0C020, 0xF0F040, 0xA0A020 } },  { 2, -1, { 0xF040F0, 0xA040F0, 0xF040F0, 0xA020A0 } },
    };
    const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    std::vector<MeshVertexSource> still, stretched;
    for (const Side &side : sides) {
        for (int32_t c = 0; c < 4; ++c) {
            float p[3], n[3] = { 0, 0, 0 };
            p[side.axis]           = side.sign;
            p[(side.axis + 1) % 3] = corners[c][0];
            p[(side.axis + 2) % 3] = corners[c][1];
            n[side.axis]           = side.sign;
            still.push_back({ p[0], p[1], p[2], n[0], n[1], n[2] });
            stretched.push_back({ p[0] * 0.8f, p[1] * 1.3f, p[2] * 0.8f, n[0], n[1], n[2] });
            cube.colours.push_back(side.colours[c]);
            cube.indices.push_back((uint16_t)cube.indices.size());
        }
    }
    cube.frames = { still, stretched };
    std::string error;
    if (!WriteMeshFile(game + "/Data/Meshes/Demo/Cube.mdl", cube, &error))
        return fprintf(stderr, "zelk-demo-build: %s\n", error.c_str()), false;
    return true;
}

// Sound: a rising chirp for the jump, two bright notes for a coin, and a four-bar loop of bass and
// arpeggio for the music.
std::vector<int16_t> Tone(double seconds, double (*pitch)(double t), double volume)
{
    const int32_t rate = 44100;
    std::vector<int16_t> samples((size_t)(seconds * rate));
    double phase = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = (double)i / rate;
        phase += pitch(t) / rate;
        double envelope = 1.0 - t / seconds;
        samples[i] = (int16_t)(volume * envelope * (phase - std::floor(phase) < 0.5 ? 1.0 : -1.0) * 32767.0);
    }
    return samples;
}

bool WriteSounds(const std::string &game, const std::string &musicWav)
{
    if (!WriteFile(game + "/Data/SoundFX/Demo/Jump.wav", MakeWav16(Tone(0.18, [](double t) { return 300.0 + 2400.0 * t; }, 0.25))))
        return false;
    if (!WriteFile(game + "/Data/SoundFX/Demo/Coin.wav", MakeWav16(Tone(0.2, [](double t) { return t < 0.06 ? 988.0 : 1319.0; }, 0.2))))
        return false;

    const int32_t rate = 44100;
    const double beat  = 0.25;
    const int32_t bass[4]  = { 45, 41, 43, 40 };       // note numbers per bar
    const int32_t chord[3] = { 0, 4, 7 };
    std::vector<int16_t> music((size_t)(16 * 4 * beat * rate) * 2);
    for (size_t i = 0; i < music.size() / 2; ++i) {
        double t     = (double)i / rate;
        int32_t step = (int32_t)(t / beat);
        double local = t - step * beat;
        int32_t root = bass[(step / 16) % 4];
        double fBass = 440.0 * std::pow(2.0, (root - 57) / 12.0);
        double fArp  = 440.0 * std::pow(2.0, (root + 24 + chord[step % 3] - 57) / 12.0);
        double b = std::sin(2 * M_PI * fBass * t) * 0.22;
        double a = (std::fmod(fArp * t, 1.0) < 0.5 ? 1.0 : -1.0) * 0.08 * std::exp(-local * 10.0);
        int16_t v = (int16_t)((a + b) * 32767.0);
        music[i * 2] = music[i * 2 + 1] = v;
    }
    WavFormat stereo;
    stereo.channelCount = 2;
    return WriteFile(musicWav, MakeWav16(music, stereo));
}

// The intro video: the engine's name in large letters over a deep blue field, the game's name under
// it and a row of the game's colours; it fades in, holds for two seconds and fades out. 424 x 240,
// 4:2:0, 90 frames at 30 per second.
bool WriteIntroVideo(const std::string &game)
{
    const int32_t width = 424, height = 240, frames = 90;
    std::vector<uint32_t> rgb((size_t)width * height, 0x102050);
    auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        for (int32_t j = y; j < y + h && j < height; ++j)
            for (int32_t i = x; i < x + w && i < width; ++i)
                rgb[(size_t)j * width + i] = colour;
    };
    auto text = [&](const char *string, int32_t y, int32_t scale, uint32_t colour) {
        int32_t x = (width - ((int32_t)strlen(string) * 4 - 1) * scale) / 2;
        for (const char *c = string; *c; ++c, x += 4 * scale)
            for (const Glyph &glyph : fontGlyphs)
                if (glyph.ch == *c)
                    for (int32_t row = 0; row < 5; ++row)
                        for (int32_t bit = 0; bit < 3; ++bit)
                            if ((glyph.rows[row] >> (2 - bit)) & 1)
                                fill(x + bit * scale, y + row * scale, scale, scale, colour);
    };
    text("ZELK", 40, 16, 0xF8D020);
    text("ENGINE DEMO", 140, 4, 0xF0F0F8);
    const uint32_t bars[] = { 0xE83838, 0xF8C890, 0x48C848, 0x78B8F8, 0xB04830 };
    for (int32_t b = 0; b < 5; ++b)
        fill(82 + b * 54, 190, 44, 12, bars[b]);

    // Studio-range BT.601, luma per pixel, the colour differences of each 2 x 2 block averaged.
    auto component = [&](int32_t x, int32_t y, int32_t shift, double level) { return ((rgb[(size_t)y * width + x] >> shift) & 0xFF) * level / 255.0; };
    VideoFormat format;
    format.width = width;
    format.height = height;
    format.quality = 40;
    std::vector<uint8_t> bytes = MakeTheoraVideo(format, frames, [&](int32_t frame, VideoPicture &picture) {
        double level = frame < 20 ? frame / 20.0 : (frame >= frames - 20 ? (frames - 1 - frame) / 20.0 : 1.0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                picture.Y(x, y) = (uint8_t)std::lround(16 + 65.481 * component(x, y, 16, level) + 128.553 * component(x, y, 8, level)
                                                       + 24.966 * component(x, y, 0, level));
        for (int32_t y = 0; y < picture.chromaHeight; ++y)
            for (int32_t x = 0; x < picture.chromaWidth; ++x) {
                double r = 0, g = 0, b = 0;
                for (int32_t k = 0; k < 4; ++k) {
                    int32_t px = std::min(x * 2 + (k & 1), width - 1), py = std::min(y * 2 + (k >> 1), height - 1);
                    r += component(px, py, 16, level) / 4, g += component(px, py, 8, level) / 4, b += component(px, py, 0, level) / 4;
                }
                picture.Cb(x, y) = (uint8_t)std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b);
                picture.Cr(x, y) = (uint8_t)std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b);
            }
    });
    if (bytes.empty()) {
        fprintf(stderr, "zelk-demo-build: the video encoder refused the intro\n");
        return false;
    }
    return WriteFile(game + "/Data/Video/Intro.ogv", bytes);
}

// ---- scene sources ----

struct SceneSource {
    std::string folder;
    std::vector<std::string> classes; // in first-placement order
    SceneDescription scene;
};

std::string Trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A scene source: "layer NAME DRAWGROUP PARALLAX SPEED" then rows of tile characters up to "end";
// "object CLASS" declares a class with no placements; "entity CLASS X Y [VALUE]" places one (VALUE
// fills the class's one byte attribute "value").
bool ReadScene(const std::string &path, SceneSource *out)
{
    std::ifstream in(path);
    if (!in)
        return fprintf(stderr, "zelk-demo-build: cannot read %s\n", path.c_str()), false;
    std::string line;
    int32_t lineNo = 0;
    uint16_t slot  = 0;
    auto classIndex = [&](const std::string &name) -> SceneClass & {
        for (SceneClass &c : out->scene.classes)
            if (c.name == name)
                return c;
        out->classes.push_back(name);
        SceneClass c;
        c.name       = name;
        c.attributes = { { "value", VarUInt8 } };
        out->scene.classes.push_back(c);
        return out->scene.classes.back();
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        std::istringstream words(t);
        std::string word;
        words >> word;
        if (word == "layer") {
            SceneLayer layer;
            int32_t group = 0, parallax = 256, speed = 0;
            words >> layer.name >> group >> parallax >> speed;
            layer.drawGroup      = (uint8_t)group;
            layer.parallaxFactor = (int16_t)parallax;
            layer.scrollSpeed    = (int16_t)speed;
            std::vector<std::string> rows;
            while (std::getline(in, line)) {
                ++lineNo;
                if (Trim(line) == "end")
                    break;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                rows.push_back(line);
            }
            size_t width = 0;
            for (const std::string &r : rows) width = std::max(width, r.size());
            if (width == 0 || width > 1024 || rows.size() > 1024) {
                fprintf(stderr, "%s:%d: layer %s must be 1 to 1024 tiles each way\n", path.c_str(), lineNo, layer.name.c_str());
                return false;
            }
            layer.xsize = (uint16_t)width;
            layer.ysize = (uint16_t)rows.size();
            for (const std::string &r : rows)
                for (size_t x = 0; x < width; ++x) {
                    char ch = x < r.size() ? r[x] : ' ';
                    const char *at = ch == ' ' || ch == '.' ? nullptr : strchr(tileChars, ch);
                    if (ch != ' ' && ch != '.' && !at) {
                        fprintf(stderr, "%s:%d: unknown tile '%c'\n", path.c_str(), lineNo, ch);
                        return false;
                    }
                    // Solid tiles are solid from the top on both planes (bits 12-15).
                    uint16_t cell = at ? (uint16_t)(at - tileChars) : 0xFFFF;
                    if (at && (ch == 'g' || ch == 'd' || ch == 'b' || ch == '/' || ch == '\\'))
                        cell |= 0xF000;
                    layer.layout.push_back(cell);
                }
            layer.lineScroll.assign((size_t)std::max(layer.xsize, layer.ysize) * 16, 0);
            layer.bands = { { layer.parallaxFactor, layer.scrollSpeed, 0, 0 } };
            out->scene.layers.push_back(layer);
        }
        else if (word == "object") {
            std::string name;
            words >> name;
            classIndex(name);
        }
        else if (word == "entity") {
            std::string name;
            int32_t x = 0, y = 0, value = 0;
            words >> name >> x >> y;
            if (!words)
                return fprintf(stderr, "%s:%d: entity CLASS X Y [VALUE]\n", path.c_str(), lineNo), false;
            words >> value;
            SceneEntity e;
            e.slot = slot++;
            e.x = x << 16, e.y = y << 16;
            e.values.resize(1);
            e.values[0].integer = (uint64_t)value;
            classIndex(name).entities.push_back(e);
        }
        else {
            return fprintf(stderr, "%s:%d: unknown line '%s'\n", path.c_str(), lineNo, word.c_str()), false;
        }
    }
    return true;
}

// ---- sample mods ----

bool ReadText(const std::string &path, std::string *text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fprintf(stderr, "zelk-demo-build: cannot read %s\n", path.c_str()), false;
    std::stringstream content;
    content << in.rdbuf();
    *text = content.str();
    return true;
}

bool CopyText(const std::string &from, const std::string &to)
{
    std::string text;
    return ReadText(from, &text) && WriteFile(to, std::vector<uint8_t>(text.begin(), text.end()));
}

// A sheet drawn as text: rows of one character per pixel ('#' lines are comments). The legend maps
// characters to palette entries; every row must be as wide as the first.
bool ReadSheetArt(const std::string &path, std::vector<uint8_t> *gif)
{
    const std::pair<char, uint8_t> legend[] = { { '.', C_CLEAR }, { 'R', C_BODY }, { 'r', C_BRICK }, { 'w', C_WHITE } };
    std::ifstream in(path);
    if (!in)
        return fprintf(stderr, "zelk-demo-build: cannot read %s\n", path.c_str()), false;
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            rows.push_back(line);
    }
    if (rows.empty() || rows[0].empty())
        return fprintf(stderr, "zelk-demo-build: %s holds no pixels\n", path.c_str()), false;
    Canvas canvas((int32_t)rows[0].size(), (int32_t)rows.size());
    for (size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].size() != rows[0].size())
            return fprintf(stderr, "%s: row %zu is not %zu pixels wide\n", path.c_str(), y + 1, rows[0].size()), false;
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const auto *entry = std::find_if(std::begin(legend), std::end(legend), [&](const auto &l) { return l.first == rows[y][x]; });
            if (entry == std::end(legend))
                return fprintf(stderr, "%s: unknown pixel '%c'\n", path.c_str(), rows[y][x]), false;
            canvas.Set((int32_t)x, (int32_t)y, entry->second);
        }
    }
    *gif = MakeGif(canvas.width, canvas.height, demoPalette, canvas.pixels);
    return true;
}

// A sound described as "volume V" and "note SECONDS HERTZ" lines: square-wave notes in order, each
// fading out over its length.
bool ReadSoundNotes(const std::string &path, std::vector<uint8_t> *wav)
{
    std::ifstream in(path);
    if (!in)
        return fprintf(stderr, "zelk-demo-build: cannot read %s\n", path.c_str()), false;
    const int32_t rate = 44100;
    double volume = 0.2;
    std::vector<int16_t> samples;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(Trim(line));
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        double a = 0, b = 0;
        if (word == "volume" && (words >> a))
            volume = a;
        else if (word == "note" && (words >> a >> b) && a > 0 && a < 10) {
            size_t count = (size_t)(a * rate);
            for (size_t i = 0; i < count; ++i) {
                double t = (double)i / rate;
                double wave = std::fmod(b * t, 1.0) < 0.5 ? 1.0 : -1.0;
                samples.push_back((int16_t)(volume * (1.0 - t / a) * wave * 32767.0));
            }
        }
        else
            return fprintf(stderr, "%s: cannot read '%s'\n", path.c_str(), line.c_str()), false;
    }
    *wav = MakeWav16(samples);
    return true;
}

// The sample mod: its mod.ini and Game.xml, and the coin sheet and coin sound it puts in place of the
// game's.
bool WriteSampleMods(const std::string &mods, const std::string &game)
{
    const std::string from = mods + "/SampleMod", to = game + "/mods/SampleMod";
    std::vector<uint8_t> sheet, sound;
    return CopyText(mods + "/modconfig.ini", game + "/mods/modconfig.ini") && CopyText(from + "/mod.ini", to + "/mod.ini")
           && CopyText(from + "/Data/Game/Game.xml", to + "/Data/Game/Game.xml")
           && ReadSheetArt(from + "/Coin.txt", &sheet) && WriteFile(to + "/Data/Sprites/Demo/Coin.gif", sheet)
           && ReadSoundNotes(from + "/Coin.sound", &sound) && WriteFile(to + "/Data/SoundFX/Demo/Coin.wav", sound);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: zelk-demo-build SOURCE_DIR GAME_DIR MUSIC_WAV [MODS_DIR]\n");
        return 2;
    }
    const std::string src = argv[1], game = argv[2], musicWav = argv[3];

    // Game.txt: "title", "subtitle", "version" lines, then "scene NAME FOLDER ID" per scene in order.
    GameConfigDescription config;
    std::vector<std::string> folders;
    GameConfigCategory category;
    category.name = "Demo";
    {
        std::ifstream in(src + "/Game.txt");
        if (!in)
            return fprintf(stderr, "zelk-demo-build: cannot read %s/Game.txt\n", src.c_str()), 1;
        std::string line;
        while (std::getline(in, line)) {
            std::string t = Trim(line);
            if (t.empty() || t[0] == '#')
                continue;
            size_t space = t.find(' ');
            std::string key = t.substr(0, space), rest = space == std::string::npos ? "" : Trim(t.substr(space));
            if (key == "title")
                config.title = rest;
            else if (key == "subtitle")
                config.subtitle = rest;
            else if (key == "version")
                config.version = rest;
            else if (key == "scene") {
                std::istringstream words(rest);
                GameConfigScene scene;
                words >> scene.name >> scene.folder >> scene.id;
                category.scenes.push_back(scene);
                if (std::find(folders.begin(), folders.end(), scene.folder) == folders.end())
                    folders.push_back(scene.folder);
            }
            else if (key == "sfx")
                config.soundEffects.push_back({ rest, 2 });
            else
                return fprintf(stderr, "zelk-demo-build: Game.txt: unknown key '%s'\n", key.c_str()), 1;
        }
    }
    config.categories = { category };
    config.rowMasks[0] = 0xFFFF;
    for (size_t c = 0; c < demoPalette.size(); ++c) config.colours[0][c] = demoPalette[c];
    if (!WriteFile(game + "/Data/Game/GameConfig.bin", MakeGameConfig(config)))
        return 1;

    // Collision: grass, dirt and brick are full blocks; the slope pair rises 45 degrees to the right
    // and falls 45 degrees to the right. Angles are 256 to a turn, 0 a flat floor.
    TileConfigDescription *tiles = new TileConfigDescription();
    for (int32_t plane = 0; plane < 2; ++plane)
        for (int32_t t = T_GRASS; t <= T_SLOPE_DOWN; ++t) {
            TileConfigTile &tile = tiles->tiles[plane][t];
            for (int32_t x = 0; x < 16; ++x) {
                tile.solid[x]   = 1;
                tile.heights[x] = (uint8_t)(t == T_SLOPE_UP ? 15 - x : (t == T_SLOPE_DOWN ? x : 0));
            }
            tile.floorAngle = t == T_SLOPE_UP ? 0xE0 : (t == T_SLOPE_DOWN ? 0x20 : 0x00);
            tile.lWallAngle = t == T_SLOPE_UP ? 0xE0 : 0xC0;
            tile.rWallAngle = t == T_SLOPE_DOWN ? 0x20 : 0x40;
            tile.roofAngle  = 0x80;
        }
    std::vector<uint8_t> tileConfig = MakeTileConfig(*tiles);
    delete tiles;
    std::vector<uint8_t> tileset = DrawTileset();

    for (const std::string &folder : folders) {
        SceneSource source;
        source.folder = folder;
        if (!ReadScene(src + "/" + folder + ".scene", &source))
            return 1;
        StageConfigDescription stage;
        stage.loadGlobalObjects = 0;
        stage.objects           = source.classes;
        std::string base        = game + "/Data/Stages/" + folder;
        for (const GameConfigScene &scene : category.scenes)
            if (scene.folder == folder && !WriteFile(base + "/Scene" + scene.id + ".bin", MakeScene(source.scene)))
                return 1;
        if (!WriteFile(base + "/StageConfig.bin", MakeStageConfig(stage)) || !WriteFile(base + "/TileConfig.bin", tileConfig)
            || !WriteFile(base + "/16x16Tiles.gif", tileset))
            return 1;
    }

    if (!WriteSprites(game) || !WriteMeshes(game) || !WriteSounds(game, musicWav) || !WriteIntroVideo(game))
        return 1;
    if (argc == 5 && !WriteSampleMods(argv[4], game))
        return 1;
    printf("zelk-demo-build: wrote %s\n", game.c_str());
    return 0;
}
