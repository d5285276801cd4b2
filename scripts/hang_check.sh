#!/bin/bash
# The hung-drive round: a drive of a simulated rack served as a real USB disk
# (qxgadget on dummy_hcd in a qemu-rack guest) holds every READ BUFFER it is
# sent until the host gives up and resets it; tools/gadget_probe/hang_probe
# sends commands that programs are then asked to end in:
#   sgio      SG_IO on the block node: the program, sent SIGKILL, is gone only
#             after the command's time-out
#   cancel    the backend on the disk's sg node: SIGTERM cancels the waiting
#             worker, the request fails with ECANCELED, the program ends at once
#   queued    a request queued behind the one given up on ends as quickly
#   next      the next request works once the drive answers again
#   fallback  without the sg module the backend sends through SG_IO, and
#             says so once in the trace
#
#   scripts/hang_check.sh [--out DIR] [--build DIR] [--seconds N]
#
# --build DIR uses the tools already built there (else build/lx is built);
# --seconds N is each command's time-out (default 30).
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT="" BUILD="" T=30
while [ $# -gt 0 ]; do
    case "$1" in
        --out) OUT=$2; shift ;;
        --build) BUILD=$2; shift ;;
        --seconds) T=$2; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
# The guest's budget only catches a hang; stretched by QX_TIME_FACTOR.
case ${QX_TIME_FACTOR:-} in '' | *[!0-9]* | 0) QX_TIME_FACTOR=1 ;; esac
BUDGET=$(((600 + 6 * T) * QX_TIME_FACTOR))
# shellcheck source=scripts/qemu_guest.sh
. "$ROOT/scripts/qemu_guest.sh"
stop() { echo "hung-drive round failed: $1"; exit 1; }
[ -x "$RACK/run-guest.sh" ] || stop "no qemu-rack harness found (last looked at $RACK; set QEMU_RACK)"
[ -n "$OUT" ] || OUT=$(mktemp -d /tmp/hang-check.XXXXXX)
mkdir -p "$OUT"
chmod 0755 "$OUT"
SETUP=()
[ "$(id -u)" = 0 ] || SETUP=(--no-apt)
"$RACK/setup-host.sh" "${SETUP[@]}" >"$OUT/setup-host.log" 2>&1 || stop "setup-host.sh failed, see $OUT/setup-host.log"

cd "$ROOT" || exit 1
if [ -z "$BUILD" ]; then
    BUILD=build/lx
    cmake -S . -B "$BUILD" -G Ninja >"$OUT/build.log" 2>&1 &&
        cmake --build "$BUILD" -j4 --target qxgadget qxrack hang_probe >>"$OUT/build.log" 2>&1 ||
        { tail -20 "$OUT/build.log"; stop "build failed"; }
fi
BIN=$BUILD/bin
for t in qxgadget qxrack hang_probe; do [ -x "$BIN/$t" ] || stop "$BIN/$t is missing"; done

# One drive behind a bridge, in its firmware, on port 1 of a root hub: its
# first two READ BUFFER commands are never answered.
R=$OUT/rack
DRIVE='\\?\usbstor#disk&ven_qx&prod_bridge#qxhg0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
rm -rf "$R"
{ "$BIN/qxrack" create "$R" &&
  printf '[usb]\nroot=1\n' >>"$R/rack.ini" &&
  "$BIN/qxrack" add "$R" "$DRIVE" frontEnd=bridge chipTag=q461 serial=QXHG0001 capacitySectors=131072 state=firmware &&
  "$BIN/qxrack" break "$R" "$DRIVE" hang opcode=0x3c count=2; } || stop "cannot make the rack"
chmod -R a+rwX "$R"

TXT=$OUT/hang.txt
guest --disks 0 --hub-disks 0 --size-mib 64 --timeout "$BUDGET" --quiet \
    --modules 'configfs libcomposite usb_f_fs dummy_hcd' --append 'dummy_hcd.num=1 dummy_hcd.is_high_speed=1' \
    --copy-in "$BIN/qxgadget" --copy-in "$BIN/hang_probe" --copy-in "$R:/rack/rack" \
    --copy-in scripts/hang_guest.sh --cmd "sh /rack/hang_guest.sh $T" >"$TXT" 2>&1
rc=$?
cat "$TXT"
[ "$rc" = 124 ] && stop "the guest did not finish within $BUDGET s (a hang)"
[ "$rc" = 125 ] && stop "the guest died or its disks did not appear (run-guest.sh: 125)"

# shellcheck source=scripts/guest_checks.sh
. "$ROOT/scripts/guest_checks.sh"
# below A B: the number A (one decimal) is below B
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && a + 0 < b + 0) }'; }
check "guest command exit status 0 (was $rc)" test "$rc" -eq 0
check "the disk has an sg node" has '^disk /dev/sd[a-z]+ sg=sg[0-9]+ '
check "sgio: the thread waited in the kernel in D state" has '^sgio threads D:'
sgio=$(value '^sgio signal=KILL rc=[0-9]* gone-after=\([0-9.]*\)$')
check "sgio: killed, the program was gone only after the command's time-out (${sgio:-?} s of $T)" \
    below "$((T - 5))" "${sgio:-0}"
C='^cancel out: backend'
check "cancel: the requests go through the sg node" has "$C disk=/dev/sd[a-z]+ sg-node=/dev/sg[0-9]+ "
check "cancel: no thread of the program waited in D state" sh -c "! grep -q '^cancel threads .*D:' '$TXT'"
check "cancel: the watchdog's cancel ended the first request at once with ECANCELED" \
    has "$C request 1 done cancelled=1 open-error=0 ok=0 error=125 seconds=[0-2]\."
check "cancel: the second request waited for the command given up on, without opening the disk" \
    has "^cancel out: trace: A request to /dev/sd[a-z]+ waits for the command given up on it to end"
gone=$(value '^cancel signal=TERM rc=[0-9]* gone-after=\([0-9.]*\)$')
check "cancel: SIGTERM ended the program within 5 s (${gone:-?} s)" below "${gone:-99}" 5
check "cancel: its second request failed with ECANCELED" has "$C request 2 done cancelled=1 open-error=125 ok=0 error=125 "
check "next: the next program's request worked once the drive answered again" \
    has '^next out: backend request 1 done cancelled=0 open-error=0 ok=1 error=0 '
echo "     (it took $(value '^next rc=0 seconds=\([0-9.]*\) .*') s, $(value '^next .* since-abandoned=\([0-9.]*\)$') s after the command given up on was sent)"
check "again: a request after that is answered at once" has '^again out: backend request 1 done .* ok=1 error=0 seconds=[01]\.'
check "fallback: the sg module removed, the disk has no sg node" has '^sg module removed rc=0 sg=$'
check "fallback: both requests worked through SG_IO" test "$(count '^fallback out: backend request [12] done .* ok=1 ')" -eq 2
check "fallback: the trace said so once" test "$(count '^fallback out: trace: No SCSI generic node for /dev/sd[a-z]+ ')" -eq 1
check "qxgadget dropped each hung command at the host's reset" test "$(count 'disabled: the command in flight is dropped')" -ge 2
check "qxgadget ended well" has '^qxgadget rc=0$'

echo "output in $OUT"
[ "$fails" -eq 0 ] && echo "hung-drive round: all holds" || echo "hung-drive round: $fails check(s) failed"
[ "$fails" -eq 0 ]
