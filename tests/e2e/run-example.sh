#!/usr/bin/env bash
# The example game, built the way a newcomer builds it: the engine of BUILD_DIR installed into a
# prefix, the example configured and built out of tree against that prefix alone, then run in a
# window. Without input its hero stands still for good, so once its scene has loaded the window is
# captured and compared with the expected picture (a capture from before the first frame reached
# the window is taken again), and the log must show the scene and its files loaded.
#   run-example.sh BUILD_DIR EXAMPLE_DIR EXPECTED_PNG WORK_DIR
# Set ZELK_E2E_UPDATE=1 to write the capture as the new expected picture.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "$1") example=$(realpath "$2") expected=$(realpath -m "$3") work=$(realpath -m "$4")
skip=77
for tool in import compare xwininfo; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $skip; }
done

zelk_pid=
. "$here/display.sh"
. "$here/capture.sh"

rm -rf "$work" && mkdir -p "$work" || exit 1
cmake --install "$build" --prefix "$work/prefix" > "$work/install.txt" 2>&1 || { echo "FAIL: install"; cat "$work/install.txt"; exit 1; }
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S "$example" -B "$work/build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release \
  > "$work/configure.txt" 2>&1 || { echo "FAIL: the example does not configure"; cat "$work/configure.txt"; exit 1; }
cmake --build "$work/build" > "$work/compile.txt" 2>&1 || { echo "FAIL: the example does not build"; cat "$work/compile.txt"; exit 1; }

cd "$work/build/game" || exit 1
SDL_AUDIODRIVER=dummy "$work/prefix/bin/zelk" > "$work/stdout.txt" 2>&1 &
zelk_pid=$!
deadline=$((SECONDS + 60))
until grep -qxF 'Loaded file ./Data/Sprites/Tiny/Hero.gif' log.txt 2>/dev/null; do
  if ! kill -0 "$zelk_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
    echo "FAIL: the hero's sprite sheet was not loaded"; cat log.txt 2>/dev/null; exit 1
  fi
  sleep 0.05
done
failed=0
capture_held "Tiny Game" "$work/capture.png" "$expected" "$work/difference.png" || { cat log.txt; failed=1; }
kill "$zelk_pid" 2>/dev/null
wait "$zelk_pid" 2>/dev/null
zelk_pid=
for line in 'Loading Scene "Main - Field" with filter 1' 'Loaded file ./Data/Stages/Field/Scene1.bin' \
            'Loaded file ./Data/Sprites/Tiny/Hero.bin' 'Loaded file ./Data/SoundFX/Tiny/Step.wav'; do
  grep -qxF "$line" log.txt || { echo "FAIL: log.txt lacks: $line"; failed=1; }
done
if grep -i 'error\|Object class' log.txt; then
  echo "FAIL: log.txt holds error lines"; failed=1
fi
exit $failed
