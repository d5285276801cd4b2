#!/usr/bin/env bash
# SIGTERM ends the station within 5 s whatever a drive does. The station's
# look at its drives runs on the window thread, and a request to a drive
# that never answers waits for its time-out (300 s): a service manager's
# SIGKILL would come first and save nothing. On the built station with its
# window (on Qt's VNC platform, a display nobody watches), a rack whose
# drive hangs:
#   1. the first request of the start-up scan: SIGTERM once the scan waits
#      in it;
#   2. a request of a later refresh (a drive plugged after start-up hangs
#      its first request): SIGTERM once that refresh waits in it.
# Each time the station ends within the promise with 143, through its own
# close (the settings file saved whole, nothing left unsaved), and the next
# station starts on the same folder.
#
# usage: stop_signal_hung_drive_test.sh BIN WORKDIR   (BIN: fablane, qxrack and the images)
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/station/round_workdir.sh"
round_workdir "$ROOT" "$W"
STATION=$W/station
# The promise is 5 s; above this the station did not keep it (the margin is
# for a loaded machine, not for a wait on the drive).
LIMIT_MS=8000

station_folder "$STATION" --bin "$BIN" EnSataTest=0 EnFlashTest=0 EnDramTest=0
grep -q '^TimeOut=' "$STATION/QXMPTOOL.ini" || fail "the station folder has no [Setting] TimeOut"
TIMEOUT_LINE=$(grep '^TimeOut=' "$STATION/QXMPTOOL.ini")

# The bridge drive's first INQUIRY (the first request any look sends it)
# never answers.
hang_first_request() {
  "$BIN/qxrack" break "$1" "$2" hang opcode=0x12 count=1 > "$W/break.out" 2>&1 ||
    fail "break: $(cat "$W/break.out")"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the station with its window on RACK; pid in STATION_PID.
start_station() {
  local rack=$1 name=$2
  (cd "$STATION" && QX_SIM_RACK=$rack QX_TRACE_STDERR=1 QT_QPA_PLATFORM=vnc:port=0 exec ./fablane) \
    > "$W/$name.out" 2> "$W/$name.err" &
  STATION_PID=$!
}

# SIGTERM, then the time the station takes to end and its status; ERR is
# the station's standard error.
#   stop_and_measure NAME ERR
stop_and_measure() {
  local name=$1 err=$2 start end status waited=0
  start=$(now_ms)
  kill -TERM "$STATION_PID"
  # The limit only catches a station that never ends; the promise is
  # checked below on the time measured.
  while kill -0 "$STATION_PID" 2>/dev/null; do
    [ $waited -lt 600 ] || { kill -KILL "$STATION_PID"; fail "$name: still running 60 s after SIGTERM: $(tail -5 "$err")"; }
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$STATION_PID"
  status=$?
  end=$(now_ms)
  ELAPSED_MS=$((end - start))
  [ "$status" = 143 ] || fail "$name: exit $status after SIGTERM, not 143: $(tail -5 "$err")"
  [ "$ELAPSED_MS" -le "$LIMIT_MS" ] ||
    fail "$name: the station took ${ELAPSED_MS} ms to end after SIGTERM (the promise is 5 s): $(tail -5 "$err")"
  if grep -q 'held the station past' "$err"; then
    fail "$name: the station was cut short instead of closing: $(grep 'held the station past' "$err")"
  fi
  grep -q "^$TIMEOUT_LINE" "$STATION/QXMPTOOL.ini" ||
    fail "$name: the settings file is not whole after the stop: $(head -c 300 "$STATION/QXMPTOOL.ini")"
  echo "$name: ended ${ELAPSED_MS} ms after SIGTERM with 143, settings saved"
}

# 1. The start-up scan's first request hangs.
two_drive_rack "$BIN" "$W/rack" QXHANG000001 QXHANG000002
hang_first_request "$W/rack" "$BRIDGE"
start_station ../rack startup
await "start-up scan" "$STATION_PID" "$W/startup.err" traced "$W/startup.err" '^EnumUSBDevice 1' 1
# The scan then sends the bridge's INQUIRY and waits in it.
await "start-up scan" "$STATION_PID" "$W/startup.err" traced "$W/startup.err" 'the request hangs until' 1
stop_and_measure "start-up scan" "$W/startup.err"

# 2. A refresh after start-up: the own-USB drive is plugged once the first
# refresh is over, and its first request hangs.
rm -rf "$W/rack"
two_drive_rack "$BIN" "$W/rack" QXHANG000001 QXHANG000002
"$BIN/qxrack" unplug "$W/rack" "$OWN_USB" > "$W/unplug.out" 2>&1 || fail "unplug: $(cat "$W/unplug.out")"
"$BIN/qxrack" break "$W/rack" "$OWN_USB" hang opcode=0x12 count=1 > "$W/break.out" 2>&1 ||
  fail "break: $(cat "$W/break.out")"
start_station ../rack refresh
await "first refresh" "$STATION_PID" "$W/refresh.err" traced "$W/refresh.err" '^EnumUSBDevice 5' 1
"$BIN/qxrack" plug "$W/rack" "$OWN_USB" > "$W/plug.out" 2>&1 || fail "plug: $(cat "$W/plug.out")"
await "refresh after the plug" "$STATION_PID" "$W/refresh.err" traced "$W/refresh.err" '^EnumUSBDevice 1' 2
await "refresh after the plug" "$STATION_PID" "$W/refresh.err" traced "$W/refresh.err" 'the request hangs until' 1
stop_and_measure "refresh" "$W/refresh.err"

echo "stop signal with a hung drive: the station ends within the promise"
