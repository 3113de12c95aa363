/*
 * Calls the v3 and v4 box collision functions directly, with hand-placed bodies, and checks what
 * they leave in checkResult, in the body's position and motion, and in the debug hitbox list.
 * BoxFixture fills the global animation lists with one hitbox that both generations read; V4Boxes
 * and V3Boxes add the bodies and a Run helper on top of it. A case goes Reset, then Place, then
 * the call, because Reset zeroes what Place and the case's own fields set. The contact results are
 * 0 for none, 1 for the top, 2 for the left side, 3 for the right side and 4 for the bottom. The
 * state under test is global, so the fixtures undo their bindings when a test ends.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/stages/CollisionV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/stages/CollisionV4.hpp"
#include "scene/Collision.hpp"
#include "support/SavedGlobals.hpp"

using namespace Zelk;

namespace
{

// One pixel in 16.16 fixed point. The v4 tests also pass the same number as a box side, where it
// means "take this side from the hitbox"; those places write 0x10000 out to keep the two uses
// apart.
constexpr int32 PX = 0x10000;

// Animation file 0 with one animation of one frame whose hitbox is hitboxList[0]; the v4 entities
// of type 1 and the v3 player use it.
struct BoxFixture : ::testing::Test {
    // Builds the chain that leads to a hitbox: animation file 0, its one animation, frame 0, then
    // hitboxList[0].
    void SetUp() override
    {
        Legacy::ClearAnimationData();
        memset(&Legacy::animationFileList[0], 0, sizeof(Legacy::AnimationFile));
        Legacy::animationFileList[0].animCount = 1;
        Legacy::animationList[0].frameCount    = 1;
        // The frame refers to the hitbox by index, so a test can call SetHitbox later and the
        // bodies pick up the new sides without being bound again.
        Legacy::animFrames[0].hitboxID         = 0;
        SetHitbox(-10, -20, 10, 20);
        // Only v4 type 1 is bound here. Reset leaves entities at type 0, so a v4 test that wants
        // the hitbox must set type to 1; the v3 player gets the file through its own pointer
        // instead.
        Legacy::v4::state.scriptStore.objectScriptList[1].animationFile = &Legacy::animationFileList[0];
        // No expected result is -1, so a collision function that returns without writing
        // checkResult shows up as a failure.
        Legacy::v4::state.scriptEng.checkResult             = -1;
        Legacy::v3::state.scriptEng.checkResult             = -1;
        // With this off the tests start from an empty debug list; the debug tests switch it on for
        // themselves.
        showHitboxes                                  = false;
        debugHitboxCount                              = 0;
    }
    void TearDown() override
    {
        // The binding lives in global script state and would otherwise outlast the animation data
        // cleared below.
        Legacy::v4::state.scriptStore.objectScriptList[1].animationFile = nullptr;
        showHitboxes                                  = false;
        debugHitboxCount                              = 0;
        Legacy::ClearAnimationData();
    }
    // Fills entry 0 of the eight hitbox entries and zeroes the rest, so a body measured by another
    // entry would have an empty box.
    static void SetHitbox(int8 l, int8 t, int8 r, int8 b)
    {
        memset(&Legacy::hitboxList[0], 0, sizeof(Legacy::Hitbox));
        Legacy::hitboxList[0].left[0]   = l;
        Legacy::hitboxList[0].top[0]    = t;
        Legacy::hitboxList[0].right[0]  = r;
        Legacy::hitboxList[0].bottom[0] = b;
    }
};

// ---------------------------------------------------------------------------------------------
// v4: e2 against e1

// e1 in slot 10 at (100, 100) with the box (-16, -16, 16, 16); e2 in slot 11 with (-8, -8, 8, 8),
// falling (gravity 1) in floor mode unless a case says otherwise.
struct V4Boxes : BoxFixture {
    // Both pointers aim at fixed slots of the global entity list; the fixture owns neither entity.
    Legacy::v4::Entity *e1 = &Legacy::v4::state.objectEntityList[10];
    Legacy::v4::Entity *e2 = &Legacy::v4::state.objectEntityList[11];

    void SetUp() override
    {
        BoxFixture::SetUp();
        Reset();
    }
    // Puts both bodies back to a known start. Type, speed, direction and sensors become zero, so a
    // case sets its extra fields after this call. It leaves checkResult alone.
    void Reset()
    {
        memset(e1, 0, sizeof(*e1));
        memset(e2, 0, sizeof(*e2));
        e1->xpos = 100 * PX;
        e1->ypos = 100 * PX;
        e2->gravity = 1;
    }
    // Takes positions and velocities in 16.16 and touches nothing else; gravity, direction and
    // speed stay as Reset or the case left them.
    void Place(int32 x, int32 y, int32 xvel, int32 yvel)
    {
        e2->xpos = x;
        e2->ypos = y;
        e2->xvel = xvel;
        e2->yvel = yvel;
    }
    // The four v4 box functions share this signature, so Run and the table can take any of them.
    typedef void (*BoxTest)(Legacy::v4::Entity *, int32, int32, int32, int32, Legacy::v4::Entity *, int32, int32, int32, int32);
    // The usual meeting of the two boxes. e1 covers 84 to 116 on both axes and e2 reaches 8 pixels
    // from its centre, so e2 rests against e1 at 100 - 16 - 8 = 76 on the top and left, and at 124
    // on the right and bottom.
    int32 Run(BoxTest test, int32 l2 = -8, int32 t2 = -8, int32 r2 = 8, int32 b2 = 8)
    {
        test(e1, -16, -16, 16, 16, e2, l2, t2, r2, b2);
        return Legacy::v4::state.scriptEng.checkResult;
    }
};

} // namespace

// Boxes that only share an edge do not touch: with e2 at 124 its left edge is 116, exactly e1's
// right edge, and the result is 0; at 123 they overlap by a pixel and it is 1.
TEST_F(V4Boxes, TouchIsStrictOnEverySide)
{
    struct Case {
        int32 x, y, l1, r1, expected;
    };
    // Positions are whole pixels. In the hitbox rows e1 ends at 100 + 10 = 110, so e2 at 117
    // starts at 109 and touches, while at 118 it starts at 110 and does not.
    const Case cases[] = {
        { 110, 110, -16, 16, 1 },
        { 124, 100, -16, 16, 0 },    // e2's left edge on e1's right edge
        { 123, 100, -16, 16, 1 },
        { 100, 124, -16, 16, 0 },
        { 76, 100, -16, 16, 0 },
        { 100, 76, -16, 16, 0 },
        // Box sides of 0x10000 take e1's hitbox (-10, -20, 10, 20): right edge 110.
        { 117, 100, 0x10000, 0x10000, 1 },
        { 118, 100, 0x10000, 0x10000, 0 },
        // A right side far past the 32-bit range of the sum still reaches e2.
        { 5000, 100, -16, 0x7FFFFFF0, 1 },
    };
    // Needed for the rows with sides of 0x10000, which look the hitbox up by e1's type; the rows
    // with plain sides do not depend on it.
    e1->type = 1;
    for (const Case &c : cases) {
        Place(c.x * PX, c.y * PX, 0, 0);
        Legacy::v4::TouchCollision(e1, c.l1, -16, c.r1, 16, e2, -8, -8, 8, 8);
        EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, c.expected) << c.x << "," << c.y;
        // A touch test only reports; it must not push the body out.
        EXPECT_EQ(e2->xpos, c.x * PX);
    }
}

// Runs both solid box functions over the same geometry, so neighbouring rows show where they part:
// the floor sensors on landing, the speed left after pushing against the left side, and whether a
// grounded body is moved down from the bottom.
TEST_F(V4Boxes, SolidBoxesTable)
{
    typedef void (*Test)(Legacy::v4::Entity *, int32, int32, int32, int32, Legacy::v4::Entity *, int32, int32, int32, int32);
    // speedAfter is compared only for side contacts, so its value in the other rows has no effect.
    // sensors holds one digit per floor sensor, in array order.
    struct Case {
        const char *name;
        Test test;
        int32 x, y, xvel, yvel;
        uint8 gravity, direction, left;
        int32 result, xAfter, yAfter, speedAfter;
        uint8 pushing;
        const char *sensors;
    };
    const Test B1 = Legacy::v4::BoxCollision, B2 = Legacy::v4::BoxCollision2;
    // Overlaps are mostly one pixel: at y 77 e2's feet are at 85, just under the top at 84, and
    // landing lifts it to 76. In the diagonal rows e2 overlaps the corner by 4 pixels both ways,
    // so velocity alone decides; sideways motion of exactly twice the fall (2 against 1) still
    // lands, four times gives the side.
    const Case cases[] = {
        { "falling onto the top", B1, 100 * PX, 77 * PX, 0, 4 * PX, 1, 0, 0, 1, 100 * PX, 76 * PX, 0, 0, "11111" },
        { "falling onto the top, judged by the centre", B2, 100 * PX, 77 * PX, 0, 4 * PX, 1, 0, 0, 1, 100 * PX, 76 * PX, 0, 0, "11100" },
        { "rising through the top", B1, 100 * PX, 77 * PX, 0, -PX, 1, 0, 0, 0, 100 * PX, 77 * PX, 0, 0, "00000" },
        { "moving left into the right side, fast", B1, 123 * PX, 100 * PX, -0x18000, 0, 0, 1, 0, 3, 124 * PX + 0x8000, 100 * PX, 0, 2, "00000" },
        { "moving left into the right side", B1, 123 * PX, 100 * PX, -0x8000, 0, 0, 1, 0, 3, 124 * PX, 100 * PX, 0, 2, "00000" },
        // Half a pixel further out only for a body faster than one pixel a frame.
        { "right side at one pixel a frame", B1, 123 * PX, 100 * PX, -0x10000, 0, 0, 1, 0, 3, 124 * PX, 100 * PX, 0, 2, "00000" },
        { "right side just over one pixel a frame", B1, 123 * PX, 100 * PX, -0x10001, 0, 0, 1, 0, 3, 124 * PX + 0x8000, 100 * PX, 0, 2, "00000" },
        { "right side just under one pixel a frame", B1, 123 * PX, 100 * PX, -0xFFFF, 0, 0, 1, 0, 3, 124 * PX, 100 * PX, 0, 2, "00000" },
        { "right side at one pixel a frame, by the centre", B2, 123 * PX, 100 * PX, -0x10000, 0, 0, 1, 0, 3, 124 * PX, 100 * PX, 0, 2, "00000" },
        { "right side just over one pixel a frame, by the centre", B2, 123 * PX, 100 * PX, -0x10001, 0, 0, 1, 0, 3, 124 * PX + 0x8000, 100 * PX, 0, 2,
          "00000" },
        { "right side just under one pixel a frame, by the centre", B2, 123 * PX, 100 * PX, -0xFFFF, 0, 0, 1, 0, 3, 124 * PX, 100 * PX, 0, 2, "00000" },
        { "right side, facing away", B1, 123 * PX, 100 * PX, -0x8000, 0, 0, 0, 0, 3, 124 * PX, 100 * PX, 0, 0, "00000" },
        { "right side, by the centre, fast", B2, 123 * PX, 100 * PX, -0x18000, 0, 0, 1, 0, 3, 124 * PX + 0x8000, 100 * PX, 0, 2, "00000" },
        { "left side holding left", B1, 77 * PX, 100 * PX, 2 * PX, 0, 0, 0, 1, 2, 76 * PX, 100 * PX, -0x8000, 2, "00000" },
        { "left side holding left, by the centre", B2, 77 * PX, 100 * PX, 2 * PX, 0, 0, 0, 1, 2, 76 * PX, 100 * PX, 0, 2, "00000" },
        { "grounded, rising into the bottom", B1, 100 * PX, 123 * PX, 0, -2 * PX, 0, 0, 0, 4, 100 * PX, 123 * PX, 0, 0, "00000" },
        { "grounded, rising into the bottom, by the centre", B2, 100 * PX, 123 * PX, 0, -2 * PX, 0, 0, 0, 4, 100 * PX, 124 * PX, 0, 0, "00000" },
        { "airborne, rising into the bottom", B1, 100 * PX, 123 * PX, 0, -2 * PX, 1, 0, 0, 4, 100 * PX, 124 * PX, 0, 0, "00000" },
        // Sideways motion twice the fall puts the side tests first; otherwise the top wins.
        { "diagonal, mostly sideways", B1, 80 * PX, 80 * PX, 4 * PX, PX, 1, 0, 0, 2, 76 * PX, 80 * PX, 0, 2, "00000" },
        { "diagonal, mostly falling", B1, 80 * PX, 80 * PX, 2 * PX, PX, 1, 0, 0, 1, 80 * PX, 76 * PX, 0, 0, "00100" },
        { "far away", B1, 300 * PX, 100 * PX, 0, 4 * PX, 1, 0, 0, 0, 300 * PX, 100 * PX, 0, 0, "00000" },
    };
    for (const Case &c : cases) {
        // The previous row may have moved e2, stopped it or set its sensors.
        Reset();
        Place(c.x, c.y, c.xvel, c.yvel);
        e2->gravity   = c.gravity;
        e2->direction = c.direction;
        e2->left      = c.left;
        // A nonzero start makes a change visible: a side contact has to bring 3 pixels a frame
        // down to 0, or to -0x8000 for the first box when left is held.
        e2->speed     = 3 * PX;
        EXPECT_EQ(Run(c.test), c.result) << c.name;
        EXPECT_EQ(e2->xpos, c.xAfter) << c.name;
        EXPECT_EQ(e2->ypos, c.yAfter) << c.name;
        // Either side takes away the horizontal velocity, whichever way the body faces.
        if (c.result == 2 || c.result == 3) {
            EXPECT_EQ(e2->speed, c.speedAfter) << c.name;
            EXPECT_EQ(e2->xvel, 0) << c.name;
        }
        // A landing grounds the body: gravity goes from 1 to 0 and the fall stops.
        if (c.result == 1) {
            EXPECT_EQ(e2->yvel, 0) << c.name;
            EXPECT_EQ(e2->gravity, 0) << c.name;
        }
        // Hitting the bottom ends the rise even in the grounded row where the first box leaves the
        // position as it was.
        if (c.result == 4) {
            EXPECT_EQ(e2->yvel, 0) << c.name;
        }
        // pushing becomes 2 only when the body faces the side it meets: the same contact with
        // direction 1 gives 2 and with direction 0 gives 0.
        EXPECT_EQ(e2->pushing, c.pushing) << c.name;
        std::string sensors;
        for (uint8 s : e2->floorSensors) sensors += s ? '1' : '0';
        EXPECT_EQ(sensors, c.sensors) << c.name;
        // The solid box itself must not move, whatever happens to e2.
        EXPECT_EQ(e1->xpos, 100 * PX) << c.name;
    }
}

// A body already grounded in a wall mode loses its speed when it lands on a box, and its angle,
// rotation and control lock return to zero.
TEST_F(V4Boxes, LandingStopsAWalkerOnAWallAndSettlesTheBody)
{
    Place(100 * PX, 77 * PX, 5 * PX, 4 * PX);
    // Overrides the airborne gravity from Reset; together with collisionMode 1 this makes e2 a
    // walker on a wall.
    e2->gravity       = 0;
    e2->collisionMode = 1;
    e2->speed         = 7 * PX;
    e2->angle         = 64;
    e2->rotation      = 128;
    e2->controlLock   = 30;
    EXPECT_EQ(Run(Legacy::v4::BoxCollision), 1);
    EXPECT_EQ(e2->xvel, 0);
    EXPECT_EQ(e2->speed, 0);
    EXPECT_EQ(e2->angle, 0);
    EXPECT_EQ(e2->rotation, 0);
    EXPECT_EQ(e2->controlLock, 0);

    // In the air the landing keeps the running speed.
    Reset();
    Place(100 * PX, 77 * PX, 5 * PX, 4 * PX);
    // Still wall mode, but gravity stays at 1 from Reset, so the body counts as airborne. This
    // half goes through PlatformCollision.
    e2->collisionMode = 1;
    e2->speed         = 7 * PX;
    EXPECT_EQ(Run(Legacy::v4::PlatformCollision), 1);
    EXPECT_EQ(e2->xvel, 5 * PX);
    EXPECT_EQ(e2->speed, 7 * PX);
}

// A platform catches a body that is not rising and whose feet lie from the top line down to just
// above the bottom. Feet at 107 + 8 = 115 are lifted all the way to the top, while feet at 116, on
// the bottom line, pass.
TEST_F(V4Boxes, PlatformTable)
{
    struct Case {
        const char *name;
        int32 l1, r1, x, y, yvel, result, yAfter;
        const char *sensors;
    };
    // The sensor digits follow the points under e2. At x 119 its left edge is 111, inside the
    // platform that ends at 116, and its centre is outside, so entries 0 and 3 are the points left
    // of the centre. At x 105 the narrow platform covers 98 to 102, which misses the left edge at
    // 97 and the centre.
    const Case cases[] = {
        { "falling onto it", -16, 16, 100, 77, 4 * PX, 1, 76, "11111" },
        { "feet on the top line", -16, 16, 100, 76, 0, 1, 76, "11111" },
        { "rising", -16, 16, 100, 77, -PX, 0, 77, "00000" },
        { "feet at the bottom", -16, 16, 100, 108, PX, 0, 108, "00000" },
        { "feet just inside the bottom", -16, 16, 100, 107, PX, 1, 76, "11111" },
        { "only the left points over it", -16, 16, 119, 90, PX, 1, 76, "10010" },
        // A narrow platform between the main points: a sensor, no landing.
        { "between the points", -2, 2, 105, 90, PX, 0, 90, "00010" },
    };
    for (const Case &c : cases) {
        Reset();
        Place(c.x * PX, c.y * PX, 0, c.yvel);
        // Called directly because Run fixes e1's sides, and the rows vary the left and right ones.
        Legacy::v4::PlatformCollision(e1, c.l1, -16, c.r1, 16, e2, -8, -8, 8, 8);
        EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, c.result) << c.name;
        EXPECT_EQ(e2->ypos, c.yAfter * PX) << c.name;
        std::string sensors;
        for (uint8 s : e2->floorSensors) sensors += s ? '1' : '0';
        EXPECT_EQ(sensors, c.sensors) << c.name;
    }
}

TEST_F(V4Boxes, WideBoxesAndHitboxSides)
{
    // A box reaching past 32767 pixels: in 16.16 its right side leaves the 32-bit range, and e2 still
    // lands on it.
    e1->xpos = 32000 * PX;
    // The box ends at 32000 + 1000 = 33000 pixels, past what 16.16 holds in 32 bits. A wrapped
    // right edge would turn negative and e2 at 32500 would miss it.
    Place(32500 * PX, 77 * PX, 0, 4 * PX);
    Legacy::v4::BoxCollision(e1, -16, -16, 1000, 16, e2, -8, -8, 8, 8);
    EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, 1);
    EXPECT_EQ(e2->ypos, 76 * PX);
    Reset();
    e1->xpos = 32000 * PX;
    Place(32500 * PX, 77 * PX, 0, 4 * PX);
    Legacy::v4::PlatformCollision(e1, -16, -16, 1000, 16, e2, -8, -8, 8, 8);
    EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, 1);

    // e2's sides of 0x10000 come from its hitbox (-10, -20, 10, 20): it lands 20 pixels above the top.
    Reset();
    // Lets the sides of 0x10000 find the bound hitbox. The feet are at 66 + 20 = 86, two pixels
    // into the top at 84, and landing puts the centre at 84 - 20 = 64.
    e2->type = 1;
    Place(100 * PX, 66 * PX, 0, 8 * PX);
    EXPECT_EQ(Run(Legacy::v4::BoxCollision, 0x10000, 0x10000, 0x10000, 0x10000), 1);
    EXPECT_EQ(e2->ypos, 64 * PX);

    // A type without an animation file has an empty hitbox.
    Reset();
    // Type 2 may carry a binding from elsewhere, so it is kept and put back at the end of the
    // test.
    Legacy::AnimationFile *saved                  = Legacy::v4::state.scriptStore.objectScriptList[2].animationFile;
    Legacy::v4::state.scriptStore.objectScriptList[2].animationFile = nullptr;
    e2->type                                      = 2;
    // Only the bottom side is looked up. An empty hitbox puts the feet at 80, above the top at 84,
    // so there is no landing; a bottom of 8 would reach 88 and land.
    Place(100 * PX, 80 * PX, 0, 8 * PX);
    EXPECT_EQ(Run(Legacy::v4::PlatformCollision, -8, -8, 8, 0x10000), 0);
    Legacy::v4::state.scriptStore.objectScriptList[2].animationFile = saved;
}

// A null entity on either side gives result 0 and leaves the other body where it was.
TEST_F(V4Boxes, MissingEntitiesAreRefused)
{
    // This position would land on the top if both entities were present, so a zero result comes
    // from the missing one.
    Place(100 * PX, 77 * PX, 0, 4 * PX);
    for (auto test : { Legacy::v4::TouchCollision, Legacy::v4::BoxCollision, Legacy::v4::BoxCollision2, Legacy::v4::PlatformCollision }) {
        // Set before each call, so the expected 0 has to be written by that call and cannot be
        // left over.
        Legacy::v4::state.scriptEng.checkResult = -1;
        test(nullptr, -16, -16, 16, 16, e2, -8, -8, 8, 8);
        EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, 0);
        Legacy::v4::state.scriptEng.checkResult = -1;
        test(e1, -16, -16, 16, 16, nullptr, -8, -8, 8, 8);
        EXPECT_EQ(Legacy::v4::state.scriptEng.checkResult, 0);
    }
    EXPECT_EQ(e2->ypos, 77 * PX);
}

// Each test adds two records, e1's first and e2's second. The collision value is a bit per side: 1
// top, 2 left, 4 right, 8 bottom, seen from the box the record belongs to.
TEST_F(V4Boxes, DebugRecordsCarryTheSides)
{
    showHitboxes = true;
    Place(123 * PX, 100 * PX, -PX, 0);
    EXPECT_EQ(Run(Legacy::v4::BoxCollision), 3);
    ASSERT_EQ(debugHitboxCount, 2);
    EXPECT_EQ(debugHitboxList[0].type, H_TYPE_BOX);
    EXPECT_EQ(debugHitboxList[0].collision, 4); // e1's right side
    EXPECT_EQ(debugHitboxList[1].collision, 2); // e2's left side
    EXPECT_EQ(debugHitboxList[0].hitbox.right, 16);

    // Emptying the list makes the next call write to records 0 and 1 again.
    debugHitboxCount = 0;
    Reset();
    Place(100 * PX, 77 * PX, 0, 4 * PX);
    EXPECT_EQ(Run(Legacy::v4::PlatformCollision), 1);
    ASSERT_EQ(debugHitboxCount, 2);
    EXPECT_EQ(debugHitboxList[0].type, H_TYPE_PLATFORM);
    // For a landing the marks are e1's top and e2's bottom.
    EXPECT_EQ(debugHitboxList[0].collision, 1);
    EXPECT_EQ(debugHitboxList[1].collision, 8);

    debugHitboxCount = 0;
    // Without contact the boxes are still recorded, with no side marked.
    Place(300 * PX, 100 * PX, 0, 0);
    EXPECT_EQ(Run(Legacy::v4::TouchCollision), 0);
    ASSERT_EQ(debugHitboxCount, 2);
    EXPECT_EQ(debugHitboxList[0].collision, 0);

    // A full list only skips the marks.
    debugHitboxCount = DEBUG_HITBOX_COUNT;
    // The list is already at its limit here: the contact must still be reported, and the count
    // must not grow past the end.
    Place(110 * PX, 100 * PX, 0, 0);
    EXPECT_EQ(Run(Legacy::v4::TouchCollision), 1);
    EXPECT_EQ(debugHitboxCount, DEBUG_HITBOX_COUNT);
}

// ---------------------------------------------------------------------------------------------
// v3: the active player against the current object's box

namespace
{

// Player 0 with the hitbox (-10, -20, 10, 20), falling in floor mode; the current object is slot 40
// at (250, 200) and the box is (200, 150, 300, 250) in 16.16.
struct V3Boxes : BoxFixture {
    Legacy::v3::Player *player = &Legacy::v3::state.playerList[0];
    Legacy::v3::Entity *entity = &Legacy::v3::state.objectEntityList[0];
    Legacy::v3::Entity *object = &Legacy::v3::state.objectEntityList[40];
    // Holds the two remembered-contact entries, which Reset overwrites, so they can be given back
    // after the test.
    ZelkTest::SavedGlobals storage;

    void SetUp() override
    {
        BoxFixture::SetUp();
        // Has to run before Reset; afterwards the entries already hold this fixture's empty
        // values.
        storage.Save(Legacy::v3::state.collisionStorage[0], Legacy::v3::state.collisionStorage[1]);
        Reset();
    }
    // Clears the bodies and the active indices in global state, then leaves the shared animation
    // data to the base fixture, last.
    void TearDown() override
    {
        memset(player, 0, sizeof(*player));
        memset(entity, 0, sizeof(*entity));
        memset(object, 0, sizeof(*object));
        storage.Restore();
        Legacy::v3::state.activePlayer        = 0;
        Legacy::v3::state.objectLoop          = 0;
        BoxFixture::TearDown();
    }
    // The object stands at the centre of Run's box, so that box is -50 to 50 around it on both
    // axes. The hitbox is not reset; a test that changes it must set it for each case.
    void Reset()
    {
        memset(player, 0, sizeof(*player));
        memset(entity, 0, sizeof(*entity));
        memset(object, 0, sizeof(*object));
        // The player reaches its facing direction through the entity and its hitbox through the
        // animation file, so both have to be bound again after the memset.
        player->entity        = entity;
        player->animationFile = &Legacy::animationFileList[0];
        player->gravity       = 1;
        object->xpos          = 250 * PX;
        object->ypos          = 200 * PX;
        object->type          = 7;
        Legacy::v3::state.activePlayer = 0;
        Legacy::v3::state.objectLoop   = 40;
        for (Legacy::v3::CollisionStore &entry : Legacy::v3::state.collisionStorage) {
            memset(&entry, 0, sizeof(entry));
            // -1 marks an unused entry. Zero would not do, since 0 is a real entity slot, the
            // player's own here.
            entry.entityNo = -1;
            entry.type     = -1;
        }
    }
    // In v3 the position and velocity under test belong to the player; the bound entity only
    // supplies the direction.
    void Place(int32 x, int32 y, int32 xv, int32 yv)
    {
        player->xpos      = x;
        player->ypos      = y;
        player->xvelocity = xv;
        player->yvelocity = yv;
    }
    // The v3 functions take just the box's edges, in stage coordinates. The two bodies come from
    // activePlayer and objectLoop, which must be set before the call.
    typedef void (*BoxTest)(int32, int32, int32, int32);
    // With the usual hitbox the resting places around this box are y 150 - 20 = 130 on top, x 200
    // - 10 = 190 on the left, x 300 + 10 = 310 on the right and y 250 + 20 = 270 below.
    int32 Run(BoxTest test)
    {
        test(200 * PX, 150 * PX, 300 * PX, 250 * PX);
        return Legacy::v3::state.scriptEng.checkResult;
    }
};

// Writes the flags in array order: left point, centre, right point. At x 204 the left point falls
// outside a box that starts at 200 while the other two are over it, which gives "011".
std::string Flailing(const Legacy::v3::Player *player)
{
    std::string flags;
    for (uint8 f : player->flailing) flags += f ? '1' : '0';
    return flags;
}

} // namespace

// These two functions take the box in whole pixels, although the player's position is 16.16. Both
// must agree on every row.
TEST_F(V3Boxes, TouchAndEnemyAreStrict)
{
    // The player's box at (100, 100) is (90, 80, 110, 120).
    struct Case {
        int32 left, top, right, bottom, expected;
    };
    // Rows come in pairs around an edge: a box starting at 109 overlaps the player's right edge at
    // 110, and one starting at 110 only meets it. The last row is a box wholly inside the player.
    const Case cases[] = {
        { 109, 80, 130, 120, 1 }, { 110, 80, 130, 120, 0 }, { 0, 0, 90, 200, 0 },   { 0, 0, 91, 200, 1 },
        { 50, 119, 150, 200, 1 }, { 50, 120, 150, 200, 0 }, { 50, 0, 150, 80, 0 }, { 95, 95, 96, 96, 1 },
    };
    Place(100 * PX, 100 * PX, 0, 0);
    for (auto test : { Legacy::v3::TouchCollision, Legacy::v3::EnemyCollision }) {
        for (const Case &c : cases) {
            test(c.left, c.top, c.right, c.bottom);
            EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, c.expected) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        }
    }
    EXPECT_EQ(player->xpos, 100 * PX);
}

// Compares the three solid boxes. The third pushes the player out of a side but leaves velocity,
// speed and pushing alone, where the first two stop a running player.
TEST_F(V3Boxes, SolidBoxesTable)
{
    typedef void (*Test)(int32, int32, int32, int32);
    // stopped means velocity and speed are both zero after a side contact. It is false in the
    // floor mode row because the speed survives, although the velocity was zero from the start.
    struct Case {
        const char *name;
        Test test;
        int32 x, y, xv, yv, speed;
        uint8 mode, direction;
        int8 hitboxBottom;
        int32 result, xAfter, yAfter;
        bool stopped;
        uint8 pushing;
        const char *flailing;
    };
    const Test B1 = Legacy::v3::BoxCollision, B2 = Legacy::v3::BoxCollision2, B3 = Legacy::v3::BoxCollision3;
    // In the standing rows the right edge is at 205, 5 pixels past the box's left side, and the
    // feet are 13 below its top, so either contact is possible and the order of the tests decides.
    // In the two rows with a hitbox bottom of 12, the box top is 150 - 141 = 9 below the centre:
    // outside a band of 8, inside one of 12 - 2 = 10.
    const Case cases[] = {
        { "falling onto the top", B1, 204 * PX, 131 * PX, 0, 4 * PX, 0, 0, 0, 20, 1, 204 * PX, 130 * PX, false, 0, "011" },
        { "falling onto the top, box 3", B3, 204 * PX, 131 * PX, 0, 4 * PX, 0, 0, 0, 20, 1, 204 * PX, 130 * PX, false, 0, "011" },
        { "running into the left side", B1, 192 * PX, 145 * PX, 6 * PX, PX, 6 * PX, 0, 0, 20, 2, 190 * PX, 145 * PX, true, 2, "000" },
        { "running into the left side facing away", B1, 192 * PX, 145 * PX, 6 * PX, PX, 6 * PX, 0, 1, 20, 2, 190 * PX, 145 * PX, true, 0, "000" },
        { "running into the left side, box 3", B3, 192 * PX, 145 * PX, 6 * PX, PX, 6 * PX, 0, 0, 20, 2, 190 * PX, 145 * PX, false, 0, "000" },
        { "running left into the right side", B2, 308 * PX, 200 * PX, -6 * PX, 0, -6 * PX, 0, 1, 20, 3, 310 * PX, 200 * PX, true, 2, "000" },
        // The first box's side band ends 8 pixels below the centre; the second's at the hitbox less 2.
        { "box top 9 below the centre", B1, 192 * PX, 141 * PX, 6 * PX, PX, 6 * PX, 0, 0, 12, 0, 192 * PX, 141 * PX, false, 0, "000" },
        { "box top 9 below the centre, box 2", B2, 192 * PX, 141 * PX, 6 * PX, PX, 6 * PX, 0, 0, 12, 2, 190 * PX, 141 * PX, true, 2, "000" },
        { "jumping into the bottom", B1, 250 * PX, 268 * PX, 0, -4 * PX, 0, 0, 0, 20, 4, 250 * PX, 270 * PX, false, 0, "000" },
        // Standing with speed but no velocity: floor mode takes the speed for the order, wall mode not.
        { "standing with speed, floor mode", B1, 195 * PX, 143 * PX, 0, PX, 6 * PX, 0, 0, 20, 2, 190 * PX, 143 * PX, false, 0, "000" },
        { "standing with speed, wall mode", B1, 195 * PX, 143 * PX, 0, PX, 6 * PX, 1, 0, 20, 1, 195 * PX, 130 * PX, false, 0, "001" },
        { "standing with speed, mode 4", B1, 195 * PX, 143 * PX, 0, PX, 6 * PX, 4, 0, 20, 1, 195 * PX, 130 * PX, false, 0, "001" },
        { "far away", B1, 500 * PX, 100 * PX, 0, PX, 0, 0, 0, 20, 0, 500 * PX, 100 * PX, false, 0, "000" },
    };
    for (const Case &c : cases) {
        Reset();
        // Set for every row, so a shorter hitbox does not carry over to the next one.
        SetHitbox(-10, -20, 10, c.hitboxBottom);
        Place(c.x, c.y, c.xv, c.yv);
        player->speed         = c.speed;
        player->collisionMode = c.mode;
        // The facing direction is read from the entity, not from the player.
        entity->direction     = c.direction;
        EXPECT_EQ(Run(c.test), c.result) << c.name;
        EXPECT_EQ(player->xpos, c.xAfter) << c.name;
        EXPECT_EQ(player->ypos, c.yAfter) << c.name;
        if (c.result == 2 || c.result == 3) {
            // Compared as one flag: a side contact either clears both values or counts as not
            // stopping the player.
            EXPECT_EQ(player->xvelocity == 0 && player->speed == 0, c.stopped) << c.name;
        }
        if (c.result == 1 || c.result == 4) {
            EXPECT_EQ(player->yvelocity, 0) << c.name;
        }
        if (c.result == 1) {
            EXPECT_EQ(player->gravity, 0) << c.name;
        }
        EXPECT_EQ(player->pushing, c.pushing) << c.name;
        EXPECT_EQ(Flailing(player), c.flailing) << c.name;
    }
}

// The feet may be one 16.16 unit above the top and still land, but not two, so a body resting
// exactly on the line is held.
TEST_F(V3Boxes, PlatformTable)
{
    struct Case {
        const char *name;
        int32 x, feet, yv, result;
        const char *flailing;
    };
    // Feet are given in 16.16. The left point is x - 10 + 1: at 209 it is 200, on the edge, and
    // does not count; at 210 it is 201 and does. The right point is x + 10 and must be strictly
    // inside as well. One point over the box is enough to land.
    const Case cases[] = {
        { "feet one unit above the top", 204 * PX, 150 * PX - 1, 0, 1, "011" },
        { "feet two units above the top", 204 * PX, 150 * PX - 2, 0, 0, "000" },
        { "feet deep in the box", 204 * PX, 249 * PX, PX, 1, "011" },
        { "feet on the bottom", 204 * PX, 250 * PX, PX, 0, "000" },
        { "rising", 204 * PX, 160 * PX, -PX, 0, "000" },
        // One pixel in from the hitbox on the left, none on the right.
        { "right point on the right side", 290 * PX, 160 * PX, 0, 1, "110" },
        { "right point just inside the right side", 290 * PX - 1, 160 * PX, 0, 1, "111" },
        { "left point on the left side", 209 * PX, 160 * PX, 0, 1, "011" },
        { "left point a pixel in from the hitbox", 210 * PX, 160 * PX, 0, 1, "111" },
        { "only the right point over it", 190 * PX + 1, 160 * PX, 0, 1, "001" },
        { "right point on the left side", 190 * PX, 160 * PX, 0, 0, "000" },
    };
    for (const Case &c : cases) {
        Reset();
        // The hitbox bottom is 20, so this puts the feet at the height the row names.
        Place(c.x, c.feet - 20 * PX, 0, c.yv);
        EXPECT_EQ(Run(Legacy::v3::PlatformCollision), c.result) << c.name;
        EXPECT_EQ(Flailing(player), c.flailing) << c.name;
        EXPECT_EQ(player->ypos, c.result ? 130 * PX : c.feet - 20 * PX) << c.name;
    }
}

// BoxCollision3 notes the objects met from the side in two entries: an object already there is not
// added twice, and a third one is not stored once both are taken.
TEST_F(V3Boxes, BoxThreeRemembersSideContacts)
{
    // The four sides of Run's box relative to the object's centre, the numbers the stored entry is
    // expected to hold.
    Legacy::v3::state.scriptEng.operands[1] = -50;
    Legacy::v3::state.scriptEng.operands[2] = -50;
    Legacy::v3::state.scriptEng.operands[3] = 50;
    Legacy::v3::state.scriptEng.operands[4] = 50;
    // Repeats one side contact as a different object. The player is placed again each time because
    // the contact before pushed it out to x 190.
    auto sideContact = [&](int32 slot) {
        Legacy::v3::state.objectLoop                  = slot;
        Legacy::v3::state.objectEntityList[slot].type = (uint8)(slot + 100);
        Place(192 * PX, 145 * PX, 6 * PX, PX);
        player->speed = 6 * PX;
        return Run(Legacy::v3::BoxCollision3);
    };
    EXPECT_EQ(sideContact(40), 2);
    EXPECT_EQ(player->xvelocity, 6 * PX);
    EXPECT_EQ(Legacy::v3::state.collisionStorage[0].entityNo, 40);
    // The type is stored as a signed byte, so 140 becomes -116 and the expected value needs the
    // same cast.
    EXPECT_EQ(Legacy::v3::state.collisionStorage[0].type, (int8)140);
    EXPECT_EQ(Legacy::v3::state.collisionStorage[0].left, -50);
    EXPECT_EQ(Legacy::v3::state.collisionStorage[0].bottom, 50);
    EXPECT_EQ(Legacy::v3::state.collisionStorage[1].entityNo, -1);

    EXPECT_EQ(sideContact(40), 2); // the same object again: nothing new
    EXPECT_EQ(Legacy::v3::state.collisionStorage[1].entityNo, -1);
    EXPECT_EQ(sideContact(41), 2);
    EXPECT_EQ(Legacy::v3::state.collisionStorage[1].entityNo, 41);
    EXPECT_EQ(sideContact(42), 2); // full
    // The third object still gets its side result; only the remembering stops, and neither earlier
    // entry is replaced.
    EXPECT_EQ(Legacy::v3::state.collisionStorage[0].entityNo, 40);
    EXPECT_EQ(Legacy::v3::state.collisionStorage[1].entityNo, 41);

    // A landing is not remembered.
    Reset();
    Place(204 * PX, 131 * PX, 0, 4 * PX);
    EXPECT_EQ(Run(Legacy::v3::BoxCollision3), 1);
    EXPECT_EQ(Legacy::v3::state.collisionStorage[0].entityNo, -1);
    // Reset clears slot 40 only, so the types given to slots 41 and 42 are removed here.
    memset(&Legacy::v3::state.objectEntityList[41], 0, sizeof(Legacy::v3::Entity));
    memset(&Legacy::v3::state.objectEntityList[42], 0, sizeof(Legacy::v3::Entity));
}

TEST_F(V3Boxes, WideSumsPlayersWithoutEntityAndBadSlots)
{
    // Feet past 32767 pixels leave the 32-bit range of 16.16 and still land on a box at the edge of it.
    Place(100 * PX, 32760 * PX, 0, 4 * PX);
    // The feet are at 32760 + 20 = 32780 pixels, below the top at 32765, and the player must end
    // at 32765 - 20 = 32745. A wrapped sum would put the feet far above the box.
    Legacy::v3::BoxCollision(50 * PX, 32765 * PX, 150 * PX, INT32_MAX);
    EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, 1);
    EXPECT_EQ(player->ypos, 32745 * PX);

    // A player without a bound entity has an empty hitbox, and pushes and lands as one facing right.
    Reset();
    player->entity = nullptr;
    // With an empty hitbox the centre is the whole body, so it is 3 pixels into the left side and
    // is pushed to exactly 200. The box top is 5 pixels below it, within the first box's side band
    // of 8.
    Place(203 * PX, 145 * PX, 6 * PX, PX);
    EXPECT_EQ(Run(Legacy::v3::BoxCollision), 2);
    EXPECT_EQ(player->xpos, 200 * PX);
    EXPECT_EQ(player->pushing, 2);
    // The entity is still unbound, as there was no Reset in between; the feet are the centre
    // itself, and the landing puts it right on the top at 150.
    Place(204 * PX, 160 * PX, 0, 0);
    EXPECT_EQ(Run(Legacy::v3::PlatformCollision), 1);
    EXPECT_EQ(player->ypos, 150 * PX);

    // A player past the two, or an object slot past the list: no contact, nothing moves.
    struct Case {
        int32 activePlayer, objectLoop;
    };
    // One index just past the end and one negative, for the player and for the object, with the
    // other index valid.
    const Case cases[] = { { 2, 40 }, { -1, 40 }, { 0, LEGACY_V3_ENTITY_COUNT }, { 0, -1 } };
    for (const Case &c : cases) {
        Reset();
        Place(204 * PX, 131 * PX, 0, 4 * PX);
        // Set after Reset, which would put both indices back to valid ones.
        Legacy::v3::state.activePlayer = c.activePlayer;
        Legacy::v3::state.objectLoop   = c.objectLoop;
        for (auto test : { Legacy::v3::TouchCollision, Legacy::v3::BoxCollision, Legacy::v3::BoxCollision2, Legacy::v3::BoxCollision3,
                           Legacy::v3::PlatformCollision }) {
            // As in the v4 test for null entities, the function has to write the 0 itself.
            Legacy::v3::state.scriptEng.checkResult = -1;
            test(200 * PX, 150 * PX, 300 * PX, 250 * PX);
            EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, 0) << c.activePlayer << " " << c.objectLoop;
        }
        // This placement lands on the box when the indices are valid, so an unchanged height shows
        // the call was refused.
        EXPECT_EQ(player->ypos, 131 * PX);
    }
}

TEST_F(V3Boxes, DebugRecordsAfterTheTest)
{
    showHitboxes = true;
    // A side contact of the first box: the object's record gets 1 << (2 - 1), the player's 1 << (4 - 2).
    Place(192 * PX, 145 * PX, 6 * PX, PX);
    player->speed = 6 * PX;
    EXPECT_EQ(Run(Legacy::v3::BoxCollision), 2);
    ASSERT_EQ(debugHitboxCount, 2);
    EXPECT_EQ(debugHitboxList[0].type, H_TYPE_BOX);
    EXPECT_EQ(debugHitboxList[0].collision, 2);
    // Records hold sides relative to their own body: 200 - 250 = -50 for the object's left, and
    // the player's plain hitbox in the second record.
    EXPECT_EQ(debugHitboxList[0].hitbox.left, -50);
    EXPECT_EQ(debugHitboxList[0].hitbox.bottom, 50);
    EXPECT_EQ(debugHitboxList[1].collision, 4);
    EXPECT_EQ(debugHitboxList[1].hitbox.top, -20);

    // The third box marks 1 and 8 whatever the side; the touch test its pixel box, bit 1 on both.
    debugHitboxCount = 0;
    // The first contact stopped the player and pushed it out, so the bodies are rebuilt before the
    // third box is tried.
    Reset();
    Place(192 * PX, 145 * PX, 6 * PX, PX);
    EXPECT_EQ(Run(Legacy::v3::BoxCollision3), 2);
    ASSERT_EQ(debugHitboxCount, 2);
    EXPECT_EQ(debugHitboxList[0].collision, 1);
    EXPECT_EQ(debugHitboxList[1].collision, 8);

    debugHitboxCount = 0;
    Place(250 * PX, 200 * PX, 0, 0);
    // Given in pixels; the record has them relative to the object at 250, so its left is 240 - 250
    // = -10.
    Legacy::v3::TouchCollision(240, 190, 260, 210);
    EXPECT_EQ(Legacy::v3::state.scriptEng.checkResult, 1);
    ASSERT_EQ(debugHitboxCount, 2);
    EXPECT_EQ(debugHitboxList[0].type, H_TYPE_TOUCH);
    EXPECT_EQ(debugHitboxList[0].hitbox.left, -10);
    EXPECT_EQ(debugHitboxList[0].collision, 1);
    EXPECT_EQ(debugHitboxList[1].collision, 1);
}
