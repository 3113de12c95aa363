#!/usr/bin/env bash
# Runs the real program on the demo game folder in a window and checks what it showed.
#   run-demo.sh ZELK GAME_DIR EXPECTED_PNG WORK_DIR FRAMES
# The game logic plays itself (ZELK_DEMO_FRAMES): Enter on the title, then running right, two jumps
# into a low ceiling and up a slope to a wall in the level (from frame 40 on), and past frame 240 a
# jump over the wall into a floating coin, which unlocks an achievement. At the frame asked for
# it holds still and leaves "demo-frame-reached" in the folder; the window is captured then and
# compared with the expected picture, allowing a few pixels of difference for the presentation filter.
# The log must hold the start-up lines and no error.
# Set ZELK_E2E_UPDATE=1 to write the capture as the new expected picture.
set -uo pipefail
zelk=$(realpath "$1") game=$(realpath "$2") expected=$(realpath -m "$3") work=$(realpath -m "$4")
frames=$5
skip=77

for tool in import compare xwininfo; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $skip; }
done

xvfb_pid=
cleanup() { [ -n "${zelk_pid:-}" ] && kill "$zelk_pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: no display and no Xvfb"; exit $skip; }
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 1 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
fi

# A fresh copy of the game folder, so that the log and the settings file start empty.
rm -rf "$work" && mkdir -p "$work/game" || exit 1
cp -r "$game/Data" "$game/libGame.so" "$work/game/" || exit 1
cd "$work/game" || exit 1

SDL_AUDIODRIVER=dummy ZELK_DEMO_FRAMES=$frames "$zelk" > "$work/stdout.txt" 2>&1 &
zelk_pid=$!
for _ in $(seq 1 1200); do
  [ -f demo-frame-reached ] && break
  kill -0 "$zelk_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -f demo-frame-reached ]; then
  echo "FAIL: the game did not reach frame $frames"; cat log.txt 2>/dev/null; exit 1
fi
sleep 0.3 # let the held frame reach the window

window=$(xwininfo -root -tree | awk '/"Zelk Demo[ "]/ { print $1; exit }')
[ -n "$window" ] || { echo "FAIL: no window titled after the game"; xwininfo -root -tree; exit 1; }
import -window "$window" "$work/capture.png" || { echo "FAIL: could not capture the window"; exit 1; }
wait "$zelk_pid"
status=$?
zelk_pid=
[ $status -eq 0 ] || { echo "FAIL: zelk exited with status $status"; exit 1; }

failed=0
if [ "${ZELK_E2E_UPDATE:-0}" = 1 ]; then
  cp "$work/capture.png" "$expected" && echo "wrote $expected"
else
  # Pixels off by more than 12% in any channel; at most 1% of the picture may differ.
  differing=$(compare -metric AE -fuzz 12% "$expected" "$work/capture.png" "$work/difference.png" 2>&1 >/dev/null)
  total=$(( 424 * 240 ))
  if ! [[ "$differing" =~ ^[0-9]+$ ]]; then
    echo "FAIL: the capture cannot be compared with $expected: $differing"; failed=1
  elif [ "$differing" -gt $(( total / 100 )) ]; then
    echo "FAIL: $differing of $total pixels differ from $expected (see $work/difference.png)"; failed=1
  else
    echo "capture matches: $differing pixels differ"
  fi
fi

lines=('Loaded file ./Data/Game/GameConfig.bin' 'Loading Scene "Demo - Title" with filter 1'
       'Loaded file ./Data/Stages/Title/Scene1.bin' 'Loaded file ./Data/Sprites/Demo/Font.gif' 'Loaded file ./Data/Music/Loop.ogg')
if [ "$frames" -gt 40 ]; then
  lines+=('Loading Scene "Demo - Level" with filter 1' 'Loaded file ./Data/Stages/Level/Scene1.bin')
fi
if [ "$frames" -ge 300 ]; then
  lines+=('Unlocked Achievement: (FLOATING_COIN, 0)')
fi
for line in "${lines[@]}"; do
  grep -qxF "$line" log.txt || { echo "FAIL: log.txt lacks: $line"; failed=1; }
done
if grep -i 'error' log.txt; then
  echo "FAIL: log.txt holds error lines"; failed=1
fi
exit $failed
