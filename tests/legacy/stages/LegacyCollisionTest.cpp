#include <cstring>
#include <gtest/gtest.h>

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyCollision.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/stages/CollisionV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/stages/CollisionV4.hpp"
#include "scene/Collision.hpp"
#include "support/SavedGlobals.hpp"

#include <functional>
#include <string>

using namespace Zelk;

namespace
{

constexpr int32 F(int32 pixels) { return (int32)((uint32)pixels << 16); }

// Tiles of the hand-built masks, each given by its solid pixels.
enum TestTile {
    EMPTY = 0,
    FLAT8,   // rows 8-15 solid: floor at row 8
    SLOPE,   // solid where row >= 15 - column: rises to the right, floor angle 0xE0
    BLOCK,   // all solid
    STEEP,   // rows 4-15 solid, floor angle 0x28
    WRAP,    // all solid, every angle 10
    FLOOR15, // row 15 solid only
    HALF,    // columns 8-15 solid: left face at column 8
    POST,    // columns 0-3 solid: right face at column 3
};

// A stage of one chunk (chunk 1 at map cell (1, 1), pixels 128-255) in a 4 x 4 chunk layer: tile (tx,
// ty) of the chunk spans x 128 + 16 tx and y 128 + 16 ty. Masks are decoded from the solid pixels.
struct LegacyTileSensors : ::testing::Test {
    void SetUp() override { ResetStage(); }

    static void DefineTile(int32 plane, int32 t, const std::function<bool(int32, int32)> &solid, uint32 angles)
    {
        Legacy::CollisionMasks &m = Legacy::collisionMasks[plane];
        for (int32 i = 0; i < 16; ++i) {
            int32 floor = 0x40, roof = -0x40, left = 0x40, right = -0x40;
            for (int32 j = 0; j < 16; ++j) {
                if (solid(i, j)) { // column i, row j
                    if (floor == 0x40)
                        floor = j;
                    roof = j;
                }
                if (solid(j, i)) { // row i, column j
                    if (left == 0x40)
                        left = j;
                    right = j;
                }
            }
            m.floorMasks[t * 16 + i] = (int8)floor;
            m.roofMasks[t * 16 + i]  = (int8)roof;
            m.lWallMasks[t * 16 + i] = (int8)left;
            m.rWallMasks[t * 16 + i] = (int8)right;
        }
        m.angles[t] = angles;
    }

    static void ResetStage()
    {
        Legacy::TileLayer &layer = Legacy::stageLayouts[0];
        memset(layer.tiles, 0, sizeof(layer.tiles));
        memset(layer.lineScroll, 0, sizeof(layer.lineScroll));
        layer.xsize = layer.ysize = 4;
        layer.tiles[1 * 256 + 1] = 1;
        memset(&Legacy::tiles128x128, 0, sizeof(Legacy::tiles128x128));
        constexpr uint32 square = 0x80 << 24 | 0x40 << 16 | 0xC0 << 8; // floor 0, walls 0xC0 / 0x40, roof 0x80
        for (int32 p = 0; p < 2; ++p) {
            for (int32 t = 0; t < LEGACY_TILE_COUNT; ++t)
                DefineTile(p, t, [](int32, int32) { return false; }, 0);
            DefineTile(p, FLAT8, [](int32, int32 r) { return r >= 8; }, square);
            DefineTile(p, SLOPE, [](int32 c, int32 r) { return r >= 15 - c; }, square | 0xE0);
            DefineTile(p, BLOCK, [](int32, int32) { return true; }, square);
            DefineTile(p, STEEP, [](int32, int32 r) { return r >= 4; }, square | 0x28);
            DefineTile(p, WRAP, [](int32, int32) { return true; }, 0x0A0A0A0A);
            DefineTile(p, FLOOR15, [](int32, int32 r) { return r == 15; }, square);
            DefineTile(p, HALF, [](int32 c, int32) { return c >= 8; }, square);
            DefineTile(p, POST, [](int32 c, int32) { return c <= 3; }, square);
        }
    }

    // Tile (tx, ty) of chunk `chunk` with its direction and the collision flag of both planes.
    static void Put(int32 tx, int32 ty, int32 tile, uint8 direction = 0, uint8 flag = 0, uint8 flag1 = 0xFF, int32 chunk = 1)
    {
        const int32 e                          = chunk * 64 + ty * 8 + tx;
        Legacy::tiles128x128.tileIndex[e]      = (uint16)tile;
        Legacy::tiles128x128.direction[e]      = direction;
        Legacy::tiles128x128.collisionFlags[0][e] = flag;
        Legacy::tiles128x128.collisionFlags[1][e] = flag1 == 0xFF ? flag : flag1;
    }
};

// ---- searches and embedding tests, both generations ----

enum Probe { FIND_FLOOR, FIND_LWALL, FIND_ROOF, FIND_RWALL, IN_FLOOR, IN_LWALL, IN_ROOF, IN_RWALL };
const char *const probeNames[] = { "FindFloor", "FindLWall", "FindRoof", "FindRWall", "InFloor", "InLWall", "InRoof", "InRWall" };

struct SensorResult {
    bool collided;
    int32 x, y; // 16.16 as the sensor holds them
    int32 angle;
    bool operator==(const SensorResult &o) const { return collided == o.collided && x == o.x && y == o.y && angle == o.angle; }
};
std::ostream &operator<<(std::ostream &os, const SensorResult &r)
{
    return os << "{collided " << r.collided << ", x " << (r.x >> 16) << "+" << (r.x & 0xFFFF) << ", y " << (r.y >> 16) << "+" << (r.y & 0xFFFF)
              << ", angle " << r.angle << "}";
}

template <typename Actor> SensorResult RunProbe(Probe probe, Actor *actor, Legacy::CollisionSensor sensor, int32 start)
{
    switch (probe) {
        case FIND_FLOOR: Legacy::FindFloorPosition(actor, &sensor, start); break;
        case FIND_LWALL: Legacy::FindLWallPosition(actor, &sensor, start); break;
        case FIND_ROOF: Legacy::FindRoofPosition(actor, &sensor, start); break;
        case FIND_RWALL: Legacy::FindRWallPosition(actor, &sensor, start); break;
        case IN_FLOOR: Legacy::FloorCollision(actor, &sensor); break;
        case IN_LWALL: Legacy::LWallCollision(actor, &sensor); break;
        case IN_ROOF: Legacy::RoofCollision(actor, &sensor); break;
        case IN_RWALL: Legacy::RWallCollision(actor, &sensor); break;
    }
    return { sensor.collided != 0, sensor.xpos, sensor.ypos, sensor.angle };
}

struct TilePut {
    int32 tx, ty, tile;
    uint8 direction, flag;
    uint8 flag1 = 0xFF; // plane 1, when it differs
    int32 chunk = 1;
};

// One probe over a few tiles; the sensor's coordinates are 16.16, start is in pixels (the searched
// coordinate for the searches). Expected results: v4 with tolerance 15, v4 with 8, v3.
struct ProbeCase {
    const char *what;
    std::vector<TilePut> tiles;
    Probe probe;
    int32 x, y, angle, start;
    SensorResult v4, v4Tight, v3;
};

// Found: collided with the searched coordinate a whole pixel value.
SensorResult AtY(int32 x, int32 y, int32 angle) { return { true, x, y, angle }; }
SensorResult AtX(int32 x, int32 y, int32 angle) { return { true, x, y, angle }; }
SensorResult None(int32 x, int32 y, int32 angle) { return { false, x, y, angle }; }

TEST_F(LegacyTileSensors, SearchesAndEmbeddingTestsOverTheMaskTable)
{
    const int32 H = 0x8000; // a half-pixel fraction
    const std::vector<ProbeCase> cases = {
        // Floors, each direction of a slope: the mirrored column, the opposite mask, the angle transforms.
        { "flat floor", { { 2, 2, FLAT8, 0, 0 } }, FIND_FLOOR, F(165) + H, F(166) + H, 0, 166,
          AtY(F(165) + H, 168, 0), AtY(F(165) + H, 168, 0), AtY(F(165) + H, 168, 0) },
        { "slope", { { 2, 2, SLOPE, 0, 0 } }, FIND_FLOOR, F(165), F(166), 0xE0, 166, AtY(F(165), 170, 0xE0), AtY(F(165), 170, 0xE0),
          AtY(F(165), 170, 0xE0) },
        { "slope mirrored in x", { { 2, 2, SLOPE, 1, 0 } }, FIND_FLOOR, F(165), F(166), 0x20, 166, AtY(F(165), 165, 0x20),
          AtY(F(165), 165, 0x20), AtY(F(165), 165, 0x20) },
        { "slope mirrored in y", { { 2, 2, SLOPE, 2, 0 } }, FIND_FLOOR, F(165), F(166), 0, 166, AtY(F(165), 160, 0), AtY(F(165), 160, 0),
          AtY(F(165), 160, 0) },
        { "slope mirrored both ways", { { 2, 2, SLOPE, 3, 0 } }, FIND_FLOOR, F(165), F(166), 0, 166, AtY(F(165), 160, 0),
          AtY(F(165), 160, 0), AtY(F(165), 160, 0) },
        // Roofs: a slope hung upside down, then also mirrored in x.
        { "ceiling slope", { { 2, 2, SLOPE, 2, 0 } }, FIND_ROOF, F(165), F(166), 0xA0, 166, AtY(F(165), 165, 0xA0), AtY(F(165), 165, 0xA0),
          AtY(F(165), 165, 0xA0) },
        { "ceiling slope mirrored", { { 2, 2, SLOPE, 3, 0 } }, FIND_ROOF, F(165), F(166), 0x60, 166, AtY(F(165), 170, 0x60),
          AtY(F(165), 170, 0x60), AtY(F(165), 170, 0x60) },
        // Walls.
        { "left wall of a block", { { 2, 2, BLOCK, 0, 0 } }, FIND_LWALL, F(158), F(165), 0xC0, 158, AtX(160, F(165), 0xC0),
          AtX(160, F(165), 0xC0), AtX(160, F(165), 0xC0) },
        { "left wall of a slope", { { 2, 2, SLOPE, 0, 0 } }, FIND_LWALL, F(165), F(165), 0xC0, 165, AtX(170, F(165), 0xC0),
          AtX(170, F(165), 0xC0), AtX(170, F(165), 0xC0) },
        { "left wall of a slope mirrored in y", { { 2, 2, SLOPE, 2, 0 } }, FIND_LWALL, F(165), F(165), 0xC0, 165, AtX(165, F(165), 0xC0),
          AtX(165, F(165), 0xC0), AtX(165, F(165), 0xC0) },
        { "right wall of a block", { { 2, 2, BLOCK, 0, 0 } }, FIND_RWALL, F(178), F(165), 0x40, 178, AtX(175, F(165), 0x40),
          AtX(175, F(165), 0x40), AtX(175, F(165), 0x40) },
        { "right wall of a slope mirrored in x", { { 2, 2, SLOPE, 1, 0 } }, FIND_RWALL, F(170), F(165), 0x40, 170,
          AtX(165, F(165), 0x40), AtX(165, F(165), 0x40), AtX(165, F(165), 0x40) },
        // The first probe, 16 pixels above, meets a floor turned 40 away: the search ends there.
        { "angle rejected at the first probe", { { 2, 1, STEEP, 0, 0 }, { 2, 2, FLAT8, 0, 0 } }, FIND_FLOOR, F(165), F(166) + H, 0, 166,
          None(F(165), F(166), 0), None(F(165), F(166), 0), None(F(165), F(166), 0) },
        // Angle 250 against a surface at 10: 16 apart after the wrap for floors, 240 for roofs.
        { "floor angle wraps", { { 2, 2, WRAP, 0, 0 } }, FIND_FLOOR, F(165), F(166), 250, 166, AtY(F(165), 160, 10), AtY(F(165), 160, 10),
          AtY(F(165), 160, 10) },
        { "roof angle does not wrap", { { 2, 2, WRAP, 0, 0 } }, FIND_ROOF, F(165), F(170), 250, 170, None(F(165), F(170), 250),
          None(F(165), F(170), 250), None(F(165), F(170), 250) },
        // A floor 9 above (first probe), the own tile's floor at the sensor: tolerance 8 moves on.
        { "floor 9 away", { { 2, 1, FLOOR15, 0, 0 }, { 2, 2, FLAT8, 0, 0 } }, FIND_FLOOR, F(165), F(168) + H, 0, 168, AtY(F(165), 159, 0),
          AtY(F(165), 168, 0), AtY(F(165), 159, 0) },
        // 15 away: beyond the v3 floor tolerance (14), the next probe is taken from start.
        { "floor 15 away", { { 2, 1, FLOOR15, 0, 0 }, { 2, 2, FLAT8, 0, 0 } }, FIND_FLOOR, F(165), F(174), 0, 174, AtY(F(165), 159, 0),
          AtY(F(165), 168, 0), AtY(F(165), 168, 0) },
        // A roof 15 away is still within the v3 roof tolerance.
        { "roof 15 away", { { 2, 1, BLOCK, 0, 0 } }, FIND_ROOF, F(165), F(174), 0x80, 174, AtY(F(165), 159, 0x80), None(F(165), F(174), 0x80),
          AtY(F(165), 159, 0x80) },
        // A right wall 20 beyond start: reset to start x 65536, the fraction lost.
        { "right wall 20 away", { { 2, 2, POST, 0, 0 } }, FIND_RWALL, F(183) + H, F(165), 0x40, 183, None(F(183), F(165), 0x40),
          None(F(183), F(165), 0x40), None(F(183), F(165), 0x40) },
        { "left wall 20 away", { { 2, 2, HALF, 0, 0 } }, FIND_LWALL, F(148) + H, F(165), 0xC0, 148, None(F(148), F(165), 0xC0),
          None(F(148), F(165), 0xC0), None(F(148), F(165), 0xC0) },
        // Flags: top-only tiles are found by every search; the sides-and-below flag hides floors.
        { "top-only floor", { { 2, 2, BLOCK, 0, 1 } }, FIND_FLOOR, F(165), F(162), 0, 162, AtY(F(165), 160, 0), AtY(F(165), 160, 0),
          AtY(F(165), 160, 0) },
        { "top-only roof", { { 2, 2, BLOCK, 0, 1 } }, FIND_ROOF, F(165), F(172), 0x80, 172, AtY(F(165), 175, 0x80), AtY(F(165), 175, 0x80),
          AtY(F(165), 175, 0x80) },
        { "top-only left wall", { { 2, 2, BLOCK, 0, 1 } }, FIND_LWALL, F(158), F(165), 0xC0, 158, AtX(160, F(165), 0xC0),
          AtX(160, F(165), 0xC0), AtX(160, F(165), 0xC0) },
        { "top-only right wall", { { 2, 2, BLOCK, 0, 1 } }, FIND_RWALL, F(178), F(165), 0x40, 178, AtX(175, F(165), 0x40),
          AtX(175, F(165), 0x40), AtX(175, F(165), 0x40) },
        { "sides-only floor", { { 2, 2, BLOCK, 0, 2 } }, FIND_FLOOR, F(165), F(162), 0, 162, None(F(165), F(162), 0), None(F(165), F(162), 0),
          None(F(165), F(162), 0) },
        { "not solid", { { 2, 2, BLOCK, 0, 3 } }, FIND_LWALL, F(158), F(165), 0xC0, 158, None(F(158), F(165), 0xC0),
          None(F(158), F(165), 0xC0), None(F(158), F(165), 0xC0) },

        // Embedding tests: snapped onto the face of the solid the point is in.
        { "in a floor", { { 2, 2, FLAT8, 0, 0 } }, IN_FLOOR, F(165), F(172) + H, 0x10, 0, AtY(F(165), 168, 0), AtY(F(165), 168, 0),
          AtY(F(165), 168, 0) },
        // A floor mask of 15 counts only in tiles mirrored in y.
        { "floor mask 15", { { 2, 2, FLOOR15, 1, 0 } }, IN_FLOOR, F(165), F(178), 0, 0, None(F(165), F(178), 0), None(F(165), F(178), 0),
          None(F(165), F(178), 0) },
        { "floor mask 15 mirrored in y", { { 2, 2, FLOOR15, 2, 0 } }, IN_FLOOR, F(165), F(165), 0x10, 0, AtY(F(165), 160, 0),
          AtY(F(165), 160, 0), AtY(F(165), 160, 0) },
        { "in a roof", { { 2, 2, BLOCK, 0, 0 } }, IN_ROOF, F(165), F(172), 0, 0, AtY(F(165), 175, 0x80), AtY(F(165), 175, 0x80),
          AtY(F(165), 175, 0x80) },
        // The walls keep the sensor's angle.
        { "in a left wall", { { 2, 2, BLOCK, 0, 0 } }, IN_LWALL, F(163) + H, F(165), 7, 0, AtX(160, F(165), 7), AtX(160, F(165), 7),
          AtX(160, F(165), 7) },
        { "in a right wall", { { 2, 2, BLOCK, 0, 0 } }, IN_RWALL, F(172), F(165), 7, 0, AtX(175, F(165), 7), AtX(175, F(165), 7),
          AtX(175, F(165), 7) },
        // The embedding tests take no top-only wall or roof, and no sides-only floor.
        { "top-only floor embedded", { { 2, 2, BLOCK, 0, 1 } }, IN_FLOOR, F(165), F(165), 0, 0, AtY(F(165), 160, 0), AtY(F(165), 160, 0),
          AtY(F(165), 160, 0) },
        { "top-only left wall embedded", { { 2, 2, BLOCK, 0, 1 } }, IN_LWALL, F(163), F(165), 0, 0, None(F(163), F(165), 0),
          None(F(163), F(165), 0), None(F(163), F(165), 0) },
        { "top-only right wall embedded", { { 2, 2, BLOCK, 0, 1 } }, IN_RWALL, F(172), F(165), 0, 0, None(F(172), F(165), 0),
          None(F(172), F(165), 0), None(F(172), F(165), 0) },
        { "top-only roof embedded", { { 2, 2, BLOCK, 0, 1 } }, IN_ROOF, F(165), F(172), 0, 0, None(F(165), F(172), 0),
          None(F(165), F(172), 0), None(F(165), F(172), 0) },
        { "sides-only roof embedded", { { 2, 2, BLOCK, 0, 2 } }, IN_ROOF, F(165), F(172), 0, 0, AtY(F(165), 175, 0x80),
          AtY(F(165), 175, 0x80), AtY(F(165), 175, 0x80) },
        // 21 below the floor of the tile above: outside the window, the fraction dropped.
        { "floor out of the window", { { 2, 1, BLOCK, 0, 0 } }, IN_FLOOR, F(165), F(165) + H, 0x10, 0, None(F(165), F(165), 0),
          None(F(165), F(165), 0), None(F(165), F(165), 0) },
    };

    for (const ProbeCase &c : cases) {
        ResetStage();
        for (const TilePut &t : c.tiles)
            Put(t.tx, t.ty, t.tile, t.direction, t.flag, t.flag1, t.chunk);
        SCOPED_TRACE(std::string(c.what) + " (" + probeNames[c.probe] + ")");

        Legacy::v4::Entity entity = {};
        Legacy::CollisionSensor s4 = { c.x, c.y, c.angle, false };
        Legacy::v4::state.collisionTolerance = 15;
        EXPECT_EQ(RunProbe(c.probe, &entity, s4, c.start), c.v4) << "v4";
        Legacy::v4::state.collisionTolerance = 8;
        EXPECT_EQ(RunProbe(c.probe, &entity, s4, c.start), c.v4Tight) << "v4, tolerance 8";
        Legacy::v4::state.collisionTolerance = 15;

        Legacy::v3::Player player = {};
        Legacy::CollisionSensor s3 = { c.x, c.y, c.angle, false };
        EXPECT_EQ(RunProbe(c.probe, &player, s3, c.start), c.v3) << "v3";
    }
}

TEST_F(LegacyTileSensors, AProbeThatEntersCollidedIsLeftAsItIs)
{
    Put(2, 2, BLOCK);
    Legacy::v4::Entity entity = {};
    for (Probe p : { FIND_FLOOR, FIND_ROOF, IN_FLOOR, IN_LWALL }) {
        Legacy::CollisionSensor s = { F(165), F(165), 3, true };
        EXPECT_EQ(RunProbe(p, &entity, s, 165), (SensorResult { true, F(165), F(165), 3 })) << probeNames[p];
    }
}

TEST_F(LegacyTileSensors, TheEntityPlaneChoosesTheFlagsAndMasks)
{
    // Solid in plane 1 only; plane 1 also has its own masks (a low floor).
    Put(2, 2, BLOCK, 0, 3, 0);
    DefineTile(1, BLOCK, [](int32, int32 r) { return r >= 4; }, 0);
    Legacy::v4::Entity entity = {};
    Legacy::CollisionSensor s = { F(165), F(162), 0, false };
    entity.collisionPlane = 0;
    EXPECT_FALSE(RunProbe(FIND_FLOOR, &entity, s, 162).collided);
    entity.collisionPlane = 1;
    EXPECT_EQ(RunProbe(FIND_FLOOR, &entity, s, 162), AtY(F(165), 164, 0));

    Legacy::v3::Player player = {};
    Legacy::CollisionSensor s3 = { F(165), F(162), 0, false };
    player.collisionPlane = 1;
    EXPECT_EQ(RunProbe(FIND_FLOOR, &player, s3, 162), AtY(F(165), 164, 0));
}

// Out-of-range stage data and positions find nothing and read nothing outside the tables.
TEST_F(LegacyTileSensors, BadStageDataAndPositionsFindNothing)
{
    struct BadCase {
        const char *what;
        std::function<void()> setUp;
        int32 x, y, plane;
    };
    const BadCase cases[] = {
        { "a chunk index past the chunk table", [] { Legacy::stageLayouts[0].tiles[1 * 256 + 1] = 600; }, 165, 166, 0 },
        { "a chunk index of 0xFFFF", [] { Legacy::stageLayouts[0].tiles[1 * 256 + 1] = 0xFFFF; }, 165, 166, 0 },
        // Unguarded, tile 1024 + BLOCK would read its floor from the block's left-wall masks.
        { "a tile number past the masks", [] { Legacy::tiles128x128.tileIndex[64 + 2 * 8 + 2] = LEGACY_TILE_COUNT + BLOCK; }, 165, 166, 0 },
        { "tile number 0xFFFF", [] { Legacy::tiles128x128.tileIndex[64 + 2 * 8 + 2] = 0xFFFF; }, 165, 166, 0 },
        { "plane 2", [] {}, 165, 166, 2 },
        { "plane 255", [] {}, 165, 166, 255 },
        // Probes 16 past x 32757 and y 32757. Unguarded, the first would read cell (0, 1) of the next
        // row, the second its chunk from the layer's line scroll table; both lead to a block.
        { "x past the chunk map", [] { Legacy::stageLayouts[0].tiles[1 * 256 + 0] = 1; Put(0, 2, BLOCK); }, 32757, 37, 0 },
        { "y past the chunk map", [] { Legacy::stageLayouts[0].lineScroll[2] = 1; Put(2, 0, BLOCK); }, 165, 32757, 0 },
        { "negative x", [] {}, -5, 166, 0 },
    };
    Legacy::v4::state.collisionTolerance = 15;
    for (const BadCase &c : cases) {
        ResetStage();
        Put(2, 2, BLOCK);
        c.setUp();
        SCOPED_TRACE(c.what);
        Legacy::v4::Entity entity = {};
        entity.collisionPlane = (uint8)c.plane;
        for (Probe p : { FIND_FLOOR, FIND_LWALL, FIND_ROOF, FIND_RWALL, IN_FLOOR, IN_LWALL, IN_ROOF, IN_RWALL }) {
            // Each sensor faces its surface, so that only the lookup can turn it away.
            const int32 facing[] = { 0, 0xC0, 0x80, 0x40, 0, 0xC0, 0x80, 0x40 };
            Legacy::CollisionSensor s = { F(c.x), F(c.y), facing[p], false };
            EXPECT_FALSE(RunProbe(p, &entity, s, p <= FIND_RWALL ? (p == FIND_FLOOR || p == FIND_ROOF ? c.y : c.x) : 0).collided) << probeNames[p];
        }
    }

    // The same block at the map's last column is found.
    ResetStage();
    Legacy::stageLayouts[0].tiles[1 * 256 + 255] = 1;
    Put(7, 2, BLOCK);
    Legacy::v4::Entity entity = {};
    Legacy::CollisionSensor s = { F(32765), F(162), 0, false };
    EXPECT_EQ(RunProbe(FIND_FLOOR, &entity, s, 162), AtY(F(32765), 160, 0));
}

// ---- hitboxes and sensor placement ----

struct LegacyHitboxes : LegacyTileSensors {
    Legacy::AnimationFile *file = &Legacy::animationFileList[0];

    void SetUp() override
    {
        LegacyTileSensors::SetUp();
        Legacy::ClearAnimationData();
        file->aniListOffset    = 0;
        file->hitboxListOffset = 2;
        Legacy::animationList[1].frameListOffset = 10;
        Legacy::animFrames[13].hitboxID          = 1;
        Legacy::Hitbox &box = Legacy::hitboxList[3];
        const int8 left[8] = { -10, -7, -20, -5, -11, -9, -21, -3 }, top[8] = { -20, 0, -10, -6, -19, 0, -12, -4 };
        const int8 right[8] = { 10, 7, 20, 5, 11, 9, 21, 3 }, bottom[8] = { 20, 0, 10, 6, 19, 0, 12, 4 };
        memcpy(box.left, left, 8);
        memcpy(box.top, top, 8);
        memcpy(box.right, right, 8);
        memcpy(box.bottom, bottom, 8);
        Legacy::v4::state.scriptStore.objectScriptList[9].animationFile = file;
    }
    void TearDown() override
    {
        Legacy::v4::state.scriptStore.objectScriptList[9].animationFile = nullptr;
        Legacy::ClearAnimationData();
    }
};

TEST_F(LegacyHitboxes, TheHitboxFollowsTheAnimationChainOrIsEmpty)
{
    Legacy::v4::Entity entity = {};
    entity.type      = 9;
    entity.animation = 1;
    entity.frame     = 3;
    EXPECT_EQ(Legacy::v4::GetHitbox(&entity), &Legacy::hitboxList[3]);

    Legacy::v3::Entity body = {};
    body.animation = 1;
    body.frame     = 3;
    Legacy::v3::Player player = {};
    player.animationFile = file;
    player.entity        = &body;
    EXPECT_EQ(Legacy::v3::GetPlayerHitbox(&player), &Legacy::hitboxList[3]);

    // Without a file, without a player entity, or past a table: an all-zero box, fresh every time.
    auto empty = [](const Legacy::Hitbox *h) {
        static const Legacy::Hitbox zero = {};
        return h && memcmp(h, &zero, sizeof(zero)) == 0;
    };
    Legacy::v4::Entity bare = {};
    bare.type               = 10;
    Legacy::v4::state.scriptStore.objectScriptList[10].animationFile = nullptr;
    Legacy::Hitbox *none    = Legacy::v4::GetHitbox(&bare);
    ASSERT_TRUE(empty(none));
    none->left[0] = 55;
    EXPECT_TRUE(empty(Legacy::v4::GetHitbox(nullptr)));
    Legacy::v3::Player noEntity = player;
    noEntity.entity             = nullptr;
    EXPECT_TRUE(empty(Legacy::v3::GetPlayerHitbox(&noEntity)));
    EXPECT_TRUE(empty(Legacy::v3::GetPlayerHitbox(nullptr)));

    file->hitboxListOffset = 31; // frame's box 1 lies past the 32 boxes
    EXPECT_TRUE(empty(Legacy::v4::GetHitbox(&entity)));
    file->hitboxListOffset = 2;
    file->aniListOffset    = LEGACY_ANIMATION_COUNT;
    EXPECT_TRUE(empty(Legacy::v4::GetHitbox(&entity)));
    file->aniListOffset = 0;
    Legacy::animationList[1].frameListOffset = LEGACY_FRAME_COUNT - 2;
    EXPECT_TRUE(empty(Legacy::v3::GetPlayerHitbox(&player)));
}

TEST_F(LegacyHitboxes, GripSensorsSitAroundTheCentreByModeAndSpeed)
{
    const int32 cx = F(1000) + 0x8000, cy = F(500);
    struct Placement {
        int32 mode, speed;
        int32 sides[4];
        int32 offsets[4][2]; // sensors 0-3 from the centre, in pixels
    };
    const Placement cases[] = {
        { 0, 1, { -10, -20, 10, 20 }, { { -8, 20 }, { 0, 20 }, { 7, 20 }, { 11, 4 } } },
        { 0, 0, { -10, -20, 10, 20 }, { { -8, 20 }, { 0, 20 }, { 7, 20 }, { -11, 4 } } },
        { 0, -1, { -10, -20, 10, 20 }, { { -8, 20 }, { 0, 20 }, { 7, 20 }, { -11, 4 } } },
        { 1, 1, { -20, -10, 20, 10 }, { { 20, -7 }, { 20, 0 }, { 20, 6 }, { 4, -10 } } },
        { 1, -1, { -20, -10, 20, 10 }, { { 20, -7 }, { 20, 0 }, { 20, 6 }, { 4, 9 } } },
        { 2, 0, { -11, -19, 11, 19 }, { { -10, -20 }, { 0, -20 }, { 9, -20 }, { -12, -4 } } },
        { 2, -1, { -11, -19, 11, 19 }, { { -10, -20 }, { 0, -20 }, { 9, -20 }, { 12, -4 } } },
        { 3, 1, { -21, -12, 21, 12 }, { { -22, -5 }, { -22, 0 }, { -22, 4 }, { -4, 12 } } },
        { 3, 0, { -21, -12, 21, 12 }, { { -22, -5 }, { -22, 0 }, { -22, 4 }, { -4, -13 } } },
    };
    for (const Placement &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", speed " + std::to_string(c.speed));
        Legacy::v4::Entity entity = {};
        entity.type          = 9;
        entity.animation     = 1;
        entity.frame         = 3;
        entity.collisionMode = (uint8)c.mode;
        entity.speed         = c.speed;
        for (auto &s : Legacy::v4::state.sensors)
            s = { 7, 7, 33, true };
        Legacy::v4::state.sensors[4] = { cx, cy, 33, true };
        Legacy::SetPathGripSensors(&entity);

        Legacy::v3::Entity body = {};
        body.animation = 1;
        body.frame     = 3;
        Legacy::v3::Player player = {};
        player.animationFile = file;
        player.entity        = &body;
        player.collisionMode = (uint8)c.mode;
        player.speed         = c.speed;
        for (auto &s : Legacy::v3::state.sensors)
            s = { 7, 7, 33, true };
        Legacy::v3::state.sensors[4] = { cx, cy, 33, true };
        Legacy::SetPathGripSensors(&player);

        EXPECT_EQ(Legacy::v4::state.collisionLeft, c.sides[0]);
        EXPECT_EQ(Legacy::v4::state.collisionTop, c.sides[1]);
        EXPECT_EQ(Legacy::v4::state.collisionRight, c.sides[2]);
        EXPECT_EQ(Legacy::v4::state.collisionBottom, c.sides[3]);
        EXPECT_EQ(Legacy::v3::state.collisionLeft, c.sides[0]);
        EXPECT_EQ(Legacy::v3::state.collisionBottom, c.sides[3]);
        for (int32 i = 0; i < 4; ++i) {
            SCOPED_TRACE("sensor " + std::to_string(i));
            const int32 x = cx + F(c.offsets[i][0]), y = cy + F(c.offsets[i][1]);
            EXPECT_EQ(Legacy::v4::state.sensors[i].xpos, x);
            EXPECT_EQ(Legacy::v4::state.sensors[i].ypos, y);
            EXPECT_EQ(Legacy::v3::state.sensors[i].xpos, x);
            EXPECT_EQ(Legacy::v3::state.sensors[i].ypos, y);
            // Only positions move.
            EXPECT_EQ(Legacy::v4::state.sensors[i].angle, 33);
            EXPECT_TRUE(Legacy::v3::state.sensors[i].collided);
        }
        // Floor mode places the v4 sensors at half the outer offsets (3.5 pixels here); v3 has none.
        const bool floor = c.mode == 0;
        EXPECT_EQ(Legacy::v4::state.sensors[5].xpos, floor ? cx - 0x38000 : 7);
        EXPECT_EQ(Legacy::v4::state.sensors[6].xpos, floor ? cx + 0x38000 : 7);
        EXPECT_EQ(Legacy::v4::state.sensors[5].ypos, floor ? cy + F(20) : 7);
        EXPECT_EQ(Legacy::v3::state.sensors[5].xpos, 7);
    }

    // Any other mode leaves every sensor and side alone.
    Legacy::v4::Entity entity = {};
    entity.collisionMode     = 4;
    Legacy::v4::state.collisionLeft = 99;
    Legacy::v4::state.sensors[0].xpos = 7;
    Legacy::SetPathGripSensors(&entity);
    EXPECT_EQ(Legacy::v4::state.collisionLeft, 99);
    EXPECT_EQ(Legacy::v4::state.sensors[0].xpos, 7);
}

// ---- debug boxes ----

struct LegacyDebugBoxes : ::testing::Test {
    void SetUp() override { debugHitboxCount = 0; }
    void TearDown() override { debugHitboxCount = 0; }
};

TEST_F(LegacyDebugBoxes, ARepeatedBoxIsFoundAgainAndAFullListRefuses)
{
    Legacy::v4::Entity a = {}, b = {};
    a.xpos = F(10);
    a.ypos = F(20);
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_BOX, &a, -8, -8, 8, 8), 0);
    EXPECT_EQ(debugHitboxList[0].position.x, F(10));
    EXPECT_EQ(debugHitboxList[0].type, H_TYPE_BOX);
    EXPECT_EQ(debugHitboxList[0].collision, 0);
    debugHitboxList[0].collision = 4;
    // The same box of the same entity at the same place, whatever the type: the first entry, unchanged.
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_TOUCH, &a, -8, -8, 8, 8), 0);
    EXPECT_EQ(debugHitboxList[0].type, H_TYPE_BOX);
    EXPECT_EQ(debugHitboxList[0].collision, 4);
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_BOX, &a, -8, -8, 8, 9), 1); // another box
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_BOX, &b, -8, -8, 8, 8), 2); // another entity
    a.xpos += 1;
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_BOX, &a, -8, -8, 8, 8), 3); // moved
    // A null entity records at (0, 0).
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_PLATFORM, nullptr, 0, 0, 4, 4), 4);
    EXPECT_EQ(debugHitboxList[4].position.x, 0);
    EXPECT_EQ(debugHitboxList[4].entity, nullptr);
    EXPECT_EQ(debugHitboxCount, 5);

    for (int32 i = 5; i < DEBUG_HITBOX_COUNT; ++i)
        ASSERT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_TOUCH, &b, 0, 0, i, i), i);
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_TOUCH, &b, 0, 0, -1, -1), -1); // the 1025th distinct box
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_BOX, &a, -8, -8, 8, 8), 3);     // a repeat is still found
    EXPECT_EQ(debugHitboxCount, DEBUG_HITBOX_COUNT);

    debugHitboxCount = 5000; // a count gone past the list is read as full
    EXPECT_EQ(Legacy::v4::AddDebugHitbox(H_TYPE_TOUCH, &b, 1, 1, -1, -1), -1);
}

TEST_F(LegacyDebugBoxes, AV3NullEntityStandsForTheActivePlayer)
{
    ZelkTest::SavedGlobals playerState(Legacy::v3::state.activePlayer, Legacy::v3::state.playerList[1]);
    Legacy::v3::state.activePlayer = 1;
    Legacy::v3::state.playerList[1].xpos = F(300);
    Legacy::v3::state.playerList[1].ypos = F(40);
    EXPECT_EQ(Legacy::v3::AddDebugHitbox(H_TYPE_TOUCH, nullptr, -4, -4, 4, 4), 0);
    EXPECT_EQ(debugHitboxList[0].position.x, F(300));
    EXPECT_EQ(debugHitboxList[0].position.y, F(40));
    EXPECT_EQ(Legacy::v3::AddDebugHitbox(H_TYPE_TOUCH, nullptr, -4, -4, 4, 4), 0);
    Legacy::v3::state.playerList[1].xpos += F(1);
    EXPECT_EQ(Legacy::v3::AddDebugHitbox(H_TYPE_TOUCH, nullptr, -4, -4, 4, 4), 1);

    Legacy::v3::Entity object = {};
    object.xpos = F(7);
    EXPECT_EQ(Legacy::v3::AddDebugHitbox(H_TYPE_BOX, &object, -4, -4, 4, 4), 2);
    EXPECT_EQ(debugHitboxList[2].position.x, F(7));

    // An active player number outside the two records at (0, 0).
    Legacy::v3::state.activePlayer = 7;
    EXPECT_EQ(Legacy::v3::AddDebugHitbox(H_TYPE_TOUCH, nullptr, -4, -4, 4, 5), 3);
    EXPECT_EQ(debugHitboxList[3].position.x, 0);
}

// ---- object probes and grips ----

enum ObjectCall { SNAP_FLOOR, SNAP_LWALL, SNAP_RWALL, SNAP_ROOF, GRIP_FLOOR, GRIP_LWALL, GRIP_RWALL, GRIP_ROOF };
const char *const callNames[] = { "FloorCollision", "LWallCollision", "RWallCollision", "RoofCollision",
                                  "FloorGrip",      "LWallGrip",      "RWallGrip",      "RoofGrip" };

void CallV4(ObjectCall call, int32 x, int32 y, int32 plane)
{
    using namespace Legacy::v4;
    void (*const f[])(int32, int32, int32) = { ObjectFloorCollision, ObjectLWallCollision, ObjectRWallCollision, ObjectRoofCollision,
                                               ObjectFloorGrip,      ObjectLWallGrip,      ObjectRWallGrip,      ObjectRoofGrip };
    f[call](x, y, plane);
}
void CallV3(ObjectCall call, int32 x, int32 y, int32 plane)
{
    using namespace Legacy::v3;
    void (*const f[])(int32, int32, int32) = { ObjectFloorCollision, ObjectLWallCollision, ObjectRWallCollision, ObjectRoofCollision,
                                               ObjectFloorGrip,      ObjectLWallGrip,      ObjectRWallGrip,      ObjectRoofGrip };
    f[call](x, y, plane);
}

// The current object of each generation in slot 100.
struct LegacyObjectProbes : LegacyTileSensors {
    ZelkTest::SavedGlobals objectState;
    Legacy::v4::Entity *object4 = &Legacy::v4::state.objectEntityList[100];
    Legacy::v3::Entity *object3 = &Legacy::v3::state.objectEntityList[100];

    void SetUp() override
    {
        LegacyTileSensors::SetUp();
        objectState.Save(Legacy::v4::state.objectEntityPos, Legacy::v3::state.objectLoop);
        Legacy::v4::state.objectEntityPos = 100;
        Legacy::v3::state.objectLoop      = 100;
    }
    void TearDown() override
    {
        objectState.Restore();
        *object4                     = {};
        *object3                     = {};
    }
};

TEST_F(LegacyObjectProbes, SnapsAndGripsOverTheMaskTable)
{
    struct ObjectCase {
        const char *what;
        std::vector<TilePut> tiles;
        ObjectCall call;
        int32 x, y; // the object, 16.16
        int32 xOffset, yOffset, plane;
        int32 resultV4, resultV3;
        int32 endX, endY;
    };
    const int32 H = 0x8000;
    const std::vector<ObjectCase> cases = {
        { "into a floor", { { 2, 2, FLAT8, 0, 0 } }, SNAP_FLOOR, F(165) + H, F(100) + H, 0, 72, 0, 1, 1, F(165) + H, F(96) },
        { "above the floor", { { 2, 2, FLAT8, 0, 0 } }, SNAP_FLOOR, F(165), F(100) + H, 0, 66, 0, 0, 0, F(165), F(100) + H },
        { "into a mirrored slope", { { 2, 2, SLOPE, 1, 0 } }, SNAP_FLOOR, F(165), F(164), 0, 4, 0, 1, 1, F(165), F(161) },
        { "into a roof", { { 2, 2, BLOCK, 0, 0 } }, SNAP_ROOF, F(165), F(170), 0, 0, 0, 1, 1, F(165), F(175) },
        { "into a left wall", { { 2, 2, BLOCK, 0, 0 } }, SNAP_LWALL, F(163) + H, F(165) + H, 0, 0, 0, 1, 1, F(160), F(165) + H },
        { "into a right wall", { { 2, 2, BLOCK, 0, 0 } }, SNAP_RWALL, F(170), F(165), 0, 0, 0, 1, 1, F(175), F(165) },
        // Top-only tiles: the floor probes take them, the wall snap does not, the wall grip does.
        { "top-only floor", { { 2, 2, BLOCK, 0, 1 } }, SNAP_FLOOR, F(165), F(165), 0, 0, 0, 1, 1, F(165), F(160) },
        { "top-only floor grip", { { 2, 2, BLOCK, 0, 1 } }, GRIP_FLOOR, F(165), F(158) + H, 0, 0, 0, 1, 1, F(165), F(160) },
        { "top-only left wall", { { 2, 2, BLOCK, 0, 1 } }, SNAP_LWALL, F(163), F(165), 0, 0, 0, 0, 0, F(163), F(165) },
        { "top-only left wall grip", { { 2, 2, BLOCK, 0, 1 } }, GRIP_LWALL, F(158) + H, F(165), 0, 0, 0, 1, 1, F(160), F(165) },
        { "roof grip", { { 2, 2, BLOCK, 0, 0 } }, GRIP_ROOF, F(165), F(180), 0, 0, 0, 1, 1, F(165), F(175) },
        { "right wall grip", { { 2, 2, BLOCK, 0, 0 } }, GRIP_RWALL, F(180), F(165), 0, 0, 0, 1, 1, F(175), F(165) },
        { "grip with offsets", { { 2, 2, BLOCK, 0, 0 } }, GRIP_RWALL, F(170), F(160), 10, 5, 0, 1, 1, F(165), F(160) },
        // Out of reach: the fraction goes, and a v3 wall grip still reports a top-only wall.
        { "floor 20 below", { { 2, 2, FLAT8, 0, 0 } }, GRIP_FLOOR, F(165), F(148) + 0x4000, 0, 0, 0, 0, 0, F(165), F(148) },
        { "top-only floor 20 below", { { 2, 2, FLAT8, 0, 1 } }, GRIP_FLOOR, F(165), F(148) + 0x4000, 0, 0, 0, 0, 0, F(165), F(148) },
        { "top-only wall 20 away", { { 2, 2, HALF, 0, 1 } }, GRIP_LWALL, F(148) + H, F(165), 0, 0, 0, 0, 1, F(148), F(165) },
        { "solid wall 20 away", { { 2, 2, HALF, 0, 0 } }, GRIP_LWALL, F(148) + H, F(165), 0, 0, 0, 0, 0, F(148), F(165) },
        // The plane comes from the call.
        { "plane 1", { { 2, 2, BLOCK, 0, 3, 0 } }, SNAP_FLOOR, F(165), F(165), 0, 0, 1, 1, 1, F(165), F(160) },
        { "plane 0", { { 2, 2, BLOCK, 0, 3, 0 } }, SNAP_FLOOR, F(165), F(165), 0, 0, 0, 0, 0, F(165), F(165) },
        { "plane 2", { { 2, 2, BLOCK, 0, 0 } }, SNAP_FLOOR, F(165), F(165), 0, 0, 2, 0, 0, F(165), F(165) },
        { "plane -1", { { 2, 2, BLOCK, 0, 0 } }, GRIP_FLOOR, F(165), F(165), 0, 0, -1, 0, 0, F(165), F(165) },
        // Pixel 0 lies outside the layer, pixel 1 inside; so do points past its width.
        { "x 0", { { 0, 2, BLOCK, 0, 0, 0xFF, 2 } }, SNAP_FLOOR, F(0), F(165), 0, 0, 0, 0, 0, F(0), F(165) },
        { "x 1", { { 0, 2, BLOCK, 0, 0, 0xFF, 2 } }, SNAP_FLOOR, F(1), F(165), 0, 0, 0, 1, 1, F(1), F(160) },
        { "past the layer", { { 2, 2, BLOCK, 0, 0 } }, SNAP_FLOOR, F(165), F(165), 512 - 165, 0, 0, 0, 0, F(165), F(165) },
        { "huge offsets", { { 2, 2, BLOCK, 0, 0 } }, GRIP_RWALL, F(165), F(165), INT32_MAX, INT32_MIN, 0, 0, 0, F(165), F(165) },
    };
    for (const ObjectCase &c : cases) {
        ResetStage();
        Legacy::stageLayouts[0].tiles[1 * 256 + 0] = 2;
        for (const TilePut &t : c.tiles)
            Put(t.tx, t.ty, t.tile, t.direction, t.flag, t.flag1, t.chunk);
        SCOPED_TRACE(std::string(c.what) + " (" + callNames[c.call] + ")");

        *object4 = {};
        object4->xpos = c.x;
        object4->ypos = c.y;
        Legacy::v4::state.scriptEng.checkResult = 9;
        CallV4(c.call, c.xOffset, c.yOffset, c.plane);
        EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, c.resultV4) << "v4";
        EXPECT_EQ(object4->xpos, c.endX) << "v4";
        EXPECT_EQ(object4->ypos, c.endY) << "v4";

        *object3 = {};
        object3->xpos = c.x;
        object3->ypos = c.y;
        Legacy::v3::state.scriptEng.checkResult = 9;
        CallV3(c.call, c.xOffset, c.yOffset, c.plane);
        EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, c.resultV3) << "v3";
        EXPECT_EQ(object3->xpos, c.endX) << "v3";
        EXPECT_EQ(object3->ypos, c.endY) << "v3";
    }

    // No current object: nothing but the result.
    Legacy::v4::state.objectEntityPos = -1;
    Legacy::v4::state.scriptEng.checkResult = 9;
    Legacy::v4::ObjectFloorGrip(0, 0, 0);
    EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, 0);
    Legacy::v3::state.objectLoop = LEGACY_V3_ENTITY_COUNT;
    Legacy::v3::state.scriptEng.checkResult = 9;
    Legacy::v3::ObjectRoofCollision(0, 0, 0);
    EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, 0);
}

TEST_F(LegacyObjectProbes, EntityGripsTryTheGroupFirst)
{
    struct GripCase {
        const char *what;
        bool right;
        int32 dx, dy, value0, xOffset;
        int32 result, endX; // endX relative to the target's x, or absolute when the target is not gripped
        bool onTarget;
    };
    // A left wall 8 pixels right of the object, for the calls that fall through to the wall grip.
    const GripCase cases[] = {
        { "left, 20 left and 10 down", false, -20, 10, 1, 0, 1, -F(16), true },
        { "left, target value 0", false, -20, 10, 0, 0, 2, -F(16), true },
        { "left, window corners", false, 16, -16, 1, 0, 1, -F(16), true },
        { "left, with an offset", false, -20, 0, 1, 4, 1, -F(20), true },
        { "left, 17 right", false, 17, 0, 1, 0, 1, F(208), false },
        { "left, 33 left", false, -33, 0, 1, 0, 1, F(208), false },
        { "left, 17 down", false, 0, 17, 1, 0, 1, F(208), false },
        { "right, 40 right", true, 40, 0, 1, 0, 1, F(16), true },
        { "right, 48 right", true, 48, -16, 0, 0, 2, F(16), true },
        { "right, 49 right", true, 49, 0, 1, 0, 0, F(200), false }, // the wall beyond reach: fraction dropped
    };
    for (const GripCase &c : cases) {
        SCOPED_TRACE(c.what);
        ResetStage();
        Put(5, 4, BLOCK); // x 208-223, y 192-207
        *object4         = {};
        object4->xpos    = F(200) + 0x8000;
        object4->ypos    = F(200);
        object4->values[44] = 5;
        Legacy::v4::Entity &target = Legacy::v4::state.objectEntityList[101];
        target                     = {};
        target.xpos                = F(200 + c.xOffset + c.dx) + 0x1234;
        target.ypos                = F(200 + c.dy);
        target.values[0]           = c.value0;
        Legacy::v4::TypeGroupList &group = Legacy::v4::state.objectTypeGroupList[5];
        group.entityRefs[0] = 99999; // a bad reference is passed over
        group.entityRefs[1] = 101;
        group.listSize      = 2;

        if (c.right)
            Legacy::v4::ObjectREntityGrip(c.xOffset, 0, 0);
        else
            Legacy::v4::ObjectLEntityGrip(c.xOffset, 0, 0);
        EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, c.result);
        EXPECT_EQ(object4->xpos, c.onTarget ? target.xpos + c.endX : c.endX);
        group.listSize = 0;
        target         = {};
    }

    // Groups 0 and past the 259, and an empty or negative list, go straight to the wall grip.
    for (int32 g : { 0, -1, LEGACY_V4_TYPEGROUP_COUNT, 100000 }) {
        *object4            = {};
        object4->xpos       = F(200);
        object4->ypos       = F(200);
        object4->values[44] = g;
        Legacy::v4::ObjectLEntityGrip(0, 0, 0);
        EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, 1) << g;
        EXPECT_EQ(object4->xpos, F(208)) << g;
    }
    Legacy::v4::state.objectTypeGroupList[5].listSize = -3;
    *object4            = {};
    object4->values[44] = 5;
    Legacy::v4::ObjectREntityGrip(0, 0, 0);
    EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, 0);
    Legacy::v4::state.objectTypeGroupList[5].listSize = 0;
}

// The v3 grip on a box remembered from an earlier side contact (owner in slot 50 at (300, 300), box
// 16 pixels on each side), for the active player with the hitbox (-10, -20, 10, 20).
struct LegacyEntityGripV3 : LegacyHitboxes {
    ZelkTest::SavedGlobals saved;
    Legacy::v3::Entity body = {};
    Legacy::v3::Player *player = &Legacy::v3::state.playerList[0];

    void SetUp() override
    {
        LegacyHitboxes::SetUp();
        saved.Save(*player, Legacy::v3::state.activePlayer, Legacy::v3::state.collisionStorage[0], Legacy::v3::state.collisionStorage[1]);
        Legacy::v3::state.activePlayer = 0;
        *player                  = {};
        body.animation           = 1;
        body.frame               = 3;
        player->animationFile    = file;
        player->entity           = &body;
        Legacy::v3::state.objectEntityList[50].xpos = F(300);
        Legacy::v3::state.objectEntityList[50].ypos = F(300);
        Remember(1);
    }
    void TearDown() override
    {
        saved.Restore();
        Legacy::v3::state.objectEntityList[50] = {};
        LegacyHitboxes::TearDown();
    }
    static void Remember(int32 entries)
    {
        Legacy::v3::state.collisionStorage[0] = { 50, 7, -16, 16, -16, 16 };
        Legacy::v3::state.collisionStorage[1] =
            entries > 1 ? Legacy::v3::CollisionStore { 50, 7, -16, 16, -16, 16 } : Legacy::v3::CollisionStore { -1, -1, 0, 0, 0, 0 };
    }
    static bool Emptied()
    {
        for (const Legacy::v3::CollisionStore &e : Legacy::v3::state.collisionStorage)
            if (e.entityNo != -1 || e.type != -1 || e.left || e.right || e.top || e.bottom)
                return false;
        return true;
    }
};

TEST_F(LegacyEntityGripV3, GripsTheRememberedBoxFromEitherSide)
{
    struct Case {
        const char *what;
        int32 entries, flag, direction, type;
        int32 x, y, xv; // pixels
        int32 result, endX;
        bool emptied;
    };
    const Case cases[] = {
        // Flag 1: the player comes from the right onto the box's right side (x 316).
        { "right side", 1, 1, 0, 0, 325, 300, -2, 1, 326, false },
        { "right side, vertical miss", 1, 1, 0, 0, 325, 350, -2, 0, 325, false },
        { "right side, vertical miss, type 1", 1, 1, 0, 1, 325, 350, -2, 0, 325, true },
        { "right side, horizontal miss, type 1", 1, 1, 0, 1, 340, 300, -2, 0, 340, false },
        { "right side, lowered band misses", 1, 1, 1, 0, 325, 280, -2, 0, 325, false },
        { "right side, lowered band", 1, 1, 1, 0, 325, 300, -2, 1, 326, false },
        // Flag 0: from the left onto the left side (x 284); the player is moved before the vertical test.
        { "left side", 1, 0, 0, 0, 276, 300, 2, 1, 274, false },
        { "left side, vertical miss", 1, 0, 0, 0, 276, 350, 2, 0, 274, false },
        { "left side, vertical miss, type 1", 1, 0, 0, 1, 276, 350, 2, 0, 274, true },
        { "left side, horizontal miss", 1, 0, 0, 1, 276, 300, -10, 0, 276, false },
        // Two boxes remembered: no grip; type 1 empties the storage.
        { "two boxes", 2, 1, 0, 0, 325, 300, -2, 1, 325, false },
        { "two boxes, type 1", 2, 1, 0, 1, 325, 300, -2, 1, 325, true },
        { "nothing remembered", 0, 1, 0, 0, 325, 300, -2, 0, 325, true },
        // Type 2 with no object of the remembered type keeps the count's result; other types do nothing.
        { "type 2, no object of the type", 1, 1, 0, 2, 325, 300, -2, 1, 325, false },
        { "type 2, nothing remembered", 0, 1, 0, 2, 325, 300, -2, 0, 325, true },
        { "type 3", 1, 1, 0, 3, 325, 300, -2, 1, 325, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Remember(c.entries);
        if (c.entries == 0)
            Legacy::v3::state.collisionStorage[0] = { -1, -1, 0, 0, 0, 0 };
        for (Legacy::v3::Entity &e : Legacy::v3::state.objectEntityList)
            if (e.type == 7)
                e.type = 0;
        player->xpos      = F(c.x);
        player->ypos      = F(c.y);
        player->xvelocity = F(c.xv);
        Legacy::v3::ObjectEntityGrip(c.flag, c.direction, c.type);
        EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, c.result);
        EXPECT_EQ(player->xpos, F(c.endX));
        EXPECT_EQ(Emptied(), c.emptied);
    }

    // Type 2 runs the box test for each object of the remembered type as that object's own; the
    // running slot and the command's operands are the caller's again afterwards.
    Remember(1);
    Legacy::v3::state.objectEntityList[60].type = 7;
    ZelkTest::SavedGlobals loopState(Legacy::v3::state.objectLoop);
    Legacy::v3::state.objectLoop = 12;
    for (int32 k = 0; k < 10; ++k)
        Legacy::v3::state.scriptEng.operands[k] = 100 + k;
    Legacy::v3::ObjectEntityGrip(0, 0, 2);
    EXPECT_EQ(Legacy::v3::state.objectLoop, 12);
    for (int32 k = 0; k < 10; ++k)
        EXPECT_EQ(Legacy::v3::state.scriptEng.operands[k], 100 + k);
    Legacy::v3::state.objectEntityList[60].type = 0;
    loopState.Restore();

    // An owner slot outside the object list: no contact, and type 1 drops the entry.
    Legacy::v3::state.collisionStorage[0].entityNo = 5000;
    player->xpos = F(325);
    Legacy::v3::ObjectEntityGrip(1, 0, 0);
    EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, 0);
    EXPECT_FALSE(Emptied());
    Legacy::v3::ObjectEntityGrip(1, 0, 1);
    EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, 0);
    EXPECT_TRUE(Emptied());
    EXPECT_EQ(player->xpos, F(325));
}

} // namespace
