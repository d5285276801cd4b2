#!/usr/bin/env bash
# A station ended by SIGKILL (a crash, a power cut) after a round loses no
# count and repeats no row number. Two drives, one station folder, three
# rounds on the built program:
#   1. AutoExecute with a display (the window then waits for the operator):
#      once the round's window capture is written (it follows the rows and
#      the redraw that counts them), SIGKILL; the counters' file holds 2 / 2;
#   2. the same after the restart: rows 3 and 4, the file 4 / 4;
#   3. AutoExecuteQuit, ending by itself: rows 5 and 6, the file 6 / 6.
# The day's production log then numbers its rows 1 to 6, once each.
#
# usage: killed_station_rounds_test.sh BIN WORKDIR   (BIN: fablane, qxrack and the images)
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/station/round_workdir.sh"
round_workdir "$ROOT" "$W"
HANG=${QX_HAND_TIMEOUT:-250}
STATION=$W/station

# The flash module test alone: a short round that still logs and counts
# every drive.
bash "$ROOT/scripts/station_folder.sh" "$STATION" --bin "$BIN" --serial QXKILL000001 \
  EnSataTest=0 EnFlashTest=0 EnDramTest=0 EnPreFormat=0 EnDownload=0 EnRWTest=0 EnCheckTables=0 EnFormat=0 \
  > "$W/folder.out" 2>&1 || fail "station folder: $(cat "$W/folder.out")"
{
  "$BIN/qxrack" create "$W/rack" &&
  "$BIN/qxrack" add "$W/rack" '\\?\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' \
    state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 serial=QXKILL000001 &&
  "$BIN/qxrack" add "$W/rack" '\\?\usbstor#disk&ven_qx&prod_ssd#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' \
    frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 serial=QXKILL000002
} > "$W/rack.out" 2>&1 || fail "the rack: $(cat "$W/rack.out")"

counters() { cat "$STATION/log/QXSSD.log" 2>/dev/null | tr -d '\r' | tr '\n' ' '; }
captures() { find "$STATION/log" -maxdepth 1 -name 'Image_*.jpg' 2>/dev/null | wc -l; }
want_counters() {   # round, finished, passed
  local want="[TestRecord] TotalTestCount=$2 NumberOfPass=$3 "
  [ "$(counters)" = "$want" ] || fail "round $1: the counters' file holds '$(counters)', not '$want'"
  echo "round $1: counters $3 / $2 on disk"
}

killed_round() {   # name
  local before pid waited=0
  before=$(captures)
  (cd "$STATION" && QX_SIM_RACK=../rack QT_QPA_PLATFORM=vnc:port=0 exec ./fablane AutoExecute CaptureAppImage) \
    > "$W/$1.out" 2> "$W/$1.err" &
  pid=$!
  # Waits on the capture, the round's last write; the limit only catches a hang.
  while [ "$(captures)" -le "$before" ]; do
    kill -0 "$pid" 2>/dev/null || fail "round $1: the station ended by itself: $(cat "$W/$1.err")"
    [ $waited -lt $((HANG * 10)) ] || { kill -KILL "$pid"; fail "round $1: no capture after $HANG s"; }
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  echo "round $1: killed after its round"
}

killed_round first
want_counters first 2 2
killed_round second
want_counters second 4 4
(cd "$STATION" && QX_SIM_RACK=../rack timeout "$HANG" ./fablane AutoExecuteQuit) > "$W/last.out" 2> "$W/last.err" ||
  fail "round last: exit $?: $(cat "$W/last.err")"
want_counters last 6 6

shopt -s nullglob
LOGS=("$STATION"/log/2*.txt)
[ ${#LOGS[@]} -eq 1 ] || fail "expected one production log, found ${#LOGS[@]}"
numbers=$(awk -F'\t' 'NR > 1 && NF > 3 { print $1 }' "${LOGS[0]}" | tr '\n' ' ')
[ "$numbers" = "000001 000002 000003 000004 000005 000006 " ] ||
  fail "the rows are numbered '$numbers': $(cat "${LOGS[0]}")"
echo "killed station rounds: rows $numbers, each once"
