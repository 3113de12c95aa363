// Drawing: the colour and blend tables, the surfaces, the ink core, screen fills, lines, rectangles, circles and faces.
#include "graphics/Drawing.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/DrawingKernels.hpp"
#include "graphics/DrawingLocal.hpp"
#include "graphics/Palette.hpp"

#include <utility>

using namespace Zelk;

GFXSurface Zelk::gfxSurface[SURFACE_COUNT];
uint8 Zelk::tilesetPixels[TILESET_SIZE * 4];

uint16 Zelk::rgb32To16_R[0x100];
uint16 Zelk::rgb32To16_G[0x100];
uint16 Zelk::rgb32To16_B[0x100];
uint16 Zelk::blendLookupTable[0x100 * 0x20];
uint16 Zelk::subtractLookupTable[0x100 * 0x20];

bool32 Zelk::validDraw = false;

void Zelk::GetDrawBounds(const ScreenInfo *screen, DrawBounds *bounds)
{
    int32 pitch = screen->pitch < 0 ? 0 : (screen->pitch > SCREEN_XMAX ? SCREEN_XMAX : screen->pitch);
    auto clamp = [](int32 v, int32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };

    bounds->frameBuffer = (uint16 *)screen->frameBuffer;
    bounds->pitch = pitch;
    bounds->x1 = clamp(screen->clipBoundX1, pitch);
    bounds->y1 = clamp(screen->clipBoundY1, SCREEN_YSIZE);
    bounds->x2 = clamp(screen->clipBoundX2, pitch);
    bounds->y2 = clamp(screen->clipBoundY2, SCREEN_YSIZE);
}

// ---- surfaces ----

void Zelk::InitSystemSurfaces()
{
    GFXSurface *tiles = &gfxSurface[0];
    GenerateHashMD5(tiles->hash, "TileBuffer", 10);
    tiles->width = 16;
    tiles->height = 16384;
    tiles->widthShift = 4;
    tiles->scope = 1;
    tiles->pixels = tilesetPixels;

    GFXSurface *text = &gfxSurface[1];
    GenerateHashMD5(text->hash, "EngineText", 10);
    text->width = 8;
    text->height = 1024;
    text->widthShift = 3;
    text->scope = 1;
    text->pixels = devTextStencil;
}

// ---- tables ----

void Zelk::GenerateBlendLookupTable()
{
    for (int32 a = 0; a < 0x100; ++a) {
        for (int32 v = 0; v < 0x20; ++v) {
            blendLookupTable[a * 0x20 + v] = (uint16)((a * v) >> 8);
            subtractLookupTable[a * 0x20 + v] = (uint16)((a * (0x1F - v)) >> 8);
        }
    }

    for (int32 i = 0; i < 0x100; ++i) {
        rgb32To16_R[i] = (uint16)((i << 8) & 0xF800);
        rgb32To16_G[i] = (uint16)((i << 3) & 0x7E0);
        rgb32To16_B[i] = (uint16)(i >> 3);
    }
}

// ---- inks ----

bool32 Zelk::PrepareInk(InkState *state, int32 ink, int32 alpha)
{
    switch (ink) {
        case INK_ALPHA:
            if (alpha > 0xFF)
                ink = INK_NONE;
            else if (alpha < 1)
                return false;
            break;

        case INK_ADD:
        case INK_SUBTRACT:
            if (alpha > 0xFF)
                alpha = 0xFF;
            else if (alpha < 1)
                return false;
            break;

        case INK_TINT:
            if (!tintLookupTable)
                return false;
            break;

        default: break;
    }

    // Inks that ignore alpha still get valid rows.
    if (alpha < 0)
        alpha = 0;
    else if (alpha > 0xFF)
        alpha = 0xFF;

    state->ink = ink;
    state->keep = 0xFF - alpha;
    state->alphaRow = &blendLookupTable[alpha * 0x20];
    state->invAlphaRow = &blendLookupTable[(0xFF - alpha) * 0x20];
    state->subRow = &subtractLookupTable[alpha * 0x20];
    state->tintTable = tintLookupTable;
    state->mask = maskColor;
    SetInkColor(state, 0);
    return true;
}

void Zelk::SetInkColor(InkState *state, uint16 color)
{
    const uint16 *a = state->alphaRow;
    const uint16 *s = state->subRow;
    const int32 r = color >> 11, g = (color >> 6) & 0x1F, b = color & 0x1F;
    FlatInk *flat = &state->flat;

    flat->color = color;
    flat->base  = state->ink == INK_BLEND ? (uint16)((color >> 1) & 0x7BEF) : (uint16)((a[r] << 11) | (a[g] << 6) | a[b]);
    flat->keepR = flat->keepG = flat->keepB = (uint16)state->keep;
    const uint16 *share = state->ink == INK_SUBTRACT ? s : a;
    flat->shareR  = (uint16)(share[r] << 11);
    flat->shareG  = (uint16)(share[g] << 6);
    flat->shareB  = share[b];
    flat->mask    = (uint16)state->mask;
    flat->maskAny = state->mask <= 0xFFFF;
}

void Zelk::FillScreen(uint32 colour, int32 alphaR, int32 alphaG, int32 alphaB)
{
    auto clampAlpha = [](int32 a) { return a < 0 ? 0 : (a > 0xFF ? 0xFF : a); };
    alphaR = clampAlpha(alphaR);
    alphaG = clampAlpha(alphaG);
    alphaB = clampAlpha(alphaB);
    if (alphaR + alphaG + alphaB == 0 || !currentScreen)
        return;

    validDraw = true;

    // All three channels of the colour go through the blue table: each is its byte >> 3.
    const int32 fr = blendLookupTable[alphaR * 0x20 + rgb32To16_B[(colour >> 16) & 0xFF]];
    const int32 fg = blendLookupTable[alphaG * 0x20 + rgb32To16_B[(colour >> 8) & 0xFF]];
    const int32 fb = blendLookupTable[alphaB * 0x20 + rgb32To16_B[colour & 0xFF]];

    // Every row of the screen, pitch padding included; a size or pitch that game logic set beyond
    // the frame buffer covers the buffer and no more.
    int64 count = (int64)currentScreen->size.y * currentScreen->pitch;
    if (count <= 0)
        return;
    if (count > SCREEN_XMAX * SCREEN_YSIZE)
        count = SCREEN_XMAX * SCREEN_YSIZE;

    // The alpha ink with one alpha per channel, the buffer as one run.
    FlatInk flat = {};
    flat.color = flat.base = (uint16)((fr << 11) | (fg << 6) | fb);
    flat.keepR = (uint16)(0xFF - alphaR);
    flat.keepG = (uint16)(0xFF - alphaG);
    flat.keepB = (uint16)(0xFF - alphaB);
    uint16 *pixels = currentScreen->frameBuffer;
    // At full alpha the destination keeps no share: every pixel becomes the colour.
    if (!flat.keepR && !flat.keepG && !flat.keepB)
        FlatRows<INK_NONE>(pixels, 0, (int32)count, 1, flat);
    else
        FlatRows<INK_ALPHA>(pixels, 0, (int32)count, 1, flat);
}

ScanEdge Zelk::scanEdgeBuffer[SCANEDGE_COUNT];

// ---- lines ----

void Zelk::DrawLine(int32 x1, int32 y1, int32 x2, int32 y2, uint32 colour, int32 alpha, int32 inkEffect, bool32 screenRelative)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;

    int64 ax = x1, ay = y1, bx = x2, by = y2;
    if (!screenRelative) {
        ax = WorldToScreenX(x1);
        ay = WorldToScreenY(y1);
        bx = WorldToScreenX(x2);
        by = WorldToScreenY(y2);
    }

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    if (b.x1 >= b.x2 || b.y1 >= b.y2)
        return;

    // Region codes: 1 left, 2 right, 4 top, 8 bottom. A given end is outside at x2 / y2 (the clip
    // rectangle is half-open); an end moved onto an edge lies on it, so only beyond counts.
    auto regionCode = [&](int64 x, int64 y, bool32 moved) {
        int32 code = 0;
        if (x < b.x1)
            code |= 1;
        else if (moved ? x > b.x2 : x >= b.x2)
            code |= 2;
        if (y < b.y1)
            code |= 4;
        else if (moved ? y > b.y2 : y >= b.y2)
            code |= 8;
        return code;
    };
    // The other coordinate where the line crosses an edge, in 8-bit fixed point. Far-off ends can
    // make the product exceed 64 bits; the result only has to stay beyond the screen, so it is held
    // within +-2^40.
    auto crossing = [](int64 from, int64 edge, int64 delta, int64 run) {
        int128 step = (int128)((edge - from) * 256 / delta) * run;
        int128 offset = step >> 8;
        const int128 limit = (int128)1 << 40;
        return (int64)(offset < -limit ? -limit : (offset > limit ? limit : offset));
    };

    int32 codeA = regionCode(ax, ay, false);
    int32 codeB = regionCode(bx, by, false);
    // Each move puts an end on one more edge; four per end settle every line, and the clamp below
    // puts right whatever rounding leaves a pixel outside.
    for (int32 moves = 0; (codeA | codeB) && moves < 8; ++moves) {
        if (codeA & codeB)
            return;
        const bool32 first = codeA != 0;
        const int32 code = first ? codeA : codeB;
        const int64 dX = bx - ax ? bx - ax : 1;
        const int64 dY = by - ay ? by - ay : 1;
        int64 nx, ny;
        if (code & 8) {
            ny = b.y2;
            nx = ax + crossing(ay, b.y2, dY, bx - ax);
        }
        else if (code & 4) {
            ny = b.y1;
            nx = ax + crossing(ay, b.y1, dY, bx - ax);
        }
        else if (code & 2) {
            nx = b.x2;
            ny = ay + crossing(ax, b.x2, dX, by - ay);
        }
        else {
            nx = b.x1;
            ny = ay + crossing(ax, b.x1, dX, by - ay);
        }
        if (first) {
            ax = nx;
            ay = ny;
            codeA = regionCode(ax, ay, true);
        }
        else {
            bx = nx;
            by = ny;
            codeB = regionCode(bx, by, true);
        }
    }
    if (codeA & codeB)
        return;

    ax = ClampI64(ax, b.x1, b.x2 - 1);
    bx = ClampI64(bx, b.x1, b.x2 - 1);
    ay = ClampI64(ay, b.y1, b.y2 - 1);
    by = ClampI64(by, b.y1, b.y2 - 1);

    // The walk runs left to right.
    int32 sx = (int32)ax, sy = (int32)ay, ex = (int32)bx, ey = (int32)by;
    if (ex < sx) {
        std::swap(sx, ex);
        std::swap(sy, ey);
    }
    const int32 dx = ex - sx;
    const int32 dy = ey >= sy ? ey - sy : sy - ey;
    const int32 yDir = ey >= sy ? 1 : -1;
    const int32 rowStep = yDir * b.pitch;
    const int32 startErr = (dx > dy ? dx : -dy) >> 2;
    uint16 *start = b.frameBuffer + sy * b.pitch + sx;

    SetInkColor(&ink, PackRGB565(colour));
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        int32 err = startErr;
        int32 x = sx, y = sy;
        uint16 *pixel = start;
        InkFlatPixel<Ink>(pixel, ink);
        // Once an axis reaches the end it stops, and the other one carries the walk to the end
        // pixel: every step moves at least one axis towards the end, so each pixel is drawn once
        // and none leaves the box of the two ends.
        while (x != ex || y != ey) {
            bool32 stepX = false, stepY = false;
            if (err > -dx && x != ex) {
                err -= dy;
                stepX = true;
            }
            if (err < dy && y != ey) {
                err += dx;
                stepY = true;
            }
            if (!stepX && !stepY) {
                if (x != ex)
                    stepX = true;
                else
                    stepY = true;
            }
            if (stepX) {
                ++x;
                ++pixel;
            }
            if (stepY) {
                y += yDir;
                pixel += rowStep;
            }
            InkFlatPixel<Ink>(pixel, ink);
        }
    });
}

// ---- rectangles ----

void Zelk::DrawRectangle(int32 x, int32 y, int32 width, int32 height, uint32 colour, int32 alpha, int32 inkEffect,
                         bool32 screenRelative)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;

    int64 left = x, top = y, w = width, h = height;
    if (!screenRelative) {
        left = WorldToScreenX(x);
        top  = WorldToScreenY(y);
        w    = width >> 16;
        h    = height >> 16;
    }

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    if (left + w > b.x2)
        w = b.x2 - left;
    if (left < b.x1) {
        w -= b.x1 - left;
        left = b.x1;
    }
    if (top + h > b.y2)
        h = b.y2 - top;
    if (top < b.y1) {
        h -= b.y1 - top;
        top = b.y1;
    }
    if (w <= 0 || h <= 0)
        return;

    validDraw = true;

    SetInkColor(&ink, PackRGB565(colour));
    int32 count = (int32)w, rows = (int32)h;
    const int32 pitch = b.pitch;
    uint16 *row = b.frameBuffer + top * pitch + left;
    // Rows as wide as the pitch follow each other in the buffer: they are one run.
    if (count == pitch) {
        count *= rows;
        rows = 1;
    }
    DispatchInk(ink.ink, [&](auto k) { InkRows<decltype(k)::value>(row, pitch, count, rows, ink); });
}

// ---- circles ----

namespace
{

// The half-width of the row k rows from the centre (k >= 0) of the midpoint disc of radius r, or -1
// when the walk puts no point on that row. The walk (d = 3 - 2r, x one step per pass, y down by at
// most one) visits the points (x, Y(x)) while x <= Y(x), with Y(x) the largest y for which
// (2y - 1)^2 <= 4(r^2 - x^2) - 2; a row takes Y(k) when k is one of the visited x, else the largest
// visited x with Y(x) = k. So a disc too large to walk still gets the walk's exact rows.
int64 DiscHalfWidth(int64 r, int64 k)
{
    auto walkY = [r](int64 x) -> int64 {
        int128 n = 4 * ((int128)r * r - (int128)x * x) - 2;
        if (n < 1)
            return -1;
        uint64 m = ISqrt((uint64)n);
        if (!(m & 1))
            --m;
        return (int64)((m + 1) / 2);
    };

    int64 yk = walkY(k);
    if (yk >= 0 && k <= yk)
        return yk;
    int128 n = 4 * (int128)r * r - 2 - (int128)(2 * k - 1) * (2 * k - 1);
    if (n < 0)
        return -1;
    int64 x = (int64)ISqrt((uint64)(n / 4));
    return walkY(x) == k ? x : -1;
}

// Radii up to this are walked point by point; larger discs are worked out row by row, so a disc of
// any size costs no more than the rows it covers.
#define DISC_WALK_LIMIT (0x1000)

} // namespace

void Zelk::DrawCircle(int32 x, int32 y, int32 radius, uint32 colour, int32 alpha, int32 inkEffect, bool32 screenRelative)
{
    if (radius <= 0)
        return;
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;

    int64 cx = x, cy = y;
    if (!screenRelative) {
        cx = WorldToScreenX(x);
        cy = WorldToScreenY(y);
    }
    const int64 r = radius;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    if (b.x1 >= b.x2 || cy + r + 1 < b.y1)
        return;
    const int32 top    = (int32)MinI64(MaxI64(cy - r, b.y1), b.y2);
    const int32 bottom = (int32)MinI64(cy + r + 1, b.y2);
    if (top >= bottom)
        return;

    // Each row's span, kept in 64 bits until it is clamped to the clip columns.
    int64 spanStart[SCREEN_YSIZE], spanEnd[SCREEN_YSIZE];
    for (int32 row = top; row < bottom; ++row) {
        spanStart[row - top] = scanEdgeEmptyStart;
        spanEnd[row - top]   = scanEdgeEmptyEnd;
    }

    if (r <= DISC_WALK_LIMIT) {
        auto widen = [&](int64 row, int64 half) {
            if (row >= top && row < bottom) {
                spanStart[row - top] = MinI64(spanStart[row - top], cx - half);
                spanEnd[row - top]   = MaxI64(spanEnd[row - top], cx + half);
            }
        };
        int64 d = 3 - 2 * r, xo = 0, yo = r;
        while (xo <= yo) {
            widen(cy + yo, xo);
            widen(cy - yo, xo);
            widen(cy + xo, yo);
            widen(cy - xo, yo);
            if (d < 0) {
                d += 4 * xo + 6;
            }
            else {
                d += 4 * (xo - yo) + 10;
                --yo;
            }
            ++xo;
        }
    }
    else {
        for (int32 row = top; row < bottom; ++row) {
            const int64 half = DiscHalfWidth(r, row >= cy ? row - cy : cy - row);
            if (half >= 0) {
                spanStart[row - top] = MinI64(scanEdgeEmptyStart, cx - half);
                spanEnd[row - top]   = MaxI64(scanEdgeEmptyEnd, cx + half);
            }
        }
    }

    // The rows keep their clamped spans after the call, as the face drawers leave theirs.
    for (int32 row = top; row < bottom; ++row) {
        scanEdgeBuffer[row].start = (int32)ClampI64(spanStart[row - top], b.x1, b.x2);
        scanEdgeBuffer[row].end   = (int32)ClampI64(spanEnd[row - top], b.x1, b.x2);
    }

    SetInkColor(&ink, PackRGB565(colour));
    const int32 pitch = b.pitch;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 row = top; row < bottom; ++row) {
            const ScanEdge *edge = &scanEdgeBuffer[row];
            if (edge->end - edge->start >= 1)
                InkSpan<Ink>(b.frameBuffer + row * pitch + edge->start, edge->end - edge->start, ink);
        }
    });
}

void Zelk::DrawCircleOutline(int32 x, int32 y, int32 innerRadius, int32 outerRadius, uint32 colour, int32 alpha, int32 inkEffect,
                             bool32 screenRelative)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;

    int64 cx = x, cy = y;
    if (!screenRelative) {
        cx = WorldToScreenX(x);
        cy = WorldToScreenY(y);
    }
    if ((innerRadius > 0 ? innerRadius : 0) >= outerRadius)
        return;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    const int64 left  = MaxI64(b.x1, MinI64(b.x2, cx - outerRadius));
    const int64 right = MaxI64(b.x1, MinI64(b.x2, cx + outerRadius));
    if (left >= right || b.y1 >= b.y2)
        return;

    validDraw = true;

    // A row holds the columns with inner^2 - dy^2 <= dx^2 < outer^2 - dy^2: up to two runs, found
    // with integer square roots rather than a test per pixel (same pixels, no sum of squares that
    // could overflow).
    const int64 outer2 = (int64)outerRadius * outerRadius;
    const int64 inner2 = (int64)innerRadius * innerRadius;
    SetInkColor(&ink, PackRGB565(colour));
    const int32 pitch = b.pitch;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        auto run = [&](uint16 *row, int64 from, int64 to) { // columns cx + from .. cx + to, inclusive
            const int64 a = MaxI64(left, cx + from), e = MinI64(right, cx + to + 1);
            if (e > a)
                InkSpan<Ink>(row + a, (int32)(e - a), ink);
        };
        for (int32 rowY = b.y1; rowY < b.y2; ++rowY) {
            const int64 dy = rowY - cy;
            const int64 dy2 = dy * dy;
            if (dy2 >= outer2)
                continue;
            const int64 far = (int64)ISqrt((uint64)(outer2 - dy2 - 1)); // |dx| <= far
            int64 near = 0;                                             // |dx| >= near
            if (inner2 > dy2) {
                const uint64 need = (uint64)(inner2 - dy2);
                near = (int64)ISqrt(need);
                if ((uint64)near * (uint64)near < need)
                    ++near;
            }
            if (near > far)
                continue;
            uint16 *row = b.frameBuffer + rowY * pitch;
            if (near == 0) {
                run(row, -far, far);
            }
            else {
                run(row, -far, -near);
                run(row, near, far);
            }
        }
    });
}

// ---- faces ----

namespace
{

// Scan-edge rows are written from row 0 (never above it) to the last clip row.
void ScanEdgeRows(int32 x1, int32 y1, int32 x2, int32 y2, int32 clipY1, int32 clipY2, const uint32 *colours)
{
    int32 topY = y1 >> 16, bottomY = y2 >> 16;
    int64 topX = x1 >> 16, bottomX = x2 >> 16;
    uint32 topColour = colours ? colours[0] : 0, bottomColour = colours ? colours[1] : 0;
    if (topY > bottomY) {
        std::swap(topY, bottomY);
        std::swap(topX, bottomX);
        std::swap(topColour, bottomColour);
    }

    if (!colours) {
        const int64 from[1] = { topX << 16 }, to[1] = { bottomX << 16 };
        WalkScanEdge<1>(topY, bottomY, from, to, clipY1, clipY2, [](int32 row, const int64 *v) {
            ScanEdge *edge = &scanEdgeBuffer[row];
            const int32 c = (int32)(v[0] >> 16);
            if (c < edge->start)
                edge->start = c;
            if (c > edge->end)
                edge->end = c;
        });
        return;
    }

    // Channels as value x 65536, stepped along the edge like x.
    auto channels = [](int64 x, uint32 colour, int64 *values) {
        values[0] = x << 16;
        values[1] = colour & 0xFF0000;
        values[2] = (colour << 8) & 0xFF0000;
        values[3] = (colour << 16) & 0xFF0000;
    };
    int64 from[4], to[4];
    channels(topX, topColour, from);
    channels(bottomX, bottomColour, to);
    WalkScanEdge<4>(topY, bottomY, from, to, clipY1, clipY2, [](int32 row, const int64 *v) {
        ScanEdge *edge = &scanEdgeBuffer[row];
        const int32 c = (int32)(v[0] >> 16);
        if (c < edge->start) {
            edge->start  = c;
            edge->startR = (int32)v[1];
            edge->startG = (int32)v[2];
            edge->startB = (int32)v[3];
        }
        if (c > edge->end) {
            edge->end  = c;
            edge->endR = (int32)v[1];
            edge->endG = (int32)v[2];
            edge->endB = (int32)v[3];
        }
    });
}

// Rows top .. bottom (inclusive) of a face, clamped into the clip rows; false when nothing is left.
bool32 FaceRows(const Vector2 *vertices, int32 vertCount, const DrawBounds &b, int32 *top, int32 *bottom)
{
    int32 minY = vertices[0].y, maxY = vertices[0].y;
    for (int32 v = 1; v < vertCount; ++v) {
        if (vertices[v].y < minY)
            minY = vertices[v].y;
        if (vertices[v].y > maxY)
            maxY = vertices[v].y;
    }
    *top    = (int32)MaxI64(b.y1, MinI64(b.y2, minY >> 16));
    *bottom = (int32)MaxI64(b.y1, MinI64(b.y2, maxY >> 16));
    if (*top >= *bottom)
        return false;
    for (int32 row = *top; row <= *bottom; ++row) {
        scanEdgeBuffer[row].start = scanEdgeEmptyStart;
        scanEdgeBuffer[row].end   = scanEdgeEmptyEnd;
    }
    return true;
}

} // namespace

void Zelk::ProcessScanEdge(int32 x1, int32 y1, int32 x2, int32 y2)
{
    if (!currentScreen)
        return;
    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    ScanEdgeRows(x1, y1, x2, y2, b.y1, b.y2, nullptr);
}

void Zelk::ProcessScanEdgeClr(uint32 colour1, uint32 colour2, int32 x1, int32 y1, int32 x2, int32 y2)
{
    if (!currentScreen)
        return;
    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    const uint32 colours[2] = { colour1, colour2 };
    ScanEdgeRows(x1, y1, x2, y2, b.y1, b.y2, colours);
}

void Zelk::DrawFace(Vector2 *vertices, int32 vertCount, int32 r, int32 g, int32 b, int32 alpha, int32 inkEffect)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha) || !vertices || vertCount < 1)
        return;

    DrawBounds bounds;
    GetDrawBounds(currentScreen, &bounds);
    int32 top, bottom;
    if (bounds.x1 >= bounds.x2 || !FaceRows(vertices, vertCount, bounds, &top, &bottom))
        return;

    for (int32 v = 0; v < vertCount - 1; ++v)
        ScanEdgeRows(vertices[v].x, vertices[v].y, vertices[v + 1].x, vertices[v + 1].y, bounds.y1, bounds.y2, nullptr);
    ScanEdgeRows(vertices[0].x, vertices[0].y, vertices[vertCount - 1].x, vertices[vertCount - 1].y, bounds.y1, bounds.y2, nullptr);

    // A channel outside 0-255 is held at the nearest end of the range.
    auto channel = [](int32 c) { return c < 0 ? 0 : (c > 0xFF ? 0xFF : c); };
    SetInkColor(&ink, rgb32To16_G[channel(g)] | rgb32To16_R[channel(r)] | rgb32To16_B[channel(b)]);

    auto clampRows = [&]() {
        for (int32 row = top; row <= bottom; ++row) {
            ScanEdge *edge = &scanEdgeBuffer[row];
            edge->start    = (int32)ClampI64(edge->start, bounds.x1, bounds.x2);
            edge->end      = (int32)ClampI64(edge->end, bounds.x1, bounds.x2);
        }
    };
    clampRows();

    const int32 pitch = bounds.pitch;
    // The bottom row may be the clip's end row itself; its span is always empty, and it is never drawn.
    const int32 lastRow = bottom < bounds.y2 ? bottom : bounds.y2 - 1;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 row = top; row <= lastRow; ++row) {
            const ScanEdge *edge = &scanEdgeBuffer[row];
            if (edge->end - edge->start >= 1)
                InkSpan<Ink>(bounds.frameBuffer + row * pitch + edge->start, edge->end - edge->start, ink);
        }
    });
}

void Zelk::DrawBlendedFace(Vector2 *vertices, uint32 *colours, int32 vertCount, int32 alpha, int32 inkEffect)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha) || !vertices || !colours || vertCount < 1)
        return;

    DrawBounds bounds;
    GetDrawBounds(currentScreen, &bounds);
    int32 top, bottom;
    if (bounds.x1 >= bounds.x2 || !FaceRows(vertices, vertCount, bounds, &top, &bottom))
        return;

    for (int32 v = 0; v < vertCount - 1; ++v)
        ScanEdgeRows(vertices[v].x, vertices[v].y, vertices[v + 1].x, vertices[v + 1].y, bounds.y1, bounds.y2, &colours[v]);
    const uint32 closing[2] = { colours[vertCount - 1], colours[0] };
    ScanEdgeRows(vertices[vertCount - 1].x, vertices[vertCount - 1].y, vertices[0].x, vertices[0].y, bounds.y1, bounds.y2, closing);

    const int32 pitch = bounds.pitch;
    const int32 x1 = bounds.x1, x2 = bounds.x2;
    // Each row is clipped (and left clipped in the table) whether or not the ink draws.
    auto rows = [&](auto k, bool32 draw) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 row = top; row <= bottom; ++row) {
            ScanEdge *edge = &scanEdgeBuffer[row];
            int64 n = (int64)edge->end - edge->start;
            int64 stepR = 0, stepG = 0, stepB = 0;
            if (n > 0) {
                stepR = ((int64)edge->endR - edge->startR) / n;
                stepG = ((int64)edge->endG - edge->startG) / n;
                stepB = ((int64)edge->endB - edge->startB) / n;
            }
            int64 r = edge->startR, g = edge->startG, bl = edge->startB;
            int64 start = edge->start, end = edge->end;
            if (start > x2)
                start = x2;
            if (start < x1) {
                const int64 skip = x1 - start;
                r += skip * stepR;
                g += skip * stepG;
                bl += skip * stepB;
                n -= skip;
                start = x1;
            }
            if (end < x1) {
                end = x1;
            }
            else if (end > x2) {
                end = x2;
                n   = x2 - start;
            }
            edge->start = (int32)start;
            edge->end   = (int32)end;
            if (!draw || n < 1 || row >= bounds.y2)
                continue;

            uint16 *pixel = bounds.frameBuffer + row * pitch + start;
            int32 cr = (int32)r, cg = (int32)g, cb = (int32)bl;
            const int32 sr = (int32)stepR, sg = (int32)stepG, sb = (int32)stepB;
            for (int64 i = 0; i < n; ++i, ++pixel) {
                // The top 5, 6 and 5 bits of the running 8-bit channels.
                const uint16 colour = (uint16)(((cr >> 8) & 0xF800) | ((cg >> 13) & 0x7E0) | ((cb >> 19) & 0x1F));
                InkPixel<Ink>(pixel, colour, ink);
                cr += sr;
                cg += sg;
                cb += sb;
            }
        }
    };
    if (ink.ink >= INK_NONE && ink.ink <= INK_UNMASKED)
        DispatchInk(ink.ink, [&](auto k) { rows(k, true); });
    else
        rows(std::integral_constant<int32, INK_NONE>{}, false);
}
