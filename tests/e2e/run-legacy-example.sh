#!/usr/bin/env bash
# A legacy example game (examples/tiny-v4 or tiny-v3), built the way a newcomer builds it: configured
# and built out of tree against the engine installed in PREFIX alone, which writes its game folder
# (scripts as text) and its data pack (scripts compiled by the installed zelk-script-bytecode and
# packed by the installed zelk-pack). Each form is run in a window: its title holds still and logs
# TITLE_LINE once that picture is on screen, until Enter (typed by PRESS_KEYS) starts the field,
# whose scripts play themselves and hold still for good, logging FIELD_LINE the same way. The window
# is captured at each and compared with EXPECTED_PREFIX-title.png and -field.png, the same pictures
# for both forms; the log must show the scripts read as text or the bytecode read from the pack, and
# no error.
#   run-legacy-example.sh PREFIX PRESS_KEYS EXAMPLE_DIR WINDOW_TITLE BYTECODE_ENTRY TITLE_LINE FIELD_LINE EXPECTED_PREFIX WORK_DIR
# (a log line counts when it starts with TITLE_LINE or FIELD_LINE).
# Set ZELK_E2E_UPDATE=1 to write the captures as the new expected pictures.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
prefix=$(realpath "$1") press=$2 example=$(realpath "$3") title=$4 bytecode=$5 lines=("$6" "$7")
expected=$(realpath -m "$8") work=$(realpath -m "$9")
skip=77
for tool in import compare xwininfo; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $skip; }
done
[ -x "$press" ] || { echo "SKIP: no key typing tool (the X test extension library is missing)"; exit $skip; }
[ -x "$prefix/bin/zelk" ] || { echo "FAIL: no engine installed in $prefix"; exit 1; }
zelk_pid=
. "$here/display.sh"
. "$here/press.sh"
. "$here/capture.sh"
press_title=$title

rm -rf "$work" && mkdir -p "$work" || exit 1
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S "$example" -B "$work/build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  > "$work/configure.txt" 2>&1 || { echo "FAIL: the example does not configure"; cat "$work/configure.txt"; exit 1; }
cmake --build "$work/build" > "$work/compile.txt" 2>&1 || { echo "FAIL: the example does not build"; cat "$work/compile.txt"; exit 1; }
grep -q '^zelk-pack: wrote .*/pack/Data.zelk: [0-9]* entries, [0-9]* bytes$' "$work/compile.txt" ||
  { echo "FAIL: zelk-pack did not say what it packed"; cat "$work/compile.txt"; exit 1; }

failed=0
stop() { [ -n "${zelk_pid:-}" ] && kill "$zelk_pid" 2>/dev/null && wait "$zelk_pid" 2>/dev/null; zelk_pid=; }
# Runs one form in $work/FORM, a fresh copy, and captures the window at each held picture.
run_form() {
  local form=$1 game="$work/$1"
  mkdir -p "$game" || return 1
  if [ "$form" = pack ]; then cp "$work/build/pack/Data.zelk" "$game/"; else cp -r "$work/build/game/Data" "$game/"; fi || return 1
  (cd "$game" && exec env SDL_AUDIODRIVER=dummy "$prefix/bin/zelk" > stdout.txt 2>&1) &
  zelk_pid=$!
  local deadline=$((SECONDS + 60)) shot line
  for shot in title field; do
    [ $shot = title ] && line=${lines[0]} || { keys Return; line=${lines[1]}; }
    until awk -v l="$line" 'index($0, l) == 1 { found = 1 } END { exit !found }' "$game/log.txt" 2>/dev/null; do
      kill -0 "$zelk_pid" 2>/dev/null && [ $SECONDS -lt $deadline ] || { echo "FAIL: $form: no \"$line\" in the log"; cat "$game/log.txt"; return 1; }
      sleep 0.05
    done
    capture_held "$title" "$work/$form-$shot.png" "$expected-$shot.png" "$work/$form-$shot-difference.png" || { echo "($form)"; failed=1; }
  done
  stop

  if [ "$form" = pack ]; then
    grep -qxF "Loaded data file $bytecode" "$game/log.txt" || { echo "FAIL: pack: the bytecode was not read"; failed=1; }
    if grep -F 'Data/Scripts/' "$game/log.txt" | grep -F '.txt'; then echo "FAIL: pack: script text was read"; failed=1; fi
  else
    grep -qF 'Loaded file ./Data/Scripts/Tiny/Player.txt' "$game/log.txt" || { echo "FAIL: folder: the scripts were not read as text"; failed=1; }
  fi
  if grep -i 'error' "$game/log.txt"; then echo "FAIL: $form: log.txt holds error lines"; failed=1; fi
}
run_form folder || failed=1
stop
# The pictures were just written from the folder form: the pack form is compared with those.
if [ "${ZELK_E2E_UPDATE:-0}" = 1 ]; then export ZELK_E2E_UPDATE=0; fi
run_form pack || failed=1
stop
exit $failed
