#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test, then the gadget round
# (scripts/gadget_check.sh) where the machine can run it.
#   bash scripts/test.sh          the above
#   bash scripts/test.sh --tsan   the threaded tests under ThreadSanitizer
#                                 instead, in build/tsan: the run engine, the
#                                 worker, the simulated rack, a 50-drive round,
#                                 the station window's tests and the utility's
#                                 (its drives are read on a thread of their own)
# Each ends with the time of each of its phases and what was skipped (tests
# ctest skipped, a gadget round the machine cannot run). With QX_CI_SUMMARY
# set to a file, the phases are added to it instead, for .ci/run to print.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=asan
case "${1:-}" in
  "") ;;
  --tsan) mode=tsan ;;
  *) echo "usage: bash scripts/test.sh [--tsan]" >&2; exit 2 ;;
esac
summary=${QX_CI_SUMMARY:-}
own_summary=0
if [ -z "$summary" ]; then
  summary=$(mktemp /tmp/qx-test-summary.XXXXXX)
  own_summary=1
  trap 'bash scripts/phase_summary.sh "$summary"; rm -f "$summary"' EXIT
fi
phase_start=$SECONDS
phase_begin() { phase_start=$SECONDS; printf 'run\t%s\t0\t\n' "$1" >>"$summary"; }
# phase_end NAME [NOTE]: the phase's time, and a note when it skipped work.
phase_end() { printf 'end\t%s\t%s\t%s\n' "$1" "$((SECONDS - phase_start))" "${2:-}" >>"$summary"; }
# Runs ctest with the given options, the output kept, and ends the phase with
# the tests ctest skipped (a lost label or filter fails: --no-tests=error).
run_ctest() {
  local name=$1 dir=$2; shift 2
  local log="$dir/ctest-$mode.log"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error "$@" 2>&1 | tee "$log"
  local skipped
  skipped=$(grep -E '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)[[:space:]]*$' "$log" |
            sed -E 's/^[[:space:]]*[0-9]+ - //; s/ \(Skipped\)[[:space:]]*$//' | tr '\n' ';' | sed 's/;$//; s/;/; /g' || true)
  if [ -n "$skipped" ]; then
    phase_end "$name" "$(grep -cE '\((Skipped|Disabled)\)[[:space:]]*$' "$log") test(s): $skipped"
  else
    phase_end "$name"
  fi
}

phase_begin "deps ($mode)"
bash scripts/deps.sh
phase_end "deps ($mode)"
jobs=$(nproc)

if [ "$mode" = tsan ]; then
  phase_begin "TSan build"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_TSAN=ON
  # Only what the threaded tests need, not the whole tree.
  cmake --build build/tsan -j "$jobs" --target qx_tests_tsan qx_tests_station_forms qx_tests_sondrel qx_images
  phase_end "TSan build"
  phase_begin "TSan tests"
  run_ctest "TSan tests" build/tsan -L tsan -j "$jobs"
  exit 0
fi

phase_begin "ASan build"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON
cmake --build build/test -j "$jobs"
phase_end "ASan build"
phase_begin "ASan tests"
# Twice as many tests as cores: many of them wait on their stations and
# drives rather than compute (on 2 cores a third less time, every test run).
run_ctest "ASan tests" build/test -j "$((jobs * 2))"
# The gadget round on a real kernel, with the tools just built; a machine
# that cannot run a guest at all says why and skips it (exit 77, or its
# "gadget round skipped:" line), which the summary repeats.
phase_begin "gadget round"
gadget_log=$(mktemp /tmp/gadget-check-log.XXXXXX)
rc=0
bash scripts/gadget_check.sh --ci --build build/test --out "$(mktemp -d /tmp/gadget-check.XXXXXX)" 2>&1 |
  tee "$gadget_log" || rc=$?
why=$(grep -m1 -E '^gadget round skipped' "$gadget_log" | sed 's/^gadget round skipped:[[:space:]]*//' || true)
rm -f "$gadget_log"
if [ "$rc" = 77 ] || { [ "$rc" = 0 ] && [ -n "$why" ]; }; then
  phase_end "gadget round" "the whole round: ${why:-exit 77}"
elif [ "$rc" != 0 ]; then
  exit "$rc"
else
  phase_end "gadget round"
fi
