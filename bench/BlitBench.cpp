// The software blitters and fills timed beside SDL's surfaces and beside memcpy and memset of the same bytes.
#include <cstring>
#include <benchmark/benchmark.h>

#include "BenchPairs.hpp"
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingKernels.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Zelk;

// The engine's software blitters beside SDL's software surfaces doing the same work, in the same
// run: an 8-bit paletted 64 x 64 sprite with transparent pixels drawn into a 424 x 240 RGB565
// screen with each ink, the same sprite scaled, and filled rectangles. Each peer takes SDL's
// fastest path for the same picture: where the engine's transparency costs nothing, SDL gets the
// sprite converted once to the screen's own format without a colour key (so it copies or blends
// every pixel of the square); SDL adds only from 32-bit sources, so the additive peer blends the
// 32-bit sprite (transparent pixels as alpha 0) into a 32-bit screen. Beside both, the limits that
// memory sets: memcpy of the same screen bytes (one call per sprite) and a copy of each on-screen
// row; for fills memset of the same bytes and memset of each row. Counters hold the median batch of
// each side and the ratios engine / peer and engine / limit (ZelkBench::RunSideBySide).
// Turned sprites, tiles and the deformed full-screen fill have no peer and are measured alone.

namespace
{

#define BLIT_SHEET   (8)
#define WIDE_SHEET   (9) // the same picture on a sheet 72 pixels wide, not a power of two
#define WIDE_SHEET_W (72)
#define SPRITE_SIZE  (64)
#define SPRITE_COUNT (500)
#define SCREEN_W     (424)
#define SCREEN_H     (240)
#define LIMIT_SIZE   (2 * SPRITE_SIZE)

using ZelkBench::RunSideBySide;

struct BlitScene {
    std::vector<uint8> sheet;
    std::vector<uint8> wideSheet;
    std::vector<SDL_Point> places;
    std::vector<uint16> tint;
    SDL_Surface *source = nullptr;     // the sprite as an 8-bit paletted SDL surface, index 0 keyed out
    SDL_Surface *sourceARGB = nullptr; // the same converted once to 32 bits (key as alpha 0)
    SDL_Surface *source565 = nullptr;  // the same converted once to the screen's format, without a key
    SDL_Surface *screen = nullptr;     // a 424 x 240 RGB565 SDL surface
    SDL_Surface *screen32 = nullptr;   // a 424 x 240 32-bit SDL surface, for the additive peer
    std::vector<uint16> limitSource;   // what the limit copies: a 128 x 128 picture in the screen's format
    std::vector<uint16> limitScreen;   // where the limits' copies and fills go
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
    scene.wideSheet.assign(WIDE_SHEET_W * SPRITE_SIZE, 0);
    for (int32 y = 0; y < SPRITE_SIZE; ++y)
        memcpy(&scene.wideSheet[y * WIDE_SHEET_W], &scene.sheet[y * SPRITE_SIZE], SPRITE_SIZE);
    gfxSurface[WIDE_SHEET] = *surface;
    gfxSurface[WIDE_SHEET].pixels = scene.wideSheet.data();
    gfxSurface[WIDE_SHEET].width = WIDE_SHEET_W;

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
    // Rows of SCREEN_W pixels, with room for the whole of the engine screen's pitch-wide rows.
    scene.limitScreen.assign((size_t)screen->pitch * SCREEN_H, 0);
    scene.limitSource.resize((size_t)LIMIT_SIZE * LIMIT_SIZE);
    for (size_t i = 0; i < scene.limitSource.size(); ++i)
        scene.limitSource[i] = (uint16)(i * 11);
}

// The on-screen part of a w x h square at place p, as [x0, x1) x [y0, y1) (empty when x1 <= x0 or
// y1 <= y0).
struct OnScreen {
    int32 x0, x1, y0, y1;
    int64 Bytes() const { return x1 > x0 && y1 > y0 ? (int64)(x1 - x0) * (y1 - y0) * 2 : 0; }
};
OnScreen OnScreenPart(const SDL_Point &p, int32 w, int32 h)
{
    return { std::max(p.x, 0), std::min(p.x + w, SCREEN_W), std::max(p.y, 0), std::min(p.y + h, SCREEN_H) };
}

// The two limits of a blit: each place's on-screen rows copied one by one from a picture in the
// screen's format (w x h is the size on screen, at most LIMIT_SIZE square), and the same bytes
// copied with one memcpy per place, starting at the place's first on-screen pixel (the limit that
// memory sets for the bytes a blit writes).
void LimitRowCopies(int32 count, int32 w, int32 h)
{
    const uint16 *src = scene.limitSource.data();
    for (int32 i = 0; i < count; ++i) {
        const SDL_Point &p = scene.places[i];
        const OnScreen s = OnScreenPart(p, w, h);
        for (int32 y = s.y0; y < s.y1; ++y)
            memcpy(&scene.limitScreen[(size_t)y * SCREEN_W + s.x0], src + (size_t)(y - p.y) * LIMIT_SIZE + (s.x0 - p.x),
                   (size_t)(s.x1 - s.x0) * 2);
    }
}

void LimitCopies(int32 count, int32 w, int32 h)
{
    const uint16 *src = scene.limitSource.data();
    for (int32 i = 0; i < count; ++i) {
        const OnScreen s = OnScreenPart(scene.places[i], w, h);
        // The bytes run on from the first pixel; they end within the screen, at row y1 at the latest.
        if (const int64 bytes = s.Bytes())
            memcpy(&scene.limitScreen[(size_t)s.y0 * SCREEN_W + s.x0], src, (size_t)bytes);
    }
}

// The two limits of a fill: memset of each rectangle's bytes at once, and memset of each of its
// rows (the bytes where a fill puts them).
void LimitSets(int32 count, int32 w, int32 h, uint8 value)
{
    for (int32 i = 0; i < count; ++i) {
        const OnScreen s = OnScreenPart(scene.places[i], w, h);
        if (const int64 bytes = s.Bytes())
            memset(&scene.limitScreen[(size_t)s.y0 * SCREEN_W + s.x0], value, (size_t)bytes);
    }
}

void LimitRowSets(int32 count, int32 w, int32 h, uint8 value)
{
    for (int32 i = 0; i < count; ++i) {
        const OnScreen s = OnScreenPart(scene.places[i], w, h);
        for (int32 row = s.y0; row < s.y1; ++row)
            memset(&scene.limitScreen[(size_t)row * SCREEN_W + s.x0], value, (size_t)(s.x1 - s.x0) * 2);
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
                           { "memcpy", [] { LimitCopies(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE); } },
                           { "rowcopy", [] { LimitRowCopies(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE); } } });
    state.SetItemsProcessed(state.iterations() * SPRITE_COUNT);
}
BENCHMARK(BM_Sprite)->DenseRange(0, (int)(sizeof(inkCases) / sizeof(inkCases[0])) - 1)->UseManualTime();

// Every direction of the flipped blitter with the plain ink, against the two limits only (SDL
// surfaces do not mirror). The second argument 1 runs the blitter with its eight-index loop, the
// one processors without 512-bit byte permutes take (on those both rows time the same loop).
void BM_SpriteDirections(benchmark::State &state)
{
    PrepareScene();
    const int32 direction = (int32)state.range(0);
    const bool narrow = state.range(1) != 0;
    const char *names[] = { "plain", "mirrored x", "mirrored y", "mirrored x and y" };
    state.SetLabel(std::string(names[direction]) + (narrow ? ", eight-index loop" : ""));
    const bool32 wide = wideIndexLookup;
    if (narrow)
        wideIndexLookup = false;
    RunSideBySide(state, { { "engine",
                             [&] {
                                 for (const SDL_Point &p : scene.places)
                                     DrawSpriteFlipped(p.x, p.y, SPRITE_SIZE, SPRITE_SIZE, 0, 0, direction, INK_NONE, 255, BLIT_SHEET);
                             } },
                           { "memcpy", [] { LimitCopies(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE); } },
                           { "rowcopy", [] { LimitRowCopies(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE); } } });
    wideIndexLookup = wide;
    state.SetItemsProcessed(state.iterations() * SPRITE_COUNT);
}
BENCHMARK(BM_SpriteDirections)->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })->UseManualTime();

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
                           { "memcpy", [&] { LimitCopies(SCALED_COUNT, size, size); } },
                           { "rowcopy", [&] { LimitRowCopies(SCALED_COUNT, size, size); } } });
    state.SetItemsProcessed(state.iterations() * SCALED_COUNT);
}
BENCHMARK(BM_Scaled)->Arg(0x400)->Arg(0x300)->UseManualTime();

// The flat fills' vector width for one row: the processor's (argument 0), or at most `most` bytes:
// 32 as a processor with AVX2 but not AVX-512 fills, 16 as one without AVX2, so that one processor
// times each loop it has; where the processor's own width is smaller, the rows time that. The width
// is put back when the row ends.
struct FillWidthScope {
    int32 saved = fillStoreWidth;
    explicit FillWidthScope(int32 most)
    {
        const int32 widest = ProcessorFillWidth();
        fillStoreWidth     = most && most < widest ? most : widest;
    }
    ~FillWidthScope() { fillStoreWidth = saved; }
};

// Filled rectangles: 500 of 64 x 64, and one of the whole screen, against SDL_FillRect and the
// two limits: memset of the same bytes (each rectangle at once; the whole screen as its 203,520
// bytes) and memset of each row. The second argument caps the vector width (FillWidthScope).
void BM_Rectangle(benchmark::State &state)
{
    PrepareScene();
    FillWidthScope widthScope((int32)state.range(1));
    const bool whole = state.range(0) != 0;
    state.SetLabel(std::string(whole ? "424x240" : "500x64x64") + " stores of " + std::to_string(fillStoreWidth) + " bytes");
    const Uint32 colour = SDL_MapRGB(scene.screen->format, 0x20, 0x40, 0xA0);
    SDL_Rect probe = { 0, 0, SPRITE_SIZE, SPRITE_SIZE };
    if (!PeerBlitWorks(state, SDL_FillRect(scene.screen, &probe, colour)))
        return;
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
                                 if (whole)
                                     memset(scene.limitScreen.data(), (uint8)colour, (size_t)SCREEN_W * SCREEN_H * 2);
                                 else
                                     LimitSets(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE, (uint8)colour);
                             } },
                           { "rowset",
                             [&] {
                                 if (whole)
                                     for (int32 row = 0; row < SCREEN_H; ++row)
                                         memset(&scene.limitScreen[(size_t)row * SCREEN_W], (uint8)colour, (size_t)SCREEN_W * 2);
                                 else
                                     LimitRowSets(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE, (uint8)colour);
                             } } });
}
BENCHMARK(BM_Rectangle)->ArgsProduct({ { 0, 1 }, { 0, 32, 16 } })->UseManualTime();

// The opaque screen fill (every alpha 255): every row of the screen's pitch, against memset of the
// same bytes. The argument caps the vector width (FillWidthScope).
void BM_FillScreenOpaque(benchmark::State &state)
{
    PrepareScene();
    FillWidthScope widthScope((int32)state.range(0));
    state.SetLabel("stores of " + std::to_string(fillStoreWidth) + " bytes");
    const size_t bytes = (size_t)currentScreen->size.y * currentScreen->pitch * 2;
    RunSideBySide(state, { { "engine", [] { FillScreen(0x2040A0, 255, 255, 255); } },
                           { "memset", [&] { memset(scene.limitScreen.data(), 0x5A, bytes); } } });
}
BENCHMARK(BM_FillScreenOpaque)->Arg(0)->Arg(32)->Arg(16)->UseManualTime();

// The blending fills of one colour, each beside SDL drawing the same picture and the limits of its
// bytes. The whole screen: FillScreen (every row of the pitch, 207,360 bytes) and a screen-sized
// rectangle (203,520 bytes) against SDL blitting a solid RGB565 surface of the screen's size at
// alpha 160 over the screen; 500 rectangles of 64 x 64 against SDL's software renderer filling
// the same rectangles (SDL_RenderFillRect, flushed) at alpha 160, blended or added. Beside both,
// memcpy and memset of the same bytes (the whole screen at once, the rectangles each at once and
// each row). The subtractive ink has no SDL peer. The second argument caps the vector width
// (FillWidthScope).
enum FillPeer { FILL_PEER_NONE, FILL_PEER_BLIT, FILL_PEER_RENDERER };
struct FillCase {
    int32 ink;
    bool screenFill; // FillScreen rather than DrawRectangle (whole screen only)
    bool whole;
    int32 peer;
    const char *name;
};
const FillCase fillCases[] = {
    { INK_ALPHA, true, true, FILL_PEER_BLIT, "FillScreen alpha 160/SDL565Blit160" },
    { INK_ALPHA, false, true, FILL_PEER_BLIT, "424x240 alpha 160/SDL565Blit160" },
    { INK_ADD, false, true, FILL_PEER_NONE, "424x240 add 160" },
    { INK_SUBTRACT, false, true, FILL_PEER_NONE, "424x240 subtract 160" },
    { INK_ALPHA, false, false, FILL_PEER_RENDERER, "500x64x64 alpha 160/SDLRendererBlend160" },
    { INK_ADD, false, false, FILL_PEER_RENDERER, "500x64x64 add 160/SDLRendererAdd160" },
    { INK_SUBTRACT, false, false, FILL_PEER_NONE, "500x64x64 subtract 160" },
};

// SDL's peers of the blending fills: a solid surface of the screen's size in its format, and a
// software renderer drawing into the SDL screen.
SDL_Surface *solidSurface = nullptr;
SDL_Renderer *softwareRenderer = nullptr;

void BM_FillInk(benchmark::State &state)
{
    PrepareScene();
    const FillCase &c = fillCases[state.range(0)];
    FillWidthScope widthScope((int32)state.range(1));
    state.SetLabel(std::string(c.name) + ", vectors of " + std::to_string(fillStoreWidth) + " bytes");
    const uint32 colour = 0x2040A0;
    const uint8 alpha = 160;
    std::function<void()> peer;
    if (c.peer == FILL_PEER_BLIT) {
        if (!solidSurface) {
            solidSurface = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 16, SDL_PIXELFORMAT_RGB565);
            SDL_FillRect(solidSurface, nullptr, SDL_MapRGB(solidSurface->format, colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF));
        }
        SDL_SetSurfaceBlendMode(solidSurface, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(solidSurface, alpha);
        if (!PeerBlitWorks(state, SDL_BlitSurface(solidSurface, nullptr, scene.screen, nullptr)))
            return;
        peer = [] { SDL_BlitSurface(solidSurface, nullptr, scene.screen, nullptr); };
    }
    else if (c.peer == FILL_PEER_RENDERER) {
        if (!softwareRenderer)
            softwareRenderer = SDL_CreateSoftwareRenderer(scene.screen);
        if (!softwareRenderer) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        SDL_SetRenderDrawBlendMode(softwareRenderer, c.ink == INK_ADD ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(softwareRenderer, colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, alpha);
        SDL_Rect probe = { 0, 0, SPRITE_SIZE, SPRITE_SIZE };
        if (!PeerBlitWorks(state, SDL_RenderFillRect(softwareRenderer, &probe)) || !PeerBlitWorks(state, SDL_RenderFlush(softwareRenderer)))
            return;
        peer = [] {
            for (const SDL_Point &p : scene.places) {
                SDL_Rect to = { p.x, p.y, SPRITE_SIZE, SPRITE_SIZE };
                SDL_RenderFillRect(softwareRenderer, &to);
            }
            SDL_RenderFlush(softwareRenderer);
        };
    }
    const size_t bytes = c.screenFill ? (size_t)currentScreen->size.y * currentScreen->pitch * 2 : (size_t)SCREEN_W * SCREEN_H * 2;
    RunSideBySide(state, { { "engine",
                             [&] {
                                 if (c.screenFill)
                                     FillScreen(colour, alpha, alpha, alpha);
                                 else if (c.whole)
                                     DrawRectangle(0, 0, SCREEN_W, SCREEN_H, colour, alpha, c.ink, true);
                                 else
                                     for (const SDL_Point &p : scene.places)
                                         DrawRectangle(p.x, p.y, SPRITE_SIZE, SPRITE_SIZE, colour, alpha, c.ink, true);
                             } },
                           { "sdl", peer },
                           { "memcpy",
                             [&] {
                                 if (c.whole)
                                     memcpy(scene.limitScreen.data(), currentScreen->frameBuffer, bytes);
                                 else
                                     LimitCopies(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE);
                             } },
                           { "memset",
                             [&] {
                                 if (c.whole)
                                     memset(scene.limitScreen.data(), 0x5A, bytes);
                                 else
                                     LimitSets(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE, 0x5A);
                             } },
                           { "rowcopy", c.whole ? std::function<void()>() : [] { LimitRowCopies(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE); } },
                           { "rowset", c.whole ? std::function<void()>() : [] { LimitRowSets(SPRITE_COUNT, SPRITE_SIZE, SPRITE_SIZE, 0x5A); } } });
}
BENCHMARK(BM_FillInk)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, (int)(sizeof(fillCases) / sizeof(fillCases[0])) - 1, 1), { 0, 32, 16 } })
    ->UseManualTime();

// ---- no peer ----

// 200 sprites turned by 45 degrees and scaled 2x, plain and mirrored; from the sheet 72 pixels wide,
// whose rows are found by its width, not by a shift.
void SpriteRotated(benchmark::State &state, int32 sheet)
{
    PrepareScene();
    const int32 direction = (int32)state.range(0);
    for (auto _ : state) {
        for (int32 i = 0; i < SCALED_COUNT; ++i) {
            const SDL_Point &p = scene.places[i];
            DrawSpriteRotozoom(p.x + SPRITE_SIZE, p.y + SPRITE_SIZE, -SPRITE_SIZE / 2, -SPRITE_SIZE / 2, SPRITE_SIZE, SPRITE_SIZE, 0, 0,
                               0x400, 0x400, direction, 64, INK_NONE, 255, sheet);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCALED_COUNT);
}
void BM_SpriteRotated(benchmark::State &state) { SpriteRotated(state, BLIT_SHEET); }
void BM_SpriteRotatedWideSheet(benchmark::State &state) { SpriteRotated(state, WIDE_SHEET); }
BENCHMARK(BM_SpriteRotated)->Arg(0)->Arg(1);
BENCHMARK(BM_SpriteRotatedWideSheet)->Arg(0)->Arg(1);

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

// The deformed fill over the whole screen, turned slightly on every line; from the sheet 72 pixels
// wide, which repeats round its width instead of by masks.
void DeformedSprite(benchmark::State &state, uint16 sheet)
{
    PrepareScene();
    for (int32 y = 0; y < SCREEN_YSIZE; ++y)
        scanlines[y] = { { y * 0x3000, y << 16 }, { 0xF000, 0x800 } };
    for (auto _ : state) {
        DrawDeformedSprite(sheet, INK_NONE, 255);
        benchmark::ClobberMemory();
    }
}
void BM_DeformedSprite(benchmark::State &state) { DeformedSprite(state, BLIT_SHEET); }
void BM_DeformedSpriteWideSheet(benchmark::State &state) { DeformedSprite(state, WIDE_SHEET); }
BENCHMARK(BM_DeformedSprite);
BENCHMARK(BM_DeformedSpriteWideSheet);

} // namespace
