# Sourced by the end-to-end scripts: captures of a picture that the program under test ($zelk_pid)
# holds on screen until the test lets it go.

# Prints the id of the window named TITLE, or named TITLE and more after a space.
find_window() {
  xwininfo -root -tree | awk -v t="\"$1" 'index($0, t "\"") || index($0, t " ") { print $1; exit }'
}

# capture_held TITLE PNG EXPECTED_PNG DIFFERENCE_PNG [AREA]
# Captures the window named TITLE into PNG and compares it with EXPECTED_PNG (over AREA, as
# compare-capture.sh takes it). The program shows the picture until the test lets it go, so only a
# capture taken before the held frame reached the window can differ: such a capture is taken again,
# until one matches, the program ends, or 30 seconds have passed. With ZELK_E2E_UPDATE=1 the first
# capture becomes the new expected picture.
capture_held() {
  local title=$1 png=$2 expected=$3 difference=$4 area=${5:-}
  local deadline=$((SECONDS + 30)) window verdict
  while :; do
    window=$(find_window "$title")
    if [ -z "$window" ]; then
      verdict="FAIL: no window titled \"$title\""
    elif ! import -window "$window" "$png" 2>/dev/null; then
      verdict="FAIL: could not capture the window titled \"$title\""
    elif verdict=$("$(dirname "${BASH_SOURCE[0]}")/compare-capture.sh" "$png" "$expected" "$difference" $area); then
      echo "$verdict"
      return 0
    fi
    if ! kill -0 "$zelk_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "$verdict"
      return 1
    fi
  done
}
