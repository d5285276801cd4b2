#!/usr/bin/env bash
# A serial number handed to a drive is never handed out again, whatever ends
# the station: the counter is on disk before the serials reach the drives.
# Codes off, the counter stepped per drive, two drives in their loader:
#   1. AutoExecuteQuit, each drive's sector writes slowed so its format takes
#      a while: once both drives are formatting (their downloads, which
#      write each drive's serial, are over), SIGKILL. The settings file's
#      counter is already past both serials, and the drives hold what the
#      killed round wrote: their firmware with those serials;
#   2. AutoExecuteQuit again, nothing slowed: both drives are produced with
#      the next two serials, none of the first round's.
#
# usage: killed_round_serials_test.sh BIN WORKDIR   (BIN: fablane, qxrack and the images)
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/station/round_workdir.sh"
round_workdir "$ROOT" "$W"
HANG=${QX_HAND_TIMEOUT:-250}
STATION=$W/station

# Pre-format, the download and the format: the serial goes into the
# firmware at the download, the format comes after it.
station_folder "$STATION" --bin "$BIN" --serial QXKSER000001 \
  EnSataTest=0 EnFlashTest=0 EnDramTest=0 EnRWTest=0 EnCheckTables=0
two_drive_rack "$BIN" "$W/rack" QXLOADER01 QXLOADER02
for drive in "$BRIDGE" "$OWN_USB"; do
  "$BIN/qxrack" break "$W/rack" "$drive" latency opcode=0x2a ms=100 > "$W/break.out" 2>&1 ||
    fail "break: $(cat "$W/break.out")"
done

counter() { tr -d '\r' < "$STATION/QXMPTOOL.ini" | sed -n 's/^SerialNum=//p'; }
log_rows() { cat "$STATION"/log/2*.txt 2>/dev/null | awk -F'\t' 'NR > 1 && NF > 3'; }
# The serial column of the day's production log, sorted.
logged_serials() {
  cat "$STATION"/log/2*.txt 2>/dev/null | awk -F'\t' '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    NR == 1 { for (i = 1; i <= NF; i++) if (trim($i) == "SerialNumber") col = i; next }
    NF > 3 && col { print $col }' | sort | tr '\n' ' '
}

# Round 1: killed once both drives format.
(cd "$STATION" && QX_SIM_RACK=../rack QX_TRACE_STDERR=1 exec ./fablane AutoExecuteQuit) \
  > "$W/killed.out" 2> "$W/killed.err" &
pid=$!
await "round 1" "$pid" "$W/killed.err" traced "$W/killed.err" '^Formatting drive' 2
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ -z "$(log_rows)" ] || fail "round 1 ended before the kill: $(log_rows)"
echo "round 1: killed while both drives format"

[ "$(counter)" = QXKSER000003 ] ||
  fail "the killed round's serials QXKSER000001 and QXKSER000002 can be handed out again: the settings file's counter is '$(counter)'"
echo "round 1: the counter on disk is past its serials ($(counter))"

# What the killed round wrote stays on the drives: each in its firmware,
# carrying the serial the round gave it.
for pair in "$BRIDGE=QXKSER000001" "$OWN_USB=QXKSER000002"; do
  drive=${pair%%=*} serial=${pair#*=}
  held=$("$BIN/qxrack" show "$W/rack" "$drive") || fail "show: $held"
  [ "$held" = "state=firmware serial=$serial" ] ||
    fail "the drive lost what the killed round wrote to it (it should be in its firmware with $serial): $held"
done
echo "round 1: the drives kept what the killed round wrote: their firmware with its serials"

# Round 2: nothing slowed; each drive gets a new serial.
for drive in "$BRIDGE" "$OWN_USB"; do "$BIN/qxrack" mend "$W/rack" "$drive" > /dev/null || fail "mend"; done
(cd "$STATION" && QX_SIM_RACK=../rack timeout "$HANG" ./fablane AutoExecuteQuit) > "$W/next.out" 2> "$W/next.err" ||
  fail "round 2: exit $?: $(cat "$W/next.err")"
[ "$(logged_serials)" = "QXKSER000003 QXKSER000004 " ] ||
  fail "round 2 logged the serials '$(logged_serials)', not the next two: $(log_rows)"
[ "$(counter)" = QXKSER000005 ] || fail "round 2 left the counter at '$(counter)'"
echo "round 2: serials $(logged_serials)- none of the killed round's"

echo "killed round serials: never handed out twice, and the drives kept them"
