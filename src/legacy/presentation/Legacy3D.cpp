// Legacy 3D: the matrices, counts and projection, the matrix builders, the vertex transform, the
// depth sort and the scene drawer, by each generation's rules on the buffers it hands them.

#include "legacy/presentation/Legacy3D.hpp"
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <cstring>
#include <utility>

using namespace Zelk;

Legacy::Matrix Legacy::matWorld;
Legacy::Matrix Legacy::matView;
Legacy::Matrix Legacy::matTemp;
Legacy::Matrix Legacy::matFinal;
int32 Legacy::vertexCount = 0;
int32 Legacy::faceCount   = 0;
int32 Legacy::projectionX = 136;
int32 Legacy::projectionY = 160;

namespace Zelk::Legacy
{
namespace
{

// A value worked out in 64 bits, kept as its low 32 bits (the wrapping of 32-bit arithmetic).
inline int32 Low32(int64 v) { return (int32)(uint32)(uint64)v; }
// A product of two 8.8 values, shifted back to 8.8.
inline int64 Mul8(int64 a, int64 b) { return (a * b) >> 8; }

inline int32 ClampCount(int32 count, int32 size) { return count < 0 ? 0 : (count > size ? size : count); }

// The table entry of an angle: v4 masks it; v3 takes a negative angle a as 512 - a first.
template <int32 Gen> inline int32 AngleIndex(int64 angle)
{
    if constexpr (Gen == GEN_V3) {
        if (angle < 0)
            angle = 0x200 - angle;
    }
    return (int32)(angle & 0x1FF);
}

// The halved sine and cosine: 8.8 fixed point.
template <int32 Gen> inline void SinCos(int64 angle, int32 *s, int32 *c)
{
    const int32 index = AngleIndex<Gen>(angle);
    *s = sin512LookupTable[index] >> 1;
    *c = cos512LookupTable[index] >> 1;
}

inline void Identity(Matrix *m)
{
    memset(m, 0, sizeof(*m));
    m->values[0][0] = m->values[1][1] = m->values[2][2] = m->values[3][3] = 0x100;
}

// A turn in the plane of axes i and j (i < j): [i][i] = [j][j] = c, [i][j] = s, [j][i] = -s.
template <int32 Gen> void RotateAxes(Matrix *m, int32 angle, int32 i, int32 j)
{
    int32 s, c;
    SinCos<Gen>(angle, &s, &c);
    Identity(m);
    m->values[i][i] = c;
    m->values[i][j] = s;
    m->values[j][i] = -s;
    m->values[j][j] = c;
}

template <int32 Gen> void RotateXYZ(Matrix *m, int32 angleX, int32 angleY, int32 angleZ)
{
    int32 sx, cx, sy, cy, sz, cz;
    SinCos<Gen>(angleX, &sx, &cx);
    SinCos<Gen>(angleY, &sy, &cy);
    SinCos<Gen>(angleZ, &sz, &cz);
    memset(m, 0, sizeof(*m));
    m->values[0][0] = Low32(Mul8(cy, cz) + Mul8(sz, Mul8(sx, sy)));
    m->values[0][1] = Low32(Mul8(cy, sz) - Mul8(cz, Mul8(sx, sy)));
    m->values[0][2] = Low32(Mul8(cx, sy));
    m->values[1][0] = Low32(Mul8(-cx, sz));
    m->values[1][1] = Low32(Mul8(cx, cz));
    m->values[1][2] = sx;
    m->values[2][0] = Low32(Mul8(sz, Mul8(sx, cy)) - Mul8(sy, cz));
    m->values[2][1] = Low32(Mul8(-sy, sz) - Mul8(cz, Mul8(sx, cy)));
    m->values[2][2] = Low32(Mul8(cx, cy));
    m->values[3][3] = 0x100;
}

void Multiply(Matrix *a, const Matrix *b)
{
    Matrix r;
    for (int32 i = 0; i < 4; ++i) {
        for (int32 j = 0; j < 4; ++j) {
            int64 sum = 0;
            for (int32 k = 0; k < 4; ++k) sum += Mul8(a->values[i][k], b->values[k][j]);
            r.values[i][j] = Low32(sum);
        }
    }
    *a = r;
}

// x, y, z of a point through m (row vector, row 3 the translation); u and v are left alone.
inline void TransformPoint(const Matrix &m, const Vertex &in, Vertex *out)
{
    const int64 x = in.x, y = in.y, z = in.z;
    const int32 tx = Low32(Mul8(x, m.values[0][0]) + Mul8(y, m.values[1][0]) + Mul8(z, m.values[2][0]) + m.values[3][0]);
    const int32 ty = Low32(Mul8(x, m.values[0][1]) + Mul8(y, m.values[1][1]) + Mul8(z, m.values[2][1]) + m.values[3][1]);
    const int32 tz = Low32(Mul8(x, m.values[0][2]) + Mul8(y, m.values[1][2]) + Mul8(z, m.values[2][2]) + m.values[3][2]);
    out->x = tx;
    out->y = ty;
    out->z = tz;
}

void TransformBuffer(Scene3D &scene)
{
    matFinal = matWorld;
    Multiply(&matFinal, &matView);
    const int32 count = ClampCount(vertexCount, LEGACY_VERTEX_COUNT);
    for (int32 i = 0; i < count; ++i) TransformPoint(matFinal, scene.vertexBuffer[i], &scene.vertexBufferT[i]);
}

// A script's vertex number held within the buffer, 0 to its size.
inline int32 ClampVertex(int64 v) { return v < 0 ? 0 : (v > LEGACY_VERTEX_COUNT ? LEGACY_VERTEX_COUNT : (int32)v); }

// The range is worked in 64 bits: v3's one-vertex range of start == end reaches past int32 at its top.
template <int32 Gen> void TransformRange(Scene3D &scene, const Matrix *m, int32 startIndex, int32 endIndex)
{
    if (!m)
        return;
    int64 end = endIndex;
    if constexpr (Gen == GEN_V3) {
        if (startIndex == endIndex)
            ++end;
    }
    const int32 first = ClampVertex(startIndex), last = ClampVertex(end);
    Vertex *vertices = scene.vertexBuffer;
    const Matrix matrix = *m;
    for (int32 i = first; i < last; ++i) TransformPoint(matrix, vertices[i], &vertices[i]);
}

// The transformed z of a corner, 0 for a vertex number past the buffer.
inline int64 CornerZ(const Scene3D &scene, int32 v) { return v >= 0 && v < LEGACY_VERTEX_COUNT ? scene.vertexBufferT[v].z : 0; }

void SortDrawList(Scene3D &scene)
{
    const int32 count = ClampCount(faceCount, LEGACY_FACE_COUNT);
    for (int32 i = 0; i < count; ++i) {
        const Face &face = scene.faceBuffer[i];
        scene.drawList3D[i].faceID = i;
        scene.drawList3D[i].depth =
            Low32((CornerZ(scene, face.a) + CornerZ(scene, face.b) + CornerZ(scene, face.c) + CornerZ(scene, face.d)) >> 2);
    }

    // Farthest first, equal depths in face order: the order of an exchange of neighbours whenever
    // the first is nearer, reached by a merge sort that takes from the left on equal depths.
    static SortList scratch[LEGACY_FACE_COUNT];
    SortList *from = scene.drawList3D, *to = scratch;
    for (int32 width = 1; width < count; width *= 2) {
        for (int32 left = 0; left < count; left += 2 * width) {
            const int32 mid = left + width < count ? left + width : count;
            const int32 right = left + 2 * width < count ? left + 2 * width : count;
            int32 i = left, j = mid, k = left;
            while (i < mid && j < right) to[k++] = from[j].depth > from[i].depth ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < right) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != scene.drawList3D)
        memcpy(scene.drawList3D, from, sizeof(SortList) * count);
}

// A transformed vertex on the frame: projectionX x x / z from the centre column, projectionY x y / z
// up from line 120 (z is above 0).
inline int32 ProjectX(const Vertex &t) { return Low32((int64)projectionX * t.x / t.z + SCREEN_CENTERX); }
inline int32 ProjectY(const Vertex &t) { return Low32(120 - (int64)projectionY * t.y / t.z); }

// v4 LEGACY_FACE_SPRITE_3D: frame n of the object type's script frames at the projected corner a.
void DrawSceneSprite(const Scene3D &scene, const Face &face, SceneTypeFrames typeFrames)
{
    const Vertex &a = scene.vertexBuffer[face.a], &b = scene.vertexBuffer[face.b], &c = scene.vertexBuffer[face.c];
    if (a.u < 0 || a.u >= LEGACY_OBJECTTYPE_COUNT)
        return;
    int32 frameListOffset = 0, sheetID = 0;
    if (!typeFrames || !typeFrames(a.u, &frameListOffset, &sheetID))
        return;
    const int64 frameID = (int64)b.u + frameListOffset;
    if (frameID < 0 || frameID >= LEGACY_FRAME_COUNT)
        return;
    const SpriteFrame &f = scriptFrames[frameID];
    const Vertex &t = scene.vertexBufferT[face.a];
    const int32 x = ProjectX(t), y = ProjectY(t);
    // The pivot turned about, wrapping as 32-bit words do: scripts set frames' pivots to any value.
    const int32 px = Low32(-(int64)f.pivotX), py = Low32(-(int64)f.pivotY);
    switch (a.v) {
        case LEGACY_FACE_SPRITE_SCALED: DrawSpriteScaled(b.v, x, y, px, py, c.u, c.u, f.width, f.height, f.sprX, f.sprY, sheetID); break;
        case LEGACY_FACE_SPRITE_ROTATED: DrawSpriteRotated(b.v, x, y, px, py, f.sprX, f.sprY, f.width, f.height, c.v, sheetID); break;
        case LEGACY_FACE_SPRITE_ROTOZOOM: DrawSpriteRotozoom(b.v, x, y, px, py, f.sprX, f.sprY, f.width, f.height, c.v, c.u, sheetID); break;
        default: break;
    }
}

// v4 flags 5 and 6: a screen-aligned rectangle around projected corner a, half sizes from corner b's
// u, v, showing the sheet rectangle around a's u, v with half sizes from corner c's.
void BillboardQuad(const Scene3D &scene, const Face &face, Vertex *quad)
{
    const Vertex &t = scene.vertexBufferT[face.a], &s = scene.vertexBuffer[face.a];
    const int64 w = scene.vertexBuffer[face.b].u, h = scene.vertexBuffer[face.b].v;
    const int64 tw = scene.vertexBuffer[face.c].u, th = scene.vertexBuffer[face.c].v;
    const int32 xl = Low32(SCREEN_CENTERX + ((t.x - w) * projectionX) / t.z);
    const int32 xr = Low32(((t.x + w) * projectionX) / t.z + SCREEN_CENTERX);
    const int32 yt = Low32(120 - ((t.y + h) * projectionY) / t.z);
    const int32 yb = Low32(120 - (projectionY * (t.y - h)) / t.z);
    const int32 ul = Low32(s.u - tw), ur = Low32(s.u + tw), vt = Low32(s.v - th), vb = Low32(s.v + th);
    quad[0] = { xl, yt, 0, ul, vt };
    quad[1] = { xr, yt, 0, ur, vt };
    quad[2] = { xl, yb, 0, ul, vb };
    quad[3] = { xr, yb, 0, ur, vb };
}

template <int32 Gen> void DrawSceneOf(const Scene3D &scene, int32 sheetID, SceneTypeFrames typeFrames)
{
    const uint8 sheet = sheetID >= 0 && sheetID < LEGACY_SURFACE_COUNT ? (uint8)sheetID : 0xFF;
    // The count is read again before every face.
    for (int32 i = 0; i < faceCount && i < LEGACY_FACE_COUNT; ++i) {
        const int32 faceID = scene.drawList3D[i].faceID;
        if (faceID < 0 || faceID >= LEGACY_FACE_COUNT)
            continue;
        const Face &face = scene.faceBuffer[faceID];
        const int32 corners[4] = { face.a, face.b, face.c, face.d };
        bool inside = true;
        for (int32 v : corners) inside &= v >= 0 && v < LEGACY_VERTEX_COUNT;
        if (!inside)
            continue;

        // Every corner's transformed z beyond (Strict) or at least `limit`.
        auto depthsPass = [&](int64 limit, bool strict) {
            for (int32 v : corners) {
                const int64 z = scene.vertexBufferT[v].z;
                if (strict ? z <= limit : z < limit)
                    return false;
            }
            return true;
        };
        Vertex quad[4] = {};
        auto projected = [&](bool textured) {
            for (int32 k = 0; k < 4; ++k) {
                const Vertex &t = scene.vertexBufferT[corners[k]];
                quad[k].x = ProjectX(t);
                quad[k].y = ProjectY(t);
                if (textured) {
                    quad[k].u = scene.vertexBuffer[corners[k]].u;
                    quad[k].v = scene.vertexBuffer[corners[k]].v;
                }
            }
        };
        auto flat = [&](const Vertex *source, bool textured) {
            for (int32 k = 0; k < 4; ++k) {
                quad[k].x = source[corners[k]].x;
                quad[k].y = source[corners[k]].y;
                if (textured) {
                    quad[k].u = scene.vertexBuffer[corners[k]].u;
                    quad[k].v = scene.vertexBuffer[corners[k]].v;
                }
            }
        };

        constexpr int64 nearZ = Gen == GEN_V3 ? 0x100 : 0;
        // Flags 1 and 3 take x and y from the source vertices in v3, from the transformed ones
        // (all at or beyond z 0) in v4.
        const Vertex *flatSource = Gen == GEN_V3 ? scene.vertexBuffer : scene.vertexBufferT;
        const bool flatPasses = Gen == GEN_V3 || depthsPass(0, false);
        switch (face.flag) {
            case LEGACY_FACE_TEXTURED_3D:
                if (depthsPass(nearZ, true)) {
                    projected(true);
                    DrawTexturedFace(quad, sheet);
                }
                break;
            case LEGACY_FACE_TEXTURED_2D:
                if (flatPasses) {
                    flat(flatSource, true);
                    DrawTexturedFace(quad, sheet);
                }
                break;
            case LEGACY_FACE_COLOURED_3D:
                if (depthsPass(nearZ, true)) {
                    projected(false);
                    DrawFace(quad, (uint32)face.colour);
                }
                break;
            case LEGACY_FACE_COLOURED_2D:
                if (flatPasses) {
                    flat(flatSource, false);
                    DrawFace(quad, (uint32)face.colour);
                }
                break;
            default:
                if constexpr (Gen == GEN_V4) {
                    if (face.flag == LEGACY_FACE_FADED && depthsPass(0, true)) {
                        projected(false);
                        int64 fog = ((int64)scene.drawList3D[i].depth - 0x8000) >> 8;
                        if (fog < 0)
                            fog = 0;
                        if (fog > scene.fogStrength)
                            fog = scene.fogStrength;
                        const int64 alpha = 0xFF - fog;
                        DrawFadedFace(quad, (uint32)face.colour, scene.fogColor, alpha > 0x100 ? 0x100 : (int32)alpha);
                    }
                    else if ((face.flag == LEGACY_FACE_TEXTURED_C || face.flag == LEGACY_FACE_TEXTURED_C_BLEND) && scene.vertexBufferT[face.a].z > 0) {
                        BillboardQuad(scene, face, quad);
                        if (face.flag == LEGACY_FACE_TEXTURED_C)
                            DrawTexturedFace(quad, sheet);
                        else
                            DrawTexturedFaceBlended(quad, sheet);
                    }
                    else if (face.flag == LEGACY_FACE_SPRITE_3D && scene.vertexBufferT[face.a].z > 0) {
                        DrawSceneSprite(scene, face, typeFrames);
                    }
                }
                break;
        }
    }
}

} // namespace
} // namespace Zelk::Legacy

// ---------------------------------------------------------------------------------------------
// Both generations

void Legacy::SetIdentityMatrix(Matrix *matrix)
{
    if (matrix)
        Identity(matrix);
}

void Legacy::MatrixMultiply(Matrix *matrixA, Matrix *matrixB)
{
    if (matrixA && matrixB)
        Multiply(matrixA, matrixB);
}

void Legacy::MatrixTranslateXYZ(Matrix *matrix, int32 x, int32 y, int32 z)
{
    if (!matrix)
        return;
    Identity(matrix);
    matrix->values[3][0] = x;
    matrix->values[3][1] = y;
    matrix->values[3][2] = z;
}

void Legacy::MatrixScaleXYZ(Matrix *matrix, int32 scaleX, int32 scaleY, int32 scaleZ)
{
    if (!matrix)
        return;
    Identity(matrix);
    matrix->values[0][0] = scaleX;
    matrix->values[1][1] = scaleY;
    matrix->values[2][2] = scaleZ;
}

// ---------------------------------------------------------------------------------------------
// By the generation's rules, on its buffers

void Legacy::MatrixRotateAxes(LegacyGenerations gen, Matrix *matrix, int32 angle, int32 i, int32 j)
{
    if (!matrix)
        return;
    if (gen == GEN_V3)
        RotateAxes<GEN_V3>(matrix, angle, i, j);
    else
        RotateAxes<GEN_V4>(matrix, angle, i, j);
}

void Legacy::MatrixRotateAll(LegacyGenerations gen, Matrix *matrix, int32 angleX, int32 angleY, int32 angleZ)
{
    if (!matrix)
        return;
    if (gen == GEN_V3)
        RotateXYZ<GEN_V3>(matrix, angleX, angleY, angleZ);
    else
        RotateXYZ<GEN_V4>(matrix, angleX, angleY, angleZ);
}

void Legacy::MatrixInverse(Matrix *matrix)
{
    if (!matrix)
        return;
    double m[4][4];
    for (int32 i = 0; i < 4; ++i)
        for (int32 j = 0; j < 4; ++j) m[i][j] = matrix->values[i][j] / 256.0;

    // The adjugate: adj[j][i] is the cofactor of entry (i, j), the determinant of the 3 x 3 minor
    // without row i and column j, signed by (i + j).
    double adj[4][4];
    for (int32 i = 0; i < 4; ++i) {
        for (int32 j = 0; j < 4; ++j) {
            int32 rows[3], cols[3];
            for (int32 k = 0, r = 0, c = 0; k < 4; ++k) {
                if (k != i)
                    rows[r++] = k;
                if (k != j)
                    cols[c++] = k;
            }
            auto e = [&](int32 r, int32 c) { return m[rows[r]][cols[c]]; };
            const double minor = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0))
                                 + e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
            adj[j][i] = ((i + j) & 1) ? -minor : minor;
        }
    }
    const double det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0] + m[0][3] * adj[3][0];
    if (det == 0.0)
        return;
    const double inverse = 1.0 / det;
    for (int32 i = 0; i < 4; ++i) {
        for (int32 j = 0; j < 4; ++j) {
            const double v = adj[i][j] * inverse * 256.0;
            // Held within int32 before the conversion, which would be undefined past it.
            matrix->values[i][j] = v >= 2147483647.0 ? INT32_MAX : (v <= -2147483648.0 ? INT32_MIN : (v == v ? (int32)v : 0));
        }
    }
}

void Legacy::TransformSceneBuffer(Scene3D &scene) { TransformBuffer(scene); }

void Legacy::TransformSceneRange(LegacyGenerations gen, Scene3D &scene, Matrix *matrix, int32 startIndex, int32 endIndex)
{
    if (gen == GEN_V3)
        TransformRange<GEN_V3>(scene, matrix, startIndex, endIndex);
    else
        TransformRange<GEN_V4>(scene, matrix, startIndex, endIndex);
}

void Legacy::SortSceneDrawList(Scene3D &scene) { SortDrawList(scene); }

void Legacy::DrawScene(LegacyGenerations gen, const Scene3D &scene, int32 sheetID, SceneTypeFrames typeFrames)
{
    if (gen == GEN_V3)
        DrawSceneOf<GEN_V3>(scene, sheetID, typeFrames);
    else
        DrawSceneOf<GEN_V4>(scene, sheetID, typeFrames);
}
