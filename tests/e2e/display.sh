# Sourced by the end-to-end scripts: a display for the program under test. Without DISPLAY a virtual
# X server is started on a free number and stopped on exit, with the program ($zelk_pid) when it is
# still running. Exits with $skip when there is neither a display nor Xvfb.
xvfb_pid=
cleanup() { [ -n "${zelk_pid:-}" ] && kill "$zelk_pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: no display and no Xvfb"; exit $skip; }
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  deadline=$((SECONDS + 30))
  until xwininfo -root >/dev/null 2>&1 || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
fi
