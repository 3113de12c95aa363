// zelk-v4game-build: writes the v4 test game folder the end-to-end run starts the program on.
//   zelk-v4game-build SCRIPTS_DIR GAME_DIR
// The game configuration names one game-wide type (Banner), the stage "Meadow" one stage type
// (Mover); their scripts are the text files of SCRIPTS_DIR, copied into Data/Scripts/V4Test. The
// stage is a 4 x 2 chunk tile layer of sky over grass, its tile sheet and the movers' sprite sheet
// drawn here in palette indices.
#include "FileWriter.hpp"
#include "GifWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace Zelk;

namespace
{

typedef std::vector<uint8_t> Bytes;

// Active palette entries 0-95 come from the game configuration: the movers' colours.
enum { C_CLEAR, C_RED, C_WHITE, C_BLACK, C_YELLOW, C_ORANGE };
const uint32_t moverColours[] = { 0x000000, 0xE03030, 0xF8F8F8, 0x101010, 0xF8D020, 0xC07010 };

// Entries 128-255 come from the tile sheet's palette.
enum { T_SKY = 128, T_CLOUD, T_GRASS, T_DIRT, T_DIRTDARK };
const uint32_t tileColours[] = { 0x70A8F0, 0xE8F0F8, 0x40B040, 0x906030, 0x684420 };

enum { TILE_BLANK, TILE_SKY, TILE_CLOUDY, TILE_GRASS, TILE_DIRT, TILE_COUNT };

bool Put(const std::string &path, const Bytes &bytes)
{
    if (WriteBytesToFile(path, bytes))
        return true;
    fprintf(stderr, "zelk-v4game-build: cannot write %s\n", path.c_str());
    return false;
}

std::vector<uint32_t> SheetPalette(int32_t first, const uint32_t *colours, int32_t count)
{
    std::vector<uint32_t> palette(256, 0);
    for (int32_t c = 0; c < count; ++c) palette[first + c] = colours[c];
    return palette;
}

// Five 16x16 tiles stacked: a blank one (sky), plain sky, sky with a cloud streak, grass over dirt,
// checkered dirt.
Bytes TileSheet()
{
    Bytes pixels(16 * 16 * TILE_COUNT, T_SKY);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            uint8_t *tile = &pixels[(size_t)y * 16 + x];
            if (y >= 6 && y < 9 && x >= 2 && x < 14)
                tile[16 * 16 * TILE_CLOUDY] = T_CLOUD;
            tile[16 * 16 * TILE_GRASS] = y < 5 ? T_GRASS : T_DIRT;
            tile[16 * 16 * TILE_DIRT]  = ((x >> 2) + (y >> 2)) & 1 ? T_DIRTDARK : T_DIRT;
        }
    }
    return MakeGif(16, 16 * TILE_COUNT, SheetPalette(128, tileColours, 5), pixels);
}

// Two 16x16 frames side by side: a red block with a white border and an eye, a yellow diamond.
Bytes MoverSheet()
{
    Bytes pixels(32 * 16, C_CLEAR);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            bool border = x == 0 || y == 0 || x == 15 || y == 15;
            bool eye    = x >= 9 && x < 12 && y >= 4 && y < 7;
            pixels[(size_t)y * 32 + x] = border ? C_WHITE : eye ? C_BLACK : C_RED;
            int32_t distance = (x < 8 ? 7 - x : x - 8) + (y < 8 ? 7 - y : y - 8);
            if (distance < 8)
                pixels[(size_t)y * 32 + 16 + x] = distance < 5 ? C_YELLOW : C_ORANGE;
        }
    }
    return MakeGif(32, 16, SheetPalette(0, moverColours, 6), pixels);
}

bool CopyScript(const std::string &from, const std::string &to)
{
    std::ifstream file(from, std::ios::binary);
    if (!file) {
        fprintf(stderr, "zelk-v4game-build: cannot read %s\n", from.c_str());
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string content = text.str();
    return Put(to, Bytes(content.begin(), content.end()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: zelk-v4game-build SCRIPTS_DIR GAME_DIR\n");
        return 2;
    }
    const std::string scripts = std::string(argv[1]) + "/";
    const std::string data    = std::string(argv[2]) + "/Data/";

    LegacyGameConfigDescription config;
    config.generation  = 4;
    config.title       = "V4 Test Game";
    config.description = "Scripted movers on a tile stage";
    for (size_t c = 0; c < sizeof(moverColours) / sizeof(moverColours[0]); ++c) config.startColours[c] = moverColours[c];
    config.objects       = { { "Banner", "V4Test/Banner.txt" } };
    config.stageLists[0] = { { "Meadow", "1", "Meadow" } };

    LegacyStageConfigDescription stage;
    stage.generation        = 4;
    stage.loadGlobalScripts = 1;
    stage.objects           = { { "Mover", "V4Test/Mover.txt" } };

    // Type 1 is the banner, type 2 the mover.
    LegacyActDescription act;
    act.generation = 4;
    act.title      = "Meadow";
    act.width      = 4;
    act.height     = 2;
    act.layout     = { 1, 2, 1, 1, 3, 3, 3, 3 };
    LegacyActEntity banner;
    banner.type = 1;
    LegacyActEntity walker;
    walker.type = 2;
    walker.xpos = 40 << 16;
    walker.ypos = 128 << 16;
    LegacyActEntity drifter;
    drifter.type          = 2;
    drifter.propertyValue = 1;
    drifter.xpos          = 320 << 16;
    drifter.ypos          = 48 << 16;
    act.entities = { banner, walker, drifter };

    // Chunk 1 plain sky, chunk 2 sky with cloud streaks on its middle rows, chunk 3 grass over dirt.
    std::vector<LegacyChunkTile> tiles(64 * 4);
    for (int32_t t = 0; t < 64; ++t) {
        tiles[64 + t].tileIndex     = TILE_SKY;
        tiles[128 + t].tileIndex    = (t / 8 == 2 || t / 8 == 5) && (t % 8) > 1 ? TILE_CLOUDY : TILE_SKY;
        tiles[192 + t].tileIndex    = t < 8 ? TILE_GRASS : TILE_DIRT;
        tiles[192 + t].collision[0] = 1;
    }

    LegacyBackgroundDescription backgrounds;
    backgrounds.generation = 4;
    Bytes backgroundBytes;
    std::string error;
    if (!MakeLegacyBackgrounds(backgrounds, &backgroundBytes, &error)) {
        fprintf(stderr, "zelk-v4game-build: %s\n", error.c_str());
        return 1;
    }

    const std::string stageDir = data + "Stages/Meadow/";
    bool written = Put(data + "Game/GameConfig.bin", MakeLegacyGameConfig(config)) &&
                   Put(stageDir + "StageConfig.bin", MakeLegacyStageConfig(stage)) && Put(stageDir + "Act1.bin", MakeLegacyAct(act)) &&
                   Put(stageDir + "Backgrounds.bin", backgroundBytes) && Put(stageDir + "128x128Tiles.bin", MakeLegacyChunks(tiles)) &&
                   Put(stageDir + "CollisionMasks.bin", MakeLegacyCollisionMasks({})) && Put(stageDir + "16x16Tiles.gif", TileSheet()) &&
                   Put(data + "Sprites/V4Test/Movers.gif", MoverSheet()) &&
                   CopyScript(scripts + "Banner.txt", data + "Scripts/V4Test/Banner.txt") &&
                   CopyScript(scripts + "Mover.txt", data + "Scripts/V4Test/Mover.txt");
    return written ? 0 : 1;
}
