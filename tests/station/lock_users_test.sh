#!/usr/bin/env bash
# One station per PC whichever user starts it, with no runtime folder of the
# users' own (XDG_RUNTIME_DIR unset, as under runuser, su or a service) and
# no QX_LOCK_DIR: root and another user share one temporary folder (TMPDIR),
# each with a station folder and a rack of their own, under umask 022.
#  - In both orders, while the first user's station is up, the other user's
#    station and the first user's second one end with 1 and say nothing.
#  - The lock folder is left 1777 and its files 0644, so the next user can
#    take them.
#  - A lock that cannot be taken is a refusal with its reason and exit 1:
#    the single-instance lock with a symbolic link in its place, and the USB
#    access lock left unreadable by another user (a file planted, or one an
#    older program made 0600); the utility's lock with a link in its place.
#
# usage: lock_users_test.sh BIN WORKDIR   (BIN: fablane, sondrel, qxrack and the images)
# Exit 77 (skipped) when not root or without setpriv and flock.
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! command -v flock >/dev/null; then
  echo "SKIP: needs root, setpriv and flock to run the station as two users"
  exit 77
fi
# shellcheck source=tests/support/run_uid.sh
. "$ROOT/tests/support/run_uid.sh"
pick_run_uid 56000 "$W"
AS_USER=(setpriv --reuid="$RUN_UID" --regid="$RUN_UID" --clear-groups)

rm -rf "$W"
mkdir -p "$W"
unset QX_SIM_RACK QX_TRACE_STDERR XDG_RUNTIME_DIR QX_LOCK_DIR
umask 022
bash "$ROOT/scripts/station_folder.sh" "$W/station" --bin "$BIN" > "$W/folder.out" 2>&1 ||
  fail "station folder: $(cat "$W/folder.out")"
"$BIN/qxrack" create "$W/rack" > "$W/rack.out" 2>&1 || fail "the rack: $(cat "$W/rack.out")"
"$BIN/qxrack" add "$W/rack" '\\?\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' \
  frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 serial=QXLOCK0001 \
  >> "$W/rack.out" 2>&1 || fail "the rack: $(cat "$W/rack.out")"

# Where both users reach, whatever folder the build is in.
RUNS=$(mktemp -d /tmp/qx-lock-users.XXXXXX) || fail "no temporary folder"
chmod 755 "$RUNS"
FIRST_PID=
trap '[ -n "$FIRST_PID" ] && kill "$FIRST_PID" 2>/dev/null; rm -rf "$RUNS"' EXIT
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A fresh shared temporary folder, and each user's station and rack.
fresh() {   # name
  T="$RUNS/$1"
  mkdir -p "$T/tmp"
  chmod 1777 "$T/tmp"
  for who in root user; do
    cp -a "$W/station" "$T/$who-station"
    cp -a "$W/rack" "$T/$who-rack"
  done
  chown -R "$RUN_UID:$RUN_UID" "$T/user-station" "$T/user-rack"
  LOCKS="$T/tmp/qx-locks"
}
as() {   # root|user, then the command
  local who=$1
  shift
  if [ "$who" = user ]; then "${AS_USER[@]}" "$@"; else "$@"; fi
}
# A station of the user, headless, for one round; its status in $status.
station() {   # root|user what
  local who=$1 what=$2
  (cd "$T/$who-station" && as "$who" env QX_LOCK_DIR="$LOCKS" QX_SIM_RACK="$T/$who-rack" \
     timeout "${QX_HAND_TIMEOUT:-250}" ./fablane AutoExecuteQuit) > "$T/$what.out" 2> "$T/$what.err"
  status=$?
}
held() { [ -e "$LOCKS/QXMP.lock" ] && ! flock -n -s "$LOCKS/QXMP.lock" true; }

for order in "root user" "user root"; do
  read -r FIRST SECOND <<<"$order"
  fresh "$FIRST-first"
  # The first user's station window stays up (on a display nobody watches).
  START=()
  [ "$FIRST" = user ] && START=("${AS_USER[@]}")
  (cd "$T/$FIRST-station" && exec "${START[@]}" env QX_LOCK_DIR="$LOCKS" QX_SIM_RACK="$T/$FIRST-rack" \
     QT_QPA_PLATFORM=vnc:port=0 ./fablane) > "$T/first.out" 2> "$T/first.err" &
  FIRST_PID=$!
  for _ in $(seq 1 600); do
    held && [ -e "$LOCKS/QXUSBAcess.lock" ] && break
    kill -0 "$FIRST_PID" 2>/dev/null || fail "$FIRST's station ended: $(cat "$T/first.err")"
    sleep 0.1
  done
  held || fail "$FIRST's station did not take its lock: $(cat "$T/first.err")"
  [ "$(stat -c %a "$LOCKS")" = 1777 ] || fail "$FIRST made the lock folder $(stat -c %a "$LOCKS")"
  for f in QXMP QXUSBAcess; do
    [ "$(stat -c %a "$LOCKS/$f.lock")" = 644 ] || fail "$FIRST made $f.lock $(stat -c %a "$LOCKS/$f.lock")"
  done
  for who in "$SECOND" "$FIRST"; do
    station "$who" "second-$who"
    [ $status -eq 1 ] || fail "$FIRST first: $who's station ended with $status: $(cat "$T/second-$who.err")"
    [ -s "$T/second-$who.out" ] || [ -s "$T/second-$who.err" ] &&
      fail "$FIRST first: $who's second station said: $(cat "$T/second-$who.out" "$T/second-$who.err")"
  done
  kill -TERM "$FIRST_PID"
  wait "$FIRST_PID"
  status=$?
  FIRST_PID=
  [ $status -eq 143 ] || fail "$FIRST's station ended with $status when stopped: $(cat "$T/first.err")"
  # With the first gone, the other user's round runs on the locks it left.
  station "$SECOND" "after-$SECOND"
  [ $status -eq 0 ] || fail "$FIRST first: $SECOND's round after it ended with $status: $(cat "$T/after-$SECOND.err")"
done

# Locks that cannot be taken: refused, said, exit 1, no round.
fresh refused
mkdir -m 1777 "$LOCKS"
ln -s "$RUNS/elsewhere" "$LOCKS/QXMP.lock"
station user link
[ $status -eq 1 ] || fail "a link at the station's lock: exit $status"
grep -q "not started, the lock file $LOCKS/QXMP.lock cannot be opened: a symbolic link is in its place" "$T/link.err" ||
  fail "a link at the station's lock: $(cat "$T/link.err")"
[ -e "$RUNS/elsewhere" ] && fail "the link at the station's lock was followed"
rm "$LOCKS/QXMP.lock"
: > "$LOCKS/QXUSBAcess.lock"
chmod 600 "$LOCKS/QXUSBAcess.lock"
station user usb
[ $status -eq 1 ] || fail "an unreadable USB access lock: exit $status"
grep -q "not started, the USB access lock cannot be used: the lock file $LOCKS/QXUSBAcess.lock cannot be opened: Permission denied" \
  "$T/usb.err" || fail "an unreadable USB access lock: $(cat "$T/usb.err")"
ls "$T/user-station/log/"2*.txt > /dev/null 2>&1 && fail "a round ran without the USB access lock"
# The utility alike: a link at its lock, refused with the reason, exit 1.
ln -s "$RUNS/elsewhere" "$LOCKS/QXUtil.lock"
cp "$BIN/sondrel" "$T/user-station/sondrel"
(cd "$T/user-station" && as user env QX_LOCK_DIR="$LOCKS" QX_SIM_RACK="$T/user-rack" timeout 60 ./sondrel dumpssdinfo info) \
  > "$T/utility.out" 2> "$T/utility.err"
status=$?
[ $status -eq 1 ] || fail "a link at the utility's lock: exit $status: $(cat "$T/utility.err")"
grep -q "Sondrel: not started, the lock file $LOCKS/QXUtil.lock cannot be opened: a symbolic link is in its place" \
  "$T/utility.err" || fail "a link at the utility's lock: $(cat "$T/utility.err")"
[ -e "$T/user-station/info.txt" ] && fail "the utility dumped without its lock"
echo "lock users: one station per PC in both orders; locks that cannot be taken refused with their reason"
