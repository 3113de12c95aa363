# Sourced by the program runs that count frames in a game's log: starting the real program on a game
# folder's copy, waiting for lines of its log.txt, and waiting for it to end. Needs $zelk set by the
# script and sets $zelk_pid (which display.sh stops on exit); the waits only stop a hung run.

# Copies GAME's Data folder into WORK/game, goes there and starts the program on it.
start_game() {
  local game=$1 work=$2
  rm -rf "$work" && mkdir -p "$work/game" || exit 1
  cp -r "$game/Data" "$work/game/" || exit 1
  cd "$work/game" || exit 1
  SDL_AUDIODRIVER=dummy "$zelk" > "$work/stdout.txt" 2>&1 &
  zelk_pid=$!
}

# Waits, at most two minutes, until at least COUNT lines of log.txt match the pattern; fails when the
# program ends first, or as soon as the command in $wait_check (when set) fails.
wait_for() {
  local pattern=$1 count=$2 deadline=$((SECONDS + 120)) found
  while found=$(grep -cE "$pattern" log.txt 2>/dev/null); [ "${found:-0}" -lt "$count" ]; do
    if [ -n "${wait_check:-}" ] && ! $wait_check; then
      return 1
    fi
    if ! kill -0 "$zelk_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "FAIL: log.txt never showed $count lines matching: $pattern"; cat log.txt 2>/dev/null; return 1
    fi
    sleep 0.05
  done
}

# Waits, at most a minute, for the program to end, after WHAT (named in the failure); sets $status to
# its exit status.
wait_for_end() {
  local what=$1 deadline=$((SECONDS + 60))
  while kill -0 "$zelk_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "FAIL: the program did not end after $what"; exit 1; }
    sleep 0.05
  done
  wait "$zelk_pid"
  status=$?
  zelk_pid=
}

# The engine's line on frames that spent their share of script work.
report='^Scripts spent their frame.s share of work in [0-9]+ of [0-9]+ frames over [0-9.]+ seconds$'

# Fails (returns 1) unless the second such line, the first whose whole period the game ran in the
# state it checks, counts every frame of its period; prints the line.
every_frame_spent() {
  local line spent frames
  line=$(grep -E "$report" log.txt | sed -n 2p)
  echo "$line"
  read -r spent frames < <(echo "$line" | sed -E 's/.* in ([0-9]+) of ([0-9]+) frames.*/\1 \2/')
  [ "${frames:-0}" -gt 0 ] && [ "$spent" -eq "$frames" ] || { echo "FAIL: not every frame spent its share: $line"; return 1; }
}

# Fails (returns 1) unless each event pattern, of the engine's lines on an event ended by the frame's
# share, comes exactly once.
each_share_end_once() {
  local event count bad=0
  for event in "$@"; do
    count=$(grep -cE "$event: the frame's share of script work ran out" log.txt)
    [ "$count" -eq 1 ] || { echo "FAIL: $count lines for: $event"; bad=1; }
  done
  return $bad
}
