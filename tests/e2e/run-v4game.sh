#!/usr/bin/env bash
# Runs the real program on the v4 test game folder in a window and checks what it showed.
#   run-v4game.sh ZELK GAME_DIR EXPECTED_PNG WORK_DIR
# The scripts move their objects for 90 frames, then hold still and log "V4 test scene at rest";
# the window is captured then and compared with the expected picture. The log must show the stage
# loaded and both scripts read, and no error.
# Set ZELK_E2E_UPDATE=1 to write the capture as the new expected picture.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
zelk=$(realpath "$1") game=$(realpath "$2") expected=$(realpath -m "$3") work=$(realpath -m "$4")
skip=77

for tool in import compare xwininfo; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $skip; }
done

. "$(dirname "${BASH_SOURCE[0]}")/display.sh"

# A fresh copy of the game folder, so that the log and the settings file start empty.
rm -rf "$work" && mkdir -p "$work/game" || exit 1
cp -r "$game/Data" "$work/game/" || exit 1
cd "$work/game" || exit 1

SDL_AUDIODRIVER=dummy "$zelk" > "$work/stdout.txt" 2>&1 &
zelk_pid=$!
rested=
for _ in $(seq 1 200); do
  grep -qxF 'V4 test scene at rest' log.txt 2>/dev/null && { rested=1; break; }
  kill -0 "$zelk_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$rested" ] || { echo "FAIL: the scene did not come to rest"; cat log.txt 2>/dev/null; exit 1; }
sleep 0.5 # let the held frame reach the window

window=$(xwininfo -root -tree | awk '/"V4 Test Game[ "]/ { print $1; exit }')
[ -n "$window" ] || { echo "FAIL: no window titled after the game"; xwininfo -root -tree; exit 1; }
import -window "$window" "$work/capture.png" || { echo "FAIL: could not capture the window"; exit 1; }
kill "$zelk_pid" 2>/dev/null
wait "$zelk_pid" 2>/dev/null
zelk_pid=

failed=0
"$here/compare-capture.sh" "$work/capture.png" "$expected" "$work/difference.png" || failed=1
for line in 'Loading Scene Presentation - Meadow' 'Loaded file ./Data/Game/GameConfig.bin' \
            'Loaded file ./Data/Stages/Meadow/Act1.bin' 'Loaded file ./Data/Scripts/V4Test/Banner.txt' \
            'Loaded file ./Data/Scripts/V4Test/Mover.txt' 'Loaded file ./Data/Sprites/V4Test/Movers.gif'; do
  grep -qxF "$line" log.txt || { echo "FAIL: log.txt lacks: $line"; failed=1; }
done
if grep -i 'error' log.txt; then
  echo "FAIL: log.txt holds error lines"; failed=1
fi
exit $failed
