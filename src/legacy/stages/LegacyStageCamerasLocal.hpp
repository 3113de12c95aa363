#pragma once
// What the cameras of both generations share: the track line, the boundary easing, the look-ahead
// lag and the window and range helpers. Included by the camera files of legacy/ and its generations
// only.

#include "core/Types.hpp"
#include "legacy/stages/LegacyStage.hpp"

namespace Zelk
{
namespace Legacy
{

#define CAMERA_TRACK_Y (104) // the line the followed target sits on
#define CAMERA_LAG_MAX (64)
#define CAMERA_FAST_SPEED (390594) // about 5.96 pixels per update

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

// The look-ahead steps of the look-ahead styles: the lag moves 2 per update toward zero, down or up
// within -64 to 64; other steps leave it.
enum CameraLagSteps {
    CAMERALAG_CENTRE = 0,
    CAMERALAG_DOWN   = 1, // looking ahead to the right
    CAMERALAG_UP     = 2, // looking ahead to the left
};

// Moves the current boundaries toward the new ones, as far as the easing allows this update.
void EaseVerticalBoundaries(const BoundaryEasing &easing);
void EaseHorizontalBoundaries(const BoundaryEasing &easing);
// On the ground the step follows the facing, the speed and the style (2 always looks right, 3 left);
// in the air the last step goes on (with negativeStepsCentre, a negative one as the centre step).
void CameraLookAhead(int32 *lag, int32 *step, bool airborne, bool facingLeft, int32 speed, bool negativeStepsCentre);

} // namespace Legacy
} // namespace Zelk
