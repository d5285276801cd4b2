#!/usr/bin/env bash
# The README's windows, as written: its block of station-folder and window
# commands runs line by line, in the repository's root as a
# newcomer has it after the main job and the rack by hand (build/release/bin
# stands for BIN, build/rack is the README's rack). The station folder gets
# what the station reads; the station's window comes up and stays up; the
# same round without a window produces both drives; the utility's window
# lists them. The windows go to Qt's VNC platform, a display nobody watches
# (offscreen, both programs end at once without their headless words). A
# window up is proven by SIGTERM: each program closes on it only once its
# window has shown, as its close box closes it, and ends with 143; one that
# hangs before its window never ends, and one whose window went away by
# itself is not there to be stopped. The
# programs' trace is one LF-ended line per entry and Qt's offscreen
# size-hint warning is not on standard error.
#
# usage: windows_test.sh BIN WORKDIR   (BIN: fablane, sondrel, qxrack and the images)
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The README's block: the indented lines after the sentence naming this test.
readme_block() {
  awk '/-R readme_windows/ { named = 1 }
       named && /^    / { inblock = 1; print substr($0, 5); next }
       inblock { exit }' "$ROOT/README.md"
}
mapfile -t LINES < <(readme_block)
[ ${#LINES[@]} -eq 4 ] || fail "README.md's window block has ${#LINES[@]} lines, expected 4: ${LINES[*]}"
[[ ${LINES[0]} == "bash scripts/station_folder.sh "* ]] || fail "the block does not start with the station folder: ${LINES[0]}"
[[ ${LINES[1]} == *"./fablane)" ]] || fail "the second line is not the station's window: ${LINES[1]}"
[[ ${LINES[2]} == *"./fablane AutoExecuteQuit)" ]] || fail "the third line is not the headless round: ${LINES[2]}"
[[ ${LINES[3]} == *"build/release/bin/sondrel" ]] || fail "the last line is not the utility's window: ${LINES[3]}"

# The repository's root as a newcomer has it: the scripts, the main job's
# programs (here BIN) and the rack by hand.
rm -rf "$W"
mkdir -p "$W"
TOP="$W/repo"
bash "$ROOT/scripts/rack_by_hand.sh" "$BIN" "$TOP" > "$W/rack.out" 2>&1 || { cat "$W/rack.out" >&2; fail "the rack by hand"; }
ln -s "$ROOT/scripts" "$TOP/scripts"
cd "$TOP" || fail "no $TOP"
export XDG_RUNTIME_DIR="$W/runtime" QX_LOCK_DIR="$W/locks" QT_QPA_PLATFORM=offscreen
# (The leak checker lists the suppressions it used at the end: not the programs speaking.)
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan_suppressions.txt:print_suppressions=0"
# shellcheck source=tests/support/hang_limit.sh
. "$ROOT/tests/support/hang_limit.sh"
DISPLAYED=(QT_QPA_PLATFORM=vnc:port=0)
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QX_SIM_RACK QX_TRACE_STDERR

# Line by line, each in its own shell from the root; its output in $W/<n>.out
# and .err. SECONDS only catches a hang (timeout's 124).
run_line() {   # n seconds [environment ...]
  local n=$1 seconds=$2
  shift 2
  env "$@" timeout "$seconds" bash -c "${LINES[$n]}" > "$W/$n.out" 2> "$W/$n.err"
}
# The running program $2 (a path, by its executable) started under process $1.
program_pid() {
  local exe p up
  exe=$(readlink -f "$2")
  for p in $(pgrep -x "${2##*/}"); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$exe" ] || continue
    up=$p
    while [ "${up:-1}" -gt 1 ] && [ "$up" != "$1" ]; do up=$(ps -o ppid= -p "$up" | tr -d ' '); done
    [ "$up" = "$1" ] && { echo "$p"; return 0; }
  done
  return 1
}
# window_line n PROGRAM WHAT [environment ...]: runs line n on the display;
# once its standard error holds WHAT (a pattern), SIGTERM goes to PROGRAM;
# its status (143 when the window closed on it) in $status.
window_line() {
  local n=$1 program=$2 what=$3 pid
  shift 3
  hang_limit 300
  run_line "$n" "$HANG_LIMIT" "${DISPLAYED[@]}" "$@" &
  local line=$!
  wait_until 240 grep -q -- "$what" "$W/$n.err" ||
    fail "${LINES[$n]}: no \"$what\" on standard error: $(tail -5 "$W/$n.err")"
  pid=$(program_pid "$line" "$program") || fail "${LINES[$n]}: ended before it was stopped: $(tail -5 "$W/$n.err")"
  kill -TERM "$pid"
  wait "$line"
  status=$?
}
no_offscreen_warning() {
  ! grep -q 'propagateSizeHints' "$W/$1.err" || fail "line $(($1 + 1)) printed Qt's offscreen warning: $(cat "$W/$1.err")"
}

hang_limit 120
run_line 0 "$HANG_LIMIT" || fail "${LINES[0]}: exit $?: $(cat "$W/0.err")"
for f in fablane Flash.ini GDP.bin satatest.bin QXMPTOOL.ini; do
  [ -e "build/station/$f" ] || fail "no $f in the station folder"
done
ls build/station/SYS_*.bin > /dev/null 2>&1 || fail "no firmware image in the station folder"

# On a display nobody presses START or Close: the window stays up until
# stopped. The display greets once the signals are caught.
window_line 1 build/station/fablane '^QVncServer created on port'
[ $status -eq 143 ] || fail "${LINES[1]}: ended with $status on SIGTERM, not 143 (its window's close): $(cat "$W/1.err")"
no_offscreen_warning 1
# The VNC platform's own greeting is the display's, not the station's.
said=$(grep -v '^QVncServer created on port' "$W/1.err")
[ -z "$said" ] || fail "the station's window said on standard error: $said"

# The same round without a window, its trace on standard error.
run_line 2 "${QX_HAND_TIMEOUT:-250}" QX_TRACE_STDERR=1 || fail "${LINES[2]}: exit $?: $(tail -5 "$W/2.err")"
LOG="$(ls build/station/log/[0-9]*_[0-9][0-9][0-9].txt 2>/dev/null | tail -n 1)"
[ -n "$LOG" ] || fail "no production log in the station folder"
passed=$(awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/^ +| +$/, "", $i); if ($i == "Result") r = i }; next }
                     NF > 3 { v = $r; gsub(/^ +| +$/, "", v); if (v == "Pass") n++ } END { print n + 0 }' "$LOG")
[ "$passed" -eq 2 ] || fail "$passed of 2 drives produced: $(cat "$LOG")"
[ -e build/station/Style.cs ] || fail "the station kept no layout beside itself"
no_offscreen_warning 2

# The utility's window lists both and stays up until stopped.
window_line 3 build/release/bin/sondrel '^nDevice = 2$' QX_TRACE_STDERR=1
[ $status -eq 143 ] || fail "${LINES[3]}: ended with $status on SIGTERM, not 143 (its window's close): $(tail -5 "$W/3.err")"
no_offscreen_warning 3
grep -qx 'nDevice = 2' "$W/3.err" || fail "the utility's drive count is not a line of its own: $(head -c 400 "$W/3.err")"
grep -qx 'DEVICE_USB' "$W/3.err" || fail "a probe's trace entry is not a line of its own: $(head -c 400 "$W/3.err")"

# One LF-ended line per trace entry: no CR, and no entry begins inside a line.
for n in 2 3; do
  ! grep -q $'\r' "$W/$n.err" || fail "line $((n + 1))'s standard error holds CR"
  ! grep -qE '[^#]######### - ' "$W/$n.err" || fail "trace entries run together: $(grep -E '[^#]######### - ' "$W/$n.err" | head -3)"
  [ -z "$(tail -c 1 "$W/$n.err")" ] || fail "line $((n + 1))'s standard error does not end with a line end"
done
echo "PASS: the README's station folder and windows, as written"
