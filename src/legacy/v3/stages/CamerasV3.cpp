// The v3 camera: the moves of its scroll window and vertical follow, and its follow, look-ahead,
// horizontally locked and locked styles on the player it targets.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageCamerasLocal.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

using namespace Zelk;

namespace Zelk::Legacy
{
namespace
{

using v3::Player;

// Turns the targeted player's position into the scroll offsets and the player's place on screen,
// once per HandleCameras call. The styles share one path: ease the boundaries, move a window kept
// in v3::state (xScrollA to xScrollB, yScrollA to yScrollB), then derive offset and screen
// position from it. The windows persist between updates, so each style starts from what the last
// one left. Camera shake is added only while placing and decays last.
inline int32 PlayerX(const Player *player) { return player->xpos >> 16; }
inline int32 PlayerY(const Player *player) { return player->ypos >> 16; }

// The v3 camera eases with the player's horizontal speed only.
inline BoundaryEasing PlayerEasing(const Player *player) { return { player->xvelocity, 0, false, false }; }

// The follow style's horizontal window: the player stays within 8 pixels of its centre, and a
// player further than 24 pixels away draws it 16 pixels per update.
void MoveHorizontalWindow(const Player *player)
{
    int32 px  = PlayerX(player);
    int32 a   = v3::state.xScrollA;
    int32 b   = v3::state.xScrollB;
    int32 off = px - (SCREEN_CENTERX + a);
    // A player 30 pixels off centre moves the window 16 and is left 14 off; one 20 off takes the
    // other branch, which moves it 12 and leaves 8.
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
    // Both edges go in by pointer and are stored only afterwards, so the state receives the window
    // as limited by the current boundaries.
    KeepWindowInside(&a, &b, SCREEN_XSIZE, curXBoundary1, curXBoundary2);
    v3::state.xScrollA = a;
    v3::state.xScrollB = b;
}

void PlaceHorizontally(Player *player)
{
    int32 px = PlayerX(player);
    int32 a  = v3::state.xScrollA;
    int32 b  = v3::state.xScrollB;
    int32 s  = cameraShakeX;
    if (px > a + SCREEN_CENTERX) {
        // The centred case below needs a window wider than 2 * SCREEN_CENTERX; with one exactly
        // that wide, the player is placed from the left or the right edge.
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

// Moves the vertical window towards the look line. While tracking, the line may drift inside a
// dead zone; otherwise yScrollMove holds an offset that shrinks from update to update, so the view
// glides back instead of jumping.
void FollowVertically(Player *player, bool tracking)
{
    int32 m   = LookLine(player);
    int32 yA  = v3::state.yScrollA;
    int32 yB  = v3::state.yScrollB;
    int32 off = m - (yA + CAMERA_TRACK_Y);
    int32 d   = off < 0 ? -off : off;

    enum { DEAD_ZONE, MOVE, PLACE } step;
    int32 v = 0;
    if (tracking) {
        // 32 marks that tracking was on, which the first update without tracking looks for.
        v3::state.yScrollMove = 32;
        step                  = d <= 48 ? DEAD_ZONE : MOVE;
    }
    else {
        v            = v3::state.yScrollMove;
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
        // A limited offset skips this step in its first update. The two tests run in sequence: 26
        // goes to 20, 14, 8, 2 and then rests at 2, since 2 - 6 = -4 meets the second test and
        // gets 6 back.
        if (!decayed) {
            if (v > 0)
                v -= 6;
            if (v < 0)
                v += 6;
        }
        v3::state.yScrollMove = v;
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
            // The window stays put while the line is 72 to 136 pixels below its top. At 140 it
            // moves down 4, just enough to bring the line back to 136.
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
    v3::state.yScrollA = yA;
    v3::state.yScrollB = yB;
}

void PlaceVertically(Player *player)
{
    // The look line m chooses the case, but the player is drawn from py, which leaves out lookPos:
    // looking up or down shifts the view, not the player in the world.
    int32 py = PlayerY(player) + currentCamera->adjustY;
    int32 m  = py + player->lookPos;
    int32 yA = v3::state.yScrollA;
    int32 yB = v3::state.yScrollB;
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
    // Takes back the adjustment included in py, so screenYPos ends as the player's own line minus
    // yScrollOffset in all three cases.
    player->screenYPos -= currentCamera->adjustY;
}

// Places the view directly between the horizontal boundaries, without a window of its own. Away
// from them the player is drawn cameraLag pixels right of the centre, or left of it when the lag
// is negative.
void PlaceWithLag(Player *player)
{
    int32 px   = PlayerX(player);
    int32 lag  = v3::state.cameraLag;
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
    // The window is set to the view just placed, so a style that reads xScrollA and xScrollB next
    // carries on from here.
    v3::state.xScrollA = xScrollOffset;
    v3::state.xScrollB = v3::state.xScrollA + SCREEN_XSIZE;
}

} // namespace
} // namespace Zelk::Legacy

// The order matters: boundaries before the windows they limit, each window before its placement,
// and the shake's decay after both placements have used it.
void Legacy::v3::SetPlayerScreenPosition(Player *player)
{
    EaseVerticalBoundaries(PlayerEasing(player));
    EaseHorizontalBoundaries(PlayerEasing(player));
    MoveHorizontalWindow(player);
    PlaceHorizontally(player);
    // Any non-zero trackScroll counts as tracking here, while the other following styles ask for
    // exactly 1.
    FollowVertically(player, player->trackScroll != 0);
    PlaceVertically(player);
    DecayCameraShake();
}

void Legacy::v3::SetPlayerScreenPositionTovelStyle(Player *player)
{
    EaseVerticalBoundaries(PlayerEasing(player));
    EaseHorizontalBoundaries(PlayerEasing(player));
    // Takes the lag by pointer and must run before PlaceWithLag, which reads it. A player without
    // an entity passes a false direction.
    CameraLookAhead(&state.cameraLag, &state.cameraLagStyle, player->gravity != 0, player->entity && player->entity->direction, player->speed, false);
    PlaceWithLag(player);
    FollowVertically(player, player->trackScroll == 1);
    PlaceVertically(player);
    DecayCameraShake();
}

// Leaves xScrollA and xScrollB untouched, so only the vertical window follows the player.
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
    // The unsigned cast makes a negative target a huge number, so it is turned away here too.
    if (target > LEGACY_CAMERA_NO_TARGET || target >= LEGACY_V3_PLAYER_COUNT)
        return;
    Player *player = &state.playerList[target];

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
        // Any other style leaves the scroll offsets, the player's screen position and the shake as
        // they were.
        default: break;
    }
}

