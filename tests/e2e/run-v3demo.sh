#!/usr/bin/env bash
# Runs the real program on one form of the bundled v3 demo in a window and checks what it showed.
#   run-v3demo.sh ZELK PRESS_KEYS GAME_DIR text|pack EXPECTED_DIR WORK_DIR
# The demo's scripts hold the stage still when a picture is complete, until a button is pressed, and
# log a line through the engine callback once it is on screen: "NOTIFY: DebugPrint() -> 1, ..." on
# the title, "NOTIFY: DebugPrint() -> 2, ..." in the attract run of the stage, with both players on
# screen. The window is captured at each and compared with EXPECTED_DIR/expected-v3demo-title.png
# and -stage.png, the same pictures for both forms; Enter then lets the title go. The log must show
# the game's scripts read (as text, or as the bytecode file of the pack), both stages loaded, and no
# error.
# Set ZELK_E2E_UPDATE=1 to write the captures as the new expected pictures.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
zelk=$(realpath "$1") press=$2 game=$(realpath "$3") form=$4 expected=$(realpath -m "$5") work=$(realpath -m "$6")
skip=77

for tool in import compare xwininfo; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $skip; }
done
[ -x "$press" ] || { echo "SKIP: no key typing tool (the X test extension library is missing)"; exit $skip; }

zelk_pid=
. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
. "$(dirname "${BASH_SOURCE[0]}")/press.sh"
. "$(dirname "${BASH_SOURCE[0]}")/capture.sh"
press_title="Zelk V3 Demo"

# A fresh copy of the game, so that the log and the settings file start empty.
rm -rf "$work" && mkdir -p "$work/game" || exit 1
if [ "$form" = pack ]; then
  cp "$game/Data.zelk" "$work/game/" || exit 1
else
  cp -r "$game/Data" "$work/game/" || exit 1
fi
cd "$work/game" || exit 1

SDL_AUDIODRIVER=dummy "$zelk" > "$work/stdout.txt" 2>&1 &
zelk_pid=$!

failed=0
# Waits (at most a minute) for the line that starts with $1, then captures the held picture as $2.
capture() {
  local deadline=$((SECONDS + 60))
  until grep -q "^$1" log.txt 2>/dev/null; do
    if ! kill -0 "$zelk_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "FAIL: no log line \"$1\""; cat log.txt 2>/dev/null; return 1
    fi
    sleep 0.05
  done
  capture_held "Zelk V3 Demo" "$work/$2.png" "$expected/expected-v3demo-$2.png" "$work/$2-difference.png" || failed=1
}

capture "NOTIFY: DebugPrint() -> 1, " title && keys Return && capture "NOTIFY: DebugPrint() -> 2, " stage || failed=1
kill "$zelk_pid" 2>/dev/null
wait "$zelk_pid" 2>/dev/null
zelk_pid=

lines=('Loading Scene Presentation - Title' 'Loading Scene Regular - Meadow')
if [ "$form" = pack ]; then
  lines+=('Loaded file ./Data.zelk' 'Loaded data file Data/Stages/Meadow/Act1.bin'
          'Loaded data file Data/Scripts/Bytecode/GlobalCode.bin')
  if grep -F 'Data/Scripts/V3Demo/' log.txt; then
    echo "FAIL: the pack form read script text"; failed=1
  fi
else
  lines+=('Loaded file ./Data/Stages/Meadow/Act1.bin')
  for script in TitleCard Director Player Coin Platform; do lines+=("Loaded file ./Data/Scripts/V3Demo/$script.txt"); done
fi
for line in "${lines[@]}"; do
  grep -qxF "$line" log.txt || { echo "FAIL: log.txt lacks: $line"; failed=1; }
done
if grep -i 'error' log.txt; then
  echo "FAIL: log.txt holds error lines"; failed=1
fi
"$here/check-first-run-log.sh" log.txt || failed=1
[ $failed = 0 ] || { echo "--- log.txt"; cat log.txt; }
exit $failed
