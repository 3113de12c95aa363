#!/usr/bin/env bash
# Checks a first run's log (LOG_FILE) for lines about files that a game may lack and about empty joystick slots.
#   check-first-run-log.sh LOG_FILE
# Settings.ini, static-variable files, bytecode of a game whose scripts are text and a mod's copy
# probed before the game's own are expected to be absent, so none of them may show as "not found",
# "cannot open" or "Failed to find file". The data pack and the gamepad database are reported missing
# by the data-file layer on purpose; those two lines are let through. Joystick slots that hold
# nothing are not named.
log=$1
failed=0
if grep -E 'not found|cannot open|Failed to find file' "$log" \
     | grep -vxF -e 'File not found: ./Data.zelk' -e 'File not found: ./gamecontrollerdb.txt'; then
  echo "FAIL: the log reports optional files as missing"; failed=1
fi
if grep -F "'(null)'" "$log"; then
  echo "FAIL: the log names empty joystick slots"; failed=1
fi
exit $failed
