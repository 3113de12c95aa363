#!/usr/bin/env bash
# Runs the real program on one form of the bundled v4 demo and checks what it showed.
#   run-v4demo.sh ZELK PRESS_KEYS GAME_DIR FORM EXPECTED_PREFIX WORK_DIR
# FORM is "text" (GAME_DIR holds a Data folder, scripts as text) or "pack" (GAME_DIR holds Data.zelk,
# whose scripts are one bytecode file). The demo's title holds still and logs "V4 demo title held";
# once the window has been captured, Tab (Select) starts the attract run (the player over the slopes,
# a crawler and the loop), which holds still and logs "V4 demo run held". The window is captured at
# each and compared with EXPECTED_PREFIX-title.png and EXPECTED_PREFIX-run.png, the same pictures for
# both forms. The log must show both stages loaded, the scripts read as text or the bytecode file read
# (by FORM), and no error.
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
press_title="Zelk V4 Demo"

# A fresh copy of the game, so that the log and the settings file start empty.
rm -rf "$work" && mkdir -p "$work/game" || exit 1
case $form in
  text) cp -r "$game/Data" "$work/game/" || exit 1 ;;
  pack) cp "$game/Data.zelk" "$work/game/" || exit 1 ;;
  *) echo "FAIL: unknown form $form"; exit 1 ;;
esac
cd "$work/game" || exit 1

SDL_AUDIODRIVER=dummy "$zelk" > "$work/stdout.txt" 2>&1 &
zelk_pid=$!

failed=0
wait_for_log 'V4 demo title held' || exit 1
capture_held "Zelk V4 Demo" "$work/title.png" "$expected-title.png" "$work/title-difference.png" || failed=1
keys Tab
wait_for_log 'V4 demo run held' || exit 1
capture_held "Zelk V4 Demo" "$work/run.png" "$expected-run.png" "$work/run-difference.png" || failed=1
kill "$zelk_pid" 2>/dev/null
wait "$zelk_pid" 2>/dev/null
zelk_pid=

lines=('Loaded file ./Data/Game/GameConfig.bin' 'Loading Scene Presentation - Title' 'Loading Scene Regular - Windy Ridge'
       'Loaded file ./Data/Stages/Ridge/Act1.bin' 'Loaded file ./Data/Sprites/Demo/Player.gif' 'Loaded file ./Data/Music/Demo/Breeze.ogg')
scripts=(Director Title Player Coin Crawler LoopGate Hud)
if [ "$form" = pack ]; then
  lines=("${lines[@]/#Loaded file .\//Loaded data file }" 'Loaded data file Bytecode/GlobalCode.bin')
  if grep -F 'Data/Scripts/' log.txt; then
    echo "FAIL: the pack's game read script text"; failed=1
  fi
else
  for script in "${scripts[@]}"; do lines+=("Loaded file ./Data/Scripts/Demo/$script.txt"); done
  if grep -F 'Bytecode/GlobalCode.bin' log.txt | grep -v 'not found'; then
    echo "FAIL: the text game read bytecode"; failed=1
  fi
fi
for line in "${lines[@]}"; do
  grep -qxF "$line" log.txt || { echo "FAIL: log.txt lacks: $line"; failed=1; }
done
if grep -i 'error' log.txt; then
  echo "FAIL: log.txt holds error lines"; failed=1
fi
"$here/check-first-run-log.sh" log.txt || failed=1
exit $failed
