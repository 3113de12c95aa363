/*
 * Runs the entity-against-entity checks (touch, circle, solid box and platform) and the debug list
 * in which they record their boxes. The table-driven tests build two fresh entities for each row,
 * run a check on copies of the boxes, then compare the returned value and, where it matters, what
 * was written to the second entity. Boxes handed in must come back unchanged even when the check
 * mirrored them. The tests share the recorder's list, count and switch, which the fixture resets
 * before a test and puts back after it.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/Types.hpp"
#include "scene/Collision.hpp"
#include "scene/Object.hpp"
#include "support/SavedGlobals.hpp"

#include <vector>

using namespace Zelk;

namespace
{

// One pixel in the 16.16 fixed point of positions and velocities, so 3 * px is 0x30000. A velocity
// written without it, such as 3, is only 3/65536 of a pixel per frame.
const int32 px = 0x10000;

// An entity as the tables write it. Bit 0 of direction mirrors boxes left to right and bit 1 top
// to bottom, so 3 does both.
struct Body {
    Vector2 position; // whole pixels
    uint8 direction = 0;
};

Entity MakeEntity(Body body)
{
    // The empty braces zero the remaining fields: velocity, groundVel, onGround, tileCollisions
    // and angle are 0 until a test sets them.
    Entity entity{};
    entity.position  = { body.position.x * px, body.position.y * px };
    entity.direction = body.direction;
    return entity;
}

bool SameBox(const Hitbox &a, const Hitbox &b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

// Symmetric about its entity, so mirroring leaves it as it is. Only a lopsided box such as the
// next one can show whether a mirror took place.
const Hitbox square = { -8, -8, 8, 8 };
const Hitbox rightward = { 0, -8, 16, 8 }; // reaches out to the right of its entity

// Hitbox recording is off and the list empty unless a test switches it on; both are put back.
class CollisionTest : public ::testing::Test
{
protected:
    ZelkTest::SavedGlobals saved;

    void SetUp() override
    {
        // The save has to come before the two assignments, or the test's own values would be put
        // back. The list is saved too because tests leave addresses of their local entities in it,
        // and those die with the test.
        saved.Save(debugHitboxList, debugHitboxCount, showHitboxes);
        debugHitboxCount = 0;
        showHitboxes     = false;
    }

    void TearDown() override { saved.Restore(); }
};

// ---------------------------------------------------------------------------------------------
// Touch and circle

TEST_F(CollisionTest, TouchNeedsOverlapAndMirrorsBothBoxesByTheFirstEntity)
{
    // Edges that merely meet do not count: the first box spans -8 to 8, a square at 16 begins at 8
    // and misses, one at 15 begins at 7 and hits. In the mirrored row the box 0 to 16 becomes -16
    // to 0 and overlaps the square at -20, which spans -28 to -12. When the first entity also
    // flips the second box, 20 to 36 turns into 4 to 20 and reaches the first.
    const struct {
        const char *what;
        Body self;
        Hitbox selfBox;
        Body other;
        Hitbox otherBox;
        bool32 expected;
    } cases[] = {
        { "edges touching", { { 0, 0 } }, square, { { 16, 0 } }, square, false },
        { "one pixel over", { { 0, 0 } }, square, { { 15, 0 } }, square, true },
        { "edges touching below", { { 0, 0 } }, square, { { 0, 16 } }, square, false },
        { "one pixel over above", { { 0, 0 } }, square, { { 0, -15 } }, square, true },
        { "unmirrored box reaches right", { { 0, 0 } }, rightward, { { -20, 0 } }, square, false },
        { "mirrored box reaches left", { { 0, 0 }, 1 }, rightward, { { -20, 0 } }, square, true },
        { "the second box is mirrored by the first entity", { { 0, 0 }, 1 }, square, { { 20, 0 } }, rightward, true },
        { "the second entity's own direction is ignored", { { 0, 0 } }, square, { { 20, 0 }, 1 }, rightward, false },
        { "vertical mirror", { { 0, 0 }, 2 }, { -8, 0, 8, 16 }, { { 0, -20 } }, square, true },
        { "vertical box unmirrored", { { 0, 0 }, 1 }, { -8, 0, 8, 16 }, { { 0, -20 } }, square, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Entity self = MakeEntity(c.self), other = MakeEntity(c.other);
        // Fresh copies for each row, because the check takes pointers to boxes it may change; the
        // two SameBox lines then compare them with the table.
        Hitbox selfBox = c.selfBox, otherBox = c.otherBox;
        EXPECT_EQ(CheckObjectCollisionTouch(&self, &selfBox, &other, &otherBox), c.expected);
        EXPECT_TRUE(SameBox(selfBox, c.selfBox));
        EXPECT_TRUE(SameBox(otherBox, c.otherBox));
    }

    // One box for both entities is mirrored twice, and still given back as it was.
    Entity self = MakeEntity({ { 0, 0 }, 3 }), other = MakeEntity({ { 10, 10 } });
    // Both parameters point at the same box, so mirroring it for one also mirrors it for the
    // other. A restore that assumed two separate boxes could leave it flipped, which the
    // comparison with rightward would show.
    Hitbox shared = rightward;
    EXPECT_TRUE(CheckObjectCollisionTouch(&self, &shared, &other, &shared));
    EXPECT_TRUE(SameBox(shared, rightward));

    // A null entity or a null box gives no collision instead of being read.
    Hitbox box = square;
    EXPECT_FALSE(CheckObjectCollisionTouch(nullptr, &box, &other, &box));
    EXPECT_FALSE(CheckObjectCollisionTouch(&self, &box, &other, nullptr));
}

TEST_F(CollisionTest, CircleComparesSquaredWholePixelDistances)
{
    // The squared distance must be less than the squared sum of the radii: offsets 3 and 4 give
    // 25, which radii 3 + 2 do not beat but 3 + 3 = 6, squared 36, do. The radii are added before
    // the cut to whole pixels. In the first far row the distance is 65534 and the two radii
    // together give 65535, while cutting each one first would give 32767 twice, 65534, and a miss.
    const struct {
        Vector2 self, other; // 16.16
        int32 selfRadius, otherRadius;
        bool32 expected;
    } cases[] = {
        { { 0, 0 }, { 3 * px, 4 * px }, 3 * px, 2 * px, false }, // distance 5, radius 5: not closer
        { { 0, 0 }, { 3 * px, 4 * px }, 3 * px, 3 * px, true },
        { { 0, 0 }, { 3 * px, 4 * px }, 3 * px, 2 * px + 0xFFFF, false }, // radii are cut to whole pixels
        { { 5 * px - 1, 0 }, { 0, 0 }, 5 * px, 0, true },                // so are distances
        // Far apart: the distances and radii do not wrap 32 bits.
        { { 0x7FFF0000, 0 }, { -0x7FFF0000, 0 }, 0x7FFFFFFF, 0x7FFFFFFF, true },
        { { 0x7FFF0000, 0x7FFF0000 }, { -0x7FFF0000, -0x7FFF0000 }, 0x7FFFFFFF, 0x7FFFFFFF, false },
    };
    for (const auto &c : cases) {
        // Positions are copied in unscaled, since this table already holds 16.16 values;
        // MakeEntity would multiply them by px again.
        Entity self{}, other{};
        self.position  = c.self;
        other.position = c.other;
        EXPECT_EQ(CheckObjectCollisionCircle(&self, c.selfRadius, &other, c.otherRadius), c.expected);
    }
    Entity one{};
    EXPECT_FALSE(CheckObjectCollisionCircle(nullptr, px, &one, px));
    EXPECT_FALSE(CheckObjectCollisionCircle(&one, px, nullptr, px));
}

// ---------------------------------------------------------------------------------------------
// Solid boxes

TEST_F(CollisionTest, BoxReportsTheSideTheSecondEntityTouches)
{
    // The top and left edges count as touched when the boxes just meet, the right and bottom edges
    // need a pixel of overlap. In a corner the shorter way out decides: at (-13, -12) it is 3
    // pixels to the left against 4 upwards, so C_LEFT. At (-12, -12) both are 4 and the top is
    // taken.
    const struct {
        const char *what;
        Body self;
        Hitbox selfBox;
        Body other;
        uint8 expected;
    } cases[] = {
        { "exactly against the left edge", { { 0, 0 } }, square, { { -16, 0 } }, C_LEFT },
        { "exactly against the right edge", { { 0, 0 } }, square, { { 16, 0 } }, C_NONE },
        { "one pixel into the right side", { { 0, 0 } }, square, { { 15, 0 } }, C_RIGHT },
        { "one pixel into the left side", { { 0, 0 } }, square, { { -15, 0 } }, C_LEFT },
        { "standing exactly on top", { { 0, 0 } }, square, { { 0, -16 } }, C_TOP },
        { "exactly below", { { 0, 0 } }, square, { { 0, 16 } }, C_NONE },
        { "one pixel into the bottom", { { 0, 0 } }, square, { { 0, 15 } }, C_BOTTOM },
        { "corner, equal pushes: top wins", { { 0, 0 } }, square, { { -12, -12 } }, C_TOP },
        { "corner, shorter push sideways", { { 0, 0 } }, square, { { -13, -12 } }, C_LEFT },
        { "corner below, shorter push down", { { 0, 0 } }, square, { { 12, 13 } }, C_BOTTOM },
        { "far away", { { 0, 0 } }, square, { { 40, 0 } }, C_NONE },
        { "away from the origin", { { 100, 50 } }, square, { { 100, 34 } }, C_TOP },
        { "unmirrored box reaches right", { { 0, 0 } }, rightward, { { -20, 0 } }, C_NONE },
        { "mirrored box reaches left", { { 0, 0 }, 1 }, rightward, { { -20, 0 } }, C_LEFT },
        { "mirrored vertically: the box hangs above", { { 0, 0 }, 2 }, { -8, 0, 8, 16 }, { { 0, -24 } }, C_TOP },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Entity self = MakeEntity(c.self), other = MakeEntity(c.other);
        // A whole copy, so that the memcmp below notices a write to any field of the second
        // entity, not just to its position.
        Entity before  = other;
        Hitbox selfBox = c.selfBox, otherBox = square;
        EXPECT_EQ(CheckObjectCollisionBox(&self, &selfBox, &other, &otherBox, false), c.expected);
        EXPECT_TRUE(SameBox(selfBox, c.selfBox));
        EXPECT_TRUE(SameBox(otherBox, square));
        EXPECT_EQ(memcmp(&before, &other, sizeof(Entity)), 0); // without setValues nothing moves
    }
    // setValues is true here, so a missing box or entity has to be caught before anything is
    // written.
    Hitbox box = square;
    Entity one{};
    EXPECT_EQ(CheckObjectCollisionBox(&one, nullptr, &one, &box, true), C_NONE);
    EXPECT_EQ(CheckObjectCollisionBox(&one, &box, nullptr, &box, true), C_NONE);
}

TEST_F(CollisionTest, BoxPushesTheSecondEntityOutAndLandsIt)
{
    // What the second entity brings into the check. groundVel is its speed along the surface, used
    // in place of velocity.x while onGround is set.
    struct Motion {
        Vector2 velocity; // 16.16
        int32 groundVel;
        bool32 onGround;
        int32 tileCollisions;
        uint8 collisionMode;
    };
    // What the entity must hold afterwards. The angle column matters only in rows that land; the
    // last check of the loop explains the rest.
    struct Result {
        Vector2 position; // whole pixels
        Vector2 velocity;
        int32 groundVel;
        bool32 onGround;
        int32 angle;
    };
    // Landing takes more than contact. On a top the entity must not be moving up and its gravity
    // must not point up; it then gets groundVel from velocity.x and angle 0. On a bottom it needs
    // gravity up, and gets the reversed speed (4 becomes -4) and angle 0x80. Sideways contact
    // clears the speeds only when the entity moves into the side, judged on the ground by
    // groundVel, whose sign is turned round in CMODE_ROOF.
    const struct {
        const char *what;
        Vector2 at;
        Motion motion;
        uint8 side;
        Result result;
    } cases[] = {
        { "falls onto the top and lands", { 0, -15 }, { { 3, 2 * px }, 0, false, TILECOLLISION_DOWN, 0 }, C_TOP,
          { { 0, -16 }, { 3, 0 }, 3, true, 0 } },
        { "already on the ground keeps its ground speed", { 0, -15 }, { { 3, 0 }, 7, true, TILECOLLISION_DOWN, 0 }, C_TOP,
          { { 0, -16 }, { 3, 0 }, 7, true, 0 } },
        { "moving up is pushed but does not land", { 0, -15 }, { { 3, -1 }, 0, false, TILECOLLISION_DOWN, 0 }, C_TOP,
          { { 0, -16 }, { 3, -1 }, 0, false, 0 } },
        { "gravity up does not land on a top", { 0, -15 }, { { 3, 5 }, 0, false, TILECOLLISION_UP, 0 }, C_TOP,
          { { 0, -16 }, { 3, 0 }, 0, false, 0 } },
        { "gravity up lands on the bottom as a roof", { 0, 15 }, { { 4, -3 }, 0, false, TILECOLLISION_UP, 0 }, C_BOTTOM,
          { { 0, 16 }, { 4, 0 }, -4, true, 0x80 } },
        { "gravity down only bumps the bottom", { 0, 15 }, { { 4, -3 }, 0, false, TILECOLLISION_DOWN, 0 }, C_BOTTOM,
          { { 0, 16 }, { 4, 0 }, 0, false, 0 } },
        { "moving into the right side stops", { 15, 0 }, { { -2, 0 }, 9, false, 0, 0 }, C_RIGHT, { { 16, 0 }, { 0, 0 }, 0, false, 0 } },
        { "moving away from the right side keeps going", { 15, 0 }, { { 2, 0 }, 9, false, 0, 0 }, C_RIGHT,
          { { 16, 0 }, { 2, 0 }, 9, false, 0 } },
        { "moving into the left side stops", { -15, 0 }, { { 2, 0 }, 0, false, 0, 0 }, C_LEFT, { { -16, 0 }, { 0, 0 }, 0, false, 0 } },
        { "on the ground the ground speed counts", { -15, 0 }, { { -5, 0 }, 5, true, 0, 0 }, C_LEFT, { { -16, 0 }, { 0, 0 }, 0, true, 0 } },
        { "on a roof the ground speed is reversed", { -15, 0 }, { { -5, 0 }, 5, true, 0, CMODE_ROOF }, C_LEFT,
          { { -16, 0 }, { -5, 0 }, 5, true, 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Entity self = MakeEntity({ { 0, 0 } }), other = MakeEntity({ c.at });
        other.velocity       = c.motion.velocity;
        other.groundVel      = c.motion.groundVel;
        other.onGround       = c.motion.onGround;
        other.tileCollisions = c.motion.tileCollisions;
        other.collisionMode  = c.motion.collisionMode;
        // A value that no landing writes, so an angle the check should have left alone can be told
        // from one set to 0.
        other.angle          = 0x40;
        Hitbox selfBox = square, otherBox = square;

        EXPECT_EQ(CheckObjectCollisionBox(&self, &selfBox, &other, &otherBox, true), c.side);
        EXPECT_EQ(other.position.x, c.result.position.x * px);
        EXPECT_EQ(other.position.y, c.result.position.y * px);
        EXPECT_EQ(other.velocity.x, c.result.velocity.x);
        EXPECT_EQ(other.velocity.y, c.result.velocity.y);
        EXPECT_EQ(other.groundVel, c.result.groundVel);
        EXPECT_EQ(other.onGround, c.result.onGround);
        // The angle changes only on the step from air to ground. An entity that was already on the
        // ground keeps 0x40, even though its row lists 0.
        EXPECT_EQ(other.angle, c.result.onGround && !c.motion.onGround ? c.result.angle : 0x40);
    }

    // Standing exactly on top reports the top every frame and stays on the ground.
    Entity self = MakeEntity({ { 0, 0 } }), other = MakeEntity({ { 0, -16 } });
    // The second entity starts in the air with tileCollisions 0, and the first pass already lands
    // it.
    Hitbox selfBox = square, otherBox = square;
    for (int32 frame = 0; frame < 3; ++frame) {
        // Gravity is added again before each pass, as it would be each frame. The position stays
        // at -16 because the push out undoes the contact, not because the entity is at rest.
        other.velocity.y = 0x3800; // gravity
        EXPECT_EQ(CheckObjectCollisionBox(&self, &selfBox, &other, &otherBox, true), C_TOP);
        EXPECT_EQ(other.position.y, -16 * px);
        EXPECT_TRUE(other.onGround);
    }
}

// ---------------------------------------------------------------------------------------------
// Platforms

TEST_F(CollisionTest, PlatformsCatchEntitiesWhosePreviousBottomWasAboveTheirBottom)
{
    // Only 8 pixels thick, so an entity can cross most of it in one frame. With the square's
    // bottom 8 below its centre, landing on the top edge at -4 puts the entity at -12.
    const Hitbox thin = { -16, -4, 16, 4 };
    // The previous bottom is the present one less the velocity. At y 10 the bottom is 18: a speed
    // of 14 puts it at 4 a frame earlier, level with the platform's bottom, and it is caught; a
    // speed of 13 gives 5 and it falls through. With gravity up the rule is turned over, and the
    // entity hangs at 12, its top against the bottom edge at 4.
    const struct {
        const char *what;
        Vector2 at;       // whole pixels
        int32 velocityY;  // 16.16
        int32 tileCollisions;
        bool32 landed;
        int32 landedY;    // whole pixels
    } cases[] = {
        { "falling into it", { 0, 0 }, 6 * px, TILECOLLISION_DOWN, true, -12 },
        { "fast, previous bottom at the platform's bottom", { 0, 10 }, 14 * px, TILECOLLISION_DOWN, true, -12 },
        { "fast, previous bottom below the platform's bottom", { 0, 10 }, 13 * px, TILECOLLISION_DOWN, false, 10 },
        { "resting on it", { 0, -12 }, 0, TILECOLLISION_DOWN, true, -12 },
        { "moving up through it", { 0, 0 }, -1, TILECOLLISION_DOWN, false, 0 },
        { "above it", { 0, -13 }, 0, TILECOLLISION_DOWN, false, -13 },
        { "beside it", { 25, 0 }, 6 * px, TILECOLLISION_DOWN, false, 0 },
        { "gravity up", { 0, 10 }, -2 * px, TILECOLLISION_UP, true, 12 },
        { "gravity up moving down", { 0, 10 }, 1, TILECOLLISION_UP, false, 10 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The flag decides only whether speed, ground state and angle are written. A caller that
        // passes false still finds the entity moved.
        for (bool32 setValues : { false, true }) {
            Entity self = MakeEntity({ { 0, 0 } }), other = MakeEntity({ c.at });
            other.velocity       = { 5, c.velocityY };
            other.tileCollisions = c.tileCollisions;
            Hitbox selfBox = thin, otherBox = square;
            EXPECT_EQ(CheckObjectCollisionPlatform(&self, &selfBox, &other, &otherBox, setValues), c.landed);
            EXPECT_EQ(other.position.y, c.landedY * px); // placed with or without setValues
            // True only when the entity landed and writing was asked for. Otherwise the fields
            // keep their starting values: the row's velocity, and 0 for the ones MakeEntity
            // cleared.
            bool32 settled = setValues && c.landed;
            EXPECT_EQ(other.velocity.y, settled ? 0 : c.velocityY);
            EXPECT_EQ(other.onGround, settled);
            EXPECT_EQ(other.groundVel, settled ? (c.tileCollisions == TILECOLLISION_UP ? -5 : 5) : 0);
            EXPECT_EQ(other.angle, settled && c.tileCollisions == TILECOLLISION_UP ? 0x80 : 0);
            EXPECT_TRUE(SameBox(selfBox, thin));
        }
    }

    // A mirrored platform mirrors the second box too.
    Entity self = MakeEntity({ { 0, 0 }, 1 }), other = MakeEntity({ { -10, -10 } });
    other.velocity.y = px;
    // Mirrored, the ledge covers -16 to 0, which takes in the feet at -12 to -8. Unmirrored it
    // would start at 0 and miss them.
    Hitbox ledge = { 0, -4, 16, 4 }, feet = { -2, -8, 2, 8 };
    EXPECT_TRUE(CheckObjectCollisionPlatform(&self, &ledge, &other, &feet, false));
    EXPECT_FALSE(CheckObjectCollisionPlatform(nullptr, &ledge, &other, &feet, false));
}

// ---------------------------------------------------------------------------------------------
// Debug hitboxes

TEST_F(CollisionTest, ChecksRecordTheirBoxesWithResultBits)
{
    showHitboxes = true;
    // A record's bits name the side that was hit: 1 top, 2 left, 4 right, 8 bottom. The second
    // entity gets the opposite side, so a box hit on top gives 1 and 8. Touch and circle have no
    // sides and set 1 on both.
    const struct {
        const char *what;
        int32 kind; // 0 touch, 1 circle, 2 box, 3 platform
        Vector2 other;
        int32 tileCollisions;
        uint8 type;
        uint8 selfBits, otherBits;
    } cases[] = {
        { "touch hit", 0, { 4, 0 }, 0, H_TYPE_TOUCH, 1, 1 },
        { "touch miss", 0, { 40, 0 }, 0, H_TYPE_TOUCH, 0, 0 },
        { "circle hit", 1, { 4, 0 }, 0, H_TYPE_CIRCLE, 1, 1 },
        { "box top", 2, { 0, -15 }, 0, H_TYPE_BOX, 1, 8 },
        { "box left", 2, { -15, 0 }, 0, H_TYPE_BOX, 2, 4 },
        { "box right", 2, { 15, 0 }, 0, H_TYPE_BOX, 4, 2 },
        { "box bottom", 2, { 0, 15 }, 0, H_TYPE_BOX, 8, 1 },
        { "box miss", 2, { 40, 0 }, 0, H_TYPE_BOX, 0, 0 },
        { "platform, gravity down", 3, { 0, -15 }, TILECOLLISION_DOWN, H_TYPE_PLATFORM, 1, 8 },
        { "platform, gravity up", 3, { 0, 15 }, TILECOLLISION_UP, H_TYPE_PLATFORM, 8, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        debugHitboxCount = 0;
        // The two directions differ, which shows whose direction a record was mirrored by.
        Entity self = MakeEntity({ { 0, 0 }, 1 }), other = MakeEntity({ c.other, 2 });
        other.tileCollisions = c.tileCollisions;
        // The touch check's first box is lopsided, to show the mirrored record; the others are square.
        Hitbox selfBox = c.kind == 0 ? rightward : square, otherBox = square;
        switch (c.kind) {
            case 0: CheckObjectCollisionTouch(&self, &selfBox, &other, &otherBox); break;
            case 1: CheckObjectCollisionCircle(&self, 6 * px, &other, 2 * px); break;
            case 2: CheckObjectCollisionBox(&self, &selfBox, &other, &otherBox, false); break;
            default: CheckObjectCollisionPlatform(&self, &selfBox, &other, &otherBox, false); break;
        }
        // Two records are expected on a miss as well: the boxes are added whatever the outcome,
        // and only the bits tell the results apart.
        ASSERT_EQ(debugHitboxCount, 2);
        EXPECT_EQ(debugHitboxList[0].type, c.type);
        EXPECT_EQ(debugHitboxList[0].entity, &self);
        EXPECT_EQ(debugHitboxList[0].collision, c.selfBits);
        EXPECT_EQ(debugHitboxList[1].entity, &other);
        EXPECT_EQ(debugHitboxList[1].collision, c.otherBits);
        // The x position is the one no row moves. The platform rows change y even with setValues
        // false, from -15 to -16.
        EXPECT_EQ(debugHitboxList[1].position.x, other.position.x);
        if (c.kind == 1) {
            // Circles record their radius as the left edge, unmirrored.
            EXPECT_TRUE(SameBox(debugHitboxList[0].hitbox, Hitbox{ 6, 0, 0, 0 }));
            EXPECT_TRUE(SameBox(debugHitboxList[1].hitbox, Hitbox{ 2, 0, 0, 0 }));
        }
        else if (c.kind == 0) {
            // Each box mirrored by its own entity's direction.
            EXPECT_TRUE(SameBox(debugHitboxList[0].hitbox, Hitbox{ -16, -8, 0, 8 }));
            EXPECT_TRUE(SameBox(debugHitboxList[1].hitbox, square));
        }
    }

    // Off: nothing is recorded.
    showHitboxes     = false;
    // The count is cleared so that 0 at the end proves that the touching pair added nothing.
    debugHitboxCount = 0;
    Entity a = MakeEntity({ { 0, 0 } }), b = MakeEntity({ { 4, 0 } });
    Hitbox boxA = square, boxB = square;
    EXPECT_TRUE(CheckObjectCollisionTouch(&a, &boxA, &b, &boxB));
    EXPECT_EQ(debugHitboxCount, 0);
}

TEST_F(CollisionTest, DebugRecordsAreReusedAndTheListIsBounded)
{
    Entity a = MakeEntity({ { 0, 0 } }), b = MakeEntity({ { 3, 0 } });
    Hitbox box = rightward;

    EXPECT_EQ(AddDebugHitbox(H_TYPE_BOX, 0, &a, &box), 0);
    debugHitboxList[0].collision = 4;
    // The type is not part of the match. The existing record keeps its first type and its
    // collision bits, which is why the next two lines still see 4 and H_TYPE_BOX.
    EXPECT_EQ(AddDebugHitbox(H_TYPE_TOUCH, 0, &a, &box), 0); // same entity, box and position: reused
    EXPECT_EQ(debugHitboxList[0].collision, 4);
    EXPECT_EQ(debugHitboxList[0].type, H_TYPE_BOX);
    EXPECT_EQ(AddDebugHitbox(H_TYPE_BOX, 0, &b, &box), 1); // another entity
    // The smallest step there is, 1/65536 of a pixel: positions are matched exactly, not by whole
    // pixel.
    a.position.x += 1;
    EXPECT_EQ(AddDebugHitbox(H_TYPE_BOX, 0, &a, &box), 2); // moved
    Hitbox other = square;
    EXPECT_EQ(AddDebugHitbox(H_TYPE_BOX, 0, &a, &other), 3); // another box

    // Stored mirrored, and a mirrored entity's box is found again on the next call.
    EXPECT_EQ(AddDebugHitbox(H_TYPE_BOX, 3, &b, &box), 4);
    // The same box is already stored unmirrored for this entity at index 1, so the mirrored form
    // counts as a different box and takes index 4.
    EXPECT_TRUE(SameBox(debugHitboxList[4].hitbox, Hitbox{ -16, -8, 0, 8 }));
    EXPECT_EQ(AddDebugHitbox(H_TYPE_BOX, 3, &b, &box), 4);
    EXPECT_EQ(debugHitboxCount, 5);

    EXPECT_EQ(AddDebugHitbox(H_TYPE_BOX, 0, nullptr, &box), -1);
    EXPECT_EQ(AddDebugHitbox(H_TYPE_BOX, 0, &a, nullptr), -1);

    // A repeated check with a mirrored first entity keeps adding nothing.
    showHitboxes = true;
    debugHitboxCount = 0;
    Entity mirrored = MakeEntity({ { 0, 0 }, 1 });
    Hitbox mirroredBox = rightward, plain = square;
    // Each pass looks up the same two boxes. If the lookup compared the unmirrored box with the
    // mirrored record, this loop would leave more than two entries.
    for (int32 i = 0; i < 3; ++i) CheckObjectCollisionBox(&mirrored, &mirroredBox, &b, &plain, false);
    EXPECT_EQ(debugHitboxCount, 2);

    // The 1025th distinct record is refused; the check still answers.
    std::vector<Entity> many(DEBUG_HITBOX_COUNT);
    debugHitboxCount = 0;
    // These entities are all zero and share one box, so their addresses alone make the records
    // distinct. The assert stops at the first index that is off.
    for (int32 i = 0; i < DEBUG_HITBOX_COUNT; ++i) ASSERT_EQ(AddDebugHitbox(H_TYPE_TOUCH, 0, &many[i], &box), i);
    Entity c = MakeEntity({ { 0, 0 } }), d = MakeEntity({ { 4, 0 } });
    Hitbox boxC = square, boxD = square;
    EXPECT_EQ(AddDebugHitbox(H_TYPE_TOUCH, 0, &c, &boxC), -1);
    EXPECT_TRUE(CheckObjectCollisionTouch(&c, &boxC, &d, &boxD));
    // The second box spans -4 to 12, so the way out to the right is 12 pixels, shorter than the 16
    // up or down and the 20 to the left. A full list must not alter that answer.
    EXPECT_EQ(CheckObjectCollisionBox(&c, &boxC, &d, &boxD, false), C_RIGHT);
    EXPECT_EQ(debugHitboxCount, DEBUG_HITBOX_COUNT);
    EXPECT_EQ(AddDebugHitbox(H_TYPE_TOUCH, 0, &many[7], &box), 7); // existing records are still found
}

} // namespace
