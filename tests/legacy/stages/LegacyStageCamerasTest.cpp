#include <cstring>
#include <gtest/gtest.h>

#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/MachineV4Assembler.hpp"

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Scene.hpp"

#include <string>
#include <vector>

using namespace Zelk;
using Legacy::v3::Player;

namespace
{

// A v3 player on a wide stage with the camera following it; the screen is 424 x 240.
struct V3Camera : ::testing::Test {
    Player *player = &Legacy::v3::state.playerList[0];
    Legacy::v3::Entity *entity = &Legacy::v3::state.objectEntityList[0];

    void SetUp() override
    {
        Legacy::SetScreenConstants(424, 432);
        Legacy::InitCameras();
        Legacy::cameras[0].target = 0;
        memset(player, 0, sizeof(Player));
        memset(entity, 0, sizeof(*entity));
        player->entity = entity;
        Legacy::curXBoundary1 = Legacy::newXBoundary1 = 0;
        Legacy::curXBoundary2 = Legacy::newXBoundary2 = 10000;
        Legacy::curYBoundary1 = Legacy::newYBoundary1 = 0;
        Legacy::curYBoundary2 = Legacy::newYBoundary2 = 10000;
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        Legacy::cameraShakeX = Legacy::cameraShakeY = 0;
        Legacy::v3::state.xScrollA    = 0;
        Legacy::v3::state.xScrollB    = 424;
        Legacy::v3::state.yScrollA    = 0;
        Legacy::v3::state.yScrollB    = 240;
        Legacy::v3::state.yScrollMove = 0;
        Legacy::v3::state.cameraLag = Legacy::v3::state.cameraLagStyle = 0;
        Place(212, 104);
    }
    void TearDown() override { Legacy::InitCameras(); }

    void Place(int32 x, int32 y)
    {
        player->xpos = x << 16;
        player->ypos = y << 16;
    }
};

} // namespace

TEST_F(V3Camera, FollowKeepsThePlayerWithinEightPixelsOfTheCentre)
{
    Place(212 + 20, 104);
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::state.xScrollA, 12);
    EXPECT_EQ(Legacy::v3::state.xScrollB, 12 + 424);
    EXPECT_EQ(Legacy::xScrollOffset, 12);
    EXPECT_EQ(player->screenXPos, 212 + 8);

    // Further than 24 pixels: the window moves 16 pixels in the update.
    Legacy::v3::state.xScrollA = 0;
    Legacy::v3::state.xScrollB = 424;
    Place(212 + 30, 104);
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::state.xScrollA, 16);

    // The window stops at the boundaries.
    Legacy::v3::state.xScrollA = 0;
    Legacy::v3::state.xScrollB = 424;
    Legacy::curXBoundary1 = Legacy::newXBoundary1 = 50;
    Place(212 + 20, 104);
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::state.xScrollA, 50);
    Legacy::curXBoundary2 = Legacy::newXBoundary2 = 400;
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::state.xScrollB, 400);
    EXPECT_EQ(Legacy::v3::state.xScrollA, 400 - 424);

    // Vertically: a tracked player 60 lines below the look line pulls the window 16 lines down.
    Legacy::curXBoundary1 = Legacy::newXBoundary1 = 0;
    Legacy::curXBoundary2 = Legacy::newXBoundary2 = 10000;
    player->trackScroll = 1;
    Place(212, 104 + 60);
    Legacy::v3::state.yScrollA = 0;
    Legacy::v3::state.yScrollB = 240;
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::state.yScrollA, 16);
    EXPECT_EQ(Legacy::v3::state.yScrollMove, 32);
}

// A tracked player's look line m inside 48 lines of line 104 of the window stays in its dead zone,
// lines 72 to 136: the window moves only as far as keeps m there. Past 48 lines the window moves 16.
// The window then stops at the top and bottom boundaries, and the screen follows the window.
TEST_F(V3Camera, VerticalDeadZoneAndItsBoundaries)
{
    struct Case {
        const char *what;
        uint8 style, trackScroll;
        int32 yScrollMove, adjustY, lookPos;
        int32 windowB, y, top, bottom;
        int32 yA, yB, yScrollOffset, screenYPos, yScrollMoveAfter;
    };
    // The window starts at line 1000 (its line 104 is 1104) and ends at windowB.
    const Case cases[] = {
        { "inside", 0, 1, 0, 0, 0, 1240, 1100, 0, 10000, 1000, 1240, 1000, 100, 32 },
        { "at the lower edge", 0, 1, 0, 0, 0, 1240, 1136, 0, 10000, 1000, 1240, 1000, 136, 32 },
        { "past the lower edge", 0, 1, 0, 0, 0, 1240, 1137, 0, 10000, 1001, 1241, 1001, 136, 32 },
        { "48 lines down", 0, 1, 0, 0, 0, 1240, 1152, 0, 10000, 1016, 1256, 1016, 136, 32 },
        { "49 lines down: 16", 0, 1, 0, 0, 0, 1240, 1153, 0, 10000, 1016, 1256, 1016, 137, 32 },
        { "at the upper edge", 0, 1, 0, 0, 0, 1240, 1072, 0, 10000, 1000, 1240, 1000, 72, 32 },
        { "past the upper edge", 0, 1, 0, 0, 0, 1240, 1071, 0, 10000, 999, 1239, 999, 72, 32 },
        { "48 lines up", 0, 1, 0, 0, 0, 1240, 1056, 0, 10000, 984, 1224, 984, 72, 32 },
        { "49 lines up: 16", 0, 1, 0, 0, 0, 1240, 1055, 0, 10000, 984, 1224, 984, 71, 32 },
        { "stopped by the top", 0, 1, 0, 0, 0, 1240, 1071, 1000, 10000, 1000, 1240, 1000, 71, 32 },
        { "stopped by the bottom", 0, 1, 0, 0, 0, 1240, 1152, 0, 1250, 1010, 1250, 1010, 142, 32 },
        // m = y + adjustY + lookPos = 1137; the screen line is that of y + adjustY, less adjustY.
        { "adjusted and looking up", 0, 1, 0, 20, -10, 1240, 1127, 0, 10000, 1001, 1241, 1001, 126, 32 },
        // A window taller than the screen (no stage leaves one) keeps its bottom at either edge.
        { "at the lower edge, a taller window", 0, 1, 0, 0, 0, 1300, 1136, 0, 10000, 1000, 1300, 1032, 104, 32 },
        { "at the upper edge, a taller window", 0, 1, 0, 0, 0, 1300, 1072, 0, 10000, 1000, 1300, 1000, 72, 32 },
        // Any tracking value tracks in the follow style; the horizontally locked style tracks at 1 only
        // (not tracking, a spent look offset and m 33 lines out: the window moves 16).
        { "follow, tracking 2", 0, 2, 0, 0, 0, 1240, 1137, 0, 10000, 1001, 1241, 1001, 136, 32 },
        { "locked across, tracking 2", 4, 2, 0, 0, 0, 1240, 1137, 0, 10000, 1016, 1256, 1016, 121, 0 },
        { "locked across, tracking 1", 4, 1, 0, 0, 0, 1240, 1137, 0, 10000, 1001, 1241, 1001, 136, 32 },
        // Not tracking, a look offset that decays to exactly 32 uses the dead zone too.
        { "offset decayed to 32", 0, 0, 38, 0, 0, 1240, 1140, 0, 10000, 1004, 1244, 1004, 136, 32 },
    };
    for (const Case &c : cases) {
        SetUp();
        SCOPED_TRACE(c.what);
        Legacy::cameras[0].style   = c.style;
        Legacy::cameras[0].adjustY = c.adjustY;
        Legacy::curYBoundary1 = Legacy::newYBoundary1 = c.top;
        Legacy::curYBoundary2 = Legacy::newYBoundary2 = c.bottom;
        Legacy::v3::state.yScrollA    = 1000;
        Legacy::v3::state.yScrollB    = c.windowB;
        Legacy::v3::state.yScrollMove = c.yScrollMove;
        player->trackScroll           = c.trackScroll;
        player->lookPos               = c.lookPos;
        Place(212, c.y);
        Legacy::v3::HandleCameras();
        EXPECT_EQ(Legacy::v3::state.yScrollA, c.yA);
        EXPECT_EQ(Legacy::v3::state.yScrollB, c.yB);
        EXPECT_EQ(Legacy::yScrollOffset, c.yScrollOffset);
        EXPECT_EQ(player->screenYPos, c.screenYPos);
        EXPECT_EQ(Legacy::v3::state.yScrollMove, c.yScrollMoveAfter);
    }
}

TEST_F(V3Camera, ShakeAlternatesAndDiesDown)
{
    Legacy::cameras[0].enabled = 0; // locked: placement and shake only
    Legacy::cameraShakeX       = 4;
    Legacy::cameraShakeY       = 4;
    std::vector<int32> xs, ys;
    for (int32 u = 0; u < 10; ++u) {
        Legacy::v3::HandleCameras();
        xs.push_back(Legacy::xScrollOffset);
        ys.push_back(Legacy::yScrollOffset);
    }
    EXPECT_EQ(xs, (std::vector<int32>{ -4, 4, -3, 3, -2, 2, -1, 1, 0, 0 }));
    EXPECT_EQ(ys, (std::vector<int32>{ 4, -4, 3, -3, 2, -2, 1, -1, 0, 0 }));
}

TEST_F(V3Camera, BoundaryEasingTable)
{
    struct Case {
        const char *side;
        int32 *cur, *newValue;
        int32 scroll; // xScrollOffset or yScrollOffset before the update
        int32 from, to, xvelocity, expected;
    };
    int32 *curT = &Legacy::curYBoundary1, *newT = &Legacy::newYBoundary1, *curB = &Legacy::curYBoundary2, *newB = &Legacy::newYBoundary2;
    int32 *curL = &Legacy::curXBoundary1, *newL = &Legacy::newXBoundary1, *curR = &Legacy::curXBoundary2, *newR = &Legacy::newXBoundary2;
    const Case cases[] = {
        { "top raised above the screen", curT, newT, 100, 0, 50, 0, 50 },
        { "top raised into the screen", curT, newT, 100, 0, 150, 0, 100 },
        { "top lowered off screen", curT, newT, 100, 50, 0, 0, 0 },
        { "top lowered on screen", curT, newT, 100, 150, 0, 0, 149 },
        { "bottom lowered onto the screen", curB, newB, 0, 500, 100, 0, 240 },
        { "bottom lowered on screen", curB, newB, 0, 200, 100, 0, 199 },
        { "bottom raised off screen", curB, newB, 0, 300, 400, 0, 400 },
        { "bottom raised on screen", curB, newB, 0, 200, 400, 0, 201 },
        { "left raised past the screen", curL, newL, 100, 0, 150, 0, 100 },
        { "left raised short of the screen", curL, newL, 100, 0, 50, 0, 50 },
        { "left lowered off screen", curL, newL, 100, 50, 0, 0, 0 },
        { "left lowered at the screen", curL, newL, 100, 100, 0, 0, 99 },
        { "left lowered with leftward speed", curL, newL, 100, 100, 0, -5 << 16, 94 },
        { "left lowered, speed stops at new", curL, newL, 100, 100, 97, -5 << 16, 97 },
        { "right lowered off screen", curR, newR, 0, 600, 500, 0, 500 },
        { "right lowered at the screen edge", curR, newR, 0, 424, 300, 0, 424 },
        { "right raised off screen", curR, newR, 0, 500, 600, 0, 600 },
        { "right raised at the screen edge", curR, newR, 0, 424, 1000, 0, 425 },
        { "right raised with rightward speed", curR, newR, 0, 424, 1000, 3 << 16, 428 },
        { "right raised, speed stops at new", curR, newR, 0, 424, 426, 3 << 16, 426 },
    };
    for (const Case &c : cases) {
        SetUp();
        bool vertical = c.cur == curT || c.cur == curB;
        (vertical ? Legacy::yScrollOffset : Legacy::xScrollOffset) = c.scroll;
        *c.cur              = c.from;
        *c.newValue         = c.to;
        player->xvelocity   = c.xvelocity;
        Legacy::v3::SetPlayerScreenPosition(player);
        EXPECT_EQ(*c.cur, c.expected) << c.side;
    }
}

TEST_F(V3Camera, LookAheadOfTheLagStyles)
{
    Legacy::cameras[0].style = 1;
    player->speed            = 8 << 16;
    std::vector<int32> lags;
    for (int32 u = 0; u < 34; ++u) {
        Legacy::v3::HandleCameras();
        lags.push_back(Legacy::v3::state.cameraLag);
    }
    for (int32 u = 0; u < 34; ++u) EXPECT_EQ(lags[u], u < 32 ? -2 * (u + 1) : -64) << u;

    // In the air the lag keeps going the way it went; facing left fast, it swings the other way.
    player->gravity = 1;
    player->speed   = 0;
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::state.cameraLag, -64);
    player->gravity   = 0;
    entity->direction = 1;
    player->speed     = -(8 << 16);
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::state.cameraLag, -62);
    EXPECT_EQ(Legacy::v3::state.cameraLagStyle, 2);

    // Styles 2 and 3 look ahead at any speed, 3 only facing left; a slow player drifts back to 0.
    struct Case {
        uint8 style;
        uint8 direction;
        int32 expectedStyle;
    };
    const Case cases[] = { { 2, 0, 1 }, { 2, 1, 0 }, { 3, 1, 2 }, { 3, 0, 0 }, { 1, 0, 0 } };
    for (const Case &c : cases) {
        Legacy::v3::state.cameraLag = 10;
        Legacy::cameras[0].style    = c.style;
        entity->direction           = c.direction;
        player->speed               = 0;
        Legacy::v3::HandleCameras();
        EXPECT_EQ(Legacy::v3::state.cameraLagStyle, c.expectedStyle) << (int)c.style << " " << (int)c.direction;
        EXPECT_EQ(Legacy::v3::state.cameraLag, c.expectedStyle == 0 ? 8 : (c.expectedStyle == 1 ? 8 : 12));
    }

    // A player whose entity binding is gone faces right.
    player->entity           = nullptr;
    Legacy::cameras[0].style = 3;
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::state.cameraLagStyle, 0);
}

TEST_F(V3Camera, VerticalLookOffsetDecays)
{
    struct Case {
        int32 before, screenYPos, after;
    };
    const Case cases[] = {
        { 1, 0, 1 },   { 3, 0, 3 },   { 5, 0, 5 },     { -1, 0, 5 },    { -3, 0, 3 },   { -5, 0, 1 },
        { 10, 0, 4 },  { -10, 0, -4 }, { 0, 0, 0 },    { 32, 50, 26 },  { 32, 100, 4 }, { 32, 200, -26 },
    };
    for (const Case &c : cases) {
        Legacy::v3::state.yScrollMove = c.before;
        player->screenYPos            = c.screenYPos;
        player->trackScroll           = 0;
        Legacy::v3::HandleCameras();
        EXPECT_EQ(Legacy::v3::state.yScrollMove, c.after) << c.before << " at line " << c.screenYPos;
    }
}

TEST_F(V3Camera, TargetsPastThePlayersMoveNothing)
{
    for (int32 target : { -1, 1184, 2, 1183 }) {
        Legacy::cameras[0].target = target;
        Legacy::xScrollOffset     = 33;
        Legacy::cameraShakeX      = 2;
        Legacy::v3::HandleCameras();
        EXPECT_EQ(Legacy::xScrollOffset, 33) << target;
        EXPECT_EQ(Legacy::cameraShakeX, 2) << target;
    }
    Legacy::cameras[0].target = 1;
    Legacy::v3::state.playerList[1].xpos = 500 << 16;
    Legacy::v3::HandleCameras();
    EXPECT_NE(Legacy::xScrollOffset, 33);
}

// ---------------------------------------------------------------------------------------------
// The v4 camera

namespace
{

// A v4 entity in slot 5 followed by camera 0 on a 2000 x 1000 stage; the screen is 424 x 240.
struct V4Camera : ::testing::Test {
    Legacy::v4::Entity *entity = &Legacy::v4::state.objectEntityList[5];

    void SetUp() override
    {
        Legacy::SetScreenConstants(424, 432);
        Legacy::InitCameras();
        Legacy::cameras[0].target = 5;
        sceneInfo.currentScreenID = 0;
        memset(entity, 0, sizeof(*entity));
        Legacy::curXBoundary1 = Legacy::newXBoundary1 = 0;
        Legacy::curXBoundary2 = Legacy::newXBoundary2 = 2000;
        Legacy::curYBoundary1 = Legacy::newYBoundary1 = 0;
        Legacy::curYBoundary2 = Legacy::newYBoundary2 = 1000;
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        Legacy::cameraShakeX = Legacy::cameraShakeY = 0;
        Legacy::v4::state.cameraLockedY = Legacy::v4::state.cameraShift = 0;
    }
    void TearDown() override
    {
        Legacy::InitCameras();
        sceneInfo.currentScreenID = 0;
    }
};

// One update of a trace: where the target is and how it moves, then where the camera and the screen
// must be.
struct TraceRow {
    int32 x, y, yvel, speed;
    uint8 tracking, direction, gravity;
    int32 camX, camY, scrollX, scrollY;
};

struct Trace {
    const char *name;
    uint8 style;
    int32 camX, camY, adjustY;
    std::vector<TraceRow> rows;
};

void RunTrace(Legacy::v4::Entity *entity, const Trace &trace)
{
    Legacy::cameras[0].style   = trace.style;
    Legacy::cameras[0].xpos    = trace.camX;
    Legacy::cameras[0].ypos    = trace.camY;
    Legacy::cameras[0].adjustY = trace.adjustY;
    for (size_t i = 0; i < trace.rows.size(); ++i) {
        const TraceRow &row    = trace.rows[i];
        entity->xpos           = row.x << 16;
        entity->ypos           = row.y << 16;
        entity->yvel           = row.yvel;
        entity->speed          = row.speed;
        entity->scrollTracking = row.tracking;
        entity->direction      = row.direction;
        entity->gravity        = row.gravity;
        Legacy::v4::HandleCameras();
        EXPECT_EQ(Legacy::cameras[0].xpos, row.camX) << trace.name << " row " << i;
        EXPECT_EQ(Legacy::cameras[0].ypos, row.camY) << trace.name << " row " << i;
        EXPECT_EQ(Legacy::xScrollOffset, row.scrollX) << trace.name << " row " << i;
        EXPECT_EQ(Legacy::yScrollOffset, row.scrollY) << trace.name << " row " << i;
    }
}

constexpr int32 SLOW_DOWN = 4 << 16, FAST_DOWN = 8 << 16, FAST_UP = -(8 << 16), RUN = 8 << 16;

} // namespace

TEST_F(V4Camera, FollowTrace)
{
    const Trace traces[] = {
        { "follow", 0, 1000, 500, 0,
          {
              // x, y, yvel, speed, tracking, direction, gravity -> camera x, y, scroll x, y
              { 1010, 500, 0, 0, 0, 0, 0, 1002, 500, 790, 396 },    // right: an 8-pixel dead zone
              { 1020, 500, 0, 0, 0, 0, 0, 1012, 500, 800, 396 },
              { 1050, 500, 0, 0, 0, 0, 0, 1028, 500, 816, 396 },    // at most 16 per update
              { 1040, 500, 0, 0, 0, 0, 0, 1032, 500, 820, 396 },    // left, still right of the camera
              { 1030, 500, 0, 0, 0, 0, 0, 1032, 500, 820, 396 },    // within 8 pixels: no move
              { 1000, 500, 0, 0, 0, 0, 0, 1016, 500, 804, 396 },
              { 1016, 540, 0, 0, 0, 0, 0, 1016, 516, 804, 412 },    // down: 16 while more than 32 away
              { 1016, 540, 0, 0, 0, 0, 0, 1016, 522, 804, 418 },    // then 6 for a slow target
              { 1016, 540, FAST_DOWN, 0, 0, 0, 0, 1016, 538, 804, 434 }, // 16 for a fast one
              { 1016, 540, FAST_DOWN, 0, 0, 0, 0, 1016, 540, 804, 436 }, // close: locks on
              { 1016, 560, 0, 0, 0, 0, 0, 1016, 560, 804, 456 },    // locked: follows exactly
              { 1016, 600, 0, 0, 1, 0, 0, 1016, 568, 804, 464 },    // tracking: a 32-line zone, unlocks
              { 1016, 560, 0, 0, 0, 0, 0, 1016, 562, 804, 458 },    // up, slow: 6 per update
              { 1016, 500, 0, 0, 0, 0, 0, 1016, 546, 804, 442 },    // more than 32 above: 16
              { 1016, 530, FAST_UP, 0, 0, 0, 0, 1016, 530, 804, 426 }, // fast: lands on the target
          } },
        { "follow at the boundaries", 0, 1780, 850, 0,
          {
              { 1800, 880, 0, 0, 0, 0, 0, 1788, 856, 1576, 752 },  // right clamp: half a screen inside
              { 1800, 900, 0, 0, 0, 0, 0, 1788, 864, 1576, 760 },  // bottom: 136 lines above the limit
          } },
        { "follow at the top left", 0, 250, 110, 0,
          {
              { 200, 100, 0, 0, 0, 0, 0, 234, 104, 22, 0 },
              { 200, 100, 0, 0, 0, 0, 0, 218, 104, 6, 0 },      // top: 104 lines below the limit
              { 200, 100, 0, 0, 0, 0, 0, 212, 104, 0, 0 },      // left clamp
          } },
        { "a slow fall just below the camera", 0, 1000, 500, 0,
          {
              { 1000, 505, SLOW_DOWN, 0, 0, 0, 0, 1000, 505, 788, 401 },  // 5 lines below: locks on
              { 1000, 520, SLOW_DOWN, 0, 0, 0, 0, 1000, 520, 788, 416 },  // then follows exactly
              { 1000, 560, SLOW_DOWN, 0, 0, 0, 0, 1000, 560, 788, 456 },
          } },
        { "follow with the camera adjusted", 0, 1000, 500, 20,
          {
              { 1000, 480, 0, 0, 0, 0, 0, 1000, 500, 788, 396 },  // 480 + 20 is level with the camera
              { 1000, 520, 0, 0, 0, 0, 0, 1000, 516, 788, 412 },
          } },
    };
    for (const Trace &trace : traces) {
        SetUp();
        RunTrace(entity, trace);
    }
}

TEST_F(V4Camera, LookAheadTrace)
{
    const Trace traces[] = {
        { "look-ahead", 1, 1000, 500, 0,
          {
              { 1008, 500, 0, RUN, 0, 0, 0, 1010, 500, 798, 396 },   // running right: the lag goes down
              { 1016, 500, 0, RUN, 0, 0, 0, 1020, 500, 808, 396 },
              { 1016, 500, 0, 0, 0, 0, 0, 1018, 500, 806, 396 },     // slow: back toward zero
              { 1016, 500, 0, -RUN, 0, 1, 0, 1016, 500, 804, 396 },  // running left: up
              { 1016, 500, 0, -RUN, 0, 1, 0, 1014, 500, 802, 396 },
              { 1016, 500, 0, 0, 0, 0, 1, 1012, 500, 800, 396 },     // airborne: the last step goes on
              { 1016, 490, 0, 0, 0, 0, 0, 1014, 494, 802, 390 },     // up, slow: 6 per update
              { 1016, 490, 0, 0, 0, 0, 0, 1016, 494, 804, 390 },     // within 6 lines: stays put
              { 1016, 485, FAST_UP, 0, 0, 0, 0, 1016, 485, 804, 381 }, // fast and close: locks on
              { 1016, 520, 0, 0, 0, 0, 0, 1016, 520, 804, 416 },     // locked: follows down exactly
              { 100, 520, 0, 0, 0, 0, 0, 100, 520, 0, 416 },         // the screen stops at the left
              { 1900, 520, 0, 0, 0, 0, 0, 1900, 520, 1576, 416 },    // and at the right boundary
          } },
    };
    for (const Trace &trace : traces) RunTrace(entity, trace);
    EXPECT_EQ(Legacy::v4::state.cameraShift, 0);

    // Up stops at 64.
    entity->lookPosX              = 62;
    Legacy::v4::state.cameraShift = 2;
    entity->gravity               = 1;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(entity->lookPosX, 64);
    Legacy::v4::HandleCameras();
    EXPECT_EQ(entity->lookPosX, 64);
    // In the air a negative direction steps toward zero, an unknown one leaves the lag.
    Legacy::v4::state.cameraShift = -1;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(entity->lookPosX, 62);
    Legacy::v4::state.cameraShift = 7;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(entity->lookPosX, 62);
    EXPECT_EQ(Legacy::v4::state.cameraShift, 7);

    // Styles 2 and 3 look ahead at any speed.
    entity->gravity = 0;
    entity->speed   = 0;
    Legacy::cameras[0].style = 2;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(Legacy::v4::state.cameraShift, 1);
    Legacy::cameras[0].style = 3;
    entity->direction        = 1;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(Legacy::v4::state.cameraShift, 2);
}

TEST_F(V4Camera, LookAheadPushesACameraOneLineShortOntoTheBottomLimit)
{
    Legacy::cameras[0].style = 1;
    Legacy::cameras[0].xpos  = 1000;
    Legacy::cameras[0].ypos  = 1000 - 137;
    entity->xpos             = 1000 << 16;
    entity->ypos             = (1000 - 137) << 16;
    entity->lookPosY         = -1;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(Legacy::cameras[0].ypos, 1000 - 136);
    EXPECT_EQ(Legacy::yScrollOffset, 1000 - 240); // 759 is within 241 lines of the limit

    // The follow style leaves both where they are.
    SetUp();
    Legacy::cameras[0].ypos = 1000 - 137;
    Legacy::cameras[0].xpos = 1000;
    entity->xpos            = 1000 << 16;
    entity->ypos            = (1000 - 137) << 16;
    entity->lookPosY        = -2;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(Legacy::cameras[0].ypos, 1000 - 137);
    EXPECT_EQ(Legacy::yScrollOffset, 1000 - 137 - 2 - 104);
}

TEST_F(V4Camera, HorizontallyLockedAndFixedTraces)
{
    const Trace traces[] = {
        { "horizontally locked", 4, 1000, 500, 0,
          {
              { 1100, 490, 0, 0, 0, 0, 0, 1000, 494, 788, 390 },    // x never moves
              { 1100, 490, 0, 0, 0, 0, 0, 1000, 490, 788, 386 },    // within 6 lines above: locks on
              { 900, 530, 0, 0, 0, 0, 0, 1000, 530, 788, 426 },     // locked
              { 900, 600, 0, 0, 1, 0, 0, 1000, 546, 788, 442 },     // tracking unlocks, 16 at most
              { 900, 600, 0, 0, 0, 0, 0, 1000, 562, 788, 458 },
              { 900, 550, FAST_UP, 0, 0, 0, 0, 1000, 550, 788, 446 }, // fast and close: locks on
          } },
        { "fixed", 5, 1000, 500, 10,
          {
              { 1100, 500, 0, 0, 0, 0, 0, 1100, 510, 888, 390 },    // on the target, on line 120
              { 100, 80, 0, 0, 0, 0, 0, 212, 120, 0, 0 },           // clamped at the top left
              { 1950, 960, 0, 0, 0, 0, 0, 1788, 880, 1576, 760 },   // and at the bottom right
          } },
    };
    for (const Trace &trace : traces) {
        SetUp();
        RunTrace(entity, trace);
    }
}

TEST_F(V4Camera, StaticLockedAndShake)
{
    // Static: the camera stays where scripts put it; no shake is applied or decayed.
    Legacy::cameras[0].style = 6;
    Legacy::cameras[0].xpos  = 1000;
    Legacy::cameras[0].ypos  = 500;
    entity->xpos             = 100 << 16;
    entity->lookPosY         = 12;
    Legacy::cameraShakeX     = 4;
    Legacy::newXBoundary1    = 300;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(Legacy::xScrollOffset, 788);
    EXPECT_EQ(Legacy::yScrollOffset, 408);
    EXPECT_EQ(Legacy::cameraShakeX, 4);
    EXPECT_EQ(Legacy::curXBoundary1, 0);
    Legacy::cameras[0].ypos = 50;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(Legacy::yScrollOffset, 0);

    // Follow with shake: the offsets swing around the camera and die down.
    SetUp();
    Legacy::cameras[0].xpos = 1000;
    Legacy::cameras[0].ypos = 500;
    entity->xpos            = 1000 << 16;
    entity->ypos            = 500 << 16;
    Legacy::cameraShakeX = Legacy::cameraShakeY = 2;
    std::vector<int32> xs;
    for (int32 u = 0; u < 6; ++u) {
        Legacy::v4::HandleCameras();
        xs.push_back(Legacy::xScrollOffset - 788);
        EXPECT_EQ(Legacy::yScrollOffset - 396, xs.back());
    }
    EXPECT_EQ(xs, (std::vector<int32>{ 2, -2, 1, -1, 0, 0 }));

    // Locked (enabled other than 1): the camera and the screen stay, the boundaries ease, the shake decays.
    for (uint8 enabled : { 0, 2 }) {
        SetUp();
        Legacy::cameras[0].enabled = enabled;
        Legacy::cameras[0].xpos    = 1000;
        Legacy::xScrollOffset      = 77;
        Legacy::yScrollOffset      = 66;
        Legacy::cameraShakeX       = 3;
        Legacy::newXBoundary1      = 50; // raised, still left of the screen edge: taken at once
        entity->xpos               = 1500 << 16;
        Legacy::v4::HandleCameras();
        EXPECT_EQ(Legacy::cameras[0].xpos, 1000) << (int)enabled;
        EXPECT_EQ(Legacy::xScrollOffset, 77) << (int)enabled;
        EXPECT_EQ(Legacy::yScrollOffset, 66) << (int)enabled;
        EXPECT_EQ(Legacy::curXBoundary1, 50) << (int)enabled;
        EXPECT_EQ(Legacy::cameraShakeX, -3) << (int)enabled;
    }
}

TEST_F(V4Camera, BoundaryEasingDifferences)
{
    struct Case {
        const char *name;
        uint8 style, enabled;
        int32 *cur, *newValue;
        int32 scroll, from, to, velocity, expected;
    };
    int32 *curT = &Legacy::curYBoundary1, *newT = &Legacy::newYBoundary1, *curB = &Legacy::curYBoundary2, *newB = &Legacy::newYBoundary2;
    int32 *curL = &Legacy::curXBoundary1, *newL = &Legacy::newXBoundary1, *curR = &Legacy::curXBoundary2, *newR = &Legacy::newXBoundary2;
    const Case cases[] = {
        { "bottom raised on screen, falling", 0, 1, curB, newB, 0, 240, 1000, 3 << 16, 244 },
        { "bottom raised, the fall stops at new", 0, 1, curB, newB, 0, 240, 242, 3 << 16, 242 },
        { "bottom raised on screen, rising", 0, 1, curB, newB, 0, 240, 1000, -(3 << 16), 241 },
        { "bottom raised, locked camera", 0, 0, curB, newB, 0, 240, 1000, 3 << 16, 241 },
        { "right lowered off screen stops at the edge", 0, 1, curR, newR, 0, 600, 300, 0, 424 },
        { "right lowered off screen to past the edge", 0, 1, curR, newR, 0, 600, 500, 0, 500 },
        { "right raised while running right", 0, 1, curR, newR, 0, 424, 1000, 3 << 16, 428 },
        { "left lowered while running left", 4, 1, curL, newL, 100, 100, 0, -(5 << 16), 94 },
        { "left lowered, locked camera", 0, 0, curL, newL, 100, 100, 0, -(5 << 16), 94 },
        { "top raised, horizontally locked", 4, 1, curT, newT, 100, 0, 150, 0, 100 },
        { "top equal below the screen top, horizontally locked", 4, 1, curT, newT, 100, 150, 150, 0, 149 },
        { "top equal above the screen top, horizontally locked", 4, 1, curT, newT, 100, 50, 50, 0, 50 },
        { "top lowered on screen, horizontally locked", 4, 1, curT, newT, 100, 150, 0, 0, 149 },
        { "top lowered above the screen, horizontally locked", 4, 1, curT, newT, 100, 50, 0, 0, 0 },
        { "top equal, follow", 0, 1, curT, newT, 100, 150, 150, 0, 150 },
    };
    for (const Case &c : cases) {
        SetUp();
        Legacy::cameras[0].style   = c.style;
        Legacy::cameras[0].enabled = c.enabled;
        Legacy::cameras[0].xpos    = 1000;
        Legacy::cameras[0].ypos    = 500;
        entity->xpos               = 1000 << 16;
        entity->ypos               = 500 << 16;
        bool vertical              = c.cur == curT || c.cur == curB;
        (vertical ? Legacy::yScrollOffset : Legacy::xScrollOffset) = c.scroll;
        *c.cur                                                     = c.from;
        *c.newValue                                                = c.to;
        (vertical ? entity->yvel : entity->xvel)                   = c.velocity;
        Legacy::v4::HandleCameras();
        EXPECT_EQ(*c.cur, c.expected) << c.name;
    }
}

TEST_F(V4Camera, ScreensAndTargets)
{
    // Screen 1 runs camera 1 on its own target; both share the boundaries and the shake.
    Legacy::v4::Entity *second = &Legacy::v4::state.objectEntityList[9];
    memset(second, 0, sizeof(*second));
    second->xpos              = 700 << 16;
    second->ypos              = 300 << 16;
    Legacy::cameras[1].target = 9;
    Legacy::cameras[1].xpos   = 700;
    Legacy::cameras[1].ypos   = 300;
    Legacy::cameras[0].xpos   = 1000;
    entity->xpos              = 1100 << 16;
    Legacy::cameraShakeX      = 1;
    sceneInfo.currentScreenID = 1;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(Legacy::currentCamera, &Legacy::cameras[1]);
    EXPECT_EQ(Legacy::xScrollOffset, 700 + 1 - 212);
    EXPECT_EQ(Legacy::cameras[0].xpos, 1000);
    EXPECT_EQ(Legacy::cameraShakeX, -1);

    // Screens past the two cameras and targets past the entity slots get no camera work.
    struct Case {
        int32 screen, target;
    };
    const Case cases[] = { { 2, 5 }, { 3, 5 }, { -1, 5 }, { 0, -1 }, { 0, 1184 } };
    for (const Case &c : cases) {
        SetUp();
        Legacy::cameras[0].target = c.target;
        Legacy::cameras[0].xpos   = 1000;
        Legacy::currentCamera     = &Legacy::cameras[1];
        Legacy::xScrollOffset     = 33;
        Legacy::cameraShakeX      = 2;
        Legacy::newXBoundary1     = 20;
        sceneInfo.currentScreenID = c.screen;
        entity->xpos              = 1500 << 16;
        Legacy::v4::HandleCameras();
        EXPECT_EQ(Legacy::xScrollOffset, 33) << c.screen << " " << c.target;
        EXPECT_EQ(Legacy::cameraShakeX, 2) << c.screen << " " << c.target;
        EXPECT_EQ(Legacy::curXBoundary1, 0) << c.screen << " " << c.target;
        if (c.screen != 0) {
            EXPECT_EQ(Legacy::currentCamera, &Legacy::cameras[1]) << c.screen;
        }
    }
    // Slot 1183 is the last one followed.
    SetUp();
    Legacy::cameras[0].target                     = 1183;
    Legacy::cameras[0].style                      = 5;
    Legacy::v4::state.objectEntityList[1183].xpos = 900 << 16;
    Legacy::v4::state.objectEntityList[1183].ypos = 500 << 16;
    Legacy::v4::HandleCameras();
    EXPECT_EQ(Legacy::cameras[0].xpos, 900);
    memset(&Legacy::v4::state.objectEntityList[1183], 0, sizeof(Legacy::v4::Entity));
}

// ---------------------------------------------------------------------------------------------
// Camera proximity

TEST(CameraProximity, StrictOnEveryBoundaryOfBothCameras)
{
    ZelkTest::ResetMachineV4();
    Legacy::cameras[0].xpos = 100, Legacy::cameras[0].ypos = 200;
    Legacy::cameras[1].xpos = 1000, Legacy::cameras[1].ypos = 2000;
    const int32 savedScreens = videoSettings.screenCount;
    struct Case {
        int32 screens, x, y, rx, ry, expected;
    };
    const Case cases[] = {
        // Within rx of the camera's x and ry of its y, both strictly; from either side.
        { 1, 120, 200, 20, 30, 0 }, { 1, 119, 200, 20, 30, 1 }, { 1, 121, 200, 20, 30, 0 },
        { 1, 80, 200, 20, 30, 0 },  { 1, 81, 200, 20, 30, 1 },  { 1, 79, 200, 20, 30, 0 },
        { 1, 100, 230, 20, 30, 0 }, { 1, 100, 229, 20, 30, 1 }, { 1, 100, 231, 20, 30, 0 },
        { 1, 100, 170, 20, 30, 0 }, { 1, 100, 171, 20, 30, 1 }, { 1, 100, 169, 20, 30, 0 },
        { 1, 119, 229, 20, 30, 1 }, { 1, 119, 230, 20, 30, 0 }, { 1, 100, 200, 1, 1, 1 },
        // A range of 0 or less leaves that axis out; with both out nothing is near.
        { 1, 119, 9000, 20, 0, 1 }, { 1, 120, 9000, 20, 0, 0 }, { 1, 9000, 229, 0, 30, 1 }, { 1, 9000, 230, -5, 30, 0 },
        { 1, 9000, 171, -5, 30, 1 }, { 1, 100, 200, 0, 0, 0 },  { 1, 100, 200, -1, -1, 0 },
        // Distances past the 32-bit range are measured in full.
        { 1, INT32_MIN, 200, INT32_MAX, 30, 0 }, { 1, INT32_MAX, 200, INT32_MAX, 30, 1 },
        // Camera 1 counts with any screen count but 1; none counts with no screens.
        { 2, 1019, 2000, 20, 30, 1 }, { 2, 1020, 2000, 20, 30, 0 }, { 2, 1000, 2029, 20, 30, 1 }, { 2, 1000, 2030, 20, 30, 0 },
        { 1, 1019, 2000, 20, 30, 0 }, { 3, 1019, 2000, 20, 30, 1 }, { 2, 119, 200, 20, 30, 1 },
        { 0, 119, 200, 20, 30, 0 },  { -1, 119, 200, 20, 30, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.screens << " screens, " << c.x << "," << c.y << " within " << c.rx << "," << c.ry);
        videoSettings.screenCount               = c.screens;
        Legacy::v4::state.scriptEng.checkResult = 7;
        ZelkTest::ScriptAssembler a;
        a.Op(Legacy::v4::OP_CHECK_CAMERA_PROXIMITY, { ZelkTest::I(c.x), ZelkTest::I(c.y), ZelkTest::I(c.rx), ZelkTest::I(c.ry) }).Op(Legacy::v4::OP_END);
        ZelkTest::RunEvent(a);
        EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, c.expected);
    }
    videoSettings.screenCount = savedScreens;
    Legacy::InitCameras();
    ZelkTest::ResetMachineV4();
}

// ---------------------------------------------------------------------------------------------
// Parallax and deformation

TEST(LegacyParallax, AutoScrollAddsTheSpeedsEachUpdate)
{
    Legacy::ResetBackgroundSettings();
    Legacy::hParallax.entryCount = 3;
    const int32 speeds[3]        = { 1 << 10, 2 << 10, 0 };
    for (int32 i = 0; i < 3; ++i) Legacy::hParallax.scrollSpeed[i] = speeds[i];
    Legacy::hParallax.scrollSpeed[3] = 5;
    Legacy::vParallax.entryCount     = 0;
    Legacy::vParallax.scrollSpeed[0] = 9;
    for (int32 u = 0; u < 10; ++u) Legacy::ProcessParallaxAutoScroll();
    EXPECT_EQ(Legacy::hParallax.scrollPos[0], 10240);
    EXPECT_EQ(Legacy::hParallax.scrollPos[1], 20480);
    EXPECT_EQ(Legacy::hParallax.scrollPos[2], 0);
    EXPECT_EQ(Legacy::hParallax.scrollPos[3], 0);
    EXPECT_EQ(Legacy::vParallax.scrollPos[0], 0);
    Legacy::ProcessParallaxAutoScroll();
    EXPECT_EQ(Legacy::hParallax.scrollPos[0], 11264);

    Legacy::stageLayouts[2].deformationOffset = 7;
    Legacy::bgDeformationData3[500]           = 1;
    Legacy::ResetBackgroundSettings();
    EXPECT_EQ(Legacy::hParallax.scrollPos[0], 0);
    EXPECT_EQ(Legacy::stageLayouts[2].deformationOffset, 0);
    EXPECT_EQ(Legacy::bgDeformationData3[500], 0);
    Legacy::hParallax.entryCount = 0;
}

TEST(LegacyParallax, DeformationTables)
{
    CalculateTrigAngles();
    Legacy::ResetBackgroundSettings();
    Legacy::SetLayerDeformation(0, 512, 16, 0, 0, 0);
    EXPECT_EQ(Legacy::bgDeformationData0[0], 0);
    EXPECT_EQ(Legacy::bgDeformationData0[128], 15); // the crest stays below the width
    EXPECT_EQ(Legacy::bgDeformationData0[384], 15); // a copy of entry 128
    for (int32 i = 256; i < LEGACY_DEFORM_SIZE; ++i) ASSERT_EQ(Legacy::bgDeformationData0[i], Legacy::bgDeformationData0[i - 256]) << i;

    // A span across the wrap point: the copy takes over 256-259, and 512-515 follow 0-3.
    for (int32 i = 0; i < LEGACY_DEFORM_SIZE; ++i) Legacy::bgDeformationData1[i] = 1000 + i;
    Legacy::SetLayerDeformation(1, 40, 64, 1, 250, 10);
    EXPECT_EQ(Legacy::bgDeformationData1[250], 0);
    EXPECT_EQ(Legacy::bgDeformationData1[251], (64 * sin512LookupTable[12]) >> 9);
    for (int32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Legacy::bgDeformationData1[256 + i], 1000 + i);
        EXPECT_EQ(Legacy::bgDeformationData1[512 + i], 1000 + i);
    }
    EXPECT_EQ(Legacy::bgDeformationData1[249], 1000 + 249);

    // Bad input writes nothing outside a table: another selector, no wave length, spans past the end
    // or before the start, a width at the edge of the integers.
    int32 before[4][LEGACY_DEFORM_SIZE];
    int32 *tables[4] = { Legacy::bgDeformationData0, Legacy::bgDeformationData1, Legacy::bgDeformationData2, Legacy::bgDeformationData3 };
    for (int32 t = 0; t < 4; ++t) memcpy(before[t], tables[t], sizeof(before[t]));
    Legacy::SetLayerDeformation(4, 512, 16, 0, 0, 0);
    Legacy::SetLayerDeformation(-1, 512, 16, 1, 0, 10);
    for (int32 t = 0; t < 4; ++t) EXPECT_EQ(memcmp(before[t], tables[t], sizeof(before[t])), 0) << t;

    Legacy::SetLayerDeformation(2, 0, 16, 0, 0, 0);
    for (int32 i = 0; i < LEGACY_DEFORM_SIZE; ++i) ASSERT_EQ(Legacy::bgDeformationData2[i], 0) << i;
    Legacy::SetLayerDeformation(3, 64, 16, 1, 500, 0x7FFFFFFF);
    Legacy::SetLayerDeformation(3, 64, 16, 1, -5, 10);
    EXPECT_EQ(Legacy::bgDeformationData3[0], (16 * sin512LookupTable[40]) >> 9);
    Legacy::SetLayerDeformation(3, 64, INT32_MIN, 0, 0, 0);
    Legacy::SetLayerDeformation(3, -64, INT32_MAX, 0, 0, 0);
    Legacy::ResetBackgroundSettings();
}
