#!/usr/bin/env bash
# The soak for longer: operators' shifts on the station window over the
# simulated rack (tests/soak), one seed after another until the minutes are
# up, each shift ROUNDS rounds; prints a line per shift and a summary
# (shifts, rounds, restarts, rows, and the seed of every violation, to run
# again with --seed). Uses the test build (ASan+UBSan) unless --build names
# another build folder with the tests on.
#   bash bench/soak.sh --minutes M [--seed S] [--rounds R] [--build DIR]
# Exits 1 when a shift found a violation.
set -uo pipefail
cd "$(dirname "$0")/.."
MINUTES="" SEED="" ROUNDS=20 BUILD=build/test
usage() { echo "usage: bash bench/soak.sh --minutes M [--seed S] [--rounds R] [--build DIR]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) [ $# -gt 1 ] || usage; MINUTES=$2; shift ;;
    --seed) [ $# -gt 1 ] || usage; SEED=$2; shift ;;
    --rounds) [ $# -gt 1 ] || usage; ROUNDS=$2; shift ;;
    --build) [ $# -gt 1 ] || usage; BUILD=$2; shift ;;
    *) usage ;;
  esac
  shift
done
[[ "$MINUTES" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || usage
[ -z "$SEED" ] || [[ "$SEED" =~ ^[0-9]+$ ]] || usage
[ -n "$SEED" ] || SEED=$(( (RANDOM << 15 | RANDOM) % 1000000000 ))

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON > /dev/null || exit 1
fi
nice cmake --build "$BUILD" -j 4 --target soak_driver > "$BUILD/soak_build.log" 2>&1 ||
  { tail -40 "$BUILD/soak_build.log"; exit 1; }

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_suppressions.txt"
WORK="$BUILD/soak_bench"
end=$(( $(date +%s) + MINUTES * 60 ))
shifts=0 rounds=0 restarts=0 rows=0 failed=()
seed=$SEED
echo "soak: from seed $seed, $ROUNDS rounds a shift, for $MINUTES minute(s)"
while [ "$(date +%s)" -lt "$end" ]; do
  out=$("$BUILD/bin/soak_driver" --work "$WORK" --seed "$seed" --rounds "$ROUNDS")
  echo "$out" | grep -v '^soak: seed=' || true
  line=$(echo "$out" | grep '^soak: seed=' | tail -1)
  echo "$line"
  shifts=$((shifts + 1))
  for key in rounds restarts rows; do
    value=$(echo "$line" | sed -n "s/.* $key=\([0-9]*\).*/\1/p")
    declare "$key=$(( ${!key} + ${value:-0} ))"
  done
  case "$line" in *FAILED*|"") failed+=("$seed") ;; *) rm -rf "$WORK/seed$seed" ;; esac
  seed=$((seed + 1))
done
echo "soak summary: shifts=$shifts rounds=$rounds restarts=$restarts rows=$rows violations=${#failed[@]}" \
  "${failed[*]:+seeds: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
