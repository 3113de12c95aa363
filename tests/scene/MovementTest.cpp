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

// Standing on a wall or a roof with no speed: the ground sensors meet the surface 3 px away, the
// entity stands its outer box from it, and the surface's angle gives the mode at each threshold.
TEST_F(MovementTest, WallAndRoofModesFollowTheSurfaceAngle)
{
    const uint16 L_ANGLED = 5;
    uint8 f[16], l[16], r[16], c[16];
    memset(f, 0, 16), memset(l, 0, 16), memset(r, 15, 16), memset(c, 15, 16);
    struct {
        uint8 mode, angle, newMode;
    } cases[] = {
        { CMODE_LWALL, 0xC0, CMODE_LWALL }, { CMODE_LWALL, 0xE2, CMODE_LWALL }, { CMODE_LWALL, 0xE3, CMODE_FLOOR },
        { CMODE_LWALL, 0x9E, CMODE_LWALL }, { CMODE_LWALL, 0x9D, CMODE_ROOF },  { CMODE_ROOF, 0x80, CMODE_ROOF },
        { CMODE_ROOF, 0xA2, CMODE_ROOF },   { CMODE_ROOF, 0xA3, CMODE_LWALL },  { CMODE_ROOF, 0x5E, CMODE_ROOF },
        { CMODE_ROOF, 0x5D, CMODE_RWALL },  { CMODE_RWALL, 0x40, CMODE_RWALL }, { CMODE_RWALL, 0x1E, CMODE_RWALL },
        { CMODE_RWALL, 0x1D, CMODE_FLOOR }, { CMODE_RWALL, 0x62, CMODE_RWALL }, { CMODE_RWALL, 0x63, CMODE_ROOF },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << (int)k.mode << " angle " << std::hex << (int)k.angle);
        for (uint16 &cell : layout) cell = 0xFFFF;
        Entity e      = Grounded(0, 0, 0, k.angle);
        e.collisionMode = k.mode;
        int32 x = 0, y = 0;
        switch (k.mode) {
            case CMODE_LWALL: // a left face at x 192: the sensors at x + 20 look right onto it
                SetMask(L_ANGLED, f, l, r, c, { 0x00, k.angle, 0x40, 0x80, 0 });
                for (int32 row = 0; row < 16; ++row) Set(12, row, L_ANGLED | SOLID);
                e.position = { 169 * px, 100 * px };
                x = 192 - 20, y = 100;
                break;
            case CMODE_ROOF: // a roof whose lowest row is y 79: the sensors at y - 21 look up onto it
                SetMask(L_ANGLED, f, l, r, c, { 0x00, 0xC0, 0x40, k.angle, 0 });
                for (int32 col = 0; col < 32; ++col) Set(col, 4, L_ANGLED | SOLID);
                e.position = { 200 * px, 103 * px };
                x = 200, y = 79 + 21;
                break;
            default: // a right face at x 95: the sensors at x - 21 look left onto it
                SetMask(L_ANGLED, f, l, r, c, { 0x00, 0xC0, k.angle, 0x80, 0 });
                for (int32 row = 0; row < 16; ++row) Set(5, row, L_ANGLED | SOLID);
                e.position = { 119 * px, 100 * px };
                x = 95 + 21, y = 100;
                break;
        }
        ProcessObjectMovement(&e, &outer, &inner);
        EXPECT_TRUE(e.onGround);
        EXPECT_EQ(e.collisionMode, k.newMode);
        EXPECT_EQ(e.angle, k.angle);
        EXPECT_EQ(e.position.x, x * px);
        EXPECT_EQ(e.position.y, y * px);
        EXPECT_EQ(e.velocity.x, 0);
        EXPECT_EQ(e.velocity.y, 0);
    }
}

// A shaft between a right face at x 95 and a left face at x 192, floored at y 160 and roofed at
// y 63. An entity running along either wall at 6 px a frame goes straight up or down the wall and
// stops where its wall sensor meets the floor or the roof: the sensor's side of the box touches it.
TEST_F(MovementTest, RunsAlongTheWallsOfAShaftToItsFloorAndRoof)
{
    for (int32 row = 0; row < 16; ++row) {
        Set(5, row, L_FLAT | SOLID);
        Set(12, row, L_FLAT | SOLID);
    }
    Floor(6, 11, 10);
    for (int32 col = 6; col < 12; ++col) Set(col, 3, L_FLAT | SOLID);
    struct {
        const char *what;
        uint8 mode, angle;
        int32 x, y, groundVel;
        int32 wallX; // the entity's x on the wall: its outer box's bottom (and 1 px on the right face) from it
        std::vector<int32> ys;
    } cases[] = {
        // Right face: the sensor ahead sits 10 px below (moving down) or 11 px above (moving up).
        { "right wall, down to the floor", CMODE_RWALL, 0x40, 119, 140, 0x60000, 95 + 20 + 1, { 146, 160 - 10 } },
        { "right wall, up to the roof", CMODE_RWALL, 0x40, 119, 88, -0x60000, 95 + 20 + 1, { 82, 76, 63 + 11 } },
        // Left face: up is ahead, 11 px above; down is behind, 10 px below.
        { "left wall, up to the roof", CMODE_LWALL, 0xC0, 169, 88, 0x60000, 192 - 20, { 82, 76, 63 + 11 } },
        { "left wall, down to the floor", CMODE_LWALL, 0xC0, 169, 140, -0x60000, 192 - 20, { 146, 160 - 10 } },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        Entity e        = Grounded(k.x, k.y, k.groundVel, k.angle);
        e.collisionMode = k.mode;
        for (size_t frame = 0; frame < k.ys.size(); ++frame) {
            const bool last = frame + 1 == k.ys.size();
            ProcessObjectMovement(&e, &outer, &inner);
            ASSERT_TRUE(e.onGround) << frame;
            EXPECT_EQ(e.position.x, k.wallX * px) << frame;
            EXPECT_EQ(e.position.y, k.ys[frame] * px) << frame;
            EXPECT_EQ(e.groundVel, last ? 0 : k.groundVel) << frame;
            EXPECT_EQ(e.velocity.x, 0) << frame;
            // Along the wall: all of the ground speed goes into y (sin 0x40 = 1, sin 0xC0 = -1).
            EXPECT_EQ(e.velocity.y, last ? 0 : (k.mode == CMODE_RWALL ? k.groundVel : -k.groundVel)) << frame;
            EXPECT_EQ(e.collisionMode, k.mode) << frame;
            EXPECT_EQ(e.angle, k.angle) << frame;
        }
    }
}

// Upward gravity on a roof (y 79) running at 4 px a frame into a wall. Where the wall sensor meets
// the wall, the trailing ground sensor is put 2 px from it; a lip of roof 4 px lower there (y 83)
// is what it finds, so the entity drops to that lip as it stops beside the wall.
TEST_F(MovementTest, RoofGripMeetsAWall)
{
    const uint16 L_LIP = 6;
    struct {
        const char *what;
        int32 groundVel, x;
        bool roof;
        int32 frames, endX, endY;
        bool onGround;
    } cases[] = {
        // Moving left (0x80: cos -1) to a right face at x 95: x = face + O.right.
        { "moving left", 0x40000, 130, true, 6, 95 + 10, 83 + 21, true },
        // Moving right to a left face at x 192: x = face + O.left - 1.
        { "moving right", -0x40000, 162, true, 5, 192 - 10 - 1, 83 + 21, true },
        // No roof at all: the entity leaves the ground beside the face, x = face - O.left + 1.
        { "leaving the roof", 0x40000, 108, false, 1, 95 + 10 + 1, 100, false },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        for (uint16 &cell : layout) cell = 0xFFFF;
        const bool wallLeft = k.groundVel > 0;
        const int32 wallCol = wallLeft ? 5 : 12, lipCol = wallLeft ? 6 : 11;
        for (int32 row = k.roof ? 4 : 5; row < 16; ++row) Set(wallCol, row, L_FLAT | SOLID);
        if (k.roof) {
            for (int32 col = 0; col < 32; ++col)
                if (col != wallCol)
                    Set(col, 4, L_FLAT | SOLID);
            // The lip: roof at the tile's row 3 in the three pixel columns next to the wall.
            uint8 none[16], lip[16];
            memset(none, 0xFF, 16), memset(lip, 0xFF, 16);
            for (int32 i = 0; i < 3; ++i) lip[wallLeft ? i : 15 - i] = 3;
            SetMask(L_LIP, none, none, none, lip, { 0x00, 0xC0, 0x40, 0x80, 0 });
            Set(lipCol, 5, L_LIP | SOLID);
        }
        Entity e         = Grounded(k.x, 100, k.groundVel, 0x80);
        e.tileCollisions = TILECOLLISION_UP;
        e.collisionMode  = CMODE_ROOF;
        for (int32 frame = 1; frame <= k.frames; ++frame) {
            ProcessObjectMovement(&e, &outer, &inner);
            if (frame < k.frames) { // under the plain roof, 4 px along it
                ASSERT_EQ(e.position.x, (k.x + (wallLeft ? -4 : 4) * frame) * px) << frame;
                ASSERT_EQ(e.position.y, 100 * px) << frame;
            }
        }
        EXPECT_EQ(e.position.x, k.endX * px);
        EXPECT_EQ(e.position.y, k.endY * px);
        EXPECT_EQ(e.onGround, k.onGround);
        EXPECT_EQ(e.collisionMode, CMODE_ROOF);
        EXPECT_EQ(e.angle, 0x80);
        if (k.onGround) {
            EXPECT_EQ(e.groundVel, 0);
            EXPECT_EQ(e.velocity.x, 0);
        }
        else {
            // Off the ground the speed along the roof becomes the air speed: -groundVel in x.
            EXPECT_EQ(e.velocity.x, -k.groundVel);
            EXPECT_EQ(e.velocity.y, 0);
            EXPECT_EQ(e.groundVel, -k.groundVel);
        }
    }
}

// Rising into a ceiling steep enough to be a wall (or, under upward gravity, falling onto such a
// floor) catches the slope: the entity grips it in a wall mode, 4 px towards the wall and 2 px up,
// with the vertical speed (halved at the edge angles) as its ground speed.
TEST_F(MovementTest, RisingIntoASteepCeilingGripsIt)
{
    const uint16 L_ANGLED = 5;
    uint8 f[16], l[16], r[16], c[16];
    memset(f, 0, 16), memset(l, 0, 16), memset(r, 15, 16), memset(c, 15, 16);
    struct {
        bool up; // gravity
        uint8 angle;
        int32 vx, vy;
        bool grips;
        uint8 mode;
        int32 shift, groundVel;
    } cases[] = {
        { false, 0x40, 0x10000, -0x40000, true, CMODE_RWALL, 4, -0x40000 },
        { false, 0x61, 0x10000, -0x40000, true, CMODE_RWALL, 4, -0x20000 },
        { false, 0x62, 0x10000, -0x40000, false, 0, 0, 0 },
        { false, 0x40, 0x50000, -0x40000, false, 0, 0, 0 }, // more sideways than up: no grip
        { false, 0xC0, -0x10000, -0x40000, true, CMODE_LWALL, -4, 0x40000 },
        { false, 0x9F, -0x10000, -0x40000, true, CMODE_LWALL, -4, 0x20000 },
        { false, 0x9E, -0x10000, -0x40000, false, 0, 0, 0 },
        { false, 0xC1, -0x10000, -0x40000, false, 0, 0, 0 },
        { true, 0x30, 0x10000, 0x80000, true, CMODE_RWALL, 4, 0x40000 },
        { true, 0x41, 0x10000, 0x80000, false, 0, 0, 0 },
        { true, 0xD0, 0x10000, 0x80000, true, CMODE_LWALL, -4, -0x80000 },
        { true, 0xE1, 0x10000, 0x80000, true, CMODE_LWALL, -4, -0x40000 },
        { true, 0xE3, 0x10000, 0x80000, false, 0, 0, 0 },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(::testing::Message() << (k.up ? "up " : "down ") << std::hex << (int)k.angle << " vx " << k.vx);
        SetMask(L_ANGLED, f, l, r, c, { k.angle, 0xC0, 0x40, k.angle, 0 });
        for (uint16 &cell : layout) cell = 0xFFFF;
        for (int32 col = 0; col < 32; ++col) Set(col, k.up ? 10 : 4, L_ANGLED | SOLID);
        // Down: the head probe 4 px below the ceiling's last row (79). Up: the feet 4 px above y 160.
        Entity e = Airborne(200, k.up ? 136 : 104, k.vx, k.vy);
        if (k.up) {
            e.tileCollisions = TILECOLLISION_UP;
            e.collisionMode  = CMODE_ROOF;
        }
        ProcessObjectMovement(&e, &outer, &inner);
        const int32 met = k.up ? 140 : 100; // the entity's y against the surface
        EXPECT_EQ(e.onGround, k.grips);
        if (k.grips) {
            EXPECT_EQ(e.collisionMode, k.mode);
            EXPECT_EQ(e.angle, k.angle);
            EXPECT_EQ(e.position.x, 200 * px + k.vx + k.shift * px);
            EXPECT_EQ(e.position.y, (met - 2) * px);
            EXPECT_EQ(e.groundVel, k.groundVel);
            EXPECT_EQ(e.velocity.x, (k.groundVel * cos256LookupTable[k.angle]) >> 8);
            EXPECT_EQ(e.velocity.y, (k.groundVel * sin256LookupTable[k.angle]) >> 8);
        }
        else {
            EXPECT_EQ(e.position.x, 200 * px + k.vx);
            EXPECT_EQ(e.position.y, met * px);
            EXPECT_EQ(e.velocity.y, 0);
            EXPECT_EQ(e.groundVel, k.vx);
            EXPECT_EQ(e.angle, 0);
        }
    }
}

// A wall met in the air stops the horizontal motion with the box beside the face, and the floor and
// roof probes go on from beside it: the side towards the wall 2 px from the face, the other side
// from the entity's new x.
TEST_F(MovementTest, AirborneWallHitsStopBesideTheFace)
{
    for (int32 row = 0; row < 16; ++row) {
        Set(5, row, L_FLAT | SOLID);  // right face at x 95
        Set(12, row, L_FLAT | SOLID); // left face at x 192
    }
    struct {
        const char *what;
        int32 x, vx;
        int32 endX, leftProbeX, rightProbeX;
    } cases[] = {
        { "to the right", 180, 0x80000, 192 - 10, 192 - 10 - 10 + 1, 192 - 2 },
        { "to the left", 108, -0x80000, 95 + 10 + 1, 95 + 2, 95 + 10 + 1 + 10 - 2 },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        Entity e = Airborne(k.x, 100, k.vx, 0x20000); // two sub-steps of 4 px across and 1 px down
        ProcessObjectMovement(&e, &outer, &inner);
        EXPECT_FALSE(e.onGround);
        EXPECT_EQ(e.position.x, k.endX * px);
        EXPECT_EQ(e.position.y, 102 * px);
        EXPECT_EQ(e.velocity.x, 0);
        EXPECT_EQ(e.groundVel, 0);
        EXPECT_EQ(e.velocity.y, 0x20000);
        EXPECT_EQ(sensors[2].position.x, k.leftProbeX * px);
        EXPECT_EQ(sensors[3].position.x, k.rightProbeX * px);
        EXPECT_EQ(sensors[4].position.x, k.leftProbeX * px);
        EXPECT_EQ(sensors[5].position.x, k.rightProbeX * px);
    }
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
