#pragma once
// Simple 3D for game logic: 8.8 fixed-point matrices, meshes loaded from "Data/Meshes/" into 256
// model slots, and 32 named 3D scenes that game logic empties, fills with transformed models and
// draws into the current screen every frame as lines, flat faces or colour-blended faces, sorted far
// to near, optionally lit and optionally projected with perspective. Reached by game logic through
// the engine function table; only the table fill and the scene load include this header.

#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/GraphicsFormats.hpp"

namespace Zelk
{

// ---- matrices ----

// A 4 x 4 transform, row-major (values[row][column]), every entry 8.8 fixed point (0x100 = 1.0).
// Column vectors: x' = (v[0][0] x >> 8) + (v[0][1] y >> 8) + (v[0][2] z >> 8) + v[0][3], and so on
// for rows 1 and 2; the translation is values[0..2][3]. Shared with game logic: layout fixed.
struct Matrix {
    int32 values[4][4];
};
static_assert(sizeof(Matrix) == 64);

// Angles are 1024 steps per turn. None of these checks its pointers.
void SetIdentityMatrix(Matrix *matrix);
// dest = matrixB x matrixA: applying dest applies matrixA first, then matrixB. dest may be either.
void MatrixMultiply(Matrix *dest, Matrix *matrixA, Matrix *matrixB);
// x, y, z are 16.16; with setIdentity 0 only the translation column changes.
void MatrixTranslateXYZ(Matrix *matrix, int32 x, int32 y, int32 z, bool32 setIdentity);
void MatrixScaleXYZ(Matrix *matrix, int32 scaleX, int32 scaleY, int32 scaleZ);
void MatrixRotateX(Matrix *matrix, int16 angle);
void MatrixRotateY(Matrix *matrix, int16 angle);
void MatrixRotateZ(Matrix *matrix, int16 angle);
void MatrixRotateXYZ(Matrix *matrix, int16 rotationX, int16 rotationY, int16 rotationZ);
// dest unchanged when matrix is singular; dest may be matrix.
void MatrixInverse(Matrix *dest, Matrix *matrix);
void MatrixCopy(Matrix *dest, Matrix *src);

// ---- meshes ----

#define MODEL_COUNT        (0x100)
#define SCENE3D_COUNT      (0x20)
#define SCENE3D_VERT_COUNT (0x4000)
#define MODEL_FACE_VERT_MAX (4)

enum Scene3DScopes {
    SCENE3D_SCOPE_NONE   = 0,
    SCENE3D_SCOPE_GLOBAL = 1,
    SCENE3D_SCOPE_STAGE  = 2,
};

// One vertex of one frame of a model: the position in 8.8, the normal in 16.16 (0 without normals).
struct ModelVertex {
    int32 x, y, z;
    int32 nx, ny, nz;
};
static_assert(sizeof(ModelVertex) == 24);

struct ModelTexCoord {
    float u, v;
};
static_assert(sizeof(ModelTexCoord) == 8);

// One slot of modelList. Every array is a zero-filled block of the stage pool.
struct Model {
    uint32 hash[4];            // MD5 of the whole path "Data/Meshes/<file name>"; zero in a free slot
    ModelVertex *vertices;     // frameCount x vertCount, frame by frame
    ModelTexCoord *texCoords;  // vertCount, with MODEL_TEXCOORDS; kept, never drawn
    uint32 *colours;           // vertCount colours 0xRRGGBB, with MODEL_COLOURS
    uint16 *indices;           // indexCount vertex indices, faceVertCount per face
    uint16 vertCount;
    uint16 indexCount;
    uint16 frameCount;
    uint8 flags;
    uint8 faceVertCount;       // 1-4
    uint8 scope;
};
static_assert(offsetof(Model, vertices) == 16);
static_assert(offsetof(Model, indices) == 40);
static_assert(offsetof(Model, vertCount) == 48);
static_assert(offsetof(Model, frameCount) == 52);
static_assert(offsetof(Model, flags) == 54);
static_assert(offsetof(Model, scope) == 56);
static_assert(sizeof(Model) == 64);

// ---- 3D scenes ----

// x and y are world pixels x 256 in the world draw modes and camera-space 8.8 values in the screen
// modes; z is the 8.8 depth. tx and ty are never written by the engine. Shared with mods.
struct Scene3DVertex {
    int32 x, y, z;
    int32 nx, ny, nz;
    int32 tx, ty;
    uint32 colour;
};
static_assert(sizeof(Scene3DVertex) == 36);

// A sort key: the face's depth and the index of its first vertex.
struct Scene3DFace {
    int32 depth;
    int32 index;
};
static_assert(sizeof(Scene3DFace) == 8);

// One slot of scene3DList. Mods reach it through their function table: field order and widths fixed.
struct Scene3D {
    uint32 hash[4];
    Scene3DVertex *vertices;   // vertLimit records
    Scene3DVertex *normals;    // vertLimit records, cleared with the scene, otherwise unused
    Scene3DFace *faceBuffer;   // vertLimit sort keys
    uint8 *faceVertCounts;     // vertLimit: vertices of each face
    int32 projectionX;         // left shift of x before the perspective divide (8)
    int32 projectionY;         // the same for y (8)
    int32 diffuseColor[3];     // red, green, blue: added to a face's light level
    int32 diffuseIntensity[3]; // right shift of the lit channel
    int32 specularIntensity[3]; // right shift of the specular term
    uint16 vertLimit;
    uint16 vertexCount;
    uint16 faceCount;
    uint8 drawMode;
    uint8 scope;
};
static_assert(offsetof(Scene3D, vertices) == 16);
static_assert(offsetof(Scene3D, faceVertCounts) == 40);
static_assert(offsetof(Scene3D, projectionX) == 48);
static_assert(offsetof(Scene3D, diffuseColor) == 56);
static_assert(offsetof(Scene3D, diffuseIntensity) == 68);
static_assert(offsetof(Scene3D, specularIntensity) == 80);
static_assert(offsetof(Scene3D, vertLimit) == 92);
static_assert(offsetof(Scene3D, faceCount) == 96);
static_assert(offsetof(Scene3D, drawMode) == 98);
static_assert(offsetof(Scene3D, scope) == 99);
static_assert(sizeof(Scene3D) == 104);

// Draw modes of a scene. World modes take vertex x, y as world positions; screen modes project
// them through the current screen's centre.
enum Scene3DDrawModes {
    S3D_WORLD_WIREFRAME            = 0,
    S3D_WORLD_SOLID_COLOUR         = 1,
    S3D_WORLD_LIT_WIREFRAME        = 4,
    S3D_WORLD_LIT_SOLID_COLOUR     = 5,
    S3D_WORLD_LIT_BLENDED          = 6,
    S3D_SCREEN_WIREFRAME           = 7,
    S3D_SCREEN_SOLID_COLOUR        = 8,
    S3D_SCREEN_LIT_WIREFRAME       = 9,
    S3D_SCREEN_LIT_SOLID_COLOUR    = 10,
    S3D_SCREEN_LIT_BLENDED         = 11,
    S3D_DRAWMODE_COUNT             = 12,
};

extern Model modelList[MODEL_COUNT];
extern Scene3D scene3DList[SCENE3D_COUNT];

// Slot 0-255 of the mesh "Data/Meshes/<fileName>" (the same slot again for a name already loaded),
// or -1: bad scope, no free slot, no such file, or a file that is not a well-formed mesh.
int32 LoadMesh(const char *fileName, uint8 scope);
// Slot 0-31 of the scene named name (the same slot, unchanged, for a name already created), or -1.
// A vertex limit of 0 or above 16384 gives 16384.
int32 Create3DScene(const char *name, uint16 vertexLimit, uint8 scope);
// Empties the scene: no vertices, no faces, every buffer zeroed.
void Prepare3DScene(uint16 sceneID);
void SetDiffuseColor(uint16 sceneID, uint8 red, uint8 green, uint8 blue);
void SetDiffuseIntensity(uint16 sceneID, uint8 red, uint8 green, uint8 blue);
void SetSpecularIntensity(uint16 sceneID, uint8 red, uint8 green, uint8 blue);
// Appends the model's faces at frame 0, transformed by matWorld (normals by matNormals), when the
// scene has room for all of them.
void AddModelToScene(uint16 modelID, uint16 sceneID, uint8 drawMode, Matrix *matWorld, Matrix *matNormals, uint32 colour);
// Starts a mesh animation of the model's frames on the Animator (frame duration 256).
void SetMeshAnimation(uint16 modelID, Animator *animator, int16 speed, uint8 loopIndex, bool32 forceApply, int16 frameID);
// As AddModelToScene, with each vertex blended between the Animator's frame and the next by its timer.
void AddMeshFrameToScene(uint16 modelID, uint16 sceneID, Animator *animator, uint8 drawMode, Matrix *matWorld, Matrix *matNormals,
                         uint32 colour);
// Draws the scene into the current screen in its draw mode, with the running entity's ink and alpha.
void Draw3DScene(uint16 sceneID);

// Clears model and scene slots to zeros and lets their buffers go: every slot, or with keepGlobal
// every slot whose scope is not global (what a change of scene folder discards).
void ClearModelsAndScenes(bool32 keepGlobal);
// Meshes and 3D scenes as asset kinds of the pools (core/Storage.hpp): their buffers lie in the stage
// pool.
struct PooledAssetKind;
extern const PooledAssetKind meshAssets;
extern const PooledAssetKind scene3DAssets;

} // namespace Zelk
