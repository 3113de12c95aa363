#!/usr/bin/env bash
# The real program on a v4 game whose movers, after a calm start, call ApplyWindowChanges in a loop
# that never ends, and whose banner changes the window once: the calls that change nothing make no
# window, so the game goes on completing frames as under any loop of opcodes; the one change makes
# one window, which ends no event; and SIGTERM ends the program at once.
#   run-window-loop.sh ZELK GAME_DIR WORK_DIR
# Everything is counted, nothing timed, so the verdict is the same on a fast and on a slow or busy
# machine (and in a sanitizer build). Every window the program makes logs its size ("w: W h: H
# windowed: 1"): the start-up's 424 x 240 and, from frame 75, the change's 848 x 480, and no other.
# The banner's update, which runs first in every frame, goes on past its rebuild (its next line is
# logged) and logs every 30th frame with the movers' count of their calls: ten such lines must come,
# one per 30 frames, the count grown by at least 10 calls a frame between two of them; the engine's
# line on frames that spent their share must show that every frame of its period did; the movers'
# loop ended their update on the frame's share, logged once, and the banner's update never ended. Then
# the program gets SIGTERM and must end before the banner has logged two more lines, that is within
# 60 frames, through the shut-down. The waits only stop a hung run; they fail at once when a window
# the game did not ask for is made.
set -uo pipefail
zelk=$(realpath "$1") game=$(realpath "$2") work=$(realpath -m "$3")
skip=77

zelk_pid=
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/display.sh"
. "$(dirname "${BASH_SOURCE[0]}")/frames.sh"

start_game "$game" "$work"
window_line='^w: [0-9]+ h: [0-9]+ windowed: [0-9]+$'
frame_line='^Window loop game at frame [0-9]+, the movers called [0-9]+$'
# While waiting: no more than the two windows.
two_windows() {
  local windows
  windows=$(grep -cE "$window_line" log.txt 2>/dev/null)
  [ "${windows:-0}" -le 2 ] && return 0
  echo "FAIL: the program made $windows windows, not 2:"; grep -E "$window_line" log.txt | sort | uniq -c; return 1
}
wait_check=two_windows
wait_for '^Window loop game running$' 1 || exit 1
wait_for '^Window loop game rebuilt its window$' 1 || exit 1
wait_for "$frame_line" 10 || exit 1
wait_for "$report" 2 || exit 1

failed=0
windows=$(grep -E "$window_line" log.txt | tr '\n' ' ')
[ "$windows" = "w: 424 h: 240 windowed: 1 w: 848 h: 480 windowed: 1 " ] \
  || { echo "FAIL: the windows made are: $windows"; failed=1; }
# Frame and count of each of the banner's lines: 90, 120, ... one per 30 frames, and at least 10 calls
# a frame between two of them.
grep -E "$frame_line" log.txt | sed -E 's/.* frame ([0-9]+), the movers called ([0-9]+)/\1 \2/' | head -10 > "$work/frames.txt"
awk '
  NR == 1 && $1 != 90 { print "FAIL: the first frame line is at frame " $1 ", not 90"; bad = 1 }
  NR > 1 {
    if ($1 != frame + 30) { print "FAIL: frame " $1 " follows frame " frame ", not 30 frames on"; bad = 1 }
    if ($2 - count < 300) { print "FAIL: the movers called " $2 - count " times from frame " frame " to " $1 ", fewer than 10 a frame"; bad = 1 }
  }
  { frame = $1; count = $2 }
  END { exit bad }' "$work/frames.txt" || failed=1
every_frame_spent || failed=1
each_share_end_once 'type 2 \(Mover\) ended at code position [0-9]+ in its update event' || failed=1
! grep -E 'type 1 \(Banner\) ended at code position' log.txt || { echo "FAIL: the banner's update was ended"; failed=1; }

before=$(grep -cE "$frame_line" log.txt)
kill -TERM "$zelk_pid"
wait_for_end SIGTERM
after=$(grep -cE "$frame_line" log.txt)
[ $((after - before)) -le 1 ] || { echo "FAIL: the program ran $((after - before)) more 30-frame lines after SIGTERM"; failed=1; }
[ $status -eq 0 ] || { echo "FAIL: zelk exited with status $status"; failed=1; }
grep -qxF "Signal 15 received: shutting down" log.txt || { echo "FAIL: SIGTERM was not logged"; failed=1; }
exit $failed
