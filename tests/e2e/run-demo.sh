#!/usr/bin/env bash
# Runs the real program on the demo game folder in a window and checks what it showed.
#   run-demo.sh ZELK GAME_DIR EXPECTED_PNG WORK_DIR FRAMES [OPTION...]
# Options: "mods" brings the game's mods folder along with every mod of mods/modconfig.ini enabled,
# and the log must show the sample mod loaded and its files served; "first=N" runs the game once to
# frame N in the same folder before the checked run (the record it saves shows on the title);
# "intro" plays the intro video (ZELK_DEMO_INTRO_FRAME) and the marker comes at its FRAMESth frame,
# while the video holds its title; any other word is a route (below).
# The game logic plays itself (ZELK_DEMO_FRAMES): it skips the intro video, then Enter on the title,
# running right, two jumps into a low ceiling and up a slope to a wall in the level (from frame 40
# on), and past frame 240 a jump over the wall into a floating coin, which unlocks an achievement. ROUTE "mesh" presses Tab on the title instead, which leads to the 3D scene (ZELK_DEMO_ROUTE).
# At the frame asked for it holds still and, once that picture is on screen, leaves
# "demo-frame-reached" in the folder; the window is captured then and compared with the expected
# picture, allowing a few pixels of difference for the presentation filter. The picture stays until
# the test writes "demo-frame-taken" beside it, which ends the run; the program must exit with status
# 0. The log must hold the start-up lines and no error.
# Set ZELK_E2E_UPDATE=1 to write the capture as the new expected picture.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
zelk=$(realpath "$1") game=$(realpath "$2") expected=$(realpath -m "$3") work=$(realpath -m "$4")
frames=$5
withMods= route= first_frames= intro=
for option in "${@:6}"; do
  case $option in
    mods) withMods=mods ;;
    intro) intro=intro ;;
    first=*) first_frames=${option#first=} ;;
    *) route=$option ;;
  esac
done
skip=77

for tool in import compare xwininfo; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $skip; }
done

. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
. "$(dirname "${BASH_SOURCE[0]}")/capture.sh"

# Waits (at most a minute) for the held picture's marker; fails when the program ends first.
wait_for_marker() {
  local deadline=$((SECONDS + 60))
  until [ -f demo-frame-reached ]; do
    if ! kill -0 "$zelk_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "FAIL: the game did not reach frame $1"; cat log.txt 2>/dev/null; return 1
    fi
    sleep 0.05
  done
}

# Lets the held picture go and waits (at most a minute) for the program to end; fails unless it
# exits with status 0.
release() {
  touch demo-frame-taken
  local deadline=$((SECONDS + 60))
  while kill -0 "$zelk_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "FAIL: the run did not end once its picture was taken"; return 1; }
    sleep 0.05
  done
  wait "$zelk_pid"
  local status=$?
  zelk_pid=
  rm -f demo-frame-reached demo-frame-taken
  [ $status -eq 0 ] || { echo "FAIL: zelk exited with status $status"; return 1; }
}

# A fresh copy of the game folder, so that the log and the settings file start empty.
rm -rf "$work" && mkdir -p "$work/game" || exit 1
cp -r "$game/Data" "$game/libGame.so" "$work/game/" || exit 1
if [ "$withMods" = mods ]; then
  cp -r "$game/mods" "$work/game/" || exit 1
  sed -i 's/=n$/=y/' "$work/game/mods/modconfig.ini" || exit 1
fi
cd "$work/game" || exit 1

if [ -n "$first_frames" ]; then
  SDL_AUDIODRIVER=dummy ZELK_DEMO_FRAMES=$first_frames "$zelk" > "$work/first-stdout.txt" 2>&1 &
  zelk_pid=$!
  wait_for_marker "$first_frames" || exit 1
  release || { echo "FAIL: the first run did not end well"; cat log.txt; exit 1; }
  [ -f DemoRecords.bin ] || { echo "FAIL: the first run left no DemoRecords.bin"; cat log.txt; exit 1; }
  mv log.txt "$work/first-log.txt"
fi

if [ -n "$intro" ]; then
  SDL_AUDIODRIVER=dummy ZELK_DEMO_INTRO_FRAME=$frames "$zelk" > "$work/stdout.txt" 2>&1 &
else
  SDL_AUDIODRIVER=dummy ZELK_DEMO_FRAMES=$frames ZELK_DEMO_ROUTE=$route "$zelk" > "$work/stdout.txt" 2>&1 &
fi
zelk_pid=$!
wait_for_marker "$frames" || exit 1
failed=0
capture_held "Zelk Demo" "$work/capture.png" "$expected" "$work/difference.png" || failed=1
release || exit 1

lines=('Loaded file ./Data/Game/GameConfig.bin' 'Loading Scene "Demo - Title" with filter 1'
       'Loaded file ./Data/Stages/Title/Scene1.bin' 'Loaded file ./Data/Sprites/Demo/Font.gif' 'Loaded file ./Data/Music/Loop.ogg'
       'Loaded file ./Data/Video/Intro.ogv')
if [ "$withMods" = mods ]; then
  lines+=('[MOD] Loaded mod SampleMod! Active: Y' 'Loaded file ./mods/SampleMod/Data/Sprites/Demo/Coin.gif'
          'Loaded file ./mods/SampleMod/Data/SoundFX/Demo/Coin.wav')
fi
if [ "$withMods" = mods ]; then
  # The sample mod's logic linked and read its reach from its modSettings.ini.
  lines+=('SampleMod: coin magnet with a reach of 64 pixels')
fi
if [ "$route" = mesh ]; then
  lines+=('Loading Scene "Demo - Mesh" with filter 1' 'Loaded file ./Data/Stages/Mesh/Scene1.bin' 'Loaded file ./Data/Meshes/Demo/Cube.mdl')
elif [ -z "$intro" ] && [ "$frames" -gt 40 ]; then
  lines+=('Loading Scene "Demo - Level" with filter 1' 'Loaded file ./Data/Stages/Level/Scene1.bin')
fi
if [ -n "$first_frames" ]; then
  lines+=('Attempting to load user file: ./DemoRecords.bin')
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
"$here/check-first-run-log.sh" log.txt || failed=1
exit $failed
