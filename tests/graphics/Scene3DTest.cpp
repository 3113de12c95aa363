/*
 * Checks 3D models and scenes from file to pixel: mesh files are written to a temporary folder,
 * loaded into model slots, added to scene buffers and drawn on a small software screen. The
 * fixture gives a test free slots and a black screen, then restores the globals it changed. Tests
 * build input either through a mesh source and the loader or by putting faces straight into a
 * scene, prepare the scene so that its counts start at zero, and call the drawing. Results are
 * compared with fixed point numbers worked out by hand, or with the same picture made by direct
 * face and line calls.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include "core/Math.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Scene3D.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/ScreenProbe.hpp"

#include "MeshWriter.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// The pitch is wider than the screen, so a row has 6 pixels beyond the visible 90. A pixel is
// found at y * TEST_PITCH + x, and a mix-up of width and pitch would show as a skewed picture. The
// centre is (45, 32).
#define TEST_W     (90)
#define TEST_H     (64)
#define TEST_PITCH (96)

// Appends the low 8 bits of each value, so multi-byte numbers must be spelled out by the caller,
// lowest byte first as the mesh format stores them.
void Bytes(std::vector<uint8_t> &out, std::initializer_list<int> values)
{
    for (int v : values)
        out.push_back((uint8_t)v);
}

MeshVertexSource V(float x, float y, float z, float nx = 0, float ny = 0, float nz = 0) { return { x, y, z, nx, ny, nz }; }

// A unit cube: 8 corners, 6 quads.
MeshFileSource Cube(uint8_t flags = 0)
{
    // The bits of a corner's number are its position: bit 0 is x, bit 1 is y and bit 2 is z, so
    // corner 3 is (1, 1, 0) and corner 7 is (1, 1, 1). Quads list their corners around the edge,
    // as in 0, 1, 3, 2, rather than in counting order, which would cross over itself.
    MeshFileSource cube;
    cube.flags         = flags;
    cube.faceVertCount = 4;
    std::vector<MeshVertexSource> corners;
    for (int32 i = 0; i < 8; ++i) corners.push_back(V((float)(i & 1), (float)((i >> 1) & 1), (float)((i >> 2) & 1), 0.5f, 0.25f, 1.0f));
    cube.frames  = { corners };
    cube.indices = { 0, 1, 3, 2, 4, 5, 7, 6, 0, 1, 5, 4, 2, 3, 7, 6, 0, 2, 6, 4, 1, 3, 7, 5 };
    // Texture coordinates and colours are filled in whatever the flags say; the tests rely on the
    // flags alone to decide what a loaded model has. Colours are multiples of 0x102030, so corner
    // 2 gets 0x306090 and a wrong index is noticed.
    for (int32 i = 0; i < 8; ++i) {
        cube.texCoords.push_back({ (float)i, 0.5f });
        cube.colours.push_back(0x102030u * (uint32)(i + 1));
    }
    return cube;
}

// A scene vertex as the tests place them straight into a scene's buffer.
Scene3DVertex SV(int32 x, int32 y, int32 z, int32 ny = 0, uint32 colour = 0)
{
    // Fields not passed in, such as nx and nz, stay zero. Lighting tests need no more than ny,
    // since the light level comes from it.
    Scene3DVertex v = {};
    v.x = x, v.y = y, v.z = z, v.ny = ny, v.colour = colour;
    return v;
}

// Shared ground for the tests below. Storage and the trig tables last for the whole suite, while
// slots, screen and globals are set up again for each test.
class Scene3DTest : public ::testing::Test, public ZelkTest::ScreenProbe<TEST_PITCH, TEST_H>
{
protected:
    ZelkTest::UserFolder folder{ "mesh" };
    // Initialised from folder, so it has to stay declared after it.
    std::string dir = folder.path;
    ZelkTest::SavedGlobals saved;

    static void SetUpTestSuite()
    {
        InitStorage();
        // The random seed is put back after the tables are built, so that building them does not
        // change the random numbers other tests get.
        const int32 seed = randSeed;
        CalculateTrigAngles();
        randSeed = seed;
    }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        // Saving has to come before the assignment, or TearDown would restore the test's own
        // value. The flag is cleared because the meshes are loose files in the temporary folder.
        saved.Save(useDataPack);
        useDataPack      = false;

        // Starting from free slots and empty storage is what lets the tests expect id 0 for their
        // first model or scene.
        ClearModelsAndScenes(false);
        for (int32 s = 0; s < DATASET_MAX; ++s)
            ClearStorage((StorageDataSets)s);

        GenerateBlendLookupTable();
        // These too are saved before being overwritten. The whole screen entry is kept because its
        // size, centre, pitch and position all change below.
        saved.Save(screens[0], currentScreen, sceneInfo.entity);
        ScreenInfo *screen = &screens[0];
        screen->size     = { TEST_W, TEST_H };
        screen->center   = { TEST_W / 2, TEST_H / 2 };
        screen->pitch    = TEST_PITCH;
        screen->position = { 0, 0 };
        Clip(0, 0, TEST_W, TEST_H);
        Fill(0);
        currentScreen    = screen;
        // With no running entity, faces are drawn with alpha 0xFF and INK_NONE, which the tests
        // that compare plain colours depend on.
        sceneInfo.entity = nullptr;
    }

    void TearDown() override
    {
        // The slots are emptied first, so models and scenes of one test are not found by name in
        // the next one.
        ClearModelsAndScenes(false);
        saved.Restore();
    }

    void WriteRaw(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        // The parent folder is created from the full path, so a name may contain subfolders. A
        // failed ASSERT leaves just this helper; the calling test goes on to its own checks.
        std::filesystem::create_directories(std::filesystem::path(dir + "Data/Meshes/" + name).parent_path());
        FILE *file = fopen((dir + "Data/Meshes/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        fclose(file);
    }

    int32 Load(const std::string &name, const MeshFileSource &source, uint8 scope = SCENE3D_SCOPE_STAGE)
    {
        std::string error;
        // EXPECT is used because ASSERT cannot be used in a function that returns a value. An
        // existing file of the same name is replaced, but a model already loaded under that name
        // is returned from its slot without reading the new file.
        EXPECT_TRUE(WriteMeshFile(dir + "Data/Meshes/" + name, source, &error)) << error;
        return LoadMesh(name.c_str(), scope);
    }

    // Places a face straight into the scene's buffers, as a mod could.
    void PutFace(uint16 id, std::initializer_list<Scene3DVertex> vertices)
    {
        // Nothing here checks the scene's limit, so a caller must keep its faces within the limit
        // it asked for. Vertices go in at the running count and the face records just its size,
        // which is why faces and vertices must be appended together.
        Scene3D *scene = &scene3DList[id];
        for (const Scene3DVertex &v : vertices) scene->vertices[scene->vertexCount++] = v;
        scene->faceVertCounts[scene->faceCount++] = (uint8)vertices.size();
    }

    uint16 SceneWith(uint8 drawMode, uint16 limit = 64)
    {
        // The name is fixed, so a second call in the same test gets the same slot with its first
        // limit; a new limit takes effect after ClearModelsAndScenes. Preparing the scene drops
        // the faces of the previous pass, which lets loops call this again and again.
        int32 id = Create3DScene("Test", limit, SCENE3D_SCOPE_STAGE);
        EXPECT_GE(id, 0);
        Prepare3DScene((uint16)id);
        scene3DList[id].drawMode = drawMode;
        return (uint16)id;
    }

    static bool32 SlotFree(int32 id)
    {
        // A slot counts as free when its scope and first hash word are zero and it holds no
        // arrays. Checking the pointers too catches a load that was refused halfway but left
        // something behind.
        const Model &m = modelList[id];
        return !m.scope && !m.vertices && !m.texCoords && !m.colours && !m.indices && !m.hash[0];
    }
};

Matrix Identity()
{
    Matrix m;
    SetIdentityMatrix(&m);
    return m;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The mesh loader

TEST_F(Scene3DTest, MeshesRoundTripForEachFlagSet)
{
    // Bit 1 stands for normals, 2 for texture coordinates and 4 for colours, so these sets add one
    // kind of data after another.
    for (uint8_t flags : { 0, 1, 5, 7 }) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        // Without this the second pass would find Round.mdl by its path and return the model of
        // the first flag set.
        ClearModelsAndScenes(false);

        MeshFileSource source;
        source.flags         = flags;
        source.faceVertCount = 2;
        // Three faces of two vertices. The index 1 is used twice and the order is not rising, so
        // indices must come back exactly as written.
        source.indices       = { 0, 1, 3, 2, 2, 1 };
        source.texCoords     = { { 0.25f, 1.5f }, { -3.0f, 0 }, { 0, 0 }, { 7, 8 } };
        source.colours       = { 0xFF0000, 0x00FF00, 0x0000FF, 0x123456 };
        // Positions are kept as trunc(256 v) and normals as trunc(65536 v), toward zero.
        source.frames = { { V(1.5f, -1.999f, 1.0f / 256, 0.5f, -0.7071f, 1), V(2, 3, 4), V(-0.001f, 0, 0), V(100, -100, 0.5f) },
                          { V(0, 0, 0), V(-2, -3, -4, 0, 1, 0), V(1, 1, 1), V(0.75f, 0.75f, 0.75f, -1, -0.5f, 0.25f) } };
        int32 id = Load("Round.mdl", source);
        ASSERT_EQ(id, 0);

        const Model &m = modelList[id];
        uint32 hash[4];
        // A slot is identified by the hash of the whole path with its folder, not of the bare
        // name: 12 characters of folder and 9 of name make 21, without the ending zero.
        GenerateHashMD5(hash, "Data/Meshes/Round.mdl", 21);
        EXPECT_TRUE(HashMD5Equal(m.hash, hash));
        EXPECT_EQ(m.scope, SCENE3D_SCOPE_STAGE);
        EXPECT_EQ(m.flags, flags);
        EXPECT_EQ(m.faceVertCount, 2);
        EXPECT_EQ(m.vertCount, 4);
        EXPECT_EQ(m.frameCount, 2);
        ASSERT_EQ(m.indexCount, 6);
        EXPECT_EQ(std::vector<uint16>(m.indices, m.indices + 6), source.indices);

        const bool hasNormals = flags & MODEL_NORMALS;
        // Frames lie one after another, so vertex v of frame f is at f * 4 + v; entry 7 is the
        // last vertex of frame 1. For -1.999 the product is -511.7, kept as -511 where rounding
        // down would give -512.
        const ModelVertex *v = m.vertices;
        EXPECT_EQ(v[0].x, 384);
        EXPECT_EQ(v[0].y, -511);
        EXPECT_EQ(v[0].z, 1);
        EXPECT_EQ(v[0].nx, hasNormals ? 32768 : 0);
        EXPECT_EQ(v[0].ny, hasNormals ? -46340 : 0);
        EXPECT_EQ(v[0].nz, hasNormals ? 65536 : 0);
        EXPECT_EQ(v[2].x, 0);
        EXPECT_EQ(v[3].y, -25600);
        EXPECT_EQ(v[5].x, -512); // frame 1, vertex 1
        EXPECT_EQ(v[5].ny, hasNormals ? 65536 : 0);
        EXPECT_EQ(v[7].x, 192);
        EXPECT_EQ(v[7].nx, hasNormals ? -65536 : 0);
        EXPECT_EQ(v[7].nz, hasNormals ? 16384 : 0);

        // An array that the flags do not ask for has to be null, not merely empty, since its
        // pointer is what shows that it is absent.
        if (flags & MODEL_TEXCOORDS) {
            ASSERT_NE(m.texCoords, nullptr);
            EXPECT_EQ(m.texCoords[0].u, 0.25f);
            EXPECT_EQ(m.texCoords[1].u, -3.0f);
            EXPECT_EQ(m.texCoords[3].v, 8.0f);
        }
        else {
            EXPECT_EQ(m.texCoords, nullptr);
        }
        if (flags & MODEL_COLOURS) {
            ASSERT_NE(m.colours, nullptr);
            EXPECT_EQ(m.colours[0], 0xFF0000u);
            EXPECT_EQ(m.colours[3], 0x123456u);
        }
        else {
            EXPECT_EQ(m.colours, nullptr);
        }
    }
}

// Spells the file out byte by byte, so that the loader is checked against the format itself and
// not just against the writer the other tests use.
TEST_F(Scene3DTest, HandWrittenMeshFile)
{
    // Normals and colours, triangles, three vertices, one frame.
    std::vector<uint8_t> file;
    // The header is the signature with its zero byte, the flags, the vertices per face, then two
    // 16-bit counts, vertices and frames, with the low byte first.
    Bytes(file, { 'M', 'D', 'L', 0, 0x05, 0x03, 0x03, 0x00, 0x01, 0x00 });
    // A colour takes four bytes, blue first and the last one unused: 0x33, 0x22, 0x11, 0x00 reads
    // back as 0x112233.
    Bytes(file, { 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00 }); // colours
    // The index count comes first, 3 here, then the 16-bit indices 0, 2, 1. They are out of order
    // so that a loader numbering vertices by itself would fail.
    Bytes(file, { 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00 });                         // indices
    // x 1.0, y -2.5, z 0.5, normal (0, 1.0, -0.25)
    Bytes(file, { 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x3F });
    // With the normals flag a vertex takes 24 bytes, six floats, and the normal follows the
    // position directly.
    Bytes(file, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBE });
    // x 256.0, the rest 0
    Bytes(file, { 0x00, 0x00, 0x80, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    // x 0.75, y -0.75, z 2.0, normal (0, -1.0, 0)
    Bytes(file, { 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00, 0x40, 0xBF, 0x00, 0x00, 0x00, 0x40 });
    Bytes(file, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x00 });
    WriteRaw("Hand.mdl", file);

    int32 id = LoadMesh("Hand.mdl", SCENE3D_SCOPE_GLOBAL);
    ASSERT_EQ(id, 0);
    const Model &m = modelList[0];
    EXPECT_EQ(m.scope, SCENE3D_SCOPE_GLOBAL);
    EXPECT_EQ(m.flags, 5);
    EXPECT_EQ(m.faceVertCount, 3);
    EXPECT_EQ(m.vertCount, 3);
    EXPECT_EQ(m.frameCount, 1);
    EXPECT_EQ(m.colours[0], 0x112233u);
    EXPECT_EQ(m.colours[1], 0xFF0000u);
    EXPECT_EQ(m.colours[2], 0x0000FFu);
    ASSERT_EQ(m.indexCount, 3);
    EXPECT_EQ(m.indices[1], 2);
    EXPECT_EQ(m.indices[2], 1);
    // Positions are scaled by 256 and normals by 65536: -2.5 becomes -640 and -0.25 becomes
    // -16384. Comparing whole structs covers all six numbers of a vertex.
    const ModelVertex expected[3] = { { 256, -640, 128, 0, 65536, -16384 }, { 65536, 0, 0, 0, 0, 0 }, { 192, -192, 512, 0, -65536, 0 } };
    for (int32 v = 0; v < 3; ++v) {
        EXPECT_EQ(memcmp(&m.vertices[v], &expected[v], sizeof(ModelVertex)), 0) << "vertex " << v;
    }
}

TEST_F(Scene3DTest, LoadingFindsSlotsByPathAndRefusesWhatIsNoMesh)
{
    // Slots are handed out from the first free one, which is why A gets 0 and B gets 1 below.
    ASSERT_EQ(Load("A.mdl", Cube()), 0);
    // The same name again is the same slot, without reading the file (it is gone now).
    std::filesystem::remove(dir + "Data/Meshes/A.mdl");
    EXPECT_EQ(LoadMesh("A.mdl", SCENE3D_SCOPE_GLOBAL), 0);
    // Asking again with another scope does not change the scope the model was first loaded with.
    EXPECT_EQ(modelList[0].scope, SCENE3D_SCOPE_STAGE);
    EXPECT_EQ(Load("B.mdl", Cube()), 1);

    EXPECT_EQ(LoadMesh("Missing.mdl", SCENE3D_SCOPE_STAGE), -1);
    EXPECT_EQ(LoadMesh(nullptr, SCENE3D_SCOPE_STAGE), -1);
    // Valid scopes are 1 and 2, so their neighbours on both sides are tried. The file does exist
    // here, which leaves the scope as the one reason to refuse.
    for (uint8 scope : { 0, 3 }) EXPECT_EQ(Load("C.mdl", Cube(), scope), -1);
    MeshFileSource wrongSignature = Cube();
    // The right signature ends in a zero byte; here that byte is 1, so a check that compared just
    // the three letters would let the file through.
    wrongSignature.signature      = std::string("MDL\x01", 4);
    // Removing the log first means that what is read back below comes from this one load.
    std::filesystem::remove(dir + "log.txt");
    EXPECT_EQ(Load("D.mdl", wrongSignature), -1);
    std::ifstream log(dir + "log.txt", std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Refused without a line of its own (the file layer's line of the opened file is all there is).
    EXPECT_EQ(logged.find("Refused"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Mesh "), std::string::npos) << logged;
    // A name that would not fit the path opens no shorter name's file.
    EXPECT_EQ(LoadMesh((std::string(250, 'x') + ".mdl").c_str(), SCENE3D_SCOPE_STAGE), -1);
    EXPECT_TRUE(SlotFree(2));
    // Getting slot 2 shows that the failed loads above used up none, and that a name refused
    // earlier can still be loaded later.
    EXPECT_EQ(Load("C.mdl", Cube()), 2);

    // Every slot taken: -1.
    for (int32 m = 3; m < MODEL_COUNT; ++m) modelList[m].scope = SCENE3D_SCOPE_STAGE;
    EXPECT_EQ(Load("E.mdl", Cube()), -1);
}

TEST_F(Scene3DTest, MalformedMeshesAreRefusedAndLeaveTheSlotFree)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    // Takes a sound cube, lets the case spoil one thing about it, and returns the file's bytes.
    // The count fields change what the header says without changing the data behind it. The
    // callback is a plain function pointer, so the lambdas passed in cannot capture.
    auto built = [](void (*bend)(MeshFileSource &)) {
        MeshFileSource source = Cube(MODEL_NORMALS | MODEL_COLOURS);
        bend(source);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(BuildMeshFile(&bytes, source, &error)) << error;
        return bytes;
    };
    std::vector<uint8_t> header;
    // A complete header that promises three vertices and one frame, with nothing after it.
    Bytes(header, { 'M', 'D', 'L', 0, 0, 3, 3, 0, 1, 0 });
    // Cases are built so that one check alone can refuse them. Five-vertex faces get 20 indices,
    // four whole faces, so the face size is at fault; 0xFFFC is a multiple of 4, so it fails on
    // length and not on whole faces. A count of 0xFFFF vertices times 0xFFFF frames is 4294836225,
    // which no longer fits 32 bits once multiplied by the size of a vertex.
    std::vector<Case> cases = {
        { "faces of no vertices", built([](MeshFileSource &s) { s.faceVertCount = 0; }) },
        { "faces of five vertices", built([](MeshFileSource &s) { s.faceVertCount = 5; s.indices.resize(20); }) },
        { "an index past the vertices", built([](MeshFileSource &s) { s.indices[5] = 8; }) },
        { "indices that are not whole faces", built([](MeshFileSource &s) { s.indices.resize(22); }) },
        { "no frame", built([](MeshFileSource &s) { s.frameCountField = 0; }) },
        { "frames past the end of the file", built([](MeshFileSource &s) { s.frameCountField = 3; }) },
        { "counts that overflow 32 bits", built([](MeshFileSource &s) { s.flags = 0; s.vertCountField = 0xFFFF; s.frameCountField = 0xFFFF; }) },
        { "colours past the end of the file", built([](MeshFileSource &s) { s.vertCountField = 0x4000; }) },
        { "indices past the end of the file", built([](MeshFileSource &s) { s.indexCountField = 0xFFFC; }) },
        { "only a header", header },
        { "only a signature", { 'M', 'D', 'L', 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing between cases keeps slot 0 the one that is tried, even if an earlier case was
        // wrongly accepted.
        ClearModelsAndScenes(false);
        WriteRaw("Bad.mdl", c.bytes);
        EXPECT_EQ(LoadMesh("Bad.mdl", SCENE3D_SCOPE_STAGE), -1);
        // A refused file must not leave arrays, a scope or a hash, or a later load of the same
        // path would return the broken model.
        EXPECT_TRUE(SlotFree(0));
    }
}

// Converting a float that is out of range to an integer is undefined in C++, so the loader has to
// limit the value first. NaN becomes 0 and the infinities become the ends of the range.
TEST_F(Scene3DTest, FloatsBeyondFixedPointAreHeldAtItsEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    MeshFileSource source;
    source.flags         = MODEL_NORMALS;
    source.faceVertCount = 3;
    source.indices       = { 0, 1, 2 };
    // Values sit on both sides of the limits. 8388607 * 256 is 2147483392 and still fits, while
    // 8388608 * 256 is 2^31 and is held at INT32_MAX. For normals 32768 * 65536 is 2^31 as well,
    // but -32768 gives exactly INT32_MIN.
    source.frames        = { { V(nan, inf, -inf, nan, 32768.0f, -32768.0f), V(1e30f, -1e30f, 8388607.0f, 1e10f, -1e10f, -inf),
                               V(8388608.0f, -8388608.0f, -8388609.0f) } };
    ASSERT_EQ(Load("Huge.mdl", source), 0);
    const ModelVertex *v = modelList[0].vertices;
    const ModelVertex expected[3] = { { 0, INT32_MAX, INT32_MIN, 0, INT32_MAX, INT32_MIN },
                                      { INT32_MAX, INT32_MIN, 2147483392, INT32_MAX, INT32_MIN, INT32_MIN },
                                      { INT32_MAX, INT32_MIN, INT32_MIN, 0, 0, 0 } };
    for (int32 i = 0; i < 3; ++i) EXPECT_EQ(memcmp(&v[i], &expected[i], sizeof(ModelVertex)), 0) << "vertex " << i;

    // Such a model goes through every draw mode without leaving its numbers' range.
    uint16 scene = SceneWith(0);
    Matrix world = Identity(), normals = Identity();
    MatrixRotateXYZ(&world, 100, 200, 300);
    // The largest possible x translation is added to positions that are already at the ends of the
    // range, so the transform's sums are pushed past 32 bits as well as its products.
    world.values[0][3] = INT32_MAX;
    // Runs past the last drawing mode on purpose, as unknown modes must be harmless too. Nothing
    // is compared; the loop is there for checks made while it runs.
    for (uint8 mode = 0; mode < 14; ++mode) {
        Prepare3DScene(scene);
        AddModelToScene(0, scene, mode, &world, &normals, 0xFFFFFF);
        AddModelToScene(0, scene, mode, &normals, &normals, 0xFFFFFF);
        Draw3DScene(scene);
    }
}

// ---------------------------------------------------------------------------------------------
// Scenes and adding models

TEST_F(Scene3DTest, CreatingScenes)
{
    struct Case {
        uint16 asked;
        uint16 limit;
    } cases[] = { { 0, 16384 }, { 20000, 16384 }, { 65535, 16384 }, { 16384, 16384 }, { 1, 1 }, { 100, 100 } };
    for (const Case &c : cases) {
        // Passing false also frees global scenes. If the scene of an earlier pass were still
        // there, its limit of 16384 would be kept and the case asking for 1 would fail.
        ClearModelsAndScenes(false);
        int32 id = Create3DScene("Limits", c.asked, SCENE3D_SCOPE_GLOBAL);
        ASSERT_EQ(id, 0);
        const Scene3D &s = scene3DList[0];
        EXPECT_EQ(s.vertLimit, c.limit) << c.asked;
        EXPECT_EQ(s.projectionX, 8);
        EXPECT_EQ(s.projectionY, 8);
        EXPECT_EQ(s.scope, SCENE3D_SCOPE_GLOBAL);
        EXPECT_EQ(s.vertexCount, 0);
        EXPECT_EQ(s.faceCount, 0);
        ASSERT_TRUE(s.vertices && s.normals && s.faceBuffer && s.faceVertCounts);
        // Every buffer holds the whole limit (the sanitizer build sees a write past one).
        s.vertices[c.limit - 1].colour = 1;
        s.normals[c.limit - 1].colour  = 1;
        s.faceBuffer[c.limit - 1].index = 1;
        s.faceVertCounts[c.limit - 1]  = 1;
    }

    // The same name is the same slot, buffers and limit unchanged.
    Scene3DVertex *vertices = scene3DList[0].vertices;
    EXPECT_EQ(Create3DScene("Limits", 5000, SCENE3D_SCOPE_STAGE), 0);
    EXPECT_EQ(scene3DList[0].vertices, vertices);
    EXPECT_EQ(scene3DList[0].vertLimit, 100);
    EXPECT_EQ(scene3DList[0].scope, SCENE3D_SCOPE_GLOBAL);

    EXPECT_EQ(Create3DScene("Other", 10, 0), -1);
    EXPECT_EQ(Create3DScene("Other", 10, 3), -1);
    EXPECT_EQ(Create3DScene(nullptr, 10, 1), -1);
    // Slot 0 is still taken by the scene above, so the new ones fill the table in order from 1. A
    // further name finds no slot, while asking for an existing name would still work.
    for (int32 s = 1; s < SCENE3D_COUNT; ++s) EXPECT_EQ(Create3DScene(("S" + std::to_string(s)).c_str(), 4, 2), s);
    EXPECT_EQ(Create3DScene("One too many", 4, 2), -1);

    // The light settings take their scene's three channels; ids past the table are ignored.
    SetDiffuseColor(3, 1, 2, 3);
    SetDiffuseIntensity(3, 4, 5, 6);
    SetSpecularIntensity(3, 7, 8, 9);
    SetDiffuseColor(32, 9, 9, 9);
    auto triple = [](const int32 *v) { return std::vector<int32>(v, v + 3); };
    EXPECT_EQ(triple(scene3DList[3].diffuseColor), (std::vector<int32>{ 1, 2, 3 }));
    EXPECT_EQ(triple(scene3DList[3].diffuseIntensity), (std::vector<int32>{ 4, 5, 6 }));
    EXPECT_EQ(triple(scene3DList[3].specularIntensity), (std::vector<int32>{ 7, 8, 9 }));
}

TEST_F(Scene3DTest, AddingAModelAppendsItsFacesTransformedWhenAllFit)
{
    ASSERT_EQ(Load("Cube.mdl", Cube()), 0);
    // A limit of 44 leaves room for the cube's 24 vertices once, but not twice.
    uint16 scene = SceneWith(5, 44);
    // Rows give x, y and z, and the last column is the translation. Numbers are 8.8 fixed point,
    // so 0x80 is a half and 0x200 is two; the rows all differ, so a matrix read by columns would
    // give other positions.
    const int32 rows[4][4] = { { 0x100, 0x80, 0, 0x1000 }, { 0, 0x200, 0, 0 }, { 0x40, 0, 0x100, -0x800 }, { 0, 0, 0, 0x100 } };
    Matrix world;
    memcpy(world.values, rows, sizeof(world.values));

    AddModelToScene(0, scene, 10, &world, nullptr, 0xABCDEF);
    const Scene3D &s = scene3DList[scene];
    EXPECT_EQ(s.vertexCount, 24);
    EXPECT_EQ(s.faceCount, 6);
    // Adding a model replaces the scene's draw mode, which was 5 until now.
    EXPECT_EQ(s.drawMode, 10);
    for (int32 f = 0; f < 6; ++f) EXPECT_EQ(s.faceVertCounts[f], 4);
    // No face was recorded beyond the six that were added.
    EXPECT_EQ(s.faceVertCounts[6], 0);
    // Index 3 of the cube is corner (1, 1, 0): x = 0x100 + (0x80 x 0x100 >> 8) + 0x1000.
    const Scene3DVertex &third = s.vertices[2];
    EXPECT_EQ(third.x, 0x100 + 0x80 + 0x1000);
    EXPECT_EQ(third.y, 0x200);
    EXPECT_EQ(third.z, 0x40 - 0x800);
    EXPECT_EQ(third.colour, 0xABCDEFu);
    // Index 7 (the last vertex of the second face) is (1, 1, 1).
    EXPECT_EQ(s.vertices[6].z, 0x40 + 0x100 - 0x800);

    // 20 vertices left: the next 24 do not fit, so nothing is added.
    AddModelToScene(0, scene, 1, &world, nullptr, 0);
    // A model is added whole or not at all, and a refused one leaves the draw mode alone as well.
    EXPECT_EQ(s.vertexCount, 24);
    EXPECT_EQ(s.faceCount, 6);
    EXPECT_EQ(s.drawMode, 10);

    // Ids past the tables, no matrix, and free or cleared model slots add nothing.
    Prepare3DScene(scene);
    AddModelToScene(0, scene, 1, nullptr, nullptr, 0);
    AddModelToScene(256, scene, 1, &world, nullptr, 0);
    AddModelToScene(0, 32, 1, &world, nullptr, 0);
    // Slot 9 has not been loaded, so it is a valid id with no model behind it.
    AddModelToScene(9, scene, 1, &world, nullptr, 0);
    Animator animator = {};
    // The animator is set up while the model still exists, so that the later call fails because of
    // the cleared model and not because of an empty animator.
    SetMeshAnimation(0, &animator, 1, 0, true, 0);
    ClearModelsAndScenes(false);
    scene = SceneWith(1, 44);
    AddModelToScene(0, scene, 1, &world, nullptr, 0);
    AddMeshFrameToScene(0, scene, &animator, 1, &world, nullptr, 0);
    EXPECT_EQ(scene3DList[scene].vertexCount, 0);
    EXPECT_EQ(scene3DList[scene].faceCount, 0);
}

// Normals are transformed for flags 1 and 5 and model colours are used for flags 5. Adding texture
// coordinates, as 3 and 7 do, turns both off, even though the model holds the data. Normals also
// need a matrix to be passed.
TEST_F(Scene3DTest, NormalsAndColoursFollowTheFlagsAsAWhole)
{
    struct Case {
        uint8 flags;
        bool normalMatrix;
        bool normalWritten;
        bool modelColour;
    } cases[] = {
        { 0, true, false, false }, { 1, true, true, false },  { 1, false, false, false }, { 3, true, false, false },
        { 5, true, true, true },   { 5, false, false, true }, { 7, true, false, false },
    };
    // A quarter turn about z takes the normal (0.5, 0.25, 1) to (0.25, -0.5, 1); the normal matrix's
    // translation plays no part.
    Matrix world = Identity(), turn;
    MatrixRotateZ(&turn, 256);
    turn.values[0][3] = 999;
    for (const Case &c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + (c.normalMatrix ? " with" : " without") + " a normal matrix");
        ClearModelsAndScenes(false);
        ASSERT_EQ(Load("Cube.mdl", Cube(c.flags)), 0);
        uint16 scene = SceneWith(0);
        // Normals not written keep what the buffer held.
        for (int32 v = 0; v < 24; ++v) scene3DList[scene].vertices[v].nx = scene3DList[scene].vertices[v].ny = 0x5A5A;

        AddModelToScene(0, scene, 0, &world, c.normalMatrix ? &turn : nullptr, 0x445566);
        // The fourth vertex of the first face uses corner 2, so its own colour is 0x102030 * 3.
        // With model colours off it takes the colour passed in.
        const Scene3DVertex &v = scene3DList[scene].vertices[3]; // cube index 2
        EXPECT_EQ(v.nx, c.normalWritten ? 16384 : 0x5A5A);
        EXPECT_EQ(v.ny, c.normalWritten ? -32768 : 0x5A5A);
        EXPECT_EQ(v.nz, c.normalWritten ? 65536 : 0);
        EXPECT_EQ(v.colour, c.modelColour ? 0x102030u * 3 : 0x445566u);
    }
}

// The timer is the blend between two frames in 256ths, and the last frame blends towards the loop
// frame instead of a frame beyond it.
TEST_F(Scene3DTest, MeshFramesBlendBetweenTheAnimatorsFrames)
{
    MeshFileSource source;
    source.flags         = MODEL_NORMALS;
    source.faceVertCount = 1;
    source.indices       = { 0 };
    // One vertex in three frames, so that a result can be read as a single point. The normal flag
    // without texture coordinates is needed for normals to be blended too.
    source.frames        = { { V(0, 0, 0, 0, 0, 0) }, { V(2, -4, 8, 0, 1, 0) }, { V(10, 10, 10, 1, 0, 0) } };
    ASSERT_EQ(Load("Bounce.mdl", source), 0);
    uint16 scene = SceneWith(0);
    Matrix world = Identity(), normals = Identity();

    Animator animator = {};
    // This ties the animator to a mesh; the loop below then overwrites the fields directly, as
    // game code could.
    SetMeshAnimation(0, &animator, 64, 1, true, 0);
    struct Case {
        int32 frameID;
        int16 timer;
        int16 frameCount; // the Animator's, as game logic may have bent it
        uint8 loopIndex;
        Scene3DVertex expected;
    } cases[] = {
        { 0, 0, 3, 1, SV(0, 0, 0) },
        { 0, 128, 3, 1, SV(0x100, -0x200, 0x400, 0x8000) },                 // halfway to frame 1
        { 1, 256, 3, 1, SV(0xA00, 0xA00, 0xA00) },                          // all the way to frame 2
        { 2, 64, 3, 1, SV(0x800, 0x680, 0x980, 0x4000) },                   // the last frame blends to the loop
        { 2, 128, 3, 0, SV(0x500, 0x500, 0x500) },
        { 7, 128, 9, 200, SV(0xA00, 0xA00, 0xA00) },                        // past the model: its last frame
        { -3, 128, 3, 1, SV(0, 0, 0) },
    };
    // For frame 2, timer 64 and loop 1, x goes a quarter of the way from 0xA00 to 0x200, giving
    // 0x800, and y from 0xA00 to -0x400, giving 0x680. A frame past the model shows its last frame
    // and a negative one its first, both without blending, whatever count and loop the animator
    // holds.
    for (const Case &c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frameID) + " timer " + std::to_string(c.timer));
        animator.frameID    = c.frameID;
        animator.timer      = c.timer;
        animator.frameCount = c.frameCount;
        animator.loopIndex  = c.loopIndex;
        Prepare3DScene(scene);
        AddMeshFrameToScene(0, scene, &animator, 0, &world, &normals, 0);
        const Scene3DVertex &v = scene3DList[scene].vertices[0];
        ASSERT_EQ(scene3DList[scene].vertexCount, 1);
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.z, c.expected.z);
        EXPECT_EQ(v.ny, c.expected.ny);
    }
    // Frame 2 blending towards frame 1 also blends the normal: (1, 0, 0) to (0, 1, 0) by a quarter.
    animator.frameID = 2, animator.timer = 64, animator.frameCount = 3, animator.loopIndex = 1;
    Prepare3DScene(scene);
    AddMeshFrameToScene(0, scene, &animator, 0, &world, &normals, 0);
    EXPECT_EQ(scene3DList[scene].vertices[0].nx, 0xC000);

    Prepare3DScene(scene);
    AddMeshFrameToScene(0, scene, nullptr, 0, &world, &normals, 0);
    AddMeshFrameToScene(0, scene, &animator, 0, nullptr, &normals, 0);
    EXPECT_EQ(scene3DList[scene].vertexCount, 0);
}

// Setting a mesh animation fills in the animator's fields from the model, so that the ordinary
// sprite stepping can run it.
TEST_F(Scene3DTest, MeshAnimations)
{
    MeshFileSource source = Cube();
    // Four equal frames are enough, as just their count matters here.
    source.frames.resize(4, source.frames[0]);
    ASSERT_EQ(Load("Cube.mdl", source), 0);

    SetMeshAnimation(0, nullptr, 1, 0, true, 0);
    Animator animator      = {};
    // Left-over values show what is reset and what is kept: the timer goes to 0, the old animation
    // id moves to prevAnimationID, and the rotation style stays.
    animator.animationID   = 7;
    animator.rotationStyle = 3;
    animator.timer         = 99;
    SetMeshAnimation(0, &animator, 64, 2, false, 1);
    EXPECT_EQ(animator.frames, ANIMATOR_MESH_FRAMES);
    EXPECT_EQ(animator.frameID, 1);
    EXPECT_EQ(animator.speed, 64);
    EXPECT_EQ(animator.timer, 0);
    EXPECT_EQ(animator.frameDuration, 256);
    EXPECT_EQ(animator.frameCount, 4);
    EXPECT_EQ(animator.loopIndex, 2);
    EXPECT_EQ(animator.prevAnimationID, 7);
    EXPECT_EQ(animator.animationID, 0);
    EXPECT_EQ(animator.rotationStyle, 3);

    // The same model again without forcing changes nothing, not even the speed; forcing restarts.
    animator.timer = 50;
    // Game code can therefore make this call every frame without holding the animation at its
    // first frame.
    SetMeshAnimation(0, &animator, 8, 0, false, 3);
    EXPECT_EQ(animator.speed, 64);
    EXPECT_EQ(animator.frameID, 1);
    EXPECT_EQ(animator.timer, 50);
    SetMeshAnimation(0, &animator, 8, 0, true, 3);
    EXPECT_EQ(animator.speed, 8);
    EXPECT_EQ(animator.timer, 0);
    EXPECT_EQ(animator.prevAnimationID, 0);

    // Stepped by the sprite animator: 256 per frame, then back to the loop frame.
    SetMeshAnimation(0, &animator, 128, 1, true, 2);
    for (int32 i = 0; i < 5; ++i) ProcessAnimation(&animator);
    EXPECT_EQ(animator.frameID, 1);
    EXPECT_EQ(animator.timer, 128);

    // An id past the table clears the frames, so the animator no longer counts as playing a mesh.
    SetMeshAnimation(256, &animator, 1, 0, true, 0);
    EXPECT_EQ(animator.frames, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(Scene3DTest, DepthKeysSortFarToNearKeepingTheOrderOfEqualKeys)
{
    uint16 scene = SceneWith(2); // draws nothing, but sorts
    PutFace(scene, { SV(0, 0, 1001) });
    PutFace(scene, { SV(0, 0, 7), SV(0, 0, 10) });
    PutFace(scene, { SV(0, 0, 1000), SV(0, 0, 1000), SV(0, 0, 0) }); // the third vertex weighs double: 500
    // Shares are rounded down before they are added, which keeps the sum within 32 bits: -5, 6, 7
    // and 9 give -2 + 1 + 1 + 2 = 2, while the sum divided at the end would give 4. The pair 7 and
    // 10 above gives 3 + 5 = 8 in the same way.
    PutFace(scene, { SV(0, 0, -5), SV(0, 0, 6), SV(0, 0, 7), SV(0, 0, 9) });
    PutFace(scene, { SV(0, 0, 0), SV(0, 0, 0), SV(0, 0, 1000) });
    Draw3DScene(scene);
    // The index is the face's first vertex and not its number: the faces start at 0, 1, 3, 6 and
    // 10. The two keys of 500 keep the order in which they were added.
    const Scene3DFace expected[5] = { { 1001, 0 }, { 500, 3 }, { 500, 10 }, { 8, 1 }, { 2, 6 } };
    for (int32 i = 0; i < 5; ++i) {
        EXPECT_EQ(scene3DList[scene].faceBuffer[i].depth, expected[i].depth) << i;
        EXPECT_EQ(scene3DList[scene].faceBuffer[i].index, expected[i].index) << i;
    }
    EXPECT_EQ(CountNot(0), 0);

    // Hundreds of faces, many sharing a key, keys across the whole int32 range.
    scene = (uint16)Create3DScene("Many", 1000, SCENE3D_SCOPE_STAGE);
    Prepare3DScene(scene);
    scene3DList[scene].drawMode = 3;
    std::vector<Scene3DFace> reference;
    for (int32 i = 0; i < 900; ++i) {
        // The first part takes 61 values and the second 3, so 900 faces share 183 keys, four or
        // five faces to a key. Multiples from 32 upwards pass 2^31 and turn negative when cast;
        // doing the sum unsigned keeps it defined.
        int32 z = (int32)((uint32)(i * 7919 % 61) * 0x4000000u + (uint32)(i % 3) - 1u);
        PutFace(scene, { SV(0, 0, z) });
        // With one vertex per face the key is z itself and the face number is also its first
        // vertex, so the reference needs none of the scene's own arithmetic.
        reference.push_back({ z, i });
    }
    // A stable sort with a strict comparison leaves equal keys in the order added, which is
    // exactly what the scene must produce.
    std::stable_sort(reference.begin(), reference.end(), [](const Scene3DFace &a, const Scene3DFace &b) { return a.depth > b.depth; });
    Draw3DScene(scene);
    for (int32 i = 0; i < 900; ++i) {
        ASSERT_EQ(scene3DList[scene].faceBuffer[i].depth, reference[i].depth) << i;
        ASSERT_EQ(scene3DList[scene].faceBuffer[i].index, reference[i].index) << i;
    }
}

TEST_F(Scene3DTest, OverlappingFacesShowTheirDrawOrder)
{
    // Two squares over the same pixels: the nearer is drawn last; with equal depths, the later one.
    struct Case {
        int32 firstZ, secondZ;
        uint32 seen;
    } cases[] = { { 100, 100, 0x0000FF }, { 100, 200, 0xFF0000 }, { 200, 100, 0x0000FF } };
    for (const Case &c : cases) {
        uint16 scene = SceneWith(S3D_WORLD_SOLID_COLOUR);
        for (int32 f = 0; f < 2; ++f) {
            int32 z = f ? c.secondZ : c.firstZ;
            uint32 colour = f ? 0x0000FF : 0xFF0000;
            // Just the first vertex has a colour, because a solid face takes its colour from
            // there. World modes use z for the order and not for the position, so both squares
            // cover the same pixels.
            PutFace(scene, { SV(10 << 8, 10 << 8, z, 0, colour), SV(30 << 8, 10 << 8, z), SV(30 << 8, 30 << 8, z), SV(10 << 8, 30 << 8, z) });
        }
        Fill(0);
        Draw3DScene(scene);
        EXPECT_EQ(Px(20, 20), PackRGB565(c.seen)) << c.firstZ << " " << c.secondZ;
    }
}

// Every draw mode against the face and line drawers it stands for, with the corners and colours it
// must hand them worked out by hand: world modes from the vertices' own 8.8 positions less the
// screen's position, screen modes projected through the centre (45, 32).
TEST_F(Scene3DTest, EachDrawModeDrawsThroughItsDrawer)
{
    // World quad: pixels (20, 10) - (50, 40), the screen at (5, 3).
    const Scene3DVertex world[4] = { SV(20 << 8, 10 << 8, 0, 0x10000, 0xC08040), SV(50 << 8, 10 << 8, 0, 0x8000, 0x4080C0),
                                     SV(50 << 8, 40 << 8, 0, 0, 0x20E020), SV(20 << 8, 40 << 8, 0, -0x10000, 0xFFFFFF) };
    // Camera-space quad: X = 45 + 256 x / z, Y = 32 - 256 y / z, the divide truncating toward zero.
    const Scene3DVertex screen[4] = { SV(-25 << 8, -20 << 8, 0x10000, 0x10000, 0xC08040), SV(10 << 8, -40 << 8, 0x20000, 0x8000, 0x4080C0),
                                      SV(5 << 8, 10 << 8, 0x10000, 0, 0x20E020), SV(-1920, 10 << 8, 0x10000, -0x10000, 0xFFFFFF) };
    const Vector2 worldPx[4]  = { { 15, 7 }, { 45, 7 }, { 45, 37 }, { 15, 37 } };
    const Vector2 screenPx[4] = { { 20, 52 }, { 50, 52 }, { 50, 22 }, { 38, 22 } };
    // Lit by diffuse (0x80, 0x60, 0xA0) >> (8, 7, 8) and specular >> (16, 17, 15): the face's mean
    // level 0x2000 on the first colour, each corner's own level on the first or its own colour.
    const uint32 faceLit         = 0x67682C;
    const uint32 cornersBase[4]  = { 0xD0C0B8, 0x888850, 0x606028, 0x302018 };
    // The first entry equals the one above because the first corner supplies the base colour. For
    // the second corner red is 64 * (128 + 32) >> 8 = 40, plus a highlight of 16, giving 0x38.
    const uint32 cornersOwn[4]   = { 0xD0C0B8, 0x3888B0, 0x10A814, 0x3F3F5F };

    // The face drawers take corners in 16.16 fixed point, so whole pixels are shifted up.
    auto faceCorners = [](const Vector2 *px, Vector2 *out) {
        for (int32 i = 0; i < 4; ++i) out[i] = { px[i].x << 16, px[i].y << 16 };
    };
    // Draws the outline as three edges in order and then the closing edge from corner 0 to corner
    // 3. The order of a line's ends can decide which pixels a slanted edge covers, and the
    // pictures are compared pixel by pixel.
    auto lines = [](const Vector2 *px, uint32 colour, bool32 screenRelative, int32 scale) {
        for (int32 i = 0; i < 3; ++i) DrawLine(px[i].x * scale, px[i].y * scale, px[i + 1].x * scale, px[i + 1].y * scale, colour, 0xFF, INK_NONE, screenRelative);
        DrawLine(px[0].x * scale, px[0].y * scale, px[3].x * scale, px[3].y * scale, colour, 0xFF, INK_NONE, screenRelative);
    };
    // Lines in world modes are drawn with screenRelative off, so they get the positions before the
    // screen's (5, 3) is taken away; faces get the corners already moved, as in worldPx.
    const Vector2 worldAt[4] = { { 20, 10 }, { 50, 10 }, { 50, 40 }, { 20, 40 } };
    struct Case {
        uint8 mode;
        std::function<void()> reference;
    };
    // The lambdas below hold this by reference and refill it before drawing, so it must outlive
    // the table of cases.
    Vector2 corners[4];
    std::vector<Case> cases = {
        { 0, [&] { lines(worldAt, 0xC08040, false, 0x10000); } },
        { 1, [&] { faceCorners(worldPx, corners); DrawFace(corners, 4, 0xC0, 0x80, 0x40, 0xFF, INK_NONE); } },
        { 2, [] {} },
        { 3, [] {} },
        { 4, [&] { lines(worldAt, faceLit, false, 0x10000); } },
        { 5, [&] { faceCorners(worldPx, corners); DrawFace(corners, 4, 0x67, 0x68, 0x2C, 0xFF, INK_NONE); } },
        { 6, [&] { faceCorners(worldPx, corners); DrawBlendedFace(corners, (uint32 *)cornersBase, 4, 0xFF, INK_NONE); } },
        { 7, [&] { lines(screenPx, 0xC08040, true, 1); } },
        { 8, [&] { faceCorners(screenPx, corners); DrawFace(corners, 4, 0xC0, 0x80, 0x40, 0xFF, INK_NONE); } },
        { 9, [&] { lines(screenPx, faceLit, true, 1); } },
        { 10, [&] { faceCorners(screenPx, corners); DrawFace(corners, 4, 0x67, 0x68, 0x2C, 0xFF, INK_NONE); } },
        { 11, [&] { faceCorners(screenPx, corners); DrawBlendedFace(corners, (uint32 *)cornersOwn, 4, 0xFF, INK_NONE); } },
        { 12, [] {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        uint16 scene = SceneWith(c.mode);
        SetDiffuseColor(scene, 0x80, 0x60, 0xA0);
        SetDiffuseIntensity(scene, 8, 7, 8);
        SetSpecularIntensity(scene, 16, 17, 15);
        const Scene3DVertex *v = c.mode <= 6 || c.mode == 12 ? world : screen;
        PutFace(scene, { v[0], v[1], v[2], v[3] });
        // A screen away from the origin separates the two kinds of mode: world modes move with it,
        // screen modes do not.
        screens[0].position = { 5, 3 };

        Fill(0);
        Draw3DScene(scene);
        std::vector<uint16> drawn = Snapshot();
        // The reference is drawn on the same freshly cleared screen after the scene's picture has
        // been copied, so both start from the same pixels.
        Fill(0);
        c.reference();
        // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of pixels.
        EXPECT_TRUE(drawn == Snapshot());
        const bool drawsNothing = c.mode == 2 || c.mode == 3 || c.mode == 12;
        // Two blank pictures would also be equal, so this makes sure that the modes meant to draw
        // did so, and that the others left the screen black.
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0) == (long)drawn.size(), drawsNothing);
    }

    // The top-left corners themselves, for a world and a screen mode: the corner pixel is filled, the
    // one left of it is not (-7.5 pixels from the centre is -7).
    for (uint8 mode : { 1, 10 }) {
        uint16 scene = SceneWith(mode);
        const Scene3DVertex *v = mode == 1 ? world : screen;
        PutFace(scene, { v[0], v[1], v[2], v[3] });
        Fill(0);
        Draw3DScene(scene);
        // The screen is still at (5, 3) from the loop above. In the screen quad the top-left
        // corner is the fourth vertex, the one whose projection has to be truncated.
        const Vector2 corner = mode == 1 ? Vector2{ 15, 7 } : Vector2{ 38, 22 };
        EXPECT_NE(Px(corner.x, corner.y), 0) << "mode " << (int)mode;
        EXPECT_EQ(Px(corner.x - 1, corner.y), 0) << "mode " << (int)mode;
    }
}

TEST_F(Scene3DTest, ScreenModesSkipFacesNearerThanOneUnit)
{
    for (uint8 mode : { S3D_SCREEN_WIREFRAME, S3D_SCREEN_LIT_SOLID_COLOUR }) {
        for (int32 z : { 255, 256 }) {
            uint16 scene = SceneWith(mode);
            SetDiffuseColor(scene, 0xFF, 0xFF, 0xFF);
            // One vertex below z = 256 is enough to drop the whole face. That keeps the divisor of
            // the projection away from zero and from negative values.
            PutFace(scene, { SV(-10, 0, 256, 0, 0xFFFFFF), SV(10, 0, z), SV(0, 10, 256) });
            Fill(0);
            Draw3DScene(scene);
            // At z = 256 the triangle spans x 35-55 and y 22-32.
            EXPECT_EQ(CountNot(0) > 0, z == 256) << "mode " << (int)mode << " z " << z;
            if (z == 256) {
                // This pixel lies on the edge from (35, 32) to (55, 32), so a wireframe covers it
                // as well as a filled face.
                EXPECT_NE(Px(45, 32), 0);
            }
        }
    }
}

// Checks the light sum at its edges: no light, full light, light from below, clamping, large
// shifts and rounding.
TEST_F(Scene3DTest, LightingPerChannel)
{
    // For "facing up" the level 0x10000 adds 64 to the diffuse 128, so red is 200 * 192 >> 8 =
    // 150, and the highlight of 64 makes it 214, 0xD6. Facing down, 64 is taken away instead,
    // leaving 200 * 64 >> 8 = 50, 0x32, and there is no highlight.
    struct Case {
        const char *what;
        std::vector<int32> levels; // the vertices' ny
        int32 diffuse, diffuseShift;
        uint8 specular[3];
        uint32 expected;
    } cases[] = {
        { "unlit level", { 0, 0, 0 }, 128, 8, { 16, 16, 16 }, 0x643219 },
        { "facing up", { 0x10000, 0x10000, 0x10000 }, 128, 8, { 16, 16, 16 }, 0xD68B65 },
        { "facing down: no specular", { -0x10000, -0x10000, -0x10000 }, 128, 8, { 16, 16, 16 }, 0x32190C },
        { "held at 255", { 0x10000, 0x10000, 0x10000 }, 255, 7, { 16, 16, 16 }, 0xFFFFBC },
        { "specular shifts per channel, 40 as far as 31", { 0x10000, 0x10000, 0x10000 }, 0, 8, { 14, 16, 40 }, 0xFF590C },
        // (-1025 - 1024 - 1024) / 3 is -1024 (toward zero), so the level adds -1, not -2.
        { "mean truncates toward zero", { -1025, -1024, -1024 }, 2, 0, { 0, 0, 0 }, 0xC86432 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint16 scene = SceneWith(S3D_SCREEN_LIT_SOLID_COLOUR);
        SetDiffuseColor(scene, (uint8)c.diffuse, (uint8)c.diffuse, (uint8)c.diffuse);
        SetDiffuseIntensity(scene, (uint8)c.diffuseShift, (uint8)c.diffuseShift, (uint8)c.diffuseShift);
        SetSpecularIntensity(scene, c.specular[0], c.specular[1], c.specular[2]);
        // The corners project to (29, 16), (61, 16) and (45, 48), so the centre pixel read below
        // is well inside. The first vertex alone carries a colour because a solid lit face uses
        // that one with the mean of the levels.
        PutFace(scene, { SV(-0x1000, 0x1000, 0x10000, c.levels[0], 0xC86432), SV(0x1000, 0x1000, 0x10000, c.levels[1]),
                         SV(0, -0x1000, 0x10000, c.levels[2]) });
        Fill(0);
        Draw3DScene(scene);
        // The screen holds 16-bit colour, so the expected value is packed the same way before
        // comparing.
        EXPECT_EQ(Px(45, 32), PackRGB565(c.expected));
    }
}

// Ink effect and alpha come from the entity that is running when the scene is drawn, not from the
// scene or the model.
TEST_F(Scene3DTest, FacesTakeTheRunningEntitysInkAndAlpha)
{
    const Scene3DVertex quad[4] = { SV(10 << 8, 10 << 8, 0, 0, 0x80C040), SV(40 << 8, 10 << 8, 0), SV(40 << 8, 40 << 8, 0),
                                    SV(10 << 8, 40 << 8, 0) };
    Vector2 corners[4] = { { 10 << 16, 10 << 16 }, { 40 << 16, 10 << 16 }, { 40 << 16, 40 << 16 }, { 10 << 16, 40 << 16 } };
    Entity entity = {};
    struct Case {
        bool entity;
        uint8 ink;
        int32 alpha;
    } cases[] = { { false, 0, 0 }, { true, INK_ADD, 0x80 }, { true, INK_ALPHA, 0x40 }, { true, INK_ALPHA, 0 }, { true, INK_BLEND, 0 } };
    for (const Case &c : cases) {
        entity.inkEffect  = c.ink;
        entity.alpha      = c.alpha;
        sceneInfo.entity  = c.entity ? &entity : nullptr;
        uint16 scene = SceneWith(S3D_WORLD_SOLID_COLOUR);
        PutFace(scene, { quad[0], quad[1], quad[2], quad[3] });
        // A grey background rather than black, so that inks which mix with what is already there
        // give a different result from plain drawing.
        Fill(0x39E7);
        Draw3DScene(scene);
        std::vector<uint16> drawn = Snapshot();
        Fill(0x39E7);
        DrawFace(corners, 4, 0x80, 0xC0, 0x40, c.entity ? c.alpha : 0xFF, c.entity ? (int32)c.ink : (int32)INK_NONE);
        EXPECT_TRUE(drawn == Snapshot()) << "ink " << (int)c.ink << " alpha " << c.alpha;
        // Guards against two untouched pictures passing as equal. Alpha 0 leaves the background
        // alone with INK_ALPHA, whereas INK_BLEND does not use it and still draws.
        EXPECT_EQ(drawn[20 * TEST_PITCH + 20] == 0x39E7, c.ink == INK_ALPHA && c.alpha == 0);
    }
}

// Counts, limits, shifts and coordinates that mods or game logic bent stay inside the buffers and
// inside defined arithmetic (the sanitizer build checks both).
TEST_F(Scene3DTest, BentScenesStayInsideTheirBuffers)
{
    // The buffers are made for 16 entries, and that stays their real size whatever is written into
    // the fields later.
    uint16 scene = SceneWith(S3D_SCREEN_LIT_BLENDED, 16);
    Scene3D &s = scene3DList[scene];

    // A face count past the vertices in use ends the walk: the first face is drawn, the second not.
    PutFace(scene, { SV(-0x1000, 0x1000, 0x10000, 0, 0xFFFFFF), SV(0x1000, 0x1000, 0x10000, 0, 0xFFFFFF), SV(0, -0x1000, 0x10000, 0, 0xFFFFFF) });
    PutFace(scene, { SV(0, 0, 0x10000) });
    // Four vertices are in use and the second face starts at the fourth, so 200 runs far past
    // them.
    s.faceVertCounts[1] = 200;
    SetDiffuseColor(scene, 0xFF, 0xFF, 0xFF);
    Draw3DScene(scene);
    EXPECT_NE(Px(45, 32), 0);
    // The second face did not get a key: its vertex has z 0x10000, so a depth of 0 means that the
    // walk stopped before it.
    EXPECT_EQ(s.faceBuffer[1].depth, 0);

    // Counts and limits above the buffers, odd shifts.
    s.vertexCount = 60000;
    s.faceCount   = 60000;
    // Raising the limit along with the counts means that the field cannot be relied on to bound
    // the walk.
    s.vertLimit   = 60000;
    // Shifting a 32-bit number by less than 0 or more than 31 is undefined, so these values have
    // to be brought into range before use.
    s.projectionX = 40;
    s.projectionY = -3;
    s.diffuseIntensity[0] = -7;
    s.specularIntensity[1] = 1000;
    // Fills the 16 real entries with sizes 0 to 5, which includes an empty face and one larger
    // than a quad.
    for (int32 f = 0; f < 16; ++f) s.faceVertCounts[f] = (uint8)(f % 6);
    for (uint8 mode = 0; mode < 12; ++mode) {
        s.drawMode = mode;
        Draw3DScene(scene);
    }
    Matrix world = Identity();
    ASSERT_EQ(Load("Cube.mdl", Cube()), 0);
    AddModelToScene(0, scene, 0, &world, nullptr, 0);
    // The count already equals the bent limit of 60000, so the cube's 24 vertices do not fit and
    // nothing is written.
    EXPECT_EQ(s.vertexCount, 60000);
    Prepare3DScene(scene);
    EXPECT_EQ(s.vertexCount, 0);

    // Coordinates at the ends of 32 bits in every mode, with the screen far off.
    screens[0].position = { INT32_MAX / 2, INT32_MIN / 2 };
    // The real limit is put back so that preparing the scene and adding the six vertices of a pass
    // match the buffers again.
    s.vertLimit = 16;
    for (uint8 mode = 0; mode < 12; ++mode) {
        Prepare3DScene(scene);
        s.drawMode = mode;
        // In screen modes the INT32_MIN depth drops this face. In world modes its positions are
        // used directly, where subtracting the far-off screen position would overflow plain 32-bit
        // arithmetic.
        PutFace(scene, { SV(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0xFFFFFF), SV(INT32_MIN, INT32_MAX, 0x100, INT32_MAX),
                         SV(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN), SV(0, 0, INT32_MAX, INT32_MAX) });
        // Both vertices have z 0x100, the nearest that screen modes still draw, so this edge does
        // get projected with its coordinates at the ends of the range.
        PutFace(scene, { SV(INT32_MIN, INT32_MIN, 0x100, INT32_MIN), SV(INT32_MAX, INT32_MIN, 0x100, INT32_MIN) });
        Draw3DScene(scene);
    }
}
