#!/usr/bin/env bash
# A station ended by SIGKILL (a crash, a power cut) after a round loses no
# count, and no ending repeats a row number: drives a stopped round logs
# but does not count never give their numbers to later rows. Two drives,
# one station folder, four rounds on the built program:
#   1. AutoExecute with a display (the window then waits for the operator):
#      once the round's window capture is written (it follows the rows and
#      the redraw that counts them), SIGKILL; the counters' file holds 2 / 2
#      and the last row number 2;
#   2. the same after the restart: rows 3 and 4, the file 4 / 4;
#   3. AutoExecuteQuit with both drives hanging in their round: SIGTERM
#      stops it as STOP does, both drives are logged as stopped (rows 5 and
#      6) and not counted: the file 4 / 4, the last row number 6;
#   4. AutoExecuteQuit, ending by itself: rows 7 and 8, the file 6 / 6.
# The day's production log then numbers its rows 1 to 8, once each.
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
station_folder "$STATION" --bin "$BIN" --serial QXKILL000001 \
  EnSataTest=0 EnFlashTest=0 EnDramTest=0 EnPreFormat=0 EnDownload=0 EnRWTest=0 EnCheckTables=0 EnFormat=0
two_drive_rack "$BIN" "$W/rack" QXKILL000001 QXKILL000002

counters() { cat "$STATION/log/QXSSD.log" 2>/dev/null | tr -d '\r' | tr '\n' ' '; }
captures() { find "$STATION/log" -maxdepth 1 -name 'Image_*.jpg' 2>/dev/null | wc -l; }
want_counters() {   # round, finished, passed, last row number
  local want="[TestRecord] LastRowNumber=$4 TotalTestCount=$2 NumberOfPass=$3 "
  [ "$(counters)" = "$want" ] || fail "round $1: the counters' file holds '$(counters)', not '$want'"
  echo "round $1: counters $3 / $2 and the last row $4 on disk"
}

more_captures() { [ "$(captures)" -gt "$1" ]; }

killed_round() {   # name
  local before pid
  before=$(captures)
  (cd "$STATION" && QX_SIM_RACK=../rack QT_QPA_PLATFORM=vnc:port=0 exec ./fablane AutoExecute CaptureAppImage) \
    > "$W/$1.out" 2> "$W/$1.err" &
  pid=$!
  # Waits on the capture, the round's last write.
  await "round $1" "$pid" "$W/$1.err" more_captures "$before"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  echo "round $1: killed after its round"
}

killed_round first
want_counters first 2 2 2
killed_round second
want_counters second 4 4 4

# Both drives answer every request slowly, so their round (with the SATA
# test's many requests) is still on when the signal comes.
sed -i 's/^EnSataTest=0/EnSataTest=1/' "$STATION/QXMPTOOL.ini"
for drive in "$BRIDGE" "$OWN_USB"; do
  "$BIN/qxrack" break "$W/rack" "$drive" latency ms=300 > "$W/break.out" 2>&1 ||
    fail "break: $(cat "$W/break.out")"
done
(cd "$STATION" && QX_SIM_RACK=../rack QX_TRACE_STDERR=1 exec ./fablane AutoExecuteQuit) \
  > "$W/stopped.out" 2> "$W/stopped.err" &
pid=$!
# The round's own device match (after the start-up scan's) starts it.
await "round stopped" "$pid" "$W/stopped.err" traced "$W/stopped.err" 'SATA PATH|USB PATH' 4
kill -TERM "$pid"
wait "$pid"
status=$?
[ $status -eq 143 ] || fail "round stopped: exit $status, not 143: $(tail -20 "$W/stopped.err")"
stopped_rows=$(cat "$STATION"/log/2*.txt | grep -c $'\tC00\t')
[ "$stopped_rows" -eq 2 ] || fail "round stopped: $stopped_rows rows of stopped drives, not 2: $(cat "$STATION"/log/2*.txt)"
echo "round stopped: both drives logged as stopped"
want_counters stopped 4 4 6

for drive in "$BRIDGE" "$OWN_USB"; do "$BIN/qxrack" mend "$W/rack" "$drive" > /dev/null || fail "mend"; done
(cd "$STATION" && QX_SIM_RACK=../rack timeout "$HANG" ./fablane AutoExecuteQuit) > "$W/last.out" 2> "$W/last.err" ||
  fail "round last: exit $?: $(cat "$W/last.err")"
want_counters last 6 6 8

shopt -s nullglob
LOGS=("$STATION"/log/2*.txt)
[ ${#LOGS[@]} -eq 1 ] || fail "expected one production log, found ${#LOGS[@]}"
numbers=$(awk -F'\t' 'NR > 1 && NF > 3 { print $1 }' "${LOGS[0]}" | tr '\n' ' ')
[ "$numbers" = "000001 000002 000003 000004 000005 000006 000007 000008 " ] ||
  fail "the rows are numbered '$numbers': $(cat "${LOGS[0]}")"
echo "killed station rounds: rows $numbers, each once"
