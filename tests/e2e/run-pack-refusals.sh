#!/usr/bin/env bash
# zelk-pack refuses what it cannot pack with a message on standard error and a non-zero status, and
# leaves an existing pack as it was, with no temporary file beside it.
#   run-pack-refusals.sh ZELK_PACK WORK_DIR
set -uo pipefail
pack=$(realpath "$1") work=$(realpath -m "$2")
rm -rf "$work" && mkdir -p "$work/game/Data/Game" "$work/clash/Data" "$work/empty" "$work/plain/Bytecode" || exit 1
printf 'config' > "$work/game/Data/Game/GameConfig.bin"
# Configurations of the current generation ("CFG" and a zero byte) and of v3 (a second text "Data").
mkdir -p "$work/v5game/Data/Game" "$work/v3game/Data/Game"
printf 'CFG\0rest' > "$work/v5game/Data/Game/GameConfig.bin"
printf '\004Tiny\004Data' > "$work/v3game/Data/Game/GameConfig.bin"
# The engine finds entries in any letter case, so a game folder spelt in lower case is as much a game.
mkdir -p "$work/v3lower/data/game"
printf '\004Tiny\004Data' > "$work/v3lower/data/game/gameconfig.bin"
printf 'a' > "$work/clash/Data/File.bin"
printf 'b' > "$work/clash/Data/FILE.bin"
printf 'code' > "$work/plain/Bytecode/GlobalCode.bin"
printf 'old pack' > "$work/Data.zelk"
failed=0
# Each case: the status it must end with, then the arguments.
check() {
  local status=$1; shift
  "$pack" "$@" > "$work/out.txt" 2> "$work/err.txt"
  local got=$?
  [ $got = "$status" ] || { echo "FAIL: zelk-pack $*: status $got, not $status"; failed=1; }
  [ -s "$work/err.txt" ] || { echo "FAIL: zelk-pack $*: nothing on standard error"; failed=1; }
  [ "$(cat "$work/Data.zelk")" = 'old pack' ] || { echo "FAIL: zelk-pack $*: the old pack was changed"; failed=1; }
  ls "$work" | grep -q 'Data.zelk.' && { echo "FAIL: zelk-pack $*: a temporary file was left"; failed=1; }
}
check 1 "$work/Data.zelk" 4 "$work/missing"                                    # no such folder
check 1 "$work/Data.zelk" 4 "$work/clash"                                      # names equal but for case
check 1 "$work/Data.zelk" 4 "$work/empty"                                      # nothing to pack
check 1 "$work/Data.zelk" 4 "$work/game" --exclude 'Data/*'                    # all excluded
check 1 "$work/Data.zelk" 4 "$work/plain"                                      # no Data/: the engine could not run it
grep -qF "$work/plain holds no Data/ folder" "$work/err.txt" || { echo "FAIL: the refusal does not name the folder"; cat "$work/err.txt"; failed=1; }
check 1 "$work/Data.zelk" 4 "$work/game" "$work/game"                          # one entry twice
check 1 "$work/Data.zelk" 3 "$work/v5game"                                     # the engine would read v5 as v3
grep -qF "GameConfig.bin is a v5 game's configuration, but the pack was asked to be generation 3" "$work/err.txt" \
  || { echo "FAIL: the refusal does not name both generations"; cat "$work/err.txt"; failed=1; }
check 1 "$work/Data.zelk" 4 "$work/v3game"                                     # and v3 as v4
check 1 "$work/Data.zelk" 5 "$work/v3lower"                                    # and v3 as v5, its names in lower case
grep -qF "data/game/gameconfig.bin is a v3 game's configuration, but the pack was asked to be generation 5" "$work/err.txt" \
  || { echo "FAIL: the lower-case configuration was not named"; cat "$work/err.txt"; failed=1; }
check 2 "$work/Data.zelk" 6 "$work/game"                                       # no such generation
check 2 "$work/Data.zelk" 4 "$work/game" --encrypt                             # option without a glob
# A pack that cannot take its name (a folder stands there) fails the same way.
mkdir -p "$work/taken.zelk"
"$pack" "$work/taken.zelk" 4 "$work/game" > /dev/null 2>&1 && { echo "FAIL: a pack was written over a folder"; failed=1; }
ls "$work" | grep -q 'taken.zelk.' && { echo "FAIL: a temporary file was left beside the folder"; failed=1; }
# And the good case names the entry after the game folder's Data/.
"$pack" --list "$work/Data.zelk" 4 "$work/game" > "$work/out.txt" || { echo "FAIL: the good pack was refused"; failed=1; }
grep -qx '  Data/Game/GameConfig.bin  6' "$work/out.txt" || { echo "FAIL: the entry was not listed as Data/Game/GameConfig.bin"; cat "$work/out.txt"; failed=1; }
# A configuration of the generation asked for is packed.
"$pack" "$work/v3.zelk" 3 "$work/v3game" > /dev/null || { echo "FAIL: a v3 game was refused as v3"; failed=1; }
[ $failed = 0 ] && echo "zelk-pack refusals hold"
exit $failed
