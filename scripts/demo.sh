#!/usr/bin/env bash
# The station's main job end to end: a whole production round (diagnostic
# steps, pre-format, firmware download, R/W test, tables, partition and
# FAT32 format) on a rack of eight simulated 1 GiB drives (four behind a
# SATA bridge, four on the controller's own USB, one of them with a stuck
# data-bus bit), run headless by
#   fablane AutoExecuteQuit CaptureAppImage
# then a per-port summary read from the production log.
#
#   bash scripts/demo.sh                 full build (fablane)
#   bash scripts/demo.sh --single-bank   single-bank build (fablane_single)
#   bash scripts/demo.sh --bin DIR       use the programs already built in DIR
#                                        (no packages, no build; the tests use it)
#   bash scripts/demo.sh --work DIR      where the station and rack folders go
#
# Exit 0 when every healthy drive passed and the broken one failed with its
# item (the bus interface test: SATA), else 1.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PROGRAM=fablane
FOLDER_OPTION=()
STRAPS=full-bank
CES=2
BIN=""
WORK=""
WAIT_SECONDS=${QX_DEMO_TIMEOUT:-600}
while [ $# -gt 0 ]; do
  case "$1" in
    --single-bank) PROGRAM=fablane_single; FOLDER_OPTION=(--single-bank); STRAPS=single-bank; CES=1 ;;
    --bin) BIN="$2"; shift ;;
    --work) WORK="$2"; shift ;;
    *) echo "usage: bash scripts/demo.sh [--single-bank] [--bin DIR] [--work DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "$BIN" ]; then
  bash "$ROOT/scripts/deps.sh"
  export CCACHE_BASEDIR="$ROOT"
  cmake -S "$ROOT" -B "$ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF
  # The utility too: the produced drives can be read with it right after.
  cmake --build "$ROOT/build/release" -j 4 --target "$PROGRAM" sondrel qxrack qx_images
  BIN="$ROOT/build/release/bin"
fi
[ -n "$WORK" ] || WORK="$(dirname "$BIN")/demo-$PROGRAM"

# The station's single-instance lock is the PC's (in QX_LOCK_DIR when it is
# set): a station already running keeps the demo's out.
STATION="$WORK/station"
RACK="$WORK/rack"
rm -rf "$WORK"
# The station reads its settings, part list and images beside itself: the
# README's station folder, set for the whole round.
bash "$ROOT/scripts/station_folder.sh" "$STATION" "${FOLDER_OPTION[@]}" --bin "$BIN" --serial QXDEMO000001 \
  DiskLabel=QXDEMO >/dev/null

QXRACK="$BIN/qxrack"
"$QXRACK" create "$RACK" >/dev/null
# Each drive goes on the next free port of one 8-port root hub, drive0N on port N.
BROKEN=6   # the port whose drive has the fault
for port in 1 2 3 4 5 6 7 8; do
  if [ $((port % 2)) -eq 1 ]; then
    path="\\\\?\\usbstor#disk&ven_qx&prod_sata#000$port#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"
    front=(frontEnd=bridge)
  else
    path="\\\\?\\usbstor#disk&ven_qx&prod_ssd#000$port#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"
    # The controller's own USB tags its INQUIRY data as such.
    front=(frontEnd=usb chipTag=q814)
  fi
  args=("${front[@]}" state=loader vendorMode=1 busyPolls=0 straps=$STRAPS ces=$CES serial=QXDEMO000$port
        capacitySectors=2097152)
  # One drive's data bus has a stuck bit: its bus interface test fails.
  [ "$port" -eq "$BROKEN" ] && args+=(busStuckBits=64)
  "$QXRACK" add "$RACK" "$path" "${args[@]}" >/dev/null
done

echo "== $PROGRAM AutoExecuteQuit CaptureAppImage on $RACK"
set +e
QX_SIM_RACK="$RACK" QT_QPA_PLATFORM=offscreen timeout "$WAIT_SECONDS" \
  "$STATION/$PROGRAM" AutoExecuteQuit CaptureAppImage
status=$?
set -e
if [ $status -ne 0 ]; then
  echo "FAIL: $PROGRAM ended with status $status (1: another station runs, or start-up was refused; 124: no end within ${WAIT_SECONDS} s)" >&2
  exit 1
fi

LOG="$(ls "$STATION"/log/[0-9]*_[0-9][0-9][0-9].txt 2>/dev/null | tail -n 1 || true)"
if [ -z "$LOG" ]; then
  echo "FAIL: no production log in $STATION/log" >&2
  exit 1
fi
echo "== production log $LOG"
ls "$STATION"/log/Image_*.jpg 2>/dev/null | sed 's/^/== window capture /' || true

# Each port's line, from the production log (scripts/demo_summary.awk).
awk -F'\t' -v broken="$BROKEN" -f "$ROOT/scripts/demo_summary.awk" "$LOG" ||
  { echo "RESULT: unexpected outcome" >&2; exit 1; }
echo "RESULT: every healthy drive passed, the broken one failed with its item"
