#!/usr/bin/env bash
# Compares a window capture with its expected picture, or with ZELK_E2E_UPDATE=1 writes the capture
# as the new expected picture. Pixels off by more than 12% in any channel count as differing; at
# most 1% of a 424 x 240 picture may differ. Exit status 0 when it matches.
#   compare-capture.sh CAPTURE_PNG EXPECTED_PNG DIFFERENCE_PNG
capture=$1 expected=$2 difference=$3
if [ "${ZELK_E2E_UPDATE:-0}" = 1 ]; then
  cp "$capture" "$expected" && echo "wrote $expected"
  exit
fi
differing=$(compare -metric AE -fuzz 12% "$expected" "$capture" "$difference" 2>&1 >/dev/null)
total=$(( 424 * 240 ))
if ! [[ "$differing" =~ ^[0-9]+$ ]]; then
  echo "FAIL: the capture cannot be compared with $expected: $differing"; exit 1
elif [ "$differing" -gt $(( total / 100 )) ]; then
  echo "FAIL: $differing of $total pixels differ from $expected (see $difference)"; exit 1
fi
echo "capture matches: $differing pixels differ"
