// Mesh files ("MDL"): the flags, the counts, the texture coordinates, colours, indices and frames;
// then a loaded mesh is animated over its frames and put into a 3D scene in every draw mode, and the
// scene is drawn.
#include "FuzzSupport.hpp"
#include "MeshWriter.hpp"
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Scene3D.hpp"
#include "scene/Scene.hpp"

#include <cstdio>

using namespace ZelkFuzz;

namespace
{

// The name relative to Data/Meshes/: RunInput writes the input to the full path and loads it by
// this one, so the two strings have to change together.
const char *const meshName = "Fuzz.bin";

// A four-sided pyramid of two frames, the second larger than the first.
MeshFileSource Pyramid(uint8_t flags, uint8_t faceVertCount)
{
    MeshFileSource mesh;
    mesh.flags         = flags;
    mesh.faceVertCount = faceVertCount;
    const float corners[5][3] = { { -1, 0, -1 }, { 1, 0, -1 }, { 1, 0, 1 }, { -1, 0, 1 }, { 0, 2, 0 } };
    for (int32 f = 0; f < 2; ++f) {
        std::vector<MeshVertexSource> frame;
        // Only x grows with the frame: corners at -1 and 1 land on -20 and 20 in frame 0, on -40
        // and 40 in frame 1. The normals are not of unit length.
        for (const float *c : corners) frame.push_back({ c[0] * (f + 1) * 20, c[1] * 20, c[2] * 20, c[0], 0.5f, c[2] });
        mesh.frames.push_back(frame);
    }
    for (int32 v = 0; v < 5; ++v) {
        mesh.texCoords.push_back({ v * 0.25f, 1.0f - v * 0.25f });
        // The product is taken before the mask: v = 0 gives 0x204080, v = 4 gives 0xA14280.
        mesh.colours.push_back(0x204080u * (uint32)(v + 1) & 0xFFFFFF);
    }
    // Both lists hold 12 indices: three quads (the base and two sides, the tip repeated to fill
    // the fourth corner) or the four sides as triangles without a base.
    if (faceVertCount == 4)
        mesh.indices = { 0, 1, 2, 3, 0, 1, 4, 4, 1, 2, 4, 4 };
    else
        mesh.indices = { 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4 };
    return mesh;
}

Bytes Build(const MeshFileSource &source)
{
    Bytes file;
    std::string error;
    // A failure is only printed; the caller still adds whatever is in the file as a seed.
    if (!BuildMeshFile(&file, source, &error))
        fprintf(stderr, "mesh seed: %s\n", error.c_str());
    return file;
}

} // namespace

void ZelkFuzz::SetUpTarget()
{
    CalculateTrigAngles();
    SetScreenSize(0, 160, 120);
    currentScreen    = &screens[0];
    sceneInfo.entity = nullptr;
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("plain", Build(Pyramid(0, 3)));
    seeds.Add("everything", Build(Pyramid(1 | 2 | 4, 4)));

    // Declared counts that disagree with the lists the file holds.
    MeshFileSource frames = Pyramid(1, 3);
    frames.frameCountField = 40;
    seeds.Add("frame-count", Build(frames));
    MeshFileSource verts = Pyramid(4, 3);
    verts.vertCountField = 0xFFFF;
    seeds.Add("vertex-count", Build(verts));
    MeshFileSource indices = Pyramid(0, 4);
    indices.indexCountField = 3;
    seeds.Add("index-count", Build(indices));

    // Indices past the vertices, and an odd face size.
    MeshFileSource wild = Pyramid(2, 3);
    // The middle corner of the second triangle; the valid indices are 0 to 4.
    wild.indices[4] = 900;
    seeds.Add("wild-index", Build(wild));
    MeshFileSource odd = Pyramid(0, 3);
    odd.faceVertCount = 7;
    // Exactly one face of seven, so the list still divides evenly by the face size.
    odd.indices.resize(7);
    seeds.Add("face-size", Build(odd));

    Bytes cut = Build(Pyramid(1 | 2 | 4, 3));
    cut.resize(cut.size() * 2 / 3);
    seeds.Add("cut", cut);
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    // Cleared at the start because the early returns below leave their model behind.
    ClearModelsAndScenes(false);
    ClearAllPools();

    WriteGameFile("Data/Meshes/Fuzz.bin", data, size);
    int32 model = LoadMesh(meshName, SCENE3D_SCOPE_STAGE);
    if (model < 0)
        return;
    int32 scene = Create3DScene("Fuzz", 2048, SCENE3D_SCOPE_STAGE);
    if (scene < 0)
        return;
    SetDiffuseColor((uint16)scene, 0x40, 0x80, 0xC0);
    SetDiffuseIntensity((uint16)scene, 8, 8, 8);
    SetSpecularIntensity((uint16)scene, 15, 15, 15);

    Matrix world, normals, turn;
    MatrixRotateXYZ(&turn, 40, 90, 12);
    MatrixTranslateXYZ(&world, 0, 0, 160 << 8, true);
    MatrixMultiply(&world, &turn, &world);
    // The same angles as turn, without the translation, since normals are directions; change both
    // together.
    MatrixRotateXYZ(&normals, 40, 90, 12);

    Animator animator = {};
    SetMeshAnimation((uint16)model, &animator, 96, 0, true, 0);
    // The animator is not reset between modes, so each mode draws the mesh one animation step
    // further on than the last.
    for (int32 mode = 0; mode < S3D_DRAWMODE_COUNT; ++mode) {
        Prepare3DScene((uint16)scene);
        AddModelToScene((uint16)model, (uint16)scene, (uint8)mode, &world, &normals, 0xFF8040);
        AddMeshFrameToScene((uint16)model, (uint16)scene, &animator, (uint8)mode, &world, &normals, 0x30C060);
        ProcessAnimation(&animator);
        Draw3DScene((uint16)scene);
    }
}
