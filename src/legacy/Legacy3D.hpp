#pragma once

#include "legacy/Legacy.hpp"
// Legacy 3D: the matrices, the vertex and face buffers scripts fill, one set per generation, and the
// counts and projection factors both generations share.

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

// The matrix routines, and the v4 vertex transform, face sort and scene drawing. Stand-ins: no matrix
// or vertex changes and nothing is drawn.
void SetIdentityMatrix(Matrix *matrix);
void MatrixMultiply(Matrix *matrixA, Matrix *matrixB);
void MatrixTranslateXYZ(Matrix *matrix, int32 x, int32 y, int32 z);
void MatrixScaleXYZ(Matrix *matrix, int32 scaleX, int32 scaleY, int32 scaleZ);
void MatrixRotateX(Matrix *matrix, int32 angle);
void MatrixRotateY(Matrix *matrix, int32 angle);
void MatrixRotateZ(Matrix *matrix, int32 angle);
void MatrixRotateXYZ(Matrix *matrix, int16 angleX, int16 angleY, int16 angleZ);
void MatrixInverse(Matrix *matrix);

namespace v3
{
extern Vertex vertexBuffer[LEGACY_VERTEX_COUNT];
extern Vertex vertexBufferT[LEGACY_VERTEX_COUNT];
extern Face faceBuffer[LEGACY_FACE_COUNT];
extern SortList drawList3D[LEGACY_FACE_COUNT];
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
} // namespace v4

} // namespace Legacy
} // namespace Zelk
