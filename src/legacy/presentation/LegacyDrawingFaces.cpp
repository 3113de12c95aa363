// Legacy drawing: scan edges and the flat, textured, faded and blended four-cornered faces.

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingKernels.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacyDrawingLocal.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"

#include <utility>

using namespace Zelk;

int32 Legacy::faceLineStart[LEGACY_SCREEN_YSIZE];
int32 Legacy::faceLineEnd[LEGACY_SCREEN_YSIZE];
int32 Legacy::faceLineStartU[LEGACY_SCREEN_YSIZE];
int32 Legacy::faceLineStartV[LEGACY_SCREEN_YSIZE];
int32 Legacy::faceLineEndU[LEGACY_SCREEN_YSIZE];
int32 Legacy::faceLineEndV[LEGACY_SCREEN_YSIZE];

void Legacy::ProcessScanEdge(Vertex *upper, Vertex *lower)
{
    if (!upper || !lower)
        return;
    const int64 from[1] = { (int64)upper->x << 16 }, to[1] = { (int64)lower->x << 16 };
    WalkScanEdge<1>(upper->y, lower->y, from, to, 0, frameLines, [](int32 line, const int64 *v) {
        const int32 x = (int32)(v[0] >> 16);
        if (x < faceLineStart[line])
            faceLineStart[line] = x;
        if (x > faceLineEnd[line])
            faceLineEnd[line] = x;
    });
}

void Legacy::ProcessScanEdgeUV(Vertex *upper, Vertex *lower)
{
    if (!upper || !lower)
        return;
    const int64 from[3] = { (int64)upper->x << 16, (int64)upper->u << 16, (int64)upper->v << 16 };
    const int64 to[3]   = { (int64)lower->x << 16, (int64)lower->u << 16, (int64)lower->v << 16 };
    WalkScanEdge<3>(upper->y, lower->y, from, to, 0, frameLines, [](int32 line, const int64 *v) {
        const int32 x = (int32)(v[0] >> 16);
        if (x < faceLineStart[line]) {
            faceLineStart[line]  = x;
            faceLineStartU[line] = (int32)v[1];
            faceLineStartV[line] = (int32)v[2];
        }
        if (x > faceLineEnd[line]) {
            faceLineEnd[line]  = x;
            faceLineEndU[line] = (int32)v[1];
            faceLineEndV[line] = (int32)v[2];
        }
    });
}

namespace Zelk::Legacy
{
namespace
{

// The outline every face shares: the corners ordered by y, the lines from the top corner's to the
// one above the bottom corner's reset, the six corner pairs scanned upper corner first, then each
// line whose span reaches the frame handed to fill(line, span start, span end, first x, last x),
// the last two clipped to the frame. Returns the lines [*top, *end) the outline covered. The face's
// work is taken for the frame pixels of the corners' box, `perPixel` each; a face whose work is
// refused draws nothing.
template <bool UV, typename Fill> void FillQuad(const FrameView &frame, Vertex *quad, int64 perPixel, int32 *top, int32 *end, Fill &&fill)
{
    *top = *end = 0;
    bool allLeft = true, allRight = true, allAbove = true, allBelow = true, sameX = true, sameY = true;
    int64 minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int32 k = 0; k < 4; ++k) {
        allLeft &= quad[k].x < 0;
        allRight &= quad[k].x > frame.pitch;
        allAbove &= quad[k].y < 0;
        allBelow &= quad[k].y > frameLines;
        sameX &= quad[k].x == quad[0].x;
        sameY &= quad[k].y == quad[0].y;
        minX = quad[k].x < minX ? quad[k].x : minX;
        maxX = quad[k].x > maxX ? quad[k].x : maxX;
        minY = quad[k].y < minY ? quad[k].y : minY;
        maxY = quad[k].y > maxY ? quad[k].y : maxY;
    }
    const bool drawn = !(allLeft || allRight || allAbove || allBelow || sameX || sameY);
    int64 x0, y0, x1, y1;
    const int64 pixels = drawn && ClipToFrame(frame, minX, minY, maxX - minX + 1, maxY - minY + 1, &x0, &y0, &x1, &y1) ? (x1 - x0) * (y1 - y0) : 0;
    if (!TakeDrawWork(pixels, perPixel) || !drawn)
        return;

    Vertex *p[4] = { &quad[0], &quad[1], &quad[2], &quad[3] };
    for (int32 i = 1; i < 4; ++i)
        for (int32 j = i; j > 0 && p[j - 1]->y > p[j]->y; --j)
            std::swap(p[j - 1], p[j]);

    *top = p[0]->y > 0 ? p[0]->y : 0;
    *end = p[3]->y < frameLines ? p[3]->y : frameLines;
    for (int32 line = *top; line < *end; ++line) {
        faceLineStart[line] = 100000;
        faceLineEnd[line]   = -100000;
    }

    static const int32 edges[6][2] = { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 2, 3 }, { 1, 3 } };
    for (const auto &edge : edges) {
        if constexpr (UV)
            ProcessScanEdgeUV(p[edge[0]], p[edge[1]]);
        else
            ProcessScanEdge(p[edge[0]], p[edge[1]]);
    }

    for (int32 line = *top; line < *end; ++line) {
        const int32 start = faceLineStart[line], stop = faceLineEnd[line];
        if (start < frame.pitch && stop > 0)
            fill(line, start, stop, start > 0 ? start : 0, stop < frame.pitch - 1 ? stop : frame.pitch - 1);
    }
}

// A flat colour over every filled span, both ends included.
void FlatFace(Vertex *quad, uint16 colour, int32 ink, int32 alpha)
{
    FrameView frame;
    if (!quad || !GetFrame(&frame))
        return;
    InkState state;
    SetLegacyInk(&state, ink, alpha);
    SetInkColor(&state, colour);
    const int64 perPixel = ink == INK_NONE ? LEGACY_PIXEL_WORK_COPY : LEGACY_PIXEL_WORK_FILL;
    int32 top, end;
    DispatchInk(ink, [&](auto k) {
        FillQuad<false>(frame, quad, perPixel, &top, &end, [&](int32 line, int32, int32, int32 x0, int32 x1) {
            InkSpan<decltype(k)::value>(frame.pixels + (int64)line * frame.pitch + x0, x1 - x0 + 1, state);
        });
    });
}

// Sheet pixels along every filled span: u and v step evenly from the span's start to its end
// (16.16), are raised to 0 when negative, and read the sheet by widthShift rows; a pixel outside
// the sheet is transparent. ExcludeEnd leaves out each span's last pixel (and a one-pixel span).
template <int32 Ink, bool ExcludeEnd> void TexturedFace(Vertex *quad, uint8 sheetID)
{
    FrameView frame;
    SheetView sheet;
    if (!quad || !GetFrame(&frame) || !GetShiftedSheet(sheetID, &sheet))
        return;
    InkState state;
    SetLegacyInk(&state, Ink, 0xFF);
    const int32 shift = sheet.widthShift;
    const int64 width = sheet.width, height = sheet.height;

    int32 top, end;
    FillQuad<true>(frame, quad, LEGACY_PIXEL_WORK_FILL, &top, &end, [&](int32 line, int32 start, int32 stop, int32 x0, int32 x1) {
        int64 u = faceLineStartU[line], v = faceLineStartV[line], du = 0, dv = 0;
        if (start == stop) {
            if (ExcludeEnd)
                return;
        }
        else {
            const int64 n = (int64)stop - start;
            du = ((int64)faceLineEndU[line] - u) / n;
            dv = ((int64)faceLineEndV[line] - v) / n;
            if (start < 0) {
                u += du * -(int64)start;
                v += dv * -(int64)start;
            }
        }
        const int32 last = ExcludeEnd ? x1 - 1 : x1;
        const uint16 *palette = LinePalette(line);
        uint16 *out = frame.pixels + (int64)line * frame.pitch;
        for (int32 x = x0; x <= last; ++x, u += du, v += dv) {
            if (u < 0)
                u = 0;
            if (v < 0)
                v = 0;
            const int64 column = u >> 16, row = v >> 16;
            if (column < width && row < height) {
                const uint8 index = sheet.pixels[(row << shift) + column];
                if (index)
                    InkPixel<Ink>(&out[x], palette[index], state);
            }
        }
    });
    if (end > top)
        SelectLinePalette(end - 1);
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::DrawFace(Vertex *quad, uint32 colour)
{
    const int32 alpha = (colour >> 23) & 0xFE;
    if (alpha)
        FlatFace(quad, PackRGB565(colour, RGB565_DIRECT), INK_ALPHA, alpha);
}

void Legacy::DrawTexturedFace(Vertex *quad, uint8 sheetID) { TexturedFace<INK_NONE, false>(quad, sheetID); }

void Legacy::DrawFadedFace(Vertex *quad, uint32 colour, uint32 fogColour, int32 alpha)
{
    if (alpha > 0xFF)
        alpha = 0xFF;
    if (alpha < 1)
        return;
    const uint16 c = PackRGB565(colour, RGB565_DIRECT), f = PackRGB565(fogColour, RGB565_DIRECT);
    const uint16 *a = blendLookupTable[alpha], *n = blendLookupTable[0xFF - alpha];
    const uint32 r = a[c >> 11] + n[f >> 11];
    const uint32 g = a[(c >> 6) & 0x1F] + n[(f >> 6) & 0x1F];
    const uint32 b = a[c & 0x1F] + n[f & 0x1F];
    FlatFace(quad, (uint16)((r << 11) | (g << 6) | b), INK_NONE, 0xFF);
}

void Legacy::DrawTexturedFaceBlended(Vertex *quad, uint8 sheetID) { TexturedFace<INK_BLEND, true>(quad, sheetID); }
