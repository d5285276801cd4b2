#!/usr/bin/env bash
# A whole round on the built programs, as an operator sets it up: a station
# folder, a rack of one drive on the controller's own USB in its loader, and
# that drive broken so that only the program's error-information request
# (vendor sub-opcode 6) fails. The download's last check cannot be read, so
# the drive fails Download: "Fail" in the production log's Down column and
# D00 as its result.
#
# usage: download_check_round_test.sh BIN WORKDIR   (BIN: fablane, qxrack and the images)
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/station/round_workdir.sh"
round_workdir "$ROOT" "$W"

DRIVE='\\?\usbstor#disk&ven_qx&prod_ssd#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
bash "$ROOT/scripts/station_folder.sh" "$W/station" --bin "$BIN" > "$W/folder.out" 2>&1 ||
  fail "station folder: $(cat "$W/folder.out")"
{
  "$BIN/qxrack" create "$W/rack" &&
  "$BIN/qxrack" add "$W/rack" "$DRIVE" frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 \
    capacitySectors=2097152 serial=QXROUND0001 &&
  "$BIN/qxrack" break "$W/rack" "$DRIVE" syscall sub=6 errno=5
} > "$W/rack.out" 2>&1 || fail "the rack: $(cat "$W/rack.out")"

(cd "$W/station" && QX_SIM_RACK=../rack timeout "${QX_HAND_TIMEOUT:-250}" ./fablane AutoExecuteQuit) \
  > "$W/round.out" 2> "$W/round.err" || fail "the round: exit $?: $(cat "$W/round.err")"

shopt -s nullglob
LOGS=("$W"/station/log/2*.txt)
[ ${#LOGS[@]} -eq 1 ] || fail "expected one production log in $W/station/log, found ${#LOGS[@]}"
# The column of each heading (blanks around the tab-separated fields
# trimmed), read on the drive's line.
column_of() {   # heading
  awk -F'\t' -v want="$1" '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    NR == 1 { for (i = 1; i <= NF; i++) if (trim($i) == want) col = i; next }
    NF > 1 && col { print trim($col); exit }' "${LOGS[0]}"
}
DOWN=$(column_of Down)
RESULT=$(column_of Result)
[ "$DOWN" = "Fail" ] || fail "Down is '$DOWN', not Fail: $(cat "${LOGS[0]}")"
[ "$RESULT" = "D00" ] || fail "Result is '$RESULT', not D00: $(cat "${LOGS[0]}")"
echo "download check round: Down $DOWN, Result $RESULT"
