// Matrices, the mesh loader, 3D scenes and their drawing through the face and line drawers.
#include "graphics/Scene3D.hpp"
#include "core/Log.hpp"
#include "core/Math.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/DrawingLocal.hpp"
#include "graphics/GraphicsFormats.hpp"
#include "graphics/SlotFiles.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Zelk;

Model Zelk::modelList[MODEL_COUNT];
Scene3D Zelk::scene3DList[SCENE3D_COUNT];

namespace
{

// ---------------------------------------------------------------------------------------------
// Fixed-point helpers

// The 8.8 sine and cosine of a 1024-step angle.
inline int32 Sin88(int32 angle) { return sin1024LookupTable[angle & 0x3FF] >> 2; }
inline int32 Cos88(int32 angle) { return cos1024LookupTable[angle & 0x3FF] >> 2; }

// One product of the transforms, shifted on its own: formed in 64 bits, so only the sum of such
// terms wraps (in 32 bits, through Wrap32).
inline int64 Product88(int64 a, int64 b) { return (a * b) >> 8; }
inline int32 Wrap32(int64 value) { return (int32)(uint32)(uint64)value; }

void SetRows(Matrix *matrix, const int32 (&rows)[4][4]) { memcpy(matrix->values, rows, sizeof(matrix->values)); }

// A point (or, without the translation, a normal) through the matrix.
inline int32 TransformRow(const Matrix *m, int32 row, int32 x, int32 y, int32 z, bool32 translate)
{
    const int32 *v = m->values[row];
    int64 sum      = Product88(v[0], x) + Product88(v[1], y) + Product88(v[2], z);
    return Wrap32(translate ? sum + v[3] : sum);
}

// Toward zero like a plain cast, but defined for every value: NaN gives 0, values beyond 32 bits
// the nearest end.
inline int32 TruncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return (int32)value;
}

// ---------------------------------------------------------------------------------------------
// Slots

// Meshes come from Data/Meshes/, keyed by their whole path.
const SlotFileKind meshFiles = { "Data/Meshes/", MESH_SIGNATURE, true, nullptr };

// What each scene's buffers were allocated for. The shared record's counts can be written by mods,
// so every walk of a buffer is bounded by this instead; a cleared slot has capacity 0.
int32 sceneCapacity[SCENE3D_COUNT];

void ClearModelSlot(int32 id)
{
    Model *model = &modelList[id];
    RemoveStorageEntry(&model->vertices);
    RemoveStorageEntry(&model->texCoords);
    RemoveStorageEntry(&model->colours);
    RemoveStorageEntry(&model->indices);
    memset(model, 0, sizeof(*model));
}

void ClearSceneSlot(int32 id)
{
    Scene3D *scene = &scene3DList[id];
    RemoveStorageEntry(&scene->vertices);
    RemoveStorageEntry(&scene->normals);
    RemoveStorageEntry(&scene->faceBuffer);
    RemoveStorageEntry(&scene->faceVertCounts);
    memset(scene, 0, sizeof(*scene));
    sceneCapacity[id] = 0;
}

// Vertices a scene's buffers can hold: its limit, never more than was allocated.
inline int32 SceneRoom(uint16 id)
{
    const Scene3D *scene = &scene3DList[id];
    if (!scene->vertices || !scene->faceBuffer || !scene->faceVertCounts)
        return 0;
    return scene->vertLimit < sceneCapacity[id] ? scene->vertLimit : sceneCapacity[id];
}

// ---------------------------------------------------------------------------------------------
// Mesh files

// trunc(value x scale) for a float from a file: NaN reads as 0 and values beyond 32 bits are held
// at the nearest end.
inline int32 FixedFromFloat(float value, double scale) { return TruncToInt32((double)value * scale); }

inline int64 BytesLeft(const FileInfo *info) { return (int64)info->fileSize - info->readPos; }

// Reads the body of a mesh file (after its signature) into the slot. False when the file declares
// what it does not hold or what the model cannot be: faces of 0 or more than 4 vertices, an index
// count that is not a whole number of faces, an index past the vertices, no frame, counts whose
// data runs past the file's end, or blocks the stage pool cannot hold.
bool32 ReadMesh(FileInfo *info, Model *model)
{
    uint8 flags         = ReadInt8(info);
    uint8 faceVertCount = ReadInt8(info);
    uint16 vertCount    = (uint16)ReadInt16(info);
    uint16 frameCount   = (uint16)ReadInt16(info);
    if (faceVertCount < 1 || faceVertCount > MODEL_FACE_VERT_MAX || !frameCount)
        return false;

    const bool32 normals = (flags & MODEL_NORMALS) != 0;
    const int64 texBytes = (flags & MODEL_TEXCOORDS) ? (int64)vertCount * sizeof(ModelTexCoord) : 0;
    const int64 colBytes = (flags & MODEL_COLOURS) ? (int64)vertCount * sizeof(uint32) : 0;
    if (BytesLeft(info) < texBytes + colBytes + 2)
        return false;

    model->flags         = flags;
    model->faceVertCount = faceVertCount;
    model->vertCount     = vertCount;
    model->frameCount    = frameCount;

    if (flags & MODEL_TEXCOORDS) {
        AllocateStorage(&model->texCoords, (uint32)texBytes, DATASET_STG, true);
        if (!model->texCoords)
            return false;
        for (int32 v = 0; v < vertCount; ++v) {
            model->texCoords[v].u = ReadSingle(info);
            model->texCoords[v].v = ReadSingle(info);
        }
    }
    if (flags & MODEL_COLOURS) {
        AllocateStorage(&model->colours, (uint32)colBytes, DATASET_STG, true);
        if (!model->colours)
            return false;
        for (int32 v = 0; v < vertCount; ++v) model->colours[v] = (uint32)ReadInt32(info, false);
    }

    uint16 indexCount = (uint16)ReadInt16(info);
    if (indexCount % faceVertCount)
        return false;
    const int64 vertexStride = normals ? 6 * sizeof(float) : 3 * sizeof(float);
    const int64 frameBytes   = (int64)frameCount * vertCount * vertexStride;
    if (BytesLeft(info) < 2 * (int64)indexCount + frameBytes)
        return false;
    // Within the file's size the frames fit 32 bits; the records they become (24 bytes per vertex)
    // are checked again before the allocation.
    const uint64 vertexBytes = (uint64)frameCount * vertCount * sizeof(ModelVertex);
    if (vertexBytes > UINT32_MAX)
        return false;

    model->indexCount = indexCount;
    AllocateStorage(&model->indices, (uint32)indexCount * (uint32)sizeof(uint16), DATASET_STG, true);
    AllocateStorage(&model->vertices, (uint32)vertexBytes, DATASET_STG, true);
    if ((indexCount && !model->indices) || (vertexBytes && !model->vertices))
        return false;
    for (int32 i = 0; i < indexCount; ++i) {
        uint16 index       = (uint16)ReadInt16(info);
        model->indices[i] = index;
        if (index >= vertCount)
            return false;
    }

    ModelVertex *vertex = model->vertices;
    for (int32 f = 0; f < frameCount; ++f) {
        for (int32 v = 0; v < vertCount; ++v, ++vertex) {
            vertex->x = FixedFromFloat(ReadSingle(info), 256.0);
            vertex->y = FixedFromFloat(ReadSingle(info), 256.0);
            vertex->z = FixedFromFloat(ReadSingle(info), 256.0);
            if (normals) {
                vertex->nx = FixedFromFloat(ReadSingle(info), 65536.0);
                vertex->ny = FixedFromFloat(ReadSingle(info), 65536.0);
                vertex->nz = FixedFromFloat(ReadSingle(info), 65536.0);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Adding models to scenes

// Frames of the model to take each vertex from, and how far between them (0-256 across a frame).
struct FrameBlend {
    int32 frameA;
    int32 frameB;
    int32 timer;
    bool32 blend;
};

inline int32 Blend(int32 a, int32 b, const FrameBlend &blend)
{
    if (!blend.blend)
        return a;
    return Wrap32(a + ((((int64)b - a) * blend.timer) >> 8));
}

void AddFaces(uint16 modelID, uint16 sceneID, uint8 drawMode, const Matrix *matWorld, const Matrix *matNormals, uint32 colour,
              const FrameBlend &frames)
{
    const Model *model = &modelList[modelID];
    Scene3D *scene     = &scene3DList[sceneID];
    // A free or cleared slot holds no faces; the loader leaves no other slot with a face size
    // outside 1-4, an index past the vertices or no frame.
    if (!model->scope || !model->faceVertCount || !model->vertices || (model->indexCount && !model->indices))
        return;

    const int32 room       = SceneRoom(sceneID);
    const int32 indexCount = model->indexCount;
    const int32 faceVerts  = model->faceVertCount;
    const int32 newFaces   = indexCount / faceVerts;
    if (scene->vertexCount > room || room - scene->vertexCount < indexCount || scene->faceCount + newFaces > room)
        return;

    scene->drawMode    = drawMode;
    Scene3DVertex *out = &scene->vertices[scene->vertexCount];
    uint8 *faceSizes   = &scene->faceVertCounts[scene->faceCount];
    for (int32 f = 0; f < newFaces; ++f) faceSizes[f] = (uint8)faceVerts;
    scene->vertexCount = (uint16)(scene->vertexCount + indexCount);
    scene->faceCount   = (uint16)(scene->faceCount + newFaces);

    // Normals and colours follow the model's flags as a whole: only exactly "normals" and "normals
    // and colours" carry lighting, and only the second its own colours.
    const bool32 writeNormals = (model->flags == MODEL_NORMALS || model->flags == (MODEL_NORMALS | MODEL_COLOURS)) && matNormals;
    const bool32 ownColours   = model->flags == (MODEL_NORMALS | MODEL_COLOURS) && model->colours;

    const ModelVertex *frameA = model->vertices + (size_t)frames.frameA * model->vertCount;
    const ModelVertex *frameB = model->vertices + (size_t)frames.frameB * model->vertCount;
    for (int32 i = 0; i < indexCount; ++i, ++out) {
        const uint16 k       = model->indices[i];
        const ModelVertex &a = frameA[k];
        const ModelVertex &b = frameB[k];
        const int32 x = Blend(a.x, b.x, frames), y = Blend(a.y, b.y, frames), z = Blend(a.z, b.z, frames);
        out->x = TransformRow(matWorld, 0, x, y, z, true);
        out->y = TransformRow(matWorld, 1, x, y, z, true);
        out->z = TransformRow(matWorld, 2, x, y, z, true);
        if (writeNormals) {
            const int32 nx = Blend(a.nx, b.nx, frames), ny = Blend(a.ny, b.ny, frames), nz = Blend(a.nz, b.nz, frames);
            out->nx = TransformRow(matNormals, 0, nx, ny, nz, false);
            out->ny = TransformRow(matNormals, 1, nx, ny, nz, false);
            out->nz = TransformRow(matNormals, 2, nx, ny, nz, false);
        }
        out->colour = ownColours ? model->colours[k] : colour;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

// Scratch of the depth sort, so that drawing allocates nothing: the keys with face numbers (and a
// second buffer for the sort's passes), and where each face's vertices start.
Scene3DFace sortKeys[SCENE3D_VERT_COUNT];
Scene3DFace sortSpare[SCENE3D_VERT_COUNT];
int32 faceStart[SCENE3D_VERT_COUNT];

// The depth of a face from the z of its vertices (8.8). A triangle's third vertex weighs as much as
// the first two together.
inline int32 FaceDepth(const Scene3DVertex *v, int32 count)
{
    switch (count) {
        case 4: return (v[0].z >> 2) + (v[1].z >> 2) + (v[2].z >> 2) + (v[3].z >> 2);
        case 3: return (((v[0].z >> 1) + (v[1].z >> 1)) >> 1) + (v[2].z >> 1);
        case 2: return (v[0].z >> 1) + (v[1].z >> 1);
        default: return v[0].z;
    }
}

// Puts the keys in descending depth order, equal depths in the order they came: the far faces
// first. Short lists by insertion; longer ones by four stable byte passes over the depth's bits
// flipped so that ascending bytes mean descending depth.
void SortFarToNear(Scene3DFace *keys, int32 count)
{
    if (count <= 32) {
        for (int32 i = 1; i < count; ++i) {
            Scene3DFace key = keys[i];
            int32 j         = i;
            for (; j > 0 && keys[j - 1].depth < key.depth; --j) keys[j] = keys[j - 1];
            keys[j] = key;
        }
        return;
    }

    auto digit = [](int32 depth, int32 shift) { return (~((uint32)depth ^ 0x80000000u) >> shift) & 0xFF; };
    Scene3DFace *from = keys, *to = sortSpare;
    for (int32 shift = 0; shift < 32; shift += 8) {
        uint32 offsets[0x100] = {};
        for (int32 i = 0; i < count; ++i) ++offsets[digit(from[i].depth, shift)];
        if (offsets[digit(from[0].depth, shift)] == (uint32)count)
            continue; // every key has this byte: the pass would change nothing
        uint32 total = 0;
        for (int32 d = 0; d < 0x100; ++d) {
            uint32 n   = offsets[d];
            offsets[d] = total;
            total += n;
        }
        for (int32 i = 0; i < count; ++i) to[offsets[digit(from[i].depth, shift)]++] = from[i];
        Scene3DFace *swap = from;
        from              = to;
        to                = swap;
    }
    if (from != keys)
        memcpy(keys, from, (size_t)count * sizeof(Scene3DFace));
}

inline int64 ShiftCount(int32 shift) { return shift < 0 ? 0 : (shift > 63 ? 63 : shift); }

// The colour lit by a light level n (the y part of a 16.16 normal): per channel, the diffuse part
// scaled by the scene's diffuse colour plus n >> 10, and the specular part, each shifted by the
// scene's intensities.
uint32 LightColour(const Scene3D *scene, uint32 colour, int32 n)
{
    const int64 d = n >> 10;
    const int64 s = (((n < 0 ? -(int64)n : (int64)n) >> 2) * (n >> 2)) >> 6;
    uint32 lit    = 0;
    for (int32 c = 0; c < 3; ++c) {
        const int32 shift    = 16 - 8 * c;
        const int64 channel  = (colour >> shift) & 0xFF;
        const int64 diffuse  = (channel * (scene->diffuseColor[c] + d)) >> ShiftCount(scene->diffuseIntensity[c]);
        const int64 specular = ClampI64(s >> ShiftCount(scene->specularIntensity[c]), 0, 0xFF);
        lit |= (uint32)ClampI64(diffuse + specular, 0, 0xFF) << shift;
    }
    return lit;
}

enum Scene3DPrimitive { PRIM_NONE, PRIM_LINES, PRIM_FLAT, PRIM_BLENDED };
enum Scene3DLight {
    LIGHT_NONE,        // the first vertex's colour
    LIGHT_FACE,        // the first vertex's colour lit by the face's mean light level
    LIGHT_CORNER_BASE, // each corner: the first vertex's colour lit by the corner's own level
    LIGHT_CORNER_OWN,  // each corner: its own colour lit by its own level
};
struct DrawModeInfo {
    bool32 screen;
    int32 primitive;
    int32 light;
};
const DrawModeInfo drawModes[S3D_DRAWMODE_COUNT] = {
    { false, PRIM_LINES, LIGHT_NONE },        { false, PRIM_FLAT, LIGHT_NONE },
    { false, PRIM_NONE, LIGHT_NONE },         { false, PRIM_NONE, LIGHT_NONE },
    { false, PRIM_LINES, LIGHT_FACE },        { false, PRIM_FLAT, LIGHT_FACE },
    { false, PRIM_BLENDED, LIGHT_CORNER_BASE }, { true, PRIM_LINES, LIGHT_NONE },
    { true, PRIM_FLAT, LIGHT_NONE },          { true, PRIM_LINES, LIGHT_FACE },
    { true, PRIM_FLAT, LIGHT_FACE },          { true, PRIM_BLENDED, LIGHT_CORNER_OWN },
};

// Faces of 16.16 corners hold about +-32767 pixels; a projected corner is kept inside that.
constexpr int64 projectedLimit = 0x7FFF;

// One face through the mode's primitive. points are 16.16 screen corners for faces, and the line
// ends for lines: 16.16 world positions in the world modes, screen pixels in the screen modes.
void DrawSceneFace(const Scene3D *scene, const DrawModeInfo &mode, const Scene3DVertex *v, int32 count, const Vector2 *points,
                   const DrawSettings &settings)
{
    const uint32 base = v[0].colour;
    uint32 colour     = base;
    if (mode.light == LIGHT_FACE) {
        int64 sum = 0;
        for (int32 i = 0; i < count; ++i) sum += v[i].ny;
        colour = LightColour(scene, base, (int32)(sum / count));
    }

    if (mode.primitive == PRIM_LINES) {
        const bool32 screenRelative = mode.screen;
        for (int32 i = 0; i + 1 < count; ++i)
            DrawLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, colour, settings.alpha, settings.inkEffect, screenRelative);
        DrawLine(points[0].x, points[0].y, points[count - 1].x, points[count - 1].y, colour, settings.alpha, settings.inkEffect,
                 screenRelative);
    }
    else if (mode.primitive == PRIM_FLAT) {
        DrawFace((Vector2 *)points, count, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, settings.alpha, settings.inkEffect);
    }
    else if (mode.primitive == PRIM_BLENDED) {
        uint32 corners[0x100];
        for (int32 i = 0; i < count; ++i) corners[i] = LightColour(scene, mode.light == LIGHT_CORNER_OWN ? v[i].colour : base, v[i].ny);
        DrawBlendedFace((Vector2 *)points, corners, count, settings.alpha, settings.inkEffect);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Matrices

void Zelk::SetIdentityMatrix(Matrix *matrix)
{
    SetRows(matrix, { { 0x100, 0, 0, 0 }, { 0, 0x100, 0, 0 }, { 0, 0, 0x100, 0 }, { 0, 0, 0, 0x100 } });
}

void Zelk::MatrixMultiply(Matrix *dest, Matrix *matrixA, Matrix *matrixB)
{
    int32 result[4][4];
    for (int32 r = 0; r < 4; ++r) {
        for (int32 c = 0; c < 4; ++c) {
            int64 sum = 0;
            for (int32 k = 0; k < 4; ++k) sum += Product88(matrixB->values[r][k], matrixA->values[k][c]);
            result[r][c] = Wrap32(sum);
        }
    }
    SetRows(dest, result);
}

void Zelk::MatrixTranslateXYZ(Matrix *matrix, int32 x, int32 y, int32 z, bool32 setIdentity)
{
    if (setIdentity)
        SetIdentityMatrix(matrix);
    matrix->values[0][3] = x >> 8;
    matrix->values[1][3] = y >> 8;
    matrix->values[2][3] = z >> 8;
}

void Zelk::MatrixScaleXYZ(Matrix *matrix, int32 scaleX, int32 scaleY, int32 scaleZ)
{
    SetRows(matrix, { { scaleX, 0, 0, 0 }, { 0, scaleY, 0, 0 }, { 0, 0, scaleZ, 0 }, { 0, 0, 0, 0x100 } });
}

void Zelk::MatrixRotateX(Matrix *matrix, int16 angle)
{
    const int32 s = Sin88(angle), c = Cos88(angle);
    SetRows(matrix, { { 0x100, 0, 0, 0 }, { 0, c, -s, 0 }, { 0, s, c, 0 }, { 0, 0, 0, 0x100 } });
}

void Zelk::MatrixRotateY(Matrix *matrix, int16 angle)
{
    const int32 s = Sin88(angle), c = Cos88(angle);
    SetRows(matrix, { { c, 0, -s, 0 }, { 0, 0x100, 0, 0 }, { s, 0, c, 0 }, { 0, 0, 0, 0x100 } });
}

void Zelk::MatrixRotateZ(Matrix *matrix, int16 angle)
{
    const int32 s = Sin88(angle), c = Cos88(angle);
    SetRows(matrix, { { c, s, 0, 0 }, { -s, c, 0, 0 }, { 0, 0, 0x100, 0 }, { 0, 0, 0, 0x100 } });
}

void Zelk::MatrixRotateXYZ(Matrix *matrix, int16 rotationX, int16 rotationY, int16 rotationZ)
{
    // Every operand is at most 0x100, so the products fit 32 bits; each is shifted as it is formed,
    // in this grouping, with the negations applied before the shift.
    const int32 sx = Sin88(rotationX), cx = Cos88(rotationX);
    const int32 sy = Sin88(rotationY), cy = Cos88(rotationY);
    const int32 sz = Sin88(rotationZ), cz = Cos88(rotationZ);
    const int32 sxsy = (sx * sy) >> 8, sxcy = (sx * cy) >> 8;
    SetRows(matrix, { { ((cy * cz) >> 8) + ((sz * sxsy) >> 8), (-(sz * cx)) >> 8, ((sz * sxcy) >> 8) - ((sy * cz) >> 8), 0 },
                      { ((cy * sz) >> 8) - ((cz * sxsy) >> 8), (cz * cx) >> 8, ((-(sy * sz)) >> 8) - ((cz * sxcy) >> 8), 0 },
                      { (sy * cx) >> 8, sx, (cy * cx) >> 8, 0 },
                      { 0, 0, 0, 0x100 } });
}

void Zelk::MatrixInverse(Matrix *dest, Matrix *matrix)
{
    double m[4][4];
    for (int32 r = 0; r < 4; ++r)
        for (int32 c = 0; c < 4; ++c) m[r][c] = matrix->values[r][c] * (1.0 / 256.0);

    // The cofactor of entry (row, col): the signed determinant of the 3 x 3 minor without them.
    auto cofactor = [&](int32 row, int32 col) {
        double minor[3][3];
        for (int32 r = 0, mr = 0; r < 4; ++r) {
            if (r == row)
                continue;
            for (int32 c = 0, mc = 0; c < 4; ++c) {
                if (c != col)
                    minor[mr][mc++] = m[r][c];
            }
            ++mr;
        }
        double det = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1])
                     - minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0])
                     + minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
        return ((row + col) & 1) ? -det : det;
    };

    double determinant = 0.0;
    for (int32 c = 0; c < 4; ++c) determinant += m[0][c] * cofactor(0, c);
    if (determinant == 0.0)
        return;

    // A nearly singular matrix has entries far beyond 32 bits: they are held at the nearest end.
    const double inv = 1.0 / determinant;
    int32 result[4][4];
    for (int32 r = 0; r < 4; ++r)
        for (int32 c = 0; c < 4; ++c) result[r][c] = TruncToInt32(cofactor(c, r) * inv * 256.0);
    SetRows(dest, result);
}

void Zelk::MatrixCopy(Matrix *dest, Matrix *src) { memmove(dest->values, src->values, sizeof(dest->values)); }

// ---------------------------------------------------------------------------------------------
// Meshes

int32 Zelk::LoadMesh(const char *fileName, uint8 scope)
{
    if ((scope != SCENE3D_SCOPE_GLOBAL && scope != SCENE3D_SCOPE_STAGE) || !fileName)
        return -1;

    SlotFileLoad load;
    int32 result = -1;
    if (!StartSlotFileLoad(meshFiles, modelList, MODEL_COUNT, fileName, &load, &result))
        return result;

    Model *model = &modelList[load.slot];
    memcpy(model->hash, load.hash, sizeof(model->hash));
    model->scope = scope;
    bool32 loaded = ReadMesh(&load.info, model);
    CloseFile(&load.info);
    if (!loaded) {
        PrintLog(PRINT_NORMAL, "Mesh %s is not a well-formed mesh; it was not loaded", load.path);
        ClearModelSlot(load.slot);
        return -1;
    }
    return load.slot;
}

static void ClearModelSlots(bool32 keepGlobal)
{
    for (int32 m = 0; m < MODEL_COUNT; ++m) {
        if (!keepGlobal || modelList[m].scope != SCENE3D_SCOPE_GLOBAL)
            ClearModelSlot(m);
    }
}

static void ClearSceneSlots(bool32 keepGlobal)
{
    for (int32 s = 0; s < SCENE3D_COUNT; ++s) {
        if (!keepGlobal || scene3DList[s].scope != SCENE3D_SCOPE_GLOBAL)
            ClearSceneSlot(s);
    }
}

void Zelk::ClearModelsAndScenes(bool32 keepGlobal)
{
    ClearModelSlots(keepGlobal);
    ClearSceneSlots(keepGlobal);
}

// The buffers of meshes and 3D scenes come from the stage pool: a slot in use without any belongs to
// that pool as well.
template <typename... Blocks> static bool32 SlotHoldsDataIn(StorageDataSets set, uint8 scope, const Blocks *...blocks)
{
    if (!((uintptr_t)blocks | ...))
        return scope != SCENE3D_SCOPE_NONE && set == DATASET_STG;
    return (StoragePoolHolds(set, blocks) || ...);
}

static bool32 MeshHoldsDataIn(int32 id, StorageDataSets set)
{
    const Model *model = &modelList[id];
    return SlotHoldsDataIn(set, model->scope, model->vertices, model->texCoords, model->colours, model->indices);
}
static void DropStageMeshes() { ClearModelSlots(true); }

static bool32 SceneHoldsDataIn(int32 id, StorageDataSets set)
{
    const Scene3D *scene = &scene3DList[id];
    return SlotHoldsDataIn(set, scene->scope, scene->vertices, scene->normals, scene->faceBuffer, scene->faceVertCounts);
}
static void DropStageScenes() { ClearSceneSlots(true); }

const PooledAssetKind Zelk::meshAssets    = { MODEL_COUNT, MeshHoldsDataIn, ClearModelSlot, DropStageMeshes };
const PooledAssetKind Zelk::scene3DAssets = { SCENE3D_COUNT, SceneHoldsDataIn, ClearSceneSlot, DropStageScenes };

// ---------------------------------------------------------------------------------------------
// Scenes

int32 Zelk::Create3DScene(const char *name, uint16 vertexLimit, uint8 scope)
{
    if ((scope != SCENE3D_SCOPE_GLOBAL && scope != SCENE3D_SCOPE_STAGE) || !name)
        return -1;

    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strnlen(name, INT32_MAX));
    NamedSlot slot = FindNamedSlot(scene3DList, SCENE3D_COUNT, hash);
    if (slot.held >= 0)
        return slot.held;
    if (slot.free < 0)
        return -1;
    const int32 id = slot.free;

    Scene3D *scene = &scene3DList[id];
    memset(scene, 0, sizeof(*scene));
    memcpy(scene->hash, hash, sizeof(scene->hash));
    scene->scope       = scope;
    scene->vertLimit   = vertexLimit >= 1 && vertexLimit <= SCENE3D_VERT_COUNT ? vertexLimit : SCENE3D_VERT_COUNT;
    scene->projectionX = 8;
    scene->projectionY = 8;

    const uint32 limit = scene->vertLimit;
    AllocateStorage(&scene->vertices, limit * (uint32)sizeof(Scene3DVertex), DATASET_STG, true);
    AllocateStorage(&scene->normals, limit * (uint32)sizeof(Scene3DVertex), DATASET_STG, true);
    AllocateStorage(&scene->faceVertCounts, limit, DATASET_STG, true);
    AllocateStorage(&scene->faceBuffer, limit * (uint32)sizeof(Scene3DFace), DATASET_STG, true);
    if (!scene->vertices || !scene->normals || !scene->faceVertCounts || !scene->faceBuffer) {
        ClearSceneSlot(id);
        return -1;
    }
    sceneCapacity[id] = (int32)limit;
    return id;
}

void Zelk::Prepare3DScene(uint16 sceneID)
{
    if (sceneID >= SCENE3D_COUNT)
        return;
    Scene3D *scene = &scene3DList[sceneID];
    scene->vertexCount = 0;
    scene->faceCount   = 0;

    const size_t limit = scene->vertLimit < sceneCapacity[sceneID] ? scene->vertLimit : (size_t)sceneCapacity[sceneID];
    if (scene->vertices)
        memset(scene->vertices, 0, limit * sizeof(Scene3DVertex));
    if (scene->normals)
        memset(scene->normals, 0, limit * sizeof(Scene3DVertex));
    if (scene->faceVertCounts)
        memset(scene->faceVertCounts, 0, limit);
    if (scene->faceBuffer)
        memset(scene->faceBuffer, 0, limit * sizeof(Scene3DFace));
}

void Zelk::SetDiffuseColor(uint16 sceneID, uint8 red, uint8 green, uint8 blue)
{
    if (sceneID >= SCENE3D_COUNT)
        return;
    int32 *target = scene3DList[sceneID].diffuseColor;
    target[0] = red, target[1] = green, target[2] = blue;
}

void Zelk::SetDiffuseIntensity(uint16 sceneID, uint8 red, uint8 green, uint8 blue)
{
    if (sceneID >= SCENE3D_COUNT)
        return;
    int32 *target = scene3DList[sceneID].diffuseIntensity;
    target[0] = red, target[1] = green, target[2] = blue;
}

void Zelk::SetSpecularIntensity(uint16 sceneID, uint8 red, uint8 green, uint8 blue)
{
    if (sceneID >= SCENE3D_COUNT)
        return;
    int32 *target = scene3DList[sceneID].specularIntensity;
    target[0] = red, target[1] = green, target[2] = blue;
}

void Zelk::AddModelToScene(uint16 modelID, uint16 sceneID, uint8 drawMode, Matrix *matWorld, Matrix *matNormals, uint32 colour)
{
    if (sceneID >= SCENE3D_COUNT || !matWorld || modelID >= MODEL_COUNT)
        return;
    AddFaces(modelID, sceneID, drawMode, matWorld, matNormals, colour, FrameBlend{ 0, 0, 0, false });
}

void Zelk::SetMeshAnimation(uint16 modelID, Animator *animator, int16 speed, uint8 loopIndex, bool32 forceApply, int16 frameID)
{
    if (!animator)
        return;
    if (modelID >= MODEL_COUNT) {
        animator->frames = nullptr;
        return;
    }
    if (!forceApply && animator->animationID == (int16)modelID)
        return;

    animator->frames          = ANIMATOR_MESH_FRAMES;
    animator->frameID         = frameID;
    animator->speed           = speed;
    animator->timer           = 0;
    animator->frameDuration   = 0x100;
    animator->frameCount      = (int16)modelList[modelID].frameCount;
    animator->loopIndex       = loopIndex;
    animator->prevAnimationID = animator->animationID;
    animator->animationID     = (int16)modelID;
}

void Zelk::AddMeshFrameToScene(uint16 modelID, uint16 sceneID, Animator *animator, uint8 drawMode, Matrix *matWorld, Matrix *matNormals,
                               uint32 colour)
{
    if (modelID >= MODEL_COUNT || sceneID >= SCENE3D_COUNT || !matWorld || !animator)
        return;

    // The Animator is game logic's to write: its frames are held to the model's own.
    const int32 frameCount = modelList[modelID].frameCount;
    if (frameCount < 1)
        return;
    int64 frame = animator->frameID;
    int64 next  = frame + 1 >= animator->frameCount ? animator->loopIndex : frame + 1;
    FrameBlend blend;
    blend.frameA = (int32)ClampI64(frame, 0, frameCount - 1);
    blend.frameB = (int32)ClampI64(next, 0, frameCount - 1);
    blend.timer  = animator->timer;
    blend.blend  = true;
    AddFaces(modelID, sceneID, drawMode, matWorld, matNormals, colour, blend);
}

void Zelk::Draw3DScene(uint16 sceneID)
{
    if (sceneID >= SCENE3D_COUNT || !currentScreen)
        return;
    Scene3D *scene = &scene3DList[sceneID];
    const int32 room = SceneRoom(sceneID);
    const int32 used = scene->vertexCount < room ? scene->vertexCount : room;
    const int32 faces = scene->faceCount < room ? scene->faceCount : room;
    if (!faces)
        return;

    // 1. Depth keys, walking the faces by their vertex counts. A face whose vertices run past those
    //    in use (counts that mods changed) ends the walk.
    const Scene3DVertex *vertices = scene->vertices;
    const uint8 *faceSizes        = scene->faceVertCounts;
    int32 keyed = 0;
    for (int32 pos = 0; keyed < faces; ++keyed) {
        const int32 count = faceSizes[keyed];
        if (pos + count > used || (count == 0 && pos >= used))
            break;
        sortKeys[keyed].depth = FaceDepth(&vertices[pos], count);
        sortKeys[keyed].index = keyed;
        faceStart[keyed]      = pos;
        pos += count;
    }

    // 2. Far to near; the scene's own buffer gets the sorted keys with each face's first vertex.
    SortFarToNear(sortKeys, keyed);
    for (int32 i = 0; i < keyed; ++i) {
        scene->faceBuffer[i].depth = sortKeys[i].depth;
        scene->faceBuffer[i].index = faceStart[sortKeys[i].index];
    }

    // 3. Each face with its own vertex count, in the mode's space and primitive, with the running
    //    entity's ink and alpha.
    if (scene->drawMode >= S3D_DRAWMODE_COUNT || drawModes[scene->drawMode].primitive == PRIM_NONE)
        return;
    const DrawModeInfo &mode = drawModes[scene->drawMode];
    DrawSettings settings;
    GetDrawSettings(&settings);
    InkState ink;
    if (!PrepareInk(&ink, settings.inkEffect, settings.alpha))
        return;
    const int64 screenX = (int64)currentScreen->position.x * 0x10000;
    const int64 screenY = (int64)currentScreen->position.y * 0x10000;
    const int64 centerX = currentScreen->center.x, centerY = currentScreen->center.y;
    const int64 scaleX = (int64)1 << ShiftCount(scene->projectionX < 31 ? scene->projectionX : 31);
    const int64 scaleY = (int64)1 << ShiftCount(scene->projectionY < 31 ? scene->projectionY : 31);
    Vector2 points[0x100];
    for (int32 i = 0; i < keyed; ++i) {
        const int32 face  = sortKeys[i].index;
        const int32 count = faceSizes[face];
        const Scene3DVertex *v = &vertices[faceStart[face]];
        if (!count)
            continue;

        if (mode.screen) {
            if (count > MODEL_FACE_VERT_MAX)
                continue;
            bool32 behind = false;
            for (int32 k = 0; k < count; ++k) behind |= v[k].z < 0x100;
            if (behind)
                continue;
            for (int32 k = 0; k < count; ++k) {
                int64 x = ClampI64(centerX + v[k].x * scaleX / v[k].z, -projectedLimit, projectedLimit);
                int64 y = ClampI64(centerY - v[k].y * scaleY / v[k].z, -projectedLimit, projectedLimit);
                // Lines take the screen pixels, faces 16.16.
                points[k].x = mode.primitive == PRIM_LINES ? (int32)x : (int32)(x * 0x10000);
                points[k].y = mode.primitive == PRIM_LINES ? (int32)y : (int32)(y * 0x10000);
            }
        }
        else {
            for (int32 k = 0; k < count; ++k) {
                // 8.8 world pixels become 16.16; lines stay world positions, face corners become
                // relative to the screen.
                int64 x = (int64)v[k].x * 0x100, y = (int64)v[k].y * 0x100;
                if (mode.primitive != PRIM_LINES) {
                    x -= screenX;
                    y -= screenY;
                }
                points[k].x = ToInt32(x);
                points[k].y = ToInt32(y);
            }
        }
        DrawSceneFace(scene, mode, v, count, points, settings);
    }
}
