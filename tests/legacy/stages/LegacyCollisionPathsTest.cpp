// Path grip and air collision of both legacy generations, run frame by frame over small in-memory
// stages: flat runs, slopes, a loop, ledges, walls, ceilings, landings and the generations' differences.

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyCollision.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/stages/CollisionV4.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include "legacy/stages/CollisionPathStage.hpp"
#include "legacy/stages/LegacyCollisionPaths.hpp"
#include "support/SavedGlobals.hpp"

#include <algorithm>
#include <climits>
#include <vector>

using namespace Zelk;
using namespace Zelk::Legacy;
using namespace ZelkTest;

namespace
{

constexpr int32 kFloorY = 256;

// Level ground from kFloorY down.
bool FlatGround(int32, int32, int32 y) { return y >= kFloorY; }

// Ground at 320, an up-slope (1 px per 2) from x 200 to 328, a plateau at 256 up to 456, a down-slope
// back to 320 at 584, level again after it.
int32 HillHeight(int32 x)
{
    if (x < 200) return 320;
    if (x < 328) return 320 - (x - 200) / 2;
    if (x < 456) return 256;
    if (x < 584) return 256 + (x - 456) / 2;
    return 320;
}
bool Hill(int32, int32 x, int32 y) { return y >= HillHeight(x); }

// One tile-wide wall from the top of the stage to level ground, its left face at x 400.
constexpr int32 kWallX = 400;
bool WallOnGround(int32, int32 x, int32 y) { return y >= kFloorY || (x >= kWallX && x < kWallX + 16); }

class CollisionPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CalculateTrigAngles();
        UsePathHitbox();
        v4::state.scriptEng = {};
        v3::state.scriptEng = {};
    }
    // The stage tables and the animation data go back to empty for the tests that follow.
    void TearDown() override
    {
        memset(stageLayouts[0].tiles, 0, sizeof(stageLayouts[0].tiles));
        memset(&tiles128x128, 0, sizeof(tiles128x128));
        memset(Legacy::collisionMasks, 0, sizeof(Legacy::collisionMasks));
        ClearAnimationData();
        v4::state.scriptStore.objectScriptList[1].animationFile = nullptr;
        saved.Restore();
    }
    SavedGlobals saved{ v3::state.playerList[0], v3::state.objectEntityList[0] };

    // The frame a script would run around the call: ground speed held, gravity in the air.
    static void Frame(v4::Entity &e, int32 groundSpeed, int32 gravity = 0x3800)
    {
        if (e.gravity == 1)
            e.yvel += gravity;
        else
            e.speed = groundSpeed;
        v4::ProcessTileCollisions(&e);
    }

    static int32 Px(int32 v) { return v >> 16; }
};

// ---- ground ----

TEST_F(CollisionPaths, FlatRunKeepsTheGroundAndSetsEveryFloorSensor)
{
    ASSERT_TRUE(BuildPathStage(4, 4, FlatGround));
    v4::Entity e;
    PlaceEntity(e, 100, kFloorY - 20);
    for (int32 f = 0; f < 20; ++f) Frame(e, 0x40000);
    EXPECT_EQ(e.xpos, (100 + 80) << 16);
    EXPECT_EQ(e.ypos, (kFloorY - 20) << 16);
    EXPECT_EQ(e.gravity, 0);
    EXPECT_EQ(e.angle, 0);
    EXPECT_EQ(e.collisionMode, 0);
    for (int32 i = 0; i < 5; ++i) EXPECT_EQ(e.floorSensors[i], 1) << i;
    EXPECT_EQ(v4::state.scriptEng.checkResult, 0);

    // At rest: one zero step, and the entity stays where it stands.
    Frame(e, 0);
    EXPECT_EQ(e.xpos, (100 + 80) << 16);
    EXPECT_EQ(e.ypos, (kFloorY - 20) << 16);
    EXPECT_EQ(e.gravity, 0);
}

TEST_F(CollisionPaths, ToleranceFollowsSignedSpeedOnLevelGround)
{
    ASSERT_TRUE(BuildPathStage(4, 4, FlatGround));
    struct Case {
        int32 speed;
        int32 angle;
        int32 tolerance;
    } cases[] = { { -0x70000, 0, 8 }, { 0x70000, 0, 15 }, { 0x5FFFF, 0, 8 }, { 0x60000, 0, 15 }, { 0x10000, 1, 15 } };
    for (const Case &c : cases) {
        v4::Entity e;
        PlaceEntity(e, 200, kFloorY - 20);
        e.speed = c.speed;
        e.angle = c.angle;
        v4::ProcessTileCollisions(&e);
        EXPECT_EQ(v4::state.collisionTolerance, c.tolerance) << c.speed << " at angle " << c.angle;
    }
}

TEST_F(CollisionPaths, SlopesAreFollowedUpAndDown)
{
    ASSERT_TRUE(BuildPathStage(6, 4, Hill));
    v4::Entity e;
    PlaceEntity(e, 120, 320 - 20);
    bool sawUp = false, sawDown = false;
    int32 previousY = e.ypos;
    for (int32 f = 0; f < 160 && Px(e.xpos) < 660; ++f) {
        Frame(e, 0x40000);
        ASSERT_EQ(e.gravity, 0) << "left the ground at x " << Px(e.xpos);
        const int32 x = Px(e.xpos);
        // The feet rest on the highest ground under the three sensors (9 px either side).
        const int32 highest = std::min({ HillHeight(x - 10), HillHeight(x), HillHeight(x + 9) });
        EXPECT_NEAR(Px(e.ypos) + 20, highest, 2) << "at x " << x;
        if (x > 220 && x < 310) {
            sawUp |= e.angle >= 0xE8 && e.angle <= 0xF2;
            EXPECT_LE(e.ypos, previousY);
        }
        if (x > 476 && x < 566) {
            sawDown |= e.angle >= 0x0E && e.angle <= 0x18;
            EXPECT_GE(e.ypos, previousY);
        }
        previousY = e.ypos;
    }
    EXPECT_TRUE(sawUp);
    EXPECT_TRUE(sawDown);
    EXPECT_GE(Px(e.xpos), 660);
    EXPECT_EQ(e.ypos, (320 - 20) << 16);
    EXPECT_EQ(e.angle, 0);
    EXPECT_EQ(e.rotation, 0);
}

// Among ground sensors at the same height on a floor a later one wins only when it is nearly level;
// on walls and roofs ties keep the earlier sensor.
TEST_F(CollisionPaths, GroundSensorChoiceAndTies)
{
    using Sensor = Legacy::CollisionSensor;
    struct Case {
        uint8 mode;
        Sensor s[3];
        int32 chosen;
    } cases[] = {
        { 0, { { 0, 100, 0, 1 }, { 0, 100, 0x10, 1 }, { 0, 0, 0, 0 } }, 0 },
        { 0, { { 0, 100, 0, 1 }, { 0, 100, 250, 1 }, { 0, 0, 0, 0 } }, 1 },
        { 0, { { 0, 100, 0x10, 1 }, { 0, 100, 7, 1 }, { 0, 100, 0x10, 1 } }, 1 },
        { 0, { { 0, 100, 0, 1 }, { 0, 99, 0x10, 1 }, { 0, 98, 0x30, 0 } }, 1 },
        { 1, { { 50, 0, 0xC0, 1 }, { 50, 0, 0xC0, 1 }, { 49, 0, 0xC0, 1 } }, 2 },
        { 1, { { 50, 0, 0xC0, 1 }, { 50, 0, 0xC0, 1 }, { 51, 0, 0xC0, 1 } }, 0 },
        { 2, { { 0, 80, 0x80, 1 }, { 0, 81, 0x80, 1 }, { 0, 81, 0x80, 1 } }, 1 },
        { 3, { { 60, 0, 0x40, 0 }, { 60, 0, 0x40, 1 }, { 61, 0, 0x40, 1 } }, 2 },
        { 3, { { 60, 0, 0x40, 0 }, { 60, 0, 0x40, 0 }, { 61, 0, 0x40, 0 } }, -1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Paths::ChooseGroundSensor(c.s, c.mode), c.chosen) << "mode " << int(c.mode);
}

// A loop of inner radius 128 standing on level ground at 448. Plane 0 lacks the lower-left quarter
// of the ring (the way in), plane 1 the lower-right quarter (the way out); a script switches the
// plane at the top, as a plane-switching object does.
constexpr int32 kLoopFloor = 448, kLoopX = 512, kLoopY = 320, kLoopR = 128;
bool Loop(int32 plane, int32 x, int32 y)
{
    if (y >= kLoopFloor)
        return true;
    const int32 dx = x - kLoopX, dy = y - kLoopY;
    if (dx < -(kLoopR + 32) || dx > kLoopR + 32 || dy < -(kLoopR + 32))
        return false;
    if (dx * dx + dy * dy <= kLoopR * kLoopR)
        return false;
    if (dy > 0 && ((plane == 0 && dx < 0) || (plane == 1 && dx > 0)))
        return false;
    return true;
}

TEST_F(CollisionPaths, FullLoopAtSpeedComesOutOnTheGround)
{
    ASSERT_TRUE(BuildPathStage(8, 4, Loop));
    v4::Entity e;
    PlaceEntity(e, 200, kLoopFloor - 20);
    std::vector<int32> modes{ 0 };
    int32 f = 0;
    for (; f < 400 && !(Px(e.xpos) > kLoopX + kLoopR + 64 && e.collisionPlane == 1); ++f) {
        Frame(e, 0x80000);
        ASSERT_EQ(e.gravity, 0) << "fell at frame " << f << " x " << Px(e.xpos) << " y " << Px(e.ypos);
        if (e.collisionMode == 2)
            e.collisionPlane = 1;
        if (e.collisionMode != modes.back())
            modes.push_back(e.collisionMode);
    }
    EXPECT_EQ(modes, (std::vector<int32>{ 0, 1, 2, 3, 0 }));
    EXPECT_EQ(e.collisionMode, 0);
    EXPECT_EQ(e.ypos, (kLoopFloor - 20) << 16);
    EXPECT_EQ(e.angle, 0);
    EXPECT_GT(Px(e.xpos), kLoopX + kLoopR + 64);
}

TEST_F(CollisionPaths, RunningOffALedgeFallsAndLands)
{
    ASSERT_TRUE(BuildPathStage(4, 4, [](int32, int32 x, int32 y) { return y >= 400 || (y >= 256 && x < 304); }));
    v4::Entity e;
    PlaceEntity(e, 250, 256 - 20);
    int32 f = 0;
    while (f++ < 40 && e.gravity == 0) {
        const int32 before = e.xpos;
        Frame(e, 0x40000);
        if (e.gravity == 1) {
            // Leaving level ground: the ground speed becomes xvel, and the entity moves by it at once.
            EXPECT_EQ(e.xvel, 0x40000);
            EXPECT_EQ(e.yvel, 0);
            EXPECT_EQ(e.speed, 0x40000);
            EXPECT_EQ(e.xpos, before + 0x40000);
            EXPECT_EQ(e.collisionMode, 0);
            EXPECT_GE(Px(e.xpos), 304 + 10 - 4);
        }
    }
    ASSERT_EQ(e.gravity, 1);
    for (f = 0; f < 60 && e.gravity == 1; ++f) Frame(e, 0);
    EXPECT_EQ(e.gravity, 0);
    EXPECT_EQ(v4::state.scriptEng.checkResult, 1);
    EXPECT_EQ(e.ypos, (400 - 20) << 16);
    EXPECT_EQ(e.yvel, 0);
    EXPECT_EQ(e.speed, 0x40000); // level landing keeps xvel as ground speed
}

// A v4 entity and a v3 player running into a wall on the ground, alike unless a row says otherwise.
TEST_F(CollisionPaths, WallStopsTheRunAndCountsPushing)
{
    struct Outcome {
        int32 x, y;
        uint8 gravity;
    };
    struct Case {
        const char *what;
        SolidShape stage;
        int32 x, y, speed, frames;
        Outcome v4, v3;
    };
    // A spike one pixel wide and six high two pixels before the wall's face: where the wall stops
    // the run, v4 moves its leading ground sensor onto it (face - 2) and stands on it; v3 keeps the
    // sensor where it was, on the ground below.
    auto spikeAtTheWall = [](int32 p, int32 x, int32 y) { return WallOnGround(p, x, y) || (x == kWallX - 2 && y >= kFloorY - 6); };
    // A wall hanging from the top with no ground within reach: the run leaves the ground against it.
    auto hangingWall = [](int32 left) {
        return [left](int32, int32 x, int32 y) { return y >= 400 || (x >= left && x < left + 16 && y < 250); };
    };
    const Case cases[] = {
        { "from the left", WallOnGround, 300, kFloorY - 20, 0x60000, 30, { kWallX - 10, kFloorY - 20, 0 }, { kWallX - 10, kFloorY - 20, 0 } },
        { "from the right", WallOnGround, 500, kFloorY - 20, -0x60000, 30, { kWallX + 15 + 10 + 1, kFloorY - 20, 0 },
          { kWallX + 15 + 10 + 1, kFloorY - 20, 0 } },
        { "a spike at the wall's foot", spikeAtTheWall, 300, kFloorY - 20, 0x60000, 30, { kWallX - 10, kFloorY - 6 - 20, 0 },
          { kWallX - 10, kFloorY - 20, 0 } },
        // The wall sensor, 11 px ahead of the centre and moved 4 px, meets the face; by the new air
        // speed x goes beside it: face - collisionRight, or face - collisionLeft + 1 on a right face.
        { "leaving the ground at a left face", hangingWall(kWallX), kWallX - 12, 200, 0x40000, 1, { kWallX - 10, 200, 1 },
          { kWallX - 10, 200, 1 } },
        { "leaving the ground at a right face", hangingWall(kWallX - 16), kWallX + 12, 200, -0x40000, 1, { kWallX - 1 + 10 + 1, 200, 1 },
          { kWallX - 1 + 10 + 1, 200, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BuildPathStage(8, 4, c.stage));
        v4::Entity e;
        PlaceEntity(e, c.x, c.y);
        e.right = c.speed > 0;
        e.left  = c.speed < 0;
        v3::Player &p = v3::state.playerList[0];
        PlacePlayer(p, 0, c.x, c.y);
        p.right = c.speed > 0;
        p.left  = c.speed < 0;
        for (int32 f = 0; f < c.frames; ++f) {
            Frame(e, c.speed);
            if (p.gravity != 1)
                p.speed = c.speed;
            v3::ProcessPlayerTileCollisions(&p);
        }
        EXPECT_EQ(e.xpos, c.v4.x << 16);
        EXPECT_EQ(e.ypos, c.v4.y << 16);
        EXPECT_EQ(e.gravity, c.v4.gravity);
        EXPECT_EQ(e.speed, 0);
        EXPECT_EQ(p.xpos, c.v3.x << 16);
        EXPECT_EQ(p.ypos, c.v3.y << 16);
        EXPECT_EQ(p.gravity, c.v3.gravity);
        EXPECT_EQ(p.speed, 0);
        if (c.v4.gravity) {
            // Off the ground the speed became the air speed, which the wall leaves as it was.
            EXPECT_EQ(e.xvel, c.speed);
            EXPECT_EQ(e.yvel, 0);
            EXPECT_EQ(e.pushing, 1);
            EXPECT_EQ(e.collisionMode, 0);
            EXPECT_EQ(p.xvelocity, c.speed);
            EXPECT_EQ(p.yvelocity, 0);
            EXPECT_EQ(p.pushing, 1);
            EXPECT_EQ(p.collisionMode, 0);
            continue;
        }
        EXPECT_EQ(e.pushing, 2); // counts up to 2 while the wall holds
        EXPECT_EQ(p.pushing, 2);
        e.left = e.right = 0;
        Frame(e, 0);
        EXPECT_EQ(e.pushing, 0);
        p.left = p.right = 0;
        p.speed          = 0;
        v3::ProcessPlayerTileCollisions(&p);
        EXPECT_EQ(p.pushing, 0);
    }
}

// Slow on a wall the entity lets go unless controlLock holds it; slow on a roof it always lets go.
TEST_F(CollisionPaths, SlowOnWallsAndRoofsLetsGo)
{
    ASSERT_TRUE(BuildPathStage(6, 4, [](int32, int32 x, int32 y) { return x >= 400 || x < 200 || y < 200; }));
    struct Case {
        uint8 mode;
        int32 x, y, angle;
        int32 speed;
        uint8 lock;
        bool falls;
        int32 endX, endY; // pixels after one call
    } cases[] = {
        { 1, 380, 300, 0xC0, 0x10000, 0, true, 380, 299 },  { 1, 380, 300, 0xC0, 0x10000, 5, false, 380, 299 },
        { 1, 380, 300, 0xC0, 0x30000, 0, false, 380, 297 }, { 3, 220, 300, 0x40, 0x10000, 0, true, 220, 301 },
        { 3, 220, 300, 0x40, 0x30000, 0, false, 220, 303 }, { 2, 300, 220, 0x80, 0x10000, 5, true, 300 + 2, 220 },
        { 2, 300, 220, 0x80, 0x30000, 0, false, 297, 220 },
    };
    for (const Case &c : cases) {
        v4::Entity e;
        PlaceEntity(e, c.x, c.y);
        e.collisionMode = c.mode;
        e.angle         = c.angle;
        e.speed         = c.speed;
        e.controlLock   = c.lock;
        e.xvel          = 0x20000;
        v4::ProcessTileCollisions(&e);
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " speed " << c.speed << " lock " << int(c.lock));
        EXPECT_EQ(e.gravity, c.falls ? 1 : 0);
        EXPECT_EQ(e.xpos, c.endX << 16);
        EXPECT_EQ(e.ypos, c.endY << 16);
        if (c.falls) {
            EXPECT_EQ(e.collisionMode, 0);
            EXPECT_EQ(e.angle, 0);
            EXPECT_EQ(e.speed, 0x20000); // taken from xvel
            EXPECT_EQ(e.controlLock, c.mode == 2 ? c.lock : 30);
        }
        else {
            EXPECT_EQ(e.collisionMode, c.mode);
            EXPECT_EQ(e.angle, c.angle);
            EXPECT_EQ(e.rotation, c.angle * 2);
        }
    }
}

// Speeds from scripts far past anything a game reaches still cannot carry an entity through a wall
// one tile thick, on the ground or in the air, in either direction.
TEST_F(CollisionPaths, NoTunnellingThroughAOneTileWall)
{
    ASSERT_TRUE(BuildPathStage(8, 4, WallOnGround));
    struct Case {
        uint8 gravity;
        int32 startX;
        int32 speed;
        int32 stopX;
    } cases[] = {
        { 0, 300, 0x180000, kWallX - 10 },   { 0, 300, INT32_MAX, kWallX - 10 }, { 0, 500, INT32_MIN, kWallX + 26 },
        { 1, 300, 0x180000, kWallX - 10 },   { 1, 300, INT32_MAX, kWallX - 10 }, { 1, 500, INT32_MIN, kWallX + 26 },
        { 1, 500, -0x180000, kWallX + 26 },
    };
    for (const Case &c : cases) {
        v4::Entity e;
        PlaceEntity(e, c.startX, c.gravity ? 200 : kFloorY - 20);
        e.gravity = c.gravity;
        if (c.gravity)
            e.xvel = c.speed;
        for (int32 f = 0; f < 20; ++f) Frame(e, c.speed, 0);
        EXPECT_EQ(e.xpos, c.stopX << 16) << "gravity " << int(c.gravity) << " speed " << c.speed;
    }
}

// ---- air ----

TEST_F(CollisionPaths, CeilingHitStopsTheRise)
{
    ASSERT_TRUE(BuildPathStage(4, 4, [](int32, int32, int32 y) { return y >= 400 || y < 200; }));
    v4::Entity e;
    PlaceEntity(e, 300, 260);
    e.gravity = 1;
    e.yvel    = -0x60000;
    for (int32 f = 0; f < 10 && v4::state.scriptEng.checkResult == 0; ++f) v4::ProcessTileCollisions(&e);
    EXPECT_EQ(v4::state.scriptEng.checkResult, 2);
    EXPECT_EQ(e.ypos, (199 + 20 + 1) << 16); // the head one row below the ceiling's last solid row
    EXPECT_EQ(e.yvel, 0);
    EXPECT_EQ(e.gravity, 1);
}

TEST_F(CollisionPaths, LandingAndCeilingInOneCallReportTheCeiling)
{
    // A gap two rows lower than the body: the feet and the head are both one row inside.
    ASSERT_TRUE(BuildPathStage(4, 4, [](int32, int32, int32 y) { return y >= 238 || y < 200; }));
    v4::Entity e;
    PlaceEntity(e, 300, 219);
    e.gravity = 1;
    e.xvel    = 0x20000; // fast enough sideways for the roof probes
    e.yvel    = 0x8000;
    v4::ProcessTileCollisions(&e);
    EXPECT_EQ(v4::state.scriptEng.checkResult, 2);
    EXPECT_EQ(e.gravity, 0); // landed first
    EXPECT_EQ(e.speed, 0x20000);
    EXPECT_EQ(e.ypos, (199 + 20 + 1) << 16);
    EXPECT_EQ(e.yvel, 0);
}

TEST_F(CollisionPaths, SlopedCeilingAttachesOnlyWhenMovingAlongIt)
{
    // A ceiling falling 1 px per px to the left: roof angle 0x60.
    ASSERT_TRUE(BuildPathStage(6, 4, [](int32, int32 x, int32 y) { return y >= 400 || x + y < 520; }));
    struct Case {
        int32 xvel;
        bool attaches;
    } cases[] = { { -0x30000, true }, { 0x30000, false } };
    for (const Case &c : cases) {
        v4::Entity e;
        PlaceEntity(e, 320, 300);
        e.gravity = 1;
        e.xvel    = c.xvel;
        for (int32 f = 0; f < 20 && v4::state.scriptEng.checkResult == 0; ++f) {
            e.yvel = -0x60000;
            v4::ProcessTileCollisions(&e);
        }
        EXPECT_EQ(v4::state.scriptEng.checkResult, 2);
        EXPECT_EQ(e.yvel, 0);
        if (c.attaches) {
            EXPECT_EQ(e.gravity, 0);
            EXPECT_EQ(e.collisionMode, 3);
            EXPECT_EQ(e.angle, 0x60);
            EXPECT_EQ(e.rotation, 0xC0);
            EXPECT_EQ(e.speed, -0x60000);
        }
        else {
            EXPECT_EQ(e.gravity, 1);
            EXPECT_EQ(e.collisionMode, 0);
        }
    }
}

// Slopes side by side, 128 px apart, each 96 px wide around its centre; ratio is the drop per pixel
// to the right (negative rises).
struct SlopeSegment {
    int32 centre;
    double ratio;
};
const SlopeSegment kSlopes[] = { { 128, 0.0 }, { 256, 0.125 }, { 384, 0.5 }, { 512, -0.5 }, { 640, 2.0 }, { 768, -2.0 } };

int32 SlopeHeight(int32 x)
{
    for (const SlopeSegment &s : kSlopes) {
        if (x >= s.centre - 64 && x < s.centre + 64) {
            const int32 d = std::clamp(x - s.centre, -48, 48);
            return 400 + (int32)(d * s.ratio);
        }
    }
    return 400;
}

TEST_F(CollisionPaths, LandingsOnSlopesSetModeAndSpeedByAngle)
{
    ASSERT_TRUE(BuildPathStage(7, 5, [](int32, int32 x, int32 y) { return y >= SlopeHeight(x); }));
    struct Case {
        int32 centre;
        int32 yvel;
        bool down;
        int32 angleMin, angleMax;
        int32 mode;
        int32 shift;
        int32 speed;
    } cases[] = {
        { 128, 0x40000, false, 0x00, 0x00, 0, 0, 0 },
        { 256, 0x40000, false, 0x01, 0x0F, 0, 0, 0 },
        { 384, 0x40000, false, 0x10, 0x1F, 0, 0, 0x20000 },
        { 384, 0x40000, true, 0x10, 0x1F, 0, 0, (0x40000 + 0x40000 / 12) >> 1 },
        { 512, 0x40000, false, 0xE1, 0xF0, 0, 0, -0x20000 },
        { 640, 0x40000, false, 0x21, 0x5F, 3, 4, 0x40000 },
        { 640, 0x200000, false, 0x21, 0x5F, 3, 4, 0x180000 },
        { 768, 0x40000, false, 0xA1, 0xDF, 1, -4, -0x40000 },
    };
    for (const Case &c : cases) {
        v4::Entity e;
        PlaceEntity(e, c.centre, SlopeHeight(c.centre) - 60);
        e.gravity     = 1;
        e.down        = c.down;
        e.controlLock = 5;
        int32 landedX = 0;
        for (int32 f = 0; f < 30 && e.gravity == 1; ++f) {
            e.yvel  = c.yvel;
            landedX = e.xpos;
            v4::ProcessTileCollisions(&e);
        }
        SCOPED_TRACE(testing::Message() << "slope at " << c.centre << " yvel " << c.yvel);
        ASSERT_EQ(e.gravity, 0);
        EXPECT_EQ(v4::state.scriptEng.checkResult, 1);
        EXPECT_GE(e.angle, c.angleMin);
        EXPECT_LE(e.angle, c.angleMax);
        EXPECT_EQ(e.collisionMode, c.mode);
        EXPECT_EQ(e.xpos - landedX, c.shift << 16);
        EXPECT_EQ(e.speed, c.speed);
        EXPECT_EQ(e.yvel, 0);
        EXPECT_EQ(e.rotation, e.angle * 2);
        EXPECT_EQ(e.controlLock, (c.angleMin < 0x20 || c.angleMax > 0xE0) ? 0 : 5);
    }
}

// ---- the v3 players: the same movement with its own constants ----

// One row per difference: a v4 entity and a v3 player set up alike on the same stage.
TEST_F(CollisionPaths, V3DiffersWhereItsConstantsDiffer)
{
    struct Case {
        const char *what;
        SolidShape stage;
        int32 x, y;
        uint8 gravity;
        int32 speed; // ground speed, or xvel in the air
        int32 yvel;
        int32 frames;
        // Outcome after the frames: x in pixels, whether the actor is airborne, checkResult.
        int32 v4X, v3X;
        bool v4Air, v3Air;
        int32 v4Result, v3Result;
    };
    // The drop sits on a tile edge, so every tile keeps a level surface.
    auto stepDown = [](int32 drop) {
        return [drop](int32, int32 x, int32 y) { return y >= (x < 304 ? 192 : 192 + drop); };
    };
    auto wallAbove = [](int32, int32 x, int32 y) { return y >= 400 || (x >= kWallX && x < kWallX + 16 && y < 200); };
    auto fullWall  = [](int32, int32 x, int32 y) { return y >= 400 || (x >= kWallX && x < kWallX + 16); };
    auto ceiling   = [](int32, int32, int32 y) { return y >= 400 || y < 200; };
    const Case cases[] = {
        // A 10 px drop at 4 px per frame: v4 searches 8 px slowly on level ground, v3 always 14.
        { "10 px step down", stepDown(10), 270, 192 - 20, 0, 0x40000, 0, 11, 314, 314, true, false, 0, 0 },
        // A 15 px drop at 6 px per frame: v4 searches 15 px, v3 14.
        { "15 px step down", stepDown(15), 270, 192 - 20, 0, 0x60000, 0, 8, 318, 318, false, true, 0, 0 },
        // Three sub-steps of 6 px: the v3 wall probe runs 1 px further each, reaching the face.
        { "wall probe lead", fullWall, 370, 200, 1, 0x120000, 0, 1, 388, 390, true, true, 0, 0 },
        // A wall only above the probe height: v4's second probe 8 px up stops it below 2 px per
        // frame; v3 has no second probe.
        { "wall 8 px higher", wallAbove, 380, 200, 1, 0x18000, 0, 12, 390, 398, true, true, -1, -1 },
        { "wall 8 px higher, fast", wallAbove, 380, 200, 1, 0x20000, 0, 12, 404, 404, true, true, -1, -1 },
        // Falling slowly with the head in a ceiling: only v3 tests its roof probes.
        { "roof while falling", ceiling, 300, 215, 1, 0, 0x8000, 1, 300, 300, true, true, 0, 2 },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BuildPathStage(6, 4, c.stage));

        v4::Entity e;
        PlaceEntity(e, c.x, c.y);
        e.gravity = c.gravity;
        v3::Player &p = v3::state.playerList[0];
        PlacePlayer(p, 0, c.x, c.y);
        p.gravity = c.gravity;
        if (c.gravity) {
            e.xvel = p.xvelocity = c.speed;
            e.yvel = p.yvelocity = c.yvel;
        }

        bool v4Air = false, v3Air = false;
        for (int32 f = 0; f < c.frames; ++f) {
            if (!e.gravity)
                e.speed = c.speed;
            if (!p.gravity)
                p.speed = c.speed;
            v4::ProcessTileCollisions(&e);
            v3::ProcessPlayerTileCollisions(&p);
            v4Air |= e.gravity == 1;
            v3Air |= p.gravity == 1;
        }
        EXPECT_EQ(v4Air, c.v4Air);
        EXPECT_EQ(v3Air, c.v3Air);
        EXPECT_EQ(Px(e.xpos), c.v4X);
        EXPECT_EQ(Px(p.xpos), c.v3X);
        if (c.v4Result >= 0) {
            EXPECT_EQ(v4::state.scriptEng.checkResult, c.v4Result);
        }
        if (c.v3Result >= 0) {
            EXPECT_EQ(v3::state.scriptEng.checkResult, c.v3Result);
        }
    }
}

TEST_F(CollisionPaths, V3GroundFlagsAndRotationGoToThePlayerAndItsEntity)
{
    ASSERT_TRUE(BuildPathStage(6, 4, Hill));
    v3::Player &p = v3::state.playerList[0];
    PlacePlayer(p, 0, 120, 320 - 20);
    for (int32 f = 0; f < 30; ++f) {
        p.speed = 0x40000;
        v3::ProcessPlayerTileCollisions(&p);
    }
    ASSERT_EQ(p.gravity, 0);
    EXPECT_GE(p.angle, 0xE8); // on the up-slope
    EXPECT_EQ(p.entity->rotation, p.angle * 2);
    EXPECT_EQ(p.flailing[0] + p.flailing[1] + p.flailing[2], 3);

    // Off the ground the flags are cleared at the start of every call.
    p.gravity   = 1;
    p.yvelocity = -0x10000;
    p.xvelocity = 0;
    v3::ProcessPlayerTileCollisions(&p);
    EXPECT_EQ(p.flailing[0] + p.flailing[1] + p.flailing[2], 0);

    // A player without its entity or animation file moves with an empty box and writes no rotation.
    p.entity        = nullptr;
    p.animationFile = nullptr;
    p.gravity       = 0;
    v3::ProcessPlayerTileCollisions(&p);
}

// ---- bounds ----

// Positions at and past the stage's edges, wrapping speeds, unknown modes and planes: each call
// stays inside the masks and the layout, and an unknown mode leaves the actor as it was.
TEST_F(CollisionPaths, OutsideValuesStayInsideTheStage)
{
    ASSERT_TRUE(BuildPathStage(4, 4, FlatGround));
    struct Case {
        int32 x, y;
        int32 speed, xvel, yvel;
        uint8 gravity, mode, plane;
        int32 angle;
        int32 air; // 1: no ground can hold it there, 0: stays put, -1: only the bounds matter
    } cases[] = {
        { 0, kFloorY - 20, -0x80000, 0, 0, 0, 0, 0, 0, -1 },
        { 511, kFloorY - 20, 0x80000, 0, 0, 0, 0, 0, 0, -1 },
        { -5000, 100, INT32_MIN, INT32_MIN, INT32_MIN, 1, 0, 0, 0, -1 },
        { 32760, 32760, INT32_MAX, INT32_MAX, INT32_MAX, 1, 0, 0, 0, -1 },
        { 32760, 32760, INT32_MAX, 0, 0, 0, 0, 0, 0, 1 },
        { 100, kFloorY - 20, 0x40000, 0, 0, 0, 7, 0, 0, 0 },
        { 100, kFloorY - 20, 0x40000, 0, 0, 0, 0, 5, 0, 1 },
        { 100, kFloorY - 20, 0x40000, 0, 0, 0, 2, 0, 1000, -1 },
        { 100, kFloorY - 20, 0x40000, 0x40000, 0x40000, 1, 0, 200, -1000, -1 },
    };
    for (const Case &c : cases) {
        v4::Entity e;
        PlaceEntity(e, 0, 0);
        e.xpos  = (int32)((uint32)c.x << 16);
        e.ypos  = (int32)((uint32)c.y << 16);
        e.speed = c.speed;
        e.xvel  = c.xvel;
        e.yvel  = c.yvel;
        e.gravity        = c.gravity;
        e.collisionMode  = c.mode;
        e.collisionPlane = c.plane;
        e.angle          = c.angle;
        const v4::Entity before = e;
        v4::ProcessTileCollisions(&e);

        v3::Player &p = v3::state.playerList[0];
        PlacePlayer(p, 0, 0, 0);
        p.xpos = before.xpos;
        p.ypos = before.ypos;
        p.speed = c.speed;
        p.xvelocity = c.xvel;
        p.yvelocity = c.yvel;
        p.gravity        = c.gravity;
        p.collisionMode  = c.mode;
        p.collisionPlane = c.plane;
        p.angle          = c.angle;
        v3::ProcessPlayerTileCollisions(&p);

        if (c.air >= 0) {
            EXPECT_EQ(e.gravity, c.air) << "x " << c.x << " mode " << int(c.mode) << " plane " << int(c.plane);
            EXPECT_EQ(p.gravity, c.air) << "x " << c.x << " mode " << int(c.mode) << " plane " << int(c.plane);
        }
        if (c.mode > 3 && c.gravity == 0) {
            EXPECT_EQ(e.xpos, before.xpos);
            EXPECT_EQ(e.ypos, before.ypos);
            EXPECT_EQ(e.speed, before.speed);
            EXPECT_EQ(p.xpos, before.xpos);
            EXPECT_EQ(p.collisionMode, c.mode);
        }
    }
}

} // namespace
