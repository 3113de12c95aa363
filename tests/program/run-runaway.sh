#!/usr/bin/env bash
# The real program on a v4 game whose scripts, after a calm start, never end (an endless ClearScreen
# loop in a draw event, an endless counting loop in the update of two movers): it must keep the frame
# rate it had while calm and close at once when its window is asked to.
#   run-runaway.sh ZELK CLOSE_TOOL GAME_DIR WORK_DIR [RATE]
# RATE "unchecked" (a sanitizer build, whose every frame is many times slower) reports the frame rate
# without holding it to 60 a second; everything else is checked alike.
# The test times the 300 calm frames between two lines of the log: on an idle machine they come 60
# a second, on a busy one as fast as the machine lets any game run. The engine logs, once per five
# seconds of its own clock, how many of the frames it ran spent their share of script work; the
# frames of its second such line (the first whose five seconds all ran away) over its seconds must
# be within 10% of the calm rate (or of 60 a second, when the calm frames came faster), and at most
# 66 a second. A frame that spends its share costs more processor time than a calm one, so a machine
# too busy to give the game that time slows it below the calm rate: then the processor time the
# game took over those seconds is held instead, and each of their frames must have cost less than
# 90% of a frame period (the game keeps its rate wherever it has a processor). Then the window gets
# a close request and the program must end within two seconds.
set -uo pipefail
zelk=$(realpath "$1") close=$(realpath "$2") game=$(realpath "$3") work=$(realpath -m "$4") rate_check=${5:-checked}
skip=77

zelk_pid=
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/display.sh"

rm -rf "$work" && mkdir -p "$work/game" || exit 1
cp -r "$game/Data" "$work/game/" || exit 1
cd "$work/game" || exit 1

SDL_AUDIODRIVER=dummy "$zelk" > "$work/stdout.txt" 2>&1 &
zelk_pid=$!

# Waits (at most 60 seconds) for a line matching the pattern.
wait_for() {
  for _ in $(seq 1 1200); do
    grep -qE "$1" log.txt 2>/dev/null && return 0
    kill -0 "$zelk_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "FAIL: log.txt never showed: $1"; cat log.txt 2>/dev/null; return 1
}
wait_for '^Runaway game calm at frame 60$' || exit 1
calm_start=$(date +%s.%N)
wait_for '^Runaway game calm at frame 360$' || exit 1
calm=$(awk -v a="$calm_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", 300 / (b - a) }')
wait_for '^Runaway game running$' || exit 1
report='^Scripts spent their frame.s share of work in [0-9]+ of [0-9]+ frames over [0-9.]+ seconds$'
# The processor time (user and system, in clock ticks) the game has taken so far.
processor_ticks() { awk '{ print $14 + $15 }' "/proc/$zelk_pid/stat" 2>/dev/null; }
ticks_first= ticks_second=
for _ in $(seq 1 1200); do
  count=$(grep -cE "$report" log.txt)
  [ -z "$ticks_first" ] && [ "$count" -ge 1 ] && ticks_first=$(processor_ticks)
  [ "$count" -ge 2 ] && { ticks_second=$(processor_ticks); break; }
  kill -0 "$zelk_pid" 2>/dev/null || break
  sleep 0.05
done
line=$(grep -E "$report" log.txt | sed -n 2p)
[ -n "$line" ] || { echo "FAIL: log.txt never showed two lines on frames that spent their share"; cat log.txt; exit 1; }
read -r spent frames seconds < <(echo "$line" | sed -E 's/.* in ([0-9]+) of ([0-9]+) frames over ([0-9.]+) seconds/\1 \2 \3/')
failed=0
echo "$line (calm: $calm frames a second)"
if [ "$rate_check" != unchecked ]; then
  awk -v f="$frames" -v s="$seconds" -v c="$calm" 'BEGIN { rate = f / s; if (c > 60) c = 60; exit !(rate >= 0.9 * c && rate <= 66) }'
  kept=$?
  if [ $kept -ne 0 ] && [ -n "$ticks_first" ] && [ -n "$ticks_second" ]; then
    cost=$(awk -v t=$((ticks_second - ticks_first)) -v hz="$(getconf CLK_TCK)" -v f="$frames" 'BEGIN { printf "%.1f", 1000 * t / hz / f }')
    echo "The game ran slower than calm; each of those frames took $cost ms of processor time"
    awk -v f="$frames" -v s="$seconds" -v ms="$cost" 'BEGIN { exit !(f / s <= 66 && ms < 0.9 * 1000 / 60) }' && kept=0
  fi
  [ $kept -eq 0 ] || { echo "FAIL: $frames frames in $seconds seconds is not within 10% of the calm $calm frames a second"; failed=1; }
fi
[ "$spent" -gt 0 ] || { echo "FAIL: no frame spent its share"; failed=1; }
for event in 'type 1 \(Banner\) ended at code position [0-9]+ in its draw event' 'type 2 \(Mover\) ended at code position [0-9]+ in its update event'; do
  count=$(grep -cE "$event: the frame's share of script work ran out" log.txt)
  [ "$count" -eq 1 ] || { echo "FAIL: $count lines for: $event"; failed=1; }
done

"$close" "V4 Test Game" || { echo "FAIL: could not ask the window to close"; exit 1; }
for _ in $(seq 1 40); do kill -0 "$zelk_pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$zelk_pid" 2>/dev/null; then
  echo "FAIL: the program did not end within two seconds of the close request"; exit 1
fi
wait "$zelk_pid"
status=$?
zelk_pid=
[ $status -eq 0 ] || { echo "FAIL: zelk exited with status $status"; failed=1; }
exit $failed
