#!/usr/bin/env bash
# Whole rounds on the built programs where what a drive should be given never
# reaches it: each such drive must fail its step, never pass with the data
# lost. Two drives, one behind the SATA bridge and one on the controller's
# own USB, through four rounds of one station folder:
#   1. a plain round produces both: every column passes;
#   2. the produced drives again, their SMART page kept over pre-format
#      ([Setting] EnKeepSmartInfo) and an image restored after the format:
#      both pass;
#   3. the same, with the vendor put of the page (sub-opcode 0x0E) failing
#      with EIO on both: each fails P_F (C00);
#   4. the image file is cut short by another process while it is restored
#      onto the bridge's drive alone (the other unplugged, so no restore
#      can begin after the cut; every WRITE(10) slowed so the cut lands
#      mid-way): it fails Copy Image (I00, a step without a column of its
#      own), and the trace names the read that came up short.
#
# usage: lost_write_rounds_test.sh BIN WORKDIR   (BIN: fablane, qxrack and the images)
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/station/round_workdir.sh"
round_workdir "$ROOT" "$W"

STATION=$W/station
IMAGE=$W/image.img
IMAGE_MB=64

# The station folder for a round: the whole round plus the [TestItems] lines
# given, tracing to DbgMsg.txt; each round's production log on its own.
station_for() {
  station_folder "$STATION" --bin "$BIN" "$@"
  sed -i '/^\[Setting\]$/a EnOutputDbgMsg=1' "$STATION/QXMPTOOL.ini"
  rm -f "$STATION"/log/2*.txt "$STATION/DbgMsg.txt"
}
# After the first round only what a round's check needs: pre-format, the
# download and what follows it, without the long tests.
SHORT=(EnDramTest=0 EnFlashTest=0 EnRWTest=0)
keep_smart_page() { sed -i '/^\[Setting\]$/a EnKeepSmartInfo=1' "$STATION/QXMPTOOL.ini"; }

round() {   # name
  local started=$SECONDS
  (cd "$STATION" && QX_SIM_RACK=../rack timeout "${QX_HAND_TIMEOUT:-250}" ./fablane AutoExecuteQuit) \
    > "$W/$1.out" 2> "$W/$1.err" || fail "round $1: exit $?: $(cat "$W/$1.err")"
  shopt -s nullglob
  LOGS=("$STATION"/log/2*.txt)
  shopt -u nullglob
  [ ${#LOGS[@]} -eq 1 ] || fail "round $1: expected one production log, found ${#LOGS[@]}"
  echo "round $1: $((SECONDS - started)) s"
}

# One line per drive of the round's log: "SERIAL RESULT COLUMN-OF-THE-FIRST-FAIL".
outcome() {
  awk -F'\t' '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    NR == 1 { for (i = 1; i <= NF; i++) { hdr[i] = trim($i); col[hdr[i]] = i }; next }
    NF > 3 {
      first = ""
      for (i = col["Module"]; i < col["Result"] && first == ""; i++) if (trim($i) == "Fail") first = hdr[i]
      print trim($col["SerialNumber"]), trim($col["Result"]), (first == "" ? "-" : first)
    }' "${LOGS[0]}" | sort
}

expect() {   # name, then the wanted outcome lines
  local name=$1 got want
  shift
  got=$(outcome)
  want=$(printf '%s\n' "$@")
  [ "$got" = "$want" ] || fail "round $name: got
$got
wanted
$want
log: $(cat "${LOGS[0]}")"
  echo "round $name: $(echo "$got" | tr '\n' ';')"
}

two_drive_rack "$BIN" "$W/rack" QXLOST000001 QXLOST000002

# The image: a boot sector the check after the restore reads, then a pattern.
head -c $((IMAGE_MB * 1048576)) /dev/zero | tr '\0' '\132' > "$IMAGE"
printf '\353\074\220' | dd of="$IMAGE" conv=notrunc status=none

station_for --serial QXLOST000001
round produce
expect produce "QXLOST000001 Pass -" "QXLOST000002 Pass -"

station_for --serial QXLOST000001 "${SHORT[@]}" EnCopyImage=1 "CopyImagePath=$IMAGE"
keep_smart_page
round smart-and-image
expect smart-and-image "QXLOST000001 Pass -" "QXLOST000002 Pass -"
grep -q 'FAILED(VA_PutSmartPage)' "$STATION/DbgMsg.txt" && fail "a put that worked is traced as failed"

station_for --serial QXLOST000001 "${SHORT[@]}"
keep_smart_page
for drive in "$BRIDGE" "$OWN_USB"; do
  "$BIN/qxrack" break "$W/rack" "$drive" syscall sub=0x0e errno=5 > "$W/break.out" 2>&1 ||
    fail "break: $(cat "$W/break.out")"
done
round smart-put-fails
expect smart-put-fails "QXLOST000001 C00 P_F" "QXLOST000002 C00 P_F"
grep -q 'FAILED(VA_PutSmartPage)' "$STATION/DbgMsg.txt" || fail "the failed put is not traced"
for drive in "$BRIDGE" "$OWN_USB"; do "$BIN/qxrack" mend "$W/rack" "$drive" > /dev/null || fail "mend"; done

station_for --serial QXLOST000001 "${SHORT[@]}" EnCopyImage=1 "CopyImagePath=$IMAGE"
"$BIN/qxrack" unplug "$W/rack" "$OWN_USB" > /dev/null || fail "unplug"
"$BIN/qxrack" break "$W/rack" "$BRIDGE" latency opcode=0x2a ms=3 > /dev/null || fail "break latency"
# Another process cuts the image to an eighth once the station has read a
# quarter of it, as a new image copied over the old one would.
# It watches for as long as the round runs (killed after it), however slow the machine.
(
  while :; do
    for pid in $(pgrep -f "^./fablane AutoExecuteQuit"); do
      for fd in /proc/"$pid"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$IMAGE" ] || continue
        pos=$(awk '/^pos:/ { print $2 }' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null)
        if [ "${pos:-0}" -ge $((IMAGE_MB * 1048576 / 4)) ]; then
          truncate -s $((IMAGE_MB * 1048576 / 8)) "$IMAGE"
          echo cut > "$W/cut.done"
          exit 0
        fi
      done
    done
    sleep 0.01
  done
) &
watcher=$!
round image-cut
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
[ -f "$W/cut.done" ] || fail "the image was never cut during the restore"
expect image-cut "QXLOST000001 I00 -"
grep -q "FlushGhostImg: read of $IMAGE at offset" "$STATION/DbgMsg.txt" ||
  fail "the short read is not traced: $(grep -i ghost "$STATION/DbgMsg.txt")"
echo "lost write rounds: every lost write failed its drive"
