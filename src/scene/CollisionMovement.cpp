// Object movement with tile collision: ground movement along surfaces and air movement in sub-steps.
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "scene/Collision.hpp"
#include "scene/CollisionLocal.hpp"
#include "scene/Object.hpp"

using namespace Zelk;

namespace
{

inline int32 Clamp32(int64 v, int32 limit) { return (int32)(v < -limit ? -limit : (v > limit ? limit : v)); }
inline int64 Abs64(int64 v) { return v < 0 ? -v : v; }
inline int32 Sat32(int64 v) { return (int32)(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); }

// groundVel x cos or sin, in 64 bits so that fast entities keep their speed.
inline int64 Project(int32 speed, int32 trig) { return ((int64)speed * trig) >> 8; }

// ---- ground movement ----

// What the placement at the end of ground movement works from.
struct GripEnd {
    int32 x0, y0;   // the position on entry
    Vector2 body;   // sensor 4
    int32 wall;     // sensor 3's coordinate across the wall
    int32 speed;    // the groundVel the entity now has
    bool blocked;   // sensor 3 hit a wall
    bool leftGround;
};

// One collision mode of ground movement. The driver runs the same steps in every mode; the mode gives
// the axis its ground lies across, its probes, and where it puts the sensors and the entity.
struct GripMode {
    bool groundAcrossY;  // the ground sensors meet the surface in y (floor, roof) or in x (walls)
    bool nearestIsLeast; // the ground sensor nearest the entity has the smallest coordinate
    void (*wallAhead)(CollisionSensor *sensor);  // sensor 3's wall check with groundVel > 0
    void (*wallBehind)(CollisionSensor *sensor); // and with groundVel < 0
    // After a wall hit: puts the leading ground sensor beside the wall; null where the mode leaves them.
    void (*besideWall)(CollisionSensor *list, int32 wall, bool ahead);
    void (*findGround)(CollisionSensor *sensor);
    // On equal coordinates: whether ground sensor s with this angle beats the best so far; null: never.
    bool (*winsTie)(int32 s, uint8 angle);
    // Sensor 4 at the outer box's distance from the ground the sensors found.
    void (*placeBody)(CollisionSensor *list, int32 ground, const Hitbox &outer);
    uint8 (*modeByAngle)(uint8 angle);
    void (*place)(Entity *entity, const GripEnd &end, const Hitbox &outer);
};

// The rules a ground movement runs by: one mode per collision mode, and the sensor placement.
struct PathGripRules {
    GripMode modes[4];
    void (*placeSensors)(CollisionSensor *list);
};

void FloorBesideWall(CollisionSensor *list, int32 wall, bool ahead)
{
    if (ahead)
        list[2].position.x = Add32(wall, -2 * PIXEL);
    else
        list[0].position.x = Add32(wall, 2 * PIXEL);
}

void RoofBesideWall(CollisionSensor *list, int32 wall, bool ahead)
{
    if (ahead)
        list[2].position.x = Add32(wall, 2 * PIXEL);
    else
        list[0].position.x = Add32(wall, -2 * PIXEL);
}

// Floor mode only: sensor 1 beats sensor 0, and sensor 2 beats the best when it lies nearly flat.
bool FloorWinsTie(int32 s, uint8 angle) { return s == 1 || (s == 2 && (angle >= 0xF9 || angle <= 0x07)); }

void FloorBody(CollisionSensor *list, int32 ground, const Hitbox &o)
{
    list[4].position.x = list[1].position.x;
    list[4].position.y = Add32(ground, -(int64)Px(o.bottom));
}

void LWallBody(CollisionSensor *list, int32 ground, const Hitbox &o)
{
    list[4].position.x = Add32(ground, -(int64)Px(o.bottom));
    list[4].position.y = list[1].position.y;
}

void RoofBody(CollisionSensor *list, int32 ground, const Hitbox &o)
{
    list[4].position.x = list[1].position.x;
    list[4].position.y = Add32(ground, (int64)Px(o.bottom) + PIXEL);
}

void RWallBody(CollisionSensor *list, int32 ground, const Hitbox &o)
{
    list[4].position.x = Add32(ground, (int64)Px(o.bottom) + PIXEL);
    list[4].position.y = list[1].position.y;
}

uint8 FloorModeByAngle(uint8 a)
{
    return (a >= 0x81 && a <= 0xDD) ? CMODE_LWALL : ((a >= 0x23 && a <= 0x7F) ? CMODE_RWALL : CMODE_FLOOR);
}
uint8 LWallModeByAngle(uint8 a) { return a > 0xE2 ? CMODE_FLOOR : (a <= 0x9D ? CMODE_ROOF : CMODE_LWALL); }
uint8 RoofModeByAngle(uint8 a) { return a > 0xA2 ? CMODE_LWALL : (a <= 0x5D ? CMODE_RWALL : CMODE_ROOF); }
uint8 RWallModeByAngle(uint8 a) { return a <= 0x1D ? CMODE_FLOOR : (a > 0x62 ? CMODE_ROOF : CMODE_RWALL); }

// A blocked entity's coordinate across the wall: the wall plus `ahead` while moving forward, plus
// `behind` while moving backward, `still` while standing.
inline int32 BesideWall(const GripEnd &end, int64 ahead, int64 behind, int32 still)
{
    return end.speed > 0 ? Add32(end.wall, ahead) : (end.speed < 0 ? Add32(end.wall, behind) : still);
}

void PlaceOnFloor(Entity *entity, const GripEnd &end, const Hitbox &o)
{
    if (end.leftGround) {
        entity->position.x = Add32(end.x0, entity->velocity.x);
        entity->position.y = Add32(end.y0, entity->velocity.y);
    }
    else {
        entity->position = end.body;
    }
    if (end.blocked) {
        const int32 still  = end.leftGround ? end.x0 : end.body.x;
        entity->position.x = BesideWall(end, -(int64)Px(o.right), -(int64)Px(o.left) + PIXEL, still);
        entity->groundVel  = 0;
        entity->velocity.x = 0;
        entity->position.y = end.leftGround ? Add32(end.y0, entity->velocity.y) : end.body.y;
    }
}

// Off the ground the entity is placed as under a floor; on it, the roof's sides are mirrored.
void PlaceOnRoof(Entity *entity, const GripEnd &end, const Hitbox &o)
{
    entity->position = end.body;
    if (end.leftGround)
        entity->position.x = Add32(end.x0, entity->velocity.x);
    if (end.blocked) {
        if (end.leftGround)
            entity->position.x = BesideWall(end, -(int64)Px(o.right), -(int64)Px(o.left) + PIXEL, end.x0);
        else
            entity->position.x = BesideWall(end, Px(o.right), (int64)Px(o.left) - PIXEL, end.body.x);
        entity->groundVel  = 0;
        entity->position.y = end.body.y;
    }
}

// On a wall the entity stands at sensor 4; blocked, its y goes beside the wall.
void PlaceOnWall(Entity *entity, const GripEnd &end, int64 ahead, int64 behind)
{
    entity->position = end.body;
    if (end.blocked) {
        entity->position.y = BesideWall(end, ahead, behind, end.body.y);
        entity->groundVel  = 0;
    }
}

// Moving backward (down a left wall) the wall sensor sits at y - O.left, below the centre, so the
// entity stops at W + O.left, that far above the floor it met, as the other wall placements do.
void PlaceOnLWall(Entity *entity, const GripEnd &end, const Hitbox &o)
{
    PlaceOnWall(entity, end, (int64)Px(o.right) + PIXEL, Px(o.left));
}

void PlaceOnRWall(Entity *entity, const GripEnd &end, const Hitbox &o)
{
    PlaceOnWall(entity, end, -(int64)Px(o.right), -(int64)Px(o.left) + PIXEL);
}

const PathGripRules pathGrip = {
    {
        // floor, left wall, roof, right wall; each: ground across y, nearest is least, wall ahead, wall behind,
        // beside the wall, ground probe, tie rule, body, mode by angle, placement
        { true, true, LWallCollision, RWallCollision, FloorBesideWall, FindFloorPosition, FloorWinsTie, FloorBody,
          FloorModeByAngle, PlaceOnFloor },
        { false, true, RoofCollision, FloorCollision, nullptr, FindLWallPosition, nullptr, LWallBody, LWallModeByAngle,
          PlaceOnLWall },
        { true, false, RWallCollision, LWallCollision, RoofBesideWall, FindRoofPosition, nullptr, RoofBody, RoofModeByAngle,
          PlaceOnRoof },
        { false, false, FloorCollision, RoofCollision, nullptr, FindRWallPosition, nullptr, RWallBody, RWallModeByAngle,
          PlaceOnRWall },
    },
    SetPathGripSensors,
};

inline int32 &AcrossGround(CollisionSensor &sensor, const GripMode &mode)
{
    return mode.groundAcrossY ? sensor.position.y : sensor.position.x;
}

// Ground movement: the speed in steps of at most 4 pixels along the surface, sensor 3 watching for a
// wall ahead and sensors 0-2 holding on to the ground below, switching modes as the surface turns.
// An entity in a mode outside the table finds no ground and leaves it.
void RunPathGrip(Entity *entity, const PathGripRules &rules, CollisionSensor *list, const Hitbox &outer)
{
    const int32 x0 = entity->position.x, y0 = entity->position.y;
    const int32 startVel = entity->groundVel;

    list[4].position = entity->position;
    for (int32 s = 0; s < COLLISION_SENSOR_COUNT; ++s) {
        list[s].collided = false;
        list[s].angle    = (uint8)entity->angle;
    }
    rules.placeSensors(list);

    uint32 speed  = startVel < 0 ? 0u - (uint32)startVel : (uint32)startVel;
    int32 steps   = (int32)(speed >> 18);
    int32 rest    = (int32)(speed & 0x3FFFF);
    bool backward = startVel < 0;
    bool blocked  = false;
    bool grounded = true;

    for (int32 step = steps; step >= 0; --step) {
        uint8 angle = (uint8)entity->angle;
        int32 dx, dy;
        if (step > 0) {
            dx = cos256LookupTable[angle] << 10;
            dy = sin256LookupTable[angle] << 10;
        }
        else {
            dx = (cos256LookupTable[angle] * rest) >> 8;
            dy = (sin256LookupTable[angle] * rest) >> 8;
        }
        if (backward) {
            dx = -dx;
            dy = -dy;
        }

        list[0].collided = list[1].collided = list[2].collided = false;
        for (int32 s = 3; s <= 4; ++s) {
            list[s].position.x = Add32(list[s].position.x, dx);
            list[s].position.y = Add32(list[s].position.y, dy);
        }

        const GripMode *mode = entity->collisionMode < 4 ? &rules.modes[entity->collisionMode] : nullptr;
        const int32 gv       = entity->groundVel;
        const bool wasMarked = gv == 0 && list[3].collided;
        if (mode && gv)
            (gv > 0 ? mode->wallAhead : mode->wallBehind)(&list[3]);
        if (list[3].collided || wasMarked) {
            blocked = true;
            step    = 0; // this step is the last one
            if (!mode || !mode->groundAcrossY)
                dy = 0;
            else
                dx = 0;
        }

        for (int32 s = 0; s < 3; ++s) {
            list[s].position.x = Add32(list[s].position.x, dx);
            list[s].position.y = Add32(list[s].position.y, dy);
        }
        if (blocked && list[3].collided && gv != 0 && mode && mode->besideWall)
            mode->besideWall(list, list[3].position.x, gv > 0);

        if (!mode) {
            grounded = false;
            break;
        }
        mode->findGround(&list[0]);
        mode->findGround(&list[1]);
        mode->findGround(&list[2]);

        // The ground sensor nearest the entity in the mode's up direction wins.
        int32 win = -1;
        for (int32 s = 0; s < 3; ++s) {
            if (!list[s].collided)
                continue;
            if (win < 0) {
                win = s;
                continue;
            }
            int32 c     = AcrossGround(list[s], *mode);
            int32 b     = AcrossGround(list[win], *mode);
            bool better = mode->nearestIsLeast ? c < b : c > b;
            if (!better && c == b && mode->winsTie)
                better = mode->winsTie(s, list[s].angle);
            if (better)
                win = s;
        }

        if (win < 0) {
            grounded              = false;
            entity->collisionMode = mode->modeByAngle((uint8)entity->angle);
            break;
        }

        const int32 ground      = AcrossGround(list[win], *mode);
        const uint8 groundAngle = list[win].angle;
        for (int32 s = 0; s < 3; ++s) {
            AcrossGround(list[s], *mode) = ground;
            list[s].angle                = groundAngle;
        }
        mode->placeBody(list, ground, outer);
        entity->angle         = groundAngle;
        entity->collisionMode = mode->modeByAngle(groundAngle);

        if (blocked)
            break;
        rules.placeSensors(list);
    }

    GripEnd end;
    end.x0         = x0;
    end.y0         = y0;
    end.blocked    = blocked;
    end.leftGround = !grounded;
    if (end.leftGround) {
        const bool downGravity = entity->tileCollisions == TILECOLLISION_DOWN;
        const uint8 angle      = (uint8)entity->angle;
        entity->collisionMode  = downGravity ? CMODE_FLOOR : CMODE_ROOF;
        entity->onGround       = false;
        entity->velocity.x     = Sat32(Project(startVel, cos256LookupTable[angle]));
        entity->groundVel      = entity->velocity.x;
        entity->velocity.y     = Clamp32(Project(startVel, sin256LookupTable[angle]), 0x100000);
        entity->angle          = downGravity ? 0x00 : 0x80;
    }
    else {
        entity->angle = list[0].angle;
    }
    end.speed = entity->groundVel;
    end.body  = list[4].position;

    if (entity->collisionMode < 4) {
        const GripMode &mode = rules.modes[entity->collisionMode];
        end.wall             = mode.groundAcrossY ? list[3].position.x : list[3].position.y;
        mode.place(entity, end, outer);
    }
}

inline void ProcessPathGrip(Entity *entity) { RunPathGrip(entity, pathGrip, sensors, collisionOuter); }

// Groundspeed picked up when landing: the steeper the surface, the more of the fall it keeps.
int32 SlopeSpeed(int64 along, int64 vx) { return Abs64(along) >= Abs64(vx) ? Sat32(along) : (int32)vx; }

// The probe of a pair that a landing or a ceiling hit goes by: the second when it hit and lies at or
// above the first (at or below it for a roof pair), or when the first did not hit; else the first.
const CollisionSensor *DecidingProbe(int32 first, bool roofPair)
{
    const CollisionSensor *a = &sensors[first], *b = &sensors[first + 1];
    if (b->collided && (!a->collided || (roofPair ? b->position.y >= a->position.y : b->position.y <= a->position.y)))
        return b;
    return a;
}

// A landing on a slope steep enough to be a wall: the entity takes that wall mode, stepping 4 pixels
// towards the wall when it was in another mode.
void TurnToWallMode(Entity *entity, uint8 mode)
{
    if (entity->collisionMode != mode)
        entity->position.x = Add32(entity->position.x, mode == CMODE_LWALL ? -4 * PIXEL : 4 * PIXEL);
    entity->collisionMode = mode;
}

// The end of every landing: the entity runs along the ground at the speed it picked up, at most 24
// pixels a frame.
void RunOnLanding(Entity *entity, int64 groundVel)
{
    entity->velocity.y = 0;
    entity->groundVel  = Clamp32(groundVel, 0x180000);
    entity->velocity.x = entity->groundVel;
}

// A slope caught from its far side (a ceiling met while rising, a floor met under upward gravity): the
// entity holds on to it in a wall mode, 4 pixels towards the wall and 2 pixels up.
void AttachToSlope(Entity *entity, uint8 mode, uint8 angle, int64 groundVel)
{
    entity->position.x    = Add32(entity->position.x, mode == CMODE_LWALL ? -4 * PIXEL : 4 * PIXEL);
    entity->position.y    = Add32(entity->position.y, -2 * PIXEL);
    entity->onGround      = true;
    entity->angle         = angle;
    entity->collisionMode = mode;
    entity->groundVel     = Sat32(groundVel);
}

// The start of every landing: the entity stands on the ground at the probe's y plus `offset`, at the
// probe's angle, which is returned.
uint8 TouchDown(Entity *entity, const CollisionSensor *probe, int64 offset)
{
    entity->onGround   = true;
    entity->position.y = Add32(probe->position.y, offset);
    entity->angle      = probe->angle;
    return probe->angle;
}

void LandDown(Entity *entity, const Hitbox &o)
{
    const uint8 a  = TouchDown(entity, DecidingProbe(2, false), -(int64)Px(o.bottom));
    const int64 vx = entity->velocity.x, vy = entity->velocity.y;
    int64 gv;
    if (a >= 0xA1 && a <= 0xDD) {
        TurnToWallMode(entity, CMODE_LWALL);
        gv = SlopeSpeed(-vy, vx);
    }
    else if (a >= 0x23 && a <= 0x5F) {
        TurnToWallMode(entity, CMODE_RWALL);
        gv = SlopeSpeed(vy, vx);
    }
    else if (a <= 0x0F || a >= 0xF1)
        gv = vx;
    else if (a <= 0x1F)
        gv = SlopeSpeed(vy >> 1, vx);
    else if (a <= 0x22 || (a >= 0x60 && a <= 0x7F))
        gv = SlopeSpeed(vy, vx);
    else if (a <= 0xA0 || (a >= 0xDE && a <= 0xE0))
        gv = SlopeSpeed(-vy, vx);
    else
        gv = SlopeSpeed(-(vy >> 1), vx);
    RunOnLanding(entity, gv);
}

void CeilingDown(Entity *entity, const Hitbox &o)
{
    const CollisionSensor *probe = DecidingProbe(4, true);
    entity->position.y           = Add32(probe->position.y, -(int64)Px(o.top) + PIXEL);
    const uint8 a                = probe->angle;
    const int64 vx = entity->velocity.x, vy = entity->velocity.y;
    const bool rising = vy < -Abs64(vx);
    if (a <= 0x61 && rising) {
        AttachToSlope(entity, CMODE_RWALL, a, a == 0x61 ? (vy >> 1) : vy);
        entity->velocity.y = 0;
    }
    else if (a >= 0x9F && a <= 0xC0 && rising) {
        AttachToSlope(entity, CMODE_LWALL, a, a == 0x9F ? -(vy >> 1) : -vy);
        entity->velocity.y = 0;
    }
    else if (entity->velocity.y < 0) {
        entity->velocity.y = 0;
    }
}

void LandUp(Entity *entity, const Hitbox &o)
{
    const uint8 a  = TouchDown(entity, DecidingProbe(4, true), -(int64)Px(o.top) + PIXEL);
    const int64 vx = entity->velocity.x, vy = entity->velocity.y;
    int64 gv;
    if (a >= 0xA3 && a <= 0xDF) {
        TurnToWallMode(entity, CMODE_LWALL);
        gv = SlopeSpeed(vy, vx);
    }
    else if (a >= 0x21 && a <= 0x5D) {
        TurnToWallMode(entity, CMODE_RWALL);
        gv = vx;
    }
    else if (a <= 0x20 || (a >= 0x5E && a <= 0x70))
        gv = vx;
    else if (a <= 0x7F)
        gv = Abs64(vx) <= Abs64(vy >> 1) ? -(vy >> 1) : vx;
    else if (a <= 0x8F)
        gv = -vx;
    else if (a <= 0x9F)
        gv = SlopeSpeed(vy >> 1, vx);
    else
        gv = SlopeSpeed(vy, vx);
    RunOnLanding(entity, gv);
}

void CeilingUp(Entity *entity, const Hitbox &o)
{
    const CollisionSensor *probe = DecidingProbe(2, false);
    entity->position.y           = Add32(probe->position.y, -(int64)Px(o.bottom));
    const uint8 a                = probe->angle;
    const int64 vx = entity->velocity.x, vy = entity->velocity.y;
    const bool falling = vy > -Abs64(vx);
    if (a >= 0x21 && a <= 0x40) {
        if (falling)
            AttachToSlope(entity, CMODE_RWALL, a, vy >> 1);
    }
    else if (a >= 0xC0 && a <= 0xE2) {
        if (falling)
            AttachToSlope(entity, CMODE_LWALL, a, a >= 0xE1 ? -(vy >> 1) : -vy);
    }
    else if (entity->velocity.y > 0) {
        entity->velocity.y = 0;
    }
}

// Moves probe s by one sub-step and runs its check; true when it has hit.
inline bool StepProbe(int32 s, int32 dx, int32 dy, void (*check)(CollisionSensor *sensor))
{
    sensors[s].position.x = Add32(sensors[s].position.x, dx);
    sensors[s].position.y = Add32(sensors[s].position.y, dy);
    check(&sensors[s]);
    return sensors[s].collided;
}

// The same for the probes first and first + 1, each only while it has not hit; true when either has.
bool StepProbePair(int32 first, int32 dx, int32 dy, void (*check)(CollisionSensor *sensor))
{
    for (int32 s = first; s <= first + 1; ++s) {
        if (!sensors[s].collided)
            StepProbe(s, dx, dy, check);
    }
    return sensors[first].collided || sensors[first + 1].collided;
}

// A wall met in the air: the horizontal motion stops and the floor probes move to the new x of the
// box's left and right (sensors 2 and 3).
inline void StopAtWall(Entity *entity, int32 floorLeft, int32 floorRight)
{
    entity->velocity.x    = 0;
    entity->groundVel     = 0;
    sensors[2].position.x = floorLeft;
    sensors[3].position.x = floorRight;
}

// Air movement in sub-steps small enough that no probe passes a tile's surface unseen. The landing
// side is the floor for downward gravity and the roof for upward gravity.
void ProcessAirCollision(Entity *entity, bool down)
{
    const Hitbox &o = collisionOuter;
    int32 x = entity->position.x, y = entity->position.y;
    int32 vx = entity->velocity.x, vy = entity->velocity.y;
    int32 off = useCollisionOffset ? Px(4) : 0;
    if (!down)
        off = -off;

    bool right = vx >= 0, left = vx <= 0;
    bool floorProbes, roofProbes;
    if (down) {
        floorProbes = vy >= 0;
        roofProbes  = vy < 0 || Abs64(vx) > PIXEL;
    }
    else {
        roofProbes  = vy <= 0;
        floorProbes = vy > 0 || Abs64(vx) > PIXEL;
    }

    for (int32 s = 0; s < COLLISION_SENSOR_COUNT; ++s) {
        sensors[s].collided = false;
        sensors[s].angle    = 0;
    }
    sensors[0].position = { Add32(x, Px(o.right)), Add32(y, off) };
    sensors[1].position = { Add32(x, (int64)Px(o.left) - PIXEL), Add32(y, off) };
    sensors[2].position = { Add32(x, (int64)Px(o.left) + PIXEL), Add32(y, Px(o.bottom)) };
    sensors[3].position = { Add32(x, (int64)Px(o.right) - 2 * PIXEL), Add32(y, Px(o.bottom)) };
    sensors[4].position = { sensors[2].position.x, Add32(y, (int64)Px(o.top) - PIXEL) };
    sensors[5].position = { sensors[3].position.x, sensors[4].position.y };

    int64 n        = (Abs64(vx) > Abs64(vy) ? Abs64(vx) : Abs64(vy)) >> collisionMaskAir;
    int32 stepX    = (int32)(vx / (n + 1));
    int32 stepY    = (int32)(vy / (n + 1));
    bool wallHit   = false;
    bool floorHit  = false;
    bool roofHit   = false;
    int64 movedX   = 0, movedY = 0;

    for (int64 i = 0; i <= n; ++i) {
        int32 dx = i == n ? (int32)((int64)vx - movedX) : stepX;
        int32 dy = i == n ? (int32)((int64)vy - movedY) : stepY;
        movedX += dx;
        movedY += dy;
        if (wallHit)
            dx = 0;

        if (right && StepProbe(0, dx, dy, LWallCollision)) {
            const int32 wallX = sensors[0].position.x;
            x                 = Add32(wallX, -(int64)Px(o.right));
            StopAtWall(entity, Add32(x, (int64)Px(o.left) + PIXEL), Add32(wallX, -2 * PIXEL));
            wallHit = true;
        }
        if (left && StepProbe(1, dx, dy, RWallCollision)) {
            const int32 wallX = sensors[1].position.x;
            x                 = Add32(wallX, -(int64)Px(o.left) + PIXEL);
            StopAtWall(entity, Add32(wallX, 2 * PIXEL), Add32(x, (int64)Px(o.right) - 2 * PIXEL));
            wallHit = true;
        }
        if (wallHit) {
            dx                    = 0;
            sensors[4].position.x = sensors[2].position.x;
            sensors[5].position.x = sensors[3].position.x;
            right = left = false;
        }

        // A floor hit still lets the roof probes run in this sub-step.
        if (floorProbes && StepProbePair(2, dx, dy, FloorCollision))
            floorHit = true;
        if (roofProbes && StepProbePair(4, dx, dy, RoofCollision))
            roofHit = true;
        if (floorHit || roofHit)
            break;
    }

    entity->position.x = wallHit ? x : Add32(entity->position.x, vx);
    if (!floorHit && !roofHit)
        entity->position.y = Add32(entity->position.y, vy);

    if (down) {
        if (floorHit)
            LandDown(entity, o);
        if (roofHit)
            CeilingDown(entity, o);
    }
    else {
        if (roofHit)
            LandUp(entity, o);
        if (floorHit)
            CeilingUp(entity, o);
    }
}

} // namespace

void Zelk::ProcessObjectMovement(Entity *entity, Hitbox *outer, Hitbox *inner)
{
    if (!entity || !outer || !inner)
        return;

    if (!entity->tileCollisions) {
        entity->position.x = Add32(entity->position.x, entity->velocity.x);
        entity->position.y = Add32(entity->position.y, entity->velocity.y);
        return;
    }

    entity->angle &= 0xFF;
    collisionTolerance = highCollisionTolerance;
    if (entity->groundVel >= -0x5FFFF && entity->groundVel <= 0x5FFFF && entity->angle == 0)
        collisionTolerance = lowCollisionTolerance;
    collisionOuter   = *outer;
    collisionInner   = *inner;
    collisionEntity  = entity;
    collisionMaskAir = outer->bottom >= 14 ? 19 : 17;

    if (entity->onGround) {
        if (outer->bottom <= 13)
            useCollisionOffset = false;
        else if (entity->tileCollisions == TILECOLLISION_DOWN)
            useCollisionOffset = entity->angle == 0x00;
        else
            useCollisionOffset = entity->angle == 0x80;
        ProcessPathGrip(entity);
    }
    else {
        useCollisionOffset = false;
        ProcessAirCollision(entity, entity->tileCollisions == TILECOLLISION_DOWN);
    }

    if (entity->onGround) {
        entity->velocity.x = Sat32(Project(entity->groundVel, cos256LookupTable[entity->angle & 0xFF]));
        entity->velocity.y = Sat32(Project(entity->groundVel, sin256LookupTable[entity->angle & 0xFF]));
    }
    else {
        entity->groundVel = entity->velocity.x;
    }
}
