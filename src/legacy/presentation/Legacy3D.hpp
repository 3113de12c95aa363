#pragma once

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
// Legacy 3D: the matrices, the vertex and face buffers scripts fill, one set per generation, the
// counts and projection factors both generations share, and the pipeline: matrix builders, the
// vertex transform, the depth sort and the scene drawer. All matrix and vertex arithmetic is 8.8
// fixed point with every product shifted before it is summed; counts and vertex numbers past the
// buffers are held at their ends (a corner past the buffer leaves its face undrawn).

namespace Zelk
{
namespace Legacy
{

#define LEGACY_VERTEX_COUNT (0x1000)
#define LEGACY_FACE_COUNT   (0x400)

// 8.8 fixed point, row vectors: row 3 holds the translation.
struct Matrix {
    int32 values[4][4];
};
static_assert(sizeof(Matrix) == 64);

// Model coordinates and sheet pixels in the source buffer; only x, y, z in the transformed one.
struct Vertex {
    int32 x;
    int32 y;
    int32 z;
    int32 u;
    int32 v;
};
static_assert(sizeof(Vertex) == 20);
static_assert(offsetof(Vertex, u) == 12);

// How a face is drawn, as scripts write it into a face's flag: textured or one colour, projected (3D)
// or at the corners' own x and y (2D); v4 adds the fogged face, the billboard quads (plain and
// blended) and the object-frame sprite.
enum LegacyFaceFlag {
    LEGACY_FACE_TEXTURED_3D      = 0,
    LEGACY_FACE_TEXTURED_2D      = 1,
    LEGACY_FACE_COLOURED_3D      = 2,
    LEGACY_FACE_COLOURED_2D      = 3,
    LEGACY_FACE_FADED            = 4,
    LEGACY_FACE_TEXTURED_C       = 5,
    LEGACY_FACE_TEXTURED_C_BLEND = 6,
    LEGACY_FACE_SPRITE_3D        = 7,
};

// How a face of flag LEGACY_FACE_SPRITE_3D draws its frame, as its first corner's v holds it.
enum LegacyFaceSpriteMode {
    LEGACY_FACE_SPRITE_SCALED   = 0,
    LEGACY_FACE_SPRITE_ROTATED  = 1,
    LEGACY_FACE_SPRITE_ROTOZOOM = 2,
};

// Four corners in outline order, a colour 0xAARRGGBB and how the face is drawn.
struct Face {
    int32 a;
    int32 b;
    int32 c;
    int32 d;
    int32 colour;
    int32 flag;
};
static_assert(sizeof(Face) == 24);
static_assert(offsetof(Face, colour) == 16);

struct SortList {
    int32 faceID;
    int32 depth;
};
static_assert(sizeof(SortList) == 8);

extern Matrix matWorld;
extern Matrix matView;
extern Matrix matTemp;
extern Matrix matFinal;
extern int32 vertexCount;
extern int32 faceCount;
extern int32 projectionX;
extern int32 projectionY;

// The matrix set-ups both generations share.
void SetIdentityMatrix(Matrix *matrix);
// a = a x b; a and b may be the same matrix.
void MatrixMultiply(Matrix *matrixA, Matrix *matrixB);
void MatrixTranslateXYZ(Matrix *matrix, int32 x, int32 y, int32 z);
void MatrixScaleXYZ(Matrix *matrix, int32 scaleX, int32 scaleY, int32 scaleZ);

// Each generation has its own copy of every other function; they differ where their comments say.
// Angles have 512 steps a turn: v4 takes them modulo 512, v3 takes a negative angle a as 512 - a
// first, so it turns as far as its magnitude.
namespace v3
{
extern Vertex vertexBuffer[LEGACY_VERTEX_COUNT];
extern Vertex vertexBufferT[LEGACY_VERTEX_COUNT];
extern Face faceBuffer[LEGACY_FACE_COUNT];
extern SortList drawList3D[LEGACY_FACE_COUNT];

void MatrixRotateX(Matrix *matrix, int32 angle);
void MatrixRotateY(Matrix *matrix, int32 angle);
void MatrixRotateZ(Matrix *matrix, int32 angle);
void MatrixRotateXYZ(Matrix *matrix, int32 angleX, int32 angleY, int32 angleZ);
// matFinal = matWorld x matView; the first vertexCount vertices into vertexBufferT (x, y, z only).
void TransformVertexBuffer();
// Vertices start .. end - 1 transformed in place; start == end transforms vertex start alone.
void TransformVerticies(Matrix *matrix, int32 startIndex, int32 endIndex);
// The first faceCount faces by average transformed depth, farthest first, equal depths in face order.
void Sort3DDrawList();
// The sorted faces by flag: 0 textured and 2 flat, projected, when every corner lies beyond z 256;
// 1 textured and 3 flat from the source vertices' x and y as they are; other flags draw nothing.
void Draw3DScene(int32 sheetID);
} // namespace v3

namespace v4
{
extern Vertex vertexBuffer[LEGACY_VERTEX_COUNT];
extern Vertex vertexBufferT[LEGACY_VERTEX_COUNT];
extern Face faceBuffer[LEGACY_FACE_COUNT];
extern SortList drawList3D[LEGACY_FACE_COUNT];
void TransformVertexBuffer();
void TransformVertices(Matrix *matrix, int32 startIndex, int32 endIndex);
void Sort3DDrawList();
void Draw3DScene(int32 spriteSheetID);
extern uint32 fogColor;
extern int32 fogStrength;

void MatrixRotateX(Matrix *matrix, int32 angle);
void MatrixRotateY(Matrix *matrix, int32 angle);
void MatrixRotateZ(Matrix *matrix, int32 angle);
void MatrixRotateXYZ(Matrix *matrix, int16 angleX, int16 angleY, int16 angleZ);
// The inverse, worked in doubles and truncated back to 8.8; a singular matrix is left as it is.
void MatrixInverse(Matrix *matrix);
void TransformVertexBuffer();
// Vertices start .. end - 1 transformed in place; nothing when start >= end.
void TransformVertices(Matrix *matrix, int32 startIndex, int32 endIndex);
void Sort3DDrawList();
// As v3 with every corner beyond z 0 for the projected flags and at or beyond 0 for flags 1 and 3
// (whose x and y come from the transformed vertices); and flag 4, a flat face faded toward fogColor
// by its depth (at most fogStrength); 5 and 6, a sheet rectangle facing the screen around a
// projected point (6 blended 50 %); 7, a script frame of an object type drawn at a projected point,
// scaled, turned or both.
void Draw3DScene(int32 sheetID);
} // namespace v4

} // namespace Legacy
} // namespace Zelk
