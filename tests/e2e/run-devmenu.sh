#!/usr/bin/env bash
# The developer menu in the real program on the demo game folder, driven by real key presses.
#   run-devmenu.sh ZELK PRESS_KEYS GAME_DIR EXPECTED_PNG WORK_DIR
# Enter skips the intro (the log shows it); Escape on the title opens the menu, which stays until a
# key is typed: its main page is captured and compared with the expected picture over the menu's own
# area (the boxes and the storage bars; the game's moving sky around them is left out); Down, Down,
# Enter reach the category page, Enter the scene page, Down and Enter start the level, and the log
# must show it loading. Escape opens the menu again and Up, Enter on "Exit" ends the program, which
# must exit with status 0.
# Set ZELK_E2E_UPDATE=1 to write the capture as the new expected picture.
set -uo pipefail
zelk=$(realpath "$1") press=$(realpath "$2") game=$(realpath "$3") expected=$(realpath -m "$4") work=$(realpath -m "$5")
skip=77

for tool in import compare convert xwininfo; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $skip; }
done

zelk_pid=
. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
. "$(dirname "${BASH_SOURCE[0]}")/press.sh"
. "$(dirname "${BASH_SOURCE[0]}")/capture.sh"

# A fresh copy of the game folder: no settings file, so developer features are on (no data pack).
rm -rf "$work" && mkdir -p "$work/game" || exit 1
cp -r "$game/Data" "$game/libGame.so" "$work/game/" || exit 1
cd "$work/game" || exit 1

SDL_AUDIODRIVER=dummy "$zelk" > "$work/stdout.txt" 2>&1 &
zelk_pid=$!

wait_for_log 'Loaded file ./Data/Video/Intro.ogv' || exit 1
keys Return
wait_for_log 'Demo: intro skipped' || exit 1
keys Escape

# The menu's area: the title and body boxes and the storage bars, 256 x 188 from (84, 36).
failed=0
capture_held "Zelk Demo" "$work/capture.png" "$expected" "$work/difference.png" 256x188+84+36 || failed=1

# Stage Select, the first category, the second scene.
keys Down Down Return frames=18 Return frames=18 Down Return
wait_for_log 'Loading Scene "Demo - Level" with filter 1' || failed=1

# Exit from the main page ends the program.
keys Escape frames=18 Up Return
deadline=$((SECONDS + 30))
while kill -0 "$zelk_pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || { echo "FAIL: Exit on the developer menu did not end the program"; exit 1; }
  sleep 0.05
done
wait "$zelk_pid"
status=$?
zelk_pid=
[ $status -eq 0 ] || { echo "FAIL: zelk exited with status $status"; failed=1; }

if grep -i 'error' log.txt; then
  echo "FAIL: log.txt holds error lines"; failed=1
fi
exit $failed
