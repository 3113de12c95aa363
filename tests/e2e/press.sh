# Sourced by the scripts that type into the real program: waiting for a line of its log.txt (in the
# working folder) and typing keys into its window. Needs $zelk_pid, $press (the key typing tool) and
# $skip set by the script; $press_title names the window (by default "Zelk Demo").

# Waits until log.txt holds exactly this line; fails when the program ends first or the line has not
# come within a minute.
wait_for_log() {
  local deadline=$((SECONDS + 60))
  until grep -qxF "$1" log.txt 2>/dev/null; do
    if ! kill -0 "$zelk_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "FAIL: log.txt never showed: $1"; cat log.txt 2>/dev/null; return 1
    fi
    sleep 0.05
  done
}

# Types the keys into the window; skips the test when the display has no test extension.
keys() {
  "$press" "${press_title:-Zelk Demo}" "$@"
  local status=$?
  [ $status -eq $skip ] && { echo "SKIP: the display has no test extension"; exit $skip; }
  [ $status -eq 0 ] || { echo "FAIL: could not type $*"; exit 1; }
}
