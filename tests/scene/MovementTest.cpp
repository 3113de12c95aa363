#include <cstring>
#include <gtest/gtest.h>

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "scene/Collision.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"

#include <cmath>
#include <vector>

using namespace Zelk;

namespace
{

const int32 px = 0x10000;
const uint16 SOLID = 0x3000; // top and sides on plane A

enum LevelTile : uint16 {
    L_FLAT     = 1,
    L_SLOPE    = 2, // '/' rising to the right at 45 degrees
    L_STEEP    = 3, // flat mask with a right-wall angle, for landing on a steep surface
    L_LOOP     = 16, // 16 tiles of a concave quarter circle
};

void SetMask(uint16 index, const uint8 floor[16], const uint8 lWall[16], const uint8 rWall[16], const uint8 roof[16],
             TileInfo info)
{
    CollisionMask &m = collisionMasks[0][index];
    memcpy(m.floorMasks, floor, 16);
    memcpy(m.lWallMasks, lWall, 16);
    memcpy(m.rWallMasks, rWall, 16);
    memcpy(m.roofMasks, roof, 16);
    tileInfo[0][index] = info;
}

// A 32x16-tile level (512x256 px) built in memory.
class MovementTest : public ::testing::Test
{
protected:
    ZelkTest::SavedGlobals saved;
    uint16 layout[32 * 16];
    Hitbox outer = { -10, -20, 10, 20 };
    Hitbox inner = { -8, -20, 8, 20 };

    void SetUp() override
    {
        saved.Save(collisionMasks, tileInfo, tileLayers, collisionEntity, randSeed);
        CalculateTrigAngles();
        SetupCollisionConfig(14, 8, 14, 0x20, 0x20, 0x20);

        uint8 f[16], l[16], r[16], c[16];
        memset(f, 0, 16), memset(l, 0, 16), memset(r, 15, 16), memset(c, 15, 16);
        SetMask(L_FLAT, f, l, r, c, { 0x00, 0xC0, 0x40, 0x80, 0 });
        SetMask(L_STEEP, f, l, r, c, { 0x40, 0xC0, 0x40, 0x80, 0 });
        for (int32 i = 0; i < 16; ++i) f[i] = (uint8)(15 - i), l[i] = (uint8)(15 - i);
        SetMask(L_SLOPE, f, l, r, c, { 0xE0, 0xE0, 0x40, 0x80, 0 });
        BuildLoop();

        memset(tileLayers, 0, sizeof(tileLayers));
        for (uint16 &cell : layout) cell = 0xFFFF;
        TileLayer &layer  = tileLayers[0];
        layer.layout      = layout;
        layer.xsize       = 32;
        layer.ysize       = 16;
        layer.widthShift  = 5;
        layer.heightShift = 4;
    }

    void TearDown() override { saved.Restore(); }

    void Set(int32 col, int32 row, uint16 tile) { layout[col + (row << 5)] = tile; }
    void Floor(int32 fromCol, int32 toCol, int32 row)
    {
        for (int32 c = fromCol; c <= toCol; ++c)
            for (int32 r = row; r < 16; ++r) Set(c, r, L_FLAT | SOLID);
    }

    // A quarter circle of radius 64 px, 4x4 tiles: its floor rises from the bottom-left corner to a
    // vertical face at the right. Tile (i, j) of the block is L_LOOP + i + 4 j.
    static void BuildLoop()
    {
        const double R = 64.0;
        for (int32 j = 0; j < 4; ++j) {
            for (int32 i = 0; i < 4; ++i) {
                uint8 f[16], l[16], r[16], c[16];
                for (int32 k = 0; k < 16; ++k) {
                    // Floor of column x (0..63 from the left): the circle centred at (0, 0) of the block
                    // top-left, solid outside it.
                    double x  = i * 16 + k + 0.5;
                    double fy = std::sqrt(std::max(0.0, R * R - x * x)); // y where the solid starts
                    int32 row = (int32)std::ceil(fy) - j * 16;
                    f[k]      = row < 0 ? 0 : (row > 15 ? 0xFF : (uint8)row);
                    double y  = j * 16 + k + 0.5;
                    double lx = std::sqrt(std::max(0.0, R * R - y * y));
                    int32 col = (int32)std::ceil(lx) - i * 16;
                    l[k]      = col < 0 ? 0 : (col > 15 ? 0xFF : (uint8)col);
                    r[k]      = l[k] == 0xFF ? 0xFF : 15;
                    c[k]      = f[k] == 0xFF ? 0xFF : 15;
                }
                // The surface angle at the tile's centre direction: 0 at the bottom, 0xC0 at the face.
                double cx = i * 16 + 8, cy = j * 16 + 8;
                double t  = std::atan2(cx, cy); // 0 at the bottom, pi/2 at the right
                uint8 a   = (uint8)((256 - (int32)std::lround(t / (2 * M_PI) * 256)) & 0xFF);
                SetMask(L_LOOP + i + 4 * j, f, l, r, c, { a, a, 0x40, 0x80, 0 });
            }
        }
    }

    Entity Grounded(int32 x, int32 y, int32 groundVel, uint8 angle = 0)
    {
        Entity e{};
        e.position        = { x * px, y * px };
        e.groundVel       = groundVel;
        e.angle           = angle;
        e.onGround        = true;
        e.tileCollisions  = TILECOLLISION_DOWN;
        e.collisionLayers = 1;
        return e;
    }

    Entity Airborne(int32 x, int32 y, int32 vx, int32 vy)
    {
        Entity e      = Grounded(x, y, 0);
        e.onGround    = false;
        e.velocity    = { vx, vy };
        return e;
    }
};

TEST_F(MovementTest, FlatRunStepsAndTolerance)
{
    Floor(0, 31, 10); // surface at y 160; the entity stands at 140
    struct {
        int32 groundVel, tolerance;
    } cases[] = { { 0x50000, 8 }, { 0x60000, 14 }, { 0x90000, 14 }, { -0x90000, 14 }, { 0, 8 } };
    for (auto &c : cases) {
        Entity e = Grounded(200, 140, c.groundVel);
        ProcessObjectMovement(&e, &outer, &inner);
        EXPECT_EQ(collisionTolerance, c.tolerance);
        EXPECT_EQ(e.position.x, 200 * px + c.groundVel); // 0x90000: two 4 px steps and one of 1 px
        EXPECT_EQ(e.position.y, 140 * px);
        EXPECT_EQ(e.velocity.x, c.groundVel);
        EXPECT_EQ(e.velocity.y, 0);
        EXPECT_TRUE(e.onGround);
        EXPECT_EQ(e.angle, 0);
        EXPECT_EQ(e.collisionMode, CMODE_FLOOR);
    }
    // Null arguments change nothing; no tile collisions just adds the velocity.
    Entity e = Grounded(200, 140, 0x90000);
    ProcessObjectMovement(&e, nullptr, &inner);
    ProcessObjectMovement(nullptr, &outer, &inner);
    EXPECT_EQ(e.position.x, 200 * px);
    e.tileCollisions = TILECOLLISION_NONE;
    e.velocity       = { INT32_MAX, 3 };
    ProcessObjectMovement(&e, &outer, &inner);
    EXPECT_EQ(e.position.y, 140 * px + 3);
}

TEST_F(MovementTest, RunsUpASlope)
{
    // Flat to column 9, then a 45-degree rise: surface y = 319 - x for x in 160..239.
    Floor(0, 9, 10);
    for (int32 c = 10; c < 15; ++c) {
        Set(c, 19 - c, L_SLOPE | SOLID);
        Floor(c, c, 20 - c);
    }
    auto surface = [](int32 x) { return 319 - x; };

    Entity e = Grounded(184, surface(184 + 8) - 20, 0x40000, 0xE0);
    ProcessObjectMovement(&e, &outer, &inner);
    int32 dx = cos256LookupTable[0xE0] << 10; // one whole 4 px step along the slope
    EXPECT_EQ(e.position.x, 184 * px + dx);
    // The right sensor is the highest and wins; the entity stands its outer box above it.
    EXPECT_EQ(e.position.y, (surface((e.position.x >> 16) + 8) - 20) * px);
    EXPECT_EQ(e.angle, 0xE0);
    EXPECT_EQ(e.collisionMode, CMODE_FLOOR);
    EXPECT_TRUE(e.onGround);
    EXPECT_EQ(e.velocity.x, (0x40000 * cos256LookupTable[0xE0]) >> 8);
    EXPECT_EQ(e.velocity.y, (0x40000 * sin256LookupTable[0xE0]) >> 8);

    // From the flat, the slope is met and followed without leaving the ground.
    e = Grounded(120, 140, 0x30000);
    for (int32 frame = 0; frame < 30; ++frame) {
        ProcessObjectMovement(&e, &outer, &inner);
        ASSERT_TRUE(e.onGround) << frame;
        int32 x = e.position.x >> 16;
        // The feet never sink below the ground under the entity's centre.
        int32 ground = x < 160 ? 160 : surface(x);
        ASSERT_LE((e.position.y >> 16) + 20, ground) << frame;
    }
    EXPECT_EQ(e.angle, 0xE0);
    EXPECT_LT(e.position.y, 140 * px);
}

TEST_F(MovementTest, RunsOffALedge)
{
    Floor(0, 9, 10); // ends at x 160
    Entity e = Grounded(150, 140, 0x40000);
    for (int32 frame = 1; frame <= 4; ++frame) {
        ProcessObjectMovement(&e, &outer, &inner);
        ASSERT_TRUE(e.onGround) << frame; // the left sensor still holds on
    }
    EXPECT_EQ(e.position.x, 166 * px);
    ProcessObjectMovement(&e, &outer, &inner); // all three sensors past the edge
    EXPECT_FALSE(e.onGround);
    EXPECT_EQ(e.position.x, 170 * px);
    EXPECT_EQ(e.position.y, 140 * px);
    EXPECT_EQ(e.velocity.x, 0x40000);
    EXPECT_EQ(e.velocity.y, 0);
    EXPECT_EQ(e.groundVel, 0x40000);
    EXPECT_EQ(e.collisionMode, CMODE_FLOOR);
    EXPECT_EQ(e.angle, 0);
}

TEST_F(MovementTest, StopsAtAWall)
{
    Floor(0, 31, 10);
    for (int32 r = 4; r < 10; ++r) Set(12, r, L_FLAT | SOLID); // face at x 192
    Entity e = Grounded(150, 140, 0x60000);
    for (int32 frame = 0; frame < 12; ++frame) ProcessObjectMovement(&e, &outer, &inner);
    EXPECT_EQ(e.position.x, 182 * px); // face - O.right
    EXPECT_EQ(e.position.y, 140 * px);
    EXPECT_EQ(e.groundVel, 0);
    EXPECT_EQ(e.velocity.x, 0);
    EXPECT_TRUE(e.onGround);
}

TEST_F(MovementTest, FastEntitiesDoNotPassAOneTileWall)
{
    Floor(0, 31, 10);
    for (int32 r = 0; r < 10; ++r) Set(12, r, L_FLAT | SOLID); // 16 px thick, x 192-207
    const int32 speeds[] = { 0x100000, 0x180000, 0x17FFFF, 0x0C0000 };
    for (int32 speed : speeds) {
        for (int32 start = 140; start <= 182; start += 3) {
            Entity ground = Grounded(start, 140, speed);
            Entity air    = Airborne(start, 100, speed, 0);
            for (int32 frame = 0; frame < 6; ++frame) {
                ProcessObjectMovement(&ground, &outer, &inner);
                ProcessObjectMovement(&air, &outer, &inner);
                air.velocity.x = speed; // keep pushing
            }
            EXPECT_LE(ground.position.x, 182 * px) << speed << " from " << start;
            EXPECT_LE(air.position.x, 182 * px) << speed << " from " << start;
        }
    }
}

TEST_F(MovementTest, HitsACeilingAndLands)
{
    Floor(0, 31, 10);
    for (int32 c = 0; c < 32; ++c) Set(c, 4, L_FLAT | SOLID); // ceiling bottom at y 79
    Entity e = Airborne(100, 110, 0, -0x60000);
    ProcessObjectMovement(&e, &outer, &inner);
    EXPECT_EQ(e.position.y, 104 * px);
    ProcessObjectMovement(&e, &outer, &inner);
    EXPECT_EQ(e.position.y, 100 * px); // ceiling + 1 - O.top
    EXPECT_EQ(e.velocity.y, 0);
    EXPECT_FALSE(e.onGround);

    // Falling at 6 px per frame: feet at 120 + 20 reach the floor at 160 in the fourth frame.
    e = Airborne(100, 120, 0x20000, 0x60000);
    for (int32 frame = 0; frame < 3; ++frame) ProcessObjectMovement(&e, &outer, &inner);
    EXPECT_FALSE(e.onGround);
    EXPECT_EQ(e.position.y, 138 * px);
    ProcessObjectMovement(&e, &outer, &inner);
    EXPECT_TRUE(e.onGround);
    EXPECT_EQ(e.position.y, 140 * px);
    EXPECT_EQ(e.position.x, 108 * px);
    EXPECT_EQ(e.groundVel, 0x20000);
    EXPECT_EQ(e.velocity.x, 0x20000);
    EXPECT_EQ(e.velocity.y, 0);
    EXPECT_EQ(e.angle, 0);
}

TEST_F(MovementTest, LandingOnASteepSurfaceSwitchesToTheWall)
{
    Floor(0, 31, 10);
    for (int32 c = 5; c <= 7; ++c) Set(c, 10, L_STEEP | SOLID); // under both floor probes
    Entity e = Airborne(104, 136, 0, 0x80000); // feet at 156, 4 px above
    ProcessObjectMovement(&e, &outer, &inner);
    EXPECT_TRUE(e.onGround);
    EXPECT_EQ(e.collisionMode, CMODE_RWALL);
    EXPECT_EQ(e.position.x, 108 * px); // moved 4 px right
    EXPECT_EQ(e.position.y, 140 * px);
    EXPECT_EQ(e.angle, 0x40);
    EXPECT_EQ(e.groundVel, 0x80000);
    EXPECT_EQ(e.velocity.x, 0);
    EXPECT_EQ(e.velocity.y, 0x80000); // along the wall angle: cos 0, sin 1
}

TEST_F(MovementTest, QuarterLoopTakesTheEntityOntoTheWall)
{
    // Flat to x 192, the loop block in columns 12-15 rows 6-9, a solid face above it.
    Floor(0, 11, 10);
    Floor(12, 15, 10);
    for (int32 j = 0; j < 4; ++j)
        for (int32 i = 0; i < 4; ++i) Set(12 + i, 6 + j, (uint16)((L_LOOP + i + 4 * j) | SOLID));
    for (int32 r = 0; r < 6; ++r) Set(16, r, L_FLAT | SOLID);
    for (int32 r = 6; r < 16; ++r) Set(16, r, L_FLAT | SOLID);

    Entity e     = Grounded(150, 140, 0x60000);
    bool wallSeen = false;
    int32 lastY  = e.position.y;
    for (int32 frame = 0; frame < 30 && !wallSeen; ++frame) {
        ProcessObjectMovement(&e, &outer, &inner);
        ASSERT_TRUE(e.onGround) << frame;
        ASSERT_LE(e.position.y, lastY) << frame; // only ever climbs
        lastY = e.position.y;
        ASSERT_LE(e.position.x, 256 * px) << frame; // never inside the face
        wallSeen = e.collisionMode == CMODE_LWALL;
    }
    EXPECT_TRUE(wallSeen);
    EXPECT_GE(e.angle, 0xA0);
    EXPECT_LE(e.angle, 0xDD);
    EXPECT_LT(e.position.y, 140 * px);
}

TEST_F(MovementTest, OutOfRangeInputsStayInBounds)
{
    Floor(0, 31, 10);
    const int32 extremes[] = { INT32_MIN, INT32_MAX, 0 };
    for (int32 v : extremes) {
        for (int32 p : extremes) {
            Entity e          = Grounded(0, 0, v, 0);
            e.position        = { p, p };
            e.angle           = 0x7FFFFF3C;
            e.collisionMode   = 9;
            e.collisionLayers = 0xFF;
            ProcessObjectMovement(&e, &outer, &inner);
            EXPECT_LT(e.angle, 0x100);
            Entity a = Airborne(0, 0, v, v);
            a.position = { p, p };
            ProcessObjectMovement(&a, &outer, &inner);
            a.tileCollisions = TILECOLLISION_UP;
            ProcessObjectMovement(&a, &outer, &inner);
        }
    }
}

TEST_F(MovementTest, UpwardGravityLandsOnTheRoof)
{
    for (int32 c = 0; c < 32; ++c) Set(c, 4, L_FLAT | SOLID); // roof bottom at 79
    Entity e         = Airborne(100, 104, 0x10000, -0x40000);
    e.tileCollisions = TILECOLLISION_UP;
    e.collisionMode  = CMODE_ROOF;
    e.angle          = 0x80;
    ProcessObjectMovement(&e, &outer, &inner); // head probe from 83 to 79
    EXPECT_TRUE(e.onGround);
    EXPECT_EQ(e.position.y, 100 * px);
    EXPECT_EQ(e.angle, 0x80);
    EXPECT_EQ(e.groundVel, -0x10000); // on the roof, moving right is negative ground speed
    // Running along the roof keeps it there.
    ProcessObjectMovement(&e, &outer, &inner);
    EXPECT_TRUE(e.onGround);
    EXPECT_EQ(e.position.y, 100 * px);
    EXPECT_EQ(e.collisionMode, CMODE_ROOF);
}

TEST_F(MovementTest, LandingAngleDecidesModeShiftAndGroundSpeed)
{
    const uint16 L_ANGLED = 5;
    uint8 f[16], l[16], r[16], c[16];
    memset(f, 0, 16), memset(l, 0, 16), memset(r, 15, 16), memset(c, 15, 16);
    struct {
        bool up; // gravity
        uint8 angle;
        int32 vx, vy;
        uint8 mode;
        int32 shift; // pixels added to x by the mode change
        int32 groundVel;
    } cases[] = {
        { false, 0x00, 0x20000, 0x80000, CMODE_FLOOR, 0, 0x20000 },
        { false, 0xF8, -0x20000, 0x80000, CMODE_FLOOR, 0, -0x20000 },
        { false, 0x10, 0x10000, 0x80000, CMODE_FLOOR, 0, 0x40000 },  // half the fall beats vx
        { false, 0x10, 0x50000, 0x80000, CMODE_FLOOR, 0, 0x50000 },
        { false, 0x20, 0, 0x80000, CMODE_FLOOR, 0, 0x80000 },
        { false, 0x40, 0, 0x80000, CMODE_RWALL, 4, 0x80000 },
        { false, 0x70, 0x10000, 0x80000, CMODE_FLOOR, 0, 0x80000 },
        { false, 0x90, 0x10000, 0x80000, CMODE_FLOOR, 0, -0x80000 },
        { false, 0xC0, 0x10000, 0x80000, CMODE_LWALL, -4, -0x80000 },
        { false, 0xE8, 0x10000, 0x80000, CMODE_FLOOR, 0, -0x40000 },
        { false, 0x20, 0, 0x1F0000, CMODE_FLOOR, 0, 0x180000 }, // clamped to 24 px
        { true, 0x80, 0x30000, -0x80000, CMODE_ROOF, 0, -0x30000 },
        { true, 0x10, 0x30000, -0x80000, CMODE_ROOF, 0, 0x30000 },
        { true, 0x40, 0x30000, -0x80000, CMODE_RWALL, 4, 0x30000 },
        { true, 0xC0, 0x30000, -0x80000, CMODE_LWALL, -4, -0x80000 },
        { true, 0x78, 0x30000, -0x80000, CMODE_ROOF, 0, 0x40000 },
        { true, 0x98, 0x30000, -0x80000, CMODE_ROOF, 0, -0x40000 },
        { true, 0xF0, 0x30000, -0x80000, CMODE_ROOF, 0, -0x80000 },
    };
    for (auto &k : cases) {
        SetMask(L_ANGLED, f, l, r, c, { k.angle, 0xC0, 0x40, k.angle, 0 });
        for (uint16 &cell : layout) cell = 0xFFFF;
        for (int32 col = 0; col < 32; ++col) Set(col, k.up ? 4 : 10, L_ANGLED | SOLID);
        // Down: feet 4 px above the floor at 160. Up: head probe 4 px below the roof at 79.
        Entity e = Airborne(200, k.up ? 104 : 136, k.vx, k.vy);
        if (k.up) {
            e.tileCollisions = TILECOLLISION_UP;
            e.collisionMode  = CMODE_ROOF;
        }
        ProcessObjectMovement(&e, &outer, &inner);
        SCOPED_TRACE(::testing::Message() << (k.up ? "up " : "down ") << std::hex << (int)k.angle);
        EXPECT_TRUE(e.onGround);
        EXPECT_EQ(e.angle, k.angle);
        EXPECT_EQ(e.collisionMode, k.mode);
        EXPECT_EQ(e.position.x, 200 * px + k.vx + k.shift * px);
        EXPECT_EQ(e.position.y, (k.up ? 100 : 140) * px);
        EXPECT_EQ(e.groundVel, k.groundVel);
    }
}

} // namespace
