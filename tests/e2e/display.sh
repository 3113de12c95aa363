# Sourced by the end-to-end scripts: a display of the test's own for the program under test. A
# virtual X server is started on a number it picks itself, so that tests running side by side each
# have their own windows, focus and typed keys, and it is stopped on exit, with the program
# ($zelk_pid) when it is still running. Without Xvfb the display the test was given (DISPLAY) is
# used; with neither the script exits with $skip.
xvfb_pid=
cleanup() { [ -n "${zelk_pid:-}" ] && kill "$zelk_pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; }
trap cleanup EXIT
if command -v Xvfb >/dev/null 2>&1; then
  # The server writes its display number down the pipe once it takes connections; the read ends
  # then, when the server dies (the pipe closes) or after 30 seconds.
  exec {xvfb_out}< <(exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>&1 >/dev/null 2>&1)
  xvfb_pid=$!
  number=
  read -r -t 30 -u "$xvfb_out" number || true
  exec {xvfb_out}<&-
  [ -n "$number" ] || { echo "FAIL: the virtual X server did not start"; exit 1; }
  export DISPLAY=":$number"
elif [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no display and no Xvfb"; exit $skip
fi
