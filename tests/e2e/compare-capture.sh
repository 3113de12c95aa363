#!/usr/bin/env bash
# Compares a window capture with its expected picture, or with ZELK_E2E_UPDATE=1 writes the capture
# as the new expected picture. Pixels off by more than 12% in any channel count as differing; at
# most 1% of the picture (424 x 240, or AREA of both) may differ. Exit status 0 when it matches.
#   compare-capture.sh CAPTURE_PNG EXPECTED_PNG DIFFERENCE_PNG [AREA]
# AREA (WIDTHxHEIGHT+X+Y) limits the comparison to that part of both pictures; the update still
# writes the whole capture.
capture=$1 expected=$2 difference=$3 area=${4:-}
if [ "${ZELK_E2E_UPDATE:-0}" = 1 ]; then
  cp "$capture" "$expected" && echo "wrote $expected"
  exit
fi
total=$(( 424 * 240 ))
if [ -n "$area" ]; then
  [[ "$area" =~ ^([0-9]+)x([0-9]+)\+[0-9]+\+[0-9]+$ ]] || { echo "FAIL: $area is not an area"; exit 1; }
  total=$(( BASH_REMATCH[1] * BASH_REMATCH[2] ))
  crop=(-crop "$area" +repage)
  convert "$expected" "${crop[@]}" "$difference.expected.png" && convert "$capture" "${crop[@]}" "$difference.capture.png" \
    || { echo "FAIL: the pictures cannot be cropped to $area"; exit 1; }
  expected=$difference.expected.png capture=$difference.capture.png
fi
differing=$(compare -metric AE -fuzz 12% "$expected" "$capture" "$difference" 2>&1 >/dev/null)
if ! [[ "$differing" =~ ^[0-9]+$ ]]; then
  echo "FAIL: the capture cannot be compared with $2: $differing"; exit 1
elif [ "$differing" -gt $(( total / 100 )) ]; then
  echo "FAIL: $differing of $total pixels differ from $2 (see $difference)"; exit 1
fi
echo "capture matches: $differing pixels differ"
