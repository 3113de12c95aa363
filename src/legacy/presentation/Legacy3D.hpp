#pragma once
// Legacy 3D: the matrices, the record of the vertex and face buffers scripts fill (each generation
// keeps its own), the counts and projection factors both generations share, and the pipeline: matrix
// builders, the vertex transform, the depth sort and the scene drawer. All matrix and vertex arithmetic is 8.8
// fixed point with every product shifted before it is summed; counts and vertex numbers past the
// buffers are held at their ends (a corner past the buffer leaves its face undrawn).

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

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

// One generation's 3D scene, a part of its record: the source vertices scripts fill, their
// transformed copy, the faces and the depth-sorted draw list, and the fog v4's faded faces fade
// toward (v3 has no faded face: its fog stays 0).
struct Scene3D {
    Vertex vertexBuffer[LEGACY_VERTEX_COUNT];
    Vertex vertexBufferT[LEGACY_VERTEX_COUNT];
    Face faceBuffer[LEGACY_FACE_COUNT];
    SortList drawList3D[LEGACY_FACE_COUNT];
    uint32 fogColor;
    int32 fogStrength;
};

// The script frames and sheet of an object type, for v4's sprite faces: false for a type that has
// none.
typedef bool (*SceneTypeFrames)(int32 type, int32 *frameListOffset, int32 *sheetID);

// The functions below follow the rules of generation `gen` where the generations differ. Angles have
// 512 steps a turn: v4 takes them modulo 512, v3 takes a negative angle a as 512 - a first, so it
// turns as far as its magnitude.
// A turn in the plane of axes i and j (i < j): X is 1, 2; Y 0, 2; Z 0, 1.
void MatrixRotateAxes(LegacyGenerations gen, Matrix *matrix, int32 angle, int32 i, int32 j);
void MatrixRotateAll(LegacyGenerations gen, Matrix *matrix, int32 angleX, int32 angleY, int32 angleZ);
// The inverse, worked in doubles and truncated back to 8.8; a singular matrix is left as it is.
void MatrixInverse(Matrix *matrix);
// matFinal = matWorld x matView; the first vertexCount vertices into the transformed buffer (x, y, z
// only).
void TransformSceneBuffer(Scene3D &scene);
// Vertices start .. end - 1 transformed in place; for v3, start == end transforms vertex start alone.
void TransformSceneRange(LegacyGenerations gen, Scene3D &scene, Matrix *matrix, int32 startIndex, int32 endIndex);
// The first faceCount faces by average transformed depth, farthest first, equal depths in face order.
void SortSceneDrawList(Scene3D &scene);
// The sorted faces by flag: 0 textured and 2 flat, projected, when every corner lies beyond z 256;
// 1 textured and 3 flat from the source vertices' x and y as they are; other flags draw nothing.
// v4 draws as v3 with every corner beyond z 0 for the projected flags and at or beyond 0 for flags
// 1 and 3 (whose x and y come from the transformed vertices); and flag 4, a flat face faded toward
// the fog colour by its depth (at most the fog strength); 5 and 6, a sheet rectangle facing the
// screen around a projected point (6 blended 50 %); 7, a script frame of an object type drawn at a
// projected point, scaled, turned or both, from the frames `typeFrames` gives (v3 gives none).
void DrawScene(LegacyGenerations gen, const Scene3D &scene, int32 sheetID, SceneTypeFrames typeFrames);

} // namespace Legacy
} // namespace Zelk
