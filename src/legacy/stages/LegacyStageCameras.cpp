// The legacy cameras: the camera records and boundaries, the shake, the v3 camera with its follow,
// look-ahead, horizontally locked and locked styles, and the v4 camera with those and its fixed and
// static styles.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;

Legacy::CameraInfo Legacy::cameras[LEGACY_CAMERA_COUNT];
Legacy::CameraInfo *Legacy::currentCamera = &Legacy::cameras[0];
int32 Legacy::xScrollOffset = 0;
int32 Legacy::yScrollOffset = 0;
int32 Legacy::curXBoundary1 = 0;
int32 Legacy::curXBoundary2 = 0;
int32 Legacy::curYBoundary1 = 0;
int32 Legacy::curYBoundary2 = 0;
int32 Legacy::newXBoundary1 = 0;
int32 Legacy::newXBoundary2 = 0;
int32 Legacy::newYBoundary1 = 0;
int32 Legacy::newYBoundary2 = 0;
int32 Legacy::cameraShakeX  = 0;
int32 Legacy::cameraShakeY  = 0;

int32 Legacy::v3::xScrollA       = 0;
int32 Legacy::v3::xScrollB       = 424; // the legacy screen width before the first screen is sized
int32 Legacy::v3::yScrollA       = 0;
int32 Legacy::v3::yScrollB       = LEGACY_SCREEN_YSIZE;
int32 Legacy::v3::yScrollMove    = 0;
int32 Legacy::v3::cameraLag      = 0;
int32 Legacy::v3::cameraLagStyle = 0;

void Legacy::InitCameras()
{
    memset(cameras, 0, sizeof(cameras));
    for (CameraInfo &camera : cameras) {
        camera.enabled = 1;
        camera.target  = -1;
    }
    currentCamera = &cameras[0];
}

namespace Zelk::Legacy
{
namespace
{

int32 DecayedShake(int32 s)
{
    if (s > 0)
        return -s;
    if (s < 0)
        return -s - 1;
    return 0;
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::DecayCameraShake()
{
    cameraShakeX = DecayedShake(cameraShakeX);
    cameraShakeY = DecayedShake(cameraShakeY);
}

// ---------------------------------------------------------------------------------------------
// The v3 camera

namespace Zelk::Legacy
{
namespace
{

using v3::Player;

#define CAMERA_TRACK_Y (104) // the line the followed player sits on
#define CAMERA_LAG_MAX (64)
#define CAMERA_FAST_SPEED (390594) // about 5.96 pixels per update

inline int32 PlayerX(const Player *player) { return player->xpos >> 16; }
inline int32 PlayerY(const Player *player) { return player->ypos >> 16; }

// A window [start, end) of `size` pushed back inside the boundaries; when it is wider than the room
// between them, the high one holds.
inline void KeepWindowInside(int32 *start, int32 *end, int32 size, int32 low, int32 high)
{
    if (*start < low) {
        *start = low;
        *end   = *start + size;
    }
    if (*end > high) {
        *end   = high;
        *start = *end - size;
    }
}

// What a style's boundary easing takes from its target, and the rules in which the generations differ.
struct BoundaryEasing {
    int32 xvelocity;         // 16.16: a left or right boundary moving outwards keeps pace with the target
    int32 yvelocity;         // likewise for a lowered bottom boundary (0: one line per update)
    bool rightStopsAtScreen; // a right boundary drawn in from off screen stops at the screen's right edge
    bool topCreepsUp;        // the top moves up a line per update while below the screen top, then jumps
};

inline int64 Min64(int64 a, int64 b) { return a < b ? a : b; }
inline int64 Max64(int64 a, int64 b) { return a > b ? a : b; }
inline int64 Clamp64(int64 v, int64 low, int64 high) { return v < low ? low : (v > high ? high : v); }

void EaseVerticalBoundaries(const BoundaryEasing &easing)
{
    int64 top = yScrollOffset;
    if (easing.topCreepsUp) {
        if (newYBoundary1 > curYBoundary1)
            curYBoundary1 = (int32)Min64(newYBoundary1, top);
        else
            curYBoundary1 = curYBoundary1 > top ? curYBoundary1 - 1 : newYBoundary1;
    }
    else if (newYBoundary1 > curYBoundary1) {
        curYBoundary1 = (int32)Min64(newYBoundary1, top);
    }
    else if (newYBoundary1 < curYBoundary1) {
        curYBoundary1 = curYBoundary1 < top ? newYBoundary1 : curYBoundary1 - 1;
    }

    int64 bottom = top + LEGACY_SCREEN_YSIZE;
    if (newYBoundary2 < curYBoundary2) {
        if (curYBoundary2 > bottom && newYBoundary2 <= bottom - 1)
            curYBoundary2 = (int32)bottom;
        else
            curYBoundary2 -= 1;
    }
    else if (newYBoundary2 > curYBoundary2) {
        if (curYBoundary2 > bottom) {
            curYBoundary2 = newYBoundary2;
        }
        else {
            int64 moved = (int64)curYBoundary2 + 1 + (easing.yvelocity > 0 ? easing.yvelocity >> 16 : 0);
            curYBoundary2 = (int32)Min64(moved, newYBoundary2);
        }
    }
}

void EaseHorizontalBoundaries(const BoundaryEasing &easing)
{
    int64 left  = xScrollOffset;
    int32 speed = easing.xvelocity >> 16;
    if (newXBoundary1 > curXBoundary1) {
        curXBoundary1 = (int32)Min64(newXBoundary1, left);
    }
    else if (newXBoundary1 < curXBoundary1) {
        if (curXBoundary1 < left) {
            curXBoundary1 = newXBoundary1;
        }
        else {
            int64 moved   = (int64)curXBoundary1 - 1 + (easing.xvelocity < 0 ? speed : 0);
            curXBoundary1 = (int32)Max64(moved, newXBoundary1);
        }
    }

    int64 right = left + SCREEN_XSIZE;
    if (newXBoundary2 < curXBoundary2) {
        if (curXBoundary2 > right)
            curXBoundary2 = easing.rightStopsAtScreen ? (int32)Max64(newXBoundary2, right) : newXBoundary2;
        else
            curXBoundary2 = (int32)right;
    }
    else if (newXBoundary2 > curXBoundary2) {
        if (curXBoundary2 > right) {
            curXBoundary2 = newXBoundary2;
        }
        else {
            int64 moved   = (int64)curXBoundary2 + 1 + (easing.xvelocity > 0 ? speed : 0);
            curXBoundary2 = (int32)Min64(moved, newXBoundary2);
        }
    }
}

// The v3 camera eases with the player's horizontal speed only.
inline BoundaryEasing PlayerEasing(const Player *player) { return { player->xvelocity, 0, false, false }; }

// The follow style's horizontal window: the player stays within 8 pixels of its centre, and a
// player further than 24 pixels away draws it 16 pixels per update.
void MoveHorizontalWindow(const Player *player)
{
    int32 px  = PlayerX(player);
    int32 a   = v3::xScrollA;
    int32 b   = v3::xScrollB;
    int32 off = px - (SCREEN_CENTERX + a);
    if (off > 24 || off < -24) {
        a += off > 0 ? 16 : -16;
        b = a + SCREEN_XSIZE;
    }
    else {
        int32 start = a;
        if (px > a + SCREEN_CENTERX + 8)
            a = px - (SCREEN_CENTERX + 8);
        if (px < a + SCREEN_CENTERX - 8)
            a = px - (SCREEN_CENTERX - 8);
        if (a != start)
            b = a + SCREEN_XSIZE;
    }
    KeepWindowInside(&a, &b, SCREEN_XSIZE, curXBoundary1, curXBoundary2);
    v3::xScrollA = a;
    v3::xScrollB = b;
}

void PlaceHorizontally(Player *player)
{
    int32 px = PlayerX(player);
    int32 a  = v3::xScrollA;
    int32 b  = v3::xScrollB;
    int32 s  = cameraShakeX;
    if (px > a + SCREEN_CENTERX) {
        if (px > b - SCREEN_CENTERX) {
            xScrollOffset      = b - SCREEN_XSIZE - s;
            player->screenXPos = px + s + 2 * SCREEN_CENTERX - b;
        }
        else {
            xScrollOffset      = px + s - SCREEN_CENTERX;
            player->screenXPos = SCREEN_CENTERX - s;
        }
    }
    else {
        xScrollOffset      = a - s;
        player->screenXPos = px + s - a;
    }
}

// The look line: the player's line plus the camera's adjustment and the player's look offset.
inline int32 LookLine(const Player *player) { return PlayerY(player) + currentCamera->adjustY + player->lookPos; }

void FollowVertically(Player *player, bool tracking)
{
    int32 m   = LookLine(player);
    int32 yA  = v3::yScrollA;
    int32 yB  = v3::yScrollB;
    int32 off = m - (yA + CAMERA_TRACK_Y);
    int32 d   = off < 0 ? -off : off;

    enum { DEAD_ZONE, MOVE, PLACE } step;
    int32 v = 0;
    if (tracking) {
        v3::yScrollMove = 32;
        step            = d <= 48 ? DEAD_ZONE : MOVE;
    }
    else {
        v            = v3::yScrollMove;
        bool decayed = false;
        if (v == 32) {
            // Tracking just ended: start from where the player is drawn.
            v = (CAMERA_TRACK_Y - player->screenYPos - player->lookPos) & ~1;
            if (v > 32) {
                v       = 26;
                decayed = true;
            }
            else if (v < -32) {
                v       = -26;
                decayed = true;
            }
        }
        if (!decayed) {
            if (v > 0)
                v -= 6;
            if (v < 0)
                v += 6;
        }
        v3::yScrollMove = v;
        int32 magnitude = v < 0 ? -v : v;
        if (v == 32)
            step = DEAD_ZONE;
        else
            step = magnitude + 16 < d ? MOVE : PLACE;
    }

    switch (step) {
        case PLACE:
            yA = m + v - CAMERA_TRACK_Y;
            yB = m + v + (LEGACY_SCREEN_YSIZE - CAMERA_TRACK_Y);
            break;
        case DEAD_ZONE:
            if (m > yA + 136) {
                yA = m - 136;
                yB = m + 104;
            }
            if (m < yA + 72) {
                yA = m - 72;
                yB = m + 168;
            }
            break;
        case MOVE:
            yA += off > 0 ? 16 : -16;
            yB = yA + LEGACY_SCREEN_YSIZE;
            break;
    }

    KeepWindowInside(&yA, &yB, LEGACY_SCREEN_YSIZE, curYBoundary1, curYBoundary2);
    v3::yScrollA = yA;
    v3::yScrollB = yB;
}

void PlaceVertically(Player *player)
{
    int32 py = PlayerY(player) + currentCamera->adjustY;
    int32 m  = py + player->lookPos;
    int32 yA = v3::yScrollA;
    int32 yB = v3::yScrollB;
    int32 t  = cameraShakeY;
    if (m > yA + CAMERA_TRACK_Y) {
        if (m >= yB - 135) {
            yScrollOffset      = yB - t - LEGACY_SCREEN_YSIZE;
            player->screenYPos = py + t - yB + LEGACY_SCREEN_YSIZE;
        }
        else {
            yScrollOffset      = m + t - CAMERA_TRACK_Y;
            player->screenYPos = CAMERA_TRACK_Y - player->lookPos - t;
        }
    }
    else {
        yScrollOffset      = yA + t;
        player->screenYPos = py - yA - t;
    }
    player->screenYPos -= currentCamera->adjustY;
}

// The look-ahead steps of the look-ahead styles: the lag moves 2 per update toward zero, down or up
// within -64 to 64; other steps leave it.
enum CameraLagSteps {
    CAMERALAG_CENTRE = 0,
    CAMERALAG_DOWN   = 1, // looking ahead to the right
    CAMERALAG_UP     = 2, // looking ahead to the left
};

void StepCameraLag(int32 *lag, int32 step)
{
    switch (step) {
        case CAMERALAG_CENTRE:
            if (*lag < 0)
                *lag += 2;
            else if (*lag > 0)
                *lag -= 2;
            break;
        case CAMERALAG_DOWN:
            if (*lag >= -(CAMERA_LAG_MAX - 1))
                *lag -= 2;
            break;
        case CAMERALAG_UP:
            if (*lag < CAMERA_LAG_MAX)
                *lag += 2;
            break;
    }
}

// On the ground the step follows the facing, the speed and the style (2 always looks right, 3 left);
// in the air the last step goes on (with negativeStepsCentre, a negative one as the centre step).
void LookAhead(int32 *lag, int32 *step, bool airborne, bool facingLeft, int32 speed, bool negativeStepsCentre)
{
    if (!airborne) {
        int32 style = currentCamera->style;
        if (facingLeft)
            *step = (style == CAMERASTYLE_EXTENDED_OFFSET_R || speed < -CAMERA_FAST_SPEED) ? CAMERALAG_UP : CAMERALAG_CENTRE;
        else
            *step = (style == CAMERASTYLE_EXTENDED_OFFSET_L || speed > CAMERA_FAST_SPEED) ? CAMERALAG_DOWN : CAMERALAG_CENTRE;
    }
    StepCameraLag(lag, negativeStepsCentre && *step < 0 ? CAMERALAG_CENTRE : *step);
}

void PlaceWithLag(Player *player)
{
    int32 px   = PlayerX(player);
    int32 lag  = v3::cameraLag;
    int32 left = curXBoundary1;
    int32 s    = cameraShakeX;
    if (px > left + SCREEN_CENTERX + lag) {
        if (px - lag > curXBoundary2 - SCREEN_CENTERX) {
            player->screenXPos = px + s + 2 * SCREEN_CENTERX - curXBoundary2;
            xScrollOffset      = curXBoundary2 - SCREEN_XSIZE - s;
        }
        else {
            player->screenXPos = SCREEN_CENTERX + lag - s;
            xScrollOffset      = px + s - SCREEN_CENTERX - lag;
        }
    }
    else {
        player->screenXPos = px + s - left;
        xScrollOffset      = left - s;
    }
    v3::xScrollA = xScrollOffset;
    v3::xScrollB = v3::xScrollA + SCREEN_XSIZE;
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::v3::SetPlayerScreenPosition(Player *player)
{
    EaseVerticalBoundaries(PlayerEasing(player));
    EaseHorizontalBoundaries(PlayerEasing(player));
    MoveHorizontalWindow(player);
    PlaceHorizontally(player);
    FollowVertically(player, player->trackScroll != 0);
    PlaceVertically(player);
    DecayCameraShake();
}

void Legacy::v3::SetPlayerScreenPositionTovelStyle(Player *player)
{
    EaseVerticalBoundaries(PlayerEasing(player));
    EaseHorizontalBoundaries(PlayerEasing(player));
    LookAhead(&cameraLag, &cameraLagStyle, player->gravity != 0, player->entity && player->entity->direction, player->speed, false);
    PlaceWithLag(player);
    FollowVertically(player, player->trackScroll == 1);
    PlaceVertically(player);
    DecayCameraShake();
}

void Legacy::v3::SetPlayerHLockedScreenPosition(Player *player)
{
    EaseVerticalBoundaries(PlayerEasing(player));
    PlaceHorizontally(player);
    FollowVertically(player, player->trackScroll == 1);
    PlaceVertically(player);
    DecayCameraShake();
}

void Legacy::v3::SetPlayerLockedScreenPosition(Player *player)
{
    PlaceHorizontally(player);
    PlaceVertically(player);
    DecayCameraShake();
}

void Legacy::v3::HandleCameras()
{
    // Targets name players: anything past the two players follows nothing.
    uint32 target = (uint32)currentCamera->target;
    if (target > LEGACY_CAMERA_NO_TARGET || target >= LEGACY_V3_PLAYER_COUNT)
        return;
    Player *player = &playerList[target];

    if (!currentCamera->enabled) {
        SetPlayerLockedScreenPosition(player);
        return;
    }
    switch (currentCamera->style) {
        case CAMERASTYLE_FOLLOW: SetPlayerScreenPosition(player); break;
        case CAMERASTYLE_EXTENDED:
        case CAMERASTYLE_EXTENDED_OFFSET_L:
        case CAMERASTYLE_EXTENDED_OFFSET_R: SetPlayerScreenPositionTovelStyle(player); break;
        case CAMERASTYLE_HLOCKED: SetPlayerHLockedScreenPosition(player); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The v4 camera: it keeps its own centre (xpos, and ypos 104 lines below the screen top) and
// follows an entity.

namespace Zelk::Legacy
{
namespace
{

using v4::Entity;

#define CAMERA_FAST_FALL (0x60000) // more than 6 pixels per update

enum CameraFollowRule {
    FOLLOW_PLAIN,   // follow: lands on a target above without locking
    FOLLOW_LAG,     // look-ahead: a slow target just above leaves the camera where it is
    FOLLOW_HLOCKED, // horizontally locked: locks onto a slow target just above
};

inline int64 EntityX(const Entity *entity) { return entity->xpos >> 16; }
inline int64 EntityY(const Entity *entity) { return entity->ypos >> 16; }
inline int64 TargetLine(const Entity *entity) { return EntityY(entity) + currentCamera->adjustY; }

inline BoundaryEasing EntityEasing(const Entity *entity, bool topCreepsUp)
{
    return { entity->xvel, entity->yvel, true, topCreepsUp };
}

void EaseAllBoundaries(const BoundaryEasing &easing)
{
    EaseVerticalBoundaries(easing);
    EaseHorizontalBoundaries(easing);
}

// The centre column kept half a screen inside the boundaries.
inline int64 KeepCentreInside(int64 x) { return Min64(Max64(x, (int64)curXBoundary1 + SCREEN_CENTERX), (int64)curXBoundary2 - SCREEN_CENTERX); }

inline void PlaceFromCentreColumn() { xScrollOffset = (int32)((int64)currentCamera->xpos + cameraShakeX - SCREEN_CENTERX); }

// The screen top for a camera line `y` shown on screen line `line` (plus the target's look offset),
// kept inside the boundaries; `slack` is how far above the bottom limit the screen may end.
int64 ScreenTopFor(int64 y, int32 lookPosY, int32 line, int32 slack)
{
    int64 top = Max64(y + lookPosY - line, curYBoundary1);
    if (top >= (int64)curYBoundary2 - slack)
        top = (int64)curYBoundary2 - LEGACY_SCREEN_YSIZE;
    return top;
}

// Follow, look-ahead and horizontally locked: a 32-line zone while the target tracks, otherwise
// catching up by 16 or 6 lines per update and locking on once close.
void FollowEntityVertically(const Entity *entity, CameraFollowRule rule)
{
    int64 target  = TargetLine(entity);
    int64 g       = currentCamera->ypos;
    int64 diff    = target - g;
    int64 yvel    = entity->yvel;
    bool fast     = (yvel < 0 ? -yvel : yvel) > CAMERA_FAST_FALL;
    bool clampTop = true;
    int64 y       = g;
    auto lock     = [&]() {
        v4::cameraLockedY = 1;
        y                 = target;
    };

    if (entity->scrollTracking) {
        v4::cameraLockedY = 0;
        y                 = g + (g < target ? Clamp64(diff - 32, 0, 16) : Clamp64(diff + 32, -16, 0));
    }
    else if (v4::cameraLockedY) {
        y = target;
    }
    else if (g < target) {
        if (diff > 32)
            y = g + 16;
        else if (diff > (fast ? 16 : 6))
            y = g + (fast ? 16 : 6);
        else
            lock();
    }
    else if (diff < -32) {
        y = g - 16;
    }
    else if (rule == FOLLOW_PLAIN) {
        y = g + Max64(diff, fast ? -16 : -6);
    }
    else if (fast) {
        if (diff < -16)
            y = g - 16;
        else
            lock();
    }
    else if (diff < -6) {
        y = g - 6;
    }
    else if (rule == FOLLOW_HLOCKED) {
        lock();
    }
    else {
        clampTop = false; // the look-ahead camera stays put
    }

    if (clampTop)
        y = Max64(y, (int64)curYBoundary1 + CAMERA_TRACK_Y);
    // The look-ahead camera also takes a camera one line short of the bottom limit onto it.
    int32 bottomSlack = rule == FOLLOW_LAG ? 137 : 135;
    if (y >= (int64)curYBoundary2 - bottomSlack)
        y = (int64)curYBoundary2 - 136;
    currentCamera->ypos = (int32)y;

    yScrollOffset = (int32)(ScreenTopFor(y, entity->lookPosY, CAMERA_TRACK_Y, rule == FOLLOW_LAG ? 241 : 239) + cameraShakeY);
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::v4::SetPlayerScreenPosition(Entity *target)
{
    EaseAllBoundaries(EntityEasing(target, false));
    int64 px   = EntityX(target);
    int64 x    = currentCamera->xpos;
    int64 diff = px - x;
    x += x < px ? Clamp64(diff - 8, 0, 16) : Clamp64(diff + 8, -16, 0);
    currentCamera->xpos = (int32)KeepCentreInside(x);
    PlaceFromCentreColumn();
    FollowEntityVertically(target, FOLLOW_PLAIN);
    DecayCameraShake();
}

void Legacy::v4::SetPlayerScreenPositionTovelStyle(Entity *target)
{
    EaseAllBoundaries(EntityEasing(target, false));
    LookAhead(&target->lookPosX, &cameraShift, target->gravity != 0, target->direction != 0, target->speed, true);
    int64 x             = EntityX(target) - target->lookPosX;
    currentCamera->xpos = (int32)x;
    int64 left          = Min64(Max64(x - SCREEN_CENTERX, curXBoundary1), (int64)curXBoundary2 - SCREEN_XSIZE);
    xScrollOffset       = (int32)(left + cameraShakeX);
    FollowEntityVertically(target, FOLLOW_LAG);
    DecayCameraShake();
}

void Legacy::v4::SetPlayerHLockedScreenPosition(Entity *target)
{
    EaseAllBoundaries(EntityEasing(target, true));
    PlaceFromCentreColumn();
    FollowEntityVertically(target, FOLLOW_HLOCKED);
    DecayCameraShake();
}

void Legacy::v4::SetPlayerScreenPositionFixed(Entity *target)
{
    EaseAllBoundaries(EntityEasing(target, false));
    currentCamera->xpos = (int32)KeepCentreInside(EntityX(target));
    PlaceFromCentreColumn();

    // The target sits on the screen's middle line.
    int64 y = TargetLine(target);
    if ((int64)curYBoundary1 + 119 >= y)
        y = (int64)curYBoundary1 + 120;
    if (y >= (int64)curYBoundary2 - 119)
        y = (int64)curYBoundary2 - 120;
    currentCamera->ypos = (int32)y;
    yScrollOffset       = (int32)(ScreenTopFor(y, target->lookPosY, 120, 239) + cameraShakeY);
    DecayCameraShake();
}

void Legacy::v4::SetPlayerScreenPositionStatic(Entity *target)
{
    xScrollOffset = (int32)((int64)currentCamera->xpos - SCREEN_CENTERX);
    yScrollOffset = (int32)ScreenTopFor(currentCamera->ypos, target->lookPosY, CAMERA_TRACK_Y, 239);
}

void Legacy::v4::SetPlayerLockedScreenPosition(Entity *target)
{
    // The bottom boundary moves a line per update whatever the target's speed.
    BoundaryEasing easing = EntityEasing(target, false);
    easing.yvelocity      = 0;
    EaseAllBoundaries(easing);
    DecayCameraShake();
}

void Legacy::v4::HandleCameras()
{
    // Screens past the two cameras get no camera work.
    uint32 screen = (uint32)sceneInfo.currentScreenID;
    if (screen >= LEGACY_CAMERA_COUNT)
        return;
    currentCamera = &cameras[screen];
    uint32 target = (uint32)currentCamera->target;
    if (target > LEGACY_CAMERA_NO_TARGET)
        return;
    Entity *entity = &objectEntityList[target];

    if (currentCamera->enabled != 1) {
        SetPlayerLockedScreenPosition(entity);
        return;
    }
    switch (currentCamera->style) {
        case CAMERASTYLE_FOLLOW: SetPlayerScreenPosition(entity); break;
        case CAMERASTYLE_EXTENDED:
        case CAMERASTYLE_EXTENDED_OFFSET_L:
        case CAMERASTYLE_EXTENDED_OFFSET_R: SetPlayerScreenPositionTovelStyle(entity); break;
        case CAMERASTYLE_HLOCKED: SetPlayerHLockedScreenPosition(entity); break;
        case CAMERASTYLE_FIXED: SetPlayerScreenPositionFixed(entity); break;
        case CAMERASTYLE_STATIC: SetPlayerScreenPositionStatic(entity); break;
        default: break;
    }
}
