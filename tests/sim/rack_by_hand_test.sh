#!/usr/bin/env bash
# The README's rack by hand, as written: README.md shows exactly the command
# lines of scripts/rack_by_hand.sh; run with these programs, they give a rack
# whose drives `sondrel` lists, `fablane AutoExecuteQuit` produces and
# `sondrel dumpssdinfo` then dumps; qxrack plug and unplug act on them in the
# folder. What the README says of that rack holds too: its rack.ini, the line
# qxrack list prints, the drive keys and the fault kinds qxrack break takes.
#
# usage: rack_by_hand_test.sh BIN WORKDIR   (BIN: fablane, sondrel, qxrack and the images)
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SCRIPT="$ROOT/scripts/rack_by_hand.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The README's block: the indented lines after the sentence naming the script.
readme_block() {
  awk '/scripts\/rack_by_hand\.sh/ { named = 1 }
       named && /^    / { inblock = 1; print substr($0, 5); next }
       inblock { exit }' "$ROOT/README.md"
}
# The indented block after the line matching $1, blank lines within it kept.
readme_block_after() {
  awk -v marker="$1" 'index($0, marker) { named = 1; next }
       named && /^$/ { if (inblock) blanks++; next }
       named && /^    / { for (; blanks > 0; blanks--) print ""; inblock = 1; print substr($0, 5); next }
       inblock { exit }' "$ROOT/README.md"
}
# True when every run of lines of file $1 between "..." lines stands, whole
# and in that order, in file $2.
runs_in_order() {
  awk 'NR == FNR { b[++nb] = $0; next } { f[++nf] = $0 }
       END {
         pos = 1
         for (i = 1; i <= nb; i = j) {
           if (b[i] == "...") { j = i + 1; continue }
           for (j = i; j <= nb && b[j] != "..."; j++) {}
           found = 0
           for (k = pos; !found && k + (j - i) - 1 <= nf; k++) {
             same = 1
             for (m = 0; same && m < j - i; m++) same = f[k + m] == b[i + m]
             if (same) { found = 1; pos = k + (j - i) }
           }
           if (!found) { print "not found in its place: " b[i]; exit 1 }
         }
       }' "$1" "$2"
}
# The script's command lines: those after its marker, without comments and blank lines.
script_lines() {
  awk 'shown && !/^#/ && NF { print } /^# README.md shows the lines from here on\.$/ { shown = 1 }' "$SCRIPT"
}
[ -n "$(script_lines)" ] || fail "no command lines in $SCRIPT"
diff <(readme_block) <(script_lines) >&2 || fail "README.md's rack by hand differs from scripts/rack_by_hand.sh (above: < README, > script)"

rm -rf "$W"
mkdir -p "$W"
bash "$SCRIPT" "$BIN" "$W/hand" > "$W/script.out" 2>&1 || { cat "$W/script.out" >&2; fail "the script failed"; }
RACK="$W/hand/build/rack"
P2='\\?\usbstor#disk&ven_qx&prod_ssd#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
grep -qx 'drive01 on USB port 0.1' "$W/script.out" || fail "first drive not on port 0.1: $(cat "$W/script.out")"
grep -qx 'drive02 on USB port 0.2' "$W/script.out" || fail "second drive not on port 0.2: $(cat "$W/script.out")"
P1='\\?\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
grep -qxF "drive01  $P1  0 fault(s)" "$W/script.out" || fail "qxrack list's line unlike the README's: $(cat "$W/script.out")"

# Run again, it keeps the rack that is there: it runs nothing, says how to
# start over, ends with 2. A build/rack with no rack.ini yet is kept too.
cp -a "$RACK" "$W/rack.before"
bash "$SCRIPT" "$BIN" "$W/hand" > "$W/again.out" 2> "$W/again.err"
status=$?
[ $status -eq 2 ] || fail "a second run: exit $status: $(cat "$W/again.out" "$W/again.err")"
grep -qxF "rack_by_hand: $W/hand/build/rack is there: to start the rack over, remove its folder (rm -rf build/rack) and run this again" \
  "$W/again.err" || fail "a second run said: $(cat "$W/again.err")"
[ ! -s "$W/again.out" ] || fail "a second run ran: $(cat "$W/again.out")"
diff -r "$W/rack.before" "$RACK" >&2 || fail "a second run changed the rack"
mkdir -p "$W/empty/build/rack"
bash "$SCRIPT" "$BIN" "$W/empty" > /dev/null 2>&1 && fail "a run over an empty build/rack was accepted"
[ "$(ls -A "$W/empty/build/rack" 2>&1)" = "" ] || fail "an empty build/rack was changed: $(ls -A "$W/empty/build" 2>&1)"

# The README's rack.ini is the one the commands leave, and its list of drive
# keys is every key qxrack writes for a drive, in that order.
readme_block_after '`build/rack/rack.ini`, reads:' > "$W/readme_rack.ini"
[ -s "$W/readme_rack.ini" ] || fail "no rack.ini block in README.md"
runs_in_order "$W/readme_rack.ini" "$RACK/rack.ini" >&2 ||
  fail "README.md's rack.ini is not the rack's: $(cat "$RACK/rack.ini")"
readme_block_after 'The drive keys, in the order qxrack writes them' | tr -s ' ' '\n' | grep . > "$W/readme_keys"
awk '/^\[drive01\]$/ { s = 1; next } /^\[/ { s = 0 }
     s && /=/ { key = substr($0, 1, index($0, "=") - 1); if (key != "path" && key != "fault") print key }' \
  "$RACK/rack.ini" > "$W/rack_keys"
diff "$W/readme_keys" "$W/rack_keys" >&2 || fail "README.md's drive keys are not qxrack's (above: < README, > rack.ini)"

# The utility lists both: rwtest refuses to choose between them and names them.
export XDG_RUNTIME_DIR="$W/runtime" QX_LOCK_DIR="$W/locks"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$W/sondrel"
cp "$BIN/sondrel" "$W/sondrel/"
QX_SIM_RACK="$RACK" QT_QPA_PLATFORM=offscreen "$W/sondrel/sondrel" rwtest > "$W/out" 2> "$W/err"
status=$?
[ $status -eq 2 ] || fail "sondrel rwtest on two drives: exit $status, expected 2: $(cat "$W/err")"
grep -q '^<< USB / SATA >>.*QXHAND0001$' "$W/err" || fail "the bridge drive not listed: $(cat "$W/err")"
grep -q '^<< USB >>' "$W/err" || fail "the drive on the controller's own USB not listed: $(cat "$W/err")"

# Unplugged and plugged in the folder; a path that names no drive is refused.
"$BIN/qxrack" unplug "$RACK" "$P2" > /dev/null || fail "qxrack unplug"
grep -qx 'port=0.2 drive02 unplugged' "$RACK/rack.ini" || fail "unplug not recorded: $(grep port= "$RACK/rack.ini")"
"$BIN/qxrack" unplug "$RACK" "$P2" 2> /dev/null && fail "a second unplug was accepted"
"$BIN/qxrack" plug "$RACK" "$P2" > /dev/null || fail "qxrack plug"
grep -qx 'port=0.2 drive02' "$RACK/rack.ini" || fail "plug not recorded: $(grep port= "$RACK/rack.ini")"
"$BIN/qxrack" unplug "$RACK" nonsense 2> "$W/err" && fail "unplug of a path with no drive was accepted"
grep -qx 'qxrack: no drive at nonsense' "$W/err" || fail "unplug nonsense: $(cat "$W/err")"

# A whole station round, as the main job runs it, produces both.
STATION="$W/station"
bash "$ROOT/scripts/station_folder.sh" "$STATION" --bin "$BIN" --serial QXHAND000001 > /dev/null ||
  fail "no station folder"
(cd "$STATION" && QX_SIM_RACK="$RACK" QT_QPA_PLATFORM=offscreen timeout "${QX_HAND_TIMEOUT:-250}" \
  ./fablane AutoExecuteQuit > "$W/fablane.out" 2>&1)
status=$?
[ $status -eq 0 ] || fail "fablane AutoExecuteQuit: exit $status: $(tail -5 "$W/fablane.out")"
LOG="$(ls "$STATION"/log/[0-9]*_[0-9][0-9][0-9].txt 2>/dev/null | tail -n 1)"
[ -n "$LOG" ] || fail "no production log"
passed=$(awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/^ +| +$/, "", $i); if ($i == "Result") r = i }; next }
                     NF > 3 { v = $r; gsub(/^ +| +$/, "", v); if (v == "Pass") n++ } END { print n + 0 }' "$LOG")
[ "$passed" -eq 2 ] || fail "$passed of 2 drives produced: $(cat "$LOG")"

# Produced, the first drive is dumped as the README says.
QX_SIM_RACK="$RACK" QT_QPA_PLATFORM=offscreen "$W/sondrel/sondrel" dumpssdinfo hand > "$W/out" 2> "$W/err"
status=$?
[ $status -eq 0 ] || fail "sondrel dumpssdinfo: exit $status: $(cat "$W/out" "$W/err")"
[ -s "$W/sondrel/hand.txt" ] || fail "sondrel dumpssdinfo wrote no hand.txt"
# Every fault kind the README names is one qxrack break takes, and list
# counts a drive's standing faults.
kinds=$(awk '/^`qxrack break FOLDER PATH KIND/ { p = 1 } p && /^$/ { exit } p' "$ROOT/README.md" |
  grep -o '`[a-z]*` (' | tr -d '`( ')
[ "$(echo $kinds | wc -w)" -eq 6 ] || fail "README.md names these fault kinds: $kinds"
for kind in $kinds; do
  "$BIN/qxrack" break "$RACK" "$P2" "$kind" > /dev/null || fail "qxrack break $kind"
done
"$BIN/qxrack" list "$RACK" | grep -qxF "drive02  $P2  6 fault(s)" || fail "list after break: $("$BIN/qxrack" list "$RACK")"
"$BIN/qxrack" mend "$RACK" "$P2" || fail "qxrack mend"
"$BIN/qxrack" list "$RACK" | grep -qxF "drive02  $P2  0 fault(s)" || fail "list after mend: $("$BIN/qxrack" list "$RACK")"
echo "PASS: the README's rack by hand gives two drives that sondrel lists and fablane produces"
