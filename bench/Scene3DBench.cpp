#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

#include "User/UserCore.hpp"
#include "core/Log.hpp"
#include "core/Math.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Scene3D.hpp"
#include "scene/Scene.hpp"

#include "MeshWriter.hpp"
#include "support/TempFolder.hpp"

#include <cmath>
#include <filesystem>
#include <string>

using namespace Zelk;

namespace
{

// A sphere of 64 x 64 quads (4096 faces, 16384 scene vertices) with normals and a colour per vertex,
// loaded through the mesh loader from a temporary game folder.
int32 LoadSphere()
{
    MeshFileSource sphere;
    sphere.flags         = MODEL_NORMALS | MODEL_COLOURS;
    sphere.faceVertCount = 4;
    std::vector<MeshVertexSource> vertices;
    const int32 steps = 64;
    for (int32 lat = 0; lat <= steps; ++lat) {
        for (int32 lon = 0; lon <= steps; ++lon) {
            double a = M_PI * lat / steps, b = 2 * M_PI * lon / steps;
            float x = (float)(std::sin(a) * std::cos(b)), y = (float)std::cos(a), z = (float)(std::sin(a) * std::sin(b));
            vertices.push_back({ x, y, z, x, y, z });
            sphere.colours.push_back((uint32)(0x400000 + lat * 0x030000 + lon * 0x000300 + 0x80));
        }
    }
    sphere.frames = { vertices };
    for (int32 lat = 0; lat < steps; ++lat) {
        for (int32 lon = 0; lon < steps; ++lon) {
            uint16 a = (uint16)(lat * (steps + 1) + lon), b = (uint16)(a + steps + 1);
            sphere.indices.insert(sphere.indices.end(), { a, (uint16)(a + 1), (uint16)(b + 1), b });
        }
    }

    ZelkTest::TempFolder folder("bench-mesh");
    const std::string &dir = folder.path;
    std::string error;
    if (!WriteMeshFile(dir + "Data/Meshes/Sphere.mdl", sphere, &error))
        return -1;
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", dir.c_str());
    useDataPack = false;
    return LoadMesh("Sphere.mdl", SCENE3D_SCOPE_GLOBAL);
}

const char *ModeName(int32 mode) { return mode == 5 ? "world lit flat" : (mode == 10 ? "screen lit flat" : "screen lit blended"); }

// Fresh pools, a 424 x 240 screen, the sphere and a scene of 16384 vertices lit from above; the
// globals go back as they were found afterwards.
struct Scene3DBenchEngine {
    char userDirCopy[sizeof(SKU::userFileDir)];
    bool32 debugModeCopy = engineDebugMode;
    int32 model = -1, scene = -1;

    // False, with the benchmark marked as failed, when the pools or the sphere cannot be had.
    bool Start(benchmark::State &state)
    {
        memcpy(userDirCopy, SKU::userFileDir, sizeof(userDirCopy));
        state.SetLabel(ModeName((int32)state.range(0)));
        if (!InitStorage()) {
            state.SkipWithError("pools could not be allocated");
            return false;
        }
        engineDebugMode = false; // the "Loaded file" line is not drawing work
        CalculateTrigAngles();
        GenerateBlendLookupTable();
        SetScreenSize(0, 424, 240);
        currentScreen       = &screens[0];
        screens[0].position = { 0, 0 };
        sceneInfo.entity    = nullptr;

        model = LoadSphere();
        scene = Create3DScene("Bench", 0, SCENE3D_SCOPE_GLOBAL);
        if (model < 0 || scene < 0) {
            state.SkipWithError("the sphere could not be loaded");
            return false;
        }
        SetDiffuseColor((uint16)scene, 0xA0, 0xA0, 0xA0);
        SetDiffuseIntensity((uint16)scene, 8, 8, 8);
        SetSpecularIntensity((uint16)scene, 15, 15, 15);
        return true;
    }

    ~Scene3DBenchEngine()
    {
        ClearModelsAndScenes(false);
        ReleaseStorage();
        engineDebugMode = debugModeCopy;
        memcpy(SKU::userFileDir, userDirCopy, sizeof(userDirCopy));
    }
};

// The sphere turned, 100 pixels across its radius: in the world modes about the screen's centre, in
// the screen modes 300 pixels in front of the camera.
void AddSphere(int32 model, int32 scene, uint8 mode, int32 angle)
{
    Matrix world, turn, normals, move;
    MatrixScaleXYZ(&world, 100 << 8, 100 << 8, 100 << 8);
    MatrixRotateXYZ(&turn, (int16)angle, (int16)(angle * 2), (int16)(angle / 2));
    MatrixMultiply(&world, &world, &turn);
    bool32 screenMode = mode >= S3D_SCREEN_WIREFRAME;
    MatrixTranslateXYZ(&move, screenMode ? 0 : 212 << 16, screenMode ? 0 : 120 << 16, screenMode ? 300 << 16 : 0, true);
    MatrixMultiply(&world, &world, &move);
    MatrixCopy(&normals, &turn);
    AddModelToScene((uint16)model, (uint16)scene, mode, &world, &normals, 0x70B0F0);
}

// Draw3DScene alone: the 4096 faces keyed, sorted and drawn.
void BM_Draw3DScene(benchmark::State &state)
{
    Scene3DBenchEngine bench;
    if (!bench.Start(state))
        return;
    const int32 model = bench.model, scene = bench.scene;
    const uint8 mode = (uint8)state.range(0);
    Prepare3DScene((uint16)scene);
    AddSphere(model, scene, mode, 77);
    if (scene3DList[scene].faceCount != 4096) {
        state.SkipWithError("the scene does not hold 4096 faces");
        return;
    }
    for (auto _ : state) {
        Draw3DScene((uint16)scene);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Draw3DScene)->Arg(5)->Arg(10)->Arg(11)->Unit(benchmark::kMicrosecond);

// A whole frame of a game's 3D: emptying the scene, adding the turning model, drawing it.
void BM_Scene3DFrame(benchmark::State &state)
{
    Scene3DBenchEngine bench;
    if (!bench.Start(state))
        return;
    const int32 model = bench.model, scene = bench.scene;
    const uint8 mode = (uint8)state.range(0);
    int32 angle = 0;
    for (auto _ : state) {
        Prepare3DScene((uint16)scene);
        AddSphere(model, scene, mode, angle++);
        Draw3DScene((uint16)scene);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Scene3DFrame)->Arg(11)->Unit(benchmark::kMicrosecond);

} // namespace
