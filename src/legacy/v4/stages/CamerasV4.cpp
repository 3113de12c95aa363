// The v4 camera: it keeps its own centre (xpos, and ypos 104 lines below the screen top) and follows
// an entity, in the follow, look-ahead, horizontally locked, locked, fixed and static styles.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageCamerasLocal.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"

using namespace Zelk;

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
        v4::state.cameraLockedY = 1;
        y                       = target;
    };

    if (entity->scrollTracking) {
        v4::state.cameraLockedY = 0;
        y                       = g + (g < target ? Clamp64(diff - 32, 0, 16) : Clamp64(diff + 32, -16, 0));
    }
    else if (v4::state.cameraLockedY) {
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
    CameraLookAhead(&target->lookPosX, &state.cameraShift, target->gravity != 0, target->direction != 0, target->speed, true);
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
    Entity *entity = &state.objectEntityList[target];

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
