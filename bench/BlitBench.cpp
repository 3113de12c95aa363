#include <benchmark/benchmark.h>

#include "BenchPairs.hpp"
#include "Zelk.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <vector>

using namespace Zelk;

// The engine's software blitters beside SDL's software surfaces doing the same work, in the same
// run: an 8-bit paletted 64 x 64 sprite with transparent pixels drawn into a 424 x 240 RGB565
// screen with each ink, the same sprite scaled, and filled rectangles. Each peer takes SDL's
// fastest path for the same picture: where the engine's transparency costs nothing, SDL gets the
// sprite converted once to the screen's own format without a colour key (so it copies or blends
// every pixel of the square); SDL adds only from 32-bit sources, so the additive peer blends the
// 32-bit sprite (transparent pixels as alpha 0) into a 32-bit screen. Beside both, the limit:
// memcpy (memset for fills) of the same screen bytes. Counters hold the median batch of each side
// and the ratios engine / peer and engine / limit (ZelkBench::RunSideBySide).
// Turned sprites, tiles and the deformed full-screen fill have no peer and are measured alone.

namespace
{

#define BLIT_SHEET   (8)
#define SPRITE_SIZE  (64)
#define SPRITE_COUNT (500)
#define SCREEN_W     (424)
#define SCREEN_H     (240)
#define LIMIT_SIZE   (2 * SPRITE_SIZE)

using ZelkBench::RunSideBySide;

struct BlitScene {
    std::vector<uint8> sheet;
    std::vector<SDL_Point> places;
    std::vector<uint16> tint;
    SDL_Surface *source = nullptr;     // the sprite as an 8-bit paletted SDL surface, index 0 keyed out
    SDL_Surface *sourceARGB = nullptr; // the same converted once to 32 bits (key as alpha 0)
    SDL_Surface *source565 = nullptr;  // the same converted once to the screen's format, without a key
    SDL_Surface *screen = nullptr;     // a 424 x 240 RGB565 SDL surface
    SDL_Surface *screen32 = nullptr;   // a 424 x 240 32-bit SDL surface, for the additive peer
    std::vector<uint16> limitSource;   // what the limit copies: a 128 x 128 picture in the screen's format
    std::vector<uint16> limitScreen;   // where the limit's copies go
    bool ready = false;
};

BlitScene scene;

// A disc of palette indices on a transparent square (the corners, about a fifth of the sprite,
// are index 0), every index of the disc in use.
void PrepareScene()
{
    if (scene.ready)
        return;
    scene.ready = true;

    GenerateBlendLookupTable();
    const int32 seed = randSeed;
    CalculateTrigAngles();
    randSeed = seed;

    ScreenInfo *screen = &screens[0];
    screen->size = { SCREEN_W, SCREEN_H };
    screen->pitch = (SCREEN_W + 15) & ~15;
    screen->position = { 0, 0 };
    screen->clipBoundX1 = screen->clipBoundY1 = 0;
    screen->clipBoundX2 = SCREEN_W;
    screen->clipBoundY2 = SCREEN_H;
    currentScreen = screen;
    for (int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i)
        screen->frameBuffer[i] = (uint16)(i * 37);

    for (int32 i = 0; i < PALETTE_BANK_SIZE; ++i)
        fullPalette[0][i] = PackRGB565(((uint32)i << 16) | ((uint32)(255 - i) << 8) | (uint32)((i * 3) & 0xFF));
    memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
    scene.tint.resize(0x10000);
    for (uint32 i = 0; i < 0x10000; ++i)
        scene.tint[i] = (uint16)((i >> 1) & 0x7BEF);
    SetTintLookupTable(scene.tint.data());
    maskColor = screen->frameBuffer[SCREEN_W * 7 + 100];

    scene.sheet.resize(SPRITE_SIZE * SPRITE_SIZE);
    for (int32 y = 0; y < SPRITE_SIZE; ++y) {
        for (int32 x = 0; x < SPRITE_SIZE; ++x) {
            const int32 dx = 2 * x - 63, dy = 2 * y - 63;
            scene.sheet[y * SPRITE_SIZE + x] = dx * dx + dy * dy < 64 * 64 ? (uint8)(1 + (x * 5 + y * 3) % 255) : 0;
        }
    }
    GFXSurface *surface = &gfxSurface[BLIT_SHEET];
    *surface = {};
    surface->pixels = scene.sheet.data();
    surface->width = SPRITE_SIZE;
    surface->height = SPRITE_SIZE;
    surface->widthShift = 6;
    surface->scope = 1;

    // The same sprite places for both sides, a few of them across the screen's edges.
    uint32 r = 12345;
    for (int32 i = 0; i < SPRITE_COUNT; ++i) {
        r = r * 1103515245u + 12345u;
        const int32 x = (int32)((r >> 8) % (SCREEN_W + 32)) - 48;
        r = r * 1103515245u + 12345u;
        const int32 y = (int32)((r >> 8) % (SCREEN_H + 32)) - 48;
        scene.places.push_back({ x, y });
    }

    scene.source = SDL_CreateRGBSurfaceWithFormat(0, SPRITE_SIZE, SPRITE_SIZE, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[256];
    for (int32 i = 0; i < 256; ++i) {
        const uint16 c = fullPalette[0][i];
        colours[i] = { (uint8)((c >> 11) << 3), (uint8)(((c >> 5) & 0x3F) << 2), (uint8)((c & 0x1F) << 3), 255 };
    }
    SDL_SetPaletteColors(scene.source->format->palette, colours, 0, 256);
    for (int32 y = 0; y < SPRITE_SIZE; ++y)
        memcpy((uint8 *)scene.source->pixels + y * scene.source->pitch, &scene.sheet[y * SPRITE_SIZE], SPRITE_SIZE);
    SDL_SetColorKey(scene.source, SDL_TRUE, 0);
    scene.sourceARGB = SDL_ConvertSurfaceFormat(scene.source, SDL_PIXELFORMAT_ARGB8888, 0);
    scene.source565 = SDL_ConvertSurfaceFormat(scene.source, SDL_PIXELFORMAT_RGB565, 0);
    SDL_SetColorKey(scene.source565, SDL_FALSE, 0);

    scene.screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 16, SDL_PIXELFORMAT_RGB565);
    for (int32 y = 0; y < SCREEN_H; ++y)
        memcpy((uint8 *)scene.screen->pixels + y * scene.screen->pitch, &screen->frameBuffer[y * screen->pitch], SCREEN_W * 2);
    scene.screen32 = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_RGB888);
    SDL_BlitSurface(scene.screen, nullptr, scene.screen32, nullptr);
    scene.limitScreen.assign((size_t)SCREEN_W * SCREEN_H, 0);
    scene.limitSource.resize((size_t)LIMIT_SIZE * LIMIT_SIZE);
    for (size_t i = 0; i < scene.limitSource.size(); ++i)
        scene.limitSource[i] = (uint16)(i * 11);
}

// The limit: each place's on-screen rows copied from a picture in the screen's format (w x h is the
// size on screen, at most LIMIT_SIZE square).
void LimitCopies(int32 count, int32 w, int32 h)
{
    const uint16 *src = scene.limitSource.data();
    for (int32 i = 0; i < count; ++i) {
        const SDL_Point &p = scene.places[i];
        const int32 x0 = std::max(p.x, 0), x1 = std::min(p.x + w, SCREEN_W);
        const int32 y0 = std::max(p.y, 0), y1 = std::min(p.y + h, SCREEN_H);
        for (int32 y = y0; y < y1; ++y)
            memcpy(&scene.limitScreen[(size_t)y * SCREEN_W + x0], src + (size_t)(y - p.y) * LIMIT_SIZE + (x0 - p.x), (size_t)(x1 - x0) * 2);
    }
}

// A peer call that SDL refuses does no work; the benchmark stops with SDL's reason instead.
bool PeerBlitWorks(benchmark::State &state, int result)
{
    if (result == 0)
        return true;
    state.SkipWithError(SDL_GetError());
    return false;
}

// One row per ink. peer: 0 none, 1 the unkeyed RGB565 sprite, 2 the 32-bit sprite into the 32-bit
// screen.
struct InkCase {
    int32 ink;
    int32 alpha;
    int32 peer;
    SDL_BlendMode mode;
    uint8 alphaMod;
    const char *name;
};
const InkCase inkCases[] = {
    { INK_NONE, 255, 1, SDL_BLENDMODE_NONE, 255, "None/SDL565Copy" },
    { INK_BLEND, 255, 1, SDL_BLENDMODE_BLEND, 128, "Blend/SDL565Alpha128" },
    { INK_ALPHA, 160, 1, SDL_BLENDMODE_BLEND, 160, "Alpha160/SDL565Alpha160" },
    { INK_ALPHA, 128, 1, SDL_BLENDMODE_BLEND, 128, "Alpha128/SDL565Alpha128" },
    { INK_ADD, 160, 2, SDL_BLENDMODE_ADD, 160, "Add160/SDL32Add160" },
    { INK_SUBTRACT, 160, 0, SDL_BLENDMODE_NONE, 255, "Subtract160" },
    { INK_TINT, 255, 0, SDL_BLENDMODE_NONE, 255, "Tint" },
    { INK_MASKED, 255, 0, SDL_BLENDMODE_NONE, 255, "Masked" },
    { INK_UNMASKED, 255, 0, SDL_BLENDMODE_NONE, 255, "Unmasked" },
};

void BM_Sprite(benchmark::State &state)
{
    PrepareScene();
    const InkCase &c = inkCases[state.range(0)];
    state.SetLabel(c.name);
    SDL_Surface *source = c.peer == 2 ? scene.sourceARGB : scene.source565;
    SDL_Surface *target = c.peer == 2 ? scene.screen32 : scene.screen;
    std::function<void()> peer;
    if (c.peer) {
        SDL_SetSurfaceBlendMode(source, c.mode);
        SDL_SetSurfaceAlphaMod(source, c.alphaMod);
        SDL_Rect probe = { 0, 0, SPRITE_SIZE, SPRITE_SIZE };
        if (!PeerBlitWorks(state, SDL_BlitSurface(source, nullptr, target, &probe)))
            return;
        peer = [&] {
            for (const SDL_Point &p : scene.places) {
                SDL_Rect to = { p.x, p.y, SPRITE_SIZE, SPRITE_SIZE };
                SDL_BlitSurface(source, nullptr, target, &to);
            }
        };
    }
    RunSideBySide(state, { { "engine",
                             [&] {
                                 for (const SDL_Point &p : scene.places)
                                     DrawSpriteFlipped(p.x, p.y, SPRITE_SIZE, SPRITE_SIZE, 0, 0, 0, c.ink, c.alpha, BLIT_SHEET);
                             } },
                           { "sdl", peer },
                           { "memcpy", [] { LimitCopies(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE); } } });
    state.SetItemsProcessed(state.iterations() * SPRITE_COUNT);
}
BENCHMARK(BM_Sprite)->DenseRange(0, (int)(sizeof(inkCases) / sizeof(inkCases[0])) - 1)->UseManualTime();

// Every direction of the flipped blitter with the plain ink (no peer: SDL surfaces do not mirror).
void BM_SpriteDirections(benchmark::State &state)
{
    PrepareScene();
    const int32 direction = (int32)state.range(0);
    for (auto _ : state) {
        for (const SDL_Point &p : scene.places)
            DrawSpriteFlipped(p.x, p.y, SPRITE_SIZE, SPRITE_SIZE, 0, 0, direction, INK_NONE, 255, BLIT_SHEET);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SPRITE_COUNT);
}
BENCHMARK(BM_SpriteDirections)->DenseRange(0, 3);

// The sprite scaled, without turning (2x and 1.5x, 200 sprites): the engine's rotozoom blitter
// against a scaled blit of the unkeyed sprite in the screen's format.
#define SCALED_COUNT (200)

void BM_Scaled(benchmark::State &state)
{
    PrepareScene();
    const int32 scale = (int32)state.range(0); // 0x200 = 1
    const int32 size = SPRITE_SIZE * scale / 0x200;
    state.SetLabel(scale == 0x400 ? "2x/SDLBlitScaled565" : "1.5x/SDLBlitScaled565");
    SDL_SetSurfaceBlendMode(scene.source565, SDL_BLENDMODE_NONE);
    SDL_SetSurfaceAlphaMod(scene.source565, 255);
    SDL_Rect probe = { 0, 0, size, size };
    if (!PeerBlitWorks(state, SDL_BlitScaled(scene.source565, nullptr, scene.screen, &probe)))
        return;
    RunSideBySide(state, { { "engine",
                             [&] {
                                 for (int32 i = 0; i < SCALED_COUNT; ++i) {
                                     const SDL_Point &p = scene.places[i];
                                     DrawSpriteRotozoom(p.x + size / 2, p.y + size / 2, -SPRITE_SIZE / 2, -SPRITE_SIZE / 2, SPRITE_SIZE,
                                                        SPRITE_SIZE, 0, 0, scale, scale, 0, 0, INK_NONE, 255, BLIT_SHEET);
                                 }
                             } },
                           { "sdl",
                             [&] {
                                 for (int32 i = 0; i < SCALED_COUNT; ++i) {
                                     const SDL_Point &p = scene.places[i];
                                     SDL_Rect to = { p.x, p.y, size, size };
                                     SDL_BlitScaled(scene.source565, nullptr, scene.screen, &to);
                                 }
                             } },
                           { "memcpy", [&] { LimitCopies(SCALED_COUNT, size, size); } } });
    state.SetItemsProcessed(state.iterations() * SCALED_COUNT);
}
BENCHMARK(BM_Scaled)->Arg(0x400)->Arg(0x300)->UseManualTime();

// Filled rectangles: 500 of 64 x 64, and one of the whole screen, against SDL_FillRect and a plain
// fill of the same pixels.
void BM_Rectangle(benchmark::State &state)
{
    PrepareScene();
    const bool whole = state.range(0) != 0;
    state.SetLabel(whole ? "424x240" : "500x64x64");
    const Uint32 colour = SDL_MapRGB(scene.screen->format, 0x20, 0x40, 0xA0);
    SDL_Rect probe = { 0, 0, SPRITE_SIZE, SPRITE_SIZE };
    if (!PeerBlitWorks(state, SDL_FillRect(scene.screen, &probe, colour)))
        return;
    auto fill = [&](uint16 *pixels, int32 pitch, int32 x, int32 y, int32 w, int32 h) {
        const int32 x0 = std::max(x, 0), x1 = std::min(x + w, SCREEN_W), y0 = std::max(y, 0), y1 = std::min(y + h, SCREEN_H);
        for (int32 row = y0; row < y1; ++row)
            std::fill(pixels + (size_t)row * pitch + x0, pixels + (size_t)row * pitch + x1, (uint16)colour);
    };
    RunSideBySide(state, { { "engine",
                             [&] {
                                 if (whole) {
                                     DrawRectangle(0, 0, SCREEN_W, SCREEN_H, 0x2040A0, 255, INK_NONE, true);
                                     return;
                                 }
                                 for (const SDL_Point &p : scene.places)
                                     DrawRectangle(p.x, p.y, SPRITE_SIZE, SPRITE_SIZE, 0x2040A0, 255, INK_NONE, true);
                             } },
                           { "sdl",
                             [&] {
                                 if (whole) {
                                     SDL_Rect all = { 0, 0, SCREEN_W, SCREEN_H };
                                     SDL_FillRect(scene.screen, &all, colour);
                                     return;
                                 }
                                 for (const SDL_Point &p : scene.places) {
                                     SDL_Rect to = { p.x, p.y, SPRITE_SIZE, SPRITE_SIZE };
                                     SDL_FillRect(scene.screen, &to, colour);
                                 }
                             } },
                           { "memset",
                             [&] {
                                 if (whole) {
                                     fill(scene.limitScreen.data(), SCREEN_W, 0, 0, SCREEN_W, SCREEN_H);
                                     return;
                                 }
                                 for (const SDL_Point &p : scene.places)
                                     fill(scene.limitScreen.data(), SCREEN_W, p.x, p.y, SPRITE_SIZE, SPRITE_SIZE);
                             } } });
}
BENCHMARK(BM_Rectangle)->Arg(0)->Arg(1)->UseManualTime();

// ---- no peer ----

// 200 sprites turned by 45 degrees and scaled 2x, plain and mirrored.
void BM_SpriteRotated(benchmark::State &state)
{
    PrepareScene();
    const int32 direction = (int32)state.range(0);
    for (auto _ : state) {
        for (int32 i = 0; i < SCALED_COUNT; ++i) {
            const SDL_Point &p = scene.places[i];
            DrawSpriteRotozoom(p.x + SPRITE_SIZE, p.y + SPRITE_SIZE, -SPRITE_SIZE / 2, -SPRITE_SIZE / 2, SPRITE_SIZE, SPRITE_SIZE, 0, 0,
                               0x400, 0x400, direction, 64, INK_NONE, 255, BLIT_SHEET);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCALED_COUNT);
}
BENCHMARK(BM_SpriteRotated)->Arg(0)->Arg(1);

// A screen of tiles through DrawTile (27 x 15 cells, every flip), and one animated tile update.
void BM_TileGrid(benchmark::State &state)
{
    PrepareScene();
    for (int32 i = 0; i < (int32)sizeof(tilesetPixels); ++i)
        tilesetPixels[i] = (uint8)((i * 7) % 13 ? i % 251 : 0);
    InitSystemSurfaces();
    std::vector<uint16> grid(27 * 15);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = (uint16)((i * 37) % 1024 | ((i % 4) << 10));
    Entity entity = {};
    entity.scale = { 0x200, 0x200 };
    entity.alpha = 0xFF;
    entity.drawFX = (uint8)state.range(0);
    entity.rotation = 32;
    Entity *saved = sceneInfo.entity;
    sceneInfo.entity = &entity;
    Vector2 at = { (SCREEN_W / 2) << 16, (SCREEN_H / 2) << 16 };
    for (auto _ : state) {
        DrawTile(grid.data(), 27, 15, &at, nullptr, true);
        benchmark::ClobberMemory();
    }
    sceneInfo.entity = saved;
    state.SetItemsProcessed(state.iterations() * (int64_t)grid.size());
}
BENCHMARK(BM_TileGrid)->Arg(0)->Arg(2);

void BM_AniTile(benchmark::State &state)
{
    PrepareScene();
    for (auto _ : state) {
        DrawAniTile(BLIT_SHEET, 100, 0, 0, SPRITE_SIZE, SPRITE_SIZE); // 16 tiles and their mirrors
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_AniTile);

// The deformed fill over the whole screen, turned slightly on every line.
void BM_DeformedSprite(benchmark::State &state)
{
    PrepareScene();
    for (int32 y = 0; y < SCREEN_YSIZE; ++y)
        scanlines[y] = { { y * 0x3000, y << 16 }, { 0xF000, 0x800 } };
    for (auto _ : state) {
        DrawDeformedSprite(BLIT_SHEET, INK_NONE, 255);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DeformedSprite);

} // namespace
