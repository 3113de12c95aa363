// The legacy cameras: the camera records and boundaries, the shake, and the boundary easing and
// look-ahead lag both generations' cameras use.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageCamerasLocal.hpp"

#include <cstring>

using namespace Zelk;

// Holds the cameras' shared state and works out, one update at a time, how the shake dies away,
// how the boundaries move toward their goals and how far the view leads its target. The new
// boundaries are the goals and the current ones are what has been reached so far. The easing takes
// the scroll offsets as the screen's top left corner and does not write them, so they must hold
// the current position before it runs. The look-ahead keeps no state here: the caller holds lag
// and step between updates.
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

void Legacy::InitCameras()
{
    // The clear has to come first, since it would wipe the non-zero defaults set in the loop.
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

// The sign flips on each call and the size drops by one on the way back from negative, so a shake
// of 3 runs 3, -3, 2, -2, 1, -1, 0 and then rests.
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
// The boundary easing and the look-ahead lag

void Legacy::EaseVerticalBoundaries(const BoundaryEasing &easing)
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
        // At the screen's top edge or below it, the boundary rises one line per update; once it is
        // above the edge, the jump to the goal happens off screen.
        curYBoundary1 = curYBoundary1 < top ? newYBoundary1 : curYBoundary1 - 1;
    }

    int64 bottom = top + LEGACY_SCREEN_YSIZE;
    if (newYBoundary2 < curYBoundary2) {
        // With the screen bottom at 700, a boundary at 1000 and a goal of 600, the first update
        // snaps to 700 and later ones take one line each. A goal of 800 would be approached from
        // 1000 in single lines.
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
            // The shift keeps whole pixels: at a fall speed of 0x28000 (2.5) the boundary drops 1
            // + 2 = 3 lines. The 64-bit sum cannot overflow before it is held to the goal.
            int64 moved = (int64)curYBoundary2 + 1 + (easing.yvelocity > 0 ? easing.yvelocity >> 16 : 0);
            curYBoundary2 = (int32)Min64(moved, newYBoundary2);
        }
    }
}

void Legacy::EaseHorizontalBoundaries(const BoundaryEasing &easing)
{
    int64 left  = xScrollOffset;
    // The shift rounds down, so -1.5 pixels becomes -2 and 1.5 becomes 1: at those speeds the left
    // boundary moves out by 3 pixels and the right one by 2.
    int32 speed = easing.xvelocity >> 16;
    if (newXBoundary1 > curXBoundary1) {
        // With a goal of 500 and the screen's left edge at 320, the boundary stops at 320 and
        // follows the edge on later updates until it reaches 500.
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

namespace Zelk::Legacy
{
namespace
{

void StepCameraLag(int32 *lag, int32 step)
{
    switch (step) {
        case CAMERALAG_CENTRE:
            // Steps of two land on zero from an even lag; an odd one would swing between 1 and -1.
            if (*lag < 0)
                *lag += 2;
            else if (*lag > 0)
                *lag -= 2;
            break;
        case CAMERALAG_DOWN:
            // For an even lag the last step down is from -62 to -64, where this test fails.
            if (*lag >= -(CAMERA_LAG_MAX - 1))
                *lag -= 2;
            break;
        case CAMERALAG_UP:
            if (*lag < CAMERA_LAG_MAX)
                *lag += 2;
            break;
    }
}

} // namespace
} // namespace Zelk::Legacy

// On the ground the step follows the facing, the speed and the style (2 always looks right, 3 left);
// in the air the last step goes on (with negativeStepsCentre, a negative one as the centre step).
void Legacy::CameraLookAhead(int32 *lag, int32 *step, bool airborne, bool facingLeft, int32 speed, bool negativeStepsCentre)
{
    if (!airborne) {
        int32 style = currentCamera->style;
        if (facingLeft)
            *step = (style == CAMERASTYLE_EXTENDED_OFFSET_R || speed < -CAMERA_FAST_SPEED) ? CAMERALAG_UP : CAMERALAG_CENTRE;
        else
            *step = (style == CAMERASTYLE_EXTENDED_OFFSET_L || speed > CAMERA_FAST_SPEED) ? CAMERALAG_DOWN : CAMERALAG_CENTRE;
    }
    // The swap affects this update's lag alone: *step keeps its negative value, which without the
    // flag matches no case and leaves the lag where it is.
    StepCameraLag(lag, negativeStepsCentre && *step < 0 ? CAMERALAG_CENTRE : *step);
}
