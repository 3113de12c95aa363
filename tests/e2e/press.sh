# Sourced by the scripts that type into the real program: waiting for a line of its log.txt (in the
# working folder) and typing keys into its window. Needs $zelk_pid, $press (the key typing tool) and
# $skip set by the script.

# Waits until log.txt holds exactly this line; fails when the program ends first or it never comes.
wait_for_log() {
  for _ in $(seq 1 200); do
    grep -qxF "$1" log.txt 2>/dev/null && return 0
    kill -0 "$zelk_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "FAIL: log.txt never showed: $1"; cat log.txt 2>/dev/null; return 1
}

# Types the keys into the window titled "Zelk Demo"; skips the test when the display has no test
# extension.
keys() {
  "$press" "Zelk Demo" "$@"
  local status=$?
  [ $status -eq $skip ] && { echo "SKIP: the display has no test extension"; exit $skip; }
  [ $status -eq 0 ] || { echo "FAIL: could not type $*"; exit 1; }
}
