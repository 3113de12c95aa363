// zelk-demo-v3-build: writes the bundled v3 demo game from its readable sources, in two forms.
//   zelk-demo-v3-build text SOURCE_DIR GAME_DIR MUSIC_DIR
//   zelk-demo-v3-build pack SOURCE_DIR GAME_DIR PACK_DIR
// "text" writes GAME_DIR/Data: the game configuration from Game.txt, the master palette from
// Palette.txt, the sprite sheets of Art.txt, the animation files of Animations.txt, the tile sheet of
// Tiles.txt, each stage's files from its FOLDER.stage, the sound effects from NAME.sound, and the
// scripts of SOURCE_DIR/Scripts as text; the music tracks go to MUSIC_DIR/NAME.wav, for the build to
// encode into GAME_DIR/Data/Music/V3Demo/NAME.ogg.
// "pack" compiles the game-wide scripts of SOURCE_DIR/Scripts into one bytecode file, with the names
// the engine resolves while compiling (global variables, sound effects, object types) set up as a
// stage load sets them, and writes PACK_DIR/Data.zelk: everything of GAME_DIR/Data but the script
// text, and the bytecode file in its place.
#include "DataPackWriter.hpp"
#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"
#include "ScriptBytecodeWriter.hpp"
#include "User/UserCore.hpp"
#include "WavWriter.hpp"
#include "core/CoreHooks.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace Zelk;

namespace
{

typedef std::vector<uint8_t> Bytes;
typedef std::vector<std::string> Words;

const char *const toolName = "zelk-demo-v3-build";
// Everything the game names lives in a folder of its own below each kind of data.
const std::string gameFolder = "V3Demo/";

// Prints its own message, so callers can chain Put with && and just return false: the first
// failing file stops the rest of the chain.
bool Put(const std::string &path, const Bytes &bytes)
{
    if (WriteBytesToFile(path, bytes))
        return true;
    fprintf(stderr, "%s: cannot write %s\n", toolName, path.c_str());
    return false;
}

// ---- reading the sources ----

// A source file's lines, read as directives (words; blank lines and lines starting with '#' are
// skipped) and as blocks of raw rows ending at a line "end".
struct Source {
    std::string path;
    std::vector<std::string> lines;
    // Index of the next unread line. Directive and Block both advance it, so a block starts on the
    // line straight after the directive that announced it.
    size_t next = 0;
    // Counted from 1, and still 0 before the first read. Rest indexes lines with lineNo - 1, so it
    // needs a successful Directive or Block before it.
    int32_t lineNo = 0; // of the line read last

    // Returns false whatever the message, so that a reader can report and give up in one
    // statement: return source.Fail(...).
    bool Fail(const std::string &message) const
    {
        fprintf(stderr, "%s:%d: %s\n", path.c_str(), lineNo, message.c_str());
        return false;
    }
    // Returns false at the end of the source, which callers take as a normal finish and not as an
    // error.
    bool Directive(Words *words)
    {
        while (next < lines.size()) {
            // Both counters move before the line is used. On the first call next goes from 0 to 1,
            // lineNo becomes 1, and the line read is lines[0].
            lineNo = (int32_t)++next;
            std::istringstream in(lines[next - 1]);
            words->clear();
            for (std::string word; in >> word;) words->push_back(word);
            // The test for an empty list comes first because a blank line has no word to look
            // into. Callers may therefore rely on words[0] existing and having at least one
            // character.
            if (!words->empty() && (*words)[0][0] != '#')
                return true;
        }
        return false;
    }
    // The text after the first `skip` words of the line read last.
    std::string Rest(size_t skip) const
    {
        // Splits the raw line again, because the word list has lost the spacing. Blanks inside the
        // remaining text survive: for a line "title A  B", Rest(1) gives "A  B" with both spaces.
        std::istringstream in(lines[(size_t)lineNo - 1]);
        std::string word;
        for (size_t w = 0; w < skip; ++w) in >> word;
        std::string rest;
        std::getline(in, rest);
        // Drops the blanks between the skipped words and the text. A line with nothing after the
        // skipped words gives an empty string.
        size_t first = rest.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : rest.substr(first);
    }
    // Rows are kept raw, with leading blanks, blank lines and a '#' at the start, since in
    // drawings and maps these can be picture content and not layout or remarks.
    bool Block(std::vector<std::string> *rows)
    {
        rows->clear();
        while (next < lines.size()) {
            lineNo = (int32_t)++next;
            // The whole line must be exactly "end". With a blank before or after it, the line
            // counts as one more row.
            if (lines[next - 1] == "end")
                return true;
            rows->push_back(lines[next - 1]);
        }
        return Fail("the block has no \"end\"");
    }
};

// Appends to source->lines and leaves the read position alone, so it expects a freshly made
// Source.
bool ReadSource(const std::string &path, Source *source)
{
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "%s: cannot read %s\n", toolName, path.c_str());
        return false;
    }
    source->path = path;
    for (std::string line; std::getline(in, line);) {
        // Strips the carriage return of files with Windows line ends. Otherwise it would stay on
        // each raw row, so "end" would not match and PlaceRows would look for a colour of that
        // name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        source->lines.push_back(line);
    }
    return true;
}

bool ReadText(const std::string &path, std::string *text)
{
    // Opened in binary so that the scripts are copied byte for byte, unlike the line-based reading
    // of ReadSource. The result replaces the old text, so callers can reuse one string.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: cannot read %s\n", toolName, path.c_str());
        return false;
    }
    std::stringstream content;
    content << in.rdbuf();
    *text = content.str();
    return true;
}

// A number written in decimal or as 0x... hexadecimal.
bool Number(const std::string &word, int32_t *value)
{
    char *end = nullptr;
    // Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while a leading 0
    // without the x means octal, so "010" gives 8. A minus sign is accepted.
    long v    = strtol(word.c_str(), &end, 0);
    // Trailing characters make the word invalid, so "12px" is refused. An empty word needs its own
    // test because strtol stops at its terminator, which looks like a complete number.
    if (word.empty() || *end)
        return false;
    *value = (int32_t)v;
    return true;
}

// Reads `count` numbers from words[first] on. Further words are no error here, so a directive with
// a fixed length checks words.size() itself. Values after the first bad word stay as the caller
// set them, which is how optional numbers keep their 0.
bool Numbers(Source &source, const Words &words, size_t first, size_t count, int32_t *values)
{
    if (words.size() < first + count)
        return source.Fail("\"" + words[0] + "\" takes " + std::to_string(count) + " numbers");
    for (size_t i = 0; i < count; ++i)
        if (!Number(words[first + i], &values[i]))
            return source.Fail("\"" + words[first + i] + "\" is not a number");
    return true;
}

// Colours named by one character: "colour CHAR 0xRRGGBB" lines give entries first, first + 1, ...
struct ColourSet {
    // '.' is entry 0 in both palettes from the start. Add refuses characters already present, so
    // no "colour" line can redefine it.
    std::map<char, uint8_t> entries = { { '.', 0 } };
    std::vector<uint32_t> palette   = std::vector<uint32_t>(256, 0);
    // The master palette counts from 1 and the tile colours from 128. Tile colours thus take
    // entries 128 to 255, and at most 128 of them fit.
    int32_t nextEntry;

    explicit ColourSet(int32_t first) : nextEntry(first) {}
    // Words after the third are ignored, so a colour line may end in a remark. Both checks run
    // before anything is stored, which means a refused line leaves the set unchanged.
    bool Add(Source &source, const Words &words)
    {
        int32_t rgb = 0;
        if (words.size() < 3 || words[1].size() != 1 || !Number(words[2], &rgb))
            return source.Fail("colour CHAR 0xRRGGBB");
        // The limit of 255 keeps the index inside the palette and lets the entry fit the byte that
        // PlaceRows writes as a pixel.
        if (nextEntry > 255 || entries.count(words[1][0]))
            return source.Fail("no room for the colour, or its character is taken");
        entries[words[1][0]] = (uint8_t)nextEntry;
        palette[nextEntry++] = (uint32_t)rgb;
        return true;
    }
};

// ---- pictures ----

struct Canvas {
    // The pixels are stored row by row, and their count must equal width * height: Set and Get
    // check coordinates against the size, not against the vector.
    int32_t width = 0, height = 0;
    Bytes pixels;
    // Points outside the canvas are dropped, so drawings, glyph edges and recoloured areas may
    // hang over the border.
    void Set(int32_t x, int32_t y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[(size_t)y * width + x] = c;
    }
    uint8_t Get(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height ? pixels[(size_t)y * width + x] : 0; }
};

// Rows of colour characters placed on the canvas from (x, y).
bool PlaceRows(Source &source, const ColourSet &colours, const std::vector<std::string> &rows, int32_t x, int32_t y, Canvas *canvas)
{
    // Rows may differ in length. Cells beyond the end of a short row keep what the canvas held,
    // while a '.' overwrites its cell with entry 0 and so erases older drawing there.
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            auto entry = colours.entries.find(rows[r][c]);
            if (entry == colours.entries.end())
                return source.Fail(std::string("no colour is called '") + rows[r][c] + "'");
            canvas->Set(x + (int32_t)c, y + (int32_t)r, entry->second);
        }
    }
    return true;
}

// The engine's 8x8 font glyph c, one pixel in `scale` x `scale` blocks, inside a one-pixel edge.
void DrawGlyph(Canvas *canvas, int32_t x, int32_t y, uint8_t c, int32_t scale, uint8_t fill, uint8_t edge)
{
    // Each glyph takes 64 bytes, one per pixel, and the mask keeps the index within 128 glyphs.
    // 'A' is 65, so its glyph starts at byte 4160.
    const uint8_t *glyph = &devTextStencil[(c & 0x7F) * 64];
    // The first pass draws the whole edge and the second the fill. In a single pass, the edge
    // around a later pixel would cover the fill of its neighbours drawn before it.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t gy = 0; gy < 8 * scale; ++gy) {
            for (int32_t gx = 0; gx < 8 * scale; ++gx) {
                if (!glyph[(gy / scale) * 8 + gx / scale])
                    continue;
                if (pass == 0) {
                    // Every set pixel spreads to the 3 x 3 block around it. The offset of 1 makes
                    // room for that on the left and top, so at scale 2 a glyph covers 18 x 18
                    // pixels starting at (x, y).
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx) canvas->Set(x + 1 + gx + dx, y + 1 + gy + dy, edge);
                }
                else {
                    canvas->Set(x + 1 + gx, y + 1 + gy, fill);
                }
            }
        }
    }
}

// Art.txt: the sprite sheets.
bool WriteSheets(const std::string &source, const ColourSet &colours, const std::string &data)
{
    Source art;
    if (!ReadSource(source + "/Art.txt", &art))
        return false;
    // Empty until the first "sheet" line. From then on it names the sheet being drawn on `canvas`.
    std::string sheetPath;
    Canvas canvas;
    // Writes the sheet drawn so far. With none begun it reports success, which lets the first
    // "sheet" line pass through the same check as the later ones.
    auto finish = [&]() { return sheetPath.empty() || Put(data + "Sprites/" + sheetPath, MakeGif(canvas.width, canvas.height, colours.palette, canvas.pixels)); };

    Words words;
    std::vector<std::string> rows;
    while (art.Directive(&words)) {
        int32_t v[6] = {};
        if (words[0] == "sheet") {
            // finish runs first, because the lines below replace the path and canvas of the sheet
            // before. The last test finds powers of two: 256 & 255 is 0 and passes, while 96 & 95
            // is 64 and is refused.
            if (!finish() || words.size() != 4 || !Numbers(art, words, 2, 2, v) || v[0] <= 0 || v[1] <= 0 || (v[0] & (v[0] - 1)))
                return art.Fail("sheet PATH WIDTH HEIGHT, the width a power of two");
            sheetPath = words[1];
            canvas    = Canvas{ v[0], v[1], Bytes((size_t)v[0] * v[1], 0) };
        }
        else if (sheetPath.empty()) {
            return art.Fail("\"" + words[0] + "\" before the first sheet");
        }
        else if (words[0] == "at") {
            // The order matters: the position comes from the words of this line, then Block
            // consumes the rows below it, and then they can be drawn. Each step prints its own
            // error.
            if (!Numbers(art, words, 1, 2, v) || !art.Block(&rows) || !PlaceRows(art, colours, rows, v[0], v[1], &canvas))
                return false;
        }
        else if (words[0] == "recolour") {
            // The directive and its six numbers make 7 words, and the rest must pair up. Numbers
            // fails first on a shorter line, so the unsigned subtraction cannot wrap.
            if (!Numbers(art, words, 1, 6, v) || (words.size() - 7) % 2)
                return art.Fail("recolour X Y W H TX TY, then pairs of colours");
            std::map<uint8_t, uint8_t> swap;
            for (size_t p = 7; p + 1 < words.size(); p += 2) {
                auto from = colours.entries.find(words[p][0]), to = colours.entries.find(words[p + 1][0]);
                if (from == colours.entries.end() || to == colours.entries.end())
                    return art.Fail("recolour names a colour Palette.txt lacks");
                // Works on palette entries and not on characters. If a colour is named twice as
                // the source, the later pair counts.
                swap[from->second] = to->second;
            }
            for (int32_t y = 0; y < v[3]; ++y) {
                for (int32_t x = 0; x < v[2]; ++x) {
                    // Each pixel is looked up once by the value read, so the pairs "a b b a"
                    // exchange two colours. Colours without a pair are copied as they are, and a
                    // target equal to the source position recolours in place.
                    uint8_t c = canvas.Get(v[0] + x, v[1] + y);
                    canvas.Set(v[4] + x, v[5] + y, swap.count(c) ? swap[c] : c);
                }
            }
        }
        else if (words[0] == "font") {
            // Each glyph with a shadow one pixel down and right, kept inside its 8 x 8 cell.
            if (!Numbers(art, words, 1, 2, v))
                return false;
            // Checked up front because `at` below throws for a missing key.
            if (!colours.entries.count('W') || !colours.entries.count('Y') || !colours.entries.count('K'))
                return art.Fail("the font is drawn in the colours W, Y and K, which Palette.txt lacks");
            // Draws the character set twice, first in W and then in Y. One set is 16 glyphs across
            // and 8 down, so 128 x 64 pixels, and the second set starts 128 pixels below the
            // first.
            for (int32_t half = 0; half < 2; ++half) {
                uint8_t fill = colours.entries.at(half ? 'Y' : 'W'), shadow = colours.entries.at('K');
                for (int32_t c = 0; c < 128; ++c) {
                    const uint8_t *glyph = &devTextStencil[c * 64];
                    // The low four bits of the character give the column and the rest the row. 'A'
                    // is 65, so column 1 and row 4: its cell is (8, 32) from the origin in the
                    // first set and (8, 160) in the second.
                    int32_t cellX = v[0] + (c & 15) * 8, cellY = v[1] + half * 128 + (c >> 4) * 8;
                    // All shadow pixels go down before the fill, so that where both fall on the
                    // same pixel the fill wins. The limits on column and row stop the last ones
                    // from spilling into the next cell.
                    for (int32_t p = 0; p < 64; ++p) {
                        if (glyph[p] && p % 8 < 7 && p / 8 < 7)
                            canvas.Set(cellX + p % 8 + 1, cellY + p / 8 + 1, shadow);
                    }
                    for (int32_t p = 0; p < 64; ++p) {
                        if (glyph[p])
                            canvas.Set(cellX + p % 8, cellY + p / 8, fill);
                    }
                }
            }
        }
        else if (words[0] == "text") {
            // Seven words guarantee that at least one word of text follows the six read here. Only
            // the first character of FILL and EDGE is used.
            if (words.size() < 7 || !Numbers(art, words, 1, 3, v) || !colours.entries.count(words[4][0]) || !colours.entries.count(words[5][0]))
                return art.Fail("text X Y SCALE FILL EDGE STRING");
            // Taken from the raw line and not from the words, so that runs of blanks within the
            // text are drawn as written.
            std::string text = art.Rest(6);
            // Characters advance by 8 * SCALE pixels without counting the edge. At scale 2 the
            // third one starts 32 pixels right of X.
            for (size_t i = 0; i < text.size(); ++i)
                DrawGlyph(&canvas, v[0] + (int32_t)i * 8 * v[2], v[1], (uint8_t)text[i], v[2], colours.entries.at(words[4][0]),
                          colours.entries.at(words[5][0]));
        }
        else {
            return art.Fail("unknown directive \"" + words[0] + "\"");
        }
    }
    // No further "sheet" line follows the last sheet, so it is written here.
    return finish();
}

// Animations.txt: the animation files.
bool WriteAnimations(const std::string &source, const std::string &data)
{
    Source text;
    if (!ReadSource(source + "/Animations.txt", &text))
        return false;
    std::string filePath;
    LegacyAnimationDescription file;
    // The same scheme as in WriteSheets: a file is collected in memory and written when the next
    // "file" line or the end of the source arrives.
    auto finish = [&]() { return filePath.empty() || Put(data + "Animations/" + filePath, MakeLegacyAnimation(file)); };

    Words words;
    while (text.Directive(&words)) {
        int32_t v[32] = {};
        if (words[0] == "file") {
            if (!finish() || words.size() != 2)
                return text.Fail("file PATH");
            filePath = words[1];
            file     = LegacyAnimationDescription();
        }
        else if (filePath.empty()) {
            return text.Fail("\"" + words[0] + "\" before the first file");
        }
        else if (words[0] == "sheet" && words.size() == 2) {
            file.sheets.push_back(words[1]);
        }
        else if (words[0] == "hitbox") {
            if (!Numbers(text, words, 1, 32, v))
                return false;
            LegacyHitboxSet set;
            // The 32 numbers fill eight boxes of four, box by box. Number 13, counted from 0,
            // lands in boxes[3][1].
            for (int32_t b = 0; b < 32; ++b) set.boxes[b / 4][b % 4] = (int8_t)v[b];
            file.hitboxes.push_back(set);
        }
        else if (words[0] == "animation") {
            if (words.size() != 4 || !Numbers(text, words, 2, 2, v))
                return text.Fail("animation NAME SPEED LOOP");
            LegacyAnimation animation;
            animation.name      = words[1];
            animation.speed     = (uint8_t)v[0];
            animation.loopPoint = (uint8_t)v[1];
            file.animations.push_back(animation);
        }
        else if (words[0] == "frame") {
            // A line of nine or more words carries the optional hitbox and reads 8 numbers. With
            // eight words 7 are read, and v[7] keeps its 0, so the frame uses hitbox 0. The test
            // for an animation protects the back() call below.
            if (file.animations.empty() || !Numbers(text, words, 1, words.size() > 8 ? 8 : 7, v))
                return text.Fail("frame SHEET X Y W H PX PY [HITBOX], inside an animation");
            LegacyAnimationFrame frame;
            // Each value is stored in one byte: sheet, position, size and hitbox must lie in 0 to
            // 255, and the pivots in -128 to 127.
            frame.sheet = (uint8_t)v[0], frame.x = (uint8_t)v[1], frame.y = (uint8_t)v[2], frame.width = (uint8_t)v[3];
            frame.height = (uint8_t)v[4], frame.pivotX = (int8_t)v[5], frame.pivotY = (int8_t)v[6], frame.hitbox = (uint8_t)v[7];
            file.animations.back().frames.push_back(frame);
        }
        else {
            return text.Fail("unknown directive \"" + words[0] + "\"");
        }
    }
    return finish();
}

// ---- tiles and stages ----

struct Tileset {
    std::map<char, uint16_t> index; // tile number by map character; ' ' is tile 0
    // Indexed by tile number and started with tile 0, which is not solid. ReadTiles adds one
    // element for each drawing, so the size is the number of tiles including tile 0.
    std::vector<bool> solid = { false };
    Bytes gif;
};

// Tiles.txt: the tile sheet, tile 0 left transparent.
bool ReadTiles(const std::string &source, Tileset *tiles)
{
    Source text;
    if (!ReadSource(source + "/Tiles.txt", &text))
        return false;
    ColourSet colours(128);
    std::vector<std::vector<std::string>> drawings;
    Words words;
    std::vector<std::string> rows;
    while (text.Directive(&words)) {
        if (words[0] == "colour") {
            if (!colours.Add(text, words))
                return false;
        }
        else if (words[0] == "tile") {
            // The character cannot be a blank, because the words were split at blanks. That keeps
            // ' ' free for tile 0, which is added after the loop.
            if (words.size() != 3 || words[1].size() != 1 || (words[2] != "solid" && words[2] != "none") || tiles->index.count(words[1][0]))
                return text.Fail("tile CHAR solid|none, each character once");
            if (!text.Block(&rows) || rows.size() != 16)
                return text.Fail("a tile is 16 rows");
            // The first drawing becomes tile 1. The number is taken before the drawing is stored,
            // and solid grows in the same step, so the three stay aligned.
            tiles->index[words[1][0]] = (uint16_t)(drawings.size() + 1);
            tiles->solid.push_back(words[2] == "solid");
            drawings.push_back(rows);
        }
        else {
            return text.Fail("unknown directive \"" + words[0] + "\"");
        }
    }
    tiles->index[' '] = 0;
    // One column of tiles, tile t starting at row 16 * t. Three drawings give a sheet of 16 x 64
    // pixels, or 1024 bytes, whose first 16 rows remain 0.
    Canvas sheet{ 16, 16 * (int32_t)(drawings.size() + 1), Bytes((size_t)256 * (drawings.size() + 1), 0) };
    // The tiles are drawn after the whole source is read, so a "colour" line may come after the
    // tiles that use it. Characters past the 16th of a row fall outside the sheet and are dropped.
    for (size_t t = 0; t < drawings.size(); ++t)
        if (!PlaceRows(text, colours, drawings[t], 0, 16 * (int32_t)(t + 1), &sheet))
            return false;
    tiles->gif = MakeGif(sheet.width, sheet.height, colours.palette, sheet.pixels);
    return true;
}

// A solid tile: floor heights 0 in every column, solid all through, with the four surface angles of a
// square block (floor 0x00, left wall 0xC0, right wall 0x40, roof 0x80).
std::vector<uint8_t> CollisionMasks(const Tileset &tiles)
{
    // The two planes of a tile lie side by side: tile 5 has records 10 and 11. Tiles that are not
    // solid keep the default record.
    std::vector<LegacyCollisionRecord> records(tiles.solid.size() * 2);
    for (size_t t = 0; t < tiles.solid.size(); ++t) {
        if (!tiles.solid[t])
            continue;
        for (int32_t plane = 0; plane < 2; ++plane) {
            records[t * 2 + plane].solid  = 0xFFFF;
            // One byte for each angle, the floor in the lowest: 0x00, 0xC0, 0x40 and 0x80 read
            // upwards from the low end.
            records[t * 2 + plane].angles = 0x8040C000;
        }
    }
    return MakeLegacyCollisionMasks(records);
}

// An object's place in GameDescription::objects, plus 1, is its type number. WriteStage and
// CompileGlobalCode both derive it that way, so the order of the "object" lines ties the entities
// of a stage to the compiled scripts.
struct GameObject {
    std::string name, script;
};

// `config` holds what goes into the configuration file, with paths below the game folder. The
// lists beside it keep the bare names, from which the source files are found and the output paths
// built.
struct GameDescription {
    LegacyGameConfigDescription config;
    std::vector<GameObject> objects;
    std::vector<std::string> sfx, music;
    std::vector<std::string> stageFolders;
};

// The chunks a stage's layers share: chunk 0 is empty, every other 8 x 8 block of tiles is stored
// once.
struct ChunkTable {
    // Chunk c occupies elements c * 64 to c * 64 + 63, row by row, so the size stays a multiple of
    // 64. Background and foreground both refer to this one table.
    std::vector<LegacyChunkTile> tiles = std::vector<LegacyChunkTile>(64);

    // Fills `layout` (chunks across x down, row by row) from a map of tile characters.
    bool Cut(Source &source, const Tileset &tileset, const std::vector<std::string> &map, uint8_t *width, uint8_t *height,
             std::vector<uint16_t> *layout)
    {
        // The longest row sets the width. Shorter rows count as filled up with ' ', which is tile
        // 0.
        size_t columns = 0;
        for (const std::string &row : map) columns = std::max(columns, row.size());
        // Rounds up to whole chunks: a map 20 characters wide becomes 3 chunks, the last with 4
        // columns of tile 0.
        size_t across = (columns + 7) / 8, down = (map.size() + 7) / 8;
        // Refuses an empty map, and keeps both sizes within the byte they are returned in.
        if (!across || !down || across > 255 || down > 255)
            return source.Fail("a map is 1 to 255 chunks of 8 x 8 tiles each way");
        *width = (uint8_t)across, *height = (uint8_t)down;
        layout->clear();
        for (size_t cy = 0; cy < down; ++cy) {
            for (size_t cx = 0; cx < across; ++cx) {
                std::vector<LegacyChunkTile> chunk(64);
                for (size_t t = 0; t < 64; ++t) {
                    // Turns the place within the chunk into a place on the map. For t = 10 in the
                    // second chunk of the top row, y is 1 and x is 8 + 2 = 10.
                    size_t y = cy * 8 + t / 8, x = cx * 8 + t % 8;
                    char c   = y < map.size() && x < map[y].size() ? map[y][x] : ' ';
                    auto it  = tileset.index.find(c);
                    if (it == tileset.index.end())
                        return source.Fail(std::string("no tile is called '") + c + "'");
                    chunk[t].tileIndex = it->second;
                    // Collision flags: 0 solid on every side, 3 not solid.
                    chunk[t].collision[0] = chunk[t].collision[1] = tileset.solid[it->second] ? 0 : 3;
                }
                layout->push_back(Find(chunk));
            }
        }
        // Checked once the whole map is cut. The count covers chunk 0 and the chunks of the layer
        // cut earlier, since the limit is on the shared table.
        return tiles.size() <= 512 * 64 || source.Fail("the stage needs more than 512 chunks");
    }

    // Returns the number of an equal chunk, or appends this one and returns its new number. The
    // search starts at 0, so repeated parts of a map refer to the first copy.
    uint16_t Find(const std::vector<LegacyChunkTile> &chunk)
    {
        auto same = [](const LegacyChunkTile &a, const LegacyChunkTile &b) {
            return a.tileIndex == b.tileIndex && a.direction == b.direction && a.visualPlane == b.visualPlane && a.collision[0] == b.collision[0] &&
                   a.collision[1] == b.collision[1];
        };
        for (size_t c = 0; c * 64 < tiles.size(); ++c)
            if (std::equal(chunk.begin(), chunk.end(), tiles.begin() + (ptrdiff_t)(c * 64), same))
                return (uint16_t)c;
        tiles.insert(tiles.end(), chunk.begin(), chunk.end());
        // The chunk is already in the table here, so its number is the count less one: 192 tiles
        // are 3 chunks, and the new one is number 2.
        return (uint16_t)(tiles.size() / 64 - 1);
    }
};

// FOLDER.stage: the stage folder's files.
bool WriteStage(const std::string &source, const std::string &folder, const GameDescription &game, const Tileset &tileset,
                const std::string &data)
{
    Source text;
    if (!ReadSource(source + "/" + folder + ".stage", &text))
        return false;

    LegacyActDescription act;
    act.generation   = 3;
    act.activeLayers[0] = 1; // the background first, the foreground over it
    act.activeLayers[1] = 0;
    // Listed in the order of Game.txt, the same order from which the "entity" lines take their
    // type numbers.
    for (const GameObject &object : game.objects) act.typeNames.push_back(object.name);

    LegacyBackgroundDescription backgrounds;
    backgrounds.generation = 3;
    LegacyBackgroundLayer background;
    std::vector<std::pair<int32_t, int32_t>> lineRanges[2]; // (first, last) by parallax entry
    // The parallax entry for each pixel line of the background. Lines that no directive names stay
    // 0.
    std::vector<int32_t> lineEntries;
    ChunkTable chunks;

    Words words;
    std::vector<std::string> rows;
    bool haveBackground = false;
    while (text.Directive(&words)) {
        // Cleared for every directive, so an entity without VALUE gets the property value 0.
        int32_t v[4] = {};
        if (words[0] == "title") {
            act.title = text.Rest(1);
        }
        else if (words[0] == "hparallax") {
            if (!Numbers(text, words, 1, 2, v))
                return false;
            backgrounds.hParallax.push_back({ (uint16_t)v[0], (uint8_t)v[1], 0 });
        }
        else if (words[0] == "lines") {
            // The line numbers are checked before they are used as indexes, and the limit of 254
            // keeps the entry within the byte it is stored in later.
            if (!Numbers(text, words, 1, 3, v) || v[0] < 0 || v[1] < v[0] || v[2] < 0 || v[2] > 254)
                return text.Fail("lines FIRST LAST ENTRY");
            if (lineEntries.size() <= (size_t)v[1])
                lineEntries.resize((size_t)v[1] + 1, 0);
            for (int32_t line = v[0]; line <= v[1]; ++line) lineEntries[(size_t)line] = v[2];
        }
        else if (words[0] == "background") {
            if (!text.Block(&rows) || !chunks.Cut(text, tileset, rows, &background.xsize, &background.ysize, &background.chunks))
                return false;
            haveBackground = true;
        }
        else if (words[0] == "foreground") {
            if (!text.Block(&rows) || !chunks.Cut(text, tileset, rows, &act.width, &act.height, &act.layout))
                return false;
        }
        else if (words[0] == "entity") {
            // Four words give 2 numbers and five give 3. The limits on the size come first, since
            // they keep the count within the four elements of v.
            if (words.size() < 4 || words.size() > 5 || !Numbers(text, words, 2, words.size() - 2, v))
                return text.Fail("entity TYPE X Y [VALUE]");
            auto type = std::find_if(game.objects.begin(), game.objects.end(), [&](const GameObject &o) { return o.name == words[1]; });
            if (type == game.objects.end())
                return text.Fail("Game.txt has no object type \"" + words[1] + "\"");
            LegacyActEntity entity;
            // Type numbers start at 1: the first object of Game.txt is type 1. CompileGlobalCode
            // registers the names and scripts under the same numbers.
            entity.type          = (uint8_t)(type - game.objects.begin() + 1);
            entity.xpos          = v[0];
            entity.ypos          = v[1];
            entity.propertyValue = (uint8_t)v[2];
            act.entities.push_back(entity);
        }
        else {
            return text.Fail("unknown directive \"" + words[0] + "\"");
        }
    }
    // Cut refuses empty maps, so an empty layout here means that no "foreground" block was given.
    if (act.layout.empty())
        return text.Fail("the stage has no foreground");
    if (haveBackground) {
        // A chunk is 8 tiles of 16 pixels, so 128 lines high: a layer of 3 chunks needs 384
        // entries. Filling them after the loop lets "lines" come before or after "background".
        // Entries below the bottom of the layer are dropped.
        background.lineScroll.assign((size_t)background.ysize * 128, 0);
        for (size_t line = 0; line < lineEntries.size() && line < background.lineScroll.size(); ++line)
            background.lineScroll[line] = (uint8_t)lineEntries[line];
        backgrounds.layers.push_back(background);
    }

    LegacyStageConfigDescription stageConfig;
    stageConfig.generation        = 3;
    stageConfig.loadGlobalScripts = 1;

    Bytes backgroundBytes;
    std::string error;
    // Done ahead of the first Put, so a stage whose backgrounds are refused writes none of its
    // files.
    if (!MakeLegacyBackgrounds(backgrounds, &backgroundBytes, &error))
        return text.Fail(error);
    const std::string stage = data + "Stages/" + folder + "/";
    // The chunk file can be written once both layers are cut, as it holds the chunks of both. Each
    // stage folder gets its own copy of the shared tile sheet and collision masks.
    return Put(stage + "StageConfig.bin", MakeLegacyStageConfig(stageConfig)) && Put(stage + "Act1.bin", MakeLegacyAct(act)) &&
           Put(stage + "Backgrounds.bin", backgroundBytes) && Put(stage + "128x128Tiles.bin", MakeLegacyChunks(chunks.tiles)) &&
           Put(stage + "CollisionMasks.bin", CollisionMasks(tileset)) && Put(stage + "16x16Tiles.gif", tileset.gif);
}

// ---- the game configuration ----

bool ReadGame(const std::string &source, GameDescription *game)
{
    Source text;
    if (!ReadSource(source + "/Game.txt", &text))
        return false;
    LegacyGameConfigDescription &config = game->config;
    config.generation = 3;
    // The position of a name is the index into config.stageLists, so the order here decides which
    // list a stage joins.
    const char *const lists[4] = { "Presentation", "Regular", "Special", "Bonus" };

    Words words;
    while (text.Directive(&words)) {
        int32_t value = 0;
        if (words[0] == "title")
            config.title = text.Rest(1);
        else if (words[0] == "description")
            config.description = text.Rest(1);
        else if (words[0] == "object" && words.size() == 3)
            game->objects.push_back({ words[1], words[2] });
        else if (words[0] == "variable" && words.size() == 3 && Number(words[2], &value))
            config.globals.push_back({ words[1], value });
        else if (words[0] == "sfx" && words.size() == 2)
            game->sfx.push_back(words[1]);
        else if (words[0] == "music" && words.size() == 2)
            game->music.push_back(words[1]);
        else if (words[0] == "player" && words.size() == 2)
            config.players.push_back(words[1]);
        else if (words[0] == "stage" && words.size() >= 5) {
            auto list = std::find(std::begin(lists), std::end(lists), words[1]);
            if (list == std::end(lists))
                return text.Fail("the stage lists are Presentation, Regular, Special and Bonus");
            // The folder and the next word are single words. The rest of the line is kept with its
            // blanks, so a stage name may have several words.
            config.stageLists[list - std::begin(lists)].push_back({ words[2], words[3], text.Rest(4) });
            game->stageFolders.push_back(words[2]);
        }
        else
            return text.Fail("cannot read \"" + words[0] + "\" here");
    }
    // The configuration needs paths below the game folder: a script A.txt is entered as
    // V3Demo/A.txt, while game->objects keeps the bare A.txt for finding the source.
    for (const GameObject &object : game->objects) config.objects.push_back({ object.name, gameFolder + object.script });
    for (const std::string &sfx : game->sfx) config.soundEffects.push_back({ sfx, gameFolder + sfx + ".wav" });
    return true;
}

// ---- sound ----

const int32_t sampleRate = 44100;

// NAME.sound: "volume V" and "note SECONDS HERTZ [TO_HERTZ]" lines, square-wave notes in order.
bool MakeSound(const std::string &path, Bytes *wav)
{
    Source text;
    if (!ReadSource(path, &text))
        return false;
    // Holds until the first "volume" line. Such a line affects the notes after it, so the volume
    // may change within one sound.
    double volume = 0.2;
    std::vector<int16_t> samples;
    Words words;
    while (text.Directive(&words)) {
        if (words[0] == "volume" && words.size() == 2) {
            volume = atof(words[1].c_str());
        }
        else if (words[0] == "note" && (words.size() == 3 || words.size() == 4)) {
            double length = atof(words[1].c_str()), from = atof(words[2].c_str());
            double to     = words.size() == 4 ? atof(words[3].c_str()) : from;
            // atof gives 0 for a word that is no number, so a mistyped length is refused here too.
            if (length <= 0 || length > 10)
                return text.Fail("a note lasts up to 10 seconds");
            // Counted in cycles, not in radians: the fraction is the place within the current
            // cycle. Every note starts at the beginning of one.
            double phase = 0;
            for (int32_t i = 0, count = (int32_t)(length * sampleRate); i < count; ++i) {
                double t = (double)i / count;
                // Adds up the cycles passed so far, so the pitch slides from `from` to `to`
                // without a jump in the wave. At 440 Hz each sample adds about 0.01, which makes a
                // cycle of about 100 samples.
                phase += (from + (to - from) * t) / sampleRate;
                // The first half of a cycle is high and the second low. The factor 1 - t fades the
                // note evenly towards silence: at volume 0.2 it starts at 6553 and has half that
                // height midway.
                samples.push_back((int16_t)(volume * (1.0 - t) * (phase - std::floor(phase) < 0.5 ? 1.0 : -1.0) * 32767.0));
            }
        }
        else {
            return text.Fail("volume V, or note SECONDS HERTZ [TO_HERTZ]");
        }
    }
    *wav = MakeWav16(samples);
    return true;
}

// Note 69 is 440 Hz and every 12 notes double it, as in MIDI: 81 gives 880 Hz and 57 gives 220 Hz.
double NoteHertz(int32_t note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// One voice's notes by step: a note number, 0 for silence; -1 holds the one before.
bool ReadVoice(Source &text, const Words &words, std::vector<int32_t> *steps)
{
    // Appends to the steps, so a voice may be spread over several lines. Word 0 is the directive
    // itself.
    for (size_t w = 1; w < words.size(); ++w) {
        int32_t note = 0;
        if (words[w] == ".")
            steps->push_back(-1);
        else if (words[w] == "-")
            steps->push_back(0);
        else if (Number(words[w], &note) && note > 0 && note < 128)
            steps->push_back(note);
        else
            return text.Fail("\"" + words[w] + "\" is no note number, \".\" or \"-\"");
    }
    return true;
}

// NAME.music: a melody of square-wave notes that fade over their length and a triangle-wave bass,
// one loop of both.
bool MakeMusic(const std::string &path, Bytes *wav)
{
    Source text;
    if (!ReadSource(path, &text))
        return false;
    double step = 0.15;
    std::vector<int32_t> voices[2];
    Words words;
    while (text.Directive(&words)) {
        if (words[0] == "step" && words.size() == 2)
            step = atof(words[1].c_str());
        else if (words[0] == "melody" || words[0] == "bass") {
            // The comparison serves as the index: false is 0 for the melody, true is 1 for the
            // bass.
            if (!ReadVoice(text, words, &voices[words[0] == "bass"]))
                return false;
        }
        else
            return text.Fail("step SECONDS, melody NOTES or bass NOTES");
    }
    // The longer voice sets the length of the loop. The shorter one starts over as often as needed
    // to fill it.
    size_t stepCount = std::max(voices[0].size(), voices[1].size());
    if (!stepCount || step < 0.01 || step > 2)
        return text.Fail("a tune needs notes and a step of 0.01 to 2 seconds");

    // Cut down to whole samples, so that all steps are equally long and the two voices stay in
    // time. A step of 0.5 seconds has 22050 samples.
    const int32_t perStep = (int32_t)(step * sampleRate);
    std::vector<int16_t> samples((size_t)perStep * stepCount, 0);
    // Together 0.38 of full scale, so the mix peaks near 12451. Volumes adding up to more than 1
    // would make the clamp below cut the wave.
    const double volumes[2] = { 0.16, 0.22 };
    for (int32_t v = 0; v < 2; ++v) {
        // An absent voice is left silent. Without this, the remainder by its size below would
        // divide by zero.
        if (voices[v].empty())
            continue;
        int32_t note = 0;
        double phase = 0, started = 0;
        for (size_t s = 0; s < stepCount; ++s) {
            // The remainder wraps a shorter voice around to its start. A hold at that point keeps
            // the last note going, because `note` survives the wrap.
            int32_t next = voices[v][s % voices[v].size()];
            if (next >= 0) {
                note    = next;
                started = (double)s;
            }
            for (int32_t i = 0; i < perStep; ++i) {
                if (!note)
                    continue;
                // A note begun at step 4 and heard halfway through step 5 has held = 5 - 4 + 0.5 =
                // 1.5. It grows across held steps, so "." lets the fade go on and does not strike
                // the note again.
                double held = (double)s - started + (double)i / perStep; // steps since the note began
                // Carries on from note to note, so a change of pitch changes the speed of the wave
                // but does not restart it.
                phase += NoteHertz(note) / sampleRate;
                double f = phase - std::floor(phase);
                // At held = 1.5 the melody is down to exp(-1.05), about 0.35 of its height. The
                // bass does not fade: its triangle runs from -1 at f = 0 through 0 at 0.25 to 1 at
                // 0.5 and back.
                double wave = v == 0 ? (f < 0.5 ? 1.0 : -1.0) * std::exp(-held * 0.7) : 1.0 - 4.0 * std::fabs(f - 0.5);
                // Adds to what the first voice left there. The sum is formed in 32 bits, so it can
                // be clamped before it is narrowed to a sample.
                int32_t mixed = samples[s * perStep + i] + (int32_t)(volumes[v] * wave * 32767.0);
                samples[s * perStep + i] = (int16_t)std::clamp(mixed, -32768, 32767);
            }
        }
    }
    *wav = MakeWav16(samples);
    return true;
}

// ---- the two forms ----

bool WriteTextForm(const std::string &source, const std::string &gameDir, const std::string &musicDir)
{
    const std::string data = gameDir + "/Data/";
    GameDescription game;
    Tileset tiles;
    // Both are read before anything is written: every stage needs the object list as well as the
    // tiles.
    if (!ReadGame(source, &game) || !ReadTiles(source, &tiles))
        return false;
    if (!Put(data + "Game/GameConfig.bin", MakeLegacyGameConfig(game.config)))
        return false;

    Source paletteText;
    if (!ReadSource(source + "/Palette.txt", &paletteText))
        return false;
    // Starts at 1, because entry 0 already belongs to '.'.
    ColourSet colours(1);
    Words words;
    while (paletteText.Directive(&words))
        if (words[0] != "colour" || !colours.Add(paletteText, words))
            return paletteText.Fail("colour CHAR 0xRRGGBB");
    // The sheets are drawn with the entries of this palette, so their pixel numbers agree with the
    // master palette file.
    if (!Put(data + "Palettes/MasterPalette.act", MakeLegacyPalette(colours.palette)) || !WriteSheets(source, colours, data) ||
        !WriteAnimations(source, data))
        return false;

    for (const std::string &folder : game.stageFolders)
        if (!WriteStage(source, folder, game, tiles, data))
            return false;

    Bytes wav;
    for (const std::string &sfx : game.sfx)
        if (!MakeSound(source + "/" + sfx + ".sound", &wav) || !Put(data + "SoundFX/" + gameFolder + sfx + ".wav", wav))
            return false;
    for (const std::string &music : game.music)
        if (!MakeMusic(source + "/" + music + ".music", &wav) || !Put(musicDir + "/" + music + ".wav", wav))
            return false;

    std::string script;
    for (const GameObject &object : game.objects) {
        if (!ReadText(source + "/Scripts/" + object.script, &script) ||
            !Put(data + "Scripts/" + gameFolder + object.script, Bytes(script.begin(), script.end())))
            return false;
    }
    return true;
}

// Compiles the game-wide scripts as a stage load does, after setting the names the compiler
// resolves: global variables and sound effects from the game configuration, then the types. The
// compiler reads the scripts below a folder of its own, which takes its log too.
bool CompileGlobalCode(const GameDescription &game, const std::string &source, Bytes *bytecode)
{
    // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
    // literal.
    char folder[] = "/tmp/zelk-demo-v3-XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "%s: cannot make a folder to compile in\n", toolName);
        return false;
    }
    // From here on failures are noted and not returned at once, so that the folder is still
    // removed at the end.
    bool compiled = true;
    std::string script;
    for (const GameObject &object : game.objects)
        compiled = compiled && ReadText(source + "/Scripts/" + object.script, &script) &&
                   Put(std::string(folder) + "/Data/Scripts/" + gameFolder + object.script, Bytes(script.begin(), script.end()));

    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", folder);
    useDataPack     = false;
    coreHooks.logScreenEffect = [](int32 mode, const char *line) {
        if (mode == PRINT_SCRIPTERR)
            fprintf(stderr, "%s", line);
    };
    // The platform words the engine's start-up sets, so that the bytecode holds the platform blocks a
    // text run compiles.
    Legacy::gameMode = 1;
    Legacy::SetPlatformWords(3);
    Legacy::v3::ClearScriptData();

    Legacy::globalVariablesCount = 0;
    for (const auto &variable : game.config.globals) {
        Legacy::GlobalVariableInfo *info = &Legacy::globalVariables[Legacy::globalVariablesCount++];
        snprintf(info->name, sizeof(info->name), "%s", variable.first.c_str());
        info->value = variable.second;
    }
    Legacy::globalSFXCount = (int32)game.config.soundEffects.size();
    for (int32 s = 0; s < Legacy::globalSFXCount; ++s) Legacy::v3::SetSfxName(game.config.soundEffects[s].second.c_str(), s, true);

    int32 typeCount = (int32)game.objects.size();
    // All names are registered before the first script is compiled, so a script can name a type
    // whose own script comes later.
    for (int32 t = 0; t < typeCount; ++t) Legacy::v3::SetObjectTypeName(game.objects[t].name.c_str(), t + 1);
    // Does not start if copying a script failed, and stops after the first script that does not
    // compile.
    for (int32 t = 0; t < typeCount && compiled; ++t) {
        std::string path = gameFolder + game.objects[t].script;
        // A copy with a closing zero, which gives the call a writable C string where c_str() would
        // give a constant one.
        std::vector<char> name(path.begin(), path.end());
        name.push_back(0);
        Legacy::v3::ParseScriptFile(name.data(), t + 1);
        // gameMode was set to 1 above, so finding 4 after the parse is taken as the sign that this
        // script failed.
        compiled = Legacy::gameMode != 4;
    }

    StoreBytecodeRange range;
    // The bytecode is made after a failed compile too. WritePackForm does not use it when this
    // function returns false.
    range.typeCount = typeCount;
    *bytecode       = MakeStoreBytecode(3, range);
    std::error_code ignored;
    // The error goes into `ignored` and not into an exception, so a folder that cannot be removed
    // does not fail the build.
    std::filesystem::remove_all(folder, ignored);
    return compiled;
}

bool WritePackForm(const std::string &source, const std::string &gameDir, const std::string &packDir)
{
    GameDescription game;
    Bytes bytecode;
    if (!ReadGame(source, &game))
        return false;
    // Compiling comes before the folder is collected, so a script error ends the run with no pack
    // written.
    if (!CompileGlobalCode(game, source, &bytecode)) {
        fprintf(stderr, "%s: the scripts of %s do not compile\n", toolName, source.c_str());
        return false;
    }

    std::vector<DataPackSource> entries;
    std::string error;
    // Packs what is already in GAME_DIR/Data, so the "text" form has to have been run into that
    // folder first.
    if (!CollectDataFolder(&entries, (gameDir + "/Data").c_str(), {}, &error)) {
        fprintf(stderr, "%s: %s\n", toolName, error.c_str());
        return false;
    }
    const std::string scriptText = "Data/Scripts/" + gameFolder;
    // rfind with position 0 can match nowhere but at the start, so this drops the entries whose
    // path begins with the script folder and keeps the others.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const DataPackSource &e) { return e.path.rfind(scriptText, 0) == 0; }),
                  entries.end());
    entries.push_back({ "Data/Scripts/Bytecode/GlobalCode.bin", bytecode, false });
    if (!WriteDataPack((packDir + "/Data.zelk").c_str(), '3', entries, &error)) {
        fprintf(stderr, "%s: %s\n", toolName, error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // strcmp gives 0 for equal strings, so the inner condition holds when the word is neither
    // "text" nor "pack".
    if (argc != 5 || (strcmp(argv[1], "text") && strcmp(argv[1], "pack"))) {
        fprintf(stderr, "usage: %s text SOURCE_DIR GAME_DIR MUSIC_DIR\n       %s pack SOURCE_DIR GAME_DIR PACK_DIR\n", toolName, toolName);
        return 2;
    }
    // The exit code tells the failures apart: 2 is a wrong command line, 1 a build that failed
    // after printing its reason, and 0 success.
    bool written = !strcmp(argv[1], "text") ? WriteTextForm(argv[2], argv[3], argv[4]) : WritePackForm(argv[2], argv[3], argv[4]);
    return written ? 0 : 1;
}
