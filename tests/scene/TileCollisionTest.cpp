/*
 * Builds a small tile layer from hand-made collision masks and checks where the tile probes put a
 * sensor or an entity. The fixture saves the shared collision globals, fills masks, layer 0 and
 * the entity, and restores the globals afterwards. Tests then vary one cell's tile and solidity
 * bits, the entity's plane, gravity or layer mask, or the tolerances, and call a probe that reads
 * them through those globals. Expected values come from tile origin plus mask value, so a changed
 * mask in the fixture also changes expected numbers in the tests.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/Types.hpp"
#include "scene/Collision.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"

#include <vector>

using namespace Zelk;

namespace
{

// One whole pixel in 16.16 fixed point. Positions of sensors and entities are in this unit, while
// masks, layer offsets and the case tables use whole pixels.
const int32 px = 0x10000;

// Hand-made tiles; the flipped variants sit at +1024 (x) and +2048 (y) as the tile loader keeps them.
enum FixtureTile : uint16 {
    T_FLAT  = 1, // solid block
    T_SLOPE = 2, // '/' rising to the right; +1024 is '\'
    T_WALL  = 3, // right half solid; +1024 is the left half
    T_CEIL  = 4, // top half solid; +2048 is the bottom half
};
// The flip bits are part of the tile index: 0x400 is 1024 and 0x800 is 2048, so OR-ing one onto a
// tile number selects its flipped copy in the mask tables.
const uint16 XFLIP = 0x400;
const uint16 YFLIP = 0x800;

// Floor and roof masks are indexed by column and hold a y offset inside the tile; wall masks are
// indexed by row and hold an x offset. 0xFF marks a column or row with no surface. Both planes get
// the same shape, so a result that differs between planes must come from the solidity bits in the
// cell.
void SetTile(uint16 index, const uint8 floor[16], const uint8 lWall[16], const uint8 rWall[16], const uint8 roof[16],
             TileInfo info)
{
    for (int32 plane = 0; plane < CPATH_COUNT; ++plane) {
        CollisionMask &m = collisionMasks[plane][index];
        memcpy(m.floorMasks, floor, 16);
        memcpy(m.lWallMasks, lWall, 16);
        memcpy(m.rWallMasks, rWall, 16);
        memcpy(m.roofMasks, roof, 16);
        tileInfo[plane][index] = info;
    }
}

void BuildTiles()
{
    uint8 f[16], l[16], r[16], c[16];
    auto fill = [](uint8 *a, uint8 v) { memset(a, v, 16); };

    // A full block has its top and left surfaces at offset 0 and its bottom and right surfaces at
    // 15, the last solid pixel. At cell (2, 2) that gives 32 for floor and left face, 47 for roof
    // and right face.
    fill(f, 0), fill(l, 0), fill(r, 15), fill(c, 15);
    // The angles go in the order floor, left wall, right wall, roof, which is the order the probe
    // cases expect them back in.
    SetTile(T_FLAT, f, l, r, c, { 0x00, 0xC0, 0x40, 0x80, 0 });

    // Column i of '/' starts being solid at 15 - i, and row i does too. A sensor at x = 40 is in
    // column 40 - 32 = 8, so its floor is at 32 + 7 = 39. Floor and left face are the same incline
    // and share the angle 0xE0.
    for (int32 i = 0; i < 16; ++i) f[i] = (uint8)(15 - i), l[i] = (uint8)(15 - i);
    fill(r, 15), fill(c, 15);
    SetTile(T_SLOPE, f, l, r, c, { 0xE0, 0xE0, 0x40, 0x80, 0 });
    // The mirror image: column 8 now has its surface at 8, so the same sensor lands on 40. The
    // incline is now met from above or from the right, which is why floor and right wall share
    // 0x20 and the left side becomes a plain edge at 0.
    for (int32 i = 0; i < 16; ++i) f[i] = (uint8)i, r[i] = (uint8)i;
    fill(l, 0);
    SetTile(T_SLOPE | XFLIP, f, l, r, c, { 0x20, 0xC0, 0x20, 0x80, 0 });

    // Columns 0-7 are empty, so both their floor and roof entries must be 0xFF. An entry of 0
    // there would read as a floor at the very top of the tile.
    for (int32 i = 0; i < 16; ++i) f[i] = i >= 8 ? 0 : 0xFF, c[i] = i >= 8 ? 15 : 0xFF;
    fill(l, 8), fill(r, 15);
    SetTile(T_WALL, f, l, r, c, { 0x00, 0xC0, 0x40, 0x80, 0 });
    for (int32 i = 0; i < 16; ++i) f[i] = i < 8 ? 0 : 0xFF, c[i] = i < 8 ? 15 : 0xFF;
    fill(l, 0), fill(r, 7);
    SetTile(T_WALL | XFLIP, f, l, r, c, { 0x00, 0xC0, 0x40, 0x80, 0 });

    // The same idea turned by a quarter: here the empty half is rows 8-15, so the wall masks carry
    // the 0xFF entries and the floor and roof masks stay uniform.
    for (int32 i = 0; i < 16; ++i) l[i] = i < 8 ? 0 : 0xFF, r[i] = i < 8 ? 15 : 0xFF;
    fill(f, 0), fill(c, 7);
    SetTile(T_CEIL, f, l, r, c, { 0x00, 0xC0, 0x40, 0x80, 0 });
    for (int32 i = 0; i < 16; ++i) l[i] = i >= 8 ? 0 : 0xFF, r[i] = i >= 8 ? 15 : 0xFF;
    fill(f, 8), fill(c, 15);
    SetTile(T_CEIL | YFLIP, f, l, r, c, { 0x00, 0xC0, 0x40, 0x80, 0 });
}

// One 8x8-tile layer; the tile under test sits in cell (2, 2): pixels 32-47 both ways.
class TileCollisionTest : public ::testing::Test
{
protected:
    // Holds the globals as they were before the test. The layer table and collisionEntity point
    // into this fixture while a test runs, so they must be put back before the fixture goes away.
    ZelkTest::SavedGlobals saved;
    uint16 layout[64];
    Entity entity{};

    void SetUp() override
    {
        // Has to come before the first write below, or the restore would bring back test data
        // instead of the earlier state.
        saved.Save(collisionMasks, tileInfo, tileLayers, collisionEntity, collisionTolerance, collisionMinimumDistance,
                   lowCollisionTolerance, highCollisionTolerance, floorAngleTolerance, wallAngleTolerance, roofAngleTolerance);

        // Leaves the other layers without size or layout, so that only layer 0 can produce a hit
        // unless a test sets up another one.
        memset(tileLayers, 0, sizeof(tileLayers));
        BuildTiles();
        // 0xFFFF means an empty cell. It is checked as a whole value: its solidity bits are all
        // set, yet a probe over it must find nothing.
        for (uint16 &cell : layout) cell = 0xFFFF;
        TileLayer &layer  = tileLayers[0];
        layer.layout      = layout;
        layer.xsize       = 8;
        layer.ysize       = 8;
        // Rows are addressed as x + (y << widthShift), so the shift must give at least xsize
        // cells: 1 << 3 = 8.
        layer.widthShift  = 3;
        layer.heightShift = 3;

        entity.tileCollisions  = TILECOLLISION_DOWN;
        // A bit mask of layers, with bit 0 for layer 0.
        entity.collisionLayers = 1;
        entity.collisionPlane  = 0;
        collisionEntity        = &entity;
        collisionTolerance     = 14;
        // The first argument is the snap distance in whole pixels, stored as fixed point in
        // collisionMinimumDistance. collisionTolerance, the reach of the ground search, is set
        // separately above.
        SetupCollisionConfig(14, 8, 14, 0x20, 0x20, 0x20);
    }

    void TearDown() override { saved.Restore(); }

    // Writes index 2 + 2 * 8 = 18. The value carries the tile number, the flip bits and the
    // solidity bits together.
    void Place(uint16 cell) { layout[2 + (2 << 3)] = cell; }

    // Takes whole pixels. The product must fit in int32, so the usable range is -32768 to 32767.
    static CollisionSensor Sensor(int32 x, int32 y, uint8 angle)
    {
        CollisionSensor s{};
        s.position = { x * px, y * px };
        s.angle    = angle;
        return s;
    }
};

// The values index probeFns, so both lists must keep the same order. The first four search for a
// surface and can pull a sensor onto it from outside; the last four only push out a sensor that is
// already inside the tile.
enum Probe { P_FINDFLOOR, P_FINDLWALL, P_FINDROOF, P_FINDRWALL, P_FLOOR, P_LWALL, P_ROOF, P_RWALL };
void (*const probeFns[])(CollisionSensor *) = { FindFloorPosition, FindLWallPosition, FindRoofPosition, FindRWallPosition,
                                                FloorCollision,    LWallCollision,    RoofCollision,    RWallCollision };

struct ProbeCase {
    const char *name;
    uint16 cell; // tile with flips and solidity
    Probe probe;
    uint8 plane;
    int32 gravity;
    int32 x, y; // sensor, whole pixels
    uint8 angle;
    bool hit;
    // On a miss this equals the starting coordinate, since a probe that finds nothing must not
    // move the sensor.
    int32 expect; // the coordinate the probe moves (x for walls, y otherwise), whole pixels
    uint8 expectAngle;
};

// Each plane has two solidity bits, top then sides: 0x1000 and 0x2000 for plane A, 0x4000 and
// 0x8000 for plane B.
const uint16 ALL_A = 0x3000, ALL_B = 0xC000;

// With gravity 1 the top bit makes a floor and the sides bit a roof; with gravity 2 the two swap.
// The wall search accepts a top-only tile, while the wall push-out needs the sides bit. Expected
// coordinates are 32 plus the mask entry: "wall left face" is 32 + 8 = 40.
const ProbeCase probeCases[] = {
    // Ground search onto each shape and its flipped copy.
    { "flat floor", T_FLAT | ALL_A, P_FINDFLOOR, 0, 1, 40, 30, 0x00, true, 32, 0x00 },
    { "slope floor", T_SLOPE | ALL_A, P_FINDFLOOR, 0, 1, 40, 30, 0x00, true, 39, 0xE0 },
    { "slope floor x-flipped", T_SLOPE | XFLIP | ALL_A, P_FINDFLOOR, 0, 1, 40, 30, 0x00, true, 40, 0x20 },
    { "wall floor over the empty half", T_WALL | ALL_A, P_FINDFLOOR, 0, 1, 36, 30, 0x00, false, 30, 0x00 },
    { "wall floor over the solid half", T_WALL | ALL_A, P_FINDFLOOR, 0, 1, 44, 30, 0x00, true, 32, 0x00 },
    { "wall x-flipped floor", T_WALL | XFLIP | ALL_A, P_FINDFLOOR, 0, 1, 36, 30, 0x00, true, 32, 0x00 },
    { "ceiling y-flipped floor", T_CEIL | YFLIP | ALL_A, P_FINDFLOOR, 0, 1, 40, 30, 0x00, true, 40, 0x00 },
    { "flat roof", T_FLAT | ALL_A, P_FINDROOF, 0, 1, 40, 50, 0x80, true, 47, 0x80 },
    { "ceiling roof", T_CEIL | ALL_A, P_FINDROOF, 0, 1, 40, 50, 0x80, true, 39, 0x80 },
    { "ceiling y-flipped roof", T_CEIL | YFLIP | ALL_A, P_FINDROOF, 0, 1, 40, 50, 0x80, true, 47, 0x80 },
    { "flat left face", T_FLAT | ALL_A, P_FINDLWALL, 0, 1, 30, 40, 0xC0, true, 32, 0xC0 },
    { "wall left face", T_WALL | ALL_A, P_FINDLWALL, 0, 1, 30, 40, 0xC0, true, 40, 0xC0 },
    { "wall x-flipped left face", T_WALL | XFLIP | ALL_A, P_FINDLWALL, 0, 1, 30, 40, 0xC0, true, 32, 0xC0 },
    { "slope left face", T_SLOPE | ALL_A, P_FINDLWALL, 0, 1, 30, 40, 0xC0, true, 39, 0xE0 },
    { "ceiling left face misses the empty rows", T_CEIL | ALL_A, P_FINDLWALL, 0, 1, 30, 44, 0xC0, false, 30, 0xC0 },
    { "flat right face", T_FLAT | ALL_A, P_FINDRWALL, 0, 1, 50, 40, 0x40, true, 47, 0x40 },
    { "wall x-flipped right face", T_WALL | XFLIP | ALL_A, P_FINDRWALL, 0, 1, 50, 40, 0x40, true, 39, 0x40 },
    { "slope x-flipped right face", T_SLOPE | XFLIP | ALL_A, P_FINDRWALL, 0, 1, 50, 40, 0x40, true, 40, 0x20 },
    // Penetration checks put a sensor that went in back onto the surface.
    { "floor 4 px inside", T_FLAT | ALL_A, P_FLOOR, 0, 1, 40, 36, 0x00, true, 32, 0x00 },
    { "bottom-half floor", T_CEIL | YFLIP | ALL_A, P_FLOOR, 0, 1, 40, 44, 0x00, true, 40, 0x00 },
    { "floor above the surface stays", T_FLAT | ALL_A, P_FLOOR, 0, 1, 40, 30, 0x00, false, 30, 0x00 },
    { "roof 3 px inside", T_FLAT | ALL_A, P_ROOF, 0, 1, 40, 44, 0x00, true, 47, 0x80 },
    { "top-half roof", T_CEIL | ALL_A, P_ROOF, 0, 1, 40, 36, 0x00, true, 39, 0x80 },
    { "left face 4 px inside", T_WALL | ALL_A, P_LWALL, 0, 1, 44, 40, 0x00, true, 40, 0xC0 },
    { "right face 3 px inside", T_WALL | XFLIP | ALL_A, P_RWALL, 0, 1, 36, 40, 0x00, true, 39, 0x40 },
    // Solidity by plane and gravity.
    { "top-only is no floor on the other plane", T_FLAT | 0x1000, P_FINDFLOOR, 1, 1, 40, 30, 0x00, false, 30, 0x00 },
    { "plane B top-only floor", T_FLAT | 0x4000, P_FINDFLOOR, 1, 1, 40, 30, 0x00, true, 32, 0x00 },
    { "plane B floor with plane A solidity", T_FLAT | ALL_A, P_FINDFLOOR, 1, 1, 40, 30, 0x00, false, 30, 0x00 },
    { "sides-only is no floor with down gravity", T_FLAT | 0x2000, P_FINDFLOOR, 0, 1, 40, 30, 0x00, false, 30, 0x00 },
    { "sides-only is the floor with up gravity", T_FLAT | 0x2000, P_FINDFLOOR, 0, 2, 40, 30, 0x00, true, 32, 0x00 },
    { "top-only is the roof with up gravity", T_FLAT | 0x1000, P_FINDROOF, 0, 2, 40, 50, 0x80, true, 47, 0x80 },
    { "top-only is a wall for the search", T_FLAT | 0x1000, P_FINDLWALL, 0, 1, 30, 40, 0xC0, true, 32, 0xC0 },
    { "top-only is no wall to run into", T_FLAT | 0x1000, P_LWALL, 0, 1, 36, 40, 0x00, false, 36, 0x00 },
    { "plane B sides stop a wall sensor", T_FLAT | 0x8000, P_LWALL, 1, 1, 36, 40, 0x00, true, 32, 0xC0 },
    { "plane B cell with both kinds", T_FLAT | ALL_B, P_FLOOR, 1, 1, 40, 36, 0x00, true, 32, 0x00 },
    { "empty cell", 0xFFFF, P_FINDFLOOR, 0, 1, 40, 30, 0x00, false, 30, 0x00 },
};

TEST_F(TileCollisionTest, ProbesFindEachShapeOnEachPlane)
{
    for (const ProbeCase &c : probeCases) {
        SCOPED_TRACE(c.name);
        Place(c.cell);
        entity.collisionPlane  = c.plane;
        // Gravity decides which solidity bit counts as floor and which as roof, so it is set for
        // each case rather than left at the fixture's value.
        entity.tileCollisions  = c.gravity;
        CollisionSensor sensor = Sensor(c.x, c.y, c.angle);
        probeFns[c.probe](&sensor);
        bool vertical = c.probe == P_FINDFLOOR || c.probe == P_FINDROOF || c.probe == P_FLOOR || c.probe == P_ROOF;
        EXPECT_EQ(!!sensor.collided, c.hit);
        EXPECT_EQ(vertical ? sensor.position.y : sensor.position.x, c.expect * px);
        // The other axis must stay where it was: a floor or roof probe moves only y, a wall probe
        // only x.
        EXPECT_EQ(vertical ? sensor.position.x : sensor.position.y, (vertical ? c.x : c.y) * px);
        // The angle is compared only on a hit, so expectAngle has no effect in the miss cases.
        if (c.hit) {
            EXPECT_EQ(sensor.angle, c.expectAngle);
        }
    }
}

TEST_F(TileCollisionTest, FloorAngleWindowIsFixedPlusWrapAround)
{
    Place(T_FLAT | ALL_A);
    // The angle passes if the plain difference is at most 32, whatever the tolerance, or if 256
    // minus the difference is within the tolerance. For 0xEF on 0x10 the difference is 223, which
    // wraps to 33: too far for 0x20, accepted for 0x21.
    struct {
        uint8 sensorAngle, tileAngle, tolerance;
        bool hit;
    } cases[] = {
        { 0x21, 0x00, 0x40, false }, // 33 off: the direct bound stays 32
        { 0x20, 0x00, 0x20, true },
        { 0xF0, 0x10, 0x20, true },  // d = 224, wraps to 32
        { 0xEF, 0x10, 0x20, false }, // wraps to 33
        { 0xEF, 0x10, 0x21, true },
    };
    for (auto &c : cases) {
        // Changes plane 0 only, which is the plane the fixture's entity uses.
        tileInfo[0][T_FLAT].floorAngle = c.tileAngle;
        floorAngleTolerance            = c.tolerance;
        CollisionSensor sensor         = Sensor(40, 30, c.sensorAngle);
        FindFloorPosition(&sensor);
        EXPECT_EQ(!!sensor.collided, c.hit) << (int)c.sensorAngle << " on " << (int)c.tileAngle;
    }
}

TEST_F(TileCollisionTest, GroundSearchHonoursTolerance)
{
    Place(T_FLAT | ALL_A);
    // The limit is inclusive: with the floor at 32, a start at 24 is exactly 8 away and hits,
    // while 23 is 9 away and misses.
    collisionTolerance     = 8;
    CollisionSensor far    = Sensor(40, 23, 0); // 9 px above
    CollisionSensor near   = Sensor(40, 24, 0); // 8 px above
    CollisionSensor inside = Sensor(40, 40, 0); // 8 px inside: found upwards
    FindFloorPosition(&far);
    FindFloorPosition(&near);
    FindFloorPosition(&inside);
    EXPECT_FALSE(far.collided);
    EXPECT_TRUE(near.collided);
    EXPECT_EQ(near.position.y, 32 * px);
    EXPECT_TRUE(inside.collided);
    EXPECT_EQ(inside.position.y, 32 * px);
}

TEST_F(TileCollisionTest, SnapDistances)
{
    Place(T_FLAT | ALL_A);
    // One pixel beyond the configured 14, so the first call leaves the sensor at 47. That lets the
    // same sensor be tried again after the distance is raised to 16.
    CollisionSensor deep = Sensor(40, 47, 0); // 15 px into the floor
    FloorCollision(&deep);
    EXPECT_FALSE(deep.collided);
    EXPECT_EQ(deep.position.y, 47 * px);
    SetupCollisionConfig(16, 8, 14, 0x20, 0x20, 0x20);
    EXPECT_EQ(collisionMinimumDistance, 16 * px);
    FloorCollision(&deep);
    EXPECT_TRUE(deep.collided);
    EXPECT_EQ(deep.position.y, 32 * px);

    // The wall limit does not follow the first argument: with the floor distance now 16, a wall
    // sensor 14 px inside still snaps to 32 and one 15 px inside stays put.
    CollisionSensor wall14 = Sensor(46, 40, 0), wall15 = Sensor(47, 40, 0);
    LWallCollision(&wall14);
    LWallCollision(&wall15);
    EXPECT_TRUE(wall14.collided);
    EXPECT_EQ(wall14.position.x, 32 * px);
    EXPECT_FALSE(wall15.collided);
    EXPECT_EQ(wall15.position.x, 47 * px);
}

TEST_F(TileCollisionTest, NearerLayerWinsTheSearchAndLayerOffsetsApply)
{
    // Layer 1, shifted 4 px down and 16 px right, holds a floor 4 px below layer 0's.
    uint16 second[64];
    for (uint16 &cell : second) cell = 0xFFFF;
    // Cell (1, 2) covers x 16-31 and y 32-47 in the layer. The layer offset moves that to x 32-47
    // and y 36-51, so a sensor at x = 40 meets this floor at 36.
    second[1 + (2 << 3)]       = T_FLAT | ALL_A;
    // Copies sizes and shifts from layer 0; the layout pointer must then be replaced, or both
    // layers would read the same cells.
    tileLayers[1]              = tileLayers[0];
    tileLayers[1].layout       = second;
    tileLayers[1].position     = { 16, 4 };
    // Bits 0 and 1 switch both layers on.
    entity.collisionLayers     = 3;
    Place(T_FLAT | ALL_A);

    CollisionSensor sensor = Sensor(40, 30, 0);
    FindFloorPosition(&sensor);
    EXPECT_EQ(sensor.position.y, 32 * px); // layer 1's 36 lies below the best so far

    // With layer 0's tile gone, the offset floor is the only one left, which proves that layer 1
    // is searched and its offset applied.
    layout[2 + (2 << 3)] = 0xFFFF;
    sensor               = Sensor(40, 30, 0);
    FindFloorPosition(&sensor);
    EXPECT_EQ(sensor.position.y, 36 * px);

    entity.collisionLayers = 1; // layer 1 is masked out
    sensor                 = Sensor(40, 30, 0);
    FindFloorPosition(&sensor);
    EXPECT_FALSE(sensor.collided);
}

TEST_F(TileCollisionTest, NegativeAndOutsideCoordinatesAreSkipped)
{
    Place(T_FLAT | ALL_A);
    // A tile in the corner cell exposes rounding errors: -1 / 16 truncates to 0 in C++, so without
    // a check for negative values the point at x = -1 would hit this tile.
    layout[0] = T_FLAT | ALL_A;
    // Left of the layer, below it, and far away in every direction: nothing found, nothing read.
    const Vector2 points[] = { { -1, 0 }, { 40, 200 }, { 128, 30 }, { INT32_MIN / px, INT32_MIN / px },
                               { INT32_MAX / px, INT32_MAX / px } };
    for (const Vector2 &p : points) {
        for (auto *fn : probeFns) {
            CollisionSensor sensor = Sensor(p.x, p.y, 0);
            fn(&sensor);
            EXPECT_FALSE(sensor.collided) << p.x << "," << p.y;
        }
    }
    // A sensor just above the layer's top edge still finds the first row.
    CollisionSensor above = Sensor(8, -5, 0);
    FindFloorPosition(&above);
    EXPECT_TRUE(above.collided);
    EXPECT_EQ(above.position.y, 0);
}

TEST_F(TileCollisionTest, ProbesIgnoreMissingEntityLayoutAndSensor)
{
    Place(T_FLAT | ALL_A);
    collisionEntity        = nullptr;
    // This sensor is 4 px inside the floor and would be snapped to 32 in a valid setup. A miss
    // therefore shows that the probe stopped because of the missing entity or the unusable layer.
    CollisionSensor sensor = Sensor(40, 36, 0);
    for (auto *fn : probeFns) {
        fn(&sensor);
        fn(nullptr);
    }
    // Normally this places four sensors relative to a fifth. A single object is enough here
    // because without an entity the call must return before it touches the array.
    SetPathGripSensors(&sensor);
    EXPECT_FALSE(sensor.collided);
    EXPECT_EQ(sensor.position.y, 36 * px);

    collisionEntity        = &entity;
    tileLayers[0].layout   = nullptr; // sizes without a layout
    FloorCollision(&sensor);
    EXPECT_FALSE(sensor.collided);
    tileLayers[0].layout     = layout;
    // 1 << 2 gives rows of 4 cells for a layer 8 cells wide.
    tileLayers[0].widthShift = 2; // rows narrower than the layer: refused
    FloorCollision(&sensor);
    EXPECT_FALSE(sensor.collided);
}

TEST_F(TileCollisionTest, PathGripSensorPlacement)
{
    // The boxes are left, top, right, bottom. Left and top edges are placed one pixel further out,
    // right and bottom as given: inner -8 to 8 gives sensors at -9 and 8, and outer top -20 gives
    // -21.
    collisionOuter      = { -10, -20, 10, 20 };
    collisionInner      = { -8, -20, 8, 20 };
    useCollisionOffset  = true;
    CollisionSensor s[5] = {};
    // Sensors 0-2 lie along the side facing the ground, and sensor 3 looks ahead on the side
    // chosen by the sign of groundVel. In the left wall case a speed of 0 picks the same side as
    // moving backwards. With useCollisionOffset set, sensor 3 sits 4 px down in floor mode and 4
    // px up in roof mode.
    struct {
        uint8 mode;
        int32 groundVel;
        Vector2 expect[4]; // pixels from sensor 4
    } cases[] = {
        { CMODE_FLOOR, 1, { { -9, 20 }, { 0, 20 }, { 8, 20 }, { 10, 4 } } },
        { CMODE_FLOOR, -1, { { -9, 20 }, { 0, 20 }, { 8, 20 }, { -11, 4 } } },
        { CMODE_LWALL, 1, { { 20, -9 }, { 20, 0 }, { 20, 8 }, { 0, -11 } } },
        { CMODE_LWALL, 0, { { 20, -9 }, { 20, 0 }, { 20, 8 }, { 0, 10 } } },
        { CMODE_ROOF, 1, { { -9, -21 }, { 0, -21 }, { 8, -21 }, { -11, -4 } } },
        { CMODE_ROOF, -1, { { -9, -21 }, { 0, -21 }, { 8, -21 }, { 10, -4 } } },
        { CMODE_RWALL, 1, { { -21, -9 }, { -21, 0 }, { -21, 8 }, { 0, 10 } } },
        { CMODE_RWALL, -1, { { -21, -9 }, { -21, 0 }, { -21, 8 }, { 0, -11 } } },
    };
    for (auto &c : cases) {
        entity.collisionMode = c.mode;
        entity.groundVel     = c.groundVel;
        s[4].position        = { 100 * px, 200 * px };
        SetPathGripSensors(s);
        for (int32 i = 0; i < 4; ++i) {
            EXPECT_EQ(s[i].position.x, (100 + c.expect[i].x) * px) << "mode " << (int)c.mode << " sensor " << i;
            EXPECT_EQ(s[i].position.y, (200 + c.expect[i].y) * px) << "mode " << (int)c.mode << " sensor " << i;
        }
    }
    // Other modes leave the sensors alone.
    entity.collisionMode = 7;
    CollisionSensor before[5];
    memcpy(before, s, sizeof(s));
    // Moves the reference point after the copy, so any placement done by mistake would give other
    // coordinates and show up. Only the first four sensors are compared because this line changes
    // the fifth.
    s[4].position = { 0, 0 };
    SetPathGripSensors(s);
    EXPECT_EQ(memcmp(before, s, 4 * sizeof(CollisionSensor)), 0);
    useCollisionOffset = false;
}

TEST_F(TileCollisionTest, ObjectTileCollisionAndGrip)
{
    Place(T_FLAT | ALL_A);
    Entity e{};
    e.position = { 40 * px, 20 * px };
    // Point 10 px below the entity: 18 px above the floor, out of reach.
    EXPECT_FALSE(ObjectTileCollision(&e, 1, CMODE_FLOOR, 0, 0, 10 * px, true));
    e.position.y = 30 * px; // point at 40, 6 px into the floor
    // With the last argument false the hit is reported but the entity stays, so the next call
    // starts from the same position.
    EXPECT_TRUE(ObjectTileCollision(&e, 1, CMODE_FLOOR, 0, 0, 10 * px, false));
    EXPECT_EQ(e.position.y, 30 * px);
    EXPECT_TRUE(ObjectTileCollision(&e, 1, CMODE_FLOOR, 0, 0, 10 * px, true));
    // The point at 30 + 10 = 40 is 8 px below the surface, so the entity moves up by 8 to 22 and
    // the point ends at 32.
    EXPECT_EQ(e.position.y, 22 * px);
    // Walls and roof, from inside.
    e.position = { 36 * px, 40 * px };
    EXPECT_TRUE(ObjectTileCollision(&e, 1, CMODE_LWALL, 0, 0, 0, true));
    EXPECT_EQ(e.position.x, 32 * px);
    e.position = { 44 * px, 40 * px };
    EXPECT_TRUE(ObjectTileCollision(&e, 1, CMODE_RWALL, 0, 0, 0, true));
    EXPECT_EQ(e.position.x, 47 * px);
    e.position = { 40 * px, 44 * px };
    EXPECT_TRUE(ObjectTileCollision(&e, 1, CMODE_ROOF, 0, 0, 0, true));
    EXPECT_EQ(e.position.y, 47 * px);
    // Floor mode only takes top solidity, the others only sides.
    Place(T_FLAT | 0x2000);
    e.position = { 40 * px, 36 * px };
    EXPECT_FALSE(ObjectTileCollision(&e, 1, CMODE_FLOOR, 0, 0, 0, true));
    EXPECT_TRUE(ObjectTileCollision(&e, 1, CMODE_ROOF, 0, 0, 0, false));
    // 4 is none of the four modes, so the call reports no hit although the point is inside the
    // tile.
    EXPECT_FALSE(ObjectTileCollision(&e, 1, 4, 0, 0, 0, true));
    EXPECT_FALSE(ObjectTileCollision(nullptr, 1, CMODE_FLOOR, 0, 0, 0, true));

    Place(T_FLAT | ALL_A);
    // Grip pulls in either direction within the tolerance, and always moves.
    e.position = { 40 * px, 28 * px };
    // The reach is the last argument: from 28 to the floor at 32 is 4 px, so 3 misses and 4 hits.
    EXPECT_FALSE(ObjectTileGrip(&e, 1, CMODE_FLOOR, 0, 0, 0, 3));
    EXPECT_TRUE(ObjectTileGrip(&e, 1, CMODE_FLOOR, 0, 0, 0, 4));
    EXPECT_EQ(e.position.y, 32 * px);
    EXPECT_TRUE(ObjectTileGrip(&e, 1, CMODE_FLOOR, 0, 0, 0, 0)); // exactly on it
    e.position.y = 33 * px;
    EXPECT_FALSE(ObjectTileGrip(&e, 1, CMODE_FLOOR, 0, 0, 0, 0));
    EXPECT_FALSE(ObjectTileGrip(nullptr, 1, CMODE_FLOOR, 0, 0, 0, 16));
}

TEST_F(TileCollisionTest, CopyMaskAndCollisionInfo)
{
    // Only the low 10 bits of the index count: 3 + 1024 becomes 3 and 2 + 2048 becomes 2. The mode
    // picks the direction, and its mask and angle are copied on the given plane only.
    CopyCollisionMask(T_WALL + 1024, T_SLOPE + 2048, 1, CMODE_FLOOR); // both wrap to the stored tiles
    EXPECT_EQ(memcmp(collisionMasks[1][T_WALL].floorMasks, collisionMasks[1][T_SLOPE].floorMasks, 16), 0);
    EXPECT_EQ(tileInfo[1][T_WALL].floorAngle, 0xE0);
    EXPECT_EQ(collisionMasks[0][T_WALL].floorMasks[0], 0xFF); // plane A untouched
    EXPECT_EQ(collisionMasks[1][T_WALL].lWallMasks[0], 8);    // other directions untouched
    CopyCollisionMask(T_WALL, T_SLOPE, 0, CMODE_RWALL);
    EXPECT_EQ(memcmp(collisionMasks[0][T_WALL].rWallMasks, collisionMasks[0][T_SLOPE].rWallMasks, 16), 0);
    CollisionMask before = collisionMasks[0][T_FLAT];
    // An unknown mode must copy nothing, so the whole mask is compared with the earlier copy.
    CopyCollisionMask(T_FLAT, T_SLOPE, 0, 4);
    EXPECT_EQ(memcmp(&before, &collisionMasks[0][T_FLAT], sizeof(before)), 0);

    CollisionMask *masks = nullptr;
    TileInfo *info       = nullptr;
    GetCollisionInfo(&masks, &info);
    EXPECT_EQ(masks, &collisionMasks[0][0]);
    EXPECT_EQ(info, &tileInfo[0][0]);
    // Either output may be null and is then skipped; the call only has to return.
    GetCollisionInfo(nullptr, nullptr);
}

} // namespace
