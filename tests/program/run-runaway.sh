#!/usr/bin/env bash
# The real program on a v4 game whose scripts, after a calm start, never end (an endless ClearScreen
# loop in a draw event, an endless counting loop in the update of two movers): it must go on
# completing frames, each spending no more script work than the frame's share, and close at once when
# its window is asked to.
#   run-runaway.sh ZELK CLOSE_TOOL GAME_DIR WORK_DIR
# Everything is counted, nothing timed, so the verdict is the same on a fast and on a slow or busy
# machine (and in a sanitizer build): the banner's update, which runs first in every frame, logs every
# 30th frame with the movers' count of their loops. Ten such lines must come, one per 30 frames; between
# two of them the count must have grown, by at most what 30 frames' shares allow (an increment costs
# at least one unit of the share); the engine's line on frames that spent their share must show that
# every frame of its period did (its second line, the first whose period is all runaway frames); each
# runaway event is logged once. Then the window gets a close request and, once the request is on the
# X server, the program must end before the banner has logged two more lines, that is within 60
# frames. The waits only stop a hung run.
set -uo pipefail
zelk=$(realpath "$1") close=$(realpath "$2") game=$(realpath "$3") work=$(realpath -m "$4")
skip=77
# The frame's share of script work, in units (the engine's LEGACY_FRAME_SCRIPT_UNITS).
share=$((1 << 19))

zelk_pid=
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/display.sh"
. "$(dirname "${BASH_SOURCE[0]}")/frames.sh"

start_game "$game" "$work"
frame_line='^Runaway game at frame [0-9]+, the movers counted [0-9]+$'
wait_for '^Runaway game running$' 1 || exit 1
wait_for "$frame_line" 10 || exit 1
wait_for "$report" 2 || exit 1

failed=0
# Frame and count of each of the banner's lines: 90, 120, ... one per 30 frames, and the count grown
# by at least one and at most 30 shares between two of them.
grep -E "$frame_line" log.txt | sed -E 's/.* frame ([0-9]+), the movers counted ([0-9]+)/\1 \2/' | head -10 > "$work/frames.txt"
awk -v share=$share '
  NR == 1 && $1 != 90 { print "FAIL: the first frame line is at frame " $1 ", not 90"; bad = 1 }
  NR > 1 {
    if ($1 != frame + 30) { print "FAIL: frame " $1 " follows frame " frame ", not 30 frames on"; bad = 1 }
    if ($2 <= count) { print "FAIL: the movers counted nothing from frame " frame " to " $1; bad = 1 }
    if ($2 - count > 30 * share) { print "FAIL: the movers counted " $2 - count " in the 30 frames to " $1 ", past 30 shares of " share; bad = 1 }
  }
  { frame = $1; count = $2 }
  END { exit bad }' "$work/frames.txt" || failed=1
every_frame_spent || failed=1
each_share_end_once 'type 1 \(Banner\) ended at code position [0-9]+ in its draw event' 'type 2 \(Mover\) ended at code position [0-9]+ in its update event' || failed=1

# Counted once the request is on the X server: frames run while the tool starts do not count.
"$close" "V4 Test Game" || { echo "FAIL: could not ask the window to close"; exit 1; }
before=$(grep -cE "$frame_line" log.txt)
wait_for_end "the close request"
after=$(grep -cE "$frame_line" log.txt)
[ $((after - before)) -le 1 ] || { echo "FAIL: the program ran $((after - before)) more 30-frame lines after the close request"; failed=1; }
[ $status -eq 0 ] || { echo "FAIL: zelk exited with status $status"; failed=1; }
exit $failed
