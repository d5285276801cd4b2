#!/usr/bin/env bash
# scripts/gadget_check.sh --ci judges the machine, not only the round: only a
# machine that cannot run a guest at all (no qemu-rack harness) skips, saying
# why, exit 0; a setup-host.sh that fails, a guest that does not finish in its
# budget (run-guest.sh's 124: a hang), a guest that dies (125) or one that
# ran but showed nothing fails, exit 1. The harness here is a stand-in whose
# two scripts end as each case asks; the tools are stand-ins beside the
# built qxrack.
#
# usage: gadget_check_verdicts_test.sh QXRACK WORKDIR
set -uo pipefail
QXRACK=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$W"
mkdir -p "$W/bin" "$W/harness" "$W/empty" "$W/path"
# As root the guest runs as nobody: the stand-ins must be reachable.
chmod 755 "$W" "$W/bin" "$W/harness" "$W/empty" "$W/path"
ln -s "$QXRACK" "$W/bin/qxrack"
for t in qxgadget gadget_probe gadget_state hotplug_probe GDP.bin; do : > "$W/bin/$t"; done
# Without root the script asks for an emulator on PATH before anything.
printf '#!/bin/sh\nexit 0\n' > "$W/path/qemu-system-x86_64"
chmod 755 "$W/path/qemu-system-x86_64"

# harness SETUP_STATUS GUEST_STATUS: the stand-in's scripts end so; the guest
# prints one line first.
harness() {
  printf '#!/bin/sh\nexit %s\n' "$1" > "$W/harness/setup-host.sh"
  printf '#!/bin/sh\necho "guest ran"\nexit %s\n' "$2" > "$W/harness/run-guest.sh"
  chmod 755 "$W/harness/setup-host.sh" "$W/harness/run-guest.sh"
}
# verdict HARNESS STATUS SAID: the round in CI mode ends with STATUS, its
# output holding the line SAID.
verdict() {
  local rack=$1 want=$2 said=$3 status
  rm -rf "$W/out"
  PATH="$W/path:$PATH" QEMU_RACK=$rack bash "$ROOT/scripts/gadget_check.sh" --ci --build "$W" --out "$W/out" \
    > "$W/said" 2>&1
  status=$?
  [ "$status" = "$want" ] || fail "$said: exit $status, expected $want: $(tail -5 "$W/said")"
  grep -qF -- "$said" "$W/said" || fail "expected \"$said\": $(tail -5 "$W/said")"
}

verdict "$W/empty" 0 "gadget round skipped: no qemu-rack harness found"
harness 1 0
verdict "$W/harness" 1 "gadget round failed: setup-host.sh failed"
harness 0 124
verdict "$W/harness" 1 "gadget round failed: the guest did not finish within"
harness 0 125
verdict "$W/harness" 1 "gadget round failed: the guest died"
harness 0 0
verdict "$W/harness" 1 "FAIL dummy_hcd gives the 2 UDCs asked for"
grep -q "^gadget round: [1-9][0-9]* check(s) failed$" "$W/said" || fail "a guest that showed nothing: $(tail -3 "$W/said")"
echo "PASS: the gadget round skips only where no guest can run, and fails on a setup, a hang or a dead guest"
