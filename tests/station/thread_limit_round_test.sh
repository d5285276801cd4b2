#!/usr/bin/env bash
# A station under a process limit (prlimit --nproc, as a container's pids
# limit or a crowded PC gives) ends by itself with a listed code: with no
# thread at all it says so and ends with 1; with too few for every drive the
# ports without a worker fail with T00, the round is logged and it ends with
# 0; with enough every drive passes. Run as a user of its own, since root
# is not held to the limit and the limit counts every process of the user.
#
# usage: thread_limit_round_test.sh BIN WORKDIR   (BIN: fablane, qxrack and the images)
# Exit 77 (skipped) when not root or without setpriv and prlimit.
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! command -v prlimit >/dev/null; then
  echo "SKIP: needs root, setpriv and prlimit to run the station as a user held to a process limit"
  exit 77
fi
# A user of its own, so that two builds running this at once do not share
# one process count.
# shellcheck source=tests/support/run_uid.sh
. "$ROOT/tests/support/run_uid.sh"
pick_run_uid 60000 "$W"

rm -rf "$W"
mkdir -p "$W"
unset QX_SIM_RACK QX_TRACE_STDERR
DRIVES=2
bash "$ROOT/scripts/station_folder.sh" "$W/station" --bin "$BIN" > "$W/folder.out" 2>&1 ||
  fail "station folder: $(cat "$W/folder.out")"
"$BIN/qxrack" create "$W/rack" > "$W/rack.out" 2>&1 || fail "the rack: $(cat "$W/rack.out")"
for d in $(seq 1 $DRIVES); do
  "$BIN/qxrack" add "$W/rack" "\\\\?\\usbstor#disk&ven_qx&prod_ssd#000$d#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}" \
    frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 \
    serial=QXLIMIT000$d >> "$W/rack.out" 2>&1 || fail "the rack: $(cat "$W/rack.out")"
done

# The runs go where that user can reach them whatever folder the build is
# in (a clone under /root is closed to other users).
RUNS=$(mktemp -d /tmp/qx-thread-limit.XXXXXX) || fail "no temporary folder"
chmod 755 "$RUNS"
trap 'rm -rf "$RUNS"' EXIT

# limit, exit code, ports told as having no worker ("" none). Past the
# window's own threads the station starts one that hears the stop signals
# (without it, under a limit of 2, a signal only closes the window), then
# the workers.
CASES=("1 1 -" "2 0 ports 01, 02" "3 0 ports 01, 02" "4 0 port 02" "8 0 ")
for c in "${CASES[@]}"; do
  read -r LIMIT WANT TOLD <<<"$c"
  R="$RUNS/limit$LIMIT"
  mkdir -p "$R/runtime"
  cp -a "$W/station" "$R/station"
  cp -a "$W/rack" "$R/rack"
  chmod 700 "$R/runtime"
  chown -R "$RUN_UID:$RUN_UID" "$R"
  # The leak check at exit needs a thread of its own.
  (cd "$R/station" && timeout -s KILL "${QX_HAND_TIMEOUT:-250}" \
    setpriv --reuid="$RUN_UID" --regid="$RUN_UID" --clear-groups \
    env QX_SIM_RACK="$R/rack" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$R/runtime" QX_LOCK_DIR="$R/locks" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    prlimit --nproc="$LIMIT" ./fablane AutoExecuteQuit) > "$R/out" 2> "$R/err"
  status=$?
  [ $status -ne 137 ] || fail "limit $LIMIT: still waiting after ${QX_HAND_TIMEOUT:-250} s: $(cat "$R/err")"
  [ $status -eq "$WANT" ] || fail "limit $LIMIT: exit $status, not $WANT: $(cat "$R/err")"
  if [ "$TOLD" = "-" ]; then
    grep -q "^Fablane: no thread could be started for drawing the window (Thread creation error (" "$R/err" ||
      fail "limit $LIMIT: the refusal is not told: $(cat "$R/err")"
    echo "limit $LIMIT: exit $status, no thread for the window"
    continue
  fi
  if [ -n "$TOLD" ]; then
    grep -qF "Fablane: no thread could be started for the worker of $TOLD (Resource temporarily unavailable)" "$R/err" ||
      fail "limit $LIMIT: $TOLD not told: $(cat "$R/err")"
  else
    ! grep -q "no thread could be started" "$R/err" || fail "limit $LIMIT: a thread was refused: $(cat "$R/err")"
  fi
  shopt -s nullglob
  LOGS=("$R"/station/log/2*.txt)
  [ ${#LOGS[@]} -eq 1 ] || fail "limit $LIMIT: expected one production log, found ${#LOGS[@]}"
  rows=$(awk -F'\t' 'NR > 1 && NF > 3' "${LOGS[0]}" | wc -l)
  [ "$rows" -eq $DRIVES ] || fail "limit $LIMIT: $rows rows logged, not $DRIVES: $(cat "${LOGS[0]}")"
  echo "limit $LIMIT: exit $status${TOLD:+, $TOLD without a worker}"
done
