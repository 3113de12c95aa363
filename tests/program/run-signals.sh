#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP in the real program on the demo game folder: each ends it through the
# shut-down.
#   run-signals.sh ZELK PRESS_KEYS GAME_DIR WORK_DIR
# Each run changes a setting on the developer menu's audio page (the stream switch), starts the next
# scene so that the log shows the keys were taken, and then sends the signal. The program
# must log the signal, exit with status 0 and have written the changed setting to Settings.ini: first
# SIGTERM turns the streams off, then SIGINT (Ctrl+C in a terminal) turns them on again, then SIGHUP
# (the terminal closed) off. A SIGHUP the program was started with ignored stays ignored.
set -uo pipefail
# Job control: a job started in the background keeps SIGINT as a terminal's foreground program has it
# (without it the shell starts background jobs with SIGINT ignored).
set -m
zelk=$(realpath "$1") press=$(realpath "$2") game=$(realpath "$3") work=$(realpath -m "$4")
skip=77

zelk_pid=
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/display.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/press.sh"

rm -rf "$work" && mkdir -p "$work/game" || exit 1
cp -r "$game/Data" "$game/libGame.so" "$work/game/" || exit 1
cd "$work/game" || exit 1

# run_once SIGNAL NUMBER STREAMS: the run that ends with SIGNAL (its NUMBER as logged) and must leave
# streamsEnabled=STREAMS in Settings.ini.
run_once() {
  local name=$1 number=$2 streams=$3
  rm -f log.txt
  SDL_AUDIODRIVER=dummy "$zelk" > "$work/stdout-$name.txt" 2>&1 &
  zelk_pid=$!

  # Skip the intro and, once the log shows it skipped, open the menu; Options, Audio Settings, the
  # stream switch; then F2, the developer key that starts the next scene: its log line shows that
  # the keys before it were taken.
  wait_for_log 'Loaded file ./Data/Video/Intro.ogv' || exit 1
  keys Return
  wait_for_log 'Demo: intro skipped' || exit 1
  keys Escape frames=30 Down Down Down Return frames=18 Down Return frames=18 Right frames=18 F2
  wait_for_log 'Loading Scene "Demo - Level" with filter 1' || exit 1

  kill "-$name" "$zelk_pid"
  local deadline=$((SECONDS + 30))
  while kill -0 "$zelk_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "FAIL: $name did not end the program"; exit 1; }
    sleep 0.05
  done
  wait "$zelk_pid"
  local status=$?
  zelk_pid=
  [ $status -eq 0 ] || { echo "FAIL: after $name zelk exited with status $status"; failed=1; }
  grep -qxF "Signal $number received: shutting down" log.txt || { echo "FAIL: $name was not logged"; cat log.txt; failed=1; }
  grep -qxF "streamsEnabled=$streams" Settings.ini \
    || { echo "FAIL: after $name Settings.ini does not hold streamsEnabled=$streams"; cat Settings.ini; failed=1; }
}

# The program started with SIGHUP ignored (as nohup starts it): a SIGHUP and then a SIGTERM, sent
# together, end it through the SIGTERM alone. A SIGHUP taken would be logged, or would make the
# SIGTERM behind it end the program at once.
run_ignored_hup() {
  rm -f log.txt
  (trap '' HUP; SDL_AUDIODRIVER=dummy exec "$zelk") > "$work/stdout-ignored.txt" 2>&1 &
  zelk_pid=$!
  wait_for_log 'Loaded file ./Data/Video/Intro.ogv' || exit 1
  kill -HUP "$zelk_pid"; kill -TERM "$zelk_pid"
  local deadline=$((SECONDS + 30))
  while kill -0 "$zelk_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "FAIL: SIGTERM did not end the program"; exit 1; }
    sleep 0.05
  done
  wait "$zelk_pid"
  local status=$?
  zelk_pid=
  [ $status -eq 0 ] || { echo "FAIL: with SIGHUP ignored, zelk exited with status $status"; failed=1; }
  grep -qxF "Signal 15 received: shutting down" log.txt || { echo "FAIL: SIGTERM was not logged"; cat log.txt; failed=1; }
  grep -qF "Signal 1 received" log.txt && { echo "FAIL: a SIGHUP ignored at start was taken"; failed=1; }
}

failed=0
run_once TERM 15 n
run_once INT 2 y
# A shell that was itself started with SIGHUP ignored cannot give the program anything else.
if (( ($(awk '/^SigIgn:/ { print "0x" $2 }' /proc/$$/status) & 1) == 0 )); then
  run_once HUP 1 n
  run_ignored_hup
else
  echo "SIGHUP is ignored here, so the SIGHUP runs are left out"
fi
exit $failed
