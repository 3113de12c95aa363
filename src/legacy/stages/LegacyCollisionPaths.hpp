/*
 * Moves an actor for one update, either along the ground (ProcessPathGrip) or through the air
 * (ProcessAirCollision). Both work on the sensors and body box in T::state, so each call
 * overwrites what the last one left there. On the ground, sensors 0-2 find the surface, 3 the wall
 * ahead and 4 carries the centre, and a Finish function for the starting mode writes the actor's
 * position. In the air, 0 and 1 probe the walls, 2 and 3 the floor, 4 and 5 the roof, and Land and
 * HitRoof apply the hits. A sensor that hits holds whole pixels in the searched coordinate, so it
 * must pass through Fixed before it is used as a position or moved again.
 */
#pragma once
// Path grip and air collision of both legacy generations, written once over a traits record.

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyCollision.hpp"

// The tile movement reads the generation's collision record T = CollisionTraits<Actor>
// (LegacyCollision.hpp) and further:
//   wallPullsGroundSensor            a floor-mode wall hit moves the leading ground sensor to the wall
//   airWallProbeY                    pixels below the centre of the air wall probes
//   airWallLead                      extra x (16.16) each sub-step carries a wall probe ahead
//   airHighWallProbe                 a missed wall probe is tried again eight pixels higher
//   airRoofAlways                    the roof probes are active whatever the velocities
//   XVel(a), YVel(a)                 the velocities
//   SetRotation(a, r), SetGroundFlags(a, sensors), ClearGroundFlags(a)
// The searches, embedding tests and SetPathGripSensors are the shared sensor functions.

namespace Zelk
{
namespace Legacy
{
namespace Paths
{

// Position arithmetic wraps like the machines' own, so no script value can make it undefined.
inline int32 Add(int32 a, int32 b) { return (int32)((uint32)a + (uint32)b); }
inline int32 Sub(int32 a, int32 b) { return (int32)((uint32)a - (uint32)b); }
inline int32 Neg(int32 a) { return (int32)(0u - (uint32)a); }
// Whole pixels to 16.16.
inline int32 Fixed(int32 pixels) { return (int32)((uint32)pixels << 16); }
// Negating as unsigned gives INT32_MIN its true magnitude, 0x80000000, where a signed negation
// would overflow.
inline uint32 Magnitude(int32 v) { return v < 0 ? 0u - (uint32)v : (uint32)v; }
inline int64 Magnitude64(int64 v) { return v < 0 ? -v : v; }
// The bounds must fit in 32 bits, since the value is narrowed after the limit is applied.
inline int32 Clamp(int64 v, int64 lo, int64 hi) { return (int32)(v < lo ? lo : v > hi ? hi : v); }
// The mask lets negative angles and angles past 255 wrap. Table values are scaled by 256, which is
// why products with them are shifted right by 8.
inline int32 Cos256(int32 angle) { return cos256LookupTable[angle & 0xFF]; }
inline int32 Sin256(int32 angle) { return sin256LookupTable[angle & 0xFF]; }

// ProcessPathGrip divides by this step with a shift of 18, so the two must change together.
#define LEGACY_PATH_STEP       (0x40000)  // ground distance of one path-grip iteration (4 px)
#define LEGACY_FALL_SPEED      (0x28000)  // slower than this a wall or roof lets go
#define LEGACY_FALL_LOCK       (30)       // controlLock after falling off a wall
#define LEGACY_LEAVE_YVEL_MAX  (0x100000) // |yvel| given when leaving the ground
#define LEGACY_LANDING_MAX     (0x180000) // |speed| given on landing

// The collision mode a surface angle leads to from `mode`; other modes stay.
inline uint8 ModeForAngle(uint8 mode, int32 a)
{
    // The limits overlap so that an actor near a diagonal does not flip between modes: floor gives
    // way to the right wall at 0x23, but the wall returns to floor only at 0x1D or below. At 0x20
    // either mode stays as it is.
    switch (mode) {
        case LEGACY_CMODE_FLOOR:
            return (a >= 0x81 && a <= 0xDD) ? LEGACY_CMODE_LWALL : (a >= 0x23 && a <= 0x7F) ? LEGACY_CMODE_RWALL : LEGACY_CMODE_FLOOR;
        case LEGACY_CMODE_LWALL: return a > 0xE2 ? LEGACY_CMODE_FLOOR : a <= 0x9D ? LEGACY_CMODE_ROOF : LEGACY_CMODE_LWALL;
        case LEGACY_CMODE_ROOF: return a > 0xA2 ? LEGACY_CMODE_LWALL : a <= 0x5D ? LEGACY_CMODE_RWALL : LEGACY_CMODE_ROOF;
        case LEGACY_CMODE_RWALL: return a <= 0x1D ? LEGACY_CMODE_FLOOR : a > 0x62 ? LEGACY_CMODE_ROOF : LEGACY_CMODE_RWALL;
        default: return mode;
    }
}

// Ground speed after landing on a surface of angle a (0-255) with the velocities xv, yv before it.
inline int64 LandingSpeed(int32 a, int64 xv, int64 yv, bool down)
{
    const int64 ax = Magnitude64(xv), ay = Magnitude64(yv);
    // One twelfth more vertical speed, used only in the branches where `down` is set: 0x60000
    // becomes 0x68000.
    const int64 boosted = yv + yv / 12;
    // On steep surfaces the larger velocity becomes the ground speed, and the vertical one wins a
    // tie. Here positive ground speed runs up the slope, so a fall (positive yv) turns negative;
    // in the range below it runs down and yv keeps its sign.
    if (a >= 0x80 && a <= 0xE0) return down ? (ax > ay ? xv : -boosted) : (ay >= ax ? -yv : xv);
    if (a >= 0x20 && a <= 0x7F) return down ? (ax > ay ? xv : boosted) : (ay >= ax ? yv : xv);
    // Gentler slopes take half of the vertical velocity. With xv 0x10000 and yv 0x40000 the half,
    // 0x20000, is larger and wins; with `down` set the result is 0x45555 >> 1 = 0x22AAA.
    if (a >= 0x10 && a <= 0x1F) {
        const int64 e = yv >> 1;
        return down ? (Magnitude64(e) < ax ? xv : boosted >> 1) : (Magnitude64(e) >= ax ? e : xv);
    }
    if (a >= 0xE1 && a <= 0xF0) {
        const int64 e = yv >> 1;
        return down ? (Magnitude64(e) < ax ? xv : -(boosted >> 1)) : (Magnitude64(e) >= ax ? -e : xv);
    }
    // Nearly level ground (0x00-0x0F and 0xF1-0xFF) keeps the horizontal velocity and drops the
    // fall.
    return xv;
}

// Meant for sensors still in 16.16; after a hit the searched coordinate is in whole pixels and
// adding a 16.16 step to it would give nonsense.
inline void MoveSensor(CollisionSensor &sensor, int32 dx, int32 dy)
{
    sensor.xpos = Add(sensor.xpos, dx);
    sensor.ypos = Add(sensor.ypos, dy);
}

// `pushing` climbs by one per call while left or right is set and stops at 2, so the full value
// needs two blocked updates.
template <class A> inline void PushAgainstWall(A *actor)
{
    if ((actor->left || actor->right) && actor->pushing < 2)
        ++actor->pushing;
}

// gravity 1 in floor mode with the ground speed turned into velocities along the current angle.
template <class T> void LeaveGround(typename T::Actor *actor)
{
    actor->gravity       = 1;
    actor->collisionMode = LEGACY_CMODE_FLOOR;
    // Speed and angle are read before both are replaced below; clearing the angle earlier would
    // send every launch off horizontally.
    const int64 speed    = actor->speed;
    T::XVel(actor)       = Clamp(((int64)Cos256(actor->angle) * speed) >> 8, INT32_MIN, INT32_MAX);
    T::YVel(actor)       = Clamp(((int64)Sin256(actor->angle) * speed) >> 8, -LEGACY_LEAVE_YVEL_MAX, LEGACY_LEAVE_YVEL_MAX);
    actor->speed         = T::XVel(actor);
    actor->angle         = 0;
}

// The wall test of sensor 3 ahead of the actor in mode `mode`, for the direction of `speed`.
template <class T> void TestGroundWall(typename T::Actor *actor, uint8 mode, int32 speed)
{
    CollisionSensor *s = T::state.sensors;
    CollisionSensor *w = &s[3];
    switch (mode) {
        case LEGACY_CMODE_FLOOR:
            // The caller skips this test at speed 0, so the else branch means leftward motion. The
            // face tested is the one the motion runs into: moving right meets a left wall.
            if (speed > 0) {
                LWallCollision(actor, w);
                // Sensor 2 leads when moving right. It is set two pixels short of the wall so that
                // it searches for ground in front of it, not inside it.
                if (T::wallPullsGroundSensor && w->collided)
                    s[2].xpos = Fixed(w->xpos - 2);
            }
            else {
                RWallCollision(actor, w);
                if (T::wallPullsGroundSensor && w->collided)
                    s[0].xpos = Fixed(w->xpos + 2);
            }
            break;
        // Positive speed runs up a left wall, leftwards along a roof and down a right wall, which
        // decides the face tested in this case and the next two.
        case LEGACY_CMODE_LWALL: speed > 0 ? RoofCollision(actor, w) : FloorCollision(actor, w); break;
        case LEGACY_CMODE_ROOF: speed > 0 ? RWallCollision(actor, w) : LWallCollision(actor, w); break;
        case LEGACY_CMODE_RWALL: speed > 0 ? FloorCollision(actor, w) : RoofCollision(actor, w); break;
    }
}

// Searches one ground sensor for the surface of mode `mode`.
template <class T> void SearchGround(typename T::Actor *actor, CollisionSensor *sensor, uint8 mode)
{
    switch (mode) {
        // The sensor's own pixel is the start, so a rejected surface puts it back where it was,
        // less the fraction.
        case LEGACY_CMODE_FLOOR: FindFloorPosition(actor, sensor, sensor->ypos >> 16); break;
        case LEGACY_CMODE_LWALL: FindLWallPosition(actor, sensor, sensor->xpos >> 16); break;
        case LEGACY_CMODE_ROOF: FindRoofPosition(actor, sensor, sensor->ypos >> 16); break;
        case LEGACY_CMODE_RWALL: FindRWallPosition(actor, sensor, sensor->xpos >> 16); break;
    }
}

// The ground sensor (0-2) that carries the actor, or -1 when none collided: the nearest surface
// along the mode's ground direction, earlier sensors keeping ties (in floor mode a later level
// sensor wins a tie).
inline int32 ChooseGroundSensor(const CollisionSensor *s, uint8 mode)
{
    int32 chosen = -1;
    for (int32 i = 0; i < 3; ++i) {
        // Sensors that missed still hold 16.16 coordinates and cannot be compared with the whole
        // pixels of those that hit.
        if (!s[i].collided)
            continue;
        if (chosen < 0) {
            chosen = i;
            continue;
        }
        const CollisionSensor &best = s[chosen];
        const CollisionSensor &next = s[i];
        bool wins     = false;
        switch (mode) {
            case LEGACY_CMODE_FLOOR:
                // The smaller y is the higher floor. If sensors 0 and 1 both find y 100, sensor 1
                // takes over only with an angle of 0-7 or 249-255; at angle 16 sensor 0 stays.
                wins = next.ypos < best.ypos || (next.ypos == best.ypos && (next.angle < 8 || next.angle > 248));
                break;
            case LEGACY_CMODE_LWALL: wins = next.xpos < best.xpos; break;
            case LEGACY_CMODE_ROOF: wins = next.ypos > best.ypos; break;
            case LEGACY_CMODE_RWALL: wins = next.xpos > best.xpos; break;
        }
        if (wins)
            chosen = i;
    }
    return chosen;
}

// Puts the sensors and the centre onto the surface at p (whole pixels) with angle a.
template <class T> void FollowSurface(uint8 mode, int32 p, int32 a)
{
    CollisionSensor *s = T::state.sensors;
    // Returns the three ground sensors to 16.16 and gives them one common angle, which is why the
    // Finish functions can read sensor 0 whichever sensor was chosen.
    for (int32 i = 0; i < 3; ++i) {
        if (IsWallMode(mode))
            s[i].xpos = Fixed(p);
        else
            s[i].ypos = Fixed(p);
        s[i].angle = a;
    }
    switch (mode) {
        case LEGACY_CMODE_FLOOR:
            // Sensor 3 may hold a wall hit at this point. In floor and roof mode that hit is in
            // xpos, so writing ypos is harmless; in the wall modes it is in ypos and the sensor is
            // left alone.
            s[3].ypos  = Fixed(p - 4);
            s[3].angle = a;
            s[4].xpos  = s[1].xpos;
            // The inverse of the sensor placement: a surface at 120 under a body whose bottom is
            // 20 puts the centre at 100.
            s[4].ypos  = Fixed(p - T::state.collisionBottom);
            break;
        case LEGACY_CMODE_LWALL:
            s[4].xpos = Fixed(p - T::state.collisionRight);
            s[4].ypos = s[1].ypos;
            break;
        case LEGACY_CMODE_ROOF:
            s[3].ypos  = Fixed(p + 4);
            s[3].angle = a;
            s[4].xpos  = s[1].xpos;
            // Roof sensors sit one pixel beyond the top side, so the same pixel is taken off
            // again: top -20 and a surface at 79 give 79 + 21 = 100.
            s[4].ypos  = Fixed(p - (T::state.collisionTop - 1));
            break;
        case LEGACY_CMODE_RWALL:
            s[4].xpos = Fixed(p - (T::state.collisionLeft - 1));
            s[4].ypos = s[1].ypos;
            break;
    }
}

// x against the wall sensor 3 found, by the sign of the motion v.
template <class T> void StopAtWallX(typename T::Actor *actor, int32 v)
{
    // Whole pixels, since this runs only after a hit. With sides -10 and 10, a wall at 200 met
    // moving right stops the centre at 190, and one at 180 met moving left stops it at 191. A v of
    // 0 leaves x unchanged.
    const int32 wx = T::state.sensors[3].xpos;
    if (v > 0)
        actor->xpos = Fixed(wx - T::state.collisionRight);
    else if (v < 0)
        actor->xpos = Fixed(wx - T::state.collisionLeft + 1);
}

template <class T> void FinishFloorMode(typename T::Actor *actor, bool ground, int32 speed)
{
    CollisionSensor *s = T::state.sensors;
    const bool wall    = s[3].collided;
    if (ground) {
        actor->angle = s[0].angle;
        T::SetRotation(actor, actor->angle * 2);
        T::SetGroundFlags(actor, s);
        // At a wall, x comes from the wall and only y from the centre sensor, which had been moved
        // along before the wall was tested.
        if (wall) {
            StopAtWallX<T>(actor, speed);
            actor->speed = 0;
            PushAgainstWall(actor);
            actor->ypos = s[4].ypos;
        }
        else {
            actor->pushing = 0;
            actor->xpos    = s[4].xpos;
            actor->ypos    = s[4].ypos;
        }
        return;
    }
    // Must come first, as it turns the ground speed into the velocities used below. They are added
    // to the position the actor had before the grip loop, so the steps already walked along the
    // surface are dropped.
    LeaveGround<T>(actor);
    if (wall) {
        StopAtWallX<T>(actor, T::XVel(actor));
        actor->speed = 0;
        PushAgainstWall(actor);
    }
    else {
        actor->xpos    = Add(actor->xpos, T::XVel(actor));
        actor->pushing = 0;
    }
    actor->ypos = Add(actor->ypos, T::YVel(actor));
}

template <class T> void FinishWallMode(typename T::Actor *actor, bool ground, uint8 startMode)
{
    CollisionSensor *s = T::state.sensors;
    int32 v            = 0;
    if (ground) {
        // Below 2.5 pixels per update the wall lets go, unless controlLock is still running. The
        // actor falls with the horizontal velocity it already had, not one derived from its ground
        // speed.
        if (Magnitude(actor->speed) < LEGACY_FALL_SPEED && actor->controlLock == 0) {
            actor->gravity       = 1;
            actor->angle         = 0;
            actor->collisionMode = LEGACY_CMODE_FLOOR;
            actor->speed         = T::XVel(actor);
            actor->controlLock   = LEGACY_FALL_LOCK;
            v                    = T::XVel(actor);
        }
        else {
            actor->angle = s[0].angle;
            T::SetRotation(actor, actor->angle * 2);
            v = actor->speed;
        }
    }
    else {
        LeaveGround<T>(actor);
        v = T::XVel(actor);
    }

    if (s[3].collided) {
        // In the wall modes the hit is a floor or roof, so sensor 3 holds it in ypos. The starting
        // mode picks the body side because positive speed climbs a left wall but descends a right
        // one.
        const int32 wy = s[3].ypos;
        if (v > 0)
            actor->ypos = Fixed(startMode == LEGACY_CMODE_LWALL ? wy - T::state.collisionTop : wy - T::state.collisionBottom);
        else if (v < 0)
            actor->ypos = Fixed(startMode == LEGACY_CMODE_LWALL ? wy - T::state.collisionBottom : wy - T::state.collisionTop + 1);
        actor->speed = 0;
        actor->xpos  = s[4].xpos;
    }
    else {
        // The centre sensor already includes the steps taken, so no velocity is added here even
        // when the ground was lost.
        actor->xpos = s[4].xpos;
        actor->ypos = s[4].ypos;
    }
}

template <class T> void FinishRoofMode(typename T::Actor *actor, bool ground)
{
    CollisionSensor *s = T::state.sensors;
    const bool wall    = s[3].collided;
    // Unlike the wall modes, a roof lets go of a slow actor whatever its controlLock.
    if (ground && Magnitude(actor->speed) < LEGACY_FALL_SPEED) {
        actor->gravity       = 1;
        actor->angle         = 0;
        actor->speed         = T::XVel(actor);
        actor->collisionMode = LEGACY_CMODE_FLOOR;
        T::ClearGroundFlags(actor);
        const int32 v = T::XVel(actor);
        if (wall) {
            StopAtWallX<T>(actor, v);
            actor->speed = 0;
        }
        else {
            // Counted from the x before the grip loop, as the actor now moves by velocity instead
            // of along the roof.
            actor->xpos = Add(actor->xpos, v);
        }
    }
    else if (ground) {
        actor->angle = s[0].angle;
        T::SetRotation(actor, actor->angle * 2);
        if (wall) {
            // Upside down the wall sensor's sides swap.
            StopAtWallX<T>(actor, actor->speed >= 0 ? -1 : 1);
            actor->speed = 0;
        }
        else {
            actor->xpos = s[4].xpos;
        }
    }
    else {
        LeaveGround<T>(actor);
        T::ClearGroundFlags(actor);
        if (wall) {
            StopAtWallX<T>(actor, T::XVel(actor));
            actor->speed = 0;
        }
        else {
            actor->xpos = Add(actor->xpos, T::XVel(actor));
        }
    }
    // In all three cases y is that of the centre sensor; a vertical velocity set by LeaveGround is
    // not applied in this call.
    actor->ypos = s[4].ypos;
}

// Grounded movement: steps of 4 pixels along the surface, the wall ahead tested before the ground,
// the collision mode following the surface angle.
template <class T> void ProcessPathGrip(typename T::Actor *actor)
{
    CollisionSensor *s = T::state.sensors;
    // Sensor 4 has to hold the centre before SetPathGripSensors runs, since the other sensors are
    // placed around it.
    s[4].xpos          = actor->xpos;
    s[4].ypos          = actor->ypos;
    for (int32 i = 0; i < T::sensorCount; ++i) {
        // The searches reject surfaces turned too far from the sensor's own angle, so each sensor
        // starts with the actor's.
        s[i].angle    = actor->angle;
        s[i].collided = false;
    }
    SetPathGripSensors(actor);

    // The loop can change the mode, but the final stage is chosen by the mode the movement began
    // in.
    const uint8 startMode = actor->collisionMode;
    if (startMode > LEGACY_CMODE_RWALL)
        return; // no ground of that kind: the actor is left as it is

    const int32 speed    = actor->speed;
    const uint32 a       = Magnitude(speed);
    // A speed of 0x98000 gives two full steps and a rest of 0x18000. At speed 0 the loop still
    // runs once with no movement, so a standing actor also checks its ground.
    int32 steps          = (int32)(a >> 18);
    const int32 rest     = (int32)(a & (LEGACY_PATH_STEP - 1));
    bool ground          = false;
    bool lastIteration   = false;
    static const int32 groundOrder[5] = { 0, 1, 2, 5, 6 };

    while (!lastIteration) {
        // Read again for each step, because the previous one may have turned the actor onto a new
        // slope.
        const int32 c  = Cos256(actor->angle);
        const int32 sn = Sin256(actor->angle);
        int32 dx, dy;
        if (steps > 0) {
            dx = c * (LEGACY_PATH_STEP >> 8);
            dy = sn * (LEGACY_PATH_STEP >> 8);
            --steps;
        }
        else {
            dx            = (c * rest) >> 8;
            dy            = (sn * rest) >> 8;
            lastIteration = true;
        }
        if (speed < 0) {
            dx = -dx;
            dy = -dy;
        }

        for (int32 k = 0; k < 5; ++k) {
            if (k < 3 || T::sideFloorSensors)
                s[groundOrder[k]].collided = false;
        }
        // The centre moves before the wall test, so this step counts even if no surface replaces
        // its position afterwards.
        MoveSensor(s[4], dx, dy);

        const uint8 mode = actor->collisionMode;
        if (speed != 0) {
            MoveSensor(s[3], dx, dy);
            TestGroundWall<T>(actor, mode, speed);
        }
        // A wall cancels the motion along the mode's main axis only; the ground sensors still
        // follow the slope on the other axis and make one last search.
        if (s[3].collided) {
            if (IsWallMode(mode))
                dy = 0;
            else
                dx = 0;
            lastIteration = true;
        }

        const int32 groundCount = (mode == LEGACY_CMODE_FLOOR && T::sideFloorSensors) ? 5 : 3;
        for (int32 k = 0; k < groundCount; ++k) {
            CollisionSensor *g = &s[groundOrder[k]];
            MoveSensor(*g, dx, dy);
            SearchGround<T>(actor, g, mode);
        }

        const int32 chosen = ChooseGroundSensor(s, mode);
        if (chosen < 0) {
            // The ground ends: the mode follows the last angle, and the final stage lets go.
            ground               = false;
            actor->collisionMode = ModeForAngle(mode, s[0].angle);
            // Placing the sensors again would overwrite the wall position that the final stage
            // reads from sensor 3.
            if (!s[3].collided)
                SetPathGripSensors(actor);
            break;
        }

        ground        = true;
        const int32 p = IsWallMode(mode) ? s[chosen].xpos : s[chosen].ypos;
        const int32 A = s[chosen].angle;
        FollowSurface<T>(mode, p, A);
        actor->angle         = A;
        actor->collisionMode = ModeForAngle(mode, A);
        // Leaves before the sensors are placed again, for the same reason: sensor 3 still holds
        // the wall.
        if (s[3].collided)
            break;
        SetPathGripSensors(actor);
    }

    switch (startMode) {
        case LEGACY_CMODE_FLOOR: FinishFloorMode<T>(actor, ground, speed); break;
        case LEGACY_CMODE_LWALL:
        case LEGACY_CMODE_RWALL: FinishWallMode<T>(actor, ground, startMode); break;
        case LEGACY_CMODE_ROOF: FinishRoofMode<T>(actor, ground); break;
    }
}

template <class T> void Land(typename T::Actor *actor, int32 xv, int32 yv)
{
    CollisionSensor *s = T::state.sensors;
    actor->gravity     = 0;
    // The higher of the two floor hits carries the actor, sensor 3 on a tie. The caller guarantees
    // at least one hit; with none, sensor 2 would be read in 16.16.
    CollisionSensor *f = &s[2];
    if (s[2].collided && s[3].collided)
        f = s[3].ypos <= s[2].ypos ? &s[3] : &s[2];
    else if (s[3].collided)
        f = &s[3];
    actor->ypos    = Fixed(f->ypos - T::state.collisionBottom);
    actor->angle   = f->angle;
    const int32 a  = actor->angle & 0xFF;
    // Landing on a steep slope switches to its wall mode and shifts x by four pixels, left here
    // and right in the next case. An actor already in that mode is not shifted again.
    if (a >= 0xA1 && a <= 0xDF) {
        if (actor->collisionMode != LEGACY_CMODE_LWALL) {
            actor->xpos          = Sub(actor->xpos, Fixed(4));
            actor->collisionMode = LEGACY_CMODE_LWALL;
        }
    }
    else if (a >= 0x21 && a <= 0x5F) {
        if (actor->collisionMode != LEGACY_CMODE_RWALL) {
            actor->xpos          = Add(actor->xpos, Fixed(4));
            actor->collisionMode = LEGACY_CMODE_RWALL;
        }
    }
    else if (a < 0x20 || a > 0xE0) {
        actor->controlLock = 0;
    }
    T::SetRotation(actor, a * 2);
    // Uses the velocities passed in from before the landing; yv would be lost if it were read
    // after the next line.
    actor->speed                   = Clamp(LandingSpeed(a, xv, yv, actor->down != 0), -LEGACY_LANDING_MAX, LEGACY_LANDING_MAX);
    T::YVel(actor)                 = 0;
    T::state.scriptEng.checkResult = 1;
}

template <class T> void HitRoof(typename T::Actor *actor)
{
    CollisionSensor *s = T::state.sensors;
    // The lower of the two roof hits blocks first, so the greater y is taken, sensor 5 on a tie.
    CollisionSensor *r = &s[4];
    if (s[4].collided && s[5].collided)
        r = s[5].ypos >= s[4].ypos ? &s[5] : &s[4];
    else if (s[5].collided)
        r = &s[5];
    actor->ypos      = Fixed(r->ypos - T::state.collisionTop + 1);
    const int32 R    = r->angle & 0xFF;
    const int32 yvel = T::YVel(actor);
    // The direction of motion has to be taken before an upward yvel is cleared at the end.
    const int32 m    = ArcTanLookup(T::XVel(actor), yvel);
    // A sloped roof is run onto only when its angle and the direction of motion both lie in these
    // windows; otherwise the actor just stops rising. Ground speed on a right wall runs downwards,
    // so an upward yvel keeps its negative sign; the left wall case below negates it. At the
    // outermost angle of each window only half is kept.
    if (R >= 0x41 && R <= 0x61 && m >= 0xA1 && m <= 0xC1) {
        actor->gravity = 0;
        T::SetRotation(actor, R * 2);
        actor->angle         = R;
        actor->collisionMode = LEGACY_CMODE_RWALL;
        actor->speed         = R == 0x61 ? yvel >> 1 : yvel;
        actor->xpos          = Add(actor->xpos, Fixed(4));
        actor->ypos          = Sub(actor->ypos, Fixed(2));
    }
    else if (R >= 0x9F && R <= 0xBF && m >= 0xBF && m <= 0xDF) {
        actor->gravity = 0;
        T::SetRotation(actor, R * 2);
        actor->angle         = R;
        actor->collisionMode = LEGACY_CMODE_LWALL;
        actor->speed         = R == 0x9F ? Neg(yvel) >> 1 : Neg(yvel);
        actor->xpos          = Sub(actor->xpos, Fixed(4));
        actor->ypos          = Sub(actor->ypos, Fixed(2));
    }
    // Stops only upward motion: a falling actor that touches a roof keeps its velocity.
    if (T::YVel(actor) < 0)
        T::YVel(actor) = 0;
    // Runs after Land, so 2 is the result left when floor and roof are hit in the same call.
    T::state.scriptEng.checkResult = 2;
}

// Airborne movement: sub-steps of at most 8 pixels with wall probes at the sides, floor probes
// under the feet and roof probes over the head.
template <class T> void ProcessAirCollision(typename T::Actor *actor)
{
    CollisionSensor *s = T::state.sensors;
    const Hitbox &h    = *T::ActorHitbox(actor);
    // Stored in the shared state as well, because Land and HitRoof read the body sides from there.
    const int32 cl = T::state.collisionLeft = h.left[0];
    const int32 ct = T::state.collisionTop = h.top[0];
    const int32 cr = T::state.collisionRight = h.right[0];
    const int32 cb = T::state.collisionBottom = h.bottom[0];

    int32 xvel = T::XVel(actor);
    const int32 yvel = T::YVel(actor);

    // With no horizontal velocity both sides are probed. The flag of an inactive side is not
    // reset, so each later use of sensor 0 or 1 must check these first.
    const bool rightActive = xvel >= 0;
    const bool leftActive  = xvel <= 0;
    if (rightActive) {
        s[0].xpos     = Add(actor->xpos, Fixed(cr));
        s[0].ypos     = Add(actor->ypos, Fixed(T::airWallProbeY));
        s[0].collided = false;
    }
    if (leftActive) {
        s[1].xpos     = Add(actor->xpos, Fixed(cl - 1));
        s[1].ypos     = Add(actor->ypos, Fixed(T::airWallProbeY));
        s[1].collided = false;
    }
    s[2].xpos = Add(actor->xpos, Fixed(h.left[1]));
    s[3].xpos = Add(actor->xpos, Fixed(h.right[1]));
    s[4].xpos = s[2].xpos;
    s[5].xpos = s[3].xpos;
    for (int32 i = 2; i <= 5; ++i) s[i].collided = false;

    const bool floorActive = yvel >= 0;
    if (floorActive)
        s[2].ypos = s[3].ypos = Add(actor->ypos, Fixed(cb));
    // A rising actor needs the roof probes, and so does one moving sideways faster than one pixel,
    // which can run into a sloped roof while falling.
    const bool roofActive = T::airRoofAlways || Magnitude(xvel) > 0x10000 || yvel < 0;
    if (roofActive)
        s[4].ypos = s[5].ypos = Add(actor->ypos, Fixed(ct - 1));

    const uint32 largest = Magnitude(xvel) > Magnitude(yvel) ? Magnitude(xvel) : Magnitude(yvel);
    // 0x80000 is eight pixels: an xvel of 0xC0000 gives two sub-steps of six pixels. The added one
    // also keeps n from being 0, which the divisions below rely on.
    const int32 n        = (int32)(largest >> 19) + 1;
    const int32 sx       = xvel / n;
    const int32 sy       = yvel / n;
    // The last sub-step takes the division's remainder, so the parts add up exactly: 0x100001 in
    // three steps is 349525, 349525 and 349527.
    const int32 lastX    = (int32)((int64)xvel - (int64)(n - 1) * sx);
    const int32 lastY    = (int32)((int64)yvel - (int64)(n - 1) * sy);

    bool wallHit = false, floorHit = false, roofHit = false;
    bool rightStopped = false, leftStopped = false;
    for (int32 i = 0; i < n; ++i) {
        int32 stepX       = i == n - 1 ? lastX : sx;
        const int32 stepY = i == n - 1 ? lastY : sy;
        if (wallHit)
            stepX = 0;

        if (rightActive && !s[0].collided) {
            MoveSensor(s[0], Add(stepX, T::airWallLead), stepY);
            LWallCollision(actor, &s[0]);
            if (T::airHighWallProbe && !s[0].collided && xvel < 0x20000) {
                // The probe is raised for a second test and lowered again. This works after a hit
                // too, because wall tests change only xpos.
                s[0].ypos = Sub(s[0].ypos, Fixed(8));
                LWallCollision(actor, &s[0]);
                s[0].ypos = Add(s[0].ypos, Fixed(8));
            }
        }
        if (leftActive && !s[1].collided) {
            MoveSensor(s[1], Sub(stepX, T::airWallLead), stepY);
            RWallCollision(actor, &s[1]);
            if (T::airHighWallProbe && !s[1].collided && xvel > -0x20000) {
                s[1].ypos = Sub(s[1].ypos, Fixed(8));
                RWallCollision(actor, &s[1]);
                s[1].ypos = Add(s[1].ypos, Fixed(8));
            }
        }
        for (int32 side = 0; side < 2; ++side) {
            // A wall sensor stays collided for the remaining sub-steps; the stopped flags make
            // each side act once. If both sides hit in the same sub-step, the left one is handled
            // last and sets x.
            const bool hit = side == 0 ? (rightActive && s[0].collided && !rightStopped) : (leftActive && s[1].collided && !leftStopped);
            if (!hit)
                continue;
            (side == 0 ? rightStopped : leftStopped) = true;
            actor->xpos    = side == 0 ? Fixed(s[0].xpos - cr) : Fixed(s[1].xpos - cl + 1);
            xvel           = 0;
            actor->speed   = 0;
            // The foot and head probes are set anew from the corrected x, just inside the body's
            // sides, so they do not test the wall that stopped it.
            s[2].xpos      = Add(actor->xpos, Fixed(cl + 1));
            s[4].xpos      = s[2].xpos;
            s[3].xpos      = Add(actor->xpos, Fixed(cr - 2));
            s[5].xpos      = s[3].xpos;
            stepX          = 0;
            wallHit        = true;
        }

        if (floorActive) {
            for (int32 f = 2; f <= 3; ++f) {
                // A probe that has hit keeps its surface in whole pixels and must not be moved
                // again.
                if (!s[f].collided) {
                    MoveSensor(s[f], stepX, stepY);
                    FloorCollision(actor, &s[f]);
                }
            }
            if (s[2].collided || s[3].collided)
                floorHit = true;
        }
        if (roofActive) {
            for (int32 r = 4; r <= 5; ++r) {
                if (!s[r].collided) {
                    MoveSensor(s[r], stepX, stepY);
                    RoofCollision(actor, &s[r]);
                }
            }
            if (s[4].collided || s[5].collided) {
                roofHit = true;
                // The floor was tested earlier in this sub-step, so both hits can be set when the
                // loop ends.
                break;
            }
        }
        if (floorHit)
            break;
    }

    T::XVel(actor) = xvel;
    // The full xvel is added even when a floor or roof hit ended the sub-steps early; after a wall
    // hit x is already final.
    if (!wallHit)
        actor->xpos = Add(actor->xpos, xvel);
    if (!floorHit && !roofHit) {
        actor->ypos = Add(actor->ypos, yvel);
        return;
    }
    if (floorHit)
        Land<T>(actor, xvel, yvel);
    if (roofHit)
        HitRoof<T>(actor);
}

} // namespace Paths
} // namespace Legacy
} // namespace Zelk
