#!/usr/bin/env bash
# A rework round: drives that already hold their firmware (system mode) are
# produced again. Before its workers start, the station switches every
# drive to vendor mode, each switch waiting 500 ms on its drive; the drives
# switch together, so 50 of them should cost what one costs. A whole round
# by fablane AutoExecuteQuit, offscreen, on 1 and on 50 simulated 1 GiB
# drives (odd ports behind a bridge, even ones on the controller's own USB):
# first on new drives (in their loader), which produces them, then again on
# the same drives, now in system mode. Prints each round's wall time and
# time to its last result (the production log's last write), and the 50
# against 1 ratio of each kind; the rework ratio's target is 1.10 x at most.
#   bash bench/rework_round.sh BIN_DIR
set -euo pipefail
STATION_FOLDER="$(cd "$(dirname "$0")/../scripts" && pwd)/station_folder.sh"
# shellcheck source=bench/bench_drives.sh
. "$(dirname "$0")/bench_drives.sh"
BIN="$(cd "$1" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
TARGET=1.10

# rack N: a station folder and a rack of N new drives in $WORK/N
rack() {
  local n=$1 dir="$WORK/$1"
  mkdir -p "$dir/station" "$dir/runtime"
  bash "$STATION_FOLDER" "$dir/station" --bin "$BIN" --serial QXBENCH00001 >/dev/null
  "$BIN/qxrack" create "$dir/rack" >/dev/null
  add_bench_drives "$BIN" "$dir/rack" "$n" QXR
}

# round N: one round on that rack; prints "seconds to_last_result_s passed"
round() {
  local dir="$WORK/$1" start end last before passed
  # The day's rows so far; a second round's rows follow the first's.
  rows() { { cat "$dir"/station/log/[0-9]*_[0-9][0-9][0-9].txt 2>/dev/null || true; } | awk -F'\t' 'NR > 1 && NF > 3'; }
  before=$(rows | wc -l)
  start=$(date +%s.%N)
  (cd "$dir/station" && XDG_RUNTIME_DIR="$dir/runtime" QX_LOCK_DIR="$dir/locks" QX_SIM_RACK="$dir/rack" QT_QPA_PLATFORM=offscreen \
    ./fablane AutoExecuteQuit >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  passed=$(rows | tail -n +$((before + 1)) | awk -F'\t' '$(NF - 1) ~ /Pass/' | wc -l)
  last=$(stat -c %.9Y "$dir"/station/log/[0-9]*_[0-9][0-9][0-9].txt 2>/dev/null | sort -n | tail -1)
  [ -n "$last" ] || last=$end
  awk -v a="$start" -v l="$last" -v b="$end" -v n="$passed" 'BEGIN { printf "%.1f %.1f %d\n", b - a, l - a, n }'
}

report() {   # label n seconds to_last passed
  printf '%-32s %6.1f s (%5.1f s to the last result)  %d/%d passed\n' "$1" "$3" "$4" "$5" "$2"
}
ratio() {   # label one_to_last fifty_to_last one_wall fifty_wall [target]
  awk -v l="$1" -v a="$2" -v b="$3" -v c="$4" -v d="$5" -v t="${6:-}" 'BEGIN {
    r = b / a
    printf "%-32s %6.2f x to the last result, %.2f x the wall time", l, r, d / c
    if (t != "") printf "  (target <= %.2f x: %s)", t, (r <= t ? "met" : "MISSED")
    printf "\n" }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
rack 1
rack 50
read -r new1 new1_last new1_pass < <(round 1)
read -r new50 new50_last new50_pass < <(round 50)
read -r re1 re1_last re1_pass < <(round 1)
read -r re50 re50_last re50_pass < <(round 50)
report "new drives, 1" 1 "$new1" "$new1_last" "$new1_pass"
report "new drives, 50" 50 "$new50" "$new50_last" "$new50_pass"
report "rework (system mode), 1" 1 "$re1" "$re1_last" "$re1_pass"
report "rework (system mode), 50" 50 "$re50" "$re50_last" "$re50_pass"
ratio "new drives, 50 against 1" "$new1_last" "$new50_last" "$new1" "$new50"
ratio "rework, 50 against 1" "$re1_last" "$re50_last" "$re1" "$re50" "$TARGET"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
