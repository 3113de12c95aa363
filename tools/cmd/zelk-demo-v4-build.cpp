// zelk-demo-v4-build: writes the bundled v4 demo game from its readable sources, or packs it.
//   zelk-demo-v4-build SOURCE_DIR GAME_DIR MUSIC_WAV
//   zelk-demo-v4-build --pack GAME_DIR BYTECODE_FILE PACK_FILE
// SOURCE_DIR holds Game.txt (title, globals, sound effects, object types, stage lists), one
// Stages/<Folder>.txt per stage (its size, the ground line, loops and objects), the object scripts
// in Scripts/ (copied as text into GAME_DIR/Data/Scripts/Demo), the font of its texts (Font.txt)
// and the notes of its music (Breeze.music). The art is drawn here in code:
// the tile sheet (each stage's ground and loops from its description, and the parallax backdrop),
// the sprite sheets and the player's animation file; the collision masks and surface angles are
// measured from the same ground shapes that are drawn. The sound effects are synthesised, and the
// music loop is written as a WAV at MUSIC_WAV for the build to encode into Data/Music/Demo/Breeze.ogg.
// --pack writes the bytecode form of the game: one data pack holding every file of GAME_DIR/Data
// except the script text, with BYTECODE_FILE as "Bytecode/GlobalCode.bin".
#include "DataPackWriter.hpp"
#include "FileWriter.hpp"
#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"
#include "WavWriter.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace Zelk;

namespace
{

typedef std::vector<uint8_t> Bytes;

bool Fail(const std::string &message)
{
    fprintf(stderr, "zelk-demo-v4-build: %s\n", message.c_str());
    return false;
}

bool Put(const std::string &path, const Bytes &bytes) { return WriteBytesToFile(path, bytes) || Fail("cannot write " + path); }

bool ReadText(const std::string &path, std::string *text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Fail("cannot read " + path);
    std::stringstream content;
    content << file.rdbuf();
    *text = content.str();
    return true;
}

// The lines of a description file as words, without comments ("#" to the end of a line) and blank lines.
bool ReadEntries(const std::string &path, std::vector<std::vector<std::string>> *entries)
{
    std::string text;
    if (!ReadText(path, &text))
        return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> entry;
        for (std::string word; words >> word;) entry.push_back(word);
        if (!entry.empty())
            entries->push_back(entry);
    }
    return true;
}

// The words from `first` on, joined by single spaces.
std::string Rest(const std::vector<std::string> &entry, size_t first)
{
    std::string text;
    for (size_t w = first; w < entry.size(); ++w) text += (text.empty() ? "" : " ") + entry[w];
    return text;
}

// ---- colours ----

// Sprite colours: active palette entries 0-95, set by the game configuration.
enum {
    S_CLEAR, S_OUTLINE, S_WHITE, S_BODY, S_BODYLIGHT, S_BODYDARK, S_VISOR, S_GLOW, S_BOOT, S_BOOTDARK,
    S_GOLD, S_GOLDLIGHT, S_GOLDDARK, S_SHELL, S_SHELLLIGHT, S_SHELLDARK, S_LEGS, S_TEXT, S_SHADOW,
    S_LOGO, S_LOGOLIGHT, S_LOGODARK, S_BLUE, S_SPARK, S_COUNT
};
const uint32_t spriteColours[S_COUNT] = {
    0x000000, 0x181820, 0xF8F8F8, 0x20A8A0, 0x58D8C8, 0x10706C, 0x283048, 0x68F0FF, 0xF8C020, 0xB87810,
    0xF8D030, 0xFFF4A8, 0xB88810, 0xD04040, 0xF88068, 0x802028, 0x403038, 0xF8E848, 0x302418,
    0xF89030, 0xFFD070, 0xC04818, 0x3050C0, 0xFFFFC8,
};

// Tile colours: entries 128-255, from the tile sheet's palette.
enum {
    T_SKY0 = 128, T_SKY1, T_SKY2, T_SKY3, T_SKY4, T_CLOUD, T_CLOUDSHADE, T_PEAK, T_SNOW, T_PEAKSHADE,
    T_HILL, T_HILLDARK, T_HILLLIGHT, T_GRASS, T_GRASSLIGHT, T_GRASSDARK, T_DIRT, T_DIRTDARK, T_DIRTLIGHT,
    T_STONE, T_STONEDARK, T_STONELIGHT, T_WATER, T_WATERLIGHT, T_END
};
const uint32_t tileColours[T_END - T_SKY0] = {
    0x3060C0, 0x4078D8, 0x5890E8, 0x78A8F0, 0x98C4F8, 0xF4F8FC, 0xC8D8F0, 0x6C88B8, 0xE0EAF6, 0x56709C,
    0x3C8C50, 0x2C6C3C, 0x5CAC64, 0x48B838, 0x80DC58, 0x2C8028, 0x9A6030, 0x74461E, 0xBC7C44,
    0x8C8CA0, 0x62627A, 0xB4B4C8, 0x3878C8, 0x78B0E8,
};

std::vector<uint32_t> Palette(int32_t first, const uint32_t *colours, int32_t count)
{
    std::vector<uint32_t> palette(256, 0);
    for (int32_t c = 0; c < count; ++c) palette[first + c] = colours[c];
    return palette;
}

struct Canvas {
    int32_t width, height;
    Bytes pixels;
    Canvas(int32_t w, int32_t h) : width(w), height(h), pixels((size_t)w * h, 0) {}
    uint8_t Get(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height ? pixels[(size_t)y * width + x] : 0; }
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
    // An ellipse filling the box (x, y, w, h).
    void Oval(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c)
    {
        for (int32_t j = 0; j < h; ++j) {
            for (int32_t i = 0; i < w; ++i) {
                double dx = (i + 0.5) / w * 2 - 1, dy = (j + 0.5) / h * 2 - 1;
                if (dx * dx + dy * dy <= 1.0)
                    Set(x + i, y + j, c);
            }
        }
    }
    // Inside the box, every clear pixel next to one that is neither clear nor `outline` becomes `outline`.
    void Outline(int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t outline)
    {
        Canvas copy = *this;
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) {
                if (copy.Get(x, y))
                    continue;
                for (int32_t d = 0; d < 4; ++d) {
                    int32_t nx = x + (d == 0) - (d == 1), ny = y + (d == 2) - (d == 3);
                    uint8_t n = nx >= x0 && ny >= y0 && nx < x0 + w && ny < y0 + h ? copy.Get(nx, ny) : 0;
                    if (n && n != outline) {
                        Set(x, y, outline);
                        break;
                    }
                }
            }
        }
    }
};

// ---- the text font: 5 x 7 glyphs, read from Font.txt ----

struct Glyph {
    char c;
    std::string rows[7]; // "X" where drawn
};
std::vector<Glyph> font;

bool ReadFont(const std::string &path)
{
    std::vector<std::vector<std::string>> entries;
    if (!ReadEntries(path, &entries))
        return false;
    for (const auto &e : entries) {
        if (e.size() != 8 || e[0].size() != 1)
            return Fail(path + ": a glyph is its character and seven rows");
        Glyph glyph;
        glyph.c = e[0][0];
        for (int32_t r = 0; r < 7; ++r) glyph.rows[r] = e[r + 1];
        font.push_back(glyph);
    }
    return true;
}

// Draws `text` with its top-left at (x, y), each glyph pixel a `scale` x `scale` square, glyphs
// (5 + 1) x scale apart; `shade` (when not 0) colours the lower half of each glyph.
void DrawText(Canvas *canvas, int32_t x, int32_t y, const char *text, int32_t scale, uint8_t colour, uint8_t shade = 0)
{
    for (; *text; ++text, x += 6 * scale) {
        for (const Glyph &glyph : font) {
            if (glyph.c != *text)
                continue;
            for (int32_t r = 0; r < 7; ++r)
                for (int32_t c = 0; c < 5 && c < (int32_t)glyph.rows[r].size(); ++c)
                    if (glyph.rows[r][c] == 'X')
                        canvas->Fill(x + c * scale, y + r * scale, scale, scale, shade && r >= 4 ? shade : colour);
        }
    }
}

int32_t TextWidth(const char *text, int32_t scale) { return ((int32_t)strlen(text) * 6 - 1) * scale; }

// ---- the sprite sheets ----

bool WriteSheet(const std::string &path, const Canvas &canvas)
{
    return Put(path, MakeGif(canvas.width, canvas.height, Palette(0, spriteColours, S_COUNT), canvas.pixels));
}

// The player, a round robot 32 pixels wide in frames 32 x 40 (its centre at (16, 20), its feet on
// the bottom line): standing and four running steps in the top row; four turns of its rolled-up
// ball and its hurt pose in the bottom row.
void DrawPlayerBody(Canvas *c, int32_t x, int32_t y, int32_t bob, int32_t stride, bool hurt)
{
    // Boots, one forward and one back by `stride`.
    c->Oval(x + 9 + stride, y + 33, 10, 7, S_BOOTDARK);
    c->Oval(x + 13 - stride, y + 33, 10, 7, S_BOOT);
    // Body and its shading.
    c->Oval(x + 5, y + 6 + bob, 22, 28, S_BODY);
    c->Oval(x + 8, y + 8 + bob, 10, 12, S_BODYLIGHT);
    for (int32_t j = 0; j < 28; ++j)
        for (int32_t i = 0; i < 22; ++i)
            if (c->Get(x + 5 + i, y + 6 + bob + j) == S_BODY && j > 20)
                c->Set(x + 5 + i, y + 6 + bob + j, S_BODYDARK);
    // The visor, looking right, with its glowing eye line (crossed when hurt).
    c->Fill(x + 15, y + 13 + bob, 12, 7, S_VISOR);
    if (hurt) {
        for (int32_t k = 0; k < 5; ++k) {
            c->Set(x + 18 + k, y + 14 + bob + k, S_GLOW);
            c->Set(x + 22 - k, y + 14 + bob + k, S_GLOW);
        }
    }
    else {
        c->Fill(x + 18, y + 15 + bob, 7, 2, S_GLOW);
    }
    // An antenna.
    c->Fill(x + 15, y + 1 + bob, 2, 6, S_OUTLINE);
    c->Oval(x + 13, y + bob, 5, 4, S_GLOW);
    c->Outline(x, y, 32, 40, S_OUTLINE);
}

void DrawPlayerBall(Canvas *c, int32_t x, int32_t y, int32_t turn)
{
    // A 30-pixel ball on the frame's bottom, a light band across it turned by 45 degrees a frame.
    const int32_t cx = x + 16, cy = y + 24, r = 14;
    double a = turn * 3.14159265 / 4;
    for (int32_t j = -r; j <= r; ++j) {
        for (int32_t i = -r; i <= r; ++i) {
            if (i * i + j * j > r * r + r / 2)
                continue;
            double along = i * std::cos(a) + j * std::sin(a);
            double across = -i * std::sin(a) + j * std::cos(a);
            uint8_t colour = std::fabs(across) < 3 ? S_BODYLIGHT : (along > 6 ? S_BODYDARK : S_BODY);
            if (std::fabs(across) < 3 && along > 4)
                colour = S_GLOW;
            c->Set(cx + i, cy + j, colour);
        }
    }
    c->Outline(x, y, 32, 40, S_OUTLINE);
}

Canvas PlayerSheet()
{
    Canvas c(160, 80);
    DrawPlayerBody(&c, 0, 0, 0, 0, false);
    const int32_t bobs[4] = { 0, -1, 0, -1 }, strides[4] = { 4, 0, -4, 0 };
    for (int32_t f = 0; f < 4; ++f) DrawPlayerBody(&c, 32 * (f + 1), 0, bobs[f], strides[f], false);
    for (int32_t f = 0; f < 4; ++f) DrawPlayerBall(&c, 32 * f, 40, f);
    DrawPlayerBody(&c, 128, 40, 0, 3, true);
    return c;
}

// The player's animations: stand, run, roll and hurt, all on one hitbox set. Its boxes in pairs per
// collision mode (floor, left wall, roof, right wall): the body box, then the sensor offsets.
LegacyAnimationDescription PlayerAnimations()
{
    LegacyAnimationDescription file;
    file.sheets = { "Demo/Player.gif" };
    auto frame = [](uint8_t x, uint8_t y, int8_t pivotY) {
        LegacyAnimationFrame f;
        f.x = x, f.y = y, f.width = 32, f.height = 40, f.pivotX = -16, f.pivotY = pivotY;
        return f;
    };
    LegacyAnimation stand{ "Stand", 0, 0, 1, { frame(0, 0, -20) } };
    LegacyAnimation run{ "Run", 60, 0, 1, {} };
    LegacyAnimation roll{ "Roll", 120, 0, 0, {} };
    for (uint8_t f = 0; f < 4; ++f) {
        run.frames.push_back(frame((uint8_t)(32 * (f + 1)), 0, -20));
        roll.frames.push_back(frame((uint8_t)(32 * f), 40, -20));
    }
    LegacyAnimation hurt{ "Hurt", 0, 0, 0, { frame(128, 40, -20) } };
    file.animations = { stand, run, roll, hurt };

    LegacyHitboxSet boxes;
    const int8_t sides[8][4] = { { -10, -20, 10, 20 }, { -8, -20, 8, 20 }, { -20, -10, 20, 10 }, { -20, -8, 20, 8 },
                                 { -10, -20, 10, 20 }, { -8, -20, 8, 20 }, { -20, -10, 20, 10 }, { -20, -8, 20, 8 } };
    memcpy(boxes.boxes, sides, sizeof(sides));
    file.hitboxes = { boxes };
    return file;
}

// Coins, sparkles, the crawler and its burst: four turns of a 16-pixel coin and two sparkle frames in
// the top row; two 32 x 24 crawler steps from y = 16; three 32 x 32 burst frames from y = 40.
Canvas ItemSheet()
{
    Canvas c(96, 72);
    const int32_t widths[4] = { 14, 10, 4, 10 };
    for (int32_t f = 0; f < 4; ++f) {
        int32_t w = widths[f], x = 16 * f + 8 - w / 2;
        c.Oval(x, 1, w, 14, S_GOLDDARK);
        c.Oval(x + 1, 2, w > 3 ? w - 2 : 2, 12, S_GOLD);
        if (w > 4)
            c.Fill(x + w / 2 - 1, 4, 2, 8, S_GOLDLIGHT);
        c.Outline(16 * f, 0, 16, 16, S_OUTLINE);
    }
    for (int32_t f = 0; f < 2; ++f) {
        int32_t x = 64 + 16 * f + 8, reach = f ? 7 : 4;
        for (int32_t k = -reach; k <= reach; ++k) {
            c.Set(x + k, 8, S_SPARK);
            c.Set(x, 8 + k, S_SPARK);
        }
        if (f) {
            for (int32_t k = 2; k <= 4; ++k) {
                c.Set(x + k, 8 + k, S_GOLDLIGHT), c.Set(x - k, 8 + k, S_GOLDLIGHT);
                c.Set(x + k, 8 - k, S_GOLDLIGHT), c.Set(x - k, 8 - k, S_GOLDLIGHT);
            }
        }
    }
    // The crawler: a shell on three legs that step between the two frames, its eye looking right.
    for (int32_t f = 0; f < 2; ++f) {
        int32_t x = 32 * f, y = 16;
        for (int32_t leg = 0; leg < 3; ++leg) c.Fill(x + 7 + leg * 7 + (f ? 2 : 0), y + 18, 3, 6, S_LEGS);
        c.Oval(x + 3, y + 3, 26, 17, S_SHELL);
        c.Oval(x + 7, y + 5, 12, 6, S_SHELLLIGHT);
        for (int32_t i = 0; i < 26; ++i)
            for (int32_t j = 15; j < 20; ++j)
                if (c.Get(x + 3 + i, y + j) == S_SHELL)
                    c.Set(x + 3 + i, y + j, S_SHELLDARK);
        c.Fill(x + 22, y + 8, 3, 4, S_WHITE);
        c.Set(x + 24, y + 9, S_OUTLINE);
        c.Outline(x, y, 32, 24, S_OUTLINE);
    }
    // The burst: a ring of sparks that grows and thins out.
    for (int32_t f = 0; f < 3; ++f) {
        int32_t cx = 32 * f + 16, cy = 56, r = 5 + 5 * f;
        for (int32_t k = 0; k < 12; ++k) {
            if (f == 2 && (k & 1))
                continue;
            double a = k * 3.14159265 / 6;
            int32_t px = cx + (int32_t)std::lround(r * std::cos(a)), py = cy + (int32_t)std::lround(r * std::sin(a));
            c.Fill(px - 1, py - 1, 3, 3, f == 0 ? S_WHITE : S_SPARK);
            c.Set(px, py, f == 2 ? S_GOLDLIGHT : S_WHITE);
        }
        if (f == 0)
            c.Oval(cx - 5, cy - 5, 10, 10, S_SPARK);
    }
    return c;
}

// The heads-up display's digits 0-9 (7 x 9 cells from x = 0), the colon at x = 70, and its labels
// "COINS" at y = 9 and "TIME" at y = 18; each glyph with a shadow one pixel down and right.
Canvas HudSheet()
{
    Canvas c(80, 27);
    auto label = [&](int32_t x, int32_t y, const char *text) {
        DrawText(&c, x + 1, y + 1, text, 1, S_SHADOW);
        DrawText(&c, x, y, text, 1, S_TEXT, S_GOLD);
    };
    for (int32_t d = 0; d < 10; ++d) {
        char digit[2] = { (char)('0' + d), 0 };
        label(7 * d, 0, digit);
    }
    label(70, 0, ":");
    label(0, 9, "COINS");
    label(0, 18, "TIME");
    return c;
}

// The title's sheet: the name (158 x 48 from the top), the subtitle (86 x 16 from y = 48) and the
// prompt (68 x 9 from y = 64), each centred in its box.
Canvas TitleSheet()
{
    Canvas c(160, 80);
    auto centred = [&](int32_t boxY, int32_t boxW, int32_t boxH, const char *text, int32_t scale, uint8_t colour, uint8_t shade,
                       int32_t outline) {
        int32_t x = (boxW - TextWidth(text, scale)) / 2, y = boxY + (boxH - 7 * scale) / 2;
        DrawText(&c, x + outline, y + outline, text, scale, S_SHADOW);
        DrawText(&c, x, y, text, scale, colour, shade);
        for (int32_t o = 0; o < outline; ++o) c.Outline(0, boxY, boxW, boxH, S_OUTLINE);
    };
    centred(0, 158, 48, "ZELK", 6, S_LOGO, S_LOGODARK, 2);
    // A highlight along the top of each letter of the name.
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 158; ++x)
            if (c.Get(x, y) == S_LOGO && c.Get(x, y - 6) != S_LOGO && c.Get(x, y - 6) != S_LOGOLIGHT)
                c.Set(x, y, S_LOGOLIGHT);
    centred(48, 86, 16, "V4 DEMO", 2, S_WHITE, S_BLUE, 1);
    centred(64, 68, 9, "PRESS START", 1, S_TEXT, 0, 1);
    return c;
}

// ---- the stages: ground shapes, tiles and chunks ----

struct Loop {
    int32_t x, y, radius, thickness;
};

struct StageSource {
    std::string folder, title;
    int32_t width = 1, height = 1; // chunks
    std::vector<std::pair<int32_t, int32_t>> ground;
    std::vector<Loop> loops;
    std::vector<LegacyActEntity> entities;
};

// The ground's top edge at column x: the straight line between the points around x (the last point at
// or left of x and the next one right of it), the end points held beyond the ends.
double GroundTop(const StageSource &stage, double x)
{
    const auto &g = stage.ground;
    if (x < g.front().first)
        return g.front().second;
    for (size_t i = g.size() - 1; i-- > 0;) {
        if (g[i].first <= x && x < g[i + 1].first) {
            double t = (x - g[i].first) / (g[i + 1].first - g[i].first);
            return g[i].second + t * (g[i + 1].second - g[i].second);
        }
    }
    return g.back().second;
}

// Pixel (x, y) is on a loop's ring: its centre distance d is radius <= d < radius + thickness. `left`
// receives whether it is in the loop's left half.
const Loop *RingAt(const StageSource &stage, int32_t x, int32_t y, bool *left)
{
    for (const Loop &loop : stage.loops) {
        double dx = x + 0.5 - loop.x, dy = y + 0.5 - loop.y, d = std::sqrt(dx * dx + dy * dy);
        if (d >= loop.radius && d < loop.radius + loop.thickness) {
            *left = x < loop.x;
            return &loop;
        }
    }
    return nullptr;
}

bool InGround(const StageSource &stage, int32_t x, int32_t y) { return !stage.ground.empty() && y + 0.5 >= GroundTop(stage, x + 0.5); }

// Solid on collision plane p: the ground on both planes; a loop's left half on plane 1 and its right
// half on plane 0, but the top of its ring (within half its radius of the centre line) on both, so
// that the player can change planes anywhere along the roof.
bool Solid(const StageSource &stage, int32_t x, int32_t y, int32_t p)
{
    if (InGround(stage, x, y))
        return true;
    bool left = false;
    const Loop *loop = RingAt(stage, x, y, &left);
    if (!loop)
        return false;
    if (y < loop->y && 2 * std::abs(x - loop->x) < loop->radius)
        return true;
    return left ? p == 1 : p == 0;
}

// The drawn colour of a foreground pixel (0: nothing there). The ground has a grass edge over
// checkered dirt; a loop's ring is stone with a grass running surface and a dark outer edge.
uint8_t ForegroundColour(const StageSource &stage, int32_t x, int32_t y)
{
    if (InGround(stage, x, y)) {
        double depth = y + 0.5 - GroundTop(stage, x + 0.5);
        if (depth < 3)
            return T_GRASSLIGHT;
        if (depth < 7)
            return T_GRASS;
        if (depth < 9)
            return T_GRASSDARK;
        if (((x * 7 + y * 3) % 23) == 0)
            return T_DIRTLIGHT;
        return ((x >> 4) + (y >> 4)) & 1 ? T_DIRTDARK : T_DIRT;
    }
    bool left = false;
    const Loop *loop = RingAt(stage, x, y, &left);
    if (!loop)
        return 0;
    double dx = x + 0.5 - loop->x, dy = y + 0.5 - loop->y, d = std::sqrt(dx * dx + dy * dy) - loop->radius;
    if (d < 3)
        return T_GRASSLIGHT;
    if (d < 6)
        return T_GRASS;
    if (d >= loop->thickness - 2)
        return T_STONEDARK;
    int32_t course = (int32_t)(d / 8), step = (int32_t)((std::atan2(dy, dx) + 3.14159265) * (loop->radius + d) / 12);
    if (d - course * 8 < 1 || ((step + course) % 2 == 0 && std::fmod((std::atan2(dy, dx) + 3.14159265) * (loop->radius + d), 12.0) < 1))
        return T_STONEDARK;
    return (step + course) % 3 == 0 ? T_STONELIGHT : T_STONE;
}

// Angles are 0-255 a turn, y down, measured along the ground the way the player runs on it: 0 on a
// flat floor, 0xC0 up a wall on its right, 0x80 along a roof, 0x40 down a wall on its left.
uint8_t Angle256(double radians) { return (uint8_t)((int32_t)std::lround(radians * 128 / 3.14159265) & 255); }

struct TileSet {
    std::vector<std::array<uint8_t, 256>> pixels;
    std::vector<LegacyCollisionRecord> masks; // two per tile: plane 0, plane 1
    std::map<std::string, uint16_t> found;

    TileSet() { Add(std::array<uint8_t, 256>{}, LegacyCollisionRecord{}, LegacyCollisionRecord{}); }

    // The number of the tile with these pixels and masks, added when new; 1024 or more when full.
    uint16_t Add(const std::array<uint8_t, 256> &tile, const LegacyCollisionRecord &plane0, const LegacyCollisionRecord &plane1)
    {
        std::string key(tile.begin(), tile.end());
        for (const LegacyCollisionRecord *mask : { &plane0, &plane1 }) {
            key += (char)mask->roofHeights;
            key += std::string((const char *)&mask->angles, 4) + std::string((const char *)mask->heights, 16);
            key += std::string((const char *)&mask->solid, 2);
        }
        auto known = found.find(key);
        if (known != found.end())
            return known->second;
        uint16_t index = (uint16_t)pixels.size();
        pixels.push_back(tile);
        masks.push_back(plane0);
        masks.push_back(plane1);
        found[key] = index;
        return index;
    }
};

struct ChunkSet {
    std::vector<LegacyChunkTile> tiles; // 64 per chunk
    std::map<std::string, uint16_t> found;

    ChunkSet() { Add(std::vector<LegacyChunkTile>(64)); }

    uint16_t Add(const std::vector<LegacyChunkTile> &chunk)
    {
        std::string key;
        for (const LegacyChunkTile &t : chunk) {
            key += std::string((const char *)&t.tileIndex, 2);
            key += (char)t.direction, key += (char)t.visualPlane, key += (char)t.collision[0], key += (char)t.collision[1];
        }
        auto known = found.find(key);
        if (known != found.end())
            return known->second;
        uint16_t index = (uint16_t)(tiles.size() / 64);
        tiles.insert(tiles.end(), chunk.begin(), chunk.end());
        found[key] = index;
        return index;
    }
};

// The collision record of the 16 x 16 tile at (x0, y0) on plane p, measured from the solid pixels:
// floor heights (each column solid from its height down) or roof heights (solid from the top down to
// its height), whichever of the two misplaces fewer pixels.
LegacyCollisionRecord MeasureMask(const StageSource &stage, int32_t x0, int32_t y0, int32_t p)
{
    LegacyCollisionRecord floorMask, roofMask;
    int32_t floorMisses = 0, roofMisses = 0;
    for (int32_t c = 0; c < 16; ++c) {
        bool solid[16];
        int32_t first = -1, last = -1;
        for (int32_t r = 0; r < 16; ++r) {
            solid[r] = Solid(stage, x0 + c, y0 + r, p);
            if (solid[r])
                last = r, first = first < 0 ? r : first;
        }
        if (first < 0)
            continue;
        floorMask.solid |= (uint16_t)(1 << c), roofMask.solid |= (uint16_t)(1 << c);
        floorMask.heights[c] = (uint8_t)first;
        roofMask.heights[c]  = (uint8_t)last;
        for (int32_t r = 0; r < 16; ++r) floorMisses += solid[r] != (r >= first), roofMisses += solid[r] != (r <= last);
    }
    roofMask.roofHeights = true;
    LegacyCollisionRecord mask = roofMisses < floorMisses ? roofMask : floorMask;
    if (!mask.solid)
        return LegacyCollisionRecord{};

    // On a loop's ring every side takes the ring's angle at the tile's centre; elsewhere the floor
    // takes the ground line's slope near the top and the walls and roof face straight out.
    const double cx = x0 + 8, cy = y0 + 8;
    for (const Loop &loop : stage.loops) {
        double dx = cx - loop.x, dy = cy - loop.y, d = std::sqrt(dx * dx + dy * dy);
        if (d < loop.radius + loop.thickness + 12 && cy < GroundTop(stage, cx) - 4) {
            uint8_t a = Angle256(std::atan2(dy, dx) - 3.14159265 / 2);
            mask.angles = a | a << 8 | a << 16 | (uint32_t)a << 24;
            return mask;
        }
    }
    uint8_t floor = 0;
    if (cy < GroundTop(stage, cx) + 24)
        floor = Angle256(std::atan2(GroundTop(stage, x0 + 15.5) - GroundTop(stage, x0 + 0.5), 15.0));
    mask.angles = floor | 0xC0 << 8 | 0x40 << 16 | (uint32_t)0x80 << 24;
    return mask;
}

// The foreground layer of a stage: every 16 x 16 tile drawn and measured, tiles and chunks shared
// wherever they repeat. A loop's left half is drawn on the high plane, in front of the objects.
bool BuildForeground(const StageSource &stage, TileSet *tiles, ChunkSet *chunks, std::vector<uint16_t> *layout)
{
    layout->assign((size_t)stage.width * stage.height, 0);
    for (int32_t cy = 0; cy < stage.height; ++cy) {
        for (int32_t cx = 0; cx < stage.width; ++cx) {
            std::vector<LegacyChunkTile> chunk(64);
            for (int32_t t = 0; t < 64; ++t) {
                int32_t x0 = cx * 128 + (t % 8) * 16, y0 = cy * 128 + (t / 8) * 16;
                std::array<uint8_t, 256> pixels{};
                bool drawn = false, front = false;
                for (int32_t p = 0; p < 256; ++p) {
                    int32_t x = x0 + p % 16, y = y0 + p / 16;
                    pixels[p] = ForegroundColour(stage, x, y);
                    drawn |= pixels[p] != 0;
                    bool left = false;
                    if (!InGround(stage, x, y) && RingAt(stage, x, y, &left) && left)
                        front = true;
                }
                if (!drawn)
                    continue;
                LegacyCollisionRecord plane0 = MeasureMask(stage, x0, y0, 0), plane1 = MeasureMask(stage, x0, y0, 1);
                chunk[t].tileIndex   = tiles->Add(pixels, plane0, plane1);
                chunk[t].visualPlane = front ? 1 : 0;
                chunk[t].collision[0] = plane0.solid ? 0 : 3;
                chunk[t].collision[1] = plane1.solid ? 0 : 3;
            }
            (*layout)[(size_t)cy * stage.width + cx] = chunks->Add(chunk);
        }
    }
    return tiles->pixels.size() <= 1024 || Fail("the tiles of " + stage.folder + " pass the tile sheet's 1024");
}

// ---- the parallax backdrop: 512 x 256 pixels of sky, clouds, peaks, hills and water ----

// The backdrop's bands, top to bottom: each its first line, its scroll factor (0x100 moves with the
// camera), its drift (1/64 pixel per update) and whether the water's ripple deforms it.
const struct Band {
    int32_t firstLine;
    uint16_t factor;
    uint8_t drift, ripple;
} bands[] = {
    { 0, 0x08, 0, 0 }, { 12, 0x10, 6, 0 }, { 92, 0x20, 0, 0 }, { 144, 0x40, 0, 0 }, { 200, 0x60, 0, 1 },
};
const int32_t bandCount = sizeof(bands) / sizeof(bands[0]);

double Wave(double x, double period) { return std::sin(x * 2 * 3.14159265 / period); }

uint8_t BackdropColour(int32_t x, int32_t y)
{
    // Water from line 200, with light streaks.
    if (y >= 200)
        return ((x * 5 + y * 11) % 37 < 3 && y % 3 == 0) ? T_WATERLIGHT : T_WATER;
    // Hills: a wave along the band, their own width 256 so that they tile the 512-pixel layer.
    double hillTop = 166 - 10 * Wave(x, 256) - 6 * Wave(x + 40, 128);
    if (y >= 144 && y >= hillTop)
        return y < hillTop + 2 ? T_HILLLIGHT : ((int32_t)(y - hillTop + 4 * Wave(x, 64)) % 14 < 5 ? T_HILLDARK : T_HILL);
    if (y >= 144)
        return T_PEAKSHADE;
    // Peaks: two rows of triangles, snow on their tips.
    double phase = std::fmod(x + 0.5, 128.0), peakTop = 100 + std::fabs(phase - 64) * 0.7;
    double phase2 = std::fmod(x + 64.5, 128.0), lowTop = 118 + std::fabs(phase2 - 64) * 0.5;
    if (y >= 92 && (y >= peakTop || y >= lowTop)) {
        bool high = y >= peakTop && (y < lowTop);
        if (high && y < peakTop + 8)
            return T_SNOW;
        return (phase < 64) == high ? T_PEAK : T_PEAKSHADE;
    }
    if (y >= 92)
        return T_SKY4;
    // Clouds: puffs along two rows, the 512-pixel width once.
    for (int32_t k = 0; k < 6; ++k) {
        double cx = 40 + k * 86 + (k % 2) * 20, cy = 36 + (k % 3) * 14;
        double dx = std::fmod(x - cx + 512 + 256, 512.0) - 256, dy = y - cy;
        double puff = (dx * dx) / (34.0 * 34.0) + (dy * dy) / (10.0 * 10.0);
        double puff2 = ((dx - 14) * (dx - 14)) / (20.0 * 20.0) + ((dy + 7) * (dy + 7)) / (9.0 * 9.0);
        if (puff < 1 || puff2 < 1)
            return dy > 4 ? T_CLOUDSHADE : T_CLOUD;
    }
    // The sky's gradient, dithered where its bands meet.
    int32_t level = (y + ((x + y) & 1) * 4) / 19;
    return (uint8_t)(T_SKY0 + (level > 4 ? 4 : level));
}

// The backdrop layer (4 x 2 chunks, drawn on the low plane) and its parallax table.
bool BuildBackdrop(TileSet *tiles, ChunkSet *chunks, LegacyBackgroundDescription *backgrounds)
{
    LegacyBackgroundLayer layer;
    layer.xsize = 4;
    layer.ysize = 2;
    layer.type  = 1;
    layer.parallaxFactor = 0; // it does not scroll vertically
    for (int32_t cy = 0; cy < 2; ++cy) {
        for (int32_t cx = 0; cx < 4; ++cx) {
            std::vector<LegacyChunkTile> chunk(64);
            for (int32_t t = 0; t < 64; ++t) {
                std::array<uint8_t, 256> pixels{};
                for (int32_t p = 0; p < 256; ++p) pixels[p] = BackdropColour(cx * 128 + (t % 8) * 16 + p % 16, cy * 128 + (t / 8) * 16 + p / 16);
                chunk[t].tileIndex    = tiles->Add(pixels, LegacyCollisionRecord{}, LegacyCollisionRecord{});
                chunk[t].collision[0] = chunk[t].collision[1] = 3;
            }
            layer.chunks.push_back(chunks->Add(chunk));
        }
    }
    for (int32_t line = 0, band = 0; line < 256; ++line) {
        while (band + 1 < bandCount && line >= bands[band + 1].firstLine) ++band;
        layer.lineScroll.push_back((uint8_t)band);
    }
    backgrounds->generation = 4;
    for (const Band &band : bands) backgrounds->hParallax.push_back({ band.factor, band.drift, band.ripple });
    backgrounds->layers = { layer };
    return tiles->pixels.size() <= 1024 || Fail("the backdrop's tiles pass the tile sheet's 1024");
}

Bytes TileSheetGif(const TileSet &tiles)
{
    Bytes pixels;
    for (const auto &tile : tiles.pixels) pixels.insert(pixels.end(), tile.begin(), tile.end());
    return MakeGif(16, 16 * (int32_t)tiles.pixels.size(), Palette(128, tileColours, T_END - T_SKY0), pixels);
}

// ---- the descriptions ----

struct GameSource {
    LegacyGameConfigDescription config;
    std::vector<std::string> scripts; // below Data/Scripts/, in type order
};

bool ReadGame(const std::string &path, GameSource *game)
{
    std::vector<std::vector<std::string>> entries;
    if (!ReadEntries(path, &entries))
        return false;
    LegacyGameConfigDescription &config = game->config;
    config.generation = 4;
    for (int32_t c = 0; c < S_COUNT; ++c) config.startColours[c] = spriteColours[c];
    const char *categories[4] = { "Presentation", "Regular", "Special", "Bonus" };
    for (const auto &e : entries) {
        if (e[0] == "title")
            config.title = Rest(e, 1);
        else if (e[0] == "description")
            config.description = Rest(e, 1);
        else if (e[0] == "global" && e.size() == 3)
            config.globals.push_back({ e[1], (int32_t)strtol(e[2].c_str(), nullptr, 0) });
        else if (e[0] == "sfx" && e.size() == 3)
            config.soundEffects.push_back({ e[1], e[2] });
        else if (e[0] == "object" && e.size() == 3)
            config.objects.push_back({ e[1], e[2] }), game->scripts.push_back(e[2]);
        else if (e[0] == "stage" && e.size() >= 5) {
            int32_t category = 0;
            while (category < 4 && e[1] != categories[category]) ++category;
            if (category == 4)
                return Fail(path + ": no stage category " + e[1]);
            config.stageLists[category].push_back({ e[2], e[3], Rest(e, 4) });
        }
        else
            return Fail(path + ": cannot read the entry \"" + Rest(e, 0) + "\"");
    }
    return true;
}

// An act entity's attribute by name: its bit in the attribute mask.
int32_t AttributeBit(const std::string &name)
{
    const char *names[15] = { "state", "direction", "scale", "rotation", "drawOrder", "priority", "alpha", "animation",
                              "animationSpeed", "frame", "inkEffect", "value0", "value1", "value2", "value3" };
    for (int32_t bit = 0; bit < 15; ++bit)
        if (name == names[bit])
            return bit;
    return -1;
}

bool ReadStage(const std::string &path, const GameSource &game, StageSource *stage)
{
    std::vector<std::vector<std::string>> entries;
    if (!ReadEntries(path, &entries))
        return false;
    auto number = [](const std::string &word) { return (int32_t)strtol(word.c_str(), nullptr, 0); };
    auto entity = [&](const std::string &typeName, int32_t x, int32_t y, LegacyActEntity *out) {
        for (size_t t = 0; t < game.config.objects.size(); ++t) {
            if (game.config.objects[t].first == typeName) {
                out->type = (uint8_t)(t + 1);
                out->xpos = x << 16;
                out->ypos = y << 16;
                return true;
            }
        }
        return Fail(path + ": no object type " + typeName);
    };
    for (const auto &e : entries) {
        if (e[0] == "title")
            stage->title = Rest(e, 1);
        else if (e[0] == "size" && e.size() == 3)
            stage->width = number(e[1]), stage->height = number(e[2]);
        else if (e[0] == "ground" && e.size() == 3)
            stage->ground.push_back({ number(e[1]), number(e[2]) });
        else if (e[0] == "loop" && e.size() == 5)
            stage->loops.push_back({ number(e[1]), number(e[2]), number(e[3]), number(e[4]) });
        else if (e[0] == "object" && e.size() >= 4) {
            LegacyActEntity object;
            if (!entity(e[1], number(e[2]), number(e[3]), &object))
                return false;
            for (size_t a = 4; a < e.size(); ++a) {
                size_t equals = e[a].find('=');
                int32_t bit = equals == std::string::npos ? -1 : AttributeBit(e[a].substr(0, equals));
                if (bit < 0)
                    return Fail(path + ": no entity attribute " + e[a]);
                object.mask |= (uint16_t)(1 << bit);
                object.attributes[bit] = number(e[a].substr(equals + 1));
            }
            stage->entities.push_back(object);
        }
        else if (e[0] == "coins" && e.size() == 6) {
            for (int32_t c = 0; c < number(e[3]); ++c) {
                LegacyActEntity coin;
                if (!entity("Coin", number(e[1]) + c * number(e[4]), number(e[2]) + c * number(e[5]), &coin))
                    return false;
                stage->entities.push_back(coin);
            }
        }
        else
            return Fail(path + ": cannot read the entry \"" + Rest(e, 0) + "\"");
    }
    if (stage->width < 1 || stage->height < 1 || stage->width > 255 || stage->height > 255)
        return Fail(path + ": the size must be 1-255 chunks each way");
    for (const Loop &loop : stage->loops)
        if (loop.x % 16)
            return Fail(path + ": a loop's centre x must be a multiple of 16");
    return true;
}

// ---- sounds ----

const int32_t sampleRate = 44100;

// A tone of `seconds` whose frequency follows `pitch` (t from 0 to 1), square or sine, fading out.
std::vector<int16_t> Tone(double seconds, double (*pitch)(double), bool square, double volume)
{
    std::vector<int16_t> samples((size_t)(seconds * sampleRate));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = (double)i / samples.size();
        phase += pitch(t) / sampleRate;
        double wave = square ? (std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0) : std::sin(phase * 2 * 3.14159265);
        samples[i] = (int16_t)(wave * volume * (1 - t) * 32767);
    }
    return samples;
}

std::vector<int16_t> Noise(double seconds, double volume)
{
    std::vector<int16_t> samples((size_t)(seconds * sampleRate));
    uint32_t state = 12345;
    int16_t held = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = (double)i / samples.size();
        // Each random value is held longer as the burst goes on, so it drops in pitch.
        if (i % (1 + (size_t)(t * 24)) == 0) {
            state = state * 1664525 + 1013904223;
            held  = (int16_t)((int32_t)(state >> 16) - 32768);
        }
        samples[i] = (int16_t)(held * volume * (1 - t) * (1 - t));
    }
    return samples;
}

bool WriteSounds(const std::string &data)
{
    const std::string dir = data + "SoundFX/Demo/";
    return Put(dir + "Jump.wav", MakeWav16(Tone(0.16, [](double t) { return 280.0 + 700.0 * t; }, true, 0.22))) &&
           Put(dir + "Coin.wav", MakeWav16(Tone(0.22, [](double t) { return t < 0.3 ? 1318.5 : 1760.0; }, false, 0.35))) &&
           Put(dir + "Pop.wav", MakeWav16(Noise(0.25, 0.45))) &&
           Put(dir + "Hurt.wav", MakeWav16(Tone(0.32, [](double t) { return 620.0 - 460.0 * t; }, true, 0.25)));
}

// The music loop of Breeze.music: its tempo, then "tune" and "bass" lines of eighth notes (a letter
// and an octave, "-" holding the note before, "." a rest). The tune is a square wave, the bass a
// triangle, each note fading as it is held.
bool WriteMusic(const std::string &source, const std::string &path)
{
    std::vector<std::vector<std::string>> entries;
    if (!ReadEntries(source, &entries))
        return false;
    double tempo = 120;
    std::vector<double> voices[2]; // Hz per eighth, 0 a rest, -1 held
    const int32_t semitones[7] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G, counted from C
    for (const auto &e : entries) {
        if (e[0] == "tempo" && e.size() == 2) {
            tempo = atof(e[1].c_str());
            continue;
        }
        if (e[0] != "tune" && e[0] != "bass")
            return Fail(source + ": cannot read the entry \"" + Rest(e, 0) + "\"");
        std::vector<double> &notes = voices[e[0] == "bass"];
        for (size_t w = 1; w < e.size(); ++w) {
            const std::string &note = e[w];
            if (note == "-" || note == ".")
                notes.push_back(note == "-" ? -1 : 0);
            else if (note.size() == 2 && note[0] >= 'A' && note[0] <= 'G' && isdigit((unsigned char)note[1]))
                notes.push_back(440.0 * std::pow(2.0, (12 * (note[1] - '0' + 1) + semitones[note[0] - 'A'] - 69) / 12.0));
            else
                return Fail(source + ": no note " + note);
        }
    }
    if (voices[0].empty() || voices[0].size() != voices[1].size() || tempo <= 0)
        return Fail(source + ": the tune and the bass must be as long as each other");

    const size_t steps = voices[0].size(), stepSamples = (size_t)(60.0 / tempo / 2 * sampleRate);
    std::vector<int16_t> samples(steps * stepSamples);
    double phase[2] = {}, frequency[2] = {};
    size_t started[2] = {};
    for (size_t s = 0; s < steps; ++s) {
        for (int32_t v = 0; v < 2; ++v) {
            if (voices[v][s] >= 0)
                frequency[v] = voices[v][s], started[v] = s;
        }
        for (size_t i = 0; i < stepSamples; ++i) {
            double mix = 0;
            for (int32_t v = 0; v < 2; ++v) {
                if (frequency[v] <= 0)
                    continue;
                phase[v] += frequency[v] / sampleRate;
                double held = ((s - started[v]) * stepSamples + i) / (double)sampleRate, f = std::fmod(phase[v], 1.0);
                if (v == 0)
                    mix += (f < 0.25 ? 1.0 : -0.33) * 0.16 * std::exp(-held * 2.5);
                else
                    mix += (f < 0.5 ? 4 * f - 1 : 3 - 4 * f) * 0.3 * std::exp(-held * 1.5);
            }
            samples[s * stepSamples + i] = (int16_t)(mix * 32767);
        }
    }
    return Put(path, MakeWav16(samples));
}

// ---- the game folder ----

bool WriteStage(const std::string &data, const StageSource &stage, const Bytes &tileSheet, const Bytes &chunkFile,
                const Bytes &masksFile, const Bytes &backgroundsFile, const std::vector<uint16_t> &layout)
{
    LegacyStageConfigDescription config;
    config.generation        = 4;
    config.loadGlobalScripts = 1;

    LegacyActDescription act;
    act.generation = 4;
    act.title      = stage.title;
    // The backdrop, the foreground's low plane, no layer, the foreground's high plane.
    const uint8_t layers[4] = { 1, 0, 9, 0 };
    memcpy(act.activeLayers, layers, sizeof(layers));
    act.midPoint = 3;
    act.width    = (uint8_t)stage.width;
    act.height   = (uint8_t)stage.height;
    act.layout   = layout;
    act.entities = stage.entities;

    const std::string dir = data + "Stages/" + stage.folder + "/";
    return Put(dir + "StageConfig.bin", MakeLegacyStageConfig(config)) && Put(dir + "Act1.bin", MakeLegacyAct(act)) &&
           Put(dir + "Backgrounds.bin", backgroundsFile) && Put(dir + "128x128Tiles.bin", chunkFile) &&
           Put(dir + "CollisionMasks.bin", masksFile) && Put(dir + "16x16Tiles.gif", tileSheet);
}

bool BuildGame(const std::string &source, const std::string &gameDir, const std::string &musicWav)
{
    const std::string data = gameDir + "/Data/";
    GameSource game;
    if (!ReadGame(source + "/Game.txt", &game) || !ReadFont(source + "/Font.txt"))
        return false;

    // Every stage shares one tile sheet, one chunk file and one mask file: the backdrop's tiles first,
    // then each stage's foreground.
    TileSet tiles;
    ChunkSet chunks;
    LegacyBackgroundDescription backgrounds;
    if (!BuildBackdrop(&tiles, &chunks, &backgrounds))
        return false;
    std::vector<StageSource> stages;
    std::vector<std::vector<uint16_t>> layouts;
    for (const auto &list : game.config.stageLists) {
        for (const LegacyGameConfigScene &scene : list) {
            StageSource stage;
            stage.folder = scene.folder;
            if (!ReadStage(source + "/Stages/" + scene.folder + ".txt", game, &stage))
                return false;
            std::vector<uint16_t> layout;
            if (!stage.ground.empty() && !BuildForeground(stage, &tiles, &chunks, &layout))
                return false;
            layout.resize((size_t)stage.width * stage.height, 0);
            stages.push_back(stage);
            layouts.push_back(layout);
        }
    }
    if (chunks.tiles.size() / 64 > 512)
        return Fail("the stages' chunks pass the 512 a chunk file holds");
    printf("zelk-demo-v4-build: %zu tiles, %zu chunks\n", tiles.pixels.size(), chunks.tiles.size() / 64);

    Bytes backgroundsFile;
    std::string error;
    if (!MakeLegacyBackgrounds(backgrounds, &backgroundsFile, &error))
        return Fail(error);
    const Bytes tileSheet = TileSheetGif(tiles), chunkFile = MakeLegacyChunks(chunks.tiles), masksFile = MakeLegacyCollisionMasks(tiles.masks);
    for (size_t s = 0; s < stages.size(); ++s)
        if (!WriteStage(data, stages[s], tileSheet, chunkFile, masksFile, backgroundsFile, layouts[s]))
            return false;

    for (const std::string &script : game.scripts) {
        std::string text;
        const std::string name = script.substr(script.rfind('/') + 1);
        if (!ReadText(source + "/Scripts/" + name, &text) || !Put(data + "Scripts/" + script, Bytes(text.begin(), text.end())))
            return false;
    }
    return Put(data + "Game/GameConfig.bin", MakeLegacyGameConfig(game.config)) && WriteSheet(data + "Sprites/Demo/Player.gif", PlayerSheet()) &&
           WriteSheet(data + "Sprites/Demo/Items.gif", ItemSheet()) && WriteSheet(data + "Sprites/Demo/Hud.gif", HudSheet()) &&
           WriteSheet(data + "Sprites/Demo/Title.gif", TitleSheet()) &&
           Put(data + "Animations/Demo/Player.ani", MakeLegacyAnimation(PlayerAnimations())) && WriteSounds(data) && WriteMusic(source + "/Breeze.music", musicWav);
}

// The bytecode form: the game folder's Data without its script text, and the compiled scripts.
bool BuildPack(const std::string &gameDir, const std::string &bytecodePath, const std::string &packPath)
{
    std::vector<DataPackSource> entries, kept;
    std::string error, bytecode;
    if (!CollectDataFolder(&entries, (gameDir + "/Data").c_str(), {}, &error))
        return Fail(error);
    for (DataPackSource &entry : entries) {
        bool scriptText = entry.path.rfind("Data/Scripts/", 0) == 0 && entry.path.size() > 4 && entry.path.substr(entry.path.size() - 4) == ".txt";
        if (!scriptText)
            kept.push_back(std::move(entry));
    }
    if (!ReadText(bytecodePath, &bytecode))
        return false;
    kept.push_back({ "Bytecode/GlobalCode.bin", Bytes(bytecode.begin(), bytecode.end()), false });
    return WriteDataPack(packPath.c_str(), '4', kept, &error) || Fail(error);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && !strcmp(argv[1], "--pack"))
        return BuildPack(argv[2], argv[3], argv[4]) ? 0 : 1;
    if (argc == 4)
        return BuildGame(argv[1], argv[2], argv[3]) ? 0 : 1;
    fprintf(stderr, "usage: zelk-demo-v4-build SOURCE_DIR GAME_DIR MUSIC_WAV\n"
                    "       zelk-demo-v4-build --pack GAME_DIR BYTECODE_FILE PACK_FILE\n");
    return 2;
}
