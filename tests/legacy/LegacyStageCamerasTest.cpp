/*
 * Drives the legacy camera, boundary, parallax and deformation code through its global state and
 * checks the numbers left behind. The V3Camera fixture puts player 0, its entity, the boundaries
 * and the scroll window into a known state; a test then changes a few globals, runs one or more
 * updates and reads back offsets, boundaries or lag. That state carries over from one update to
 * the next, so the order of the calls inside a test matters. The parallax tests do without the
 * fixture and start from ResetBackgroundSettings instead.
 */
#include <gtest/gtest.h>

#include "Zelk.hpp"
#include "legacy/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"

#include <string>
#include <vector>

using namespace Zelk;
using Legacy::v3::Player;

namespace
{

// A v3 player on a wide stage with the camera following it; the screen is 424 x 240.
struct V3Camera : ::testing::Test {
    Player *player = &Legacy::v3::playerList[0];
    Legacy::v3::Entity *entity = &Legacy::v3::objectEntityList[0];

    void SetUp() override
    {
        // The scroll window and the boundary cases below rest on the width of 424; the second
        // argument is the line pitch, which may be larger than the width.
        Legacy::SetScreenConstants(424, 432);
        Legacy::InitCameras();
        Legacy::cameras[0].target = 0;
        memset(player, 0, sizeof(Player));
        memset(entity, 0, sizeof(*entity));
        // The binding has to follow the memset, which would clear it again. A player without an
        // entity counts as facing right, which would spoil the facing cases.
        player->entity = entity;
        // Current and wanted boundary start equal on each side, so the easing has nothing to move.
        // A test that wants a fixed boundary must set both of the pair.
        Legacy::curXBoundary1 = Legacy::newXBoundary1 = 0;
        Legacy::curXBoundary2 = Legacy::newXBoundary2 = 10000;
        Legacy::curYBoundary1 = Legacy::newYBoundary1 = 0;
        Legacy::curYBoundary2 = Legacy::newYBoundary2 = 10000;
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        Legacy::cameraShakeX = Legacy::cameraShakeY = 0;
        Legacy::v3::xScrollA    = 0;
        Legacy::v3::xScrollB    = 424;
        Legacy::v3::yScrollA    = 0;
        Legacy::v3::yScrollB    = 240;
        Legacy::v3::yScrollMove = 0;
        Legacy::v3::cameraLag = Legacy::v3::cameraLagStyle = 0;
        // 212 is half the width and 104 the look line, so a player standing here calls for no
        // scrolling.
        Place(212, 104);
    }
    // Tests change the target, style and enabled flag of camera 0, which are globals and would
    // otherwise reach the next test.
    void TearDown() override { Legacy::InitCameras(); }

    void Place(int32 x, int32 y)
    {
        // Positions keep whole pixels in the upper 16 bits, so pixel 212 is stored as 212 * 65536.
        player->xpos = x << 16;
        player->ypos = y << 16;
    }
};

} // namespace

TEST_F(V3Camera, FollowKeepsThePlayerWithinEightPixelsOfTheCentre)
{
    // The player is 20 pixels right of the centre and 8 are allowed, so the window moves the other
    // 12 and the player ends at 232 - 12 = 220 on the screen.
    Place(212 + 20, 104);
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::xScrollA, 12);
    EXPECT_EQ(Legacy::v3::xScrollB, 12 + 424);
    EXPECT_EQ(Legacy::xScrollOffset, 12);
    EXPECT_EQ(player->screenXPos, 212 + 8);

    // Further than 24 pixels: the window moves 16 pixels in the update.
    Legacy::v3::xScrollA = 0;
    Legacy::v3::xScrollB = 424;
    Place(212 + 30, 104);
    // 30 - 8 asks for 22 pixels, more than one update may move, so the window ends at 16.
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::xScrollA, 16);

    // The window stops at the boundaries.
    Legacy::v3::xScrollA = 0;
    Legacy::v3::xScrollB = 424;
    Legacy::curXBoundary1 = Legacy::newXBoundary1 = 50;
    Place(212 + 20, 104);
    // Following alone would put the left edge at 12; the boundary lifts it to 50.
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::xScrollA, 50);
    // The boundaries are now 350 apart, less than the 424 of the window, so both cannot hold. The
    // right one wins: the right edge sits at 400 and the left edge at -24, outside the left
    // boundary.
    Legacy::curXBoundary2 = Legacy::newXBoundary2 = 400;
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::xScrollB, 400);
    EXPECT_EQ(Legacy::v3::xScrollA, 400 - 424);

    // Vertically: a tracked player 60 lines below the look line pulls the window 16 lines down.
    Legacy::curXBoundary1 = Legacy::newXBoundary1 = 0;
    Legacy::curXBoundary2 = Legacy::newXBoundary2 = 10000;
    player->trackScroll = 1;
    Place(212, 104 + 60);
    Legacy::v3::yScrollA = 0;
    Legacy::v3::yScrollB = 240;
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::yScrollA, 16);
    EXPECT_EQ(Legacy::v3::yScrollMove, 32);
}

TEST_F(V3Camera, ShakeAlternatesAndDiesDown)
{
    Legacy::cameras[0].enabled = 0; // locked: placement and shake only
    Legacy::cameraShakeX       = 4;
    Legacy::cameraShakeY       = 4;
    std::vector<int32> xs, ys;
    // A shake of 4 lasts eight updates: each size shows twice with opposite signs before it drops
    // by one, and the two axes start on opposite sides. The last two updates show that it rests at
    // 0.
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
        // Pointers to the boundary globals let one loop serve all four sides: cur is the boundary
        // in force, newValue the one it eases towards.
        int32 *cur, *newValue;
        int32 scroll; // xScrollOffset or yScrollOffset before the update
        int32 from, to, xvelocity, expected;
    };
    int32 *curT = &Legacy::curYBoundary1, *newT = &Legacy::newYBoundary1, *curB = &Legacy::curYBoundary2, *newB = &Legacy::newYBoundary2;
    int32 *curL = &Legacy::curXBoundary1, *newL = &Legacy::newXBoundary1, *curR = &Legacy::curXBoundary2, *newR = &Legacy::newXBoundary2;
    // A boundary jumps while the change stays out of sight, but no further than the screen edge:
    // bottom 500 to 100 stops at 0 + 240. Once it is in view it moves one pixel per update, plus
    // the player's speed when he runs towards a side being widened: left 100 at speed -5 goes to
    // 100 - 1 - 5 = 94, right 424 at speed 3 to 428. It does not pass the wanted value, so 100
    // with a goal of 97 ends at 97.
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
        // Starts every case from the same state; it must come before the case's values are stored,
        // since it resets the boundaries, offsets and velocity.
        SetUp();
        // Top and bottom are judged against the vertical scroll offset, left and right against the
        // horizontal one.
        bool vertical = c.cur == curT || c.cur == curB;
        (vertical ? Legacy::yScrollOffset : Legacy::xScrollOffset) = c.scroll;
        *c.cur              = c.from;
        *c.newValue         = c.to;
        player->xvelocity   = c.xvelocity;
        // Called directly rather than through HandleCameras, so exactly one easing step runs on
        // the scroll offset just stored.
        Legacy::v3::SetPlayerScreenPosition(player);
        EXPECT_EQ(*c.cur, c.expected) << c.side;
    }
}

TEST_F(V3Camera, LookAheadOfTheLagStyles)
{
    Legacy::cameras[0].style = 1;
    player->speed            = 8 << 16;
    std::vector<int32> lags;
    // The lag grows by 2 per update and reaches -64 after 32 of them; the two further updates show
    // that it stops there.
    for (int32 u = 0; u < 34; ++u) {
        Legacy::v3::HandleCameras();
        lags.push_back(Legacy::v3::cameraLag);
    }
    for (int32 u = 0; u < 34; ++u) EXPECT_EQ(lags[u], u < 32 ? -2 * (u + 1) : -64) << u;

    // In the air the lag keeps going the way it went; facing left fast, it swings the other way.
    player->gravity = 1;
    // On the ground a speed of 0 would let the lag drift back towards 0; with gravity set it keeps
    // its direction and stays at the limit.
    player->speed   = 0;
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::cameraLag, -64);
    player->gravity   = 0;
    entity->direction = 1;
    player->speed     = -(8 << 16);
    // The lag turns by the same step of 2, from -64 to -62, so it swings across over many updates
    // instead of jumping.
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::cameraLag, -62);
    EXPECT_EQ(Legacy::v3::cameraLagStyle, 2);

    // Styles 2 and 3 look ahead at any speed, 3 only facing left; a slow player drifts back to 0.
    struct Case {
        uint8 style;
        uint8 direction;
        int32 expectedStyle;
    };
    const Case cases[] = { { 2, 0, 1 }, { 2, 1, 0 }, { 3, 1, 2 }, { 3, 0, 0 }, { 1, 0, 0 } };
    for (const Case &c : cases) {
        // From 10, lag styles 0 and 1 both lead to 8, one drifting to zero and the other pulling
        // negative, so the style itself is checked as well. Style 2 leads to 12.
        Legacy::v3::cameraLag    = 10;
        Legacy::cameras[0].style = c.style;
        entity->direction        = c.direction;
        player->speed            = 0;
        Legacy::v3::HandleCameras();
        EXPECT_EQ(Legacy::v3::cameraLagStyle, c.expectedStyle) << (int)c.style << " " << (int)c.direction;
        EXPECT_EQ(Legacy::v3::cameraLag, c.expectedStyle == 0 ? 8 : (c.expectedStyle == 1 ? 8 : 12));
    }

    // A player whose entity binding is gone faces right.
    player->entity           = nullptr;
    // Camera style 3 looks ahead only when facing left, so a lag style of 0 here means the player
    // was taken to face right.
    Legacy::cameras[0].style = 3;
    Legacy::v3::HandleCameras();
    EXPECT_EQ(Legacy::v3::cameraLagStyle, 0);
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
        Legacy::v3::yScrollMove = c.before;
        player->screenYPos      = c.screenYPos;
        player->trackScroll     = 0;
        Legacy::v3::HandleCameras();
        EXPECT_EQ(Legacy::v3::yScrollMove, c.after) << c.before << " at line " << c.screenYPos;
    }
}

TEST_F(V3Camera, TargetsPastThePlayersMoveNothing)
{
    // Checks both ends: below zero, directly past the two players, and far beyond them. The shake
    // must stay at 2 too, so the whole update is skipped, not just the following.
    for (int32 target : { -1, 1184, 2, 1183 }) {
        Legacy::cameras[0].target = target;
        Legacy::xScrollOffset     = 33;
        Legacy::cameraShakeX      = 2;
        Legacy::v3::HandleCameras();
        EXPECT_EQ(Legacy::xScrollOffset, 33) << target;
        EXPECT_EQ(Legacy::cameraShakeX, 2) << target;
    }
    // 1 is the last target that names a player; the offset leaving 33 shows that the camera is at
    // work again.
    Legacy::cameras[0].target = 1;
    Legacy::v3::playerList[1].xpos = 500 << 16;
    Legacy::v3::HandleCameras();
    EXPECT_NE(Legacy::xScrollOffset, 33);
}

// ---------------------------------------------------------------------------------------------
// Parallax and deformation

TEST(LegacyParallax, AutoScrollAddsTheSpeedsEachUpdate)
{
    Legacy::ResetBackgroundSettings();
    Legacy::hParallax.entryCount = 3;
    const int32 speeds[3]        = { 1 << 10, 2 << 10, 0 };
    for (int32 i = 0; i < 3; ++i) Legacy::hParallax.scrollSpeed[i] = speeds[i];
    // Lies just past the three counted entries, so its position must stay 0; the vertical list
    // with a count of 0 makes the same point for entry 0.
    Legacy::hParallax.scrollSpeed[3] = 5;
    Legacy::vParallax.entryCount     = 0;
    Legacy::vParallax.scrollSpeed[0] = 9;
    for (int32 u = 0; u < 10; ++u) Legacy::v3::ProcessParallaxAutoScroll();
    EXPECT_EQ(Legacy::hParallax.scrollPos[0], 10240);
    EXPECT_EQ(Legacy::hParallax.scrollPos[1], 20480);
    EXPECT_EQ(Legacy::hParallax.scrollPos[2], 0);
    EXPECT_EQ(Legacy::hParallax.scrollPos[3], 0);
    EXPECT_EQ(Legacy::vParallax.scrollPos[0], 0);
    // The v4 update works on the same lists as the v3 one, so it continues from 10240 and adds
    // another 1024.
    Legacy::v4::ProcessParallaxAutoScroll();
    EXPECT_EQ(Legacy::hParallax.scrollPos[0], 11264);

    Legacy::stageLayouts[2].deformationOffset = 7;
    // Values planted in a layer and in a table show that the reset reaches further than the scroll
    // positions.
    Legacy::bgDeformationData3[500]           = 1;
    Legacy::ResetBackgroundSettings();
    EXPECT_EQ(Legacy::hParallax.scrollPos[0], 0);
    EXPECT_EQ(Legacy::stageLayouts[2].deformationOffset, 0);
    EXPECT_EQ(Legacy::bgDeformationData3[500], 0);
    // The lists are globals, so the count is put back to 0 for whatever test runs next.
    Legacy::hParallax.entryCount = 0;
}

TEST(LegacyParallax, DeformationTables)
{
    CalculateTrigAngles();
    Legacy::ResetBackgroundSettings();
    // With 0 as the fourth argument the whole table is filled, whatever the span. A wave of 512
    // has its crest at a quarter, entry 128; since the table repeats after 256 entries, 384 holds
    // the crest again and not the trough.
    Legacy::SetLayerDeformation(0, 512, 16, 0, 0, 0);
    EXPECT_EQ(Legacy::bgDeformationData0[0], 0);
    EXPECT_EQ(Legacy::bgDeformationData0[128], 15); // the crest stays below the width
    EXPECT_EQ(Legacy::bgDeformationData0[384], 15); // a copy of entry 128
    for (int32 i = 256; i < LEGACY_DEFORM_SIZE; ++i) ASSERT_EQ(Legacy::bgDeformationData0[i], Legacy::bgDeformationData0[i - 256]) << i;

    // A span across the wrap point: the copy takes over 256-259, and 512-515 follow 0-3.
    for (int32 i = 0; i < LEGACY_DEFORM_SIZE; ++i) Legacy::bgDeformationData1[i] = 1000 + i;
    // With 1 as the fourth argument only a span is written, here 10 entries from 250. The values
    // planted before tell written entries from untouched ones.
    Legacy::SetLayerDeformation(1, 40, 64, 1, 250, 10);
    EXPECT_EQ(Legacy::bgDeformationData1[250], 0);
    // The angle starts at 0 at the head of the span and advances by 512 / 40 = 12 per entry, in
    // whole numbers.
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

    // Table 2 has been zero since the reset, so all zeros afterwards mean that no wave was
    // written.
    Legacy::SetLayerDeformation(2, 0, 16, 0, 0, 0);
    for (int32 i = 0; i < LEGACY_DEFORM_SIZE; ++i) ASSERT_EQ(Legacy::bgDeformationData2[i], 0) << i;
    Legacy::SetLayerDeformation(3, 64, 16, 1, 500, 0x7FFFFFFF);
    Legacy::SetLayerDeformation(3, 64, 16, 1, -5, 10);
    // Entries before the table are skipped but still counted: entry 0 is five steps after -5, at
    // 512 / 64 = 8 per step, which gives angle 40.
    EXPECT_EQ(Legacy::bgDeformationData3[0], (16 * sin512LookupTable[40]) >> 9);
    // No table is compared after these two calls; they only have to return.
    Legacy::SetLayerDeformation(3, 64, INT32_MIN, 0, 0, 0);
    Legacy::SetLayerDeformation(3, -64, INT32_MAX, 0, 0, 0);
    Legacy::ResetBackgroundSettings();
}
