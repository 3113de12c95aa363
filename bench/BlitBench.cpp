#include <benchmark/benchmark.h>

#include "Zelk.hpp"

#include <SDL2/SDL.h>

#include <vector>

using namespace Zelk;

// The engine's software blitters beside SDL's software surfaces doing the same work, in the same
// run: an 8-bit paletted 64 x 64 sprite with transparent pixels drawn into a 424 x 240 RGB565
// screen (plain, half blended, alpha 128, additive), the same sprite scaled 2x, and filled
// rectangles. Pairs are named Engine / Peer; the ratio engine time / peer time is the figure.
// Turned sprites, tiles and the deformed full-screen fill have no peer and are measured alone.

namespace
{

#define BLIT_SHEET   (8)
#define SPRITE_SIZE  (64)
#define SPRITE_COUNT (500)
#define SCREEN_W     (424)
#define SCREEN_H     (240)

struct BlitScene {
    std::vector<uint8> sheet;
    std::vector<SDL_Point> places;
    std::vector<uint16> tint;
    SDL_Surface *source = nullptr;     // the sprite as an 8-bit paletted SDL surface, index 0 keyed out
    SDL_Surface *sourceARGB = nullptr; // the same converted once to 32 bits (key as alpha 0): SDL adds only from these
    SDL_Surface *source565 = nullptr;  // the same converted once to the screen's format: SDL scales only these
    SDL_Surface *screen = nullptr;     // a 424 x 240 RGB565 SDL surface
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

    scene.screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 16, SDL_PIXELFORMAT_RGB565);
    for (int32 y = 0; y < SCREEN_H; ++y)
        memcpy((uint8 *)scene.screen->pixels + y * scene.screen->pitch, &screen->frameBuffer[y * screen->pitch], SCREEN_W * 2);
}

// Engine / peer pairs for one ink: INK_NONE against a colour-keyed copy, INK_BLEND and INK_ALPHA
// against alpha modulation 128, INK_ADD against additive blending at alpha 128. SDL blends an 8-bit
// source only by alpha; additive blending needs the 32-bit copy of the sprite.
struct InkPair {
    int32 ink;
    int32 alpha;
    SDL_BlendMode mode;
    uint8 alphaMod;
    bool argb;
    const char *name;
};
const InkPair inkPairs[] = {
    { INK_NONE, 255, SDL_BLENDMODE_NONE, 255, false, "None/ColourKey" },
    { INK_BLEND, 255, SDL_BLENDMODE_BLEND, 128, false, "Blend/AlphaMod128" },
    { INK_ALPHA, 128, SDL_BLENDMODE_BLEND, 128, false, "Alpha128/AlphaMod128" },
    { INK_ADD, 128, SDL_BLENDMODE_ADD, 128, true, "Add128/AddBlend128" },
};

// A peer call that SDL refuses does no work; the benchmark stops with SDL's reason instead.
bool PeerBlitWorks(benchmark::State &state, int result)
{
    if (result == 0)
        return true;
    state.SkipWithError(SDL_GetError());
    return false;
}

void BM_SpriteEngine(benchmark::State &state)
{
    PrepareScene();
    const InkPair &pair = inkPairs[state.range(0)];
    state.SetLabel(pair.name);
    for (auto _ : state) {
        for (const SDL_Point &p : scene.places)
            DrawSpriteFlipped(p.x, p.y, SPRITE_SIZE, SPRITE_SIZE, 0, 0, 0, pair.ink, pair.alpha, BLIT_SHEET);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SPRITE_COUNT);
}

void BM_SpritePeer(benchmark::State &state)
{
    PrepareScene();
    const InkPair &pair = inkPairs[state.range(0)];
    state.SetLabel(pair.name);
    SDL_Surface *source = pair.argb ? scene.sourceARGB : scene.source;
    SDL_SetSurfaceBlendMode(source, pair.mode);
    SDL_SetSurfaceAlphaMod(source, pair.alphaMod);
    SDL_Rect probe = { 0, 0, SPRITE_SIZE, SPRITE_SIZE };
    if (!PeerBlitWorks(state, SDL_BlitSurface(source, nullptr, scene.screen, &probe)))
        return;
    for (auto _ : state) {
        for (const SDL_Point &p : scene.places) {
            SDL_Rect to = { p.x, p.y, SPRITE_SIZE, SPRITE_SIZE };
            SDL_BlitSurface(source, nullptr, scene.screen, &to);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SPRITE_COUNT);
}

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

// The sprite scaled 2x: the rotozoom blitter at scale 0x400, against a colour-keyed scaled blit (SDL
// scales a keyed sprite only in the screen's own format, so its copy is converted once).
#define SCALED_COUNT (200)

void BM_ScaledEngine(benchmark::State &state)
{
    PrepareScene();
    for (auto _ : state) {
        for (int32 i = 0; i < SCALED_COUNT; ++i) {
            const SDL_Point &p = scene.places[i];
            DrawSpriteRotozoom(p.x + SPRITE_SIZE, p.y + SPRITE_SIZE, -SPRITE_SIZE / 2, -SPRITE_SIZE / 2, SPRITE_SIZE, SPRITE_SIZE, 0, 0,
                               0x400, 0x400, 0, 0, INK_NONE, 255, BLIT_SHEET);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCALED_COUNT);
}

void BM_ScaledPeer(benchmark::State &state)
{
    PrepareScene();
    SDL_Rect probe = { 0, 0, SPRITE_SIZE * 2, SPRITE_SIZE * 2 };
    if (!PeerBlitWorks(state, SDL_BlitScaled(scene.source565, nullptr, scene.screen, &probe)))
        return;
    for (auto _ : state) {
        for (int32 i = 0; i < SCALED_COUNT; ++i) {
            const SDL_Point &p = scene.places[i];
            SDL_Rect to = { p.x, p.y, SPRITE_SIZE * 2, SPRITE_SIZE * 2 };
            SDL_BlitScaled(scene.source565, nullptr, scene.screen, &to);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCALED_COUNT);
}

// Filled rectangles: 500 of 64 x 64 and one of the whole screen, against SDL_FillRect.
void BM_RectangleEngine(benchmark::State &state)
{
    PrepareScene();
    const bool whole = state.range(0) != 0;
    state.SetLabel(whole ? "424x240" : "500x64x64");
    for (auto _ : state) {
        if (whole) {
            DrawRectangle(0, 0, SCREEN_W, SCREEN_H, 0x2040A0, 255, INK_NONE, true);
        }
        else {
            for (const SDL_Point &p : scene.places)
                DrawRectangle(p.x, p.y, SPRITE_SIZE, SPRITE_SIZE, 0x2040A0, 255, INK_NONE, true);
        }
        benchmark::ClobberMemory();
    }
}

void BM_RectanglePeer(benchmark::State &state)
{
    PrepareScene();
    const bool whole = state.range(0) != 0;
    state.SetLabel(whole ? "424x240" : "500x64x64");
    const Uint32 colour = SDL_MapRGB(scene.screen->format, 0x20, 0x40, 0xA0);
    SDL_Rect probe = { 0, 0, SPRITE_SIZE, SPRITE_SIZE };
    if (!PeerBlitWorks(state, SDL_FillRect(scene.screen, &probe, colour)))
        return;
    for (auto _ : state) {
        if (whole) {
            SDL_Rect all = { 0, 0, SCREEN_W, SCREEN_H };
            SDL_FillRect(scene.screen, &all, colour);
        }
        else {
            for (const SDL_Point &p : scene.places) {
                SDL_Rect to = { p.x, p.y, SPRITE_SIZE, SPRITE_SIZE };
                SDL_FillRect(scene.screen, &to, colour);
            }
        }
        benchmark::ClobberMemory();
    }
}

// Each engine figure runs right before its peer, so that both meet the same machine load (run with
// --benchmark_enable_random_interleaving=true and repetitions on a busy machine).
BENCHMARK(BM_SpriteEngine)->Arg(0);
BENCHMARK(BM_SpritePeer)->Arg(0);
BENCHMARK(BM_SpriteEngine)->Arg(1);
BENCHMARK(BM_SpritePeer)->Arg(1);
BENCHMARK(BM_SpriteEngine)->Arg(2);
BENCHMARK(BM_SpritePeer)->Arg(2);
BENCHMARK(BM_SpriteEngine)->Arg(3);
BENCHMARK(BM_SpritePeer)->Arg(3);
BENCHMARK(BM_ScaledEngine);
BENCHMARK(BM_ScaledPeer);
BENCHMARK(BM_RectangleEngine)->Arg(0);
BENCHMARK(BM_RectanglePeer)->Arg(0);
BENCHMARK(BM_RectangleEngine)->Arg(1);
BENCHMARK(BM_RectanglePeer)->Arg(1);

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
