// The v4 box tests of two entities: touch, the solid box judged by motion or by the first entity's
// centre, and the one-way platform. Each moves only the second entity and reports in checkResult.

#include "core/Types.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyCollisionBoxes.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/stages/CollisionV4.hpp"
#include "scene/Collision.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace
{

using v4::Entity;

#define C_BOX_SIDE (0x10000) // a box side of this value stands for the side of the entity's hitbox

// A box in pixels relative to its entity.
struct RelativeBox {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

RelativeBox ResolveBox(Entity *entity, int32 left, int32 top, int32 right, int32 bottom)
{
    RelativeBox box = { left, top, right, bottom };
    if (left == C_BOX_SIDE || top == C_BOX_SIDE || right == C_BOX_SIDE || bottom == C_BOX_SIDE) {
        const Legacy::Hitbox *hitbox = v4::GetHitbox(entity);
        if (box.left == C_BOX_SIDE)
            box.left = hitbox ? hitbox->left[0] : 0;
        if (box.top == C_BOX_SIDE)
            box.top = hitbox ? hitbox->top[0] : 0;
        if (box.right == C_BOX_SIDE)
            box.right = hitbox ? hitbox->right[0] : 0;
        if (box.bottom == C_BOX_SIDE)
            box.bottom = hitbox ? hitbox->bottom[0] : 0;
    }
    return box;
}

inline BoxBody BodyOf(Entity *entity)
{
    return { &entity->xpos,  &entity->ypos,        &entity->xvel,    &entity->yvel,         &entity->speed,    &entity->angle,
             &entity->rotation, &entity->gravity, &entity->controlLock, &entity->pushing, entity->collisionMode, entity->direction };
}

// The two debug records of a test, -1 where none was made.
struct DebugPair {
    int32 first;
    int32 second;
};

DebugPair RegisterBoxes(uint8 type, Entity *e1, const RelativeBox &b1, Entity *e2, const RelativeBox &b2)
{
    if (!showHitboxes)
        return { -1, -1 };
    return { v4::AddDebugHitbox(type, e1, b1.left, b1.top, b1.right, b1.bottom), v4::AddDebugHitbox(type, e2, b2.left, b2.top, b2.right, b2.bottom) };
}

inline void MarkPair(const DebugPair &records, uint8 firstBits, uint8 secondBits)
{
    MarkDebugHitbox(records.first, firstBits);
    MarkDebugHitbox(records.second, secondBits);
}

// The two boxes of a test, their hitbox sides resolved, and their debug records.
struct BoxPair {
    RelativeBox one;
    RelativeBox two;
    DebugPair records;
};

// Every test starts with no contact; false when an entity is missing.
bool PrepareBoxes(uint8 type, Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2, BoxPair *pair)
{
    v4::state.scriptEng.checkResult = C_NONE;
    if (!e1 || !e2)
        return false;
    pair->one     = ResolveBox(e1, l1, t1, r1, b1);
    pair->two     = ResolveBox(e2, l2, t2, r2, b2);
    pair->records = RegisterBoxes(type, e1, pair->one, e2, pair->two);
    return true;
}

// What the solid and platform tests compare, in 64-bit 16.16.
struct SolidContact {
    Entity *e1;
    Entity *e2;
    RelativeBox box2;
    CollisionBox one; // e1's box on whole pixels
    CollisionBox two; // e2's box around its whole-pixel position
    int64 x2, y2;     // e2's whole-pixel position
    int64 prevX2, prevY2; // e2's position before its last move
};

SolidContact MakeContact(Entity *e1, const RelativeBox &b1, Entity *e2, const RelativeBox &b2)
{
    SolidContact c;
    c.e1      = e1;
    c.e2      = e2;
    c.box2    = b2;
    int64 x1  = e1->xpos >> 16;
    int64 y1  = e1->ypos >> 16;
    c.one     = { (x1 + b1.left) * LEGACY_PX, (y1 + b1.top) * LEGACY_PX, (x1 + b1.right) * LEGACY_PX, (y1 + b1.bottom) * LEGACY_PX };
    c.x2      = (int64)(e2->xpos >> 16) * LEGACY_PX;
    c.y2      = (int64)(e2->ypos >> 16) * LEGACY_PX;
    c.two     = { c.x2 + (int64)b2.left * LEGACY_PX, c.y2 + (int64)b2.top * LEGACY_PX, c.x2 + (int64)b2.right * LEGACY_PX,
                  c.y2 + (int64)b2.bottom * LEGACY_PX };
    c.prevX2  = (int64)e2->xpos - e2->xvel;
    c.prevY2  = (int64)e2->ypos - e2->yvel;
    return c;
}

// BoxCollision judges where the second entity came from by its motion; BoxCollision2 by which side of
// the first entity's centre it is on.
enum SolidRule {
    SOLID_BY_MOTION,
    SOLID_BY_CENTRE,
};

inline int64 Abs64(int64 v) { return v < 0 ? -v : v; }

bool HitTop(SolidContact &c, SolidRule rule)
{
    if (c.e2->yvel < 0)
        return false;
    int64 insetLeft  = c.two.left + 2 * LEGACY_PX;
    int64 insetRight = c.two.right - 2 * LEGACY_PX;
    const int64 xs[5] = { insetLeft, c.x2, insetRight, (insetLeft + c.x2) >> 1, (insetRight + c.x2) >> 1 };
    bool fromAbove    = rule == SOLID_BY_MOTION ? c.prevY2 < c.one.top : c.two.bottom < c.e1->ypos;
    uint32 hits       = ScanEdgeLine(xs, rule == SOLID_BY_MOTION ? 5 : 3, c.one, c.one.top <= c.two.bottom && fromAbove, c.e2->floorSensors);
    if (!(hits & 7))
        return false;
    LandOnTop(BodyOf(c.e2), c.one.top - (int64)c.box2.bottom * LEGACY_PX);
    return true;
}

bool HitBottom(SolidContact &c, SolidRule rule)
{
    bool fromBelow = rule == SOLID_BY_MOTION ? c.prevY2 > c.one.bottom : c.two.top > c.e1->ypos;
    if (!(c.two.left + 2 * LEGACY_PX < c.one.right && c.two.right - 2 * LEGACY_PX > c.one.left && c.two.top < c.one.bottom && fromBelow))
        return false;
    Entity *e2  = c.e2;
    int32 below = (int32)(c.one.bottom - (int64)c.box2.top * LEGACY_PX);
    if (rule == SOLID_BY_MOTION) {
        // Only a body in the air is put under the box.
        if (e2->gravity == 1)
            e2->ypos = below;
        if (e2->yvel <= 0)
            e2->yvel = 0;
    }
    else {
        if (!e2->gravity && (e2->collisionMode == 1 || e2->collisionMode == 3)) {
            e2->xvel  = 0;
            e2->speed = 0;
        }
        e2->ypos = below;
        if (e2->yvel < 0)
            e2->yvel = 0;
    }
    return true;
}

inline bool OverlapsSideBand(const SolidContact &c)
{
    return c.one.bottom > c.two.top + 2 * LEGACY_PX && c.one.top < c.two.bottom - 2 * LEGACY_PX;
}

// The second entity against the first one's left side.
bool HitLeft(SolidContact &c, SolidRule rule)
{
    bool fromLeft = rule == SOLID_BY_MOTION ? c.prevX2 < c.one.left : c.two.right < c.e1->xpos;
    if (!(c.one.left <= c.two.right && fromLeft && OverlapsSideBand(c)))
        return false;
    Entity *e2 = c.e2;
    e2->xpos   = (int32)(c.one.left - (int64)c.box2.right * LEGACY_PX);
    // A walker holding toward the box keeps a little speed into it, so it stays pushing.
    int32 speedAfter = rule == SOLID_BY_MOTION && e2->collisionMode == 0 && e2->left ? -0x8000 : 0;
    StopAgainstSide(BodyOf(e2), true, speedAfter);
    return true;
}

// The second entity against the first one's right side.
bool HitRight(SolidContact &c, SolidRule rule)
{
    bool fromRight = rule == SOLID_BY_MOTION ? c.prevX2 > c.one.right : c.two.left > c.e1->xpos;
    if (!(c.two.left < c.one.right && fromRight && OverlapsSideBand(c)))
        return false;
    Entity *e2 = c.e2;
    e2->xpos   = (int32)(c.one.right - (int64)c.box2.left * LEGACY_PX);
    if (e2->xvel < -LEGACY_PX)
        e2->xpos = (int32)((int64)e2->xpos + 0x8000); // a fast body ends half a pixel further out
    int32 speedAfter = rule == SOLID_BY_MOTION && e2->collisionMode == 0 && e2->right ? 0x8000 : 0;
    StopAgainstSide(BodyOf(e2), false, speedAfter);
    return true;
}

struct SideTest {
    bool (*hit)(SolidContact &c, SolidRule rule);
    int32 result;
    uint8 firstBits, secondBits;
};

const SideTest sideTests[4] = {
    { HitTop, C_TOP, DEBUG_SIDE_TOP, DEBUG_SIDE_BOTTOM },
    { HitBottom, C_BOTTOM, DEBUG_SIDE_BOTTOM, DEBUG_SIDE_TOP },
    { HitLeft, C_LEFT, DEBUG_SIDE_LEFT, DEBUG_SIDE_RIGHT },
    { HitRight, C_RIGHT, DEBUG_SIDE_RIGHT, DEBUG_SIDE_LEFT },
};
const int32 sidesFirst[4] = { 2, 3, 0, 1 };
const int32 topFirst[4]   = { 0, 1, 2, 3 };

void SolidBoxCollision(SolidRule rule, Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2)
{
    BoxPair boxes;
    if (!PrepareBoxes(H_TYPE_BOX, e1, l1, t1, r1, b1, e2, l2, t2, r2, b2, &boxes))
        return;
    SolidContact c = MakeContact(e1, boxes.one, e2, boxes.two);

    bool sides;
    if (rule == SOLID_BY_MOTION) {
        int64 gapX = e2->xpos < e1->xpos ? c.one.left - e2->xpos : e2->xpos - c.one.right;
        int64 gapY = e2->ypos < e1->ypos ? c.one.top - e2->ypos : e2->ypos - c.one.bottom;
        sides      = gapX > gapY || (Abs64(e2->xvel) >> 1) > Abs64(e2->yvel);
    }
    else {
        int64 gapX = e1->xpos <= c.x2 ? c.x2 - c.one.right : c.one.left - c.x2;
        int64 gapY = e1->ypos <= c.y2 ? c.y2 - c.one.bottom : c.one.top - c.y2;
        sides      = gapX > gapY;
    }

    for (int32 side : sides ? sidesFirst : topFirst) {
        const SideTest &test = sideTests[side];
        if (test.hit(c, rule)) {
            v4::state.scriptEng.checkResult = test.result;
            MarkPair(boxes.records, test.firstBits, test.secondBits);
            return;
        }
    }
}

} // namespace

void Legacy::v4::TouchCollision(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2)
{
    BoxPair boxes;
    if (!PrepareBoxes(H_TYPE_TOUCH, e1, l1, t1, r1, b1, e2, l2, t2, r2, b2, &boxes))
        return;
    const RelativeBox &a = boxes.one, &b = boxes.two;
    int64 x1 = e1->xpos >> 16, y1 = e1->ypos >> 16;
    int64 x2 = e2->xpos >> 16, y2 = e2->ypos >> 16;
    if (BoxesTouch({ x1 + a.left, y1 + a.top, x1 + a.right, y1 + a.bottom }, { x2 + b.left, y2 + b.top, x2 + b.right, y2 + b.bottom })) {
        state.scriptEng.checkResult = 1;
        MarkPair(boxes.records, DEBUG_SIDE_TOP, DEBUG_SIDE_TOP);
    }
}

void Legacy::v4::BoxCollision(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2)
{
    SolidBoxCollision(SOLID_BY_MOTION, e1, l1, t1, r1, b1, e2, l2, t2, r2, b2);
}

void Legacy::v4::BoxCollision2(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2)
{
    SolidBoxCollision(SOLID_BY_CENTRE, e1, l1, t1, r1, b1, e2, l2, t2, r2, b2);
}

void Legacy::v4::PlatformCollision(Entity *e1, int32 l1, int32 t1, int32 r1, int32 b1, Entity *e2, int32 l2, int32 t2, int32 r2, int32 b2)
{
    BoxPair boxes;
    if (!PrepareBoxes(H_TYPE_PLATFORM, e1, l1, t1, r1, b1, e2, l2, t2, r2, b2, &boxes))
        return;
    SolidContact c = MakeContact(e1, boxes.one, e2, boxes.two);

    // The whole bottom edge, no insets; the feet must be in the box's top part, not below it.
    const int64 xs[5] = { c.two.left, c.x2, c.two.right, (c.two.left + c.x2) >> 1, (c.two.right + c.x2) >> 1 };
    bool onTop        = c.one.top <= c.two.bottom && c.two.bottom < c.one.bottom && e2->yvel >= 0;
    if (ScanEdgeLine(xs, 5, c.one, onTop, e2->floorSensors) & 7) {
        LandOnTop(BodyOf(e2), c.one.top - (int64)boxes.two.bottom * LEGACY_PX);
        state.scriptEng.checkResult = 1;
        MarkPair(boxes.records, DEBUG_SIDE_TOP, DEBUG_SIDE_BOTTOM);
    }
}
