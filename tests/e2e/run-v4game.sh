#!/usr/bin/env bash
# Runs the real program on the v4 test game folder in a window and checks what it showed.
#   run-v4game.sh ZELK GAME_DIR EXPECTED_PNG WORK_DIR
# The scripts move their objects for 90 frames, then hold still for good and, once that picture is
# on screen, log "V4 test scene at rest"; the window is captured then and compared with the expected
# picture. The log must show the stage loaded and both scripts read, and no error.
# Set ZELK_E2E_UPDATE=1 to write the capture as the new expected picture.
set -uo pipefail
zelk=$(realpath "$1") game=$(realpath "$2") expected=$(realpath -m "$3") work=$(realpath -m "$4")
skip=77

for tool in import compare xwininfo; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $skip; }
done

. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
. "$(dirname "${BASH_SOURCE[0]}")/capture.sh"

# A fresh copy of the game folder, so that the log and the settings file start empty.
rm -rf "$work" && mkdir -p "$work/game" || exit 1
cp -r "$game/Data" "$work/game/" || exit 1
cd "$work/game" || exit 1

SDL_AUDIODRIVER=dummy "$zelk" > "$work/stdout.txt" 2>&1 &
zelk_pid=$!
deadline=$((SECONDS + 60))
until grep -qxF 'V4 test scene at rest' log.txt 2>/dev/null; do
  if ! kill -0 "$zelk_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
    echo "FAIL: the scene did not come to rest"; cat log.txt 2>/dev/null; exit 1
  fi
  sleep 0.05
done

failed=0
capture_held "V4 Test Game" "$work/capture.png" "$expected" "$work/difference.png" || failed=1
kill "$zelk_pid" 2>/dev/null
wait "$zelk_pid" 2>/dev/null
zelk_pid=
for line in 'Loading Scene Presentation - Meadow' 'Loaded file ./Data/Game/GameConfig.bin' \
            'Loaded file ./Data/Stages/Meadow/Act1.bin' 'Loaded file ./Data/Scripts/V4Test/Banner.txt' \
            'Loaded file ./Data/Scripts/V4Test/Mover.txt' 'Loaded file ./Data/Sprites/V4Test/Movers.gif'; do
  grep -qxF "$line" log.txt || { echo "FAIL: log.txt lacks: $line"; failed=1; }
done
if grep -i 'error' log.txt; then
  echo "FAIL: log.txt holds error lines"; failed=1
fi
exit $failed
