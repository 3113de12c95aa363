#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/LegacyDrawFixture.hpp"

#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstring>
#include <random>

using namespace Zelk;
using namespace ZelkTest;

namespace Zelk::Legacy
{
static bool operator==(const Matrix &a, const Matrix &b) { return !memcmp(&a, &b, sizeof(Matrix)); }

static std::ostream &operator<<(std::ostream &out, const Matrix &m)
{
    for (const auto &row : m.values) out << "[" << row[0] << " " << row[1] << " " << row[2] << " " << row[3] << "]";
    return out;
}
} // namespace Zelk::Legacy

namespace
{

using Legacy::Matrix;

Matrix Of(std::initializer_list<std::initializer_list<int32>> rows)
{
    Matrix m{};
    int32 i = 0;
    for (auto row : rows) {
        int32 j = 0;
        for (int32 v : row) m.values[i][j++] = v;
        ++i;
    }
    return m;
}


// Both generations' scene buffers and functions, picked by a flag.
struct Gen {
    bool v4;
    Legacy::Vertex *vertices;
    Legacy::Vertex *transformed;
    Legacy::Face *faces;
    Legacy::SortList *drawList;
    void (*transform)();
    void (*sort)();
    void (*draw)(int32);
};
const Gen generations[2] = {
    { false, Legacy::v3::state.scene3D.vertexBuffer, Legacy::v3::state.scene3D.vertexBufferT, Legacy::v3::state.scene3D.faceBuffer,
      Legacy::v3::state.scene3D.drawList3D, Legacy::v3::TransformVertexBuffer,
      Legacy::v3::Sort3DDrawList, Legacy::v3::Draw3DScene },
    { true, Legacy::v4::state.scene3D.vertexBuffer, Legacy::v4::state.scene3D.vertexBufferT, Legacy::v4::state.scene3D.faceBuffer,
      Legacy::v4::state.scene3D.drawList3D, Legacy::v4::TransformVertexBuffer,
      Legacy::v4::Sort3DDrawList, Legacy::v4::Draw3DScene },
};

class Legacy3D : public LegacyDraw
{
protected:
    void SetUp() override
    {
        LegacyDraw::SetUp();
        Legacy::SetIdentityMatrix(&Legacy::matWorld);
        Legacy::SetIdentityMatrix(&Legacy::matView);
        Legacy::vertexCount = Legacy::faceCount = 0;
        Legacy::v4::state.scene3D.fogColor    = 0;
        Legacy::v4::state.scene3D.fogStrength = 0;
    }
    void TearDown() override
    {
        Legacy::vertexCount = Legacy::faceCount = 0;
        for (const Gen &g : generations) {
            memset(g.vertices, 0, sizeof(Legacy::Vertex) * LEGACY_VERTEX_COUNT);
            memset(g.transformed, 0, sizeof(Legacy::Vertex) * LEGACY_VERTEX_COUNT);
            memset(g.faces, 0, sizeof(Legacy::Face) * LEGACY_FACE_COUNT);
        }
        LegacyDraw::TearDown();
    }

    // A square face of four vertices from `first` at depth z, corners (x0, y0) - (x1, y1) in model
    // units, u and v its sheet corners.
    static void Square(const Gen &g, int32 face, int32 first, int32 x0, int32 y0, int32 x1, int32 y1, int32 z, int32 flag, uint32 colour)
    {
        g.vertices[first + 0] = { x0, y0, z, 0, 0 };
        g.vertices[first + 1] = { x1, y0, z, 7, 0 };
        g.vertices[first + 2] = { x1, y1, z, 7, 7 };
        g.vertices[first + 3] = { x0, y1, z, 0, 7 };
        g.faces[face] = { first, first + 1, first + 2, first + 3, (int32)colour, flag };
    }
    static void Run(const Gen &g, int32 sheet = 0)
    {
        g.transform();
        g.sort();
        g.draw(sheet);
    }
};

} // namespace

TEST_F(Legacy3D, MatrixBuilders)
{
    Matrix m, n;
    for (auto rotateX : { Legacy::v3::MatrixRotateX, Legacy::v4::MatrixRotateX }) {
        rotateX(&m, 128);
        EXPECT_EQ(m, Of({ { 256, 0, 0, 0 }, { 0, 0, 256, 0 }, { 0, -256, 0, 0 }, { 0, 0, 0, 256 } }));
    }
    // A negative angle: v3 turns as far as its magnitude, v4 takes it modulo 512.
    Legacy::v3::MatrixRotateX(&m, -128);
    Legacy::v3::MatrixRotateX(&n, 128);
    EXPECT_EQ(m, n);
    Legacy::v4::MatrixRotateX(&m, -128);
    Legacy::v4::MatrixRotateX(&n, 384);
    EXPECT_EQ(m, n);
    Legacy::v4::MatrixRotateY(&m, 128);
    EXPECT_EQ(m, Of({ { 0, 0, 256, 0 }, { 0, 256, 0, 0 }, { -256, 0, 0, 0 }, { 0, 0, 0, 256 } }));

    for (int32 a : { 0, 37, 128, 300, 511 }) {
        Legacy::v3::MatrixRotateZ(&m, a);
        Legacy::v3::MatrixRotateXYZ(&n, 0, 0, a);
        EXPECT_EQ(m, n) << a;
        Legacy::v4::MatrixRotateZ(&m, a);
        Legacy::v4::MatrixRotateXYZ(&n, 0, 0, (int16)a);
        EXPECT_EQ(m, n) << a;
    }

    Legacy::MatrixTranslateXYZ(&m, 10, 20, 30);
    Legacy::MatrixTranslateXYZ(&n, 1, -2, 3);
    Legacy::MatrixMultiply(&m, &n);
    EXPECT_EQ(m, Of({ { 256, 0, 0, 0 }, { 0, 256, 0, 0 }, { 0, 0, 256, 0 }, { 11, 18, 33, 256 } }));
    // m x m with m the same matrix: its square.
    m = Of({ { 512, 256, 0, 0 }, { 0, 256, 0, 0 }, { 0, 0, 128, 0 }, { 0, 0, 0, 256 } });
    Legacy::MatrixMultiply(&m, &m);
    EXPECT_EQ(m, Of({ { 1024, 768, 0, 0 }, { 0, 256, 0, 0 }, { 0, 0, 64, 0 }, { 0, 0, 0, 256 } }));

    Legacy::MatrixScaleXYZ(&m, 512, 512, 512);
    Legacy::v4::MatrixInverse(&m);
    EXPECT_EQ(m, Of({ { 128, 0, 0, 0 }, { 0, 128, 0, 0 }, { 0, 0, 128, 0 }, { 0, 0, 0, 256 } }));
    Legacy::MatrixTranslateXYZ(&m, 256, -512, 0);
    Legacy::v4::MatrixInverse(&m);
    EXPECT_EQ(m, Of({ { 256, 0, 0, 0 }, { 0, 256, 0, 0 }, { 0, 0, 256, 0 }, { -256, 512, 0, 256 } }));
    m = Matrix{};
    Legacy::v4::MatrixInverse(&m);
    EXPECT_EQ(m, Matrix{});
}

TEST_F(Legacy3D, Transforms)
{
    for (const Gen &g : generations) {
        SCOPED_TRACE(g.v4);
        for (int32 i = 0; i < 6; ++i) {
            g.vertices[i]    = { i, -i, 3 * i, 100 + i, 200 + i };
            g.transformed[i] = { 0, 0, 0, 7, 8 };
        }
        Legacy::vertexCount = 6;
        g.transform();
        for (int32 i = 0; i < 6; ++i) {
            EXPECT_EQ(g.transformed[i].x, i);
            EXPECT_EQ(g.transformed[i].z, 3 * i);
            EXPECT_EQ(g.transformed[i].u, 7);
            EXPECT_EQ(g.transformed[i].v, 8);
        }
        // matFinal = world x view: scaled by 2, then moved by (5, 0, 0).
        Legacy::MatrixScaleXYZ(&Legacy::matWorld, 512, 512, 512);
        Legacy::MatrixTranslateXYZ(&Legacy::matView, 5, 0, 0);
        g.transform();
        EXPECT_EQ(g.transformed[3].x, 11);
        EXPECT_EQ(g.transformed[3].z, 18);
        Legacy::SetIdentityMatrix(&Legacy::matWorld);
        Legacy::SetIdentityMatrix(&Legacy::matView);
        Legacy::vertexCount = 1 << 30; // held at the buffer's end
        g.transform();
        Legacy::vertexCount = 0;
    }

    // In place by a matrix: v3 transforms vertex 5 for (5, 5), v4 nothing.
    Matrix move;
    Legacy::MatrixTranslateXYZ(&move, 1000, 0, 0);
    Legacy::v3::TransformVerticies(&move, 5, 5);
    Legacy::v4::TransformVertices(&move, 5, 5);
    EXPECT_EQ(Legacy::v3::state.scene3D.vertexBuffer[5].x, 1005);
    EXPECT_EQ(Legacy::v4::state.scene3D.vertexBuffer[5].x, 5);
    Legacy::v3::TransformVerticies(&move, 2, 4);
    Legacy::v4::TransformVertices(&move, 2, 4);
    EXPECT_EQ(Legacy::v3::state.scene3D.vertexBuffer[3].x, 1003);
    EXPECT_EQ(Legacy::v3::state.scene3D.vertexBuffer[4].x, 4);
    EXPECT_EQ(Legacy::v4::state.scene3D.vertexBuffer[2].x, 1002);
    Legacy::v3::TransformVerticies(&move, 4, 2);
    Legacy::v3::TransformVerticies(&move, LEGACY_VERTEX_COUNT - 1, INT32_MAX);
    Legacy::v4::TransformVertices(&move, -100, 0);
    EXPECT_EQ(Legacy::v3::state.scene3D.vertexBuffer[4].x, 4);
    EXPECT_EQ(Legacy::v4::state.scene3D.vertexBuffer[0].x, 0);
}

// Ranges whose ends lie at the edges of int32: v3's one-vertex range of start == end must not step
// past INT32_MAX, and every range is held to the buffer.
TEST_F(Legacy3D, TransformRangesAtTheEdgesOfInt32)
{
    struct Case {
        int32 start, end;
        int32 v3First, v3Last; // the vertices v3 moves, first to last - 1
        int32 v4First, v4Last;
    };
    const int32 top = LEGACY_VERTEX_COUNT - 1;
    const Case cases[] = {
        { INT32_MAX, INT32_MAX, 0, 0, 0, 0 },
        { INT32_MIN, INT32_MIN, 0, 0, 0, 0 },
        { top, top, top, top + 1, 0, 0 },
        { INT32_MIN, 2, 0, 2, 0, 2 },
        { top - 1, INT32_MAX, top - 1, top + 1, top - 1, top + 1 },
        { INT32_MAX, INT32_MIN, 0, 0, 0, 0 },
    };
    Matrix move;
    Legacy::MatrixTranslateXYZ(&move, 1000, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
        for (const Gen &g : generations) memset(g.vertices, 0, sizeof(Legacy::Vertex) * LEGACY_VERTEX_COUNT);
        Legacy::v3::TransformVerticies(&move, c.start, c.end);
        Legacy::v4::TransformVertices(&move, c.start, c.end);
        for (int32 v : { 0, 1, 2, top - 1, top }) {
            EXPECT_EQ(Legacy::v3::state.scene3D.vertexBuffer[v].x, v >= c.v3First && v < c.v3Last ? 1000 : 0) << "v3 vertex " << v;
            EXPECT_EQ(Legacy::v4::state.scene3D.vertexBuffer[v].x, v >= c.v4First && v < c.v4Last ? 1000 : 0) << "v4 vertex " << v;
        }
    }
}

TEST_F(Legacy3D, SortIsFarthestFirstAndKeepsFaceOrderOnEqualDepths)
{
    std::mt19937 random(7);
    for (const Gen &g : generations) {
        SCOPED_TRACE(g.v4);
        for (int32 v = 0; v < LEGACY_VERTEX_COUNT; ++v) g.transformed[v].z = (int32)(random() % 64) * 64;
        for (int32 f = 0; f < LEGACY_FACE_COUNT; ++f) {
            const int32 base = (int32)(random() % (LEGACY_VERTEX_COUNT - 4));
            g.faces[f] = { base, base + 1, base + 2, base + 3, 0, 99 };
        }
        g.faces[10].d = 1 << 20; // a corner past the buffer counts as depth 0
        g.transformed[g.faces[10].a].z = g.transformed[g.faces[10].b].z = g.transformed[g.faces[10].c].z = 400;
        Legacy::faceCount = LEGACY_FACE_COUNT;
        g.sort();

        // Against the exchange of neighbours, nearer first one after another.
        std::vector<Legacy::SortList> expected(LEGACY_FACE_COUNT);
        for (int32 f = 0; f < LEGACY_FACE_COUNT; ++f) {
            const Legacy::Face &face = g.faces[f];
            auto z = [&](int32 v) { return v < LEGACY_VERTEX_COUNT ? g.transformed[v].z : 0; };
            expected[f] = { f, (z(face.a) + z(face.b) + z(face.c) + z(face.d)) >> 2 };
        }
        for (int32 i = 0; i < LEGACY_FACE_COUNT - 1; ++i)
            for (int32 j = LEGACY_FACE_COUNT - 1; j > i; --j)
                if (expected[j - 1].depth < expected[j].depth)
                    std::swap(expected[j - 1], expected[j]);
        for (int32 i = 0; i < LEGACY_FACE_COUNT; ++i) {
            ASSERT_EQ(g.drawList[i].faceID, expected[i].faceID) << i;
            ASSERT_EQ(g.drawList[i].depth, expected[i].depth) << i;
        }
        EXPECT_EQ(std::find_if(expected.begin(), expected.end(), [](auto e) { return e.faceID == 10; })->depth, 300);
        Legacy::faceCount = -3;
        g.sort();
        g.draw(0);
    }
}

TEST_F(Legacy3D, FlatAndTexturedFacesByFlag)
{
    NumberedSheet();
    for (const Gen &g : generations) {
        SCOPED_TRACE(g.v4);
        // Flag 2: projected; a 40 x 40 square at depth 512 reaches 136 x 20 / 512 = 5 columns and
        // 160 x 20 / 512 = 6 lines from the centre (30, 120): columns 25-35, lines 114-125.
        Fill(kBackground);
        Square(g, 0, 0, -20, -20, 20, 20, 512, 2, 0x7FFFFFFF);
        Legacy::vertexCount = 4, Legacy::faceCount = 1;
        Run(g);
        EXPECT_NE(Px(30, 120), kBackground);
        EXPECT_NE(Px(25, 114), kBackground);
        EXPECT_EQ(Px(24, 120), kBackground);
        EXPECT_EQ(Changed(), 11 * 12);

        // A corner at depth 256 is too near for v3, not for v4.
        Fill(kBackground);
        g.vertices[2].z = 256;
        Run(g);
        EXPECT_EQ(Changed() > 0, g.v4);

        // Flag 0: textured, projected, u and v from the source vertices.
        Fill(kBackground);
        Square(g, 0, 0, -20, -20, 20, 20, 512, 0, 0);
        Run(g);
        EXPECT_EQ(Px(25, 114), Colour(0, Numbered(0, 7)));
        // u steps (7 << 16) / 10 a pixel, truncated: the right end falls just short of column 7.
        EXPECT_EQ(Px(35, 114), Colour(0, Numbered(6, 7)));

        // Flags 1 and 3: x and y as they are; v3 reads the source, v4 the transformed vertices.
        Legacy::MatrixTranslateXYZ(&Legacy::matView, 5, 0, 0);
        Fill(kBackground);
        Square(g, 0, 0, 10, 10, 20, 20, 0, 3, 0x7FFFFFFF);
        Run(g);
        EXPECT_NE(Px(g.v4 ? 25 : 20, 15), kBackground);
        EXPECT_EQ(Px(g.v4 ? 14 : 21, 15), kBackground);
        Fill(kBackground);
        Square(g, 0, 0, 10, 10, 20, 20, 0, 1, 0);
        Run(g);
        EXPECT_EQ(Px(g.v4 ? 15 : 10, 10), Colour(0, Numbered(0, 0)));
        Legacy::SetIdentityMatrix(&Legacy::matView);
        // v4 needs every corner at or beyond depth 0 for them.
        g.vertices[1].z = -1;
        Fill(kBackground);
        Run(g);
        EXPECT_EQ(Changed() > 0, !g.v4);

        // Flags the generation does not know draw nothing: 4-7 in v3, 8 in both.
        for (int32 flag : { 4, 5, 6, 7, 8, -1 }) {
            if (g.v4 && flag >= 4 && flag <= 7)
                continue;
            Fill(kBackground);
            Square(g, 0, 0, -20, -20, 20, 20, 512, flag, 0x7FFFFFFF);
            g.vertices[1].u = 0;
            Run(g);
            EXPECT_EQ(Changed(), 0) << flag;
        }
    }
}

TEST_F(Legacy3D, FoggedFaceTakesItsShadeFromItsDepth)
{
    const Gen &g = generations[1];
    Legacy::v4::state.scene3D.fogColor    = 0x000000;
    Legacy::v4::state.scene3D.fogStrength = 100;
    struct Case {
        int32 z;
        uint16 channel; // each channel of a white face over the black fog
    };
    // Fog (depth - 0x8000) >> 8, from 0 up to fogStrength: alpha 255 - fog.
    const Case cases[] = {
        { 0x4000, Legacy::blendLookupTable[255][31] },
        { 0x8000, Legacy::blendLookupTable[255][31] },
        { 0x8000 + 40 * 256, Legacy::blendLookupTable[215][31] },
        { 0x8000 + 100 * 256, Legacy::blendLookupTable[155][31] },
        { 0x7FFF0000, Legacy::blendLookupTable[155][31] },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.z);
        Fill(kBackground);
        Square(g, 0, 0, -c.z / 8, -c.z / 8, c.z / 8, c.z / 8, c.z, 4, 0xFFFFFFFF);
        Legacy::vertexCount = 4, Legacy::faceCount = 1;
        Run(g);
        EXPECT_EQ(Px(30, 120), (uint16)((c.channel << 11) | (c.channel << 6) | c.channel));
    }
}

TEST_F(Legacy3D, BillboardsAndSceneSprites)
{
    NumberedSheet();
    const Gen &g = generations[1];
    // Flag 5: a rectangle facing the screen around vertex 0 projected, half size (4, 4) at depth 136
    // (columns 26-34, lines 116-123), showing the sheet around (4, 4) with half size 4.
    g.vertices[0] = { 0, 0, 136, 4, 4 };
    g.vertices[1] = { 0, 0, 0, 4, 4 };
    g.vertices[2] = { 0, 0, 0, 4, 4 };
    g.faces[0] = { 0, 1, 2, 0, 0, 5 };
    Legacy::vertexCount = 3, Legacy::faceCount = 1;
    Run(g);
    EXPECT_EQ(Px(26, 116), Colour(0, Numbered(0, 0)));
    EXPECT_EQ(Px(25, 116), kBackground);
    EXPECT_EQ(Px(33, 119), Colour(0, Numbered(7, 3)));
    g.vertices[0].z = 0;
    Fill(kBackground);
    Run(g);
    EXPECT_EQ(Changed(), 0);

    // Flag 7: script frame 2 of object type 3, scaled by 512: the plain frame at the projected point.
    Legacy::v4::state.scriptStore.objectScriptList[3].frameListOffset = 100;
    Legacy::v4::state.scriptStore.objectScriptList[3].spriteSheetID   = 0;
    Legacy::scriptFrames[102] = { 1, 2, 5, 4, -2, -1, 0, 0 };
    g.vertices[0] = { 0, 0, 136, 3, 0 };  // type 3, scaled
    g.vertices[1] = { 0, 0, 0, 2, 0 };    // frame 2, direction 0
    g.vertices[2] = { 0, 0, 0, 512, 0 };  // scale
    g.faces[0].flag = 7;
    const std::vector<uint16> sprite = Drawn([&] { Run(g); });
    EXPECT_EQ(Diff(sprite, Drawn([] { Legacy::DrawSprite(28, 119, 5, 4, 1, 2, 0); })), 0);
    EXPECT_GT(CountNot(kBackground), 0);
    // A pivot at the end of int32 turns the other way without overflowing: the frame lies off the frame.
    Legacy::scriptFrames[102] = { 1, 2, 5, 4, INT32_MIN, INT32_MIN, 0, 0 };
    for (int32 how : { 0, 1, 2 }) {
        g.vertices[0].v = how;
        Fill(kBackground);
        Run(g);
        EXPECT_EQ(Changed(), 0) << how;
    }
    g.vertices[0].v = 0;
    Legacy::scriptFrames[102] = { 1, 2, 5, 4, -2, -1, 0, 0 };
    // A type or a frame past their tables draws nothing.
    for (auto bad : { std::pair<int32, int32>{ 256, 2 }, { -1, 2 }, { 3, 5000 }, { 3, -200 } }) {
        g.vertices[0].u = bad.first;
        g.vertices[1].u = bad.second;
        Fill(kBackground);
        Run(g);
        EXPECT_EQ(Changed(), 0);
    }
    Legacy::scriptFrames[102] = {};
}

TEST_F(Legacy3D, BadFacesAndCountsStayInsideTheBuffers)
{
    for (const Gen &g : generations) {
        Square(g, 0, 0, -20, -20, 20, 20, 512, 2, 0x7FFFFFFF);
        g.faces[1] = { 0, 1, LEGACY_VERTEX_COUNT, -1, 0x7FFFFFFF, 2 };
        g.faces[2] = { 0, 1, 2, 3, 0x7FFFFFFF, 0 };
        g.vertices[0].z = 1; // projects far off the frame
        g.vertices[1] = { INT32_MAX, INT32_MIN, 1, INT32_MAX, INT32_MIN };
        Legacy::vertexCount = 4, Legacy::faceCount = 3;
        g.transform();
        g.sort();
        g.drawList[0].faceID = LEGACY_FACE_COUNT;
        g.drawList[1].faceID = -7;
        g.draw(0);
        g.draw(LEGACY_SURFACE_COUNT + 3);
        Legacy::faceCount = 1 << 20;
        g.draw(0);
        Legacy::faceCount = 0;
    }
    Changed();
}
